// Arrays, Vectors and plain objects for the suites of the sequence natives, and a call that hands the raw
// result and receiver to a check while they are still rooted.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "as3_native_test.h"
#include "as3vm_imp_array.h"

// A plain object with public dynamic properties.
inline Arg as3_test_object(std::vector<std::pair<std::string, Arg>> properties) {
    return Arg(std::function<As3Value(As3Vm *)>([properties](As3Vm *vm) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
        for (const auto &p : properties) {
            As3Value v = p.second.make(vm);
            as3vm_set_property(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, p.first.c_str()), v, 0);
        }
        return as3vm_root_pop(vm);
    }));
}

// A Vector of a built-in element class ("int", "Number", "Point", ...), built as the new operation does.
inline Arg as3_test_vector(const char *element, std::vector<Arg> elements, bool fixed = false) {
    std::string name = element;
    Arg array = Arg::array(std::move(elements));
    return Arg(std::function<As3Value(As3Vm *)>([name, array, fixed](As3Vm *vm) {
        As3Class *cls = as3vm_make_vector_class(vm, as3vm_find_builtin_class(vm, name.c_str()));
        As3Value v = array.make(vm);
        as3vm_object_bind_class(v, cls);
        if (fixed) as3_to_object(v)->extra |= AS3_VECTOR_FIXED;
        return v;
    }));
}

// The elements of a sequence as "kind:text", holes as "hole".
inline std::string as3_test_typed_elements(As3Value array) {
    std::string out;
    for (uint32_t i = 0; i < as3_array_length(array); i++) {
        As3Value v = as3_array_elements(array)[i];
        std::string kind, text = as3_test_show(v, &kind);
        out += (i ? "," : "") + (v == AS3_ARRAY_HOLE ? std::string("hole") : kind + ":" + text);
    }
    return out;
}

class As3SequenceTest : public As3NativeTest {
protected:
    // Calls the native and, when it raised nothing, hands the result and the receiver to check while
    // both are rooted. "" or the name of the error raised.
    std::string inspect(As3NativeFunction native, Arg self, std::vector<Arg> args,
                        const std::function<void(As3Value result, As3Value self)> &check) {
        As3Value *argv = vm->root_top;
        receiver_slot = argv;
        as3vm_root_push(vm, self.make(vm));
        for (Arg &a : args) {
            As3Value v = a.make(vm);
            as3vm_root_push(vm, v);
        }
        As3Value *result = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        As3NativeCall c = {vm, result, (uint32_t)args.size(), argv, nullptr, 0};
        native(&c);
        std::string error;
        if (vm->pending_exception) {
            error = as3_test_error_name(vm->pending_exception);
            vm->pending_exception = 0;
        } else {
            check(*result, argv[0]);
        }
        vm->root_top = argv;
        return error;
    }

    // The typed elements of the result (or of the receiver), or "!Error".
    std::string typed_call(As3NativeFunction native, Arg self, std::vector<Arg> args, bool receiver = false) {
        std::string out;
        std::string error = inspect(native, self, std::move(args), [&](As3Value r, As3Value s) {
            out = as3_test_typed_elements(receiver ? s : r);
        });
        return error.empty() ? out : "!" + error;
    }

    // The root slot that holds the receiver of the call being made (for callbacks that change it).
    As3Value *receiver_slot = nullptr;
};
