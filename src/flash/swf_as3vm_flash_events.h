// flash.events natives: listener lists and dispatch, timers, and the collector's visits into them.
#ifndef SWF_AS3VM_FLASH_EVENTS_H
#define SWF_AS3VM_FLASH_EVENTS_H

#include "as3vm_gc.h"

// The six broadcast lists: for each record with a live target, its non-weak entries, then the target.
void as3vm_listeners_gc_visit_broadcast(As3Vm *vm, As3SlotVisitor visitor);
// Minor collection: a dispatcher object was copied; its first listener record joins the listener scan list.
void as3vm_listeners_gc_copied(As3Vm *vm, As3ObjectHeader *copy);
// Minor collection: scans the records on the listener scan list; 1 when there was any.
int32_t as3vm_listeners_gc_drain(As3Vm *vm, As3SlotVisitor visitor);
// The links of the VM's timer list (only running timers when running_only is set).
void as3vm_timers_gc_visit(As3Vm *vm, As3SlotVisitor visitor, int32_t running_only);

#endif
