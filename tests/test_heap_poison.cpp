// AddressSanitizer builds: the heaps, arenas and the scratch stack poison what they have not handed out,
// so that an access past a block, into a freed or free block, into a chunk's free space or below the
// scratch top is reported; exactly the requested bytes are open; and every host block goes back to the
// host unpoisoned. Skipped in other builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "lumo_arena.h"
#include "lumo_asan.h"
#include "lumo_heap.h"
#include "lumo_player.h"

namespace {

// An overrun into the closed end of a partly open 8-byte granule that is followed by an open one is
// reported as an unknown crash; every other access here as a use after poison.
const char kPoisoned[] = "AddressSanitizer: (use-after-poison|unknown-crash)";

// Single-byte accesses the compiler cannot drop.
void write_byte(void *p) { *(volatile uint8_t *)p = 1; }
void read_byte(const void *p) { (void)*(const volatile uint8_t *)p; }

// __asan_region_is_poisoned returns the first poisoned address in the range, or null when there is
// none, so null means the whole range may be accessed. Without AddressSanitizer there is nothing
// to ask and the answer is true, which just keeps the file compiling.
bool open_bytes(const void *p, size_t n) {
#if LUMO_ASAN
    return __asan_region_is_poisoned(const_cast<void *>(p), n) == nullptr;
#else
    (void)p;
    (void)n;
    return true;
#endif
}
bool is_poisoned(const void *p) { return LUMO_IS_POISONED(p) != 0; }

// A macro, because GTEST_SKIP returns from the function it is expanded in. Inside a helper
// function it would leave the helper and let the caller run on.
#define SKIP_WITHOUT_ASAN() \
    if (!LUMO_ASAN) GTEST_SKIP() << "the heaps poison memory only in AddressSanitizer builds"

struct Access {
    const char *what;
    // EXPECT_DEATH runs this in a child process, so the blocks it allocates do not reach the
    // parent's heap. The next entry therefore starts from the state SetUp left.
    std::function<void()> touch;  // sets up and makes one access that must be reported
};

class HeapPoisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_ASAN();
        heap = lumo_heap_create(host.table(), 0);
        ASSERT_NE(heap, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when heap is still null.
        if (heap) lumo_heap_destroy(host.table(), heap);
    }
    // The default category 1 sends even tiny requests to pool blocks. Tests that want a cell pass
    // category 0 with a size of at most 8.
    uint8_t *alloc(size_t size, uint32_t category = 1) {
        return (uint8_t *)lumo_heap_alloc(heap, size, category, __FILE__, __LINE__);
    }
    void free_block(void *p) { lumo_heap_free_raw(heap, p); }
    // Returns the first live host block that is not the heap's own, or null if there is none. The
    // result is the wanted pool just as long as the heap holds a single other host block, so
    // callers make one small allocation first.
    const uint8_t *pool_of(const void *heap_header) const {
        for (const void *b : host.live())
            if (b != heap_header) return (const uint8_t *)b;
        return nullptr;
    }
    // The heap lives in blocks from this allocator. TearDown destroys the heap while the fixture's
    // members still exist.
    CountingAllocator host;
    LumoHeap *heap = nullptr;
};

TEST_F(HeapPoisonTest, AccessesOutsideWhatWasHandedOutAreReported) {
    const std::vector<Access> accesses = {
        {"one byte past a 24-byte pool block", [&] { write_byte(alloc(24) + 24); }},
        {"the last usable byte of a 24-byte request", [&] { write_byte(alloc(24) + 31); }},
        {"one byte past a 32-byte block: the next block's head",
         [&] {
             // A 32-byte request leaves no unused tail, so p + 32 is already the head of the block
             // allocated next. With 24 bytes the same offset arithmetic would first cross closed
             // bytes of the block itself.
             uint8_t *p = alloc(32);
             alloc(32);
             write_byte(p + 32);
         }},
        {"the header before a block", [&] { read_byte(alloc(100) - 1); }},
        {"a freed block",
         [&] {
             uint8_t *p = alloc(24);
             alloc(24);  // keeps the pool
             free_block(p);
             read_byte(p);
         }},
        {"a freed block merged with a free neighbour",
         [&] {
             uint8_t *a = alloc(200), *b = alloc(200);
             // Stays allocated so that the pool is not emptied when a and b are freed. With a
             // already free, freeing b is what triggers the merge.
             alloc(200);
             free_block(a);
             free_block(b);
             read_byte(b + 100);
         }},
        {"the free rest of a pool", [&] { write_byte(alloc(24) + 200); }},
        {"the pool's end sentinel",
         [&] {
             alloc(24);
             // Word 4 at the start of the pool is read as a pointer and followed to the sentinel.
             // The index is tied to the pool's layout and has to change with it.
             read_byte(((const uint8_t *const *)pool_of(heap))[4]);
         }},
        {"the pool's last byte",
         [&] {
             alloc(24);
             // A pool spans 32768 bytes, so its last byte is at offset 32767.
             read_byte(pool_of(heap) + 32767);
         }},
        {"the words before a pool's first block", [&] { read_byte(alloc(24) - 20); }},
        {"one byte past a cell: the next cell's header",
         [&] {
             alloc(8, 0);
             // Cells are handed out from high addresses to low ones. The second cell lies below
             // the first, and lower + 8 falls on the first cell's header.
             uint8_t *lower = alloc(8, 0);
             write_byte(lower + 8);
         }},
        {"a freed cell",
         [&] {
             uint8_t *c = alloc(8, 0);
             // Keeps a cell of the slab in use, so that freeing c does not leave the slab empty.
             alloc(8, 0);
             free_block(c);
             read_byte(c);
         }},
        {"a slab's unused cell", [&] { read_byte(alloc(4, 0) - 16); }},
        {"one byte past a direct block's request", [&] { write_byte(alloc(70000) + 70000); }},
        {"the words before a direct block", [&] { read_byte(alloc(70000) - 8); }},
        {"one byte past a tracked block",
         [&] { write_byte((uint8_t *)lumo_heap_alloc_tracked(heap, 40, 2, "f", 1, nullptr, 0) + 40); }},
        {"the words before a tracked block",
         [&] { read_byte((uint8_t *)lumo_heap_alloc_tracked(heap, 40, 2, "f", 1, nullptr, 0) - 16); }},
        {"a block shrunk by a move",
         [&] {
             // Going from 1000 to 100 bytes moves the block, while 1008 to 600 in the realloc test
             // stays in place. The write goes through the returned pointer, so it tests the new
             // block's end and not the freed old one.
             uint8_t *p = (uint8_t *)lumo_heap_realloc(heap, alloc(1000), 100, 1);
             write_byte(p + 100);
         }},
    };
    for (const Access &a : accesses) EXPECT_DEATH(a.touch(), kPoisoned) << a.what;
}

TEST_F(HeapPoisonTest, ExactlyTheRequestedBytesAreOpen) {
    struct Case {
        size_t size;
        uint32_t category;
    };
    // Blocks of the first levels, a category-carrying tiny request (9 bytes), the largest pool block, a
    // direct block.
    for (Case c : {Case{9, 1}, Case{24, 1}, Case{33, 3}, Case{240, 1}, Case{1001, 2}, Case{65279, 1},
                   Case{65280, 1}, Case{100003, 4}}) {
        uint8_t *p = alloc(c.size, c.category);
        ASSERT_NE(p, nullptr);
        memset(p, 0xAB, c.size);
        EXPECT_TRUE(open_bytes(p, c.size)) << c.size;
        // Sizes that are not multiples of 8 end inside a granule. For 9 bytes, the first granule
        // is fully open and the second has one open byte, so p + 9 is closed although it shares a
        // granule with p + 8.
        EXPECT_TRUE(is_poisoned(p + c.size)) << c.size;
        EXPECT_TRUE(is_poisoned(p - 1)) << c.size;
        free_block(p);
        EXPECT_TRUE(is_poisoned(p)) << c.size;
    }
    // Cells are the exception to exact opening: a 3-byte request opens all 8 bytes, so an overrun
    // into bytes 3 to 7 is not reported.
    uint8_t *cell = alloc(3, 0);
    EXPECT_TRUE(open_bytes(cell, 8)) << "a cell is open for its 8 bytes";
    EXPECT_TRUE(is_poisoned(cell - 1));
    free_block(cell);
    EXPECT_TRUE(is_poisoned(cell));

    // 77 bytes end five bytes into a granule. Both edges must be closed even when the block
    // carries extra tracking data.
    uint8_t *t = (uint8_t *)lumo_heap_alloc_tracked(heap, 77, 5, "f.cpp", 9, "extra", 5);
    EXPECT_TRUE(open_bytes(t, 77));
    EXPECT_TRUE(is_poisoned(t + 77));
    EXPECT_TRUE(is_poisoned(t - 1));
    free_block(t);
}

TEST_F(HeapPoisonTest, ReallocCopiesTheRequestAndOpensTheNewSize) {
    uint8_t *p = alloc(24);
    // Values 1 to 24 are all non-zero, so a new block that was merely zeroed would not pass the
    // comparison below.
    for (int i = 0; i < 24; i++) p[i] = uint8_t(i + 1);
    // Grown in a new block: the 24 requested bytes are copied, not the poisoned rest of the old block.
    uint8_t *q = (uint8_t *)lumo_heap_realloc(heap, p, 1000, 1);
    ASSERT_NE(q, p);
    for (int i = 0; i < 24; i++) ASSERT_EQ(q[i], uint8_t(i + 1));
    EXPECT_TRUE(open_bytes(q, 1000));
    // The block can hold 1008 bytes, but 1000 were requested, so bytes 1000 to 1007 stay closed
    // until a realloc asks for them.
    EXPECT_TRUE(is_poisoned(q + 1000));
    // Grown in place (1000 to its usable 1008): the new bytes open.
    EXPECT_EQ(lumo_heap_realloc(heap, q, 1008, 1), q);
    EXPECT_TRUE(open_bytes(q, 1008));
    // Shrunk in place: the usable size stays, and so do the open bytes.
    EXPECT_EQ(lumo_heap_realloc(heap, q, 600, 1), q);
    EXPECT_TRUE(open_bytes(q, 1008));
    // A direct block grown in place and moved.
    uint8_t *d = alloc(70000);
    EXPECT_EQ(lumo_heap_realloc(heap, d, 70004, 1), d);
    EXPECT_TRUE(open_bytes(d, 70004));
    EXPECT_TRUE(is_poisoned(d + 70004));
    memset(d, 7, 70004);
    uint8_t *moved = (uint8_t *)lumo_heap_realloc(heap, d, 200000, 1);
    ASSERT_NE(moved, d);
    // Byte 70003 is one of the four added by the growth in place. It survives the move only if the
    // copy uses the updated size 70004 and not the first request of 70000.
    EXPECT_EQ(moved[70003], 7);
    free_block(moved);
    free_block(q);
}

// There is no explicit check for stray reads: if the walk touched a poisoned payload,
// AddressSanitizer would abort the test.
TEST_F(HeapPoisonTest, TheWalkReadsOnlyHeadsAndTheHeapKeepsWorking) {
    std::vector<void *> blocks;
    // Sizes run from 0 to below 3000 and categories cycle through 0, 1 and 2, so the walk meets a
    // mix of block kinds.
    for (size_t i = 0; i < 300; i++) blocks.push_back(alloc(i * 37 % 3000, uint32_t(i % 3)));
    blocks.push_back(alloc(80000));
    blocks.push_back(lumo_heap_alloc_tracked(heap, 50, 4, "w.cpp", 3, "x", 1));
    // Indices divisible by 3 are the category 0 blocks, plus index 300, the 80000-byte direct
    // block. The walk then sees categories 1 and 2 and the tracked block, among free gaps. The
    // last loop frees exactly the other indices.
    for (size_t i = 0; i < blocks.size(); i += 3) free_block(blocks[i]);
    size_t seen = 0;
    lumo_heap_walk(
        heap, [](void *user, const LumoBlockInfo *) { ++*(size_t *)user; }, &seen);
    EXPECT_GT(seen, 0u);
    for (size_t i = 0; i < blocks.size(); i++)
        if (i % 3) free_block(blocks[i]);
    EXPECT_LE(lumo_heap_blocks_in_use(heap), 1u) << "at most the spare slab";
}

// A host allocator that checks, when a block comes back, that nothing of it is still poisoned.
class CheckingHost {
public:
    CheckingHost() {
        // The table points back at this object, so a CheckingHost must not be copied or moved
        // while a heap uses its table.
        table_.user = this;
        table_.alloc = [](void *user, size_t size, size_t *actual) -> void * {
            CheckingHost *self = (CheckingHost *)user;
            // The size is rounded up to a multiple of 16 for the aligned allocation, for example
            // 4097 to 4112. The caller is told the unrounded size, and the check on return covers
            // that same range.
            void *block = test_aligned_alloc((size + 15) & ~size_t(15));
            if (block) self->sizes_[block] = size;
            if (actual) *actual = size;
            return block;
        };
        table_.free = [](void *user, void *block) {
            CheckingHost *self = (CheckingHost *)user;
            auto it = self->sizes_.find(block);
            // A pointer that was not handed out here, null included, is ignored: it is neither
            // counted nor freed.
            if (it == self->sizes_.end()) return;
            self->frees_++;
            // Must come before test_aligned_free, because AddressSanitizer poisons freed memory
            // itself and the check would then fail for every block.
            if (!open_bytes(block, it->second)) self->poisoned_++;
            self->sizes_.erase(it);
            test_aligned_free(block);
        };
    }
    const LumoAllocator *table() const { return &table_; }
    int frees() const { return frees_; }
    int poisoned() const { return poisoned_; }
    size_t live() const { return sizes_.size(); }

private:
    LumoAllocator table_;
    std::map<void *, size_t> sizes_;
    int frees_ = 0;
    int poisoned_ = 0;
};

TEST(HeapPoisonHost, EveryHostBlockGoesBackUnpoisoned) {
    SKIP_WITHOUT_ASAN();
    CheckingHost host;
    LumoHeap *heap = lumo_heap_create(host.table(), 0);
    ASSERT_NE(heap, nullptr);
    // Emptied pools and freed direct blocks go back one by one.
    std::vector<void *> blocks;
    for (int i = 0; i < 200; i++) blocks.push_back(lumo_heap_alloc(heap, size_t(i) * 131 % 4000, 1, nullptr, 0));
    blocks.push_back(lumo_heap_alloc(heap, 90000, 1, nullptr, 0));
    blocks.push_back(lumo_heap_alloc_tracked(heap, 70000, 1, "t", 1, nullptr, 0));
    for (void *p : blocks) lumo_heap_free_raw(heap, p);
    int freed_one_by_one = host.frees();
    // The 90000-byte block and the tracked 70000-byte one are direct and account for two returns.
    // A third one shows that at least one emptied pool went back as well.
    EXPECT_GT(freed_one_by_one, 2);
    // The rest goes back when the heap is destroyed with blocks, cells and arena chunks still in use.
    for (int i = 0; i < 100; i++) lumo_heap_alloc(heap, size_t(i) * 97 % 5000, uint32_t(i % 2), nullptr, 0);
    lumo_heap_alloc(heap, 100000, 1, nullptr, 0);
    lumo_heap_alloc_tracked(heap, 30, 1, "t", 2, "abc", 3);
    LumoArena *arena = lumo_arena_create(4096, 4096, heap);
    // The sizes run from 100 to 1050 and add up to 11500 bytes, more than two 4096-byte chunks can
    // hold, so the arena has to take several chunks from the heap.
    for (int i = 0; i < 20; i++) lumo_arena_alloc(arena, 100 + size_t(i) * 50);
    // The arena is not destroyed first, so its chunks are reclaimed along with the heap that
    // supplied them.
    lumo_heap_destroy(host.table(), heap);
    EXPECT_GT(host.frees(), freed_one_by_one);
    EXPECT_EQ(host.live(), 0u);
    EXPECT_EQ(host.poisoned(), 0) << "host blocks returned with poisoned bytes";
}

class ArenaPoisonTest : public HeapPoisonTest {
protected:
    void SetUp() override {
        HeapPoisonTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone. Without this test the
        // code would go on to create an arena on a null heap.
        if (IsSkipped()) return;
        arena = lumo_arena_create(8192, 8192, heap);
        ASSERT_NE(arena, nullptr);
    }
    void TearDown() override {
        // The arena's chunks belong to the heap, so the arena has to go before the base class
        // destroys the heap.
        if (arena) lumo_arena_destroy(arena);
        HeapPoisonTest::TearDown();
    }
    LumoArena *arena = nullptr;
};

TEST_F(ArenaPoisonTest, AccessesOutsideArenaBlocksAreReported) {
    const std::vector<Access> accesses = {
        {"one byte past an arena block",
         [&] {
             // Arenas allocate downwards, so this block lies above the 5-byte one. The overrun
             // hits the closed tail of a granule with an open granule after it, the case that
             // needs unknown-crash in kPoisoned.
             lumo_arena_alloc(arena, 8);
             write_byte((uint8_t *)lumo_arena_alloc(arena, 5) + 5);
         }},
        {"the chunk's free space below the newest block",
         [&] { read_byte((uint8_t *)lumo_arena_alloc(arena, 16) - 1); }},
        {"the padding under an aligned block's predecessor",
         [&] {
             uint8_t *c = (uint8_t *)lumo_arena_alloc(arena, 8);  // leaves the top 8 modulo 16
             uint8_t *d = (uint8_t *)lumo_arena_alloc_aligned(arena, 16, 16);
             // With c at 8 modulo 16, c - 16 is also 8 modulo 16 and is rounded down to c - 24.
             // The block d ends at c - 8, which leaves 8 bytes of closed padding below c, and d +
             // 16 is the first of them.
             EXPECT_EQ(d, c - 24);
             write_byte(d + 16);
         }},
        {"past a block that needed its own chunk",
         [&] { write_byte((uint8_t *)lumo_arena_alloc(arena, 20000) + 20000); }},
    };
    for (const Access &a : accesses) EXPECT_DEATH(a.touch(), kPoisoned) << a.what;
}

TEST_F(ArenaPoisonTest, BlocksAreOpenExactlyAndTheFreeSpaceIsNot) {
    std::vector<std::pair<uint8_t *, size_t>> blocks;
    for (size_t size : {1, 5, 8, 13, 100, 1000, 3000}) {
        uint8_t *p = (uint8_t *)lumo_arena_alloc(arena, size);
        ASSERT_NE(p, nullptr);
        memset(p, 0x5A, size);
        blocks.push_back({p, size});
        // Checked right after the allocation, while the byte below p is still free space. A later
        // block may end there and open it.
        EXPECT_TRUE(is_poisoned(p - 1)) << size;
    }
    // Repeated once all blocks exist, to show that carving out later ones did not close any part
    // of the earlier ones.
    for (auto &b : blocks) EXPECT_TRUE(open_bytes(b.first, b.second)) << b.second;
    // Offsets modulo the alignment still open the whole block.
    uint8_t *o = (uint8_t *)lumo_arena_alloc_at(arena, 10, 16, 4);
    memset(o, 1, 10);
    EXPECT_TRUE(open_bytes(o, 10));
}

class ScratchPoisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_ASAN();
        player = lumo_create_record(host.table(), 0);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        if (player) lumo_destroy_record(player);
    }
    // The scratch stack grows downwards: the newest block has the lowest address, and the first
    // one lies at the area's end.
    uint8_t *temp(size_t size) { return (uint8_t *)lumo_temp_alloc(player, size); }
    CountingAllocator host;
    Lumo *player = nullptr;
};

TEST_F(ScratchPoisonTest, AccessesOutsideScratchBlocksAreReported) {
    const std::vector<Access> accesses = {
        {"one byte past a scratch block", [&] { read_byte(temp(5) + 5); }},
        {"the free part below the top",
         [&] {
             temp(24);
             read_byte(temp(16) - 1);
         }},
        {"a freed scratch block",
         [&] {
             uint8_t *p = temp(40);
             // Freeing takes a size and no pointer, so it releases the newest block and must be
             // given the size that block was allocated with.
             lumo_temp_free(player, 40);
             read_byte(p);
         }},
        {"past the scratch area's end", [&] { read_byte(temp(8) + 8); }},
    };
    for (const Access &a : accesses) EXPECT_DEATH(a.touch(), kPoisoned) << a.what;
}

TEST_F(ScratchPoisonTest, NestedBlocksOpenAndCloseInOrder) {
    // The declarators are evaluated left to right, so a is the oldest and highest block and c the
    // newest and lowest. The frees below must run in the opposite order with the same sizes.
    uint8_t *a = temp(100), *b = temp(7), *c = temp(3000);
    memset(a, 1, 100);
    memset(b, 2, 7);
    memset(c, 3, 3000);
    EXPECT_TRUE(is_poisoned(c - 1));
    // Seven bytes leave one byte of their granule unused, and b + 7 is that byte, closed although
    // a lies just above.
    EXPECT_TRUE(is_poisoned(b + 7));
    lumo_temp_free(player, 3000);
    EXPECT_TRUE(is_poisoned(c));
    EXPECT_TRUE(open_bytes(b, 7));
    lumo_temp_free(player, 7);
    lumo_temp_free(player, 100);
    EXPECT_TRUE(is_poisoned(a));
    // The whole area, then all of it free again.
    uint8_t *all = temp(LUMO_SCRATCH_SIZE);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(open_bytes(all, LUMO_SCRATCH_SIZE));
    lumo_temp_free(player, LUMO_SCRATCH_SIZE);
    // Both ends are tested, since closing just the part near the top would leave the other end
    // open.
    EXPECT_TRUE(is_poisoned(all) && is_poisoned(all + LUMO_SCRATCH_SIZE - 1));
}

}  // namespace
