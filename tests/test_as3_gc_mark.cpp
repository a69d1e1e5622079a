// The old generation's mark and sweep: the step budget, what full and incremental collections keep and
// free, weak handles and weak-keyed tables, timers, listener records, display nodes and their script
// objects, finalizable objects, grey-list overflow and rescans, the unfinished sweep, the statistics of
// every phase, the tri-colour check, and a randomised run of mutations and collections against a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_native.h"
#include "as3vm_props.h"
#include "fake_profiler.h"
#include "lumo_alloc.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

namespace {

As3Value *strong(As3Vm *vm, As3Value v) { return as3vm_handle_alloc(vm, v, 0); }
As3Value *weak(As3Vm *vm, As3Value v) { return as3vm_handle_alloc(vm, v, 1); }
bool collected(const As3Value *weak_handle) { return *weak_handle == AS3_NONE; }

As3ValueArray *storage_of(As3Value array) {
    return (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
}
void set_element(As3Vm *vm, As3Value array, uint32_t i, As3Value v) {
    As3ValueArray *s = storage_of(array);
    lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], v);
}
As3Value element(As3Value array, uint32_t i) { return as3_array_values(storage_of(array))[i]; }

// An Array of n undefined elements.
As3Value new_array(As3Vm *vm, uint32_t n) { return lumo_new_array_with_capacity(vm, n, n); }

uint8_t colour(As3Value v) { return as3_to_object(v)->gc & AS3_GC_BLACK; }

// Starts a cycle between cycles with its roots marked, as an allocation or request that starts one does.
void begin_marking(As3Vm *vm) {
    lumo_gc_begin_cycle(vm);
    lumo_gc_mark_roots(vm);
}

// A full collection, after which the suites' cases look at the next cycle's marking under way: a full
// collection itself leaves the collector between cycles.
void full(As3Vm *vm) {
    lumo_gc_collect_full(vm);
    begin_marking(vm);
}

// Promotes every young object and completes the marking under way, so that the next marking starts from
// the roots alone. (Objects promoted while marking runs are shaded and outlive the cycle under way.)
void settle(As3Vm *vm) { full(vm); }

// An instance of a class, with the kind its class gives its instances (as construction does).
As3Value new_instance_of(As3Vm *vm, As3Class *cls) {
    As3Value v = lumo_construct_instance(vm, cls);
    as3_to_object(v)->kind = cls->type_code;
    return v;
}

// Steps until a marking cycle that began after the call has finalized and its sweep has finished.
void complete_cycle(As3Vm *vm) {
    // While marking runs, the cycle under way may have reached an object before it was dropped.
    uint32_t target = vm->gc.marking_cycles + (vm->gc.sweep_position ? 1 : 2);
    for (int i = 0; i < 100000 && (vm->gc.marking_cycles < target || vm->gc.sweep_position); i++) lumo_gc_collect(vm);
    ASSERT_GE(vm->gc.marking_cycles, target);
}

// A value array of n words allocated straight in the old heap, every word undefined: the old heap hands
// out blocks as they were left, and a case that counts words in before storing them must not let marking
// read what a block held before.
As3Value old_storage(As3Vm *vm, uint32_t n) {
    As3ValueArray *a = (As3ValueArray *)lumo_gc_alloc_old(vm, n + 4);
    a->header.kind = AS3_KIND_VALUE_ARRAY;
    a->header.count = n;
    a->count = 0;
    a->with_start = 0;
    a->weak_link = 0;
    a->extra = 0;
    for (uint32_t i = 0; i < n; i++) as3_array_values(a)[i] = AS3_UNDEFINED;
    return as3_from_object(a);
}

struct PhaseSeen {
    int32_t phase;
    std::string name;
    LumoGCStats stats;
};
std::vector<PhaseSeen> g_seen;
void record_stats(Lumo *, const LumoGCStats *s) {
    g_seen.push_back({s->phase, s->phase_name ? s->phase_name : "", *s});
}

class As3Mark : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        return o;
    }
    // The cases look at a marking under way from the start.
    void SetUp() override {
        As3VmTest::SetUp();
        if (vm) begin_marking(vm);
    }
    void TearDown() override {
        g_seen.clear();
        lumo_dispobj_free_tree(player);
        As3VmTest::TearDown();
    }
};

// ---------------------------------------------------------------------------------------------------------
// Budget

TEST_F(As3Mark, StepBudgetFollowsTheDebtAlone) {
    const struct {
        int64_t debt;
        uint32_t in_use_words;
        uint32_t tuning[5];
        int64_t budget;
    } cases[] = {
        {1000, 80000, {0xFFFFFFFFu, 500, 0, 0, 0}, 2000 + 500},  // the defaults (floats below)
        {1000, 8000000, {0xFFFFFFFFu, 500, 0, 0, 0}, 2000 + 500},  // the heap in use adds nothing
        {0, 0, {0xFFFFFFFFu, 500, 0, 0, 0}, 500},
        {-300, 0, {0xFFFFFFFFu, 500, 0, 0, 0}, 500},  // a debt paid ahead counts as none
        {0, 0, {0xFFFFFFFFu, 0, 0, 0, 0}, 0},
        {0x7FFFFFFF, 0, {0xFFFFFFFFu, 7, 0, 0, 0}, 0x0FFFFFFF + 7},  // the debt's part is capped
    };
    const float defaults[3] = {0.0625f, 2.0f, 8.0f};
    for (const auto &c : cases) {
        uint32_t settings[5];
        std::memcpy(settings, c.tuning, sizeof settings);
        std::memcpy(&settings[2], defaults, sizeof defaults);
        std::memcpy(&vm->gc.tuning, settings, sizeof settings);
        vm->gc.debt = c.debt;
        uint32_t saved = vm->gc.bytes_in_use;
        vm->gc.bytes_in_use = c.in_use_words * 8;
        EXPECT_EQ(lumo_gc_step_budget(vm), c.budget) << c.debt << " " << c.in_use_words;
        vm->gc.bytes_in_use = saved;
    }
    // A NaN tuning word counts as 0 instead of an undefined conversion.
    uint32_t nan_bits = 0x7FC00000u;
    std::memcpy(&vm->gc.tuning.per_alloc_word, &nan_bits, 4);
    vm->gc.debt = 100;
    EXPECT_EQ(lumo_gc_step_budget(vm), 7);
    vm->gc.debt = 0;
}

// ---------------------------------------------------------------------------------------------------------
// What collections keep and free

TEST_F(As3Mark, AFullCollectionFreesTheUnreachableAndKeepsEveryKindOfRoot) {
    As3Value *kept_array = strong(vm, new_array(vm, 2));
    As3Value child = lumo_new_string_utf8z(vm, "child");
    set_element(vm, *kept_array, 0, child);
    As3Value *child_weak = weak(vm, child);
    As3Value *array_weak = weak(vm, *kept_array);

    // Garbage: a chain of arrays nothing refers to, and a string.
    As3Value *garbage_head = weak(vm, new_array(vm, 1));
    As3Value *garbage_tail = weak(vm, new_array(vm, 1));
    set_element(vm, *garbage_head, 0, *garbage_tail);
    As3Value *garbage_string = weak(vm, lumo_new_string_utf8z(vm, "garbage"));

    // Roots: the temporary-root stack, the value stack, the global object's table.
    As3Value on_root_stack = new_array(vm, 1);
    as3vm_root_push(vm, on_root_stack);
    As3Value *root_stack_weak = weak(vm, on_root_stack);
    As3Value *on_value_stack_weak = weak(vm, new_array(vm, 1));
    *--vm->stack_top = *on_value_stack_weak;
    As3Value global_value = new_array(vm, 1);
    as3vm_table_put(vm, vm->global_object, as3_from_small_int(12345), global_value);
    As3Value *global_weak = weak(vm, as3vm_table_get(vm->global_object, as3_from_small_int(12345)));

    uint32_t live_before = vm->gc.live_blocks;
    full(vm);
    EXPECT_FALSE(collected(child_weak));
    EXPECT_FALSE(collected(array_weak));
    EXPECT_FALSE(collected(root_stack_weak));
    EXPECT_FALSE(collected(on_value_stack_weak));
    EXPECT_FALSE(collected(global_weak));
    EXPECT_TRUE(collected(garbage_head));
    EXPECT_TRUE(collected(garbage_tail));
    EXPECT_TRUE(collected(garbage_string));
    EXPECT_EQ(element(*kept_array, 0), *child_weak) << "the kept array still holds its child";
    EXPECT_LT(vm->gc.live_blocks, live_before + 20);
    vm->stack_top++;
    as3vm_root_pop(vm);
}

TEST_F(As3Mark, AFullCollectionLeavesOnlyWhiteAndFreeBlocksAndTheRootsShaded) {
    for (int i = 0; i < 200; i++) new_array(vm, 3);
    As3Value *kept = strong(vm, new_array(vm, 3));
    full(vm);
    std::set<As3ObjectHeader *> listed(vm->gc.grey_start, vm->gc.grey_top);
    uint32_t white = 0, shaded = 0;
    for (As3GcChunk *chunk = vm->gc.chunks; chunk; chunk = chunk->next) {
        uint8_t *pos = lumo_gc_chunk_area(chunk), *end = pos + chunk->area_size;
        for (; pos < end; pos += lumo_gc_block_bytes((As3ObjectHeader *)pos)) {
            As3ObjectHeader *h = (As3ObjectHeader *)pos;
            if (h->gc & AS3_GC_FREE) continue;
            uint8_t c = h->gc & AS3_GC_BLACK;
            if (c == 0) {
                white++;
                continue;
            }
            shaded++;
            // The next cycle has begun with the roots: grey ones wait on the list, leaves are black.
            if (c == AS3_GC_GREY) EXPECT_TRUE(listed.count(h)) << (void *)h;
            else EXPECT_TRUE(c == AS3_GC_BLACK && lumo_gc_is_leaf(h)) << (void *)h << " kind " << (int)h->kind;
        }
    }
    EXPECT_GT(white, 0u);
    EXPECT_GT(shaded, 0u);
    EXPECT_NE(colour(vm->global_object), 0) << "the global object is shaded for the next cycle";
    EXPECT_NE(colour(*kept), 0) << "so is what a strong handle holds";
}

TEST_F(As3Mark, IncrementalStepsCompleteCyclesAndTheOldHeapStopsGrowing) {
    As3Value *kept = strong(vm, new_array(vm, 64));
    for (uint32_t i = 0; i < 64; i++) set_element(vm, *kept, i, lumo_new_string_utf8z(vm, "kept"));
    // Allocation drives the steps: every frame makes a few hundred words of objects that die at once.
    size_t peak = 0;
    for (int frame = 0; frame < 10000; frame++) {
        As3Value a = new_array(vm, 40);
        for (uint32_t i = 0; i < 4; i++) set_element(vm, a, i, lumo_box_number(vm, frame + i * 0.5));
        // Large arrays go straight to the old heap, so the old generation sees allocation too.
        lumo_new_array_with_capacity(vm, 200, 0);
        if (frame >= 2000) peak = LUMO_MAX(peak, (size_t)player->category_bytes[LUMO_MEM_GC_OLDHEAP_CHUNK]);
        if (frame == 1999) {
            EXPECT_GT(vm->gc.sweep_work, 0u) << "cycles completed during the first 2000 frames";
        }
    }
    EXPECT_GT(vm->gc.sweep_work, 0u);
    EXPECT_LT(peak, (size_t)4 << 20) << "10,000 frames of garbage fit a bounded old heap";
    EXPECT_LT(vm->gc.bytes_in_use, 2u << 20);
    for (uint32_t i = 0; i < 64; i++) {
        int32_t length = 0;
        ASSERT_NE(as3vm_string_units(element(*kept, i), &length), nullptr);
        EXPECT_EQ(length, 4);
    }
}

TEST_F(As3Mark, ObjectsAllocatedDuringAnUnfinishedSweepSurviveIt) {
    // A tiny budget makes the sweep take many steps.
    uint32_t settings[5] = {0xFFFFFFFFu, 256, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 4.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    for (int i = 0; i < 2000; i++) new_array(vm, 6);
    full(vm);  // the garbage is gone; marking has begun again
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);
    for (int i = 0; i < 20000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.sweep_position, nullptr) << "a sweep is under way";
    // Allocated in the old heap: black at or after the sweep position, so that the sweep keeps it.
    As3Value *fresh = strong(vm, old_storage(vm, 300));
    As3Value *fresh_weak = weak(vm, *fresh);
    uint32_t steps = 0;
    while (vm->gc.sweep_position && steps < 100000) {
        lumo_gc_collect(vm);
        steps++;
    }
    EXPECT_GT(steps, 1u) << "the sweep took several steps";
    EXPECT_FALSE(collected(fresh_weak));
    EXPECT_EQ(as3_test_heap_fault(vm), "");

    // A full collection started during an unfinished sweep frees what the sweep has not reached yet.
    for (int i = 0; i < 20000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.sweep_position, nullptr);
    As3Value *dropped = weak(vm, old_storage(vm, 300));
    full(vm);
    EXPECT_EQ(vm->gc.sweep_position, nullptr);
    EXPECT_FALSE(collected(fresh_weak));
    EXPECT_TRUE(collected(dropped));
}

// Number cells follow the cycle: promoted black while marking runs, freed by the sweep when unreachable,
// white and kept when promoted during the sweep, and kept or freed by a full collection that finds the
// sweep unfinished.
TEST_F(As3Mark, PromotedNumbersFollowTheCycleThroughMarkingAndSweep) {
    uint32_t settings[5] = {0xFFFFFFFFu, 256, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 4.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    for (int i = 0; i < 2000; i++) new_array(vm, 6);
    full(vm);  // marking has begun again
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);
    ASSERT_TRUE(vm->gc.marking);
    As3Value *marked_kept = strong(vm, lumo_box_number(vm, 1.25));
    As3Value *marked_dropped = strong(vm, lumo_box_number(vm, 2.25));
    As3Value *dropped_weak = weak(vm, *marked_dropped);
    lumo_gc_tenure(vm);
    EXPECT_EQ(colour(*marked_kept), AS3_GC_BLACK) << "promoted while marking runs";
    as3vm_handle_release(vm, marked_dropped);
    // This cycle keeps what it found black; the next one frees the dropped Number.
    for (int i = 0; i < 20000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.sweep_position, nullptr);
    while (vm->gc.cell_sweep_link) lumo_gc_sweep_step(vm, 64);
    EXPECT_EQ(colour(*marked_kept), 0) << "the sweep turns the cells it keeps white";
    As3Value *swept_kept = strong(vm, lumo_box_number(vm, 3.25));
    lumo_gc_tenure(vm);
    EXPECT_EQ(colour(*swept_kept), 0) << "promoted during the sweep";
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    complete_cycle(vm);
    EXPECT_TRUE(collected(dropped_weak));
    EXPECT_EQ(((As3Number *)as3_to_object(*marked_kept))->value, 1.25);
    EXPECT_EQ(((As3Number *)as3_to_object(*swept_kept))->value, 3.25);

    // A full collection over an unfinished sweep frees a Number promoted during it once dropped.
    for (int i = 0; i < 20000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.sweep_position, nullptr);
    As3Value *late = strong(vm, lumo_box_number(vm, 4.25));
    As3Value *late_weak = weak(vm, *late);
    lumo_gc_tenure(vm);
    as3vm_handle_release(vm, late);
    full(vm);
    EXPECT_TRUE(collected(late_weak));
    EXPECT_EQ(((As3Number *)as3_to_object(*swept_kept))->value, 3.25);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, marked_kept);
    as3vm_handle_release(vm, swept_kept);
}

// Wholly free chunks of cells stay for the coming cycles while the heap is below what the pacing keeps (the
// host would otherwise map and clear them again every cycle), and go back to the host beyond it: at the
// first sweep that runs under a target set after the drop.
TEST_F(As3Mark, FreeChunksOfCellsStayBelowTheHeapTargetAndGoBackPastIt) {
    auto promote_and_drop = [&](uint32_t n) {
        As3Value *numbers = strong(vm, new_array(vm, n));
        for (uint32_t i = 0; i < n; i++) set_element(vm, *numbers, i, lumo_box_number(vm, i + 0.5));
        settle(vm);
        uint32_t chunks = vm->gc.cell_chunk_count;
        as3vm_handle_release(vm, numbers);
        // The sweeps judge by the target the last cycle set: the drop shows in it one cycle on.
        for (int i = 0; i < 3; i++) lumo_gc_collect_full(vm);
        return chunks;
    };
    uint32_t small = promote_and_drop(8000);
    ASSERT_GE(small, 4u);
    EXPECT_EQ(vm->gc.cell_chunk_count, small) << "a small heap keeps its free chunks of cells";
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    uint32_t large = promote_and_drop(300000);
    ASSERT_GE(large, 140u);
    EXPECT_LT(vm->gc.cell_chunk_count, large / 2) << "free chunks past the heap's target go back";
    EXPECT_GE(vm->gc.cell_chunk_count, 1u);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// A chunk of cells that a sweep left wholly free hands its cells back to the next sweep as they lie, but only
// while none of them is taken: Numbers stored from the head of the free list (one, a chunk's worth less one
// or more, spanning chunks) keep their cells and values through full collections, a dropped half of them
// comes back, and the free list always holds exactly the free cells.
TEST_F(As3Mark, ChunksOfCellsLeftWhollyFreeGiveTheirCellsBackOnlyUntilOneIsTaken) {
    const uint32_t per_chunk = (AS3_GC_CELL_CHUNK_BYTES - sizeof(As3GcCellChunk)) / AS3_GC_CELL_BYTES;
    As3Value *numbers = strong(vm, new_array(vm, 3 * per_chunk));
    for (uint32_t i = 0; i < 3 * per_chunk; i++) set_element(vm, *numbers, i, lumo_box_number(vm, i + 0.5));
    settle(vm);
    as3vm_handle_release(vm, numbers);
    for (int i = 0; i < 3; i++) lumo_gc_collect_full(vm);
    ASSERT_GE(vm->gc.cell_chunk_count, 3u);
    const uint32_t base = vm->gc.cell_live;
    ASSERT_LT(base, per_chunk);
    ASSERT_EQ(as3_test_heap_fault(vm), "");
    for (uint32_t takes : {1u, 2u, per_chunk - 1, per_chunk, per_chunk + 1, 2 * per_chunk + 5}) {
        SCOPED_TRACE(takes);
        As3Value *holder = strong(vm, new_array(vm, takes));
        lumo_gc_tenure(vm);
        for (uint32_t j = 0; j < takes; j++) set_element(vm, *holder, j, lumo_box_number(vm, j + 0.75));
        ASSERT_EQ(vm->gc.cell_live, base + takes);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        for (int i = 0; i < 2; i++) lumo_gc_collect_full(vm);
        EXPECT_EQ(vm->gc.cell_live, base + takes);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        for (uint32_t j = 0; j < takes; j += 2) set_element(vm, *holder, j, as3_from_small_int(0));
        for (int i = 0; i < 2; i++) lumo_gc_collect_full(vm);
        EXPECT_EQ(vm->gc.cell_live, base + takes / 2);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
        for (uint32_t j = 1; j < takes; j += 2)
            ASSERT_EQ(((As3Number *)as3_to_object(element(*holder, j)))->value, j + 0.75) << j;
        as3vm_handle_release(vm, holder);
        for (int i = 0; i < 2; i++) lumo_gc_collect_full(vm);
        EXPECT_EQ(vm->gc.cell_live, base);
        EXPECT_EQ(as3_test_heap_fault(vm), "");
    }
}

// The cells of many Numbers are swept a chunk at a time within the steps' budgets, before the old heap, so
// that no step sweeps them all: the chunks ahead keep the cycle's colours and their free cells stay off the
// free list, a Number promoted meanwhile is white and kept, and the heap checks clean between steps.
TEST_F(As3Mark, TheCellsAreSweptAChunkAtATimeAheadOfTheOldHeap) {
    const uint32_t n = 20000;
    As3Value *numbers = strong(vm, new_array(vm, n));
    for (uint32_t i = 0; i < n; i++) {
        As3Value v = lumo_box_number(vm, i + 0.5);
        set_element(vm, *numbers, i, v);
    }
    settle(vm);
    complete_cycle(vm);
    uint32_t chunks = vm->gc.cell_chunk_count;
    ASSERT_GE(chunks, 9u);
    ASSERT_GE(vm->gc.cell_live, n);
    for (uint32_t i = 0; i < n; i += 2) set_element(vm, *numbers, i, as3_from_small_int(0));
    uint32_t live_before = vm->gc.cell_live;
    // A cycle that begins after the drop, with steps of 1,024 words of sweep each.
    uint32_t settings[5] = {0xFFFFFFFFu, 256, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 4.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);
    ASSERT_FALSE(vm->gc.marking);
    ASSERT_EQ(vm->gc.sweep_position, nullptr);
    begin_marking(vm);
    for (int i = 0; i < 100000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.sweep_position, nullptr);
    ASSERT_NE(vm->gc.cell_sweep_link, nullptr) << "one step swept every cell";
    uint8_t *old_start = vm->gc.sweep_position;
    int steps = 0;
    As3Value *late = nullptr;
    while (vm->gc.cell_sweep_link && steps < 1000) {
        ASSERT_EQ(vm->gc.sweep_position, old_start) << "the old heap waits for the cells";
        ASSERT_EQ(as3_test_heap_fault(vm), "") << "after step " << steps;
        lumo_gc_sweep_step(vm, 1024);
        steps++;
        if (steps == 2) {
            late = strong(vm, lumo_box_number(vm, -7.5));
            lumo_gc_tenure(vm);
            EXPECT_EQ(colour(*late), 0) << "promoted while the cells are swept";
        }
    }
    EXPECT_GE(steps, (int)chunks - 2);
    EXPECT_LE(vm->gc.cell_live, live_before - n / 2 + 1);
    while (vm->gc.sweep_position) lumo_gc_sweep_step(vm, 1 << 20);
    for (uint32_t i = 1; i < n; i += 2)
        ASSERT_EQ(((As3Number *)as3_to_object(element(*numbers, i)))->value, i + 0.5) << i;
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(((As3Number *)as3_to_object(*late))->value, -7.5);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, late);
    as3vm_handle_release(vm, numbers);
}

// The chunk of cells that holds a cell, or null.
As3GcCellChunk *chunk_of_cell(As3Vm *vm, As3Value v) {
    const uint8_t *p = (const uint8_t *)as3_to_object(v);
    for (As3GcCellChunk *c = vm->gc.cell_chunks; c; c = c->next) {
        const uint8_t *base = (const uint8_t *)(c + 1);
        if (p >= base && p < base + (size_t)c->cells * AS3_GC_CELL_BYTES) return c;
    }
    return nullptr;
}

// A young Number stored into an old object takes a cell of its own at once, in every phase of the cycle:
// the slot holds the cell, nothing is remembered or logged, the young box still reads its value, and the
// cell has the colour a promotion would give it (black while marking; white between cycles and while the
// cells are swept, when it comes from a chunk the sweep has taken or from a new one that it skips). The
// parents: a large Array's storage (whose slots would be logged), a small one's, and an instance's slot.
TEST_F(As3Mark, AYoungNumberStoredIntoAnOldObjectTakesACellAtOnceInEveryPhase) {
    const uint32_t n = 20000;
    As3Value *numbers = strong(vm, new_array(vm, n));
    for (uint32_t i = 0; i < n; i++) set_element(vm, *numbers, i, lumo_box_number(vm, i + 0.5));
    settle(vm);
    complete_cycle(vm);
    ASSERT_GE(vm->gc.cell_chunk_count, 9u);
    // The next cycle finds half the Numbers dead and sweeps the cells a chunk per step.
    for (uint32_t i = 0; i < n; i += 2) set_element(vm, *numbers, i, as3_from_small_int(0));
    uint32_t settings[5] = {0xFFFFFFFFu, 256, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 4.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);

    enum Phase { BETWEEN_CYCLES, MARKING, SWEEPING, SWEEPING_NEW_CHUNK };
    std::vector<As3Value *> stored;  // parents, each holding one Number in its slot 0 or element 0
    std::vector<double> values;
    double next_value = 1.125;
    // An old value array of that many words, all counted, holding the small integer 0.
    auto filled_storage = [&](uint32_t words) {
        As3Value v = old_storage(vm, words);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(v);
        std::memset(as3_array_values(a), 0, (size_t)words * 8);
        a->count = (int32_t)words;
        return v;
    };
    auto store_all = [&](Phase phase) {
        // The young boxes fit the nursery: no collection (nor a step with it) runs among the stores.
        lumo_gc_tenure(vm);
        As3Value large = filled_storage(AS3_GC_SLOT_LOG_WORDS), small = filled_storage(4);
        As3TraitObject *instance = (As3TraitObject *)lumo_gc_alloc_old(vm, AS3_TRAIT_HEAD_WORDS + 2);
        std::memset((As3Value *)instance + 1, 0, (AS3_TRAIT_HEAD_WORDS + 1) * 8);
        instance->header.kind = AS3_KIND_OBJECT;
        instance->header.words.size = AS3_TRAIT_HEAD_WORDS + 2;
        instance->header.words.traced = 2;
        struct Parent {
            As3ObjectHeader *header;
            As3Value *slot;
        } parents[] = {
            {as3_to_object(large), as3_array_values((As3ValueArray *)as3_to_object(large))},
            {as3_to_object(small), as3_array_values((As3ValueArray *)as3_to_object(small))},
            {&instance->header, (As3Value *)instance + AS3_TRAIT_HEAD_WORDS},
        };
        for (const Parent &p : parents) {
            SCOPED_TRACE((int)(&p - parents));
            uint8_t parent_flags = p.header->gc;
            ptrdiff_t remembered = vm->gc.remembered_top - vm->gc.remembered_start;
            ptrdiff_t logged = vm->gc.slot_log_top - vm->gc.slot_log_start;
            uint32_t cells = vm->gc.cell_live;
            As3Value young = lumo_box_number(vm, next_value);
            lumo_gc_store(vm, p.header, p.slot, young);
            As3Value held = *p.slot;
            ASSERT_TRUE(as3_is_object(held));
            EXPECT_NE(held, young);
            ASSERT_NE(chunk_of_cell(vm, held), nullptr) << "the slot holds a cell";
            EXPECT_EQ(((As3Number *)as3_to_object(held))->value, next_value);
            EXPECT_EQ(((As3Number *)as3_to_object(young))->value, next_value) << "the young box stays";
            EXPECT_EQ(vm->gc.cell_live, cells + 1);
            EXPECT_EQ(vm->gc.remembered_top - vm->gc.remembered_start, remembered);
            EXPECT_EQ(vm->gc.slot_log_top - vm->gc.slot_log_start, logged);
            EXPECT_EQ(p.header->gc, parent_flags);
            EXPECT_EQ(as3_to_object(held)->gc, phase == MARKING ? AS3_GC_OLD | AS3_GC_BLACK : AS3_GC_OLD);
            if (phase == SWEEPING || phase == SWEEPING_NEW_CHUNK) {
                EXPECT_EQ(chunk_of_cell(vm, held)->swept, vm->gc.cell_sweep_number) << "a chunk the sweep took";
            }
            stored.push_back(strong(vm, as3_from_object(p.header)));
            values.push_back(next_value);
            next_value += 1.0;
            EXPECT_EQ(as3_test_heap_fault(vm), "");
        }
    };

    lumo_gc_collect_full(vm);
    ASSERT_FALSE(vm->gc.marking);
    ASSERT_EQ(vm->gc.sweep_position, nullptr);
    store_all(BETWEEN_CYCLES);

    begin_marking(vm);
    store_all(MARKING);

    for (int i = 0; i < 100000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.cell_sweep_link, nullptr);
    lumo_gc_sweep_step(vm, 1024);
    ASSERT_NE(vm->gc.cell_sweep_link, nullptr) << "chunks ahead of the sweep are left";
    ASSERT_NE(vm->gc.cell_free, nullptr);
    store_all(SWEEPING);
    // With the free cells of the swept chunks used up, a store takes a new chunk, which the sweep skips.
    // One young box stored again and again allocates nothing, so that no step sweeps meanwhile.
    As3Value *filler = strong(vm, filled_storage(8192));
    uint32_t chunks = vm->gc.cell_chunk_count;
    lumo_gc_tenure(vm);
    As3Value one = lumo_box_number(vm, -1.5);
    As3ValueArray *fill = (As3ValueArray *)as3_to_object(*filler);
    for (uint32_t i = 0; i < 8192 && vm->gc.cell_free; i++)
        lumo_gc_store(vm, &fill->header, &as3_array_values(fill)[i], one);
    ASSERT_EQ(vm->gc.cell_free, nullptr);
    ASSERT_NE(vm->gc.cell_sweep_link, nullptr);
    store_all(SWEEPING_NEW_CHUNK);
    EXPECT_EQ(vm->gc.cell_chunk_count, chunks + 1);

    // Every cell outlives the cycle under way and the next one.
    while (vm->gc.sweep_position) lumo_gc_sweep_step(vm, 1 << 20);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    complete_cycle(vm);
    lumo_gc_collect_full(vm);
    for (size_t i = 0; i < stored.size(); i++) {
        As3ObjectHeader *h = as3_to_object(*stored[i]);
        As3Value held = h->kind == AS3_KIND_VALUE_ARRAY ? as3_array_values((As3ValueArray *)h)[0]
                                                        : ((As3Value *)h)[AS3_TRAIT_HEAD_WORDS];
        EXPECT_EQ(((As3Number *)as3_to_object(held))->value, values[i]) << i;
    }
    As3ValueArray *s = (As3ValueArray *)as3_to_object(*filler);
    EXPECT_EQ(((As3Number *)as3_to_object(as3_array_values(s)[0]))->value, -1.5);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    for (As3Value *h : stored) as3vm_handle_release(vm, h);
    as3vm_handle_release(vm, filler);
    as3vm_handle_release(vm, numbers);
}

// What the predicate of finalization says of some objects once a full collection's marking is complete.
As3Vm *g_probe_vm;
std::vector<As3ObjectHeader *> g_probed;
std::vector<int32_t> g_probe_marked;
void probe_at_mark_end(Lumo *player, const LumoGCStats *s) {
    record_stats(player, s);
    if (s->phase != AS3_GC_PHASE_MARK) return;
    g_probe_marked.clear();
    for (As3ObjectHeader *h : g_probed) g_probe_marked.push_back(lumo_gc_is_marked(g_probe_vm, h));
}

// Whether an address lies inside a free block of the old heap.
bool in_free_block(As3Vm *vm, const uint8_t *address) {
    for (As3GcChunk *c = vm->gc.chunks; c; c = c->next)
        for (uint8_t *p = lumo_gc_chunk_area(c), *end = p + c->area_size; p < end;) {
            As3ObjectHeader *h = (As3ObjectHeader *)p;
            uint32_t bytes = lumo_gc_block_bytes(h);
            if (address >= p && address < p + bytes) return (h->gc & AS3_GC_FREE) != 0;
            p += bytes;
        }
    return false;
}

// A full collection that finds a sweep half done does not finish it first: it marks over it and sweeps the
// heap once. Black blocks ahead of the sweep are the last cycle's colour, not this marking's, so what they
// alone reach behind the sweep is kept, and what died since the last marking goes with the last cycle's
// garbage still ahead of the sweep.
TEST_F(As3Mark, AFullCollectionMarksOverAnUnfinishedSweepAndSweepsTheHeapOnce) {
    lumo_gc_collect_full(vm);
    const int count = 400;
    std::vector<As3Value *> held(count), seen(count);
    std::vector<uint8_t *> address(count);
    for (int i = 0; i < count; i++) {
        As3Value a = old_storage(vm, 1);
        held[i] = strong(vm, a);
        seen[i] = weak(vm, a);
        address[i] = (uint8_t *)as3_to_object(a);
    }
    // Every fourth array is dead when the next cycle marks.
    for (int i = 3; i < count; i += 4) {
        as3vm_handle_release(vm, held[i]);
        held[i] = nullptr;
    }
    uint32_t settings[5] = {0xFFFFFFFFu, 256, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 4.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);
    for (int i = 0; i < 100000 && !vm->gc.sweep_position; i++) lumo_gc_collect(vm);
    ASSERT_NE(vm->gc.sweep_position, nullptr);
    std::vector<uint8_t *> sorted(address);
    std::sort(sorted.begin(), sorted.end());
    uint8_t *middle = sorted[count / 2];
    while (vm->gc.sweep_position && vm->gc.sweep_position <= middle) lumo_gc_sweep_step(vm, 64);
    ASSERT_NE(vm->gc.sweep_position, nullptr) << "the sweep stops half way";
    const uint8_t *position = vm->gc.sweep_position;

    std::vector<int> behind, ahead, dead_ahead;
    for (int i = 0; i < count; i++) {
        if (!held[i]) {
            if (address[i] >= position) dead_ahead.push_back(i);
        } else {
            (address[i] < position ? behind : ahead).push_back(i);
        }
    }
    ASSERT_GE(behind.size(), 2u);
    ASSERT_GE(ahead.size(), 2u);
    ASSERT_FALSE(dead_ahead.empty());
    int holder = ahead[0], dropped_ahead = ahead[1], reached_back = behind[0], dropped_behind = behind[1];
    ASSERT_EQ(colour(*held[holder]), AS3_GC_BLACK) << "ahead of the sweep, live blocks are still black";
    ASSERT_EQ(colour(*held[reached_back]), 0) << "behind it, white";
    // The black holder ahead of the sweep is all that holds an array behind it.
    As3ValueArray *h = (As3ValueArray *)as3_to_object(*held[holder]);
    h->count = 1;
    lumo_gc_store(vm, &h->header, &as3_array_values(h)[0], *held[reached_back]);
    as3vm_handle_release(vm, held[reached_back]);
    as3vm_handle_release(vm, held[dropped_ahead]);
    as3vm_handle_release(vm, held[dropped_behind]);

    g_probe_vm = vm;
    g_probed = {as3_to_object(*seen[holder]), as3_to_object(*seen[reached_back]), as3_to_object(*seen[dropped_ahead])};
    vm->gc.stats_callback = probe_at_mark_end;
    lumo_gc_collect_full(vm);
    vm->gc.stats_callback = nullptr;
    EXPECT_EQ(g_probe_marked, (std::vector<int32_t>{1, 1, 0}))
        << "finalization sees this marking's colours: the holder and what it holds, not the dropped black block";
    EXPECT_EQ(vm->gc.sweep_position, nullptr);
    EXPECT_FALSE(collected(seen[holder]));
    ASSERT_FALSE(collected(seen[reached_back])) << "reached only through a black block ahead of the sweep";
    EXPECT_EQ(as3_array_values(h)[0], *seen[reached_back]);
    EXPECT_TRUE(collected(seen[dropped_ahead])) << "black from the last cycle, dead since";
    EXPECT_TRUE(collected(seen[dropped_behind]));
    for (int i : dead_ahead) EXPECT_TRUE(in_free_block(vm, address[i])) << "the last cycle's garbage " << i;
    uint32_t sweeps = 0;
    for (const PhaseSeen &p : g_seen)
        if (p.phase == AS3_GC_PHASE_SWEEP) {
            sweeps++;
            EXPECT_EQ(p.stats.work_bytes, vm->gc.chunk_bytes) << "one walk of the whole heap";
        }
    EXPECT_EQ(sweeps, 1u);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    for (As3GcChunk *c = vm->gc.chunks; c; c = c->next)
        for (uint8_t *p = lumo_gc_chunk_area(c), *end = p + c->area_size; p < end; p += lumo_gc_block_bytes((As3ObjectHeader *)p))
            ASSERT_EQ(((As3ObjectHeader *)p)->gc & (AS3_GC_BLACK | AS3_GC_REACHED), 0) << "every block is white or free";
}

// ---------------------------------------------------------------------------------------------------------
// Weak structures

TEST_F(As3Mark, WeakHandlesLoseTheirObjectAtTheEndOfMarking) {
    As3Value *held = strong(vm, lumo_new_string_utf8z(vm, "held"));
    As3Value *w_held = weak(vm, *held);
    As3Value *alone = strong(vm, lumo_new_string_utf8z(vm, "alone"));
    As3Value *w_alone = weak(vm, *alone);
    lumo_gc_tenure(vm);
    as3vm_handle_release(vm, alone);
    lumo_gc_tenure(vm);  // a minor collection leaves old objects alone
    EXPECT_FALSE(collected(w_alone));
    complete_cycle(vm);
    EXPECT_TRUE(collected(w_alone));
    EXPECT_FALSE(collected(w_held));
    EXPECT_EQ(*w_held, *held);
}

// A dynamic table with weak keys on a plain object held by a strong handle; the keys are objects.
As3Value *weak_keyed_table(As3Vm *vm) {
    As3Value *owner = strong(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    as3vm_object_copy_table(vm, *owner, 16);
    as3_table(as3_trait_object(*owner)->table)->weak_link = 1;
    return owner;
}

TEST_F(As3Mark, AWeakKeyedTableLosesTheEntriesOfDeadKeys) {
    for (int incremental = 0; incremental < 2; incremental++) {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        As3Value *owner = weak_keyed_table(vm);
        As3Value *live_key = strong(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
        As3Value dead_key = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
        As3Value *dead_key_weak = weak(vm, dead_key);
        as3vm_table_put(vm, *owner, dead_key, lumo_new_string_utf8z(vm, "dead's value"));
        As3Value value = lumo_new_string_utf8z(vm, "live's value");
        As3Value *value_weak = weak(vm, value);
        as3vm_table_put(vm, *owner, *live_key, value);
        // The value of a dead key is held by the table until the entry goes.
        As3Value *dead_value_weak = weak(vm, *as3vm_table_find(as3_trait_object(*owner)->table, *dead_key_weak));
        settle(vm);
        EXPECT_FALSE(collected(dead_key_weak)) << "promoted while marking ran: kept by the cycle under way";
        if (incremental) complete_cycle(vm);
        else full(vm);
        EXPECT_TRUE(collected(dead_key_weak));
        As3PropertyTable *t = as3_table(as3_trait_object(*owner)->table);
        int deleted = 0, live = 0;
        for (uint32_t i = 0; i < as3_table_capacity(t); i += 2) {
            As3Value k = as3_table_pairs(t)[i];
            if (k == AS3_DELETED) {
                deleted++;
                EXPECT_EQ(as3_table_pairs(t)[i + 1], AS3_UNDEFINED);
            }
            if (k == *live_key) live++;
        }
        EXPECT_EQ(deleted, 1) << "the dead key's pair became a deleted pair";
        EXPECT_EQ(live, 1);
        EXPECT_EQ(*as3vm_table_find(as3_trait_object(*owner)->table, *live_key), *value_weak);
        EXPECT_EQ(t->weak_link, 1u) << "off the collector's list again";
        full(vm);
        EXPECT_TRUE(collected(dead_value_weak)) << "the next collection frees the dropped value";
        EXPECT_FALSE(collected(value_weak));
    }
}

TEST_F(As3Mark, APackedWeakKeyedArrayKeepsItsLivePairsInOrder) {
    As3Value *pairs = strong(vm, lumo_new_array_storage(vm, 8, 8));
    As3ValueArray *a = (As3ValueArray *)as3_to_object(*pairs);
    a->weak_link = 1;
    As3Value *keys[4];
    for (int i = 0; i < 4; i++) {
        keys[i] = (i % 2 == 0) ? strong(vm, new_array(vm, 0)) : weak(vm, new_array(vm, 0));
        a = (As3ValueArray *)as3_to_object(*pairs);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[2 * i], *keys[i]);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[2 * i + 1], as3_from_small_int(i));
    }
    settle(vm);
    full(vm);
    a = (As3ValueArray *)as3_to_object(*pairs);
    ASSERT_EQ(a->count, 4);
    EXPECT_EQ(as3_array_values(a)[0], *keys[0]);
    EXPECT_EQ(as3_array_values(a)[1], as3_from_small_int(0));
    EXPECT_EQ(as3_array_values(a)[2], *keys[2]);
    EXPECT_EQ(as3_array_values(a)[3], as3_from_small_int(2));
    EXPECT_TRUE(collected(keys[1]));
    EXPECT_TRUE(collected(keys[3]));
}

// ---------------------------------------------------------------------------------------------------------
// Finalizable objects and the property cache

std::vector<As3Value> g_finalized;
bool g_in_collection = false;
void record_finalizer(As3Vm *vm, As3Value object) {
    EXPECT_FALSE(g_in_collection) << "finalisers run after the collection";
    EXPECT_EQ(vm->gc.sweep_position, nullptr);
    g_finalized.push_back(object);
    // What the dead object holds is still there while its finaliser runs.
    if (storage_of(object)->count == 1) {
        int32_t length = 0;
        EXPECT_NE(as3vm_string_units(element(object, 0), &length), nullptr);
    }
}

TEST_F(As3Mark, DeadOldFinalizableObjectsAreFinalizedOnceAtTheSafePointAndFreedAfterwards) {
    vm->gc.finalizer = record_finalizer;
    g_finalized.clear();
    As3Value *dying = strong(vm, new_array(vm, 1));
    set_element(vm, *dying, 0, lumo_new_string_utf8z(vm, "held by the dying object"));
    as3vm_register_finalizable(vm, *dying);
    As3Value *dying_weak = weak(vm, *dying);
    As3Value *kept = strong(vm, new_array(vm, 0));
    as3vm_register_finalizable(vm, *kept);
    settle(vm);
    as3vm_handle_release(vm, dying);  // held by nothing but its finalizable handle
    settle(vm);                       // the marking under way had reached it
    EXPECT_FALSE(collected(dying_weak));
    g_in_collection = true;
    lumo_gc_full_collection(vm);
    g_in_collection = false;
    EXPECT_TRUE(g_finalized.empty());
    EXPECT_TRUE(collected(dying_weak)) << "weak handles let go before the finaliser runs";
    lumo_gc_run_finalizers(vm);
    ASSERT_EQ(g_finalized.size(), 1u);
    full(vm);
    EXPECT_EQ(g_finalized.size(), 1u) << "finalized once";
    vm->gc.finalizer = nullptr;
}

TEST_F(As3Mark, PropertyCacheEntriesOfDeadObjectsAreCleared) {
    As3Value *kept = strong(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    As3Value *dead = weak(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
    As3Value *dead_strong = strong(vm, *dead);
    settle(vm);
    as3vm_handle_release(vm, dead_strong);
    settle(vm);
    vm->property_cache.entries[3].object = *kept;
    vm->property_cache.entries[4].object = *dead;
    vm->property_cache.used = 1;
    // The entries are checked at finalization, before the sweep (whose end clears the whole cache).
    while (vm->gc.sweep_position) lumo_gc_sweep_step(vm, 1 << 20);
    lumo_gc_mark_roots(vm);
    lumo_gc_mark_stacks(vm);
    while (lumo_gc_mark_step(vm, 1 << 20) <= 0) {
    }
    lumo_gc_finalize(vm);
    EXPECT_EQ(vm->property_cache.entries[3].object, *kept);
    EXPECT_EQ(vm->property_cache.entries[4].object, 0u);
    lumo_gc_sweep(vm);
    begin_marking(vm);
}

// ---------------------------------------------------------------------------------------------------------
// Timers and listener records

As3Class *registered(As3Vm *vm, const char *name) {
    for (uint32_t i = 0; i < vm->registry_count; i++)
        if (vm->registry[i].name && std::strcmp(vm->registry[i].name, name) == 0) return vm->registry[i].cls;
    return nullptr;
}

As3TimerObject *timer_at(As3Value v) { return (As3TimerObject *)as3_to_object(v); }

// A Timer pushed on the head of the VM's timer list, as the Timer constructor does.
As3Value push_timer(As3Vm *vm, uint32_t running) {
    As3Class *cls = registered(vm, "Timer");
    EXPECT_NE(cls, nullptr);
    As3Value t = new_instance_of(vm, cls);
    EXPECT_EQ(as3_kind_of(t), (uint32_t)AS3_KIND_DISPATCHER);
    timer_at(t)->running = running;
    timer_at(t)->next = vm->timer_list;
    vm->timer_list = t;
    return t;
}

std::vector<As3Value> timer_list(As3Vm *vm) {
    std::vector<As3Value> out;
    for (As3Value t = vm->timer_list; t != AS3_NULL; t = timer_at(t)->next) out.push_back(t);
    return out;
}

TEST_F(As3Mark, RunningTimersAreRootsAndUnreferencedStoppedOnesLeaveTheList) {
    As3Value *stopped_alone = weak(vm, push_timer(vm, 0));
    As3Value *running = weak(vm, push_timer(vm, 1));
    As3Value *stopped_held = strong(vm, push_timer(vm, 0));
    As3Value *stopped_held_weak = weak(vm, *stopped_held);
    lumo_gc_tenure(vm);
    EXPECT_EQ(timer_list(vm).size(), 3u) << "a minor collection keeps every timer of the list";
    EXPECT_FALSE(collected(stopped_alone));
    settle(vm);
    full(vm);
    EXPECT_TRUE(collected(stopped_alone));
    EXPECT_FALSE(collected(running));
    EXPECT_FALSE(collected(stopped_held_weak));
    EXPECT_EQ(timer_list(vm), (std::vector<As3Value>{*stopped_held, *running}));
    timer_at(*running)->running = 0;
    as3vm_handle_release(vm, stopped_held);
    complete_cycle(vm);
    EXPECT_TRUE(timer_list(vm).empty());
    EXPECT_EQ(vm->timer_list, AS3_NULL);
}

struct Listeners {
    EventListenerList record{};
    EventListenerEntry entries[3]{};
};

TEST_F(As3Mark, ListenerEntriesOfADispatcherAndOfTheBroadcastLists) {
    As3Value *dispatcher = strong(vm, new_instance_of(vm, vm->well_known.event_dispatcher));
    Listeners own;
    As3Value *strong_listener = weak(vm, new_array(vm, 0));
    As3Value *weak_listener = weak(vm, new_array(vm, 0));
    own.entries[0].handle = strong_listener;
    own.entries[0].next = &own.entries[1];
    own.entries[1].handle = weak_listener;
    own.entries[1].weak = 1;
    own.record.bubble = &own.entries[0];
    ((As3DispatcherObject *)as3_to_object(*dispatcher))->listeners = &own.record;

    // A broadcast record holds its target through its non-weak entries only.
    Listeners cast, weak_cast;
    As3Value *target = weak(vm, new_array(vm, 0));
    As3Value *cast_listener = weak(vm, new_array(vm, 0));
    cast.record.target = target;
    cast.entries[0].handle = cast_listener;
    cast.record.bubble = &cast.entries[0];
    As3Value *weak_target = weak(vm, new_array(vm, 0));
    As3Value *weak_cast_listener = weak(vm, new_array(vm, 0));
    weak_cast.record.target = weak_target;
    weak_cast.entries[0].handle = weak_cast_listener;
    weak_cast.entries[0].weak = 1;
    weak_cast.record.bubble = &weak_cast.entries[0];
    cast.record.next = &weak_cast.record;
    vm->broadcast_lists[3] = &cast.record;

    lumo_gc_tenure(vm);
    EXPECT_FALSE(collected(strong_listener)) << "a minor collection keeps non-weak listeners";
    EXPECT_FALSE(collected(cast_listener));
    EXPECT_FALSE(collected(target));
    EXPECT_TRUE(collected(weak_listener)) << "and lets weak ones go";
    // An old dispatcher receiving a listener is remembered, so that the next minor collection visits it.
    As3Value *late_listener = weak(vm, new_array(vm, 0));
    own.entries[1].next = &own.entries[2];
    own.entries[2].handle = late_listener;
    lumo_gc_remember(vm, as3_to_object(*dispatcher));
    settle(vm);
    full(vm);
    EXPECT_FALSE(collected(strong_listener));
    EXPECT_FALSE(collected(late_listener));
    EXPECT_FALSE(collected(cast_listener));
    EXPECT_FALSE(collected(target));
    EXPECT_TRUE(collected(weak_cast_listener));
    EXPECT_TRUE(collected(weak_target));
    // Marking met the collected entry and queued its record for the purge, once.
    EXPECT_EQ(vm->dirty_listeners, (uintptr_t)&own.record);
    EXPECT_EQ(own.record.dirty_link, 1u);

    // A removed entry (null handle) queues its record as well.
    vm->dirty_listeners = 1;
    own.record.dirty_link = 0;
    own.entries[1].handle = nullptr;
    own.entries[0].next = &own.entries[1];
    own.entries[1].next = nullptr;
    full(vm);
    EXPECT_EQ(vm->dirty_listeners, (uintptr_t)&own.record);
    vm->broadcast_lists[3] = nullptr;
    ((As3DispatcherObject *)as3_to_object(*dispatcher))->listeners = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Display nodes and their script objects

// A sprite whose script object is a dispatcher that it holds weakly, as display wrappers are held.
struct Sprite {
    DisplayNode *node;
    As3Value *object;  // weak: tells whether the object lives
};
Sprite new_sprite(As3Vm *vm, Lumo *player) {
    DisplayNode *node = lumo_create_dynamic_sprite(player);
    As3Value object = new_instance_of(vm, vm->well_known.event_dispatcher);
    ((As3DispatcherObject *)as3_to_object(object))->node = (uintptr_t)node;
    node->script_handle = weak(vm, object);
    lumo_display_root_link(player, node);
    return {node, weak(vm, object)};
}

bool is_detached(Lumo *player, DisplayNode *node) {
    for (DisplayNode *d = player->detached_list; d; d = d->next_sibling)
        if (d == node) return true;
    return false;
}

TEST_F(As3Mark, DisplayTreesHoldTheirObjectsAndUnreachableDetachedNodesGo) {
    lumo_init_display_nodes(player);
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 1);
    LumoPlayerConfigureGCBehavior(player, record_stats, nullptr);

    Sprite on_stage = new_sprite(vm, player);
    lumo_add_child_at(player, &player->root_node, -1, on_stage.node);
    Sprite under = new_sprite(vm, player);  // a child of the stage sprite
    lumo_add_child_at(player, on_stage.node, -1, under.node);
    Sprite gone = new_sprite(vm, player);   // detached, nothing refers to its object
    Sprite pinned = new_sprite(vm, player); // detached and pinned
    pinned.node->pin_count = 1;
    Sprite held = new_sprite(vm, player);   // detached; its object is held by a handle
    As3Value *held_strongly = strong(vm, *held.object);
    Sprite held_child = new_sprite(vm, player);
    lumo_add_child_at(player, held.node, -1, held_child.node);

    lumo_gc_tenure(vm);
    EXPECT_FALSE(collected(on_stage.object)) << "the minor collection visits the stage tree";
    EXPECT_FALSE(collected(under.object));
    EXPECT_FALSE(collected(held_child.object)) << "and the trees of dispatchers it copies";
    EXPECT_FALSE(collected(gone.object)) << "and the trees of the nodes whose references changed";
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().phase, AS3_GC_PHASE_TENURE);
    EXPECT_EQ(g_seen.back().stats.count_a, 4u) << "stage, root and two sprites";
    EXPECT_EQ(g_seen.back().stats.count_b, 4u) << "gone, pinned, held and its child";

    // The marking under way keeps the objects it saw promoted; the next one decides by reachability.
    uint32_t live_nodes = player->live_nodes;
    LumoPlayerGarbageCollect(player, 100);
    EXPECT_EQ(player->live_nodes, live_nodes);
    LumoPlayerGarbageCollect(player, 100);
    EXPECT_FALSE(collected(on_stage.object));
    EXPECT_FALSE(collected(under.object));
    EXPECT_FALSE(collected(held.object));
    EXPECT_FALSE(collected(held_child.object)) << "marking a dispatcher marks its node's tree";
    EXPECT_TRUE(collected(gone.object));
    EXPECT_TRUE(collected(pinned.object));
    EXPECT_FALSE(is_detached(player, gone.node)) << "the unreachable detached node was destroyed";
    EXPECT_TRUE(is_detached(player, pinned.node)) << "the pinned one is kept";
    EXPECT_TRUE(is_detached(player, held.node));
    EXPECT_EQ(player->live_nodes, live_nodes - 1);
    bool message = false;
    for (const FakeProfilerCall &c : profiler.calls_of(41))
        if (c.name == "(lumo/gc) Sweep saw 3 detached movies, 2 reachable") message = true;
    EXPECT_TRUE(message);
    for (DisplayNode *n : {&player->stage_node, &player->root_node, on_stage.node, under.node, pinned.node, held.node,
                           held_child.node})
        EXPECT_EQ(n->flags_a & LUMO_NODE_A_GC_MARK_LOW, 0) << "no minor or finalization mark left behind";

    // Released, the held tree goes at the next collection.
    as3vm_handle_release(vm, held_strongly);
    LumoPlayerGarbageCollect(player, 100);  // the marking under way had reached it
    LumoPlayerGarbageCollect(player, 100);
    EXPECT_TRUE(collected(held.object));
    EXPECT_FALSE(is_detached(player, held.node));
    LumoUseProflux(nullptr, 0);
}

TEST_F(As3Mark, ANodeWhoseObjectChangedDuringMarkingIsMarkedAgain) {
    lumo_init_display_nodes(player);
    Sprite s = new_sprite(vm, player);
    lumo_add_child_at(player, &player->root_node, -1, s.node);
    full(vm);  // marking has begun: the stage tree is visited, the sprite's object is shaded
    EXPECT_TRUE(s.node->flags_a & LUMO_NODE_A_GC_MARK_HIGH);
    // A new object replaces the old one: the node goes on the collector list and is remarked.
    As3Value fresh = new_instance_of(vm, vm->well_known.event_dispatcher);
    ((As3DispatcherObject *)as3_to_object(fresh))->node = (uintptr_t)s.node;
    *s.node->script_handle = fresh;
    As3Value *fresh_weak = weak(vm, fresh);
    lumo_display_root_link(player, s.node);
    complete_cycle(vm);
    EXPECT_FALSE(collected(fresh_weak));
    EXPECT_TRUE(collected(s.object));
}

// ---------------------------------------------------------------------------------------------------------
// Grey-list overflow

class As3SmallGreyList : public As3Mark {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = As3Mark::options();
        o.sizes.grey_list = 64;  // 8 entries
        return o;
    }
};

TEST_F(As3SmallGreyList, OverflowIsReportedAndEveryReachableObjectIsStillMarked) {
    LumoPlayerConfigureGCBehavior(player, record_stats, nullptr);
    for (int incremental = 0; incremental < 2; incremental++) {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        As3Value *wide = strong(vm, new_array(vm, 60));
        std::vector<As3Value *> leaves;
        for (uint32_t i = 0; i < 60; i++) {
            As3Value inner = new_array(vm, 3);
            set_element(vm, *wide, i, inner);
            for (uint32_t j = 0; j < 3; j++) {
                As3Value leaf = new_array(vm, 0);
                leaves.push_back(weak(vm, leaf));
                set_element(vm, element(*wide, i), j, leaf);
            }
        }
        As3Value *garbage = weak(vm, new_array(vm, 4));
        g_seen.clear();
        if (incremental) complete_cycle(vm);
        else full(vm);
        for (As3Value *leaf : leaves) EXPECT_FALSE(collected(leaf));
        EXPECT_TRUE(collected(garbage));
        int overflows = 0;
        for (const PhaseSeen &p : g_seen) {
            if (p.phase != AS3_GC_PHASE_GREY_OVERFLOW) continue;
            overflows++;
            EXPECT_EQ(p.name, "grey-list overflow");
            EXPECT_EQ(p.stats.work_bytes, 0u);
            EXPECT_EQ(p.stats.total_old_words, 0u) << "an overflow report carries only its phase";
        }
        EXPECT_GT(overflows, 0);
        as3vm_handle_release(vm, wide);
    }
}

TEST_F(As3SmallGreyList, ALargeArrayIsMarkedInSlicesAcrossStepsWhileItChanges) {
    const uint32_t n = 3 * AS3_GC_ARRAY_SLICE + 100;
    As3Value *big = strong(vm, lumo_new_array_storage(vm, n, (int32_t)n));
    std::vector<As3Value *> children;
    for (uint32_t i = 0; i < n; i++) {
        As3Value child = new_array(vm, 0);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*big);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[i], child);
        if (i % 97 == 1) children.push_back(weak(vm, child));  // slots 0 and n - 1 change below
    }
    settle(vm);
    // Small steps, so that the array's marking spans several of them.
    uint32_t settings[5] = {0xFFFFFFFFu, 700, 0, 0, 0};
    float factors[3] = {0.0f, 0.0f, 8.0f};
    std::memcpy(&settings[2], factors, sizeof factors);
    std::memcpy(&vm->gc.tuning, settings, sizeof settings);
    bool seen_partial = false;
    std::vector<As3Value *> late;
    for (int i = 0; i < 100000 && (!seen_partial || vm->gc.partial_array); i++) {
        lumo_gc_collect(vm);
        if (!vm->gc.partial_array) continue;
        seen_partial = true;
        // Stores at both ends while the slices go from the top down: the barrier keeps both children.
        for (uint32_t at : {0u, n - 1}) {
            As3Value child = new_array(vm, 0);
            late.push_back(weak(vm, child));
            As3ValueArray *a = (As3ValueArray *)as3_to_object(*big);
            lumo_gc_store(vm, &a->header, &as3_array_values(a)[at], child);
        }
        EXPECT_EQ(as3_test_heap_fault(vm), "") << "the array in slices is black ahead of its marking";
    }
    ASSERT_TRUE(seen_partial);
    complete_cycle(vm);
    for (As3Value *c : children) EXPECT_FALSE(collected(c));
    ASSERT_GE(late.size(), 2u);
    EXPECT_FALSE(collected(late[late.size() - 1]));
    EXPECT_FALSE(collected(late[late.size() - 2]));
    vm->gc.tuning.step_words = 500;
    vm->gc.tuning.per_heap_word = 0.0625f;
    vm->gc.tuning.per_alloc_word = 2.0f;
}

// A value array is charged its capacity and, for every object it holds, the header marking reads to see
// its colour: the objects of a large array lie anywhere in the heap, so each costs a cache miss, and a step
// that took such an array at one word per element would run several times its budget's time. In an array
// of more than 128 words (one that may skip the nursery) an element equal to the one before it (met again,
// already marked or waiting) is not read again and not charged: an array as `new Array(n)` makes it (all
// undefined), or one filled with one object, costs what its words do, and the allocation that paid for it
// pays for its marking.
TEST_F(As3Mark, AValueArrayIsChargedItsCapacityAndTheHeadersOfTheObjectsItHolds) {
    settle(vm);
    const int64_t plenty = 1 << 30;
    lumo_gc_mark_step(vm, plenty);  // the roots the full collection shaded
    auto charge = [&](As3Value array) {
        lumo_gc_mark_value(vm, array);
        return plenty - lumo_gc_mark_step(vm, plenty);
    };
    auto leaf = [&]() {
        As3ObjectHeader *h = lumo_gc_alloc_old(vm, 4);
        h->kind = AS3_KIND_CHARS;
        h->count = 4;
        return as3_from_object(h);
    };
    struct Fill {
        const char *what;
        // The element at i, given the one before it (undefined at 0).
        std::function<As3Value(uint32_t i, As3Value before)> element;
        // The objects charged a header among n elements of a large array (a small one: every object).
        std::function<int64_t(uint32_t n)> headers;
    };
    const Fill fills[] = {
        {"leaves, every third repeating its neighbour",
         [&](uint32_t i, As3Value before) { return i % 3 == 2 ? before : leaf(); },
         [](uint32_t n) { return (int64_t)n - (int64_t)(n + 1) / 3; }},
        {"leaves and undefined in turn",
         [&](uint32_t i, As3Value) { return i % 2 ? (As3Value)AS3_UNDEFINED : leaf(); },
         [](uint32_t n) { return (int64_t)n; }},
        {"undefined", [](uint32_t, As3Value) { return (As3Value)AS3_UNDEFINED; }, [](uint32_t) { return (int64_t)1; }},
        {"null", [](uint32_t, As3Value) { return (As3Value)AS3_NULL; }, [](uint32_t) { return (int64_t)1; }},
        {"one leaf", [&](uint32_t i, As3Value before) { return i ? before : leaf(); },
         [](uint32_t) { return (int64_t)1; }},
    };
    for (uint32_t n : {100u, 129u, 3u * AS3_GC_ARRAY_SLICE + 100u}) {
        SCOPED_TRACE(n);
        As3Value numbers = old_storage(vm, n);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(numbers);
        a->count = (int32_t)n;
        for (uint32_t i = 0; i < n; i++) as3_array_values(a)[i] = as3_from_small_int((int32_t)i);
        int64_t plain = charge(numbers);
        EXPECT_GE(plain, (int64_t)n);
        EXPECT_LE(plain, (int64_t)n + 1) << "a large array is charged one word more, for its first turn";
        for (const Fill &f : fills) {
            SCOPED_TRACE(f.what);
            As3Value objects = old_storage(vm, n);
            As3ValueArray *b = (As3ValueArray *)as3_to_object(objects);
            b->count = (int32_t)n;
            As3Value before = AS3_UNDEFINED;
            for (uint32_t i = 0; i < n; i++) before = as3_array_values(b)[i] = f.element(i, before);
            EXPECT_EQ(charge(objects) - plain, (n > 128 ? f.headers(n) : (int64_t)n) * 3);
            for (uint32_t i = 0; i < n; i++) {
                As3Value v = as3_array_values(b)[i];
                if (as3_is_object(v) && !lumo_gc_is_process_wide(as3_to_object(v))) {
                    ASSERT_EQ(colour(v), AS3_GC_BLACK) << i;
                }
            }
        }
    }
}

// The slices of a large array take no more than the room left in the grey list, and the objects they
// shaded are worked off before the next slice: marking such an array overflows even a small list never.
// The elements shade objects of their own when they are scanned (three each in the second case, as a
// record does its members): the slices leave room for those too.
TEST_F(As3SmallGreyList, ALargeArraysSlicesLeaveRoomForTheObjectsTheyShade) {
    settle(vm);
    const int64_t plenty = 1 << 30;
    lumo_gc_mark_step(vm, plenty);
    const uint32_t n = 2 * AS3_GC_ARRAY_SLICE + 10;
    for (uint32_t members : {0u, 3u}) {
        As3Value *big = strong(vm, old_storage(vm, n));
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*big);
        a->count = (int32_t)n;
        for (uint32_t i = 0; i < n; i++) {
            As3Value inner = old_storage(vm, LUMO_MAX(members, 1u));  // not a leaf: it goes through the grey list
            As3ValueArray *in = (As3ValueArray *)as3_to_object(inner);
            in->count = (int32_t)LUMO_MAX(members, 1u);
            as3_array_values(in)[0] = as3_from_small_int((int32_t)i);
            for (uint32_t k = 0; k < members; k++) as3_array_values(in)[k] = old_storage(vm, 1);
            as3_array_values(a)[i] = inner;
        }
        LumoPlayerConfigureGCBehavior(player, record_stats, nullptr);
        g_seen.clear();
        lumo_gc_mark_value(vm, *big);
        EXPECT_GT(lumo_gc_mark_step(vm, plenty), 0);
        for (const PhaseSeen &p : g_seen) EXPECT_NE(p.phase, AS3_GC_PHASE_GREY_OVERFLOW) << members;
        EXPECT_EQ(vm->gc.grey_overflow, 0u) << members;
        for (uint32_t i = 0; i < n; i++) ASSERT_EQ(colour(as3_array_values(a)[i]), AS3_GC_BLACK) << i;
        LumoPlayerConfigureGCBehavior(player, nullptr, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Statistics

TEST_F(As3Mark, EveryPhaseReachesTheStatisticsCallbackWithItsFields) {
    lumo_init_display_nodes(player);
    LumoPlayerConfigureGCBehavior(player, record_stats, nullptr);
    As3Value *kept = strong(vm, new_array(vm, 16));
    for (int i = 0; i < 3000; i++) {
        As3Value a = new_array(vm, 8);
        if (i % 10 == 0) set_element(vm, *kept, (uint32_t)(i / 10) % 16, a);
        lumo_new_array_with_capacity(vm, 150, 0);
    }
    full(vm);
    const char *names[] = {"tenure  ", "mark    ", "roots   ", "finalize", "sweep   "};
    std::map<int32_t, int> count;
    LumoGCStats last{};
    bool have_last = false;
    uint64_t since_minor = 0, since_step = 0, microseconds = 0;
    for (const PhaseSeen &p : g_seen) {
        ASSERT_GE(p.phase, 0);
        ASSERT_LT(p.phase, 5) << "no overflow in this run";
        EXPECT_EQ(p.name, names[p.phase]);
        count[p.phase]++;
        const LumoGCStats &s = p.stats;
        EXPECT_GT(s.work_bytes, 0u);
        EXPECT_GT(s.total_old_words, 0u);
        EXPECT_GT(s.old_total_bytes, 0u);
        EXPECT_GT(s.old_live_bytes, 0u);
        EXPECT_LE(s.old_live_bytes, s.old_total_bytes);
        EXPECT_GE(s.total_microseconds, s.phase_microseconds);
        if (p.phase != AS3_GC_PHASE_TENURE) EXPECT_EQ(s.count_a + s.count_b, 0u);
        else EXPECT_EQ(s.count_a, 2u) << "the stage and the root";
        if (have_last) {
            EXPECT_GE(s.total_mark_words, last.total_mark_words);
            EXPECT_GE(s.total_sweep_words, last.total_sweep_words);
            EXPECT_GE(s.total_old_words, last.total_old_words);
            EXPECT_GE(s.total_microseconds, last.total_microseconds);
        }
        since_minor += s.old_bytes_since_minor;
        since_step += s.old_bytes_since_step;
        microseconds += s.phase_microseconds;
        last = s;
        have_last = true;
    }
    for (int phase = 0; phase < 5; phase++) EXPECT_GT(count[phase], 0) << names[phase];
    EXPECT_GT(last.total_mark_words, 0u);
    EXPECT_GT(last.total_sweep_words, 0u);
    EXPECT_GT(since_minor, 0u);
    EXPECT_GT(since_step, 0u);
    EXPECT_EQ(last.total_microseconds, microseconds) << "the total is the sum of the phases";
}

// ---------------------------------------------------------------------------------------------------------
// The tri-colour check

TEST_F(As3Mark, TheHeapCheckerFindsABlackObjectHoldingAWhiteOneWhileMarking) {
    As3Value parent = old_storage(vm, 1);
    As3Value child = old_storage(vm, 0);
    As3ValueArray *p = (As3ValueArray *)as3_to_object(parent);
    p->count = 1;
    as3_array_values(p)[0] = child;  // stored behind the barrier's back
    as3vm_root_push(vm, parent);
    p->header.gc |= AS3_GC_BLACK;
    as3_to_object(child)->gc &= (uint8_t)~AS3_GC_BLACK;
    char message[4096];
    EXPECT_EQ(lumo_gc_check_heap(vm, message, sizeof message), 1u) << message;
    EXPECT_NE(std::string(message).find("holds white"), std::string::npos) << message;
    // Once marking is complete the same picture is a fault of another kind: a white block ahead of the sweep
    // is garbage, which nothing live may hold.
    lumo_gc_set_marking(&vm->gc, 0);
    vm->gc.sweep_position = lumo_gc_chunk_area(vm->gc.chunks);
    vm->gc.sweep_chunk = vm->gc.chunks;
    EXPECT_GE(lumo_gc_check_heap(vm, message, sizeof message), 1u);
    EXPECT_NE(std::string(message).find(", which the sweep under way will free"), std::string::npos) << message;
    vm->gc.sweep_position = nullptr;
    vm->gc.sweep_chunk = nullptr;
    lumo_gc_set_marking(&vm->gc, 1);
    // Through the barrier the child is shaded and the picture is sound.
    as3_array_values(p)[0] = 0;
    lumo_gc_store(vm, &p->header, &as3_array_values(p)[0], child);
    EXPECT_EQ(colour(child), AS3_GC_GREY);
    EXPECT_EQ(lumo_gc_check_heap(vm, message, sizeof message), 0u) << message;
    as3vm_root_pop(vm);
}

// ---------------------------------------------------------------------------------------------------------
// Class roots

struct SlotCounts {
    std::map<As3Value *, int> seen;
};
SlotCounts *g_slot_counts;
void count_slot(As3Vm *, As3Value *slot) { g_slot_counts->seen[slot]++; }

TEST_F(As3Mark, ARootVisitSeesEverySlotOfEveryClassOnce) {
    // What the classes hold one by one: core classes, registry entries and class-map entries overlap.
    SlotCounts each;
    g_slot_counts = &each;
    std::vector<As3Class *> classes(vm->core_classes, vm->core_classes + AS3_CORE_CLASS_COUNT);
    for (uint32_t i = 0; i < vm->registry_count; i++) classes.push_back(vm->registry[i].cls);
    for (int32_t i = 0; i < vm->class_map.capacity; i++)
        if (vm->class_map.slots[i].key) classes.push_back(vm->class_map.slots[i].cls);
    std::set<As3Value *> record_slots;  // the fields of the class records themselves
    size_t vectors = 0;
    for (As3Class *cls : classes) {
        as3vm_visit_class_roots(vm, cls, count_slot);
        for (As3Class *c = cls; c; c = c->vector_class == c ? nullptr : c->vector_class) {
            if (c != cls) vectors++;
            record_slots.insert({&c->class_object, &c->prototype, &c->defining_script});
        }
    }
    ASSERT_GT(vectors, 0u) << "Vector classes are reached through their chain";
    SlotCounts all;
    g_slot_counts = &all;
    as3vm_visit_all_class_roots(vm, count_slot);
    g_slot_counts = nullptr;
    ASSERT_GT(all.seen.size(), 100u);
    EXPECT_EQ(all.seen.size(), each.seen.size()) << "no class is left out";
    size_t visits = 0, visits_each = 0;
    for (const auto &e : all.seen) {
        visits += e.second;
        EXPECT_TRUE(each.seen.count(e.first)) << "slot " << (void *)e.first;
        // A traits record two classes share is seen through each; a class record once.
        if (record_slots.count(e.first)) EXPECT_EQ(e.second, 1) << "slot " << (void *)e.first;
    }
    for (const auto &e : each.seen) visits_each += e.second;
    EXPECT_LT(visits * 3, visits_each * 2) << "the lists overlap: most classes are in two or three";
}

TEST_F(As3Mark, AClassRootStoredAfterMarkingVisitedTheClassesIsMarkedInTheSameCycle) {
    As3Class *cls = vm->core_classes[AS3_CORE_OBJECT];
    As3Value saved = cls->defining_script;
    full(vm);  // the next cycle has begun: the class roots are marked and later root scans skip them
    ASSERT_TRUE(vm->gc.class_roots_marked);
    As3Value stored = old_storage(vm, 0);
    As3Value *stored_weak = weak(vm, stored);
    cls->defining_script = stored;
    // Without the notice the checker sees a class root that marking will not visit again.
    char message[256];
    EXPECT_EQ(lumo_gc_check_heap(vm, message, sizeof message), 1);
    EXPECT_NE(std::string(message).find("took the class roots as visited"), std::string::npos) << message;
    as3vm_class_roots_changed(vm);
    EXPECT_EQ(lumo_gc_check_heap(vm, message, sizeof message), 0) << message;
    // The cycle under way ends with the stored object marked: finalization leaves its weak handle alone.
    uint32_t cycles = vm->gc.marking_cycles;
    for (int i = 0; i < 100000 && vm->gc.marking_cycles == cycles; i++) lumo_gc_collect(vm);
    ASSERT_GT(vm->gc.marking_cycles, cycles);
    EXPECT_FALSE(collected(stored_weak));
    EXPECT_FALSE(vm->gc.class_roots_marked) << "finalization: the next cycle visits the classes again";
    cls->defining_script = saved;
    as3vm_class_roots_changed(vm);
    full(vm);
    EXPECT_TRUE(collected(stored_weak));
}

// ---------------------------------------------------------------------------------------------------------
// Randomised: script-like mutation of old arrays, tables, weak-keyed tables, closures and display objects,
// interleaved with minor collections, incremental steps and full collections, against a model of the
// object graph. While anything runs, every object the model reaches must live; after two full
// collections in a row (the first may keep what the marking under way had reached), exactly those do.

As3Value model_native(As3NativeCall *) { return AS3_UNDEFINED; }

class As3RandomMutation : public As3Mark {
protected:
    enum Kind { ARRAY, TABLE, CLOSURE, DISPATCHER, WEAK_TABLE, KINDS };
    struct Object {
        Kind kind;
        As3Value *handle;  // weak: the oracle
        int slots[4];
        std::vector<std::pair<int, int>> entries;  // weak tables: key, value
        std::vector<std::pair<int, int>> entries_before;  // as they were when the last collection began
        DisplayNode *node = nullptr;
        bool dead = false;
        As3Value old_address = 0;  // once old, an object never moves
    };
    std::vector<Object> objects;
    std::vector<int> roots;  // held by strong handles
    As3Method *method = nullptr;
    std::mt19937 rng{1};

    As3Value value(int id) { return id < 0 ? AS3_UNDEFINED : *objects[(size_t)id].handle; }
    int pick(std::vector<int> &from) { return from.empty() ? -1 : from[rng() % from.size()]; }

    std::vector<int> alive() {
        std::vector<int> out;
        for (size_t i = 0; i < objects.size(); i++)
            if (!objects[i].dead) out.push_back((int)i);
        return out;
    }

    int make(Kind kind) {
        As3Value v;
        DisplayNode *node = nullptr;
        switch (kind) {
        case ARRAY: v = new_array(vm, 4); break;
        case TABLE: v = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT); break;
        case CLOSURE: v = lumo_new_function(vm, method); break;
        case DISPATCHER: {
            node = lumo_create_dynamic_sprite(player);
            v = new_instance_of(vm, vm->well_known.event_dispatcher);
            ((As3DispatcherObject *)as3_to_object(v))->node = (uintptr_t)node;
            node->script_handle = weak(vm, v);
            lumo_display_root_link(player, node);
            break;
        }
        default: {
            v = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
            As3Value *hold = strong(vm, v);
            as3vm_object_copy_table(vm, *hold, 16);
            as3_table(as3_trait_object(*hold)->table)->weak_link = 1;
            v = *hold;
            as3vm_handle_release(vm, hold);
        }
        }
        Object o{kind, weak(vm, v), {-1, -1, -1, -1}, {}, {}, node, false};
        objects.push_back(o);
        return (int)objects.size() - 1;
    }

    void store(int container, int slot, int target) {
        Object &o = objects[(size_t)container];
        As3Value c = value(container), t = value(target);
        switch (o.kind) {
        case ARRAY: set_element(vm, c, (uint32_t)slot, t); break;
        case CLOSURE: {
            As3Function *f = (As3Function *)as3_to_object(c);
            As3Value *field = slot % 2 ? &f->scope : &f->receiver;
            lumo_gc_store(vm, &f->head.header, field, target < 0 ? 0 : t);
            slot %= 2;
            break;
        }
        case WEAK_TABLE:
            if (target < 0) return;
            as3vm_table_put(vm, c, value(slot), t);
            for (auto &e : objects[(size_t)container].entries)
                if (e.first == slot) {
                    e.second = target;
                    return;
                }
            objects[(size_t)container].entries.push_back({slot, target});
            return;
        default: as3vm_table_put(vm, c, as3_from_small_int(slot), t); break;
        }
        objects[(size_t)container].slots[slot] = target;
    }

    // What the model reaches: the roots, the dispatchers shown on the stage, what slots and weak-table
    // values hold, and every live dispatcher of the display tree of a reached one.
    std::vector<char> reachable(bool before) {
        std::vector<char> seen(objects.size(), 0);
        std::vector<int> work;
        std::map<DisplayNode *, std::vector<int>> trees;
        for (size_t i = 0; i < objects.size(); i++) {
            if (objects[i].dead || objects[i].kind != DISPATCHER) continue;
            DisplayNode *top = lumo_dispobj_top(objects[i].node);
            trees[top].push_back((int)i);
            if (top == &player->stage_node) work.push_back((int)i);
        }
        for (int id : roots) work.push_back(id);
        while (!work.empty()) {
            int id = work.back();
            work.pop_back();
            if (id < 0 || seen[(size_t)id]) continue;
            seen[(size_t)id] = 1;
            const Object &o = objects[(size_t)id];
            for (int s : o.slots) work.push_back(s);
            for (const auto &e : before ? o.entries_before : o.entries) work.push_back(e.second);
            if (o.kind == DISPATCHER)
                for (int mate : trees[lumo_dispobj_top(o.node)]) work.push_back(mate);
        }
        return seen;
    }

    // Weak tables lose the entries of collected keys when the key's handle is cleared.
    void forget_dead_entries() {
        for (Object &o : objects) {
            if (o.dead || o.kind != WEAK_TABLE || collected(o.handle)) continue;
            std::vector<std::pair<int, int>> kept;
            for (const auto &e : o.entries)
                if (!collected(objects[(size_t)e.first].handle)) kept.push_back(e);
            o.entries = kept;
            As3PropertyTable *t = as3_table(as3_trait_object(value((int)(&o - &objects[0])))->table);
            std::set<As3Value> live_keys;
            for (const auto &e : kept) live_keys.insert(value(e.first));
            for (uint32_t i = 0; i < as3_table_capacity(t); i += 2) {
                As3Value k = as3_table_pairs(t)[i];
                if (!as3_is_object(k)) continue;  // the names of the object's fixed properties
                EXPECT_TRUE(live_keys.count(k)) << "a weak table kept the pair of a collected key";
            }
        }
    }

    // Exact after a collection that began with nothing floating: the values of weak-table entries that it
    // dropped were still marked by it, so reachability counts the entries it began with.
    void check(bool exact, int op) {
        forget_dead_entries();
        std::vector<char> seen = reachable(exact);
        for (size_t i = 0; i < objects.size(); i++) {
            if (objects[i].dead) continue;
            bool live = !collected(objects[i].handle);
            static const uint32_t kinds[KINDS] = {AS3_KIND_ARRAY, AS3_KIND_OBJECT, AS3_KIND_FUNCTION,
                                                  AS3_KIND_DISPATCHER, AS3_KIND_OBJECT};
            if (live) {
                // A weak handle follows its object: the right kind, and once old the same address.
                As3Value v = *objects[i].handle;
                ASSERT_EQ(as3_kind_of(v), kinds[objects[i].kind]) << "object " << i << ", op " << op;
                if (!lumo_gc_is_young(vm, as3_to_object(v))) {
                    if (!objects[i].old_address) objects[i].old_address = v;
                    ASSERT_EQ(objects[i].old_address, v) << "object " << i << " moved, op " << op;
                }
            }
            if (seen[i]) {
                ASSERT_TRUE(live) << "object " << i << " reachable but collected, op " << op;
            } else if (exact) {
                ASSERT_FALSE(live) << "object " << i << " unreachable but kept, op " << op;
            }
            if (!live) objects[i].dead = true;
        }
        // The checker also runs after every collection and step; a full walk here now and then suffices.
        if (exact || op % 64 == 0) {
            ASSERT_EQ(as3_test_heap_fault(vm), "") << "op " << op;
        }
    }

    void run(uint32_t seed, int ops) {
        rng.seed(seed);
        lumo_init_display_nodes(player);
        method = as3vm_new_native_method(vm, nullptr, model_native);
        for (int i = 0; i < 2; i++) {
            int id = make(ARRAY);
            strong(vm, value(id));
            roots.push_back(id);
        }
        for (int op = 0; op < ops; op++) {
            std::vector<int> live = alive();
            uint32_t r = rng() % 100;
            if (r < 35) {
                int id = make((Kind)(rng() % KINDS));
                int into = pick(live);
                if (objects[(size_t)into].kind == WEAK_TABLE) store(into, pick(live), id);
                else store(into, (int)(rng() % 4), id);
            } else if (r < 65) {
                int into = pick(live), target = rng() % 5 ? pick(live) : -1;
                if (objects[(size_t)into].kind == WEAK_TABLE) store(into, pick(live), target);
                else store(into, (int)(rng() % 4), target);
            } else if (r < 80) {
                std::vector<int> dispatchers;
                for (int id : live)
                    if (objects[(size_t)id].kind == DISPATCHER) dispatchers.push_back(id);
                int d = pick(dispatchers);
                if (d < 0) continue;
                DisplayNode *node = objects[(size_t)d].node;
                if (rng() % 3 == 0 && node->parent) {
                    lumo_remove_dispobj(player, node, 0, 0, 0);
                } else {
                    int p = pick(dispatchers);
                    DisplayNode *parent = p < 0 || rng() % 3 == 0 ? &player->root_node : objects[(size_t)p].node;
                    lumo_add_child_at(player, parent, -1, node);
                }
            } else if (r < 90) {
                for (int i = 0; i < 60; i++) new_array(vm, 6);  // garbage that drives steps
            } else if (r < 98) {
                lumo_gc_collect(vm);
            } else {
                full(vm);
            }
            check(false, op);
            if (HasFatalFailure()) return;
            if (op % 400 == 399) {
                // Full collections until two in a row free nothing: what the previous ones still reached
                // (shaded roots of the next cycle, objects waiting for their finalisers) is gone then.
                for (int quiet = 0, round = 0; quiet < 2 && round < 12; round++) {
                    size_t before = alive().size();
                    for (Object &o : objects) o.entries_before = o.entries;
                    full(vm);
                    check(false, op);
                    if (HasFatalFailure()) return;
                    quiet = alive().size() == before ? quiet + 1 : 0;
                }
                check(true, op);
                if (HasFatalFailure()) return;
            }
        }
    }
};

TEST_F(As3RandomMutation, IncrementalCollectionKeepsWhatIsReachableAndAFullOneFreesTheRest) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        run(seed, 1600);
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pacing: old-heap work follows old-heap allocation, and cycles follow the heap's growth

class As3Pacing : public As3Mark {
protected:
    // Heaps of megabytes: the heap checker's walks would take the time of the cases (the other suites
    // here run it).
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        o.checking = 0;
        return o;
    }
    // The collector between cycles, as a full collection leaves it.
    void SetUp() override {
        As3VmTest::SetUp();
        if (vm) lumo_gc_collect_full(vm);
    }

    // Keeps about `bytes` of small arrays live in one old value array held by a strong handle.
    As3Value *keep_live(uint64_t bytes) {
        uint32_t n = (uint32_t)(bytes / 96) + 1;
        As3Value *kept = strong(vm, old_storage(vm, n));
        for (uint32_t i = 0; i < n; i++) {
            As3Value a = new_array(vm, 6);
            As3ValueArray *s = (As3ValueArray *)as3_to_object(*kept);
            lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], a);
            s->count = (int32_t)(i + 1);
        }
        lumo_gc_collect_full(vm);
        return kept;
    }

    // Objects that outlive a minor collection and die soon after: each stays in a ring of 512 slots until
    // replaced, so that most are promoted and become old garbage.
    void churn(As3Value *ring, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            As3Value a = new_array(vm, 6);
            As3ValueArray *s = (As3ValueArray *)as3_to_object(*ring);
            lumo_gc_store(vm, &s->header, &as3_array_values(s)[i % 512], a);
        }
    }

    As3Value *new_ring() {
        As3Value *ring = strong(vm, old_storage(vm, 512));
        ((As3ValueArray *)as3_to_object(*ring))->count = 512;
        return ring;
    }
};

TEST_F(As3Pacing, BetweenCyclesMinorCollectionsDoNoOldHeapWork) {
    keep_live(256 << 10);
    ASSERT_LT((uint64_t)vm->gc.bytes_in_use, vm->gc.cycle_threshold);
    uint64_t mark = vm->gc.mark_work, sweep = vm->gc.sweep_work;
    uint32_t minors = vm->gc.minor_collections, cycles = vm->gc.marking_cycles;
    // Young garbage alone: hundreds of minor collections, nothing promoted to speak of.
    for (int i = 0; i < 200000; i++) new_array(vm, 6);
    EXPECT_GT(vm->gc.minor_collections, minors + 200);
    EXPECT_EQ(vm->gc.marking_cycles, cycles);
    EXPECT_EQ(vm->gc.mark_work, mark) << "no marking between cycles";
    EXPECT_EQ(vm->gc.sweep_work, sweep);
    EXPECT_FALSE(vm->gc.marking);
    EXPECT_EQ(vm->gc.sweep_position, nullptr);
}

TEST_F(As3Pacing, ACycleStartsOnceTheHeapHasGrownByThePauseOverWhatTheLastOneLeft) {
    keep_live(4 << 20);
    // What the last cycle allocated is in use after it, live or not; the rest (at least half) is what it
    // left live.
    uint64_t in_use = vm->gc.bytes_in_use;
    uint64_t allocated = (vm->gc.words_total - vm->gc.words_at_cycle) * 8;
    uint64_t left = in_use - LUMO_MIN(allocated, in_use / 2);
    EXPECT_EQ(vm->gc.cycle_threshold, LUMO_MAX(left * AS3_GC_PAUSE_PERCENT / 100, (uint64_t)AS3_GC_MIN_CYCLE_BYTES));
    As3Value *ring = new_ring();
    uint32_t cycles = vm->gc.marking_cycles;
    uint64_t peak_below = 0;
    for (int round = 0; round < 4000 && !vm->gc.marking; round++) {
        peak_below = vm->gc.bytes_in_use;
        churn(ring, 64);
    }
    ASSERT_TRUE(vm->gc.marking) << "promoted garbage started a cycle";
    EXPECT_GE(peak_below * 100, left * (AS3_GC_PAUSE_PERCENT - 10)) << "not before the heap had grown by the pause";
    EXPECT_EQ(vm->gc.marking_cycles, cycles);
    for (int round = 0; round < 40000 && vm->gc.marking_cycles == cycles; round++) churn(ring, 64);
    EXPECT_EQ(vm->gc.marking_cycles, cycles + 1) << "steps that allocation runs complete the cycle";
}

// The work of the old generation per promoted word stays the same whatever the heap keeps live: cycles
// come as the heap grows by the pause, and each costs about what is live.
TEST_F(As3Pacing, OldHeapWorkPerPromotedWordDoesNotGrowWithTheLiveHeap) {
    double per_word[2];
    const uint64_t live[2] = {1 << 20, 8 << 20};
    for (int k = 0; k < 2; k++) {
        As3Value *kept = keep_live(live[k]);
        As3Value *ring = new_ring();
        uint64_t work = vm->gc.mark_work + vm->gc.sweep_work, words = vm->gc.words_total;
        uint32_t cycles = vm->gc.marking_cycles;
        while (vm->gc.marking_cycles < cycles + 3) churn(ring, 4096);
        per_word[k] = (double)(vm->gc.mark_work + vm->gc.sweep_work - work) / (double)(vm->gc.words_total - words);
        as3vm_handle_release(vm, kept);
        as3vm_handle_release(vm, ring);
        lumo_gc_collect_full(vm);
    }
    EXPECT_LT(per_word[1], per_word[0] * 1.5) << per_word[0] << " " << per_word[1];
}

// Objects too large for the nursery go straight to the old heap; they pay their debt before they are
// allocated, so that their garbage is collected as it comes even when no minor collection runs.
TEST_F(As3Pacing, LargeObjectGarbageCannotOutrunTheCollector) {
    keep_live(256 << 10);
    uint32_t minors = vm->gc.minor_collections;
    for (int i = 0; i < 4000; i++) lumo_new_array_storage(vm, 2000, 0);  // 16 KB each, 64 MB in all
    EXPECT_LT(vm->gc.minor_collections, minors + 4000u);
    EXPECT_GT(vm->gc.marking_cycles, 2u);
    EXPECT_LT(player->category_bytes[LUMO_MEM_GC_OLDHEAP_CHUNK], (size_t)8 << 20) << "64 MB of garbage in a bounded heap";
}

// A request for a step (LumoPlayerGarbageCollect below 50) starts a cycle between cycles, and its budget
// has the heap's share: a few requests complete a cycle on a heap that allocation alone would not collect.
TEST_F(As3Pacing, RequestedStepsStartAndAdvanceACycle) {
    As3Value *dying = strong(vm, old_storage(vm, 4));
    As3Value *dying_weak = weak(vm, *dying);
    keep_live(1 << 20);
    as3vm_handle_release(vm, dying);
    uint32_t cycles = vm->gc.marking_cycles;
    int requests = 0;
    while (vm->gc.marking_cycles == cycles && requests < 100) {
        lumo_gc_collect(vm);
        requests++;
    }
    EXPECT_LE(requests, 40);
    while (vm->gc.sweep_position) lumo_gc_collect(vm);
    EXPECT_TRUE(collected(dying_weak));
    EXPECT_FALSE(vm->gc.marking);
}

}  // namespace
