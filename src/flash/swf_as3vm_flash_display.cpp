// flash.display natives: the shared native constructor of the display classes, MovieClip's constructor
// and addFrameScript.
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_interp.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"
#include "swf_play.h"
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

// The display node a display object's script object wraps, or null.
static DisplayNode *node_of(As3Value object) {
    if (!as3_is_trait_object(object)) return nullptr;
    As3ObjectHeader *h = as3_to_object(object);
    if (h->kind != AS3_KIND_DISPATCHER || (uint32_t)h->words.size * 8 < AS3_DISPATCHER_NODE_OFFSET + 8) return nullptr;
    DisplayNode *node = *(DisplayNode **)((uint8_t *)h + AS3_DISPATCHER_NODE_OFFSET);
    return (uintptr_t)node > 1 ? node : nullptr;  // 1 marks a finalised object
}

As3Value as3_MovieClip_addFrameScript(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    // Pairs of a frame index (counted from 0) and a function; the root's go to the timeline's table.
    for (uint32_t i = 1; i + 1 <= call->argc; i += 2) {
        As3Value index = call->argv[i], function = call->argv[i + 1];
        int32_t frame = 0;
        int32_t callable = as3_is_object(function) && as3_kind_of(function) >= AS3_KIND_METHOD && as3_kind_of(function) < AS3_KIND_ARRAY;
        int32_t numeric = as3_is_small_int(index) || (as3_is_object(index) && as3_kind_of(index) == AS3_KIND_NUMBER);
        if (!numeric || !callable || !as3vm_to_int32(vm, index, &frame)) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        DisplayNode *node = node_of(call->argv[0]);
        if (node == nullptr) continue;
        if (node == &vm->player->root_node) lumo_set_root_frame_script(vm->player, frame, call->argv[i + 1]);
        else as3vm_add_frame_script(vm, node, frame, call->argv[i + 1]);
    }
    return *call->result = AS3_UNDEFINED;
}
