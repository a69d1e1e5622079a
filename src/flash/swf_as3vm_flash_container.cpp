// flash.display natives of InteractiveObject and DisplayObjectContainer (the mouse and tab switches, the
// child list as script sees it, the objects under a point), of SimpleButton, and the hit-test members of
// LumoFunctions.
#include "swf_as3vm_flash_display.h"

#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_events.h"
#include "swf_as3vm_registry.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_geometry.h"
#include "swf_hittest.h"
#include "swf_playhead.h"

// Lets script read and change nodes of the display tree: their input switches, the order of their
// children, the states of buttons, and which objects lie under a point. A native takes its
// receiver from argv[0] and its arguments from argv[1] on, finds the DisplayNode behind a script
// object, which may be absent, and either stores an answer in *call->result or throws. Where a
// call can run listeners or the collector, the objects needed afterwards wait on the VM's root
// stack and are read back from there. The depth_table field serves two purposes: timeline children
// by depth in a container, state objects by slot in a button.
static inline DisplayNode *self_node(As3NativeCall *call) { return lumo_as3_node_of(call->argv[0]); }
static inline As3Value answer(As3NativeCall *call, As3Value v) { return *call->result = v; }
static inline As3Value answer_undefined(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }
static inline As3Value answer_bool(As3NativeCall *call, int32_t flag) {
    return *call->result = flag ? AS3_TRUE : AS3_FALSE;
}
static inline As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

// ---------------------------------------------------------------------------------------------------------
// Flags

static As3Value get_flag(As3NativeCall *call, size_t offset, uint8_t bit) {
    // The flag is found by byte offset, so one function serves flags_a and flags_d alike. An
    // object without a node reads as false.
    DisplayNode *node = self_node(call);
    return answer_bool(call, node && (((const uint8_t *)node)[offset] & bit));
}

// Sets a Boolean node flag (removed nodes are left alone); 1 when the stored value changed.
static int32_t set_flag(As3NativeCall *call, size_t offset, uint8_t bit, int32_t *failed) {
    // The return value 0 covers three cases: bad arguments, a missing or removed node, and a value
    // that was already stored. Only failed tells the first from the others, so callers must test
    // it before they answer.
    uint32_t on = 0;
    *failed = 0;
    if (as3vm_parse_args(call, "b", &on)) {
        type_error(call);
        *failed = 1;
        return 0;
    }
    // The result is set before the node is looked at, so that set_plain_flag can return
    // *call->result on the paths that do nothing as well.
    answer_undefined(call);
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return 0;
    uint8_t *flags = (uint8_t *)node + offset;
    // The whole byte is compared, but only the one bit can differ. With flags 5 and bit 4,
    // switching on leaves 5 and gives 0, while switching off leaves 1 and gives 1.
    uint8_t before = *flags;
    *flags = on ? (uint8_t)(*flags | bit) : (uint8_t)(*flags & ~bit);
    return *flags != before;
}

static As3Value set_plain_flag(As3NativeCall *call, size_t offset, uint8_t bit) {
    int32_t failed;
    set_flag(call, offset, bit, &failed);
    // set_flag has already raised the TypeError on failure, so the none value is all that is left
    // to return.
    return failed ? (As3Value)AS3_NONE : *call->result;
}

// The change events of the tab switches: bubbling plain Events to the node itself.
static void send_change(As3NativeCall *call, int32_t event_type) {
    DisplayNode *node = self_node(call);
    if (node) lumo_dispatch_event(call->vm, node, event_type, 1);
}

// The field must be a single byte: get_flag and set_flag read and write exactly one uint8_t at
// this offset.
#define NODE_FLAG(field) offsetof(DisplayNode, field)

AS3_NATIVE(as3_InteractiveObject_get_doubleClickEnabled) {
    return get_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_DOUBLE_CLICK);
}
AS3_NATIVE(as3_InteractiveObject_set_doubleClickEnabled) {
    return set_plain_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_DOUBLE_CLICK);
}
AS3_NATIVE(as3_InteractiveObject_get_mouseEnabled) {
    return get_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_MOUSE_ENABLED);
}
AS3_NATIVE(as3_InteractiveObject_set_mouseEnabled) {
    return set_plain_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_MOUSE_ENABLED);
}
AS3_NATIVE(as3_InteractiveObject_get_tabEnabled) { return get_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_TAB_ENABLED); }

AS3_NATIVE(as3_InteractiveObject_set_tabEnabled) {
    DisplayNode *node = self_node(call);
    int32_t failed;
    // set_flag leaves a removed node alone but still reports success, hence the separate test for
    // removal before the next flag is written.
    int32_t changed = set_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_TAB_ENABLED, &failed);
    if (failed) return AS3_NONE;
    // Records that script has assigned tabEnabled at all, even when the value stays the same. It
    // is set before the event goes out, so a listener finds both flags up to date.
    if (node && !lumo_node_removed(node)) node->flags_a |= LUMO_NODE_A_TAB_ENABLED_SET;
    if (changed) send_change(call, AS3_EVENT_TAB_ENABLED_CHANGE);
    return answer_undefined(call);
}

AS3_NATIVE(as3_InteractiveObject_get_tabIndex) {
    DisplayNode *node = self_node(call);
    // -1 is also the answer for an object without a node.
    return answer(call, lumo_make_int(call->vm, node ? node->tab_index : -1));
}

AS3_NATIVE(as3_InteractiveObject_set_tabIndex) {
    int32_t index = 0;
    if (as3vm_parse_args(call, "d", &index)) return type_error(call);
    DisplayNode *node = self_node(call);
    // Assigning the index already held sends no event. Otherwise the new index is stored first, so
    // a listener that reads tabIndex gets the new value.
    if (node && !lumo_node_removed(node) && node->tab_index != index) {
        node->tab_index = index;
        send_change(call, AS3_EVENT_TAB_INDEX_CHANGE);
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObjectContainer_get_mouseChildren) {
    return get_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_MOUSE_CHILDREN);
}
AS3_NATIVE(as3_DisplayObjectContainer_set_mouseChildren) {
    return set_plain_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_MOUSE_CHILDREN);
}
AS3_NATIVE(as3_DisplayObjectContainer_get_tabChildren) {
    return get_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_TAB_CHILDREN);
}

AS3_NATIVE(as3_DisplayObjectContainer_set_tabChildren) {
    int32_t failed;
    // The event depends on a real change: assigning the value already held, or assigning to a
    // removed node, gives 0 and stays silent.
    int32_t changed = set_flag(call, NODE_FLAG(flags_d), LUMO_NODE_D_TAB_CHILDREN, &failed);
    if (failed) return AS3_NONE;
    if (changed) send_change(call, AS3_EVENT_TAB_CHILDREN_CHANGE);
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// The child list

// A child of this node that script may rearrange: its parent is this node and the timeline has not
// removed it.
static inline int32_t own_live_child(const DisplayNode *parent, const DisplayNode *child) {
    // Null is accepted for either node and gives 0, so callers can pass the results of their
    // lookups straight in.
    return parent && child && child->parent == parent && !lumo_node_removed(child);
}

AS3_NATIVE(as3_DisplayObjectContainer_get_numChildren) {
    DisplayNode *node = self_node(call);
    return answer(call, lumo_make_int(call->vm, node ? (int32_t)node->child_count : 0));
}

AS3_NATIVE(as3_DisplayObjectContainer_getChildAt) {
    int32_t index = 0;
    if (as3vm_parse_args(call, "d", &index)) return type_error(call);
    DisplayNode *child = lumo_dispobj_child_at(self_node(call), index);
    if (!child) return type_error(call);
    return answer(call, lumo_as3_object_of_node(call->vm, child));
}

AS3_NATIVE(as3_DisplayObjectContainer_getChildIndex) {
    As3Value child = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.display_object, &child)) return type_error(call);
    int32_t index = lumo_dispobj_child_index(self_node(call), lumo_as3_node_of(child));
    // A negative index means that the object is not a child of this container, which script sees
    // as an error and not as -1.
    if (index < 0) return type_error(call);
    return answer(call, lumo_make_int(call->vm, index));
}

AS3_NATIVE(as3_DisplayObjectContainer_getChildByName) {
    As3Value name = 0;
    if (as3vm_parse_args(call, "s", &name)) return type_error(call);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(name, &length);
    DisplayNode *node = self_node(call);
    // Only direct children are searched, in list order, and the first match wins.
    for (DisplayNode *c = node ? node->first_child : nullptr; c; c = c->next_sibling) {
        // A child without a name is passed over even when the text sought is empty; a child whose
        // name is an empty text does match that.
        if (!c->name) continue;
        // Counts the name's units but stops one past the wanted length, so a long name is not
        // scanned to its end. Seeking a text of 2 units, a name of 3 or more stops at n = 3 and
        // fails the test, and a name of 1 stops at 1. The bytes are compared only when the lengths
        // agree, which keeps memcmp inside both texts.
        int32_t n = 0;
        while (c->name[n] && n <= length) n++;
        if (n == length && (length == 0 || memcmp(c->name, units, (size_t)length * 2) == 0))
            return answer(call, lumo_as3_object_of_node(call->vm, c));
    }
    return answer(call, AS3_NULL);
}

AS3_NATIVE(as3_DisplayObjectContainer_contains) {
    As3Value child = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.display_object, &child)) return type_error(call);
    DisplayNode *node = self_node(call);
    // The climb starts at the child itself, so a container contains itself. It ends at a node
    // without a parent, and a receiver without a node contains nothing.
    for (DisplayNode *p = lumo_as3_node_of(child); p && node; p = p->parent)
        if (p == node) return answer_bool(call, 1);
    return answer_bool(call, 0);
}

// addChild and addChildAt (index -1 appends).
static As3Value add_child(As3NativeCall *call, int32_t index) {
    As3Vm *vm = call->vm;
    As3Value child = call->argv[1];
    // The callers parse the argument only as some object, so the check for a display object is
    // made here.
    if (!as3vm_class_inherits(child, vm->well_known.display_object)) return type_error(call);
    DisplayNode *c = lumo_as3_node_of(child);
    // An object without a node, or one the timeline has removed, is handed back as if added, with
    // the tree unchanged. This comes before the index check, so such a child never leads to the
    // ArgumentError.
    if (!c || lumo_node_removed(c)) return answer(call, child);
    if (index < -1) return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    // Adding can run listeners and with them the collector, so the child is rooted for the call
    // and its value is taken from the slot afterwards. The root stack goes back to its old top
    // before the throw below, so both exits leave it balanced.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, child);
    DisplayNode *node = self_node(call);
    // A receiver without a node and an add that the player refuses both give 0 and end in the same
    // ArgumentError.
    int32_t added = node && lumo_add_child_at(vm->player, node, index, c);
    As3Value kept = slot[0];
    vm->root_top = slot;
    if (!added) return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    return answer(call, kept);
}

AS3_NATIVE(as3_DisplayObjectContainer_addChild) {
    As3Value child = 0;
    if (as3vm_parse_args(call, "o", &child)) return type_error(call);
    return add_child(call, -1);
}

AS3_NATIVE(as3_DisplayObjectContainer_addChildAt) {
    As3Value child = 0;
    int32_t index = 0;
    if (as3vm_parse_args(call, "od", &child, &index)) return type_error(call);
    // A negative index is refused before anything changes.
    if (index < 0) {
        // add_child would take -1 as a request to append, so it must not get that far. The type is
        // still checked first: a wrong object with a negative index gives a TypeError, as it does
        // with a valid index.
        if (!as3vm_class_inherits(call->argv[1], call->vm->well_known.display_object)) return type_error(call);
        return as3vm_throw_error(call->vm, AS3_ARGUMENT_ERROR);
    }
    return add_child(call, index);
}

static void remove_child_node(As3Vm *vm, DisplayNode *child) { lumo_remove_dispobj(vm->player, child, 1, 0, 0); }

AS3_NATIVE(as3_DisplayObjectContainer_removeChild) {
    As3Value child = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.display_object, &child)) return type_error(call);
    DisplayNode *c = lumo_as3_node_of(child);
    // A child of another parent is refused, and so is one that the timeline has already removed.
    if (!own_live_child(self_node(call), c)) return type_error(call);
    remove_child_node(call->vm, c);
    // The removed listeners may have run the collector: the argument slot holds the child as it is now.
    return answer(call, call->argv[1]);
}

AS3_NATIVE(as3_DisplayObjectContainer_removeChildAt) {
    As3Vm *vm = call->vm;
    int32_t index = 0;
    if (as3vm_parse_args(call, "d", &index)) return type_error(call);
    DisplayNode *c = lumo_dispobj_child_at(self_node(call), index);
    if (!c) return type_error(call);
    // The only argument here is an index, so no argument slot keeps the child's script object
    // alive as in removeChild. It is rooted by hand and read back after the removal, which may
    // have run the collector.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_as3_object_of_node(vm, c));
    remove_child_node(vm, c);
    As3Value removed = slot[0];
    vm->root_top = slot;
    return answer(call, removed);
}

// A child moved by script leaves the timeline's depth table.
static void leave_depth_table(DisplayNode *parent, DisplayNode *child) {
    // The entry is cleared only if it still holds this very child, since another node may occupy
    // that depth by now. A depth outside the table, including -1 from an earlier call, is skipped.
    if (child->depth >= 0 && child->depth < parent->depth_table_size && parent->depth_table[child->depth] == child)
        parent->depth_table[child->depth] = nullptr;
    // -1 marks the child as having no timeline depth, which makes a repeated call harmless.
    child->depth = -1;
}

// Moves the child to follow the element (null: to the head).
static void move_after(DisplayNode *parent, DisplayNode *after, DisplayNode *child) {
    // The element must be another child of the same parent, never the child being moved, because
    // the child is out of the list by the time the element is used. Callers find it before the
    // move, while the indices still count the child.
    lumo_dispobj_unlink_child(parent, child);
    lumo_dispobj_link_child(parent, after, child);
}

AS3_NATIVE(as3_DisplayObjectContainer_setChildIndex) {
    As3Value child = 0;
    int32_t index = 0;
    if (as3vm_parse_args(call, "Od", call->vm->well_known.display_object, &child, &index)) return type_error(call);
    DisplayNode *node = self_node(call), *c = lumo_as3_node_of(child);
    if (index < 0 || !own_live_child(node, c)) return type_error(call);
    lumo_display_root_link(call->vm->player, node);
    leave_depth_table(node, c);
    if ((uint32_t)index >= node->child_count) return type_error(call);
    // The child ends at the index: after the element now there when it moves back, after the one before
    // it when it moves forward.
    int32_t from = lumo_dispobj_child_index(node, c);
    // A child that is already in place needs no relinking, but it has left the depth table by now.
    // This exit also guarantees that the element chosen below is never the child itself.
    if (from == index) return answer_undefined(call);
    // With children A B C D, moving A from 0 to 2 puts it after C, the element now at 2, and gives
    // B C A D. Moving D from 3 to 1 puts it after A, the element at 0, and gives A D B C.
    move_after(node, index == 0 ? nullptr : lumo_dispobj_child_at(node, from < index ? index : index - 1), c);
    return answer_undefined(call);
}

static void swap_children(DisplayNode *parent, DisplayNode *a, DisplayNode *b) {
    // Swapping a child with itself returns before the depth table is touched, so it stays under
    // the timeline's control.
    if (a == b) return;
    leave_depth_table(parent, a);
    leave_depth_table(parent, b);
    // If b stands directly before a, the two names are exchanged, so that the adjacent case below
    // has only one order to handle.
    if (b->next_sibling == a) {
        DisplayNode *t = a;
        a = b;
        b = t;
    }
    // Neighbours need their own path: a would be its own anchor, as b's predecessor, after both
    // were unlinked. Moving b alone is enough: P A B Q becomes P B A Q. If a is the head, its
    // predecessor is null and b becomes the head.
    if (a->next_sibling == b) {
        // Adjacent: b takes a's place.
        move_after(parent, a->prev_sibling, b);
        return;
    }
    // Both anchors are taken while the list is whole, since unlinking changes the neighbours.
    // Swapping A and C in A B C D gives the anchors null and B; unlinking leaves B D, linking C at
    // the head gives C B D, and linking A after B gives C B A D.
    DisplayNode *before_a = a->prev_sibling, *before_b = b->prev_sibling;
    lumo_dispobj_unlink_child(parent, a);
    lumo_dispobj_unlink_child(parent, b);
    // b goes where a was, then a where b was (b's old predecessor is never a: they are not adjacent).
    lumo_dispobj_link_child(parent, before_a, b);
    lumo_dispobj_link_child(parent, before_b, a);
}

AS3_NATIVE(as3_DisplayObjectContainer_swapChildren) {
    As3Vm *vm = call->vm;
    As3Value first = 0, second = 0;
    if (as3vm_parse_args(call, "OO", vm->well_known.display_object, &first, vm->well_known.display_object, &second))
        return type_error(call);
    DisplayNode *node = self_node(call), *a = lumo_as3_node_of(first), *b = lumo_as3_node_of(second);
    // Both children are checked before either is touched, so a refused swap leaves the list and
    // the depth table as they were.
    if (!own_live_child(node, a) || !own_live_child(node, b)) return type_error(call);
    swap_children(node, a, b);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObjectContainer_swapChildrenAt) {
    int32_t i = 0, j = 0;
    if (as3vm_parse_args(call, "dd", &i, &j)) return type_error(call);
    if (i > j) {
        int32_t t = i;
        i = j;
        j = t;
    }
    if (i == j) return answer_undefined(call);
    DisplayNode *node = self_node(call);
    DisplayNode *a = lumo_dispobj_child_at(node, i), *b = lumo_dispobj_child_at(node, j);
    if (!a || !b) return type_error(call);
    swap_children(node, a, b);
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// Objects under a point

// Whether the node's own content (not its children) covers the stage point under its world matrix.
static int32_t content_hit(Lumo *player, DisplayNode *node, const float *world, float x, float y) {
    float lx, ly;
    // The boxes below are in the node's own coordinates, so the point is taken back through the
    // world matrix once for all of them. The shape test is given the stage point and the matrix
    // instead and does not use lx and ly.
    lumo_untransform_point(&lx, &ly, world, x, y);
    switch (node->kind) {
    case LUMO_KIND_SHAPE:
        return node->definition && lumo_hit_test_shape(player, world, (const ShapeDef *)node->definition, x, y, 0);
    case LUMO_KIND_BITMAP: {
        // The rectangle of the image it shows, as it is drawn: a substituted texture, a script's
        // BitmapData or its own definition; nothing without an image.
        float box[4];
        if (!lumo_bitmap_node_rect(player, node, box)) return 0;
        // The image is taken to start at the node's origin, so only the far corner of the box is
        // read. The edges count as hits: with a far corner of 100, 50 the point 100, 50 is inside
        // and 101, 50 is not.
        return lx >= 0 && ly >= 0 && lx <= box[2] && ly <= box[3];
    }
    case LUMO_KIND_EDIT_TEXT: {
        if (!node->text_field) return 0;
        float box[4];
        // A field's bounds need not start at the origin, so all four sides are compared, unlike
        // for a bitmap.
        lumo_textfield_bounds(node->text_field, box);
        return lx >= box[0] && lx <= box[2] && ly >= box[1] && ly <= box[3];
    }
    case LUMO_KIND_SIMPLE_TEXT: {
        const SimpleTextDef *t = (const SimpleTextDef *)node->definition;
        return t && lx >= t->bounds[0] && lx <= t->bounds[2] && ly >= t->bounds[1] && ly <= t->bounds[3];
    }
    default:
        // Other kinds have no content of their own here. Their runtime drawing is tested by the
        // caller, and their children are visited by the walk.
        return 0;
    }
}

// A pending level of the walk: the matrix that the children of a node are placed under.
typedef struct UnderPointLevel {
    float matrix[6];
} UnderPointLevel;

// Walks the container's subtree back to front, parents before their children, appending the objects hit
// to the Array on top of the root stack. The walk keeps one matrix per level in a block of its own, so a
// tree as deep as script builds it costs no machine stack.
static void collect_objects_under_point(As3Vm *vm, const float *parent_matrix, DisplayNode *container, float x,
                                        float y, uint32_t mask) {
    Lumo *player = vm->player;
    uint32_t capacity = 16, depth = 0;
    UnderPointLevel *levels = (UnderPointLevel *)lumo_alloc(player, player, capacity * sizeof *levels,
                                                             LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
    // Throughout the walk, levels[depth] holds the matrix that the current child and its siblings
    // are placed under. Level 0 is the container's world matrix.
    memcpy(levels[0].matrix, parent_matrix, sizeof levels[0].matrix);
    // The slot is kept rather than the Array itself: making script objects and appending can run
    // the collector, so the Array is read through the slot for each append.
    As3Value *array_slot = vm->root_top - 1;
    DisplayNode *child = container->first_child;
    while (child) {
        float world[6];
        lumo_matrix_concat(world, levels[depth].matrix, child->matrix);
        // One shared bit is enough to leave out the node and everything below it. Properties 6
        // with mask 2 share bit 2 and are skipped; properties 4 with mask 2 share none and are
        // entered.
        int32_t enter = (((child->flags_b & LUMO_NODE_B_HITTEST_MASK) >> LUMO_NODE_B_HITTEST_SHIFT) & mask) == 0;
        if (enter && (child->flags_a & LUMO_NODE_A_SCROLL_RECT)) {
            float lx, ly;
            lumo_untransform_point(&lx, &ly, world, x, y);
            const float *r = child->scroll_rect;
            // The visible window of a scroll rectangle runs from the node's origin to r[2], r[3],
            // whatever its scroll offset. A point outside it can hit nothing in the subtree, so
            // the whole subtree is skipped.
            if (lx < 0 || lx > r[2] || ly < 0 || ly > r[3]) {
                enter = 0;
            } else {
                // Inside the window the content is moved by minus the offset. With the rectangle
                // 10, 20, 100, 50, the node's point 5, 5 passes the window test and falls on
                // content point 15, 25. The shifted matrix serves both the node's own content and
                // its children. The call relies on lumo_matrix_concat allowing its output to be
                // one of its inputs.
                float shift[6] = {1, 0, 0, 1, -r[0], -r[1]};
                lumo_matrix_concat(world, world, shift);
            }
        }
        if (enter) {
            int32_t hit = content_hit(player, child, world, x, y) ||
                          (child->runtime_shape && lumo_hit_test_shape(player, world, child->runtime_shape, x, y, 1));
            if (hit) {
                As3Value o = lumo_as3_object_of_node(vm, child);
                // A node for which no script object is given is left out of the Array, but its
                // children are still visited.
                if (o != AS3_NULL) as3_array_append(vm, *array_slot, o);
            }
            if (child->first_child) {
                // depth is raised first, so it is already the index of the new level. The first 16
                // levels are 0 to 15; entering level 16 doubles the block to 32. The matrix is
                // copied only after that, from a local, so it does not matter if the block moves.
                if (++depth == capacity) {
                    capacity *= 2;
                    levels = (UnderPointLevel *)lumo_realloc(player, player, levels, capacity * sizeof *levels,
                                                              LUMO_MEM_LOAD_GROWABLETEMP);
                }
                memcpy(levels[depth].matrix, world, sizeof world);
                child = child->first_child;
                continue;
            }
        }
        // Climbs until a node with a next sibling is found, dropping one level for each parent to
        // match the ++depth on the way down. Reaching the container ends the walk, and the test
        // for depth 0 keeps the counter from wrapping below zero. From a last child B of A, the
        // climb goes to A at level 0 and the walk resumes with A's next sibling.
        while (child && !child->next_sibling) {
            child = child->parent;
            if (child == container || depth == 0) {
                child = nullptr;
                break;
            }
            depth--;
        }
        // A skipped subtree arrives here as well: its root is still the current child, so the walk
        // goes on beside it without having entered it.
        if (child) child = child->next_sibling;
    }
    lumo_free(player, levels);
}

// The Array of the objects under a stage point below the container, leaving out subtrees whose hit-test
// properties share a bit with the mask.
static As3Value objects_under_point(As3NativeCall *call, As3Value container, As3Value point, uint32_t mask) {
    As3Vm *vm = call->vm;
    DisplayNode *node = lumo_as3_node_of(container);
    // The coordinates are copied out before the Array is made, because that allocation may run the
    // collector and the point is not rooted here.
    float x = ((const As3PointObject *)as3_to_object(point))->x, y = ((const As3PointObject *)as3_to_object(point))->y;
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 4, 0));
    // A container without a node gives an empty Array. The container itself is never tested or
    // listed; the walk begins with its first child.
    if (node) {
        float world[6];
        lumo_get_world_matrix(vm->player, node, world);
        collect_objects_under_point(vm, world, node, x, y, mask);
    }
    As3Value array = slot[0];
    vm->root_top = slot;
    return answer(call, array);
}

AS3_NATIVE(as3_DisplayObjectContainer_getObjectsUnderPoint) {
    As3Value point = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &point)) return type_error(call);
    // Mask 2 here and mask 4 in lumoGetObjectsUnderPoint let a node be hidden from one of the two
    // queries and still be found by the other. setHittestProperties sets these bits.
    return objects_under_point(call, call->argv[0], point, 2);
}

AS3_NATIVE(as3_LumoFunctions_lumoGetObjectsUnderPoint) {
    As3Vm *vm = call->vm;
    As3Value container = 0, point = 0;
    if (as3vm_parse_args(call, "OO", vm->well_known.display_object, &container, vm->well_known.point, &point))
        return type_error(call);
    return objects_under_point(call, container, point, 4);
}

// ---------------------------------------------------------------------------------------------------------
// LumoFunctions: hit-test properties and anti-aliasing

AS3_NATIVE(as3_LumoFunctions_setHittestProperties) {
    As3Value object = 0;
    int32_t flags = 0;
    if (as3vm_parse_args(call, "Od", call->vm->well_known.display_object, &object, &flags)) return type_error(call);
    // Only the low three bits are kept, and the rest of flags_b is preserved: 13 is stored as 5.
    // An object without a node is ignored.
    if (DisplayNode *node = lumo_as3_node_of(object))
        node->flags_b = (uint8_t)((node->flags_b & ~LUMO_NODE_B_HITTEST_MASK) |
                                  (((uint32_t)flags & 7u) << LUMO_NODE_B_HITTEST_SHIFT));
    return answer_undefined(call);
}

AS3_NATIVE(as3_LumoFunctions_getHittestProperties) {
    As3Value object = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.display_object, &object)) return type_error(call);
    DisplayNode *node = lumo_as3_node_of(object);
    int32_t flags = node ? (node->flags_b & LUMO_NODE_B_HITTEST_MASK) >> LUMO_NODE_B_HITTEST_SHIFT : 0;
    // Three bits give 0 to 7, so the answer always fits a small integer and no number object has
    // to be made.
    return answer(call, as3_from_small_int(flags));
}

AS3_NATIVE(as3_LumoFunctions_setObjectAntialiasingEnable) {
    As3Value object = 0;
    uint32_t enable = 0;
    if (as3vm_parse_args(call, "Ob", call->vm->well_known.display_object, &object, &enable)) return type_error(call);
    if (DisplayNode *node = lumo_as3_node_of(object)) {
        // The stored flag has the opposite sense to the argument: it is set to switch
        // anti-aliasing off, so a node with the bit clear is anti-aliased.
        if (enable)
            node->flags_f &= (uint8_t)~LUMO_NODE_F_ANTIALIAS_OFF;
        else
            node->flags_f |= LUMO_NODE_F_ANTIALIAS_OFF;
    }
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// SimpleButton

// The button state slots by script name order: upState 1, overState 2, downState 3, hitTestState 0.
static DisplayNode **state_slot(DisplayNode *node, int32_t slot) {
    // The kind must be checked first, because in other nodes the same table holds timeline
    // children by depth. Null means there is no such slot, while a valid slot may itself hold null
    // for an empty state.
    if (!node || node->kind != LUMO_KIND_SIMPLE_BUTTON || slot >= node->depth_table_size) return nullptr;
    return &node->depth_table[slot];
}

// Whether a state may go into the button: the state is not re-parented, so the walks that go through
// states would loop on a state that holds the button and overflow on one that nests too deep. Refused as
// addChild refuses an ancestor.
static int32_t state_fits(DisplayNode *button, DisplayNode *state) {
    // Null empties a slot and always fits. For a real state, the button's level and the state's
    // reach are added, since the state would hang below the button: level 3 with reach 5 is
    // compared as 8.
    return state == nullptr ||
           lumo_dispobj_level(button) + lumo_dispobj_reach(state, button) <= (uint32_t)LUMO_MAX_TREE_DEPTH;
}

AS3_NATIVE(as3_SimpleButton_construct) {
    As3Vm *vm = call->vm;
    // Each given state must be null or a display object before anything changes.
    for (uint32_t i = 1; i <= call->argc && i <= 4; i++) {
        As3Value v = call->argv[i];
        if (v != AS3_NULL && !(as3_is_trait_object(v) && as3vm_class_inherits(v, vm->well_known.display_object)))
            return type_error(call);
    }
    // This is the node that the new script object is to stand for. It may be null, in which case
    // the states are checked for type but put nowhere.
    DisplayNode *node = vm->node_being_wrapped;
    if (node)
        for (uint32_t i = 1; i <= call->argc && i <= 4; i++)
            if (!state_fits(node, lumo_as3_node_of(call->argv[i]))) return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    // Cleared only after all checks have passed and before the calls below, so that another button
    // constructed during them does not take up this node.
    vm->node_being_wrapped = nullptr;
    static const int32_t k_slots[4] = {LUMO_BUTTON_SLOT_UP, LUMO_BUTTON_SLOT_OVER, LUMO_BUTTON_SLOT_DOWN,
                                       LUMO_BUTTON_SLOT_HIT};
    for (uint32_t i = 1; i <= call->argc && i <= 4; i++) {
        // Arguments 1 to 4 map to up, over, down and hit test through k_slots. A null or omitted
        // state leaves its slot as it is.
        DisplayNode *state = lumo_as3_node_of(call->argv[i]);
        if (node && state) lumo_button_put_state_object(vm->player, node, k_slots[i - 1], state);
    }
    if (node) {
        lumo_as3_bind_display_wrapper(vm, call->argv[0], node);
        // When the button is itself the root node, the root movie is built here, after the script
        // object has been bound to the node.
        if (node == &vm->player->root_node && !vm->player->root_built) lumo_build_root_movie(vm->player);
    }
    return answer_undefined(call);
}

static As3Value get_state(As3NativeCall *call, int32_t slot) {
    DisplayNode **s = state_slot(self_node(call), slot);
    // A receiver that is not a button and a slot that is empty both read as null.
    return answer(call, s && *s ? lumo_as3_object_of_node(call->vm, *s) : AS3_NULL);
}

static As3Value set_state(As3NativeCall *call, int32_t slot) {
    As3Value v = AS3_NULL;
    // Unlike the plain O used elsewhere in these natives, !O lets null through, which is how
    // script clears a state.
    if (as3vm_parse_args(call, "!O", call->vm->well_known.display_object, &v)) return type_error(call);
    DisplayNode *node = self_node(call);
    DisplayNode **s = state_slot(node, slot);
    DisplayNode *state = v == AS3_NULL ? nullptr : lumo_as3_node_of(v);
    // The fit is checked before the slot is written, so a refused state leaves the old one in
    // place. Without a slot nothing is checked or stored, and the assignment has no effect.
    if (s && !state_fits(node, state)) return as3vm_throw_error(call->vm, AS3_ARGUMENT_ERROR);
    if (s) {
        lumo_button_put_state_object(call->vm->player, node, slot, state);
        lumo_display_root_link(call->vm->player, node);
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_SimpleButton_get_upState) { return get_state(call, LUMO_BUTTON_SLOT_UP); }
AS3_NATIVE(as3_SimpleButton_get_overState) { return get_state(call, LUMO_BUTTON_SLOT_OVER); }
AS3_NATIVE(as3_SimpleButton_get_downState) { return get_state(call, LUMO_BUTTON_SLOT_DOWN); }
AS3_NATIVE(as3_SimpleButton_get_hitTestState) { return get_state(call, LUMO_BUTTON_SLOT_HIT); }
AS3_NATIVE(as3_SimpleButton_set_upState) { return set_state(call, LUMO_BUTTON_SLOT_UP); }
AS3_NATIVE(as3_SimpleButton_set_overState) { return set_state(call, LUMO_BUTTON_SLOT_OVER); }
AS3_NATIVE(as3_SimpleButton_set_downState) { return set_state(call, LUMO_BUTTON_SLOT_DOWN); }
AS3_NATIVE(as3_SimpleButton_set_hitTestState) { return set_state(call, LUMO_BUTTON_SLOT_HIT); }

AS3_NATIVE(as3_SimpleButton_get_enabled) { return get_flag(call, NODE_FLAG(flags_a), LUMO_NODE_A_ENABLED); }

AS3_NATIVE(as3_SimpleButton_set_enabled) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    // Written directly and not through set_flag, so a node that the timeline has removed takes the
    // change too.
    if (DisplayNode *node = self_node(call)) {
        if (on)
            node->flags_a |= LUMO_NODE_A_ENABLED;
        else
            node->flags_a &= (uint8_t)~LUMO_NODE_A_ENABLED;
    }
    return answer_undefined(call);
}
