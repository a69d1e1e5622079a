// Number's formatting members over the library's dtoa (toString with a radix, toExponential, toFixed,
// toPrecision) and the natives of Math over the platform's math library.
//
// The formats keep the player's established texts where they differ from other players of the language:
// radix output drops the fraction, toExponential writes no exponent for exponent 0 and truncates the
// digits it drops, toFixed(0) below 1 gives "0." or "1.", toPrecision never takes the exponent form for
// values below 1, Math.round is floor(x + 0.5), and the out-of-range errors are TypeErrors.
#include <math.h>

#include "as3vm_convert.h"
#include "as3vm_dtoa.h"
#include "as3vm_error.h"
#include "lumo_config.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"

namespace {

enum {
    SPECIAL = LUMO_DTOA_SPECIAL_POINT,
    MAX_FRACTION_DIGITS = 20,
    MAX_PRECISION = 21,
    RADIX_TEXT = 1100,  // the longest radix text: 1024 binary digits of the largest double and a sign
    TEXT_NAN = 4,       // the VM's permanent texts (as3vm_create's order)
    TEXT_INFINITY = 6,
    TEXT_NEGATIVE_INFINITY = 7
};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3Value answer_number(As3NativeCall *call, double value) { return answer(call, lumo_make_number(call->vm, value)); }

// A byte text of n characters as a new String.
As3Value byte_string(As3Vm *vm, const char *text, int32_t n) {
    As3Value chars = lumo_new_string_data(vm, nullptr, n);
    lumo_char16 *out = as3_chars_units((As3Chars *)as3_to_object(chars));
    for (int32_t i = 0; i < n; i++) out[i] = (lumo_char16)(uint8_t)text[i];
    return lumo_new_string_object(vm, chars);
}

// A growing byte text in a fixed buffer; every format here fits it.
struct Text {
    char bytes[LUMO_DTOA_BUFFER + 400];
    int32_t n = 0;
    void put(char c) {
        if (n < (int32_t)sizeof bytes) bytes[n++] = c;
    }
    void put(const char *s) {
        while (*s) put(*s++);
    }
    // "e", the sign and the digits of an exponent.
    void exponent(int32_t e) {
        put('e');
        put(e > 0 ? '+' : '-');
        if (e < 0) e = -e;
        char digits[4];
        int32_t k = 0;
        do {
            digits[k++] = (char)('0' + e % 10);
            e /= 10;
        } while (e && k < 4);
        while (k) put(digits[--k]);
    }
};

// The digit at position i of a digit string of length n, "0" where the digits have run out.
char digit_at(const char *digits, int32_t n, int32_t i) { return i < n ? digits[i] : '0'; }

// The text of NaN and the infinities; null for finite values.
const char *special_text(const char *digits, int32_t sign) {
    if (digits[0] == 'N') return "NaN";
    return sign ? "-Infinity" : "Infinity";
}

// The digits of the receiver for the three formatting members: the one argument unpacked as a uint and
// refused outside [low, high], the receiver through ToNumber, then dtoa in the mode for count + extra
// digits. 1, or 0 after raising.
struct Digits {
    char buffer[LUMO_DTOA_BUFFER];
    const char *text;
    double value;
    int32_t n, k, sign, count;
};

int32_t receiver_digits(As3NativeCall *call, uint32_t low, uint32_t high, int32_t mode, int32_t extra, Digits *d) {
    uint32_t count = 0;
    if (as3vm_parse_args(call, "u", &count) || count < low || count > high) {
        type_error(call);
        return 0;
    }
    if (!as3vm_to_double(call->vm, call->argv[0], &d->value)) {
        if (!call->vm->pending_exception) type_error(call);
        return 0;
    }
    d->count = (int32_t)count;
    d->text = lumo_dtoa(d->value, mode, d->count + extra, &d->k, &d->sign, d->buffer, sizeof d->buffer);
    if (!d->text) {
        type_error(call);
        return 0;
    }
    d->n = (int32_t)strlen(d->text);
    return 1;
}

As3Value answer_text(As3NativeCall *call, const Text &t) { return answer(call, byte_string(call->vm, t.bytes, t.n)); }

// The digits of a radix other than 10: the integer part of |value| only, every digit exact. That integer is
// held in 32-bit limbs (below 2^64 as it is, above as the 53-bit mantissa shifted by the exponent; the
// largest double has 1024 bits) and divided by the radix until nothing is left, each remainder one digit.
int32_t radix_text(double value, int32_t radix, char *out) {
    enum { LIMBS = 33 };
    double x = floor(fabs(value));
    uint32_t limbs[LIMBS] = {0};
    int32_t count;
    if (x < 18446744073709551616.0) {
        uint64_t u = (uint64_t)x;
        limbs[0] = (uint32_t)u;
        limbs[1] = (uint32_t)(u >> 32);
        count = 2;
    } else {
        int32_t exponent = 0;
        uint64_t mantissa = (uint64_t)ldexp(frexp(x, &exponent), 53);  // x = mantissa x 2^(exponent - 53)
        int32_t shift = exponent - 53;                                  // at least 12 here
        limbs[shift / 32] = (uint32_t)(mantissa << (shift % 32));
        limbs[shift / 32 + 1] = (uint32_t)(mantissa >> (32 - shift % 32));
        limbs[shift / 32 + 2] = shift % 32 > 11 ? (uint32_t)(mantissa >> (64 - shift % 32)) : 0;
        count = shift / 32 + 3;
    }
    char reversed[RADIX_TEXT];
    int32_t n = 0;
    do {
        while (count > 0 && limbs[count - 1] == 0) count--;
        uint64_t remainder = 0;
        for (int32_t i = count - 1; i >= 0; i--) {
            uint64_t part = remainder << 32 | limbs[i];
            limbs[i] = (uint32_t)(part / (uint32_t)radix);
            remainder = part % (uint32_t)radix;
        }
        reversed[n++] = (char)(remainder < 10 ? '0' + remainder : 'a' + remainder - 10);
        while (count > 0 && limbs[count - 1] == 0) count--;
    } while (count > 0);
    int32_t length = 0;
    if (value < 0) out[length++] = '-';
    while (n > 0) out[length++] = reversed[--n];
    return length;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Number

AS3_NATIVE(as3_Number_toString) {
    As3Vm *vm = call->vm;
    int32_t radix = 10;
    if (as3vm_parse_args(call, "?d", &radix)) return type_error(call);
    if (radix < 2 || radix > 36) return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    As3Value self = call->argv[0];
    double value;
    As3Class *number = vm->core_classes[AS3_CORE_NUMBER];
    if (as3_is_small_int(self)) value = as3_small_int(self);
    else if (as3_is_object(self) && as3_kind_of(self) == AS3_KIND_NUMBER) value = ((As3Number *)as3_to_object(self))->value;
    else if (number && self == number->prototype) value = 0;
    else return type_error(call);
    if (radix == 10) {
        As3Value text = as3vm_to_string(vm, lumo_make_number(vm, value));
        if (text == AS3_NONE) return AS3_NONE;
        return answer(call, text);
    }
    if (lumo_is_nan(value)) return answer(call, as3_from_object(&vm->constant_strings[TEXT_NAN]));
    if (lumo_is_not_finite(value))
        return answer(call, as3_from_object(&vm->constant_strings[value > 0 ? TEXT_INFINITY : TEXT_NEGATIVE_INFINITY]));
    char text[RADIX_TEXT];
    int32_t n = radix_text(value, radix, text);
    return answer(call, byte_string(vm, text, n));
}

AS3_NATIVE(as3_Number_toExponential) {
    // f + 5 significant digits, of which f + 1 are written: the rest is dropped, not rounded again.
    Digits d;
    if (!receiver_digits(call, 0, MAX_FRACTION_DIGITS, 2, 5, &d)) return AS3_NONE;
    Text t;
    if (d.k == SPECIAL) {
        t.put(special_text(d.text, d.sign));
    } else {
        if (d.sign) t.put('-');
        t.put(digit_at(d.text, d.n, 0));
        if (d.count > 0) {
            t.put('.');
            for (int32_t i = 1; i <= d.count; i++) t.put(digit_at(d.text, d.n, i));
        }
        if (d.k != 1) t.exponent(d.k - 1);
    }
    return answer_text(call, t);
}

AS3_NATIVE(as3_Number_toFixed) {
    Digits d;
    if (!receiver_digits(call, 0, MAX_FRACTION_DIGITS, 3, 0, &d)) return AS3_NONE;
    int32_t f = d.count, k = d.k, n = d.n;
    Text t;
    double magnitude = fabs(d.value);
    if (k == SPECIAL) {
        t.put(special_text(d.text, d.sign));
    } else if (f == 0 && magnitude < 1) {
        // The established texts for no fraction digits below 1.
        int32_t one = (magnitude >= 0.5 && magnitude < 1) || (magnitude >= 0.05 && magnitude < 0.1) ||
                      (magnitude >= 0.005 && magnitude < 0.01) || (magnitude >= 0.0005 && magnitude < 0.001);
        t.put(!one ? "0." : d.value < 0 ? "-1." : "1.");
    } else {
        if (d.sign) t.put('-');
        if (k >= 1) {
            for (int32_t i = 0; i < k; i++) t.put(digit_at(d.text, n, i));
            if (f > 0) {
                t.put('.');
                for (int32_t i = 0; i < f; i++) t.put(digit_at(d.text, n, k + i));
            }
        } else {
            t.put("0.");
            int32_t zeros = LUMO_MIN(-k, f);
            for (int32_t i = 0; i < zeros; i++) t.put('0');
            for (int32_t i = 0; i < f - zeros; i++) t.put(digit_at(d.text, n, i));
        }
    }
    return answer_text(call, t);
}

AS3_NATIVE(as3_Number_toPrecision) {
    Digits d;
    if (!receiver_digits(call, 1, MAX_PRECISION, 2, 0, &d)) return AS3_NONE;
    int32_t p = d.count, k = d.k, n = d.n;
    Text t;
    if (k == SPECIAL) {
        t.put(special_text(d.text, d.sign));
    } else {
        if (d.sign) t.put('-');
        if (k > 0 && (k > p || k - n <= -(p - 1))) {
            t.put(digit_at(d.text, n, 0));
            if (p > 1) {
                t.put('.');
                for (int32_t i = 1; i < p; i++) t.put(digit_at(d.text, n, i));
            }
            if (k != 1) t.exponent(k - 1);
        } else if (k <= 0) {
            t.put("0.");
            for (int32_t i = 0; i < -k; i++) t.put('0');
            for (int32_t i = 0; i < p; i++) t.put(digit_at(d.text, n, i));
        } else {
            for (int32_t i = 0; i < p; i++) {
                if (i == k) t.put('.');
                t.put(digit_at(d.text, n, i));
            }
        }
    }
    return answer_text(call, t);
}

// ---------------------------------------------------------------------------------------------------------
// Math: exactly the argument count of each function; integral results become small integers.

static As3Value math_unary(As3NativeCall *call, double (*function)(double)) {
    double x = 0;
    if (as3vm_parse_args(call, "f", &x)) return type_error(call);
    return answer_number(call, function(x));
}

static As3Value math_binary(As3NativeCall *call, double (*function)(double, double)) {
    double x = 0, y = 0;
    if (as3vm_parse_args(call, "ff", &x, &y)) return type_error(call);
    return answer_number(call, function(x, y));
}

#define AS3_MATH_UNARY(name, function) \
    AS3_NATIVE(as3_Math_##name) { return math_unary(call, function); }
AS3_MATH_UNARY(abs, fabs)
AS3_MATH_UNARY(acos, acos)
AS3_MATH_UNARY(asin, asin)
AS3_MATH_UNARY(atan, atan)
AS3_MATH_UNARY(ceil, ceil)
AS3_MATH_UNARY(cos, cos)
AS3_MATH_UNARY(exp, exp)
AS3_MATH_UNARY(floor, floor)
AS3_MATH_UNARY(log, log)
AS3_MATH_UNARY(sin, sin)
AS3_MATH_UNARY(sqrt, sqrt)
AS3_MATH_UNARY(tan, tan)
#undef AS3_MATH_UNARY

AS3_NATIVE(as3_Math_atan2) { return math_binary(call, atan2); }

AS3_NATIVE(as3_Math_pow) { return math_binary(call, pow); }

// floor(x + 0.5), so halves round up (-2.5 gives -2); values outside the 64-bit range stay as they are.
AS3_NATIVE(as3_Math_round) {
    double x = 0;
    if (as3vm_parse_args(call, "f", &x)) return type_error(call);
    double y = x + 0.5;
    if (y > -9223372036854775808.0 && y < 9223372036854775808.0) {
        int64_t t = (int64_t)y;
        if ((double)t != y) y = (double)(y < 0 ? t - 1 : t);
    }
    return answer_number(call, y);
}

// The fold of max and min. max takes each argument unless the running value is greater, so a NaN is
// kept only when it comes last; min keeps the running value when it is smaller or either is NaN, so NaN
// arguments are passed over.
static As3Value as3_math_reduce(As3NativeCall *call, int32_t maximum) {
    double r = maximum ? -HUGE_VAL : HUGE_VAL;
    for (uint32_t i = 0; i < call->argc; i++) {
        double a = 0;
        if (!as3vm_to_double(call->vm, call->argv[1 + i], &a)) return type_error(call);
        if (maximum) {
            if (!(r > a)) r = a;
        } else {
            if (!(r < a || lumo_is_nan(r) || lumo_is_nan(a))) r = a;
        }
    }
    return answer_number(call, r);
}

AS3_NATIVE(as3_Math_max) { return as3_math_reduce(call, 1); }

AS3_NATIVE(as3_Math_min) { return as3_math_reduce(call, 0); }

double as3_math_random_from_word(uint32_t word) {
    float scaled = (float)word * 2.3283064365386963e-10f;
    return (double)scaled;
}

AS3_NATIVE(as3_Math_random) { return answer_number(call, as3_math_random_from_word(lumo_random())); }

#define AS3_MATH_CONSTANT(name, value) \
    AS3_NATIVE(as3_Math_get_##name) { return answer_number(call, value); }
AS3_MATH_CONSTANT(E, 2.718281828459045)
AS3_MATH_CONSTANT(LN10, 2.302585092994046)
AS3_MATH_CONSTANT(LN2, 0.6931471805599453)
AS3_MATH_CONSTANT(LOG10E, 0.4342944819032518)
AS3_MATH_CONSTANT(LOG2E, 1.4426950408889634)
AS3_MATH_CONSTANT(PI, 3.141592653589793)
AS3_MATH_CONSTANT(SQRT1_2, 0.7071067811865476)
AS3_MATH_CONSTANT(SQRT2, 1.4142135623730951)
#undef AS3_MATH_CONSTANT
