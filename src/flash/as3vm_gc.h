// The collector's heaps: the nursery with bump allocation, the old heap of chunks with boundary tags and
// sixteen size classes (free blocks on size lists and in a size tree), the Number cells beside it, the
// write barrier and remembered set, the minor collection (tenure) that copies every surviving young object
// into the old heap (a Number into a cell), the temporary-root stack, a stress mode and a heap checker.
// Allocation never returns null: out of memory stores 1001 and jumps to the error frame.
#ifndef AS3VM_GC_H
#define AS3VM_GC_H

#include "as3vm.h"
#include "lumo_asan.h"

// Old-heap chunk: the header, the block area, and a 24-byte end mark that is never a free block.
struct As3GcChunk {
    As3GcChunk *next;
    uint64_t area_size;  // bytes of the block area
};
static_assert(sizeof(As3GcChunk) == 16, "chunk header is 16 bytes");

// Free block: header (flag 64, size in bytes, extra byte AS3_GC_FILLED when the bytes after its links hold
// the fill), the links of its size's list; its last 32 bits repeat the size.
struct As3GcFreeBlock {
    As3ObjectHeader header;
    As3GcFreeBlock *prev;
    As3GcFreeBlock *next;
};
// A free block of AS3_GC_TREE_BYTES or more is a node of the size tree (a treap whose priorities come from
// the addresses, so that its shape does not depend on the order of the sizes).
struct As3GcFreeNode {
    As3ObjectHeader header;
    As3GcFreeNode *left;
    As3GcFreeNode *right;
    As3GcFreeNode *parent;
};
static_assert(sizeof(As3GcFreeNode) == 32, "a tree node fits the smallest block");
// A node's priority in the tree, and the tree's order: by size, then by address.
static inline uint32_t lumo_gc_free_node_priority(const As3GcFreeNode *n) {
    return (uint32_t)(((uint64_t)(uintptr_t)n >> 3) * 0x9E3779B97F4A7C15ull >> 32);
}
static inline int32_t lumo_gc_free_node_before(const As3GcFreeNode *a, const As3GcFreeNode *b) {
    return a->header.count < b->header.count || (a->header.count == b->header.count && a < b);
}
// A free block's boundary tag: its last 32 bits.
static inline uint32_t *lumo_gc_boundary_tag(void *block, uint32_t bytes) {
    return (uint32_t *)((uint8_t *)block + bytes - 4);
}

// Number cells: a growable heap keeps the Number boxes that minor collections promote in cells of 16 bytes
// (the young box as it stands: header and value) in chunks of their own, instead of 32-byte blocks of the
// old heap. A free cell has flag 64, kind 0 and count 16, its second word links the free list. A Number
// holds nothing, so the cells are marked as any leaf is. A cycle's incremental sweep takes the chunks
// first, one at a time within its budget; while it runs the free list holds only cells of chunks it has
// swept (or taken since), so a cell promoted then is white as every swept cell is, and the chunks ahead
// keep the cycle's colours. A full collection sweeps them all in one pass.
struct As3GcCellChunk {
    As3GcCellChunk *next;
    uint16_t cells;
    // 1 when every cell was free as the last sweep left the chunk (or as it was taken): its free cells
    // then lie on the free list in address order, one after another, until the first of them is taken
    uint16_t wholly_free;
    uint32_t swept;  // the number of the last sweep that took the chunk (or during which it was taken)
};
static_assert(sizeof(As3GcCellChunk) == 16, "cells follow the chunk header 16-byte aligned");
static inline uint8_t *lumo_gc_cells_of(As3GcCellChunk *chunk) { return (uint8_t *)(chunk + 1); }

enum {
    AS3_GC_CELL_BYTES = 16,
    AS3_GC_CELL_CHUNK_BYTES = 32768,
    AS3_GC_CHUNK_OVERHEAD = 40,   // header and end mark
    AS3_GC_END_MARK = 24,
    AS3_GC_MIN_BLOCK = 32,
    AS3_GC_LARGE_OBJECT_WORDS = 128,  // larger objects skip a full nursery
    AS3_GC_MIN_NURSERY = 8 * AS3_GC_LARGE_OBJECT_WORDS,
    AS3_GC_MIN_CHUNK = 8192,
    AS3_GC_FREE_FILL = 0xF2,
    AS3_GC_FILLED = 1,        // extra byte of a free block: the bytes between its links and its tag hold the fill
    AS3_GC_FILL_FROM = 32,    // a free block's header and links lie below this
    AS3_GC_CHECK_SAMPLE_BYTES = 64 * 1024,  // each such share of live old bytes spaces heap checks further
    AS3_GC_SLOT_LOG_WORDS = 256,            // value arrays of this capacity and more log written slots
    AS3_GC_ARRAY_SLICE = 4096,              // value arrays of more words are marked in slices of this many
    AS3_GC_NURSERY_POISON = 0xD9            // evacuated nursery bytes in stress and check modes
};

// Pacing of the old generation. Every word that enters the old heap (promoted by a minor collection or
// allocated there directly: large objects, strings, arrays) adds to a debt. A cycle (mark, finalize,
// sweep) starts only once the old heap in use has grown to AS3_GC_PAUSE_PERCENT of what the last cycle left
// live (what was in use after its sweep less what it allocated meanwhile, at least half); between cycles
// minor collections do no old-heap work. A growable heap grows towards that target and, after a sweep,
// gives wholly free chunks back past it. Within a cycle, a step is due once the debt
// reaches AS3_GC_STEP_DEBT_WORDS, and pays budget words in proportion to it: the step multiplier is tuning
// word 3 (budget words per word of debt), word 1 the fixed part of every step, word 4 the sweep's words per
// budget word. Word 2 (budget per word of old heap in use) adds to the steps that the host or a script
// asks for, never to those allocation runs, so that the work per allocated word does not grow with the
// heap. A large object pays its debt before it is allocated, so that its garbage cannot outrun the steps
// (marking charges an array its words and the headers it reads, and in a large array reads none for an
// object equal to the last one met: an array as it is made, or filled with one value, costs what its
// words do), and a heap that cannot give it is collected in full before it is called full. Stress mode
// steps at every collection and starts a cycle as soon as one ends.
//
// Native memory that script objects own (display nodes, their drawings, bitmap pixels, text, filters,
// listener records) is noted to the collector as it is allocated and freed. It counts in both figures: its
// growth since the last step adds to the debt, and a cycle also starts once the old heap in use and that
// memory together have grown to AS3_GC_PAUSE_PERCENT of what the last cycle left (the old heap it left
// live and the least native memory held since). So objects that hold much native memory for little script
// memory bring a cycle on as script allocation does, and the native memory freed after a cycle (the
// display objects it found dead) lowers the level the next one is measured against.
enum {
    AS3_GC_PAUSE_PERCENT = 200,
    AS3_GC_MIN_CYCLE_BYTES = 1 << 20,  // no cycle starts on an old heap in use below this
    AS3_GC_STEP_DEBT_WORDS = 2048,     // 16 KB of old-heap allocation make a step due
    AS3_GC_FIXED_HEAP_SHARE = 4,       // a fixed old heap starts a cycle once this share of its free bytes went
    AS3_GC_MAX_CHUNK_GROWTH = 4 << 20, // a growing old heap adds chunks of at most this (or the object's size)
    AS3_GC_HEAP_MARGIN = 1 << 20       // a growable heap keeps this beyond the pacing's target
};
#define AS3_GC_DEFAULT_NURSERY_CAP 0xFFFFFFFFu
#define AS3_GC_DEFAULT_STEP_WORDS 500
#define AS3_GC_DEFAULT_PER_HEAP_WORD 0.0625f
#define AS3_GC_DEFAULT_STEP_MULTIPLIER 2.0f
#define AS3_GC_DEFAULT_SWEEP_FACTOR 8.0f

// Statistics phases.
enum As3GcPhase {
    AS3_GC_PHASE_TENURE = 0,
    AS3_GC_PHASE_MARK = 1,
    AS3_GC_PHASE_ROOTS = 2,
    AS3_GC_PHASE_FINALIZE = 3,
    AS3_GC_PHASE_SWEEP = 4,
    AS3_GC_PHASE_GREY_OVERFLOW = 5,
    AS3_GC_PHASE_REMEMBERED_OVERFLOW = 6
};

typedef void (*As3SlotVisitor)(As3Vm *vm, As3Value *slot);

// Visits the values of the argument blocks (As3Vm), roots of every collection as the root stack's are.
static inline void lumo_gc_visit_argument_blocks(As3Vm *vm, As3SlotVisitor visitor) {
    for (As3ArgumentBlock *b = vm->argument_blocks; b; b = b->next)
        for (uint32_t i = 0; i < b->count; i++) visitor(vm, &b->values[i]);
}

// ---- set-up and teardown ----
int32_t lumo_gc_init(As3Vm *vm, const LumoPlayerGCSizes *sizes);
void lumo_gc_init_old_heap(As3Vm *vm);
void lumo_gc_shutdown(As3Vm *vm);
void lumo_gc_set_suspended(As3Vm *vm, int32_t suspended);
// Recomputes the usable nursery end from the young size and the tuning cap.
void lumo_gc_apply_tuning(As3Vm *vm);

// ---- allocation (untagged blocks with their GC flags set) ----
As3ObjectHeader *lumo_gc_alloc_slow(As3Vm *vm, uint32_t words);
// In the ASan build every nursery byte at or past the bump pointer is poisoned, and a minor collection
// poisons what it evacuated: a pointer kept across an allocation that moved its object is reported when
// read. An allocation opens exactly its words (the rounding to 16 bytes stays closed).
static inline __attribute__((always_inline)) void lumo_gc_open_young(void *block, uint32_t words) {
    LUMO_UNPOISON(block, (size_t)words * 8);
}
// Recomputes the end of the inline allocation path after a change of mode or of the remembered set.
void lumo_gc_update_fast_end(As3Vm *vm);
// Bump allocation in the nursery; everything else (a collection, the old heap) takes the slow path. Always
// inline: the interpreter's boxing would otherwise call a copy of it for every Number.
static inline __attribute__((always_inline)) As3ObjectHeader *lumo_gc_alloc(As3Vm *vm, uint32_t words) {
    As3GcState *gc = &vm->gc;
    uint8_t *bump = gc->nursery_bump;
    uint64_t bytes = ((uint64_t)words * 8 + 15) & ~(uint64_t)15;
    // One compare of addresses: a fast end set below the bump (a collection due) fails it too, and no
    // request of 32-bit words can carry the sum past the address space.
    if (LUMO_LIKELY(words != 0 && (uintptr_t)bump + bytes <= (uintptr_t)gc->nursery_fast_end)) {
        gc->nursery_bump = bump + bytes;
        lumo_gc_open_young(bump, words);
        As3ObjectHeader *h = (As3ObjectHeader *)bump;
        h->kind = AS3_KIND_CHARS;
        h->gc = 0;
        h->extra = 0;
        h->spare = 0;
        h->count = words;
        return h;
    }
    return lumo_gc_alloc_slow(vm, words);
}
As3ObjectHeader *lumo_gc_alloc_remembered(As3Vm *vm, uint32_t words);
As3ObjectHeader *lumo_gc_alloc_old(As3Vm *vm, uint32_t words);

// ---- old heap blocks ----
//
// Free blocks below 1792 bytes are on one list per size with a bitmap of the non-empty lists; larger ones
// are nodes of a tree ordered by size. A request takes an exact block when one is listed, else the best
// fit that leaves a tail of at least 32 bytes, with no walk of either structure. Free memory is filled
// only in stress and check modes (a new chunk is never filled); the checker fills what it finds unfilled,
// so that a later write into free memory shows.
uint32_t lumo_gc_size_class(uint32_t bytes);
As3ObjectHeader *lumo_gc_find_free_block(As3Vm *vm, uint32_t bytes);
// Links memory as one free block (filled in the fill modes).
void lumo_gc_make_free_block(As3Vm *vm, void *block, uint32_t bytes);
// Frees a live block, merging it with free neighbours; returns the free block made.
uint8_t *lumo_gc_release_block(As3Vm *vm, As3ObjectHeader *block);
// The sweep's release of a run of blocks [start, end) within one chunk, of which the dead ones (their
// bytes counted in dead_bytes, their number in dead_blocks) were live and the others free: the run and a
// free block before it become one free block. Returns the free block made.
uint8_t *lumo_gc_release_run(As3Vm *vm, uint8_t *start, uint8_t *end, uint32_t dead_blocks, uint64_t dead_bytes);
// A sweep of the whole heap links the free blocks again as it meets them: this empties the size lists and
// the counts (tree nodes stay in the tree until the sweep meets them).
void lumo_gc_begin_relink(As3Vm *vm);
// That sweep's release of a run of blocks [start, end) within one chunk, between live blocks or the chunk's
// ends, of which dead_blocks (dead_bytes) were live and the others free (tree_nodes of them in the tree):
// the run becomes one free block. Returns it.
uint8_t *lumo_gc_link_run(As3Vm *vm, uint8_t *start, uint8_t *end, uint32_t dead_blocks, uint64_t dead_bytes,
                          uint32_t tree_nodes);
// The first block that a request of the class would find: the head of its smallest non-empty size list, or
// the smallest node of the tree for the last class; null when the class has none.
As3ObjectHeader *lumo_gc_free_class_first(As3Vm *vm, uint32_t size_class);
// Gives the host back the growable heap's chunks that are wholly free, while the heap stays above what the
// pacing's target keeps (after a sweep).
void lumo_gc_trim_chunks(As3Vm *vm);
// Bytes a block takes in the old heap (live or free): a free block's count; the words of a character block
// or of a value array (with its 32-byte head) by count, of other kinds by size; at least the smallest
// block. Written as selections rather than branches: heap walks meet the kinds in no predictable order.
static inline uint32_t lumo_gc_block_bytes(const As3ObjectHeader *block) {
    uint32_t kind = block->kind, count = block->count;
    uint64_t by_count = 0 - (uint64_t)(kind - (uint32_t)AS3_KIND_CHARS <= (uint32_t)(AS3_KIND_VALUE_ARRAY - AS3_KIND_CHARS));
    uint64_t bytes = (((uint64_t)count & by_count) | ((uint64_t)block->words.size & ~by_count)) * 8;
    bytes += (uint64_t)(kind == AS3_KIND_VALUE_ARRAY) << 5;
    bytes = bytes < AS3_GC_MIN_BLOCK ? (uint64_t)AS3_GC_MIN_BLOCK : bytes;
    bytes = bytes > 0xFFFFFFF8u ? (uint64_t)0xFFFFFFF8u : bytes;
    return (block->gc & AS3_GC_FREE) ? count : (uint32_t)bytes;
}
static inline uint8_t *lumo_gc_chunk_area(As3GcChunk *chunk) { return (uint8_t *)(chunk + 1); }

// ---- write barrier ----
void lumo_gc_write_barrier(As3Vm *vm, As3ObjectHeader *parent, As3ObjectHeader *child);
void lumo_gc_remember(As3Vm *vm, As3ObjectHeader *object);
// Makes a permanent object that holds heap references a root of every collection.
void lumo_gc_register_permanent(As3Vm *vm, As3ObjectHeader *object);
// The permanent objects of the image that every player shares (null, undefined, the Booleans, NaN,
// Infinity, the empty tables).
int32_t lumo_gc_is_process_wide(const As3ObjectHeader *object);

// The inline test every store of a value into an object field passes before the store.
static inline void lumo_gc_barrier(As3Vm *vm, As3ObjectHeader *parent, As3Value child) {
    if (as3_is_object(child)) {
        As3ObjectHeader *c = as3_to_object(child);
        if ((uint32_t)(parent->gc & ~c->gc) >= AS3_GC_BLACK) lumo_gc_write_barrier(vm, parent, c);
    }
}
void lumo_gc_run_finalizers(As3Vm *vm);
// The barrier of a store whose slot is known; returns the value the slot takes. A young Number stored into
// an old object is copied into a Number cell at once and the slot takes the cell, so that nothing is
// remembered or logged and no minor collection copies it (the young box stays for whatever else holds it;
// a Number has no identity that script code sees). Large value arrays log the slot of any other young
// value instead of the whole array, so that a minor collection's work follows the slots written.
As3Value lumo_gc_write_barrier_slot(As3Vm *vm, As3ObjectHeader *parent, As3Value *slot, As3Value value);
static inline __attribute__((always_inline)) void lumo_gc_store(As3Vm *vm, As3ObjectHeader *parent, As3Value *field,
                                                                 As3Value value) {
    if (as3_is_object(value)) {
        As3ObjectHeader *c = as3_to_object(value);
        if ((uint32_t)(parent->gc & ~c->gc) >= AS3_GC_BLACK)
            value = lumo_gc_write_barrier_slot(vm, parent, field, value);
    }
    *field = value;
}
// Where the GC byte of a header lies in the header read as one 64-bit word.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define AS3_GC_FLAGS_SHIFT (8 * (7 - offsetof(As3ObjectHeader, gc)))
#else
#define AS3_GC_FLAGS_SHIFT (8 * offsetof(As3ObjectHeader, gc))
#endif
// Starts (1) or ends (0) a cycle's marking; the cells taken meanwhile take its colour.
static inline void lumo_gc_set_marking(As3GcState *gc, uint32_t on) {
    gc->marking = on;
    gc->cell_colour = (uint64_t)(on ? AS3_GC_OLD | AS3_GC_BLACK : AS3_GC_OLD) << AS3_GC_FLAGS_SHIFT;
}
// Adds the cells taken since the last call to the old heap's allocation counts.
static inline void lumo_gc_count_cells(As3GcState *gc) {
    uint32_t taken = gc->cell_live - gc->cell_live_counted;
    gc->cell_live_counted = gc->cell_live;
    gc->words_since_step += taken * AS3_NUMBER_WORDS;
    gc->words_total += (uint64_t)taken * AS3_NUMBER_WORDS;
    gc->debt += (int64_t)taken * AS3_NUMBER_WORDS;
    gc->bytes_in_use += taken * AS3_GC_CELL_BYTES;
}
// Takes a free cell (one must be at hand), counted as old-heap allocation once lumo_gc_count_cells runs.
static inline __attribute__((always_inline)) As3ObjectHeader *lumo_gc_cell_take(As3GcState *gc) {
    As3ObjectHeader *cell = gc->cell_free;
    gc->cell_free = (As3ObjectHeader *)(uintptr_t)((const As3Value *)cell)[1];
    gc->cell_live++;
    return cell;
}
// Stores into a slot of parent a Number cell holding d, in place of a young box of d, when the store's
// barrier would have copied that box into a cell anyway: an old parent that marking walks (not a permanent
// one) and a free cell at hand. The colours are promotion's: black while marking runs, white otherwise
// (during the cell sweep the free cells lie only in chunks it has taken); so the store needs no barrier, an
// old child being black whenever marking runs. Returns 0 and takes nothing otherwise.
static inline __attribute__((always_inline)) int32_t lumo_gc_number_cell_for(As3Vm *vm, const As3ObjectHeader *parent,
                                                                             double d, As3Value *slot) {
    As3GcState *gc = &vm->gc;
    uint32_t flags = parent->gc & (AS3_GC_OLD | AS3_GC_BLACK);
    if (!gc->cell_free || !(flags & AS3_GC_OLD) || flags == (AS3_GC_OLD | AS3_GC_SCANNED)) return 0;
    As3ObjectHeader *cell = lumo_gc_cell_take(gc);
    // The header in one store: a Number of two words with the colour's bits in its GC byte.
    const As3ObjectHeader number = {AS3_KIND_NUMBER, 0, 0, 0, {{AS3_NUMBER_WORDS, 0}}};
    uint64_t word;
    memcpy(&word, &number, 8);
    word |= gc->cell_colour;
    memcpy(cell, &word, 8);
    ((As3Number *)cell)->value = d;
    *slot = as3_from_object(cell);
    return 1;
}
// The point where finalisers queued by collections run (the tick, the end of a host call).
static inline void lumo_gc_safe_point(As3Vm *vm) {
    if (vm->gc.finalizing) lumo_gc_run_finalizers(vm);
}

// ---- collections ----
void lumo_gc_tenure(As3Vm *vm);
void lumo_gc_tenure_slot(As3Vm *vm, As3Value *slot);
void lumo_gc_collect(As3Vm *vm);
void lumo_gc_collect_full(As3Vm *vm);
void lumo_gc_collect_twice(As3Vm *vm);
void lumo_gc_visit_roots(As3Vm *vm, As3SlotVisitor visitor);
// Visits the traced words of an old object with a slot visitor.
void lumo_gc_scan_object(As3Vm *vm, As3ObjectHeader *object, As3SlotVisitor visitor);
void lumo_gc_grey_push(As3Vm *vm, As3ObjectHeader *object);
// Runs the finalisers of the dead objects that collections queued (a point where script may run).
void lumo_gc_run_finalizers(As3Vm *vm);
// Queues a dead finalizable object for its finaliser (the queue is a root until the finaliser ran).
void lumo_gc_queue_finalizer(As3Vm *vm, As3Value object);

// ---- the old generation's incremental mark and sweep (as3vm_gc_mark.cpp) ----
//
// Colours: white = neither 8 nor 16; grey = 8 only (on the grey list, or dropped from it by an overflow
// and found again by a rescan); black = 8 and 16; permanent objects (48) count as marked. Marking sees
// only the old heap: both entries below empty the nursery first when it holds anything.
//
// The old generation is between cycles, marking (the marking flag) or sweeping (a sweep position). A
// step's budget follows the allocation debt (see the pacing above); marking completes only in a step that scanned the
// roots and the stacks and then emptied the grey list without overflow. The sweep then advances by the
// budget's share in each step, so that a step's work stays proportional to its budget; blocks allocated at
// or after the sweep position are black, so the sweep keeps them. For the same reason a large value array
// is marked in slices and the rescan after a grey-list overflow goes on where it stopped.

// One incremental step asked for by the host or a script: starts a cycle between cycles, and its budget
// adds the share of the heap in use (tuning word 2) to the debt's.
void lumo_gc_incremental(As3Vm *vm);
// Pays the allocation debt after a minor collection or before a large old-heap allocation of `coming`
// words: starts a cycle once the heap has grown by the pause, runs a step once the debt is due.
void lumo_gc_pay_debt(As3Vm *vm, uint32_t coming);
// Starts a cycle's marking (between cycles only; the nursery empty).
void lumo_gc_begin_cycle(As3Vm *vm);
// Notes native memory that script objects own: delta bytes allocated (positive) or freed (negative). Only
// counts; the collection it may make due runs at the next allocation or lumo_gc_pay_external.
void lumo_gc_note_external(As3Vm *vm, int64_t delta);
// At a point where no native code holds young objects (the end of a tick): when native memory grew since
// the collector last paid, pays as an allocation does (a cycle may start, a step run).
void lumo_gc_pay_external(As3Vm *vm);
// Mark, finalize and sweep to completion (over an unfinished sweep, whose dead blocks this sweep frees);
// the collector is then between cycles.
void lumo_gc_full_collection(As3Vm *vm);
// The budget in words of a step that allocation runs: the debt times the step multiplier, plus the fixed
// part.
int64_t lumo_gc_step_budget(const As3Vm *vm);
// The marking visitor: an old white object becomes black (a leaf) or grey on the grey list.
void lumo_gc_mark_value(As3Vm *vm, As3Value value);
void lumo_gc_mark_slot(As3Vm *vm, As3Value *slot);
// Blackens grey objects for the budget in words; returns what is left (at least 1 when the list ran empty).
int64_t lumo_gc_mark_step(As3Vm *vm, int64_t budget);
void lumo_gc_mark_roots(As3Vm *vm);
void lumo_gc_mark_stacks(As3Vm *vm);
// End of marking: timers, weak tables, weak handles, detached display nodes, finalizable handles, the
// property cache. Only once marking is complete (lumo_gc_marking_complete), and followed at once by
// lumo_gc_start_sweep: in between the heap is in neither state.
void lumo_gc_finalize(As3Vm *vm);
// Whether a step's marking would complete now: the grey list empty, no overflow to rescan, no large array
// in slices (after lumo_gc_mark_roots, lumo_gc_mark_stacks and a mark step that returned budget).
static inline int32_t lumo_gc_marking_complete(const As3Vm *vm) {
    return vm->gc.grey_top == vm->gc.grey_start && !vm->gc.grey_overflow && !vm->gc.partial_array;
}
// Starts the sweep after finalization: the Number cells' incremental sweep, then the chunks from the first.
void lumo_gc_start_sweep(As3Vm *vm);
// Sweeps from the sweep position for the budget in words; returns the words walked. The sweep ends (the
// position becomes 0) after the last chunk.
uint64_t lumo_gc_sweep_step(As3Vm *vm, uint64_t budget);
// Sweeps the whole old heap in one walk, linking its free blocks again.
void lumo_gc_sweep(As3Vm *vm);
// Sweeps every Number cell: a cell carrying a bit of live_flags turns white, the others are free; wholly
// free chunks beyond the first go back to the host once the heap holds more than a growable heap keeps.
// Ends an incremental sweep of the cells under way.
void lumo_gc_sweep_cells(As3Vm *vm, uint8_t live_flags);
// Starts the incremental sweep of the cells (a cycle's sweep begins): the free list empties, and each
// chunk's free cells come back to it as the chunk is swept.
void lumo_gc_start_cell_sweep(As3Vm *vm);
// Sweeps chunks of cells (black cells live) until the work, in words, reaches the budget or none is left;
// returns the work. gc->cell_sweep_link is 0 once every chunk is swept.
uint64_t lumo_gc_sweep_cells_step(As3Vm *vm, uint64_t budget);

// A full collection that finds a sweep unfinished marks over it: the blocks the sweep has not reached
// keep the last cycle's colours (black or garbage) until the sweep of this collection, and what this
// marking reaches carries flag 2, which old blocks use for nothing else, besides its colour.
enum { AS3_GC_REACHED = AS3_GC_FORWARDED };

// Marking's view: grey, black and permanent objects are reached; so are young ones (only a direct call
// sees any, and the nursery is emptied before marking looks). Over an unfinished sweep, old blocks are
// reached when they carry flag 2.
static inline int32_t lumo_gc_is_marked(const As3Vm *vm, const As3ObjectHeader *h) {
    uint8_t flags = h->gc;
    if (!(flags & AS3_GC_OLD) || (flags & AS3_GC_BLACK) == AS3_GC_SCANNED) return 1;  // young, permanent
    if (LUMO_UNLIKELY(vm->gc.marking_over_sweep)) return (flags & AS3_GC_REACHED) != 0;
    return (flags & AS3_GC_BLACK) != 0;
}
// Objects with nothing to follow: character blocks, and kinds below 17 other than value arrays without
// traced words.
static inline int32_t lumo_gc_is_leaf(const As3ObjectHeader *h) {
    if (h->kind == AS3_KIND_CHARS) return 1;
    return h->kind < 17 && h->kind != AS3_KIND_VALUE_ARRAY && h->words.traced == 0;
}

static inline int32_t lumo_gc_is_young(const As3Vm *vm, const void *object) {
    return (const uint8_t *)object >= vm->gc.nursery_start && (const uint8_t *)object < vm->gc.nursery_limit;
}

// ---- statistics ----
void lumo_gc_report_phase(As3Vm *vm, int32_t phase, uint64_t work_words, uint32_t count_a, uint32_t count_b);
void lumo_gc_report_overflow(As3Vm *vm, int32_t phase);

// ---- test and diagnosis modes (the checker and its modes: as3vm_gc_check.cpp) ----
//
// The phases can be driven one at a time (a test or a fuzzer that checks the heap between them), in the
// order a step takes them and with the nursery empty wherever marking or the sweep looks at the heap
// (lumo_gc_tenure first): between cycles lumo_gc_begin_cycle; while marking runs lumo_gc_mark_roots,
// lumo_gc_mark_stacks and lumo_gc_mark_step, and once lumo_gc_marking_complete, lumo_gc_finalize with
// lumo_gc_start_sweep; while a sweep runs lumo_gc_sweep_step. lumo_gc_incremental, lumo_gc_collect and
// lumo_gc_full_collection may come at any point, lumo_gc_tenure at any point outside a collection.
void lumo_gc_set_stress(As3Vm *vm, int32_t on);
// Runs the heap checker around every interval-th minor collection and after every interval-th step or full
// collection (0: never), spaced further apart as the live old heap grows (by one interval for each 64 KB),
// so that long runs stay linear.
void lumo_gc_set_checking(As3Vm *vm, uint32_t interval);
// Runs the heap checker at every interval-th allocation, minor collection and step or full collection
// counted together (0: never), whatever the heap's size.
void lumo_gc_set_checking_every(As3Vm *vm, uint32_t interval);
// Runs the checker; the faults are counted in the collector state, and the first one found is kept there
// and reported through the warning callback (code 499).
void lumo_gc_check_now(As3Vm *vm, const char *when);
// Whether the spaced checks are due at the count-th minor collection or step.
static inline int32_t lumo_gc_sampled_check_due(const As3GcState *gc, uint32_t count) {
    return gc->checking && count % (gc->checking * (1 + gc->live_bytes / AS3_GC_CHECK_SAMPLE_BYTES)) == 0;
}
// A point where the checker may run: now when sampled says so or when the every-interval count comes
// round.
static inline void lumo_gc_check_point(As3Vm *vm, const char *when, int32_t sampled) {
    As3GcState *gc = &vm->gc;
    int32_t due = sampled;
    if (LUMO_UNLIKELY(gc->check_every) && ++gc->check_events >= gc->check_every) {
        gc->check_events = 0;
        due = 1;
    }
    if (LUMO_UNLIKELY(due)) lumo_gc_check_now(vm, when);
}
// Checks the heap's invariants at any point outside the collector's own work (between any two of the
// calls above, or of the mutator's stores and allocations), also on a broken heap, which it never follows
// into memory it does not own: every block's size and place in its chunk, neighbour and free flags,
// boundary tags and the fill of free blocks, each free block on exactly the list or in the tree its size
// says, the bitmap, the counts and the largest free block, the colours where the phase fixes them, the
// Number cells and their free list, every reference of the heap, the nursery and the roots (to a block's
// start, a cell in use, a young object or a permanent one; remembered or logged where an old object holds
// a young one; never to a block the sweep under way frees), and the collector's own pointers (remembered
// set, slot log, grey list, weak tables, sweep and rescan positions). Returns the number of faults found
// (0: sound), whose descriptions fill message as far as it holds, separated by "; ". When the player's heap
// refuses the check's own memory, nothing is checked: 0, and the message says so.
uint32_t lumo_gc_check_heap(As3Vm *vm, char *message, uint32_t capacity);

// ---- temporary-root stack ----
LUMO_NORETURN void lumo_gc_root_stack_overflow(As3Vm *vm);
static inline void as3vm_root_push(As3Vm *vm, As3Value value) {
    if (LUMO_UNLIKELY(vm->root_top >= vm->root_end)) lumo_gc_root_stack_overflow(vm);
    *vm->root_top++ = value;
}
static inline As3Value as3vm_root_pop(As3Vm *vm) { return *--vm->root_top; }
static inline void as3vm_root_drop(As3Vm *vm, uint32_t count) { vm->root_top -= count; }
static inline void as3vm_root_reset(As3Vm *vm) { vm->root_top = vm->root_base; }

#endif
