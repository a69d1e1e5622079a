// Input events, focus, tab order and the clipboard: the bodies behind the input exports. Host events
// become mouse, keyboard, focus and text events of the script objects (through a dispatch table), button
// states, the mouse-over chain, clicks and double clicks, focus changes and Tab navigation.
#ifndef SWF_INPUT_H
#define SWF_INPUT_H

#include "lumo_base.h"
#include "swf_as3vm_flash_events.h"

struct DisplayNode;

// Event type indexes the input code sends (the virtual machine's well-known strings minus one).
enum {
    LUMO_AS3_EVENT_ACTIVATE = 1,
    LUMO_AS3_EVENT_DEACTIVATE = 2,
    LUMO_AS3_EVENT_MOUSE_LEAVE = 5,
    LUMO_AS3_EVENT_CHANGE = 10,
    LUMO_AS3_EVENT_RESIZE = 22,
    LUMO_AS3_EVENT_CLICK = 30,
    LUMO_AS3_EVENT_DOUBLE_CLICK = 32,
    LUMO_AS3_EVENT_MIDDLE_CLICK = 33,
    LUMO_AS3_EVENT_MIDDLE_MOUSE_DOWN = 34,
    LUMO_AS3_EVENT_MIDDLE_MOUSE_UP = 35,
    LUMO_AS3_EVENT_MOUSE_DOWN = 36,
    LUMO_AS3_EVENT_MOUSE_MOVE = 37,
    LUMO_AS3_EVENT_MOUSE_OUT = 38,
    LUMO_AS3_EVENT_MOUSE_OVER = 39,
    LUMO_AS3_EVENT_MOUSE_UP = 40,
    LUMO_AS3_EVENT_MOUSE_WHEEL = 41,
    LUMO_AS3_EVENT_RIGHT_CLICK = 42,
    LUMO_AS3_EVENT_RIGHT_MOUSE_DOWN = 43,
    LUMO_AS3_EVENT_RIGHT_MOUSE_UP = 44,
    LUMO_AS3_EVENT_ROLL_OUT = 45,
    LUMO_AS3_EVENT_ROLL_OVER = 46,
    LUMO_AS3_EVENT_FOCUS_IN = 49,
    LUMO_AS3_EVENT_FOCUS_OUT = 50,
    LUMO_AS3_EVENT_KEY_FOCUS_CHANGE = 51,
    LUMO_AS3_EVENT_MOUSE_FOCUS_CHANGE = 52,
    LUMO_AS3_EVENT_KEY_DOWN = 53,
    LUMO_AS3_EVENT_KEY_UP = 54,
    LUMO_AS3_EVENT_TEXT_INPUT = 55
};

// The player's pressed button and double-click state.
enum { LUMO_PRESSED_NONE = 0, LUMO_PRESSED_LEFT = 1, LUMO_PRESSED_RIGHT = 2, LUMO_PRESSED_MIDDLE = 3 };
enum {
    LUMO_DOUBLE_CLICK_IDLE = 0,
    LUMO_DOUBLE_CLICK_FIRST_PRESS = 1,
    LUMO_DOUBLE_CLICK_FIRST_RELEASE = 2,
    LUMO_DOUBLE_CLICK_SECOND_PRESS = 3
};

// Modifier keys: the index of each in the player's modifier bytes (sides: 2 x index, + 1 for the right).
enum { LUMO_MODIFIER_ALT = 0, LUMO_MODIFIER_CONTROL = 1, LUMO_MODIFIER_COMMAND = 2, LUMO_MODIFIER_SHIFT = 3 };

// Where the input code sends script events. The default table hands each to the flash classes' event
// services; tools and tests may install another to see every event the input code sends.
typedef struct LumoInputDispatch {
    void *context;
    // A plain Event.
    void (*plain)(void *context, Lumo *player, struct DisplayNode *node, int32_t event_type, int32_t bubbles);
    // A MouseEvent; non-zero when a listener prevented the default.
    int32_t (*mouse)(void *context, Lumo *player, const LumoMouseEventRecord *event, struct DisplayNode *node,
                     int32_t event_type, struct DisplayNode *related, int32_t bubbles);
    // A FocusEvent; non-zero when a listener prevented the default.
    int32_t (*focus)(void *context, Lumo *player, struct DisplayNode *node, int32_t event_type,
                     struct DisplayNode *related, int32_t key_code, int32_t cancelable);
    // A KeyboardEvent (a TextEvent for textInput); non-zero when a listener prevented the default.
    int32_t (*keyboard)(void *context, Lumo *player, struct DisplayNode *node, int32_t event_type, int32_t key_code,
                        int32_t char_code, int32_t location);
    // A broadcast (1 activate, 2 deactivate, 5 mouseLeave).
    void (*broadcast)(void *context, Lumo *player, int32_t broadcast_type);
    // How many listeners have run so far, all events together (the count may wrap): a host event was
    // listened to when the count changed while it was handled.
    uint32_t (*listener_calls)(void *context, Lumo *player);
} LumoInputDispatch;
extern const LumoInputDispatch lumo_input_script_dispatch;
extern const LumoInputDispatch *lumo_input_dispatch;  // the table in use; null means the default

// The double-click time in seconds (0.5 at start), shared by all players.
extern float lumo_double_click_time;

// Dispatches one host event (LumoPlayerDispatchEventRS, inside the entry guard): 1 when it was handled
// (also for a null event and while the debug tool holds the player paused), 0 for an invalid player, a
// host call already running and a fatal error during processing.
int32_t lumo_player_dispatch_event(Lumo *player, const LumoEvent *event, uint32_t *out_result);
// The event dispatcher over the event types (with a virtual machine; inside an error frame).
void lumo_process_event(Lumo *player, const LumoEvent *event, uint32_t *out_result);
// The mouse at display pixels x, y (from_host: a host event, which also sends mouseMove).
void lumo_mouse_move(Lumo *player, int32_t x, int32_t y, uint32_t *flags, int32_t from_host);
// One of the six button events by its event type index.
void lumo_mouse_button(Lumo *player, int32_t event_type, uint32_t *flags);
void lumo_mouse_wheel(Lumo *player, int16_t delta, uint32_t *flags);
// A key going down or up; 1 when Tab moved the focus or a listener prevented the key's default.
int32_t lumo_key_event(Lumo *player, int32_t down, int32_t key_code, int32_t location, uint32_t *flags);
// The character a key event carries, with the player's shift state.
int32_t lumo_key_character(Lumo *player, int32_t key_code);
// The mouse-over search and the rolled-over and rolled-out events that follow from it.
void lumo_set_mouseover(Lumo *player);
void lumo_update_mouse_over(Lumo *player, uint32_t *flags, int32_t dispatch_move);
// Moves the focus with a change event (51 keyFocusChange, 52 mouseFocusChange or 0 for none).
void lumo_set_focus(Lumo *player, int32_t change_event, struct DisplayNode *node, int32_t key_code);
// LumoPlayerSetFocusRS (inside the entry guard): a node found in the tree gets the focus.
void lumo_player_set_focus(Lumo *player, void *node, int32_t key_code);
// Tab navigation: +1 forward, -1 backward.
void lumo_tab_navigate(Lumo *player, int32_t direction);
// The tabEnabled node with the smallest tab index not below index, or the largest not above it, in the
// node and its visible children (the first found in pre-order on equal indexes); null when none.
struct DisplayNode *lumo_find_next_tab_index(struct DisplayNode *node, int64_t index);
struct DisplayNode *lumo_find_prev_tab_index(struct DisplayNode *node, int64_t index);
// Replays a mouse move to the last mouse position (each tick, while mouse processing is on), so that
// objects moving under a still mouse change the mouse-over state.
void lumo_replay_mouse_move(Lumo *player);
// Stores the four modifier flags.
void lumo_player_set_shift_state(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command);

// The focus is a text field whose state is editable.
int32_t lumo_player_has_focused_editable_textfield(Lumo *player);
// Clipboard, on the focused editable text field: 1 when a field took the paste or cut; copies return the
// text engine's count, 0xFFFFFFFF without such a field.
int32_t lumo_player_paste_utf16(Lumo *player, const lumo_char16 *text, int32_t length);
int32_t lumo_player_paste_utf8(Lumo *player, const char *text, int32_t length);
// What a UTF-8 paste becomes: at most LUMO_PASTE_UNITS UTF-16 units (out holds one more for the
// terminator), each invalid sequence a '?'; returns the units.
enum { LUMO_PASTE_UNITS = 4096 };
int32_t lumo_paste_units_from_utf8(lumo_char16 *out, const char *text, int32_t length);
int32_t lumo_player_cut(Lumo *player);
uint32_t lumo_player_copy_utf8(Lumo *player, char *buffer, int32_t capacity);
uint32_t lumo_player_copy_utf16(Lumo *player, lumo_char16 *buffer, int32_t capacity);
// LumoPlayerGetFocusableObjects: 1, or 0 for a dead player.
int32_t lumo_player_get_focusable_objects(Lumo *player, void **out_focus, LumoFocusableObject *out, int32_t capacity,
                                          int32_t *out_count);

#endif
