// The virtual machine's entries for player creation, start-up and destruction. No machine exists yet:
// creation answers that none can be made, and the entries that need one are never reached.
#include "swf_as3_entry.h"

#include "as3vm.h"
#include "lumo_player.h"
#include "swf_as3vm_builtins.h"

int32_t lumo_as3_create_vm(Lumo *, const LumoPlayerConfig *) { return 0; }

int32_t lumo_as3_load_abc_block(Lumo *, struct As3AbcFile **, const struct AbcBlock *, int32_t) { return 1; }

void lumo_as3_release_load_arena(Lumo *) {}

void lumo_as3_build_scene_objects(Lumo *player) { as3vm_make_scene_list(player, player->vm); }

struct As3Class *lumo_find_as3_class(Lumo *, const lumo_char16 *, int32_t) { return nullptr; }

void lumo_as3_set_document_class(Lumo *, struct As3Class *) {}

void lumo_as3_link_class(struct As3Class *, struct CharacterDef *) {}

void lumo_as3_clear_exception(Lumo *) {}

int32_t lumo_as3_construct_root(Lumo *) { return 1; }

int32_t lumo_as3_send_root_added_events(Lumo *) { return 1; }

int32_t lumo_as3_run_initial_frame_scripts(Lumo *) { return 1; }

void lumo_as3_stop_root(Lumo *) {}

void lumo_as3_purge_dead_listeners(Lumo *) {}

int32_t lumo_as3_dispatch_loader_complete(Lumo *) { return 1; }

void lumo_as3_broadcast(Lumo *, int32_t) {}

int32_t lumo_as3_render_requested(Lumo *) { return 0; }

void lumo_as3_clear_render_request(Lumo *) {}

int32_t lumo_as3_has_timers(Lumo *) { return 0; }

void lumo_as3_run_timers(Lumo *, float) {}

int32_t lumo_as3_call_frame_script(Lumo *, uint64_t) { return 1; }

void lumo_as3_destroy_vm(Lumo *player) {
    if (player->vm) as3vm_destroy(player->vm);
}
