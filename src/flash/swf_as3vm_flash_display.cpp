// flash.display natives: the shared native constructor of the display classes and MovieClip's.
#include "as3vm_interp.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"
#include "swf_playhead.h"

// Takes the node being wrapped (made by the construction path for objects made by script, by the movie
// player for timeline objects), binds this object to it and, for the root node, builds the main
// timeline's first frame. Returns the node, or null when there is none.
static DisplayNode *bind_constructed(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    DisplayNode *node = vm->node_being_wrapped;
    vm->node_being_wrapped = nullptr;
    if (node == nullptr) return nullptr;
    lumo_as3_bind_display_wrapper(vm, call->argv[0], node);
    if (node == &vm->player->root_node && !vm->player->root_built) lumo_build_root_movie(vm->player);
    return node;
}

As3Value as3_display_object_construct(As3NativeCall *call) {
    bind_constructed(call);
    return *call->result = AS3_UNDEFINED;
}

As3Value as3_MovieClip_construct(As3NativeCall *call) {
    DisplayNode *node = bind_constructed(call);
    if (node != nullptr) node->flags_e |= LUMO_NODE_E_MOVIE_CLIP;
    return *call->result = AS3_UNDEFINED;
}

// The stage object wraps the player's stage node (also when script constructs a Stage itself).
As3Value as3_Stage_construct(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    if (vm->node_being_wrapped == nullptr) vm->node_being_wrapped = &vm->player->stage_node;
    bind_constructed(call);
    return *call->result = AS3_UNDEFINED;
}
