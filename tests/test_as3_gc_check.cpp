// The heap checker and its modes: every kind of broken heap it meets is reported (a table of corruptions,
// each made in a heap of known layout), without following the broken heap into memory it does not own;
// a sound heap passes between any two steps of every phase while a churn runs; the modes run it at every
// N-th allocation, collection and step, or around every N-th collection, and report the first fault found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "lumo_fault.h"
#include "lumo_platform.h"
#include "report_capture.h"

namespace {

As3Value *words_of(void *p) { return (As3Value *)p; }
uint8_t *bytes_at(const void *p, ptrdiff_t offset) { return (uint8_t *)p + offset; }

// A trait object with `slots` traced slots in the old heap, cleared.
As3ObjectHeader *make_old(As3Vm *vm, uint32_t slots) {
    uint32_t words = AS3_TRAIT_HEAD_WORDS + slots;
    As3ObjectHeader *h = lumo_gc_alloc_old(vm, words);
    h->kind = AS3_KIND_OBJECT;
    h->words.size = (uint16_t)words;
    h->words.traced = (uint16_t)slots;
    std::memset(words_of(h) + 1, 0, (size_t)(words - 1) * 8);
    return h;
}

// A heap of known layout. In a fixed old heap, one after another: a holder object with four traced slots
// (held by a strong handle), an old value array of four slots (in the holder's first slot), free blocks of
// 64 and 96 bytes (on their lists) and of 2,000, 3,000 and 5,000 bytes (in the tree, with the rest of the
// chunk), each followed by a live block of 40 bytes, then a live block of 4,096 bytes and one of 40. In a
// growable heap the holder and a Number cell, held by a handle.
struct Layout {
    std::unique_ptr<As3TestVm> t;
    As3Vm *vm = nullptr;
    As3ObjectHeader *holder = nullptr;
    As3ObjectHeader *array = nullptr;
    As3ObjectHeader *small = nullptr, *medium = nullptr;
    As3ObjectHeader *live[5] = {};
    As3ObjectHeader *region = nullptr, *after = nullptr;
    As3ObjectHeader *cell = nullptr;

    explicit Layout(bool fixed) {
        As3TestVmOptions o;
        o.stress = 0;
        o.checking = 0;
        if (fixed) o.sizes.old_heap = 1 << 20;
        t = as3_test_vm_create(o);
        vm = t->vm;
        if (!vm) return;
        lumo_gc_tenure(vm);
        if (!fixed) {
            holder = make_old(vm, 4);
            as3vm_handle_alloc(vm, as3_from_object(holder), 0);
            As3Value *n = as3vm_handle_alloc(vm, lumo_box_number(vm, 2.5), 0);
            lumo_gc_tenure(vm);
            cell = as3_to_object(*n);
            return;
        }
        // One block carved into the layout's blocks, all live at first.
        const uint32_t sizes[] = {72, 64, 64, 40, 96, 40, 2000, 40, 3000, 40, 5000, 40, 4096, 40};
        const uint32_t count = sizeof sizes / sizeof sizes[0];
        uint32_t total = 0;
        for (uint32_t b : sizes) total += b;
        uint8_t *p = (uint8_t *)lumo_gc_find_free_block(vm, total);
        As3ObjectHeader *blocks[count];
        for (uint32_t i = 0; i < count; i++) {
            blocks[i] = (As3ObjectHeader *)p;
            blocks[i]->kind = AS3_KIND_CHARS;
            blocks[i]->gc = (uint8_t)(AS3_GC_OLD | (i == 0 ? blocks[0]->gc & AS3_GC_PREV_FREE : 0));
            blocks[i]->extra = blocks[i]->spare = 0;
            blocks[i]->count = sizes[i] / 8;
            p += sizes[i];
        }
        vm->gc.live_blocks += count - 1;
        holder = blocks[0];
        holder->kind = AS3_KIND_OBJECT;
        holder->words.size = 9;
        holder->words.traced = 4;
        std::memset(words_of(holder) + 1, 0, 8 * 8);
        as3vm_handle_alloc(vm, as3_from_object(holder), 0);
        As3ValueArray *a = (As3ValueArray *)blocks[1];
        a->header.kind = AS3_KIND_VALUE_ARRAY;
        a->header.count = 4;
        a->count = 4;
        a->with_start = 0;
        a->weak_link = 0;
        a->extra = 0;
        for (int i = 0; i < 4; i++) as3_array_values(a)[i] = AS3_UNDEFINED;
        array = &a->header;
        *slot(0) = as3_from_object(array);
        for (int i = 0; i < 5; i++) {
            live[i] = blocks[3 + 2 * i];
            lumo_gc_release_block(vm, blocks[2 + 2 * i]);
        }
        small = blocks[2];
        medium = blocks[4];
        region = blocks[12];
        after = blocks[13];
    }
    ~Layout() { as3_test_vm_destroy(t.get()); }

    As3Value *slot(int i) { return words_of(holder) + AS3_TRAIT_HEAD_WORDS + i; }
    As3GcState *gc() { return &vm->gc; }
    // A child of the tree's root.
    As3GcFreeNode *tree_child() {
        As3GcFreeNode *root = gc()->free_tree;
        return root->left ? root->left : root->right;
    }
};

struct CheckResult {
    uint32_t faults;
    std::string message;
};
CheckResult check(As3Vm *vm) {
    std::vector<char> message(8192);
    uint32_t faults = lumo_gc_check_heap(vm, message.data(), (uint32_t)message.size());
    return {faults, message.data()};
}

struct Corruption {
    const char *what;
    bool fixed;  // in a fixed heap (else a growable one, with cells)
    std::function<void(Layout &)> corrupt;
    const char *fault;  // a part of the report
};

// Each corruption alone in a heap that checks sound before it.
TEST(As3HeapChecker, ReportsEveryKindOfBrokenHeapWithoutFollowingItAstray) {
    const uint64_t wild = 0xD9D9D9D9D9D9D9D8ull;  // where the nursery's poison leads
    const Corruption cases[] = {
        // Headers: sizes, flags, tags, fill.
        {"a live block of size 0", true,
         [](Layout &l) {
             l.live[0]->kind = AS3_KIND_OBJECT;
             l.live[0]->words.size = 0;
         },
         "its size is 0"},
        {"a free block of no multiple of 8", true, [](Layout &l) { l.small->count = 60; }, "is no multiple of 8"},
        {"a free block below the smallest", true, [](Layout &l) { l.small->count = 16; },
         "is smaller than the smallest block"},
        {"a block past its chunk's end", true, [](Layout &l) { l.live[1]->count = 1u << 24; },
         "reaches past its chunk's end"},
        {"a previous-free flag without a free block before", true,
         [](Layout &l) { l.array->gc |= AS3_GC_PREV_FREE; }, "wrong previous-free flag"},
        {"a previous-free flag lost", true, [](Layout &l) { l.live[0]->gc &= (uint8_t)~AS3_GC_PREV_FREE; },
         "wrong previous-free flag"},
        {"free blocks side by side", true,
         [](Layout &l) {
             As3ObjectHeader *h = l.live[0];  // after the free 64: now free as well, listed nowhere
             h->kind = 0;
             h->gc = AS3_GC_FREE | AS3_GC_PREV_FREE;
             h->count = 40;
             *lumo_gc_boundary_tag(h, 40) = 40;
         },
         "are not merged"},
        {"a broken boundary tag", true, [](Layout &l) { *lumo_gc_boundary_tag(l.medium, 96) = 88; },
         "bad boundary tag"},
        {"a write into free memory", true,
         [](Layout &l) {
             l.medium->extra = AS3_GC_FILLED;
             std::memset(bytes_at(l.medium, 32), AS3_GC_FREE_FILL, 96 - 36);
             *bytes_at(l.medium, 50) = 0;
         },
         "was written at offset 50"},
        {"a free block of a live kind", true, [](Layout &l) { l.small->kind = AS3_KIND_CHARS; }, "has kind 1"},
        {"an end mark that reads as free", true,
         [](Layout &l) {
             As3GcChunk *c = l.gc()->chunks;
             ((As3ObjectHeader *)(lumo_gc_chunk_area(c) + c->area_size))->gc |= AS3_GC_FREE;
         },
         "reads as a free block"},
        {"a chunk the count misses", true, [](Layout &l) { l.gc()->chunk_count++; }, "the chunk list holds"},
        // The shape the carving of a minor collection left: a rest of 16 bytes made a free block whose links
        // cleared the next block's header.
        {"a rest below a block and a cleared header after it", true,
         [](Layout &l) {
             As3GcState *gc = l.gc();
             l.region->count = 4080 / 8;  // the copy
             As3ObjectHeader *rest = (As3ObjectHeader *)bytes_at(l.region, 4080);
             std::memset(rest, 0, 16);
             rest->gc = AS3_GC_FREE;
             rest->count = 16;
             *lumo_gc_boundary_tag(rest, 16) = 16;
             std::memset(l.after, 0, 16);  // its links, on the next block's header
             gc->free_bins[2] = (As3GcFreeBlock *)rest;
             gc->free_bin_map[0] |= (uint64_t)1 << 2;
             gc->free_blocks++;
         },
         "is smaller than the smallest block"},
        // The free structure.
        {"a free block on no list", true,
         [](Layout &l) {
             As3GcState *gc = l.gc();
             gc->free_bins[64 / 8] = nullptr;
             gc->free_bin_map[0] &= ~((uint64_t)1 << 8);
         },
         "is on no list and in no tree"},
        {"a list that holds a live block", true,
         [](Layout &l) { ((As3GcFreeBlock *)l.small)->next = (As3GcFreeBlock *)l.live[3]; }, "which is no free block"},
        {"a list that leads outside the heap", true,
         [wild](Layout &l) { ((As3GcFreeBlock *)l.small)->next = (As3GcFreeBlock *)(uintptr_t)wild; },
         "which is no free block"},
        {"a list in a circle", true, [](Layout &l) { ((As3GcFreeBlock *)l.small)->next = (As3GcFreeBlock *)l.small; },
         "named twice"},
        {"a block on the list of another size", true,
         [](Layout &l) {
             As3GcState *gc = l.gc();
             gc->free_bins[64 / 8] = nullptr;
             gc->free_bin_map[0] &= ~((uint64_t)1 << 8);
             ((As3GcFreeBlock *)l.small)->next = gc->free_bins[96 / 8];
             gc->free_bins[96 / 8]->prev = (As3GcFreeBlock *)l.small;
             gc->free_bins[96 / 8] = (As3GcFreeBlock *)l.small;
         },
         "free list 12 (96 bytes) holds"},
        {"a list's back link", true, [](Layout &l) { ((As3GcFreeBlock *)l.small)->prev = (As3GcFreeBlock *)l.medium; },
         "links back to"},
        {"a bitmap bit of an empty list", true, [](Layout &l) { l.gc()->free_bin_map[0] |= (uint64_t)1 << 1; },
         "the bitmap says list 1"},
        {"a tree child outside the heap", true,
         [wild](Layout &l) {
             As3GcFreeNode *root = l.gc()->free_tree;
             (root->left ? root->left : root->right) = (As3GcFreeNode *)(uintptr_t)wild;
         },
         "the free tree holds"},
        {"a tree child naming another parent", true, [](Layout &l) { l.tree_child()->parent = l.tree_child(); },
         "as its parent"},
        {"a tree out of order", true,
         [](Layout &l) { std::swap(l.gc()->free_tree->left, l.gc()->free_tree->right); }, "out of order"},
        {"a block of a list's size in the tree", true,
         [](Layout &l) {
             // The 96-byte block leaves its list for the leftmost place of the tree, where its order holds.
             As3GcState *gc = l.gc();
             gc->free_bins[96 / 8] = nullptr;
             gc->free_bin_map[0] &= ~((uint64_t)1 << 12);
             As3GcFreeNode *n = gc->free_tree;
             while (n->left) n = n->left;
             As3GcFreeNode *m = (As3GcFreeNode *)l.medium;
             m->left = m->right = nullptr;
             m->parent = n;
             n->left = m;
         },
         "has 96 bytes, which belong on a list"},
        {"a tree node that is a live block", true,
         [](Layout &l) {
             As3GcFreeNode *root = l.gc()->free_tree;
             (root->left ? root->left : root->right) = (As3GcFreeNode *)l.live[4];
         },
         "the free tree holds"},
        {"a largest free block that is not", true, [](Layout &l) { l.gc()->largest_free += 8; },
         "the largest free block has"},
        {"a count of free blocks", true, [](Layout &l) { l.gc()->free_blocks++; }, "the free structure holds"},
        {"a count of live blocks", true, [](Layout &l) { l.gc()->live_blocks++; }, "live blocks"},
        // Colours and the collector's own pointers.
        {"a marked block between cycles", true, [](Layout &l) { l.live[0]->gc |= AS3_GC_BLACK; },
         "is marked (flags 57) between cycles"},
        {"a sweep position inside a block", true,
         [](Layout &l) {
             l.gc()->sweep_position = bytes_at(l.live[1], 8);
             l.gc()->sweep_chunk = l.gc()->chunks;
         },
         "is no block's start"},
        {"a grey entry outside the heap", true,
         [wild](Layout &l) {
             lumo_gc_set_marking(l.gc(), 1);
             *l.gc()->grey_top++ = (As3ObjectHeader *)(uintptr_t)wild;
         },
         "grey entry"},
        {"a grey list between markings", true, [](Layout &l) { *l.gc()->grey_top++ = l.holder; },
         "the grey list holds 1 entries between markings"},
        {"a remembered entry inside a block", true,
         [](Layout &l) { *l.gc()->remembered_top++ = (As3ObjectHeader *)bytes_at(l.live[0], 8); },
         "remembered entry"},
        {"a remembered flag without an entry", true, [](Layout &l) { l.live[0]->gc |= AS3_GC_REMEMBERED; },
         "carries the remembered flag but is not in the set"},
        {"a logged slot in no value array", true, [](Layout &l) { *l.gc()->slot_log_top++ = l.slot(1); },
         "logged slot"},
        {"a weak table that is no array", true,
         [](Layout &l) {
             lumo_gc_set_marking(l.gc(), 1);
             l.gc()->weak_tables = (uint64_t)(uintptr_t)l.live[0];
         },
         "the weak-table list holds"},
        // References.
        {"a reference into a block", true, [](Layout &l) { *l.slot(1) = as3_from_object(bytes_at(l.live[0], 8)); },
         "not the start of a block"},
        {"a reference to a free block", true, [](Layout &l) { *l.slot(1) = as3_from_object(l.small); }, "a free block"},
        {"a misaligned reference", true, [](Layout &l) { *l.slot(1) = as3_from_object(bytes_at(l.live[0], 4)); },
         "a misaligned address"},
        {"a reference outside everything", true, [wild](Layout &l) { *l.slot(1) = (As3Value)wild + 1; },
         "outside the heap and every permanent area"},
        {"a reference past the nursery's used part", true,
         [](Layout &l) { *l.slot(1) = as3_from_object(l.gc()->nursery_bump + 64); }, "not a young object"},
        {"a young reference not remembered", true,
         [](Layout &l) { *l.slot(1) = lumo_new_string_utf8z(l.vm, "young"); }, "but is not remembered"},
        {"a reference a value array holds into a block", true,
         [](Layout &l) {
             as3_array_values((As3ValueArray *)l.array)[2] = as3_from_object(bytes_at(l.live[3], 16));
         },
         "not the start of a block"},
        {"a root into a block", true,
         [](Layout &l) { as3vm_handle_alloc(l.vm, as3_from_object(bytes_at(l.live[2], 24)), 0); },
         "handle holds"},
        // Number cells.
        {"a free cell's header", false, [](Layout &l) { l.gc()->cell_free->kind = AS3_KIND_NUMBER; }, "free cell"},
        {"a cell list outside the heap", false,
         [wild](Layout &l) { words_of(l.gc()->cell_free)[1] = (As3Value)wild; }, "the free cells' list holds"},
        {"a cell list in a circle", false,
         [](Layout &l) { words_of(l.gc()->cell_free)[1] = (As3Value)(uintptr_t)l.gc()->cell_free; }, "twice"},
        {"a count of cells", false, [](Layout &l) { l.gc()->cell_live++; }, "cells:"},
        {"a marked cell between cycles", false, [](Layout &l) { l.cell->gc |= AS3_GC_BLACK; }, "with flags 56"},
        {"a reference to a free cell", false, [](Layout &l) { *l.slot(1) = as3_from_object(l.gc()->cell_free); },
         "not a Number cell in use"},
        {"a reference into a cell", false, [](Layout &l) { *l.slot(1) = as3_from_object(bytes_at(l.cell, 8)); },
         "not a Number cell in use"},
    };
    for (const Corruption &c : cases) {
        SCOPED_TRACE(c.what);
        Layout l(c.fixed);
        ASSERT_NE(l.vm, nullptr);
        CheckResult before = check(l.vm);
        ASSERT_EQ(before.faults, 0u) << before.message;
        c.corrupt(l);
        CheckResult after = check(l.vm);
        EXPECT_GE(after.faults, 1u);
        EXPECT_NE(after.message.find(c.fault), std::string::npos) << after.message;
        // The heap goes with the machine: nothing of it is walked on the way.
        l.vm->gc.sweep_position = nullptr;
        l.vm->gc.grey_top = l.vm->gc.grey_start;
    }
}

// Each fault is described as far as the message holds, and all are counted.
TEST(As3HeapChecker, CountsEveryFaultAndDescribesWhatTheMessageHolds) {
    Layout l(true);
    ASSERT_NE(l.vm, nullptr);
    *l.slot(1) = as3_from_object(l.small);
    *l.slot(2) = as3_from_object(bytes_at(l.live[0], 8));
    l.gc()->largest_free += 8;
    CheckResult all = check(l.vm);
    EXPECT_EQ(all.faults, 3u) << all.message;
    EXPECT_NE(all.message.find("a free block; "), std::string::npos) << all.message;
    EXPECT_NE(all.message.find("the largest free block has"), std::string::npos) << all.message;
    char little[40];
    EXPECT_EQ(lumo_gc_check_heap(l.vm, little, sizeof little), 3u);
    EXPECT_LT(std::strlen(little), sizeof little);
    EXPECT_EQ(lumo_gc_check_heap(l.vm, nullptr, 0), 3u);
}

// The check takes memory of its own from the player's heap: refused any of it, it checks nothing and says
// so, for a fault of the heap it did not look for is no fault found.
TEST(As3HeapChecker, AFailedCheckOfItsOwnMemoryIsNoFault) {
    Layout l(true);
    ASSERT_NE(l.vm, nullptr);
    l.gc()->largest_free += 8;
    uint64_t refused = 0;
    for (uint64_t nth = 1; nth <= 8; nth++) {
        SCOPED_TRACE(nth);
        lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_MEM_LOAD_GROWABLETEMP, nth, 0);
        CheckResult r = check(l.vm);
        bool failed = lumo_fault_record()->failures > 0;
        lumo_fault_stop();
        if (!failed) break;  // the check takes fewer blocks
        refused++;
        EXPECT_EQ(r.faults, 0u);
        EXPECT_EQ(r.message, "not checked: no memory for the heap check");
    }
    EXPECT_EQ(refused, 7u) << "each of the check's blocks refused in turn";
    EXPECT_EQ(check(l.vm).faults, 1u);
    l.gc()->largest_free -= 8;
}

// ---------------------------------------------------------------------------------------------------------
// A sound heap passes between any two steps of every phase: a churn of arrays, numbers and strings held
// in old and young containers, with every phase driven a step at a time.

TEST(As3HeapChecker, ASoundHeapPassesBetweenEveryStepOfEveryPhase) {
    As3TestVmOptions o;
    o.stress = 0;
    o.checking = 0;
    auto t = as3_test_vm_create(o);
    ASSERT_NE(t->vm, nullptr);
    As3Vm *vm = t->vm;
    std::mt19937 rng(7);
    const uint32_t kSlots = 300;
    As3Value *ring = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, kSlots, kSlots), 0);
    auto verify = [&](const char *after, int op) {
        CheckResult r = check(vm);
        ASSERT_EQ(r.faults, 0u) << "after " << after << ", op " << op << ": " << r.message;
    };
    uint32_t phases_seen = 0;
    for (int op = 0; op < 3000; op++) {
        // The mutator: a new value in a random slot of the ring (arrays of a few to a few hundred words,
        // Numbers, strings), and now and then a value of the ring stored into another's array.
        As3Value v;
        switch (rng() % 4) {
        case 0: v = lumo_new_array_storage(vm, 1 + rng() % 600, 0); break;
        case 1: v = lumo_box_number(vm, op + 0.5); break;
        case 2: v = lumo_new_string_utf8z(vm, "churned"); break;
        default: v = lumo_new_array_storage(vm, 1 + rng() % 8, 0); break;
        }
        As3ValueArray *r = (As3ValueArray *)as3_to_object(*ring);
        lumo_gc_store(vm, &r->header, &as3_array_values(r)[rng() % kSlots], v);
        As3Value a = as3_array_values(r)[rng() % kSlots];
        if (as3_is_object(a) && as3_to_object(a)->kind == AS3_KIND_VALUE_ARRAY) {
            As3ValueArray *inner = (As3ValueArray *)as3_to_object(a);
            if (inner->header.count > 0) {
                inner->count = 1;
                lumo_gc_store(vm, &inner->header, &as3_array_values(inner)[0], as3_array_values(r)[rng() % kSlots]);
            }
        }
        verify("a store", op);
        // The collector, one step of the phase under way.
        As3GcState *gc = &vm->gc;
        switch (rng() % 8) {
        case 0: lumo_gc_tenure(vm); verify("a minor collection", op); break;
        case 1:
            lumo_gc_tenure(vm);
            if (!gc->marking && !gc->sweep_position) {
                lumo_gc_begin_cycle(vm);
                verify("the start of a cycle", op);
                phases_seen |= 1;
            } else if (gc->marking) {
                lumo_gc_mark_roots(vm);
                verify("marking the roots", op);
                lumo_gc_mark_stacks(vm);
                verify("marking the stacks", op);
                if (lumo_gc_mark_step(vm, 1 + rng() % 2000) > 0 && lumo_gc_marking_complete(vm)) {
                    lumo_gc_finalize(vm);
                    lumo_gc_start_sweep(vm);
                    verify("finalization", op);
                    phases_seen |= 2;
                } else {
                    verify("a mark step", op);
                }
            } else {
                lumo_gc_sweep_step(vm, 1 + rng() % 4000);
                verify("a sweep step", op);
                phases_seen |= 4;
            }
            break;
        case 2:
            if (rng() % 20 == 0) {
                lumo_gc_collect_full(vm);
                verify("a full collection", op);
            }
            break;
        default: break;
        }
        if (HasFatalFailure()) break;
    }
    EXPECT_EQ(phases_seen, 7u) << "every phase was met";
    as3_test_vm_destroy(t.get());
}

// ---------------------------------------------------------------------------------------------------------
// Check modes

class As3CheckModes : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        o.checking = 0;
        return o;
    }
};

// The allocation mode runs the checker at every N-th allocation, minor collection and step, counted
// together; every allocation takes the slow path to be counted. The first fault found is kept and reported
// once as error 499, the later ones only counted.
TEST_F(As3CheckModes, TheAllocationModeChecksAtEveryNthAllocationAndReportsTheFirstFaultOnce) {
    WarningLog log;
    lumo_gc_tenure(vm);
    lumo_gc_set_checking_every(vm, 3);
    EXPECT_EQ(vm->gc.nursery_fast_end, vm->gc.nursery_start) << "every allocation is counted";
    vm->gc.live_blocks++;
    lumo_new_string_utf8z(vm, "a");  // two allocations each: the third point is the first of "b"
    EXPECT_EQ(vm->gc.check_failures, 0u);
    lumo_new_string_utf8z(vm, "b");
    EXPECT_EQ(vm->gc.check_failures, 1u);
    EXPECT_NE(std::string(vm->gc.check_message).find("at an allocation: "), std::string::npos) << vm->gc.check_message;
    ASSERT_EQ(log.count(LUMO_ERROR_INTERNAL), 1u);
    EXPECT_NE(log.last().text.find("The collector's heap check failed at an allocation (1 faults): the heap holds"),
              std::string::npos)
        << log.last().text;
    lumo_new_string_utf8z(vm, "c");  // the sixth point
    EXPECT_EQ(vm->gc.check_failures, 2u);
    lumo_gc_tenure(vm);
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.check_failures, 2u);
    lumo_gc_tenure(vm);  // the ninth: collections count too
    EXPECT_EQ(vm->gc.check_failures, 3u);
    EXPECT_NE(std::string(vm->gc.check_message).find("at an allocation"), std::string::npos) << "the first kept";
    EXPECT_EQ(log.count(LUMO_ERROR_INTERNAL), 1u) << "reported once";
    vm->gc.live_blocks--;
    vm->gc.check_failures = 0;
    lumo_gc_set_checking_every(vm, 0);
    EXPECT_EQ(vm->gc.nursery_fast_end, vm->gc.nursery_end);
}

// Around collections: before and after every N-th minor collection, spaced further on large heaps.
TEST_F(As3CheckModes, TheCollectionModeChecksAroundEveryNthMinorCollection) {
    lumo_gc_tenure(vm);
    lumo_gc_set_checking(vm, 2);
    uint32_t interval = 2 * (1 + vm->gc.live_bytes / AS3_GC_CHECK_SAMPLE_BYTES);
    while (vm->gc.minor_collections % interval != 1) lumo_gc_tenure(vm);
    vm->gc.live_blocks++;
    for (uint32_t i = 0; i + 1 < interval; i++) lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.check_failures, 0u);
    lumo_gc_tenure(vm);
    EXPECT_EQ(vm->gc.check_failures, 2u) << "before and after the interval-th";
    EXPECT_NE(std::string(vm->gc.check_message).find("before tenure: "), std::string::npos) << vm->gc.check_message;
    vm->gc.live_blocks--;
    vm->gc.check_failures = 0;
    lumo_gc_set_checking(vm, 0);
}

// A check's time is the checker's, not the script's: the deadline of a run under way moves on by it (a run
// checked at every few allocations spends most of its time there), and no deadline is set by it.
TEST_F(As3CheckModes, TheCheckTimeMovesTheRunDeadlineOn) {
    lumo_gc_tenure(vm);
    vm->run_deadline = 0;
    lumo_gc_check_now(vm, "now");
    EXPECT_EQ(vm->run_deadline, 0u) << "no run under way";
    const uint64_t deadline = lumo_time_ticks();
    vm->run_deadline = deadline;
    uint64_t before = lumo_time_ticks();
    lumo_gc_check_now(vm, "now");
    uint64_t spent = lumo_time_ticks() - before;
    EXPECT_GT(vm->run_deadline, deadline);
    EXPECT_LE(vm->run_deadline - deadline, spent);
    EXPECT_EQ(vm->gc.check_failures, 0u);
    vm->run_deadline = 0;
}

// LUMO_PLAYER_GC: "stress", "check=N" and "check=alloc:N", separated by commas. (The C library's setenv,
// which the case needs, is POSIX; the parse is the same everywhere.)
#ifndef _WIN32
TEST(As3CheckModesEnvironment, TheAllocationModeComesFromTheEnvironment) {
    const struct {
        const char *value;
        uint32_t every;
    } cases[] = {
        {"check=16", 0},
        {"check=alloc:1000", 1000},
        {"stress,check=4,check=alloc:50", 50},
        {"check=alloc:", 0},
        {"check=alloc:x,stress", 0},
    };
    const char *outer = std::getenv("LUMO_PLAYER_GC");
    std::string kept = outer ? outer : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        setenv("LUMO_PLAYER_GC", c.value, 1);
        As3TestVmOptions o;
        o.stress = 0;
        o.checking = 0;
        auto t = as3_test_vm_create(o);
        ASSERT_NE(t->vm, nullptr);
        EXPECT_EQ(t->vm->gc.check_every, c.every);
        as3_test_vm_destroy(t.get());
    }
    if (outer)
        setenv("LUMO_PLAYER_GC", kept.c_str(), 1);
    else
        unsetenv("LUMO_PLAYER_GC");
}
#endif

}  // namespace
