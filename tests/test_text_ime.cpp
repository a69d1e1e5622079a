// The input-method interface: compositions replacing the selection or their own span, a repeated string
// leaving the text alone, a focus change ending it, edits removing it first, the non-editable field
// refusing, an unterminated string bounded, the candidate position, and the IME font's extents and
// drawing (glyph 0 for a missing character), with DejaVu Sans measured against FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "lumo_player.h"
#include "swf_input.h"
#include "text_support.h"

namespace {

using namespace textfix;

struct TextIme : TextFixture {
    Lumo *p = nullptr;
    TextFieldState *f = nullptr;
    LumoIMECompositionState state;

    void SetUp() override {
        TextFixture::SetUp();
        p = text_player();
        player_ = p;
        tile_player(200, 200);
        f = field();
        f->editable = f->selectable = 1;
        p->focus = f->node;
        memset(&state, 0, sizeof state);
    }
    void TearDown() override {
        lumo_ime_reset_composition(p);
        if (p != nullptr) p->focus = nullptr;
        TextFixture::TearDown();
    }
    void compose(const std::string &text, int32_t cursor = -1) {
        memset(state.text, 0, sizeof state.text);
        for (size_t i = 0; i < text.size() && i < 256; i++) state.text[i] = (uint16_t)text[i];
        state.cursor = cursor < 0 ? (int32_t)text.size() : cursor;
        LumoIMEWin32SetCompositionState(p, &state);
    }
};

TEST_F(TextIme, TheCompositionReplacesItsSpanAndFirstTheSelection) {
    set_text(f, "abcd");
    f->selection_begin = 3;
    f->selection_end = 1;
    f->selection_shown = 1;
    compose("XY");
    EXPECT_EQ(narrow_text(f), "aXYd") << "the selection is replaced";
    EXPECT_EQ(f->caret, 3);
    EXPECT_EQ(lumo_ime.owner, f);
    EXPECT_EQ(lumo_ime_span_length(f), 2);
    compose("XYZ");
    EXPECT_EQ(narrow_text(f), "aXYZd") << "the span is replaced";
    // The same string again changes only the stored record.
    state.attributes[0] = 3;
    compose("XYZ", 1);
    EXPECT_EQ(narrow_text(f), "aXYZd");
    EXPECT_EQ(lumo_ime.composition.attributes[0], 3);
    EXPECT_EQ(lumo_ime_cursor(f), 1);
    // The cursor is clamped into the span.
    compose("XYZ", 99);
    EXPECT_EQ(lumo_ime_cursor(f), 3);
    // An empty string ends it.
    compose("");
    EXPECT_EQ(narrow_text(f), "ad");
    EXPECT_EQ(lumo_ime_span_length(f), 0);
}

TEST_F(TextIme, AFocusChangeOrASetTextEndsTheComposition) {
    set_text(f, "ab");
    f->caret = 2;
    compose("Q");
    ASSERT_EQ(lumo_ime_span_length(f), 1);
    TextFieldState *next = field();
    lumo_set_focus(p, 0, next->node, 0);
    EXPECT_EQ(p->focus, next->node);
    EXPECT_EQ(lumo_ime_span_length(f), 0);
    EXPECT_EQ(lumo_ime.owner, nullptr);
    EXPECT_EQ(narrow_text(f), "abQ") << "the text stays as composed";
    p->focus = f->node;
    // A composition of another field is not this field's.
    compose("R");
    TextFieldState *other = field();
    EXPECT_EQ(lumo_ime_span_length(other), 0);
}

// The composition is the process's, shown by one player's focused field: another player's focus change
// leaves it alone (and writes nothing of it), and that player's fields never show its span.
TEST_F(TextIme, AnotherPlayersFocusChangeLeavesTheCompositionAlone) {
    set_text(f, "ab");
    f->caret = 2;
    compose("Q");
    ASSERT_EQ(lumo_ime_span_length(f), 1);
    Lumo *other = text_player();
    TextFieldState *g = field();
    g->editable = g->selectable = 1;
    other->focus = g->node;
    EXPECT_EQ(lumo_ime_span_length(g), 0);
    lumo_set_focus(other, 0, nullptr, 0);
    EXPECT_EQ(other->focus, nullptr);
    EXPECT_EQ(lumo_ime_owner(), f);
    EXPECT_EQ(lumo_ime_span_length(f), 1);
    EXPECT_EQ(lumo_ime.composition.text[0], 'Q');
    // This player's own focus change still ends it.
    lumo_set_focus(p, 0, nullptr, 0);
    EXPECT_EQ(lumo_ime_owner(), nullptr);
    EXPECT_EQ(lumo_ime.composition.text[0], 0);
    p->focus = f->node;
}

// A string the focused field does not show yet is new to it, even when the host sent the same one before
// (to a player whose focus was no field, or to a field since left).
TEST_F(TextIme, TheStoredStringCountsOnlyForTheFieldThatShowsIt) {
    set_text(f, "ab");
    f->caret = 2;
    p->focus = nullptr;
    compose("Q");
    EXPECT_EQ(lumo_ime_owner(), nullptr);
    p->focus = f->node;
    compose("Q");
    EXPECT_EQ(narrow_text(f), "abQ");
    EXPECT_EQ(lumo_ime_span_length(f), 1);
    compose("Q");
    EXPECT_EQ(narrow_text(f), "abQ") << "shown already";
}

TEST_F(TextIme, TypingOrAKeyRemovesTheCompositionFirst) {
    set_text(f, "ab");
    f->caret = 2;
    compose("XY");
    ASSERT_EQ(narrow_text(f), "abXY");
    EXPECT_EQ(lumo_textfield_char_input(p, 'q'), 1);
    EXPECT_EQ(narrow_text(f), "abq");
    EXPECT_EQ(lumo_ime_span_length(f), 0);
    compose("Z");
    lumo_textfield_key_down(p, 0x25);  // left
    EXPECT_EQ(narrow_text(f), "abq");
    EXPECT_EQ(f->caret, 2);
}

TEST_F(TextIme, TheCompositionIgnoresRestrictAndMaxChars) {
    set_text(f, "ab");
    f->caret = 2;
    f->max_chars = 2;
    f->restrict_pattern = (uint16_t *)lumo_alloc(p, p, 4 * 2, LUMO_MEM_DISPOBJ_TEXTFIELD, LUMO_HERE);
    const uint16_t pattern[] = {3, 'a', '-', 'z'};
    memcpy(f->restrict_pattern, pattern, sizeof pattern);
    compose("XY");
    EXPECT_EQ(narrow_text(f), "abXY");
}

TEST_F(TextIme, OnlyEditableFieldsTakeACompositionAndLongStringsAreBounded) {
    set_text(f, "ab");
    f->editable = 0;
    compose("Q");
    EXPECT_EQ(narrow_text(f), "ab");
    f->editable = 1;
    // 256 units without a terminator are taken as 256.
    for (int i = 0; i < 256; i++) state.text[i] = 'k';
    state.cursor = 1000;
    LumoIMEWin32SetCompositionState(p, &state);
    EXPECT_EQ(lumo_textfield_length(f), 258);
    EXPECT_EQ(lumo_ime_cursor(f), 256);
}

TEST_F(TextIme, CandidatePositionAndTheImeFont) {
    float x = 1, y = 1, h = 1;
    p->focus = nullptr;
    LumoIMEWin32GetCandidatePosition(p, &x, &y, &h);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(LumoIMEGetFocusedTextfield(p), nullptr);
    p->focus = f->node;
    EXPECT_EQ(LumoIMEGetFocusedTextfield(p), (void *)f->node);
    lumo_ime.candidate_x = 10;
    lumo_ime.candidate_top = 5;
    lumo_ime.candidate_height = 20;
    f->node->matrix[4] = 100;  // the field moved right
    float saved_stage[6];
    memcpy(saved_stage, p->stage_node.matrix, sizeof saved_stage);
    const float unit[6] = {1, 0, 0, 1, 0, 0}, doubled[6] = {2, 0, 0, 2, 0, 0};
    memcpy(p->stage_node.matrix, unit, sizeof unit);
    LumoIMEWin32GetCandidatePosition(p, &x, &y, &h);
    EXPECT_FLOAT_EQ(x, 110.0f);
    EXPECT_FLOAT_EQ(y, 5.0f);
    EXPECT_FLOAT_EQ(h, 20.0f);
    // The stage's scale takes it to the screen.
    memcpy(p->stage_node.matrix, doubled, sizeof doubled);
    LumoIMEWin32GetCandidatePosition(p, &x, &y, &h);
    EXPECT_FLOAT_EQ(x, 220.0f);
    EXPECT_FLOAT_EQ(h, 40.0f);
    memcpy(p->stage_node.matrix, saved_stage, sizeof saved_stage);

    int32_t w = -1, height = -1;
    static const uint16_t empty[] = {0};
    static const uint16_t ab[] = {'a', 'b', 0x4E00, 0};
    LumoIMEGetTextExtents(p, &w, &height, ab, 20);
    EXPECT_EQ(w, 0) << "no IME font";
    EXPECT_EQ(height, 0);
    LumoPlayerSetIMEFontUTF8(p, "Body", -1);
    ASSERT_NE(p->ime_font, nullptr);
    LumoIMEGetTextExtents(p, &w, &height, empty, 20);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(height, 16) << "one font height: the ascent down to the bottom of the font's box";
    LumoIMEGetTextExtents(p, &w, &height, ab, 20);
    EXPECT_EQ(w, 30);
    rec->clear();
    const uint8_t red[4] = {255, 0, 0, 255};
    LumoIMEDrawString(p, 5, 7, ab, 20, red);
    std::vector<RecordedCall> draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_FLOAT_EQ(draws[0].state.world_matrix[4], 5.0f);
    EXPECT_FLOAT_EQ(draws[0].state.world_matrix[5], 7.0f + 16.0f) << "the baseline is an ascent below y";
    EXPECT_FLOAT_EQ(draws[1].state.world_matrix[4], 15.0f);
    // A character the font lacks draws glyph 0 (the empty space) and takes its advance.
    static const uint16_t missing[] = {'a', 0x263A, 'b', 0};
    rec->clear();
    LumoIMEDrawString(p, 5, 7, missing, 20, red);
    draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_FALSE(draws.empty());
    EXPECT_FLOAT_EQ(draws.back().state.world_matrix[4], 25.0f) << "'b' after the space's advance";
    LumoPlayerSetIMEFontUTF8(p, "", -1);
    EXPECT_EQ(p->ime_font, nullptr);
    rec->clear();
    LumoIMEDrawRect(1, 2, 3, 4, red);
    EXPECT_EQ(rec->calls_of(PIXA_SLOT_FILTER_QUAD).size(), 1u);
}

// The IME's drawing holds the player while it calls the rendering table: a table that destroys the player
// from any of its calls is refused each time, and the string is drawn whole.
TEST_F(TextIme, TheTableCannotDestroyThePlayerWhileTheImeDraws) {
    LumoPlayerSetIMEFontUTF8(p, "Body", -1);
    ASSERT_NE(p->ime_font, nullptr);
    int attempts = 0;
    rec->clear();
    log->clear();
    rec->on_call = [&](const RecordedCall &) {
        attempts++;
        LumoPlayerDestroy(p);
    };
    static const uint16_t ab[] = {'a', 'b', 0};
    const uint8_t red[4] = {255, 0, 0, 255};
    LumoIMEDrawString(p, 5, 7, ab, 20, red);
    rec->on_call = nullptr;
    EXPECT_GT(attempts, 0);
    EXPECT_EQ(log->count(LUMO_ERROR_REENTRY), (size_t)attempts);
    EXPECT_EQ(rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).size(), 2u);
    EXPECT_EQ(p->valid, 1u);
}

// DejaVu Sans reaches further below its baseline (its box) than its descent says: the extents take the
// box's bottom, as FreeType reads it.
TEST_F(TextIme, TheExtentsReachFromTheAscentToTheBottomOfTheFontsBox) {
    std::vector<uint8_t> sans = swf_blocks::read_file(textfix::dejavu("DejaVuSans.ttf"));
    ASSERT_FALSE(sans.empty());
    LumoFontInstallTruetypeUTF8(sans.data(), 0, "Sans", -1, 0);
    Lumo *q = text_player();
    LumoPlayerSetIMEFontUTF8(q, "Sans", -1);
    ASSERT_NE(q->ime_font, nullptr);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Memory_Face(library, sans.data(), (FT_Long)sans.size(), 0, &face), 0);
    double em = face->units_per_EM;
    ASSERT_NE(face->bbox.yMin, face->descender) << "the font's box must reach below its descent";
    struct Case {
        std::u16string text;
        uint32_t size;
    };
    const Case cases[] = {{u"", 16}, {u"Ag", 16}, {u"\u65E5 jy", 24}, {u"W", 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        double advances = 0.0;
        for (char16_t u : c.text) {
            FT_UInt glyph = FT_Get_Char_Index(face, u);  // 0, the missing glyph, for one the font lacks
            ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
            advances += face->glyph->advance.x / em;
        }
        std::vector<uint16_t> units(c.text.begin(), c.text.end());
        units.push_back(0);
        int32_t width = -1, height = -1;
        LumoIMEGetTextExtents(q, &width, &height, units.data(), c.size);
        EXPECT_EQ(height, (int32_t)((face->ascender - face->bbox.yMin) / em * c.size));
        EXPECT_NEAR(width, advances * c.size, 1.0);
    }
    int32_t width = 0, height = 0;
    static const uint16_t empty[] = {0};
    LumoIMEGetTextExtents(q, &width, &height, empty, 16);
    EXPECT_EQ(height, 22) << "not the 18 pixels of ascent and descent";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace
