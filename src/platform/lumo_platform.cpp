// The platform layer's portable code: clock, processors, threads, locks, atomics, sleep and time of day,
// written once over the kernel table of lumo_kernel.h.
#include "lumo_kernel.h"

#include <string.h>

static_assert(sizeof(LumoMutexBlock) == LUMO_MUTEX_BLOCK_SIZE, "lock block size");
static_assert(sizeof(LumoThreadBlock) == LUMO_THREAD_BLOCK_SIZE, "thread block size");
// The struct is eight 16-bit fields without padding: day is the fifth, at 4 x 2 = 8, and year the
// eighth, at 7 x 2 = 14. Reordering or widening a field fails the build here.
static_assert(sizeof(LumoTimeFields) == 16 && offsetof(LumoTimeFields, day) == 8 &&
                  offsetof(LumoTimeFields, year) == 14,
              "broken-down time layout");

// ---------------------------------------------------------------------------------------------------------
// Atomics (sequentially consistent)

void lumo_atomic_fence(void) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

uint32_t lumo_atomic_load32(volatile uint32_t *address) { return __atomic_load_n(address, __ATOMIC_SEQ_CST); }

uint64_t lumo_atomic_load64(volatile uint64_t *address) { return __atomic_load_n(address, __ATOMIC_SEQ_CST); }

void lumo_atomic_store32(volatile uint32_t *address, uint32_t value) {
    __atomic_store_n(address, value, __ATOMIC_SEQ_CST);
}

void lumo_atomic_store64(volatile uint64_t *address, uint64_t value) {
    __atomic_store_n(address, value, __ATOMIC_SEQ_CST);
}

// The builtin overwrites expected with the value found only when the exchange fails, so returning
// it gives the old value either way. The swap took place exactly when the result equals the
// expected value passed in.
uint32_t lumo_atomic_cas32(volatile uint32_t *address, uint32_t new_value, uint32_t expected) {
    __atomic_compare_exchange_n(address, &expected, new_value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

uint64_t lumo_atomic_cas64_fetch(volatile uint64_t *address, uint64_t new_value, uint64_t expected) {
    __atomic_compare_exchange_n(address, &expected, new_value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}

// On failure the builtin stores the value found in *expected, so a retry loop can go round again
// without a separate load.
int32_t lumo_atomic_cas32_update(volatile uint32_t *address, uint32_t *expected, uint32_t new_value) {
    return __atomic_compare_exchange_n(address, expected, new_value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)
               ? 1
               : 0;
}

int32_t lumo_atomic_cas64(volatile uint64_t *address, uint64_t *expected, uint64_t new_value) {
    return __atomic_compare_exchange_n(address, expected, new_value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)
               ? 1
               : 0;
}

// Returns the value before the addition. The cast makes a negative delta wrap: -1 adds 0xFFFFFFFF,
// which lowers the count by one. The thread count relies on the old value: 0 marks the first
// thread made, 1 the last one joined.
uint32_t lumo_atomic_add32(volatile uint32_t *address, int32_t delta) {
    return __atomic_fetch_add(address, (uint32_t)delta, __ATOMIC_SEQ_CST);
}

static inline void cpu_pause(void) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// ---------------------------------------------------------------------------------------------------------
// The kernel table

static const LumoKernel *volatile g_kernel;

const LumoKernel *lumo_kernel(void) {
    // The acquire load pairs with the exchange in lumo_kernel_install, so a thread that sees a new
    // table pointer also sees the entries written before it was installed.
    const LumoKernel *k = __atomic_load_n(&g_kernel, __ATOMIC_ACQUIRE);
    return k ? k : lumo_kernel_system();
}

// Only the pointer is kept, so the table must outlive its use. Installing null goes back to the
// system table. A started clock, a lock and a thread record each hold the table they were made
// with, so a later install does not change them.
const LumoKernel *lumo_kernel_install(const LumoKernel *table) {
    const LumoKernel *previous = __atomic_exchange_n(&g_kernel, table, __ATOMIC_SEQ_CST);
    return previous ? previous : lumo_kernel_system();
}

// Finds the 16-aligned record inside an owner's block and records its address in the block's last word.
static inline void *aligned_record(void *block) {
    // Rounds up to the next multiple of 16: 0x1008 becomes 0x1010, while 0x1000 stays. Each
    // operation works the record out again from the block address, so a block in use must stay
    // where it is.
    return (void *)(((uintptr_t)block + 15) & ~(uintptr_t)15);
}

static inline void store_record_address(void *block, size_t block_size, void *record) {
    // The copy goes through memcpy because the block itself may be unaligned, and then its last
    // word is too.
    memcpy((unsigned char *)block + block_size - sizeof(void *), &record, sizeof(void *));
}

// ---------------------------------------------------------------------------------------------------------
// Clock

enum { CLOCK_NOT_STARTED = 0, CLOCK_READY = 1, CLOCK_STARTING = 2 };

// Everything except init_word, last_raw, offset and the calibration fields is written once in
// clock_start and then only read. The thread that has set calibrating to 1 owns calibration_raw
// and calibration_tick; last_raw and offset are shared through atomics.
typedef struct LumoClock {
    volatile uint32_t init_word;
    int32_t multimedia;
    uint64_t frequency;
    double seconds_per_tick;
    uint64_t tolerance;  // 200 ms in ticks
    uint64_t window;     // 100 s in ticks
    uint64_t base_counter;
    uint32_t base_tick_count;
    uint32_t base_multimedia;
    uint64_t base_cycles;
    volatile uint64_t last_raw;
    uint64_t calibration_raw;
    uint32_t calibration_tick;
    volatile uint64_t offset;
    volatile uint32_t calibrating;
    const LumoKernel *kernel;
} LumoClock;

static LumoClock g_clock;

static void clock_start(void) {
    uint32_t rounds = 0;
    for (;;) {
        // The arguments are new value, then expected value: one thread moves the word from not
        // started to starting and leaves the loop to do the work. The others see 2 and wait, or
        // see 1 and return.
        uint32_t found = lumo_atomic_cas32(&g_clock.init_word, CLOCK_STARTING, CLOCK_NOT_STARTED);
        if (found == CLOCK_READY) return;
        if (found == CLOCK_NOT_STARTED) break;
        // Another thread is starting the clock: spin politely until it is ready.
        cpu_pause();
        ++rounds;
        // After 300 pauses the waiter gives up its time slice with zero-length sleeps in rounds
        // 301 to 304. Round 304 also sleeps 1 ms, so that a starter of lower priority gets to run,
        // and counting begins again. The table is fetched afresh because g_clock.kernel may not be
        // set yet.
        if (rounds > 300) lumo_kernel()->sleep(lumo_kernel()->context, 0);
        if (rounds > 303) {
            lumo_kernel()->sleep(lumo_kernel()->context, 1);
            rounds = 0;
        }
    }

    const LumoKernel *k = lumo_kernel();
    void *c = k->context;
    g_clock.kernel = k;
    char value[16];
    // The buffer is looked at only when the call reports a value, since it is uninitialised
    // otherwise. Only the first character counts.
    g_clock.multimedia = k->get_environment(c, "ORVO_USE_TGT", value, sizeof value) != 0 && value[0] == '1';

    uint64_t frequency = 0;
    if (!g_clock.multimedia && k->performance_frequency(c, &frequency) && frequency != 0) {
        g_clock.frequency = frequency;
        g_clock.seconds_per_tick = 1.0 / (double)frequency;
        // At 10,000,000 ticks per second this gives 2,000,000 ticks, and the window below gives
        // 1,000,000,000.
        g_clock.tolerance = (frequency * 200 + 499) / 1000;
        g_clock.window = (frequency * 100000 + 499) / 1000;
        uint64_t counter = 0;
        k->performance_counter(c, &counter);
        g_clock.base_counter = counter;
    } else {
        // Also reached when the performance counter is missing or reports frequency 0, so the flag
        // is set here to make clock_raw and the conversions follow the same choice. One tick is
        // then one millisecond.
        g_clock.multimedia = 1;
        k->time_begin_period(c, 1);
        g_clock.frequency = 1000;
        g_clock.seconds_per_tick = 0.001;
        g_clock.tolerance = 200;
        g_clock.window = 100000;
    }
    g_clock.base_tick_count = k->tick_count(c);
    g_clock.base_multimedia = k->multimedia_time(c);
    g_clock.base_cycles = k->cycle_counter(c);
    g_clock.last_raw = 0;
    g_clock.calibration_raw = 0;
    g_clock.calibration_tick = 0;
    g_clock.offset = 0;
    g_clock.calibrating = 0;
    // Published last: a thread that reads CLOCK_READY through the acquire load in clock_ensure
    // must find every field above already filled in.
    lumo_atomic_store32(&g_clock.init_word, CLOCK_READY);
}

static inline void clock_ensure(void) {
    if (__builtin_expect(__atomic_load_n(&g_clock.init_word, __ATOMIC_ACQUIRE) != CLOCK_READY, 0))
        clock_start();
}

static uint64_t clock_raw(const LumoKernel *k) {
    uint64_t counter = 0;
    if (!g_clock.multimedia) {
        k->performance_counter(k->context, &counter);
        return counter - g_clock.base_counter;
    }
    // The last reading is loaded before the timer. The other way round, another thread could carry
    // last_raw past a wrap in between, and an old count near 0xFFFFFFFF would be joined to the new
    // upper half.
    uint64_t last = lumo_atomic_load64(&g_clock.last_raw);
    uint32_t now = k->multimedia_time(k->context) - g_clock.base_multimedia;
    uint32_t last_low = (uint32_t)last;
    uint64_t high = last >> 32;
    // With last 0xFFFFFFF0 and now 0x10 the gap is 0xFFFFFFE0, so the upper half goes up and the
    // result is 0x100000010. A small step back, such as 1000 to 990, is no wrap. The test needs an
    // earlier reading in the top quarter of the 32-bit range, so the clock has to be read at least
    // once in that stretch of about 12 days.
    if (now < last_low && last_low - now > 0xC0000000u) ++high;  // the 32-bit count wrapped
    return (high << 32) | now;
}

// Turns a raw reading into ticks since the start, plus a correction. last_raw holds the highest
// raw value seen, which keeps raw time from running back between threads. Now and then a caller
// checks the raw clock against the system's millisecond tick count and moves offset when the two
// have drifted apart.
uint64_t lumo_time_ticks(void) {
    clock_ensure();
    const LumoKernel *k = g_clock.kernel;
    uint64_t raw = clock_raw(k);

    uint64_t last = lumo_atomic_load64(&g_clock.last_raw);
    // Another thread has already published a later reading, so that one is used. In the loop
    // below, a failed exchange reloads last, and the loop ends as soon as some thread has stored a
    // value at least as high as raw.
    if (raw < last) return last + lumo_atomic_load64(&g_clock.offset);
    while (last < raw && !lumo_atomic_cas64(&g_clock.last_raw, &last, raw)) cpu_pause();

    // One caller at a time compares the clock with the tick count; the others do not wait.
    if (lumo_atomic_cas32(&g_clock.calibrating, 1, 0) != 0) return raw + lumo_atomic_load64(&g_clock.offset);

    uint32_t t = k->tick_count(k->context) - g_clock.base_tick_count;
    uint32_t dt = t - g_clock.calibration_tick;
    // The unsigned difference turns a tick count slightly before the last calibration into a huge
    // number: 990 - 1000 gives 0xFFFFFFF6. In that case, or when another thread calibrated with a
    // later raw value, nothing is compared and the calibrated time is returned. The flag must be
    // released on this path too.
    if (raw < g_clock.calibration_raw || dt > 0xC0000000u) {
        uint64_t result = g_clock.calibration_raw + lumo_atomic_load64(&g_clock.offset);
        lumo_atomic_store32(&g_clock.calibrating, 0);
        return result;
    }
    uint64_t elapsed = raw - g_clock.calibration_raw;
    // After a gap of 100 s or more no comparison is made; the code below only takes a new starting
    // point.
    if (elapsed < g_clock.window) {
        // (dt x frequency + 499) / 1000, split so that it cannot overflow.
        uint64_t f = g_clock.frequency;
        // With f = 3,579,545 and dt = 16 the parts are 16 x 3579 = 57,264 and (16 x 545 + 499) /
        // 1000 = 9, together 57,273 ticks.
        uint64_t expected = (uint64_t)dt * (f / 1000) + ((uint64_t)dt * (f % 1000) + 499) / 1000;
        int64_t diff = (int64_t)(expected - elapsed);
        int64_t tolerance = (int64_t)g_clock.tolerance;
        // A positive diff means the counter fell behind. At 10 MHz, if 1500 ms passed but the
        // counter moved 10,000,000 ticks, diff is 5,000,000, above the tolerance of 2,000,000, and
        // offset grows by it. A negative diff lowers offset through unsigned wrap-around.
        if (diff > tolerance || -diff > tolerance)
            lumo_atomic_store64(&g_clock.offset, lumo_atomic_load64(&g_clock.offset) + (uint64_t)diff);
    }
    // The starting point moves even when nothing was corrected, so each comparison covers only the
    // stretch since the previous one. Both fields must be written before calibrating is cleared,
    // as the flag is their only protection.
    g_clock.calibration_raw = raw;
    g_clock.calibration_tick = t;
    uint64_t result = raw + lumo_atomic_load64(&g_clock.offset);
    lumo_atomic_store32(&g_clock.calibrating, 0);
    return result;
}

uint64_t lumo_time_cycles(void) {
    clock_ensure();
    // The base is subtracted here, so the result cannot be mixed with readings of
    // lumo_time_cycles_now, which on x86 returns the bare counter.
    return g_clock.kernel->cycle_counter(g_clock.kernel->context) - g_clock.base_cycles;
}

uint64_t lumo_time_frequency(void) {
    clock_ensure();
    return g_clock.frequency;
}

double lumo_ticks_to_seconds(uint64_t ticks) {
    clock_ensure();
    return (double)ticks * g_clock.seconds_per_tick;
}

// (ticks x scale + frequency/2 - 1) / frequency, computed by whole seconds first so that long runs of the
// clock do not overflow the product.
static uint64_t ticks_scaled(uint64_t ticks, uint64_t scale) {
    // The caller must have started the clock, or this divides by zero. With f = 10,000,000,
    // 25,000,000 ticks in ms are 2 whole seconds, or 2000, plus (5,000,000 x 1000 + 4,999,999) / f
    // = 500. An exact half rounds down: 5000 ticks give 0 ms.
    uint64_t f = g_clock.frequency;
    uint64_t whole = ticks / f, rest = ticks % f;
    return whole * scale + (rest * scale + f / 2 - 1) / f;
}

uint64_t lumo_ticks_to_ms(uint64_t ticks) {
    clock_ensure();
    return g_clock.multimedia ? ticks : ticks_scaled(ticks, 1000);
}

uint64_t lumo_ticks_to_us(uint64_t ticks) {
    clock_ensure();
    return g_clock.multimedia ? ticks * 1000 : ticks_scaled(ticks, 1000000);
}

// ---------------------------------------------------------------------------------------------------------
// Processors

enum { MAX_PROCESSORS = 64, MAX_PROCESSOR_RECORDS = 512 };

static int32_t g_cpu_started;
static int32_t g_cpu_count = 1;
// The value -1 marks a place with no processor; lumo_cpu_for_index hands it on to its caller.
static int8_t g_cpu_order[MAX_PROCESSORS];
// All ones means not yet worked out, so no real spin count may take that value.
static volatile uint32_t g_spin_count = 0xFFFFFFFFu;

// Lists every processor once from the CPUID hyper-threading flag alone: without hyper-threading processor 0
// goes last; with it, first logical processors (even numbers) come before their siblings (odd numbers).
static void cpu_order_from_cpuid(int32_t hyperthreading) {
    // With four processors the order is 1, 2, 3, 0 without hyper-threading and 0, 2, 1, 3 with it.
    // A single processor gives just 0. All g_cpu_count places are filled.
    int32_t n = g_cpu_count, place = 0;
    if (!hyperthreading) {
        for (int32_t i = 1; i < n; ++i) g_cpu_order[place++] = (int8_t)i;
        g_cpu_order[place] = 0;
        return;
    }
    for (int32_t i = 0; i < n; i += 2) g_cpu_order[place++] = (int8_t)i;
    for (int32_t i = 1; i < n; i += 2) g_cpu_order[place++] = (int8_t)i;
}

// Builds the order table from core and package masks: per package, the first logical processor of each
// core goes to the front, the core's other processors to the back. Returns 0 when nothing was placed.
static int32_t cpu_order_from_records(const LumoProcessorRecord *records, uint32_t record_count) {
    uint64_t cores[MAX_PROCESSORS], packages[MAX_PROCESSORS];
    int32_t core_count = 0, package_count = 0, n = g_cpu_count;
    for (uint32_t i = 0; i < record_count; ++i) {
        // Both lists stop at the processor count, which is at most 64, so the local arrays cannot
        // overflow however many records come in.
        if (records[i].relationship == LUMO_PROCESSOR_CORE && core_count < n)
            cores[core_count++] = records[i].mask;
        else if (records[i].relationship == LUMO_PROCESSOR_PACKAGE && package_count < n)
            packages[package_count++] = records[i].mask;
    }
    // Without package records all cores count as one package: cores 0x3 and 0xC give the package
    // 0xF.
    if (package_count == 0 && core_count > 0) {
        packages[0] = 0;
        for (int32_t i = 0; i < core_count; ++i) packages[0] |= cores[i];
        package_count = 1;
    }
    if (package_count == 0) return 0;

    // Two ends grow towards each other. For four processors, cores 0x3 and 0xC and package 0xF,
    // bit 0 goes to place 0 and its sibling 1 to place 3, then bit 2 to place 1 and its sibling 3
    // to place 2, which gives 0, 2, 3, 1. The front <= back tests drop processors beyond the table
    // when the masks name more than were counted.
    int32_t front = 0, back = n - 1;
    for (int32_t p = package_count - 1; p >= 0; --p) {
        uint64_t package = packages[p];
        for (int32_t b = 0; b < 64 && package != 0; ++b) {
            uint64_t bit = (uint64_t)1 << b;
            if (!(package & bit)) continue;
            if (front <= back) g_cpu_order[front++] = (int8_t)b;
            package &= ~bit;
            for (int32_t c = 0; c < core_count; ++c) {
                if (!(cores[c] & bit)) continue;
                cores[c] &= ~bit;
                // Each sibling is also removed from the package mask, so the outer loop does not
                // meet it later and place it a second time.
                for (int32_t s = 63; s > b; --s) {
                    uint64_t sibling = (uint64_t)1 << s;
                    if (!(cores[c] & sibling)) continue;
                    if (front <= back) g_cpu_order[back--] = (int8_t)s;
                    package &= ~sibling;
                    cores[c] &= ~sibling;
                }
                break;
            }
        }
    }
    return front > 0;
}

void lumo_cpu_init(void) {
    if (g_cpu_started) return;
    g_cpu_started = 1;
    const LumoKernel *k = lumo_kernel();
    uint32_t count = k->processor_count(k->context);
    if (count == 0) count = 1;
    if (count > MAX_PROCESSORS) count = MAX_PROCESSORS;
    g_cpu_count = (int32_t)count;
    memset(g_cpu_order, 0xFF, sizeof g_cpu_order);

    if (k->logical_processor_information) {
        uint32_t length = 0;
        LumoProcessorRecord records[MAX_PROCESSOR_RECORDS];
        // The first call passes no buffer and is expected to fail while reporting the length it
        // needs. If that length is zero or too large, the second call fails, or no processor is
        // placed, the order comes from the hyper-threading flag instead.
        if (!k->logical_processor_information(k->context, nullptr, &length) && length != 0 &&
            length <= sizeof records &&
            k->logical_processor_information(k->context, records, &length) &&
            cpu_order_from_records(records, length / (uint32_t)sizeof(LumoProcessorRecord)))
            return;
        memset(g_cpu_order, 0xFF, sizeof g_cpu_order);
    }
    cpu_order_from_cpuid(k->cpu_hyperthreading(k->context));
}

int32_t lumo_cpu_count(void) {
    lumo_cpu_init();
    return g_cpu_count;
}

int32_t lumo_cpu_for_index(int32_t index) {
    lumo_cpu_init();
    int32_t place = index % g_cpu_count;
    // The remainder of a negative index is negative: with 4 processors, -1 gives -1 and then place
    // 3.
    if (place < 0) place += g_cpu_count;
    return g_cpu_order[place];
}

uint32_t lumo_lock_spin_count(void) {
    // The first caller leaves a provisional 1 in the word while it finds the real count. A thread
    // that asks meanwhile gets 1 and does not wait.
    uint32_t found = lumo_atomic_cas32(&g_spin_count, 1, 0xFFFFFFFFu);
    if (found != 0xFFFFFFFFu) return found;
    lumo_cpu_init();
    // On a single processor spinning gains nothing, because the holder cannot run until the waiter
    // stops.
    uint32_t spin = g_cpu_count == 1 ? 1 : 500;
    lumo_atomic_store32(&g_spin_count, spin);
    return spin;
}

// ---------------------------------------------------------------------------------------------------------
// Locks

enum { LOCK_IS_MUTEX = 32, LOCK_IS_CRITICAL_SECTION = 64 };

typedef struct LumoMutex {
    alignas(16) unsigned char storage[LUMO_KERNEL_LOCK_STORAGE];  // critical section, or the mutex's state
    void *handle;                                                // mutex handle
    const LumoKernel *kernel;
    volatile uint32_t kind;  // requested kind | 32 (mutex) or | 64 (critical section); 0 no lock
} LumoMutex;
// The 15 bytes are the most that aligning the record can skip, and the pointer is the block's last
// word, so the two never overlap.
static_assert(sizeof(LumoMutex) + 15 + sizeof(void *) <= LUMO_MUTEX_BLOCK_SIZE, "lock fits its block");

static inline LumoMutex *mutex_of(void *block) { return (LumoMutex *)aligned_record(block); }

int32_t lumo_mutex_init(void *block, int32_t kind) {
    LumoMutex *m = mutex_of(block);
    store_record_address(block, LUMO_MUTEX_BLOCK_SIZE, m);
    const LumoKernel *k = lumo_kernel();
    m->kernel = k;
    m->handle = nullptr;
    m->kind = 0;
    // A try-lock kind becomes a mutex when the table has no critical_section_try_enter, since a
    // mutex can be tried through mutex_try_wait.
    int32_t use_mutex = kind == LUMO_MUTEX_SYSTEM || (kind == LUMO_MUTEX_TRYLOCK && !k->critical_section_try_enter);
    uint32_t word;
    if (use_mutex) {
        m->handle = k->mutex_create(k->context, m->storage);
        // kind is still 0 here, so later lock, unlock and destroy calls on this block do nothing.
        if (!m->handle) return 0;
        word = (uint32_t)kind | LOCK_IS_MUTEX;
    } else {
        if (k->critical_section_init_spin)
            k->critical_section_init_spin(k->context, m->storage, lumo_lock_spin_count());
        else
            k->critical_section_init(k->context, m->storage);
        word = (uint32_t)kind | LOCK_IS_CRITICAL_SECTION;
    }
    lumo_atomic_fence();
    // The kind is stored last, because the other operations choose what to call from this word
    // alone and need the handle or storage behind it to be ready.
    lumo_atomic_store32(&m->kind, word);
    return 1;
}

void lumo_mutex_destroy(void *block) {
    LumoMutex *m = mutex_of(block);
    // Swapping in 0 first makes a second destroy find no lock and release nothing. The owner must
    // still see to it that no thread holds or waits for the lock.
    uint32_t word = __atomic_exchange_n(&m->kind, 0u, __ATOMIC_SEQ_CST);
    const LumoKernel *k = m->kernel;
    if (word & LOCK_IS_MUTEX)
        k->mutex_close(k->context, m->handle);
    else if (word & LOCK_IS_CRITICAL_SECTION)
        k->critical_section_delete(k->context, m->storage);
}

void lumo_mutex_lock(void *block) {
    LumoMutex *m = mutex_of(block);
    uint32_t word = lumo_atomic_load32(&m->kind);
    const LumoKernel *k = m->kernel;
    if (word & LOCK_IS_MUTEX)
        k->mutex_wait(k->context, m->handle);
    else if (word & LOCK_IS_CRITICAL_SECTION)
        k->critical_section_enter(k->context, m->storage);
}

void lumo_mutex_unlock(void *block) {
    LumoMutex *m = mutex_of(block);
    uint32_t word = lumo_atomic_load32(&m->kind);
    const LumoKernel *k = m->kernel;
    if (word & LOCK_IS_MUTEX)
        k->mutex_release(k->context, m->handle);
    else if (word & LOCK_IS_CRITICAL_SECTION)
        k->critical_section_leave(k->context, m->storage);
}

int32_t lumo_mutex_trylock(void *block) {
    LumoMutex *m = mutex_of(block);
    uint32_t word = lumo_atomic_load32(&m->kind);
    const LumoKernel *k = m->kernel;
    // Every mutex-backed lock, kind 2 included, is tried without waiting. A block without a lock
    // reports 0. Only a critical section on a table without critical_section_try_enter is entered
    // the ordinary way, which may wait, and then reports 1.
    if (word & LOCK_IS_MUTEX) return k->mutex_try_wait(k->context, m->handle) ? 1 : 0;
    if (!(word & LOCK_IS_CRITICAL_SECTION)) return 0;
    if (k->critical_section_try_enter) return k->critical_section_try_enter(k->context, m->storage) ? 1 : 0;
    k->critical_section_enter(k->context, m->storage);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Threads

enum { NAMING_UNKNOWN = 0, NAMING_ON = 1, NAMING_OFF = 0xFFFFFFFFu };

typedef struct LumoThread {
    LumoThreadFunction function;
    void *argument;
    const char *name;
    void *handle;  // null when no thread was made; -1 after the join
    uint32_t result;
    uint32_t id;
    int32_t processor;  // -1 for none
    const LumoKernel *kernel;
    alignas(16) unsigned char storage[LUMO_KERNEL_THREAD_STORAGE];
} LumoThread;
static_assert(offsetof(LumoThread, handle) == 3 * sizeof(void *) && offsetof(LumoThread, result) == 4 * sizeof(void *) &&
                  offsetof(LumoThread, processor) == 4 * sizeof(void *) + 8,
              "thread record layout");
static_assert(sizeof(LumoThread) + 15 + sizeof(void *) <= LUMO_THREAD_BLOCK_SIZE, "thread fits its block");

// Distinct from null, which means no thread was made. lumo_thread_join returns the stored result
// at once for both.
#define LUMO_THREAD_JOINED ((void *)(intptr_t)-1)

static volatile uint32_t g_thread_count;
static volatile uint32_t g_thread_naming;
static volatile uint32_t g_naming_busy;

static inline LumoThread *thread_of(void *block) { return (LumoThread *)aligned_record(block); }

int32_t lumo_thread_count(void) { return (int32_t)lumo_atomic_load32(&g_thread_count); }

int32_t lumo_thread_priority(int32_t code) {
    static const int8_t fixed[6] = {0, -2, -1, 0, 1, 2};
    // Codes 1 to 5 map to -2 to 2. Codes 6 to 8 are relative to the calling thread: one below, the
    // same, one above. A code whose low four bits are all set carries the priority above them, so
    // 0x2F gives 2 and -1 gives -1. Any other code gives 0.
    if (code >= 1 && code <= 5) return fixed[code];
    if (code >= 6 && code <= 8) {
        const LumoKernel *k = lumo_kernel();
        return k->thread_get_priority(k->context, k->thread_current(k->context)) + (code - 7);
    }
    if ((code & 15) == 15) return code >> 4;
    return 0;
}

void lumo_thread_set_processor(void *handle, int32_t request, int32_t ordinal, int32_t *chosen) {
    int32_t processor = -1;
    if (request != 0) {
        // This test must come first, as such a request also passes the next one. 0x3FFF0 takes the
        // order entry of index 3, while 0x5F0 names processor 5 directly. The low four bits are
        // left out of both tests, so bit 1 can still ask for affinity.
        if ((request & 0xFFF0) == 0xFFF0)
            processor = lumo_cpu_for_index(request >> 16);
        else if ((request & 0xF0) == 0xF0)
            processor = (request >> 8) & 0xFF;
        else if (request & 1)
            processor = lumo_cpu_for_index(ordinal);
    }
    if (processor != -1) {
        const LumoKernel *k = lumo_kernel();
        if ((request & 2) || !k->thread_set_ideal_processor)
            k->thread_set_affinity(k->context, handle, (uint64_t)1 << (processor % 32));
        else
            k->thread_set_ideal_processor(k->context, handle, (uint32_t)processor);
    }
    *chosen = processor;
}

void lumo_set_thread_name(uint32_t thread_id, const char *name) {
    const LumoKernel *k = lumo_kernel();
    // Naming is skipped unless a debugger is attached. g_naming_busy then lets one thread through
    // at a time, and the others look again every millisecond.
    if (!k->debugger_present || !k->thread_set_name || !k->debugger_present(k->context)) return;
    while (lumo_atomic_cas32(&g_naming_busy, 1, 0) != 0) k->sleep(k->context, 1);
    k->thread_set_name(k->context, thread_id, name);
    lumo_atomic_store32(&g_naming_busy, 0);
}

uint32_t lumo_thread_entry(void *block) {
    LumoThread *t = thread_of(block);
    // The id was written into the record while this thread was still suspended, so it can be read
    // here without a lock.
    if (t->name && t->name[0] && lumo_atomic_load32(&g_thread_naming) != NAMING_OFF)
        lumo_set_thread_name(t->id, t->name);
    t->result = t->function(t->argument);
    return t->result;
}

int32_t lumo_thread_create(void *block, LumoThreadFunction function, void *argument, uint32_t stack_size,
                           int32_t priority_code, int32_t processor_request, const char *name) {
    const LumoKernel *k = lumo_kernel();
    // The variable is read at the first thread creation and the answer is kept until
    // lumo_platform_reset_internal.
    if (lumo_atomic_load32(&g_thread_naming) == NAMING_UNKNOWN) {
        char value[16];
        int32_t off = k->get_environment(k->context, "ORVO_NO_SET_THREAD_NAMES", value, sizeof value) != 0 &&
                      value[0] == '1';
        lumo_atomic_store32(&g_thread_naming, off ? NAMING_OFF : NAMING_ON);
    }

    LumoThread *t = thread_of(block);
    store_record_address(block, LUMO_THREAD_BLOCK_SIZE, t);
    t->function = function;
    t->argument = argument;
    t->name = name;
    t->result = 0;
    t->id = 0;
    t->processor = -1;
    t->kernel = k;
    // The thread starts suspended so that its id, priority and processor are settled before its
    // function runs. It receives the block and not the record; lumo_thread_entry finds the record
    // again.
    t->handle = k->thread_create_suspended(k->context, t->storage, stack_size, lumo_thread_entry, block, &t->id);
    if (!t->handle) return 0;

    k->thread_set_priority(k->context, t->handle, lumo_thread_priority(priority_code));
    // The ordinal is the number of threads not yet joined, so numbers come round again after
    // joins. It chooses the order entry when request bit 0 is set.
    int32_t ordinal = (int32_t)lumo_atomic_add32(&g_thread_count, 1);
    lumo_thread_set_processor(t->handle, processor_request, ordinal, &t->processor);
    // The first thread asks for a 1 ms timer period, and the join that brings the count back to 0
    // ends it.
    if (ordinal == 0) k->time_begin_period(k->context, 1);
    k->thread_resume(k->context, t->handle);
    return 1;
}

int32_t lumo_thread_stack_bounds(uintptr_t *low, uintptr_t *high) {
    const LumoKernel *k = lumo_kernel();
    uintptr_t from = 0, to = 0;
    if (!k->thread_stack_bounds || !k->thread_stack_bounds(k->context, &from, &to)) return 0;
    // An answer that does not hold the caller's own frame is no answer.
    uintptr_t here = (uintptr_t)__builtin_frame_address(0);
    if (from >= to || here < from || here >= to) return 0;
    *low = from;
    *high = to;
    return 1;
}

uint32_t lumo_thread_join(void *block) {
    LumoThread *t = thread_of(block);
    if (!t->handle || t->handle == LUMO_THREAD_JOINED) return t->result;
    const LumoKernel *k = t->kernel;
    // If the wait fails, the handle and the count stay as they are, so the block can be joined
    // again.
    if (k->thread_join(k->context, t->handle)) {
        k->thread_close(k->context, t->handle);
        t->handle = LUMO_THREAD_JOINED;
        if (lumo_atomic_add32(&g_thread_count, -1) == 1) k->time_end_period(k->context, 1);
    }
    return t->result;
}

void lumo_sleep_ms(uint32_t ms) {
    const LumoKernel *k = lumo_kernel();
    void *c = k->context;
    // For short sleeps the thread's priority is raised to 2, so that it is scheduled promptly once
    // the time is up, and then put back. A sleep of 0 or of more than 30 ms leaves the priority
    // alone.
    if (ms >= 1 && ms <= 30) {
        void *self = k->thread_current(c);
        int32_t previous = k->thread_get_priority(c, self);
        k->thread_set_priority(c, self, 2);
        k->sleep(c, ms);
        k->thread_set_priority(c, self, previous);
    } else {
        k->sleep(c, ms);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Time of day

static const uint64_t FILE_TIME_1970 = 116444736000000000ull;  // 1970-01-01 in 100 ns units since 1601
// The same instant as FILE_TIME_1970, divided by 10,000 units per millisecond; the two must agree.
static const int64_t MS_1601_TO_1970 = 11644473600000ll;

// The unsigned difference is made signed before the division, so times before 1970 come out
// negative. Parts of a millisecond are cut towards zero: 15,000 units after 1970 give 1.
static int64_t file_time_to_ms(uint64_t file_time) { return (int64_t)(file_time - FILE_TIME_1970) / 10000; }

int64_t lumo_current_time_ms(void) {
    const LumoKernel *k = lumo_kernel();
    return file_time_to_ms(k->system_time_as_file_time(k->context));
}

int32_t lumo_timezone_bias(void) {
    const LumoKernel *k = lumo_kernel();
    return k->timezone_bias(k->context);
}

void lumo_time_to_fields(LumoTimeFields *out, int64_t ms) {
    const LumoKernel *k = lumo_kernel();
    LumoKernelSystemTime st;
    // Times before 1601 or too far ahead for 100 ns units have no file time.
    int32_t ok = ms >= -MS_1601_TO_1970 && ms <= INT64_MAX / 10000 - MS_1601_TO_1970 &&
                 k->file_time_to_system_time(k->context, (uint64_t)(ms + MS_1601_TO_1970) * 10000, &st);
    // The range tests run first and stop the conversion from being called with a wrapped value. On
    // failure st may be unset, so the date becomes 1 January 1970 at midnight.
    if (!ok) {
        memset(out, 0, sizeof *out);
        out->day = 1;
        out->year = 1970;
        return;
    }
    out->millisecond = st.millisecond;
    out->second = st.second;
    out->minute = st.minute;
    out->hour = st.hour;
    out->day = st.day;
    // The kernel counts months from 1 and LumoTimeFields from 0; lumo_fields_to_time adds the 1
    // back.
    out->month = (uint16_t)(st.month - 1);
    out->weekday = st.weekday;
    out->year = st.year;
}

int64_t lumo_fields_to_time(const LumoTimeFields *fields) {
    const LumoKernel *k = lumo_kernel();
    LumoKernelSystemTime st;
    st.year = fields->year;
    st.month = (uint16_t)(fields->month + 1);
    st.weekday = 0;
    st.day = fields->day;
    st.hour = fields->hour;
    st.minute = fields->minute;
    st.second = fields->second;
    st.millisecond = fields->millisecond;
    uint64_t file_time = 0;
    // A date the kernel rejects gives 0, which is also the value of 1 January 1970, so the result
    // alone does not show a failure.
    if (!k->system_time_to_file_time(k->context, &st, &file_time)) return 0;
    return file_time_to_ms(file_time);
}

// ---------------------------------------------------------------------------------------------------------
// Pages and environment

void *lumo_default_page_alloc(void *user, size_t size, size_t *actual) {
    (void)user;
    const LumoKernel *k = lumo_kernel();
    void *block = k->page_alloc(k->context, size);
    // *actual is written only when the allocation succeeded. If the region cannot be queried, the
    // size asked for is reported.
    if (block && actual) {
        size_t region = 0;
        *actual = k->page_query(k->context, block, &region) ? region : size;
    }
    return block;
}

void lumo_default_page_free(void *user, void *block) {
    (void)user;
    if (!block) return;
    const LumoKernel *k = lumo_kernel();
    k->page_free(k->context, block);
}

int32_t lumo_get_environment(const char *name, char *buffer, uint32_t capacity) {
    if (!name) return 0;
    char none[1];
    // Without a usable buffer the one-byte local takes the text, so a caller can ask only whether
    // the variable is set and how long it is.
    if (!buffer || capacity == 0) {
        buffer = none;
        capacity = sizeof none;
    }
    const LumoKernel *k = lumo_kernel();
    return k->get_environment(k->context, name, buffer, capacity);
}

// ---------------------------------------------------------------------------------------------------------
// Libraries

void *lumo_library_load(const char *path) {
    const LumoKernel *k = lumo_kernel();
    // An entry the table leaves null counts as a failed load, so callers need no separate test for
    // support.
    if (!path || !path[0] || !k->library_load) return nullptr;
    return k->library_load(k->context, path);
}

void *lumo_library_symbol(void *library, const char *name) {
    const LumoKernel *k = lumo_kernel();
    if (!library || !name || !k->library_symbol) return nullptr;
    return k->library_symbol(k->context, library, name);
}

void lumo_library_free(void *library) {
    const LumoKernel *k = lumo_kernel();
    if (library && k->library_free) k->library_free(k->context, library);
}

static int32_t directory_of(int32_t (*entry)(void *, char *, uint32_t), char *buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    buffer[0] = 0;
    if (!entry) return 0;
    int32_t length = entry(lumo_kernel()->context, buffer, capacity);
    // The terminator needs a byte as well, so a buffer of 260 holds at most 259 characters. A
    // longer answer is dropped whole, because a path cut short would name a different directory.
    if (length <= 0 || (uint32_t)length >= capacity) {
        buffer[0] = 0;
        return 0;
    }
    return length;
}

int32_t lumo_module_directory(char *buffer, uint32_t capacity) {
    return directory_of(lumo_kernel()->module_directory, buffer, capacity);
}

int32_t lumo_system_directory(char *buffer, uint32_t capacity) {
    return directory_of(lumo_kernel()->system_directory, buffer, capacity);
}

// ---------------------------------------------------------------------------------------------------------

void lumo_platform_reset_internal(void) {
    // Zero is CLOCK_NOT_STARTED, so the next clock call starts afresh with the table installed by
    // then. These are plain writes, so no other thread may be using the clock meanwhile. The
    // installed table and the count of threads not yet joined are kept.
    memset(&g_clock, 0, sizeof g_clock);
    g_cpu_started = 0;
    g_cpu_count = 1;
    memset(g_cpu_order, 0, sizeof g_cpu_order);
    g_spin_count = 0xFFFFFFFFu;
    g_thread_naming = NAMING_UNKNOWN;
}
