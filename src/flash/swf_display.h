// Display objects: the native records of the display tree and the collector's visits into them.
#ifndef SWF_DISPLAY_H
#define SWF_DISPLAY_H

#include "as3vm_gc.h"

// The player's display references (object under the mouse, press target, focus, dragged object), each
// visited as a display subtree: roots of every collection.
void lumo_display_gc_visit_references(As3Vm *vm, As3SlotVisitor visitor);
// Minor collection: the root and stage display trees, then the nodes on the player's collector list.
void lumo_display_gc_tenure_trees(As3Vm *vm, As3SlotVisitor visitor);
// Minor collection: the display subtree of an EventDispatcher-derived object's native node.
void lumo_display_gc_visit_dispatcher(As3Vm *vm, As3SlotVisitor visitor, As3ObjectHeader *object);
// Minor collection: ends the visit of every visited tree; counts the stage tree's and the detached nodes.
void lumo_display_gc_end_tenure(As3Vm *vm, uint32_t *stage_nodes, uint32_t *detached_nodes);

#endif
