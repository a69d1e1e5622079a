// Equality, comparison, concatenation, coercion and type tests on value words.
#include "as3vm_ops.h"

#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_props.h"

namespace {

// A value word can be a small integer as well as an object, so the kind is read only after the
// object test.
inline int32_t is_kind(As3Value v, uint32_t kind) { return as3_is_object(v) && as3_kind_of(v) == kind; }
// Does no check of its own: the caller must already know that the word is a boxed Number.
inline double number_of(As3Value v) { return ((As3Number *)as3_to_object(v))->value; }
inline As3Value truth(int32_t b) { return b ? AS3_TRUE : AS3_FALSE; }
// Relies on the order of the kind constants: the callable kinds run from AS3_KIND_METHOD up to,
// but not including, AS3_KIND_ARRAY. A new kind placed in that range would count as callable here,
// in coercion and in type tests.
inline int32_t is_callable(As3Value v) {
    if (!as3_is_object(v)) return 0;
    uint32_t k = as3_kind_of(v);
    return k >= AS3_KIND_METHOD && k < AS3_KIND_ARRAY;
}
// Kinds from AS3_KIND_ARRAY upwards are the ones that comparisons first turn into primitives;
// as3vm_equals tests the same boundary directly.
inline int32_t is_high_object(As3Value v) { return as3_is_object(v) && as3_kind_of(v) >= AS3_KIND_ARRAY; }

// Both words must be Strings. The length counts 16-bit units, hence the doubling for memcmp, and
// an empty text is settled before its pointer is used.
int32_t texts_equal(As3Value a, As3Value b) {
    int32_t la = 0, lb = 0;
    const lumo_char16 *x = as3vm_string_units(a, &la), *y = as3vm_string_units(b, &lb);
    if (la != lb) return 0;
    return la == 0 || x == y || memcmp(x, y, (size_t)la * 2) == 0;
}

// ToPrimitive without hint (Date takes the string hint), keeping the other operand rooted meanwhile.
As3Value primitive_keeping(As3Vm *vm, As3Value object, As3Value *other) {
    // The conversion can run script and collect, so the other operand is read back from the root
    // stack afterwards. The pop happens even when the result is AS3_NONE, which keeps the root
    // stack balanced.
    as3vm_root_push(vm, *other);
    As3Value p = as3vm_to_primitive(vm, object);
    *other = as3vm_root_pop(vm);
    return p;
}

}  // namespace

// A null block counts as an empty text, so null equals null and equals a block of length 0.
int32_t as3vm_text_equals(const As3Chars *a, const As3Chars *b) {
    uint32_t la = a ? a->length : 0, lb = b ? b->length : 0;
    if (la != lb) return 0;
    if (la == 0 || a == b) return 1;
    return memcmp(a->units, b->units, (size_t)la * 2) == 0;
}

As3Value as3vm_string_equals(As3Value a, As3Value b) { return truth(texts_equal(a, b)); }

// ---------------------------------------------------------------------------------------------------------
// Equality

As3Value as3vm_equals(As3Vm *vm, As3Value a, As3Value b) {
    // Each pass either answers or replaces one operand with a simpler value and goes round again.
    // For true == "1", the Boolean becomes the small integer 1, and the second pass converts the
    // string to 1.0 and finds them equal. AS3_NONE means that a conversion failed.
    for (;;) {
        // A Number is left out because NaN differs from itself even when both operands are the
        // same word.
        if (a == b && !is_kind(a, AS3_KIND_NUMBER)) return AS3_TRUE;
        int32_t ao = as3_is_object(a), bo = as3_is_object(b);
        if (ao && bo) {
            uint32_t ka = as3_kind_of(a), kb = as3_kind_of(b);
            if (ka == kb) {
                switch (ka) {
                case AS3_KIND_NUMBER: return truth(number_of(a) == number_of(b));
                case AS3_KIND_STRING: return truth(texts_equal(a, b));
                // Two closure objects are equal when they bind the same method to the same
                // receiver, even if they were created separately.
                case AS3_KIND_METHOD_CLOSURE: {
                    As3MethodClosure *x = (As3MethodClosure *)as3_to_object(a), *y = (As3MethodClosure *)as3_to_object(b);
                    return truth(x->method == y->method && x->receiver == y->receiver);
                }
                case AS3_KIND_UNDEFINED:
                case AS3_KIND_NULL: return AS3_TRUE;
                // Identical words were answered at the top of the loop, so two different objects
                // of one kind are unequal here.
                default: return AS3_FALSE;
                }
            }
            if ((ka == AS3_KIND_NULL || ka == AS3_KIND_UNDEFINED) && (kb == AS3_KIND_NULL || kb == AS3_KIND_UNDEFINED))
                return AS3_TRUE;
            if ((ka == AS3_KIND_NUMBER && kb == AS3_KIND_STRING) || (ka == AS3_KIND_STRING && kb == AS3_KIND_NUMBER)) {
                double x, y;
                if (!as3vm_to_double(vm, a, &x) || !as3vm_to_double(vm, b, &y)) return AS3_NONE;
                return truth(x == y);
            }
            // The flag in extra becomes 0 or 1, and the next pass compares that integer with the
            // other operand.
            if (ka == AS3_KIND_BOOLEAN) {
                a = as3_from_small_int(as3_to_object(a)->extra ? 1 : 0);
                continue;
            }
            if (kb == AS3_KIND_BOOLEAN) {
                b = as3_from_small_int(as3_to_object(b)->extra ? 1 : 0);
                continue;
            }
            // An object against a String or a Number converts, as it does against a small integer.
            if (ka >= AS3_KIND_ARRAY && (kb == AS3_KIND_STRING || kb == AS3_KIND_NUMBER)) {
                a = primitive_keeping(vm, a, &b);
                if (a == AS3_NONE) return AS3_NONE;
                continue;
            }
            if (kb >= AS3_KIND_ARRAY && (ka == AS3_KIND_STRING || ka == AS3_KIND_NUMBER)) {
                b = primitive_keeping(vm, b, &a);
                if (b == AS3_NONE) return AS3_NONE;
                continue;
            }
            return AS3_FALSE;
        }
        if (ao || bo) {
            // Exactly one side is an object; i takes the other word and o the object, so each case
            // is written once for both operand orders.
            As3Value i = ao ? b : a, o = ao ? a : b;
            if (!as3_is_small_int(i) || !as3_is_object(o)) return AS3_FALSE;
            switch (as3_kind_of(o)) {
            case AS3_KIND_NUMBER: return truth(number_of(o) == (double)as3_small_int(i));
            case AS3_KIND_BOOLEAN: return truth(as3_small_int(i) == (as3_to_object(o)->extra ? 1 : 0));
            case AS3_KIND_STRING: {
                double d;
                if (!as3vm_to_double(vm, o, &d)) return AS3_NONE;
                return truth(d == (double)as3_small_int(i));
            }
            default:
                if (as3_kind_of(o) < AS3_KIND_ARRAY) return AS3_FALSE;
                o = primitive_keeping(vm, o, &i);
                if (o == AS3_NONE) return AS3_NONE;
                // The operands may trade sides here, which does no harm because equality is
                // symmetric.
                a = o;
                b = i;
                continue;
            }
        }
        // Neither word is an object, and equal words were already caught at the top of the loop.
        return AS3_FALSE;
    }
}

// Converts nothing, so it needs no VM and cannot fail. Unlike as3vm_equals, it finds two separate
// closure objects unequal even when their method and receiver match.
As3Value as3vm_strict_equals(As3Value a, As3Value b) {
    if (a == b && !is_kind(a, AS3_KIND_NUMBER)) return AS3_TRUE;
    int32_t ao = as3_is_object(a), bo = as3_is_object(b);
    if (ao && bo) {
        uint32_t ka = as3_kind_of(a), kb = as3_kind_of(b);
        if (ka != kb || ka < AS3_KIND_UNDEFINED) return AS3_FALSE;
        switch (ka) {
        case AS3_KIND_UNDEFINED:
        case AS3_KIND_NULL: return AS3_TRUE;
        case AS3_KIND_NUMBER: return truth(number_of(a) == number_of(b));
        case AS3_KIND_STRING: return truth(texts_equal(a, b));
        default: return AS3_FALSE;
        }
    }
    // The one match across representations: a small integer 3 strictly equals a boxed Number 3.0,
    // since both are numbers to the script.
    if (ao != bo) {
        As3Value i = ao ? b : a, o = ao ? a : b;
        if (as3_is_small_int(i) && as3_is_object(o) && as3_kind_of(o) == AS3_KIND_NUMBER)
            return truth(number_of(o) == (double)as3_small_int(i));
    }
    return AS3_FALSE;
}

// ---------------------------------------------------------------------------------------------------------
// Less than

As3Value as3vm_less_than(As3Vm *vm, As3Value a, As3Value b) {
    // Besides true and false, the answer can be AS3_UNDEFINED when either number is NaN, and
    // AS3_NONE when a conversion fails. Callers must tell all four apart.
    if (as3_is_small_int(a) && as3_is_small_int(b)) return truth(as3_small_int(a) < as3_small_int(b));
    // The left operand is converted before the right one, an order that script can observe through
    // its conversion methods. Whichever operand is waiting stays rooted and is reloaded
    // afterwards.
    if (is_high_object(a)) {
        as3vm_root_push(vm, b);
        a = as3vm_to_primitive_number(vm, a);
        b = as3vm_root_pop(vm);
        if (a == AS3_NONE) return AS3_NONE;
    }
    if (is_high_object(b)) {
        as3vm_root_push(vm, a);
        b = as3vm_to_primitive_number(vm, b);
        a = as3vm_root_pop(vm);
        if (b == AS3_NONE) return AS3_NONE;
    }
    // Tested after the conversions, so objects that turn into strings compare as text too. "10" is
    // less than "9" because the first units differ, whereas "10" against the number 9 falls
    // through to the numeric comparison and is not less.
    if (is_kind(a, AS3_KIND_STRING) && is_kind(b, AS3_KIND_STRING)) {
        int32_t lx = 0, ly = 0;
        const lumo_char16 *x = as3vm_string_units(a, &lx), *y = as3vm_string_units(b, &ly);
        int32_t n = LUMO_MIN(lx, ly);
        for (int32_t i = 0; i < n; i++)
            if (x[i] != y[i]) return truth(x[i] < y[i]);
        // One text is a prefix of the other or they are equal, so the shorter one is less.
        return truth(lx < ly);
    }
    double x, y;
    // Only b needs a root while a is converted; once x is a plain double, nothing remains to
    // protect during the second conversion.
    as3vm_root_push(vm, b);
    int32_t ok = as3vm_to_double(vm, a, &x);
    b = as3vm_root_pop(vm);
    if (!ok || !as3vm_to_double(vm, b, &y)) return AS3_NONE;
    // Kept apart from false so that a caller deriving "greater or equal" by negating this result
    // does not get true for NaN.
    if (lumo_is_nan(x) || lumo_is_nan(y)) return AS3_UNDEFINED;
    return truth(y > x);
}

// ---------------------------------------------------------------------------------------------------------
// Concatenation

// Units a character block has room for, its terminator left out.
static inline uint32_t chars_room(const As3Chars *c) { return ((uint32_t)c->header.count * 8 - 12) / 2 - 1; }

// Whether a String's text ends where the units claimed in its growable block end, with room for more.
static inline int32_t appends_in_place(As3Value string, int32_t length, int64_t total) {
    As3String *s = (As3String *)as3_to_object(string);
    // Only the slice layout carries a length of its own beside the block, which sharing a growing
    // block depends on. Interned strings are refused.
    if (s->header.words.size != AS3_STRING_SLICE_WORDS || s->header.extra == AS3_STRING_MARK_INTERNED) return 0;
    const As3Chars *c = (const As3Chars *)as3_to_object(s->chars);
    // The length test stops two strings from claiming the same units. If s is "ab" and t = s + "c"
    // was appended in place, the block now claims 3 units; s + "d" then finds 3 instead of 2 and
    // copies, leaving the "c" of t intact. As for room, a header count of 4 gives (32 - 12) / 2 -
    // 1 = 9 units.
    return c->header.extra == AS3_CHARS_MARK_GROWABLE && c->length == (uint32_t)length && total <= chars_room(c);
}

// A slice of the growable block: the first length units.
static As3Value new_slice(As3Vm *vm, As3Value *chars, int32_t length) {
    // The block comes in as a pointer to a rooted slot, because this allocation may move it;
    // *chars is read only afterwards.
    As3StringSlice *s = (As3StringSlice *)lumo_gc_alloc(vm, AS3_STRING_SLICE_WORDS);
    s->header.kind = AS3_KIND_STRING;
    s->header.extra = 0;
    // Marks the string as a concatenation result, so that when its block is full the next append
    // gets a new growable block.
    s->header.spare = AS3_STRING_JOINED;
    s->header.words.size = AS3_STRING_SLICE_WORDS;
    s->header.words.traced = 2;
    s->chars = 0;
    s->length = as3_from_small_int(length);
    lumo_gc_store(vm, &s->header, &s->chars, *chars);
    return as3_from_object(s);
}

// Appends into the left text's block when it can and otherwise copies both texts into a new one. A
// failed conversion or a text that is too long gives AS3_NONE. Both exits reset root_top to slots,
// which drops the three roots together.
As3Value as3vm_concat(As3Vm *vm, As3Value a, As3Value b) {
    // Both texts are converted and rooted first, and their characters read only after the last
    // allocation, so neither a toString call nor a collection can move what is copied.
    As3Value *slots = vm->root_top;
    // The three pushes fill slots[0] to slots[2], which from here on are the only up-to-date
    // references to the operands and the block.
    as3vm_root_push(vm, a);
    as3vm_root_push(vm, b);
    as3vm_root_push(vm, 0);  // the result's character block
    slots[0] = as3vm_to_string(vm, slots[0]);
    if (slots[0] == AS3_NONE || !is_kind(slots[0], AS3_KIND_STRING)) goto failed;
    slots[1] = as3vm_to_string(vm, slots[1]);
    if (slots[1] == AS3_NONE || !is_kind(slots[1], AS3_KIND_STRING)) goto failed;
    {
        int32_t la = 0, lb = 0;
        as3vm_string_units(slots[0], &la);
        as3vm_string_units(slots[1], &lb);
        // Summed in 64 bits, so two long texts cannot overflow before the limit is checked.
        int64_t total = (int64_t)la + lb;
        if (total >= AS3_STRING_LIMIT) goto failed;
        As3Value result;
        if (lb > 0 && appends_in_place(slots[0], la, total)) {
            // The right text goes after the units the left one claimed; the block is claimed further.
            slots[2] = ((As3String *)as3_to_object(slots[0]))->chars;
            // Allocated before anything is written, and the block is then fetched again through
            // slots[0], since a pointer taken earlier could be stale.
            result = new_slice(vm, &slots[2], (int32_t)total);
            As3Chars *c = (As3Chars *)as3_to_object(((As3String *)as3_to_object(slots[0]))->chars);
            const lumo_char16 *ub = as3vm_string_units(slots[1], &lb);
            // This overwrites the terminator that followed the left text. The left string still
            // ends correctly because its slice holds its own length, so readers must go by that
            // length and not look for a zero.
            memcpy(c->units + la, ub, (size_t)lb * 2);
            c->units[total] = 0;
            // Moving the claim forward makes a second append to the same left string fail the
            // length test and copy instead.
            c->length = (uint32_t)total;
        } else {
            // Copying both texts is work of the run: a loop that copies a long text at every turn is read
            // by the clock as often as its copies ask.
            as3vm_run_work_span(vm, (uint64_t)total);
            // The left text is the result of a concatenation: the result gets a growable block twice its
            // size, so that appending to it goes on in place. Other concatenations make an exact one.
            int32_t growable = lb > 0 && la > 0 && ((As3String *)as3_to_object(slots[0]))->header.spare == AS3_STRING_JOINED;
            // With a left text not marked as joined, "ab" + "c" gets an exact block of 3 units.
            // Adding "d" then finds a joined left text, and the 4 units get room for 8, so adding
            // "e" goes in place. The cap keeps the doubled room below the limit, and total is
            // already under it.
            int32_t room = growable ? (int32_t)LUMO_MIN(2 * total, (int64_t)AS3_STRING_LIMIT - 1) : (int32_t)total;
            slots[2] = lumo_new_string_data(vm, nullptr, room);
            As3Chars *c = (As3Chars *)as3_to_object(slots[2]);
            if (growable) {
                c->header.extra = AS3_CHARS_MARK_GROWABLE;
                result = new_slice(vm, &slots[2], (int32_t)total);
                // new_slice allocated, so the pointer taken before it may be out of date.
                c = (As3Chars *)as3_to_object(slots[2]);
            } else {
                result = lumo_new_string_object(vm, slots[2]);
                ((As3String *)as3_to_object(result))->header.spare = AS3_STRING_JOINED;
                // Taken again through the result for the same reason: creating the string object
                // is a further allocation.
                c = (As3Chars *)as3_to_object(((As3String *)as3_to_object(result))->chars);
            }
            // No allocation follows, so these raw pointers stay valid through the copies.
            const lumo_char16 *ua = as3vm_string_units(slots[0], &la);
            const lumo_char16 *ub = as3vm_string_units(slots[1], &lb);
            if (la) memcpy(c->units, ua, (size_t)la * 2);
            if (lb) memcpy(c->units + la, ub, (size_t)lb * 2);
            c->units[total] = 0;
            // Claims only the units in use; in a growable block the rest remains as room for later
            // appends.
            c->length = (uint32_t)total;
        }
        vm->root_top = slots;
        return result;
    }
failed:
    vm->root_top = slots;
    return AS3_NONE;
}

// ---------------------------------------------------------------------------------------------------------
// Coercion and conversion

static As3Value coerce(As3Vm *vm, As3Value value, As3Class *cls, int32_t converting) {
    // A null class stands for an untyped target, and the value passes unchanged. For the others,
    // AS3_NONE reports a value that the class does not accept or a conversion that failed.
    if (!cls) return value;
    int32_t missing = value == AS3_UNDEFINED || value == AS3_NULL;
    switch (cls->type_code) {
    case AS3_KIND_BOOLEAN: return as3vm_to_boolean_value(value);
    // The two missing values differ here: undefined becomes NaN and null becomes 0.
    case AS3_KIND_NUMBER:
        if (value == AS3_UNDEFINED) return AS3_NAN;
        if (value == AS3_NULL) return 0;
        return as3vm_to_number_value(vm, value);
    case AS3_KIND_STRING:
        // The only case where converting matters: as3vm_convert keeps null and undefined as they
        // are, while as3vm_coerce turns both into null.
        if (missing) return converting ? value : AS3_NULL;
        return as3vm_to_string(vm, value);
    case AS3_KIND_INT: {
        if (missing) return 0;
        // A small integer can be wider than 32 bits, so even this quick path narrows it.
        if (as3_is_small_int(value)) return lumo_make_int(vm, as3_small_int32(value));
        int32_t i;
        if (!as3vm_to_int32(vm, value, &i)) return AS3_NONE;
        return lumo_make_int(vm, i);
    }
    case AS3_KIND_UINT: {
        if (missing) return 0;
        // A negative integer takes the conversion below, where -1 becomes 4294967295.
        if (as3_is_small_int(value) && as3_small_int(value) >= 0) return value;
        uint32_t u;
        if (!as3vm_to_uint32(vm, value, &u)) return AS3_NONE;
        return lumo_make_uint(vm, u);
    }
    case AS3_KIND_NAMESPACE: return is_kind(value, AS3_KIND_NAMESPACE) ? value : (As3Value)AS3_NONE;
    case AS3_KIND_METHOD_CLOSURE:
    case AS3_KIND_FUNCTION:
        if (missing) return AS3_NULL;
        return is_callable(value) ? value : (As3Value)AS3_NONE;
    case AS3_KIND_ARRAY:
        if (missing) return AS3_NULL;
        // The kind alone is not enough: the object's traits must be exactly the instance traits of
        // this class.
        if (is_kind(value, AS3_KIND_ARRAY) && as3_trait_object(value)->traits == cls->instance_traits) return value;
        return AS3_NONE;
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_CLASS_OBJECT:
    case AS3_KIND_INTERFACE:
        if (missing) return AS3_NULL;
        // Object takes every value, including numbers and strings, which as3vm_is_instance would
        // refuse, so it has to be tested first. Undefined has already become null above.
        if (cls == vm->core_classes[AS3_CORE_OBJECT]) return value;
        return as3vm_is_instance(vm, value, cls) ? value : (As3Value)AS3_NONE;
    case AS3_KIND_FUNCTION_INSTANCE: return AS3_NONE;
    default: return is_kind(value, cls->type_code) ? value : (As3Value)AS3_NONE;
    }
}

As3Value as3vm_coerce(As3Vm *vm, As3Value value, As3Class *cls) { return coerce(vm, value, cls, 0); }
As3Value as3vm_convert(As3Vm *vm, As3Value value, As3Class *cls) { return coerce(vm, value, cls, 1); }

// ---------------------------------------------------------------------------------------------------------
// Type tests

// A class object is a Class and an Object, never an instance of the class it stands for.
static int32_t class_object_is(As3Vm *vm, As3Class *cls) {
    return cls == vm->core_classes[AS3_CORE_OBJECT] || cls == vm->core_classes[AS3_CORE_CLASS];
}

// Answers only for class objects and the object kinds listed; numbers, strings and other
// primitives give 0 whatever the class. A null class gives 0 here but 1 in as3vm_istype.
int32_t as3vm_is_instance(As3Vm *vm, As3Value value, As3Class *cls) {
    if (!as3_is_object(value) || !cls) return 0;
    switch (as3_kind_of(value)) {
    case AS3_KIND_CLASS_OBJECT: return class_object_is(vm, cls);
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_ARRAY: return as3vm_class_inherits(value, cls);
    default: return 0;
    }
}

// Tests the value as it stands and converts nothing, so it neither allocates nor fails.
int32_t as3vm_istype(As3Vm *vm, As3Value value, As3Class *cls) {
    if (!cls) return 1;
    switch (cls->type_code) {
    case AS3_KIND_BOOLEAN: return is_kind(value, AS3_KIND_BOOLEAN);
    case AS3_KIND_NUMBER: return as3_is_small_int(value) || is_kind(value, AS3_KIND_NUMBER);
    case AS3_KIND_STRING: return is_kind(value, AS3_KIND_STRING);
    case AS3_KIND_INT:
        // Small integers can exceed the int range, so being one is not sufficient.
        if (as3_is_small_int(value)) return as3_is_int32(value);
        if (!is_kind(value, AS3_KIND_NUMBER)) return 0;
        // A boxed Number counts as int when it is in range and whole: 3.0 passes, while 2.5
        // becomes 2 in the round trip and no longer matches. The range test comes first, which
        // keeps NaN and huge values away from the integer cast.
        return number_of(value) >= -2147483648.0 && number_of(value) <= 2147483647.0 &&
               number_of(value) == (double)(int64_t)number_of(value);
    case AS3_KIND_UINT:
        if (as3_is_small_int(value)) return as3_small_int(value) >= 0;
        if (!is_kind(value, AS3_KIND_NUMBER)) return 0;
        // The same test with the unsigned bounds, so 4294967295.0 is a uint although it is not an
        // int.
        return number_of(value) >= 0 && number_of(value) <= 4294967295.0 &&
               number_of(value) == (double)(int64_t)number_of(value);
    case AS3_KIND_NAMESPACE: return is_kind(value, AS3_KIND_NAMESPACE);
    case AS3_KIND_METHOD_CLOSURE: return is_kind(value, AS3_KIND_METHOD_CLOSURE);
    // Accepts the whole callable range, method closures included, whereas the case above wants
    // that one kind exactly.
    case AS3_KIND_FUNCTION: return is_callable(value);
    case AS3_KIND_ARRAY:
        return is_kind(value, AS3_KIND_ARRAY) && as3_trait_object(value)->traits == cls->instance_traits;
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_INTERFACE:
        if (!is_high_object(value)) return 0;
        // A class object is answered separately, before the inheritance check, as in
        // as3vm_is_instance.
        if (as3_kind_of(value) == AS3_KIND_CLASS_OBJECT) return class_object_is(vm, cls);
        return as3vm_class_inherits(value, cls);
    case AS3_KIND_CLASS_OBJECT: return is_kind(value, AS3_KIND_CLASS_OBJECT);
    default: return 0;
    }
}
