// The text model of a text field and its line layout: text runs with their character formats, the line
// table, the layout cursor that layout, drawing, metric queries and editing all walk, HTML text and the
// font lookup, and the metric queries of the text-field class.
//
// Lengths are pixels of the field's own space, y down; a line's baseline is its y and its top is
// negative relative to it.
#ifndef SWF_TEXT_H
#define SWF_TEXT_H

#include "lumo_font.h"
#include "swf_display.h"

struct BitmapDef;

// An inline image of HTML text (an image run has no characters and a count of 1).
typedef struct TextImage {
    struct BitmapDef *bitmap;   // from the player's named-image table
    int16_t width;
    int16_t height;
    int16_t hspace;
    int16_t vspace;
    int16_t hoffset;
    int16_t voffset;
    int8_t align;               // -1 left, 0 none, 1 right
    int8_t valign;              // -1 top, 0 middle, 1 bottom
    uint8_t smoothing;          // 0 smooth, 1 nearest
} TextImage;

// One run of text in one format ("lumo/dispobj/textfield/chunk"; its characters
// "lumo/dispobj/textfield/chunk/string"; image runs "lumo/dispobj/textfield/chunk/image").
typedef struct TextRun {
    TextFormatRecord format;    // an image run: a null font, the rest of the surrounding text's format
    lumo_char16 *chars;         // null for an image run
    int32_t count;
    struct TextRun *next;
    TextImage image;            // image runs only
} TextRun;

static inline int32_t lumo_run_is_image(const TextRun *run) { return run->chars == nullptr; }

// One laid-out line ("lumo/dispobj/textfield/layout").
typedef struct TextLine {
    float top;
    float bottom;
} TextLine;

enum {
    LUMO_GLYPH_NONE = -1,       // a character that draws nothing: a line break, a tab, no font
    LUMO_GLYPH_IMAGE = -65535,  // an image run
};

// The state of one walk over a field's runs.
// The glyph lookups of one walk by font and character (the character as layout sees it): its glyph,
// metrics per unit size and emptiness, so that measuring, word fitting and stepping ask a font once per
// distinct character. It lives as long as the walk; fonts do not change during one.
enum { TEXT_GLYPH_MEMO_SIZE = 128 };
typedef struct TextGlyphMemoEntry {
    FontRecord *font;  // null: unused
    uint32_t unit;
    int32_t glyph;     // glyph_of's answer: -1 for none
    LumoGlyphMetrics metrics;  // zeros without a glyph
    int32_t empty;     // the glyph has no outline (1 without a glyph)
} TextGlyphMemoEntry;
typedef struct TextGlyphMemo {
    TextGlyphMemoEntry entries[TEXT_GLYPH_MEMO_SIZE];
} TextGlyphMemo;

typedef struct TextLayoutCursor {
    TextFieldState *field;
    TextRun *run;
    FontRecord *font;           // the current run's font
    int32_t index_in_run;
    int32_t index;              // from the start of the text
    int32_t line_start;
    int32_t line_length;        // characters of the current line, its final line break included
    int32_t remaining;          // characters of the current line not yet passed
    int32_t glyphs_to_draw;     // measured glyphs of the line still to be drawn; 0 hides the line's glyphs
    int32_t lines_to_skip;      // the vertical scroll
    float scroll_x;             // pixels subtracted from every line's start
    int32_t line_number;        // visible lines begun
    float pen_x;
    float baseline;
    float left;                 // where lines start
    float top;                  // of the first line
    float right;                // where lines must end
    float bottom;               // below which the walk stops or hides lines
    float line_ascent;          // negative
    float line_descent;
    float image_centre;         // of the line's images, 0 without images
    float justify_extra;        // after each space of a justified line
    float previous_bottom;
    float skipped_height;
    float leading[3];           // the leading pipeline of begin-line
    float line_start_x;
    float pen_after;            // the pen after the last advance, before a new line moved it
    float line_width;           // of the current line as measured
    float line_glyph_bottom;    // largest glyph bottom of the current line
    float first_offset;         // first-glyph offset of the current line
    int32_t line_positions;     // justification positions of the current line
    float glyph_size;           // of the glyph next-glyph returned
    LumoGlyphMetrics glyph;     // its metrics per unit size
    float min_first_offset;     // over all lines measured (starts at 1e20)
    float max_right;            // over all lines measured (starts at -1e20)
    uint8_t new_line;
    uint8_t force_break;        // carried between lines: the current word is longer than a line
    uint8_t first_line;         // no leading above the first line
    uint8_t glyph_visible;
    uint8_t clip_lines;         // a line reaching past the bottom keeps its place but shows no glyphs
    uint8_t ignore_align;       // every line placed as if left-aligned
    uint8_t password;           // every character taken as '*'
    uint8_t reserved;
    TextGlyphMemo *memo;        // optional: the walk's glyph lookups (lumo_layout_use_memo)
} TextLayoutCursor;

// The language number of the line-break rules (LumoSetLanguage).
extern uint32_t lumo_text_language;

// ---- characters ----

int32_t lumo_is_unicode_space(uint32_t code);
int32_t lumo_is_no_line_start_char(uint32_t code);
int32_t lumo_is_no_line_end_char(uint32_t code);

// ---- layout ----

// A cursor at the start of the field's text with the given bounds; lines begin with lumo_layout_begin_line.
void lumo_layout_init(TextLayoutCursor *cursor, TextFieldState *field, float left, float top, float right,
                      float bottom);
// A cursor over the text area that drawing uses: the field's text rectangle inside its 3 px and 2 px
// margins, under the horizontal scroll.
void lumo_layout_init_text_area(TextLayoutCursor *cursor, TextFieldState *field);
// Empties the memo and lets the cursor's walk keep its glyph lookups there.
void lumo_layout_use_memo(TextLayoutCursor *cursor, TextGlyphMemo *memo);
int32_t lumo_layout_begin_line(TextLayoutCursor *cursor);
int32_t lumo_layout_next_glyph(TextLayoutCursor *cursor);
int32_t lumo_layout_advance(TextLayoutCursor *cursor, int32_t glyph);
// The unit at the cursor as layout sees it ('*' in password mode).
uint32_t lumo_layout_char(const TextLayoutCursor *cursor);
float lumo_next_tab_stop(const TextFormatRecord *format, float x);
// Places the pen at the start of the cursor's line by a run's alignment (left without a run or with
// ignore-align set) and sets the justification extra of a justified line.
void lumo_layout_align_line_start(TextLayoutCursor *cursor, const TextRun *run);
// 1 when the word from a position fits in a width (first set: its first glyph's left edge is taken off).
int32_t lumo_find_line_break(TextLayoutCursor *cursor, TextRun *run, int32_t index, int32_t first, float width);
// The x of a character of the current line (first, at the line's start) and the x at its end index.
void lumo_layout_char_x(TextLayoutCursor *cursor, int32_t first, int32_t wanted, int32_t end, float *out_wanted,
                        float *out_end);

void lumo_textfield_relayout(Lumo *player, TextFieldState *field);
void lumo_textfield_set_width(Lumo *player, TextFieldState *field, float width);
void lumo_textfield_set_height(TextFieldState *field, float height);
void lumo_textfield_autosize_adjust_x(TextFieldState *field);
void lumo_textfield_update_scroll_limit(TextFieldState *field);
// The largest horizontal scroll: max(text width - (field width - 9), 0), as an integer.
int32_t lumo_textfield_max_scroll_h(const TextFieldState *field);
// The field's rectangle as drawing, clicks and queries see it (x0, y0, x1, y1): behaviour 129 below 4
// moves a field made from a movie's definition 2 pixels up and left.
void lumo_textfield_text_rect(const TextFieldState *field, float *out);
// The number of characters of the field's text.
int32_t lumo_textfield_length(const TextFieldState *field);

// ---- HTML text, setters and fonts ----

FontRecord *lumo_find_font(Lumo *player, const lumo_char16 *name, int32_t length, int32_t italic, int32_t bold);
// A face name as a format keeps it: the interned script string with a virtual machine, else the player's
// own copy (one per distinct name, living as long as the player); 0 for a null name.
As3Value lumo_text_face_name(Lumo *player, const lumo_char16 *name);
// The face name of fields that name none: the virtual machine's default font name, or its copy.
As3Value lumo_text_default_face_name(Lumo *player);
// The units of a kept face name; null for 0.
const lumo_char16 *lumo_text_face_units(const Lumo *player, As3Value name, int32_t *length);
void lumo_resolve_format_font(Lumo *player, TextFormatRecord *format);
void lumo_textfield_resolve_fonts(Lumo *player, TextFieldState *field);
// Characters consumed by an entity after '&' (its ';' included), 0 when the text is none; the one or two
// UTF-16 units it stands for go to out.
int32_t lumo_html_decode_entity(const lumo_char16 *text, int32_t available, lumo_char16 *out, int32_t *out_count);
int32_t lumo_textfield_restrict_allows(uint32_t code, const uint16_t *pattern);
// ---- editing ----

// Replaces [start, end) by the characters (clamped to the text): the caret ends after them and the
// selection is dropped; the field is laid out again.
void lumo_textfield_replace_range(Lumo *player, TextFieldState *field, int32_t start, int32_t end,
                                  const lumo_char16 *chars, int32_t count);
// Replaces [low, high), a range inside the text, by the characters as one record of the editing history,
// which undo and redo replay: the clipboard's paste and cut. A range outside the text changes nothing.
void lumo_textfield_edit_replace(Lumo *player, TextFieldState *field, int32_t low, int32_t high,
                                 const lumo_char16 *chars, int32_t count);
// Empties the editing history (undo and redo), leaving the caret and selection.
void lumo_textfield_clear_history(TextFieldState *field);
// replaceText's worker: the composition goes first, and the editing history is emptied after.
void lumo_textfield_replace_text(Lumo *player, TextFieldState *field, int32_t begin, int32_t end,
                                 const lumo_char16 *text, int32_t length);

// Copies every set field of a TextFormat's record onto a format record (tab stops are not copied; a new
// font name leaves the font for the next layout to resolve).
void lumo_textformat_apply(Lumo *player, TextFormatRecord *record, const TextFormatRecord *format);
// Empties the editing history and the caret state as a new text does.
void lumo_textfield_reset_edit(TextFieldState *field);

// ---- the input-method composition (process-wide) ----

enum { LUMO_IME_TEXT_UNITS = 256 };

// The host's composition state as the last update handed it over.
typedef struct LumoImeComposition {
    lumo_char16 text[LUMO_IME_TEXT_UNITS];
    int32_t attributes[LUMO_IME_TEXT_UNITS];   // underline style per character
    int32_t clause_starts[LUMO_IME_TEXT_UNITS];
    int32_t cursor;
    int32_t highlight;
    int32_t target_first;
    int32_t target_last;
} LumoImeComposition;

// Only the player whose focused field holds the composition writes it, and the host's updates; other
// players read the owner word, atomically (lumo_ime_owner), and nothing else.
typedef struct LumoImeState {
    LumoImeComposition composition;
    TextFieldState *owner;      // the field that holds the composition, or null
    int32_t length;             // units of the composition inside the owner's text, before its caret
    float candidate_x;          // where drawing last placed the target clause, in the field's space
    float candidate_top;
    float candidate_height;
} LumoImeState;

extern LumoImeState lumo_ime;

// The field that holds the composition, read as players on other threads may.
TextFieldState *lumo_ime_owner(void);
// The composition span of a field as drawing and editing use it: its length (0 when the field does not own
// the composition) and the composition cursor clamped into it.
int32_t lumo_ime_span_length(const TextFieldState *field);
int32_t lumo_ime_cursor(const TextFieldState *field);

// ---- metric queries ----

typedef struct TextFieldMetricsQuery {
    int32_t point_query;        // in: find the character and line at the point
    float point_x, point_y;     // in
    int32_t char_at_point;
    int32_t line_at_point;
    int32_t character;          // in; -1 past the end, -3 without a glyph
    float char_left;
    float char_top;
    float char_right;
    float char_bottom;
    int32_t line_of_char;
    int32_t paragraph_start;
    int32_t paragraph_end;
    int32_t line;               // in; -1 when the text has fewer lines
    int32_t line_offset;
    int32_t line_length;
    int32_t metrics_wanted;     // in
    float ascent;
    float descent;
    float height;
    float leading;
    float width;
    float x;
} TextFieldMetricsQuery;

void lumo_textfield_query_metrics(TextFieldState *field, TextFieldMetricsQuery *query);

#endif
