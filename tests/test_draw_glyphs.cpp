// Glyph drawing: the choice between a glyph-cache quad and a vector mesh by the size limits, the quad of
// a cache entry in the rectangle batch, the vector path of a movie font through the mesh cache, glyph
// indices past the font, the text render state, the frame stamps of noted glyphs, and static text drawn
// through it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw_support.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

struct Glyphs : DrawFixture {
    FontDef *font = nullptr;
    GlyphCacheEntry *heads[2] = {nullptr, nullptr};

    // A player with a movie font of two glyphs one em tall (a bar and a notched bar) and a static text.
    Lumo *font_player() {
        Shape bar;
        bar.change(StyleChange().move_to(0, -1024).set_fill0(1));
        bar.line(512, 0).line(0, 1024).line(-512, 0).line(0, -1024);
        Shape notch;
        notch.change(StyleChange().move_to(0, -1024).set_fill0(1));
        notch.line(600, 0).line(-300, 1024).line(-300, -1024);
        DefineFont2 f;
        f.id = 1;
        f.name = "Bars";
        f.glyphs = {bar, notch};
        f.codes = {'a', 'b'};
        DefineText text;
        text.version = 2;
        text.id = 2;
        text.bounds = Rect::pixels(0, 0, 100, 50);
        swfw::TextRun run;
        run.font_id = 1;
        run.height = 20 * 20;
        run.color = Color(10, 20, 30, 255);
        run.x = 200;
        run.y = 600;
        run.glyphs = {{0, 300}, {1, 300}};
        text.records = {run};
        Movie m;
        m.add(f.tag()).add(text.tag()).add(show_frame());
        player_ = create(m);
        EXPECT_NE(player_, nullptr);
        Lumo *p = tile_player(100, 100);
        font = (FontDef *)lumo_dictionary_lookup(p, 1, LUMO_KIND_FONT);
        EXPECT_NE(font, nullptr);
        return p;
    }
    void TearDown() override {
        if (font != nullptr) font->record.glyph_cache_heads = nullptr;
        DrawFixture::TearDown();
    }
};

TEST_F(Glyphs, TheSizeLimitsChooseBetweenCacheAndOutline) {
    Lumo *p = font_player();
    FontRecord *r = &font->record;
    struct Case {
        float size, scale;
        int cacheable;
    } cases[] = {{15.9f, 1, 1}, {16.0f, 1, 0}, {8.0f, 2, 0}, {7.9f, 2, 1}, {100, 0.1f, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(lumo_glyph_cacheable(p, r, 0, c.size, c.scale, c.scale), c.cacheable) << c.size << " x" << c.scale;
    // The width limit: the bar is half an em wide.
    p->glyph_cache_sizes[1] = 4.0f;
    EXPECT_EQ(lumo_glyph_cacheable(p, r, 0, 7.9f, 1, 1), 1);
    EXPECT_EQ(lumo_glyph_cacheable(p, r, 0, 8.0f, 1, 1), 0);
}

TEST_F(Glyphs, CachedGlyphsAreQuadsOfTheirEntry) {
    Lumo *p = font_player();
    FontRecord *r = &font->record;
    GlyphCacheEntry entry;
    memset(&entry, 0, sizeof entry);
    entry.s0 = 0.25f;
    entry.t0 = 0.5f;
    entry.s1 = 0.375f;
    entry.t1 = 0.75f;
    entry.x_size = entry.y_size = 12.0f;
    entry.x0 = 0.0f;
    entry.y0 = -1.0f;
    entry.x1 = 0.5f;
    entry.y1 = 0.0f;
    entry.point_sampling = 1;
    heads[0] = &entry;
    r->glyph_cache_heads = heads;
    p->draw.frame_number = 41;
    const uint8_t color[4] = {255, 0, 0, 255};
    PixaRenderState state;
    lumo_set_text_render_state(p, &state, color, nullptr);
    EXPECT_EQ(state.texture_kind, PIXA_TEXTURE_GLYPHS);
    EXPECT_EQ(state.blend_kind, PIXA_BLEND_ALPHA);
    lumo_begin_buffered_rects(p, &state);
    lumo_draw_glyph(p, r, 12.5f, 0, 10, 20, color, nullptr);  // within the tolerance of 12
    lumo_flush_draw_state(p);
    EXPECT_EQ(entry.frame, 41u);
    EXPECT_EQ(p->draw.frame_stats.cached_glyphs, 1u);
    RecordedCall quad = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    EXPECT_EQ(quad.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XYST);
    EXPECT_EQ(quad.state.state.point_sampling, 1);
    std::vector<float> v(16);
    memcpy(v.data(), quad.vertices.data(), 64);
    EXPECT_EQ(v, (std::vector<float>{10, 7.5f, 0.25f, 0.5f, 16.25f, 7.5f, 0.375f, 0.5f, 16.25f, 20, 0.375f, 0.75f, 10,
                                     20, 0.25f, 0.75f}));
    // Out of the tolerance the outline is drawn instead, and noting the glyph stamps nothing.
    rec->clear();
    lumo_begin_buffered_rects(p, &state);
    lumo_draw_glyph(p, r, 14.0f, 0, 10, 20, color, nullptr);
    lumo_flush_draw_state(p);
    EXPECT_EQ(p->draw.frame_stats.outline_glyphs, 1u);
    GlyphNote notes[4];
    int32_t count = 0;
    p->draw.frame_number = 42;
    lumo_fontcache_note_glyph(p, r, 14.0f, 0, notes, &count, 4, 1, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(entry.frame, 41u);
    lumo_fontcache_note_glyph(p, r, 12.0f, 0, notes, &count, 4, 1, 1);
    EXPECT_EQ(entry.frame, 42u);
    EXPECT_FLOAT_EQ(notes[1].height, 12.0f);
    // A full list drops the note and still stamps the entry.
    p->draw.frame_number = 43;
    lumo_fontcache_note_glyph(p, r, 12.0f, 0, notes, &count, 2, 1, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(entry.frame, 43u);
}

TEST_F(Glyphs, VectorGlyphsGoThroughTheMeshCacheAtTheirSize) {
    Lumo *p = font_player();
    FontRecord *r = &font->record;
    const uint8_t color[4] = {0, 0, 255, 128};
    rec->clear();
    EXPECT_EQ(lumo_draw_char(p, r, 1, 40.0f, 5, 60, color, nullptr), 1);
    ASSERT_GE(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
    RecordedCall draw = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    // The glyph's unit outline is drawn under the drawing matrix times its size and pen.
    EXPECT_EQ(draw.state.world_matrix, (std::vector<float>{40, 0, 0, 40, 5, 60}));
    EXPECT_NEAR(draw.state.state.color[2], 1.0f, 1e-6f);
    EXPECT_NEAR(draw.state.state.color[3], 128 / 255.0f, 1e-6f);
    EXPECT_EQ(lumo_mesh_cache_entries(&font->glyphs[1]), 1);
    // The drawing matrix is back as it was.
    EXPECT_EQ(std::vector<float>(p->draw.matrix, p->draw.matrix + 6), (std::vector<float>{1, 0, 0, 1, 0, 0}));
    // Glyphs past the font's own draw the fallback font's, or nothing without one.
    rec->clear();
    lumo_draw_glyph(p, r, 40.0f, 2, 0, 0, color, nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 0u);
    lumo_fallback_font = r;
    lumo_draw_glyph(p, r, 40.0f, 3, 0, 0, color, nullptr);  // glyph 1 of the fallback
    EXPECT_GE(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
    lumo_fallback_font = nullptr;
    // A font without outlines (a host bitmap font) reports the missing glyph once per frame.
    FontRecord bitmap_only;
    memset(&bitmap_only, 0, sizeof bitmap_only);
    bitmap_only.kind = LUMO_FONT_KIND_INSTALLED;
    bitmap_only.glyph_count = 4;
    log->reports.clear();
    EXPECT_EQ(lumo_draw_char(p, &bitmap_only, 1, 40.0f, 0, 0, color, nullptr), 0);
    EXPECT_EQ(lumo_draw_char(p, &bitmap_only, 2, 40.0f, 0, 0, color, nullptr), 0);
    ASSERT_EQ(log->reports.size(), 1u);
    EXPECT_EQ(log->reports[0].code, LUMO_ERROR_TEXTURE);
    p->draw.frame_number++;
    EXPECT_EQ(lumo_draw_char(p, &bitmap_only, 1, 40.0f, 0, 0, color, nullptr), 0);
    EXPECT_EQ(log->reports.size(), 2u);
}

TEST_F(Glyphs, StaticTextDrawsEachGlyphAtItsPen) {
    Lumo *p = font_player();
    SimpleTextDef *text = (SimpleTextDef *)lumo_dictionary_lookup(p, 2, LUMO_KIND_SIMPLE_TEXT);
    ASSERT_NE(text, nullptr);
    DisplayNode *node = place(&p->stage_node, 1, &text->head);
    rec->clear();
    lumo_draw_static_text(p, node, text, nullptr, nullptr, 0);
    std::vector<RecordedCall> draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 2u);
    // Size 20 pixels; pens at x 10 and 10 + 15, baseline 30 (twips / 20).
    EXPECT_EQ(draws[0].state.world_matrix, (std::vector<float>{20, 0, 0, 20, 10, 30}));
    EXPECT_EQ(draws[1].state.world_matrix, (std::vector<float>{20, 0, 0, 20, 25, 30}));
    EXPECT_NEAR(draws[0].state.state.color[0], 10 / 255.0f, 1e-6f);
    EXPECT_EQ(p->scratch_top, p->scratch_size);
}

}  // namespace
