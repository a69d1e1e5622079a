// The Win32 back end of the kernel table, through the platform layer and against the system's own
// answers: the clock and its frequency, threads with their priority and affinity read back on the thread
// itself, locks of every kind under contention, libraries loaded by full path only, the directories,
// environment variables, time of day, pages, processors and the debugger's thread naming.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "lumo_kernel.h"

namespace {

// Three checks on one clock: its frequency equals the system's, back-to-back readings do not fall,
// and a sleep timed with it agrees with a second, independent clock.
TEST(KernelWin32, ClockCountsAtThePerformanceCounterFrequencyAndNeverGoesBack) {
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(lumo_time_frequency(), (uint64_t)frequency.QuadPart);
    uint64_t start = lumo_time_ticks();
    // GetTickCount moves in coarse steps of roughly 10 to 16 ms, so it can confirm the scale of
    // the elapsed time but not its fine value.
    DWORD tick_start = GetTickCount();
    uint64_t last = start;
    for (int i = 0; i < 100000; i++) {
        uint64_t now = lumo_time_ticks();
        // Equal neighbours are allowed, since two quick reads can fall within one tick of the
        // counter.
        ASSERT_GE(now, last);
        last = now;
    }
    Sleep(200);
    uint64_t elapsed_ms = lumo_ticks_to_ms(lumo_time_ticks() - start);
    DWORD tick_elapsed = GetTickCount() - tick_start;
    // Sleep may end a little before its 200 ms are up, because it is timed in system clock steps;
    // 10 ms of slack covers that. The wide upper tolerance in the next check allows for a late
    // wake-up.
    EXPECT_GE(elapsed_ms, 190u);
    EXPECT_NEAR((double)elapsed_ms, (double)tick_elapsed, 60.0);
    // One frequency's worth of ticks is exactly one second on any machine, so both conversions
    // must come out exact, with no rounding.
    EXPECT_EQ(lumo_ticks_to_ms(lumo_time_frequency()), 1000u);
    EXPECT_EQ(lumo_ticks_to_us(lumo_time_frequency()), 1000000u);
}

TEST(KernelWin32, ClockReadsFromManyThreadsStayMonotonic) {
    std::atomic<int> backwards(0);
    std::vector<HANDLE> threads;
    // A lambda without captures converts to the function pointer CreateThread takes, so the shared
    // counter has to travel through the parameter.
    auto body = [](LPVOID parameter) -> DWORD {
        std::atomic<int> *count = (std::atomic<int> *)parameter;
        uint64_t last = lumo_time_ticks();
        for (int i = 0; i < 50000; i++) {
            uint64_t now = lumo_time_ticks();
            // The comparison stays within one thread, since last is local. A thread moved to a
            // processor whose counter lags would show up here; the tally is read once, after the
            // join.
            if (now < last) ++*count;
            last = now;
        }
        return 0;
    };
    for (int i = 0; i < 4; i++) threads.push_back(CreateThread(nullptr, 0, body, &backwards, 0, nullptr));
    // The threads write to backwards on this stack frame, so all of them must have ended before
    // the function returns.
    WaitForMultipleObjects((DWORD)threads.size(), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    EXPECT_EQ(backwards.load(), 0);
}

// What a library thread sees of itself: its priority, the affinity mask it runs under, its id.
struct ThreadView {
    // 99 is not a level GetThreadPriority reports, so a thread that never ran cannot pass as one
    // at normal priority, which is 0.
    int priority = 99;
    DWORD_PTR affinity = 0;
    DWORD id = 0;
};

uint32_t look_at_self(void *argument) {
    ThreadView *view = (ThreadView *)argument;
    view->priority = GetThreadPriority(GetCurrentThread());
    DWORD_PTR process_mask = 0, system_mask = 0;
    // The process mask is used as the temporary mask because a thread's affinity must be a subset
    // of it, so setting it is valid.
    GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask);
    // Setting a mask answers the previous one; the thread's own is put back at once.
    view->affinity = SetThreadAffinityMask(GetCurrentThread(), process_mask);
    // Zero means the call failed and there is no earlier mask to put back.
    if (view->affinity != 0) SetThreadAffinityMask(GetCurrentThread(), view->affinity);
    view->id = GetCurrentThreadId();
    // The join must hand back this very value, which tells a real result from a default of 0 or 1.
    return 41;
}

TEST(KernelWin32, ThreadsGetTheirPriorityAndPlacementAndJoinWithTheirResult) {
    struct Case {
        int32_t code;
        int expected_priority;
    };
    // Codes 1 to 5 map in order to the Windows levels -2 to 2, so the level is the code minus 3
    // and code 3 is normal.
    const Case cases[] = {{1, THREAD_PRIORITY_LOWEST}, {2, THREAD_PRIORITY_BELOW_NORMAL}, {3, THREAD_PRIORITY_NORMAL},
                          {4, THREAD_PRIORITY_ABOVE_NORMAL}, {5, THREAD_PRIORITY_HIGHEST}};
    for (const Case &c : cases) {
        LumoThreadBlock block;
        ThreadView view;
        ASSERT_EQ(lumo_thread_create(&block, look_at_self, &view, 0x18000, c.code, LUMO_PROCESSOR_NONE, "lumo_test"), 1);
        // Joining comes before view is read and before block and view go out of scope; the new
        // thread writes to view until it ends.
        EXPECT_EQ(lumo_thread_join(&block), 41u);
        EXPECT_EQ(view.priority, c.expected_priority) << "code " << c.code;
    }
    // Pinned by affinity to processor 0: bits 4-7 set name the processor in bits 8-15, bit 1 asks for a mask.
    LumoThreadBlock block;
    ThreadView view;
    // In 0x00F2 the low byte is 0xF0 plus 2, so bits 4-7 and bit 1 are set, and bits 8-15 are 0.
    // That gives processor 0, whose mask is 1 << 0 = 1.
    ASSERT_EQ(lumo_thread_create(&block, look_at_self, &view, 0, 3, 0x00F2, nullptr), 1);
    EXPECT_EQ(lumo_thread_join(&block), 41u);
    EXPECT_EQ(view.affinity, (DWORD_PTR)1);
    EXPECT_NE(view.id, 0u);
    // Six threads were created and joined above, so the library's count must be back at zero.
    EXPECT_EQ(lumo_thread_count(), 0);
}

struct Counter {
    LumoMutexBlock lock;
    // A plain long, not an atomic: the total comes out right only if the lock really excludes the
    // other threads.
    long value = 0;
};

uint32_t count_up(void *argument) {
    Counter *counter = (Counter *)argument;
    for (int i = 0; i < 20000; i++) {
        lumo_mutex_lock(&counter->lock);
        lumo_mutex_lock(&counter->lock);  // every lock is recursive
        // The increment is split into a read and a write, and on every 256th pass the thread
        // offers its time slice in between while holding the lock. A lock that let a second thread
        // in would lose updates, and the total would fall short.
        long v = counter->value;
        if ((i & 255) == 0) Sleep(0);
        counter->value = v + 1;
        // Two unlocks answer the two locks. With one fewer, this thread would still own the lock
        // and the others would wait forever.
        lumo_mutex_unlock(&counter->lock);
        lumo_mutex_unlock(&counter->lock);
    }
    return 0;
}

uint32_t try_once(void *argument) { return (uint32_t)lumo_mutex_trylock(argument); }

TEST(KernelWin32, LocksOfEveryKindHoldUnderContentionAndRefuseATryWhileHeld) {
    for (int32_t kind : {LUMO_MUTEX_PLAIN, LUMO_MUTEX_TRYLOCK, LUMO_MUTEX_SYSTEM}) {
        Counter counter;
        ASSERT_EQ(lumo_mutex_init(&counter.lock, kind), 1);
        LumoThreadBlock blocks[4];
        for (LumoThreadBlock &b : blocks) ASSERT_EQ(lumo_thread_create(&b, count_up, &counter, 0, 3, 0, nullptr), 1);
        for (LumoThreadBlock &b : blocks) lumo_thread_join(&b);
        // The workers are joined first, so value can be read without the lock: 4 threads times
        // 20000 passes is 80000.
        EXPECT_EQ(counter.value, 4 * 20000) << "kind " << kind;

        lumo_mutex_lock(&counter.lock);
        // The try has to come from a second thread, because a recursive lock admits its owner
        // again. The join result 0 is the refusal returned through try_once.
        LumoThreadBlock other;
        ASSERT_EQ(lumo_thread_create(&other, try_once, &counter.lock, 0, 3, 0, nullptr), 1);
        EXPECT_EQ(lumo_thread_join(&other), 0u) << "kind " << kind;  // the system has a try for each kind
        lumo_mutex_unlock(&counter.lock);
        lumo_mutex_destroy(&counter.lock);
    }
}

std::string system_directory() {
    char directory[MAX_PATH];
    UINT n = GetSystemDirectoryA(directory, sizeof directory);
    // On success the system returns the length without the terminator, so the string takes exactly
    // n characters.
    return std::string(directory, n);
}

TEST(KernelWin32, LibrariesLoadByFullPathOnlyAndGiveTheirEntries) {
    std::string kernel32 = system_directory() + "\\kernel32.dll";
    // None of these names a drive. The first two would leave the choice to the loader's search
    // order, and the rest depend on the current directory or drive, including the last one, which
    // starts at a root.
    for (const char *refused : {"kernel32.dll", "kernel32", ".\\kernel32.dll", "system32\\kernel32.dll", "\\kernel32.dll"})
        EXPECT_EQ(lumo_library_load(refused), nullptr) << refused;
    void *library = lumo_library_load(kernel32.c_str());
    ASSERT_NE(library, nullptr);
    // kernel32 is already loaded in the process, so loading it by path yields the same module and
    // the entry addresses must match.
    EXPECT_EQ(lumo_library_symbol(library, "GetTickCount"), (void *)GetProcAddress(GetModuleHandleA("kernel32"), "GetTickCount"));
    EXPECT_EQ(lumo_library_symbol(library, "NoSuchEntryAnywhere"), nullptr);
    lumo_library_free(library);
    // Forward slashes are a full path too; the loader gets backslashes.
    std::string forward = kernel32;
    for (char &ch : forward)
        if (ch == '\\') ch = '/';
    library = lumo_library_load(forward.c_str());
    EXPECT_NE(library, nullptr);
    lumo_library_free(library);
    // A well-formed full path to a missing file gives null as well, so null does not tell a
    // refused path from a failed load.
    EXPECT_EQ(lumo_library_load((system_directory() + "\\no_such_library.dll").c_str()), nullptr);
}

TEST(KernelWin32, DirectoriesAreTheModulesAndTheSystemsWithoutASeparator) {
    char buffer[1024];
    int32_t n = lumo_system_directory(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, (size_t)n), system_directory());
    char exe[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string exe_directory(exe, length);
    // Cutting at the last separator drops the separator too: C:\t\a.exe becomes C:\t.
    exe_directory.resize(exe_directory.find_last_of("\\/"));
    n = lumo_module_directory(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, (size_t)n), exe_directory);  // the tests link the library in
    EXPECT_EQ(lumo_module_directory(buffer, 4), 0);  // does not fit
}

TEST(KernelWin32, EnvironmentValuesAreCopiedCutAndTold) {
    char buffer[8];
    ASSERT_TRUE(SetEnvironmentVariableA("LUMO_TEST_VARIABLE", "abcdefghij"));
    // The return value is the room the whole value needs, not what was copied: 10 characters and a
    // terminator make 11. The 8-byte buffer gets the first 7 characters and a terminator, so a
    // result above the buffer size tells the caller of the cut.
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "abcdefg");
    ASSERT_TRUE(SetEnvironmentVariableA("LUMO_TEST_VARIABLE", "1"));
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "1");
    // A null value removes the variable, which the library must report as 0, and leaves the
    // process environment as it was found.
    ASSERT_TRUE(SetEnvironmentVariableA("LUMO_TEST_VARIABLE", nullptr));
    EXPECT_EQ(lumo_get_environment("LUMO_TEST_VARIABLE", buffer, sizeof buffer), 0);
}

TEST(KernelWin32, TimeOfDayIsTheSystemsInUtcMilliseconds) {
    int64_t now = lumo_current_time_ms();
    // time() drops the fraction of a second, so a gap of up to one second is normal even when both
    // clocks agree.
    EXPECT_NEAR((double)now / 1000.0, (double)time(nullptr), 2.0);
    LumoTimeFields fields;
    lumo_time_to_fields(&fields, 0);
    // The epoch fixes the field conventions: months count from 0, days from 1 and weekdays from 0
    // for Sunday, which makes Thursday 4.
    EXPECT_EQ(fields.year, 1970);
    EXPECT_EQ(fields.month, 0);
    EXPECT_EQ(fields.day, 1);
    EXPECT_EQ(fields.weekday, 4);
    EXPECT_EQ(lumo_fields_to_time(&fields), 0);
    // 2000 is a leap year although it is a century, because it divides by 400. Month 1 is
    // February, and the round trip must keep the 123 milliseconds.
    lumo_time_to_fields(&fields, 951782400123);  // 2000-02-29 00:00:00.123, a Tuesday
    EXPECT_EQ(fields.year, 2000);
    EXPECT_EQ(fields.month, 1);
    EXPECT_EQ(fields.day, 29);
    EXPECT_EQ(fields.weekday, 2);
    EXPECT_EQ(fields.millisecond, 123);
    EXPECT_EQ(lumo_fields_to_time(&fields), 951782400123);
    TIME_ZONE_INFORMATION zone;
    GetTimeZoneInformation(&zone);
    // Bias is in minutes, to be added to local time to get UTC, and leaves out any daylight saving
    // shift.
    EXPECT_EQ(lumo_timezone_bias(), zone.Bias);
}

TEST(KernelWin32, PagesAreZeroedAndTellTheirWholeSize) {
    size_t actual = 0;
    unsigned char *block = (unsigned char *)lumo_default_page_alloc(nullptr, 10000, &actual);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(actual, 10000u);
    // A request for 10000 bytes does not fill whole 4096-byte pages, so the reported size must be
    // rounded up to at least three, 12288.
    EXPECT_EQ(actual % 4096, 0u);
    // Zeroing is checked over the reported size, not just the 10000 bytes asked for; the write to
    // the last byte then shows that the whole of it is usable.
    for (size_t i = 0; i < actual; i++) ASSERT_EQ(block[i], 0) << i;
    block[actual - 1] = 1;
    lumo_default_page_free(nullptr, block);
}

TEST(KernelWin32, ProcessorsAreTheSystemsEachListedOnce) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // The library's count is expected to stop at 64, the number of processors a 64-bit affinity
    // mask can name.
    int32_t count = (int32_t)(info.dwNumberOfProcessors > 64 ? 64 : info.dwNumberOfProcessors);
    EXPECT_EQ(lumo_cpu_count(), count);
    std::vector<int> seen((size_t)count, 0);
    for (int32_t i = 0; i < count; i++) {
        int32_t processor = lumo_cpu_for_index(i);
        // Both bounds are asserted before the value is used as an index into seen. With count
        // indices and count processors, one hit apiece means the mapping is a permutation.
        ASSERT_GE(processor, 0);
        ASSERT_LT(processor, count);
        seen[(size_t)processor]++;
    }
    for (int s : seen) EXPECT_EQ(s, 1);
    // With a single processor the lock's holder cannot run while another thread spins, so a long
    // spin would only waste time.
    EXPECT_EQ(lumo_lock_spin_count(), count == 1 ? 1u : 500u);
}

// The calling thread's stack: the reserved region holding its frame, from the allocation base up to the top
// of the committed pages, on the main thread and on a thread made with a stack size.
struct StackView {
    int32_t known = 0;
    uintptr_t low = 0, high = 0, frame = 0, base = 0, top = 0;
};

uint32_t view_stack(void *argument) {
    StackView *view = (StackView *)argument;
    // A frame address is certain to lie within the running thread's own stack, so it serves as the
    // probe for the system's view of that stack.
    view->frame = (uintptr_t)__builtin_frame_address(0);
    view->known = lumo_thread_stack_bounds(&view->low, &view->high);
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery((void *)view->frame, &info, sizeof info) == sizeof info) {
        view->base = (uintptr_t)info.AllocationBase;
        // VirtualQuery describes the run of like pages from the probed one upwards. Committed
        // stack pages reach to the top, so the end of that run is the stack's upper bound.
        view->top = (uintptr_t)info.BaseAddress + info.RegionSize;
    }
    return 0;
}

TEST(KernelWin32, StackBoundsAreTheCallingThreadsStack) {
    const LumoKernel *system = lumo_kernel_system();
    ASSERT_NE(system->thread_stack_bounds, nullptr);
    StackView main_view;
    // Called directly, so this view is of the main thread's stack; the same function then runs on
    // a created thread.
    view_stack(&main_view);
    LumoThreadBlock block;
    StackView view;
    const uint32_t size = 2 * 1024 * 1024;
    ASSERT_EQ(lumo_thread_create(&block, view_stack, &view, size, 3, LUMO_PROCESSOR_NONE, nullptr), 1);
    lumo_thread_join(&block);
    for (const StackView *v : {&main_view, &view}) {
        ASSERT_EQ(v->known, 1);
        EXPECT_LT(v->low, v->frame);
        EXPECT_GT(v->high, v->frame);
        EXPECT_EQ(v->low, v->base);
        EXPECT_EQ(v->high, v->top);
    }
    // The bounds must cover the reserved stack, not just the part committed so far, which can be
    // far smaller than the 2 MiB asked for.
    EXPECT_GE(view.high - view.low, (uintptr_t)size);
    // The main stack still exists while the other thread runs, so the two ranges cannot overlap;
    // one has to end at or before the start of the other.
    EXPECT_TRUE(view.high <= main_view.low || view.low >= main_view.high) << "another thread's bounds";
}

// The naming exception is raised only for a debugger. Told that one is attached when none is, the
// process must survive it all the same.
int32_t pretend_debugger(void *) { return 1; }

TEST(KernelWin32, ThreadNamingWithoutARealDebuggerLeavesTheProcessRunning) {
    const LumoKernel *system = lumo_kernel_system();
    ASSERT_NE(system->thread_set_name, nullptr);
    ASSERT_NE(system->debugger_present, nullptr);
    // This holds only when the tests run outside a debugger, which the rest of the test needs as
    // well.
    EXPECT_EQ(system->debugger_present(system->context), 0);
    // The system table is read through a const pointer, so a copy is changed instead. It lives on
    // this stack frame and must be uninstalled before the function returns.
    LumoKernel table = *system;
    table.debugger_present = pretend_debugger;
    lumo_kernel_install(&table);
    lumo_set_thread_name(GetCurrentThreadId(), "lumo_mixer");
    lumo_kernel_install(nullptr);
    // Getting here is the result: an unhandled naming exception would have ended the process.
    SUCCEED();
}

}  // namespace
