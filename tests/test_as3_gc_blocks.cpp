// The old heap's blocks: their sizes by kind, best fits from the size lists and the size tree, the largest free block
// kept exact, what the heap checker verifies of them, chunks that are only written where needed, wholly
// free chunks handed back, runs of dead blocks swept into one, and a heap that stays near its live data
// over cycles of churn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_class.h"

namespace {

class NoStress : public As3VmTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 0;
        return o;
    }
};

class FixedHeap : public NoStress {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o = NoStress::options();
        o.sizes.old_heap = 1 << 20;
        return o;
    }
};

// Takes a block of bytes from the free structure and gives it the header of a live opaque block.
As3ObjectHeader *take(As3Vm *vm, uint32_t bytes) {
    As3ObjectHeader *h = lumo_gc_find_free_block(vm, bytes);
    if (!h) return nullptr;
    h->kind = AS3_KIND_CHARS;
    h->gc = (uint8_t)(AS3_GC_OLD | (h->gc & AS3_GC_PREV_FREE));
    h->extra = h->spare = 0;
    h->count = bytes / 8;
    return h;
}

// Every free block of the heap by address, with its size.
std::map<uint8_t *, uint32_t> free_blocks(As3Vm *vm) {
    std::map<uint8_t *, uint32_t> out;
    for (As3GcChunk *c = vm->gc.chunks; c; c = c->next)
        for (uint8_t *p = lumo_gc_chunk_area(c), *end = p + c->area_size; p < end;) {
            As3ObjectHeader *h = (As3ObjectHeader *)p;
            if (h->gc & AS3_GC_FREE) out[p] = h->count;
            p += lumo_gc_block_bytes(h);
        }
    return out;
}

// Lays out blocks of the given sizes, each followed by a live 40-byte block so that none merges, and
// frees the sized ones in the order given.
std::vector<As3ObjectHeader *> lay_out_free(As3Vm *vm, const std::vector<uint32_t> &sizes) {
    std::vector<As3ObjectHeader *> blocks;
    for (uint32_t s : sizes) {
        blocks.push_back(take(vm, s));
        take(vm, 40);
    }
    for (As3ObjectHeader *b : blocks) lumo_gc_release_block(vm, b);
    return blocks;
}

// A block's size by its header: a free block's count is bytes; character blocks count words, value
// arrays words after a 32-byte head, other kinds their 16-bit size (the traced count beside it is not
// part of it); nothing is smaller than the smallest block; the free flag decides over the kind.
TEST(As3GcBlockBytes, EachKindTakesItsSizeFromItsOwnField) {
    struct Case {
        const char *what;
        uint8_t kind, gc;
        uint32_t count;  // or size and traced as the object's words
        uint32_t bytes;
    };
    const uint32_t words_7_traced_3 = 7u | 3u << 16;
    const Case cases[] = {
        {"free block", 0, AS3_GC_FREE, 4096, 4096},
        {"free block of a kind's number", AS3_KIND_VALUE_ARRAY, AS3_GC_FREE | AS3_GC_OLD, 48, 48},
        {"characters", AS3_KIND_CHARS, AS3_GC_OLD, 9, 72},
        {"few characters", AS3_KIND_CHARS, AS3_GC_OLD, 2, AS3_GC_MIN_BLOCK},
        {"value array", AS3_KIND_VALUE_ARRAY, AS3_GC_OLD | AS3_GC_BLACK, 6, 80},
        {"empty value array", AS3_KIND_VALUE_ARRAY, AS3_GC_OLD, 0, 32},
        {"large value array", AS3_KIND_VALUE_ARRAY, AS3_GC_OLD, 1u << 20, (1u << 23) + 32},
        {"object", AS3_KIND_OBJECT, AS3_GC_OLD | AS3_GC_REMEMBERED, words_7_traced_3, 56},
        {"small object", AS3_KIND_OBJECT, AS3_GC_OLD, 2u | 1u << 16, AS3_GC_MIN_BLOCK},
        {"young object", AS3_KIND_OBJECT, 0, words_7_traced_3, 56},
        {"oversized characters", AS3_KIND_CHARS, AS3_GC_OLD, 0xFFFFFFFFu, 0xFFFFFFF8u},
    };
    for (const Case &c : cases) {
        As3ObjectHeader h;
        std::memset(&h, 0, sizeof h);
        h.kind = c.kind;
        h.gc = c.gc;
        h.count = c.count;
        EXPECT_EQ(lumo_gc_block_bytes(&h), c.bytes) << c.what;
    }
}

TEST_F(FixedHeap, ARequestTakesTheExactOrTheBestFittingBlock) {
    // Freed in this order, the first block found by walking each class's list from its head would be the
    // last one freed of the class.
    const std::vector<uint32_t> sizes = {120, 200, 3000, 8000, 2000, 4000, 96};
    const struct {
        uint32_t request, taken;  // the size of the free block the request takes
    } cases[] = {
        {120, 120},    // exact, middle class
        {88, 120},     // best fit leaving 32 bytes: 120, not 200
        {96, 96},      // exact
        {160, 200},    // 120 + 32 is too small for 160
        {2000, 2000},  // exact in the tree
        {2504, 3000},  // best fit in the tree: 3000, not 4000 or 8000
        {5000, 8000},
    };
    for (const auto &c : cases) {
        std::unique_ptr<As3TestVm> fresh = as3_test_vm_create(options());
        As3Vm *v = fresh->vm;
        lay_out_free(v, sizes);
        std::map<uint8_t *, uint32_t> before = free_blocks(v);
        As3ObjectHeader *got = take(v, c.request);
        ASSERT_NE(got, nullptr) << c.request;
        EXPECT_EQ(before[(uint8_t *)got], c.taken) << "request of " << c.request;
        EXPECT_EQ(as3_test_heap_fault(v), "") << c.request;
        as3_test_vm_destroy(fresh.get());
    }
}

// An exact block is found even when the request and 32 bytes are more than the largest block.
TEST_F(FixedHeap, AnExactRequestNearTheLargestBlockIsServed) {
    std::vector<As3ObjectHeader *> blocks = lay_out_free(vm, {4000, 4008});
    ASSERT_NE(take(vm, vm->gc.largest_free), nullptr) << "the heap's tail";
    ASSERT_EQ(vm->gc.largest_free, 4008u);
    EXPECT_EQ(take(vm, 4000), blocks[0]);
    EXPECT_EQ(take(vm, 4008), blocks[1]);
    EXPECT_EQ(take(vm, 40), nullptr) << "nothing is left";
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// A model check: random requests and releases, each request against a walk of the whole heap. The block
// taken is of the requested size when one is free, else of the smallest size that leaves a tail of 32 bytes;
// a request fails only when no free block can serve it; the largest free block is always known.
TEST_F(FixedHeap, EveryRequestTakesTheBestFitAndTheLargestFreeBlockIsKnown) {
    std::vector<As3ObjectHeader *> live;
    uint32_t seed = 2024;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int op = 0; op < 6000; op++) {
        if (live.size() > 40 && next() % 3 == 0) {
            size_t i = next() % live.size();
            lumo_gc_release_block(vm, live[i]);
            live[i] = live.back();
            live.pop_back();
        } else {
            uint32_t r = next();
            uint32_t bytes = r % 8 == 0 ? 1792 + (r >> 3) % 12000 : 32 + (r >> 3) % 60 * 8;
            bytes &= ~7u;
            std::map<uint8_t *, uint32_t> before = free_blocks(vm);
            uint32_t exact = 0, best = 0, largest = 0;
            for (const auto &f : before) {
                largest = std::max(largest, f.second);
                if (f.second == bytes) exact = bytes;
                if (f.second >= bytes + 32 && (!best || f.second < best)) best = f.second;
            }
            ASSERT_EQ(vm->gc.largest_free, largest) << "op " << op;
            As3ObjectHeader *got = take(vm, bytes);
            if (!exact && !best) {
                ASSERT_EQ(got, nullptr) << "op " << op;
                continue;
            }
            ASSERT_NE(got, nullptr) << "op " << op << ", " << bytes << " bytes";
            EXPECT_EQ(before[(uint8_t *)got], exact ? exact : best) << "op " << op << ", " << bytes << " bytes";
            live.push_back(got);
        }
        if (op % 500 == 0) ASSERT_EQ(as3_test_heap_fault(vm), "") << "op " << op;
    }
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(FixedHeap, TheCheckerVerifiesTheListsTheBitmapTheTreeAndTheCounts) {
    lay_out_free(vm, {64, 200, 2000, 3000, 5000, 9000});
    ASSERT_EQ(as3_test_heap_fault(vm), "");
    As3GcState *gc = &vm->gc;
    As3GcFreeNode *root = gc->free_tree;
    ASSERT_TRUE(root && (root->left || root->right));
    As3GcFreeNode *child = root->left ? root->left : root->right;
    const struct {
        const char *fault;
        std::function<void()> corrupt, mend;
    } cases[] = {
        {"bitmap", [&] { gc->free_bin_map[64 / 8 / 64] ^= (uint64_t)1 << (64 / 8 % 64); },
         [&] { gc->free_bin_map[64 / 8 / 64] ^= (uint64_t)1 << (64 / 8 % 64); }},
        {"largest free block", [&] { gc->largest_free += 8; }, [&] { gc->largest_free -= 8; }},
        {"as its parent", [&] { child->parent = child; }, [&] { child->parent = root; }},
        {"free blocks", [&] { gc->free_blocks++; }, [&] { gc->free_blocks--; }},
        {"links back to", [&] { gc->free_bins[200 / 8]->prev = gc->free_bins[200 / 8]; },
         [&] { gc->free_bins[200 / 8]->prev = nullptr; }},
        {"out of order", [&] { std::swap(root->left, root->right); }, [&] { std::swap(root->left, root->right); }},
    };
    for (const auto &c : cases) {
        c.corrupt();
        std::string fault = as3_test_heap_fault(vm);
        c.mend();
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.fault << ": " << fault;
        EXPECT_EQ(as3_test_heap_fault(vm), "") << c.fault;
    }
}

using GrowableHeap = NoStress;

// A chunk's block area becomes one free block by its header alone; the checker fills what it finds
// unfilled, so that a later write into the free memory shows.
TEST_F(GrowableHeap, ANewChunkIsNotFilledButTheCheckerFindsWritesIntoItLater) {
    std::vector<As3GcChunk *> before;
    for (As3GcChunk *c = vm->gc.chunks; c; c = c->next) before.push_back(c);
    lumo_gc_alloc_old(vm, 2000)->count = 2000;
    As3GcChunk *chunk = nullptr;
    for (As3GcChunk *c = vm->gc.chunks; c; c = c->next)
        if (std::find(before.begin(), before.end(), c) == before.end()) chunk = c;
    ASSERT_NE(chunk, nullptr) << "a chunk was added";
    uint8_t *area = lumo_gc_chunk_area(chunk);
    As3ObjectHeader *tail = nullptr;
    for (uint8_t *p = area; p < area + chunk->area_size; p += lumo_gc_block_bytes((As3ObjectHeader *)p))
        if (((As3ObjectHeader *)p)->gc & AS3_GC_FREE) tail = (As3ObjectHeader *)p;
    ASSERT_NE(tail, nullptr);
    ASSERT_GT(tail->count, 4096u);
    uint8_t *middle = (uint8_t *)tail + tail->count / 2;
    EXPECT_EQ(tail->extra, 0) << "not filled";
    std::memset(middle, 0x5A, 1);  // what the host's memory held; never filled, so never looked at
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    EXPECT_EQ(*middle, AS3_GC_FREE_FILL) << "the checker filled it";
    *middle = 0;
    EXPECT_NE(as3_test_heap_fault(vm).find("was written"), std::string::npos);
    *middle = AS3_GC_FREE_FILL;
}

TEST_F(GrowableHeap, WhollyFreeChunksGoBackToTheHostPastThePacingsTarget) {
    // Collection suspended, 32 MB of large garbage makes the heap grow; a full collection frees it all.
    lumo_gc_set_suspended(vm, 1);
    for (int i = 0; i < 4096; i++) lumo_gc_alloc(vm, 1024);
    lumo_gc_set_suspended(vm, 0);
    uint32_t grown = vm->gc.chunk_bytes;
    ASSERT_GT(grown, 32u << 20);
    int frees = t->host->frees();
    lumo_gc_collect_full(vm);
    EXPECT_GT(t->host->frees(), frees) << "chunks went back to the host";
    uint64_t target = vm->gc.cycle_threshold + vm->gc.cycle_threshold / 4 + AS3_GC_HEAP_MARGIN;
    EXPECT_LE((uint64_t)vm->gc.chunk_bytes, target + AS3_GC_MAX_CHUNK_GROWTH);
    EXPECT_LT(vm->gc.chunk_bytes, grown / 4);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

TEST_F(FixedHeap, TheSweepMakesOneFreeBlockOfEachRunOfDeadBlocks) {
    lumo_gc_set_suspended(vm, 1);
    // Unreachable blocks of many sizes, one after another, then a reachable one and more unreachable.
    for (int i = 0; i < 50; i++) lumo_gc_alloc(vm, 4 + i % 7);
    As3Value *kept = as3vm_handle_alloc(vm, lumo_box_number(vm, 1.5), 0);
    for (int i = 0; i < 50; i++) lumo_gc_alloc(vm, 300 + i);
    lumo_gc_set_suspended(vm, 0);
    lumo_gc_collect_full(vm);
    std::map<uint8_t *, uint32_t> free = free_blocks(vm);
    uint8_t *number = (uint8_t *)as3_to_object(*kept);
    uint32_t around = 0;
    for (const auto &f : free) {
        if (f.first + f.second == number) around++;  // the run before the kept Number
        if (f.first == number + 32) around++;        // the run after it, merged with the heap's tail
    }
    EXPECT_EQ(around, 2u);
    EXPECT_EQ(vm->gc.free_blocks, (uint32_t)free.size());
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

// The sweep of a full collection links every free block again: a run takes in the listed blocks and tree
// nodes inside it, and a free block alone between live ones stays as it is, tree node or listed.
TEST_F(FixedHeap, TheSweepTakesFreeBlocksIntoItsRunsAndLeavesLoneOnesWhereTheyAre) {
    std::vector<As3Value *> kept;
    auto live = [&](uint32_t bytes) { kept.push_back(as3vm_handle_alloc(vm, as3_from_object(take(vm, bytes)), 0)); };
    As3ObjectHeader *run_tree = take(vm, 64);   // dead, then a tree node, then dead
    As3ObjectHeader *inner_node = take(vm, 2048);
    take(vm, 40);
    live(40);
    As3ObjectHeader *lone_node = take(vm, 3000);
    live(40);
    As3ObjectHeader *lone_listed = take(vm, 48);
    live(40);
    As3ObjectHeader *run_listed = take(vm, 56);  // dead, then a listed block, then dead
    As3ObjectHeader *inner_listed = take(vm, 40);
    take(vm, 32);
    live(40);
    for (As3ObjectHeader *b : {inner_node, lone_node, lone_listed, inner_listed}) lumo_gc_release_block(vm, b);
    ASSERT_EQ(as3_test_heap_fault(vm), "");
    lumo_gc_collect_full(vm);
    std::map<uint8_t *, uint32_t> free = free_blocks(vm);
    EXPECT_EQ(free[(uint8_t *)run_tree], 64u + 2048 + 40);
    EXPECT_EQ(free[(uint8_t *)lone_node], 3000u);
    EXPECT_EQ(free[(uint8_t *)lone_listed], 48u);
    EXPECT_EQ(free[(uint8_t *)run_listed], 56u + 40 + 32);
    EXPECT_EQ(free.count((uint8_t *)inner_node) + free.count((uint8_t *)inner_listed), 0u);
    uint32_t largest = 0;
    for (const auto &f : free) largest = std::max(largest, f.second);
    EXPECT_EQ(vm->gc.free_blocks, (uint32_t)free.size());
    EXPECT_EQ(vm->gc.largest_free, largest);
    EXPECT_EQ(as3_test_heap_fault(vm), "") << "lists, bitmap, tree and counts";
}

// Once the heap reaches what the pacing needs (the heap in use at which a cycle starts and a quarter more),
// it grows by a sixteenth at a time: the margin it keeps after a sweep is not grown into in one step.
TEST_F(GrowableHeap, GrowthPastThePacingsTargetTakesSmallSteps) {
    lumo_gc_set_suspended(vm, 1);  // every allocation old, and no cycle moves the threshold
    while (vm->gc.chunk_bytes < (4u << 20)) lumo_gc_alloc(vm, 128);
    uint64_t heap = vm->gc.chunk_bytes;
    // A threshold whose target lies a thirty-second past the heap: the next quarter step would pass it.
    vm->gc.cycle_threshold = (heap + heap / 32) * 4 / 5;
    uint64_t target = vm->gc.cycle_threshold + vm->gc.cycle_threshold / 4;
    while (vm->gc.chunk_bytes == heap) lumo_gc_alloc(vm, 128);
    EXPECT_GT(vm->gc.chunk_bytes, target - 64);
    EXPECT_LE(vm->gc.chunk_bytes, std::max(target, heap + heap / 16) + 512) << "grown from " << heap;
    lumo_gc_set_suspended(vm, 0);
}

// Records replaced at random over several cycles: freed blocks merge with their neighbours and requests
// take best fits, so the heap stays near twice its live data instead of growing with fragmentation.
TEST_F(GrowableHeap, ChurnOverCyclesKeepsTheHeapNearTwiceItsLiveData) {
    lumo_gc_set_checking(vm, 0);
    const uint32_t count = 12000;
    As3Value *live = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, count, (int32_t)count), 0);
    for (uint32_t i = 0; i < count; i++) as3_array_values((As3ValueArray *)as3_to_object(*live))[i] = AS3_NULL;
    uint32_t seed = 7;
    auto record = [&](uint32_t i) {
        char text[48];
        std::snprintf(text, sizeof text, "record %u of a churning heap", i);
        As3Value s = lumo_new_string_utf8(vm, text, -1);
        as3vm_root_push(vm, s);
        As3Value a = lumo_new_array_with_capacity(vm, 4 + i % 13, 0);
        as3vm_root_pop(vm);
        (void)s;
        return a;
    };
    for (uint32_t i = 0; i < count; i++) {
        As3Value r = record(i);
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*live);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[i], r);
    }
    lumo_gc_collect_full(vm);
    uint32_t live_bytes = vm->gc.live_bytes;
    uint32_t cycles = vm->gc.marking_cycles;
    uint32_t peak = 0;
    for (uint32_t i = 0; vm->gc.marking_cycles < cycles + 8 && i < 4000000; i++) {
        As3Value r = record(i);
        seed = seed * 1103515245u + 12345u;
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*live);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[(seed >> 8) % count], r);
        peak = std::max(peak, vm->gc.chunk_bytes);
    }
    ASSERT_GE(vm->gc.marking_cycles, cycles + 8);
    EXPECT_LE(peak, live_bytes * 5 / 2 + AS3_GC_HEAP_MARGIN + AS3_GC_MAX_CHUNK_GROWTH)
        << "live " << live_bytes << ", peak " << peak;
    lumo_gc_set_checking(vm, 1);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
}

}  // namespace
