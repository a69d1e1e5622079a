// Shape and bitmap drawing and glyph drawing: the road from a shape's outlines, a bitmap or a glyph to the
// host's draw calls. Until the mesh caches and the outline drawing land, shapes and bitmaps draw nothing
// (their bounds still count), and every resolvable glyph of the frame is noted for the glyph cache.
#include "lumo_font.h"
#include "lumo_player.h"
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

int32_t lumo_draw_bitmap(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    (void)player;
    (void)node;
    (void)cxform;
    return 1;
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
