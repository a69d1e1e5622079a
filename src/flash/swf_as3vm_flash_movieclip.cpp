// flash.display natives of Sprite (button mode, hit area, dragging) and MovieClip (playing, frame jumps by
// number, label and scene, frame scripts, frame counters, labels and scenes), and of the Scene and
// FrameLabel records.
#include "swf_as3vm_flash_display.h"

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "lumo_ptrmap.h"
#include "lumo_strings.h"
#include "lumo_unicode.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_play.h"
#include "swf_playhead.h"
#include "swf_timeline.h"

// The result can be null, so callers test it before touching a field; a getter then answers a
// default such as false, null or frame 1 rather than throwing.
static inline DisplayNode *self_node(As3NativeCall *call) { return lumo_as3_node_of(call->argv[0]); }
static inline As3Value answer(As3NativeCall *call, As3Value v) { return *call->result = v; }
static inline As3Value answer_undefined(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }
static inline As3Value answer_bool(As3NativeCall *call, int32_t flag) {
    return *call->result = flag ? AS3_TRUE : AS3_FALSE;
}
static inline As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

// Scene payload: first frame (from 0), numFrames, name, labels; FrameLabel payload: name, frame (from 1).
typedef struct As3SceneObject {
    As3TraitObject head;
    int32_t first_frame;
    int32_t frame_count;
    As3Value name;
    As3Value labels;
} As3SceneObject;
// scene_of casts a raw object straight to this layout, so a field added or resized here must fail
// the build rather than shift what the getters read.
static_assert(sizeof(As3SceneObject) == 64, "Scene payload");

static inline const As3SceneObject *scene_of(As3Value v) { return (const As3SceneObject *)as3_to_object(v); }

// AS3_NONE is ruled out before as3_kind_of is asked, so the kind is read only from a real object;
// is_string and is_number keep the same order.
static inline int32_t is_array(As3Value v) { return as3_is_object(v) && v != AS3_NONE && as3_kind_of(v) == AS3_KIND_ARRAY; }
// The value must already have passed is_array, since both casts are made without a check. A
// negative count reads as an empty array.
static inline uint32_t array_length(As3Value v) {
    const As3ValueArray *s = (const As3ValueArray *)as3_to_object(((const As3ArrayObject *)as3_to_object(v))->storage);
    return s->count < 0 ? 0u : (uint32_t)s->count;
}
// There is no bounds check: the caller keeps i below array_length.
static inline As3Value array_element(As3Value v, uint32_t i) {
    As3ValueArray *s = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(v))->storage);
    return as3_array_values(s)[i];
}

// The frame the playhead stands on, from 0.
static inline int32_t current_index(const DisplayNode *node) { return node->last_frame_run < 0 ? 0 : node->last_frame_run; }

// The cast holds only for definitions of the movie clip kind. Any other kind, or no definition at
// all, gives null, which callers treat as a clip without a timeline.
static inline const MovieClipDef *clip_definition(const DisplayNode *node) {
    const CharacterDef *d = node->definition;
    return d && d->kind == LUMO_KIND_MOVIE_CLIP ? (const MovieClipDef *)d : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Sprite

AS3_NATIVE(as3_Sprite_get_buttonMode) {
    DisplayNode *node = self_node(call);
    // One field carries both facts: a negative button_state means button mode is off, and zero or
    // more means it is on.
    return answer_bool(call, node && node->button_state >= 0);
}

AS3_NATIVE(as3_Sprite_set_buttonMode) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    if (DisplayNode *node = self_node(call)) {
        // Switching on touches only a negative state, so setting true twice does not reset the
        // state of a button already in use. Switching off discards that state.
        if (!on)
            node->button_state = -1;
        else if (node->button_state < 0)
            node->button_state = 0;
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_Sprite_get_dropTarget) {
    DisplayNode *node = self_node(call);
    return answer(call, node && node->drop_target ? lumo_as3_object_of_node(call->vm, node->drop_target) : AS3_NULL);
}

AS3_NATIVE(as3_Sprite_get_hitArea) {
    DisplayNode *node = self_node(call);
    DisplayNode *area = node ? node->hit_area : nullptr;
    // The area's object is reached through its script handle. An area with no handle, or whose
    // handle holds no object, answers null.
    As3Value v = area && area->script_handle ? *area->script_handle : AS3_NULL;
    return answer(call, as3_is_object(v) && v != AS3_NONE ? v : AS3_NULL);
}

AS3_NATIVE(as3_Sprite_set_hitArea) {
    As3Value v = AS3_NULL;
    if (as3vm_parse_args(call, "!O", call->vm->well_known.display_object, &v)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    // Null clears the hit area, whereas an object that has no display node leaves the previous one
    // in place.
    if (v == AS3_NULL) {
        node->hit_area = nullptr;
        return answer_undefined(call);
    }
    DisplayNode *area = lumo_as3_node_of(v);
    if (!area) return answer_undefined(call);
    node->hit_area = area;
    lumo_display_root_link(call->vm->player, node);
    return answer_undefined(call);
}

AS3_NATIVE(as3_Sprite_startDrag) {
    As3Vm *vm = call->vm;
    uint32_t lock_center = 0;
    As3Value bounds = 0;
    if (as3vm_parse_args(call, "?bO", &lock_center, vm->well_known.rectangle, &bounds)) return type_error(call);
    Lumo *player = vm->player;
    // The rectangle is stored as two corners, not as a size: x 10, y 20, width 100, height 50
    // becomes 10, 20, 110, 70.
    if (bounds) {
        const As3RectangleObject *r = (const As3RectangleObject *)as3_to_object(bounds);
        player->drag_bounds[0] = r->x;
        player->drag_bounds[1] = r->y;
        player->drag_bounds[2] = r->x + r->width;
        player->drag_bounds[3] = r->y + r->height;
    } else {
        // The limits are overwritten even without a rectangle; otherwise those of an earlier drag
        // would still hold for this one.
        player->drag_bounds[0] = player->drag_bounds[1] = -555000.0f;
        player->drag_bounds[2] = player->drag_bounds[3] = 555000.0f;
    }
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    // The player has a single drag slot, so starting a drag replaces whichever node was being
    // dragged before.
    player->drag_node = node;
    float parent_world[6];
    // The node's translation, matrix[4] and matrix[5], is expressed in its parent's space, so the
    // mouse is brought from the stage into that space before the two are compared. A node without
    // a parent is measured against the stage node.
    lumo_get_world_matrix(player, node->parent ? node->parent : &player->stage_node, parent_world);
    float px, py;
    lumo_untransform_point(&px, &py, parent_world, player->mouse_stage[0], player->mouse_stage[1]);
    if (lock_center) {
        // Centring moves the node at once, so that the middle of its bounds falls on the mouse.
        // With the mouse at 200 and bounds from 0 to 40, matrix[4] becomes 200 - 20 = 180.
        float box[4];
        lumo_get_bounds(player, box, node);
        node->matrix[4] = px - (box[0] + box[2]) * 0.5f;
        node->matrix[5] = py - (box[1] + box[3]) * 0.5f;
    }
    // The offset is the node's position minus the mouse, in parent space: a node at 50 gripped at
    // 42 stores 8. It must be taken after any centring, because that changes the position; the
    // centred example above stores -20.
    player->drag_offset[0] = node->matrix[4] - px;
    player->drag_offset[1] = node->matrix[5] - py;
    return answer_undefined(call);
}

AS3_NATIVE(as3_Sprite_stopDrag) {
    // The receiver is not consulted: calling this on any sprite ends the current drag, whichever
    // node it belongs to. Bounds and offset stay behind until the next startDrag overwrites them.
    call->vm->player->drag_node = nullptr;
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// Scenes and labels

// The node's scenes value, filled on first use: a clip of a library definition shares one Scene per
// definition through the machine's map.
static As3Value scenes_value(As3Vm *vm, DisplayNode *node) {
    // Both 0 and undefined mean the field is not filled yet, so a lookup that gave undefined is
    // tried again on the next call.
    if (node->scenes != 0 && node->scenes != AS3_UNDEFINED) return node->scenes;
    const MovieClipDef *definition = clip_definition(node);
    if (!definition) return AS3_UNDEFINED;
    // A clip made by script has a placeholder timeline of its own: it shares the one-frame scene of
    // clips without a timeline (a Scene per placeholder would outlive the placeholders).
    if (node->ownership & LUMO_NODE_OWNS_DEFINITION) {
        node->scenes = vm->default_scenes ? vm->default_scenes : (As3Value)AS3_UNDEFINED;
        return node->scenes;
    }
    // The map is keyed by the definition's address, so two clips placed from one definition
    // receive the same object. A result of 0 means no clip of this definition has asked before,
    // and the object is then made and inserted for later ones.
    As3Value s = (As3Value)lumo_ptrmap_find(&vm->scene_map, definition);
    if (!s) {
        s = as3vm_make_scene_object(vm, definition, vm->player);
        lumo_ptrmap_insert(vm->player, &vm->scene_map, definition, s);
    }
    node->scenes = s;
    return s;
}

// Gives the position in the scenes array of the scene that holds the playhead, 0 when the scenes
// value is no array, and -1 when the array is empty. Callers must handle the -1 before indexing.
static int32_t current_scene_index(As3Vm *vm, DisplayNode *node) {
    As3Value v = scenes_value(vm, node);
    if (!is_array(v)) return 0;
    int32_t n = (int32_t)array_length(v);
    // No search is needed here: a count of 0 gives -1 and a count of 1 gives 0.
    if (n <= 1) return n - 1 < 0 ? n - 1 : 0;
    int32_t index = current_index(node);
    for (int32_t i = 0; i < n; i++) {
        const As3SceneObject *s = scene_of(array_element(v, (uint32_t)i));
        // The end of the range is exclusive. With scenes of 10 and 5 frames, the second has
        // first_frame 10 and covers 10 to 14, so index 12 gives 1.
        if (s->first_frame <= index && index < s->first_frame + s->frame_count) return i;
    }
    // A playhead that falls in none of the ranges counts as being in the last scene.
    return n - 1;
}

static As3Value current_scene(As3Vm *vm, DisplayNode *node) {
    As3Value v = scenes_value(vm, node);
    // A scenes value that is no array is passed on as it is, with 0 turned into undefined, so the
    // result need not be a Scene. currentLabels therefore checks the class before it reads the
    // labels.
    if (!is_array(v)) return v == 0 ? (As3Value)AS3_UNDEFINED : v;
    int32_t i = current_scene_index(vm, node);
    return i < 0 ? (As3Value)AS3_UNDEFINED : array_element(v, (uint32_t)i);
}

AS3_NATIVE(as3_MovieClip_get_scenes) {
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    As3Value v = scenes_value(call->vm, node);
    // Script gets a copy because the array itself may be shared by every clip of the definition;
    // sorting or emptying the copy leaves the shared one whole.
    return answer(call, is_array(v) ? as3_array_copy(call->vm, v) : v);
}

AS3_NATIVE(as3_MovieClip_get_currentScene) {
    DisplayNode *node = self_node(call);
    return answer(call, node ? current_scene(call->vm, node) : (As3Value)AS3_UNDEFINED);
}

AS3_NATIVE(as3_MovieClip_get_currentLabels) {
    As3Vm *vm = call->vm;
    DisplayNode *node = self_node(call);
    Lumo *player = vm->player;
    // The main timeline prefers the player's own label list and falls back to the labels of its
    // current scene when there is none.
    if (node == &player->root_node && player->root_labels) return answer(call, as3_array_copy(vm, player->root_labels));
    As3Value scene = node ? current_scene(vm, node) : (As3Value)AS3_UNDEFINED;
    if (as3_is_trait_object(scene) && as3vm_class_inherits(scene, vm->well_known.scene))
        return answer(call, as3_array_copy(vm, scene_of(scene)->labels));
    // A clip without a timeline of its own has no labels.
    return answer(call, lumo_new_array_with_capacity(vm, 0, 0));
}

AS3_NATIVE(as3_MovieClip_get_currentFrame) {
    DisplayNode *node = self_node(call);
    if (!node) return answer(call, as3_from_small_int(1));
    Lumo *player = call->vm->player;
    int32_t n = (int32_t)node->current_frame;
    // On the main timeline the answer counts from the start of the current scene. current_frame
    // counts from 1 and the offsets from 0, hence n - 1 in the comparison. With scenes at 0 and 10
    // and current_frame 13, 12 reaches the second scene, and 13 - 10 answers 3. The loop stops at
    // the first larger offset, so it relies on the scenes being in ascending order. Other clips
    // answer current_frame unchanged.
    if (node == &player->root_node && player->scene_count > 0) {
        uint32_t first = player->scenes[0].frame_offset;
        for (uint32_t i = 0; i < player->scene_count && player->scenes[i].frame_offset <= (uint32_t)(n - 1); i++)
            first = player->scenes[i].frame_offset;
        n -= (int32_t)first;
    }
    return answer(call, lumo_make_int(call->vm, n));
}

AS3_NATIVE(as3_MovieClip_get_currentLabel) {
    DisplayNode *node = self_node(call);
    const MovieClipDef *definition = node ? clip_definition(node) : nullptr;
    if (!definition) return answer(call, AS3_NULL);
    int32_t index = current_index(node), frames = 0;
    const lumo_char16 *label = nullptr;
    // Walks the timeline's commands from the start and keeps the last label met up to the current
    // frame, so a frame without a label answers the nearest earlier one, and null if there is
    // none.
    for (const FrameCommand *c = definition->commands.head; c; c = c->next) {
        if (c->type == LUMO_COMMAND_END_FRAME) {
            // The walk ends at the end-of-frame command of the current frame. For index 2 the
            // first two ends bring the count to 1 and 2, and the third makes it 3 and breaks, so
            // labels within frame 2 still count and later ones do not.
            if (++frames > index) break;
        } else if (c->type == LUMO_COMMAND_LABEL) {
            label = ((const LabelCommand *)c)->label;
        }
    }
    return answer(call, label ? lumo_new_string_utf16(call->vm, label, -1) : AS3_NULL);
}

AS3_NATIVE(as3_MovieClip_get_totalFrames) {
    DisplayNode *node = self_node(call);
    Lumo *player = call->vm->player;
    int32_t n = 1;
    // The main timeline takes its length from the player and other clips from their definition; a
    // node without a movie clip definition counts as one frame.
    if (node == &player->root_node) n = (int32_t)player->frame_count;
    else if (const MovieClipDef *d = node ? clip_definition(node) : nullptr) n = d->frame_count;
    return answer(call, lumo_make_int(call->vm, n));
}

AS3_NATIVE(as3_Scene_get_labels) {
    // A copy again, since one Scene can serve many clips.
    return answer(call, as3_array_copy(call->vm, scene_of(call->argv[0])->labels));
}
AS3_NATIVE(as3_Scene_get_name) { return answer(call, scene_of(call->argv[0])->name); }
AS3_NATIVE(as3_Scene_get_numFrames) {
    return answer(call, lumo_make_int(call->vm, scene_of(call->argv[0])->frame_count));
}

// ---------------------------------------------------------------------------------------------------------
// Playing and frame jumps

static As3Value flag_e(As3NativeCall *call, uint8_t bit) {
    DisplayNode *node = self_node(call);
    return answer_bool(call, node && (node->flags_e & bit));
}

AS3_NATIVE(as3_MovieClip_get_enabled) {
    DisplayNode *node = self_node(call);
    return answer_bool(call, node && (node->flags_a & LUMO_NODE_A_ENABLED));
}

AS3_NATIVE(as3_MovieClip_set_enabled) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    DisplayNode *node = self_node(call);
    // On a removed node the assignment is dropped without an error.
    if (node && !lumo_node_removed(node))
        node->flags_a = on ? (uint8_t)(node->flags_a | LUMO_NODE_A_ENABLED) : (uint8_t)(node->flags_a & ~LUMO_NODE_A_ENABLED);
    return answer_undefined(call);
}

AS3_NATIVE(as3_MovieClip_get_trackAsMenu) { return flag_e(call, LUMO_NODE_E_TRACK_AS_MENU); }

AS3_NATIVE(as3_MovieClip_set_trackAsMenu) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (node && !lumo_node_removed(node))
        node->flags_e = on ? (uint8_t)(node->flags_e | LUMO_NODE_E_TRACK_AS_MENU)
                           : (uint8_t)(node->flags_e & ~LUMO_NODE_E_TRACK_AS_MENU);
    return answer_undefined(call);
}

AS3_NATIVE(as3_MovieClip_play) {
    DisplayNode *node = self_node(call);
    // A removed node cannot be set playing again, while stop below clears the bit whether or not
    // the node was removed.
    if (node && !lumo_node_removed(node)) node->flags_c |= LUMO_NODE_C_PLAYING;
    return answer_undefined(call);
}

AS3_NATIVE(as3_MovieClip_stop) {
    if (DisplayNode *node = self_node(call)) node->flags_c &= (uint8_t)~LUMO_NODE_C_PLAYING;
    return answer_undefined(call);
}

// Moves relative to the playhead's index from 0 and leaves the clip stopped. The target is not
// clamped here: prevFrame on the first frame hands -1 to lumo_goto_frame.
static As3Value step_frame(As3NativeCall *call, int32_t step) {
    DisplayNode *node = self_node(call);
    if (node && !lumo_node_removed(node))
        lumo_goto_frame(call->vm->player, node, 1, current_index(node) + step, LUMO_GOTO_STOP, 0);
    return answer_undefined(call);
}

AS3_NATIVE(as3_MovieClip_nextFrame) { return step_frame(call, 1); }
AS3_NATIVE(as3_MovieClip_prevFrame) { return step_frame(call, -1); }

static As3Value step_scene(As3NativeCall *call, int32_t step) {
    As3Vm *vm = call->vm;
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    As3Value v = scenes_value(vm, node);
    if (!is_array(v) || array_length(v) == 0) return answer_undefined(call);
    int32_t n = (int32_t)array_length(v);
    int32_t j = current_scene_index(vm, node) + step;
    // The target is held within the array, so nextScene in the last scene goes back to that
    // scene's first frame and prevScene in the first does likewise. The empty array was turned
    // away above, so j is a valid index.
    if (j > n - 1) j = n - 1;
    if (j < 0) j = 0;
    lumo_goto_frame(vm->player, node, 1, scene_of(array_element(v, (uint32_t)j))->first_frame, LUMO_GOTO_PLAY, 0);
    return answer_undefined(call);
}

AS3_NATIVE(as3_MovieClip_nextScene) { return step_scene(call, 1); }
AS3_NATIVE(as3_MovieClip_prevScene) { return step_scene(call, -1); }

static inline int32_t is_string(As3Value v) { return as3_is_object(v) && v != AS3_NONE && as3_kind_of(v) == AS3_KIND_STRING; }
// An int (a small integer) or a Number object.
static inline int32_t is_number(As3Value v) {
    return as3_is_small_int(v) || (as3_is_object(v) && v != AS3_NONE && as3_kind_of(v) == AS3_KIND_NUMBER);
}

// gotoAndPlay (stop 0) and gotoAndStop (stop 1): a frame number, a label, or a frame of a named scene.
static As3Value movieclip_goto(As3NativeCall *call, int32_t stop) {
    As3Vm *vm = call->vm;
    Lumo *player = vm->player;
    DisplayNode *node = self_node(call);
    if (node && lumo_node_removed(node)) return answer_undefined(call);
    // argv[0] is the receiver and argc does not count it, so the frame is argv[1] and the scene
    // argv[2].
    As3Value frame = call->argc >= 1 ? call->argv[1] : AS3_UNDEFINED;
    // The scene form needs a scene that is not null and a frame that is not a string. A label
    // given together with a scene falls through to the code below, which ignores the scene.
    if (call->argc == 2 && call->argv[2] != AS3_NULL && !is_string(frame)) {
        As3Value name = as3vm_to_string(vm, call->argv[2]);
        if (vm->pending_exception || !is_string(name)) return type_error(call);
        // The frame is read from argv again after the scene name's conversion instead of trusting
        // the local copy; the label path below and addFrameScript also go back to argv after
        // converting.
        frame = call->argv[1];
        int32_t f = 0;
        if (!is_number(frame) || !as3vm_to_int32(vm, frame, &f)) return type_error(call);
        // Scenes are looked up by name only on the main timeline. Any other clip, like an unknown
        // name, ends in the ArgumentError below.
        if (node == &player->root_node && player->scene_count > 0) {
            int32_t length = 0;
            const lumo_char16 *units = as3vm_string_units(name, &length);
            for (uint32_t i = 0; i < player->scene_count; i++) {
                const lumo_char16 *entry = player->scenes[i].name;
                int32_t n = entry ? (int32_t)lumo_wcslen(entry) : 0;
                // Names match without regard to case, and the first match wins. A scene without a
                // name compares as an empty string.
                if (lumo_utf16_compare_nocase(entry, n, units, length) == 0) {
                    // The frame counts from 1 within the scene: frame 3 of a scene at offset 10
                    // goes to index 10 + 3 - 1 = 12.
                    lumo_goto_frame(player, node, 1, (int32_t)player->scenes[i].frame_offset + f - 1, stop, 0);
                    return answer_undefined(call);
                }
            }
        }
        return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    }
    if (call->argc != 1 && call->argc != 2) return type_error(call);
    int32_t f = 0;
    // A value that converts to a finite integer is taken as a frame number, from 1, before a label
    // is considered: 5 goes to index 4.
    if (as3vm_to_int32_finite(vm, frame, &f)) {
        if (node) lumo_goto_frame(player, node, 1, f - 1, stop, 0);
        return answer_undefined(call);
    }
    // A failed conversion may have left an exception pending; it is passed on as it is, not
    // replaced by a TypeError.
    if (vm->pending_exception) return AS3_NONE;
    frame = call->argv[1];
    if (!is_string(frame)) return type_error(call);
    if (!node) return answer_undefined(call);
    int32_t length = 0, missing = 0;
    const lumo_char16 *units = as3vm_string_units(frame, &length);
    lumo_goto_frame_label(player, node, units, length, stop, &missing);
    // An unknown label still starts or stops the clip as the call asked, and only then raises the
    // TypeError, so script that catches the error finds the playing state changed.
    if (missing) {
        if (stop)
            node->flags_c &= (uint8_t)~LUMO_NODE_C_PLAYING;
        else
            node->flags_c |= LUMO_NODE_C_PLAYING;
        return type_error(call);
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_MovieClip_gotoAndPlay) { return movieclip_goto(call, 0); }
AS3_NATIVE(as3_MovieClip_gotoAndStop) { return movieclip_goto(call, 1); }

AS3_NATIVE(as3_MovieClip_addFrameScript) {
    As3Vm *vm = call->vm;
    DisplayNode *node = self_node(call);
    // Arguments come in pairs of frame and function, starting at argv[1]. The condition needs both
    // halves: with three arguments the first pair is used and the third is ignored.
    for (uint32_t i = 1; i + 1 <= call->argc; i += 2) {
        As3Value frame = call->argv[i], function = call->argv[i + 1];
        int32_t callable = as3_is_object(function) && function != AS3_NONE &&
                           (as3_kind_of(function) & AS3_KIND_CALLABLE_BIT) && as3_kind_of(function) < 32;
        int32_t f = 0;
        // Pairs are registered as they are read, so when a later pair is bad, the earlier ones
        // stay in place despite the TypeError.
        if (!is_number(frame) || !callable || !as3vm_to_int32(vm, frame, &f)) return type_error(call);
        // The root object's node is the main timeline (also while its constructor runs, before the
        // machine records it as the root movie object).
        if (node == &vm->player->root_node)
            lumo_set_root_frame_script(vm->player, f, call->argv[i + 1]);
        else if (node)
            as3vm_add_frame_script(vm, node, f, call->argv[i + 1]);
    }
    return answer_undefined(call);
}
