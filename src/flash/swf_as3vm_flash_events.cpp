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

// ---------------------------------------------------------------------------------------------------------
// The collector's visits

static inline int32_t slot_holds_value(const As3Value *handle) {
    return handle && *handle != 0 && *handle != AS3_NONE;
}

static int32_t visit_chain(As3Vm *vm, EventListenerList *record, EventListenerEntry *entry, As3SlotVisitor visitor,
                           uint32_t flags) {
    int32_t visited = 0;
    for (; entry; entry = entry->next) {
        if (!slot_holds_value(entry->handle)) {
            if (flags & AS3_LISTENERS_MARK_DIRTY) lumo_mark_listener_list_dirty(vm, record);
            continue;
        }
        if (entry->weak && !(flags & AS3_LISTENERS_WEAK_TOO)) continue;
        visitor(vm, entry->handle);
        visited = 1;
    }
    return visited;
}

void as3vm_listeners_gc_visit_object(As3Vm *vm, As3ObjectHeader *object, As3SlotVisitor visitor, uint32_t flags) {
    As3DispatcherObject *d = as3vm_dispatcher(object);
    if (!d) return;
    for (EventListenerList *record = d->listeners; record; record = record->next) {
        visit_chain(vm, record, record->capture, visitor, flags);
        visit_chain(vm, record, record->bubble, visitor, flags);
    }
}

void as3vm_listeners_gc_visit_broadcast(As3Vm *vm, As3SlotVisitor visitor) {
    for (uint32_t i = 0; i < AS3_BROADCAST_LISTS; i++) {
        for (EventListenerList *record = vm->broadcast_lists[i]; record; record = record->next) {
            if (!slot_holds_value(record->target)) continue;
            int32_t any = visit_chain(vm, record, record->capture, visitor, 0);
            any |= visit_chain(vm, record, record->bubble, visitor, 0);
            if (any) visitor(vm, record->target);
        }
    }
}

void lumo_mark_listener_list_dirty(As3Vm *vm, EventListenerList *record) {
    if (record->dirty_link) return;
    record->dirty_link = vm->dirty_listeners;
    vm->dirty_listeners = (uintptr_t)record;
}

// The timer list is weak: its links are followed here, never by marking a timer.
static inline As3TimerObject *timer_of(As3Value v) {
    if (!as3_is_object(v)) return nullptr;
    As3ObjectHeader *h = as3_to_object(v);
    return h->kind == AS3_KIND_DISPATCHER && h->words.size * 8u >= sizeof(As3TimerObject) ? (As3TimerObject *)h
                                                                                          : nullptr;
}

void as3vm_timers_gc_visit(As3Vm *vm, As3SlotVisitor visitor, int32_t running_only) {
    As3Value *link = &vm->timer_list;
    for (As3TimerObject *t = timer_of(*link); t; t = timer_of(*link)) {
        if (!running_only || t->running) {
            visitor(vm, link);
            t = timer_of(*link);  // the visitor may have moved it
        }
        link = &t->next;
    }
}

void as3vm_timers_gc_unlink_unmarked(As3Vm *vm) {
    As3Value *link = &vm->timer_list;
    for (As3TimerObject *t = timer_of(*link); t; t = timer_of(*link)) {
        if (lumo_gc_is_marked(&t->dispatcher.head.header))
            link = &t->next;
        else
            *link = t->next;
    }
}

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
    if (!as3_is_object(object)) return;
    As3DispatcherObject *d = as3vm_dispatcher(as3_to_object(object));
    if (d && d->node != AS3_DISPATCHER_FINALISED) d->node = 0;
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

static_assert(offsetof(As3DispatcherObject, node) == AS3_DISPATCHER_NODE_OFFSET, "node link of a dispatcher");
static_assert(offsetof(As3DispatcherObject, listeners) == AS3_DISPATCHER_LISTENERS_OFFSET, "listener records");
