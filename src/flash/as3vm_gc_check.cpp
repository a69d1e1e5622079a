// The heap checker and the check modes. The checker walks the old heap's chunks, the Number cells and the
// nursery, then the free structure, every reference the heap and the roots hold, and the collector's own
// pointers into the heap. It reads a word only where what it found so far says the word is there: a
// header that the walk reached, a link that leads to a block the walk found, a reference into a permanent
// area. So a broken heap is reported, fault after fault, and never followed into memory it does not own.
#include "as3vm_gc.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "as3vm_class.h"
#include "as3vm_interp.h"
#include "as3vm_names.h"
#include "lumo_asan.h"
#include "lumo_platform.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

static inline As3Value *words_of(void *object) { return (As3Value *)object; }

// ---------------------------------------------------------------------------------------------------------
// What the walks found

// An address range; the records below begin with one, so that one search serves them all.
typedef struct CheckRange {
    uint8_t *start;
    uint8_t *end;
} CheckRange;

// One chunk of the old heap (its block area), with a bit per 8 bytes of the area for the blocks the walk
// found.
typedef struct CheckChunk {
    CheckRange area;
    As3GcChunk *chunk;
    uint8_t *walked;   // the walk knows the blocks below this: the area's end unless a header was broken
    uint64_t *starts;  // a block starts there
    uint64_t *free;    // a free block starts there
    uint64_t *listed;  // the free structure holds the free block there
} CheckChunk;

// A chunk of Number cells (the cells' range), with a bit per cell for the free ones listed.
typedef struct CheckCells {
    CheckRange cells;
    As3GcCellChunk *chunk;
    int32_t ahead;     // the sweep under way has not taken it yet: its free cells are on no list
    uint64_t *listed;
} CheckCells;

typedef struct HeapCheck {
    As3Vm *vm;
    char *message;
    uint32_t capacity;
    uint32_t length;
    uint32_t faults;
    CheckChunk *chunks;  // in address order
    uint32_t chunk_count;
    int32_t walks_whole; // every chunk was walked to its end
    int32_t names_unknown;  // the free structure names blocks where the walk could not go
    CheckCells *cells;   // in address order
    uint32_t cell_count;
    uint8_t *young_starts;  // one bit per 16 bytes of the nursery
    CheckRange *areas;      // the used parts of the arenas that permanent objects live in, in address order
    uint32_t area_count;
    As3ObjectHeader **remembered;  // the remembered set's entries in address order
    uint32_t remembered_count;
    int32_t colours;  // check the tri-colour invariant (marking runs)
    int32_t operands; // the words checked are operands of the stacks (below)
    void *memory[9];  // the check's own blocks
    uint32_t memory_count;
    int32_t memory_refused;  // one of them could not be had: the check is void
} HeapCheck;

// The check the visitors of class roots and caches report to (one check at a time per thread).
static thread_local HeapCheck *t_check;

static void fault(HeapCheck *c, const char *format, ...) LUMO_PRINTF_LIKE(2, 3);
static void fault(HeapCheck *c, const char *format, ...) {
    c->faults++;
    // Each fault that fits is kept, "; " between them.
    if (c->length + 8 >= c->capacity) return;
    if (c->length) {
        memcpy(c->message + c->length, "; ", 3);
        c->length += 2;
    }
    va_list args;
    va_start(args, format);
    int n = vsnprintf(c->message + c->length, c->capacity - c->length, format, args);
    va_end(args);
    if (n > 0) c->length = LUMO_MIN(c->length + (uint32_t)n, c->capacity - 1);
}

static void *check_alloc(HeapCheck *c, size_t bytes) {
    void *p = c->memory_count < LUMO_ARRAY_COUNT(c->memory)
                  ? lumo_calloc_nothrow(c->vm->player, LUMO_MAX(bytes, (size_t)8), LUMO_MEM_LOAD_GROWABLETEMP,
                                        __FILE__, __LINE__)
                  : nullptr;
    if (p)
        c->memory[c->memory_count++] = p;
    else
        c->memory_refused = 1;
    return p;
}

static inline int32_t bit_of(const uint64_t *bits, uint64_t i) { return (int32_t)((bits[i / 64] >> (i % 64)) & 1); }
static inline void set_bit(uint64_t *bits, uint64_t i) { bits[i / 64] |= (uint64_t)1 << (i % 64); }

// The record (of stride bytes, beginning with its range, count of them in address order) whose range holds
// p, or null.
static void *find_range(void *records, size_t stride, uint32_t count, const void *p) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        CheckRange *r = (CheckRange *)((uint8_t *)records + (size_t)mid * stride);
        if ((const uint8_t *)p < r->start)
            hi = mid;
        else if ((const uint8_t *)p >= r->end)
            lo = mid + 1;
        else
            return r;
    }
    return nullptr;
}

static int compare_ranges(const void *a, const void *b) {
    const uint8_t *x = ((const CheckRange *)a)->start, *y = ((const CheckRange *)b)->start;
    return x < y ? -1 : x > y;
}

static CheckChunk *chunk_of(HeapCheck *c, const void *p) {
    return (CheckChunk *)find_range(c->chunks, sizeof(CheckChunk), c->chunk_count, p);
}
static CheckCells *cells_of(HeapCheck *c, const void *p) {
    return (CheckCells *)find_range(c->cells, sizeof(CheckCells), c->cell_count, p);
}

// What lies at p in the old heap: 1 a live block starts there, 2 a free block, 0 neither, -1 unknown (past
// a broken header of its chunk), -2 outside the chunks.
enum { AT_OUTSIDE = -2, AT_UNKNOWN = -1, AT_NOTHING = 0, AT_LIVE = 1, AT_FREE = 2 };
static int32_t old_block_at(HeapCheck *c, const void *p, CheckChunk **out) {
    CheckChunk *k = chunk_of(c, p);
    if (out) *out = k;
    if (!k) return AT_OUTSIDE;
    if ((const uint8_t *)p >= k->walked) return AT_UNKNOWN;
    uint64_t offset = (uint64_t)((const uint8_t *)p - k->area.start);
    if ((offset & 7) || !bit_of(k->starts, offset / 8)) return AT_NOTHING;
    return bit_of(k->free, offset / 8) ? AT_FREE : AT_LIVE;
}

static int32_t is_young_start(HeapCheck *c, const void *p) {
    As3GcState *gc = &c->vm->gc;
    uint64_t offset = (uint64_t)((const uint8_t *)p - gc->nursery_start);
    if ((const uint8_t *)p >= gc->nursery_bump || (offset & 15)) return 0;
    return (c->young_starts[offset / 128] >> ((offset / 16) & 7)) & 1;
}

// Whether p is an entry of the remembered set.
static int32_t is_remembered_entry(HeapCheck *c, const void *p) {
    uint32_t lo = 0, hi = c->remembered_count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if ((const void *)c->remembered[mid] < p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < c->remembered_count && (const void *)c->remembered[lo] == p;
}

static int32_t in_area(HeapCheck *c, const void *p) {
    return find_range(c->areas, sizeof(CheckRange), c->area_count, p) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Where permanent objects live: the image's own, and the used parts of the arenas of the player and of the
// libraries it links (their constants, names, classes and static objects).

static void count_arena(const LumoArena *arena, uint32_t *n) {
    if (!arena) return;
    for (const LumoArenaChunk *k = arena->chunks; k; k = k->next) (*n)++;
    for (const LumoArenaChunk *k = arena->retired; k; k = k->next) (*n)++;
}

static void add_arena(HeapCheck *c, const LumoArena *arena, uint32_t room) {
    if (!arena) return;
    const LumoArenaChunk *lists[] = {arena->chunks, arena->retired};
    for (uint32_t l = 0; l < 2; l++)
        for (const LumoArenaChunk *k = lists[l]; k && c->area_count < room; k = k->next) {
            // The used part lies from the top to the chunk's end (the capacity and the chunk's head).
            c->areas[c->area_count].start = k->top;
            c->areas[c->area_count].end = (uint8_t *)k + k->capacity + 32;
            c->area_count++;
        }
}

static void collect_areas(HeapCheck *c) {
    Lumo *player = c->vm->player;
    uint32_t libraries = player->loaded_libraries | player->needed_libraries;
    uint32_t n = 0;
    count_arena(player->arena, &n);
    for (uint32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++)
        if ((libraries >> slot) & 1 && lumo_library_table[slot]) count_arena(lumo_library_table[slot]->arena, &n);
    c->areas = (CheckRange *)check_alloc(c, (size_t)n * sizeof(CheckRange));
    if (!c->areas) return;
    add_arena(c, player->arena, n);
    for (uint32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++)
        if ((libraries >> slot) & 1 && lumo_library_table[slot]) add_arena(c, lumo_library_table[slot]->arena, n);
    qsort(c->areas, c->area_count, sizeof(CheckRange), compare_ranges);
}

// ---------------------------------------------------------------------------------------------------------
// The old heap's blocks

// Why a header cannot be a block of the chunk at that place (null when it can be); the block's bytes in
// out.
static const char *block_size_fault(const As3ObjectHeader *h, uint64_t room, uint32_t *out) {
    uint32_t bytes;
    if (h->gc & AS3_GC_FREE) {
        bytes = h->count;
        if (bytes < AS3_GC_MIN_BLOCK) return "is smaller than the smallest block";
        if (bytes & 7) return "is no multiple of 8";
    } else {
        uint32_t raw = h->kind == AS3_KIND_CHARS ? h->count : h->kind == AS3_KIND_VALUE_ARRAY ? 1 : h->words.size;
        if (raw == 0) return "is 0";
        bytes = lumo_gc_block_bytes(h);
    }
    *out = bytes;
    if (bytes > room) return "reaches past its chunk's end";
    return nullptr;
}

// The fill of a free block (the bytes after its links, up to its tag) is whole; returns the first offset
// written, or 0.
static uint32_t written_fill_offset(const uint8_t *block, uint32_t bytes) {
    uint32_t from = bytes >= AS3_GC_TREE_BYTES ? sizeof(As3GcFreeNode) : sizeof(As3GcFreeBlock);
    const uint64_t pattern = 0x0101010101010101ull * AS3_GC_FREE_FILL;
    uint32_t i = from;
    for (; i + 8 <= bytes - 4; i += 8) {
        uint64_t w;
        memcpy(&w, block + i, 8);
        if (w != pattern) break;
    }
    for (; i < bytes - 4; i++)
        if (block[i] != AS3_GC_FREE_FILL) return i;
    return 0;
}

typedef struct WalkTotals {
    uint32_t free_blocks, live_blocks, largest_free;
    uint64_t live_bytes;
} WalkTotals;

// The colours a live block may have where it lies: between cycles white, during a sweep white behind its
// position; grey or black anywhere while marking runs.
static void check_block_flags(HeapCheck *c, const As3ObjectHeader *h) {
    As3GcState *gc = &c->vm->gc;
    uint8_t flags = h->gc;
    if (!(flags & AS3_GC_OLD) || (flags & AS3_GC_FORWARDED)) {
        fault(c, "old block %p (kind %d) has flags %d", (const void *)h, h->kind, flags);
        return;
    }
    if ((flags & AS3_GC_BLACK) && !gc->marking) {
        // Chunks lie in address order, and the sweep takes them in that order.
        if (!gc->sweep_position)
            fault(c, "block %p is marked (flags %d) between cycles", (const void *)h, flags);
        else if ((const uint8_t *)h < gc->sweep_position)
            fault(c, "block %p behind the sweep is marked (flags %d)", (const void *)h, flags);
    }
    if ((flags & AS3_GC_REMEMBERED) && !gc->remembered_overflow && !is_remembered_entry(c, h))
        fault(c, "old %p carries the remembered flag but is not in the set", (const void *)h);
}

static void walk_chunk(HeapCheck *c, CheckChunk *k, WalkTotals *t) {
    uint8_t *pos = k->area.start;
    int32_t previous_free = 0;
    uint8_t *previous = nullptr;
    k->walked = k->area.end;
    while (pos < k->area.end) {
        As3ObjectHeader *h = (As3ObjectHeader *)pos;
        uint64_t room = (uint64_t)(k->area.end - pos);
        uint32_t bytes = 0;
        const char *bad = room < AS3_GC_MIN_BLOCK ? "is cut by its chunk's end" : block_size_fault(h, room, &bytes);
        if (bad) {
            fault(c, "block %p (kind %d, flags %d) of chunk %p: its size %s", (void *)h, h->kind, h->gc,
                  (void *)k->chunk, bad);
            k->walked = pos;
            c->walks_whole = 0;
            return;
        }
        uint64_t index = (uint64_t)(pos - k->area.start) / 8;
        set_bit(k->starts, index);
        if (((h->gc & AS3_GC_PREV_FREE) != 0) != previous_free)
            fault(c, "block %p has a wrong previous-free flag", (void *)h);
        if (h->gc & AS3_GC_FREE) {
            set_bit(k->free, index);
            if (previous_free) fault(c, "free blocks %p and %p are not merged", (void *)previous, (void *)h);
            if (*lumo_gc_boundary_tag(h, bytes) != bytes)
                fault(c, "free block %p of %u bytes has a bad boundary tag %u", (void *)h, bytes,
                      *lumo_gc_boundary_tag(h, bytes));
            if (h->kind != 0 || (h->gc & ~(AS3_GC_FREE | AS3_GC_PREV_FREE)))
                fault(c, "free block %p has kind %d and flags %d", (void *)h, h->kind, h->gc);
            if (h->extra == AS3_GC_FILLED) {
                uint32_t at = written_fill_offset(pos, bytes);
                if (at) fault(c, "free block %p was written at offset %u", (void *)h, at);
            } else if (h->extra != 0) {
                fault(c, "free block %p has a bad fill mark %d", (void *)h, h->extra);
            }
            t->free_blocks++;
            t->largest_free = LUMO_MAX(t->largest_free, bytes);
            previous_free = 1;
        } else {
            check_block_flags(c, h);
            t->live_blocks++;
            t->live_bytes += bytes;
            previous_free = 0;
        }
        previous = pos;
        pos += bytes;
    }
    const As3ObjectHeader *mark = (const As3ObjectHeader *)k->area.end;
    if (mark->gc & AS3_GC_FREE) fault(c, "the end mark of chunk %p reads as a free block", (void *)k->chunk);
    if (((mark->gc & AS3_GC_PREV_FREE) != 0) != previous_free)
        fault(c, "the end mark of chunk %p has a wrong previous-free flag", (void *)k->chunk);
}

// The chunk list (in address order, the counts), then each chunk's blocks.
static int32_t walk_old_heap(HeapCheck *c, WalkTotals *t) {
    As3GcState *gc = &c->vm->gc;
    uint32_t n = 0;
    uint64_t bytes = 0;
    // A list longer than the count is walked no further than one past it (it may run in a circle).
    for (As3GcChunk *k = gc->chunks; k && n <= gc->chunk_count; k = k->next) n++;
    if (n != gc->chunk_count)
        fault(c, "the chunk list holds %s%u chunks, the heap counts %u", n > gc->chunk_count ? "over " : "", n,
              gc->chunk_count);
    c->chunks = (CheckChunk *)check_alloc(c, (size_t)n * sizeof(CheckChunk));
    if (!c->chunks) return 0;
    As3GcChunk *previous = nullptr;
    uint64_t bit_words = 0;
    uint32_t seen = 0;
    for (As3GcChunk *k = gc->chunks; k && seen < n; k = k->next, seen++) {
        if ((k->area_size & 7) || k->area_size > 0x7FFFFFF0u) {
            fault(c, "chunk %p has a block area of %llu bytes", (void *)k, (unsigned long long)k->area_size);
            continue;
        }
        if (previous && (uint8_t *)k < lumo_gc_chunk_area(previous) + previous->area_size)
            fault(c, "chunks %p and %p are out of address order", (void *)previous, (void *)k);
        previous = k;
        CheckChunk *ck = &c->chunks[c->chunk_count++];
        ck->chunk = k;
        ck->area.start = lumo_gc_chunk_area(k);
        ck->area.end = ck->area.start + k->area_size;
        bytes += k->area_size;
        bit_words += (k->area_size / 8 + 63) / 64;
    }
    if (bytes != gc->chunk_bytes)
        fault(c, "the chunks hold %llu bytes, the heap counts %u", (unsigned long long)bytes, gc->chunk_bytes);
    uint64_t *bits = (uint64_t *)check_alloc(c, (size_t)bit_words * 3 * 8);
    if (!bits) return 0;
    qsort(c->chunks, c->chunk_count, sizeof(CheckChunk), compare_ranges);
    for (uint32_t i = 0; i < c->chunk_count; i++) {
        CheckChunk *k = &c->chunks[i];
        uint64_t words = ((uint64_t)(k->area.end - k->area.start) / 8 + 63) / 64;
        k->starts = bits;
        k->free = bits + words;
        k->listed = bits + 2 * words;
        bits += 3 * words;
    }
    c->walks_whole = 1;
    for (uint32_t i = 0; i < c->chunk_count; i++) walk_chunk(c, &c->chunks[i], t);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// The free structure

// A block the free structure names: a free block the walk found, not named before. Reports and answers 0
// when it is not (or when what lies there is not known: nothing is reported then).
static int32_t take_listed(HeapCheck *c, const void *p, const char *where) {
    CheckChunk *k;
    int32_t at = old_block_at(c, p, &k);
    if (at == AT_UNKNOWN) {
        c->names_unknown = 1;
        return 0;
    }
    if (at != AT_FREE) {
        fault(c, "%s holds %p, which is no free block", where, p);
        return 0;
    }
    uint64_t i = (uint64_t)((const uint8_t *)p - k->area.start) / 8;
    if (bit_of(k->listed, i)) {
        fault(c, "free block %p is named twice by the free structure (again by %s)", p, where);
        return 0;
    }
    set_bit(k->listed, i);
    return 1;
}

// The size lists: each block of its list's size, the links both ways, a bitmap bit for each non-empty
// list and none for an empty one. Returns the blocks listed.
static uint32_t check_free_lists(HeapCheck *c) {
    As3GcState *gc = &c->vm->gc;
    uint32_t listed = 0;
    for (uint32_t bin = 0; bin < AS3_GC_FREE_BINS; bin++) {
        int32_t marked = (gc->free_bin_map[bin / 64] >> (bin % 64)) & 1;
        if (marked != (gc->free_bins[bin] != nullptr))
            fault(c, "the bitmap says list %u (%u bytes) is %s", bin, bin * 8, marked ? "full" : "empty");
        if (!gc->free_bins[bin]) continue;
        char where[40];
        snprintf(where, sizeof where, "free list %u (%u bytes)", bin, bin * 8);
        As3GcFreeBlock *prev = nullptr;
        for (As3GcFreeBlock *b = gc->free_bins[bin]; b; prev = b, b = b->next) {
            if (!take_listed(c, b, where)) break;
            listed++;
            if (b->header.count != bin * 8)
                fault(c, "free list %u (%u bytes) holds %p of %u bytes", bin, bin * 8, (void *)b, b->header.count);
            if (b->prev != prev)
                fault(c, "%s: %p links back to %p, not %p", where, (void *)b, (void *)b->prev, (void *)prev);
        }
    }
    return listed;
}

// A child of a tree node: one the walk found free and that names the node as its parent.
static int32_t take_node(HeapCheck *c, As3GcFreeNode *n, As3GcFreeNode *parent) {
    if (!take_listed(c, n, "the free tree")) return 0;
    if (n->header.count < AS3_GC_TREE_BYTES)
        fault(c, "free tree node %p has %u bytes, which belong on a list", (void *)n, n->header.count);
    if (n->parent != parent) {
        fault(c, "free tree node %p names %p as its parent, not %p", (void *)n, (void *)n->parent, (void *)parent);
        return 0;
    }
    if (parent && lumo_gc_free_node_priority(n) > lumo_gc_free_node_priority(parent))
        fault(c, "free tree node %p lies below %p, of lower priority", (void *)n, (void *)parent);
    return 1;
}

static inline As3GcFreeNode *valid_left(HeapCheck *c, As3GcFreeNode *n) {
    return n->left && take_node(c, n->left, n) ? n->left : nullptr;
}

// The size tree, walked in order without recursion: every child is checked before the walk goes down to it
// (and a bad one is passed over), so the parent links it climbs by are sound. Returns its nodes.
static uint32_t check_free_tree(HeapCheck *c) {
    As3GcState *gc = &c->vm->gc;
    if (!gc->free_tree || !take_node(c, gc->free_tree, nullptr)) return 0;
    uint32_t nodes = 0;
    As3GcFreeNode *n = gc->free_tree, *last = nullptr, *next;
    while ((next = valid_left(c, n))) n = next;
    while (n) {
        nodes++;
        if (last && !lumo_gc_free_node_before(last, n))
            fault(c, "free tree nodes %p (%u bytes) and %p (%u bytes) are out of order", (void *)last,
                  last->header.count, (void *)n, n->header.count);
        last = n;
        if (n->right && take_node(c, n->right, n)) {
            n = n->right;
            while ((next = valid_left(c, n))) n = next;
        } else {
            while (n->parent && n->parent->right == n) n = n->parent;
            n = n->parent;
        }
    }
    return nodes;
}

static void check_free_structure(HeapCheck *c, const WalkTotals *t) {
    As3GcState *gc = &c->vm->gc;
    uint32_t listed = check_free_lists(c);
    listed += check_free_tree(c);
    // What lies past a broken header is not known: the blocks named there may hold the others.
    if (c->names_unknown) return;
    // Every free block the walk found is named once.
    for (uint32_t i = 0; i < c->chunk_count; i++) {
        CheckChunk *k = &c->chunks[i];
        uint64_t words = ((uint64_t)(k->walked - k->area.start) / 8 + 63) / 64;
        for (uint64_t w = 0; w < words; w++) {
            uint64_t lost = k->free[w] & ~k->listed[w];
            while (lost) {
                uint8_t *p = k->area.start + (w * 64 + (uint64_t)__builtin_ctzll(lost)) * 8;
                fault(c, "free block %p of %u bytes is on no list and in no tree", (void *)p,
                      ((As3ObjectHeader *)p)->count);
                lost &= lost - 1;
            }
        }
    }
    if (listed != gc->free_blocks)
        fault(c, "the free structure holds %u blocks, the heap counts %u", listed, gc->free_blocks);
    if (!c->walks_whole) return;
    if (t->free_blocks != gc->free_blocks)
        fault(c, "the heap holds %u free blocks, it counts %u", t->free_blocks, gc->free_blocks);
    if (t->largest_free != gc->largest_free)
        fault(c, "the largest free block has %u bytes, the heap says %u", t->largest_free, gc->largest_free);
    if (t->live_blocks != gc->live_blocks || t->live_bytes != gc->live_bytes)
        fault(c, "the heap holds %u live blocks of %llu bytes, it counts %u of %u", t->live_blocks,
              (unsigned long long)t->live_bytes, gc->live_blocks, gc->live_bytes);
}

// ---------------------------------------------------------------------------------------------------------
// Number cells

// Every cell is free (flag 64 alone, kind 0, count 16) or a white Number, grey or black only while marking
// runs or in a chunk the sweep under way has still to take; the free list holds exactly the free cells of
// the other chunks, each once, and the counts agree.
static void check_cells(HeapCheck *c) {
    As3Vm *vm = c->vm;
    As3GcState *gc = &vm->gc;
    uint32_t colour = (uint32_t)(gc->cell_colour >> AS3_GC_FLAGS_SHIFT);
    if (gc->cell_colour != (uint64_t)colour << AS3_GC_FLAGS_SHIFT ||
        colour != (gc->marking ? AS3_GC_OLD | AS3_GC_BLACK : AS3_GC_OLD))
        fault(c, "cells taken now get flags %u while marking is %u", colour, gc->marking);
    const uint32_t most = (AS3_GC_CELL_CHUNK_BYTES - sizeof(As3GcCellChunk)) / AS3_GC_CELL_BYTES;
    uint32_t n = 0;
    for (As3GcCellChunk *k = gc->cell_chunks; k && n <= gc->cell_chunk_count; k = k->next) n++;
    if (n != gc->cell_chunk_count)
        fault(c, "the cell chunk list holds %s%u chunks, the heap counts %u", n > gc->cell_chunk_count ? "over " : "",
              n, gc->cell_chunk_count);
    // The incremental sweep's link leads to the list's head or to a chunk's link.
    int32_t link_found = gc->cell_sweep_link == nullptr || gc->cell_sweep_link == &gc->cell_chunks;
    c->cells = (CheckCells *)check_alloc(c, (size_t)n * sizeof(CheckCells));
    uint64_t *bits = (uint64_t *)check_alloc(c, (size_t)n * ((most + 63) / 64) * 8);
    if (!c->cells || !bits) return;
    uint32_t live = 0, free_cells = 0;
    for (As3GcCellChunk *k = gc->cell_chunks; k && c->cell_count < n; k = k->next) {
        if (gc->cell_sweep_link == &k->next) link_found = 1;
        if (k->cells > most) {
            fault(c, "cell chunk %p counts %u cells", (void *)k, k->cells);
            continue;
        }
        CheckCells *cc = &c->cells[c->cell_count++];
        cc->chunk = k;
        cc->cells.start = lumo_gc_cells_of(k);
        cc->cells.end = cc->cells.start + (size_t)k->cells * AS3_GC_CELL_BYTES;
        cc->ahead = gc->cell_sweep_link && k->swept != gc->cell_sweep_number;
        cc->listed = bits;
        bits += (most + 63) / 64;
        for (uint32_t i = 0; i < k->cells; i++) {
            As3ObjectHeader *h = (As3ObjectHeader *)(cc->cells.start + (size_t)i * AS3_GC_CELL_BYTES);
            if (h->gc & AS3_GC_FREE) {
                if (h->gc != AS3_GC_FREE || h->kind != 0 || h->count != AS3_GC_CELL_BYTES)
                    fault(c, "free cell %p has kind %d, flags %d, count %u", (void *)h, h->kind, h->gc, h->count);
                if (!cc->ahead) free_cells++;
                continue;
            }
            uint8_t allowed = (uint8_t)(AS3_GC_OLD | (gc->marking || cc->ahead ? AS3_GC_BLACK : 0));
            if (h->kind != AS3_KIND_NUMBER || h->words.size != AS3_NUMBER_WORDS || h->words.traced != 0 ||
                !(h->gc & AS3_GC_OLD) || (h->gc & ~allowed))
                fault(c, "cell %p holds kind %d of %u words with flags %d", (void *)h, h->kind, h->words.size, h->gc);
            live++;
        }
    }
    if (!link_found) fault(c, "the cell sweep's link %p leads to no chunk", (void *)gc->cell_sweep_link);
    qsort(c->cells, c->cell_count, sizeof(CheckCells), compare_ranges);
    uint32_t listed = 0;
    for (As3ObjectHeader *h = gc->cell_free; h; h = (As3ObjectHeader *)(uintptr_t)words_of(h)[1]) {
        CheckCells *cc = cells_of(c, h);
        uint64_t offset = cc ? (uint64_t)((uint8_t *)h - cc->cells.start) : 1;
        if (!cc || offset % AS3_GC_CELL_BYTES || !(h->gc & AS3_GC_FREE) || cc->ahead) {
            fault(c, "the free cells' list holds %p, not a free cell of a swept chunk", (void *)h);
            break;
        }
        uint64_t i = offset / AS3_GC_CELL_BYTES;
        if (bit_of(cc->listed, i)) {
            fault(c, "the free cells' list holds %p twice", (void *)h);
            break;
        }
        set_bit(cc->listed, i);
        listed++;
    }
    if (listed != free_cells || live != gc->cell_live)
        fault(c, "cells: %u in use, %u free, %u listed; the heap counts %u in use", live, free_cells, listed,
              gc->cell_live);
}

// ---------------------------------------------------------------------------------------------------------
// The nursery

static void check_object_references(HeapCheck *c, As3ObjectHeader *h, const char *where);

static void walk_young(HeapCheck *c, int32_t mark_only) {
    As3GcState *gc = &c->vm->gc;
    uint8_t *pos = gc->nursery_start;
    while (pos < gc->nursery_bump) {
        As3ObjectHeader *h = (As3ObjectHeader *)pos;
        uint64_t words = as3_object_size_words(h);
        uint64_t bytes = (words * 8 + 15) & ~(uint64_t)15;
        if (words == 0 || bytes > (uint64_t)(gc->nursery_bump - pos)) {
            if (mark_only) fault(c, "young %p (kind %d) has a bad size", (void *)h, h->kind);
            return;
        }
        if (mark_only) {
            uint32_t offset = (uint32_t)(pos - gc->nursery_start);
            c->young_starts[offset / 128] |= (uint8_t)(1u << ((offset / 16) & 7));
        } else {
            if (h->gc != 0) fault(c, "young %p has flags %d", (void *)h, h->gc);
            check_object_references(c, h, "young");
        }
        pos += bytes;
    }
}

// ---------------------------------------------------------------------------------------------------------
// References

// While marking runs, a black object never holds a white one: the write barrier shades the child.
static void check_colours(HeapCheck *c, const As3ObjectHeader *parent, const As3ObjectHeader *target) {
    if (c->colours && parent && (parent->gc & AS3_GC_BLACK) == AS3_GC_BLACK && !(target->gc & AS3_GC_BLACK))
        fault(c, "black %p (kind %d) holds white %p (kind %d)", (const void *)parent, parent->kind,
              (const void *)target, target->kind);
}

// How a reference's holder is named: a block by its kind of place and address, a root by its place.
typedef struct HolderText {
    char text[48];
} HolderText;
static HolderText holder_text(const char *where, const As3ObjectHeader *parent) {
    HolderText h;
    if (parent)
        snprintf(h.text, sizeof h.text, "%s %p", where, (const void *)parent);
    else
        snprintf(h.text, sizeof h.text, "%s", where);
    return h;
}

static int32_t is_logged_slot(As3Vm *vm, const As3Value *slot) {
    for (As3Value **e = vm->gc.slot_log_start; e < vm->gc.slot_log_top; e++)
        if (*e == slot) return 1;
    return 0;
}

static void check_young_reference(HeapCheck *c, const As3ObjectHeader *parent, const As3Value *slot,
                                  As3ObjectHeader *target, const char *where) {
    As3Vm *vm = c->vm;
    As3GcState *gc = &vm->gc;
    if (!is_young_start(c, target)) {
        fault(c, "%s holds %p, not a young object", holder_text(where, parent).text, (void *)target);
        return;
    }
    if (target->gc & AS3_GC_FORWARDED)
        fault(c, "%s holds forwarded young %p", holder_text(where, parent).text, (void *)target);
    if (!parent || !(parent->gc & AS3_GC_OLD)) return;
    if ((parent->gc & AS3_GC_BLACK) == AS3_GC_SCANNED) {
        if (!gc->permanent_young)
            fault(c, "permanent %p (kind %d) holds young %p but no young store was noted", (const void *)parent,
                  parent->kind, (void *)target);
        return;
    }
    if (parent->gc & AS3_GC_REMEMBERED) {
        if (!gc->remembered_overflow && !is_remembered_entry(c, parent))
            fault(c, "old %p carries the remembered flag but is not in the set", (const void *)parent);
        return;
    }
    if (slot && is_logged_slot(vm, slot)) return;
    fault(c, "old %p (kind %d) holds young %p but is not remembered", (const void *)parent, parent->kind,
          (void *)target);
}

// Checks one reference; parent is the holding block (null for roots) and slot the word holding it (when
// known: slots of large arrays may be logged instead of the array being remembered).
static void check_reference_at(HeapCheck *c, const As3ObjectHeader *parent, const As3Value *slot, As3Value v,
                               const char *where) {
    if (!as3_is_object(v)) return;
    As3Vm *vm = c->vm;
    As3ObjectHeader *target = as3_to_object(v);
    if ((uintptr_t)target & 7) {
        fault(c, "%s holds %p, a misaligned address", holder_text(where, parent).text, (void *)target);
        return;
    }
    if (lumo_gc_is_young(vm, target)) {
        check_young_reference(c, parent, slot, target, where);
        return;
    }
    // Once marking is complete, the white blocks ahead of the sweep are garbage: nothing live reaches them.
    uint8_t *sweep = vm->gc.sweep_position;
    int32_t at = old_block_at(c, target, nullptr);
    if (at != AT_OUTSIDE) {
        if (at == AT_LIVE && sweep && (uint8_t *)target >= sweep && !(target->gc & AS3_GC_BLACK))
            fault(c, "%s holds %p, which the sweep under way will free", holder_text(where, parent).text,
                  (void *)target);
        else if (at == AT_LIVE)
            check_colours(c, parent, target);
        else if (at != AT_UNKNOWN)
            fault(c, "%s holds %p, %s", holder_text(where, parent).text, (void *)target,
                  at == AT_FREE ? "a free block" : "not the start of a block");
        return;
    }
    CheckCells *cc = cells_of(c, target);
    if (cc) {
        uint64_t offset = (uint64_t)((uint8_t *)target - cc->cells.start);
        if (offset % AS3_GC_CELL_BYTES || (target->gc & AS3_GC_FREE))
            fault(c, "%s holds %p, not a Number cell in use", holder_text(where, parent).text, (void *)target);
        else if (cc->ahead && !(target->gc & AS3_GC_BLACK))
            fault(c, "%s holds cell %p, which the sweep under way will free", holder_text(where, parent).text,
                  (void *)target);
        else
            check_colours(c, parent, target);
        return;
    }
    if (lumo_gc_is_process_wide(target)) return;
    // A permanent object of an arena: its GC byte is read only where the arena handed memory out. The
    // stacks' operands may also be name records of the player's heap (lists of names, tagged as objects and
    // marked permanent, which the collector passes by): those are passed by unread.
    if (!in_area(c, target) || LUMO_IS_POISONED(&target->gc)) {
        // A name made at run time: a block of the name pool, coloured as an old object.
        if (as3vm_is_live_heap_name(vm, target)) {
            check_colours(c, parent, target);
            return;
        }
        if (!c->operands)
            fault(c, "%s holds %p, outside the heap and every permanent area", holder_text(where, parent).text,
                  (void *)target);
        return;
    }
    if ((target->gc & AS3_GC_PERMANENT) != AS3_GC_PERMANENT)
        fault(c, "%s holds %p, outside the heap and not permanent", holder_text(where, parent).text, (void *)target);
}

static void check_reference(HeapCheck *c, const As3ObjectHeader *parent, As3Value v, const char *where) {
    check_reference_at(c, parent, nullptr, v, where);
}

static void check_object_references(HeapCheck *c, As3ObjectHeader *h, const char *where) {
    uint32_t kind = h->kind;
    if (kind == AS3_KIND_CHARS) return;
    As3Value *w = words_of(h);
    if (kind == AS3_KIND_VALUE_ARRAY) {
        As3ValueArray *a = (As3ValueArray *)h;
        check_reference(c, h, a->extra, where);
        uint32_t n = a->count < 0 ? h->count : (uint32_t)a->count;
        if (n > h->count) {
            fault(c, "%s value array %p counts %u of %u words", where, (void *)h, n, h->count);
            return;
        }
        // The large array being marked in slices is black ahead of its marking.
        int32_t saved = c->colours, colours = saved && a != c->vm->gc.partial_array;
        for (uint32_t i = 0; i < n; i++) {
            // The keys of a table with weak keys are not held by it.
            c->colours = colours && !(a->weak_link && (i & 1) == 0);
            check_reference_at(c, h, &as3_array_values(a)[i], as3_array_values(a)[i], where);
            const char *key = (i & 1) ? nullptr : as3vm_name_key_fault(c->vm, a, as3_array_values(a)[i], colours);
            if (key) fault(c, "%s table %p %s (pair %u)", where, (void *)h, key, i / 2);
        }
        c->colours = saved;
        return;
    }
    uint32_t size = h->words.size, traced = h->words.traced;
    if (traced > size || size == 0) {
        fault(c, "%s %p (kind %d) traces %u of %u words", where, (void *)h, kind, traced, size);
        return;
    }
    if (kind >= 19 && size >= AS3_TRAIT_HEAD_WORDS) check_reference(c, h, w[4], where);
    for (uint32_t i = size - traced; i < size; i++) check_reference_at(c, h, &w[i], w[i], where);
}

// The references of every live old block, but of the white ones ahead of the sweep: those are garbage the
// sweep will free, and what they hold may be gone already.
static void check_old_references(HeapCheck *c) {
    As3GcState *gc = &c->vm->gc;
    for (uint32_t i = 0; i < c->chunk_count; i++) {
        CheckChunk *k = &c->chunks[i];
        uint64_t words = ((uint64_t)(k->walked - k->area.start) / 8 + 63) / 64;
        for (uint64_t w = 0; w < words; w++) {
            for (uint64_t live = k->starts[w] & ~k->free[w]; live; live &= live - 1) {
                uint64_t index = w * 64 + (uint64_t)__builtin_ctzll(live);
                As3ObjectHeader *h = (As3ObjectHeader *)(k->area.start + index * 8);
                int32_t doomed = gc->sweep_position && (uint8_t *)h >= gc->sweep_position && !(h->gc & AS3_GC_BLACK);
                if (!doomed) check_object_references(c, h, "old");
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// The collector's own pointers into the heap

// p must be a live old block (of a value array when array is set).
static int32_t expect_old_block(HeapCheck *c, const void *p, const char *what, int32_t array) {
    int32_t at = old_block_at(c, p, nullptr);
    if (at == AT_UNKNOWN) return 0;
    if (at != AT_LIVE || (array && ((const As3ObjectHeader *)p)->kind != AS3_KIND_VALUE_ARRAY)) {
        fault(c, "%s %p is not a live old %s", what, p, array ? "value array" : "block");
        return 0;
    }
    return 1;
}

// A place the sweep or the rescan goes on at: a block of its chunk starts there, or the chunk ends there.
static void expect_position(HeapCheck *c, As3GcChunk *chunk, const uint8_t *position, const char *what) {
    CheckChunk *k = nullptr;
    for (uint32_t i = 0; i < c->chunk_count; i++)
        if (c->chunks[i].chunk == chunk) k = &c->chunks[i];
    if (!k) {
        fault(c, "the %s's chunk %p is not in the chunk list", what, (void *)chunk);
        return;
    }
    if (position < k->area.start || position > k->area.end)
        fault(c, "the %s's position %p lies outside its chunk %p", what, (const void *)position, (void *)chunk);
    else if (position != k->area.end && position < k->walked &&
             (((uint64_t)(position - k->area.start) & 7) ||
              !bit_of(k->starts, (uint64_t)(position - k->area.start) / 8)))
        fault(c, "the %s's position %p in chunk %p is no block's start", what, (const void *)position, (void *)chunk);
}

static int compare_pointers(const void *a, const void *b) {
    const void *x = *(const void *const *)a, *y = *(const void *const *)b;
    return x < y ? -1 : x > y;
}

static void collect_remembered(HeapCheck *c) {
    As3GcState *gc = &c->vm->gc;
    if (gc->remembered_top < gc->remembered_start || gc->remembered_top > gc->remembered_end) {
        fault(c, "the remembered set's top %p lies outside it", (void *)gc->remembered_top);
        return;
    }
    uint32_t n = (uint32_t)(gc->remembered_top - gc->remembered_start);
    c->remembered = (As3ObjectHeader **)check_alloc(c, (size_t)n * sizeof(void *));
    if (!c->remembered) return;
    memcpy(c->remembered, gc->remembered_start, (size_t)n * sizeof(void *));
    qsort(c->remembered, n, sizeof(void *), compare_pointers);
    c->remembered_count = n;
}

static void check_collector_pointers(HeapCheck *c) {
    As3GcState *gc = &c->vm->gc;
    for (uint32_t i = 0; i < c->remembered_count; i++)
        if (expect_old_block(c, c->remembered[i], "remembered entry", 0) && !(c->remembered[i]->gc & AS3_GC_REMEMBERED))
            fault(c, "remembered entry %p lacks the remembered flag", (void *)c->remembered[i]);
    // A logged slot lies among the values of a large old array.
    for (As3Value **e = gc->slot_log_start; e < gc->slot_log_top; e++) {
        CheckChunk *k = chunk_of(c, *e);
        uint8_t *slot = (uint8_t *)*e;
        if (!k || slot >= k->walked) {
            if (!k) fault(c, "logged slot %p lies outside the old heap", (void *)slot);
            continue;
        }
        uint64_t i = (uint64_t)(slot - k->area.start) / 8;
        while (i > 0 && !bit_of(k->starts, i)) i--;
        As3ValueArray *a = (As3ValueArray *)(k->area.start + i * 8);
        if (bit_of(k->free, i) || a->header.kind != AS3_KIND_VALUE_ARRAY || ((uintptr_t)slot & 7) ||
            slot < (uint8_t *)as3_array_values(a) || slot >= (uint8_t *)(as3_array_values(a) + a->header.count))
            fault(c, "logged slot %p lies among the values of no old value array", (void *)slot);
    }
    if (gc->grey_top < gc->grey_start || gc->grey_top > gc->grey_end) {
        fault(c, "the grey list's top %p lies outside it", (void *)gc->grey_top);
    } else if (!gc->marking && gc->grey_top != gc->grey_start) {
        fault(c, "the grey list holds %u entries between markings", (uint32_t)(gc->grey_top - gc->grey_start));
    } else {
        // A white Number cell that a black object receives is shaded too.
        for (As3ObjectHeader **e = gc->grey_start; e < gc->grey_top; e++) {
            CheckCells *cc = cells_of(c, *e);
            // A run-time name's record is shaded grey as an old String is.
            if (!cc && old_block_at(c, *e, nullptr) == AT_OUTSIDE && as3vm_is_live_heap_name(c->vm, *e)) {
                if (!((*e)->gc & AS3_GC_GREY)) fault(c, "grey entry %p is white", (void *)*e);
                continue;
            }
            if (cc ? ((uint64_t)((uint8_t *)*e - cc->cells.start) % AS3_GC_CELL_BYTES != 0 || ((*e)->gc & AS3_GC_FREE))
                   : !expect_old_block(c, *e, "grey entry", 0)) {
                if (cc) fault(c, "grey entry %p is not a Number cell in use", (void *)*e);
            } else if (!((*e)->gc & AS3_GC_GREY)) {
                fault(c, "grey entry %p is white", (void *)*e);
            }
        }
    }
    if (gc->partial_array) expect_old_block(c, gc->partial_array, "the array marked in slices", 1);
    uint32_t tables = 0;
    for (uint64_t t = gc->weak_tables; t != 1; t = ((As3ValueArray *)(uintptr_t)t)->weak_link) {
        if (!gc->marking || ++tables > gc->live_blocks || !expect_old_block(c, (void *)(uintptr_t)t, "weak table", 1)) {
            fault(c, "the weak-table list holds %p", (void *)(uintptr_t)t);
            break;
        }
    }
    if ((gc->sweep_position == nullptr) != (gc->sweep_chunk == nullptr))
        fault(c, "the sweep has position %p in chunk %p", (void *)gc->sweep_position, (void *)gc->sweep_chunk);
    else if (gc->sweep_position && gc->marking)
        fault(c, "a sweep is under way while marking runs");
    else if (gc->sweep_position)
        expect_position(c, gc->sweep_chunk, gc->sweep_position, "sweep");
    if (gc->rescan_position) expect_position(c, gc->rescan_chunk, gc->rescan_position, "rescan");
    if (gc->tenure_region && !gc->in_tenure) fault(c, "a tenure region is open outside a minor collection");
    if (gc->scan_list) fault(c, "the scan list is not empty");
    if (gc->marking_over_sweep) fault(c, "marking over a sweep outside a full collection");
}

// ---------------------------------------------------------------------------------------------------------
// Roots

// Class roots are skipped by minor collections unless a change was noted: none may then hold a young value.
static void check_class_root(As3Vm *vm, As3Value *slot) {
    if (!as3_is_object(*slot) || !lumo_gc_is_young(vm, as3_to_object(*slot))) return;
    fault(t_check, "class root %p holds young %p but no change was noted", (void *)slot, (void *)as3_to_object(*slot));
}

// While marking takes the class roots or the inline caches as visited, what they hold must be marked.
static void check_visited_root(As3Vm *vm, const char *what, As3Value *slot) {
    if (!as3_is_object(*slot) || lumo_gc_is_marked(vm, as3_to_object(*slot))) return;
    fault(t_check, "%s %p holds unmarked %p but marking took the %ss as visited", what, (void *)slot,
          (void *)as3_to_object(*slot), what);
}
static void check_class_root_marked(As3Vm *vm, As3Value *slot) { check_visited_root(vm, "class root", slot); }
static void check_cache_root_marked(As3Vm *vm, As3Value *slot) { check_visited_root(vm, "inline cache root", slot); }
static void check_root_slot(As3Vm *, As3Value *slot) { check_reference(t_check, nullptr, *slot, "root"); }

static void check_roots(HeapCheck *c) {
    As3Vm *vm = c->vm;
    As3GcState *gc = &vm->gc;
    for (As3HandleBlock *b = gc->permanent_roots; b; b = b->next)
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++)
            if (as3_is_object(b->slots[i])) check_object_references(c, as3_to_object(b->slots[i]), "permanent");
    const As3Value globals[] = {vm->global_object,   vm->global_names, vm->root_movie,        vm->external_result,
                                vm->callback_object, vm->stage_object, vm->loader_info, vm->pending_exception,
                                vm->timer_list};
    for (uint32_t i = 0; i < LUMO_ARRAY_COUNT(globals); i++) check_reference(c, nullptr, globals[i], "global");
    c->operands = 1;
    for (As3Value *s = vm->stack_top; s && s < vm->stack_base; s++) check_reference(c, nullptr, *s, "stack");
    for (As3Value *s = vm->root_base; s && s < vm->root_top; s++) check_reference(c, nullptr, *s, "root stack");
    for (As3ArgumentBlock *b = vm->argument_blocks; b; b = b->next)
        for (uint32_t i = 0; i < b->count; i++) check_reference(c, nullptr, b->values[i], "argument block");
    c->operands = 0;
    for (uint32_t i = 0; i < vm->frame_script_count; i++)
        check_reference(c, nullptr, vm->frame_scripts[i], "frame script");
    As3HandleBlock *lists[] = {vm->handles_strong, vm->handles_weak, vm->handles_finalizable, gc->finalizing};
    for (uint32_t l = 0; l < LUMO_ARRAY_COUNT(lists); l++)
        for (As3HandleBlock *b = lists[l]; b; b = b->next)
            for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) check_reference(c, nullptr, b->slots[i], "handle");
    for (uint32_t i = 0; i < AS3_PROPERTY_CACHE_ENTRIES; i++)
        check_reference(c, nullptr, vm->property_cache.entries[i].object, "property cache entry");
    t_check = c;
    if (!gc->class_roots_changed) as3vm_visit_all_class_roots(vm, check_class_root);
    if (c->colours && gc->class_roots_marked) as3vm_visit_all_class_roots(vm, check_class_root_marked);
    if (vm->inline_cache.used) as3vm_walk_inline_cache(vm, check_root_slot, 0);
    if (c->colours && gc->inline_cache_marked) as3vm_walk_inline_cache(vm, check_cache_root_marked, 0);
    t_check = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Display nodes

// A minor collection visits only the nodes on the collector list (swf_display_gc.cpp): a node off the list
// may hold no young object where the collection would find it through the node alone (a weak handle of its
// own, its 3D transform and the values it holds by address, the listeners of its script object). The walk
// also checks the list against the nodes' flags and each node's count of its subtree.

static int32_t in_handle_list(const As3HandleBlock *list, const As3Value *handle) {
    for (const As3HandleBlock *b = list; b; b = b->next)
        if (handle >= b->slots && handle < b->slots + AS3_HANDLE_BLOCK_SLOTS) return 1;
    return 0;
}

// A walk of the display trees. A detached tree due for the reclaim may be one that finalization found
// dead: what it holds old may be freed before the reclaim takes the tree, so only its young values are
// checked.
typedef struct NodeCheck {
    HeapCheck *c;
    const DisplayNode *node;
    int32_t dead_maybe;
} NodeCheck;

// One value of a node: a sound reference, and a young one only on a listed node unless a root holds it.
static void check_node_value(NodeCheck *n, As3Value v, const char *what, int32_t rooted) {
    if (!as3_is_object(v)) return;
    HeapCheck *c = n->c;
    int32_t young = lumo_gc_is_young(c->vm, as3_to_object(v));
    if (young || !n->dead_maybe) {
        char where[64];
        snprintf(where, sizeof where, "display node %p's %s", (const void *)n->node, what);
        check_reference(c, nullptr, v, where);
    }
    if (young && !rooted && !(n->node->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED))
        fault(c, "display node %p holds young %p in its %s but is not on the collector list", (const void *)n->node,
              (void *)as3_to_object(v), what);
}

// A handle of a node: it lies in a handle block (the value is read only then); a strong one is a root.
static int32_t check_node_handle(NodeCheck *n, const As3Value *handle, const char *what) {
    if (!handle) return 0;
    As3Vm *vm = n->c->vm;
    int32_t strong = in_handle_list(vm->handles_strong, handle);
    if (!strong && !in_handle_list(vm->handles_weak, handle)) {
        fault(n->c, "display node %p's %s handle %p lies in no handle block", (const void *)n->node, what,
              (const void *)handle);
        return 0;
    }
    check_node_value(n, *handle, what, strong);
    return 1;
}

static void check_node_listeners(NodeCheck *n, As3Value object) {
    As3ObjectHeader *h = as3_to_object(object);
    if (h->kind != AS3_KIND_DISPATCHER) return;
    As3DispatcherObject *d = as3vm_dispatcher(h);
    uint32_t entries = 0;
    for (EventListenerList *record = d ? d->listeners : nullptr; record; record = record->next) {
        EventListenerEntry *const chains[] = {record->capture, record->bubble};
        for (uint32_t i = 0; i < 2; i++)
            for (EventListenerEntry *e = chains[i]; e; e = e->next) {
                if (++entries > (1u << 24)) return;
                check_node_handle(n, e->handle, "listener");
            }
    }
}

static void check_node(NodeCheck *n) {
    const DisplayNode *node = n->node;
    uint32_t faults = n->c->faults;
    if (check_node_handle(n, node->script_handle, "script object") && n->c->faults == faults &&
        as3_is_object(*node->script_handle) && *node->script_handle != AS3_NULL)
        check_node_listeners(n, *node->script_handle);
    check_node_handle(n, node->bitmap_data, "BitmapData");
    for (const FrameScriptEntry *e = node->frame_scripts; e; e = e->next) check_node_handle(n, e->handle, "frame script");
    if (node->transform_3d) check_node_value(n, as3_from_object(node->transform_3d), "3D transform", 0);
    check_node_value(n, node->labels, "labels", 0);
    check_node_value(n, node->scenes, "scenes", 0);
}

// The nodes whose parent link names the node: its children and its own button states (each once).
static uint32_t count_below(const DisplayNode *node, DisplayNode **out, uint32_t room) {
    uint32_t n = 0;
    for (DisplayNode *child = node->first_child; child; child = child->next_sibling) {
        if (n < room) out[n] = child;
        n++;
    }
    if (node->kind != LUMO_KIND_SIMPLE_BUTTON) return n;
    for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS && slot < node->depth_table_size; slot++) {
        DisplayNode *state = node->depth_table[slot];
        int32_t again = 0;
        for (int32_t before = 0; before < slot; before++) again |= node->depth_table[before] == state;
        if (!state || state->parent != node || again) continue;
        if (n < room) out[n] = state;
        n++;
    }
    return n;
}

// Walks one tree from its top; the nodes walked so far are counted in *walked. 0 when the trees turn out
// to hold more nodes than the player counts.
static int32_t check_tree(HeapCheck *c, DisplayNode *top, DisplayNode **stack, uint32_t capacity, uint32_t *walked,
                          uint32_t *queued) {
    As3Vm *vm = c->vm;
    NodeCheck n = {c, nullptr, top != &vm->player->stage_node && (top->flags_a & LUMO_NODE_A_RECLAIM_DUE)};
    uint32_t count = 0;
    stack[count++] = top;
    while (count) {
        DisplayNode *node = stack[--count];
        if (++*walked > capacity) return 0;
        if (node->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED) ++*queued;
        n.node = node;
        check_node(&n);
        uint32_t below = count_below(node, stack + count, capacity - count);
        if (below > capacity - count) return 0;
        uint32_t sum = 1;
        for (uint32_t i = 0; i < below; i++) {
            DisplayNode *child = stack[count + i];
            if (child->parent != node)
                fault(c, "display node %p lies below %p but names %p as its parent", (void *)child, (void *)node,
                      (void *)child->parent);
            sum += child->tree_nodes;
        }
        if (node->tree_nodes != sum)
            fault(c, "display node %p counts %u nodes in its tree, the nodes below it make %u", (void *)node,
                  node->tree_nodes, sum);
        count += below;
    }
    return 1;
}

static void check_display_nodes(HeapCheck *c) {
    Lumo *player = c->vm->player;
    if (!player || player->stage_node.kind == LUMO_KIND_NONE) return;
    uint32_t capacity = player->live_nodes + 2;
    DisplayNode **stack = (DisplayNode **)check_alloc(c, (size_t)capacity * sizeof(DisplayNode *));
    if (!stack) return;
    uint32_t walked = 0, queued = 0;
    int32_t whole = check_tree(c, &player->stage_node, stack, capacity, &walked, &queued);
    for (DisplayNode *d = player->detached_list; d && whole; d = d->next_sibling)
        whole = check_tree(c, d, stack, capacity, &walked, &queued);
    if (!whole || walked != capacity) {
        fault(c, "the display trees hold %s%u nodes, the player counts %u live and 2 of its own", whole ? "" : "over ",
              whole ? walked : capacity, player->live_nodes);
        return;
    }
    uint32_t listed = 0;
    const DisplayNode *previous = nullptr;
    for (const DisplayNode *n = player->collector_list; n; n = n->collector_next) {
        if (++listed > capacity) break;
        if (!(n->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED) || n->collector_prev != previous)
            fault(c, "display node %p is on the collector list without its flag or its link back", (const void *)n);
        previous = n;
    }
    if (listed != queued)
        fault(c, "the collector list holds %s%u nodes, %u carry its flag", listed > capacity ? "over " : "", listed,
              queued);
}

// ---------------------------------------------------------------------------------------------------------
// The check

// Memory that was never filled (a new chunk, outside the fill modes) is filled once the heap is found
// sound, so that the next check sees a write into it.
static void fill_unfilled(HeapCheck *c) {
    for (uint32_t i = 0; i < c->chunk_count; i++) {
        for (uint8_t *pos = c->chunks[i].area.start, *end = c->chunks[i].area.end; pos < end;) {
            As3ObjectHeader *h = (As3ObjectHeader *)pos;
            uint32_t bytes = lumo_gc_block_bytes(h);
            uint32_t from = bytes >= AS3_GC_TREE_BYTES ? sizeof(As3GcFreeNode) : sizeof(As3GcFreeBlock);
            if ((h->gc & AS3_GC_FREE) && h->extra == 0) {
                if (bytes > from + 4) memset(pos + from, AS3_GC_FREE_FILL, bytes - from - 4);
                h->extra = AS3_GC_FILLED;
            }
            pos += bytes;
        }
    }
}

uint32_t lumo_gc_check_heap(As3Vm *vm, char *message, uint32_t capacity) {
    As3GcState *gc = &vm->gc;
    HeapCheck c;
    memset(&c, 0, sizeof c);
    c.vm = vm;
    c.message = message;
    c.capacity = capacity;
    if (capacity) message[0] = 0;
    c.colours = gc->marking && !gc->in_tenure;
    c.young_starts = (uint8_t *)check_alloc(&c, (size_t)(gc->nursery_limit - gc->nursery_start) / 128 + 1);
    WalkTotals totals;
    memset(&totals, 0, sizeof totals);
    collect_areas(&c);
    collect_remembered(&c);
    if (!c.memory_refused && walk_old_heap(&c, &totals)) {
        check_free_structure(&c, &totals);
        check_cells(&c);
        walk_young(&c, 1);
        walk_young(&c, 0);
        check_old_references(&c);
        check_collector_pointers(&c);
        check_roots(&c);
        check_display_nodes(&c);
    }
    // Without its own memory the check is void: what it found then says nothing of the heap.
    if (c.memory_refused) {
        c.faults = 0;
        if (capacity) snprintf(message, capacity, "not checked: no memory for the heap check");
    } else if (!c.faults) {
        fill_unfilled(&c);
    }
    for (uint32_t i = 0; i < c.memory_count; i++) lumo_free(vm->player, c.memory[i]);
    return c.faults;
}

// ---------------------------------------------------------------------------------------------------------
// Check modes

void lumo_gc_set_checking(As3Vm *vm, uint32_t interval) {
    vm->gc.checking = interval;
    lumo_gc_update_fast_end(vm);
}

void lumo_gc_set_checking_every(As3Vm *vm, uint32_t interval) {
    vm->gc.check_every = interval;
    vm->gc.check_events = 0;
    lumo_gc_update_fast_end(vm);
}

void lumo_gc_check_now(As3Vm *vm, const char *when) {
    As3GcState *gc = &vm->gc;
    char message[LUMO_REPORT_TEXT_LIMIT - 64];
    uint64_t start = lumo_time_ticks();
    uint32_t faults = lumo_gc_check_heap(vm, message, sizeof message);
    // The check's time is not the script's: the deadline of a run under way moves on by it.
    if (vm->run_deadline) vm->run_deadline += lumo_time_ticks() - start;
    if (!faults) return;
    if (gc->check_failures++) return;
    // The state keeps the beginning of what the report says.
    size_t at = 0;
    for (const char *parts[] = {when, ": ", message}, **p = parts; p < parts + 3; p++)
        for (const char *q = *p; *q && at + 1 < sizeof gc->check_message; q++) gc->check_message[at++] = *q;
    gc->check_message[at] = 0;
    lumo_report(vm->player, LUMO_ERROR_INTERNAL, "The collector's heap check failed %s (%d faults): %s", when,
                (int32_t)faults, message);
}
