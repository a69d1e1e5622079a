// Built-in classes of flash.events: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_EventDispatcher_addEventListener);
AS3_NATIVE(as3_EventDispatcher_dispatchEvent);
AS3_NATIVE(as3_EventDispatcher_hasEventListener);
AS3_NATIVE(as3_EventDispatcher_removeEventListener);
AS3_NATIVE(as3_EventDispatcher_willTrigger);
AS3_NATIVE(as3_Event_construct);
AS3_NATIVE(as3_Event_get_bubbles);
AS3_NATIVE(as3_Event_get_cancelable);
AS3_NATIVE(as3_Event_get_currentTarget);
AS3_NATIVE(as3_Event_get_eventPhase);
// Named for a slot, not a property: k_Event binds it as the getter of "target". If the target
// moves to another slot, that row has to change too.
AS3_NATIVE(as3_get_slot0);
AS3_NATIVE(as3_Event_get_type);
AS3_NATIVE(as3_Event_clone);
AS3_NATIVE(as3_Event_formatToString);
AS3_NATIVE(as3_Event_isDefaultPrevented);
AS3_NATIVE(as3_Event_preventDefault);
AS3_NATIVE(as3_Event_stopImmediatePropagation);
AS3_NATIVE(as3_Event_stopPropagation);
AS3_NATIVE(as3_Event_toString);
AS3_NATIVE(as3_TextEvent_construct);
// One getter serves two meanings. It is "text" in k_TextEvent and "relatedObject" in k_MouseEvent
// and k_FocusEvent, so altering it for one property alters the other as well.
AS3_NATIVE(as3_get_slot2);
AS3_NATIVE(as3_TextEvent_set_text);
// Shared by TextEvent, FocusEvent and KeyboardEvent, so it has to produce a correct copy for each
// of those three. TimerEvent binds a clone native of its own instead.
AS3_NATIVE(as3_event_subclass_clone);
AS3_NATIVE(as3_TextEvent_toString);
AS3_NATIVE(as3_MouseEvent_construct);
// The altKey, commandKey, controlKey and shiftKey pairs are shared between MouseEvent and
// KeyboardEvent, and FocusEvent uses the shiftKey pair too. They must therefore work on whichever
// of these classes the receiver belongs to.
AS3_NATIVE(as3_event_get_altKey);
AS3_NATIVE(as3_event_set_altKey);
AS3_NATIVE(as3_MouseEvent_get_buttonDown);
AS3_NATIVE(as3_MouseEvent_set_buttonDown);
AS3_NATIVE(as3_MouseEvent_get_clickCount);
AS3_NATIVE(as3_event_get_commandKey);
AS3_NATIVE(as3_event_set_commandKey);
AS3_NATIVE(as3_event_get_controlKey);
AS3_NATIVE(as3_event_set_controlKey);
// The getter is common to mouse and keyboard events, but the setter is not: each of the two
// classes binds its own set_ctrlKey. A change to how the flag is stored has to reach both setters
// and this getter together.
AS3_NATIVE(as3_event_get_ctrlKey);
AS3_NATIVE(as3_MouseEvent_set_ctrlKey);
AS3_NATIVE(as3_MouseEvent_get_delta);
AS3_NATIVE(as3_MouseEvent_set_delta);
// Reads "localX" through a generic float accessor, while the write goes through a setter specific
// to MouseEvent; "localY" is split the same way. Both halves must agree on the field, or a script
// would not read back what it wrote.
AS3_NATIVE(as3_get_f32_field5);
AS3_NATIVE(as3_MouseEvent_set_localX);
AS3_NATIVE(as3_get_f32_field6);
AS3_NATIVE(as3_MouseEvent_set_localY);
// Write half of "relatedObject" for mouse and focus events. The read half is as3_get_slot2, so the
// object has to be stored where that getter looks.
AS3_NATIVE(as3_event_set_relatedObject);
AS3_NATIVE(as3_event_get_shiftKey);
AS3_NATIVE(as3_event_set_shiftKey);
AS3_NATIVE(as3_MouseEvent_get_stageX);
AS3_NATIVE(as3_MouseEvent_get_stageY);
AS3_NATIVE(as3_TimerEvent_construct);
AS3_NATIVE(as3_TimerEvent_clone);
AS3_NATIVE(as3_TimerEvent_toString);
AS3_NATIVE(as3_FocusEvent_construct);
// Shared by FocusEvent and KeyboardEvent, unlike charCode and keyLocation, which only
// KeyboardEvent binds.
AS3_NATIVE(as3_event_get_keyCode);
AS3_NATIVE(as3_event_set_keyCode);
AS3_NATIVE(as3_KeyboardEvent_construct);
AS3_NATIVE(as3_KeyboardEvent_get_charCode);
AS3_NATIVE(as3_KeyboardEvent_set_charCode);
AS3_NATIVE(as3_KeyboardEvent_set_ctrlKey);
AS3_NATIVE(as3_KeyboardEvent_get_keyLocation);
AS3_NATIVE(as3_KeyboardEvent_set_keyLocation);
AS3_NATIVE(as3_KeyboardEvent_toString);
// Named by the EventDispatcher row alone; the other class rows of this package pass nullptr for
// the finalizer.
AS3_FINALIZER(as3_EventDispatcher_finalize);

// The natives are null because an interface has no bodies to run. The class row matches this: it
// is flagged AS3_BUILTIN_INTERFACE and has no base, no constructor and a size of 0. The same five
// names, in the same order, appear with real natives in k_EventDispatcher, so a method added here
// needs a counterpart there.
static const As3BuiltinMember k_IEventDispatcher[] = {
    AS3_METHOD("addEventListener", nullptr),
    AS3_METHOD("dispatchEvent", nullptr),
    AS3_METHOD("hasEventListener", nullptr),
    AS3_METHOD("removeEventListener", nullptr),
    AS3_METHOD("willTrigger", nullptr),
};

// Rows follow the alphabet, not the value. By value the order is capturing (1), at target (2),
// bubbling (3), which is the order an event passes through its phases. These use the static
// variable macro, whereas k_KeyLocation uses the constant macro, so the two tables are not
// interchangeable in form.
static const As3BuiltinMember k_EventPhase[] = {
    AS3_STATIC_VARIABLE_UINT("AT_TARGET", 2),
    AS3_STATIC_VARIABLE_UINT("BUBBLING_PHASE", 3),
    AS3_STATIC_VARIABLE_UINT("CAPTURING_PHASE", 1),
};

// Sorted by name, so the position of a row says nothing about its value: NUM_PAD is the second row
// but has the value 3, and STANDARD is last with 0. Scripts compare these with
// KeyboardEvent.keyLocation, so the numbers are part of the public interface.
static const As3BuiltinMember k_KeyLocation[] = {
    AS3_CONSTANT_UINT("LEFT", 1),
    AS3_CONSTANT_UINT("NUM_PAD", 3),
    AS3_CONSTANT_UINT("RIGHT", 2),
    AS3_CONSTANT_UINT("STANDARD", 0),
};

// Supplies the bodies for the interface methods, and its class row carries the flag that marks it
// as implementing IEventDispatcher. Construction is a no-op, yet the row has a size of 56 and a
// finalizer, so whatever the listener natives attach to an instance is set up after construction
// and released at the end.
static const As3BuiltinMember k_EventDispatcher[] = {
    AS3_METHOD("addEventListener", as3_EventDispatcher_addEventListener),
    AS3_METHOD("dispatchEvent", as3_EventDispatcher_dispatchEvent),
    AS3_METHOD("hasEventListener", as3_EventDispatcher_hasEventListener),
    AS3_METHOD("removeEventListener", as3_EventDispatcher_removeEventListener),
    AS3_METHOD("willTrigger", as3_EventDispatcher_willTrigger),
};

// The three hidden rows carry a number but no name or native, and they stand ahead of the named
// rows; keep them there, since the table is in registration order. The six properties have getters
// and no setters, so scripts cannot assign them. The constants hold the exact type strings that
// listeners are matched on, and case matters: ENTER_FRAME gives "enterFrame", and FULLSCREEN gives
// "fullScreen" although its name has no underscore.
static const As3BuiltinMember k_Event[] = {
    AS3_HIDDEN(1),
    AS3_HIDDEN(2),
    AS3_HIDDEN(3),
    AS3_GETTER("bubbles", as3_Event_get_bubbles),
    AS3_GETTER("cancelable", as3_Event_get_cancelable),
    AS3_GETTER("currentTarget", as3_Event_get_currentTarget),
    AS3_GETTER("eventPhase", as3_Event_get_eventPhase),
    AS3_GETTER("target", as3_get_slot0),
    AS3_GETTER("type", as3_Event_get_type),
    AS3_METHOD("clone", as3_Event_clone),
    AS3_METHOD("formatToString", as3_Event_formatToString),
    AS3_METHOD("isDefaultPrevented", as3_Event_isDefaultPrevented),
    AS3_METHOD("preventDefault", as3_Event_preventDefault),
    AS3_METHOD("stopImmediatePropagation", as3_Event_stopImmediatePropagation),
    AS3_METHOD("stopPropagation", as3_Event_stopPropagation),
    AS3_METHOD("toString", as3_Event_toString),
    AS3_CONSTANT_STRING("ACTIVATE", "activate"),
    AS3_CONSTANT_STRING("ADDED", "added"),
    AS3_CONSTANT_STRING("ADDED_TO_STAGE", "addedToStage"),
    AS3_CONSTANT_STRING("CANCEL", "cancel"),
    AS3_CONSTANT_STRING("CHANGE", "change"),
    AS3_CONSTANT_STRING("CLOSE", "close"),
    AS3_CONSTANT_STRING("COMPLETE", "complete"),
    AS3_CONSTANT_STRING("CONNECT", "connect"),
    AS3_CONSTANT_STRING("DEACTIVATE", "deactivate"),
    AS3_CONSTANT_STRING("DISPLAYING", "displaying"),
    AS3_CONSTANT_STRING("ENTER_FRAME", "enterFrame"),
    AS3_CONSTANT_STRING("FULLSCREEN", "fullScreen"),
    AS3_CONSTANT_STRING("ID3", "id3"),
    AS3_CONSTANT_STRING("INIT", "init"),
    AS3_CONSTANT_STRING("MOUSE_LEAVE", "mouseLeave"),
    AS3_CONSTANT_STRING("OPEN", "open"),
    AS3_CONSTANT_STRING("REMOVED", "removed"),
    AS3_CONSTANT_STRING("REMOVED_FROM_STAGE", "removedFromStage"),
    AS3_CONSTANT_STRING("RENDER", "render"),
    AS3_CONSTANT_STRING("RESIZE", "resize"),
    AS3_CONSTANT_STRING("SCROLL", "scroll"),
    AS3_CONSTANT_STRING("SELECT", "select"),
    AS3_CONSTANT_STRING("SOUND_COMPLETE", "soundComplete"),
    AS3_CONSTANT_STRING("TAB_CHILDREN_CHANGE", "tabChildrenChange"),
    AS3_CONSTANT_STRING("TAB_ENABLED_CHANGE", "tabEnabledChange"),
    AS3_CONSTANT_STRING("TAB_INDEX_CHANGE", "tabIndexChange"),
    AS3_CONSTANT_STRING("UNLOAD", "unload"),
};

// "text" takes two rows, one for reading and one for writing, as does each read-write property in
// these tables. clone and toString reuse names from k_Event, so a TextEvent gets these versions in
// place of the base ones.
static const As3BuiltinMember k_TextEvent[] = {
    AS3_GETTER("text", as3_get_slot2),
    AS3_SETTER("text", as3_TextEvent_set_text),
    AS3_METHOD("clone", as3_event_subclass_clone),
    AS3_METHOD("toString", as3_TextEvent_toString),
    AS3_CONSTANT_STRING("LINK", "link"),
    AS3_CONSTANT_STRING("TEXT_INPUT", "textInput"),
};

// clickCount, stageX and stageY have no setter row and are read-only to scripts, while localX and
// localY can be written. updateAfterEvent is bound to the shared no-op native, so a script may
// call it without effect.
static const As3BuiltinMember k_MouseEvent[] = {
    AS3_GETTER("altKey", as3_event_get_altKey),
    AS3_SETTER("altKey", as3_event_set_altKey),
    AS3_GETTER("buttonDown", as3_MouseEvent_get_buttonDown),
    AS3_SETTER("buttonDown", as3_MouseEvent_set_buttonDown),
    AS3_GETTER("clickCount", as3_MouseEvent_get_clickCount),
    AS3_GETTER("commandKey", as3_event_get_commandKey),
    AS3_SETTER("commandKey", as3_event_set_commandKey),
    AS3_GETTER("controlKey", as3_event_get_controlKey),
    AS3_SETTER("controlKey", as3_event_set_controlKey),
    AS3_GETTER("ctrlKey", as3_event_get_ctrlKey),
    AS3_SETTER("ctrlKey", as3_MouseEvent_set_ctrlKey),
    AS3_GETTER("delta", as3_MouseEvent_get_delta),
    AS3_SETTER("delta", as3_MouseEvent_set_delta),
    AS3_GETTER("localX", as3_get_f32_field5),
    AS3_SETTER("localX", as3_MouseEvent_set_localX),
    AS3_GETTER("localY", as3_get_f32_field6),
    AS3_SETTER("localY", as3_MouseEvent_set_localY),
    AS3_GETTER("relatedObject", as3_get_slot2),
    AS3_SETTER("relatedObject", as3_event_set_relatedObject),
    AS3_GETTER("shiftKey", as3_event_get_shiftKey),
    AS3_SETTER("shiftKey", as3_event_set_shiftKey),
    AS3_GETTER("stageX", as3_MouseEvent_get_stageX),
    AS3_GETTER("stageY", as3_MouseEvent_get_stageY),
    AS3_METHOD("updateAfterEvent", as3_native_no_op),
    AS3_CONSTANT_STRING("CLICK", "click"),
    AS3_CONSTANT_STRING("DOUBLE_CLICK", "doubleClick"),
    AS3_CONSTANT_STRING("MIDDLE_CLICK", "middleClick"),
    AS3_CONSTANT_STRING("MIDDLE_MOUSE_DOWN", "middleMouseDown"),
    AS3_CONSTANT_STRING("MIDDLE_MOUSE_UP", "middleMouseUp"),
    AS3_CONSTANT_STRING("MOUSE_DOWN", "mouseDown"),
    AS3_CONSTANT_STRING("MOUSE_MOVE", "mouseMove"),
    AS3_CONSTANT_STRING("MOUSE_OUT", "mouseOut"),
    AS3_CONSTANT_STRING("MOUSE_OVER", "mouseOver"),
    AS3_CONSTANT_STRING("MOUSE_UP", "mouseUp"),
    AS3_CONSTANT_STRING("MOUSE_WHEEL", "mouseWheel"),
    AS3_CONSTANT_STRING("RIGHT_CLICK", "rightClick"),
    AS3_CONSTANT_STRING("RIGHT_MOUSE_DOWN", "rightMouseDown"),
    AS3_CONSTANT_STRING("RIGHT_MOUSE_UP", "rightMouseUp"),
    AS3_CONSTANT_STRING("ROLL_OUT", "rollOut"),
    AS3_CONSTANT_STRING("ROLL_OVER", "rollOver"),
};

// Adds no properties, just its own clone and toString over those of Event. updateAfterEvent is
// accepted and does nothing, as in the mouse and keyboard tables.
static const As3BuiltinMember k_TimerEvent[] = {
    AS3_METHOD("clone", as3_TimerEvent_clone),
    AS3_METHOD("toString", as3_TimerEvent_toString),
    AS3_METHOD("updateAfterEvent", as3_native_no_op),
    AS3_CONSTANT_STRING("TIMER", "timer"),
    AS3_CONSTANT_STRING("TIMER_COMPLETE", "timerComplete"),
};

// Has no accessor written for it alone: each property reuses a native also bound by MouseEvent or
// KeyboardEvent. A change made for those classes therefore shows up here.
static const As3BuiltinMember k_FocusEvent[] = {
    AS3_GETTER("keyCode", as3_event_get_keyCode),
    AS3_SETTER("keyCode", as3_event_set_keyCode),
    AS3_GETTER("relatedObject", as3_get_slot2),
    AS3_SETTER("relatedObject", as3_event_set_relatedObject),
    AS3_GETTER("shiftKey", as3_event_get_shiftKey),
    AS3_SETTER("shiftKey", as3_event_set_shiftKey),
    AS3_METHOD("clone", as3_event_subclass_clone),
    AS3_CONSTANT_STRING("FOCUS_IN", "focusIn"),
    AS3_CONSTANT_STRING("FOCUS_OUT", "focusOut"),
    AS3_CONSTANT_STRING("KEY_FOCUS_CHANGE", "keyFocusChange"),
    AS3_CONSTANT_STRING("MOUSE_FOCUS_CHANGE", "mouseFocusChange"),
};

// Mixes shared accessors with its own. charCode, keyLocation and the ctrlKey setter are specific
// to this class; the remaining property natives also serve other event classes.
static const As3BuiltinMember k_KeyboardEvent[] = {
    AS3_GETTER("altKey", as3_event_get_altKey),
    AS3_SETTER("altKey", as3_event_set_altKey),
    AS3_GETTER("charCode", as3_KeyboardEvent_get_charCode),
    AS3_SETTER("charCode", as3_KeyboardEvent_set_charCode),
    AS3_GETTER("commandKey", as3_event_get_commandKey),
    AS3_SETTER("commandKey", as3_event_set_commandKey),
    AS3_GETTER("controlKey", as3_event_get_controlKey),
    AS3_SETTER("controlKey", as3_event_set_controlKey),
    AS3_GETTER("ctrlKey", as3_event_get_ctrlKey),
    AS3_SETTER("ctrlKey", as3_KeyboardEvent_set_ctrlKey),
    AS3_GETTER("keyCode", as3_event_get_keyCode),
    AS3_SETTER("keyCode", as3_event_set_keyCode),
    AS3_GETTER("keyLocation", as3_KeyboardEvent_get_keyLocation),
    AS3_SETTER("keyLocation", as3_KeyboardEvent_set_keyLocation),
    AS3_GETTER("shiftKey", as3_event_get_shiftKey),
    AS3_SETTER("shiftKey", as3_event_set_shiftKey),
    AS3_METHOD("clone", as3_event_subclass_clone),
    AS3_METHOD("toString", as3_KeyboardEvent_toString),
    AS3_METHOD("updateAfterEvent", as3_native_no_op),
    AS3_CONSTANT_STRING("KEY_DOWN", "keyDown"),
    AS3_CONSTANT_STRING("KEY_UP", "keyUp"),
};

// Each accessor, clone and the constructor go to as3_native_unsupported, but the constants hold
// real values. A script can still name ProgressEvent.PROGRESS to get "progress" when it adds a
// listener.
static const As3BuiltinMember k_ProgressEvent[] = {
    AS3_GETTER("bytesLoaded", as3_native_unsupported),
    AS3_SETTER("bytesLoaded", as3_native_unsupported),
    AS3_GETTER("bytesTotal", as3_native_unsupported),
    AS3_SETTER("bytesTotal", as3_native_unsupported),
    AS3_METHOD("clone", as3_native_unsupported),
    AS3_CONSTANT_STRING("PROGRESS", "progress"),
    AS3_CONSTANT_STRING("SOCKET_DATA", "socketData"),
};

// ErrorEvent derives from TextEvent, so "text" comes from that class and needs no row here.
// IOErrorEvent builds on ErrorEvent in turn and adds no members.
static const As3BuiltinMember k_ErrorEvent[] = {
    AS3_METHOD("clone", as3_native_unsupported),
    AS3_CONSTANT_STRING("ERROR", "error"),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"IEventDispatcher", nullptr, nullptr, nullptr, 0, AS3_BUILTIN_INTERFACE, AS3_CORE_NONE, AS3_MEMBERS(k_IEventDispatcher)},
    {"EventPhase", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_EventPhase)},
    {"KeyLocation", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_KeyLocation)},
    {"EventDispatcher", "Object", as3_native_no_op, as3_EventDispatcher_finalize, 56, AS3_BUILTIN_IMPLEMENTS_IEVENTDISPATCHER, AS3_CORE_NONE, AS3_MEMBERS(k_EventDispatcher)},
    {"Event", "Object", as3_Event_construct, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Event)},
    {"TextEvent", "Event", as3_TextEvent_construct, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TextEvent)},
    {"MouseEvent", "Event", as3_MouseEvent_construct, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_MouseEvent)},
    {"TimerEvent", "Event", as3_TimerEvent_construct, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_TimerEvent)},
    {"FocusEvent", "Event", as3_FocusEvent_construct, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_FocusEvent)},
    {"KeyboardEvent", "Event", as3_KeyboardEvent_construct, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_KeyboardEvent)},
    {"ProgressEvent", "Event", as3_native_unsupported, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ProgressEvent)},
    {"ErrorEvent", "TextEvent", as3_native_unsupported, nullptr, 96, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ErrorEvent)},
    {"IOErrorEvent", "ErrorEvent", as3_native_unsupported, nullptr, 96, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
};

// The count is taken from the array, so a new row in k_classes is included without a second edit;
// at present it is 13. Each base other than Object stands above the classes that name it, for
// example Event, then TextEvent, then ErrorEvent, then IOErrorEvent. Keep that order when adding a
// class.
const As3BuiltinPackage as3_builtin_flash_events = {"flash.events", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
