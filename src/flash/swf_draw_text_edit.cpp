// Text editing over a field's runs: the range replacement that every change goes through, the replaceText
// worker, and the clipboard's copy, cut and paste of the focused field.
//
// Image runs are never appended to or formatted: text inserted after an image goes into a new text run,
// and copies give an image as U+FFFC.
#include <string.h>

#include "lumo_alloc.h"
#include "lumo_font.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_display.h"
#include "swf_text.h"

static TextRun *new_text_run(Lumo *player, const TextFormatRecord *format, const lumo_char16 *chars, int32_t count) {
    TextRun *run = (TextRun *)lumo_alloc(player, player, sizeof(TextRun), LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK, LUMO_HERE);
    memset(run, 0, sizeof *run);
    run->format = *format;
    // The run is on no list yet: out of memory for its characters frees it before the jump.
    run->chars = (lumo_char16 *)lumo_alloc_nothrow(player, (size_t)LUMO_MAX(count, 1) * sizeof(lumo_char16),
                                                   LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING, __FILE__);
    if (run->chars == nullptr) {
        lumo_free(player, run);
        lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
    }
    if (count > 0) memcpy(run->chars, chars, (size_t)count * sizeof(lumo_char16));
    run->count = count;
    if (run->format.font == nullptr) lumo_resolve_format_font(player, &run->format);
    return run;
}

static void free_run(Lumo *player, TextRun *run) {
    if (run->chars != nullptr) lumo_free(player, run->chars);
    lumo_free(player, run);
}

// Splits a text run at a count of its characters; the new run after it takes the rest.
static TextRun *split_at(Lumo *player, TextRun *run, int32_t at) {
    TextRun *rest = new_text_run(player, &run->format, run->chars + at, run->count - at);
    rest->format.font = run->format.font;
    run->count = at;
    rest->next = run->next;
    run->next = rest;
    return rest;
}

// A run's buffer after it lost characters: the allocator gives a smaller block once the characters fill
// less than half of it. When no smaller block can be had the old one stays.
static void shrink_chars(Lumo *player, TextRun *run) {
    void *smaller = lumo_realloc_nothrow(player, run->chars, (size_t)LUMO_MAX(run->count, 1) * sizeof(lumo_char16),
                                         LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING);
    if (smaller != nullptr) run->chars = (lumo_char16 *)smaller;
}

// Positions are those of the text before the deletion throughout.
static void delete_range(Lumo *player, TextFieldState *field, int32_t start, int32_t end) {
    int32_t pos = 0;
    TextRun **link = &field->runs;
    while (*link != nullptr && pos < end) {
        TextRun *run = *link;
        int32_t run_end = pos + run->count;
        if (run_end <= start) {
            pos = run_end;
            link = &run->next;
            continue;
        }
        int32_t low = LUMO_MAX(start, pos) - pos, high = LUMO_MIN(end, run_end) - pos;
        if (low == 0 && high == run->count) {
            *link = run->next;
            free_run(player, run);
        } else if (high == run->count) {
            run->count = low;
            shrink_chars(player, run);
            link = &run->next;
        } else {
            memmove(run->chars + low, run->chars + high, (size_t)(run->count - high) * sizeof(lumo_char16));
            run->count -= high - low;
            shrink_chars(player, run);
            return;
        }
        pos = run_end;
    }
}

static void insert_at(Lumo *player, TextFieldState *field, int32_t position, const lumo_char16 *chars, int32_t count) {
    if (position == 0 || field->runs == nullptr) {
        const TextFormatRecord *format = &field->format;
        if (field->runs != nullptr) format = &field->runs->format;
        else if (field->format.font == nullptr) lumo_resolve_format_font(player, &field->format);
        TextRun *run = new_text_run(player, format, chars, count);
        if (field->runs != nullptr && lumo_run_is_image(field->runs)) run->format.font = nullptr;
        if (run->format.font == nullptr) lumo_resolve_format_font(player, &run->format);
        run->next = field->runs;
        field->runs = run;
        return;
    }
    // The run that ends at the position, split there when the position falls inside it.
    int32_t pos = 0;
    TextRun *run = field->runs;
    while (run->next != nullptr && pos + run->count < position) {
        pos += run->count;
        run = run->next;
    }
    if (position - pos < run->count && !lumo_run_is_image(run)) split_at(player, run, position - pos);
    if (lumo_run_is_image(run)) {
        TextRun *after = new_text_run(player, run->next != nullptr ? &run->next->format : &field->format, chars, count);
        after->next = run->next;
        run->next = after;
        return;
    }
    run->chars = (lumo_char16 *)lumo_realloc(player, player, run->chars,
                                             (size_t)(run->count + count) * sizeof(lumo_char16),
                                             LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING);
    memcpy(run->chars + run->count, chars, (size_t)count * sizeof(lumo_char16));
    run->count += count;
}

void lumo_textfield_replace_range(Lumo *player, TextFieldState *field, int32_t start, int32_t end,
                                  const lumo_char16 *chars, int32_t count) {
    int32_t length = lumo_textfield_length(field);
    start = LUMO_MAX(0, LUMO_MIN(start, length));
    end = LUMO_MAX(start, LUMO_MIN(end, length));
    if (chars == nullptr || count < 0) count = 0;
    field->caret = start + count;
    field->selection_shown = 0;
    if (end > start) delete_range(player, field, start, end);
    if (count > 0) insert_at(player, field, start, chars, count);
    lumo_textfield_relayout(player, field);
}

// The composition inside the field, removed before any edit of it.
static void drop_composition(Lumo *player, TextFieldState *field) {
    int32_t span = lumo_ime_span_length(field);
    if (span > 0) lumo_textfield_replace_range(player, field, field->caret - span, field->caret, nullptr, 0);
    if (lumo_ime_owner() == field) lumo_ime_reset_composition(player);
}

void lumo_textfield_replace_text(Lumo *player, TextFieldState *field, int32_t begin, int32_t end,
                                 const lumo_char16 *text, int32_t length) {
    drop_composition(player, field);
    lumo_textfield_replace_range(player, field, begin, end, text, length);
    lumo_textfield_clear_history(field);
}

// ---- the clipboard ----

static TextFieldState *focused_field(Lumo *player) {
    DisplayNode *node = player->focus;
    return node != nullptr ? node->text_field : nullptr;
}

// The ordered selection, or 0 when none is shown.
static int32_t selection_of(const TextFieldState *field, int32_t *low, int32_t *high) {
    int32_t length = lumo_textfield_length(field);
    *low = LUMO_MAX(0, LUMO_MIN(LUMO_MIN(field->selection_begin, field->selection_end), length));
    *high = LUMO_MAX(*low, LUMO_MIN(LUMO_MAX(field->selection_begin, field->selection_end), length));
    return field->selection_shown && *high > *low;
}

// The unit at an index across the runs: an image as U+FFFC.
static lumo_char16 unit_at(const TextFieldState *field, int32_t index) {
    int32_t pos = 0;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next) {
        if (index < pos + run->count) return lumo_run_is_image(run) ? (lumo_char16)0xFFFC : run->chars[index - pos];
        pos += run->count;
    }
    return 0;
}

// Copies of a password field are refused: its text is not handed out.
int32_t lumo_textfield_copy_selection_utf16(Lumo *player, lumo_char16 *buffer, int32_t capacity) {
    TextFieldState *field = focused_field(player);
    int32_t low, high;
    if (field == nullptr || field->display_as_password || !selection_of(field, &low, &high)) return 0;
    int32_t count = high - low;
    if (buffer == nullptr) return count;
    count = LUMO_MIN(count, LUMO_MAX(capacity, 0));
    for (int32_t i = 0; i < count; i++) buffer[i] = unit_at(field, low + i);
    return count;
}

// UTF-8 of the selection; only whole sequences are written, a pair of surrogates as four bytes.
int32_t lumo_textfield_copy_selection_utf8(Lumo *player, char *buffer, int32_t capacity) {
    TextFieldState *field = focused_field(player);
    int32_t low, high;
    if (field == nullptr || field->display_as_password || !selection_of(field, &low, &high)) return -1;
    int32_t written = 0;
    for (int32_t i = low; i < high; i++) {
        uint32_t u = unit_at(field, i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < high) {
            uint32_t next = unit_at(field, i + 1);
            if (next >= 0xDC00 && next < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                i++;
            }
        }
        uint8_t bytes[4];
        int32_t n;
        if (u < 0x80) {
            bytes[0] = (uint8_t)u;
            n = 1;
        } else if (u < 0x800) {
            bytes[0] = (uint8_t)(0xC0 | (u >> 6));
            bytes[1] = (uint8_t)(0x80 | (u & 0x3F));
            n = 2;
        } else if (u < 0x10000) {
            bytes[0] = (uint8_t)(0xE0 | (u >> 12));
            bytes[1] = (uint8_t)(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | (u & 0x3F));
            n = 3;
        } else {
            bytes[0] = (uint8_t)(0xF0 | (u >> 18));
            bytes[1] = (uint8_t)(0x80 | ((u >> 12) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | ((u >> 6) & 0x3F));
            bytes[3] = (uint8_t)(0x80 | (u & 0x3F));
            n = 4;
        }
        if (buffer != nullptr) {
            if (written + n > capacity) break;
            memcpy(buffer + written, bytes, (size_t)n);
        }
        written += n;
    }
    return written;
}

void lumo_textfield_delete_selection(Lumo *player) {
    TextFieldState *field = focused_field(player);
    if (field == nullptr) return;
    drop_composition(player, field);
    int32_t low, high;
    if (selection_of(field, &low, &high)) lumo_textfield_edit_replace(player, field, low, high, nullptr, 0);
}

void lumo_textfield_paste(Lumo *player, const lumo_char16 *text, int32_t length) {
    TextFieldState *field = focused_field(player);
    if (field == nullptr || text == nullptr) return;
    drop_composition(player, field);
    if (length < 0) {
        length = 0;
        while (text[length] != 0) length++;
    }
    if (field->restrict_pattern != nullptr)
        for (int32_t i = 0; i < length; i++)
            if (!lumo_textfield_restrict_allows(text[i], field->restrict_pattern)) return;
    if (field->single_line)
        for (int32_t i = 0; i < length; i++)
            if (text[i] == 0x0A) {
                length = i;
                break;
            }
    for (int32_t i = 0; i < length; i++)
        if (text[i] < 0x20 && text[i] != 0x09 && text[i] != 0x0A) return;
    int32_t low = field->caret, high = field->caret;
    if (!selection_of(field, &low, &high)) low = high = LUMO_MAX(0, LUMO_MIN(field->caret, lumo_textfield_length(field)));
    if (field->max_chars > 0) {
        int32_t room = field->max_chars - (lumo_textfield_length(field) - (high - low));
        length = LUMO_MIN(length, LUMO_MAX(room, 0));
    }
    if (length <= 0) return;
    lumo_textfield_edit_replace(player, field, low, high, text, length);
}
