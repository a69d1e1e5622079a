/*
 * Assembles small bytecode methods, runs them in the test VM and turns the outcome into text. The
 * builders add methods to a block and return their indices; load_ok loads the block, and call
 * looks an index up in the most recently loaded one. Runs go through call_value, which resets the
 * VM's stacks first, so a raw result is rooted only until the following run.
 */
#include "as3_interp_support.h"

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_interp.h"
#include "swf_as3vm_registry.h"

#include <cmath>
#include <cstdlib>

std::string as3_test_describe(As3Vm *vm, As3Value v) {
    // Small integers, none and other non-object words are sorted out first, because as3_kind_of is
    // meant for objects only.
    if (as3_is_small_int(v)) return std::to_string(as3_small_int(v));
    if (v == AS3_NONE) return "<none>";
    if (!as3_is_object(v)) return "<word " + std::to_string(v) + ">";
    switch (as3_kind_of(v)) {
    case AS3_KIND_UNDEFINED: return "undefined";
    case AS3_KIND_NULL: return "null";
    case AS3_KIND_BOOLEAN: return v == AS3_TRUE ? "true" : "false";
    case AS3_KIND_NUMBER: {
        lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
        int32_t n = as3vm_number_to_text(vm, ((As3Number *)as3_to_object(v))->value, buffer, AS3_VALUE_TEXT_BUFFER);
        std::string out;
        for (int32_t i = 0; i < n; i++) out += (char)buffer[i];
        // Boxed numbers that a small integer could hold are told apart: "-0" and "3.0" are not "3".
        double d = ((As3Number *)as3_to_object(v))->value;
        // The sign bit has to be read, since -0 == 0 holds in C++.
        if (d == 0 && std::signbit(d)) return "-0";
        return out;
    }
    case AS3_KIND_STRING: return as3_test_text(v);
    default: return "<kind " + std::to_string(as3_kind_of(v)) + ">";
    }
}

void As3InterpTest::SetUp() {
    AbcTest::SetUp();
}

const As3AbcFile *As3InterpTest::load_ok(const abc::Block &b) {
    // loads owns the file behind the returned pointer. Its last element is also what call and
    // class_of use, so loading another block redirects both.
    loads.push_back(load(b.bytes()));
    AbcLoad &r = loads.back();
    EXPECT_EQ(r.ok, 1) << (r.errors.empty() ? "" : r.errors[0]);
    return r.file.get();
}

As3Outcome As3InterpTest::call_value(As3Value callee, std::vector<As3Value> args, As3Value receiver) {
    As3Outcome out;
    as3vm_reset_stacks(vm);
    // Slot layout: callee, receiver, arguments, result. With two arguments the result is slots[4].
    // Keeping the result on the root stack lets the collector see it during the call.
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, callee);
    // A receiver of 0 means none was given, and the global object takes its place.
    as3vm_root_push(vm, receiver ? receiver : vm->global_object);
    for (As3Value a : args) as3vm_root_push(vm, a);
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value *result = &slots[args.size() + 2];
    // A raise is caught here and its code kept in raised, so the exception check and the stack
    // reset below still run.
    out.raised = as3_test_catch(player, [&] {
        as3vm_call(vm, result, slots[0], &slots[1], (uint32_t)args.size(), AS3_RECEIVER_FIRST_SLOT);
    });
    if (vm->pending_exception) {
        out.error = as3_test_error_name(vm->pending_exception);
        char line[512];
        as3vm_describe_error_context(vm, line, sizeof line);
        out.context = line;
        vm->pending_exception = 0;
    } else {
        out.value = as3_test_describe(vm, *result);
        out.result = *result;
    }
    // The result stays rooted in its slot until the next run.
    slots[0] = *result;
    // Only the first slot, now holding the result, stays rooted; receiver, arguments and the old
    // result slot are released.
    vm->root_top = slots + 1;
    EXPECT_EQ(vm->stack_top, vm->stack_base) << "the value stack is balanced after the call";
    return out;
}

As3Outcome As3InterpTest::call(uint32_t m, std::vector<As3Value> args, As3Value receiver) {
    const As3AbcFile *file = loads.back().file.get();
    return call_value(as3_method_value(&file->methods[m].method), std::move(args), receiver);
}

uint32_t As3InterpTest::fn(abc::Block &b, const abc::Code &code, uint32_t max_stack, uint32_t locals, uint32_t max_scope) {
    return b.method_with_body(code, max_stack, locals, 0, max_scope);
}

// Register 0 is the receiver, hence the 1 in the local count: 2 parameters and 1 extra make 4
// registers, and the extra one is register 3. Parameter type 0 is the any type, so arguments
// arrive without coercion.
uint32_t As3InterpTest::fnp(abc::Block &b, const abc::Code &code, uint32_t params, uint32_t extra_locals,
                            uint32_t max_stack, uint32_t max_scope, const std::vector<abc::Exception> &exceptions) {
    abc::MethodInfo info;
    info.params.assign(params, 0);
    uint32_t m = b.method(info);
    b.body(m, code, max_stack, 1 + params + extra_locals, 0, max_scope, exceptions);
    return m;
}

uint32_t As3InterpTest::binary(abc::Block &b, uint8_t opcode) {
    abc::Code c;
    // The first parameter is pushed first, so it becomes the left operand.
    c.op(abc::op::getlocal_1).op(abc::op::getlocal_2).op(opcode).op(abc::op::returnvalue);
    return fnp(b, c, 2);
}

uint32_t As3InterpTest::unary(abc::Block &b, uint8_t opcode) {
    abc::Code c;
    c.op(abc::op::getlocal_1).op(opcode).op(abc::op::returnvalue);
    return fnp(b, c, 1);
}

As3Value As3InterpTest::str(const char *text) { return lumo_new_name_string(vm, text); }

As3Value As3InterpTest::num(double d) {
    // Whole numbers in range become small integers; fractions, -0, NaN and infinities get a
    // permanent Number. The range is checked before the cast because converting an out-of-range
    // double to an integer is undefined.
    if (d == floor(d) && d >= AS3_SMALL_INT_MIN && d <= AS3_SMALL_INT_MAX && !(d == 0 && std::signbit(d)))
        return as3_from_small_int((int64_t)d);
    return as3vm_make_static_number(vm, d);
}

As3Value As3InterpTest::val(const char *spec) {
    std::string t = spec;
    // Quoted text is handled before the keywords, so 'null' in quotes is a String. The last
    // character is dropped as the closing quote without being looked at.
    if (!t.empty() && t[0] == '\'') return str(t.substr(1, t.size() - 2).c_str());
    if (t == "null") return AS3_NULL;
    if (t == "undefined") return AS3_UNDEFINED;
    if (t == "true") return AS3_TRUE;
    if (t == "false") return AS3_FALSE;
    if (t == "NaN") return AS3_NAN;
    if (t == "-0") return as3vm_make_static_number(vm, -0.0);
    // strtod yields 0 for text that is not a number, so a misspelled keyword turns into the
    // integer 0.
    return num(std::strtod(spec, nullptr));
}

As3Value As3InterpTest::global(const char *name) {
    As3QName *q = as3_test_qname(vm, name);
    As3Value v = as3vm_get_global_property(vm, (As3Value)(uintptr_t)q);
    return v;
}

// The script initializer creates the classes in list order, looking each base up by name as it
// runs. A base from the same list must therefore come before the classes that extend it. Each
// entry's index is filled in for later use with class_of.
void As3InterpTest::define_classes(abc::Block &b, std::vector<As3TestClassDef> &classes, std::vector<abc::Trait> extra) {
    using namespace abc;
    Code init;
    init.op(op::getlocal_0).op(op::pushscope);
    std::vector<Trait> traits;
    for (As3TestClassDef &c : classes) {
        uint32_t name = b.public_qname(c.name);
        uint32_t base = b.public_qname(c.base.empty() ? "Object" : c.base);
        Instance i;
        i.name = name;
        i.super_name = base;
        i.flags = c.flags;
        for (const std::string &n : c.interfaces) i.interfaces.push_back(b.public_qname(n));
        if (c.iinit >= 0) {
            i.iinit = (uint32_t)c.iinit;
        } else if (c.flags & ClassInterface) {
            // An interface gets an initializer without a body, as it is not constructed.
            i.iinit = b.method(MethodInfo{});
        } else {
            Code ctor;
            ctor.op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
            i.iinit = b.method_with_body(ctor, 1, 1, 0, 0);
        }
        i.traits = c.instance;
        Code ret;
        ret.op(op::returnvoid);
        uint32_t cinit = c.cinit >= 0 ? (uint32_t)c.cinit : b.method_with_body(ret, 0, 1, 0, 0);
        c.index = b.klass(i, {cinit, c.statics});
        init.op(op::getscopeobject, 0);
        if (c.flags & ClassInterface) init.op(op::pushnull);
        else init.op(op::getlex, base);
        // The stack holds the scope object and the base (null for an interface). newclass replaces
        // the base with the new class, and initproperty consumes both, so the stack is empty again
        // before the next class.
        init.op(op::newclass, c.index).op(op::initproperty, name);
        traits.push_back(Trait::klass(name, c.index));
    }
    init.op(op::returnvoid);
    for (const Trait &t : extra) traits.push_back(t);
    b.script(b.method_with_body(init, 4, 1, 0, 2), traits);
}
