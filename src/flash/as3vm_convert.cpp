// Value conversions: ToNumber, the integer conversions, array indices, ToString, value to text, ToBoolean,
// and the ToString form of numbers over the shortest digits of lumo_dtoa.
#include "as3vm_convert.h"

#include <math.h>

#include "as3vm_dtoa.h"
#include "as3vm_names.h"
#include "lumo_strings.h"

namespace {

// Indices of the VM's permanent texts (as3vm_create makes them in this order).
enum {
    TEXT_UNDEFINED = 0,
    TEXT_NULL = 1,
    TEXT_TRUE = 2,
    TEXT_FALSE = 3,
    TEXT_NAN = 4,
    TEXT_ZERO = 5,
    TEXT_INFINITY = 6,
    TEXT_NEGATIVE_INFINITY = 7
};

// The static terminated texts from here to k_empty serve the path to plain text: primitive_text
// hands out a pointer to them, so no String object is needed. The path to a String value uses the
// VM's permanent texts through vm_text instead.
const lumo_char16 k_undefined[] = {'u', 'n', 'd', 'e', 'f', 'i', 'n', 'e', 'd', 0};
const lumo_char16 k_null[] = {'n', 'u', 'l', 'l', 0};
const lumo_char16 k_true[] = {'t', 'r', 'u', 'e', 0};
const lumo_char16 k_false[] = {'f', 'a', 'l', 's', 'e', 0};
const lumo_char16 k_zero[] = {'0', 0};
const lumo_char16 k_nan[] = {'N', 'a', 'N', 0};
const lumo_char16 k_infinity[] = {'I', 'n', 'f', 'i', 'n', 'i', 't', 'y', 0};
const lumo_char16 k_negative_infinity[] = {'-', 'I', 'n', 'f', 'i', 'n', 'i', 't', 'y', 0};
const lumo_char16 k_empty[] = {0};

inline As3Value vm_text(As3Vm *vm, int32_t index) { return as3_from_object(&vm->constant_strings[index]); }

inline int32_t is_kind(As3Value v, uint32_t kind) { return as3_is_object(v) && as3_kind_of(v) == kind; }

// The kind is not checked here: the caller must already know that the value is an object of kind
// AS3_KIND_NUMBER.
inline double number_value(As3Value v) { return ((As3Number *)as3_to_object(v))->value; }

// Values that convert without ToPrimitive: small integers and the objects of kinds 4 to 8.
inline int32_t is_primitive(As3Value v) {
    // A small integer is held in the value word itself, so it must be sorted out before the kind
    // is read from an object header.
    if (as3_is_small_int(v)) return 1;
    if (!as3_is_object(v)) return 0;
    uint32_t kind = as3_kind_of(v);
    // This range test relies on the kinds from AS3_KIND_UNDEFINED to AS3_KIND_STRING staying
    // contiguous; a kind inserted between them would be taken for a primitive and reach the String
    // default of the switches below.
    return kind >= AS3_KIND_UNDEFINED && kind <= AS3_KIND_STRING;
}

// Objects that ToPrimitive hands back and that are no primitive: the String class's prototype (kind 32 and
// up, under the String hint) and the kinds below 32 that it accepts as they are (a Namespace).
inline int32_t is_prototype_result(As3Value v) { return as3_is_object(v) && as3_kind_of(v) >= AS3_KIND_ARRAY; }

// A Namespace that ToPrimitive accepts as it is reads as its URI, as its toString gives it; other values
// are returned unchanged.
inline As3Value namespace_text(As3Vm *vm, As3Value v) {
    // AS3_NONE is no object and so passes through unchanged, which lets callers wrap to_primitive
    // in this call and test for failure afterwards.
    if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_NAMESPACE) return v;
    const As3InternedString *uri = ((const As3Namespace *)as3_to_object(v))->uri;
    return uri != nullptr ? as3_interned_value(uri) : vm->empty_string;
}

// ToPrimitive is reached through a function pointer. While that is unset, the result is AS3_NONE,
// which callers treat just like a failed conversion.
inline As3Value to_primitive(As3Vm *vm, As3Value object, int32_t hint) {
    if (!as3vm_to_primitive_entry) return AS3_NONE;
    return as3vm_to_primitive_entry(vm, object, hint);
}

// ToNumber of a primitive (is_primitive true).
double primitive_to_double(As3Value v) {
    if (as3_is_small_int(v)) return (double)as3_small_int(v);
    switch (as3_kind_of(v)) {
    case AS3_KIND_UNDEFINED:
        return NAN;
    case AS3_KIND_NULL:
        return 0;
    case AS3_KIND_BOOLEAN:
        // A Boolean keeps its truth value in the extra field of the object header.
        return as3_to_object(v)->extra ? 1 : 0;
    case AS3_KIND_NUMBER:
        return number_value(v);
    // The default is right only under the precondition of is_primitive; any other object would be
    // read as a String here.
    default: {  // String
        int32_t length = 0;
        const lumo_char16 *units = as3vm_string_units(v, &length);
        return as3vm_string_to_number(units, length);
    }
    }
}

// Decimal text of an integer of up to 32 bits (a small integer); returns its length (at most 11).
int32_t write_int(char *out, int64_t value) {
    char digits[12];
    int32_t n = 0, length = 0;
    // The value is negated in 64 bits, so -2147483648 becomes 2147483648 without overflow.
    int64_t v = value;
    if (v < 0) {
        out[length++] = '-';
        v = -v;
    }
    // Digits come out lowest first and are then copied in reverse: 120 is stored as 0, 2, 1.
    // Testing at the end of the loop makes the value 0 still yield one digit.
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out[length++] = digits[--n];
    // No terminator is written; callers work with the returned length.
    return length;
}

// Copies at most capacity - 1 characters and terminates them, so a longer text is cut short and
// the returned length is that of the cut text. With no capacity nothing is written, not even the
// terminator.
int32_t widen(const char *text, int32_t length, lumo_char16 *out, int32_t capacity) {
    if (capacity <= 0) return 0;
    int32_t n = LUMO_MIN(length, capacity - 1);
    for (int32_t i = 0; i < n; i++) out[i] = (lumo_char16)(uint8_t)text[i];
    out[n] = 0;
    return n;
}

// Decimal text of a 32-bit integer as terminated UTF-16 units; returns the length.
int32_t int_to_units(int64_t value, lumo_char16 *out, int32_t capacity) {
    char text[12];
    return widen(text, write_int(text, value), out, capacity);
}

// Does the text from p to end hold only white space?
int32_t only_white_space(const lumo_char16 *p, const lumo_char16 *end) {
    return lumo_skip_es_whitespace(p, end) == end;
}

// A prefix test: text after the word does not matter here, so callers check the remainder
// themselves.
int32_t matches(const lumo_char16 *p, const lumo_char16 *end, const char *word) {
    int32_t n = (int32_t)strlen(word);
    if (end - p < n) return 0;
    for (int32_t i = 0; i < n; i++)
        if (p[i] != (lumo_char16)word[i]) return 0;
    return 1;
}

// The ToString form into a byte buffer of at least 32 bytes; returns the length.
int32_t format_number(double value, char *out) {
    // Negative zero compares equal to 0 as well, so both zeros read "0" without a sign.
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    char digits_buffer[LUMO_DTOA_BUFFER];
    int32_t k = 0, sign = 0;
    // digits receives the significant digits without a point, and k says where the point belongs:
    // 123.45 gives "12345" with k = 3, and 0.05 gives "5" with k = -1.
    const char *digits = lumo_dtoa(value, 0, 0, &k, &sign, digits_buffer, sizeof digits_buffer);
    // NaN and the infinities carry the special point value instead of a position. A null result
    // from lumo_dtoa is also written as "NaN".
    if (!digits || k == LUMO_DTOA_SPECIAL_POINT) {
        const char *text = !digits || digits[0] == 'N' ? "NaN" : sign ? "-Infinity" : "Infinity";
        int32_t n = (int32_t)strlen(text);
        memcpy(out, text, (size_t)n);
        return n;
    }
    int32_t n = (int32_t)strlen(digits);
    int32_t length = 0;
    if (sign) out[length++] = '-';
    // Exponent form starts at 1e21 and below 1e-6. 1e20 has k = 21 and is written out in full,
    // 1e21 has k = 22 and becomes "1e+21"; 0.000001 has k = -5 and stays as it is, 1e-7 has k = -6
    // and becomes "1e-7".
    if (k > 21 || k < -5) {
        out[length++] = digits[0];
        if (n > 1) {
            out[length++] = '.';
            memcpy(out + length, digits + 1, (size_t)n - 1);
            length += n - 1;
        }
        out[length++] = 'e';
        // One digit stands before the point, hence the exponent k - 1. It cannot be 0 in this
        // branch, so a sign is due either way; write_int then gets the magnitude because the sign
        // is already out.
        int32_t e = k - 1;
        out[length++] = e >= 1 ? '+' : '-';
        length += write_int(out + length, e < 0 ? -e : e);
    } else if (k >= 1) {
        // Positions past the last digit are filled with zeros: 1500 has digits "15" and k = 4,
        // giving "1500". With 1234.5 the same k = 4 leaves one digit for the fraction.
        for (int32_t i = 0; i < k; i++) out[length++] = i < n ? digits[i] : '0';
        if (n > k) {
            out[length++] = '.';
            memcpy(out + length, digits + k, (size_t)(n - k));
            length += n - k;
        }
    } else {
        // Here k lies between -5 and 0, and -k zeros follow the point: 0.5 has k = 0 and gets
        // none, 0.05 has k = -1 and gets one. With 17 digits this is the longest form: sign, "0.",
        // five zeros and the digits make 25 bytes.
        out[length++] = '0';
        out[length++] = '.';
        for (int32_t i = 0; i < -k; i++) out[length++] = '0';
        memcpy(out + length, digits, (size_t)n);
        length += n;
    }
    return length;
}

}  // namespace

// ---- ToNumber ----

double as3vm_string_to_number(const lumo_char16 *units, int32_t length) {
    // An empty or missing text converts to 0, and so does one of white space alone below; neither
    // is NaN.
    if (!units || length <= 0) return 0;
    const lumo_char16 *end = units + length;
    const lumo_char16 *p = lumo_skip_es_whitespace(units, end);
    if (p == end) return 0;
    double value = 0;
    int32_t rest = (int32_t)(end - p);
    if (rest >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (only_white_space(p + 2, end)) return 0;  // "0x" without digits is 0
        return lumo_parse_hex_number(p, rest, nullptr, &value, 0) ? value : NAN;
    }
    // The infinities must be matched before the check of the first character, which would turn
    // "Infinity" away for its letter. White space may follow the word, so "Infinity " is accepted
    // and "Infinityx" is NaN.
    if (matches(p, end, "Infinity")) return only_white_space(p + 8, end) ? INFINITY : NAN;
    if (matches(p, end, "+Infinity")) return only_white_space(p + 9, end) ? INFINITY : NAN;
    if (matches(p, end, "-Infinity")) return only_white_space(p + 9, end) ? -INFINITY : NAN;
    // Anything that cannot begin a decimal number is NaN without a call to the parser.
    if (*p != '.' && *p != '-' && *p != '+' && !lumo_is_digit16(*p)) return NAN;
    return lumo_parse_decimal_number(p, rest, nullptr, &value, 0) ? value : NAN;
}

// Returns 1 with the number in out, NaN included. It returns 0 when ToPrimitive gives AS3_NONE,
// and out is then left unwritten, so callers must test the result before using it.
int32_t as3vm_to_double(As3Vm *vm, As3Value value, double *out) {
    if (!is_primitive(value)) {
        if (!as3_is_object(value)) {
            *out = NAN;  // name words and immediates are no numbers
            return 1;
        }
        value = to_primitive(vm, value, AS3_HINT_NUMBER);
        if (value == AS3_NONE) return 0;
        // An object that ToPrimitive accepted as it is would only come back again: it is no number.
        if (!is_primitive(value)) {
            *out = NAN;
            return 1;
        }
    }
    *out = primitive_to_double(value);
    return 1;
}

// Unlike as3vm_to_double this yields a value: small integers and Numbers come back as the same
// value with nothing allocated, and a failed ToPrimitive yields AS3_NONE.
As3Value as3vm_to_number_value(As3Vm *vm, As3Value value) {
    if (as3_is_small_int(value) || is_kind(value, AS3_KIND_NUMBER)) return value;
    if (as3_is_object(value) && !is_primitive(value)) {
        value = to_primitive(vm, value, AS3_HINT_NUMBER);
        if (value == AS3_NONE) return AS3_NONE;
        if (as3_is_small_int(value) || is_kind(value, AS3_KIND_NUMBER)) return value;
        // ToPrimitive accepted the object as it is, so there is no primitive to convert and the
        // result is NaN, as in as3vm_to_double.
        if (!is_primitive(value)) return lumo_make_number(vm, NAN);
    }
    if (value == AS3_NULL) return 0;
    if (is_kind(value, AS3_KIND_BOOLEAN)) return as3_from_small_int(as3_to_object(value)->extra ? 1 : 0);
    if (!as3_is_object(value)) return lumo_make_number(vm, NAN);
    // What remains is undefined, which gives NaN, or a String, which is parsed.
    return lumo_make_number(vm, primitive_to_double(value));
}

// ---- integer conversions ----

// Beyond +-2^63 (and NaN and the infinities): floor and fmod, as the conversion is written.
uint32_t as3vm_double_to_uint32_slow(double x) {
    if (lumo_is_not_finite(x) || x == 0) return 0;
    double t;
    if (x > 0) {
        // A positive value is cut to its integer and reduced modulo 2^32, so 4294967301 gives 5.
        // The reduction has to come before the cast, since casting a double outside the range of
        // uint32_t is undefined.
        t = floor(x);
        if (t > 4294967295.0) t = fmod(t, 4294967296.0);
    } else {
        // Negating around floor rounds towards zero, so -1.5 becomes -1. fmod keeps the sign of
        // its first operand, so a negative remainder still needs 2^32 added: -1 gives 4294967295,
        // while an exact multiple of 2^32 leaves 0 and needs nothing.
        t = -floor(-x);
        if (t < -4294967295.0) t = fmod(t, 4294967296.0);
        if (t < 0) t += 4294967296.0;
    }
    return (uint32_t)t;
}

// ToNumber and the 32-bit wrap; with finite_only a NaN or an infinity fails as well.
static int32_t to_uint32_bits(As3Vm *vm, As3Value value, int32_t finite_only, uint32_t *out) {
    if (as3_is_small_int(value)) {
        *out = as3_small_uint32(value);
        return 1;
    }
    if (as3_is_object(value) && as3_kind_of(value) == AS3_KIND_NUMBER) {
        double d = number_value(value);
        if (finite_only && lumo_is_not_finite(d)) return 0;
        *out = as3vm_double_to_uint32(d);
        return 1;
    }
    // This test must come before as3vm_to_double, which would give NaN: undefined converts to 0
    // and succeeds even with finite_only.
    if (value == AS3_UNDEFINED) {
        *out = 0;
        return 1;
    }
    double d;
    // A failed ToPrimitive and a number refused by finite_only both return 0, so the caller cannot
    // tell them apart; out is not written in either case.
    if (!as3vm_to_double(vm, value, &d) || (finite_only && lumo_is_not_finite(d))) return 0;
    *out = as3vm_double_to_uint32(d);
    return 1;
}

int32_t as3vm_to_uint32(As3Vm *vm, As3Value value, uint32_t *out) { return to_uint32_bits(vm, value, 0, out); }

// Takes the unsigned result and reads the same 32 bits as signed, so 4294967295 becomes -1 and
// 2147483648 becomes -2147483648.
int32_t as3vm_to_int32(As3Vm *vm, As3Value value, int32_t *out) {
    uint32_t u;
    if (!as3vm_to_uint32(vm, value, &u)) return 0;
    *out = (int32_t)u;
    return 1;
}

int32_t as3vm_to_int32_finite(As3Vm *vm, As3Value value, int32_t *out) {
    uint32_t u;
    if (!to_uint32_bits(vm, value, 1, &u)) return 0;
    *out = (int32_t)u;
    return 1;
}

// Accepts decimal digits alone, with no sign, point or white space, and returns -1 for everything
// else. Leading zeros are allowed, so "007" gives 7.
int32_t as3vm_parse_array_index_units(const lumo_char16 *units, int32_t length) {
    if (!units || length <= 0) return -1;
    int64_t value = 0;
    for (int32_t i = 0; i < length; i++) {
        lumo_char16 c = units[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the value within 31 bits before the next multiplication,
        // so the 64-bit sum cannot overflow however long the text is.
        if (value > 2147483647) return -1;
    }
    return (int32_t)value;
}

int32_t as3vm_parse_array_index(As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    return as3vm_parse_array_index_units(units, length);
}

// ---- ToString ----

static As3Value primitive_to_string(As3Vm *vm, As3Value value) {
    if (as3_is_small_int(value)) {
        int64_t n = as3_small_int(value);
        if (n == 0) return vm_text(vm, TEXT_ZERO);
        // Twelve units hold the longest case, the eleven characters of "-2147483648", and the
        // terminator.
        lumo_char16 units[12];
        int32_t length = int_to_units(n, units, 12);
        return lumo_new_string_utf16(vm, units, length);
    }
    switch (as3_kind_of(value)) {
    case AS3_KIND_UNDEFINED:
        return vm_text(vm, TEXT_UNDEFINED);
    case AS3_KIND_NULL:
        return vm_text(vm, TEXT_NULL);
    case AS3_KIND_BOOLEAN:
        return vm_text(vm, as3_to_object(value)->extra ? TEXT_TRUE : TEXT_FALSE);
    case AS3_KIND_NUMBER: {
        double d = number_value(value);
        if (d == 0) return vm_text(vm, TEXT_ZERO);
        // NaN has to be tested before the infinities: lumo_is_not_finite is true for it too, and
        // the comparison d > 0 would then name it "-Infinity".
        if (lumo_is_nan(d)) return vm_text(vm, TEXT_NAN);
        if (lumo_is_not_finite(d)) return vm_text(vm, d > 0 ? TEXT_INFINITY : TEXT_NEGATIVE_INFINITY);
        return as3vm_number_to_string(vm, d);
    }
    default:  // String
        return value;
    }
}

// AS3_NONE means failure: a value word that is neither a small integer nor an object, a failed
// ToPrimitive, or a result that is no primitive, Namespace or object of kind 32 and up.
As3Value as3vm_to_string(As3Vm *vm, As3Value value) {
    if (is_primitive(value)) return primitive_to_string(vm, value);
    if (!as3_is_object(value)) return AS3_NONE;
    value = namespace_text(vm, to_primitive(vm, value, AS3_HINT_STRING));
    if (value == AS3_NONE) return AS3_NONE;
    if (is_primitive(value)) return primitive_to_string(vm, value);
    // The String class's prototype stands for the empty string; converting it again would only return it.
    if (is_prototype_result(value)) return vm->empty_string;
    return AS3_NONE;
}

// The result points into buffer for small integers and ordinary numbers, into a static text for
// the fixed words, and to the String's own units for a String. The buffer must therefore hold
// AS3_VALUE_TEXT_BUFFER units and outlive the use of the text.
static const lumo_char16 *primitive_text(As3Value value, lumo_char16 *buffer, int32_t *out_length,
                                         As3Value *out_holder) {
    const lumo_char16 *text = nullptr;
    if (as3_is_small_int(value)) {
        *out_length = int_to_units(as3_small_int(value), buffer, AS3_VALUE_TEXT_BUFFER);
        return buffer;
    }
    switch (as3_kind_of(value)) {
    case AS3_KIND_UNDEFINED:
        text = k_undefined;
        break;
    case AS3_KIND_NULL:
        text = k_null;
        break;
    case AS3_KIND_BOOLEAN:
        text = as3_to_object(value)->extra ? k_true : k_false;
        break;
    case AS3_KIND_NUMBER: {
        double d = number_value(value);
        if (d == 0) text = k_zero;
        else if (lumo_is_nan(d)) text = k_nan;
        else if (lumo_is_not_finite(d)) text = d > 0 ? k_infinity : k_negative_infinity;
        else {
            *out_length = as3vm_number_to_text(nullptr, d, buffer, AS3_VALUE_TEXT_BUFFER);
            return buffer;
        }
        break;
    }
    // The String goes into out_holder because the returned pointer refers to its units; the caller
    // needs that value for as long as it reads the text.
    default: {  // String
        const lumo_char16 *units = as3vm_string_units(value, out_length);
        *out_holder = value;
        return units ? units : k_empty;
    }
    }
    *out_length = (int32_t)lumo_wcslen(text);
    return text;
}

// A null result means failure, while an empty text is a valid pointer with length 0. out_holder
// stays 0 when a small integer, or any primitive other than a String, is passed in directly.
const lumo_char16 *as3vm_value_to_text(As3Vm *vm, As3Value value, lumo_char16 *buffer, int32_t *out_length,
                                       As3Value *out_holder) {
    *out_length = 0;
    *out_holder = 0;
    if (!is_primitive(value)) {
        if (!as3_is_object(value)) return nullptr;
        value = namespace_text(vm, to_primitive(vm, value, AS3_HINT_STRING));
        if (value == AS3_NONE) return nullptr;
        *out_holder = value;
        // The length is still the 0 set on entry, which matches the empty text.
        if (is_prototype_result(value)) return k_empty;
        if (!is_primitive(value)) return nullptr;
    }
    return primitive_text(value, buffer, out_length, out_holder);
}

// ---- ToBoolean ----

int32_t as3vm_to_boolean(As3Value value) {
    // ToBoolean runs no ToPrimitive and needs no VM, so it cannot fail or call script.
    if (as3_is_small_int(value)) return as3_small_int(value) != 0;
    if (!as3_is_object(value)) return value != AS3_NONE && value != AS3_DELETED;
    switch (as3_kind_of(value)) {
    case AS3_KIND_UNDEFINED:
    case AS3_KIND_NULL:
        return 0;
    case AS3_KIND_BOOLEAN:
        return as3_to_object(value)->extra != 0;
    case AS3_KIND_NUMBER: {
        double d = number_value(value);
        return !(d == 0 || lumo_is_nan(d));
    }
    case AS3_KIND_STRING: {
        int32_t length = 0;
        as3vm_string_units(value, &length);
        // Length alone decides, so the texts "0" and "false" are both true.
        return length != 0;
    }
    default:
        // Objects of the remaining kinds are true whatever they contain, an empty Array included.
        return 1;
    }
}

As3Value as3vm_to_boolean_value(As3Value value) { return as3vm_to_boolean(value) ? AS3_TRUE : AS3_FALSE; }

// ---- the ToString form of numbers ----

int32_t as3vm_number_to_text(As3Vm *vm, double value, lumo_char16 *buffer, int32_t capacity) {
    (void)vm;
    // format_number asks for 32 bytes and writes no terminator; widen adds one and cuts the text
    // if capacity is too small.
    char text[40];
    return widen(text, format_number(value, text), buffer, capacity);
}

As3Value as3vm_number_to_string(As3Vm *vm, double value) {
    lumo_char16 units[40];
    int32_t length = as3vm_number_to_text(vm, value, units, 40);
    return lumo_new_string_utf16(vm, units, length);
}
