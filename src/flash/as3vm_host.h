// The virtual machine's side of the host interface: the call-in, the collector controls and the resets
// that a host call makes after an unwound call.
#ifndef AS3VM_HOST_H
#define AS3VM_HOST_H

#include "as3vm_value.h"
#include "lumo_base.h"

// Resets the value stack, the pending exception and the temporary roots (the stack-recovery case).
void as3vm_host_reset_stacks(Lumo *player);
// Resets the temporary-root stack (the temporary-root recovery case).
void as3vm_host_reset_temp_roots(Lumo *player);
// Starts the bound of a new script run (as3vm_interp.h): the entries from the host and the outermost
// script runs made for it call it.
void as3vm_host_start_run(Lumo *player);
// Reads the clock for the bound of the run in progress (after a host callback returned): past the bound
// the run is stopped.
void as3vm_host_check_run(Lumo *player);
// Runs the finalisers that collections queued (a point where script may run).
void as3vm_host_safe_point(Lumo *player);
// Ends the suspension of collection that lasts while a player is created.
void as3vm_host_resume_collection(Lumo *player);

// The call-in bodies (the exports claim the player): a function registered with ExternalInterface, with
// the root movie object as this; a method of the object at a value path.
LumoResult lumo_player_call_function(Lumo *player, LumoDataValue *result, LumoName function, int32_t argument_count,
                                     const LumoDataValue *arguments);
LumoResult lumo_player_call_method(Lumo *player, LumoDataValue *result, const LumoValuePath *object,
                                   LumoName method, int32_t argument_count, const LumoDataValue *arguments);

// ---- value access (as3vm_host_values.cpp), inside a claim and an error frame ----

// The value a path names, or the none value 7 with code set (reported). With missing given, a last member
// that does not exist sets it and reads as undefined.
As3Value lumo_value_path_resolve(const LumoValuePath *path, int32_t *missing, const char *export_name,
                                 LumoResult *code);
// A member of a value by public name (getters run as a script run of the host's); undefined for values
// without members; 7 with code set when a getter was refused or threw (reported).
As3Value lumo_value_get_member(struct As3Vm *vm, As3Value object, LumoName name, int32_t *missing,
                               LumoResult *code);
// A new value reference holding the value (weak or strong), counted and warned about at the limit.
LumoValueRef lumo_value_ref_make(Lumo *player, As3Value value, int32_t weak);
// Whether a LumoName is a name of this machine (a name of another player's is none of its names).
int32_t lumo_name_is_of(struct As3Vm *vm, LumoName name);
// The value a reference of this machine holds (the none value 7 for a weak one whose object is gone),
// or null with its refusal reported (408: a reference of another player, or one freed already).
const As3Value *lumo_value_ref_slot(struct As3Vm *vm, LumoValueRef ref, const char *export_name);
// The LumoDatatype of a value (0 for none).
LumoDatatype as3vm_host_type_of(As3Value value);
// Describes a value for the host (type and payload; the caller sets the raw value): 1, or 0 when its kind
// has no description (Strings, functions, class objects, Dictionaries, objects made by plain functions).
int32_t as3vm_value_to_host_data_value(LumoDataValue *record, As3Value value);

// Collector controls: a young (full 0) or full collection; the statistics callback and the five tuning
// words (either may be null); the eight collector sizes, with the old-heap default filled in.
void as3vm_collect_garbage(Lumo *player, int32_t full);
void as3vm_configure_gc(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings);
void as3vm_query_gc_sizes(Lumo *player, LumoPlayerGCSizes *out);

#endif
