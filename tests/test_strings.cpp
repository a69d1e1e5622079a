// UTF-8/UTF-16 conversion and comparison, white space, number parsing and the UTF-16 string functions.
// Inputs are copied into buffers of exactly their size, so that a sanitizer build catches any read past a
// counted input or a terminator; outputs carry sentinels past their capacity to catch writes beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lumo_strings.h"

namespace {

using U16 = std::vector<lumo_char16>;
// None of the inputs converts to this unit, so a changed sentinel always means a stray write.
const lumo_char16 kSentinel16 = 0xEEEE;
// The cast is needed because 0xEE does not fit a char where that type is signed.
const char kSentinel8 = (char)0xEE;

// Adds no terminator, so a function that reads past the counted length leaves the vector's
// storage.
U16 u16(std::u16string_view s) { return U16(s.begin(), s.end()); }
U16 u16z(std::u16string_view s) {
    U16 v = u16(s);
    v.push_back(0);
    return v;
}
std::vector<char> bytes(const std::string &s) { return std::vector<char>(s.begin(), s.end()); }
// The terminator is the last byte of the storage, so reading beyond it leaves the vector.
std::vector<char> bytesz(const std::string &s) {
    std::vector<char> v = bytes(s);
    v.push_back(0);
    return v;
}

// Used for trace messages, where "\xC3\xA9" becomes "C3 A9 ". The loop variable is unsigned char
// because a negative char would be widened and print more than two digits.
std::string hex_of(const std::string &s) {
    std::string r;
    // Two digits, a space and the terminator fill the four bytes exactly.
    char buf[4];
    for (unsigned char c : s) snprintf(buf, sizeof buf, "%02X ", c), r += buf;
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// UTF-8 to UTF-16

struct To16 {
    // The number of units written without the terminator, or -1 when the output does not fit and
    // -2 when the input is invalid and no replacement is given.
    int32_t result;
    U16 out;  // the whole output buffer, capacity plus sentinels
};

// Converts `text` (counted, or zero-terminated when `terminated`) into a buffer of `capacity` units.
To16 to16(const std::string &text, bool terminated, int32_t capacity, int32_t replacement, int32_t truncate) {
    // The copy is exactly as long as the input, which is what lets a sanitizer notice a read one
    // byte too far.
    std::vector<char> in = terminated ? bytesz(text) : bytes(text);
    To16 r;
    // A negative capacity is still passed on as it is, but the buffer is sized as for zero. The
    // four extra units are the sentinels.
    r.out.assign((size_t)std::max(capacity, 0) + 4, kSentinel16);
    // A length of -1 tells the converter that the input is zero-terminated.
    r.result = lumo_utf8_to_utf16(r.out.data(), capacity, in.data(), terminated ? -1 : (int32_t)text.size(),
                                  replacement, truncate);
    for (size_t i = (size_t)std::max(capacity, 0); i < r.out.size(); i++)
        EXPECT_EQ(r.out[i], kSentinel16) << "write past capacity " << capacity << " at " << i;
    return r;
}

// Passes a null output, which makes the converter only count. The capacity of 0 is then no limit.
int32_t count16(const std::string &text, bool terminated, int32_t replacement) {
    std::vector<char> in = terminated ? bytesz(text) : bytes(text);
    return lumo_utf8_to_utf16(nullptr, 0, in.data(), terminated ? -1 : (int32_t)text.size(), replacement, 0);
}

// U+FFFD in `expected` stands for the replacement character.
struct Utf8Case {
    const char *name;
    std::string in;
    std::u16string expected;
    // True when a conversion without a replacement must fail with -2.
    bool invalid;
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", u"abc", false},
    {"empty", "", u"", false},
    {"two bytes", "\xC3\xA9", u"\u00E9", false},
    {"two-byte minimum", "\xC2\x80", u"\u0080", false},
    {"two-byte maximum", "\xDF\xBF", u"\u07FF", false},
    {"overlong zero", "\xC0\x80", u"\uFFFD", true},
    {"overlong two-byte", "\xC1\xBF", u"\uFFFD", true},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC", false},
    {"three-byte minimum", "\xE0\xA0\x80", u"\u0800", false},
    {"three-byte maximum", "\xEF\xBF\xBF", u"\uFFFF", false},
    {"overlong three-byte", "\xE0\x9F\xBF", u"\uFFFD", true},
    {"overlong three-byte zero", "\xE0\x80\x80", u"\uFFFD", true},
    {"high surrogate as is", "\xED\xA0\x80", std::u16string(1, (char16_t)0xD800), false},
    {"low surrogate as is", "\xED\xBF\xBF", std::u16string(1, (char16_t)0xDFFF), false},
    {"surrogates as is, in pair order", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600", false},
    {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600", false},
    {"four-byte minimum", "\xF0\x90\x80\x80", u"\U00010000", false},
    {"four-byte maximum", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD", true},
    {"lead F5", "\xF5\x80\x80\x80", u"\uFFFD", true},
    {"lead F7", "\xF7\xBF\xBF\xBF", u"\uFFFD", true},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\uFFFD", true},
    {"five-byte lead", "\xF8\x88\x80\x80\x80", u"\uFFFD", true},
    {"lead FF", "\xFF", u"\uFFFD", true},
    {"lead FE then ascii", "\xFE" "a", u"\uFFFDa", true},
    {"stray continuation", "\x80", u"\uFFFD", true},
    {"run of continuations", "\x80\xBF\x80", u"\uFFFD", true},
    {"invalid skips following continuations", "\xC0\x80\x80\x80" "b", u"\uFFFDb", true},
    {"valid then extra continuation", "\xC3\xA9\xA9", u"\u00E9\uFFFD", true},
    {"truncated two-byte at end", "a\xC3", u"a\uFFFD", true},
    {"truncated three-byte at end", "\xE2\x82", u"\uFFFD", true},
    {"truncated four-byte at end", "\xF0\x9F\x98", u"\uFFFD", true},
    {"truncated four-byte, one byte", "ab\xF0", u"ab\uFFFD", true},
    {"cut by a non-continuation", "\xE2\x82" "A", u"\uFFFDA", true},
    {"cut by a new lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9", true},
    {"four-byte cut by a three-byte", "\xF0\x9F\xE2\x82\xAC", u"\uFFFD\u20AC", true},
    {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", u"a\u00E9\u20AC\U0001F600z", false},
};

// Every U+FFFD in the expectation is exchanged, so no case may contain a genuine U+FFFD of its
// own.
U16 with_replacement(const std::u16string &expected, lumo_char16 replacement) {
    U16 v = u16(expected);
    for (lumo_char16 &u : v)
        if (u == 0xFFFD) u = replacement;
    return v;
}

TEST(Utf8ToUtf16, ValidityRulesCountedAndTerminated) {
    for (const Utf8Case &c : kUtf8Cases) {
        for (bool terminated : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (terminated ? " (terminated) " : " (counted) ") + hex_of(c.in));
            // '?' shows that the caller's value is used, while 0xFFFD needs a replacement beyond
            // one byte and leaves the expectation as written.
            for (int32_t replacement : {(int32_t)'?', 0xFFFD}) {
                U16 expected = with_replacement(c.expected, (lumo_char16)replacement);
                // 64 units are more than any case needs, so neither capacity nor truncation plays
                // a part here.
                To16 r = to16(c.in, terminated, 64, replacement, 0);
                ASSERT_EQ(r.result, (int32_t)expected.size());
                EXPECT_EQ(U16(r.out.begin(), r.out.begin() + r.result), expected);
                EXPECT_EQ(r.out[(size_t)r.result], 0) << "terminator";
                EXPECT_EQ(count16(c.in, terminated, replacement), r.result) << "counting only";
            }
            // Without a replacement a valid text converts as before, and any bad sequence turns
            // the whole result into -2, when writing as well as when counting.
            EXPECT_EQ(to16(c.in, terminated, 64, -1, 0).result, c.invalid ? -2 : (int32_t)c.expected.size());
            EXPECT_EQ(count16(c.in, terminated, -1), c.invalid ? -2 : (int32_t)c.expected.size());
        }
    }
}

TEST(Utf8ToUtf16, ReplacementStopsAtTheFirstInvalidSequence) {
    // With -1 nothing after the bad sequence is converted; with truncation allowed it still gives -2.
    To16 r = to16("ab\xC0\x80" "cd", false, 16, -1, 1);
    // Permission to truncate covers only a lack of room, so it does not turn invalid input into a
    // shorter success.
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.out[0], 'a');
    EXPECT_EQ(r.out[1], 'b');
    // Any negative replacement or one beyond U+10FFFF counts as none; a supplementary one is a pair.
    EXPECT_EQ(to16("\xFF", false, 16, -7, 0).result, -2);
    // 0x110000 is the first value beyond the last code point.
    EXPECT_EQ(to16("\xFF", false, 16, 0x110000, 0).result, -2);
    r = to16("\xFF" "a", false, 16, 0x1F600, 0);
    ASSERT_EQ(r.result, 3);
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00. With the 'a' that makes three units.
    EXPECT_EQ(U16(r.out.begin(), r.out.begin() + 3), (U16{0xD83D, 0xDE00, 'a'}));
    // Replacement 0 writes a zero unit.
    r = to16("a\xFF" "b", false, 16, 0, 0);
    ASSERT_EQ(r.result, 3);
    EXPECT_EQ(U16(r.out.begin(), r.out.begin() + 3), (U16{'a', 0, 'b'}));
}

TEST(Utf8ToUtf16, CountedInputKeepsZeroBytes) {
    // The explicit length is needed because a string built from the literal alone would end at the
    // first zero.
    To16 r = to16(std::string("a\0b", 3), false, 8, '?', 0);
    ASSERT_EQ(r.result, 3);
    // The zero at index 1 is converted input. The one at index 3 is the terminator, added because
    // there was room for it.
    EXPECT_EQ(U16(r.out.begin(), r.out.begin() + 4), (U16{'a', 0, 'b', 0}));
    // The same bytes zero-terminated end at the zero.
    std::vector<char> in = {'a', 0, 'b'};
    lumo_char16 out[8];
    // Only the 'a' before the zero is converted, so the 'b' behind it is never reached.
    EXPECT_EQ(lumo_utf8_to_utf16(out, 8, in.data(), -1, '?', 0), 1);
}

struct CapacityCase {
    const char *name;
    std::string in;
    bool terminated;
    int32_t capacity;
    int32_t truncate;
    int32_t result;
    // An empty list checks the result alone, which suits the failing cases whose partly written
    // output is not specified.
    U16 out;  // the units expected from the start of the buffer (terminator and sentinels included)
};

TEST(Utf8ToUtf16, CapacityTruncationAndTerminators) {
    const lumo_char16 S = kSentinel16;
    // A counted input gets a terminator only if a unit is left over, so "abc" fits in 3. A
    // zero-terminated input needs that unit, so "abc" fails in 3 with -1, or gives 2 units and a
    // zero when truncation is allowed. A surrogate pair is kept or dropped whole: 'a' plus a pair
    // in 2 units leaves 'a' alone, and the unit set free takes the terminator. With no capacity at
    // all nothing is written.
    const CapacityCase cases[] = {
        {"counted, exact fit: no terminator", "abc", false, 3, 0, 3, {'a', 'b', 'c', S}},
        {"counted, room for terminator", "abc", false, 4, 0, 3, {'a', 'b', 'c', 0}},
        {"counted, too small", "abc", false, 2, 0, -1, {}},
        {"counted, truncated", "abc", false, 2, 1, 2, {'a', 'b', S}},
        {"counted, empty, no room", "", false, 0, 0, 0, {S}},
        {"counted, empty, room", "", false, 1, 0, 0, {0}},
        {"counted, zero capacity", "abc", false, 0, 0, -1, {S}},
        {"counted, zero capacity, truncated", "abc", false, 0, 1, 0, {S}},
        {"counted, negative capacity", "abc", false, -5, 1, 0, {S}},
        {"counted, pair does not fit in one unit", "a\xF0\x9F\x98\x80", false, 2, 0, -1, {}},
        {"counted, pair dropped whole, terminated", "a\xF0\x9F\x98\x80", false, 2, 1, 1, {'a', 0, S}},
        {"counted, pair fits", "a\xF0\x9F\x98\x80", false, 3, 0, 3, {'a', 0xD83D, 0xDE00, S}},
        {"terminated, fits with terminator", "abc", true, 4, 0, 3, {'a', 'b', 'c', 0, S}},
        {"terminated, terminator does not fit", "abc", true, 3, 0, -1, {}},
        {"terminated, truncated keeps the terminator", "abc", true, 3, 1, 2, {'a', 'b', 0, S}},
        {"terminated, one unit of room", "abc", true, 1, 1, 0, {0, S}},
        {"terminated, empty, room", "", true, 1, 0, 0, {0, S}},
        {"terminated, empty, no room", "", true, 0, 0, -1, {S}},
        {"terminated, empty, no room, truncated", "", true, 0, 1, 0, {S}},
        {"terminated, pair and terminator", "a\xF0\x9F\x98\x80", true, 4, 0, 3, {'a', 0xD83D, 0xDE00, 0, S}},
        {"terminated, pair without terminator room", "a\xF0\x9F\x98\x80", true, 3, 0, -1, {}},
        {"terminated, pair dropped, truncated", "a\xF0\x9F\x98\x80", true, 3, 1, 1, {'a', 0, S}},
        {"terminated, replacement at the edge", "ab\xFF", true, 3, 1, 2, {'a', 'b', 0, S}},
    };
    for (const CapacityCase &c : cases) {
        SCOPED_TRACE(c.name);
        To16 r = to16(c.in, c.terminated, c.capacity, '?', c.truncate);
        EXPECT_EQ(r.result, c.result);
        // Makes sure the range copied on the next line lies within the buffer.
        ASSERT_LE(c.out.size(), r.out.size());
        EXPECT_EQ(U16(r.out.begin(), r.out.begin() + c.out.size()), c.out);
    }
}

TEST(Utf8ToUtf16, NullOutputCountsWithoutBound) {
    EXPECT_EQ(count16("a\xF0\x9F\x98\x80", false, '?'), 3);
    EXPECT_EQ(count16("a\xF0\x9F\x98\x80", true, '?'), 3);
    // A long input shows that counting is not cut by the capacity of 0 or by some internal buffer
    // size.
    EXPECT_EQ(count16(std::string(100000, 'x'), false, '?'), 100000);
    // A null input is empty.
    lumo_char16 out[2] = {kSentinel16, kSentinel16};
    // The claimed length of 5 is ignored for a null pointer, so nothing is read and the output is
    // just a terminator.
    EXPECT_EQ(lumo_utf8_to_utf16(out, 2, nullptr, 5, '?', 0), 0);
    EXPECT_EQ(out[0], 0);
}

// ---------------------------------------------------------------------------------------------------------
// UTF-16 to UTF-8

struct To8 {
    // In bytes, with the codes -1 and -2 as in the other direction. Unlike there, a
    // zero-terminated input has its terminator included in the count.
    int32_t result;
    std::string out;
};

// The counterpart of to16 with the same sentinels behind the capacity. There is no replacement
// argument, because this direction fails on unpaired surrogates.
To8 to8(const U16 &text, bool terminated, int32_t capacity, int32_t truncate) {
    // Works on a copy, so that a terminator can be added without changing the caller's text.
    U16 in = text;
    if (terminated) in.push_back(0);
    To8 r;
    r.out.assign((size_t)std::max(capacity, 0) + 4, kSentinel8);
    r.result = lumo_utf16_to_utf8(&r.out[0], capacity, in.data(), terminated ? -1 : (int32_t)text.size(), truncate);
    for (size_t i = (size_t)std::max(capacity, 0); i < r.out.size(); i++)
        EXPECT_EQ(r.out[i], kSentinel8) << "write past capacity " << capacity << " at " << i;
    return r;
}

TEST(Utf16ToUtf8, EncodesEveryLength) {
    // The values sit on both sides of each change in encoded length: 0x7F and 0x80, 0x7FF and
    // 0x800, 0xFFFF and the first pair. 0xD7FF and 0xE000 enclose the surrogates and must still
    // encode as ordinary units.
    struct Case {
        U16 in;
        std::string out;
    } cases[] = {
        {{}, ""},
        {{'a', 'b', 'c'}, "abc"},
        {{0x7F}, "\x7F"},
        {{0x80}, "\xC2\x80"},
        {{0xE9}, "\xC3\xA9"},
        {{0x7FF}, "\xDF\xBF"},
        {{0x800}, "\xE0\xA0\x80"},
        {{0x20AC}, "\xE2\x82\xAC"},
        {{0xD7FF}, "\xED\x9F\xBF"},
        {{0xE000}, "\xEE\x80\x80"},
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {{'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'z'}, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex_of(c.out));
        To8 counted = to8(c.in, false, 64, 0);
        ASSERT_EQ(counted.result, (int32_t)c.out.size());
        EXPECT_EQ(counted.out.substr(0, c.out.size()), c.out);
        // Counted input still gets a terminator when there is room, but it is not part of the
        // result.
        EXPECT_EQ(counted.out[c.out.size()], 0);
        To8 terminated = to8(c.in, true, 64, 0);
        ASSERT_EQ(terminated.result, (int32_t)c.out.size() + 1) << "the terminator is counted";
        // Compares one byte more than the text, so the counted terminator has to be in the output
        // too.
        EXPECT_EQ(terminated.out.substr(0, c.out.size() + 1), c.out + std::string(1, '\0'));
        EXPECT_EQ(lumo_utf16_to_utf8(nullptr, 0, c.in.data(), (int32_t)c.in.size(), 0), counted.result);
        // The temporary vector lives until the end of the full expression, so its data stays valid
        // during the call.
        EXPECT_EQ(lumo_utf16_to_utf8(nullptr, 0, u16z(std::u16string(c.in.begin(), c.in.end())).data(), -1, 0),
                  terminated.result);
    }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesFail) {
    struct Case {
        const char *name;
        U16 in;
    } cases[] = {
        {"lone low", {0xDC00}},
        {"lone high at the end", {'a', 0xD800}},
        {"high then ascii", {0xD800, 'a'}},
        {"two highs", {0xD800, 0xD800, 0xDC00}},
        {"low then high", {0xDC00, 0xD800}},
        {"lone low after a pair", {0xD83D, 0xDE00, 0xDE00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool terminated : {false, true}) {
            EXPECT_EQ(to8(c.in, terminated, 64, 0).result, -2);
            // As when reading UTF-8, allowing truncation does not hide invalid input.
            EXPECT_EQ(to8(c.in, terminated, 64, 1).result, -2);
        }
        // Counting checks the pairing as well, so a caller that measures first learns of the error
        // before allocating.
        EXPECT_EQ(lumo_utf16_to_utf8(nullptr, 0, c.in.data(), (int32_t)c.in.size(), 0), -2);
    }
    // A pair cut by the counted length is a high surrogate at the end.
    const U16 pair = {0xD83D, 0xDE00};
    char out[8];
    // The low half is present in the buffer but lies beyond the length, so it must not be used to
    // complete the pair.
    EXPECT_EQ(lumo_utf16_to_utf8(out, 8, pair.data(), 1, 0), -2);
}

TEST(Utf16ToUtf8, CapacityTruncationAndTerminators) {
    const char S = kSentinel8;
    const U16 abe = {'a', 'b', 0x20AC};  // 5 bytes
    // The euro sign takes three bytes and is never split. Counted with 4 bytes of room, "ab"
    // leaves 2, so the result is 2 with a terminator behind it. Zero-terminated with 5 bytes, one
    // is kept for the terminator, the remaining 4 again hold only "ab", and the result is 3.
    // Expected strings with a zero inside are given an explicit length, since they would otherwise
    // end there.
    struct Case {
        const char *name;
        bool terminated;
        int32_t capacity, truncate, result;
        std::string out;
    } cases[] = {
        {"counted, exact fit: no terminator", false, 5, 0, 5, std::string("ab\xE2\x82\xAC") + S},
        {"counted, room for terminator", false, 6, 0, 5, std::string("ab\xE2\x82\xAC\0", 6)},
        {"counted, too small", false, 4, 0, -1, ""},
        {"counted, truncated before the sequence", false, 4, 1, 2, std::string("ab\0", 3) + S},
        {"counted, truncated, no room left", false, 2, 1, 2, std::string("ab") + S},
        {"counted, zero capacity", false, 0, 0, -1, std::string(1, S)},
        {"counted, zero capacity, truncated", false, 0, 1, 0, std::string(1, S)},
        {"terminated, fits", true, 6, 0, 6, std::string("ab\xE2\x82\xAC\0", 6) + S},
        {"terminated, terminator does not fit", true, 5, 0, -1, ""},
        {"terminated, truncated keeps the terminator", true, 5, 1, 3, std::string("ab\0", 3) + S},
        {"terminated, truncated to nothing", true, 1, 1, 1, std::string("\0", 1) + S},
        {"terminated, zero capacity", true, 0, 0, -1, std::string(1, S)},
        {"terminated, zero capacity, truncated", true, 0, 1, 0, std::string(1, S)},
        {"terminated, negative capacity", true, -3, 1, 0, std::string(1, S)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        To8 r = to8(abe, c.terminated, c.capacity, c.truncate);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    }
    // An empty zero-terminated text is its terminator.
    To8 r = to8({}, true, 1, 0);
    // The result is 1 and not 0 because the terminator counts, so with zero-terminated input a
    // result of 0 means that nothing was written.
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out[0], 0);
    // A four-byte sequence is never split.
    r = to8({'a', 0xD83D, 0xDE00}, false, 4, 1);
    // After the 'a' three bytes are left and the sequence needs four, so it is dropped and a
    // terminator follows the 'a'.
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out.substr(0, 2), std::string("a\0", 2));
}

// ---------------------------------------------------------------------------------------------------------
// Round trips

void append_utf16(U16 &v, uint32_t cp) {
    if (cp >= 0x10000) {
        // The offset from 0x10000 has 20 bits: the upper ten go into the high surrogate and the
        // lower ten into the low one. For 0x10FFFF both are 0x3FF, giving 0xDBFF and 0xDFFF.
        v.push_back((lumo_char16)(0xD800 + ((cp - 0x10000) >> 10)));
        v.push_back((lumo_char16)(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        v.push_back((lumo_char16)cp);
    }
}

// Each byte after the first carries six bits, and the first carries the rest. For 0x20AC these are
// 2, 2 and 0x2C, giving E2 82 AC.
void append_utf8(std::string &s, uint32_t cp) {
    if (cp < 0x80) {
        s += (char)cp;
    } else if (cp < 0x800) {
        s += (char)(0xC0 | (cp >> 6)), s += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += (char)(0xE0 | (cp >> 12)), s += (char)(0x80 | ((cp >> 6) & 0x3F)), s += (char)(0x80 | (cp & 0x3F));
    } else {
        s += (char)(0xF0 | (cp >> 18)), s += (char)(0x80 | ((cp >> 12) & 0x3F));
        s += (char)(0x80 | ((cp >> 6) & 0x3F)), s += (char)(0x80 | (cp & 0x3F));
    }
}

// Picks the encoded length first and then a value within it, so that all four lengths are equally
// common. A uniform draw over all code points would give almost only four-byte sequences.
uint32_t random_code_point(std::mt19937 &rng) {
    switch (rng() % 4) {
    // Starts at 1 because a zero would end the text early in the zero-terminated half of the round
    // trip.
    case 0: return 1 + rng() % 0x7F;
    case 1: return 0x80 + rng() % (0x800 - 0x80);
    case 2: {
        uint32_t cp;
        // Surrogates are drawn again, since alone they are not valid UTF-16 and the conversion
        // would fail with -2.
        do cp = 0x800 + rng() % (0x10000 - 0x800);
        while (cp >= 0xD800 && cp <= 0xDFFF);
        return cp;
    }
    // Covers 0x10000 up to and including 0x10FFFF.
    default: return 0x10000 + rng() % 0x100000;
    }
}

TEST(UtfRoundTrip, RandomValidUtf16ThroughUtf8AndBack) {
    // A fixed seed makes a failing iteration repeatable.
    std::mt19937 rng(12345);
    for (int iteration = 0; iteration < 500; iteration++) {
        U16 text;
        std::string reference;
        // From 0 to 39 characters, so empty texts take part as well.
        int32_t count = (int32_t)(rng() % 40);
        for (int32_t i = 0; i < count; i++) {
            uint32_t cp = random_code_point(rng);
            append_utf16(text, cp);
            append_utf8(reference, cp);
        }
        SCOPED_TRACE(iteration);
        // Measures first and then writes into a buffer of exactly that size, the way callers are
        // expected to use the pair of calls.
        int32_t bytes8 = lumo_utf16_to_utf8(nullptr, 0, text.data(), (int32_t)text.size(), 0);
        ASSERT_EQ(bytes8, (int32_t)reference.size());
        std::vector<char> utf8((size_t)bytes8);
        ASSERT_EQ(lumo_utf16_to_utf8(utf8.data(), bytes8, text.data(), (int32_t)text.size(), 0), bytes8);
        // Compared with the separately encoded text, since two conversions with matching mistakes
        // could still agree with each other.
        ASSERT_EQ(std::string(utf8.begin(), utf8.end()), reference);

        // A replacement of -1 makes any sequence that the library encoded wrongly fail here
        // instead of being patched over.
        int32_t units = lumo_utf8_to_utf16(nullptr, 0, utf8.data(), bytes8, -1, 0);
        ASSERT_EQ(units, (int32_t)text.size());
        U16 back((size_t)units);
        // The capacity equals the number of units, so no terminator is written and none is needed.
        ASSERT_EQ(lumo_utf8_to_utf16(back.data(), units, utf8.data(), bytes8, -1, 0), units);
        EXPECT_EQ(back, text);
        EXPECT_EQ(lumo_utf8_equals_utf16(utf8.data(), bytes8, text.data(), (int32_t)text.size()), 0);

        // Zero-terminated on both sides, into buffers of exactly the size needed.
        U16 textz = text;
        textz.push_back(0);
        std::vector<char> utf8z((size_t)bytes8 + 1);
        ASSERT_EQ(lumo_utf16_to_utf8(utf8z.data(), bytes8 + 1, textz.data(), -1, 0), bytes8 + 1);
        U16 backz((size_t)units + 1);
        // This direction returns the units without the terminator, although the buffer must have
        // room for it. The call above includes it in its result.
        ASSERT_EQ(lumo_utf8_to_utf16(backz.data(), units + 1, utf8z.data(), -1, -1, 0), units);
        EXPECT_EQ(backz, textz);
        EXPECT_EQ(lumo_utf8_equals_utf16(utf8z.data(), -1, textz.data(), -1), 0);
    }
}

TEST(UtfRoundTrip, RandomBytesStayWithinInputAndCapacity) {
    std::mt19937 rng(777);
    // Values at the edges of the lead and continuation ranges. Uniform random bytes would seldom
    // form sequences that are almost valid.
    const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                   0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0xA0, 0x9F};
    for (int iteration = 0; iteration < 2000; iteration++) {
        // From 0 to 11 bytes, long enough for several sequences and for one that is cut off at the
        // end.
        std::vector<char> in(rng() % 12);
        // Half of the bytes come from the list and half from the full range.
        for (char &b : in) b = (char)(rng() % 2 ? interesting[rng() % sizeof interesting] : rng() % 256);
        const int32_t length = (int32_t)in.size();
        const int32_t counted = lumo_utf8_to_utf16(nullptr, 0, in.data(), length, 0xFFFD, 0);
        // With a replacement given no input is invalid, so a negative count would be an error.
        ASSERT_GE(counted, 0);
        // One to three bytes give at most one unit and four bytes give two, so a buffer with one
        // unit for each input byte is always large enough.
        ASSERT_LE(counted, length) << "never more units than bytes";
        // The complete conversion, against which every truncated one is compared below.
        U16 full((size_t)counted + 1);
        ASSERT_EQ(lumo_utf8_to_utf16(full.data(), counted + 1, in.data(), length, 0xFFFD, 0), counted);
        // Tries every capacity from nothing up to an exact fit, so a cut falls at each possible
        // place, including the middle of a pair.
        for (int32_t capacity = 0; capacity <= counted; capacity++) {
            std::vector<lumo_char16> storage((size_t)capacity + 1);  // a real buffer even for capacity 0
            U16 out(storage.begin(), storage.begin() + capacity);
            int32_t r = lumo_utf8_to_utf16(storage.data(), capacity, in.data(), length, 0xFFFD, 1);
            out.assign(storage.begin(), storage.begin() + capacity);
            // Truncation drops at most a pair that does not fit, and keeps a prefix of the whole result.
            ASSERT_LE(r, capacity);
            // For 'a' and a pair, 3 units in all, a capacity of 2 gives only 1, because half a
            // pair is never written. With the full capacity nothing may be missing.
            ASSERT_GE(r, capacity == counted ? counted : capacity - 1);
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + r, full.begin()));
            if (capacity < counted) {
                // The same lack of room without permission to truncate has to be reported as -1.
                ASSERT_EQ(lumo_utf8_to_utf16(storage.data(), capacity, in.data(), length, 0xFFFD, 0), -1);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Comparison

TEST(Utf8EqualsUtf16, ResultsForEqualityAndPrefixes) {
    struct Case {
        const char *name;
        std::string utf8;
        U16 utf16;
        // Zero means equal, and 1 means that the UTF-16 text ended while the UTF-8 still had bytes
        // left. Every other difference is -1, even "xb" against "ab", so the result cannot be used
        // for sorting. A pair matches only its four-byte form, not two surrogates encoded
        // separately.
        int32_t result;
    } cases[] = {
        {"same", "ab", {'a', 'b'}, 0},
        {"utf-16 is a proper prefix", "abc", {'a', 'b'}, 1},
        {"utf-8 is shorter", "ab", {'a', 'b', 'c'}, -1},
        {"both empty", "", {}, 0},
        {"empty utf-16", "a", {}, 1},
        {"empty utf-8", "", {'a'}, -1},
        {"differ in the last unit", "ab", {'a', 'x'}, -1},
        {"differ at the start", "xb", {'a', 'b'}, -1},
        {"two-byte", "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}, 0},
        {"three-byte", "\xE2\x82\xAC", {0x20AC}, 0},
        {"pair", "x\xF0\x9F\x98\x80y", {'x', 0xD83D, 0xDE00, 'y'}, 0},
        {"utf-8 ends inside a sequence", "a\xC3", {'a', 0xE9}, -1},
        {"prefix ends inside a character of the utf-8", "a\xC3\xA9", {'a'}, 1},
        {"lone surrogate against its three-byte form", "\xED\xA0\x80", {0xD800}, 0},
        {"pair against separately encoded surrogates", "\xED\xA0\xBD\xED\xB8\x80", {0xD83D, 0xDE00}, -1},
        {"same value, different bytes", "\xC3\xA9", {0xE8}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The four calls below combine counted and zero-terminated forms on either side, since
        // each text finds its end independently of the other.
        std::vector<char> in8 = bytes(c.utf8);
        EXPECT_EQ(lumo_utf8_equals_utf16(in8.data(), (int32_t)in8.size(), c.utf16.data(), (int32_t)c.utf16.size()),
                  c.result);
        std::vector<char> in8z = bytesz(c.utf8);
        U16 in16z = c.utf16;
        in16z.push_back(0);
        EXPECT_EQ(lumo_utf8_equals_utf16(in8z.data(), -1, in16z.data(), -1), c.result);
        EXPECT_EQ(lumo_utf8_equals_utf16(in8.data(), (int32_t)in8.size(), in16z.data(), -1), c.result);
        EXPECT_EQ(lumo_utf8_equals_utf16(in8z.data(), -1, c.utf16.data(), (int32_t)c.utf16.size()), c.result);
    }
}

TEST(Utf8EqualsUtf16, LengthsBoundBothTexts) {
    // Zero units and zero bytes compare as characters in counted texts.
    std::vector<char> a0 = {'a', 0};
    U16 ua0 = {'a', 0};
    EXPECT_EQ(lumo_utf8_equals_utf16(a0.data(), 2, ua0.data(), 2), 0);
    // The UTF-8 ends after the 'a' while the counted UTF-16 still holds a zero unit, so the UTF-8
    // is the shorter text.
    EXPECT_EQ(lumo_utf8_equals_utf16(a0.data(), -1, ua0.data(), 2), -1) << "the terminator ends the utf-8";
    // The reverse case: the UTF-16 ends at its zero and the counted UTF-8 has one byte left, which
    // makes the UTF-16 a proper prefix.
    EXPECT_EQ(lumo_utf8_equals_utf16(a0.data(), 2, ua0.data(), -1), 1);
    // Lengths shorter than the buffers cut both texts.
    std::vector<char> abc = {'a', 'b', 'c'};
    U16 uabc = {'a', 'b', 'c'};
    EXPECT_EQ(lumo_utf8_equals_utf16(abc.data(), 2, uabc.data(), 2), 0);
    // Only the first unit counts, so the UTF-16 is "a" and a proper prefix of "abc".
    EXPECT_EQ(lumo_utf8_equals_utf16(abc.data(), 3, uabc.data(), 1), 1);
    // A pair cut by the UTF-16 length is a lone high surrogate.
    U16 pair = {0xD83D, 0xDE00};
    std::vector<char> high = bytes("\xED\xA0\xBD");
    // The low surrogate behind the cut is not looked at, so the high one is compared in its own
    // three-byte form.
    EXPECT_EQ(lumo_utf8_equals_utf16(high.data(), 3, pair.data(), 1), 0);
    // Null texts are empty.
    EXPECT_EQ(lumo_utf8_equals_utf16(nullptr, -1, nullptr, -1), 0);
    EXPECT_EQ(lumo_utf8_equals_utf16(abc.data(), 3, nullptr, 0), 1);
}

// ---------------------------------------------------------------------------------------------------------
// White space

TEST(EsWhitespace, ExactlyTheListedUnits) {
    // Built as a table over all 65536 units, so the sweep finds a unit accepted by mistake as well
    // as one that is missing.
    std::vector<bool> expected(65536, false);
    for (uint32_t u : {9, 10, 11, 12, 13, 32, 160, 0x1680, 0x180E, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        expected[u] = true;
    for (uint32_t u = 0x2000; u <= 0x200A; u++) expected[u] = true;
    for (uint32_t u = 0; u < 65536; u++)
        ASSERT_EQ(lumo_is_es_whitespace((lumo_char16)u) != 0, expected[u]) << std::hex << u;
    // The sweep already covers these three. They are named because other definitions of white
    // space include some of them, and number parsing depends on their being refused.
    EXPECT_FALSE(lumo_is_es_whitespace(0xFEFF));
    EXPECT_FALSE(lumo_is_es_whitespace(0x85));
    EXPECT_FALSE(lumo_is_es_whitespace(0x200B));
}

TEST(EsWhitespace, SkipStopsAtTheFirstOtherUnitOrTheEnd) {
    U16 t = u16(u"\t\u3000 \u2028x y");
    // The tab, U+3000, the space and U+2028 are skipped. The space after the 'x' is not reached.
    EXPECT_EQ(lumo_skip_es_whitespace(t.data(), t.data() + t.size()), t.data() + 4);
    // Only white space lies before the end pointer, so the end itself is returned and the unit
    // there is not examined.
    EXPECT_EQ(lumo_skip_es_whitespace(t.data(), t.data() + 2), t.data() + 2);
    EXPECT_EQ(lumo_skip_es_whitespace(t.data(), t.data()), t.data());
    U16 bom = u16(u"\uFEFF 1");
    EXPECT_EQ(lumo_skip_es_whitespace(bom.data(), bom.data() + bom.size()), bom.data());
}

// ---------------------------------------------------------------------------------------------------------
// Numbers

struct NumberCase {
    std::u16string text;
    // Zero demands that nothing but white space follows the number. Non-zero lets the parser stop
    // at the first unit that does not belong to it.
    int32_t allow_trailing;
    int32_t ok;
    // Compared only when the parse succeeds; what a failed parse leaves in the value is not
    // checked.
    double value;
    int32_t end;  // offset of the end position on success
};

using Parser = int32_t (*)(const lumo_char16 *, int32_t, const lumo_char16 **, double *, int32_t);

void check_number_cases(Parser parse, const std::vector<NumberCase> &cases) {
    for (const NumberCase &c : cases) {
        // Narrowed for the trace message only, so units beyond one byte show up as other
        // characters there.
        std::string printable(c.text.begin(), c.text.end());
        SCOPED_TRACE("\"" + printable + "\" trailing " + std::to_string(c.allow_trailing));
        U16 in = u16(c.text);  // exactly the text, no terminator
        // An impossible address, so the check after a failure shows that the parser really set the
        // end to the start of the text.
        const lumo_char16 *end = reinterpret_cast<const lumo_char16 *>(1);
        double value = -12345.0;
        int32_t ok = parse(in.data(), (int32_t)in.size(), &end, &value, c.allow_trailing);
        ASSERT_EQ(ok, c.ok);
        if (ok) {
            // NaN compares unequal even to itself, and the two zeros compare equal, so both need
            // their own check. For zero the sign has to match too.
            if (std::isnan(c.value))
                EXPECT_TRUE(std::isnan(value));
            else if (c.value == 0)
                EXPECT_TRUE(value == 0 && std::signbit(value) == std::signbit(c.value)) << value;
            else
                EXPECT_DOUBLE_EQ(value, c.value);
            EXPECT_EQ(end - in.data(), c.end);
        } else {
            EXPECT_EQ(end, in.data()) << "failure leaves the end at the start";
        }
        // The end position is optional, and leaving it out must not change the verdict.
        EXPECT_EQ(parse(in.data(), (int32_t)in.size(), nullptr, &value, c.allow_trailing), c.ok) << "null end";
    }
}

TEST(ParseHexNumber, Grammar) {
    // Without trailing text allowed, white space after the digits is consumed: "  0xff  " ends at
    // 8. With it allowed the end lies right behind the digits, at 6. No sign is accepted, and "0x"
    // without a digit fails either way. Twenty digits f are 2^80 - 1, which rounds to 2^80, and
    // 300 of them need 1200 bits, more than a double can hold, so the value is infinity.
    check_number_cases(lumo_parse_hex_number, {
        {u"0x1F", 0, 1, 31, 4},
        {u"0X1f", 0, 1, 31, 4},
        {u"0xABCDEF", 0, 1, 0xABCDEF, 8},
        {u"0x0", 0, 1, 0, 3},
        {u"0x", 0, 0, 0, 0},
        {u"0x", 1, 0, 0, 0},
        {u"0x ", 0, 0, 0, 0},
        {u"1F", 0, 0, 0, 0},
        {u"x1F", 0, 0, 0, 0},
        {u"0", 0, 0, 0, 0},
        {u"", 0, 0, 0, 0},
        {u"  ", 0, 0, 0, 0},
        {u"-0x10", 0, 0, 0, 0},
        {u"+0x10", 0, 0, 0, 0},
        {u"0 x10", 0, 0, 0, 0},
        {u"  0xff  ", 0, 1, 255, 8},
        {u"  0xff  ", 1, 1, 255, 6},
        {u"\u3000\t0x1\u2028", 0, 1, 1, 6},
        {u"\u3000\t0x1\u2028", 1, 1, 1, 5},
        {u"0xffg", 0, 0, 0, 0},
        {u"0xffg", 1, 1, 255, 4},
        {u"0x10 z", 0, 0, 0, 0},
        {u"0x10 z", 1, 1, 16, 4},
        {u"0x1.5", 0, 0, 0, 0},
        {u"\uFEFF0x1", 0, 0, 0, 0},
        {u"0xffffffffffffffffffff", 0, 1, std::ldexp(1.0, 80), 22},
        {u"0x" + std::u16string(300, u'f'), 0, 1, HUGE_VAL, 302},
    });
}

TEST(ParseHexNumber, LengthBoundsTheText) {
    U16 t = u16(u"0x1F");
    double v = 0;
    const lumo_char16 *end = nullptr;
    // Only "0x1" is within the length, so the value is 1 although an F follows in the buffer.
    EXPECT_EQ(lumo_parse_hex_number(t.data(), 3, &end, &v, 0), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(end, t.data() + 3);
    // The prefix with its digit cut off is a failure, and allowing trailing text does not turn it
    // into a plain 0.
    EXPECT_EQ(lumo_parse_hex_number(t.data(), 2, &end, &v, 1), 0);
    EXPECT_EQ(lumo_parse_hex_number(t.data(), 1, &end, &v, 1), 0);
    EXPECT_EQ(lumo_parse_hex_number(t.data(), 0, &end, &v, 1), 0);
    EXPECT_EQ(lumo_parse_hex_number(t.data(), -1, &end, &v, 1), 0);
    // Null is refused before anything is read, in spite of the length of 4.
    EXPECT_EQ(lumo_parse_hex_number(nullptr, 4, &end, &v, 1), 0);
}

TEST(ParseDecimalNumber, Grammar) {
    // Negative zero is equal to zero in a comparison, so the helper tells the two apart by the
    // sign bit.
    const double nz = -0.0;
    // An exponent sign or letter without digits fails even when trailing text is allowed, so "1e"
    // is not read as 1. A lone point counts as zero, and "-." as negative zero. Digits and
    // exponent must be combined before the range is judged: 1 with 400 zeros and e-999 is 10^-599
    // and becomes 0, while 400 zeros after the point followed by 1e401 give exactly 1.
    check_number_cases(lumo_parse_decimal_number, {
        {u" -12.5e2 ", 0, 1, -1250, 9},
        {u"1e", 0, 0, 0, 0},
        {u"1e", 1, 0, 0, 0},
        {u"1e5x", 0, 0, 0, 0},
        {u"1e5x", 1, 1, 100000, 3},
        {u".5", 0, 1, 0.5, 2},
        {u".", 0, 1, 0, 1},
        {u"-.", 0, 1, nz, 2},
        {u"-0", 0, 1, nz, 2},
        {u"+0", 0, 1, 0, 2},
        {u"-0.0e5", 0, 1, nz, 6},
        {u"+1", 0, 1, 1, 2},
        {u"+", 0, 0, 0, 0},
        {u"-", 1, 0, 0, 0},
        {u"", 0, 0, 0, 0},
        {u" \t\n", 0, 0, 0, 0},
        {u"1.", 0, 1, 1, 2},
        {u"1.5", 0, 1, 1.5, 3},
        {u"00012", 0, 1, 12, 5},
        {u"123.456", 0, 1, 123.456, 7},
        {u"1e+2", 0, 1, 100, 4},
        {u"1E-2", 0, 1, 0.01, 4},
        {u"2.5E3", 0, 1, 2500, 5},
        {u"1e+", 0, 0, 0, 0},
        {u"1e-", 1, 0, 0, 0},
        {u"1ex", 1, 0, 0, 0},
        {u"e5", 0, 0, 0, 0},
        {u".e5", 0, 1, 0, 3},
        {u"abc", 1, 0, 0, 0},
        {u"x1", 1, 0, 0, 0},
        {u"--1", 0, 0, 0, 0},
        {u"+-1", 0, 0, 0, 0},
        {u"1 2", 0, 0, 0, 0},
        {u"1 2", 1, 1, 1, 1},
        {u"12abc", 1, 1, 12, 2},
        {u"1.2.3", 1, 1, 1.2, 3},
        {u"1.2.3", 0, 0, 0, 0},
        {u"Infinity", 0, 0, 0, 0},
        {u"0x10", 0, 0, 0, 0},
        {u"0x10", 1, 1, 0, 1},
        {u"\t\n 7 \r", 0, 1, 7, 6},
        {u"\u00A07\u3000", 0, 1, 7, 3},
        {u"\uFEFF1", 0, 0, 0, 0},
        {u"1e400", 0, 1, HUGE_VAL, 5},
        {u"-1e400", 0, 1, -HUGE_VAL, 6},
        {u"1e-400", 0, 1, 0, 6},
        {u"0e400", 0, 1, 0, 5},
        {u"-0e999", 0, 1, nz, 6},
        {u"1e99999999999999", 0, 1, HUGE_VAL, 16},
        {u"1e-99999999999999", 0, 1, 0, 17},
        {u"1" + std::u16string(400, u'0'), 0, 1, HUGE_VAL, 401},
        {u"1" + std::u16string(400, u'0') + u"e-999", 0, 1, 0, 406},
        {u"0." + std::u16string(400, u'0') + u"1e401", 0, 1, 1, 407},
        {u"0.1" + std::u16string(400, u'0'), 0, 1, 0.1, 403},
        {u"0." + std::u16string(400, u'3'), 0, 1, 1.0 / 3, 402},
    });
}

// The nearest double to the decimal value, ties to even, however long the text: the C library's strtod
// (correctly rounded) is the oracle, beside values written as their bits.
TEST(ParseDecimalNumber, ReadsTheNearestDouble) {
    auto parsed = [](const std::string &text) {
        U16 in(text.begin(), text.end());
        // Starts at a value that no input here produces, since none of the texts has a sign.
        double value = -1;
        EXPECT_EQ(lumo_parse_decimal_number(in.data(), (int32_t)in.size(), nullptr, &value, 0), 1) << text;
        return value;
    };
    // Compares the bits, so a result one step off or a zero with the wrong sign does not pass.
    auto same = [](double a, double b) { return memcmp(&a, &b, sizeof a) == 0; };
    // Doubles at this size are 2 apart, so the text lies between ...992 and ...994. The tie goes
    // to ...992, whose last mantissa bit is zero.
    const std::string halfway = "9007199254740993";  // 2^53 + 1, halfway between two doubles
    // The long cases put one non-zero digit a thousand places behind the tie, which must tip the
    // result up to ...994. A parser that dropped digits after some fixed count would give ...992.
    // The pair around 2.47e-324 does the same at the lower end, between zero and the least
    // denormal.
    struct Case {
        std::string text;
        double expected;
    } cases[] = {
        {"4.9e-324", 0x1p-1074},
        {"2.4703282292062328e-324", 0x1p-1074},  // just above half the least denormal
        {"2.4703282292062327e-324", 0.0},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"1.7976931348623157e308", DBL_MAX},
        {"1.7976931348623158e308", DBL_MAX},
        {"1.7976931348623159e308", HUGE_VAL},
        {"123456789012345678901234567890", 0x1.8ee90ff6c373ep+96},
        {"0.1", 0x1.999999999999ap-4},
        {"0.3", 0x1.3333333333333p-2},
        {halfway, 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        {halfway + "." + std::string(1000, '0') + "1", 9007199254740994.0},
        {halfway + std::string(900, '0') + "1e-901", 9007199254740994.0},
        {"0." + std::string(2000, '0') + halfway + "e2016", 9007199254740992.0},
        {std::string(3000, '0') + "1e-5", 1e-5},
        {"1e-400", 0.0},
    };
    for (const Case &c : cases) {
        double v = parsed(c.text);
        // Checks against the written bits first and then against strtod, so a mistake in either
        // reference shows up by itself.
        EXPECT_TRUE(same(v, c.expected)) << c.text.substr(0, 60) << ": " << v << " for " << c.expected;
        EXPECT_TRUE(same(v, std::strtod(c.text.c_str(), nullptr))) << c.text.substr(0, 60);
    }
    // Long and short random texts, with and without a point and an exponent, as strtod reads them.
    std::mt19937_64 random(20240611);
    for (int32_t i = 0; i < 4000; i++) {
        std::string text;
        // Every fourth text has up to 900 digits, the others up to 25, so both quick and very long
        // conversions are exercised.
        int32_t digits = 1 + (int32_t)(random() % (i % 4 == 0 ? 900 : 25));
        for (int32_t d = 0; d < digits; d++) text.push_back((char)('0' + random() % 10));
        // The position is below the text's size, so the point may come first but never after the
        // last digit.
        if (random() % 2) text.insert(text.begin() + (long)(random() % text.size()), '.');
        // Exponents run from -350 to 349, far enough for overflow to infinity and underflow to
        // zero.
        if (random() % 2) text += "e" + std::to_string((int32_t)(random() % 700) - 350);
        double v = parsed(text);
        ASSERT_TRUE(same(v, std::strtod(text.c_str(), nullptr))) << text << ": " << v;
    }
}

TEST(ParseDecimalNumber, LengthBoundsTheText) {
    U16 t = u16(u"12345e5");
    double v = 0;
    const lumo_char16 *end = nullptr;
    // Only "123" lies within the length. The digits behind it must not affect the value or the
    // end.
    EXPECT_EQ(lumo_parse_decimal_number(t.data(), 3, &end, &v, 0), 1);
    EXPECT_EQ(v, 123);
    EXPECT_EQ(end, t.data() + 3);
    EXPECT_EQ(lumo_parse_decimal_number(t.data(), 6, &end, &v, 1), 0) << "12345e cut before the digit";
    EXPECT_EQ(lumo_parse_decimal_number(t.data(), 0, &end, &v, 1), 0);
    EXPECT_EQ(lumo_parse_decimal_number(t.data(), -1, &end, &v, 1), 0);
    // Null is refused whatever length is given, and so are zero and negative lengths.
    EXPECT_EQ(lumo_parse_decimal_number(nullptr, 3, &end, &v, 1), 0);
    U16 sign = u16(u"-5");
    EXPECT_EQ(lumo_parse_decimal_number(sign.data(), 1, &end, &v, 1), 0) << "a sign with nothing after it";
}

TEST(Wcstol, DigitsSignsBasesAndSaturation) {
    // Bases below 2 act as 2, so "101" gives 5, and bases above 36 act as 36, where "zz" is 35 *
    // 36 + 35 = 1295. On overflow the value stays at the limit, but the remaining digits are still
    // consumed: "99999999999xyz" ends at 11. Leading white space and a 0x prefix are not accepted,
    // so "0x1A" is 0 with the end at the x. Without any digit the end is the start of the text,
    // even after a sign.
    struct Case {
        std::u16string text;
        int32_t base;
        int32_t value;
        int32_t end;
    } cases[] = {
        {u"zz", 36, 1295, 2},
        {u"ZZ", 36, 1295, 2},
        {u"99999999999", 10, INT32_MAX, 11},
        {u"-99999999999", 10, INT32_MIN, 12},
        {u"99999999999xyz", 10, INT32_MAX, 11},
        {u"2147483647", 10, INT32_MAX, 10},
        {u"2147483648", 10, INT32_MAX, 10},
        {u"-2147483647", 10, -2147483647, 11},
        {u"-2147483648", 10, INT32_MIN, 11},
        {u"-2147483649", 10, INT32_MIN, 11},
        {u"7fffffff", 16, INT32_MAX, 8},
        {u"80000000", 16, INT32_MAX, 8},
        {u"-80000000", 16, INT32_MIN, 9},
        {u"1111111111111111111111111111111", 2, INT32_MAX, 31},
        {u"101", 1, 5, 3},
        {u"101", 0, 5, 3},
        {u"101", -8, 5, 3},
        {u"1012", 2, 5, 3},
        {u"zz", 37, 1295, 2},
        {u"zz", 1000, 1295, 2},
        {u"FF", 16, 255, 2},
        {u"ff", 16, 255, 2},
        {u"fg", 16, 15, 1},
        {u"12a", 10, 12, 2},
        {u"0x1A", 16, 0, 1},
        {u"+7", 10, 7, 2},
        {u"-7", 10, -7, 2},
        {u"007", 10, 7, 3},
        {u"-0", 10, 0, 2},
        {u"-", 10, 0, 0},
        {u"+", 10, 0, 0},
        {u"", 10, 0, 0},
        {u" 5", 10, 0, 0},
        {u"abc", 10, 0, 0},
        {u"2", 2, 0, 0},
        {u"\uFF11", 10, 0, 0},
        {u"+-1", 10, 0, 0},
    };
    for (const auto &c : cases) {
        std::string printable(c.text.begin(), c.text.end());
        SCOPED_TRACE("\"" + printable + "\" base " + std::to_string(c.base));
        U16 in = u16z(c.text);
        const lumo_char16 *end = nullptr;
        EXPECT_EQ(lumo_wcstol(in.data(), &end, c.base), c.value);
        EXPECT_EQ(end - in.data(), c.end);
        // The end pointer is optional here too.
        EXPECT_EQ(lumo_wcstol(in.data(), nullptr, c.base), c.value);
    }
}

TEST(IsDigit16, OnlyAsciiDigits) {
    // Sweeps every unit, so digits of other scripts and full-width forms are shown to be refused.
    for (uint32_t u = 0; u < 65536; u++)
        ASSERT_EQ(lumo_is_digit16((lumo_char16)u) != 0, u >= '0' && u <= '9') << u;
}

// ---------------------------------------------------------------------------------------------------------
// Zero-terminated UTF-16 strings

TEST(WcsFunctions, LengthAndCopy) {
    U16 empty = u16z(u""), abc = u16z(u"abc\U0001F600");
    EXPECT_EQ(lumo_wcslen(empty.data()), 0u);
    // Counts units and not characters: three letters and one surrogate pair.
    EXPECT_EQ(lumo_wcslen(abc.data()), 5u);
    U16 dst(8, kSentinel16);
    lumo_char16 *end = lumo_wcscpy(dst.data(), abc.data());
    // The copy returns the address of the terminator it wrote, so a caller can append there
    // without measuring again.
    EXPECT_EQ(end, dst.data() + 5);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(U16(dst.begin(), dst.begin() + 6), abc);
    // Five units and the terminator fill indexes 0 to 5, so index 6 must be untouched.
    EXPECT_EQ(dst[6], kSentinel16);
    end = lumo_wcscpy(dst.data(), empty.data());
    EXPECT_EQ(end, dst.data());
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 'b') << "nothing past the terminator is written";
}

TEST(WcsFunctions, CompareIsUnsignedAndShorterIsLess) {
    struct Case {
        U16 a, b;
        // Exactly -1, 0 or 1, not merely the sign of a difference.
        int32_t result;
    } cases[] = {
        {{0}, {0}, 0},
        {{'a', 'b', 0}, {'a', 'b', 0}, 0},
        {{'a', 0}, {0}, 1},
        {{0}, {'a', 0}, -1},
        {{'a', 'b', 0}, {'a', 'b', 'c', 0}, -1},
        {{'a', 'b', 'c', 0}, {'a', 'b', 0}, 1},
        {{'a', 0}, {'z', 0}, -1},
        {{'z', 0}, {'a', 0}, 1},
        {{0xFFFF, 0}, {0x0001, 0}, 1},
        {{0x8000, 0}, {0x7FFF, 0}, 1},
        {{0xD83D, 0xDE00, 0}, {0xE000, 0}, -1},
    };
    // Units are compared as unsigned numbers, not as characters. U+1F600 therefore sorts below
    // U+E000, because its first unit is 0xD83D.
    for (const auto &c : cases) EXPECT_EQ(lumo_wcscmp(c.a.data(), c.b.data()), c.result);
}

TEST(WcsFunctions, FirstAndLastPositions) {
    // Each letter occurs twice, three places apart, so a search from the front and one from the
    // back have different answers.
    U16 t = u16z(u"abcabc\uFFFF");
    EXPECT_EQ(lumo_wcschr(t.data(), 'b'), t.data() + 1);
    EXPECT_EQ(lumo_wcsrchr(t.data(), 'b'), t.data() + 4);
    EXPECT_EQ(lumo_wcschr(t.data(), 'a'), t.data());
    EXPECT_EQ(lumo_wcsrchr(t.data(), 'a'), t.data() + 3);
    // The largest unit is an ordinary character here, not an end marker.
    EXPECT_EQ(lumo_wcschr(t.data(), 0xFFFF), t.data() + 6);
    EXPECT_EQ(lumo_wcsrchr(t.data(), 0xFFFF), t.data() + 6);
    EXPECT_EQ(lumo_wcschr(t.data(), 'x'), nullptr);
    EXPECT_EQ(lumo_wcsrchr(t.data(), 'x'), nullptr);
    // Searching for zero finds nothing, unlike the C library's wcschr, which would return the
    // terminator's address.
    EXPECT_EQ(lumo_wcschr(t.data(), 0), nullptr);
    EXPECT_EQ(lumo_wcsrchr(t.data(), 0), nullptr);
    U16 empty = u16z(u"");
    EXPECT_EQ(lumo_wcschr(empty.data(), 'a'), nullptr);
    EXPECT_EQ(lumo_wcsrchr(empty.data(), 'a'), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// swprintf

struct Printed {
    // The number of units the call reports, without the terminator.
    int32_t result;
    U16 text;  // up to the terminator
    // False when no zero lies within the capacity, which includes every capacity of zero or less.
    bool terminated;
};

// Runs one call into a buffer of `capacity` units followed by sentinels.
Printed print(int32_t capacity, const std::function<int32_t(lumo_char16 *, int32_t)> &call) {
    U16 buf((size_t)std::max(capacity, 0) + 4, kSentinel16);
    Printed p;
    p.result = call(buf.data(), capacity);
    for (size_t i = (size_t)std::max(capacity, 0); i < buf.size(); i++)
        EXPECT_EQ(buf[i], kSentinel16) << "write past capacity at " << i;
    // Looks for the first zero within the capacity. A result with zero units inside would be cut
    // short here, so such a case has to be checked without this helper.
    size_t n = 0;
    while (n < (size_t)std::max(capacity, 0) && buf[n] != 0) n++;
    p.terminated = n < (size_t)std::max(capacity, 0);
    p.text.assign(buf.begin(), buf.begin() + n);
    return p;
}

TEST(Swprintf, Directives) {
    // Static, so that the lambdas below can use these texts without capturing them.
    static const U16 abc = u16z(u"abc"), abcdef = u16z(u"abcdef"), euro = u16z(u"\u20AC\U0001F600");
    static const U16 f_plain = u16z(u"hello"), f_s = u16z(u"%s!"), f_S = u16z(u"[%S]"), f_d = u16z(u"%d"),
                     f_pct = u16z(u"100%%"), f_other = u16z(u"%x%q"), f_end = u16z(u"ab%"),
                     f_mix = u16z(u"%s=%d (%S)%%"), f_wide = u16z(u"\u00E9%s\U0001F600");
    const U16 with_zero = {'a', 0, 'b'};
    // %S takes two arguments, a length and then the text. A negative length means up to the
    // terminator, and a null text prints "(null)" whatever the length. A percent sign before any
    // other unit disappears and that unit is copied, so "%x%q" gives "xq". Numbers are passed as
    // int32_t because variable arguments are not converted to the type the directive reads.
    struct Case {
        const char *name;
        std::u16string expected;
        std::function<int32_t(lumo_char16 *, int32_t)> call;
    } cases[] = {
        {"plain", u"hello", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_plain.data()); }},
        {"%s", u"abc!", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_s.data(), abc.data()); }},
        {"%s null", u"(null)!",
         [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_s.data(), (const lumo_char16 *)nullptr); }},
        {"%S counted", u"[ab]",
         [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_S.data(), (int32_t)2, abcdef.data()); }},
        {"%S zero length", u"[]",
         [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_S.data(), (int32_t)0, abcdef.data()); }},
        {"%S negative length", u"[abcdef]",
         [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_S.data(), (int32_t)-1, abcdef.data()); }},
        {"%S null", u"[(null)]",
         [](lumo_char16 *o, int32_t c) {
             return lumo_swprintf(o, c, f_S.data(), (int32_t)5, (const lumo_char16 *)nullptr);
         }},
        {"%d zero", u"0", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_d.data(), (int32_t)0); }},
        {"%d negative", u"-42", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_d.data(), (int32_t)-42); }},
        {"%d max", u"2147483647", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_d.data(), INT32_MAX); }},
        {"%d min", u"-2147483648", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_d.data(), INT32_MIN); }},
        {"%%", u"100%", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_pct.data()); }},
        {"percent before another unit", u"xq", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_other.data()); }},
        {"percent at the end", u"ab", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_end.data()); }},
        {"mixed", u"abc=-7 (\u20AC)%",
         [](lumo_char16 *o, int32_t c) {
             // The arguments follow the order of the directives. The length 1 keeps only the euro
             // sign, so the pair after it in the text is left out.
             return lumo_swprintf(o, c, f_mix.data(), abc.data(), (int32_t)-7, (int32_t)1, euro.data());
         }},
        {"non-ascii units copied", u"\u00E9\u20AC\U0001F600\U0001F600",
         [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_wide.data(), euro.data()); }},
        {"null format", u"", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Printed p = print(64, c.call);
        EXPECT_EQ(p.text, u16(c.expected));
        // The result excludes the terminator, although the terminator takes up room in the buffer.
        EXPECT_EQ(p.result, (int32_t)c.expected.size());
        EXPECT_TRUE(p.terminated);
    }
    // A counted %S copies zero units inside its length.
    U16 out(8, kSentinel16);
    // Three counted units and the two brackets make 5. A copy that stopped at the zero would give
    // fewer.
    EXPECT_EQ(lumo_swprintf(out.data(), 8, f_S.data(), (int32_t)3, with_zero.data()), 5);
    EXPECT_EQ(U16(out.begin(), out.begin() + 6), (U16{'[', 'a', 0, 'b', ']', 0}));
}

TEST(Swprintf, CapacityStopsOutputAndAlwaysTerminates) {
    static const U16 f_plain = u16z(u"hello"), f_d = u16z(u"%d"), f_s = u16z(u"<%s>"), abcdef = u16z(u"abcdef");
    // One unit is always kept for the terminator, so 5 units hold only "hell". The result is the
    // number of units really written, not the length the full text would have had, as snprintf
    // reports. A number is cut like any other text: the least int32_t in 4 units becomes "-21".
    struct Case {
        const char *name;
        int32_t capacity;
        std::u16string expected;
        std::function<int32_t(lumo_char16 *, int32_t)> call;
    } cases[] = {
        {"exact", 6, u"hello", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_plain.data()); }},
        {"one short", 5, u"hell", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_plain.data()); }},
        {"three", 3, u"he", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_plain.data()); }},
        {"only the terminator", 1, u"", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_plain.data()); }},
        {"number cut", 4, u"-21", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_d.data(), INT32_MIN); }},
        {"sign only", 2, u"-", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_d.data(), (int32_t)-5); }},
        {"string cut", 4, u"<ab", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_s.data(), abcdef.data()); }},
        {"string exact", 9, u"<abcdef>", [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_s.data(), abcdef.data()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Printed p = print(c.capacity, c.call);
        EXPECT_EQ(p.text, u16(c.expected));
        EXPECT_EQ(p.result, (int32_t)c.expected.size());
        EXPECT_TRUE(p.terminated);
    }
    // No capacity (or no buffer): nothing is written at all.
    for (int32_t capacity : {0, -1}) {
        // The helper's sentinels start at index 0 for these capacities, so even a lone terminator
        // would be noticed.
        Printed p = print(capacity, [](lumo_char16 *o, int32_t c) { return lumo_swprintf(o, c, f_plain.data()); });
        EXPECT_EQ(p.result, 0);
    }
    // A null buffer gives 0 whatever capacity is claimed, so this function cannot be used to
    // measure a text.
    EXPECT_EQ(lumo_swprintf(nullptr, 10, f_plain.data()), 0);
}

}  // namespace
