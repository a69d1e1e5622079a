// The input-method interface: the composition shown inside the focused field, the candidate window's
// place, and the IME font the host draws its own windows with.
//
// The composition belongs to one field (lumo_ime.owner), the focused field of its player; its length is
// bounded by the string's 256 units and by the text before the owner's caret, and its cursor by its length.
// Only editable fields take one. Players on other threads only compare their fields with the owner.
#include <string.h>

#include "lumo_alloc.h"
#include "lumo_font.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_text.h"

static TextFieldState *focused_field(Lumo *player) {
    DisplayNode *node = player->focus;
    return node != nullptr ? node->text_field : nullptr;
}

// The units of a composition string up to its terminator, at most 256.
static int32_t composition_length(const lumo_char16 *text) {
    int32_t n = 0;
    while (n < LUMO_IME_TEXT_UNITS && text[n] != 0) n++;
    return n;
}

// Replaces the composition span (or, without one, the selection) of the focused editable field by a string;
// the field's history and selection are emptied and the string becomes the composition.
static void replace_composition(Lumo *player, const lumo_char16 *text, int32_t length) {
    TextFieldState *field = focused_field(player);
    if (field == nullptr || !field->editable) return;
    int32_t span = lumo_ime_span_length(field);
    int32_t begin = field->caret - span, end = field->caret;
    if (span == 0 && field->selection_shown) {
        begin = LUMO_MIN(field->selection_begin, field->selection_end);
        end = LUMO_MAX(field->selection_begin, field->selection_end);
    }
    lumo_textfield_replace_range(player, field, begin, end, text, length);
    lumo_textfield_clear_history(field);
    field->edit.cursor = field->edit.select_start = field->edit.select_end = 0;
    lumo_ime.length = length;
    __atomic_store_n(&lumo_ime.owner, length > 0 ? field : nullptr, __ATOMIC_RELEASE);
}

TextFieldState *lumo_ime_owner(void) { return __atomic_load_n(&lumo_ime.owner, __ATOMIC_ACQUIRE); }

// Only a composition that this player's focused field holds is cleared: a focus change in one player never
// writes the state that another player's field shows.
void lumo_ime_reset_composition(Lumo *player) {
    TextFieldState *field = focused_field(player);
    if (field == nullptr || lumo_ime_owner() != field) return;
    __atomic_store_n(&lumo_ime.owner, (TextFieldState *)nullptr, __ATOMIC_RELEASE);
    memset(&lumo_ime.composition, 0, sizeof lumo_ime.composition);
    lumo_ime.length = 0;
}

static void set_composition_state(Lumo *player, const LumoIMECompositionState *state) {
    if (state == nullptr || !player->valid) return;
    static_assert(sizeof(LumoIMECompositionState) == sizeof(LumoImeComposition), "the host's record");
    LUMO_FRAME_TRY(player) {
        // The stored string counts only while the focused field shows it: to any other field it is new.
        const lumo_char16 *text = (const lumo_char16 *)state->text;
        TextFieldState *field = focused_field(player);
        int32_t length = composition_length(text);
        int32_t owned = field != nullptr && lumo_ime_owner() == field;
        int32_t stored = owned ? composition_length(lumo_ime.composition.text) : 0;
        if (length != stored || memcmp(text, lumo_ime.composition.text, (size_t)length * sizeof(lumo_char16)) != 0)
            replace_composition(player, text, length);
        memcpy(&lumo_ime.composition, state, sizeof lumo_ime.composition);
    } else {
        lumo_ime_reset_composition(player);
    }
    lumo_frame_close(player);
}

// The exports that edit the player's field, find its IME font and measure or draw with it claim the player:
// they reach the player's allocator, the host's font callbacks and the rendering table.
LUMO_EXPORT void LumoIMEWin32SetCompositionState(Lumo *player, const LumoIMECompositionState *state) {
    static const char name[] = "LumoIMEWin32SetCompositionState";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    set_composition_state(player, state);
    lumo_guard_release(player, name);
}

LUMO_EXPORT void *LumoIMEGetFocusedTextfield(Lumo *player) {
    if (player == nullptr || focused_field(player) == nullptr) return nullptr;
    return player->focus;
}

LUMO_EXPORT void LumoIMEWin32GetCandidatePosition(Lumo *player, float *out_x, float *out_y, float *out_height) {
    float x = 0.0f, y = 0.0f, height = 0.0f;
    TextFieldState *field = player != nullptr ? focused_field(player) : nullptr;
    if (field != nullptr) {
        float world[6], screen[6];
        lumo_get_world_matrix(player, player->focus, world);
        lumo_matrix_concat(screen, player->stage_node.matrix, world);
        const float *m = screen;
        float cx = lumo_ime.candidate_x, top = lumo_ime.candidate_top;
        x = m[0] * cx + m[2] * top + m[4];
        y = m[1] * cx + m[3] * top + m[5];
        float bottom = m[1] * cx + m[3] * (top + lumo_ime.candidate_height) + m[5];
        height = bottom - y;
    }
    if (out_x != nullptr) *out_x = x;
    if (out_y != nullptr) *out_y = y;
    if (out_height != nullptr) *out_height = height;
}

static void set_ime_font(Lumo *player, const lumo_char16 *name, int32_t length, const char *export_name) {
    if (!lumo_guard_claim(player, export_name)) return;
    if (player->valid) {
        LUMO_FRAME_TRY(player) {
            player->ime_font = length > 0 ? lumo_find_font(player, name, length, 0, 0) : nullptr;
        } else {
            player->ime_font = nullptr;
        }
        lumo_frame_close(player);
    }
    lumo_guard_release(player, export_name);
}

LUMO_EXPORT void LumoPlayerSetIMEFontUTF8(Lumo *player, const char *name, int32_t length) {
    if (player == nullptr || !player->valid) return;
    lumo_char16 units[LUMO_IME_TEXT_UNITS + 1];
    int32_t count = name != nullptr ? lumo_utf8_to_utf16(units, LUMO_IME_TEXT_UNITS + 1, name, length, '?', 1) : 0;
    if (count < 0) count = 0;
    if (count > LUMO_IME_TEXT_UNITS) count = LUMO_IME_TEXT_UNITS;
    if (count > 0 && units[count - 1] == 0) count--;
    set_ime_font(player, units, count, "LumoPlayerSetIMEFontUTF8");
}

LUMO_EXPORT void LumoPlayerSetIMEFontUTF16(Lumo *player, const uint16_t *name, int32_t length) {
    if (player == nullptr || !player->valid) return;
    if (name == nullptr) length = 0;
    set_ime_font(player, (const lumo_char16 *)name, LUMO_MAX(length, 0), "LumoPlayerSetIMEFontUTF16");
}

// A glyph of the IME font for a unit, glyph 0 for a missing one.
static int32_t ime_glyph(FontRecord *font, uint32_t unit) {
    int32_t glyph = lumo_font_codepoint_to_glyph(font, unit);
    return glyph < 0 ? 0 : glyph;
}

LUMO_EXPORT void LumoIMEGetTextExtents(Lumo *player, int32_t *out_width, int32_t *out_height, const uint16_t *text,
                                       uint32_t pixel_size) {
    static const char name[] = "LumoIMEGetTextExtents";
    volatile int32_t width = 0, height = 0;
    int32_t claimed = player != nullptr && text != nullptr && lumo_guard_claim(player, name);
    if (claimed && player->valid && player->ime_font != nullptr) {
        LUMO_FRAME_TRY(player) {
            FontRecord *font = player->ime_font;
            float size = (float)pixel_size, w = 0.0f;
            for (const uint16_t *u = text; *u != 0; u++) {
                LumoGlyphMetrics metrics;
                lumo_font_glyph_metrics(font, ime_glyph(font, *u), &metrics);
                w += metrics.advance * size;
            }
            // The height reaches the bottom of the font's box, below which no glyph of it draws.
            LumoFontMetrics metrics;
            lumo_font_get_metrics(lumo_font_line_face(font), &metrics);
            width = lumo_pixel_trunc(w);
            height = lumo_pixel_trunc((metrics.ascent + metrics.lowest_descent) * size);
        } else {
            width = 0;
            height = 0;
        }
        lumo_frame_close(player);
    }
    if (claimed) lumo_guard_release(player, name);
    if (out_width != nullptr) *out_width = width;
    if (out_height != nullptr) *out_height = height;
}

static void draw_ime_string(Lumo *player, int32_t x, int32_t y, const uint16_t *text, uint32_t pixel_size,
                            const uint8_t *rgba) {
    if (!player->valid || player->ime_font == nullptr) return;
    LUMO_FRAME_TRY(player) {
        FontRecord *font = player->ime_font;
        float size = (float)pixel_size;
        const float identity[6] = {1, 0, 0, 1, 0, 0};
        lumo_set_draw_matrix(player, identity);
        PixaRenderState state;
        lumo_set_text_render_state(player, &state, rgba, nullptr);
        lumo_begin_buffered_rects(player, &state);
        float pen = (float)x, baseline = (float)y + lumo_font_line_face(font)->ascent * size;
        for (const uint16_t *u = text; *u != 0; u++) {
            int32_t glyph = ime_glyph(font, *u);
            lumo_draw_glyph(player, font, size, glyph, pen, baseline, rgba, nullptr);
            LumoGlyphMetrics metrics;
            lumo_font_glyph_metrics(font, glyph, &metrics);
            pen += metrics.advance * size;
        }
        lumo_flush_draw_state(player);
    } else {
        // The frame's raise has reported the failure; nothing more is drawn.
    }
    lumo_frame_close(player);
}

LUMO_EXPORT void LumoIMEDrawString(Lumo *player, int32_t x, int32_t y, const uint16_t *text, uint32_t pixel_size,
                                   const uint8_t *rgba) {
    static const char name[] = "LumoIMEDrawString";
    if (player == nullptr || text == nullptr || rgba == nullptr || !lumo_guard_claim(player, name)) return;
    draw_ime_string(player, x, y, text, pixel_size, rgba);
    lumo_guard_release(player, name);
}

LUMO_EXPORT void LumoIMEDrawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t *rgb) {
    if (rgb == nullptr || lumo_pixa == nullptr || lumo_pixa->FilterQuad == nullptr) return;
    PixaRenderState state;
    memset(&state, 0, sizeof state);
    state.color[0] = rgb[0] / 255.0f;
    state.color[1] = rgb[1] / 255.0f;
    state.color[2] = rgb[2] / 255.0f;
    state.color[3] = 1.0f;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    state.world_matrix = identity;
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    lumo_pixa->FilterQuad(&state, x0, y0, x1, y1, &stats);
}
