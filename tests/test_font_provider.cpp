// Font records and provider dispatch (movie fonts, TrueType fonts read from DejaVu and checked against
// FreeType, host vector fonts, per-player instances), and the process-wide installed, indirect and
// fallback fonts with their exports and refusals.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "lumo_truetype.h"
#include "swf_shape.h"
#include "text_support.h"

using textfix::TestFont;

namespace {

// The check is EXPECT rather than ASSERT because googletest's fatal assertions return void and
// this function returns a value. An unreadable file therefore marks the test failed, and the test
// goes on with an empty vector.
std::vector<uint8_t> read_font(const std::string &file) {
    std::vector<uint8_t> data = swf_blocks::read_file(textfix::dejavu(file));
    EXPECT_FALSE(data.empty()) << file;
    return data;
}

struct FontTest : TextFixture {
    // Read anew for each test, since googletest builds a fresh fixture per test. Installation is
    // given a pointer into this vector, so tests must not resize or reassign it while a font made
    // from it is in use.
    std::vector<uint8_t> sans = read_font("DejaVuSans.ttf");

    // Reports nothing back: a test learns of a refusal from the log, or from installed() returning
    // null. A length of -1 means the name runs to its terminator, and without data the DejaVu Sans
    // bytes are used.
    void install(const std::string &name, uint32_t style = 0, const std::vector<uint8_t> *data = nullptr) {
        LumoFontInstallTruetypeUTF8((data ? data : &sans)->data(), 0, name.c_str(), -1, style);
    }
    // Gives a pointer into the table of installed fonts itself, not a copy, so tests can compare
    // it by address with lumo_fallback_font or with a record fetched earlier. The style has to
    // match exactly.
    FontRecord *installed(const std::string &name, uint32_t style = 0) {
        LumoFontName n = {nullptr, name.c_str(), -1};
        int32_t index = lumo_font_find_installed(&n, style);
        return index >= 0 ? &lumo_installed_fonts[index] : nullptr;
    }
    // The record is a member of the dictionary's font definition, and its provider_user leads back
    // to that definition. Tests use that way back to call the strict lookup, which answers -1 for
    // a missing code where the provider lookup substitutes a glyph.
    FontRecord *movie_font(Lumo *p, uint16_t id) {
        FontDef *def = (FontDef *)lumo_dictionary_lookup(p, id, LUMO_KIND_FONT);
        return def != nullptr ? &def->record : nullptr;
    }
};

// ---- movie fonts ----

TEST_F(FontTest, MissingCharactersOfAMovieFontTakeTheLastGlyphOrTheFallbackFontsGlyph) {
    TestFont font;
    // The code list fixes the glyph numbers: space is 0, 'a' is 1 and 'b' is 2. A count of 3 is
    // then also the first number that does not belong to the movie font.
    font.codes = {' ', 'a', 'b'};
    Lumo *p = text_player({font});
    FontRecord *f = movie_font(p, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyph_count, 3);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 0xA0), 0) << "a no-break space is the space";
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'b'), 2);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'z'), 2) << "without a fallback font: the last glyph";
    EXPECT_EQ(lumo_font_find_glyph_index((FontDef *)f->provider_user, 'z'), -1);

    install("Fallback");
    LumoFontSetFallbackFontUTF8("Fallback", -1, 0);
    FontRecord *fallback = installed("Fallback");
    ASSERT_EQ(lumo_fallback_font, fallback);
    int32_t z = lumo_truetype_find_glyph(&fallback->truetype, 'z');
    // Zero would mean that the fallback font lacks 'z' too, and the sums below would then prove
    // nothing.
    ASSERT_GT(z, 0);
    // Glyph numbers from the movie font's count upwards stand for the fallback font's glyphs. With
    // three glyphs of its own, fallback glyph 0 is seen as 3 and fallback glyph z as z + 3;
    // metrics and emptiness calls subtract the 3 again.
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'z'), z + 3);
    // The extended index answers with the fallback font's glyph.
    LumoGlyphMetrics mine, theirs;
    lumo_font_glyph_metrics(f, z + 3, &mine);
    lumo_font_glyph_metrics(fallback, z, &theirs);
    EXPECT_FLOAT_EQ(mine.advance, theirs.advance);
    EXPECT_GT(mine.advance, 0.0f);
    EXPECT_FALSE(lumo_font_glyph_is_empty(f, z + 3));
    EXPECT_TRUE(lumo_font_glyph_is_empty(f, fallback->glyph_count + 3)) << "past both fonts";
    // A TrueType font that is itself the fallback answers with its own fallback glyph (0 here).
    EXPECT_EQ(lumo_font_codepoint_to_glyph(fallback, 0xE000), 0);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 0xE000), 3) << "missing from both: the fallback's fallback glyph";

    LumoFontRemoveUTF8("Fallback", -1, 0);
    EXPECT_EQ(log->count(LUMO_ERROR_FONT), 1u) << "refused: a player exists";
    // The same removal is tried twice: the living player makes the first one fail, and once the
    // player is gone the second one goes through.
    destroy(p);
    LumoFontRemoveUTF8("Fallback", -1, 0);
    EXPECT_EQ(lumo_fallback_font, nullptr) << "removing the fallback font clears it";
}

// One row holds the layout values as stored in the tag and the same values after division by the
// em.
struct MetricsCase {
    int version;
    uint16_t ascent, descent;
    int16_t leading;
    float want_ascent, want_descent, want_gap;
};

// The em is 20480 for a version 3 font and 1024 for version 2. In the first row 4096 / 20480 gives
// a descent of 0.2, in the second -256 / 1024 gives a gap of -0.25. In the third, 40960 does not
// fit a signed 16-bit number: read as signed it would be -24576 and give -1.2 instead of 2.
TEST_F(FontTest, LayoutValuesBecomePerUnitSizeByTheDefinitionsEm) {
    const MetricsCase cases[] = {
        {3, 20480, 4096, 2048, 1.0f, 0.2f, 0.1f},
        {2, 1024, 512, -256, 1.0f, 0.5f, -0.25f},
        // Ascent and descent are unsigned as stored; only the leading is signed.
        {3, 40960, 0, -20480, 2.0f, 0.0f, -1.0f},
    };
    // Ids count up from 1 in the order of the cases, so the check loop finds the font of case i
    // under id i + 1.
    uint16_t id = 1;
    std::vector<swfw::Tag> tags;
    for (const MetricsCase &c : cases) {
        swfw::DefineFont2 font;
        font.version = c.version;
        font.id = id++;
        font.name = "M" + std::to_string(font.id);
        font.codes = {'a'};
        swfw::Shape glyph;
        glyph.rectangle(0, -100, 100, 0, 1);
        font.glyphs = {glyph};
        swfw::FontLayout layout;
        layout.ascent = c.ascent;
        layout.descent = c.descent;
        layout.leading = c.leading;
        // The layout carries one advance and one box per glyph, and the font has a single glyph.
        // The empty box does not matter here, because ascent, descent and gap come from the layout
        // values.
        layout.advances = {100};
        layout.bounds = {swfw::Rect::twips(0, 0, 0, 0)};
        font.layout = layout;
        tags.push_back(font.tag());
    }
    Lumo *p = text_player({}, tags);
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(cases); i++) {
        SCOPED_TRACE(i);
        LumoFontMetrics m;
        lumo_font_get_metrics(movie_font(p, (uint16_t)(i + 1)), &m);
        EXPECT_FLOAT_EQ(m.ascent, cases[i].want_ascent);
        EXPECT_FLOAT_EQ(m.descent, cases[i].want_descent);
        EXPECT_FLOAT_EQ(m.line_gap, cases[i].want_gap);
        EXPECT_FLOAT_EQ(movie_font(p, (uint16_t)(i + 1))->ascent, cases[i].want_ascent) << "stored in the record";
    }
}

TEST_F(FontTest, WithoutLayoutValuesTheGlyphBoxesGiveTheMetrics) {
    TestFont font;
    font.layout = false;
    // 'g' is put second on purpose: the first glyph does not count for the reference advance, so
    // as glyph 0 its width would not be used.
    font.codes = {'a', 'g'};
    Lumo *p = text_player({font});
    FontRecord *f = movie_font(p, 1);
    LumoFontMetrics m;
    lumo_font_get_metrics(f, &m);
    // With no layout block the ascent is the height of the glyph boxes above the baseline, the
    // negated top of -0.8. The boxes end on the baseline, which leaves a descent of 0.
    EXPECT_FLOAT_EQ(m.ascent, 0.8f);
    EXPECT_FLOAT_EQ(m.descent, 0.0f);
    EXPECT_FLOAT_EQ(m.line_gap, 0.0f);
    EXPECT_FLOAT_EQ(m.reference_advance, 0.5f) << "the width of 'g'";
    LumoGlyphMetrics g;
    lumo_font_glyph_metrics(f, 1, &g);
    EXPECT_FLOAT_EQ(g.left, 0.0f);
    EXPECT_FLOAT_EQ(g.top, -0.8f);
    EXPECT_FLOAT_EQ(g.right, 0.5f);
    EXPECT_FLOAT_EQ(g.bottom, 0.0f);
    EXPECT_FLOAT_EQ(g.advance, 0.5f) << "no advance table: the box's right edge";
}

// The reference advance is the width of the glyph that code-to-glyph gives for 'g', else for the space:
// a missing code is the last glyph without a fallback font and no glyph with one, and the first glyph
// counts as none.
TEST_F(FontTest, TheReferenceAdvanceIsTheWidthOfTheGlyphForGElseForTheSpace) {
    struct Case {
        std::vector<uint16_t> codes;
        bool fallback;
        float want;
        const char *why;
    };
    // Three results are possible: 0.25 is the width of an outlined glyph, 0 that of the space, and
    // 1 the value used when no glyph counts. For a, b, c without a fallback font, 'g' becomes
    // glyph 2 and gives 0.25. With one, 'g' has no glyph here and neither has the space, so the
    // result is 1. For tab and space, 'g' becomes glyph 1, the space, and gives 0.
    const Case cases[] = {
        {{'a', 'g'}, false, 0.25f, "the width of 'g'"},
        {{'a', 'b', 'c'}, false, 0.25f, "'g' is missing: the last glyph"},
        {{'a', 'b', 'c'}, true, 1.0f, "neither 'g' nor the space has a glyph"},
        {{'\t', ' '}, false, 0.0f, "the last glyph is the space, which has no outline"},
        {{'\t', ' ', 'a'}, true, 0.0f, "the space, without an outline"},
        {{' ', 'a'}, true, 1.0f, "the space is the first glyph"},
        {{'g'}, false, 1.0f, "'g' is the first glyph, and so is the last"},
    };
    std::vector<TestFont> fonts;
    for (const Case &c : cases) {
        TestFont font;
        font.id = (uint16_t)(fonts.size() + 1);
        font.name = "F" + std::to_string(font.id);
        font.codes = c.codes;
        // A quarter of the em keeps a real glyph width apart from both the 0 of the space and the
        // 1 of no glyph.
        font.glyph_width = textfix::kEm / 4;
        fonts.push_back(font);
    }
    swfw::Shape glyph;
    glyph.rectangle(0, -512, 512, 0, 1);
    // The TrueType font is installed once for all the cases; whether it acts as the fallback is
    // switched per case below.
    install("Fallback");
    Lumo *p = text_player(fonts, {swfw::DefineFont(99, {glyph, glyph}).tag()});
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(cases); i++) {
        SCOPED_TRACE(cases[i].why);
        // The fallback font is process-wide state, so each case sets or clears it and does not
        // inherit the choice of the case before.
        if (cases[i].fallback) LumoFontSetFallbackFontUTF8("Fallback", -1, 0);
        else lumo_fallback_font = nullptr;
        LumoFontMetrics m;
        EXPECT_FLOAT_EQ(lumo_font_get_metrics(movie_font(p, (uint16_t)(i + 1)), &m)->reference_advance,
                        cases[i].want);
    }
    lumo_fallback_font = nullptr;
    LumoFontMetrics m;
    // A lookup in this font would give the last of its two glyphs, but a font without codes does
    // not use that glyph for the reference advance and keeps the value 1.
    EXPECT_FLOAT_EQ(lumo_font_get_metrics(movie_font(p, 99), &m)->reference_advance, 1.0f) << "no code table";
}

// Shows the two lookups side by side on a font with no codes at all: the strict one says -1, while
// the provider one still hands out the last glyph, number 1 of two. Having no name also keeps the
// font out of the player's index.
TEST_F(FontTest, ADefineFontWithoutFontInfoHasNoNameAndFindsNoCode) {
    swfw::Shape glyph;
    glyph.rectangle(0, -512, 512, 0, 1);
    Lumo *p = text_player({}, {swfw::DefineFont(1, {glyph, glyph}).tag()});
    FontRecord *f = movie_font(p, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, nullptr);
    EXPECT_EQ(lumo_font_find_glyph_index((FontDef *)f->provider_user, 'a'), -1);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'a'), 1) << "a missing code: the last glyph";
    EXPECT_EQ(p->font_index_count, 0u) << "a font without a name is not indexed";
}

// ---- TrueType ----

struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // FreeType reads from the caller's bytes and does not copy them, so the vector passed in must
    // outlive this object. Errors are not checked here; a face that could not be opened stays
    // null, which a test can assert on.
    explicit FreeTypeFace(const std::vector<uint8_t> &data) {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, data.data(), (FT_Long)data.size(), 0, &face);
    }
    // The face goes before the library, because closing the library would also destroy the faces
    // that belong to it.
    ~FreeTypeFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

TEST_F(FontTest, DejaVuSansMetricsAreFreeTypesPerUnitSize) {
    install("Sans");
    FontRecord *f = installed("Sans");
    ASSERT_NE(f, nullptr);
    FreeTypeFace ft(sans);
    ASSERT_NE(ft.face, nullptr);
    // FreeType gives these values in font units while the records hold them per unit of size, so
    // each expected value is divided by the em.
    double em = ft.face->units_per_EM;
    EXPECT_EQ(f->glyph_count, ft.face->num_glyphs);
    LumoFontMetrics m;
    lumo_font_get_metrics(f, &m);
    EXPECT_NEAR(m.ascent, ft.face->ascender / em, 1e-6);
    // FreeType counts upwards and gives a descender below the baseline as a negative number; the
    // record keeps depth as a positive one. The same flip applies to the lowest descent, taken
    // from the bottom of the font's overall box.
    EXPECT_NEAR(m.descent, -ft.face->descender / em, 1e-6);
    // FreeType's height is the distance from one baseline to the next, so the gap is what remains
    // after ascent and depth are taken off. The descender is added because it is already negative.
    EXPECT_NEAR(m.line_gap, (ft.face->height - ft.face->ascender + ft.face->descender) / em, 1e-6);
    EXPECT_NEAR(m.lowest_descent, -ft.face->bbox.yMin / em, 1e-6);
    EXPECT_FLOAT_EQ(f->ascent, m.ascent);
    for (uint32_t code : {(uint32_t)'g', (uint32_t)'W', (uint32_t)'.', 0x4E2Du}) {
        SCOPED_TRACE(code);
        int32_t glyph = lumo_font_codepoint_to_glyph(f, code);
        FT_UInt ft_glyph = FT_Get_Char_Index(ft.face, code);
        // A code that the file lacks has no metrics to compare. FreeType answers 0 for it, and the
        // installed font must give its fallback glyph, which is 0 until a fallback code point is
        // set.
        if (ft_glyph == 0) {
            EXPECT_EQ(glyph, 0) << "missing: the fallback glyph";
            continue;
        }
        EXPECT_EQ(glyph, (int32_t)ft_glyph);
        // Without scaling FreeType leaves the metrics in font units, free of hinting and pixel
        // rounding; only then does dividing by the em give exact values.
        ASSERT_EQ(FT_Load_Glyph(ft.face, ft_glyph, FT_LOAD_NO_SCALE), 0);
        const FT_Glyph_Metrics &fm = ft.face->glyph->metrics;
        LumoGlyphMetrics g;
        lumo_font_glyph_metrics(f, glyph, &g);
        EXPECT_NEAR(g.advance, fm.horiAdvance / em, 1e-6);
        EXPECT_NEAR(g.left, fm.horiBearingX / em, 1e-6);
        // The vertical bearing is measured up from the baseline, and the boxes here have y down. A
        // bearing of 1000 with a height of 1200 gives a top of -1000 and a bottom of 200, before
        // the division by the em.
        EXPECT_NEAR(g.top, -fm.horiBearingY / em, 1e-6);
        EXPECT_NEAR(g.right, (fm.horiBearingX + fm.width) / em, 1e-6);
        EXPECT_NEAR(g.bottom, (fm.height - fm.horiBearingY) / em, 1e-6);
    }
    // The face has a single glyph slot, which the loop has overwritten, so 'g' must be loaded
    // again. For a TrueType font the reference is the advance from the file, not the width of the
    // outline as with movie fonts.
    EXPECT_NEAR(m.reference_advance, [&] {
        FT_Load_Glyph(ft.face, FT_Get_Char_Index(ft.face, 'g'), FT_LOAD_NO_SCALE);
        return ft.face->glyph->metrics.horiAdvance / em;
    }(), 1e-6);
}

TEST_F(FontTest, ATrueTypeOutlineIsPerUnitSizeWithYDownAndOneFill) {
    install("Sans");
    FontRecord *f = installed("Sans");
    int32_t glyph = lumo_font_codepoint_to_glyph(f, 'o');
    LumoGlyphShape shape;
    lumo_font_get_glyph_shape(f, glyph, &shape);
    ASSERT_GT(shape.vertex_count, 8);
    LumoGlyphMetrics box;
    lumo_font_glyph_metrics(f, glyph, &box);
    // The extents start inside out, so that the first vertex replaces all four of them.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    int moves = 0;
    for (int32_t i = 0; i < shape.vertex_count; i++) {
        const LumoPathVertex &v = shape.vertices[i];
        EXPECT_TRUE(v.type >= 1 && v.type <= 3);
        EXPECT_EQ(v.fill0, 1);
        EXPECT_EQ(v.fill1, 0);
        // Type 1 is a move and begins a contour, so counting moves counts contours.
        moves += v.type == 1;
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
    EXPECT_EQ(moves, 2) << "an o has two contours";
    // The vertices and the glyph box are reached by separate calls, so agreement within 0.002
    // shows that both use the same scale and the same direction of y.
    EXPECT_NEAR(x0, box.left, 0.002f);
    EXPECT_NEAR(x1, box.right, 0.002f);
    EXPECT_NEAR(y0, box.top, 0.002f) << "y down: the top is negative";
    EXPECT_NEAR(y1, box.bottom, 0.002f);
    EXPECT_LT(y0, 0.0f);
    // The shape is returned with the font and glyph it came from. The call also clears the vertex
    // pointer, so a stale outline cannot be read through it.
    lumo_font_free_glyph_shape(f, glyph, &shape);
    EXPECT_EQ(shape.vertices, nullptr);
}

// A host vector font of ten glyphs whose character map answers out of range for some codes.
struct HostFont {
    static LumoFontMetrics *metrics(void *, LumoFontMetrics *out) {
        *out = LumoFontMetrics{0.75f, 0.25f, 0.0f, 0.5f, 0.3f};
        return out;
    }
    // 'b' gives 10, the first number past the ten glyphs, and 'c' one far past them. The two test
    // the exact limit and a wild value; other codes give the usual -1.
    static int32_t glyph(void *, uint32_t code) { return code == 'a' ? 3 : code == 'b' ? 10 : code == 'c' ? 99999 : -1; }
    // The advance depends on the glyph number, so a test can tell which glyph was asked for: glyph
    // 3 gives 0.6 + 0.03 = 0.63.
    static LumoGlyphMetrics *glyph_metrics(void *, int32_t glyph, LumoGlyphMetrics *out) {
        *out = LumoGlyphMetrics{0.0f, -0.5f, 0.5f, 0.0f, 0.6f + 0.01f * glyph};
        return out;
    }
    static int32_t empty(void *, int32_t) { return 0; }
};

// The table is cleared first, so callbacks that are not set are null. The shape function is left
// that way on purpose, and the glyph count of 10 is the limit that the host's answers are held to.
LumoVectorFontCallbacks host_font_table() {
    LumoVectorFontCallbacks table;
    memset(&table, 0, sizeof table);
    table.get_font_metrics = HostFont::metrics;
    table.codepoint_to_glyph = HostFont::glyph;
    table.get_glyph_metrics = HostFont::glyph_metrics;
    table.glyph_is_empty = HostFont::empty;
    table.glyph_count = 10;
    return table;
}

TEST_F(FontTest, AHostFontsGlyphOutsideItsCountIsAMissingGlyph) {
    LumoVectorFontCallbacks table = host_font_table();
    LumoFontInstallVectorUTF8(&table, "Host", -1, 0);
    FontRecord *f = installed("Host");
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->ascent, 0.75f);
    EXPECT_FLOAT_EQ(f->descent, 0.25f);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'a'), 3);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'b'), -1) << "10 is past the ten glyphs";
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'c'), -1);
    LumoGlyphMetrics g;
    EXPECT_FLOAT_EQ(lumo_font_glyph_metrics(f, 3, &g)->advance, 0.63f);
    // The callback would have answered 0.72 for glyph 12, so the zero shows that its value is not
    // used for a number past the count.
    EXPECT_FLOAT_EQ(lumo_font_glyph_metrics(f, 12, &g)->advance, 0.0f) << "no glyph: zero metrics";
    LumoGlyphShape shape;
    lumo_font_get_glyph_shape(f, 3, &shape);
    EXPECT_EQ(shape.vertex_count, 0) << "a vector font without a shape function hands out nothing";
    // Glyph metrics are required where a shape function is not: the same table without them is
    // refused with an argument error, and no record is left under the name.
    LumoVectorFontCallbacks incomplete = table;
    incomplete.get_glyph_metrics = nullptr;
    LumoFontInstallVectorUTF8(&incomplete, "Broken", -1, 0);
    EXPECT_EQ(installed("Broken"), nullptr);
    EXPECT_EQ(log->count(LUMO_ERROR_ARGUMENT), 1u);
}

// ---- instances ----

TEST_F(FontTest, TwoPlayersUseOneInstalledFontThroughTwoInstancesSharingItsMeshCache) {
    // An installed font is shared by the whole process, while cached glyphs belong to a player.
    // Each player therefore works through its own instance record, and the costly meshes stay in
    // one cache that all instances point to.
    install("Sans");
    FontRecord *f = installed("Sans");
    Lumo *a = text_player();
    Lumo *b = text_player();
    FontRecord *in_a = lumo_font_instance_for_player(a, f), *in_b = lumo_font_instance_for_player(b, f);
    ASSERT_NE(in_a, nullptr);
    ASSERT_NE(in_b, nullptr);
    EXPECT_NE(in_a, in_b);
    EXPECT_EQ(lumo_font_instance_for_player(a, f), in_a) << "made once per player";
    // The instance remembers the record it was made from and is marked as needing no further
    // instance.
    EXPECT_EQ(in_a->source_font, f);
    EXPECT_EQ(in_a->needs_instance, 0);
    EXPECT_NE(in_a->glyph_cache_heads, nullptr);
    EXPECT_NE(in_a->glyph_cache_heads, in_b->glyph_cache_heads);
    EXPECT_EQ(f->glyph_cache_heads, nullptr) << "the shared record has no cache heads";
    EXPECT_EQ(in_a->glyph_mesh_cache, f->glyph_mesh_cache);
    EXPECT_EQ(in_b->glyph_mesh_cache, f->glyph_mesh_cache);
    // The per-glyph shape record lives in the shared cache, owned by the source record.
    ShapeInfo *info = lumo_font_glyph_shape_info(in_a, 5);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(lumo_font_glyph_shape_info(in_b, 5), info);
    EXPECT_EQ(info->owner_indirect, 1);
    // For a font glyph the owner field holds the source font record cast to a player pointer, and
    // owner_indirect is what marks this. Code that takes the owner for a player without looking at
    // the flag would read the wrong type.
    EXPECT_EQ(info->owner, (Lumo *)(void *)f);
    // The outlines field holds the glyph number itself and not an address, so it must not be
    // followed as a pointer for such a record.
    EXPECT_EQ((uintptr_t)info->outlines, 5u);
    // Glyph numbers end at the count minus one, so the count is the first number without a shape
    // record.
    EXPECT_EQ(lumo_font_glyph_shape_info(in_a, f->glyph_count), nullptr);
    // A player's own movie font needs no instance.
    FontRecord *own = movie_font(a, 1);
    EXPECT_EQ(lumo_font_instance_for_player(a, own), own);
}

// ---- installed fonts ----

TEST_F(FontTest, TheNinthInstallationOfANewNameIsRefusedAndAReinstallSucceeds) {
    // Eight names fill the table at its default size without a report, which leaves no free record
    // for the ninth.
    for (int i = 0; i < 8; i++) install("F" + std::to_string(i));
    EXPECT_TRUE(log->reports.empty());
    install("F8");
    EXPECT_EQ(texts(LUMO_ERROR_FONT),
              std::vector<std::string>{"Lumo Error: Maximum installed font limit reached (8); call "
                                       "LumoSetInstalledFontMaxCount to increase it"});
    EXPECT_EQ(installed("F8"), nullptr);
    log->clear();
    // A known name and style takes over the record it already has, so this works even though the
    // table is full.
    install("F3");
    EXPECT_TRUE(log->reports.empty());
    EXPECT_NE(installed("F3"), nullptr);
}

TEST_F(FontTest, AMaximumOfTwentyTakesTwentyAndFourRemovesThemAll) {
    LumoSetInstalledFontMaxCount(20);
    EXPECT_EQ(lumo_installed_font_capacity, 20);
    for (int i = 0; i < 20; i++) install("F" + std::to_string(i));
    EXPECT_TRUE(log->reports.empty());
    for (int i = 0; i < 20; i++) EXPECT_NE(installed("F" + std::to_string(i)), nullptr) << i;
    // Setting the maximum empties the table instead of dropping the surplus: not even four of the
    // twenty fonts are left. Four new ones then fit, and the fifth is the one that is reported.
    LumoSetInstalledFontMaxCount(4);
    EXPECT_EQ(lumo_installed_font_capacity, 4);
    for (int i = 0; i < 20; i++) EXPECT_EQ(installed("F" + std::to_string(i)), nullptr) << i;
    for (int i = 0; i < 4; i++) install("G" + std::to_string(i));
    install("G4");
    EXPECT_EQ(log->count(LUMO_ERROR_FONT), 1u);
}

TEST_F(FontTest, AnInstalledFontIsFoundByItsNameAndExactlyItsStyle) {
    install("Body", LUMO_FONT_STYLE_BOLD);
    // There is no nearest style: a bold font is found neither by a plain request nor by one for
    // bold italic.
    EXPECT_EQ(installed("Body", 0), nullptr);
    EXPECT_EQ(installed("Body", LUMO_FONT_STYLE_BOLD | LUMO_FONT_STYLE_ITALIC), nullptr);
    FontRecord *bold = installed("Body", LUMO_FONT_STYLE_BOLD);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->bold, 1);
    EXPECT_EQ(bold->italic, 0);
    // Names match across the two encodings, by characters.
    const uint16_t name16[] = {0xDC, 'b', 0};
    LumoFontInstallTruetypeUTF16(sans.data(), 0, name16, -1, 0);
    // The literal is in two pieces because 'b' is a hexadecimal digit and would otherwise be read
    // as part of the escape before it. The two bytes are the UTF-8 form of the character 0xDC.
    EXPECT_NE(installed("\xC3\x9C" "b"), nullptr);
    // With a length of 1 the name is just its first character, and that must not match the
    // installed two-character name.
    LumoFontName counted = {(const lumo_char16 *)name16, nullptr, 1};
    EXPECT_EQ(lumo_font_find_installed(&counted, 0), -1) << "a length ends the name";
}

TEST_F(FontTest, DataThatHoldsNoReadableFontIsRefused) {
    install("One");
    // A file with a single font has index 0 and no other.
    LumoFontInstallTruetypeUTF8(sans.data(), 1, "Index1", -1, 0);
    std::vector<uint8_t> garbage(4096, 0x41);
    LumoFontInstallTruetypeUTF8(garbage.data(), 0, "Garbage", -1, 0);
    // The first 2000 bytes still hold the header, so a font is located, but its tables lie past
    // the end and parsing fails. That is why this case has a message of its own. It needs the
    // sized call, since the public ones are given no length to check against.
    std::vector<uint8_t> truncated(sans.begin(), sans.begin() + 2000);
    LumoFontName cut = {nullptr, "Cut", -1};
    lumo_font_install_truetype(truncated.data(), truncated.size(), 0, &cut, 0);
    EXPECT_EQ(texts(LUMO_ERROR_FONT),
              (std::vector<std::string>{"Lumo Error: Couldn't locate a font in ttf file for index 1",
                                        "Lumo Error: Couldn't locate a font in ttf file for index 0",
                                        "Lumo Error: Couldn't parse font from ttf file for index 0"}));
    EXPECT_NE(installed("One"), nullptr);
    EXPECT_EQ(installed("Index1"), nullptr);
    EXPECT_EQ(installed("Garbage"), nullptr);
    EXPECT_EQ(installed("Cut"), nullptr);
}

// A collection of two fonts made from two files: the header, then each file's bytes with its table
// offsets moved to where the file lands.
std::vector<uint8_t> collection(const std::vector<std::vector<uint8_t>> &fonts) {
    // TrueType files store their numbers with the high byte first, whatever the byte order of the
    // machine.
    auto u32 = [](std::vector<uint8_t> &out, size_t at, uint32_t v) {
        out[at] = (uint8_t)(v >> 24);
        out[at + 1] = (uint8_t)(v >> 16);
        out[at + 2] = (uint8_t)(v >> 8);
        out[at + 3] = (uint8_t)v;
    };
    auto read32 = [](const std::vector<uint8_t> &in, size_t at) {
        return ((uint32_t)in[at] << 24) | ((uint32_t)in[at + 1] << 16) | ((uint32_t)in[at + 2] << 8) | in[at + 3];
    };
    // Twelve bytes of collection header are followed by one four-byte offset per font, which makes
    // 20 bytes for two fonts.
    size_t header = 12 + 4 * fonts.size();
    std::vector<uint8_t> out(header, 0);
    memcpy(out.data(), "ttcf", 4);
    u32(out, 4, 0x00010000);
    u32(out, 8, (uint32_t)fonts.size());
    for (size_t i = 0; i < fonts.size(); i++) {
        while (out.size() % 4) out.push_back(0);
        size_t base = out.size();
        u32(out, 12 + 4 * i, (uint32_t)base);
        out.insert(out.end(), fonts[i].begin(), fonts[i].end());
        // The table count is a 16-bit number at byte 4 of each font's own header.
        uint32_t tables = ((uint32_t)fonts[i][4] << 8) | fonts[i][5];
        for (uint32_t t = 0; t < tables; t++) {
            // Table records of 16 bytes follow the font's 12-byte header, with the offset at byte
            // 8 of the record. Offsets in a collection count from the start of the whole file, so
            // the font's base is added. For a font at 20, the record of table 1 starts at 20 + 12
            // + 16 = 48 and its offset is at 56.
            size_t record = base + 12 + 16 * t;
            u32(out, record + 8, read32(out, record + 8) + (uint32_t)base);
        }
    }
    return out;
}

// Indexes 0 and 1 each reach their own font; 2 is just past the end and -1 before the start, and
// both are refused as not located.
TEST_F(FontTest, AFontCollectionInstallsTheFontOfTheIndex) {
    std::vector<uint8_t> mono = read_font("DejaVuSansMono.ttf");
    std::vector<uint8_t> both = collection({sans, mono});
    LumoFontInstallTruetypeUTF8(both.data(), 0, "First", -1, 0);
    LumoFontInstallTruetypeUTF8(both.data(), 1, "Second", -1, 0);
    LumoFontInstallTruetypeUTF8(both.data(), 2, "Third", -1, 0);
    LumoFontInstallTruetypeUTF8(both.data(), -1, "Negative", -1, 0);
    FreeTypeFace ft_sans(sans), ft_mono(mono);
    ASSERT_NE(installed("First"), nullptr);
    ASSERT_NE(installed("Second"), nullptr);
    EXPECT_EQ(installed("First")->glyph_count, ft_sans.face->num_glyphs);
    EXPECT_EQ(installed("Second")->glyph_count, ft_mono.face->num_glyphs);
    // The counts have to differ, or the two checks above could pass with the wrong font installed.
    EXPECT_NE(ft_sans.face->num_glyphs, ft_mono.face->num_glyphs);
    LumoGlyphMetrics i_mono, m_mono;
    FontRecord *second = installed("Second");
    lumo_font_glyph_metrics(second, lumo_font_codepoint_to_glyph(second, 'i'), &i_mono);
    lumo_font_glyph_metrics(second, lumo_font_codepoint_to_glyph(second, 'm'), &m_mono);
    // 'i' and 'm' have the same advance in a monospaced font and not in a proportional one, so
    // this holds for Mono but would not for Sans.
    EXPECT_FLOAT_EQ(i_mono.advance, m_mono.advance) << "the second font is the monospaced one";
    EXPECT_EQ(texts(LUMO_ERROR_FONT),
              (std::vector<std::string>{"Lumo Error: Couldn't locate a font in ttf file for index 2",
                                        "Lumo Error: Couldn't locate a font in ttf file for index -1"}));
    // The sized form checks the collection against the bytes there are.
    LumoFontName cut = {nullptr, "Cut", -1};
    // The missing 100 bytes come off the end of the file, where the second font lies, so it is
    // index 1 that must be refused.
    lumo_font_install_truetype(both.data(), both.size() - 100, 1, &cut, 0);
    EXPECT_EQ(installed("Cut"), nullptr);
}

TEST_F(FontTest, IndirectMappingsRenameByStyleOnceAndAreReplacedOrRemoved) {
    // Resolves one request and returns it as name/style. The call rewrites name pointer, length
    // and style in place; the style is a copy here, so the caller's value is untouched. With no
    // mapping the three come back unchanged.
    auto resolve = [](const std::string &name, uint32_t style) {
        std::vector<lumo_char16> units = textfix::u16(name);
        const lumo_char16 *n = units.data();
        int32_t length = (int32_t)units.size();
        lumo_font_resolve_indirect(&n, &length, &style);
        return std::string(n, n + length) + "/" + std::to_string(style);
    };
    // A source style of -1 matches a request of any style, while a definite one, as in the next
    // line, matches just that style.
    LumoFontSetIndirectUTF8("Any", -1, -1, "Target", -1, -1);
    LumoFontSetIndirectUTF8("BoldOnly", -1, 1, "Heavy", -1, 2);
    LumoFontSetIndirectUTF8("Target", -1, -1, "Again", -1, -1);
    EXPECT_EQ(resolve("Any", 0), "Target/0");
    EXPECT_EQ(resolve("Any", 3), "Target/3") << "a target style of -1 keeps the request's";
    EXPECT_EQ(resolve("BoldOnly", 1), "Heavy/2");
    EXPECT_EQ(resolve("BoldOnly", 0), "BoldOnly/0");
    EXPECT_EQ(resolve("Target", 0), "Again/0") << "applied once: Any goes to Target, not further";
    // A name is compared in full: "An" is no match for the mapping of "Any", although it begins
    // the same way.
    EXPECT_EQ(resolve("An", 0), "An/0");
    // Mapping the same name and style again replaces the earlier entry. The target style is now
    // definite, so a request for style 2 comes back as 1.
    LumoFontSetIndirectUTF8("Any", -1, -1, "Second", -1, 1);
    EXPECT_EQ(resolve("Any", 2), "Second/1");
    // A null target name removes the mapping, and the request then passes through as it came.
    LumoFontSetIndirectUTF8("Any", -1, -1, nullptr, 0, 0);
    EXPECT_EQ(resolve("Any", 2), "Any/2");
    // The table holds its capacity; a fuller one adds nothing.
    LumoSetIndirectFontMaxCount(1);
    LumoFontSetIndirectUTF8("A", -1, -1, "B", -1, -1);
    LumoFontSetIndirectUTF8("C", -1, -1, "D", -1, -1);
    EXPECT_EQ(resolve("A", 0), "B/0");
    EXPECT_EQ(resolve("C", 0), "C/0");
    EXPECT_EQ(resolve("BoldOnly", 1), "BoldOnly/1") << "setting the capacity dropped the mappings";
    // The table lives on the global heap: shutting down drops the mappings, the capacity stays.
    LumoShutdown();
    LumoInit(nullptr);
    log.reset(new WarningLog());
    EXPECT_EQ(resolve("A", 0), "A/0");
    LumoFontSetIndirectUTF8("A", -1, -1, "B", -1, -1);
    LumoFontSetIndirectUTF8("C", -1, -1, "D", -1, -1);
    EXPECT_EQ(resolve("C", 0), "C/0");
}

// Follows the fallback pointer through its life: an unknown name is reported, a library's font
// counts only after the library's fonts are made global, and destroying the library clears the
// pointer.
TEST_F(FontTest, TheFallbackFontIsAnInstalledFontOrAGlobalLibrarysFontOfThatName) {
    LumoFontSetFallbackFontUTF8("Nothing", -1, 0);
    EXPECT_EQ(texts(LUMO_ERROR_FONT),
              std::vector<std::string>{"Lumo Error: Fallback font name didn't match any installed/global font"});
    TestFont bold;
    bold.name = "Shared";
    bold.bold = true;
    swfw::Movie lib;
    // The movie exports the font's character 1 under a name of its own; the fallback lookup below
    // goes by the font's name, not by the exported one.
    lib.add(bold.tag()).add(swfw::export_assets({{1, "SharedFont"}})).add(swfw::show_frame());
    LumoLibrary handle = library("shared.swf", lib);
    ASSERT_GE(handle, 0);
    LumoFontSetFallbackFontUTF8("Shared", -1, 0);
    EXPECT_EQ(lumo_fallback_font, nullptr) << "the library's fonts are not global";
    // Installed fonts need an exact style, but this search asks for style 0 and accepts the
    // library's bold font.
    LumoLibraryMakeFontsGlobal(handle, 1);
    LumoFontSetFallbackFontUTF8("Shared", -1, 0);
    ASSERT_NE(lumo_fallback_font, nullptr) << "found whatever its style";
    EXPECT_EQ(lumo_fallback_font->bold, 1);
    destroy_library(handle);
    // The record belongs to the library, so the process-wide pointer must not outlive it.
    EXPECT_EQ(lumo_fallback_font, nullptr);
}

TEST_F(FontTest, AnUnlinkedPlayerCountsAsADependantOfAGlobalLibraryWhoseFontsItIndexes) {
    TestFont shared;
    shared.name = "Shared";
    swfw::Movie lib;
    lib.add(shared.tag()).add(swfw::export_assets({{1, "SharedFont"}})).add(swfw::show_frame());
    LumoLibrary handle = library("shared.swf", lib);
    LumoLibraryMakeFontsGlobal(handle, 1);
    Lumo *p = text_player({});
    // The player's movie has no fonts and no link to the library, so the one entry in its index
    // comes from the global library. That entry is what makes the player depend on it.
    ASSERT_EQ(p->font_index_count, 1u);
    EXPECT_EQ(narrow(p->font_index[0].name), "Shared");
    LumoLibraryDestroy(handle);
    EXPECT_EQ(errors(), std::vector<std::string>{"402 Lumo Error: Destroying library that still has dependencies"});
    ASSERT_NE(lumo_library_from_slot(handle), nullptr) << "the library stays";
    // Players go first, then the library. The log is cleared in between, so the last check sees
    // only the errors of the second attempt.
    destroy(p);
    log->clear();
    destroy_library(handle);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(lumo_library_from_slot(handle), nullptr);
}

TEST_F(FontTest, InstalledFontsDoNotChangeUnderLivingPlayers) {
    install("Sans");
    Lumo *p = text_player();
    ASSERT_EQ(p->font_index_count, 2u) << "the movie's Body and the installed Sans";
    FontRecord *before = installed("Sans");
    // A living player may hold on to an installed record, so removing it, installing over it and
    // resizing the table are all refused. The pointer and the capacity checked below must be the
    // ones from before.
    LumoFontRemoveUTF8("Sans", -1, 0);
    install("Sans");
    LumoSetInstalledFontMaxCount(12);
    EXPECT_EQ(texts(LUMO_ERROR_FONT),
              (std::vector<std::string>{
                  "Lumo Error: LumoFontRemove refused: installed fonts cannot change while players exist",
                  "Lumo Error: LumoFontInstallTruetype refused: installed fonts cannot change while players exist",
                  "Lumo Error: LumoSetInstalledFontMaxCount refused: installed fonts cannot change while players exist"}));
    EXPECT_EQ(installed("Sans"), before);
    EXPECT_EQ(lumo_installed_font_capacity, 8);
    log->clear();
    install("Other");
    EXPECT_TRUE(log->reports.empty()) << "a new name takes a free record";
    EXPECT_NE(installed("Other"), nullptr);
    // With the last player gone the removal that failed above succeeds.
    destroy(p);
    LumoFontRemoveUTF8("Sans", -1, 0);
    EXPECT_EQ(installed("Sans"), nullptr);
    EXPECT_TRUE(log->reports.empty());
}

TEST_F(FontTest, OverridesAndFallbackCodePointsNeedAnInstalledFont) {
    LumoBitmapOverrideCallbacks overrides;
    memset(&overrides, 0, sizeof overrides);
    // Both calls look up the installed font first and share one failure message, so the expected
    // list holds the same text twice.
    LumoFontInstallBitmapOverrideUTF8(&overrides, "Sans", -1, 0);
    LumoFontInstallTruetypeFallbackCodepointUTF8("Sans", -1, 0, '?');
    const std::string failed = "Lumo Error: Bitmap override failed: couldn't find installed vector font to override";
    EXPECT_EQ(texts(LUMO_ERROR_FONT), (std::vector<std::string>{failed, failed}));
    install("Sans");
    LumoFontInstallTruetypeFallbackCodepointUTF8("Sans", -1, 0, '?');
    FontRecord *f = installed("Sans");
    // The code point is turned into a glyph once and kept in the record; a missing code then gives
    // that glyph instead of 0.
    EXPECT_EQ(f->fallback_glyph, lumo_truetype_find_glyph(&f->truetype, '?'));
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 0xE000), f->fallback_glyph);
    // The callbacks stay null. The user pointer alone serves as a mark that shows the override
    // reached the font's record.
    overrides.user = &overrides;
    LumoFontInstallBitmapOverrideUTF8(&overrides, "Sans", -1, 0);
    EXPECT_EQ(f->bitmap_user, &overrides);
}


// ---- the checks before the TrueType parser reads ----

// A seed of the text fuzz harness: a TrueType file of four glyphs (empty, a square, two curved contours,
// a composite of the two) after the harness's two bytes.
std::vector<uint8_t> seed_font(const std::string &name) {
    std::vector<uint8_t> bytes = swf_blocks::read_file(std::string(LUMO_SOURCE_DIR) + "/tests/fuzz/corpus/text/" + name);
    EXPECT_GT(bytes.size(), 2u) << name;
    return std::vector<uint8_t>(bytes.begin() + 2, bytes.end());
}

// Looks through the table directory: 16-byte records after a 12-byte header, each starting with
// its tag and holding the offset at byte 8. Zero means that the tag is absent, since the font's
// own header occupies byte 0 and no table can start there.
uint32_t table_offset(const std::vector<uint8_t> &font, const char *tag) {
    uint32_t tables = (uint32_t)(font[4] << 8 | font[5]);
    for (uint32_t i = 0; i < tables; i++) {
        size_t r = 12 + 16 * i;
        if (memcmp(&font[r], tag, 4) == 0)
            return (uint32_t)font[r + 8] << 24 | (uint32_t)font[r + 9] << 16 | (uint32_t)font[r + 10] << 8 | font[r + 11];
    }
    return 0;
}

// Overwrites two bytes in place, high byte first, and keeps just the low 16 bits of the value. The
// file's size does not change, and neither do the checksums in its table directory.
void put16(std::vector<uint8_t> &font, size_t at, uint32_t v) {
    font[at] = (uint8_t)(v >> 8);
    font[at + 1] = (uint8_t)v;
}

struct TrueTypeCheck : FontTest {
    // A deque leaves its elements where they are when it grows at the end, so bytes handed out for
    // earlier fonts stay valid as more are added.
    std::deque<std::vector<uint8_t>> kept;  // installed data stays in memory, as the host's must
    // Copies the font first, so the caller may spoil or drop its own bytes, and passes the real
    // size, which the checks need to tell where the file ends. Returns null if the installation
    // was refused.
    FontRecord *install_sized(const std::vector<uint8_t> &font, const char *name, int32_t index = 0) {
        kept.push_back(font);
        LumoFontName n = {nullptr, name, -1};
        lumo_font_install_truetype(kept.back().data(), kept.back().size(), index, &n, 0);
        return installed(name);
    }
    // Counts the moves that begin contours. A glyph whose record cannot be read gives an empty
    // shape and so 0, the same as a glyph that is empty.
    int32_t contours(FontRecord *f, int32_t glyph) {
        LumoGlyphShape shape;
        lumo_font_get_glyph_shape(f, glyph, &shape);
        int32_t moves = 0;
        for (int32_t i = 0; i < shape.vertex_count; i++) moves += shape.vertices[i].type == 1;
        lumo_font_free_glyph_shape(f, glyph, &shape);
        return moves;
    }
};

TEST_F(TrueTypeCheck, SmallFontsOfBothCharacterMapsAndACollectionRead) {
    FontRecord *f = install_sized(seed_font("ttf_format4"), "Four");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyph_count, 4);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'A'), 1);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'C'), 3);
    EXPECT_EQ(lumo_font_codepoint_to_glyph(f, 'Z'), 0);
    EXPECT_EQ(contours(f, 1), 1);
    EXPECT_EQ(contours(f, 2), 2);
    // The composite is made of the square, with one contour, and the curved glyph, with two.
    EXPECT_EQ(contours(f, 3), 3) << "the composite holds both";
    EXPECT_TRUE(lumo_font_glyph_is_empty(f, 0));
    FontRecord *twelve = install_sized(seed_font("ttf_format12"), "Twelve");
    ASSERT_NE(twelve, nullptr);
    // This code point needs more than 16 bits, which a format 4 map cannot express, so it proves
    // that the format 12 map is read.
    EXPECT_EQ(lumo_truetype_find_glyph(&twelve->truetype, 0x1F600), 2);
    FontRecord *second = install_sized(seed_font("ttc_second"), "Second", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(contours(second, 3), 3);
}

TEST_F(TrueTypeCheck, FontsWhoseTablesTheParserWouldReadBeyondAreRefused) {
    const std::vector<uint8_t> good = seed_font("ttf_format4");
    uint32_t cmap = table_offset(good, "cmap"), head = table_offset(good, "head"), hhea = table_offset(good, "hhea");
    // Four bytes of header and one eight-byte encoding record come before the subtable.
    uint32_t map = cmap + 12;  // the one subtable follows the one encoding record
    // The function is a plain pointer, so its lambdas cannot capture the offsets and get them as
    // arguments instead: the tables cmap, head and hhea, then the character map inside cmap.
    struct Case {
        const char *what;
        void (*spoil)(std::vector<uint8_t> &, uint32_t, uint32_t, uint32_t, uint32_t);
    };
    // Each row changes one field. In the map, byte 6 holds twice the segment count, and bytes 10
    // and 12 steer the search through the segments. In head, byte 18 is the em and byte 50 the
    // index format, where 0 and 1 are defined. In hhea, byte 34 is the number of full metrics
    // records.
    const Case cases[] = {
        {"a search past the segments",
         [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t m) { put16(f, m + 12, 40); }},
        {"no segments", [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t m) { put16(f, m + 6, 0); }},
        {"a search that halves forever",
         [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t m) { put16(f, m + 10, 60000); }},
        {"a glyph run past the map",
         [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t m) {
             // The field holds twice the segment count. Ends, starts and deltas take two bytes per
             // segment each and come before the glyph run offsets, with two bytes of padding,
             // after a 14-byte header. With two segments the first run offset is at 16 + 12 = 28.
             uint32_t segments = (uint32_t)(f[m + 6] << 8 | f[m + 7]) / 2;
             put16(f, m + 16 + 6 * segments, 60000);
         }},
        {"a subtable outside the map",
         [](std::vector<uint8_t> &f, uint32_t c, uint32_t, uint32_t, uint32_t) { put16(f, c + 10, 0x7000); }},
        {"an em of zero", [](std::vector<uint8_t> &f, uint32_t, uint32_t h, uint32_t, uint32_t) { put16(f, h + 18, 0); }},
        {"an unknown index format",
         [](std::vector<uint8_t> &f, uint32_t, uint32_t h, uint32_t, uint32_t) { put16(f, h + 50, 2); }},
        {"no long metrics", [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t x, uint32_t) { put16(f, x + 34, 0); }},
        {"more glyphs than metrics and offsets",
         [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t) {
             // The glyph count is at byte 4 of maxp. Raising it there leaves the metrics and
             // offset tables as short as they were.
             put16(f, table_offset(f, "maxp") + 4, 5000);
         }},
        {"a table past the file",
         [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t) { put16(f, 12 + 16 + 12, 0x7FFF); }},
        {"CFF outlines", [](std::vector<uint8_t> &f, uint32_t, uint32_t, uint32_t, uint32_t) { memcpy(&f[0], "OTTO", 4); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils a fresh copy, so no damage carries over, and the log is cleared to hold
        // the one message of this case. The font is always located and then fails to parse, which
        // the message tells apart.
        std::vector<uint8_t> font = good;
        c.spoil(font, cmap, head, hhea, map);
        log->clear();
        EXPECT_EQ(install_sized(font, "Spoilt"), nullptr);
        EXPECT_EQ(texts(LUMO_ERROR_FONT),
                  std::vector<std::string>{"Lumo Error: Couldn't parse font from ttf file for index 0"});
    }
}

// Here the damage sits in single glyph records, and the font as a whole is accepted. A bad glyph
// just has no outline, and no error is reported.
TEST_F(TrueTypeCheck, GlyphsWhoseRecordsRunOutOrNestForeverHaveNoOutline) {
    const std::vector<uint8_t> good = seed_font("ttf_format4");
    uint32_t glyf = table_offset(good, "glyf"), loca = table_offset(good, "loca");
    // The index table holds a four-byte offset per glyph, counted from the start of the glyph
    // table; glyph 2 has its entry at byte 8. The offset is read from the font passed in.
    auto glyph_at = [&](const std::vector<uint8_t> &f, int g) {
        size_t at = loca + 4 * (size_t)g;
        return glyf + ((uint32_t)f[at] << 24 | (uint32_t)f[at + 1] << 16 | (uint32_t)f[at + 2] << 8 | f[at + 3]);
    };
    {
        // The composite's second part names the composite itself.
        std::vector<uint8_t> font = good;
        // A glyph record starts with ten bytes, the contour count and the box. In a composite two
        // bytes of flags follow and then a part's glyph number, so this write makes glyph 3
        // contain glyph 3.
        put16(font, glyph_at(font, 3) + 10 + 2, 3);
        FontRecord *f = install_sized(font, "Loop");
        ASSERT_NE(f, nullptr);
        // Following the reference would never end, so the composite has to come out empty, while
        // the glyphs around it still read normally.
        EXPECT_EQ(contours(f, 3), 0);
        EXPECT_EQ(contours(f, 1), 1);
    }
    {
        // The curved glyph's contour ends go backwards.
        std::vector<uint8_t> font = good;
        // In a simple glyph the last point of each contour is listed from byte 10 on, and these
        // numbers must rise. The first one becomes 9, which puts it after the end of the second
        // contour.
        put16(font, glyph_at(font, 2) + 10, 9);
        FontRecord *f = install_sized(font, "Backwards");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(contours(f, 2), 0);
        // A composite is all or nothing: the square in it is intact, yet the result is 0 contours
        // and not 1.
        EXPECT_EQ(contours(f, 3), 0) << "the composite that holds it";
    }
    {
        // The square claims far more contours than its record holds; its offsets run past the table.
        std::vector<uint8_t> font = good;
        // The record begins with the contour count. The end points of 3000 contours alone would
        // take 6000 bytes.
        put16(font, glyph_at(font, 1), 3000);
        // This is the low half of the index entry for glyph 2. Each entry is both the start of its
        // own glyph and the end of the one before, so it moves the end of the square's record too.
        put16(font, loca + 4 * 2 + 2, 0xFFF0);
        FontRecord *f = install_sized(font, "Short");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(contours(f, 1), 0);
        EXPECT_TRUE(lumo_font_glyph_is_empty(f, 2));
        LumoGlyphMetrics m;
        EXPECT_FLOAT_EQ(lumo_font_glyph_metrics(f, 2, &m)->right, 0.0f) << "no box for it either";
        // Advances are stored in the metrics table, apart from the outlines, so a glyph with an
        // unusable record still takes up its width in a line.
        EXPECT_GT(m.advance, 0.0f) << "its advance is still there";
    }
    EXPECT_TRUE(errors().empty());
}

}  // namespace
