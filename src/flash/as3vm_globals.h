// Services of the VM record that need classes: built-in error objects, top-level calls, the root movie
// object, calls by property name and the host-bracketed property access (getters and setters run only
// while the player accepts a script run; refused: 7 or 0).
#ifndef AS3VM_GLOBALS_H
#define AS3VM_GLOBALS_H

#include "as3vm_class.h"

// A new instance of the error class of a kind (113-121) whose message is the class's name (a new String
// of the name while the error classes do not exist).
As3Value as3vm_new_error(As3Vm *vm, int32_t kind);
// Resets the stacks and calls the function with the global object as its one argument, in receiver mode 1.
// 1 done, 0 exception pending.
int32_t as3vm_call_toplevel(As3Vm *vm, As3Value function);
// Makes the root movie object (document class, else the global MainTimeline, else MovieClip) through the
// new operation and binds it to the root display node; 1 or 0 (an exception is reported as uncaught).
int32_t as3vm_create_main_timeline(As3Vm *vm);
// Looks a method up by name on argv[0] and calls it in receiver mode 0; 0 with TypeError when the
// receiver is undefined or null or the name is absent.
int32_t as3vm_call_property(As3Vm *vm, As3Value *result, As3Value name, As3Value *argv, uint32_t argc);

// 1 when a table entry of the object names its getter (setter: its setter).
int32_t as3vm_is_accessor_entry(As3Value object, As3Value entry, int32_t setter);
As3Value as3vm_get_own_property_for_host(As3Vm *vm, As3Value object, As3Value name);
int32_t as3vm_store_found_for_host(As3Vm *vm, As3Value object, As3Value *word, As3Value value, int32_t init);
As3Value as3vm_get_property_for_host(As3Vm *vm, As3Value value, As3Value name);
int32_t as3vm_set_property_for_host(As3Vm *vm, As3Value object, As3Value name, As3Value value);

// The uncaught-exception hook of the reporter: takes and clears the pending exception, describing it when
// it is an Error instance.
int32_t as3vm_take_uncaught_exception(Lumo *player, struct LumoUncaughtException *out);

#endif
