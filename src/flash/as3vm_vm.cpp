// The virtual machine record: creation and destruction, the collector size rules and the handle blocks.
#include "as3vm_gc.h"
#include "swf_as3vm_registry.h"
#include "as3vm_names.h"
#include "lumo_report.h"
#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_globals.h"
#include "as3vm_interp.h"

// Builds and tears down the virtual machine record and manages the value slots through which code
// outside the collector holds script values. Creation settles the memory sizes first, because the
// collector, value stack and root stack are all sized from them, then sets up names, strings and
// finally the built-in classes. Handles live in linked blocks of slots where zero means free, with
// separate lists for strong, weak and finalizable values. A host reference packs a slot address
// and a few generation bits into one integer, so that a reused slot can be told from the one first
// handed out.
static const char k_inconsistent_sizes[] = "LumoPlayerGCSizes specifies mutually inconsistent sizes";

// ---------------------------------------------------------------------------------------------------------
// Size rules

enum { SIZE_TOTAL, SIZE_VALUE_STACK, SIZE_YOUNG, SIZE_OLD, SIZE_REMEMBERED, SIZE_GREY, SIZE_ROOT_STACK, SIZE_COUNT };

// Share of a given total that an entry left at 0 receives: a start, a cap (0 = none) and a weight.
typedef struct SizeShare {
    // Doubles as the proportion by which space is divided when the total cannot cover the starts
    // of the open entries.
    uint32_t start;
    // Bounds only a share worked out here; a size the caller gives explicitly may exceed it.
    uint32_t cap;
    // Counts relative to the weights of the other entries still growing in the same round, not to
    // a fixed sum.
    uint32_t weight;
} SizeShare;

// Indexed by the SIZE_ values, so rows must stay in that order. The six starts add up to 31744
// bytes and the six weights to 42.
static const SizeShare k_shares[SIZE_COUNT] = {
    {0, 0, 0},            // total
    {4096, 65536, 2},     // value stack
    {4096, 32768, 1},     // young heap
    {16384, 0, 32},       // old heap
    {3072, 16384, 1},     // remembered set
    {3072, 0, 2},         // grey list
    {1024, 8192, 4},      // root stack
};

// Fills the zero entries of s from what the given ones leave of the total. With a total of 65536
// and nothing else given, 33792 bytes remain after the starts; the old heap gets 16384 + 33792 *
// 32 / 42 = 42130 and the young heap 4096 + 804 = 4900. Rounding down may leave a few bytes
// unassigned, but the sum never exceeds the total.
static void share_total(uint32_t *s) {
    uint64_t given = 0;
    for (uint32_t i = 1; i < SIZE_COUNT; i++) given += s[i];
    if (given > s[SIZE_TOTAL]) return;  // the non-zero check below refuses it
    uint64_t leftover = s[SIZE_TOTAL] - given;
    uint64_t size[SIZE_COUNT] = {0};
    int32_t open[SIZE_COUNT] = {0};
    uint64_t starts = 0;
    for (uint32_t i = 1; i < SIZE_COUNT; i++) {
        if (s[i]) continue;
        open[i] = 1;
        starts += k_shares[i].start;
    }
    // No entry is open, so there is nothing to fill, and the division by starts below would have a
    // zero divisor.
    if (starts == 0) return;
    // Too little room for the starts, so each is scaled down. A total of 15872 is half of 31744,
    // which gives the value stack 2048 instead of 4096. With no leftover at all the open entries
    // stay 0, and the caller refuses them.
    if (starts > leftover) {
        for (uint32_t i = 1; i < SIZE_COUNT; i++)
            if (open[i]) size[i] = (uint64_t)k_shares[i].start * leftover / starts;
    } else {
        uint64_t rest = leftover - starts;
        for (uint32_t i = 1; i < SIZE_COUNT; i++)
            if (open[i]) size[i] = k_shares[i].start;
        // Spread the rest by weight; entries that reach their cap drop out of later rounds.
        for (int32_t round = 0; round < 8 && rest >= 8; round++) {
            // Summed anew each round because capped entries drop out. With a total of 1048576 and
            // nothing else given, the first round fills the remembered set to 16384 and the root
            // stack to 8192, so the second divides by 37 instead of 42.
            uint64_t weights = 0;
            for (uint32_t i = 1; i < SIZE_COUNT; i++)
                if (open[i] && (k_shares[i].cap == 0 || size[i] < k_shares[i].cap)) weights += k_shares[i].weight;
            // Every open entry is at its cap; the rest of the total stays unassigned.
            if (weights == 0) break;
            uint64_t spent = 0;
            for (uint32_t i = 1; i < SIZE_COUNT; i++) {
                if (!open[i] || (k_shares[i].cap && size[i] >= k_shares[i].cap)) continue;
                uint64_t add = rest * k_shares[i].weight / weights;
                if (k_shares[i].cap) add = LUMO_MIN(add, (uint64_t)k_shares[i].cap - size[i]);
                size[i] += add;
                spent += add;
            }
            if (spent == 0) break;
            rest -= spent;
        }
    }
    for (uint32_t i = 1; i < SIZE_COUNT; i++)
        if (open[i]) s[i] = (uint32_t)LUMO_MIN(size[i], (uint64_t)0xFFFFFFF8u);
}

// Turns the configured sizes into the ones the machine uses, each a multiple of 8 except the
// total. A null config counts as all zeros. There are two modes: without a total, missing entries
// get fixed defaults; with one, they share what is left of it.
void as3vm_gc_sizes(Lumo *player, LumoPlayerGCSizes *out, const LumoPlayerConfig *config) {
    uint32_t s[8];
    // The copy relies on gc_sizes holding its words in SIZE_ order. The eighth word has no SIZE_
    // value and passes through to the result unchanged.
    if (config)
        memcpy(s, &config->gc_sizes, sizeof s);
    else
        memset(s, 0, sizeof s);
    int32_t consistent = 1;
    // The old heap gets no default here and may stay 0, since the non-zero check applies only when
    // a total is given. The remembered set and grey list follow the young heap: a young size of
    // 40000 gives both 20000.
    if (s[SIZE_TOTAL] == 0) {
        if (!s[SIZE_VALUE_STACK]) s[SIZE_VALUE_STACK] = 16384;
        if (!s[SIZE_YOUNG]) s[SIZE_YOUNG] = 8192;
        if (!s[SIZE_REMEMBERED]) s[SIZE_REMEMBERED] = LUMO_MAX(8192u, s[SIZE_YOUNG] / 2);
        if (!s[SIZE_GREY]) s[SIZE_GREY] = LUMO_MAX(16384u, s[SIZE_YOUNG] / 2);
        if (!s[SIZE_ROOT_STACK]) s[SIZE_ROOT_STACK] = 2048;
    } else {
        // Summed in 64 bits, as six 32-bit sizes can overflow 32 bits and would then seem to fit
        // the total.
        uint64_t given = 0;
        for (uint32_t i = 1; i < SIZE_COUNT; i++) given += s[i];
        if (given > s[SIZE_TOTAL]) consistent = 0;
        else share_total(s);
    }
    // Rounds down to whole 8-byte values, so the sum cannot grow past the total. This must come
    // before the zero check: a given size of 7 becomes 0 and is refused when there is a total.
    for (uint32_t i = 1; i < SIZE_COUNT; i++) s[i] &= ~7u;
    if (s[SIZE_TOTAL] != 0)
        for (uint32_t i = 1; i < SIZE_COUNT; i++)
            if (s[i] == 0) consistent = 0;
    if (!consistent) {
        lumo_report(player, LUMO_ERROR_STARTUP, k_inconsistent_sizes);
        lumo_raise(player, LUMO_ERROR_STARTUP);
    }
    memcpy(out, s, sizeof s);
}

// ---------------------------------------------------------------------------------------------------------
// Handles

// Takes a slot as as3vm_handle_list_take does and gives its block too.
static As3Value *take_slot(As3Vm *vm, As3HandleBlock **list, As3Value value, As3HandleBlock **out_block) {
    // Reuses a free slot before making a block. The value must be non-zero, since a zero slot
    // counts as free, and free_count lets full blocks be skipped without a scan.
    for (As3HandleBlock *b = *list; b; b = b->next) {
        if (b->free_count == 0) continue;
        for (uint32_t i = 0; i < AS3_HANDLE_BLOCK_SLOTS; i++) {
            if (b->slots[i] != 0) continue;
            b->slots[i] = value;
            b->changed = 1;
            b->free_count--;
            *out_block = b;
            return &b->slots[i];
        }
    }
    uint8_t *region = (uint8_t *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, AS3_HANDLE_BLOCK_REGION, 16,
                                                                 LUMO_MEM_AS3_HANDLES);
    // The arena is asked for only 16-byte alignment, so the block start is rounded up inside the
    // region. The region must therefore have room for the block plus the bytes skipped.
    As3HandleBlock *b = (As3HandleBlock *)(((uintptr_t)region + AS3_HANDLE_BLOCK_ALIGNMENT - 1) &
                                           ~(uintptr_t)(AS3_HANDLE_BLOCK_ALIGNMENT - 1));
    // Clears the slots and their generations together, so each slot starts free at generation 0.
    memset(b, 0, sizeof *b);
    b->vm = vm;
    b->next = *list;
    *list = b;
    // Slot 0 is filled directly below, hence one less than the full count.
    b->free_count = AS3_HANDLE_BLOCK_SLOTS - 1;
    b->changed = 1;
    b->slots[0] = value;
    *out_block = b;
    return &b->slots[0];
}

As3Value *as3vm_handle_list_take(As3Vm *vm, As3HandleBlock **list, As3Value value) {
    As3HandleBlock *block;
    return take_slot(vm, list, value, &block);
}

As3Value *as3vm_handle_alloc(As3Vm *vm, As3Value value, int32_t weak) {
    return as3vm_handle_list_take(vm, weak ? &vm->handles_weak : &vm->handles_strong, value);
}

As3Value *as3vm_register_finalizable(As3Vm *vm, As3Value object) {
    return as3vm_handle_list_take(vm, &vm->handles_finalizable, object);
}

// Compares addresses only and never reads through the handle, so a pointer that belongs to no
// block can be looked up too. The cost grows with the number of blocks in the list.
static As3HandleBlock *block_holding(As3HandleBlock *list, const As3Value *handle) {
    for (As3HandleBlock *b = list; b; b = b->next)
        if (handle >= b->slots && handle < b->slots + AS3_HANDLE_BLOCK_SLOTS) return b;
    return nullptr;
}

// Frees a strong or weak handle; the finalizable list is not searched. Null is ignored.
void as3vm_handle_release(As3Vm *vm, As3Value *handle) {
    if (!handle) return;
    As3HandleBlock *b = block_holding(vm->handles_weak, handle);
    if (!b) b = block_holding(vm->handles_strong, handle);
    // The zero test keeps a second release of a still empty slot from counting it free twice.
    // Raising the generation makes host references made before this release stop matching once the
    // slot is reused.
    if (b && *handle != 0) {
        b->free_count++;
        b->generations[handle - b->slots]++;
    }
    *handle = 0;
}

// The generation goes into the low address bits, which are zero because of the slot's alignment;
// the mask must not be wider than those bits.
uintptr_t as3vm_host_ref_make(As3Vm *vm, As3Value value, int32_t weak) {
    As3HandleBlock *b;
    As3Value *slot = take_slot(vm, weak ? &vm->handles_weak : &vm->handles_strong, value, &b);
    return (uintptr_t)slot | (b->generations[slot - b->slots] & AS3_HOST_REF_GENERATION_MASK);
}

As3Value *as3vm_host_ref_slot(As3Vm *vm, uintptr_t ref, int32_t *state) {
    As3Value *slot = (As3Value *)(ref & ~(uintptr_t)AS3_HOST_REF_GENERATION_MASK);
    // The block is found before the slot is read, so a foreign reference is never dereferenced.
    As3HandleBlock *b = block_holding(vm->handles_weak, slot);
    if (!b) b = block_holding(vm->handles_strong, slot);
    if (!b) {
        *state = AS3_HOST_REF_FOREIGN;
        return nullptr;
    }
    uint32_t generation = b->generations[slot - b->slots] & AS3_HOST_REF_GENERATION_MASK;
    // An empty slot means the value is gone; a differing generation means the slot was released
    // and now holds another value.
    if (*slot == 0 || generation != (ref & AS3_HOST_REF_GENERATION_MASK)) {
        *state = AS3_HOST_REF_FREED;
        return nullptr;
    }
    *state = AS3_HOST_REF_LIVE;
    return slot;
}

// ---------------------------------------------------------------------------------------------------------
// Creation and destruction

// The well-known strings by code (code 6 has no text); natives and the event system use the codes.
static const char *const k_well_known[AS3_WELL_KNOWN_LAST + 1] = {
    nullptr, "activate", "deactivate", "enterFrame", "render", "mouseLeave", nullptr, "added", "addedToStage",
    "cancel", "change", "close", "complete", "connect", "displaying", "exiting", "fullScreen", "id3", "init",
    "open", "removed", "removedFromStage", "resize", "scroll", "select", "soundComplete", "tabChildrenChange",
    "tabEnabledChange", "tabIndexChange", "unload", "click", "contextMenu", "doubleClick", "middleClick",
    "middleMouseDown", "middleMouseUp", "mouseDown", "mouseMove", "mouseOut", "mouseOver", "mouseUp",
    "mouseWheel", "rightClick", "rightMouseDown", "rightMouseUp", "rollOut", "rollOver", "timer",
    "timerComplete", "focusIn", "focusOut", "keyFocusChange", "mouseFocusChange", "keyDown", "keyUp",
    "textInput", "center", "justify", "left", "right", "advanced", "normal", "none", "pixel", "subpixel",
    "dynamic", "input", "add", "alpha", "darken", "difference", "erase", "hardlight", "invert", "layer",
    "lighten", "multiply", "overlay", "screen", "subtract", "B", "BL", "BR", "L", "R", "T", "TL", "TR", "",
    "low", "medium", "high", "best", "linear", "radial", "linearRGB", "rgb", "pad", "reflect", "repeat",
    "horizontal", "vertical", "round", "square", "bevel", "miter", "always", "auto", "never", "exactFit",
    "noBorder", "noScale", "showAll", "Error", "ArgumentError", "DefinitionError", "IllegalOperationError",
    "RangeError", "ReferenceError", "StackOverflowError", "TypeError", "VerifyError", "EOFError", "device",
    "embedded", "bold", "boldItalic", "italic", "regular", "full", "inner", "outer"};
// A text's position is its code, so inserting or removing an entry shifts all later codes. Texts
// must also be distinct, because equal ones intern to the same string, which would have its code
// set twice.
static_assert(sizeof k_well_known / sizeof k_well_known[0] == 132, "codes 0-131");

// An interned ASCII text (each byte one unit).
static As3InternedString *intern_ascii(As3Vm *vm, const char *text) {
    // Text beyond 64 characters is cut off without a report, so callers must stay within that
    // length.
    lumo_char16 units[64];
    int32_t n = 0;
    while (text[n] && n < 64) {
        // The cast through uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9,
        // where char is signed.
        units[n] = (lumo_char16)(uint8_t)text[n];
        n++;
    }
    return as3vm_intern_string(vm, n, units, 1);
}

// Usable only once the public namespace is set.
static As3QName *public_qname(As3Vm *vm, const char *text) {
    return as3vm_find_qname(vm, intern_ascii(vm, text), vm->public_namespace, 1);
}


As3Vm *as3vm_create(Lumo *player, const LumoPlayerConfig *config) {
    As3Vm *vm = (As3Vm *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3Vm), 16,
                                                         LUMO_MEM_AS3_MAINSTRUCT);
    memset(vm, 0, sizeof *vm);
    vm->call_timing_depth = -1;
    vm->player = player;
    as3vm_start_run(vm);
    // Set before the sizes are checked, so a failure from here on leaves a partly built record
    // reachable through the player, with its unset fields still zero.
    player->vm = vm;

    as3vm_gc_sizes(player, &vm->gc_sizes, config);

    vm->load_arena = lumo_arena_create(8192, 8192, player->heap);
    if (!vm->load_arena) lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);

    // Suspended before the collector is initialised; this function does not itself lift the
    // suspension.
    lumo_gc_set_suspended(vm, 1);
    if (!lumo_gc_init(vm, &vm->gc_sizes)) lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);

    uint32_t stack_bytes = vm->gc_sizes.value_stack;
    // The value stack grows downward: the live part is [top, base), the limit is the block's start.
    vm->stack_limit = (As3Value *)lumo_alloc(player, player, LUMO_MAX(stack_bytes, 8u), LUMO_MEM_AS3_STACK, LUMO_HERE);
    // Top equal to base means empty. The default 16384 bytes give 2048 values. A size of 0 still
    // allocates 8 bytes, but base then equals the limit and there is no usable slot.
    vm->stack_base = vm->stack_top = vm->stack_limit + stack_bytes / 8;
    vm->main_arena = player->arena;
    uint32_t root_bytes = vm->gc_sizes.root_stack;
    // Unlike the value stack, this one starts empty at the low end of its block, with root_end
    // just past the last slot.
    vm->root_base = vm->root_top =
        (As3Value *)lumo_alloc(player, player, LUMO_MAX(root_bytes, 8u), LUMO_MEM_GC_ROOTSTACK, LUMO_HERE);
    vm->root_end = vm->root_base + root_bytes / 8;
    vm->frame_pool = (As3Frame *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3Frame) * AS3_FRAME_POOL, 8,
                                                                 LUMO_MEM_AS3_STACK);

    // Name tables, the empty string and the public namespace.
    as3vm_names_init(vm);
    // Needs the name tables, and must precede every public_qname call below.
    vm->public_namespace = as3vm_find_namespace(vm, AS3_NS_PUBLIC, as3vm_intern_string(vm, 0, nullptr, 1));

    // Well-known strings: the code is kept in the interned string, the String value in the slot.
    for (uint32_t i = 0; i < AS3_WELL_KNOWN_STRINGS; i++) vm->well_known_strings[i] = 0;
    for (uint32_t code = 1; code <= AS3_WELL_KNOWN_LAST; code++) {
        if (!k_well_known[code]) continue;
        As3InternedString *s = intern_ascii(vm, k_well_known[code]);
        as3_interned_set_code(s, code);
        vm->well_known_strings[code] = as3_interned_value(s);
    }
    vm->next_event_type = AS3_FIRST_EVENT_TYPE_CODE;

    vm->default_font_name = intern_ascii(vm, "Times New Roman");
    vm->name_prototype = public_qname(vm, "prototype");
    vm->name_to_string = public_qname(vm, "toString");
    vm->name_value_of = public_qname(vm, "valueOf");
    vm->name_constructor = public_qname(vm, "constructor");
    vm->name_clone = public_qname(vm, "clone");
    vm->name_undefined = public_qname(vm, "undefined");
    vm->name_callee = public_qname(vm, "callee");
    vm->dirty_listeners = 1;
    vm->timer_list = AS3_NULL;
    vm->empty_tables[0] = as3_from_object(as3_empty_tables[0]);
    vm->empty_tables[1] = as3_from_object(as3_empty_tables[1]);

    static const char *const typeof_texts[AS3_TYPEOF_TEXTS] = {"opaque", "undefined", "boolean", "number",
                                                                "string", "function",  "object"};
    for (uint32_t i = 0; i < AS3_TYPEOF_TEXTS; i++) vm->typeof_texts[i] = lumo_new_static_string_bytes(vm, typeof_texts[i]);
    vm->empty_string = lumo_new_static_string_bytes(vm, "");
    static const char *const constant_texts[AS3_CONSTANT_STRINGS] = {"undefined", "null", "true", "false",
                                                                      "NaN", "0", "Infinity", "-Infinity"};
    for (uint32_t i = 0; i < AS3_CONSTANT_STRINGS; i++) as3vm_make_constant_string(vm, &vm->constant_strings[i], constant_texts[i]);

    vm->global_object = lumo_new_bare_object(vm, AS3_KIND_OBJECT);
    // Comes last, when the names, strings and global object above are in place.
    as3vm_create_builtins(vm);
    return vm;
}

// Releases what the record holds outside the player's arena. The record itself is in that arena
// and is not freed here, so its pointers are cleared to keep them from dangling. Null is ignored.
void as3vm_destroy(As3Vm *vm) {
    if (!vm) return;
    Lumo *player = vm->player;
    lumo_gc_shutdown(vm);
    as3vm_free_argument_blocks(vm);
    // The name lists of namespace-set resolutions are otherwise freed only by later resolutions.
    as3vm_release_temp_names(vm, vm->last_temp_names, UINTPTR_MAX);
    vm->last_temp_names = 0;
    lumo_free(player, vm->stack_limit);
    lumo_free(player, vm->root_base);
    vm->stack_base = vm->stack_top = vm->stack_limit = nullptr;
    vm->root_base = vm->root_top = vm->root_end = nullptr;
    if (vm->load_arena) lumo_arena_destroy(vm->load_arena);
    vm->load_arena = nullptr;
    // The name and class tables live on the player's heap, with the names made at run time; everything
    // else they point to is in the arena.
    as3vm_names_destroy(vm);
    lumo_free(player, vm->class_map.slots);
    lumo_ptrmap_free(player, &vm->scene_map);
    if (vm->frame_scripts) lumo_free(player, vm->frame_scripts);
    vm->frame_scripts = nullptr;
    vm->frame_script_count = 0;
    vm->class_map.slots = nullptr;
    // The player may already refer to another machine, which must then stay in place.
    if (player->vm == vm) player->vm = nullptr;
}
