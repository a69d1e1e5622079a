// String natives: positions and searches by code unit, literal patterns (there is no regular-expression
// class), slicing, splitting, case mapping through the Unicode tables, and joining values into one String.
//
// Every native returns a new String, the receiver itself or the VM's empty String. Units of a heap String
// are read again after every allocation: the collector may have moved it (the String stays rooted, in the
// argument array or on the temporary-root stack).
#include "swf_as3vm_builtins.h"

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "lumo_unicode.h"
#include "swf_as3vm_registry.h"

namespace {

enum { DEFAULT_END = 2147483647 };

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3Value answer_int(As3NativeCall *call, int32_t n) { return answer(call, lumo_make_int(call->vm, n)); }

int32_t is_string(As3Value v) { return as3_is_object(v) && as3_kind_of(v) == AS3_KIND_STRING; }

int32_t is_callable(As3Value v) {
    if (!as3_is_object(v)) return 0;
    uint32_t kind = as3_kind_of(v);
    return kind >= AS3_KIND_METHOD && kind < AS3_KIND_ARRAY;
}

const lumo_char16 *units_of(As3Value string, int32_t *length) {
    const lumo_char16 *units = as3vm_string_units(string, length);
    static const lumo_char16 k_none[1] = {0};
    return units ? units : k_none;
}

lumo_char16 *chars_units(As3Value chars) { return as3_chars_units((As3Chars *)as3_to_object(chars)); }

// The receiver as a String. The members are String methods, but call and apply can hand them any
// receiver: that one is converted with ToString (and replaces the receiver slot, which keeps it rooted).
int32_t string_receiver(As3NativeCall *call) {
    if (is_string(call->argv[0])) return 1;
    As3Value s = as3vm_to_string(call->vm, call->argv[0]);
    if (!is_string(s)) {
        if (!call->vm->pending_exception) type_error(call);
        return 0;
    }
    call->argv[0] = s;
    return 1;
}

// A position or count taken toward zero and held to the signed 32-bit range: infinite and huge values
// stand for the ends as large finite ones do, where ToInt32 would wrap them round (Infinity to 0). NaN is 0.
int32_t held_position(double d) {
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return d == d ? (int32_t)d : 0;
}

// The position arguments of a native that takes at most `most` (1 or 2) of them, each held as above;
// those of missing arguments keep their defaults. Small integers need no unpacking. 0 after TypeError.
int32_t position_args(As3NativeCall *call, uint32_t most, int32_t *a, int32_t *b) {
    uint32_t n = call->argc;
    const As3Value *argv = call->argv;
    if (n <= most && (n < 1 || as3_is_small_int(argv[1])) && (n < 2 || as3_is_small_int(argv[2]))) {
        if (n >= 1) *a = held_position((double)as3_small_int(argv[1]));
        if (n >= 2) *b = held_position((double)as3_small_int(argv[2]));
        return 1;
    }
    double x = *a, y = b ? *b : 0;
    if (as3vm_parse_args(call, most == 1 ? "?f" : "?ff", &x, &y)) {
        type_error(call);
        return 0;
    }
    *a = held_position(x);
    if (b) *b = held_position(y);
    return 1;
}

// The first position p >= from (p <= n - m) where the m units of text occur, or -1. The search is work
// of the run: each stride of positions is counted before it is scanned (a short search costs a test),
// and so is each comparison of a long text.
int32_t find_forward(As3Vm *vm, const lumo_char16 *s, int32_t n, const lumo_char16 *text, int32_t m, int32_t from) {
    if (m == 0) return from <= n ? from : -1;
    lumo_char16 first = text[0];
    for (int32_t p = from, last = n - m; p <= last;) {
        int32_t end = LUMO_MIN(last, p + (AS3_RUN_WORK_STRIDE - 1));
        as3vm_run_work_span(vm, (uint64_t)(end - p) + 1);
        for (; p <= end; p++) {
            if (s[p] != first) continue;
            as3vm_run_work_span(vm, (uint64_t)m);
            if (memcmp(s + p + 1, text + 1, (size_t)(m - 1) * 2) == 0) return p;
        }
    }
    return -1;
}

// A new String of the receiver's units mapped through a case table.
As3Value map_case(As3NativeCall *call, const LumoCaseTable *table) {
    if (!string_receiver(call)) return AS3_NONE;
    As3Vm *vm = call->vm;
    int32_t n = 0;
    units_of(call->argv[0], &n);
    if (n == 0) return answer(call, call->argv[0]);
    as3vm_run_work_span(vm, (uint64_t)n);
    As3Value chars = lumo_new_string_data(vm, nullptr, n);
    const lumo_char16 *src = units_of(call->argv[0], &n);
    lumo_case_map_units(table, chars_units(chars), src, n);
    return answer(call, lumo_new_string_object(vm, chars));
}

As3ArrayObject *array_object(As3Value array) { return (As3ArrayObject *)as3_to_object(array); }

As3ValueArray *array_storage(As3Value array) {
    return (As3ValueArray *)as3_to_object(array_object(array)->storage);
}

// The pieces of a split by a non-empty separator: counts them, and with a rooted Array (root slot) also
// stores each one. this and the separator are read from their root slots after every allocation.
int32_t split_pieces(As3Vm *vm, const As3Value *self, const As3Value *separator, int32_t limit, As3Value *array) {
    int32_t count = 0, start = 0, scan = 0;
    for (;;) {
        as3vm_run_work(vm, 1);
        int32_t n = 0, m = 0;
        const lumo_char16 *s = units_of(*self, &n);
        const lumo_char16 *sep = units_of(*separator, &m);
        int32_t at = find_forward(vm, s, n, sep, m, scan);
        int32_t end = at < 0 ? n : at;
        if (array) {
            As3Value piece = as3_string_substring_range(vm, *self, start, end);
            As3ValueArray *storage = array_storage(*array);
            lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[count], piece);
        }
        count++;
        if (at < 0) break;
        scan = at + m;
        if (scan == n) {
            // A separator at the very end leaves one empty piece, even when the limit is used up.
            if (array) {
                As3ValueArray *storage = array_storage(*array);
                lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[count], vm->empty_string);
            }
            count++;
            break;
        }
        if (--limit == 0) break;
        start = scan;
    }
    return count;
}

// The join of an Array whose first count elements are all Strings, which need no conversion: their units
// go straight into the result. None, with nothing allocated, when an element is no String or the text
// would reach the limit (the general join reports that).
As3Value join_strings(As3Vm *vm, As3Value array, uint32_t count, const lumo_char16 *separator,
                      int32_t separator_length, As3Value separator_string) {
    const As3Value *values = as3_array_values(array_storage(array));
    uint64_t total = 0;
    as3vm_run_work_span(vm, count);
    for (uint32_t i = 0; i < count; i++) {
        if (!is_string(values[i])) return AS3_NONE;
        int32_t length = 0;
        units_of(values[i], &length);
        total += (uint64_t)length + (i ? (uint64_t)separator_length : 0);
        if (total >= AS3_STRING_LIMIT) return AS3_NONE;
    }
    // The copy into the new text is work of the run; it is counted whole, before the text is made.
    as3vm_run_work(vm, count + as3vm_run_work_of(total));
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, array);
    as3vm_root_push(vm, separator_string ? separator_string : AS3_UNDEFINED);
    As3Value chars = lumo_new_string_data(vm, nullptr, (int32_t)total);
    lumo_char16 *out = chars_units(chars);
    if (separator_string) separator = units_of(mark[1], &separator_length);
    values = as3_array_values(array_storage(mark[0]));
    for (uint32_t i = 0; i < count; i++) {
        if (i && separator_length) {
            memcpy(out, separator, (size_t)separator_length * 2);
            out += separator_length;
        }
        int32_t length = 0;
        const lumo_char16 *units = units_of(values[i], &length);
        memcpy(out, units, (size_t)length * 2);
        out += length;
    }
    vm->root_top = mark;
    return lumo_new_string_object(vm, chars);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Shared routines

As3Value as3_string_substring_range(As3Vm *vm, As3Value string, int32_t start, int32_t end) {
    if (start >= end) return vm->empty_string;
    int32_t n = end - start;
    as3vm_run_work_span(vm, (uint64_t)n);
    as3vm_root_push(vm, string);
    As3Value chars = lumo_new_string_data(vm, nullptr, n);
    string = as3vm_root_pop(vm);
    int32_t length = 0;
    memcpy(chars_units(chars), units_of(string, &length) + start, (size_t)n * 2);
    return lumo_new_string_object(vm, chars);
}

int32_t as3_string_compare_nocase(As3Value a, As3Value b) {
    int32_t na = 0, nb = 0;
    const lumo_char16 *ua = units_of(a, &na);
    const lumo_char16 *ub = units_of(b, &nb);
    return lumo_utf16_compare_nocase(ua, na, ub, nb);
}

As3Value as3_join_values(As3Vm *vm, As3Value leading, const As3Value *values, uint32_t count, As3Value array,
                         const lumo_char16 *separator, int32_t separator_length, As3Value separator_string,
                         int32_t named) {
    // A separator String gives its own length: the total below counts it before the units are copied.
    if (separator_string) units_of(separator_string, &separator_length);
    uint32_t lead = leading ? 1 : 0;
    uint32_t elements = array ? (uint32_t)LUMO_MAX(array_storage(array)->count, 0) : count;
    uint64_t pieces = (uint64_t)lead + elements;
    if (pieces == 0) return vm->empty_string;
    if (pieces > AS3_STRING_LIMIT) {
        // Each piece takes at least a separator's room or none; so many pieces are refused only when the
        // separators alone reach the limit.
        if ((uint64_t)separator_length * (pieces - 1) >= AS3_STRING_LIMIT)
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    }
    if (array && !leading) {
        As3Value joined = join_strings(vm, array, elements, separator, separator_length, separator_string);
        if (joined != AS3_NONE) return joined;
    }
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, leading ? leading : AS3_UNDEFINED);
    as3vm_root_push(vm, array ? array : AS3_UNDEFINED);
    as3vm_root_push(vm, separator_string ? separator_string : AS3_UNDEFINED);
    as3vm_root_push(vm, lumo_new_array_storage(vm, (uint32_t)pieces, (int32_t)pieces));
    for (uint32_t i = 0; i < pieces; i++) {
        as3vm_run_work(vm, 1);
        As3Value v;
        if (i < lead) {
            v = mark[0];
        } else {
            uint32_t index = i - lead;
            if (array) {
                // A conversion may have shortened the Array: what is gone reads as a hole.
                As3ValueArray *storage = array_storage(mark[1]);
                v = index < (uint32_t)LUMO_MAX(storage->count, 0) ? as3_array_values(storage)[index] : (As3Value)AS3_NONE;
            } else {
                v = values[index];
            }
        }
        As3Value s;
        if (v == AS3_NONE) s = vm->empty_string;
        else if ((v == AS3_NULL || v == AS3_UNDEFINED) && !named) s = vm->empty_string;
        else s = as3vm_to_string(vm, v);
        if (!is_string(s)) {
            vm->root_top = mark;
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        As3ValueArray *strings = (As3ValueArray *)as3_to_object(mark[3]);
        lumo_gc_store(vm, &strings->header, &as3_array_values(strings)[i], s);
    }
    uint64_t total = 0;
    {
        As3ValueArray *strings = (As3ValueArray *)as3_to_object(mark[3]);
        for (uint32_t i = 0; i < pieces; i++) {
            int32_t length = 0;
            units_of(as3_array_values(strings)[i], &length);
            total += (uint64_t)length + (i ? (uint64_t)separator_length : 0);
            if (total >= AS3_STRING_LIMIT) {
                vm->root_top = mark;
                return as3vm_throw_error(vm, AS3_TYPE_ERROR);
            }
        }
    }
    as3vm_run_work(vm, (uint32_t)LUMO_MIN(pieces, (uint64_t)UINT32_MAX) + as3vm_run_work_of(total));
    As3Value chars = lumo_new_string_data(vm, nullptr, (int32_t)total);
    lumo_char16 *out = chars_units(chars);
    const lumo_char16 *sep = separator;
    if (separator_string) sep = units_of(mark[2], &separator_length);
    As3ValueArray *strings = (As3ValueArray *)as3_to_object(mark[3]);
    for (uint32_t i = 0; i < pieces; i++) {
        if (i && separator_length) {
            memcpy(out, sep, (size_t)separator_length * 2);
            out += separator_length;
        }
        int32_t length = 0;
        const lumo_char16 *units = units_of(as3_array_values(strings)[i], &length);
        memcpy(out, units, (size_t)length * 2);
        out += length;
    }
    vm->root_top = mark;
    return lumo_new_string_object(vm, chars);
}

// ---------------------------------------------------------------------------------------------------------
// Members

AS3_NATIVE(as3_String_get_length) {
    if (!string_receiver(call)) return AS3_NONE;
    int32_t n = 0;
    units_of(call->argv[0], &n);
    return answer_int(call, n);
}

AS3_NATIVE(as3_String_charAt) {
    int32_t index = 0;
    if (!position_args(call, 1, &index, nullptr)) return AS3_NONE;
    As3Value self = call->argv[0];
    int32_t n = 0;
    units_of(self, &n);
    if (!is_string(self) || index < 0 || index >= n) return answer(call, call->vm->empty_string);
    return answer(call, as3_string_substring_range(call->vm, self, index, index + 1));
}

AS3_NATIVE(as3_String_charCodeAt) {
    int32_t index = 0;
    if (!string_receiver(call) || !position_args(call, 1, &index, nullptr)) return AS3_NONE;
    int32_t n = 0;
    const lumo_char16 *s = units_of(call->argv[0], &n);
    if (index < 0 || index >= n) return answer(call, AS3_NAN);
    return answer_int(call, s[index]);
}

AS3_NATIVE(as3_String_concat) {
    if (!string_receiver(call)) return AS3_NONE;
    As3Value joined =
        as3_join_values(call->vm, call->argv[0], call->argv + 1, call->argc, 0, nullptr, 0, 0, 1);
    if (joined == AS3_NONE) return AS3_NONE;
    return answer(call, joined);
}

AS3_NATIVE(as3_String_fromCharCode) {
    As3Vm *vm = call->vm;
    uint32_t n = call->argc;
    if (n == 0) return answer(call, vm->empty_string);
    if (n >= AS3_STRING_LIMIT) return type_error(call);
    as3vm_root_push(vm, lumo_new_string_data(vm, nullptr, (int32_t)n));
    for (uint32_t i = 0; i < n; i++) {
        int32_t code = 0;
        // An argument whose conversion raises gives 0 and leaves the exception raised; no script runs for
        // the arguments after it while that exception is pending.
        if (!vm->pending_exception && !as3vm_to_int32(vm, call->argv[1 + i], &code)) code = 0;
        chars_units(vm->root_top[-1])[i] = (lumo_char16)code;
    }
    As3Value chars = as3vm_root_pop(vm);
    return answer(call, lumo_new_string_object(vm, chars));
}

AS3_NATIVE(as3_String_indexOf) {
    As3Value text = 0;
    if (!string_receiver(call)) return AS3_NONE;
    // A String and a small integer, the common shape, need no unpacking.
    double position = 0;
    if (call->argc >= 1 && call->argc <= 2 && is_string(call->argv[1]) &&
        (call->argc == 1 || as3_is_small_int(call->argv[2]))) {
        text = call->argv[1];
        if (call->argc == 2) position = (double)as3_small_int(call->argv[2]);
    } else if (as3vm_parse_args(call, "s?f", &text, &position)) {
        return type_error(call);
    }
    int32_t start = held_position(position);
    int32_t n = 0, m = 0;
    const lumo_char16 *s = units_of(call->argv[0], &n);
    const lumo_char16 *t = units_of(text, &m);
    if (m > n) return answer_int(call, -1);
    // The start counts as unsigned: a negative one lies past every position.
    uint32_t from = (uint32_t)start;
    if (m == 0) return answer_int(call, from < (uint32_t)n + 1 ? start : -1);
    if (from > (uint32_t)(n - m)) return answer_int(call, -1);
    return answer_int(call, find_forward(call->vm, s, n, t, m, start));
}

AS3_NATIVE(as3_String_lastIndexOf) {
    As3Value text = 0;
    double from = DEFAULT_END;
    if (!string_receiver(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "s?f", &text, &from)) return type_error(call);
    int32_t start = held_position(from);
    int32_t n = 0, m = 0;
    const lumo_char16 *s = units_of(call->argv[0], &n);
    const lumo_char16 *t = units_of(text, &m);
    if (start < 0) return answer_int(call, -1);
    if (m == 0) return answer_int(call, start >= n ? n : start);
    if (m > n) return answer_int(call, -1);
    if (start > n - m) start = n - m;
    for (int32_t p = start; p >= 0;) {
        int32_t end = LUMO_MAX(0, p - (AS3_RUN_WORK_STRIDE - 1));
        as3vm_run_work_span(call->vm, (uint64_t)(p - end) + 1);
        for (; p >= end; p--) {
            if (s[p] != t[0]) continue;
            as3vm_run_work_span(call->vm, (uint64_t)m);
            if (memcmp(s + p + 1, t + 1, (size_t)(m - 1) * 2) == 0) return answer_int(call, p);
        }
    }
    return answer_int(call, -1);
}

AS3_NATIVE(as3_String_localeCompare) {
    As3Value other = 0;
    if (!string_receiver(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "s", &other)) return type_error(call);
    int32_t n = 0, m = 0;
    const lumo_char16 *a = units_of(call->argv[0], &n);
    const lumo_char16 *b = units_of(other, &m);
    int32_t common = LUMO_MIN(n, m);
    as3vm_run_work_span(call->vm, (uint64_t)common);
    for (int32_t i = 0; i < common; i++)
        if (a[i] != b[i]) return answer_int(call, a[i] > b[i] ? 1 : -1);
    return answer_int(call, n == m ? 0 : n > m ? 1 : -1);
}

AS3_NATIVE(as3_String_replace) {
    As3Vm *vm = call->vm;
    As3Value pattern = 0, replacement = 0;
    if (!string_receiver(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "sv", &pattern, &replacement)) return type_error(call);
    int32_t n = 0, m = 0;
    const lumo_char16 *s = units_of(call->argv[0], &n);
    const lumo_char16 *p = units_of(pattern, &m);
    // An empty pattern gives the empty String, not the receiver: the established behaviour.
    if (m == 0) return answer(call, vm->empty_string);
    int32_t at = m > n ? -1 : find_forward(vm, s, n, p, m, 0);
    if (at < 0) return answer(call, call->argv[0]);
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, pattern);
    As3Value text;
    if (is_callable(replacement)) {
        As3Value *slots = vm->root_top;
        as3vm_root_push(vm, vm->global_object);
        as3vm_root_push(vm, pattern);
        as3vm_root_push(vm, as3_from_small_int(at));
        as3vm_root_push(vm, call->argv[0]);
        As3Value produced = AS3_UNDEFINED;
        int32_t made = as3vm_call(vm, &produced, replacement, slots, 3, AS3_RECEIVER_FROM_NATIVE);
        vm->root_top = slots;
        if (!made || vm->pending_exception) {
            vm->root_top = mark;
            return AS3_NONE;
        }
        text = as3vm_to_string(vm, produced);
    } else {
        text = as3vm_to_string(vm, replacement);
    }
    if (!is_string(text)) {
        vm->root_top = mark;
        return vm->pending_exception ? (As3Value)AS3_NONE : type_error(call);
    }
    int32_t r = 0;
    units_of(text, &r);
    if ((int64_t)n - m + r >= AS3_STRING_LIMIT) {
        vm->root_top = mark;
        return type_error(call);
    }
    as3vm_run_work_span(vm, (uint64_t)n + (uint64_t)r);
    as3vm_root_push(vm, text);
    As3Value chars = lumo_new_string_data(vm, nullptr, n - m + r);
    text = vm->root_top[-1];
    vm->root_top = mark;
    lumo_char16 *out = chars_units(chars);
    s = units_of(call->argv[0], &n);
    const lumo_char16 *t = units_of(text, &r);
    memcpy(out, s, (size_t)at * 2);
    memcpy(out + at, t, (size_t)r * 2);
    memcpy(out + at + r, s + at + m, (size_t)(n - at - m) * 2);
    return answer(call, lumo_new_string_object(vm, chars));
}

AS3_NATIVE(as3_String_search) {
    As3Value text = 0;
    if (!string_receiver(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "s", &text)) return type_error(call);
    int32_t n = 0, m = 0;
    const lumo_char16 *s = units_of(call->argv[0], &n);
    const lumo_char16 *t = units_of(text, &m);
    if (m == 0) return answer_int(call, 0);
    return answer_int(call, find_forward(call->vm, s, n, t, m, 0));
}

AS3_NATIVE(as3_String_slice) {
    int32_t start = 0, end = DEFAULT_END;
    if (!string_receiver(call) || !position_args(call, 2, &start, &end)) return AS3_NONE;
    int32_t n = 0;
    units_of(call->argv[0], &n);
    if (start < 0) start = LUMO_MAX(start + n, 0);
    else start = LUMO_MIN(start, n);
    if (end < 0) end = LUMO_MAX(end + n, 0);
    else end = LUMO_MIN(end, n);
    return answer(call, as3_string_substring_range(call->vm, call->argv[0], start, LUMO_MAX(start, end)));
}

AS3_NATIVE(as3_String_split) {
    As3Vm *vm = call->vm;
    As3Value separator = AS3_UNDEFINED;
    int32_t limit = DEFAULT_END;
    if (!string_receiver(call)) return AS3_NONE;
    if (as3vm_parse_args(call, "?vd", &separator, &limit)) return type_error(call);
    if (limit < 1) return answer(call, lumo_new_array_with_capacity(vm, 0, 0));
    if (separator == AS3_UNDEFINED) {
        As3Value array = lumo_new_array_with_capacity(vm, 1, 1);
        As3ValueArray *storage = array_storage(array);
        lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[0], call->argv[0]);
        return answer(call, array);
    }
    separator = as3vm_to_string(vm, separator);
    if (!is_string(separator)) return vm->pending_exception ? (As3Value)AS3_NONE : type_error(call);
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, separator);
    int32_t n = 0, m = 0;
    units_of(call->argv[0], &n);
    units_of(separator, &m);
    int32_t count = m == 0 ? LUMO_MIN(limit, n) : split_pieces(vm, call->argv, mark, limit, nullptr);
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, (uint32_t)count, (uint32_t)count));
    if (m == 0) {
        for (int32_t i = 0; i < count; i++) {
            as3vm_run_work(vm, 1);
            As3Value piece = as3_string_substring_range(vm, call->argv[0], i, i + 1);
            As3ValueArray *storage = array_storage(mark[1]);
            lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[i], piece);
        }
    } else {
        split_pieces(vm, call->argv, mark, limit, &mark[1]);
    }
    As3Value array = mark[1];
    vm->root_top = mark;
    return answer(call, array);
}

AS3_NATIVE(as3_String_substr) {
    int32_t start = 0, length = DEFAULT_END;
    if (!string_receiver(call) || !position_args(call, 2, &start, &length)) return AS3_NONE;
    int32_t n = 0;
    units_of(call->argv[0], &n);
    if (start < 0) start = LUMO_MAX(start + n, 0);
    start = LUMO_MIN(start, n);
    // start + length is worked out in 64 bits: a large length must not wrap round to a negative end.
    int64_t e = n;
    if (length != DEFAULT_END) {
        e = (int64_t)start + length;
        if (e < 0) e += n;
        if (e > n) e = n;
        if (e < start) e = start;
    }
    if (start < n && start < e && start >= 0)
        return answer(call, as3_string_substring_range(call->vm, call->argv[0], start, (int32_t)e));
    return answer(call, call->vm->empty_string);
}

AS3_NATIVE(as3_String_substring) {
    int32_t start = 0, end = DEFAULT_END;
    if (!string_receiver(call) || !position_args(call, 2, &start, &end)) return AS3_NONE;
    int32_t n = 0;
    units_of(call->argv[0], &n);
    start = LUMO_MIN(LUMO_MAX(start, 0), n);
    end = LUMO_MIN(LUMO_MAX(end, 0), n);
    if (start > end) {
        int32_t t = start;
        start = end;
        end = t;
    }
    return answer(call, as3_string_substring_range(call->vm, call->argv[0], start, end));
}

AS3_NATIVE(as3_String_toLowerCase) { return map_case(call, &lumo_case_lower); }

AS3_NATIVE(as3_String_toUpperCase) { return map_case(call, &lumo_case_upper); }

AS3_NATIVE(as3_String_toLocaleLowerCase) { return as3_String_toLowerCase(call); }

AS3_NATIVE(as3_String_toLocaleUpperCase) { return as3_String_toUpperCase(call); }
