// flash.events natives.
#include "swf_as3vm_flash_events.h"

#include "as3vm.h"
#include "as3vm_names.h"

void as3vm_listeners_gc_visit_broadcast(As3Vm *, As3SlotVisitor) {}

void as3vm_listeners_gc_copied(As3Vm *, As3ObjectHeader *) {}

int32_t as3vm_listeners_gc_drain(As3Vm *, As3SlotVisitor) { return 0; }

void as3vm_timers_gc_visit(As3Vm *, As3SlotVisitor, int32_t) {}

// ---- display objects and their script objects: the flash classes are not built yet ----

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

As3Value lumo_as3_construct_display_wrapper(As3Vm *, int32_t, struct DisplayNode *) { return AS3_NONE; }

void lumo_as3_bind_display_wrapper(As3Vm *, As3Value, struct DisplayNode *) {}

As3Value lumo_as3_alloc_linked_instance(As3Vm *, struct As3Class *, struct DisplayNode *) { return AS3_NONE; }

void lumo_as3_run_linked_constructor(As3Vm *, struct As3Class *, As3Value, const As3Value *, int32_t) {}

int32_t lumo_as3_class_is_movie_clip(As3Vm *, struct As3Class *) { return 1; }

struct DisplayNode *lumo_as3_set_constructing_node(As3Vm *, struct DisplayNode *) { return nullptr; }

void lumo_as3_set_public_property(As3Vm *, As3Value, const lumo_char16 *, As3Value) {}

void lumo_as3_clear_native_link(As3Vm *, As3Value) {}

As3Value lumo_as3_get_stage_object(As3Vm *) { return AS3_NONE; }

As3Value lumo_as3_null_value(As3Vm *) { return AS3_NONE; }

As3Value lumo_as3_default_font_name(As3Vm *vm) {
    return vm->default_font_name != nullptr ? as3_interned_value(vm->default_font_name) : 0;
}

As3Value lumo_as3_intern_utf16(As3Vm *vm, const lumo_char16 *text) {
    if (text == nullptr) return 0;
    int32_t length = 0;
    while (text[length]) length++;
    As3InternedString *s = as3vm_intern_string(vm, length, text, 1);
    return s ? as3_interned_value(s) : 0;
}
