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

// Steps of creation shared by the SWF and converted-file paths (inside the creation's error frame).
// A byte string cut to the capacity (terminator included); null gives the empty string.
void lumo_copy_name(char *out, size_t capacity, const char *text);
// A library's slot: 1, or 0 after reporting that all are taken.
int32_t lumo_claim_library_slot(Lumo *record);
// Copies a library's URL into its arena (which marks the record as a library).
void lumo_set_library_url(Lumo *record, const lumo_char16 *url);
// Links the record to the libraries it imports (slots in import order) and loads the ABC code in
// dependency order; 1 while no fatal error is pending.
int32_t lumo_link_libraries(Lumo *record, const LumoPlayerConfig *config, const int32_t *imports, int32_t count);
// Linkage, display roots, defaults, class tables, font index, lock, debug tool and clock; 1 on success.
int32_t lumo_finish_creation(Lumo *record, int32_t from_swf);

#endif
