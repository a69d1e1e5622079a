// Font, text, text-field, button, sound and binary-data tags decoded field by field: DefineFont 1 to 3 with
// DefineFontInfo 1 and 2, DefineText 1 and 2, DefineEditText, DefineButton 1 and 2 with DefineButtonCxform,
// DefineSound in every format, DefineBinaryData; and their refusals of malformed data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "swf_def_support.h"
#include "swf_font.h"
#include "swf_shape.h"
#include "swf_timeline.h"

using namespace swfw;
using defs::Decoded;
using defs::lumo_error;
using defs::movie_of;

namespace {

// Copies the units up to the terminating zero, which is left out. A null pointer gives an empty
// string, so comparing through this helper can't tell a null name from an empty one; tests that
// care compare the pointer itself with nullptr.
std::u16string u16(const lumo_char16 *s) {
    std::u16string out;
    if (s != nullptr)
        for (; *s; s++) out.push_back((char16_t)*s);
    return out;
}

// Builds the full expected message for malformed data. Tests compare it whole with EXPECT_EQ, so a
// refusal for another reason than the one intended fails the test even though the movie is
// refused.
std::string corrupt(const std::string &what) { return lumo_error("Parsing SWF file; corrupt? (" + what + ")"); }

// A glyph outline: the rectangle from (x0, y0) to (x1, y1) in em units.
Shape glyph_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Shape g;
    g.rectangle(x0, y0, x1, y1, 1);
    return g;
}

// Adds nothing to the library fixture; deriving from it gives these tests a suite name of their
// own.
class FontTest : public defs::LibraryTest {};

// ---- DefineFont2 and DefineFont3 ----

struct FontCase {
    // Either 2 or 3. It also decides the scale the test expects for outline coordinates.
    int version;
    // With wide codes the second glyph gets 0x263A, which needs 16 bits. Without them it gets 'b',
    // which fits in the single byte available.
    bool wide_codes;
    bool layout;
    bool bold, italic, shift_jis, small_text, ansi;
    // Expected back unchanged for both versions, unlike DefineFontInfo, where version 1 yields 0.
    uint8_t language;
};

TEST_F(FontTest, DefineFont2And3FieldByField) {
    // Each style flag is on in two rows, and no two style flags share the same pair: bold in rows
    // 2 and 4, italic in 3 and 4, Shift-JIS in 2 and 5, small text in 3 and 5, ANSI in 4 and 5. A
    // decoder that swaps two flag bits therefore fails at least one row. Keep this property when
    // rows are changed.
    const FontCase cases[] = {
        {2, true, true, false, false, false, false, false, 0},
        {2, false, true, true, false, true, false, false, 1},
        {3, true, true, false, true, false, true, false, 2},
        {3, false, false, true, true, false, false, true, 5},
        {2, true, false, false, false, true, true, true, 0},
    };
    for (const FontCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " wide " << c.wide_codes << " layout "
                                        << c.layout);
        DefineFont2 font;
        font.version = c.version;
        font.id = 3;
        font.name = "Sans";
        font.bold = c.bold, font.italic = c.italic, font.shift_jis = c.shift_jis;
        font.small_text = c.small_text, font.ansi = c.ansi, font.wide_codes = c.wide_codes;
        font.language = c.language;
        // The third glyph has no outline, like a space. It still takes a slot, a code and an
        // advance, so the tables stay parallel and glyph_count is 3.
        font.glyphs = {glyph_box(0, -700, 500, 0), glyph_box(100, -900, 1024, 200), Shape()};
        font.codes = {'A', c.wide_codes ? (uint16_t)0x263A : (uint16_t)'b', ' '};
        if (c.layout) {
            FontLayout layout;
            layout.ascent = 900, layout.descent = 300, layout.leading = -20;
            // The -20 is there to show that advances are read as unsigned: its 16 bits come back
            // as 65536 - 20 = 65516.
            layout.advances = {600, -20, 10240};
            layout.bounds = {Rect::twips(0, -700, 500, 0), Rect::twips(100, -900, 1024, 200), Rect()};
            // Pairs are matched by character code, not glyph index, and the codes need not be in
            // the font: in the wide rows 'b' has no glyph, yet the pair is kept as written.
            layout.kerning = {{'A', 'b', -40}, {'b', 'A', 12}};
            font.layout = layout;
        }
        Decoded d(movie_of({font.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        FontDef *f = d.get<FontDef>(3, LUMO_KIND_FONT);
        ASSERT_NE(f, nullptr);
        // FontDef holds the record by value, so a misplaced FontDef would also misalign the
        // pointers inside the record.
        EXPECT_EQ((uintptr_t)f % alignof(FontDef), 0u) << "the embedded font record's alignment";
        // A slot of -1 marks a definition that belongs to the player's own movie. A library's font
        // carries the library's slot number here instead.
        EXPECT_EQ(f->head.library_slot, -1);
        EXPECT_EQ(f->version, c.version);
        EXPECT_EQ(f->glyph_count, 3);
        EXPECT_EQ(u16(f->record.name), u"Sans");
        EXPECT_EQ(f->record.bold, c.bold);
        EXPECT_EQ(f->record.italic, c.italic);
        // Only these three flags go into style. Bold and italic are kept in the record, so neither
        // may add a bit here.
        EXPECT_EQ(f->style, (c.shift_jis ? LUMO_FONT_SHIFT_JIS : 0) | (c.small_text ? LUMO_FONT_SMALL_TEXT : 0) |
                                (c.ansi ? LUMO_FONT_ANSI : 0));
        EXPECT_EQ(f->language, c.language);
        ASSERT_NE(f->codes, nullptr);
        EXPECT_EQ(f->codes[0], 'A');
        EXPECT_EQ(f->codes[1], c.wide_codes ? 0x263A : 'b');
        EXPECT_EQ(f->codes[2], ' ');

        // Outlines are em fractions: 1/1024 of the units for DefineFont2, 1/20480 for DefineFont3.
        const float scale = c.version == 3 ? 1.0f / 20480.0f : 1.0f / 1024.0f;
        ASSERT_NE(f->glyphs, nullptr);
        ASSERT_EQ(f->glyphs[0].outline_count, 1);
        const ShapeOutline &o = f->glyphs[0].outlines[0];
        // Bounds are ordered left, top, right, bottom, with y growing downwards. The top of -700
        // units becomes about -0.684 in version 2 and about -0.034 in version 3.
        EXPECT_FLOAT_EQ(o.bounds[0], 0.0f);
        EXPECT_FLOAT_EQ(o.bounds[1], -700 * scale);
        EXPECT_FLOAT_EQ(o.bounds[2], 500 * scale);
        EXPECT_FLOAT_EQ(o.bounds[3], 0.0f);
        EXPECT_EQ(f->glyphs[2].outline_count, 0);
        // The font's bounds are the union of its glyph outlines: left is the smaller of 0 and 100,
        // and top, right and bottom come from the second glyph. Rows without layout expect the
        // same numbers, so the union can't depend on the rectangles stored in the layout.
        EXPECT_FLOAT_EQ(f->bounds[0], 0.0f);
        EXPECT_FLOAT_EQ(f->bounds[1], -900 * scale);
        EXPECT_FLOAT_EQ(f->bounds[2], 1024 * scale);
        EXPECT_FLOAT_EQ(f->bounds[3], 200 * scale);

        EXPECT_EQ(f->has_layout, c.layout);
        if (c.layout) {
            EXPECT_EQ(f->ascent, 900);
            EXPECT_EQ(f->descent, 300);
            EXPECT_EQ(f->leading, -20);
            ASSERT_NE(f->advances, nullptr);
            // Advances are unsigned and divided by 1024 and 20 in both versions.
            EXPECT_EQ(f->advances[0], 600.0f * (1.0f / 1024.0f) / 20.0f);
            // 65516 / 1024 / 20 is about 3.2, where a signed reading would give a small negative
            // advance. The comparison is exact, not approximate, so a decoder that reaches the
            // value by different arithmetic may round differently and fail.
            EXPECT_EQ(f->advances[1], 65516.0f * (1.0f / 1024.0f) / 20.0f);
            EXPECT_EQ(f->advances[2], 10240.0f * (1.0f / 1024.0f) / 20.0f);
            ASSERT_EQ(f->kerning_count, 2u);
            EXPECT_EQ(f->kerning[0].first, 'A');
            EXPECT_EQ(f->kerning[0].second, 'b');
            EXPECT_EQ(f->kerning[0].adjustment, -40);
            EXPECT_EQ(f->kerning[1].adjustment, 12);
        } else {
            // Without a layout the metrics stay zero and the tables null, so a reader has to go by
            // has_layout or the pointers before indexing advances.
            EXPECT_EQ(f->ascent, 0);
            EXPECT_EQ(f->advances, nullptr);
            EXPECT_EQ(f->kerning_count, 0u);
            EXPECT_EQ(f->kerning, nullptr);
        }
        // A player's own font gets one cleared glyph-cache head per glyph.
        ASSERT_NE(f->record.glyph_cache_heads, nullptr);
        for (int i = 0; i < 3; i++) EXPECT_EQ(f->record.glyph_cache_heads[i], nullptr);
        // Counts the blocks held per memory category. The glyph category has only a lower bound,
        // since outlines may take several blocks; the other tables are expected to take exactly
        // one each. Metrics and kerning are separate categories, and both stay at 0 when the font
        // has no layout.
        const uint16_t *blocks = d.player()->category_blocks;
        EXPECT_EQ(blocks[LUMO_MEM_DICT_FONT_HEADER], 1);
        EXPECT_GE(blocks[LUMO_MEM_DICT_FONT_GLYPH], 1);
        EXPECT_EQ(blocks[LUMO_MEM_DICT_FONT_CODES], 1);
        EXPECT_EQ(blocks[LUMO_MEM_DICT_FONT_CACHE_TABLE], 1);
        EXPECT_EQ(blocks[LUMO_MEM_DICT_FONT_METRICS], c.layout ? 1 : 0);
        EXPECT_EQ(blocks[LUMO_MEM_DICT_FONT_METRICS_KERNING], c.layout ? 1 : 0);
    }
}

// All four combinations must end the same way: null tables rather than empty ones, and no error
// from the two or four bytes that may or may not be there.
TEST_F(FontTest, AFontWithoutGlyphsTakesItsCodeTableOffsetWhenItIsThere) {
    // Device fonts: authoring tools write the offset also for a font without glyphs; others do not.
    for (bool offset : {false, true}) {
        for (bool layout : {false, true}) {
            SCOPED_TRACE(std::string(offset ? "with" : "without") + " the offset, " + (layout ? "with" : "without") +
                         " layout");
            DefineFont2 font;
            font.id = 1;
            font.name = "Empty";
            font.code_table_offset_when_empty = offset;
            // An empty layout has no advances or kerning, yet has_layout must still become 1: it
            // reports that the layout was present, not that it holds anything.
            if (layout) font.layout = FontLayout{};
            Decoded d(movie_of({font.tag()}));
            ASSERT_TRUE(d.ok()) << d.error();
            FontDef *f = d.get<FontDef>(1, LUMO_KIND_FONT);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->glyph_count, 0);
            EXPECT_EQ(f->glyphs, nullptr);
            EXPECT_EQ(f->codes, nullptr);
            EXPECT_EQ(f->record.glyph_cache_heads, nullptr);
            EXPECT_EQ(f->has_layout, layout ? 1 : 0);
            // With no outline to unite, the bounds must be plain zeros and not the starting
            // extremes of a minimum and maximum search.
            for (float v : f->bounds) EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST_F(FontTest, GlyphsListedOutOfOrderLandInTheirOwnSlots) {
    for (bool wide : {false, true}) {
        DefineFont2 font;
        font.id = 1;
        // Runs the test with both sizes of offset table entry, since matching outlines to offsets
        // has to work for either.
        font.wide_offsets = wide;
        // The three widths of 100, 200 and 300 identify the glyphs, so an outline stored in the
        // wrong slot shows up in its right edge.
        font.glyphs = {glyph_box(0, 0, 100, 100), glyph_box(0, 0, 200, 200), glyph_box(0, 0, 300, 300)};
        font.codes = {1, 2, 3};
        // The outlines lie in the tag in another order than their numbers, so the offsets do not
        // ascend. The decoder has to match each outline's position with the offset table instead
        // of counting outlines as it reads them.
        font.write_order = std::vector<size_t>{2, 0, 1};
        Decoded d(movie_of({font.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        FontDef *f = d.get<FontDef>(1, LUMO_KIND_FONT);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(f->glyphs[i].outline_count, 1) << i;
            EXPECT_FLOAT_EQ(f->glyphs[i].outlines[0].bounds[2], (i + 1) * 100 / 1024.0f) << i;
        }
    }
}

TEST_F(FontTest, AnOffsetNoGlyphStartsAtDropsTheFont) {
    DefineFont2 font;
    font.id = 1;
    font.glyphs = {glyph_box(0, 0, 100, 100), glyph_box(0, 0, 200, 200)};
    font.codes = {1, 2};
    // Offsets count from the start of the offset table. Two 16-bit offsets and the 16-bit code
    // table offset take 6 bytes, so 6 is where the first outline starts, while 7 points into the
    // middle of it and matches no glyph.
    font.offsets = std::vector<uint32_t>{6, 7};
    Decoded d(movie_of({font.tag()}));
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.errors(), 1u);
    EXPECT_EQ(d.error(), corrupt("unmatched glyph"));
}

TEST_F(FontTest, AGlyphWithNewStylesDropsTheFont) {
    DefineFont2 font;
    font.id = 1;
    Shape bad = glyph_box(0, 0, 10, 10);
    // Glyph outlines may not bring their own fill and line styles. Both lists are empty here, so
    // it is the new-styles change itself that is refused, not anything in the lists.
    bad.change(StyleChange().set_new_styles({}, {}));
    font.glyphs = {bad};
    font.codes = {1};
    Decoded d(movie_of({font.tag()}));
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.errors(), 1u);
    EXPECT_EQ(d.error(), corrupt("invalid vector data"));
}

// ---- DefineFont and DefineFontInfo ----

TEST_F(FontTest, DefineFontTakesItsCodesFromDefineFontInfo) {
    // DefineFont holds outlines only; codes, name and style arrive in a later DefineFontInfo. Its
    // units are 1/1024 em as in DefineFont2, so the edge at 512 comes out as 0.5.
    DefineFont font;
    font.id = 2;
    font.glyphs = {glyph_box(0, 0, 512, 512), glyph_box(10, 20, 30, 40)};
    // The flags are listed in another order than in FontCase, with small text first and bold last.
    // The rows are initialised by position, so take care when copying between the two tables.
    struct InfoCase {
        int version;
        bool wide, small_text, shift_jis, ansi, italic, bold;
        uint8_t language;
    };
    const InfoCase cases[] = {
        {1, false, true, false, false, false, true, 0},
        {1, true, false, true, false, true, false, 0},
        {2, true, false, false, true, true, true, 3},
        {2, false, true, true, true, false, false, 1},
    };
    for (const InfoCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "info version " << c.version << " wide " << c.wide);
        DefineFontInfo info;
        info.version = c.version;
        info.font_id = 2;
        info.name = "Mono";
        info.wide_codes = c.wide;
        info.small_text = c.small_text, info.shift_jis = c.shift_jis, info.ansi = c.ansi;
        info.italic = c.italic, info.bold = c.bold, info.language = c.language;
        info.codes = {'x', c.wide ? (uint16_t)0x4E00 : (uint16_t)'y'};
        // The information tag has to follow its font, because it looks the font up by id and fills
        // in the definition found there.
        Decoded d(movie_of({font.tag(), info.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        FontDef *f = d.get<FontDef>(2, LUMO_KIND_FONT);
        ASSERT_NE(f, nullptr);
        // This is the version of the font tag and stays 1, even when the information comes from
        // the version 2 tag.
        EXPECT_EQ(f->version, 1);
        EXPECT_EQ(f->glyph_count, 2);
        EXPECT_EQ(u16(f->record.name), u"Mono");
        EXPECT_EQ(f->style, (c.shift_jis ? LUMO_FONT_SHIFT_JIS : 0) | (c.small_text ? LUMO_FONT_SMALL_TEXT : 0) |
                                (c.ansi ? LUMO_FONT_ANSI : 0));
        EXPECT_EQ(f->record.italic, c.italic);
        EXPECT_EQ(f->record.bold, c.bold);
        // Only the version 2 information tag has a language byte; after version 1 the field keeps
        // its zero.
        EXPECT_EQ(f->language, c.version == 2 ? c.language : 0);
        ASSERT_NE(f->codes, nullptr);
        EXPECT_EQ(f->codes[0], 'x');
        EXPECT_EQ(f->codes[1], c.wide ? 0x4E00 : 'y');
        EXPECT_FLOAT_EQ(f->glyphs[0].outlines[0].bounds[2], 0.5f);
        EXPECT_FLOAT_EQ(f->bounds[2], 0.5f);
    }

    // Without the information the font has no codes, no name and no layout.
    Decoded bare(movie_of({font.tag()}));
    ASSERT_TRUE(bare.ok());
    FontDef *f = bare.get<FontDef>(2, LUMO_KIND_FONT);
    EXPECT_EQ(f->codes, nullptr);
    EXPECT_EQ(f->record.name, nullptr);
    EXPECT_EQ(f->has_layout, 0);
}

// Two different errors are expected. An id the dictionary is too small for is reported with its
// number; an id inside it that is empty, or that holds another kind of definition, is an invalid
// font reference. Id 4 counts as inside although the movie defines only id 1, so the dictionary's
// size is not simply the highest id in use.
TEST_F(FontTest, DefineFontInfoRefusesWhatIsNotItsFont) {
    DefineFontInfo info;
    info.font_id = 1;
    info.codes = {'a'};
    // The copies are taken after the codes are set, so the three tags differ in the font id alone
    // and that id must be the cause of each refusal.
    DefineFontInfo beyond = info;
    beyond.font_id = 900;
    DefineFontInfo empty_slot = info;
    empty_slot.font_id = 4;
    struct Case {
        const char *name;
        Movie movie;
        std::string error;
    };
    const Case cases[] = {
        {"beyond the dictionary", movie_of({define_binary_data(1, Bytes{1}), beyond.tag()}),
         corrupt("invalid dictionary id 900")},
        {"binary data", movie_of({define_binary_data(1, Bytes{1}), info.tag()}), corrupt("invalid font reference")},
        {"empty slot", movie_of({define_binary_data(1, Bytes{1}), empty_slot.tag()}),
         corrupt("invalid font reference")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d(c.movie);
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.errors(), 1u);
        EXPECT_EQ(d.error(), c.error);
    }
}

TEST_F(FontTest, ALibrarysFontHasNoCacheHeadsAndIsNotChangedByItsImporters) {
    DefineFont2 font;
    font.id = 7;
    font.name = "Shared";
    font.glyphs = {glyph_box(0, 0, 10, 10)};
    font.codes = {'s'};
    Movie library = movie_of({font.tag(), export_assets({{7, "SharedFont"}})});
    Bytes library_file = library.bytes();
    WarningLog log;
    // The name given here is the one the import tags below ask for. The two must agree, or the
    // importers would not find the library.
    LumoLibrary slot = LumoLibraryCreateFromMemory("fonts.swf", library_file.data(), library_file.size(), nullptr);
    ASSERT_GE(slot, 0);
    Lumo *record = lumo_library_from_slot(slot);
    ASSERT_NE(record, nullptr);
    FontDef *f = (FontDef *)lumo_dictionary_lookup(record, 7, LUMO_KIND_FONT);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->head.library_slot, slot);
    // The glyph cache belongs to a player, while this definition is shared by its importers, so
    // the table that a player's own font gets is left out.
    EXPECT_EQ(f->record.glyph_cache_heads, nullptr);
    {
        // The importer sees the library's definition; font information about it would point into the
        // importer's memory and is refused.
        DefineFontInfo info;
        info.font_id = 7;
        info.name = "Changed";
        info.codes = {'t'};
        Decoded uses(movie_of({import_assets2("fonts.swf", {{7, "SharedFont"}})}));
        ASSERT_TRUE(uses.ok()) << uses.error();
        // The importer's dictionary entry is the library's own header, by address, and not a copy.
        // Any write through it would be seen by other movies using the library.
        EXPECT_EQ(uses.slot(7), &f->head);
        Decoded changes(movie_of({import_assets2("fonts.swf", {{7, "SharedFont"}}), info.tag()}));
        EXPECT_FALSE(changes.ok());
        EXPECT_EQ(changes.error(), corrupt("invalid font reference"));
        // Checked after the refused tag has been processed: the name and codes must be as they
        // were, so the refusal has to come before anything is written to the shared font.
        EXPECT_EQ(u16(f->record.name), u"Shared");
        EXPECT_EQ(f->codes[0], 's');
    }
    // The inner scope has already ended both importing movies. They hold pointers into the
    // library, so it is destroyed only after them.
    LumoLibraryDestroy(slot);
}

// ---- DefineText and DefineText2 ----

Tag small_font(uint16_t id, size_t glyphs) {
    // Makes a font whose glyphs are identical boxes with codes counting up from 'a'. Callers need
    // it only for its id and its number of glyphs, which sets the limit for valid glyph indices.
    DefineFont2 font;
    font.id = id;
    for (size_t i = 0; i < glyphs; i++) {
        font.glyphs.push_back(glyph_box(0, 0, 100, 100));
        font.codes.push_back((uint16_t)('a' + i));
    }
    return font.tag();
}

TEST_F(FontTest, TextRecordsCarryTheirStyleForward) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        DefineText text;
        text.version = version;
        text.id = 9;
        // Twips are divided by 20 on decoding: -20 becomes -1 and 2000 becomes 100. The matrix
        // translation is converted the same way, so 200 becomes 10.
        text.bounds = Rect::twips(-20, -40, 2000, 400);
        text.matrix = Matrix::translate(200, 100);
        TextRun first;
        first.font_id = 1;
        first.height = 480;
        first.y = 300;
        // The advances add up to 100 - 20 + 40 = 120, the x at which the next record has to
        // continue. The negative one also shows that, unlike a font's advances, these are signed.
        first.glyphs = {{0, 100}, {1, -20}, {2, 40}};
        TextRun second;  // no style: continues at x = 120 in the first record's colour
        second.glyphs = {{3, 0}};
        TextRun third;
        third.color = Color(10, 20, 30, 40);
        // An x given in a record replaces the running position instead of adding to it, so this
        // record starts at -5 and not at 115.
        third.x = -5;
        // A record with a style but no glyphs still becomes an entry in the list, with a glyph
        // count of 0.
        third.glyphs = {};
        text.records = {first, second, third};
        Decoded d(movie_of({small_font(1, 4), text.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        SimpleTextDef *t = d.get<SimpleTextDef>(9, LUMO_KIND_SIMPLE_TEXT);
        ASSERT_NE(t, nullptr);
        FontDef *font = d.get<FontDef>(1, LUMO_KIND_FONT);
        EXPECT_FLOAT_EQ(t->bounds[0], -1.0f);
        EXPECT_FLOAT_EQ(t->bounds[1], -2.0f);
        EXPECT_FLOAT_EQ(t->bounds[2], 100.0f);
        EXPECT_FLOAT_EQ(t->bounds[3], 20.0f);
        EXPECT_FLOAT_EQ(t->matrix[0], 1.0f);
        EXPECT_FLOAT_EQ(t->matrix[4], 10.0f);
        EXPECT_FLOAT_EQ(t->matrix[5], 5.0f);

        TextRecord *r = t->records;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->font, font);
        // Height, x, y and advances stay in twips, unlike the text's bounds and matrix, so code
        // that combines them has to convert.
        EXPECT_EQ(r->height, 480);
        EXPECT_EQ(r->x, 0);
        EXPECT_EQ(r->y, 300);
        // No record has set a colour yet, so the starting colour, opaque white, applies.
        EXPECT_EQ(std::vector<uint8_t>(r->color, r->color + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
        ASSERT_EQ(r->glyph_count, 3);
        TextGlyph *g = lumo_text_record_glyphs(r);
        EXPECT_EQ(g[0].index, 0);
        EXPECT_EQ(g[0].advance, 100);
        EXPECT_EQ(g[1].index, 1);
        EXPECT_EQ(g[1].advance, -20);
        EXPECT_EQ(g[2].advance, 40);

        r = r->next;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->font, font);
        EXPECT_EQ(r->height, 480);
        EXPECT_EQ(r->x, 120);
        EXPECT_EQ(r->y, 300);
        EXPECT_EQ(r->color[0], 255);
        EXPECT_EQ(lumo_text_record_glyphs(r)[0].index, 3);

        r = r->next;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->x, -5);
        EXPECT_EQ(r->glyph_count, 0);
        // DefineText reads RGB with alpha 255, DefineText2 RGBA.
        EXPECT_EQ(std::vector<uint8_t>(r->color, r->color + 4),
                  (std::vector<uint8_t>{10, 20, 30, (uint8_t)(version == 1 ? 255 : 40)}));
        EXPECT_EQ(r->next, nullptr);
    }
}

TEST_F(FontTest, TextGlyphsAndFontsAreCheckedAgainstTheirTables) {
    TextRun record;
    record.font_id = 1;
    // A font of two glyphs has the indices 0 and 1, so 2 is the first one out of range. The valid
    // 0 before it shows that each glyph is checked, not just the first.
    record.glyphs = {{0, 10}, {2, 10}};
    DefineText text;
    text.id = 5;
    text.version = 2;
    text.records = {record};

    // A glyph index past the font's glyphs.
    Decoded past(movie_of({small_font(1, 2), text.tag()}));
    EXPECT_FALSE(past.ok());
    EXPECT_EQ(past.errors(), 1u);
    EXPECT_EQ(past.error(), corrupt("invalid glyph index 2"));

    // A font id naming something else than a font.
    Decoded not_font(movie_of({define_binary_data(1, Bytes{1, 2}), text.tag()}));
    EXPECT_FALSE(not_font.ok());
    EXPECT_EQ(not_font.error(), corrupt("invalid font reference"));

    // An id with no definition is no font: nothing to check the glyphs against.
    text.records[0].font_id = 3000;
    Decoded missing(movie_of({small_font(1, 2), text.tag()}));
    ASSERT_TRUE(missing.ok()) << missing.error();
    SimpleTextDef *t = missing.get<SimpleTextDef>(5, LUMO_KIND_SIMPLE_TEXT);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->records, nullptr);
    // The font stays null and the index 2 is kept unchecked, so code that walks the records must
    // be ready for a record without a font.
    EXPECT_EQ(t->records->font, nullptr);
    EXPECT_EQ(lumo_text_record_glyphs(t->records)[1].index, 2);
}

// Authoring tools may write a text before its font: the records resolve the font at the end of the
// body, with the same checks as a font defined first.
TEST_F(FontTest, ATextBeforeItsFontResolvesItWithTheSameChecks) {
    TextRun first;
    first.font_id = 7;
    first.glyphs = {{0, 10}, {1, 10}};
    TextRun second;  // carries the font forward
    second.glyphs = {{1, 0}};
    DefineText text;
    text.id = 5;
    text.version = 2;
    text.records = {first, second};

    Decoded later(movie_of({text.tag(), small_font(7, 2)}));
    ASSERT_TRUE(later.ok()) << later.error();
    SimpleTextDef *t = later.get<SimpleTextDef>(5, LUMO_KIND_SIMPLE_TEXT);
    FontDef *font = later.get<FontDef>(7, LUMO_KIND_FONT);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(t->records, nullptr);
    ASSERT_NE(t->records->next, nullptr);
    EXPECT_EQ(t->records->font, font);
    // The second record names no font itself. Resolving has to reach the records that inherited
    // the id as well, not only the one that states it.
    EXPECT_EQ(t->records->next->font, font);

    // With one glyph, index 0 is valid and index 1 is not, so the late check has to compare
    // against the font that finally appeared.
    Decoded past(movie_of({text.tag(), small_font(7, 1)}));
    EXPECT_FALSE(past.ok());
    EXPECT_EQ(past.error(), corrupt("invalid glyph index 1"));

    Decoded not_font(movie_of({text.tag(), define_binary_data(7, Bytes{1, 2})}));
    EXPECT_FALSE(not_font.ok());
    EXPECT_EQ(not_font.error(), corrupt("invalid font reference"));
}

// The values would fit in far fewer bits: 299 needs 9 and -30000 needs 16. Fields of 31 and 32
// bits make the bit reader work at its widest, where a shift by the full word size or a lost sign
// would change the result. The font has 300 glyphs so that 299 is the last valid index.
TEST_F(FontTest, WideGlyphFieldsAreRead) {
    TextRun record;
    record.font_id = 1;
    record.glyphs = {{299, -30000}, {0, 30000}};
    DefineText text;
    text.id = 5;
    text.records = {record};
    text.glyph_bits = 31;
    text.advance_bits = 32;
    Decoded d(movie_of({small_font(1, 300), text.tag()}));
    ASSERT_TRUE(d.ok()) << d.error();
    TextGlyph *g = lumo_text_record_glyphs(d.get<SimpleTextDef>(5, LUMO_KIND_SIMPLE_TEXT)->records);
    EXPECT_EQ(g[0].index, 299);
    EXPECT_EQ(g[0].advance, -30000);
    EXPECT_EQ(g[1].advance, 30000);
}

// ---- DefineEditText ----

TEST_F(FontTest, EditTextFlagsOneByOne) {
    // Pairs a member of the tag builder with the flag it should produce, so a single loop can
    // switch on one option at a time.
    struct FlagCase {
        bool DefineEditText::*field;
        uint16_t flag;
    };
    const FlagCase cases[] = {
        {&DefineEditText::word_wrap, LUMO_EDIT_WORD_WRAP}, {&DefineEditText::multiline, LUMO_EDIT_MULTILINE},
        {&DefineEditText::password, LUMO_EDIT_PASSWORD},   {&DefineEditText::read_only, LUMO_EDIT_READ_ONLY},
        {&DefineEditText::auto_size, LUMO_EDIT_AUTO_SIZE}, {&DefineEditText::no_select, LUMO_EDIT_NO_SELECT},
        {&DefineEditText::border, LUMO_EDIT_BORDER},       {&DefineEditText::was_static, LUMO_EDIT_WAS_STATIC},
        {&DefineEditText::html, LUMO_EDIT_HTML},           {&DefineEditText::use_outlines, LUMO_EDIT_USE_OUTLINES},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.flag);
        DefineEditText edit;
        edit.id = 1;
        edit.*c.field = true;
        Decoded d(movie_of({edit.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        EditTextDef *e = d.get<EditTextDef>(1, LUMO_KIND_EDIT_TEXT);
        ASSERT_NE(e, nullptr);
        // Compares the whole flag word, so an option that sets a second bit, or the wrong one,
        // fails.
        EXPECT_EQ(e->flags, c.flag);
    }
}

TEST_F(FontTest, EditTextDefaultsWithoutOptionalFields) {
    DefineEditText edit;
    edit.id = 4;
    edit.bounds = Rect::twips(20, 40, 2020, 440);
    // The decoder has to read past this string to stay in step with the tag, but the definition
    // checked below has no use for it.
    edit.variable_name = "ignored";
    Decoded d(movie_of({edit.tag()}));
    ASSERT_TRUE(d.ok()) << d.error();
    EditTextDef *e = d.get<EditTextDef>(4, LUMO_KIND_EDIT_TEXT);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->bounds[0], 1.0f);
    EXPECT_FLOAT_EQ(e->bounds[1], 2.0f);
    EXPECT_FLOAT_EQ(e->bounds[2], 101.0f);
    EXPECT_FLOAT_EQ(e->bounds[3], 22.0f);
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(e->font_id, 0);
    EXPECT_EQ(e->font_class, nullptr);
    EXPECT_EQ(e->font_height, 0);
    // Without a colour in the tag, text is opaque white, the same starting colour as in
    // DefineText.
    EXPECT_EQ(std::vector<uint8_t>(e->color, e->color + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(e->max_length, 0);
    EXPECT_EQ(e->alignment, 0);
    EXPECT_EQ(e->left_margin, 0);
    EXPECT_EQ(e->leading, 0);
    // A missing initial text becomes an empty string, while a missing font class stays null.
    // Readers can use the text without a null check here, but not the class.
    ASSERT_NE(e->initial_text, nullptr);
    EXPECT_EQ(e->initial_text[0], 0);
}

TEST_F(FontTest, EditTextEveryFieldAndAlignment) {
    for (uint8_t align = 0; align <= 3; align++) {
        SCOPED_TRACE((int)align);
        DefineEditText edit;
        edit.id = 4;
        edit.font_id = 1;
        edit.font_class = "fonts.Body";
        edit.height = 360;
        edit.color = Color(1, 2, 3, 4);
        edit.max_length = 77;
        // In order: alignment, left margin, right margin, indent and leading. All values differ,
        // so swapped fields are caught, and the negative leading shows that it is signed.
        edit.layout = EditTextLayout{align, 11, 22, 33, -44};
        // The bytes C3 A9 are the UTF-8 form of one character, U+00E9, so six bytes become five
        // 16-bit units. Copying byte by byte would give six.
        edit.initial_text = "h\xC3\xA9llo";
        edit.multiline = edit.html = true;
        Decoded d(movie_of({small_font(1, 1), edit.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        EditTextDef *e = d.get<EditTextDef>(4, LUMO_KIND_EDIT_TEXT);
        ASSERT_NE(e, nullptr);
        // Font, class, colour, length limit, layout and text are all present here, yet only the
        // two options appear. The bits that announce optional fields are not passed on in flags.
        EXPECT_EQ(e->flags, LUMO_EDIT_MULTILINE | LUMO_EDIT_HTML);
        EXPECT_EQ(e->font_id, 1);
        EXPECT_EQ(u16(e->font_class), u"fonts.Body");
        EXPECT_EQ(e->font_height, 360);
        EXPECT_EQ(std::vector<uint8_t>(e->color, e->color + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(e->max_length, 77);
        EXPECT_EQ(e->alignment, align);
        EXPECT_EQ(e->left_margin, 11);
        EXPECT_EQ(e->right_margin, 22);
        EXPECT_EQ(e->indent, 33);
        EXPECT_EQ(e->leading, -44);
        EXPECT_EQ(u16(e->initial_text), u"h\u00e9llo");
    }
}

TEST_F(FontTest, EditTextRefusesBadAlignmentsAndFontsOfAnotherKind) {
    struct Case {
        uint8_t align;
        std::string error;
    };
    // 4 is the first value past the valid range of 0 to 3. The byte is treated as signed, so 255
    // is reported as -1 and 128 as -128; a check against the upper limit alone would let both
    // through.
    const Case cases[] = {{4, corrupt("invalid alignment 4")}, {255, corrupt("invalid alignment -1")},
                          {128, corrupt("invalid alignment -128")}};
    for (const Case &c : cases) {
        DefineEditText edit;
        edit.id = 4;
        edit.layout = EditTextLayout{c.align, 0, 0, 0, 0};
        Decoded d(movie_of({edit.tag()}));
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.errors(), 1u);
        EXPECT_EQ(d.error(), c.error);
    }
    DefineEditText edit;
    edit.id = 4;
    edit.font_id = 1;
    // Id 1 holds a bitmap, so the reference finds a definition, but of the wrong kind.
    Decoded d(movie_of({DefineBitsLossless::argb(1, 1, 1, 1, {0}).tag(), edit.tag()}));
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.error(), corrupt("invalid font reference"));
}

// These constants differ from a decoded tag without optional fields: the initial text is null
// instead of an empty string, and the colour's alpha is 0 instead of 255. Code that handles both
// sources can't rely on the decoder's defaults.
TEST_F(FontTest, TheEmptyDefinitionsForScriptObjectsAreZeroButTheirKind) {
    EXPECT_EQ(lumo_empty_edit_text_def.head.kind, LUMO_KIND_EDIT_TEXT);
    EXPECT_EQ(lumo_empty_edit_text_def.head.id, 0);
    EXPECT_EQ(lumo_empty_edit_text_def.font_id, 0);
    EXPECT_EQ(lumo_empty_edit_text_def.initial_text, nullptr);
    EXPECT_EQ(lumo_empty_edit_text_def.color[3], 0);
    EXPECT_EQ(lumo_empty_edit_text_def.alignment, 0);
    EXPECT_EQ(lumo_empty_button_def.head.kind, LUMO_KIND_SIMPLE_BUTTON);
    EXPECT_EQ(lumo_empty_button_def.record_count, 0);
    EXPECT_EQ(lumo_empty_button_def.records, nullptr);
    EXPECT_EQ(lumo_empty_button_def.has_cxform, 0);
}

// ---- buttons ----

ButtonEntry button_record(uint8_t states, uint16_t id, uint16_t depth) {
    // Sets only the states, the character and the depth. Matrix, colour transform, filters and
    // blend mode keep the builder's defaults, which decode to no filters and an unset blend mode.
    ButtonEntry r;
    r.states = states;
    r.id = id;
    r.depth = depth;
    return r;
}

TEST_F(FontTest, DefineButton2RecordsFieldByField) {
    DefineButton2 button;
    button.id = 10;
    button.track_as_menu = true;
    ButtonEntry over = button_record(button_state::Over, 2, 7);
    over.matrix = Matrix::translate(200, -400);
    over.cxform = ColorTransform::both(0.5, 1, 1, 0.25, 10, 0, -20, 0);
    over.blend_mode = blend::Difference;
    over.filters = std::vector<Filter>{Filter::blur(3, 5, 2)};
    ButtonEntry hit = button_record(button_state::HitTest, 3, 9);
    ButtonEntry up = button_record(button_state::Up | button_state::Down, 4, 2);
    up.blend_mode = 200;  // no such mode: stored as unknown, without a report
    // Written with depths 7, 9 and 2, so the sorted result of 2, 7, 9 differs from the order in
    // the tag.
    button.records = {over, hit, up};
    // The actions follow the records and have to be passed over without a report. One entry has an
    // empty body and the other carries data, so both lengths are covered.
    button.conditions = {{0x01, 0, false, {{0x07, {}}}}, {0x80, 13, true, {{0x96, {1, 2, 3}}}}};
    Decoded d(movie_of({button.tag()}));
    ASSERT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d.errors(), 0u);
    SimpleButtonDef *b = d.get<SimpleButtonDef>(10, LUMO_KIND_SIMPLE_BUTTON);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->track_as_menu, 1);
    EXPECT_EQ(b->has_cxform, 0);
    EXPECT_EQ(b->cxform.has_mult + b->cxform.has_add + b->cxform.has_alpha, 0);
    ASSERT_EQ(b->record_count, 3);
    // Sorted by depth; the hit-test-only record at depth 9 does not count for the depth count.
    EXPECT_EQ(b->depth_count, 8u);
    // The leading :: selects the type at global scope, whatever names the using directive for swfw
    // brings in.
    const ::ButtonRecord *r = b->records;
    EXPECT_EQ(r[0].depth, 2);
    EXPECT_EQ(r[0].states, LUMO_BUTTON_UP | LUMO_BUTTON_DOWN);
    EXPECT_EQ(r[0].character_id, 4);
    EXPECT_EQ(r[0].blend_mode, LUMO_BLEND_UNKNOWN);
    EXPECT_EQ(r[0].filter_count, 0);
    EXPECT_EQ(r[0].filters, nullptr);

    EXPECT_EQ(r[1].depth, 7);
    EXPECT_EQ(r[1].states, LUMO_BUTTON_OVER);
    EXPECT_EQ(r[1].character_id, 2);
    // The translation is converted from twips, 200 / 20 = 10 and -400 / 20 = -20, whereas the
    // added colour amounts below stay whole numbers as written.
    EXPECT_FLOAT_EQ(r[1].matrix[4], 10.0f);
    EXPECT_FLOAT_EQ(r[1].matrix[5], -20.0f);
    EXPECT_EQ(r[1].cxform.has_alpha, 1);
    EXPECT_EQ(r[1].cxform.has_mult, 1);
    EXPECT_FLOAT_EQ(r[1].cxform.mult[0], 0.5f);
    EXPECT_FLOAT_EQ(r[1].cxform.mult[3], 0.25f);
    EXPECT_EQ(r[1].cxform.add[0], 10);
    EXPECT_EQ(r[1].cxform.add[2], -20);
    EXPECT_EQ(r[1].blend_mode, LUMO_BLEND_DIFFERENCE);
    ASSERT_EQ(r[1].filter_count, 1);
    ASSERT_NE(r[1].filters, nullptr);
    EXPECT_EQ(r[1].filters[0].head.id, LUMO_FILTER_BLUR);
    EXPECT_FLOAT_EQ(r[1].filters[0].blur.blur_x, 3.0f);

    EXPECT_EQ(r[2].depth, 9);
    EXPECT_EQ(r[2].states, LUMO_BUTTON_HIT_TEST);
    // Unset means the record gave no blend mode. It is kept apart from unknown, which the first
    // record got for a mode that was given but not recognised.
    EXPECT_EQ(r[2].blend_mode, LUMO_BLEND_UNSET);
}

TEST_F(FontTest, ButtonDepthCountAndManyRecords) {
    DefineButton2 hit_only;
    hit_only.id = 1;
    hit_only.records = {button_record(button_state::HitTest, 2, 40), button_record(button_state::HitTest, 2, 3)};
    Decoded d1(movie_of({hit_only.tag()}));
    ASSERT_TRUE(d1.ok()) << d1.error();
    // The count is the highest depth that counts plus one. With hit-test records alone nothing
    // raises the highest depth above 0, so the result is 1, not 0 and not 41.
    EXPECT_EQ(d1.get<SimpleButtonDef>(1, LUMO_KIND_SIMPLE_BUTTON)->depth_count, 1u);

    // More records than the stack holds, in scrambled depths; the deepest depth 65535 does not wrap.
    DefineButton2 many;
    many.id = 1;
    // Since 17 and 37 share no factor, i * 17 % 37 takes each depth from 0 to 36 once, in
    // scrambled order. That leaves no ties, so the sorted result is fully determined.
    for (int i = 0; i < 37; i++)
        many.records.push_back(button_record(button_state::Up, (uint16_t)i, (uint16_t)((i * 17) % 37)));
    many.records.push_back(button_record(button_state::Down, 99, 65535));
    Decoded d2(movie_of({many.tag()}));
    ASSERT_TRUE(d2.ok()) << d2.error();
    SimpleButtonDef *b = d2.get<SimpleButtonDef>(1, LUMO_KIND_SIMPLE_BUTTON);
    ASSERT_EQ(b->record_count, 38);
    for (int i = 0; i < 37; i++) {
        EXPECT_EQ(b->records[i].depth, i);
        // Works back from depth to id. At depth 2 the id is 48 % 37 = 11, and indeed 11 * 17 = 187
        // = 5 * 37 + 2.
        EXPECT_EQ(b->records[i].character_id, (i * 24) % 37) << i;  // 17 * 24 = 1 mod 37
    }
    EXPECT_EQ(b->records[37].character_id, 99);
    // 65535 + 1 no longer fits in 16 bits, so the count has to be kept in a wider type than the
    // depth.
    EXPECT_EQ(b->depth_count, 65536u);
}

TEST_F(FontTest, BeforeVersion8ButtonRecordsHaveNoFiltersOrBlendModes) {
    // A record whose filter-list and blend-mode bits are set, without their bytes.
    BitWriter w;
    w.u16(1).u8(0).u16(0);          // id, TrackAsMenu, ActionOffset
    w.u8(0x30 | 0x01).u16(5).u16(3);  // blend and filter bits, Up; id 5, depth 3
    Matrix::identity().write(w);
    ColorTransform().write(w, true);
    w.u8(0);                         // end of records
    Tag tag(tagcode::DefineButton2, w.take());
    Decoded v7(movie_of({tag}, 7));
    // Success here is the proof that the two bits are ignored. Had they been followed, the byte
    // that ends the records would have been taken for the filter count, and the blend mode would
    // have been read past the end of the tag.
    ASSERT_TRUE(v7.ok()) << v7.error();
    SimpleButtonDef *b = v7.get<SimpleButtonDef>(1, LUMO_KIND_SIMPLE_BUTTON);
    ASSERT_EQ(b->record_count, 1);
    EXPECT_EQ(b->records[0].filter_count, 0);
    EXPECT_EQ(b->records[0].blend_mode, LUMO_BLEND_UNSET);
    EXPECT_EQ(b->records[0].character_id, 5);

    // From version 8 on the same bytes read a filter count and a blend byte.
    DefineButton2 button;
    button.id = 1;
    ButtonEntry r = button_record(button_state::Up, 5, 3);
    // An empty list differs from no list: the filter bit is set and a count of 0 is written, so
    // the decoder has to read the count before it reaches the blend mode.
    r.filters = std::vector<Filter>{};
    r.blend_mode = blend::Add;
    button.records = {r};
    Decoded v8(movie_of({button.tag()}, 8));
    ASSERT_TRUE(v8.ok()) << v8.error();
    EXPECT_EQ(v8.get<SimpleButtonDef>(1, LUMO_KIND_SIMPLE_BUTTON)->records[0].blend_mode, LUMO_BLEND_ADD);
}

TEST_F(FontTest, DefineButtonRecordsAndActions) {
    DefineButton button;
    button.id = 3;
    ButtonEntry r = button_record(button_state::Up | button_state::HitTest, 8, 1);
    r.cxform = ColorTransform::multiply(0.5, 0.5, 0.5);  // DefineButton records carry none
    button.records = {r};
    button.actions = {{0x07, {}}, {0x83, {'a', 0, 'b', 0}}};
    Decoded d(movie_of({button.tag()}));
    ASSERT_TRUE(d.ok()) << d.error();
    SimpleButtonDef *b = d.get<SimpleButtonDef>(3, LUMO_KIND_SIMPLE_BUTTON);
    ASSERT_EQ(b->record_count, 1);
    EXPECT_EQ(b->records[0].states, LUMO_BUTTON_UP | LUMO_BUTTON_HIT_TEST);
    EXPECT_EQ(b->records[0].cxform.has_mult + b->records[0].cxform.has_add + b->records[0].cxform.has_alpha, 0);
    // The multipliers are set to 1 although no flag announces them, so applying the transform
    // without looking at the flags leaves colours as they are.
    EXPECT_EQ(b->records[0].cxform.mult[0], 1.0f);
    EXPECT_EQ(b->track_as_menu, 0);
    // A record that has the hit-test state together with another one does count: depth 1 plus one
    // gives 2. Only records with the hit-test state alone are left out.
    EXPECT_EQ(b->depth_count, 2u);
}

TEST_F(FontTest, DefineButtonCxformSetsTheButtonsTransform) {
    DefineButton2 button;
    button.id = 2;
    button.records = {button_record(button_state::Up, 5, 1)};
    // The transform tag comes after its button, since it looks up the id and writes into the
    // definition found there.
    Decoded d(movie_of({button.tag(), define_button_cxform(2, ColorTransform::offset(5, -6, 7))}));
    ASSERT_TRUE(d.ok()) << d.error();
    SimpleButtonDef *b = d.get<SimpleButtonDef>(2, LUMO_KIND_SIMPLE_BUTTON);
    EXPECT_EQ(b->has_cxform, 1);
    EXPECT_EQ(b->cxform.has_add, 1);
    EXPECT_EQ(b->cxform.has_alpha, 0);
    EXPECT_EQ(b->cxform.add[0], 5);
    EXPECT_EQ(b->cxform.add[1], -6);
    EXPECT_EQ(b->cxform.add[2], 7);

    // Anything but a button leaves the transform unread, which only a tag ending after its id survives.
    Decoded other(
        movie_of({define_binary_data(2, Bytes{1}), define_button_cxform(2, ColorTransform::offset(5, 6, 7))}));
    EXPECT_FALSE(other.ok());
    EXPECT_EQ(other.error(), lumo_error("Couldn't parse SWF file (probably an internal error); tag length was "
                                        "incorrect for SWF tag 23"));
    // Both bodies hold just an id, 9 and 0, neither of which is defined. Nothing is left unread,
    // so the length check passes and the missing button is not an error.
    Decoded bare(
        movie_of({Tag(tagcode::DefineButtonCxform, Bytes{9, 0}), Tag(tagcode::DefineButtonCxform, Bytes{0, 0})}));
    EXPECT_TRUE(bare.ok()) << bare.error();
}

TEST_F(FontTest, DefineButtonSoundIsSkipped) {
    DefineButtonSound sounds;
    // The movie defines no button 2, and decoding still succeeds, so the reference is not even
    // looked up.
    sounds.button_id = 2;
    sounds.sounds = {{1, 0, 1, 0}};
    Decoded d(movie_of({sounds.tag()}));
    EXPECT_TRUE(d.ok()) << d.error();
}

// ---- DefineSound ----

struct SoundCase {
    uint8_t format, rate;
    bool is_16bit, stereo;
    uint16_t expected_rate;
    uint32_t category;
};

TEST_F(FontTest, DefineSoundFieldsPerFormatAndRate) {
    // Each rate code from 0 to 3 appears, and code 0 has to give 5500, not half of 11025. Formats
    // 0, 3 and 6 share one memory category, while formats 1 and 2 have their own.
    const SoundCase cases[] = {
        {0, 0, true, false, 5500, LUMO_MEM_DICT_SOUND_DATA_RAW_PCM},
        {1, 1, true, true, 11025, LUMO_MEM_DICT_SOUND_DATA_ADPCM},
        {2, 2, false, false, 22050, LUMO_MEM_DICT_SOUND_DATA_MP3},
        {3, 3, false, true, 44100, LUMO_MEM_DICT_SOUND_DATA_RAW_PCM},
        {6, 3, true, true, 44100, LUMO_MEM_DICT_SOUND_DATA_RAW_PCM},
    };
    for (const SoundCase &c : cases) {
        SCOPED_TRACE((int)c.format);
        DefineSound sound;
        sound.id = 6;
        sound.format = c.format, sound.rate = c.rate, sound.is_16bit = c.is_16bit, sound.stereo = c.stereo;
        sound.data = {1, 2, 3, 4, 5, 6, 7, 8};
        // Two frames need at most 8 bytes in any of the uncompressed rows, and 8 are supplied, so
        // no padding gets in the way of the checks.
        sound.sample_count = 2;
        Decoded d(movie_of({sound.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        SoundDef *s = d.get<SoundDef>(6, LUMO_KIND_SOUND);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->format, c.format);
        EXPECT_EQ(s->sample_rate, c.expected_rate);
        // The sample size follows the tag's flag for compressed formats too: the format 2 row has
        // the flag off and must report 8.
        EXPECT_EQ(s->bits, c.is_16bit ? 16 : 8);
        EXPECT_EQ(s->channels, c.stereo ? 2 : 1);
        EXPECT_EQ(s->sample_count, 2u);
        // The whole tag body: 2 bytes of id, 1 of format flags, 4 of sample count and 8 of data.
        EXPECT_EQ(s->tag_length, 15u);
        EXPECT_EQ(s->data_length, 8u);
        ASSERT_NE(s->data, nullptr);
        // Every format keeps its bytes: 16-bit samples of format 0 are little-endian as those of format 3.
        EXPECT_EQ(Bytes(s->data, s->data + 8), sound.data);
        EXPECT_EQ(d.player()->category_blocks[c.category], 1) << "data in its own category";
    }
}

TEST_F(FontTest, UncompressedSoundsHoldTheirWholeSampleCount) {
    // The samples are frames, so the bytes needed are samples times channels times bytes per
    // sample. The expected block is that long or as long as the data, whichever is greater.
    struct PadCase {
        uint8_t format;
        bool is_16bit, stereo;
        uint32_t samples;
        Bytes data;
        Bytes expected;  // the block, padded
    };
    const PadCase cases[] = {
        // 16-bit stereo: 4 bytes a frame; 3 frames from 5 bytes, the odd byte kept as it is.
        {0, true, true, 3, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {3, true, false, 4, {1, 2, 3}, {1, 2, 3, 0, 0, 0, 0, 0}},
        {0, false, false, 5, {9}, {9, 0, 0, 0, 0}},
        // A tag without data still holds its samples for the mixer.
        {3, false, true, 3, {}, {0, 0, 0, 0, 0, 0}},
        // More data than the samples need is kept whole.
        {3, false, false, 1, {1, 2, 3}, {1, 2, 3}},
    };
    for (const PadCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << (int)c.format << " samples " << c.samples);
        DefineSound sound;
        sound.id = 1;
        sound.format = c.format, sound.is_16bit = c.is_16bit, sound.stereo = c.stereo;
        sound.sample_count = c.samples;
        sound.data = c.data;
        Decoded d(movie_of({sound.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        SoundDef *s = d.get<SoundDef>(1, LUMO_KIND_SOUND);
        // The length is what the tag contained, not the size of the padded block: in the first
        // case 5, although 12 bytes can be read. Code that plays by sample count may go past
        // data_length.
        EXPECT_EQ(s->data_length, c.data.size());
        ASSERT_NE(s->data, nullptr);
        EXPECT_EQ(Bytes(s->data, s->data + c.expected.size()), c.expected);
    }
}

// Padding is for uncompressed formats only. For compressed ones the sample count says nothing
// about the number of bytes, so a large count without data must not allocate anything and is still
// reported as given.
TEST_F(FontTest, CompressedSoundsWithoutDataHaveNoBlock) {
    for (uint8_t format : {1, 2}) {
        DefineSound sound;
        sound.id = 1;
        sound.format = format;
        sound.sample_count = 100000;
        Decoded d(movie_of({sound.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        SoundDef *s = d.get<SoundDef>(1, LUMO_KIND_SOUND);
        EXPECT_EQ(s->data, nullptr);
        EXPECT_EQ(s->data_length, 0u);
        EXPECT_EQ(s->sample_count, 100000u);
    }
    DefineSound pcm;
    pcm.id = 1;
    pcm.format = 3;
    // Given neither data nor a sample count, an uncompressed sound has nothing to hold either, so
    // its pointer is null as well.
    Decoded d(movie_of({pcm.tag()}));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.get<SoundDef>(1, LUMO_KIND_SOUND)->data, nullptr);
}

TEST_F(FontTest, APcmSampleCountFarBeyondItsDataIsRefused) {
    // A 32-bit count of 16-bit stereo frames would ask for 16 GB of silence from a few bytes.
    for (uint32_t count : {0xFFFFFFFFu, 0x40000000u, (uint32_t)(LUMO_SOUND_PAD_LIMIT / 4 + 2)}) {
        SCOPED_TRACE(count);
        DefineSound sound;
        sound.id = 1;
        sound.format = 0;
        sound.stereo = true;
        sound.sample_count = count;
        sound.data = {1, 2, 3, 4};
        Decoded d(movie_of({sound.tag()}));
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.errors(), 1u);
        EXPECT_EQ(d.error(), corrupt("invalid sound sample count"));
    }
    // Up to the limit the silence is added.
    DefineSound sound;
    sound.id = 1;
    // One frame fewer than the refused count: limit + 4 bytes in all, 4 of them supplied, so
    // exactly the limit is added. The limit applies to the added silence, not to the size of the
    // block.
    sound.sample_count = LUMO_SOUND_PAD_LIMIT / 4 + 1;
    sound.data = {1, 2, 3, 4};
    sound.stereo = true;
    Decoded d(movie_of({sound.tag()}));
    ASSERT_TRUE(d.ok()) << d.error();
    SoundDef *s = d.get<SoundDef>(1, LUMO_KIND_SOUND);
    // The last byte of the block of limit + 4, so this also shows that the padding reaches the
    // end.
    EXPECT_EQ(s->data[LUMO_SOUND_PAD_LIMIT + 3], 0);
}

// The fixed fields take 7 bytes in a sound tag and 6 in a binary data tag, and each body here is
// shorter. An unsigned subtraction would turn the missing bytes into a huge data length, so the
// shortage has to be caught as a wrong tag length, with a single report.
TEST_F(FontTest, ShortSoundAndBinaryTagsFailTheLengthCheck) {
    // The data is what is left of the tag: no length - 7 or length - 6 below zero.
    const Tag cases[] = {Tag(tagcode::DefineSound, Bytes{1, 0, 0x3F}), Tag(tagcode::DefineSound, Bytes{1, 0}),
                         Tag(tagcode::DefineBinaryData, Bytes{1, 0, 0}), Tag(tagcode::DefineBinaryData, Bytes{1})};
    for (const Tag &tag : cases) {
        SCOPED_TRACE(tag.body.size());
        Decoded d(movie_of({tag}));
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.errors(), 1u);
        EXPECT_EQ(d.error(), lumo_error("Couldn't parse SWF file (probably an internal error); tag length was "
                                        "incorrect for SWF tag " + std::to_string(tag.code)));
    }
}

// ---- DefineBinaryData ----

TEST_F(FontTest, BinaryDataKeepsItsBytes) {
    // More than 256 bytes, so a length kept in one byte would show. The pattern also has a zero in
    // it, at index 0x5A, which would end the data early if it were handled as a string.
    Bytes payload(300);
    for (size_t i = 0; i < payload.size(); i++) payload[i] = (uint8_t)(i ^ 0x5A);
    Decoded d(movie_of({define_binary_data(8, payload, 0xDEADBEEF), define_binary_data(9, Bytes{})}));
    ASSERT_TRUE(d.ok()) << d.error();
    BinaryDataDef *b = d.get<BinaryDataDef>(8, LUMO_KIND_BINARY_DATA);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->head.library_slot, -1);
    EXPECT_EQ(b->length, 300u);
    EXPECT_EQ(Bytes(b->data, b->data + b->length), payload);
    // Two tags but one block, because the empty one allocates nothing.
    EXPECT_EQ(d.player()->category_blocks[LUMO_MEM_DICT_BINARY_DATA], 1);
    // Empty data is not entered.
    EXPECT_EQ(d.slot(9), nullptr);
}

// ---- malformed movies ----

// Every definition tag of this area in one movie.
Movie every_definition() {
    DefineFont2 font;
    font.id = 1;
    font.name = "F";
    font.glyphs = {glyph_box(0, -700, 500, 0), glyph_box(0, 0, 10, 10)};
    font.codes = {'a', 'b'};
    FontLayout layout;
    layout.advances = {500, 600};
    layout.bounds = {Rect(), Rect()};
    layout.kerning = {{'a', 'b', -3}};
    font.layout = layout;
    DefineFont old;
    old.id = 2;
    old.glyphs = {glyph_box(0, 0, 5, 5)};
    DefineFontInfo info;
    info.version = 2;
    info.font_id = 2;
    info.codes = {'z'};
    TextRun run;
    run.font_id = 1;
    run.color = Color(1, 2, 3);
    run.glyphs = {{0, 10}, {1, -5}};
    DefineText text;
    text.id = 3;
    text.version = 2;
    text.records = {run};
    DefineEditText edit;
    edit.id = 4;
    edit.font_id = 1;
    edit.layout = EditTextLayout{2, 1, 2, 3, 4};
    edit.initial_text = "text";
    DefineButton2 button;
    button.id = 5;
    ButtonEntry entry = button_record(button_state::Up, 3, 1);
    entry.filters = std::vector<Filter>{Filter::glow(Color(1, 1, 1), 2, 2, 1)};
    button.records = {entry, button_record(button_state::HitTest, 3, 2)};
    button.conditions = {{1, 0, false, {{0x07, {}}}}};
    DefineSound sound;
    sound.id = 6;
    sound.format = 0;
    sound.sample_count = 4;
    sound.data = {1, 2, 3, 4, 5};
    return movie_of({font.tag(), old.tag(), info.tag(), text.tag(), edit.tag(), button.tag(),
                     define_button_cxform(5, ColorTransform::offset(1, 2, 3)), sound.tag(),
                     define_binary_data(7, Bytes{1, 2, 3})});
}

TEST_F(FontTest, EveryCutAndEveryFlippedByteIsDecodedOrRefused) {
    Bytes file = every_definition().bytes();
    {
        Decoded whole(file);
        // The intact file has to decode first. Otherwise the loops below could stop at the same
        // early error each time and would never reach the later tags.
        ASSERT_TRUE(whole.ok()) << whole.error();
    }
    // Starts after the first 8 bytes of the file header, which hold the signature, version and
    // file length, so the damage falls on what follows them.
    for (size_t n = 8; n < file.size(); n++) {
        Decoded d(cut(file, n));
        // Either outcome is accepted, since a cut or a flipped bit may still leave a valid movie.
        // What must hold is that decoding returns at all and that a refusal is reported once, not
        // several times.
        EXPECT_LE(d.errors(), 1u) << "cut at " << n;
    }
    // The masks invert the whole byte, its top bit and its lowest bit, which reach signs, large
    // lengths and off-by-one counts in turn.
    for (size_t i = 8; i < file.size(); i++)
        for (uint8_t mask : {0xFF, 0x80, 0x01}) {
            // A fresh copy for each mask, so that exactly one byte differs from the valid file in
            // every run.
            Bytes flipped = file;
            flipped[i] ^= mask;
            Decoded d(flipped);
            EXPECT_LE(d.errors(), 1u) << "byte " << i;
        }
}

}  // namespace
