// The global functions (trace, isFinite, isNaN, parseFloat, parseInt and flash.utils' getTimer,
// getDefinitionByName, getQualifiedClassName, getQualifiedSuperclassName), trace output to the host, and
// the services that tie the movie to script objects: the Stage object, frame-script lists, and the
// permanent Scene and FrameLabel objects of a movie and its sprites.
#include "swf_as3vm_builtins.h"

#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_events.h"
#include "swf_as3vm_registry.h"
#include "swf_display_node.h"
#include "swf_player.h"
#include "swf_timeline.h"

namespace {

// Payload of a Scene: first frame (i32), frame count (i32), name, labels. Of a FrameLabel: name, frame.
enum {
    SCENE_FIRST_FRAME = 40,
    SCENE_FRAME_COUNT = 44,
    SCENE_NAME = 48,
    SCENE_LABELS = 56,
    LABEL_NAME = 40,
    LABEL_FRAME = 48
};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

int32_t is_string(As3Value v) { return as3_is_object(v) && as3_kind_of(v) == AS3_KIND_STRING; }

// ---- trace ----

const lumo_char16 k_internal_error[] = {'<', '<', 'i', 'n', 't', 'e', 'r', 'n', 'a', 'l',
                                        'e', 'r', 'r', 'o', 'r', '>', '>'};

// UTF-8 of the text, at most capacity bytes, cut before the first character that does not fit. An
// unpaired surrogate has no UTF-8 form and is written as U+FFFD.
int32_t utf8_capped(const lumo_char16 *text, int32_t length, char *out, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < length; i++) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        uint8_t bytes[4];
        int32_t k;
        if (c < 0x80) {
            bytes[0] = (uint8_t)c;
            k = 1;
        } else if (c < 0x800) {
            bytes[0] = (uint8_t)(0xC0 | (c >> 6));
            bytes[1] = (uint8_t)(0x80 | (c & 0x3F));
            k = 2;
        } else if (c < 0x10000) {
            bytes[0] = (uint8_t)(0xE0 | (c >> 12));
            bytes[1] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | (c & 0x3F));
            k = 3;
        } else {
            bytes[0] = (uint8_t)(0xF0 | (c >> 18));
            bytes[1] = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = (uint8_t)(0x80 | (c & 0x3F));
            k = 4;
        }
        if (n + k > capacity) break;
        memcpy(out + n, bytes, (size_t)k);
        n += k;
    }
    return n;
}

// ---- names ----

// The namespace of a URI and kind, if it was ever made; nothing is created.
As3Namespace *existing_namespace(As3InternedString *uri, uint32_t kind) {
    for (As3Namespace *ns = uri->namespaces; ns; ns = ns->next)
        if (ns->header.extra == kind) return ns;
    return nullptr;
}

// The QName that getDefinitionByName's text names, looked up without adding to any name table: a split
// at the first "::", else at the last "."; without a split the public namespace. Null when none exists.
As3QName *definition_qname(As3Vm *vm, const lumo_char16 *units, int32_t length) {
    int32_t split = -1, skip = 0;
    for (int32_t i = 0; i + 1 < length; i++)
        if (units[i] == ':' && units[i + 1] == ':') {
            split = i;
            skip = 2;
            break;
        }
    if (split < 0)
        for (int32_t i = length - 1; i >= 0; i--)
            if (units[i] == '.') {
                split = i;
                skip = 1;
                break;
            }
    if (split < 0) {
        As3InternedString *name = as3vm_intern_string(vm, length, units, 0);
        return name ? as3vm_find_qname(vm, name, vm->public_namespace, 0) : nullptr;
    }
    As3InternedString *package = as3vm_intern_string(vm, split, units, 0);
    As3InternedString *local = as3vm_intern_string(vm, length - split - skip, units + split + skip, 0);
    if (!package || !local) return nullptr;
    As3Namespace *ns = existing_namespace(package, AS3_NS_PUBLIC);
    return ns ? as3vm_find_qname(vm, local, ns, 0) : nullptr;
}

As3Value class_name_argument(As3NativeCall *call, int32_t superclass) {
    if (call->argc < 1) return type_error(call);
    As3Value v = call->argv[1];
    if (!as3_is_object(v) || as3_kind_of(v) < AS3_KIND_ARRAY) return type_error(call);
    As3Class *cls = as3_kind_of(v) == AS3_KIND_CLASS_OBJECT ? as3vm_class_of_class_object(v) : as3vm_class_of_object(v);
    if (superclass && cls) cls = cls->base;
    return answer(call, as3_qualified_class_name(call, cls));
}

// ---- Scene and FrameLabel objects ----

void set_i32(As3Value object, uint32_t offset, int32_t value) {
    memcpy((uint8_t *)as3_to_object(object) + offset, &value, sizeof value);
}

void set_word(As3Value object, uint32_t offset, As3Value value) {
    memcpy((uint8_t *)as3_to_object(object) + offset, &value, sizeof value);
}

// Everything made here is permanent: no collector barrier is involved.
void set_element(As3Value array, uint32_t index, As3Value value) {
    As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
    as3_array_values(storage)[index] = value;
}

As3Value static_text(As3Vm *vm, const lumo_char16 *text) {
    return text && text[0] ? lumo_new_static_string_utf16(vm, text) : vm->empty_string;
}

As3Value new_frame_label(As3Vm *vm, const lumo_char16 *name, int32_t frame, Lumo *owner) {
    As3Value label = lumo_new_static_instance(vm, vm->well_known.frame_label, owner);
    set_word(label, LABEL_NAME, static_text(vm, name));
    set_i32(label, LABEL_FRAME, frame);
    return label;
}

As3Value new_scene(As3Vm *vm, int32_t first_frame, int32_t frames, As3Value name, As3Value labels, Lumo *owner) {
    As3Value scene = lumo_new_static_instance(vm, vm->well_known.scene, owner);
    set_i32(scene, SCENE_FIRST_FRAME, first_frame);
    set_i32(scene, SCENE_FRAME_COUNT, frames);
    set_word(scene, SCENE_NAME, name);
    set_word(scene, SCENE_LABELS, labels);
    return scene;
}

As3Value one_element_array(As3Vm *vm, As3Value element, Lumo *owner) {
    As3Value array = lumo_new_static_array(vm, 1, owner);
    set_element(array, 0, element);
    return array;
}

// The labels of the movie's label table whose frame index lies in [first, end), as FrameLabels.
As3Value movie_labels(As3Vm *vm, Lumo *player, uint32_t first, uint32_t end) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < player->frame_label_count; i++)
        if (player->frame_labels[i].frame >= first && player->frame_labels[i].frame < end) count++;
    As3Value labels = lumo_new_static_array(vm, count, player);
    count = 0;
    for (uint32_t i = 0; i < player->frame_label_count; i++) {
        const FrameLabelEntry *entry = &player->frame_labels[i];
        if (entry->frame >= first && entry->frame < end)
            set_element(labels, count++, new_frame_label(vm, entry->label, (int32_t)entry->frame + 1, player));
    }
    return labels;
}

}  // namespace

int32_t as3vm_utf8_capped(const lumo_char16 *text, int32_t length, char *out, int32_t capacity) {
    return utf8_capped(text, length, out, capacity);
}

// ---------------------------------------------------------------------------------------------------------
// Trace output and class names

void as3vm_trace_output(As3Vm *vm, const lumo_char16 *text, int32_t length) {
    const LumoHostCallbacks *host = &lumo_host_callbacks;
    if (length < 0) length = 0;
    Lumo *player = vm->player;
    lumo_host_call_enter(player);
    if (host->trace_utf8) {
        char bytes[AS3_TRACE_LIMIT + 1];
        int32_t n = utf8_capped(text, length, bytes, AS3_TRACE_LIMIT);
        bytes[n] = 0;
        host->trace_utf8(host->trace_utf8_user, vm->player, bytes, n);
    } else if (host->trace_utf16) {
        lumo_char16 units[AS3_TRACE_LIMIT + 1];
        int32_t n = LUMO_MIN(length, (int32_t)AS3_TRACE_LIMIT);
        memcpy(units, text, (size_t)n * 2);
        units[n] = 0;
        host->trace_utf16(host->trace_utf16_user, vm->player, units, n);
    }
    lumo_host_call_leave(player);
}

As3Value as3_qualified_class_name(As3NativeCall *call, As3Class *cls) {
    As3Vm *vm = call->vm;
    if (!cls || !cls->qname || !cls->qname->name) return AS3_NULL;
    As3InternedString *name = cls->qname->name;
    As3Namespace *ns = cls->qname->ns;
    if (!ns || ns == vm->public_namespace || !ns->uri) return as3_interned_value(name);
    uint32_t uri_length = as3_interned_length(ns->uri), name_length = as3_interned_length(name);
    // Both texts are interned (permanent): they stay where they are across the allocation.
    As3Value chars = lumo_new_string_data(vm, nullptr, (int32_t)(uri_length + 2 + name_length));
    lumo_char16 *out = as3_chars_units((As3Chars *)as3_to_object(chars));
    memcpy(out, as3_interned_units(ns->uri), (size_t)uri_length * 2);
    out[uri_length] = ':';
    out[uri_length + 1] = ':';
    memcpy(out + uri_length + 2, as3_interned_units(name), (size_t)name_length * 2);
    return lumo_new_string_object(vm, chars);
}

// ---------------------------------------------------------------------------------------------------------
// The global functions

// One call of the host's trace callback per trace: the arguments' texts joined by single spaces, without
// a line end, cut at the trace limit.
AS3_NATIVE(as3_global_trace) {
    As3Vm *vm = call->vm;
    lumo_char16 joined[AS3_TRACE_LIMIT];
    int32_t used = 0;
    for (uint32_t i = 0; i < call->argc && used < AS3_TRACE_LIMIT; i++) {
        if (i) joined[used++] = ' ';
        lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
        int32_t length = 0;
        As3Value holder = 0;
        const lumo_char16 *text = as3vm_value_to_text(vm, call->argv[1 + i], buffer, &length, &holder);
        if (!text) {
            // Trace never fails: a value that cannot be converted prints a marker instead.
            vm->pending_exception = 0;
            text = k_internal_error;
            length = (int32_t)LUMO_ARRAY_COUNT(k_internal_error);
        }
        int32_t n = LUMO_MIN(length, (int32_t)AS3_TRACE_LIMIT - used);
        memcpy(joined + used, text, (size_t)n * sizeof(lumo_char16));
        used += n;
    }
    as3vm_trace_output(vm, joined, used);
    // The host's callback may have taken long: the run's bound is checked now.
    lumo_callback_done(vm->player);
    return answer(call, AS3_UNDEFINED);
}

AS3_NATIVE(as3_global_isFinite) {
    double x = 0;
    if (as3vm_parse_args(call, "f", &x)) return type_error(call);
    return answer(call, as3_boolean_values[!lumo_is_not_finite(x)]);
}

AS3_NATIVE(as3_global_isNaN) {
    double x = 0;
    // One number, the common case, needs no unpacking.
    if (call->argc == 1 && as3_is_small_int(call->argv[1])) return answer(call, AS3_FALSE);
    if (call->argc == 1 && as3_is_object(call->argv[1]) && as3_kind_of(call->argv[1]) == AS3_KIND_NUMBER)
        x = ((As3Number *)as3_to_object(call->argv[1]))->value;
    else if (as3vm_parse_args(call, "f", &x))
        return type_error(call);
    return answer(call, as3_boolean_values[lumo_is_nan(x)]);
}

// ToNumber over the whole text: white space around the number is allowed, anything else gives NaN.
AS3_NATIVE(as3_global_parseFloat) {
    As3Value text = 0;
    if (as3vm_parse_args(call, "s", &text)) return type_error(call);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(text, &length);
    return answer(call, lumo_make_number(call->vm, as3vm_string_to_number(units, length)));
}

// Digits in the radix from the first unit on, after an optional "-": no white space and no "+" are
// skipped. Radix 0 reads decimal, or hexadecimal after "0x".
AS3_NATIVE(as3_global_parseInt) {
    As3Value text = 0;
    uint32_t radix = 0;
    // A String and at most a small integer radix (whose ToUint32 is its low 32 bits) need no unpacking.
    if (call->argc >= 1 && call->argc <= 2 && is_string(call->argv[1]) &&
        (call->argc == 1 || as3_is_small_int(call->argv[2]))) {
        text = call->argv[1];
        if (call->argc == 2) radix = (uint32_t)as3_small_int32(call->argv[2]);
    } else if (as3vm_parse_args(call, "s?u", &text, &radix)) {
        return type_error(call);
    }
    if (radix != 0 && (radix < 2 || radix > 36)) return as3vm_throw_error(call->vm, AS3_RANGE_ERROR);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(text, &length);
    int32_t i = 0;
    double sign = 1;
    if (i < length && units[i] == '-') {
        sign = -1;
        i++;
    }
    if (radix == 0) {
        radix = 10;
        if (length - i >= 2 && units[i] == '0' && (units[i + 1] == 'x' || units[i + 1] == 'X')) {
            radix = 16;
            i += 2;
        }
    }
    double value = 0;
    int32_t digits = 0;
    for (; i < length; i++, digits++) {
        uint32_t u = units[i], d;
        if (u >= '0' && u <= '9') d = u - '0';
        else if (u >= 'a' && u <= 'z') d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'Z') d = u - 'A' + 10;
        else break;
        if (d >= radix) break;
        value = value * radix + d;
    }
    if (digits == 0) return answer(call, AS3_NAN);
    return answer(call, lumo_make_number(call->vm, sign * value));
}

AS3_NATIVE(as3_global_getTimer) {
    Lumo *player = call->vm->player;
    uint32_t elapsed = (uint32_t)lumo_time_ms(player) - (uint32_t)player->start_time_ms;
    return answer(call, lumo_make_int(call->vm, (int32_t)elapsed));
}

AS3_NATIVE(as3_global_getDefinitionByName) {
    As3Vm *vm = call->vm;
    if (call->argc < 1 || !is_string(call->argv[1])) return type_error(call);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(call->argv[1], &length);
    As3QName *qname = definition_qname(vm, units, length);
    if (!qname) return as3vm_throw_error(vm, AS3_REFERENCE_ERROR);
    As3Value value = as3vm_get_global_property(vm, (As3Value)(uintptr_t)qname);
    if (vm->pending_exception) return AS3_NONE;
    if (value == AS3_NONE) return as3vm_throw_error(vm, AS3_REFERENCE_ERROR);
    return answer(call, value);
}

AS3_NATIVE(as3_global_getQualifiedClassName) { return class_name_argument(call, 0); }

AS3_NATIVE(as3_global_getQualifiedSuperclassName) { return class_name_argument(call, 1); }

// ---------------------------------------------------------------------------------------------------------
// The Stage object and frame scripts

As3Value as3vm_get_stage_object(As3Vm *vm) {
    if (as3_is_trait_object(vm->stage_object)) return vm->stage_object;
    As3Class *stage = as3vm_find_builtin_class(vm, "Stage");
    if (!stage || !as3_is_object(stage->class_object) || !as3vm_construct_entry) return AS3_NONE;
    DisplayNode *previous = lumo_as3_set_constructing_node(vm, &vm->player->stage_node);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value made = AS3_NONE;
    as3vm_construct_entry(vm, &made, stage->class_object, slot, 0);
    vm->root_top = slot;
    lumo_as3_set_constructing_node(vm, previous);
    if (vm->pending_exception || !as3_is_trait_object(made)) return AS3_NONE;
    vm->stage_object = made;
    return made;
}

void as3vm_add_frame_script(As3Vm *vm, DisplayNode *node, int32_t frame, As3Value function) {
    Lumo *player = vm->player;
    FrameScriptEntry *entry = (FrameScriptEntry *)lumo_alloc(player, player, sizeof(FrameScriptEntry),
                                                             LUMO_MEM_DISPOBJ_FRAMESCRIPT, LUMO_HERE);
    entry->frame = frame;
    entry->handle = as3vm_handle_alloc(vm, function, 0);
    entry->next = node->frame_scripts;
    node->frame_scripts = entry;
}

// ---------------------------------------------------------------------------------------------------------
// Scenes and frame labels

As3Value as3vm_make_scene_object(As3Vm *vm, const MovieClipDef *definition, Lumo *owner) {
    uint32_t frames = 0, label_count = 0;
    for (const FrameCommand *c = definition->commands.head; c; c = c->next) {
        if (c->type == LUMO_COMMAND_END_FRAME) frames++;
        else if (c->type == LUMO_COMMAND_LABEL) label_count++;
    }
    As3Value labels = lumo_new_static_array(vm, label_count, owner);
    uint32_t frame = 0, index = 0;
    for (const FrameCommand *c = definition->commands.head; c; c = c->next) {
        if (c->type == LUMO_COMMAND_END_FRAME) frame++;
        else if (c->type == LUMO_COMMAND_LABEL)
            set_element(labels, index++,
                        new_frame_label(vm, ((const LabelCommand *)c)->label, (int32_t)frame + 1, owner));
    }
    return new_scene(vm, 0, (int32_t)frames, vm->empty_string, labels, owner);
}

void as3vm_make_scene_list(Lumo *player, As3Vm *vm) {
    if (player->scene_count > 0) {
        As3Value scenes = lumo_new_static_array(vm, player->scene_count, player);
        for (uint32_t i = 0; i < player->scene_count; i++) {
            const SceneEntry *entry = &player->scenes[i];
            uint32_t first = entry->frame_offset;
            uint32_t end = i + 1 < player->scene_count ? player->scenes[i + 1].frame_offset : player->frame_count;
            // Offsets out of order in the file would give a negative length: such a scene has no frames.
            uint32_t frames = end > first ? end - first : 0;
            As3Value labels = movie_labels(vm, player, first, first + frames);
            set_element(scenes, i, new_scene(vm, (int32_t)first, (int32_t)frames, static_text(vm, entry->name),
                                             labels, player));
        }
        player->root_node.scenes = scenes;
        player->root_labels = 0;
    } else {
        player->root_node.scenes = lumo_new_static_array(vm, 0, player);
        player->root_labels = movie_labels(vm, player, 0, UINT32_MAX);
    }
    for (uint32_t id = 0; id < player->dictionary_size; id++) {
        const CharacterDef *definition = player->dictionary[id];
        if (!definition || definition->kind != LUMO_KIND_MOVIE_CLIP) continue;
        As3Value scene = as3vm_make_scene_object(vm, (const MovieClipDef *)definition, player);
        lumo_ptrmap_insert(player, &vm->scene_map, definition, one_element_array(vm, scene, player));
    }
    As3Value none = lumo_new_static_array(vm, 0, player);
    vm->default_scenes = one_element_array(vm, new_scene(vm, 0, 1, vm->empty_string, none, player), player);
}
