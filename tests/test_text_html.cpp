// Text setters and HTML text: runs and their formats from the tags and attributes, entities, the " BAD
// HTML " marker and the end of a parse, paragraphs, inline images, the font lookup with its indirect
// names, "_sans" and its score, the restrict pattern, and refusals of malformed input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumo_config.h"
#include "lumo_fault.h"
#include "lumo_frame.h"
#include "lumo_heap.h"
#include "text_support.h"

namespace {

using textfix::narrow_text;

// The part of a run that the format tests compare. Sizes are compared exactly, which works because
// the tests expect whole numbers.
struct RunOf {
    std::string text;
    float size;
    int bold;
    bool operator==(const RunOf &o) const { return text == o.text && size == o.size && bold == o.bold; }
};
// Lets gtest print runs readably when a comparison of run lists fails; without it the values would
// appear as raw bytes.
std::ostream &operator<<(std::ostream &out, const RunOf &r) {
    return out << "{\"" << r.text << "\", " << r.size << ", " << r.bold << "}";
}

// Flattens the run list for comparison. An image run, known by its null chars, becomes one "[img]"
// whatever its count, and a unit of 128 or more becomes '?', so tests of such characters use
// units_of instead.
std::vector<RunOf> runs_of(const TextFieldState *f) {
    std::vector<RunOf> out;
    for (const TextRun *run = f->runs; run != nullptr; run = run->next) {
        std::string text;
        if (run->chars == nullptr) text = "[img]";
        for (int32_t i = 0; i < run->count && run->chars != nullptr; i++)
            text.push_back(run->chars[i] < 128 ? (char)run->chars[i] : '?');
        out.push_back({text, run->format.size, run->format.bold});
    }
    return out;
}

// Gives the exact UTF-16 units, surrogates included, with the runs joined and the images left out.
std::vector<lumo_char16> units_of(const TextFieldState *f) {
    std::vector<lumo_char16> out;
    for (const TextRun *run = f->runs; run != nullptr; run = run->next)
        if (run->chars != nullptr) out.insert(out.end(), run->chars, run->chars + run->count);
    return out;
}

// The player holds a plain and a bold font under the same name, so that a bold run has a font to
// switch to, and a 30 by 12 image exported as "Picture" for the img tags.
struct HtmlTest : TextFixture {
    void SetUp() override {
        TextFixture::SetUp();
        textfix::TestFont bold;
        bold.id = 2;
        bold.bold = true;
        swfw::DefineBitsLossless picture =
            swfw::DefineBitsLossless::argb(2, 3, 30, 12, std::vector<uint32_t>(30 * 12, 0xFF336699u));
        text_player({textfix::TestFont(), bold}, {picture.tag(), swfw::symbol_class({{3, "Picture"}})});
    }
    void TearDown() override {
        // The setting is global and outlives the player, so it is put back here even when a test
        // that changed it has failed.
        lumo_behavior_paragraphs = 1;
        TextFixture::TearDown();
    }
    // Makes a new field on each call, so a test can keep several parsed texts side by side in the
    // one player.
    TextFieldState *html(const std::string &text, float width = 300.0f) {
        TextFieldState *f = field(width);
        set_html(f, text);
        return f;
    }
};

// A run refused its memory, or its characters theirs, leaves nothing behind: plain and HTML text.
TEST_F(HtmlTest, ARunRefusedItsMemoryGivesItsCharactersBack) {
    // The low bit of k picks the setter and the upper half the refused category: 0 and 1 refuse
    // the run record to plain and HTML text, 2 and 3 refuse the characters.
    for (int k = 0; k < 4; k++) {
        int html_text = k & 1;
        uint32_t category = k < 2 ? LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK : LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING;
        SCOPED_TRACE(std::string(html_text ? "html " : "text ") + lumo_memory_category_name(category));
        TextFieldState *f = field();
        Lumo *p = text_player_;
        // Counted once the field exists, so that any difference at the end comes from the setter
        // alone.
        uint32_t blocks = lumo_heap_blocks_in_use(p->heap);
        p->pending_error = 0;
        lumo_fault_start_matching(LUMO_FAULT_HEAP, category, 1, 0);
        // Nothing with a destructor inside the frame: the units are made before it.
        std::vector<lumo_char16> units = textfix::u16(html_text ? "<b>refused</b>" : "refused");
        const lumo_char16 *text = units.data();
        int32_t length = (int32_t)units.size();
        // The refused allocation abandons the setter and control comes back to this frame. The
        // else branch has nothing to do, as the checks after the close judge the outcome.
        LUMO_FRAME_TRY(p) {
            if (html_text)
                lumo_textfield_set_html_text(p, f, text, length);
            else
                lumo_textfield_set_text(p, f, text, length, 0);
        } else {
        }
        lumo_frame_close(p);
        // Shows that the setter really reached the refused allocation; without this, the block
        // count below would also match if nothing had been attempted.
        EXPECT_EQ(lumo_fault_record()->failures, 1u);
        lumo_fault_stop();
        EXPECT_EQ(p->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
        p->pending_error = 0;
        EXPECT_EQ(f->runs, nullptr);
        EXPECT_EQ(lumo_heap_blocks_in_use(p->heap), blocks);
    }
}

TEST_F(HtmlTest, TagsChangeTheFormatRunByRun) {
    // A signed size is relative to the size around it and an unsigned one replaces it: from the
    // field's 20, "+4" gives 24 and '-5' gives 15, while 7 is taken as it is. Each end tag
    // restores the size, so y is back at 20.
    TextFieldState *f = html("a<font size=\"+4\">x</font>y<b>z</b><font size='-5'>w</font><font size=7>v</font>");
    EXPECT_EQ(runs_of(f), (std::vector<RunOf>{{"a", 20, 0}, {"x", 24, 0}, {"y", 20, 0}, {"z", 20, 1}, {"w", 15, 0},
                                           {"v", 7, 0}}));
    // The bold run found the bold font of the name.
    const TextRun *z = f->runs->next->next->next;
    EXPECT_EQ(z->format.font->bold, 1);
    EXPECT_EQ(f->runs->format.font->bold, 0);
    TextFieldState *g = html("<font color='#FF8000' letterSpacing='1.5'>c</font><i>i</i><u>u</u>"
                             "<p align=\"right\">r</p><textformat leading='3' tabstops='10,20 30,40'>t</textformat>");
    const TextRun *c = g->runs, *i = c->next, *u = i->next, *r = u->next;
    EXPECT_EQ(c->format.color, 0xFF8000u);
    EXPECT_FLOAT_EQ(c->format.letter_spacing, 1.5f);
    EXPECT_EQ(i->format.italic, 1);
    EXPECT_EQ(u->format.underline, 1);
    EXPECT_EQ(r->format.align, 1);
    // Taken as the last run, so the check does not depend on how many runs the paragraph and its
    // line break make.
    const TextRun *t = r;
    while (t->next != nullptr) t = t->next;
    EXPECT_FLOAT_EQ(t->format.leading, 3.0f);
    // The list is split at commas into "10", "20 30" and "40", and only the items holding a single
    // number count.
    ASSERT_EQ(t->format.tab_stop_count, 2) << "the item with two numbers is skipped";
    EXPECT_EQ(t->format.tab_stops[0], 10);
    EXPECT_EQ(t->format.tab_stops[1], 40);
}

TEST_F(HtmlTest, EntitiesDecodeAndAnythingElseIsTakenLiterally) {
    struct Case {
        std::string html;
        std::u16string text;
    };
    // An entity needs its semicolon and a known name or a number, decimal or after x or X, with or
    // without '#'. Zero, surrogates (55296 is 0xD800), values above 0x10FFFF and numbers too long
    // for an integer stay as typed, while 0xD7FF and 0xE000, the neighbours of the surrogate
    // range, decode. 0x1F600 becomes a surrogate pair, hence the UTF-16 expectations.
    const Case cases[] = {
        {"a&lt;b&gt;&quot;&apos;&amp;", u"a<b>\"'&"},
        {"a&ampb", u"a&ampb"},
        {"&65;", u"A"},
        {"&x41;&X42;", u"AB"},
        {"&#65;&#x41;&#X42;", u"AAB"},
        {"&x;&xZ;&#;&#x;&#Z;", u"&x;&xZ;&#;&#x;&#Z;"},
        {"&nbsp;", u"\u00A0"},
        {"&x1F600;", u"\U0001F600"},
        {"&x110000;&99999999999999999999;", u"&x110000;&99999999999999999999;"},
        {"a&#0;&#x0;&0;b", u"a&#0;&#x0;&0;b"},
        {"&#xD800;&#xDBFF;&#xDC00;&#xDFFF;&55296;", u"&#xD800;&#xDBFF;&#xDC00;&#xDFFF;&55296;"},
        {"&#xD7FF;&#xE000;&#1;", u"\uD7FF\uE000\u0001"},
        {"&abcdefghijklmnop;", u"&abcdefghijklmnop;"},
        {"a&", u"a&"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        TextFieldState *f = html(c.html);
        EXPECT_EQ(units_of(f), std::vector<lumo_char16>(c.text.begin(), c.text.end()));
    }
}

TEST_F(HtmlTest, AMismatchedEndTagShowsTheMarkerAndATopLevelEndTagEndsTheParse) {
    TextFieldState *f = html("<b>x</i>y");
    // The marker still has the format of the open element, which is then closed. Parsing goes on
    // right after the mismatched name, so its '>' comes out as text, no longer bold.
    EXPECT_EQ(runs_of(f), (std::vector<RunOf>{{"x", 20, 1}, {" BAD HTML ", 20, 1}, {">y", 20, 0}}));
    // End tag names are compared whole: "bb" does not close "b" although it begins with it.
    EXPECT_EQ(narrow_text(html("<b>x</bb>")), "x BAD HTML >");
    // With no element open there is nothing to return to, so "cd" is dropped without a marker.
    EXPECT_EQ(narrow_text(html("ab</x>cd")), "ab");
    EXPECT_EQ(narrow_text(html("<unknown a=1>in</unknown>out")), "inout");
    EXPECT_EQ(narrow_text(html("<b>open")), "open");
    EXPECT_EQ(narrow_text(html("a<br />b<sbr>c")), "a\nb\nc");
    // Names end at a space, '/' or '>'; a space before an end tag's '>' is a mismatch.
    EXPECT_EQ(narrow_text(html("a<br/>b<BR/>c<img src='Picture'/>d")), "a\nb\nc[img]d");
    EXPECT_EQ(narrow_text(html("< b >x</ b >")), "x BAD HTML >");
}

// The authoring tool writes tags, attributes and keywords in capitals; face and image names keep their case.
TEST_F(HtmlTest, TagsAttributesAndKeywordsMatchInAnyCase) {
    // The field's own font name matches no font, so a run that has a font can only have it from a
    // FACE attribute.
    TextFieldState *f = field(300, 100, "Missing");
    set_html(f, "<TEXTFORMAT LEADING=\"3\"><P ALIGN=\"RIGHT\"><FONT FACE=\"Body\" SIZE=\"30\" COLOR=\"#FF0000\" "
                "LETTERSPACING=\"2\" KERNING=\"0\">x</FONT></P></TEXTFORMAT><p Align='Center'><FONT FACE='Body'>"
                "<B>y</b><I>i</I><U>u</U></FONT></P><FONT FACE='body'>z</FONT><FONT face='Body'><IMG SRC='Picture' "
                "VALIGN='BOTTOM' SMOOTHING='NEAREST'><IMG SRC='picture'></FONT>");
    EXPECT_EQ(narrow_text(f), "x\nyiu\nz[img]<img unknown>");
    const TextRun *x = f->runs;
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->format.font, nullptr) << "the face";
    EXPECT_FLOAT_EQ(x->format.size, 30.0f);
    EXPECT_EQ(x->format.color, 0xFF0000u);
    EXPECT_FLOAT_EQ(x->format.letter_spacing, 2.0f);
    EXPECT_FLOAT_EQ(x->format.leading, 3.0f);
    EXPECT_EQ(x->format.align, 1);
    // Searched for by its character, because the line break after the first paragraph may sit in a
    // run of its own.
    const TextRun *y = x->next;
    while (y != nullptr && (y->count == 0 || y->chars == nullptr || y->chars[0] != 'y')) y = y->next;
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->format.bold, 1);
    EXPECT_EQ(y->format.align, 2);
    ASSERT_NE(y->format.font, nullptr);
    EXPECT_EQ(y->format.font->bold, 1);
    EXPECT_EQ(y->next->format.italic, 1);
    EXPECT_EQ(y->next->next->format.underline, 1);
    const TextRun *z = y->next->next->next;
    while (z != nullptr && (z->chars == nullptr || z->chars[z->count - 1] != 'z')) z = z->next;
    ASSERT_NE(z, nullptr);
    // A face that finds no font still keeps its text, in a run whose font is null. Text is dropped
    // only when the format has no font name at all, as TextWithoutAFontNameIsDropped shows.
    EXPECT_EQ(z->format.font, nullptr) << "face names are not folded";
    const TextRun *image = z->next;
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->chars, nullptr);
    EXPECT_EQ(image->image.valign, 1);
    EXPECT_EQ(image->image.smoothing, 1);
}

TEST_F(HtmlTest, ParagraphsBreakLinesByTheParagraphBehaviour) {
    // With the behaviour on, each paragraph ends its own line, so a break also follows the last
    // one. With it off, breaks only separate: none comes after "b", but one comes between "x" and
    // the paragraph that follows it.
    EXPECT_EQ(narrow_text(html("<p>a</p><p>b</p>")), "a\nb\n");
    lumo_behavior_paragraphs = 0;
    EXPECT_EQ(narrow_text(html("<p>a</p><p>b</p>")), "a\nb");
    EXPECT_EQ(narrow_text(html("x<p>a</p>")), "x\na");
}

TEST_F(HtmlTest, ImagesComeFromTheNamedImageTable) {
    // A name missing from the table leaves the visible text "<img unknown>", whereas an img
    // without any src adds nothing.
    TextFieldState *f = html("a<img src='Picture' hspace='2' voffset='3' valign='bottom'>b<img src='Nope'>"
                             "<img width=5>c");
    EXPECT_EQ(narrow_text(f), "a[img]b<img unknown>c");
    const TextRun *image = f->runs->next;
    ASSERT_EQ(image->chars, nullptr);
    EXPECT_EQ(image->count, 1);
    EXPECT_EQ(image->format.font, nullptr);
    EXPECT_EQ(image->image.width, 30);
    EXPECT_EQ(image->image.height, 12);
    EXPECT_EQ(image->image.hspace, 2);
    // The tag sets no vspace, so this is the default.
    EXPECT_EQ(image->image.vspace, 8);
    EXPECT_EQ(image->image.voffset, 3);
    EXPECT_EQ(image->image.valign, 1);
    // The image takes its width and two spaces; on the baseline it reaches voffset below it.
    EXPECT_FLOAT_EQ(f->text_width, 10.0f + 34.0f + 10.0f + 13 * 10.0f + 10.0f);
    ASSERT_EQ(f->line_count, 1);
    // The 3 units that the image hangs below the baseline fit in the 4 the text already takes
    // there, so the line keeps the text's height.
    EXPECT_FLOAT_EQ(f->lines[0].bottom - f->lines[0].top, 16.0f + 4.0f);
}

TEST_F(HtmlTest, TextWithoutAFontNameIsDropped) {
    TextFieldState *f = field(100, 100, "");
    set_text(f, "plain");
    // No run is made at all, rather than an empty one, so code that walks the runs must accept a
    // null list.
    EXPECT_EQ(f->runs, nullptr);
    set_html(f, "<p>html</p><font face='Body'>kept</font>");
    EXPECT_EQ(narrow_text(f), "\nkept") << "the paragraph's line break waits for a format with a font name";
}

TEST_F(HtmlTest, ElementsNestedTooDeepEndTheParseWithAReport) {
    std::string deep;
    // Far past the limit of 64, so that the whole vector compared below also shows a single
    // report, not one for each element too many. The "a" before the nest survives, and everything
    // from the point of refusal on is lost, the "y" included.
    for (int i = 0; i < 200; i++) deep += "<b>";
    deep += "x";
    TextFieldState *f = html("a" + deep + "y");
    EXPECT_EQ(narrow_text(f), "a");
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED),
              std::vector<std::string>{"Lumo Warning: HTML text nested deeper than 64 elements; the rest is dropped"});
    std::string ok;
    for (int i = 0; i < 60; i++) ok += "<b>";
    EXPECT_EQ(narrow_text(html(ok + "x")), "x");
}

TEST_F(HtmlTest, SettingTheSameTextKeepsTheCaretSelectionAndScroll) {
    TextFieldState *f = field(50);
    // Twenty characters of 10 units in a field 50 wide leave plenty to scroll, so a scroll_h of 30
    // is a position worth keeping.
    set_text(f, std::string(20, 'a'));
    f->caret = 7;
    f->selection_begin = 2;
    f->selection_end = 5;
    f->scroll_h = 30;
    // A mark in the undo history. It has to be gone after the same text is set again, even though
    // the caret, selection and scroll stay.
    f->edit.undo[0] = 9;
    set_text(f, std::string(20, 'a'));
    EXPECT_EQ(f->caret, 7);
    EXPECT_EQ(f->selection_begin, 2);
    EXPECT_EQ(f->selection_end, 5);
    EXPECT_EQ(f->scroll_h, 30);
    EXPECT_EQ(f->edit.undo[0], 0) << "the history is emptied";
    set_text(f, "b");
    EXPECT_EQ(f->caret, 0);
    EXPECT_EQ(f->selection_end, 0);
    std::vector<lumo_char16> more = textfix::u16("cd");
    // The last argument, 1 here and 0 in the other calls, appends instead of replacing.
    lumo_textfield_set_text(text_player_, f, more.data(), 2, 1);
    EXPECT_EQ(narrow_text(f), "bcd");
    EXPECT_EQ(f->caret, 3) << "appending puts the caret at the end";
}

// ---- fonts ----

// A host vector font of 90 glyphs.
struct NinetyGlyphs {
    static LumoFontMetrics *metrics(void *, LumoFontMetrics *out) {
        *out = LumoFontMetrics{0.8f, 0.2f, 0.0f, 0.5f, 0.2f};
        return out;
    }
    // Glyph indices are the character codes themselves, so 'A' is glyph 65. Codes from 90 on,
    // which include the lowercase letters, give -1 for no glyph.
    static int32_t glyph(void *, uint32_t code) { return code < 90 ? (int32_t)code : -1; }
    static LumoGlyphMetrics *glyph_metrics(void *, int32_t, LumoGlyphMetrics *out) {
        *out = LumoGlyphMetrics{0.0f, -0.8f, 0.5f, 0.0f, 0.5f};
        return out;
    }
    static int32_t empty(void *, int32_t) { return 0; }
};

struct FontLookupTest : TextFixture {
    void install_host(const char *name, uint32_t style = 0) {
        LumoVectorFontCallbacks table;
        // Callbacks that are not assigned below are then null instead of stack garbage.
        memset(&table, 0, sizeof table);
        table.get_font_metrics = NinetyGlyphs::metrics;
        table.codepoint_to_glyph = NinetyGlyphs::glyph;
        table.get_glyph_metrics = NinetyGlyphs::glyph_metrics;
        table.glyph_is_empty = NinetyGlyphs::empty;
        table.glyph_count = 90;
        LumoFontInstallVectorUTF8(&table, name, -1, style);
    }
    FontRecord *find(const std::string &name, int italic = 0, int bold = 0) {
        std::vector<lumo_char16> units = textfix::u16(name);
        return lumo_find_font(text_player_, units.data(), (int32_t)units.size(), italic, bold);
    }
};

TEST_F(FontLookupTest, AnInstalledFontOutscoresABoldMatch) {
    install_host("Body");
    textfix::TestFont big;
    big.bold = true;
    // Fills the movie font up to 200 characters. It then beats the installed font both in glyphs,
    // 200 against 90, and in being bold, so the installed one can win only by being installed.
    for (uint16_t c = 0x100; big.codes.size() < 200; c++) big.codes.push_back(c);
    text_player({big});
    FontRecord *found = find("Body", 0, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, LUMO_FONT_KIND_INSTALLED);
    EXPECT_NE(found->source_font, nullptr) << "the player's instance of it";
    // A second lookup has to return the same instance; a new one each time would make equal fonts
    // compare as different.
    EXPECT_EQ(find("Body", 0, 1), found);
    EXPECT_EQ(find("Bod", 0, 0), nullptr) << "a prefix matches nothing";
    EXPECT_EQ(find("Body2", 0, 0), nullptr);
}

TEST_F(FontLookupTest, AmongMovieFontsTheStyleDecidesAndAnEmptyFontIsReportedButUsed) {
    textfix::TestFont plain, bold, empty;
    bold.id = 2;
    bold.bold = true;
    empty.id = 3;
    empty.name = "Empty";
    empty.codes = {};
    text_player({plain, bold, empty});
    // plain and bold share a name, so the requested style alone tells them apart.
    EXPECT_EQ(find("Body", 0, 1)->bold, 1);
    EXPECT_EQ(find("Body", 0, 0)->bold, 0);
    FontRecord *hollow = find("Empty");
    ASSERT_NE(hollow, nullptr);
    EXPECT_EQ(hollow->glyph_count, 0);
    EXPECT_EQ(texts(LUMO_WARNING_EMPTY_FONT),
              std::vector<std::string>{"Lumo Warning: Tried to use font Empty that was embedded but had 0 characters"});
}

TEST_F(FontLookupTest, SansIsArialAndIndirectNamesApplyFirst) {
    text_player();
    EXPECT_EQ(find("_sans"), nullptr);
    EXPECT_EQ(find("_sans"), nullptr);
    // Only the exact name "_sans" stands for Arial; "_san" is looked up, and reported, under its
    // own name.
    EXPECT_EQ(find("_san"), nullptr);
    EXPECT_EQ(texts(LUMO_WARNING_EMPTY_FONT),
              (std::vector<std::string>{"Lumo Warning: Tried to use font Arial but couldn't find it",
                                        "Lumo Warning: Tried to use font _san but couldn't find it"}))
        << "the missing Arial is reported once in the process";
    LumoFontSetIndirectUTF8("Heading", -1, -1, "Body", -1, 1);
    FontRecord *heading = find("Heading");
    ASSERT_NE(heading, nullptr);
    // The lookup of "Heading" asked for no bold, so the bold style comes from the indirect entry.
    EXPECT_EQ(heading, find("Body", 0, 1));
}

// ---- restrict ----

std::vector<uint16_t> pattern(const std::u16string &text) {
    // The pattern starts with its length in units and has no terminator, so the length has to
    // match what follows.
    std::vector<uint16_t> out = {(uint16_t)text.size()};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

TEST(RestrictPattern, RangesTogglesAndEscapes) {
    struct Case {
        std::u16string pattern;
        std::string allowed, refused;
    };
    const Case cases[] = {
        {u"^0-9", "aZ-_ ", "0159"},
        {u"a-z^m", "alz", "mA0"},
        {u"", "", "a0 "},
        {u"A-Z\\-", "AQ-", "a"},
        {u"\\u0041-\\u0043", "ABC", "Du"},
        {u"\\u00", "u0", "\\"},
        {u"ab\\", "ab", "\\"},
        {u"z-a", "", "amz"},
        {u"a-", "a-", "b"},
        {u"^", "anything", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        std::vector<uint16_t> p = pattern(c.pattern);
        for (char ch : c.allowed) EXPECT_TRUE(lumo_textfield_restrict_allows((uint8_t)ch, p.data())) << ch;
        for (char ch : c.refused) EXPECT_FALSE(lumo_textfield_restrict_allows((uint8_t)ch, p.data())) << ch;
    }
    // A null pattern is the opposite of the empty one above, which refuses every character it is
    // tried with.
    EXPECT_TRUE(lumo_textfield_restrict_allows('x', nullptr)) << "no pattern: unrestricted";
}

}  // namespace
