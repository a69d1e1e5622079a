// Text fields: the text model and line layout, HTML text, text drawing, editing and the clipboard, and the
// input-method interface. Until the text engine lands, text fields draw nothing and static text draws its
// glyphs plainly; the glyph scan of static text notes every glyph of its records so that the glyph-cache
// update sees the frame's characters.
#include <math.h>

#include "lumo_font.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"

void lumo_textfield_set_html_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                                  int32_t length) {
    (void)player;
    (void)state;
    (void)text;
    (void)length;
}

void lumo_textfield_set_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                             int32_t length, int32_t flags) {
    (void)player;
    (void)state;
    (void)text;
    (void)length;
    (void)flags;
}

void lumo_textfield_free_runs(Lumo *player, struct TextFieldState *state) {
    (void)player;
    (void)state;
}

void lumo_ime_reset_composition(Lumo *player) { (void)player; }

void lumo_textfield_select_all(struct DisplayNode *node) { (void)node; }

void lumo_textfield_mouse_down(Lumo *player, struct DisplayNode *node, float x, float y) {
    (void)player;
    (void)node;
    (void)x;
    (void)y;
}

void lumo_textfield_mouse_drag(Lumo *player, struct DisplayNode *node, float x, float y) {
    (void)player;
    (void)node;
    (void)x;
    (void)y;
}

int32_t lumo_textfield_key_down(Lumo *player, int32_t key_code) {
    (void)player;
    (void)key_code;
    return 0;
}

int32_t lumo_textfield_char_input(Lumo *player, int32_t character) {
    (void)player;
    (void)character;
    return 0;
}

void lumo_textfield_paste(Lumo *player, const lumo_char16 *text, int32_t length) {
    (void)player;
    (void)text;
    (void)length;
}

void lumo_textfield_delete_selection(Lumo *player) { (void)player; }

int32_t lumo_textfield_copy_selection_utf16(Lumo *player, lumo_char16 *buffer, int32_t capacity) {
    (void)player;
    (void)buffer;
    (void)capacity;
    return 0;
}

int32_t lumo_textfield_copy_selection_utf8(Lumo *player, char *buffer, int32_t capacity) {
    (void)player;
    (void)buffer;
    (void)capacity;
    return 0;
}

// ---- drawing ----

void lumo_textfield_bounds(const TextFieldState *field, float *out) {
    out[0] = field->bounds[0];
    out[1] = field->bounds[1];
    out[2] = field->bounds[0] + field->bounds[4];
    out[3] = field->bounds[1] + field->bounds[5];
}

void lumo_draw_textfield_border(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    (void)player;
    (void)node;
    (void)cxform;
}

void lumo_draw_textfield(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    (void)player;
    (void)node;
    (void)cxform;
}

void lumo_draw_textfield_with_effects(Lumo *player, DisplayNode *node, const Cxform *cxform,
                                      const FilterRecord *filters, uint32_t count) {
    (void)player;
    (void)node;
    (void)cxform;
    (void)filters;
    (void)count;
}

// Until the text engine's drawing lands, static text draws its records glyph by glyph through the glyph
// drawing, without its effects; positions and heights are twips of the text's own space.
void lumo_draw_static_text(Lumo *player, DisplayNode *node, SimpleTextDef *text, const Cxform *cxform,
                           const FilterRecord *effects, uint32_t effect_count) {
    (void)node;
    (void)effects;
    (void)effect_count;
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        if (record->font == nullptr || record->glyph_count == 0) continue;
        float size = (float)record->height * 0.05f;
        float x = (float)record->x * 0.05f, y = (float)record->y * 0.05f;
        PixaRenderState state;
        lumo_set_text_render_state(player, &state, record->color, cxform);
        lumo_begin_buffered_rects(player, &state);
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++) {
            lumo_draw_glyph(player, &record->font->record, size, glyphs[i].index, x, y, record->color, cxform);
            x += (float)glyphs[i].advance * 0.05f;
        }
        lumo_flush_draw_state(player);
    }
}

// ---- glyph scans of the bounds pass ----

void lumo_fontcache_scan_static_text(Lumo *player, const SimpleTextDef *text, const float *matrix, GlyphNote *list,
                                     int32_t *count, int32_t capacity) {
    // The scales of the matrix's linear part, in stored order (a, c, b, d).
    float scale_x = sqrtf(matrix[0] * matrix[0] + matrix[2] * matrix[2]);
    float scale_y = sqrtf(matrix[1] * matrix[1] + matrix[3] * matrix[3]);
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        if (record->font == nullptr) continue;
        float size = (float)record->height * 0.05f;
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++)
            lumo_fontcache_note_glyph(player, &record->font->record, size, glyphs[i].index, list, count, capacity,
                                      scale_x, scale_y);
    }
}

void lumo_fontcache_scan_textfield(Lumo *player, const TextFieldState *field, const float *matrix, GlyphNote *list,
                                   int32_t *count, int32_t capacity) {
    // Text fields have no runs until the text engine lays them out.
    (void)player;
    (void)field;
    (void)matrix;
    (void)list;
    (void)count;
    (void)capacity;
}
