// Text setters and HTML text: plain text in a field's default format, the HTML subset with its
// entities, the font lookup that turns a format's face name into a font (indirect names, "_sans", a
// score among the fonts of one name), and the restrict pattern of typed and pasted characters.
//
// Tag names, attribute names and keyword values match ignoring ASCII case (the authoring tool writes them
// in capitals); face names and image names are taken as they stand. An end tag at the top level ends the
// parse; an end tag that does not close the open element shows " BAD HTML " where it stands.
#include <math.h>

#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "swf_as3vm_flash_events.h"
#include "swf_bitmap.h"
#include "swf_text.h"
#include "as3vm_value.h"

// The name and value limits cut rather than reject: word_add drops the units past them.
// ENTITY_NAME_MAX is the window searched for the ';', so the text between '&' and ';' can have at
// most 11 units.
enum {
    LF = 0x0A,
    TAG_NAME_MAX = 31,
    ATTRIBUTE_NAME_MAX = 31,
    ATTRIBUTE_VALUE_MAX = 127,
    ENTITY_NAME_MAX = 12,
    HTML_DEPTH_MAX = 64,        // elements nested deeper end the parse
};

// ---- font lookup ----

static const lumo_char16 k_sans[] = {'_', 's', 'a', 'n', 's', 0};
static const lumo_char16 k_arial[] = {'A', 'r', 'i', 'a', 'l', 0};
// Shared by the players of the process, which is why it is set with an atomic exchange and not
// through a player.
static int32_t lumo_arial_reported;

// The order of an index name against the first length units of a name: negative when it sorts first.
static int32_t compare_prefix(const lumo_char16 *entry, const lumo_char16 *name, int32_t length) {
    // The entry is zero-terminated, the name need not be. An entry that ends early sorts first, so
    // "Arial" comes before "Arial Black". An entry that is longer than the name gives 0, so a
    // caller that wants an exact match must also check that entry[length] is 0.
    for (int32_t i = 0; i < length; i++) {
        if (entry[i] == 0) return -1;
        if (entry[i] != name[i]) return entry[i] < name[i] ? -1 : 1;
    }
    return 0;
}

// The lengths are compared first, so compare_prefix reads no unit of the name past its length.
static int32_t name_is(const lumo_char16 *name, int32_t length, const lumo_char16 *constant) {
    int32_t n = (int32_t)lumo_wcslen(constant);
    return length == n && compare_prefix(constant, name, n) == 0;
}

// A negative length means the name is zero-terminated. The result is null when the name is null or
// the index has no entry of exactly this name; a font of the wrong style or without glyphs is
// still returned when nothing scores higher.
FontRecord *lumo_find_font(Lumo *player, const lumo_char16 *name, int32_t length, int32_t italic, int32_t bold) {
    if (name == nullptr) return nullptr;
    if (length < 0) length = (int32_t)lumo_wcslen(name);
    uint32_t style = (bold ? 1u : 0u) | (italic ? 2u : 0u);
    // This can replace the name, its length and the style bits, so it has to run before the
    // "_sans" test and the search. From here on the style is read from the bits (1 bold, 2
    // italic), not from the parameters.
    lumo_font_resolve_indirect(&name, &length, &style);
    int32_t sans = name_is(name, length, k_sans);
    if (sans) {
        name = k_arial;
        length = 5;
    }
    const FontIndexEntry *index = player->font_index;
    uint32_t low = 0, high = player->font_index_count;
    // A lower-bound search: it ends with low at the first entry that does not sort before the
    // name. It needs the index sorted in the order of compare_prefix, which also puts the fonts of
    // one name next to each other.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (compare_prefix(index[middle].name, name, length) < 0) low = middle + 1;
        else high = middle;
    }
    FontRecord *winner = nullptr;
    int64_t best = -1;
    for (uint32_t i = low; i < player->font_index_count; i++) {
        const lumo_char16 *entry = index[i].name;
        // The exact name sorts before longer names that begin with it, so the first entry that is
        // not an exact match ends the group.
        if (compare_prefix(entry, name, length) != 0 || entry[length] != 0) break;
        const FontRecord *font = index[i].font;
        int64_t score = 0;
        if (font->glyph_count > 0) {
            // The glyph count only breaks ties while it stays below 2^24. A bold match adds
            // 50331648 and an italic match 33554432, so bold counts for more. An installed font
            // adds 268435456, more than both matches together (83886080), so it wins even with the
            // wrong style.
            score = font->glyph_count;
            if ((font->bold != 0) == ((style & 1) != 0)) score += 3 * ((int64_t)1 << 24);
            if ((font->italic != 0) == ((style & 2) != 0)) score += (int64_t)1 << 25;
            if (font->kind == LUMO_FONT_KIND_INSTALLED) score += (int64_t)1 << 28;
        }
        // The comparison is strict, so the earlier entry wins a tie. Starting best at -1 lets a
        // font without glyphs, which scores 0, win when the group has nothing better.
        if (score > best) {
            best = score;
            winner = index[i].font;
        }
    }
    // For names other than "_sans" the || stops before the exchange, so they are reported each
    // time and leave the flag alone.
    if (winner == nullptr) {
        // The missing sans face is reported once per process, by whichever player asks first.
        if (!sans || __atomic_exchange_n(&lumo_arial_reported, 1, __ATOMIC_RELAXED) == 0)
            lumo_report(player, LUMO_WARNING_EMPTY_FONT, "Tried to use font %*S but couldn't find it", length, name);
        return nullptr;
    }
    // A score of 0 comes only from a font without glyphs. It is reported but still returned, so
    // the caller gets a font that is not null.
    if (best == 0)
        lumo_report(player, LUMO_WARNING_EMPTY_FONT, "Tried to use font %*S that was embedded but had 0 characters",
                    length, name);
    return lumo_font_instance_for_player(player, winner);
}

// ---- face names ----

// A face name of a player without a virtual machine, in its arena; a format holds its address.
typedef struct TextFaceName {
    struct TextFaceName *next;
    int32_t length;
    // Declared with one unit but allocated with length + 1, so sizeof of the struct does not give
    // the size of a record.
    lumo_char16 units[1];      // length units and a terminator
} TextFaceName;

static const lumo_char16 k_times_new_roman[] = {'T', 'i', 'm', 'e', 's', ' ', 'N', 'e',
                                                'w', ' ', 'R', 'o', 'm', 'a', 'n', 0};

// The value is an interned string when the player has a virtual machine, otherwise the address of
// a TextFaceName. Without a machine the list is searched first, so setting the same face again
// takes no more arena memory. The match is exact, case included.
As3Value lumo_text_face_name(Lumo *player, const lumo_char16 *name) {
    if (name == nullptr) return 0;
    if (player->vm != nullptr) return lumo_as3_intern_utf16(player->vm, name);
    int32_t length = (int32_t)lumo_wcslen(name);
    for (TextFaceName *kept = player->face_names; kept != nullptr; kept = kept->next)
        if (kept->length == length && memcmp(kept->units, name, (size_t)length * sizeof(lumo_char16)) == 0)
            return (As3Value)(uintptr_t)kept;
    // The size counts from the offset of units and adds one unit for the terminator, which the
    // memcpy below takes over from the name.
    TextFaceName *kept = (TextFaceName *)lumo_arena_alloc_tagged(
        player, player, offsetof(TextFaceName, units) + ((size_t)length + 1) * sizeof(lumo_char16),
        LUMO_MEM_DICT_FONT_NAME);
    kept->length = length;
    memcpy(kept->units, name, ((size_t)length + 1) * sizeof(lumo_char16));
    kept->next = player->face_names;
    player->face_names = kept;
    return (As3Value)(uintptr_t)kept;
}

As3Value lumo_text_default_face_name(Lumo *player) {
    if (player->vm != nullptr) return lumo_as3_default_font_name(player->vm);
    return lumo_text_face_name(player, k_times_new_roman);
}

// The player's vm field decides how the value is read, so a name must be read back under the same
// condition under which lumo_text_face_name made it. The value 0 stands for no name and gives null
// and length 0.
const lumo_char16 *lumo_text_face_units(const Lumo *player, As3Value name, int32_t *length) {
    *length = 0;
    if (name == 0) return nullptr;
    if (player->vm != nullptr) return as3vm_string_units(name, length);
    const TextFaceName *kept = (const TextFaceName *)(uintptr_t)name;
    *length = kept->length;
    return kept->units;
}

// The font is derived from the face name, bold and italic, so this has to run again after any of
// the three changes. It is cleared first, so a format without a usable name ends with null and not
// with the font of an earlier name.
void lumo_resolve_format_font(Lumo *player, TextFormatRecord *format) {
    format->font = nullptr;
    if (format->font_name == 0) return;
    int32_t length = 0;
    const lumo_char16 *name = lumo_text_face_units(player, format->font_name, &length);
    if (name == nullptr) return;
    format->font = lumo_find_font(player, name, length, format->italic, format->bold);
}

void lumo_textfield_resolve_fonts(Lumo *player, TextFieldState *field) {
    // Image runs keep the null font they were built with, and empty runs have no characters to
    // draw.
    for (TextRun *run = field->runs; run != nullptr; run = run->next)
        if (!lumo_run_is_image(run) && run->count > 0) lumo_resolve_format_font(player, &run->format);
}

// ---- runs ----

void lumo_textfield_free_runs(Lumo *player, TextFieldState *field) {
    TextRun *run = field->runs;
    while (run != nullptr) {
        // The link is read before the run that holds it is freed.
        TextRun *next = run->next;
        lumo_free(player, run->chars);
        lumo_free(player, run);
        run = next;
    }
    // Without this the field would keep the address of freed runs, and both setters build the new
    // list from this pointer.
    field->runs = nullptr;
}

// The characters are taken first: a run refused its memory gives them back before out of memory is raised.
static TextRun *new_run(Lumo *player, const TextFormatRecord *format, int32_t capacity) {
    // A capacity of 0 is the request for an image run: chars stays null and the memory is counted
    // under the image tag. The run comes back with count 0 and no successor, so the caller fills
    // in the count and links it.
    lumo_char16 *chars = nullptr;
    if (capacity > 0)
        chars = (lumo_char16 *)lumo_alloc(player, player, (size_t)capacity * sizeof(lumo_char16),
                                          LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING, LUMO_HERE);
    TextRun *run = (TextRun *)lumo_alloc_nothrow(player, sizeof(TextRun),
                                                 capacity > 0 ? LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK
                                                              : LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_IMAGE,
                                                 __FILE__);
    if (run == nullptr) {
        lumo_free(player, chars);
        // The code below uses run without another test, so it relies on this call not returning.
        lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
    }
    memset(run, 0, sizeof *run);
    run->format = *format;
    run->chars = chars;
    return run;
}

static void append_run(TextFieldState *field, TextRun *run) {
    // Walking the address of the link instead of the run makes an empty list and a filled one the
    // same case.
    TextRun **at = &field->runs;
    while (*at != nullptr) at = &(*at)->next;
    *at = run;
}

void lumo_textfield_reset_edit(TextFieldState *field) {
    TextEditState *edit = &field->edit;
    // The single-line flag is a setting of the field and not part of the edit in progress, so it
    // is carried across the memset that clears the rest, undo history included.
    uint8_t single_line = edit->single_line;
    memset(edit, 0, sizeof *edit);
    edit->single_line = single_line;
}

// The host's text-field translation of a new text, with the field's context.
static int32_t translate(Lumo *player, TextFieldState *field, const lumo_char16 *text, int32_t length, int32_t html,
                         const lumo_char16 **out, int32_t *out_length) {
    // On success the text belongs to the host's translation: the callers copy it into runs and
    // then hand it back to lumo_free_textfield_translation. They accept it only when the call
    // succeeds and the pointer is not null.
    LumoTextfieldTranslationContext context;
    memset(&context, 0, sizeof context);
    context.instance_name = field->node != nullptr ? field->node->name : nullptr;
    context.autosize = field->auto_size;
    context.width = field->bounds[4];
    context.height = field->bounds[5];
    context.html = (uint32_t)html;
    return lumo_translate_textfield(player, text, length, out, out_length, &context);
}

static int32_t same_text(const TextFieldState *field, const lumo_char16 *text, int32_t length) {
    const TextRun *run = field->runs;
    // Only a field of exactly one text run can match. An empty field has no run at all, so setting
    // empty text on it again takes the full path.
    if (run == nullptr || run->next != nullptr || lumo_run_is_image(run) || run->count != length) return 0;
    return length == 0 || memcmp(run->chars, text, (size_t)length * sizeof(lumo_char16)) == 0;
}

// Appending adds one more run in the field's default format and keeps the existing runs, and the
// added text is not offered for translation. Replacing frees the runs first. A null text or a
// negative length counts as empty.
void lumo_textfield_set_text(Lumo *player, TextFieldState *field, const lumo_char16 *text, int32_t length,
                             int32_t append) {
    if (text == nullptr || length < 0) length = 0;
    // The same text again keeps the caret, the selection and the scroll; only the history goes.
    if (!append && same_text(field, text, length)) {
        TextEditState *edit = &field->edit;
        memset(edit->undo, 0, sizeof edit->undo);
        return;
    }
    lumo_textfield_reset_edit(field);
    const lumo_char16 *source = text;
    int32_t count = length, translated = 0;
    if (!append) {
        lumo_textfield_free_runs(player, field);
        const lumo_char16 *out = nullptr;
        int32_t out_length = 0;
        if (translate(player, field, text, length, 0, &out, &out_length) && out != nullptr) {
            source = out;
            // A negative length from the host counts as empty, so the allocation and the copy
            // below never see one.
            count = LUMO_MAX(out_length, 0);
            translated = 1;
        }
    }
    // A copy, so that the resolved font goes into the run and the field's default format stays as
    // it was.
    TextFormatRecord format = field->format;
    lumo_resolve_format_font(player, &format);
    // Without a face name or without characters no run is made, and after a replace the field then
    // has an empty list.
    if (format.font_name != 0 && count > 0) {
        TextRun *run = new_run(player, &format, count);
        memcpy(run->chars, source, (size_t)count * sizeof(lumo_char16));
        run->count = count;
        append_run(field, run);
    }
    // Only now is the translated text free to go, as the run holds its own copy.
    if (translated) lumo_free_textfield_translation(player, source, count);
    field->selection_shown = 0;
    // Read after the run is linked, so that an append puts the caret behind the new characters.
    field->caret = append ? lumo_textfield_length(field) : 0;
    if (!append) field->selection_begin = field->selection_end = 0;
    lumo_textfield_relayout(player, field);
}

// ---- entities ----

static int32_t digit_value(lumo_char16 u, int32_t base) {
    // A letter always gets its value 10 to 15 first and the base test then refuses it: 'a' is 10
    // in base 16 but -1 in base 10.
    int32_t v = -1;
    if (u >= '0' && u <= '9') v = u - '0';
    else if (u >= 'a' && u <= 'f') v = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F') v = u - 'A' + 10;
    return v < base ? v : -1;
}

// The text begins after the '&' and out must have room for two units. The result is the number of
// units used, the ';' included, or 0 when the text is no entity and the '&' stands for itself. For
// "amp;" it is 4 with one unit written.
int32_t lumo_html_decode_entity(const lumo_char16 *text, int32_t available, lumo_char16 *out, int32_t *out_count) {
    *out_count = 0;
    int32_t length = -1;
    for (int32_t i = 0; i < LUMO_MIN(available, (int32_t)ENTITY_NAME_MAX); i++) {
        if (text[i] == ';') {
            length = i;
            break;
        }
    }
    // Covers both a missing ';' within the window and an empty name, as in "&;".
    if (length <= 0) return 0;
    static const struct {
        const char *name;
        lumo_char16 unit;
    } k_named[] = {{"lt", 0x3C}, {"gt", 0x3E}, {"amp", 0x26}, {"quot", 0x22}, {"apos", 0x27}, {"nbsp", 0xA0}};
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(k_named); i++) {
        if (lumo_utf8_equals_utf16(k_named[i].name, -1, text, length) == 0) {
            out[0] = k_named[i].unit;
            *out_count = 1;
            return length + 1;
        }
    }
    // A number, decimal or after an 'x' hexadecimal, with or without the '#' that HTML puts before it.
    int32_t base = 10, start = text[0] == '#' ? 1 : 0;
    // For "#x41;" start moves past the '#' and the 'x', the digits give 0x41, and the result is 5
    // units used for one 'A'.
    if (start < length && (text[start] == 'x' || text[start] == 'X')) {
        base = 16;
        start++;
    } else if (start >= length || digit_value(text[start], 10) < 0) {
        // Names that are not in the table, such as "copy", end here, as does a lone '#'.
        return 0;
    }
    // At least one digit, read up to the first that is not one; code points past Unicode are no entity.
    uint64_t value = 0;
    int32_t digits = 0;
    for (int32_t i = start; i < length; i++) {
        int32_t d = digit_value(text[i], base);
        if (d < 0) break;
        value = value * (uint64_t)base + (uint64_t)d;
        // Tested at every digit, so the value cannot grow until it overflows.
        if (value > 0x10FFFF) return 0;
        digits++;
    }
    // NUL and the surrogate halves are no characters: such a reference stays as the text it stands in.
    if (digits == 0 || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (value > 0xFFFF) {
        // Above 0xFFFF the code point becomes a surrogate pair. For U+1F600, v is 0xF600: the
        // upper ten bits are 0x3D and give 0xD83D, the lower ten are 0x200 and give 0xDE00.
        uint32_t v = (uint32_t)value - 0x10000;
        out[0] = (lumo_char16)(0xD800 + (v >> 10));
        out[1] = (lumo_char16)(0xDC00 + (v & 0x3FF));
        *out_count = 2;
    } else {
        out[0] = (lumo_char16)value;
        *out_count = 1;
    }
    return length + 1;
}

// ---- restrict patterns ----

// One item of a pattern at *i: a unit, an escaped unit or "\u" and four hexadecimal digits; -1 for a
// final '\', which stands for nothing.
static int32_t restrict_item(const uint16_t *p, int32_t length, int32_t *i) {
    // The caller must make sure that *i is below length. The index moves past what was read, so
    // repeated calls walk the pattern.
    uint32_t u = p[(*i)++];
    if (u != '\\') return (int32_t)u;
    if (*i >= length) return -1;
    u = p[(*i)++];
    if (u == 'u' && *i + 4 <= length) {
        int32_t value = 0;
        for (int32_t k = 0; k < 4; k++) {
            int32_t d = digit_value(p[*i + k], 16);
            // The index still stands just after the 'u', so the units that failed as digits are
            // read again as items of their own.
            if (d < 0) return 'u';
            value = value * 16 + d;
        }
        *i += 4;
        return value;
    }
    // An escaped '^', '-' or '\' comes back as a plain unit, which is how a pattern can name these
    // characters.
    return (int32_t)u;
}

// The first unit of the pattern is its length and the characters follow. No pattern allows
// everything, while a pattern of length 0 allows nothing.
int32_t lumo_textfield_restrict_allows(uint32_t code, const uint16_t *pattern) {
    if (pattern == nullptr) return 1;
    int32_t length = pattern[0];
    const uint16_t *p = pattern + 1;
    // The last item that contains the code decides. With "A-Z^Q", 'B' is allowed by the range,
    // while 'Q' is allowed by it and then refused after the '^'. A leading '^' makes the starting
    // answer yes, so "^a" refuses 'a' and allows the rest.
    int32_t answer = length > 0 && p[0] == '^', allow = 1;
    int32_t i = 0;
    while (i < length) {
        if (p[i] == '^') {
            allow = !allow;
            i++;
            continue;
        }
        int32_t first = restrict_item(p, length, &i), last = first;
        // A '-' makes a range only when something follows it. In "a-" it is the last unit and
        // becomes an item of its own, so both 'a' and '-' are allowed.
        if (i + 1 < length && p[i] == '-') {
            i++;
            int32_t end = restrict_item(p, length, &i);
            if (end >= 0) last = end;
        }
        // A range written backwards, such as "z-a", contains no code and changes nothing.
        if (first >= 0 && (int32_t)code >= first && (int32_t)code <= last) answer = allow;
    }
    return answer;
}

// ---- HTML ----

typedef struct HtmlTextBuilder {
    // Line feeds owed but not yet written. They wait here so that they can share a run with the
    // text that follows them.
    int32_t pending_breaks;
    // Set at the start of the text and, with lumo_behavior_paragraphs, after an outermost
    // paragraph closes; text and breaks clear it. While it is set, a <p> needs no line feed before
    // it.
    int32_t at_line_start;
    int32_t paragraph_depth;
    Lumo *player;
    // The format in force at the position. Each element changes it in place and puts the earlier
    // one back when it ends.
    TextFormatRecord format;
    const lumo_char16 *position;
    const lumo_char16 *end;
    TextFieldState *field;     // the runs are built on the field
    TextRun **tail;            // where the next run goes
    // Units added so far, an image counting as one.
    int32_t total;
    int32_t depth;             // elements open
    int32_t stopped;           // nested too deep: the rest of the input is dropped
} HtmlTextBuilder;

// The stopped flag is part of the test so that the content loops of all open elements end in turn
// once the depth limit is hit.
static inline int32_t at_end(const HtmlTextBuilder *b) { return b->stopped || b->position >= b->end; }

static void skip_spaces(HtmlTextBuilder *b) {
    while (b->position < b->end && lumo_is_unicode_space(*b->position)) b->position++;
}

static void lumo_html_resolve_font(HtmlTextBuilder *b) { lumo_resolve_format_font(b->player, &b->format); }

// A run of the pending line feeds and the text (entities decoded, or taken literally), when the format
// has a font name and there is something to add.
static void lumo_html_append_text(HtmlTextBuilder *b, const lumo_char16 *text, int32_t length, int32_t literal) {
    // Without a face name the text is dropped, but the pending line feeds stay owed.
    if (b->format.font_name == 0 || (b->pending_breaks == 0 && length == 0)) return;
    // Large enough, because an entity takes more units than it yields: the shortest that gives a
    // surrogate pair, "&65536;", takes seven.
    int32_t capacity = b->pending_breaks + length;
    TextRun *run = new_run(b->player, &b->format, capacity);
    int32_t n = 0;
    for (int32_t i = 0; i < b->pending_breaks; i++) run->chars[n++] = LF;
    for (int32_t i = 0; i < length; i++) {
        if (!literal && text[i] == '&') {
            lumo_char16 units[2];
            int32_t count;
            // The count handed over ends with this stretch of text, so an entity is not read
            // across a '<'.
            int32_t used = lumo_html_decode_entity(text + i + 1, length - i - 1, units, &count);
            if (used > 0) {
                for (int32_t k = 0; k < count; k++) run->chars[n++] = units[k];
                // This skips the name and the ';'; the loop's own step skips the '&'.
                i += used;
                continue;
            }
        }
        run->chars[n++] = text[i];
    }
    run->count = n;
    b->pending_breaks = 0;
    *b->tail = run;
    b->tail = &run->next;
    b->total += n;
}

static void append_literal(HtmlTextBuilder *b, const char *text) {
    lumo_char16 units[32];
    int32_t n = 0;
    // At most 31 units are taken, so the text always fits the buffer. It is passed on as literal,
    // so an '&' in it would not be decoded.
    for (; text[n] != 0 && n < 31; n++) units[n] = (lumo_char16)(uint8_t)text[n];
    lumo_html_append_text(b, units, n, 1);
}

static void emit_pending(HtmlTextBuilder *b) {
    // The line feeds take the format in force at the call, so this has to run before an element
    // changes the format or restores it.
    if (b->pending_breaks > 0) lumo_html_append_text(b, nullptr, 0, 1);
}

// Text up to the next '<'.
static void read_text(HtmlTextBuilder *b) {
    const lumo_char16 *start = b->position;
    while (b->position < b->end && *b->position != '<') b->position++;
    lumo_html_append_text(b, start, (int32_t)(b->position - start), 0);
    b->at_line_start = 0;
}

// A short name or value copied into a terminated buffer (longer ones are cut).
typedef struct HtmlWord {
    // Sized for the longest of the limits, plus a terminator; the limit passed to word_add must
    // not exceed ATTRIBUTE_VALUE_MAX.
    lumo_char16 text[ATTRIBUTE_VALUE_MAX + 1];
    int32_t length;
} HtmlWord;

static void word_add(HtmlWord *w, lumo_char16 u, int32_t limit) {
    if (w->length < limit) w->text[w->length++] = u;
    // Written on every call, also when the unit was dropped, because the face name and image
    // lookups read the text up to its terminator.
    w->text[w->length] = 0;
}

static lumo_char16 ascii_lower(lumo_char16 u) { return u >= 'A' && u <= 'Z' ? (lumo_char16)(u + ('a' - 'A')) : u; }

// A name or keyword, ignoring ASCII case.
static int32_t word_is(const HtmlWord *w, const char *text) {
    int32_t i = 0;
    for (; text[i] != 0; i++)
        if (i >= w->length || ascii_lower(w->text[i]) != ascii_lower((lumo_char16)(uint8_t)text[i])) return 0;
    // The whole word has to match: "br" is not taken for "b", though it begins with it.
    return i == w->length;
}

static double word_number(const HtmlWord *w) {
    double value = 0.0;
    // Text that is no number, or one that is not finite, counts as 0, so no infinity or NaN gets
    // into a format.
    if (!lumo_parse_decimal_number(w->text, w->length, nullptr, &value, 1) || !isfinite(value)) return 0.0;
    return value;
}

static int32_t word_integer(const HtmlWord *w, int32_t start) {
    int64_t value = 0;
    int32_t negative = 0, i = start;
    if (i < w->length && (w->text[i] == '-' || w->text[i] == '+')) negative = w->text[i++] == '-';
    // Reading stops at the first unit that is not a digit, so "12px" gives 12 and a word without
    // digits gives 0. The value is held at 2147483647, which keeps both it and its negative within
    // 32 bits.
    for (; i < w->length && w->text[i] >= '0' && w->text[i] <= '9'; i++) {
        value = value * 10 + (w->text[i] - '0');
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    return (int32_t)(negative ? -value : value);
}

static int16_t clamp16(int32_t v) { return (int16_t)LUMO_MAX(LUMO_MIN(v, 32767), -32768); }

// The image of a name in the player's named-image table (sorted by name).
static BitmapDef *named_image(Lumo *player, const HtmlWord *name) {
    // A binary search that compares case as well and needs the table sorted in the order of
    // lumo_wcscmp.
    uint32_t low = 0, high = player->bitmap_export_count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        int32_t order = lumo_wcscmp(player->bitmap_exports[middle].name, name->text);
        if (order == 0) return (BitmapDef *)player->bitmap_exports[middle].bitmap;
        if (order < 0) low = middle + 1;
        else high = middle;
    }
    return nullptr;
}

// Text attributes change the builder's format, which the element restores at its end; those of
// <img> only fill in the image. Unknown tags, names and keywords change nothing.
static void apply_attribute(HtmlTextBuilder *b, const HtmlWord *tag, const HtmlWord *name, const HtmlWord *value,
                            TextImage *image, int32_t *image_known, int32_t *image_named) {
    TextFormatRecord *f = &b->format;
    if (word_is(tag, "font")) {
        if (word_is(name, "face")) {
            f->font_name = lumo_text_face_name(b->player, value->text);
            // The font depends on the face, so it is looked up again at once; color and size do
            // not take part in the lookup.
            lumo_html_resolve_font(b);
        } else if (word_is(name, "color")) {
            uint32_t color = 0;
            // Each hexadecimal digit shifts the earlier ones up by four bits, so "#FF8000" gives
            // 0xFF8000. Reading stops at the first other unit, an empty value gives 0, and the
            // mask keeps the last six digits of a longer one.
            for (int32_t i = value->length > 0 && value->text[0] == '#' ? 1 : 0; i < value->length; i++) {
                int32_t d = digit_value(value->text[i], 16);
                if (d < 0) break;
                color = (color << 4) | (uint32_t)d;
            }
            f->color = color & 0xFFFFFF;
        } else if (word_is(name, "size")) {
            // A sign makes the size relative to the one inherited: inside size 12, "+2" gives 14
            // and "-2" gives 10, while "14" replaces it. The start index 1 skips the sign.
            if (value->length > 0 && value->text[0] == '+') f->size += (float)word_integer(value, 1);
            else if (value->length > 0 && value->text[0] == '-') f->size -= (float)word_integer(value, 1);
            else f->size = (float)word_integer(value, 0);
        } else if (word_is(name, "letterSpacing")) {
            f->letter_spacing = (float)word_number(value);
        }
    } else if (word_is(tag, "p")) {
        if (word_is(name, "align")) {
            if (word_is(value, "left")) f->align = 0;
            else if (word_is(value, "right")) f->align = 1;
            else if (word_is(value, "center")) f->align = 2;
            else if (word_is(value, "justify")) f->align = 3;
        }
    } else if (word_is(tag, "textformat")) {
        if (word_is(name, "blockindent")) f->block_indent = (float)word_number(value);
        else if (word_is(name, "indent")) f->indent = (float)word_number(value);
        else if (word_is(name, "leading")) f->leading = (float)word_number(value);
        else if (word_is(name, "leftmargin")) f->left_margin = (float)word_number(value);
        else if (word_is(name, "rightmargin")) f->right_margin = (float)word_number(value);
        else if (word_is(name, "tabstops")) {
            // Comma-separated integers; an item holding more than one number is skipped.
            f->tab_stop_count = 0;
            int32_t i = 0;
            // The <= lets the last item, which no comma ends, go through the same steps. "50,100
            // 2,200" gives the stops 50 and 200, because the middle item holds two numbers. An
            // empty value only clears the list, and at most 16 stops are kept.
            while (i <= value->length && f->tab_stop_count < 16) {
                int32_t numbers = 0, in_number = 0;
                int64_t number = 0;
                for (; i < value->length && value->text[i] != ','; i++) {
                    lumo_char16 u = value->text[i];
                    if (u >= '0' && u <= '9') {
                        if (!in_number) numbers++;
                        in_number = 1;
                        // Held at 65535 so that the cast to the 16-bit stop below loses nothing.
                        number = LUMO_MIN(number * 10 + (u - '0'), (int64_t)65535);
                    } else {
                        in_number = 0;
                    }
                }
                if (numbers == 1) f->tab_stops[f->tab_stop_count++] = (uint16_t)number;
                i++;
            }
        }
    } else if (word_is(tag, "img")) {
        if (word_is(name, "src")) {
            *image_named = 1;
            image->bitmap = named_image(b->player, value);
            *image_known = image->bitmap != nullptr;
            // The replacement text is written while the attributes are still being read;
            // image_known stays 0, so the element adds no image run later.
            if (!*image_known) append_literal(b, "<img unknown>");
        } else if (word_is(name, "align")) {
            if (word_is(value, "left")) image->align = -1;
            else if (word_is(value, "right")) image->align = 1;
        } else if (word_is(name, "valign")) {
            if (word_is(value, "top")) image->valign = -1;
            else if (word_is(value, "bottom")) image->valign = 1;
            else if (word_is(value, "middle")) image->valign = 0;
        } else if (word_is(name, "smoothing")) {
            if (word_is(value, "smooth") || word_is(value, "on")) image->smoothing = 0;
            else if (word_is(value, "nearest") || word_is(value, "off")) image->smoothing = 1;
        } else if (word_is(name, "vspace")) image->vspace = clamp16(word_integer(value, 0));
        else if (word_is(name, "hspace")) image->hspace = clamp16(word_integer(value, 0));
        else if (word_is(name, "voffset")) image->voffset = clamp16(word_integer(value, 0));
        else if (word_is(name, "hoffset")) image->hoffset = clamp16(word_integer(value, 0));
        else if (word_is(name, "width")) image->width = clamp16(word_integer(value, 0));
        else if (word_is(name, "height")) image->height = clamp16(word_integer(value, 0));
    }
}

// Attributes up to the tag's '>' (which is passed).
static void read_attributes(HtmlTextBuilder *b, const HtmlWord *tag, TextImage *image, int32_t *image_known,
                            int32_t *image_named) {
    for (;;) {
        skip_spaces(b);
        if (b->position >= b->end) return;
        lumo_char16 u = *b->position;
        if (u == '>') {
            b->position++;
            return;
        }
        // A '/' is passed over and does not close the element; br, sbr and img have no content in
        // any case.
        if (u == '/') {
            b->position++;
            continue;
        }
        HtmlWord name;
        name.length = 0;
        name.text[0] = 0;
        // The '=' must follow the name directly: a name stopped by a space is dropped as one
        // without a value. A '=' with no name before it still has its value read, but the empty
        // name matches no attribute.
        while (b->position < b->end) {
            u = *b->position;
            if (u == '=' || u == '/' || u == ' ' || u == '>') break;
            word_add(&name, u, ATTRIBUTE_NAME_MAX);
            b->position++;
        }
        if (b->position >= b->end || *b->position != '=') {
            // A name without a value is ignored; what stopped it is read next.
            if (name.length == 0 && b->position < b->end && !lumo_is_unicode_space(*b->position)) b->position++;
            continue;
        }
        b->position++;
        HtmlWord value;
        value.length = 0;
        value.text[0] = 0;
        if (b->position < b->end && (*b->position == '"' || *b->position == '\'')) {
            // The value ends only at the same kind of quote, so it may hold spaces, '>' and the
            // other quote. Units past the limit are dropped but still passed over.
            lumo_char16 quote = *b->position++;
            while (b->position < b->end && *b->position != quote) word_add(&value, *b->position++, ATTRIBUTE_VALUE_MAX);
            if (b->position < b->end) b->position++;
        } else {
            while (b->position < b->end) {
                u = *b->position;
                // A value that contains a '/' needs quotes, because an unquoted one ends there.
                if (lumo_is_unicode_space(u) || u == '>' || u == '/') break;
                word_add(&value, u, ATTRIBUTE_VALUE_MAX);
                b->position++;
            }
        }
        // Attributes take effect in the order they are written: a repeated color replaces the
        // first, while two sizes of "+2" add up to 4.
        apply_attribute(b, tag, &name, &value, image, image_known, image_named);
    }
}

// Declared ahead because content and elements call each other.
static void lumo_parse_html_text(HtmlTextBuilder *b);

// Text and child elements up to an end tag ('<' then '/'); 1 when an end tag stopped it, with the
// position at its '/'.
static int32_t lumo_html_parse_content(HtmlTextBuilder *b) {
    while (!at_end(b)) {
        if (*b->position != '<') {
            read_text(b);
            continue;
        }
        b->position++;
        // Spaces between the '<' and the name or '/' are allowed.
        skip_spaces(b);
        if (b->position < b->end && *b->position == '/') return 1;
        lumo_parse_html_text(b);
    }
    return 0;
}

// An element, entered after its '<'.
static void lumo_parse_html_text(HtmlTextBuilder *b) {
    // Tested before the depth is raised or the format touched, so this return has nothing to undo.
    // It also bounds the recursion: the element that would be number 65 is refused.
    if (b->depth >= HTML_DEPTH_MAX) {
        lumo_report(b->player, LUMO_WARNING_UNSUPPORTED, "HTML text nested deeper than %d elements; the rest is dropped",
                    (int32_t)HTML_DEPTH_MAX);
        b->stopped = 1;
        return;
    }
    b->depth++;
    TextFormatRecord saved = b->format;
    HtmlWord tag;
    tag.length = 0;
    tag.text[0] = 0;
    // The name ends before the '/' of a self-closing tag too ("<br/>").
    while (b->position < b->end && !lumo_is_unicode_space(*b->position) && *b->position != '>' &&
           *b->position != '/')
        word_add(&tag, *b->position++, TAG_NAME_MAX);
    int32_t is_p = word_is(&tag, "p"), is_break = word_is(&tag, "br") || word_is(&tag, "sbr");
    int32_t is_img = word_is(&tag, "img");
    // Paragraphs and breaks let line feeds gather, so "<br><br>" followed by text makes one run.
    // Other elements write them now, so that they keep the format outside the element.
    if (!is_p && !is_break) emit_pending(b);
    TextImage image;
    memset(&image, 0, sizeof image);
    // -1 marks a size that was not given; a negative width or height in the tag is therefore also
    // replaced by that of the bitmap.
    image.width = image.height = -1;
    image.hspace = image.vspace = 8;
    int32_t image_known = 0, image_named = 0;
    if (is_p) {
        b->paragraph_depth++;
        // The behavior flag chooses where paragraphs break. When it is 0, "<p>a</p><p>b</p>" gives
        // "a", a line feed and "b", as the break comes before the second paragraph. Otherwise the
        // break comes after each outermost paragraph, so a line feed also follows "b".
        if (!lumo_behavior_paragraphs && !b->at_line_start) b->pending_breaks++;
    } else if (is_break) {
        // The line feed waits for a next run or for the end of an enclosing element; after "a<br>"
        // at the top level neither comes, and it adds nothing.
        b->pending_breaks++;
        b->at_line_start = 0;
    } else if (word_is(&tag, "b") || word_is(&tag, "i") || word_is(&tag, "u")) {
        lumo_char16 letter = ascii_lower(tag.text[0]);
        if (letter == 'b') b->format.bold = 1;
        else if (letter == 'i') b->format.italic = 1;
        else b->format.underline = 1;
        // Bold and italic are part of the font lookup, so the font has to follow them.
        lumo_html_resolve_font(b);
    }
    read_attributes(b, &tag, &image, &image_known, &image_named);

    if (is_img) {
        if (image_known) {
            if (image.width < 0) image.width = clamp16(image.bitmap->width);
            if (image.height < 0) image.height = clamp16(image.bitmap->height);
            emit_pending(b);
            // Capacity 0 makes a run without characters; its count is set to 1, so the image takes
            // one place in the text.
            TextRun *run = new_run(b->player, &b->format, 0);
            run->format.font = nullptr;
            run->format.leading = 0.0f;
            run->count = 1;
            run->image = image;
            *b->tail = run;
            b->tail = &run->next;
            b->total += 1;
        }
    } else if (!is_break && lumo_html_parse_content(b)) {
        // At the end tag's '/': compare its name with this element's.
        b->position++;
        skip_spaces(b);
        int32_t k = 0;
        // Compares the end tag's name with the element's own, ignoring ASCII case, and stops at
        // the first difference.
        while (k < tag.length && b->position < b->end && ascii_lower(*b->position) == ascii_lower(tag.text[k])) {
            b->position++;
            k++;
        }
        // The '>' or the end of the input must come right after the full name. Without this test
        // "</br>" would close a <b>.
        int32_t closed = k == tag.length && (b->position >= b->end || *b->position == '>');
        if (closed && is_p) {
            b->paragraph_depth--;
            // Only the outermost paragraph ends the line, so nested ones that close together add a
            // single line feed.
            if (lumo_behavior_paragraphs && b->paragraph_depth == 0) {
                b->pending_breaks++;
                b->at_line_start = 1;
            }
        } else if (!closed) {
            append_literal(b, " BAD HTML ");
        }
        if (b->position < b->end) b->position++;
        // Written before the format is restored, so line feeds left at the end of the element keep
        // its format.
        emit_pending(b);
    }
    (void)image_named;
    // Undoes the changes of the tag and its attributes. The element ends here even when its end
    // tag did not match or the input ran out.
    b->format = saved;
    b->depth--;
}

// Unlike the plain setter, this has no shortcut for the same text: the runs are always freed and
// built again, and the caret goes back to 0.
void lumo_textfield_set_html_text(Lumo *player, TextFieldState *field, const lumo_char16 *text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    lumo_textfield_reset_edit(field);
    lumo_textfield_free_runs(player, field);
    const lumo_char16 *source = text;
    int32_t count = length, translated = 0;
    const lumo_char16 *out = nullptr;
    int32_t out_length = 0;
    if (translate(player, field, text, length, 1, &out, &out_length) && out != nullptr) {
        source = out;
        count = LUMO_MAX(out_length, 0);
        translated = 1;
    }
    HtmlTextBuilder b;
    memset(&b, 0, sizeof b);
    b.player = player;
    b.field = field;
    // The list was emptied above, so the first run is linked straight into the field and later
    // ones behind it without a walk.
    b.tail = &field->runs;
    // A copy, so the tags do not change the field's default format.
    b.format = field->format;
    lumo_html_resolve_font(&b);
    // A paragraph that opens the text therefore gets no line feed before it.
    b.at_line_start = 1;
    b.position = source;
    b.end = source + count;
    while (!at_end(&b)) {
        if (*b.position != '<') {
            read_text(&b);
            continue;
        }
        b.position++;
        skip_spaces(&b);
        if (b.position < b.end && *b.position == '/') break;  // an end tag at the top level ends the parse
        lumo_parse_html_text(&b);
    }
    // Freed only after the parse, because the position and end pointers run over this text; the
    // runs hold copies.
    if (translated) lumo_free_textfield_translation(player, source, count);
    field->caret = 0;
    field->selection_begin = field->selection_end = 0;
    field->selection_shown = 0;
    // Comes last, after the runs, caret and selection have their new values.
    lumo_textfield_relayout(player, field);
}
