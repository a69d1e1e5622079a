// The collector's view of the display list. Display nodes are native records: no write barrier covers
// them, so both collections treat the display trees as roots and follow the flag protocol below.
//
//   flags A bit 2  on the player's collector list (a reference held by the node changed)
//   flags A bit 3  visited by the running minor collection; during finalization: kept
//   flags A bit 4  visited by marking
//   flags B bit 7  remark: visit again at the next root marking
//
// Marking's visit of a node visits its whole tree (parents, children, button states) and the nodes it
// links to (mask, masked, hit area, drop target). Walks keep their pending nodes on a small stack of their
// own; a full stack continues in a nested walk, so deep or wide trees cost C stack in blocks, not per level.
//
// A minor collection visits nodes one at a time, never a whole tree. Every store of a heap value into a node
// puts the node on the collector list, and every young object is tenured by the minor collection that
// follows, so a node off the list holds no young object: the listed nodes are the only ones whose values
// the minor collection must copy, and its display work follows what changed since the last one, not the
// size of the trees. The trees stay roots all the same: each listed node is visited wherever it hangs, and
// the nodes off the list beside it hold nothing young. A node the timeline removed heads a tree that is no
// root of its own: listed, it is visited only once the collection reaches that tree (through a listed node
// below it, its script object, a display reference of the player, or a link from a visited node); its 3D
// transform is kept either way, and its weak values are settled as weak handles are, so that no node keeps
// a young address.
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

// The values a node holds by address, outside any handle.
static void visit_node_references(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *node) {
    visit_object_pointer(vm, visitor, &node->transform_3d);
    visit_value(vm, visitor, &node->labels);
    visit_value(vm, visitor, &node->scenes);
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
    visit_node_references(vm, visitor, node);
}

typedef struct NodeStack {
    DisplayNode *items[WALK_STACK];
    uint32_t count;
} NodeStack;

// Whether a visit with this visitor is the minor collection's (one node at a time) or marking's.
static inline int32_t is_minor(const As3Vm *vm, As3SlotVisitor visitor) {
    return vm->gc.in_tenure && visitor != lumo_gc_mark_slot;
}

static void visit_from(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *start);
static void tenure_from(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *start);

static inline void push_node(As3Vm *vm, As3SlotVisitor visitor, NodeStack *s, DisplayNode *node) {
    if (!node) return;
    if (s->count == WALK_STACK) visit_from(vm, visitor, node);
    else s->items[s->count++] = node;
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
        visit_node_values(vm, visitor, node, marking);
        // Marking leaves a parent alone that finalization already keeps.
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

// The top of the node's tree for the minor collection: the nearest ancestor (or the node) that the
// timeline removed, else the end of its parent chain.
static DisplayNode *tree_top(DisplayNode *node) {
    while (node->parent && !(node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED)) node = node->parent;
    return node;
}

// A listed node the timeline removed, which the list pass leaves for the collection to reach.
static inline int32_t waits_to_be_reached(const DisplayNode *node) {
    return (node->flags_a & (LUMO_NODE_A_COLLECTOR_QUEUED | LUMO_NODE_A_GC_MARK_LOW)) == LUMO_NODE_A_COLLECTOR_QUEUED &&
           (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED);
}

static inline void push_reached(As3Vm *vm, As3SlotVisitor visitor, NodeStack *s, DisplayNode *node) {
    if (!node) return;
    DisplayNode *top = tree_top(node);
    if (!waits_to_be_reached(top)) return;
    if (s->count == WALK_STACK) tenure_from(vm, visitor, top);
    else s->items[s->count++] = top;
}

// The minor collection's visit: the node's own values, then the removed tops that the visit reaches (its
// own tree's, and those of the nodes it links to). The other nodes of those trees hold nothing young
// unless they are listed, and the listed ones are visited by the list pass.
static void tenure_from(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *start) {
    Lumo *player = vm->player;
    NodeStack s;
    s.count = 0;
    s.items[s.count++] = start;
    while (s.count) {
        DisplayNode *node = s.items[--s.count];
        if (node->flags_a & LUMO_NODE_A_GC_MARK_LOW) continue;
        node->flags_a |= LUMO_NODE_A_GC_MARK_LOW;
        node->visited_next = player->tenure_visited;
        player->tenure_visited = node;
        visit_node_values(vm, visitor, node, 0);
        push_reached(vm, visitor, &s, node);
        push_reached(vm, visitor, &s, node->mask);
        push_reached(vm, visitor, &s, node->masked);
        push_reached(vm, visitor, &s, node->hit_area);
        push_reached(vm, visitor, &s, node->drop_target);
    }
}

void lumo_gc_visit_display_node(As3Vm *vm, As3SlotVisitor visitor, DisplayNode *node) {
    if (!node) return;
    if (is_minor(vm, visitor)) tenure_from(vm, visitor, node);
    else visit_from(vm, visitor, node);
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
    for (DisplayNode *node = player->collector_list; node; node = node->collector_next) {
        if (!(node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED)) {
            tenure_from(vm, visitor, node);
            continue;
        }
        // A removed top waits to be reached; what it holds by address must not be left behind meanwhile.
        visit_node_references(vm, visitor, node);
    }
}

// The forwarded address of a young value, or the none value when the collection did not copy it; other
// values stay.
static void settle_weak_slot(As3Vm *vm, As3Value *slot) {
    As3Value v = *slot;
    if (!as3_is_object(v) || !lumo_gc_is_young(vm, as3_to_object(v))) return;
    As3ObjectHeader *h = as3_to_object(v);
    *slot = (h->gc & AS3_GC_FORWARDED) ? ((const As3Value *)h)[1] : (As3Value)AS3_NONE;
}

// A removed top that the collection did not reach: its weak values lose what the collection did not copy,
// as weak handles do.
static void settle_node(As3Vm *vm, DisplayNode *node) {
    if (node->script_handle) settle_weak_slot(vm, node->script_handle);
    if (node->bitmap_data) settle_weak_slot(vm, node->bitmap_data);
    if (holds_object(node->script_handle) && !lumo_gc_is_young(vm, as3_to_object(*node->script_handle)))
        as3vm_listeners_gc_visit_object(vm, as3_to_object(*node->script_handle), settle_weak_slot,
                                        AS3_LISTENERS_WEAK_TOO);
}

// A node that changed since marking visited it is remarked at the next root marking, and so is every node
// on its way up that marking visited: marking expands a remarked node but passes over the visited nodes
// it meets, so the path down to the changed node must be open again. One that marking has not reached is
// not: marking sees its new references when it gets there, and a detached node that it never reaches is
// dead, however recently it changed (making it a root would keep every object dropped between two cycles
// alive through the next one).
static void remark_path(DisplayNode *node) {
    for (; node; node = node->parent) {
        if (node->flags_b & LUMO_NODE_B_GC_MARK) return;
        if (node->flags_a & LUMO_NODE_A_GC_MARK_HIGH) {
            node->flags_b |= LUMO_NODE_B_GC_MARK;
            node->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_HIGH;
        }
        if (node->flags_b & LUMO_NODE_B_TIMELINE_REMOVED) return;
    }
}

void lumo_display_gc_end_tenure(As3Vm *vm, uint32_t *stage_nodes, uint32_t *detached_nodes) {
    Lumo *player = vm->player;
    *stage_nodes = 0;
    *detached_nodes = 0;
    // Every listed node leaves the list: what it held young was copied, or settled.
    while (has_tree(player) && player->collector_list) {
        DisplayNode *node = player->collector_list;
        if (!(node->flags_a & LUMO_NODE_A_GC_MARK_LOW)) settle_node(vm, node);
        lumo_display_root_unlink(player, node);
        remark_path(node);
    }
    // Then the visits end (a dispatcher's node is visited even before the player has its trees).
    player->tenure_nodes_visited = 0;
    for (DisplayNode *node = player->tenure_visited; node; node = node->visited_next) {
        node->flags_a &= (uint8_t)~LUMO_NODE_A_GC_MARK_LOW;
        player->tenure_nodes_visited++;
    }
    player->tenure_visited = nullptr;
    if (!has_tree(player)) return;
    // Every node counts the nodes below it: the stage's tree and the detached trees need no walk.
    *stage_nodes = player->stage_node.tree_nodes;
    uint32_t all = player->live_nodes + 2;
    *detached_nodes = all > *stage_nodes ? all - *stage_nodes : 0;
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
