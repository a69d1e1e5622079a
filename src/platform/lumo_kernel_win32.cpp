// The Win32 back end of the kernel table: the performance counter, GetTickCount and the multimedia timer,
// threads, critical sections and mutexes, VirtualAlloc, the environment, file times and the time zone,
// and libraries loaded by full path only. The kernel functions that older systems lack are looked up in
// KERNEL32 once, and their entries stay null where they are missing.
#include "lumo_kernel.h"

#include <windows.h>
#include <mmsystem.h>
#include <intrin.h>
#include <string.h>

// ---- clock ----

static int32_t win32_performance_frequency(void *, uint64_t *frequency) {
    LARGE_INTEGER value;
    if (!QueryPerformanceFrequency(&value) || value.QuadPart <= 0) return 0;
    *frequency = (uint64_t)value.QuadPart;
    return 1;
}

static int32_t win32_performance_counter(void *, uint64_t *counter) {
    LARGE_INTEGER value;
    if (!QueryPerformanceCounter(&value)) return 0;
    *counter = (uint64_t)value.QuadPart;
    return 1;
}

static uint32_t win32_tick_count(void *) { return GetTickCount(); }

static uint32_t win32_multimedia_time(void *) { return timeGetTime(); }

static void win32_time_begin_period(void *, uint32_t ms) { timeBeginPeriod(ms); }

static void win32_time_end_period(void *, uint32_t ms) { timeEndPeriod(ms); }

static uint64_t win32_cycle_counter(void *) { return __rdtsc(); }

// ---- processors ----

static uint32_t win32_processor_count(void *) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

typedef BOOL(WINAPI *LogicalProcessorInformationFunction)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);
typedef BOOL(WINAPI *TryEnterFunction)(LPCRITICAL_SECTION);
typedef BOOL(WINAPI *InitSpinFunction)(LPCRITICAL_SECTION, DWORD);
typedef DWORD(WINAPI *IdealProcessorFunction)(HANDLE, DWORD);
typedef BOOL(WINAPI *DebuggerPresentFunction)(void);
typedef VOID(WINAPI *StackLimitsFunction)(PULONG_PTR, PULONG_PTR);

// The kernel functions looked up at run time, once.
static struct {
    LogicalProcessorInformationFunction logical_processor_information;
    TryEnterFunction try_enter;
    InitSpinFunction init_spin;
    IdealProcessorFunction ideal_processor;
    DebuggerPresentFunction debugger_present;
    StackLimitsFunction stack_limits;
} g_kernel32;

static_assert(sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) == sizeof(LumoProcessorRecord) &&
                  offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION, Relationship) == offsetof(LumoProcessorRecord, relationship),
              "the system's logical-processor records are the table's");

static int32_t win32_logical_processor_information(void *, LumoProcessorRecord *records, uint32_t *length) {
    DWORD bytes = *length;
    BOOL ok = g_kernel32.logical_processor_information((PSYSTEM_LOGICAL_PROCESSOR_INFORMATION)records, &bytes);
    *length = bytes;
    return ok ? 1 : 0;
}

static int32_t win32_cpu_hyperthreading(void *) {
    int registers[4];
    __cpuid(registers, 1);
    return (registers[3] >> 28) & 1;
}

// ---- threads ----

// A thread's start routine and its parameter, kept in the thread record's storage; the handle is the
// system's thread handle (on the thread itself, the pseudo-handle of the current thread).
typedef struct Win32Thread {
    LumoKernelThreadStart start;
    void *parameter;
} Win32Thread;
static_assert(sizeof(Win32Thread) <= LUMO_KERNEL_THREAD_STORAGE, "thread state fits its storage");

static DWORD WINAPI win32_thread_main(LPVOID storage) {
    Win32Thread *wt = (Win32Thread *)storage;
    return wt->start(wt->parameter);
}

static void *win32_thread_create_suspended(void *, void *storage, uint32_t stack_size, LumoKernelThreadStart start,
                                           void *parameter, uint32_t *thread_id) {
    Win32Thread *wt = (Win32Thread *)storage;
    wt->start = start;
    wt->parameter = parameter;
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, stack_size, win32_thread_main, wt, CREATE_SUSPENDED, &id);
    if (handle == nullptr) return nullptr;
    *thread_id = id;
    return handle;
}

static void win32_thread_resume(void *, void *handle) { ResumeThread((HANDLE)handle); }

static void *win32_thread_current(void *) { return GetCurrentThread(); }

static int32_t win32_thread_get_priority(void *, void *handle) {
    int priority = GetThreadPriority((HANDLE)handle);
    return priority == THREAD_PRIORITY_ERROR_RETURN ? 0 : priority;
}

static int32_t win32_thread_set_priority(void *, void *handle, int32_t priority) {
    return SetThreadPriority((HANDLE)handle, priority) ? 1 : 0;
}

static int32_t win32_thread_set_ideal_processor(void *, void *handle, uint32_t processor) {
    return g_kernel32.ideal_processor((HANDLE)handle, processor) != (DWORD)-1;
}

static int32_t win32_thread_set_affinity(void *, void *handle, uint64_t mask) {
    return SetThreadAffinityMask((HANDLE)handle, (DWORD_PTR)mask) != 0;
}

static int32_t win32_debugger_present(void *) { return g_kernel32.debugger_present() ? 1 : 0; }

// The record a debugger reads from the naming exception.
enum { THREAD_NAMING_EXCEPTION = 0x406D1388, THREAD_NAMING_TYPE = 0x1000 };
typedef struct ThreadNamingRecord {
    DWORD type;
    LPCSTR name;
    DWORD thread_id;
    DWORD flags;
} ThreadNamingRecord;

// Continues after the naming exception when no debugger took it; any other exception goes on its way.
static LONG WINAPI continue_after_naming(EXCEPTION_POINTERS *exception) {
    return exception->ExceptionRecord->ExceptionCode == THREAD_NAMING_EXCEPTION ? EXCEPTION_CONTINUE_EXECUTION
                                                                                 : EXCEPTION_CONTINUE_SEARCH;
}

// Only called with a debugger attached (the platform layer asks first). Should the debugger pass the
// exception on, the filter resumes the thread, so that naming never ends the process.
static void win32_thread_set_name(void *, uint32_t thread_id, const char *name) {
    ThreadNamingRecord record = {THREAD_NAMING_TYPE, name, thread_id, 0};
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(continue_after_naming);
    RaiseException(THREAD_NAMING_EXCEPTION, 0, sizeof record / sizeof(ULONG_PTR), (const ULONG_PTR *)&record);
    SetUnhandledExceptionFilter(previous);
}

static int32_t win32_thread_join(void *, void *handle) {
    return WaitForSingleObject((HANDLE)handle, INFINITE) == WAIT_OBJECT_0;
}

static void win32_thread_close(void *, void *handle) { CloseHandle((HANDLE)handle); }

// The calling thread's stack: the system's limits where it tells them, else the reserved region that holds
// the caller's frame, from its allocation base up to the end of the committed pages at its top.
static int32_t win32_thread_stack_bounds(void *, uintptr_t *low, uintptr_t *high) {
    if (g_kernel32.stack_limits) {
        ULONG_PTR from = 0, to = 0;
        g_kernel32.stack_limits(&from, &to);
        if (from < to) {
            *low = (uintptr_t)from;
            *high = (uintptr_t)to;
            return 1;
        }
    }
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(__builtin_frame_address(0), &info, sizeof info) != sizeof info || info.State != MEM_COMMIT)
        return 0;
    *low = (uintptr_t)info.AllocationBase;
    *high = (uintptr_t)info.BaseAddress + info.RegionSize;
    return *low < *high;
}

// ---- locks ----

static_assert(sizeof(CRITICAL_SECTION) <= LUMO_KERNEL_LOCK_STORAGE, "a critical section fits its storage");

static void win32_critical_section_init(void *, void *storage) { InitializeCriticalSection((LPCRITICAL_SECTION)storage); }

static void win32_critical_section_init_spin(void *, void *storage, uint32_t spin_count) {
    if (!g_kernel32.init_spin((LPCRITICAL_SECTION)storage, spin_count))
        InitializeCriticalSection((LPCRITICAL_SECTION)storage);
}

static void win32_critical_section_enter(void *, void *storage) { EnterCriticalSection((LPCRITICAL_SECTION)storage); }

static int32_t win32_critical_section_try_enter(void *, void *storage) {
    return g_kernel32.try_enter((LPCRITICAL_SECTION)storage) ? 1 : 0;
}

static void win32_critical_section_leave(void *, void *storage) { LeaveCriticalSection((LPCRITICAL_SECTION)storage); }

static void win32_critical_section_delete(void *, void *storage) { DeleteCriticalSection((LPCRITICAL_SECTION)storage); }

static void *win32_mutex_create(void *, void *) { return CreateMutexW(nullptr, FALSE, nullptr); }

static void win32_mutex_wait(void *, void *handle) { WaitForSingleObject((HANDLE)handle, INFINITE); }

// A mutex whose owner ended without releasing it is taken all the same.
static int32_t win32_mutex_try_wait(void *, void *handle) {
    DWORD result = WaitForSingleObject((HANDLE)handle, 0);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

static void win32_mutex_release(void *, void *handle) { ReleaseMutex((HANDLE)handle); }

static void win32_mutex_close(void *, void *handle) { CloseHandle((HANDLE)handle); }

// ---- sleep and environment ----

static void win32_sleep(void *, uint32_t ms) { Sleep(ms); }

// A value longer than the capacity is read whole into a block of the process heap and cut there: the
// system offers no cut read.
static int32_t win32_get_environment(void *, const char *name, char *buffer, uint32_t capacity) {
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);  // the length plus 1
    if (needed == 0) return 0;
    if (capacity == 0) return (int32_t)needed;
    if (needed <= capacity) {
        DWORD length = GetEnvironmentVariableA(name, buffer, capacity);
        if (length >= capacity) return 0;  // changed since: treated as unset
        return (int32_t)length + 1;
    }
    char *whole = (char *)HeapAlloc(GetProcessHeap(), 0, needed);
    if (whole == nullptr) return 0;
    DWORD length = GetEnvironmentVariableA(name, whole, needed);
    int32_t result = 0;
    if (length < needed) {
        memcpy(buffer, whole, capacity - 1);
        buffer[capacity - 1] = 0;
        result = (int32_t)length + 1;
    }
    HeapFree(GetProcessHeap(), 0, whole);
    return result;
}

// ---- time of day ----

static_assert(sizeof(SYSTEMTIME) == sizeof(LumoKernelSystemTime) && offsetof(SYSTEMTIME, wDayOfWeek) == 4 &&
                  offsetof(LumoKernelSystemTime, weekday) == 4 && offsetof(SYSTEMTIME, wMilliseconds) == 14 &&
                  offsetof(LumoKernelSystemTime, millisecond) == 14,
              "the system's broken-down time is the table's");

static uint64_t file_time_value(const FILETIME *time) {
    return ((uint64_t)time->dwHighDateTime << 32) | time->dwLowDateTime;
}

static uint64_t win32_system_time_as_file_time(void *) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return file_time_value(&now);
}

static int32_t win32_file_time_to_system_time(void *, uint64_t file_time, LumoKernelSystemTime *out) {
    FILETIME time = {(DWORD)file_time, (DWORD)(file_time >> 32)};
    SYSTEMTIME fields;
    if (!FileTimeToSystemTime(&time, &fields)) return 0;
    memcpy(out, &fields, sizeof fields);
    return 1;
}

static int32_t win32_system_time_to_file_time(void *, const LumoKernelSystemTime *time, uint64_t *out) {
    SYSTEMTIME fields;
    memcpy(&fields, time, sizeof fields);
    FILETIME result;
    if (!SystemTimeToFileTime(&fields, &result)) return 0;
    *out = file_time_value(&result);
    return 1;
}

static int32_t win32_timezone_bias(void *) {
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return 0;
    return (int32_t)zone.Bias;
}

// ---- pages: committed read-write regions, zeroed by the system ----

static void *win32_page_alloc(void *, size_t size) {
    if (size == 0) return nullptr;
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

static void win32_page_free(void *, void *block) { VirtualFree(block, 0, MEM_RELEASE); }

static int32_t win32_page_query(void *, const void *block, size_t *region_size) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(block, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return 0;
    *region_size = info.RegionSize;
    return 1;
}

// ---- libraries ----

enum { WIDE_PATH_UNITS = 1024 };

// A full path: a drive and a separator ("C:\"), or a network or device path ("\\server\"). Anything else
// would be looked up relative to the current directory or along the system's search.
static int32_t is_full_path(const char *path) {
    int32_t drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
                    (path[2] == '\\' || path[2] == '/');
    int32_t network = (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    return drive || network;
}

// The UTF-8 path as UTF-16 with backslashes, which the loader requires; 0 when it does not convert whole.
static int32_t wide_path(const char *path, wchar_t *out, int32_t units) {
    int32_t n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out, units);
    if (n <= 0) return 0;
    for (int32_t i = 0; i < n; i++)
        if (out[i] == L'/') out[i] = L'\\';
    return n;
}

static void *win32_library_load(void *, const char *path) {
    if (!is_full_path(path)) return nullptr;
    wchar_t wide[WIDE_PATH_UNITS];
    if (!wide_path(path, wide, WIDE_PATH_UNITS)) return nullptr;
    // The library's own imports are then found beside it before the system's search.
    return LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static void *win32_library_symbol(void *, void *library, const char *name) {
    return (void *)GetProcAddress((HMODULE)library, name);
}

static void win32_library_free(void *, void *library) { FreeLibrary((HMODULE)library); }

// The directory part of a UTF-16 file name as UTF-8, without the trailing separator; 0 when there is none
// or it does not fit.
static int32_t directory_part(const wchar_t *file, uint32_t length, char *buffer, uint32_t capacity) {
    uint32_t end = length;
    while (end > 0 && file[end - 1] != L'\\' && file[end - 1] != L'/') end--;
    if (end <= 1) return 0;
    end--;  // drop the separator
    int32_t n = WideCharToMultiByte(CP_UTF8, 0, file, (int)end, buffer, (int)capacity, nullptr, nullptr);
    if (n <= 0 || (uint32_t)n >= capacity) return 0;
    buffer[n] = 0;
    return n;
}

static int32_t win32_module_directory(void *, char *buffer, uint32_t capacity) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCWSTR)(void *)&win32_module_directory, &module))
        return 0;
    wchar_t file[WIDE_PATH_UNITS];
    DWORD length = GetModuleFileNameW(module, file, WIDE_PATH_UNITS);
    if (length == 0 || length >= WIDE_PATH_UNITS) return 0;
    return directory_part(file, length, buffer, capacity);
}

static int32_t win32_system_directory(void *, char *buffer, uint32_t capacity) {
    wchar_t directory[WIDE_PATH_UNITS];
    UINT length = GetSystemDirectoryW(directory, WIDE_PATH_UNITS);
    if (length == 0 || length >= WIDE_PATH_UNITS) return 0;
    int32_t n = WideCharToMultiByte(CP_UTF8, 0, directory, (int)length, buffer, (int)capacity, nullptr, nullptr);
    if (n <= 0 || (uint32_t)n >= capacity) return 0;
    buffer[n] = 0;
    return n;
}

// ---- the table ----

static LumoKernel g_win32_kernel = {
    nullptr,
    win32_performance_frequency,
    win32_performance_counter,
    win32_tick_count,
    win32_multimedia_time,
    win32_time_begin_period,
    win32_time_end_period,
    win32_cycle_counter,
    win32_processor_count,
    nullptr,  // logical-processor information, where the system has it
    win32_cpu_hyperthreading,
    win32_thread_create_suspended,
    win32_thread_resume,
    win32_thread_current,
    win32_thread_get_priority,
    win32_thread_set_priority,
    nullptr,  // ideal processor, where the system has it
    win32_thread_set_affinity,
    nullptr,  // the debugger check, where the system has it
    win32_thread_set_name,
    win32_thread_join,
    win32_thread_close,
    win32_thread_stack_bounds,
    win32_critical_section_init,
    nullptr,  // spin count, where the system has it
    win32_critical_section_enter,
    nullptr,  // try-enter, where the system has it
    win32_critical_section_leave,
    win32_critical_section_delete,
    win32_mutex_create,
    win32_mutex_wait,
    win32_mutex_try_wait,
    win32_mutex_release,
    win32_mutex_close,
    win32_sleep,
    win32_get_environment,
    win32_system_time_as_file_time,
    win32_file_time_to_system_time,
    win32_system_time_to_file_time,
    win32_timezone_bias,
    win32_page_alloc,
    win32_page_free,
    win32_page_query,
    win32_library_load,
    win32_library_symbol,
    win32_library_free,
    win32_module_directory,
    win32_system_directory,
};

static INIT_ONCE g_lookup_once = INIT_ONCE_STATIC_INIT;

// Fills the entries of the functions that KERNEL32 has.
static BOOL CALLBACK look_up_kernel32(PINIT_ONCE, PVOID, PVOID *) {
    HMODULE kernel32 = GetModuleHandleW(L"KERNEL32");
    if (kernel32 == nullptr) return TRUE;
    g_kernel32.logical_processor_information =
        (LogicalProcessorInformationFunction)(void *)GetProcAddress(kernel32, "GetLogicalProcessorInformation");
    g_kernel32.try_enter = (TryEnterFunction)(void *)GetProcAddress(kernel32, "TryEnterCriticalSection");
    g_kernel32.init_spin = (InitSpinFunction)(void *)GetProcAddress(kernel32, "InitializeCriticalSectionAndSpinCount");
    g_kernel32.ideal_processor = (IdealProcessorFunction)(void *)GetProcAddress(kernel32, "SetThreadIdealProcessor");
    g_kernel32.debugger_present = (DebuggerPresentFunction)(void *)GetProcAddress(kernel32, "IsDebuggerPresent");
    g_kernel32.stack_limits = (StackLimitsFunction)(void *)GetProcAddress(kernel32, "GetCurrentThreadStackLimits");
    if (g_kernel32.logical_processor_information)
        g_win32_kernel.logical_processor_information = win32_logical_processor_information;
    if (g_kernel32.try_enter) g_win32_kernel.critical_section_try_enter = win32_critical_section_try_enter;
    if (g_kernel32.init_spin) g_win32_kernel.critical_section_init_spin = win32_critical_section_init_spin;
    if (g_kernel32.ideal_processor) g_win32_kernel.thread_set_ideal_processor = win32_thread_set_ideal_processor;
    if (g_kernel32.debugger_present) g_win32_kernel.debugger_present = win32_debugger_present;
    return TRUE;
}

const LumoKernel *lumo_kernel_system(void) {
    InitOnceExecuteOnce(&g_lookup_once, look_up_kernel32, nullptr, nullptr);
    return &g_win32_kernel;
}
