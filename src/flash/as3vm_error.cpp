// Script errors: raising a built-in error as the pending exception, and the error context (pending and
// reported texts and names, the method-name text) with the interpreter's context texts.
#include "as3vm_error.h"

#include "as3vm_gc.h"
#include "as3vm_names.h"

// ---- the context texts ----
// A text naming the name involved ends in "$"; its printable form, without the marker, is kept beside it.
#define NAMED_TEXT(id, prefix)                \
    const char as3_ctx_##id[] = prefix "$"; \
    static const char k_printable_##id[] = prefix;
// Each use defines two arrays, here "getting field $" as as3_ctx_getting_field and "getting field
// " as k_printable_getting_field. The macro supplies the semicolons, so its uses have none. A text
// added this way also needs a row in k_printable_texts, or as3vm_error_text_for_report hands it
// out with the marker still on it.
NAMED_TEXT(getting_field, "getting field ")
NAMED_TEXT(set_field_null, "can't set field on 'null', setting ")
NAMED_TEXT(set_field_undefined, "can't set field on 'undefined', setting ")
const char as3_ctx_set_property_type[] = "setting property with object of wrong type";
NAMED_TEXT(delete_non_object, "non-object had attempted deletion of ")
NAMED_TEXT(super_no_receiver, "had no super when trying to get super variable ")
NAMED_TEXT(super_not_found, "get from super found no definition for ")
NAMED_TEXT(looking_for, "looking for ")
const char as3_ctx_in_with[] = "in 'with'";
const char as3_ctx_in_equality[] = "in '==' (equality)";
const char as3_ctx_in_inequality[] = "in '!=' (inequality)";
const char as3_ctx_in_equals[] = "in '=='";
const char as3_ctx_in_operator_in[] = "non-String used with 'in'";
const char as3_ctx_in_new[] = "in 'new'";
const char as3_ctx_method_call_non_object[] = "method call on non-Object";
NAMED_TEXT(bad_super_call, "bad super call of ")
NAMED_TEXT(call_non_callable, "non-callable object was called with ")
NAMED_TEXT(call_null_method, "got null or undef when looking for method named ")
NAMED_TEXT(constructing, "constructing ")
const char as3_ctx_super_constructor[] = "invoking super-constructor";
const char as3_ctx_object_name_not_string[] = "name in bare-Object-constructor is non-String";
const char as3_ctx_converting_string[] = "converting to String";
const char as3_ctx_converting_int[] = "converting to Int";
const char as3_ctx_converting_uint[] = "converting to UInt";
const char as3_ctx_converting_number[] = "converting to Number";
const char as3_ctx_converting_object[] = "converting to Object";
NAMED_TEXT(coercing_to, "coercing to ")
const char as3_ctx_coercing_return[] = "coercing return value";
const char as3_ctx_as_not_class[] = "'as' value was not a class";
const char as3_ctx_is_not_class[] = "non-class in 'is' of dynamic type";
const char as3_ctx_instanceof_not_class[] = "not class in 'instanceof'";
NAMED_TEXT(class_not_found, "couldn't find classname ")
NAMED_TEXT(istype_class_not_found, "istype couldn't find classname ")
NAMED_TEXT(non_class_for, "got a non-class for ")
NAMED_TEXT(istype_non_class_for, "istype got non-class for ")
const char as3_ctx_add_concatenation[] = "in '+' as string concatenation";
const char as3_ctx_add_numbers[] = "in '+' as addition on numbers";
const char as3_ctx_subtract[] = "in '-' (subtraction)";
const char as3_ctx_multiply[] = "in '*' (multiplication)";
const char as3_ctx_divide[] = "in '/' (divide)";
const char as3_ctx_modulo[] = "in '%' (modulus)";
const char as3_ctx_negate[] = "in '-' (negation)";
const char as3_ctx_increment[] = "increment";
const char as3_ctx_decrement[] = "decrement";
const char as3_ctx_bitnot[] = "in '~' (bitwise not)";
const char as3_ctx_bitand[] = "in '&' (bitwise and)";
const char as3_ctx_bitor[] = "in '|' (bitwise or)";
const char as3_ctx_bitxor[] = "in '^' (bitwise xor)";
const char as3_ctx_lshift[] = "in '<<' (left-shift)";
const char as3_ctx_rshift[] = "in '>>' (right shift)";

// The closing nullptr lets a reader walk the list without a count, so it has to stay last. The
// entries are the arrays defined above, not copies, so an entry can be compared by address with a
// context's text.
const char *const as3_error_context_texts[] = {
    as3_ctx_getting_field, as3_ctx_set_field_null, as3_ctx_set_field_undefined, as3_ctx_set_property_type,
    as3_ctx_delete_non_object, as3_ctx_super_no_receiver, as3_ctx_super_not_found, as3_ctx_looking_for,
    as3_ctx_in_with, as3_ctx_in_equality, as3_ctx_in_inequality, as3_ctx_in_equals, as3_ctx_in_operator_in,
    as3_ctx_in_new, as3_ctx_method_call_non_object, as3_ctx_bad_super_call, as3_ctx_call_non_callable,
    as3_ctx_call_null_method, as3_ctx_constructing, as3_ctx_super_constructor, as3_ctx_object_name_not_string,
    as3_ctx_converting_string, as3_ctx_converting_int, as3_ctx_converting_uint, as3_ctx_converting_number,
    as3_ctx_converting_object, as3_ctx_coercing_to, as3_ctx_coercing_return, as3_ctx_as_not_class,
    as3_ctx_is_not_class, as3_ctx_instanceof_not_class, as3_ctx_class_not_found,
    as3_ctx_istype_class_not_found, as3_ctx_non_class_for, as3_ctx_istype_non_class_for,
    as3_ctx_add_concatenation, as3_ctx_add_numbers, as3_ctx_subtract, as3_ctx_multiply, as3_ctx_divide,
    as3_ctx_modulo, as3_ctx_negate, as3_ctx_increment, as3_ctx_decrement, as3_ctx_bitnot, as3_ctx_bitand,
    as3_ctx_bitor, as3_ctx_bitxor, as3_ctx_lshift, as3_ctx_rshift, nullptr};

// Pairs each marked text with its twin. Texts without a marker have no row because they are
// printable as they stand.
static const struct {
    const char *text;
    const char *printable;
} k_printable_texts[] = {
    {as3_ctx_getting_field, k_printable_getting_field},
    {as3_ctx_set_field_null, k_printable_set_field_null},
    {as3_ctx_set_field_undefined, k_printable_set_field_undefined},
    {as3_ctx_delete_non_object, k_printable_delete_non_object},
    {as3_ctx_super_no_receiver, k_printable_super_no_receiver},
    {as3_ctx_super_not_found, k_printable_super_not_found},
    {as3_ctx_looking_for, k_printable_looking_for},
    {as3_ctx_bad_super_call, k_printable_bad_super_call},
    {as3_ctx_call_non_callable, k_printable_call_non_callable},
    {as3_ctx_call_null_method, k_printable_call_null_method},
    {as3_ctx_constructing, k_printable_constructing},
    {as3_ctx_coercing_to, k_printable_coercing_to},
    {as3_ctx_class_not_found, k_printable_class_not_found},
    {as3_ctx_istype_class_not_found, k_printable_istype_class_not_found},
    {as3_ctx_non_class_for, k_printable_non_class_for},
    {as3_ctx_istype_non_class_for, k_printable_istype_non_class_for},
};

#undef NAMED_TEXT

// Indexed by kind minus AS3_ERROR_KIND_FIRST, so the order has to follow the kind constants. The
// fixed size means that raising the count without adding a name leaves a null entry at the end.
static const char *const k_error_class_names[AS3_ERROR_KIND_COUNT] = {
    "Error", "ArgumentError", "DefinitionError", "IllegalOperationError", "RangeError",
    "ReferenceError", "StackOverflowError", "TypeError", "VerifyError"};

// These two are static because the error context keeps a pointer to the units rather than a copy.
// Their lengths, 3 and 11, are written out where they are used and must change with the text.
static const lumo_char16 k_unknown_method[] = {'?', '?', '?', 0};
static const lumo_char16 k_anonymous[] = {'(', 'a', 'n', 'o', 'n', 'y', 'm', 'o', 'u', 's', ')', 0};

const char *as3vm_error_class_name(int32_t kind) {
    // A kind outside the table is reported as a plain Error instead of indexing past the array.
    if (kind < AS3_ERROR_KIND_FIRST || kind >= AS3_ERROR_KIND_FIRST + AS3_ERROR_KIND_COUNT) kind = AS3_ERROR;
    return k_error_class_names[kind - AS3_ERROR_KIND_FIRST];
}

// ---- raising ----

void as3vm_error_context_raised(As3Vm *vm) {
    As3ErrorContext *c = &vm->error_context;
    // The method name belongs to the previous error. It is cleared here, so the
    // as3vm_context_from_ functions must run after the raise for their name to last.
    c->method_name = nullptr;
    c->method_name_length = 0;
    // The pending pair moves to the reported pair and is then emptied, so a later error raised
    // without a context of its own does not inherit this one's text or name.
    c->reported_text = c->pending_text;
    c->reported_name = c->pending_name;
    c->pending_text = nullptr;
    c->pending_name = nullptr;
}

As3Value as3vm_throw_error(As3Vm *vm, int32_t kind) {
    if (kind < AS3_ERROR_KIND_FIRST || kind >= AS3_ERROR_KIND_FIRST + AS3_ERROR_KIND_COUNT) kind = AS3_ERROR;
    // Without the hook that builds error objects, the thrown value is just a string holding the
    // class name.
    As3Value error = as3vm_new_error_entry ? as3vm_new_error_entry(vm, kind)
                                           : lumo_new_string_utf8z(vm, as3vm_error_class_name(kind));
    vm->pending_exception = error;
    as3vm_error_context_raised(vm);
    // The error itself travels in pending_exception. AS3_NONE is only the result, which lets a
    // caller raise and return in one statement.
    return AS3_NONE;
}

// Unlike as3vm_throw_error, this leaves the pending and reported texts and names as they were;
// only the method name is reset.
As3Value as3vm_throw_value(As3Vm *vm, As3Value value) {
    vm->pending_exception = value;
    vm->error_context.method_name = nullptr;
    vm->error_context.method_name_length = 0;
    return AS3_NONE;
}

As3Value as3vm_throw_error_context(As3Vm *vm, int32_t kind, As3Value name, const char *text) {
    // The context must be set before the raise, because raising is what moves it from pending to
    // reported. In the other order the text would stay pending and attach itself to the next
    // error.
    as3vm_set_error_context(vm, name, text);
    return as3vm_throw_error(vm, kind);
}

// ---- the context ----

// An interned string record: a permanent String whose character reference is its own embedded record
// (which tells it from a QName, whose word at that place is an untagged pointer).
static int32_t is_interned_record(const As3InternedString *s) {
    // The kind and the mark are tested first, so chars is read only from a record already known to
    // be a String.
    return s->header.kind == AS3_KIND_STRING && s->header.extra == AS3_STRING_MARK_INTERNED &&
           s->chars == as3_from_object(&s->text);
}

// The local name that a name word stands for, or null.
static As3InternedString *local_name_of(As3Value name) {
    // These words carry no name and are turned away before the switch can take them for
    // references.
    if (name == AS3_NAME_NONE || name == AS3_NONE || name == AS3_DELETED) return nullptr;
    switch (name & AS3_TAG_MASK) {
    case 0:  // an untagged QName
        return ((const As3QName *)(uintptr_t)name)->name;
    case AS3_TAG_OBJECT: {
        As3ObjectHeader *h = as3_to_object(name);
        // Both marks denote a multiname, which has to be asked for its local name. Any other
        // object is viewed as a string record only provisionally and is returned only if it proves
        // to be interned.
        if (h->kind == 0 && (h->extra == AS3_MULTINAME_MARK || h->extra == AS3_TEMP_NAMES_MARK))
            return as3vm_multiname_local_name((const As3Multiname *)h);
        As3InternedString *s = (As3InternedString *)h;
        return is_interned_record(s) ? s : nullptr;
    }
    // This tag covers two kinds of key: an interned string, which is itself the local name, and a
    // QName, whose name field is.
    case AS3_TAG_NAME: {
        As3InternedString *s = as3_name_interned(name);
        return is_interned_record(s) ? s : as3_key_qname(name)->name;
    }
    default:
        return nullptr;
    }
}

void as3vm_set_error_context(As3Vm *vm, As3Value name, const char *text) {
    vm->error_context.pending_text = text;
    // A name of 0 keeps the pending name set earlier. Any other word replaces it, with null when
    // it has no local name.
    if (name != 0) vm->error_context.pending_name = local_name_of(name);
}

void as3vm_set_error_text(As3Vm *vm, const char *text) {
    vm->error_context.pending_text = text;
    vm->error_context.pending_name = nullptr;
}

// Only the pointer is stored, so the units must live as long as the context refers to them.
static void set_method_name(As3Vm *vm, const lumo_char16 *units, uint32_t length) {
    vm->error_context.method_name = units;
    vm->error_context.method_name_length = length;
}

static void describe(As3Vm *vm, const struct As3Method *method, As3MethodDescription *out) {
    // Zeroing first means that a null method or an absent hook yields an empty description, which
    // callers see as nameless and not native.
    memset(out, 0, sizeof *out);
    if (method && as3vm_describe_method_entry) as3vm_describe_method_entry(vm, method, out);
}

void as3vm_context_from_method(As3Vm *vm, const struct As3Method *method) {
    As3MethodDescription d;
    describe(vm, method, &d);
    if (d.name) set_method_name(vm, d.name, d.name_length);
    else if (d.initializer_of) set_method_name(vm, d.initializer_of, d.initializer_of_length);
    else set_method_name(vm, k_unknown_method, 3);
}

// A called method record: a native names itself (or nothing), a compiled method through its record.
static void context_from_called_method(As3Vm *vm, const struct As3Method *method) {
    As3MethodDescription d;
    describe(vm, method, &d);
    if (!d.native) {
        as3vm_context_from_method(vm, method);
    } else if (d.name) {
        set_method_name(vm, d.name, d.name_length);
    }
}

void as3vm_context_from_callee(As3Vm *vm, As3Value callee) {
    if (!as3_is_object(callee)) return;
    uint32_t kind = as3_kind_of(callee);
    // Kinds outside the callable range leave the context untouched, as do the callable kinds that
    // the switch does not list.
    if (kind < AS3_KIND_CALLABLE_BIT || kind >= AS3_KIND_ARRAY) return;
    switch (kind) {
    case AS3_KIND_METHOD:
        context_from_called_method(vm, (const struct As3Method *)as3_to_object(callee));
        break;
    case AS3_KIND_METHOD_CLOSURE:
        context_from_called_method(vm, ((const As3MethodClosure *)as3_to_object(callee))->method);
        break;
    case AS3_KIND_FUNCTION:
        set_method_name(vm, k_anonymous, 11);
        break;
    default:
        break;
    }
}

const char *as3vm_error_text_for_report(const char *text) {
    // The match is by address, not by content: a copy of a marked text is not recognised and comes
    // back unchanged, as does null.
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(k_printable_texts); i++)
        if (k_printable_texts[i].text == text) return k_printable_texts[i].printable;
    return text;
}

int32_t as3vm_error_text_length(const char *text) {
    if (!text) return 0;
    int32_t n = (int32_t)strlen(text);
    // The marker is left out of the count, so "getting field $" has 15 characters and gives 14.
    // Testing n > 0 first keeps an empty text from being read at index -1.
    return n > 0 && text[n - 1] == '$' ? n - 1 : n;
}

typedef struct ContextOut {
    char *text;
    // The limit excludes the terminating zero, and length never passes it; text that does not fit
    // is dropped silently.
    int32_t limit;
    int32_t length;
} ContextOut;

static void put_bytes(ContextOut *out, const char *text, int32_t count) {
    for (int32_t i = 0; i < count && out->length < out->limit; i++) out->text[out->length++] = text[i];
}

static void put_units(ContextOut *out, const lumo_char16 *units, uint32_t count) {
    for (uint32_t i = 0; i < count && out->length < out->limit; i++) {
        lumo_char16 u = units[i];
        // One byte is written per 16-bit unit, and anything outside printable ASCII becomes '?'. A
        // surrogate pair therefore shows as two question marks.
        out->text[out->length++] = u >= 32 && u < 127 ? (char)u : '?';
    }
}

int32_t as3vm_describe_error_context(const As3Vm *vm, char *out, int32_t capacity) {
    if (!out || capacity <= 0) return 0;
    // One byte is held back for the terminator. With capacity 16 the limit is 15: "getting field "
    // takes 14, so of a name "foo" only the "f" fits and the result is 15.
    ContextOut o = {out, capacity - 1, 0};
    const As3ErrorContext *c = &vm->error_context;
    if (c->reported_text) put_bytes(&o, c->reported_text, as3vm_error_text_length(c->reported_text));
    if (c->reported_name) put_units(&o, as3_interned_units(c->reported_name), as3_interned_length(c->reported_name));
    if (c->method_name) {
        static const char k_in_method[] = " in method ";
        // sizeof counts the literal's terminating zero, which must not be copied into the middle
        // of the text.
        put_bytes(&o, k_in_method, (int32_t)sizeof k_in_method - 1);
        put_units(&o, c->method_name, c->method_name_length);
    }
    out[o.length] = 0;
    return o.length;
}

// ---- texts for the reporter's directives ----

int32_t as3vm_report_text(int32_t directive, uintptr_t argument, const lumo_char16 **units, int32_t *length) {
    // A result of 1 means that units and length were set; on 0 neither has been written.
    const As3InternedString *name = nullptr;
    switch (directive) {
    case 'A':
    case 'v': {
        // 'A' passes a bare object pointer that still needs its tag, while 'v' passes a complete
        // value. Either way, anything but a String is refused.
        As3Value v = directive == 'A' ? as3_from_object((const void *)argument) : (As3Value)argument;
        if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_STRING) return 0;
        int32_t n = 0;
        *units = as3vm_string_units(v, &n);
        *length = n;
        return 1;
    }
    // The argument is already the interned record, so it skips the lookup that name words go
    // through.
    case 'I':
        name = (const As3InternedString *)argument;
        break;
    default:  // 'n' and 'q'
        name = local_name_of((As3Value)argument);
        break;
    }
    // Catches both a null record passed for 'I' and a name word without a local name.
    if (!name) return 0;
    *units = as3_interned_units(name);
    *length = (int32_t)as3_interned_length(name);
    return 1;
}
