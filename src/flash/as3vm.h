// The virtual machine of one player (As3Vm): the record with every field group, the collector sizes taken
// from the host, the blocks of collector root handles, and creation and destruction.
#ifndef AS3VM_H
#define AS3VM_H

#include "as3vm_value.h"
#include "lumo_player.h"
#include "lumo_ptrmap.h"

struct As3Class;
struct As3QName;
struct As3Method;
struct As3AbcFile;
struct As3ClassMap;
struct DisplayNode;
struct CharacterDef;
struct EventListenerList;

// ---- collector root handles ----
enum { AS3_HANDLE_BLOCK_SLOTS = 256 };
// The blocks of the handle lists start at a multiple of their alignment, so that the block of a slot, and
// its machine, follow from the slot's address (the host's references, as3vm_host_ref_owner). Each lies in
// an arena region large enough to hold it at any address, so that what the arena hands out does not
// depend on where its memory lies.
enum { AS3_HANDLE_BLOCK_ALIGNMENT = 4096 };

// A block of handle slots; a slot holding 0 is free. A handle is the address of its slot. Each slot counts
// the times it was freed (its generation), which the host's references carry (as3vm_host_ref_make).
typedef struct As3HandleBlock {
    struct As3HandleBlock *next;
    struct As3Vm *vm;     // the machine whose lists hold the block
    uint32_t changed;     // set whenever a slot is taken
    uint32_t free_count;
    As3Value slots[AS3_HANDLE_BLOCK_SLOTS];
    uint8_t generations[AS3_HANDLE_BLOCK_SLOTS];
} As3HandleBlock;
static_assert(sizeof(As3HandleBlock) == 24 + 9 * AS3_HANDLE_BLOCK_SLOTS, "handle block layout");
static_assert(sizeof(As3HandleBlock) <= AS3_HANDLE_BLOCK_ALIGNMENT, "a block lies within its alignment");
enum { AS3_HANDLE_BLOCK_REGION = sizeof(As3HandleBlock) + AS3_HANDLE_BLOCK_ALIGNMENT - 16 };

// ---- name tables ----
typedef struct As3InternSlot {
    uint32_t hash;
    uint32_t flags;                    // AS3_INTERN_SLOT_RUN_TIME
    struct As3InternedString *string;  // 0 = empty; AS3_INTERN_DELETED = the place of a freed name
} As3InternSlot;
#define AS3_INTERN_DELETED ((struct As3InternedString *)(uintptr_t)1)

typedef struct As3InternTable {
    As3InternSlot *slots;
    int32_t count;
    int32_t grow_limit;
    int32_t capacity;
    int32_t mask;
    uint32_t counter;
    int32_t deleted;  // places of freed names: they count against the grow limit until the next rebuild
} As3InternTable;

// The blocks of run-time names (records and QNames) on the player's heap: taken from chunks one after
// another, given back to a free list per size (in steps of 16 bytes); larger ones are blocks of their own.
enum { AS3_NAME_POOL_STEP = 16, AS3_NAME_POOL_CLASSES = 64, AS3_NAME_POOL_CHUNK = 16384 };
typedef struct As3NamePool {
    uint8_t *next;   // the free rest of the newest chunk
    uint8_t *end;
    void *chunks;    // the chunks, linked through their first word
    void *free[AS3_NAME_POOL_CLASSES];  // free blocks of (i + 1) x 16 bytes, linked through their first word
    int32_t names;   // the run-time names (records of the pool) of the VM's intern table
    int32_t large;   // of them, the records too large for the pool, blocks of their own
} As3NamePool;

typedef struct As3QNameTable {
    struct As3QName **slots;
    int32_t count;
    int32_t grow_limit;
    int32_t capacity;
    int32_t mask;
    uint32_t counter;
} As3QNameTable;

// ---- property cache ----
enum { AS3_PROPERTY_CACHE_ENTRIES = 512 };
typedef struct As3PropertyCacheEntry {
    As3Value object;  // 0 = free
    uint64_t name;
    int32_t slot;
    int32_t dynamic_position;
} As3PropertyCacheEntry;
static_assert(sizeof(As3PropertyCacheEntry) == 24, "property cache entries are 24 bytes");

// The places filled with young objects since the last minor collection, which then moves only those;
// past the list's length it walks every entry.
enum { AS3_PROPERTY_CACHE_YOUNG = 64 };
typedef struct As3PropertyCache {
    As3PropertyCacheEntry entries[AS3_PROPERTY_CACHE_ENTRIES];
    uint32_t used;  // set once an entry was filled
    uint32_t young_count;
    uint16_t young[AS3_PROPERTY_CACHE_YOUNG];
} As3PropertyCache;

// ---- the interpreter's inline caches: what one instruction found, and what makes it still true ----
// Entries are grouped in sets of four ways; an instruction's entries live in the set of its address, one
// way for each receiver class (or scope chain) it met, so that a site meeting up to four classes in turn
// keeps an answer for each.
enum { AS3_INLINE_CACHE_ENTRIES = 1024, AS3_INLINE_CACHE_WAYS = 4 };
typedef struct As3InlineCacheEntry {
    const uint16_t *pc;    // the instruction (0 = free)
    const void *guard[3];  // the traits (and tables or chain) the answer depends on
    As3Value value;        // a method record, or the (old) object holding the slot
    uint32_t slot;         // slot number, or method number
    uint32_t epoch;        // the VM's lookup epoch when filled (name lookups through the global scripts)
    uint8_t kind;          // what the entry answers
    uint8_t scopes;        // local scopes guarded
    uint8_t reserved[6];
    As3Value known;        // a value the slot held when it was filled that needs no further test (0 none)
} As3InlineCacheEntry;
static_assert(sizeof(As3InlineCacheEntry) == 64, "inline cache entries are eight words");

enum { AS3_INLINE_CACHE_YOUNG = 64 };
typedef struct As3InlineCache {
    As3InlineCacheEntry entries[AS3_INLINE_CACHE_ENTRIES];
    uint32_t epoch;  // bumped when the global name table or a script changes what a name resolves to
    uint32_t prototype_epoch;  // bumped when a prototype object's table gains, loses or moves a name
    uint32_t used;   // set once an entry was filled
    // Entries filled with heap values since the last minor collection (the only ones it has to update);
    // more than fit: every entry is visited.
    uint16_t young[AS3_INLINE_CACHE_YOUNG];
    uint32_t young_count;
    uint32_t victim;  // turns over the ways a full set gives up, one after the other
} As3InlineCache;

// ---- the layouts of object literals ----
// The table a newobject instruction made from permanent Strings, kept so that the next run of the same
// instruction with the same Strings copies it and stores the values, where the general path interns and
// inserts each name again. Only tables whose words hold no heap reference are kept (their keys QNames of
// permanent names, their values undefined or trait references), so the collector never visits them.
enum { AS3_LITERAL_SHAPES = 64, AS3_LITERAL_PAIRS = 8, AS3_LITERAL_WORDS = 32 };
typedef struct As3LiteralShape {
    const uint16_t *pc;  // the newobject instruction (0 = free)
    uint32_t pairs;      // its name-value pairs
    uint32_t words;      // the table's capacity in value words
    int32_t count;       // the table's count field
    uint8_t extra;       // the table's header extra byte
    uint8_t spare[3];
    As3Value keys[AS3_LITERAL_PAIRS];                 // the permanent String of each pair
    struct As3QName *names[AS3_LITERAL_PAIRS];        // its QName
    uint16_t at[AS3_LITERAL_PAIRS];                   // the word of the table that takes its value
    As3Value table[AS3_LITERAL_WORDS];                // the table's words, every value undefined
} As3LiteralShape;

// ---- script errors ----
typedef struct As3ErrorContext {
    uint32_t method_name_length;
    const lumo_char16 *method_name;
    struct As3InternedString *reported_name;
    const char *reported_text;
    const char *pending_text;
    struct As3InternedString *pending_name;
} As3ErrorContext;

// ---- built-in class registry ----
enum { AS3_REGISTRY_CAPACITY = 250, AS3_ERROR_KIND_FIRST = 113,
       AS3_ERROR_KIND_COUNT = 9, AS3_CALL_TIMING_DEPTH = 256, AS3_WELL_KNOWN_STRINGS = 256,
       AS3_BROADCAST_LISTS = 6, AS3_CONSTANT_STRINGS = 8, AS3_TYPEOF_TEXTS = 7 };

typedef struct As3RegistryEntry {
    const char *name;
    struct As3QName *qname;
    struct As3Class *cls;
} As3RegistryEntry;

// Classes that natives and the VM use without searching by name; filled by the builder.
typedef struct As3WellKnownClasses {
    struct As3Class *text_field, *simple_button, *loader_info, *movie_clip, *timer_event, *shape, *event, *point,
        *display_object, *bitmap_data, *rectangle, *text_format, *static_text, *sprite, *matrix, *transform,
        *color_transform, *frame_label, *scene, *graphics, *date, *interactive_object, *event_dispatcher;
    struct As3Class *errors[AS3_ERROR_KIND_COUNT];  // Error .. VerifyError, in code order 113-121
    struct As3Class *text_event, *mouse_event, *keyboard_event, *focus_event, *morph_shape, *sound_transform,
        *sound_channel, *font, *bitmap, *lumo_functions, *bitmap_filter, *bevel_filter, *blur_filter,
        *color_matrix_filter, *convolution_filter, *displacement_map_filter, *drop_shadow_filter, *glow_filter,
        *gradient_bevel_filter, *gradient_glow_filter, *display_object_container, *text_line_metrics,
        *vector_number, *vector3d, *matrix3d, *perspective_projection, *application_domain, *vector_vector3d;
} As3WellKnownClasses;

// The core-class fields, in record order.
enum As3CoreClass {
    AS3_CORE_OBJECT, AS3_CORE_BOOLEAN, AS3_CORE_NUMBER, AS3_CORE_STRING, AS3_CORE_FUNCTION,
    AS3_CORE_METHOD_CLOSURE, AS3_CORE_CLASS, AS3_CORE_ARRAY, AS3_CORE_INT, AS3_CORE_UINT,
    AS3_CORE_EXCEPTION_HOLDER, AS3_CORE_DATE, AS3_CORE_NAMESPACE, AS3_CORE_QNAME, AS3_CORE_XML,
    AS3_CORE_XMLLIST, AS3_CORE_MATH, AS3_CORE_DICTIONARY, AS3_CORE_SCRIPT_OBJECT, AS3_CORE_VECTOR,
    AS3_CORE_CLASS_COUNT
};

// ---- class map: QName to class, open addressing on the QName's hash ----
typedef struct As3ClassMapEntry {
    struct As3QName *key;  // 0 = empty
    struct As3Class *cls;
} As3ClassMapEntry;

typedef struct As3ClassMap {
    As3ClassMapEntry *slots;  // null while the capacity is 0
    int32_t grow_limit;
    int32_t mask;
    int32_t capacity;
    int32_t count;
} As3ClassMap;

typedef struct As3CallTiming {
    struct As3Method *method;
    uint64_t start;
} As3CallTiming;

// ---- collector ----
typedef struct As3GcTuning {
    uint32_t nursery_cap;   // the usable nursery is min(young size, value / 8) bytes
    int32_t step_words;     // fixed part of each incremental step's budget
    float per_heap_word;    // budget words per word of old heap in use
    float per_alloc_word;   // budget words per word allocated in the old heap since the last step
    float sweep_factor;     // sweep budget per budget word left after marking
} As3GcTuning;
static_assert(sizeof(As3GcTuning) == 20, "five 32-bit tuning words");

typedef struct As3GcChunk As3GcChunk;
typedef struct As3GcCellChunk As3GcCellChunk;
typedef struct As3GcFreeBlock As3GcFreeBlock;
typedef struct As3GcFreeNode As3GcFreeNode;

// Runs the native finaliser of a dead object's class; called only where script may run.
typedef void (*As3FinalizerFunction)(struct As3Vm *vm, As3Value object);

// Free blocks below AS3_GC_TREE_BYTES sit on one list per size (bytes / 8), with a bitmap of the non-empty
// lists; larger ones in a tree ordered by size.
enum { AS3_GC_SIZE_CLASSES = 16, AS3_GC_CHECK_MESSAGE = 192, AS3_GC_TREE_BYTES = 1792, AS3_GC_FREE_BINS = 1792 / 8 };

typedef struct As3GcState {
    // nursery
    uint8_t *nursery_start;
    uint8_t *nursery_end;   // usable end (the cap applied)
    uint8_t *nursery_bump;
    uint32_t young_size;
    uint8_t *nursery_limit; // end of the nursery block
    uint8_t *nursery_fast_end; // end for the inline allocation: the start while every allocation must take
                               // the slow path (collection suspended, stress mode, remembered set near full)

    // remembered set (untagged old objects)
    As3ObjectHeader **remembered_start;
    As3ObjectHeader **remembered_top;
    As3ObjectHeader **remembered_soft;
    As3ObjectHeader **remembered_end;
    uint32_t remembered_overflow;
    // slots of large old value arrays that received young values (scanned alone, not the whole array)
    As3Value **slot_log_start;
    As3Value **slot_log_top;
    As3Value **slot_log_end;

    // grey list and marking state
    As3ObjectHeader **grey_top;
    As3ObjectHeader **grey_end;
    As3ObjectHeader **grey_start;
    uint32_t grey_capacity;
    uint32_t grey_overflow;       // set: grey objects may be off the list (a rescan is due or under way)
    uint32_t rescan_dropped;      // entries were dropped since the rescan pass under way began
    As3GcChunk *rescan_chunk;     // where the rescan pass under way goes on (position 0: no pass)
    uint8_t *rescan_position;
    As3ValueArray *partial_array; // a large value array being marked in slices (black already), or null
    uint32_t partial_next;        // its words below this index are still to be marked
    uint64_t weak_tables;     // 1 = empty
    uint32_t marking;         // 1 from a cycle's start to its finalization (lumo_gc_set_marking)
    // the GC byte of a Number cell taken now, in place in the header's 64-bit word: old, and black while
    // marking runs
    uint64_t cell_colour;
    uint32_t marking_over_sweep;  // 1 while a full collection marks over an unfinished sweep (flag 2)
    uint8_t *sweep_position;  // 0 = no sweep in progress
    As3GcChunk *sweep_chunk;

    // old heap
    As3GcChunk *chunks;  // sorted by address
    uint32_t chunk_count;
    uint32_t chunk_bytes;  // block-area bytes of all chunks
    As3GcFreeBlock *free_bins[AS3_GC_FREE_BINS];  // free blocks below 1792 bytes, one list per size
    uint64_t free_bin_map[(AS3_GC_FREE_BINS + 63) / 64];  // bit set: that list is not empty
    As3GcFreeNode *free_tree;  // free blocks of 1792 bytes and more, ordered by size, then address
    uint32_t largest_free;     // bytes of the largest free block (0: none)
    uint32_t free_blocks;      // free blocks on the lists and in the tree
    uint8_t fill_free;         // stress and check modes: freed memory is filled for the checker
    uint32_t live_blocks;
    uint32_t live_bytes;
    uint8_t growable;
    uint32_t bytes_in_use;

    // counters
    uint32_t words_since_step;
    int64_t debt;              // old-heap words not yet paid for by a step (0 between cycles)
    uint64_t cycle_threshold;  // old-heap bytes in use at which the next cycle starts
    uint64_t words_at_cycle;   // words_total when the last cycle began
    // native memory that script objects own (lumo_gc_note_external): what is held now, what the last
    // step was paid for, the least held since the last cycle ended, and the old heap that cycle left
    int64_t external_bytes;
    int64_t external_paid;
    int64_t external_low;
    uint64_t cycle_left;
    uint32_t words_at_tenure;
    uint64_t words_total;
    uint64_t mark_work;
    uint64_t sweep_work;
    uint64_t time_us;
    uint64_t phase_stamp;

    // collection control
    uint32_t suspended;
    LumoGCCallback stats_callback;
    As3GcTuning tuning;

    // the part of the old heap that the running minor collection carves its copies from: [region, end)
    // (an opaque block while unused), handed back at the end of the collection
    uint8_t *tenure_region;
    uint8_t *tenure_region_end;
    int32_t tenure_region_filled;  // the region came from a filled free block
    // memory taken from the host for the survivors of a minor collection, not yet part of the heap (not
    // formatted, so untouched): it becomes a chunk only when the host refuses one, so that a collection
    // never runs out half way; null when none is held
    As3GcChunk *spare_chunk;
    uint64_t spare_bytes;  // its size in bytes
    // the Number cells (a growable heap's promoted Number boxes): their chunks, the free cells linked
    // through their second word, the chunks' count and the cells in use
    As3GcCellChunk *cell_chunks;
    As3ObjectHeader *cell_free;
    uint32_t cell_chunk_count;
    uint32_t cell_live;
    // cell_live when the cells taken were last added to the allocation counts (words since the step, in
    // total, the debt, the bytes in use): taking a cell only counts it in cell_live, and lumo_gc_count_cells
    // adds the rest before any of those counts is read
    uint32_t cell_live_counted;
    // the incremental sweep of the cells: the link to the next chunk it looks at (0 when none is under
    // way), the number of the sweep (a chunk carrying it is swept or new) and the wholly free chunks kept
    As3GcCellChunk **cell_sweep_link;
    uint32_t cell_sweep_number;
    uint32_t cell_empty_kept;

    // list owned by the minor collection
    As3ObjectHeader *scan_list;       // young copies linked through their third word; 0 = empty

    // 1 when a class record (class object, prototype, defining script, traits' tables, chains, templates)
    // may hold a young value: minor collections visit the class roots only then
    uint32_t class_roots_changed;
    // 1 when the running marking cycle has visited the class roots and no class record changed since: what
    // they hold is marked already, so later root scans of the cycle skip them
    uint32_t class_roots_marked;
    uint32_t class_roots_visit;  // numbers the visits of all class roots (As3Class roots_visit)
    // 1 when the running marking cycle has visited the inline caches' values and no entry holding one
    // was filled since: later root scans of the cycle skip them
    uint32_t inline_cache_marked;

    // permanent objects that hold heap references (roots of every collection)
    As3HandleBlock *permanent_roots;
    // 1 when a permanent root may hold a young object: one was registered or received a young value since
    // the last minor collection, which visits the permanent roots only then
    uint32_t permanent_young;
    // dead finalizable objects kept until their finalisers can run outside the collector
    As3HandleBlock *finalizing;
    As3FinalizerFunction finalizer;

    // test and diagnosis modes
    uint32_t stress;          // a minor collection at every allocation
    uint32_t checking;        // the heap checker runs around every n-th minor collection (0 never)
    uint32_t check_every;     // the heap checker runs at every n-th allocation, collection or step (0 never)
    uint32_t check_events;    // those counted since it last ran
    uint32_t check_failures;
    uint32_t in_tenure;
    uint32_t running_finalizers;
    uint32_t finalizer_marking;  // marking what queued finalisers reach: display trees are not visited
    uint32_t minor_collections;
    uint32_t major_steps;     // incremental steps and full collections, for the checker's sampling
    uint32_t marking_cycles;  // completed markings (finalizations)
    char check_message[AS3_GC_CHECK_MESSAGE];
} As3GcState;

typedef struct As3Vm {
    // owner
    Lumo *player;

    // registry state
    struct As3Class *registry_class;
    void *registry_builder_lists[2];
    struct As3QName *registry_qname;
    uint32_t registry_build_state;

    As3Value root_movie;
    As3Value global_object;
    As3Value external_result;
    As3Value global_names;     // global name -> defining object
    As3Value callback_object;  // ExternalInterface callbacks by name
    uint32_t external_calls;   // ExternalInterface calls waiting for the host's answer (external_result)
    As3Value timer_list;       // tagged Timer, null when empty
    As3ClassMap class_map;
    // The class-map query of the name lookups, installed by the class registry (null: no class found).
    struct As3Class *(*class_map_find)(struct As3Vm *vm, struct As3QName *qname);
    LumoPlayerGCSizes gc_sizes;

    // handle lists
    As3HandleBlock *handles_strong;
    As3HandleBlock *handles_weak;
    As3HandleBlock *handles_finalizable;

    struct As3Class *document_class;

    // further run-time state: event system and display binding
    struct EventListenerList *broadcast_lists[AS3_BROADCAST_LISTS];
    uintptr_t dirty_listeners;  // 1 = empty
    uint16_t dispatch_depth;
    uint32_t listener_calls;   // listeners called so far (wraps): whoever dispatches tells by it what ran
    uint8_t scale_mode;
    uint32_t render_requested;
    struct DisplayNode *node_being_wrapped;
    As3Value stage_object;
    As3Value loader_info;
    LumoPtrMap scene_map;      // sprite definition -> its Scene Array (or, for library definitions, Scene)
    As3Value default_scenes;   // one-element Array of the one-frame Scene of clips without a timeline
    struct CharacterDef *pending_definition;
    As3Value *frame_scripts;
    uint32_t frame_script_count;

    As3Value well_known_strings[AS3_WELL_KNOWN_STRINGS];
    struct As3AbcFile *current_abc;
    uint8_t next_event_type;

    As3InternTable intern_table;
    As3QNameTable qname_table;
    // Counts the QNames made in namespaces other than public of names that multinames can have (permanent
    // ones): a multiname expanded at another count expands again, so that it sees the QNames made since.
    uint64_t namespaced_qnames;
    struct As3InternedString *default_font_name;
    As3Namespace *public_namespace;
    As3Namespace *method_namespace;

    // common names
    struct As3QName *name_prototype;
    struct As3QName *name_value_of;
    struct As3QName *name_to_string;
    struct As3QName *name_constructor;
    struct As3QName *name_clone;
    struct As3QName *name_undefined;
    As3Value typeof_texts[AS3_TYPEOF_TEXTS];
    As3Value empty_string;
    struct As3QName *name_callee;

    As3RegistryEntry registry[AS3_REGISTRY_CAPACITY];
    uint32_t registry_count;
    As3WellKnownClasses well_known;
    As3String constant_strings[AS3_CONSTANT_STRINGS];
    As3Value empty_tables[2];
    struct As3Class *core_classes[AS3_CORE_CLASS_COUNT];
    // The property table (tagged) of the instance traits of a primitive's class, 0 when none; installed
    // with the core classes (until then primitives have no fixed properties).
    As3Value (*class_table_of_value)(struct As3Vm *vm, As3Value value);
    struct DisplayNode *root_node;
    struct As3Class *instantiating;

    // value stack, growing downward: live words [stack_top, stack_base); stack_limit is the lowest word
    As3Value *stack_top;
    As3Value *stack_base;
    As3Value *stack_limit;

    // Traits of catch scopes whose slot also answers to the catch variable's name, one per name.
    struct As3CatchTraits *catch_traits;
    // The interpreter's frames of calls it runs in place (as3vm_interp.h), and how many are in use.
    struct As3Frame *frame_pool;
    uint32_t frame_depth;

    // The machine-stack address where script calls were first entered since the last reset (0: none yet),
    // and the lowest address nested calls may reach below it (as3vm_machine_stack_check); the low end of
    // the anchoring thread's stack, 0 when unknown.
    uintptr_t machine_stack_anchor;
    uintptr_t machine_stack_limit;
    uintptr_t machine_stack_low;

    As3Value pending_exception;  // 0 when none
    // The bound on one script run (as3vm_check_run_time): counts left before the clock is read again and
    // the count between readings (it follows the work's pace), the clock reading past which the run is
    // stopped (0: not read yet in this run) and the last reading; the processor's cycle counter at that
    // reading, and the cycles of about AS3_RUN_CHECK_MS measured between readings (0: none measured yet).
    uint32_t run_countdown;
    uint32_t run_interval;
    uint64_t run_deadline;
    uint64_t run_last_check;
    uint64_t run_last_cycles;
    uint64_t run_check_cycles;
    // The names handed to the host (LumoName), an open-addressed set in the player's arena (0: an empty
    // place): a name is told to be this machine's by its value alone, without reading through it, so that
    // a name of another player, alive or destroyed, is refused safely (lumo_name_is_of). Capacity a power
    // of two, 0 before the first name.
    uint64_t *host_names;
    uint32_t host_name_capacity;
    uint32_t host_name_count;
    As3ErrorContext error_context;
    As3Value last_temp_names;  // the name lists of namespace-set resolutions still kept, newest first (0: none)

    int32_t call_timing_depth;  // -1 when empty
    As3CallTiming call_timing[AS3_CALL_TIMING_DEPTH];

    As3PropertyCache property_cache;
    As3InlineCache inline_cache;
    As3LiteralShape literal_shapes[AS3_LITERAL_SHAPES];

    LumoArena *main_arena;
    LumoArena *load_arena;

    As3GcState gc;

    // temporary-root stack
    As3Value *root_base;
    As3Value *root_top;
    As3Value *root_end;
    // Argument lists of calls from natives too long for the root stack's free room, newest first
    // (as3vm_native.h); the collector scans them wherever it scans the root stack.
    struct As3ArgumentBlock *argument_blocks;

    As3NamePool name_pool;
} As3Vm;

// One such list: a block of the player's heap, the receiver and then the arguments.
typedef struct As3ArgumentBlock {
    struct As3ArgumentBlock *next;
    uint32_t count;  // values, the receiver included
    uint32_t live;   // values of this block and of every older one (their bound, as3vm_native.h)
    As3Value values[1];
} As3ArgumentBlock;

// ---- creation and destruction ----

// Brings the machine up from the player's creation settings (null for none). Inconsistent collector
// sizes report 403 and raise it through the player's error frame; out of memory raises 1001.
As3Vm *as3vm_create(Lumo *player, const LumoPlayerConfig *config);
void as3vm_destroy(As3Vm *vm);

// Applies the size rules to the settings (null: all zero) into out; 403 through the error frame.
void as3vm_gc_sizes(Lumo *player, LumoPlayerGCSizes *out, const LumoPlayerConfig *config);

// Fills a permanent String record from a byte string (each byte one unit; characters in the arena).
void as3vm_make_constant_string(As3Vm *vm, As3String *record, const char *text);

// ---- work counted against the bound on a script run ----

// Reads the clock when the run's count between readings has run out, or when a call returned after the
// time between readings, and stops the run past its bound (403, raised to the player's error frame;
// as3vm_interp.h has the bound itself).
void as3vm_check_run_time(As3Vm *vm);

// On the return of every native call (methods, accessors, constructors, class calls) and of every host
// callback: whatever the call did, the clock is read as soon as the processor's cycle counter says that
// the time between readings has passed since the last one. So no call holds a run past its bound by more
// than its own duration and that time, counted or not.
static inline void as3vm_run_call_returned(As3Vm *vm) {
    if (LUMO_UNLIKELY(lumo_time_cycles_now() - vm->run_last_cycles >= vm->run_check_cycles)) as3vm_check_run_time(vm);
}

// Natives whose work grows with their input count it as they go, in units of about one turn of a short
// script loop: an element compared or visited, AS3_RUN_WORK_SPAN elements moved, code units of text
// copied or searched, or pixels filled. Counted work brings the clock's next reading nearer, as the
// interpreter's loops and calls do, so no single call holds the host past the run's bound by more than
// the time of a few thousand units. Past the bound the count stops the run there, by the jump to the
// player's error frame that every stop takes: a native counts only where that jump leaves its objects
// whole (as they were, or as far as it got) and only while it holds no lock.
enum { AS3_RUN_WORK_SPAN = 64, AS3_RUN_WORK_STRIDE = 4096 };
static inline void as3vm_run_work(As3Vm *vm, uint32_t units) {
    if (LUMO_UNLIKELY(units >= vm->run_countdown)) {
        vm->run_countdown = 0;
        as3vm_check_run_time(vm);
    } else {
        vm->run_countdown -= units;
    }
}
// The units of moving or scanning n elements, code units or pixels.
static inline uint32_t as3vm_run_work_of(uint64_t n) { return (uint32_t)LUMO_MIN(n / AS3_RUN_WORK_SPAN, (uint64_t)UINT32_MAX); }
// The units of n elements, code units or pixels, counted when they make one at least (short work costs
// a test).
static inline void as3vm_run_work_span(As3Vm *vm, uint64_t n) {
    if (LUMO_UNLIKELY(n >= AS3_RUN_WORK_SPAN)) as3vm_run_work(vm, as3vm_run_work_of(n));
}
// For a loop over elements or code units (turn counts its turns from 0): a stride's units at the end of
// every AS3_RUN_WORK_STRIDE turns, so that a short loop counts nothing.
static inline void as3vm_run_work_stride(As3Vm *vm, uint64_t turn) {
    if (LUMO_UNLIKELY(((turn + 1) & (AS3_RUN_WORK_STRIDE - 1)) == 0))
        as3vm_run_work(vm, AS3_RUN_WORK_STRIDE / AS3_RUN_WORK_SPAN);
}

// ---- handles ----
As3Value *as3vm_handle_alloc(As3Vm *vm, As3Value value, int32_t weak);
As3Value *as3vm_register_finalizable(As3Vm *vm, As3Value object);
void as3vm_handle_release(As3Vm *vm, As3Value *handle);

// Takes a slot of a handle list (a new block at the head when all are full) and stores the value.
As3Value *as3vm_handle_list_take(As3Vm *vm, As3HandleBlock **list, As3Value value);

// The host's references (LumoValueRef): a strong or weak handle's slot address with the low three bits of
// the slot's generation in the address's low bits (slots are 8-byte aligned). A reference is of this
// machine only when its slot lies in one of its strong or weak blocks, and live only while the slot is
// taken and its generation agrees: a reference freed once, and then again after its slot went to a newer
// handle, is told apart from that handle (unless the slot was freed a multiple of eight times between).
enum { AS3_HOST_REF_GENERATION_MASK = 7 };
enum As3HostRefState { AS3_HOST_REF_LIVE = 0, AS3_HOST_REF_FOREIGN = 1, AS3_HOST_REF_FREED = 2 };
uintptr_t as3vm_host_ref_make(As3Vm *vm, As3Value value, int32_t weak);
// The slot of a live reference of this machine, else null with the state in *state.
As3Value *as3vm_host_ref_slot(As3Vm *vm, uintptr_t ref, int32_t *state);
// The machine a reference was made by, found from its block, for the exports that have no player to check
// against. The reference must be one the library handed out and whose player is alive (its block is read).
static inline struct As3Vm *as3vm_host_ref_owner(uintptr_t ref) {
    const As3HandleBlock *b = (const As3HandleBlock *)(ref & ~(uintptr_t)(AS3_HANDLE_BLOCK_ALIGNMENT - 1));
    return b->vm;
}

#endif
