// The allocators' fault points: each form of allocation fails at its planned turn through its own
// out-of-memory path (null, a jump with 1001, the scratch stack's report) and leaves what it held intact;
// the count, the first failure's record, the one-shot and persistent plans, and the calling thread's
// ownership of both.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "as3_test_vm.h"
#include "counting_allocator.h"
#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_fault.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "report_capture.h"

namespace {

// Arms a fault plan, makes allocations through the different allocators, and reads the fault
// record to see which attempt failed and where. The fixture gives each test a new record on a
// CountingAllocator, whose counters, with those of the record's heap, show whether a failed
// attempt took anything. Calls that raise instead of returning null run under guarded() or
// as3_test_catch(), which turn the raise into a code. A plan stays armed until lumo_fault_stop(),
// so it is stopped before work that must not fail.
static_assert(LUMO_FAULT_INJECTION, "the tests' static library carries the fault points");

struct FaultPoints : ::testing::Test {
    CountingAllocator host;
    Lumo *record = nullptr;
    std::unique_ptr<WarningLog> log;

    void SetUp() override {
        LumoInit(nullptr);
        // Created after LumoInit and released before LumoShutdown, so the log lives entirely
        // within the library's lifetime.
        log.reset(new WarningLog());
        record = lumo_create_record(host.table(), 0);
        ASSERT_NE(record, nullptr);
        record->valid = 1;
    }
    void TearDown() override {
        // Comes first because an assertion may have left the test with its plan still armed, which
        // could then fail allocations made during teardown.
        lumo_fault_stop();
        lumo_destroy_record(record);
        // Only meaningful once the record is destroyed, since the record's own blocks come from
        // this host.
        EXPECT_EQ(host.live_blocks(), 0u);
        log.reset();
        LumoShutdown();
    }
    // Runs body under an error frame of the record; the code it raised, 0 when none.
    LumoResult guarded(const std::function<void()> &body) {
        // Clears any code left by an earlier raise, so that what the else branch reads belongs to
        // this body.
        record->pending_error = 0;
        volatile LumoResult code = 0;
        LUMO_FRAME_TRY(record) {
            body();
        } else {
            code = record->pending_error;
        }
        // Reached both when body returns and when it raises, so the frame is closed exactly once
        // either way.
        lumo_frame_close(record);
        return code;
    }
};

TEST_F(FaultPoints, EveryFormOfAllocationFailsAtItsTurnThroughItsOwnPath) {
    // Allocated before any plan is armed. Two cases below try to reallocate it, and the 0x5A fill
    // lets the end of the test prove that neither touched it.
    void *kept = lumo_alloc_nothrow(record, 40, LUMO_MEM_DICT_SHAPE, __FILE__);
    ASSERT_NE(kept, nullptr);
    memset(kept, 0x5A, 40);
    struct Case {
        const char *name;
        uint32_t site;
        // Makes the allocation under the plan; true when it took its failure path.
        std::function<bool()> attempt;
    };
    // The lambdas capture by reference and run only when attempt() is called, so building this
    // table makes none of the allocations under test.
    const Case cases[] = {
        {"heap block", LUMO_FAULT_HEAP,
         [&] { return lumo_heap_alloc(record->heap, 300, LUMO_MEM_DICT, LUMO_HERE) == nullptr; }},
        {"heap cell", LUMO_FAULT_HEAP, [&] { return lumo_heap_alloc(record->heap, 8, 0, LUMO_HERE) == nullptr; }},
        {"direct block", LUMO_FAULT_HEAP,
         [&] { return lumo_heap_alloc(record->heap, 200000, LUMO_MEM_DICT, LUMO_HERE) == nullptr; }},
        {"tracked block", LUMO_FAULT_HEAP,
         [&] { return lumo_heap_alloc_tracked(record->heap, 64, 3, LUMO_HERE, nullptr, 16) == nullptr; }},
        {"aligned global block", LUMO_FAULT_HEAP, [&] { return lumo_global_alloc_aligned(64, 64) == nullptr; }},
        {"nothrow form", LUMO_FAULT_HEAP,
         [&] { return lumo_alloc_nothrow(record, 64, LUMO_MEM_DICT, __FILE__) == nullptr; }},
        {"reallocation that could stay in place", LUMO_FAULT_HEAP,
         [&] { return lumo_realloc_nothrow(record, kept, 30, LUMO_MEM_DICT_SHAPE) == nullptr; }},
        {"jumping form", LUMO_FAULT_HEAP,
         [&] { return guarded([&] { lumo_alloc(record, nullptr, 64, LUMO_MEM_DICT, LUMO_HERE); }) == 1001; }},
        {"jumping reallocation", LUMO_FAULT_HEAP,
         [&] { return guarded([&] { lumo_realloc(record, nullptr, kept, 4000, LUMO_MEM_DICT_SHAPE); }) == 1001; }},
        {"heap creation", LUMO_FAULT_HEAP_CREATE, [&] { return lumo_heap_create(host.table(), 0) == nullptr; }},
        {"arena block", LUMO_FAULT_ARENA, [&] { return lumo_arena_alloc(record->arena, 24) == nullptr; }},
        {"tagged arena block", LUMO_FAULT_ARENA,
         [&] { return guarded([&] { lumo_arena_alloc_tagged(record, nullptr, 24, LUMO_MEM_DICT); }) == 1001; }},
        {"scratch stack", LUMO_FAULT_SCRATCH,
         [&] { return lumo_temp_alloc(record, 64) == nullptr && log->count(LUMO_ERROR_INTERNAL) == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        uint32_t blocks = lumo_heap_blocks_in_use(record->heap);
        int requests = host.requests();
        // Fails the very first allocation and no later one. An attempt that retried, or passed two
        // fault points, would show up as a by_site count above 1.
        lumo_fault_start(1, 0);
        EXPECT_TRUE(c.attempt());
        const LumoFaultRecord *r = lumo_fault_record();
        EXPECT_EQ(r->failures, 1u);
        EXPECT_EQ(r->site, c.site);
        EXPECT_EQ(r->by_site[c.site], 1u) << "one point per allocation";
        lumo_fault_stop();
        EXPECT_EQ(lumo_heap_blocks_in_use(record->heap), blocks) << "a failed allocation takes nothing";
        EXPECT_EQ(host.requests(), requests) << "the host is not asked";
    }
    // The refused scratch request must not have moved the top of the stack.
    EXPECT_EQ(record->scratch_top, record->scratch_size);
    ASSERT_EQ(lumo_heap_usable_size(kept) >= 40, true);
    for (int i = 0; i < 40; i++) ASSERT_EQ(((uint8_t *)kept)[i], 0x5A) << "a failed reallocation keeps the block";
    lumo_free(record, kept);
}

TEST_F(FaultPoints, TheCollectorsOldHeapAndTenureRaiseOutOfMemory) {
    As3TestVmOptions options;
    options.checking = 0;  // the checker's own blocks would be the first to fail
    std::unique_ptr<As3TestVm> t = as3_test_vm_create(options);
    ASSERT_NE(t->vm, nullptr);
    As3Vm *vm = t->vm;
    uint32_t live = vm->gc.live_blocks;
    lumo_fault_start(1, 0);
    EXPECT_EQ(as3_test_catch(t->player, [&] { lumo_gc_alloc_old(vm, 4); }), 1001);
    EXPECT_EQ(lumo_fault_record()->site, (uint32_t)LUMO_FAULT_OLD_HEAP);
    lumo_fault_stop();
    EXPECT_EQ(vm->gc.live_blocks, live) << "the failed block was never taken";
    // The checker is switched on only after the plan is stopped, and off again before the next one
    // starts, because its own blocks would use up the planned failure.
    lumo_gc_set_checking(vm, 1);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_set_checking(vm, 0);

    // A minor collection whose copy of a surviving object finds no room in the old heap.
    As3ObjectHeader *young = lumo_gc_alloc(vm, 4);
    ASSERT_TRUE(lumo_gc_is_young(vm, young));
    // The root makes the object survive the tenure, so it has to be copied into the old heap.
    // Unrooted, it would give the tenure nothing to copy and the planned failure nothing to hit.
    as3vm_root_push(vm, as3_from_object(young));
    lumo_fault_start(1, 0);
    EXPECT_EQ(as3_test_catch(t->player, [&] { lumo_gc_tenure(vm); }), 1001);
    EXPECT_EQ(lumo_fault_record()->site, (uint32_t)LUMO_FAULT_OLD_HEAP);
    lumo_fault_stop();
    EXPECT_EQ(vm->gc.in_tenure, 0) << "the tenure's zone was left";
    as3_test_vm_destroy(t.get());
}

TEST_F(FaultPoints, PlansCountFromTheirStartAndRecordTheFirstFailure) {
    struct Case {
        // Turns are numbered from 1; 0 plans no failure, even when persistent, but allocations are
        // still counted.
        uint64_t fail_at;
        int persistent;
        const char *expected;  // null or not for each of six allocations
    };
    for (const Case &c : {Case{3, 0, "..x..."}, Case{3, 1, "..xxxx"}, Case{0, 1, "......"}, Case{1, 0, "x....."}}) {
        SCOPED_TRACE(c.expected);
        lumo_fault_start(c.fail_at, c.persistent);
        std::string seen;
        void *blocks[6];
        for (int i = 0; i < 6; i++) {
            blocks[i] = lumo_heap_alloc(record->heap, 100 + (size_t)i, LUMO_MEM_DICT_MCLIP, "site.cpp", 10 + i);
            seen += blocks[i] ? '.' : 'x';
        }
        EXPECT_EQ(seen, c.expected);
        const LumoFaultRecord *r = lumo_fault_record();
        EXPECT_EQ(r->count, 6u);
        EXPECT_EQ(r->by_site[LUMO_FAULT_HEAP], 6u);
        EXPECT_EQ(r->failures, (uint64_t)std::count(seen.begin(), seen.end(), 'x'));
        if (c.fail_at != 0) {
            EXPECT_EQ(r->category, (uint32_t)LUMO_MEM_DICT_MCLIP);
            EXPECT_EQ(r->size, 100 + c.fail_at - 1);
            EXPECT_STREQ(r->file, "site.cpp");
            EXPECT_EQ(r->line, (int32_t)(10 + c.fail_at - 1));
        }
        lumo_fault_stop();
        EXPECT_NE(lumo_heap_alloc(record->heap, 100, 0, LUMO_HERE), nullptr) << "stopping cancels the plan";
        EXPECT_EQ(lumo_fault_record()->count, 7u) << "counting goes on";
        // Failed attempts left null in their slots, so this loop relies on the free accepting
        // null.
        for (void *b : blocks) lumo_heap_free_raw(record->heap, b);
        lumo_heap_free_raw(record->heap, nullptr);
    }
}

TEST_F(FaultPoints, MatchingPlansCountOnlyTheirSiteAndCategory) {
    // Arms the second heap allocation of this category. Block a is turn 1, the other category and
    // the arena block do not advance the plan, and b is turn 2 and fails.
    lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_MEM_DICT_MCLIP, 2, 0);
    void *a = lumo_heap_alloc(record->heap, 64, LUMO_MEM_DICT_MCLIP, LUMO_HERE);
    void *other = lumo_heap_alloc(record->heap, 64, LUMO_MEM_DICT, LUMO_HERE);
    void *arena = lumo_arena_alloc(record->arena, 16);
    void *b = lumo_heap_alloc(record->heap, 64, LUMO_MEM_DICT_MCLIP, LUMO_HERE);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(other, nullptr);
    EXPECT_NE(arena, nullptr);
    EXPECT_EQ(b, nullptr) << "the second block of the category";
    EXPECT_EQ(lumo_fault_record()->by_site[LUMO_FAULT_ARENA], 1u) << "the record counts every allocation";
    // The three direct heap calls account for three, the failed one included; the lower bound
    // leaves room for heap blocks taken inside other calls.
    EXPECT_GE(lumo_fault_record()->by_site[LUMO_FAULT_HEAP], 3u);
    EXPECT_EQ(lumo_fault_record()->failed_by_site[LUMO_FAULT_HEAP], 1u);
    lumo_fault_stop();
    lumo_heap_free_raw(record->heap, a);
    lumo_heap_free_raw(record->heap, other);
}

TEST_F(FaultPoints, OtherThreadsNeitherCountNorFail) {
    lumo_fault_start(1, 1);
    void *other = nullptr;
    // The plan fails everything from the first allocation on, but only for the thread that started
    // it. Joining at once makes it valid to read other on the next line.
    std::thread([&] { other = lumo_global_alloc(100); }).join();
    EXPECT_NE(other, nullptr);
    // Must be read before this thread's own allocation below, which would be counted.
    EXPECT_EQ(lumo_fault_record()->count, 0u);
    EXPECT_EQ(lumo_global_alloc(100), nullptr);
    lumo_fault_stop();
    lumo_global_free(other);
}

}  // namespace
