// Player and library creation and destruction: the bodies behind the creation, initialisation and
// destruction exports.
#ifndef SWF_PLAYER_H
#define SWF_PLAYER_H

#include "lumo_base.h"

Lumo *lumo_player_create_from_memory(const void *data, size_t size, LumoPlayerConfig *config);
Lumo *lumo_player_create_from_file_and_play(const char *path, LumoPlayerConfig *config);
LumoLibrary lumo_library_create_from_memory(const char *url, const void *data, size_t size,
                                            LumoPlayerConfig *config);
LumoLibrary lumo_library_create_from_memory_utf16(const lumo_char16 *url, const void *data, size_t size,
                                                  LumoPlayerConfig *config);
// Runs the start-up script and the first frame; inside the entry guard.
LumoResult lumo_player_initialize_and_tick(Lumo *player);
// Destroys a player's or a library's record and everything it owns.
void lumo_player_destroy(Lumo *player);
// Destroys the library in a claimed slot that holds a record: reports dependants, frees the slot.
void lumo_library_destroy(LumoLibrary library);

#endif
