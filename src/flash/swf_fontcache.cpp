// The glyph cache: small glyphs rasterised into one texture per player. Until it lands the cache makes no
// texture, so the update pass notes the frame's glyphs and stops there.
#include "lumo_font.h"
#include "swf_draw.h"

void lumo_fontcache_flush(Lumo *player) { (void)player; }

// An entry made at a size serves requests from 1/1.1 to 1.1 times it.
void lumo_fontcache_tolerance(const Lumo *player, float *lower, float *upper) {
    (void)player;
    *lower = 1.0f / 1.1f;
    *upper = 1.1f;
}

void lumo_fontcache_reset(Lumo *player, int32_t bitmap_font_caching) {
    (void)player;
    (void)bitmap_font_caching;
}

PixaTextureHandle lumo_fontcache_create_texture(Lumo *player) {
    (void)player;
    return nullptr;
}

PixaTextureHandle *lumo_fontcache_texture_slot(Lumo *player) {
    (void)player;
    return nullptr;
}

int32_t lumo_fontcache_lookup(Lumo *player, const GlyphNote *note) {
    (void)player;
    (void)note;
    return 2;
}

int32_t lumo_fontcache_is_dirty(Lumo *player) {
    (void)player;
    return 0;
}
