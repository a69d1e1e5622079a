// The metric queries of the text-field class (character boundaries, the character and line at a point,
// line offsets, lengths and metrics, paragraphs): one walk over the field's layout as it is drawn, with
// its scroll positions and line clipping, so that the answers describe the text on screen.
#include "swf_text.h"

// Answers one query in a single pass over the characters, reading the wanted character, line and
// point from the query and writing the results back into it. The results are reset first, so an
// early exit leaves defaults. Asking for line metrics ends the walk at that line, before the final
// range checks.
void lumo_textfield_query_metrics(TextFieldState *field, TextFieldMetricsQuery *q) {
    q->char_at_point = q->line_at_point = q->line_of_char = -1;
    q->paragraph_start = q->paragraph_end = -1;
    q->line_offset = q->line == 0 ? 0 : -1;
    q->line_length = 0;
    q->char_left = q->char_top = q->char_right = q->char_bottom = 0.0f;
    q->ascent = q->descent = q->height = q->leading = q->width = q->x = 0.0f;

    TextLayoutCursor c;
    lumo_layout_init_text_area(&c, field);
    TextGlyphMemo memo;
    lumo_layout_use_memo(&c, &memo);
    c.lines_to_skip = field->scroll_v;
    c.clip_lines = 1;

    int32_t index = 0, line = 0, paragraph = 0, paragraph_start = 0, wanted_paragraph = -1;
    if (lumo_layout_begin_line(&c)) {
        for (;;) {
            // Remaining equals the full length only before the line's first character is consumed.
            if (q->metrics_wanted && line == q->line && c.remaining == c.line_length) {
                q->descent = c.line_descent;
                // The sign flip makes the sum work: line_ascent -12, descent 3 and leading 2 give
                // height 17.
                q->ascent = -c.line_ascent;
                q->leading = c.leading[0];
                q->height = q->descent + q->ascent + q->leading;
                q->width = c.right - c.left;
                q->x = c.left;
                return;
            }
            // Taken before the cursor moves on, as are the values below.
            int32_t last_of_line = c.remaining == 1;
            uint32_t real = c.run != nullptr && !lumo_run_is_image(c.run) ? c.run->chars[c.index_in_run] : 0;
            float pen = c.pen_x, baseline = c.baseline, ascent = c.line_ascent, descent = c.line_descent;
            float skipped = c.skipped_height;
            int32_t glyph = lumo_layout_next_glyph(&c);
            if (q->point_query && glyph >= 0 && c.glyph_visible) {
                float size = c.glyph_size;
                if (q->point_x >= pen + size * c.glyph.left && q->point_x <= pen + size * c.glyph.right &&
                    q->point_y >= baseline + size * c.glyph.top && q->point_y <= baseline + size * c.glyph.bottom) {
                    q->char_at_point = index;
                    q->line_at_point = line;
                }
            }
            if (line == q->line) q->line_length++;
            int32_t result = lumo_layout_advance(&c, glyph);
            if (index == q->character) {
                if (glyph >= 0) {
                    q->char_left = pen;
                    q->char_right = c.pen_after;
                    q->char_top = baseline + ascent + skipped + 2.0f;
                    q->char_bottom = baseline + descent + skipped + 2.0f;
                } else {
                    // Marks a character without a glyph; being negative, it passes the range check
                    // at the end unchanged.
                    q->character = -3;
                }
                q->line_of_char = line;
                q->paragraph_start = paragraph_start;
                wanted_paragraph = paragraph;
            }
            // Grows with each character and includes the break itself, since the paragraph number
            // rises only afterwards: for "ab\ncd" and character 0 it ends at 2.
            if (paragraph == wanted_paragraph) q->paragraph_end = index;
            if (real == 0x0A || real == 0x0D) {
                paragraph++;
                paragraph_start = index + 1;
            }
            if (last_of_line) {
                line++;
                if (line == q->line) q->line_offset = index + 1;
            }
            index++;
            // Leaving after the increment makes index the number of characters walked.
            if (result == 0) break;
        }
    }
    // With no text both counts are 0, so requests from 0 up become -1.
    if (q->character >= index) q->character = -1;
    if (q->line >= line) q->line = -1;
}
