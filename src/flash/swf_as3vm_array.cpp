// The natives of Array and Vector: length, joining, the stack and queue operations, slicing and splicing,
// searching, the iteration methods and the sorting engine behind sort and sortOn. Vector shares the Array
// natives; its own natives coerce what they store or search for to the element class and forward.
//
// Rooting: the receiver and the arguments live in the caller's argument array, which the collector keeps
// up to date, so natives re-read call->argv after anything that allocates; other values that must survive
// an allocation go on the temporary-root stack, and each native restores the stack before it returns.
#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_interp.h"
#include "as3vm_ops.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"

namespace {

enum SortOption {
    SORT_CASEINSENSITIVE = 1,
    SORT_DESCENDING = 2,
    SORT_UNIQUESORT = 4,
    SORT_RETURNINDEXEDARRAY = 8,
    SORT_NUMERIC = 16
};

enum { SORT_ON_MAX_NAMES = 1000 };

const lumo_char16 k_comma[1] = {','};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

// The receiver as a sequence: natives run only on Arrays and Vectors (the call path checks the class),
// but a receiver without storage is refused rather than read.
int32_t receiver_ok(As3NativeCall *call) {
    if (as3_is_sequence(call->argv[0])) return 1;
    as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    return 0;
}

int32_t is_callable(As3Value v) {
    return as3_is_object(v) && (as3_kind_of(v) & AS3_KIND_CALLABLE_BIT) && as3_kind_of(v) < AS3_KIND_ARRAY;
}

// A result made from a Vector belongs to the Vector's class.
As3Value adopt_class(As3Value result, As3Value source) {
    if (as3_to_object(source)->extra & AS3_VECTOR_MARK) {
        As3Class *cls = as3vm_class_of_object(source);
        if (cls) as3vm_object_bind_class(result, cls);
    }
    return result;
}

// How a native enters a callee it calls: compiled method closures (without a receiver check) and compiled
// function objects straight, as the general call would enter them, anything else through the general call.
// A callee's way never changes, so a native that calls one callee many times works it out once.
enum CalleeWay { CALLEE_GENERAL, CALLEE_METHOD_CLOSURE, CALLEE_FUNCTION };

int32_t callee_way(As3Value callee) {
    if (as3_is_object(callee) && as3_kind_of(callee) == AS3_KIND_METHOD_CLOSURE) {
        As3Method *m = ((As3MethodClosure *)as3_to_object(callee))->method;
        if (m->entry == as3vm_call_compiled && !m->receiver_check) return CALLEE_METHOD_CLOSURE;
    } else if (as3_is_object(callee) && as3_kind_of(callee) == AS3_KIND_FUNCTION) {
        As3Function *fn = (As3Function *)as3_to_object(callee);
        if (fn->method->header.extra == AS3_METHOD_COMPILED && as3vm_call_compiled_function_entry)
            return CALLEE_FUNCTION;
    }
    return CALLEE_GENERAL;
}

// Enters a callee by its way on a call frame of the root stack: [0] the result slot, [1] the callee, [2]
// the receiver (a method closure's own replaces it), then the argc arguments.
inline __attribute__((always_inline)) void enter_by_way(As3Vm *vm, int32_t way, As3Value *frame, uint32_t argc) {
    As3Value callee = frame[1];
    As3NativeCall call = {vm, &frame[0], argc, frame + 2, nullptr, AS3_RECEIVER_FROM_NATIVE};
    if (way == CALLEE_METHOD_CLOSURE) {
        As3MethodClosure *closure = (As3MethodClosure *)as3_to_object(callee);
        if (closure->receiver != AS3_NONE) frame[2] = closure->receiver;
        call.method = closure->method;
        as3vm_call_compiled(&call);
    } else if (way == CALLEE_FUNCTION) {
        call.method = (As3Method *)as3_to_object(callee);
        as3vm_call_compiled_function_entry(&call, callee);
    } else {
        as3vm_call(vm, &frame[0], callee, frame + 2, argc, AS3_RECEIVER_FROM_NATIVE);
    }
}

// Calls a callee, entered by its way, with a receiver (null and undefined mean the global object, as for a
// plain call) and the arguments into a result slot on the root stack; the arguments are rooted by the
// call. 1 when the call returned without an exception.
int32_t call_script_by_way(As3Vm *vm, int32_t way, As3Value callee, As3Value receiver, const As3Value *args,
                           uint32_t argc, As3Value *out) {
    // The result, the callee, the receiver and the arguments, pushed at once (one room check for all).
    As3Value *frame = vm->root_top;
    if (LUMO_UNLIKELY((size_t)(vm->root_end - frame) < 3 + (size_t)argc)) lumo_gc_root_stack_overflow(vm);
    frame[0] = AS3_UNDEFINED;
    frame[1] = callee;
    frame[2] = receiver == AS3_NULL || receiver == AS3_UNDEFINED ? vm->global_object : receiver;
    for (uint32_t i = 0; i < argc; i++) frame[3 + i] = args[i];
    vm->root_top = frame + 3 + argc;
    enter_by_way(vm, way, frame, argc);
    *out = frame[0];
    vm->root_top = frame;
    return vm->pending_exception == 0;
}

// The element class of a Vector receiver (null: any value).
As3Class *element_class_of(As3Value vector) {
    for (As3Class *cls = as3vm_class_of_object(vector); cls; cls = cls->base)
        if (cls->element_class) return cls->element_class;
    return nullptr;
}

// Coerces argument slots [first, first + count) of the call to the Vector's element class, in place.
// 0 after TypeError, with nothing stored.
int32_t coerce_arguments(As3NativeCall *call, uint32_t first, uint32_t count) {
    As3Class *element = element_class_of(call->argv[0]);
    if (!element) return 1;
    for (uint32_t i = first; i < first + count; i++) {
        As3Value v = as3vm_coerce(call->vm, call->argv[i], element);
        if (v == AS3_NONE) {
            as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
            return 0;
        }
        call->argv[i] = v;
    }
    return 1;
}

// from clamped into [0, length], negative values counting from the end.
uint32_t clamp_position(int32_t from, uint32_t length) {
    if (from < 0) {
        int64_t p = (int64_t)from + length;
        return p < 0 ? 0 : (uint32_t)p;
    }
    return (uint32_t)from > length ? length : (uint32_t)from;
}

As3Value join_with(As3NativeCall *call, As3Value separator) {
    As3Vm *vm = call->vm;
    As3Value s = separator ? as3_join_values(vm, 0, nullptr, 0, call->argv[0], nullptr, 0, separator, 0)
                           : as3_join_values(vm, 0, nullptr, 0, call->argv[0], k_comma, 1, 0, 0);
    if (s == AS3_NONE) return AS3_NONE;
    return answer(call, s);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Length

AS3_NATIVE(as3_Array_get_length) {
    if (!receiver_ok(call)) return AS3_NONE;
    return answer(call, lumo_make_int(call->vm, (int32_t)as3_array_length(call->argv[0])));
}

AS3_NATIVE(as3_Array_set_length) {
    if (!receiver_ok(call)) return AS3_NONE;
    uint32_t length;
    if (as3vm_parse_args(call, "u", &length) != AS3_PARSE_OK) return type_error(call);
    if (!as3_array_resize(call->vm, call->argv[0], length)) return AS3_NONE;
    return answer(call, AS3_UNDEFINED);
}

// ---------------------------------------------------------------------------------------------------------
// Joining

AS3_NATIVE(as3_Array_join) {
    As3Vm *vm = call->vm;
    if (call->argc > 1) return as3vm_throw_error(vm, AS3_ARGUMENT_ERROR);
    if (!receiver_ok(call)) return AS3_NONE;
    As3Value separator = 0;
    if (call->argc == 1 && call->argv[1] != AS3_UNDEFINED) {
        separator = as3vm_to_string(vm, call->argv[1]);
        if (separator == AS3_NONE || !as3_is_object(separator) || as3_kind_of(separator) != AS3_KIND_STRING)
            return type_error(call);
    }
    return join_with(call, separator);
}

AS3_NATIVE(as3_Array_toString) {
    if (call->argc != 0) return type_error(call);
    As3Value self = call->argv[0];
    if (as3_is_sequence(self)) return join_with(call, 0);
    As3Class *array_class = call->vm->core_classes[AS3_CORE_ARRAY];
    if (array_class && self == array_class->prototype) return answer(call, call->vm->empty_string);
    return type_error(call);
}

// ---------------------------------------------------------------------------------------------------------
// Stack and queue operations

AS3_NATIVE(as3_Array_push) {
    if (!receiver_ok(call)) return AS3_NONE;
    for (uint32_t i = 1; i <= call->argc; i++)
        if (as3_array_append(call->vm, call->argv[0], call->argv[i]) == AS3_NONE) return AS3_NONE;
    return answer(call, lumo_make_int(call->vm, (int32_t)as3_array_length(call->argv[0])));
}

AS3_NATIVE(as3_Array_pop) {
    if (!receiver_ok(call)) return AS3_NONE;
    As3ValueArray *s = as3_array_storage(call->argv[0]);
    if (s->count <= 0) return answer(call, AS3_UNDEFINED);
    As3Value v = as3_array_values(s)[--s->count];
    return answer(call, v == AS3_ARRAY_HOLE ? AS3_UNDEFINED : v);
}

// An empty Array gives undefined, as pop does, so that draining a queue ends without an error.
AS3_NATIVE(as3_Array_shift) {
    if (!receiver_ok(call)) return AS3_NONE;
    As3ValueArray *s = as3_array_storage(call->argv[0]);
    if (s->count <= 0) return answer(call, AS3_UNDEFINED);
    As3Value v = as3_array_values(s)[0];
    as3_array_store_words(call->vm, s, 0, as3_array_values(s) + 1, (uint32_t)s->count - 1);
    s->count--;
    return answer(call, v == AS3_ARRAY_HOLE ? AS3_UNDEFINED : v);
}

AS3_NATIVE(as3_Array_unshift) {
    if (!receiver_ok(call)) return AS3_NONE;
    if (as3_array_splice_move(call->vm, call->argv[0], 0, 0, call->argc, call->argv + 1) == AS3_NONE) return AS3_NONE;
    return answer(call, lumo_make_int(call->vm, (int32_t)as3_array_length(call->argv[0])));
}

AS3_NATIVE(as3_Array_reverse) {
    if (!receiver_ok(call)) return AS3_NONE;
    As3ValueArray *s = as3_array_storage(call->argv[0]);
    As3Value *v = as3_array_values(s);
    uint32_t n = as3_array_length(call->argv[0]);
    for (uint32_t i = 0, j = n ? n - 1 : 0; i < j; i++, j--) {
        // A run stopped here leaves the pairs swapped so far swapped.
        as3vm_run_work_stride(call->vm, i);
        As3Value a = v[i], b = v[j];
        lumo_gc_store(call->vm, &s->header, &v[i], b);
        lumo_gc_store(call->vm, &s->header, &v[j], a);
    }
    return answer(call, call->argv[0]);
}

// ---------------------------------------------------------------------------------------------------------
// New sequences: concat, slice, splice

AS3_NATIVE(as3_Array_concat) {
    As3Vm *vm = call->vm;
    if (!receiver_ok(call)) return AS3_NONE;
    uint64_t total = as3_array_length(call->argv[0]);
    for (uint32_t i = 1; i <= call->argc; i++)
        total += as3_is_sequence(call->argv[i]) ? as3_array_length(call->argv[i]) : 1;
    if (total > (uint64_t)AS3_ARRAY_MAX_LENGTH) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    As3Value result = as3_array_new(vm, (uint32_t)total);
    if (result == AS3_NONE) return AS3_NONE;
    As3ValueArray *to = as3_array_storage(result);
    uint32_t at = as3_array_length(call->argv[0]);
    as3_array_store_words(vm, to, 0, as3_array_elements(call->argv[0]), at);
    for (uint32_t i = 1; i <= call->argc; i++) {
        As3Value v = call->argv[i];
        if (as3_is_sequence(v)) {
            uint32_t n = as3_array_length(v);
            as3_array_store_words(vm, to, at, as3_array_elements(v), n);
            at += n;
        } else {
            lumo_gc_store(vm, &to->header, &as3_array_values(to)[at++], v);
        }
    }
    return answer(call, adopt_class(result, call->argv[0]));
}

AS3_NATIVE(as3_Array_slice) {
    int32_t start = 0, end = AS3_ARRAY_MAX_LENGTH;
    if (as3vm_parse_args(call, "?dd", &start, &end) != AS3_PARSE_OK) return type_error(call);
    if (!receiver_ok(call)) return AS3_NONE;
    uint32_t length = as3_array_length(call->argv[0]);
    uint32_t from = clamp_position(start, length), to = clamp_position(end, length);
    uint32_t n = to > from ? to - from : 0;
    As3Value result = as3_array_new(call->vm, n);
    if (result == AS3_NONE) return AS3_NONE;
    as3_array_store_words(call->vm, as3_array_storage(result), 0, as3_array_elements(call->argv[0]) + from, n);
    return answer(call, adopt_class(result, call->argv[0]));
}

AS3_NATIVE(as3_Array_splice) {
    As3Vm *vm = call->vm;
    int32_t start = 0;
    double count = AS3_ARRAY_MAX_LENGTH;
    if (as3vm_parse_args(call, "d?f", &start, &count) != AS3_PARSE_OK) return type_error(call);
    if (!receiver_ok(call)) return AS3_NONE;
    uint32_t length = as3_array_length(call->argv[0]);
    uint32_t position = clamp_position(start, length);
    // The delete count is taken as a number held to [0, length - position]: a negative one (or NaN)
    // deletes nothing, where an unsigned conversion would make it huge and delete the whole tail.
    uint32_t remove = 0;
    if (count >= 1) remove = count >= (double)(length - position) ? length - position : (uint32_t)count;
    As3Value removed = as3_array_new(vm, remove);
    if (removed == AS3_NONE) return AS3_NONE;
    as3_array_store_words(vm, as3_array_storage(removed), 0, as3_array_elements(call->argv[0]) + position, remove);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, removed);
    uint32_t inserted = call->argc > 2 ? call->argc - 2 : 0;
    As3Value moved = as3_array_splice_move(vm, call->argv[0], position, remove, inserted, call->argv + 3);
    removed = slot[0];
    vm->root_top = slot;
    if (moved == AS3_NONE) return AS3_NONE;
    return answer(call, adopt_class(removed, call->argv[0]));
}

// ---------------------------------------------------------------------------------------------------------
// Searching

AS3_NATIVE(as3_Array_indexOf) {
    As3Value value;
    int32_t from = 0;
    if (as3vm_parse_args(call, "v?d", &value, &from) != AS3_PARSE_OK) return type_error(call);
    if (!receiver_ok(call)) return AS3_NONE;
    uint32_t n = as3_array_length(call->argv[0]);
    const As3Value *v = as3_array_elements(call->argv[0]);
    // The search is work of the run, counted a stride of elements at a time.
    for (uint32_t i = from < 0 ? 0 : (uint32_t)from; i < n;) {
        for (uint32_t end = LUMO_MIN(n, i + AS3_RUN_WORK_STRIDE); i < end; i++)
            if (as3_strict_equals(v[i], value)) return answer(call, lumo_make_int(call->vm, (int32_t)i));
        if (i < n) as3vm_run_work(call->vm, AS3_RUN_WORK_STRIDE / AS3_RUN_WORK_SPAN);
    }
    return answer(call, as3_from_small_int(-1));
}

AS3_NATIVE(as3_Array_lastIndexOf) {
    As3Value value;
    int32_t from = AS3_ARRAY_MAX_LENGTH;
    if (as3vm_parse_args(call, "v?d", &value, &from) != AS3_PARSE_OK) return type_error(call);
    if (!receiver_ok(call)) return AS3_NONE;
    int64_t last = (int64_t)as3_array_length(call->argv[0]) - 1;
    if (from < last) last = from;
    const As3Value *v = as3_array_elements(call->argv[0]);
    for (int64_t i = last; i >= 0;) {
        for (int64_t end = LUMO_MAX((int64_t)0, i - (AS3_RUN_WORK_STRIDE - 1)); i >= end; i--)
            if (as3_strict_equals(v[i], value)) return answer(call, lumo_make_int(call->vm, (int32_t)i));
        if (i >= 0) as3vm_run_work(call->vm, AS3_RUN_WORK_STRIDE / AS3_RUN_WORK_SPAN);
    }
    return answer(call, as3_from_small_int(-1));
}

// ---------------------------------------------------------------------------------------------------------
// Iteration

namespace {

enum Iteration { ITER_EVERY, ITER_SOME, ITER_FOR_EACH, ITER_FILTER, ITER_MAP };

// Calls the callback for each index below the current length (for map also below the starting length)
// with (element, index, the sequence); holes reach the callback as undefined. coerce_to, for the map of a
// Vector, is the element class each result is coerced to.
As3Value iterate(As3NativeCall *call, int32_t which, int32_t vector_map) {
    As3Vm *vm = call->vm;
    if (call->argc < 1 || call->argc > 2 || !is_callable(call->argv[1])) return type_error(call);
    if (!receiver_ok(call)) return AS3_NONE;
    As3Value *mark = vm->root_top;
    uint32_t start_length = as3_array_length(call->argv[0]);
    As3Class *coerce_to = vector_map ? element_class_of(call->argv[0]) : nullptr;
    As3Value collected = AS3_UNDEFINED;
    if (which == ITER_FILTER) collected = lumo_new_array_with_capacity(vm, 0, 0);
    if (which == ITER_MAP) {
        collected = as3_array_new(vm, start_length);
        if (collected == AS3_NONE) return AS3_NONE;
        as3_array_storage(collected)->count = 0;
    }
    as3vm_root_push(vm, collected);
    int32_t way = callee_way(call->argv[1]);
    for (uint32_t i = 0;; i++) {
        if (i >= as3_array_length(call->argv[0]) || (which == ITER_MAP && i >= start_length)) break;
        as3vm_run_work(vm, 1);  // a callback of the library's own counts no frame
        As3Value *args = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        as3vm_root_push(vm, lumo_make_int(vm, (int32_t)i));
        as3vm_root_push(vm, call->argv[0]);
        As3Value element = as3_array_elements(call->argv[0])[i];
        args[0] = element == AS3_ARRAY_HOLE ? AS3_UNDEFINED : element;
        As3Value r;
        As3Value receiver = call->argc == 2 ? call->argv[2] : AS3_NULL;
        if (!call_script_by_way(vm, way, call->argv[1], receiver, args, 3, &r)) {
            vm->root_top = mark;
            return AS3_NONE;
        }
        int32_t truth = as3vm_to_boolean(r);
        int32_t stored = 1;
        switch (which) {
        case ITER_EVERY:
            if (!truth) {
                vm->root_top = mark;
                return answer(call, AS3_FALSE);
            }
            break;
        case ITER_SOME:
            if (truth) {
                vm->root_top = mark;
                return answer(call, AS3_TRUE);
            }
            break;
        case ITER_FILTER:
            if (truth) stored = as3_array_append(vm, mark[0], args[0]) != AS3_NONE;
            break;
        case ITER_MAP:
            if (coerce_to) {
                r = as3vm_coerce(vm, r, coerce_to);
                if (r == AS3_NONE) {
                    vm->root_top = mark;
                    return type_error(call);
                }
            }
            stored = as3_array_set(vm, mark[0], i, r);
            break;
        }
        vm->root_top = args;
        if (!stored) {
            vm->root_top = mark;
            return AS3_NONE;
        }
    }
    As3Value result = which == ITER_EVERY ? AS3_TRUE : which == ITER_SOME ? AS3_FALSE : mark[0];
    vm->root_top = mark;
    if (vector_map) result = adopt_class(result, call->argv[0]);
    return answer(call, result);
}

}  // namespace

AS3_NATIVE(as3_Array_every) { return iterate(call, ITER_EVERY, 0); }
AS3_NATIVE(as3_Array_some) { return iterate(call, ITER_SOME, 0); }
AS3_NATIVE(as3_Array_forEach) { return iterate(call, ITER_FOR_EACH, 0); }
AS3_NATIVE(as3_Array_filter) { return iterate(call, ITER_FILTER, 0); }
AS3_NATIVE(as3_Array_map) { return iterate(call, ITER_MAP, 0); }

// ---------------------------------------------------------------------------------------------------------
// Sorting

namespace {

// One sortOn field: its public QName (null: a name that was never interned, so no object has it).
struct SortField {
    As3QName *name;
    uint32_t options;
};

enum SortMode { MODE_STRINGS, MODE_NUMBERS, MODE_GENERAL };

// The engine's state. Its heap values sit on the root stack: roots[0] the compare function, [1] the
// Array, [2] the untouched copy of the elements, [3] the sort keys (the copy itself unless the keys were
// converted), then the call frame of the compare function (enter_by_way), kept for the whole sort.
struct Sorter {
    As3Vm *vm;
    As3Value *roots;
    int32_t *index;
    const SortField *fields;
    uint32_t field_count;
    uint32_t options;
    int32_t mode;
    int32_t compare_way;  // how the compare function is entered (CalleeWay)
    As3Value *call_frame;
    // The run's work of a step of the heap (two comparisons): none where the comparisons count their own
    // (Strings by their lengths, a compiled compare function by its frames).
    uint32_t step_work;
};

As3Value *keys_of(const Sorter *s) { return as3_array_values((As3ValueArray *)as3_to_object(s->roots[3])); }

int32_t compare_units(As3Value a, As3Value b) {
    int32_t la, lb;
    const lumo_char16 *ua = as3vm_string_units(a, &la), *ub = as3vm_string_units(b, &lb);
    int32_t n = la < lb ? la : lb;
    for (int32_t i = 0; i < n; i++)
        if (ua[i] != ub[i]) return ua[i] < ub[i] ? -1 : 1;
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

int32_t compare_strings(As3Value a, As3Value b, uint32_t options) {
    return (options & SORT_CASEINSENSITIVE) ? as3_string_compare_nocase(a, b) : compare_units(a, b);
}

double number_of(As3Value v) {
    if (as3_is_small_int(v)) return as3_small_int(v);
    if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER) return ((As3Number *)as3_to_object(v))->value;
    return __builtin_nan("");
}

int32_t compare_numbers(As3Value a, As3Value b) {
    if (as3_is_small_int(a) && as3_is_small_int(b)) {
        int64_t x = as3_small_int(a), y = as3_small_int(b);
        return x < y ? -1 : x > y;
    }
    double x = number_of(a), y = number_of(b);
    if (lumo_is_nan(x) || lumo_is_nan(y)) return lumo_is_nan(x) ? (lumo_is_nan(y) ? 0 : -1) : 1;  // NaN is less
    return x < y ? -1 : x > y;
}

// The user's compare function on two elements: its sign, a non-number result through ToNumber.
int32_t call_compare(Sorter *s, As3Value a, As3Value b) {
    As3Vm *vm = s->vm;
    // The receiver is null, which a plain call makes the global object.
    As3Value *frame = s->call_frame;
    frame[0] = AS3_UNDEFINED;
    frame[1] = s->roots[0];
    frame[2] = vm->global_object;
    frame[3] = a;
    frame[4] = b;
    enter_by_way(vm, s->compare_way, frame, 2);
    if (vm->pending_exception) return 0;
    As3Value r = frame[0];
    int32_t order;
    if (as3_is_small_int(r)) {
        int64_t v = as3_small_int(r);
        order = v < 0 ? -1 : v > 0;
    } else {
        double d;
        if (!as3vm_to_double(vm, r, &d)) {
            as3vm_throw_error(vm, AS3_TYPE_ERROR);
            return 0;
        }
        order = (d < 0 || lumo_is_nan(d)) ? -1 : d > 0;
    }
    return (s->options & SORT_DESCENDING) ? -order : order;
}

// A field's key of an element: its value (getters run), converted by the field's options unless it is
// undefined. None when an exception is pending.
As3Value field_key(As3Vm *vm, As3Value element, const SortField *field) {
    As3Value v = as3vm_get_property_invoking_getter(vm, element, field->name);
    if (vm->pending_exception) return AS3_NONE;
    if (v == AS3_NONE || v == AS3_UNDEFINED) return AS3_UNDEFINED;
    v = (field->options & SORT_NUMERIC) ? as3vm_to_number_value(vm, v) : as3vm_to_string(vm, v);
    if (v == AS3_NONE && !vm->pending_exception) as3vm_throw_error(vm, AS3_TYPE_ERROR);
    return v;
}

int32_t compare_fields(Sorter *s, As3Value a, As3Value b) {
    As3Vm *vm = s->vm;
    As3Value *pair = vm->root_top;
    as3vm_root_push(vm, a);
    as3vm_root_push(vm, b);
    int32_t order = 0;
    for (uint32_t f = 0; f < s->field_count && order == 0; f++) {
        const SortField *field = &s->fields[f];
        if (!field->name) continue;
        As3Value *keys = vm->root_top;
        as3vm_root_push(vm, field_key(vm, pair[0], field));
        if (vm->pending_exception) break;
        as3vm_root_push(vm, field_key(vm, pair[1], field));
        if (vm->pending_exception) break;
        As3Value ka = keys[0], kb = keys[1];
        vm->root_top = keys;
        if (ka == kb) continue;
        // Undefined sorts last whatever the direction.
        if (ka == AS3_UNDEFINED) {
            order = 1;
            break;
        }
        if (kb == AS3_UNDEFINED) {
            order = -1;
            break;
        }
        order = (field->options & SORT_NUMERIC) ? compare_numbers(ka, kb) : compare_strings(ka, kb, field->options);
        if (field->options & SORT_DESCENDING) order = -order;
    }
    vm->root_top = pair;
    return vm->pending_exception ? 0 : order;
}

// The work of comparing two Strings: a unit, and one more for every span of units their common length
// may take to compare.
uint32_t string_compare_work(As3Value a, As3Value b) {
    int32_t la, lb;
    as3vm_string_units(a, &la);
    as3vm_string_units(b, &lb);
    return 1 + as3vm_run_work_of((uint64_t)LUMO_MAX(LUMO_MIN(la, lb), 0));
}

// Compares the keys at two places of the index list. A run stopped by the work counted here or in
// sift_down leaves the Array as it was.
int32_t compare_at(Sorter *s, uint32_t x, uint32_t y) {
    As3Value *keys = keys_of(s);
    As3Value a = keys[s->index[x]], b = keys[s->index[y]];
    switch (s->mode) {
    case MODE_STRINGS:
        as3vm_run_work(s->vm, string_compare_work(a, b));
        return compare_strings(a, b, s->options);
    case MODE_NUMBERS:
        return compare_numbers(a, b);
    default:
        if (s->vm->pending_exception || a == b) return 0;
        return s->roots[0] != AS3_UNDEFINED ? call_compare(s, a, b) : compare_fields(s, a, b);
    }
}

void sift_down(Sorter *s, uint32_t q, uint32_t size) {
    uint32_t steps = 0;
    for (uint32_t c = 2 * q + 1; c < size; c = 2 * q + 1) {
        steps++;
        if (c + 1 < size && compare_at(s, c, c + 1) < 0) c++;
        if (compare_at(s, c, q) <= 0) break;
        int32_t t = s->index[c];
        s->index[c] = s->index[q];
        s->index[q] = t;
        q = c;
    }
    // Counted once the steps are done: the index list is whole between them.
    if (s->step_work) as3vm_run_work(s->vm, steps * s->step_work);
}

// The keys become a private copy of the elements, so that converting them leaves the copy untouched.
void take_private_keys(As3Vm *vm, As3Value *roots, uint32_t n) {
    if (roots[3] != roots[2]) return;
    As3Value keys = lumo_new_array_storage(vm, n, (int32_t)n);
    As3ValueArray *k = (As3ValueArray *)as3_to_object(keys);
    as3_array_store_words(vm, k, 0, as3_array_values((As3ValueArray *)as3_to_object(roots[2])), n);
    roots[3] = keys;
}

// Replaces every key that is not a hole (and, without NUMERIC, not undefined) by its String or, with
// NUMERIC, by its number (NaN and failures raise TypeError). 0 with an exception pending.
int32_t convert_keys(As3Vm *vm, As3Value *roots, uint32_t n, uint32_t options) {
    take_private_keys(vm, roots, n);
    for (uint32_t i = 0; i < n; i++) {
        as3vm_run_work(vm, 1);
        As3Value v = as3_array_values((As3ValueArray *)as3_to_object(roots[3]))[i];
        if (v == AS3_ARRAY_HOLE) continue;
        As3Value key;
        if (options & SORT_NUMERIC) {
            key = as3vm_to_number_value(vm, v);
            if (key != AS3_NONE && !as3_is_small_int(key) && lumo_is_nan(number_of(key))) key = AS3_NONE;
        } else {
            if (v == AS3_UNDEFINED) continue;
            key = as3vm_to_string(vm, v);
        }
        if (key == AS3_NONE) {
            if (!vm->pending_exception) as3vm_throw_error(vm, AS3_TYPE_ERROR);
            return 0;
        }
        As3ValueArray *k = (As3ValueArray *)as3_to_object(roots[3]);
        lumo_gc_store(vm, &k->header, &as3_array_values(k)[i], key);
    }
    return 1;
}

// The values of one field replace the keys (holes stay holes; an absent property gives undefined).
int32_t field_values(As3Vm *vm, As3Value *roots, uint32_t n, As3QName *name) {
    take_private_keys(vm, roots, n);
    for (uint32_t i = 0; i < n; i++) {
        as3vm_run_work(vm, 1);
        As3Value v = as3_array_values((As3ValueArray *)as3_to_object(roots[3]))[i];
        if (v == AS3_ARRAY_HOLE) continue;
        v = as3vm_get_property_invoking_getter(vm, v, name);
        if (vm->pending_exception) return 0;
        if (v == AS3_NONE) v = AS3_UNDEFINED;
        As3ValueArray *k = (As3ValueArray *)as3_to_object(roots[3]);
        lumo_gc_store(vm, &k->header, &as3_array_values(k)[i], v);
    }
    return 1;
}

// Sorts the Array by its own elements (no fields), by one field, or by two or more fields, with the
// compare function when one is given (roots: see Sorter). The result is the Array, a new Array of
// indices (RETURNINDEXEDARRAY), the int 0 (UNIQUESORT found equal keys) or none with an exception
// pending; in every case but the first the Array is unchanged.
As3Value heap_sort(As3Vm *vm, As3Value array, const SortField *fields, uint32_t field_count, uint32_t options,
                   As3Value compare) {
    As3Value *roots = vm->root_top;
    as3vm_root_push(vm, compare ? compare : AS3_UNDEFINED);
    as3vm_root_push(vm, array);
    uint32_t n = as3_array_length(array);
    As3Value copy = lumo_new_array_storage(vm, n, (int32_t)n);
    as3_array_store_words(vm, (As3ValueArray *)as3_to_object(copy), 0, as3_array_elements(roots[1]), n);
    as3vm_root_push(vm, copy);
    as3vm_root_push(vm, copy);
    As3Value *call_frame = vm->root_top;
    for (int32_t i = 0; i < 5; i++) as3vm_root_push(vm, AS3_UNDEFINED);
    if (field_count) options = fields[0].options;

    As3Value result = AS3_NONE;
    int32_t *index = nullptr;
    Sorter s = {vm, roots, nullptr, fields, field_count, options, MODE_GENERAL, callee_way(roots[0]), call_frame, 0};
    if (field_count == 1) {
        if (n > 0 && !fields[0].name) {
            as3vm_throw_error(vm, AS3_REFERENCE_ERROR);
            goto done;
        }
        if (!field_values(vm, roots, n, fields[0].name)) goto done;
        s.field_count = field_count = 0;
    }
    if (roots[0] == AS3_UNDEFINED && field_count == 0) {
        if (!convert_keys(vm, roots, n, options)) goto done;
        s.mode = (options & SORT_NUMERIC) ? MODE_NUMBERS : MODE_STRINGS;
    }
    {
        // Transient: a fatal error inside a compare function or a getter frees it on its way out.
        index = (int32_t *)lumo_transient_alloc(vm->player, (size_t)(n ? n : 1) * sizeof(int32_t),
                                                LUMO_MEM_AS3_SORTTEMP, __FILE__, __LINE__);
        s.index = index;
        s.step_work = s.mode == MODE_STRINGS || s.compare_way != CALLEE_GENERAL ? 0 : 2;
        as3vm_run_work_span(vm, n);
        uint32_t m = 0, back = n;
        As3Value *keys = keys_of(&s);
        for (uint32_t i = 0; i < n; i++) {
            if (keys[i] == AS3_ARRAY_HOLE) continue;
            if (keys[i] == AS3_UNDEFINED)
                index[--back] = (int32_t)i;
            else
                index[m++] = (int32_t)i;
        }
        // Heap sort of the m defined keys; the heap never reaches into the places of the undefined ones.
        for (uint32_t p = m / 2; p-- > 0;) sift_down(&s, p, m);
        for (uint32_t e = m; e-- > 1;) {
            int32_t t = index[0];
            index[0] = index[e];
            index[e] = t;
            sift_down(&s, 0, e);
        }
        if (vm->pending_exception) goto done;
        if (options & SORT_UNIQUESORT) {
            for (uint32_t k = 1; k < m; k++)
                if (compare_at(&s, k - 1, k) == 0) {
                    if (!vm->pending_exception) result = as3_from_small_int(0);
                    goto done;
                }
            if (vm->pending_exception) goto done;
        }
        if ((options & SORT_DESCENDING) && s.mode != MODE_GENERAL)
            for (uint32_t i = 0, j = m ? m - 1 : 0; i < j; i++, j--) {
                int32_t t = index[i];
                index[i] = index[j];
                index[j] = t;
            }
        // What follows writes whole: its work is counted before it begins.
        as3vm_run_work_span(vm, n);
        if (options & SORT_RETURNINDEXEDARRAY) {
            // The keys' storage becomes the list of indices: the sorted ones, the undefined ones, holes.
            As3ValueArray *k = (As3ValueArray *)as3_to_object(roots[3]);
            As3Value *out = as3_array_values(k);
            uint32_t at = 0;
            for (uint32_t i = 0; i < m; i++) out[at++] = as3_from_small_int(index[i]);
            for (uint32_t i = back; i < n; i++) out[at++] = as3_from_small_int(index[i]);
            while (at < n) out[at++] = AS3_ARRAY_HOLE;
            result = lumo_new_array(vm, roots[3], n);
            goto done;
        }
        // Written back from the untouched copy refreshed with the current elements, and no further than
        // the current length: a compare function may have shortened or changed the Array meanwhile.
        As3ValueArray *from = (As3ValueArray *)as3_to_object(roots[2]);
        uint32_t limit = LUMO_MIN(n, as3_array_length(roots[1]));
        as3_array_store_words(vm, from, 0, as3_array_elements(roots[1]), limit);
        As3ValueArray *to = as3_array_storage(roots[1]);
        As3Value *target = as3_array_values(to);
        const As3Value *source = as3_array_values(from);
        uint32_t at = 0;
        for (uint32_t i = 0; i < m && at < limit; i++) lumo_gc_store(vm, &to->header, &target[at++], source[index[i]]);
        for (uint32_t i = back; i < n && at < limit; i++) lumo_gc_store(vm, &to->header, &target[at++], source[index[i]]);
        while (at < limit) target[at++] = AS3_ARRAY_HOLE;
        result = roots[1];
    }
done:
    if (index) lumo_transient_free(vm->player, index);
    vm->root_top = roots;
    return result;
}

// Options count only as an integer of the 31-bit range, as the language takes them.
int32_t small_int_option(As3Value v, uint32_t *out) {
    if (!as3_is_int31(v)) return 0;
    *out = (uint32_t)as3_small_int(v);
    return 1;
}

// The public QName of a String's text, looked up without adding to the name tables.
As3QName *lookup_name(As3Vm *vm, As3Value string) {
    int32_t length;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    As3InternedString *name = as3vm_intern_string(vm, length, units, 0);
    return name ? as3vm_find_qname(vm, name, vm->public_namespace, 0) : nullptr;
}

}  // namespace

AS3_NATIVE(as3_Array_sort) {
    if (!receiver_ok(call)) return AS3_NONE;
    As3Value compare = 0;
    uint32_t options = 0;
    if (call->argc >= 1 && is_callable(call->argv[1])) {
        compare = call->argv[1];
        if (call->argc >= 2) small_int_option(call->argv[2], &options);
    } else if (call->argc >= 1) {
        small_int_option(call->argv[1], &options);
    }
    As3Value r = heap_sort(call->vm, call->argv[0], nullptr, 0, options, compare);
    if (r == AS3_NONE) return AS3_NONE;
    return answer(call, r);
}

AS3_NATIVE(as3_Array_sortOn) {
    As3Vm *vm = call->vm;
    if (call->argc < 1) return type_error(call);
    if (!receiver_ok(call)) return AS3_NONE;
    SortField fields[SORT_ON_MAX_NAMES];
    uint32_t count = 0;
    As3Value names = call->argv[1];
    if (as3_is_object(names) && as3_kind_of(names) == AS3_KIND_STRING) {
        fields[0].name = lookup_name(vm, names);
        fields[0].options = 0;
        count = 1;
    } else if (as3_is_sequence(names)) {
        count = as3_array_length(names);
        if (count > SORT_ON_MAX_NAMES) return type_error(call);
        for (uint32_t i = 0; i < count; i++) {
            As3Value v = i < as3_array_length(call->argv[1]) ? as3_array_elements(call->argv[1])[i] : AS3_UNDEFINED;
            As3Value text = as3vm_to_string(vm, v == AS3_ARRAY_HOLE ? AS3_UNDEFINED : v);
            if (text == AS3_NONE) return vm->pending_exception ? (As3Value)AS3_NONE : type_error(call);
            fields[i].name = lookup_name(vm, text);
            fields[i].options = 0;
        }
    } else {
        return answer(call, call->argv[0]);  // any other names value leaves the Array as it is
    }
    uint32_t options = 0;
    if (call->argc >= 2) {
        As3Value o = call->argv[2];
        if (as3_is_sequence(o) && as3_array_length(o) == count) {
            for (uint32_t i = 0; i < count; i++) small_int_option(as3_array_elements(o)[i], &fields[i].options);
        } else if (small_int_option(o, &options)) {
            for (uint32_t i = 0; i < count; i++) fields[i].options = options;
        }
    }
    As3Value r = heap_sort(vm, call->argv[0], fields, count, options, 0);
    if (r == AS3_NONE) return AS3_NONE;
    return answer(call, r);
}

// ---------------------------------------------------------------------------------------------------------
// Vector

AS3_NATIVE(as3_Vector_set_length) { return as3_Array_set_length(call); }

AS3_NATIVE(as3_Vector_get_fixed) {
    if (!receiver_ok(call)) return AS3_NONE;
    return answer(call, as3_boolean_values[(as3_to_object(call->argv[0])->extra & AS3_VECTOR_FIXED) ? 1 : 0]);
}

AS3_NATIVE(as3_Vector_push) {
    if (!receiver_ok(call) || !coerce_arguments(call, 1, call->argc)) return AS3_NONE;
    return as3_Array_push(call);
}

AS3_NATIVE(as3_Vector_unshift) {
    if (!receiver_ok(call) || !coerce_arguments(call, 1, call->argc)) return AS3_NONE;
    return as3_Array_unshift(call);
}

AS3_NATIVE(as3_Vector_indexOf) {
    if (!receiver_ok(call) || (call->argc >= 1 && !coerce_arguments(call, 1, 1))) return AS3_NONE;
    return as3_Array_indexOf(call);
}

AS3_NATIVE(as3_Vector_lastIndexOf) {
    if (!receiver_ok(call) || (call->argc >= 1 && !coerce_arguments(call, 1, 1))) return AS3_NONE;
    return as3_Array_lastIndexOf(call);
}

// map gives a Vector of the same class, each result coerced to the element class.
AS3_NATIVE(as3_Vector_map) { return iterate(call, ITER_MAP, 1); }

// The members that behave exactly as Array's (values are not coerced).
AS3_NATIVE(as3_Vector_concat) { return as3_Array_concat(call); }
AS3_NATIVE(as3_Vector_every) { return as3_Array_every(call); }
AS3_NATIVE(as3_Vector_filter) { return as3_Array_filter(call); }
AS3_NATIVE(as3_Vector_forEach) { return as3_Array_forEach(call); }
AS3_NATIVE(as3_Vector_some) { return as3_Array_some(call); }
AS3_NATIVE(as3_Vector_join) { return as3_Array_join(call); }
AS3_NATIVE(as3_Vector_toString) { return as3_Array_toString(call); }
AS3_NATIVE(as3_Vector_shift) { return as3_Array_shift(call); }
AS3_NATIVE(as3_Vector_slice) { return as3_Array_slice(call); }
AS3_NATIVE(as3_Vector_sort) { return as3_Array_sort(call); }
AS3_NATIVE(as3_Vector_splice) { return as3_Array_splice(call); }
