// flash.events natives.
#include "swf_as3vm_flash_events.h"

void as3vm_listeners_gc_visit_broadcast(As3Vm *, As3SlotVisitor) {}

void as3vm_listeners_gc_copied(As3Vm *, As3ObjectHeader *) {}

int32_t as3vm_listeners_gc_drain(As3Vm *, As3SlotVisitor) { return 0; }

void as3vm_timers_gc_visit(As3Vm *, As3SlotVisitor, int32_t) {}
