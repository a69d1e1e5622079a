// Text fields: the text model and line layout, HTML text, text drawing, editing and the clipboard, and the
// input-method interface.
#include "lumo_font.h"

void lumo_textfield_set_html_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                                  int32_t length) {
    (void)player;
    (void)state;
    (void)text;
    (void)length;
}

void lumo_textfield_set_text(Lumo *player, struct TextFieldState *state, const lumo_char16 *text,
                             int32_t length, int32_t flags) {
    (void)player;
    (void)state;
    (void)text;
    (void)length;
    (void)flags;
}

void lumo_textfield_free_runs(Lumo *player, struct TextFieldState *state) {
    (void)player;
    (void)state;
}

void lumo_ime_reset_composition(Lumo *player) { (void)player; }

void lumo_textfield_select_all(struct DisplayNode *node) { (void)node; }

void lumo_textfield_mouse_down(Lumo *player, struct DisplayNode *node, float x, float y) {
    (void)player;
    (void)node;
    (void)x;
    (void)y;
}

void lumo_textfield_mouse_drag(Lumo *player, struct DisplayNode *node, float x, float y) {
    (void)player;
    (void)node;
    (void)x;
    (void)y;
}

int32_t lumo_textfield_key_down(Lumo *player, int32_t key_code) {
    (void)player;
    (void)key_code;
    return 0;
}

int32_t lumo_textfield_char_input(Lumo *player, int32_t character) {
    (void)player;
    (void)character;
    return 0;
}

void lumo_textfield_paste(Lumo *player, const lumo_char16 *text, int32_t length) {
    (void)player;
    (void)text;
    (void)length;
}

void lumo_textfield_delete_selection(Lumo *player) { (void)player; }

int32_t lumo_textfield_copy_selection_utf16(Lumo *player, lumo_char16 *buffer, int32_t capacity) {
    (void)player;
    (void)buffer;
    (void)capacity;
    return 0;
}

int32_t lumo_textfield_copy_selection_utf8(Lumo *player, char *buffer, int32_t capacity) {
    (void)player;
    (void)buffer;
    (void)capacity;
    return 0;
}
