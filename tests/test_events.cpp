// Event constructors: key filtering, cleared words, the null record and the record left alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "lumo.h"

namespace {

// Exercises the LumoEvent constructors by filling a record with garbage, calling one constructor
// on it and comparing all six words with an expected Words value. dirty() supplies the garbage,
// words_of() turns the record into a form that compares and prints, and kZero is what a rejected
// code must leave. The key and character tests take their inputs from codes_to_try(), and the key
// test judges them against accepted_keys(). No test changes anything shared, so their order does
// not matter.
struct Words {
    uint32_t type, flags;
    int32_t x, y, code, extra;
    bool operator==(const Words &o) const {
        return type == o.type && flags == o.flags && x == o.x && y == o.y && code == o.code && extra == o.extra;
    }
};

// Found by argument-dependent lookup when an EXPECT_EQ on Words fails; without it the failure
// would print raw bytes.
std::ostream &operator<<(std::ostream &os, const Words &w) {
    return os << "{type " << w.type << ", flags " << w.flags << ", x " << w.x << ", y " << w.y << ", code "
              << w.code << ", extra " << w.extra << "}";
}

// The braces fill Words by position. The last four members have the same type, so a swapped pair
// would still compile.
Words words_of(const LumoEvent &e) { return {e.type, e.flags, e.x, e.y, e.code, e.extra}; }

const Words kZero = {0, 0, 0, 0, 0, 0};

// A record full of garbage, so that every word a constructor must clear is seen to be cleared.
LumoEvent dirty() {
    LumoEvent e;
    // Each word becomes 0xA5A5A5A5, a value that none of the expected records contains, so a word
    // left unwritten always shows.
    memset(&e, 0xA5, sizeof e);
    return e;
}

// The accepted virtual-key codes, written out from their ranges.
std::set<int32_t> accepted_keys() {
    // Both ends of a pair are inclusive: {8, 9} adds two codes and {13, 13} adds one.
    const int32_t ranges[][2] = {{8, 9},    {13, 13},   {15, 18},   {20, 21},   {27, 27},  {32, 40},
                                 {45, 46},  {48, 57},   {65, 90},   {96, 126},  {186, 192}, {219, 222}};
    std::set<int32_t> keys;
    for (auto &r : ranges)
        for (int32_t c = r[0]; c <= r[1]; c++) keys.insert(c);
    return keys;
}

std::vector<int32_t> codes_to_try() {
    std::vector<int32_t> codes;
    for (int32_t c = -1; c <= 300; c++) codes.push_back(c);
    // 512 + 65, -256 + 65 and 65536 + 65 all have the low byte 65, an accepted key, so a filter
    // that cut the code to a byte before testing it would be caught.
    for (int32_t c : {INT_MAX, INT_MIN, 511, 512 + 65, -256 + 65, 65536 + 65}) codes.push_back(c);
    return codes;
}

TEST(EventRecord, LayoutIsSixWordsInOrder) {
    EXPECT_EQ(sizeof(LumoEvent), 24u);
    EXPECT_EQ(offsetof(LumoEvent, type), 0u);
    EXPECT_EQ(offsetof(LumoEvent, flags), 4u);
    EXPECT_EQ(offsetof(LumoEvent, x), 8u);
    EXPECT_EQ(offsetof(LumoEvent, y), 12u);
    EXPECT_EQ(offsetof(LumoEvent, code), 16u);
    EXPECT_EQ(offsetof(LumoEvent, extra), 20u);
}

TEST(EventConstructors, NullRecordIsIgnoredByEveryConstructor) {
    LumoMakeEventNone(nullptr);
    LumoMakeEventMouseMove(nullptr, 1, 2);
    LumoMakeEventMouseButton(nullptr, 1);
    LumoMakeEventActivate(nullptr, 12);
    LumoMakeEventMouseWheel(nullptr, -120);
    LumoMakeEventKey(nullptr, 10, 65, 0);
    // 300 is not an accepted key, so null goes through both the accepting and the rejecting case,
    // as 65 and 13 do for characters below.
    LumoMakeEventKey(nullptr, 10, 300, 0);
    LumoMakeEventChar(nullptr, 65);
    LumoMakeEventChar(nullptr, 13);
    LumoMakeEventResize(nullptr);
    LumoMakeEventMouseLeave(nullptr);
    LumoMakeEventFocusLost(nullptr);
    LumoMakeEventFocusGained(nullptr);
    SUCCEED();
}

TEST(EventConstructors, FixedRecordsClearEveryOtherWord) {
    struct Case {
        const char *name;
        void (*make)(LumoEvent *);
        uint32_t type;
    } cases[] = {
        {"None", LumoMakeEventNone, 0},
        {"Resize", LumoMakeEventResize, 14},
        {"MouseLeave", LumoMakeEventMouseLeave, 15},
        {"FocusLost", LumoMakeEventFocusLost, 16},
    };
    for (const Case &c : cases) {
        LumoEvent e = dirty();
        c.make(&e);
        // The parentheses around Words{...} are needed: the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        EXPECT_EQ(words_of(e), (Words{c.type, 0, 0, 0, 0, 0})) << c.name;
    }
}

TEST(EventConstructors, MouseMoveKeepsThePosition) {
    // The last two pairs mirror each other, which exposes swapped coordinates as well as values
    // cut to fewer bits.
    const int32_t positions[][2] = {{0, 0}, {10, 20}, {-5, -7}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};
    for (auto &p : positions) {
        LumoEvent e = dirty();
        LumoMakeEventMouseMove(&e, p[0], p[1]);
        EXPECT_EQ(words_of(e), (Words{7, 0, p[0], p[1], 0, 0})) << p[0] << "," << p[1];
    }
}

TEST(EventConstructors, ButtonAndActivationStoreTheTypeAndNoPosition) {
    for (int32_t type : {1, 2, 3, 4, 5, 6, 12, 13}) {
        LumoEvent a = dirty(), b = dirty();
        LumoMakeEventMouseButton(&a, type);
        LumoMakeEventActivate(&b, type);
        EXPECT_EQ(words_of(a), (Words{(uint32_t)type, 0, 0, 0, 0, 0})) << type;
        EXPECT_EQ(words_of(b), words_of(a)) << "activation and buttons are one function, type " << type;
    }
}

TEST(EventConstructors, WheelDeltaIsSignExtended) {
    const int16_t deltas[] = {0, 1, -1, 120, -120, 240, -240, INT16_MAX, INT16_MIN};
    for (int16_t d : deltas) {
        LumoEvent e = dirty();
        LumoMakeEventMouseWheel(&e, d);
        EXPECT_EQ(words_of(e), (Words{8, 0, 0, 0, (int32_t)d, 0})) << d;
    }
    LumoEvent e = dirty();
    LumoMakeEventMouseWheel(&e, -120);
    uint32_t raw;
    memcpy(&raw, &e.code, 4);
    // -120 in 32 bits is 0x100000000 - 0x78 = 0xFFFFFF88; a 16-bit delta widened without its sign
    // would give 0x0000FF88.
    EXPECT_EQ(raw, 0xFFFFFF88u);
}

TEST(EventConstructors, KeyAcceptsExactlyTheListedCodes) {
    const std::set<int32_t> keys = accepted_keys();
    // Guards the expected table itself: a mistyped range that changes the total stops the test
    // before it can judge the constructor.
    ASSERT_EQ(keys.size(), 99u);
    int32_t accepted_count = 0;
    for (int32_t code : codes_to_try()) {
        for (int32_t type : {9, 10}) {
            for (int32_t location : {0, 1, 2}) {
                LumoEvent e = dirty();
                LumoMakeEventKey(&e, type, code, location);
                // A rejected code must clear the type and location too, not just the code word.
                Words expected = keys.count(code) ? Words{(uint32_t)type, 0, 0, 0, code, location} : kZero;
                EXPECT_EQ(words_of(e), expected) << "code " << code << " type " << type << " location " << location;
                // Counts one of the six type and location combinations, so that each accepted code
                // adds one and the total can be compared with 99.
                if (type == 10 && location == 0 && e.type == 10) accepted_count++;
            }
        }
    }
    EXPECT_EQ(accepted_count, 99);
}

TEST(EventConstructors, KeyExamples) {
    LumoEvent e = dirty();
    LumoMakeEventKey(&e, 10, 65, 0);
    EXPECT_EQ(words_of(e), (Words{10, 0, 0, 0, 65, 0}));
    LumoMakeEventKey(&e, 9, 16, 2);  // right shift going up
    EXPECT_EQ(words_of(e), (Words{9, 0, 0, 0, 16, 2}));
    // Many of these sit right beside a range: 91 follows 65..90, 127 follows 96..126, 185 and 193
    // enclose 186..192, and 218 and 223 enclose 219..222.
    for (int32_t rejected : {91, 300, -1, 256, INT_MAX, 0, 255, 127, 185, 193, 218, 223}) {
        e = dirty();
        LumoMakeEventKey(&e, 10, rejected, 2);
        EXPECT_EQ(words_of(e), kZero) << rejected;
    }
}

TEST(EventConstructors, CharRejectsControlCharacters) {
    std::vector<int32_t> characters = codes_to_try();
    for (int32_t c : {0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x110000}) characters.push_back(c);
    for (int32_t c : characters) {
        LumoEvent e = dirty();
        LumoMakeEventChar(&e, c);
        // The comparison is signed and has no upper limit: -1 and INT_MIN are rejected, while 127,
        // INT_MAX and 0x110000 are stored unchanged.
        Words expected = c >= 32 ? Words{11, 0, 0, 0, c, 0} : kZero;
        EXPECT_EQ(words_of(e), expected) << c;
    }
    LumoEvent e = dirty();
    LumoMakeEventChar(&e, 13);
    EXPECT_EQ(words_of(e), kZero);
    LumoMakeEventChar(&e, 0x20AC);
    EXPECT_EQ(words_of(e), (Words{11, 0, 0, 0, 0x20AC, 0}));
}

TEST(EventConstructors, FocusGainedLeavesTheRecordAsItIs) {
    LumoEvent e = dirty();
    LumoMakeEventKey(&e, 10, 65, 2);
    LumoMakeEventFocusGained(&e);
    EXPECT_EQ(words_of(e), (Words{10, 0, 0, 0, 65, 2}));

    LumoEvent garbage = dirty(), before = garbage;
    LumoMakeEventFocusGained(&garbage);
    // Compares the raw bytes, since this constructor must write nothing at all, not even a zero.
    EXPECT_EQ(memcmp(&garbage, &before, sizeof garbage), 0);
}

}  // namespace
