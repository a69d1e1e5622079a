// Player and library creation and destruction: the bodies behind the creation, initialisation and
// destruction exports, the player's clock readings, and the entry of the converted-file reader.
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
// Destroys the library in a claimed slot that holds a record and frees the slot. A library that players
// or libraries still link is reported (402) and kept, so that they never point into freed memory.
void lumo_library_destroy(LumoLibrary library);

// Tables built when a player is finished: linkage names of bitmaps (and of sprites that show one bitmap)
// over the player and its needed libraries; the fonts of the player, of its needed libraries, of
// libraries whose fonts were made global, and the installed fonts. Both sorted by name (UTF-16 units).
void lumo_build_bitmap_export_table(Lumo *player);
void lumo_initialize_font_index(Lumo *player);

// The player's clock: its fixed debug time when one is set (non-zero), else the platform clock.
uint64_t lumo_time_ms(Lumo *player);
double lumo_time_seconds(Lumo *player);

// Reads a converted file into the record (inside the creation's error frame); 1 on success, 0 after
// reporting. in_place: the data may be used where it lies (it outlives the record).
int32_t lumo_create_from_converted(Lumo *record, const void *data, size_t size, LumoPlayerConfig *config,
                                   int32_t in_place);

#endif
