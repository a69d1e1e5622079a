// The virtual machine's side of the host interface: the call-in, the collector controls and the resets
// that a host call makes after an unwound call.
#ifndef AS3VM_HOST_H
#define AS3VM_HOST_H

#include "lumo_base.h"

// Resets the value stack, the pending exception and the temporary roots (the stack-recovery case).
void as3vm_host_reset_stacks(Lumo *player);
// Resets the temporary-root stack (the temporary-root recovery case).
void as3vm_host_reset_temp_roots(Lumo *player);
// Runs the finalisers that collections queued (a point where script may run).
void as3vm_host_safe_point(Lumo *player);

// Calls a function registered with ExternalInterface, or a method of the object at a value path.
LumoResult as3vm_call_function(Lumo *player, const char *name, int32_t argument_count,
                               const LumoDataValue *arguments, LumoDataValue *result);
LumoResult as3vm_call_method(Lumo *player, const void *path, const char *name, int32_t argument_count,
                             const LumoDataValue *arguments, LumoDataValue *result);

// Collector controls: a young (full 0) or full collection; the statistics callback and the five tuning
// words (either may be null); the eight collector sizes, with the old-heap default filled in.
void as3vm_collect_garbage(Lumo *player, int32_t full);
void as3vm_configure_gc(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings);
void as3vm_query_gc_sizes(Lumo *player, LumoPlayerGCSizes *out);

#endif
