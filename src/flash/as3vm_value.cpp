// Value constructors and the permanent objects.
#include <math.h>

#include "as3vm_gc.h"
#include "lumo_strings.h"

// ---- permanent objects ----
// Every player of the process shares them, on whatever thread it runs: they are made once, in the image,
// and never written again.

#define AS3_PERMANENT_HEADER(kind, extra) {(kind), AS3_GC_PERMANENT, (extra), 0, {{1, 0}}}

// Makes script values in two kinds of memory: the collected heap, through the allocator, and
// permanent storage, either static data or the player's arena. A heap constructor fills in the
// header and fields before anything else is allocated, because a collection may read the object
// from then on. A string takes two steps, the character block and then the String record that
// refers to it; permanent strings follow the same two steps in the arena.
As3ObjectHeader as3_null_object = AS3_PERMANENT_HEADER(AS3_KIND_NULL, 0);
As3ObjectHeader as3_undefined_object = AS3_PERMANENT_HEADER(AS3_KIND_UNDEFINED, 0);
As3ObjectHeader as3_false_object = AS3_PERMANENT_HEADER(AS3_KIND_BOOLEAN, 0);
As3ObjectHeader as3_true_object = AS3_PERMANENT_HEADER(AS3_KIND_BOOLEAN, 1);
alignas(16) As3Number as3_nan_object = {{AS3_KIND_NUMBER, AS3_GC_PERMANENT, 0, 0, {{2, 0}}}, NAN};
alignas(16) As3Number as3_infinity_object = {{AS3_KIND_NUMBER, AS3_GC_PERMANENT, 0, 0, {{2, 0}}}, INFINITY};
const As3Value as3_boolean_values[2] = {AS3_FALSE, AS3_TRUE};
const uint32_t lumo_float_nan_bits = 0x7FC00000u;
const uint64_t lumo_double_nan_bits = 0x7FF8000000000000ull;
const uint64_t lumo_double_infinity_bits = 0x7FF0000000000000ull;
const uint64_t lumo_double_negative_infinity_bits = 0xFFF0000000000000ull;

// An empty property table: capacity 2 (one empty pair), count 0, shared.
typedef struct As3StaticTable {
    As3ValueArray table;
    // Must follow the 32-byte head directly, because as3_array_values takes the words after the
    // head as the pairs.
    As3Value pair[2];
} As3StaticTable;
// The header's count (its first half) is the capacity in value words.
#define AS3_EMPTY_TABLE \
    {{{AS3_KIND_VALUE_ARRAY, AS3_GC_PERMANENT, 2, 0, {{2, 0}}}, 0, 0, 0, 0}, {AS3_NONE, AS3_UNDEFINED}}
// Capacity 2 gives the probe mask 0, so every hash lands on the one pair, and its empty key ends a
// lookup at once. The extra byte 2 is AS3_TABLE_SHARED: an insertion copies the table instead of
// writing to it.
alignas(16) static As3StaticTable empty_tables[2] = {AS3_EMPTY_TABLE, AS3_EMPTY_TABLE};
As3ValueArray *const as3_empty_tables[2] = {&empty_tables[0].table, &empty_tables[1].table};

// ---- helpers ----

static inline void set_header(As3ObjectHeader *h, uint32_t kind, uint32_t size, uint32_t traced) {
    // The gc byte is left alone: it belongs to the allocator, and as3vm_new_trait_object tests its
    // AS3_GC_OLD bit after this call. size and traced are stored in 16 bits, so neither may exceed
    // 65535.
    h->kind = (uint8_t)kind;
    h->extra = 0;
    h->spare = 0;
    h->words.size = (uint16_t)size;
    h->words.traced = (uint16_t)traced;
}

// ---- numbers ----

As3Value lumo_box_number(As3Vm *vm, double value) {
    As3Number *n = (As3Number *)lumo_gc_alloc(vm, AS3_NUMBER_WORDS);
    set_header(&n->header, AS3_KIND_NUMBER, AS3_NUMBER_WORDS, 0);
    n->value = value;
    return as3_from_object(n);
}

As3Value lumo_make_number(As3Vm *vm, double value) {
    // The range test is negated so that NaN, which fails both comparisons, is boxed along with
    // values out of range. It also keeps the cast below defined. A whole number survives the cast
    // and back, so 3.0 becomes the word 6, while 2.5 is boxed.
    if (!(value >= -2147483648.0 && value < 4294967296.0)) return lumo_box_number(vm, value);
    int64_t t = (int64_t)value;
    if ((double)t == value) return as3_from_small_int(t);  // -0 gives 0
    return lumo_box_number(vm, value);
}

As3Value lumo_make_number_floor(As3Vm *vm, double value) {
    if (!(value >= -2147483648.0 && value < 4294967296.0)) return lumo_box_number(vm, value);
    int64_t t = (int64_t)value;
    // The cast truncates toward zero, which is already the floor of a positive value; a negative
    // fraction needs one less: -2.5 truncates to -2 and becomes -3.
    if ((double)t != value) t -= value < 0 ? 1 : 0;
    return as3_from_small_int(t);
}

// ---- strings ----

As3Value lumo_new_string_data(As3Vm *vm, const lumo_char16 *units, int32_t length) {
    uint32_t n = length > 0 ? (uint32_t)length : 0;
    uint32_t words = as3_chars_words(n);
    As3Chars *c = (As3Chars *)lumo_gc_alloc(vm, words);
    c->header.kind = AS3_KIND_CHARS;
    c->header.extra = 0;
    c->header.spare = 0;
    c->header.count = words;
    c->length = n;
    // With null units the text is left for the caller to fill, as lumo_new_string_utf8 does; only
    // the length and the terminator are set here.
    if (units) memcpy(c->units, units, (size_t)n * 2);
    c->units[n] = 0;
    return as3_from_object(c);
}

As3Value lumo_new_string_object(As3Vm *vm, As3Value chars) {
    // The allocation may collect and move a young block, so chars is rooted across it and read
    // back from the root stack.
    as3vm_root_push(vm, chars);
    As3String *s = (As3String *)lumo_gc_alloc(vm, AS3_STRING_WORDS);
    chars = as3vm_root_pop(vm);
    set_header(&s->header, AS3_KIND_STRING, AS3_STRING_WORDS, 1);
    s->chars = 0;
    lumo_gc_store(vm, &s->header, &s->chars, chars);
    return as3_from_object(s);
}

As3Value lumo_new_string_utf16(As3Vm *vm, const lumo_char16 *text, int32_t length) {
    if (length == -1) length = text ? (int32_t)lumo_wcslen(text) : 0;
    return lumo_new_string_object(vm, lumo_new_string_data(vm, text, length));
}

As3Value lumo_new_string_utf8z(As3Vm *vm, const char *text) {
    lumo_char16 buffer[64];
    int32_t n = text ? lumo_utf8_to_utf16(buffer, 64, text, -1, '?', 1) : 0;
    if (n < 0) n = 0;
    if (n > 63) n = 63;
    return lumo_new_string_utf16(vm, buffer, n);
}

As3Value lumo_new_string_utf8(As3Vm *vm, const char *text, int32_t length) {
    lumo_char16 buffer[256];
    // Valid UTF-8 never yields more UTF-16 units than it has bytes, so length + 1 has room for a
    // short text and its terminator.
    int32_t capacity = length >= 0 && length < 255 ? length + 1 : 256;
    int32_t n = length == 0 || !text ? 0 : lumo_utf8_to_utf16(buffer, capacity, text, length, '?', 0);
    if (n >= 0) return lumo_new_string_utf16(vm, buffer, n);
    // Too long for the stack buffer: measure, then convert straight into the character block.
    n = lumo_utf8_to_utf16(nullptr, 0, text, length, '?', 0);
    if (n < 0) n = 0;
    As3Value chars = lumo_new_string_data(vm, nullptr, n);
    As3Chars *c = (As3Chars *)as3_to_object(chars);
    // The block has room for n + 1 units, so the text is converted in place. c is a raw pointer,
    // so its use must end before lumo_new_string_object allocates.
    int32_t written = lumo_utf8_to_utf16(c->units, n + 1, text, length, '?', 1);
    c->length = written < 0 ? 0 : (uint32_t)LUMO_MIN(written, n);
    c->units[c->length] = 0;
    return lumo_new_string_object(vm, chars);
}

// A permanent character block in the arena: the bytes widened one by one, or the UTF-16 units.
static As3Value permanent_chars(As3Vm *vm, const char *bytes, const lumo_char16 *units, uint32_t length,
                                uint32_t category) {
    Lumo *player = vm->player;
    uint32_t words = as3_chars_words(length);
    As3Chars *c = (As3Chars *)lumo_arena_alloc_aligned_tagged(player, player, (size_t)words * 8, 8, category);
    memset(c, 0, (size_t)words * 8);
    c->header.kind = AS3_KIND_CHARS;
    c->header.gc = AS3_GC_PERMANENT;
    c->header.count = words;
    c->length = length;
    // Each byte passes through uint8_t so that it is not sign-extended: 0xE9 becomes the unit
    // 0x00E9, not 0xFFE9. Bytes are thus read as Latin-1, not decoded as UTF-8. The terminator
    // comes from the memset.
    for (uint32_t i = 0; i < length; i++) c->units[i] = bytes ? (lumo_char16)(uint8_t)bytes[i] : units[i];
    return as3_from_object(c);
}

static void set_permanent_string(As3String *s, As3Value chars) {
    memset(s, 0, sizeof *s);
    s->header.kind = AS3_KIND_STRING;
    s->header.gc = AS3_GC_PERMANENT;
    s->header.words.size = AS3_STRING_WORDS;
    s->header.words.traced = 1;
    s->chars = chars;
}

static As3Value static_string(As3Vm *vm, const char *bytes, const lumo_char16 *units, uint32_t length) {
    As3Value chars = permanent_chars(vm, bytes, units, length, LUMO_MEM_AS3_CONSTANT_STRING);
    As3String *s = (As3String *)lumo_arena_alloc_aligned_tagged(vm->player, vm->player, sizeof(As3String), 8,
                                                                LUMO_MEM_AS3_CONSTANT_STRINGREF);
    set_permanent_string(s, chars);
    return as3_from_object(s);
}

void as3vm_make_constant_string(As3Vm *vm, As3String *record, const char *text) {
    set_permanent_string(record, permanent_chars(vm, text, nullptr, (uint32_t)strlen(text),
                                                 LUMO_MEM_AS3_BUILTIN_CONSTANT_STRING));
}

As3Value lumo_new_static_string_bytes(As3Vm *vm, const char *text) {
    return static_string(vm, text, nullptr, (uint32_t)strlen(text));
}

As3Value lumo_new_static_string_utf16(As3Vm *vm, const lumo_char16 *text) {
    return static_string(vm, nullptr, text, (uint32_t)lumo_wcslen(text));
}

// The pointer leads into the character block itself, so it holds only until a collection may move
// or free that block. Callers must go by the length, not a terminator: a slice of 2 units in a
// block holding abcd gives 2, and the next unit is c.
const lumo_char16 *as3vm_string_units(As3Value string, int32_t *out_length) {
    *out_length = 0;
    if (!as3_is_object(string) || as3_kind_of(string) != AS3_KIND_STRING) return nullptr;
    As3String *s = (As3String *)as3_to_object(string);
    if (!as3_is_object(s->chars)) return nullptr;
    As3Chars *c = (As3Chars *)as3_to_object(s->chars);
    // A slice's text is the start of its block; the block may hold more units that later slices claimed.
    if (s->header.words.size == AS3_STRING_SLICE_WORDS && s->header.extra != AS3_STRING_MARK_INTERNED)
        *out_length = (int32_t)as3_small_int(((As3StringSlice *)s)->length);
    else
        *out_length = (int32_t)c->length;
    return c->units;
}

// ---- arrays and objects ----

As3Value lumo_new_array_storage(As3Vm *vm, uint32_t capacity, int32_t count) {
    As3ValueArray *a = (As3ValueArray *)lumo_gc_alloc(vm, capacity + 4);
    a->header.kind = AS3_KIND_VALUE_ARRAY;
    a->header.extra = 0;
    a->header.spare = 0;
    a->header.count = capacity;
    // A negative count makes the collector trace all capacity words, yet the loop below fills none
    // of them then, so the caller must fill them before the next allocation.
    a->count = count;
    a->with_start = 0;
    a->weak_link = 0;
    a->extra = 0;
    // The used words read undefined until the caller fills them, so a collection never sees garbage.
    uint32_t used = count > 0 ? LUMO_MIN((uint32_t)count, capacity) : 0;
    As3Value *values = as3_array_values(a);
    for (uint32_t i = 0; i < used; i++) values[i] = AS3_UNDEFINED;
    return as3_from_object(a);
}

As3Value lumo_new_bare_object(As3Vm *vm, uint32_t kind) {
    As3TraitObject *o = (As3TraitObject *)lumo_gc_alloc_remembered(vm, AS3_TRAIT_HEAD_WORDS);
    set_header(&o->header, kind, AS3_TRAIT_HEAD_WORDS, 0);
    o->traits = nullptr;
    o->call_or_hash = 0;
    o->kind_word = 0;
    // Many objects can start with this one table, since its shared flag makes the first insertion
    // give the object a copy.
    o->table = as3_from_object(as3_empty_tables[AS3_EMPTY_TABLE_OBJECTS]);
    return as3_from_object(o);
}

As3Value as3vm_new_trait_object(As3Vm *vm, uint32_t kind, uint32_t words, uint32_t traced,
                                const As3Value *slot_template) {
    if (words < AS3_TRAIT_HEAD_WORDS) words = AS3_TRAIT_HEAD_WORDS;
    // Traced words are counted from the end of the object, so this limit keeps them out of the
    // head.
    if (traced > words - AS3_TRAIT_HEAD_WORDS) traced = words - AS3_TRAIT_HEAD_WORDS;
    As3TraitObject *o = (As3TraitObject *)lumo_gc_alloc(vm, words);
    set_header(&o->header, kind, words, traced);
    o->traits = nullptr;
    o->call_or_hash = 0;
    o->kind_word = 0;
    o->table = 0;
    As3Value *slots = (As3Value *)(o + 1);
    // With 8 words and 2 traced there are 3 slots, and the barrier loop below covers slots 1 and
    // 2.
    uint32_t slot_count = words - AS3_TRAIT_HEAD_WORDS;
    if (slot_template)
        memcpy(slots, slot_template, (size_t)slot_count * 8);
    else
        memset(slots, 0, (size_t)slot_count * 8);
    // The copy bypassed the barrier; an object that landed in the old heap catches up here.
    if (o->header.gc & AS3_GC_OLD)
        for (uint32_t i = slot_count - traced; i < slot_count; i++) lumo_gc_barrier(vm, &o->header, slots[i]);
    return as3_from_object(o);
}

As3Value lumo_new_private_namespace(As3Vm *vm) {
    As3Namespace *ns = (As3Namespace *)lumo_gc_alloc(vm, AS3_NAMESPACE_WORDS);
    set_header(&ns->header, AS3_KIND_NAMESPACE, AS3_NAMESPACE_WORDS, 0);
    // Has to come after set_header, which clears the extra byte.
    ns->header.extra = AS3_NAMESPACE_KIND_PRIVATE;
    ns->next = nullptr;
    ns->uri = nullptr;
    return as3_from_object(ns);
}
