// Arenas (creation sizes, carving from the top, alignment and offsets, own chunks for large requests and
// the doubling, retiring chunks, requests too large to be met) and the scratch stack of a player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_allocator.h"
#include "lumo_arena.h"
#include "lumo_player.h"

namespace {

// Runs the arena and the player's scratch stack against a CountingAllocator and compares pointers,
// counters and list lengths with worked-out values. ArenaTest builds a heap in SetUp, a test
// creates its arena through make(), and TearDown destroys the arena before checking that the heap
// has no block left, so each test doubles as a leak check. ScratchTest creates a player and
// collects warnings in a file-level vector through a callback, which expect_refused() reads after
// a failed request. Many expected values depend on earlier allocations in the same test, so the
// order of the calls matters.
class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        heap = lumo_heap_create(host.table(), 0);
        ASSERT_NE(heap, nullptr);
    }
    void TearDown() override {
        if (arena) lumo_arena_destroy(arena);
        EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u) << "the arena returns its chunks and header";
        lumo_heap_destroy(host.table(), heap);
    }
    // Stores the arena in the fixture so that TearDown destroys it; a second call in one test
    // would drop the first arena and fail the leak check.
    LumoArena *make(size_t chunk, size_t first) {
        arena = lumo_arena_create(chunk, first, heap);
        return arena;
    }
    size_t retired() const {
        size_t n = 0;
        for (LumoArenaChunk *c = arena->retired; c; c = c->next) n++;
        return n;
    }
    // Walks the list itself, so tests can compare its length with the arena's own chunks_with_room
    // counter.
    size_t with_room() const {
        size_t n = 0;
        for (LumoArenaChunk *c = arena->chunks; c; c = c->next) n++;
        return n;
    }
    CountingAllocator host;
    LumoHeap *heap = nullptr;
    // Stays null in CreationSizes, which destroys its own arenas, so TearDown has nothing to
    // destroy twice.
    LumoArena *arena = nullptr;
};

TEST_F(ArenaTest, CreationSizes) {
    struct Case {
        size_t chunk, first, largest, next;
    };
    // Sizes below 64 are raised to 64 and a first size of 0 takes the chunk size. The last case
    // shows that the first size is not capped: 5000 stays although the largest chunk is 64.
    for (Case c : {Case{8192, 8192, 8192, 8192}, Case{0, 0, 64, 64}, Case{65536, 0, 65536, 65536},
                   Case{1000, 10, 1000, 64}, Case{10, 5000, 64, 5000}}) {
        LumoArena *a = lumo_arena_create(c.chunk, c.first, heap);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->largest_chunk, c.largest) << c.chunk << "," << c.first;
        EXPECT_EQ(a->next_chunk, c.next) << c.chunk << "," << c.first;
        EXPECT_EQ(a->retire_threshold, c.largest / 512);
        EXPECT_EQ(a->alignment, 8u);
        EXPECT_EQ(a->bytes_taken, 96u);
        EXPECT_EQ(a->chunk_count, 0u);
        EXPECT_EQ(a->chunks, nullptr);
        EXPECT_EQ(a->owns_header, 1u);
        EXPECT_EQ(lumo_heap_category(a), 1u) << "the header is a staticblock";
        EXPECT_GE(lumo_heap_usable_size(a), 96u);
        lumo_arena_destroy(a);
    }
    EXPECT_EQ(lumo_arena_header_size(), 96u);
    // With the host refusing memory the header cannot be had, and creation reports null.
    host.fail_from(1);
    EXPECT_EQ(lumo_arena_create(8192, 8192, heap), nullptr);
}

TEST_F(ArenaTest, BlocksAreCarvedDownwardFromTheTop) {
    make(8192, 8192);
    uint8_t *a = (uint8_t *)lumo_arena_alloc(arena, 8);
    ASSERT_NE(arena->chunks, nullptr);
    uint8_t *chunk = (uint8_t *)arena->chunks;
    EXPECT_EQ(lumo_heap_category(chunk), 1u);
    EXPECT_EQ(arena->chunks->capacity, 8192u - 32u);
    EXPECT_EQ(a, chunk + 8192 - 8);
    EXPECT_EQ(arena->bytes_taken, 96u + 8192u);
    // From offset 8184, 5 bytes lead to 8179, which rounds down to 8176, 8 below the previous
    // block.
    uint8_t *b = (uint8_t *)lumo_arena_alloc(arena, 5);
    EXPECT_EQ(b, a - 8) << "default alignment 8";
    // The top is now 0 modulo 16; one more 8-byte block makes it 8 modulo 16.
    uint8_t *c = (uint8_t *)lumo_arena_alloc(arena, 8);
    EXPECT_EQ((uintptr_t)c % 16, 8u);
    // From offset 8168, 16 bytes lead to 8152, which is 8 modulo 16, so the block moves down to
    // 8144, 24 below c.
    uint8_t *d = (uint8_t *)lumo_arena_alloc_aligned(arena, 16, 16);
    EXPECT_EQ(d, c - 24) << "alignment 16 from a top 8 modulo 16 lands 8 bytes lower";
    EXPECT_EQ(lumo_arena_bytes_requested(arena), 8u + 5u + 8u + 16u);
    EXPECT_EQ(arena->chunk_count, 1u);
}

TEST_F(ArenaTest, AlignmentAndOffset) {
    make(8192, 8192);
    for (size_t alignment : {1, 2, 4, 8, 16, 32, 64, 256, 1024}) {
        void *p = lumo_arena_alloc_aligned(arena, 100, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % alignment, 0u) << alignment;
    }
    // The offset asks for an address that is 4 past a multiple of 16, not for one that is aligned
    // itself.
    uint8_t *o = (uint8_t *)lumo_arena_alloc_at(arena, 10, 16, 4);
    EXPECT_EQ((uintptr_t)o % 16, 4u);
    uint8_t *w = (uint8_t *)lumo_arena_alloc_at(arena, 10, 16, 20);
    EXPECT_EQ((uintptr_t)w % 16, 4u) << "the offset is taken modulo the alignment";
    EXPECT_LE(w + 10, o);
    EXPECT_EQ((uintptr_t)lumo_arena_alloc_aligned(arena, 3, 0) % 8, 0u) << "0 means the default";
    EXPECT_EQ(lumo_arena_alloc_aligned(arena, 10, 24), nullptr) << "not a power of two";
}

TEST_F(ArenaTest, LargeRequestsGetTheirOwnChunkAndDoubleTheNextChunkSize) {
    make(65536, 8192);
    lumo_arena_alloc(arena, 100);
    EXPECT_EQ(arena->next_chunk, 8192u) << "an ordinary chunk does not double it";
    struct Step {
        size_t size, chunk, next;
    };
    uint64_t taken = arena->bytes_taken;
    // 10,000 exceeds the current 8,192, so it gets 10,000 + 8 + 32 = 10,040 bytes and next_chunk
    // becomes 16,384. 70,000 finds next_chunk already at the largest size, 65,536, where it stays.
    for (Step s : {Step{10000, 10040, 16384}, Step{20000, 20040, 32768}, Step{40000, 40040, 65536},
                   Step{70000, 70040, 65536}}) {
        void *p = lumo_arena_alloc(arena, s.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(arena->chunks->top, (uint8_t *)p);
        EXPECT_EQ(arena->bytes_taken - taken, s.chunk) << "size + alignment + 32: " << s.size;
        EXPECT_EQ(arena->next_chunk, s.next) << s.size;
        EXPECT_EQ(arena->retire_threshold, s.next / 512);
        taken = arena->bytes_taken;
    }
    EXPECT_EQ(arena->chunk_count, 5u);
}

TEST_F(ArenaTest, NearlyFullChunksAreRetired) {
    make(8192, 8192);
    lumo_arena_alloc(arena, 10);
    // The threshold starts at 8192 / 512 = 16, and 10 lies between 8192 / 1024 = 8 and 16, so it
    // becomes the new threshold.
    EXPECT_EQ(arena->retire_threshold, 10u) << "a smaller size above largest / 1024 lowers the threshold";
    lumo_arena_alloc(arena, 8168 - 16 - 8);  // leaves 8 bytes of free space
    EXPECT_EQ(arena->chunk_count, 1u);
    // The first chunk cannot hold 100 bytes, so a second is made and the first leaves the list
    // that allocations search.
    lumo_arena_alloc(arena, 100);
    EXPECT_EQ(arena->chunk_count, 2u);
    EXPECT_EQ(retired(), 1u) << "free space below the threshold: retired";
    EXPECT_EQ(with_room(), 1u);
    EXPECT_EQ(arena->chunks_with_room, 1u);
}

TEST_F(ArenaTest, AtMostFourChunksKeepRoom) {
    make(8192, 8192);
    std::vector<LumoArenaChunk *> made;
    for (int i = 0; i < 4; i++) {
        lumo_arena_alloc(arena, 7100);  // each leaves 1,064 bytes, too few for the next 7,100
        made.push_back(arena->chunks);
    }
    EXPECT_EQ(with_room(), 4u);
    EXPECT_EQ(retired(), 0u);
    lumo_arena_alloc(arena, 7100);
    EXPECT_EQ(arena->chunk_count, 5u);
    EXPECT_EQ(retired(), 1u) << "four chunks with room: the one with least space goes";
    EXPECT_EQ(arena->chunks_with_room, 4u);
    EXPECT_EQ(with_room(), 4u);
    // A block that fits an older chunk is placed there.
    LumoArenaChunk *newest = arena->chunks;
    uint8_t *top = newest->top;
    // 1,000 is a multiple of 8, so no padding is added and the block ends exactly at the old top
    // of the newest chunk.
    void *p = lumo_arena_alloc(arena, 1000);
    EXPECT_EQ((uint8_t *)p + 1000, top);
    EXPECT_EQ(arena->chunk_count, 5u);
    EXPECT_NE(lumo_arena_alloc(arena, 1000), nullptr);
    EXPECT_EQ(arena->chunk_count, 5u) << "the second 1,000 goes into an older chunk";
}

TEST_F(ArenaTest, HugeRequestsFailWithoutTakingATinyChunk) {
    make(8192, 8192);
    lumo_arena_alloc(arena, 64);
    uint64_t requested = arena->bytes_requested;
    uint32_t blocks = lumo_heap_blocks_in_use(heap);
    // Adding alignment and header to the largest sizes wraps: SIZE_MAX - 8 + 8 + 32 gives 31,
    // which would pass as a tiny chunk. SIZE_MAX / 2 does not wrap and has to fail by its size.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 40, SIZE_MAX - 1000, SIZE_MAX / 2}) {
        EXPECT_EQ(lumo_arena_alloc(arena, size), nullptr) << size;
        EXPECT_EQ(lumo_arena_alloc_at(arena, size, 64, 63), nullptr) << size;
    }
    EXPECT_EQ(arena->bytes_requested, requested);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), blocks);
    // A refused chunk gives null and forgets the request.
    host.fail_from(1);
    // 100,000 cannot fit the existing 8,192-byte chunk, so this needs a new one from the host.
    EXPECT_EQ(lumo_arena_alloc(arena, 100000), nullptr);
    EXPECT_EQ(arena->bytes_requested, requested);
    EXPECT_EQ(arena->chunk_count, 1u);
}

TEST_F(ArenaTest, DestroyReturnsRetiredChunksToo) {
    make(4096, 4096);
    // Sizes climb from 100 to 4,853, so the run mixes shared chunks with requests too large for a
    // 4,096-byte chunk.
    for (int i = 0; i < 50; i++) lumo_arena_alloc(arena, 100 + i * 97 % 5000);
    EXPECT_GT(retired(), 0u);
    EXPECT_GT(lumo_heap_blocks_in_use(heap), 1u);
    // TearDown destroys it and checks the heap is empty.
}

struct Warning {
    Lumo *player;
    LumoResult code;
    std::string text;
};
// Shared by all scratch tests, because the callback is a plain function; SetUp empties it between
// tests.
std::vector<Warning> warnings;
void record_warning(void *, Lumo *player, LumoResult code, const char *text) {
    // Copies the text, so the record does not depend on the caller's buffer, and replaces null,
    // from which std::string must not be built.
    warnings.push_back({player, code, text ? text : ""});
}

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        warnings.clear();
        LumoSetWarningCallback(record_warning, nullptr);
        player = lumo_create_record(host.table(), 0);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        lumo_destroy_record(player);
        EXPECT_EQ(host.live_blocks(), 0u);
        LumoSetWarningCallback(nullptr, nullptr);
    }
    // Requires a null result, an unmoved top and exactly one warning. It clears the vector first,
    // so warnings from earlier steps do not count.
    void expect_refused(size_t size) {
        warnings.clear();
        uint32_t top = player->scratch_top;
        EXPECT_EQ(lumo_temp_alloc(player, size), nullptr) << size;
        EXPECT_EQ(player->scratch_top, top) << size;
        ASSERT_EQ(warnings.size(), 1u) << size;
        EXPECT_EQ(warnings[0].code, 499);
        EXPECT_EQ(warnings[0].player, player);
        EXPECT_NE(warnings[0].text.find("Internal temporary allocation failed - bug in Lumo"), std::string::npos)
            << warnings[0].text;
    }
    CountingAllocator host;
    Lumo *player = nullptr;
};

TEST_F(ScratchTest, TheWholeAreaAndNotOneByteMore) {
    // scratch_top counts the free bytes and blocks come off the high end, so taking all 73,728
    // returns the base and leaves 0.
    uint8_t *all = (uint8_t *)lumo_temp_alloc(player, 73728);
    EXPECT_EQ(all, player->scratch_base);
    EXPECT_EQ(player->scratch_top, 0u);
    all[0] = 1;
    all[73727] = 2;
    expect_refused(1);
    lumo_temp_free(player, 73728);
    EXPECT_EQ(player->scratch_top, 73728u);
    expect_refused(73729);
    EXPECT_TRUE(lumo_temp_alloc(player, 73728 - 7) != nullptr) << "rounds up to exactly the area";
    lumo_temp_free(player, 73728 - 7);
}

TEST_F(ScratchTest, LastInFirstOutInStepsOfEight) {
    uint8_t *base = player->scratch_base;
    uint8_t *a = (uint8_t *)lumo_temp_alloc(player, 5);
    EXPECT_EQ(a, base + 73728 - 8);
    uint8_t *b = (uint8_t *)lumo_temp_alloc(player, 16);
    EXPECT_EQ(b, a - 16);
    uint8_t *z = (uint8_t *)lumo_temp_alloc(player, 0);
    EXPECT_EQ(z, b) << "a size of 0 takes nothing";
    // Free takes a size and no pointer, so callers must give back the requested sizes in reverse
    // order; 5 is rounded to 8 here as it was on allocation.
    lumo_temp_free(player, 0);
    lumo_temp_free(player, 16);
    EXPECT_EQ(player->scratch_top, 73728u - 8u);
    lumo_temp_free(player, 5);
    EXPECT_EQ(player->scratch_top, 73728u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ScratchTest, FreeNeverRaisesTheTopPastTheSize) {
    // Nothing is taken yet, so each free must leave the top at the area's size, even where
    // rounding SIZE_MAX - 3 up to 8 would wrap.
    for (size_t size : {size_t(8), size_t(100), size_t(73728), size_t(73729), SIZE_MAX - 3, SIZE_MAX}) {
        lumo_temp_free(player, size);
        EXPECT_EQ(player->scratch_top, 73728u) << size;
    }
    lumo_temp_alloc(player, 1000);
    lumo_temp_free(player, 5000);
    EXPECT_EQ(player->scratch_top, 73728u);
}

TEST_F(ScratchTest, HugeSizesAreRefusedNotWrapped) {
    lumo_temp_alloc(player, 64);
    // SIZE_MAX - 6 wraps to 0 when rounded up to 8, while 2^32 + 8 would shrink to 8 if cut to the
    // 32 bits of scratch_top. Either would look like a small request.
    for (size_t size : {SIZE_MAX, SIZE_MAX - 6, SIZE_MAX - 7, size_t(1) << 32, (size_t(1) << 32) + 8})
        expect_refused(size);
    lumo_temp_free(player, 64);
}

}  // namespace
