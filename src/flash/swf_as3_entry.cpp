// The virtual machine's entries for player creation, start-up and destruction: the machine is made for a
// movie with code and its ABC blocks are loaded into it; the script entries of start-up and the tick do
// nothing until the interpreter runs them.
#include "swf_as3_entry.h"

#include "as3vm_abc.h"
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_defs.h"

int32_t lumo_as3_create_vm(Lumo *player, const LumoPlayerConfig *config) {
    if (player->vm == nullptr) as3vm_create(player, config);  // failures raise through the creation frame
    return player->vm != nullptr;
}

int32_t lumo_as3_load_abc_block(Lumo *player, struct As3AbcFile **list, const struct AbcBlock *block,
                                int32_t library_slot) {
    As3Vm *vm = player->vm;
    As3AbcFile *file = (As3AbcFile *)lumo_arena_alloc_aligned_tagged(player, player, sizeof(As3AbcFile), 8,
                                                                     LUMO_MEM_AS3_FILE_RAW_DATA_REF);
    memset(file, 0, sizeof *file);
    file->vm = vm;
    file->next = *list;
    *list = file;
    if (library_slot < 0) vm->current_abc = file;
    return as3vm_abc_decode(file, lumo_abc_block_bytes(block), block->length, library_slot);
}

void lumo_as3_release_load_arena(Lumo *player) { as3vm_release_temp_arena(player->vm); }

void lumo_as3_build_scene_objects(Lumo *) {}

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
