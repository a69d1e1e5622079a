// Display objects.
#include "swf_display.h"

void lumo_display_gc_visit_references(As3Vm *, As3SlotVisitor) {}

void lumo_display_gc_tenure_trees(As3Vm *, As3SlotVisitor) {}

void lumo_display_gc_visit_dispatcher(As3Vm *, As3SlotVisitor, As3ObjectHeader *) {}

void lumo_display_gc_end_tenure(As3Vm *, uint32_t *stage_nodes, uint32_t *detached_nodes) {
    *stage_nodes = 0;
    *detached_nodes = 0;
}
