// flash.display natives of Stage (frame rate, alignment and scale-mode words, quality, keyboard focus,
// stage size, the render request) and of StaticText.
#include "swf_as3vm_flash_display.h"

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_font.h"
#include "swf_input.h"

// Implements the stage's script properties as thin natives that read or write state held elsewhere
// and leave their answer in call->result. Alignment, frame rate, focus and the focus-rectangle
// flag live on the player, while the scale mode and the render request live on the VM. Words are
// handled as indices into well_known_strings, so setters work with numbers and getters turn them
// back into strings. Arguments that fail to parse end in a TypeError before any state changes. A
// static text's string is built in two passes over its glyph records, one to count and one to
// fill.
static inline As3Value answer(As3NativeCall *call, As3Value v) { return *call->result = v; }
static inline As3Value answer_undefined(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }
static inline As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

// Well-known word codes used here.
enum {
    WORD_B = 80, WORD_BL = 81, WORD_BR = 82, WORD_L = 83, WORD_R = 84, WORD_T = 85, WORD_TL = 86, WORD_TR = 87,
    WORD_EMPTY = 88, WORD_HIGH = 91, WORD_SHOW_ALL = 112
};

// The word of each alignment code 0 to 8.
static const uint8_t k_align_words[9] = {WORD_EMPTY, WORD_TL, WORD_T, WORD_TR, WORD_R, WORD_BR, WORD_B, WORD_BL, WORD_L};

AS3_NATIVE(as3_Stage_get_align) {
    uint8_t code = call->vm->player->stage_align;
    // A code past the end of the nine-entry table reads as null instead of indexing beyond it.
    return answer(call, code <= 8 ? call->vm->well_known_strings[k_align_words[code]] : AS3_NULL);
}

AS3_NATIVE(as3_Stage_set_align) {
    uint32_t word = 0;
    if (as3vm_parse_args(call, "K", &word)) return type_error(call);
    uint8_t code = 0;
    // Code 0 is left out of the search because it is also the fallback: the empty word and any
    // word that names no alignment both end as 0. WORD_BR matches at index 5, so 5 is stored.
    for (uint8_t i = 1; i <= 8; i++)
        if (k_align_words[i] == word) code = i;
    call->vm->player->stage_align = code;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Stage_get_quality) { return answer(call, call->vm->well_known_strings[WORD_HIGH]); }

AS3_NATIVE(as3_Stage_set_quality) {
    uint32_t word = 0;
    // The argument is parsed for its errors only; the word is dropped, as the getter answers
    // WORD_HIGH regardless.
    if (as3vm_parse_args(call, "K", &word)) return type_error(call);
    return answer_undefined(call);
}

AS3_NATIVE(as3_Stage_get_scaleMode) {
    As3Vm *vm = call->vm;
    // Zero means no mode has been chosen yet; the first read stores the default, so later readers
    // of vm->scale_mode see it too.
    if (vm->scale_mode == 0) vm->scale_mode = WORD_SHOW_ALL;
    return answer(call, vm->well_known_strings[vm->scale_mode]);
}

AS3_NATIVE(as3_Stage_set_scaleMode) {
    uint32_t word = 0;
    if (as3vm_parse_args(call, "K", &word)) return type_error(call);
    call->vm->scale_mode = (uint8_t)word;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Stage_get_frameRate) {
    return answer(call, lumo_make_number(call->vm, (double)call->vm->player->properties.frame_rate));
}

AS3_NATIVE(as3_Stage_set_frameRate) {
    As3Vm *vm = call->vm;
    double r = 0;
    if (call->argc != 1 || !as3vm_to_double(vm, call->argv[1], &r)) {
        // A failed conversion can leave its own exception pending; it is cleared so that the
        // script gets the TypeError instead.
        if (vm->pending_exception) vm->pending_exception = 0;
        return type_error(call);
    }
    // Written as a negated range so that NaN, which fails both comparisons, is rejected as well.
    // The lower bound, about 1/300, also keeps zero out of the division below.
    if (!(r >= 0.0033333333333333335 && r <= 1000)) return type_error(call);
    Lumo *player = vm->player;
    player->properties.frame_rate = (float)r;
    // Rate and period describe the same speed and must change together. The period comes from the
    // double, not from the rounded float: a rate of 25 gives 0.04.
    player->frame_period = 1.0 / r;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Stage_get_stageFocusRect) {
    return answer(call, call->vm->player->stage_focus_rect ? AS3_TRUE : AS3_FALSE);
}

AS3_NATIVE(as3_Stage_set_stageFocusRect) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    call->vm->player->stage_focus_rect = (uint8_t)on;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Stage_get_stageWidth) { return answer(call, lumo_make_int(call->vm, call->vm->player->frame_rect[2])); }
AS3_NATIVE(as3_Stage_get_stageHeight) { return answer(call, lumo_make_int(call->vm, call->vm->player->frame_rect[3])); }

AS3_NATIVE(as3_Stage_invalidate) {
    // Only the request is recorded here; nothing is drawn during the call.
    call->vm->render_requested = 1;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Stage_get_focus) {
    As3Vm *vm = call->vm;
    Lumo *player = vm->player;
    DisplayNode *focus = player->focus;
    if (!focus) return answer(call, AS3_NULL);
    // The stage has its own object lookup, so it is answered before the general node path.
    if (focus == &player->stage_node) return answer(call, as3vm_get_stage_object(vm));
    // A focused object taken off the stage is not reported.
    if (lumo_dispobj_top(focus) != &player->stage_node) return answer(call, AS3_NULL);
    return answer(call, lumo_as3_object_of_node(vm, focus));
}

AS3_NATIVE(as3_Stage_set_focus) {
    As3Vm *vm = call->vm;
    As3Value v = AS3_NULL;
    if (as3vm_parse_args(call, "!O", vm->well_known.interactive_object, &v)) return type_error(call);
    Lumo *player = vm->player;
    if (v == AS3_NULL) {
        lumo_set_focus(player, 0, nullptr, 0);
        return answer_undefined(call);
    }
    DisplayNode *node = lumo_as3_node_of(v);
    // A value without a node, or a node outside the stage's tree, raises the error and leaves the
    // current focus untouched.
    if (!node || lumo_dispobj_top(node) != &player->stage_node)
        return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    lumo_set_focus(player, 0, node, 0);
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// StaticText

// The characters of a static text's records, in order and without separators, written into the buffer
// when one is given; returns their number. Glyphs whose font has no code for them add nothing.
static int32_t static_text_get_chars(const SimpleTextDef *text, lumo_char16 *buffer) {
    // Counts whether or not a buffer is given, so the same skip rule decides both the length and
    // the positions written.
    int32_t n = 0;
    for (TextRecord *r = text ? text->records : nullptr; r; r = r->next) {
        const FontDef *font = r->font;
        const TextGlyph *glyphs = lumo_text_record_glyphs(r);
        for (uint32_t i = 0; i < r->glyph_count; i++) {
            uint32_t index = glyphs[i].index;
            if (!font || !font->codes || index >= font->glyph_count) continue;
            if (buffer) buffer[n] = font->codes[index];
            n++;
        }
    }
    return n;
}

AS3_NATIVE(as3_StaticText_get_text) {
    DisplayNode *node = lumo_as3_node_of(call->argv[0]);
    const CharacterDef *d = node ? node->definition : nullptr;
    // The kind is checked before the cast; any other definition leaves text null, which counts
    // zero characters and yields the empty string.
    const SimpleTextDef *text = d && d->kind == LUMO_KIND_SIMPLE_TEXT ? (const SimpleTextDef *)d : nullptr;
    int32_t n = static_text_get_chars(text, nullptr);
    if (n == 0) return answer(call, call->vm->empty_string);
    // The string is created at the counted length and its units are then filled in place, so both
    // passes must accept exactly the same glyphs or the second would write past the end.
    As3Value s = lumo_new_string_utf16(call->vm, nullptr, n);
    int32_t length = 0;
    static_text_get_chars(text, (lumo_char16 *)as3vm_string_units(s, &length));
    return answer(call, s);
}
