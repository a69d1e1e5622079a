// Input events, focus, modifier keys and the clipboard. Until the movie player handles input these do
// nothing.
#include "swf_input.h"

LumoResult lumo_player_dispatch_event(Lumo *player, const LumoEvent *event, uint32_t *out_result) {
    (void)player, (void)event, (void)out_result;
    return LUMO_OK;
}

void lumo_player_set_focus(Lumo *player, void *node, int32_t key_code) {
    (void)player, (void)node, (void)key_code;
}

void lumo_replay_mouse_move(Lumo *player) { (void)player; }

void lumo_player_set_shift_state(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command) {
    (void)player, (void)shift, (void)control, (void)alt, (void)command;
}

int32_t lumo_player_paste_utf16(Lumo *player, const lumo_char16 *text, int32_t length) {
    (void)player, (void)text, (void)length;
    return 0;
}

int32_t lumo_player_paste_utf8(Lumo *player, const char *text, int32_t length) {
    (void)player, (void)text, (void)length;
    return 0;
}

int32_t lumo_player_cut(Lumo *player) {
    (void)player;
    return 0;
}
