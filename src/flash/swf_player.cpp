// Player and library creation and destruction. Until the movie player is built nothing is created.
#include "swf_player.h"

Lumo *lumo_player_create_from_memory(const void *data, size_t size, LumoPlayerConfig *config) {
    (void)data, (void)size, (void)config;
    return nullptr;
}

Lumo *lumo_player_create_from_file_and_play(const char *path, LumoPlayerConfig *config) {
    (void)path, (void)config;
    return nullptr;
}

LumoLibrary lumo_library_create_from_memory(const char *url, const void *data, size_t size,
                                            LumoPlayerConfig *config) {
    (void)url, (void)data, (void)size, (void)config;
    return -1;
}

LumoLibrary lumo_library_create_from_memory_utf16(const lumo_char16 *url, const void *data, size_t size,
                                                  LumoPlayerConfig *config) {
    (void)url, (void)data, (void)size, (void)config;
    return -1;
}

LumoResult lumo_player_initialize_and_tick(Lumo *player) {
    (void)player;
    return LUMO_OK;
}

void lumo_player_destroy(Lumo *player) { (void)player; }

void lumo_library_destroy(LumoLibrary library) { (void)library; }
