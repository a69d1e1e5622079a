// Calling natives through the native-call interface in tests, safely under the collector's stress mode.
//
// Arguments are described, not made up front: each Arg makes its value only when the call is being built,
// right before it is pushed on the temporary-root stack, so that no value sits in a C++ local while
// something allocates. The outcome is read at once, before anything else allocates: the kind and a
// printable text of the result (Arrays element by element), the error raised, and whether the result slot
// was left untouched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "as3_test_classes.h"
#include "as3vm_error.h"
#include "swf_as3vm_registry.h"

struct Arg {
    std::function<As3Value(As3Vm *)> make;

    Arg(As3Value v) : make([v](As3Vm *) { return v; }) {}  // a permanent value, or one made on the spot
    Arg(int v) : make([v](As3Vm *vm) { return lumo_make_int(vm, v); }) {}
    Arg(double v) : make([v](As3Vm *vm) { return lumo_box_number(vm, v); }) {}
    Arg(const char *utf8);  // a new String
    explicit Arg(std::function<As3Value(As3Vm *)> maker) : make(std::move(maker)) {}

    static Arg units(const std::u16string &text);  // a String of these exact units (lone surrogates too)
    static Arg number(double v) { return Arg(v); }
    static Arg array(std::vector<Arg> elements);      // a new Array
    static Arg hole();                                // an Array element never written (only inside array)
    static Arg function(As3NativeFunction native);    // a function object over a native
    static Arg closure(As3NativeFunction native, Arg receiver);  // a method closure of a native
    static Arg instance(const char *class_name);      // a new instance of a built-in class
    // A plain object whose public dynamic properties valueOf and toString are functions over the native.
    static Arg convertible(As3NativeFunction native);
    // The value a root-stack slot holds when the call is built (it may have moved since the slot was made).
    static Arg at(const As3Value *slot) {
        return Arg(std::function<As3Value(As3Vm *)>([slot](As3Vm *) { return *slot; }));
    }
    // A new Array of the elements bound to a Vector class (picked once the VM is there).
    static Arg vector(std::function<As3Class *(As3Vm *)> vector_class, std::vector<Arg> elements);
};

struct Outcome {
    std::string kind;     // "int", "Number", "String", "Boolean", "null", "undefined", "Array", "object", "none"
    std::string text;     // Strings as UTF-8 (lone surrogates and NUL as \uXXXX), numbers as %.17g, Arrays "[a,b]"
    double number = 0;    // int and Number results
    std::string error;    // the class of the raised error, "" when none (the pending exception is cleared)
    bool untouched = false;  // the result slot still holds its marker
    std::string self;        // the receiver after the call, shown as text is (natives that edit it in place)
};

// The call of As3NativeTest::call on any machine (a player's, for suites that make players from movies).
Outcome as3_test_call(As3Vm *vm, As3NativeFunction native, Arg self, std::vector<Arg> args = {},
                      As3Method *method = nullptr);

// The same call under an error frame of its own, as an export opens one: 1 when a fatal error (a
// lumo_raise below the native) ended it. The root stack is then back where it was and nothing is pending.
int32_t as3_test_call_stopped(As3Vm *vm, As3NativeFunction native, Arg self, std::vector<Arg> args = {});

// Kind and text of a value (the same forms as Outcome).
std::string as3_test_show(As3Value v, std::string *kind = nullptr);
// UTF-8 of units, lone surrogates as \uXXXX.
std::string as3_test_utf8(const lumo_char16 *units, int32_t length);

class As3NativeTest : public As3ClassTest {
protected:
    // Calls the native with this and the arguments (each made and rooted in turn) into a marked result
    // slot, with the method record given (null: a bare record of the native).
    Outcome call(As3NativeFunction native, Arg self, std::vector<Arg> args = {}, As3Method *method = nullptr);
    // The call under an error frame (as3_test_call_stopped): whether a fatal error ended it.
    bool stopped(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return as3_test_call_stopped(vm, native, std::move(self), std::move(args)) != 0;
    }
    // The same through as3vm_call on the value a maker gives (a method record, closure or function).
    Outcome call_value(Arg callee, Arg self, std::vector<Arg> args = {});
    As3Class *cls(const char *name) { return as3vm_find_builtin_class(vm, name); }
    // The text shown for a result, or the error name prefixed with "!" when one was raised.
    std::string shown(const Outcome &o) { return o.error.empty() ? o.text : "!" + o.error; }

    // Values kept across calls: each lives in a slot of the temporary-root stack, so the collector keeps it
    // and updates it; they go with the VM at the end of the test.
    As3Value *keep(Arg value);
    // Calls the native as call() does and keeps its result (undefined when it raised; *error gets the
    // error's class name, "" when none).
    As3Value *keep_result(As3NativeFunction native, Arg self, std::vector<Arg> args = {}, std::string *error = nullptr);
    // A new instance of a built-in class with its native constructor run on the arguments.
    As3Value *construct(const char *class_name, std::vector<Arg> args = {}, std::string *error = nullptr);
    // n payload floats of a kept object (the words after the 40-byte head).
    std::vector<float> floats(const As3Value *slot, int n);
};
