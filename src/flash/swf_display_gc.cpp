// The collector's view of the display list. Display nodes are native records: no write barrier covers
// them, so both collections treat the display trees as roots and follow the flag protocol below.
//
//   flags A bit 2  on the player's collector list (a reference held by the node changed)
//   flags A bit 3  visited by the running minor collection; during finalization: kept
//   flags A bit 4  visited by marking
//   flags B bit 7  remark: visit again at the next root marking
//
// A visit of a node visits its whole tree (parents, children, button states) and the nodes it links to
// (mask, masked, hit area, drop target). Walks keep their pending nodes on a small stack of their own; a
// full stack continues in a nested walk, so deep or wide trees cost C stack in blocks, not per level.
#include "as3vm_gc.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

enum { WALK_STACK = 64 };

static inline int32_t is_button(const DisplayNode *node) { return node->kind == LUMO_KIND_SIMPLE_BUTTON; }

static inline int32_t holds_object(const As3Value *handle) {
    return handle && as3_is_object(*handle) && *handle != AS3_NULL;
}

// ---------------------------------------------------------------------------------------------------------
// Plain subtree walks (children, or a button's state slots)

// Called for each node; a zero answer skips the node's descendants.
typedef int32_t (*NodeStep)(void *context, DisplayNode *node);

static void walk_subtree(DisplayNode *top, NodeStep step, void *context) {
    DisplayNode *stack[WALK_STACK];
    uint32_t count = 0;
    stack[count++] = top;
    while (count) {
        DisplayNode *node = stack[--count];
        if (!step(context, node)) continue;
        if (is_button(node)) {
            for (int32_t s = 0; s < LUMO_BUTTON_SLOTS && s < node->depth_table_size; s++) {
                DisplayNode *state = node->depth_table[s];
                if (!state) continue;
                if (count == WALK_STACK) walk_subtree(state, step, context);
                else stack[count++] = state;
            }
        } else {
            for (DisplayNode *child = node->first_child; child; child = child->next_sibling) {
                if (count == WALK_STACK) walk_subtree(child, step, context);
                else stack[count++] = child;
            }
        }
    }
}

static int32_t count_step(void *context, DisplayNode *) {
    (*(uint32_t *)context)++;
    return 1;
}

static uint32_t count_nodes(DisplayNode *top) {
    uint32_t n = 0;
    walk_subtree(top, count_step, &n);
    return n;
}

static inline int32_t has_tree(const Lumo *player) { return player->stage_node.kind != LUMO_KIND_NONE; }

// ---------------------------------------------------------------------------------------------------------
// Visits

static void visit_object_pointer(As3Vm *vm, As3SlotVisitor visitor, struct As3ObjectHeader **field) {
    if (!*field) return;
    As3Value v = as3_from_object(*field);
    visitor(vm, &v);
    *field = as3_to_object(v);
}

static inline void visit_value(As3Vm *vm, As3SlotVisitor visitor, As3Value *slot) {
    if (as3_is_object(*slot)) visitor(vm, slot);
}

// The values a node holds. The minor collection forwards every young one; marking marks the object of
// the script handle with its frame scripts and its strong listeners only while the handle holds an object.
static void visit_node_values(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *node, int32_t marking) {
    int32_t object = holds_object(node->script_handle);
    if (!marking || object) {
        if (node->script_handle) visit_value(vm, visitor, node->script_handle);
        for (FrameScriptEntry *e = node->frame_scripts; e; e = e->next)
            if (e->handle) visit_value(vm, visitor, e->handle);
        // Weak listeners survive a minor collection but not a completed marking.
        if (holds_object(node->script_handle))
            as3vm_listeners_gc_visit_object(vm, as3_to_object(*node->script_handle), visitor,
                                            marking ? AS3_LISTENERS_MARK_DIRTY : AS3_LISTENERS_WEAK_TOO);
    }
    // A script bitmap's BitmapData lives as long as its node is reached (the node's handle is weak).
    if (node->bitmap_data) visit_value(vm, visitor, node->bitmap_data);
    visit_object_pointer(vm, visitor, &node->transform_3d);
    visit_value(vm, visitor, &node->labels);
    visit_value(vm, visitor, &node->scenes);
}

typedef struct NodeStack {
    DisplayNode *items[WALK_STACK];
    uint32_t count;
} NodeStack;

static void visit_from(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *start);

static inline void push_node(As3Vm *vm, As3SlotVisitor visitor, NodeStack *s, DisplayNode *node) {
    if (!node) return;
    if (s->count == WALK_STACK) visit_from(vm, visitor, node);
    else s->items[s->count++] = node;
}

// The minor collection chains the detached tops it visits, so that its end walks their trees alone.
static inline void chain_visited_top(Lumo *player, DisplayNode *node) {
    if (node->parent || node == &player->stage_node || node == &player->root_node) return;
    node->visited_next = player->visited_detached;
    player->visited_detached = node;
}

static void visit_from(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *start) {
    int32_t marking = visitor == lumo_gc_mark_slot;
    uint8_t visited = marking ? LUMO_NODE_A_GC_MARK_HIGH : LUMO_NODE_A_GC_MARK_LOW;
    NodeStack s;
    s.count = 0;
    push_node(vm, visitor, &s, start);
    while (s.count) {
        DisplayNode *node = s.items[--s.count];
        if (node->flags_a & visited) continue;
        node->flags_a |= visited;
        if (marking) node->flags_b &= (uint8_t)~LUMO_NODE_B_GC_MARK;
        else if (vm->gc.in_tenure) chain_visited_top(vm->player, node);
        visit_node_values(vm, visitor, node, marking);
        // Marking leaves a parent alone that finalization already keeps; the minor collection one it visited.
        if (node->parent && !(node->parent->flags_a & LUMO_NODE_A_GC_MARK_LOW))
            push_node(vm, visitor, &s, node->parent);
        push_node(vm, visitor, &s, node->mask);
        push_node(vm, visitor, &s, node->masked);
        push_node(vm, visitor, &s, node->hit_area);
        push_node(vm, visitor, &s, node->drop_target);
        if (is_button(node)) {
            for (int32_t i = 0; i < LUMO_BUTTON_SLOTS && i < node->depth_table_size; i++)
                push_node(vm, visitor, &s, node->depth_table[i]);
        } else {
            for (DisplayNode *child = node->first_child; child; child = child->next_sibling)
                push_node(vm, visitor, &s, child);
        }
    }
}

void lumo_gc_visit_display_node(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *node) {
    if (node) visit_from(vm, visitor, node);
}

void lumo_display_gc_visit_references(As3Vm *vm, As3SlotVisitor visitor) {
    Lumo *player = vm->player;
    if (!has_tree(player)) return;
    DisplayNode *const refs[] = {player->under_mouse, player->previous_under_mouse, player->captured_button,
                                 player->focus, player->drag_node};
    for (uint32_t i = 0; i < LUMO_ARRAY_COUNT(refs); i++) lumo_gc_visit_display_node(vm, visitor, refs[i]);
}

void lumo_display_gc_visit_dispatcher(As3Vm *vm, As3SlotVisitor visitor, As3ObjectHeader *object) {
    DisplayNode *node = as3vm_dispatcher_node(object);
    if (node && !(node->flags_a & LUMO_NODE_A_GC_MARK_LOW)) lumo_gc_visit_display_node(vm, visitor, node);
}

// ---------------------------------------------------------------------------------------------------------
// Minor collection

void lumo_display_gc_tenure_trees(As3Vm *vm, As3SlotVisitor visitor) {
    Lumo *player = vm->player;
    if (!has_tree(player)) return;
    lumo_gc_visit_display_node(vm, visitor, &player->stage_node);
    lumo_gc_visit_display_node(vm, visitor, &player->root_node);
    // Nodes whose references changed: the tree of each is visited from its top. Parents put on the list
    // here go to its head and are not seen again by this pass; their climb continues from here.
    for (DisplayNode *node = player->collector_list; node; node = node->collector_next) {
        if (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED) continue;
        DisplayNode *top = node;
        while (top->parent && !(top->parent->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED)) {
            top = top->parent;
            lumo_display_root_link(player, top);
        }
        int32_t is_top = !top->parent || (top->flags_b & LUMO_NODE_B_TIMELINE_REMOVED);
        if (is_top && !(top->flags_a & LUMO_NODE_A_GC_MARK_LOW)) lumo_gc_visit_display_node(vm, visitor, top);
    }
}

typedef struct EndTenure {
    Lumo *player;
    uint32_t count;
} EndTenure;

// Ends the visit of one node; a listed one leaves the list. One that marking had visited already is
// remarked at the next root marking, so that what it holds now is marked too. One that marking has not
// reached is not: marking sees its new references when it gets there, and a detached node that it never
// reaches is dead, however recently it changed (making it a root would keep every object dropped between
// two cycles alive through the next one).
static int32_t end_tenure_step(void *context, DisplayNode *node) {
    EndTenure *e = (EndTenure *)context;
    e->count++;
    node->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_LOW;
    if (node->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED) {
        lumo_display_root_unlink(e->player, node);
        if (node->flags_a & LUMO_NODE_A_GC_MARK_HIGH) {
            node->flags_b |= LUMO_NODE_B_GC_MARK;
            node->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_HIGH;
        }
    }
    return 1;
}

void lumo_display_gc_end_tenure(As3Vm *vm, uint32_t *stage_nodes, uint32_t *detached_nodes) {
    Lumo *player = vm->player;
    *stage_nodes = 0;
    *detached_nodes = 0;
    if (!has_tree(player)) return;
    EndTenure e = {player, 0};
    DisplayNode *tops[2] = {&player->stage_node, &player->root_node};
    for (uint32_t i = 0; i < 2; i++) {
        e.count = 0;
        if (tops[i]->flags_a & LUMO_NODE_A_GC_MARK_LOW) walk_subtree(tops[i], end_tenure_step, &e);
        if (i == 0) *stage_nodes = e.count;
    }
    // The visited detached trees, from the chain their tops are on; only a statistics callback counts the
    // others too.
    player->tenure_detached_ended = 0;
    for (DisplayNode *top = player->visited_detached; top; top = top->visited_next) {
        player->tenure_detached_ended++;
        e.count = 0;
        walk_subtree(top, end_tenure_step, &e);
        *detached_nodes += e.count;
    }
    player->visited_detached = nullptr;
    if (vm->gc.stats_callback) {
        *detached_nodes = 0;
        for (DisplayNode *d = player->detached_list; d; d = d->next_sibling) *detached_nodes += count_nodes(d);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Marking

static int32_t remark_step(void *context, DisplayNode *node) {
    if (node->flags_b & LUMO_NODE_B_GC_MARK) lumo_gc_visit_display_node((As3Vm *)context, lumo_gc_mark_slot, node);
    return 1;
}

void lumo_display_gc_mark_trees(As3Vm *vm) {
    Lumo *player = vm->player;
    if (!has_tree(player)) return;
    DisplayNode *tops[2] = {&player->stage_node, &player->root_node};
    for (uint32_t i = 0; i < 2; i++) {
        tops[i]->flags_b |= LUMO_NODE_B_GC_MARK;
        tops[i]->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_HIGH;
    }
    for (uint32_t i = 0; i < 2; i++) {
        lumo_gc_visit_display_node(vm, lumo_gc_mark_slot, tops[i]);
        walk_subtree(tops[i], remark_step, vm);
    }
    for (DisplayNode *d = player->detached_list; d; d = d->next_sibling)
        if (!(d->flags_a & LUMO_NODE_A_GC_MARK_LOW)) walk_subtree(d, remark_step, vm);
}

// ---------------------------------------------------------------------------------------------------------
// Finalization

typedef struct Reachable {
    const As3Vm *vm;
    int32_t kept;
} Reachable;

static int32_t node_keeps_itself(const As3Vm *vm, const DisplayNode *node) {
    return (node->flags_b & LUMO_NODE_B_STRONG) || node->pin_count != 0 || (node->flags_a & LUMO_NODE_A_GC_MARK_HIGH) ||
           (holds_object(node->script_handle) && lumo_gc_is_marked(vm, as3_to_object(*node->script_handle)));
}

static int32_t reachable_step(void *context, DisplayNode *node) {
    Reachable *r = (Reachable *)context;
    if (r->kept) return 0;
    if (node_keeps_itself(r->vm, node)) r->kept = 1;
    return !r->kept;
}

int32_t lumo_gc_node_is_reachable(As3Vm *vm, DisplayNode *node) {
    Reachable r = {vm, 0};
    walk_subtree(node, reachable_step, &r);
    return r.kept;
}

static int32_t clear_marks_step(void *, DisplayNode *node) {
    node->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_HIGH;
    node->flags_b &= (uint8_t)~LUMO_NODE_B_GC_MARK;
    return 1;
}

static int32_t clear_kept_step(void *, DisplayNode *node) {
    node->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_LOW;
    return 1;
}

void lumo_display_gc_finalize(As3Vm *vm) {
    Lumo *player = vm->player;
    if (!has_tree(player)) return;
    int32_t detached = 0, kept = 0;
    DisplayNode *next = nullptr;
    for (DisplayNode *d = player->detached_list; d; d = next) {
        next = d->next_sibling;
        detached++;
        if (lumo_gc_node_is_reachable(vm, d)) {
            d->flags_a |= LUMO_NODE_A_GC_MARK_LOW;
            kept++;
            continue;
        }
        // The nodes found unreachable are destroyed by the reclaim at the end of the tick or of the host's
        // collection request, not here: the collection may run inside an allocation of code that still
        // holds a fresh detached node. They go to the head of the list, due for that reclaim.
        lumo_dispobj_make_due(player, d);
    }
    walk_subtree(&player->stage_node, clear_marks_step, nullptr);
    walk_subtree(&player->root_node, clear_marks_step, nullptr);
    for (DisplayNode *d = player->detached_list; d; d = d->next_sibling)
        if (d->flags_a & LUMO_NODE_A_GC_MARK_HIGH) walk_subtree(d, clear_marks_step, nullptr);
    LUMO_PROFILER_MESSAGE(0, "(lumo/gc) Sweep saw %d detached movies, %d reachable", detached, kept);
    for (DisplayNode *d = player->detached_list; d; d = d->next_sibling)
        if (d->flags_a & LUMO_NODE_A_GC_MARK_LOW) walk_subtree(d, clear_kept_step, nullptr);
}
