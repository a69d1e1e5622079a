// Shape and bitmap drawing and glyph drawing: the road from a shape's outlines, a bitmap or a glyph to the
// host's draw calls. Until the mesh caches and the outline drawing land, shapes draw nothing (their bounds
// still count), and every resolvable glyph of the frame is noted for the glyph cache.
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_shape.h"

int32_t lumo_draw_shape(Lumo *player, ShapeInfo *shape, float ratio, const ShapeOutline *end_outlines,
                        const Cxform *cxform, const float *pixel_bounds, const float *matrix, uint32_t no_render_target,
                        uint32_t antialias_off) {
    (void)player;
    (void)shape;
    (void)ratio;
    (void)end_outlines;
    (void)cxform;
    (void)pixel_bounds;
    (void)matrix;
    (void)no_render_target;
    (void)antialias_off;
    return 1;
}

// ---- bitmaps ----

int32_t lumo_draw_bitmap(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    // Smoothing is exclusive-ored with the drawing behaviour of the content's version: by default a
    // bitmap without smoothing is point-sampled.
    uint32_t smoothing = (node->flags_e & LUMO_NODE_E_SMOOTHING) != 0;
    uint32_t point = smoothing ^ (lumo_behavior_draw != 0);
    PixaRenderState state;
    float width, height;
    if (node->texture_substitution != nullptr) {
        TextureSubstitutionRecord *record = node->texture_substitution;
        if (!lumo_setup_substituted_fill(player, &state, record, cxform, 1, (int32_t)point)) return 1;
        width = (float)record->width;
        height = (float)record->height;
    } else {
        CharacterDef *definition = node->definition;
        // A script bitmap's BitmapData is drawn once those classes exist.
        if (definition == nullptr || definition->kind != LUMO_KIND_BITMAP || definition->id == 0) return 1;
        BitmapDef *bitmap = (BitmapDef *)definition;
        // A bitmap without a texture draws as reset: white.
        lumo_setup_bitmap_fill(player, &state, bitmap, cxform, 1, (int32_t)point);
        width = (float)bitmap->width;
        height = (float)bitmap->height;
    }
    state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
    lumo_draw_rect(player, &state, 0.0f, 0.0f, width, height);
    lumo_unlock_handles(player);
    return 1;
}

void lumo_draw_textured_rect(Lumo *player, BitmapDef *bitmap, const Cxform *cxform, float x, float y, float width,
                             float height, uint32_t point_sampling) {
    PixaRenderState state;
    lumo_setup_bitmap_fill(player, &state, bitmap, cxform, 1, (int32_t)point_sampling);
    state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
    state.texgen = 0;
    lumo_draw_quad(player, &state, x, y, x + width, y + height, 0.0f, 0.0f, 1.0f, 1.0f);
    lumo_unlock_handles(player);
}

void lumo_viewscope_send_textures(Lumo *player, uint64_t identifier, const PixaTextureHandle *textures,
                                  int32_t count) {
    (void)player;
    (void)identifier;
    (void)textures;
    (void)count;
}

void lumo_fontcache_note_glyph(Lumo *player, FontRecord *font, float size, int32_t glyph, GlyphNote *list,
                               int32_t *count, int32_t capacity, float scale_x, float scale_y) {
    (void)player;
    // Glyphs past the font's own go to the fallback font's instance once the font records land.
    if (font == nullptr || glyph < 0 || glyph >= font->glyph_count) return;
    if (*count >= capacity) return;
    GlyphNote *note = &list[*count];
    note->font = font;
    note->glyph = glyph;
    note->width = size * scale_x;
    note->height = size * scale_y;
    (*count)++;
}
