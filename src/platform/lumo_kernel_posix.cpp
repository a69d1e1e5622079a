// The POSIX back end of the kernel table: clock_gettime, pthreads, mmap, getenv and time.h, with the Linux
// extras (sysfs topology, thread affinity and names, the tracer check) where the system has them.
#include "lumo_kernel.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#endif
#include <time.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// ---- clock ----

static uint64_t monotonic_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

static int32_t posix_performance_frequency(void *, uint64_t *frequency) {
    *frequency = 1000000000u;
    return 1;
}

static int32_t posix_performance_counter(void *, uint64_t *counter) {
    *counter = monotonic_ns();
    return 1;
}

static uint32_t posix_tick_count(void *) { return (uint32_t)(monotonic_ns() / 1000000u); }

static void posix_time_period(void *, uint32_t) {}  // the system timer already has fine resolution

static uint64_t posix_cycle_counter(void *) {
#if defined(__i386__) || defined(__x86_64__)
    return __builtin_ia32_rdtsc();
#else
    return monotonic_ns();
#endif
}

// ---- processors ----

static uint32_t posix_processor_count(void *) {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (uint32_t)count : 0;
}

// Reads a sysfs CPU mask ("ff,0000000f"), keeping its low 64 bits. 0 when the file is missing.
static uint64_t read_cpu_mask(int cpu, const char *file) {
    char path[128], text[256];
    snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, file);
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    uint64_t mask = 0;
    for (size_t i = 0; i < n; ++i) {
        char ch = text[i];
        int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (digit >= 0) mask = (mask << 4) | (uint64_t)digit;
    }
    return mask;
}

static void add_record(LumoProcessorRecord *records, uint32_t *count, uint64_t mask, uint32_t relationship) {
    if (mask == 0) return;
    for (uint32_t i = 0; i < *count; ++i)
        if (records[i].relationship == relationship && records[i].mask == mask) return;
    memset(&records[*count], 0, sizeof records[*count]);
    records[*count].mask = mask;
    records[*count].relationship = relationship;
    ++*count;
}

// One core record per set of hyper-threaded siblings and one package record per package, from sysfs.
static int32_t posix_logical_processor_information(void *, LumoProcessorRecord *records, uint32_t *length) {
    LumoProcessorRecord found[128];
    uint32_t count = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        add_record(found, &count, read_cpu_mask(cpu, "thread_siblings"), LUMO_PROCESSOR_CORE);
        uint64_t package = read_cpu_mask(cpu, "package_cpus");
        add_record(found, &count, package ? package : read_cpu_mask(cpu, "core_siblings"), LUMO_PROCESSOR_PACKAGE);
    }
    if (count == 0) return 0;
    uint32_t needed = count * (uint32_t)sizeof(LumoProcessorRecord);
    if (!records || *length < needed) {
        *length = needed;
        return 0;
    }
    memcpy(records, found, needed);
    *length = needed;
    return 1;
}

static int32_t posix_cpu_hyperthreading(void *) {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) return (d >> 28) & 1;
#endif
    return 0;
}

// ---- threads ----

// A thread's handle state, kept in the thread record's storage. Priorities (-2 below normal to 2 above,
// -15 idle, 15 time critical) become the thread's nice value on Linux, where each thread has its own:
// 5 steps of nice per step of priority from the nice the thread started with. Only threads the library
// created are changed, and only as far as the system lets an unprivileged process go: it may lower a
// priority but not raise it above where the thread started, nor raise it again once lowered; such a
// change fails silently and the requested value is still what the getter returns. Threads of the host
// (the ones calling in) are never rescheduled, as a lowered priority could not be given back.
typedef struct PosixThread {
    pthread_t thread;
    sem_t resume;
    LumoKernelThreadStart start;
    void *parameter;
    int32_t priority;
    int32_t owned;       // created by this back end
    int32_t tid;         // the system's thread id once it runs (Linux), else 0
    int32_t start_nice;  // the nice value it started with
} PosixThread;
static_assert(sizeof(PosixThread) <= LUMO_KERNEL_THREAD_STORAGE, "thread state fits its storage");

static thread_local PosixThread *t_library_thread;
static thread_local PosixThread t_other_thread;
static uint32_t g_next_thread_id;

static void apply_priority(PosixThread *pt) {
#if defined(__linux__)
    int32_t tid = __atomic_load_n(&pt->tid, __ATOMIC_ACQUIRE);
    if (!pt->owned || tid == 0) return;
    int32_t priority = __atomic_load_n(&pt->priority, __ATOMIC_RELAXED);
    int32_t nice = priority <= -15 ? 19 : priority >= 15 ? -20 : pt->start_nice - 5 * priority;
    nice = nice < -20 ? -20 : nice > 19 ? 19 : nice;
    setpriority(PRIO_PROCESS, (id_t)tid, nice);  // refused beyond what the process may do: kept as it is
#else
    (void)pt;
#endif
}

static void *posix_thread_main(void *parameter) {
    PosixThread *pt = (PosixThread *)parameter;
    while (sem_wait(&pt->resume) != 0 && errno == EINTR) {
    }
    t_library_thread = pt;
#if defined(__linux__)
    int32_t tid = (int32_t)syscall(SYS_gettid);
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, (id_t)tid);
    pt->start_nice = errno == 0 ? nice : 0;
    __atomic_store_n(&pt->tid, tid, __ATOMIC_RELEASE);
    apply_priority(pt);
#endif
    uint32_t result = pt->start(pt->parameter);
    return (void *)(uintptr_t)result;
}

static void *posix_thread_create_suspended(void *, void *storage, uint32_t stack_size, LumoKernelThreadStart start,
                                           void *parameter, uint32_t *thread_id) {
    PosixThread *pt = (PosixThread *)storage;
    memset(pt, 0, sizeof *pt);
    pt->start = start;
    pt->parameter = parameter;
    pt->owned = 1;
    if (sem_init(&pt->resume, 0, 0) != 0) return nullptr;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size != 0) {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t size = ((size_t)stack_size + page - 1) / page * page;
        if (size < (size_t)PTHREAD_STACK_MIN) size = (size_t)PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attributes, size);
    }
    int failed = pthread_create(&pt->thread, &attributes, posix_thread_main, pt);
    pthread_attr_destroy(&attributes);
    if (failed) {
        sem_destroy(&pt->resume);
        return nullptr;
    }
    *thread_id = __atomic_add_fetch(&g_next_thread_id, 1, __ATOMIC_SEQ_CST);
    return pt;
}

static void posix_thread_resume(void *, void *handle) { sem_post(&((PosixThread *)handle)->resume); }

static void *posix_thread_current(void *) { return t_library_thread ? t_library_thread : &t_other_thread; }

static int32_t posix_thread_get_priority(void *, void *handle) {
    return __atomic_load_n(&((PosixThread *)handle)->priority, __ATOMIC_RELAXED);
}

static int32_t posix_thread_set_priority(void *, void *handle, int32_t priority) {
    PosixThread *pt = (PosixThread *)handle;
    __atomic_store_n(&pt->priority, priority, __ATOMIC_RELAXED);
    apply_priority(pt);
    return 1;
}

static int32_t posix_thread_set_affinity(void *, void *handle, uint64_t mask) {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & ((uint64_t)1 << cpu)) CPU_SET(cpu, &set);
    return pthread_setaffinity_np(((PosixThread *)handle)->thread, sizeof set, &set) == 0;
#else
    (void)handle;
    (void)mask;
    return 0;
#endif
}

// A debugger is attached when the process has a tracer.
static int32_t posix_debugger_present(void *) {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int32_t present = 0;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "TracerPid:", 10) == 0) {
            present = atol(line + 10) != 0;
            break;
        }
    }
    fclose(f);
    return present;
}

static void posix_thread_set_name(void *, uint32_t, const char *name) {
#if defined(__linux__)
    char cut[16];  // the system keeps 15 characters
    strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = 0;
    pthread_setname_np(pthread_self(), cut);
#else
    (void)name;
#endif
}

static int32_t posix_thread_join(void *, void *handle) {
    return pthread_join(((PosixThread *)handle)->thread, nullptr) == 0;
}

static void posix_thread_close(void *, void *handle) { sem_destroy(&((PosixThread *)handle)->resume); }

// The stack of the calling thread, read once per thread: the lookup reads the thread's attributes (for the
// main thread, the process's memory map). The main thread's stack may grow to the stack limit, which the
// answer takes in; without a limit it is taken as the common default.
enum { MAIN_STACK_WITHOUT_LIMIT = 8 * 1024 * 1024 };

static thread_local struct {
    int32_t state;  // 0 not read yet, 1 known, -1 unknown
    uintptr_t low, high;
} t_stack;

static int32_t read_stack_bounds(uintptr_t *low, uintptr_t *high) {
#if defined(__linux__)
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void *base = nullptr;
    size_t size = 0;
    int failed = pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
    if (failed || base == nullptr || size == 0) return 0;
    uintptr_t top = (uintptr_t)base + size;
    struct rlimit limit;
    if (syscall(SYS_gettid) == getpid() && getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY &&
        size > MAIN_STACK_WITHOUT_LIMIT)
        size = MAIN_STACK_WITHOUT_LIMIT;
    *low = top - size;
    *high = top;
    return 1;
#else
    (void)low;
    (void)high;
    return 0;
#endif
}

static int32_t posix_thread_stack_bounds(void *, uintptr_t *low, uintptr_t *high) {
    if (t_stack.state == 0) t_stack.state = read_stack_bounds(&t_stack.low, &t_stack.high) ? 1 : -1;
    if (t_stack.state < 0) return 0;
    *low = t_stack.low;
    *high = t_stack.high;
    return 1;
}

// ---- locks: recursive futex locks serve as critical sections and as mutex handles ----
//
// Like a critical section an uncontended enter is one compare-and-swap and a leave one exchange (plain
// stores while the process has one thread), with no call into the C library: the heaps take a lock on
// every allocation and free. The state word is 0 (free),
// 1 (held) or 2 (held, and a thread may be waiting in the kernel). The owner is the address of a
// thread's control block, so a recursive enter is recognised without a call.

typedef struct PosixLock {
    uint32_t state;
    uint32_t count;  // recursion depth, touched by the owner only
    uintptr_t owner;
    uint32_t spin;   // tries before waiting in the kernel
} PosixLock;
static_assert(sizeof(PosixLock) <= LUMO_KERNEL_LOCK_STORAGE, "lock fits its storage");

static inline uintptr_t posix_self(void) {
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__aarch64__))
    return (uintptr_t)__builtin_thread_pointer();
#else
    return (uintptr_t)pthread_self();
#endif
}

static void posix_lock_wait(PosixLock *l) {
    for (uint32_t i = 0; i < l->spin; i++) {
        uint32_t expected = 0;
        if (__atomic_load_n(&l->state, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(&l->state, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return;
        __builtin_ia32_pause();
    }
    while (__atomic_exchange_n(&l->state, 2u, __ATOMIC_ACQUIRE) != 0)
        syscall(SYS_futex, &l->state, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

static void posix_critical_section_init_spin(void *, void *storage, uint32_t spin) {
    PosixLock *l = (PosixLock *)storage;
    memset(l, 0, sizeof *l);
    l->spin = spin;
}

static void posix_critical_section_init(void *context, void *storage) {
    posix_critical_section_init_spin(context, storage, 0);
}

static void posix_critical_section_enter(void *, void *storage) {
    PosixLock *l = (PosixLock *)storage;
    uintptr_t self = posix_self();
    // While the process has one thread nobody can contend, and the C library clears its flag before a
    // second thread starts: plain loads and stores do (as the C library's own locks do then).
    if (__libc_single_threaded && __atomic_load_n(&l->state, __ATOMIC_RELAXED) == 0) {
        __atomic_store_n(&l->state, 1u, __ATOMIC_RELAXED);
        __atomic_store_n(&l->owner, self, __ATOMIC_RELAXED);
        l->count = 1;
        return;
    }
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&l->state, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        if (__atomic_load_n(&l->owner, __ATOMIC_RELAXED) == self) {
            l->count++;
            return;
        }
        posix_lock_wait(l);
    }
    __atomic_store_n(&l->owner, self, __ATOMIC_RELAXED);
    l->count = 1;
}

static int32_t posix_critical_section_try_enter(void *, void *storage) {
    PosixLock *l = (PosixLock *)storage;
    uintptr_t self = posix_self();
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&l->state, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        if (__atomic_load_n(&l->owner, __ATOMIC_RELAXED) != self) return 0;
        l->count++;
        return 1;
    }
    __atomic_store_n(&l->owner, self, __ATOMIC_RELAXED);
    l->count = 1;
    return 1;
}

static void posix_critical_section_leave(void *, void *storage) {
    PosixLock *l = (PosixLock *)storage;
    if (--l->count != 0) return;
    __atomic_store_n(&l->owner, (uintptr_t)0, __ATOMIC_RELAXED);
    if (__libc_single_threaded) {
        __atomic_store_n(&l->state, 0u, __ATOMIC_RELAXED);  // no thread to wake
        return;
    }
    if (__atomic_exchange_n(&l->state, 0u, __ATOMIC_RELEASE) == 2)
        syscall(SYS_futex, &l->state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

static void posix_critical_section_delete(void *, void *storage) { memset(storage, 0, sizeof(PosixLock)); }

static void *posix_mutex_create(void *context, void *storage) {
    posix_critical_section_init(context, storage);
    return storage;
}

// ---- sleep and environment ----

static void posix_sleep(void *, uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    struct timespec wait = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L}, rest;
    while (nanosleep(&wait, &rest) != 0 && errno == EINTR) wait = rest;
}

static int32_t posix_get_environment(void *, const char *name, char *buffer, uint32_t capacity) {
    const char *value = getenv(name);
    if (!value) return 0;
    size_t length = strlen(value);
    if (capacity == 0) return length < 0x7FFFFFFF ? (int32_t)length + 1 : 0x7FFFFFFF;
    size_t copy = length < capacity - 1 ? length : capacity - 1;
    memcpy(buffer, value, copy);
    buffer[copy] = 0;
    return length < 0x7FFFFFFF ? (int32_t)length + 1 : 0x7FFFFFFF;
}

// ---- time of day: file times are 100 ns units since 1601-01-01 UTC ----

static const uint64_t FILE_TIME_1970 = 116444736000000000ull;
static const uint64_t FILE_TIME_DAY = 864000000000ull;
static const int64_t DAYS_1601_TO_1970 = 134774;

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
static int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void civil_from_days(int64_t z, int64_t *y, int64_t *m, int64_t *d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

static uint64_t posix_system_time_as_file_time(void *) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (uint64_t)((int64_t)now.tv_sec * 10000000 + now.tv_nsec / 100) + FILE_TIME_1970;
}

static int32_t posix_file_time_to_system_time(void *, uint64_t file_time, LumoKernelSystemTime *out) {
    if (file_time >= 0x8000000000000000ull) return 0;
    uint64_t days = file_time / FILE_TIME_DAY, rest = file_time % FILE_TIME_DAY;
    int64_t y, m, d;
    civil_from_days((int64_t)days - DAYS_1601_TO_1970, &y, &m, &d);
    out->year = (uint16_t)y;
    out->month = (uint16_t)m;
    out->day = (uint16_t)d;
    out->weekday = (uint16_t)((days + 1) % 7);  // 1601-01-01 was a Monday
    out->hour = (uint16_t)(rest / 36000000000ull);
    out->minute = (uint16_t)(rest / 600000000ull % 60);
    out->second = (uint16_t)(rest / 10000000ull % 60);
    out->millisecond = (uint16_t)(rest / 10000ull % 1000);
    return 1;
}

static int32_t posix_system_time_to_file_time(void *, const LumoKernelSystemTime *t, uint64_t *out) {
    static const uint8_t month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t->year < 1601 || t->year > 30827 || t->month < 1 || t->month > 12 || t->day < 1 || t->hour > 23 ||
        t->minute > 59 || t->second > 59 || t->millisecond > 999)
        return 0;
    int leap = (t->year % 4 == 0 && t->year % 100 != 0) || t->year % 400 == 0;
    if (t->day > month_days[t->month - 1] || (t->month == 2 && t->day == 29 && !leap)) return 0;
    int64_t days = days_from_civil(t->year, t->month, t->day) + DAYS_1601_TO_1970;
    *out = (uint64_t)days * FILE_TIME_DAY + (uint64_t)t->hour * 36000000000ull + (uint64_t)t->minute * 600000000ull +
           (uint64_t)t->second * 10000000ull + (uint64_t)t->millisecond * 10000ull;
    return 1;
}

// The standard-time offset: daylight saving is left out, so a summer date looks to winter for it, and a
// zone that never leaves daylight saving falls back on the system's standard offset.
static int32_t posix_timezone_bias(void *) {
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return 0;
    long offset = local.tm_gmtoff;
    if (local.tm_isdst > 0) {
        const int months[2] = {0, 6};
        for (int i = 0; i < 2; ++i) {
            struct tm probe;
            memset(&probe, 0, sizeof probe);
            probe.tm_year = local.tm_year;
            probe.tm_mon = months[i];
            probe.tm_mday = 1;
            probe.tm_hour = 12;
            probe.tm_isdst = -1;
            time_t when = mktime(&probe);
            struct tm other;
            if (when != (time_t)-1 && localtime_r(&when, &other) && other.tm_isdst == 0) {
                offset = other.tm_gmtoff;
                break;
            }
            if (i == 1) offset = -timezone;
        }
    }
    return (int32_t)(-offset / 60);
}

// ---- pages: each mapping starts with a 16-byte header holding its size, so the free needs none ----

enum { PAGE_HEADER = 16 };

static void *posix_page_alloc(void *, size_t size) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (size == 0 || size > SIZE_MAX - PAGE_HEADER - page) return nullptr;
    size_t total = (size + PAGE_HEADER + page - 1) / page * page;
    void *map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    *(size_t *)map = total;
    return (unsigned char *)map + PAGE_HEADER;
}

static void posix_page_free(void *, void *block) {
    unsigned char *map = (unsigned char *)block - PAGE_HEADER;
    munmap(map, *(size_t *)map);
}

static int32_t posix_page_query(void *, const void *block, size_t *region_size) {
    const unsigned char *map = (const unsigned char *)block - PAGE_HEADER;
    *region_size = *(const size_t *)map - PAGE_HEADER;
    return 1;
}

// ---- libraries ----

static void *posix_library_load(void *, const char *path) {
    // Only full paths: a bare name would go through the loader's search.
    if (path[0] != '/') return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

static void *posix_library_symbol(void *, void *library, const char *name) { return dlsym(library, name); }

static void posix_library_free(void *, void *library) { dlclose(library); }

// The directory part of a file path into the buffer; 0 when there is none or it does not fit.
static int32_t directory_part(const char *file, char *buffer, uint32_t capacity) {
    if (!file) return 0;
    const char *slash = strrchr(file, '/');
    if (!slash || slash == file || file[0] != '/') return 0;
    size_t length = (size_t)(slash - file);
    if (length + 1 > capacity) return 0;
    memcpy(buffer, file, length);
    buffer[length] = 0;
    return (int32_t)length;
}

static int32_t posix_module_directory(void *, char *buffer, uint32_t capacity) {
    Dl_info info;
    if (!dladdr((void *)&posix_module_directory, &info)) return 0;
    char resolved[PATH_MAX];
    if (!info.dli_fname || !realpath(info.dli_fname, resolved)) return 0;
    return directory_part(resolved, buffer, capacity);
}

// The directory of the C library, where the system keeps its shared libraries.
static int32_t posix_system_directory(void *, char *buffer, uint32_t capacity) {
    Dl_info info;
    if (!dladdr((void *)&fopen, &info)) return 0;
    char resolved[PATH_MAX];
    if (!info.dli_fname || !realpath(info.dli_fname, resolved)) return 0;
    return directory_part(resolved, buffer, capacity);
}

static const LumoKernel g_posix_kernel = {
    nullptr,
    posix_performance_frequency,
    posix_performance_counter,
    posix_tick_count,
    posix_tick_count,
    posix_time_period,
    posix_time_period,
    posix_cycle_counter,
    posix_processor_count,
    posix_logical_processor_information,
    posix_cpu_hyperthreading,
    posix_thread_create_suspended,
    posix_thread_resume,
    posix_thread_current,
    posix_thread_get_priority,
    posix_thread_set_priority,
    nullptr,  // no preferred-processor hint: placement pins by affinity
    posix_thread_set_affinity,
    posix_debugger_present,
    posix_thread_set_name,
    posix_thread_join,
    posix_thread_close,
    posix_thread_stack_bounds,
    posix_critical_section_init,
    posix_critical_section_init_spin,
    posix_critical_section_enter,
    posix_critical_section_try_enter,
    posix_critical_section_leave,
    posix_critical_section_delete,
    posix_mutex_create,
    posix_critical_section_enter,
    posix_critical_section_try_enter,
    posix_critical_section_leave,
    posix_critical_section_delete,
    posix_sleep,
    posix_get_environment,
    posix_system_time_as_file_time,
    posix_file_time_to_system_time,
    posix_system_time_to_file_time,
    posix_timezone_bias,
    posix_page_alloc,
    posix_page_free,
    posix_page_query,
    posix_library_load,
    posix_library_symbol,
    posix_library_free,
    posix_module_directory,
    posix_system_directory,
};

const LumoKernel *lumo_kernel_system(void) { return &g_posix_kernel; }
