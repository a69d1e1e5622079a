// The virtual machine's entries for player creation, start-up and destruction: the machine is made for a
// movie with code and its ABC blocks are loaded into it; start-up constructs the root movie object and
// runs the first frame scripts; the tick calls frame scripts, runs the timers, broadcasts and purges the
// listeners through the flash classes' event system.
#include "swf_as3_entry.h"

#include "as3vm_abc.h"
#include "as3vm_access.h"
#include "as3vm_globals.h"
#include "as3vm_interp.h"
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_flash_events.h"
#include "swf_as3vm_registry.h"
#include "swf_defs.h"
#include "swf_display.h"
#include "swf_play.h"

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
    file->run_entry = (block->flags & ABC_BLOCK_RUN_ENTRY) != 0;
    file->cut = (block->flags & ABC_BLOCK_CUT) != 0;
    return as3vm_abc_decode(file, lumo_abc_block_bytes(block), block->length, library_slot);
}

void lumo_as3_release_load_arena(Lumo *player) { as3vm_release_temp_arena(player->vm); }

void lumo_as3_build_scene_objects(Lumo *player) { as3vm_make_scene_list(player, player->vm); }

struct As3Class *lumo_find_as3_class(Lumo *player, const lumo_char16 *dotted_name, int32_t library_slot) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || dotted_name == nullptr) return nullptr;
    int32_t length = 0, dot = -1;
    while (dotted_name[length]) {
        if (dotted_name[length] == '.') dot = length;
        length++;
    }
    // The part before the last dot is the package.
    As3InternedString *name = as3vm_intern_string(vm, length - dot - 1, dotted_name + dot + 1, 0);
    As3InternedString *uri = as3vm_intern_string(vm, dot > 0 ? dot : 0, dotted_name, 0);
    if (name == nullptr || uri == nullptr) return nullptr;
    As3Value q = as3vm_find_defined_qname(vm, name, uri);
    if (q == AS3_NAME_NONE || q == 0) return nullptr;
    As3Class *cls = as3vm_classmap_find(vm, (As3QName *)(uintptr_t)q);
    if (cls == nullptr) return nullptr;
    // A library's table names only the classes its own code defined.
    if (library_slot >= 0 && cls->library_slot != (uint8_t)library_slot) return nullptr;
    return cls;
}

void lumo_as3_set_document_class(Lumo *player, struct As3Class *script_class) {
    if (player->vm != nullptr) player->vm->document_class = script_class;
}

void lumo_as3_link_class(struct As3Class *script_class, struct CharacterDef *definition) {
    script_class->bound_definition = definition;
}

void lumo_as3_clear_exception(Lumo *player) {
    if (player->vm != nullptr) player->vm->pending_exception = 0;
}

// The list of files holds the latest first: reversed in place, it keeps every file while scripts run.
static void reverse_files(As3AbcFile **list) {
    As3AbcFile *reversed = nullptr;
    for (As3AbcFile *file = *list, *next; file != nullptr; file = next) {
        next = file->next;
        file->next = reversed;
        reversed = file;
    }
    *list = reversed;
}

// The last script of each block not marked for lazy initialisation runs before the root is made, in the
// order of the blocks.
static int32_t run_entry_scripts(As3Vm *vm, As3AbcFile **list) {
    reverse_files(list);
    for (As3AbcFile *file = *list; file != nullptr && !vm->pending_exception; file = file->next) {
        As3Value *handle = file->entry_script;
        if (handle == nullptr) continue;
        As3Value script = *handle;
        as3vm_handle_release(vm, handle);
        file->entry_script = nullptr;
        as3vm_init_script(vm, script);
    }
    reverse_files(list);
    return !vm->pending_exception;
}

int32_t lumo_as3_construct_root(Lumo *player) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return 1;
    if (!run_entry_scripts(vm, &player->abc_files)) return 0;
    int32_t made = as3vm_create_main_timeline(vm);
    return made && !vm->pending_exception;
}

int32_t lumo_as3_send_root_added_events(Lumo *player) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return 1;
    as3vm_reset_stacks(vm);
    lumo_construct_dispobj(player, &player->root_node, 1);
    return !vm->pending_exception;
}

int32_t lumo_as3_run_initial_frame_scripts(Lumo *player) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return 1;
    player->root_node.flags_b |= LUMO_NODE_B_FIRST_FRAME;
    as3vm_reset_stacks(vm);
    lumo_play_framescripts(player);
    return !vm->pending_exception;
}

void lumo_as3_stop_root(Lumo *player) { player->root_node.flags_c &= (uint8_t)~LUMO_NODE_C_PLAYING; }

void lumo_as3_purge_dead_listeners(Lumo *player) { lumo_purge_dead_listeners(player->vm); }

int32_t lumo_as3_dispatch_loader_complete(Lumo *player) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || !as3_is_object(vm->loader_info)) return 1;
    as3vm_reset_stacks(vm);
    lumo_dispatch_event_to_object(vm, vm->loader_info, AS3_EVENT_COMPLETE, 0);
    return !vm->pending_exception;
}

void lumo_as3_broadcast(Lumo *player, int32_t broadcast_type) {
    if (player->vm == nullptr) return;
    as3vm_reset_stacks(player->vm);
    lumo_broadcast_event(player->vm, broadcast_type);
}

int32_t lumo_as3_render_requested(Lumo *player) { return player->vm != nullptr && player->vm->render_requested; }

void lumo_as3_clear_render_request(Lumo *player) {
    if (player->vm != nullptr) player->vm->render_requested = 0;
}

int32_t lumo_as3_has_timers(Lumo *player) {
    return player->vm != nullptr && as3_is_object(player->vm->timer_list) && player->vm->timer_list != AS3_NULL;
}

void lumo_as3_run_timers(Lumo *player, float frame_time) {
    if (player->vm != nullptr) lumo_run_timers(player->vm, frame_time);
}

int32_t lumo_as3_call_frame_script(Lumo *player, uint64_t function) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return 1;
    if (as3vm_call_toplevel(vm, (As3Value)function)) return 1;
    // A frame script that throws is reported; the walk and the tick go on.
    lumo_report_uncaught_exception(player);
    return 0;
}

void lumo_as3_destroy_vm(Lumo *player) {
    if (!player->vm) return;
    // A load that ran out of memory left its working memory with its file.
    for (As3AbcFile *file = player->abc_files; file; file = file->next) as3vm_abc_release(file);
    // Records of the dirty chain first, then the broadcast lists; the objects' own go with their finalisers.
    lumo_purge_dead_listeners(player->vm);
    lumo_free_all_listeners(player->vm);
    for (uint32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++)
        for (As3AbcFile *file = player->library_abc_files[slot]; file; file = file->next) as3vm_abc_release(file);
    as3vm_destroy(player->vm);
}
