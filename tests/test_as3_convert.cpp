// Value conversions: the ToNumber grammar, ToInt32 and ToUint32, array indices, ToString of every kind of
// primitive (numbers checked against the C library's shortest digits), value to text, ToBoolean, the
// classification tests, objects through a stand-in ToPrimitive, and everything under minor collections.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_names.h"
#include "as3vm_convert.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Widens byte by byte. The step through uint8_t keeps a byte of 128 or more in the range 128 to
// 255, where a signed char would be sign-extended to 0xFF80 or higher.
std::u16string u16(const char *text) {
    std::u16string s;
    for (const char *p = text; *p; p++) s += (char16_t)(uint8_t)*p;
    return s;
}

// Units outside ASCII become '?' rather than being cut to their low byte, so a wrong wide
// character can't turn by chance into the ASCII letter a test expects.
std::string narrow(const lumo_char16 *units, int32_t length) {
    std::string s;
    for (int32_t i = 0; i < length; i++) s += units[i] < 128 ? (char)units[i] : '?';
    return s;
}

// Copies the units out at once, so the result stays valid whatever is allocated afterwards.
std::string text_of(As3Value string) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    return narrow(units, length);
}

As3Value make_string(As3Vm *vm, const std::u16string &text) {
    return lumo_new_string_utf16(vm, (const lumo_char16 *)text.data(), (int32_t)text.size());
}

// Stricter and looser than ==: two NaNs count as the same, while 0 and -0 count as different. The
// tables need both, since "-0" has to keep its sign and many rows expect NaN.
bool same_number(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Seventeen significant digits tell any two different doubles apart, so a failure message shows
// the exact value. The longest text, such as -1.7976931348623157e+308, has 24 characters and fits
// the buffer.
std::string show(double d) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// A stand-in for ToPrimitive: records its calls and answers through a function the test sets.
struct FakePrimitive {
    int calls = 0;
    int last_hint = -1;
    // The raw reference from the latest call. Nothing roots it, so compare it before anything else
    // allocates.
    As3Value last_object = 0;
    // Left empty, it makes fake_to_primitive return AS3_NONE, which the conversions treat as
    // failure. A test that converts objects successfully has to set it first.
    std::function<As3Value(As3Vm *, As3Value, int32_t)> answer;
};
// The record of the running test. fake_to_primitive is a plain function with no captured state, so
// it finds the fixture's record through this pointer, which is set from SetUp to TearDown.
FakePrimitive *g_fake = nullptr;

As3Value fake_to_primitive(As3Vm *vm, As3Value object, int32_t hint) {
    g_fake->calls++;
    g_fake->last_hint = hint;
    g_fake->last_object = object;
    return g_fake->answer ? g_fake->answer(vm, object, hint) : (As3Value)AS3_NONE;
}

class As3ConvertTest : public As3VmTest {
protected:
    As3ToPrimitiveFunction saved = as3vm_to_primitive_entry;
    void SetUp() override {
        As3VmTest::SetUp();
        g_fake = &fake;
        as3vm_to_primitive_entry = fake_to_primitive;
    }
    void TearDown() override {
        as3vm_to_primitive_entry = saved;
        g_fake = nullptr;
        As3VmTest::TearDown();
    }
    // The new String is not rooted. A test that allocates again while it still needs the value has
    // to keep it in a root slot or a handle.
    As3Value str(const char *text) { return make_string(vm, u16(text)); }
    As3Value object() { return lumo_new_bare_object(vm, AS3_KIND_OBJECT); }
    FakePrimitive fake;
};

// Every conversion also runs with a minor collection at each allocation.
class As3ConvertStressTest : public As3ConvertTest {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.stress = 1;
        return o;
    }
};

// ---- ToNumber ----

TEST_F(As3ConvertTest, StringGrammarOfToNumber) {
    // White space is trimmed at both ends, including U+00A0, U+2028, U+2029 and U+3000, and
    // nothing left means 0. Hexadecimal takes no sign, and "0x" without digits is 0, as is a lone
    // ".". Leading zeros stay decimal, so "007" is 7. Anything left over after the number, or an
    // exponent without digits, gives NaN.
    const struct {
        std::u16string text;
        double expected;
    } cases[] = {
        {u"  12  ", 12},
        {u"", 0},
        {u"   ", 0},
        {u"\t\r\n\v\f 7 \u00A0\u2028\u3000", 7},
        {u"0x1A", 26},
        {u"0X1f", 31},
        {u"  0x10  ", 16},
        {u"0x", 0},
        {u" 0X  ", 0},
        {u"0x1G", kNaN},
        {u"-0x10", kNaN},
        {u"+0x10", kNaN},
        {u"Infinity", kInf},
        {u"+Infinity ", kInf},
        {u"-Infinity", -kInf},
        {u"  -Infinity\u2029", -kInf},
        {u"Infinityx", kNaN},
        {u"Infinit", kNaN},
        {u"infinity", kNaN},
        {u"+Inf", kNaN},
        {u"1e3", 1000},
        {u"1E+3", 1000},
        {u"25e-1", 2.5},
        {u".5", 0.5},
        {u"-.5", -0.5},
        {u"5.", 5},
        {u".", 0},
        {u"+5", 5},
        {u"-5", -5},
        {u"-0", -0.0},
        {u"007", 7},
        {u"1e", kNaN},
        {u"1e5x", kNaN},
        {u"12abc", kNaN},
        {u"1 2", kNaN},
        {u"abc", kNaN},
        {u"+", kNaN},
        {u"-", kNaN},
        {u"\uFEFF1", kNaN},  // the byte-order mark is no white space
        {u"1\u200B", kNaN},
        {u"NaN", kNaN},
    };
    // Each text goes through the grammar twice, once as raw units and once as a String value, so a
    // difference between the two paths shows up.
    for (const auto &c : cases) {
        std::string label = narrow((const lumo_char16 *)c.text.data(), (int32_t)c.text.size());
        double direct = as3vm_string_to_number((const lumo_char16 *)c.text.data(), (int32_t)c.text.size());
        EXPECT_TRUE(same_number(direct, c.expected)) << "'" << label << "' gave " << show(direct);
        // No row expects -1, so a conversion that reports success without writing its result fails
        // the comparison.
        double through_value = -1;
        ASSERT_EQ(as3vm_to_double(vm, make_string(vm, c.text), &through_value), 1) << label;
        EXPECT_TRUE(same_number(through_value, c.expected)) << "'" << label << "' gave " << show(through_value);
    }
    // A null pointer is accepted with length 0 and reads as the empty text.
    EXPECT_EQ(as3vm_string_to_number(nullptr, 0), 0);
}

TEST_F(As3ConvertTest, ToNumberOfPrimitives) {
    const struct {
        As3Value value;
        double expected;
    } cases[] = {
        {AS3_NULL, 0},
        {AS3_UNDEFINED, kNaN},
        {AS3_TRUE, 1},
        {AS3_FALSE, 0},
        {as3_from_small_int(-42), -42},
        {as3_from_small_int(AS3_SMALL_INT_MAX), AS3_SMALL_INT_MAX},
        {AS3_NAN, kNaN},
        {AS3_INFINITY, kInf},
        {vm->empty_string, 0},
    };
    for (const auto &c : cases) {
        double d = -1;
        ASSERT_EQ(as3vm_to_double(vm, c.value, &d), 1);
        EXPECT_TRUE(same_number(d, c.expected)) << show(c.expected) << " gave " << show(d);
    }
    double d = 0;
    // The boxed Number keeps the sign of zero on the way out; only same_number can see this, as
    // -0.0 == 0.0 holds.
    ASSERT_EQ(as3vm_to_double(vm, lumo_box_number(vm, -0.0), &d), 1);
    EXPECT_TRUE(same_number(d, -0.0));
    // Primitives must be converted without consulting ToPrimitive, which could run script code for
    // an object.
    EXPECT_EQ(fake.calls, 0);
}

TEST_F(As3ConvertTest, ToNumberValueKeepsNumbersAndMakesSmallIntegers) {
    As3Value small = as3_from_small_int(5);
    // The comparison is between value words, so it checks that the very same value comes back and
    // not merely an equal number.
    EXPECT_EQ(as3vm_to_number_value(vm, small), small);
    As3Value boxed = lumo_box_number(vm, 3.0);  // a Number holding an integral value stays that Number
    EXPECT_EQ(as3vm_to_number_value(vm, boxed), boxed);
    EXPECT_EQ(as3vm_to_number_value(vm, AS3_NULL), as3_from_small_int(0));
    EXPECT_EQ(as3vm_to_number_value(vm, AS3_TRUE), as3_from_small_int(1));
    EXPECT_EQ(as3vm_to_number_value(vm, AS3_FALSE), as3_from_small_int(0));
    // The text parses to an integral double within the small integer range, so the result is a
    // small integer and needs no Number object.
    EXPECT_EQ(as3vm_to_number_value(vm, str(" 12 ")), as3_from_small_int(12));
    // Small integers span the int and uint values.
    EXPECT_EQ(as3vm_to_number_value(vm, str("-2147483648")), as3_from_small_int(AS3_SMALL_INT_MIN));
    EXPECT_EQ(as3vm_to_number_value(vm, str("4294967295")), as3_from_small_int(AS3_SMALL_INT_MAX));

    // One step beyond each end of the small integer range: 4294967295 + 1 and -2147483648 - 1.
    // Both have to become Number objects holding the exact value instead of wrapping.
    for (const char *text : {"4294967296", "-2147483649"}) {
        As3Value big = as3vm_to_number_value(vm, str(text));
        // Checked before the kind is read, because a small integer has no object header to read it
        // from.
        ASSERT_TRUE(as3_is_object(big)) << text;
        ASSERT_EQ(as3_kind_of(big), (uint32_t)AS3_KIND_NUMBER);
        EXPECT_EQ(((As3Number *)as3_to_object(big))->value, std::stod(text));
    }

    As3Value half = as3vm_to_number_value(vm, str("1.5"));
    ASSERT_EQ(as3_kind_of(half), (uint32_t)AS3_KIND_NUMBER);
    EXPECT_EQ(((As3Number *)as3_to_object(half))->value, 1.5);

    As3Value nan = as3vm_to_number_value(vm, AS3_UNDEFINED);
    ASSERT_TRUE(as3_is_object(nan));
    ASSERT_EQ(as3_kind_of(nan), (uint32_t)AS3_KIND_NUMBER);
    EXPECT_NE(nan, AS3_NAN);  // a new Number
    EXPECT_TRUE(std::isnan(((As3Number *)as3_to_object(nan))->value));
}

// ---- integer conversions ----

TEST(As3ConvertCore, ToUint32AndToInt32OfDoubles) {
    // The value is cut towards zero and then reduced modulo 2^32; NaN and the infinities give 0.
    // So -1.5 becomes -1 and then 0xFFFFFFFF, and -2147483649 becomes 2147483647, or 0x7FFFFFFF.
    // For 1e20 the remainder is 1661992960, and for -1e20 it is 4294967296 - 1661992960 =
    // 2632974336. The largest double is a multiple of 2^32 and gives 0.
    const struct {
        double value;
        uint32_t expected;
    } cases[] = {
        {0, 0},
        {-0.0, 0},
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
        {0.9, 0},
        {-0.9, 0},
        {1.5, 1},
        {-1.5, 0xFFFFFFFFu},
        {-1, 0xFFFFFFFFu},
        {2147483647, 2147483647u},
        {2147483648.0, 0x80000000u},
        {4294967295.0, 0xFFFFFFFFu},
        {4294967296.0, 0},
        {4294967296.5, 0},
        {4294967297.0, 1},
        {-4294967295.0, 1},
        {-4294967296.0, 0},
        {-4294967297.0, 0xFFFFFFFFu},
        {-2147483649.0, 0x7FFFFFFFu},
        {1e20, 1661992960u},
        {-1e20, 2632974336u},
        {9007199254740992.0, 0},
        {9007199254740994.0, 2},
        {1.7976931348623157e308, 0},
        {5e-324, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(as3vm_double_to_uint32(c.value), c.expected) << show(c.value);
        // ToInt32 is the same 32 bits read as signed, so 0x80000000 becomes INT32_MIN.
        EXPECT_EQ((int32_t)as3vm_double_to_uint32(c.value), (int32_t)c.expected) << show(c.value);
    }
}

TEST_F(As3ConvertTest, IntegerConversionsOfValues) {
    const struct {
        const char *label;
        // A function rather than a value, so each of the three conversions below gets a fresh
        // object and no reference has to outlive an allocation.
        std::function<As3Value()> make;
        // ok_int is the expected return of both as3vm_to_int32 and as3vm_to_uint32, ok_finite that
        // of as3vm_to_int32_finite. The finite form refuses NaN, Infinity and text that parses to
        // NaN, such as "abc", yet accepts undefined as 0 although ToNumber makes that NaN.
        int ok_int, ok_finite;
        int32_t expected;
    } cases[] = {
        {"small integer", [] { return as3_from_small_int(-7); }, 1, 1, -7},
        {"undefined", [] { return AS3_UNDEFINED; }, 1, 1, 0},
        {"null", [] { return AS3_NULL; }, 1, 1, 0},
        {"true", [] { return AS3_TRUE; }, 1, 1, 1},
        {"3.7", [&] { return lumo_box_number(vm, 3.7); }, 1, 1, 3},
        {"-3.7", [&] { return lumo_box_number(vm, -3.7); }, 1, 1, -3},
        {"2147483648", [&] { return lumo_box_number(vm, 2147483648.0); }, 1, 1, INT32_MIN},
        {"4294967296.5", [&] { return lumo_box_number(vm, 4294967296.5); }, 1, 1, 0},
        {"NaN", [] { return AS3_NAN; }, 1, 0, 0},
        {"Infinity", [] { return AS3_INFINITY; }, 1, 0, 0},
        {"' -5 '", [&] { return str(" -5 "); }, 1, 1, -5},
        {"'0x7fffffff'", [&] { return str("0x7fffffff"); }, 1, 1, INT32_MAX},
        {"'abc'", [&] { return str("abc"); }, 1, 0, 0},
    };
    for (const auto &c : cases) {
        // A value no row expects, so a result left unwritten is noticed. It is set again before
        // the second call, or the first call's answer could hide a missing write.
        int32_t n = 12345;
        EXPECT_EQ(as3vm_to_int32(vm, c.make(), &n), c.ok_int) << c.label;
        if (c.ok_int) {
            EXPECT_EQ(n, c.expected) << c.label;
        }
        n = 12345;
        EXPECT_EQ(as3vm_to_int32_finite(vm, c.make(), &n), c.ok_finite) << c.label;
        // When the conversion refuses the value, nothing is checked about the output, so callers
        // shouldn't rely on it.
        if (c.ok_finite) {
            EXPECT_EQ(n, c.expected) << c.label;
        }
        uint32_t u = 12345;
        EXPECT_EQ(as3vm_to_uint32(vm, c.make(), &u), c.ok_int) << c.label;
        if (c.ok_int) {
            // The unsigned result has the same bits: -7 is expected as 4294967289.
            EXPECT_EQ(u, (uint32_t)c.expected) << c.label;
        }
    }
    uint32_t u = 0;
    ASSERT_EQ(as3vm_to_uint32(vm, as3_from_small_int(-1), &u), 1);
    EXPECT_EQ(u, 4294967295u);
}

TEST_F(As3ConvertTest, ArrayIndices) {
    // An index is made of decimal digits only, with no sign, space, point or exponent, and is at
    // most 2147483647; everything else gives -1. Leading zeros are allowed. Too large a number
    // must be refused and not wrapped: "4294967296" reduced modulo 2^32 would be taken for index
    // 0.
    const struct {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"0", 0},         {"7", 7},           {"007", 7},       {"2147483647", 2147483647},
        {"2147483648", -1}, {"4294967296", -1}, {"99999999999999999999", -1},
        {"1a", -1},       {"", -1},           {" 1", -1},       {"1 ", -1},
        {"-1", -1},       {"+1", -1},         {"1.0", -1},      {"1e3", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(as3vm_parse_array_index(str(c.text)), c.expected) << "'" << c.text << "'";
        std::u16string t = u16(c.text);
        EXPECT_EQ(as3vm_parse_array_index_units((const lumo_char16 *)t.data(), (int32_t)t.size()), c.expected);
    }
    EXPECT_EQ(as3vm_parse_array_index(vm->empty_string), -1);
    EXPECT_EQ(as3vm_parse_array_index(as3_from_small_int(3)), -1);  // not a String
    EXPECT_EQ(as3vm_parse_array_index(AS3_NULL), -1);
}

// ---- ToString ----

TEST_F(As3ConvertTest, FixedCasesGiveTheVmsPermanentTexts) {
    const struct {
        As3Value value;
        // Position of the text in vm->constant_strings. These tests fix that order, so moving an
        // entry there means changing the numbers here.
        int index;
        const char *text;
    } cases[] = {
        {AS3_UNDEFINED, 0, "undefined"}, {AS3_NULL, 1, "null"},   {AS3_TRUE, 2, "true"},
        {AS3_FALSE, 3, "false"},         {AS3_NAN, 4, "NaN"},     {as3_from_small_int(0), 5, "0"},
        {AS3_INFINITY, 6, "Infinity"},
    };
    for (const auto &c : cases) {
        As3Value s = as3vm_to_string(vm, c.value);
        // Compares references: the permanent String itself has to be returned, not a new String
        // with the same characters.
        EXPECT_EQ(s, as3_from_object(&vm->constant_strings[c.index])) << c.text;
        EXPECT_EQ(text_of(s), c.text);
    }
    EXPECT_EQ(as3vm_to_string(vm, lumo_box_number(vm, -kInf)), as3_from_object(&vm->constant_strings[7]));
    // Both zeros share the text "0"; the sign is lost here, unlike in ToNumber.
    EXPECT_EQ(as3vm_to_string(vm, lumo_box_number(vm, -0.0)), as3_from_object(&vm->constant_strings[5]));
    EXPECT_EQ(as3vm_to_string(vm, lumo_box_number(vm, 0.0)), as3_from_object(&vm->constant_strings[5]));
    // A NaN in a freshly boxed Number is recognised by its value, not by being the AS3_NAN
    // constant.
    EXPECT_EQ(as3vm_to_string(vm, lumo_box_number(vm, kNaN)), as3_from_object(&vm->constant_strings[4]));
    As3Value s = str("abc");
    EXPECT_EQ(as3vm_to_string(vm, s), s);
    EXPECT_EQ(as3vm_to_string(vm, vm->empty_string), vm->empty_string);
    EXPECT_EQ(fake.calls, 0);
}

TEST_F(As3ConvertTest, ToStringOfNumbers) {
    // The digits are the shortest that read back as the same double. Plain notation is used from
    // 0.000001 up to but not including 1e21, and exponent notation outside that range, with a sign
    // and no padding zeros: 1e21 gives "1e+21" and 0.0000001 gives "1e-7". The literal
    // 9007199254740993.0 isn't representable and is already 9007199254740992 when the test sees
    // it.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1, "1"},
        {-7, "-7"},
        {42, "42"},
        {1073741823, "1073741823"},
        {-1073741824, "-1073741824"},
        {2147483648.0, "2147483648"},
        {4294967295.0, "4294967295"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.0 / 3.0, "0.6666666666666666"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {123456789012345680000.0, "123456789012345680000"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {0.0000001, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-1e-7, "-1e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e100, "1e+100"},
        {9007199254740993.0, "9007199254740992"},
        {0.30000000000000004, "0.30000000000000004"},
        {100, "100"},
        {1e-5, "0.00001"},
        {123e-20, "1.23e-18"},
    };
    for (const auto &c : cases) {
        // Each value is checked along three paths: as a value through ToString, as units written
        // to a buffer, and as a String made directly from the double.
        As3Value s = as3vm_to_string(vm, lumo_make_number(vm, c.value));
        EXPECT_EQ(text_of(s), c.text) << show(c.value);
        lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
        int32_t n = as3vm_number_to_text(vm, c.value, buffer, AS3_VALUE_TEXT_BUFFER);
        EXPECT_EQ(narrow(buffer, n), c.text);
        // The returned length leaves out the terminator, which follows directly after the text.
        EXPECT_EQ(buffer[n], 0);
        EXPECT_EQ(text_of(as3vm_number_to_string(vm, c.value)), c.text);
    }
    lumo_char16 buffer[16];
    EXPECT_EQ(narrow(buffer, as3vm_number_to_text(vm, -0.0, buffer, 8)), "0");
    EXPECT_EQ(narrow(buffer, as3vm_number_to_text(vm, kNaN, buffer, 8)), "NaN");
    // "-Infinity" takes nine units and a terminator, so the capacity of 8 used above would cut it
    // short.
    EXPECT_EQ(narrow(buffer, as3vm_number_to_text(vm, -kInf, buffer, 16)), "-Infinity");
    // A short buffer gets what fits and its terminator.
    EXPECT_EQ(as3vm_number_to_text(vm, 123.456, buffer, 4), 3);
    EXPECT_EQ(narrow(buffer, 3), "123");
    EXPECT_EQ(buffer[3], 0);
}

// The ToString form built from the C library's shortest digits.
std::string expected_number_text(double v) {
    char sci[64];
    // Without a precision argument to_chars writes the shortest digits that read back as v, for
    // example "1.23456e+02". It adds no terminator, so one is stored next for atoi. The value has
    // to be finite: the digit loop runs until it meets an 'e', and "inf" has none.
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    *r.ptr = 0;
    std::string digits;
    const char *p = sci;
    bool negative = *p == '-';
    if (negative) p++;
    for (; *p != 'e'; p++)
        if (*p != '.') digits += *p;
    // The decimal point's place relative to the digits, one more than the exponent. For 123.456
    // the digits are "123456", the exponent is 2 and k is 3, so three digits stand before the
    // point.
    int k = std::atoi(p + 1) + 1;
    std::string out = negative ? "-" : "";
    int n = (int)digits.size();
    // The two limits of plain notation: 1e20 has k = 21 and stays plain while 1e21 has k = 22;
    // 0.000001 has k = -5 and stays plain while 1e-7 has k = -6.
    if (k > 21 || k < -5) {
        out += digits[0];
        if (n > 1) out += "." + digits.substr(1);
        out += "e";
        // k - 1 can't be 0 in this branch, so the sign is always clear. Rebuilding the exponent
        // from the integer also drops the zero padding of to_chars, turning "e-07" into "e-7".
        out += k - 1 >= 1 ? "+" : "-";
        out += std::to_string(std::abs(k - 1));
    } else if (k >= 1) {
        // Zeros fill the places beyond the known digits: 1e20 has the single digit "1" and k = 21,
        // which gives a 1 and twenty zeros.
        for (int i = 0; i < k; i++) out += i < n ? digits[i] : '0';
        if (n > k) out += "." + digits.substr(k);
    } else {
        // Here k runs from 0 to -5 and -k zeros follow the point: 0.1 has k = 0 and none, 0.000001
        // has k = -5 and five.
        out += "0." + std::string(-k, '0') + digits;
    }
    return out;
}

TEST_F(As3ConvertTest, ToStringOfRandomNumbersFollowsTheShortestDigits) {
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937_64 rng(1234);
    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    int failures = 0;
    for (int i = 0; i < 50000; i++) {
        double v;
        uint64_t bits = rng();
        // One value in three takes random bits as a double, which covers all exponents and both
        // signs. NaN, the infinities and zero are skipped, because expected_number_text is meant
        // for other values and the fixed tables cover those.
        if (i % 3 == 0) {
            std::memcpy(&v, &bits, 8);
            if (!std::isfinite(v) || v == 0) continue;
        } else {
            // The top 53 bits scaled by 2^-53 give a fraction from 0 up to but not including 1,
            // and the power of ten runs from -25 to 24. This puts many values around the two
            // points where the notation changes, which random bits seldom hit.
            v = std::ldexp((double)(bits >> 11), -53) * std::pow(10.0, (int)(rng() % 50) - 25);
            if (v == 0) continue;
        }
        int32_t n = as3vm_number_to_text(vm, v, buffer, AS3_VALUE_TEXT_BUFFER);
        // Strictly less, so that the terminator fits as well.
        ASSERT_LT(n, AS3_VALUE_TEXT_BUFFER);
        std::string got = narrow(buffer, n);
        std::string want = expected_number_text(v);
        // Every mismatch is counted but only the first ten are printed, which keeps the log
        // readable if the formatting breaks as a whole.
        if (got != want && ++failures <= 10) ADD_FAILURE() << show(v) << ": " << got << " != " << want;
    }
    EXPECT_EQ(failures, 0);
}

// ---- value to text ----

TEST_F(As3ConvertTest, ValueToTextOfPrimitives) {
    const struct {
        As3Value value;
        const char *text;
        // Whether the text is written into the caller's buffer. Small integers are, even 0, for
        // which ToString returns a permanent String; the fixed words come back as a pointer to
        // text elsewhere. Callers must therefore use the returned pointer, not the buffer.
        bool in_buffer;
    } cases[] = {
        {AS3_UNDEFINED, "undefined", false},
        {AS3_NULL, "null", false},
        {AS3_TRUE, "true", false},
        {AS3_FALSE, "false", false},
        {as3_from_small_int(0), "0", true},
        {AS3_NAN, "NaN", false},
        {AS3_INFINITY, "Infinity", false},
        {as3_from_small_int(-12), "-12", true},
    };
    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    for (const auto &c : cases) {
        int32_t length = -1;
        // Starts out non-zero to show that the call itself stores 0 when no heap String owns the
        // text.
        As3Value holder = 99;
        const lumo_char16 *text = as3vm_value_to_text(vm, c.value, buffer, &length, &holder);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_EQ(narrow(text, length), c.text);
        EXPECT_EQ(holder, 0u) << c.text;
        EXPECT_EQ(text == buffer, c.in_buffer) << c.text;
    }
    int32_t length = 0;
    As3Value holder = 0;
    const lumo_char16 *text = as3vm_value_to_text(vm, lumo_box_number(vm, -kInf), buffer, &length, &holder);
    EXPECT_EQ(narrow(text, length), "-Infinity");
    EXPECT_EQ(length, 9);
    text = as3vm_value_to_text(vm, lumo_box_number(vm, -0.0), buffer, &length, &holder);
    EXPECT_EQ(narrow(text, length), "0");
    text = as3vm_value_to_text(vm, lumo_box_number(vm, -1.7976931348623157e308), buffer, &length, &holder);
    EXPECT_EQ(text, buffer);
    EXPECT_EQ(narrow(text, length), "-1.7976931348623157e+308");
    EXPECT_EQ(holder, 0u);

    As3Value s = str("hello");
    text = as3vm_value_to_text(vm, s, buffer, &length, &holder);
    // For a String the text is the String's own units, not a copy, and the holder names the String
    // that owns them. The text is usable only as long as that String is kept alive.
    EXPECT_EQ(holder, s);
    int32_t own_length = 0;
    EXPECT_EQ(text, as3vm_string_units(s, &own_length));
    EXPECT_EQ(length, 5);
    text = as3vm_value_to_text(vm, vm->empty_string, buffer, &length, &holder);
    // Empty text still has a non-null pointer, because null is how failure is reported.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(fake.calls, 0);
}

// ---- ToBoolean ----

TEST_F(As3ConvertTest, ToBoolean) {
    const struct {
        const char *label;
        // Strings are judged by length alone, so "0" and "false" are true. Each object that isn't
        // a Number or String is true, whether an empty Array or an internal block such as a value
        // array.
        std::function<As3Value()> make;
        int expected;
    } cases[] = {
        {"0", [] { return as3_from_small_int(0); }, 0},
        {"1", [] { return as3_from_small_int(1); }, 1},
        {"-1", [] { return as3_from_small_int(-1); }, 1},
        {"undefined", [] { return AS3_UNDEFINED; }, 0},
        {"null", [] { return AS3_NULL; }, 0},
        {"true", [] { return AS3_TRUE; }, 1},
        {"false", [] { return AS3_FALSE; }, 0},
        {"Number 0", [&] { return lumo_box_number(vm, 0.0); }, 0},
        {"Number -0", [&] { return lumo_box_number(vm, -0.0); }, 0},
        {"NaN", [] { return AS3_NAN; }, 0},
        {"Number 0.5", [&] { return lumo_box_number(vm, 0.5); }, 1},
        {"Infinity", [] { return AS3_INFINITY; }, 1},
        {"empty string", [&] { return vm->empty_string; }, 0},
        {"made empty string", [&] { return str(""); }, 0},
        {"'0'", [&] { return str("0"); }, 1},
        {"'false'", [&] { return str("false"); }, 1},
        {"empty Array", [&] { return lumo_new_bare_object(vm, AS3_KIND_ARRAY); }, 1},
        {"plain object", [&] { return object(); }, 1},
        {"value array", [&] { return lumo_new_array_storage(vm, 0, 0); }, 1},
        {"character block", [&] { return lumo_new_string_data(vm, nullptr, 0); }, 1},
    };
    for (const auto &c : cases) {
        As3Value v = c.make();
        EXPECT_EQ(as3vm_to_boolean(v), c.expected) << c.label;
        EXPECT_EQ(as3vm_to_boolean_value(v), c.expected ? AS3_TRUE : AS3_FALSE) << c.label;
    }
    EXPECT_EQ(fake.calls, 0);
}

TEST(As3ConvertCore, ClassificationOfDoublesAndFloats) {
    const struct {
        double value;
        int not_finite, nan;
    } cases[] = {
        {0, 0, 0},       {-0.0, 0, 0},    {1.5, 0, 0},    {5e-324, 0, 0}, {1.7976931348623157e308, 0, 0},
        {kInf, 1, 0},    {-kInf, 1, 0},   {kNaN, 1, 1},   {-kNaN, 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lumo_is_not_finite(c.value), c.not_finite) << show(c.value);
        EXPECT_EQ(lumo_is_nan(c.value), c.nan) << show(c.value);
        EXPECT_EQ(lumo_is_nan_f32((float)c.value), c.nan) << show(c.value);
    }
    // Exponent bits all ones and only the lowest fraction bit set. A test that looked just at the
    // quiet bit or at the upper half would take this for an infinity. The bits are copied with
    // memcpy because a double can't legally be read through an integer pointer.
    uint64_t signalling = 0x7FF0000000000001ull;
    double d;
    std::memcpy(&d, &signalling, 8);
    EXPECT_EQ(lumo_is_nan(d), 1);
    uint32_t float_bits = 0x7F800001u;
    float f;
    std::memcpy(&f, &float_bits, 4);
    EXPECT_EQ(lumo_is_nan_f32(f), 1);
    // Infinity has the same exponent bits as a NaN but a zero fraction, so the exponent alone
    // doesn't decide.
    EXPECT_EQ(lumo_is_nan_f32(std::numeric_limits<float>::infinity()), 0);
}

// ---- objects through ToPrimitive ----

TEST_F(As3ConvertTest, ObjectsConvertThroughToPrimitiveWithTheirHint) {
    // The answer depends on the hint, so a numeric conversion that passed the wrong one would get
    // "forty-two" and end in NaN instead of 42.
    fake.answer = [](As3Vm *vm, As3Value, int32_t hint) {
        return hint == AS3_HINT_NUMBER ? as3_from_small_int(42)
                                       : lumo_new_string_utf8z(vm, "forty-two");
    };
    As3Value o = object();
    // The answers allocate, so the object is kept in a root slot and read back as root_top[-1] for
    // each call instead of through the local o, which the collector doesn't know about.
    as3vm_root_push(vm, o);

    double d = 0;
    ASSERT_EQ(as3vm_to_double(vm, vm->root_top[-1], &d), 1);
    EXPECT_EQ(d, 42);
    EXPECT_EQ(fake.last_hint, AS3_HINT_NUMBER);
    EXPECT_EQ(fake.last_object, vm->root_top[-1]);
    EXPECT_EQ(as3vm_to_number_value(vm, vm->root_top[-1]), as3_from_small_int(42));
    int32_t n = 0;
    ASSERT_EQ(as3vm_to_int32(vm, vm->root_top[-1], &n), 1);
    EXPECT_EQ(n, 42);

    As3Value s = as3vm_to_string(vm, vm->root_top[-1]);
    EXPECT_EQ(fake.last_hint, AS3_HINT_STRING);
    EXPECT_EQ(text_of(s), "forty-two");

    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    int32_t length = 0;
    As3Value holder = 0;
    const lumo_char16 *text = as3vm_value_to_text(vm, vm->root_top[-1], buffer, &length, &holder);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(narrow(text, length), "forty-two");
    EXPECT_EQ(fake.last_hint, AS3_HINT_STRING);
    // The text belongs to the String that ToPrimitive has just made. Nothing else refers to it, so
    // the caller has to keep the holder alive while it uses the text.
    ASSERT_TRUE(as3_is_object(holder));
    EXPECT_EQ(as3_kind_of(holder), (uint32_t)AS3_KIND_STRING);
    // Five conversions and five calls: each consults ToPrimitive exactly once.
    EXPECT_EQ(fake.calls, 5);

    // A String primitive is converted by the string grammar; a Boolean one by its value.
    fake.answer = [](As3Vm *vm, As3Value, int32_t) { return lumo_new_string_utf8z(vm, " 0x20 "); };
    ASSERT_EQ(as3vm_to_double(vm, vm->root_top[-1], &d), 1);
    EXPECT_EQ(d, 32);
    fake.answer = [](As3Vm *, As3Value, int32_t) { return AS3_TRUE; };
    EXPECT_EQ(as3vm_to_number_value(vm, vm->root_top[-1]), as3_from_small_int(1));
    EXPECT_EQ(as3vm_to_string(vm, vm->root_top[-1]), as3_from_object(&vm->constant_strings[2]));
    fake.answer = [](As3Vm *vm, As3Value, int32_t) { return lumo_box_number(vm, 2.5); };
    As3Value num = as3vm_to_number_value(vm, vm->root_top[-1]);
    EXPECT_EQ(((As3Number *)as3_to_object(num))->value, 2.5);
    EXPECT_EQ(text_of(as3vm_to_string(vm, vm->root_top[-1])), "2.5");
    as3vm_root_pop(vm);
}

TEST_F(As3ConvertTest, FailedToPrimitiveFailsEveryConversionAndLeavesTheExceptionPending) {
    // The exception is stored by hand, standing for one raised inside ToPrimitive, whose AS3_NONE
    // result signals the failure.
    As3Value thrown = lumo_new_string_utf8z(vm, "thrown");
    vm->pending_exception = thrown;
    fake.answer = [](As3Vm *, As3Value, int32_t) { return (As3Value)AS3_NONE; };
    As3Value o = object();
    double d = 7;
    EXPECT_EQ(as3vm_to_double(vm, o, &d), 0);
    EXPECT_EQ(as3vm_to_number_value(vm, o), (As3Value)AS3_NONE);
    int32_t n = 0;
    uint32_t u = 0;
    EXPECT_EQ(as3vm_to_int32(vm, o, &n), 0);
    EXPECT_EQ(as3vm_to_int32_finite(vm, o, &n), 0);
    EXPECT_EQ(as3vm_to_uint32(vm, o, &u), 0);
    EXPECT_EQ(as3vm_to_string(vm, o), (As3Value)AS3_NONE);
    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    int32_t length = 0;
    As3Value holder = 0;
    EXPECT_EQ(as3vm_value_to_text(vm, o, buffer, &length, &holder), nullptr);
    // Seven conversions, one call each: none tries again after a failure.
    EXPECT_EQ(fake.calls, 7);
    // The conversions neither clear nor replace the exception.
    EXPECT_EQ(text_of(vm->pending_exception), "thrown");
    // Cleared so that the second half runs with no exception pending and the failures there come
    // from the missing entry alone.
    vm->pending_exception = 0;

    // Without a ToPrimitive at all, objects do not convert.
    as3vm_to_primitive_entry = nullptr;
    EXPECT_EQ(as3vm_to_double(vm, o, &d), 0);
    EXPECT_EQ(as3vm_to_string(vm, o), (As3Value)AS3_NONE);
    EXPECT_EQ(as3vm_value_to_text(vm, o, buffer, &length, &holder), nullptr);
    EXPECT_EQ(as3vm_to_boolean(o), 1);  // ToBoolean never needs it
}

TEST_F(As3ConvertTest, ObjectsThatToPrimitiveReturnUnchangedDoNotLoop) {
    // The String class's prototype (a trait object) accepted under the String hint reads as "".
    As3Value prototype = object();
    as3vm_root_push(vm, prototype);
    // The answer is read from the top root slot, so it relies on the conversion having nothing of
    // its own pushed when it calls ToPrimitive. The result is an object again, and converting it a
    // second time would never end.
    fake.answer = [](As3Vm *vm, As3Value, int32_t) { return vm->root_top[-1]; };
    EXPECT_EQ(as3vm_to_string(vm, object()), vm->empty_string);
    lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
    // Preset to 5 so that the 0 expected below must have been written by the call.
    int32_t length = 5;
    As3Value holder = 0;
    const lumo_char16 *text = as3vm_value_to_text(vm, object(), buffer, &length, &holder);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 0);
    // The holder is the object ToPrimitive returned, although the text is empty and doesn't come
    // from it.
    EXPECT_EQ(holder, vm->root_top[-1]);
    as3vm_root_pop(vm);

    // A Namespace accepted as it is has no number; its text is its URI (a private namespace's own).
    As3Value ns = lumo_new_private_namespace(vm);
    as3vm_root_push(vm, ns);
    fake.answer = [](As3Vm *vm, As3Value, int32_t) { return vm->root_top[-1]; };
    // Forgets the two calls made for the prototype, so that the count at the end covers the
    // namespace alone.
    fake.calls = 0;
    double d = 0;
    ASSERT_EQ(as3vm_to_double(vm, vm->root_top[-1], &d), 1);
    EXPECT_TRUE(std::isnan(d));
    As3Value v = as3vm_to_number_value(vm, vm->root_top[-1]);
    ASSERT_TRUE(as3_is_object(v));
    EXPECT_TRUE(std::isnan(((As3Number *)as3_to_object(v))->value));
    const As3InternedString *uri = ((const As3Namespace *)as3_to_object(vm->root_top[-1]))->uri;
    // A namespace may have no URI, which reads as the empty String. Otherwise ToString has to
    // return the interned URI itself, as the comparison is by reference.
    As3Value expected = uri != nullptr ? as3_interned_value(uri) : vm->empty_string;
    EXPECT_EQ(as3vm_to_string(vm, vm->root_top[-1]), expected);
    text = as3vm_value_to_text(vm, vm->root_top[-1], buffer, &length, &holder);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(holder, expected);
    int32_t expected_length = 0;
    as3vm_string_units(expected, &expected_length);
    EXPECT_EQ(length, expected_length);
    EXPECT_EQ(fake.calls, 4);  // one ToPrimitive each
    as3vm_root_pop(vm);
}

// ---- under the collector ----

TEST_F(As3ConvertStressTest, ConversionsSurviveMinorCollectionsAtEveryAllocation) {
    // Stops at once if the stress option didn't take effect, since the rest would then pass
    // without testing anything.
    ASSERT_TRUE(vm->gc.stress);
    const int kCount = 200;
    // Two slots per round, the text at 2 * i and the number read back from it at 2 * i + 1. The
    // handle keeps the array alive and current, so the array is always reached through *keep.
    As3Value *keep = as3vm_handle_alloc(vm, lumo_new_array_storage(vm, kCount * 2, kCount * 2), 0);
    uint32_t minors = vm->gc.minor_collections;
    for (int i = 0; i < kCount; i++) {
        // The steps of 1.25 give whole numbers when i - 100 is a multiple of 4 and fractions
        // otherwise, so both small integers and Number objects occur, and i = 100 gives 0. Every
        // seventh value adds 1e21, which brings in exponent notation. The checking loop repeats
        // this formula, so change both together.
        double value = (i - 100) * 1.25 + (i % 7 == 0 ? 1e21 : 0);
        As3Value text = as3vm_to_string(vm, lumo_make_number(vm, value));
        // Fetched only after as3vm_to_string, which may allocate and so move the array; a pointer
        // taken earlier could be stale.
        As3ValueArray *a = (As3ValueArray *)as3_to_object(*keep);
        // Stored through lumo_gc_store and not by plain assignment, so that the collector learns
        // of a reference from an older array to a new String.
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[2 * i], text);
        As3Value number = as3vm_to_number_value(vm, as3_array_values(a)[2 * i]);
        // Fetched again because making the number may have allocated, and so collected, since the
        // last fetch.
        a = (As3ValueArray *)as3_to_object(*keep);
        lumo_gc_store(vm, &a->header, &as3_array_values(a)[2 * i + 1], number);
    }
    // Objects through a ToPrimitive that allocates a String.
    fake.answer = [](As3Vm *vm, As3Value, int32_t) { return lumo_new_string_utf8z(vm, "  -12.5e1 "); };
    As3Value o = object();
    as3vm_root_push(vm, o);
    // "  -12.5e1 " is -12.5 times 10, or -125. The String that ToPrimitive makes has to survive
    // until it is parsed, and the small integer result needs no root after the pop.
    As3Value n = as3vm_to_number_value(vm, vm->root_top[-1]);
    as3vm_root_pop(vm);
    EXPECT_EQ(n, as3_from_small_int(-125));
    lumo_gc_tenure(vm);
    // Shows that the collections really took place: more than one for each round on average.
    EXPECT_GT(vm->gc.minor_collections, minors + (uint32_t)kCount);

    As3ValueArray *a = (As3ValueArray *)as3_to_object(*keep);
    for (int i = 0; i < kCount; i++) {
        double value = (i - 100) * 1.25 + (i % 7 == 0 ? 1e21 : 0);
        EXPECT_EQ(text_of(as3_array_values(a)[2 * i]), value == 0 ? "0" : expected_number_text(value)) << value;
        double back = 0;
        ASSERT_EQ(as3vm_to_double(vm, as3_array_values(a)[2 * i + 1], &back), 1);
        // Exact equality is right here, because the shortest digits stored as text read back as
        // the same double.
        EXPECT_EQ(back, value);
    }
    as3vm_handle_release(vm, keep);
}

}  // namespace
