// Timeline playback and seeking: the preparation of command lists (end frames and inherited properties),
// running one frame of a clip, the passes of a tick over the display tree (pre-removal, current frames,
// the update walk that advances and loops clips), seeking forward and backward, queued and immediate frame
// jumps, labels, and the host's frame-jump export.
#include "swf_playhead.h"

#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "lumo_unicode.h"
#include "swf_display.h"
#include "swf_play.h"
#include "swf_timeline.h"

// ---- small helpers ----

static inline int32_t is_playing(const DisplayNode *node) { return (node->flags_c & LUMO_NODE_C_PLAYING) != 0; }
static inline int32_t is_movie_clip(const DisplayNode *node) { return (node->flags_e & LUMO_NODE_E_MOVIE_CLIP) != 0; }
// The mark holds a node back for one tick: the update walk makes its scripts due without advancing
// it, then clears the mark, so normal advancing starts with the next tick.
static inline int32_t is_new(const DisplayNode *node) { return (node->flags_b & LUMO_NODE_B_FIRST_FRAME) != 0; }
// A null cursor means no command is left to run, which is also the case for a timeline without
// commands. The parent's walk takes it as the cue to loop a clip.
static inline int32_t at_end(const DisplayNode *node) { return node->command_cursor == nullptr; }
static inline int32_t is_button(const DisplayNode *node) { return node->kind == LUMO_KIND_SIMPLE_BUTTON; }

// A button's state object in a slot, or null.
static DisplayNode *button_state_object(const DisplayNode *button, int32_t slot) {
    // A button keeps its state objects in its depth table, indexed by slot instead of by depth.
    // The size check is needed because callers step through all LUMO_BUTTON_SLOTS slots even when
    // the table is shorter.
    return slot < button->depth_table_size ? button->depth_table[slot] : nullptr;
}

static void reset_matrix_and_cxform(DisplayNode *node) {
    static const float identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    memcpy(node->matrix, identity, sizeof identity);
    memset(&node->cxform, 0, sizeof node->cxform);
    for (int32_t i = 0; i < 4; i++) node->cxform.mult[i] = 1.0f;
}

// The sprite definition behind a clip's timeline, or null.
static MovieClipDef *clip_definition(const DisplayNode *clip) {
    CharacterDef *definition = clip->definition;
    return definition != nullptr && definition->kind == LUMO_KIND_MOVIE_CLIP ? (MovieClipDef *)definition : nullptr;
}

// Command lists are prepared once before any of their commands run.
static void ensure_prepared(Lumo *player, const DisplayNode *clip) {
    MovieClipDef *definition = clip_definition(clip);
    if (definition != nullptr) lumo_prepare_clip_definition(player, definition);
}

// Frames of a timeline: its end-of-frame commands, and one more for commands after the last of them.
static int32_t count_frames(const FrameCommand *command) {
    // Only an unfinished frame adds the extra one: two end-of-frame commands with nothing after
    // them give 2, the same list with one more placement gives 3, and an empty list gives 0.
    int32_t frames = 0, open = 0;
    for (; command != nullptr; command = command->next) {
        if (command->type == LUMO_COMMAND_END_FRAME) {
            frames++;
            open = 0;
        } else {
            open = 1;
        }
    }
    return frames + open;
}

// Removal by the timeline: marked, destroyed at once when no script object can still need the node.
static void timeline_remove(Lumo *player, DisplayNode *node, int32_t send_removed_events) {
    lumo_remove_dispobj(player, node, send_removed_events, player->vm == nullptr, 1);
}

static void apply_tab_index(DisplayNode *node, const TabIndexCommand *command) {
    node->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    node->tab_index = command->tab_index;
}

// ---- preparation ----

void lumo_fixup_place_end_frames(Lumo *player, FrameCommand *first, uint32_t depth_count) {
    // Frames count from 0, and end_frame is the first frame in which the object is gone. A
    // placement in frame 0 whose depth is removed in frame 3 gets end_frame 3, so a seek to frame
    // 2 still needs it and a seek to frame 3 skips it.
    if (first == nullptr || depth_count == 0) return;
    size_t bytes = (size_t)depth_count * sizeof(PlaceCommand *);
    PlaceCommand **holder = (PlaceCommand **)lumo_alloc(player, nullptr, bytes, LUMO_MEM_SHAREDTEMP, LUMO_HERE);
    memset(holder, 0, bytes);
    // Pass 1: a creating placement or a removal ends the life of the placement holding the depth.
    int32_t frame = 0;
    for (FrameCommand *command = first; command != nullptr; command = command->next) {
        if (command->type == LUMO_COMMAND_END_FRAME) {
            frame++;
        } else if (command->type == LUMO_COMMAND_PLACE) {
            PlaceCommand *place = (PlaceCommand *)command;
            // Every placement starts as never ending. Pass 1 lowers this only for creating
            // placements; a modification with no object at its depth keeps the value, since pass 2
            // finds no holder to copy from.
            place->end_frame = LUMO_END_FRAME_NEVER;
            if (!lumo_place_creates(place) || place->depth >= depth_count) continue;
            if (holder[place->depth] != nullptr) holder[place->depth]->end_frame = frame;
            holder[place->depth] = place;
        } else if (command->type == LUMO_COMMAND_REMOVE) {
            RemoveCommand *remove = (RemoveCommand *)command;
            if (remove->depth >= depth_count || holder[remove->depth] == nullptr) continue;
            holder[remove->depth]->end_frame = frame;
            holder[remove->depth] = nullptr;
        }
    }
    // Pass 2: modifications and tab indices live as long as the placement they concern.
    memset(holder, 0, bytes);
    // A second walk is needed because the end of a placement is known only after the later command
    // that ends it has been read. In pass 1 a modification would copy its holder's end frame too
    // early.
    for (FrameCommand *command = first; command != nullptr; command = command->next) {
        if (command->type == LUMO_COMMAND_PLACE) {
            PlaceCommand *place = (PlaceCommand *)command;
            if (place->depth >= depth_count) continue;
            if (lumo_place_creates(place)) holder[place->depth] = place;
            else if (holder[place->depth] != nullptr) place->end_frame = holder[place->depth]->end_frame;
        } else if (command->type == LUMO_COMMAND_REMOVE) {
            RemoveCommand *remove = (RemoveCommand *)command;
            if (remove->depth < depth_count) holder[remove->depth] = nullptr;
        } else if (command->type == LUMO_COMMAND_SET_TAB_INDEX) {
            TabIndexCommand *tab = (TabIndexCommand *)command;
            if (tab->depth < depth_count && holder[tab->depth] != nullptr)
                tab->frame = (uint32_t)holder[tab->depth]->end_frame;
        }
    }
    lumo_free(player, holder);
}

// What a depth last stated, for the inheritance pass.
typedef struct DepthState {
    float matrix[6];
    FilterRecord *filters;
    // The two sentinel values tell "nothing stated" apart from an explicitly stated value, so
    // clear_depth_state must set them again after zeroing the record.
    uint16_t filter_count;  // LUMO_PLACE_FILTERS_UNSET when none stated
    uint8_t has_matrix;
    uint8_t blend_mode;     // LUMO_BLEND_UNSET when none stated
    uint8_t stated;         // anything was stated since the depth was last cleared
} DepthState;

static void clear_depth_state(DepthState *state) {
    memset(state, 0, sizeof *state);
    state->filter_count = LUMO_PLACE_FILTERS_UNSET;
    state->blend_mode = LUMO_BLEND_UNSET;
}

// Carries matrix, blend mode and filters over to a placement that replaces the object at its depth
// without a removal in between. If A is placed at depth 3 with a matrix and B then takes depth 3
// without one, B gets A's matrix. With a removal between them the depth state is cleared and B
// stays as it is.
void lumo_fixup_place_inheritance(Lumo *player, FrameCommand *first, uint32_t depth_count) {
    if (first == nullptr || depth_count == 0) return;
    size_t bytes = (size_t)depth_count * sizeof(DepthState);
    DepthState *states = (DepthState *)lumo_alloc(player, nullptr, bytes, LUMO_MEM_SHAREDTEMP, LUMO_HERE);
    for (uint32_t depth = 0; depth < depth_count; depth++) clear_depth_state(&states[depth]);
    for (FrameCommand *command = first; command != nullptr; command = command->next) {
        if (command->type == LUMO_COMMAND_REMOVE) {
            RemoveCommand *remove = (RemoveCommand *)command;
            if (remove->depth < depth_count) clear_depth_state(&states[remove->depth]);
            continue;
        }
        if (command->type != LUMO_COMMAND_PLACE) continue;
        PlaceCommand *place = (PlaceCommand *)command;
        if (place->depth >= depth_count) continue;
        DepthState *state = &states[place->depth];
        // Creating commands are allocated whole, so every field may be written.
        if (lumo_place_creates(place) && state->stated) {
            if (!(place->flags & LUMO_PLACE_HAS_MATRIX) && state->has_matrix) {
                memcpy(place->matrix, state->matrix, sizeof place->matrix);
                place->flags |= LUMO_PLACE_HAS_MATRIX;
            }
            // "Not stated" is LUMO_BLEND_UNSET.
            if (place->blend_mode == LUMO_BLEND_UNSET) place->blend_mode = state->blend_mode;
            // The filter list is shared, not copied: both commands then point at the same records.
            // If the depth has stated no filters, the unset count is passed on and the placement
            // still counts as stating none.
            if (!lumo_place_has_filter_list(place)) {
                place->filter_count = state->filter_count;
                place->filters = state->filters;
            }
        }
        // The state is updated after the inheritance step, so inherited values pass on to a third
        // placement at the same depth. Modifications update it too, so a replacement inherits the
        // last stated look and not just the one the object was created with.
        if (place->flags & LUMO_PLACE_HAS_MATRIX) {
            memcpy(state->matrix, place->matrix, sizeof state->matrix);
            state->has_matrix = 1;
            state->stated = 1;
        }
        if (place->blend_mode != LUMO_BLEND_UNSET) {
            state->blend_mode = place->blend_mode;
            state->stated = 1;
        }
        if (lumo_place_has_filter_list(place)) {
            state->filter_count = place->filter_count;
            state->filters = place->filters;
            state->stated = 1;
        }
    }
    lumo_free(player, states);
}

void lumo_prepare_clip_definition(Lumo *player, MovieClipDef *clip) {
    // The mark makes repeated calls cheap, so callers may ask before each use. The end frames must
    // be in place before any seek reads them.
    if (clip == nullptr || clip->timeline_reserved != nullptr) return;
    lumo_fixup_place_end_frames(player, clip->commands.head, clip->depth_count);
    lumo_fixup_place_inheritance(player, clip->commands.head, clip->depth_count);
    clip->timeline_reserved = clip;  // marks the list as prepared
}

void lumo_prepare_timelines(Lumo *player) {
    if (player->timelines_prepared) return;
    player->timelines_prepared = 1;
    if (player->root_definition != nullptr) lumo_prepare_clip_definition(player, player->root_definition);
    // Sprites outside this dictionary are not reached here; ensure_prepared handles those when
    // their clip is first used. A root that is also in the dictionary is skipped the second time
    // by its mark.
    for (uint32_t id = 0; id < player->dictionary_size; id++) {
        CharacterDef *definition = player->dictionary[id];
        if (definition != nullptr && definition->kind == LUMO_KIND_MOVIE_CLIP)
            lumo_prepare_clip_definition(player, (MovieClipDef *)definition);
    }
}

// ---- running frames ----

void lumo_create_dispobj(Lumo *player, DisplayNode *clip, const PlaceCommand *place, int32_t seek_mode,
                         uint32_t frame, int32_t send_removed_events, int32_t added_pending, int32_t first_frame_mode) {
    // Three cases meet here. A modification changes the object at its depth, if there is one and
    // no script has taken it over. A creating placement in seek mode reuses the object already
    // there. Everything else, including a seek that finds the depth empty, creates a new object.
    DisplayNode *existing = lumo_dispobj_at_depth(clip, place->depth);
    if (!lumo_place_creates(place)) {
        if (existing != nullptr && !(existing->flags_b & LUMO_NODE_B_SCRIPT_CHANGED))
            lumo_apply_place_command(player, existing, place);
        return;
    }
    if (seek_mode && existing != nullptr) {
        // The object lives on over the seek: back to its creating command's properties.
        if (existing->flags_b & LUMO_NODE_B_SCRIPT_CHANGED) return;
        // A placement states only some properties, so the others must first go back to their
        // defaults. Without this, a matrix or filters set by a later frame would remain after
        // seeking back to an earlier one. The modifications up to the target are then replayed on
        // top.
        reset_matrix_and_cxform(existing);
        existing->blend_mode = 0;
        lumo_dispobj_free_filters(player, existing);
        existing->filters = nullptr;
        existing->filter_count = 0;
        lumo_apply_place_command(player, existing, place);
        return;
    }
    LUMO_ZONE_BEGIN("(lumo/render)lumo_create_dispobj");
    lumo_create_and_place_dispobj(player, clip, place->depth, place->definition, lumo_place_class_name(place),
                                  lumo_place_name(place), place, send_removed_events, frame, first_frame_mode,
                                  added_pending);
    LUMO_ZONE_END();
}

void lumo_run_frame_commands(Lumo *player, DisplayNode *clip, int32_t first_frame_mode, int32_t added_pending) {
    // frame_counter is the zero-based index of the next frame to run, and last_frame_run the one
    // run last. After frame 0 they are 1 and 0. A button returns before the counter moves, because
    // it has no frame commands to run.
    clip->last_frame_run = (int32_t)clip->frame_counter;
    if (is_button(clip)) return;
    ensure_prepared(player, clip);
    FrameCommand *command = clip->command_cursor;
    uint32_t frame = clip->frame_counter;
    // The commands up to and including the frame's end-of-frame command.
    while (command != nullptr) {
        FrameCommand *current = command;
        command = command->next;
        if (current->type == LUMO_COMMAND_END_FRAME) break;
        switch (current->type) {
        case LUMO_COMMAND_PLACE: {
            const PlaceCommand *place = (const PlaceCommand *)current;
            // Depth 0 is not a valid place for timeline objects, so such placements are ignored,
            // here as in a seek.
            if (place->depth != 0)
                lumo_create_dispobj(player, clip, place, 0, frame, 1, added_pending, first_frame_mode);
            break;
        }
        case LUMO_COMMAND_REMOVE: {
            DisplayNode *node = lumo_dispobj_at_depth(clip, ((const RemoveCommand *)current)->depth);
            // No removal events are requested here, because lumo_remove_next_frame_objects looks
            // ahead at the same commands earlier in the tick and requests them there.
            if (node != nullptr) timeline_remove(player, node, 0);
            break;
        }
        case LUMO_COMMAND_SET_TAB_INDEX: {
            const TabIndexCommand *tab = (const TabIndexCommand *)current;
            DisplayNode *node = lumo_dispobj_at_depth(clip, tab->depth);
            if (node != nullptr) apply_tab_index(node, tab);
            break;
        }
        case LUMO_COMMAND_START_SOUND: lumo_run_sound_command(player, clip, (const SoundCommand *)current); break;
        default: break;  // labels
        }
    }
    clip->frame_counter++;
    // The cursor now stands just after the end-of-frame command, so the next call starts with the
    // next frame. It becomes null when that command was the last one, which is what at_end tests.
    clip->command_cursor = command;
}

// ---- the passes of a tick ----

void lumo_remove_next_frame_objects(Lumo *player, DisplayNode *clip) {
    // Reads the commands of the coming frame without moving the cursor, so that the objects it
    // will remove or replace get their removal events before the frame runs. They are not
    // destroyed at once; the update walk still runs the same commands afterwards.
    ensure_prepared(player, clip);
    for (FrameCommand *command = clip->command_cursor; command != nullptr; command = command->next) {
        if (command->type == LUMO_COMMAND_END_FRAME) break;
        int32_t depth = -1;
        if (command->type == LUMO_COMMAND_REMOVE) {
            depth = ((const RemoveCommand *)command)->depth;
        } else if (command->type == LUMO_COMMAND_PLACE) {
            const PlaceCommand *place = (const PlaceCommand *)command;
            if (place->definition != nullptr) depth = place->depth;  // not for placements by class alone
        }
        DisplayNode *node = depth >= 0 ? lumo_dispobj_at_depth(clip, depth) : nullptr;
        if (node != nullptr) lumo_remove_dispobj(player, node, 1, 0, 1);
    }
}

void lumo_pre_remove_pass(Lumo *player, DisplayNode *node) {
    if (node->seek_state == 2) return;  // a queued jump: the subtree waits for it
    if (is_button(node)) {
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
            DisplayNode *state = button_state_object(node, slot);
            if (state != nullptr) lumo_pre_remove_pass(player, state);
        }
    } else {
        // The next sibling is read only after the recursion, since scripts may have relinked the
        // list by then. If the child has left this parent, its sibling link no longer belongs to
        // this list and the walk ends.
        DisplayNode *child = node->first_child;
        while (child != nullptr) {
            // Removal events may run scripts that change the list: stand on a pinned child.
            child->pin_count++;
            if (child->depth_table != nullptr && is_playing(child)) lumo_pre_remove_pass(player, child);
            DisplayNode *next = child->parent == node ? child->next_sibling : nullptr;
            child->pin_count--;
            child = next;
        }
    }
    // The node's own timeline comes after its children, so objects deeper in the tree are handled
    // before the ones that contain them.
    if (is_playing(node) && is_movie_clip(node)) lumo_remove_next_frame_objects(player, node);
}

void lumo_advance_current_frames(Lumo *player, DisplayNode *node, int32_t advance) {
    if (node->seek_state == 2) return;
    // current_frame counts from 1 and is set before the frame's commands run. With frames 0 and 1
    // done, frame_counter is 2 and the clip already reports frame 3. A clip at its end keeps its
    // number here.
    if (advance && is_playing(node) && !at_end(node)) node->current_frame = node->frame_counter + 1;
    if (is_button(node)) {
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
            DisplayNode *state = button_state_object(node, slot);
            if (state != nullptr) lumo_advance_current_frames(player, state, 1);
        }
        return;
    }
    for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling) {
        // A new child has not started advancing yet; the update walk will not run a further frame
        // for it in this tick, so its number must stay as it is.
        if (is_new(child)) continue;
        if (is_playing(child) && is_movie_clip(child) && at_end(child)) {
            lumo_advance_current_frames(player, child, 0);
            child->current_frame = 1;  // it loops back this tick
        } else {
            lumo_advance_current_frames(player, child, 1);
        }
    }
}

void lumo_update_timeline(Lumo *player, DisplayNode *node, int32_t advance, int32_t hold) {
    // A queued jump holds the whole subtree for this tick: nothing below runs new commands or
    // loops, because hold is passed down. The state drops from 2 to 1, so the node is no longer
    // skipped by the passes of the next tick.
    if (node->seek_state == 2) {
        if (lumo_behavior_timeline == 1) node->scripts_due = 0;
        node->seek_state = 1;
        hold = 1;
    } else {
        int32_t playing = is_playing(node);
        // Scripts become due when the node advances by playing, or when it is marked new even
        // though advance is 0. The loop case below relies on the second condition.
        node->scripts_due = ((!hold && playing && advance) || is_new(node)) ? 1u : 0u;
        if (advance && playing && !at_end(node)) {
            node->last_frame_run = (int32_t)node->frame_counter;
            if (!hold && is_movie_clip(node)) lumo_run_frame_commands(player, node, 0, 1);
        }
    }
    if (is_button(node)) {
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
            DisplayNode *state = button_state_object(node, slot);
            if (state != nullptr) lumo_update_timeline(player, state, 1, hold);
        }
        return;
    }
    DisplayNode *child = node->first_child;
    while (child != nullptr) {
        child->pin_count++;
        if (is_new(child)) {
            // Only the node itself is made due; its subtree is not walked in this tick.
            child->scripts_due = 1;
        } else if (is_playing(child) && is_movie_clip(child) && at_end(child) && !hold) {
            // A clip of several frames that ended loops back to its first frame.
            if (child->frame_counter != 1) {
                lumo_seek_frame(player, child, 0, 0);
                child->flags_b |= LUMO_NODE_B_FIRST_FRAME;
                child->seek_state = 0;
            }
            lumo_update_timeline(player, child, 0, hold);
        } else {
            lumo_update_timeline(player, child, 1, hold);
        }
        child->flags_b &= (uint8_t)~LUMO_NODE_B_FIRST_FRAME;
        // Constructors run by a loop's seek may move the child: the walk of this list ends then.
        DisplayNode *next = child->parent == node ? child->next_sibling : nullptr;
        child->pin_count--;
        child = next;
    }
}

void lumo_update_timeline_start(Lumo *player, DisplayNode *node, int32_t advance) {
    lumo_update_timeline(player, node, advance, 0);
}

// What the frame-script walk does to first-frame marks, for a tree whose first frame was built without a
// virtual machine to run the walk.
static void clear_first_frame_marks(DisplayNode *node) {
    node->flags_b &= (uint8_t)~LUMO_NODE_B_FIRST_FRAME;
    if (is_button(node)) {
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
            DisplayNode *state = button_state_object(node, slot);
            if (state != nullptr) clear_first_frame_marks(state);
        }
        return;
    }
    for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling)
        clear_first_frame_marks(child);
}

void lumo_build_root_movie(Lumo *player) {
    if (player->root_built) return;
    lumo_init_display_nodes(player);
    // Set before any command or constructor runs, so a nested call returns at once instead of
    // building the tree twice.
    player->root_built = 1;
    DisplayNode *root = &player->root_node;
    lumo_prepare_timelines(player);
    MovieClipDef *definition = clip_definition(root);
    if (definition != nullptr && definition->depth_count > 0)
        lumo_dispobj_reserve_depth(player, root, (int32_t)definition->depth_count - 1);
    // The order matters: the lists are prepared and the depth table is large enough for the
    // highest depth (depth_count 5 reserves depth 4) before the first frame places objects, and
    // constructors run once those objects exist.
    lumo_run_frame_commands(player, root, 0, 1);
    lumo_construct_dispobj(player, root, 1);
    // With a virtual machine the first frame-script walk clears the marks; without one nothing would, and
    // the main timeline would wait a tick as if it were new.
    if (player->vm == nullptr) clear_first_frame_marks(root);
}

// ---- seeking ----

void lumo_seek_frame(Lumo *player, DisplayNode *clip, int32_t target, int32_t full) {
    if (target < 0) target = 0;
    // A seek to the frame already shown does nothing at all, even with full set: nested clips are
    // not moved and no script becomes due. Past this point, forward means a strictly later frame.
    if (target == clip->last_frame_run) return;
    LUMO_ZONE_BEGIN("(lumo/tick)lumo_seek_frame");
    ensure_prepared(player, clip);
    int32_t old = clip->last_frame_run;
    int32_t forward = target >= old;
    FrameCommand *command;
    int32_t frame;
    if (forward) {
        command = clip->command_cursor;
        frame = (int32_t)clip->frame_counter;
    } else {
        // Going back replays the list from frame 0. Objects placed after the target go first: from
        // frame 5 to frame 2, a child placed in frame 4 is removed, while one placed in frame 1
        // stays and can be reused by the replay.
        command = clip->first_command;
        frame = 0;
        for (int32_t depth = 0; depth < clip->depth_table_size; depth++) {
            DisplayNode *child = clip->depth_table[depth];
            if (child != nullptr && child->placed_frame > (uint32_t)target) timeline_remove(player, child, 1);
        }
    }
    player->jump_ran = 1;
    int32_t ended_open = 0;  // the list ended inside a frame
    // Runs the commands of every frame up to and including the target, so a list that is long
    // enough leaves frame at target + 1, ready to be stored as the next frame to run.
    while (command != nullptr && frame <= target) {
        FrameCommand *current = command;
        command = command->next;
        ended_open = 1;
        switch (current->type) {
        case LUMO_COMMAND_END_FRAME:
            frame++;
            ended_open = 0;
            break;
        case LUMO_COMMAND_PLACE: {
            const PlaceCommand *place = (const PlaceCommand *)current;
            // A placement that has ended by the target is skipped, so no object is created just to
            // be removed again.
            if (place->depth == 0 || place->end_frame <= target) break;
            // Reuse is allowed only if the placement also covers the frame the clip comes from.
            // Going from 5 to 2, an end frame of 8 means its object is still on stage and is
            // reset; an end frame of 4 means it is gone and must be created anew.
            int32_t seek_mode = !forward && place->end_frame > old;
            lumo_create_dispobj(player, clip, place, seek_mode, (uint32_t)frame, 1, 1, 0);
            break;
        }
        case LUMO_COMMAND_REMOVE:
            // Going back, removals are ignored because the placements they end were skipped.
            // Running one could take away a later object at the same depth that the replay wants
            // to keep. Going forward, they are needed for objects that were on stage before the
            // seek.
            if (forward) {
                DisplayNode *node = lumo_dispobj_at_depth(clip, ((const RemoveCommand *)current)->depth);
                if (node != nullptr) timeline_remove(player, node, 1);
            }
            break;
        case LUMO_COMMAND_SET_TAB_INDEX: {
            const TabIndexCommand *tab = (const TabIndexCommand *)current;
            if (tab->frame <= (uint32_t)target) break;
            DisplayNode *node = lumo_dispobj_at_depth(clip, tab->depth);
            if (node != nullptr) apply_tab_index(node, tab);
            break;
        }
        case LUMO_COMMAND_START_SOUND:
            // Sounds of the frames passed over stay silent; only the target frame starts its own.
            if (frame == target) lumo_run_sound_command(player, clip, (const SoundCommand *)current);
            break;
        default: break;
        }
    }
    // A target past the end leaves the clip at its last frame, and that is the frame it reports.
    if (command == nullptr && frame <= target) target = ended_open ? frame : LUMO_MAX(frame - 1, 0);
    // For a target past the end, three complete frames and target 10 give frame 2, while commands
    // after the third end-of-frame give frame 3. The position is stored before children and
    // constructors run, so code they start sees the clip at its new frame.
    clip->command_cursor = command;
    clip->frame_counter = (uint32_t)frame;
    clip->current_frame = (uint32_t)target + 1;
    clip->scripts_due = 1;
    clip->last_frame_run = target;

    // Children created by the replay have a negative last_frame_run until they run a frame. They
    // get their first frame here, before the constructors.
    for (DisplayNode *child = clip->first_child; child != nullptr; child = child->next_sibling)
        if (child->last_frame_run < 0 && child->first_command != nullptr) lumo_update_timeline(player, child, 1, 0);
    lumo_construct_dispobj(player, clip, lumo_dispobj_on_stage(player, clip));

    if (full) {
        DisplayNode *child = clip->first_child;
        while (child != nullptr) {
            child->pin_count++;
            MovieClipDef *definition = clip_definition(child);
            if (definition != nullptr && child->kind == LUMO_KIND_MOVIE_CLIP) {
                // A nested clip is moved to where it would be had it played since it was placed,
                // loops included. Placed in frame 4 with 4 frames of its own and a target of 10,
                // it is 6 frames along, and 6 % 4 gives frame 2. Its play state is kept.
                int32_t child_target = target - (int32_t)child->placed_frame;
                int32_t count = definition->frame_count;
                if (count > 0 && child_target >= count) child_target %= count;
                lumo_goto_frame(player, child, 1, child_target, LUMO_GOTO_KEEP, 1);
            }
            DisplayNode *next = child->parent == clip ? child->next_sibling : nullptr;
            child->pin_count--;
            child = next;
        }
        lumo_run_frame_script(player, clip);
    }
    LUMO_ZONE_END();
}

void lumo_seek_frame_updates(Lumo *player, DisplayNode *clip, int32_t target) {
    LUMO_ZONE_BEGIN("(lumo/tick)lumo_seek_frame_updates");
    // Applies the property changes of a queued jump at once, while creations, removals and the
    // clip's own position wait for the queue. The cursor and counters are only read here, so the
    // later seek still starts from the old position.
    ensure_prepared(player, clip);
    FrameCommand *command;
    int32_t frame;
    if (target < clip->last_frame_run) {
        command = clip->first_command;
        frame = 0;
    } else {
        command = clip->command_cursor;
        frame = (int32_t)clip->frame_counter;
    }
    for (; command != nullptr && frame <= target; command = command->next) {
        if (command->type == LUMO_COMMAND_END_FRAME) {
            frame++;
            continue;
        }
        if (command->type != LUMO_COMMAND_PLACE) continue;
        const PlaceCommand *place = (const PlaceCommand *)command;
        // The change must concern an object that exists both now and at the target. Jumping from
        // frame 2 to 6, a change in frame 4 applies if its object ends in frame 9 and is skipped
        // if it ends in frame 5.
        if (place->definition != nullptr || place->end_frame <= target || place->end_frame <= clip->last_frame_run)
            continue;
        if (place->depth != 0 && lumo_dispobj_at_depth(clip, place->depth) != nullptr)
            lumo_create_dispobj(player, clip, place, 1, (uint32_t)frame, 1, 1, 0);
    }
    LUMO_ZONE_END();
}

// ---- frame jumps ----

void lumo_goto_frame(Lumo *player, DisplayNode *clip, int32_t seek, int32_t target, int32_t play_state,
                     int32_t full) {
    // The play state changes immediately, even when no seek is asked for or the jump is queued.
    // Every value other than play and keep stops the clip.
    if (play_state == LUMO_GOTO_PLAY) clip->flags_c |= LUMO_NODE_C_PLAYING;
    else if (play_state != LUMO_GOTO_KEEP) clip->flags_c &= (uint8_t)~LUMO_NODE_C_PLAYING;
    if (!seek) return;
    if (target < 0) target = 0;
    // A frame past the end stands for the last frame (the replay would stop there anyway).
    int32_t frames = count_frames(clip->first_command);
    // With 5 frames, a target of 9 becomes 4; an empty timeline gives 0.
    if (target >= frames) target = LUMO_MAX(frames - 1, 0);
    if (lumo_config_bool[2]) {
        // Only this immediate path uses full. A queued request does not store it, and
        // lumo_process_queued_gotos seeks without it.
        lumo_seek_frame(player, clip, target, full);
        return;
    }
    int32_t own_script = (clip->flags_c & LUMO_NODE_C_OWN_SCRIPT) != 0;
    if (!own_script) player->stop_walk = 1;
    if (clip->seek_request != nullptr) {
        // A clip has at most one live request, so the latest jump wins. The older one stays linked
        // in the queue with a null target and is freed when its turn comes.
        clip->seek_request->target = nullptr;
        clip->seek_request = nullptr;
    }
    lumo_seek_frame_updates(player, clip, target);
    SeekRequest *request =
        (SeekRequest *)lumo_alloc(player, nullptr, sizeof(SeekRequest), LUMO_MEM_SEEKQUEUE, LUMO_HERE);
    request->next = nullptr;
    request->target = clip;
    request->frame = target;
    if (player->seek_tail != nullptr) player->seek_tail->next = request;
    else player->seek_head = request;
    player->seek_tail = request;
    clip->seek_request = request;
    clip->seek_state = 2;
    // A jump made from outside the clip's own script shows in current_frame right away. Inside its
    // own script the clip keeps reporting the old frame until the queued seek runs.
    if (!own_script) clip->current_frame = (uint32_t)target + 1;
}

// Label texts compare without regard to case, through the Unicode case tables.
static int32_t label_equals(const lumo_char16 *label, const lumo_char16 *name, int32_t length) {
    if (label == nullptr) return 0;
    return lumo_utf16_compare_nocase(label, (int32_t)lumo_wcslen(label), name, length) == 0;
}

int32_t lumo_find_frame_label(const DisplayNode *clip, const lumo_char16 *name, int32_t length) {
    if (name == nullptr) return -1;
    // A negative length means the name is null-terminated. The result counts from 0: a label after
    // two end-of-frame commands gives 2. If several labels match, the first one wins.
    if (length < 0) length = (int32_t)lumo_wcslen(name);
    int32_t frame = 0;
    for (const FrameCommand *command = clip->first_command; command != nullptr; command = command->next) {
        if (command->type == LUMO_COMMAND_END_FRAME) frame++;
        else if (command->type == LUMO_COMMAND_LABEL &&
                 label_equals(((const LabelCommand *)command)->label, name, length))
            return frame;
    }
    return -1;
}

void lumo_goto_frame_label(Lumo *player, DisplayNode *clip, const lumo_char16 *name, int32_t length, int32_t stop,
                           int32_t *out_missing) {
    int32_t frame = lumo_find_frame_label(clip, name, length);
    if (out_missing != nullptr) *out_missing = frame < 0;
    // An unknown label leaves the play state untouched as well, because the return comes before
    // lumo_goto_frame.
    if (frame < 0) return;
    lumo_goto_frame(player, clip, 1, frame, stop ? LUMO_GOTO_STOP : LUMO_GOTO_PLAY, 0);
}

// Takes the oldest request off the queue (null when empty).
static SeekRequest *pop_request(Lumo *player) {
    SeekRequest *request = player->seek_head;
    if (request == nullptr) return nullptr;
    player->seek_head = request->next;
    // The tail must be cleared with the last request; otherwise the next jump would be linked
    // behind a request its caller has already freed. The caller owns the returned request.
    if (player->seek_head == nullptr) player->seek_tail = nullptr;
    return request;
}

void lumo_discard_queued_gotos(Lumo *player) {
    for (SeekRequest *request; (request = pop_request(player)) != nullptr;) {
        DisplayNode *target = request->target;
        if (target != nullptr && target->seek_request == request) target->seek_request = nullptr;
        lumo_free(player, request);
    }
}

int32_t lumo_process_queued_gotos(Lumo *player) {
    int32_t ran = 0;
    for (SeekRequest *request; (request = pop_request(player)) != nullptr;) {
        DisplayNode *target = request->target;
        int32_t frame = request->frame;
        // The request is copied out, freed and detached from its clip before the seek, because
        // constructors run by the seek may queue another jump for the same clip. The loop goes on
        // until the queue is empty, so such jumps are run in this call too.
        lumo_free(player, request);
        if (target == nullptr) continue;
        target->seek_request = nullptr;
        lumo_seek_frame(player, target, frame, 0);
        ran = 1;
    }
    return ran;
}

void lumo_player_goto_frame(Lumo *player, int32_t frame, int32_t stop, const char *export_name) {
    if (!player->valid || !lumo_as3_host_call_begin(player)) return;
    LUMO_FRAME_TRY(player) {
        lumo_build_root_movie(player);
        // Jumps still waiting are dropped first, so an older one cannot run after the host's jump
        // and undo it. The frame counts from 0, and a negative one is raised to 0 by
        // lumo_goto_frame.
        lumo_discard_queued_gotos(player);
        lumo_goto_frame(player, &player->root_node, 1, frame, stop ? LUMO_GOTO_STOP : LUMO_GOTO_PLAY, 1);
    } else {
        // An error may have left the display tree half changed, so the player is marked invalid
        // and later calls return at the first check. The frame and the host call are closed on
        // both paths.
        player->valid = 0;
        lumo_report_unwound(player, export_name);
    }
    lumo_frame_close(player);
    lumo_as3_host_call_end(player);
}
