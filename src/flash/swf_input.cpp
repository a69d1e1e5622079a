// Input events, focus, tab order and the clipboard. Host events arrive as LumoEvent records; mouse events
// find their target through the mouse search of the hit tests, drive the button states and the chain of
// rolled-over objects, and become clicks and double clicks; keys go to the focus and move it with Tab;
// characters and clipboard calls go to the focused input field. Script objects are reached only through
// the dispatch table, and every list of nodes that events are sent to is pinned while they are sent.
#include "swf_input.h"

#include "as3vm_host.h"
#include "lumo_font.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_as3_entry.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_hittest.h"
#include "swf_player.h"

// Seconds allowed from the press that begins a pair to the release that ends it. left_down and
// left_up compare with a strict less-than, so a release exactly 0.5 seconds later is already too
// late.
float lumo_double_click_time = 0.5f;

enum {
    KEY_TAB = 9,
    KEY_SPACE = 32,
    KEY_COMMAND = 15,
    KEY_SHIFT = 16,
    KEY_CONTROL = 17,
    KEY_ALT = 18,
    LOCATION_RIGHT = 2,
    ROLL_LIST = LUMO_MOUSE_OVER_CHAIN,  // the most nodes a rolled-over or rolled-out list holds
    // Upper bound on the nodes tab_automatic visits, so that Tab ends even in a tree where the
    // walk never meets its starting node again.
    TAB_STEPS = 5000
};

// ---- the default dispatch table: the flash classes' event services ----

static void script_plain(void *, Lumo *player, DisplayNode *node, int32_t type, int32_t bubbles) {
    lumo_dispatch_event(player->vm, node, type, bubbles);
}

static int32_t script_mouse(void *, Lumo *player, const LumoMouseEventRecord *event, DisplayNode *node, int32_t type,
                            DisplayNode *related, int32_t bubbles) {
    return lumo_dispatch_mouse_event(player->vm, event, node, type, related, bubbles, nullptr);
}

static int32_t script_focus(void *, Lumo *player, DisplayNode *node, int32_t type, DisplayNode *related, int32_t key,
                            int32_t cancelable) {
    return lumo_dispatch_focus_event(player->vm, node, type, related, key, cancelable);
}

static int32_t script_keyboard(void *, Lumo *player, DisplayNode *node, int32_t type, int32_t key, int32_t character,
                               int32_t location) {
    return lumo_dispatch_keyboard_event(player->vm, node, type, key, character, location, nullptr);
}

static void script_broadcast(void *, Lumo *player, int32_t type) { lumo_as3_broadcast(player, type); }

// The VM counts the listeners it has run. Without a VM no listener can run, so the count stays at
// 0 and a before-and-after comparison finds no change.
static uint32_t script_listener_calls(void *, Lumo *player) {
    return player->vm != nullptr ? player->vm->listener_calls : 0;
}

// The initialiser is positional and must follow the field order of LumoInputDispatch. The context
// is null because none of the script functions reads it.
const LumoInputDispatch lumo_input_script_dispatch = {nullptr,         script_plain,     script_mouse,
                                                      script_focus,    script_keyboard,  script_broadcast,
                                                      script_listener_calls};
// Null selects the script table. dispatch() reads this pointer again for each call, so a
// replacement takes effect with the next event sent and must stay alive while it is set.
const LumoInputDispatch *lumo_input_dispatch = nullptr;

static const LumoInputDispatch *dispatch(void) {
    return lumo_input_dispatch != nullptr ? lumo_input_dispatch : &lumo_input_script_dispatch;
}

// ---- small helpers ----

static inline void pin(DisplayNode *node) {
    // Pins are counted, so the same node may be pinned by nested senders, and each pin needs its
    // own unpin. Null is accepted, which lets callers pin an optional target without a test.
    if (node != nullptr) node->pin_count++;
}
static inline void unpin(DisplayNode *node) {
    // The count stops at zero, so an unmatched unpin cannot wrap it round to a huge value that
    // would keep the node pinned.
    if (node != nullptr && node->pin_count > 0) node->pin_count--;
}
static inline int32_t visible(const DisplayNode *node) { return (node->flags_c & LUMO_NODE_C_VISIBLE) != 0; }
static inline int32_t tab_enabled(const DisplayNode *node) { return (node->flags_d & LUMO_NODE_D_TAB_ENABLED) != 0; }
static inline int32_t tab_children(const DisplayNode *node) { return (node->flags_d & LUMO_NODE_D_TAB_CHILDREN) != 0; }
static inline int32_t mouse_enabled(const DisplayNode *node) {
    return (node->flags_d & LUMO_NODE_D_MOUSE_ENABLED) != 0;
}
static inline int32_t is_text_field(const DisplayNode *node) { return node->kind == LUMO_KIND_EDIT_TEXT; }
static inline int32_t in_mouse_over_chain(const DisplayNode *node) { return (node->flags_c & LUMO_NODE_C_MOUSE_OVER) != 0; }

// Accepts null, because the callers pass player->focus directly and there may be no focus. A text
// field whose text_field record is missing counts as not editable.
static int32_t editable_field(const DisplayNode *node) {
    return node != nullptr && is_text_field(node) && node->text_field != nullptr && node->text_field->editable;
}

int32_t lumo_player_has_focused_editable_textfield(Lumo *player) { return editable_field(player->focus); }

// The record carries stage coordinates, not display pixels. The delta is 0 for everything but the
// wheel.
static LumoMouseEventRecord mouse_record(const Lumo *player, int16_t delta) {
    LumoMouseEventRecord record = {player->mouse_stage[0], player->mouse_stage[1], delta};
    return record;
}

// The stage point mapped into a node's own coordinates.
static void stage_point_in(Lumo *player, DisplayNode *node, float *out_x, float *out_y) {
    float world[6];
    lumo_get_world_matrix(player, node, world);
    // When the point cannot be mapped back through the world matrix, the stage point itself is the
    // answer, so the outputs are set on both paths.
    if (!lumo_untransform_point(out_x, out_y, world, player->mouse_stage[0], player->mouse_stage[1])) {
        *out_x = player->mouse_stage[0];
        *out_y = player->mouse_stage[1];
    }
}

// The target of a mouse event: the object under the mouse, or the stage for none (and when the host sent
// the event to the stage). A real target marks the event as taken.
static DisplayNode *mouse_target(Lumo *player, uint32_t *flags, uint32_t entry_flags) {
    DisplayNode *target = player->under_mouse;
    // The test reads the flags as they were on entry, not *flags, because this function and its
    // callers add the taken bit while the event is handled. A fall back to the stage leaves the
    // bit as it was.
    if (target == nullptr || (entry_flags & LUMO_RESULT_TAKEN)) return &player->stage_node;
    *flags |= LUMO_RESULT_TAKEN;
    return target;
}

static void reset_stacks(Lumo *player) {
    if (player->vm != nullptr) as3vm_host_reset_stacks(player);
}

// Sets the bit but never clears it, so one prevented event among several sent for the same host
// event is enough, and a bit the host passed in survives.
static void prevented_bit(uint32_t *flags, int32_t prevented) {
    if (prevented) *flags |= LUMO_RESULT_PREVENTED;
}

// Listeners run so far: every event a host event dispatches (mouse, focus, keys, text, change, resize and
// the broadcasts) counts for its listened bit through this one count.
static uint32_t listener_calls(Lumo *player) {
    // Callers take this number before and after sending and compare for inequality; the value
    // alone means nothing.
    return player->vm != nullptr ? dispatch()->listener_calls(dispatch()->context, player) : 0;
}

static int32_t send_mouse(Lumo *player, DisplayNode *node, int32_t type, DisplayNode *related, int32_t bubbles,
                          int16_t delta) {
    // Without a VM nothing is sent and the answer is 0, not prevented, so the callers go on with
    // their default behaviour.
    if (player->vm == nullptr) return 0;
    LumoMouseEventRecord record = mouse_record(player, delta);
    return dispatch()->mouse(dispatch()->context, player, &record, node, type, related, bubbles);
}

static void send_plain(Lumo *player, DisplayNode *node, int32_t type, int32_t bubbles) {
    if (player->vm != nullptr) dispatch()->plain(dispatch()->context, player, node, type, bubbles);
}

// ---- focus ----

void lumo_set_focus(Lumo *player, int32_t change_event, DisplayNode *node, int32_t key_code) {
    DisplayNode *old = player->focus;
    // Setting the focus to the node that already has it sends no events. Callers rely on this, for
    // example when Tab finds the focused node again as the sole candidate.
    if (node == old) return;
    // The composition belongs to the old field and is dropped before any script runs. This happens
    // even when a listener then prevents the change and the field keeps the focus.
    if (old != nullptr && is_text_field(old)) lumo_ime_reset_composition(player);
    int32_t script = player->vm != nullptr;
    // Listeners of the events below may take either node off the display tree. Both stay pinned
    // until the last event has been sent, since each also serves as the other's related object.
    pin(old);
    pin(node);
    int32_t prevented = 0;
    // A change_event of 0 skips the cancelable question and moves the focus outright. Otherwise
    // the old focus, or the stage when there was none, is asked first, with the new node as the
    // related object.
    if (script && change_event != 0) {
        DisplayNode *target = old != nullptr ? old : &player->stage_node;
        prevented = dispatch()->focus(dispatch()->context, player, target, change_event, node, key_code, 1);
    }
    // The order is visible to script: focus-out is sent while player->focus still names the old
    // node, and focus-in after it names the new one. Neither can be cancelled. A null node sends
    // focus-out alone.
    if (!prevented) {
        if (script && old != nullptr)
            dispatch()->focus(dispatch()->context, player, old, LUMO_AS3_EVENT_FOCUS_OUT, node, key_code, 0);
        player->focus = node;
        if (script && node != nullptr)
            dispatch()->focus(dispatch()->context, player, node, LUMO_AS3_EVENT_FOCUS_IN, old, key_code, 0);
    }
    unpin(node);
    unpin(old);
}

// The state object a button shows for its tracking state.
static DisplayNode *button_state_object(const DisplayNode *button) {
    // Indexed by the tracking state: 0 shows up, 1 and 2 both show over, 3 shows down.
    static const int32_t slots[4] = {LUMO_BUTTON_SLOT_UP, LUMO_BUTTON_SLOT_OVER, LUMO_BUTTON_SLOT_OVER,
                                     LUMO_BUTTON_SLOT_DOWN};
    // A tracking state outside 0 to 3 is read as 0, so the table above is never indexed out of its
    // range and the button shows its up state.
    int32_t tracking = button->tracking_state >= 0 && button->tracking_state <= 3 ? button->tracking_state : 0;
    int32_t slot = slots[tracking];
    // The slot is checked against the table's size, as a button may have fewer entries than slots.
    // A null result means that there is no state object to show, and callers must test for it.
    if (button->depth_table == nullptr || slot >= button->depth_table_size) return nullptr;
    return button->depth_table[slot];
}

// Whether the node lies in the tree below (or is) the given one: a pre-order walk through the child lists
// and a button's state object.
static int32_t tree_holds(const DisplayNode *tree, const DisplayNode *node) {
    // The node looked for is only compared by address and never read. That lets
    // lumo_player_set_focus check a pointer from the host before anything dereferences it.
    if (tree == node) return 1;
    // Only the state object now shown belongs to the tree. A node inside another state of the
    // button, such as its down state while it is up, is not found.
    if (tree->kind == LUMO_KIND_SIMPLE_BUTTON) {
        const DisplayNode *state = button_state_object(tree);
        return state != nullptr && tree_holds(state, node);
    }
    for (const DisplayNode *child = tree->first_child; child != nullptr; child = child->next_sibling)
        if (tree_holds(child, node)) return 1;
    return 0;
}

void lumo_player_set_focus(Lumo *player, void *node, int32_t key_code) {
    // A null node is ignored here, so this entry point can move the focus but not clear it; the
    // focus-lost event does that.
    if (player->viewscope_paused || node == nullptr) return;
    // The pointer comes from the host and may name a node that has since left the stage. It is
    // used as a node only after the walk has met it in the tree.
    if (!tree_holds(&player->stage_node, (const DisplayNode *)node)) return;
    if (!lumo_as3_host_call_begin(player)) return;
    // Listeners run inside this frame. A fatal error in one of them continues in the else branch,
    // and both branches go on to close the frame and end the host call, so begin and end stay
    // paired.
    LUMO_FRAME_TRY(player) {
        lumo_set_focus(player, LUMO_AS3_EVENT_KEY_FOCUS_CHANGE, (DisplayNode *)node, key_code);
    } else {
        lumo_report_unwound(player, "LumoPlayerSetFocusRS");
    }
    lumo_frame_close(player);
    lumo_as3_host_call_end(player);
}

// ---- tab order ----

// A container the automatic order enters.
static int32_t enterable(const DisplayNode *node) { return node->first_child != nullptr && tab_children(node) && visible(node); }

// Goes down through first children until a node that is childless, invisible or closed to tabbing.
// That node is returned as it is: the caller still has to test whether it may take the focus.
static DisplayNode *first_leaf(DisplayNode *node) {
    while (enterable(node)) node = node->first_child;
    return node;
}

// The next node of the post-order (children before their container), wrapping after the stage.
static DisplayNode *next_in_order(Lumo *player, DisplayNode *node) {
    // For a stage holding A (with children A1 and A2) and then B, the order is A1, A2, A, B,
    // stage, and then A1 again. The last child hands over to its parent, so a container comes
    // after its content.
    if (node == &player->stage_node || node->parent == nullptr) return first_leaf(&player->stage_node);
    if (node->next_sibling != nullptr) return first_leaf(node->next_sibling);
    return node->parent;
}

// The exact reverse: the node before in the post-order, wrapping before the first to the stage.
static DisplayNode *previous_in_order(Lumo *player, DisplayNode *node) {
    // For the same kind of tree (A with A1 and A2, then B) this gives stage, B, A, A2, A1, stage.
    // An enterable container leads to its last child; otherwise the nearest earlier sibling of the
    // node or of an ancestor is next.
    if (enterable(node)) return node->last_child;
    for (DisplayNode *n = node; n != &player->stage_node && n->parent != nullptr; n = n->parent)
        if (n->prev_sibling != nullptr) return n->prev_sibling;
    return &player->stage_node;
}

// Where a walk from the start begins: the highest invisible container on its way up from the stage (or
// the start itself), since the walk never enters one.
static DisplayNode *walk_start(Lumo *player, DisplayNode *start) {
    DisplayNode *from = start;
    // Each invisible ancestor overwrites the one found before, so the outermost wins. Starting
    // deeper would send the walk through siblings inside a hidden container, which a walk from the
    // stage never reaches.
    for (DisplayNode *n = start; n != nullptr && n != &player->stage_node; n = n->parent)
        if (!visible(n)) from = n;
    return from;
}

static void tab_automatic(Lumo *player, DisplayNode *start, int32_t direction) {
    DisplayNode *from = walk_start(player, start);
    DisplayNode *node = from;
    for (int32_t step = 0; step < TAB_STEPS; step++) {
        node = direction > 0 ? next_in_order(player, node) : previous_in_order(player, node);
        // Back at the beginning without a candidate: the focus stays where it is and no event is
        // sent. The second test is needed when the start lies inside a hidden container, since the
        // walk can then meet only that container again.
        if (node == start || node == from) return;
        // Only the node's own visibility is tested. Hidden ancestors need no test, because
        // first_leaf and previous_in_order do not go down into them.
        if (visible(node) && tab_enabled(node)) {
            lumo_set_focus(player, LUMO_AS3_EVENT_KEY_FOCUS_CHANGE, node, KEY_TAB);
            return;
        }
    }
    // A tree too large to walk around: the focus stays with the start (deliberately, as hosts expect).
    lumo_set_focus(player, LUMO_AS3_EVENT_KEY_FOCUS_CHANGE, start, KEY_TAB);
}

// A negative index means that none was assigned. Such nodes take no part in the indexed order and
// are left to the automatic one.
static int32_t tab_candidate(const DisplayNode *node) { return tab_enabled(node) && node->tab_index >= 0; }

// Searches the whole tree for the smallest index not below the given one (next) or the largest not
// above it. The comparison with the best so far is strict, so of equal indexes the first met in
// pre-order wins. With indexes 1, 3, 3 and 7 and a search from 2 upwards, the first 3 is found.
static void find_tab_index(DisplayNode *node, int64_t index, int32_t next, DisplayNode **best) {
    if (tab_candidate(node)) {
        int64_t own = node->tab_index;
        if (next ? own >= index && (*best == nullptr || own < (*best)->tab_index)
                 : own <= index && (*best == nullptr || own > (*best)->tab_index))
            *best = node;
    }
    for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling)
        if (visible(child)) find_tab_index(child, index, next, best);
}

// The bound is inclusive. A caller that wants the index after its own passes index + 1, and 0 to
// start from the lowest.
DisplayNode *lumo_find_next_tab_index(DisplayNode *node, int64_t index) {
    DisplayNode *best = nullptr;
    find_tab_index(node, index, 1, &best);
    return best;
}

// Also inclusive: pass index - 1 for a strictly lower one. A bound of -1 finds nothing, since
// candidates have indexes from 0 up.
DisplayNode *lumo_find_prev_tab_index(DisplayNode *node, int64_t index) {
    DisplayNode *best = nullptr;
    find_tab_index(node, index, 0, &best);
    return best;
}

void lumo_tab_navigate(Lumo *player, int32_t direction) {
    DisplayNode *stage = &player->stage_node;
    // A focused node that has left the stage cannot anchor the search, so the stage stands in for
    // it, as it does when there is no focus.
    DisplayNode *start = player->focus != nullptr && lumo_dispobj_on_stage(player, player->focus) ? player->focus : stage;
    // The start alone decides the mode: without an index of its own the tree order is used, even
    // if other nodes have indexes.
    if (start->tab_index < 0) {
        tab_automatic(player, start, direction);
        return;
    }
    // Indexes are compared in 64 bits, so that the highest index has a successor to look for.
    int64_t index = start->tab_index;
    // From index 0x7fffffff forwards the search asks for 0x80000000, which no 32-bit index
    // reaches, and falls through to the wrap below. In 32 bits the sum would overflow.
    DisplayNode *found = direction > 0 ? lumo_find_next_tab_index(stage, index + 1) : lumo_find_prev_tab_index(stage, index - 1);
    // Nothing lies further in this direction, so the search wraps: forwards to the lowest index
    // from 0, backwards to the highest. With a single candidate this finds the start itself, and
    // lumo_set_focus does nothing.
    if (found == nullptr)
        found = direction > 0 ? lumo_find_next_tab_index(stage, 0) : lumo_find_prev_tab_index(stage, 0x7fffffff);
    if (found != nullptr) lumo_set_focus(player, LUMO_AS3_EVENT_KEY_FOCUS_CHANGE, found, KEY_TAB);
}

// The forward order from the stage without visibility tests, entering a childless button's state object.
static void collect_focusable(Lumo *player, DisplayNode *node, LumoFocusableObject *out, int32_t capacity,
                              int32_t *count) {
    // A button without children keeps its content in its state objects, so the one now shown is
    // entered in place of the child list. tab_children is not consulted for it.
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON && node->first_child == nullptr) {
        DisplayNode *state = button_state_object(node);
        if (state != nullptr) collect_focusable(player, state, out, capacity, count);
    } else if (tab_children(node)) {
        for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling)
            collect_focusable(player, child, out, capacity, count);
    }
    // The node is added after its descendants, which matches the children-first order of the
    // automatic tab walk.
    if (!tab_enabled(node)) return;
    // Entries beyond the capacity are counted but not written. A host can call once with a null
    // array to learn the size and again to fill it, and must not read more than capacity entries.
    if (*count < capacity && out != nullptr) {
        out[*count].object = node;
        // These are the bounds stored by the last bounds pass; nothing is recomputed here.
        memcpy(out[*count].bounds, node->world_bounds, sizeof out[*count].bounds);
    }
    (*count)++;
}

int32_t lumo_player_get_focusable_objects(Lumo *player, void **out_focus, LumoFocusableObject *out, int32_t capacity,
                                          int32_t *out_count) {
    int32_t count = 0;
    // The count is set before the player is checked, so a failed call still reports 0 entries.
    // out_focus is left unwritten in that case.
    if (out_count != nullptr) *out_count = 0;
    if (player == nullptr || !player->valid) return 0;
    if (out_focus != nullptr) *out_focus = player->focus;
    collect_focusable(player, &player->stage_node, out, capacity, &count);
    if (out_count != nullptr) *out_count = count;
    return 1;
}

// ---- the mouse ----

void lumo_set_mouseover(Lumo *player) {
    LUMO_ZONE_BEGIN("(lumo/tick)lumo_set_mouseover");
    static const float identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    // The scan must come first: the mouse search rejects nodes by the world bounds stored here,
    // and old bounds would make it miss objects that have moved.
    lumo_fontcache_scan_stage(player, identity);  // the stage applies its own scale
    lumo_setup_faux3d_projection(player);
    // Saved before the search, which clears and replaces under_mouse. lumo_update_mouse_over needs
    // both values to tell what was left and what was entered.
    player->previous_under_mouse = player->under_mouse;
    lumo_search_mouse_target(player);
    LUMO_ZONE_END();
}

void lumo_update_mouse_over(Lumo *player, uint32_t *flags, int32_t dispatch_move) {
    DisplayNode *stage = &player->stage_node;
    lumo_set_mouseover(player);
    DisplayNode *button =
        lumo_find_button_under(player, stage->matrix, stage, player->mouse_pixels[0], player->mouse_pixels[1]);
    // Button states are updated before the VM test, so buttons follow the mouse even without
    // script.
    lumo_update_button_states(player, stage, button, player->left_button_down);
    if (player->vm == nullptr) return;

    uint32_t entry = *flags;
    DisplayNode *target = mouse_target(player, flags, entry);
    reset_stacks(player);
    // Only a real move from the host sends mouse-move. A replay passes 0 and still gets the out
    // and over events below, for objects that moved under a resting mouse.
    if (dispatch_move) prevented_bit(flags, send_mouse(player, target, LUMO_AS3_EVENT_MOUSE_MOVE, nullptr, 1, 0));

    DisplayNode *root = &player->root_node;
    // Read after the mouse-move listeners have run. The root counts as nothing on both sides, so
    // moving between the root and empty stage sends no out or over events.
    DisplayNode *now = player->under_mouse == root ? nullptr : player->under_mouse;
    DisplayNode *old = player->previous_under_mouse == root ? nullptr : player->previous_under_mouse;

    // Rolled over: the nodes from the new object up that the old chain did not hold.
    DisplayNode *over[ROLL_LIST];
    int32_t over_count = 0;
    // The flag still describes the old chain here, so this loop must run before the flags are
    // rewritten below. If the mouse goes from B to C inside the same panel P, C is listed and P is
    // not, because P already has the flag.
    for (DisplayNode *n = now; n != nullptr && over_count < ROLL_LIST; n = n->parent)
        if (n != stage && mouse_enabled(n) && !in_mouse_over_chain(n)) {
            pin(n);
            over[over_count++] = n;
        }

    // The new chain replaces the old one (kept for the rolled-out walk).
    DisplayNode *old_chain[LUMO_MOUSE_OVER_CHAIN];
    int32_t old_count = (int32_t)LUMO_MIN(player->mouse_over_count, (uint32_t)LUMO_MOUSE_OVER_CHAIN);
    for (int32_t i = 0; i < old_count; i++) {
        old_chain[i] = player->mouse_over_chain[i];
        // The old flags are all cleared before any new one is set, so that a node in both chains
        // ends up flagged.
        if (old_chain[i] != nullptr) old_chain[i]->flags_c &= (uint8_t)~LUMO_NODE_C_MOUSE_OVER;
    }
    // The chain holds every ancestor, including the stage and nodes with mouseEnabled off; those
    // are filtered out when the event lists are built. At most LUMO_MOUSE_OVER_CHAIN nodes are
    // kept, counted from the innermost.
    uint32_t chain = 0;
    for (DisplayNode *n = now; n != nullptr && chain < LUMO_MOUSE_OVER_CHAIN; n = n->parent) {
        n->flags_c |= LUMO_NODE_C_MOUSE_OVER;
        player->mouse_over_chain[chain++] = n;
    }
    player->mouse_over_count = chain;

    // Rolled out: from the first old member still on the stage up to the new chain, as many as the
    // rolled-over list may hold.
    DisplayNode *out[ROLL_LIST];
    int32_t out_count = 0;
    DisplayNode *from = nullptr;
    // Nodes that have been removed from the stage get no roll-out. The walk starts at the
    // innermost old member still on it and follows the present parents from there.
    for (int32_t i = 0; i < old_count && from == nullptr; i++)
        if (old_chain[i] != nullptr && lumo_dispobj_on_stage(player, old_chain[i])) from = old_chain[i];
    // The first node with the new flag ends the walk, since its parents are shared too. In the
    // move from B to C inside P this lists B and stops at P.
    for (DisplayNode *n = from; n != nullptr && !in_mouse_over_chain(n) && out_count < ROLL_LIST; n = n->parent)
        if (n != stage && mouse_enabled(n)) {
            pin(n);
            out[out_count++] = n;
        }

    // All flags and lists are final before the first event goes out, and the nodes are pinned, so
    // listeners may change the tree without disturbing the sends that follow. The order is
    // mouse-out, roll-outs, roll-overs, mouse-over.
    pin(now);
    pin(old);
    if (old != nullptr && old != now) send_mouse(player, old, LUMO_AS3_EVENT_MOUSE_OUT, now, 1, 0);
    // The list was filled from the inside outwards and is read backwards, so the outermost node
    // hears its roll-out first. Roll-over and roll-out do not bubble; each node gets its own
    // event.
    for (int32_t i = out_count - 1; i >= 0; i--) {
        send_mouse(player, out[i], LUMO_AS3_EVENT_ROLL_OUT, now, 0, 0);
        unpin(out[i]);
    }
    // Read in the order it was filled: the innermost node hears its roll-over first. Each pin is
    // released as soon as its event has been sent.
    for (int32_t i = 0; i < over_count; i++) {
        send_mouse(player, over[i], LUMO_AS3_EVENT_ROLL_OVER, old, 0, 0);
        unpin(over[i]);
    }
    if (now != nullptr && now != old) send_mouse(player, now, LUMO_AS3_EVENT_MOUSE_OVER, old, 1, 0);
    unpin(old);
    unpin(now);
}

// The dragged object joins the drop-target chain of the leaf under the mouse.
static void update_drop_target(Lumo *player, DisplayNode *dragged) {
    DisplayNode *leaf = player->leaf_under_mouse;
    if (dragged->drop_target == leaf) return;
    // Must come before drop_target and drop_link are overwritten, since they tie the node to the
    // chain it is in now. With no leaf under the mouse the node is left out of any chain.
    lumo_drop_target_unlink(dragged);
    if (leaf != nullptr) {
        dragged->drop_target = leaf;
        // Pushes the dragged node on the head of the leaf's chain; drop_link is the link to the
        // next node in that chain.
        dragged->drop_link = leaf->drop_chain;
        leaf->drop_chain = dragged;
        lumo_dispobj_get_as3_object(player, leaf);
    }
}

void lumo_mouse_move(Lumo *player, int32_t x, int32_t y, uint32_t *flags, int32_t from_host) {
    if (!player->valid) return;
    // Host pixels become stage units by dividing by the stage scale: x = 300 at scale 1.5 gives
    // 200. A scale of 0 cannot be divided by, so that axis keeps its last coordinate.
    float stage_x = player->mouse_stage[0], stage_y = player->mouse_stage[1];
    if (player->stage_scale_x != 0.0f) stage_x = (float)x / player->stage_scale_x;
    if (player->stage_scale_y != 0.0f) stage_y = (float)y / player->stage_scale_y;
    // The capture lasts no longer than the left button is held; the first move after the release
    // ends it.
    if (!player->left_button_down) player->captured_button = nullptr;
    // The pixel position follows the stage position: it is replaced only when the stage point
    // changes in at least one axis.
    if (stage_x != player->mouse_stage[0] || stage_y != player->mouse_stage[1]) {
        player->mouse_pixels[0] = (float)x;
        player->mouse_pixels[1] = (float)y;
    }
    player->mouse_stage[0] = stage_x;
    player->mouse_stage[1] = stage_y;

    DisplayNode *dragged = player->drag_node;
    // The new position is written in the parent's coordinates, so a dragged node needs a parent
    // and must be on the stage. Otherwise it stays where it is, though the drag itself is not
    // ended.
    if (dragged != nullptr && dragged->parent != nullptr && lumo_dispobj_on_stage(player, dragged)) {
        float px, py;
        stage_point_in(player, dragged->parent, &px, &py);
        // The offset keeps the grabbed spot under the mouse. The result is then held within
        // drag_bounds, given as least x, least y, greatest x, greatest y: with x limits 0 and 100,
        // a position of 130 becomes 100.
        px += player->drag_offset[0];
        py += player->drag_offset[1];
        px = LUMO_MIN(LUMO_MAX(px, player->drag_bounds[0]), player->drag_bounds[2]);
        py = LUMO_MIN(LUMO_MAX(py, player->drag_bounds[1]), player->drag_bounds[3]);
        // Only the translation is replaced, so the node's scale and rotation are kept.
        dragged->matrix[4] = px;
        dragged->matrix[5] = py;
    }
    // Comes after the drag so that the bounds and the mouse search see the dragged node at its new
    // place.
    lumo_update_mouse_over(player, flags, from_host);
    // Read again rather than taken from the local above, because a listener of the events just
    // sent may have ended the drag or started another.
    if (player->drag_node != nullptr) update_drop_target(player, player->drag_node);
    DisplayNode *pressed = player->press_target;
    // A drag begun in a text field goes on selecting in that field even when the mouse has left
    // it, since the pressed node is used and not the one now under the mouse.
    if (from_host && player->left_button_down && pressed != nullptr && is_text_field(pressed)) {
        float fx, fy;
        stage_point_in(player, pressed, &fx, &fy);
        lumo_textfield_mouse_drag(player, pressed, fx, fy);
    }
}

// Runs the move logic again at the last host position, so that drags, button states and the
// rolled-over chain catch up with a changed display tree. No mouse-move event is sent, no text
// selection is extended, and the result flags are dropped.
void lumo_replay_mouse_move(Lumo *player) {
    uint32_t flags = 0;
    lumo_mouse_move(player, player->last_event_position[0], player->last_event_position[1], &flags, 0);
}

// Called after the press and release events, when left_button_down has its new value and the
// listeners have run. It does not renew the world bounds or under_mouse.
static void update_buttons(Lumo *player) {
    DisplayNode *stage = &player->stage_node;
    DisplayNode *button =
        lumo_find_button_under(player, stage->matrix, stage, player->mouse_pixels[0], player->mouse_pixels[1]);
    lumo_update_button_states(player, stage, button, player->left_button_down);
}

static void left_down(Lumo *player, uint32_t *flags, uint32_t entry) {
    DisplayNode *target = mouse_target(player, flags, entry);
    int32_t field_pressed = 0;  // the press placed a text field's caret
    player->left_button_down = 1;
    reset_stacks(player);
    // The first button held owns the press: if another is already down, focus and press target
    // stay as they are. The same holds for a press that the host marked as taken.
    if (player->pressed_button == LUMO_PRESSED_NONE && !(entry & LUMO_RESULT_TAKEN)) {
        // Nothing under the mouse is the root: a click there takes the focus away.
        if (player->under_mouse == nullptr)
            lumo_set_focus(player, LUMO_AS3_EVENT_MOUSE_FOCUS_CHANGE, nullptr, 0);
        else if (tab_enabled(target) || is_text_field(target))
            lumo_set_focus(player, LUMO_AS3_EVENT_MOUSE_FOCUS_CHANGE, target, 0);
        // Recorded before mouse-down is sent, and the focus has moved by then too, so preventing
        // that event undoes neither.
        player->pressed_button = LUMO_PRESSED_LEFT;
        player->press_target = target;
        if (is_text_field(target)) {
            float fx, fy;
            stage_point_in(player, target, &fx, &fy);
            lumo_textfield_mouse_down(player, target, fx, fy);
            field_pressed = 1;
        }
    }
    pin(target);
    int32_t prevented = send_mouse(player, target, LUMO_AS3_EVENT_MOUSE_DOWN, nullptr, 1, 0);
    unpin(target);
    double now = lumo_time_seconds(player);
    // The pair runs idle, first press, first release, second press, and back to idle with the
    // double click. For presses at 10.0 and 10.2 seconds, a release at 10.4 is in time, because
    // the limit is 10.5, counted from the first press.
    switch (player->double_click_state) {
    case LUMO_DOUBLE_CLICK_IDLE:
        // A press that was taken by the host or made while another button is held starts no pair.
        if (player->pressed_button == LUMO_PRESSED_LEFT) {
            player->double_click_state = LUMO_DOUBLE_CLICK_FIRST_PRESS;
            player->last_click_target = target;
            player->last_click_time = now;
        }
        break;
    case LUMO_DOUBLE_CLICK_FIRST_RELEASE:
        // A late second press still advances the state, since left_up makes the decision about
        // time. last_click_time keeps the time of the first press.
        if (target == player->last_click_target) {
            player->double_click_state = LUMO_DOUBLE_CLICK_SECOND_PRESS;
            // A text field selects the word under a quick second press, whatever doubleClickEnabled says.
            if (field_pressed && now < player->last_click_time + lumo_double_click_time) {
                float fx, fy;
                stage_point_in(player, target, &fx, &fy);
                lumo_textfield_select_word(player, target, fx, fy);
            }
        } else {
            player->double_click_state = LUMO_DOUBLE_CLICK_FIRST_PRESS;
            player->last_click_target = target;
            player->last_click_time = now;
        }
        break;
    // A second press without a release in between does not fit the sequence, so the pair is
    // abandoned.
    default: player->double_click_state = LUMO_DOUBLE_CLICK_IDLE; break;
    }
    update_buttons(player);
    prevented_bit(flags, prevented);
}

static void left_up(Lumo *player, uint32_t *flags, uint32_t entry) {
    // Cleared before any event or button update, so that both see the button as up.
    player->left_button_down = 0;
    DisplayNode *target = mouse_target(player, flags, entry);
    reset_stacks(player);
    pin(target);
    int32_t prevented = send_mouse(player, target, LUMO_AS3_EVENT_MOUSE_UP, nullptr, 1, 0);
    double now = lumo_time_seconds(player);
    int32_t double_clicked = 0;
    switch (player->double_click_state) {
    case LUMO_DOUBLE_CLICK_FIRST_PRESS: player->double_click_state = LUMO_DOUBLE_CLICK_FIRST_RELEASE; break;
    case LUMO_DOUBLE_CLICK_SECOND_PRESS:
        // Both releases must be on the target of the first press. A late second release at 10.6
        // becomes the first release of a new pair timed from 10.6, so another click released
        // before 11.1 makes a double click.
        if (target == player->last_click_target && now < player->last_click_time + lumo_double_click_time) {
            player->double_click_state = LUMO_DOUBLE_CLICK_IDLE;
            DisplayNode *pressed = player->press_target;
            // Only a node with the double-click flag gets the event. Without it double_clicked
            // stays 0 and the second release makes an ordinary click.
            if (pressed != nullptr && (pressed->flags_d & LUMO_NODE_D_DOUBLE_CLICK)) {
                pin(pressed);
                send_mouse(player, pressed, LUMO_AS3_EVENT_DOUBLE_CLICK, nullptr, 1, 0);
                unpin(pressed);
                double_clicked = 1;
            }
        } else {
            player->double_click_state = LUMO_DOUBLE_CLICK_FIRST_RELEASE;
            player->last_click_target = target;
            player->last_click_time = now;
        }
        break;
    default: break;
    }
    // A release that made a double click makes no click; any other release on what was pressed does.
    if (!double_clicked && player->pressed_button == LUMO_PRESSED_LEFT && target == player->press_target)
        send_mouse(player, target, LUMO_AS3_EVENT_CLICK, nullptr, 1, 0);
    unpin(target);
    // Cleared only after the click test above, which still needs it. Any left release ends the
    // recorded press, even one that another button began.
    player->pressed_button = LUMO_PRESSED_NONE;
    update_buttons(player);
    prevented_bit(flags, prevented);
}

// Right and middle buttons: their own down, up and click events.
static void other_button(Lumo *player, int32_t event_type, uint32_t *flags, uint32_t entry) {
    int32_t right = event_type == LUMO_AS3_EVENT_RIGHT_MOUSE_DOWN || event_type == LUMO_AS3_EVENT_RIGHT_MOUSE_UP;
    int32_t down = event_type == LUMO_AS3_EVENT_RIGHT_MOUSE_DOWN || event_type == LUMO_AS3_EVENT_MIDDLE_MOUSE_DOWN;
    uint8_t button = right ? LUMO_PRESSED_RIGHT : LUMO_PRESSED_MIDDLE;
    DisplayNode *target = mouse_target(player, flags, entry);
    reset_stacks(player);
    pin(target);
    int32_t prevented = send_mouse(player, target, event_type, nullptr, 1, 0);
    // Unlike the left button, the press is recorded after the down event has been sent, and it
    // neither moves the focus nor places a caret.
    if (down) {
        if (player->pressed_button == LUMO_PRESSED_NONE) {
            player->pressed_button = button;
            player->press_target = target;
        }
    } else {
        // A click needs the same button and the same target as the recorded press. A release of
        // one button after a press of the other makes none, but still clears the record.
        if (player->pressed_button == button && target == player->press_target)
            send_mouse(player, target, right ? LUMO_AS3_EVENT_RIGHT_CLICK : LUMO_AS3_EVENT_MIDDLE_CLICK, nullptr, 1, 0);
        player->pressed_button = LUMO_PRESSED_NONE;
    }
    unpin(target);
    // Using another button while the left one is held breaks the pair. Between two left clicks, in
    // the first-release state, it does not.
    if (player->double_click_state == LUMO_DOUBLE_CLICK_FIRST_PRESS ||
        player->double_click_state == LUMO_DOUBLE_CLICK_SECOND_PRESS)
        player->double_click_state = LUMO_DOUBLE_CLICK_IDLE;
    update_buttons(player);
    prevented_bit(flags, prevented);
}

void lumo_mouse_button(Lumo *player, int32_t event_type, uint32_t *flags) {
    // Kept apart from *flags, since finding the target sets the taken bit there and the handlers
    // need to know whether the host had set it.
    uint32_t entry = *flags;
    switch (event_type) {
    case LUMO_AS3_EVENT_MOUSE_DOWN: left_down(player, flags, entry); break;
    case LUMO_AS3_EVENT_MOUSE_UP: left_up(player, flags, entry); break;
    default: other_button(player, event_type, flags, entry); break;
    }
}

void lumo_mouse_wheel(Lumo *player, int16_t delta, uint32_t *flags) {
    // A wheel that the host has already taken is not sent at all, whereas a taken button event
    // still goes to the stage.
    if (*flags & LUMO_RESULT_TAKEN) return;
    // mouse_target is not used here, because it would mark the wheel as taken merely for having an
    // object under the mouse. The bit is set below only if a listener ran.
    DisplayNode *target = player->under_mouse != nullptr ? player->under_mouse : &player->stage_node;
    reset_stacks(player);
    pin(target);
    uint32_t calls = listener_calls(player);
    int32_t prevented = send_mouse(player, target, LUMO_AS3_EVENT_MOUSE_WHEEL, nullptr, 1, delta);
    unpin(target);
    // A wheel that a listener heard was taken.
    if (listener_calls(player) != calls) *flags |= LUMO_RESULT_TAKEN | LUMO_RESULT_LISTENED;
    prevented_bit(flags, prevented);
}

// ---- keys ----

// Keys whose characters are not their codes: the key, the character, the shifted character.
static const uint8_t k_key_characters[][3] = {
    {9, 9, 0},       {48, '0', ')'},  {49, '1', '!'},  {50, '2', '@'},  {51, '3', '#'},  {52, '4', '$'},
    {53, '5', '%'},  {54, '6', '^'},  {55, '7', '&'},  {56, '8', '*'},  {57, '9', '('},  {192, '`', '~'},
    {220, '\\', '|'}, {188, ',', '<'}, {187, '=', '+'}, {219, '[', '{'}, {189, '-', '_'}, {190, '.', '>'},
    {222, '\'', '"'}, {221, ']', '}'}, {186, ';', ':'}, {191, '/', '?'},
};

int32_t lumo_key_character(Lumo *player, int32_t key_code) {
    int32_t shift = player->modifier_keys[LUMO_MODIFIER_SHIFT] != 0;
    // Letter keys carry the upper-case code, so without shift 65 becomes 97, the character a.
    if (key_code >= 'A' && key_code <= 'Z') return shift ? key_code : key_code + ('a' - 'A');
    if (key_code == KEY_SPACE) return KEY_SPACE;
    // The second column answers without shift and the third with it: key 49 gives 1, or an
    // exclamation mark with shift. Tab gives 9, or 0 with shift.
    for (size_t i = 0; i < LUMO_ARRAY_COUNT(k_key_characters); i++)
        if (k_key_characters[i][0] == key_code) return k_key_characters[i][shift ? 2 : 1];
    return key_code;  // every other key carries its own code, deliberately: hosts read it so
}

static void update_modifiers(Lumo *player, int32_t down, int32_t key_code, int32_t location) {
    int32_t index;
    switch (key_code) {
    case KEY_ALT: index = LUMO_MODIFIER_ALT; break;
    case KEY_CONTROL: index = LUMO_MODIFIER_CONTROL; break;
    case KEY_COMMAND: index = LUMO_MODIFIER_COMMAND; break;
    case KEY_SHIFT: index = LUMO_MODIFIER_SHIFT; break;
    default: return;
    }
    // Each modifier has two entries, the right key at 2 * index + 1 and every other location at 2
    // * index.
    player->modifier_sides[2 * index + (location == LOCATION_RIGHT ? 1 : 0)] = down ? 1 : 0;
    // The modifier stays on while either side is held: with both shift keys down, releasing the
    // left one leaves 0 | 1, which is 1.
    player->modifier_keys[index] = player->modifier_sides[2 * index] | player->modifier_sides[2 * index + 1];
}

int32_t lumo_key_event(Lumo *player, int32_t down, int32_t key_code, int32_t location, uint32_t *flags) {
    int32_t character = lumo_key_character(player, key_code);
    update_modifiers(player, down, key_code, location);
    reset_stacks(player);
    DisplayNode *target = &player->stage_node;
    // The focus gets the key and marks it as taken. Without a focus, or when the host has taken
    // the key, the stage gets it instead and the bit is left alone.
    if (!(*flags & LUMO_RESULT_TAKEN) && player->focus != nullptr) {
        target = player->focus;
        *flags |= LUMO_RESULT_TAKEN;
    }
    int32_t prevented = 0;
    if (player->vm != nullptr) {
        pin(target);
        prevented = dispatch()->keyboard(dispatch()->context, player, target,
                                         down ? LUMO_AS3_EVENT_KEY_DOWN : LUMO_AS3_EVENT_KEY_UP, key_code, character,
                                         location);
        unpin(target);
    }
    prevented_bit(flags, prevented);
    // The host's tab-moved bit keeps the same Tab from moving the focus a second time. Preventing
    // the key-down event does not stop the move; a listener can prevent the cancelable focus
    // change that lumo_set_focus sends.
    if (!(*flags & LUMO_RESULT_TAB_MOVED) && key_code == KEY_TAB && down) {
        lumo_tab_navigate(player, player->modifier_keys[LUMO_MODIFIER_SHIFT] ? -1 : 1);
        if (player->focus != nullptr) {
            *flags |= LUMO_RESULT_TAB_MOVED;
            if (editable_field(player->focus)) lumo_textfield_select_all(player->focus);
        }
        // Tab always reports itself as dealt with, so the key-down case of lumo_process_event does
        // not pass it on to the field that just got the focus.
        return 1;
    }
    return prevented;
}

// ---- the dispatcher ----

// The field's text changed: a change event goes to it.
static void send_change(Lumo *player, DisplayNode *field) {
    reset_stacks(player);
    // The field is pinned because its own listeners may remove it while the event bubbles.
    pin(field);
    send_plain(player, field, LUMO_AS3_EVENT_CHANGE, 1);
    unpin(field);
}

void lumo_process_event(Lumo *player, const LumoEvent *event, uint32_t *out_result) {
    if (player->viewscope_paused) return;
    uint32_t flags = event->flags;
    uint32_t entry = flags;
    DisplayNode *focus_before = player->focus;
    uint32_t calls = listener_calls(player);
    // Indexed by the event type minus LUMO_EVENT_LEFT_DOWN, so the order here must match the six
    // button values of the event enumeration, which must be consecutive.
    static const int32_t button_types[6] = {LUMO_AS3_EVENT_MOUSE_DOWN,       LUMO_AS3_EVENT_MOUSE_UP,
                                            LUMO_AS3_EVENT_RIGHT_MOUSE_DOWN, LUMO_AS3_EVENT_RIGHT_MOUSE_UP,
                                            LUMO_AS3_EVENT_MIDDLE_MOUSE_DOWN, LUMO_AS3_EVENT_MIDDLE_MOUSE_UP};
    switch (event->type) {
    case LUMO_EVENT_LEFT_DOWN:
    case LUMO_EVENT_LEFT_UP:
    case LUMO_EVENT_RIGHT_DOWN:
    case LUMO_EVENT_RIGHT_UP:
    case LUMO_EVENT_MIDDLE_DOWN:
    case LUMO_EVENT_MIDDLE_UP: lumo_mouse_button(player, button_types[event->type - LUMO_EVENT_LEFT_DOWN], &flags); break;
    case LUMO_EVENT_MOUSE_MOVE: lumo_mouse_move(player, event->x, event->y, &flags, 1); break;
    // The delta is the low 16 bits of the code read as a signed number: 0xFFFD is -3.
    case LUMO_EVENT_MOUSE_WHEEL: lumo_mouse_wheel(player, (int16_t)(event->code & 0xFFFF), &flags); break;
    case LUMO_EVENT_KEY_UP:
        lumo_key_event(player, 0, event->code, event->extra, &flags);
        if (!(entry & LUMO_RESULT_TAKEN) && editable_field(player->focus)) flags |= LUMO_RESULT_TAKEN;
        break;
    case LUMO_EVENT_KEY_DOWN: {
        int32_t taken = lumo_key_event(player, 1, event->code, event->extra, &flags);
        // Tests the bit as the host sent it: lumo_key_event has already set it in flags if there
        // was a focus, and testing that would keep every key from the field. The focus is read
        // afresh, as listeners may have moved it.
        if (!taken && !(entry & LUMO_RESULT_TAKEN) && editable_field(player->focus)) {
            // Remembered before the edit, so that the change event goes to the field that was
            // edited.
            DisplayNode *field = player->focus;
            flags |= LUMO_RESULT_TAKEN;
            if (lumo_textfield_key_down(player, event->code)) send_change(player, field);
        }
        break;
    }
    case LUMO_EVENT_CHAR:
        if (!(entry & LUMO_RESULT_TAKEN) && editable_field(player->focus)) {
            DisplayNode *field = player->focus;
            int32_t prevented = 0;
            // The text-input event is sent before the character is inserted, so a listener can
            // keep it out. A prevented character is reported as prevented and not marked as taken
            // by this case.
            if (player->vm != nullptr) {
                pin(field);
                prevented = dispatch()->keyboard(dispatch()->context, player, field, LUMO_AS3_EVENT_TEXT_INPUT,
                                                 event->code, event->code, 0);
                unpin(field);
            }
            if (prevented) {
                flags |= LUMO_RESULT_PREVENTED;
            } else {
                flags |= LUMO_RESULT_TAKEN;
                if (lumo_textfield_char_input(player, event->code)) send_change(player, field);
            }
        }
        break;
    case LUMO_EVENT_ACTIVATE: dispatch()->broadcast(dispatch()->context, player, LUMO_AS3_EVENT_ACTIVATE); break;
    case LUMO_EVENT_DEACTIVATE: dispatch()->broadcast(dispatch()->context, player, LUMO_AS3_EVENT_DEACTIVATE); break;
    case LUMO_EVENT_MOUSE_LEAVE: dispatch()->broadcast(dispatch()->context, player, LUMO_AS3_EVENT_MOUSE_LEAVE); break;
    // Goes to the stage alone and does not bubble. The activate, deactivate and mouse-leave cases
    // use the broadcast instead.
    case LUMO_EVENT_RESIZE: send_plain(player, &player->stage_node, LUMO_AS3_EVENT_RESIZE, 0); break;
    // Goes through the cancelable change event, so a listener can keep the focus in the player.
    case LUMO_EVENT_FOCUS_LOST: lumo_set_focus(player, LUMO_AS3_EVENT_MOUSE_FOCUS_CHANGE, nullptr, 0); break;
    default: break;
    }
    if (listener_calls(player) != calls) flags |= LUMO_RESULT_LISTENED;
    // Reports only whether the player as a whole gained or lost a focus. A move from one node to
    // another gives 0.
    uint32_t focus_change = 0;
    if (player->focus != nullptr && focus_before == nullptr) focus_change = LUMO_FOCUS_GAINED;
    else if (player->focus == nullptr && focus_before != nullptr) focus_change = LUMO_FOCUS_LOST;
    if (out_result != nullptr) {
        out_result[0] = flags;
        out_result[1] = focus_change;
        out_result[2] = 0;
    }
}

int32_t lumo_player_dispatch_event(Lumo *player, const LumoEvent *event, uint32_t *out_result) {
    // A paused player answers success and leaves out_result unwritten, so the caller must
    // initialise it. The same is true of a null event and a dropped move.
    if (player->viewscope_paused) return 1;
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerDipsatchEventsRS");
    // Volatile, since it is changed around an error frame that may be left by unwinding, and its
    // value is needed afterwards.
    volatile int32_t done = 1;
    if (event == nullptr) {
        // nothing to do
    } else if (!player->valid || !lumo_as3_host_call_begin(player)) {
        done = 0;
    } else {
        // The host's record is read-only: the position that every event but a move carries is the last one.
        LumoEvent copy = *event;
        if (copy.type != LUMO_EVENT_MOUSE_MOVE) {
            copy.x = player->last_event_position[0];
            copy.y = player->last_event_position[1];
        }
        // A move to the position already recorded is dropped, so hosts may repeat positions
        // without causing another search or mouse-move event.
        int32_t dropped = copy.type == LUMO_EVENT_MOUSE_MOVE && copy.x == player->last_event_position[0] &&
                          copy.y == player->last_event_position[1];
        if (!dropped && player->vm != nullptr) {
            // A fatal error fails this event only: the player stays alive.
            LUMO_FRAME_TRY(player) {
                lumo_process_event(player, &copy, out_result);
            } else {
                done = 0;
                lumo_report_unwound(player, "LumoPlayerDispatchEventRS");
            }
            lumo_frame_close(player);
        }
        // Stored even when the event failed or there is no VM. lumo_replay_mouse_move and the
        // non-move events read the position from here.
        player->last_event_position[0] = copy.x;
        player->last_event_position[1] = copy.y;
        lumo_as3_host_call_end(player);
    }
    LUMO_ZONE_END();
    return done;
}

void lumo_player_set_shift_state(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command) {
    // Sets the combined state but not the separate left and right entries. The next press or
    // release of a modifier key recomputes that modifier from its two sides and replaces the value
    // given here.
    player->modifier_keys[LUMO_MODIFIER_SHIFT] = shift != 0;
    player->modifier_keys[LUMO_MODIFIER_CONTROL] = control != 0;
    player->modifier_keys[LUMO_MODIFIER_ALT] = alt != 0;
    player->modifier_keys[LUMO_MODIFIER_COMMAND] = command != 0;
}

// ---- the clipboard ----

// The paste itself, under its own error frame.
static int32_t paste_in_frame(Lumo *player, const lumo_char16 *text, int32_t length) {
    // Set to 1 only once the text engine has returned, so an unwound paste answers 0. Volatile
    // keeps the value dependable after the unwinding.
    volatile int32_t pasted = 0;
    LUMO_FRAME_TRY(player) {
        lumo_textfield_paste(player, text, length);
        pasted = 1;
    } else {
        player->valid = 0;  // a fatal error inside the text engine ends the player; nothing was pasted
    }
    lumo_frame_close(player);
    return pasted;
}

int32_t lumo_player_paste_utf16(Lumo *player, const lumo_char16 *text, int32_t length) {
    if (!player->valid || text == nullptr || !editable_field(player->focus)) return 0;
    // A negative length means that the text ends with a zero unit and is measured here.
    return paste_in_frame(player, text, length < 0 ? (int32_t)lumo_wcslen(text) : length);
}

int32_t lumo_paste_units_from_utf8(lumo_char16 *out, const char *text, int32_t length) {
    // The output must have room for LUMO_PASTE_UNITS + 1 units, the last for the terminating zero.
    // A negative length is passed on as -1.
    int32_t count = lumo_utf8_to_utf16(out, LUMO_PASTE_UNITS + 1, text, length < 0 ? -1 : length, '?', 1);
    // A failed conversion becomes an empty text. The upper clamp keeps the terminating zero
    // written below within the buffer, at index LUMO_PASTE_UNITS at the most.
    if (count < 0) count = 0;
    if (count > LUMO_PASTE_UNITS) count = LUMO_PASTE_UNITS;
    out[count] = 0;
    return count;
}

int32_t lumo_player_paste_utf8(Lumo *player, const char *text, int32_t length) {
    if (!player->valid || text == nullptr || !editable_field(player->focus)) return 0;
    lumo_char16 units[LUMO_PASTE_UNITS + 1];
    int32_t count = lumo_paste_units_from_utf8(units, text, length);
    return lumo_player_paste_utf16(player, units, count);
}

int32_t lumo_player_cut(Lumo *player) {
    // Only deletes the selection and hands no text back, so a host that wants it on the clipboard
    // has to copy it first.
    if (!player->valid || !editable_field(player->focus)) return 0;
    LUMO_FRAME_TRY(player) { lumo_textfield_delete_selection(player); } else {
        player->valid = 0;  // a fatal error inside the text engine ends the player
    }
    lumo_frame_close(player);
    return 1;
}

uint32_t lumo_player_copy_utf8(Lumo *player, char *buffer, int32_t capacity) {
    if (!player->valid || !editable_field(player->focus)) return 0xFFFFFFFFu;
    // All ones means no such field: a field with nothing to copy answers 0, as the UTF-16 copy does.
    int32_t bytes = lumo_textfield_copy_selection_utf8(player, buffer, capacity);
    // A negative result is turned into 0; cast directly, -1 would become all ones and read as the
    // answer for no editable field.
    return bytes < 0 ? 0u : (uint32_t)bytes;
}

uint32_t lumo_player_copy_utf16(Lumo *player, lumo_char16 *buffer, int32_t capacity) {
    if (!player->valid || !editable_field(player->focus)) return 0xFFFFFFFFu;
    return (uint32_t)lumo_textfield_copy_selection_utf16(player, buffer, capacity);
}
