// Text layout: line breaking (spaces, hyphens, wide characters and the East Asian no-start and no-end
// tables), the layout cursor that layout, drawing, queries and editing walk, alignment, justification,
// tab stops, letter spacing and password masking, and the relayout that fills a field's line table,
// measures its text, applies auto-sizing and keeps the scroll positions in range. There is no kerning.
#include <math.h>

#include "as3vm.h"
#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "swf_text.h"

// Turns a field's linked runs into lines by measuring first and stepping second.
// lumo_layout_begin_line measures a whole line without moving the cursor, places the baseline and
// the pen, and sets how many units are left. lumo_layout_next_glyph and lumo_layout_advance then
// step through it in that order, and the advance begins the following line itself. Relayout drives
// the same cursor over an area without a lower limit and stores the results in the field.
// lumo_layout_init has to come first, since it clears the options and the memo.
static const uint32_t LF = 0x0A, CR = 0x0D, TAB = 0x09, PASSWORD_CHAR = 0x2A;
// Starting capacity of the line table; append_line doubles it, so it goes 4, 8, 16.
static const int32_t FIRST_LINES = 4;

// Without wordWrap lines may be this long.
static const float k_unwrapped_width = 4000.0f;

// ---- characters ----

int32_t lumo_is_unicode_space(uint32_t c) {
    // This range takes in tab, LF and CR, so a word also ends at a line break. The no-break space
    // 0xA0 is in neither list and keeps its neighbours together.
    if (c >= 0x09 && c <= 0x0D) return 1;
    switch (c) {
    case 0x20: case 0x85: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
        return 1;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// A wide character is a break chance on both sides, so text without spaces can still wrap.
static inline int32_t is_wide(uint32_t c) { return c >= 0x2E80 && c <= 0xFFFE; }
static inline int32_t east_asian_rules(void) { return lumo_text_language == 1 || lumo_text_language == 2; }

// The count is passed because the array arrives as a pointer; the lists are unsorted, hence the
// linear scan.
static int32_t in_list(uint32_t c, const uint16_t *list, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (list[i] == c) return 1;
    return 0;
}

// Outside languages 1 and 2 this is 0 for every character, so the tables then never hold a break
// back.
int32_t lumo_is_no_line_start_char(uint32_t c) {
    if (!east_asian_rules()) return 0;
    static const uint16_t both[] = {
        '!', ',', '.', ')', ':', ';', '?', ']', 0x203C, 0xFF5D, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D,
        0x300F, 0x301C, 0x30FB, 0x30FD, 0x3015, 0x3011, 0x3019, 0x3017, 0x301F, 0x303B, 0x3041, 0x3043, 0x3045,
        0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
        0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6};
    static const uint16_t first_language[] = {0x00BB, 0x2010, 0x2013, 0x2019, 0x201D, 0x2026, 0x2047, 0x2048,
                                              0x2049, 0x30A0, 0x30FB, 0x30FE, 0x30FC, 0xFF01, 0xFF09, 0xFF0C,
                                              0xFF0D, 0xFF0E, 0xFF1F, 0xFF3D, 0xFF5E, 0xFF60};
    // Small katakana extensions, tested as a range and barred in both languages.
    if (c >= 0x31F0 && c <= 0x31FF) return 1;
    if (in_list(c, both, LUMO_ARRAY_COUNT(both))) return 1;
    // The second table adds to the first for language 1 only; language 2 stops at the shared one.
    return lumo_text_language == 1 && in_list(c, first_language, LUMO_ARRAY_COUNT(first_language));
}

// Counterpart of the no-start test: word_fits asks it about the character before a possible break.
int32_t lumo_is_no_line_end_char(uint32_t c) {
    if (!east_asian_rules()) return 0;
    static const uint16_t both[] = {'(', '[', 0x203C, 0xFF5B, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
                                    0x3016, 0x3018, 0x301D};
    static const uint16_t first_language[] = {0x00AB, 0x2018, 0x201C, 0xFF08, 0xFF3B, 0xFF5F};
    if (in_list(c, both, LUMO_ARRAY_COUNT(both))) return 1;
    return lumo_text_language == 1 && in_list(c, first_language, LUMO_ARRAY_COUNT(first_language));
}

// ---- positions in the runs ----

// Moves past runs that have nothing left at the index (empty runs included).
static inline void settle(TextRun **run, int32_t *index) {
    // The index restarts at 0 instead of carrying an excess over, which works because callers step
    // by one unit and settle before reading. At the end of the text the run is null, and that is
    // how the callers recognise the end.
    while (*run != nullptr && *index >= (*run)->count) {
        *run = (*run)->next;
        *index = 0;
    }
}

// The unit at a position as layout sees it: '*' in password mode, 0 for an image.
static inline uint32_t unit_at(const TextLayoutCursor *c, const TextRun *run, int32_t index) {
    // The image test comes first, so an image stays 0 in password mode too and its chars are not
    // read.
    if (lumo_run_is_image(run)) return 0;
    return c->password ? PASSWORD_CHAR : run->chars[index];
}

uint32_t lumo_layout_char(const TextLayoutCursor *cursor) {
    return cursor->run != nullptr ? unit_at(cursor, cursor->run, cursor->index_in_run) : 0;
}

// The glyph a character is measured and drawn with: a missing glyph is glyph 0 of a font that has
// glyphs; -1 without a font or glyphs.
static int32_t glyph_of(FontRecord *font, uint32_t code) {
    if (font == nullptr) return -1;
    int32_t glyph = lumo_font_codepoint_to_glyph(font, code);
    if (glyph >= 0) return glyph;
    // Glyph 0 stands in only if the font has glyphs; otherwise -1 tells callers to give the unit
    // no width.
    return font->glyph_count > 0 ? 0 : -1;
}

// A character's glyph and metrics, from the cursor's memo when it has one (else through the scratch
// entry); the metrics are zeros without a glyph. Emptiness is asked only when wanted (entry_is_empty).
static TextGlyphMemoEntry *fill_glyph_entry(TextGlyphMemoEntry *e, FontRecord *font, uint32_t unit) {
    e->font = font;
    e->unit = unit;
    e->glyph = glyph_of(font, unit);
    // -1 means the question has not been asked yet. Without a glyph the answer is set to 1 at
    // once, so entry_is_empty never passes glyph -1 to the font.
    e->empty = e->glyph >= 0 ? -1 : 1;
    if (e->glyph >= 0) lumo_font_glyph_metrics(font, e->glyph, &e->metrics);
    else memset(&e->metrics, 0, sizeof e->metrics);
    return e;
}

// The memo has one slot per hash value, so a colliding lookup overwrites the entry returned
// earlier. Use the pointer, or copy its metrics, before the next lookup.
static inline TextGlyphMemoEntry *glyph_entry(const TextLayoutCursor *c, FontRecord *font, uint32_t unit,
                                              TextGlyphMemoEntry *scratch) {
    // A null font must not reach the memo: null marks an unused slot, and a lookup with it could
    // match fields that were never filled.
    if (c->memo == nullptr || font == nullptr) return fill_glyph_entry(scratch, font, unit);
    // Drops the low 6 bits of the pointer, multiplies, and keeps the top 7 bits, giving 0 to 127.
    // Unit 0x41 with a mix of 3 becomes 0x42 before the mask, so the same letter in two fonts
    // tends to land in different slots. The mask needs a table size that is a power of two.
    uint32_t mix = ((uint32_t)((uintptr_t)font >> 6) * 0x9E3779B1u) >> 25;
    TextGlyphMemoEntry *e = &c->memo->entries[(unit ^ mix) & (TEXT_GLYPH_MEMO_SIZE - 1)];
    return e->font == font && e->unit == unit ? e : fill_glyph_entry(e, font, unit);
}

static int32_t entry_is_empty(TextGlyphMemoEntry *e) {
    // The answer is written back into the entry, so a memo hit does not ask the font again.
    if (e->empty < 0) e->empty = lumo_font_glyph_is_empty(e->font, e->glyph) != 0;
    return e->empty;
}

void lumo_layout_use_memo(TextLayoutCursor *cursor, TextGlyphMemo *memo) {
    // Clearing the font alone is enough, because a lookup compares it first. The caller owns the
    // memo and must keep it alive while the cursor uses it; set it after lumo_layout_init, which
    // resets the pointer.
    for (int32_t i = 0; i < TEXT_GLYPH_MEMO_SIZE; i++) memo->entries[i].font = nullptr;
    cursor->memo = memo;
}

// ---- tab stops ----

float lumo_next_tab_stop(const TextFormatRecord *format, float x) {
    // Explicit stops replace the regular interval entirely. The first entry beyond x wins, so the
    // list has to ascend to give the nearest. With stops 40 and 80, x = 40 gives 80, and x = 90
    // returns 90, a tab of no width.
    if (format->tab_stop_count > 0) {
        // No more than 16 entries are read, whatever the count says.
        uint32_t count = LUMO_MIN(format->tab_stop_count, (uint16_t)16);
        for (uint32_t i = 0; i < count; i++)
            if ((float)format->tab_stops[i] > x) return (float)format->tab_stops[i];
        return x;
    }
    float reference = 8.0f;
    if (format->font != nullptr) {
        LumoFontMetrics metrics;
        reference = lumo_font_get_metrics(format->font, &metrics)->reference_advance;
    }
    // With size 12 and a reference advance of 0.5 the interval is 24, so x = 30 goes to 48 and x =
    // 24, already on a stop, also goes to 48.
    float interval = 4.0f * format->size * reference;
    // Written as a negated comparison so that NaN is caught as well as zero; both would spoil the
    // division below.
    if (!(interval > 0.0f) || !isfinite(interval)) return x;
    return (floorf(x / interval) + 1.0f) * interval;
}

// Tab stops count from the start of the text area, so that layout and drawing agree wherever the area is.
static float tab_from(const TextLayoutCursor *c, const TextFormatRecord *format, float pen) {
    // With left 3, scroll 10 and pen 13 the origin is -7 and the tab is measured from 20. At an
    // interval of 24 the pen lands on 17, the same stop as without scrolling.
    float origin = c->left - c->scroll_x;
    return origin + lumo_next_tab_stop(format, pen - origin);
}

// ---- word fit ----

// The character that follows a position, for the no-start test: the next of the run, else the first
// of the next non-empty run; 0 (which may start a line) for an image or the end of the text.
static uint32_t following_char(const TextLayoutCursor *c, const TextRun *run, int32_t index) {
    // The position itself is skipped first, so the caller passes the unit being tested and not the
    // one after it.
    index++;
    while (run != nullptr && index >= run->count) {
        run = run->next;
        index = 0;
    }
    return run != nullptr ? unit_at(c, run, index) : 0;
}

// Whether the word from a position fits in a width (lumo_find_line_break): glyph advances without
// letter spacing, the first glyph's left edge taken off when first is set.
static int32_t word_fits(const TextLayoutCursor *c, TextRun *run, int32_t index, int32_t first, float width) {
    float w = 0.0f;
    int32_t at_first = 1;
    uint32_t previous = 0;
    for (;;) {
        settle(&run, &index);
        // The end of the text closes the word; everything before it has already passed the width
        // test.
        if (run == nullptr) return 1;
        if (lumo_run_is_image(run)) {
            const TextImage *image = &run->image;
            if (first && at_first) w -= image->hspace;
            if ((float)(image->hoffset + image->width + image->hspace) + w > width) return 0;
            w += (float)(image->width + 2 * image->hspace);
            // Clears the memory of the last character, so an opening bracket before the image does
            // not bind a wide character after it.
            previous = 0;
            at_first = 0;
            index++;
            continue;
        }
        uint32_t u = unit_at(c, run, index);
        // Tested before measuring, so a space never pushes its word to the next line. In password
        // mode each unit is '*', so the whole text counts as one word.
        if (lumo_is_unicode_space(u)) return 1;
        int32_t wide = is_wide(u);
        // A wide character ends the word in front of it, unless it may not start a line or the one
        // before may not end one. In those cases it is measured as part of the word.
        if (wide && !at_first && !lumo_is_no_line_start_char(u) && !lumo_is_no_line_end_char(previous)) return 1;
        TextGlyphMemoEntry scratch, *e = glyph_entry(c, run->format.font, u, &scratch);
        // An empty glyph neither adds width nor can fail the test.
        if (e->glyph >= 0 && !entry_is_empty(e)) {
            const LumoGlyphMetrics *m = &e->metrics;
            float size = run->format.size;
            if (first && at_first) w -= m->left * size;
            // The ink's right edge is compared, not the advance. At size 10 with right 0.5,
            // advance 0.6 and no left offset, two letters reach 11 and fit in 11.5, although their
            // advances sum to 12.
            if (m->right * size + w > width) return 0;
            w += m->advance * size;
        }
        // A hyphen or wide character closes the word after itself. In "a-," under the East Asian
        // rules the comma may not start a line, so it is measured with the word.
        if ((wide || u == '-') && !lumo_is_no_line_end_char(u) &&
            !lumo_is_no_line_start_char(following_char(c, run, index)))
            return 1;
        previous = u;
        at_first = 0;
        index++;
    }
}

// Returns 1 when the word fits and 0 when it does not; it is not a position. The cursor supplies
// only the password flag and the memo.
int32_t lumo_find_line_break(TextLayoutCursor *cursor, TextRun *run, int32_t index, int32_t first, float width) {
    return word_fits(cursor, run, index, first, width);
}

// ---- measuring a line ----

typedef struct LineMeasure {
    // Units taken, images and the closing line break included; the next line starts this many
    // units on.
    int32_t chars;
    // Units that have a glyph, spaces among them; images, tabs and line breaks are left out. It
    // limits what lumo_layout_next_glyph reports as visible.
    int32_t glyphs;
    // Break chances inside the line, over which justification spreads the slack.
    int32_t positions;
    // Relative to the baseline with y growing downwards, so top is normally negative.
    float top, bottom;
    float width;
    // Left edge of the first glyph's ink, or the image's hspace; the pen starts this much further
    // left so that the ink meets the edge.
    float first_offset;
    float leading;
    // Lowest ink in the line, which decides whether a line is drawn when clip_lines is set.
    float glyph_bottom;
    float image_centre;
} LineMeasure;

// Measures the line that starts at the cursor's position, breaking it by line breaks and word wrap.
static void lumo_layout_measure_line(TextLayoutCursor *c, LineMeasure *m) {
    // The position is walked in local copies, so the cursor still stands at the line's start
    // afterwards. What does change in the cursor is force_break, which carries over to the next
    // line, and the two extents updated at the end.
    const TextFieldState *field = c->field;
    int32_t wrap = field->word_wrap != 0;
    float pen = c->left - c->scroll_x, right_extent = pen;
    // Top and bottom start inverted so that the first measured unit sets both; if they are still
    // inverted after the loop, nothing was measured.
    float top = 10000.0f, bottom = -10000.0f, glyph_bottom = -10000.0f, image_half = 0.0f;
    int32_t images = 0, count = 0, glyphs = 0, positions = 0, break_after = 0, last_is_position = 0;
    int32_t ended_by_break = 0, reached_end = 0;
    float first_offset = 0.0f;
    TextRun *run = c->run;
    int32_t index = c->index_in_run;
    float leading = run != nullptr ? run->format.leading : 0.0f;
    for (;;) {
        settle(&run, &index);
        if (run == nullptr) {
            reached_end = 1;
            break;
        }
        const TextFormatRecord *format = &run->format;
        int32_t first = count == 0;
        if (lumo_run_is_image(run)) {
            const TextImage *image = &run->image;
            float right_edge = pen + (float)(image->hoffset + image->hspace + image->width);
            // The same wrap test as for characters below. The first unit of a line is never
            // refused, so each line takes at least one unit and layout moves forward.
            if (wrap && ((first && !c->force_break) || break_after) && !word_fits(c, run, index, 0, c->right - pen)) {
                if (!word_fits(c, run, index, 1, c->right - c->left)) c->force_break = 1;
                if (!first) break;
            }
            if (wrap && c->force_break && !first && right_edge > c->right) break;
            right_extent = LUMO_MAX(right_extent, right_edge);
            pen += (float)(image->width + 2 * image->hspace) + format->letter_spacing;
            if (image->valign == 1) {
                // On the baseline, where drawing puts it.
                top = LUMO_MIN(top, (float)(image->voffset - image->height));
                bottom = LUMO_MAX(bottom, (float)image->voffset);
            } else {
                // Centred images are only collected here, because the line's final top and bottom
                // are not known until the loop ends.
                images = 1;
                image_half = LUMO_MAX(image_half, (float)image->vspace + (float)image->height * 0.5f);
            }
            glyph_bottom = LUMO_MAX(glyph_bottom, (float)image->voffset + (float)image->height * 0.5f);
            if (first) first_offset = image->hspace;
            leading = 0.0f;
            // An image gives no break chance after it, so a word that follows directly is not
            // tested on its own.
            break_after = last_is_position = 0;
            count++;
            index++;
            continue;
        }
        uint32_t u = unit_at(c, run, index);
        FontRecord *font = format->font;
        float size = format->size;
        // The break belongs to the line it ends. In password mode it is an ordinary '*' and ends
        // nothing.
        if (!c->password && (u == LF || u == CR)) {
            if (font != nullptr) {
                // Measuring the break itself gives a line that holds nothing else its height.
                const FontRecord *face = lumo_font_line_face(font);
                top = LUMO_MIN(top, -size * face->ascent);
                bottom = LUMO_MAX(bottom, size * face->descent);
            }
            leading = format->leading;
            count++;
            index++;
            ended_by_break = 1;
            break;
        }
        int32_t tab = !c->password && u == TAB;
        int32_t glyph = -1;
        LumoGlyphMetrics metrics;
        memset(&metrics, 0, sizeof metrics);
        // A unit without a font or a glyph takes no room.
        float right_edge = pen;
        if (font != nullptr) {
            if (tab) {
                right_edge = tab_from(c, format, pen);
            } else {
                TextGlyphMemoEntry scratch, *e = glyph_entry(c, font, u, &scratch);
                glyph = e->glyph;
                if (glyph >= 0) {
                    metrics = e->metrics;
                    right_edge = size * metrics.right + pen;
                }
            }
        }
        int32_t wide = is_wide(u);
        if (wrap) {
            // Words are tested at the line's start, after a break chance and at each wide
            // character. In a line from 0 to 100 with the pen at 80, a word of 30 fails against
            // the remaining 20 but fits a full line, so the line breaks before it.
            if (((first && !c->force_break) || break_after || wide) && !word_fits(c, run, index, 0, c->right - pen)) {
                // A word wider than a full line can't be saved by wrapping. force_break makes the
                // next lines split it at the first unit whose right edge passes the limit, without
                // testing the word again.
                if (!word_fits(c, run, index, 1, c->right - c->left)) c->force_break = 1;
                if (!first) break;
            }
            if (c->force_break && !first && right_edge > c->right) break;
        }
        if (font != nullptr) {
            if (tab) {
                pen = right_edge;
                right_extent = LUMO_MAX(right_extent, pen);
            } else if (glyph >= 0) {
                // Heights come from the line face of the font; the largest ascent and descent in
                // the line win, so mixed sizes share one baseline.
                const FontRecord *face = lumo_font_line_face(font);
                right_extent = LUMO_MAX(right_extent, right_edge);
                top = LUMO_MIN(top, -size * face->ascent);
                bottom = LUMO_MAX(bottom, size * face->descent);
                glyph_bottom = LUMO_MAX(glyph_bottom, size * metrics.bottom);
                // Letter spacing counts here but not in word_fits.
                pen += size * metrics.advance + format->letter_spacing;
                glyphs++;
            }
        }
        if (first) {
            first_offset = glyph >= 0 ? metrics.left * size : 0.0f;
            // With this behaviour only ink that reaches left of the pen is made up for; a positive
            // left edge stays as a gap.
            if (glyph >= 0 && lumo_behavior_autosize && first_offset > 0.0f) first_offset = 0.0f;
        }
        leading = format->leading;
        // A break chance also ends an overlong word, so normal word wrap resumes after it.
        if (lumo_is_unicode_space(u) || u == '-' || wide) {
            c->force_break = 0;
            break_after = last_is_position = 1;
            positions++;
        } else {
            break_after = last_is_position = 0;
        }
        count++;
        index++;
    }
    // The last line counts its full advance, trailing space included, not just the ink.
    if (reached_end && lumo_behavior_autosize) right_extent = LUMO_MAX(right_extent, pen);
    // A line that no font measured has no height.
    if (top > bottom) top = bottom = 0.0f;
    m->image_centre = 0.0f;
    if (images) {
        // With top -10, bottom 2 and an image half of 10 the centre is -4, so the line grows to
        // -14 and 6.
        float centre = (top + bottom) * 0.5f;
        top = LUMO_MIN(top, centre - image_half);
        bottom = LUMO_MAX(bottom, centre + image_half);
        m->image_centre = centre;
    }
    m->chars = count;
    m->glyphs = glyphs;
    // Lines ended by a break or by the end of the text are not justified. A break chance at the
    // very end is left out: "a b c " has three spaces but two positions.
    m->positions = (ended_by_break || reached_end) ? 0 : positions - (last_is_position ? 1 : 0);
    m->top = top;
    m->bottom = bottom;
    m->width = right_extent - c->left;
    m->first_offset = first_offset;
    m->leading = leading;
    m->glyph_bottom = glyph_bottom;
    // Extents over the lines measured so far; relayout takes the text width from them under
    // lumo_behavior_autosize.
    if (count > 0) {
        c->max_right = LUMO_MAX(c->max_right, right_extent);
        c->min_first_offset = LUMO_MIN(c->min_first_offset, first_offset);
    }
}

// ---- the cursor ----

void lumo_layout_init(TextLayoutCursor *cursor, TextFieldState *field, float left, float top, float right,
                      float bottom) {
    // Clearing the whole cursor also drops scroll_x, ignore_align and the memo, so set those after
    // this call and before the first lumo_layout_begin_line.
    memset(cursor, 0, sizeof *cursor);
    cursor->field = field;
    cursor->run = field->runs;
    cursor->font = cursor->run != nullptr ? cursor->run->format.font : nullptr;
    cursor->left = left;
    cursor->top = top;
    cursor->right = right;
    cursor->bottom = bottom;
    cursor->pen_x = left;
    cursor->baseline = top;
    cursor->previous_bottom = top;
    // Impossible extremes, so the first line replaces both; relayout tests against 1e19 to see
    // whether a line was measured.
    cursor->min_first_offset = 1e20f;
    cursor->max_right = -1e20f;
    cursor->first_line = 1;
    cursor->password = field->display_as_password != 0;
    cursor->leading[0] = field->format.leading;
    // From here on a non-null run means that a unit is there to read.
    settle(&cursor->run, &cursor->index_in_run);
}

// The pen at a line's start by an alignment.
static void place_pen(TextLayoutCursor *c, uint32_t align, float width, float offset) {
    // Alignments 0 and 3 start at the left, 1 at the right and 2 in the middle; another value
    // leaves the pen where it was.
    if (c->ignore_align) align = 0;
    switch (align) {
    case 0: c->pen_x = c->left - offset; break;
    case 1: c->pen_x = c->right - width - offset; break;
    case 2: c->pen_x = (c->left + c->right) * 0.5f - width * 0.5f - offset; break;
    case 3: c->pen_x = c->left - offset; break;
    default: break;
    }
}

// Works from the width, offset and positions that lumo_layout_begin_line has just stored.
// Horizontal scroll is not applied here; the caller subtracts it afterwards.
void lumo_layout_align_line_start(TextLayoutCursor *c, const TextRun *run) {
    uint32_t align = c->ignore_align || run == nullptr ? 0 : run->format.align;
    c->justify_extra = 0.0f;
    place_pen(c, align, c->line_width, c->first_offset);
    // An area 100 wide with a line of 88 and 3 positions gives 4 extra at each. The test for at
    // least one position also prevents a division by zero.
    if (align == 3 && c->line_positions >= 1)
        c->justify_extra = (c->right - c->left - c->line_width) / (float)c->line_positions;
}

// Returns 1 when a line has begun, and 0 at the end of the text or when the line lies below the
// area.
int32_t lumo_layout_begin_line(TextLayoutCursor *c) {
    c->justify_extra = 0.0f;
    if (c->run == nullptr) {
        // The end of the text: only the pen's start, by the default alignment.
        uint32_t align = c->ignore_align ? 0 : c->field->format.align;
        if (align == 0 || align == 3) c->pen_x = c->left;
        else if (align == 1) c->pen_x = c->right;
        else if (align == 2) c->pen_x = (c->left + c->right) * 0.5f;
        return 0;
    }
    // line_length still holds the previous line's count here, and 0 before the first line.
    c->line_start += c->line_length;
    // The gap above this line is leading[2], the value that stood in leading[1] during the
    // previous line. Shifting must therefore happen before the new measurement is stored.
    c->leading[2] = c->leading[1];
    c->leading[1] = c->leading[0];
    LineMeasure m;
    lumo_layout_measure_line(c, &m);
    c->leading[0] = m.leading;
    // A line that starts at the beginning of a run puts that run's leading in place of the one
    // carried over, and it takes effect above the next line.
    if (c->index_in_run == 0) c->leading[1] = c->run->format.leading;
    if (m.chars == 0) {
        c->line_length = 0;
        c->line_width = c->first_offset = 0.0f;
        c->line_positions = 0;
        lumo_layout_align_line_start(c, c->run);
        return 0;
    }
    c->line_length = m.chars;
    c->remaining = m.chars;
    c->glyphs_to_draw = m.glyphs;
    c->line_ascent = m.top;
    c->line_descent = m.bottom;
    c->image_centre = m.image_centre;
    c->line_width = m.width;
    c->line_glyph_bottom = m.glyph_bottom;
    c->first_offset = m.first_offset;
    c->line_positions = m.positions;
    // A skipped line moves neither the baseline nor line_number, so the first line shown still
    // starts at the top. It returns 1 all the same, and its units must be walked.
    if (c->lines_to_skip > 0) {
        c->lines_to_skip--;
        c->glyphs_to_draw = 0;
        c->skipped_height += m.bottom - m.top + c->leading[2];
    } else {
        // With a previous bottom of 20, leading 2, top -9 and bottom 3, the baseline is 31 and the
        // new bottom 34.
        c->baseline = c->previous_bottom + (c->first_line ? 0.0f : c->leading[2]);
        c->baseline -= m.top;
        c->previous_bottom = c->baseline + m.bottom;
        c->first_line = 0;
        // Without clip_lines a baseline below the area ends the layout. With it, layout continues
        // and only the drawing of lines whose ink passes the bottom is switched off.
        if (!c->clip_lines) {
            if (c->baseline > c->bottom) return 0;
        } else if (c->baseline + m.glyph_bottom > c->bottom) {
            c->glyphs_to_draw = 0;
        }
        c->line_number++;
    }
    lumo_layout_align_line_start(c, c->run);
    c->pen_x -= c->scroll_x;
    // Kept because pen_x moves on; lumo_layout_char_x measures from this start.
    c->line_start_x = c->pen_x;
    return 1;
}

// Looks at the current unit without leaving it, and stores the metrics that lumo_layout_advance
// needs, so call it before each advance and pass its result on.
int32_t lumo_layout_next_glyph(TextLayoutCursor *c) {
    TextRun *run = c->run;
    c->glyph_visible = 0;
    if (run == nullptr) return LUMO_GLYPH_NONE;
    if (c->index_in_run == 0) c->font = run->format.font;
    if (lumo_run_is_image(run)) return LUMO_GLYPH_IMAGE;
    uint32_t u = unit_at(c, run, c->index_in_run);
    if (!c->password && (u == LF || u == CR || u == TAB)) return LUMO_GLYPH_NONE;
    TextGlyphMemoEntry scratch, *e = glyph_entry(c, run->format.font, u, &scratch);
    int32_t glyph = e->glyph;
    if (glyph < 0) return LUMO_GLYPH_NONE;
    c->glyph_size = run->format.size;
    c->glyph = e->metrics;
    c->glyphs_to_draw--;
    // The count drops below 0 once the line's quota is used, and at once on a line whose quota was
    // set to 0. The 10 units of slack keep glyphs that end just left of the area.
    c->glyph_visible = c->glyphs_to_draw >= 0 && c->glyph.right * c->glyph_size + c->pen_x + 10.0f >= c->left;
    return glyph;
}

// Returns 1 on the same line, 2 when a new line has begun, and 0 when layout is over.
int32_t lumo_layout_advance(TextLayoutCursor *c, int32_t glyph) {
    TextRun *run = c->run;
    if (run == nullptr) return 0;
    const TextFormatRecord *format = &run->format;
    if (glyph == LUMO_GLYPH_IMAGE) {
        c->pen_x += (float)(run->image.width + 2 * run->image.hspace) + format->letter_spacing;
    } else {
        // The stored character, not the '*', so justification still recognises spaces in password
        // mode.
        uint32_t real = run->chars[c->index_in_run];
        if (glyph >= 0) c->pen_x += format->size * c->glyph.advance + format->letter_spacing;
        else if (!c->password && real == TAB && format->font != nullptr) c->pen_x = tab_from(c, format, c->pen_x);
        if (c->justify_extra != 0.0f && lumo_is_unicode_space(real)) c->pen_x += c->justify_extra;
    }
    // Saved before a new line resets the pen, so the end of this unit stays known.
    c->pen_after = c->pen_x;
    c->index_in_run++;
    c->index++;
    c->remaining--;
    settle(&c->run, &c->index_in_run);
    // At the end of the text the pen stays behind the last unit, where relayout picks it up for
    // the caret.
    if (c->run == nullptr) return 0;
    if (c->remaining > 0) return 1;
    c->pen_x = c->left;
    c->new_line = 1;
    return lumo_layout_begin_line(c) ? 2 : 0;
}

// The cursor must stand at the line's start, on the unit numbered first; it is not moved. The
// steps mirror lumo_layout_advance, so a change to one is needed in the other, or the positions
// drift from what is drawn.
void lumo_layout_char_x(TextLayoutCursor *c, int32_t first, int32_t wanted, int32_t end, float *out_wanted,
                        float *out_end) {
    float x = c->line_start_x;
    int32_t found = 0;
    TextRun *run = c->run;
    int32_t index = c->index_in_run;
    for (int32_t i = first; i < end; i++) {
        settle(&run, &index);
        if (run == nullptr) break;
        if (i == wanted) {
            *out_wanted = x;
            found = 1;
        }
        const TextFormatRecord *format = &run->format;
        if (lumo_run_is_image(run)) {
            x += (float)(run->image.width + 2 * run->image.hspace) + format->letter_spacing;
        } else {
            uint32_t real = run->chars[index];
            if (!c->password && real == TAB) {
                if (format->font != nullptr) x = tab_from(c, format, x);
            } else {
                TextGlyphMemoEntry scratch,
                    *e = glyph_entry(c, format->font, c->password ? PASSWORD_CHAR : real, &scratch);
                if (e->glyph >= 0) x += format->size * e->metrics.advance + format->letter_spacing;
            }
            if (lumo_is_unicode_space(real) && c->justify_extra != 0.0f) x += c->justify_extra;
        }
        index++;
    }
    *out_end = x;
    // A wanted unit outside the range, or past the end of the text, gets the end position.
    if (!found) *out_wanted = x;
}

// ---- relayout ----

int32_t lumo_textfield_length(const TextFieldState *field) {
    int32_t length = 0;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next) length += run->count;
    return length;
}

// Call it right after a line has begun, while the baseline and extents belong to that line.
static void append_line(Lumo *player, TextFieldState *field, const TextLayoutCursor *c) {
    if (field->line_count == field->line_table_count) {
        int32_t capacity = field->line_table_count > 0 ? 2 * field->line_table_count : FIRST_LINES;
        field->lines = (TextLine *)lumo_realloc(player, player, field->lines, (size_t)capacity * sizeof(TextLine),
                                                LUMO_MEM_DISPOBJ_TEXTFIELD_LAYOUT);
        field->line_table_count = capacity;
    }
    TextLine *line = &field->lines[field->line_count++];
    line->top = c->baseline + c->line_ascent;
    line->bottom = c->baseline + c->line_descent;
}

// Finds the last run that holds something, since empty runs may follow it. The cursor begins no
// line after a final break, so relayout uses this to add the height of that empty line.
static inline int32_t ends_with_line_break(const TextFieldState *field) {
    const TextRun *last = nullptr;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next)
        if (run->count > 0) last = run;
    if (last == nullptr || lumo_run_is_image(last)) return 0;
    lumo_char16 u = last->chars[last->count - 1];
    return u == LF || u == CR;
}

static inline float x_scale(const DisplayNode *node) {
    // The length of the pair, so rotation does not change it: 3 and 4 give 5.
    return sqrtf(node->matrix[0] * node->matrix[0] + node->matrix[2] * node->matrix[2]);
}

int32_t lumo_textfield_max_scroll_h(const TextFieldState *field) {
    // A text width of 200 in a field of 100 gives 200 - 91 = 109.
    float limit = field->text_width - (field->bounds[4] - 9.0f);
    // The cap keeps the conversion to int32_t in range; a limit that is not finite counts as no
    // scrolling.
    return limit > 0.0f && isfinite(limit) ? (int32_t)LUMO_MIN(limit, 1e9f) : 0;
}

void lumo_textfield_update_scroll_limit(TextFieldState *field) {
    int32_t n = field->line_count;
    field->max_scroll_v = 0;
    if (n == 0 || field->lines == nullptr) return;
    float bottom = field->lines[n - 1].bottom, height = field->bounds[5];
    for (int32_t i = n - 1; i >= 0; i--) {
        if (bottom - field->lines[i].top > height) {
            // A last line taller than the field on its own is still reachable.
            field->max_scroll_v = i == n - 1 ? n - 1 : i + 1;
            return;
        }
    }
}

void lumo_textfield_relayout(Lumo *player, TextFieldState *field) {
    lumo_free(player, field->lines);
    // Cleared before the new allocation, so the field does not hold on to the freed table.
    field->lines = nullptr;
    field->line_count = 0;
    field->line_table_count = 0;
    field->lines = (TextLine *)lumo_alloc(player, player, FIRST_LINES * sizeof(TextLine),
                                          LUMO_MEM_DISPOBJ_TEXTFIELD_LAYOUT, LUMO_HERE);
    field->line_table_count = FIRST_LINES;
    float layout_width = field->layout_width;
    // The 6 is the 3 on either side that lumo_layout_init_text_area takes off, so both passes
    // break lines at the same width; 106 leaves 100.
    float wrap = !field->word_wrap ? k_unwrapped_width : (layout_width > 6.0f ? layout_width - 6.0f : 94.0f);

    TextLayoutCursor c;
    // The bottom of 1e20 keeps any line from being cut off, so the whole text is measured.
    lumo_layout_init(&c, field, 0.0f, 0.0f, wrap, 1e20f);
    TextGlyphMemo memo;
    lumo_layout_use_memo(&c, &memo);
    // Measured as left-aligned, so the widths do not depend on alignment.
    c.ignore_align = 1;
    float largest_right = -1e20f, smallest_left = 1e20f, height = 0.0f, caret_x = 0.0f;
    int32_t caret_found = 0, any = 0;
    FontRecord *measured_font = nullptr;
    float lowest_descent = 0.0f;
    // Laying out a glyph is work of the script run that set the text, when one did; a run stopped here
    // leaves the lines laid out so far. A layout outside any run (a draw, an export) counts nothing.
    As3Vm *vm = player != nullptr && player->script_running ? player->vm : nullptr;
    if (lumo_layout_begin_line(&c)) {
        append_line(player, field, &c);
        for (;;) {
            if (vm != nullptr) as3vm_run_work(vm, 1);
            // Taken before the unit is advanced, so the caret stands in front of its character.
            if (!caret_found && c.index == field->caret) {
                caret_x = c.pen_x;
                caret_found = 1;
            }
            int32_t glyph = lumo_layout_next_glyph(&c);
            if (glyph >= 0) {
                float size = c.glyph_size;
                if (c.run->format.font != measured_font) {
                    measured_font = c.run->format.font;
                    LumoFontMetrics metrics;
                    FontRecord *face = lumo_font_line_face(measured_font);
                    lowest_descent = lumo_font_get_metrics(face, &metrics)->lowest_descent;
                }
                largest_right = LUMO_MAX(largest_right, size * c.glyph.right + c.pen_x);
                smallest_left = LUMO_MIN(smallest_left, size * c.glyph.left + c.pen_x);
                // The first value is taken as it is, because a maximum with the initial 0 would
                // hide a negative height.
                height = any ? LUMO_MAX(height, size * lowest_descent + c.baseline) : size * lowest_descent + c.baseline;
                any = 1;
            } else if (glyph == LUMO_GLYPH_IMAGE) {
                const TextImage *image = &c.run->image;
                largest_right = LUMO_MAX(largest_right, c.pen_x + (float)(image->hoffset + image->hspace + image->width));
                smallest_left = LUMO_MIN(smallest_left, c.pen_x + (float)image->hspace);
                float candidate = c.baseline + (float)image->voffset + (float)image->height * 0.5f;
                height = any ? LUMO_MAX(height, candidate) : candidate;
                any = 1;
            }
            int32_t result = lumo_layout_advance(&c, glyph);
            if (result == 0) break;
            if (result == 2) append_line(player, field, &c);
        }
    }
    // A caret at the end of the text matches no unit; it gets the pen left behind the last one.
    if (!caret_found) caret_x = c.pen_x;

    float text_width = 0.0f;
    if (lumo_behavior_autosize) {
        if (c.min_first_offset < 1e19f) text_width = c.max_right - c.min_first_offset;
    } else if (largest_right > -1e19f) {
        // Ink left of 0 widens the text, but a gap there does not narrow it: a right edge of 80
        // gives 82 with left -2, and 80 with left 3.
        text_width = largest_right - LUMO_MIN(0.0f, smallest_left);
    }
    float text_height = any ? height : 0.0f;
    int32_t empty = field->runs == nullptr;
    if (ends_with_line_break(field) || (lumo_behavior_paragraphs && empty)) {
        // An empty field has no run whose font could be used, so the default format's font is
        // resolved when needed.
        if (field->format.font == nullptr) lumo_resolve_format_font(player, &field->format);
        FontRecord *font = field->format.font;
        if (font != nullptr) text_height += lumo_font_line_height(font, field->format.size);
        if (field->line_count > 0) text_height += field->format.leading;
    }
    field->text_width = text_width;
    field->text_height = text_height;

    DisplayNode *node = field->node;
    if (!field->auto_size) {
        field->text_x = field->text_offset_x;
        field->text_y = 0.0f;
        field->bounds[4] = layout_width;
        lumo_textfield_update_scroll_limit(field);
    } else {
        // 4 is the 2 above and the 2 below that the text area leaves free.
        field->bounds[5] = text_height + 4.0f;
        if (!field->word_wrap) {
            field->bounds[4] = text_width + 6.0f;
            field->text_x = field->text_offset_x;
            // With lumo_behavior_autosize the node moves so that its right edge stays put: anchor
            // 300 and width 80 give x = 220. Otherwise the text shifts inside the field: layout
            // width 100 and text 54 give 40.
            if (field->auto_size == LUMO_AUTOSIZE_RIGHT) {
                if (lumo_behavior_autosize && node != nullptr) node->matrix[4] = field->anchor_x - field->bounds[4];
                else if (!lumo_behavior_autosize) field->text_x = field->text_offset_x + layout_width - text_width - 6.0f;
            } else if (field->auto_size == LUMO_AUTOSIZE_CENTER) {
                if (lumo_behavior_autosize && node != nullptr)
                    node->matrix[4] = field->anchor_x - field->bounds[4] * 0.5f;
                else if (!lumo_behavior_autosize)
                    field->text_x = field->text_offset_x + (layout_width - text_width) * 0.5f - 3.0f;
            }
        } else {
            // Wrapped text keeps the given width, and only the height follows the text.
            field->bounds[4] = layout_width;
        }
        // The field is as tall as its text, so the clamp at the end brings scroll_v back to 0.
        field->max_scroll_v = 0;
    }

    // The horizontal scroll keeps the caret in view; it never passes the limit scripts see.
    float w = field->bounds[4];
    int32_t scroll = field->scroll_h;
    int32_t focused = player != nullptr && node != nullptr && player->focus == node;
    if (field->line_count > 0 && (lumo_behavior_caret_scroll || focused) && isfinite(caret_x)) {
        if (caret_x - 1.0f < (float)scroll) scroll = (int32_t)(caret_x - 1.0f);
        // With w = 100, no scroll and the caret at 120, the visible end 94 is short of 121. The
        // scroll becomes 27, which puts the end exactly at 121.
        if ((float)scroll + w - 6.0f < caret_x + 1.0f) scroll = (int32_t)(caret_x - w + 7.0f);
    }
    // The upper limit is applied first and 0 last, because a caret near the start can ask for a
    // negative scroll.
    scroll = LUMO_MIN(scroll, lumo_textfield_max_scroll_h(field));
    field->scroll_h = LUMO_MAX(scroll, 0);
    field->scroll_v = LUMO_MAX(LUMO_MIN(field->scroll_v, field->max_scroll_v), 0);
}

void lumo_textfield_set_width(Lumo *player, TextFieldState *field, float width) {
    DisplayNode *node = field->node;
    // Has to run before layout_width changes, because it uses the old width, bounds and text
    // width. Without lumo_behavior_autosize the node moves by the old slack times its scale: 100 -
    // 60 at scale 2 moves a right-sized field by 80, a centred one by 40.
    if (!field->word_wrap && node != nullptr) {
        if (field->auto_size == LUMO_AUTOSIZE_RIGHT) {
            if (lumo_behavior_autosize) node->matrix[4] = field->anchor_x - field->bounds[4];
            else node->matrix[4] += (field->layout_width - field->text_width) * x_scale(node);
        } else if (field->auto_size == LUMO_AUTOSIZE_CENTER) {
            if (lumo_behavior_autosize) node->matrix[4] = field->anchor_x - field->bounds[4] * 0.5f;
            else node->matrix[4] += (field->layout_width - field->text_width) * x_scale(node) * 0.5f;
        }
    }
    field->layout_width = width;
    lumo_textfield_relayout(player, field);
}

void lumo_textfield_set_height(TextFieldState *field, float height) {
    // Under auto-sizing the height comes from the text, so the given one is ignored.
    if (!field->auto_size) field->bounds[5] = height;
    // Height does not influence line breaks, so the existing line table serves and no relayout is
    // needed.
    lumo_textfield_update_scroll_limit(field);
}

// The inverse of the placement in relayout: x = 220 and width 80 store the anchor 300, and a later
// width of 100 then puts the node at 200. Call it once the node's x is set and while bounds[4] is
// still the width that belongs to it.
void lumo_textfield_autosize_adjust_x(TextFieldState *field) {
    if (!lumo_behavior_autosize || field->node == nullptr) return;
    float x = field->node->matrix[4];
    if (field->auto_size == LUMO_AUTOSIZE_RIGHT) field->anchor_x = x + field->bounds[4];
    else if (field->auto_size == LUMO_AUTOSIZE_CENTER) field->anchor_x = x + field->bounds[4] * 0.5f;
}

void lumo_layout_init_text_area(TextLayoutCursor *cursor, TextFieldState *field) {
    float rect[4];
    lumo_textfield_text_rect(field, rect);
    lumo_layout_init(cursor, field, rect[0] + 3.0f, rect[1] + 2.0f, rect[2] - 3.0f, rect[3] - 2.0f);
    // Set after the init, which zeroes it. Only the horizontal scroll is applied here.
    cursor->scroll_x = (float)field->scroll_h;
}

void lumo_textfield_text_rect(const TextFieldState *field, float *out) {
    float x0 = field->bounds[0] + field->text_x, y0 = field->bounds[1] + field->text_y;
    // Moves the whole rectangle by 2 up and to the left; the far corner is computed from the moved
    // origin, so the size stays the same.
    if (lumo_behavior_text_layout <= 3 && field->from_definition) {
        x0 -= 2.0f;
        y0 -= 2.0f;
    }
    out[0] = x0;
    out[1] = y0;
    out[2] = x0 + field->bounds[4];
    out[3] = y0 + field->bounds[5];
}
