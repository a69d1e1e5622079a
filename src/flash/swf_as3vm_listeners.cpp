// Event listener lists and dispatch: the records that addEventListener builds, the machine's five
// broadcast lists, removal by marking and the deferred purge, the three-phase dispatch of script and native
// events, the broadcast, and the dispatcher's finaliser.
//
// Chains are never unlinked while events run: removal clears an entry's handle and queues its record on
// the dirty chain, and the purge, which the movie player runs only between dispatches, unlinks and frees.
// A native event becomes an object only once a live listener is known to exist on its path.
#include "swf_as3vm_flash_events.h"

#include "as3vm_access.h"
#include "as3vm_error.h"
#include "as3vm_globals.h"
#include "as3vm_native.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"

enum {
    PATH_LIMIT = 100,   // the target and up to 99 ancestors take part in a dispatch
    MARK_NONE = 0,      // not looked at, or without a script object
    MARK_SKIP = 1,      // looked at: no live listener of the type
    MARK_FOUND = 2      // the first node with a live listener
};

// ---------------------------------------------------------------------------------------------------------
// Small helpers

static inline As3DispatcherObject *dispatcher_of(As3Value v) {
    if (!as3_is_object(v) || v == AS3_NONE) return nullptr;
    return as3vm_dispatcher(as3_to_object(v));
}

static inline int32_t handle_live(const As3Value *handle) {
    return handle != nullptr && *handle != 0 && *handle != AS3_NONE;
}

static inline uint32_t type_index(As3Value type) {
    return as3_interned_code((const As3InternedString *)as3_to_object(type));
}

static inline int32_t is_broadcast(uint32_t index) { return index >= 1 && index <= AS3_EVENT_BROADCAST_LAST; }

As3EventObject *lumo_event_of(As3Vm *vm, As3Value value) {
    As3Class *event = vm->well_known.event;
    if (!as3_is_trait_object(value) || value == AS3_NONE || event == nullptr) return nullptr;
    if (as3_kind_of(value) != AS3_KIND_OBJECT || !as3vm_class_inherits(value, event)) return nullptr;
    return (As3EventObject *)as3_to_object(value);
}

static inline As3EventObject *event_at(As3Value *slot) { return (As3EventObject *)as3_to_object(*slot); }

// The script object a node's wrapper handle holds, or 0 when it holds none (no wrapper, or collected).
static As3Value node_object(DisplayNode *node) {
    if (node->script_handle == nullptr) return 0;
    As3Value v = *node->script_handle;
    return dispatcher_of(v) ? v : 0;
}

static int32_t chain_has_live(const EventListenerEntry *e) {
    for (; e; e = e->next)
        if (handle_live(e->handle)) return 1;
    return 0;
}

static inline int32_t record_has_live(const EventListenerList *r) {
    return chain_has_live(r->capture) || chain_has_live(r->bubble);
}

// The record of an object for a type: a broadcast type's record sits in the machine's list of that type
// (the one whose target is the object), any other on the object's own list.
static EventListenerList *find_record(As3Vm *vm, As3Value object, As3Value type) {
    uint32_t index = type_index(type);
    if (is_broadcast(index)) {
        for (EventListenerList *r = vm->broadcast_lists[index]; r; r = r->next)
            if (r->target && *r->target == object) return r;
        return nullptr;
    }
    As3DispatcherObject *d = dispatcher_of(object);
    if (!d) return nullptr;
    for (EventListenerList *r = d->listeners; r; r = r->next)
        if (r->type == type) return r;
    return nullptr;
}


// What an entry holds for a listener value: a bound method closure by its receiver and method, anything
// else (an unbound closure too) by itself.
static void listener_key(As3Value listener, As3Value *out_held, As3Method **out_method) {
    As3ObjectHeader *h = as3_to_object(listener);
    if (h->kind == AS3_KIND_METHOD_CLOSURE && ((As3MethodClosure *)h)->receiver != AS3_NONE) {
        As3MethodClosure *c = (As3MethodClosure *)h;
        *out_held = c->receiver;
        *out_method = c->method;
    } else {
        *out_held = listener;
        *out_method = nullptr;
    }
}

static EventListenerEntry *find_entry(EventListenerEntry *chain, As3Value held, As3Method *method) {
    for (EventListenerEntry *e = chain; e; e = e->next)
        if (e->handle != nullptr && e->method == method && *e->handle == held) return e;
    return nullptr;
}

static void free_chain(As3Vm *vm, EventListenerEntry *e) {
    while (e) {
        EventListenerEntry *next = e->next;
        if (e->handle) as3vm_handle_release(vm, e->handle);
        lumo_free(vm->player, e);
        e = next;
    }
}

// Unlinks and frees the removed and collected entries of a chain.
static void purge_chain(As3Vm *vm, EventListenerEntry **link) {
    while (EventListenerEntry *e = *link) {
        if (handle_live(e->handle)) {
            link = &e->next;
            continue;
        }
        *link = e->next;
        if (e->handle) as3vm_handle_release(vm, e->handle);
        lumo_free(vm->player, e);
    }
}

// ---------------------------------------------------------------------------------------------------------
// addEventListener, removeEventListener, hasEventListener, willTrigger

AS3_NATIVE(as3_EventDispatcher_addEventListener) {
    As3Vm *vm = call->vm;
    As3Value type = 0, listener = 0;
    uint32_t use_capture = 0, weak = 0;
    int32_t priority = 0;
    if (as3vm_parse_args(call, "Ic?bdb", &type, &listener, &use_capture, &priority, &weak) ||
        !dispatcher_of(call->argv[0]))
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    As3InternedString *name = (As3InternedString *)as3_to_object(type);
    uint32_t index = as3_interned_code(name);
    if (index == 0) {
        // A new type name takes the next free number; 133 to 254 are given out.
        if (vm->next_event_type >= 255) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
        index = vm->next_event_type++;
        as3_interned_set_code(name, index);
    }
    As3Value self = call->argv[0];
    EventListenerList *record = find_record(vm, self, type);
    As3Value held;
    As3Method *method;
    listener_key(listener, &held, &method);
    if (record && find_entry(use_capture ? record->capture : record->bubble, held, method)) {
        *call->result = AS3_UNDEFINED;
        return AS3_UNDEFINED;
    }
    Lumo *player = vm->player;
    if (!record) {
        record = (EventListenerList *)lumo_alloc(player, player, sizeof *record,
                                                 LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_HEADER, LUMO_HERE);
        memset(record, 0, sizeof *record);
        record->type = type;
        if (is_broadcast(index)) {
            record->target = as3vm_handle_alloc(vm, self, 1);
            // The stage hears every broadcast but enterFrame first; everyone else in registration order.
            As3DispatcherObject *d = dispatcher_of(self);
            int32_t at_head = d->node == (uintptr_t)&player->stage_node && index != AS3_EVENT_ENTER_FRAME;
            EventListenerList **link = &vm->broadcast_lists[index];
            if (!at_head)
                while (*link) link = &(*link)->next;
            record->next = *link;
            *link = record;
        } else {
            As3DispatcherObject *d = dispatcher_of(self);
            record->next = d->listeners;
            d->listeners = record;
        }
    }
    EventListenerEntry *entry = (EventListenerEntry *)lumo_alloc(player, player, sizeof *entry,
                                                                 LUMO_MEM_AS3_EVENT_LISTENER_CHAIN_NODE, LUMO_HERE);
    memset(entry, 0, sizeof *entry);
    // The handle's allocation moves nothing (handles are native blocks): self, listener and held stay valid.
    entry->handle = as3vm_handle_alloc(vm, held, 1);
    entry->method = method;
    entry->priority = priority;
    entry->weak = (uint8_t)weak;
    // The collector reaches the listener through the dispatcher: an old dispatcher must be seen again, and
    // a display object's node, which the minor collection visits for its listeners, is listed.
    lumo_gc_barrier(vm, as3_to_object(self), listener);
    lumo_gc_barrier(vm, as3_to_object(self), held);
    if (DisplayNode *node = as3vm_dispatcher_node(as3_to_object(self))) lumo_display_root_link(player, node);
    // Higher priorities first; equal ones in the order of addition (removed entries count too).
    EventListenerEntry **link = use_capture ? &record->capture : &record->bubble;
    while (*link && (*link)->priority >= priority) link = &(*link)->next;
    entry->next = *link;
    *link = entry;
    *call->result = AS3_UNDEFINED;
    return AS3_UNDEFINED;
}

AS3_NATIVE(as3_EventDispatcher_removeEventListener) {
    As3Vm *vm = call->vm;
    As3Value type = 0, listener = 0;
    uint32_t use_capture = 0;
    if (as3vm_parse_args(call, "Ic?b", &type, &listener, &use_capture)) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    EventListenerList *record = find_record(vm, call->argv[0], type);
    if (!record) return AS3_NONE;
    As3Value held;
    As3Method *method;
    listener_key(listener, &held, &method);
    EventListenerEntry *e = find_entry(use_capture ? record->capture : record->bubble, held, method);
    if (!e) return AS3_NONE;
    as3vm_handle_release(vm, e->handle);
    e->handle = nullptr;
    lumo_mark_listener_list_dirty(vm, record);
    return AS3_NONE;
}

AS3_NATIVE(as3_EventDispatcher_hasEventListener) {
    As3Vm *vm = call->vm;
    As3Value type = 0;
    if (as3vm_parse_args(call, "I", &type)) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    EventListenerList *record = find_record(vm, call->argv[0], type);
    return *call->result = record && record_has_live(record) ? AS3_TRUE : AS3_FALSE;
}

AS3_NATIVE(as3_EventDispatcher_willTrigger) {
    As3Value type = 0;
    if (as3vm_parse_args(call, "I", &type)) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    return as3vm_throw_error(call->vm, AS3_ILLEGAL_OPERATION_ERROR);
}

// ---------------------------------------------------------------------------------------------------------
// Calling listeners

// Calls a chain with the event; entries are read as they stand when reached, so listeners may add and
// remove freely. A negative generation calls every live entry. Each call counts in the machine's
// listener_calls: every dispatch and broadcast comes here, so its change tells a caller that a listener ran.
static void call_listener_chain(As3Vm *vm, EventListenerEntry *first, EventListenerList *record, As3Value event,
                                int32_t generation) {
    As3Value *frame = vm->root_top;
    as3vm_root_push(vm, event);          // frame[0]: the event, kept
    as3vm_root_push(vm, AS3_UNDEFINED);  // frame[1]: this of each call
    as3vm_root_push(vm, AS3_UNDEFINED);  // frame[2]: its one argument
    uint32_t live = 0;
    for (EventListenerEntry *e = first; e; e = e->next)
        if (handle_live(e->handle) && (generation < 0 || e->generation == generation)) live++;
    for (EventListenerEntry *e = first; e; e = e->next) {
        if (e->handle == nullptr) continue;
        if (generation >= 0 && e->generation != generation) continue;
        As3Value held = *e->handle;
        if (held == AS3_NONE) {
            lumo_mark_listener_list_dirty(vm, record);
            continue;
        }
        frame[2] = frame[0];
        vm->listener_calls++;
        As3Value ignored = AS3_UNDEFINED;
        if (e->method) {
            as3vm_call_native_method(vm, &ignored, held, e->method, &frame[1], 1);
        } else {
            frame[1] = vm->global_object;
            as3vm_call(vm, &ignored, held, &frame[1], 1, AS3_RECEIVER_OWN);
        }
        if (vm->pending_exception) {
            lumo_report_uncaught_exception(vm->player);
            vm->pending_exception = 0;
        }
        if (event_at(&frame[0])->payload.stop_flags & AS3_EVENT_STOP_IMMEDIATE) break;
        if (lumo_behavior_event_dispatch && live == 1) break;
    }
    vm->root_top = frame;
}

// Calls the object's chain of the type (capture or non-capture) with the event; 1 when the record has a
// non-capture chain.
static uint32_t call_object_listeners(As3Vm *vm, As3Value object, As3Value *event_slot, int32_t capture,
                                      As3Value type) {
    EventListenerList *record = find_record(vm, object, type);
    if (!record) return 0;
    EventListenerEntry *chain = capture ? record->capture : record->bubble;
    if (chain) call_listener_chain(vm, chain, record, *event_slot, -1);
    return record->bubble != nullptr;
}

static void set_current_target(As3Vm *vm, As3Value *event_slot, As3Value object) {
    as3vm_store_slot(vm, *event_slot, AS3_EVENT_SLOT_CURRENT_TARGET, object);
}

static void event_set_at_target(As3Vm *vm, As3Value *event_slot, uint8_t phase, As3Value target) {
    As3EventObject *e = event_at(event_slot);
    e->payload.event_phase = phase;
    e->payload.dispatching = 1;
    as3vm_store_slot(vm, *event_slot, AS3_EVENT_SLOT_TARGET, target);
    as3vm_store_slot(vm, *event_slot, AS3_EVENT_SLOT_CURRENT_TARGET, target);
}

// ---------------------------------------------------------------------------------------------------------
// Event objects from native records

// A String of one character; characters above U+FFFF become their surrogate pair.
static As3Value character_string(As3Vm *vm, uint32_t c) {
    lumo_char16 units[2];
    int32_t n = 1;
    if (c > 0xFFFF && c <= 0x10FFFF) {
        c -= 0x10000;
        units[0] = (lumo_char16)(0xD800 + (c >> 10));
        units[1] = (lumo_char16)(0xDC00 + (c & 0x3FF));
        n = 2;
    } else {
        units[0] = (lumo_char16)c;
    }
    return lumo_new_string_utf16(vm, units, n);
}

// Makes the event object of a record with the related value of a rooted slot. The new object is pushed on
// the root stack (the caller pops it).
static void event_object_from_record(As3Vm *vm, const NativeEventRecord *record, const As3Value *related_slot) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, record->cls));
    event_at(slot)->payload = record->payload;
    As3Value related;
    if (record->cls == vm->well_known.text_event) {
        related = character_string(vm, record->payload.char_code);
    } else {
        related = *related_slot;
    }
    as3vm_store_slot(vm, slot[0], AS3_EVENT_SLOT_RELATED, related);
    As3EventObject *e = event_at(slot);
    const uint8_t *keys = vm->player->modifier_keys;  // alt, control, command, shift
    e->payload.alt_key = keys[0];
    e->payload.control_key = keys[1];
    e->payload.command_key = keys[2];
    e->payload.shift_key = keys[3];
}

static void init_record(As3Vm *vm, NativeEventRecord *record, As3Class *cls, int32_t event_type, int32_t bubbles,
                        int32_t cancelable) {
    memset(record, 0, sizeof *record);
    record->cls = cls;
    record->payload.type = vm->well_known_strings[event_type];
    record->payload.bubbles = (uint8_t)(bubbles != 0);
    record->payload.cancelable = (uint8_t)(cancelable != 0);
}

// ---------------------------------------------------------------------------------------------------------
// Native dispatch

static void unpin_path(DisplayNode **path, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (path[i]->pin_count) path[i]->pin_count--;
}

// Dispatch to an object that is not on a display path: its non-capture chain at target.
static uint8_t dispatch_to_object_alone(As3Vm *vm, NativeEventRecord *record, As3Value object,
                                       const As3Value *related, uint32_t *found) {
    if (!object) return 0;
    EventListenerList *r = find_record(vm, object, record->payload.type);
    if (!r || !r->bubble) return 0;
    *found = 1;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, object);
    event_object_from_record(vm, record, related);  // slot[1]
    event_set_at_target(vm, &slot[1], AS3_EVENT_PHASE_AT_TARGET, slot[0]);
    vm->dispatch_depth++;
    r = find_record(vm, slot[0], event_at(&slot[1])->payload.type);
    if (r && r->bubble) call_listener_chain(vm, r->bubble, r, slot[1], -1);
    vm->dispatch_depth--;
    uint8_t prevented = event_at(&slot[1])->payload.default_prevented;
    vm->root_top = slot;
    return prevented;
}

uint8_t lumo_dispatch_event_core(As3Vm *vm, NativeEventRecord *record, As3Value object, DisplayNode *node,
                                 uint32_t *out_found) {
    const As3Value *related = vm->root_top - 1;
    uint32_t found_local = 0;
    uint32_t *found = out_found ? out_found : &found_local;
    *found = 0;
    if (!node && object) node = as3vm_dispatcher_node(as3_to_object(object));
    if (!object && node) object = node_object(node);
    if (!node || (!node->parent && !(node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED)))
        return dispatch_to_object_alone(vm, record, object, related, found);

    As3Value type = record->payload.type;
    DisplayNode *path[PATH_LIMIT];
    uint8_t marks[PATH_LIMIT];
    int32_t n = 0;
    for (DisplayNode *p = node; p && n < PATH_LIMIT; p = p->parent) {
        path[n] = p;
        marks[n] = MARK_NONE;
        p->pin_count++;
        n++;
    }
    // Outward from the target until the first node with a live listener; the rest is not looked at.
    int32_t any = 0;
    for (int32_t i = 0; i < n && !any; i++) {
        As3Value o = node_object(path[i]);
        if (!o) continue;
        EventListenerList *r = find_record(vm, o, type);
        if (r && record_has_live(r)) {
            marks[i] = MARK_FOUND;
            any = 1;
        } else {
            marks[i] = MARK_SKIP;
        }
    }
    if (!any) {
        unpin_path(path, n);
        return 0;
    }
    *found = 1;
    Lumo *player = vm->player;
    As3Value *slot = vm->root_top;
    event_object_from_record(vm, record, related);  // slot[0]
    if (vm->pending_exception) {
        unpin_path(path, n);
        vm->root_top = slot;
        return 1;
    }
    if (node->script_handle && *node->script_handle == AS3_NONE) {
        as3vm_handle_release(vm, node->script_handle);
        node->script_handle = nullptr;
    }
    vm->dispatch_depth++;
    As3Value target = lumo_dispobj_get_as3_object(player, node);
    if (target == AS3_NONE) target = AS3_NULL;
    event_set_at_target(vm, slot, AS3_EVENT_PHASE_CAPTURING, target);

    int32_t stopped = event_at(slot)->payload.stop_flags != 0;
    for (int32_t i = n - 1; i >= 1 && !stopped; i--) {
        As3Value o = marks[i] == MARK_SKIP ? 0 : node_object(path[i]);
        if (!o) continue;
        EventListenerList *r = find_record(vm, o, type);
        if (!r || !r->capture) continue;
        set_current_target(vm, slot, o);
        call_object_listeners(vm, o, slot, 1, type);
        stopped = event_at(slot)->payload.stop_flags != 0;
    }
    if (!stopped && marks[0] != MARK_SKIP) {
        As3Value o = node_object(path[0]);
        if (o) {
            event_at(slot)->payload.event_phase = AS3_EVENT_PHASE_AT_TARGET;
            set_current_target(vm, slot, o);
            call_object_listeners(vm, o, slot, 0, type);
            stopped = event_at(slot)->payload.stop_flags != 0;
        }
    }
    if (!stopped && record->payload.bubbles) {
        event_at(slot)->payload.event_phase = AS3_EVENT_PHASE_BUBBLING;
        for (int32_t i = 1; i < n && !stopped; i++) {
            As3Value o = marks[i] == MARK_SKIP ? 0 : node_object(path[i]);
            if (!o) continue;
            set_current_target(vm, slot, o);
            call_object_listeners(vm, o, slot, 0, type);
            stopped = event_at(slot)->payload.stop_flags != 0;
        }
    }
    unpin_path(path, n);
    vm->dispatch_depth--;
    uint8_t prevented = event_at(slot)->payload.default_prevented;
    vm->root_top = slot;
    return prevented;
}

int32_t lumo_dispatch_event(As3Vm *vm, DisplayNode *node, int32_t event_type, int32_t bubbles) {
    if (!vm || !node) return 0;
    NativeEventRecord record;
    init_record(vm, &record, vm->well_known.event, event_type, bubbles, 0);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_NULL);
    uint32_t found = 0;
    lumo_dispatch_event_core(vm, &record, 0, node, &found);
    vm->root_top = slot;
    return (int32_t)found;
}

uint32_t lumo_dispatch_event_to_object(As3Vm *vm, As3Value object, int32_t event_type, int32_t bubbles) {
    if (!vm || !dispatcher_of(object)) return 0;
    NativeEventRecord record;
    init_record(vm, &record, vm->well_known.event, event_type, bubbles, 0);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, object);
    as3vm_root_push(vm, AS3_NULL);
    uint32_t found = 0;
    lumo_dispatch_event_core(vm, &record, slot[0], nullptr, &found);
    vm->root_top = slot;
    return found;
}

// The related value of a mouse or focus event: the related node's script object (made when missing).
static void push_related(As3Vm *vm, DisplayNode *related) {
    As3Value v = related ? lumo_dispobj_get_as3_object(vm->player, related) : AS3_NULL;
    as3vm_root_push(vm, v == AS3_NONE || v == 0 ? AS3_NULL : v);
}

int32_t lumo_dispatch_mouse_event(As3Vm *vm, const LumoMouseEventRecord *event, DisplayNode *node, int32_t event_type,
                                  DisplayNode *related, int32_t bubbles, int32_t *out_listener) {
    if (out_listener) *out_listener = 0;
    if (!vm || !node) return 0;
    Lumo *player = vm->player;
    NativeEventRecord record;
    init_record(vm, &record, vm->well_known.mouse_event, event_type, bubbles, 0);
    record.payload.button_down = player->left_button_down;
    record.payload.delta = event->delta;
    float x = event->stage_x, y = event->stage_y;
    if (node->parent) {
        float world[6];
        lumo_get_world_matrix(player, node, world);
        lumo_untransform_point(&x, &y, world, event->stage_x, event->stage_y);
    }
    record.payload.local_x = x;
    record.payload.local_y = y;
    As3Value *slot = vm->root_top;
    push_related(vm, related);
    uint32_t found = 0;
    uint8_t prevented = lumo_dispatch_event_core(vm, &record, 0, node, &found);
    vm->root_top = slot;
    if (out_listener) *out_listener = (int32_t)found;
    return prevented;
}

int32_t lumo_dispatch_focus_event(As3Vm *vm, DisplayNode *node, int32_t event_type, DisplayNode *related,
                                  int32_t key_code, int32_t cancelable) {
    if (!vm || !node) return 0;
    NativeEventRecord record;
    init_record(vm, &record, vm->well_known.focus_event, event_type, 1, cancelable);
    record.payload.key_code = (uint32_t)key_code;
    As3Value *slot = vm->root_top;
    push_related(vm, related);
    uint8_t prevented = lumo_dispatch_event_core(vm, &record, 0, node, nullptr);
    vm->root_top = slot;
    return prevented;
}

int32_t lumo_dispatch_keyboard_event(As3Vm *vm, DisplayNode *node, int32_t event_type, int32_t key_code,
                                     int32_t char_code, int32_t location, int32_t *out_listener) {
    if (out_listener) *out_listener = 0;
    if (!vm || !node) return 0;
    NativeEventRecord record;
    if (event_type == AS3_EVENT_TEXT_INPUT)
        init_record(vm, &record, vm->well_known.text_event, event_type, 1, 1);
    else
        init_record(vm, &record, vm->well_known.keyboard_event, event_type, 1, 0);
    record.payload.key_code = (uint32_t)key_code;
    record.payload.char_code = (uint32_t)char_code;
    record.payload.key_location = (uint8_t)location;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_NULL);
    uint32_t found = 0;
    uint8_t prevented = lumo_dispatch_event_core(vm, &record, 0, node, &found);
    vm->root_top = slot;
    if (out_listener) *out_listener = (int32_t)found;
    return prevented;
}

void lumo_dispatch_timer_event(As3Vm *vm, As3Value timer, int32_t complete) {
    NativeEventRecord record;
    init_record(vm, &record, vm->well_known.timer_event, complete ? AS3_EVENT_TIMER_COMPLETE : AS3_EVENT_TIMER, 0, 0);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, timer);
    as3vm_root_push(vm, AS3_NULL);
    lumo_dispatch_event_core(vm, &record, slot[0], nullptr, nullptr);
    vm->root_top = slot;
}

// ---------------------------------------------------------------------------------------------------------
// Broadcast

void lumo_broadcast_event(As3Vm *vm, int32_t event_type) {
    if (!vm || !is_broadcast((uint32_t)event_type) || !vm->broadcast_lists[event_type]) return;
    NativeEventRecord record;
    init_record(vm, &record, vm->well_known.event, event_type, 0, 0);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_NULL);
    event_object_from_record(vm, &record, &slot[0]);  // slot[1]
    uint16_t generation = ++vm->dispatch_depth;
    for (EventListenerList *r = vm->broadcast_lists[event_type]; r; r = r->next)
        for (EventListenerEntry *e = r->bubble; e; e = e->next)
            if (handle_live(e->handle)) e->generation = generation;
    for (EventListenerList *r = vm->broadcast_lists[event_type]; r; r = r->next) {
        if (!r->bubble) continue;
        // A target that was collected hears nothing; the purge frees its record.
        if (!handle_live(r->target)) continue;
        event_set_at_target(vm, &slot[1], AS3_EVENT_PHASE_AT_TARGET, *r->target);
        call_listener_chain(vm, r->bubble, r, slot[1], generation);
        vm->pending_exception = 0;
    }
    vm->dispatch_depth--;
    vm->root_top = slot;
}

// ---------------------------------------------------------------------------------------------------------
// Script dispatch

static uint8_t dispatch_script_event(As3Vm *vm, As3Value *self_slot, As3Value *event_slot) {
    As3EventObject *e = event_at(event_slot);
    as3vm_store_slot(vm, *event_slot, AS3_EVENT_SLOT_TARGET, *self_slot);
    e = event_at(event_slot);
    // The type is stored interned; an event made without a type dispatches under "null".
    As3Value type = e->payload.type ? e->payload.type : lumo_new_name_string(vm, "null");
    e = event_at(event_slot);
    uint8_t bubbles = e->payload.bubbles;
    e->payload.dispatching = 1;
    DisplayNode *node = as3vm_dispatcher_node(as3_to_object(*self_slot));
    if (!node || !node->parent || (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED)) {
        EventListenerList *r = find_record(vm, *self_slot, type);
        if (r && r->bubble) {
            set_current_target(vm, event_slot, *self_slot);
            call_object_listeners(vm, *self_slot, event_slot, 0, type);
        }
        return event_at(event_slot)->payload.default_prevented;
    }
    DisplayNode *path[PATH_LIMIT];
    int32_t n = 0;
    for (DisplayNode *p = node; p && n < PATH_LIMIT; p = p->parent) {
        path[n++] = p;
        p->pin_count++;
        if (p->flags_b & LUMO_NODE_B_TIMELINE_REMOVED) break;
    }
    As3Value target = node_object(node);
    event_set_at_target(vm, event_slot, AS3_EVENT_PHASE_CAPTURING, target ? target : *self_slot);
    int32_t stopped = event_at(event_slot)->payload.stop_flags != 0;
    for (int32_t i = n - 1; i >= 1 && !stopped; i--) {
        As3Value o = node_object(path[i]);
        if (!o) continue;
        EventListenerList *r = find_record(vm, o, type);
        if (!r || !r->capture) continue;
        set_current_target(vm, event_slot, o);
        call_object_listeners(vm, o, event_slot, 1, type);
        stopped = event_at(event_slot)->payload.stop_flags != 0;
    }
    if (!stopped) {
        As3Value o = node_object(path[0]);
        if (o) {
            event_at(event_slot)->payload.event_phase = AS3_EVENT_PHASE_AT_TARGET;
            set_current_target(vm, event_slot, o);
            call_object_listeners(vm, o, event_slot, 0, type);
            stopped = event_at(event_slot)->payload.stop_flags != 0;
        }
    }
    if (!stopped && bubbles) {
        event_at(event_slot)->payload.event_phase = AS3_EVENT_PHASE_BUBBLING;
        for (int32_t i = 1; i < n && !stopped; i++) {
            As3Value o = node_object(path[i]);
            if (!o) continue;
            set_current_target(vm, event_slot, o);
            call_object_listeners(vm, o, event_slot, 0, type);
            stopped = event_at(event_slot)->payload.stop_flags != 0;
        }
    }
    unpin_path(path, n);
    return event_at(event_slot)->payload.default_prevented;
}

AS3_NATIVE(as3_EventDispatcher_dispatchEvent) {
    As3Vm *vm = call->vm;
    if (call->argc < 1 || !lumo_event_of(vm, call->argv[1]) || !dispatcher_of(call->argv[0]))
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, call->argv[0]);
    as3vm_root_push(vm, call->argv[1]);
    if (event_at(&slot[1])->payload.dispatching) {
        // An event that was dispatched before goes out as its clone (a subclass's own clone included).
        As3Value method = as3vm_get_property_invoking_getter(vm, slot[1], vm->name_clone);
        As3Value cloned = AS3_UNDEFINED;
        if (!vm->pending_exception) {
            as3vm_root_push(vm, method);
            as3vm_root_push(vm, slot[1]);  // slot[3]: this of the call
            as3vm_call(vm, &cloned, slot[2], &slot[3], 0, AS3_RECEIVER_FIRST_SLOT);
        }
        if (vm->pending_exception) {
            vm->root_top = slot;
            return AS3_NONE;
        }
        // A clone that is not an event cannot be dispatched.
        if (!lumo_event_of(vm, cloned)) {
            vm->root_top = slot;
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        slot[1] = cloned;
        vm->root_top = slot + 2;
    }
    // Scripts read the answer as "not cancelled": false once a listener prevented the default.
    uint8_t prevented = dispatch_script_event(vm, &slot[0], &slot[1]);
    vm->root_top = slot;
    return *call->result = prevented ? AS3_FALSE : AS3_TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// Purge, finalisation, destruction

void lumo_purge_dead_listeners(As3Vm *vm) {
    if (!vm) return;
    uintptr_t link = vm->dirty_listeners;
    while (link != 1 && link != 0) {
        EventListenerList *r = (EventListenerList *)link;
        purge_chain(vm, &r->bubble);
        purge_chain(vm, &r->capture);
        link = r->dirty_link;
        if (r->free_when_purged) {
            lumo_free(vm->player, r);
        } else {
            r->dirty_link = 0;
        }
    }
    vm->dirty_listeners = 1;
    for (uint32_t i = 0; i < AS3_BROADCAST_LISTS; i++) {
        EventListenerList **at = &vm->broadcast_lists[i];
        while (EventListenerList *r = *at) {
            purge_chain(vm, &r->bubble);
            purge_chain(vm, &r->capture);
            // A record whose listener or target is gone goes with it.
            if ((r->bubble || r->capture) && handle_live(r->target)) {
                at = &r->next;
                continue;
            }
            *at = r->next;
            free_chain(vm, r->bubble);
            free_chain(vm, r->capture);
            if (r->target) as3vm_handle_release(vm, r->target);
            lumo_free(vm->player, r);
        }
    }
}

AS3_FINALIZER(as3_EventDispatcher_finalize) {
    As3DispatcherObject *d = dispatcher_of(object);
    if (!d) return;
    if (d->node) d->node = AS3_DISPATCHER_FINALISED;
    while (EventListenerList *r = d->listeners) {
        d->listeners = r->next;
        free_chain(vm, r->bubble);
        free_chain(vm, r->capture);
        r->bubble = r->capture = nullptr;
        r->next = nullptr;
        // A record on the dirty chain is freed by the purge, which walks that chain.
        if (r->dirty_link) {
            r->free_when_purged = 1;
        } else {
            lumo_free(vm->player, r);
        }
    }
}

void lumo_free_all_listeners(As3Vm *vm) {
    if (!vm) return;
    for (uint32_t i = 0; i < AS3_BROADCAST_LISTS; i++) {
        while (EventListenerList *r = vm->broadcast_lists[i]) {
            vm->broadcast_lists[i] = r->next;
            free_chain(vm, r->bubble);
            free_chain(vm, r->capture);
            if (r->target) as3vm_handle_release(vm, r->target);
            lumo_free(vm->player, r);
        }
    }
}
