// The platform layer: clock, processors, threads, locks, atomics, sleep and time of day. Everything above
// it uses these operations and nothing else of the operating system. The portable code (lumo_platform.cpp)
// runs over a table of kernel primitives (lumo_kernel.h) that one back end per operating system fills.
#ifndef LUMO_PLATFORM_H
#define LUMO_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

// ---- clock ----
uint64_t lumo_time_ticks(void);
uint64_t lumo_time_cycles(void);
// The same counter read in place, without its base: for measuring stretches on the calling thread where a
// call would cost more than the reading (every return of a script's native calls). Only differences of
// two readings mean anything.
static inline uint64_t lumo_time_cycles_now(void) {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return lumo_time_cycles();
#endif
}
double lumo_ticks_to_seconds(uint64_t ticks);
uint64_t lumo_ticks_to_ms(uint64_t ticks);
uint64_t lumo_ticks_to_us(uint64_t ticks);
uint64_t lumo_time_frequency(void);

// ---- processors ----
void lumo_cpu_init(void);
int32_t lumo_cpu_count(void);
int32_t lumo_cpu_for_index(int32_t index);  // a processor number, or -1 for none
uint32_t lumo_lock_spin_count(void);

// ---- locks ----
// A LumoMutex lives in a 128-byte block that the owner provides. Every lock is recursive: the thread that
// holds it may take it again. Kind 0 is a plain lock, kind 1 one that must support a try-lock, kind 2 a
// system mutex. A zeroed block is no lock: locking and unlocking it do nothing.
enum { LUMO_MUTEX_BLOCK_SIZE = 128 };
enum { LUMO_MUTEX_PLAIN = 0, LUMO_MUTEX_TRYLOCK = 1, LUMO_MUTEX_SYSTEM = 2 };
typedef struct LumoMutexBlock {
    alignas(16) unsigned char bytes[LUMO_MUTEX_BLOCK_SIZE];
} LumoMutexBlock;
// 1 when made; 0 (and no lock) when the system could not make one.
int32_t lumo_mutex_init(void *block, int32_t kind);
void lumo_mutex_destroy(void *block);
void lumo_mutex_lock(void *block);
void lumo_mutex_unlock(void *block);
// 1 when taken without waiting, 0 when another thread holds it. A lock that cannot be tried (kind 0 or 2
// on a system without a try-lock) is waited for.
int32_t lumo_mutex_trylock(void *block);

// ---- threads ----
// A LumoThread lives in a 256-byte block that the owner provides.
enum { LUMO_THREAD_BLOCK_SIZE = 256 };
typedef struct LumoThreadBlock {
    alignas(16) unsigned char bytes[LUMO_THREAD_BLOCK_SIZE];
} LumoThreadBlock;
typedef uint32_t (*LumoThreadFunction)(void *argument);
enum LumoThreadPriority {
    LUMO_PRIORITY_LOWEST = 1,
    LUMO_PRIORITY_BELOW_NORMAL = 2,
    LUMO_PRIORITY_NORMAL = 3,
    LUMO_PRIORITY_ABOVE_NORMAL = 4,
    LUMO_PRIORITY_HIGHEST = 5
};
// Processor request of lumo_thread_create (LumoProcessorRequest): 0 no placement; bit 0 the order entry of
// the thread's ordinal; bits 4-7 all set: processor = bits 8-15; low 16 bits 0xFFF0: the order entry of
// index request >> 16; bit 1 pins by affinity instead of a preferred processor.
enum { LUMO_PROCESSOR_NONE = 0 };
// Starts function(argument) on a new thread. The name (may be null) must outlive the thread. Returns 1,
// or 0 when no thread could be created (the block then joins at once with result 0).
int32_t lumo_thread_create(void *block, LumoThreadFunction function, void *argument, uint32_t stack_size,
                           int32_t priority_code, int32_t processor_request, const char *name);
// Waits for the thread and returns its function's result.
uint32_t lumo_thread_join(void *block);
int32_t lumo_thread_priority(int32_t code);
// The calling thread's stack, from its lowest address up to just above its highest (the room the thread may
// grow into included): 1, or 0 when the system does not tell.
int32_t lumo_thread_stack_bounds(uintptr_t *low, uintptr_t *high);
void lumo_sleep_ms(uint32_t ms);

// ---- atomics (sequentially consistent; naturally aligned addresses) ----
void lumo_atomic_fence(void);
uint32_t lumo_atomic_load32(volatile uint32_t *address);
uint64_t lumo_atomic_load64(volatile uint64_t *address);
void lumo_atomic_store32(volatile uint32_t *address, uint32_t value);
void lumo_atomic_store64(volatile uint64_t *address, uint64_t value);
// Note the argument order: address, new value, expected value. Returns the value found.
uint32_t lumo_atomic_cas32(volatile uint32_t *address, uint32_t new_value, uint32_t expected);
uint64_t lumo_atomic_cas64_fetch(volatile uint64_t *address, uint64_t new_value, uint64_t expected);
// 1 on success; on failure 0 and the value found is written to *expected.
int32_t lumo_atomic_cas32_update(volatile uint32_t *address, uint32_t *expected, uint32_t new_value);
int32_t lumo_atomic_cas64(volatile uint64_t *address, uint64_t *expected, uint64_t new_value);
uint32_t lumo_atomic_add32(volatile uint32_t *address, int32_t delta);

// ---- time of day ----
typedef struct LumoTimeFields {
    uint16_t millisecond, second, minute, hour;
    uint16_t day;      // 1..31
    uint16_t month;    // 0..11
    uint16_t weekday;  // 0 Sunday
    uint16_t year;
} LumoTimeFields;
int64_t lumo_current_time_ms(void);
int32_t lumo_timezone_bias(void);
void lumo_time_to_fields(LumoTimeFields *out, int64_t ms);
int64_t lumo_fields_to_time(const LumoTimeFields *fields);

// ---- memory pages (the default allocator when the host gives none) ----
// Zeroed read-write pages; *actual (when given) receives the usable size, at least the size asked for.
void *lumo_default_page_alloc(void *user, size_t size, size_t *actual);
void lumo_default_page_free(void *user, void *block);

// ---- libraries ----
// Loads a library by its full path (UTF-8); null when it does not load. Paths are never searched for.
void *lumo_library_load(const char *path);
void *lumo_library_symbol(void *library, const char *name);
void lumo_library_free(void *library);
// The directory of the module that holds this library, and the system's library directory, without a
// trailing separator: the length written, 0 when unknown or too long for the buffer.
int32_t lumo_module_directory(char *buffer, uint32_t capacity);
int32_t lumo_system_directory(char *buffer, uint32_t capacity);
// The separator between a directory and a file name.
#if defined(_WIN32)
#define LUMO_PATH_SEPARATOR '\\'
#else
#define LUMO_PATH_SEPARATOR '/'
#endif

// ---- environment ----
// Copies the variable's value into buffer (terminated, cut to the capacity); returns the value's length
// plus 1, or 0 when it is not set.
int32_t lumo_get_environment(const char *name, char *buffer, uint32_t capacity);

#endif
