// The glyph cache: small glyphs rasterised into one texture per player.
#include "lumo_font.h"

void lumo_fontcache_flush(Lumo *player) { (void)player; }

void lumo_fontcache_reset(Lumo *player, int32_t bitmap_font_caching) {
    (void)player;
    (void)bitmap_font_caching;
}
