// The generational heap: nursery, old heap, write barrier, remembered set and the minor collection.
#include "as3vm_gc.h"

#include "as3vm_interp.h"
#include "as3vm_class.h"

#include "lumo_fault.h"
#include "lumo_host.h"
#include "lumo_platform.h"
#include "lumo_report.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

static const char *const k_phase_names[] = {"tenure  ", "mark    ", "roots   ", "finalize", "sweep   ",
                                            "grey-list overflow", "remembered-set overflow"};

static inline As3Value *words_of(void *object) { return (As3Value *)object; }

// Empties the nursery. In stress and check modes its used part is filled with AS3_GC_NURSERY_POISON: a
// stale pointer kept across an allocation then reads a kind no object has and values that fault when
// followed. In the ASan build that part is poisoned again (what lies past the bump is already), so that
// any read of it is reported.
static inline void close_young(As3GcState *gc, int32_t fill) {
    size_t used = (size_t)(gc->nursery_bump - gc->nursery_start);
    if (fill) {
        LUMO_UNPOISON(gc->nursery_start, used);  // the rounding of odd sizes is filled too
        memset(gc->nursery_start, AS3_GC_NURSERY_POISON, used);
    }
    LUMO_POISON(gc->nursery_start, used);
    gc->nursery_bump = gc->nursery_start;
}


// ---------------------------------------------------------------------------------------------------------
// Set-up and teardown

static As3ObjectHeader **arena_array(As3Vm *vm, uint32_t entries, uint32_t category) {
    return (As3ObjectHeader **)lumo_arena_alloc_aligned_tagged(vm->player, vm->player,
                                                               (size_t)entries * sizeof(void *), 16, category);
}

void lumo_gc_apply_tuning(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    uint64_t block = (uint64_t)(gc->nursery_limit - gc->nursery_start);
    uint64_t usable = LUMO_MIN((uint64_t)gc->young_size, (uint64_t)(gc->tuning.nursery_cap / 8));
    // The nursery must hold the largest object it takes (128 words) even when the cap is set lower.
    usable = LUMO_MAX(usable, (uint64_t)AS3_GC_MIN_NURSERY);
    usable = LUMO_MIN(usable, block);
    gc->nursery_end = gc->nursery_start + (usable & ~(uint64_t)15);
    lumo_gc_update_fast_end(vm);
}

void lumo_gc_update_fast_end(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    // The check at every N-th allocation counts them on the slow path.
    int32_t slow = gc->suspended || gc->stress || gc->check_every || gc->remembered_top >= gc->remembered_soft;
    gc->nursery_fast_end = slow ? gc->nursery_start : gc->nursery_end;
    // Freed memory is filled only where the checker looks for writes into it.
    gc->fill_free = gc->stress || gc->checking || gc->check_every;
}

// A host's user can try a movie in the stress and check modes: LUMO_PLAYER_GC holds words separated by
// commas: "stress"; "check=N", the checker around every N-th collection (spaced further on large heaps);
// "check=alloc:N", the checker at every N-th allocation, minor collection and collector step.
static uint32_t parse_interval(const char *d) {
    uint32_t interval = 0;
    for (; *d >= '0' && *d <= '9' && interval < 100000000u; d++) interval = interval * 10 + (uint32_t)(*d - '0');
    return interval;
}

static void take_modes_from_environment(As3Vm *vm) {
    char value[64];
    if (!lumo_get_environment("LUMO_PLAYER_GC", value, sizeof value)) return;
    for (char *word = value; *word;) {
        char *end = word;
        while (*end && *end != ',') end++;
        char next = *end;
        *end = 0;
        if (!strcmp(word, "stress")) {
            vm->gc.stress = 1;
        } else if (!strncmp(word, "check=alloc:", 12)) {
            vm->gc.check_every = parse_interval(word + 12);
        } else if (!strncmp(word, "check=", 6)) {
            vm->gc.checking = parse_interval(word + 6);
        }
        word = next ? end + 1 : end;
    }
    lumo_gc_update_fast_end(vm);
}

int32_t lumo_gc_init(As3Vm *vm, const LumoPlayerGCSizes *sizes) {
    As3GcState *gc = &vm->gc;
    Lumo *player = vm->player;
    if (sizes != &vm->gc_sizes) vm->gc_sizes = *sizes;

    gc->young_size = sizes->young_heap;
    uint32_t nursery_bytes = LUMO_MAX(sizes->young_heap & ~15u, (uint32_t)AS3_GC_MIN_NURSERY);
    uint8_t *nursery = (uint8_t *)lumo_arena_alloc_aligned_tagged(player, player, nursery_bytes, 16,
                                                                   LUMO_MEM_GC_YOUNGHEAP);
    uint32_t remembered = LUMO_MAX(sizes->remembered_set / 8, 1u);
    uint32_t grey = LUMO_MAX(sizes->grey_list / 8, 2u);
    As3ObjectHeader **remembered_set = nursery ? arena_array(vm, remembered, LUMO_MEM_GC_REMEMBEREDSET) : nullptr;
    As3ObjectHeader **grey_list = remembered_set ? arena_array(vm, grey, LUMO_MEM_GC_GREYLIST) : nullptr;
    As3ObjectHeader **slot_log = grey_list ? arena_array(vm, remembered, LUMO_MEM_GC_REMEMBEREDSET) : nullptr;
    if (!slot_log) return 0;
    gc->slot_log_start = gc->slot_log_top = (As3Value **)slot_log;
    gc->slot_log_end = gc->slot_log_start + remembered;

    gc->nursery_start = gc->nursery_bump = nursery;
    gc->nursery_limit = nursery + nursery_bytes;
    LUMO_POISON(nursery, nursery_bytes);

    gc->remembered_start = gc->remembered_top = remembered_set;
    gc->remembered_end = remembered_set + remembered;
    uint32_t reserve = LUMO_MIN(LUMO_MAX(remembered / 32, 256u), remembered / 2);
    gc->remembered_soft = gc->remembered_end - reserve;
    gc->remembered_overflow = 0;

    gc->grey_start = gc->grey_top = grey_list;
    gc->grey_end = grey_list + grey;
    gc->grey_capacity = grey;
    gc->grey_overflow = 0;
    gc->weak_tables = 1;
    gc->class_roots_changed = 1;
    gc->class_roots_marked = 0;
    gc->inline_cache_marked = 0;
    gc->sweep_position = nullptr;
    gc->sweep_chunk = nullptr;
    lumo_gc_set_marking(gc, 0);
    gc->debt = 0;
    gc->cycle_threshold = AS3_GC_MIN_CYCLE_BYTES;

    gc->tuning.nursery_cap = AS3_GC_DEFAULT_NURSERY_CAP;
    gc->tuning.step_words = AS3_GC_DEFAULT_STEP_WORDS;
    gc->tuning.per_heap_word = AS3_GC_DEFAULT_PER_HEAP_WORD;
    gc->tuning.per_alloc_word = AS3_GC_DEFAULT_STEP_MULTIPLIER;
    gc->tuning.sweep_factor = AS3_GC_DEFAULT_SWEEP_FACTOR;

    gc->scan_list = nullptr;
    gc->cell_chunks = nullptr;
    gc->cell_free = nullptr;
    gc->cell_chunk_count = gc->cell_live = gc->cell_live_counted = 0;
    gc->cell_sweep_link = nullptr;
    gc->cell_sweep_number = gc->cell_empty_kept = 0;
    gc->phase_stamp = lumo_time_ticks();
    lumo_gc_apply_tuning(vm);
    take_modes_from_environment(vm);

    lumo_gc_init_old_heap(vm);
    return 1;
}

static void free_spare_chunk(As3Vm *vm);
static void reset_free_structure(As3GcState *gc);

static void chunk_insert(As3GcState *gc, As3GcChunk *chunk) {
    As3GcChunk **link = &gc->chunks;
    while (*link && *link < chunk) link = &(*link)->next;
    chunk->next = *link;
    *link = chunk;
    gc->chunk_count++;
    gc->chunk_bytes += (uint32_t)chunk->area_size;
}

// Lays out a chunk of total bytes: header, block area (one free block) and the end mark.
static void chunk_format(As3Vm *vm, As3GcChunk *chunk, uint64_t total) {
    uint64_t area = total >= AS3_GC_CHUNK_OVERHEAD ? (total - AS3_GC_CHUNK_OVERHEAD) & ~(uint64_t)7 : 0;
    if (area < AS3_GC_MIN_BLOCK) area = 0;
    chunk->next = nullptr;
    chunk->area_size = area;
    uint8_t *end = lumo_gc_chunk_area(chunk) + area;
    memset(end, 0, AS3_GC_END_MARK);
    ((As3ObjectHeader *)end)->gc = AS3_GC_OLD;
    chunk_insert(&vm->gc, chunk);
    if (area) lumo_gc_make_free_block(vm, lumo_gc_chunk_area(chunk), (uint32_t)area);
}

void lumo_gc_init_old_heap(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    uint32_t size = vm->gc_sizes.old_heap;
    gc->chunks = nullptr;
    gc->chunk_count = 0;
    gc->chunk_bytes = 0;
    gc->spare_chunk = nullptr;
    gc->spare_bytes = 0;
    reset_free_structure(gc);
    gc->live_blocks = gc->live_bytes = gc->bytes_in_use = 0;
    if (size == 0) {
        gc->growable = 1;
        return;
    }
    gc->growable = 0;
    uint32_t total = LUMO_MAX(size & ~7u, (uint32_t)(AS3_GC_CHUNK_OVERHEAD + 8));
    As3GcChunk *chunk = (As3GcChunk *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, total, 16,
                                                                       LUMO_MEM_GC_OLDHEAP_FULL);
    chunk_format(vm, chunk, total);
}

void lumo_gc_set_suspended(As3Vm *vm, int32_t suspended) {
    vm->gc.suspended = suspended ? 1 : 0;
    lumo_gc_update_fast_end(vm);
}

// The finaliser hook when one is installed, else the native finaliser of the object's class.
static void run_finalizer(As3Vm *vm, As3Value object) {
    if (vm->gc.finalizer) {
        vm->gc.finalizer(vm, object);
        return;
    }
    As3Class *cls = as3vm_class_of_object(object);
    if (cls && cls->native_finalizer) cls->native_finalizer(vm, object);
}

void lumo_gc_shutdown(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    lumo_gc_run_finalizers(vm);
    for (As3HandleBlock *b = vm->handles_finalizable; b; b = b->next) {
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) {
            As3Value v = b->slots[i];
            if (!as3_is_object(v)) continue;
            run_finalizer(vm, v);
            b->slots[i] = 0;
            b->free_count++;
        }
    }
    free_spare_chunk(vm);
    for (As3GcCellChunk *chunk = gc->cell_chunks; chunk;) {
        As3GcCellChunk *next = chunk->next;
        lumo_free(vm->player, chunk);
        chunk = next;
    }
    gc->cell_chunks = nullptr;
    gc->cell_free = nullptr;
    gc->cell_chunk_count = gc->cell_live = gc->cell_live_counted = 0;
    gc->cell_sweep_link = nullptr;
    if (gc->growable) {
        As3GcChunk *chunk = gc->chunks;
        while (chunk) {
            As3GcChunk *next = chunk->next;
            lumo_free(vm->player, chunk);
            chunk = next;
        }
    }
    gc->chunks = nullptr;
    gc->chunk_count = 0;
    gc->chunk_bytes = 0;
    reset_free_structure(gc);
    gc->live_blocks = gc->live_bytes = gc->bytes_in_use = 0;
    gc->words_since_step = gc->words_at_tenure = 0;
    gc->debt = 0;
    lumo_gc_set_marking(gc, 0);
    gc->words_total = gc->words_at_cycle = gc->mark_work = gc->sweep_work = gc->time_us = 0;
    gc->sweep_position = nullptr;
    gc->sweep_chunk = nullptr;
    close_young(gc, 0);
    vm->global_object = 0;
    vm->root_movie = 0;
    vm->global_names = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Old heap blocks

uint32_t lumo_gc_size_class(uint32_t bytes) {
    if (bytes < 88) return (bytes - 24) / 8;
    uint32_t c = bytes / 256;
    return 8 + (c < 7 ? c : 7);
}

// ---- the size lists ----

static inline void bin_set(As3GcState *gc, uint32_t bin) { gc->free_bin_map[bin / 64] |= (uint64_t)1 << (bin % 64); }
static inline void bin_clear(As3GcState *gc, uint32_t bin) {
    gc->free_bin_map[bin / 64] &= ~((uint64_t)1 << (bin % 64));
}

// The first non-empty list at or above bin, or AS3_GC_FREE_BINS.
static uint32_t bin_at_or_above(const As3GcState *gc, uint32_t bin) {
    const uint32_t words = (AS3_GC_FREE_BINS + 63) / 64;
    for (uint32_t w = bin / 64; w < words; w++) {
        uint64_t bits = gc->free_bin_map[w];
        if (w == bin / 64) bits &= ~(uint64_t)0 << (bin % 64);
        if (bits) return w * 64 + (uint32_t)__builtin_ctzll(bits);
    }
    return AS3_GC_FREE_BINS;
}

// Bytes of the largest listed block (0: none).
static uint32_t largest_listed(const As3GcState *gc) {
    for (uint32_t w = (AS3_GC_FREE_BINS + 63) / 64; w-- > 0;)
        if (gc->free_bin_map[w]) return (w * 64 + 63 - (uint32_t)__builtin_clzll(gc->free_bin_map[w])) * 8;
    return 0;
}

// ---- the size tree ----

static inline As3GcFreeNode **node_link(As3GcState *gc, As3GcFreeNode *n) {
    if (!n->parent) return &gc->free_tree;
    return n->parent->left == n ? &n->parent->left : &n->parent->right;
}

// Turns the edge between n and its parent p round: n takes p's place and p becomes n's child.
static void rotate_up(As3GcState *gc, As3GcFreeNode *n) {
    As3GcFreeNode *p = n->parent;
    *node_link(gc, p) = n;
    n->parent = p->parent;
    if (p->left == n) {
        p->left = n->right;
        if (n->right) n->right->parent = p;
        n->right = p;
    } else {
        p->right = n->left;
        if (n->left) n->left->parent = p;
        n->left = p;
    }
    p->parent = n;
}

static void tree_insert(As3GcState *gc, As3GcFreeNode *n) {
    n->left = n->right = n->parent = nullptr;
    As3GcFreeNode **link = &gc->free_tree, *parent = nullptr;
    while (*link) {
        parent = *link;
        link = lumo_gc_free_node_before(n, parent) ? &parent->left : &parent->right;
    }
    *link = n;
    n->parent = parent;
    uint32_t priority = lumo_gc_free_node_priority(n);
    while (n->parent && lumo_gc_free_node_priority(n->parent) < priority) rotate_up(gc, n);
}

static void tree_remove(As3GcState *gc, As3GcFreeNode *n) {
    // Turn the node down below its children, the child of higher priority rising, until it has at most one.
    while (n->left && n->right)
        rotate_up(gc, lumo_gc_free_node_priority(n->left) > lumo_gc_free_node_priority(n->right) ? n->left : n->right);
    As3GcFreeNode *child = n->left ? n->left : n->right;
    *node_link(gc, n) = child;
    if (child) child->parent = n->parent;
}

// The smallest node of at least bytes (the lowest address among equal sizes), or null.
static As3GcFreeNode *tree_fit(const As3GcState *gc, uint64_t bytes) {
    As3GcFreeNode *best = nullptr;
    for (As3GcFreeNode *n = gc->free_tree; n;) {
        if (n->header.count >= bytes) {
            best = n;
            n = n->left;
        } else {
            n = n->right;
        }
    }
    return best;
}

static uint32_t tree_largest(const As3GcState *gc) {
    As3GcFreeNode *n = gc->free_tree;
    if (!n) return 0;
    while (n->right) n = n->right;
    return n->header.count;
}

// ---- both ----

static void free_push(As3GcState *gc, As3ObjectHeader *block) {
    uint32_t bytes = block->count;
    gc->free_blocks++;
    if (bytes > gc->largest_free) gc->largest_free = bytes;
    if (bytes >= AS3_GC_TREE_BYTES) {
        tree_insert(gc, (As3GcFreeNode *)block);
        return;
    }
    As3GcFreeBlock *b = (As3GcFreeBlock *)block, **head = &gc->free_bins[bytes / 8];
    b->prev = nullptr;
    b->next = *head;
    if (*head) (*head)->prev = b;
    *head = b;
    bin_set(gc, bytes / 8);
}

static void free_unlink(As3GcState *gc, As3ObjectHeader *block) {
    uint32_t bytes = block->count;
    gc->free_blocks--;
    if (bytes >= AS3_GC_TREE_BYTES) {
        tree_remove(gc, (As3GcFreeNode *)block);
    } else {
        As3GcFreeBlock *b = (As3GcFreeBlock *)block;
        if (b->prev)
            b->prev->next = b->next;
        else if (!(gc->free_bins[bytes / 8] = b->next))
            bin_clear(gc, bytes / 8);
        if (b->next) b->next->prev = b->prev;
    }
    // The largest block is found again only when it was the one taken: the tree's rightmost node, else
    // the highest non-empty list.
    if (bytes == gc->largest_free) {
        gc->largest_free = tree_largest(gc);
        if (!gc->largest_free) gc->largest_free = largest_listed(gc);
    }
}

static void reset_free_structure(As3GcState *gc) {
    memset(gc->free_bins, 0, sizeof gc->free_bins);
    memset(gc->free_bin_map, 0, sizeof gc->free_bin_map);
    gc->free_tree = nullptr;
    gc->largest_free = 0;
    gc->free_blocks = 0;
}

As3ObjectHeader *lumo_gc_free_class_first(As3Vm *vm, uint32_t size_class) {
    As3GcState *gc = &vm->gc;
    if (size_class >= AS3_GC_SIZE_CLASSES - 1) {
        As3GcFreeNode *n = gc->free_tree;
        while (n && n->left) n = n->left;
        return n ? &n->header : nullptr;
    }
    for (uint32_t bin = bin_at_or_above(gc, AS3_GC_MIN_BLOCK / 8); bin < AS3_GC_FREE_BINS;
         bin = bin_at_or_above(gc, bin + 1)) {
        uint32_t c = lumo_gc_size_class(bin * 8);
        if (c == size_class) return &gc->free_bins[bin]->header;
        if (c > size_class) break;
    }
    return nullptr;
}

// Writes a free block's header, links and boundary tag; filled tells whether bytes 32 to the tag hold the
// fill.
static void link_free_block(As3Vm *vm, void *memory, uint32_t bytes, int32_t filled) {
    As3ObjectHeader *block = (As3ObjectHeader *)memory;
    block->kind = 0;
    block->gc = (uint8_t)(AS3_GC_FREE | (block->gc & AS3_GC_PREV_FREE));
    block->extra = filled ? AS3_GC_FILLED : 0;
    block->spare = 0;
    block->count = bytes;
    *lumo_gc_boundary_tag(block, bytes) = bytes;
    ((As3ObjectHeader *)((uint8_t *)memory + bytes))->gc |= AS3_GC_PREV_FREE;
    free_push(&vm->gc, block);
}

static inline int32_t is_filled(const As3ObjectHeader *free_block) { return free_block->extra == AS3_GC_FILLED; }

static inline void fill(void *memory, uint64_t bytes) { memset(memory, AS3_GC_FREE_FILL, (size_t)bytes); }

void lumo_gc_make_free_block(As3Vm *vm, void *memory, uint32_t bytes) {
    ((As3ObjectHeader *)memory)->gc = 0;
    link_free_block(vm, memory, bytes, 0);
}

As3ObjectHeader *lumo_gc_find_free_block(As3Vm *vm, uint32_t bytes) {
    As3GcState *gc = &vm->gc;
    As3ObjectHeader *block = nullptr;
    if (bytes < AS3_GC_TREE_BYTES && gc->free_bins[bytes / 8]) {
        block = &gc->free_bins[bytes / 8]->header;
        free_unlink(gc, block);
    } else {
        // An exact node of the tree, else the best fit that leaves a tail of at least the smallest block.
        uint64_t need = (uint64_t)bytes + AS3_GC_MIN_BLOCK;
        As3GcFreeNode *n = bytes >= AS3_GC_TREE_BYTES && bytes <= gc->largest_free ? tree_fit(gc, bytes) : nullptr;
        if (n && n->header.count == bytes) {
            block = &n->header;
        } else {
            if (need > gc->largest_free) return nullptr;
            uint32_t bin = need < AS3_GC_TREE_BYTES ? bin_at_or_above(gc, (uint32_t)need / 8) : (uint32_t)AS3_GC_FREE_BINS;
            if (bin < AS3_GC_FREE_BINS) {
                block = &gc->free_bins[bin]->header;
            } else {
                n = tree_fit(gc, need);
                if (!n) return nullptr;
                block = &n->header;
            }
        }
        free_unlink(gc, block);
        uint32_t size = block->count;
        if (size != bytes) {
            // The tail lies inside the block: its fill (when there is one) stays as it is.
            uint8_t *tail = (uint8_t *)block + bytes;
            ((As3ObjectHeader *)tail)->gc = 0;
            link_free_block(vm, tail, size - bytes, is_filled(block));
            block->count = bytes;
        }
    }
    block->gc &= (uint8_t)~AS3_GC_FREE;
    ((As3ObjectHeader *)((uint8_t *)block + bytes))->gc &= (uint8_t)~AS3_GC_PREV_FREE;
    gc->live_bytes += bytes;
    gc->live_blocks++;
    return block;
}

// Makes [start, end) one free block, taking in the free block before it (prev_free: the first block's flag
// 1, read before any fill) and one after it. filled: the range holds the fill; the seams of the merged
// blocks are then filled too when those blocks were filled.
static uint8_t *free_range(As3Vm *vm, uint8_t *start, uint8_t *end, int32_t prev_free, int32_t filled) {
    As3GcState *gc = &vm->gc;
    if (prev_free) {
        uint32_t before = *(uint32_t *)(start - 4);
        As3ObjectHeader *prev = (As3ObjectHeader *)(start - before);
        free_unlink(gc, prev);
        filled = filled && is_filled(prev);
        if (filled) fill(start - 4, 4 + sizeof(As3ObjectHeader));  // its tag and the old first header
        start = (uint8_t *)prev;
    }
    As3ObjectHeader *next = (As3ObjectHeader *)end;
    if (next->gc & AS3_GC_FREE) {
        free_unlink(gc, next);
        filled = filled && is_filled(next);
        end += next->count;
        if (filled) fill(next, AS3_GC_FILL_FROM);
    }
    link_free_block(vm, start, (uint32_t)(end - start), filled);
    if (gc->rescan_position > start && gc->rescan_position < end) gc->rescan_position = start;
    return start;
}

uint8_t *lumo_gc_release_block(As3Vm *vm, As3ObjectHeader *block) {
    As3GcState *gc = &vm->gc;
    uint32_t bytes = lumo_gc_block_bytes(block);
    gc->live_blocks--;
    gc->live_bytes -= bytes;
    lumo_gc_count_cells(gc);
    gc->bytes_in_use -= LUMO_MIN(gc->bytes_in_use, bytes);
    uint8_t *start = (uint8_t *)block;
    int32_t prev_free = (block->gc & AS3_GC_PREV_FREE) != 0;
    if (gc->fill_free) fill(start, bytes);
    block->gc = 0;
    return free_range(vm, start, start + bytes, prev_free, gc->fill_free);
}

// A run's dead blocks leave the counts of what is live and in use.
static void count_dead(As3GcState *gc, uint32_t dead_blocks, uint64_t dead_bytes) {
    gc->live_blocks -= dead_blocks;
    gc->live_bytes -= (uint32_t)dead_bytes;
    lumo_gc_count_cells(gc);
    gc->bytes_in_use -= (uint32_t)LUMO_MIN((uint64_t)gc->bytes_in_use, dead_bytes);
}

// The free blocks inside a run [start, end) leave the structure (while the whole heap is linked again,
// RELINKING, only the tree holds any of them); in the fill modes what is not fill yet is filled. Returns
// whether the run is all fill.
static int32_t take_in_run(As3GcState *gc, uint8_t *start, uint8_t *end, int32_t relinking) {
    int32_t filled = gc->fill_free;
    for (uint8_t *pos = start; pos < end;) {
        As3ObjectHeader *h = (As3ObjectHeader *)pos;
        uint32_t bytes = lumo_gc_block_bytes(h);
        if (h->gc & AS3_GC_FREE) {
            if (!relinking)
                free_unlink(gc, h);
            else if (bytes >= AS3_GC_TREE_BYTES)
                tree_remove(gc, (As3GcFreeNode *)h);
            filled = filled && is_filled(h);
            if (filled) {
                fill(pos, AS3_GC_FILL_FROM);
                fill(pos + bytes - 4, 4);
            }
        } else if (filled) {
            fill(pos, bytes);
        }
        pos += bytes;
    }
    return filled;
}

uint8_t *lumo_gc_release_run(As3Vm *vm, uint8_t *start, uint8_t *end, uint32_t dead_blocks, uint64_t dead_bytes) {
    As3GcState *gc = &vm->gc;
    count_dead(gc, dead_blocks, dead_bytes);
    int32_t prev_free = (((As3ObjectHeader *)start)->gc & AS3_GC_PREV_FREE) != 0;
    int32_t filled = take_in_run(gc, start, end, 0);
    ((As3ObjectHeader *)start)->gc = 0;
    return free_range(vm, start, end, prev_free, filled);
}

void lumo_gc_begin_relink(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    memset(gc->free_bins, 0, sizeof gc->free_bins);
    memset(gc->free_bin_map, 0, sizeof gc->free_bin_map);
    gc->largest_free = 0;
    gc->free_blocks = 0;
}

uint8_t *lumo_gc_link_run(As3Vm *vm, uint8_t *start, uint8_t *end, uint32_t dead_blocks, uint64_t dead_bytes,
                          uint32_t tree_nodes) {
    As3GcState *gc = &vm->gc;
    As3ObjectHeader *first = (As3ObjectHeader *)start;
    if (!dead_blocks && first->count == (uint64_t)(end - start)) {
        // One free block alone: its header, tag and neighbour's flag stand. A tree node is still in the
        // tree; a listed block goes back on its list.
        if (first->count >= AS3_GC_TREE_BYTES) {
            gc->free_blocks++;
            gc->largest_free = LUMO_MAX(gc->largest_free, first->count);
        } else {
            free_push(gc, first);
        }
        return start;
    }
    count_dead(gc, dead_blocks, dead_bytes);
    // The run is walked again only to take its tree nodes out of the tree, and in the fill modes to fill
    // what is not fill yet.
    int32_t filled = gc->fill_free || tree_nodes ? take_in_run(gc, start, end, 1) : 0;
    first->gc = 0;
    link_free_block(vm, start, (uint32_t)(end - start), filled);
    return start;
}

// Lets a tenure that runs out of memory leave its profiler zone before the jump.
static LUMO_NORETURN void raise_out_of_memory(As3Vm *vm) {
    if (vm->gc.in_tenure) {
        vm->gc.in_tenure = 0;
        vm->gc.tenure_region = vm->gc.tenure_region_end = nullptr;
        LUMO_ZONE_END();
    }
    lumo_raise(vm->player, LUMO_ERROR_OUT_OF_MEMORY);
}

// Makes the spare memory a chunk when it can hold a block of `bytes`.
static int32_t take_spare_chunk(As3Vm *vm, uint64_t bytes) {
    As3GcState *gc = &vm->gc;
    if (!gc->spare_chunk || gc->spare_bytes < bytes + AS3_GC_CHUNK_OVERHEAD) return 0;
    As3GcChunk *chunk = gc->spare_chunk;
    gc->spare_chunk = nullptr;
    chunk_format(vm, chunk, gc->spare_bytes);
    gc->spare_bytes = 0;
    return 1;
}

static void free_spare_chunk(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->spare_chunk) lumo_free(vm->player, gc->spare_chunk);
    gc->spare_chunk = nullptr;
    gc->spare_bytes = 0;
}

// What the pacing needs of a growable heap: the heap in use at which the next cycle starts, and a quarter
// more for what is allocated while the cycle runs.
static uint64_t pacing_target(const As3GcState *gc) { return gc->cycle_threshold + gc->cycle_threshold / 4; }

// What a growable heap keeps after a sweep: the pacing's target and a fixed margin, so that the chunks a
// coming cycle will take again are not given back.
static uint64_t heap_target(const As3GcState *gc) { return pacing_target(gc) + AS3_GC_HEAP_MARGIN; }

static int32_t grow_old_heap(As3Vm *vm, uint64_t bytes) {
    As3GcState *gc = &vm->gc;
    // A new chunk costs its header and end mark only, whatever its size. It is a quarter of the heap, up to
    // a cap, but reaches past the pacing's target by a sixteenth of the heap at most: the margin is kept,
    // not grown into.
    uint64_t heap = gc->chunk_bytes, target = pacing_target(gc);
    uint64_t step = LUMO_MIN(heap / 4, (uint64_t)AS3_GC_MAX_CHUNK_GROWTH);
    step = LUMO_MIN(step, LUMO_MAX(target > heap ? target - heap : 0, heap / 16));
    uint64_t area = LUMO_MAX(LUMO_MAX(bytes + 256, step), (uint64_t)AS3_GC_MIN_CHUNK);
    area = (area + 7) & ~(uint64_t)7;
    uint64_t total = area + AS3_GC_CHUNK_OVERHEAD;
    if (total > 0x7FFFFFF0u || (uint64_t)gc->chunk_bytes + area > 0xFFFFFFFFu) return 0;
    As3GcChunk *chunk =
        (As3GcChunk *)lumo_alloc_nothrow(vm->player, (size_t)total, LUMO_MEM_GC_OLDHEAP_CHUNK, __FILE__);
    if (!chunk) return take_spare_chunk(vm, bytes);
    chunk_format(vm, chunk, total);
    return 1;
}

void lumo_gc_trim_chunks(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (!gc->growable) return;
    uint64_t target = heap_target(gc);
    for (As3GcChunk **link = &gc->chunks; *link && gc->chunk_bytes > target;) {
        As3GcChunk *chunk = *link;
        As3ObjectHeader *first = (As3ObjectHeader *)lumo_gc_chunk_area(chunk);
        if (!(first->gc & AS3_GC_FREE) || first->count != chunk->area_size ||
            (uint64_t)gc->chunk_bytes - chunk->area_size < target) {
            link = &chunk->next;
            continue;
        }
        free_unlink(gc, first);
        *link = chunk->next;
        gc->chunk_count--;
        gc->chunk_bytes -= (uint32_t)chunk->area_size;
        lumo_free(vm->player, chunk);
    }
}

// A block of the old heap for words, counted as old-heap allocation; null (nothing counted) when neither
// the free blocks nor a new chunk hold it.
static As3ObjectHeader *take_old_block(As3Vm *vm, uint32_t words) {
    // A tenure's copies go into the room its reserve made (reserve_for_tenure): that is where it fails.
    if (!vm->gc.in_tenure &&
        LUMO_FAULT_POINT(LUMO_FAULT_OLD_HEAP, LUMO_MEM_GC_OLDHEAP_CHUNK, (size_t)words * 8, LUMO_HERE))
        raise_out_of_memory(vm);
    As3GcState *gc = &vm->gc;
    uint64_t bytes = LUMO_MAX((uint64_t)words * 8, (uint64_t)AS3_GC_MIN_BLOCK);
    if (bytes > 0x7FFFFF00u) raise_out_of_memory(vm);
    As3ObjectHeader *block = lumo_gc_find_free_block(vm, (uint32_t)bytes);
    if (!block && gc->growable && grow_old_heap(vm, bytes)) block = lumo_gc_find_free_block(vm, (uint32_t)bytes);
    if (!block) return nullptr;
    gc->words_since_step += words;
    gc->words_total += words;
    gc->debt += words;
    gc->bytes_in_use += (uint32_t)bytes;
    uint8_t flags = AS3_GC_OLD;
    if (gc->sweep_position && (uint8_t *)block >= gc->sweep_position) flags = AS3_GC_OLD | AS3_GC_BLACK;
    block->gc = (uint8_t)(flags | (block->gc & AS3_GC_PREV_FREE));
    // A provisional opaque header keeps the heap walkable until the caller writes the real one.
    block->kind = AS3_KIND_CHARS;
    block->extra = 0;
    block->spare = 0;
    block->count = words;
    return block;
}

As3ObjectHeader *lumo_gc_alloc_old(As3Vm *vm, uint32_t words) {
    As3ObjectHeader *block = take_old_block(vm, words);
    if (!block) raise_out_of_memory(vm);
    return block;
}

// ---------------------------------------------------------------------------------------------------------
// The tenure region: copies are carved one after another from one old block instead of each searching the
// free lists. The unused part always reads as one opaque block, so a walk of the heap during the collection
// steps over it.

enum { TENURE_REGION_BYTES = 4096 };

static inline void region_mark_rest(As3GcState *gc) {
    uint8_t *pos = gc->tenure_region;
    if (pos >= gc->tenure_region_end) return;
    As3ObjectHeader *rest = (As3ObjectHeader *)pos;
    rest->kind = AS3_KIND_CHARS;
    rest->gc = AS3_GC_OLD;
    rest->extra = 0;
    rest->spare = 0;
    rest->count = (uint32_t)((gc->tenure_region_end - pos) / 8);
}

// Hands the unused part back as free memory, merged with a free block after it. The part holds what the
// free block it came from held (the fill or not) except for its opaque header.
static void region_finish(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    uint8_t *pos = gc->tenure_region;
    if (!pos) return;
    uint32_t rest = (uint32_t)(gc->tenure_region_end - pos);
    gc->tenure_region = gc->tenure_region_end = nullptr;
    if (rest == 0) return;
    gc->live_bytes -= rest;
    ((As3ObjectHeader *)pos)->gc = 0;
    free_range(vm, pos, pos + rest, 0, gc->tenure_region_filled);
}

// Whether room bytes of a region take a copy of bytes: what is left after it is nothing or a whole block.
static inline int32_t region_holds(uint64_t room, uint64_t bytes) {
    return room == bytes || room >= bytes + AS3_GC_MIN_BLOCK;
}

static As3ObjectHeader *tenure_alloc(As3Vm *vm, uint32_t words) {
    As3GcState *gc = &vm->gc;
    uint64_t bytes = LUMO_MAX((uint64_t)words * 8, (uint64_t)AS3_GC_MIN_BLOCK);
    uint64_t room = (uint64_t)(gc->tenure_region_end - gc->tenure_region);
    if (!gc->tenure_region || !region_holds(room, bytes)) {
        region_finish(vm);
        uint32_t want = TENURE_REGION_BYTES;
        As3ObjectHeader *block = nullptr;
        // A copy that a region of its size would leave less than a block of (4072 to 4088 bytes) takes a
        // block of its own, as larger ones do.
        if (region_holds(TENURE_REGION_BYTES, bytes)) {
            if (gc->largest_free >= want) block = lumo_gc_find_free_block(vm, want);
            // Without a block of the region's size, the largest hole that holds the copy becomes the
            // region: the copies after it are carved from it too instead of each searching the lists.
            if (!block && region_holds(gc->largest_free, bytes)) {
                want = gc->largest_free;
                block = lumo_gc_find_free_block(vm, want);
            }
        }
        if (!block) return lumo_gc_alloc_old(vm, words);
        // The region is no object: its bytes stay counted as live until the rest is handed back.
        gc->live_blocks--;
        gc->tenure_region = (uint8_t *)block;
        gc->tenure_region_end = (uint8_t *)block + want;
        gc->tenure_region_filled = is_filled(block);
        room = want;
    }
    As3ObjectHeader *h = (As3ObjectHeader *)gc->tenure_region;
    uint8_t prev_free = (uint8_t)(h->gc & AS3_GC_PREV_FREE);
    gc->tenure_region += bytes;
    region_mark_rest(gc);
    gc->words_since_step += words;
    gc->words_total += words;
    gc->debt += words;
    gc->bytes_in_use += (uint32_t)bytes;
    gc->live_blocks++;
    uint8_t flags = AS3_GC_OLD;
    if (gc->sweep_position && (uint8_t *)h >= gc->sweep_position) flags = AS3_GC_OLD | AS3_GC_BLACK;
    h->gc = (uint8_t)(flags | prev_free);
    h->kind = AS3_KIND_CHARS;
    h->extra = 0;
    h->spare = 0;
    h->count = words;
    return h;
}

// ---------------------------------------------------------------------------------------------------------
// Number cells


static_assert((AS3_GC_CELL_CHUNK_BYTES - sizeof(As3GcCellChunk)) / AS3_GC_CELL_BYTES <= 0xFFFF,
              "a chunk's cells are counted in 16 bits");

// The header of a free cell, written in one store.
static inline As3ObjectHeader free_cell_header() {
    As3ObjectHeader h;
    h.kind = 0;
    h.gc = AS3_GC_FREE;
    h.extra = 0;
    h.spare = 0;
    h.count = AS3_GC_CELL_BYTES;
    return h;
}

static inline void make_free_cell(As3ObjectHeader *cell, As3ObjectHeader *next) {
    *cell = free_cell_header();
    words_of(cell)[1] = (As3Value)(uintptr_t)next;
}

// A new chunk of free cells, linked in address order ahead of the free list; 0 when the host refuses it.
static __attribute__((noinline)) int32_t cell_grow(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    As3GcCellChunk *chunk = (As3GcCellChunk *)lumo_alloc_nothrow(vm->player, AS3_GC_CELL_CHUNK_BYTES,
                                                                 LUMO_MEM_GC_OLDHEAP_CHUNK, __FILE__);
    if (!chunk) return 0;
    chunk->cells = (AS3_GC_CELL_CHUNK_BYTES - sizeof *chunk) / AS3_GC_CELL_BYTES;
    chunk->wholly_free = 1;
    chunk->swept = gc->cell_sweep_number;
    chunk->next = gc->cell_chunks;
    gc->cell_chunks = chunk;
    gc->cell_chunk_count++;
    uint8_t *base = lumo_gc_cells_of(chunk);
    for (uint32_t i = chunk->cells; i-- > 0;) {
        As3ObjectHeader *cell = (As3ObjectHeader *)(base + (size_t)i * AS3_GC_CELL_BYTES);
        make_free_cell(cell, gc->cell_free);
        gc->cell_free = cell;
    }
    return 1;
}

// Whether a free cell is at hand for a promoted Number: a growable heap takes a chunk when none is; without
// one the copy goes to the old heap, where the tenure's reserve holds room for it.
static inline int32_t has_free_cell(As3Vm *vm) {
    return vm->gc.cell_free || (vm->gc.growable && cell_grow(vm));
}

static inline int32_t is_cell_number(const As3ObjectHeader *h) {
    return h->kind == AS3_KIND_NUMBER && h->words.size == AS3_NUMBER_WORDS;
}

// Copies the young Number h into a free cell (one must be at hand) and returns the cell. A Number holds
// nothing: the cell is a leaf, black at once while marking runs, white otherwise, since during a sweep the
// free cells all lie in chunks the sweep has taken.
static inline As3Value number_to_cell(As3GcState *gc, const As3ObjectHeader *h) {
    As3ObjectHeader *cell = lumo_gc_cell_take(gc);
    uint64_t word;
    memcpy(&word, h, 8);
    word = (word & ~((uint64_t)0xFF << AS3_GC_FLAGS_SHIFT)) | gc->cell_colour;
    memcpy(cell, &word, 8);
    words_of(cell)[1] = ((const As3Value *)h)[1];
    return as3_from_object(cell);
}

// Sweeps one chunk: its cells carrying a bit of live_flags turn white, the rest are free and go ahead of
// the free list in address order. Returns the cells in use.
static uint32_t sweep_cell_chunk(As3Vm *vm, As3GcCellChunk *chunk, uint8_t live_flags) {
    As3GcState *gc = &vm->gc;
    uint8_t *base = lumo_gc_cells_of(chunk);
    chunk->swept = gc->cell_sweep_number;
    // Cells are taken from the head of the free list only, so a chunk that was wholly free whose first
    // cell is still free has had none taken: its cells, still linked in order, go ahead of the list whole.
    if (chunk->wholly_free && (((As3ObjectHeader *)base)->gc & AS3_GC_FREE)) {
        As3ObjectHeader *last = (As3ObjectHeader *)(base + (size_t)(chunk->cells - 1) * AS3_GC_CELL_BYTES);
        words_of(last)[1] = (As3Value)(uintptr_t)gc->cell_free;
        gc->cell_free = (As3ObjectHeader *)base;
        return 0;
    }
    As3ObjectHeader *free_list = gc->cell_free;
    uint32_t in_use = 0, were_free = 0;
    const As3ObjectHeader free_header = free_cell_header();
    // Backwards, so that the free list runs in address order; unrolled, as most cells are freed in a few
    // instructions each.
#pragma GCC unroll 4
    for (uint8_t *p = base + (size_t)chunk->cells * AS3_GC_CELL_BYTES; p != base;) {
        p -= AS3_GC_CELL_BYTES;
        As3ObjectHeader *cell = (As3ObjectHeader *)p;
        uint8_t flags = cell->gc;
        if (flags & (AS3_GC_FREE | live_flags)) {
            if (!(flags & AS3_GC_FREE)) {
                cell->gc = AS3_GC_OLD;
                in_use++;
                continue;
            }
            were_free++;
        } else {
            *cell = free_header;
        }
        words_of(cell)[1] = (As3Value)(uintptr_t)free_list;
        free_list = cell;
    }
    uint32_t dead = chunk->cells - in_use - were_free;
    gc->cell_free = free_list;
    lumo_gc_count_cells(gc);
    gc->cell_live -= LUMO_MIN(gc->cell_live, dead);
    gc->cell_live_counted = gc->cell_live;
    uint64_t freed = (uint64_t)dead * AS3_GC_CELL_BYTES;
    gc->bytes_in_use -= (uint32_t)LUMO_MIN((uint64_t)gc->bytes_in_use, freed);
    chunk->wholly_free = in_use == 0;
    return in_use;
}

// Whether a wholly free chunk of cells goes back to the host: beyond the first of a sweep, once the old
// heap's chunks and the cells' together pass what a growable heap keeps. Below that the coming cycle takes
// the chunk again, and giving it back would make the host map and clear it anew every cycle.
static int32_t cell_chunk_goes_back(As3GcState *gc) {
    if (!gc->cell_empty_kept++) return 0;
    uint64_t held = (uint64_t)gc->chunk_bytes + (uint64_t)gc->cell_chunk_count * AS3_GC_CELL_CHUNK_BYTES;
    return held > heap_target(gc);
}

// Sweeps the chunk the link leads to and moves the link past it; a wholly free chunk that goes back to
// the host takes its cells off the free list again.
static void sweep_cell_chunk_at(As3Vm *vm, As3GcCellChunk **link, uint8_t live_flags, As3GcCellChunk ***next) {
    As3GcState *gc = &vm->gc;
    As3GcCellChunk *chunk = *link;
    As3ObjectHeader *before = gc->cell_free;
    if (!sweep_cell_chunk(vm, chunk, live_flags) && cell_chunk_goes_back(gc)) {
        gc->cell_free = before;
        *link = chunk->next;
        gc->cell_chunk_count--;
        lumo_free(vm->player, chunk);
        *next = link;
        return;
    }
    *next = &chunk->next;
}

void lumo_gc_start_cell_sweep(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    gc->cell_sweep_number++;
    gc->cell_empty_kept = 0;
    gc->cell_free = nullptr;
    gc->cell_sweep_link = gc->cell_chunks ? &gc->cell_chunks : nullptr;
}

uint64_t lumo_gc_sweep_cells_step(As3Vm *vm, uint64_t budget) {
    As3GcState *gc = &vm->gc;
    uint64_t work = 0;
    As3GcCellChunk **link = gc->cell_sweep_link;
    while (link && *link && work < budget) {
        // Chunks taken during this sweep lie ahead of the link and are skipped.
        if ((*link)->swept == gc->cell_sweep_number) {
            link = &(*link)->next;
            continue;
        }
        sweep_cell_chunk_at(vm, link, AS3_GC_BLACK, &link);
        work += AS3_GC_CELL_CHUNK_BYTES / 8;
    }
    gc->cell_sweep_link = link && *link ? link : nullptr;
    return work;
}

void lumo_gc_sweep_cells(As3Vm *vm, uint8_t live_flags) {
    As3GcState *gc = &vm->gc;
    lumo_gc_start_cell_sweep(vm);
    for (As3GcCellChunk **link = &gc->cell_chunks; *link;) sweep_cell_chunk_at(vm, link, live_flags, &link);
    gc->cell_sweep_link = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Allocation

// Whether one free block holds at least `bytes`: the largest free block is kept exact.
static inline int32_t has_free_block(const As3GcState *gc, uint64_t bytes) { return gc->largest_free >= bytes; }

// A tenure that ran out of memory half way would leave survivors copied and references to them unmoved.
// Room for every survivor (a copy takes at most twice its nursery bytes: the smallest old block is two
// nursery units) and for queueing every young finalizable object is made before anything moves, or out of
// memory is raised with nothing changed. A heap of fixed size goes on when its free bytes cover the
// survivors.
static void reserve_old_heap(As3Vm *vm, uint64_t used_bytes) {
    As3GcState *gc = &vm->gc;
    uint64_t need = 2 * used_bytes + TENURE_REGION_BYTES + AS3_GC_MIN_BLOCK;
    if (LUMO_FAULT_POINT(LUMO_FAULT_OLD_HEAP, LUMO_MEM_GC_OLDHEAP_CHUNK, (size_t)need, LUMO_HERE))
        raise_out_of_memory(vm);
    if (has_free_block(gc, need)) return;
    if (gc->growable) {
        // The survivors mostly take a small part of the reserve: the heap grows by what the copies take,
        // chunk by chunk as usual, and the reserve is spare memory held back from the host, untouched,
        // that becomes a chunk only when the host refuses one during the collection. It is taken for the
        // whole nursery, so that one serves every later collection.
        if (gc->spare_bytes >= need + AS3_GC_CHUNK_OVERHEAD) return;
        free_spare_chunk(vm);
        uint64_t full = 2 * (uint64_t)(gc->nursery_end - gc->nursery_start) + TENURE_REGION_BYTES + AS3_GC_MIN_BLOCK;
        const uint64_t sizes[] = {LUMO_MAX(full, need) + AS3_GC_CHUNK_OVERHEAD, need + AS3_GC_CHUNK_OVERHEAD};
        for (uint64_t size : sizes) {
            if (size > 0x7FFFFFF0u || (uint64_t)gc->chunk_bytes + size > 0xFFFFFFFFu) continue;
            gc->spare_chunk =
                (As3GcChunk *)lumo_alloc_nothrow(vm->player, (size_t)size, LUMO_MEM_GC_OLDHEAP_CHUNK, __FILE__);
            if (gc->spare_chunk) {
                gc->spare_bytes = size;
                return;
            }
        }
        raise_out_of_memory(vm);
    }
    if ((uint64_t)gc->chunk_bytes - gc->live_bytes < 2 * used_bytes) raise_out_of_memory(vm);
}

// Room in the queue of objects waiting for their finalisers for every young finalizable object, so that
// queueing the dead ones during the tenure allocates nothing.
static void reserve_finalizing(As3Vm *vm) {
    uint64_t young = 0, room = 0;
    for (As3HandleBlock *b = vm->handles_finalizable; b; b = b->next) {
        if (!b->changed) continue;
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++)
            if (as3_is_object(b->slots[i]) && lumo_gc_is_young(vm, as3_to_object(b->slots[i]))) young++;
    }
    for (As3HandleBlock *b = vm->gc.finalizing; b; b = b->next) room += b->free_count;
    while (room < young) {
        As3HandleBlock *b = (As3HandleBlock *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof *b, 16,
                                                                             LUMO_MEM_AS3_HANDLES);
        memset(b, 0, sizeof *b);
        b->free_count = AS3_HANDLE_BLOCK_SLOTS;
        b->next = vm->gc.finalizing;
        vm->gc.finalizing = b;
        room += AS3_HANDLE_BLOCK_SLOTS;
    }
}

static void reserve_for_tenure(As3Vm *vm, uint64_t used_bytes) {
    if (used_bytes == 0) return;
    reserve_old_heap(vm, used_bytes);
    reserve_finalizing(vm);
}

static inline uint64_t nursery_space(const As3GcState *gc) {
    return gc->nursery_end > gc->nursery_bump ? (uint64_t)(gc->nursery_end - gc->nursery_bump) : 0;
}

static inline As3ObjectHeader *nursery_take(As3GcState *gc, uint32_t words) {
    uint8_t *bump = gc->nursery_bump;
    gc->nursery_bump = bump + (((uint64_t)words * 8 + 15) & ~(uint64_t)15);
    lumo_gc_open_young(bump, words);
    As3ObjectHeader *h = (As3ObjectHeader *)bump;
    h->kind = AS3_KIND_CHARS;
    h->gc = 0;
    h->extra = 0;
    h->spare = 0;
    h->count = words;
    return h;
}

// An object too large for the nursery's room goes to the old heap. Its words count against the bound on
// the script run as the natives' work does (it is filled, and the collector works for it, in proportion to
// them), and its debt pays a step first, so that the collector keeps pace with large objects. Before the
// heap is called full, full collections free what the dead ones took and the block is sought again: the
// first ends the cycle under way, which keeps what it had marked, the second starts from nothing marked.
// The finalisers they queue run later, at a point where script may.
static As3ObjectHeader *alloc_large(As3Vm *vm, uint32_t words) {
    as3vm_run_work_span(vm, words);
    if (!vm->global_object) return lumo_gc_alloc_old(vm, words);
    lumo_gc_pay_debt(vm, words);
    As3ObjectHeader *block = take_old_block(vm, words);
    for (int32_t i = 0; !block && i < 2; i++) {
        lumo_gc_tenure(vm);
        lumo_gc_full_collection(vm);
        block = take_old_block(vm, words);
    }
    if (!block) raise_out_of_memory(vm);
    return block;
}

As3ObjectHeader *lumo_gc_alloc_slow(As3Vm *vm, uint32_t words) {
    As3GcState *gc = &vm->gc;
    if (words == 0) words = 1;
    if (gc->check_every) lumo_gc_check_point(vm, "at an allocation", 0);
    if (gc->suspended) {
        As3ObjectHeader *h = lumo_gc_alloc_old(vm, words);
        h->gc = (uint8_t)(AS3_GC_OLD | (h->gc & AS3_GC_PREV_FREE));
        return h;
    }
    uint64_t bytes = (uint64_t)words * 8;
    if (bytes > nursery_space(gc)) {
        if (words > AS3_GC_LARGE_OBJECT_WORDS) return alloc_large(vm, words);
    } else if (gc->remembered_top < gc->remembered_soft && !gc->stress) {
        return nursery_take(gc, words);
    }
    if (vm->global_object) {
        lumo_gc_tenure(vm);
        lumo_gc_pay_debt(vm, 0);
    }
    // Without a global object there is nothing to collect from; a full nursery then sends the object to
    // the old heap instead of past the nursery's end.
    if (bytes > nursery_space(gc)) return lumo_gc_alloc_old(vm, words);
    return nursery_take(gc, words);
}

As3ObjectHeader *lumo_gc_alloc_remembered(As3Vm *vm, uint32_t words) {
    As3ObjectHeader *h = lumo_gc_alloc(vm, words);
    if ((h->gc & AS3_GC_OLD) && !vm->gc.suspended) lumo_gc_remember(vm, h);
    return h;
}

// ---------------------------------------------------------------------------------------------------------
// Write barrier, remembered set, grey list

void lumo_gc_remember(As3Vm *vm, As3ObjectHeader *object) {
    As3GcState *gc = &vm->gc;
    object->gc |= AS3_GC_REMEMBERED;
    *gc->remembered_top++ = object;
    if (gc->remembered_top == gc->remembered_soft) gc->nursery_fast_end = gc->nursery_start;
    if (gc->remembered_top >= gc->remembered_end) {
        if (!gc->remembered_overflow) lumo_gc_report_overflow(vm, AS3_GC_PHASE_GREY_OVERFLOW);
        gc->remembered_overflow = 1;
        gc->remembered_top = gc->remembered_start;
    }
}

// An old parent (not a permanent one, which marking never walks) receives a young child.
static inline int32_t old_parent_young_child(const As3ObjectHeader *parent, const As3ObjectHeader *child) {
    return ((parent->gc & ~child->gc) & AS3_GC_OLD) && (parent->gc & AS3_GC_BLACK) != AS3_GC_SCANNED;
}

// A young Number that takes a cell: not during a minor collection, whose own copies follow the forwarding.
static inline int32_t takes_cell(const As3GcState *gc, const As3ObjectHeader *child) {
    return is_cell_number(child) && !gc->in_tenure;
}

static __attribute__((noinline)) As3Value barrier_slot_slow(As3Vm *vm, As3ObjectHeader *parent, As3Value *slot,
                                                            As3Value value) {
    As3GcState *gc = &vm->gc;
    As3ObjectHeader *child = as3_to_object(value);
    if (old_parent_young_child(parent, child)) {
        if (takes_cell(gc, child) && has_free_cell(vm)) return number_to_cell(gc, child);
        // Only value words are logged: the extra reference (a table's don't-enumerate flags) is not one, and
        // a young block stored there remembers the array.
        if (parent->kind == AS3_KIND_VALUE_ARRAY && parent->count >= AS3_GC_SLOT_LOG_WORDS &&
            slot >= as3_array_values((As3ValueArray *)parent) && !(parent->gc & AS3_GC_REMEMBERED) &&
            gc->slot_log_top < gc->slot_log_end) {
            *gc->slot_log_top++ = slot;
            return value;
        }
    }
    lumo_gc_write_barrier(vm, parent, child);
    return value;
}

// The common case, a young Number into an old object with a free cell at hand, calls nothing.
As3Value lumo_gc_write_barrier_slot(As3Vm *vm, As3ObjectHeader *parent, As3Value *slot, As3Value value) {
    As3GcState *gc = &vm->gc;
    As3ObjectHeader *child = as3_to_object(value);
    if (LUMO_LIKELY(old_parent_young_child(parent, child) && takes_cell(gc, child) && gc->cell_free))
        return number_to_cell(gc, child);
    return barrier_slot_slow(vm, parent, slot, value);
}

// The permanent objects of the image, which every player of the process shares: none holds a heap value,
// and none is written by a player (another thread's collector reads their headers meanwhile).
int32_t lumo_gc_is_process_wide(const As3ObjectHeader *object) {
    return object == &as3_null_object || object == &as3_undefined_object || object == &as3_false_object ||
           object == &as3_true_object || object == &as3_nan_object.header || object == &as3_infinity_object.header ||
           object == &as3_empty_tables[0]->header || object == &as3_empty_tables[1]->header;
}

void lumo_gc_register_permanent(As3Vm *vm, As3ObjectHeader *object) {
    // Registered already (the flag marks the roots): it may hold a young value now.
    if (object->gc & AS3_GC_REMEMBERED) {
        vm->gc.permanent_young = 1;
        return;
    }
    if (lumo_gc_is_process_wide(object)) return;
    vm->gc.permanent_young = 1;
    object->gc |= AS3_GC_REMEMBERED;
    as3vm_handle_list_take(vm, &vm->gc.permanent_roots, as3_from_object(object));
}

void lumo_gc_grey_push(As3Vm *vm, As3ObjectHeader *object) {
    As3GcState *gc = &vm->gc;
    if (gc->grey_top >= gc->grey_end) {
        // The dropped objects keep their grey bit; a rescan of the old heap finds them again.
        if (!gc->grey_overflow) lumo_gc_report_overflow(vm, AS3_GC_PHASE_GREY_OVERFLOW);
        gc->grey_overflow = 1;
        gc->rescan_dropped = 1;
        gc->grey_top = gc->grey_start + gc->grey_capacity / 2;
    }
    *gc->grey_top++ = object;
}

void lumo_gc_write_barrier(As3Vm *vm, As3ObjectHeader *parent, As3ObjectHeader *child) {
    uint32_t d = (uint32_t)(parent->gc & ~child->gc);
    if (d & AS3_GC_OLD) {
        // Permanent objects are never marked or walked: one holding a heap reference becomes a root, which
        // the next minor collection visits.
        if ((parent->gc & AS3_GC_BLACK) == AS3_GC_SCANNED) {
            lumo_gc_register_permanent(vm, parent);
            return;
        }
        if (parent->gc & AS3_GC_REMEMBERED) return;
        lumo_gc_remember(vm, parent);
        return;
    }
    if ((d & AS3_GC_BLACK) == AS3_GC_BLACK) {
        // Only marking needs the child shaded: during a sweep only blocks before the sweep position can be
        // white here, and between cycles no object is black.
        if (!vm->gc.marking) return;
        child->gc |= AS3_GC_GREY;
        lumo_gc_grey_push(vm, child);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Scanning

void lumo_gc_scan_object(As3Vm *vm, As3ObjectHeader *object, As3SlotVisitor visitor) {
    uint32_t kind = object->kind;
    if (kind == AS3_KIND_CHARS) return;
    As3Value *w = words_of(object);
    if (kind == AS3_KIND_VALUE_ARRAY) {
        As3ValueArray *a = (As3ValueArray *)object;
        visitor(vm, &a->extra);
        uint32_t n = a->count < 0 ? object->count : LUMO_MIN((uint32_t)a->count, object->count);
        As3Value *values = as3_array_values(a);
        for (uint32_t i = 0; i < n; i++) visitor(vm, &values[i]);
        return;
    }
    uint32_t size = object->words.size;
    uint32_t traced = LUMO_MIN((uint32_t)object->words.traced, size);
    if (kind >= 19 && size >= AS3_TRAIT_HEAD_WORDS) visitor(vm, &w[4]);
    for (uint32_t i = size - traced; i < size; i++) visitor(vm, &w[i]);
    if (kind == AS3_KIND_DISPATCHER) {
        lumo_display_gc_visit_dispatcher(vm, visitor, object);
        as3vm_listeners_gc_visit_object(vm, object, visitor, 0);
    }
}

// While marking runs, a copy is black at once when the minor collection visits all it holds (its copies
// are shaded in turn, and the old objects it holds are shaded as they are met), so that marking does not
// scan each promoted object again. Dispatchers, tables with weak keys and tables with keys of run-time
// names stay grey: marking treats what they hold in ways of its own.
static inline int32_t blackened_when_copied(const As3ObjectHeader *copy) {
    if (copy->kind == AS3_KIND_DISPATCHER) return 0;
    return copy->kind != AS3_KIND_VALUE_ARRAY ||
           (((const As3ValueArray *)copy)->weak_link == 0 && !(copy->extra & AS3_TABLE_HEAP_NAMES));
}

// The tenure visitor for the slots of a black copy: an old target is shaded.
static void tenure_slot_of_black(As3Vm *vm, As3Value *slot) {
    if (as3_is_object(*slot) && !lumo_gc_is_young(vm, as3_to_object(*slot)))
        lumo_gc_mark_value(vm, *slot);
    else
        lumo_gc_tenure_slot(vm, slot);
}

// Copies the young object h that the slot holds into a cell when it is a Number and a cell is at hand;
// returns whether it did. A Number holds nothing: its copy is a leaf, black at once while marking runs.
static inline int32_t tenure_number(As3Vm *vm, As3Value *slot, As3ObjectHeader *h) {
    As3GcState *gc = &vm->gc;
    if (!is_cell_number(h) || !gc->in_tenure || !has_free_cell(vm)) return 0;
    As3Value moved = number_to_cell(gc, h);
    h->gc |= AS3_GC_FORWARDED;
    words_of(h)[1] = moved;
    *slot = moved;
    return 1;
}

void lumo_gc_tenure_slot(As3Vm *vm, As3Value *slot) {
    As3GcState *gc = &vm->gc;
    int32_t of_black = 0;  // the slot belongs to a black copy
    for (;;) {
        As3Value v = *slot;
        if (!as3_is_object(v)) return;
        As3ObjectHeader *h = as3_to_object(v);
        if (!lumo_gc_is_young(vm, h)) {
            if (of_black) lumo_gc_mark_value(vm, v);
            return;
        }
        As3Value *w = words_of(h);
        if (h->gc & AS3_GC_FORWARDED) {
            *slot = w[1];
            return;
        }
        if (tenure_number(vm, slot, h)) return;
        uint32_t kind = h->kind;
        uint32_t words, follow;
        if (kind == AS3_KIND_CHARS) {
            words = h->count;
            follow = 0;
        } else if (kind == AS3_KIND_VALUE_ARRAY) {
            int32_t count = ((As3ValueArray *)h)->count;
            words = h->count + 4;
            follow = (count < 0 ? h->count : (uint32_t)count) + 1;
        } else {
            words = h->words.size;
            follow = h->words.traced + (kind >= 19 ? 2u : 0u);
        }
        As3ObjectHeader *copy = gc->in_tenure ? tenure_alloc(vm, words) : lumo_gc_alloc_old(vm, words);
        uint8_t flags = copy->gc;
        memcpy(copy, h, (size_t)words * 8);
        copy->gc = flags;
        h->gc |= AS3_GC_FORWARDED;
        As3Value moved = as3_from_object(copy);
        w[1] = moved;
        if (gc->marking) {
            if (lumo_gc_is_leaf(copy) || blackened_when_copied(copy)) {
                copy->gc |= AS3_GC_BLACK;
            } else {
                copy->gc |= AS3_GC_GREY;
                lumo_gc_grey_push(vm, copy);
            }
        }
        *slot = moved;
        if (follow > 1) {
            w[2] = (As3Value)(uintptr_t)gc->scan_list;
            gc->scan_list = h;
            return;
        }
        if (follow == 0) return;
        // One slot to follow: continue with it instead of recursing, so chains stay flat.
        of_black = gc->marking && (copy->gc & AS3_GC_BLACK) == AS3_GC_BLACK;
        slot = kind == AS3_KIND_VALUE_ARRAY ? &((As3ValueArray *)copy)->extra : &words_of(copy)[words - 1];
    }
}

static inline void tenure_if_young(As3Vm *vm, As3Value *slot) {
    if (as3_is_object(*slot) && lumo_gc_is_young(vm, as3_to_object(*slot))) lumo_gc_tenure_slot(vm, slot);
}

// Scans the copies on the scan list (a copied dispatcher's listeners and display tree with it).
static void drain(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    while (gc->scan_list) {
        As3ObjectHeader *young = gc->scan_list;
        gc->scan_list = (As3ObjectHeader *)(uintptr_t)words_of(young)[2];
        As3ObjectHeader *copy = as3_to_object(words_of(young)[1]);
        int32_t black = gc->marking && (copy->gc & AS3_GC_BLACK) == AS3_GC_BLACK;
        lumo_gc_scan_object(vm, copy, black ? tenure_slot_of_black : lumo_gc_tenure_slot);
    }
}

static void visit_handle_list(As3Vm *vm, As3HandleBlock *list, As3SlotVisitor visitor) {
    for (As3HandleBlock *b = list; b; b = b->next) {
        // Only the used slots are visited; the walk ends when they all were seen.
        uint32_t used = AS3_HANDLE_BLOCK_SLOTS - LUMO_MIN(b->free_count, (uint32_t)AS3_HANDLE_BLOCK_SLOTS);
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS && used; i++)
            if (b->slots[i]) {
                used--;
                visitor(vm, &b->slots[i]);
            }
    }
}

// Visits a root slot that holds an object: every visitor passes over the other values, and the tenure
// visitor over old objects too.
static inline void visit_root(As3Vm *vm, As3SlotVisitor visitor, As3Value *slot) {
    if (visitor == lumo_gc_tenure_slot)
        tenure_if_young(vm, slot);
    else if (as3_is_object(*slot))
        visitor(vm, slot);
}

void lumo_gc_visit_roots(As3Vm *vm, As3SlotVisitor visitor) {
    as3vm_timers_gc_visit(vm, visitor, 1);
    As3Value *const globals[] = {&vm->global_object,   &vm->global_names, &vm->root_movie, &vm->external_result,
                                 &vm->callback_object, &vm->stage_object, &vm->loader_info};
    for (uint32_t i = 0; i < LUMO_ARRAY_COUNT(globals); i++) visit_root(vm, visitor, globals[i]);
    // Class records change rarely: a minor collection visits them only after a change, and marking once
    // per cycle and again after a change.
    if (visitor == lumo_gc_tenure_slot) {
        if (vm->gc.class_roots_changed) as3vm_visit_all_class_roots(vm, visitor);
    } else if (visitor != lumo_gc_mark_slot || !vm->gc.class_roots_marked) {
        as3vm_visit_all_class_roots(vm, visitor);
        if (visitor == lumo_gc_mark_slot) vm->gc.class_roots_marked = 1;
    }
    if (vm->pending_exception) visitor(vm, &vm->pending_exception);
    as3vm_visit_inline_cache(vm, visitor);
    for (uint32_t i = 0; i < vm->frame_script_count; i++)
        if (vm->frame_scripts[i]) visitor(vm, &vm->frame_scripts[i]);
    as3vm_listeners_gc_visit_broadcast(vm, visitor);
    visit_handle_list(vm, vm->handles_strong, visitor);
    lumo_display_gc_visit_references(vm, visitor);
    // A minor collection visits the permanent roots only when one may hold a young object: every store of
    // a young value into one passes the barrier, which notes it.
    int32_t permanent = visitor != lumo_gc_tenure_slot || vm->gc.permanent_young;
    if (visitor == lumo_gc_tenure_slot) vm->gc.permanent_young = 0;
    for (As3HandleBlock *b = permanent ? vm->gc.permanent_roots : nullptr; b; b = b->next) {
        // Permanent roots are never released: the used slots are the first ones.
        uint32_t used = AS3_HANDLE_BLOCK_SLOTS - LUMO_MIN(b->free_count, (uint32_t)AS3_HANDLE_BLOCK_SLOTS);
        for (uint32_t i = 0; i < used; i++)
            if (as3_is_object(b->slots[i])) lumo_gc_scan_object(vm, as3_to_object(b->slots[i]), visitor);
    }
    visit_handle_list(vm, vm->gc.finalizing, visitor);
}

static void tenure_remembered(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->remembered_overflow) {
        gc->remembered_overflow = 0;
        // Copies made while walking land in free blocks ahead or in new chunks; they are never remembered.
        for (As3GcChunk *chunk = gc->chunks; chunk; chunk = chunk->next) {
            uint8_t *pos = lumo_gc_chunk_area(chunk), *end = pos + chunk->area_size;
            while (pos < end) {
                As3ObjectHeader *block = (As3ObjectHeader *)pos;
                if ((block->gc & (AS3_GC_FREE | AS3_GC_REMEMBERED)) == AS3_GC_REMEMBERED) {
                    block->gc &= (uint8_t)~AS3_GC_REMEMBERED;
                    lumo_gc_scan_object(vm, block, lumo_gc_tenure_slot);
                }
                pos += lumo_gc_block_bytes(block);
            }
        }
    } else {
        for (As3ObjectHeader **e = gc->remembered_start; e < gc->remembered_top; e++)
            (*e)->gc &= (uint8_t)~AS3_GC_REMEMBERED;
        for (As3ObjectHeader **e = gc->remembered_start; e < gc->remembered_top; e++)
            lumo_gc_scan_object(vm, *e, lumo_gc_tenure_slot);
    }
    gc->remembered_top = gc->remembered_start;
}

static inline As3Value forwarded_or(As3Vm *vm, As3Value v, As3Value dead) {
    if (!as3_is_object(v)) return v;
    As3ObjectHeader *h = as3_to_object(v);
    if (!lumo_gc_is_young(vm, h)) return v;
    return (h->gc & AS3_GC_FORWARDED) ? words_of(h)[1] : dead;
}

void lumo_gc_queue_finalizer(As3Vm *vm, As3Value object) {
    // A dying dispatcher lets go of its display node now: the node may be destroyed before the finaliser
    // runs, and nothing may follow the link meanwhile.
    As3DispatcherObject *d = as3vm_dispatcher(as3_to_object(object));
    if (d && d->node) d->node = AS3_DISPATCHER_FINALISED;
    as3vm_handle_list_take(vm, &vm->gc.finalizing, object);
}

// Dead young finalizable objects are copied like survivors and queued: their finalisers must not run
// inside the allocation that triggered the collection, so they run later at a point where script may.
static void tenure_finalizable(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    int32_t queued = 0;
    for (As3HandleBlock *b = vm->handles_finalizable; b; b = b->next) {
        if (!b->changed) continue;
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) {
            As3Value v = b->slots[i];
            if (!as3_is_object(v) || !lumo_gc_is_young(vm, as3_to_object(v))) continue;
            if (as3_to_object(v)->gc & AS3_GC_FORWARDED) {
                b->slots[i] = words_of(as3_to_object(v))[1];
            } else {
                lumo_gc_queue_finalizer(vm, v);
                b->slots[i] = 0;
                b->free_count++;
                queued = 1;
            }
        }
    }
    if (!queued) return;
    visit_handle_list(vm, gc->finalizing, lumo_gc_tenure_slot);
    drain(vm);
}

void lumo_gc_tenure(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->in_tenure) return;
    int32_t check = lumo_gc_sampled_check_due(gc, gc->minor_collections);
    lumo_gc_count_cells(gc);
    if (check) lumo_gc_check_now(vm, "before tenure");
    // The clock is read only for a statistics callback: a collection's fixed cost stays small. The reserve
    // is part of what the collection costs the script.
    if (gc->stats_callback) gc->phase_stamp = lumo_time_ticks();
    reserve_for_tenure(vm, (uint64_t)(gc->nursery_bump - gc->nursery_start));
    LUMO_ZONE_BEGIN("(lumo/gc)lumo_gc_tenure");
    gc->in_tenure = 1;
    gc->words_at_tenure = gc->words_since_step;
    uint64_t used_words = (uint64_t)(gc->nursery_bump - gc->nursery_start) / 8;

    tenure_remembered(vm);
    // Logged slots hold the young values of large arrays; the log is empty again before any sweep.
    // The slots mostly hold Numbers, copied here without a call; a slot logged again holds the copy once its
    // first entry was visited.
    for (As3Value **e = gc->slot_log_start; e < gc->slot_log_top; e++) {
        As3Value *slot = *e, v = *slot;
        if (!as3_is_object(v) || !lumo_gc_is_young(vm, as3_to_object(v))) continue;
        As3ObjectHeader *h = as3_to_object(v);
        if (h->gc & AS3_GC_FORWARDED)
            *slot = words_of(h)[1];
        else if (!tenure_number(vm, slot, h))
            lumo_gc_tenure_slot(vm, slot);
    }
    gc->slot_log_top = gc->slot_log_start;

    lumo_gc_visit_roots(vm, lumo_gc_tenure_slot);
    gc->class_roots_changed = 0;
    // The stacks mostly hold old values and non-objects: the visitor is called for young objects only.
    for (As3Value *s = vm->stack_top; s && s < vm->stack_base; s++) tenure_if_young(vm, s);
    for (As3Value *s = vm->root_base; s && s < vm->root_top; s++) tenure_if_young(vm, s);
    lumo_gc_visit_argument_blocks(vm, lumo_gc_tenure_slot);
    lumo_display_gc_tenure_trees(vm, lumo_gc_tenure_slot);

    tenure_if_young(vm, &vm->timer_list);
    as3vm_timers_gc_visit(vm, lumo_gc_tenure_slot, 0);

    drain(vm);

    for (As3HandleBlock *b = vm->handles_weak; b; b = b->next) {
        if (!b->changed) continue;
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++)
            if (b->slots[i]) b->slots[i] = forwarded_or(vm, b->slots[i], AS3_NONE);
    }

    tenure_finalizable(vm);

    // Only the places filled since the last collection can hold young objects; all of them after the list
    // ran over.
    As3PropertyCache *cache = &vm->property_cache;
    if (cache->used) {
        int32_t listed = cache->young_count <= AS3_PROPERTY_CACHE_YOUNG;
        uint32_t n = listed ? cache->young_count : (uint32_t)AS3_PROPERTY_CACHE_ENTRIES;
        for (uint32_t i = 0; i < n; i++) {
            As3PropertyCacheEntry *e = &cache->entries[listed ? cache->young[i] : i];
            if (e->object) e->object = forwarded_or(vm, e->object, 0);
        }
    }
    cache->young_count = 0;

    uint32_t stage_nodes = 0, detached_nodes = 0;
    lumo_display_gc_end_tenure(vm, &stage_nodes, &detached_nodes);

    for (As3HandleBlock *b = vm->handles_weak; b; b = b->next) b->changed = 0;
    for (As3HandleBlock *b = vm->handles_finalizable; b; b = b->next) b->changed = 0;

    lumo_gc_report_phase(vm, AS3_GC_PHASE_TENURE, used_words, stage_nodes, detached_nodes);

    region_finish(vm);
    close_young(gc, gc->fill_free);
    lumo_gc_apply_tuning(vm);
    lumo_gc_count_cells(gc);
    gc->minor_collections++;
    gc->in_tenure = 0;
    LUMO_ZONE_END();
    lumo_gc_check_point(vm, "after tenure", check);
}

// ---------------------------------------------------------------------------------------------------------
// Collection requests

void lumo_gc_run_finalizers(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->in_tenure || gc->running_finalizers) return;
    gc->running_finalizers = 1;
    int32_t found;
    do {
        found = 0;
        for (As3HandleBlock *b = gc->finalizing; b; b = b->next) {
            for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) {
                As3Value v = b->slots[i];
                if (!v) continue;
                found = 1;
                // The slot keeps the object alive while its finaliser runs (it may allocate).
                run_finalizer(vm, v);
                b->slots[i] = 0;
                b->free_count++;
            }
        }
    } while (found);
    gc->running_finalizers = 0;
}

void lumo_gc_collect(As3Vm *vm) {
    if (vm->global_object && !vm->gc.suspended) {
        lumo_gc_tenure(vm);
        lumo_gc_incremental(vm);
    }
    lumo_gc_run_finalizers(vm);
}

void lumo_gc_collect_full(As3Vm *vm) {
    lumo_gc_tenure(vm);
    lumo_gc_full_collection(vm);
    lumo_gc_run_finalizers(vm);
}

void lumo_gc_collect_twice(As3Vm *vm) {
    lumo_gc_tenure(vm);
    lumo_gc_full_collection(vm);
    lumo_gc_full_collection(vm);
    lumo_gc_run_finalizers(vm);
}

// ---------------------------------------------------------------------------------------------------------
// Statistics

void lumo_gc_report_phase(As3Vm *vm, int32_t phase, uint64_t work_words, uint32_t count_a, uint32_t count_b) {
    As3GcState *gc = &vm->gc;
    if (!gc->stats_callback || work_words == 0) return;
    uint64_t now = lumo_time_ticks();
    uint64_t microseconds = lumo_ticks_to_us(now - gc->phase_stamp);
    gc->time_us += microseconds;
    lumo_gc_count_cells(gc);
    LumoGCStats info;
    memset(&info, 0, sizeof info);
    info.phase_microseconds = microseconds;
    info.total_mark_words = gc->mark_work;
    info.total_sweep_words = gc->sweep_work;
    info.total_old_words = gc->words_total;
    info.total_microseconds = gc->time_us;
    info.phase_name = k_phase_names[phase];
    info.phase = phase;
    info.work_bytes = (uint32_t)LUMO_MIN(work_words * 8, (uint64_t)0xFFFFFFFFu);
    uint32_t since_minor = gc->words_since_step >= gc->words_at_tenure ? gc->words_since_step - gc->words_at_tenure
                                                                       : gc->words_since_step;
    info.old_bytes_since_minor = (uint32_t)LUMO_MIN((uint64_t)since_minor * 8, (uint64_t)0xFFFFFFFFu);
    info.old_bytes_since_step = (uint32_t)LUMO_MIN((uint64_t)gc->words_since_step * 8, (uint64_t)0xFFFFFFFFu);
    info.old_live_bytes = gc->live_bytes;
    info.old_total_bytes = gc->chunk_bytes;
    info.count_a = count_a;
    info.count_b = count_b;
    gc->stats_callback(vm->player, &info);
    gc->phase_stamp = lumo_time_ticks();
}

void lumo_gc_report_overflow(As3Vm *vm, int32_t phase) {
    if (!vm->gc.stats_callback) return;
    LumoGCStats info;
    memset(&info, 0, sizeof info);
    info.phase = phase;
    info.phase_name = k_phase_names[phase];
    vm->gc.stats_callback(vm->player, &info);
}

// ---------------------------------------------------------------------------------------------------------
// Temporary-root stack

void lumo_gc_root_stack_overflow(As3Vm *vm) { lumo_raise(vm->player, LUMO_ERROR_OUT_OF_MEMORY); }

// ---------------------------------------------------------------------------------------------------------
// Test and diagnosis modes

void lumo_gc_set_stress(As3Vm *vm, int32_t on) {
    vm->gc.stress = on ? 1 : 0;
    lumo_gc_update_fast_end(vm);
}
