// The heap core: block layouts and kinds, size classes, slabs, pools, direct blocks, realloc, cross-heap
// frees, the heap walk, the global heap under four threads, and requests too large to be met.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "counting_allocator.h"
#include "lumo_asan.h"
#include "lumo_asan.h"
#include "lumo_heap.h"
#include "lumo_platform.h"

namespace {

// The heap's own words are poisoned in sanitizer builds; the tests read them unchecked, as the heap does.
LUMO_NO_ASAN uint64_t word_before(const void *p, int n) { return ((const uint64_t *)p)[-n]; }
// Distance n counts whole 8-byte words back from the user area, so 1 is the word just before it.
// The low three bits of that word tell what kind of block it is, and the rest is read differently
// for each kind.
uint64_t header(const void *p) { return word_before(p, 1); }

// Class sizes as the two-level scheme defines them: 13 first levels of 32 second levels.
size_t reference_class_size(unsigned f, unsigned l) {
    // First level 0 is linear in steps of 8, so (0, 6) is 48 bytes.
    if (f == 0) return l * 8;
    // Level f starts at 2^(f+7) and is cut into 32 steps of 2^(f+2). Level 3 starts at 1,024 with
    // steps of 32, and (2, 31) is 512 + 31 * 16 = 1,008.
    return (size_t(1) << (f + 7)) + (size_t(l) << (f + 2));
}

// Gives the smallest class size that is not below s, by finding the class s falls into and moving
// up one if that class is too small. For 1,025 the class found is (3, 0) with 1,024 bytes, so the
// result is (3, 1), 1,056.
size_t reference_class_up(size_t s) {
    unsigned f, l;
    if (s < 256) {
        f = 0;
        l = unsigned(s / 8);
    } else {
        // m ends as the position of the highest set bit of s; from 256 on it is at least 8, so f
        // is at least 1.
        unsigned m = 0;
        while ((size_t(1) << (m + 1)) <= s) m++;
        f = m - 7;
        l = unsigned((s - (size_t(1) << m)) >> (m - 5));
    }
    if (reference_class_size(f, l) < s) {
        // Going past the last second level carries into the next first level. For 2,040 the class
        // found is (3, 31) with 2,016 bytes; the step up wraps to (4, 0), which is 2,048.
        if (++l == 32) {
            l = 0;
            f++;
        }
    }
    return reference_class_size(f, l);
}

// Gives each test a fresh heap without a lock over its own counting host. TearDown checks for
// leaks at the host, so a test may leave blocks allocated and still prove that destroying the heap
// returns them.
class HeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        heap = lumo_heap_create(host.table(), 0);
        ASSERT_NE(heap, nullptr);
    }
    void TearDown() override {
        lumo_heap_destroy(host.table(), heap);
        EXPECT_EQ(host.live_blocks(), 0u) << "destroying the heap returns every host block";
    }
    // Host requests made since the heap's own header.
    std::vector<size_t> pool_requests() const {
        // The first recorded size is the heap header requested in SetUp. Dropping it leaves pools
        // and direct blocks in the order in which they were asked for.
        std::vector<size_t> s = host.sizes();
        return std::vector<size_t>(s.begin() + 1, s.end());
    }
    CountingAllocator host;
    LumoHeap *heap = nullptr;
};

TEST(HeapCreate, TakesOneHostBlockOf4148BytesWithOrWithoutLock) {
    for (int with_lock : {0, 1}) {
        CountingAllocator host;
        LumoHeap *heap = lumo_heap_create(host.table(), with_lock);
        ASSERT_NE(heap, nullptr);
        // Comparing the whole list checks both the size and that there was just one request; the
        // lock therefore needs no host block of its own.
        EXPECT_EQ(host.sizes(), std::vector<size_t>{4148});
        lumo_heap_destroy(host.table(), heap);
        EXPECT_EQ(host.live_blocks(), 0u);
        EXPECT_EQ(host.frees(), 1);
    }
}

TEST(HeapCreate, FailsCleanlyWhenTheHostRefuses) {
    CountingAllocator host;
    // Refuses the next host request, which is the heap header itself.
    host.fail_nth(1);
    EXPECT_EQ(lumo_heap_create(host.table(), 1), nullptr);
    EXPECT_EQ(host.live_blocks(), 0u);
}

TEST_F(HeapTest, UsableSizesFollowTheSizeClasses) {
    struct Case {
        size_t size;
        uint32_t category;
        // The low three bits of the header: 0 for a cell in a slab, 6 for a segregated-fit block
        // in a pool, 4 for a direct block with its own host block.
        uint64_t kind;
        size_t usable;
    };
    // For kind 6 the usable size is the class size less a 16-byte head. A request for 1,009 bytes
    // grows to 1,040 with the head and rounding to 16; the next class is 1,056, which leaves 1,040
    // usable.
    const Case cases[] = {
        {0, 0, 0, 8},         {8, 0, 0, 8},           // cells for 8 bytes or less without category
        {8, 5, 6, 16},        {1, 5, 6, 16},          // with a category: a 9-byte request
        {9, 0, 6, 16},        {24, 1, 6, 32},         // 24 bytes: a 48-byte block
        {240, 1, 6, 240},     {241, 1, 6, 256},       // first level 1 starts at 256
        {1000, 1, 6, 1008},   {1009, 1, 6, 1040},     // steps of 32 in first level 3
        {60000, 1, 6, 60400}, {65279, 1, 6, 65520},   // the largest pool request: class 65,536
        {65280, 1, 4, 65295},                         // direct: 65,280 + 15 + 80 asked, 80 of head
    };
    for (const Case &c : cases) {
        void *p = lumo_heap_alloc(heap, c.size, c.category, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ((uintptr_t)p % 16, 0u) << c.size;
        EXPECT_EQ(header(p) & 7, c.kind) << c.size;
        EXPECT_EQ(lumo_heap_usable_size(p), c.usable) << c.size;
        // A cell's header word is taken up by its slab's address, so there is no room for a
        // category and 0 is reported.
        EXPECT_EQ(lumo_heap_category(p), c.kind == 0 ? 0u : c.category) << c.size;
        EXPECT_EQ(lumo_heap_owner(p), heap) << c.size;
        lumo_heap_free_raw(heap, p);
    }
}

TEST_F(HeapTest, EverySizeBelowTheDirectThresholdGetsItsRoundedUpClass) {
    std::vector<void *> keep;
    // Starts at 9 because smaller requests with a category are served as 9 bytes, and stops before
    // 65,280, where direct blocks begin.
    for (size_t s = 9; s < 65280; s++) {
        void *p = lumo_heap_alloc(heap, s, 1, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        // Adds the 16-byte head and rounds up to 16 before the class is looked up: 1,000 becomes
        // 1,024, which is a class of its own, so 1,008 bytes are usable.
        size_t block = (s + 16 + 15) & ~size_t(15);
        ASSERT_EQ(lumo_heap_usable_size(p), reference_class_up(block) - 16) << s;
        ASSERT_EQ(header(p) & 7, 6u);
        // Freeing at once empties the heap before the next size, so no free block left by an
        // earlier size can influence which block is taken.
        lumo_heap_free_raw(heap, p);
    }
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
    EXPECT_EQ(lumo_heap_bytes_in_use(heap), 0u);
}

TEST_F(HeapTest, SegregatedFitBlockHeaderAndPoolLayout) {
    void *first = lumo_heap_alloc(heap, 24, 0x1234, __FILE__, __LINE__);
    void *second = lumo_heap_alloc(heap, 24, 20, __FILE__, __LINE__);
    // One request for the heap header and one for a pool, so both blocks lie in the same pool.
    ASSERT_EQ(host.sizes().size(), 2u);
    // Of the two live host blocks, the one that is not the heap is the pool; nothing is assumed
    // about the order of the list.
    const uint8_t *pool = (const uint8_t *)host.live()[0] == (const uint8_t *)heap
                              ? (const uint8_t *)host.live()[1]
                              : (const uint8_t *)host.live()[0];
    EXPECT_EQ(*(const uint32_t *)pool, 0xfacefac1u);
    EXPECT_EQ((const uint8_t *)first, pool + 80) << "first aligned address 80 bytes into the pool";
    // Before the first block: its initial size marked with 0x80000000, and the pool's address.
    size_t first_size = (size_t)(word_before((const uint8_t *)first - 16, 1) - 0x80000000u);
    EXPECT_EQ(word_before((const uint8_t *)first - 16, 1), first_size + 0x80000000u);
    EXPECT_EQ(word_before((const uint8_t *)first - 16, 2), (uint64_t)(uintptr_t)pool);
    // The end sentinel: a zero-size head with the in-use bit at the last aligned place.
    const uint8_t *sentinel = ((const uint8_t *const *)pool)[4];
    // The first block originally reached from its head, 16 bytes before the user area, right up to
    // the sentinel. The recorded initial size must span exactly that distance, even though the
    // block has since been split.
    EXPECT_EQ((const uint8_t *)first - 16 + first_size, sentinel);
    // Bit 3 is masked out because it depends on whether the block in front is in use. What remains
    // is the in-use bit alone, with kind, class and category all zero.
    EXPECT_EQ(header(sentinel + 16) & ~uint64_t(8), 16u);
    // Together the two bounds say that the sentinel's 16 bytes fit into the 32 KB pool and that no
    // further 16 bytes would.
    EXPECT_LE(sentinel + 16, pool + 32768);
    EXPECT_GT(sentinel + 32, pool + 32768);

    // Header bits of a pool block: 0 to 2 kind, 3 previous block in use, 4 this block in use, 5
    // holds a tracked block, 6 one unit longer than its class, 7 to 15 class as first level * 32 +
    // second level, 16 to 31 category.
    uint64_t h = header(first);
    EXPECT_EQ(h & 7, 6u);
    EXPECT_EQ(h & 8, 0u) << "a pool's first block has no previous block";
    EXPECT_EQ(h & 16, 16u) << "in use";
    EXPECT_EQ(h & 32, 0u);
    EXPECT_EQ(h & 64, 0u);
    // 24 bytes and the 16-byte head round up to 48, and 48 / 8 is second level 6 of first level 0.
    EXPECT_EQ((h >> 7) & 0x1FF, 6u) << "class (0, 6): 48 bytes";
    EXPECT_EQ((h >> 16) & 0xFFFF, 0x1234u);
    EXPECT_EQ(word_before(first, 2), (uint64_t)(uintptr_t)heap) << "owning heap before the header";
    // The second block is cut directly behind the first, 48 bytes on, with no gap between them.
    EXPECT_EQ((const uint8_t *)second, (const uint8_t *)first + 48);
    EXPECT_EQ(header(second) & 8, 8u) << "previous block in use";
    lumo_heap_free_raw(heap, first);
    lumo_heap_free_raw(heap, second);
}

TEST_F(HeapTest, BlockTakenWholeOneUnitLongerThanItsClassSetsBit6) {
    // Blocks above the small-block cache's sizes, so that the freed block goes back to the free lists.
    void *a = lumo_heap_alloc(heap, 1008, 1, __FILE__, __LINE__);  // a 1,024-byte block
    // Keeps the freed block from merging with the rest of the pool. Without it there would be no
    // free block of exactly 1,024 bytes, and the pool would empty and go back to the host.
    void *guard = lumo_heap_alloc(heap, 1008, 1, __FILE__, __LINE__);
    lumo_heap_free_raw(heap, a);
    void *b = lumo_heap_alloc(heap, 992, 1, __FILE__, __LINE__);  // class 1,008: the free 1,024 is taken whole
    EXPECT_EQ(b, a);
    // Taking 1,008 out of 1,024 leaves 16 bytes, which are not split off. The header can only name
    // a class, so bit 6 records the extra 16 bytes.
    EXPECT_EQ(header(b) & 64, 64u);
    EXPECT_EQ((header(b) >> 7) & 0x1FF, 2u * 32 + 31);
    // Class 1,008 plus the 16 bytes of bit 6 less the 16-byte head; without the bit the result
    // would be 992.
    EXPECT_EQ(lumo_heap_usable_size(b), 1008u);
    lumo_heap_free_raw(heap, b);
    lumo_heap_free_raw(heap, guard);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
}

TEST_F(HeapTest, CellsComeFromSlabsOfTwoKilobytes) {
    void *cell = lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__);
    // For a cell the whole word is an address. Since slabs are aligned to 16, its low bits are
    // zero and read as kind 0.
    uint64_t slab = header(cell);
    EXPECT_EQ(slab % 16, 0u) << "the header is the slab's 16-aligned address, kind 0";
    // The slab is itself the user area of an ordinary pool block, so the header, category and
    // usable-size calls work on it too.
    const void *slab_area = (const void *)(uintptr_t)slab;
    EXPECT_EQ(header(slab_area) & 7, 6u) << "the slab is a segregated-fit block";
    EXPECT_EQ(lumo_heap_category(slab_area), 0u);
    EXPECT_EQ(lumo_heap_usable_size(slab_area) + 16, 2048u);
    EXPECT_EQ(((void *const *)slab_area)[0], nullptr) << "the slab head starts with a null word";
    EXPECT_EQ(((LumoHeap *const *)slab_area)[1], heap);
    EXPECT_EQ((uintptr_t)cell % 16, 0u);
    EXPECT_LE((const uint8_t *)cell + 8, (const uint8_t *)slab_area + 2032);
    EXPECT_EQ(lumo_heap_owner(cell), heap);

    // Cells of one slab until it is full; then a second slab.
    std::vector<void *> cells{cell};
    // The loop ends with the first cell of a second slab, so the vector holds every cell of the
    // first slab plus one. Requests for 4 bytes take the same cells as those for 8.
    while (true) {
        void *c = lumo_heap_alloc(heap, 4, 0, __FILE__, __LINE__);
        cells.push_back(c);
        if (header(c) != slab) break;
    }
    // A cell takes 16 bytes, an 8-byte header and 8 bytes for the user. The 2,032 usable bytes
    // less the 56-byte head leave 1,976, room for 123 cells. The first user area lies at 56 + 8 =
    // 64, which keeps all of them aligned to 16.
    EXPECT_EQ(cells.size() - 1, 123u) << "cells between the 56-byte slab head and the end";
    std::set<void *> distinct(cells.begin(), cells.end());
    EXPECT_EQ(distinct.size(), cells.size());
    // The count includes the two slabs as blocks of their own as well as every cell in them.
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 2u + cells.size());

    // A freed cell is marked 1 and handed out again first.
    void *again = cells[10];
    lumo_heap_free_raw(heap, again);
    // Kind 1 means free; the slab address is gone from the header, so a freed cell can no longer
    // be taken for one in use.
    EXPECT_EQ(header(again), 1u);
    // The full slab that got a free cell goes behind the partly used one.
    void *next = lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__);
    EXPECT_NE(header(next), slab);
    lumo_heap_free_raw(heap, next);

    // Emptying both slabs keeps one as the spare and frees the other.
    for (void *c : cells)
        if (c != again) lumo_heap_free_raw(heap, c);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 1u) << "only the spare slab stays";
    void *reuse = lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 2u) << "the spare slab serves the next cell";
    lumo_heap_free_raw(heap, reuse);
}

TEST_F(HeapTest, DirectBlockLayoutAndHostRequest) {
    void *p = lumo_heap_alloc(heap, 70000, 77, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(host.last_size(), 70095u) << "size + alignment - 1 + 80";
    uint64_t h = header(p);
    EXPECT_EQ(h & 7, 4u);
    EXPECT_EQ((h >> 16) & 0xFFFF, 77u);
    EXPECT_EQ(word_before(p, 2), (uint64_t)(uintptr_t)heap);
    // Words before a direct block, going back: the header, the owning heap, the host block's size
    // less 80, and the host block's address.
    const uint8_t *block = (const uint8_t *)(uintptr_t)word_before(p, 4);
    EXPECT_TRUE(host.is_live(block));
    EXPECT_EQ(*(const uint32_t *)block, 0xface0ff5u);
    EXPECT_EQ(((void *const *)block)[3], p) << "the head records the user area";
    EXPECT_EQ((const uint8_t *)p, block + 80);
    EXPECT_EQ(word_before(p, 3), 70095u - 80u);
    // The 15 bytes asked for alignment are not needed here, as the host block is already aligned,
    // and they count as usable: 70,095 - 80.
    EXPECT_EQ(lumo_heap_usable_size(p), 70015u);
    EXPECT_EQ(lumo_heap_bytes_in_use(heap), 70015u);
    lumo_heap_free_raw(heap, p);
    // This was the heap's only block, so it goes back to the host at once instead of staying in
    // the cache of direct blocks.
    EXPECT_FALSE(host.is_live(block));
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
}

// Gathers what a heap walk reports. The walk calls the static function with this object as its
// user pointer, and each record is copied, so the list can be examined after the walk has ended.
struct Walked {
    std::vector<LumoBlockInfo> blocks;
    static void collect(void *user, const LumoBlockInfo *info) { ((Walked *)user)->blocks.push_back(*info); }
    // Looks up by the address handed to the user and gives null for a block the walk did not
    // report. The result points into the vector, so it is only good until more blocks are added.
    const LumoBlockInfo *find(const void *block) const {
        for (const LumoBlockInfo &b : blocks)
            if (b.block == block) return &b;
        return nullptr;
    }
};

// A freed direct block stays with the heap while other blocks are in use and serves the next large
// request it fits with at most twice that usable; a block of 200,000 bytes has 200,015 usable.
TEST(HeapDirectCache, AFreedDirectBlockServesTheNextRequestItFits) {
    // A cached block of 200,015 bytes serves a request when the size is at most 200,015 and twice
    // the size is at least that: 100,008 doubles to 200,016 and fits, 100,007 doubles to 200,014
    // and does not.
    struct Case {
        size_t size;
        bool reused;
    } cases[] = {
        {200000, true}, {200015, true}, {200016, false},  // no more than it holds
        {100008, true}, {100007, false},                  // no less than half of it
        {65280, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        CountingAllocator host;
        LumoHeap *heap = lumo_heap_create(host.table(), 0);
        // Keeps the heap from becoming empty; freeing the last block in use would hand the cached
        // block back to the host.
        void *keep = lumo_heap_alloc(heap, 100, 1, __FILE__, __LINE__);
        uint64_t kept_bytes = lumo_heap_bytes_in_use(heap);
        void *p = lumo_heap_alloc(heap, 200000, 5, __FILE__, __LINE__);
        // The host address must be read while the block is in use, as its head may change when it
        // is freed.
        const void *block = (const void *)(uintptr_t)word_before(p, 4);
        lumo_heap_free_raw(heap, p);
        EXPECT_TRUE(host.is_live(block)) << "kept by the heap";
        EXPECT_EQ(lumo_heap_blocks_in_use(heap), 1u);
        EXPECT_EQ(lumo_heap_bytes_in_use(heap), kept_bytes) << "a cached block is not in use";
        EXPECT_EQ(header(p) & 7, 1u) << "marked free";
        EXPECT_EQ(lumo_heap_owner(p), nullptr);
        lumo_heap_free_raw(heap, p);  // a second free of a cached block does nothing
        EXPECT_EQ(lumo_heap_blocks_in_use(heap), 1u);
        // Reuse is proved twice: by the same address coming back and by the host seeing no new
        // request.
        int requests = host.requests();
        void *q = lumo_heap_alloc(heap, c.size, 9, __FILE__, __LINE__);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.reused);
        EXPECT_EQ(host.requests() == requests, c.reused);
        // Compares the whole word, so a reused block must carry the new category and kind 4 with
        // nothing left of its old category 5 or its free mark.
        EXPECT_EQ(header(q), (9u << 16) | 4u);
        EXPECT_EQ(lumo_heap_owner(q), heap);
        // A reused block keeps its full length whatever was asked for, while a new one has the
        // size plus the 15 alignment bytes.
        size_t usable = c.reused ? 200015 : c.size + 15;
        EXPECT_EQ(lumo_heap_usable_size(q), usable);
        EXPECT_EQ(lumo_heap_bytes_in_use(heap), kept_bytes + usable);
        memset(q, 0x5A, c.size);
        lumo_heap_free_raw(heap, q);
        lumo_heap_free_raw(heap, keep);
        EXPECT_EQ(host.live_blocks(), 1u) << "the heap's last free returns its cached blocks";
        if (!c.reused) {
            // Destroying a heap that still caches blocks returns them as well.
            keep = lumo_heap_alloc(heap, 100, 1, __FILE__, __LINE__);
            lumo_heap_free_raw(heap, lumo_heap_alloc(heap, 300000, 1, __FILE__, __LINE__));
            // The heap header, the pool that holds the small block, and the cached direct block.
            EXPECT_EQ(host.live_blocks(), 3u);
        }
        lumo_heap_destroy(host.table(), heap);
        EXPECT_EQ(host.live_blocks(), 0u);
    }
}

// The cache holds at most eight blocks and 8 MB; what exceeds that goes back to the host, oldest first.
TEST_F(HeapTest, DirectCacheKeepsAtMostEightBlocksAndEightMegabytes) {
    void *keep = lumo_heap_alloc(heap, 100, 1, __FILE__, __LINE__);
    size_t base = host.live_blocks();  // the header and one pool
    std::vector<void *> hosts;
    std::vector<void *> blocks;
    // All ten are allocated before the first is freed, so none can come from the cache and each
    // has a host block of its own.
    for (int i = 0; i < 10; i++) {
        blocks.push_back(lumo_heap_alloc(heap, 100000, 1, __FILE__, __LINE__));
        hosts.push_back((void *)(uintptr_t)word_before(blocks.back(), 4));
    }
    for (void *p : blocks) lumo_heap_free_raw(heap, p);
    // Freed in order of allocation, the ninth and tenth push out the first two.
    EXPECT_EQ(host.live_blocks(), base + 8);
    EXPECT_FALSE(host.is_live(hosts[0]));
    EXPECT_FALSE(host.is_live(hosts[1]));
    for (int i = 2; i < 10; i++) EXPECT_TRUE(host.is_live(hosts[i])) << i;

    std::vector<void *> large;
    // The cached 100,000-byte blocks are too small for these, so each one is a new host request.
    for (int i = 0; i < 3; i++) large.push_back(lumo_heap_alloc(heap, 3000000, 1, __FILE__, __LINE__));
    const void *oldest = (const void *)(uintptr_t)word_before(large[0], 4);
    for (void *p : large) lumo_heap_free_raw(heap, p);
    // Newest first: two of 3 MB, then six of the 100,000-byte blocks; the third 3 MB block would pass 8 MB.
    EXPECT_FALSE(host.is_live(oldest));
    EXPECT_EQ(host.live_blocks(), base + 8);
    // These six are older than the dropped 3 MB block and still stay: what does not fit is passed
    // over and older blocks are kept as long as they fit. Two large blocks hold about 6.0 million
    // bytes and six small ones about 0.6 million, eight blocks in all.
    for (int i = 4; i < 10; i++) EXPECT_TRUE(host.is_live(hosts[i])) << i;
    // Freeing the first two large blocks made nine cached blocks each time, which pushed out the
    // oldest of the small ones, first this one and then the next.
    EXPECT_FALSE(host.is_live(hosts[2]));
    EXPECT_FALSE(host.is_live(hosts[3]));

    // A block above 8 MB goes back at once; a cached block is never reported by the walk.
    void *huge = lumo_heap_alloc(heap, 9u << 20, 1, __FILE__, __LINE__);
    const void *huge_host = (const void *)(uintptr_t)word_before(huge, 4);
    lumo_heap_free_raw(heap, huge);
    EXPECT_FALSE(host.is_live(huge_host));
    Walked walked;
    lumo_heap_walk(heap, &Walked::collect, &walked);
    // Eight direct blocks are cached at this point, yet only the small block still in use is
    // reported.
    EXPECT_EQ(walked.blocks.size(), 1u);
    lumo_heap_free_raw(heap, keep);
    EXPECT_EQ(host.live_blocks(), 1u);
}

TEST_F(HeapTest, ThresholdSeparatesPoolBlocksFromDirectBlocks) {
    // 65,279 bytes plus the head round to 65,296, and the next class above that is 65,536. One
    // byte more crosses the threshold, and the request goes to the host directly.
    void *below = lumo_heap_alloc(heap, 65279, 1, __FILE__, __LINE__);
    void *at = lumo_heap_alloc(heap, 65280, 1, __FILE__, __LINE__);
    // The first needs a pool larger than 32 KB: class 65,536 + alignment + 256.
    EXPECT_EQ(pool_requests(), (std::vector<size_t>{65536 + 16 + 256, 65280 + 15 + 80}));
    EXPECT_EQ(header(below) & 7, 6u);
    EXPECT_EQ(header(at) & 7, 4u);
    lumo_heap_free_raw(heap, below);
    lumo_heap_free_raw(heap, at);
    EXPECT_EQ(host.live_blocks(), 1u) << "both host blocks returned";
}

TEST_F(HeapTest, PoolsDoubleFrom32KTo128K) {
    // Each request takes a 1,024-byte block, so the loop fills pool after pool and stops when the
    // fifth has been asked for.
    std::vector<void *> blocks;
    while (pool_requests().size() < 5) blocks.push_back(lumo_heap_alloc(heap, 1000, 1, __FILE__, __LINE__));
    EXPECT_EQ(pool_requests(), (std::vector<size_t>{32768, 65536, 131072, 131072, 131072}));
    for (void *p : blocks) lumo_heap_free_raw(heap, p);
    EXPECT_EQ(host.live_blocks(), 1u) << "every emptied pool goes back to the host";
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
}

TEST_F(HeapTest, PoolIsReturnedWhenItsLastBlockIsFreedInAnyOrder) {
    // A fixed seed makes the sizes and the order of frees the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 20; round++) {
        std::vector<void *> blocks;
        for (int i = 0; i < 40; i++)
            blocks.push_back(lumo_heap_alloc(heap, 16 + random() % 3000, 3, __FILE__, __LINE__));
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (size_t i = 0; i < blocks.size(); i++) {
            lumo_heap_free_raw(heap, blocks[i]);
            if (i + 1 < blocks.size()) {
                // As long as one block is left, the pool that holds it must stay, next to the heap
                // header.
                ASSERT_GT(host.live_blocks(), 1u);
            }
        }
        // A pool can only go back once all its free blocks are accounted for, so this covers
        // merging in both directions and the emptying of the small-block lists.
        ASSERT_EQ(host.live_blocks(), 1u) << "round " << round;
    }
}

TEST_F(HeapTest, FreeNeighboursMergeThroughTheBoundaryTags) {
    void *a = lumo_heap_alloc(heap, 1000, 1, __FILE__, __LINE__);
    void *b = lumo_heap_alloc(heap, 1000, 1, __FILE__, __LINE__);
    void *c = lumo_heap_alloc(heap, 1000, 1, __FILE__, __LINE__);
    EXPECT_EQ((uint8_t *)b, (uint8_t *)a + 1024);
    lumo_heap_free_raw(heap, a);
    lumo_heap_free_raw(heap, b);
    void *ab = lumo_heap_alloc(heap, 2032, 1, __FILE__, __LINE__);  // a 2,048-byte block: exactly a + b
    // Neither freed 1,024-byte block could serve this alone. Getting the first address back shows
    // that freeing the second joined the two.
    EXPECT_EQ(ab, a);
    lumo_heap_free_raw(heap, c);  // merges with the rest of the pool behind it
    void *c2 = lumo_heap_alloc(heap, 4000, 1, __FILE__, __LINE__);
    // 4,000 bytes need a block of about 4 KB, but the freed third block is only 1,024 long. It can
    // start there only because that block was joined with the free space behind it.
    EXPECT_EQ((uint8_t *)c2, (uint8_t *)a + 2048);
    lumo_heap_free_raw(heap, c2);
    lumo_heap_free_raw(heap, ab);
    EXPECT_EQ(host.live_blocks(), 1u);
}

TEST_F(HeapTest, LargerActualSizeFromTheHostIsUsed) {
    // The host now reports 65,536 bytes more than it was asked for, so a 32,768-byte pool really
    // has 98,304.
    host.set_extra(65536);
    void *a = lumo_heap_alloc(heap, 1000, 1, __FILE__, __LINE__);
    void *b = lumo_heap_alloc(heap, 60000, 1, __FILE__, __LINE__);  // would not fit 32 KB
    EXPECT_EQ(pool_requests(), std::vector<size_t>{32768}) << "the pool's reported 96 KB serve both";
    void *d = lumo_heap_alloc(heap, 70000, 1, __FILE__, __LINE__);
    // A direct block takes its usable size from the length the host reports, not from the length
    // asked for.
    EXPECT_EQ(lumo_heap_usable_size(d), 70095u + 65536u - 80u);
    lumo_heap_free_raw(heap, a);
    lumo_heap_free_raw(heap, b);
    lumo_heap_free_raw(heap, d);
    EXPECT_EQ(host.live_blocks(), 1u);
}

TEST_F(HeapTest, ReallocRules) {
    // A null pointer makes realloc an ordinary allocation.
    uint8_t *p = (uint8_t *)lumo_heap_realloc(heap, nullptr, 1000, 9);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(lumo_heap_usable_size(p), 1008u);
    // Multiplying by 7 gives neighbouring bytes different values, so a copy that is shifted or cut
    // short shows up.
    for (int i = 0; i < 1000; i++) p[i] = uint8_t(i * 7);
    struct Case {
        size_t size;
        bool same;
    };
    // A block stays in place when the new size is at most its usable size and at least half of it.
    // With 1,008 usable that is 504 to 1,008, so 503 and 1,009 lie just outside on either side.
    for (Case c : {Case{1008, true}, Case{504, true}, Case{1000, true}, Case{503, false}, Case{1009, false}}) {
        uint8_t *q = (uint8_t *)lumo_heap_realloc(heap, p, c.size, 9);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q == p, c.same) << c.size;
        for (size_t i = 0; i < std::min<size_t>(c.size, 1000); i++) ASSERT_EQ(q[i], uint8_t(i * 7)) << c.size;
        if (q != p) {
            // Move it back to a 1,008-byte block for the next case.
            p = (uint8_t *)lumo_heap_realloc(heap, q, 1000, 9);
            // Shrinking to 503 kept only the first 503 bytes, so the rest of the pattern is
            // written again before the next case compares it.
            for (size_t i = std::min<size_t>(c.size, 1000); i < 1000; i++) p[i] = uint8_t(i * 7);
        }
    }
    // A block handed back unchanged takes the new category.
    EXPECT_EQ(lumo_heap_realloc(heap, p, 900, 44), p);
    EXPECT_EQ(lumo_heap_category(p), 44u);
    // Failure: null, the old block stays as it was.
    size_t usable = lumo_heap_usable_size(p);
    // 100,000 bytes need a direct block of their own, so the realloc has to ask the host, and that
    // one request is refused.
    host.fail_nth(1);
    EXPECT_EQ(lumo_heap_realloc(heap, p, 100000, 9), nullptr);
    EXPECT_EQ(lumo_heap_usable_size(p), usable);
    EXPECT_EQ(p[999], uint8_t(999 * 7));
    // Size 0 frees.
    EXPECT_EQ(lumo_heap_realloc(heap, p, 0, 9), nullptr);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
    // A cell asked to carry a category becomes a block.
    void *cell = lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__);
    // 8 bytes would still fit the cell, but a cell cannot hold a category, so the data moves to a
    // pool block.
    void *moved = lumo_heap_realloc(heap, cell, 8, 3);
    EXPECT_NE(moved, cell);
    EXPECT_EQ(lumo_heap_category(moved), 3u);
    lumo_heap_free_raw(heap, moved);
}

// A heap without a lock may only free its own blocks, and a call through another heap leaves them
// untouched. A block of a heap with a lock can be freed through any of the heaps used here.
TEST(HeapCrossHeap, FreeingThroughAnotherHeapFollowsTheLockRule) {
    CountingAllocator host;
    LumoHeap *player_a = lumo_heap_create(host.table(), 0);
    LumoHeap *player_b = lumo_heap_create(host.table(), 0);
    LumoHeap *global = lumo_heap_create(host.table(), 1);
    // One size for each way of allocating: a cell, a pool block and a direct block. The cell also
    // needs category 0.
    for (size_t size : {size_t(8), size_t(100), size_t(70000)}) {
        uint32_t category = size == 8 ? 0 : 5;
        // Read anew in each round, because the spare slab left by the cell stays counted in the
        // later rounds.
        uint32_t base = lumo_heap_blocks_in_use(player_a);
        void *a = lumo_heap_alloc(player_a, size, category, __FILE__, __LINE__);
        uint32_t with = lumo_heap_blocks_in_use(player_a);
        // Not a difference of exactly 1, as the first cell brings its slab with it and adds 2.
        EXPECT_GT(with, base);
        lumo_heap_free_raw(player_b, a);  // another player's block: nothing happens
        EXPECT_EQ(lumo_heap_blocks_in_use(player_a), with) << size;
        lumo_heap_free(player_b, player_a, a);
        EXPECT_EQ(lumo_heap_blocks_in_use(player_a), with) << size;
        lumo_heap_free_raw(player_a, a);
        // One less even for the cell, since its emptied slab stays as the spare.
        EXPECT_EQ(lumo_heap_blocks_in_use(player_a), with - 1) << size;

        void *g = lumo_heap_alloc(global, size, category, __FILE__, __LINE__);
        uint32_t before = lumo_heap_blocks_in_use(global);
        lumo_heap_free_raw(player_a, g);  // a locked heap's block: freed
        EXPECT_LT(lumo_heap_blocks_in_use(global), before) << size;
    }
    lumo_heap_destroy(host.table(), player_a);
    lumo_heap_destroy(host.table(), player_b);
    lumo_heap_destroy(host.table(), global);
    EXPECT_EQ(host.live_blocks(), 0u);
}

TEST_F(HeapTest, TrackedBlockLayout) {
    const uint8_t extra[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    void *p = lumo_heap_alloc_tracked(heap, 40, 22, "file.cpp", 123, extra, sizeof extra);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    uint64_t h = header(p);
    EXPECT_EQ(h & 7, 3u);
    // In a tracked block's header bit 3 has a different meaning from the one it has in a pool
    // block, so the kind must be checked before the other bits are read.
    EXPECT_EQ(h & 8, 8u) << "the extended record follows";
    EXPECT_EQ((h >> 8) & 0xFF, uint64_t('U'));
    EXPECT_EQ((h >> 16) & 0xFFFF, 22u);
    EXPECT_EQ(word_before(p, 2), 40u) << "requested size";
    // The third word back leads to the user area of the ordinary block that holds the tracked one,
    // so a tracked block has two heads, one inside the other.
    const uint8_t *under = (const uint8_t *)(uintptr_t)word_before(p, 3);
    EXPECT_EQ(header(under) & 7, 6u);
    EXPECT_EQ(header(under) & 32, 32u) << "the underlying block holds a tracked block";
    // The record at the start of the underlying area: the user pointer at 0, the file name at 8,
    // the line at 16, small fields from 20 to 23, the extra length at 24 and the extra bytes from
    // 32.
    EXPECT_EQ(((void *const *)under)[0], p);
    EXPECT_STREQ(((const char *const *)under)[1], "file.cpp");
    EXPECT_EQ(*(const int32_t *)(under + 16), 123);
    EXPECT_EQ(*(const uint16_t *)(under + 20), 0u);
    EXPECT_EQ(under[22], 0u);
    EXPECT_EQ(under[23], uint8_t('W'));
    EXPECT_EQ(*(const uint32_t *)(under + 24), 16u);
    EXPECT_EQ(std::memcmp(under + 32, extra, 16), 0);
    // A tracked block reports exactly the 40 bytes asked for, not the rounded room of the block
    // beneath it.
    EXPECT_EQ(lumo_heap_usable_size(p), 40u);
    EXPECT_EQ(lumo_heap_owner(p), heap);
    EXPECT_EQ(lumo_heap_category(p), 22u);
    lumo_heap_free_raw(heap, p);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
}

// Small freed blocks wait on a list of their size for the next request of it (sanitizer builds merge
// every freed block at once instead). They count as free, are never walked, and go back into the free
// lists when the heap's last block is freed, so that its pools still return to the host.
TEST_F(HeapTest, SmallFreedBlocksAreTakenBackByTheNextRequestOfTheirSize) {
    if (LUMO_ASAN) GTEST_SKIP() << "no small-block cache in sanitizer builds";
    // Keeps the heap from becoming empty, which would put the cached blocks back into the free
    // lists before the test can look at them.
    void *keep = lumo_heap_alloc(heap, 5000, 1, __FILE__, __LINE__);
    void *a = lumo_heap_alloc(heap, 100, 20, __FILE__, __LINE__);  // a 128-byte block
    void *b = lumo_heap_alloc(heap, 100, 20, __FILE__, __LINE__);
    uint64_t in_use = lumo_heap_bytes_in_use(heap);
    lumo_heap_free_raw(heap, a);
    lumo_heap_free_raw(heap, b);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 1u);
    // Each is a 128-byte block with 112 usable bytes, and both leave the count as soon as they are
    // freed, although they are only waiting on a list.
    EXPECT_EQ(lumo_heap_bytes_in_use(heap), in_use - 2 * 112);
    Walked walked;
    lumo_heap_walk(heap, &Walked::collect, &walked);
    EXPECT_EQ(walked.blocks.size(), 1u) << "cached blocks are free";
    // The walk merged them: the blocks come from the free lists again, a before b.
    void *c = lumo_heap_alloc(heap, 100, 21, __FILE__, __LINE__);
    EXPECT_EQ(c, a);
    // Without a walk a freed block is the next of its size, with the new category; other sizes pass it.
    lumo_heap_free_raw(heap, c);
    // 200 bytes need a 224-byte block, so the waiting 128-byte block must not be used for it.
    void *other = lumo_heap_alloc(heap, 200, 22, __FILE__, __LINE__);
    EXPECT_NE(other, c);
    // 97 plus the 16-byte head rounds up to 128, the same block size as a request for 100, so the
    // lists go by block size and not by the size asked for.
    void *again = lumo_heap_alloc(heap, 97, 23, __FILE__, __LINE__);
    EXPECT_EQ(again, c);
    EXPECT_EQ(lumo_heap_category(again), 23u);
    EXPECT_EQ(lumo_heap_usable_size(again), 112u);
    EXPECT_EQ(header(again) & 64, 0u);
    lumo_heap_free_raw(heap, again);
    lumo_heap_free_raw(heap, other);
    lumo_heap_free_raw(heap, keep);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
    EXPECT_EQ(host.live_blocks(), 1u) << "the last free returned the pool, cached blocks and all";
}

TEST_F(HeapTest, WalkReportsEveryBlockInUseOnce) {
    const uint8_t extra[16] = {};
    void *plain = lumo_heap_alloc(heap, 100, 20, __FILE__, __LINE__);
    void *freed = lumo_heap_alloc(heap, 200, 21, __FILE__, __LINE__);
    void *cell1 = lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__);
    void *cell2 = lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__);
    void *direct = lumo_heap_alloc(heap, 70000, 23, __FILE__, __LINE__);
    void *tracked = lumo_heap_alloc_tracked(heap, 50, 24, "walk.cpp", 77, extra, 16);
    void *tracked_direct = lumo_heap_alloc_tracked(heap, 80000, 25, "big.cpp", 88, extra, 16);
    void *after = lumo_heap_alloc(heap, 300, 26, __FILE__, __LINE__);
    // Freed only after everything else was allocated, so that a free gap lies between blocks in
    // use and no later block has filled it.
    lumo_heap_free_raw(heap, freed);

    Walked walked;
    lumo_heap_walk(heap, &Walked::collect, &walked);
    EXPECT_EQ(walked.blocks.size(), 6u) << "plain, slab, direct, two tracked, after";
    const LumoBlockInfo *b = walked.find(plain);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->category, 20u);
    EXPECT_EQ(b->size, lumo_heap_usable_size(plain));
    EXPECT_EQ(b->file, nullptr);
    EXPECT_EQ(walked.find(freed), nullptr);
    EXPECT_EQ(walked.find(cell1), nullptr);
    b = walked.find((void *)(uintptr_t)header(cell1));
    ASSERT_NE(b, nullptr) << "the slab is one block";
    // Both cells lie in one slab, which is why two allocations add only one entry to the walk.
    EXPECT_EQ(header(cell2), header(cell1));
    EXPECT_EQ(b->category, 0u);
    b = walked.find(direct);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->category, 23u);
    EXPECT_EQ(b->size, lumo_heap_usable_size(direct));
    for (auto t : {std::make_tuple(tracked, 24u, "walk.cpp", 77, size_t(50)),
                   std::make_tuple(tracked_direct, 25u, "big.cpp", 88, size_t(80000))}) {
        b = walked.find(std::get<0>(t));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->category, std::get<1>(t));
        EXPECT_STREQ(b->file, std::get<2>(t));
        EXPECT_EQ(b->line, std::get<3>(t));
        // For tracked blocks the walk gives the size asked for, while plain blocks are listed with
        // their usable size.
        EXPECT_EQ(b->size, std::get<4>(t));
        EXPECT_EQ(b->extra_length, 16u);
        EXPECT_NE(b->extra, nullptr);
        EXPECT_EQ(b->interior, 1);
    }
    // Blocks of one pool come in address order.
    const LumoBlockInfo *p1 = walked.find(plain), *p2 = walked.find(after);
    // Both pointers lead into the same vector, so comparing them compares the order in which the
    // blocks were reported.
    EXPECT_LT(p1 - walked.blocks.data(), p2 - walked.blocks.data());

    // An empty slab kept as the spare is not in use.
    lumo_heap_free_raw(heap, cell1);
    lumo_heap_free_raw(heap, cell2);
    Walked again;
    lumo_heap_walk(heap, &Walked::collect, &again);
    // The six from before less the slab, which is still held but has no cell in use.
    EXPECT_EQ(again.blocks.size(), 5u);
    for (void *p : {plain, direct, tracked, tracked_direct, after}) lumo_heap_free_raw(heap, p);
}

TEST_F(HeapTest, HugeRequestsFailWithoutTakingATinyBlock) {
    void *keep = lumo_heap_alloc(heap, 64, 1, __FILE__, __LINE__);
    // The values sit around the points where adding the overhead wraps. A direct request adds 15 +
    // 80 = 95: SIZE_MAX - 95 just reaches SIZE_MAX, while SIZE_MAX - 94 would wrap to 0. The last
    // two lie on either side of the top bit.
    const size_t huge[] = {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 15, SIZE_MAX - 80, SIZE_MAX - 94, SIZE_MAX - 95,
                           SIZE_MAX / 2, SIZE_MAX / 2 + 1};
    uint32_t blocks = lumo_heap_blocks_in_use(heap);
    for (size_t size : huge) {
        // Clears the recorded sizes so that the check at the end of the round sees only requests
        // made for this size.
        host.reset_counts();
        EXPECT_EQ(lumo_heap_alloc(heap, size, 1, __FILE__, __LINE__), nullptr) << size;
        EXPECT_EQ(lumo_heap_alloc_tracked(heap, size, 1, "x", 1, nullptr, 0), nullptr) << size;
        EXPECT_EQ(lumo_heap_realloc(heap, keep, size, 1), nullptr) << size;
        // A sum that wrapped would be smaller than the size itself. A request that did not wrap
        // may still reach the host and be refused there.
        for (size_t asked : host.sizes()) EXPECT_GE(asked, size) << "no wrapped request reaches the host";
    }
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), blocks);
    // The failed reallocs must leave the old block valid and at its old length.
    EXPECT_EQ(lumo_heap_usable_size(keep), 64u);
    lumo_heap_free_raw(heap, keep);
}

TEST_F(HeapTest, HostRefusalGivesNull) {
    // Refuses every host request from now on, until the call with 0 lifts it.
    host.fail_from(1);
    EXPECT_EQ(lumo_heap_alloc(heap, 100, 1, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(lumo_heap_alloc(heap, 8, 0, __FILE__, __LINE__), nullptr) << "no pool for the slab";
    EXPECT_EQ(lumo_heap_alloc(heap, 100000, 1, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u);
    host.fail_from(0);
    // The three failures must leave the heap in working order, so the same request succeeds once
    // the host gives memory again.
    void *p = lumo_heap_alloc(heap, 100, 1, __FILE__, __LINE__);
    EXPECT_NE(p, nullptr);
    lumo_heap_free_raw(heap, p);
}

TEST_F(HeapTest, DestroyReturnsBlocksThatWereNeverFreed) {
    // The pointers are dropped on purpose. The first request, 0 bytes without category, takes a
    // cell and the others take pool blocks of varied sizes.
    for (int i = 0; i < 200; i++) lumo_heap_alloc(heap, size_t(i) * 97 % 5000, uint32_t(i % 3), __FILE__, __LINE__);
    lumo_heap_alloc(heap, 100000, 1, __FILE__, __LINE__);
    // More than the heap header and one further block: at least one pool and the direct block are
    // still held.
    EXPECT_GT(host.live_blocks(), 2u);
    // TearDown destroys the heap and checks that nothing is left.
}

// Works on the one heap shared by the whole process, so each test sets it up and shuts it down
// again. Shutdown must also clear the global pointer.
class GlobalHeapTest : public ::testing::Test {
protected:
    void SetUp() override { lumo_global_heap_init(host.table()); }
    void TearDown() override {
        lumo_global_heap_shutdown();
        EXPECT_EQ(lumo_global_heap, nullptr);
        EXPECT_EQ(host.live_blocks(), 0u);
    }
    CountingAllocator host;
};

TEST_F(GlobalHeapTest, FirstRequestIsTheHeapAndItsLock) {
    EXPECT_EQ(host.sizes(), std::vector<size_t>{4148});
    // The host's table is taken over into the global allocator, which is seen here by its user
    // pointer.
    EXPECT_EQ(lumo_global_allocator.user, host.table()->user);
    void *cell = lumo_global_alloc(8);
    // Tests four bits instead of three: the header is the slab's address, which is aligned to 16.
    EXPECT_EQ(header(cell) & 15, 0u) << "a cell";
    void *block = lumo_global_alloc_aligned(100, 16);
    EXPECT_EQ(header(block) & 7, 6u);
    EXPECT_EQ(lumo_heap_category(block), 0u);
    void *wide = lumo_global_alloc_aligned(100, 256);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ((uintptr_t)wide % 256, 0u);
    EXPECT_GE(lumo_heap_usable_size(wide), 100u);
    EXPECT_EQ(lumo_global_alloc_aligned(100, 48), nullptr) << "not a power of two";
    void *annotated = lumo_global_alloc_annotated(500, 16, "x.cpp", 3);
    EXPECT_EQ(lumo_heap_owner(annotated), lumo_global_heap);
    for (void *p : {cell, block, wide, annotated}) lumo_global_free(p);
    lumo_global_free(nullptr);
    EXPECT_LE(lumo_heap_blocks_in_use(lumo_global_heap), 1u) << "at most the spare slab";
}

TEST_F(GlobalHeapTest, FourThreadsAllocateAndFreeAtOnce) {
    // Taken before the threads start, so that the final count shows only what they left behind.
    uint32_t baseline = lumo_heap_blocks_in_use(lumo_global_heap);
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; t++) {
        // The thread number is captured by value because the loop goes on changing it while the
        // thread runs; the counter is shared and therefore atomic.
        threads.emplace_back([t, &bad] {
            std::mt19937 random(1234 + t);
            std::vector<std::pair<uint8_t *, size_t>> live;
            for (int i = 0; i < 20000; i++) {
                // Below 64 live blocks about two steps in three allocate; at 64 the thread must
                // free, and with none it must allocate.
                if (live.size() < 64 && (live.empty() || random() % 3 != 0)) {
                    int pick = random() % 100;
                    // About 40 percent cells of 0 to 8 bytes, 55 percent pool blocks of 9 to 4,008
                    // and 5 percent direct blocks of 65,280 to 75,279, so all three paths run
                    // against each other.
                    size_t size = pick < 40 ? random() % 9 : pick < 95 ? 9 + random() % 4000 : 65280 + random() % 10000;
                    uint8_t *p = (uint8_t *)lumo_global_alloc(size);
                    if (!p) {
                        // Failures are only counted in the threads and are checked on the main
                        // thread after the join.
                        bad++;
                        continue;
                    }
                    // The high half of the byte names the thread and the low half comes from the
                    // size: thread 2 with 4,008 bytes writes 32 + 8 = 40. A block handed to two
                    // threads at once is then noticed when it is freed.
                    memset(p, t * 16 + (int)(size & 15), size);
                    live.push_back({p, size});
                } else {
                    size_t k = random() % live.size();
                    // Copies the entry, so the pointer stays good when the slot is overwritten
                    // below.
                    auto [p, size] = live[k];
                    for (size_t j = 0; j < size; j++)
                        if (p[j] != uint8_t(t * 16 + (int)(size & 15))) {
                            bad++;
                            break;
                        }
                    lumo_global_free(p);
                    // The last entry fills the gap, which removes a random one without shifting
                    // the others.
                    live[k] = live.back();
                    live.pop_back();
                }
            }
            for (auto &entry : live) lumo_global_free(entry.first);
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(lumo_heap_blocks_in_use(lumo_global_heap), baseline + 1) << "at most a spare slab";
}

TEST(GlobalHeapPages, WithoutAHostAllocatorThePageProviderServes) {
    // With no host table the heap gets its memory from the default page provider, for its own
    // header as well.
    lumo_global_heap_init(nullptr);
    ASSERT_NE(lumo_global_heap, nullptr);
    EXPECT_EQ(lumo_global_allocator.alloc, &lumo_default_page_alloc);
    void *p = lumo_global_alloc(70000);
    ASSERT_NE(p, nullptr);
    // Writing to every byte asked for shows that the pages are really usable, first for a direct
    // block and then for a pool block.
    memset(p, 1, 70000);
    void *q = lumo_global_alloc(1000);
    memset(q, 2, 1000);
    lumo_global_free(p);
    lumo_global_free(q);
    lumo_global_heap_shutdown();
}

}  // namespace
