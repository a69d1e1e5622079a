// flash.events natives: listener lists and dispatch, timers, the binding between display nodes and their
// script objects, and the collector's visits into them.
#ifndef SWF_AS3VM_FLASH_EVENTS_H
#define SWF_AS3VM_FLASH_EVENTS_H

#include "as3vm_gc.h"

struct As3Class;
struct DisplayNode;

// ---- listener records (the event system's; the collector walks them) ----

// One listener ("lumo/as3/event/listener/chain/node"). A null handle marks a removed entry; a handle
// holding the none value a listener that the collector freed.
typedef struct EventListenerEntry {
    As3Value *handle;                 // weak handle: the listener, or a method closure's receiver
    struct As3Method *method;         // a method closure listener's method, else null
    struct EventListenerEntry *next;
    int32_t priority;
    uint16_t generation;              // stamped by the broadcast (0 when added)
    uint8_t weak;                     // useWeakReference
} EventListenerEntry;

// The listeners of one dispatcher for one event type ("lumo/as3/event/listener/chain/header").
typedef struct EventListenerList {
    As3Value type;                    // interned name
    As3Value *target;                 // broadcast records: weak handle of the listening object; else null
    EventListenerEntry *capture;
    EventListenerEntry *bubble;       // the non-capture chain
    struct EventListenerList *next;   // of the same object's list, or of the same broadcast list
    uintptr_t dirty_link;             // 0: not on the dirty chain (which ends with 1)
    uint8_t free_when_purged;
} EventListenerList;

// Instances of EventDispatcher and of every class derived from it (kind 36): two payload words after
// the trait-object head.
enum { AS3_DISPATCHER_FINALISED = 1 };
typedef struct As3DispatcherObject {
    As3TraitObject head;
    uintptr_t node;                   // the DisplayNode of a display object; 0 none; 1 once finalised
    EventListenerList *listeners;     // the object's own list
} As3DispatcherObject;
static_assert(sizeof(As3DispatcherObject) == 56, "dispatcher payload follows the head");

// flash.utils.Timer: the dispatcher words, then the timer fields.
typedef struct As3TimerObject {
    As3DispatcherObject dispatcher;
    double delay;
    double accumulated;
    int32_t current_count;
    int32_t repeat_count;
    uint32_t running;
    uint32_t reserved;
    As3Value next;                    // the next Timer of the VM's timer list; null at the end
} As3TimerObject;
static_assert(sizeof(As3TimerObject) == 96, "Timer payload");

// The dispatcher record of a kind-36 object, or null when it is too small to carry the payload.
static inline As3DispatcherObject *as3vm_dispatcher(As3ObjectHeader *object) {
    return object->kind == AS3_KIND_DISPATCHER && object->words.size * 8u >= sizeof(As3DispatcherObject)
               ? (As3DispatcherObject *)object
               : nullptr;
}
// The native display node of a dispatcher object, or null.
static inline struct DisplayNode *as3vm_dispatcher_node(As3ObjectHeader *object) {
    As3DispatcherObject *d = as3vm_dispatcher(object);
    return d && d->node > AS3_DISPATCHER_FINALISED ? (struct DisplayNode *)d->node : nullptr;
}

// ---- the collector's visits ----
//
// A dispatcher keeps its listeners in native records; a store of a listener into an old dispatcher
// must remember the dispatcher (lumo_gc_remember) so that the next minor collection visits them.

enum {
    AS3_LISTENERS_WEAK_TOO = 1,   // visit weak entries as well
    AS3_LISTENERS_MARK_DIRTY = 2  // queue a record holding a removed or collected entry on the dirty chain
};
// The entries of the object's own listener records that hold a value (flags: AS3_LISTENERS_*).
void as3vm_listeners_gc_visit_object(As3Vm *vm, As3ObjectHeader *object, As3SlotVisitor visitor, uint32_t flags);
// The six broadcast lists: for each record with a live target, its non-weak entries, then the target.
void as3vm_listeners_gc_visit_broadcast(As3Vm *vm, As3SlotVisitor visitor);
// Puts a record on the VM's dirty chain (once) for the purge.
void lumo_mark_listener_list_dirty(As3Vm *vm, EventListenerList *record);
// The links of the VM's timer list (only those holding a running timer when running_only is set).
void as3vm_timers_gc_visit(As3Vm *vm, As3SlotVisitor visitor, int32_t running_only);
// End of marking: unlinks every timer that marking did not reach.
void as3vm_timers_gc_unlink_unmarked(As3Vm *vm);

// ---- display objects and their script objects (the display-object code calls these only with a VM) ----

// Dispatches a plain Event of the type index to the node (capture, target and bubble phases); non-zero
// when a listener for it existed along the way.
int32_t lumo_dispatch_event(As3Vm *vm, struct DisplayNode *node, int32_t event_type, int32_t bubbles);

// What a MouseEvent carries besides its type: the stage position and the wheel delta.
typedef struct LumoMouseEventRecord {
    float stage_x;
    float stage_y;
    int16_t delta;
} LumoMouseEventRecord;

// Dispatches a MouseEvent (local point: the stage point mapped into the node; the player's modifier keys
// and button state) with its related object (or null); non-zero when a listener called preventDefault.
// *out_listener (when given) is set when a listener for it existed.
int32_t lumo_dispatch_mouse_event(As3Vm *vm, const LumoMouseEventRecord *event, struct DisplayNode *node,
                                  int32_t event_type, struct DisplayNode *related, int32_t bubbles,
                                  int32_t *out_listener);
// Dispatches a bubbling FocusEvent; non-zero when a listener called preventDefault.
int32_t lumo_dispatch_focus_event(As3Vm *vm, struct DisplayNode *node, int32_t event_type, struct DisplayNode *related,
                                  int32_t key_code, int32_t cancelable);
// Dispatches a bubbling KeyboardEvent, or for textInput (55) a cancelable TextEvent of the character; non-zero
// when a listener called preventDefault. *out_listener (when given) is set when a listener for it existed.
int32_t lumo_dispatch_keyboard_event(As3Vm *vm, struct DisplayNode *node, int32_t event_type, int32_t key_code,
                                     int32_t char_code, int32_t location, int32_t *out_listener);
// Constructs the built-in wrapper of a kind (1..7) for the node; returns the object.
As3Value lumo_as3_construct_display_wrapper(As3Vm *vm, int32_t kind, struct DisplayNode *node);
// Stores the node in the object's native field and gives the node a handle on the object.
void lumo_as3_bind_display_wrapper(As3Vm *vm, As3Value object, struct DisplayNode *node);
// The same binding; the root movie object is bound through it.
void lumo_as3_bind_display_wrapper_tail(As3Vm *vm, As3Value object, struct DisplayNode *node);
// An instance of a linked class allocated without running its constructor, its payload pointing to node.
As3Value lumo_as3_alloc_linked_instance(As3Vm *vm, struct As3Class *script_class, struct DisplayNode *node);
// Runs the class's constructor on the object with the arguments.
void lumo_as3_run_linked_constructor(As3Vm *vm, struct As3Class *script_class, As3Value object,
                                     const As3Value *arguments, int32_t count);
// 1 when the class's base chain meets MovieClip before Sprite (or meets neither).
int32_t lumo_as3_class_is_movie_clip(As3Vm *vm, struct As3Class *script_class);
// The node under construction (read by the native constructors); returns the previous one.
struct DisplayNode *lumo_as3_set_constructing_node(As3Vm *vm, struct DisplayNode *node);
// Sets the public property of the object named by the UTF-16 name.
void lumo_as3_set_public_property(As3Vm *vm, As3Value object, const lumo_char16 *name, As3Value value);
// Clears the native node link of a display object's script object.
void lumo_as3_clear_native_link(As3Vm *vm, As3Value object);
// The stage object (made on first use), the null value, the default font name, an interned string.
As3Value lumo_as3_get_stage_object(As3Vm *vm);
As3Value lumo_as3_null_value(As3Vm *vm);
As3Value lumo_as3_default_font_name(As3Vm *vm);
As3Value lumo_as3_intern_utf16(As3Vm *vm, const lumo_char16 *text);


// ---- events (the event system of the flash classes) ----

// Event type indexes: the well-known string codes of the types the player sends.
enum {
    AS3_EVENT_ACTIVATE = 1,
    AS3_EVENT_DEACTIVATE = 2,
    AS3_EVENT_ENTER_FRAME = 3,
    AS3_EVENT_RENDER = 4,
    AS3_EVENT_MOUSE_LEAVE = 5,
    AS3_EVENT_BROADCAST_LAST = 5,     // 1..5 live in the machine's broadcast lists
    AS3_EVENT_COMPLETE = 12,
    AS3_EVENT_TAB_CHILDREN_CHANGE = 26,
    AS3_EVENT_TAB_ENABLED_CHANGE = 27,
    AS3_EVENT_TAB_INDEX_CHANGE = 28,
    AS3_EVENT_TIMER = 47,
    AS3_EVENT_TIMER_COMPLETE = 48,
    AS3_EVENT_TEXT_INPUT = 55
};

// Stop flags and phases of an event.
enum {
    AS3_EVENT_STOP_PROPAGATION = 1,
    AS3_EVENT_STOP_IMMEDIATE = 2,
    AS3_EVENT_PHASE_CAPTURING = 1,
    AS3_EVENT_PHASE_AT_TARGET = 2,
    AS3_EVENT_PHASE_BUBBLING = 3
};

// Hidden slots of every event: target, currentTarget, the related value (relatedObject or a TextEvent's
// text).
enum { AS3_EVENT_SLOT_TARGET = 0, AS3_EVENT_SLOT_CURRENT_TARGET = 1, AS3_EVENT_SLOT_RELATED = 2 };

// The payload that Event and every subclass share (one instance size for all of them).
typedef struct As3EventPayload {
    uint32_t key_code;
    uint32_t char_code;               // a native TextEvent record: the character
    uint8_t key_location;
    uint8_t alt_key;
    uint8_t command_key;
    uint8_t control_key;
    uint8_t shift_key;
    uint8_t bubbles;
    uint8_t cancelable;
    uint8_t default_prevented;
    uint8_t stop_flags;               // AS3_EVENT_STOP_*
    uint8_t event_phase;
    uint8_t dispatching;              // set when the event enters a dispatch, never cleared
    uint8_t reserved0;
    float local_x;
    float local_y;
    int16_t click_count;
    int16_t delta;
    uint8_t button_down;
    uint8_t reserved1[7];
    // Always an interned String: the payload is not traced, and interned Strings are permanent.
    As3Value type;
} As3EventPayload;
static_assert(offsetof(As3EventPayload, local_x) == 20 && offsetof(As3EventPayload, local_y) == 24,
              "localX and localY are payload fields 5 and 6");
static_assert(sizeof(As3EventPayload) == 48, "event payload");

typedef struct As3EventObject {
    As3TraitObject head;
    As3EventPayload payload;
} As3EventObject;
static_assert(sizeof(As3EventObject) <= 96, "the event classes' instance size holds the payload");

// An event described by native code, on the caller's stack; it becomes an object only when a live
// listener exists. The related value travels on the root stack (its top while the dispatch runs).
typedef struct NativeEventRecord {
    As3EventPayload payload;
    struct As3Class *cls;
} NativeEventRecord;

// The event object of a value, or null when it is not an instance of Event or a subclass.
As3EventObject *lumo_event_of(As3Vm *vm, As3Value value);

// The native dispatch of a record to an object and/or a node (the related value on top of the root
// stack); returns defaultPrevented, and *out_found is set when a listener existed.
uint8_t lumo_dispatch_event_core(As3Vm *vm, NativeEventRecord *record, As3Value object, struct DisplayNode *node,
                                 uint32_t *out_found);
// A plain Event of the type index to the object alone (the loader-info's "complete"); 1 when a listener
// existed.
uint32_t lumo_dispatch_event_to_object(As3Vm *vm, As3Value object, int32_t event_type, int32_t bubbles);
// Sends a broadcast type (1 activate, 2 deactivate, 3 enterFrame, 4 render, 5 mouseLeave) to the
// machine's list of that type.
void lumo_broadcast_event(As3Vm *vm, int32_t event_type);
// "timer" (complete 0) or "timerComplete" (complete 1) to a Timer.
void lumo_dispatch_timer_event(As3Vm *vm, As3Value timer, int32_t complete);
// Unlinks and frees the removed and collected listener entries and the emptied broadcast records; only
// outside dispatch.
void lumo_purge_dead_listeners(As3Vm *vm);
// Player destruction: every broadcast record and its entries.
void lumo_free_all_listeners(As3Vm *vm);

// ---- timers ----

// One tick of the running Timers (frame time in seconds): at most one "timer" per Timer, then
// "timerComplete" when its repeat count is reached; the queued frame jumps run after each Timer's events.
void lumo_run_timers(As3Vm *vm, float frame_time);

#endif
