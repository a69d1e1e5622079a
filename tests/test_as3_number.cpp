// Number formatting and Math through the native-call interface: toString with and without a radix
// (including the largest doubles), toExponential, toFixed and toPrecision with their established texts
// and TypeErrors, Math's functions against the C library on a table of values, round, the max and min
// folds, random's words and the constants.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "lumo_config.h"
#include "swf_as3vm_builtins.h"

// Drives the number natives from tables of cases: a row holds a native, its receiver, its
// arguments and the wanted answer. Formatting rows go through run, which compares the shown text
// or "!"-marked error and then the state of the result slot. Math rows go through math, which
// reduces an outcome to a double, and same, which compares doubles bit for bit. Two helpers serve
// as independent references: exact_radix_digits for the digits of large integers and next_word for
// the random generator. The random test depends on order, since it reads the generator's state
// first and then predicts each later draw.
AS3_NATIVE(as3_Number_toString);
AS3_NATIVE(as3_Number_toExponential);
AS3_NATIVE(as3_Number_toFixed);
AS3_NATIVE(as3_Number_toPrecision);
AS3_NATIVE(as3_Math_abs);
AS3_NATIVE(as3_Math_acos);
AS3_NATIVE(as3_Math_asin);
AS3_NATIVE(as3_Math_atan);
AS3_NATIVE(as3_Math_atan2);
AS3_NATIVE(as3_Math_ceil);
AS3_NATIVE(as3_Math_cos);
AS3_NATIVE(as3_Math_exp);
AS3_NATIVE(as3_Math_floor);
AS3_NATIVE(as3_Math_log);
AS3_NATIVE(as3_Math_max);
AS3_NATIVE(as3_Math_min);
AS3_NATIVE(as3_Math_pow);
AS3_NATIVE(as3_Math_random);
AS3_NATIVE(as3_Math_round);
AS3_NATIVE(as3_Math_sin);
AS3_NATIVE(as3_Math_sqrt);
AS3_NATIVE(as3_Math_tan);
AS3_NATIVE(as3_Math_get_E);
AS3_NATIVE(as3_Math_get_LN10);
AS3_NATIVE(as3_Math_get_LN2);
AS3_NATIVE(as3_Math_get_LOG10E);
AS3_NATIVE(as3_Math_get_LOG2E);
AS3_NATIVE(as3_Math_get_PI);
AS3_NATIVE(as3_Math_get_SQRT1_2);
AS3_NATIVE(as3_Math_get_SQRT2);

namespace {

// NaN is unequal to itself, so results that may be NaN are compared through same or as text, not
// with EXPECT_EQ on doubles.
const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// self and the elements of args are Arg values, so a row can write plain numbers, strings, tagged
// values or builders such as Arg::number side by side. An empty args list means a call without
// arguments, which several natives refuse.
struct Case {
    const char *what;
    As3NativeFunction native;
    Arg self;
    std::vector<Arg> args;
    std::string expected;  // the text, or "!Error"
};

class As3NumberTest : public As3NativeTest {
protected:
    // shown folds text and error into one string, so a single expected column serves both
    // outcomes. The branch after it checks what that string cannot show.
    void run(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            Outcome o = call(c.native, c.self, c.args);
            EXPECT_EQ(shown(o), c.expected) << c.what;
            // A native that answered the int 42 where the text "42" is due would pass the
            // comparison above, so the kind is checked too. A refusal must instead have left the
            // result slot as it was.
            if (o.error.empty()) {
                EXPECT_EQ(o.kind, "String") << c.what;
            } else {
                EXPECT_TRUE(o.untouched) << c.what;
            }
        }
    }

    // Number's prototype counts as a number of value 0: the rows that use it expect "0" in radix
    // 10 and in radix 16 alike.
    Arg number_prototype() { return Arg(vm->core_classes[AS3_CORE_NUMBER]->prototype); }

    // The double a Math native answers for the arguments (NaN marks a refusal, checked by the caller).
    double math(As3NativeFunction native, std::vector<Arg> args, std::string *error = nullptr) {
        // The receiver is undefined throughout, so these natives have to answer without looking at
        // one.
        Outcome o = call(native, AS3_UNDEFINED, args);
        if (error) *error = o.error;
        // Both kinds are accepted because an integral answer may come back as a small int, such as
        // 4 for sqrt(16), and others as a Number. Anything else that is not an error fails here.
        EXPECT_TRUE(o.kind == "int" || o.kind == "Number" || !o.error.empty()) << o.kind;
        return o.error.empty() ? o.number : kNaN;
    }
};

// Equality without any tolerance: a result that is off in its last bit fails. Two NaNs count as
// equal whatever their sign and payload bits are, which is why they are settled before the bytes
// are compared.
bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Integral results in the small-integer range come back as ints, where -0 is 0.
    if (a == 0 && b == 0) return true;
    // Zeros and NaNs are dealt with by now, so for what remains equal bytes and equal values are
    // the same thing.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The text is the shortest that reads back as the same double: 0.1 + 0.2 needs all of
// 0.30000000000000004, because 0.3 names a different double. The rows also pin where the notation
// changes: 10^20 is written out in 21 digits and 10^21 takes an exponent, while 10^-6 stays plain
// and 10^-7 does not.
TEST_F(As3NumberTest, ToStringInRadixTenIsTheShortestText) {
    run({
        {"10^21", as3_Number_toString, 1e21, {}, "1e+21"},
        {"10^20", as3_Number_toString, 1e20, {}, "100000000000000000000"},
        {"10^-6", as3_Number_toString, 0.000001, {}, "0.000001"},
        {"10^-7", as3_Number_toString, 1e-7, {}, "1e-7"},
        {"negative", as3_Number_toString, -1.5, {}, "-1.5"},
        {"an int", as3_Number_toString, 42, {10}, "42"},
        {"NaN", as3_Number_toString, kNaN, {10}, "NaN"},
        {"minus zero", as3_Number_toString, -0.0, {}, "0"},
        {"shortest", as3_Number_toString, 0.1 + 0.2, {}, "0.30000000000000004"},
        {"smallest", as3_Number_toString, 5e-324, {}, "5e-324"},
        {"largest", as3_Number_toString, DBL_MAX, {}, "1.7976931348623157e+308"},
        {"the prototype", as3_Number_toString, number_prototype(), {}, "0"},
    });
}

// Outside radix 10 the fraction is cut, not rounded, so 255.9 is "ff" and 0.5 is "0". For
// 12345.678 in radix 36, 12345 = 9 * 1296 + 18 * 36 + 33, and the digits 9, 18 and 33 are written
// "9ix". The sign is written before the digits of the magnitude, with no complement form.
TEST_F(As3NumberTest, ToStringInOtherRadixesWritesTheIntegerPart) {
    // DBL_MAX is (2^53 - 1) * 2^971, so in binary it is 53 ones followed by 971 zeros.
    std::string ones53(53, '1');
    run({
        {"255 hex", as3_Number_toString, 255, {16}, "ff"},
        {"fraction dropped", as3_Number_toString, 255.9, {16}, "ff"},
        {"half in binary", as3_Number_toString, 0.5, {2}, "0"},
        {"negative binary", as3_Number_toString, -10, {2}, "-1010"},
        {"35 in 36", as3_Number_toString, 35, {36}, "z"},
        {"base 36", as3_Number_toString, 12345.678, {36}, "9ix"},
        {"zero", as3_Number_toString, 0, {2}, "0"},
        {"power of three", as3_Number_toString, 205891132094649.0, {3}, "1" + std::string(30, '0')},
        {"power of sixteen", as3_Number_toString, 4294967296.0, {16}, "100000000"},
        {"octal", as3_Number_toString, -511, {8}, "-777"},
        // 2^1023 has 1024 binary digits: the count is not cut short where r^n overflows.
        {"2^1023", as3_Number_toString, std::ldexp(1.0, 1023), {2}, "1" + std::string(1023, '0')},
        {"largest", as3_Number_toString, DBL_MAX, {2}, ones53 + std::string(971, '0')},
        {"NaN", as3_Number_toString, kNaN, {2}, "NaN"},
        {"Infinity", as3_Number_toString, kInf, {16}, "Infinity"},
        {"-Infinity", as3_Number_toString, -kInf, {16}, "-Infinity"},
        {"the prototype", as3_Number_toString, number_prototype(), {16}, "0"},
    });
}

// The exact digits of the integer part of |x| in a radix, worked out independently of the library: the
// 53-bit mantissa is built up in radix digits (least significant first) by doubling, then the whole is
// multiplied by 2 as often as the exponent says, in steps of up to 2^16.
std::string exact_radix_digits(double x, int radix) {
    // The sign is dropped here and has to be added by the caller. Values below 1 become 0 and
    // leave early, since the steps below rely on a nonzero mantissa.
    x = std::floor(std::fabs(x));
    if (x == 0) return "0";
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // x = m * 2^exponent, 0.5 <= m < 1
    // m has at most 53 significant bits, so m * 2^53 is a whole number in [2^52, 2^53) and the
    // conversion loses nothing.
    uint64_t mantissa = (uint64_t)std::ldexp(m, 53);
    int shift = exponent - 53;
    // For x = 5, m is 0.625 and exponent is 3, so the mantissa is 5 * 2^50 and shift is -50; fifty
    // halvings leave 5. The bits shifted out are zeros because x was floored.
    while (shift < 0) {  // an integer below 2^53: drop the mantissa's zero bits below its units
        mantissa >>= 1;
        shift++;
    }
    std::vector<uint32_t> digits;  // least significant first
    // Replaces the number held in digits by number * factor + addend, working from the lowest
    // digit up. A digit is below 36 and factor is at most 2^16, so v stays far inside 64 bits.
    auto multiply_add = [&](uint64_t factor, uint64_t addend) {
        uint64_t carry = addend;
        for (uint32_t &d : digits) {
            uint64_t v = (uint64_t)d * factor + carry;
            d = (uint32_t)(v % radix);
            carry = v / radix;
        }
        // What is left of the carry becomes new high digits. With digits empty and an addend of 0
        // nothing is pushed, so the leading zero bits of the mantissa cost no digits.
        while (carry) {
            digits.push_back((uint32_t)(carry % radix));
            carry /= radix;
        }
    };
    // Reads the mantissa from its highest bit, doubling and adding. For 5 in radix 3 the bits 1,
    // 0, 1 give the values 1, 2 and 5, and the last is stored as the digits 2, 1 and printed "12".
    for (int bit = 63; bit >= 0; bit--) multiply_add(2, (mantissa >> bit) & 1);
    // A shift of 20 multiplies by 2^16 and then by 2^4; the final subtraction takes shift below
    // zero, which ends the loop.
    for (; shift > 0; shift -= 16) multiply_add((uint64_t)1 << std::min(shift, 16), 0);
    while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
    std::string out;
    // Digits are stored lowest first and printed highest first. Testing i before it is decremented
    // lets the unsigned index reach 0 without wrapping round.
    for (size_t i = digits.size(); i-- > 0;) out += "0123456789abcdefghijklmnopqrstuvwxyz"[digits[i]];
    return out;
}

// Above 2^53 every double is an integer with more digits than a double holds: each one must be written.
TEST_F(As3NumberTest, ToStringInOtherRadixesWritesEveryDigitOfLargeNumbers) {
    // These two texts are written out, so they hold whatever exact_radix_digits computes. The
    // value lies between 2^63 and 2^64, where it fits an unsigned 64-bit integer but not a signed
    // one.
    run({
        {"1.2315e19 in radix 5", as3_Number_toString, 1.2315e19, {5}, "1311301203140000000000000000"},
        {"1.2315e19 in radix 3", as3_Number_toString, 1.2315e19, {3}, "10001001022011102101012221121002221110010"},
    });
    // The values crowd around 2^53, where doubles stop resolving units, and around 2^64, where a
    // 64-bit integer no longer holds the number, then climb to the largest double.
    const double magnitudes[] = {
        9007199254740991.0,          // 2^53 - 1
        9007199254740992.0,          // 2^53
        9007199254740994.0,          // 2^53 + 2
        4503599627370495.5,          // 2^52 - 0.5: the fraction dropped
        123456789.75,
        18014398509481982.0,         // 2^54 - 2
        1.2315e19,
        18446744073709549568.0,      // the largest double below 2^64
        18446744073709551616.0,      // 2^64
        18446744073709555712.0,      // 2^64 + 4096
        1e21,
        1.2345678901234567e22,
        5.0e25,
        3.0e40,
        1e100,
        6.02214076e123,
        1e200,
        1.7976931348623157e250,
        1e300,
        DBL_MAX,
    };
    for (int radix = 2; radix <= 36; radix++) {
        if (radix == 10) continue;  // radix 10 is the shortest text, not the integer's digits
        for (double x : magnitudes) {
            for (double v : {x, -x}) {
                // The helper works on the magnitude, so the sign is put in front here. No
                // magnitude in the table is zero, so a lone "-0" cannot be asked for.
                std::string expected = (v < 0 ? "-" : "") + exact_radix_digits(v, radix);
                char what[64];
                std::snprintf(what, sizeof what, "%.17g in radix %d", v, radix);
                EXPECT_EQ(shown(call(as3_Number_toString, Arg::number(v), {radix})), expected) << what;
            }
        }
    }
}

// The row with both faults, the String "12" and radix 1, settles the order: the radix is judged
// first and gives ArgumentError. With a valid radix the same String is a TypeError, because
// toString does not convert its receiver, whereas toExponential below accepts "12".
TEST_F(As3NumberTest, ToStringRefusesBadRadixesBeforeBadReceivers) {
    run({
        {"radix 1", as3_Number_toString, 10, {1}, "!ArgumentError"},
        {"radix 37", as3_Number_toString, 10, {37}, "!ArgumentError"},
        {"radix 0", as3_Number_toString, 10, {0}, "!ArgumentError"},
        {"radix -16", as3_Number_toString, 10, {-16}, "!ArgumentError"},
        {"a String", as3_Number_toString, "12", {16}, "!TypeError"},
        {"a String, bad radix", as3_Number_toString, "12", {1}, "!ArgumentError"},
        {"a Boolean", as3_Number_toString, AS3_TRUE, {}, "!TypeError"},
        {"null", as3_Number_toString, AS3_NULL, {}, "!TypeError"},
        {"an object", as3_Number_toString, Arg::instance("Error"), {}, "!TypeError"},
    });
}

// Digits past the requested count are cut: 1.99999 with one digit is 1.9, and the twentieth digit
// for 1/3 stays 9 although a 6 follows it in the stored value. An exponent of zero is left out, so
// 1.5 gives "1.500". Exactly one argument from 0 to 20 is accepted.
TEST_F(As3NumberTest, ToExponentialWritesFPlusOneDigitsWithoutASecondRounding) {
    run({
        {"123.456", as3_Number_toExponential, 123.456, {2}, "1.23e+2"},
        {"1.5", as3_Number_toExponential, 1.5, {3}, "1.500"},
        {"zero", as3_Number_toExponential, 0, {2}, "0.00"},
        {"1.25 not rounded up", as3_Number_toExponential, 1.25, {1}, "1.2"},
        {"1.99999 truncated", as3_Number_toExponential, 1.99999, {1}, "1.9"},
        {"no fraction digits", as3_Number_toExponential, 12345, {0}, "1e+4"},
        {"small", as3_Number_toExponential, 0.00015, {1}, "1.5e-4"},
        {"negative", as3_Number_toExponential, -5.5, {1}, "-5.5"},
        {"20 digits", as3_Number_toExponential, 1.0 / 3, {20}, "3.33333333333333314829e-1"},
        {"large exponent", as3_Number_toExponential, 1e300, {1}, "1.0e+300"},
        {"NaN", as3_Number_toExponential, kNaN, {2}, "NaN"},
        {"-Infinity", as3_Number_toExponential, -kInf, {2}, "-Infinity"},
        {"a String receiver", as3_Number_toExponential, "12", {1}, "1.2e+1"},
        {"21", as3_Number_toExponential, 1, {21}, "!TypeError"},
        {"no argument", as3_Number_toExponential, 1, {}, "!TypeError"},
        {"-1", as3_Number_toExponential, 1, {-1}, "!TypeError"},
        {"two arguments", as3_Number_toExponential, 1, {1, 1}, "!TypeError"},
    });
}

// With no fraction digits, a value below 1 keeps its decimal point and is "0." or "1." by its
// first significant digit, wherever that stands: 0.07 and 0.0007 give "1.", 0.03 gives "0.". From
// 1 up the point goes, as in "12". A result of zero loses its sign, so -0.3 is "0.". With two
// digits 1.005 is "1.00", because the stored double lies just below the tie.
TEST_F(As3NumberTest, ToFixedWithItsTextsForNoFractionDigits) {
    run({
        {"pi", as3_Number_toFixed, 3.14159, {2}, "3.14"},
        {"12.3", as3_Number_toFixed, 12.3, {0}, "12"},
        {"0.7", as3_Number_toFixed, 0.7, {0}, "1."},
        {"0.3", as3_Number_toFixed, 0.3, {0}, "0."},
        {"0.07", as3_Number_toFixed, 0.07, {0}, "1."},
        {"0.03", as3_Number_toFixed, 0.03, {0}, "0."},
        {"0.2", as3_Number_toFixed, 0.2, {0}, "0."},
        {"0.0007", as3_Number_toFixed, 0.0007, {0}, "1."},
        {"-0.7", as3_Number_toFixed, -0.7, {0}, "-1."},
        {"-0.3", as3_Number_toFixed, -0.3, {0}, "0."},
        {"zero", as3_Number_toFixed, 0, {0}, "0."},
        {"2.0", as3_Number_toFixed, 2.0, {0}, "2"},
        {"zero places", as3_Number_toFixed, 0, {2}, "0.00"},
        {"rounds to nothing", as3_Number_toFixed, 0.001, {2}, "0.00"},
        {"leading zeros", as3_Number_toFixed, 0.0123, {3}, "0.012"},
        {"padded", as3_Number_toFixed, 123.456, {5}, "123.45600"},
        {"negative", as3_Number_toFixed, -1.5, {1}, "-1.5"},
        {"large", as3_Number_toFixed, 1e21, {2}, "1000000000000000000000.00"},
        {"binary below the tie", as3_Number_toFixed, 1.005, {2}, "1.00"},
        {"an int", as3_Number_toFixed, 7, {3}, "7.000"},
        {"NaN", as3_Number_toFixed, kNaN, {2}, "NaN"},
        {"Infinity", as3_Number_toFixed, kInf, {0}, "Infinity"},
        {"21", as3_Number_toFixed, 1, {21}, "!TypeError"},
        {"none", as3_Number_toFixed, 1, {}, "!TypeError"},
    });
}

// Fixed notation writes every integer digit, however large: the exact digits, correctly rounded, as the C
// library's %.*f writes them, up to the largest double with the most fraction digits.
TEST_F(As3NumberTest, ToFixedGivesEveryDigitOfTheLargestNumbers) {
    const double values[] = {1e151, 1e152, -1e200, 1.7976931348623157e308, -1.7976931348623157e308, 4.5e307,
                             123456789012345680000.0 * 1e100, 9007199254740993.0 * 1e50};
    for (double v : values)
        for (int32_t f : {0, 2, 20}) {
            // The longest text here is a negative DBL_MAX with 20 fraction digits: a sign, 309
            // integer digits, the point, 20 digits and the terminator make 332 characters.
            char expected[400];
            std::snprintf(expected, sizeof expected, "%.*f", (int)f, v);
            std::string text = shown(call(as3_Number_toFixed, Arg::number(v), {f}));
            EXPECT_EQ(text, expected) << v << " with " << f << " fraction digits";
        }
}

// The exponent form appears when the integer part has more digits than the precision: 100 with 3
// is "100", with 1 it is "1e+2". Small values are padded with zeros instead, as 1e-10 shows.
// Digits are rounded here, 123.456 with 4 giving 123.5, where toExponential cuts them. The
// precision runs from 1 to 21.
TEST_F(As3NumberTest, ToPrecisionNeverUsesTheExponentBelowOne) {
    run({
        {"123.456", as3_Number_toPrecision, 123.456, {4}, "123.5"},
        {"123456", as3_Number_toPrecision, 123456, {2}, "1.2e+5"},
        {"small", as3_Number_toPrecision, 0.00012345, {2}, "0.00012"},
        {"tiny", as3_Number_toPrecision, 1e-10, {3}, "0.000000000100"},
        {"padded", as3_Number_toPrecision, 1.5, {3}, "1.50"},
        {"exact width", as3_Number_toPrecision, 100, {3}, "100"},
        {"exponent", as3_Number_toPrecision, 100, {1}, "1e+2"},
        {"zero", as3_Number_toPrecision, 0, {2}, "0.0"},
        {"negative", as3_Number_toPrecision, -123.456, {2}, "-1.2e+2"},
        {"21", as3_Number_toPrecision, 1, {21}, "1.00000000000000000000"},
        {"NaN", as3_Number_toPrecision, kNaN, {3}, "NaN"},
        {"0", as3_Number_toPrecision, 1, {0}, "!TypeError"},
        {"22", as3_Number_toPrecision, 1, {22}, "!TypeError"},
        {"none", as3_Number_toPrecision, 1, {}, "!TypeError"},
    });
}

TEST_F(As3NumberTest, MathFunctionsAnswerWhatTheCLibraryDoes) {
    // The list includes inputs outside some domains, such as -1 for sqrt and log and 2 for acos,
    // where both sides must give NaN. 709 and 710 sit on either side of the point where exp
    // overflows to infinity.
    const double values[] = {0.0,  -0.0, 0.5,   -0.5, 1.0,    -1.0,  2.0,   10.0,   3.7,  -3.7, 0.1,
                             1e-300, 1e300, M_PI, M_PI / 2, 1e10,  -1e-10, 709.0, 710.0, kNaN, kInf, -kInf};
    struct Unary {
        const char *name;
        As3NativeFunction native;
        // The pointer's type picks the double overload of the std functions, which are also
        // overloaded for float and long double.
        double (*function)(double);
    } unary[] = {
        {"abs", as3_Math_abs, std::fabs},   {"acos", as3_Math_acos, std::acos}, {"asin", as3_Math_asin, std::asin},
        {"atan", as3_Math_atan, std::atan}, {"ceil", as3_Math_ceil, std::ceil}, {"cos", as3_Math_cos, std::cos},
        {"exp", as3_Math_exp, std::exp},    {"floor", as3_Math_floor, std::floor}, {"log", as3_Math_log, std::log},
        {"sin", as3_Math_sin, std::sin},    {"sqrt", as3_Math_sqrt, std::sqrt}, {"tan", as3_Math_tan, std::tan},
    };
    for (const Unary &u : unary)
        for (double x : values) EXPECT_TRUE(same(math(u.native, {Arg::number(x)}), u.function(x))) << u.name << "(" << x << ")";
    struct Binary {
        const char *name;
        As3NativeFunction native;
        double (*function)(double, double);
    } binary[] = {{"atan2", as3_Math_atan2, std::atan2}, {"pow", as3_Math_pow, std::pow}};
    // The special cases of pow are the C library's too: pow(1, NaN) has to be 1 here, not NaN.
    for (const Binary &b : binary)
        for (double x : values)
            for (double y : {0.0, -0.0, 0.5, -1.0, 2.0, 3.0, 1e300, kNaN, kInf, -kInf})
                EXPECT_TRUE(same(math(b.native, {Arg::number(x), Arg::number(y)}), b.function(x, y)))
                    << b.name << "(" << x << ", " << y << ")";
    // Arguments go through ToNumber.
    EXPECT_EQ(math(as3_Math_sqrt, {"16"}), 4);
    // Undefined converts to NaN, while null in the next line converts to 0.
    EXPECT_TRUE(std::isnan(math(as3_Math_abs, {AS3_UNDEFINED})));
    EXPECT_EQ(math(as3_Math_abs, {AS3_NULL}), 0);
}

// Too few and too many arguments are both refused with TypeError, for functions of one argument
// and of two.
TEST_F(As3NumberTest, MathFunctionsTakeExactlyTheirArgumentCount) {
    struct Case {
        As3NativeFunction native;
        size_t count;
    } cases[] = {{as3_Math_abs, 0}, {as3_Math_abs, 2}, {as3_Math_floor, 3}, {as3_Math_atan2, 1},
                 {as3_Math_pow, 3}, {as3_Math_round, 0}, {as3_Math_sqrt, 2}};
    for (const Case &c : cases) {
        // The arguments are all the plain int 1, so no conversion can fail and the count is the
        // one possible reason for a refusal.
        std::vector<Arg> args(c.count, Arg(1));
        std::string error;
        math(c.native, args, &error);
        EXPECT_EQ(error, "TypeError") << c.count;
    }
    std::string error;
    // The conversion raises a RangeError, yet the error seen from outside is the TypeError of the
    // refused call.
    math(as3_Math_sin, {Arg::convertible([](As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); })},
         &error);
    EXPECT_EQ(error, "TypeError") << "a conversion that raises refuses the call";
}

// Ties go towards positive infinity: -2.5 + 0.5 is -2 and its floor is -2, where the C library's
// round would give -3. At 4503599627370495.5 the sum is exactly 2^52. For 1e300 the half is lost
// in the addition and the value comes back unchanged.
TEST_F(As3NumberTest, RoundIsFloorOfXPlusAHalf) {
    struct Case {
        double x, expected;
    } cases[] = {{-0.5, 0},     {2.5, 3},       {-2.5, -2},     {-2.6, -3},      {0.4, 0},     {7, 7},
                 {1e300, 1e300}, {-1e20, -1e20}, {kInf, kInf},   {-kInf, -kInf},  {kNaN, kNaN},
                 {4503599627370495.5, 4503599627370496.0},
                 {0.49999999999999994, 1}};  // x + 0.5 rounds to 1 in double arithmetic
    for (const Case &c : cases) EXPECT_TRUE(same(math(as3_Math_round, {Arg::number(c.x)}), c.expected)) << c.x;
}

// The folds start from -Infinity for max and Infinity for min, which is what an empty call
// answers. In min a NaN is passed over wherever it stands. In max a NaN takes over the running
// value and the next argument then replaces it, so 1, NaN, 0 runs 1, NaN, 0 and ends at 0,
// although 1 was larger.
TEST_F(As3NumberTest, MaxAndMinFoldNaNTheirOwnWay) {
    struct Case {
        As3NativeFunction native;
        std::vector<Arg> args;
        double expected;
    } cases[] = {
        {as3_Math_max, {}, -kInf},
        {as3_Math_min, {}, kInf},
        {as3_Math_min, {1, Arg::number(kNaN)}, 1},
        {as3_Math_min, {Arg::number(kNaN), 1}, 1},
        {as3_Math_max, {1, Arg::number(kNaN)}, kNaN},
        {as3_Math_max, {Arg::number(kNaN), 1}, 1},
        {as3_Math_max, {1, Arg::number(kNaN), 0}, 0},
        {as3_Math_max, {1, 3, 2}, 3},
        {as3_Math_min, {3, "1", 2}, 1},
        {as3_Math_min, {Arg::number(-0.5), Arg::number(-kInf)}, -kInf},
        {as3_Math_max, {AS3_TRUE, AS3_NULL}, 1},
    };
    // A row has no name and its arguments cannot be printed, so a failure is reported by its
    // position in the table.
    int index = 0;
    for (const Case &c : cases) EXPECT_TRUE(same(math(c.native, c.args), c.expected)) << index++;
    std::string error;
    // The first argument is good, so the refusal comes from converting the second, and again a
    // TypeError stands in for the RangeError raised inside.
    math(as3_Math_max, {1, Arg::convertible([](As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); })},
         &error);
    EXPECT_EQ(error, "TypeError");
}

// The next word of a reference xorshift128 whose state is the generator's last four words.
uint32_t next_word(uint32_t state[4]) {
    // t must be taken from the oldest word before the moves below overwrite it. The new word ends
    // up last and is also the output, so the four latest outputs are the state.
    uint32_t t = state[0] ^ (state[0] << 11);
    state[0] = state[1];
    state[1] = state[2];
    state[2] = state[3];
    state[3] = state[3] ^ (state[3] >> 19) ^ t ^ (t >> 8);
    return state[3];
}

TEST_F(As3NumberTest, RandomFollowsTheLibrarysGeneratorInSinglePrecision) {
    // Four words of the shared generator are its whole state.
    uint32_t state[4];
    // Drawing four words in a row therefore reveals the state. Nothing else may draw from
    // lumo_random between here and the end of the loop, or the prediction falls out of step.
    for (uint32_t &w : state) w = lumo_random();
    for (int i = 0; i < 1000; i++) {
        uint32_t word = next_word(state);
        // A call to random has to consume exactly one word, since the reference advances by one on
        // each pass. ASSERT stops at the first mismatch, because the passes after it would fail as
        // well.
        double r = math(as3_Math_random, {});
        // Converting the word to float rounds it to 24 bits before the scaling by 2^-32. Rounding
        // can go up to 2^32, so 1.0 itself is allowed below.
        ASSERT_EQ(r, (double)((float)word * 0x1p-32f)) << i;
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
        ASSERT_EQ((double)(float)r, r) << "24 significant bits at most";
    }
    // Floats just below 2^32 are 256 apart. 0xFFFFFF80 is halfway between 0xFFFFFF00 and 2^32 and
    // the tie goes to the even neighbour, 2^32, giving 1. One less, 0xFFFFFF7F, rounds down and
    // stays below 1.
    EXPECT_EQ(as3_math_random_from_word(0xFFFFFF80u), 1.0) << "the largest words give exactly 1";
    EXPECT_EQ(as3_math_random_from_word(0xFFFFFFFFu), 1.0);
    EXPECT_LT(as3_math_random_from_word(0xFFFFFF7Fu), 1.0);
    EXPECT_EQ(as3_math_random_from_word(0), 0.0);
    EXPECT_EQ(as3_math_random_from_word(0x80000000u), 0.5);
}

// same compares bits, so a constant typed with too few digits, and thus off by one unit in the
// last place, would fail.
TEST_F(As3NumberTest, ConstantsAreTheNearestDoubles) {
    struct Case {
        As3NativeFunction native;
        double value;
    } cases[] = {{as3_Math_get_E, M_E},         {as3_Math_get_LN10, M_LN10},   {as3_Math_get_LN2, M_LN2},
                 {as3_Math_get_LOG10E, M_LOG10E}, {as3_Math_get_LOG2E, M_LOG2E}, {as3_Math_get_PI, M_PI},
                 {as3_Math_get_SQRT1_2, M_SQRT1_2}, {as3_Math_get_SQRT2, M_SQRT2}};
    for (const Case &c : cases) EXPECT_TRUE(same(math(c.native, {}), c.value)) << c.value;
}

}  // namespace
