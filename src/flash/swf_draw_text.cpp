// Text drawing, editing and the clipboard, and the input-method interface (the layout is in
// swf_draw_text_layout.cpp, HTML text in swf_draw_text_html.cpp). Until drawing and editing are built, text
// fields draw nothing, static text draws its glyphs plainly and keys change nothing. The glyph scans feed
// the glyph-cache update with every glyph that static text and text fields will draw.
#include <math.h>

#include "lumo_font.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_text.h"

void lumo_ime_reset_composition(Lumo *player) { (void)player; }

void lumo_textfield_select_all(struct DisplayNode *node) {
    TextFieldState *field = node->text_field;
    if (field == nullptr) return;
    int32_t length = lumo_textfield_length(field);
    field->selection_begin = 0;
    field->selection_end = length;
    field->caret = length;
    field->selection_shown = 1;
}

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

// The rectangle that drawing, clicks and queries share, ordered when the width or height is negative.
void lumo_textfield_bounds(const TextFieldState *field, float *out) {
    float rect[4];
    lumo_textfield_text_rect(field, rect);
    out[0] = fminf(rect[0], rect[2]);
    out[1] = fminf(rect[1], rect[3]);
    out[2] = fmaxf(rect[0], rect[2]);
    out[3] = fmaxf(rect[1], rect[3]);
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
        FontRecord *font = lumo_font_instance_for_player(player, &record->font->record);
        float size = (float)record->height * 0.05f;
        float x = (float)record->x * 0.05f, y = (float)record->y * 0.05f;
        PixaRenderState state;
        lumo_set_text_render_state(player, &state, record->color, cxform);
        lumo_begin_buffered_rects(player, &state);
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++) {
            lumo_draw_glyph(player, font, size, glyphs[i].index, x, y, record->color, cxform);
            x += (float)glyphs[i].advance * 0.05f;
        }
        lumo_flush_draw_state(player);
    }
}

// ---- glyph scans of the bounds pass ----

// The scales of a matrix's linear part, in stored order (a, c, b, d).
static void matrix_scales(const float *matrix, float *scale_x, float *scale_y) {
    *scale_x = sqrtf(matrix[0] * matrix[0] + matrix[2] * matrix[2]);
    *scale_y = sqrtf(matrix[1] * matrix[1] + matrix[3] * matrix[3]);
}

void lumo_fontcache_scan_static_text(Lumo *player, const SimpleTextDef *text, const float *matrix, GlyphNote *list,
                                     int32_t *count, int32_t capacity) {
    float scale_x, scale_y;
    matrix_scales(matrix, &scale_x, &scale_y);
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        if (record->font == nullptr) continue;
        FontRecord *font = lumo_font_instance_for_player(player, &record->font->record);
        float size = (float)record->height * 0.05f;
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++)
            lumo_fontcache_note_glyph(player, font, size, glyphs[i].index, list, count, capacity, scale_x, scale_y);
    }
}

// Every character that draws a glyph: '*' in password fields, a missing glyph as glyph 0; line breaks
// and tabs draw nothing and are not noted.
void lumo_fontcache_scan_textfield(Lumo *player, const TextFieldState *field, const float *matrix, GlyphNote *list,
                                   int32_t *count, int32_t capacity) {
    float scale_x, scale_y;
    matrix_scales(matrix, &scale_x, &scale_y);
    int32_t password = field->display_as_password != 0;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next) {
        FontRecord *font = run->format.font;
        if (lumo_run_is_image(run) || font == nullptr || font->glyph_count <= 0) continue;
        for (int32_t i = 0; i < run->count; i++) {
            uint32_t u = password ? 0x2A : run->chars[i];
            if (u == 0x0A || u == 0x0D || u == 0x09) continue;
            int32_t glyph = lumo_font_codepoint_to_glyph(font, u);
            if (glyph < 0) glyph = 0;
            lumo_fontcache_note_glyph(player, font, run->format.size, glyph, list, count, capacity, scale_x, scale_y);
        }
    }
}
