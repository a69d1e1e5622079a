// The old generation's incremental mark and sweep. Until marking is in place the old heap is collected
// by nothing: a growable heap grows, a fixed one runs out with 1001.
#include "as3vm_gc.h"

void lumo_gc_incremental(As3Vm *vm) { vm->gc.words_since_step = 0; }

void lumo_gc_full_collection(As3Vm *vm) { (void)vm; }
