// flash.display natives of BitmapData and Bitmap. A BitmapData is either a view on a bitmap of the movie
// (its definition supplies the image) or a script bitmap with pixels of its own, which are kept and copied
// but never drawn: the pixel members are unsupported. A Bitmap node shows the BitmapData that its handle
// holds, or the bitmap definition the timeline placed.
#include "swf_as3_bitmap_data.h"

#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_events.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_playhead.h"

namespace {

enum { MAX_BITMAP_SIDE = 3840, CODE_ALWAYS = 106, CODE_AUTO = 107, CODE_NEVER = 108 };

// Pixel-snapping codes of a Bitmap node.
enum { SNAP_NEVER = 0, SNAP_AUTO = 1, SNAP_ALWAYS = 2 };

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3BitmapData *payload_of(As3Value object) {
    return (As3BitmapData *)((uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET);
}

As3BitmapData *self_bitmap_data(As3NativeCall *call) {
    As3BitmapData *b = lumo_as3_bitmap_data(call->vm, call->argv[0]);
    if (!b) type_error(call);
    return b;
}

// The movie bitmap a class was linked to, looking through its bases; null when none.
BitmapDef *linked_bitmap(As3Value object) {
    for (As3Class *c = as3vm_class_of_object(object); c != nullptr; c = c->base) {
        CharacterDef *d = c->bound_definition;
        if (d != nullptr) return d->kind == LUMO_KIND_BITMAP ? (BitmapDef *)d : nullptr;
    }
    return nullptr;
}

uint32_t *copy_pixels(Lumo *player, const uint32_t *pixels, int32_t width, int32_t height) {
    size_t bytes = (size_t)width * (size_t)height * 4;
    if (pixels == nullptr || bytes == 0) return nullptr;
    uint32_t *copy = (uint32_t *)lumo_alloc(player, player, bytes, LUMO_MEM_AS3_MISC_BITMAPDATA, LUMO_HERE);
    memcpy(copy, pixels, bytes);
    return copy;
}

int32_t has_image(const BitmapDef *bitmap) { return bitmap->data != nullptr || bitmap->pixels != nullptr; }

}  // namespace

As3BitmapData *lumo_as3_bitmap_data(As3Vm *vm, As3Value object) {
    if (!as3_is_trait_object(object) || !vm->well_known.bitmap_data ||
        !as3vm_class_inherits(object, vm->well_known.bitmap_data) || !lumo_as3_payload(object, sizeof(As3BitmapData)))
        return nullptr;
    return payload_of(object);
}

As3BitmapData *lumo_node_bitmap_data(As3Vm *vm, const DisplayNode *node) {
    if (vm == nullptr || node->bitmap_data == nullptr) return nullptr;
    return lumo_as3_bitmap_data(vm, *node->bitmap_data);
}

// ---------------------------------------------------------------------------------------------------------
// BitmapData

// A bitmap of the movie linked to the class gives its size and opacity and no pixels of its own.
AS3_NATIVE(as3_BitmapData_construct) {
    As3Vm *vm = call->vm;
    if (!self_bitmap_data(call)) return AS3_NONE;
    int32_t width = 0, height = 0;
    uint32_t transparent = 1, fill = 0xFFFFFFFFu;
    if (as3vm_parse_args(call, "dd?bu", &width, &height, &transparent, &fill)) return type_error(call);
    if (width < 0 || width > MAX_BITMAP_SIDE || height < 0 || height > MAX_BITMAP_SIDE) return type_error(call);
    As3BitmapData *b = payload_of(call->argv[0]);
    b->pixels = nullptr;
    b->width = width;
    b->height = height;
    b->opaque = !transparent;
    if (b->opaque) fill |= 0xFF000000u;
    BitmapDef *linked = linked_bitmap(call->argv[0]);
    if (linked) {
        b->definition = linked;
        b->width = linked->width;
        b->height = linked->height;
        b->opaque = linked->channels != 4;
        return *call->result;
    }
    b->definition = nullptr;
    size_t count = (size_t)width * (size_t)height;
    if (count == 0) return *call->result;
    as3vm_run_work_span(vm, count);  // filling the pixels is work of the run
    uint32_t *pixels = (uint32_t *)lumo_alloc(vm->player, vm->player, count * 4, LUMO_MEM_AS3_MISC_BITMAPDATA, LUMO_HERE);
    for (size_t i = 0; i < count; i++) pixels[i] = fill;
    payload_of(call->argv[0])->pixels = pixels;
    return *call->result;
}

AS3_FINALIZER(as3_BitmapData_finalize) {
    As3BitmapData *b = lumo_as3_bitmap_data(vm, object);
    if (!b || !b->pixels) return;
    lumo_free(vm->player, b->pixels);
    b->pixels = nullptr;
}

AS3_NATIVE(as3_BitmapData_get_height) {
    As3BitmapData *b = self_bitmap_data(call);
    return b ? answer(call, lumo_make_int(call->vm, b->height)) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_BitmapData_get_transparent) {
    As3BitmapData *b = self_bitmap_data(call);
    return b ? answer(call, as3_boolean_values[!b->opaque]) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_BitmapData_clone) {
    As3Vm *vm = call->vm;
    As3BitmapData *b = self_bitmap_data(call);
    if (!b) return AS3_NONE;
    As3BitmapData copy = *b;
    if (!copy.definition) as3vm_run_work_span(vm, (uint64_t)b->width * (uint64_t)b->height);
    copy.pixels = copy.definition ? nullptr : copy_pixels(vm->player, b->pixels, b->width, b->height);
    As3Value object = lumo_construct_instance(vm, vm->well_known.bitmap_data);
    *payload_of(object) = copy;
    return answer(call, object);
}

// ---------------------------------------------------------------------------------------------------------
// Bitmap

namespace {

// The node of a Bitmap receiver, or null (a Bitmap made without a node: getters answer their defaults and
// setters do nothing).
DisplayNode *bitmap_node(As3NativeCall *call) { return lumo_as3_display_node(call->vm, call->argv[0]); }

uint8_t snapping_code(uint32_t word) {
    if (word == CODE_ALWAYS) return SNAP_ALWAYS;
    if (word == CODE_NEVER) return SNAP_NEVER;
    return SNAP_AUTO;
}

// The node holds its BitmapData weakly and the collector follows it through the node, as it follows the
// node's script object: the pixels go in the cycle that finds the node dead, not in the one after.
void set_handle(As3Vm *vm, DisplayNode *node, As3Value value) {
    if (node->bitmap_data != nullptr) as3vm_handle_release(vm, node->bitmap_data);
    node->bitmap_data = as3vm_handle_alloc(vm, value, 1);
    lumo_display_root_link(vm->player, node);
}

}  // namespace

AS3_NATIVE(as3_Bitmap_construct) {
    As3Vm *vm = call->vm;
    uint32_t smoothing = lumo_force_bitmap_smoothing & 1;
    uint32_t snapping = CODE_AUTO;
    As3Value data = AS3_NULL;
    // The shared display constructor's steps: take the node being wrapped and bind this object to it.
    DisplayNode *node = vm->node_being_wrapped;
    vm->node_being_wrapped = nullptr;
    if (node) {
        lumo_as3_bind_display_wrapper(vm, call->argv[0], node);
        if (node == &vm->player->root_node && !vm->player->root_built) lumo_build_root_movie(vm->player);
    }
    if (as3vm_parse_args(call, "?!OKb", vm->well_known.bitmap_data, &data, &snapping, &smoothing))
        return type_error(call);
    if (!node) node = bitmap_node(call);
    if (!node) return *call->result;
    set_handle(vm, node, data);
    node->kind = LUMO_KIND_BITMAP;
    node->flags_e = (uint8_t)((node->flags_e & ~(LUMO_NODE_E_PIXEL_SNAP_MASK | LUMO_NODE_E_SMOOTHING)) |
                              snapping_code(snapping) | (smoothing ? LUMO_NODE_E_SMOOTHING : 0));
    node->flags_d &= (uint8_t)~(LUMO_NODE_D_MOUSE_ENABLED | LUMO_NODE_D_TAB_ENABLED);
    return *call->result;
}

// The BitmapData given by script; otherwise a new one over the placed bitmap on every read (never stored).
AS3_NATIVE(as3_Bitmap_get_bitmapData) {
    As3Vm *vm = call->vm;
    DisplayNode *node = bitmap_node(call);
    if (!node) return answer(call, AS3_NULL);
    if (node->bitmap_data != nullptr && as3_is_object(*node->bitmap_data) && *node->bitmap_data != AS3_NULL)
        return answer(call, *node->bitmap_data);
    CharacterDef *definition = node->definition;
    if (definition == nullptr || definition->kind != LUMO_KIND_BITMAP || !has_image((BitmapDef *)definition))
        return answer(call, AS3_NULL);
    BitmapDef *bitmap = (BitmapDef *)definition;
    As3Value object = lumo_construct_instance(vm, vm->well_known.bitmap_data);
    As3BitmapData *b = payload_of(object);
    b->definition = bitmap;
    b->width = bitmap->width;
    b->height = bitmap->height;
    b->pixels = nullptr;
    b->opaque = 0;
    return answer(call, object);
}

AS3_NATIVE(as3_Bitmap_set_bitmapData) {
    As3Vm *vm = call->vm;
    As3Value data = AS3_NULL;
    if (as3vm_parse_args(call, "!O", vm->well_known.bitmap_data, &data)) return type_error(call);
    DisplayNode *node = bitmap_node(call);
    if (node) set_handle(vm, node, data);
    return *call->result;
}

AS3_NATIVE(as3_Bitmap_get_pixelSnapping) {
    DisplayNode *node = bitmap_node(call);
    uint32_t code = node ? node->flags_e & LUMO_NODE_E_PIXEL_SNAP_MASK : SNAP_AUTO;
    uint32_t word = code == SNAP_NEVER ? CODE_NEVER : code == SNAP_ALWAYS ? CODE_ALWAYS : CODE_AUTO;
    return answer(call, call->vm->well_known_strings[word]);
}

// Takes effect on a node the timeline removed too.
AS3_NATIVE(as3_Bitmap_set_pixelSnapping) {
    uint32_t word = 0;
    if (as3vm_parse_args(call, "K", &word)) return type_error(call);
    DisplayNode *node = bitmap_node(call);
    if (node) node->flags_e = (uint8_t)((node->flags_e & ~LUMO_NODE_E_PIXEL_SNAP_MASK) | snapping_code(word));
    return *call->result;
}

AS3_NATIVE(as3_Bitmap_get_smoothing) {
    DisplayNode *node = bitmap_node(call);
    return answer(call, as3_boolean_values[node && (node->flags_e & LUMO_NODE_E_SMOOTHING)]);
}

// Ignored for a node the timeline removed.
AS3_NATIVE(as3_Bitmap_set_smoothing) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    DisplayNode *node = bitmap_node(call);
    if (!node || (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED)) return *call->result;
    node->flags_e = (uint8_t)(on ? node->flags_e | LUMO_NODE_E_SMOOTHING : node->flags_e & ~LUMO_NODE_E_SMOOTHING);
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// LumoFunctions.setTextureForBitmap: a Bitmap drawn with a texture the host provides by name.

// A null or empty name clears the substitution; a name the host cannot provide raises ArgumentError and
// leaves the Bitmap as it was.
AS3_NATIVE(as3_LumoFunctions_setTextureForBitmap) {
    As3Vm *vm = call->vm;
    As3Value bitmap = 0, name = 0;
    int32_t width = -1, height = -1;
    if (as3vm_parse_args(call, "O!s?dd", vm->well_known.bitmap, &bitmap, &name, &width, &height))
        return type_error(call);
    *call->result = AS3_UNDEFINED;
    DisplayNode *node = lumo_as3_display_node(vm, bitmap);
    if (!node) return *call->result;
    int32_t length = 0;
    const lumo_char16 *units = name ? as3vm_string_units(name, &length) : nullptr;
    if (!lumo_texsub_bind_node(vm->player, node, units, length, width, height))
        return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    return *call->result;
}
