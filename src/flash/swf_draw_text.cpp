// Text drawing of static text and text fields, with their effect copies, and the glyph scans and
// Viewscope sends of their glyphs (the layout is in swf_draw_text_layout.cpp, HTML text in
// swf_draw_text_html.cpp, editing in swf_draw_text_edit.cpp and swf_draw_text_keys.cpp). The glyph scans
// feed the glyph-cache update with every glyph that static text and text fields will draw.
#include <math.h>
#include <string.h>

#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_text.h"
#include "swf_timeline.h"

// Draws text fields and static text, and walks their glyphs again to note them for the glyph cache
// and to collect them for Viewscope. A field goes through draw_contents, which steps a layout
// cursor one character at a time and gathers glyphs in a buffered batch that must be closed before
// a highlight, image, underline or caret is drawn. Effect copies run the same drawing code again
// in one colour under a moved matrix, which is put back after each filter. The scans and sends of
// fields share glyph_font and field_glyph, so both pick the same glyphs. lumo_ime is shared state:
// drawing reads the composition before the caret from it and writes the candidate position back.
LumoImeState lumo_ime;



void lumo_textfield_select_all(struct DisplayNode *node) {
    TextFieldState *field = node->text_field;
    if (field == nullptr) return;
    int32_t length = lumo_textfield_length(field);
    field->selection_begin = 0;
    field->selection_end = length;
    field->caret = length;
    // An empty field gets the range 0 to 0 with the flag set; draw_contents drops the highlight
    // then, because the low end is not below the high end.
    field->selection_shown = 1;
}

// ---- drawing ----

// The rectangle that drawing, clicks and queries share, ordered when the width or height is negative.
void lumo_textfield_bounds(const TextFieldState *field, float *out) {
    float rect[4];
    lumo_textfield_text_rect(field, rect);
    // Corners (10, 5) and (4, 25) come out as 4, 5, 10, 25: left, top, right, bottom.
    out[0] = fminf(rect[0], rect[2]);
    out[1] = fminf(rect[1], rect[3]);
    out[2] = fmaxf(rect[0], rect[2]);
    out[3] = fmaxf(rect[1], rect[3]);
}

// A format colour 0xRRGGBB as the glyph drawing's bytes.
static void color_bytes(uint32_t rgb, uint8_t alpha, uint8_t *out) {
    // 0xFF8000 gives the bytes FF, 80, 00; the casts drop whatever lies above the low 24 bits.
    out[0] = (uint8_t)(rgb >> 16);
    out[1] = (uint8_t)(rgb >> 8);
    out[2] = (uint8_t)rgb;
    out[3] = alpha;
}

// The inverse of color_bytes for the first three bytes; the alpha byte is not read.
static uint32_t rgb_of(const uint8_t *bytes) { return ((uint32_t)bytes[0] << 16) | ((uint32_t)bytes[1] << 8) | bytes[2]; }

void lumo_draw_textfield_border(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    TextFieldState *field = node->text_field;
    if (field == nullptr || (!field->border && !field->background)) return;
    float rect[4];
    lumo_textfield_text_rect(field, rect);
    // -1 stands for a part that is not drawn. The mask to 24 bits keeps a real colour from ever
    // being negative and taken for it.
    lumo_draw_text_border(player, rect[0], rect[1], rect[2], rect[3],
                          field->border ? (int32_t)(field->border_color & 0xFFFFFFu) : -1,
                          field->background ? (int32_t)(field->background_color & 0xFFFFFFu) : -1, cxform);
}

// The open glyph batch of a contents walk: other drawing closes it, the next glyph opens it again.
typedef struct GlyphBatch {
    // The RGBA bytes the batch was begun with; they mean something only while open is set.
    uint8_t color[4];
    uint8_t open;
} GlyphBatch;

// Does nothing on a closed batch, so callers can close before their own drawing without checking
// first.
static void batch_close(Lumo *player, GlyphBatch *batch) {
    if (!batch->open) return;
    lumo_flush_draw_state(player);
    batch->open = 0;
}

// Keeps the open batch while all four colour bytes match, otherwise flushes it and begins one with
// a new render state. The colour transform is not compared, so one batch must be used with a
// single transform throughout, as draw_contents does.
static void batch_glyph_color(Lumo *player, GlyphBatch *batch, const uint8_t *color, const Cxform *cxform) {
    if (batch->open && memcmp(batch->color, color, 4) == 0) return;
    batch_close(player, batch);
    PixaRenderState state;
    lumo_set_text_render_state(player, &state, color, cxform);
    lumo_begin_buffered_rects(player, &state);
    memcpy(batch->color, color, 4);
    batch->open = 1;
}

// Number of characters before the caret that belong to the composition, 0 when another field owns
// it. The limit to the caret keeps caret minus span from going below 0: length 5 with the caret at
// 3 gives 3.
int32_t lumo_ime_span_length(const TextFieldState *field) {
    if (field == nullptr || lumo_ime_owner() != field) return 0;
    return LUMO_MAX(0, LUMO_MIN(lumo_ime.length, field->caret));
}

// The position inside the composition, counted from its first character and held between 0 and the
// span.
int32_t lumo_ime_cursor(const TextFieldState *field) {
    int32_t span = lumo_ime_span_length(field);
    return span > 0 ? LUMO_MAX(0, LUMO_MIN(lumo_ime.composition.cursor, span)) : 0;
}

// Underline thickness (a share of the line's descent) and alpha of a clause attribute; 0 thickness: none.
static void underline_style(int32_t attribute, float *share, float *alpha) {
    switch (attribute) {
    case 0: *share = 0.0f; *alpha = 0.0f; break;
    case 1: *share = 0.125f; *alpha = 0.2f; break;
    case 2: *share = 0.25f; *alpha = 0.2f; break;
    case 3: *share = 0.125f; *alpha = 1.0f; break;
    // Any other attribute value, negative ones included, gets the thick opaque line.
    default: *share = 0.25f; *alpha = 1.0f; break;
    }
}

// Height of an empty line of a format: its font's line height at its size, 12 pixels without a font.
static float empty_line_height(const TextFormatRecord *format) {
    if (format->font == nullptr) return 12.0f;
    return lumo_font_line_height(format->font, format->size);
}

// The text of a field: selection highlight, glyphs, inline images, the composition underline and the
// caret. With an effect colour every glyph and the caret take it and no highlight or image is drawn.
static void draw_contents(Lumo *player, DisplayNode *node, const Cxform *cxform, const uint8_t *effect) {
    TextFieldState *field = node->text_field;
    if (field == nullptr) return;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_textfield_contents");
    // Composition, caret and selection belong to the focused field only; for other fields the span
    // stays 0 and the two flags below stay off.
    int32_t focused = player->focus == node;
    int32_t span = focused ? lumo_ime_span_length(field) : 0;
    int32_t span_start = field->caret - span;
    // field->caret lies after the composition, while the drawn caret lies inside it. With the
    // caret at 8, a span of 3 and a composition cursor of 1, the composition covers 5 to 7 and the
    // caret is drawn at 6.
    int32_t caret = field->caret + (focused ? lumo_ime_cursor(field) - span : 0);
    int32_t caret_shown = focused && field->selectable && field->editable &&
                          __atomic_load_n(&lumo_text_cursor_phase, __ATOMIC_RELAXED) >= 0;

    TextLayoutCursor c;
    lumo_layout_init_text_area(&c, field);
    TextGlyphMemo memo;
    lumo_layout_use_memo(&c, &memo);
    c.lines_to_skip = field->scroll_v;

    int32_t selection_shown = field->selection_shown && focused;
    int32_t selection_low = LUMO_MIN(field->selection_begin, field->selection_end);
    int32_t selection_high = LUMO_MAX(field->selection_begin, field->selection_end);
    // A composition that asks for a highlight replaces the field's own selection with the single
    // character at the drawn caret.
    if (focused && span > 0 && lumo_ime.composition.highlight) {
        selection_shown = 1;
        selection_low = caret;
        selection_high = caret + 1;
    }
    if (selection_low >= selection_high) selection_shown = 0;

    if (!lumo_layout_begin_line(&c)) {
        if (caret_shown) {
            // Without a line there is no run to take a format from, so the field's own format
            // gives the caret its height and colour. The font is resolved first, since
            // empty_line_height falls back to 12 pixels without one.
            if (field->format.font == nullptr) lumo_resolve_format_font(player, &field->format);
            float top = c.top;  // the text area's top
            lumo_draw_text_cursor(player, c.pen_x, top, top + empty_line_height(&field->format),
                                  field->format.color & 0xFFFFFFu);
        }
        // This early return has to end the zone itself, as the end at the bottom is not reached.
        LUMO_ZONE_END();
        return;
    }

    GlyphBatch batch = {{0, 0, 0, 0}, 0};
    uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // index is the character's position in the whole text, the same count that the selection,
    // caret and span use, so it must go up once for each lumo_layout_advance. The -1 values make
    // the first line and the first candidate line count as new.
    int32_t index = 0, lines_begun = -1, line_shown = 0, candidate_line = -1;
    uint32_t last_real = 0;
    const TextRun *last_run = nullptr;
    for (;;) {
        // True only before the first character of a line is taken. A line that starts without a
        // new line number counts as not shown, and its highlight, images, underline and caret are
        // left out. The highlight is drawn here, ahead of the line's glyphs, so that they lie on
        // top of it.
        if (c.remaining == c.line_length) {
            line_shown = c.line_number != lines_begun;
            lines_begun = c.line_number;
            if (line_shown && selection_shown && effect == nullptr && c.glyphs_to_draw > 0) {
                // Cuts the selection to this line: a line of 10 characters starting at 20 with a
                // selection from 25 to 40 gives 25 to 30, the end not included.
                int32_t first = LUMO_MAX(selection_low, c.line_start);
                int32_t last = LUMO_MIN(selection_high, c.line_start + c.line_length);
                if (first < last) {
                    float x_first, x_last;
                    lumo_layout_char_x(&c, c.line_start, first, last, &x_first, &x_last);
                    batch_close(player, &batch);
                    // The whole line box of the selected characters: the frame's background would
                    // leave a pixel uncovered on every side and gaps between selected lines.
                    lumo_draw_text_highlight(player, x_first, c.baseline + c.line_ascent, x_last,
                                             c.baseline + c.line_descent, 0x000000, cxform);
                }
            }
        }
        // Read before the cursor moves on, because the underline, the caret and the end of the
        // text below still need this character's run and pen position.
        TextRun *run = c.run;
        float pen = c.pen_x, baseline = c.baseline;
        int32_t glyph = lumo_layout_next_glyph(&c);
        int32_t selected = selection_shown && index >= selection_low && index < selection_high;
        uint8_t run_color[4];
        color_bytes(run->format.color, 0xFF, run_color);
        // The effect colour goes before the white of selected text, and that before the run's own
        // colour.
        const uint8_t *color = effect != nullptr ? effect : selected ? white : run_color;
        if (glyph == LUMO_GLYPH_IMAGE) {
            const TextImage *image = &run->image;
            if (effect == nullptr && line_shown && image->bitmap != nullptr) {
                float x = pen + (float)image->hoffset + (float)image->hspace;
                // An alignment of 1 stands the image on the baseline, any other value centres it
                // on image_centre. With baseline 100, height 20 and no offset the top is 80;
                // centred with an image_centre of -4 it is 86.
                float y = image->valign == 1 ? baseline - (float)image->height + (float)image->voffset
                                             : baseline + c.image_centre - (float)image->height * 0.5f +
                                                   (float)image->voffset;
                batch_close(player, &batch);
                lumo_draw_textured_rect(player, image->bitmap, cxform, x, y, (float)image->width,
                                        (float)image->height, image->smoothing);
            }
        } else if (glyph >= 0 && c.glyph_visible && run->format.font != nullptr) {
            // Negative glyph values, hidden glyphs and runs without a font are not queued, yet
            // they still pass through lumo_layout_advance below, so index and the caret stay in
            // step with the text.
            batch_glyph_color(player, &batch, color, cxform);
            lumo_draw_glyph(player, run->format.font, c.glyph_size, glyph, pen, baseline, color, cxform);
        }
        // Has to be read before the advance changes index_in_run. At the end of the text it tells
        // whether the caret belongs on a new line.
        if (!lumo_run_is_image(run)) last_real = run->chars[c.index_in_run];
        if (span > 0 && line_shown && glyph >= 0) {
            // The place inside the composition: with span_start 5, index 6 gives 1. The range
            // check keeps the reads of attributes and clause_starts within the span.
            int32_t k = index - span_start;
            if (k >= 0 && k < span) {
                const LumoImeComposition *ime = &lumo_ime.composition;
                float share, alpha;
                underline_style(ime->attributes[k], &share, &alpha);
                // The line's lower edge sits at the descent and its thickness grows upwards. With
                // baseline 100, descent 4 and a share of 0.25 it runs from 103 to 104.
                float t = c.line_descent * share, size = c.glyph_size;
                if (t > 0.0f) {
                    batch_close(player, &batch);
                    PixaRenderState state;
                    lumo_renderstate_reset(player, &state);
                    lumo_renderstate_set_color(&state, run_color[0] / 255.0f, run_color[1] / 255.0f,
                                               run_color[2] / 255.0f, alpha);
                    // The first character of a clause starts its line a sixteenth of the glyph
                    // size later, one pixel at size 16, which leaves a gap between neighbouring
                    // clauses.
                    float x0 = pen + (ime->clause_starts[k] ? 0.0625f * size : 0.0f);
                    float y1 = baseline + c.line_descent;
                    lumo_draw_quad(player, &state, x0, y1 - t, pen + c.glyph.advance * size, y1, 0.0f, 0.0f, 0.0f,
                                   0.0f);
                }
                // Only the first target character of each line sets the candidate position. When
                // the target wraps, the next line sets it again, so the last line drawn wins.
                if (k >= ime->target_first && k <= ime->target_last && candidate_line != c.line_number) {
                    candidate_line = c.line_number;
                    lumo_ime.candidate_x = LUMO_MAX(pen, c.left);
                    lumo_ime.candidate_top = baseline + c.line_ascent;
                    lumo_ime.candidate_height = c.line_descent - c.line_ascent;
                }
            }
        }
        // The caret stands at the left edge of the character it precedes and takes the colour that
        // character is drawn in, so white when it is selected.
        if (caret_shown && index == caret && line_shown) {
            batch_close(player, &batch);
            lumo_draw_text_cursor(player, LUMO_MAX(pen, c.left), baseline + c.line_ascent, baseline + c.line_descent,
                                  rgb_of(color));
        }
        last_run = run;
        // Saved before the advance, which can move the cursor off this line; the caret after the
        // last character still needs this line's height.
        float ascent = c.line_ascent, descent = c.line_descent;
        int32_t result = lumo_layout_advance(&c, glyph);
        index++;
        // 0 means more characters follow. Otherwise the walk is over, and the end caret is drawn
        // only if c.run is null, when the text itself has run out.
        if (result != 0) continue;
        // The caret after the last character.
        if (caret_shown && index == caret && c.run == nullptr && line_shown) {
            batch_close(player, &batch);
            const uint8_t *end_color = effect;
            uint8_t last_color[4];
            color_bytes(last_run->format.color, 0xFF, last_color);
            if (end_color == nullptr) end_color = last_color;
            // After a final line break the caret goes to the empty line below, placed by the last
            // run's alignment. Between 10 and 110 that is 110 for alignment 1, 60 for 2 and 10 for
            // the rest.
            if (last_real == 0x0A || last_real == 0x0D) {
                float x = c.left;
                if (last_run->format.align == 1) x = c.right;
                else if (last_run->format.align == 2) x = (c.left + c.right) * 0.5f;
                float top = c.previous_bottom;
                lumo_draw_text_cursor(player, x, top, top + empty_line_height(&last_run->format), rgb_of(end_color));
            } else {
                lumo_draw_text_cursor(player, LUMO_MAX(c.pen_after, c.left), baseline + ascent, baseline + descent,
                                      rgb_of(end_color));
            }
        }
        break;
    }
    // The loop can end with glyphs still buffered, and this flushes them.
    batch_close(player, &batch);
    LUMO_ZONE_END();
}

// The null effect selects the normal look, with run colours, highlight and images.
void lumo_draw_textfield(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    draw_contents(player, node, cxform, nullptr);
}

// The offset of an effect copy: behaviour 132 on takes (cos, sin) of the angle, off (sin, cos).
static void effect_offset(float angle, float distance, float *dx, float *dy) {
    // With angle 0 and distance 4 the copy moves by (4, 0) when the setting is on and by (0, 4)
    // when it is off. The angle is in radians.
    if (lumo_behavior_text_effects) {
        *dx = distance * cosf(angle);
        *dy = distance * sinf(angle);
    } else {
        *dx = distance * sinf(angle);
        *dy = distance * cosf(angle);
    }
}

// One copy of the text of a text field or static text moved by an offset in a colour.
typedef void (*EffectCopy)(Lumo *player, DisplayNode *node, const Cxform *cxform, const uint8_t *color, void *text);

static void textfield_copy(Lumo *player, DisplayNode *node, const Cxform *cxform, const uint8_t *color, void *) {
    draw_contents(player, node, cxform, color);
}

// Draws the copies for drop shadows and bevels in list order through the callback, which receives
// the text pointer unchanged.
static void draw_effect_copies(Lumo *player, DisplayNode *node, const Cxform *cxform, const FilterRecord *filters,
                               uint32_t count, EffectCopy copy, void *text, int32_t move_clip) {
    LumoDrawState *draw = &player->draw;
    // Each copy starts again from this saved matrix, so the offsets of several filters do not add
    // up.
    float saved[6];
    memcpy(saved, draw->matrix, sizeof saved);
    for (uint32_t i = 0; i < count; i++) {
        const FilterRecord *filter = &filters[i];
        float angle, distance;
        const uint8_t *colors[2];
        int32_t copies;
        if (filter->head.id == LUMO_FILTER_DROP_SHADOW) {
            angle = filter->drop_shadow.angle;
            distance = filter->drop_shadow.distance;
            colors[0] = filter->drop_shadow.color;
            copies = 1;
        } else if (filter->head.id == LUMO_FILTER_BEVEL) {
            angle = filter->bevel.angle;
            distance = filter->bevel.distance;
            colors[0] = filter->bevel.highlight_color;
            colors[1] = filter->bevel.shadow_color;
            copies = 2;
        } else {
            // Other filters draw no copy here; the matrix has not been moved yet, so nothing needs
            // putting back.
            continue;
        }
        float dx, dy;
        effect_offset(angle, distance, &dx, &dy);
        for (int32_t k = 0; k < copies; k++) {
            // The first copy moves by the offset and a bevel's second copy by its opposite: with
            // an offset of (3, 0) the highlight goes 3 to the right and the shadow 3 to the left.
            float sign = k == 0 ? 1.0f : -1.0f;
            float moved[6];
            memcpy(moved, saved, sizeof moved);
            // Elements 4 and 5 hold the translation. The offset is added to them directly, so the
            // matrix's scale and rotation do not change it.
            moved[4] += sign * dx;
            moved[5] += sign * dy;
            lumo_set_draw_translation(player, moved);
            // Text fields pass 1 to shift the tile rectangle with the copy; static text passes 0
            // and leaves it where it is.
            if (move_clip)
                lumo_offset_tile_rect(player, lumo_current_level(player), lumo_pixel_trunc(sign * dx),
                                      lumo_pixel_trunc(sign * dy));
            copy(player, node, cxform, colors[k], text);
        }
        // Put back after the last copy so that whatever is drawn next, such as the text itself, is
        // not shifted.
        lumo_set_draw_translation(player, saved);
    }
}

// Draws the copies alone. The field's own text needs a separate call of lumo_draw_textfield,
// whereas lumo_draw_static_text does both.
void lumo_draw_textfield_with_effects(Lumo *player, DisplayNode *node, const Cxform *cxform,
                                      const FilterRecord *filters, uint32_t count) {
    if (node->text_field == nullptr) return;
    draw_effect_copies(player, node, cxform, filters, count, textfield_copy, nullptr, 1);
}

// Every glyph of every record, in the records' colours or the override; the render state changes only
// between records of different colours.
static void draw_text_records(Lumo *player, SimpleTextDef *text, const Cxform *cxform, const uint8_t *override) {
    // Must come first, as the starting colour is read from the first record.
    if (text->records == nullptr) return;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_text");
    const uint8_t *color = override != nullptr ? override : text->records->color;
    PixaRenderState state;
    lumo_set_text_render_state(player, &state, color, cxform);
    lumo_begin_buffered_rects(player, &state);
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        const uint8_t *own = override != nullptr ? override : record->color;
        if (record->font != nullptr) {
            FontRecord *font = lumo_font_instance_for_player(player, &record->font->record);
            // Heights are in twips, 20 to the pixel: 240 gives a size of 12.
            float size = (float)record->height * 0.05f;
            // x stays in twips while the advances add up and is scaled for each glyph; y is scaled
            // once. From x 100 with an advance of 120, the second glyph lies at 220 twips, which
            // is 11 pixels.
            float x = (float)record->x, y = (float)record->y * 0.05f;
            const TextGlyph *glyphs = lumo_text_record_glyphs(record);
            for (uint32_t i = 0; i < record->glyph_count; i++) {
                lumo_draw_glyph(player, font, size, glyphs[i].index, x * 0.05f, y, own, cxform);
                x += (float)glyphs[i].advance;
            }
        }
        // This stands outside the font check, so a record without a font still hands the right
        // colour on to the one after it. With an override the first render state serves all
        // records.
        TextRecord *next = record->next;
        if (next != nullptr && override == nullptr && memcmp(next->color, record->color, 4) != 0) {
            lumo_flush_draw_state(player);
            lumo_set_text_render_state(player, &state, next->color, cxform);
            lumo_begin_buffered_rects(player, &state);
        }
    }
    // Flushes the glyphs of the last colour, for which no later colour change does it.
    lumo_flush_draw_state(player);
    LUMO_ZONE_END();
}

// Static text copies keep the filter's colour whatever the object's colour transform.
static void static_text_copy(Lumo *player, DisplayNode *, const Cxform *, const uint8_t *color, void *text) {
    draw_text_records(player, (SimpleTextDef *)text, nullptr, color);
}

void lumo_draw_static_text(Lumo *player, DisplayNode *node, SimpleTextDef *text, const Cxform *cxform,
                           const FilterRecord *effects, uint32_t effect_count) {
    // The copies go first so that the text itself is drawn over them.
    if (effects != nullptr && effect_count > 0)
        draw_effect_copies(player, node, cxform, effects, effect_count, static_text_copy, text, 0);
    draw_text_records(player, text, cxform, nullptr);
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
    // A linear part stored as 3, 0, 4, 5 gives the scales 5 and 5. Both are lengths, so a rotation
    // alone leaves them unchanged.
    matrix_scales(matrix, &scale_x, &scale_y);
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        if (record->font == nullptr) continue;
        // Font instance, size and glyph indices are found the same way as in draw_text_records, so
        // the noted glyphs match the drawn ones.
        FontRecord *font = lumo_font_instance_for_player(player, &record->font->record);
        float size = (float)record->height * 0.05f;
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++)
            lumo_fontcache_note_glyph(player, font, size, glyphs[i].index, list, count, capacity, scale_x, scale_y);
    }
}

// The glyph that a character of a run with a font draws: '*' in password fields, a missing glyph as
// glyph 0; line breaks and tabs draw nothing (-1).
static int32_t field_glyph(FontRecord *font, uint32_t u, int32_t password) {
    // Comes before the test for breaks and tabs, so in a password field those become '*' glyphs as
    // well.
    if (password) u = 0x2A;
    if (u == 0x0A || u == 0x0D || u == 0x09) return -1;
    int32_t glyph = lumo_font_codepoint_to_glyph(font, u);
    return glyph < 0 ? 0 : glyph;
}

// The font of a run whose characters draw glyphs, or null.
static FontRecord *glyph_font(const TextRun *run) {
    // An image run gives null, which keeps its contents from being read as characters.
    FontRecord *font = run->format.font;
    return lumo_run_is_image(run) || font == nullptr || font->glyph_count <= 0 ? nullptr : font;
}

// Goes through the runs without any layout, so characters scrolled out of view are noted too.
void lumo_fontcache_scan_textfield(Lumo *player, const TextFieldState *field, const float *matrix, GlyphNote *list,
                                   int32_t *count, int32_t capacity) {
    float scale_x, scale_y;
    matrix_scales(matrix, &scale_x, &scale_y);
    int32_t password = field->display_as_password != 0;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next) {
        FontRecord *font = glyph_font(run);
        for (int32_t i = 0; font != nullptr && i < run->count; i++) {
            int32_t glyph = field_glyph(font, run->chars[i], password);
            if (glyph >= 0)
                lumo_fontcache_note_glyph(player, font, run->format.size, glyph, list, count, capacity, scale_x,
                                          scale_y);
        }
    }
}

// ---- Viewscope ----

void lumo_viewscope_send_static_text(Lumo *player, uint64_t identifier, SimpleTextDef *text) {
    ViewscopeDrawBatch batch;
    // Clears the batch before the identifier is set; the other order would wipe the identifier.
    memset(&batch, 0, sizeof batch);
    batch.object_identifier = identifier;
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        if (record->font == nullptr) continue;
        FontRecord *font = lumo_font_instance_for_player(player, &record->font->record);
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++)
            lumo_viewscope_collect_glyph(player, font, (float)record->height * 0.05f, glyphs[i].index, &batch);
    }
    // The batch lives on this stack frame, so glyphs still in it would be lost without this flush.
    lumo_viewscope_flush_draw_batch(player, &batch);
}

// The glyphs that the field's characters draw, as the glyph scan notes them.
void lumo_viewscope_send_textfield(Lumo *player, uint64_t identifier, const TextFieldState *field) {
    ViewscopeDrawBatch batch;
    memset(&batch, 0, sizeof batch);
    batch.object_identifier = identifier;
    int32_t password = field->display_as_password != 0;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next) {
        // A null font skips the whole run, and the walk goes on with the next one.
        FontRecord *font = glyph_font(run);
        for (int32_t i = 0; font != nullptr && i < run->count; i++) {
            int32_t glyph = field_glyph(font, run->chars[i], password);
            if (glyph >= 0) lumo_viewscope_collect_glyph(player, font, run->format.size, glyph, &batch);
        }
    }
    // Called even when no glyph was collected, as for a field without runs.
    lumo_viewscope_flush_draw_batch(player, &batch);
}
