// The Unicode case tables and the caseless comparison: the sizes the data gives, agreement of the direct
// and paged lookups, simple mappings only (Unicode 5.1, the Basic Multilingual Plane, no sequences), and
// the order of lumo_utf16_compare_nocase.
#include <gtest/gtest.h>

#include <string>

#include "lumo_unicode.h"

namespace {

const lumo_char16 *u16(const char16_t *s) { return (const lumo_char16 *)s; }
int32_t len(const char16_t *s) { return (int32_t)std::char_traits<char16_t>::length(s); }

uint32_t pages_in_use(const LumoCaseTable &t) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < LUMO_CASE_PAGES; i++) n += t.pages[i] != 0;
    return n;
}

TEST(UnicodeCase, TablesHaveTheSizesOfTheirData) {
    EXPECT_EQ(lumo_case_upper.unit_count, 2360u);
    EXPECT_EQ(lumo_case_upper.descriptor_count, 44u);
    EXPECT_EQ(lumo_case_lower.unit_count, 2280u);
    EXPECT_EQ(lumo_case_lower.descriptor_count, 44u);
    for (const LumoCaseTable *t : {&lumo_case_upper, &lumo_case_lower}) {
        EXPECT_EQ(pages_in_use(*t), 43u);
        EXPECT_EQ(t->pages[0], 0) << "page 0 has no descriptor";
        EXPECT_EQ(t->descriptors[0].count, 0) << "descriptor 0 is never used";
        for (uint32_t p = 1; p < 8; p++) {
            EXPECT_EQ(t->pages[p], p);
            EXPECT_EQ(t->descriptors[p].first, p * 64) << "pages 1 to 7 point into the direct part";
        }
        // Every descriptor stays inside the mapping array.
        for (uint32_t d = 1; d < t->descriptor_count; d++)
            EXPECT_LE((uint32_t)t->descriptors[d].first + t->descriptors[d].count, t->unit_count) << d;
    }
}

TEST(UnicodeCase, DirectAndPagedLookupsAgreeBelowU0200) {
    for (const LumoCaseTable *t : {&lumo_case_upper, &lumo_case_lower})
        for (uint32_t u = 0; u < LUMO_CASE_DIRECT; u++)
            EXPECT_EQ(lumo_case_map_paged(t, (lumo_char16)u), t->units[u]) << u;
}

TEST(UnicodeCase, SimpleMappingsOfUnicode51) {
    struct Case {
        uint32_t unit, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},        {'Z', 'Z', 'z'},        {'5', '5', '5'},
        {0x01C5, 0x01C4, 0x01C6},  // title-case dz: one each way
        {0x00DF, 0x00DF, 0x00DF},  // sharp s: its full upper case is a sequence
        {0x00FF, 0x0178, 0x00FF},  {0x0130, 0x0130, 0x0069}, {0x0131, 0x0049, 0x0131},
        {0x1E9E, 0x1E9E, 0x00DF},  // capital sharp s came with 5.1
        {0x0370, 0x0370, 0x0371},  // so did heta
        {0x2C70, 0x2C70, 0x2C70},  // turned alpha came with 5.2: unchanged
        {0x03C2, 0x03A3, 0x03C2},  {0x0400, 0x0400, 0x0450}, {0x0450, 0x0400, 0x0450},
        {0x1F80, 0x1F88, 0x1F80},  // its full upper case is a sequence, its simple one a unit
        {0x24D0, 0x24B6, 0x24D0},  {0xA640, 0xA640, 0xA641}, {0xFF21, 0xFF21, 0xFF41},
        {0xD801, 0xD801, 0xD801},  {0xDC28, 0xDC28, 0xDC28}, {0xFFFF, 0xFFFF, 0xFFFF},
        {0x4E00, 0x4E00, 0x4E00},  {0x0345, 0x0399, 0x0345}, {0x2126, 0x2126, 0x03C9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lumo_case_map(&lumo_case_upper, (lumo_char16)c.unit), c.upper) << std::hex << c.unit;
        EXPECT_EQ(lumo_case_map(&lumo_case_lower, (lumo_char16)c.unit), c.lower) << std::hex << c.unit;
    }
}

TEST(UnicodeCase, MappingTextsSwitchToPagesAtTheFirstHighUnit) {
    const char16_t in[] = u"ab\u0450cd\u00e9\U00010428";
    lumo_char16 out[16] = {};
    lumo_case_map_units(&lumo_case_upper, out, u16(in), len(in));
    EXPECT_EQ(std::u16string((const char16_t *)out, len(in)), std::u16string(u"AB\u0400CD\u00c9\U00010428"));
    // In place.
    lumo_char16 text[4] = {'X', 0x0400, 'Y', 0};
    lumo_case_map_units(&lumo_case_lower, text, text, 3);
    EXPECT_EQ(std::u16string((const char16_t *)text), std::u16string(u"x\u0450y"));
}

TEST(UnicodeCase, CaselessComparisonOrdersThroughLowerCase) {
    struct Case {
        const char16_t *a, *b;
        int32_t expected;
    } cases[] = {
        {u"ABC", u"abc", 0},    {u"abc", u"abcd", -1}, {u"abcd", u"ABC", 1},   {u"\u0400", u"\u0450", 0},
        {u"a", u"B", -1},       {u"B", u"a", 1},       {u"", u"", 0},          {u"", u"a", -1},
        {u"\u00c9t\u00c9", u"\u00e9T\u00e9", 0},       {u"x\u0400a", u"X\u0450B", -1},
        {u"[", u"a", -1},  // '[' lies between the capitals and the small letters
        {u"\u01c4", u"\u01c6", 0},   {u"\u01c5", u"\u01c6", 0},
        {u"\U00010400", u"\U00010428", -1},  // beyond the plane: units compared as they are
    };
    int index = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(lumo_utf16_compare_nocase(u16(c.a), len(c.a), u16(c.b), len(c.b)), c.expected) << index;
        EXPECT_EQ(lumo_utf16_compare_nocase(u16(c.b), len(c.b), u16(c.a), len(c.a)), -c.expected) << index;
        index++;
    }
}

}  // namespace
