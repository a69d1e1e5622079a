// The glyph-cache update pass of the frame start: the bounds pass notes the glyphs of visible text into
// a list bounded by its capacity (the host's buffer, or a block of the player's heap), tells the profiler
// how many it saw, and sorts them smallest first for a refill.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw_support.h"
#include "fake_profiler.h"
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_font.h"

namespace {

// A movie with one font of a square glyph and a static text of `glyphs` glyphs in runs of 250.
swfw::Movie text_movie(int glyphs) {
    swfw::Shape square;
    square.rectangle(0, 0, 512, 512, 1);
    swfw::Movie movie;
    movie.add(swfw::DefineFont(1, {square}).tag());
    swfw::DefineText text;
    text.id = 2;
    text.bounds = swfw::Rect::twips(0, 0, 2000, 2000);
    for (int left = glyphs; left > 0; left -= 250) {
        swfw::TextRun run;
        run.font_id = 1;
        run.height = 200;
        run.color = swfw::Color(0, 0, 0);
        run.glyphs.assign((size_t)std::min(left, 250), swfw::GlyphEntry{0, 20});
        text.records.push_back(run);
    }
    movie.add(text.tag());
    swfw::PlaceObject2 place;
    place.depth = 1;
    place.id = 2;
    movie.add(place.tag());
    movie.add(swfw::show_frame());
    return movie;
}

struct GlyphPass : DrawFixture {
    FakeProfiler profiler;
    void TearDown() override {
        LumoUseProflux(nullptr, 0);
        LumoSetFontCachingCalculationBuffer(LUMO_FONT_CALC_DEFAULT_CHARS, nullptr, 0);
        DrawFixture::TearDown();
    }
    // The counts of the fontcache messages of each frame drawn.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const FakeProfilerCall &call : profiler.calls_of(41))
            if (call.name.find("fontcache sees") != std::string::npos) out.push_back(call.name);
        return out;
    }
    Lumo *start(const swfw::Movie &movie) {
        Lumo *p = create(movie);
        if (p == nullptr) return nullptr;
        LumoPlayerInitializeAndTickRS(p);
        LumoUseProflux(profiler.table(), 1);
        return p;
    }
};

TEST_F(GlyphPass, TwoThousandFiveHundredVisibleGlyphsNoteTheDefaultTwoThousand) {
    Lumo *p = start(text_movie(2500));
    ASSERT_NE(p, nullptr);
    LumoPlayerDraw(p);
    EXPECT_EQ(messages(), (std::vector<std::string>{"(lumo/render)fontcache sees 2000 visible characters"}));
    EXPECT_EQ(profiler.calls_of(41).back().flags, 33);
    // The list is the player's, kept for the next frames: no block on the drawing stack.
    EXPECT_EQ(p->draw.scan_capacity, LUMO_FONT_CALC_DEFAULT_CHARS);
    ASSERT_NE(p->draw.scan_list, nullptr);
    EXPECT_EQ(p->draw.scan_list[1999].glyph, 0);
    EXPECT_FLOAT_EQ(p->draw.scan_list[0].height, 20.0f) << "10 pixels at the stage scale 2";
}

TEST_F(GlyphPass, HiddenTextNotesNothingAndAHostBufferSetsTheCapacity) {
    Lumo *p = start(text_movie(300));
    ASSERT_NE(p, nullptr);
    DisplayNode *text = p->root_node.first_child;
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->kind, LUMO_KIND_SIMPLE_TEXT);
    text->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    LumoPlayerDraw(p);
    EXPECT_EQ(messages(), (std::vector<std::string>{"(lumo/render)fontcache sees 0 visible characters"}));

    Lumo *q = start(text_movie(300));
    ASSERT_NE(q, nullptr);
    std::vector<GlyphNote> buffer(100);
    LumoSetFontCachingCalculationBuffer(100, buffer.data(), (int32_t)(buffer.size() * sizeof(GlyphNote)));
    profiler.calls.clear();
    LumoPlayerDraw(q);
    EXPECT_EQ(messages(), (std::vector<std::string>{"(lumo/render)fontcache sees 100 visible characters"}));
    EXPECT_EQ(buffer[99].glyph, 0);
    EXPECT_NE(buffer[99].font, nullptr);
}

TEST_F(GlyphPass, CountsWithoutAHostBufferAreBounded) {
    log->reports.clear();
    LumoSetFontCachingCalculationBuffer(INT32_MAX, nullptr, 0);
    EXPECT_EQ(lumo_font_calc_chars, (int32_t)LUMO_FONT_CALC_MAX_CHARS);
    EXPECT_EQ(texts(LUMO_WARNING_BUFFER).size(), 1u);
    Lumo *p = start(text_movie(20));
    ASSERT_NE(p, nullptr);
    LumoPlayerDraw(p);
    EXPECT_EQ(p->draw.scan_capacity, (int32_t)LUMO_FONT_CALC_MAX_CHARS);
    // A count of 0 takes no list at all.
    LumoSetFontCachingCalculationBuffer(0, nullptr, 0);
    profiler.calls.clear();
    LumoPlayerDraw(p);
    EXPECT_EQ(messages(), (std::vector<std::string>{"(lumo/render)fontcache sees 0 visible characters"}));
    EXPECT_EQ(p->draw.scan_list, nullptr);
}

TEST(GlyphNotes, RefillOrderIsSmallestFirstAndNotANumberSortsFirst) {
    FontRecord tall, short_font;
    memset(&tall, 0, sizeof tall);
    memset(&short_font, 0, sizeof short_font);
    tall.ascent = 0.9f;
    tall.descent = 0.3f;
    short_font.ascent = 0.5f;
    short_font.descent = 0.1f;
    GlyphNote a = {&tall, 1, 10.0f, 10.0f};       // key 12
    GlyphNote b = {&short_font, 1, 10.0f, 20.0f};  // key 12
    GlyphNote c = {&short_font, 1, 10.0f, 10.0f};  // key 6
    GlyphNote n = {&short_font, 1, 10.0f, NAN};
    EXPECT_EQ(lumo_glyph_note_compare(&c, &a), -1);
    EXPECT_EQ(lumo_glyph_note_compare(&a, &c), 1);
    EXPECT_EQ(lumo_glyph_note_compare(&a, &b), 0);
    EXPECT_EQ(lumo_glyph_note_compare(&n, &c), -1);
}

}  // namespace
