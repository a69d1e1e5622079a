// Input events, focus, modifier keys and the clipboard: the bodies behind the input exports.
#ifndef SWF_INPUT_H
#define SWF_INPUT_H

#include "lumo_base.h"

// Dispatches one host event; inside the entry guard. Returns the dispatch result code.
LumoResult lumo_player_dispatch_event(Lumo *player, const LumoEvent *event, uint32_t *out_result);
// Moves the focus to a display node (by key code); inside the entry guard.
void lumo_player_set_focus(Lumo *player, void *node, int32_t key_code);
// Replays a mouse move to the last mouse position (each tick, while mouse processing is on), so that
// objects moving under a still mouse change the mouse-over state.
void lumo_replay_mouse_move(Lumo *player);
// Stores the four modifier flags.
void lumo_player_set_shift_state(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command);
// Clipboard: paste into and cut from the focused editable text field (each claims the player itself).
int32_t lumo_player_paste_utf16(Lumo *player, const lumo_char16 *text, int32_t length);
int32_t lumo_player_paste_utf8(Lumo *player, const char *text, int32_t length);
int32_t lumo_player_cut(Lumo *player);

#endif
