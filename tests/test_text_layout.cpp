// Line layout of text fields: the wrap width, breaking at spaces, hyphens and between the characters of
// a long word, the East Asian pairs, line breaks, leading, justification, tab stops, password masking,
// auto-sizing and the scroll limits. The test font's glyphs are half an em wide, so at 20 pixels every
// character takes 10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "lumo_config.h"
#include "text_support.h"

AS3_NATIVE(as3_DisplayObject_set_x);

namespace {

using Lines = std::vector<int>;

struct LayoutTest : TextFixture {
    void SetUp() override {
        TextFixture::SetUp();
        text_player();
    }
    void TearDown() override {
        lumo_behavior_paragraphs = 1;
        lumo_behavior_autosize = 1;
        lumo_behavior_caret_scroll = 0;
        TextFixture::TearDown();
    }
    TextFieldState *wrapped(float width, const std::string &text) {
        TextFieldState *f = field(width);
        f->word_wrap = 1;
        set_text(f, text);
        return f;
    }
    // The pen before each character of the text, walked with the field's alignment from x 0.
    std::vector<float> pens(TextFieldState *f, float right) {
        std::vector<float> out;
        TextLayoutCursor c;
        lumo_layout_init(&c, f, 0.0f, 0.0f, right, 1e20f);
        if (!lumo_layout_begin_line(&c)) return out;
        for (;;) {
            out.push_back(c.pen_x);
            if (lumo_layout_advance(&c, lumo_layout_next_glyph(&c)) == 0) break;
        }
        return out;
    }
};

struct WrapCase {
    float width;
    bool wrap;
    std::string text;
    Lines lines;
};

TEST_F(LayoutTest, LinesWrapAtTheLayoutWidthLessSixAndBreakAtSpacesAndHyphens) {
    const WrapCase cases[] = {
        {106, true, std::string(20, 'a'), {10, 10}},
        {5, true, std::string(20, 'a'), {9, 9, 2}},
        {106, false, std::string(500, 'a'), {500}},
        {106, true, "aaaa aaaa aaaa", {10, 4}},
        {66, true, "aaaa-bbbb", {5, 4}},
        {66, true, "aa bb cc", {6, 2}},
        // A word longer than a line goes character by character up to the next space.
        {56, true, "aaaaaaaaaaaa bb", {5, 5, 5}},
        // Narrower than any glyph: one character a line, and the whole text is laid out.
        {7, true, "abc de", {1, 1, 1, 1, 1, 1}},
    };
    for (const WrapCase &c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
        TextFieldState *f = field(c.width);
        f->word_wrap = c.wrap;
        set_text(f, c.text);
        EXPECT_EQ(line_lengths(f), c.lines);
        EXPECT_EQ(f->line_count, (int32_t)c.lines.size());
    }
}

TEST_F(LayoutTest, EastAsianPairsStayTogetherInLanguageOne) {
    // Four wide characters, then an opening bracket that may not end a line before another; then five
    // wide characters and a full stop that may not start one. Five characters fit on a line.
    const std::u16string bracket = u"\u4E00\u4E00\u4E00\u4E00\uFF08\u4E01";
    const std::u16string stop = u"\u4E00\u4E00\u4E00\u4E00\u4E00\u3002";
    struct Case {
        uint32_t language;
        std::u16string text;
        Lines lines;
    };
    const Case cases[] = {
        {0, bracket, {5, 1}}, {1, bracket, {4, 2}}, {2, bracket, {5, 1}},
        {0, stop, {5, 1}},    {1, stop, {4, 2}},    {2, stop, {4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << " text " << c.text.size());
        LumoSetLanguage(c.language);
        TextFieldState *f = field(56);
        f->word_wrap = 1;
        std::vector<lumo_char16> units(c.text.begin(), c.text.end());
        lumo_textfield_set_text(text_player_, f, units.data(), (int32_t)units.size(), 0);
        EXPECT_EQ(line_lengths(f), c.lines);
    }
}

TEST_F(LayoutTest, LineBreaksEndLinesAndCarriageReturnLineFeedGivesAnEmptyLine) {
    TextFieldState *f = field();
    set_text(f, "ab\r\ncd\n");
    EXPECT_EQ(line_lengths(f), (Lines{3, 1, 3}));
    ASSERT_EQ(f->line_count, 3);
    // Every line is one ascent and descent high at 20 pixels, stacked without leading.
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(f->lines[i].top, 20.0f * i) << i;
        EXPECT_FLOAT_EQ(f->lines[i].bottom, 20.0f * (i + 1)) << i;
    }
    // The last glyphs stand on the baseline at 56 (the font box ends there); the final line feed adds
    // one line of the default font.
    EXPECT_FLOAT_EQ(f->text_height, 56.0f + 20.0f);
}

TEST_F(LayoutTest, TheGapBelowALineIsTheLeadingInForceAtItsFirstCharacter) {
    TextFieldState *f = field();
    f->format.leading = 5.0f;
    set_text(f, "ab\ncd\nef");
    ASSERT_EQ(f->line_count, 3);
    EXPECT_FLOAT_EQ(f->lines[0].top, 0.0f);
    EXPECT_FLOAT_EQ(f->lines[1].top, 25.0f);
    EXPECT_FLOAT_EQ(f->lines[2].top, 50.0f);
}

TEST_F(LayoutTest, OnlyLinesThatEndByWrappingAreJustified) {
    TextFieldState *f = wrapped(76, "aa bb cc dd\nee ff gg");
    f->format.align = 3;
    f->runs->format.align = 3;
    // Lines: "aa bb " (wrapped), "cc dd\n", "ee ff " (wrapped), "gg".
    EXPECT_EQ(line_lengths(f), (Lines{6, 6, 6, 2}));
    std::vector<float> x = pens(f, 70.0f);
    ASSERT_EQ(x.size(), 20u);
    // A wrapped line spreads 70 - 50 over its one inner space: b starts 10 pixels further on.
    EXPECT_FLOAT_EQ(x[3], 30.0f + 20.0f);
    EXPECT_FLOAT_EQ(x[9], 30.0f) << "the line ending in a line feed is left-aligned";
    EXPECT_FLOAT_EQ(x[15], 50.0f);
    EXPECT_FLOAT_EQ(x[19], 10.0f) << "the last line is left-aligned";
}

TEST_F(LayoutTest, TabsWithoutStopsGoToMultiplesOfFourReferenceAdvances) {
    TextFieldState *f = field(200, 100, "Body", 12.0f);
    set_text(f, "a\tb\t\tc");
    std::vector<float> x = pens(f, 1000.0f);
    ASSERT_EQ(x.size(), 6u);
    // At 12 pixels the reference advance of 0.5 makes stops every 24 pixels.
    EXPECT_FLOAT_EQ(x[1], 6.0f);
    EXPECT_FLOAT_EQ(x[2], 24.0f);
    EXPECT_FLOAT_EQ(x[4], 48.0f);
    EXPECT_FLOAT_EQ(x[5], 72.0f);
    TextFormatRecord format = f->format;
    format.tab_stop_count = 3;
    format.tab_stops[0] = 10;
    format.tab_stops[1] = 40;
    format.tab_stops[2] = 30;
    EXPECT_FLOAT_EQ(lumo_next_tab_stop(&format, 5.0f), 10.0f);
    EXPECT_FLOAT_EQ(lumo_next_tab_stop(&format, 10.0f), 40.0f) << "the first stop past x, in the order stored";
    EXPECT_FLOAT_EQ(lumo_next_tab_stop(&format, 45.0f), 45.0f);
    format.tab_stop_count = 0;
    format.font = nullptr;
    EXPECT_FLOAT_EQ(lumo_next_tab_stop(&format, 5.0f), 4.0f * 12.0f * 8.0f) << "no font: a reference advance of 8";
    format.size = 0.0f;
    EXPECT_FLOAT_EQ(lumo_next_tab_stop(&format, 5.0f), 5.0f) << "no interval: the pen stays";
}

TEST_F(LayoutTest, APasswordFieldMeasuresOneStarPerCharacterLineBreaksIncluded) {
    TextFieldState *f = field(500);
    f->display_as_password = 1;
    set_text(f, "ab\ncd\t");
    EXPECT_EQ(line_lengths(f), (Lines{6}));
    EXPECT_FLOAT_EQ(f->text_width, 60.0f);
    TextLayoutCursor c;
    lumo_layout_init(&c, f, 0.0f, 0.0f, 500.0f, 1e20f);
    ASSERT_TRUE(lumo_layout_begin_line(&c));
    int32_t star = lumo_font_codepoint_to_glyph(f->runs->format.font, '*');
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(lumo_layout_next_glyph(&c), star) << i;
        lumo_layout_advance(&c, star);
    }
}

TEST_F(LayoutTest, AnEmptyAutoSizedFieldIsFourHighPlusALineOfItsFont) {
    for (uint32_t paragraphs : {0u, 1u}) {
        SCOPED_TRACE(paragraphs);
        lumo_behavior_paragraphs = paragraphs;
        TextFieldState *f = field(100, 100);
        f->auto_size = LUMO_AUTOSIZE_LEFT;
        set_text(f, "");
        EXPECT_FLOAT_EQ(f->bounds[5], paragraphs ? 4.0f + 20.0f : 4.0f);
        EXPECT_FLOAT_EQ(f->bounds[4], 6.0f) << "without wordWrap: the text width + 6";
    }
}

TEST_F(LayoutTest, AutoSizeFitsTheTextAndKeepsTheAnchorOfRightAndCentreFields) {
    TextFieldState *f = field(300, 100);
    f->auto_size = LUMO_AUTOSIZE_RIGHT;
    f->node->matrix[4] = 50.0f;
    lumo_textfield_autosize_adjust_x(f);
    EXPECT_FLOAT_EQ(f->anchor_x, 350.0f);
    set_text(f, "abcd");
    EXPECT_FLOAT_EQ(f->text_width, 40.0f);
    EXPECT_FLOAT_EQ(f->bounds[4], 46.0f);
    EXPECT_FLOAT_EQ(f->bounds[5], 16.0f + 4.0f) << "the glyphs end on the baseline at 16";
    EXPECT_FLOAT_EQ(f->node->matrix[4], 350.0f - 46.0f);
    f->auto_size = LUMO_AUTOSIZE_CENTER;
    f->node->matrix[4] = 0.0f;
    lumo_textfield_autosize_adjust_x(f);
    set_text(f, "ab");
    EXPECT_FLOAT_EQ(f->node->matrix[4], 23.0f - 13.0f);
    f->word_wrap = 1;
    lumo_textfield_set_width(text_player_, f, 80.0f);
    EXPECT_FLOAT_EQ(f->bounds[4], 80.0f) << "with wordWrap the width is the layout width";
    EXPECT_EQ(f->max_scroll_v, 0);
}

// A script that moves a right or centre auto-sized field with x moves the edge or the middle it keeps
// across text changes: the field stays where the script put it.
TEST_F(LayoutTest, XMovesTheAnchorOfARightOrCentreAutoSizedField) {
    for (uint8_t mode : {(uint8_t)LUMO_AUTOSIZE_RIGHT, (uint8_t)LUMO_AUTOSIZE_CENTER}) {
        SCOPED_TRACE(mode);
        TextFieldState *f = field(300, 100);
        f->auto_size = mode;
        set_text(f, "abcd");
        ASSERT_FLOAT_EQ(f->bounds[4], 46.0f);
        Lumo *player = text_player_;
        DisplayNode *node = f->node;
        Arg self(std::function<As3Value(As3Vm *)>([player, node](As3Vm *) { return lumo_dispobj_get_as3_object(player, node); }));
        EXPECT_EQ(as3_test_call(player->vm, as3_DisplayObject_set_x, self, {Arg(200.0)}).error, "");
        EXPECT_FLOAT_EQ(node->matrix[4], 200.0f);
        set_text(f, "ab");
        ASSERT_FLOAT_EQ(f->bounds[4], 26.0f);
        if (mode == LUMO_AUTOSIZE_RIGHT) EXPECT_FLOAT_EQ(node->matrix[4] + 26.0f, 200.0f + 46.0f) << "the right edge stays";
        else EXPECT_FLOAT_EQ(node->matrix[4] + 13.0f, 200.0f + 23.0f) << "the middle stays";
    }
}

TEST_F(LayoutTest, TheScrollLimitsFollowTheLinesAndTheTextWidth) {
    TextFieldState *f = field(100, 50);
    set_text(f, "a\nb\nc\nd\ne");
    ASSERT_EQ(f->line_count, 5);
    // 20-pixel lines in a field of 50: from line 3 on the rest fits.
    EXPECT_EQ(f->max_scroll_v, 3);
    f->scroll_v = 10;
    lumo_textfield_relayout(text_player_, f);
    EXPECT_EQ(f->scroll_v, 3) << "kept within the maximum";
    lumo_textfield_set_height(f, 200.0f);
    EXPECT_EQ(f->max_scroll_v, 0);
    // 30 characters of 10 pixels: the horizontal limit scripts see is text width - (width - 9).
    TextFieldState *wide = field(100, 50);
    set_text(wide, std::string(30, 'a'));
    EXPECT_EQ(lumo_textfield_max_scroll_h(wide), 300 - 91);
    wide->scroll_h = 5000;
    lumo_textfield_relayout(text_player_, wide);
    EXPECT_EQ(wide->scroll_h, 209);
    // With the caret behaviour on, the scroll keeps the caret (at the start) in view.
    lumo_behavior_caret_scroll = 1;
    lumo_textfield_relayout(text_player_, wide);
    EXPECT_EQ(wide->scroll_h, 0);
}

TEST_F(LayoutTest, MissingGlyphsMeasureAsGlyphZeroAndTextWithoutAFontMeasuresNothing) {
    TextFieldState *f = field(500);
    set_text(f, "a\xB6" "b");
    EXPECT_FLOAT_EQ(f->text_width, 30.0f) << "the missing character is the last glyph, 10 wide";
    TextFieldState *none = field(500, 100, "Nowhere");
    set_text(none, "abc\ndef");
    EXPECT_EQ(none->runs->format.font, nullptr);
    EXPECT_EQ(line_lengths(none), (Lines{4, 3}));
    ASSERT_EQ(none->line_count, 2);
    // Lines that no font measured have no height.
    EXPECT_FLOAT_EQ(none->lines[0].top, 0.0f);
    EXPECT_FLOAT_EQ(none->lines[1].bottom, 0.0f);
    EXPECT_FLOAT_EQ(none->text_width, 0.0f);
    EXPECT_EQ(texts(LUMO_WARNING_EMPTY_FONT),
              std::vector<std::string>{"Lumo Warning: Tried to use font Nowhere but couldn't find it"});
}

TEST_F(LayoutTest, CharacterPositionsOfALineFollowItsAdvances) {
    TextFieldState *f = field(500);
    f->format.letter_spacing = 2.0f;
    set_text(f, "ab\tc");
    TextLayoutCursor c;
    lumo_layout_init(&c, f, 0.0f, 0.0f, 500.0f, 1e20f);
    ASSERT_TRUE(lumo_layout_begin_line(&c));
    float wanted, end;
    lumo_layout_char_x(&c, 0, 1, 4, &wanted, &end);
    EXPECT_FLOAT_EQ(wanted, 12.0f);
    EXPECT_FLOAT_EQ(end, 40.0f + 12.0f) << "the tab goes to 40, c adds 12";
    lumo_layout_char_x(&c, 0, 4, 4, &wanted, &end);
    EXPECT_FLOAT_EQ(wanted, end);
}

TEST_F(LayoutTest, TheCharacterTables) {
    for (uint32_t c : {0x09u, 0x0Du, 0x20u, 0x85u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x3000u})
        EXPECT_TRUE(lumo_is_unicode_space(c)) << c;
    for (uint32_t c : {0x08u, 0xA0u, 0x200Bu, 0x41u}) EXPECT_FALSE(lumo_is_unicode_space(c)) << c;
    EXPECT_FALSE(lumo_is_no_line_start_char(0x3002));
    LumoSetLanguage(2);
    EXPECT_TRUE(lumo_is_no_line_start_char(0x3002));
    EXPECT_TRUE(lumo_is_no_line_start_char(0x31F5));
    EXPECT_FALSE(lumo_is_no_line_start_char(0xFF09)) << "language 1 only";
    EXPECT_TRUE(lumo_is_no_line_end_char(0x203C));
    EXPECT_TRUE(lumo_is_no_line_start_char(0x203C)) << "in both sets";
    EXPECT_FALSE(lumo_is_no_line_end_char(0xFF08));
    LumoSetLanguage(1);
    EXPECT_TRUE(lumo_is_no_line_start_char(0xFF09));
    EXPECT_TRUE(lumo_is_no_line_end_char(0xFF08));
    LumoSetLanguage(3);
    EXPECT_FALSE(lumo_is_no_line_end_char('('));
}

// The relayout keeps a memo of glyph lookups by font and character. A walk that keeps one must see what a
// walk that asks the fonts every time sees, also where more than the memo's slots of characters in two
// fonts with different advances evict each other, and in password mode.
struct GlyphMemoTest : TextFixture {
    std::vector<uint8_t> sans = swf_blocks::read_file(textfix::dejavu("DejaVuSans.ttf"));
    std::vector<uint8_t> serif = swf_blocks::read_file(textfix::dejavu("DejaVuSerif.ttf"));

    struct Walk {
        std::vector<float> pens;
        std::vector<int32_t> glyphs;
        std::vector<float> lines;  // length, ascent, descent, width and first offset of each line
        bool operator==(const Walk &o) const { return pens == o.pens && glyphs == o.glyphs && lines == o.lines; }
    };
    static void add_line(Walk &w, const TextLayoutCursor &c) {
        w.lines.insert(w.lines.end(),
                       {(float)c.line_length, c.line_ascent, c.line_descent, c.line_width, c.first_offset});
    }
    static Walk walk(TextFieldState *f, bool memo) {
        Walk w;
        TextLayoutCursor c;
        TextGlyphMemo m;
        lumo_layout_init(&c, f, 0.0f, 0.0f, f->layout_width - 6.0f, 1e20f);
        if (memo) lumo_layout_use_memo(&c, &m);
        if (!lumo_layout_begin_line(&c)) return w;
        add_line(w, c);
        for (;;) {
            int32_t glyph = lumo_layout_next_glyph(&c);
            w.pens.push_back(c.pen_x);
            w.glyphs.push_back(glyph);
            if (glyph >= 0) w.pens.insert(w.pens.end(), {c.glyph.left, c.glyph.right, c.glyph.advance});
            int32_t r = lumo_layout_advance(&c, glyph);
            if (r == 0) break;
            if (r == 2) add_line(w, c);
        }
        return w;
    }
};

TEST_F(GlyphMemoTest, AWalkWithTheMemoSeesWhatAWalkWithoutItSees) {
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(serif.empty());
    LumoFontInstallTruetypeUTF8(sans.data(), 0, "Sans", -1, 0);
    LumoFontInstallTruetypeUTF8(serif.data(), 0, "Serif", -1, 0);
    text_player();
    // Printable ASCII (no markup characters), Latin-1 letters and Greek: about 250 distinct characters,
    // in words of five, every third word in the other font and a larger size, a tab and a line feed.
    std::vector<uint32_t> chars;
    for (uint32_t c = 0x21; c < 0x7F; c++)
        if (c != '<' && c != '>' && c != '&') chars.push_back(c);
    for (uint32_t c = 0xC0; c <= 0xFF; c++) chars.push_back(c);
    for (uint32_t c = 0x391; c <= 0x3C9; c++) chars.push_back(c);
    std::vector<lumo_char16> html;
    auto put = [&](const std::string &s) { html.insert(html.end(), s.begin(), s.end()); };
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < chars.size(); i += 5) {
            bool other = (i / 5 + pass) % 3 == 0;
            if (other) put("<font face='Serif' size='+6'>");
            for (size_t k = i; k < i + 5 && k < chars.size(); k++) html.push_back((lumo_char16)chars[k]);
            if (other) put("</font>");
            put(i % 60 == 0 ? "\t" : i % 85 == 0 ? "\n" : " ");
        }
    TextFieldState *f = field(300, 100, "Sans", 14);
    f->word_wrap = 1;
    lumo_textfield_set_html_text(text_player_, f, html.data(), (int32_t)html.size());
    std::vector<FontRecord *> fonts;
    for (const TextRun *r = f->runs; r != nullptr; r = r->next)
        if (std::find(fonts.begin(), fonts.end(), r->format.font) == fonts.end()) fonts.push_back(r->format.font);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0], nullptr);
    EXPECT_NE(fonts[1], nullptr);
    for (uint8_t password : {0, 1}) {
        SCOPED_TRACE(password ? "password" : "text");
        f->display_as_password = password;
        lumo_textfield_relayout(text_player_, f);
        Walk plain = walk(f, false), memo = walk(f, true);
        EXPECT_GT(plain.lines.size() / 5, 10u);
        EXPECT_TRUE(plain == memo);
        EXPECT_EQ(plain.lines.size() / 5, (size_t)f->line_count) << "the relayout breaks the lines the same way";
        EXPECT_EQ(line_lengths(f).size(), (size_t)f->line_count);
    }
    EXPECT_TRUE(errors().empty());
}

}  // namespace
