// flash.events natives: the collector's visits into the listener records and the timer list, the binding
// between display nodes and their script objects, the event classes, Timer and LoaderInfo.
#include "swf_as3vm_flash_events.h"

#include <math.h>

#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_interp.h"
#include "as3vm_native.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"
#include "swf_defs.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_playhead.h"

// ---------------------------------------------------------------------------------------------------------
// The collector's visits

static inline int32_t slot_holds_value(const As3Value *handle) {
    // Three states count as empty: no handle at all, a handle holding 0 and a handle holding
    // AS3_NONE.
    return handle && *handle != 0 && *handle != AS3_NONE;
}

// Walks one capture or bubble chain and returns 1 when at least one handle was visited. The
// broadcast visit uses that answer to decide whether the record's target must be visited too; the
// per-object visit ignores it.
static int32_t visit_chain(As3Vm *vm, EventListenerList *record, EventListenerEntry *entry, As3SlotVisitor visitor,
                           uint32_t flags) {
    int32_t visited = 0;
    for (; entry; entry = entry->next) {
        // This test comes before the weak test, so an emptied weak entry also queues its record as
        // dirty. Entries are only skipped here, never unlinked, which keeps the chain stable
        // during the walk.
        if (!slot_holds_value(entry->handle)) {
            if (flags & AS3_LISTENERS_MARK_DIRTY) lumo_mark_listener_list_dirty(vm, record);
            continue;
        }
        if (entry->weak && !(flags & AS3_LISTENERS_WEAK_TOO)) continue;
        // The visitor gets the address of the handle, not its value, so it can write a new value
        // back into it.
        visitor(vm, entry->handle);
        visited = 1;
    }
    return visited;
}

// An object that is no dispatcher has no listener records and is passed over. The flags reach both
// chains unchanged, so the caller chooses whether weak listeners are visited and whether emptied
// entries queue their record.
void as3vm_listeners_gc_visit_object(As3Vm *vm, As3ObjectHeader *object, As3SlotVisitor visitor, uint32_t flags) {
    As3DispatcherObject *d = as3vm_dispatcher(object);
    if (!d) return;
    for (EventListenerList *record = d->listeners; record; record = record->next) {
        visit_chain(vm, record, record->capture, visitor, flags);
        visit_chain(vm, record, record->bubble, visitor, flags);
    }
}

// A broadcast target is visited only when at least one of its listeners was. With flags 0 the weak
// entries are skipped, so a record that has nothing but weak listeners does not get its target
// visited from here.
void as3vm_listeners_gc_visit_broadcast(As3Vm *vm, As3SlotVisitor visitor) {
    for (uint32_t i = 0; i < AS3_BROADCAST_LISTS; i++) {
        for (EventListenerList *record = vm->broadcast_lists[i]; record; record = record->next) {
            if (!slot_holds_value(record->target)) continue;
            int32_t any = visit_chain(vm, record, record->capture, visitor, 0);
            // The bitwise or keeps this call unconditional. A short-circuiting || would skip the
            // bubble chain as soon as the capture chain had visited something.
            any |= visit_chain(vm, record, record->bubble, visitor, 0);
            if (any) visitor(vm, record->target);
        }
    }
}

// Pushes the record on the front of a list threaded through dirty_link. A record whose link is set
// is left where it is, since a second push would overwrite its link to the records behind it.
void lumo_mark_listener_list_dirty(As3Vm *vm, EventListenerList *record) {
    if (record->dirty_link) return;
    record->dirty_link = vm->dirty_listeners;
    vm->dirty_listeners = (uintptr_t)record;
}

// The timer list is weak: its links are followed here, never by marking a timer.
static inline As3TimerObject *timer_of(As3Value v) {
    // A value that is no object gives null, which is also how the loops over the timer list end.
    if (!as3_is_object(v)) return nullptr;
    As3ObjectHeader *h = as3_to_object(v);
    // Other dispatchers share the kind, so the size decides as well: words.size counts 8-byte
    // words, and the object must be large enough to hold the timer fields. The class itself is not
    // checked.
    return h->kind == AS3_KIND_DISPATCHER && h->words.size * 8u >= sizeof(As3TimerObject) ? (As3TimerObject *)h
                                                                                          : nullptr;
}

// Walks the timer list and hands the visitor the link that holds each Timer. With running_only
// set, stopped Timers are stepped over but the walk still goes on through their next links.
void as3vm_timers_gc_visit(As3Vm *vm, As3SlotVisitor visitor, int32_t running_only) {
    // The link is the address of the slot that refers to the current Timer: the list head at
    // first, then the next field of the Timer before it. A visitor that rewrites the slot
    // therefore repairs the list itself.
    As3Value *link = &vm->timer_list;
    for (As3TimerObject *t = timer_of(*link); t; t = timer_of(*link)) {
        if (!running_only || t->running) {
            visitor(vm, link);
            t = timer_of(*link);  // the visitor may have moved it
        }
        link = &t->next;
    }
}

// Drops the Timers the collector did not mark. It has to run after marking and while dead Timers
// can still be read, because the next field of a dead one is needed to close the gap.
void as3vm_timers_gc_unlink_unmarked(As3Vm *vm) {
    As3Value *link = &vm->timer_list;
    for (As3TimerObject *t = timer_of(*link); t; t = timer_of(*link)) {
        // When a Timer is dropped the link stays put and takes over its successor. In A, B, C with
        // B unmarked, the next field of A becomes C, and C is then tested through that same link.
        if (lumo_gc_is_marked(vm, &t->dispatcher.head.header))
            link = &t->next;
        else
            *link = t->next;
    }
}

// ---- display objects and their script objects ----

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

// Makes the script object for a node the player already has. The node is not passed as an
// argument: it is left in vm->node_being_wrapped while the constructor runs.
As3Value lumo_as3_construct_display_wrapper(As3Vm *vm, int32_t kind, struct DisplayNode *node) {
    As3Class *cls = wrapper_class(vm, kind);
    // A kind without a built-in class, or a class whose class object does not exist yet, answers
    // AS3_NONE without running script.
    if (cls == nullptr || !as3_is_object(cls->class_object)) return AS3_NONE;
    // The previous node is kept and put back afterwards, because constructing one wrapper can lead
    // to constructing another, and the outer one must find its own node again.
    DisplayNode *saved = vm->node_being_wrapped;
    vm->node_being_wrapped = node;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value made = AS3_NONE;
    as3vm_construct(vm, &made, cls->class_object, slot, 0);
    vm->root_top = slot;
    vm->node_being_wrapped = saved;
    // The root stack and the node are restored above before this test, so the failing path leaves
    // them as they were too. The exception is reported here and the caller sees only AS3_NONE.
    if (vm->pending_exception) {
        lumo_report_uncaught_exception(vm->player);
        return AS3_NONE;
    }
    return made;
}

// Ties both directions together: the object gets a raw pointer to the node, and the node gets a
// handle to the object. Values that are not trait objects and a null node are ignored.
void lumo_as3_bind_display_wrapper(As3Vm *vm, As3Value object, struct DisplayNode *node) {
    if (!as3_is_trait_object(object) || node == nullptr) return;
    As3ObjectHeader *h = as3_to_object(object);
    // The node link takes 8 bytes at a fixed offset, so an object too small to hold it is not
    // written to.
    if ((uint32_t)h->words.size * 8 >= AS3_DISPATCHER_NODE_OFFSET + 8)
        *(DisplayNode **)((uint8_t *)h + AS3_DISPATCHER_NODE_OFFSET) = node;
    // An existing handle is filled only when it holds AS3_NULL. If it already refers to an object,
    // that object stays the one the node answers with.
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

// Allocates an instance of a script class without running its constructor, and stores the node
// link at once. A later lumo_as3_run_linked_constructor thus starts on an object that already
// knows its node. The node's own script_handle is not set here.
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

// Runs the constructor on an object that already exists, such as one from
// lumo_as3_alloc_linked_instance. An exception is not looked at here and stays pending for the
// caller.
void lumo_as3_run_linked_constructor(As3Vm *vm, struct As3Class *script_class, As3Value object,
                                     const As3Value *arguments, int32_t count) {
    if (!as3_is_object(script_class->class_object) || count < 0) return;
    // The receiver sits in slots[0] and the arguments follow it, so count 2 fills three slots. The
    // count passed on leaves the receiver out.
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, object);
    for (int32_t i = 0; i < count; i++) as3vm_root_push(vm, arguments[i]);
    As3Value result = slots[0];
    as3vm_run_constructor(vm, &result, script_class->class_object, slots, (uint32_t)count);
    vm->root_top = slots;
}

// Walks up the base classes and lets the nearest match decide. MovieClip extends Sprite, so a
// MovieClip subclass meets movie_clip first and gives 1, while a plain Sprite subclass gives 0. A
// chain with neither, or a null class, gives 1.
int32_t lumo_as3_class_is_movie_clip(As3Vm *vm, struct As3Class *script_class) {
    for (As3Class *c = script_class; c != nullptr; c = c->base) {
        if (c == vm->well_known.movie_clip) return 1;
        if (c == vm->well_known.sprite) return 0;
    }
    return 1;
}

// Hands back the node that was set before, so the caller can restore it with a second call once
// construction is over.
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
    // The finalised mark must survive: overwriting it with 0 would make a finalised object look
    // like a live one that merely has no node.
    if (d && d->node != AS3_DISPATCHER_FINALISED) d->node = 0;
}

As3Value lumo_as3_get_stage_object(As3Vm *vm) { return as3vm_get_stage_object(vm); }

As3Value lumo_as3_null_value(As3Vm *) { return AS3_NULL; }

As3Value lumo_as3_default_font_name(As3Vm *vm) {
    return vm->default_font_name != nullptr ? as3_interned_value(vm->default_font_name) : 0;
}

As3Value lumo_as3_intern_utf16(As3Vm *vm, const lumo_char16 *text) {
    if (text == nullptr) return 0;
    // The length counts UTF-16 units up to the terminating zero, so a character outside the basic
    // plane counts as two.
    int32_t length = 0;
    while (text[length]) length++;
    As3InternedString *s = as3vm_intern_string(vm, length, text, 1);
    return s ? as3_interned_value(s) : 0;
}

// The binding code above writes the node link through the raw offset constant rather than the
// field. If the struct changed without it, that code would still compile but write into another
// field.
static_assert(offsetof(As3DispatcherObject, node) == AS3_DISPATCHER_NODE_OFFSET, "node link of a dispatcher");
static_assert(offsetof(As3DispatcherObject, listeners) == AS3_DISPATCHER_LISTENERS_OFFSET, "listener records");

// ---------------------------------------------------------------------------------------------------------
// Event and its subclasses

// The receiver's event record; the class tables bind these natives to event classes only, and the call
// path refuses other receivers before they run.
static inline As3EventObject *self_event(As3NativeCall *call) { return (As3EventObject *)as3_to_object(call->argv[0]); }

// Stores the value in call->result and also returns it, so a native can end in one statement. A
// native called as a helper therefore overwrites the result slot as well, which mouse_event_text
// has to allow for.
static As3Value answer(As3NativeCall *call, As3Value value) { return *call->result = value; }
static As3Value answer_bool(As3NativeCall *call, uint32_t flag) { return answer(call, flag ? AS3_TRUE : AS3_FALSE); }
static As3Value answer_undefined(As3NativeCall *call) { return answer(call, AS3_UNDEFINED); }

// The common part of every event constructor: the interned type, the two flags, phase at target and the
// dispatch state cleared.
static void init_event(As3EventObject *e, As3Value type, uint32_t bubbles, uint32_t cancelable) {
    // The type must be interned already or be 0. Mouse and key fields and the value slots are not
    // touched, so each constructor fills in its own.
    e->payload.type = type;
    e->payload.bubbles = (uint8_t)bubbles;
    e->payload.cancelable = (uint8_t)cancelable;
    e->payload.event_phase = AS3_EVENT_PHASE_AT_TARGET;
    e->payload.default_prevented = 0;
    e->payload.stop_flags = 0;
    e->payload.dispatching = 0;
}

// A type given as a plain String is kept interned: the payload is not traced, and dispatch compares
// interned names anyway.
static As3Value interned_type(As3Vm *vm, As3Value string) { return as3vm_intern_value_string(vm, string); }

AS3_NATIVE(as3_Event_construct) {
    // The initial values double as the defaults: arguments after the question mark in the format
    // may be missing, and their variables then keep what is set here.
    As3Value type = 0;
    uint32_t bubbles = 0, cancelable = 0;
    if (as3vm_parse_args(call, "I?bb", &type, &bubbles, &cancelable)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    init_event(self_event(call), type, bubbles, cancelable);
    return answer_undefined(call);
}

AS3_NATIVE(as3_TimerEvent_construct) { return as3_Event_construct(call); }

AS3_NATIVE(as3_TextEvent_construct) {
    As3Value type = 0, text = call->vm->empty_string;
    uint32_t bubbles = 0, cancelable = 0;
    if (as3vm_parse_args(call, "I?bbs", &type, &bubbles, &cancelable, &text))
        return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    init_event(self_event(call), type, bubbles, cancelable);
    // The text lives in the slot other events use for the related object. That is why the shared
    // clone carries it over without any code of its own for text events.
    as3vm_store_slot(call->vm, call->argv[0], AS3_EVENT_SLOT_RELATED, text);
    return answer_undefined(call);
}

AS3_NATIVE(as3_MouseEvent_construct) {
    As3Vm *vm = call->vm;
    As3Value type = 0, related = AS3_NULL;
    // Mouse events bubble unless told otherwise, whereas a plain Event starts with bubbles at 0.
    uint32_t bubbles = 1, cancelable = 0, ctrl = 0, alt = 0, shift = 0, button = 0, command = 0, clicks = 0;
    // NaN marks a local point that was not given, and stage_coordinate tests for it.
    float local_x = NAN, local_y = NAN;
    int32_t delta = 0, ignored = 0;
    if (as3vm_parse_args(call, "s?bbFF!Obbbbdbdb", &type, &bubbles, &cancelable, &local_x, &local_y,
                         vm->well_known.interactive_object, &related, &ctrl, &alt, &shift, &button, &delta, &command,
                         &ignored, &clicks))
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    // Interning the type below may allocate and so run the collector. The related object is kept
    // on the root stack meanwhile and is read back from slot[0], not from the local variable,
    // which could be stale by then.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, related);
    type = interned_type(vm, type);
    // The receiver pointer is taken only after interning, for the same reason: one fetched earlier
    // could point to where the event used to be.
    As3EventObject *e = self_event(call);
    init_event(e, type, bubbles, cancelable);
    e->payload.local_x = local_x;
    e->payload.local_y = local_y;
    e->payload.control_key = (uint8_t)ctrl;
    e->payload.alt_key = (uint8_t)alt;
    e->payload.shift_key = (uint8_t)shift;
    e->payload.button_down = (uint8_t)button;
    // The wheel delta is cut to 16 bits, so 70000 would be kept as 4464.
    e->payload.delta = (int16_t)delta;
    e->payload.command_key = (uint8_t)command;
    e->payload.click_count = (int16_t)clicks;
    as3vm_store_slot(vm, call->argv[0], AS3_EVENT_SLOT_RELATED, slot[0]);
    vm->root_top = slot;
    return answer_undefined(call);
}

AS3_NATIVE(as3_FocusEvent_construct) {
    As3Vm *vm = call->vm;
    As3Value type = 0, related = AS3_NULL, ignored = AS3_NULL;
    uint32_t bubbles = 1, cancelable = 0, shift = 0, key = 0;
    if (as3vm_parse_args(call, "I?bb!Obus", &type, &bubbles, &cancelable, vm->well_known.interactive_object, &related,
                         &shift, &key, &ignored))
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    // Nothing between parsing and storing allocates here, so the related object needs no place on
    // the root stack, unlike in the mouse constructor.
    As3EventObject *e = self_event(call);
    init_event(e, type, bubbles, cancelable);
    e->payload.shift_key = (uint8_t)shift;
    e->payload.key_code = key;
    as3vm_store_slot(vm, call->argv[0], AS3_EVENT_SLOT_RELATED, related);
    return answer_undefined(call);
}

AS3_NATIVE(as3_KeyboardEvent_construct) {
    As3Vm *vm = call->vm;
    As3Value type = 0;
    uint32_t bubbles = 1, cancelable = 0, char_code = 0, key_code = 0, location = 0, ctrl = 0, alt = 0, shift = 0,
             ignored = 0, command = 0;
    if (as3vm_parse_args(call, "s?bbuuubbbbb", &type, &bubbles, &cancelable, &char_code, &key_code, &location, &ctrl,
                         &alt, &shift, &ignored, &command))
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    // The type is interned before the receiver pointer is fetched, since interning may allocate.
    type = interned_type(vm, type);
    As3EventObject *e = self_event(call);
    init_event(e, type, bubbles, cancelable);
    e->payload.char_code = char_code;
    e->payload.key_code = key_code;
    e->payload.key_location = (uint8_t)location;
    e->payload.control_key = (uint8_t)ctrl;
    e->payload.alt_key = (uint8_t)alt;
    e->payload.shift_key = (uint8_t)shift;
    e->payload.command_key = (uint8_t)command;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Event_get_bubbles) { return answer_bool(call, self_event(call)->payload.bubbles); }
AS3_NATIVE(as3_Event_get_cancelable) { return answer_bool(call, self_event(call)->payload.cancelable); }
AS3_NATIVE(as3_Event_get_eventPhase) { return answer(call, as3_from_small_int(self_event(call)->payload.event_phase)); }
AS3_NATIVE(as3_Event_isDefaultPrevented) { return answer_bool(call, self_event(call)->payload.default_prevented); }

AS3_NATIVE(as3_Event_get_currentTarget) {
    return answer(call, as3vm_load_slot(call->vm, call->argv[0], AS3_EVENT_SLOT_CURRENT_TARGET));
}

// These two read a slot by its bare number instead of an AS3_EVENT_SLOT constant, so they depend
// on the slot order of the classes they are bound to.
AS3_NATIVE(as3_get_slot0) { return answer(call, as3vm_load_slot(call->vm, call->argv[0], 0)); }
AS3_NATIVE(as3_get_slot2) { return answer(call, as3vm_load_slot(call->vm, call->argv[0], 2)); }

AS3_NATIVE(as3_Event_get_type) {
    As3Value type = self_event(call)->payload.type;
    // An event with no type stored, payload.type being 0, answers the text "null" and not a null
    // value. The string forms print the same text.
    return answer(call, type ? type : lumo_new_name_string(call->vm, "null"));
}

AS3_NATIVE(as3_Event_preventDefault) {
    As3EventObject *e = self_event(call);
    // On an event that is not cancelable the request is dropped without an error, and
    // isDefaultPrevented stays false.
    if (e->payload.cancelable) e->payload.default_prevented = 1;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Event_stopImmediatePropagation) {
    // Both stop requests are ORed into the same byte, so a later stopPropagation does not take
    // back an immediate stop.
    self_event(call)->payload.stop_flags |= AS3_EVENT_STOP_IMMEDIATE;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Event_stopPropagation) {
    self_event(call)->payload.stop_flags |= AS3_EVENT_STOP_PROPAGATION;
    return answer_undefined(call);
}

// A new instance of the event's own class with the payload and the related value; the target slots stay
// empty and the dispatch state is cleared, phase 0 included.
AS3_NATIVE(as3_Event_clone) {
    As3Vm *vm = call->vm;
    As3Class *cls = as3vm_class_of_object(call->argv[0]);
    As3Value *slot = vm->root_top;
    // The new instance goes straight onto the root stack, because later steps may allocate. Its
    // pointer and that of the original are both taken after this construction.
    as3vm_root_push(vm, lumo_construct_instance(vm, cls));
    As3EventObject *copy = (As3EventObject *)as3_to_object(slot[0]);
    // Copying the whole payload brings along the mouse and key fields too, which lets the event
    // subclasses share this one clone.
    copy->payload = self_event(call)->payload;
    copy->payload.default_prevented = 0;
    copy->payload.stop_flags = 0;
    copy->payload.event_phase = 0;
    copy->payload.dispatching = 0;
    as3vm_store_slot(vm, slot[0], AS3_EVENT_SLOT_RELATED, as3vm_load_slot(vm, call->argv[0], AS3_EVENT_SLOT_RELATED));
    As3Value made = slot[0];
    vm->root_top = slot;
    return answer(call, made);
}

AS3_NATIVE(as3_event_subclass_clone) { return as3_Event_clone(call); }
AS3_NATIVE(as3_TimerEvent_clone) { return as3_Event_clone(call); }

AS3_NATIVE(as3_TextEvent_set_text) {
    As3Value text = 0;
    if (as3vm_parse_args(call, "s", &text)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    as3vm_store_slot(call->vm, call->argv[0], AS3_EVENT_SLOT_RELATED, text);
    return answer_undefined(call);
}

// The flag setters: one Boolean argument into a byte of the payload.
static As3Value set_flag(As3NativeCall *call, size_t offset) {
    uint32_t flag = 0;
    if (as3vm_parse_args(call, "b", &flag)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    ((uint8_t *)&self_event(call)->payload)[offset] = (uint8_t)flag;
    return answer_undefined(call);
}
static As3Value get_flag(As3NativeCall *call, size_t offset) {
    return answer_bool(call, ((const uint8_t *)&self_event(call)->payload)[offset]);
}

AS3_NATIVE(as3_event_get_altKey) { return get_flag(call, offsetof(As3EventPayload, alt_key)); }
AS3_NATIVE(as3_event_set_altKey) { return set_flag(call, offsetof(As3EventPayload, alt_key)); }
AS3_NATIVE(as3_event_get_commandKey) { return get_flag(call, offsetof(As3EventPayload, command_key)); }
AS3_NATIVE(as3_event_set_commandKey) { return set_flag(call, offsetof(As3EventPayload, command_key)); }
AS3_NATIVE(as3_event_get_controlKey) { return get_flag(call, offsetof(As3EventPayload, control_key)); }
AS3_NATIVE(as3_event_set_controlKey) { return set_flag(call, offsetof(As3EventPayload, control_key)); }
AS3_NATIVE(as3_event_get_shiftKey) { return get_flag(call, offsetof(As3EventPayload, shift_key)); }
AS3_NATIVE(as3_event_set_shiftKey) { return set_flag(call, offsetof(As3EventPayload, shift_key)); }
AS3_NATIVE(as3_MouseEvent_get_buttonDown) { return get_flag(call, offsetof(As3EventPayload, button_down)); }
AS3_NATIVE(as3_MouseEvent_set_buttonDown) { return set_flag(call, offsetof(As3EventPayload, button_down)); }

AS3_NATIVE(as3_event_get_ctrlKey) {
    As3EventObject *e = self_event(call);
    // Either key counts, so with command_key set, clearing controlKey alone leaves ctrlKey true.
    // Setting ctrlKey to false clears both.
    return answer_bool(call, e->payload.control_key || e->payload.command_key);
}

// ctrlKey stands for both the control and the command key.
static As3Value set_ctrl(As3NativeCall *call) {
    uint32_t flag = 0;
    if (as3vm_parse_args(call, "b", &flag)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    As3EventObject *e = self_event(call);
    e->payload.control_key = (uint8_t)flag;
    e->payload.command_key = (uint8_t)flag;
    return answer_undefined(call);
}
AS3_NATIVE(as3_MouseEvent_set_ctrlKey) { return set_ctrl(call); }
AS3_NATIVE(as3_KeyboardEvent_set_ctrlKey) { return set_ctrl(call); }

AS3_NATIVE(as3_MouseEvent_get_clickCount) {
    return answer(call, as3_from_small_int(self_event(call)->payload.click_count));
}

AS3_NATIVE(as3_MouseEvent_get_delta) { return answer(call, as3_from_small_int(self_event(call)->payload.delta)); }

AS3_NATIVE(as3_MouseEvent_set_delta) {
    int32_t delta = 0;
    if (as3vm_parse_args(call, "d", &delta)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    // Cut to 16 bits as in the constructor.
    self_event(call)->payload.delta = (int16_t)delta;
    return answer_undefined(call);
}

static As3Value set_local(As3NativeCall *call, int32_t y) {
    float value;
    // Unlike the setters that use as3vm_parse_args, a failed parse throws nothing here: AS3_NONE
    // is returned as it is and the payload stays unchanged.
    if (!as3vm_parse_float_arg(call, &value)) return AS3_NONE;
    As3EventObject *e = self_event(call);
    if (y)
        e->payload.local_y = value;
    else
        e->payload.local_x = value;
    return answer_undefined(call);
}
AS3_NATIVE(as3_MouseEvent_set_localX) { return set_local(call, 0); }
AS3_NATIVE(as3_MouseEvent_set_localY) { return set_local(call, 1); }

AS3_NATIVE(as3_event_set_relatedObject) {
    As3Value related = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.interactive_object, &related))
        return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    as3vm_store_slot(call->vm, call->argv[0], AS3_EVENT_SLOT_RELATED, related);
    return answer_undefined(call);
}

// Key and character codes use the full 32 bits, so they go through lumo_make_uint. The delta and
// key location fields are written from at most 16 bits and are made as small integers.
AS3_NATIVE(as3_event_get_keyCode) { return answer(call, lumo_make_uint(call->vm, self_event(call)->payload.key_code)); }

AS3_NATIVE(as3_event_set_keyCode) {
    uint32_t key = 0;
    if (as3vm_parse_args(call, "u", &key)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    self_event(call)->payload.key_code = key;
    return answer_undefined(call);
}

AS3_NATIVE(as3_KeyboardEvent_get_charCode) {
    return answer(call, lumo_make_uint(call->vm, self_event(call)->payload.char_code));
}

AS3_NATIVE(as3_KeyboardEvent_set_charCode) {
    uint32_t c = 0;
    if (as3vm_parse_args(call, "u", &c)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    self_event(call)->payload.char_code = c;
    return answer_undefined(call);
}

AS3_NATIVE(as3_KeyboardEvent_get_keyLocation) {
    return answer(call, as3_from_small_int(self_event(call)->payload.key_location));
}

AS3_NATIVE(as3_KeyboardEvent_set_keyLocation) {
    uint32_t location = 0;
    if (as3vm_parse_args(call, "u", &location)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    // Only the low 8 bits are kept, so a location of 256 would read back as 0.
    self_event(call)->payload.key_location = (uint8_t)location;
    return answer_undefined(call);
}

// stageX and stageY: the local point through the target's world matrix when the target is a display
// object; 0 otherwise (NaN for both when localY is NaN).
static As3Value stage_coordinate(As3NativeCall *call, int32_t y) {
    As3Vm *vm = call->vm;
    As3EventObject *e = self_event(call);
    float lx = e->payload.local_x, ly = e->payload.local_y;
    // The point is taken from the target, not from currentTarget, so the stage position does not
    // depend on which listener along the path asks for it.
    As3Value target = as3vm_load_slot(vm, call->argv[0], AS3_EVENT_SLOT_TARGET);
    DisplayNode *node = as3_is_object(target) && target != AS3_NONE ? as3vm_dispatcher_node(as3_to_object(target)) : nullptr;
    if (!node) return answer(call, lumo_make_number(vm, lumo_is_nan(ly) ? NAN : 0.0));
    float world[6], sx, sy;
    lumo_get_world_matrix(vm->player, node, world);
    // Both coordinates are worked out whichever one is wanted, since under a rotated or skewed
    // matrix each depends on both local values.
    lumo_transform_point(&sx, &sy, world, lx, ly);
    return answer(call, lumo_make_number(vm, (double)(y ? sy : sx)));
}
AS3_NATIVE(as3_MouseEvent_get_stageX) { return stage_coordinate(call, 0); }
AS3_NATIVE(as3_MouseEvent_get_stageY) { return stage_coordinate(call, 1); }

// ---- toString and formatToString ----

static inline As3Value type_value(As3Vm *vm, const As3EventObject *e) {
    return e->payload.type ? e->payload.type : lumo_new_name_string(vm, "null");
}
static inline As3Value bool_value(uint8_t flag) { return flag ? AS3_TRUE : AS3_FALSE; }

// Pushes the three values that open every form: type, bubbles, cancelable.
static void push_head(As3Vm *vm, As3NativeCall *call) {
    As3EventObject *e = self_event(call);
    as3vm_root_push(vm, type_value(vm, e));
    // Making the text for a missing type may allocate, so the receiver pointer is fetched anew
    // before the flags are read.
    e = self_event(call);
    as3vm_root_push(vm, bool_value(e->payload.bubbles));
    as3vm_root_push(vm, bool_value(e->payload.cancelable));
}

static As3Value mouse_event_text(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    As3Value *base = vm->root_top;
    push_head(vm, call);
    // The receiver is looked up again for each value here rather than kept in a variable, because
    // making a Number may allocate and move the event.
    as3vm_root_push(vm, as3_from_small_int(self_event(call)->payload.event_phase));
    as3vm_root_push(vm, lumo_make_number(vm, (double)self_event(call)->payload.local_x));
    as3vm_root_push(vm, lumo_make_number(vm, (double)self_event(call)->payload.local_y));
    // stage_coordinate answers through call->result as natives do. The slot is saved and put back,
    // so the two intermediate Numbers do not remain there.
    As3Value saved = *call->result;
    as3vm_root_push(vm, stage_coordinate(call, 0));
    as3vm_root_push(vm, stage_coordinate(call, 1));
    *call->result = saved;
    as3vm_root_push(vm, as3vm_load_slot(vm, call->argv[0], AS3_EVENT_SLOT_RELATED));
    As3EventObject *e = self_event(call);
    as3vm_root_push(vm, bool_value(e->payload.control_key));
    as3vm_root_push(vm, bool_value(e->payload.alt_key));
    as3vm_root_push(vm, bool_value(e->payload.shift_key));
    as3vm_root_push(vm, bool_value(e->payload.button_down));
    as3vm_root_push(vm, as3_from_small_int(e->payload.delta));
    // The fixed parts alternate with the pushed values, starting and ending with a part, so 15
    // parts need exactly 14 values: 3 from push_head and 11 pushed here. Adding a field means one
    // more push and one more part, at the same position.
    As3Value s = as3vm_build_string_from_parts(vm, 15, "[MouseEvent type=\"", "\" bubbles=", " cancelable=", " eventPhase=",
                                               " localX=", " localY=", " stageX=", " stageY=", " relatedObject=",
                                               " ctrlKey=", " altKey=", " shiftKey=", " buttonDown=", " delta=", "]");
    vm->root_top = base;
    return s;
}

AS3_NATIVE(as3_Event_toString) {
    As3Vm *vm = call->vm;
    As3Class *cls = as3vm_class_of_object(call->argv[0]);
    As3Value *base = vm->root_top;
    As3Value s;
    // The class is compared exactly, not by inheritance. A script subclass of MouseEvent or
    // FocusEvent therefore takes the last branch and prints the plain Event form.
    if (cls == vm->well_known.mouse_event) {
        s = mouse_event_text(call);
    } else if (cls == vm->well_known.focus_event) {
        push_head(vm, call);
        As3EventObject *e = self_event(call);
        as3vm_root_push(vm, as3_from_small_int(e->payload.event_phase));
        as3vm_root_push(vm, as3vm_load_slot(vm, call->argv[0], AS3_EVENT_SLOT_RELATED));
        e = self_event(call);
        as3vm_root_push(vm, bool_value(e->payload.shift_key));
        as3vm_root_push(vm, lumo_make_uint(vm, self_event(call)->payload.key_code));
        s = as3vm_build_string_from_parts(vm, 8, "[FocusEvent type=\"", "\" bubbles=", " cancelable=", " eventPhase=",
                                          " relatedObject=", " shiftKey=", " keyCode=", "]");
    } else {
        push_head(vm, call);
        as3vm_root_push(vm, as3_from_small_int(self_event(call)->payload.event_phase));
        s = as3vm_build_string_from_parts(vm, 5, "[Event type=\"", "\" bubbles=", " cancelable=", " eventPhase=", "]");
    }
    // Resetting to the base drops every pushed value in one step, whichever branch ran. Nothing
    // allocates between here and the return, so the string needs no root of its own.
    vm->root_top = base;
    return answer(call, s);
}

AS3_NATIVE(as3_TimerEvent_toString) {
    As3Vm *vm = call->vm;
    As3Value *base = vm->root_top;
    push_head(vm, call);
    // This form leaves the phase out, so the three values of push_head are all it needs for its
    // four parts.
    As3Value s = as3vm_build_string_from_parts(vm, 4, "[TimerEvent type=\"", "\" bubbles=", " cancelable=", "]");
    vm->root_top = base;
    return answer(call, s);
}

AS3_NATIVE(as3_TextEvent_toString) {
    As3Vm *vm = call->vm;
    As3Value *base = vm->root_top;
    push_head(vm, call);
    // The text is read from the related slot, where the constructor and the text setter put it.
    // Its closing quote belongs to the last part.
    as3vm_root_push(vm, as3vm_load_slot(vm, call->argv[0], AS3_EVENT_SLOT_RELATED));
    As3Value s = as3vm_build_string_from_parts(vm, 5, "[TextEvent type=\"", "\" bubbles=", " cancelable=", " text=\"",
                                               "\"]");
    vm->root_top = base;
    return answer(call, s);
}

AS3_NATIVE(as3_KeyboardEvent_toString) {
    As3Vm *vm = call->vm;
    As3Value *base = vm->root_top;
    push_head(vm, call);
    As3EventObject *e = self_event(call);
    as3vm_root_push(vm, as3_from_small_int(e->payload.event_phase));
    as3vm_root_push(vm, lumo_make_uint(vm, self_event(call)->payload.char_code));
    as3vm_root_push(vm, lumo_make_uint(vm, self_event(call)->payload.key_code));
    // Fetched again because the two unsigned values above may have allocated. Small integers and
    // Booleans are made without allocating, so this pointer serves for the rest.
    e = self_event(call);
    as3vm_root_push(vm, as3_from_small_int(e->payload.key_location));
    as3vm_root_push(vm, bool_value(e->payload.control_key));
    as3vm_root_push(vm, bool_value(e->payload.alt_key));
    as3vm_root_push(vm, bool_value(e->payload.shift_key));
    As3Value s = as3vm_build_string_from_parts(vm, 11, "[KeyboardEvent type=\"", "\" bubbles=", " cancelable=",
                                               " eventPhase=", " charCode=", " keyCode=", " keyLocation=", " ctrlKey=",
                                               " altKey=", " shiftKey=", "]");
    vm->root_top = base;
    return answer(call, s);
}

// "[" class name, then " name=value" for each further name (String values quoted), then "]". Every name
// must already be interned and every property defined.
AS3_NATIVE(as3_Event_formatToString) {
    As3Vm *vm = call->vm;
    uint32_t argc = call->argc;
    // Names and values are all kept on the root stack from here on. Each early exit resets the
    // stack to this point, which releases everything at once.
    As3Value *names = vm->root_top;
    for (uint32_t i = 0; i < argc; i++) {
        As3Value s = as3vm_to_string(vm, call->argv[1 + i]);
        // The name is only looked up in the string table and never added to it.
        As3Value interned = as3_is_object(s) && s != AS3_NONE && as3_kind_of(s) == AS3_KIND_STRING
                                ? as3vm_find_interned_string(vm, s)
                                : (As3Value)AS3_NONE;
        if (vm->pending_exception || interned == AS3_NONE) {
            vm->root_top = names;
            // Whatever a conversion threw is discarded and replaced by a TypeError, so the caller
            // sees one kind of failure.
            vm->pending_exception = 0;
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        as3vm_root_push(vm, interned);
    }
    // The values as Strings, each followed by 1 when it was a String before (it is then quoted).
    As3Value *values = vm->root_top;
    // names[0] is the class name, so properties start at 1. Each pushes a pair: the text of
    // property i is at values[2 * (i - 1)] and its quote flag at values[2 * i - 1]. For i = 2
    // these are values[2] and values[3].
    for (uint32_t i = 1; i < argc; i++) {
        As3QName *q = as3vm_find_qname(vm, (As3InternedString *)as3_to_object(names[i]), vm->public_namespace, 0);
        // This may run a script getter, so it can throw, allocate or change the event. Each getter
        // is called once, and both the length and the output use the text kept from that call.
        As3Value v = q ? as3vm_get_property_invoking_getter(vm, call->argv[0], q) : (As3Value)AS3_NONE;
        // An undefined value is refused just like a missing property, while null passes this test
        // and goes on to the conversion.
        if (vm->pending_exception || v == AS3_NONE || v == AS3_UNDEFINED) {
            vm->root_top = names;
            vm->pending_exception = 0;
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        // Noted before the conversion, since afterwards every value is a String and the difference
        // is lost.
        int32_t quoted = as3_is_object(v) && as3_kind_of(v) == AS3_KIND_STRING;
        As3Value s = as3vm_to_string(vm, v);
        if (vm->pending_exception || !as3_is_object(s) || s == AS3_NONE || as3_kind_of(s) != AS3_KIND_STRING) {
            vm->root_top = names;
            vm->pending_exception = 0;
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        as3vm_root_push(vm, s);
        as3vm_root_push(vm, as3_from_small_int(quoted));
    }
    // Starts at 1 for the closing bracket. For the class name E and a property type with the
    // String value ab, the sum is 1 + 2 for the bracket and E, + 6 for the space, the name and the
    // equals sign, + 4 for the quoted value: 13 units, as in [E type="ab"].
    int64_t total = 1;
    int32_t length;
    if (argc > 0) {
        as3vm_string_units(names[0], &length);
        total += 1 + length;
    }
    for (uint32_t i = 1; i < argc; i++) {
        as3vm_string_units(names[i], &length);
        total += 2 + length;
        as3vm_string_units(values[2 * (i - 1)], &length);
        total += length + (values[2 * i - 1] != as3_from_small_int(0) ? 2 : 0);
    }
    // The sum is 64 bits wide, so it cannot wrap before this test, and the narrowing to 32 bits
    // below loses nothing.
    if (total >= AS3_STRING_LIMIT) {
        vm->root_top = names;
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    }
    // With no source text the string is made at its full length and filled in place. The unit
    // pointers of names and values are fetched after this allocation, and nothing allocates later,
    // so they and the new string stay valid to the end.
    As3Value out = lumo_new_string_utf16(vm, nullptr, (int32_t)total);
    lumo_char16 *w = (lumo_char16 *)as3vm_string_units(out, &length);
    int32_t at = 0;
    const lumo_char16 *u;
    if (argc > 0) {
        w[at++] = '[';
        u = as3vm_string_units(names[0], &length);
        memcpy(w + at, u, (size_t)length * 2);
        at += length;
    }
    // This loop must write exactly what the length loop counted, quotes included, or the closing
    // bracket would miss the last unit.
    for (uint32_t i = 1; i < argc; i++) {
        int32_t quoted = values[2 * i - 1] != as3_from_small_int(0);
        w[at++] = ' ';
        u = as3vm_string_units(names[i], &length);
        memcpy(w + at, u, (size_t)length * 2);
        at += length;
        w[at++] = '=';
        if (quoted) w[at++] = '"';
        u = as3vm_string_units(values[2 * (i - 1)], &length);
        memcpy(w + at, u, (size_t)length * 2);
        at += length;
        if (quoted) w[at++] = '"';
    }
    w[at] = ']';
    vm->root_top = names;
    return answer(call, out);
}

// ---------------------------------------------------------------------------------------------------------
// Timer

static inline As3TimerObject *self_timer(As3NativeCall *call) { return (As3TimerObject *)as3_to_object(call->argv[0]); }

// Sets up a stopped Timer and links it into the machine's list. No time counts towards the delay
// until start sets running.
AS3_NATIVE(as3_Timer_construct) {
    As3Vm *vm = call->vm;
    double delay = 0;
    int32_t repeat = 0;
    if (as3vm_parse_args(call, "f?d", &delay, &repeat)) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    // Written as a negated comparison so that NaN is refused together with negative delays. A
    // delay of 0 is accepted.
    if (!(delay >= 0)) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    // The receiver is checked through timer_of because the writes below need the full size of a
    // Timer. The other Timer natives use self_timer, which does not check.
    As3TimerObject *t = timer_of(call->argv[0]);
    if (!t) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    t->delay = delay;
    t->repeat_count = repeat;
    t->accumulated = 0;
    t->current_count = 0;
    t->running = 0;
    // Every Timer joins the machine's list for its whole life; the collector unlinks the dead ones.
    t->next = vm->timer_list;
    // New Timers go to the front of the list. One made by a listener during lumo_run_timers lies
    // behind the point the walk has reached, so it first gets time on the next call.
    vm->timer_list = call->argv[0];
    return answer_undefined(call);
}

AS3_NATIVE(as3_Timer_get_currentCount) { return answer(call, lumo_make_int(call->vm, self_timer(call)->current_count)); }
AS3_NATIVE(as3_Timer_get_delay) { return answer(call, lumo_make_number(call->vm, self_timer(call)->delay)); }
AS3_NATIVE(as3_Timer_get_repeatCount) { return answer(call, lumo_make_int(call->vm, self_timer(call)->repeat_count)); }
AS3_NATIVE(as3_Timer_get_running) { return answer_bool(call, self_timer(call)->running); }

AS3_NATIVE(as3_Timer_set_delay) {
    double delay = 0;
    // Here a negative or NaN delay gives a TypeError, while the constructor answers the same
    // values with a RangeError.
    if (as3vm_parse_args(call, "f", &delay) || !(delay >= 0)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    As3TimerObject *t = self_timer(call);
    t->delay = delay;
    // The time gathered so far is dropped, so a running Timer waits the whole new delay from now
    // on.
    t->accumulated = 0;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Timer_set_repeatCount) {
    int32_t repeat = 0;
    if (as3vm_parse_args(call, "d", &repeat)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    As3TimerObject *t = self_timer(call);
    t->repeat_count = repeat;
    // A limit at or below the count already reached stops the Timer at once and dispatches no
    // event: after 5 ticks, setting 3 stops it. A limit of 0 means no limit.
    if (repeat != 0 && t->current_count >= repeat) t->running = 0;
    return answer_undefined(call);
}

// Unlike stop, this also puts the count back to 0, so a limited Timer gets its full number of
// ticks again.
AS3_NATIVE(as3_Timer_reset) {
    As3TimerObject *t = self_timer(call);
    t->running = 0;
    t->current_count = 0;
    t->accumulated = 0;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Timer_start) {
    // Count and gathered time are left alone. A Timer that has used up its limit, say 3 of 3, can
    // thus be started again and ticks once more before the limit test stops it.
    self_timer(call)->running = 1;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Timer_stop) {
    As3TimerObject *t = self_timer(call);
    t->running = 0;
    // Time short of a full delay is forgotten, and a backlog is cut to exactly one delay. With a
    // delay of 100, a gathered 60 becomes 0 and 250 becomes 100, so in the second case the Timer
    // ticks on the first run after a restart.
    t->accumulated = t->delay > t->accumulated ? 0 : t->delay;
    return answer_undefined(call);
}

// Gives every running Timer the time of one frame and dispatches what is due. A Timer ticks at
// most once per call, however much time has gathered.
void lumo_run_timers(As3Vm *vm, float frame_time) {
    Lumo *player = vm->player;
    // The frame time comes in seconds, while delays are kept in milliseconds.
    float elapsed = frame_time * 1000.0f;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, vm->timer_list);
    // The Timer in hand stays on the root stack while its listeners run; its successor is read afterwards.
    while (As3TimerObject *t = timer_of(slot[0])) {
        if (t->running) {
            t->accumulated += (double)elapsed;
            // With a delay of 100 and frames of 40 ms, the sums are 40, 80 and 120: the third call
            // ticks and leaves 20. With a delay of 10 the first call ticks once and leaves 30 for
            // later calls.
            if (t->accumulated >= t->delay) {
                // Counted before the dispatch, so a listener that reads currentCount sees the tick
                // it is being called for.
                t->current_count++;
                t->accumulated -= t->delay;
                // Each Timer's events start from reset stacks; the caller's roots and the Timer stay.
                as3vm_reset_stacks(vm);
                vm->root_top = slot + 1;
                lumo_dispatch_timer_event(vm, slot[0], 0);
                // An exception still pending after the dispatch is cleared, so it cannot affect
                // the next event or the Timers after this one.
                vm->pending_exception = 0;
                // Read again from the root slot, since the listeners may have allocated and moved
                // the Timer. They may also have changed it: after a reset the count is 0 and the
                // limit below is not reached.
                t = timer_of(slot[0]);
                if (t->repeat_count != 0 && t->current_count >= t->repeat_count) {
                    // The Timer is stopped before its last event goes out, so a listener that
                    // starts it again there is not overruled afterwards.
                    t->running = 0;
                    t->accumulated = 0;
                    lumo_dispatch_timer_event(vm, slot[0], 1);
                    vm->pending_exception = 0;
                }
                // Playhead moves queued by the listeners are carried out before the next Timer
                // gets its turn.
                lumo_process_queued_gotos(player);
                vm->root_top = slot + 1;
            }
        }
        slot[0] = timer_of(slot[0])->next;
    }
    vm->root_top = slot;
}

// ---------------------------------------------------------------------------------------------------------
// LoaderInfo

AS3_NATIVE(as3_LoaderInfo_get_bytesTotal) {
    return answer(call, lumo_make_number(call->vm, (double)call->vm->player->movie_size));
}

AS3_NATIVE(as3_LoaderInfo_get_parameters) {
    // Each read makes a new, empty object, so a property that script sets on it is gone at the
    // next read and two reads are never the same object.
    return answer(call, lumo_new_object_of_kind(call->vm, AS3_KIND_OBJECT));
}
