// Glyph drawing with the text engine's fonts: an installed TrueType font's outlines through its shared
// per-glyph shape records and the mesh cache, the player's instances of installed and library fonts
// holding the glyph-cache entries, the fallback font's instance, and sizes that draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lumo_config.h"
#include "swf_draw.h"
#include "text_support.h"

namespace {

struct GlyphDrawTest : TextFixture {
    std::vector<uint8_t> sans = swf_blocks::read_file(textfix::dejavu("DejaVuSans.ttf"));
    Lumo *p = nullptr;
    FontRecord *installed = nullptr;

    void start() {
        LumoFontInstallTruetypeUTF8(sans.data(), 0, "Sans", -1, 0);
        LumoFontName name = {nullptr, "Sans", -1};
        installed = &lumo_installed_fonts[lumo_font_find_installed(&name, 0)];
        text_player();
        player_ = text_player_;
        // Display pixels are stage pixels.
        player_->stage_scale_x = player_->stage_scale_y = 1.0f;
        player_->stage_node.matrix[0] = player_->stage_node.matrix[3] = 1.0f;
        p = tile_player(200, 200);
    }
    int32_t glyph(FontRecord *f, uint32_t code) { return lumo_font_codepoint_to_glyph(f, code); }
};

TEST_F(GlyphDrawTest, AnInstalledFontsLargeGlyphIsAMeshOfItsOutlineCachedInTheSharedRecord) {
    start();
    const uint8_t color[4] = {0, 0, 0, 255};
    int32_t o = glyph(installed, 'o');
    EXPECT_EQ(lumo_glyph_cacheable(p, installed, o, 40.0f, 1.0f, 1.0f), 0);
    lumo_draw_glyph(p, installed, 40.0f, o, 10.0f, 50.0f, color, nullptr);
    EXPECT_EQ(p->draw.frame_stats.outline_glyphs, 1u);
    ShapeInfo *shape = installed->glyph_mesh_cache[o];
    ASSERT_NE(shape, nullptr) << "the shape record lives in the font's shared mesh cache";
    EXPECT_EQ(lumo_mesh_cache_entries(shape), 1);
    ASSERT_GE(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).state.world_matrix,
              (std::vector<float>{40, 0, 0, 40, 10, 50}));
    size_t buffers = rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN);
    EXPECT_GE(buffers, 1u);
    // Drawn again at the same size, the cached mesh serves.
    lumo_draw_glyph(p, installed, 40.0f, o, 60.0f, 50.0f, color, nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), buffers);
    EXPECT_EQ(p->draw.frame_stats.outline_glyphs, 2u);
    // Flushing the installed fonts frees the meshes and keeps the record; the next draw builds again.
    LumoFlushInstalledFonts();
    EXPECT_EQ(installed->glyph_mesh_cache[o], shape);
    EXPECT_EQ(lumo_mesh_cache_entries(shape), 0);
    lumo_draw_glyph(p, installed, 40.0f, o, 60.0f, 50.0f, color, nullptr);
    EXPECT_GT(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), buffers);
    EXPECT_TRUE(errors().empty());
}

// How many pixels a fringe offset of one unit covers: the square root of the area that the state's world
// matrix times its mesh transform gives the unit square.
double fringe_scale(const RecordedState &s) {
    const std::vector<float> &w = s.world_matrix, &m = s.mesh_transform;
    // Both in the order a, c, b, d.
    double a = (double)w[0] * m[0] + (double)w[1] * m[2], c = (double)w[0] * m[1] + (double)w[1] * m[3];
    double b = (double)w[2] * m[0] + (double)w[3] * m[2], d = (double)w[2] * m[1] + (double)w[3] * m[3];
    return std::sqrt(std::fabs(a * d - c * b));
}

TEST_F(GlyphDrawTest, FringesKeepTheirPixelWidthWhicheverSizeBuiltTheMesh) {
    start();
    const uint8_t color[4] = {0, 0, 0, 255};
    int32_t o = glyph(installed, 'o');
    // 45 pixels builds the mesh that 30 (within the cache's scale class) then draws from, and after a flush
    // the other way round: every fringe covers the same pixels.
    for (float first : {45.0f, 30.0f}) {
        LumoFlushInstalledFonts();
        for (float size : {first, 75.0f - first}) {
            rec->clear();
            lumo_draw_glyph(p, installed, size, o, 10.0f, 100.0f, color, nullptr);
            int fringes = 0;
            for (const RecordedCall &call : rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES)) {
                if (call.mesh.vertex_format != 1) continue;
                fringes++;
                EXPECT_NEAR(fringe_scale(call.state), 1.0, 1e-3) << "drawn at " << size << " after " << first;
            }
            EXPECT_GT(fringes, 0);
        }
        EXPECT_EQ(lumo_mesh_cache_entries(installed->glyph_mesh_cache[o]), 1);
    }
}

TEST_F(GlyphDrawTest, ARefusedGlyphBufferIsDrawnFromMemoryAndAskedForAgainAfterAPlayersFlush) {
    start();
    const uint8_t color[4] = {0, 0, 0, 255};
    int32_t o = glyph(installed, 'o');
    rec->make_vertex_buffer_begin_default = 0;
    lumo_draw_glyph(p, installed, 40.0f, o, 10.0f, 50.0f, color, nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 1u);
    EXPECT_GT(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 0u) << "drawn from memory";
    EXPECT_FALSE(rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).mesh_in_buffer);
    // This frame's retries spent, the glyph is still drawn, without asking.
    p->draw.buffer_retries = 1 << 20;
    rec->clear();
    lumo_draw_glyph(p, installed, 40.0f, o, 10.0f, 50.0f, color, nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 0u);
    EXPECT_GT(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 0u);
    // The player's flush asks for it again at once; accepted, the glyph is drawn from its buffer.
    rec->make_vertex_buffer_begin_default = 1;
    LumoPlayerFlushAll(p);
    rec->clear();
    lumo_draw_glyph(p, installed, 40.0f, o, 10.0f, 50.0f, color, nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 1u);
    ASSERT_GT(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 0u);
    EXPECT_TRUE(rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).mesh_in_buffer);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GlyphDrawTest, CacheEntriesHangOffThePlayersInstanceOfASharedFont) {
    start();
    int32_t a = glyph(installed, 'a');
    GlyphNote notes[4];
    int32_t count = 0;
    lumo_fontcache_note_glyph(p, installed, 12.0f, a, notes, &count, 4, 1.0f, 1.0f);
    ASSERT_EQ(count, 1);
    FontRecord *instance = lumo_font_instance_for_player(p, installed);
    EXPECT_EQ(notes[0].font, instance) << "noted with the player's instance";
    ASSERT_EQ(lumo_fontcache_lookup(p, &notes[0]), 0);
    EXPECT_NE(instance->glyph_cache_heads[a], nullptr);
    EXPECT_EQ(installed->glyph_cache_heads, nullptr);
    // Drawing the shared record finds the instance's entry.
    const uint8_t color[4] = {0, 0, 0, 255};
    PixaRenderState state;
    lumo_set_text_render_state(p, &state, color, nullptr);
    lumo_begin_buffered_rects(p, &state);
    lumo_draw_glyph(p, installed, 12.0f, a, 10.0f, 20.0f, color, nullptr);
    lumo_flush_draw_state(p);
    EXPECT_EQ(p->draw.frame_stats.cached_glyphs, 1u);
    EXPECT_EQ(p->draw.frame_stats.outline_glyphs, 0u);
}

TEST_F(GlyphDrawTest, GlyphsPastAFontComeFromThePlayersInstanceOfTheFallbackFont) {
    start();
    LumoFontSetFallbackFontUTF8("Sans", -1, 0);
    FontRecord *body = &((FontDef *)lumo_dictionary_lookup(p, 1, LUMO_KIND_FONT))->record;
    int32_t omega = glyph(body, 0x3A9);
    ASSERT_GE(omega, body->glyph_count) << "a character the movie font lacks";
    GlyphNote notes[2];
    int32_t count = 0;
    lumo_fontcache_note_glyph(p, body, 12.0f, omega, notes, &count, 2, 1.0f, 1.0f);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(notes[0].font, lumo_fallback_font_instance(p));
    EXPECT_EQ(notes[0].glyph, omega - body->glyph_count);
    EXPECT_EQ(lumo_fontcache_lookup(p, &notes[0]), 0);
}

TEST_F(GlyphDrawTest, SizesThatAreNotPositiveNumbersDrawNothing) {
    start();
    const uint8_t color[4] = {0, 0, 0, 255};
    int32_t o = glyph(installed, 'o');
    GlyphNote notes[2];
    int32_t count = 0;
    for (float size : {0.0f, -30.0f, std::nanf(""), INFINITY}) {
        lumo_draw_glyph(p, installed, size, o, 10.0f, 50.0f, color, nullptr);
        lumo_fontcache_note_glyph(p, installed, size, o, notes, &count, 2, 1.0f, 1.0f);
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 0u);
    EXPECT_EQ(p->draw.frame_stats.outline_glyphs, 0u);
}

TEST_F(GlyphDrawTest, AFrameOfTextFieldsFillsTheCacheWithTheirGlyphs) {
    start();
    TextFieldState *f = field(300, 100, "Sans", 14.0f);
    set_text(f, "Hello, fields");
    LumoPlayerInitializeAndTickRS(p);
    ASSERT_EQ(lumo_add_child_at(p, &p->root_node, 0, f->node), 1);
    LumoPlayerDraw(p);
    FontRecord *instance = lumo_font_instance_for_player(p, installed);
    int32_t e = glyph(installed, 'e');
    ASSERT_NE(instance->glyph_cache_heads[e], nullptr) << "the bounds pass noted the field's glyphs";
    EXPECT_FLOAT_EQ(instance->glyph_cache_heads[e]->x_size, 14.0f);
    EXPECT_EQ(instance->glyph_cache_heads[glyph(installed, ',')] != nullptr, true);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
