// Value conversions on script values: ToNumber with its string grammar, the modulo-2^32 integer
// conversions, array-index recognition, ToString, a value-to-text conversion that needs no allocation for
// primitives, ToBoolean, the floating-point classification tests, and the ToString form of numbers.
//
// Objects are first reduced to primitives through the ToPrimitive entry point, which the property-access
// layer installs; until then an object that needs it fails to convert. Failures give the none value 7
// (or 0 from the forms that return a flag); an exception raised by a called valueOf or toString stays
// pending in the VM.
#ifndef AS3VM_CONVERT_H
#define AS3VM_CONVERT_H

#include "as3vm.h"

// ---- ToPrimitive ----

enum As3PrimitiveHint {
    AS3_HINT_DEFAULT = 0,  // the String hint for Date instances, the Number hint for everything else
    AS3_HINT_NUMBER = 1,   // valueOf first, then toString
    AS3_HINT_STRING = 2    // toString first, then valueOf
};

// ToPrimitive of an object that is not one of the permanent primitives, a Number or a String: a primitive,
// the String class's prototype object (accepted under the String hint), or 7 on failure.
typedef As3Value (*As3ToPrimitiveFunction)(As3Vm *vm, As3Value object, int32_t hint);
// Filled in the image by the property-access layer; null (which only tests set) makes objects fail to convert.
extern As3ToPrimitiveFunction as3vm_to_primitive_entry;

// ---- ToNumber ----

// The number as a small integer or a Number (integral results in the small-integer range become small
// integers; a String or undefined gives a new Number), or 7.
As3Value as3vm_to_number_value(As3Vm *vm, As3Value value);
// 1 and the double, or 0.
int32_t as3vm_to_double(As3Vm *vm, As3Value value, double *out);
// ToNumber of a UTF-16 text: white space around the number is allowed; "0x" hexadecimal, signed decimal
// with fraction and exponent, [+-]Infinity; the empty text is 0; anything else is NaN.
double as3vm_string_to_number(const lumo_char16 *units, int32_t length);

// ---- integer conversions ----

// ToUint32 of a double, 0 to 2^32 - 1 (read as signed, the low 32 bits are ToInt32).
uint32_t as3vm_double_to_uint32_slow(double value);
static inline uint32_t as3vm_double_to_uint32(double value) {
    // Within +-2^63 the truncation towards zero that the conversion starts with is the machine's, and the
    // low 32 bits of the 64-bit result are the remainder modulo 2^32.
    if (value > -9223372036854775808.0 && value < 9223372036854775808.0) return (uint32_t)(int64_t)value;
    return as3vm_double_to_uint32_slow(value);
}
// An int as it is, undefined as 0, anything else through ToNumber: 1 and the result, or 0.
int32_t as3vm_to_int32(As3Vm *vm, As3Value value, int32_t *out);
// The same, but 0 also when ToNumber gives NaN or an infinity.
int32_t as3vm_to_int32_finite(As3Vm *vm, As3Value value, int32_t *out);
int32_t as3vm_to_uint32(As3Vm *vm, As3Value value, uint32_t *out);

// The index 0 to 2^31 - 1 that the whole text spells in decimal digits (leading zeros allowed), or -1.
int32_t as3vm_parse_array_index(As3Value string);
int32_t as3vm_parse_array_index_units(const lumo_char16 *units, int32_t length);

// ---- ToString ----

// A String: the VM's permanent texts for undefined, null, true, false, 0, NaN and the infinities; the
// String itself; numbers in their ToString form. 7 on failure.
As3Value as3vm_to_string(As3Vm *vm, As3Value value);

enum { AS3_VALUE_TEXT_BUFFER = 64 };

// The text of a value for trace output and messages: constant texts for the fixed cases, numbers written
// into the caller's buffer (64 units), a String's own units. The holder receives the value that owns the
// text (the String or the primitive an object was reduced to; 0 for constant and buffer texts); an owner
// that may move must be rooted before anything allocates, and its units read again after. Null when
// ToPrimitive failed.
const lumo_char16 *as3vm_value_to_text(As3Vm *vm, As3Value value, lumo_char16 *buffer, int32_t *out_length,
                                       As3Value *out_holder);

// ---- ToBoolean ----
As3Value as3vm_to_boolean_value(As3Value value);  // the permanent true or false
int32_t as3vm_to_boolean(As3Value value);         // 1 or 0

// ---- classification ----
static inline uint64_t lumo_double_bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    return bits;
}
// 1 when the exponent bits are all ones (NaN or an infinity).
static inline int32_t lumo_is_not_finite(double value) {
    return (lumo_double_bits(value) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
// 1 when the exponent bits are all ones and the fraction is not 0.
static inline int32_t lumo_is_nan(double value) {
    return (lumo_double_bits(value) & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}
static inline int32_t lumo_is_nan_f32(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return (bits & 0x7FFFFFFFu) > 0x7F800000u;
}

// ---- the ToString form of numbers ----

// Shortest digits; plain notation for decimal exponents -7 < e < 21, else d.ddde+x; NaN, Infinity and
// -Infinity; zero of either sign is "0". Writes at most capacity - 1 units and a terminating zero unit
// (capacity > 0); returns the units written. Every number fits 64 units. Needs no VM (vm may be null).
int32_t as3vm_number_to_text(As3Vm *vm, double value, lumo_char16 *buffer, int32_t capacity);
// The same text as a new String.
As3Value as3vm_number_to_string(As3Vm *vm, double value);

#endif
