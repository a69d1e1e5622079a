// The dense element storage shared by Arrays and Vectors: an As3ValueArray whose count is the length,
// with the empty-slot marker 7 for a hole. The routines grow and edit it through the write barrier; the
// interpreter's indexed stores and deletes, the host value setters and the natives use them.
//
// Rooting: every routine that may allocate takes the Array as a value and gives it back (or re-reads it)
// afterwards; a caller that keeps other heap values across a call roots them itself.
#ifndef AS3VM_IMP_ARRAY_H
#define AS3VM_IMP_ARRAY_H

#include "as3vm_gc.h"

enum {
    AS3_ARRAY_HOLE = AS3_NONE,
    AS3_ARRAY_CAPACITY_CAP = 67108864,  // the capacity taken when doubling would leave the signed 32-bit range
    AS3_ARRAY_MAX_LENGTH = 2147483647,
    AS3_VECTOR_MARK = 1,   // header extra bit: a Vector (its class passes on to concat, slice and splice)
    AS3_VECTOR_FIXED = 2   // header extra bit: constructed with fixed = true
};

// The storage value array of an Array or Vector object.
static inline As3ValueArray *as3_array_storage(As3Value array) {
    return (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
}
static inline uint32_t as3_array_length(As3Value array) {
    int32_t count = as3_array_storage(array)->count;
    return count > 0 ? (uint32_t)count : 0;
}
static inline As3Value *as3_array_elements(As3Value array) { return as3_array_values(as3_array_storage(array)); }

// 1 for an object of kind 32 (Array or Vector) that carries a value-array storage.
int32_t as3_is_sequence(As3Value value);

// A value array of the capacity with the old count, the first min(capacity, count) words copied.
As3Value as3_array_realloc(As3Vm *vm, As3Value storage, uint32_t capacity);
// Room for the index: doubles the capacity (at least 4 and index + 1). Returns the Array (the collector
// may have moved it), or the none value 7 after RangeError 117 when the capacity would leave the signed
// 32-bit range or is more than the heap can ever hold.
As3Value as3_array_reserve(As3Vm *vm, As3Value array, uint32_t index);
// Stores the value at the index, growing the Array (new positions are holes); 0 when refused (117).
int32_t as3_array_set(As3Vm *vm, As3Value array, uint32_t index, As3Value value);
// Appends at the end; returns the Array (the collector may have moved it), none when refused (117).
As3Value as3_array_append(As3Vm *vm, As3Value array, As3Value value);
// A new Array of the length (capacity = length, elements undefined until the caller fills them), or none
// after RangeError 117 when the heap could never hold its storage.
As3Value as3_array_new(As3Vm *vm, uint32_t length);
// A new Array with the same elements (capacity = count).
As3Value as3_array_copy(As3Vm *vm, As3Value array);
// 1 when the element existed and became a hole; 0 for an index outside [0, count) or a hole.
int32_t as3_array_delete_index(As3Vm *vm, As3Value array, int64_t index);
// Sets the count: shrinking drops the elements beyond, growing adds holes. 0 after RangeError 117.
int32_t as3_array_resize(As3Vm *vm, As3Value array, uint32_t length);
// Removes removed elements at position and inserts the inserted values there (values must not move: the
// argument array or the root stack). Returns the Array, or none after RangeError 117.
As3Value as3_array_splice_move(As3Vm *vm, As3Value array, uint32_t position, uint32_t removed, uint32_t inserted,
                               const As3Value *values);
// Copies count words into a storage from index on, through the barrier when the storage is old; the
// ranges may overlap.
void as3_array_store_words(As3Vm *vm, As3ValueArray *storage, uint32_t index, const As3Value *words, uint32_t count);

// The strict equality of the search natives: a hole equals only undefined; Numbers compare by value (NaN
// equals nothing), small integers equal Numbers of the same value, Strings compare their units.
int32_t as3_strict_equals(As3Value element, As3Value value);

#endif
