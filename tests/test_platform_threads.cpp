// Platform layer: processor discovery and order, spin count, threads (creation, priorities, placement,
// naming, the timer period, join) and sleeps.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_kernel.h"
#include "lumo_kernel.h"
#include "lumo_platform.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Processor order

struct OrderCase {
    // The text also becomes part of the test's name, so it must stay distinct after punctuation is
    // replaced.
    const char *what;
    uint32_t count;
    bool records;  // logical-processor information present
    // In each mask, bit i stands for processor i: 0xC is a core holding processors 2 and 3.
    std::vector<uint64_t> cores, packages;
    bool hyperthreading;
    // The length is the number of processors the library must report, which differs from count
    // where that is 0 or above 64. An entry of -1 is a place for which no processor was found.
    std::vector<int32_t> order;
};

std::ostream &operator<<(std::ostream &out, const OrderCase &c) { return out << c.what; }

class PlatformProcessorOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PlatformProcessorOrder, FromRecordsOrFallback) {
    const OrderCase &c = GetParam();
    FakeKernel fake;
    if (c.records) fake.set_topology(c.count, c.cores, c.packages);
    fake.processor_count = c.count;
    fake.hyperthreading = c.hyperthreading;
    FakeKernelScope scope(fake);
    int32_t n = (int32_t)c.order.size();
    ASSERT_EQ(lumo_cpu_count(), n);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(lumo_cpu_for_index(i), c.order[i]) << "entry " << i;
    // The index wraps at the processor count, also below 0.
    EXPECT_EQ(lumo_cpu_for_index(n + 1), c.order[1 % n]);
    // The remainder of a negative number is negative in C++, so the lookup has to shift it back
    // into range: with 8 entries, -1 means entry 7, and -9 means entry 7 too.
    EXPECT_EQ(lumo_cpu_for_index(-1), c.order[n - 1]);
    EXPECT_EQ(lumo_cpu_for_index(-n - 1), c.order[n - 1]);
}

std::vector<int32_t> ascending_then_zero(int32_t n) {
    // This is the order expected when there are no usable records and no hyper-threading:
    // processor 0 comes last, so n = 4 gives 1, 2, 3, 0.
    std::vector<int32_t> order;
    for (int32_t i = 1; i < n; ++i) order.push_back(i);
    order.push_back(0);
    return order;
}

// In the 4 x 2 case core 0x3 puts 0 at the front and 1 in the last place, core 0xC puts 2 next and
// 3 before the 1, and so on, giving 0 2 4 6 7 5 3 1. With two packages the later one is placed
// first, so 4 and 6 lead and 7, 5 end the list. A core's several siblings stay in ascending order,
// as 1, 2 at the end of the three-thread case. Without records, hyper-threading gives the even
// processors first, then the odd ones.
INSTANTIATE_TEST_SUITE_P(
    Topologies, PlatformProcessorOrder,
    ::testing::Values(
        // Cores first, their hyper-threaded siblings last (filled from the back).
        OrderCase{"4 cores x 2", 8, true, {0x3, 0xC, 0x30, 0xC0}, {0xFF}, false, {0, 2, 4, 6, 7, 5, 3, 1}},
        OrderCase{"cores without package", 8, true, {0x3, 0xC, 0x30, 0xC0}, {}, false, {0, 2, 4, 6, 7, 5, 3, 1}},
        OrderCase{"two packages, last first", 8, true, {0x3, 0xC, 0x30, 0xC0}, {0x0F, 0xF0}, false,
                  {4, 6, 0, 2, 3, 1, 7, 5}},
        OrderCase{"3 threads per core", 6, true, {0x7, 0x38}, {0x3F}, false, {0, 3, 4, 5, 1, 2}},
        OrderCase{"no hyper-threading", 4, true, {0x1, 0x2, 0x4, 0x8}, {0xF}, false, {0, 1, 2, 3}},
        OrderCase{"records beyond the count", 2, true, {0x3, 0xC, 0x30, 0xC0}, {0xFF}, false, {0, 1}},
        OrderCase{"records cover too few", 4, true, {0x1, 0x2}, {0x3}, false, {0, 1, -1, -1}},
        OrderCase{"single processor", 1, true, {0x1}, {0x1}, false, {0}},
        OrderCase{"only other records", 4, true, {}, {}, false, {1, 2, 3, 0}},
        OrderCase{"no records, no HT", 4, false, {}, {}, false, {1, 2, 3, 0}},
        OrderCase{"no records, HT", 4, false, {}, {}, true, {0, 2, 1, 3}},
        OrderCase{"count 0 means 1", 0, false, {}, {}, false, {0}},
        OrderCase{"count capped at 64", 100, false, {}, {}, false, ascending_then_zero(64)}),
    [](const ::testing::TestParamInfo<OrderCase> &info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores. The cast matters because
        // isalnum is undefined for negative characters.
        for (char &ch : name)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return name;
    });

TEST(PlatformProcessors, OnlyOtherRecordsOrFailureFallBack) {
    FakeKernel fake;
    fake.set_topology(4, {}, {});
    LumoProcessorRecord cache;
    std::memset(&cache, 0, sizeof cache);
    // The mask covers all four processors, but the record describes neither a core nor a package.
    // It must not be counted as one, so the order stays 1, 2, 3, 0.
    cache.mask = 0xF;
    cache.relationship = 2;
    fake.records.push_back(cache);
    {
        // Discovery runs once per installed kernel, so the second setting below needs a scope of
        // its own to be noticed.
        FakeKernelScope scope(fake);
        EXPECT_EQ(lumo_cpu_for_index(0), 1);
        EXPECT_EQ(lumo_cpu_for_index(3), 0);
    }
    fake.set_topology(4, {0x3, 0xC}, {0xF});
    fake.processor_information_fails = true;
    FakeKernelScope scope(fake);
    // These cores would put processor 0 first. Getting 1 proves that the failed query led to the
    // fallback order.
    EXPECT_EQ(lumo_cpu_for_index(0), 1);
}

TEST(PlatformProcessors, SpinCount) {
    const uint32_t counts[] = {1, 2, 16};
    for (uint32_t count : counts) {
        FakeKernel fake;
        fake.processor_count = count;
        FakeKernelScope scope(fake);
        uint32_t spin = lumo_lock_spin_count();
        // On a single processor spinning cannot help, since the owner of the lock does not run
        // meanwhile, so the count is 1.
        EXPECT_EQ(spin, count == 1 ? 1u : 500u);
        fake.processor_count = 1;  // discovery runs once
        EXPECT_EQ(lumo_lock_spin_count(), spin);
    }
}

TEST(PlatformProcessors, SystemOrderListsEachProcessorOnce) {
    // Processors discovered earlier, perhaps through a fake kernel, must be forgotten before the
    // real ones are counted.
    lumo_platform_reset_internal();
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int32_t n = lumo_cpu_count();
    EXPECT_EQ(n, online > 64 ? 64 : online);
    std::set<int32_t> seen;
    for (int32_t i = 0; i < n; ++i) {
        int32_t p = lumo_cpu_for_index(i);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, 64);
        // insert reports false in second when the number was already there, so a repeated
        // processor is caught at once.
        EXPECT_TRUE(seen.insert(p).second) << "processor " << p << " listed twice";
    }
    EXPECT_EQ(lumo_lock_spin_count(), n == 1 ? 1u : 500u);
}

// ---------------------------------------------------------------------------------------------------------
// Threads over the system's kernel

struct Work {
    // A null gate lets the thread run straight through. Otherwise it stays alive until the test
    // stores something other than 0.
    std::atomic<int> *gate;
    uint32_t value;
    // The thread writes this and the test reads it after joining, so it needs no atomic type.
    int32_t count_seen;
};

uint32_t wait_and_return(void *argument) {
    Work *w = (Work *)argument;
    while (w->gate && w->gate->load() == 0) std::this_thread::yield();
    // Read inside the thread, the count includes the thread itself.
    w->count_seen = lumo_thread_count();
    return w->value;
}

TEST(PlatformThreads, CreateRunJoin) {
    LumoThreadBlock block;
    std::atomic<int> gate{0};
    Work work{&gate, 0xC0FFEEu, -1};
    int32_t before = lumo_thread_count();
    ASSERT_EQ(lumo_thread_create(&block, wait_and_return, &work, 0x18000, 4, 0, "lumo_mixer"), 1);
    // The new thread counts as soon as creation returns, whether or not it has begun to run. The
    // gate keeps it from finishing before this is checked.
    EXPECT_EQ(lumo_thread_count(), before + 1);
    gate = 1;
    EXPECT_EQ(lumo_thread_join(&block), 0xC0FFEEu);
    EXPECT_EQ(work.count_seen, before + 1);
    EXPECT_EQ(lumo_thread_count(), before);
    EXPECT_EQ(lumo_thread_join(&block), 0xC0FFEEu);  // a second join only gives the result again
    EXPECT_EQ(lumo_thread_count(), before);

    void *record = nullptr;
    // The block's last bytes hold the address of its aligned record, as in a mutex block. They can
    // still be read after the join, which is also how a second join finds the result.
    std::memcpy(&record, block.bytes + LUMO_THREAD_BLOCK_SIZE - sizeof(void *), sizeof record);
    EXPECT_EQ((uintptr_t)record % 16, 0u);
    EXPECT_GE((unsigned char *)record, block.bytes);
    EXPECT_LT((unsigned char *)record, block.bytes + 16);
}

// The calling thread's stack holds its frame, on the main thread and on a thread made with a stack size,
// whose bounds are its own and about that size. Over a table that does not know, or that answers with
// bounds not holding the caller, there are none.
struct StackView {
    // This is the result of the bounds call, and low and high mean something only when it is 1.
    int32_t known;
    uintptr_t low, high, frame;
};

uint32_t view_stack(void *argument) {
    StackView *view = (StackView *)argument;
    // The frame address is taken in the same function and on the same thread that asks for the
    // bounds, so it must lie between them.
    view->frame = (uintptr_t)__builtin_frame_address(0);
    view->known = lumo_thread_stack_bounds(&view->low, &view->high);
    return 0;
}

TEST(PlatformThreads, StackBoundsHoldTheCallersFrame) {
    StackView main_view{};
    // Called directly, the function describes the test's own thread.
    view_stack(&main_view);
    ASSERT_EQ(main_view.known, 1);
    EXPECT_LT(main_view.low, main_view.frame);
    EXPECT_GT(main_view.high, main_view.frame);
    EXPECT_GE(main_view.high - main_view.low, (uintptr_t)64 * 1024);

    const uint32_t size = 1024 * 1024;
    LumoThreadBlock block;
    StackView view{};
    ASSERT_EQ(lumo_thread_create(&block, view_stack, &view, size, 3, 0, nullptr), 1);
    lumo_thread_join(&block);
    ASSERT_EQ(view.known, 1);
    EXPECT_LT(view.low, view.frame);
    EXPECT_GT(view.high, view.frame);
    // The size may differ from the request by what the system takes or adds: for 1 MiB anything
    // from 64 KiB less to 1 MiB more is accepted.
    EXPECT_GE(view.high - view.low, (uintptr_t)size - 64 * 1024);
    EXPECT_LE(view.high - view.low, (uintptr_t)size + 1024 * 1024);
    // Two live stacks cannot overlap, so bounds that meet the test's own stack would be those of
    // the wrong thread.
    EXPECT_TRUE(view.high <= main_view.low || view.low >= main_view.high) << "another thread's bounds";

    FakeKernel fake;
    FakeKernelScope scope(fake);
    uintptr_t low = 1, high = 2;
    // With no bounds in the table the call returns 0 and leaves both outputs as they were, hence
    // the marks 1 and 2.
    EXPECT_EQ(lumo_thread_stack_bounds(&low, &high), 0);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 2u);
    // This range starts where the caller's stack ends, so it is well formed but does not hold the
    // caller.
    fake.stack_low = main_view.high;
    fake.stack_high = main_view.high + 4096;
    EXPECT_EQ(lumo_thread_stack_bounds(&low, &high), 0);
    // Here the low end lies above the high end, which must be refused as well.
    fake.stack_low = main_view.high;
    fake.stack_high = main_view.low;
    EXPECT_EQ(lumo_thread_stack_bounds(&low, &high), 0);
    // The range is 16 bytes shorter at each end yet still holds the caller, so it is accepted.
    // Getting exactly these numbers back shows that they came from the table.
    fake.stack_low = main_view.low + 16;
    fake.stack_high = main_view.high - 16;
    EXPECT_EQ(lumo_thread_stack_bounds(&low, &high), 1);
    EXPECT_EQ(low, main_view.low + 16);
    EXPECT_EQ(high, main_view.high - 16);
}

TEST(PlatformThreads, ManyAtOnce) {
    const int n = 12;
    // Both vectors have their full size from the start. Growing them later would move the blocks
    // and arguments that running threads point to.
    std::vector<LumoThreadBlock> blocks(n);
    std::vector<Work> work(n);
    for (int i = 0; i < n; ++i) {
        work[i] = Work{nullptr, (uint32_t)i * 7, 0};
        ASSERT_EQ(lumo_thread_create(&blocks[i], wait_and_return, &work[i], 0, 3, 0, nullptr), 1);
    }
    // Joining in reverse shows that each block leads to its own thread's result, whatever the
    // order: thread 11 returns 77.
    for (int i = n - 1; i >= 0; --i) EXPECT_EQ(lumo_thread_join(&blocks[i]), (uint32_t)i * 7);
    // This expects an absolute 0, so it also fails if an earlier test left a thread unjoined.
    EXPECT_EQ(lumo_thread_count(), 0);
}

TEST(PlatformThreads, PinnedThreadRunsOnItsProcessor) {
    cpu_set_t allowed;
    // The process may be limited to some processors, so the target is picked from those it is
    // allowed to use. It stays below 32 because the affinity request takes the processor modulo
    // 32.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int target = -1;
    for (int cpu = 0; cpu < 32 && target < 0; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) target = cpu;
    if (target < 0) GTEST_SKIP() << "no processor below 32 available";
    LumoThreadBlock block;
    auto where = [](void *) -> uint32_t {
        cpu_set_t mask;
        pthread_getaffinity_np(pthread_self(), sizeof mask, &mask);
        // The processor is reported only if the mask names exactly one. Otherwise the result is
        // 0xFFFFFFFF, which cannot equal a target below 32, so a thread that merely happened to
        // run there does not pass.
        return (uint32_t)(CPU_COUNT(&mask) == 1 ? sched_getcpu() : -1);
    };
    // Bits 4-7 set: the processor is bits 8-15; bit 1: pin by affinity.
    ASSERT_EQ(lumo_thread_create(&block, where, nullptr, 0, 3, (target << 8) | 0xF2, "pinned"), 1);
    // For target 3 the request is 0x3F2.
    EXPECT_EQ(lumo_thread_join(&block), (uint32_t)target);
}

TEST(PlatformThreads, SystemNamingAndDebuggerCheck) {
    const LumoKernel *k = lumo_kernel_system();
    ASSERT_NE(k->thread_set_name, nullptr);
    ASSERT_NE(k->debugger_present, nullptr);
    int32_t present = k->debugger_present(k->context);
    // Either answer is right, since the tests may themselves run under a debugger.
    EXPECT_TRUE(present == 0 || present == 1);
    char name[32] = {0};
    // The name is set on a thread made for the purpose, so the test's own thread keeps its name.
    // Id 0 stands for the calling thread.
    std::thread([&] {
        k->thread_set_name(k->context, 0, "a_rather_long_thread_name");
        pthread_getname_np(pthread_self(), name, sizeof name);
    }).join();
    EXPECT_STREQ(name, "a_rather_long_t");  // the system keeps 15 characters
}

// ---------------------------------------------------------------------------------------------------------
// Threads over the fake kernel

uint32_t return_argument(void *argument) { return (uint32_t)(uintptr_t)argument; }

TEST(PlatformThreads, TimerPeriodHeldWhileThreadsLive) {
    FakeKernel fake;
    FakeKernelScope scope(fake);
    std::atomic<int> gate{0};
    Work a{&gate, 1, 0}, b{&gate, 2, 0};
    LumoThreadBlock first, second;
    ASSERT_EQ(lumo_thread_create(&first, wait_and_return, &a, 0, 3, 0, nullptr), 1);
    // The first live thread asks for the timer period and the second adds no request of its own.
    EXPECT_EQ(fake.begin_period, 1);
    ASSERT_EQ(lumo_thread_create(&second, wait_and_return, &b, 0, 3, 0, nullptr), 1);
    EXPECT_EQ(fake.begin_period, 1);
    // Threads are created suspended and resumed afterwards, so each successful creation shows up
    // as one resume.
    EXPECT_EQ(fake.resumes, 2);
    gate = 1;
    EXPECT_EQ(lumo_thread_join(&first), 1u);
    // The second thread has not been joined yet, so the period must stay in force.
    EXPECT_EQ(fake.end_period, 0);
    EXPECT_EQ(lumo_thread_join(&second), 2u);
    EXPECT_EQ(fake.end_period, 1);
    // A repeated join must not lower the count again, or the period would be ended twice for one
    // request.
    EXPECT_EQ(lumo_thread_join(&second), 2u);
    EXPECT_EQ(fake.end_period, 1);
    ASSERT_EQ(lumo_thread_create(&first, return_argument, (void *)7, 0, 3, 0, nullptr), 1);
    // Once the count has gone back to 0, the next thread starts a new period.
    EXPECT_EQ(fake.begin_period, 2);
    EXPECT_EQ(lumo_thread_join(&first), 7u);
    EXPECT_EQ(fake.end_period, 2);
}

TEST(PlatformThreads, FailedCreationIsReportedAndCountsNothing) {
    FakeKernel fake;
    fake.thread_create_fails = true;
    FakeKernelScope scope(fake);
    LumoThreadBlock block;
    int32_t before = lumo_thread_count();
    EXPECT_EQ(lumo_thread_create(&block, return_argument, (void *)5, 0, 4, 1, "lumo_mixer"), 0);
    EXPECT_EQ(lumo_thread_count(), before);
    EXPECT_EQ(fake.begin_period, 0);
    EXPECT_EQ(fake.resumes, 0);
    EXPECT_TRUE(fake.priorities_set.empty());
    // The block was not cleared before the failed creation, so creation must have marked it as
    // empty. A join that trusted its old contents could wait on a handle that does not exist.
    EXPECT_EQ(lumo_thread_join(&block), 0u);  // nothing to wait for
    EXPECT_EQ(fake.end_period, 0);
    EXPECT_EQ(lumo_thread_count(), before);
}

TEST(PlatformThreads, PriorityCodes) {
    FakeKernel fake;
    FakeKernelScope scope(fake);
    const LumoKernel *k = lumo_kernel();
    void *self = k->thread_current(k->context);
    // The test changes its own thread's priority, so the old one is kept and put back for the
    // tests that follow.
    int32_t saved = k->thread_get_priority(k->context, self);
    // With the caller at 1, code 6 means one lower, 7 the same and 8 one higher, giving 0, 1 and
    // 2.
    k->thread_set_priority(k->context, self, 1);  // codes 6-8 are relative to the calling thread
    struct Case {
        int32_t code, priority;
    };
    // The low four bits select the rule. 1 to 5 map to -2 up to 2, and 15 takes the remaining bits
    // as a signed priority: 0x2F gives 2 and -1 gives -1. The other codes give 0, among them 16
    // and 0x80000000, whose low bits are 0.
    const Case cases[] = {
        {1, -2}, {2, -1}, {3, 0}, {4, 1}, {5, 2}, {6, 0}, {7, 1}, {8, 2}, {0, 0}, {9, 0}, {14, 0}, {16, 0},
        {0x2F, 2}, {(-2 * 16) | 15, -2}, {-1, -1}, {0x7FFFFFFF, 0x07FFFFFF}, {(int32_t)0x80000000, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(lumo_thread_priority(c.code), c.priority) << "code " << c.code;
    k->thread_set_priority(k->context, self, saved);

    // A new thread gets the mapped priority before it runs.
    LumoThreadBlock block;
    ASSERT_EQ(lumo_thread_create(&block, return_argument, nullptr, 0, 4, 0, nullptr), 1);
    lumo_thread_join(&block);
    ASSERT_FALSE(fake.priorities_set.empty());
    // Code 4 maps to 1, and the handle must not be the caller's, as it would be if the creating
    // thread had changed itself.
    EXPECT_EQ(fake.priorities_set.back().second, 1);
    EXPECT_NE(fake.priorities_set.back().first, self);
}

int32_t own_nice() {
    // getpriority may return -1 as a valid value, so an error can be told only by clearing errno
    // first.
    errno = 0;
    // Linux keeps a nice value for each thread, so the thread's own id is asked about and not the
    // whole process.
    int nice = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
    // 1000 lies far outside the nice range and therefore marks a failed query.
    return errno == 0 ? nice : 1000;
}

// Nice values can be negative, and adding 100 keeps the unsigned thread result positive. The test
// takes the 100 off again.
uint32_t report_nice(void *) { return (uint32_t)(own_nice() + 100); }

TEST(PlatformThreads, PosixThreadsOfTheLibraryRunAtTheirPriority) {
    // The real back end: a lowered priority is one a process may always take.
    int32_t base = own_nice();
    ASSERT_NE(base, 1000);
    struct Case {
        int32_t code, nice_offset;
    };
    const Case cases[] = {{LUMO_PRIORITY_LOWEST, 10}, {LUMO_PRIORITY_BELOW_NORMAL, 5}, {LUMO_PRIORITY_NORMAL, 0}};
    for (const Case &c : cases) {
        // Nice values end at 19, so a larger sum would be cut off and the comparison would fail:
        // from a base of 10 the lowest priority would need 20.
        if (base + c.nice_offset > 19) continue;
        LumoThreadBlock block;
        ASSERT_EQ(lumo_thread_create(&block, report_nice, nullptr, 0, c.code, 0, nullptr), 1);
        EXPECT_EQ((int32_t)lumo_thread_join(&block) - 100, base + c.nice_offset) << "code " << c.code;
    }
    // The host's own threads are recorded, never rescheduled.
    const LumoKernel *k = lumo_kernel();
    void *self = k->thread_current(k->context);
    int32_t saved = k->thread_get_priority(k->context, self);
    k->thread_set_priority(k->context, self, -2);
    EXPECT_EQ(k->thread_get_priority(k->context, self), -2);
    // The table returns -2 for this thread, but its real nice value has not moved, because it was
    // not created by the library.
    EXPECT_EQ(own_nice(), base);
    k->thread_set_priority(k->context, self, saved);
}

struct RequestCase {
    // Bit 0 alone asks for the order entry at the ordinal, and bit 1 asks for an affinity mask
    // instead of a preferred processor. If bits 4-7 are set, bits 8-15 name the processor: 0x25F0
    // means 37. If bits 4-15 are all set, the signed upper half is an index into the order, so
    // 0x0003FFF0 gives entry 3, processor 6. In these last two forms the ordinal is not used.
    int32_t request, ordinal;
    // When the kernel has no preferred-processor function the request falls back to a mask: entry
    // 3 then gives 1 << 6.
    bool ideal_available;
    int32_t chosen;
    int placement;  // 0 none, 1 preferred processor, 2 affinity mask
    // For a preferred processor this is its number, and for an affinity mask it is the mask
    // itself.
    uint64_t value;
};

TEST(PlatformThreads, ProcessorRequests) {
    // Order of the 4 x 2 topology: 0 2 4 6 7 5 3 1.
    const RequestCase cases[] = {
        {0, 0, true, -1, 0, 0},
        {1, 0, true, 0, 1, 0},
        {1, 3, true, 6, 1, 6},
        {1, 9, true, 2, 1, 2},  // the ordinal wraps at the count
        {1, 3, false, 6, 2, 1u << 6},
        {3, 2, true, 4, 2, 1u << 4},
        {4, 0, true, -1, 0, 0},  // bit 0 clear: no placement
        {0x5F0, 0, true, 5, 1, 5},
        {0x5F2, 0, true, 5, 2, 1u << 5},
        {0x25F0, 0, true, 37, 1, 37},
        {0x25F2, 0, true, 37, 2, 1u << 5},  // the mask takes the processor modulo 32
        {0xF0, 4, true, 0, 1, 0},
        {(int32_t)0x0003FFF0, 0, true, 6, 1, 6},
        {(int32_t)0x0002FFF2, 0, true, 4, 2, 1u << 4},
        {(int32_t)0xFFFFFFF0, 0, true, 1, 1, 1},  // index -1: the last entry
        {(int32_t)0x0000FFF1, 5, true, 0, 1, 0},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "request 0x" << c.request << " ordinal " << c.ordinal);
        FakeKernel fake;
        fake.set_topology(8, {0x3, 0xC, 0x30, 0xC0}, {0xFF});
        fake.has_ideal_processor = c.ideal_available;
        FakeKernelScope scope(fake);
        // 99 is no possible answer here, so a result that was not written shows up.
        int32_t chosen = 99;
        // The fake only records the handle, so any distinct address will do.
        void *handle = &chosen;
        lumo_thread_set_processor(handle, c.request, c.ordinal, &chosen);
        EXPECT_EQ(chosen, c.chosen);
        // Where no processor was asked for, the kernel must not be called at all, and chosen
        // reports -1.
        if (c.placement == 0) {
            EXPECT_TRUE(fake.placements.empty());
            continue;
        }
        ASSERT_EQ(fake.placements.size(), 1u);
        EXPECT_EQ(fake.placements[0].handle, handle);
        EXPECT_EQ(fake.placements[0].ideal, c.placement == 1);
        EXPECT_EQ(fake.placements[0].value, c.value);
    }

    FakeKernel fake;
    fake.set_topology(4, {0x1, 0x2}, {0x3});  // order 0 1 -1 -1
    FakeKernelScope scope(fake);
    int32_t chosen = 99;
    // Ordinal 2 meets an entry of -1, a place without a known processor. No placement is made,
    // since a mask built from -1 would be meaningless.
    lumo_thread_set_processor(&chosen, 1, 2, &chosen);
    EXPECT_EQ(chosen, -1);
    EXPECT_TRUE(fake.placements.empty());
}

TEST(PlatformThreads, OrdinalsPlaceSuccessiveThreads) {
    FakeKernel fake;
    fake.set_topology(8, {0x3, 0xC, 0x30, 0xC0}, {0xFF});
    FakeKernelScope scope(fake);
    std::atomic<int> gate{0};
    Work a{&gate, 0, 0}, b{&gate, 0, 0};
    LumoThreadBlock first, second;
    // Request 1 asks for the next entry in the order. The gate keeps the first thread alive while
    // the second is created.
    ASSERT_EQ(lumo_thread_create(&first, wait_and_return, &a, 0, 3, 1, nullptr), 1);
    ASSERT_EQ(lumo_thread_create(&second, wait_and_return, &b, 0, 3, 1, nullptr), 1);
    gate = 1;
    lumo_thread_join(&first);
    lumo_thread_join(&second);
    ASSERT_EQ(fake.placements.size(), 2u);
    EXPECT_EQ(fake.placements[0].value, 0u);  // ordinal 0
    // Entry 1 of this topology is processor 2, the first thread of the second core, so the two
    // threads do not share a core.
    EXPECT_EQ(fake.placements[1].value, 2u);  // ordinal 1
}

struct NamingCase {
    const char *what;
    const char *env;  // ORVO_NO_SET_THREAD_NAMES, null when unset
    // has_check says whether the kernel can be asked about a debugger, and debugger is what it
    // would answer. has_naming says whether it can name threads at all.
    bool has_check, debugger, has_naming;
    const char *name;
    bool named;
};

std::ostream &operator<<(std::ostream &out, const NamingCase &c) { return out << c.what; }

class PlatformThreadNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(PlatformThreadNaming, OnlyForADebuggerAndUnlessSwitchedOff) {
    const NamingCase &c = GetParam();
    FakeKernel fake;
    if (c.env) fake.environment["ORVO_NO_SET_THREAD_NAMES"] = c.env;
    fake.has_debugger_check = c.has_check;
    fake.debugger = c.debugger;
    fake.has_thread_naming = c.has_naming;
    FakeKernelScope scope(fake);
    LumoThreadBlock block;
    ASSERT_EQ(lumo_thread_create(&block, return_argument, nullptr, 0, 3, 0, c.name), 1);
    lumo_thread_join(&block);
    // No call at all is expected here, not even one with an empty name.
    if (!c.named) {
        EXPECT_TRUE(fake.names.empty());
        return;
    }
    ASSERT_EQ(fake.names.size(), 1u);
    EXPECT_EQ(fake.names[0].second, c.name);
    EXPECT_NE(fake.names[0].first, 0u);  // the new thread's id
}

// Each row that expects no name differs from the first in a single condition, so every condition
// is shown to be needed by itself. The switch goes by the number at the start of its text: "1x"
// counts as on, "0" as off.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformThreadNaming,
    ::testing::Values(NamingCase{"named", nullptr, true, true, true, "lumo_mixer", true},
                      NamingCase{"switch_0", "0", true, true, true, "lumo_mixer", true},
                      NamingCase{"switch_1", "1", true, true, true, "lumo_mixer", false},
                      NamingCase{"switch_1x", "1x", true, true, true, "lumo_mixer", false},
                      NamingCase{"no_debugger", nullptr, true, false, true, "lumo_mixer", false},
                      NamingCase{"no_debugger_check", nullptr, false, true, true, "lumo_mixer", false},
                      NamingCase{"no_naming_function", nullptr, true, true, false, "lumo_mixer", false},
                      NamingCase{"empty_name", nullptr, true, true, true, "", false},
                      NamingCase{"null_name", nullptr, true, true, true, nullptr, false}),
    [](const ::testing::TestParamInfo<NamingCase> &info) { return std::string(info.param.what); });

TEST(PlatformThreads, NamingSwitchIsReadOnce) {
    FakeKernel fake;
    FakeKernelScope scope(fake);
    LumoThreadBlock block;
    ASSERT_EQ(lumo_thread_create(&block, return_argument, nullptr, 0, 3, 0, "one"), 1);
    lumo_thread_join(&block);
    // The variable changes after the first thread has been named. The second still gets its name
    // because the earlier answer is kept for as long as this kernel is installed.
    fake.environment["ORVO_NO_SET_THREAD_NAMES"] = "1";
    ASSERT_EQ(lumo_thread_create(&block, return_argument, nullptr, 0, 3, 0, "two"), 1);
    lumo_thread_join(&block);
    ASSERT_EQ(fake.names.size(), 2u);
    EXPECT_EQ(fake.names[1].second, "two");
}

// ---------------------------------------------------------------------------------------------------------
// Sleep

TEST(PlatformSleep, ShortSleepsRunAtHighestPriority) {
    FakeKernel fake;
    FakeKernelScope scope(fake);
    const LumoKernel *k = lumo_kernel();
    void *self = k->thread_current(k->context);
    int32_t saved = k->thread_get_priority(k->context, self);
    // Starting from -1, which differs from both the normal and the raised priority, makes the
    // raise and the return to the old value visible.
    k->thread_set_priority(k->context, self, -1);
    struct Case {
        uint32_t ms;
        int32_t priority;  // during the sleep
    };
    // Sleeps from 1 to 30 ms are raised to priority 2. A sleep of 0 and those from 31 ms on keep
    // the caller's own priority.
    const Case cases[] = {{0, -1}, {1, 2}, {5, 2}, {30, 2}, {31, -1}, {1000, -1}};
    for (const Case &c : cases) {
        // The records are cleared for each row, so entry 0 belongs to this row's sleep and the
        // size check proves that one call makes one kernel sleep.
        fake.sleeps.clear();
        fake.sleep_priorities.clear();
        lumo_sleep_ms(c.ms);
        ASSERT_EQ(fake.sleeps.size(), 1u);
        EXPECT_EQ(fake.sleeps[0], c.ms);
        EXPECT_EQ(fake.sleep_priorities[0], c.priority) << c.ms << " ms";
        EXPECT_EQ(k->thread_get_priority(k->context, self), -1);  // restored
    }
    k->thread_set_priority(k->context, self, saved);
}

TEST(PlatformSleep, SystemSleepReturns) {
    // The three lengths take the paths for no wait, for a raised short sleep and for a plain long
    // one on the real kernel. All that is asked is that each call returns.
    lumo_sleep_ms(0);
    lumo_sleep_ms(2);
    lumo_sleep_ms(40);
    SUCCEED();
}

}  // namespace
