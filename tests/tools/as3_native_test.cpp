/*
 * Calls natives directly, building by hand the call record they expect. An Arg is a recipe that
 * runs only when its value is about to be pushed on the root stack, where argv[0] is the receiver
 * and the arguments follow. prepare_call sets this up, the native runs, and finish turns the
 * result and any pending error into plain C++ data before the root stack is cut back to argv. The
 * keep functions instead leave a slot behind, which later calls build above.
 */
#include "as3_native_test.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "as3vm_error.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_as3vm_registry.h"

namespace {

// A small integer needs no rooting, so it can sit in a C++ local. A native that really returned
// 424242 would be reported as having left its result untouched.
const As3Value kMarker = as3_from_small_int(424242);

// The pointer is good only until the next allocation, which may move the storage; fetch it again
// after making a value.
As3ValueArray *storage_of(As3Value array) {
    return (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
}

}  // namespace

Arg::Arg(const char *utf8) {
    // The text is copied into the recipe, so the caller's buffer need not outlive this
    // constructor.
    std::string text = utf8;
    make = [text](As3Vm *vm) { return lumo_new_string_utf8(vm, text.data(), (int32_t)text.size()); };
}

Arg Arg::units(const std::u16string &text) {
    return Arg(std::function<As3Value(As3Vm *)>([text](As3Vm *vm) {
        return lumo_new_string_utf16(vm, (const lumo_char16 *)text.data(), (int32_t)text.size());
    }));
}

Arg Arg::hole() { return Arg((As3Value)AS3_NONE); }

Arg Arg::array(std::vector<Arg> elements) {
    return Arg(std::function<As3Value(As3Vm *)>([elements](As3Vm *vm) {
        uint32_t n = (uint32_t)elements.size();
        As3Value *slot = vm->root_top;
        // The array is rooted while its elements are made, since each may allocate. A nested array
        // pushes and pops above this slot, so slot[0] still refers to the outer one.
        as3vm_root_push(vm, lumo_new_array_with_capacity(vm, n, n));
        for (uint32_t i = 0; i < n; i++) {
            // The element is made before the storage is looked up, because making it can move the
            // storage. The write goes through lumo_gc_store so that the collector learns of the
            // reference.
            As3Value v = elements[i].make(vm);
            As3ValueArray *s = storage_of(slot[0]);
            lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], v);
        }
        return as3vm_root_pop(vm);
    }));
}

Arg Arg::function(As3NativeFunction native) {
    return Arg(std::function<As3Value(As3Vm *)>(
        [native](As3Vm *vm) { return lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, native)); }));
}

Arg Arg::closure(As3NativeFunction native, Arg receiver) {
    return Arg(std::function<As3Value(As3Vm *)>([native, receiver](As3Vm *vm) {
        As3Value r = receiver.make(vm);
        return lumo_new_method_closure(vm, r, as3vm_new_native_method(vm, nullptr, native));
    }));
}

Arg Arg::instance(const char *class_name) {
    std::string name = class_name;
    return Arg(std::function<As3Value(As3Vm *)>(
        [name](As3Vm *vm) { return lumo_construct_instance(vm, as3vm_find_builtin_class(vm, name.c_str())); }));
}

Arg Arg::convertible(As3NativeFunction native) {
    return Arg(std::function<As3Value(As3Vm *)>([native](As3Vm *vm) {
        // The object stays in a rooted slot while the two functions are allocated, and is read
        // back from there for each property.
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
        for (const char *name : {"valueOf", "toString"}) {
            As3Value fn = lumo_new_function(vm, as3vm_new_native_method(vm, nullptr, native));
            as3vm_set_property(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, name), fn, 0);
        }
        return as3vm_root_pop(vm);
    }));
}

std::string as3_test_utf8(const lumo_char16 *units, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and skips its second unit: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            // c is at most 0xFFFF here, so the escape takes six characters and its terminator,
            // which fit in eight bytes.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", c);
            out += esc;
            continue;
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            // The lead byte carries the high bits and each following byte six more: 0xE9 becomes
            // C3 A9.
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string as3_test_show(As3Value v, std::string *kind) {
    std::string k, text;
    char buffer[40];
    // The none word keeps an empty text, so an array of 1, a hole and 2 shows as "[1,,2]".
    if (v == AS3_NONE) {
        k = "none";
    } else if (as3_is_small_int(v)) {
        k = "int";
        text = std::to_string(as3_small_int(v));
    } else if (!as3_is_object(v)) {
        k = "name";
    } else {
        switch (as3_kind_of(v)) {
        case AS3_KIND_UNDEFINED: k = text = "undefined"; break;
        case AS3_KIND_NULL: k = text = "null"; break;
        case AS3_KIND_BOOLEAN:
            k = "Boolean";
            text = as3_to_object(v)->extra ? "true" : "false";
            break;
        case AS3_KIND_NUMBER:
            k = "Number";
            // Seventeen significant digits tell any two different doubles apart, so 0.1 shows as
            // 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", ((As3Number *)as3_to_object(v))->value);
            text = buffer;
            break;
        case AS3_KIND_STRING: {
            k = "String";
            int32_t n = 0;
            const lumo_char16 *u = as3vm_string_units(v, &n);
            text = as3_test_utf8(u, n);
            break;
        }
        case AS3_KIND_ARRAY: {
            k = "Array";
            // Elements are shown recursively and Strings without quotes, so the array must not
            // contain itself, and the String "1" looks the same as the number 1.
            As3ValueArray *s = storage_of(v);
            text = "[";
            for (int32_t i = 0; i < s->count; i++) {
                if (i) text += ",";
                text += as3_test_show(as3_array_values(s)[i]);
            }
            text += "]";
            break;
        }
        default: k = text = "object"; break;
        }
    }
    if (kind) *kind = k;
    return text;
}

// Must run straight after the native: the callers' result is a C++ local that the collector does
// not update. Clearing the pending exception here keeps it from being charged to the next call.
// After a raise, kind and text still describe whatever the result slot holds.
static Outcome finish(As3Vm *vm, As3Value result) {
    Outcome o;
    o.untouched = result == kMarker;
    o.text = as3_test_show(result, &o.kind);
    if (o.kind == "int") o.number = as3_small_int(result);
    if (o.kind == "Number") o.number = ((As3Number *)as3_to_object(result))->value;
    if (vm->pending_exception) {
        o.error = as3_test_error_name(vm->pending_exception);
        vm->pending_exception = 0;
    }
    return o;
}

Outcome As3NativeTest::call(As3NativeFunction native, Arg self, std::vector<Arg> args, As3Method *method) {
    return as3_test_call(vm, native, std::move(self), std::move(args), method);
}

// Roots this and the arguments (each made in turn) and fills the call of the native: with the method
// given, else with a bare record of the native, into a result slot holding the marker.
static As3NativeCall prepare_call(As3Vm *vm, As3NativeFunction native, const Arg &self, const std::vector<Arg> &args,
                                  As3Method *method, As3Method *record, As3Value *result) {
    // The caller gets this position back as argv and must reset root_top to it once the outcome is
    // read. Each value is pushed before the next is made, so making one cannot lose an earlier
    // one.
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, self.make(vm));
    for (const Arg &a : args) {
        As3Value v = a.make(vm);
        as3vm_root_push(vm, v);
    }
    // The returned call points at the caller's record and result, so both must outlive the native.
    // The record is filled even when a method is given, but then goes unused.
    std::memset(record, 0, sizeof *record);
    record->entry = native;
    *result = kMarker;
    return {vm, result, (uint32_t)args.size(), argv, method ? method : record, 0};
}

Outcome as3_test_call(As3Vm *vm, As3NativeFunction native, Arg self, std::vector<Arg> args, As3Method *method) {
    As3Method record;
    As3Value result;
    As3NativeCall c = prepare_call(vm, native, self, args, method, &record, &result);
    As3Value *argv = c.argv;
    native(&c);
    Outcome o = finish(vm, result);
    // The receiver is read back from its root slot, which is current even if the native's
    // allocations moved the object.
    o.self = as3_test_show(argv[0]);
    vm->root_top = argv;
    return o;
}

int32_t as3_test_call_stopped(As3Vm *vm, As3NativeFunction native, Arg self, std::vector<Arg> args) {
    As3Method record;
    As3Value result;
    // Built before the frame opens, so only an error raised inside the native counts as a stop.
    As3NativeCall c = prepare_call(vm, native, self, args, nullptr, &record, &result);
    As3Value *argv = c.argv;
    Lumo *player = vm->player;
    volatile int32_t stopped = 0;
    // Only plain records live between the save and the natives' raise.
    LUMO_FRAME_TRY(player) {
        native(&c);
    } else {
        stopped = 1;
    }
    // Reached on both paths, so the frame is closed whether or not the native was stopped. An
    // ordinary pending exception is cleared below and still returns 0.
    lumo_frame_close(player);
    vm->root_top = argv;
    vm->pending_exception = 0;
    player->pending_error = 0;
    return stopped;
}

Outcome As3NativeTest::call_value(Arg callee, Arg self, std::vector<Arg> args) {
    // The callee is rooted below argv while the receiver and arguments are made, and is read from
    // its slot only at the call. Resetting root_top to slots then releases it with them.
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, callee.make(vm));
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, self.make(vm));
    for (Arg &a : args) {
        As3Value v = a.make(vm);
        as3vm_root_push(vm, v);
    }
    As3Value result = kMarker;
    as3vm_call(vm, &result, slots[0], argv, (uint32_t)args.size(), 0);
    Outcome o = finish(vm, result);
    vm->root_top = slots;
    return o;
}

Arg Arg::vector(std::function<As3Class *(As3Vm *)> vector_class, std::vector<Arg> elements) {
    // The elements become an ordinary Array recipe; the class picker runs only when the value is
    // made, once a VM exists.
    Arg array = Arg::array(std::move(elements));
    return Arg(std::function<As3Value(As3Vm *)>([array, vector_class](As3Vm *vm) {
        As3Value v = array.make(vm);
        as3vm_object_bind_class(v, vector_class(vm));
        return v;
    }));
}

As3Value *As3NativeTest::keep(Arg value) {
    // The slot is reserved before the value is made, so whatever the recipe pushes lies above it.
    // It stays usable because later calls cut the root stack back no further than their own argv.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, AS3_UNDEFINED);
    *slot = value.make(vm);
    return slot;
}

As3Value *As3NativeTest::keep_result(As3NativeFunction native, Arg self, std::vector<Arg> args, std::string *error) {
    As3Value *slot = keep(AS3_UNDEFINED);
    As3Value *argv = vm->root_top;
    as3vm_root_push(vm, self.make(vm));
    for (Arg &a : args) {
        As3Value v = a.make(vm);
        as3vm_root_push(vm, v);
    }
    As3Method record;
    std::memset(&record, 0, sizeof record);
    record.entry = native;
    // The native writes straight into the kept slot, so its result is rooted from the moment it is
    // stored. The slot lies below argv and survives the reset.
    As3NativeCall c = {vm, slot, (uint32_t)args.size(), argv, &record, 0};
    native(&c);
    vm->root_top = argv;
    std::string raised;
    if (vm->pending_exception) {
        raised = as3_test_error_name(vm->pending_exception);
        vm->pending_exception = 0;
        *slot = AS3_UNDEFINED;
    }
    if (error) *error = raised;
    return slot;
}

As3Value *As3NativeTest::construct(const char *class_name, std::vector<Arg> args, std::string *error) {
    As3Class *c = cls(class_name);
    As3Value *slot = keep(Arg::instance(class_name));
    // The constructor runs on the instance already kept, with its return value ignored. The slot
    // is returned even when it raised, so a test that cares must pass error. The class name must
    // be that of a built-in class.
    Outcome o = call(c->native_constructor, Arg::at(slot), std::move(args));
    if (error) *error = o.error;
    return slot;
}

std::vector<float> As3NativeTest::floats(const As3Value *slot, int n) {
    std::vector<float> out((size_t)n);
    // Copies raw bytes from the object's current address: n = 6 reads bytes 40 to 63. Nothing
    // checks the size, so the object must hold at least n floats after its head.
    std::memcpy(out.data(), (const uint8_t *)as3_to_object(*slot) + 40, 4 * (size_t)n);
    return out;
}
