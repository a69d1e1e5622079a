// The old generation's incremental mark and sweep: the marking visitor and the grey list, the step
// budget, root and stack marking, finalization of weak structures and dead finalizable objects, the sweep
// of the chunks, the incremental step and the full collection.
#include "as3vm_gc.h"

#include "as3vm_access.h"
#include "lumo_host.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

enum {
    AS3_GC_BUDGET_CAP = 0x0FFFFFFF,
    AS3_GC_FULL_MARK_SLICE = 0x100000,
    AS3_GC_SWEEP_STEP_CAP = 0x4000000
};

static inline As3Value *words_of(void *object) { return (As3Value *)object; }

// The nursery is emptied before marking looks at the heap: a young object may hold the only reference to
// an old one, and marking does not follow young objects.
static void empty_nursery(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (!gc->in_tenure && gc->nursery_bump != gc->nursery_start) lumo_gc_tenure(vm);
}

// ---------------------------------------------------------------------------------------------------------
// Marking

// The grey list's top and end while marking runs: held in locals, because every colour written to a
// header is a byte store that might alias them and would force them through memory at every object.
// Objects that a scan meets wait in a short ring while their headers are fetched: the headers marking
// reads lie anywhere in the heap, and testing each at once would wait for one cache miss after another.
enum { MARK_AHEAD = 16, MARK_AHEAD_ROOM = 4 * MARK_AHEAD };
typedef struct Greys {
    As3ObjectHeader **top, **end;
    As3ObjectHeader *ahead[MARK_AHEAD];  // null: an empty place
    uint32_t next;                       // the place the next object takes, the oldest's
} Greys;

static inline __attribute__((always_inline)) void greys_take(Greys *g, const As3GcState *gc) {
    g->top = gc->grey_top;
    g->end = gc->grey_end;
    for (uint32_t i = 0; i < MARK_AHEAD; i++) g->ahead[i] = nullptr;
    g->next = 0;
}

// An old white object becomes black (a leaf) or grey on the grey list. Marking over an unfinished sweep
// (OVER) adds flag 2 and takes a block the sweep has not reached, black from the last cycle, as white.
template <int OVER>
static inline __attribute__((always_inline)) void shade(As3Vm *vm, Greys *g, As3ObjectHeader *h, uint8_t flags) {
    if (OVER) flags = (uint8_t)((flags & ~AS3_GC_BLACK) | AS3_GC_REACHED);
    if (lumo_gc_is_leaf(h)) {
        h->gc = (uint8_t)(flags | AS3_GC_BLACK);
        return;
    }
    h->gc = (uint8_t)(flags | AS3_GC_GREY);
    // Its scan soon reads the words after its header, which often lie on the next cache line.
    __builtin_prefetch((uint8_t *)h + 64, 0, 3);
    if (LUMO_UNLIKELY(g->top >= g->end)) {
        vm->gc.grey_top = g->top;
        lumo_gc_grey_push(vm, h);
        g->top = vm->gc.grey_top;
        return;
    }
    *g->top++ = h;
}

// Most objects marking meets are marked already (permanent names and constants among them): those are told
// apart inline.
// Over a sweep, the objects to shade are old, not reached yet and not permanent (scanned without the grey
// bit): of the flags that decide, exactly old, old and grey, or old and black. One test of a constant's
// bit tells them apart.
enum { OVER_DECIDING = AS3_GC_OLD | AS3_GC_BLACK | AS3_GC_REACHED };
static const uint64_t k_over_white = (uint64_t)1 << AS3_GC_OLD | (uint64_t)1 << (AS3_GC_OLD | AS3_GC_GREY) |
                                     (uint64_t)1 << (AS3_GC_OLD | AS3_GC_BLACK);
static_assert(OVER_DECIDING < 64, "the deciding flags index a 64-bit constant");

template <int OVER>
static inline __attribute__((always_inline)) void mark_object(As3Vm *vm, Greys *g, As3ObjectHeader *h) {
    uint8_t flags = h->gc;
    if (OVER) {
        if (!((k_over_white >> (flags & OVER_DECIDING)) & 1)) return;
    } else {
        // Marked and permanent objects carry 8 or 16; young ones are shaded when they are tenured.
        if ((flags & (AS3_GC_BLACK | AS3_GC_OLD)) != AS3_GC_OLD) return;
    }
    shade<OVER>(vm, g, h, flags);
}

template <int OVER>
static inline __attribute__((always_inline)) void mark_now(As3Vm *vm, Greys *g, As3Value value) {
    if (as3_is_object(value)) mark_object<OVER>(vm, g, as3_to_object(value));
}

// Marks a value a scan met: its header is fetched, and the object that waited longest is marked. Near the
// end of the grey list objects are marked at once, since waiting ones would be pushed behind the objects
// scanned meanwhile and make the list grow. A scan that has room for every value it holds on top of that
// margin cannot come near the end (each value pushes at most one entry) and skips the test (ROOMY).
template <int OVER, int ROOMY = 0>
static inline __attribute__((always_inline)) void mark(As3Vm *vm, Greys *g, As3Value value) {
    if (!as3_is_object(value)) return;
    As3ObjectHeader *h = as3_to_object(value);
    if (!ROOMY && LUMO_UNLIKELY(g->end - g->top < MARK_AHEAD_ROOM)) {
        mark_object<OVER>(vm, g, h);
        return;
    }
    __builtin_prefetch(h, 1, 3);
    As3ObjectHeader *oldest = g->ahead[g->next];
    g->ahead[g->next] = h;
    g->next = (g->next + 1) & (MARK_AHEAD - 1);
    if (oldest) mark_object<OVER>(vm, g, oldest);
}

// Marks every object still waiting in the ring.
template <int OVER>
static inline __attribute__((always_inline)) void mark_waiting(As3Vm *vm, Greys *g) {
    for (uint32_t i = 0; i < MARK_AHEAD; i++) {
        As3ObjectHeader *h = g->ahead[i];
        if (!h) continue;
        g->ahead[i] = nullptr;
        mark_object<OVER>(vm, g, h);
    }
}

void lumo_gc_mark_value(As3Vm *vm, As3Value value) {
    Greys g;
    g.top = vm->gc.grey_top;
    g.end = vm->gc.grey_end;
    if (LUMO_UNLIKELY(vm->gc.marking_over_sweep))
        mark_now<1>(vm, &g, value);
    else
        mark_now<0>(vm, &g, value);
    vm->gc.grey_top = g.top;
}

void lumo_gc_mark_slot(As3Vm *vm, As3Value *slot) { lumo_gc_mark_value(vm, *slot); }

// The rescan after a grey-list overflow: a pass over every block of every chunk pushes again the blocks
// that are exactly grey. A pass goes on where it stopped: it stops when the list is half full (marking
// then works it off) or when the budget is spent. Walking the heap is charged as the sweep's walk is: a
// budget word for every eight words walked. A pass during which entries were dropped again is followed by
// another; one without ends the overflow.
enum { RESCAN_WORDS_PER_BUDGET_WORD = 8 };

static int64_t rescan_grey(As3Vm *vm, int64_t budget) {
    As3GcState *gc = &vm->gc;
    if (!gc->rescan_position) {
        gc->rescan_chunk = gc->chunks;
        gc->rescan_position = gc->chunks ? lumo_gc_chunk_area(gc->chunks) : nullptr;
        gc->rescan_dropped = 0;
    }
    uint32_t half = gc->grey_capacity / 2;
    As3GcChunk *chunk = gc->rescan_chunk;
    uint8_t *pos = gc->rescan_position;
    while (chunk) {
        uint8_t *end = lumo_gc_chunk_area(chunk) + chunk->area_size;
        while (pos < end) {
            As3ObjectHeader *h = (As3ObjectHeader *)pos;
            if ((h->gc & (AS3_GC_FREE | AS3_GC_BLACK)) == AS3_GC_GREY) lumo_gc_grey_push(vm, h);
            uint32_t bytes = lumo_gc_block_bytes(h);
            pos += bytes;
            budget -= LUMO_MAX(bytes / (8 * RESCAN_WORDS_PER_BUDGET_WORD), 1u);
            if ((uint32_t)(gc->grey_top - gc->grey_start) >= half || budget < 1) {
                gc->rescan_chunk = chunk;
                gc->rescan_position = pos;
                return budget;
            }
        }
        chunk = chunk->next;
        pos = chunk ? lumo_gc_chunk_area(chunk) : nullptr;
    }
    gc->rescan_chunk = nullptr;
    gc->rescan_position = nullptr;
    if (!gc->rescan_dropped) gc->grey_overflow = 0;
    return budget;
}

// Marks the words of a value array below end, down to start: all of them, or for a table with weak keys
// only the values of its pairs. Returns the words charged besides the words read: for every object met,
// the header marking had to read to see its colour. An object's own references mostly lead to blocks
// allocated beside it, while an array's lead anywhere in the heap, each a cache miss that costs several
// times a word read in order: without that charge a large array of objects would take a whole step's
// budget at a few times the time of any other work.
enum { MARK_HEADER_WORDS = 3 };

template <int OVER, int ROOMY>
static inline __attribute__((always_inline)) uint32_t mark_counted(As3Vm *vm, Greys *g, As3Value value) {
    mark<OVER, ROOMY>(vm, g, value);
    return as3_is_object(value) ? 1u : 0u;
}

// Whether the grey list has room for count more entries besides the margin that marking keeps.
static inline int32_t has_room_for(const Greys *g, uint32_t count) {
    return (uint64_t)(g->end - g->top) >= (uint64_t)count + MARK_AHEAD_ROOM;
}

// In an array of more than AS3_GC_LARGE_OBJECT_WORDS words (RUNS), which may skip the nursery and whose
// debt then pays for its marking, an object equal to the last one met is marked or waiting already: its
// header is read and charged once. An array as `new Array(n)` makes it (all undefined), or one filled with
// one value, so costs what its words do. The first is compared with the word above the range.
template <int OVER, int ROOMY, int RUNS>
static inline __attribute__((always_inline)) uint32_t mark_array_range(As3Vm *vm, Greys *g, As3ValueArray *a,
                                                                       uint32_t start, uint32_t end, As3Value above) {
    As3Value *values = as3_array_values(a);
    uint32_t objects = 0;
    if (a->weak_link) {
        for (uint32_t i = end & ~1u; i >= start + 2 && i >= 2; i -= 2)
            objects += mark_counted<OVER, ROOMY>(vm, g, values[i - 1]);
    } else if (RUNS) {
        As3Value last = above;
        for (uint32_t i = end; i > start; i--) {
            As3Value v = values[i - 1];
            if (v == last || !as3_is_object(v)) continue;
            last = v;
            objects += mark_counted<OVER, ROOMY>(vm, g, v);
        }
    } else {
        for (uint32_t i = end; i > start; i--) objects += mark_counted<OVER, ROOMY>(vm, g, values[i - 1]);
    }
    return objects * MARK_HEADER_WORDS;
}

template <int OVER>
static inline __attribute__((always_inline)) uint32_t mark_array_words(As3Vm *vm, Greys *g, As3ValueArray *a,
                                                                       uint32_t start, uint32_t end,
                                                                       As3Value above = 1) {
    if (a->header.count > AS3_GC_LARGE_OBJECT_WORDS) {
        if (has_room_for(g, end - start)) return mark_array_range<OVER, 1, 1>(vm, g, a, start, end, above);
        return mark_array_range<OVER, 0, 1>(vm, g, a, start, end, above);
    }
    if (has_room_for(g, end - start)) return mark_array_range<OVER, 1, 0>(vm, g, a, start, end, above);
    return mark_array_range<OVER, 0, 0>(vm, g, a, start, end, above);
}

// The words of a value array that marking follows: its count, or its capacity in hash form.
static inline uint32_t array_marked_words(const As3ValueArray *a) {
    return a->count < 0 ? a->header.count : LUMO_MIN((uint32_t)a->count, a->header.count);
}

static inline int32_t is_sliced_array(const As3ObjectHeader *h) {
    return h->kind == AS3_KIND_VALUE_ARRAY && array_marked_words((const As3ValueArray *)h) > AS3_GC_ARRAY_SLICE;
}

// Marks the next slice of the large array in progress, of at most room words (each can push one grey
// entry); returns the words charged.
template <int OVER>
static inline __attribute__((always_inline)) uint32_t mark_partial(As3Vm *vm, Greys *g, uint32_t room) {
    As3GcState *gc = &vm->gc;
    As3ValueArray *a = gc->partial_array;
    // The mutator may have shortened it since the last slice.
    uint32_t n = array_marked_words(a);
    uint32_t end = LUMO_MIN(gc->partial_next, n);
    uint32_t slice = LUMO_MAX(LUMO_MIN(room, (uint32_t)AS3_GC_ARRAY_SLICE), 2u);
    uint32_t start = end > slice ? (end - slice) & ~1u : 0;
    // The slice above met the word at end (a store there since shaded what it stored); the word 1, which
    // no traced slot holds, stands for none.
    uint32_t fetched = mark_array_words<OVER>(vm, g, a, start, end, end < n ? as3_array_values(a)[end] : 1);
    // What the slice met is on the grey list before the room for the next one is judged.
    mark_waiting<OVER>(vm, g);
    gc->partial_next = start;
    if (start == 0) gc->partial_array = nullptr;
    return LUMO_MAX(end - start, 1u) + fetched;
}

// The names of a table's keys that are QNames of run-time names, weak keys or not (they are strings, which
// a weak table keeps), all at once when the table is scanned (its values may follow in slices). As for a
// dispatcher below, the grey list's top goes through memory around them.
static __attribute__((noinline)) As3ObjectHeader **mark_name_keys(As3Vm *vm, As3ObjectHeader **top, const As3ValueArray *a,
                                                                  uint32_t n) {
    vm->gc.grey_top = top;
    const As3Value *values = as3_array_values((As3ValueArray *)(uintptr_t)a);
    for (uint32_t i = 0; i + 1 < n; i += 2)
        if (as3_is_heap_name_key(values[i])) lumo_gc_mark_value(vm, as3_interned_value(as3_key_qname(values[i])->name));
    return vm->gc.grey_top;
}

// What a dispatcher holds besides its words: its display subtree and its listener records, marked through
// the slot visitor (the grey list's top goes through memory around them). It takes and returns the top
// rather than the marking state, whose address would otherwise escape and keep that state out of
// registers in the whole marking loop.
static __attribute__((noinline)) As3ObjectHeader **mark_dispatcher(As3Vm *vm, As3ObjectHeader **top, As3ObjectHeader *h) {
    As3GcState *gc = &vm->gc;
    gc->grey_top = top;
    if (!gc->finalizer_marking) {
        DisplayNode *node = as3vm_dispatcher_node(h);
        if (node && !(node->flags_a & LUMO_NODE_A_GC_MARK_LOW)) lumo_gc_visit_display_node(vm, lumo_gc_mark_slot, node);
    }
    as3vm_listeners_gc_visit_object(vm, h, lumo_gc_mark_slot, AS3_LISTENERS_MARK_DIRTY);
    return gc->grey_top;
}

// Blackens one grey object and marks what it holds; returns the words charged. A large value array is
// marked in slices, one per turn of the mark step, so that no step has to take it whole.
template <int OVER>
static inline __attribute__((always_inline)) uint32_t scan_grey(As3Vm *vm, Greys *g, As3ObjectHeader *h) {
    As3GcState *gc = &vm->gc;
    h->gc |= AS3_GC_BLACK;
    As3Value *w = words_of(h);
    uint32_t kind = h->kind;
    if (kind == AS3_KIND_VALUE_ARRAY) {
        As3ValueArray *a = (As3ValueArray *)h;
        mark<OVER>(vm, g, a->extra);
        uint32_t capacity = h->count;
        uint32_t n = array_marked_words(a);
        uint32_t names = 0;  // the words the keys' names are charged
        if (LUMO_UNLIKELY(h->extra & AS3_TABLE_HEAP_NAMES)) {
            g->top = mark_name_keys(vm, g->top, a, n);
            names = n / 2;
        }
        if (n > 0 && a->weak_link) {
            // Weak keys: only the values keep anything alive; finalization drops the dead keys' pairs.
            a->weak_link = gc->weak_tables;
            gc->weak_tables = (uint64_t)(uintptr_t)a;
        }
        if (n > AS3_GC_ARRAY_SLICE) {
            gc->partial_array = a;
            gc->partial_next = n;
            return 1 + names;
        }
        return capacity + names + mark_array_words<OVER>(vm, g, a, 0, n);
    }
    if (kind == AS3_KIND_CHARS) return h->count;
    uint32_t size = h->words.size;
    uint32_t traced = LUMO_MIN((uint32_t)h->words.traced, size);
    if (kind >= 19 && size >= AS3_TRAIT_HEAD_WORDS) mark<OVER>(vm, g, w[4]);
    if (kind == AS3_KIND_DISPATCHER) g->top = mark_dispatcher(vm, g->top, h);
    if (has_room_for(g, traced)) {
        for (uint32_t i = size; i > size - traced; i--) mark<OVER, 1>(vm, g, w[i - 1]);
    } else {
        for (uint32_t i = size; i > size - traced; i--) mark<OVER>(vm, g, w[i - 1]);
    }
    return size;
}

template <int OVER>
static int64_t mark_step(As3Vm *vm, int64_t budget) {
    As3GcState *gc = &vm->gc;
    // A large array's slices alternate with the objects they shaded: a slice takes at most the room left
    // in the grey list, and once the list is half full its entries are worked off before the next slice.
    // Slices that ran ahead of the list would overflow it again and again, and every overflow costs a
    // walk of the whole heap to find the dropped objects.
    uint32_t half = LUMO_MAX(gc->grey_capacity / 2, 1u);
    As3ObjectHeader **bottom = gc->grey_start;
    Greys g;
    greys_take(&g, gc);
    while (budget >= 1) {
        if (LUMO_UNLIKELY(gc->partial_array != nullptr)) {
            uint32_t room = (uint32_t)(g.end - g.top);
            if (room >= half || g.top == bottom) {
                // Half the room: each object a slice shades may shade a few more when it is scanned.
                budget -= mark_partial<OVER>(vm, &g, room / 2);
                continue;
            }
        }
        if (g.top == bottom) {
            mark_waiting<OVER>(vm, &g);
            if (g.top != bottom) continue;
            if (!gc->grey_overflow) break;
            gc->grey_top = g.top;
            budget = rescan_grey(vm, budget);
            g.top = gc->grey_top;
            continue;
        }
        As3ObjectHeader *h = *--g.top;
        // A block pushed twice (by the barrier and again by a rescan) is scanned once.
        if ((h->gc & AS3_GC_BLACK) == AS3_GC_BLACK) continue;
        if (LUMO_UNLIKELY(gc->partial_array != nullptr) && is_sliced_array(h)) {
            // One large array is sliced at a time: another stays grey on the list, and the slices go on
            // in what room there is.
            g.top++;
            budget -= mark_partial<OVER>(vm, &g, (uint32_t)(g.end - g.top));
            continue;
        }
        budget -= scan_grey<OVER>(vm, &g, h);
    }
    mark_waiting<OVER>(vm, &g);
    gc->grey_top = g.top;
    return budget;
}

int64_t lumo_gc_mark_step(As3Vm *vm, int64_t budget) {
    return vm->gc.marking_over_sweep ? mark_step<1>(vm, budget) : mark_step<0>(vm, budget);
}

void lumo_gc_mark_roots(As3Vm *vm) {
    lumo_gc_visit_roots(vm, lumo_gc_mark_slot);
    lumo_display_gc_mark_trees(vm);
    as3vm_names_mark_roots(vm);
}

template <int OVER>
static void mark_stack_values(As3Vm *vm) {
    Greys g;
    greys_take(&g, &vm->gc);
    for (As3Value *s = vm->stack_top; s && s < vm->stack_base; s++) mark<OVER>(vm, &g, *s);
    for (As3Value *s = vm->root_base; s && s < vm->root_top; s++) mark<OVER>(vm, &g, *s);
    mark_waiting<OVER>(vm, &g);
    vm->gc.grey_top = g.top;
}

void lumo_gc_mark_stacks(As3Vm *vm) {
    if (vm->gc.marking_over_sweep)
        mark_stack_values<1>(vm);
    else
        mark_stack_values<0>(vm);
    lumo_gc_visit_argument_blocks(vm, lumo_gc_mark_slot);
}

// Marks to completion (finalization uses it for what dead finalizable objects still reach).
static uint64_t mark_to_completion(As3Vm *vm) {
    uint64_t work = 0;
    for (;;) {
        int64_t left = lumo_gc_mark_step(vm, AS3_GC_FULL_MARK_SLICE);
        work += (uint64_t)(AS3_GC_FULL_MARK_SLICE - LUMO_MAX(left, (int64_t)0));
        if (left > 0) return work;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Finalization

static inline int32_t is_dead(const As3Vm *vm, As3Value v) {
    return as3_is_object(v) && !lumo_gc_is_marked(vm, as3_to_object(v));
}

// Each table on the weak list leaves it with the pairs of dead keys removed: a packed table keeps its
// surviving pairs in order at the front, a hashed one turns them into deleted pairs.
static void finalize_weak_tables(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    while (gc->weak_tables != 1) {
        As3ValueArray *t = (As3ValueArray *)(uintptr_t)gc->weak_tables;
        gc->weak_tables = t->weak_link;
        t->weak_link = 1;
        As3Value *pairs = as3_array_values(t);
        uint32_t capacity = t->header.count & ~1u;
        if (t->count >= 0) {
            uint32_t n = LUMO_MIN((uint32_t)t->count, capacity) & ~1u, kept = 0;
            for (uint32_t i = 0; i < n; i += 2) {
                As3Value key = pairs[i];
                if (key == AS3_DELETED || key == AS3_NONE || is_dead(vm, key)) continue;
                pairs[kept] = key;
                pairs[kept + 1] = pairs[i + 1];
                kept += 2;
            }
            t->count = (int32_t)kept;
        } else {
            for (uint32_t i = 0; i < capacity; i += 2) {
                if (!is_dead(vm, pairs[i])) continue;
                pairs[i] = AS3_DELETED;
                pairs[i + 1] = AS3_UNDEFINED;
            }
        }
    }
}

static void clear_dead_weak_handles(As3Vm *vm) {
    for (As3HandleBlock *b = vm->handles_weak; b; b = b->next)
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++)
            if (is_dead(vm, b->slots[i])) b->slots[i] = AS3_NONE;
}

// Dead finalizable objects move to the finaliser queue, which runs at the next point where script may
// (never inside the allocation that collected). Whatever they still reach is marked so that the sweep
// keeps it until the finalisers ran; tables with weak keys met on the way are finalized as well.
static void queue_dead_finalizable(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    int32_t queued = 0;
    for (As3HandleBlock *b = vm->handles_finalizable; b; b = b->next) {
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) {
            As3Value v = b->slots[i];
            if (!is_dead(vm, v)) continue;
            lumo_gc_queue_finalizer(vm, v);
            b->slots[i] = 0;
            b->free_count++;
            queued = 1;
        }
    }
    if (!queued) return;
    gc->finalizer_marking = 1;
    for (As3HandleBlock *b = gc->finalizing; b; b = b->next)
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) lumo_gc_mark_value(vm, b->slots[i]);
    gc->mark_work += mark_to_completion(vm);
    gc->finalizer_marking = 0;
    finalize_weak_tables(vm);
}

void lumo_gc_finalize(As3Vm *vm) {
    lumo_gc_set_marking(&vm->gc, 0);
    vm->gc.marking_cycles++;
    // The sweep turns what the class roots hold white: the next cycle visits them again.
    vm->gc.class_roots_marked = 0;
    vm->gc.inline_cache_marked = 0;
    vm->gc.rescan_chunk = nullptr;
    vm->gc.rescan_position = nullptr;
    as3vm_timers_gc_unlink_unmarked(vm);
    finalize_weak_tables(vm);
    clear_dead_weak_handles(vm);
    lumo_display_gc_finalize(vm);
    queue_dead_finalizable(vm);
    for (uint32_t i = 0; i < AS3_PROPERTY_CACHE_ENTRIES; i++) {
        As3PropertyCacheEntry *e = &vm->property_cache.entries[i];
        if (e->object && is_dead(vm, e->object)) e->object = 0;
    }
    // Last, once everything that finalization marked is: the run-time names nothing holds go.
    as3vm_names_finalize(vm);
}

// ---------------------------------------------------------------------------------------------------------
// Sweep

// How far ahead of its walk the sweep fetches: some fifty small blocks, since on a loaded memory bus a line
// takes longer to come than the walk over a shorter distance.
enum { SWEEP_PREFETCH_BYTES = 2048 };

// Sweeps one chunk from pos for about budget words; returns the new position and the words walked. A
// marked block turns white (keeping its neighbour and remembered bits); a run of unmarked and free blocks
// that holds an unmarked one becomes one free block, merged with a free block before it.
static uint8_t *sweep_range(As3Vm *vm, As3GcChunk *chunk, uint8_t *pos, uint64_t budget, uint64_t *walked) {
    uint8_t *start = pos;
    uint8_t *area_end = lumo_gc_chunk_area(chunk) + chunk->area_size;
    uint8_t *end = (uint64_t)(area_end - pos) / 8 > budget ? pos + budget * 8 : area_end;
    uint64_t live_words = 0;
    uint8_t *run = nullptr;  // the run of dead and free blocks under way
    uint32_t dead_blocks = 0;
    uint64_t dead_bytes = 0;
    while (pos < end && live_words <= budget) {
        As3ObjectHeader *h = (As3ObjectHeader *)pos;
        // Each header's address follows from the one before: fetching ahead keeps the walk off memory's
        // latency.
        __builtin_prefetch(pos + SWEEP_PREFETCH_BYTES, 1, 3);
        uint32_t bytes = lumo_gc_block_bytes(h);
        if (h->gc & AS3_GC_FREE) {
            if (!run) run = pos;
            pos += bytes;
            continue;
        }
        live_words += bytes / 8;
        if (h->gc & AS3_GC_BLACK) {
            h->gc = (uint8_t)(AS3_GC_OLD | (h->gc & (AS3_GC_PREV_FREE | AS3_GC_REMEMBERED)));
            if (dead_blocks) lumo_gc_release_run(vm, run, pos, dead_blocks, dead_bytes);
            run = nullptr;
            dead_blocks = 0;
            dead_bytes = 0;
        } else {
            if (!run) run = pos;
            dead_blocks++;
            dead_bytes += bytes;
        }
        pos += bytes;
    }
    if (dead_blocks) {
        // A run that reaches the end of the walk may go on with free blocks: they are taken in as well.
        uint8_t *freed = lumo_gc_release_run(vm, run, pos, dead_blocks, dead_bytes);
        pos = freed + ((As3ObjectHeader *)freed)->count;
    }
    *walked = (uint64_t)(pos - start) / 8;
    return pos;
}

// The next cycle starts once the heap in use has grown by the pause over what this one left live (a fixed
// heap sooner, while a share of its free bytes is left for the cycle to run in). What the cycle allocated
// is in use after it whether live or not (promoted copies are shaded, blocks after the sweep position are
// black): the live data it leaves is the rest, taken as at least half of what is in use, so that floating
// garbage does not raise the target cycle after cycle.
static void set_cycle_threshold(As3GcState *gc) {
    lumo_gc_count_cells(gc);
    uint64_t left = gc->bytes_in_use;
    uint64_t allocated = (gc->words_total - LUMO_MIN(gc->words_at_cycle, gc->words_total)) * 8;
    uint64_t live = left - LUMO_MIN(allocated, left / 2);
    gc->cycle_left = live;
    gc->external_low = gc->external_bytes;
    uint64_t threshold = LUMO_MAX(live * AS3_GC_PAUSE_PERCENT / 100, (uint64_t)AS3_GC_MIN_CYCLE_BYTES);
    if (!gc->growable) {
        uint64_t free_bytes = gc->chunk_bytes > left ? gc->chunk_bytes - left : 0;
        threshold = LUMO_MIN(threshold, left + free_bytes / AS3_GC_FIXED_HEAP_SHARE);
    }
    gc->cycle_threshold = threshold;
}

static void end_sweep(As3Vm *vm) {
    vm->gc.sweep_position = nullptr;
    vm->gc.sweep_chunk = nullptr;
    set_cycle_threshold(&vm->gc);
    lumo_gc_trim_chunks(vm);
    // Entries of swept objects went at finalization; the rest go too so that no entry can outlive a block.
    as3vm_cache_clear(vm);
}

void lumo_gc_start_sweep(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    gc->sweep_chunk = gc->chunks;
    gc->sweep_position = gc->chunks ? lumo_gc_chunk_area(gc->chunks) : nullptr;
    lumo_gc_start_cell_sweep(vm);
    // The cells' sweep ends before the old heap's; with no old heap to sweep it takes them all now.
    if (!gc->sweep_position) lumo_gc_sweep_cells(vm, AS3_GC_BLACK);
}

uint64_t lumo_gc_sweep_step(As3Vm *vm, uint64_t budget) {
    As3GcState *gc = &vm->gc;
    budget = LUMO_MIN(budget, (uint64_t)AS3_GC_SWEEP_STEP_CAP);
    uint64_t work = 0;
    // The Number cells first, so that the sweep is over only once they are.
    if (gc->cell_sweep_link) {
        work += lumo_gc_sweep_cells_step(vm, budget);
        if (gc->cell_sweep_link) return work;
    }
    while (gc->sweep_position && work < budget) {
        As3GcChunk *chunk = gc->sweep_chunk;
        uint8_t *area_end = lumo_gc_chunk_area(chunk) + chunk->area_size;
        if (gc->sweep_position >= area_end) {
            chunk = chunk->next;
            if (!chunk) {
                end_sweep(vm);
                break;
            }
            gc->sweep_chunk = chunk;
            gc->sweep_position = lumo_gc_chunk_area(chunk);
            continue;
        }
        uint64_t walked = 0;
        gc->sweep_position = sweep_range(vm, chunk, gc->sweep_position, LUMO_MAX(budget - work, (uint64_t)1), &walked);
        work += LUMO_MAX(walked, (uint64_t)1);
    }
    // A sweep that ended exactly at the last chunk's end is over.
    if (gc->sweep_position && !gc->sweep_chunk->next &&
        gc->sweep_position >= lumo_gc_chunk_area(gc->sweep_chunk) + gc->sweep_chunk->area_size)
        end_sweep(vm);
    return work;
}

// The sweep of the whole heap in one go. The size lists are built again as the walk goes, so that each run
// of dead and free blocks is linked once and none of the free blocks it takes in has to be unlinked; tree
// nodes stay in the tree unless a run takes them in. A block is live when it carries a bit of live_flags:
// its colour, or flag 2 after marking over an unfinished sweep.
static uint64_t sweep_chunk_whole(As3Vm *vm, As3GcChunk *chunk, uint8_t live_flags) {
    uint8_t *pos = lumo_gc_chunk_area(chunk), *end = pos + chunk->area_size;
    while (pos < end) {
        As3ObjectHeader *h = (As3ObjectHeader *)pos;
        __builtin_prefetch(pos + SWEEP_PREFETCH_BYTES, 1, 3);  // as in sweep_range
        uint8_t flags = h->gc;
        if (flags & live_flags) {
            // Most blocks are live: they only turn white.
            uint32_t bytes = lumo_gc_block_bytes(h);
            h->gc = (uint8_t)(AS3_GC_OLD | (flags & (AS3_GC_PREV_FREE | AS3_GC_REMEMBERED)));
            pos += bytes;
            continue;
        }
        // A run of dead and free blocks, up to the next live block or the chunk's end.
        uint8_t *run = pos;
        uint32_t dead_blocks = 0, tree_nodes = 0;
        uint64_t dead_bytes = 0;
        do {
            __builtin_prefetch(pos + SWEEP_PREFETCH_BYTES, 1, 3);
            uint32_t bytes = lumo_gc_block_bytes(h);
            if (!(flags & AS3_GC_FREE)) {
                dead_blocks++;
                dead_bytes += bytes;
            } else if (bytes >= AS3_GC_TREE_BYTES) {
                tree_nodes++;
            }
            pos += bytes;
            h = (As3ObjectHeader *)pos;
            flags = pos < end ? h->gc : live_flags;
        } while (!(flags & live_flags));
        lumo_gc_link_run(vm, run, pos, dead_blocks, dead_bytes, tree_nodes);
    }
    return chunk->area_size / 8;
}

void lumo_gc_sweep(As3Vm *vm) {
    LUMO_ZONE_BEGIN("(lumo/gc)lumo_gc_sweep");
    As3GcState *gc = &vm->gc;
    uint8_t live_flags = gc->marking_over_sweep ? (uint8_t)AS3_GC_REACHED : (uint8_t)AS3_GC_BLACK;
    uint64_t work = 0;
    lumo_gc_begin_relink(vm);
    lumo_gc_sweep_cells(vm, live_flags);
    for (As3GcChunk *chunk = gc->chunks; chunk; chunk = chunk->next) work += sweep_chunk_whole(vm, chunk, live_flags);
    gc->marking_over_sweep = 0;
    end_sweep(vm);
    gc->sweep_work += work;
    lumo_gc_report_phase(vm, AS3_GC_PHASE_SWEEP, work, 0, 0);
    LUMO_ZONE_END();
}

// ---------------------------------------------------------------------------------------------------------
// Steps and full collections

static inline int64_t scaled(uint32_t words, float factor) {
    double x = (double)words * (double)factor;
    if (!(x == x)) return 0;  // NaN from an unchecked tuning word
    if (x > AS3_GC_BUDGET_CAP) return AS3_GC_BUDGET_CAP;
    if (x < -(double)AS3_GC_BUDGET_CAP) return -AS3_GC_BUDGET_CAP;
    return (int64_t)x;
}

int64_t lumo_gc_step_budget(const As3Vm *vm) {
    const As3GcState *gc = &vm->gc;
    // The cells taken since they were last counted are debt too.
    int64_t owed = gc->debt + (int64_t)(uint32_t)(gc->cell_live - gc->cell_live_counted) * AS3_NUMBER_WORDS;
    uint32_t debt = (uint32_t)LUMO_MIN(LUMO_MAX(owed, (int64_t)0), (int64_t)AS3_GC_BUDGET_CAP);
    return scaled(debt, gc->tuning.per_alloc_word) + gc->tuning.step_words;
}

// Marks for the budget and reports the work; returns what is left.
static int64_t mark_and_report(As3Vm *vm, int64_t budget, uint64_t *work) {
    int64_t left = lumo_gc_mark_step(vm, budget);
    uint64_t done = budget > left ? (uint64_t)(budget - left) : 0;
    *work += done;
    vm->gc.mark_work += done;
    lumo_gc_report_phase(vm, AS3_GC_PHASE_MARK, done, 0, 0);
    return left;
}

void lumo_gc_begin_cycle(As3Vm *vm) {
    lumo_gc_count_cells(&vm->gc);
    lumo_gc_set_marking(&vm->gc, 1);
    vm->gc.words_at_cycle = vm->gc.words_total;
    // Marking begins with these two.
    lumo_gc_mark_value(vm, vm->global_object);
    lumo_gc_mark_value(vm, vm->root_movie);
}

static void step(As3Vm *vm, int64_t budget) {
    As3GcState *gc = &vm->gc;
    empty_nursery(vm);
    if (gc->stats_callback) gc->phase_stamp = lumo_time_ticks();
    if (gc->marking) {
        uint64_t work = 0;
        budget = mark_and_report(vm, budget, &work);
        if (budget > 0) {
            LUMO_ZONE_BEGIN("(lumo/gc)lumo_mark_incremental");
            lumo_gc_mark_roots(vm);
            lumo_gc_report_phase(vm, AS3_GC_PHASE_ROOTS, 1, 0, 0);
            budget = mark_and_report(vm, budget, &work);
            if (budget > 0) {
                lumo_gc_mark_stacks(vm);
                budget = mark_and_report(vm, budget, &work);
                if (gc->grey_top == gc->grey_start && !gc->grey_overflow && !gc->partial_array) {
                    lumo_gc_finalize(vm);
                    lumo_gc_report_phase(vm, AS3_GC_PHASE_FINALIZE, 1, 0, 0);
                    lumo_gc_start_sweep(vm);
                }
            }
            LUMO_ZONE_END();
        }
    }
    if (gc->sweep_position && budget >= 1) {
        LUMO_ZONE_BEGIN("(lumo/gc)lumo_sweep_incremental");
        uint64_t work = lumo_gc_sweep_step(vm, (uint64_t)scaled((uint32_t)LUMO_MIN(budget, (int64_t)AS3_GC_BUDGET_CAP),
                                                                gc->tuning.sweep_factor));
        gc->sweep_work += work;
        lumo_gc_report_phase(vm, AS3_GC_PHASE_SWEEP, work, 0, 0);
        LUMO_ZONE_END();
    }
    lumo_gc_count_cells(gc);
    gc->words_since_step = 0;
    gc->debt = 0;
    gc->external_paid = gc->external_bytes;
    lumo_gc_check_point(vm, "after an incremental step", lumo_gc_sampled_check_due(gc, gc->major_steps++));
}

static inline int32_t between_cycles(const As3GcState *gc) { return !gc->marking && !gc->sweep_position; }

void lumo_gc_incremental(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->in_tenure) return;
    empty_nursery(vm);
    lumo_gc_count_cells(gc);
    if (between_cycles(gc)) lumo_gc_begin_cycle(vm);
    step(vm, lumo_gc_step_budget(vm) + scaled(gc->bytes_in_use / 8, gc->tuning.per_heap_word));
}

// Native memory adds its growth since the last payment, from the least held since, to the debt: memory
// freed again in between nets out, as only what stays held calls for collection.
static void take_external_debt(As3GcState *gc) {
    int64_t grown = gc->external_bytes - gc->external_paid;
    if (grown > 0) gc->debt += grown / 8;
    gc->external_paid = gc->external_bytes;
}

// Between cycles: whether the coming words make a cycle due, by the old heap alone (its threshold) or
// by the old heap and the native memory together against what the last cycle left of both.
static int32_t cycle_due(const As3GcState *gc, uint32_t coming) {
    uint64_t old = (uint64_t)gc->bytes_in_use + (uint64_t)coming * 8;
    if (old >= gc->cycle_threshold) return 1;
    if (gc->external_bytes <= 0) return 0;
    uint64_t left = gc->cycle_left + (uint64_t)LUMO_MAX(gc->external_low, (int64_t)0);
    uint64_t threshold = LUMO_MAX(left * AS3_GC_PAUSE_PERCENT / 100, (uint64_t)AS3_GC_MIN_CYCLE_BYTES);
    return old + (uint64_t)gc->external_bytes >= threshold;
}

void lumo_gc_note_external(As3Vm *vm, int64_t delta) {
    As3GcState *gc = &vm->gc;
    gc->external_bytes += delta;
    if (gc->external_bytes < gc->external_paid) gc->external_paid = gc->external_bytes;
    if (gc->external_bytes < gc->external_low) gc->external_low = gc->external_bytes;
}

void lumo_gc_pay_external(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->external_bytes <= gc->external_paid || !vm->global_object || gc->suspended) return;
    lumo_gc_pay_debt(vm, 0);
}

void lumo_gc_pay_debt(As3Vm *vm, uint32_t coming) {
    As3GcState *gc = &vm->gc;
    if (gc->in_tenure) return;
    lumo_gc_count_cells(gc);
    take_external_debt(gc);
    // Stress mode keeps a cycle open and steps at every collection, so that every allocation meets
    // marking or sweeping under way.
    if (between_cycles(gc)) {
        if (!cycle_due(gc, coming) && !gc->stress) {
            gc->debt = 0;
            return;
        }
        empty_nursery(vm);
        lumo_gc_begin_cycle(vm);
    }
    if (gc->debt + coming < AS3_GC_STEP_DEBT_WORDS && !gc->stress) return;
    gc->debt += coming;
    step(vm, lumo_gc_step_budget(vm));
    // The coming allocation is paid for already: it adds its words to a debt of 0.
    gc->debt = -(int64_t)coming;
}

void lumo_gc_full_collection(As3Vm *vm) {
    As3GcState *gc = &vm->gc;
    if (gc->in_tenure) return;
    empty_nursery(vm);
    LUMO_ZONE_BEGIN("(lumo/gc)lumo_gc_full_collection");
    if (gc->stats_callback) gc->phase_stamp = lumo_time_ticks();
    // A sweep left unfinished by the incremental steps is not finished first: marking goes over it with
    // flag 2, and the sweep of this collection frees what either marking left.
    if (gc->sweep_position) {
        gc->marking_over_sweep = 1;
        gc->sweep_position = nullptr;
        gc->sweep_chunk = nullptr;
    }
    lumo_gc_count_cells(gc);
    if (!gc->marking) gc->words_at_cycle = gc->words_total;
    lumo_gc_mark_roots(vm);
    lumo_gc_mark_stacks(vm);
    lumo_gc_report_phase(vm, AS3_GC_PHASE_ROOTS, 1, 0, 0);
    uint64_t work = mark_to_completion(vm);
    gc->mark_work += work;
    lumo_gc_report_phase(vm, AS3_GC_PHASE_MARK, work, 0, 0);
    lumo_gc_finalize(vm);
    lumo_gc_report_phase(vm, AS3_GC_PHASE_FINALIZE, 1, 0, 0);
    lumo_gc_sweep(vm);
    lumo_gc_count_cells(gc);
    gc->words_since_step = 0;
    gc->debt = 0;
    gc->external_paid = gc->external_bytes;
    LUMO_ZONE_END();
    lumo_gc_check_point(vm, "after a full collection", lumo_gc_sampled_check_due(gc, gc->major_steps++));
}
