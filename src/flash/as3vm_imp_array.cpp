// Array storage routines: reallocation, growth, indexed stores, appends, copies and element deletion.
#include "as3vm_imp_array.h"

#include "as3vm_class.h"
#include "as3vm_error.h"

As3Value as3_array_realloc(As3Vm *vm, As3Value storage, uint32_t capacity) {
    as3vm_root_push(vm, storage);
    int32_t count = ((As3ValueArray *)as3_to_object(storage))->count;
    As3Value fresh = lumo_new_array_storage(vm, capacity, 0);
    storage = as3vm_root_pop(vm);
    As3ValueArray *from = (As3ValueArray *)as3_to_object(storage), *to = (As3ValueArray *)as3_to_object(fresh);
    uint32_t n = count > 0 ? LUMO_MIN((uint32_t)count, capacity) : 0;
    As3Value *src = as3_array_values(from), *dst = as3_array_values(to);
    if (to->header.gc & AS3_GC_OLD) {
        for (uint32_t i = 0; i < n; i++) lumo_gc_store(vm, &to->header, &dst[i], src[i]);
    } else {
        memcpy(dst, src, (size_t)n * sizeof(As3Value));
    }
    to->count = count;
    return fresh;
}

As3Value as3_array_reserve(As3Vm *vm, As3Value array, uint32_t index) {
    As3ValueArray *s = as3_array_storage(array);
    uint32_t capacity = s->header.count;
    if (index < capacity) return array;
    int64_t grown = (int64_t)capacity * 2;
    if (grown > INT32_MAX) grown = AS3_ARRAY_CAPACITY_CAP;
    if (grown < 4) grown = 4;
    if (grown < (int64_t)index + 1) grown = (int64_t)index + 1;
    if (grown > INT32_MAX) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    as3vm_root_push(vm, array);
    As3Value fresh = as3_array_realloc(vm, ((As3ArrayObject *)as3_to_object(array))->storage, (uint32_t)grown);
    array = as3vm_root_pop(vm);
    As3ArrayObject *a = (As3ArrayObject *)as3_to_object(array);
    lumo_gc_store(vm, &a->head.header, &a->storage, fresh);
    return array;
}

int32_t as3_array_set(As3Vm *vm, As3Value array, uint32_t index, As3Value value) {
    As3ValueArray *s = as3_array_storage(array);
    uint32_t count = s->count > 0 ? (uint32_t)s->count : 0;
    if (index >= count) {
        if (index >= (uint32_t)INT32_MAX) {
            as3vm_throw_error(vm, AS3_RANGE_ERROR);
            return 0;
        }
        as3vm_root_push(vm, value);
        array = as3_array_reserve(vm, array, index);
        value = as3vm_root_pop(vm);
        if (array == AS3_NONE) return 0;
        s = as3_array_storage(array);
        for (uint32_t i = count; i < index; i++) as3_array_values(s)[i] = AS3_ARRAY_HOLE;
        s->count = (int32_t)index + 1;
    }
    lumo_gc_store(vm, &s->header, &as3_array_values(s)[index], value);
    return 1;
}

As3Value as3_array_append(As3Vm *vm, As3Value array, As3Value value) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, array);
    As3ValueArray *s = as3_array_storage(array);
    as3_array_set(vm, array, s->count > 0 ? (uint32_t)s->count : 0, value);
    array = slot[0];
    vm->root_top = slot;
    return array;
}

As3Value as3_array_copy(As3Vm *vm, As3Value array) {
    as3vm_root_push(vm, array);
    uint32_t n = (uint32_t)LUMO_MAX(as3_array_storage(array)->count, 0);
    As3Value copy = lumo_new_array_with_capacity(vm, n, n);
    array = as3vm_root_pop(vm);
    As3ValueArray *from = as3_array_storage(array), *to = as3_array_storage(copy);
    for (uint32_t i = 0; i < n; i++) lumo_gc_store(vm, &to->header, &as3_array_values(to)[i], as3_array_values(from)[i]);
    return copy;
}

int32_t as3_array_delete_index(As3Vm *vm, As3Value array, int64_t index) {
    (void)vm;
    As3ValueArray *s = as3_array_storage(array);
    if (index < 0 || index >= s->count) return 0;
    As3Value *slot = &as3_array_values(s)[index];
    if (*slot == AS3_ARRAY_HOLE) return 0;
    *slot = AS3_ARRAY_HOLE;
    return 1;
}
