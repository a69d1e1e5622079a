// Display objects: node records and their life (create, place, replace, add, remove, destroy, reclaim),
// the script side of a node, button states, text field state, and the readable dump of a display tree.
#include <stdarg.h>
#include <stdio.h>

#include "as3vm.h"
#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "swf_as3vm_flash_events.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_playhead.h"
#include "swf_shape.h"
#include "swf_text.h"
#include "swf_timeline.h"

// Placeholder definitions made for one node and freed with it.

static const float k_identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
// Brings a place command's ratio to a fraction in lumo_apply_place_command: 65535 becomes 1 and
// 32768 about 0.5.
static const float k_ratio_scale = 1.5259022e-5f;  // 1 / 65535

// ---- small helpers ----

static void set_identity_cxform(Cxform *cx) {
    // Clearing the whole record first sets the four add terms to zero, so that with multipliers of
    // 1 a colour passes through unchanged.
    memset(cx, 0, sizeof *cx);
    for (int32_t i = 0; i < 4; i++) cx->mult[i] = 1.0f;
}

// A pin makes reclaim_verdict answer at least RECLAIM_HELD, so the reclaim pass leaves the node's
// tree alone while script code runs. It is a count because dispatches nest. It does not stop a
// direct lumo_destroy_dispobj. Null is accepted, since dispatch_to_descendants also pins the next
// sibling of the last child.
static inline void pin(DisplayNode *node) {
    if (node != nullptr) node->pin_count++;
}
// The count stops at zero, so an extra unpin cannot wrap it round and hold the node for good.
static inline void unpin(DisplayNode *node) {
    if (node != nullptr && node->pin_count > 0) node->pin_count--;
}

// The record that owns a definition: the library of its slot, or the player for -1.
static Lumo *definition_owner(Lumo *player, const CharacterDef *definition) {
    // Used to decide whose dictionary a character id is looked up in. A slot whose library cannot
    // be found falls back to the player, so the caller gets a record to search in either case.
    if (definition == nullptr || definition->library_slot < 0) return player;
    Lumo *library = lumo_library_from_slot(definition->library_slot);
    return library != nullptr ? library : player;
}

// The script class linked to a definition: the library slot's class table, or the definition's own class
// for the player's definitions. The built-in placeholders (id 0) have none.
static struct As3Class *linked_class(Lumo *player, const CharacterDef *definition) {
    if (definition == nullptr || definition->id == 0) return nullptr;
    int32_t slot = definition->library_slot;
    // A definition whose slot is the player's own keeps its class in its head. Those from another
    // slot are looked up in a table that belongs to this player, so each player can link its own
    // class to the same library definition.
    if (slot >= 0 && slot < LUMO_LIBRARY_SLOTS && slot != player->library_slot) {
        struct As3Class **table = player->library_class_tables[slot];
        Lumo *library = lumo_library_from_slot(slot);
        // The table is indexed by character id and has no length of its own here. The library's
        // dictionary size is the bound, so the library must be present before the table is read.
        if (table == nullptr || library == nullptr || definition->id >= library->dictionary_size) return nullptr;
        return table[definition->id];
    }
    return definition->script_class;
}

// Only AS3_NONE counts as having no object. A handle made by lumo_reserve_script_handle starts out
// with the VM's null value instead, which lumo_alloc_script_object tests for by itself.
static int32_t node_has_object(const DisplayNode *node) {
    return node->script_handle != nullptr && *node->script_handle != AS3_NONE;
}

// Replaces the node's handle by a weak handle on the same object.
static void make_handle_weak(Lumo *player, DisplayNode *node) {
    // The weak handle is taken before the strong one is released, so the object is referred to by
    // some handle throughout. The node is then queued for the collector, because from here on its
    // script object may die while the node lives. A node without a handle is left as it is.
    if (node->script_handle == nullptr || player->vm == nullptr) return;
    As3Value *weak = as3vm_handle_alloc(player->vm, *node->script_handle, 1);
    as3vm_handle_release(player->vm, node->script_handle);
    node->script_handle = weak;
    lumo_display_root_link(player, node);
}

// ---- records and defaults ----

void lumo_dispobj_init_record(DisplayNode *node) {
    // Everything not set here starts as zero or null. The fields set to -1 are those where 0 is a
    // real value: depth 0 is a valid slot of a depth table and clip depth 0 a valid clip, so -1
    // has to stand for "none".
    memset(node, 0, sizeof *node);
    node->flags_c = LUMO_NODE_C_PLAYING | LUMO_NODE_C_VISIBLE;
    memcpy(node->matrix, k_identity, sizeof k_identity);
    set_identity_cxform(&node->cxform);
    node->depth = -1;
    node->last_frame_run = -1;
    node->clip_depth = -1;
    node->tab_index = -1;
    node->button_state = -1;
}

// Runs more than once on some nodes, so it clears flags as well as setting them. The outcome
// depends on the node's kind and, for edit text, on its text state; call it again once either of
// them has changed, as node_with_placeholder and lumo_create_dynamic_textfield do.
void lumo_dispobj_set_defaults(DisplayNode *node) {
    node->current_frame = 1;
    node->scripts_due = 1;
    node->flags_b |= LUMO_NODE_B_FIRST_FRAME;
    node->tab_index = -1;
    node->flags_d |= LUMO_NODE_D_MOUSE_CHILDREN | LUMO_NODE_D_TAB_CHILDREN | LUMO_NODE_D_MOUSE_ENABLED;
    node->flags_d &= (uint8_t)~LUMO_NODE_D_TAB_ENABLED;
    const uint8_t four = LUMO_NODE_D_MOUSE_CHILDREN | LUMO_NODE_D_TAB_CHILDREN | LUMO_NODE_D_MOUSE_ENABLED |
                         LUMO_NODE_D_TAB_ENABLED;
    switch (node->kind) {
    case LUMO_KIND_SHAPE:
    case LUMO_KIND_MORPH_SHAPE:
    case LUMO_KIND_SIMPLE_TEXT:
        // These kinds take no part in mouse or tab handling, so the general flags set above are
        // all taken back.
        node->flags_d &= (uint8_t)~four;
        break;
    case LUMO_KIND_MOVIE_CLIP:
        node->flags_a |= LUMO_NODE_A_ENABLED;
        break;
    case LUMO_KIND_BITMAP:
        node->flags_d &= (uint8_t)~LUMO_NODE_D_MOUSE_ENABLED;
        if (lumo_force_bitmap_smoothing) node->flags_e |= LUMO_NODE_E_SMOOTHING;
        else node->flags_e &= (uint8_t)~LUMO_NODE_E_SMOOTHING;
        break;
    case LUMO_KIND_EDIT_TEXT:
        // While the text state does not exist yet, the field keeps the cleared tab flag. That is
        // why the defaults have to be applied after lumo_create_textfield_state.
        if (node->text_field != nullptr && node->text_field->editable) node->flags_d |= LUMO_NODE_D_TAB_ENABLED;
        break;
    case LUMO_KIND_SIMPLE_BUTTON:
        node->flags_a |= LUMO_NODE_A_ENABLED;
        node->flags_d |= LUMO_NODE_D_TAB_ENABLED;
        break;
    default:
        break;
    }
}

// ---- the detached list and the collector list ----

static void push_detached(Lumo *player, DisplayNode *node) {
    // New entries go to the head and are marked due, which keeps the due nodes together as a
    // prefix of the list; lumo_destroy_unreachable_dispobj stops at the first node that is not
    // due. The list uses the same sibling links as a child list, so the node must be off its
    // parent's list before it comes here.
    node->prev_sibling = nullptr;
    node->next_sibling = player->detached_list;
    if (player->detached_list != nullptr) player->detached_list->prev_sibling = node;
    player->detached_list = node;
    node->flags_a |= LUMO_NODE_A_RECLAIM_DUE;
}

void lumo_dispobj_unlink_detached(Lumo *player, DisplayNode *node) {
    // With a parent set, the sibling links belong to that parent's child list, and cutting them
    // here would damage it. Callers therefore unlink first and set the new parent afterwards.
    if (node->parent != nullptr) return;
    // Only a node that is really on the detached list is unlinked (the stage never is; the root is when a
    // script removed it from the stage).
    if (node->prev_sibling != nullptr) {
        node->prev_sibling->next_sibling = node->next_sibling;
    } else if (player->detached_list == node) {
        player->detached_list = node->next_sibling;
    } else {
        return;
    }
    if (node->next_sibling != nullptr) node->next_sibling->prev_sibling = node->prev_sibling;
    node->next_sibling = nullptr;
    node->prev_sibling = nullptr;
}

void lumo_display_root_link(Lumo *player, DisplayNode *node) {
    // The flag stands for membership of the list, so queueing a node twice does nothing. Without
    // the test, pushing the node that is already the head would make it its own successor.
    if (node->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED) return;
    node->flags_a |= LUMO_NODE_A_COLLECTOR_QUEUED;
    node->collector_prev = nullptr;
    node->collector_next = player->collector_list;
    if (player->collector_list != nullptr) player->collector_list->collector_prev = node;
    player->collector_list = node;
}

void lumo_display_root_unlink(Lumo *player, DisplayNode *node) {
    if (!(node->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED)) return;
    if (node->collector_prev != nullptr) node->collector_prev->collector_next = node->collector_next;
    else if (player->collector_list == node) player->collector_list = node->collector_next;
    if (node->collector_next != nullptr) node->collector_next->collector_prev = node->collector_prev;
    node->collector_next = nullptr;
    node->collector_prev = nullptr;
    node->flags_a &= (uint8_t)~LUMO_NODE_A_COLLECTOR_QUEUED;
}

// Sets the pointer and queues the node for the collector, nothing more. The child list, the depth
// table and the detached list are the caller's part, in whatever order it needs them.
void lumo_dispobj_set_parent(Lumo *player, DisplayNode *node, DisplayNode *parent) {
    node->parent = parent;
    lumo_display_root_link(player, node);
}

// Takes a child off its parent's list (button state objects sit on none) and clears its depth slot.
static uint8_t owned_state_bit(int32_t slot) { return (uint8_t)(1u << (LUMO_NODE_F_OWNED_STATE_SHIFT + slot)); }

// Tells a state the button made itself from one a script put into the slot. The table size is
// tested too, so after a positive answer the caller may read depth_table[slot] without a check of
// its own.
static int32_t owns_state(const DisplayNode *button, int32_t slot) {
    return button->kind == LUMO_KIND_SIMPLE_BUTTON && slot < button->depth_table_size &&
           (button->flags_f & owned_state_bit(slot)) != 0;
}

// Undoes each way in which a parent can refer to the node: its depth slot, the state slots of a
// button and the child list. The parent pointer goes last because the other steps need it. The
// node is on no list afterwards and keeps its old depth value, so the caller must push, place or
// free it.
static void unlink_from_parent(Lumo *player, DisplayNode *node) {
    DisplayNode *parent = node->parent;
    if (parent == nullptr) return;
    // The slot is cleared only while it still shows this node; another object may have been placed
    // there since. A child added by script has depth -1 and skips this.
    if (node->depth >= 0 && node->depth < parent->depth_table_size && parent->depth_table[node->depth] == node)
        parent->depth_table[node->depth] = nullptr;
    // A button's own state leaves every slot it filled.
    for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++)
        if (owns_state(parent, slot) && parent->depth_table[slot] == node) {
            parent->depth_table[slot] = nullptr;
            parent->flags_f &= (uint8_t)~owned_state_bit(slot);
        }
    // A button's state objects have the button as parent but sit on no list.
    if (node->prev_sibling != nullptr || parent->first_child == node) lumo_dispobj_unlink_child(parent, node);
    lumo_dispobj_set_parent(player, node, nullptr);
}

// ---- the child list ----

void lumo_dispobj_link_child(DisplayNode *parent, DisplayNode *after, DisplayNode *node) {
    // A null `after` means the head of the list. Only the links, the count and the cursor are
    // handled: the node must already be off any other list, and its parent pointer is set
    // separately.
    DisplayNode *before = after != nullptr ? after->next_sibling : parent->first_child;
    // A node landing ahead of the cursor moves it one place on; one landing behind it leaves it; one whose
    // place against it is not known without a walk drops it.
    if (parent->child_cursor != nullptr) {
        // Take children A B C D with the cursor on C at index 2. A node put at the head or after B
        // moves the index to 3. One put after C or D leaves it at 2. One put after A drops the
        // cursor, although it lies ahead of C, because finding that out would take a walk.
        if (after == nullptr || before == parent->child_cursor) parent->child_cursor_index++;
        else if (after != parent->child_cursor && before != nullptr) parent->child_cursor = nullptr;
    }
    node->prev_sibling = after;
    node->next_sibling = before;
    if (before != nullptr) before->prev_sibling = node;
    else parent->last_child = node;
    if (after != nullptr) after->next_sibling = node;
    else parent->first_child = node;
    parent->child_count++;
}

void lumo_dispobj_unlink_child(DisplayNode *parent, DisplayNode *node) {
    DisplayNode *cursor = parent->child_cursor;
    // When the cursor's own node leaves, the cursor steps back to the one before it. For the first
    // child that is null, which means there is no cursor, and the index is then not used.
    if (cursor == node) {
        parent->child_cursor = node->prev_sibling;
        parent->child_cursor_index--;
    } else if (cursor != nullptr) {
        // The same reasoning as when linking. With A B C D and the cursor on C at index 2,
        // removing A or B makes it 1 and removing D leaves it. With five children and the cursor
        // on the fourth, removing the second drops it, since neither an end nor the cursor is next
        // to the gap. This must run before the links are changed, as it reads the node's
        // neighbours.
        if (node->prev_sibling == nullptr || node->next_sibling == cursor) parent->child_cursor_index--;
        else if (node->next_sibling != nullptr && node->prev_sibling != cursor) parent->child_cursor = nullptr;
    }
    if (node->prev_sibling != nullptr) node->prev_sibling->next_sibling = node->next_sibling;
    else parent->first_child = node->next_sibling;
    if (node->next_sibling != nullptr) node->next_sibling->prev_sibling = node->prev_sibling;
    else parent->last_child = node->prev_sibling;
    node->next_sibling = nullptr;
    node->prev_sibling = nullptr;
    parent->child_count--;
}

static int32_t distance(int32_t a, int32_t b) { return a < b ? b - a : a - b; }

// Walks to the index from the nearest of three starting points: the head, the tail and the cursor
// left by an earlier lookup. With 100 children and index 70, the tail is 29 steps away and beats
// the head; a cursor at 60 is 10 steps away and beats both. An index outside the list gives null.
DisplayNode *lumo_dispobj_child_at(DisplayNode *parent, int32_t index) {
    if (parent == nullptr || index < 0 || (uint32_t)index >= parent->child_count) return nullptr;
    int32_t last = (int32_t)parent->child_count - 1;
    DisplayNode *child = parent->first_child;
    int32_t at = 0;
    if (last - index < index) {
        child = parent->last_child;
        at = last;
    }
    if (parent->child_cursor != nullptr && distance(parent->child_cursor_index, index) < distance(at, index)) {
        child = parent->child_cursor;
        at = parent->child_cursor_index;
    }
    for (; at < index; at++) child = child->next_sibling;
    for (; at > index; at--) child = child->prev_sibling;
    // The cursor stays on the child found, so a loop over rising or falling indices takes one step
    // per call. Whoever changes the list must keep the cursor and its index in step, as the link
    // and unlink functions do.
    parent->child_cursor = child;
    parent->child_cursor_index = index;
    return child;
}

int32_t lumo_dispobj_child_index(DisplayNode *parent, DisplayNode *child) {
    if (parent == nullptr || child == nullptr || child->parent != parent) return -1;
    // A button's state object has the button as its parent but sits on no list. It would look like
    // a first child, so it is told apart here and gets -1.
    if (child->prev_sibling == nullptr && parent->first_child != child) return -1;
    // Outwards from the child both ways at once, to whichever of the ends and the cursor comes first.
    const DisplayNode *cursor = parent->child_cursor;
    const DisplayNode *back = child, *ahead = child;
    int32_t steps = 0, index;
    for (;;) {
        // A missing cursor needs no test of its own: neither pointer becomes null, because the
        // loop ends before stepping past an end of the list.
        if (back == cursor) {
            // Going back `steps` places from the child reached the cursor, so the child lies that
            // far behind it: a cursor at 4 reached after 3 steps gives 7. Reaching it the other
            // way gives the difference instead.
            index = parent->child_cursor_index + steps;
            break;
        }
        if (ahead == cursor) {
            index = parent->child_cursor_index - steps;
            break;
        }
        if (back->prev_sibling == nullptr) {
            index = steps;
            break;
        }
        if (ahead->next_sibling == nullptr) {
            // The last index less the steps taken to get there: with 10 children and the tail
            // reached after 2 steps, the child is at 7.
            index = (int32_t)parent->child_count - 1 - steps;
            break;
        }
        back = back->prev_sibling;
        ahead = ahead->next_sibling;
        steps++;
    }
    parent->child_cursor = child;
    parent->child_cursor_index = index;
    return index;
}

// ---- queries ----

DisplayNode *lumo_dispobj_at_depth(const DisplayNode *parent, int32_t depth) {
    // A node without a depth table has size 0, so every depth fails the test and the null table is
    // not read.
    if (parent == nullptr || depth < 0 || depth >= parent->depth_table_size) return nullptr;
    return parent->depth_table[depth];
}

DisplayNode *lumo_dispobj_top(DisplayNode *node) {
    while (node->parent != nullptr) node = node->parent;
    return node;
}

int32_t lumo_dispobj_on_stage(Lumo *player, DisplayNode *node) {
    return node != nullptr && lumo_dispobj_top(node) == &player->stage_node;
}

// Counts the node itself: null gives 0, the stage 1 and the root, while it is on the stage, 2.
// Adding this for a parent to the height of a subtree gives the depth the tree would reach.
uint32_t lumo_dispobj_level(const DisplayNode *node) {
    uint32_t level = 0;
    for (; node != nullptr; node = node->parent) level++;
    return level;
}

// One level of the height walk: the node and where its children continue (the last child visited, or for
// a button the next state slot).
struct HeightStep {
    const DisplayNode *node;
    const DisplayNode *child;
    int32_t slot;
};

// The next child of a step, or null. A button's state objects are not re-parented to the button, so they
// are found through its slots, never through their parent or sibling links; a state object shown in several
// slots counts once.
static const DisplayNode *next_child(HeightStep *step) {
    const DisplayNode *node = step->node;
    if (node->kind != LUMO_KIND_SIMPLE_BUTTON) {
        step->child = step->child != nullptr ? step->child->next_sibling : node->first_child;
        return step->child;
    }
    int32_t slots = LUMO_MIN((int32_t)LUMO_BUTTON_SLOTS, node->depth_table_size);
    while (step->slot < slots) {
        // The slot is advanced before the duplicate test, so the earlier slots are those below
        // step->slot - 1. A state in slots 1 and 3 is returned for slot 1; at slot 3 the scan over
        // 0 to 2 finds it again and passes on.
        const DisplayNode *state = node->depth_table[step->slot++];
        bool seen = state == nullptr;
        for (int32_t k = 0; !seen && k < step->slot - 1; k++) seen = node->depth_table[k] == state;
        if (!seen) return state;
    }
    return nullptr;
}

// Without recursion and without parent links: the subtree may be the deep one being refused, and button
// states may even lead back into it. The walk stops one level past the limit, which refuses all the same,
// at `avoid` (a loop in the making), and after a bounded number of visits: several buttons may show one
// state, so the ways down may multiply.
uint32_t lumo_dispobj_reach(const DisplayNode *node, const DisplayNode *avoid) {
    // The array holds one step for each level on the current way down, in place of recursion. A
    // leaf gives 1. Refusals answer CAP + 1, which is above the tree limit whatever is added to
    // it, so callers need no separate error value.
    enum { CAP = LUMO_MAX_TREE_DEPTH + 1, MAX_VISITS = 1 << 20 };
    HeightStep steps[CAP];
    if (node == avoid) return CAP + 1;
    uint32_t level = 1, height = 1, visits = 1;
    steps[0] = HeightStep{node, nullptr, 0};
    while (level > 0) {
        const DisplayNode *down = next_child(&steps[level - 1]);
        if (down == nullptr) {
            level--;
            continue;
        }
        // Being at level CAP with yet another child below proves the subtree too high without
        // going further. The visit counter rises only for nodes that passed the other two tests.
        if (level == (uint32_t)CAP || down == avoid || ++visits > (uint32_t)MAX_VISITS) return CAP + 1;
        steps[level++] = HeightStep{down, nullptr, 0};
        if (level > height) height = level;
    }
    return height;
}

// Passing null for the node to avoid rules out nothing, since the walk deals with a null child
// before it makes that comparison.
uint32_t lumo_dispobj_height(const DisplayNode *node) { return lumo_dispobj_reach(node, nullptr); }

static uint32_t depth_table_category(const DisplayNode *node) {
    return node->kind == LUMO_KIND_SIMPLE_BUTTON && node->definition == &lumo_empty_button_def.head
               ? LUMO_MEM_DISPOBJ_CHILDREN_BUTTON
               : LUMO_MEM_DISPOBJ_CHILDREN_SPRITE;
}

// Whether the player's depth tables may grow by `more` entries; reports the first refusal.
static int32_t depth_entries_fit(Lumo *player, uint32_t more) {
    // Written as a subtraction from the limit, so that a large `more` cannot overflow a sum. It
    // relies on depth_table_entries never passing the limit, which holds because the entries are
    // added only after this function has agreed. The flag keeps the report to one per player
    // however many placements are refused.
    if (more <= (uint32_t)LUMO_MAX_DEPTH_TABLE_ENTRIES - player->depth_table_entries) return 1;
    if (!player->depth_tables_refused) {
        player->depth_tables_refused = 1;
        lumo_report(player, LUMO_WARNING_UNSUPPORTED, "Display depth tables too large; objects not placed");
    }
    return 0;
}

// Expects a node without a table, as the pointer is overwritten. When the player's total is used
// up, the node is left with size 0: lumo_dispobj_reserve_depth may try again later for a sprite,
// and lumo_build_button_states gives up on a button.
static void alloc_depth_table(Lumo *player, DisplayNode *node, uint32_t count) {
    if (count == 0 || !depth_entries_fit(player, count)) return;
    size_t bytes = (size_t)count * sizeof(DisplayNode *);
    node->depth_table = (DisplayNode **)lumo_alloc(player, nullptr, bytes, depth_table_category(node), LUMO_HERE);
    memset(node->depth_table, 0, bytes);
    node->depth_table_size = (int32_t)count;
    player->depth_table_entries += count;
}

static void free_depth_table(Lumo *player, DisplayNode *node) {
    lumo_free(player, node->depth_table);
    // The entries go back to the player's total before the size is reset. If they did not, objects
    // coming and going would use the limit up.
    player->depth_table_entries -= (uint32_t)node->depth_table_size;
    node->depth_table = nullptr;
    node->depth_table_size = 0;
}

// Depth tables start from the definition's depth count when it is small and grow to the depths that are
// used: a definition whose count is short or large, a sprite made by script placed into.
int32_t lumo_dispobj_reserve_depth(Lumo *player, DisplayNode *node, int32_t depth) {
    if (depth < 0) return 0;
    if (depth < node->depth_table_size) return 1;
    // Doubling keeps the number of reallocations low when depths rise one by one. With size 8,
    // depth 9 gives 16 and depth 20 gives 21; an empty table asked for depth 2 gets the minimum of
    // 8.
    int32_t size = LUMO_MAX(node->depth_table_size * 2, depth + 1);
    if (size < 8) size = 8;
    if (!depth_entries_fit(player, (uint32_t)(size - node->depth_table_size))) {
        size = depth + 1;  // the least that holds the depth
        if (!depth_entries_fit(player, (uint32_t)(size - node->depth_table_size))) return 0;
    }
    DisplayNode **table = (DisplayNode **)lumo_realloc(player, nullptr, node->depth_table,
                                                        (size_t)size * sizeof(DisplayNode *),
                                                        depth_table_category(node));
    // Only the added part is cleared, and the node's old size is still needed for that and for the
    // total below, so it is updated last.
    memset(table + node->depth_table_size, 0, (size_t)(size - node->depth_table_size) * sizeof(DisplayNode *));
    player->depth_table_entries += (uint32_t)(size - node->depth_table_size);
    node->depth_table = table;
    node->depth_table_size = size;
    return 1;
}

// ---- creation ----

static DisplayNode *new_record(Lumo *player) {
    DisplayNode *node = (DisplayNode *)lumo_alloc(player, nullptr, sizeof(DisplayNode), LUMO_MEM_DISPOBJ_DISPOBJ,
                                                  LUMO_HERE);
    lumo_dispobj_init_record(node);
    player->live_nodes++;
    player->created_nodes++;
    push_detached(player, node);
    return node;
}

// The light way to make a node: no strong hold, no script handle and no depth table. The
// definition is borrowed, and null gives a node of kind LUMO_KIND_NONE.
DisplayNode *lumo_alloc_dispobj(Lumo *player, CharacterDef *definition) {
    DisplayNode *node = new_record(player);
    node->definition = definition;
    node->kind = definition != nullptr ? definition->kind : (uint8_t)LUMO_KIND_NONE;
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) node->button_state = 1;
    lumo_dispobj_set_defaults(node);
    return node;
}

// A cleared placeholder definition owned by the node it is made for.
static void *new_placeholder(Lumo *player, size_t size, uint32_t kind, int32_t slot) {
    // The size is that of the full definition for the kind, of which the head is the first part.
    // Its id stays 0 from the clearing, and linked_class reads that as having no script class.
    CharacterDef *head = (CharacterDef *)lumo_alloc(player, nullptr, size, LUMO_MEM_DISPOBJ_DUMMYPLACE, LUMO_HERE);
    memset(head, 0, size);
    head->kind = (uint8_t)kind;
    head->library_slot = (int8_t)slot;
    return head;
}

// A node that owns a new placeholder definition. The node comes first: it is on the detached list at once,
// so that a failure of the placeholder's allocation leaves nothing that no one owns.
static DisplayNode *node_with_placeholder(Lumo *player, size_t size, uint32_t kind, int32_t slot) {
    DisplayNode *node = lumo_alloc_dispobj(player, nullptr);
    CharacterDef *head = (CharacterDef *)new_placeholder(player, size, kind, slot);
    node->definition = head;
    node->kind = (uint8_t)kind;
    node->ownership |= LUMO_NODE_OWNS_DEFINITION;
    // The defaults were already applied while the kind was LUMO_KIND_NONE. They are applied again
    // because flags such as LUMO_NODE_A_ENABLED depend on the kind.
    lumo_dispobj_set_defaults(node);
    return node;
}

DisplayNode *lumo_create_dynamic_sprite(Lumo *player) {
    DisplayNode *node = node_with_placeholder(player, sizeof(MovieClipDef), LUMO_KIND_MOVIE_CLIP, -1);
    ((MovieClipDef *)node->definition)->frame_count = 1;
    // Takes back the 1 that the defaults set: a sprite made by script starts at frame 0, and a
    // shape made by script does the same.
    node->current_frame = 0;
    return node;
}

DisplayNode *lumo_create_dynamic_shape(Lumo *player) {
    DisplayNode *node = node_with_placeholder(player, sizeof(ShapeDef), LUMO_KIND_SHAPE, -1);
    ((ShapeDef *)node->definition)->info.owner = player;
    node->current_frame = 0;
    return node;
}

DisplayNode *lumo_create_dynamic_bitmap(Lumo *player, BitmapDef *bitmap) {
    // Without a bitmap the node owns an empty definition that goes with it. With one, the
    // definition is borrowed: the ownership bit stays clear, so destroying the node leaves the
    // bitmap in place.
    if (bitmap == nullptr) return node_with_placeholder(player, sizeof(BitmapDef), LUMO_KIND_BITMAP, player->library_slot);
    return lumo_alloc_dispobj(player, &bitmap->head);
}

DisplayNode *lumo_create_dynamic_textfield(Lumo *player) {
    DisplayNode *node = lumo_alloc_dispobj(player, &lumo_empty_edit_text_def.head);
    lumo_create_textfield_state(player, node, nullptr, 0);
    // A second round of defaults, because the edit text case reads the text state, which did not
    // exist during the first.
    lumo_dispobj_set_defaults(node);
    return node;
}

DisplayNode *lumo_create_dynamic_button(Lumo *player) {
    DisplayNode *node = lumo_alloc_dispobj(player, &lumo_empty_button_def.head);
    // The table has to come first: lumo_build_button_states does nothing when the slots are
    // missing.
    alloc_depth_table(player, node, LUMO_BUTTON_SLOTS);
    lumo_build_button_states(player, node, &lumo_empty_button_def);
    node->button_state = 1;
    node->tracking_state = LUMO_TRACK_IDLE;
    return node;
}

// The full way to make a node for a definition: contents by kind, defaults, then a script handle.
// The node is returned detached. The name is borrowed, not copied, so it has to live as long as
// the node uses it.
DisplayNode *lumo_create_dispobj_record(Lumo *player, CharacterDef *definition, const lumo_char16 *name) {
    DisplayNode *node = new_record(player);
    // The strong hold marks a node whose constructor has not run yet. It keeps the reclaim away
    // until then, and lumo_construct_dispobj uses it to tell which nodes are still to be
    // constructed.
    node->flags_b |= LUMO_NODE_B_STRONG;
    node->definition = definition;
    node->kind = definition != nullptr ? definition->kind : (uint8_t)LUMO_KIND_NONE;
    node->name = name;
    if (name != nullptr) node->flags_c |= LUMO_NODE_C_NAMED;
    switch (node->kind) {
    case LUMO_KIND_MOVIE_CLIP: {
        MovieClipDef *clip = (MovieClipDef *)definition;
        node->first_command = clip->commands.head;
        node->command_cursor = clip->commands.head;
        struct As3Class *script_class = linked_class(player, definition);
        // A sprite counts as a movie clip unless it is linked to a class that is not one. Without
        // a VM there is no class to ask, so it is a movie clip as well.
        if (script_class == nullptr || player->vm == nullptr ||
            lumo_as3_class_is_movie_clip(player->vm, script_class))
            node->flags_e |= LUMO_NODE_E_MOVIE_CLIP;
        if (clip->scaling_grid != nullptr) {
            node->flags_a |= LUMO_NODE_A_SCALE9;
            node->scale9_grid[0] = clip->scaling_grid->x0;
            node->scale9_grid[1] = clip->scaling_grid->y0;
            node->scale9_grid[2] = clip->scaling_grid->x1;
            node->scale9_grid[3] = clip->scaling_grid->y1;
        }
        // A definition may claim far more depths than it uses, so a large count gets no table yet;
        // lumo_dispobj_reserve_depth makes one when something is placed.
        if (clip->depth_count <= (uint32_t)LUMO_EAGER_DEPTH_TABLE) alloc_depth_table(player, node, clip->depth_count);
        break;
    }
    case LUMO_KIND_EDIT_TEXT: {
        const EditTextDef *text = (const EditTextDef *)definition;
        const lumo_char16 *initial = text->initial_text;
        lumo_create_textfield_state(player, node, initial, initial != nullptr ? (int32_t)lumo_wcslen(initial) : 0);
        break;
    }
    case LUMO_KIND_SIMPLE_BUTTON:
        alloc_depth_table(player, node, LUMO_BUTTON_SLOTS);
        lumo_build_button_states(player, node, (const SimpleButtonDef *)definition);
        node->button_state = 1;
        node->tracking_state = LUMO_TRACK_IDLE;
        break;
    default:
        break;
    }
    // Comes after the switch, since whether a text field can be tabbed to is read from the state
    // made there.
    lumo_dispobj_set_defaults(node);
    lumo_reserve_script_handle(player, node);
    // A button gets its script object right away, because lumo_first_frame_pass does not go into
    // buttons and would not give it one. Other kinds get theirs in that pass.
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) lumo_alloc_script_object(player, node);
    return node;
}

CharacterDef *lumo_find_definition_by_class_name(Lumo *player, const lumo_char16 *name) {
    if (name == nullptr) return nullptr;
    // Goes through the libraries this player needs in slot order, so when two export the same name
    // the lower slot wins.
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        if (!(player->needed_libraries & (1u << slot))) continue;
        Lumo *library = lumo_library_from_slot(slot);
        if (library == nullptr) continue;
        for (uint32_t i = 0; i < library->export_count; i++) {
            const ExportEntry *entry = &library->exports[i];
            // The first equal name ends the search even when its entry has no definition, and the
            // answer is then null.
            if (entry->name != nullptr && lumo_wcscmp(entry->name, name) == 0) return entry->definition;
        }
    }
    return nullptr;
}

static DisplayNode *create_and_place(Lumo *player, DisplayNode *parent, int32_t depth, CharacterDef *definition,
                                     const lumo_char16 *class_name, const lumo_char16 *name,
                                     const PlaceCommand *place, int32_t send_removed_events, uint32_t frame,
                                     int32_t first_frame_mode, int32_t added_pending);

// Creation nests through button states and first frames, and a tree grows across ticks as the clips in
// it play. A definition that contains itself, directly or through others (a button naming itself, two
// sprites placing each other, a sprite whose later frame places a button that shows the sprite), is not
// created inside itself: neither inside its own creation nor below a node that shows it. Nor is any node
// created below the tree's depth limit. Both would grow the tree without end.
enum { LUMO_MAX_CREATION_DEPTH = (int32_t)(sizeof(((Lumo *)nullptr)->creating) / sizeof(void *)) };
static_assert((int32_t)LUMO_MAX_TREE_DEPTH <= (int32_t)LUMO_MAX_CREATION_DEPTH, "each nested creation is one level deeper");

// Two searches are needed. The `creating` stack covers definitions whose nodes are not linked to a
// parent yet, and the walk up from the parent covers objects that were finished earlier and are
// growing now.
static int32_t contains_itself(Lumo *player, const DisplayNode *parent, const CharacterDef *definition) {
    if (definition == nullptr) return 0;
    for (uint32_t i = 0; i < player->creation_depth; i++)
        if (player->creating[i] == definition) return 1;
    for (const DisplayNode *up = parent; up != nullptr; up = up->parent)
        if (up->definition == definition) return 1;
    return 0;
}

DisplayNode *lumo_create_and_place_dispobj(Lumo *player, DisplayNode *parent, int32_t depth,
                                           CharacterDef *definition, const lumo_char16 *class_name,
                                           const lumo_char16 *name, const PlaceCommand *place,
                                           int32_t send_removed_events, uint32_t frame, int32_t first_frame_mode,
                                           int32_t added_pending) {
    // Levels count from the stage as 1. For a parent at level 3 the new node is at 4; if that node
    // is a button, its states are created with a null parent, and the level of the creation in
    // progress makes them 5 instead of 1.
    uint32_t nesting = player->creation_depth;
    // A parent that is itself still being created (a button's state object) has no ancestors yet: the
    // level of the creation in progress stands for them.
    uint32_t level = LUMO_MAX(lumo_dispobj_level(parent), player->creation_level) + 1;
    if (level > (uint32_t)LUMO_MAX_TREE_DEPTH || nesting >= (uint32_t)LUMO_MAX_CREATION_DEPTH ||
        contains_itself(player, parent, definition)) {
        lumo_report(player, LUMO_WARNING_UNSUPPORTED,
                    "Display object %d contains itself or is nested too deep; not created",
                    definition != nullptr ? (int32_t)definition->id : 0);
        return nullptr;
    }
    // Creation calls itself through button states and first frames, so the outer level and depth
    // are kept here and put back afterwards. Entries of `creating` at or above creation_depth are
    // stale and are not read.
    uint32_t outer_level = player->creation_level;
    player->creating[nesting] = definition;
    player->creation_depth = nesting + 1;
    player->creation_level = level;
    DisplayNode *node = create_and_place(player, parent, depth, definition, class_name, name, place,
                                         send_removed_events, frame, first_frame_mode, added_pending);
    player->creation_depth = nesting;
    player->creation_level = outer_level;
    return node;
}

static DisplayNode *create_and_place(Lumo *player, DisplayNode *parent, int32_t depth, CharacterDef *definition,
                                     const lumo_char16 *class_name, const lumo_char16 *name,
                                     const PlaceCommand *place, int32_t send_removed_events, uint32_t frame,
                                     int32_t first_frame_mode, int32_t added_pending) {
    // The class name is used only when no definition was given, as for an object placed by its
    // class. With neither, nothing is created.
    if (definition == nullptr) {
        if (class_name == nullptr) return nullptr;
        definition = lumo_find_definition_by_class_name(player, class_name);
        if (definition == nullptr) {
            lumo_report(player, LUMO_WARNING_UNSUPPORTED, "Timeline tried to create object of unknown class %S",
                        class_name);
            return nullptr;
        }
    }
    if (definition->kind >= 19) return nullptr;  // binary data, sounds and fonts are not displayed
    // Asked before the node is made, so that a refused depth leaves no unplaced node behind. It
    // also turns down a negative depth when there is a parent.
    if (parent != nullptr && !lumo_dispobj_reserve_depth(player, parent, depth)) return nullptr;

    DisplayNode *node = lumo_create_dispobj_record(player, definition, name);
    if (parent != nullptr) {
        // The order matters: placing copies matrix, colours, ratio and filters from the object
        // that held the depth, and the command then overrides those it carries. The other way
        // round, the old object's values would win.
        lumo_place_at_depth(player, node, parent, depth, send_removed_events);
        if (place != nullptr) lumo_apply_place_command(player, node, place);
        node->flags_d &= (uint8_t)~LUMO_NODE_D_CACHE_AS_BITMAP;
        node->placed_frame = frame;
    }
    // Without a place command the first frame is not run here; lumo_create_button_record_object
    // passes none and runs the pass itself. In first-frame mode only the mark is taken off. A
    // button built its states when its record was made, so just its name is left to bind.
    if (place != nullptr) {
        if (first_frame_mode) node->flags_b &= (uint8_t)~LUMO_NODE_B_FIRST_FRAME;
        else if (node->kind == LUMO_KIND_SIMPLE_BUTTON) lumo_bind_instance_name(player, node);
        else lumo_first_frame_pass(player, node, 1);
    }
    if (added_pending) node->flags_c |= LUMO_NODE_C_ADDED_PENDING;
    else node->flags_c &= (uint8_t)~LUMO_NODE_C_ADDED_PENDING;
    // The button's object already exists, so its handle can turn weak now. The strong flag stays
    // set until lumo_construct_dispobj has run the constructor.
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) make_handle_weak(player, node);
    return node;
}

DisplayNode *lumo_create_dispobj_for_character(Lumo *player, CharacterDef *definition, const As3Value *arguments,
                                               int32_t argument_count) {
    DisplayNode *node = lumo_create_dispobj_record(player, definition, nullptr);
    // The objects of its own first frame are added to it, and hear so when they are constructed; the node
    // itself is added to nothing yet: its added events come from whatever adds it.
    lumo_first_frame_pass(player, node, 1);
    node->flags_c &= (uint8_t)~LUMO_NODE_C_ADDED_PENDING;
    // Children are constructed before the node's own constructor runs, so that constructor finds
    // them complete. The caller's arguments go to this node alone; its children get none.
    lumo_construct_children(player, node, 0);
    if (node->flags_b & LUMO_NODE_B_STRONG) {
        lumo_run_script_constructor(player, node, arguments, argument_count);
        lumo_dispobj_release_strong_hold(player, node);
    }
    return node;
}

// ---- placing ----

void lumo_insert_child_at_depth(Lumo *player, DisplayNode *parent, int32_t depth, DisplayNode *node) {
    // Enters the node in the depth table and finds its place in the child list from it. The node
    // must be off every list and have its parent set already.
    if (!lumo_dispobj_reserve_depth(player, parent, depth)) return;
    parent->depth_table[depth] = node;
    node->depth = depth;
    DisplayNode *above = nullptr;
    // The next used depth above decides the place. With nodes at depths 1 and 5, a node for depth
    // 3 goes directly before the one at 5, and children a script added between those two stay
    // below it. With nothing above, it goes to the end of the list.
    for (int32_t d = depth + 1; d < parent->depth_table_size && above == nullptr && parent->first_child != nullptr;
         d++) {
        DisplayNode *candidate = parent->depth_table[d];
        if (candidate != nullptr && candidate->parent == parent) above = candidate;
    }
    lumo_dispobj_link_child(parent, above != nullptr ? above->prev_sibling : parent->last_child, node);
}

void lumo_place_at_depth(Lumo *player, DisplayNode *node, DisplayNode *parent, int32_t depth,
                         int32_t send_removed_events) {
    // Checked before the node is taken from where it is, so a refusal leaves it there untouched.
    if (!lumo_dispobj_reserve_depth(player, parent, depth)) return;
    if (node->parent == nullptr) lumo_dispobj_unlink_detached(player, node);
    else unlink_from_parent(player, node);
    lumo_dispobj_set_parent(player, node, parent);
    node->depth = depth;
    DisplayNode *old = parent->depth_table[depth];
    // A replacement carries on where the old object stood: it takes over position, colours, blend
    // mode, ratio and filters, so a place command need only give what changes.
    if (old != nullptr && old != node) {
        memcpy(node->matrix, old->matrix, sizeof node->matrix);
        node->blend_mode = old->blend_mode;
        node->cxform = old->cxform;
        node->ratio = old->ratio;
        // The node's own filters have to go before the pointer is overwritten, or nothing would
        // refer to them any more.
        lumo_dispobj_free_filters(player, node);
        node->filters = old->filters;
        node->filter_count = old->filter_count;
        node->ownership = (uint8_t)((node->ownership & ~LUMO_NODE_OWNS_FILTERS) |
                                    (old->ownership & LUMO_NODE_OWNS_FILTERS));
        // Ownership of the filters has moved to the new node together with the pointer. Left with
        // the old one as well, they would be freed twice.
        old->filters = nullptr;
        old->filter_count = 0;
        old->ownership &= (uint8_t)~LUMO_NODE_OWNS_FILTERS;
        // Without a VM no script can hold the old object, so it is destroyed at once. With one, it
        // goes to the detached list and the reclaim decides.
        lumo_remove_dispobj(player, old, send_removed_events, player->vm == nullptr, 1);
    }
    lumo_insert_child_at_depth(player, parent, depth, node);
}

// The script's way to add a child, with no depth slot involved. Returns 0 without changing
// anything when the timeline has removed the node, when the parent lies below the node, when the
// index is past the end or when the tree would get too deep. A negative index appends.
int32_t lumo_add_child_at(Lumo *player, DisplayNode *parent, int32_t index, DisplayNode *node) {
    if (parent == nullptr || node == nullptr) return 0;
    if (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED) return 0;
    for (DisplayNode *up = parent; up != nullptr; up = up->parent)
        if (up == node) return 0;
    if (index > 0 && (uint32_t)index > parent->child_count) return 0;
    // A button state may hang the parent under the node; the walk refuses that loop as too deep.
    if (lumo_dispobj_level(parent) + lumo_dispobj_reach(node, parent) > (uint32_t)LUMO_MAX_TREE_DEPTH) {
        lumo_report(player, LUMO_WARNING_UNSUPPORTED, "Display list nested too deep; child not added");
        return 0;
    }

    // Moving a node within one parent sends no events. Removed events go out only when the node
    // leaves an old parent that is on the stage for a different one.
    DisplayNode *old_parent = node->parent;
    if (old_parent != nullptr)
        lumo_remove_dispobj(player, node, old_parent != parent && lumo_dispobj_on_stage(player, old_parent), 0, 0);
    // The removal above put the node on the detached list, and a new node is there from the start.
    // It has to leave before the parent is set, because the unlinking skips nodes that have a
    // parent.
    lumo_dispobj_unlink_detached(player, node);
    node->depth = -1;
    lumo_dispobj_set_parent(player, node, parent);
    // The child the node follows (null: the head): the one at index - 1, or the last when the list is
    // shorter (the node may have left this very list above).
    DisplayNode *after = nullptr;
    // Compared with the count again, as it may have dropped by one. With three children and the
    // first moved to index 3, two are left, so the node goes after the last of them.
    if (index < 0 || (uint32_t)index > parent->child_count) after = parent->last_child;
    else if (index > 0) after = lumo_dispobj_child_at(parent, index - 1);
    lumo_dispobj_link_child(parent, after, node);
    if (old_parent != parent && lumo_dispobj_on_stage(player, parent) && player->vm != nullptr) {
        // A listener may take the node off again, and the pin keeps it from being reclaimed during
        // the dispatch. Clearing the pending mark stops lumo_construct_dispobj from sending the
        // same events a second time.
        pin(node);
        node->flags_c &= (uint8_t)~LUMO_NODE_C_ADDED_PENDING;
        lumo_dispatch_event(player->vm, node, LUMO_EVENT_ADDED, 1);
        unpin(node);
        lumo_dispatch_event_to_subtree(player, node, LUMO_EVENT_ADDED_TO_STAGE, 0);
    }
    return 1;
}

// ---- removing and destroying ----

void lumo_remove_dispobj(Lumo *player, DisplayNode *node, int32_t send_removed_events, int32_t destroy_now,
                         int32_t by_timeline) {
    // Marked before any event goes out. lumo_add_child_at refuses a node with this mark, so a
    // listener cannot put back what the timeline is taking away.
    if (by_timeline) node->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    else node->flags_b &= (uint8_t)~LUMO_NODE_B_TIMELINE_REMOVED;
    // Sent while the node still has its parent, since the event climbs from it and
    // lumo_send_removed_events looks for the stage through it.
    if (player->vm != nullptr && send_removed_events) lumo_send_removed_events(player, node);
    // Undoes what lumo_bind_instance_name did: the parent object's property with the instance name
    // becomes null. When a script removes the child, the property is left alone.
    if (player->vm != nullptr && node->parent != nullptr && (node->flags_c & LUMO_NODE_C_NAMED) && by_timeline &&
        node->name != nullptr) {
        As3Value parent_object = lumo_dispobj_get_as3_object(player, node->parent);
        if (parent_object != AS3_NONE)
            lumo_as3_set_public_property(player->vm, parent_object, node->name, lumo_as3_null_value(player->vm));
    }
    LUMO_ZONE_BEGIN("(lumo/render)lumo_remove_dispobj");
    // Tested again because a listener may already have removed the node. A node without a parent
    // is on the detached list and stays there.
    if (node->parent != nullptr) {
        unlink_from_parent(player, node);
        push_detached(player, node);
    }
    LUMO_ZONE_END();
    // After this the node is freed, so a caller that asks for it must not use the pointer again.
    if (destroy_now) lumo_destroy_dispobj(player, node);
}

static void forget_player_references(Lumo *player, DisplayNode *node) {
    // The flag spares the scan of the chain for nodes the mouse is not over. Whoever puts a node
    // in the chain must set it, or the chain would keep a pointer to a freed node.
    if (node->flags_c & LUMO_NODE_C_MOUSE_OVER) {
        for (uint32_t i = 0; i < LUMO_MOUSE_OVER_CHAIN; i++)
            if (player->mouse_over_chain[i] == node) player->mouse_over_chain[i] = nullptr;
        node->flags_c &= (uint8_t)~LUMO_NODE_C_MOUSE_OVER;
    }
    if (player->previous_under_mouse == node) player->previous_under_mouse = nullptr;
    if (player->under_mouse == node) player->under_mouse = nullptr;
    // The other references the player holds go the same way, so that none outlives the node.
    if (player->leaf_under_mouse == node) player->leaf_under_mouse = nullptr;
    if (player->focus == node) player->focus = nullptr;
    if (player->drag_node == node) player->drag_node = nullptr;
    if (player->captured_button == node) player->captured_button = nullptr;
    if (player->press_target == node) player->press_target = nullptr;
    if (player->last_click_target == node) player->last_click_target = nullptr;
}

void lumo_drop_target_unlink(DisplayNode *node) {
    if (node->drop_target == nullptr) return;
    // `link` points at the pointer that leads to the current node, so the head of the chain and a
    // later entry are taken out in the same way.
    DisplayNode **link = &node->drop_target->drop_chain;
    while (*link != nullptr && *link != node) link = &(*link)->drop_link;
    if (*link == node) *link = node->drop_link;
    node->drop_target = nullptr;
    node->drop_link = nullptr;
}

// Empties the slots of the buttons under top that show the state without owning it. Owned states are
// walked as children are; a shared one lives in a tree of its own, which the caller walks too.
static void forget_shared_state(DisplayNode *top, DisplayNode *state) {
    if (top->kind == LUMO_KIND_SIMPLE_BUTTON) {
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS && slot < top->depth_table_size; slot++) {
            DisplayNode *shown = top->depth_table[slot];
            if (shown == nullptr) continue;
            // Only owned states are entered. A shared state is compared and no more, as it hangs
            // in a tree of its own and may lead back to this button.
            if (owns_state(top, slot)) forget_shared_state(shown, state);
            else if (shown == state) top->depth_table[slot] = nullptr;
        }
    }
    for (DisplayNode *child = top->first_child; child != nullptr; child = child->next_sibling)
        forget_shared_state(child, state);
}

void lumo_button_put_state_object(Lumo *player, DisplayNode *button, int32_t slot, DisplayNode *state) {
    if (button->kind != LUMO_KIND_SIMPLE_BUTTON || slot < 0 || slot >= LUMO_BUTTON_SLOTS ||
        slot >= button->depth_table_size)
        return;
    DisplayNode *old = button->depth_table[slot];
    if (old == state) return;
    button->depth_table[slot] = state;
    // Tells lumo_destroy_dispobj that some button may show this node without owning it, so that
    // the slots are searched before it is freed. The mark is not taken back when the state leaves
    // the slot.
    if (state != nullptr) state->flags_f |= LUMO_NODE_F_SHARED_STATE;
    // A replaced state that a script had set needs nothing more; it was not the button's to
    // remove.
    if (old == nullptr || !owns_state(button, slot)) return;
    // Ownership is kept per slot. If the button's own up state had been left in another owned
    // slot, clearing this bit alone would keep it alive there, which is what the loop below looks
    // for.
    button->flags_f &= (uint8_t)~owned_state_bit(slot);
    for (int32_t other = 0; other < LUMO_BUTTON_SLOTS; other++)
        if (owns_state(button, other) && button->depth_table[other] == old) return;
    // Its own state that no slot shows any more is removed as a child is.
    old->depth = -1;
    // The parent must be null before the push, because functions for detached nodes skip one that
    // has a parent. The state is not destroyed here: a script object may still hold it, so the
    // reclaim decides.
    lumo_dispobj_set_parent(player, old, nullptr);
    push_detached(player, old);
}

void lumo_destroy_dispobj(Lumo *player, DisplayNode *node) {
    LUMO_ZONE_BEGIN("(lumo/render)lumo_destroy_dispobj");
    // First every pointer to the node is cut, then its own data goes, then its children and
    // states, and the record last. Nothing that runs later can then reach it through the player, a
    // parent or a list.
    forget_player_references(player, node);
    // The buttons that show it as a state set by script forget it; a tree being destroyed further up the
    // stack is already unlinked, and its buttons never read the states they do not own.
    if (node->flags_f & LUMO_NODE_F_SHARED_STATE) {
        // Searching the whole stage and each detached tree is costly, so it is done only for nodes
        // that were once put into a button by script.
        forget_shared_state(&player->stage_node, node);
        for (DisplayNode *d = player->detached_list; d != nullptr; d = d->next_sibling) forget_shared_state(d, node);
    }
    if (node->parent != nullptr) unlink_from_parent(player, node);
    else lumo_dispobj_unlink_detached(player, node);
    lumo_display_root_unlink(player, node);
    if (player->live_nodes > 0) player->live_nodes--;
    LUMO_ZONE_END();
    // Leaves the child list and the depth table in place, because the loops below still need them
    // to find what is to be destroyed.
    lumo_dispobj_free_data(player, node, 0);
    while (node->first_child != nullptr) lumo_remove_dispobj(player, node->first_child, 0, 1, 0);
    // A button destroys the states it made; those a script set are not its own.
    for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++)
        if (owns_state(node, slot) && node->depth_table[slot] != nullptr)
            lumo_remove_dispobj(player, node->depth_table[slot], 0, 1, 0);
    // Must follow the loop over the states, which reads the slots, and it returns the entries to
    // the player's total.
    free_depth_table(player, node);
    lumo_free(player, node);
}

void lumo_dispobj_free_filters(Lumo *player, DisplayNode *node) {
    // Filters taken from a place command belong to the movie and are not marked as owned, so they
    // are left alone.
    if (!(node->ownership & LUMO_NODE_OWNS_FILTERS)) return;
    for (uint32_t i = 0; i < node->filter_count && node->filters != nullptr; i++) {
        FilterRecord *record = &node->filters[i];
        // These three kinds carry arrays of their own, which have to go before the records that
        // point to them.
        switch (record->head.id) {
        case LUMO_FILTER_GRADIENT_GLOW:
            lumo_free(player, record->gradient_glow.colors);
            lumo_free(player, record->gradient_glow.ratios);
            break;
        case LUMO_FILTER_GRADIENT_BEVEL:
            lumo_free(player, record->gradient_bevel.colors);
            lumo_free(player, record->gradient_bevel.ratios);
            break;
        case LUMO_FILTER_COLOR_MATRIX:
            lumo_free(player, record->color_matrix.matrix);
            break;
        default:
            break;
        }
    }
    lumo_free(player, node->filters);
    node->filters = nullptr;
    node->filter_count = 0;
    node->ownership &= (uint8_t)~LUMO_NODE_OWNS_FILTERS;
}

void lumo_flush_shape_draw_cache(Lumo *player, ShapeDef *shape) {
    // The gradient textures of the fills and strokes, the cached meshes and their vertex buffers belong
    // to the renderer's caches.
    if (shape != nullptr) lumo_vbuf_flush_shape(player, &shape->info, 0);
}

void lumo_free_dynamic_shape_definition(Lumo *player, ShapeDef *shape) {
    if (shape == nullptr) return;
    // The renderer's caches for this shape go first, while the shape data they were made from
    // still exists.
    lumo_flush_shape_draw_cache(player, shape);
    ShapeInfo *info = &shape->info;
    for (uint32_t i = 0; i < info->outline_count && info->outlines != nullptr; i++) {
        ShapeOutline *outline = &info->outlines[i];
        FillStyleArray *fills = outline->fill_styles;
        for (int32_t f = 0; f < lumo_fill_style_count(fills); f++) {
            // Types 0x10 to 0x1F are gradient fills in the SWF format, and each has its own
            // gradient block. They are freed before the style arrays, which hold the pointers. The
            // fill of a line style is treated the same way.
            FillStyle *style = &lumo_fill_styles(fills)[f];
            if (style->type >= 0x10 && style->type <= 0x1F) lumo_free(player, style->gradient);
        }
        LineStyleArray *lines = outline->line_styles;
        for (int32_t l = 0; l < lumo_line_style_count(lines); l++) {
            FillStyle *style = &lumo_line_styles(lines)[l].fill;
            if (style->type >= 0x10 && style->type <= 0x1F) lumo_free(player, style->gradient);
        }
        lumo_free(player, fills);
        lumo_free(player, lines);
        lumo_free(player, outline->fill_bounds);
        lumo_free(player, outline->vertices);
    }
    lumo_free(player, info->outlines);
    lumo_free(player, shape);
}

// The pointer is cleared even without a VM, so a second call does nothing. That lets
// lumo_dispobj_free_data release each handle without checking it.
static void release_handle(Lumo *player, As3Value **handle) {
    if (*handle == nullptr) return;
    if (player->vm != nullptr) as3vm_handle_release(player->vm, *handle);
    *handle = nullptr;
}

// A borrowed definition is only forgotten. An owned one is freed, and a shape goes through its own
// function because outlines, styles and gradients hang from it, while the other placeholders are a
// single block.
void lumo_dispobj_drop_definition(Lumo *player, DisplayNode *node) {
    if (node->ownership & LUMO_NODE_OWNS_DEFINITION) {
        if (node->definition != nullptr && node->definition->kind == LUMO_KIND_SHAPE)
            lumo_free_dynamic_shape_definition(player, (ShapeDef *)node->definition);
        else
            lumo_free(player, node->definition);
        node->ownership &= (uint8_t)~LUMO_NODE_OWNS_DEFINITION;
    }
    node->definition = nullptr;
}

void lumo_dispobj_free_data(Lumo *player, DisplayNode *node, int32_t keep_textures) {
    // The script object may outlive the node, so its link back is cut first. That needs the
    // handle, which is released straight after.
    if (node->script_handle != nullptr && player->vm != nullptr && node_has_object(node))
        lumo_as3_clear_native_link(player->vm, *node->script_handle);
    release_handle(player, &node->script_handle);
    release_handle(player, &node->bitmap_data);
    release_handle(player, &node->bitmap_object);
    // With keep_textures the node lets go of the substitution without releasing it, so it stays
    // alive for someone else.
    if (node->texture_substitution != nullptr && !keep_textures)
        lumo_texsub_release(player, node->texture_substitution);
    node->texture_substitution = nullptr;
    if (node->runtime_shape != nullptr) {
        lumo_free_dynamic_shape_definition(player, node->runtime_shape);
        node->runtime_shape = nullptr;
    }
    lumo_dispobj_free_filters(player, node);
    if (node->ownership & LUMO_NODE_OWNS_DEFINITION) lumo_dispobj_drop_definition(player, node);
    if (node->seek_request != nullptr) {
        // The request is not freed here. It stays with its owner, and the null target tells it
        // that the node has gone.
        node->seek_request->target = nullptr;
        node->seek_request = nullptr;
    }
    while (node->frame_scripts != nullptr) {
        FrameScriptEntry *entry = node->frame_scripts;
        node->frame_scripts = entry->next;
        release_handle(player, &entry->handle);
        lumo_free(player, entry);
    }
    if (node->text_field != nullptr) {
        TextFieldState *state = node->text_field;
        lumo_textfield_free_runs(player, state);
        lumo_free(player, state->restrict_pattern);
        lumo_free(player, state->lines);
        lumo_free(player, state);
        node->text_field = nullptr;
    }
    // A name from the timeline or a definition is borrowed and just forgotten; only one marked as
    // owned is freed.
    if (node->ownership & LUMO_NODE_OWNS_NAME) lumo_free(player, (void *)node->name);
    node->name = nullptr;
    node->ownership &= (uint8_t)~LUMO_NODE_OWNS_NAME;
    // Nodes whose drop target is this one are chained from it. Each is released from the chain, or
    // it would point to a freed node.
    while (node->drop_chain != nullptr) {
        DisplayNode *dragged = node->drop_chain;
        node->drop_chain = dragged->drop_link;
        dragged->drop_target = nullptr;
        dragged->drop_link = nullptr;
    }
    // The links that other nodes keep back to this one are cut too.
    lumo_drop_target_unlink(node);
    // The other side is cleared only while it still points here, as it may have been given a
    // different mask since.
    if (node->mask != nullptr && node->mask->masked == node) node->mask->masked = nullptr;
    if (node->masked != nullptr && node->masked->mask == node) node->masked->mask = nullptr;
    node->mask = nullptr;
    node->masked = nullptr;
    node->hit_area = nullptr;
}

// What the reclaim makes of a detached tree: it can go (no live script object, not held strongly, not
// pinned, and the same for every descendant); a live script object keeps it (the collector makes it due
// again once that object dies); or only a pin or a strong hold keeps it, which lasts no longer than the
// dispatch or the construction under way, so it stays due.
enum ReclaimVerdict { RECLAIM_FREE = 0, RECLAIM_HELD = 1, RECLAIM_LIVE = 2 };

static ReclaimVerdict reclaim_verdict(const DisplayNode *node) {
    if (node_has_object(node)) return RECLAIM_LIVE;
    // The verdicts are numbered by strength, so the larger of two is the one that counts for the
    // tree. One pinned grandchild makes the whole tree RECLAIM_HELD, and a live object anywhere
    // makes it RECLAIM_LIVE, which ends the walk at once.
    ReclaimVerdict verdict = (node->flags_b & LUMO_NODE_B_STRONG) || node->pin_count != 0 ? RECLAIM_HELD : RECLAIM_FREE;
    // A button's states are on no child list, so they are asked through the slots. States set by
    // script count too: while one of them is live, the button that shows it is kept.
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS && slot < node->depth_table_size; slot++) {
            if (node->depth_table[slot] == nullptr) continue;
            ReclaimVerdict state = reclaim_verdict(node->depth_table[slot]);
            if (state == RECLAIM_LIVE) return RECLAIM_LIVE;
            if (state > verdict) verdict = state;
        }
    }
    for (const DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling) {
        ReclaimVerdict state = reclaim_verdict(child);
        if (state == RECLAIM_LIVE) return RECLAIM_LIVE;
        if (state > verdict) verdict = state;
    }
    return verdict;
}

void lumo_dispobj_make_due(Lumo *player, DisplayNode *node) {
    if (node->parent != nullptr) return;
    // Taken off and pushed again, so the node moves to the head among the other due nodes,
    // wherever it was. A node that has a parent is not on this list and is skipped.
    lumo_dispobj_unlink_detached(player, node);
    push_detached(player, node);
}

void lumo_destroy_unreachable_dispobj(Lumo *player) {
    if (player->vm != nullptr) lumo_gc_pay_external(player->vm);
    LUMO_ZONE_BEGIN("(lumo/gc)lumo_destroy_unreachable_dispobj");
    // The due nodes are the head of the list. A tree that a live script object keeps stops being due; one
    // that only a pin or a strong hold keeps goes back to the head, still due, so that the prefix holds.
    DisplayNode *node = player->detached_list;
    player->reclaim_looked = 0;
    while (node != nullptr && (node->flags_a & LUMO_NODE_A_RECLAIM_DUE)) {
        // Read before the verdict is acted on, because the node may be freed or moved to the head
        // by then. A held node moved there lies behind the walk, so the pass does not meet it
        // again and comes to an end.
        DisplayNode *next = node->next_sibling;
        player->reclaim_looked++;
        // A script may take the root off the stage; the root node is the record's own and is never freed.
        if (node == &player->root_node) {
            // No longer being due stops the root from being looked at in each pass while a script
            // keeps it off the stage.
            node->flags_a &= (uint8_t)~LUMO_NODE_A_RECLAIM_DUE;
        } else {
            switch (reclaim_verdict(node)) {
            case RECLAIM_FREE:
                lumo_destroy_dispobj(player, node);
                break;
            case RECLAIM_HELD:
                lumo_dispobj_make_due(player, node);
                break;
            case RECLAIM_LIVE:
                // Off the display list: the host's vertex buffers of its drawings go back now, not when
                // its script object dies (a draw of it makes them again).
                node->flags_a &= (uint8_t)~LUMO_NODE_A_RECLAIM_DUE;
                lumo_vbuf_flush_tree(player, node);
                break;
            }
        }
        node = next;
    }
    LUMO_ZONE_END();
}

// For the stage and root nodes, which are part of the player record: everything below and inside
// them is freed, but the nodes themselves are not.
static void free_embedded(Lumo *player, DisplayNode *node) {
    while (node->first_child != nullptr) {
        DisplayNode *child = node->first_child;
        if (child == &player->root_node) {
            // The root stays in the record; only its subtree goes.
            unlink_from_parent(player, child);
            continue;
        }
        lumo_remove_dispobj(player, child, 0, 1, 0);
    }
    lumo_dispobj_free_data(player, node, 0);
    free_depth_table(player, node);
}

void lumo_dispobj_free_tree(Lumo *player) {
    // Kind LUMO_KIND_NONE means the display nodes are not set up, so a second call does nothing,
    // and lumo_init_display_nodes may run again afterwards.
    if (player->stage_node.kind == LUMO_KIND_NONE) return;
    free_embedded(player, &player->stage_node);
    free_embedded(player, &player->root_node);
    // A root that a script took off the stage waits on the detached list; its subtree and data went above.
    lumo_dispobj_unlink_detached(player, &player->root_node);
    while (player->detached_list != nullptr) lumo_destroy_dispobj(player, player->detached_list);
    // Destroyed nodes have taken themselves off this list, but the stage and the root do not pass
    // through that function, so the head is reset here.
    player->collector_list = nullptr;
    player->stage_node.kind = LUMO_KIND_NONE;
    player->root_node.kind = LUMO_KIND_NONE;
}

// ---- the display roots ----

void lumo_init_display_nodes(Lumo *player) {
    // Runs once per setup: the kinds set below mark it as done until lumo_dispobj_free_tree resets
    // them.
    if (player->stage_node.kind != LUMO_KIND_NONE) return;
    DisplayNode *stage = &player->stage_node;
    DisplayNode *root = &player->root_node;
    lumo_dispobj_init_record(stage);
    lumo_dispobj_init_record(root);
    stage->kind = LUMO_KIND_MOVIE_CLIP;
    root->kind = LUMO_KIND_MOVIE_CLIP;
    lumo_dispobj_set_defaults(stage);
    lumo_dispobj_set_defaults(root);
    // The main timeline as a sprite definition: its commands, frame count and depth count.
    MovieClipDef *definition = (MovieClipDef *)lumo_arena_alloc_tagged(player, player, sizeof(MovieClipDef),
                                                                       LUMO_MEM_DISPOBJ_DUMMYPLACE);
    // The cleared id of 0 means that linked_class finds no class for the main timeline. The
    // definition comes from the arena and is not marked as owned by the root, so freeing the
    // node's data leaves it alone.
    memset(definition, 0, sizeof *definition);
    definition->head.kind = LUMO_KIND_MOVIE_CLIP;
    definition->head.library_slot = player->library_slot;
    // The field has 16 bits, so a larger count is held at 65535 instead of wrapping round: 70000
    // would otherwise become 4464.
    definition->frame_count = (uint16_t)LUMO_MIN(player->frame_count, 0xFFFFu);
    definition->depth_count = player->root_deepest_depth + 1;
    definition->commands = player->root_timeline;
    player->root_definition = definition;
    root->definition = &definition->head;
    root->first_command = definition->commands.head;
    root->command_cursor = definition->commands.head;
    // The main timeline plays its frames: it is a movie clip from the start.
    root->flags_e |= LUMO_NODE_E_MOVIE_CLIP;
    stage->matrix[0] = player->stage_scale_x;
    stage->matrix[3] = player->stage_scale_y;
    root->parent = stage;
    lumo_dispobj_link_child(stage, nullptr, root);
}

// ---- place commands ----

void lumo_apply_place_command(Lumo *player, DisplayNode *node, const PlaceCommand *place) {
    // Changes what the command carries and leaves the rest, so it serves for a new object as well
    // as for a later change to one. The ratio is the exception: it is written on every call.
    const Cxform *cxform = lumo_place_cxform(place);
    if (cxform != nullptr) node->cxform = *cxform;
    if (place->blend_mode != LUMO_BLEND_UNSET) node->blend_mode = place->blend_mode;
    if (place->flags & LUMO_PLACE_CACHE_AS_BITMAP) node->flags_d |= LUMO_NODE_D_CACHE_AS_BITMAP;
    if (lumo_place_has_filter_list(place)) {
        // Owned filters are released before the command's list is taken over. That list is
        // borrowed, so the ownership bit stays clear. An empty list removes the filters, and the
        // count is cut to 255 to fit its 8-bit field.
        lumo_dispobj_free_filters(player, node);
        uint32_t count = LUMO_MIN((uint32_t)place->filter_count, 255u);
        node->filters = count > 0 ? place->filters : nullptr;
        node->filter_count = node->filters != nullptr ? (uint8_t)count : 0;
    }
    if (place->flags & LUMO_PLACE_HAS_MATRIX) {
        memcpy(node->matrix, place->matrix, sizeof node->matrix);
        node->render_flag = 0;
        TextFieldState *field = node->kind == LUMO_KIND_EDIT_TEXT ? node->text_field : nullptr;
        if (field != nullptr && field->auto_size == LUMO_AUTOSIZE_RIGHT) {
            // Keeps the right edge where the command puts it. With a layout width of 100, a text
            // width of 60 and x at 10, the anchor is 110 and x becomes 50, so the text again ends
            // at 110. Centred text uses half of each: the anchor is 60 and x becomes 30.
            field->anchor_x = field->layout_width + node->matrix[4];
            node->matrix[4] = field->anchor_x - field->bounds[4];
        } else if (field != nullptr && field->auto_size == LUMO_AUTOSIZE_CENTER) {
            field->anchor_x = field->layout_width * 0.5f + node->matrix[4];
            node->matrix[4] = field->anchor_x - field->bounds[4] * 0.5f;
        }
    }
    node->ratio = (float)place->ratio * k_ratio_scale;
    if (place->flags & LUMO_PLACE_HAS_CLIP_DEPTH) node->clip_depth = place->clip_depth;
    const lumo_char16 *name = lumo_place_name(place);
    // An owned name is freed before it is replaced. The new one belongs to the command, so the
    // ownership bit is cleared along with it.
    if (name != nullptr) {
        if (node->ownership & LUMO_NODE_OWNS_NAME) lumo_free(player, (void *)node->name);
        node->ownership &= (uint8_t)~LUMO_NODE_OWNS_NAME;
        node->name = name;
        node->flags_c |= LUMO_NODE_C_NAMED;
    }
}

// ---- the script side ----

static int32_t wants_script_object(Lumo *player, const DisplayNode *node) {
    // Script objects are made ahead only for nodes that a script can see by name or that are
    // linked to a class. For the rest, lumo_dispobj_get_as3_object makes a wrapper when one is
    // asked for.
    if (node->flags_c & LUMO_NODE_C_NAMED) return 1;
    const CharacterDef *definition = node->definition;
    return definition != nullptr && definition->kind != LUMO_KIND_BITMAP && linked_class(player, definition) != nullptr;
}

void lumo_reserve_script_handle(Lumo *player, DisplayNode *node) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || node->script_handle != nullptr || !wants_script_object(player, node)) return;
    // A strong handle holding the VM's null value for now. lumo_alloc_script_object later sees
    // that value and knows the object is still to be made.
    node->script_handle = as3vm_handle_alloc(vm, lumo_as3_null_value(vm), 0);
    lumo_display_root_link(player, node);
}

void lumo_alloc_script_object(Lumo *player, DisplayNode *node) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || !wants_script_object(player, node)) return;
    // An object that already exists is kept, so it does no harm that lumo_first_frame_pass comes
    // by the same node more than once.
    if (node->script_handle != nullptr && *node->script_handle != lumo_as3_null_value(vm) &&
        *node->script_handle != AS3_NONE)
        return;
    struct As3Class *script_class = linked_class(player, node->definition);
    // An instance of a linked class is only allocated here; lumo_run_script_constructor runs its
    // constructor once the children are ready. A node without such a class gets its display
    // wrapper complete.
    As3Value object = script_class != nullptr ? lumo_as3_alloc_linked_instance(vm, script_class, node)
                                              : lumo_as3_construct_display_wrapper(vm, node->kind, node);
    if (object != AS3_NONE) lumo_as3_bind_display_wrapper(vm, object, node);
}

void lumo_run_script_constructor(Lumo *player, DisplayNode *node, const As3Value *arguments, int32_t count) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || !wants_script_object(player, node) || !node_has_object(node)) return;
    struct As3Class *script_class = linked_class(player, node->definition);
    if (script_class == nullptr) return;
    // Constructors nest when one creates further objects, so the previous node is kept and put
    // back rather than cleared.
    DisplayNode *previous = lumo_as3_set_constructing_node(vm, node);
    lumo_as3_run_linked_constructor(vm, script_class, *node->script_handle, arguments, count);
    lumo_as3_set_constructing_node(vm, previous);
}

void lumo_dispobj_release_strong_hold(Lumo *player, DisplayNode *node) {
    // The handle turns weak before the flag goes. From then on the script object can be collected,
    // and a detached node lives only as long as that object or a pin keeps it. Calling this on a
    // node without the hold changes nothing.
    if (node->flags_b & LUMO_NODE_B_STRONG) make_handle_weak(player, node);
    node->flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
}

As3Value lumo_dispobj_get_as3_object(Lumo *player, DisplayNode *node) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || node == nullptr) return AS3_NONE;
    // Whatever the handle holds is returned as it is, so the callers here compare the result with
    // AS3_NONE before using it.
    if (node->script_handle != nullptr) return *node->script_handle;
    if (node == &player->stage_node) return lumo_as3_get_stage_object(vm);
    if (node->flags_b & LUMO_NODE_B_STRONG) {
        As3Value object = lumo_as3_construct_display_wrapper(vm, node->kind, node);
        if (object != AS3_NONE) lumo_as3_bind_display_wrapper(vm, object, node);
        return object;
    }
    // Holds the node while its wrapper is being made: it has no live object yet, so a reclaim
    // during that time could free it. The hold is taken off again because nothing will construct
    // this node later.
    node->flags_b |= LUMO_NODE_B_STRONG;
    As3Value object = lumo_as3_construct_display_wrapper(vm, node->kind, node);
    if (object != AS3_NONE) lumo_as3_bind_display_wrapper(vm, object, node);
    node->flags_b &= (uint8_t)~LUMO_NODE_B_STRONG;
    release_handle(player, &node->script_handle);
    if (object != AS3_NONE) {
        // A weak handle replaces whatever was there, so the node does not keep its own script
        // object alive. Queueing it lets the collector notice when that object dies.
        node->script_handle = as3vm_handle_alloc(vm, object, 1);
        lumo_display_root_link(player, node);
    }
    return object;
}

void lumo_bind_instance_name(Lumo *player, DisplayNode *node) {
    As3Vm *vm = player->vm;
    if (vm == nullptr || !(node->flags_c & LUMO_NODE_C_NAMED) || node->name == nullptr || node->parent == nullptr ||
        !node_has_object(node))
        return;
    // A parent without a script object gets one made here, because the property needs an object to
    // be set on.
    As3Value parent_object = lumo_dispobj_get_as3_object(player, node->parent);
    if (parent_object == AS3_NONE) return;
    lumo_as3_set_public_property(vm, parent_object, node->name, *node->script_handle);
}

void lumo_first_frame_pass(Lumo *player, DisplayNode *node, int32_t added_pending) {
    if (node->kind == LUMO_KIND_MOVIE_CLIP && node->first_command != nullptr) {
        struct As3Class *script_class = linked_class(player, node->definition);
        if (script_class == nullptr || player->vm == nullptr || lumo_as3_class_is_movie_clip(player->vm, script_class))
            node->flags_e |= LUMO_NODE_E_MOVIE_CLIP;
        else
            node->flags_e &= (uint8_t)~LUMO_NODE_E_MOVIE_CLIP;
        // Runs the commands of frame 1 first, so that the children exist before the loop below
        // goes through them.
        lumo_run_frame_commands(player, node, 1, added_pending);
    }
    // Comes before the children are visited, because they write their instance names as properties
    // of this object.
    lumo_alloc_script_object(player, node);
    for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling) {
        // The states of a button had their first frame when the button was built, so it is not
        // entered again. What is left is to make it known to its parent under its name.
        if (child->kind == LUMO_KIND_SIMPLE_BUTTON) {
            if (player->vm != nullptr && (child->flags_c & LUMO_NODE_C_NAMED) && child->name != nullptr &&
                node_has_object(child)) {
                As3Value parent_object = lumo_dispobj_get_as3_object(player, node);
                if (parent_object != AS3_NONE)
                    lumo_as3_set_public_property(player->vm, parent_object, child->name, *child->script_handle);
            }
        } else {
            lumo_first_frame_pass(player, child, added_pending);
        }
    }
    lumo_bind_instance_name(player, node);
    if (added_pending) node->flags_c |= LUMO_NODE_C_ADDED_PENDING;
    else node->flags_c &= (uint8_t)~LUMO_NODE_C_ADDED_PENDING;
}

void lumo_construct_children(Lumo *player, DisplayNode *node, int32_t top_is_stage) {
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
        // The states are on no child list, so they are constructed through the slots.
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS && slot < node->depth_table_size; slot++)
            if (node->depth_table[slot] != nullptr)
                lumo_construct_dispobj(player, node->depth_table[slot], top_is_stage);
        return;
    }
    DisplayNode *child = node->first_child;
    while (child != nullptr) {
        pin(child);
        lumo_construct_dispobj(player, child, top_is_stage);
        // Read after the child's constructor has run, not before, so that a sibling inserted
        // directly behind the child is constructed as well. The pin keeps the child there to be
        // asked.
        DisplayNode *next = child->next_sibling;
        unpin(child);
        child = next;
    }
}

void lumo_construct_dispobj(Lumo *player, DisplayNode *node, int32_t top_is_stage) {
    // Construction goes from the leaves up: when a node's constructor runs, its children are
    // finished. The strong hold tests whether the node itself is still to be done, and releasing
    // it makes a second visit harmless.
    lumo_construct_children(player, node, top_is_stage);
    if (!(node->flags_b & LUMO_NODE_B_STRONG)) return;
    lumo_run_script_constructor(player, node, nullptr, 0);
    lumo_dispobj_release_strong_hold(player, node);
    // Sent after the constructor, so listeners registered in it hear the event.
    if (node->flags_c & LUMO_NODE_C_ADDED_PENDING) lumo_send_added_events(player, node, top_is_stage);
}

// ---- added and removed events ----

void lumo_send_added_events(Lumo *player, DisplayNode *node, int32_t also_added_to_stage) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return;
    // Cleared before the dispatch, so a listener that starts another round of construction does
    // not cause the event to be sent twice.
    node->flags_c &= (uint8_t)~LUMO_NODE_C_ADDED_PENDING;
    pin(node);
    lumo_dispatch_event(vm, node, LUMO_EVENT_ADDED, 1);
    // Whether the node is on the stage is asked after the first event, since one of its listeners
    // may have removed it.
    if (also_added_to_stage && lumo_dispobj_on_stage(player, node))
        lumo_dispatch_event(vm, node, LUMO_EVENT_ADDED_TO_STAGE, 0);
    unpin(node);
}

// Pre-order over the descendants (not the button state objects); each child and its next sibling stay
// pinned while the child's subtree is dispatched.
static void dispatch_to_descendants(Lumo *player, DisplayNode *node, int32_t event_type, int32_t bubbles) {
    DisplayNode *child = node->first_child;
    while (child != nullptr) {
        DisplayNode *next = child->next_sibling;
        pin(child);
        pin(next);
        lumo_dispatch_event(player->vm, child, event_type, bubbles);
        dispatch_to_descendants(player, child, event_type, bubbles);
        unpin(next);
        // A listener may have moved the child: go on from where it stands now when it stayed in this list.
        DisplayNode *after = child->parent == node ? child->next_sibling : next;
        unpin(child);
        child = after;
    }
}

void lumo_dispatch_event_to_subtree(Lumo *player, DisplayNode *node, int32_t event_type, int32_t bubbles) {
    if (player->vm == nullptr) return;
    pin(node);
    lumo_dispatch_event(player->vm, node, event_type, bubbles);
    dispatch_to_descendants(player, node, event_type, bubbles);
    unpin(node);
}

void lumo_send_removed_events(Lumo *player, DisplayNode *node) {
    As3Vm *vm = player->vm;
    if (vm == nullptr) return;
    pin(node);
    lumo_dispatch_event(vm, node, LUMO_EVENT_REMOVED, 1);
    // Starts at the parent because the node itself may already carry the timeline-removed mark.
    // The climb stops at an ancestor that carries it; the top is then not the stage and no
    // removed-from-stage event is sent for this node.
    DisplayNode *top = node->parent;
    while (top != nullptr && top->parent != nullptr && !(top->flags_b & LUMO_NODE_B_TIMELINE_REMOVED))
        top = top->parent;
    if (top == &player->stage_node) {
        // The descendants are told only when the dispatch to the node itself returns nonzero.
        if (lumo_dispatch_event(vm, node, LUMO_EVENT_REMOVED_FROM_STAGE, 0))
            dispatch_to_descendants(player, node, LUMO_EVENT_REMOVED_FROM_STAGE, 0);
    }
    unpin(node);
}

// ---- buttons ----

int32_t lumo_button_current_state(const DisplayNode *node) {
    // Gives 1, the up state, for a disabled button and for a stored value outside 1 to 3, so slot
    // 0, the hit area, is never named as the state to show.
    if (node->kind != LUMO_KIND_SIMPLE_BUTTON || !(node->flags_a & LUMO_NODE_A_ENABLED)) return 1;
    return node->button_state >= 1 && node->button_state <= 3 ? node->button_state : 1;
}

void lumo_button_set_state(Lumo *player, DisplayNode *node, int32_t tracking_state, int32_t displayed_state) {
    // A state that is a movie clip starts again from frame 1 each time it comes up, but not when
    // the button is set to the state it is already in.
    if (displayed_state != node->button_state && displayed_state >= 1 && displayed_state <= 3 &&
        displayed_state < node->depth_table_size) {
        DisplayNode *shown = node->depth_table[displayed_state];
        if (shown != nullptr && shown->kind == LUMO_KIND_MOVIE_CLIP)
            lumo_goto_frame(player, shown, 1, 0, LUMO_GOTO_PLAY, 0);
    }
    node->tracking_state = (int8_t)tracking_state;
    // Stored without a range check; lumo_button_current_state turns values outside 1 to 3 into 1
    // when it is read.
    node->button_state = (int8_t)displayed_state;
}

DisplayNode *lumo_create_button_record_object(Lumo *player, const ButtonRecord *record, CharacterDef *owner) {
    // Character ids count within one movie, so the id is looked up in the record the button's
    // definition came from, which may be a library and not the player.
    Lumo *owner_record = definition_owner(player, owner);
    CharacterDef *definition = lumo_dictionary_lookup(owner_record, record->character_id, LUMO_KIND_NONE);
    if (definition == nullptr) return nullptr;
    // With no parent and no place command the node is created but neither placed nor run, and both
    // are finished below. Null comes back as well when the state would contain the button itself.
    DisplayNode *node = lumo_create_and_place_dispobj(player, nullptr, -1, definition, nullptr, nullptr, nullptr, 0, 0,
                                                      0, 0);
    if (node == nullptr) return nullptr;
    if (node->kind != LUMO_KIND_SIMPLE_BUTTON) {
        // The first-frame pass (which allocates the script object and binds the name as well) runs its
        // first frame now, as for an object the timeline places: a state shows its contents on the tick
        // the button appears, not one tick later. It counts as a level below the button being created.
        uint32_t outer_level = player->creation_level;
        player->creation_level = outer_level + 1;
        lumo_first_frame_pass(player, node, 0);
        player->creation_level = outer_level;
    } else {
        lumo_bind_instance_name(player, node);
    }
    // The record's own matrix and colours go on after the first frame has run, and the depth stays
    // at -1 until lumo_build_button_states assigns a slot.
    memcpy(node->matrix, record->matrix, sizeof node->matrix);
    node->cxform = record->cxform;
    node->depth = -1;
    return node;
}

// Appends a detached node to a container's child list.
static void append_child(Lumo *player, DisplayNode *parent, DisplayNode *node) {
    // Done before the parent is set, as the unlinking skips nodes that have one.
    lumo_dispobj_unlink_detached(player, node);
    lumo_dispobj_set_parent(player, node, parent);
    lumo_dispobj_link_child(parent, parent->last_child, node);
}

void lumo_build_button_states(Lumo *player, DisplayNode *node, const SimpleButtonDef *button) {
    // The table is missing when the player's limit on depth entries refused it; the button then
    // stays without states.
    if (node->depth_table_size < LUMO_BUTTON_SLOTS) return;
    // The order gives the slot numbers: 0 is the hit area, 1 up, 2 over and 3 down. The values 1
    // to 3 of button_state are these same slots.
    static const uint8_t k_state_bits[LUMO_BUTTON_SLOTS] = {LUMO_BUTTON_HIT_TEST, LUMO_BUTTON_UP, LUMO_BUTTON_OVER,
                                                            LUMO_BUTTON_DOWN};
    uint32_t record_count = button != nullptr && button->records != nullptr ? button->record_count : 0;
    for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS; slot++) {
        uint32_t count = 0;
        const ButtonRecord *only = nullptr;
        for (uint32_t i = 0; i < record_count; i++)
            if (button->records[i].states & k_state_bits[slot]) {
                count++;
                only = &button->records[i];
            }
        DisplayNode *object = nullptr;
        // A single record is shown directly. No record or several get a sprite to hold them: a
        // button without a hit record has an empty sprite in slot 0, and two records for "over"
        // become two children of the sprite in slot 2.
        if (count == 1) {
            object = lumo_create_button_record_object(player, only, (CharacterDef *)&button->head);
        } else {
            object = lumo_create_dynamic_sprite(player);
            for (uint32_t i = 0; i < record_count; i++) {
                if (!(button->records[i].states & k_state_bits[slot])) continue;
                DisplayNode *part =
                    lumo_create_button_record_object(player, &button->records[i], (CharacterDef *)&button->head);
                if (part != nullptr) append_child(player, object, part);
            }
        }
        if (object == nullptr) continue;
        // The state gets the button as its parent but joins no child list, so walks over the tree
        // have to go through the depth table to find it.
        lumo_dispobj_unlink_detached(player, object);
        lumo_dispobj_set_parent(player, object, node);
        object->depth = slot;
        object->next_sibling = nullptr;
        object->prev_sibling = nullptr;
        node->depth_table[slot] = object;
        // Marks the object as made by the button, so it is destroyed with it.
        // lumo_button_put_state_object clears the bit when a script replaces the state.
        node->flags_f |= owned_state_bit(slot);
    }
    if (button != nullptr && button->track_as_menu) node->flags_e |= LUMO_NODE_E_TRACK_AS_MENU;
}

// ---- text fields ----

TextFieldState *lumo_create_textfield_state(Lumo *player, DisplayNode *node, const lumo_char16 *text,
                                            int32_t length) {
    TextFieldState *state =
        (TextFieldState *)lumo_alloc(player, nullptr, sizeof(TextFieldState), LUMO_MEM_DISPOBJ_TEXTFIELD, LUMO_HERE);
    memset(state, 0, sizeof *state);
    state->node = node;
    // Linked before anything else is filled in, so the state belongs to the node from the start
    // and lumo_dispobj_free_data will find it.
    node->text_field = state;
    state->format.size = 12.0f;
    state->format.color = 0;
    state->format.font_name = lumo_text_default_face_name(player);
    state->background_color = 0xFFFFFF;
    state->border_color = 0;
    const EditTextDef *definition = &lumo_empty_edit_text_def;
    if (node->definition != nullptr && node->definition->kind == LUMO_KIND_EDIT_TEXT)
        definition = (const EditTextDef *)node->definition;
    int32_t html = 1;
    // An id of 0 means there is no definition from a movie; the field then keeps the defaults
    // above and gets a box of 100 by 100.
    if (definition->head.id != 0) {
        uint32_t flags = definition->flags;
        state->word_wrap = (flags & LUMO_EDIT_WORD_WRAP) != 0;
        state->multiline = (flags & LUMO_EDIT_MULTILINE) != 0;
        state->editable = (flags & LUMO_EDIT_READ_ONLY) == 0;
        if (flags & LUMO_EDIT_AUTO_SIZE) state->auto_size = LUMO_AUTOSIZE_LEFT;
        state->selectable = (flags & LUMO_EDIT_NO_SELECT) == 0;
        state->border = state->background = (flags & LUMO_EDIT_BORDER) != 0;
        state->embed_fonts = (flags & LUMO_EDIT_USE_OUTLINES) != 0;
        state->display_as_password = (flags & LUMO_EDIT_PASSWORD) != 0;
        state->max_chars = definition->max_length;
        // Sizes and margins come in twips, of which 20 make a pixel: a font height of 240 gives
        // 12.
        state->format.size = (float)definition->font_height * 0.05f;
        // Packs the three bytes as red, green and blue: 255, 128, 0 becomes 0xFF8000.
        state->format.color = ((uint32_t)definition->color[0] << 16) | ((uint32_t)definition->color[1] << 8) |
                              definition->color[2];
        state->format.left_margin = (float)definition->left_margin * 0.05f;
        state->format.right_margin = (float)definition->right_margin * 0.05f;
        state->format.leading = (float)definition->leading * 0.05f;
        state->format.align = (uint8_t)definition->alignment;
        const FontDef *font = nullptr;
        // A font named by class goes before one given by id, and the id is used only when the
        // class leads to no font. The class gives just the face name, while the id also brings
        // bold and italic.
        if (definition->font_class != nullptr) {
            CharacterDef *found = lumo_find_definition_by_class_name(player, definition->font_class);
            if (found != nullptr && found->kind == LUMO_KIND_FONT) font = (const FontDef *)found;
        }
        if (font != nullptr) {
            if (font->record.name != nullptr) state->format.font_name = lumo_text_face_name(player, font->record.name);
        } else if (definition->font_id != 0) {
            Lumo *owner = definition_owner(player, &definition->head);
            const FontDef *by_id = (const FontDef *)lumo_dictionary_lookup(owner, definition->font_id, LUMO_KIND_FONT);
            if (by_id != nullptr) {
                if (by_id->record.name != nullptr)
                    state->format.font_name = lumo_text_face_name(player, by_id->record.name);
                state->format.bold = by_id->record.bold;
                state->format.italic = by_id->record.italic;
            }
        }
        state->bounds[0] = definition->bounds[0];
        state->bounds[1] = definition->bounds[1];
        // The definition holds two corners, and the state holds the first corner and the size in
        // elements 4 and 5: from 10 to 110 gives a width of 100.
        state->bounds[4] = definition->bounds[2] - definition->bounds[0];
        state->bounds[5] = definition->bounds[3] - definition->bounds[1];
        state->from_definition = 1;
        html = (flags & LUMO_EDIT_HTML) != 0;
    } else {
        state->bounds[4] = 100.0f;
        state->bounds[5] = 100.0f;
        state->selectable = 1;
    }
    state->single_line = !state->multiline;
    state->edit.single_line = state->single_line;
    // The width as laid out before any automatic sizing; lumo_apply_place_command works out the
    // anchor of right-aligned and centred fields from it.
    state->layout_width = state->bounds[4];
    // Comes last, because the text is set on a state whose format, flags and box must already be
    // in place.
    if (text != nullptr && length > 0) {
        if (html) lumo_textfield_set_html_text(player, state, text, length);
        else lumo_textfield_set_text(player, state, text, length, 0);
    }
    return state;
}

// ---- the readable dump ----

// The length counts every byte of the text, also past the buffer: 64 bits, as a large tree's text can pass
// what 32 bits hold. The answer of the dump saturates at the largest 32-bit length.
typedef struct DumpWriter {
    // May be null, in which case the text is only measured.
    char *buffer;
    int32_t capacity;
    int64_t length;
} DumpWriter;

static void dump_text(DumpWriter *w, const char *text, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        // One byte is kept free for the terminator. The length goes on counting past the end, so
        // the caller learns how much room the full text needs.
        if (w->buffer != nullptr && w->length + 1 < w->capacity) w->buffer[w->length] = text[i];
        w->length++;
    }
    // With a capacity of 8 and 20 bytes of text, seven bytes are kept, the zero goes to index 7
    // and the length says 20.
    if (w->buffer != nullptr && w->capacity > 0) w->buffer[LUMO_MIN(w->length, (int64_t)w->capacity - 1)] = 0;
}

static void dump_printf(DumpWriter *w, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int32_t n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, so the count is held to the 255
    // bytes that fit in the line.
    dump_text(w, line, LUMO_MIN(n, (int32_t)sizeof line - 1));
}

static const char *kind_name(const DisplayNode *node) {
    switch (node->kind) {
    case LUMO_KIND_SHAPE: return "Shape";
    case LUMO_KIND_MORPH_SHAPE: return "MorphShape";
    case LUMO_KIND_MOVIE_CLIP: return (node->flags_e & LUMO_NODE_E_MOVIE_CLIP) ? "MovieClip" : "Sprite";
    case LUMO_KIND_BITMAP: return "Bitmap";
    case LUMO_KIND_SIMPLE_TEXT: return "StaticText";
    case LUMO_KIND_EDIT_TEXT: return "TextField";
    case LUMO_KIND_SIMPLE_BUTTON: return "Button";
    default: return "Node";
    }
}

// Numbers with at most four decimals and no trailing zeros.
static void dump_number(DumpWriter *w, float value) {
    // Large enough for any float: the largest has 39 digits before the point, and sign, point,
    // four decimals and terminator bring it to 46 bytes.
    char text[48];
    snprintf(text, sizeof text, "%.4f", (double)value);
    // There is a point in every finite number, so the zeros taken off are decimals: 1.5000 becomes
    // 1.5 and 100.0000 becomes 100. A tiny negative value is first printed as -0.0000, is cut down
    // to -0 and ends as 0.
    char *end = text + strlen(text);
    while (end > text && end[-1] == '0') *--end = 0;
    if (end > text && end[-1] == '.') *--end = 0;
    if (strcmp(text, "-0") == 0) strcpy(text, "0");
    dump_text(w, text, (int32_t)strlen(text));
}

// Writes one line for the node, giving only what differs from the defaults, so an untouched object
// shows just its depth or label and its kind. An explicit label takes the place of the depth.
static void dump_node_line(Lumo *player, DumpWriter *w, const DisplayNode *node, int32_t level, const char *label) {
    for (int32_t i = 0; i < level; i++) dump_text(w, "  ", 2);
    int32_t stage = node == &player->stage_node;
    if (stage) dump_text(w, "stage", 5);
    else if (label != nullptr) dump_printf(w, "%s ", label);
    else if (node->depth >= 0) dump_printf(w, "%d: ", node->depth);
    else dump_text(w, "-: ", 3);
    if (!stage) dump_text(w, kind_name(node), (int32_t)strlen(kind_name(node)));
    if (node->definition != nullptr && node->definition->id != 0) dump_printf(w, " #%d", (int32_t)node->definition->id);
    if (node->name != nullptr) {
        char name[64];
        int32_t n = 0;
        // Names are cut at 63 characters, and anything outside printable ASCII shows as a question
        // mark, so the dump stays plain text with one node on each line.
        for (const lumo_char16 *p = node->name; *p && n < (int32_t)sizeof name - 1; p++)
            name[n++] = *p >= 32 && *p < 127 ? (char)*p : '?';
        name[n] = 0;
        dump_printf(w, " \"%s\"", name);
    }
    const float *m = node->matrix;
    if (m[4] != 0.0f || m[5] != 0.0f) {
        dump_text(w, " at ", 4);
        dump_number(w, m[4]);
        dump_text(w, ",", 1);
        dump_number(w, m[5]);
    }
    if (m[0] != 1.0f || m[1] != 0.0f || m[2] != 0.0f || m[3] != 1.0f) {
        dump_text(w, " matrix ", 8);
        for (int32_t i = 0; i < 4; i++) {
            if (i > 0) dump_text(w, ",", 1);
            dump_number(w, m[i]);
        }
    }
    const Cxform *cx = &node->cxform;
    if (cx->mult[0] != 1.0f || cx->mult[1] != 1.0f || cx->mult[2] != 1.0f || cx->mult[3] != 1.0f || cx->add[0] != 0 ||
        cx->add[1] != 0 || cx->add[2] != 0 || cx->add[3] != 0) {
        dump_text(w, " cxform ", 8);
        for (int32_t i = 0; i < 4; i++) {
            if (i > 0) dump_text(w, ",", 1);
            dump_number(w, cx->mult[i]);
        }
        dump_printf(w, "+%d,%d,%d,%d", cx->add[0], cx->add[1], cx->add[2], cx->add[3]);
    }
    if (node->ratio != 0.0f) {
        dump_text(w, " ratio ", 7);
        dump_number(w, node->ratio);
    }
    if (node->clip_depth >= 0) dump_printf(w, " clip %d", node->clip_depth);
    if (node->blend_mode != 0) dump_printf(w, " blend %d", node->blend_mode);
    if (node->filter_count != 0) dump_printf(w, " filters %d", node->filter_count);
    if (node->kind == LUMO_KIND_MOVIE_CLIP && node->definition != nullptr && !stage) {
        uint32_t total = ((const MovieClipDef *)node->definition)->frame_count;
        dump_printf(w, " frame %u/%u", node->current_frame, total);
        // Both words have the same length with their leading space, so one count of 8 serves for
        // either.
        dump_text(w, (node->flags_c & LUMO_NODE_C_PLAYING) ? " playing" : " stopped", 8);
    }
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
        static const char *const k_states[] = {"up", "up", "over", "down"};
        int32_t state = lumo_button_current_state(node);
        dump_printf(w, " state %s", k_states[state & 3]);
    }
    if (!(node->flags_c & LUMO_NODE_C_VISIBLE)) dump_text(w, " hidden", 7);
    if (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED) dump_text(w, " removed", 8);
    dump_text(w, "\n", 1);
}

static void dump_tree(Lumo *player, DumpWriter *w, const DisplayNode *node, int32_t level, const char *label) {
    dump_node_line(player, w, node, level, label);
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
        static const char *const k_slots[LUMO_BUTTON_SLOTS] = {"[hit]", "[up]", "[over]", "[down]"};
        // States are listed through the slots with their labels, since they are on no child list.
        // One object in two slots is printed twice, once under each label.
        for (int32_t slot = 0; slot < LUMO_BUTTON_SLOTS && slot < node->depth_table_size; slot++)
            if (node->depth_table[slot] != nullptr)
                dump_tree(player, w, node->depth_table[slot], level + 1, k_slots[slot]);
        return;
    }
    for (const DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling) {
        const char *child_label = child == &player->root_node ? "root" : nullptr;
        dump_tree(player, w, child, level + 1, child_label);
    }
}

int32_t lumo_debug_dump_display_tree(Lumo *player, const DisplayNode *node, int32_t with_detached, char *buffer,
                                     int32_t capacity) {
    // A negative capacity counts as 0, and so does that of a null buffer, which makes the call a
    // pure measurement.
    DumpWriter w = {buffer, buffer != nullptr ? LUMO_MAX(capacity, 0) : 0, 0};
    if (w.buffer != nullptr && w.capacity > 0) w.buffer[0] = 0;
    if (node == nullptr) node = &player->stage_node;
    const char *label = node == &player->root_node ? "root" : nullptr;
    dump_tree(player, &w, node, 0, label);
    if (with_detached && player->detached_list != nullptr) {
        dump_text(&w, "detached\n", 9);
        for (const DisplayNode *d = player->detached_list; d != nullptr; d = d->next_sibling)
            dump_tree(player, &w, d, 1, nullptr);
    }
    // The length of the whole text without its terminator. When it is not below the capacity, the
    // text in the buffer was cut short.
    return (int32_t)LUMO_MIN(w.length, (int64_t)INT32_MAX);
}

LUMO_EXPORT int32_t LumoPlayerDebugDumpDisplayList(Lumo *player, char *buffer, int32_t capacity) {
    static const char name[] = "LumoPlayerDebugDumpDisplayList";
    if (player == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_INVALID_PLAYER, "Invalid Lumo passed to %s", name);
        return 0;
    }
    // Once the claim is granted, control runs through to the release below; a return added in
    // between would leave the player claimed.
    if (!lumo_guard_claim(player, name)) return 0;
    int32_t length = player->stage_node.kind != LUMO_KIND_NONE
                         ? lumo_debug_dump_display_tree(player, nullptr, 1, buffer, capacity)
                         : 0;
    // With no display nodes set up the dump is not run, so the buffer is made an empty string
    // here.
    if (length == 0 && buffer != nullptr && capacity > 0) buffer[0] = 0;
    lumo_guard_release(player, name);
    return length;
}
