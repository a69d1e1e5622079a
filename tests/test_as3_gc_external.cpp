// Native memory that script objects own, in the collector's pacing: noted as it is allocated and freed,
// it starts a cycle once it and the old heap together double what the last cycle left (the native part
// measured from its least since), and what stays held is debt that runs steps while a cycle is under way.
#include <gtest/gtest.h>

#include <algorithm>

#include "as3_test_vm.h"
#include "as3vm_gc.h"
#include "lumo_alloc.h"
#include "lumo_heap.h"
#include "lumo_player.h"

namespace {

class ExternalPacing : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        o.checking = 0;
        return o;
    }
    As3GcState *gc() { return &vm->gc; }
    bool between_cycles() { return !gc()->marking && !gc()->sweep_position; }

    // The native memory that, with the old heap in use, reaches the level that starts the next cycle:
    // twice what the last cycle left of both (the native part at its least since), at least the floor.
    int64_t native_to_cycle() {
        uint64_t left = gc()->cycle_left + (uint64_t)std::max<int64_t>(gc()->external_low, 0);
        uint64_t threshold = std::max<uint64_t>(left * AS3_GC_PAUSE_PERCENT / 100, AS3_GC_MIN_CYCLE_BYTES);
        return (int64_t)threshold - (int64_t)gc()->bytes_in_use - gc()->external_bytes;
    }
    // Collector work done so far: a step marks or sweeps.
    uint64_t work() { return gc()->mark_work + gc()->sweep_work; }
};

TEST_F(ExternalPacing, NativeMemoryStartsACycleOnceItAndTheOldHeapDoubleWhatTheLastCycleLeft) {
    lumo_gc_collect_full(vm);
    ASSERT_TRUE(between_cycles());
    uint32_t cycles = gc()->marking_cycles;
    ASSERT_LT((uint64_t)gc()->bytes_in_use, gc()->cycle_threshold) << "the old heap alone starts none";
    lumo_gc_note_external(vm, native_to_cycle() - 4096);
    lumo_gc_pay_external(vm);
    EXPECT_TRUE(between_cycles()) << "below the level, nothing starts";
    lumo_gc_note_external(vm, 8192);
    lumo_gc_pay_external(vm);
    EXPECT_TRUE(!between_cycles() || gc()->marking_cycles > cycles) << "at the level a cycle starts";
}

TEST_F(ExternalPacing, NativeMemoryFreedAfterACycleLowersTheLevelTheNextIsMeasuredAgainst) {
    lumo_gc_note_external(vm, 4 << 20);
    lumo_gc_collect_full(vm);  // the cycle leaves 4 MB of native memory held
    ASSERT_TRUE(between_cycles());
    int64_t before = native_to_cycle();
    lumo_gc_note_external(vm, -(3 << 20));  // what it found dead is freed after it
    EXPECT_EQ(gc()->external_low, gc()->external_bytes);
    // Freeing 3 MB lowers the level by twice that, so 3 MB less native memory than before reaches it.
    EXPECT_EQ(native_to_cycle(), before - (3 << 20));
    // Memory allocated and freed again after that does not lower it further.
    lumo_gc_note_external(vm, 1 << 20);
    lumo_gc_note_external(vm, -(1 << 20));
    EXPECT_EQ(native_to_cycle(), before - (3 << 20));
    uint32_t cycles = gc()->marking_cycles;
    lumo_gc_note_external(vm, native_to_cycle());
    lumo_gc_pay_external(vm);
    EXPECT_TRUE(!between_cycles() || gc()->marking_cycles > cycles);
}

TEST_F(ExternalPacing, HeldNativeMemoryIsDebtThatRunsStepsWhileMemoryFreedAgainNetsOut) {
    lumo_gc_collect_full(vm);
    lumo_gc_begin_cycle(vm);
    uint64_t done = work();
    lumo_gc_note_external(vm, 1 << 20);
    lumo_gc_note_external(vm, -(1 << 20));
    lumo_gc_pay_external(vm);
    EXPECT_EQ(work(), done) << "allocated and freed before the collector paid: nothing is owed";
    lumo_gc_note_external(vm, AS3_GC_STEP_DEBT_WORDS * 8);
    lumo_gc_pay_external(vm);
    EXPECT_GT(work(), done) << "held: a step is due";
    EXPECT_EQ(gc()->debt, 0);
}

TEST_F(ExternalPacing, BlocksOfTheCategoriesThatScriptObjectsOwnAreNotedAndNoOthers) {
    struct Case {
        uint32_t category;
        bool owned;
    };
    const Case cases[] = {
        {LUMO_MEM_DISPOBJ_DISPOBJ, true},        {LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK, true},
        {LUMO_MEM_DYNGRAPH_OUTLINE, true},       {LUMO_MEM_GR_MESH_CACHE_ENTRY, true},
        {LUMO_MEM_AS3_MISC_BITMAPDATA, true},    {LUMO_MEM_AS3_FILTERS, true},
        {LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_NODE, true},
        {LUMO_MEM_GC_OLDHEAP_CHUNK, false},      // the old heap counts itself
        {LUMO_MEM_DICT, false},                  {LUMO_MEM_AS3_STACK, false},
        {LUMO_MEM_GR_TEXT_FONTCACHE_GLYPH, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumo_memory_category_name(c.category));
        EXPECT_EQ(lumo_category_owned_by_script(c.category), c.owned ? 1 : 0);
        int64_t before = gc()->external_bytes;
        void *block = lumo_alloc(player, nullptr, 1000, c.category, LUMO_HERE);
        EXPECT_EQ(gc()->external_bytes - before, c.owned ? (int64_t)lumo_heap_usable_size(block) : 0);
        block = lumo_realloc(player, nullptr, block, 3000, c.category);
        EXPECT_EQ(gc()->external_bytes - before, c.owned ? (int64_t)lumo_heap_usable_size(block) : 0);
        lumo_free(player, block);
        EXPECT_EQ(gc()->external_bytes, before);
    }
}

}  // namespace
