// The interpreter loop: one switch over the opcode unit of the converted code, each case a few lines,
// the slower work in named helpers below; exception dispatch to the body's handlers; returns.
//
// Conventions of the loop:
//   - sp points at the top value of the operand stack (one below the operand base when it is empty);
//   - every handler moves pc past its opcode unit before anything can raise, so the position an exception
//     is searched at lies inside the raising instruction or just after it; a handler entry covers the
//     instructions starting in [from, to), which is the test from < position <= to;
//   - a call's result goes to the scratch slot above the operand stack (rooted) and is copied down;
//   - heap values are re-read from their stack slots after anything that may allocate.
#include "as3vm_interp.h"

#include <math.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "lumo_alloc.h"
#include "as3vm_opcodes.h"
#include "as3vm_ops.h"
#include "as3vm_props.h"
#include "as3vm_verify.h"
#include "lumo_config.h"
#include "lumo_frame.h"
#include "lumo_platform.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_registry.h"

// Small helpers of the hot paths, inlined into the loop whatever the compiler's size heuristics say.
// Optimised builds only: unoptimised ones would give each inlined copy its own stack space, and the
// loop's frame would grow past what nested calls may take of the machine stack.
#if (defined(__GNUC__) || defined(__clang__)) && defined(NDEBUG)
#define AS3_HOT inline __attribute__((always_inline))
#else
#define AS3_HOT inline
#endif

namespace {

// ---- value tests ----

AS3_HOT int32_t is_kind(As3Value v, uint32_t kind) { return as3_is_object_word(v) && as3_kind_of(v) == kind; }
AS3_HOT int32_t is_high_object(As3Value v) { return as3_is_object_word(v) && as3_kind_of(v) >= AS3_KIND_ARRAY; }
AS3_HOT int32_t is_missing(As3Value v) { return v == AS3_UNDEFINED || v == AS3_NULL; }
AS3_HOT int32_t is_number(As3Value v) { return as3_is_small_int(v) || is_kind(v, AS3_KIND_NUMBER); }
AS3_HOT double number_value(As3Value v) {
    return as3_is_small_int(v) ? (double)as3_small_int(v) : ((As3Number *)as3_to_object(v))->value;
}
inline int32_t is_callable(As3Value v) {
    if (!as3_is_object_word(v)) return 0;
    uint32_t k = as3_kind_of(v);
    return k >= AS3_KIND_METHOD && k < AS3_KIND_ARRAY;
}
AS3_HOT As3Value truth(int32_t b) { return b ? AS3_TRUE : AS3_FALSE; }

// ---- numbers and slots without a call ----

// A Number object in the nursery (lumo_box_number's work, inline).
AS3_HOT As3Value box_number(As3Vm *vm, double d) {
    As3Number *n = (As3Number *)lumo_gc_alloc(vm, AS3_NUMBER_WORDS);
    n->header.kind = AS3_KIND_NUMBER;
    n->header.extra = 0;
    n->header.spare = 0;
    n->header.words.size = AS3_NUMBER_WORDS;
    n->header.words.traced = 0;
    n->value = d;
    return as3_from_object(n);
}

// lumo_make_number, inline: integral values in the small-integer range (-0 included) become small
// integers, everything else a Number object.
AS3_HOT As3Value make_number(As3Vm *vm, double d) {
    if (d >= -2147483648.0 && d < 4294967296.0) {
        int64_t t = (int64_t)d;
        if ((double)t == d) return as3_from_small_int(t);
    }
    return box_number(vm, d);
}

AS3_HOT As3Value make_int(As3Vm *, int32_t i) { return as3_from_small_int(i); }

// An integer result of arithmetic on two small integers: small when in range, else a Number object.
AS3_HOT As3Value make_integer(As3Vm *vm, int64_t i) {
    return i >= AS3_SMALL_INT_MIN && i <= AS3_SMALL_INT_MAX ? as3_from_small_int(i) : box_number(vm, (double)i);
}

// 1 when both values are integers of the 31-bit range, the integers of the rules that give an integer
// product or remainder of zero as +0.
AS3_HOT int32_t both_int31(As3Value a, As3Value b) { return as3_is_int31(a) && as3_is_int31(b); }

// The value of the slot at at: a Number slot holds a raw double, any other a value word.
AS3_HOT As3Value slot_at(As3Vm *vm, const uint8_t *at, int32_t number) {
    if (number) {
        double x;
        memcpy(&x, at, 8);
        return make_number(vm, x);
    }
    As3Value v;
    memcpy(&v, at, 8);
    return v;
}

// as3vm_get_slot_value, inline.
AS3_HOT As3Value slot_value(As3Vm *vm, As3Value object, uint32_t slot) {
    As3TraitObject *o = as3_trait_object(object);
    const As3SlotDescriptor *d = &o->traits->slots[slot];
    return slot_at(vm, (const uint8_t *)o + d->offset, d->type && d->type == vm->core_classes[AS3_CORE_NUMBER]);
}

// 1 when coercing the value to the class leaves it as it is and needs no call (as3vm_interp.h).
AS3_HOT int32_t coerces_unchanged(As3Vm *vm, As3Value v, As3Class *cls) { return as3vm_coerces_unchanged(vm, v, cls); }

// An integer index: a small integer, or a Number holding an integral value within the 32-bit range.
inline int32_t integer_index(As3Value v, int64_t *out) {
    if (as3_is_small_int(v)) {
        *out = as3_small_int(v);
        return 1;
    }
    if (!is_kind(v, AS3_KIND_NUMBER)) return 0;
    double d = number_value(v);
    if (!(d >= -2147483648.0 && d <= 4294967295.0) || d != floor(d)) return 0;
    *out = (int64_t)d;
    return 1;
}

// The element index of a property key for the Array fast paths: small integers, integral Numbers of 0 to
// 2^32 - 1 (read as signed 32-bit) and, when strings count, Strings spelling an index. -1 when the key is
// no such index (or, for get and set, outside 0 to 2^31 - 1).
inline int64_t key_index(As3Value key, int32_t strings) {
    if (as3_is_small_int(key)) return as3_small_int(key);
    if (!as3_is_object_word(key)) return -1 - ((int64_t)1 << 40);
    uint32_t kind = as3_kind_of(key);
    if (kind == AS3_KIND_NUMBER) {
        double d = ((As3Number *)as3_to_object(key))->value;
        if (!(d >= 0 && d <= 4294967295.0) || d != floor(d)) return -1 - ((int64_t)1 << 40);
        return (int64_t)(int32_t)(uint32_t)d;
    }
    if (strings && kind == AS3_KIND_STRING) {
        int32_t i = as3vm_parse_array_index(key);
        return i >= 0 ? i : -1 - ((int64_t)1 << 40);
    }
    return -1 - ((int64_t)1 << 40);
}
const int64_t k_no_index = -1 - ((int64_t)1 << 40);
// key_index with the small integers of element loops taken inline.
AS3_HOT int64_t element_index(As3Value key, int32_t strings) {
    return as3_is_small_int(key) ? as3_small_int(key) : key_index(key, strings);
}

// A receiver whose dense elements the fast paths may read: an Array, a Vector or a sequence instance
// with its storage in place.
AS3_HOT int32_t has_dense_storage(As3Value v) {
    if (!is_kind(v, AS3_KIND_ARRAY)) return 0;
    As3ObjectHeader *h = as3_to_object(v);
    if (h->words.size < AS3_ARRAY_WORDS) return 0;
    As3Value s = ((As3ArrayObject *)h)->storage;
    return as3_is_object_word(s) && as3_kind_of(s) == AS3_KIND_VALUE_ARRAY;
}

// ---- small helpers of the handlers ----

// The class of a class object whose defining script has not run (its class traits have no chain yet).
AS3_HOT As3Class *uninitialised_class(As3Value v) {
    if (!is_kind(v, AS3_KIND_CLASS_OBJECT)) return nullptr;
    As3Traits *t = as3_trait_object(v)->traits;  // as3vm_class_of_class_object, inline
    As3Class *cls = t ? t->owner : nullptr;
    return cls && cls->class_traits && !cls->class_traits->scope_chain ? cls : nullptr;
}

// Runs the defining script of the class object held in *slot (a rooted slot); 0 with an exception.
int32_t initialise_class_in(As3Vm *vm, As3Value *slot) {
    As3Class *cls = uninitialised_class(*slot);
    if (!cls) return 1;
    as3vm_init_class_script(vm, cls);
    return !vm->pending_exception;
}

inline As3ScopeStack scopes_of(const As3Frame *f) {
    As3ScopeStack s = {f->scope_base, f->scope_top, f->with_marker, f->scope_base[-1]};
    return s;
}

// The global scope: the first element of the captured outer chain, else the first scope this frame
// pushed; 0 when there is neither.
inline As3Value global_scope(const As3Frame *f) {
    As3ValueArray *chain = (As3ValueArray *)as3_to_object(f->scope_base[-1]);
    if (chain->count > 0) return as3_array_values(chain)[0];
    return f->scope_top > f->scope_base ? f->scope_base[0] : 0;
}

// A run-time multiname record's parts, taken from the operand stack (the name on top of the namespace),
// turned into a name operand. Returns the new top, or null when a part is unusable (a ToString that raised,
// a namespace part that is no Namespace).
As3Value *resolve_runtime(As3Vm *vm, As3Value word, As3Value *sp, int32_t adding, As3Value *out) {
    const As3RuntimeName *record = as3_runtime_name(word);
    As3InternedString *name = record->name;
    if (!name) {
        // A String is its own text: the conversion is for everything else.
        As3Value s = is_kind(*sp, AS3_KIND_STRING) ? *sp : as3vm_to_string(vm, *sp);
        if (s == AS3_NONE || !is_kind(s, AS3_KIND_STRING)) return nullptr;
        *sp = s;  // kept where the collector sees it (it holds a run-time name made of it)
        name = as3vm_intern_string_object(vm, s, adding ? AS3_INTERN_RUN_TIME : AS3_INTERN_FIND);
        sp--;
    }
    if (record->ns == AS3_RUNTIME_NS_FROM_STACK) {
        As3Value ns = *sp--;
        if (!is_kind(ns, AS3_KIND_NAMESPACE)) return nullptr;
        As3QName *q = name ? as3vm_find_qname(vm, name, (As3Namespace *)as3_to_object(ns), adding) : nullptr;
        *out = q ? (As3Value)(uintptr_t)q : (As3Value)AS3_NAME_NONE;
        return sp;
    }
    *out = as3vm_resolve_name(vm, name, record->ns, adding);
    return sp;
}

// Number of run-time parts a name operand takes from the operand stack.
inline uint32_t runtime_parts(As3Value word) {
    if (!as3_is_runtime_name(word)) return 0;
    const As3RuntimeName *r = as3_runtime_name(word);
    return (r->name ? 0u : 1u) + (r->ns == AS3_RUNTIME_NS_FROM_STACK ? 1u : 0u);
}
// The fast-path form: the name from the stack, the namespace part fixed.
AS3_HOT int32_t is_late_name(As3Value word) {
    if (!as3_is_runtime_name(word)) return 0;
    const As3RuntimeName *r = as3_runtime_name(word);
    return r->name == nullptr && r->ns != AS3_RUNTIME_NS_FROM_STACK;
}

// The record a call's error context is named after when the callee leaves an exception without naming
// itself: the method record of a method or closure (permanent), or null; functions are "(anonymous)".
struct CalleeName {
    As3Value callee;  // a method record or 0
    int32_t function;
};
inline CalleeName callee_name(As3Value callee) {
    CalleeName n = {0, 0};
    if (!as3_is_object_word(callee)) return n;
    switch (as3_kind_of(callee)) {
    case AS3_KIND_METHOD: n.callee = callee; break;
    case AS3_KIND_METHOD_CLOSURE: n.callee = as3_method_value(((As3MethodClosure *)as3_to_object(callee))->method); break;
    case AS3_KIND_FUNCTION: n.function = 1; n.callee = callee; break;
    default: break;
    }
    return n;
}
void name_context_after_call(As3Vm *vm, CalleeName n) {
    if (vm->error_context.method_name || !n.callee) return;
    if (n.function) {
        static const lumo_char16 k_anonymous[] = {'(', 'a', 'n', 'o', 'n', 'y', 'm', 'o', 'u', 's', ')'};
        vm->error_context.method_name = k_anonymous;
        vm->error_context.method_name_length = 11;
        return;
    }
    as3vm_context_from_callee(vm, n.callee);
}

// ---- enumeration ----

inline As3PropertyTable *table_of(As3Value object) { return as3_table(as3_trait_object(object)->table); }

inline const lumo_char16 *dontenum_flags(const As3PropertyTable *t) {
    return as3_is_object_word(t->extra) ? ((const As3Chars *)as3_to_object(t->extra))->units : nullptr;
}

// The next counted index after index: own pairs of an object of kind 20 or above, then (with elements)
// the dense elements of an Array; 0 when none is left.
uint32_t next_index(As3Value object, uint32_t index, int32_t elements) {
    if (!as3_is_trait_object(object)) return 0;
    As3PropertyTable *t = table_of(object);
    uint32_t pairs = as3_table_capacity(t) / 2;
    const As3Value *words = as3_table_pairs(t);
    const lumo_char16 *flags = dontenum_flags(t);
    for (uint32_t i = index; i < pairs; i++) {
        As3Value key = words[2 * i];
        if (key == AS3_NONE || key == AS3_DELETED || as3_is_trait_ref(words[2 * i + 1])) continue;
        if (flags && flags[i]) continue;
        return i + 1;
    }
    if (!elements || !has_dense_storage(object)) return 0;
    As3ValueArray *s = as3_array_storage(object);
    uint32_t first = index > pairs ? index - pairs : 0;
    for (uint32_t j = first; (int64_t)j < s->count; j++)
        if (as3_array_values(s)[j] != AS3_ARRAY_HOLE) return pairs + 1 + j;
    return 0;
}

// A table key as a value: a QName key gives its local name, an interned-name key its String.
As3Value key_value(As3Value key) {
    if ((key & AS3_TAG_MASK) != AS3_TAG_NAME) return key;
    const As3InternedString *s = (const As3InternedString *)(uintptr_t)(key - 3);
    if (s->header.kind == AS3_KIND_STRING && s->header.extra == AS3_STRING_MARK_INTERNED &&
        s->chars == as3_from_object(&s->text))
        return as3_interned_value(s);
    return as3_interned_value(as3_key_qname(key)->name);
}

// nextname (name 1) and nextvalue (name 0) of an index.
As3Value enumerated(As3Value object, int64_t index, int32_t name) {
    As3Value nothing = name ? AS3_NULL : AS3_UNDEFINED;
    if (index < 1 || !as3_is_trait_object(object)) return nothing;
    As3PropertyTable *t = table_of(object);
    int64_t pairs = as3_table_capacity(t) / 2;
    if (index <= pairs) {
        const As3Value *w = as3_table_pairs(t) + 2 * (index - 1);
        if (w[0] == AS3_NONE || w[0] == AS3_DELETED) return nothing;
        if (as3_is_trait_ref(w[1])) return name ? AS3_NULL : AS3_UNDEFINED;
        return name ? key_value(w[0]) : w[1];
    }
    if (!has_dense_storage(object)) return nothing;
    As3ValueArray *s = as3_array_storage(object);
    int64_t j = index - pairs - 1;
    if (j >= s->count) return nothing;
    As3Value e = as3_array_values(s)[j];
    if (e == AS3_ARRAY_HOLE) return nothing;
    return name ? as3_from_small_int((int32_t)j) : e;
}

// ---- typeof ----

As3Value type_of(As3Vm *vm, As3Value v) {
    uint32_t text = 6;  // "object"
    if (as3_is_small_int(v)) {
        text = 3;
    } else if (!as3_is_object_word(v)) {
        text = 0;  // names and QNames: "opaque"
    } else {
        switch (as3_kind_of(v)) {
        case AS3_KIND_UNDEFINED: text = 1; break;
        case AS3_KIND_BOOLEAN: text = 2; break;
        case AS3_KIND_NUMBER: text = 3; break;
        case AS3_KIND_STRING: text = 4; break;
        case AS3_KIND_METHOD:
        case AS3_KIND_METHOD_CLOSURE:
        case AS3_KIND_FUNCTION: text = 5; break;
        default: break;
        }
    }
    return vm->typeof_texts[text];
}

// ---- arithmetic slow paths ----

// ToNumber of both operands in the given order (b first unless a_first); 0 when one raised.
int32_t numbers_of(As3Vm *vm, As3Value *sp, int32_t a_first, double *a, double *b) {
    if (a_first) return as3vm_to_double(vm, sp[-1], a) && as3vm_to_double(vm, sp[0], b);
    return as3vm_to_double(vm, sp[0], b) && as3vm_to_double(vm, sp[-1], a);
}
// ToInt32 of a value, small integers and Numbers (constants of 2^26 and above among them) without a call.
AS3_HOT int32_t int32_of(As3Vm *vm, As3Value v, int32_t *out) {
    if (as3_is_small_int(v)) {
        *out = as3_small_int32(v);
        return 1;
    }
    if (is_kind(v, AS3_KIND_NUMBER)) {
        *out = (int32_t)as3vm_double_to_uint32(((As3Number *)as3_to_object(v))->value);
        return 1;
    }
    return as3vm_to_int32(vm, v, out);
}
int32_t ints_of(As3Vm *vm, As3Value *sp, int32_t a_first, int32_t *a, int32_t *b) {
    if (a_first) return int32_of(vm, sp[-1], a) && int32_of(vm, sp[0], b);
    return int32_of(vm, sp[0], b) && int32_of(vm, sp[-1], a);
}

inline int32_t is_date(As3Vm *vm, As3Value v) {
    As3Class *date = vm->core_classes[AS3_CORE_DATE];
    return date && is_high_object(v) && as3vm_class_of_object(v) == date;
}

// add beyond two numbers: the value, or none with the context to raise in *context.
As3Value add_slow(As3Vm *vm, As3Value *sp, const char **context) {
    As3Value a = sp[-1], b = sp[0];
    if (is_kind(a, AS3_KIND_STRING) || is_kind(b, AS3_KIND_STRING) || is_date(vm, a) || is_date(vm, b)) {
        *context = as3_ctx_add_concatenation;
        return as3vm_concat(vm, a, b);
    }
    if (as3_is_object_word(a) && as3_is_object_word(b) && as3_kind_of(a) >= 40 && as3_kind_of(b) >= 40) return a;
    if (is_high_object(b)) {
        As3Value p = as3vm_to_primitive(vm, b);
        if (p == AS3_NONE) {
            *context = as3_ctx_add_numbers;
            return AS3_NONE;
        }
        sp[0] = p;
    }
    if (is_high_object(sp[-1])) {
        As3Value p = as3vm_to_primitive(vm, sp[-1]);
        if (p == AS3_NONE) {
            *context = as3_ctx_add_numbers;
            return AS3_NONE;
        }
        sp[-1] = p;
    }
    if (is_kind(sp[-1], AS3_KIND_STRING) || is_kind(sp[0], AS3_KIND_STRING)) {
        *context = as3_ctx_add_concatenation;
        return as3vm_concat(vm, sp[-1], sp[0]);
    }
    double x, y;
    if (!numbers_of(vm, sp, 0, &x, &y)) {
        *context = as3_ctx_add_numbers;
        return AS3_NONE;
    }
    return make_number(vm, x + y);
}

// The comparison a < b as the less-than operation gives it: true, false, undefined or none.
inline As3Value less_than(As3Vm *vm, As3Value a, As3Value b) {
    if (as3_is_small_int(a) && as3_is_small_int(b)) return truth(as3_small_int(a) < as3_small_int(b));
    if (is_number(a) && is_number(b)) {
        double x = number_value(a), y = number_value(b);
        if (x != x || y != y) return AS3_UNDEFINED;
        return truth(x < y);
    }
    return as3vm_less_than(vm, a, b);
}

// ---- the type operand of coerce, astype and istype ----

// The class of a type operand (flag 6: the class; 7: the multiname, looked up through the scope chain),
// or null after raising the error of the instruction (istype uses its own texts).
As3Class *type_operand(As3Vm *vm, As3Frame *f, uint32_t flag, As3Value word, As3Value *scratch, int32_t istype) {
    if (flag == AS3_TYPE_FLAG_CLASS) return (As3Class *)(uintptr_t)word;
    As3ScopeStack s = scopes_of(f);
    As3Value v = as3vm_get_scope_property(vm, &s, word);
    if (v == AS3_NONE) {
        if (!vm->pending_exception || true)
            as3vm_throw_error_context(vm, AS3_REFERENCE_ERROR, word,
                                      istype ? as3_ctx_istype_class_not_found : as3_ctx_class_not_found);
        return nullptr;
    }
    *scratch = v;
    As3Class *cls = as3vm_class_of_class_object(v);
    if (!cls) {
        as3vm_throw_error_context(vm, AS3_REFERENCE_ERROR, word, istype ? as3_ctx_istype_non_class_for : as3_ctx_non_class_for);
        return nullptr;
    }
    if (!initialise_class_in(vm, scratch)) return nullptr;
    return cls;
}

// ---- object creation ----

// The place of the layout of the newobject instruction at pc: its code unit's number, scattered.
static_assert(AS3_LITERAL_SHAPES == 64, "literal_place gives six bits");
AS3_HOT uint32_t literal_place(const uint16_t *pc) {
    return (uint32_t)(((uint64_t)((uintptr_t)pc >> 1) * 0x9E3779B97F4A7C15ull) >> 58);
}

// The layout kept for the newobject instruction at pc of n pairs (pair: the first name) when it was made
// from the same permanent Strings, else null.
As3LiteralShape *literal_shape(As3Vm *vm, const uint16_t *pc, const As3Value *pair, uint32_t n) {
    As3LiteralShape *s = &vm->literal_shapes[literal_place(pc)];
    if (s->pc != pc || s->pairs != n) return nullptr;
    for (uint32_t i = 0; i < n; i++)
        if (pair[2 * i] != s->keys[i]) return nullptr;
    return s;
}

// Keeps the layout of the object that the newobject instruction at pc made (names: the QName of each
// pair), when its table can be copied as words: its names all permanent Strings, its table small, without
// don't-enumerate flags, weak keys or deleted pairs, its keys QNames of permanent names.
void keep_literal_shape(As3Vm *vm, const uint16_t *pc, const As3Value *pair, uint32_t n, As3QName *const *names,
                        As3Value object) {
    if (n > AS3_LITERAL_PAIRS) return;
    for (uint32_t i = 0; i < n; i++)
        if (!as3_header_is_permanent(as3_to_object(pair[2 * i]))) return;
    As3PropertyTable *t = as3_table(as3_trait_object(object)->table);
    uint32_t words = as3_table_capacity(t);
    if (words > AS3_LITERAL_WORDS || t->extra || t->weak_link || (t->header.extra & (AS3_TABLE_SHARED | AS3_TABLE_HEAP_NAMES)))
        return;
    As3LiteralShape *s = &vm->literal_shapes[literal_place(pc)];
    As3LiteralShape kept;
    kept.pc = pc;
    kept.pairs = n;
    kept.words = words;
    kept.count = t->count;
    kept.extra = t->header.extra;
    kept.spare[0] = kept.spare[1] = kept.spare[2] = 0;
    const As3Value *w = as3_table_pairs(t);
    for (uint32_t i = 0; i < n; i++) {
        As3Value key = as3_qname_key(names[i]);
        if (as3_is_heap_name_key(key)) return;
        const As3Value *v = as3vm_table_find(as3_trait_object(object)->table, key);
        if (!v) return;
        kept.keys[i] = pair[2 * i];
        kept.names[i] = names[i];
        kept.at[i] = (uint16_t)(v - w);
    }
    // The other pairs (the names of the Object class's traits) are kept as they are when they hold no heap
    // reference: a key of a permanent name, a trait reference or undefined for a value.
    for (uint32_t j = 0; j < words; j += 2) {
        As3Value key = w[j], value = w[j + 1];
        kept.table[j] = key;
        kept.table[j + 1] = value;
        if (key == AS3_NONE) continue;
        uint32_t i = 0;
        while (i < n && kept.at[i] != j + 1) i++;
        if (i < n) {
            kept.table[j + 1] = AS3_UNDEFINED;
            continue;
        }
        if ((key & AS3_TAG_MASK) != AS3_TAG_NAME || key == AS3_DELETED || as3_is_heap_name_key(key) ||
            !(as3_is_trait_ref(value) || value == AS3_UNDEFINED))
            return;
    }
    *s = kept;
}

// newobject (the instruction at pc): a plain object with a fresh table for the pairs below sp (n pairs),
// kept in *out. A run with the names of the layout kept for the instruction copies that layout's table.
int32_t new_object(As3Vm *vm, const uint16_t *pc, As3Value *sp, uint32_t n, As3Value *out) {
    As3Value *pair = sp - 2 * (int64_t)n + 1;
    if (const As3LiteralShape *s = literal_shape(vm, pc, pair, n)) {
        // The same names as the general path's run that made the layout, which its table's words hold: the
        // values stored through the barrier, the names' key notes made as insertion makes them.
        as3vm_root_push(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
        As3Value table = lumo_new_array_storage(vm, s->words, 0);
        As3Value object = as3vm_root_pop(vm);
        As3PropertyTable *t = as3_table(table);
        As3Value *w = as3_table_pairs(t);
        memcpy(w, s->table, (size_t)s->words * 8);
        t->count = s->count;
        t->header.extra = s->extra;
        for (uint32_t i = 0; i < n; i++) {
            // The key's note changes nothing once the name records this QName or several.
            As3QName *q = s->names[i];
            uint64_t noted = q->name->qname_cache;
            if (noted != (uint64_t)(uintptr_t)q && noted != 1) as3vm_note_qname_key(q);
            lumo_gc_store(vm, &t->header, &w[s->at[i]], pair[2 * i + 1]);
        }
        // A fresh object, no prototype and without a hash yet: no property-cache entry names it.
        As3TraitObject *o = as3_trait_object(object);
        lumo_gc_store(vm, &o->header, &o->table, table);
        *out = object;
        return 1;
    }
    As3Class *object_class = vm->core_classes[AS3_CORE_OBJECT];
    uint32_t filled = 0;
    if (object_class && object_class->instance_traits) {
        As3PropertyTable *t = as3_table(object_class->instance_traits->property_hash);
        const As3Value *w = as3_table_pairs(t);
        for (uint32_t i = 0; i < as3_table_capacity(t) / 2; i++)
            if (w[2 * i] != AS3_NONE && w[2 * i] != AS3_DELETED) filled++;
    }
    uint32_t want = (filled + n) * 5 / 4, pairs = 4;
    while (pairs < want) pairs *= 2;
    *out = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    as3vm_object_copy_table(vm, *out, 2 * pairs);
    As3QName *names[AS3_LITERAL_PAIRS];
    for (uint32_t i = 0; i < n; i++) {
        if (!is_kind(pair[2 * i], AS3_KIND_STRING)) {
            as3vm_set_error_text(vm, as3_ctx_object_name_not_string);
            as3vm_throw_error(vm, AS3_TYPE_ERROR);
            return 0;
        }
        As3InternedString *s = as3vm_intern_string_object(vm, pair[2 * i], AS3_INTERN_RUN_TIME);
        As3QName *q = as3vm_find_qname(vm, s, vm->public_namespace, 1);
        if (i < AS3_LITERAL_PAIRS) names[i] = q;
        as3vm_table_put_name(vm, *out, q, pair[2 * i + 1]);
    }
    keep_literal_shape(vm, pc, pair, n, names, *out);
    return 1;
}

// The traits of a catch scope for a handler's variable: the catch-scope class's, with the variable's name
// also leading to its one slot, so that code naming the variable finds it on the scope chain.
As3Traits *catch_traits(As3Vm *vm, As3Value var_name) {
    As3Class *holder = vm->core_classes[AS3_CORE_EXCEPTION_HOLDER];
    As3Traits *base = holder->instance_traits;
    if (!var_name || (var_name & AS3_TAG_MASK) != 0 || base->slot_count < 1) return base;
    As3QName *name = (As3QName *)(uintptr_t)var_name;
    for (As3CatchTraits *c = vm->catch_traits; c; c = c->next)
        if (c->name == name) return c->traits;
    Lumo *player = vm->player;
    const As3PropertyTable *from = as3_table(base->property_hash);
    uint32_t words = 8;
    while (words < 2 * as3_table_capacity(from) + 4) words *= 2;
    As3ValueArray *table = (As3ValueArray *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3ValueArray) + (size_t)words * 8,
                                                                           8, LUMO_MEM_AS3_CLASS_TRAITS_PROPERTYHASH);
    memset(table, 0, sizeof *table);
    table->header.kind = AS3_KIND_VALUE_ARRAY;
    table->header.gc = AS3_GC_PERMANENT;
    table->header.extra = from->header.extra;
    table->header.count = words;
    As3Value *pairs = as3_array_values(table);
    for (uint32_t i = 0; i < words; i += 2) {
        pairs[i] = AS3_NONE;
        pairs[i + 1] = AS3_UNDEFINED;
    }
    As3Value tagged = as3_from_object(table);
    const As3Value *old_pairs = as3_table_pairs((As3PropertyTable *)from);
    for (uint32_t i = 0; i < as3_table_capacity(from); i += 2) {
        As3Value key = old_pairs[i];
        if ((key & AS3_TAG_MASK) != AS3_TAG_NAME || key == AS3_NONE || key == AS3_DELETED) continue;
        as3vm_table_add_name(tagged, as3_key_qname(key), old_pairs[i + 1]);
    }
    if (!as3vm_table_find(tagged, as3_qname_key(name))) as3vm_table_add_name(tagged, name, as3_slot_ref(0));
    size_t size = sizeof(As3Traits) + sizeof(As3SlotDescriptor) * (base->slot_count - 1);
    As3Traits *t = (As3Traits *)lumo_arena_alloc_aligned_tagged(player, player, size, 8, LUMO_MEM_AS3_CLASS_TRAITS_SLOTTABLE);
    memcpy(t, base, size);
    t->property_hash = tagged;
    As3CatchTraits *c = (As3CatchTraits *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3CatchTraits), 8,
                                                                         LUMO_MEM_AS3_CLASS_TRAITS_SLOTTABLE);
    c->name = name;
    c->traits = t;
    c->next = vm->catch_traits;
    vm->catch_traits = c;
    return t;
}

// An instance of traits bound to them and their table.
As3Value new_bound_instance(As3Vm *vm, As3Traits *t) {
    As3Value v = lumo_new_instance(vm, t, 0);
    As3TraitObject *o = as3_trait_object(v);
    o->traits = t;
    o->call_or_hash = 0;
    o->table = t->property_hash ? t->property_hash : as3_from_object(as3_empty_tables[AS3_EMPTY_TABLE_OBJECTS]);
    return v;
}

// newactivation: an instance of the body's activation traits, else a plain object.
As3Value new_activation(As3Vm *vm, As3MethodBody *body) {
    As3Traits *t = body->activation_traits;
    if (!t) return lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    As3Value v = lumo_new_instance(vm, t, 0);
    As3TraitObject *o = as3_trait_object(v);
    o->traits = t;
    o->call_or_hash = 0;
    o->table = t->property_hash ? t->property_hash : as3_from_object(as3_empty_tables[AS3_EMPTY_TABLE_OBJECTS]);
    return v;
}

// ---- exception dispatch ----

// The class an exception entry catches, resolved by its name once when the loader found none.
As3Class *handler_type(As3Vm *vm, As3ExceptionEntry *e) {
    if (e->type || !e->type_name) return e->type;
    As3Value name = e->type_name;
    if ((name & AS3_TAG_MASK) == 0 && name) {
        e->type = as3vm_classmap_find(vm, (As3QName *)(uintptr_t)name);
    } else if ((name & AS3_TAG_MASK) == AS3_TAG_OBJECT && name != AS3_NAME_NONE) {
        e->type = as3vm_classmap_find_multiname(vm, name);
    }
    return e->type;
}

// The entry that catches the exception at the position, or null.
As3ExceptionEntry *find_handler(As3Vm *vm, As3MethodBody *body, uint32_t position, As3Value exception) {
    for (uint32_t i = 0; i < body->exception_count; i++) {
        As3ExceptionEntry *e = &body->exceptions[i];
        if (!(e->from < position && position <= e->to)) continue;
        if (!e->type_index) return e;
        // A typed entry catches only objects; one whose type names no class catches nothing.
        As3Class *type = handler_type(vm, e);
        if (type && is_high_object(exception) && as3vm_class_inherits(exception, type)) return e;
    }
    return nullptr;
}

// ---- inline caches ----
//
// Each entry remembers what one instruction (by its address) found for one receiver class or one scope
// chain, with what the answer rests on; an instruction keeps up to four such entries, the ways of the set
// its address selects:
//   - slots, getters, setters and methods of an object are fixed by its traits: the trait references of
//     any table of an object with those traits are the traits' own, so the traits alone guard the answer;
//   - a name found through the global scripts (getlex, findpropstrict, findproperty) rests on the captured
//     chain (an immutable array), the traits of the local scopes and the VM's lookup epoch, which moves
//     when the global name table changes.
// The entries' heap values (script objects, chains) are collector roots (as3vm_visit_inline_cache).

enum {
    IC_NONE = 0,
    IC_SLOT_GET,     // the slot of the receiver
    IC_GETTER,       // the getter (value: its method record)
    IC_METHOD,       // the method (value: its method record)
    IC_SLOT_SET,     // the slot of the receiver, untyped and writable
    IC_TYPED_SET,    // the slot of the receiver, typed: stored through the coercing store
    IC_SETTER,       // the setter (value: its method record)
    // the receiver's traits have no trait of the name: the access is the general one, without a fill
    IC_NO_TRAIT,
    // a primitive receiver whose class's traits lack the name, which its class's prototype holds as an own
    // value: guard[1] the class, guard[2] the public QName (callproperty only)
    IC_PROTOTYPE_VALUE,
    // a coerce to a class of instances that objects of these traits (and of the kind in reserved[0]) pass
    // unchanged
    IC_COERCE,
    // scope-chain lookups: the holder is a local scope (by index) or an object (value)
    IC_LEX_SLOT,
    IC_LEX_METHOD,
    IC_LEX_HOLDER,
    IC_LEX_LOCAL_SLOT,
    IC_LEX_LOCAL_METHOD,
    IC_LEX_LOCAL_HOLDER,
    IC_LEX_CONSTANT  // the value itself (a built-in class object of the global object)
};
enum { IC_MAX_SCOPES = 2 };

static_assert(AS3_INLINE_CACHE_ENTRIES / AS3_INLINE_CACHE_WAYS <= 256, "a set's number fits an opcode unit's high byte");

// The first way of the set of the instruction at pc: the set its address selects, whose number its opcode
// unit's high byte keeps from the first fill on (0 before, which finds nothing of it). The opcodes whose
// instructions have entries take no other high byte.
// A set is 256 bytes, so the high byte in place is the set's byte offset.
static_assert(sizeof(As3InlineCacheEntry) * AS3_INLINE_CACHE_WAYS == 256, "a set's offset is its number times 256");
AS3_HOT As3InlineCacheEntry *ic_set(As3Vm *vm, const uint16_t *pc) {
    return (As3InlineCacheEntry *)(void *)((uint8_t *)vm->inline_cache.entries + (*pc & 0xFF00u));
}

// The way that an entry of the instruction for the guard (guard[0]) takes: the one holding it already,
// else a free one, else the ways of a full set in turn. The instruction's unit takes its set's number.
As3InlineCacheEntry *ic_way(As3Vm *vm, const uint16_t *pc, const void *guard) {
    uintptr_t h = (uintptr_t)pc;
    h = ((h >> 1) ^ (h >> 12)) & (AS3_INLINE_CACHE_ENTRIES / AS3_INLINE_CACHE_WAYS - 1);
    uint16_t unit = (uint16_t)((*pc & 0xFF) | (h << 8));
    if (*pc != unit) *const_cast<uint16_t *>(pc) = unit;
    As3InlineCacheEntry *set = &vm->inline_cache.entries[h * AS3_INLINE_CACHE_WAYS], *free_way = nullptr;
    for (uint32_t w = 0; w < AS3_INLINE_CACHE_WAYS; w++) {
        if (set[w].pc == pc && set[w].guard[0] == guard) return &set[w];
        if (!set[w].pc && !free_way) free_way = &set[w];
    }
    return free_way ? free_way : &set[vm->inline_cache.victim++ % AS3_INLINE_CACHE_WAYS];
}

AS3_HOT As3Traits *traits_if_object(As3Value v) {
    return is_high_object(v) ? as3_trait_object(v)->traits : nullptr;
}

// The trait reference a name has in an object's table, or none.
inline As3Value trait_ref_of(As3Vm *vm, As3Value object, As3Value name) {
    As3Value *found = as3vm_table_find_name(vm, as3_trait_object(object)->table, name);
    if (!found || found == AS3_FOUND_AMBIGUOUS || !as3_is_trait_ref(*found)) return AS3_NONE;
    return *found;
}

// ---- natives run in the loop ----
// A few natives that inner loops call run here for the receivers and arguments they take as they are,
// exactly as their own code would run them: an Array's length and its push of one value, a String's
// length and its charCodeAt of a small-integer index, and Math's functions of one number. The member
// entry of an instruction notes which one it found (reserved[1]).

}  // namespace
AS3_NATIVE(as3_Array_get_length);
AS3_NATIVE(as3_Array_push);
AS3_NATIVE(as3_String_get_length);
AS3_NATIVE(as3_String_charCodeAt);
AS3_NATIVE(as3_Function_call);
AS3_NATIVE(as3_Math_abs);
AS3_NATIVE(as3_Math_ceil);
AS3_NATIVE(as3_Math_cos);
AS3_NATIVE(as3_Math_floor);
AS3_NATIVE(as3_Math_sin);
AS3_NATIVE(as3_Math_sqrt);
namespace {

enum {
    SHORTCUT_NONE = 0,
    SHORTCUT_ARRAY_LENGTH,
    SHORTCUT_ARRAY_PUSH,
    SHORTCUT_STRING_LENGTH,
    SHORTCUT_STRING_CHAR_CODE,
    SHORTCUT_MATH
};

struct MathNative {
    As3NativeFunction entry;
    double (*function)(double);
};
const MathNative k_math_natives[] = {{as3_Math_abs, fabs},     {as3_Math_ceil, ceil}, {as3_Math_cos, cos},
                                     {as3_Math_floor, floor}, {as3_Math_sin, sin},  {as3_Math_sqrt, sqrt}};

// The shortcut of a native method record (SHORTCUT_MATH + the function's index for Math's).
uint8_t shortcut_of(As3Value method) {
    As3NativeFunction entry = as3_value_method(method)->entry;
    if (entry == as3_Array_get_length) return SHORTCUT_ARRAY_LENGTH;
    if (entry == as3_Array_push) return SHORTCUT_ARRAY_PUSH;
    if (entry == as3_String_get_length) return SHORTCUT_STRING_LENGTH;
    if (entry == as3_String_charCodeAt) return SHORTCUT_STRING_CHAR_CODE;
    for (uint32_t i = 0; i < sizeof k_math_natives / sizeof k_math_natives[0]; i++)
        if (entry == k_math_natives[i].entry) return (uint8_t)(SHORTCUT_MATH + i);
    return SHORTCUT_NONE;
}

// Runs the shortcut on the receiver and the arguments (argv[0] the receiver): 1 with the result in
// *result (or an exception pending), 0 when the call must be made.
AS3_HOT int32_t run_shortcut(As3Vm *vm, uint32_t shortcut, As3Value *argv, uint32_t argc, As3Value *result) {
    if (shortcut == SHORTCUT_NONE) return 0;
    if (shortcut >= SHORTCUT_MATH) {
        if (argc != 1 || !is_number(argv[1])) return 0;
        *result = make_number(vm, k_math_natives[shortcut - SHORTCUT_MATH].function(number_value(argv[1])));
        return 1;
    }
    if (shortcut == SHORTCUT_STRING_CHAR_CODE) {
        // A small-integer index, or none (0): the unit, NaN outside the String.
        if (argc > 1 || !is_kind(argv[0], AS3_KIND_STRING) || (argc == 1 && !as3_is_small_int(argv[1]))) return 0;
        int32_t index = argc ? as3_small_int32(argv[1]) : 0, length = 0;
        const lumo_char16 *units = as3vm_string_units(argv[0], &length);
        *result = index < 0 || index >= length ? (As3Value)AS3_NAN : make_int(vm, units[index]);
        return 1;
    }
    if (shortcut == SHORTCUT_STRING_LENGTH) {
        if (argc != 0 || !is_kind(argv[0], AS3_KIND_STRING)) return 0;
        int32_t length = 0;
        as3vm_string_units(argv[0], &length);
        *result = make_int(vm, length);
        return 1;
    }
    if (!has_dense_storage(argv[0])) return 0;
    if (shortcut == SHORTCUT_ARRAY_PUSH) {
        if (argc != 1) return 0;
        if (as3_array_append(vm, argv[0], argv[1]) == AS3_NONE) return 1;  // refused: the exception is pending
    } else if (argc != 0) {
        return 0;
    }
    *result = make_int(vm, (int32_t)as3_array_length(argv[0]));
    return 1;
}

// f.call(this, i) of a method closure over String's charCodeAt, which the loop runs itself as above: the
// closure's receiver, else this, as as3vm_call_closure takes it. argv[0] is f; 1 with the result.
AS3_HOT int32_t run_call_shortcut(As3Vm *vm, const As3Value *argv, uint32_t argc, As3Value *result) {
    if (argc < 1 || argc > 2 || !is_kind(argv[0], AS3_KIND_METHOD_CLOSURE)) return 0;
    const As3MethodClosure *closure = (const As3MethodClosure *)as3_to_object(argv[0]);
    if (closure->method->entry != as3_String_charCodeAt) return 0;
    As3Value args[2] = {closure->receiver != AS3_NONE ? closure->receiver : argv[1], argc == 2 ? argv[2] : 0};
    return run_shortcut(vm, SHORTCUT_STRING_CHAR_CODE, args, argc - 1, result);
}

// How a member entry's method is called (reserved[2]): through the call path, in the loop that calls it,
// or in that loop with a frame that needs nothing of set-up but its registers and its parameters' quick
// tests (no rest or arguments array, every declared parameter type among the tests the body holds), the
// body's record in guard[1].
enum { CALL_GENERAL = 0, CALL_IN_PLACE, CALL_DIRECT };
uint8_t call_form(As3Vm *vm, As3Method *m) {
    if (m->entry != as3vm_call_compiled || !m->body || !m->body->has_code) return CALL_GENERAL;
    As3MethodBody *body = m->body;
    if (!body->prepared) as3vm_prepare_body(vm, body);
    return body->setup_flags & (AS3_SETUP_FINISH | AS3_SETUP_CLASS_CHECKS) ? CALL_IN_PLACE : CALL_DIRECT;
}

// The class whose instance traits decide what a name gives on a receiver that is no object of kind 20
// or above (numbers, Strings, Booleans, method closures), or null.
AS3_HOT As3Class *primitive_class(const As3Vm *vm, As3Value v) {
    if (as3_is_small_int(v)) return vm->core_classes[AS3_CORE_NUMBER];
    if (!as3_is_object_word(v)) return nullptr;
    switch (as3_kind_of(v)) {
    case AS3_KIND_STRING: return vm->core_classes[AS3_CORE_STRING];
    case AS3_KIND_NUMBER: return vm->core_classes[AS3_CORE_NUMBER];
    case AS3_KIND_BOOLEAN: return vm->core_classes[AS3_CORE_BOOLEAN];
    case AS3_KIND_METHOD_CLOSURE: return vm->core_classes[AS3_CORE_METHOD_CLOSURE];
    default: return nullptr;
    }
}

// The traits a member entry is guarded by: an object's own (kind 20 and above), a primitive's class's.
AS3_HOT As3Traits *receiver_traits(const As3Vm *vm, As3Value v) {
    if (as3_is_object_word(v) && as3_kind_of(v) >= AS3_KIND_FUNCTION) return as3_trait_object(v)->traits;
    As3Class *c = primitive_class(vm, v);
    return c ? c->instance_traits : nullptr;
}

// 1 when the callee is Function's call, whose work the interpreter does itself.
inline int32_t is_function_call(As3Value callee) {
    if (!is_kind(callee, AS3_KIND_METHOD)) return 0;
    const As3Method *m = as3_value_method(callee);
    return m->entry == as3_Function_call && !m->receiver_check;
}

// How a slot read's entry reads the slot (reserved[3], the slot's offset in reserved[4..5]): a value word
// that may be a class not yet initialised, a raw double, a value word whose declared type admits no class
// object (read without that test), or through the slot table and the fusion probes (a getproperty whose
// code after it may fuse with the read, or another instruction). Entries of every other kind keep
// IC_READ_GENERAL there, so that the form alone tells a slot read that skips the rest.
enum { IC_READ_GENERAL = 0, IC_READ_WORD, IC_READ_DOUBLE, IC_READ_VALUE };
const uint16_t k_no_offset = 0;

uint8_t slot_read_form(const As3Vm *vm, const uint16_t *pc, const As3SlotDescriptor *d);

// The value of the slot a slot read's entry of form IC_READ_WORD, IC_READ_DOUBLE or IC_READ_VALUE names, as
// slot_value.
AS3_HOT As3Value ic_slot_read(As3Vm *vm, const As3InlineCacheEntry *e, As3Value object) {
    uint16_t offset;
    memcpy(&offset, &e->reserved[4], 2);
    return slot_at(vm, (const uint8_t *)as3_trait_object(object) + offset, e->reserved[3] == IC_READ_DOUBLE);
}

// Remembers what a member access found on a receiver with traits (a slot, getter, setter or method).
// setting: 0 a read, 1 a store, 2 an initialising store (const slots too, no setters). Receivers that are
// no objects of kind 32 or above are remembered for their methods and getters only, which their class's
// traits fix.
void ic_fill_member(As3Vm *vm, const uint16_t *pc, As3Value object, As3Value name, int32_t setting) {
    int32_t high = is_high_object(object);
    As3Traits *t = high ? as3_trait_object(object)->traits : receiver_traits(vm, object);
    if (!t || (!high && setting)) return;
    As3Value table = as3_is_trait_object(object) ? as3_trait_object(object)->table : t->property_hash;
    As3Value *found = table ? as3vm_table_find_name(vm, table, name) : nullptr;
    As3Value ref = found && found != AS3_FOUND_AMBIGUOUS && as3_is_trait_ref(*found) ? *found : (As3Value)AS3_NONE;
    if (ref == AS3_NONE && high && found != AS3_FOUND_AMBIGUOUS) {
        // No trait of the traits has the name (the object's own value, or nothing): every object of these
        // traits answers by its dynamic properties, which the general access reads.
        As3InlineCacheEntry *e = ic_way(vm, pc, t);
        memset(e, 0, sizeof *e);
        e->pc = pc;
        e->guard[0] = t;
        e->kind = IC_NO_TRAIT;
        vm->inline_cache.used = 1;
        return;
    }
    if (ref == AS3_NONE || (!high && as3_trait_ref_number(ref) >= 0)) return;
    int32_t n = as3_trait_ref_number(ref);
    uint8_t kind = IC_NONE;
    As3Value value = 0;
    uint32_t slot = 0;
    if (n >= 0) {
        if ((uint32_t)n >= t->slot_count) return;
        const As3SlotDescriptor *d = &t->slots[n];
        if (!setting) kind = IC_SLOT_GET;
        else if (d->state == AS3_SLOT_CONSTANT && setting != 2) return;
        else kind = d->type ? IC_TYPED_SET : IC_SLOT_SET;
        slot = (uint32_t)n;
    } else {
        uint32_t m = (uint32_t)~n;
        if (setting) {
            if (setting == 2 || m >= t->setter_count || !t->setters || !t->setters[m]) return;
            kind = IC_SETTER;
            value = as3_method_value(t->setters[m]);
        } else if (m < t->getter_count && t->getters && t->getters[m]) {
            kind = IC_GETTER;
            value = as3_method_value(t->getters[m]);
        } else if (m < t->method_count && is_kind(t->methods[m], AS3_KIND_METHOD)) {
            kind = IC_METHOD;
            value = t->methods[m];
        } else {
            return;
        }
    }
    As3InlineCacheEntry *e = ic_way(vm, pc, t);
    e->pc = pc;
    e->guard[0] = t;
    e->guard[1] = e->guard[2] = nullptr;
    e->value = value;
    e->slot = slot;
    e->kind = kind;
    e->reserved[1] = kind == IC_GETTER || kind == IC_METHOD ? shortcut_of(value) : (uint8_t)SHORTCUT_NONE;
    e->reserved[2] = kind == IC_METHOD ? call_form(vm, as3_value_method(value)) : (uint8_t)CALL_GENERAL;
    if (e->reserved[2] == CALL_DIRECT) e->guard[1] = as3_value_method(value)->body;
    e->reserved[3] = kind == IC_SLOT_GET ? slot_read_form(vm, pc, &t->slots[slot]) : (uint8_t)IC_READ_GENERAL;
    memcpy(&e->reserved[4], kind == IC_SLOT_GET ? &t->slots[slot].offset : &k_no_offset, 2);
    e->known = 0;
    vm->inline_cache.used = 1;
}

// The entry of this instruction for the guard, or null.
// The ways are tested one after the other without a loop (a loop's count and bound cost more than the
// tests of the ways it passes over).
static_assert(AS3_INLINE_CACHE_WAYS == 4, "ic_find tests four ways");
AS3_HOT const As3InlineCacheEntry *ic_find(As3Vm *vm, const uint16_t *pc, const void *guard) {
    const As3InlineCacheEntry *set = ic_set(vm, pc);
    if (set[0].guard[0] == guard && set[0].pc == pc) return &set[0];
    if (set[1].guard[0] == guard && set[1].pc == pc) return &set[1];
    if (set[2].guard[0] == guard && set[2].pc == pc) return &set[2];
    if (set[3].guard[0] == guard && set[3].pc == pc) return &set[3];
    return nullptr;
}

// ---- dynamic properties by place ----
// An IC_NO_TRAIT entry of a property read may also remember what the last plain object met held under
// the name: guard[1] the key word its table would hold (0: nothing remembered), guard[2] the name's
// interned string when the name is a multiname (the key's QName is then the only one of that local name,
// so no other key can match, which the string's QName cache still says), else null; slot the word of the
// key in the table plus 1, or 0 when the table lacked the key. Objects made by the same literal share
// their tables' layout, so the place serves each new one. Names and tables are never visited: a sweep
// that frees them clears every entry first.

// 1 and the value when the object's table holds the entry's key at the remembered place as a plain
// value that needs no binding nor class initialisation, or when the key it lacked is still missing from
// its table and on no prototype (undefined); 0 otherwise (the general read answers).
AS3_HOT int32_t ic_dynamic_read(As3Vm *vm, const As3InlineCacheEntry *e, As3Value object, As3Value *out) {
    As3Value key = (As3Value)(uintptr_t)e->guard[1];
    if (!key || as3_kind_of(object) != AS3_KIND_OBJECT) return 0;
    const As3InternedString *local = (const As3InternedString *)e->guard[2];
    if (local && local->qname_cache != (uint64_t)(key - 3)) return 0;
    As3Value table = as3_trait_object(object)->table;
    if (!as3_is_object(table)) return 0;
    uint32_t at = e->slot;
    if (!at) {
        const As3QName *q = (const As3QName *)(uintptr_t)(key - 3);
        if (as3vm_table_find_qname(table, q) || !as3vm_no_prototype_holds(vm, object, q)) return 0;
        *out = AS3_UNDEFINED;
        return 1;
    }
    As3PropertyTable *t = as3_table(table);
    if (at >= as3_table_capacity(t)) return 0;
    const As3Value *pairs = as3_table_pairs(t);
    if (pairs[at - 1] != key) return 0;
    As3Value v = pairs[at];
    if (v == AS3_NONE || as3_is_trait_ref(v) ||
        (as3_is_object(v) && (as3_kind_of(v) == AS3_KIND_METHOD || as3_kind_of(v) == AS3_KIND_CLASS_OBJECT)))
        return 0;
    *out = v;
    return 1;
}

// Remembers in the entry what the plain object's table holds under the name (the place of a plain value,
// or that the key is missing), when a key can match the name in one way only (a QName, or a multiname
// whose local name one QName keys); remembers nothing otherwise.
void ic_note_dynamic(As3Vm *vm, const As3InlineCacheEntry *entry, As3Value object, As3Value name) {
    As3InlineCacheEntry *e = const_cast<As3InlineCacheEntry *>(entry);
    e->guard[1] = e->guard[2] = nullptr;
    e->slot = 0;
    if (as3_kind_of(object) != AS3_KIND_OBJECT) return;
    As3Value table = as3_trait_object(object)->table;
    if (!as3_is_object(table)) return;
    As3Value *found = as3vm_table_find_name(vm, table, name);
    if (found == AS3_FOUND_AMBIGUOUS || (found && as3_is_trait_ref(*found))) return;
    const As3QName *q;
    const As3InternedString *local = nullptr;
    if ((name & AS3_TAG_MASK) == 0) {
        q = (const As3QName *)(uintptr_t)name;
    } else if ((name & AS3_TAG_MASK) == AS3_TAG_OBJECT && name != AS3_NAME_NONE) {
        // The lookup above expanded the multiname.
        local = as3vm_multiname_local_name(as3_word_multiname(name));
        if (!local || local->qname_cache <= 1) return;
        q = (const As3QName *)(uintptr_t)local->qname_cache;
    } else {
        return;
    }
    As3Value key = as3_qname_key(q);
    if (found && found[-1] != key) return;
    e->guard[1] = (const void *)(uintptr_t)key;
    e->guard[2] = local;
    e->slot = found ? (uint32_t)(found - as3_table_pairs(as3_table(table))) : 0;
}

// The member entry of this instruction for a receiver, or null.
AS3_HOT const As3InlineCacheEntry *ic_member(As3Vm *vm, const uint16_t *pc, As3Value object) {
    if (!is_high_object(object)) return nullptr;
    const As3InlineCacheEntry *e = ic_find(vm, pc, as3_trait_object(object)->traits);
    return e && e->kind < IC_PROTOTYPE_VALUE ? e : nullptr;
}

// The entry an initialising store of a compile-time name makes after the general store, unless the
// instruction holds one saying that the receiver's traits have no trait of the name (which would only be
// made again).
__attribute__((noinline)) void ic_fill_member_once(As3Vm *vm, const uint16_t *pc, As3Value object, As3Value name) {
    const As3InlineCacheEntry *e = ic_member(vm, pc, object);
    if (!e || e->kind != IC_NO_TRAIT) ic_fill_member(vm, pc, object, name, 2);
}

// The member entry of this instruction for a receiver that is no object of kind 32 or above: a method or
// getter of its traits, or a value of its class's prototype; null otherwise.
AS3_HOT const As3InlineCacheEntry *ic_member_primitive(As3Vm *vm, const uint16_t *pc, As3Value object) {
    const As3Traits *t = receiver_traits(vm, object);
    const As3InlineCacheEntry *e = t ? ic_find(vm, pc, t) : nullptr;
    if (!e || (e->kind != IC_METHOD && e->kind != IC_GETTER && e->kind != IC_PROTOTYPE_VALUE)) return nullptr;
    return e;
}

// 1 when the coerce at pc found before that objects of the value's traits and kind pass it unchanged.
AS3_HOT int32_t ic_coerce_passes(As3Vm *vm, const uint16_t *pc, As3Value v) {
    if (!is_high_object(v)) return 0;
    const As3InlineCacheEntry *e = ic_find(vm, pc, as3_trait_object(v)->traits);
    return e && e->kind == IC_COERCE && e->reserved[0] == as3_kind_of(v);
}

// 1 for a class whose coercion leaves an object as it is when the object is its instance or implements it
// (the type codes of as3vm_unchanged_as_instance: classes of instances and interfaces).
AS3_HOT int32_t is_instance_type(const As3Class *cls) {
    const uint64_t codes = 1ull << AS3_KIND_DICTIONARY | 1ull << AS3_KIND_OBJECT | 1ull << AS3_KIND_DISPATCHER |
                           1ull << AS3_KIND_CLASS_OBJECT | 1ull << AS3_KIND_INTERFACE;
    return cls->type_code < 64 && (codes >> cls->type_code & 1);
}

// Remembers that an object passed the coerce at pc to a class of instances unchanged: its traits (with its
// kind) decide what as3vm_is_instance answers.
void ic_fill_coerce(As3Vm *vm, const uint16_t *pc, As3Value v, const As3Class *cls) {
    uint32_t code = cls->type_code;
    if (!is_high_object(v) || !as3_trait_object(v)->traits || cls == vm->core_classes[AS3_CORE_OBJECT] ||
        (code != AS3_KIND_DICTIONARY && code != AS3_KIND_OBJECT && code != AS3_KIND_DISPATCHER &&
         code != AS3_KIND_CLASS_OBJECT && code != AS3_KIND_INTERFACE))
        return;
    As3Traits *t = as3_trait_object(v)->traits;
    As3InlineCacheEntry *e = ic_way(vm, pc, t);
    memset(e, 0, sizeof *e);
    e->pc = pc;
    e->guard[0] = t;
    e->kind = IC_COERCE;
    e->reserved[0] = (uint8_t)as3_kind_of(v);
    vm->inline_cache.used = 1;
}

// The value a prototype-value entry stands for: the word at its place in the holder's table, while no
// prototype's names moved since it was filled; none otherwise.
AS3_HOT As3Value ic_prototype_value(const As3Vm *vm, const As3InlineCacheEntry *e) {
    if (e->epoch != vm->inline_cache.prototype_epoch) return AS3_NONE;
    As3Value v = as3_table_pairs(as3_table(as3_trait_object(e->value)->table))[e->slot];
    return as3_is_trait_ref(v) ? (As3Value)AS3_NONE : v;
}

// Remembers that a primitive's property call finds the name on one of its class's prototypes, as an own
// value, its class's traits having no entry for it (the lookup of as3vm_get_property_value).
void ic_fill_prototype_value(As3Vm *vm, const uint16_t *pc, As3Value object, As3Value name) {
    As3Class *cls = primitive_class(vm, object);
    if (!cls || !cls->instance_traits || as3vm_table_find_name(vm, cls->instance_traits->property_hash, name)) return;
    As3QName *q = as3vm_public_qname(vm, name, 0);
    if (!q) return;
    As3Value key = as3_qname_key(q);
    for (As3Value proto = cls->prototype; as3_is_trait_object(proto); proto = as3vm_prototype_of_value(vm, proto)) {
        As3Value *found = as3vm_table_find(as3_trait_object(proto)->table, key);
        if (!found) continue;
        if (as3_is_trait_ref(*found)) return;
        As3InlineCacheEntry *e = ic_way(vm, pc, cls->instance_traits);
        e->pc = pc;
        e->guard[0] = cls->instance_traits;
        e->guard[1] = e->guard[2] = nullptr;
        e->value = proto;
        e->slot = (uint32_t)(found - as3_table_pairs(as3_table(as3_trait_object(proto)->table)));
        e->epoch = vm->inline_cache.prototype_epoch;
        e->kind = IC_PROTOTYPE_VALUE;
        e->reserved[1] = e->reserved[2] = e->reserved[3] = 0;
        e->known = 0;
        As3InlineCache *ic = &vm->inline_cache;
        ic->used = 1;
        vm->gc.inline_cache_marked = 0;  // marking visits the entries again
        if (lumo_gc_is_young(vm, as3_to_object(proto))) {
            if (ic->young_count < AS3_INLINE_CACHE_YOUNG) ic->young[ic->young_count] = (uint16_t)(e - ic->entries);
            ic->young_count++;
        }
        return;
    }
}

// ---- fused Number paths ----
// A typed Number field read by the arithmetic right after it, and a Number result stored by the
// setproperty right after it into a typed Number field, skip the Number object in between: the results
// and their representation are those of the two instructions run apart.

// 1 when the instruction at pc is a binary add, subtract, multiply or divide.
AS3_HOT int32_t is_fusable_arithmetic(const uint16_t *pc) {
    uint32_t op = *pc & 0xFF;
    return op == AS3_OP_add || op == AS3_OP_subtract || op == AS3_OP_multiply || op == AS3_OP_divide;
}

// The double of a typed Number slot; 0 for a slot of another type.
AS3_HOT int32_t number_slot(As3Vm *vm, As3Value object, uint32_t slot, double *out) {
    As3TraitObject *o = as3_trait_object(object);
    const As3SlotDescriptor *d = &o->traits->slots[slot];
    if (!d->type || d->type != vm->core_classes[AS3_CORE_NUMBER]) return 0;
    memcpy(out, (const uint8_t *)o + d->offset, 8);
    return 1;
}

// 1 when make_number gives the double as a small integer (-0 included).
AS3_HOT int32_t is_small_double(double x) {
    return x >= -2147483648.0 && x < 4294967296.0 && (double)(int64_t)x == x;
}

// 1 when the double is an integer of the 31-bit range (as3_is_int31 of what make_number gives).
AS3_HOT int32_t is_int31_double(double x) {
    return x >= (double)AS3_INT31_MIN && x <= (double)AS3_INT31_MAX && (double)(int32_t)x == x;
}

// The form of the result of the add, subtract or multiply of two small integers y (a value) and x (the
// double of a small integer) that gave r: make_number's (1), or a Number object's for a zero product that
// keeps its sign (0).
AS3_HOT int32_t integer_result_made(uint32_t op, As3Value y, double x, double r) {
    return op != AS3_OP_multiply || r != 0 || (as3_is_int31(y) && is_int31_double(x));
}

// The double of a typed Number slot when reading it would make a Number object (a value that is no small
// integer); 0 otherwise.
AS3_HOT int32_t boxed_number_slot(As3Vm *vm, As3Value object, uint32_t slot, double *out) {
    double x;
    if (!number_slot(vm, object, slot, &x) || is_small_double(x)) return 0;
    *out = x;
    return 1;
}

// The binary arithmetic at pc applied to two doubles (the caller checked is_fusable_arithmetic).
AS3_HOT double fused_arithmetic(const uint16_t *pc, double x, double y) {
    switch (*pc & 0xFF) {
    case AS3_OP_add: return x + y;
    case AS3_OP_subtract: return x - y;
    case AS3_OP_multiply: return x * y;
    default: return x / y;
    }
}

// ---- fused small-integer paths ----
// A pushbyte whose constant is the right operand of the comparison branch or the integer add or subtract
// right after it works on the value below without pushing the constant.

static_assert(AS3_OP_ifnge == AS3_OP_ifnlt + 3 && AS3_OP_ifge == AS3_OP_iflt + 3, "relational branch opcodes");

AS3_HOT int32_t is_relational_branch(uint32_t op) {
    return (op >= AS3_OP_ifnlt && op <= AS3_OP_ifnge) || (op >= AS3_OP_iflt && op <= AS3_OP_ifge);
}

// Whether a relational branch is taken for two integers, or two doubles (a NaN makes every comparison
// false, as the general comparison's undefined answer does).
template <typename T>
AS3_HOT int32_t branch_taken(uint32_t op, T x, T y) {
    switch (op) {
    case AS3_OP_iflt: return x < y;
    case AS3_OP_ifle: return x <= y;
    case AS3_OP_ifgt: return x > y;
    case AS3_OP_ifge: return x >= y;
    case AS3_OP_ifnlt: return !(x < y);
    case AS3_OP_ifnle: return !(x <= y);
    case AS3_OP_ifngt: return !(x > y);
    default: return !(x >= y);
    }
}

// The int operation at pc applied to two small integers (their low 32 bits): its result in *r and the
// instruction after it, or null when the instruction at pc is no binary int operation.
AS3_HOT const uint16_t *int_operation(const uint16_t *pc, As3Value a, As3Value b, As3Value *r) {
    uint32_t op = *pc & 0xFF;
    int32_t x = as3_small_int32(a), y = as3_small_int32(b);
    uint32_t ux = (uint32_t)x, uy = (uint32_t)y;
    switch (op) {
    case AS3_OP_add_i: *r = as3_from_small_int((int32_t)(ux + uy)); break;
    case AS3_OP_subtract_i: *r = as3_from_small_int((int32_t)(ux - uy)); break;
    case AS3_OP_multiply_i: *r = as3_from_small_int((int32_t)(ux * uy)); break;
    case AS3_OP_bitand: *r = as3_from_small_int(x & y); break;
    case AS3_OP_bitor: *r = as3_from_small_int(x | y); break;
    case AS3_OP_bitxor: *r = as3_from_small_int(x ^ y); break;
    case AS3_OP_lshift: *r = as3_from_small_int((int32_t)(ux << (uy & 31))); break;
    case AS3_OP_rshift: *r = as3_from_small_int(x >> (uy & 31)); break;
    case AS3_OP_urshift: *r = as3_from_small_int(ux >> (uy & 31)); break;
    default: return nullptr;
    }
    pc++;
    // An integer conversion right after leaves an int as it is (every result but urshift's is one).
    if ((*pc & 0xFF) == AS3_OP_convert_i && (op != AS3_OP_urshift || as3_is_int32(*r))) pc++;
    return pc;
}

// Past the Number conversions at pc, which leave a Number as it is.
AS3_HOT const uint16_t *past_number_conversions(const uint16_t *pc) {
    while ((*pc & 0xFF) == AS3_OP_convert_d) pc++;
    return pc;
}

// Internal opcodes, in values no instruction of the converter takes: the form that a register read or a
// Number constant takes in its opcode unit's low byte once its hint is worked out, plain (never fuses:
// no test) or probed (goes to the probe at once). The code keeps the original instruction's operands and
// length, and only the interpreter reads the code.
enum : uint8_t {
    AS3_OP_getlocal_plain = 0xd8,
    AS3_OP_getlocal_probed,
    AS3_OP_getlocal_1_plain,
    AS3_OP_getlocal_2_plain,
    AS3_OP_getlocal_3_plain,
    AS3_OP_getlocal_1_probed,
    AS3_OP_getlocal_2_probed,
    AS3_OP_getlocal_3_probed,
    AS3_OP_pushdouble_plain,
    AS3_OP_pushdouble_probed,
    // A register read whose operands fuse with a byte constant and the relational branch after it
    // (_branch), or with a byte constant and the add_i or subtract_i after it (_add): the high byte holds
    // the hint, the probe's way when the register holds no small integer.
    AS3_OP_getlocal_branch,
    AS3_OP_getlocal_1_branch,
    AS3_OP_getlocal_2_branch,
    AS3_OP_getlocal_3_branch,
    AS3_OP_getlocal_add,
    AS3_OP_getlocal_1_add,
    AS3_OP_getlocal_2_add,
    AS3_OP_getlocal_3_add,
    AS3_OP_INTERNAL_END
};
struct OriginalOpcode {
    uint8_t op[256];
};
constexpr OriginalOpcode make_original_opcode() {
    OriginalOpcode t{};
    for (uint32_t i = 0; i < 256; i++) t.op[i] = (uint8_t)i;
    t.op[AS3_OP_getlocal_plain] = t.op[AS3_OP_getlocal_probed] = AS3_OP_getlocal;
    for (uint32_t i = 0; i < 3; i++) {
        t.op[AS3_OP_getlocal_1_plain + i] = (uint8_t)(AS3_OP_getlocal_1 + i);
        t.op[AS3_OP_getlocal_1_probed + i] = (uint8_t)(AS3_OP_getlocal_1 + i);
    }
    t.op[AS3_OP_pushdouble_plain] = t.op[AS3_OP_pushdouble_probed] = AS3_OP_pushdouble;
    t.op[AS3_OP_getlocal_branch] = t.op[AS3_OP_getlocal_add] = AS3_OP_getlocal;
    for (uint32_t i = 0; i < 3; i++) {
        t.op[AS3_OP_getlocal_1_branch + i] = (uint8_t)(AS3_OP_getlocal_1 + i);
        t.op[AS3_OP_getlocal_1_add + i] = (uint8_t)(AS3_OP_getlocal_1 + i);
    }
    return t;
}
constexpr OriginalOpcode k_original_opcode = make_original_opcode();
// The instruction's own opcode, whatever internal form its unit took.
AS3_HOT uint32_t original_opcode(const uint16_t *pc) { return k_original_opcode.op[*pc & 0xFF]; }
// The internal form of the register read or Number constant whose opcode is op: probed or plain.
constexpr uint8_t internal_opcode(uint32_t op, bool probed) {
    if (op == AS3_OP_getlocal) return probed ? AS3_OP_getlocal_probed : AS3_OP_getlocal_plain;
    if (op == AS3_OP_pushdouble) return probed ? AS3_OP_pushdouble_probed : AS3_OP_pushdouble_plain;
    return (uint8_t)((probed ? AS3_OP_getlocal_1_probed : AS3_OP_getlocal_1_plain) + (op - AS3_OP_getlocal_1));
}

// Past a register read at pc, or null: the shape local_read reads, without reading the register.
AS3_HOT const uint16_t *past_local_read(const uint16_t *pc) {
    uint32_t op = original_opcode(pc);
    if (op >= AS3_OP_getlocal_0 && op <= AS3_OP_getlocal_3) return pc + 1;
    return op == AS3_OP_getlocal ? pc + 2 : nullptr;
}

// 1 when the code after a field read (pc past the getproperty) has a shape that one of the read's
// fusions with the arithmetic after it takes (the getproperty handler's probes, whatever the values).
int32_t slot_read_may_fuse(const uint16_t *pc) {
    const uint16_t *op = past_number_conversions(pc);
    if (is_fusable_arithmetic(op)) return 1;
    const uint16_t *after = past_local_read(op);
    if (!after) return 0;
    if ((*after & 0xFF) == AS3_OP_getproperty) return is_fusable_arithmetic(past_number_conversions(after + 2));
    after = past_number_conversions(after);
    if (is_fusable_arithmetic(after)) return 1;
    const uint16_t *after2 = past_local_read(after);
    const uint16_t *op1 = after2 ? past_number_conversions(after2) : nullptr;
    return op1 && is_fusable_arithmetic(op1) && is_fusable_arithmetic(past_number_conversions(op1 + 1));
}

uint8_t slot_read_form(const As3Vm *vm, const uint16_t *pc, const As3SlotDescriptor *d) {
    if ((*pc & 0xFF) != AS3_OP_getproperty || slot_read_may_fuse(pc + 2)) return IC_READ_GENERAL;
    const As3Class *type = d->type;
    if (!type) return IC_READ_WORD;
    if (type == vm->core_classes[AS3_CORE_NUMBER]) return IC_READ_DOUBLE;
    // Stores coerce to the slot's type, and a class object is an instance of Object and Class only.
    if (type == vm->core_classes[AS3_CORE_OBJECT] || type == vm->core_classes[AS3_CORE_CLASS] ||
        type->type_code == AS3_KIND_CLASS_OBJECT || type->type_code == AS3_KIND_INTERFACE)
        return IC_READ_WORD;
    return IC_READ_VALUE;
}

// A Number result (x; made: the form of make_number, else of a Number object) taken by the add,
// subtract, multiply or divide right after it whose other operand, the value below it at sp, is a number:
// those instructions are done here on the doubles, as many as follow so, and their last result is left for
// the caller to store. What each one computes and the form of its result are those of the instruction run
// on the value the one before would have pushed (a small integer where make_number gives one).
AS3_HOT const uint16_t *chain_arithmetic(const uint16_t *pc, As3Value **sp, double *x, int32_t *made) {
    while (is_fusable_arithmetic(pc)) {
        As3Value below = (*sp)[-1];
        if (!is_number(below)) break;
        double v = *x;
        int32_t small = *made && is_small_double(v);
        if (small) v = (double)(int64_t)v;  // -0 is the small integer 0
        uint32_t op = *pc & 0xFF;
        *x = fused_arithmetic(pc, number_value(below), v);
        // Two small integers take the integer paths, whose results have make_number's form but for the
        // zero products that keep their sign.
        *made = op == AS3_OP_divide || (small && as3_is_small_int(below) && integer_result_made(op, below, v, *x));
        (*sp)--;
        pc = past_number_conversions(pc + 1);
    }
    return pc;
}

// The register a getlocal at pc reads and the instruction after it, or null for another instruction.
AS3_HOT const uint16_t *local_read(const uint16_t *pc, const As3Value *locals, As3Value *out) {
    uint32_t op = original_opcode(pc);
    if (op >= AS3_OP_getlocal_0 && op <= AS3_OP_getlocal_3) {
        *out = locals[op - AS3_OP_getlocal_0];
        return pc + 1;
    }
    if (op != AS3_OP_getlocal) return nullptr;
    *out = locals[pc[1]];
    return pc + 2;
}

// The add, subtract, multiply or divide at pc applied to two numbers a and b, and the form of its result
// as the instruction gives it (*made: make_number's, else a Number object's). Two small integers take the
// integer paths, whose results have make_number's form but for the zero products that keep their sign.
AS3_HOT double pair_arithmetic(const uint16_t *pc, As3Value a, As3Value b, int32_t *made) {
    double y = number_value(b);
    double r = fused_arithmetic(pc, number_value(a), y);
    uint32_t op = *pc & 0xFF;
    *made = op == AS3_OP_divide || (as3_is_small_int(a) && as3_is_small_int(b) && integer_result_made(op, a, y, r));
    return r;
}

// The instructions that push a second operand for a register read (or a Number constant) before them to
// fuse with, by how they push it.
enum OperandForm : uint8_t { OPERAND_NONE, OPERAND_REGISTER, OPERAND_FIXED_REGISTER, OPERAND_BYTE, OPERAND_SHORT,
                             OPERAND_DOUBLE };
// What the instruction after two operands may do with them.
enum OperandUse : uint8_t { USE_NONE, USE_ARITHMETIC, USE_INT_OPERATION, USE_ELEMENT, USE_INDEX_PLUS_BYTE,
                            USE_ELEMENT_STORE, USE_IFLT = 8, USE_IFLE, USE_IFGT, USE_IFGE, USE_IFNLT, USE_IFNLE,
                            USE_IFNGT, USE_IFNGE };
struct OperandProbe {
    uint8_t form[256];  // OperandForm of each opcode
    uint8_t use[256];   // OperandUse of each opcode
};
constexpr OperandProbe make_operand_probe() {
    OperandProbe t{};
    t.form[AS3_OP_getlocal] = OPERAND_REGISTER;
    t.form[AS3_OP_getlocal_0] = t.form[AS3_OP_getlocal_1] = OPERAND_FIXED_REGISTER;
    t.form[AS3_OP_getlocal_2] = t.form[AS3_OP_getlocal_3] = OPERAND_FIXED_REGISTER;
    t.form[AS3_OP_pushbyte] = OPERAND_BYTE;
    t.form[AS3_OP_pushshort] = OPERAND_SHORT;
    t.form[AS3_OP_pushdouble] = OPERAND_DOUBLE;
    for (uint32_t i = AS3_OP_getlocal_plain; i < AS3_OP_INTERNAL_END; i++) t.form[i] = t.form[k_original_opcode.op[i]];
    t.use[AS3_OP_add] = t.use[AS3_OP_subtract] = t.use[AS3_OP_multiply] = t.use[AS3_OP_divide] = USE_ARITHMETIC;
    // Each relational branch has a use of its own, so that its comparison needs no second switch.
    for (uint32_t i = 0; i < 4; i++) {
        t.use[AS3_OP_iflt + i] = (uint8_t)(USE_IFLT + i);
        t.use[AS3_OP_ifnlt + i] = (uint8_t)(USE_IFNLT + i);
    }
    t.use[AS3_OP_add_i] = t.use[AS3_OP_subtract_i] = t.use[AS3_OP_multiply_i] = USE_INT_OPERATION;
    t.use[AS3_OP_bitand] = t.use[AS3_OP_bitor] = t.use[AS3_OP_bitxor] = USE_INT_OPERATION;
    t.use[AS3_OP_lshift] = t.use[AS3_OP_rshift] = t.use[AS3_OP_urshift] = USE_INT_OPERATION;
    t.use[AS3_OP_getproperty] = USE_ELEMENT;
    t.use[AS3_OP_pushbyte] = USE_INDEX_PLUS_BYTE;
    t.use[AS3_OP_setproperty] = USE_ELEMENT_STORE;
    return t;
}
constexpr OperandProbe k_operand_probe = make_operand_probe();

// The instruction after the operand push at pc of the given form.
AS3_HOT const uint16_t *past_operand(const uint16_t *pc, uint32_t form) {
    return pc + 2 - (form == OPERAND_FIXED_REGISTER);
}

// The operand that the push at pc of the given form (not OPERAND_NONE) pushes.
AS3_HOT As3Value probed_operand(const uint16_t *pc, uint32_t form, const As3Value *locals, const As3Value *constants) {
    if (form == OPERAND_REGISTER) return locals[pc[1]];
    if (form == OPERAND_FIXED_REGISTER) return locals[original_opcode(pc) - AS3_OP_getlocal_0];
    if (form == OPERAND_DOUBLE) return constants[pc[1]];
    if (form == OPERAND_BYTE) return as3_from_small_int((int8_t)(uint8_t)pc[1]);
    return as3_from_small_int((int16_t)pc[1]);
}

// The hint of a register read or Number constant whose next instruction is at pc: OPERANDS_APART when the
// instructions after it never fuse with it, else the form of the push at pc (shifted left by 4) and the
// use that the instruction after makes of both operands (an element read or store only by a late name).
enum { OPERANDS_APART = 1 };
inline uint32_t operand_hint(const uint16_t *pc, const As3Value *constants) {
    uint32_t form = k_operand_probe.form[*pc & 0xFF];
    if (!form) return OPERANDS_APART;
    const uint16_t *next = past_operand(pc, form);
    uint32_t use = k_operand_probe.use[*next & 0xFF];
    if (use == USE_INDEX_PLUS_BYTE) {
        if ((next[2] & 0xFF) != AS3_OP_add_i || (next[3] & 0xFF) != AS3_OP_getproperty) return OPERANDS_APART;
        next += 3;
    }
    int32_t element = use == USE_ELEMENT || use == USE_INDEX_PLUS_BYTE || use == USE_ELEMENT_STORE;
    if (element && !is_late_name(constants[next[1]]))
        return OPERANDS_APART;
    return use ? form << 4 | use : (uint32_t)OPERANDS_APART;
}

// The fused form of the register read op whose hint is worked out, the push at pc after it: a byte
// constant with a relational branch, or with an add_i or subtract_i, after it; 0 for none.
uint8_t fused_opcode(uint32_t op, uint32_t hint, const uint16_t *pc) {
    if (hint == OPERANDS_APART || hint >> 4 != OPERAND_BYTE) return 0;
    uint32_t use = hint & 15, after = pc[2] & 0xFF;
    uint32_t add = use == USE_INT_OPERATION && (after == AS3_OP_add_i || after == AS3_OP_subtract_i);
    if (use < USE_IFLT && !add) return 0;
    if (op == AS3_OP_getlocal) return add ? AS3_OP_getlocal_add : AS3_OP_getlocal_branch;
    if (op < AS3_OP_getlocal_1 || op > AS3_OP_getlocal_3) return 0;
    return (uint8_t)((add ? AS3_OP_getlocal_1_add : AS3_OP_getlocal_1_branch) + (op - AS3_OP_getlocal_1));
}

// The element that a getproperty of a late name (the caller checked the instruction) reads of an Array or
// a Vector by a small-integer index when it takes the dense-storage path to an element that is there;
// AS3_NONE for everything else (a hole, an index out of the storage, another receiver or index), which the
// general path reads.
AS3_HOT As3Value dense_element(As3Value object, As3Value index) {
    if (!as3_is_small_int(index) || !has_dense_storage(object)) return AS3_NONE;
    int64_t i = as3_small_int(index);
    As3ValueArray *s = as3_array_storage(object);
    if (i < 0 || i >= s->count) return AS3_NONE;
    As3Value v = as3_array_values(s)[i];
    return v == AS3_ARRAY_HOLE ? (As3Value)AS3_NONE : v;
}

// The element class of a Vector with dense storage (the Vector mark set), null for Vector.<*>.
AS3_HOT As3Class *vector_element_class(As3Value vector) {
    As3Traits *t = as3_trait_object(vector)->traits;
    return t && t->owner ? t->owner->element_class : nullptr;
}

// 1 when a store of the value into an element of the receiver with dense storage needs no conversion: an
// Array, a Vector.<*>, or a Vector whose element class leaves the value as it is (numbers of their range
// in Vector.<int>, Vector.<uint> and Vector.<Number>, Strings and null in Vector.<String>, instances of
// the class itself).
AS3_HOT int32_t stores_unchanged(As3Vm *vm, As3Value object, As3Value value) {
    if (!(as3_to_object(object)->extra & 1)) return 1;
    As3Class *element = vector_element_class(object);
    return !element || coerces_unchanged(vm, value, element);
}

// The element slot that a setproperty of a late name (the caller checked the instruction) stores the value
// into when it takes the dense-storage path of an Array or a Vector to an index within its length, the
// value needing no conversion (*storage: its storage); null for everything else (a conversion to make,
// another receiver or index), which the general path stores.
AS3_HOT As3Value *dense_element_slot(As3Vm *vm, As3Value object, As3Value index, As3Value value, As3ValueArray **storage) {
    if (!as3_is_small_int(index) || !has_dense_storage(object)) return nullptr;
    int64_t i = as3_small_int(index);
    if (i < 0 || i > INT32_MAX || (uint64_t)i >= as3_array_length(object) || !stores_unchanged(vm, object, value))
        return nullptr;
    *storage = as3_array_storage(object);
    return &as3_array_values(*storage)[i];
}

// Stores a value into an element slot of dense storage: a young Number into old storage takes a cell of its
// value at once, where the barrier would copy the box into one.
AS3_HOT void store_element(As3Vm *vm, As3ValueArray *storage, As3Value *slot, As3Value value) {
    if ((storage->header.gc & AS3_GC_OLD) && is_kind(value, AS3_KIND_NUMBER)) {
        const As3Number *box = (const As3Number *)as3_to_object(value);
        if (!(box->header.gc & AS3_GC_OLD) && box->header.words.size == AS3_NUMBER_WORDS &&
            lumo_gc_number_cell_for(vm, &storage->header, box->value, slot))
            return;
    }
    lumo_gc_store(vm, &storage->header, slot, value);
}

// Where the setproperty or initproperty at pc (the caller checked the opcode) stores into a typed Number
// field of the receiver through its inline cache, or null when it takes another path.
// The receiver is the value below the result at sp.
AS3_HOT uint8_t *number_field_store(As3Vm *vm, const uint16_t *pc, const As3Value *constants, const As3Value *sp) {
    if (as3_is_runtime_name(constants[pc[1]])) return nullptr;
    As3Value object = sp[-1];
    const As3InlineCacheEntry *e = ic_member(vm, pc, object);
    if (!e || e->kind != IC_TYPED_SET) return nullptr;
    As3TraitObject *o = as3_trait_object(object);
    const As3SlotDescriptor *d = &o->traits->slots[e->slot];
    return d->type == vm->core_classes[AS3_CORE_NUMBER] ? (uint8_t *)o + d->offset : nullptr;
}

// The setproperty at pc of a Number result (x; made: the form of make_number) into an element of a dense
// Array within its length, the key a small integer, done here when the old storage takes a cell of the
// value at once (where the barrier would copy the young box into one): 1 when stored, else 0 and the
// result goes on as usual. Out of line: the loop's other Number results pay only the opcode's test.
__attribute__((noinline)) int32_t number_element_store(As3Vm *vm, const uint16_t *pc, const As3Value *constants,
                                                       const As3Value *sp, double x, int32_t made) {
    // The name first: only a name from the stack puts the key and the object below the result.
    if (!is_late_name(constants[pc[1]])) return 0;
    if (made && is_small_double(x)) return 0;
    As3ValueArray *storage;
    // A Number that is no small integer stays as it is in an Array, a Vector.<*>, a Vector.<Number> and a
    // Vector.<Object> (the NaN object included): the test of any Number object answers for it.
    As3Value *slot = dense_element_slot(vm, sp[-2], sp[-1], AS3_NAN, &storage);
    return slot && lumo_gc_number_cell_for(vm, &storage->header, x, slot);
}

// 1 when the scope chain of the frame is the one the entry was filled under (the entry was found for the
// frame's outer chain, its guard).
AS3_HOT int32_t ic_scopes_hold(const As3Vm *vm, const As3InlineCacheEntry *e, const As3Frame *f) {
    if (e->epoch != vm->inline_cache.epoch || f->with_marker) return 0;
    uint32_t n = (uint32_t)(f->scope_top - f->scope_base);
    if (n != e->scopes) return 0;
    // At most IC_MAX_SCOPES local scopes are guarded, each by its traits.
    static_assert(IC_MAX_SCOPES == 2, "the local scopes' guards are tested one by one");
    if (n == 0) return 1;
    if (receiver_traits(vm, f->scope_base[0]) != e->guard[1]) return 0;
    return n == 1 || receiver_traits(vm, f->scope_base[1]) == e->guard[2];
}

// Remembers where a name resolves along the scope chain (getlex: the value; findpropstrict and
// findproperty: the holder), when every scope on the way can be reasoned about through its traits: a local
// scope (by its index), an element of the captured chain or a global script (held as the object itself).
void ic_fill_lex(As3Vm *vm, const uint16_t *pc, const As3Frame *f, As3Value name, int32_t want_holder) {
    if (f->with_marker) return;
    uint32_t n = (uint32_t)(f->scope_top - f->scope_base);
    if (n > IC_MAX_SCOPES) return;
    As3InlineCacheEntry fill;
    memset(&fill, 0, sizeof fill);
    // Local scopes are guarded by their traits; a primitive pushed as a scope (a method of String run on
    // its receiver) by its class's, which have to lack the name: such a scope gives no value for it.
    for (uint32_t i = 0; i < n; i++) {
        As3Value scope = f->scope_base[i];
        fill.guard[1 + i] = receiver_traits(vm, scope);
        if (!fill.guard[1 + i]) return;
        if (!as3_is_trait_object(scope) &&
            as3vm_table_find_name(vm, ((const As3Traits *)fill.guard[1 + i])->property_hash, name))
            return;
    }
    As3Value holder = 0, ref = AS3_NONE;
    int32_t local = -1;
    uint8_t kind_override = IC_NONE;
    // A scope holds a name only through a trait reference of its traits; the innermost scope wins.
    for (uint32_t i = n; i-- > 0 && ref == AS3_NONE;) {
        if (!as3_is_trait_object(f->scope_base[i])) continue;
        ref = trait_ref_of(vm, f->scope_base[i], name);
        if (ref != AS3_NONE) local = (int32_t)i;
    }
    As3Value chain = f->scope_base[-1];
    // A with-scope of the chain answers by its dynamic properties, which its traits do not guard.
    if (((As3ValueArray *)as3_to_object(chain))->with_start) return;
    if (ref == AS3_NONE) {
        As3ValueArray *c = (As3ValueArray *)as3_to_object(chain);
        for (int32_t i = c->count; i-- > 0 && ref == AS3_NONE;) {
            As3Value scope = as3_array_values(c)[i];
            if (!traits_if_object(scope)) return;
            ref = trait_ref_of(vm, scope, name);
            if (ref != AS3_NONE) holder = scope;
        }
    }
    if (ref == AS3_NONE) {
        // Then the global scripts: the script object that defines the name, once initialised.
        if (!as3_is_trait_object(vm->global_names)) return;
        As3Value *found = as3vm_table_find_name(vm, as3_trait_object(vm->global_names)->table, name);
        if (found == AS3_FOUND_AMBIGUOUS) return;
        // No script defines it: the global object's own property, as the search ends there.
        As3Value script = found ? *found : vm->global_object;
        if (script == vm->global_object && !want_holder) {
            // A built-in class defined on the global object: the class object itself is the answer (the
            // interpreter's writes to the global object move the epoch).
            As3Value *v = as3vm_table_find_name(vm, as3_trait_object(script)->table, name);
            if (!v || v == AS3_FOUND_AMBIGUOUS || !is_kind(*v, AS3_KIND_CLASS_OBJECT) || uninitialised_class(*v)) return;
            holder = *v;
            kind_override = IC_LEX_CONSTANT;
        } else if (script == vm->global_object) {
            // A name of the global object's own (a global function): the global object holds it, for the
            // same reason.
            As3Value *v = as3vm_table_find_name(vm, as3_trait_object(script)->table, name);
            if (!v || v == AS3_FOUND_AMBIGUOUS) return;
            holder = script;
        } else {
            As3Traits *st = traits_if_object(script);
            if (!st || !st->script_mark || is_callable(as3vm_load_slot(vm, script, 0))) return;
            ref = trait_ref_of(vm, script, name);
            if (ref == AS3_NONE) return;
            holder = script;
        }
    }
    As3Traits *t = local >= 0 ? (As3Traits *)fill.guard[1 + local] : as3_trait_object(holder)->traits;
    int32_t number = ref == AS3_NONE ? 0 : as3_trait_ref_number(ref);
    uint8_t kind;
    if (kind_override) {
        kind = kind_override;
    } else if (want_holder) {
        kind = local >= 0 ? IC_LEX_LOCAL_HOLDER : IC_LEX_HOLDER;
    } else if (number >= 0) {
        if ((uint32_t)number >= t->slot_count) return;
        kind = local >= 0 ? IC_LEX_LOCAL_SLOT : IC_LEX_SLOT;
    } else {
        uint32_t m = (uint32_t)~number;
        if ((m < t->getter_count && t->getters && t->getters[m]) || m >= t->method_count || !is_kind(t->methods[m], AS3_KIND_METHOD))
            return;
        kind = local >= 0 ? IC_LEX_LOCAL_METHOD : IC_LEX_METHOD;
        number = (int32_t)m;
    }
    As3InlineCacheEntry *e = ic_way(vm, pc, (const void *)(uintptr_t)chain);
    *e = fill;
    e->pc = pc;
    e->guard[0] = (const void *)(uintptr_t)chain;
    vm->gc.inline_cache_marked = 0;  // marking visits the entries again
    e->value = holder;
    e->slot = (uint32_t)number;
    e->epoch = vm->inline_cache.epoch;
    e->kind = kind;
    e->scopes = (uint8_t)n;
    e->reserved[0] = (uint8_t)(local >= 0 ? local : 0);
    if (kind == IC_LEX_SLOT || kind == IC_LEX_LOCAL_SLOT) {
        // A class held in a slot that keeps value words (a class definition read by name, whatever type its
        // slot declares) is read without its tests while the slot still holds it.
        As3Value object = local >= 0 ? f->scope_base[local] : holder;
        const As3SlotDescriptor *d = &t->slots[number];
        As3Value v;
        memcpy(&v, (const uint8_t *)as3_trait_object(object) + d->offset, 8);
        if (d->type != vm->core_classes[AS3_CORE_NUMBER] && is_kind(v, AS3_KIND_CLASS_OBJECT) && !uninitialised_class(v)) {
            e->known = v;
            memcpy(&e->reserved[4], &d->offset, 2);  // the slot's offset, for getlex's test of the known value
        }
    }
    As3InlineCache *ic = &vm->inline_cache;
    ic->used = 1;
    // Young values move at the next minor collection: it updates the entries listed here.
    if ((holder && lumo_gc_is_young(vm, as3_to_object(holder))) || lumo_gc_is_young(vm, as3_to_object(chain)) ||
        (e->known && lumo_gc_is_young(vm, as3_to_object(e->known)))) {
        if (ic->young_count < AS3_INLINE_CACHE_YOUNG) ic->young[ic->young_count] = (uint16_t)(e - ic->entries);
        ic->young_count++;
    }
}

// The scope-chain entry of this instruction when it still holds for the frame, or null.
AS3_HOT const As3InlineCacheEntry *ic_lex(const As3Vm *vm, const uint16_t *pc, const As3Frame *f) {
    const As3InlineCacheEntry *e = ic_find((As3Vm *)vm, pc, (const void *)(uintptr_t)f->scope_base[-1]);
    return e && e->kind >= IC_LEX_SLOT && ic_scopes_hold(vm, e, f) ? e : nullptr;
}

// The object holding the name for a scope-chain entry.
inline As3Value ic_lex_holder(const As3InlineCacheEntry *e, const As3Frame *f) {
    return (e->kind == IC_LEX_LOCAL_SLOT || e->kind == IC_LEX_LOCAL_METHOD || e->kind == IC_LEX_LOCAL_HOLDER)
               ? f->scope_base[e->reserved[0]]
               : e->value;
}

// The receiver a function object gives itself: its default receiver, else the global object.
// The chain a function object runs in: the one it captured.
inline As3Value function_chain(As3Vm *vm, As3Value function) {
    As3Value chain = ((As3Function *)as3_to_object(function))->scope;
    return chain ? chain : vm->empty_tables[AS3_EMPTY_TABLE_CHAINS];
}

inline As3Value function_receiver(As3Vm *vm, As3Value function) {
    As3Value r = ((As3Function *)as3_to_object(function))->receiver;
    return r ? r : vm->global_object;
}

// 1 when a body's frame needs nothing of set-up but its registers and its parameters' quick tests (no rest
// or arguments array, every declared parameter type among the tests the body holds).
AS3_HOT int32_t is_direct_body(const As3MethodBody *body) {
    return body->prepared && !(body->setup_flags & (AS3_SETUP_FINISH | AS3_SETUP_CLASS_CHECKS));
}

// The frame of a direct call of a body whose frame is direct (is_direct_body) on the receiver in the
// chain, with argc arguments after the receiver's slot at argv: set up in the frame pool, the caller
// resuming at resume with the result at result_at (or dropping it). Null, with nothing written, when the
// call takes the general path: a missing argument (defaults to fill), a quick test of a parameter that
// fails (a coercion to make), a full pool or value stack (the general path raises). In-place calls take
// no root stack, so the root stack keeps the reserve the loop's own call found.
AS3_HOT As3Frame *enter_direct(As3Vm *vm, As3Frame *f, As3MethodBody *body, As3Value receiver, As3Value chain,
                               As3Value *argv, uint32_t argc, const uint16_t *resume, As3Value *result_at, uint32_t drops) {
    const As3MethodInfo *info = body->info;
    uint32_t p = info->param_count;
    As3Value *top = vm->stack_top;
    if (argc < p || vm->frame_depth >= AS3_FRAME_POOL || (size_t)(top - vm->stack_limit) < body->frame_words)
        return nullptr;
    uint32_t i = 0;
    for (uint64_t checks = body->param_checks; checks; checks >>= 4, i++) {
        // The numeric tests first, which need no class.
        uint32_t check = (uint32_t)(checks & 15);
        As3Value v = argv[1 + i];
        if (check == AS3_TYPE_CHECK_INT) {
            if (!as3_is_int32(v)) return nullptr;
        } else if (check == AS3_TYPE_CHECK_NUMBER) {
            if (!as3vm_unchanged_as_number(v)) return nullptr;
        } else if (check && !as3vm_type_check_passes(vm, check, v, info->param_types[i])) {
            return nullptr;
        }
    }
    AS3_RUN_TICK(vm);  // calls count towards the bound on the run, as loops do
    AS3_ASSERT(vm->root_end - vm->root_top > AS3_ROOT_STACK_RESERVE && !vm->pending_exception);
    As3Frame *nf = &vm->frame_pool[vm->frame_depth++];
    f->resume_pc = resume;
    f->resume_sp = drops ? result_at - 1 : result_at;
    f->resume_drops = drops;
    as3vm_carve_frame(vm, nf, top, argv + argc + 1, receiver, body, argv, p, chain);
    nf->caller = f;
    return nf;
}

// Calls a callee: compiled method records straight into their frame, everything else through the call
// path. The result slot and the arguments are rooted by the caller.
inline void call_value(As3Vm *vm, As3Value *result, As3Value callee, As3Value *argv, uint32_t argc, int32_t mode) {
    if (is_kind(callee, AS3_KIND_METHOD)) {
        As3Method *m = as3_value_method(callee);
        if (m->entry == as3vm_call_compiled) {
            As3NativeCall call = {vm, result, argc, argv, m, mode};
            as3vm_call_compiled(&call);
            return;
        }
    }
    as3vm_call(vm, result, callee, argv, argc, mode);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Bodies made ready to run

namespace {

uint32_t type_check_of(const As3Vm *vm, const As3Class *cls) {
    if (!cls) return AS3_TYPE_CHECK_NONE;
    switch (cls->type_code) {
    case AS3_KIND_INT: return AS3_TYPE_CHECK_INT;
    case AS3_KIND_UINT: return AS3_TYPE_CHECK_UINT;
    case AS3_KIND_NUMBER: return AS3_TYPE_CHECK_NUMBER;
    case AS3_KIND_STRING: return AS3_TYPE_CHECK_STRING;
    case AS3_KIND_BOOLEAN: return AS3_TYPE_CHECK_BOOLEAN;
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_CLASS_OBJECT:
    case AS3_KIND_INTERFACE:
        return cls == vm->core_classes[AS3_CORE_OBJECT] ? AS3_TYPE_CHECK_OBJECT : AS3_TYPE_CHECK_INSTANCE;
    default: return cls == vm->core_classes[AS3_CORE_OBJECT] ? AS3_TYPE_CHECK_OBJECT : AS3_TYPE_CHECK_CLASS;
    }
}

}  // namespace

void as3vm_prepare_body(As3Vm *vm, As3MethodBody *body) {
    As3MethodInfo *info = body->info;
    // A body whose scope depths are upside down asks for more than any stack holds: its frame is refused.
    uint64_t words = (uint64_t)body->max_stack + AS3_FRAME_SCRATCH_SLOTS + body->local_count + 1;
    words = body->max_scope >= body->init_scope ? words + (uint32_t)(body->max_scope - body->init_scope) : UINT32_MAX;
    body->frame_words = (uint32_t)LUMO_MIN(words, (uint64_t)UINT32_MAX);
    uint32_t flags = 0;
    uint64_t checks = 0;
    if (info->flags & (AS3_METHOD_NEED_REST | AS3_METHOD_NEED_ARGUMENTS)) flags |= AS3_SETUP_FINISH;
    if (info->param_types) {
        for (uint32_t i = 0; i < info->param_count; i++) {
            uint64_t check = type_check_of(vm, info->param_types[i]);
            if (!check) continue;
            if (i < AS3_PARAM_CHECKS_HELD) checks |= check << (4 * i);
            else flags |= AS3_SETUP_CLASS_CHECKS;
            flags |= AS3_SETUP_CHECKS;
        }
    }
    body->setup_flags = (uint8_t)flags;
    body->param_checks = checks;
    body->return_check = (uint8_t)type_check_of(vm, info->return_type);
    body->frame_fill = body->unwritten_reads ? AS3_UNDEFINED : 0;
    body->prepared = 1;
}

// ---------------------------------------------------------------------------------------------------------
// The loop

// Dispatch: one switch over the opcode byte; release builds with GCC or Clang also jump from the end of
// each handler straight to the next one's label (one indirect jump per instruction), debug builds go
// round the loop, where the stack depths are checked.
#if (defined(__GNUC__) || defined(__clang__)) && defined(NDEBUG)
#define AS3_THREADED_DISPATCH 1
#else
#define AS3_THREADED_DISPATCH 0
#endif
#if AS3_THREADED_DISPATCH
#define VM_CASE(name) case AS3_OP_##name: op_##name:
#define VM_DEFAULT default: op_default:
// The opcode byte is the unit's low byte, read alone (on little-endian machines, its first byte), which
// saves the masking of a 16-bit load on every dispatch.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define NEXT goto *dispatch_table[*(const uint8_t *)pc]
#else
#define NEXT goto *dispatch_table[*pc & 0xFF]
#endif
#else
#define VM_CASE(name) case AS3_OP_##name:
#define VM_DEFAULT default:
#define NEXT continue
#endif
// Raising: the context first, then the error; then the dispatch.
#define RAISE(kind)                                                                                     \
    do {                                                                                                \
        as3vm_throw_error(vm, (kind));                                                                  \
        goto on_exception;                                                                              \
    } while (0)
// A Number result for the slot at sp, past the Number conversions after it: stored straight into the
// typed field when a setproperty or initproperty into one follows (that instruction done too), else made a
// value (boxed, or through make_number when made is set) and taken at once by a setlocal right after it.
// (A plain block: NEXT continues the loop in debug builds, which a do-while would swallow.)
#define FINISH_NUMBER(result, made)                                                                     \
    {                                                                                                   \
        double finish_value_ = (result);                                                                \
        int32_t finish_made_ = (made);                                                                  \
        pc = chain_arithmetic(past_number_conversions(pc), &sp, &finish_value_, &finish_made_);         \
        uint32_t finish_op_ = *pc & 0xFF;                                                               \
        if (finish_op_ == AS3_OP_setproperty || finish_op_ == AS3_OP_initproperty) {                    \
            uint8_t *finish_at_ = number_field_store(vm, pc, k, sp);                                    \
            if (finish_at_) {                                                                           \
                if (finish_made_ && finish_value_ == 0) finish_value_ = 0;  /* make_number's zero */    \
                memcpy(finish_at_, &finish_value_, 8);                                                  \
                pc += 2;                                                                                \
                sp -= 2;                                                                                \
                NEXT;                                                                                   \
            }                                                                                           \
            if (finish_op_ == AS3_OP_setproperty &&                                                     \
                number_element_store(vm, pc, k, sp, finish_value_, finish_made_)) {                     \
                pc += 2;                                                                                \
                sp -= 3;                                                                                \
                NEXT;                                                                                   \
            }                                                                                           \
        }                                                                                               \
        As3Value finish_number_ = finish_made_ ? make_number(vm, finish_value_) : box_number(vm, finish_value_); \
        if (finish_op_ == AS3_OP_setlocal) {                                                            \
            locals[pc[1]] = finish_number_;                                                             \
            pc += 2;                                                                                    \
            sp--;                                                                                       \
            NEXT;                                                                                       \
        }                                                                                               \
        if (finish_op_ - AS3_OP_setlocal_0 <= AS3_OP_setlocal_3 - AS3_OP_setlocal_0) {                  \
            locals[finish_op_ - AS3_OP_setlocal_0] = finish_number_;                                    \
            pc += 1;                                                                                    \
            sp--;                                                                                       \
            NEXT;                                                                                       \
        }                                                                                               \
        *sp = finish_number_;                                                                           \
        NEXT;                                                                                           \
    }
#define RAISE_TEXT(kind, text)                                                                          \
    do {                                                                                                \
        as3vm_set_error_text(vm, (text));                                                               \
        as3vm_throw_error(vm, (kind));                                                                  \
        goto on_exception;                                                                              \
    } while (0)
#define RAISE_NAMED(kind, name, text)                                                                   \
    do {                                                                                                \
        as3vm_set_error_context(vm, (As3Value)(name), (text));                                          \
        as3vm_throw_error(vm, (kind));                                                                  \
        goto on_exception;                                                                              \
    } while (0)
#define CHECK_EXCEPTION()                                                                               \
    do {                                                                                                \
        if (LUMO_UNLIKELY(vm->pending_exception != 0)) goto on_exception;                              \
    } while (0)
// The branch distance of the instruction just read (pc already past it). A branch taken backwards counts
// towards the bound on the run.
#define BRANCH_IF(cond, distance)                                                                       \
    do {                                                                                                \
        if (cond) {                                                                                     \
            int16_t branch_distance_ = (int16_t)(distance);                                             \
            pc = (const uint16_t *)((const uint8_t *)pc + branch_distance_);                            \
            if (branch_distance_ < 0) AS3_RUN_TICK(vm);                                                 \
        }                                                                                               \
    } while (0)
// A compiled callee runs in this loop when the frame pool has room: its frame is set up, the caller keeps
// where it resumes (pc), where the result goes (result_at_, or none with drops) and the callee's code runs
// from here. Its return resumes the caller; an exception that leaves it is dispatched in the caller. A
// function object's frame runs in the chain the function captured, read again from its slot (callee_at_,
// where the collector sees it) once the frame is set up. Plain blocks, not do-while, as NEXT is
// `continue` in switch dispatch.
#define ENTER_FRAME(method_, receiver_, argv_, argc_, callee_at_, result_at_, drops_, function_)         \
    {                                                                                                   \
        As3Frame *nf_ = &vm->frame_pool[vm->frame_depth];                                               \
        sp[1] = AS3_UNDEFINED;                                                                          \
        f->resume_pc = pc;                                                                              \
        f->resume_sp = (drops_) ? (result_at_)-1 : (result_at_);                                        \
        f->resume_drops = (drops_);                                                                     \
        if (!as3vm_setup_frame_inline(vm, nf_, sp + 1, (receiver_), (method_)->body, (argv_), (argc_),  \
                                      *(callee_at_), (function_) ? function_chain(vm, *(callee_at_)) : 0)) { \
            /* A function refusing its arguments is named as its call names it, "(anonymous)". */       \
            if (function_) name_context_after_call(vm, callee_name(*(callee_at_)));                     \
            sp = f->resume_sp;                                                                          \
            if (!(drops_)) *sp = AS3_UNDEFINED;                                                         \
            goto on_exception;                                                                          \
        }                                                                                               \
        vm->frame_depth++;                                                                              \
        nf_->caller = f;                                                                                \
        f = nf_;                                                                                        \
        pc = f->code;                                                                                   \
        locals = f->locals;                                                                             \
        sp = f->operand_base - 1;                                                                       \
        NEXT;                                                                                           \
    }
// A compiled method record called with the argument array's first slot as this (the global object when
// that is no object of kind 32 or above), as as3vm_call_compiled calls it.
#define ENTER_COMPILED(callee_at_, argv_, argc_, drops_)                                                \
    ENTER_FRAME(as3_value_method(*(callee_at_)), is_high_object((argv_)[0]) ? (argv_)[0] : vm->global_object, \
                (argv_), (argc_), (callee_at_), (argv_), (drops_), 0)
// 1 when the method record's compiled body can run in place.
#define CAN_ENTER_METHOD(m_)                                                                            \
    ((m_)->entry == as3vm_call_compiled && vm->frame_depth < AS3_FRAME_POOL && (m_)->body && (m_)->body->has_code)
// 1 when the callee is a compiled method record the loop can run in place.
#define CAN_ENTER(callee_) (is_kind((callee_), AS3_KIND_METHOD) && CAN_ENTER_METHOD(as3_value_method(callee_)))
// 1 when the callee is a function object whose compiled body the loop can run in place.
#define CAN_ENTER_FUNCTION(callee_)                                                                     \
    (is_kind((callee_), AS3_KIND_FUNCTION) && CAN_ENTER_METHOD(((As3Function *)as3_to_object(callee_))->method))
// A function object called with this by the receiver mode, as as3vm_call_function calls it.
#define ENTER_FUNCTION(callee_at_, argv_, argc_, mode_, result_at_, drops_)                              \
    ENTER_FRAME(((As3Function *)as3_to_object(*(callee_at_)))->method,                                  \
                (mode_) == AS3_RECEIVER_OWN ? function_receiver(vm, *(callee_at_)) : (argv_)[0], (argv_), \
                (argc_), (callee_at_), (result_at_), (drops_), 1)
// Back to the caller of a frame run in place, with the result (unless the call dropped it).
#define RESUME_CALLER(result_) RESUME_CALLER_PAST(result_, 0)
// The same for a result that the conversion opcode skip_ (0: none) right after the call would leave as it
// is: that instruction is passed over.
#define RESUME_CALLER_PAST(result_, skip_)                                                              \
    {                                                                                                   \
        As3Value r_ = (result_);                                                                        \
        vm->frame_depth--;                                                                              \
        f = f->caller;                                                                                  \
        pc = f->resume_pc;                                                                              \
        locals = f->locals;                                                                             \
        sp = f->resume_sp;                                                                              \
        if (!f->resume_drops) {                                                                         \
            *sp = r_;                                                                                   \
            if ((skip_) && (*pc & 0xFF) == (skip_)) pc++;                                               \
        }                                                                                               \
        NEXT;                                                                                           \
    }

// A register read or Number constant (v, its instruction length units before pc) whose instruction's hint
// (the opcode unit's high byte) says that it may fuse with the operand after it, or is not worked out yet,
// goes to the shared probe of the loop.
#define PROBE_OPERANDS(v, length)                                                                       \
    if (uint32_t probe_hint_ = pc[-(length)] >> 8; probe_hint_ != OPERANDS_APART) {                      \
        probe_left = (v);                                                                               \
        probe_hint = probe_hint_;                                                                       \
        probe_at = pc - (length);                                                                       \
        goto operand_probe;                                                                             \
    }

// A small integer constant about to be pushed onto a small integer (pc past the push): a relational branch
// or an int operation right after works on the two without pushing the constant, each in a case of its
// own (one jump to the operation's code).
#define FUSE_BRANCH_CASE(name_, test_)                                                                  \
    case AS3_OP_##name_: {                                                                              \
        int16_t distance_ = (int16_t)pc[1];                                                             \
        int64_t x_ = as3_small_int(*sp), y_ = as3_small_int(fused_constant_);                          \
        (void)x_;                                                                                       \
        (void)y_;                                                                                       \
        pc += 2;                                                                                        \
        sp--;                                                                                           \
        BRANCH_IF(test_, distance_);                                                                    \
        NEXT;                                                                                           \
    }
#define FUSE_INT_CASE(name_, result_)                                                                   \
    case AS3_OP_##name_: {                                                                              \
        int32_t x_ = as3_small_int32(*sp), y_ = as3_small_int32(fused_constant_);                      \
        uint32_t ux_ = (uint32_t)x_, uy_ = (uint32_t)y_;                                                \
        (void)ux_;                                                                                      \
        (void)uy_;                                                                                      \
        *sp = as3_from_small_int(result_);                                                              \
        pc++;                                                                                           \
        /* An integer conversion right after leaves an int as it is. */                                 \
        if ((*pc & 0xFF) == AS3_OP_convert_i && as3_is_int32(*sp)) pc++;                                \
        NEXT;                                                                                           \
    }
#define FUSE_IMMEDIATE(constant_)                                                                       \
    if (as3_is_small_int(*sp) && sp >= f->operand_base) {                                               \
        As3Value fused_constant_ = (constant_);                                                         \
        switch (*pc & 0xFF) {                                                                           \
            FUSE_BRANCH_CASE(iflt, x_ < y_)                                                             \
            FUSE_BRANCH_CASE(ifle, x_ <= y_)                                                            \
            FUSE_BRANCH_CASE(ifgt, x_ > y_)                                                             \
            FUSE_BRANCH_CASE(ifge, x_ >= y_)                                                            \
            FUSE_BRANCH_CASE(ifnlt, !(x_ < y_))                                                         \
            FUSE_BRANCH_CASE(ifnle, !(x_ <= y_))                                                        \
            FUSE_BRANCH_CASE(ifngt, !(x_ > y_))                                                         \
            FUSE_BRANCH_CASE(ifnge, !(x_ >= y_))                                                        \
            FUSE_INT_CASE(add_i, (int32_t)(ux_ + uy_))                                                  \
            FUSE_INT_CASE(subtract_i, (int32_t)(ux_ - uy_))                                             \
            FUSE_INT_CASE(multiply_i, (int32_t)(ux_ * uy_))                                             \
            FUSE_INT_CASE(bitand, x_ & y_)                                                              \
            FUSE_INT_CASE(bitor, x_ | y_)                                                               \
            FUSE_INT_CASE(bitxor, x_ ^ y_)                                                              \
            FUSE_INT_CASE(lshift, (int32_t)(ux_ << (uy_ & 31)))                                         \
            FUSE_INT_CASE(rshift, x_ >> (uy_ & 31))                                                     \
            FUSE_INT_CASE(urshift, ux_ >> (uy_ & 31))                                                   \
        default: break;                                                                                 \
        }                                                                                               \
    }

// Resolves a name operand with run-time parts from the stack (sp moves past them).
#define RESOLVE(word, adding)                                                                           \
    do {                                                                                                \
        if (as3_is_runtime_name(word)) {                                                                \
            As3Value resolved_;                                                                         \
            As3Value *top_ = resolve_runtime(vm, (word), sp, (adding), &resolved_);                     \
            if (!top_) RAISE(AS3_TYPE_ERROR);                                                           \
            sp = top_;                                                                                  \
            (word) = resolved_;                                                                         \
        }                                                                                               \
    } while (0)

namespace {

// The handler of each opcode byte, as an index into the label table of the loop (0: no handler).
struct DispatchIndex {
    uint8_t slot[256];
};
constexpr DispatchIndex make_dispatch_index() {
    DispatchIndex t{};
    uint8_t next = 1;
#define AS3_DISPATCH_INDEX(name, code, k1, k2, k3, k4) t.slot[code] = next++;
    AS3_OPCODE_LIST(AS3_DISPATCH_INDEX)
#undef AS3_DISPATCH_INDEX
    return t;
}
constexpr DispatchIndex k_dispatch_index = make_dispatch_index();

}  // namespace

#if AS3_THREADED_DISPATCH
// The handler of each opcode byte, filled by the first call (as3vm_interpret(null), at library start-up).
static const void *dispatch_table[256];
#endif

As3Value *as3vm_interpret(As3Frame *f) {
#if AS3_THREADED_DISPATCH
    static const void *const k_dispatch_labels[] = {
        &&op_default,
#define AS3_DISPATCH_LABEL(name, code, k1, k2, k3, k4) &&op_##name,
        AS3_OPCODE_LIST(AS3_DISPATCH_LABEL)
#undef AS3_DISPATCH_LABEL
    };
    if (LUMO_UNLIKELY(!dispatch_table[0])) {
        for (uint32_t i = 0; i < 256; i++) dispatch_table[i] = k_dispatch_labels[k_dispatch_index.slot[i]];
        static const void *const k_internal_labels[] = {
            &&op_getlocal_plain,   &&op_getlocal_probed,   &&op_getlocal_1_plain,  &&op_getlocal_2_plain,
            &&op_getlocal_3_plain, &&op_getlocal_1_probed, &&op_getlocal_2_probed, &&op_getlocal_3_probed,
            &&op_pushdouble_plain, &&op_pushdouble_probed, &&op_getlocal_branch,   &&op_getlocal_1_branch,
            &&op_getlocal_2_branch, &&op_getlocal_3_branch, &&op_getlocal_add,     &&op_getlocal_1_add,
            &&op_getlocal_2_add,   &&op_getlocal_3_add};
        static_assert(sizeof k_internal_labels / sizeof *k_internal_labels == AS3_OP_INTERNAL_END - AS3_OP_getlocal_plain,
                      "a label for every internal opcode");
        for (uint32_t i = AS3_OP_getlocal_plain; i < AS3_OP_INTERNAL_END; i++)
            dispatch_table[i] = k_internal_labels[i - AS3_OP_getlocal_plain];
    }
#endif
    if (!f) return nullptr;
    As3Vm *vm = f->vm;
    if (vm->pending_exception) {
        vm->stack_top = f->saved_stack;
        return f->saved_stack;
    }
    const uint16_t *pc = f->code;
    // Rarely used state is read through the frame, which leaves the machine registers to pc, sp and the
    // registers' base across the calls the handlers make.
#define k (f->constants)
    As3Value *locals = f->locals;
    As3Value *sp = f->operand_base - 1;
    As3Value probe_left = 0;  // the first operand handed to operand_probe
    uint32_t probe_hint = 0;  // its instruction's hint
    const uint16_t *probe_at = nullptr;  // and that instruction

    for (;;) {
        AS3_ASSERT(sp >= f->operand_base - 1 && sp < f->operand_base + f->body->max_stack);
        AS3_ASSERT(f->scope_top >= f->scope_base && f->scope_top <= f->scope_base + (f->body->max_scope - f->body->init_scope));
        switch (*pc & 0xFF) {
        // ---------------------------------------------------------------- stack, registers, scopes
        VM_CASE(dxns) pc += 2; NEXT;
        VM_CASE(dxnslate) pc += 1; sp--; NEXT;
        VM_CASE(kill) locals[pc[1]] = AS3_UNDEFINED; pc += 2; NEXT;
        VM_CASE(pushwith) {
            pc += 1;
            As3Value v = *sp;
            if (is_missing(v)) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_in_with);
            sp--;
            if (!f->with_marker) f->with_marker = f->scope_top;
            *f->scope_top++ = v;
            NEXT;
        }
        VM_CASE(popscope) {
            pc += 1;
            f->scope_top--;
            if (f->scope_top == f->with_marker) f->with_marker = nullptr;
            NEXT;
        }
        VM_CASE(pushscope) {
            pc += 1;
            As3Value v = *sp;
            if (is_missing(v)) RAISE(AS3_TYPE_ERROR);
            sp--;
            *f->scope_top++ = v;
            NEXT;
        }
        VM_CASE(pushnull) pc += 1; *++sp = AS3_NULL; NEXT;
        VM_CASE(pushundefined) pc += 1; *++sp = AS3_UNDEFINED; NEXT;
        VM_CASE(pushtrue) pc += 1; *++sp = AS3_TRUE; NEXT;
        VM_CASE(pushfalse) pc += 1; *++sp = AS3_FALSE; NEXT;
        VM_CASE(pushnan) pc += 1; *++sp = AS3_NAN; NEXT;
        VM_CASE(pushbyte) {
            As3Value y = as3_from_small_int((int8_t)(uint8_t)pc[1]);
            pc += 2;
            FUSE_IMMEDIATE(y);
            *++sp = y;
            NEXT;
        }
        VM_CASE(pushshort) {
            As3Value y = as3_from_small_int((int16_t)pc[1]);
            pc += 2;
            FUSE_IMMEDIATE(y);
            *++sp = y;
            NEXT;
        }
        VM_CASE(pushint)
        VM_CASE(pushuint) {
            As3Value y = k[pc[1]];
            pc += 2;
            if (as3_is_small_int(y)) FUSE_IMMEDIATE(y);
            *++sp = y;
            NEXT;
        }
        VM_CASE(pushdouble) {
            As3Value y = k[pc[1]];
            pc += 2;
            PROBE_OPERANDS(y, 2);
            *++sp = y;
            NEXT;
        }
        VM_CASE(pushstring)
        VM_CASE(pushnamespace) *++sp = k[pc[1]]; pc += 2; NEXT;
        VM_CASE(pop) pc += 1; sp--; NEXT;
        VM_CASE(dup) pc += 1; sp[1] = sp[0]; sp++; NEXT;
        VM_CASE(swap) {
            pc += 1;
            As3Value t = sp[0];
            sp[0] = sp[-1];
            sp[-1] = t;
            NEXT;
        }
        VM_CASE(getlocal) {
            As3Value v = locals[pc[1]];
            pc += 2;
            PROBE_OPERANDS(v, 2);
            sp[1] = v;
            sp++;
            NEXT;
        }
        VM_CASE(setlocal) locals[pc[1]] = sp[0]; sp--; pc += 2; NEXT;
        VM_CASE(getlocal_0) pc += 1; sp[1] = locals[0]; sp++; NEXT;
        VM_CASE(getlocal_1) pc += 1; PROBE_OPERANDS(locals[1], 1); sp[1] = locals[1]; sp++; NEXT;
        VM_CASE(getlocal_2) pc += 1; PROBE_OPERANDS(locals[2], 1); sp[1] = locals[2]; sp++; NEXT;
        VM_CASE(getlocal_3) pc += 1; PROBE_OPERANDS(locals[3], 1); sp[1] = locals[3]; sp++; NEXT;
        // The internal forms (plain: never fuses; probed: may).
        VM_CASE(getlocal_plain) sp[1] = locals[pc[1]]; sp++; pc += 2; NEXT;
        VM_CASE(getlocal_1_plain) sp[1] = locals[1]; sp++; pc += 1; NEXT;
        VM_CASE(getlocal_2_plain) sp[1] = locals[2]; sp++; pc += 1; NEXT;
        VM_CASE(getlocal_3_plain) sp[1] = locals[3]; sp++; pc += 1; NEXT;
        VM_CASE(pushdouble_plain) sp[1] = k[pc[1]]; sp++; pc += 2; NEXT;
#define PROBED_CASE(name_, value_, length_)                                                             \
        VM_CASE(name_) {                                                                                \
            probe_left = (value_);                                                                      \
            probe_hint = *pc >> 8; /* worked out already: probe_at is not read */                      \
            pc += (length_);                                                                            \
            goto operand_probe;                                                                         \
        }
        PROBED_CASE(getlocal_probed, locals[pc[1]], 2)
        PROBED_CASE(getlocal_1_probed, locals[1], 1)
        PROBED_CASE(getlocal_2_probed, locals[2], 1)
        PROBED_CASE(getlocal_3_probed, locals[3], 1)
        PROBED_CASE(pushdouble_probed, k[pc[1]], 2)
#undef PROBED_CASE
        // A register read, a byte constant and a relational branch (length_: the read's units): two small
        // integers compare here, where negated and plain forms agree; anything else takes the probe.
#define LOCAL_BRANCH_CASE(name_, value_, length_)                                                       \
        VM_CASE(name_) {                                                                                \
            As3Value left_ = (value_);                                                                  \
            uint32_t hint_ = *pc >> 8;                                                                  \
            pc += (length_);                                                                            \
            if (LUMO_LIKELY(as3_is_small_int(left_))) {                                                 \
                /* c_: lt, le, gt, ge (gt and ge swap the sides); neg_: the negated forms. */          \
                uint32_t c_ = hint_ & 3, neg_ = (hint_ >> 2) & 1;                                       \
                int64_t x_ = as3_small_int(left_), y_ = (int8_t)(uint8_t)pc[1];                         \
                int64_t a_ = (c_ & 2) ? y_ : x_, b_ = (c_ & 2) ? x_ : y_;                               \
                int32_t taken_ = (int32_t)(a_ < b_ + (int64_t)(c_ & 1)) ^ (int32_t)neg_;                \
                int16_t distance_ = (int16_t)pc[3];                                                     \
                pc += 4;                                                                                \
                BRANCH_IF(taken_, distance_);                                                           \
                NEXT;                                                                                   \
            }                                                                                           \
            probe_left = left_;                                                                         \
            probe_hint = hint_;                                                                         \
            goto operand_probe;                                                                         \
        }
        LOCAL_BRANCH_CASE(getlocal_branch, locals[pc[1]], 2)
        LOCAL_BRANCH_CASE(getlocal_1_branch, locals[1], 1)
        LOCAL_BRANCH_CASE(getlocal_2_branch, locals[2], 1)
        LOCAL_BRANCH_CASE(getlocal_3_branch, locals[3], 1)
#undef LOCAL_BRANCH_CASE
        // A register read, a byte constant and an add_i or subtract_i: a small integer's result is pushed
        // here (and a convert_i after it passed over); anything else takes the probe.
#define LOCAL_ADD_CASE(name_, value_, length_)                                                          \
        VM_CASE(name_) {                                                                                \
            As3Value left_ = (value_);                                                                  \
            uint32_t hint_ = *pc >> 8;                                                                  \
            pc += (length_);                                                                            \
            if (LUMO_LIKELY(as3_is_small_int(left_))) {                                                 \
                uint32_t x_ = (uint32_t)as3_small_int32(left_), y_ = (uint32_t)(int32_t)(int8_t)(uint8_t)pc[1]; \
                uint32_t r_ = (pc[2] & 0xFF) == AS3_OP_add_i ? x_ + y_ : x_ - y_;                        \
                *++sp = as3_from_small_int((int32_t)r_);                                                \
                pc += 3;                                                                                \
                if ((*pc & 0xFF) == AS3_OP_convert_i) pc++;                                             \
                NEXT;                                                                                   \
            }                                                                                           \
            probe_left = left_;                                                                         \
            probe_hint = hint_;                                                                         \
            goto operand_probe;                                                                         \
        }
        LOCAL_ADD_CASE(getlocal_add, locals[pc[1]], 2)
        LOCAL_ADD_CASE(getlocal_1_add, locals[1], 1)
        LOCAL_ADD_CASE(getlocal_2_add, locals[2], 1)
        LOCAL_ADD_CASE(getlocal_3_add, locals[3], 1)
#undef LOCAL_ADD_CASE
        // Two operands (probe_left, then the one pushed by the instruction at pc) and the instruction after
        // them: two small integers in a relational branch or an int operation, two numbers in a relational
        // branch or an add, subtract, multiply or divide (its result handed to FINISH_NUMBER), or an
        // element of dense storage read by a small-integer index (or an index plus a byte constant) are
        // done here without pushing the operands. Anything else pushes probe_left and goes on at pc.
        operand_probe: {
            As3Value left = probe_left, right;
            const uint16_t *next;
            // Each form of the second push and each use after it has a case of its own (one jump).
            switch (probe_hint) {
            case 0: {
                // Worked out once from the instructions after it, which never change.
                // The instruction takes its internal form, which needs no test of the hint.
                uint32_t hint = operand_hint(pc, k);
                uint16_t *at = const_cast<uint16_t *>(probe_at);
                uint8_t fused = fused_opcode(*at & 0xFF, hint, pc);
                *at = (uint16_t)((fused ? fused : internal_opcode(*at & 0xFF, hint != OPERANDS_APART)) | (hint << 8));
                if (hint == OPERANDS_APART) break;
                probe_hint = hint;
                goto operand_probe;
            }
#define PROBE_USE_CASE(form_, length_, read_, use_, label_)                                              \
            case form_ << 4 | use_: next = pc + (length_); right = (read_); goto label_;
#define PROBE_FORM_CASES(form_, length_, read_)                                                         \
            PROBE_USE_CASE(form_, length_, read_, USE_ARITHMETIC, use_arithmetic)                       \
            PROBE_USE_CASE(form_, length_, read_, USE_INT_OPERATION, use_int_operation)                 \
            PROBE_USE_CASE(form_, length_, read_, USE_ELEMENT, use_element)                             \
            PROBE_USE_CASE(form_, length_, read_, USE_INDEX_PLUS_BYTE, use_index_plus_byte)             \
            PROBE_USE_CASE(form_, length_, read_, USE_ELEMENT_STORE, use_element_store)                 \
            PROBE_USE_CASE(form_, length_, read_, USE_IFLT, use_iflt)                                   \
            PROBE_USE_CASE(form_, length_, read_, USE_IFLE, use_ifle)                                   \
            PROBE_USE_CASE(form_, length_, read_, USE_IFGT, use_ifgt)                                   \
            PROBE_USE_CASE(form_, length_, read_, USE_IFGE, use_ifge)                                   \
            PROBE_USE_CASE(form_, length_, read_, USE_IFNLT, use_ifnlt)                                 \
            PROBE_USE_CASE(form_, length_, read_, USE_IFNLE, use_ifnle)                                 \
            PROBE_USE_CASE(form_, length_, read_, USE_IFNGT, use_ifngt)                                 \
            PROBE_USE_CASE(form_, length_, read_, USE_IFNGE, use_ifnge)
            PROBE_FORM_CASES(OPERAND_REGISTER, 2, locals[pc[1]])
            PROBE_FORM_CASES(OPERAND_FIXED_REGISTER, 1, locals[original_opcode(pc) - AS3_OP_getlocal_0])
            PROBE_FORM_CASES(OPERAND_BYTE, 2, as3_from_small_int((int8_t)(uint8_t)pc[1]))
            PROBE_FORM_CASES(OPERAND_SHORT, 2, as3_from_small_int((int16_t)pc[1]))
            PROBE_FORM_CASES(OPERAND_DOUBLE, 2, k[pc[1]])
#undef PROBE_FORM_CASES
#undef PROBE_USE_CASE
            default: __builtin_unreachable();
            use_arithmetic:
                if (as3_is_small_int(left) && as3_is_small_int(right)) {
                    // The add and subtract handlers' integer path: the doubled words give the doubled result.
                    uint32_t op = *next & 0xFF;
                    As3Value w = op == AS3_OP_add ? left + right : left - right;
                    if ((op == AS3_OP_add || op == AS3_OP_subtract) && as3_is_small_int_word(w)) {
                        pc = next + 1;
                        *++sp = w;
                        NEXT;
                    }
                }
                if (is_number(left) && is_number(right)) {
                    int32_t made;
                    double r = pair_arithmetic(next, left, right, &made);
                    pc = next + 1;
                    sp++;
                    FINISH_NUMBER(r, made);
                }
                break;
            // Two small integers compare as integers, other numbers as doubles (NaN makes every
            // comparison false, as the general comparison's undefined answer does).
#define PROBE_TAKE(type_, read_, test_)                                                                  \
                {                                                                                       \
                    type_ x_ = read_(left), y_ = read_(right);                                          \
                    int16_t d = (int16_t)next[1];                                                       \
                    pc = next + 2;                                                                      \
                    BRANCH_IF(test_, d);                                                                \
                    NEXT;                                                                               \
                }
#define PROBE_BRANCH(label_, test_)                                                                     \
            label_:                                                                                     \
                if (as3_is_small_int(left) && as3_is_small_int(right)) PROBE_TAKE(int64_t, as3_small_int, test_) \
                if (is_number(left) && is_number(right)) PROBE_TAKE(double, number_value, test_)        \
                break;
            PROBE_BRANCH(use_iflt, x_ < y_)
            PROBE_BRANCH(use_ifle, x_ <= y_)
            PROBE_BRANCH(use_ifgt, x_ > y_)
            PROBE_BRANCH(use_ifge, x_ >= y_)
            PROBE_BRANCH(use_ifnlt, !(x_ < y_))
            PROBE_BRANCH(use_ifnle, !(x_ <= y_))
            PROBE_BRANCH(use_ifngt, !(x_ > y_))
            PROBE_BRANCH(use_ifnge, !(x_ >= y_))
#undef PROBE_BRANCH
#undef PROBE_TAKE
            use_int_operation:
                if (as3_is_small_int(left) && as3_is_small_int(right)) {
                    if ((*next & 0xFF) == AS3_OP_add_i) {
                        // The most common: its result is an int, which a convert_i after leaves as it is.
                        *++sp = as3_from_small_int((int32_t)((uint32_t)as3_small_int32(left) + (uint32_t)as3_small_int32(right)));
                        pc = next + 1 + ((next[1] & 0xFF) == AS3_OP_convert_i);
                        NEXT;
                    }
                    As3Value r = 0;
                    pc = int_operation(next, left, right, &r);
                    *++sp = r;
                    NEXT;
                }
                break;
            use_index_plus_byte:
                if (!as3_is_small_int(right)) break;
                right = as3_from_small_int(
                    (int32_t)((uint32_t)as3_small_int32(right) + (uint32_t)(int8_t)(uint8_t)next[1]));
                next += 3;
            use_element: {
                const uint16_t *get = next;
                As3Value v = dense_element(left, right);
                if (v == AS3_NONE) break;
                pc = get + 2;
                sp++;
                if (is_number(v)) {
                    // The Number conversions after leave it as it is; arithmetic on it chains on.
                    pc = past_number_conversions(pc);
                    if (is_fusable_arithmetic(pc) && is_number(sp[-1]))
                        FINISH_NUMBER(number_value(v), as3_is_small_int(v));
                    uint32_t form2 = k_operand_probe.form[*pc & 0xFF];
                    if (form2) {
                        // element OP operand
                        const uint16_t *op2 = past_operand(pc, form2);
                        if (is_fusable_arithmetic(op2)) {
                            As3Value y = probed_operand(pc, form2, locals, k);
                            if (is_number(y)) {
                                int32_t made;
                                double r = pair_arithmetic(op2, v, y, &made);
                                pc = op2 + 1;
                                FINISH_NUMBER(r, made);
                            }
                        }
                    }
                    if ((*pc & 0xFF) == AS3_OP_setlocal) {
                        locals[pc[1]] = v;
                        pc += 2;
                        sp--;
                        NEXT;
                    }
                }
                *sp = v;
                NEXT;
            }
            use_element_store: {
                // array[left] = right, the array below on the stack
                As3ValueArray *storage;
                if (As3Value *slot = dense_element_slot(vm, *sp, left, right, &storage)) {
                    store_element(vm, storage, slot, right);
                    pc = next + 2;
                    sp--;
                    NEXT;
                }
                break;
            }
            }
            sp[1] = left;
            sp++;
            NEXT;
        }
        VM_CASE(setlocal_0) pc += 1; locals[0] = sp[0]; sp--; NEXT;
        VM_CASE(setlocal_1) pc += 1; locals[1] = sp[0]; sp--; NEXT;
        VM_CASE(setlocal_2) pc += 1; locals[2] = sp[0]; sp--; NEXT;
        VM_CASE(setlocal_3) pc += 1; locals[3] = sp[0]; sp--; NEXT;
        VM_CASE(getglobalscope) {
            pc += 1;
            As3Value g = global_scope(f);
            // Code that reaches for a global scope with neither a captured chain nor a pushed scope has none.
            if (!g) RAISE(AS3_VERIFY_ERROR);
            *++sp = g;
            NEXT;
        }
        VM_CASE(getscopeobject) *++sp = f->scope_base[pc[1]]; pc += 2; NEXT;
        VM_CASE(getglobalslot) {
            uint32_t slot = pc[1];
            pc += 2;
            As3Value g = global_scope(f);
            if (!g || !as3_is_trait_object(g) || !as3_trait_object(g)->traits ||
                slot >= as3_trait_object(g)->traits->slot_count)
                RAISE(AS3_VERIFY_ERROR);
            *++sp = as3vm_get_slot_value(vm, g, slot);
            NEXT;
        }
        VM_CASE(setglobalslot) {
            uint32_t slot = pc[1];
            pc += 2;
            As3Value g = global_scope(f);
            if (!g || !as3_is_trait_object(g) || !as3_trait_object(g)->traits ||
                slot >= as3_trait_object(g)->traits->slot_count)
                RAISE(AS3_VERIFY_ERROR);
            // A refused store leaves the slot as it was; an exception of the conversion stays pending.
            as3vm_set_slot_value(vm, g, slot, *sp, 0);
            sp--;
            NEXT;
        }

        // ---------------------------------------------------------------- control flow
        VM_CASE(jump) {
            int16_t d = (int16_t)pc[1];
            pc += 2;
            BRANCH_IF(1, d);
            NEXT;
        }
        VM_CASE(iftrue)
        VM_CASE(iffalse) {
            uint32_t op = *pc & 0xFF;
            int16_t d = (int16_t)pc[1];
            pc += 2;
            As3Value v = *sp--;
            int32_t t = v == AS3_TRUE ? 1 : v == AS3_FALSE ? 0 : as3vm_to_boolean(v);
            BRANCH_IF(t == (op == AS3_OP_iftrue), d);
            NEXT;
        }
        VM_CASE(ifeq)
        VM_CASE(ifne) {
            uint32_t op = *pc & 0xFF;
            int16_t d = (int16_t)pc[1];
            pc += 2;
            As3Value a = sp[-1], b = sp[0];
            int32_t eq;
            if (a == b && !is_kind(a, AS3_KIND_NUMBER)) {
                eq = 1;
            } else if (as3_is_small_int(a) && as3_is_small_int(b)) {
                eq = 0;
            } else {
                As3Value r = as3vm_equals(vm, a, b);
                if (r == AS3_NONE)
                    RAISE_TEXT(AS3_TYPE_ERROR, op == AS3_OP_ifeq ? as3_ctx_in_equality : as3_ctx_in_inequality);
                eq = r == AS3_TRUE;
            }
            sp -= 2;
            BRANCH_IF(eq == (op == AS3_OP_ifeq), d);
            NEXT;
        }
        VM_CASE(iflt)
        VM_CASE(ifle)
        VM_CASE(ifgt)
        VM_CASE(ifge)
        VM_CASE(ifnlt)
        VM_CASE(ifnle)
        VM_CASE(ifngt)
        VM_CASE(ifnge) {
            uint32_t op = *pc & 0xFF;
            int16_t d = (int16_t)pc[1];
            pc += 2;
            As3Value a = sp[-1], b = sp[0];
            int32_t taken;
            if (as3_is_small_int(a) && as3_is_small_int(b)) {
                taken = branch_taken(op, as3_small_int(a), as3_small_int(b));
            } else {
                // The swapped forms ask b < a; "true" and "false" tests differ for an undefined answer.
                int32_t swapped = op == AS3_OP_ifle || op == AS3_OP_ifgt || op == AS3_OP_ifnle || op == AS3_OP_ifngt;
                As3Value r = swapped ? less_than(vm, b, a) : less_than(vm, a, b);
                switch (op) {
                case AS3_OP_iflt: case AS3_OP_ifgt: taken = r == AS3_TRUE; break;
                case AS3_OP_ifle: case AS3_OP_ifge: taken = r == AS3_FALSE; break;
                case AS3_OP_ifnlt: case AS3_OP_ifngt: taken = r != AS3_TRUE; break;
                default: taken = r != AS3_FALSE; break;
                }
            }
            sp -= 2;
            BRANCH_IF(taken, d);
            NEXT;
        }
        VM_CASE(ifstricteq)
        VM_CASE(ifstrictne) {
            uint32_t op = *pc & 0xFF;
            int16_t d = (int16_t)pc[1];
            pc += 2;
            As3Value a = sp[-1], b = sp[0];
            int32_t eq = (as3_is_small_int(a) && as3_is_small_int(b)) ? a == b : as3vm_strict_equals(a, b) == AS3_TRUE;
            sp -= 2;
            BRANCH_IF(eq == (op == AS3_OP_ifstricteq), d);
            NEXT;
        }
        VM_CASE(lookupswitch) {
            const uint16_t *base = pc;
            uint32_t count = pc[1];
            pc += 2;
            int32_t index;
            if (as3_is_small_int(*sp)) {
                index = as3_small_int32(*sp);
            } else if (!as3vm_to_int32(vm, *sp, &index)) {
                RAISE(AS3_TYPE_ERROR);
            }
            sp--;
            int16_t d = index >= 0 && (uint32_t)index < count ? (int16_t)base[3 + index] : (int16_t)base[2];
            pc = (const uint16_t *)((const uint8_t *)base + d);
            if (d <= 0) AS3_RUN_TICK(vm);
            NEXT;
        }
        VM_CASE(throw) {
            pc += 1;
            as3vm_throw_value(vm, *sp);
            goto on_exception;
        }
        VM_CASE(returnvoid) {
            As3Value v = AS3_UNDEFINED;
            As3Class *type = f->body->info->return_type;
            if (type) {
                v = as3vm_coerce(vm, AS3_UNDEFINED, type);
                if (v == AS3_NONE) v = AS3_UNDEFINED;
            }
            vm->stack_top = f->saved_stack;
            if (f->caller) RESUME_CALLER(v);
            *f->result = v;
            return f->saved_stack;
        }
        VM_CASE(returnvalue) {
            pc += 1;
            As3Value v = *sp;
            uint32_t check = f->body->return_check;
            // An int result of an int method run in place: the test and the resumption at once.
            if (check == AS3_TYPE_CHECK_INT && as3_is_int32(v) && f->caller) {
                vm->stack_top = f->saved_stack;
                RESUME_CALLER_PAST(v, AS3_OP_convert_i);
            }
            if (check && !as3vm_type_check_passes(vm, check, v, f->body->info->return_type)) {
                v = as3vm_coerce(vm, v, f->body->info->return_type);
                if (v == AS3_NONE) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_coercing_return);
            }
            vm->stack_top = f->saved_stack;
            if (f->caller) {
                // A result that passed its int or Number test is left as it is by the conversion compilers put
                // after typed calls.
                if (check == AS3_TYPE_CHECK_INT) RESUME_CALLER_PAST(v, AS3_OP_convert_i);
                if (check == AS3_TYPE_CHECK_NUMBER) RESUME_CALLER_PAST(v, AS3_OP_convert_d);
                RESUME_CALLER(v);
            }
            *f->result = v;
            return f->saved_stack;
        }

        // ---------------------------------------------------------------- properties
        VM_CASE(getproperty) {
            const uint16_t *at = pc;
            As3Value name = k[pc[1]];
            pc += 2;
            const As3InlineCacheEntry *e = nullptr;  // the member entry of a compile-time name
            if (!as3_is_runtime_name(name)) {
                // A slot read with a read form first, from the set's entry as it is (only slot reads have one).
                e = is_high_object(*sp) ? ic_find(vm, at, as3_trait_object(*sp)->traits) : nullptr;
                if (e && e->reserved[3] != IC_READ_GENERAL) {
                    uint8_t form = e->reserved[3];
                    *sp = ic_slot_read(vm, e, *sp);
                    if (form == IC_READ_WORD && uninitialised_class(*sp) && !initialise_class_in(vm, sp)) goto on_exception;
                    NEXT;
                }
                // Entries of other kinds (coerces, prototype values) match none of the tests below.
                if (e && e->kind == IC_SLOT_GET) {
                    // The arithmetic after the read is never of two small integers here.
                    double x;
                    const uint16_t *op = past_number_conversions(pc);
                    if (is_fusable_arithmetic(op) && is_number(sp[-1]) && boxed_number_slot(vm, *sp, e->slot, &x)) {
                        pc = op + 1;
                        sp--;
                        FINISH_NUMBER(fused_arithmetic(op, number_value(*sp), x), (*op & 0xFF) == AS3_OP_divide);
                    }
                    As3Value right;
                    const uint16_t *after = local_read(op, locals, &right);
                    if (after && is_number(right)) {
                        // r.f OP v
                        after = past_number_conversions(after);
                        if (is_fusable_arithmetic(after) && boxed_number_slot(vm, *sp, e->slot, &x)) {
                            pc = after + 1;
                            FINISH_NUMBER(fused_arithmetic(after, x, number_value(right)), (*after & 0xFF) == AS3_OP_divide);
                        }
                        // r.f OP2 (v OP1 w): the field is the operand below the result of OP1
                        As3Value right2;
                        const uint16_t *after2 = local_read(after, locals, &right2);
                        const uint16_t *op1 = after2 ? past_number_conversions(after2) : nullptr;
                        const uint16_t *op2 = op1 && is_fusable_arithmetic(op1) ? past_number_conversions(op1 + 1) : nullptr;
                        if (op2 && is_number(right2) && is_fusable_arithmetic(op2) && boxed_number_slot(vm, *sp, e->slot, &x)) {
                            // OP1 of two small integers takes the integer path: make_number's form (as
                            // chain_arithmetic tells it), then the value a small integer stands for (-0 is 0).
                            int32_t made;
                            double v = pair_arithmetic(op1, right, right2, &made);
                            if (made && is_small_double(v)) v = (double)(int64_t)v;
                            pc = op2 + 1;
                            FINISH_NUMBER(fused_arithmetic(op2, x, v), (*op2 & 0xFF) == AS3_OP_divide);
                        }
                    } else if (after && (*after & 0xFF) == AS3_OP_getproperty && !as3_is_runtime_name(k[after[1]])) {
                        // r.f OP s.g, the second field read through its own cache entry
                        const uint16_t *op2 = past_number_conversions(after + 2);
                        if (is_fusable_arithmetic(op2)) {
                            const As3InlineCacheEntry *e2 = ic_member(vm, after, right);
                            double y;
                            if (e2 && e2->kind == IC_SLOT_GET && boxed_number_slot(vm, *sp, e->slot, &x) &&
                                number_slot(vm, right, e2->slot, &y)) {
                                pc = op2 + 1;
                                FINISH_NUMBER(fused_arithmetic(op2, x, y), (*op2 & 0xFF) == AS3_OP_divide);
                            }
                        }
                    }
                    *sp = slot_value(vm, *sp, e->slot);
                    if (uninitialised_class(*sp) && !initialise_class_in(vm, sp)) goto on_exception;
                    NEXT;
                }
                if (e && e->kind == IC_GETTER) {
                    // An Array's length, the getter loops read most, before the other shortcuts' tests.
                    if (e->reserved[1] == SHORTCUT_ARRAY_LENGTH && has_dense_storage(*sp)) {
                        *sp = make_int(vm, (int32_t)as3_array_length(*sp));
                        NEXT;
                    }
                    if (run_shortcut(vm, e->reserved[1], sp, 0, sp)) NEXT;
                    As3Value v = as3vm_call_getter(vm, *sp, as3_value_method(e->value));
                    CHECK_EXCEPTION();
                    *sp = v;
                    if (uninitialised_class(*sp) && !initialise_class_in(vm, sp)) goto on_exception;
                    NEXT;
                }
                if (e && e->kind == IC_METHOD) {
                    *sp = lumo_new_method_closure(vm, *sp, as3_value_method(e->value));
                    NEXT;
                }
                if (!e && !is_high_object(*sp) && (e = ic_member_primitive(vm, at, *sp))) {
                    if (e->kind == IC_GETTER) {
                        if (run_shortcut(vm, e->reserved[1], sp, 0, sp)) NEXT;
                        As3Value v = as3vm_call_getter(vm, *sp, as3_value_method(e->value));
                        CHECK_EXCEPTION();
                        *sp = v;
                        if (uninitialised_class(*sp) && !initialise_class_in(vm, sp)) goto on_exception;
                        NEXT;
                    }
                    if (e->kind == IC_METHOD) {
                        *sp = lumo_new_method_closure(vm, *sp, as3_value_method(e->value));
                        NEXT;
                    }
                }
            } else if (is_late_name(name)) {
                As3Value key = sp[0], object = sp[-1];
                if (has_dense_storage(object)) {
                    int64_t i = element_index(key, 1);
                    if (i >= 0 && i <= INT32_MAX) {
                        As3ValueArray *s = as3_array_storage(object);
                        As3Value v = i < s->count ? as3_array_values(s)[i] : AS3_UNDEFINED;
                        *--sp = v == AS3_ARRAY_HOLE ? (As3Value)AS3_UNDEFINED : v;
                        NEXT;
                    }
                } else if (is_kind(object, AS3_KIND_DICTIONARY) && as3_is_object_word(key) && as3_kind_of(key) >= 14) {
                    As3Value v = as3vm_table_get(object, key);
                    *--sp = v == AS3_NONE ? (As3Value)AS3_UNDEFINED : v;
                    NEXT;
                }
                As3Namespace *ns;
                As3Value v;
                if (is_kind(key, AS3_KIND_STRING) && as3_is_trait_object(object) &&
                    (ns = as3vm_late_name_namespace(as3_runtime_name(name))) && as3vm_key_get(vm, ns, object, key, &v)) {
                    *--sp = v;
                    if (uninitialised_class(*sp) && !initialise_class_in(vm, sp)) goto on_exception;
                    NEXT;
                }
            }
            if (e && e->kind == IC_NO_TRAIT) {
                // A plain object's own value at the place the last one kept it, or a name it lacks.
                As3Value v;
                if (ic_dynamic_read(vm, e, *sp, &v)) {
                    *sp = v;
                    NEXT;
                }
                ic_note_dynamic(vm, e, *sp, name);
            }
            int32_t compile_time = !as3_is_runtime_name(name);
            RESOLVE(name, 0);
            As3Value object = *sp;
            if (is_missing(object)) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_getting_field);
            As3Value v = compile_time && is_high_object(object) ? as3vm_cache_get_property(vm, object, name)
                                                               : as3vm_get_property_bound(vm, object, name);
            CHECK_EXCEPTION();
            if (v == AS3_NONE) v = AS3_UNDEFINED;
            if (compile_time && !(e && e->kind == IC_NO_TRAIT)) {
                sp[1] = v;  // rooted while the entry is made
                ic_fill_member(vm, at, *sp, name, 0);
                v = sp[1];
            }
            *sp = v;
            if (uninitialised_class(v) && !initialise_class_in(vm, sp)) goto on_exception;
            NEXT;
        }
        VM_CASE(setproperty) {
            const uint16_t *at = pc;
            As3Value name = k[pc[1]];
            pc += 2;
            const As3InlineCacheEntry *e = nullptr;  // the member entry of a compile-time name
            if (!as3_is_runtime_name(name)) {
                e = ic_member(vm, at, sp[-1]);
                if (e && e->kind == IC_SLOT_SET) {
                    As3TraitObject *o = as3_trait_object(sp[-1]);
                    lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + o->traits->slots[e->slot].offset), sp[0]);
                    sp -= 2;
                    NEXT;
                }
                if (e && e->kind == IC_TYPED_SET) {
                    As3TraitObject *o = as3_trait_object(sp[-1]);
                    const As3SlotDescriptor *d = &o->traits->slots[e->slot];
                    if (d->type == vm->core_classes[AS3_CORE_NUMBER] && is_number(sp[0])) {
                        double x = number_value(sp[0]);
                        memcpy((uint8_t *)o + d->offset, &x, 8);
                        sp -= 2;
                        NEXT;
                    }
                    int32_t stored = as3vm_set_slot_value(vm, sp[-1], e->slot, sp[0], 0);
                    sp -= 2;
                    if (!stored) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_set_property_type);
                    NEXT;
                }
                if (e && e->kind == IC_SETTER) {
                    as3vm_call_setter(vm, sp[-1], as3_value_method(e->value), sp[0]);
                    sp -= 2;
                    CHECK_EXCEPTION();
                    NEXT;
                }
            } else if (is_late_name(name)) {
                As3Value key = sp[-1], object = sp[-2];
                if (is_kind(object, AS3_KIND_DICTIONARY) && as3_is_object_word(key) && as3_kind_of(key) >= 14) {
                    as3vm_table_put(vm, object, key, sp[0]);
                    sp -= 3;
                    NEXT;
                }
                if (has_dense_storage(object)) {
                    int64_t i = element_index(key, 1);
                    if (i >= 0 && i <= INT32_MAX) {
                        if (!stores_unchanged(vm, object, sp[0])) {
                            // A Vector takes only values of its element class.
                            As3Value v = as3vm_coerce(vm, sp[0], vector_element_class(object));
                            if (v == AS3_NONE) RAISE(AS3_TYPE_ERROR);
                            sp[0] = v;
                            object = sp[-2];  // the conversion may have moved it
                        }
                        if ((uint64_t)i < as3_array_length(object)) {
                            // An element within the length: as3_array_set's store, inline.
                            As3ValueArray *storage = as3_array_storage(object);
                            lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[i], sp[0]);
                            sp -= 3;
                            NEXT;
                        }
                        as3_array_set(vm, sp[-2], (uint32_t)i, sp[0]);
                        sp -= 3;
                        CHECK_EXCEPTION();
                        NEXT;
                    }
                }
                As3Namespace *ns;
                if (is_kind(key, AS3_KIND_STRING) && as3_is_trait_object(object) && object != vm->global_object &&
                    (ns = as3vm_late_name_namespace(as3_runtime_name(name))) && as3vm_key_set(vm, ns, &sp[-2], key, &sp[0])) {
                    sp -= 3;
                    NEXT;
                }
            }
            int32_t compile_time = !as3_is_runtime_name(name);
            As3Value *value = sp;
            sp--;
            RESOLVE(name, 1);
            As3Value object = *sp;
            if (object == AS3_NULL) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_set_field_null);
            if (object == AS3_UNDEFINED) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_set_field_undefined);
            if (object == vm->global_object) as3vm_cache_names_changed(vm);
            // The value stays in its slot above the new top while the store runs.
            int32_t stored = compile_time ? as3vm_cache_set_property(vm, object, name, *value)
                                          : as3vm_set_property(vm, object, name, *value, 0);
            if (compile_time && stored && !vm->pending_exception && !(e && e->kind == IC_NO_TRAIT))
                ic_fill_member(vm, at, *sp, name, 1);
            sp--;
            if (!stored) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_set_property_type);
            CHECK_EXCEPTION();
            NEXT;
        }
        VM_CASE(initproperty) {
            const uint16_t *at = pc;
            As3Value name = k[pc[1]];
            pc += 2;
            int32_t compile_time = !as3_is_runtime_name(name);
            if (compile_time) {
                // Slots found before on receivers of the same traits (compilers use initproperty for field
                // stores in any method, not only in constructors).
                const As3InlineCacheEntry *e = ic_member(vm, at, sp[-1]);
                if (e && e->kind == IC_SLOT_SET) {
                    As3TraitObject *o = as3_trait_object(sp[-1]);
                    lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + o->traits->slots[e->slot].offset), sp[0]);
                    sp -= 2;
                    NEXT;
                }
                if (e && e->kind == IC_TYPED_SET) {
                    As3TraitObject *o = as3_trait_object(sp[-1]);
                    const As3SlotDescriptor *d = &o->traits->slots[e->slot];
                    if (d->type == vm->core_classes[AS3_CORE_NUMBER] && is_number(sp[0])) {
                        double x = number_value(sp[0]);
                        memcpy((uint8_t *)o + d->offset, &x, 8);
                        sp -= 2;
                        NEXT;
                    }
                    int32_t stored = as3vm_set_slot_value(vm, sp[-1], e->slot, sp[0], 1);
                    sp -= 2;
                    if (!stored) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_set_property_type);
                    CHECK_EXCEPTION();
                    NEXT;
                }
            }
            As3Value *value = sp;
            sp--;
            RESOLVE(name, 1);
            As3Value object = *sp;
            if (object == vm->global_object) as3vm_cache_names_changed(vm);
            int32_t stored = 0;
            if (as3_is_trait_object(object)) {
                As3Value *found = as3vm_table_find_name(vm, as3_trait_object(object)->table, name);
                if (found && found != AS3_FOUND_AMBIGUOUS) stored = as3vm_store_found(vm, object, found, *value, 1);
                else if (!found) stored = as3vm_set_property(vm, object, name, *value, 1);
                // The store may have moved a young object: its slot on the stack says where it lies now.
                if (compile_time && stored && !vm->pending_exception && object != vm->global_object)
                    ic_fill_member_once(vm, at, *sp, name);
            }
            sp--;
            if (!stored) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_set_property_type);
            CHECK_EXCEPTION();
            NEXT;
        }
        VM_CASE(deleteproperty) {
            As3Value name = k[pc[1]];
            pc += 2;
            if (is_late_name(name)) {
                As3Value key = sp[0], object = sp[-1];
                if (is_kind(object, AS3_KIND_DICTIONARY) && as3_is_object_word(key) && as3_kind_of(key) >= 14) {
                    int32_t done = as3vm_table_delete(vm, object, key);
                    *--sp = truth(done);
                    NEXT;
                }
                if (has_dense_storage(object)) {
                    // An index's decimal text names the same element (the table never holds elements).
                    int64_t i = key_index(key, 1);
                    if (i != k_no_index) {
                        *--sp = truth(as3_array_delete_index(vm, object, i));
                        NEXT;
                    }
                }
                As3Namespace *ns;
                if (is_kind(key, AS3_KIND_STRING) && as3_is_trait_object(object) && object != vm->global_object &&
                    (ns = as3vm_late_name_namespace(as3_runtime_name(name)))) {
                    *--sp = truth(as3vm_key_delete(vm, ns, object, key));
                    NEXT;
                }
            }
            RESOLVE(name, 1);
            As3Value object = *sp;
            if (is_missing(object)) RAISE_NAMED(AS3_REFERENCE_ERROR, name, as3_ctx_delete_non_object);
            if (object == vm->global_object) as3vm_cache_names_changed(vm);
            *sp = truth(as3_is_trait_object(object) && as3vm_delete_property(vm, object, name));
            NEXT;
        }
        VM_CASE(getsuper) {
            As3Value name = k[pc[1]];
            pc += 2;
            RESOLVE(name, 0);
            As3Value object = *sp;
            if (is_missing(object)) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_super_no_receiver);
            As3Class *owner = f->body->owner_class;
            if (!owner || !owner->base) RAISE_NAMED(AS3_REFERENCE_ERROR, name, as3_ctx_super_not_found);
            As3Value v = as3vm_get_super_property(vm, object, name, owner);
            if (v == AS3_NONE) {
                CHECK_EXCEPTION();
                RAISE_NAMED(AS3_REFERENCE_ERROR, name, as3_ctx_super_not_found);
            }
            *sp = v;
            if (uninitialised_class(v) && !initialise_class_in(vm, sp)) goto on_exception;
            NEXT;
        }
        VM_CASE(setsuper) {
            As3Value name = k[pc[1]];
            pc += 2;
            As3Value *value = sp;
            sp--;
            RESOLVE(name, 1);
            As3Class *owner = f->body->owner_class;
            if (!owner || !owner->base) RAISE(AS3_TYPE_ERROR);
            as3vm_set_super_property(vm, *sp, name, *value, 0, owner);
            sp--;
            CHECK_EXCEPTION();
            NEXT;
        }
        VM_CASE(findpropstrict)
        VM_CASE(findproperty) {
            const uint16_t *at = pc;
            // Only a compile-time name's instruction has entries.
            const As3InlineCacheEntry *e = ic_find(vm, at, (const void *)(uintptr_t)f->scope_base[-1]);
            // A holder that is the innermost of one or two local scopes (this, in a method that pushed it),
            // objects of their traits: the scope tests in short.
            if (e && e->kind == IC_LEX_LOCAL_HOLDER && e->scopes != 0 && f->scope_top == f->scope_base + e->scopes &&
                e->reserved[0] == e->scopes - 1 && e->epoch == vm->inline_cache.epoch && !f->with_marker) {
                As3Value inner = f->scope_top[-1];
                if (as3_is_object_word(inner) && as3_kind_of(inner) >= AS3_KIND_FUNCTION &&
                    as3_trait_object(inner)->traits == e->guard[e->scopes] &&
                    (e->scopes == 1 || receiver_traits(vm, f->scope_base[0]) == e->guard[1])) {
                    pc += 2;
                    sp[1] = inner;
                    sp++;
                    NEXT;
                }
            }
            uint32_t op = *pc & 0xFF;
            As3Value name = k[pc[1]];
            pc += 2;
            int32_t compile_time = !as3_is_runtime_name(name);
            if (compile_time) {
                if (e && !(e->kind >= IC_LEX_SLOT && ic_scopes_hold(vm, e, f))) e = nullptr;
                if (e && (e->kind == IC_LEX_HOLDER || e->kind == IC_LEX_LOCAL_HOLDER)) {
                    sp[1] = ic_lex_holder(e, f);
                    sp++;
                    NEXT;
                }
            }
            RESOLVE(name, 0);
            As3ScopeStack s = scopes_of(f);
            As3Value holder = as3vm_find_scope_holder(vm, &s, name);
            CHECK_EXCEPTION();
            if (holder == AS3_NONE) {
                if (op == AS3_OP_findpropstrict) RAISE_NAMED(AS3_REFERENCE_ERROR, name, as3_ctx_looking_for);
                holder = vm->global_object;
            } else if (compile_time) {
                sp[1] = holder;
                ic_fill_lex(vm, at, f, name, 1);
                holder = sp[1];
            }
            *++sp = holder;
            NEXT;
        }
        VM_CASE(getlex) {
            const uint16_t *at = pc;
            pc += 2;
            const As3InlineCacheEntry *e = ic_find(vm, at, (const void *)(uintptr_t)f->scope_base[-1]);
            if (e && e->known && e->kind == IC_LEX_SLOT && e->scopes == 0 && f->scope_top == f->scope_base &&
                e->epoch == vm->inline_cache.epoch && !f->with_marker) {
                // A class read by name from an object of the chain or a global script, no local scope
                // pushed (the scope tests in short): its slot still holding it is all there is to test.
                uint16_t offset;
                memcpy(&offset, &e->reserved[4], 2);
                As3Value v;
                memcpy(&v, (const uint8_t *)as3_trait_object(e->value) + offset, 8);
                if (v == e->known) {
                    *++sp = v;
                    NEXT;
                }
            }
            if (e && e->kind >= IC_LEX_SLOT && ic_scopes_hold(vm, e, f)) {
                As3Value holder = ic_lex_holder(e, f);
                if (e->kind == IC_LEX_SLOT || e->kind == IC_LEX_LOCAL_SLOT) {
                    if (e->known) {
                        // A class read by name: its slot still holding it is all there is to test.
                        uint16_t offset;
                        memcpy(&offset, &e->reserved[4], 2);
                        As3Value v;
                        memcpy(&v, (const uint8_t *)as3_trait_object(holder) + offset, 8);
                        if (v == e->known) {
                            *++sp = v;
                            NEXT;
                        }
                    }
                    *++sp = slot_value(vm, holder, e->slot);
                    if (uninitialised_class(*sp) && !initialise_class_in(vm, sp)) goto on_exception;
                    NEXT;
                }
                if (e->kind == IC_LEX_CONSTANT) {
                    *++sp = e->value;
                    NEXT;
                }
                if (e->kind == IC_LEX_METHOD || e->kind == IC_LEX_LOCAL_METHOD) {
                    As3Value method = as3_trait_object(holder)->traits->methods[e->slot];
                    sp[1] = lumo_new_method_closure(vm, holder, as3_value_method(method));
                    sp++;
                    NEXT;
                }
            }
            As3Value name = k[at[1]];
            As3ScopeStack s = scopes_of(f);
            As3Value v = as3vm_get_scope_property(vm, &s, name);
            CHECK_EXCEPTION();
            if (v == AS3_NONE) RAISE_NAMED(AS3_REFERENCE_ERROR, name, as3_ctx_looking_for);
            sp[1] = v;
            ic_fill_lex(vm, at, f, name, 0);
            v = sp[1];
            *++sp = v;
            if (uninitialised_class(v) && !initialise_class_in(vm, sp)) goto on_exception;
            NEXT;
        }
        VM_CASE(getslot) {
            uint32_t slot = pc[1];
            pc += 2;
            As3Value object = *sp;
            if (is_missing(object)) RAISE(AS3_TYPE_ERROR);
            if (!is_high_object(object) || !as3_trait_object(object)->traits ||
                slot >= as3_trait_object(object)->traits->slot_count)
                RAISE(AS3_VERIFY_ERROR);
            *sp = as3vm_get_slot_value(vm, object, slot);
            NEXT;
        }
        VM_CASE(setslot) {
            uint32_t slot = pc[1];
            pc += 2;
            As3Value object = sp[-1];
            if (!is_high_object(object)) RAISE(AS3_TYPE_ERROR);
            As3Traits *t = as3_trait_object(object)->traits;
            if (!t || slot >= t->slot_count) RAISE(AS3_VERIFY_ERROR);
            const As3SlotDescriptor *d = &t->slots[slot];
            // A const slot keeps its value, except in the activation of the running body: compilers give a
            // function's const locals their values with setslot, the only store they have for them.
            int32_t initialising = t == f->body->activation_traits;
            if (!d->type && d->state != AS3_SLOT_CONSTANT) {
                As3TraitObject *o = as3_trait_object(object);
                lumo_gc_store(vm, &o->header, (As3Value *)((uint8_t *)o + d->offset), sp[0]);
            } else if (d->state != AS3_SLOT_CONSTANT || initialising) {
                // A refused store leaves the slot as it was; an exception of the conversion stays pending.
                as3vm_set_slot_value(vm, object, slot, sp[0], initialising);
            }
            sp -= 2;
            NEXT;
        }
        VM_CASE(in) {
            pc += 1;
            int32_t found = as3vm_in_operator(vm, &sp[-1], &sp[0]);
            if (found < 0) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_in_operator_in);
            *--sp = truth(found);
            NEXT;
        }
        VM_CASE(getdescendants) {
            As3Value name = k[pc[1]];
            pc += 2;
            RESOLVE(name, 0);
            RAISE(AS3_ILLEGAL_OPERATION_ERROR);
        }

        // ---------------------------------------------------------------- calls and construction
        VM_CASE(call) {
            uint32_t n = pc[1];
            pc += 2;
            As3Value *argv = sp - n;
            As3Value callee = argv[-1];
            // An instance given as the receiver is `this` (compilers pass one for o[p]()); null, undefined, a
            // primitive or another value leaves a function object its default receiver.
            int32_t mode = is_high_object(argv[0]) ? AS3_RECEIVER_FIRST_SLOT : AS3_RECEIVER_OWN;
            if (is_kind(callee, AS3_KIND_FUNCTION)) {
                // A function whose frame is direct runs at once in the chain it captured.
                const As3Method *m = ((const As3Function *)as3_to_object(callee))->method;
                if (m->entry == as3vm_call_compiled && m->body && m->body->has_code && is_direct_body(m->body)) {
                    As3Value receiver = mode == AS3_RECEIVER_OWN ? function_receiver(vm, callee) : argv[0];
                    if (As3Frame *nf = enter_direct(vm, f, m->body, receiver, function_chain(vm, callee), argv, n, pc,
                                                    argv - 1, 0)) {
                        f = nf;
                        pc = f->code;
                        locals = f->locals;
                        sp = f->operand_base - 1;
                        NEXT;
                    }
                }
            }
            if (CAN_ENTER_FUNCTION(callee)) ENTER_FUNCTION(argv - 1, argv, n, mode, argv - 1, 0);
            CalleeName cn = callee_name(callee);
            As3Value *result = sp + 1;
            *result = AS3_UNDEFINED;
            as3vm_call(vm, result, callee, argv, n, mode);
            sp = argv - 1;
            *sp = *result;
            if (vm->pending_exception) {
                name_context_after_call(vm, cn);
                goto on_exception;
            }
            NEXT;
        }
        VM_CASE(construct)
        VM_CASE(constructprop) {
            uint32_t op = *pc & 0xFF;
            uint32_t n = pc[1];
            As3Value name = op == AS3_OP_constructprop ? k[pc[2]] : 0;
            pc += op == AS3_OP_constructprop ? 3 : 2;
            As3Value *argv;
            if (op == AS3_OP_constructprop) {
                // receiver, [namespace], [name], arguments: the parts go, the arguments move down.
                uint32_t parts = runtime_parts(name);
                if (parts) {
                    As3Value *top = sp - n;
                    As3Value *after = resolve_runtime(vm, name, top, 0, &name);
                    if (!after) RAISE(AS3_TYPE_ERROR);
                    memmove(after + 1, top + 1, (size_t)n * sizeof(As3Value));
                    sp = after + n;
                }
                argv = sp - n;
                As3Value object = argv[0];
                if (is_missing(object)) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_call_non_callable);
                As3Value v = as3vm_get_property_value(vm, object, name);
                CHECK_EXCEPTION();
                sp[1] = v;
                if (uninitialised_class(v) && !initialise_class_in(vm, sp + 1)) goto on_exception;
                argv[0] = sp[1];
            } else {
                argv = sp - n;
            }
            As3Value callee = argv[0];
            CalleeName cn = callee_name(callee);
            As3Value *result = sp + 1;
            *result = AS3_NONE;
            DisplayNode *saved = vm->node_being_wrapped;
            vm->node_being_wrapped = nullptr;
            as3vm_construct(vm, result, callee, argv, n);
            vm->node_being_wrapped = saved;
            sp = argv;
            *sp = *result;
            if (vm->pending_exception) {
                name_context_after_call(vm, cn);
                goto on_exception;
            }
            if (*sp == AS3_NONE) {
                if (op == AS3_OP_constructprop) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_constructing);
                RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_in_new);
            }
            NEXT;
        }
        VM_CASE(callmethod) {
            uint32_t id = pc[1], n = pc[2];
            pc += 3;
            As3Value *argv = sp - n;
            As3Value object = argv[0];
            if (is_missing(object)) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_method_call_non_object);
            As3Value method = AS3_NONE;
            if (as3_is_trait_object(object)) {
                As3Traits *t = as3_trait_object(object)->traits;
                // The converted id counts from 0; the method map is indexed by the ABC dispatch id.
                if (t && t->method_map && id + 1 < t->method_map_size) method = t->method_map[id + 1];
            }
            CalleeName cn = callee_name(method);
            As3Value *result = sp + 1;
            *result = AS3_UNDEFINED;
            as3vm_call(vm, result, method, argv, n, AS3_RECEIVER_FIRST_SLOT);
            sp = argv;
            *sp = *result;
            if (vm->pending_exception) {
                name_context_after_call(vm, cn);
                goto on_exception;
            }
            NEXT;
        }
        VM_CASE(callstatic) {
            As3MethodInfo *method = (As3MethodInfo *)(uintptr_t)k[pc[1]];
            uint32_t n = pc[2];
            pc += 3;
            As3Value *argv = sp - n;
            As3Value *result = sp + 1;
            *result = AS3_UNDEFINED;
            as3vm_call_static(vm, result, method, argv[0], argv, n);
            sp = argv;
            *sp = *result;
            CHECK_EXCEPTION();
            NEXT;
        }
        VM_CASE(callproperty)
        VM_CASE(callpropvoid) {
            // A method that the member entry calls directly, before anything else: an entry exists only for
            // a compile-time name, whose receiver lies below the arguments.
            uint32_t n = pc[1];
            As3Value *argv = sp - n;
            if (is_high_object(argv[0])) {
                const As3InlineCacheEntry *e = ic_find(vm, pc, as3_trait_object(argv[0])->traits);
                // The receiver's traits are the entry's, whose chain the method runs in once it is set.
                As3Value chain;
                if (e && e->kind == IC_METHOD && e->reserved[2] == CALL_DIRECT &&
                    (chain = ((const As3Traits *)e->guard[0])->scope_chain) != 0) {
                    if (As3Frame *nf = enter_direct(vm, f, (As3MethodBody *)e->guard[1], argv[0], chain, argv, n, pc + 3,
                                                    argv, (*pc & 0xFF) == AS3_OP_callpropvoid)) {
                        f = nf;
                        pc = f->code;
                        locals = f->locals;
                        sp = f->operand_base - 1;
                        NEXT;
                    }
                }
            }
            goto call_property;
        }
        VM_CASE(callsuper)
        VM_CASE(callsupervoid)
        VM_CASE(callproplex) call_property: {
            const uint16_t *at = pc;
            uint32_t op = *pc & 0xFF;
            uint32_t n = pc[1];
            As3Value name = k[pc[2]];
            pc += 3;
            int32_t compile_time = !as3_is_runtime_name(name);
            if (!compile_time) {
                // receiver, [namespace], [name], arguments: the parts go, the arguments move down.
                As3Value *top = sp - n;
                As3Value *after = resolve_runtime(vm, name, top, 0, &name);
                if (!after) RAISE(AS3_TYPE_ERROR);
                memmove(after + 1, top + 1, (size_t)n * sizeof(As3Value));
                sp = after + n;
            }
            As3Value *argv = sp - n;
            As3Value object = argv[0];
            As3Value callee;
            int32_t e_in_place = 0;  // the member entry found a method that runs in place
            if (op == AS3_OP_callsuper || op == AS3_OP_callsupervoid) {
                if (is_missing(object)) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_super_no_receiver);
                callee = as3vm_get_super_method(vm, object, name, f->body->owner_class);
                if (callee == AS3_NONE) RAISE_NAMED(AS3_REFERENCE_ERROR, name, as3_ctx_bad_super_call);
                if (object != locals[0]) RAISE(AS3_VERIFY_ERROR);
            } else if (const As3InlineCacheEntry *e = !compile_time           ? nullptr
                                                      : is_high_object(object) ? ic_member(vm, at, object)
                                                                               : ic_member_primitive(vm, at, object);
                       e && (e->kind == IC_METHOD ||
                             (e->kind == IC_PROTOTYPE_VALUE && (callee = ic_prototype_value(vm, e)) != AS3_NONE &&
                              !is_missing(callee)))) {
                if (e->kind == IC_METHOD) {
                    callee = e->value;
                    e_in_place = e->reserved[2];
                }
                if (op == AS3_OP_callproplex) {
                    argv[0] = AS3_NULL;
                } else if (run_shortcut(vm, e->reserved[1], argv, n, sp + 1)) {
                    As3Value r = sp[1];
                    sp = argv - 1;
                    if (op != AS3_OP_callpropvoid) *++sp = r;
                    if (vm->pending_exception) {
                        name_context_after_call(vm, callee_name(callee));
                        goto on_exception;
                    }
                    NEXT;
                }
            } else {
                if (is_missing(object)) RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_call_non_callable);
                // The lookup may run a getter and move a young receiver: what follows reads argv[0].
                int32_t high = is_high_object(object);
                callee = compile_time && high ? as3vm_cache_call_value(vm, object, name)
                                              : as3vm_get_property_value(vm, object, name);
                CHECK_EXCEPTION();
                if (compile_time && is_kind(callee, AS3_KIND_METHOD) && high && !(e && e->kind == IC_NO_TRAIT)) {
                    sp[1] = callee;
                    ic_fill_member(vm, at, argv[0], name, 0);
                    callee = sp[1];
                } else if (compile_time && !high && !is_missing(callee)) {
                    // A primitive's method: a trait of its class, else a value of its prototypes.
                    sp[1] = callee;
                    ic_fill_member(vm, at, argv[0], name, 0);
                    ic_fill_prototype_value(vm, at, argv[0], name);
                    callee = sp[1];
                }
                if (uninitialised_class(callee)) {
                    sp[1] = callee;
                    if (!initialise_class_in(vm, sp + 1)) goto on_exception;
                    callee = sp[1];
                }
                if (op == AS3_OP_callproplex) {
                    argv[0] = AS3_NULL;
                } else if (callee == AS3_NONE || is_missing(callee)) {
                    RAISE_NAMED(AS3_TYPE_ERROR, name, as3_ctx_call_null_method);
                }
            }
            // The callee stays where the collector sees it while the call runs.
            sp[2] = callee;
            if (e_in_place && vm->frame_depth < AS3_FRAME_POOL)
                ENTER_COMPILED(sp + 2, argv, n, op == AS3_OP_callpropvoid || op == AS3_OP_callsupervoid);
            if (CAN_ENTER(callee)) ENTER_COMPILED(sp + 2, argv, n, op == AS3_OP_callpropvoid || op == AS3_OP_callsupervoid);
            if (CAN_ENTER_FUNCTION(callee))
                ENTER_FUNCTION(sp + 2, argv, n, AS3_RECEIVER_FIRST_SLOT, argv, op == AS3_OP_callpropvoid || op == AS3_OP_callsupervoid);
            CalleeName cn = callee_name(callee);
            As3Value *result = sp + 1;
            *result = AS3_UNDEFINED;
            if (n >= 1 && is_function_call(callee) && is_callable(argv[0])) {
                // f.call(this, ...): f is called here with the arguments after this, as Function.call calls
                // it (a missing this is the global object); the call is still named after Function.call.
                if (is_missing(argv[1])) argv[1] = vm->global_object;
                if (!run_call_shortcut(vm, argv, n, result))
                    call_value(vm, result, argv[0], argv + 1, n - 1, AS3_RECEIVER_FROM_NATIVE);
            } else {
                call_value(vm, result, callee, argv, n, AS3_RECEIVER_FIRST_SLOT);
            }
            if (op == AS3_OP_callpropvoid || op == AS3_OP_callsupervoid) {
                sp = argv - 1;
            } else {
                sp = argv;
                *sp = *result;
            }
            if (vm->pending_exception) {
                name_context_after_call(vm, cn);
                goto on_exception;
            }
            NEXT;
        }
        VM_CASE(constructsuper) {
            uint32_t n = pc[1];
            pc += 2;
            As3Value *argv = sp - n;
            As3Class *owner = f->body->owner_class;
            As3Class *base = owner ? owner->base : nullptr;
            if (!base) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_super_constructor);
            As3Value *result = sp + 1;
            *result = AS3_UNDEFINED;
            As3Method *method = nullptr;
            if (base->instance_initializer) {
                method = &base->instance_initializer->method;
                as3vm_call_initializer(vm, result, method, argv, n);
            } else if (base->native_constructor) {
                as3vm_run_native_constructor(vm, base, result, argv, n);
            }
            sp = argv - 1;
            if (vm->pending_exception) {
                if (method) name_context_after_call(vm, callee_name(as3_method_value(method)));
                goto on_exception;
            }
            NEXT;
        }
        VM_CASE(applytype) {
            uint32_t n = pc[1];
            pc += 2;
            As3Class *vector = vm->core_classes[AS3_CORE_VECTOR];
            if (n != 1 || !vector || sp[-1] != vector->class_object) RAISE(AS3_VERIFY_ERROR);
            As3Value parameter = sp[0];
            As3Class *made;
            if (parameter == AS3_NULL) {
                made = vector;
            } else {
                As3Class *element = as3vm_class_of_class_object(parameter);
                if (!element) RAISE(AS3_TYPE_ERROR);
                made = as3vm_make_vector_class(vm, element);
                if (!made || !made->class_object) RAISE(AS3_TYPE_ERROR);
            }
            *--sp = made->class_object;
            NEXT;
        }

        // ---------------------------------------------------------------- object creation
        VM_CASE(newfunction) {
            As3MethodInfo *method = (As3MethodInfo *)(uintptr_t)k[pc[1]];
            pc += 2;
            if (!method->body || !method->body->has_code) RAISE(AS3_VERIFY_ERROR);
            sp[1] = as3vm_capture_scope(vm, f);
            sp[2] = lumo_new_function(vm, &method->method);
            As3Function *fn = (As3Function *)as3_to_object(sp[2]);
            lumo_gc_store(vm, &fn->head.header, &fn->scope, sp[1]);
            As3Value g = global_scope(f);
            if (g) lumo_gc_store(vm, &fn->head.header, &fn->receiver, g);
            sp[1] = sp[2];
            sp++;
            NEXT;
        }
        VM_CASE(newobject) {
            uint32_t n = pc[1];
            pc += 2;
            if (!new_object(vm, pc - 2, sp, n, sp + 1)) goto on_exception;
            As3Value made = sp[1];
            sp -= 2 * (int64_t)n;
            *++sp = made;
            NEXT;
        }
        VM_CASE(newarray) {
            uint32_t n = pc[1];
            pc += 2;
            As3Value array = lumo_new_array_with_capacity(vm, n, n);
            As3ValueArray *s = as3_array_storage(array);
            As3Value *from = sp - n + 1;
            for (uint32_t i = 0; i < n; i++) lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], from[i]);
            sp -= n;
            *++sp = array;
            NEXT;
        }
        VM_CASE(newactivation) {
            pc += 1;
            As3Value v = new_activation(vm, f->body);
            *++sp = v;
            NEXT;
        }
        VM_CASE(newclass) {
            As3Class *cls = (As3Class *)(uintptr_t)k[pc[1]];
            pc += 2;
            if (!cls || !as3_is_object_word(cls->class_object) || !cls->instance_traits || !cls->class_traits)
                RAISE(AS3_VERIFY_ERROR);
            *sp = cls->class_object;
            if (cls->class_initializer && !cls->instance_traits->scope_chain) {
                As3Value chain = as3vm_capture_scope(vm, f);
                cls->class_traits->scope_chain = chain;
                as3vm_class_roots_changed(vm);
                chain = as3vm_capture_class_scope(vm, f, cls->class_object);
                cls->instance_traits->scope_chain = chain;
                as3vm_class_roots_changed(vm);
                sp[1] = cls->class_object;
                sp[2] = AS3_UNDEFINED;
                As3Method *init = &cls->class_initializer->method;
                as3vm_call_initializer(vm, &sp[2], init, &sp[1], 0);
                if (vm->pending_exception) {
                    name_context_after_call(vm, callee_name(as3_method_value(init)));
                    goto on_exception;
                }
            }
            NEXT;
        }
        VM_CASE(newcatch) {
            uint32_t index = (uint32_t)k[pc[1]];
            pc += 2;
            As3Class *holder = vm->core_classes[AS3_CORE_EXCEPTION_HOLDER];
            if (!holder || !holder->instance_traits) RAISE(AS3_VERIFY_ERROR);
            // The scope answers to the handler's variable name as well, for code that names it.
            As3Value var_name = index < f->body->exception_count ? f->body->exceptions[index].var_name : 0;
            As3Value v = new_bound_instance(vm, catch_traits(vm, var_name));
            *++sp = v;
            NEXT;
        }

        // ---------------------------------------------------------------- conversions and type tests
        VM_CASE(convert_s)
        VM_CASE(coerce_s) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            As3Value v = *sp;
            if (is_kind(v, AS3_KIND_STRING)) NEXT;
            if (op == AS3_OP_coerce_s && is_missing(v)) {
                *sp = AS3_NULL;
                NEXT;
            }
            v = as3vm_to_string(vm, v);
            if (v == AS3_NONE || !is_kind(v, AS3_KIND_STRING)) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_converting_string);
            *sp = v;
            NEXT;
        }
        VM_CASE(convert_i) {
            pc += 1;
            if (as3_is_int32(*sp)) NEXT;
            if (as3_is_small_int(*sp)) {
                *sp = make_int(vm, as3_small_int32(*sp));
                NEXT;
            }
            int32_t i;
            if (!as3vm_to_int32(vm, *sp, &i)) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_converting_int);
            *sp = make_int(vm, i);
            NEXT;
        }
        VM_CASE(convert_u) {
            pc += 1;
            if (as3_is_small_int(*sp) && as3_small_int(*sp) >= 0) NEXT;
            uint32_t u;
            if (!as3vm_to_uint32(vm, *sp, &u)) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_converting_uint);
            *sp = lumo_make_uint(vm, u);
            NEXT;
        }
        VM_CASE(convert_d) {
            pc += 1;
            if (is_number(*sp)) {
                pc = past_number_conversions(pc);
                NEXT;
            }
            As3Value v = as3vm_to_number_value(vm, *sp);
            if (v == AS3_NONE) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_converting_number);
            *sp = v;
            NEXT;
        }
        VM_CASE(convert_b) {
            pc += 1;
            As3Value v = *sp;
            if (v != AS3_TRUE && v != AS3_FALSE) *sp = as3vm_to_boolean_value(v);
            NEXT;
        }
        VM_CASE(convert_o) {
            pc += 1;
            if (is_missing(*sp)) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_converting_object);
            NEXT;
        }
        VM_CASE(esc_xelem)
        VM_CASE(esc_xattr) pc += 1; NEXT;
        VM_CASE(checkfilter) {
            pc += 1;
            if (!as3_is_object_word(*sp) || as3_kind_of(*sp) < 40) RAISE(AS3_TYPE_ERROR);
            NEXT;
        }
        VM_CASE(coerce)
        VM_CASE(astype)
        VM_CASE(istype) {
            const uint16_t *at = pc;
            uint32_t op = *pc & 0xFF;
            uint32_t flag = pc[1];
            As3Value word = k[pc[2]];
            pc += 3;
            As3Class *cls = type_operand(vm, f, flag, word, sp + 1, op == AS3_OP_istype);
            if (!cls) goto on_exception;
            if (op == AS3_OP_coerce) {
                if (cls->type_code == AS3_KIND_STRING) {
                    // A String's test first, as coerces_unchanged makes it.
                    if (as3vm_unchanged_as_string(*sp)) NEXT;
                } else if (is_instance_type(cls) && is_high_object(*sp)) {
                    // An object to a class of instances or an interface: an instance of exactly the class,
                    // else one whose traits passed here before, without the tests of the other types.
                    const As3Traits *t = as3_trait_object(*sp)->traits;
                    if (t && t->owner == cls && as3_kind_of(*sp) != AS3_KIND_CLASS_OBJECT) NEXT;
                    // Objects of a class met here before pass as they did (an interface's implementations, a
                    // class's subclasses), without the walk of the class relations.
                    if (flag == AS3_TYPE_FLAG_CLASS && ic_coerce_passes(vm, at, *sp)) NEXT;
                    if (coerces_unchanged(vm, *sp, cls)) NEXT;  // Object's instances
                } else if (coerces_unchanged(vm, *sp, cls)) {
                    NEXT;
                }
                As3Value v = as3vm_coerce(vm, *sp, cls);
                if (v == AS3_NONE) RAISE_NAMED(AS3_TYPE_ERROR, (As3Value)(uintptr_t)cls->qname, as3_ctx_coercing_to);
                if (flag == AS3_TYPE_FLAG_CLASS && v == *sp) ic_fill_coerce(vm, at, v, cls);
                *sp = v;
            } else if (op == AS3_OP_astype) {
                if (!as3vm_istype(vm, *sp, cls)) *sp = AS3_NULL;
            } else {
                *sp = truth(as3vm_istype(vm, *sp, cls));
            }
            NEXT;
        }
        VM_CASE(astypelate)
        VM_CASE(istypelate)
        VM_CASE(instanceof) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            As3Class *cls = as3vm_class_of_class_object(sp[0]);
            if (!cls) {
                RAISE_TEXT(AS3_TYPE_ERROR, op == AS3_OP_astypelate   ? as3_ctx_as_not_class
                                           : op == AS3_OP_istypelate ? as3_ctx_is_not_class
                                                                     : as3_ctx_instanceof_not_class);
            }
            if (uninitialised_class(sp[0]) && !initialise_class_in(vm, sp)) goto on_exception;
            As3Value v = sp[-1];
            sp--;
            if (op == AS3_OP_astypelate) {
                if (!as3vm_istype(vm, v, cls)) *sp = AS3_NULL;
            } else if (op == AS3_OP_instanceof && (cls->type_code == AS3_KIND_INT || cls->type_code == AS3_KIND_UINT)) {
                *sp = AS3_FALSE;
            } else {
                *sp = truth(as3vm_istype(vm, v, cls));
            }
            NEXT;
        }
        VM_CASE(typeof) pc += 1; *sp = type_of(vm, *sp); NEXT;

        // ---------------------------------------------------------------- arithmetic
        VM_CASE(add) {
            pc += 1;
            As3Value a = sp[-1], b = sp[0];
            As3Value r;
            if (as3_is_small_int(a) && as3_is_small_int(b)) {
                // The sum of the doubled words is the doubled sum.
                r = as3_is_small_int_word(a + b) ? a + b : make_integer(vm, as3_small_int(a) + as3_small_int(b));
            } else if (is_number(a) && is_number(b)) {
                sp--;
                FINISH_NUMBER(number_value(a) + number_value(b), 0);
            } else {
                const char *context = nullptr;
                r = add_slow(vm, sp, &context);
                if (r == AS3_NONE) RAISE_TEXT(AS3_TYPE_ERROR, context);
            }
            *--sp = r;
            NEXT;
        }
        VM_CASE(subtract)
        VM_CASE(multiply)
        VM_CASE(divide)
        VM_CASE(modulo) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            As3Value a = sp[-1], b = sp[0];
            As3Value r;
            if (as3_is_small_int(a) && as3_is_small_int(b)) {
                int64_t x = as3_small_int(a), y = as3_small_int(b);
                switch (op) {
                case AS3_OP_subtract: r = as3_is_small_int_word(a - b) ? a - b : make_integer(vm, x - y); break;
                case AS3_OP_multiply: {
                    // A zero product keeps its sign unless both are integers of the 31-bit range.
                    double p = (double)x * (double)y;
                    r = p == 0 && !both_int31(a, b) ? box_number(vm, p) : make_number(vm, p);
                    break;
                }
                case AS3_OP_divide: r = make_number(vm, (double)x / (double)y); break;
                default:
                    if (y == 0) r = AS3_NAN;
                    else if (x % y == 0 && x < 0 && !both_int31(a, b)) r = box_number(vm, -0.0);  // as fmod gives it
                    else r = as3_from_small_int(x % y);
                    break;
                }
            } else {
                double x, y;
                int32_t ok = is_number(a) && is_number(b);
                if (ok) {
                    x = number_value(a);
                    y = number_value(b);
                } else {
                    ok = numbers_of(vm, sp, op == AS3_OP_divide, &x, &y);
                }
                if (!ok) {
                    RAISE_TEXT(AS3_TYPE_ERROR, op == AS3_OP_subtract   ? as3_ctx_subtract
                                               : op == AS3_OP_multiply ? as3_ctx_multiply
                                               : op == AS3_OP_divide   ? as3_ctx_divide
                                                                       : as3_ctx_modulo);
                }
                switch (op) {
                case AS3_OP_subtract: sp--; FINISH_NUMBER(x - y, 0);
                case AS3_OP_multiply: sp--; FINISH_NUMBER(x * y, 0);
                case AS3_OP_divide: sp--; FINISH_NUMBER(x / y, 1);
                default:
                    r = (y == 0 || y != y) ? AS3_NAN : box_number(vm, fmod(x, y));
                    break;
                }
            }
            *--sp = r;
            NEXT;
        }
        VM_CASE(negate) {
            pc += 1;
            As3Value a = *sp;
            if (as3_is_small_int(a)) {
                int64_t x = as3_small_int(a);
                *sp = x == 0 ? box_number(vm, -0.0) : make_integer(vm, -x);
                NEXT;
            }
            double x;
            if (is_number(a)) {
                x = number_value(a);
            } else if (!as3vm_to_double(vm, a, &x)) {
                RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_negate);
            }
            FINISH_NUMBER(-x, 0);
        }
        VM_CASE(increment)
        VM_CASE(decrement) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            int32_t delta = op == AS3_OP_increment ? 1 : -1;
            if (as3_is_small_int(*sp)) {
                *sp = make_integer(vm, as3_small_int(*sp) + delta);
                NEXT;
            }
            double x;
            if (!as3vm_to_double(vm, *sp, &x))
                RAISE_TEXT(AS3_TYPE_ERROR, delta > 0 ? as3_ctx_increment : as3_ctx_decrement);
            *sp = make_number(vm, x + delta);
            NEXT;
        }
        VM_CASE(inclocal)
        VM_CASE(declocal) {
            uint32_t op = *pc & 0xFF;
            As3Value *r = &locals[pc[1]];
            pc += 2;
            int32_t delta = op == AS3_OP_inclocal ? 1 : -1;
            if (as3_is_small_int(*r)) {
                *r = make_integer(vm, as3_small_int(*r) + delta);
                NEXT;
            }
            double x;
            if (!as3vm_to_double(vm, *r, &x))
                RAISE_TEXT(AS3_TYPE_ERROR, delta > 0 ? as3_ctx_increment : as3_ctx_decrement);
            *r = make_number(vm, x + delta);
            NEXT;
        }
        VM_CASE(increment_i)
        VM_CASE(decrement_i) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            int32_t delta = op == AS3_OP_increment_i ? 1 : -1;
            int32_t x;
            if (as3_is_small_int(*sp)) {
                x = as3_small_int32(*sp);
            } else if (!as3vm_to_int32(vm, *sp, &x)) {
                RAISE_TEXT(AS3_TYPE_ERROR, delta > 0 ? as3_ctx_increment : as3_ctx_decrement);
            }
            *sp = make_int(vm, (int32_t)((uint32_t)x + (uint32_t)delta));
            NEXT;
        }
        VM_CASE(inclocal_i)
        VM_CASE(declocal_i) {
            uint32_t op = *pc & 0xFF;
            As3Value *r = &locals[pc[1]];
            pc += 2;
            int32_t delta = op == AS3_OP_inclocal_i ? 1 : -1;
            int32_t x;
            if (as3_is_small_int(*r)) {
                x = as3_small_int32(*r);
            } else if (!as3vm_to_int32(vm, *r, &x)) {
                RAISE_TEXT(AS3_TYPE_ERROR, delta > 0 ? as3_ctx_increment : as3_ctx_decrement);
            }
            *r = make_int(vm, (int32_t)((uint32_t)x + (uint32_t)delta));
            // The register's old value read before it (i++), made an int and stored: the int as it is.
            if ((*pc & 0xFF) == AS3_OP_convert_i && as3_is_int32(*sp)) {
                pc++;
                if ((*pc & 0xFF) == AS3_OP_setlocal) {
                    locals[pc[1]] = *sp;
                    sp--;
                    pc += 2;
                }
            }
            NEXT;
        }
        VM_CASE(negate_i)
        VM_CASE(bitnot) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            int32_t x;
            if (as3_is_small_int(*sp)) {
                x = as3_small_int32(*sp);
            } else if (!as3vm_to_int32(vm, *sp, &x)) {
                RAISE_TEXT(AS3_TYPE_ERROR, op == AS3_OP_negate_i ? as3_ctx_negate : as3_ctx_bitnot);
            }
            *sp = make_int(vm, op == AS3_OP_negate_i ? (int32_t)(0u - (uint32_t)x) : ~x);
            NEXT;
        }
        // Each int operation has its own handler (its own dispatch jump); two small integers go straight,
        // their low 32 bits being ToInt32, and an integer conversion right after leaves an int as it is.
#define INT_OPERATION(name, a_first, raise, result)                                                     \
        VM_CASE(name) {                                                                                 \
            pc += 1;                                                                                    \
            int32_t x, y;                                                                               \
            if (LUMO_LIKELY(((sp[-1] | sp[0]) & 1) == 0)) {                                             \
                x = as3_small_int32(sp[-1]);                                                            \
                y = as3_small_int32(sp[0]);                                                             \
            } else if (!ints_of(vm, sp, (a_first), &x, &y)) {                                           \
                raise;                                                                                  \
            }                                                                                           \
            uint32_t ux = (uint32_t)x, uy = (uint32_t)y;                                                \
            (void)ux;                                                                                   \
            (void)uy;                                                                                   \
            *--sp = (result);                                                                           \
            if ((*pc & 0xFF) == AS3_OP_convert_i && as3_is_int32(*sp)) pc += 1;                         \
            NEXT;                                                                                       \
        }
        INT_OPERATION(add_i, 0, RAISE(AS3_TYPE_ERROR), make_int(vm, (int32_t)(ux + uy)))
        INT_OPERATION(subtract_i, 0, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_subtract), make_int(vm, (int32_t)(ux - uy)))
        INT_OPERATION(multiply_i, 0, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_multiply), make_int(vm, (int32_t)(ux * uy)))
        INT_OPERATION(bitand, 0, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_bitand), make_int(vm, x & y))
        INT_OPERATION(bitor, 0, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_bitor), make_int(vm, x | y))
        INT_OPERATION(bitxor, 0, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_bitxor), make_int(vm, x ^ y))
        INT_OPERATION(lshift, 1, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_lshift), make_int(vm, (int32_t)(ux << (uy & 31))))
        INT_OPERATION(rshift, 1, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_rshift), make_int(vm, x >> (uy & 31)))
        INT_OPERATION(urshift, 1, RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_rshift), lumo_make_uint(vm, ux >> (uy & 31)))
#undef INT_OPERATION
        VM_CASE(not) {
            pc += 1;
            As3Value v = *sp;
            *sp = truth(!(v == AS3_TRUE ? 1 : v == AS3_FALSE ? 0 : as3vm_to_boolean(v)));
            NEXT;
        }
        VM_CASE(equals) {
            pc += 1;
            As3Value a = sp[-1], b = sp[0];
            As3Value r;
            if (as3_is_small_int(a) && as3_is_small_int(b)) {
                r = truth(a == b);
            } else {
                r = as3vm_equals(vm, a, b);
                if (r == AS3_NONE) RAISE_TEXT(AS3_TYPE_ERROR, as3_ctx_in_equals);
            }
            *--sp = r;
            NEXT;
        }
        VM_CASE(strictequals) {
            pc += 1;
            As3Value a = sp[-1], b = sp[0];
            *--sp = (as3_is_small_int(a) && as3_is_small_int(b)) ? truth(a == b) : as3vm_strict_equals(a, b);
            NEXT;
        }
        VM_CASE(lessthan)
        VM_CASE(lessequals)
        VM_CASE(greaterthan)
        VM_CASE(greaterequals) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            As3Value a = sp[-1], b = sp[0];
            int32_t swapped = op == AS3_OP_lessequals || op == AS3_OP_greaterthan;
            As3Value r = swapped ? less_than(vm, b, a) : less_than(vm, a, b);
            int32_t t = (op == AS3_OP_lessthan || op == AS3_OP_greaterthan) ? r == AS3_TRUE : r == AS3_FALSE;
            *--sp = truth(t);
            NEXT;
        }

        // ---------------------------------------------------------------- enumeration
        VM_CASE(hasnext) {
            pc += 1;
            int64_t index;
            if (!integer_index(sp[0], &index)) RAISE(AS3_VERIFY_ERROR);
            As3Value object = sp[-1];
            uint32_t next = index < 0 ? 0 : next_index(object, (uint32_t)index, 0);
            *--sp = lumo_make_uint(vm, next);
            NEXT;
        }
        VM_CASE(hasnext2) {
            As3Value *object = &locals[pc[1]], *index_reg = &locals[pc[2]];
            pc += 3;
            int64_t index;
            if (!integer_index(*index_reg, &index)) RAISE(AS3_VERIFY_ERROR);
            As3Value o = *object == AS3_UNDEFINED ? AS3_NULL : *object;
            uint32_t next = 0;
            while (o != AS3_NULL && o != 0) {
                next = index < 0 ? 0 : next_index(o, (uint32_t)index, 1);
                if (next) break;
                o = as3vm_prototype_of_value(vm, o);
                index = 0;
            }
            if (next) {
                *object = o;
                *index_reg = lumo_make_uint(vm, next);
                *++sp = AS3_TRUE;
            } else {
                *object = AS3_NULL;
                *index_reg = 0;
                *++sp = AS3_FALSE;
            }
            NEXT;
        }
        VM_CASE(nextname)
        VM_CASE(nextvalue) {
            uint32_t op = *pc & 0xFF;
            pc += 1;
            int64_t index;
            if (!integer_index(sp[0], &index)) RAISE(AS3_TYPE_ERROR);
            As3Value v = enumerated(sp[-1], index, op == AS3_OP_nextname);
            *--sp = v;
            NEXT;
        }

        // The converter drops these, and the verifier lets no other opcode through.
        VM_CASE(nop)
        VM_CASE(label)
        VM_CASE(coerce_a)
        VM_CASE(debug)
        VM_CASE(debugline)
        VM_CASE(debugfile)
        VM_DEFAULT
            pc += 1;
            RAISE(AS3_ILLEGAL_OPERATION_ERROR);
        }

    on_exception: {
        // Dispatch: name the method, clear the operand area, find the handler of this position.
        if (!vm->error_context.method_name) as3vm_context_from_method(vm, &f->body->info->method);
        As3Value *area_end = f->operand_base + f->body->max_stack + AS3_FRAME_SCRATCH_SLOTS;
        for (As3Value *p = f->operand_base; p < area_end; p++) *p = AS3_NULL;
        uint32_t position = (uint32_t)(pc - f->code);
        As3ExceptionEntry *e = find_handler(vm, f->body, position, vm->pending_exception);
        if (!e) {
            vm->stack_top = f->saved_stack;
            if (f->caller) {
                // The caller run by this loop dispatches it in turn, at the instruction after its call.
                vm->frame_depth--;
                f = f->caller;
                pc = f->resume_pc;
                locals = f->locals;
                sp = f->resume_sp;
                goto on_exception;
            }
            return f->saved_stack;
        }
        pc = f->code + e->target;
        AS3_RUN_TICK(vm);  // a handler that throws again loops without a branch
        sp = f->operand_base;
        *sp = vm->pending_exception;
        vm->pending_exception = 0;
        f->scope_top = f->scope_base;
        f->with_marker = nullptr;
        continue;
    }
    }
#undef k
}

// ---------------------------------------------------------------------------------------------------------
// The bound on one script run

void as3vm_start_run(As3Vm *vm) {
    vm->run_countdown = 1;
    vm->run_interval = 1;
    vm->run_deadline = 0;
    vm->run_last_cycles = 0;  // the first call that returns reads the clock
}

uint32_t as3vm_run_time_limit(const Lumo *player) {
    uint32_t seconds = player->script_time_limit != 0 ? player->script_time_limit : lumo_script_time_limit;
    return LUMO_MIN(seconds, lumo_script_time_limit_max);
}

// The cycles between readings until they are measured: a millisecond of a 1 GHz counter, less on faster
// ones, so that the first readings come early rather than late.
enum { AS3_RUN_CHECK_CYCLES_FIRST = 1000000 };

void as3vm_check_run_time(As3Vm *vm) {
    Lumo *player = vm->player;
    uint64_t now = lumo_time_ticks();
    uint64_t cycles = lumo_time_cycles_now();
    uint64_t frequency = lumo_time_frequency();
    uint64_t pace = LUMO_MAX(frequency / 1000u * AS3_RUN_CHECK_MS, (uint64_t)1);
    uint32_t seconds = as3vm_run_time_limit(player);
    if (vm->run_interval == 0) vm->run_interval = 1;
    if (vm->run_check_cycles == 0) vm->run_check_cycles = AS3_RUN_CHECK_CYCLES_FIRST;
    uint64_t interval = vm->run_interval;
    uint64_t counted = interval - LUMO_MIN((uint64_t)vm->run_countdown, interval);
    uint64_t spent = now - vm->run_last_check;
    uint64_t cycles_spent = cycles - vm->run_last_cycles;
    int32_t first = vm->run_deadline == 0;
    vm->run_last_check = now;
    vm->run_last_cycles = cycles;
    if (first) {
        vm->run_deadline = now + (uint64_t)seconds * frequency;
        vm->run_countdown = vm->run_interval;
        return;
    }
    // The cycles between readings follow what the last stretch of at least that time measured.
    if (spent >= pace && cycles_spent != 0 && cycles_spent < (uint64_t)1 << 62)
        vm->run_check_cycles = LUMO_MAX((uint64_t)((double)cycles_spent * (double)pace / (double)spent), (uint64_t)1);
    // The next reading by counts comes after about the same time of work: fewer counts when those since
    // the last reading took long (a call's return may have read the clock before they ran out), more when
    // they went by quickly.
    if (spent > 2 * pace) interval = LUMO_MAX(LUMO_MAX(counted, (uint64_t)1) * pace / spent, (uint64_t)1);
    else if (spent < pace / 2) interval = LUMO_MIN(interval * 2, (uint64_t)AS3_RUN_CHECK_INTERVAL_MAX);
    vm->run_interval = (uint32_t)interval;
    vm->run_countdown = vm->run_interval;
    // Script runs only under an entry's error frame; without one there is nowhere to stop to.
    if (now < vm->run_deadline || player->frame_depth == 0) return;
    vm->run_deadline = 0;
    // Fatal wherever it happens: nothing of the run may go on, and a movie that loops on every event may
    // not hold the host's thread again.
    player->valid = 0;
    lumo_report(player, LUMO_ERROR_STARTUP, "ActionScript code ran longer than the limit of %d s and was stopped",
                (int32_t)seconds);
    lumo_raise(player, LUMO_ERROR_STARTUP);
}

void as3vm_walk_inline_cache(As3Vm *vm, As3SlotVisitor visitor, int32_t young_only) {
    As3InlineCache *ic = &vm->inline_cache;
    if (!ic->used) return;
    int32_t listed = young_only && ic->young_count <= AS3_INLINE_CACHE_YOUNG;
    uint32_t n = listed ? ic->young_count : (uint32_t)AS3_INLINE_CACHE_ENTRIES;
    for (uint32_t i = 0; i < n; i++) {
        As3InlineCacheEntry *e = &ic->entries[listed ? ic->young[i] : i];
        if (!e->pc || (e->kind < IC_LEX_SLOT && e->kind != IC_PROTOTYPE_VALUE)) continue;
        if (e->value) visitor(vm, &e->value);
        if (e->kind == IC_PROTOTYPE_VALUE) continue;
        if (e->known) visitor(vm, &e->known);
        As3Value chain = (As3Value)(uintptr_t)e->guard[0];
        visitor(vm, &chain);
        e->guard[0] = (const void *)(uintptr_t)chain;
    }
}

void as3vm_visit_inline_cache(As3Vm *vm, As3SlotVisitor visitor) {
    if (!vm->inline_cache.used) return;
    // Marking visits the entries once a cycle, and again after an entry holding heap values was filled.
    if (visitor == lumo_gc_mark_slot) {
        if (vm->gc.inline_cache_marked) return;
        vm->gc.inline_cache_marked = 1;
    }
    // A minor collection moves only young values: the entries filled since the last one. Everything else
    // visits every entry.
    int32_t minor = visitor == lumo_gc_tenure_slot;
    as3vm_walk_inline_cache(vm, visitor, minor);
    if (minor) vm->inline_cache.young_count = 0;
}
