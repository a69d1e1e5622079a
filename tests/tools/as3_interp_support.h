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

// A class of an assembled block and the script that defines it.
struct As3TestClassDef {
    std::string name;
    std::string base;                   // "" for Object
    std::vector<abc::Trait> instance;   // instance traits
    std::vector<abc::Trait> statics;    // class traits
    int32_t iinit = -1;                 // method index; -1: a constructor that calls its base's with no arguments
    int32_t cinit = -1;                 // method index; -1: one that returns at once
    uint8_t flags = abc::ClassSealed;
    std::vector<std::string> interfaces;
    uint32_t index = 0;                 // filled: the class index in the block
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
    // A method of no parameters that answers a new instance of the named class (defined by define_classes).
    uint32_t maker(abc::Block &b, const char *cls) {
        abc::Code c;
        c.op(abc::op::getlocal_0).op(abc::op::pushscope).op(abc::op::findpropstrict, b.public_qname(cls))
            .op(abc::op::constructprop, b.public_qname(cls), 0).op(abc::op::returnvalue);
        return fn(b, c);
    }
    // A method of untyped parameters (registers 1..params), with extra registers after them.
    uint32_t fnp(abc::Block &b, const abc::Code &code, uint32_t params, uint32_t extra_locals = 0,
                 uint32_t max_stack = 8, uint32_t max_scope = 4,
                 const std::vector<abc::Exception> &exceptions = {});
    // The method a op b of its two parameters.
    uint32_t binary(abc::Block &b, uint8_t opcode);
    uint32_t unary(abc::Block &b, uint8_t opcode);
    // Argument values that no collection moves: interned Strings, small integers or permanent Numbers.
    As3Value str(const char *text);
    As3Value num(double d);
    As3Value global(const char *name);
    // A value from a short spelling: 'text' a String, null, undefined, true, false, NaN, -0, or a number.
    As3Value val(const char *spec);
    // Adds the classes and one script whose initializer defines them in order (newclass over the base
    // class value, stored with initproperty on the script object), with further script traits.
    void define_classes(abc::Block &b, std::vector<As3TestClassDef> &classes, std::vector<abc::Trait> extra = {});
    // The class of a loaded block's class index.
    As3Class *class_of(uint32_t index) const { return loads.back().file->classes[index]; }
    std::vector<AbcLoad> loads;
};
