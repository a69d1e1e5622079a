// The dense element storage shared by Arrays and Vectors: an As3ValueArray whose count is the length,
// with the empty-slot marker 7 for a hole. The routines grow and edit it through the write barrier; the
// interpreter's indexed stores and deletes, the host value setters and the natives use them.
#ifndef AS3VM_IMP_ARRAY_H
#define AS3VM_IMP_ARRAY_H

#include "as3vm_gc.h"

enum { AS3_ARRAY_HOLE = AS3_NONE, AS3_ARRAY_CAPACITY_CAP = 67108864 };

// The storage value array of an Array or Vector object.
static inline As3ValueArray *as3_array_storage(As3Value array) {
    return (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
}

// A value array of the capacity with the old count, the first min(capacity, count) words copied.
As3Value as3_array_realloc(As3Vm *vm, As3Value storage, uint32_t capacity);
// Room for the index: doubles the capacity (at least 4 and index + 1). Returns the Array (the collector
// may have moved it), or the none value 7 after RangeError 117 when the capacity would leave the signed
// 32-bit range.
As3Value as3_array_reserve(As3Vm *vm, As3Value array, uint32_t index);
// Stores the value at the index, growing the Array (new positions are holes); 0 when refused (117).
int32_t as3_array_set(As3Vm *vm, As3Value array, uint32_t index, As3Value value);
// Appends at the end; returns the Array (the collector may have moved it).
As3Value as3_array_append(As3Vm *vm, As3Value array, As3Value value);
// A new Array with the same elements (capacity = count).
As3Value as3_array_copy(As3Vm *vm, As3Value array);
// 1 when the element existed and became a hole; 0 for an index outside [0, count) or a hole.
int32_t as3_array_delete_index(As3Vm *vm, As3Value array, int64_t index);

#endif
