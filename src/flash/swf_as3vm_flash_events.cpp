// flash.events natives.
#include "swf_as3vm_flash_events.h"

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

// ---- display objects and their script objects: the flash classes are not built yet ----

int32_t lumo_dispatch_event(As3Vm *, struct DisplayNode *, int32_t, int32_t) { return 0; }

As3Value lumo_as3_construct_display_wrapper(As3Vm *, int32_t, struct DisplayNode *) { return AS3_NONE; }

void lumo_as3_bind_display_wrapper(As3Vm *, As3Value, struct DisplayNode *) {}

As3Value lumo_as3_alloc_linked_instance(As3Vm *, struct As3Class *, struct DisplayNode *) { return AS3_NONE; }

void lumo_as3_run_linked_constructor(As3Vm *, struct As3Class *, As3Value, const As3Value *, int32_t) {}

int32_t lumo_as3_class_is_movie_clip(As3Vm *, struct As3Class *) { return 1; }

struct DisplayNode *lumo_as3_set_constructing_node(As3Vm *, struct DisplayNode *) { return nullptr; }

void lumo_as3_set_public_property(As3Vm *, As3Value, const lumo_char16 *, As3Value) {}

void lumo_as3_clear_native_link(As3Vm *, As3Value object) {
    if (!as3_is_object(object)) return;
    As3DispatcherObject *d = as3vm_dispatcher(as3_to_object(object));
    if (d && d->node != AS3_DISPATCHER_FINALISED) d->node = 0;
}

As3Value lumo_as3_get_stage_object(As3Vm *) { return AS3_NONE; }

As3Value lumo_as3_null_value(As3Vm *) { return AS3_NONE; }

As3Value lumo_as3_default_font_name(As3Vm *) { return 0; }

As3Value lumo_as3_intern_utf16(As3Vm *, const lumo_char16 *) { return 0; }
