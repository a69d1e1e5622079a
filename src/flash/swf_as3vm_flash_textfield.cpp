// flash.text.TextField natives: views on the node's TextFieldState that call the text engine for every
// change that moves text and ask its metric query for every character and line question.
//
// Script strings are copied out of the collected heap before the engine runs, so nothing the engine does
// can move them under it.
#include <math.h>
#include <string.h>

#include "as3vm_error.h"
#include "as3vm_native.h"
#include "lumo_alloc.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_display.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_display_node.h"
#include "swf_text.h"

// Carries out script calls on a text field by turning them into reads, writes and engine calls on
// the TextFieldState behind the receiver's display node. A native first looks up that state, then
// parses its arguments, then looks the state up again before it writes, so a bad receiver is
// reported ahead of a bad argument. Successful calls store their value through answer, while
// refused ones raise TypeError and return without storing one. Changes to text, wrapping or sizing
// go on to the engine, whereas plain settings just change a member. The format code shares one set
// of "unset" marks, and the character and line questions share one query helper.
enum {
    KEYWORD_CENTER = 56,
    KEYWORD_LEFT = 58,
    KEYWORD_RIGHT = 59,
    KEYWORD_ADVANCED = 60,
    KEYWORD_NORMAL = 61,
    KEYWORD_NONE = 62,
    KEYWORD_PIXEL = 63,
    KEYWORD_SUBPIXEL = 64,
    KEYWORD_DYNAMIC = 65,
    KEYWORD_INPUT = 66,
    RESTRICT_MAX_UNITS = 65535,
};

// Stores the value in the call's result slot and also returns it, so a native can finish with a
// single return statement.
static As3Value answer(As3NativeCall *call, As3Value value) { return *call->result = value; }
static As3Value answer_undefined(As3NativeCall *call) { return answer(call, AS3_UNDEFINED); }
static As3Value answer_int(As3NativeCall *call, int32_t value) { return answer(call, lumo_make_int(call->vm, value)); }
static As3Value answer_number(As3NativeCall *call, double value) {
    return answer(call, lumo_make_number(call->vm, value));
}
// Raises the error without going through answer, so the call's result slot is not written here.
static As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }
// The KEYWORD_ codes are indexes into the VM's table of well-known strings, so answering a keyword
// builds no new String.
static As3Value keyword(As3NativeCall *call, int32_t code) { return answer(call, call->vm->well_known_strings[code]); }

static Lumo *player_of(As3NativeCall *call) { return call->vm->player; }

// The receiver's field state, or null after TypeError (no text field node behind it).
static TextFieldState *self_field(As3NativeCall *call) {
    // The receiver is argument 0. It can be a display node without being a text field, so both the
    // node and its text_field are tested.
    DisplayNode *node = lumo_as3_display_node(call->vm, call->argv[0]);
    if (node == nullptr || node->text_field == nullptr) {
        type_error(call);
        return nullptr;
    }
    return node->text_field;
}

// A String's units copied to a transient block (freed by the caller with lumo_transient_free; null when
// empty): the text setters may raise out of memory while they hold it.
static lumo_char16 *copy_units(As3NativeCall *call, As3Value string, int32_t *length) {
    // Sets length even when the answer is null, so callers can tell an empty String by either
    // value. The pointer into the String is used for the copy and then dropped.
    const lumo_char16 *units = as3vm_string_units(string, length);
    if (*length <= 0) return nullptr;
    Lumo *player = player_of(call);
    lumo_char16 *copy = (lumo_char16 *)lumo_transient_alloc(player, (size_t)*length * sizeof(lumo_char16),
                                                            LUMO_MEM_DISPOBJ_TEXTFIELD, LUMO_HERE);
    memcpy(copy, units, (size_t)*length * sizeof(lumo_char16));
    return copy;
}

// Whether the field's text, less removed units and with added ones, stays below the bound on Strings;
// else TypeError, so that no text setter makes a field longer than a String that script may build.
static int32_t text_fits(As3NativeCall *call, const TextFieldState *field, int32_t removed, int32_t added) {
    // Widened to 64 bits before the sum, since two large int32 counts could overflow. With 10
    // units in the field, 4 removed and 3 added, 9 is tested; a total equal to the limit is
    // refused.
    if ((int64_t)lumo_textfield_length(field) - removed + added < AS3_STRING_LIMIT) return 1;
    type_error(call);
    return 0;
}

// The characters of the text runs in order (image runs give nothing, or a space when asked) from a
// position, at most count of them, as a String; none after TypeError when they reach the bound on Strings.
static As3Value text_string(As3NativeCall *call, const TextFieldState *field, int32_t from, int32_t count,
                            int32_t image_space) {
    // A zero or negative count, such as a selection that was clamped away, gives the shared empty
    // String without an allocation.
    if (count <= 0) return call->vm->empty_string;
    // Tested before the buffer is allocated, so an oversized request costs nothing but the error.
    if (count >= AS3_STRING_LIMIT) return type_error(call);
    Lumo *player = player_of(call);
    // The walk starts at the first run whatever the start position is, so the skipped positions
    // are counted as work too. Both numbers are widened before they are added.
    as3vm_run_work_span(call->vm, (uint64_t)from + (uint64_t)count);  // the walk and the copy
    // Transient: making the String may raise out of memory.
    lumo_char16 *buffer = (lumo_char16 *)lumo_transient_alloc(player, (size_t)count * sizeof(lumo_char16),
                                                              LUMO_MEM_DISPOBJ_TEXTFIELD, LUMO_HERE);
    // The index counts positions across all runs, image runs included, while filled counts the
    // units written. For runs "abc" and "de" with from 2 and count 2, positions 0 and 1 are passed
    // over and "cd" is written.
    int32_t index = 0, filled = 0;
    for (const TextRun *run = field->runs; run != nullptr && filled < count; run = run->next) {
        for (int32_t i = 0; i < run->count && filled < count; i++, index++) {
            if (index < from) continue;
            if (lumo_run_is_image(run)) {
                // With image_space set, an image position gives one unit, so offsets in the String
                // match offsets in the field. Without it the position is dropped and the String
                // may be shorter than count.
                if (image_space) buffer[filled++] = 0x20;
            } else {
                buffer[filled++] = run->chars[i];
            }
        }
    }
    // Made from filled rather than count, as dropped image positions leave the end of the buffer
    // unwritten.
    As3Value s = lumo_new_string_utf16(call->vm, buffer, filled);
    lumo_transient_free(player, buffer);
    return s;
}

// ---- flags ----

AS3_NATIVE(as3_TextField_get_flag_byte) {
    // One native serves several Boolean properties: the method's field_offset is the byte offset
    // of its flag inside TextFieldState. A method bound to this native must therefore carry the
    // offset of a one-byte member.
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer(call, as3_boolean_values[((uint8_t *)field)[call->method->field_offset] != 0]);
}

// Stores the byte and does nothing more. A flag that changes how lines are broken needs a setter
// of its own that also lays the field out again, as wordWrap and multiline have.
AS3_NATIVE(as3_TextField_set_flag_byte) {
    if (self_field(call) == nullptr) return AS3_NONE;
    uint32_t flag = 0;
    if (as3vm_parse_args(call, "b", &flag)) return type_error(call);
    ((uint8_t *)self_field(call))[call->method->field_offset] = (uint8_t)flag;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_set_wordWrap) {
    if (self_field(call) == nullptr) return AS3_NONE;
    uint32_t flag = 0;
    if (as3vm_parse_args(call, "b", &flag)) return type_error(call);
    // The state is fetched after the arguments are parsed, so no pointer from before the parse is
    // used for the write.
    TextFieldState *field = self_field(call);
    field->word_wrap = (uint8_t)flag;
    lumo_textfield_relayout(player_of(call), field);
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_set_multiline) {
    if (self_field(call) == nullptr) return AS3_NONE;
    uint32_t flag = 0;
    if (as3vm_parse_args(call, "b", &flag)) return type_error(call);
    TextFieldState *field = self_field(call);
    field->multiline = (uint8_t)flag;
    // Three members hold this one setting: single_line is the inverse of multiline, and the edit
    // state has its own copy. They must change together and before the layout, or layout and
    // editing would disagree about line breaks.
    field->single_line = (uint8_t)!flag;
    field->edit.single_line = (uint8_t)!flag;
    lumo_textfield_relayout(player_of(call), field);
    return answer_undefined(call);
}

// ---- size ----

// The node's scales as its scaleX and scaleY read them.
static float node_scale(const DisplayNode *node, int32_t axis) {
    // The length of a matrix column pair, so rotation does not change it and it is never negative.
    // With m[0] = 3 and m[2] = 4 the horizontal scale is 5.
    const float *m = node->matrix;
    return axis == 0 ? sqrtf(m[0] * m[0] + m[2] * m[2]) : sqrtf(m[1] * m[1] + m[3] * m[3]);
}

AS3_NATIVE(as3_TextField_get_width) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    // bounds[4] is the field's own width before scaling, so the answer includes the node's scale:
    // a width of 100 at scale 1.5 reads as 150.
    return answer_number(call, (double)(node_scale(field->node, 0) * field->bounds[4]));
}

AS3_NATIVE(as3_TextField_get_height) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    // The same calculation on the vertical axis, where bounds[5] holds the unscaled height.
    return answer_number(call, (double)(node_scale(field->node, 1) * field->bounds[5]));
}

AS3_NATIVE(as3_TextField_set_width) {
    if (self_field(call) == nullptr) return AS3_NONE;
    float width = 0;
    if (as3vm_parse_args(call, "F", &width)) return type_error(call);
    // The engine call receives the new width as script gave it; no division by the node's scale is
    // done here.
    lumo_textfield_set_width(player_of(call), self_field(call), width);
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_set_height) {
    if (self_field(call) == nullptr) return AS3_NONE;
    float height = 0;
    if (as3vm_parse_args(call, "F", &height)) return type_error(call);
    lumo_textfield_set_height(self_field(call), height);
    return answer_undefined(call);
}

// ---- keyword properties ----

AS3_NATIVE(as3_TextField_get_antiAliasType) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    // Any non-zero value reads as advanced, which matches the 0 and 1 that the setter stores.
    return keyword(call, field->anti_alias_type ? KEYWORD_ADVANCED : KEYWORD_NORMAL);
}

// The index of a keyword code in a list, or -1 (after TypeError when the argument is no keyword).
static int32_t keyword_arg(As3NativeCall *call, const int32_t *codes, int32_t count) {
    // The argument is compared by its well-known string code, not by its characters. The answer is
    // a position in the caller's list, and callers store that position directly in the field, so
    // the order of each list defines the stored values.
    uint32_t code = 0;
    if (as3vm_parse_args(call, "K", &code)) {
        type_error(call);
        return -1;
    }
    for (int32_t i = 0; i < count; i++)
        if ((uint32_t)codes[i] == code) return i;
    // A known keyword that belongs to some other property ends here, for example "pixel" given to
    // autoSize. The error is already raised when -1 comes back, so callers just return.
    type_error(call);
    return -1;
}

AS3_NATIVE(as3_TextField_set_antiAliasType) {
    if (self_field(call) == nullptr) return AS3_NONE;
    // The order gives the stored value: normal is 0 and advanced is 1, as the getter expects.
    static const int32_t codes[] = {KEYWORD_NORMAL, KEYWORD_ADVANCED};
    int32_t value = keyword_arg(call, codes, 2);
    if (value < 0) return AS3_NONE;
    self_field(call)->anti_alias_type = (uint8_t)value;
    return answer_undefined(call);
}

// Used in both directions: the setter stores a position and the getter turns it back into a
// keyword. "right" is stored as 2 and "center" as 3. The LUMO_AUTOSIZE_ constants tested in the
// setter have to agree with these positions, so entries can't be reordered alone.
static const int32_t k_auto_size_codes[] = {KEYWORD_NONE, KEYWORD_LEFT, KEYWORD_RIGHT, KEYWORD_CENTER};

AS3_NATIVE(as3_TextField_get_autoSize) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    // A stored value above 3 reads as none, which keeps the index inside the table.
    return keyword(call, k_auto_size_codes[field->auto_size <= 3 ? field->auto_size : 0]);
}

AS3_NATIVE(as3_TextField_set_autoSize) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t value = keyword_arg(call, k_auto_size_codes, 4);
    if (value < 0) return AS3_NONE;
    TextFieldState *field = self_field(call);
    field->auto_size = (uint8_t)value;
    // The anchor is the horizontal point that belongs to the chosen alignment, taken from the
    // present position and width. At x = 100 with a width of 50 it is 100 for left, 150 for right
    // and 125 for center; none leaves the old anchor.
    float x = field->node->matrix[4];
    if (value == LUMO_AUTOSIZE_LEFT) field->anchor_x = x;
    else if (value == LUMO_AUTOSIZE_RIGHT) field->anchor_x = x + field->bounds[4];
    else if (value == LUMO_AUTOSIZE_CENTER) field->anchor_x = x + field->bounds[4] * 0.5f;
    // Comes last, so the layout sees both the new mode and its anchor.
    lumo_textfield_relayout(player_of(call), field);
    return answer_undefined(call);
}

// Positions are the stored values here as well: none is 0, pixel 1 and subpixel 2.
static const int32_t k_grid_fit_codes[] = {KEYWORD_NONE, KEYWORD_PIXEL, KEYWORD_SUBPIXEL};

AS3_NATIVE(as3_TextField_get_gridFitType) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return keyword(call, k_grid_fit_codes[field->grid_fit_type <= 2 ? field->grid_fit_type : 0]);
}

AS3_NATIVE(as3_TextField_set_gridFitType) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t value = keyword_arg(call, k_grid_fit_codes, 3);
    if (value < 0) return AS3_NONE;
    self_field(call)->grid_fit_type = (uint8_t)value;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_type) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return keyword(call, field->editable ? KEYWORD_INPUT : KEYWORD_DYNAMIC);
}

AS3_NATIVE(as3_TextField_set_type) {
    if (self_field(call) == nullptr) return AS3_NONE;
    // Input has to stay at position 1, because the position is stored as the editable flag.
    static const int32_t codes[] = {KEYWORD_DYNAMIC, KEYWORD_INPUT};
    int32_t value = keyword_arg(call, codes, 2);
    if (value < 0) return AS3_NONE;
    TextFieldState *field = self_field(call);
    field->editable = (uint8_t)value;
    DisplayNode *node = field->node;
    // Tab stopping follows the field type only while the "set" bit is clear. Once that bit is on,
    // the enabled bit is left alone, so changing the type does not override an explicit choice.
    if (!(node->flags_a & LUMO_NODE_A_TAB_ENABLED_SET)) {
        if (value) node->flags_d |= LUMO_NODE_D_TAB_ENABLED;
        else node->flags_d &= (uint8_t)~LUMO_NODE_D_TAB_ENABLED;
    }
    return answer_undefined(call);
}

// ---- colours and numbers ----

AS3_NATIVE(as3_TextField_get_backgroundColor) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer(call, lumo_make_uint(call->vm, field->background_color));
}

AS3_NATIVE(as3_TextField_set_backgroundColor) {
    if (self_field(call) == nullptr) return AS3_NONE;
    uint32_t color = 0;
    if (as3vm_parse_args(call, "u", &color)) return type_error(call);
    // Keeps the low 24 bits, so an alpha byte is dropped: 0xFF336699 is stored as 0x336699.
    // borderColor does the same.
    self_field(call)->background_color = color & 0xFFFFFFu;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_borderColor) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer(call, lumo_make_uint(call->vm, field->border_color));
}

AS3_NATIVE(as3_TextField_set_borderColor) {
    if (self_field(call) == nullptr) return AS3_NONE;
    uint32_t color = 0;
    if (as3vm_parse_args(call, "u", &color)) return type_error(call);
    self_field(call)->border_color = color & 0xFFFFFFu;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_textColor) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer(call, lumo_make_uint(call->vm, field->format.color));
}

AS3_NATIVE(as3_TextField_set_textColor) {
    if (self_field(call) == nullptr) return AS3_NONE;
    uint32_t color = 0;
    if (as3vm_parse_args(call, "u", &color)) return type_error(call);
    TextFieldState *field = self_field(call);
    // The colour is written to the default format and to the existing runs, so new and old text
    // agree. Colour moves no text, so no layout is asked for.
    field->format.color = color;
    for (TextRun *run = field->runs; run != nullptr; run = run->next) run->format.color = color;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_caretIndex) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, field->caret);
}

AS3_NATIVE(as3_TextField_get_length) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, lumo_textfield_length(field));
}

AS3_NATIVE(as3_TextField_get_maxChars) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, field->max_chars);
}

AS3_NATIVE(as3_TextField_set_maxChars) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t value = 0;
    if (as3vm_parse_args(call, "d", &value)) return type_error(call);
    self_field(call)->max_chars = value;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_maxScrollH) {
    TextFieldState *field = self_field(call);
    // Computed by the engine on each read rather than held in a member, unlike the vertical limit.
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, lumo_textfield_max_scroll_h(field));
}

AS3_NATIVE(as3_TextField_get_maxScrollV) {
    TextFieldState *field = self_field(call);
    // Vertical scroll is held from 0 but shown to script from 1, so each getter adds 1 and the
    // setter takes 1 off.
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, field->max_scroll_v + 1);
}

AS3_NATIVE(as3_TextField_get_numLines) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, field->line_count);
}

AS3_NATIVE(as3_TextField_get_scrollH) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, field->scroll_h);
}

AS3_NATIVE(as3_TextField_set_scrollH) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t value = 0;
    if (as3vm_parse_args(call, "d", &value)) return type_error(call);
    TextFieldState *field = self_field(call);
    int32_t limit = lumo_textfield_max_scroll_h(field);
    // The lower bound is applied last, so the result is never negative, even if the limit were.
    // With a limit of 80, a value of 200 becomes 80 and -5 becomes 0.
    field->scroll_h = LUMO_MAX(LUMO_MIN(value, limit), 0);
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_scrollV) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_int(call, field->scroll_v + 1);
}

AS3_NATIVE(as3_TextField_set_scrollV) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t value = 0;
    if (as3vm_parse_args(call, "d", &value)) return type_error(call);
    TextFieldState *field = self_field(call);
    int64_t line = (int64_t)value - 1;
    if (line > field->max_scroll_v) line = field->max_scroll_v;
    field->scroll_v = (int32_t)(line < 0 ? 0 : line);
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_bottomScrollV) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    int32_t scroll = field->scroll_v;
    // Without lines, or with the scroll position past the last one, the first visible line is also
    // given as the bottom one. This test also protects the array access that follows.
    if (field->lines == nullptr || scroll >= field->line_count) return answer_int(call, scroll + 1);
    float top = field->lines[scroll].top;
    int32_t last = field->line_count - 1;
    for (int32_t i = scroll; i < field->line_count; i++)
        if (field->lines[i].bottom - top > field->bounds[5]) {
            last = i - 1;
            break;
        }
    // A first visible line taller than the field would give scroll - 1, so the result is raised to
    // that line itself.
    return answer_int(call, LUMO_MAX(last, scroll) + 1);
}

AS3_NATIVE(as3_TextField_get_selectionBeginIndex) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    // The two ends are ordered here, so the smaller is the beginning whichever way they are
    // stored. With no selection shown, both index getters answer the caret and are therefore
    // equal.
    return answer_int(call, field->selection_shown ? LUMO_MIN(field->selection_begin, field->selection_end)
                                                   : field->caret);
}

AS3_NATIVE(as3_TextField_get_selectionEndIndex) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer_int(call, field->selection_shown ? LUMO_MAX(field->selection_begin, field->selection_end)
                                                   : field->caret);
}

AS3_NATIVE(as3_TextField_get_sharpness_thickness) {
    TextFieldState *field = self_field(call);
    return field == nullptr ? (As3Value)AS3_NONE : answer_number(call, (double)field->sharpness);
}

// Values are limited to -400 through 400: 1000 is stored as 400, and NaN, which fails the first
// comparison, is stored as -400.
AS3_NATIVE(as3_TextField_set_sharpness_thickness) {
    if (self_field(call) == nullptr) return AS3_NONE;
    float value = 0;
    if (as3vm_parse_args(call, "F", &value)) return type_error(call);
    // NaN compares false both ways and is kept out by the clamp's first test.
    self_field(call)->sharpness = value >= -400.0f ? (value <= 400.0f ? value : 400.0f) : -400.0f;
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_get_textWidth) {
    TextFieldState *field = self_field(call);
    // One unit is added to the measured width without rounding, so 40.5 reads as 41.5.
    return field == nullptr ? (As3Value)AS3_NONE : answer_number(call, (double)field->text_width + 1.0);
}

AS3_NATIVE(as3_TextField_get_textHeight) {
    TextFieldState *field = self_field(call);
    // The height is rounded up first and then given two more units, so 17.3 reads as 20.
    return field == nullptr ? (As3Value)AS3_NONE : answer_number(call, ceil((double)field->text_height) + 2.0);
}

// ---- text ----

// The result slot keeps its value when the text cannot be had.
static As3Value answer_text(As3NativeCall *call, As3Value text) { return text == AS3_NONE ? text : answer(call, text); }

AS3_NATIVE(as3_TextField_get_text) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer_text(call, text_string(call, field, 0, lumo_textfield_length(field), 0));
}

AS3_NATIVE(as3_TextField_get_htmlText) { return as3_TextField_get_text(call); }

AS3_NATIVE(as3_TextField_get_selectedText) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    if (!field->selection_shown) return answer(call, call->vm->empty_string);
    // The ends are ordered and then cut to the present text, so positions past its end are never
    // asked for. A selection stored as 8 and 3 in a text of 6 gives low 3 and high 6; if nothing
    // remains, the count is not positive and the empty String is answered.
    int32_t low = LUMO_MAX(LUMO_MIN(field->selection_begin, field->selection_end), 0);
    int32_t high = LUMO_MIN(LUMO_MAX(field->selection_begin, field->selection_end), lumo_textfield_length(field));
    return answer_text(call, text_string(call, field, low, high - low, 0));
}

// The three text setters: plain, appended or HTML. Each refuses a text that would make the field reach the
// bound on Strings; HTML, whose tags may give a little more text than they take, is measured once parsed
// and refused by leaving the field empty.
static As3Value set_text(As3NativeCall *call, int32_t mode) {
    if (self_field(call) == nullptr) return AS3_NONE;
    As3Value string = 0;
    if (as3vm_parse_args(call, "s", &string)) return type_error(call);
    int32_t length = 0;
    // Only the length is wanted here, so that a String that is too long is refused before it is
    // copied.
    as3vm_string_units(string, &length);
    TextFieldState *field = self_field(call);
    // Appending removes nothing, while the other two modes replace the whole text. With 100 units
    // present and 20 given, appending is tested as 120 and replacing as 20.
    if (!text_fits(call, field, mode == 1 ? 0 : lumo_textfield_length(field), length)) return AS3_NONE;
    lumo_char16 *units = copy_units(call, string, &length);
    // copy_units gives null for an empty String, so this stands in for it and the engine calls get
    // a real pointer with length 0.
    static const lumo_char16 empty[1] = {0};
    Lumo *player = player_of(call);
    if (mode == 2) lumo_textfield_set_html_text(player, field, units != nullptr ? units : empty, length);
    else lumo_textfield_set_text(player, field, units != nullptr ? units : empty, length, mode);
    if (units != nullptr) lumo_transient_free(player, units);
    // The earlier test used the length of the source, not of the parsed text. Measuring the field
    // with nothing removed or added checks the real result and raises the TypeError before the
    // field is emptied.
    if (mode == 2 && !text_fits(call, field, 0, 0)) {
        lumo_textfield_set_text(player, field, empty, 0, 0);
        return AS3_NONE;
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_TextField_set_text) { return set_text(call, 0); }
AS3_NATIVE(as3_TextField_appendText) { return set_text(call, 1); }
AS3_NATIVE(as3_TextField_set_htmlText) { return set_text(call, 2); }

AS3_NATIVE(as3_TextField_get_restrict) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    if (field->restrict_pattern == nullptr) return answer(call, call->vm->empty_string);
    // The pattern block holds its unit count in element 0 and the units from element 1 on, with no
    // terminator.
    return answer(call, lumo_new_string_utf16(call->vm, field->restrict_pattern + 1, field->restrict_pattern[0]));
}

// At most 65,535 units are kept, so that the count always fits its 16 bits.
AS3_NATIVE(as3_TextField_set_restrict) {
    if (self_field(call) == nullptr) return AS3_NONE;
    As3Value string = 0;
    if (as3vm_parse_args(call, "!s", &string)) return type_error(call);
    Lumo *player = player_of(call);
    TextFieldState *field = self_field(call);
    // The old pattern is released and its pointer cleared before the new block is requested. If
    // that allocation raises out of memory, the field is left without a pattern instead of
    // pointing at freed memory.
    if (field->restrict_pattern != nullptr) lumo_free(player, field->restrict_pattern);
    field->restrict_pattern = nullptr;
    // Null is accepted and leaves the field with no pattern. An empty String goes on and stores a
    // block whose count is 0, so the two cases stay distinct in the state.
    if (string == 0) return answer_undefined(call);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    if (length > RESTRICT_MAX_UNITS) length = RESTRICT_MAX_UNITS;
    // One extra unit is allocated for the count in front, so even an empty pattern has a valid
    // block.
    uint16_t *pattern = (uint16_t *)lumo_alloc(player, player, (size_t)(length + 1) * sizeof(uint16_t),
                                               LUMO_MEM_DISPOBJ_TEXTFIELD, LUMO_HERE);
    units = as3vm_string_units(string, &length);  // the allocation is the player's heap: the String stays
    // Reading the units again also resets length to the String's full length, so the limit has to
    // be applied a second time or the copy would overrun the block.
    if (length > RESTRICT_MAX_UNITS) length = RESTRICT_MAX_UNITS;
    pattern[0] = (uint16_t)length;
    memcpy(pattern + 1, units, (size_t)length * sizeof(uint16_t));
    self_field(call)->restrict_pattern = pattern;
    return answer_undefined(call);
}

// ---- formats ----

// A new TextFormat holding a record; its tabStops slot is null.
static As3Value new_text_format(As3Vm *vm, const TextFormatRecord *record) {
    // Works on a copy so that the resolved font pointer can be cleared: the script object carries
    // the font's name but not the field's font.
    TextFormatRecord copy = *record;
    copy.font = nullptr;
    As3Value object = lumo_construct_instance(vm, vm->well_known.text_format);
    memcpy((uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET, &copy, sizeof copy);
    as3vm_store_slot(vm, object, 0, AS3_NULL);
    return object;
}

// Nothing is checked here: the object must already be known to be a TextFormat, which the callers
// get by parsing it with that class. The pointer leads into the object itself, not to a copy.
static const TextFormatRecord *format_payload(As3Value object) {
    return (const TextFormatRecord *)((const uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET);
}

// Copies every set field of a TextFormat's record onto a format record; tab stops are not copied and the
// resolved font is left for the next layout.
void lumo_textformat_apply(Lumo *player, TextFormatRecord *record, const TextFormatRecord *format) {
    (void)player;
    // The two arrays run in parallel, so a new number has to be added at the same place in both
    // and the loop count raised. NaN marks an unset number.
    const float *from[] = {&format->size, &format->block_indent, &format->indent, &format->leading,
                           &format->left_margin, &format->right_margin, &format->letter_spacing};
    float *to[] = {&record->size, &record->block_indent, &record->indent, &record->leading,
                   &record->left_margin, &record->right_margin, &record->letter_spacing};
    for (int32_t i = 0; i < 7; i++)
        if (!isnan(*from[i])) *to[i] = *from[i];
    // 0x80000000 marks an unset colour, 4 an unset alignment, 2 an unset flag and 0 an unset font
    // name. Applying a format with only bold set to 1 to a record of size 12 changes bold and
    // keeps the 12.
    if (format->color != 0x80000000u) record->color = format->color;
    if (format->align != 4) record->align = format->align;
    const uint8_t *flags_from[] = {&format->bold, &format->bullet, &format->italic, &format->kerning,
                                   &format->underline};
    uint8_t *flags_to[] = {&record->bold, &record->bullet, &record->italic, &record->kerning, &record->underline};
    for (int32_t i = 0; i < 5; i++)
        if (*flags_from[i] != 2) *flags_to[i] = *flags_from[i];
    // The resolved font is dropped only when the name really changes, so applying the same name
    // again costs no new font lookup.
    if (format->font_name != 0 && format->font_name != record->font_name) {
        record->font_name = format->font_name;
        record->font = nullptr;
    }
}

AS3_NATIVE(as3_TextField_get_defaultTextFormat) {
    TextFieldState *field = self_field(call);
    if (field == nullptr) return AS3_NONE;
    return answer(call, new_text_format(call->vm, &field->format));
}

AS3_NATIVE(as3_TextField_set_defaultTextFormat) {
    if (self_field(call) == nullptr) return AS3_NONE;
    As3Value format = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.text_format, &format)) return type_error(call);
    // Only the field's default format changes. The existing runs keep their own formats, so no
    // layout is needed.
    lumo_textformat_apply(player_of(call), &self_field(call)->format, format_payload(format));
    return answer_undefined(call);
}

// The range of the format methods: both negative is the whole text, a negative end one character.
static void format_range(const TextFieldState *field, int32_t *begin, int32_t *end) {
    int32_t length = lumo_textfield_length(field);
    // In a text of 10, (-1, -1) becomes 0 to 10, (3, -1) becomes 3 to 4, and (-5, 4) becomes 0 to
    // 4. The end is cut to the text first and the beginning then to the end, so 0 <= begin <= end
    // holds afterwards.
    if (*end < 0) {
        if (*begin < 0) {
            *begin = 0;
            *end = length;
        } else {
            *end = *begin + 1;
        }
    }
    *end = LUMO_MAX(LUMO_MIN(*end, length), 0);
    *begin = LUMO_MAX(LUMO_MIN(*begin, *end), 0);
}

// Unsets every field of a record that differs from another's; tab stops stay.
static void unset_differences(TextFormatRecord *record, const TextFormatRecord *other) {
    float nan = nanf("");
    float *mine[] = {&record->size, &record->block_indent, &record->indent, &record->leading,
                     &record->left_margin, &record->right_margin, &record->letter_spacing};
    const float *theirs[] = {&other->size, &other->block_indent, &other->indent, &other->leading,
                             &other->left_margin, &other->right_margin, &other->letter_spacing};
    // Written as "not equal" through == so that NaN counts as a difference. A number once unset
    // therefore stays unset: sizes 12, 14 and 14 over three runs give NaN at the second run, and
    // the third does not bring 14 back.
    for (int32_t i = 0; i < 7; i++)
        if (!(*mine[i] == *theirs[i])) *mine[i] = nan;
    // The mark never equals a real colour from a later run, so an unset colour stays unset; the
    // alignment and flag marks work in the same way.
    if (record->color != other->color) record->color = 0x80000000u;
    if (record->align != other->align) record->align = 4;
    uint8_t *flags[] = {&record->bold, &record->bullet, &record->italic, &record->kerning, &record->underline};
    const uint8_t *other_flags[] = {&other->bold, &other->bullet, &other->italic, &other->kerning, &other->underline};
    for (int32_t i = 0; i < 5; i++)
        if (*flags[i] != *other_flags[i]) *flags[i] = 2;
    if (record->font_name != other->font_name) record->font_name = 0;
}

static void unset_all(TextFormatRecord *record) {
    // Zero is already the unset mark for the font name and clears the font pointer; the other
    // members need the marks written below.
    memset(record, 0, sizeof *record);
    float nan = nanf("");
    record->size = record->block_indent = record->indent = record->leading = nan;
    record->left_margin = record->right_margin = record->letter_spacing = nan;
    record->color = 0x80000000u;
    record->align = 4;
    record->bold = record->bullet = record->italic = record->kerning = record->underline = 2;
}

AS3_NATIVE(as3_TextField_getTextFormat) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t begin = -1, end = -1;
    if (as3vm_parse_args(call, "?dd", &begin, &end)) return type_error(call);
    TextFieldState *field = self_field(call);
    format_range(field, &begin, &end);
    TextFormatRecord record;
    int32_t found = 0, start = 0;
    // The position moves on in the loop header, so runs skipped with continue are still counted.
    for (const TextRun *run = field->runs; run != nullptr; start += run->count, run = run->next) {
        // Passes over runs that end at or before begin, or start at or after end. With runs of 4,
        // 3 and 5 characters, the range 4 to 7 touches only the second, and 3 to 8 touches all
        // three.
        if (start + run->count <= begin || start >= end) continue;
        if (lumo_run_is_image(run)) continue;  // an image's fields are no text format
        // The first run found supplies the whole record, and later ones can only unset members.
        // What remains set is therefore common to the text runs in the range.
        if (!found) record = run->format;
        else unset_differences(&record, &run->format);
        found = 1;
    }
    // The record has not been written when no text run was found, so it must be filled before it
    // is copied into an object.
    if (!found) unset_all(&record);
    return answer(call, new_text_format(call->vm, &record));
}

// Splits a run at a count of its characters: the new run after it takes the rest. The characters are
// taken first, so that a run refused its memory gives them back before out of memory is raised.
static TextRun *split_run(Lumo *player, TextRun *run, int32_t at) {
    // The split point must lie below the run's count, so that the new run gets at least one
    // character. Both callers compare the run's end with the split position first.
    int32_t count = run->count - at;
    lumo_char16 *chars = (lumo_char16 *)lumo_alloc(player, player, (size_t)count * sizeof(lumo_char16),
                                                   LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_STRING, LUMO_HERE);
    TextRun *rest = (TextRun *)lumo_alloc_nothrow(player, sizeof(TextRun), LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK, __FILE__);
    if (rest == nullptr) {
        lumo_free(player, chars);
        // This must not return, since the next step writes through rest. The list has not been
        // touched yet, so the run is still whole when the error is raised.
        lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
    }
    // Only the format, count and characters are carried over, and other members start at zero.
    // That suits text runs; an image run's own members would be lost, and the caller skips those
    // runs.
    memset(rest, 0, sizeof *rest);
    rest->format = run->format;
    rest->count = count;
    rest->chars = chars;
    memcpy(rest->chars, run->chars + at, (size_t)rest->count * sizeof(lumo_char16));
    // The first run keeps its original character block and just counts fewer of it, so the split
    // needs no memory for the front part.
    run->count = at;
    rest->next = run->next;
    run->next = rest;
    return rest;
}

// Image runs keep their own fields: formats apply to text runs only.
AS3_NATIVE(as3_TextField_setTextFormat) {
    if (self_field(call) == nullptr) return AS3_NONE;
    As3Value format = 0;
    int32_t begin = -1, end = -1;
    if (as3vm_parse_args(call, "O?dd", call->vm->well_known.text_format, &format, &begin, &end))
        return type_error(call);
    Lumo *player = player_of(call);
    TextFieldState *field = self_field(call);
    const TextFormatRecord *applied = format_payload(format);
    format_range(field, &begin, &end);
    int32_t start = 0;
    // For a run of 10 and the range 3 to 6, the first split leaves 0 to 3 and a middle of 3 to 10,
    // and the second cuts the middle to 3 to 6. Only the middle is changed, start becomes 6 and
    // the loop ends.
    for (TextRun *run = field->runs; run != nullptr && start < end; run = run->next) {
        int32_t run_end = start + run->count;
        if (run_end <= begin || lumo_run_is_image(run)) {
            start = run_end;
            continue;
        }
        TextRun *middle = run;
        if (start < begin) {
            // The part before the range stays in run with its old format, and start moves to the
            // range's beginning to match the new middle run.
            middle = split_run(player, run, begin - start);
            start = begin;
        }
        // The tail has to be split off before the format is applied, or characters after the range
        // would take the new format too.
        if (start + middle->count > end) split_run(player, middle, end - start);
        lumo_textformat_apply(player, &middle->format, applied);
        start += middle->count;
        // Continues from the formatted piece, so that the next step reaches what follows it and
        // the front part's successor is not visited twice.
        run = middle;
    }
    // Applying a format clears the resolved font when the name changes, so fonts are resolved
    // again before the layout measures the text.
    lumo_textfield_resolve_fonts(player, field);
    lumo_textfield_relayout(player, field);
    return answer_undefined(call);
}

// ---- selection ----

AS3_NATIVE(as3_TextField_setSelection) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t begin = 0, end = 0;
    if (as3vm_parse_args(call, "dd", &begin, &end)) return type_error(call);
    TextFieldState *field = self_field(call);
    begin = LUMO_MAX(begin, 0);
    // In a text of 10, (4, 20) selects 4 to 10. For (8, 3) the beginning is pulled down to 3,
    // which leaves no range, so the caret is placed at 3 and no selection is shown.
    end = LUMO_MAX(LUMO_MIN(end, lumo_textfield_length(field)), 0);
    if (begin > end) begin = end;
    if (begin == end) {
        field->selection_shown = 0;
        field->caret = begin;
    } else {
        // The caret is not moved in this branch; the index getters read the selection while it is
        // shown.
        field->selection_shown = 1;
        field->selection_begin = begin;
        field->selection_end = end;
    }
    return answer_undefined(call);
}

// ---- character and line questions ----

enum { QUESTION_POINT, QUESTION_CHAR, QUESTION_LINE, QUESTION_METRICS };

// Runs one metric query; 0 after TypeError (bad arguments, a negative index, or one past the text or
// past the last line).
static int32_t ask(As3NativeCall *call, int32_t kind, TextFieldMetricsQuery *q) {
    memset(q, 0, sizeof *q);
    // -2 marks an index that is not being asked about. It differs from -1, which the tests after
    // the query read as "not found".
    q->character = q->line = -2;
    if (kind == QUESTION_POINT) {
        float x = 0, y = 0;
        // The comma raises the error and then gives 0, the failure answer that callers test.
        if (as3vm_parse_args(call, "FF", &x, &y)) return type_error(call), 0;
        q->point_query = 1;
        q->point_x = x;
        q->point_y = y;
    } else {
        int32_t index = 0;
        if (as3vm_parse_args(call, "d", &index) || index < 0) return type_error(call), 0;
        if (kind == QUESTION_CHAR) q->character = index;
        else q->line = index;
        q->metrics_wanted = kind == QUESTION_METRICS;
    }
    TextFieldState *field = self_field(call);
    if (field == nullptr) return 0;
    // Reads its request from q and writes its answers into the same struct, so character and line
    // may hold something other than the index that was asked for.
    lumo_textfield_query_metrics(field, q);
    if (kind == QUESTION_CHAR && q->character == -1) return type_error(call), 0;
    // An empty text still has its first, empty line.
    int32_t empty_first = q->line == -1 && q->line_offset == 0 && lumo_textfield_length(field) == 0;
    if ((kind == QUESTION_LINE || kind == QUESTION_METRICS) && q->line == -1 && !empty_first)
        return type_error(call), 0;
    return 1;
}

AS3_NATIVE(as3_TextField_getCharIndexAtPoint) {
    TextFieldMetricsQuery q;
    // The receiver is tested before ask, which looks it up again itself after parsing the
    // arguments.
    if (self_field(call) == nullptr || !ask(call, QUESTION_POINT, &q)) return AS3_NONE;
    return answer_int(call, q.char_at_point);
}

AS3_NATIVE(as3_TextField_getLineIndexAtPoint) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_POINT, &q)) return AS3_NONE;
    return answer_int(call, q.line_at_point);
}

AS3_NATIVE(as3_TextField_getFirstCharInParagraph) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_CHAR, &q)) return AS3_NONE;
    return answer_int(call, q.paragraph_start);
}

AS3_NATIVE(as3_TextField_getParagraphLength) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_CHAR, &q)) return AS3_NONE;
    // The paragraph's end is the position of its last character, so 1 is added: a paragraph from 5
    // to 9 has length 5.
    return answer_int(call, q.paragraph_end - q.paragraph_start + 1);
}

AS3_NATIVE(as3_TextField_getLineIndexOfChar) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_CHAR, &q)) return AS3_NONE;
    return answer_int(call, q.line_of_char);
}

// Past the end of the text (or a character without a glyph) answers null.
AS3_NATIVE(as3_TextField_getCharBoundaries) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t index = 0;
    // Does not go through ask, which would raise TypeError for a character that is not found; here
    // that case answers null, and only a bad or negative index is an error.
    if (as3vm_parse_args(call, "d", &index) || index < 0) return type_error(call);
    TextFieldMetricsQuery q;
    memset(&q, 0, sizeof q);
    q.character = index;
    q.line = -2;
    lumo_textfield_query_metrics(self_field(call), &q);
    if (q.character < 0) return answer(call, AS3_NULL);
    // The query gives edges, while the Rectangle takes a position and a size, so the width and
    // height are differences: left 10 and right 18 give a width of 8.
    return answer(call, lumo_as3_new_rectangle(call->vm, q.char_left, q.char_top, q.char_right - q.char_left,
                                               q.char_bottom - q.char_top));
}

AS3_NATIVE(as3_TextField_getLineLength) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_LINE, &q)) return AS3_NONE;
    return answer_int(call, q.line_length);
}

AS3_NATIVE(as3_TextField_getLineOffset) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_LINE, &q)) return AS3_NONE;
    return answer_int(call, q.line_offset);
}

AS3_NATIVE(as3_TextField_getLineText) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_LINE, &q)) return AS3_NONE;
    // Images are asked for as spaces, so the String has one unit for each position of the line and
    // its indexes agree with getLineOffset and getLineLength.
    return answer_text(call, text_string(call, self_field(call), q.line_offset, q.line_length, 1));
}

AS3_NATIVE(as3_TextField_getLineMetrics) {
    TextFieldMetricsQuery q;
    if (self_field(call) == nullptr || !ask(call, QUESTION_METRICS, &q)) return AS3_NONE;
    As3Vm *vm = call->vm;
    // Copied as one block into the new object, so this order has to match the order of the floats
    // in its payload, not the order of the query's members.
    const float values[6] = {q.width, q.height, q.leading, q.x, q.ascent, q.descent};
    As3Value metrics = lumo_construct_instance(vm, vm->well_known.text_line_metrics);
    memcpy(lumo_as3_floats(metrics), values, sizeof values);
    return answer(call, metrics);
}

// The shared display-object constructor: the construct path has made the text field node already.
AS3_NATIVE(as3_display_object_construct);
AS3_NATIVE(as3_TextField_construct) { return as3_display_object_construct(call); }

// ---- replacing ----

// The range is clamped into the text, a negative end to 0.
AS3_NATIVE(as3_TextField_replaceText) {
    if (self_field(call) == nullptr) return AS3_NONE;
    int32_t begin = 0, end = 0;
    As3Value string = 0;
    if (as3vm_parse_args(call, "dds", &begin, &end, &string)) return type_error(call);
    int32_t length = 0;
    // Only the length is needed for the test; the units are copied once the replacement has been
    // accepted.
    as3vm_string_units(string, &length);
    TextFieldState *field = self_field(call);
    // The end is limited first and the beginning then to it. In a text of 10, (4, 20) replaces 4
    // to 10, and (8, 3) becomes an insertion at 3 that removes nothing.
    end = LUMO_MAX(LUMO_MIN(end, lumo_textfield_length(field)), 0);
    begin = LUMO_MIN(LUMO_MAX(begin, 0), end);
    if (!text_fits(call, field, end - begin, length)) return AS3_NONE;
    // For an empty String this is null with length 0, and the call below then just removes the
    // range.
    lumo_char16 *units = copy_units(call, string, &length);
    lumo_textfield_replace_text(player_of(call), field, begin, end, units, length);
    if (units != nullptr) lumo_transient_free(player_of(call), units);
    return answer_undefined(call);
}

// Without alwaysShowSelection the selection is dropped and the text goes in at 0.
AS3_NATIVE(as3_TextField_replaceSelectedText) {
    if (self_field(call) == nullptr) return AS3_NONE;
    As3Value string = 0;
    if (as3vm_parse_args(call, "s", &string)) return type_error(call);
    int32_t length = 0;
    as3vm_string_units(string, &length);
    TextFieldState *field = self_field(call);
    // Measured before the selection is dropped, with what it would remove at most: a refused text leaves
    // the field as it was.
    int32_t low = field->caret, high = field->caret;
    // Only a shown selection that is kept will be removed. Otherwise low and high are both the
    // caret, and the removed count comes to 0.
    if (field->always_show_selection && field->selection_shown) {
        low = LUMO_MIN(field->selection_begin, field->selection_end);
        high = LUMO_MAX(field->selection_begin, field->selection_end);
    }
    int32_t text_length = lumo_textfield_length(field);
    // The selection is cut to the text before it is counted, as only existing characters make
    // room. A selection of 3 to 8 in a text of 6 counts as 3, and one wholly past the end counts
    // as 0.
    int32_t removed = LUMO_MAX(LUMO_MIN(high, text_length) - LUMO_MAX(low, 0), 0);
    if (!text_fits(call, field, removed, length)) return AS3_NONE;
    // Done before the selection is dropped, so an out of memory error raised here leaves the
    // selection and caret as they were.
    lumo_char16 *units = copy_units(call, string, &length);
    if (!field->always_show_selection) {
        field->selection_shown = 0;
        field->caret = 0;
    }
    // Read after the reset above: the caret is 0 when the selection was dropped. With
    // alwaysShowSelection on and nothing selected, the text goes in at the current caret.
    int32_t begin = field->caret, end = field->caret;
    if (field->selection_shown) {
        begin = LUMO_MIN(field->selection_begin, field->selection_end);
        end = LUMO_MAX(field->selection_begin, field->selection_end);
    }
    lumo_textfield_replace_text(player_of(call), field, begin, end, units, length);
    if (units != nullptr) lumo_transient_free(player_of(call), units);
    return answer_undefined(call);
}
