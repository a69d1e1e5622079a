// Keys, typed characters, clicks and drags on the focused input field, through stb_textedit (Debian's
// libstb-dev) over the field's runs. stb_textedit is compiled here and nowhere else.
//
// Its rows come from the same layout walk that drawing uses, so letter spacing, the justification extra,
// tab stops and the vertical scroll place the cursor where the text is drawn. Positions are ints (no
// wrapping past 32,767 units), and undo and redo put back what they took whatever maxChars says.
#include <string.h>

#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_display.h"
#include "swf_input.h"
#include "swf_text.h"

typedef struct TextEditContext {
    Lumo *player;
    TextFieldState *field;
    int32_t changed;
    int32_t password;
    int32_t undoing;  // an undo or redo is running: maxChars does not refuse its inserts
    // The walk of the last row asked for: stb_textedit asks for rows top to bottom and for the widths of
    // a row left to right, so each question goes on from where the last one stopped. Any change of the
    // text ends it (its run pointers go stale).
    int32_t walk_valid;
    TextLayoutCursor walk;
} TextEditContext;

static void open_context(TextEditContext *context, Lumo *player, TextFieldState *field) {
    memset(context, 0, sizeof *context);
    context->player = player;
    context->field = field;
    context->password = field->display_as_password != 0;
}

static int32_t edit_length(TextEditContext *context) { return lumo_textfield_length(context->field); }

static lumo_char16 edit_char(TextEditContext *context, int32_t index) {
    int32_t pos = 0;
    for (const TextRun *run = context->field->runs; run != nullptr; run = run->next) {
        if (index < pos + run->count) return lumo_run_is_image(run) ? (lumo_char16)0xFFFC : run->chars[index - pos];
        pos += run->count;
    }
    return 0;
}

// A layout cursor over the field's drawn text area, as drawing places it.
static void edit_cursor(TextFieldState *field, TextLayoutCursor *c) {
    lumo_layout_init_text_area(c, field);
    c->bottom = 1e30f;
}

typedef struct EditRow {
    float x0, x1, ascent, descent, leading;
    int32_t start, count;
} EditRow;

// The row that holds a character index (or starts at it), with the context's walk inside it; 0 past the
// text. The walk starts over only when it already went past the row.
static int32_t find_row(TextEditContext *context, int32_t index, EditRow *row) {
    TextLayoutCursor *c = &context->walk;
    if (!context->walk_valid || c->line_start > index) {
        edit_cursor(context->field, c);
        context->walk_valid = lumo_layout_begin_line(c);
        if (!context->walk_valid) return 0;
    }
    for (;;) {
        if (index >= c->line_start && index < c->line_start + c->line_length) break;
        // Skip the line.
        int32_t result = 1;
        int32_t line = c->line_start;
        while (result != 0 && c->line_start == line) result = lumo_layout_advance(c, lumo_layout_next_glyph(c));
        if (result == 0) {
            context->walk_valid = 0;
            return 0;
        }
    }
    // The measured width leaves out the horizontal scroll that the line's start already holds.
    row->x0 = c->line_start_x;
    row->x1 = c->line_start_x + c->line_width + c->scroll_x;
    row->ascent = c->line_ascent;
    row->descent = c->line_descent;
    row->leading = c->leading[0];
    row->start = c->line_start;
    row->count = c->line_length;
    return 1;
}

#define STB_TEXTEDIT_CHARTYPE lumo_char16
#define STB_TEXTEDIT_POSITIONTYPE int
#define STB_TEXTEDIT_UNDOSTATECOUNT 20
#define STB_TEXTEDIT_UNDOCHARCOUNT 99
#define STB_TEXTEDIT_STRING TextEditContext
#define STB_TEXTEDIT_KEYTYPE uint32_t
#define STB_TEXTEDIT_STRINGLEN(obj) edit_length(obj)
#define STB_TEXTEDIT_LAYOUTROW(r, obj, n) edit_layout_row(r, obj, n)
#define STB_TEXTEDIT_GETWIDTH(obj, n, i) edit_width(obj, n, i)
#define STB_TEXTEDIT_GETWIDTH_NEWLINE (-5000.0f)
#define STB_TEXTEDIT_KEYTOTEXT(k) (((k) & 0x20000u) ? -1 : (int)(k))
#define STB_TEXTEDIT_GETCHAR(obj, i) edit_char(obj, i)
#define STB_TEXTEDIT_NEWLINE 0x0A
#define STB_TEXTEDIT_IS_SPACE(ch) lumo_is_unicode_space(ch)
#define STB_TEXTEDIT_DELETECHARS(obj, i, n) edit_delete(obj, i, n)
#define STB_TEXTEDIT_INSERTCHARS(obj, i, c, n) edit_insert(obj, i, c, n)
#define STB_TEXTEDIT_K_SHIFT 0x10000u
#define STB_TEXTEDIT_K_LEFT 0x20025u
#define STB_TEXTEDIT_K_RIGHT 0x20027u
#define STB_TEXTEDIT_K_UP 0x20026u
#define STB_TEXTEDIT_K_DOWN 0x20028u
#define STB_TEXTEDIT_K_PGUP 0x20021u
#define STB_TEXTEDIT_K_PGDOWN 0x20022u
#define STB_TEXTEDIT_K_LINESTART 0x20024u
#define STB_TEXTEDIT_K_LINEEND 0x20023u
#define STB_TEXTEDIT_K_TEXTSTART 0x60024u
#define STB_TEXTEDIT_K_TEXTEND 0x60023u
#define STB_TEXTEDIT_K_WORDLEFT 0x60025u
#define STB_TEXTEDIT_K_WORDRIGHT 0x60027u
#define STB_TEXTEDIT_K_DELETE 0x2002Eu
#define STB_TEXTEDIT_K_BACKSPACE 0x20008u
#define STB_TEXTEDIT_K_INSERT 0x2002Du
#define STB_TEXTEDIT_K_UNDO 0x6005Au
#define STB_TEXTEDIT_K_REDO 0x60059u
#include <stb/stb_textedit.h>

static void edit_layout_row(StbTexteditRow *out, TextEditContext *context, int32_t first);
static float edit_width(TextEditContext *context, int32_t row_start, int32_t i);
static int32_t edit_insert(TextEditContext *context, int32_t position, const lumo_char16 *chars, int32_t count);
static void edit_delete(TextEditContext *context, int32_t position, int32_t count);

#define STB_TEXTEDIT_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_textedit.h>
#pragma GCC diagnostic pop

static_assert(sizeof(STB_TexteditState) <= sizeof(((TextEditState *)nullptr)->undo), "the editing state fits");

static void edit_layout_row(StbTexteditRow *out, TextEditContext *context, int32_t first) {
    EditRow row;
    memset(out, 0, sizeof *out);
    if (first >= edit_length(context) || !find_row(context, first, &row)) {
        out->ymax = 1.0f;
        return;
    }
    out->x0 = row.x0;
    out->x1 = row.x1;
    out->ymin = 0.0f;
    out->ymax = row.descent - row.ascent;
    out->baseline_y_delta = out->ymax + row.leading;
    out->num_chars = row.count;
}

// The pen's step over a character as drawing makes it (a line break is the newline marker).
static float edit_width(TextEditContext *context, int32_t row_start, int32_t i) {
    int32_t index = row_start + i;
    if (index >= edit_length(context)) return 0.0f;
    lumo_char16 u = edit_char(context, index);
    if (!context->password && (u == 0x0A || u == 0x0D)) return STB_TEXTEDIT_GETWIDTH_NEWLINE;
    EditRow row;
    TextLayoutCursor *c = &context->walk;
    if (context->walk_valid && c->index > index) context->walk_valid = 0;  // past the character: start over
    if (!find_row(context, row_start, &row)) return 0.0f;
    while (c->index < index) {
        if (lumo_layout_advance(c, lumo_layout_next_glyph(c)) == 0) {
            context->walk_valid = 0;
            return 0.0f;
        }
    }
    float pen = c->pen_x;
    if (lumo_layout_advance(c, lumo_layout_next_glyph(c)) == 0) context->walk_valid = 0;
    return c->pen_after - pen;
}

static int32_t edit_insert(TextEditContext *context, int32_t position, const lumo_char16 *chars, int32_t count) {
    TextFieldState *field = context->field;
    if (!context->undoing && field->max_chars > 0 && lumo_textfield_length(field) >= field->max_chars) return 0;
    context->walk_valid = 0;
    lumo_textfield_replace_range(context->player, field, position, position, chars, count);
    if (count != 0) context->changed = 1;
    return 1;
}

static void edit_delete(TextEditContext *context, int32_t position, int32_t count) {
    context->walk_valid = 0;
    lumo_textfield_replace_range(context->player, context->field, position, position + count, nullptr, 0);
    context->changed = 1;
}

// ---- copying the field's selection in and out ----

static STB_TexteditState *edit_state(TextFieldState *field) {
    STB_TexteditState *state = (STB_TexteditState *)(void *)field->edit.undo;
    if (!field->edit.reserved[0]) {
        stb_textedit_initialize_state(state, field->single_line);
        field->edit.reserved[0] = 1;
    }
    state->single_line = field->single_line;
    return state;
}

static STB_TexteditState *copy_in(TextFieldState *field) {
    STB_TexteditState *state = edit_state(field);
    state->cursor = field->caret;
    if (field->selection_shown) {
        state->select_start = field->selection_begin;
        state->select_end = field->selection_end;
    } else {
        state->select_start = state->select_end = field->caret;
    }
    return state;
}

static void copy_back(TextFieldState *field, STB_TexteditState *state) {
    if (lumo_ime_span_length(field) > 0) return;
    field->selection_shown = state->select_start != state->select_end && field->selectable;
    if (field->selection_shown) {
        field->selection_begin = state->select_start;
        field->selection_end = state->select_end;
    }
    field->caret = state->cursor;
}

static TextFieldState *focused_field(Lumo *player) {
    DisplayNode *node = player->focus;
    return node != nullptr ? node->text_field : nullptr;
}

static void drop_composition(Lumo *player, TextFieldState *field) {
    int32_t span = lumo_ime_span_length(field);
    if (span > 0) lumo_textfield_replace_range(player, field, field->caret - span, field->caret, nullptr, 0);
    if (lumo_ime_owner() == field) lumo_ime_reset_composition(player);
}

static uint32_t modifier_bits(Lumo *player) {
    uint32_t bits = 0;
    if (player->modifier_keys[LUMO_MODIFIER_SHIFT]) bits |= 0x10000u;
    if (player->modifier_keys[LUMO_MODIFIER_CONTROL]) bits |= 0x40000u;
    if (player->modifier_keys[LUMO_MODIFIER_ALT]) bits |= 0x80000u;
    if (player->modifier_keys[LUMO_MODIFIER_COMMAND]) bits |= 0x100000u;
    return bits;
}

// ---- edits that make one undo record each ----

void lumo_textfield_edit_replace(Lumo *player, TextFieldState *field, int32_t low, int32_t high,
                                 const lumo_char16 *chars, int32_t count) {
    if (low < 0 || high < low || high > lumo_textfield_length(field)) return;
    if (chars == nullptr || count < 0) count = 0;
    STB_TexteditState *state = copy_in(field);
    TextEditContext context;
    open_context(&context, player, field);
    stb_text_makeundo_replace(&context, state, low, high - low, count);
    lumo_textfield_replace_range(player, field, low, high, chars, count);
    state->cursor = state->select_start = state->select_end = low + count;
    state->has_preferred_x = 0;
    copy_back(field, state);
}

void lumo_textfield_clear_history(TextFieldState *field) {
    StbUndoState *undo = &edit_state(field)->undostate;
    undo->undo_point = 0;
    undo->undo_char_point = 0;
    undo->redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    undo->redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
}

// stb_textedit puts the end of a text that does not end in a line break on a row of its own below the
// last, so that Up from there only reaches the start of the last row. Up from the end is asked instead
// from the last character, with the end's x as the column; 1 when the caret must go back to the end
// because there is no row above.
static int32_t prepare_up_from_end(TextEditContext *context, STB_TexteditState *state, uint32_t key) {
    int32_t length = edit_length(context);
    int32_t shift = (key & STB_TEXTEDIT_K_SHIFT) != 0;
    if ((key & ~STB_TEXTEDIT_K_SHIFT) != STB_TEXTEDIT_K_UP || state->single_line || length == 0) return 0;
    int32_t selected = state->select_start != state->select_end;
    int32_t from = shift ? (selected ? state->select_end : state->cursor)
                         : (selected ? LUMO_MAX(state->select_start, state->select_end) : state->cursor);
    lumo_char16 last = edit_char(context, length - 1);
    if (from != length || last == 0x0A || last == 0x0D) return 0;
    StbFindState find;
    stb_textedit_find_charpos(&find, context, length - 1, 0);
    if (!state->has_preferred_x) {
        state->preferred_x = find.x + edit_width(context, find.first_char, length - 1 - find.first_char);
        state->has_preferred_x = 1;
    }
    if (shift) {
        if (!selected) state->select_start = length;
        state->select_end = length - 1;
    } else {
        state->select_start = state->select_end = length - 1;
    }
    state->cursor = length - 1;
    return find.prev_first == find.first_char;
}

int32_t lumo_textfield_key_down(Lumo *player, int32_t key_code) {
    TextFieldState *field = focused_field(player);
    if (field == nullptr) return 0;
    drop_composition(player, field);
    STB_TexteditState *state = copy_in(field);
    uint32_t key = 0x20000u | ((uint32_t)key_code & 0xFFFFu) | modifier_bits(player);
    if (!field->selectable) {
        static const uint32_t ignored[] = {0x2000C, 0x2000D, 0x20023, 0x20024, 0x20025, 0x20026,
                                           0x20027, 0x20028, 0x60023, 0x60024, 0x60041};
        for (uint32_t k : ignored)
            if (key == k) return 1;
    }
    if (key == 0x2000Du) {
        if (field->single_line) return 0;
        key = 0x0A;
    }
    TextEditContext context;
    open_context(&context, player, field);
    uint32_t plain = key & ~0x10000u;
    context.undoing = plain == STB_TEXTEDIT_K_UNDO || plain == STB_TEXTEDIT_K_REDO;
    StbUndoState *undo = &state->undostate;
    int32_t undo_point = undo->undo_point;
    int32_t where = undo_point > 0 ? undo->undo_rec[undo_point - 1].where : 0;
    int32_t back_to_end = prepare_up_from_end(&context, state, key);
    stb_textedit_key(&context, state, key);
    if (back_to_end) {
        state->cursor = edit_length(&context);
        if (key & STB_TEXTEDIT_K_SHIFT) state->select_end = state->cursor;
        else state->select_start = state->select_end = state->cursor;
    }
    // Undo selects what it put back, as the selection was before the edit; redo leaves the caret after
    // the edit, as the edit did. Neither keeps a selection of a text that has changed under it.
    if (context.undoing && undo->undo_point != undo_point) {
        state->select_start = plain == STB_TEXTEDIT_K_UNDO ? where : state->cursor;
        state->select_end = state->cursor;
    }
    copy_back(field, state);
    lumo_textfield_relayout(player, field);
    return context.changed;
}

// Characters above U+FFFF go in as their surrogate pair, in one undo record.
int32_t lumo_textfield_char_input(Lumo *player, int32_t character) {
    TextFieldState *field = focused_field(player);
    if (field == nullptr || character <= 0 || character > 0x10FFFF) return 0;
    drop_composition(player, field);
    STB_TexteditState *state = copy_in(field);
    TextEditContext context;
    open_context(&context, player, field);
    if (field->restrict_pattern == nullptr || lumo_textfield_restrict_allows((uint32_t)character, field->restrict_pattern)) {
        if (character > 0xFFFF) {
            uint32_t v = (uint32_t)character - 0x10000u;
            lumo_char16 pair[2] = {(lumo_char16)(0xD800 + (v >> 10)), (lumo_char16)(0xDC00 + (v & 0x3FF))};
            stb_textedit_paste(&context, state, pair, 2);
        } else {
            stb_textedit_key(&context, state, (uint32_t)character);
        }
    }
    copy_back(field, state);
    lumo_textfield_relayout(player, field);
    return context.changed;
}

// Words end at spaces and line breaks; a run of spaces (never a line break) is selected as one.
static int32_t is_word_break(lumo_char16 u) { return lumo_is_unicode_space(u); }
static int32_t is_space_run(lumo_char16 u) { return u != 0x0A && u != 0x0D && lumo_is_unicode_space(u); }

// A point of the node's space in the rows' space, the vertical scroll included.
static void row_point(TextFieldState *field, float x, float y, float *out_x, float *out_y) {
    float rect[4];
    lumo_textfield_text_rect(field, rect);
    *out_x = x;
    float skipped = 0.0f;
    if (field->lines != nullptr && field->scroll_v > 0 && field->scroll_v < field->line_count)
        skipped = field->lines[field->scroll_v].top - field->lines[0].top;
    *out_y = y - (rect[1] + 2.0f) + skipped;
    if (field->single_line) *out_y = 0.0f;
}

// The character index nearest a point of the node's space, as stb_textedit locates it in the rows.
static int32_t index_at(TextEditContext *context, float x, float y) {
    float rx, ry;
    row_point(context->field, x, y, &rx, &ry);
    return stb_text_locate_coord(context, rx, ry);
}

void lumo_textfield_mouse_down(Lumo *player, DisplayNode *node, float x, float y) {
    TextFieldState *field = node != nullptr ? node->text_field : nullptr;
    if (field == nullptr || !field->selectable) return;
    STB_TexteditState *state = copy_in(field);
    TextEditContext context;
    open_context(&context, player, field);
    state->cursor = state->select_start = state->select_end = index_at(&context, x, y);
    state->has_preferred_x = 0;
    copy_back(field, state);
    lumo_textfield_relayout(player, field);
    field->edit.cursor = field->caret;  // the drag anchor, a full int
}

// The word at the point: the characters around it that are not spaces, or the run of spaces it falls in
// when both sides are spaces. A drag afterwards extends from the word's start.
void lumo_textfield_select_word(Lumo *player, DisplayNode *node, float x, float y) {
    TextFieldState *field = node != nullptr ? node->text_field : nullptr;
    if (field == nullptr || !field->selectable) return;
    STB_TexteditState *state = copy_in(field);
    TextEditContext context;
    open_context(&context, player, field);
    int32_t start = index_at(&context, x, y), end = start, length = edit_length(&context);
    while (start > 0 && !is_word_break(edit_char(&context, start - 1))) start--;
    while (end < length && !is_word_break(edit_char(&context, end))) end++;
    if (start == end) {
        while (start > 0 && is_space_run(edit_char(&context, start - 1))) start--;
        while (end < length && is_space_run(edit_char(&context, end))) end++;
    }
    state->select_start = start;
    state->cursor = state->select_end = end;
    state->has_preferred_x = 0;
    copy_back(field, state);
    lumo_textfield_relayout(player, field);
    field->edit.cursor = start;
}

void lumo_textfield_mouse_drag(Lumo *player, DisplayNode *node, float x, float y) {
    TextFieldState *field = node != nullptr ? node->text_field : nullptr;
    if (field == nullptr || !field->selectable) return;
    field->selection_begin = field->edit.cursor;
    field->selection_shown = 1;
    STB_TexteditState *state = copy_in(field);
    TextEditContext context;
    open_context(&context, player, field);
    state->cursor = state->select_end = index_at(&context, x, y);
    copy_back(field, state);
    lumo_textfield_relayout(player, field);
}
