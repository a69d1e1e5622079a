// Running assembled code in a test VM: a block is loaded, then one of its methods is called with
// arguments (the receiver first), and the outcome read back as text (the result, or the class of the
// error left pending, with its context as the uncaught report would print it).
#pragma once

#include <string>
#include <vector>

#include "abc_support.h"
#include "as3_test_classes.h"

// The printable form of a value for assertions: numbers as the machine writes them, Strings as their
// text, "true", "false", "null", "undefined", and "<kind N>" for other objects.
std::string as3_test_describe(As3Vm *vm, As3Value v);

struct As3Outcome {
    std::string value;    // the result's description ("" when an exception is pending)
    std::string error;    // the class of the pending error ("" when none)
    std::string context;  // the error context as one line
    As3Value result = 0;  // the raw result (rooted until the next run)
    LumoResult raised = 0;
};

class As3InterpTest : public AbcTest {
protected:
    void SetUp() override;
    // Loads the block; the test fails when the loader refuses it.
    const As3AbcFile *load_ok(const abc::Block &b);
    // Calls method index m of the last loaded block with the receiver and arguments (mode 0).
    As3Outcome call(uint32_t m, std::vector<As3Value> args = {}, As3Value receiver = 0);
    // Calls any value as a function with the arguments (receiver: the global object, mode 0).
    As3Outcome call_value(As3Value callee, std::vector<As3Value> args = {}, As3Value receiver = 0);
    // A method of no parameters whose body is the code (locals: this and the given extra count).
    uint32_t fn(abc::Block &b, const abc::Code &code, uint32_t max_stack = 8, uint32_t locals = 1,
                uint32_t max_scope = 4);
    // Argument values that no collection moves: interned Strings, small integers or permanent Numbers.
    As3Value str(const char *text);
    As3Value num(double d);
    As3Value global(const char *name);
    std::vector<AbcLoad> loads;
};
