// The heap core. A heap is a two-level segregated-fit allocator over pools taken from the host, with
// 16-byte cells from slabs for tiny requests and direct host blocks for large ones. Every block handed out
// is preceded by a 64-bit header word whose low three bits give its kind. Sanitizer builds poison all
// memory the heap holds but has not handed out (heads, free blocks, slack past the requested size).
#include "lumo_heap.h"

#include <stdio.h>
#include <stdlib.h>

#include "lumo_asan.h"
#include "lumo_fault.h"
#include "lumo_platform.h"

namespace {

enum {
    KIND_CELL = 0,
    KIND_TRACKED = 3,
    KIND_DIRECT = 4,
    KIND_BLOCK = 6,
    KIND_MASK = 7,

    HDR_PREV_IN_USE = 8,    // kind 6 and free blocks: the previous block is in use
    HDR_IN_USE = 16,        // kind 6: in use (clear in a free block)
    HDR_HOLDS_TRACKED = 32, // kind 6 and 4: the user area holds a tracked block
    HDR_LONGER = 64,        // kind 6: one 16-byte unit longer than the class
    HDR_TRACKED_EXT = 8,    // kind 3: the extended record precedes the block
    HDR_FREE_MARK = 1,      // free blocks carry kind 1, which nothing hands out

    FIRST_LEVELS = 13,
    SECOND_LEVELS = 32,
    BLOCK_HEAD = 16,
    MIN_REMAINDER = 32,
    POOL_EXTRA = 256,
    DIRECT_HEAD = 80,
    CELL_FREE = 1,
    SLAB_HEAD = 56,
    TRACK_HEAD = 32,        // user address, file, line, guard, fill, 'W', extra length
    TRACK_WORDS = 24        // underlying block, requested size, header
};

const uint32_t POOL_MAGIC = 0xfacefac1u;
const uint32_t DIRECT_MAGIC = 0xface0ff5u;
const uint32_t DIRECT_CACHED_MAGIC = 0xface0ffcu;  // a freed direct block kept for reuse
const uint64_t POOL_START_MARK = 0x80000000u;
// Free-block headers hold the size in 16-byte units in bits 5-22, so a pool uses at most 4 MB of a host
// block that was reported larger.
const size_t POOL_LIMIT = (size_t)1 << 22;
const size_t LARGE_FREE = 0xFC000;  // free blocks this large are filed under (12, 31)

// The small-block cache: blocks of 32 to 960 bytes (one list per 16-byte size), at most 64 KB of them.
// Sanitizer builds leave it out, so that every freed block is poisoned and merged at once.
enum {
    CACHE_SIZES = LUMO_ASAN ? 1 : 60,
    CACHE_MIN_BLOCK = 32,
    CACHE_MAX_BLOCK = CACHE_MIN_BLOCK + 16 * (CACHE_SIZES - 1),
    CACHE_LIMIT = 256 << 10
};

// The direct-block cache: freed direct host blocks of at most DIRECT_CACHE_LIMIT bytes, at most
// DIRECT_CACHE_BLOCKS of them and DIRECT_CACHE_LIMIT bytes in all, kept for the next large request that
// they fit with at most twice its size usable.
enum { DIRECT_CACHE_BLOCKS = 8 };
const size_t DIRECT_CACHE_LIMIT = (size_t)8 << 20;

}  // namespace

// Pools and direct blocks share the head of the heap's circular list.
typedef struct LumoPoolLink {
    uint64_t magic;
    struct LumoPoolLink *prev;
    struct LumoPoolLink *next;
} LumoPoolLink;

typedef struct LumoPool {
    LumoPoolLink link;
    uint8_t *first_block;
    uint8_t *sentinel;
    size_t size;
} LumoPool;
static_assert(sizeof(LumoPool) == 48, "pool head");

typedef struct LumoDirectHead {
    LumoPoolLink link;
    uint8_t *user;
#if LUMO_ASAN
    size_t requested;  // what stays unpoisoned of the user area
#endif
} LumoDirectHead;
static_assert(sizeof(LumoDirectHead) + 32 <= DIRECT_HEAD, "the head ends before the user area's words");

typedef struct LumoSlab {
    void *null_word;
    LumoHeap *heap;
    struct LumoSlab *prev;
    struct LumoSlab *next;
    uint8_t *free_cells;
    uint8_t *next_unused;
    uint32_t in_use;
    uint32_t on_full_list;
} LumoSlab;
static_assert(sizeof(LumoSlab) == SLAB_HEAD, "slab head");

typedef struct LumoSlabList {
    LumoSlab *head;
    LumoSlab *tail;
} LumoSlabList;

struct LumoHeap {
    LumoAllocator allocator;
    void *lock;
    uint32_t alignment;
    uint32_t slab_size;
    size_t pool_size;
    size_t pool_cap;
    uint32_t direct_threshold;
    uint32_t min_remainder;
    LumoPoolLink pools;
    LumoSlabList slabs_free;
    LumoSlabList slabs_full;
    LumoSlab *spare_slab;
    uint32_t first_bitmap;
    uint32_t second_bitmap[FIRST_LEVELS];
    uint8_t *free_heads[FIRST_LEVELS][SECOND_LEVELS];
    uint32_t blocks_in_use;
    uint64_t bytes_in_use;
    // Recently freed small blocks by exact size, not merged with their neighbours and still marked in
    // use in their headers; see "the small-block cache" below.
    uint64_t cached_bytes;
    uint8_t *cache[CACHE_SIZES];
};
static_assert(sizeof(LumoHeap) <= LUMO_HEAP_HEADER_SIZE, "heap header fits its 4,020 bytes");
static_assert(LUMO_HEAP_HEADER_SIZE + LUMO_MUTEX_BLOCK_SIZE == LUMO_HEAP_CREATE_SIZE, "one host block");

LumoHeap *lumo_global_heap;
LumoAllocator lumo_global_allocator;

// ---- small helpers ----

// The heap's own words outside the records it keeps (block heads, boundary tags, free-list links, cell
// headers, the words before a direct or tracked user area) lie in memory that sanitizer builds poison;
// they are reached only through these accessors, which the sanitizer leaves unchecked.
// The words are relaxed atomics: a block's owner and kind are read without the lock (to find the heap whose
// lock to take) while another thread changes the previous-in-use bit of the same header under that lock.
// On the machines the library targets these are plain loads and stores.
static inline LUMO_NO_ASAN uint64_t load_word(const void *p) {
    return __atomic_load_n((const uint64_t *)p, __ATOMIC_RELAXED);
}
static inline LUMO_NO_ASAN void store_word(void *p, uint64_t value) {
    __atomic_store_n((uint64_t *)p, value, __ATOMIC_RELAXED);
}
static inline uint8_t *load_pointer(const void *p) { return (uint8_t *)(uintptr_t)load_word(p); }
static inline void store_pointer(void *p, const void *value) { store_word(p, (uint64_t)(uintptr_t)value); }

static inline uint64_t header_of_block(const uint8_t *block) { return load_word(block + 8); }
static inline void set_header_of_block(uint8_t *block, uint64_t header) { store_word(block + 8, header); }
static inline uint64_t user_header(const void *user) { return load_word((const uint8_t *)user - 8); }
// The n-th word before a user area (1 is the header).
static inline uint64_t word_before(const void *user, int n) { return load_word((const uint8_t *)user - 8 * n); }

// Sanitizer builds keep a segregated-fit block's requested size in the header's unused upper half.
static inline uint64_t request_bits(size_t request) { return LUMO_ASAN ? (uint64_t)request << 32 : 0; }
static inline uintptr_t align_up(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }
static inline uintptr_t align_down(uintptr_t v, uintptr_t a) { return v & ~(a - 1); }

static inline void heap_lock(LumoHeap *heap) {
    if (heap->lock) lumo_mutex_lock(heap->lock);
}
static inline void heap_unlock(LumoHeap *heap) {
    if (heap->lock) lumo_mutex_unlock(heap->lock);
}

// Asks the host for size bytes; *actual gets the usable size (never below the request).
static void *host_alloc(LumoHeap *heap, size_t size, size_t *actual) {
    size_t got = size;
    void *block = heap->allocator.alloc ? heap->allocator.alloc(heap->allocator.user, size, &got) : nullptr;
    *actual = got < size ? size : got;
    return block;
}

static void host_free(LumoHeap *heap, void *block) {
    if (heap->allocator.free) heap->allocator.free(heap->allocator.user, block);
}

static void link_append(LumoHeap *heap, LumoPoolLink *link) {
    link->prev = heap->pools.prev;
    link->next = &heap->pools;
    heap->pools.prev->next = link;
    heap->pools.prev = link;
}

static void link_remove(LumoPoolLink *link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
}

// ---- size classes ----

static inline uint32_t class_size(uint32_t cls) {
    uint32_t f = cls >> 5, l = cls & 31;
    if (f == 0) return l * 8;
    return (1u << (f + 7)) + (l << (f + 2));
}

static inline uint32_t class_down(size_t s) {
    if (s < 256) return (uint32_t)(s / 8);
    if (s >= LARGE_FREE) return 12 * 32 + 31;
    uint32_t m = 63 - (uint32_t)__builtin_clzll((unsigned long long)s);
    uint32_t f = m - 7;
    uint32_t l = (uint32_t)((s - ((size_t)1 << m)) >> (m - 5));
    return f * 32 + l;
}

static inline uint32_t class_up(size_t s) {
    uint32_t cls = class_down(s);
    if (class_size(cls) < s) cls++;  // carries into the next first level after 31
    return cls;
}

static inline size_t block_size_of_header(uint64_t header) {
    return class_size((uint32_t)(header >> 7) & 0x1FF) + ((header & HDR_LONGER) ? 16 : 0);
}
static inline size_t block_size_of(uint64_t header) { return block_size_of_header(header); }

// ---- free lists ----

static inline uint8_t *free_prev(const uint8_t *b) { return load_pointer(b); }
static inline uint8_t *free_next(const uint8_t *b) { return load_pointer(b + 16); }
static inline void set_free_prev(uint8_t *b, const uint8_t *prev) { store_pointer(b, prev); }
static inline void set_free_next(uint8_t *b, const uint8_t *next) { store_pointer(b + 16, next); }
static inline size_t free_size(uint8_t *b) { return (size_t)((header_of_block(b) >> 5) & 0x3FFFF) << 4; }
static inline uint32_t free_class(uint8_t *b) { return (uint32_t)(header_of_block(b) >> 23) & 0x1FF; }

static void file_free_block(LumoHeap *heap, uint8_t *b, size_t size, uint64_t prev_in_use) {
    uint32_t cls = class_down(size);
    uint32_t f = cls >> 5, l = cls & 31;
    set_header_of_block(b, ((uint64_t)cls << 23) | ((uint64_t)(size >> 4) << 5) | prev_in_use | HDR_FREE_MARK);
    store_word(b + size - 8, size);
    uint8_t *head = heap->free_heads[f][l];
    set_free_prev(b, nullptr);
    set_free_next(b, head);
    if (head) set_free_prev(head, b);
    heap->free_heads[f][l] = b;
    heap->second_bitmap[f] |= 1u << (31 - l);
    heap->first_bitmap |= 1u << (31 - f);
}

static void unfile_free_block(LumoHeap *heap, uint8_t *b) {
    uint32_t cls = free_class(b);
    uint32_t f = cls >> 5, l = cls & 31;
    uint8_t *prev = free_prev(b), *next = free_next(b);
    if (next) set_free_prev(next, prev);
    if (prev) {
        set_free_next(prev, next);
    } else {
        heap->free_heads[f][l] = next;
        if (!next) {
            heap->second_bitmap[f] &= ~(1u << (31 - l));
            if (!heap->second_bitmap[f]) heap->first_bitmap &= ~(1u << (31 - f));
        }
    }
}

// The head of the lowest non-empty list whose class is at least cls, or null.
static uint8_t *find_free_block(LumoHeap *heap, uint32_t cls) {
    uint32_t f = cls >> 5, l = cls & 31;
    if (f >= FIRST_LEVELS) return nullptr;
    uint32_t word = heap->second_bitmap[f] & (0xFFFFFFFFu >> l);
    if (!word) {
        uint32_t above = f + 1 < 32 ? heap->first_bitmap & ((1u << (31 - f)) - 1) : 0;
        if (!above) return nullptr;
        f = (uint32_t)__builtin_clz(above);
        word = heap->second_bitmap[f];
    }
    l = (uint32_t)__builtin_clz(word);
    return heap->free_heads[f][l];
}

// ---- pools ----

// Takes a new pool for a block of class size csize; called with the lock held, returns with it held.
static uint8_t *take_new_pool(LumoHeap *heap, size_t csize) {
    size_t needed = csize + heap->alignment + POOL_EXTRA;
    size_t size = heap->pool_size;
    if (size >= needed) {
        heap->pool_size = LUMO_MIN(heap->pool_size * 2, heap->pool_cap);
    } else {
        size = needed;
    }
    heap_unlock(heap);
    size_t actual;
    uint8_t *p = (uint8_t *)host_alloc(heap, size, &actual);
    heap_lock(heap);
    if (!p) return nullptr;
    if (actual > POOL_LIMIT) actual = POOL_LIMIT;

    LumoPool *pool = (LumoPool *)p;
    uint8_t *first = (uint8_t *)align_up((uintptr_t)p + DIRECT_HEAD, heap->alignment) - BLOCK_HEAD;
    uint8_t *sentinel = (uint8_t *)align_down((uintptr_t)p + actual - BLOCK_HEAD, heap->alignment);
    size_t first_size = (size_t)(sentinel - first);
    pool->link.magic = POOL_MAGIC;
    pool->first_block = first;
    pool->sentinel = sentinel;
    pool->size = actual;
    store_word(first - 8, first_size + POOL_START_MARK);
    store_pointer(first - 16, pool);
    store_word(sentinel, 0);
    set_header_of_block(sentinel, HDR_IN_USE);
    set_header_of_block(first, ((uint64_t)(first_size >> 4) << 5) | HDR_FREE_MARK);
    store_word(first + first_size - 8, first_size);
    // Everything behind the pool's head is the heap's until it is handed out: the words before the first
    // block, the free block, the end sentinel and the unused tail.
    LUMO_POISON(p + sizeof(LumoPool), actual - sizeof(LumoPool));
    link_append(heap, &pool->link);
    return first;
}

// extra_bits go into the header with the rest (bit 5 for a tracked block inside).
// ---- the small-block cache ----
//
// Freeing a small block puts it on the list of its size instead of merging it into the free lists; the
// next request of that size takes it back at once. A cached block keeps its header (in use, its class,
// the previous-in-use bit that its neighbours keep up to date) and links the list through its first user
// word; the heap's statistics count it as free. Only blocks of exactly their class size are cached, so a
// cached block is what the free lists would have handed out for the same request. The cache goes back
// into the free lists (merging as a free would) when the heap's last block in use is freed, so that an
// emptied pool returns to the host, and before a heap walk.

static inline int32_t cache_index(size_t block_size) { return (int32_t)((block_size - CACHE_MIN_BLOCK) >> 4); }

static void free_block_now(LumoHeap *heap, uint8_t *block, uint64_t header, size_t size, LumoPool **release);

// Merges every cached block into the free lists; called with the lock held. The pools this empties are
// chained through their links onto *released, to go back to the host once the lock is released.
static void cache_flush(LumoHeap *heap, LumoPool **released) {
    if (LUMO_ASAN || heap->cached_bytes == 0) return;
    for (int32_t i = 0; i < CACHE_SIZES; i++) {
        uint8_t *block = heap->cache[i];
        heap->cache[i] = nullptr;
        while (block != nullptr) {
            uint8_t *next = load_pointer(block + BLOCK_HEAD);
            LumoPool *release = nullptr;
            uint64_t header = header_of_block(block);
            free_block_now(heap, block, header, block_size_of_header(header), &release);
            if (release) {
                release->link.next = (LumoPoolLink *)*released;
                *released = release;
            }
            block = next;
        }
    }
    heap->cached_bytes = 0;
}

static void unpoison_direct(LumoDirectHead *head);

// Returns a chain of pools and cached direct blocks, linked through their list links, to the host.
static void release_pools(LumoHeap *heap, LumoPool *chain) {
    while (chain != nullptr) {
        LumoPool *next = (LumoPool *)chain->link.next;
        if ((uint32_t)chain->link.magic == DIRECT_CACHED_MAGIC) unpoison_direct((LumoDirectHead *)chain);
        else LUMO_UNPOISON(chain, chain->size);
        host_free(heap, chain);
        chain = next;
    }
}

static void direct_cache_drain(LumoHeap *heap, LumoPool **released);

// After a block is counted out, with the lock held: when it was the heap's last block in use, the cache
// goes back into the free lists, so that the pools it kept are returned, and the cached direct blocks go
// onto *released as well.
static inline void cache_flush_when_empty(LumoHeap *heap, LumoPool **released) {
    if (heap->blocks_in_use != 0) return;
    cache_flush(heap, released);
    direct_cache_drain(heap, released);
}

static void *alloc_block(LumoHeap *heap, size_t request, uint32_t category, uint64_t extra_bits) {
    size_t b = (request + BLOCK_HEAD + 15) & ~(size_t)15;
    heap_lock(heap);
    // Below 1,024 bytes every multiple of 16 is a class size of its own, so a cached block of size b is
    // the block the free lists would give.
    static_assert(CACHE_MAX_BLOCK < 1024, "the cached sizes are class sizes");
    if (!LUMO_ASAN && b <= CACHE_MAX_BLOCK && heap->cache[cache_index(b)] != nullptr) {
        uint8_t *block = heap->cache[cache_index(b)];
        size_t csize = b;
        heap->cache[cache_index(b)] = load_pointer(block + BLOCK_HEAD);
        heap->cached_bytes -= csize;
        uint64_t kept = header_of_block(block) & (HDR_PREV_IN_USE | ((uint64_t)0x1FF << 7));
        set_header_of_block(block, kept | ((uint64_t)(category & 0xFFFF) << 16) | HDR_IN_USE | extra_bits | KIND_BLOCK);
        heap->blocks_in_use++;
        heap->bytes_in_use += csize - BLOCK_HEAD;
        heap_unlock(heap);
        return block + BLOCK_HEAD;
    }
    uint32_t cls = class_up(b);
    size_t csize = class_size(cls);
    uint8_t *block = find_free_block(heap, cls);
    if (block) {
        unfile_free_block(heap, block);
    } else {
        block = take_new_pool(heap, csize);
        if (!block) {
            heap_unlock(heap);
            return nullptr;
        }
    }
    size_t size = free_size(block);
    uint64_t prev_bit = header_of_block(block) & HDR_PREV_IN_USE;
    uint64_t longer = 0;
    if (size >= csize + heap->min_remainder) {
        uint8_t *rest = block + csize;
        file_free_block(heap, rest, size - csize, HDR_PREV_IN_USE);
        size = csize;
    } else {
        if (size > csize) longer = HDR_LONGER;
        set_header_of_block(block + size, header_of_block(block + size) | HDR_PREV_IN_USE);
    }
    store_pointer(block, heap);
    set_header_of_block(block, request_bits(request) | ((uint64_t)(category & 0xFFFF) << 16) | ((uint64_t)cls << 7) |
                                   longer | HDR_IN_USE | prev_bit | extra_bits | KIND_BLOCK);
    // The block was free, so all of it is poisoned: open exactly the requested bytes.
    LUMO_UNPOISON(block + BLOCK_HEAD, request);
    heap->blocks_in_use++;
    heap->bytes_in_use += size - BLOCK_HEAD;
    heap_unlock(heap);
    return block + BLOCK_HEAD;
}

static void free_block(LumoHeap *heap, uint8_t *user) {
    uint8_t *block = user - BLOCK_HEAD;
    LumoPool *release = nullptr;
    heap_lock(heap);
    // Read under the lock: the neighbours' operations change the previous-in-use bit.
    uint64_t header = header_of_block(block);
    size_t size = block_size_of_header(header);
    heap->blocks_in_use--;
    heap->bytes_in_use -= size - BLOCK_HEAD;
    if (!LUMO_ASAN && size <= CACHE_MAX_BLOCK && !(header & (HDR_LONGER | HDR_HOLDS_TRACKED)) &&
        heap->cached_bytes + size <= CACHE_LIMIT && heap->blocks_in_use != 0) {
        store_pointer(user, heap->cache[cache_index(size)]);
        heap->cache[cache_index(size)] = block;
        heap->cached_bytes += size;
        heap_unlock(heap);
        return;
    }
    free_block_now(heap, block, header, size, &release);
    if (release) release->link.next = nullptr;
    cache_flush_when_empty(heap, &release);
    heap_unlock(heap);
    release_pools(heap, release);
}

// Merges a block with its free neighbours and files it, or takes its pool off the heap when the block
// then spans the whole pool (*release, to be returned to the host once the lock is released).
static void free_block_now(LumoHeap *heap, uint8_t *block, uint64_t header, size_t size, LumoPool **release_out) {
    uint8_t *user = block + BLOCK_HEAD;
    LumoPool *release = nullptr;
    // Poisoned under the lock: once it is unlocked another thread may take this memory and open it.
    LUMO_POISON(user, size - BLOCK_HEAD);

    uint8_t *next = block + size;
    if (!(header_of_block(next) & HDR_IN_USE)) {
        size_t next_size = free_size(next);
        unfile_free_block(heap, next);
        size += next_size;
    }
    uint64_t prev_bit = HDR_PREV_IN_USE;
    if (!(header & HDR_PREV_IN_USE)) {
        uint64_t before = load_word(block - 8);
        if (before >= POOL_START_MARK) {
            prev_bit = 0;
        } else {
            uint8_t *prev = block - before;
            prev_bit = header_of_block(prev) & HDR_PREV_IN_USE;
            unfile_free_block(heap, prev);
            block = prev;
            size += (size_t)before;
        }
    }
    if (!prev_bit && load_word(block - 8) - POOL_START_MARK == size) {
        release = (LumoPool *)load_pointer(block - 16);
        link_remove(&release->link);
    } else {
        set_header_of_block(block + size, header_of_block(block + size) & ~(uint64_t)HDR_PREV_IN_USE);
        file_free_block(heap, block, size, prev_bit);
    }
    *release_out = release;
}

// ---- cells ----

static void slab_list_remove(LumoSlabList *list, LumoSlab *slab) {
    if (slab->prev) slab->prev->next = slab->next; else list->head = slab->next;
    if (slab->next) slab->next->prev = slab->prev; else list->tail = slab->prev;
    slab->prev = slab->next = nullptr;
}

static void slab_list_append(LumoSlabList *list, LumoSlab *slab) {
    slab->next = nullptr;
    slab->prev = list->tail;
    if (list->tail) list->tail->next = slab; else list->head = slab;
    list->tail = slab;
}

static void *alloc_cell(LumoHeap *heap) {
    heap_lock(heap);
    LumoSlab *slab = heap->slabs_free.head;
    if (!slab && heap->spare_slab) {
        slab = heap->spare_slab;
        heap->spare_slab = nullptr;
        slab_list_append(&heap->slabs_free, slab);
    }
    if (!slab) {
        heap_unlock(heap);
        uint8_t *area = (uint8_t *)alloc_block(heap, heap->slab_size - BLOCK_HEAD, 0, 0);
        if (!area) return nullptr;
        size_t usable = block_size_of(user_header(area)) - BLOCK_HEAD;
        slab = (LumoSlab *)area;
        slab->null_word = nullptr;
        slab->heap = heap;
        slab->free_cells = nullptr;
        slab->next_unused = (uint8_t *)align_down((uintptr_t)area + usable - 8, heap->alignment);
        slab->in_use = 0;
        slab->on_full_list = 0;
        // The cells stay poisoned until they are handed out.
        LUMO_POISON(area + SLAB_HEAD, usable - SLAB_HEAD);
        heap_lock(heap);
        slab_list_append(&heap->slabs_free, slab);
    }
    uint8_t *cell = slab->free_cells;
    if (cell) {
        slab->free_cells = load_pointer(cell);
    } else {
        cell = slab->next_unused;
        uint8_t *lower = cell - 16;
        slab->next_unused = lower - 8 >= (uint8_t *)slab + SLAB_HEAD ? lower : nullptr;
    }
    store_pointer(cell - 8, slab);
    LUMO_UNPOISON(cell, 8);
    slab->in_use++;
    if (!slab->free_cells && !slab->next_unused) {
        slab_list_remove(&heap->slabs_free, slab);
        slab_list_append(&heap->slabs_full, slab);
        slab->on_full_list = 1;
    }
    heap->blocks_in_use++;
    heap->bytes_in_use += 8;
    heap_unlock(heap);
    return cell;
}

static void free_cell(uint8_t *cell) {
    LumoSlab *slab = (LumoSlab *)(uintptr_t)user_header(cell);
    LumoHeap *heap = slab->heap;
    LumoSlab *drop = nullptr;
    heap_lock(heap);
    store_word(cell - 8, CELL_FREE);
    store_pointer(cell, slab->free_cells);
    LUMO_POISON(cell, 8);
    slab->free_cells = cell;
    slab->in_use--;
    heap->blocks_in_use--;
    heap->bytes_in_use -= 8;
    if (slab->on_full_list) {
        slab_list_remove(&heap->slabs_full, slab);
        slab_list_append(&heap->slabs_free, slab);
        slab->on_full_list = 0;
    }
    if (slab->in_use == 0) {
        slab_list_remove(&heap->slabs_free, slab);
        if (!heap->spare_slab) heap->spare_slab = slab; else drop = slab;
    }
    LumoPool *released = nullptr;
    if (!drop) cache_flush_when_empty(heap, &released);
    heap_unlock(heap);
    release_pools(heap, released);
    if (drop) free_block(heap, (uint8_t *)drop);
}

// ---- direct host blocks ----
//
// A freed direct block is usually kept for the next large request instead of going back to the host at
// once: a growing array's doublings and a figure built again every frame then reuse memory whose pages are
// already mapped. Cached blocks sit at the front of the pool list with their own magic, newest first, and
// count neither as blocks nor as bytes in use; their header word carries the free mark, so that freeing
// one again does nothing. The cache holds at most DIRECT_CACHE_BLOCKS blocks and DIRECT_CACHE_LIMIT bytes
// (the oldest go back to the host first), and all of it goes back when the heap's last block is freed.

static inline bool is_cached_direct(const LumoPoolLink *link) { return (uint32_t)link->magic == DIRECT_CACHED_MAGIC; }

// The host block's size: the head, the words before the user area and the usable size.
static inline size_t direct_host_size(const LumoDirectHead *head) {
    return (size_t)(head->user - (const uint8_t *)head) + (size_t)word_before(head->user, 3);
}

// The smallest cached block with room for size bytes and at most twice that usable, taken off the cache;
// null when none fits. Called with the lock held.
static LumoDirectHead *direct_cache_take(LumoHeap *heap, size_t size) {
    LumoDirectHead *best = nullptr;
    size_t best_usable = 0;
    for (LumoPoolLink *link = heap->pools.next; link != &heap->pools && is_cached_direct(link); link = link->next) {
        LumoDirectHead *head = (LumoDirectHead *)link;
        size_t usable = (size_t)word_before(head->user, 3);
        if (usable >= size && usable - size <= size && (!best || usable < best_usable)) {
            best = head;
            best_usable = usable;
        }
    }
    if (best) link_remove(&best->link);
    return best;
}

// Takes a cached direct block off the cache onto *released, to go back to the host.
static void direct_cache_release(LumoPoolLink *link, LumoPool **released) {
    link_remove(link);
    link->next = (LumoPoolLink *)*released;
    *released = (LumoPool *)link;
}

// Keeps a freed direct block at the front of the cache and moves what then exceeds the cache's bounds,
// oldest last in the list, onto *released. Called with the lock held.
static void direct_cache_put(LumoHeap *heap, LumoDirectHead *head, LumoPool **released) {
    head->link.magic = DIRECT_CACHED_MAGIC;
    head->link.prev = &heap->pools;
    head->link.next = heap->pools.next;
    heap->pools.next->prev = &head->link;
    heap->pools.next = &head->link;
    uint32_t count = 0;
    size_t bytes = 0;
    LumoPoolLink *link = heap->pools.next;
    while (link != &heap->pools && is_cached_direct(link)) {
        LumoPoolLink *next = link->next;
        size_t size = direct_host_size((LumoDirectHead *)link);
        if (count == DIRECT_CACHE_BLOCKS || bytes + size > DIRECT_CACHE_LIMIT) {
            direct_cache_release(link, released);
        } else {
            count++;
            bytes += size;
        }
        link = next;
    }
}

// Moves every cached direct block onto *released; called with the lock held.
static void direct_cache_drain(LumoHeap *heap, LumoPool **released) {
    while (heap->pools.next != &heap->pools && is_cached_direct(heap->pools.next))
        direct_cache_release(heap->pools.next, released);
}

static void *alloc_direct(LumoHeap *heap, size_t size, uint32_t category, uint64_t extra_bits) {
    if (size > SIZE_MAX - (heap->alignment - 1) - DIRECT_HEAD) return nullptr;
    heap_lock(heap);
    LumoDirectHead *head = direct_cache_take(heap, size);
    heap_unlock(heap);
    uint8_t *user;
    size_t usable;
    if (head) {
        user = head->user;
        usable = (size_t)word_before(user, 3);
        head->link.magic = DIRECT_MAGIC;
    } else {
        size_t request = size + heap->alignment - 1 + DIRECT_HEAD;
        size_t actual;
        uint8_t *host = (uint8_t *)host_alloc(heap, request, &actual);
        if (!host) return nullptr;
        user = (uint8_t *)align_up((uintptr_t)host + DIRECT_HEAD, heap->alignment);
        usable = (size_t)(host + actual - user);
        head = (LumoDirectHead *)host;
        head->link.magic = DIRECT_MAGIC;
        head->user = user;
        store_pointer(user - 32, host);
        store_word(user - 24, usable);
        store_pointer(user - 16, heap);
        // Between the head and the user area the block is the heap's.
        LUMO_POISON(host + sizeof(LumoDirectHead), (size_t)(user - host) - sizeof(LumoDirectHead));
    }
#if LUMO_ASAN
    head->requested = size;
#endif
    store_word(user - 8, ((uint64_t)(category & 0xFFFF) << 16) | extra_bits | KIND_DIRECT);
    // Past the requested size the block is the heap's.
    LUMO_UNPOISON(user, size);
    LUMO_POISON(user + size, usable - size);
    heap_lock(heap);
    link_append(heap, &head->link);
    heap->blocks_in_use++;
    heap->bytes_in_use += usable;
    heap_unlock(heap);
    return user;
}

// The whole host block of a direct block, opened before it goes back to the host.
static void unpoison_direct(LumoDirectHead *head) { LUMO_UNPOISON(head, direct_host_size(head)); }

static void free_direct(LumoHeap *heap, uint8_t *user) {
    LumoDirectHead *head = (LumoDirectHead *)load_pointer(user - 32);
    size_t usable = (size_t)word_before(user, 3);
    LumoPool *released = nullptr;
    bool kept = false;
    heap_lock(heap);
    link_remove(&head->link);
    heap->blocks_in_use--;
    heap->bytes_in_use -= usable;
    if (heap->blocks_in_use != 0 && direct_host_size(head) <= DIRECT_CACHE_LIMIT) {
        // Poisoned under the lock: once it is unlocked another thread may take the block and open it.
        store_word(user - 8, HDR_FREE_MARK);
        LUMO_POISON(user, usable);
        direct_cache_put(heap, head, &released);
        kept = true;
    }
    cache_flush_when_empty(heap, &released);
    heap_unlock(heap);
    release_pools(heap, released);
    if (!kept) {
        unpoison_direct(head);
        host_free(heap, head);
    }
}

// ---- tracked blocks ----

// The extended record at the start of a tracked block's underlying user area.
typedef struct LumoTrackRecord {
    void *user;
    const char *file;
    int32_t line;
    uint16_t guard_length;
    uint8_t fill;
    uint8_t mark;  // 'W'
    uint32_t extra_length;
    uint32_t reserved;
} LumoTrackRecord;
static_assert(sizeof(LumoTrackRecord) == TRACK_HEAD, "tracked record head");

static void *alloc_plain(LumoHeap *heap, size_t size, uint32_t category, uint64_t extra_bits) {
    if (size >= heap->direct_threshold) return alloc_direct(heap, size, category, extra_bits);
    return alloc_block(heap, size, category, extra_bits);
}

// A tracked block whose user area is aligned to alignment (16 or a larger power of two).
static void *alloc_tracked(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line,
                           const void *extra, uint32_t extra_length, size_t alignment) {
    size_t extra_room = ((size_t)extra_length + 7) & ~(size_t)7;
    size_t head = TRACK_HEAD + extra_room + TRACK_WORDS;
    size_t slack = alignment - 8;
    if (size > SIZE_MAX / 2 - head - slack) return nullptr;
    size_t total = head + slack + size;
    uint8_t *t = (uint8_t *)alloc_plain(heap, total, category, HDR_HOLDS_TRACKED);
    if (!t) return nullptr;
    uint8_t *user = (uint8_t *)align_up((uintptr_t)t + head, alignment);
    LumoTrackRecord *rec = (LumoTrackRecord *)t;
    rec->user = user;
    rec->file = file;
    rec->line = line;
    rec->guard_length = 0;
    rec->fill = 0;
    rec->mark = 'W';
    rec->extra_length = extra_length;
    rec->reserved = 0;
    if (extra_length) {
        if (extra) memcpy(t + TRACK_HEAD, extra, extra_length);
        else memset(t + TRACK_HEAD, 0, extra_length);
    }
    store_pointer(user - 24, t);
    store_word(user - 16, size);
    store_word(user - 8, ((uint64_t)(category & 0xFFFF) << 16) | ((uint64_t)'U' << 8) | HDR_TRACKED_EXT | KIND_TRACKED);
    // The underlying block is open for its whole request: close the gap after the extra area (the three
    // words before the user area included) and the slack after the user area.
    uint8_t *record_end = t + TRACK_HEAD + extra_length;
    LUMO_POISON(record_end, (size_t)(user - record_end));
    LUMO_POISON(user + size, total - (size_t)(user + size - t));
    return user;
}

// ---- public operations ----

LumoHeap *lumo_heap_create(const LumoAllocator *allocator, int32_t with_lock) {
    if (!allocator || !allocator->alloc) return nullptr;
    if (LUMO_FAULT_POINT(LUMO_FAULT_HEAP_CREATE, 0, LUMO_HEAP_CREATE_SIZE, LUMO_HERE)) return nullptr;
    size_t actual = LUMO_HEAP_CREATE_SIZE;
    uint8_t *area = (uint8_t *)allocator->alloc(allocator->user, LUMO_HEAP_CREATE_SIZE, &actual);
    if (!area) return nullptr;
    LumoHeap *heap = (LumoHeap *)area;
    memset(heap, 0, sizeof *heap);
    heap->allocator = *allocator;
    if (with_lock) {
        void *lock = area + LUMO_HEAP_HEADER_SIZE;
        if (!lumo_mutex_init(lock, 0)) {
            if (allocator->free) allocator->free(allocator->user, area);
            return nullptr;
        }
        heap->lock = lock;
    }
    heap->alignment = LUMO_HEAP_ALIGNMENT;
    heap->slab_size = LUMO_HEAP_SLAB_SIZE;
    heap->pool_size = LUMO_HEAP_FIRST_POOL;
    heap->pool_cap = LUMO_HEAP_LARGEST_POOL;
    heap->direct_threshold = LUMO_HEAP_DIRECT_THRESHOLD;
    heap->min_remainder = LUMO_MAX((uint32_t)MIN_REMAINDER, (uint32_t)LUMO_HEAP_ALIGNMENT);
    heap->pools.prev = heap->pools.next = &heap->pools;
    return heap;
}

// Returns every pool and direct block to the host; slabs go with their pools.
static void heap_release_all(LumoHeap *heap) {
    LumoPoolLink *link = heap->pools.next;
    while (link != &heap->pools) {
        LumoPoolLink *next = link->next;
        if ((uint32_t)link->magic == DIRECT_MAGIC || is_cached_direct(link)) unpoison_direct((LumoDirectHead *)link);
        else LUMO_UNPOISON(link, ((LumoPool *)link)->size);
        host_free(heap, link);
        link = next;
    }
    heap->pools.prev = heap->pools.next = &heap->pools;
    heap->spare_slab = nullptr;
    heap->slabs_free.head = heap->slabs_free.tail = nullptr;
    heap->slabs_full.head = heap->slabs_full.tail = nullptr;
    heap->first_bitmap = 0;
    memset(heap->second_bitmap, 0, sizeof heap->second_bitmap);
    memset(heap->free_heads, 0, sizeof heap->free_heads);
    heap->blocks_in_use = 0;
    heap->bytes_in_use = 0;
    heap->cached_bytes = 0;
    memset(heap->cache, 0, sizeof heap->cache);
}

void lumo_heap_destroy(const LumoAllocator *allocator, LumoHeap *heap) {
    if (!heap) return;
    if (heap->lock) lumo_mutex_destroy(heap->lock);
    heap->lock = nullptr;
    heap_release_all(heap);
    LumoAllocator own = heap->allocator;
    if (allocator && allocator->free) own = *allocator;
    if (own.free) own.free(own.user, heap);
}

// An allocation past the fault point.
static void *heap_alloc(LumoHeap *heap, size_t size, uint32_t category) {
    if (size <= 8 && category == 0) return alloc_cell(heap);
    if (size < 9) size = 9;  // a cell has no room for a category
    return alloc_plain(heap, size, category, 0);
}

void *lumo_heap_alloc(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line) {
    if (!heap) return nullptr;
    if (LUMO_FAULT_POINT(LUMO_FAULT_HEAP, category, size, file, line)) return nullptr;
    return heap_alloc(heap, size, category);
}

void *lumo_heap_alloc_raw(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line) {
    return lumo_heap_alloc(heap, size, category, file, line);
}

void *lumo_heap_alloc_tracked(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line,
                              const void *extra, uint32_t extra_length) {
    if (!heap) return nullptr;
    if (LUMO_FAULT_POINT(LUMO_FAULT_HEAP, category, size, file, line)) return nullptr;
    return alloc_tracked(heap, size, category, file, line, extra, extra_length, LUMO_HEAP_ALIGNMENT);
}

size_t lumo_heap_usable_size(const void *block) {
    if (!block) return 0;
    uint64_t header = user_header(block);
    switch (header & KIND_MASK) {
    case KIND_CELL: return 8;
    case KIND_TRACKED: return (size_t)word_before(block, 2);
    case KIND_DIRECT: return (size_t)word_before(block, 3);
    case KIND_BLOCK: return block_size_of(header) - BLOCK_HEAD;
    default: return 0;
    }
}

LumoHeap *lumo_heap_owner(const void *block) {
    if (!block) return nullptr;
    uint64_t header = user_header(block);
    switch (header & KIND_MASK) {
    case KIND_CELL: return ((const LumoSlab *)(uintptr_t)header)->heap;
    case KIND_TRACKED: return lumo_heap_owner(load_pointer((const uint8_t *)block - 24));
    case KIND_DIRECT:
    case KIND_BLOCK: return (LumoHeap *)load_pointer((const uint8_t *)block - 16);
    default: return nullptr;
    }
}

uint32_t lumo_heap_category(const void *block) {
    if (!block) return 0;
    uint64_t header = user_header(block);
    uint64_t kind = header & KIND_MASK;
    if (kind == KIND_TRACKED || kind == KIND_DIRECT || kind == KIND_BLOCK) return (uint32_t)(header >> 16) & 0xFFFF;
    return 0;
}

// Frees a block into its own heap, by kind; blocks of unknown kind (freed cells, free blocks) are ignored.
static void free_by_kind(void *block) {
    uint8_t *user = (uint8_t *)block;
    uint64_t header = user_header(user);
    switch (header & KIND_MASK) {
    case KIND_CELL:
        if (header) free_cell(user);
        break;
    case KIND_TRACKED: free_by_kind(load_pointer(user - 24)); break;
    case KIND_DIRECT: free_direct((LumoHeap *)load_pointer(user - 16), user); break;
    case KIND_BLOCK: free_block((LumoHeap *)load_pointer(user - 16), user); break;
    default: break;
    }
}

void lumo_heap_free(LumoHeap *caller, LumoHeap *owner, void *block) {
    if (!block) return;
    if (owner != caller && (!owner || !owner->lock)) return;
    free_by_kind(block);
}

void lumo_heap_free_raw(LumoHeap *heap, void *block) {
    if (!block) return;
    lumo_heap_free(heap, lumo_heap_owner(block), block);
}

// A block handed back unchanged by realloc takes the new category, so that its later free counts it
// down where the reallocation counted it up. Sanitizer builds open it to the new size when that is larger
// than the old request; a shrunk block keeps its old bytes open, as its usable size is unchanged.
static void resize_in_place(void *block, size_t size, uint32_t category) {
    uint8_t *user = (uint8_t *)block;
    uint64_t kind = user_header(user) & KIND_MASK;
    // A segregated-fit header also carries the previous-in-use bit that neighbours change under the lock.
    LumoHeap *owner = kind == KIND_BLOCK ? lumo_heap_owner(block) : nullptr;
    if (owner) heap_lock(owner);
    uint64_t header = user_header(user);
    header = (header & ~((uint64_t)0xFFFF << 16)) | ((uint64_t)(category & 0xFFFF) << 16);
    if (LUMO_ASAN && kind == KIND_BLOCK && size > (header >> 32)) header = (header & 0xFFFFFFFFu) | request_bits(size);
    store_word(user - 8, header);
    if (owner) heap_unlock(owner);
#if LUMO_ASAN
    if (kind == KIND_DIRECT) {
        LumoDirectHead *head = (LumoDirectHead *)load_pointer(user - 32);
        if (size > head->requested) head->requested = size;
    }
    if (kind == KIND_BLOCK || kind == KIND_DIRECT) LUMO_UNPOISON(user, size);
#else
    (void)size;
#endif
}

// The bytes the caller asked for, which sanitizer builds leave open; elsewhere the usable size.
static size_t requested_size(const void *block) {
#if LUMO_ASAN
    uint64_t header = user_header(block);
    if ((header & KIND_MASK) == KIND_BLOCK) return (size_t)(header >> 32);
    if ((header & KIND_MASK) == KIND_DIRECT)
        return ((const LumoDirectHead *)load_pointer((const uint8_t *)block - 32))->requested;
#endif
    return lumo_heap_usable_size(block);
}

void *lumo_heap_realloc(LumoHeap *heap, void *block, size_t size, uint32_t category) {
    if (!block) return lumo_heap_alloc(heap, size, category, nullptr, 0);
    if (size == 0) {
        lumo_heap_free_raw(heap, block);
        return nullptr;
    }
    // Every reallocation may fail, also one that could stay in place: callers must keep the old block.
    if (LUMO_FAULT_POINT(LUMO_FAULT_HEAP, category, size, nullptr, 0)) return nullptr;
    size_t usable = lumo_heap_usable_size(block);
    uint64_t kind = user_header(block) & KIND_MASK;
    if (size <= usable && usable - size <= size && !(kind == KIND_CELL && category != 0)) {
        if (kind != KIND_CELL) resize_in_place(block, size, category);
        return block;
    }
    void *moved = heap ? heap_alloc(heap, size, category) : nullptr;
    if (!moved) return nullptr;
    memcpy(moved, block, LUMO_MIN(requested_size(block), size));
    lumo_heap_free_raw(heap, block);
    return moved;
}

// ---- heap walk ----

static void report_tracked(LumoHeapWalkFunction callback, void *user, uint8_t *t) {
    const LumoTrackRecord *rec = (const LumoTrackRecord *)t;
    LumoBlockInfo info;
    info.block = rec->user;
    info.category = (uint16_t)lumo_heap_category(rec->user);
    info.size = lumo_heap_usable_size(rec->user);
    info.interior = 1;
    info.file = rec->file;
    info.line = rec->line;
    info.extra = rec->extra_length ? t + TRACK_HEAD : nullptr;
    info.extra_length = rec->extra_length;
    callback(user, &info);
}

static void report_plain(LumoHeapWalkFunction callback, void *user, uint8_t *block) {
    LumoBlockInfo info;
    info.block = block;
    info.category = (uint16_t)lumo_heap_category(block);
    info.size = lumo_heap_usable_size(block);
    info.interior = 0;
    info.file = nullptr;
    info.line = 0;
    info.extra = nullptr;
    info.extra_length = 0;
    callback(user, &info);
}

void lumo_heap_walk(LumoHeap *heap, LumoHeapWalkFunction callback, void *user) {
    if (!heap || !callback) return;
    heap_lock(heap);
    LumoPool *released = nullptr;
    cache_flush(heap, &released);  // cached blocks are free, though their headers say in use
    for (LumoPoolLink *link = heap->pools.next; link != &heap->pools; link = link->next) {
        if (is_cached_direct(link)) continue;
        if ((uint32_t)link->magic == DIRECT_MAGIC) {
            uint8_t *area = ((LumoDirectHead *)link)->user;
            if (user_header(area) & HDR_HOLDS_TRACKED) report_tracked(callback, user, area);
            else report_plain(callback, user, area);
            continue;
        }
        LumoPool *pool = (LumoPool *)link;
        uint8_t *block = pool->first_block;
        while (block < pool->sentinel) {
            uint64_t header = header_of_block(block);
            if (!(header & HDR_IN_USE)) {
                block += free_size(block);
                continue;
            }
            uint8_t *area = block + BLOCK_HEAD;
            if (header & HDR_HOLDS_TRACKED) report_tracked(callback, user, area);
            else if (area != (uint8_t *)heap->spare_slab) report_plain(callback, user, area);
            block += block_size_of(header);
        }
    }
    heap_unlock(heap);
    release_pools(heap, released);
}

uint32_t lumo_heap_blocks_in_use(const LumoHeap *heap) { return heap ? heap->blocks_in_use : 0; }
uint64_t lumo_heap_bytes_in_use(const LumoHeap *heap) { return heap ? heap->bytes_in_use : 0; }

// ---- the global heap ----

void lumo_global_heap_init(const LumoAllocator *allocator) {
    if (allocator && allocator->alloc) {
        lumo_global_allocator = *allocator;
    } else {
        lumo_global_allocator.user = nullptr;
        lumo_global_allocator.alloc = lumo_default_page_alloc;
        lumo_global_allocator.free = lumo_default_page_free;
    }
    lumo_global_heap = lumo_heap_create(&lumo_global_allocator, 1);
    if (!lumo_global_heap) {
        // Nothing of the library can run without its global heap.
        fputs("Lumo: the global heap cannot be created (out of memory)\n", stderr);
        abort();
    }
}

void lumo_global_heap_shutdown(void) {
    LumoHeap *heap = lumo_global_heap;
    lumo_global_heap = nullptr;
    lumo_heap_destroy(&lumo_global_allocator, heap);
}

void *lumo_global_alloc(size_t size) { return lumo_heap_alloc(lumo_global_heap, size, 0, nullptr, 0); }

void lumo_global_free(void *block) { lumo_heap_free_raw(lumo_global_heap, block); }

void *lumo_global_alloc_annotated(size_t size, size_t alignment, const char *file, int32_t line) {
    if (!lumo_global_heap) return nullptr;
    if (alignment <= LUMO_HEAP_ALIGNMENT) return lumo_heap_alloc(lumo_global_heap, size, 0, file, line);
    if (alignment & (alignment - 1)) return nullptr;
    if (LUMO_FAULT_POINT(LUMO_FAULT_HEAP, 0, size, file, line)) return nullptr;
    // A larger alignment places the user area inside a tracked block, which frees like any other.
    return alloc_tracked(lumo_global_heap, size, 0, file, line, nullptr, 0, alignment);
}

void *lumo_global_alloc_aligned(size_t size, size_t alignment) {
    return lumo_global_alloc_annotated(size, alignment, nullptr, 0);
}
