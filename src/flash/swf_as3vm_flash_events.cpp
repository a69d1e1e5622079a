// flash.events natives.
#include "swf_as3vm_flash_events.h"

#include "as3vm_access.h"
#include "as3vm_interp.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_builtins.h"
#include "swf_defs.h"
#include "swf_display.h"

void as3vm_listeners_gc_visit_broadcast(As3Vm *, As3SlotVisitor) {}

void as3vm_listeners_gc_copied(As3Vm *, As3ObjectHeader *) {}

int32_t as3vm_listeners_gc_drain(As3Vm *, As3SlotVisitor) { return 0; }

void as3vm_timers_gc_visit(As3Vm *, As3SlotVisitor, int32_t) {}

// ---- display objects and their script objects ----

int32_t lumo_dispatch_event(As3Vm *, struct DisplayNode *, int32_t, int32_t) { return 0; }

int32_t lumo_dispatch_mouse_event(As3Vm *, const LumoMouseEventRecord *, struct DisplayNode *, int32_t,
                                  struct DisplayNode *, int32_t, int32_t *out_listener) {
    if (out_listener != nullptr) *out_listener = 0;
    return 0;
}

int32_t lumo_dispatch_focus_event(As3Vm *, struct DisplayNode *, int32_t, struct DisplayNode *, int32_t, int32_t) {
    return 0;
}

int32_t lumo_dispatch_keyboard_event(As3Vm *, struct DisplayNode *, int32_t, int32_t, int32_t, int32_t) { return 0; }

// The built-in class of a display node kind (1..7).
static As3Class *wrapper_class(As3Vm *vm, int32_t kind) {
    const As3WellKnownClasses *w = &vm->well_known;
    switch (kind) {
    case LUMO_KIND_SHAPE: return w->shape;
    case LUMO_KIND_MORPH_SHAPE: return w->morph_shape;
    case LUMO_KIND_MOVIE_CLIP: return w->movie_clip;
    case LUMO_KIND_BITMAP: return w->bitmap;
    case LUMO_KIND_SIMPLE_TEXT: return w->static_text;
    case LUMO_KIND_EDIT_TEXT: return w->text_field;
    case LUMO_KIND_SIMPLE_BUTTON: return w->simple_button;
    default: return nullptr;
    }
}

As3Value lumo_as3_construct_display_wrapper(As3Vm *vm, int32_t kind, struct DisplayNode *node) {
    As3Class *cls = wrapper_class(vm, kind);
    if (cls == nullptr || !as3_is_object(cls->class_object)) return AS3_NONE;
    DisplayNode *saved = vm->node_being_wrapped;
    vm->node_being_wrapped = node;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value made = AS3_NONE;
    as3vm_construct(vm, &made, cls->class_object, slot, 0);
    vm->root_top = slot;
    vm->node_being_wrapped = saved;
    if (vm->pending_exception) {
        lumo_report_uncaught_exception(vm->player);
        return AS3_NONE;
    }
    return made;
}

void lumo_as3_bind_display_wrapper(As3Vm *vm, As3Value object, struct DisplayNode *node) {
    if (!as3_is_trait_object(object) || node == nullptr) return;
    As3ObjectHeader *h = as3_to_object(object);
    if ((uint32_t)h->words.size * 8 >= AS3_DISPATCHER_NODE_OFFSET + 8)
        *(DisplayNode **)((uint8_t *)h + AS3_DISPATCHER_NODE_OFFSET) = node;
    if (node->script_handle != nullptr) {
        if (*node->script_handle == AS3_NULL) *node->script_handle = object;
    } else {
        node->script_handle = as3vm_handle_alloc(vm, object, (node->flags_b & LUMO_NODE_B_STRONG) ? 0 : 1);
    }
    lumo_display_root_link(vm->player, node);
}

void lumo_as3_bind_display_wrapper_tail(As3Vm *vm, As3Value object, struct DisplayNode *node) {
    lumo_as3_bind_display_wrapper(vm, object, node);
}

As3Value lumo_as3_alloc_linked_instance(As3Vm *vm, struct As3Class *script_class, struct DisplayNode *node) {
    if (!as3_is_object(script_class->class_object)) return AS3_NONE;
    As3Value object = as3vm_alloc_instance(vm, script_class->class_object);
    if (vm->pending_exception) {
        lumo_report_uncaught_exception(vm->player);
        return AS3_NONE;
    }
    if (!as3_is_trait_object(object)) return AS3_NONE;
    As3ObjectHeader *h = as3_to_object(object);
    if ((uint32_t)h->words.size * 8 >= AS3_DISPATCHER_NODE_OFFSET + 8)
        *(DisplayNode **)((uint8_t *)h + AS3_DISPATCHER_NODE_OFFSET) = node;
    return object;
}

void lumo_as3_run_linked_constructor(As3Vm *vm, struct As3Class *script_class, As3Value object,
                                     const As3Value *arguments, int32_t count) {
    if (!as3_is_object(script_class->class_object) || count < 0) return;
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, object);
    for (int32_t i = 0; i < count; i++) as3vm_root_push(vm, arguments[i]);
    As3Value result = slots[0];
    as3vm_run_constructor(vm, &result, script_class->class_object, slots, (uint32_t)count);
    vm->root_top = slots;
}

int32_t lumo_as3_class_is_movie_clip(As3Vm *vm, struct As3Class *script_class) {
    for (As3Class *c = script_class; c != nullptr; c = c->base) {
        if (c == vm->well_known.movie_clip) return 1;
        if (c == vm->well_known.sprite) return 0;
    }
    return 1;
}

struct DisplayNode *lumo_as3_set_constructing_node(As3Vm *vm, struct DisplayNode *node) {
    DisplayNode *previous = vm->node_being_wrapped;
    vm->node_being_wrapped = node;
    return previous;
}

void lumo_as3_set_public_property(As3Vm *vm, As3Value object, const lumo_char16 *name, As3Value value) {
    if (as3_is_trait_object(object) && name != nullptr) as3vm_set_property_utf16(vm, object, name, value);
}

void lumo_as3_clear_native_link(As3Vm *, As3Value object) {
    if (!as3_is_trait_object(object)) return;
    As3ObjectHeader *h = as3_to_object(object);
    if (h->kind == AS3_KIND_DISPATCHER && (uint32_t)h->words.size * 8 >= AS3_DISPATCHER_NODE_OFFSET + 8)
        *(DisplayNode **)((uint8_t *)h + AS3_DISPATCHER_NODE_OFFSET) = nullptr;
}

As3Value lumo_as3_get_stage_object(As3Vm *vm) { return as3vm_get_stage_object(vm); }

As3Value lumo_as3_null_value(As3Vm *) { return AS3_NULL; }

As3Value lumo_as3_default_font_name(As3Vm *) { return 0; }

As3Value lumo_as3_intern_utf16(As3Vm *vm, const lumo_char16 *text) {
    if (text == nullptr) return 0;
    int32_t length = 0;
    while (text[length]) length++;
    As3InternedString *s = as3vm_intern_string(vm, length, text, 1);
    return s ? as3_interned_value(s) : 0;
}
