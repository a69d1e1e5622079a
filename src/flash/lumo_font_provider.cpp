// Font records and provider dispatch, and the process-wide installed and fallback fonts.
#include "lumo_alloc.h"
#include "lumo_font.h"
#include "swf_draw.h"
#include "swf_font.h"

// Up to eight installed records live here; a larger maximum takes one global-heap block.
static FontRecord lumo_installed_static[LUMO_INSTALLED_FONTS_DEFAULT];

FontRecord *lumo_installed_fonts;
int32_t lumo_installed_font_capacity;
int32_t lumo_installed_font_max = LUMO_INSTALLED_FONTS_DEFAULT;
FontRecord *lumo_fallback_font;

// ---- installed-font table ----

void lumo_font_alloc_installed_table(void) {
    int32_t maximum = lumo_installed_font_max < 0 ? 0 : lumo_installed_font_max;
    if (maximum <= LUMO_INSTALLED_FONTS_DEFAULT) {
        memset(lumo_installed_static, 0, sizeof(lumo_installed_static));
        lumo_installed_fonts = lumo_installed_static;
        lumo_installed_font_capacity = maximum;
        return;
    }
    lumo_installed_fonts = (FontRecord *)lumo_calloc_nothrow(LUMO_GLOBAL, (size_t)maximum * sizeof(FontRecord),
                                                             LUMO_MEM_GR_FONT_STRUCTURE, LUMO_HERE);
    lumo_installed_font_capacity = lumo_installed_fonts != nullptr ? maximum : 0;
}

void lumo_font_free_installed(FontRecord *font) {
    if (font->glyph_mesh_cache != nullptr) {
        for (int32_t glyph = 0; glyph < font->glyph_count; glyph++)
            if (font->glyph_mesh_cache[glyph] != nullptr)
                lumo_vbuf_flush_shape(font->memory_owner, font->glyph_mesh_cache[glyph], 1);
        lumo_free(LUMO_GLOBAL, font->glyph_mesh_cache);
        font->glyph_mesh_cache = nullptr;
    }
    if (font->glyph_cache_heads != nullptr) {
        lumo_free(LUMO_GLOBAL, font->glyph_cache_heads);
        font->glyph_cache_heads = nullptr;
    }
    lumo_free(LUMO_GLOBAL, font->name);
    font->name = nullptr;
}

void lumo_font_free_installed_table(void) {
    FontRecord *table = lumo_installed_fonts;
    if (table == nullptr) return;
    for (int32_t i = 0; i < lumo_installed_font_capacity; i++)
        if (table[i].name != nullptr) lumo_font_free_installed(&table[i]);
    if (lumo_fallback_font >= table && lumo_fallback_font < table + lumo_installed_font_capacity)
        lumo_fallback_font = nullptr;
    if (table != lumo_installed_static) lumo_free(LUMO_GLOBAL, table);
    lumo_installed_fonts = nullptr;
    lumo_installed_font_capacity = 0;
}

LUMO_EXPORT void LumoFlushInstalledFonts(void) {
    for (int32_t i = 0; i < lumo_installed_font_capacity; i++) {
        FontRecord *font = &lumo_installed_fonts[i];
        if (font->name == nullptr || font->glyph_mesh_cache == nullptr) continue;
        for (int32_t glyph = 0; glyph < font->glyph_count; glyph++)
            if (font->glyph_mesh_cache[glyph] != nullptr)
                lumo_vbuf_flush_shape(font->memory_owner, font->glyph_mesh_cache[glyph], 1);
    }
    lumo_flush_deferred_frees();
}

// ---- font records (the text engine fills these in) ----

// Until the provider slots land, a movie font's record knows its kind, owner and glyph count.
void lumo_font_init_swf_provider(struct FontDef *definition, Lumo *player) {
    FontRecord *record = &definition->record;
    record->kind = LUMO_FONT_KIND_MOVIE;
    record->memory_owner = player;
    record->glyph_count = definition->glyph_count;
}

void lumo_font_update_metrics(FontRecord *font) { (void)font; }
