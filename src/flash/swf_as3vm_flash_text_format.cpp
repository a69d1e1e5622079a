// flash.text natives of the value classes: TextFormat (a character format with every field unsettable)
// and Font (a view on a movie font of the dictionary).
//
// A TextFormat's payload has the layout of TextFormatRecord; its first word, the resolved font there, is
// unused here: the tabStops Array lives in hidden slot 0, where the collector sees it. Unset floats hold the
// quiet NaN 0x7FC00000, an unset colour 0x80000000, an unset alignment 4 and unset flags 2.
#include <math.h>
#include <string.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_native.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_font.h"

// Gives scripts access to text format records and to movie fonts. TextFormat natives work directly
// on the record in the receiver's payload: getters turn unset markers into null or a default, and
// setters preload the marker, parse the argument over it and store what results. Shared helpers
// serve the float and flag properties by field offset, with macros generating the native pairs.
// Font objects hold a pointer to a font definition, taken from vm->pending_definition during
// construction or written directly by enumerateFonts. Parsing may run script, so receivers are
// looked up again afterwards.
enum {
    TEXT_FORMAT_UNSET_COLOR = (int32_t)0x80000000u,
    TEXT_FORMAT_UNSET_ALIGN = 4,
    TEXT_FORMAT_UNSET_FLAG = 2,
    KEYWORD_CENTER = 56,
    KEYWORD_JUSTIFY = 57,
    KEYWORD_LEFT = 58,
    KEYWORD_RIGHT = 59,
    KEYWORD_DEVICE = 123,
    KEYWORD_EMBEDDED = 124,
    KEYWORD_BOLD = 125,
    KEYWORD_BOLD_ITALIC = 126,
    KEYWORD_ITALIC = 127,
    KEYWORD_REGULAR = 128,
    NO_KEYWORD = 0x7FFFFFFF,
};

// The record is stored inside the object, after the payload offset and within 128 bytes. A field
// added to TextFormatRecord that breaks this limit stops the build here.
static_assert(sizeof(TextFormatRecord) <= 128 - AS3_PAYLOAD_OFFSET, "a TextFormat holds a format record");

// Copies the bit pattern instead of computing a NaN, so the stored marker has exactly these bits.
static float unset_float(void) {
    uint32_t bits = 0x7FC00000u;
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

static As3Value answer(As3NativeCall *call, As3Value value) { return *call->result = value; }
static As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }
static As3Value keyword(As3NativeCall *call, int32_t code) { return answer(call, call->vm->well_known_strings[code]); }

// The receiver's format, or null after TypeError (a receiver without the payload).
static TextFormatRecord *self_format(As3NativeCall *call) {
    // On null the TypeError has already been raised, so callers just return AS3_NONE and must not
    // throw again.
    uint8_t *payload = lumo_as3_payload(call->argv[0], (uint32_t)sizeof(TextFormatRecord));
    if (payload == nullptr) type_error(call);
    return (TextFormatRecord *)payload;
}

// The alignment of a keyword code, or -1.
static int32_t align_of_keyword(uint32_t code) {
    switch (code) {
    case KEYWORD_LEFT: return 0;
    case KEYWORD_RIGHT: return 1;
    case KEYWORD_CENTER: return 2;
    case KEYWORD_JUSTIFY: return 3;
    default: return -1;
    }
}

AS3_NATIVE(as3_TextFormat_construct) {
    // Checks the receiver before any argument is converted, so a wrong receiver fails without
    // running conversion code.
    if (self_format(call) == nullptr) return AS3_NONE;
    float nan = unset_float();
    As3Value font = 0, url = 0, target = 0;
    // These presets are the unset markers; an argument that is not supplied leaves its marker in
    // place, and the record then takes it over without a separate test.
    float size = nan, left = nan, right = nan, indent = nan, leading = nan;
    uint32_t color = (uint32_t)TEXT_FORMAT_UNSET_COLOR, bold = 2, italic = 2, underline = 2, align = NO_KEYWORD;
    if (as3vm_parse_args(call, "?!I!F!u!b!b!b!s!s!K!F!F!F!F", &font, &size, &color, &bold, &italic, &underline, &url,
                         &target, &align, &left, &right, &indent, &leading))
        return type_error(call);
    TextFormatRecord *f = self_format(call);  // read again: unpacking may have run script
    memset(f, 0, sizeof *f);
    f->font_name = font;
    f->size = size;
    f->color = color;
    f->bold = (uint8_t)bold;
    f->italic = (uint8_t)italic;
    f->underline = (uint8_t)underline;
    // An unrecognised alignment word becomes unset here, whereas the align setter answers it with
    // a TypeError.
    int32_t a = align_of_keyword(align);
    f->align = (uint8_t)(a < 0 ? TEXT_FORMAT_UNSET_ALIGN : a);
    f->left_margin = left;
    f->right_margin = right;
    f->indent = indent;
    f->leading = leading;
    // These fields have no constructor argument, and the zeros left by memset would count as real
    // values (0 spacing, false), so they are marked unset explicitly.
    f->block_indent = f->letter_spacing = nan;
    f->bullet = f->kerning = TEXT_FORMAT_UNSET_FLAG;
    // The tab stop count is already zero from the memset; clearing the slot keeps the
    // script-visible Array in step with it.
    as3vm_store_slot(call->vm, call->argv[0], 0, AS3_NULL);
    return answer(call, AS3_UNDEFINED);
}

AS3_NATIVE(as3_TextFormat_get_align) {
    TextFormatRecord *f = self_format(call);
    if (f == nullptr) return AS3_NONE;
    // Indexed by the stored alignment, so the order must match align_of_keyword. The fifth entry
    // serves the unset value 4, which therefore reads as left rather than null; larger values are
    // clamped to it.
    static const int32_t codes[] = {KEYWORD_LEFT, KEYWORD_RIGHT, KEYWORD_CENTER, KEYWORD_JUSTIFY, KEYWORD_LEFT};
    return keyword(call, codes[f->align <= 4 ? f->align : 4]);
}

AS3_NATIVE(as3_TextFormat_set_align) {
    if (self_format(call) == nullptr) return AS3_NONE;
    uint32_t code = NO_KEYWORD;
    if (as3vm_parse_args(call, "!K", &code)) return type_error(call);
    // NO_KEYWORD still in place means no word was given, which unsets the alignment. A word that
    // was given but is not an alignment yields -1 and is refused before the record is touched.
    int32_t a = code == NO_KEYWORD ? TEXT_FORMAT_UNSET_ALIGN : align_of_keyword(code);
    if (a < 0) return type_error(call);
    self_format(call)->align = (uint8_t)a;
    return answer(call, AS3_UNDEFINED);
}

// ---- the seven floats ----

static As3Value get_float(As3NativeCall *call, size_t offset) {
    TextFormatRecord *f = self_format(call);
    if (f == nullptr) return AS3_NONE;
    float value;
    // The field is reached by byte offset, so memcpy moves the value without needing a typed
    // pointer to it.
    memcpy(&value, (uint8_t *)f + offset, sizeof value);
    // Any NaN counts as unset, not just the marker's bit pattern.
    if (isnan(value)) return answer(call, AS3_NULL);
    return answer(call, lumo_make_number(call->vm, (double)value));
}

static As3Value set_float(As3NativeCall *call, size_t offset) {
    if (self_format(call) == nullptr) return AS3_NONE;
    float value = unset_float();
    if (as3vm_parse_args(call, "!F", &value)) return type_error(call);
    // The payload is fetched after parsing, not kept from the check above, because converting the
    // argument may have run script.
    memcpy((uint8_t *)self_format(call) + offset, &value, sizeof value);
    return answer(call, AS3_UNDEFINED);
}

// Defines one getter and one setter for a float property. Property and field are separate
// parameters because their spellings differ, as in blockIndent and block_indent; the field must be
// a float, since the helpers copy that many bytes.
#define TEXT_FORMAT_FLOAT(property, field)                                                                   \
    AS3_NATIVE(as3_TextFormat_get_##property) { return get_float(call, offsetof(TextFormatRecord, field)); } \
    AS3_NATIVE(as3_TextFormat_set_##property) { return set_float(call, offsetof(TextFormatRecord, field)); }
TEXT_FORMAT_FLOAT(blockIndent, block_indent)
TEXT_FORMAT_FLOAT(indent, indent)
TEXT_FORMAT_FLOAT(leading, leading)
TEXT_FORMAT_FLOAT(leftMargin, left_margin)
TEXT_FORMAT_FLOAT(rightMargin, right_margin)
TEXT_FORMAT_FLOAT(letterSpacing, letter_spacing)
TEXT_FORMAT_FLOAT(size, size)

// ---- the five flags ----

static As3Value get_flag(As3NativeCall *call, size_t offset) {
    TextFormatRecord *f = self_format(call);
    if (f == nullptr) return AS3_NONE;
    uint8_t value = *((uint8_t *)f + offset);
    // Only 0 and 1 are booleans; the unset marker 2 reads as null and never reaches the two-value
    // lookup below.
    if (value > 1) return answer(call, AS3_NULL);
    return answer(call, as3_boolean_values[value]);
}

static As3Value set_flag(As3NativeCall *call, size_t offset) {
    if (self_format(call) == nullptr) return AS3_NONE;
    uint32_t value = TEXT_FORMAT_UNSET_FLAG;
    if (as3vm_parse_args(call, "!b", &value)) return type_error(call);
    *((uint8_t *)self_format(call) + offset) = (uint8_t)value;
    return answer(call, AS3_UNDEFINED);
}

// The property name doubles as the field name here, so a flag added to this list needs a one-byte
// record field spelled the same way.
#define TEXT_FORMAT_FLAG(property)                                                                          \
    AS3_NATIVE(as3_TextFormat_get_##property) { return get_flag(call, offsetof(TextFormatRecord, property)); } \
    AS3_NATIVE(as3_TextFormat_set_##property) { return set_flag(call, offsetof(TextFormatRecord, property)); }
TEXT_FORMAT_FLAG(bold)
TEXT_FORMAT_FLAG(bullet)
TEXT_FORMAT_FLAG(italic)
TEXT_FORMAT_FLAG(kerning)
TEXT_FORMAT_FLAG(underline)

// ---- colour, font and tab stops ----

AS3_NATIVE(as3_TextFormat_get_color) {
    TextFormatRecord *f = self_format(call);
    if (f == nullptr) return AS3_NONE;
    if (f->color == (uint32_t)TEXT_FORMAT_UNSET_COLOR) return answer(call, AS3_NULL);
    // The colour is widened from its unsigned form, so values with the top bit set stay positive:
    // 0xFFFFFFFF reads as 4294967295.
    return answer(call, lumo_make_number(call->vm, (double)f->color));
}

AS3_NATIVE(as3_TextFormat_set_color) {
    if (self_format(call) == nullptr) return AS3_NONE;
    uint32_t color = (uint32_t)TEXT_FORMAT_UNSET_COLOR;
    if (as3vm_parse_args(call, "!u", &color)) return type_error(call);
    self_format(call)->color = color;
    return answer(call, AS3_UNDEFINED);
}

AS3_NATIVE(as3_TextFormat_get_font) {
    TextFormatRecord *f = self_format(call);
    if (f == nullptr) return AS3_NONE;
    // The default name is only answered, not stored, so the record's font stays unset after a
    // read.
    if (f->font_name == 0) return answer(call, lumo_new_string_utf8z(call->vm, "Times New Roman"));
    return answer(call, f->font_name);
}

AS3_NATIVE(as3_TextFormat_set_font) {
    if (self_format(call) == nullptr) return AS3_NONE;
    As3Value name = 0;
    if (as3vm_parse_args(call, "I", &name)) return type_error(call);
    self_format(call)->font_name = name;
    return answer(call, AS3_UNDEFINED);
}

// Keeps the Array, then copies its first sixteen elements as tab stops, each through ToInt32 (a conversion
// may run script that shrinks the Array, so its length is read again every time).
AS3_NATIVE(as3_TextFormat_set_tabStops) {
    if (self_format(call) == nullptr) return AS3_NONE;
    As3Value array = 0;
    if (as3vm_parse_args(call, "A", &array)) return type_error(call);
    As3Vm *vm = call->vm;
    as3vm_store_slot(vm, call->argv[0], 0, array);
    // Stops are gathered in a local buffer and copied once all conversions have succeeded, so a
    // failing element leaves the record's earlier stops and count as they were.
    uint16_t stops[16];
    uint32_t count = 0;
    for (uint32_t i = 0; i < 16; i++) {
        As3Value stored = as3vm_load_slot(vm, call->argv[0], 0);
        if (!as3_is_sequence(stored) || i >= as3_array_length(stored)) break;
        int32_t value = 0;
        if (!as3vm_to_int32(vm, as3_array_elements(stored)[i], &value)) return AS3_NONE;
        // Only the low 16 bits are kept: 720 stays 720, while 65537 becomes 1.
        stops[count++] = (uint16_t)value;
    }
    TextFormatRecord *f = self_format(call);
    memcpy(f->tab_stops, stops, count * sizeof stops[0]);
    f->tab_stop_count = (uint16_t)count;
    return answer(call, AS3_UNDEFINED);
}

// ---- Font ----

typedef struct As3FontObject {
    // Lays the definition pointer directly behind the object head, where the payload begins;
    // self_font relies on this when it checks the payload and then casts the whole object.
    As3TraitObject head;
    FontDef *definition;
} As3FontObject;

static As3FontObject *self_font(As3NativeCall *call) {
    // Used only as a check that the receiver has room for the pointer; the object itself is what
    // gets returned.
    if (lumo_as3_payload(call->argv[0], sizeof(FontDef *)) == nullptr) {
        type_error(call);
        return nullptr;
    }
    return (As3FontObject *)as3_to_object(call->argv[0]);
}

AS3_NATIVE(as3_Font_construct) {
    As3FontObject *font = self_font(call);
    if (font == nullptr) return AS3_NONE;
    As3Vm *vm = call->vm;
    CharacterDef *pending = vm->pending_definition;
    // A Font can only be constructed while a font definition is waiting on the VM. A definition of
    // another kind is refused and left pending.
    if (pending == nullptr || pending->kind != LUMO_KIND_FONT)
        return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    // Cleared once taken, so the next object constructed does not pick up the same definition.
    vm->pending_definition = nullptr;
    font->definition = (FontDef *)pending;
    return answer(call, AS3_UNDEFINED);
}

AS3_NATIVE(as3_Font_get_fontName) {
    As3FontObject *font = self_font(call);
    if (font == nullptr) return AS3_NONE;
    if (font->definition == nullptr || font->definition->record.name == nullptr) return answer(call, AS3_NULL);
    const lumo_char16 *name = font->definition->record.name;
    // The name is zero-terminated, so its length in UTF-16 units has to be counted before the
    // string can be made.
    int32_t length = 0;
    while (name[length] != 0) length++;
    return answer(call, lumo_new_string_utf16(call->vm, name, length));
}

AS3_NATIVE(as3_Font_get_fontStyle) {
    As3FontObject *font = self_font(call);
    if (font == nullptr) return AS3_NONE;
    // Without a definition both stay 0, and the style answered is regular.
    int32_t bold = 0, italic = 0;
    if (font->definition != nullptr) {
        bold = font->definition->record.bold != 0;
        italic = font->definition->record.italic != 0;
    }
    return keyword(call, bold ? (italic ? KEYWORD_BOLD_ITALIC : KEYWORD_BOLD) : italic ? KEYWORD_ITALIC : KEYWORD_REGULAR);
}

AS3_NATIVE(as3_Font_get_fontType) {
    As3FontObject *font = self_font(call);
    if (font == nullptr) return AS3_NONE;
    return keyword(call, font->definition != nullptr ? KEYWORD_EMBEDDED : KEYWORD_DEVICE);
}

AS3_NATIVE(as3_Font_hasGlyphs) {
    As3FontObject *font = self_font(call);
    if (font == nullptr) return AS3_NONE;
    As3Value text = 0;
    if (as3vm_parse_args(call, "s", &text)) return type_error(call);
    // Read only after parsing, since converting the argument to a string may run script.
    FontDef *definition = self_font(call)->definition;
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(text, &length);
    // Units are looked up one at a time and the first one without a glyph settles the answer. An
    // empty text never enters the loop and is true, even for a Font without a definition.
    for (int32_t i = 0; i < length; i++)
        if (definition == nullptr || lumo_font_find_glyph_index(definition, units[i]) < 0)
            return answer(call, AS3_FALSE);
    return answer(call, AS3_TRUE);
}

// One new Font per font definition of the dictionary, in dictionary order; device fonts are never listed.
AS3_NATIVE(as3_Font_enumerateFonts) {
    As3Vm *vm = call->vm;
    uint32_t device = 0;
    if (as3vm_parse_args(call, "?b", &device)) return type_error(call);
    Lumo *player = vm->player;
    uint32_t count = 0;
    // Asking for device fonts, or having no player, leaves the count at zero, and the result is an
    // empty Array.
    if (!device && player != nullptr)
        for (uint32_t id = 0; id < player->dictionary_size; id++) {
            CharacterDef *d = player->dictionary[id];
            count += d != nullptr && d->kind == LUMO_KIND_FONT;
        }
    // Sized up front, so that storing the elements allocates nothing.
    As3Value *list = vm->root_top;
    // The Array is rooted while the Font objects are constructed, since those allocations may
    // start a collection; list[0] is its root slot.
    as3vm_root_push(vm, as3_array_new(vm, count));
    if (list[0] == AS3_NONE) {
        vm->root_top = list;
        return AS3_NONE;
    }
    uint32_t filled = 0;
    // The filled test comes first for two reasons: it keeps writes within the counted size, and
    // with a count of zero it ends the loop before player, possibly null, is read.
    for (uint32_t id = 0; filled < count && id < player->dictionary_size; id++) {
        CharacterDef *d = player->dictionary[id];
        if (d == nullptr || d->kind != LUMO_KIND_FONT) continue;
        // The definition is written straight into the new object, so vm->pending_definition plays
        // no part in this assignment.
        As3Value font = lumo_construct_instance(vm, vm->well_known.font);
        ((As3FontObject *)as3_to_object(font))->definition = (FontDef *)d;
        as3_array_set(vm, list[0], filled++, font);
    }
    As3Value result = list[0];
    // Restoring the saved top drops the root, so the Array is read out of its slot first.
    vm->root_top = list;
    return answer(call, result);
}
