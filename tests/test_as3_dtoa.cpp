// Double to decimal digits: the shortest digits checked against the C library (std::to_chars and strtod)
// on a large random sample, the fixed-count modes against printf's correctly rounded output, the special
// values, the buffer limit and the working pool, and the absence of any heap use or shared state.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "as3vm_dtoa.h"

// ---- counting every heap allocation of the process (not under AddressSanitizer, which owns malloc) ----
#if defined(__SANITIZE_ADDRESS__)
#define DTOA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DTOA_TEST_ASAN 1
#endif
#endif

#ifndef DTOA_TEST_ASAN
static std::atomic<long> g_heap_calls{0};
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *malloc(size_t n) {
    g_heap_calls++;
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t count, size_t n) {
    g_heap_calls++;
    return __libc_calloc(count, n);
}
extern "C" void *realloc(void *p, size_t n) {
    g_heap_calls++;
    return __libc_realloc(p, n);
}
#endif

namespace {

struct Digits {
    bool ok = false;
    std::string digits;
    int point = 0;
    int sign = 0;
};

double double_from_bits(uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The conversion as callers get it (mode 0 through its fast path), or the exact path alone.
Digits convert(double v, int mode, int ndigits, int limit = LUMO_DTOA_BUFFER, bool exact = false) {
    char buffer[LUMO_DTOA_BUFFER];
    Digits d;
    int32_t point = -12345, sign = -12345;
    char *r = exact ? lumo_dtoa_pooled(v, mode, ndigits, &point, &sign, buffer, limit, LUMO_DTOA_POOL_WORDS)
                    : lumo_dtoa(v, mode, ndigits, &point, &sign, buffer, limit);
    if (!r) return d;
    d.ok = true;
    d.digits = r;
    d.point = point;
    d.sign = sign;
    return d;
}

std::string describe(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (bits %016llx)", v, (unsigned long long)[&] {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return b;
    }());
    return text;
}

double from_bits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

// Digits and point of a "d.ddde[+-]x" text, trailing zeros removed.
Digits from_scientific(const char *text) {
    Digits d;
    d.ok = true;
    const char *p = text;
    if (*p == '-') {
        d.sign = 1;
        p++;
    }
    std::string digits;
    for (; *p && *p != 'e'; p++)
        if (*p != '.') digits += *p;
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    d.digits = digits;
    d.point = exponent + 1;
    return d;
}

// Digits and point of a "ddd.ddd" text: leading and trailing zeros removed; empty when all are zero.
Digits from_fixed(const char *text) {
    Digits d;
    d.ok = true;
    const char *p = text;
    if (*p == '-') {
        d.sign = 1;
        p++;
    }
    std::string digits;
    int integer_digits = 0;
    bool in_fraction = false;
    for (; *p; p++) {
        if (*p == '.') {
            in_fraction = true;
            continue;
        }
        digits += *p;
        if (!in_fraction) integer_digits++;
    }
    size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') lead++;
    d.point = integer_digits - (int)lead;
    digits = digits.substr(lead);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    d.digits = digits;
    return d;
}

// The text 0.digits e point read back with strtod.
double read_back(const std::string &digits, int point, int sign) {
    std::string text = (sign ? "-0." : "0.") + digits + "e" + std::to_string(point);
    return std::strtod(text.c_str(), nullptr);
}

bool same_double(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// A sample of finite doubles: random bit patterns over every exponent, ordinary ranges, integers,
// neighbours of powers of ten and of two, and the extremes.
std::vector<double> sample(size_t random_count, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<double> values;
    values.reserve(random_count + 4000);
    for (size_t i = 0; i < random_count; i++) {
        double v;
        switch (i % 4) {
        case 0:
        case 1:
            do v = from_bits(rng()); while (!std::isfinite(v));
            break;
        case 2:
            v = std::ldexp((double)(rng() >> 11), -53) * std::pow(10.0, (int)(rng() % 40) - 20);
            break;
        default:
            v = (double)(int64_t)(rng() >> (rng() % 64));
            break;
        }
        values.push_back(v);
    }
    for (int e = -323; e <= 308; e++) {
        double p = std::pow(10.0, e);
        values.push_back(p);
        values.push_back(std::nextafter(p, 0.0));
        values.push_back(std::nextafter(p, INFINITY));
    }
    for (int e = -1074; e <= 1023; e += 3) values.push_back(std::ldexp(1.0, e));
    values.push_back(std::numeric_limits<double>::denorm_min());
    values.push_back(std::numeric_limits<double>::min());
    values.push_back(std::nextafter(std::numeric_limits<double>::min(), 0.0));
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(9007199254740992.0);
    values.push_back(9007199254740993.0);
    values.push_back(1e23);
    values.push_back(5e-324);
    return values;
}

// ---- the edge cases ----

TEST(As3Dtoa, EdgeCases) {
    const struct {
        double value;
        int mode, ndigits;
        const char *digits;
        int point, sign;
    } cases[] = {
        {0.1, 0, 0, "1", 0, 0},
        {1e21, 0, 0, "1", 22, 0},
        {123.456, 0, 0, "123456", 3, 0},
        {5e-324, 0, 0, "5", -323, 0},
        {1.7976931348623157e308, 0, 0, "17976931348623157", 309, 0},
        {2.5, 3, 0, "2", 1, 0},          // ties to even
        {3.5, 3, 0, "4", 1, 0},
        {9.5, 3, 0, "1", 2, 0},          // rounds up to 10
        {1234.5678, 2, 6, "123457", 4, 0},
        {999.9996, 2, 6, "1", 4, 0},     // carry through every digit
        {0.125, 2, 2, "12", 0, 0},       // an exact tie in the big-integer path
        {0.375, 2, 2, "38", 0, 0},
        {12345, 3, -2, "123", 5, 0},     // negative ndigits round left of the point
        {0.001, 3, 1, "", -1, 0},        // nothing left after rounding
        {0.06, 3, 1, "1", 0, 0},         // a single digit 1 one place up
        {0.5, 3, 0, "", 0, 0},           // half rounds to the even 0
        {1.5, 3, 0, "2", 1, 0},
        {-0.0, 0, 0, "0", 1, 1},
        {0.0, 3, 5, "0", 1, 0},
        {-2.0, 0, 0, "2", 1, 1},
        {100, 0, 0, "1", 3, 0},
        {1.5, 2, 0, "2", 1, 0},          // ndigits 0 means one digit
        {123.456, 42, 0, "123456", 3, 0},// an unknown mode works as mode 0
        {123.456, -3, 0, "123456", 3, 0},
        {0.3, 6, 3, "3", 0, 0},          // modes 6 to 9: 2 to 5 without the shortcut
        {2.5, 7, 0, "2", 1, 0},
        {1.0 / 3.0, 4, 5, "33333", 0, 0},// mode 4: shortest within 5 digits
        {0.5, 4, 5, "5", 0, 0},
        {1.0 / 3.0, 5, 3, "333", 0, 0},  // mode 5: shortest within 3 places
        {1e23, 0, 0, "1", 24, 0},
        {9007199254740993.0, 0, 0, "9007199254740992", 16, 0},
    };
    for (const auto &c : cases) {
        Digits d = convert(c.value, c.mode, c.ndigits);
        ASSERT_TRUE(d.ok) << describe(c.value) << " mode " << c.mode;
        EXPECT_EQ(d.digits, c.digits) << describe(c.value) << " mode " << c.mode << " ndigits " << c.ndigits;
        EXPECT_EQ(d.point, c.point) << describe(c.value) << " mode " << c.mode << " ndigits " << c.ndigits;
        EXPECT_EQ(d.sign, c.sign) << describe(c.value);
    }
}

TEST(As3Dtoa, NaNAndInfinitiesHaveTheSpecialPoint) {
    const struct {
        double value;
        const char *digits;
        int sign;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN", 0},
        {from_bits(0x7FF0000000000001ull), "NaN", 0},
        {INFINITY, "Infinity", 0},
        {-INFINITY, "Infinity", 1},
    };
    for (const auto &c : cases)
        for (int mode = 0; mode <= 5; mode++) {
            Digits d = convert(c.value, mode, 4);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.digits, c.digits);
            EXPECT_EQ(d.point, LUMO_DTOA_SPECIAL_POINT);
            EXPECT_EQ(d.sign, c.sign);
        }
}

TEST(As3Dtoa, DigitsFollowTheirSizeClassWordInTheBuffer) {
    alignas(8) char buffer[LUMO_DTOA_BUFFER];
    int32_t point, sign;
    char *r = lumo_dtoa(0.1, 0, 0, &point, &sign, buffer, sizeof buffer);
    ASSERT_EQ(r, buffer + 4);
    int32_t size_class;
    std::memcpy(&size_class, buffer, 4);
    EXPECT_EQ(size_class, 0);
    // 40 significant digits need a text of size class 3 (up to 39 characters fit class 2).
    r = lumo_dtoa(1.0 / 3.0, 2, 40, &point, &sign, buffer, sizeof buffer);
    ASSERT_EQ(r, buffer + 4);
    std::memcpy(&size_class, buffer, 4);
    EXPECT_EQ(size_class, 3);
    EXPECT_EQ(std::strlen(r), 40u);
}

// ---- the shortest digits ----

class ShortestPath : public ::testing::TestWithParam<bool> {};

// Run on both paths: the fast one that mode 0 takes, and the exact one alone.
TEST_P(ShortestPath, ShortestDigitsMatchTheCLibraryAndReadBack) {
    const bool exact = GetParam();
    std::vector<double> values = sample(300000, 0x5eed1234);
    int failures = 0;
    for (double v : values) {
        Digits d = convert(v, 0, 0, LUMO_DTOA_BUFFER, exact);
        ASSERT_TRUE(d.ok) << describe(v);
        if (v == 0) continue;
        char text[64];
        auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
        *r.ptr = 0;
        Digits expected = from_scientific(text);
        bool good = d.digits == expected.digits && d.point == expected.point && d.sign == expected.sign &&
                    same_double(read_back(d.digits, d.point, d.sign), v);
        // Shortest: dropping the last digit, rounded either way, no longer reads back.
        if (good && d.digits.size() > 1) {
            std::string shorter = d.digits.substr(0, d.digits.size() - 1);
            std::string up = shorter;
            int i = (int)up.size() - 1;
            while (i >= 0 && up[i] == '9') up[i--] = '0';
            int up_point = d.point;
            if (i < 0) {
                up = "1" + up;
                up_point++;
            } else {
                up[i]++;
            }
            good = !same_double(read_back(shorter, d.point, d.sign), v) &&
                   !same_double(read_back(up, up_point, d.sign), v);
        }
        if (!good && ++failures <= 10)
            ADD_FAILURE() << describe(v) << ": got " << d.digits << " point " << d.point << ", expected "
                          << expected.digits << " point " << expected.point;
    }
    EXPECT_EQ(failures, 0) << "of " << values.size();
}

INSTANTIATE_TEST_SUITE_P(As3Dtoa, ShortestPath, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Exact" : "Fast"; });

// Where the fast path leaves the published proof's ground, and where its interval has uneven halves:
// every small subnormal, every power of two and its neighbours, the extremes. Both paths agree exactly.
TEST(As3Dtoa, TheFastShortestPathAgreesWithTheExactPathAtItsEdges) {
    std::vector<double> values;
    for (uint64_t t = 1; t <= 20000; t++) values.push_back(double_from_bits(t));
    for (int e = -1074; e <= 1023; e++) {
        double p = std::ldexp(1.0, e);
        values.push_back(p);
        values.push_back(std::nextafter(p, 0.0));
        values.push_back(std::nextafter(p, INFINITY));
    }
    for (double v : {DBL_MAX, DBL_MIN, 9007199254740991.0, 9007199254740992.0, 9007199254740994.0, 1e23, 5e-324})
        values.push_back(v);
    int failures = 0;
    for (double v : values) {
        if (!std::isfinite(v) || v == 0) continue;
        Digits fast = convert(v, 0, 0), exact = convert(v, 0, 0, LUMO_DTOA_BUFFER, true);
        ASSERT_TRUE(fast.ok && exact.ok) << describe(v);
        if ((fast.digits != exact.digits || fast.point != exact.point || fast.sign != exact.sign) && ++failures <= 10)
            ADD_FAILURE() << describe(v) << ": fast " << fast.digits << " point " << fast.point << ", exact "
                          << exact.digits << " point " << exact.point;
    }
    EXPECT_EQ(failures, 0) << "of " << values.size();
}

TEST(As3Dtoa, ModeOneReadsBackWithoutRelyingOnTiesToEven) {
    std::vector<double> values = sample(20000, 77);
    for (double v : values) {
        if (v == 0) continue;
        Digits d0 = convert(v, 0, 0);
        Digits d1 = convert(v, 1, 0);
        ASSERT_TRUE(d1.ok);
        EXPECT_TRUE(same_double(read_back(d1.digits, d1.point, d1.sign), v)) << describe(v);
        EXPECT_GE(d1.digits.size(), d0.digits.size()) << describe(v);
    }
    // The double nearest 1e23 lies exactly halfway from 1e23 to its other neighbour: mode 0 takes "1e23"
    // because reading rounds ties to even; mode 1 does not count on that.
    Digits d = convert(1e23, 1, 0);
    EXPECT_EQ(d.digits, "9999999999999999");
    EXPECT_EQ(d.point, 23);
}

// ---- fixed digit counts ----

TEST(As3Dtoa, SignificantDigitsMatchPrintfRounding) {
    std::vector<double> values = sample(20000, 99);
    int failures = 0;
    for (double v : values) {
        if (v == 0) continue;
        for (int n : {1, 2, 3, 5, 8, 12, 14, 15, 17, 21, 25}) {
            char text[128];
            std::snprintf(text, sizeof text, "%.*e", n - 1, v);
            Digits expected = from_scientific(text);
            Digits d = convert(v, 2, n);
            Digits slow = convert(v, 6, n);
            bool good = d.ok && d.digits == expected.digits && d.point == expected.point &&
                        d.sign == expected.sign && slow.ok && slow.digits == d.digits && slow.point == d.point;
            if (!good && ++failures <= 10)
                ADD_FAILURE() << describe(v) << " n " << n << ": got " << d.digits << " point " << d.point
                              << " (mode 6: " << slow.digits << "), expected " << expected.digits << " point "
                              << expected.point;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(As3Dtoa, PlacesAfterThePointMatchPrintfRounding) {
    std::mt19937_64 rng(4242);
    std::vector<double> values;
    for (int i = 0; i < 20000; i++) {
        double scale = std::pow(10.0, (int)(rng() % 36) - 20);
        values.push_back(std::ldexp((double)(rng() >> 11), -53) * scale * ((rng() & 1) ? -1 : 1));
    }
    // Exact ties in binary: halves, quarters and eighths.
    for (int i = 0; i < 400; i++) values.push_back(i / 8.0);
    int failures = 0;
    for (double v : values) {
        if (v == 0) continue;
        for (int n : {0, 1, 2, 3, 6, 10, 15, 20}) {
            char text[128];
            std::snprintf(text, sizeof text, "%.*f", n, v);
            Digits expected = from_fixed(text);
            Digits d = convert(v, 3, n);
            Digits slow = convert(v, 7, n);
            bool good = d.ok && d.digits == expected.digits && slow.ok && slow.digits == d.digits &&
                        d.sign == (std::signbit(v) ? 1 : 0);
            if (good) {
                if (expected.digits.empty()) good = d.point == -n && slow.point == -n;
                else good = d.point == expected.point && slow.point == expected.point;
            }
            if (!good && ++failures <= 10)
                ADD_FAILURE() << describe(v) << " n " << n << ": got '" << d.digits << "' point " << d.point
                              << " (mode 7: '" << slow.digits << "'), expected '" << expected.digits << "' point "
                              << expected.point;
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(As3Dtoa, ModesFourAndFiveGiveTheRoundedDigitsOrNoLongerTextThatReadsBack) {
    std::vector<double> values = sample(20000, 31337);
    int failures = 0;
    for (double v : values) {
        if (v == 0) continue;
        const int pairs[][2] = {{4, 2}, {5, 3}};
        for (const auto &m : pairs)
            for (int n : {1, 3, 8, 17}) {
                if (m[0] == 5 && std::fabs(v) >= 1e21) continue;
                Digits d = convert(v, m[0], n);
                Digits rounded = convert(v, m[1], n);
                bool good = d.ok && rounded.ok;
                if (good && !(d.digits == rounded.digits && d.point == rounded.point))
                    good = d.digits.size() <= rounded.digits.size() && !d.digits.empty() &&
                           same_double(read_back(d.digits, d.point, d.sign), v);
                if (!good && ++failures <= 10)
                    ADD_FAILURE() << describe(v) << " mode " << m[0] << " n " << n << ": got " << d.digits
                                  << " point " << d.point << ", rounded " << rounded.digits << " point "
                                  << rounded.point;
            }
    }
    EXPECT_EQ(failures, 0);
}

// ---- limits ----

TEST(As3Dtoa, ATextBeyondTheLimitIsRefusedWithoutWriting) {
    char buffer[LUMO_DTOA_BUFFER + 16];
    std::memset(buffer, 0x5A, sizeof buffer);
    int32_t point = 7, sign = 7;
    // 30 digits need a text of size class 1 (32 bytes); a limit of 30 refuses it.
    EXPECT_EQ(lumo_dtoa(1.0 / 3.0, 2, 30, &point, &sign, buffer, 30), nullptr);
    for (char c : buffer) ASSERT_EQ(c, 0x5A);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(sign, 0);
    // The largest text that fits 256 bytes has 151 characters (size class 5).
    EXPECT_NE(lumo_dtoa(1.0 / 3.0, 2, 151, &point, &sign, buffer, 256), nullptr);
    EXPECT_EQ(lumo_dtoa(1.0 / 3.0, 2, 152, &point, &sign, buffer, 256), nullptr);
    for (size_t i = 256; i < sizeof buffer; i++) ASSERT_EQ(buffer[i], 0x5A);
    // Fixed notation of a huge value needs more digits than 256 bytes hold; the formatters' buffer holds
    // those of the largest double with 20 fraction digits.
    EXPECT_EQ(lumo_dtoa(1e300, 3, 2, &point, &sign, buffer, 256), nullptr);
    char *text = lumo_dtoa(DBL_MAX, 3, 20, &point, &sign, buffer, LUMO_DTOA_BUFFER);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(point, 309);
    EXPECT_EQ(std::strlen(text), 309u) << "every integer digit; the fraction is zero";
    for (size_t i = LUMO_DTOA_BUFFER; i < sizeof buffer; i++) ASSERT_EQ(buffer[i], 0x5A);
    EXPECT_EQ(lumo_dtoa(0.5, 0, 0, &point, &sign, nullptr, 0), nullptr);
}

TEST(As3Dtoa, LongDigitStringsAreExact) {
    // 2^-1074 has 751 significant digits; its first 151 and 0.1's first 60 are known.
    Digits d = convert(0.1, 2, 60);
    EXPECT_EQ(d.digits, "1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(d.point, 0);
    d = convert(5e-324, 2, 20);
    EXPECT_EQ(d.digits, "49406564584124654418");
    EXPECT_EQ(d.point, -323);
    d = convert(std::ldexp(1.0, 100), 2, 40);
    EXPECT_EQ(d.digits, "1267650600228229401496703205376");
    EXPECT_EQ(d.point, 31);
}

TEST(As3Dtoa, ThePoolSufficesForTheFormattersAndAnExhaustedPoolGivesNoDigits) {
    std::vector<double> values = sample(5000, 2024);
    values.push_back(5e-324);
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(2.2250738585072014e-308);
    int32_t point, sign;
    char buffer[LUMO_DTOA_BUFFER];
    for (double v : values) {
        ASSERT_NE(lumo_dtoa(v, 0, 0, &point, &sign, buffer, sizeof buffer), nullptr) << describe(v);
        ASSERT_NE(lumo_dtoa(v, 1, 0, &point, &sign, buffer, sizeof buffer), nullptr) << describe(v);
        for (int n = 1; n <= 25; n++)
            ASSERT_NE(lumo_dtoa(v, 2, n, &point, &sign, buffer, sizeof buffer), nullptr) << describe(v) << " " << n;
        if (std::fabs(v) < 1e21) {
            for (int n = 0; n <= 20; n++)
                ASSERT_NE(lumo_dtoa(v, 3, n, &point, &sign, buffer, sizeof buffer), nullptr) << describe(v) << " " << n;
        }
    }
    // The denormal minimum needs big integers of over a thousand bits; a small pool runs out.
    EXPECT_EQ(lumo_dtoa_pooled(5e-324, 0, 0, &point, &sign, buffer, sizeof buffer, 40), nullptr);
    EXPECT_EQ(lumo_dtoa_pooled(0.1, 6, 17, &point, &sign, buffer, sizeof buffer, 0), nullptr);
    char *r = lumo_dtoa_pooled(5e-324, 0, 0, &point, &sign, buffer, sizeof buffer, LUMO_DTOA_POOL_WORDS);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "5");
    // The special values need no big integer at all.
    r = lumo_dtoa_pooled(INFINITY, 0, 0, &point, &sign, buffer, sizeof buffer, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "Infinity");
}

// ---- no heap, no shared state ----

TEST(As3Dtoa, UsesNoHeap) {
#ifdef DTOA_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer owns malloc";
#else
    std::vector<double> values = sample(20000, 5);
    std::vector<int32_t> lengths(values.size() * 4);
    char buffer[LUMO_DTOA_BUFFER];
    int32_t point, sign;
    long before = g_heap_calls.load();
    size_t slot = 0;
    for (double v : values) {
        const int modes[4][2] = {{0, 0}, {2, 17}, {3, 6}, {6, 25}};
        for (const auto &m : modes) {
            char *r = lumo_dtoa(v, m[0], m[1], &point, &sign, buffer, sizeof buffer);
            lengths[slot++] = r ? (int32_t)std::strlen(r) : -1;
        }
    }
    long after = g_heap_calls.load();
    EXPECT_EQ(after - before, 0);
    for (size_t i = 0; i < values.size(); i++)
        for (int m = 0; m < 4; m++)
            if (m != 2 || std::fabs(values[i]) < 1e21) {
                ASSERT_GE(lengths[i * 4 + m], 0) << describe(values[i]);
            }
    // The counter does see allocations.
    void *p = std::malloc(16);
    EXPECT_EQ(g_heap_calls.load(), after + 1);
    std::free(p);
#endif
}

TEST(As3Dtoa, ConcurrentConversionsAgree) {
    std::vector<double> values = sample(20000, 8);
    auto run = [&](std::vector<std::string> *out) {
        for (double v : values) {
            Digits d = convert(v, 0, 0);
            Digits e = convert(v, 2, 20);
            out->push_back(d.digits + "/" + std::to_string(d.point) + "/" + e.digits);
        }
    };
    std::vector<std::string> expected;
    run(&expected);
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto &r : results) threads.emplace_back(run, &r);
    for (auto &t : threads) t.join();
    for (const auto &r : results) EXPECT_TRUE(r == expected);
}

}  // namespace
