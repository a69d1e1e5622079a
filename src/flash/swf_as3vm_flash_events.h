// flash.events natives: listener lists and dispatch, timers, the binding between display nodes and their
// script objects, and the collector's visits into them.
#ifndef SWF_AS3VM_FLASH_EVENTS_H
#define SWF_AS3VM_FLASH_EVENTS_H

#include "as3vm_gc.h"

struct As3Class;
struct DisplayNode;

// The six broadcast lists: for each record with a live target, its non-weak entries, then the target.
void as3vm_listeners_gc_visit_broadcast(As3Vm *vm, As3SlotVisitor visitor);
// Minor collection: a dispatcher object was copied; its first listener record joins the listener scan list.
void as3vm_listeners_gc_copied(As3Vm *vm, As3ObjectHeader *copy);
// Minor collection: scans the records on the listener scan list; 1 when there was any.
int32_t as3vm_listeners_gc_drain(As3Vm *vm, As3SlotVisitor visitor);
// The links of the VM's timer list (only running timers when running_only is set).
void as3vm_timers_gc_visit(As3Vm *vm, As3SlotVisitor visitor, int32_t running_only);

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
// when a listener called preventDefault.
int32_t lumo_dispatch_keyboard_event(As3Vm *vm, struct DisplayNode *node, int32_t event_type, int32_t key_code,
                                     int32_t char_code, int32_t location);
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

#endif
