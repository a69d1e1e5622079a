// The table of operating-system primitives under the platform layer. One back end per operating system
// fills it (lumo_kernel_posix.cpp here); the portable code in lumo_platform.cpp uses nothing else of the
// system. Entries marked optional may be null; the portable code then falls back as a missing kernel
// function requires. Every entry receives the table's context first.
#ifndef LUMO_KERNEL_H
#define LUMO_KERNEL_H

#include "lumo_platform.h"

enum {
    // Bytes a back end may use for one critical section or mutex, inside the lock proper.
    LUMO_KERNEL_LOCK_STORAGE = 64,
    // Bytes a back end may use for one thread's handle state, inside the thread record.
    LUMO_KERNEL_THREAD_STORAGE = 128,
    // Relationships of logical-processor records.
    LUMO_PROCESSOR_CORE = 0,
    LUMO_PROCESSOR_PACKAGE = 3
};

// One 32-byte logical-processor record: the processors it covers, what they share, and the
// relationship's own data (unused by the platform layer).
typedef struct LumoProcessorRecord {
    uint64_t mask;
    uint32_t relationship;
    uint32_t reserved;
    unsigned char data[16];
} LumoProcessorRecord;
static_assert(sizeof(LumoProcessorRecord) == 32, "processor record size");

// Broken-down UTC time as the kernel converts it: month 1-12, day of week 0 Sunday.
typedef struct LumoKernelSystemTime {
    uint16_t year, month, weekday, day, hour, minute, second, millisecond;
} LumoKernelSystemTime;

// Start routine of a kernel thread.
typedef uint32_t (*LumoKernelThreadStart)(void *parameter);

typedef struct LumoKernel {
    void *context;

    // ---- clock ----
    // Both return 0 when the system has no performance counter.
    int32_t (*performance_frequency)(void *context, uint64_t *frequency);
    int32_t (*performance_counter)(void *context, uint64_t *counter);
    uint32_t (*tick_count)(void *context);       // milliseconds, wraps at 2^32
    uint32_t (*multimedia_time)(void *context);  // milliseconds, wraps at 2^32
    void (*time_begin_period)(void *context, uint32_t ms);
    void (*time_end_period)(void *context, uint32_t ms);
    uint64_t (*cycle_counter)(void *context);

    // ---- processors ----
    uint32_t (*processor_count)(void *context);  // 0 when unknown
    // Optional. Writes up to *length bytes of records; with too small a buffer returns 0 and stores the
    // length needed in *length. Returns 0 on any failure.
    int32_t (*logical_processor_information)(void *context, LumoProcessorRecord *records, uint32_t *length);
    int32_t (*cpu_hyperthreading)(void *context);  // the CPUID hyper-threading flag

    // ---- threads ----
    // Creates a suspended thread that will run start(parameter). The back end keeps its state in storage
    // (LUMO_KERNEL_THREAD_STORAGE bytes, 16-aligned, living as long as the handle). Returns the handle and
    // stores the thread id, or returns null when no thread could be created.
    void *(*thread_create_suspended)(void *context, void *storage, uint32_t stack_size,
                                     LumoKernelThreadStart start, void *parameter, uint32_t *thread_id);
    void (*thread_resume)(void *context, void *handle);
    void *(*thread_current)(void *context);  // handle of the calling thread, valid on that thread
    int32_t (*thread_get_priority)(void *context, void *handle);
    int32_t (*thread_set_priority)(void *context, void *handle, int32_t priority);
    int32_t (*thread_set_ideal_processor)(void *context, void *handle, uint32_t processor);  // optional
    int32_t (*thread_set_affinity)(void *context, void *handle, uint64_t mask);
    int32_t (*debugger_present)(void *context);                                              // optional
    // Optional. Names the calling thread, whose id is thread_id, for an attached debugger.
    void (*thread_set_name)(void *context, uint32_t thread_id, const char *name);
    int32_t (*thread_join)(void *context, void *handle);  // waits without time-out; 1 when the wait succeeded
    void (*thread_close)(void *context, void *handle);
    // Optional. The calling thread's stack: its lowest address and the address just above its highest, as
    // far as the thread may grow it. Returns 0 when unknown.
    int32_t (*thread_stack_bounds)(void *context, uintptr_t *low, uintptr_t *high);

    // ---- locks ----
    // Critical sections are recursive and live in LUMO_KERNEL_LOCK_STORAGE bytes (16-aligned).
    void (*critical_section_init)(void *context, void *storage);
    void (*critical_section_init_spin)(void *context, void *storage, uint32_t spin_count);  // optional
    void (*critical_section_enter)(void *context, void *storage);
    int32_t (*critical_section_try_enter)(void *context, void *storage);  // optional; 1 when entered
    void (*critical_section_leave)(void *context, void *storage);
    void (*critical_section_delete)(void *context, void *storage);
    // Mutex handles are recursive, unnamed and created not owned; the back end may keep the mutex in
    // storage. Null when none could be made.
    void *(*mutex_create)(void *context, void *storage);
    void (*mutex_wait)(void *context, void *handle);
    int32_t (*mutex_try_wait)(void *context, void *handle);  // 1 when taken
    void (*mutex_release)(void *context, void *handle);
    void (*mutex_close)(void *context, void *handle);

    // ---- sleep and environment ----
    void (*sleep)(void *context, uint32_t ms);
    // Copies the value, terminated and cut to the capacity; returns its length plus 1, or 0 when unset.
    int32_t (*get_environment)(void *context, const char *name, char *buffer, uint32_t capacity);

    // ---- time of day ----
    uint64_t (*system_time_as_file_time)(void *context);  // 100 ns units since 1601-01-01 UTC
    int32_t (*file_time_to_system_time)(void *context, uint64_t file_time, LumoKernelSystemTime *out);
    int32_t (*system_time_to_file_time)(void *context, const LumoKernelSystemTime *time, uint64_t *out);
    int32_t (*timezone_bias)(void *context);  // minutes, UTC = local standard time + bias

    // ---- pages ----
    void *(*page_alloc)(void *context, size_t size);  // zeroed, read-write; null on failure
    void (*page_free)(void *context, void *block);
    int32_t (*page_query)(void *context, const void *block, size_t *region_size);  // 0 on failure

    // ---- libraries (all optional) ----
    // Loads a library by its full path (UTF-8); null when it does not load.
    void *(*library_load)(void *context, const char *path);
    void *(*library_symbol)(void *context, void *library, const char *name);
    void (*library_free)(void *context, void *library);
    // The directory of the module holding this library and the system's library directory, without a
    // trailing separator: the length written, 0 when unknown or when it does not fit.
    int32_t (*module_directory)(void *context, char *buffer, uint32_t capacity);
    int32_t (*system_directory)(void *context, char *buffer, uint32_t capacity);
} LumoKernel;

// The operating system's own table.
const LumoKernel *lumo_kernel_system(void);
// The table in use (the system's unless another was installed).
const LumoKernel *lumo_kernel(void);
// Installs a table (null: the system's) and returns the one it replaces. Locks and threads keep the table
// they were made with.
const LumoKernel *lumo_kernel_install(const LumoKernel *table);

// ---- internal: the platform layer's own steps, reachable for back ends and tests ----
uint32_t lumo_thread_entry(void *block);
void lumo_thread_set_processor(void *handle, int32_t request, int32_t ordinal, int32_t *chosen);
void lumo_set_thread_name(uint32_t thread_id, const char *name);
int32_t lumo_thread_count(void);
// Forgets the clock, the processor table, the spin count and the thread-naming switch, so that the next
// use starts them again over the installed table. Only for tests, with no other thread using them.
void lumo_platform_reset_internal(void);

#endif
