// What player creation, start-up and destruction ask of the virtual machine and of the flash classes. The
// movie player calls only these entries.
#ifndef SWF_AS3_ENTRY_H
#define SWF_AS3_ENTRY_H

#include "lumo_base.h"

struct AbcBlock;
struct As3AbcFile;
struct As3Class;
struct CharacterDef;

// ---- creation ----

// Makes the player's virtual machine (stored in player->vm) for a movie with ABC code; 0 when none can be
// made, which leaves the player without one.
int32_t lumo_as3_create_vm(Lumo *player, const LumoPlayerConfig *config);
// Loads one ABC block: a file record (memory category "lumo/as3/file/raw_data/ref") is made at the front
// of the given list and decoded from the block with the library's slot (-1 for the player's own code,
// whose file also becomes the machine's current one). 0 when the block fails (reported with 406).
int32_t lumo_as3_load_abc_block(Lumo *player, struct As3AbcFile **list, const struct AbcBlock *block,
                                int32_t library_slot);
// Frees the load-time arena of the virtual machine after the last block.
void lumo_as3_release_load_arena(Lumo *player);
// The scene and label objects of the movie (scripts' `scenes` and `currentLabels`).
void lumo_as3_build_scene_objects(Lumo *player);
// The class of a dotted qualified name defined by a library's code (slot), by the player's own (-1), or
// null.
struct As3Class *lumo_find_as3_class(Lumo *player, const lumo_char16 *dotted_name, int32_t library_slot);
// The document class of the root movie; the link between a definition and its class.
void lumo_as3_set_document_class(Lumo *player, struct As3Class *script_class);
void lumo_as3_link_class(struct As3Class *script_class, struct CharacterDef *definition);

// ---- start-up (LumoPlayerInitializeAndTickRS) ----

void lumo_as3_clear_exception(Lumo *player);
// Creates and constructs the root movie object; 0 when an exception is pending afterwards.
int32_t lumo_as3_construct_root(Lumo *player);
// Sends the added events down the root's tree; 0 when an exception is pending afterwards.
int32_t lumo_as3_send_root_added_events(Lumo *player);
// Marks the root's first frame entered and runs the due frame scripts; 0 when an exception is pending.
int32_t lumo_as3_run_initial_frame_scripts(Lumo *player);
// Stops the root timeline (after a failing frame script).
void lumo_as3_stop_root(Lumo *player);
void lumo_as3_purge_dead_listeners(Lumo *player);
// Dispatches "complete" to the root's loader-info object when it has one; 0 when an exception is pending.
int32_t lumo_as3_dispatch_loader_complete(Lumo *player);
// Broadcasts activate (1) or render (4) to the registered listeners.
void lumo_as3_broadcast(Lumo *player, int32_t broadcast_type);
// The render event was requested (Stage.invalidate); the request is cleared by the second call.
int32_t lumo_as3_render_requested(Lumo *player);
void lumo_as3_clear_render_request(Lumo *player);

// ---- the tick ----

// 1 when the virtual machine's list of Timers holds one.
int32_t lumo_as3_has_timers(Lumo *player);
// One tick of the running Timers (frame time in seconds): at most one "timer" event per Timer, then
// "timerComplete" when its repeat count is reached; the queued frame jumps run after each Timer's events.
void lumo_as3_run_timers(Lumo *player, float frame_time);
// Calls a frame-script function as a top-level call; 0 when it left an exception pending.
int32_t lumo_as3_call_frame_script(Lumo *player, uint64_t function);

// ---- destruction ----

// Purges and frees every listener, shuts the collector down and frees the machine's own blocks.
void lumo_as3_destroy_vm(Lumo *player);

#endif
