// Array storage routines: reallocation, growth, indexed stores, appends, copies, resizing, splicing and
// element deletion, and the strict equality of the search natives.
#include "as3vm_imp_array.h"

#include "as3vm_class.h"
#include "as3vm_error.h"

int32_t as3_is_sequence(As3Value value) {
    if (!as3_is_object(value)) return 0;
    As3ObjectHeader *h = as3_to_object(value);
    if (h->kind != AS3_KIND_ARRAY || h->words.size < AS3_ARRAY_WORDS) return 0;
    As3Value storage = ((As3ArrayObject *)h)->storage;
    return as3_is_object(storage) && as3_kind_of(storage) == AS3_KIND_VALUE_ARRAY;
}

// Whether the heap could ever give a storage of this capacity. Sizes past the largest block the old heap
// hands out, or past a fixed old heap's whole size, are refused as a range error instead of ending the
// player with out of memory.
static int32_t storage_fits(As3Vm *vm, uint64_t capacity) {
    uint64_t bytes = (capacity + 4) * 8;
    if (bytes > 0x7FFFFF00u) return 0;
    if (!vm->gc.growable && bytes > vm->gc.chunk_bytes) return 0;
    return 1;
}

static void store_words(As3Vm *vm, As3ValueArray *storage, uint32_t index, const As3Value *words, uint32_t count);

void as3_array_store_words(As3Vm *vm, As3ValueArray *storage, uint32_t index, const As3Value *words, uint32_t count) {
    // Counted before anything moves: a run stopped here leaves both places as they were.
    as3vm_run_work_span(vm, count);
    store_words(vm, storage, index, words, count);
}

static void store_words(As3Vm *vm, As3ValueArray *storage, uint32_t index, const As3Value *words, uint32_t count) {
    As3Value *to = as3_array_values(storage) + index;
    if (!count || to == words) return;
    if (!(storage->header.gc & AS3_GC_OLD)) {
        memmove(to, words, (size_t)count * sizeof(As3Value));
        return;
    }
    // Old storage: each word passes the barrier, in the order that keeps an overlapping source intact.
    if (to < words) {
        for (uint32_t i = 0; i < count; i++) lumo_gc_store(vm, &storage->header, &to[i], words[i]);
    } else {
        for (uint32_t i = count; i-- > 0;) lumo_gc_store(vm, &storage->header, &to[i], words[i]);
    }
}

As3Value as3_array_realloc(As3Vm *vm, As3Value storage, uint32_t capacity) {
    as3vm_root_push(vm, storage);
    int32_t count = ((As3ValueArray *)as3_to_object(storage))->count;
    As3Value fresh = lumo_new_array_storage(vm, capacity, 0);
    storage = as3vm_root_pop(vm);
    As3ValueArray *from = (As3ValueArray *)as3_to_object(storage), *to = (As3ValueArray *)as3_to_object(fresh);
    uint32_t n = count > 0 ? LUMO_MIN((uint32_t)count, capacity) : 0;
    as3_array_store_words(vm, to, 0, as3_array_values(from), n);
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
    if (grown > INT32_MAX || !storage_fits(vm, (uint64_t)grown)) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    as3vm_root_push(vm, array);
    As3Value fresh = as3_array_realloc(vm, ((As3ArrayObject *)as3_to_object(array))->storage, (uint32_t)grown);
    array = as3vm_root_pop(vm);
    As3ArrayObject *a = (As3ArrayObject *)as3_to_object(array);
    lumo_gc_store(vm, &a->head.header, &a->storage, fresh);
    return array;
}

// Reserves room for length elements and fills the positions from count on with holes.
static inline As3Value fill_holes(As3Vm *vm, As3Value array, uint32_t count, uint32_t length) {
    array = as3_array_reserve(vm, array, length - 1);
    if (array == AS3_NONE) return array;
    As3ValueArray *s = as3_array_storage(array);
    for (uint32_t i = count; i < length; i++) as3_array_values(s)[i] = AS3_ARRAY_HOLE;
    s->count = (int32_t)length;
    return array;
}

// Many holes: their filling is work of the run, counted before anything changes; apart, so that an
// append pays only the test.
static __attribute__((noinline)) As3Value grow_far(As3Vm *vm, As3Value array, uint32_t count, uint32_t length) {
    if (length > (uint32_t)AS3_ARRAY_MAX_LENGTH) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    as3vm_run_work_span(vm, length - count);
    return fill_holes(vm, array, count, length);
}

// Grows the count to length (at most AS3_ARRAY_MAX_LENGTH, as both callers see to), the new positions
// holes; the Array as reserved, or none (117).
static As3Value grow_to(As3Vm *vm, As3Value array, uint32_t length) {
    uint32_t count = as3_array_length(array);
    if (length <= count) return array;
    if (LUMO_UNLIKELY(length - count >= AS3_RUN_WORK_SPAN)) return grow_far(vm, array, count, length);
    return fill_holes(vm, array, count, length);
}

int32_t as3_array_set(As3Vm *vm, As3Value array, uint32_t index, As3Value value) {
    As3ValueArray *s = as3_array_storage(array);
    if (index >= as3_array_length(array)) {
        if (index >= (uint32_t)AS3_ARRAY_MAX_LENGTH) {
            as3vm_throw_error(vm, AS3_RANGE_ERROR);
            return 0;
        }
        as3vm_root_push(vm, value);
        array = grow_to(vm, array, index + 1);
        value = as3vm_root_pop(vm);
        if (array == AS3_NONE) return 0;
        s = as3_array_storage(array);
    }
    lumo_gc_store(vm, &s->header, &as3_array_values(s)[index], value);
    return 1;
}

As3Value as3_array_append(As3Vm *vm, As3Value array, As3Value value) {
    // Room left in the storage: the store alone, which allocates nothing.
    As3ValueArray *s = as3_array_storage(array);
    int32_t count = s->count;
    if (LUMO_LIKELY(count >= 0 && (uint32_t)count < s->header.count && count < AS3_ARRAY_MAX_LENGTH)) {
        s->count = count + 1;
        lumo_gc_store(vm, &s->header, &as3_array_values(s)[count], value);
        return array;
    }
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, array);
    int32_t stored = as3_array_set(vm, array, as3_array_length(array), value);
    array = slot[0];
    vm->root_top = slot;
    return stored ? array : (As3Value)AS3_NONE;
}

As3Value as3_array_new(As3Vm *vm, uint32_t length) {
    if (length > (uint32_t)AS3_ARRAY_MAX_LENGTH || !storage_fits(vm, length)) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    return lumo_new_array_with_capacity(vm, length, length);
}

As3Value as3_array_copy(As3Vm *vm, As3Value array) {
    as3vm_root_push(vm, array);
    uint32_t n = as3_array_length(array);
    As3Value copy = lumo_new_array_with_capacity(vm, n, n);
    array = as3vm_root_pop(vm);
    as3_array_store_words(vm, as3_array_storage(copy), 0, as3_array_elements(array), n);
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

int32_t as3_array_resize(As3Vm *vm, As3Value array, uint32_t length) {
    if (length > (uint32_t)AS3_ARRAY_MAX_LENGTH) {
        as3vm_throw_error(vm, AS3_RANGE_ERROR);
        return 0;
    }
    if (length <= as3_array_length(array)) {
        as3_array_storage(array)->count = (int32_t)length;
        return 1;
    }
    return grow_to(vm, array, length) != AS3_NONE;
}

As3Value as3_array_splice_move(As3Vm *vm, As3Value array, uint32_t position, uint32_t removed, uint32_t inserted,
                               const As3Value *values) {
    uint32_t count = as3_array_length(array);
    if (position > count) position = count;
    if (removed > count - position) removed = count - position;
    uint64_t length = (uint64_t)count - removed + inserted;
    if (length > (uint64_t)AS3_ARRAY_MAX_LENGTH) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    uint32_t tail = count - position - removed;
    // The whole move is counted before it begins, so that a stopped run never leaves it half done.
    as3vm_run_work_span(vm, (uint64_t)tail + inserted);
    if (length > as3_array_storage(array)->header.count) {
        array = as3_array_reserve(vm, array, (uint32_t)length - 1);
        if (array == AS3_NONE) return array;
    }
    As3ValueArray *s = as3_array_storage(array);
    store_words(vm, s, position + inserted, as3_array_values(s) + position + removed, tail);
    store_words(vm, s, position, values, inserted);
    s->count = (int32_t)length;
    return array;
}

// ---------------------------------------------------------------------------------------------------------
// Strict equality of elements

static int32_t numeric(As3Value v, double *out) {
    if (as3_is_small_int(v)) {
        *out = as3_small_int(v);
        return 1;
    }
    if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER) {
        *out = ((As3Number *)as3_to_object(v))->value;
        return 1;
    }
    return 0;
}

int32_t as3_strict_equals(As3Value element, As3Value value) {
    if (element == AS3_ARRAY_HOLE) return value == AS3_UNDEFINED;
    double a, b;
    if (numeric(element, &a) && numeric(value, &b)) return a == b;  // NaN equals nothing, -0 equals 0
    if (element == value) return 1;
    if (!as3_is_object(element) || !as3_is_object(value)) return 0;
    uint32_t kind = as3_kind_of(element);
    if (kind != as3_kind_of(value)) return 0;
    if (kind == AS3_KIND_UNDEFINED || kind == AS3_KIND_NULL) return 1;
    if (kind != AS3_KIND_STRING) return 0;
    int32_t la, lb;
    const lumo_char16 *ua = as3vm_string_units(element, &la), *ub = as3vm_string_units(value, &lb);
    return la == lb && (la == 0 || memcmp(ua, ub, (size_t)la * sizeof(lumo_char16)) == 0);
}
