// Calls and construction on assembled bodies: frame set-up (missing, optional, coerced, extra, rest and
// arguments parameters), every call instruction, function objects and their captured scopes, classes
// (newclass, constructsuper, statics), the new operation of each built-in type, applytype, natives read off
// their prototypes, and the stack limits that end deep recursion with StackOverflowError.
#include "as3_interp_support.h"
#include "as3vm_imp_array.h"
#include "as3vm_interp.h"
#include "fake_kernel.h"
#include "lumo_asan.h"
#include "lumo_platform.h"

#include <functional>
#include <string>

using namespace abc;

namespace {

// An exception entry that catches everything thrown between the labels "from" and "to", at "catch".
Exception catch_everything() {
    Exception e;
    e.from = "from";
    e.to = "to";
    e.target = "catch";
    return e;
}

// f(a:int, b = 5, c = "d"): a + b + c
uint32_t defaulted_method(Block &b) {
    MethodInfo info;
    info.params = {b.public_qname("int"), 0, 0};
    info.flags = HasOptional;
    info.options = {{b.int_(5), CkInt}, {b.string("d"), CkUtf8}};
    uint32_t m = b.method(info);
    Code c;
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::add).op(op::getlocal_3).op(op::add).op(op::returnvalue);
    b.body(m, c, 4, 4, 0, 0);
    return m;
}

// typed(a:Array): 1
uint32_t typed_method(Block &b) {
    MethodInfo info;
    info.params = {b.public_qname("Array")};
    uint32_t m = b.method(info);
    Code one;
    one.op(op::pushbyte, 1).op(op::returnvalue);
    b.body(m, one, 1, 2, 0, 0);
    return m;
}

class InterpCalls : public As3InterpTest {
protected:
    // The name a compiler gives a method of the built-in classes: its namespace set holds the public and
    // the AS3 namespace.
    uint32_t builtin_method(Block &b, const char *name) {
        return b.multiname_of(name, b.ns_set({b.ns(NsPackage, ""), b.ns(NsNamespace, "http://adobe.com/AS3/2006/builtin")}));
    }
    std::string uri_of(As3Value ns) {
        if (!as3_is_object(ns) || as3_kind_of(ns) != AS3_KIND_NAMESPACE) return "<not a namespace>";
        const As3Namespace *n = (const As3Namespace *)as3_to_object(ns);
        return n->uri ? as3_test_describe(vm, as3_from_object(n->uri)) : "<no URI>";
    }
    int32_t array_length(As3Value v) {
        if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_ARRAY) return -1;
        return as3_array_storage(v)->count;
    }
};

// A native that calls itself through the call path, nesting only on the machine stack.
As3Value recurse_natively(As3NativeCall *call) {
    As3Value callee = as3_method_value(call->method);
    As3Value result = AS3_UNDEFINED;
    as3vm_call(call->vm, &result, callee, call->argv, 0, AS3_RECEIVER_FIRST_SLOT);
    return *call->result = result;
}

}  // namespace

TEST_F(InterpCalls, ParametersAreFilledDefaultedCoercedAndCut) {
    Block b;
    uint32_t m = defaulted_method(b);
    // g(x:Array) returns 1: a wrong object is refused before the body runs
    uint32_t g = typed_method(b);
    load_ok(b);
    EXPECT_EQ(call(m, {str("12")}).value, "17d");      // the String 12 becomes the int 12
    EXPECT_EQ(call(m, {num(1), num(2)}).value, "3d");
    EXPECT_EQ(call(m, {num(1), num(2), str("x"), num(99)}).value, "3x");  // the extra argument is not copied
    EXPECT_EQ(call(m, {}).value, "NaNd");              // a missing required one is undefined, not coerced
    EXPECT_EQ(call(m, {num(2.7)}).value, "7d");
    EXPECT_EQ(call(g, {AS3_NULL}).value, "1");
    As3Outcome o = call(g, {str("no")});
    EXPECT_EQ(o.error, "TypeError");
}

// Each declared type takes the values it leaves as they are without a conversion, and converts the others
// as coercion does, for a parameter and for a result, in a body's first run and in the runs after it; so
// does a typed parameter beyond the sixteenth.
TEST_F(InterpCalls, DeclaredTypesTakeEachValueAsItsCoercionGivesIt) {
    Block b;
    struct Case {
        const char *type, *arg, *seen;
    };
    const Case cases[] = {
        {"int", "12", "number:12"},         {"int", "'12'", "number:12"},       {"int", "2.5", "number:2"},
        {"int", "undefined", "number:0"},   {"uint", "7", "number:7"},          {"uint", "-1", "number:4294967295"},
        {"uint", "null", "number:0"},       {"Number", "3", "number:3"},        {"Number", "'4.5'", "number:4.5"},
        {"Number", "undefined", "number:NaN"}, {"String", "'s'", "string:s"},   {"String", "null", "object:null"},
        {"String", "5", "string:5"},        {"String", "undefined", "object:null"}, {"Boolean", "true", "boolean:true"},
        {"Boolean", "1", "boolean:true"},   {"Boolean", "null", "boolean:false"}, {"Object", "5", "number:5"},
        {"Object", "undefined", "object:null"}, {"Object", "null", "object:null"}, {"Array", "null", "object:null"},
        {"Array", "'x'", "!TypeError"},     {"Function", "null", "object:null"}, {"Function", "1", "!TypeError"},
    };
    // seen(x:T) gives typeof x + ":" + x; back(x):T gives x
    auto seen_and_back = [&](const char *type, uint32_t *seen, uint32_t *back) {
        MethodInfo in;
        in.params = {b.public_qname(type)};
        *seen = b.method(in);
        Code c;
        c.op(op::getlocal_1).op(op::typeof_).op(op::pushstring, b.string(":")).op(op::add).op(op::getlocal_1).op(op::add)
            .op(op::returnvalue);
        b.body(*seen, c, 3, 2, 0, 0);
        MethodInfo out;
        out.params = {0};
        out.return_type = b.public_qname(type);
        *back = b.method(out);
        Code r;
        r.op(op::getlocal_1).op(op::returnvalue);
        b.body(*back, r, 1, 2, 0, 0);
    };
    std::vector<uint32_t> seen(sizeof cases / sizeof cases[0]), back(seen.size());
    for (size_t i = 0; i < seen.size(); i++) seen_and_back(cases[i].type, &seen[i], &back[i]);
    // many(p1, ..., p16, p17:int) gives typeof p17 + ":" + p17
    MethodInfo many;
    many.params.assign(16, 0);
    many.params.push_back(b.public_qname("int"));
    uint32_t many_m = b.method(many);
    Code last;
    last.op(op::getlocal, 17).op(op::typeof_).op(op::pushstring, b.string(":")).op(op::add).op(op::getlocal, 17)
        .op(op::add).op(op::returnvalue);
    b.body(many_m, last, 3, 18, 0, 0);
    load_ok(b);
    for (int run = 0; run < 2; run++) {
        for (size_t i = 0; i < seen.size(); i++) {
            As3Outcome o = call(seen[i], {val(cases[i].arg)});
            EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, cases[i].seen) << cases[i].type << " " << cases[i].arg;
            std::string want = cases[i].seen;
            want = want[0] == '!' ? want : want.substr(want.find(':') + 1);
            o = call(back[i], {val(cases[i].arg)});
            EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, want) << "back " << cases[i].type << " " << cases[i].arg;
        }
        std::vector<As3Value> args(16, as3_from_small_int(0));
        args.push_back(str("3"));
        EXPECT_EQ(call(many_m, args).value, "number:3");
    }
}

// A parameter or result declared as a class of the script's own takes null and the class's own instances
// as they are; undefined becomes null; an instance of a subclass passes through the full coercion; another
// class's instance, the class object itself and a String are refused, in the first run and the runs after.
TEST_F(InterpCalls, ClassTypedParametersTakeInstancesAndRefuseOthers) {
    Block b;
    std::vector<As3TestClassDef> classes(3);
    classes[0].name = "A";
    classes[1].name = "B";  // over A
    classes[1].base = "A";
    classes[2].name = "C";
    define_classes(b, classes);
    uint32_t make_a = maker(b, "A"), make_b = maker(b, "B"), make_c = maker(b, "C");
    Code class_of;
    class_of.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("A")).op(op::returnvalue);
    uint32_t class_a = fn(b, class_of);
    // same(x:A, y) answers x === y, or "null" when x is null; back(x):A answers x
    MethodInfo in;
    in.params = {b.public_qname("A"), 0};
    uint32_t same = b.method(in);
    Code c;
    c.op(op::getlocal_1).op(op::pushnull).op(op::strictequals).branch(op::iffalse, "object").op(op::pushstring, b.string("null"))
        .op(op::returnvalue).label("object").op(op::getlocal_1).op(op::getlocal_2).op(op::strictequals).op(op::returnvalue);
    b.body(same, c, 2, 3, 0, 0);
    MethodInfo out;
    out.params = {0};
    out.return_type = b.public_qname("A");
    uint32_t back = b.method(out);
    Code r;
    r.op(op::getlocal_1).op(op::returnvalue);
    b.body(back, r, 1, 2, 0, 0);
    load_ok(b);
    // Each held as it is made: the collector may move it during the next call.
    As3Value *held[4];
    const uint32_t makers[] = {make_a, make_b, make_c, class_a};
    for (int i = 0; i < 4; i++) {
        held[i] = as3vm_handle_alloc(vm, call(makers[i]).result, 0);
        ASSERT_TRUE(as3_is_object(*held[i]));
    }
    for (int run = 0; run < 2; run++) {
        EXPECT_EQ(call(same, {*held[0], *held[0]}).value, "true");
        EXPECT_EQ(call(same, {*held[1], *held[1]}).value, "true");
        EXPECT_EQ(call(same, {AS3_NULL}).value, "null");
        EXPECT_EQ(call(same, {AS3_UNDEFINED}).value, "null");
        EXPECT_EQ(call(same, {*held[2]}).error, "TypeError");
        EXPECT_EQ(call(same, {*held[3]}).error, "TypeError");
        EXPECT_EQ(call(same, {str("a")}).error, "TypeError");
        EXPECT_EQ(call(back, {*held[0]}).result, *held[0]);
        EXPECT_EQ(call(back, {*held[1]}).result, *held[1]);
        EXPECT_EQ(call(back, {AS3_UNDEFINED}).value, "null");
        EXPECT_EQ(call(back, {*held[2]}).error, "TypeError");
        EXPECT_EQ(call(back, {*held[3]}).error, "TypeError");
    }
}

TEST_F(InterpCalls, RestAndArgumentsArrays) {
    Block b;
    MethodInfo rest;
    rest.params = {0};
    rest.flags = NeedRest;
    uint32_t r = b.method(rest);
    Code give2;
    give2.op(op::getlocal_2).op(op::returnvalue);
    b.body(r, give2, 2, 3, 0, 0);
    MethodInfo args;
    args.params = {0};
    args.flags = NeedArguments;
    uint32_t a = b.method(args);
    b.body(a, give2, 2, 3, 0, 0);
    Code callee_of;
    callee_of.op(op::getlocal_2).op(op::getproperty, b.public_qname("callee")).op(op::returnvalue);
    uint32_t ac = b.method(args);
    b.body(ac, callee_of, 2, 3, 0, 0);
    load_ok(b);
    As3Outcome o = call(r, {num(1), num(2), num(3)});
    EXPECT_EQ(array_length(o.result), 2);
    EXPECT_EQ(as3_array_values(as3_array_storage(o.result))[1], as3_from_small_int(3));
    EXPECT_EQ(array_length(call(r, {}).result), 0);
    o = call(a, {num(1), num(2), num(3)});
    EXPECT_EQ(array_length(o.result), 3);
    EXPECT_EQ(array_length(call(a, {}).result), 0);
    o = call(ac, {num(1)});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(as3_is_object(o.result) && as3_kind_of(o.result) == AS3_KIND_METHOD_CLOSURE) << o.value;
}

// var f = function self() { ... self ... }: compilers hold the name on a new object pushed by pushwith while
// the function is made, so the function finds itself through the captured chain; a scope that was pushed by
// pushscope still answers only by its traits.
TEST_F(InterpCalls, CapturedWithScopesKeepAnsweringByTheirDynamicProperties) {
    Block b;
    uint32_t self = b.public_qname("self");
    Code lex;
    lex.op(op::getlocal_0).op(op::pushscope).op(op::getlex, self).op(op::returnvalue);
    uint32_t lex_m = fn(b, lex);
    Code holder;
    holder.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, self).op(op::getproperty, self).op(op::returnvalue);
    uint32_t holder_m = fn(b, holder);
    // outer(): push a new object by push_op, make the function, store it as the object's self, answer it
    auto maker = [&](uint8_t push_op, uint32_t inner) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::newobject, 0).op(push_op).op(op::newfunction, inner);
        c.op(op::dup).op(op::getscopeobject, 1).op(op::swap).op(op::setproperty, self).op(op::popscope).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t with_lex = maker(op::pushwith, lex_m), with_holder = maker(op::pushwith, holder_m);
    uint32_t plain_lex = maker(op::pushscope, lex_m);
    load_ok(b);
    for (uint32_t m : {with_lex, with_holder}) {
        As3Outcome made = call(m);
        ASSERT_EQ(made.error, "");
        As3Value *f = as3vm_handle_alloc(vm, made.result, 0);
        for (int round = 0; round < 2; round++) {  // the second run goes past any cached lookup
            As3Outcome o = call_value(*f);
            EXPECT_EQ(o.error, "") << o.context;
            EXPECT_EQ(o.result, *f) << "round " << round;
        }
    }
    As3Outcome made = call(plain_lex);
    ASSERT_EQ(made.error, "");
    As3Value *g = as3vm_handle_alloc(vm, made.result, 0);
    EXPECT_EQ(call_value(*g).error, "ReferenceError");
}

// call: an instance below the arguments is the function's `this` (o[p]() compiles to it); null, undefined,
// primitives and other values leave the function its default receiver, the global scope it was made in.
TEST_F(InterpCalls, CallTakesAnObjectReceiverAndOtherwiseTheFunctionsOwn) {
    Block b;
    Code self;
    self.op(op::getlocal_0).op(op::returnvalue);
    uint32_t self_m = fn(b, self);
    Code maker;
    maker.op(op::getlocal_0).op(op::pushscope).op(op::newfunction, self_m).op(op::returnvalue);
    uint32_t make = fn(b, maker);
    // (function, receiver) -> function.call-opcode(receiver) === receiver, and typeof the result
    Code caller;
    caller.op(op::getlocal_1).op(op::getlocal_2).op(op::call, 0).op(op::dup).op(op::getlocal_2).op(op::strictequals)
        .op(op::swap).op(op::typeof_).op(op::add).op(op::returnvalue);
    uint32_t call_with = fnp(b, caller, 2);
    load_ok(b);
    As3Outcome made = call(make);
    ASSERT_EQ(made.error, "");
    As3Value *f = as3vm_handle_alloc(vm, made.result, 0);
    As3Value *object = as3vm_handle_alloc(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT), 0);
    struct Case {
        const char *what;
        As3Value receiver;
        const char *expected;
    } cases[] = {
        {"an object", *object, "trueobject"},
        {"a function object is no instance", *f, "falseobject"},
        {"null", AS3_NULL, "falseobject"},
        {"undefined", AS3_UNDEFINED, "falseobject"},
        {"a number", as3_from_small_int(5), "falseobject"},
    };
    for (const Case &c : cases) EXPECT_EQ(call(call_with, {*f, c.receiver}).value, c.expected) << c.what;
}

TEST_F(InterpCalls, FunctionObjectsCaptureTheirScopeAndCallTheirOwnReceiver) {
    Block b;
    uint32_t n = b.public_qname("n");
    // counter(): var n = start; return function () { return ++n } (n in an activation object)
    Code inner;
    inner.op(op::getlex, n).op(op::increment).op(op::dup).op(op::findpropstrict, n).op(op::swap)
        .op(op::setproperty, n).op(op::returnvalue);
    uint32_t inner_m = fn(b, inner, 4, 1);
    Code outer;
    outer.op(op::newactivation).op(op::dup).op(op::setlocal_2).op(op::pushscope);
    outer.op(op::getlocal_2).op(op::getlocal_1).op(op::setslot, 1);
    outer.op(op::newfunction, inner_m).op(op::returnvalue);
    MethodInfo outer_info;
    outer_info.params = {0};
    outer_info.flags = NeedActivation;
    uint32_t outer_m = b.method(outer_info);
    b.body(outer_m, outer, 4, 3, 0, 2, {}, {Trait::slot(n, 0, 1)});
    // call: the function value, then its receiver, then the arguments
    Code caller;
    caller.op(op::getlocal_1).op(op::pushnull).op(op::call, 0).op(op::pop);
    caller.op(op::getlocal_1).op(op::pushnull).op(op::call, 0).op(op::returnvalue);
    uint32_t twice = fnp(b, caller, 1);
    load_ok(b);
    As3Outcome made = call(outer_m, {num(10)});
    ASSERT_EQ(made.error, "");
    ASSERT_TRUE(as3_is_object(made.result) && as3_kind_of(made.result) == AS3_KIND_FUNCTION);
    As3Value *f = as3vm_handle_alloc(vm, made.result, 0);
    EXPECT_EQ(call(twice, {*f}).value, "12");
    EXPECT_EQ(call(twice, {*f}).value, "14");  // the captured activation keeps its count
    As3Outcome second = call(outer_m, {num(0)});
    As3Value *g = as3vm_handle_alloc(vm, second.result, 0);
    EXPECT_EQ(call(twice, {*g}).value, "2");   // another activation
    EXPECT_EQ(call(twice, {*f}).value, "16");
    EXPECT_EQ(call(twice, {num(3)}).error, "TypeError");  // calling what is not callable
}

TEST_F(InterpCalls, PropertyCallsOfEveryForm) {
    Block b;
    uint32_t twice = b.public_qname("twice"), get_this = b.public_qname("self");
    Code tw;
    tw.op(op::getlocal_1).op(op::pushbyte, 2).op(op::multiply).op(op::returnvalue);
    uint32_t tw_m = fnp(b, tw, 1);
    Code self;
    self.op(op::getlocal_0).op(op::returnvalue);
    uint32_t self_m = fn(b, self);
    // o = {twice: f, self: g}
    auto object_with = [&](Code &c) {
        c.op(op::pushstring, b.string("twice")).op(op::newfunction, tw_m).op(op::pushstring, b.string("self"))
            .op(op::newfunction, self_m).op(op::newobject, 2).op(op::setlocal_1);
    };
    Code property;
    object_with(property);
    property.op(op::getlocal_1).op(op::pushbyte, 21).op(op::callproperty, twice, 1).op(op::returnvalue);
    uint32_t by_property = fn(b, property, 6, 2);
    Code void_call;
    object_with(void_call);
    void_call.op(op::pushbyte, 5).op(op::getlocal_1).op(op::pushbyte, 21).op(op::callpropvoid, twice, 1)
        .op(op::returnvalue);
    uint32_t by_void = fn(b, void_call, 6, 2);
    Code receiver;  // a function value called as a property gets the object as this
    object_with(receiver);
    receiver.op(op::getlocal_1).op(op::callproperty, get_this, 0).op(op::getlocal_1).op(op::strictequals)
        .op(op::returnvalue);
    uint32_t sees_receiver = fn(b, receiver, 6, 2);
    Code lex;  // callproplex calls with a null receiver
    object_with(lex);
    lex.op(op::getlocal_1).op(op::callproplex, get_this, 0).op(op::getlocal_1).op(op::strictequals).op(op::returnvalue);
    uint32_t by_lex = fn(b, lex, 6, 2);
    Code missing;
    missing.op(op::newobject, 0).op(op::callproperty, b.public_qname("nothing"), 0).op(op::returnvalue);
    uint32_t call_missing = fn(b, missing);
    Code on_null;
    on_null.op(op::pushnull).op(op::callproperty, twice, 0).op(op::returnvalue);
    uint32_t call_on_null = fn(b, on_null);
    Code class_call;  // int("7"): a class called with one argument converts
    class_call.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("int"))
        .op(op::pushstring, b.string("7")).op(op::callproperty, b.public_qname("int"), 1).op(op::returnvalue);
    uint32_t convert = fn(b, class_call);
    Code class_two;
    class_two.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("int")).op(op::pushbyte, 1)
        .op(op::pushbyte, 2).op(op::callproperty, b.public_qname("int"), 2).op(op::returnvalue);
    uint32_t convert_two = fn(b, class_two);
    Code object_null;
    object_null.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("Object")).op(op::pushnull)
        .op(op::callproperty, b.public_qname("Object"), 1).op(op::typeof_).op(op::returnvalue);
    uint32_t object_of_null = fn(b, object_null);
    load_ok(b);
    EXPECT_EQ(call(by_property).value, "42");
    EXPECT_EQ(call(by_void).value, "5");
    EXPECT_EQ(call(sees_receiver).value, "true");
    EXPECT_EQ(call(by_lex).value, "false");
    As3Outcome o = call(call_missing);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("got null or undef when looking for method named nothing", 0), 0u) << o.context;
    o = call(call_on_null);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("non-callable object was called with twice", 0), 0u) << o.context;
    EXPECT_EQ(call(convert).value, "7");
    EXPECT_EQ(call(convert_two).error, "ArgumentError");
    EXPECT_EQ(call(object_of_null).value, "object");
}

TEST_F(InterpCalls, ClassesConstructWithTheirBasesAndStatics) {
    Block b;
    uint32_t x = b.public_qname("x"), y = b.public_qname("y"), total = b.public_qname("total");
    uint32_t count = b.public_qname("count"), sum = b.public_qname("sum");
    // class Point { var x; function Point(x) { this.x = x; Point.count++ } static var count = 0 }
    Code point_ctor;
    point_ctor.op(op::getlocal_0).op(op::constructsuper, 0);
    point_ctor.op(op::getlocal_0).op(op::getlocal_1).op(op::setproperty, x);
    point_ctor.op(op::getlex, b.public_qname("Point")).op(op::dup).op(op::getproperty, count).op(op::increment)
        .op(op::setproperty, count).op(op::returnvoid);
    MethodInfo one_param;
    one_param.params = {0};
    uint32_t point_init = b.method(one_param);
    b.body(point_init, point_ctor, 4, 2, 0, 0);
    // class Point3 extends Point { var y; function Point3(x, y) { super(x); this.y = y } function total() }
    Code p3_ctor;
    p3_ctor.op(op::getlocal_0).op(op::getlocal_1).op(op::constructsuper, 1);
    p3_ctor.op(op::getlocal_0).op(op::getlocal_2).op(op::setproperty, y).op(op::returnvoid);
    MethodInfo two_params;
    two_params.params = {0, 0};
    uint32_t p3_init = b.method(two_params);
    b.body(p3_init, p3_ctor, 4, 3, 0, 0);
    Code total_code;
    total_code.op(op::getlocal_0).op(op::getproperty, x).op(op::getlocal_0).op(op::getproperty, y).op(op::add)
        .op(op::returnvalue);
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "Point";
    classes[0].iinit = (int32_t)point_init;
    classes[0].instance = {Trait::slot(x, 0, 1)};
    classes[0].statics = {Trait::slot(count, 0, 1, b.int_(0), CkInt)};
    classes[1].name = "Point3";
    classes[1].base = "Point";
    classes[1].iinit = (int32_t)p3_init;
    classes[1].instance = {Trait::slot(y, 0, 2), Trait::method(total, b.method_with_body(total_code, 4, 1, 0, 0))};
    define_classes(b, classes);
    uint32_t p3 = b.public_qname("Point3"), point = b.public_qname("Point");
    // sum(): new Point3(1, 2).total() * 100 + (new Point3(3, 4), Point.count)
    Code run;
    run.op(op::getlocal_0).op(op::pushscope);
    run.op(op::findpropstrict, p3).op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::constructprop, p3, 2)
        .op(op::callproperty, total, 0).op(op::pushbyte, 100).op(op::multiply);
    run.op(op::getlex, p3).op(op::pushbyte, 3).op(op::pushbyte, 4).op(op::construct, 2).op(op::pop);
    run.op(op::getlex, point).op(op::getproperty, count).op(op::add).op(op::returnvalue);
    uint32_t run_m = fn(b, run, 6, 1);
    (void)sum;
    load_ok(b);
    EXPECT_EQ(call(run_m).value, "302");
    EXPECT_EQ(call(run_m).value, "304");
}

TEST_F(InterpCalls, TheNewOperationOfEachBuiltInType) {
    Block b;
    auto construct = [&](const char *cls, std::vector<uint8_t> pushes, std::vector<uint32_t> args = {}) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname(cls));
        for (size_t i = 0; i < pushes.size(); i++) c.op(pushes[i], args.size() > i ? args[i] : 0);
        c.op(op::construct, (uint32_t)pushes.size()).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t array3 = construct("Array", {op::pushbyte}, {3});
    uint32_t array_s = construct("Array", {op::pushstring}, {b.string("3")});
    uint32_t array_neg = construct("Array", {op::pushbyte}, {0xFF});
    uint32_t array_elements = construct("Array", {op::pushbyte, op::pushbyte}, {7, 8});
    uint32_t number2 = construct("Number", {op::pushbyte, op::pushbyte}, {1, 2});
    uint32_t number1 = construct("Number", {op::pushstring}, {b.string("2.5")});
    uint32_t string0 = construct("String", {});
    uint32_t boolean1 = construct("Boolean", {op::pushstring}, {b.string("x")});
    uint32_t int1 = construct("int", {op::pushstring}, {b.string("9.9")});
    uint32_t function0 = construct("Function", {});
    uint32_t object0 = construct("Object", {});
    // Vector.<int>(2) and Vector.<String>(1)
    auto vector_of = [&](const char *element, uint32_t n) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("Vector"))
            .op(op::getlex, b.public_qname(element)).op(op::applytype, 1).op(op::pushbyte, n).op(op::construct, 1)
            .op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t ints = vector_of("int", 2), strings = vector_of("String", 1), objects = vector_of("Object", 1);
    Code bad_vector;
    bad_vector.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("Vector"))
        .op(op::getlex, b.public_qname("int")).op(op::applytype, 1).op(op::pushbyte, 0xFF).op(op::construct, 1)
        .op(op::returnvalue);
    uint32_t negative_vector = fn(b, bad_vector);
    Code bad_apply;
    bad_apply.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("Array"))
        .op(op::getlex, b.public_qname("int")).op(op::applytype, 1).op(op::returnvalue);
    uint32_t apply_array = fn(b, bad_apply);
    // new f(): a plain function's body answering an object, then a number
    Code gives_object;
    gives_object.op(op::pushstring, b.string("made")).op(op::pushtrue).op(op::newobject, 1).op(op::returnvalue);
    uint32_t go = fn(b, gives_object);
    Code gives_number;
    gives_number.op(op::getlocal_0).op(op::pushbyte, 3).op(op::setproperty, b.public_qname("v")).op(op::pushbyte, 5)
        .op(op::returnvalue);
    uint32_t gn = fn(b, gives_number);
    auto construct_function = [&](uint32_t body, const char *read) {
        Code c;
        c.op(op::newfunction, body).op(op::construct, 0).op(op::getproperty, b.public_qname(read)).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t object_back = construct_function(go, "made"), number_back = construct_function(gn, "v");
    Code not_constructible;
    not_constructible.op(op::pushbyte, 1).op(op::construct, 0).op(op::returnvalue);
    uint32_t of_number = fn(b, not_constructible);
    uint32_t namespace_uri = construct("Namespace", {op::pushstring}, {b.string("http://example.org/ns")});
    uint32_t namespace_prefixed = construct("Namespace", {op::pushstring, op::pushstring}, {b.string("p"), b.string("urn:two")});
    uint32_t namespace_private = construct("Namespace", {});
    Code same_uri;  // new Namespace("urn:x") === new Namespace(new Namespace("urn:x"))
    same_uri.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("Namespace")).op(op::pushstring, b.string("urn:x"))
        .op(op::construct, 1).op(op::getlex, b.public_qname("Namespace")).op(op::getlex, b.public_qname("Namespace"))
        .op(op::pushstring, b.string("urn:x")).op(op::construct, 1).op(op::construct, 1).op(op::strictequals).op(op::returnvalue);
    uint32_t namespace_same = fn(b, same_uri);
    load_ok(b);
    As3Outcome o = call(array3);
    EXPECT_EQ(array_length(o.result), 3) << o.error << o.context << o.value;
    EXPECT_EQ(as3_array_values(as3_array_storage(o.result))[2], AS3_UNDEFINED);
    o = call(array_s);
    EXPECT_EQ(array_length(o.result), 1);
    EXPECT_EQ(call(array_neg).error, "RangeError");
    o = call(array_elements);
    EXPECT_EQ(array_length(o.result), 2);
    EXPECT_EQ(as3_array_values(as3_array_storage(o.result))[1], as3_from_small_int(8));
    o = call(number2);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("in 'new'", 0), 0u) << o.context;
    EXPECT_EQ(call(number1).value, "2.5");
    EXPECT_EQ(call(string0).value, "");
    EXPECT_EQ(call(boolean1).value, "true");
    EXPECT_EQ(call(int1).value, "9");
    EXPECT_EQ(call(function0).error, "TypeError");
    o = call(object0);
    EXPECT_TRUE(as3_is_object(o.result) && as3_kind_of(o.result) == AS3_KIND_OBJECT);
    o = call(ints);
    ASSERT_EQ(array_length(o.result), 2) << o.error << o.context << o.value;
    EXPECT_EQ(as3_array_values(as3_array_storage(o.result))[0], as3_from_small_int(0));
    EXPECT_EQ(as3vm_class_of_object(o.result)->element_class, vm->core_classes[AS3_CORE_INT]);
    o = call(strings);
    ASSERT_EQ(array_length(o.result), 1);
    EXPECT_EQ(as3_array_values(as3_array_storage(o.result))[0], AS3_NULL);
    o = call(objects);
    ASSERT_EQ(array_length(o.result), 1) << o.error << o.context << o.value;
    EXPECT_EQ(as3vm_class_of_object(o.result)->element_class, vm->core_classes[AS3_CORE_OBJECT]);
    EXPECT_EQ(call(negative_vector).error, "RangeError");
    EXPECT_EQ(call(apply_array).error, "VerifyError");
    EXPECT_EQ(call(object_back).value, "true");
    EXPECT_EQ(call(number_back).value, "3");
    EXPECT_EQ(call(of_number).error, "TypeError");
    // Namespaces: of the URI given (the last of prefix and URI), the same record for the same URI; without
    // an argument a new private namespace.
    o = call(namespace_uri);
    EXPECT_TRUE(as3_is_object(o.result) && as3_kind_of(o.result) == AS3_KIND_NAMESPACE) << o.error;
    EXPECT_EQ(uri_of(o.result), "http://example.org/ns");
    o = call(namespace_prefixed);
    EXPECT_EQ(uri_of(o.result), "urn:two");
    o = call(namespace_private);
    EXPECT_TRUE(as3_is_object(o.result) && as3_kind_of(o.result) == AS3_KIND_NAMESPACE) << o.error;
    EXPECT_EQ(uri_of(o.result), "<no URI>");
    EXPECT_EQ(call(namespace_same).value, "true");
}

// A class called as a function converts its argument; when the argument's toString or valueOf throws, the
// failed conversion raises TypeError, as every other conversion does, in place of what was thrown.
TEST_F(InterpCalls, ClassesCalledAsFunctionsRaiseTypeErrorForAConversionThatThrows) {
    Block b;
    uint32_t to_string = b.public_qname("toString"), value_of = b.public_qname("valueOf");
    Code thrower;
    thrower.op(op::pushstring, b.string("boom")).op(op::throw_);
    uint32_t throws = fn(b, thrower);
    Code answer;
    answer.op(op::pushstring, b.string("7")).op(op::returnvalue);
    uint32_t answers = fn(b, answer);
    // cls(o) for an object o whose toString and valueOf are the given method
    auto converted = [&](const char *cls, uint32_t method) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::newobject, 0).op(op::dup).op(op::newfunction, method)
            .op(op::setproperty, to_string).op(op::dup).op(op::newfunction, method).op(op::setproperty, value_of)
            .op(op::setlocal_1).op(op::findpropstrict, b.public_qname(cls)).op(op::getlocal_1)
            .op(op::callproperty, b.public_qname(cls), 1).op(op::returnvalue);
        return fn(b, c, 8, 2);
    };
    struct Case {
        const char *cls;
        uint32_t method;
        const char *expected;
    } cases[] = {
        {"String", throws, "!TypeError"}, {"Number", throws, "!TypeError"}, {"int", throws, "!TypeError"},
        {"uint", throws, "!TypeError"},   {"String", answers, "7"},         {"int", answers, "7"},
    };
    std::vector<uint32_t> methods;
    for (const Case &c : cases) methods.push_back(converted(c.cls, c.method));
    load_ok(b);
    for (size_t i = 0; i < methods.size(); i++) {
        As3Outcome o = call(methods[i]);
        EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, cases[i].expected) << cases[i].cls;
    }
}

// The natives a prototype holds are read unbound: call and apply give them their receiver, null or a plain
// call the global object. Read through an object that inherits them, they stay bound to that object.
TEST_F(InterpCalls, NativesReadOffTheirPrototypeTakeTheReceiverOfEachCall) {
    Block b;
    uint32_t call_name = b.public_qname("call"), proto = b.public_qname("prototype");
    auto read_native = [&](Code &c, const char *cls, const char *name) {
        c.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname(cls)).op(op::getproperty, proto)
            .op(op::getproperty, b.public_qname(name));
    };
    Code given;  // Object.prototype.toString.call("abc")
    read_native(given, "Object", "toString");
    given.op(op::pushstring, b.string("abc")).op(op::callproperty, call_name, 1).op(op::returnvalue);
    Code none;  // Object.prototype.toString.call()
    read_native(none, "Object", "toString");
    none.op(op::callproperty, call_name, 0).op(op::returnvalue);
    Code own_receiver;  // the call instruction asks for the callee's own receiver: the global object
    read_native(own_receiver, "Object", "toString");
    own_receiver.op(op::pushstring, b.string("ignored")).op(op::call, 0).op(op::returnvalue);
    Code arguments;  // String.prototype.concat.call("x", 1, 2)
    read_native(arguments, "String", "concat");
    arguments.op(op::pushstring, b.string("x")).op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::callproperty, call_name, 3)
        .op(op::returnvalue);
    Code refused;  // Object.prototype.toString.call(5): the native refuses the receiver
    read_native(refused, "Object", "toString");
    refused.op(op::pushbyte, 5).op(op::callproperty, call_name, 1).op(op::returnvalue);
    Code twice;  // two reads are equal
    read_native(twice, "Object", "toString");
    twice.op(op::getlex, b.public_qname("Object")).op(op::getproperty, proto).op(op::getproperty, b.public_qname("toString"))
        .op(op::equals).op(op::returnvalue);
    Code inherited;  // ({}).toString.call("abc"): bound to the object it was read from
    inherited.op(op::newobject, 0).op(op::getproperty, b.public_qname("toString")).op(op::pushstring, b.string("abc"))
        .op(op::callproperty, call_name, 1).op(op::returnvalue);
    Code from_char_code;  // String.fromCharCode by its public name, called as a plain function
    from_char_code.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("String"))
        .op(op::getproperty, b.public_qname("fromCharCode")).op(op::pushnull).op(op::pushbyte, 72).op(op::pushbyte, 105)
        .op(op::call, 2).op(op::returnvalue);
    uint32_t m[] = {fn(b, given), fn(b, none), fn(b, own_receiver), fn(b, arguments), fn(b, refused), fn(b, twice),
                    fn(b, inherited), fn(b, from_char_code)};
    load_ok(b);
    const char *expected[] = {"abc", "[object global]", "[object global]", "x12", "!TypeError", "true", "[object Object]", "Hi"};
    for (size_t i = 0; i < sizeof m / sizeof m[0]; i++) {
        As3Outcome o = call(m[i]);
        EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, expected[i]) << i << " " << o.context;
    }
}

// The statics that the core classes keep in the AS3 namespace answer compiled code that names them
// publicly too: called as properties of their class and read off it as plain functions.
TEST_F(InterpCalls, StaticsOfTheAs3NamespaceAnswerByTheirPublicNames) {
    Block b;
    struct Case {
        const char *cls, *name;
        std::vector<int32_t> numbers;  // pushed as bytes or shorts
        const char *text;              // pushed after them, when given
        const char *expected;
    } cases[] = {
        {"String", "fromCharCode", {72, 105}, nullptr, "Hi"},
        {"Date", "UTC", {2000, 0, 2}, nullptr, "946771200000"},
        {"Date", "parse", {}, "Jan 2 2000 10:00:00 GMT+0100", "946803600000"},
    };
    std::vector<uint32_t> methods;
    for (const Case &c : cases)
        for (bool as_function : {false, true}) {
            Code code;
            code.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname(c.cls));
            if (as_function) code.op(op::getproperty, b.public_qname(c.name)).op(op::pushnull);
            for (int32_t n : c.numbers) code.op(op::pushshort, n);
            if (c.text) code.op(op::pushstring, b.string(c.text));
            uint32_t count = (uint32_t)c.numbers.size() + (c.text ? 1 : 0);
            if (as_function) code.op(op::call, count);
            else code.op(op::callproperty, b.public_qname(c.name), count);
            code.op(op::returnvalue);
            methods.push_back(fn(b, code));
        }
    load_ok(b);
    for (size_t i = 0; i < methods.size(); i++) {
        const Case &c = cases[i / 2];
        As3Outcome o = call(methods[i]);
        EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, c.expected) << c.cls << "." << c.name << (i % 2 ? " as a function" : "");
    }
}

TEST_F(InterpCalls, MethodDispatchAndStaticCalls) {
    Block b;
    uint32_t f = b.public_qname("f");
    Code f_code;
    f_code.op(op::pushbyte, 9).op(op::returnvalue);
    uint32_t f_m = b.method_with_body(f_code, 1, 1, 0, 0);
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "D";
    classes[0].instance = {Trait::method(f, f_m, 3)};  // dispatch id 3
    define_classes(b, classes);
    uint32_t d = b.public_qname("D");
    Code by_id;
    by_id.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, d).op(op::constructprop, d, 0)
        .op(op::callmethod, 3, 0).op(op::returnvalue);
    uint32_t dispatch = fn(b, by_id);
    Code by_missing_id;
    by_missing_id.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, d).op(op::constructprop, d, 0)
        .op(op::callmethod, 7, 0).op(op::returnvalue);
    uint32_t dispatch_missing = fn(b, by_missing_id);
    Code on_null;
    on_null.op(op::pushnull).op(op::callmethod, 3, 0).op(op::returnvalue);
    uint32_t dispatch_null = fn(b, on_null);
    Code add_code;
    add_code.op(op::getlocal_1).op(op::getlocal_2).op(op::add).op(op::returnvalue);
    uint32_t adder = fnp(b, add_code, 2);
    Code statically;
    statically.op(op::pushnull).op(op::pushbyte, 2).op(op::pushbyte, 3).op(op::callstatic, adder, 2).op(op::returnvalue);
    uint32_t static_call = fn(b, statically);
    load_ok(b);
    EXPECT_EQ(call(dispatch).value, "9");
    EXPECT_EQ(call(dispatch_missing).error, "TypeError");
    As3Outcome o = call(dispatch_null);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("method call on non-Object", 0), 0u) << o.context;
    EXPECT_EQ(call(static_call).value, "5");
}

TEST_F(InterpCalls, DeepRecursionEndsWithStackOverflowError) {
    Block b;
    uint32_t self = b.public_qname("self");
    // self(): return self() + 1, found through the global object
    Code rec;
    rec.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, self).op(op::callproperty, self, 0)
        .op(op::pushbyte, 1).op(op::add).op(op::returnvalue);
    uint32_t rec_m = fn(b, rec);
    // through a native: f.call(f), whose body is this.call(this) - each level runs Function.call, which
    // calls the script again
    uint32_t call_name = builtin_method(b, "call");
    Code again;
    again.op(op::getlocal_0).op(op::getlocal_0).op(op::callproperty, call_name, 1).op(op::returnvalue);
    uint32_t again_m = fn(b, again);
    Code via_native;
    via_native.op(op::newfunction, again_m).op(op::dup).op(op::callproperty, call_name, 1).op(op::returnvalue);
    uint32_t via_m = fn(b, via_native);
    Code init;
    init.op(op::returnvoid);
    b.script(b.method_with_body(init, 1, 1, 0, 0), {Trait::method(self, rec_m)});
    load_ok(b);
    As3Outcome o = call(rec_m);
    EXPECT_EQ(o.error, "StackOverflowError") << o.context;
    o = call(via_m);
    EXPECT_EQ(o.error, "StackOverflowError") << o.context;
    // A native that calls itself meets the machine-stack limit.
    As3Method *native = as3vm_new_native_method(vm, as3vm_intern_string(vm, 0, nullptr, 1), recurse_natively);
    o = call_value(as3_method_value(native));
    EXPECT_EQ(o.error, "StackOverflowError");
}

// Lists longer than the root stack's room go through apply whole, as the common idioms use it
// (String.fromCharCode.apply(null, codes), list.push.apply(list, more)); one beyond the limit of a call's
// arguments is a RangeError.
TEST_F(InterpCalls, ApplyTakesListsUpToTheArgumentLimit) {
    Block b;
    Code ret;
    ret.op(op::pushbyte, 1).op(op::returnvalue);
    uint32_t target = fn(b, ret);
    uint32_t apply = builtin_method(b, "apply"), length = b.public_qname("length");
    auto new_array = [&](Code &c, uint32_t n) {
        c.op(op::getlex, b.public_qname("Array")).op(op::pushint, b.int_((int32_t)n)).op(op::construct, 1);
    };
    // (function () { return 1 }).apply(null, new Array(n))
    auto applied = [&](uint32_t n) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::newfunction, target).op(op::pushnull);
        new_array(c, n);
        c.op(op::callproperty, apply, 2).op(op::returnvalue);
        return fn(b, c);
    };
    // String.fromCharCode.apply(null, new Array(n)).length
    Code from_codes;
    from_codes.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("String"))
        .op(op::getproperty, b.public_qname("fromCharCode")).op(op::pushnull);
    new_array(from_codes, 5000);
    from_codes.op(op::callproperty, apply, 2).op(op::getproperty, length).op(op::returnvalue);
    // var a = [1]; a.push.apply(a, new Array(n)); a.length
    Code pushed;
    pushed.op(op::getlocal_0).op(op::pushscope).op(op::pushbyte, 1).op(op::newarray, 1).op(op::setlocal_1)
        .op(op::getlocal_1).op(op::getproperty, b.public_qname("push")).op(op::getlocal_1);
    new_array(pushed, 400);
    pushed.op(op::callproperty, apply, 2).op(op::pop).op(op::getlocal_1).op(op::getproperty, length).op(op::returnvalue);
    uint32_t m[] = {applied(10), applied(300), applied(AS3_CALL_ARGUMENT_LIMIT), applied(AS3_CALL_ARGUMENT_LIMIT + 1),
                    fn(b, from_codes), fn(b, pushed, 8, 2)};
    load_ok(b);
    const char *expected[] = {"1", "1", "1", "!RangeError", "5000", "401"};
    for (size_t i = 0; i < sizeof m / sizeof m[0]; i++) {
        As3Outcome o = call(m[i]);
        EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, expected[i]) << i << " " << o.context;
    }
}

// Every list length below the argument limit reaches the callee, a plain one or one with a rest parameter,
// also the lengths that leave the root stack just the room a callee's frame is refused at.
TEST_F(InterpCalls, ApplyRaisesNoStackOverflowBelowTheArgumentLimit) {
    Block b;
    Code one;
    one.op(op::pushbyte, 1).op(op::returnvalue);
    uint32_t plain = fn(b, one);
    MethodInfo rest;
    rest.flags = NeedRest;
    uint32_t varargs = b.method(rest);
    Code count;
    count.op(op::getlocal_1).op(op::getproperty, b.public_qname("length")).op(op::returnvalue);
    b.body(varargs, count, 2, 2, 0, 0);
    // target.apply(null, new Array(n)) for the n in register 1
    auto applying = [&](uint32_t target) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::newfunction, target).op(op::pushnull)
            .op(op::getlex, b.public_qname("Array")).op(op::getlocal_1).op(op::construct, 1)
            .op(op::callproperty, builtin_method(b, "apply"), 2).op(op::returnvalue);
        return fnp(b, c, 1);
    };
    uint32_t to_plain = applying(plain), to_varargs = applying(varargs);
    load_ok(b);
    uint32_t room = (uint32_t)(vm->root_end - vm->root_base);
    for (uint32_t n = 0; n <= room + 8; n++) {
        As3Outcome o = call(to_plain, {as3_from_small_int((int32_t)n)});
        ASSERT_EQ(o.error.empty() ? o.value : "!" + o.error, "1") << n << " arguments";
        o = call(to_varargs, {as3_from_small_int((int32_t)n)});
        ASSERT_EQ(o.error.empty() ? o.value : "!" + o.error, std::to_string(n)) << n << " arguments, rest";
    }
    EXPECT_EQ(vm->argument_blocks, nullptr);
}

// g() { depth++; return g.apply(null, list) }: each level holds its copy of the list in an argument block,
// and the live blocks together are bounded, so the recursion ends with StackOverflowError once they would
// pass their bound, whatever the stacks would still allow, and leaves no block behind.
TEST_F(InterpCalls, NestedApplyIsBoundedByTheValuesOfTheLiveArgumentBlocks) {
    Block b;
    uint32_t g = b.public_qname("g"), list = b.public_qname("list"), depth = b.public_qname("depth");
    Code again;
    again.op(op::getlocal_0).op(op::pushscope).op(op::findproperty, depth).op(op::getlex, depth).op(op::increment)
        .op(op::setproperty, depth).op(op::findpropstrict, g).op(op::getproperty, g).op(op::pushnull)
        .op(op::getlex, list).op(op::callproperty, builtin_method(b, "apply"), 2).op(op::returnvalue);
    uint32_t g_m = fn(b, again);
    // list = new Array(n); depth = 0; g()
    Code start;
    start.op(op::getlocal_0).op(op::pushscope).op(op::findproperty, list).op(op::getlex, b.public_qname("Array"))
        .op(op::getlocal_1).op(op::construct, 1).op(op::setproperty, list).op(op::findproperty, depth)
        .op(op::pushbyte, 0).op(op::setproperty, depth).op(op::findpropstrict, g).op(op::callproperty, g, 0)
        .op(op::returnvalue);
    uint32_t start_m = fnp(b, start, 1);
    Code read;
    read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, depth).op(op::returnvalue);
    uint32_t read_m = fn(b, read);
    Code init;
    init.op(op::returnvoid);
    b.script(b.method_with_body(init, 1, 1, 0, 0), {Trait::method(g, g_m), Trait::slot(list), Trait::slot(depth)});
    load_ok(b);
    // Lists long enough that the bound comes before the stacks' limits.
    for (uint32_t n : {1u << 18, (uint32_t)AS3_CALL_ARGUMENT_LIMIT}) {
        SCOPED_TRACE(n);
        As3Outcome o = call(start_m, {as3_from_small_int((int32_t)n)});
        EXPECT_EQ(o.error, "StackOverflowError") << o.context;
        // The first call of g is a plain one; each further level took a block of n + 1 values.
        EXPECT_EQ(call(read_m).value, std::to_string(1 + AS3_ARGUMENT_BLOCK_LIMIT / (n + 1)));
        EXPECT_EQ(vm->argument_blocks, nullptr);
    }
}

// Calls of compiled methods run in the caller's loop up to a depth, then nest: results land where the
// caller expects them at any depth, a dropped result leaves the caller's stack as it was, an exception
// thrown deep down is caught by the nearest frame with a handler (in place or nested) which then goes on,
// and a callee refused before its body runs raises in its caller.
class InterpDeepCalls : public InterpCalls {
protected:
    // Room on the value stack for a few hundred small frames.
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.sizes.value_stack = 256 * 1024;
        return o;
    }
};

TEST_F(InterpDeepCalls, CallsRunInPlaceResumeTheirCallersAtAnyDepth) {
    Block b;
    uint32_t sum = b.public_qname("sum"), chain = b.public_qname("chain"), typed = b.public_qname("typed");
    // sum(n): n == 0 ? 0 : n + sum(n - 1)
    Code s;
    s.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifne, "rec")
        .op(op::pushbyte, 0).op(op::returnvalue);
    s.label("rec").op(op::getlocal_1).op(op::findpropstrict, sum).op(op::getlocal_1).op(op::decrement)
        .op(op::callproperty, sum, 1).op(op::add).op(op::returnvalue);
    uint32_t sum_m = fnp(b, s, 1);
    // chain(n): n == 0 throws "x"; n == 100 returns 1000 when the deeper calls throw; else chain(n - 1) + 1
    Code c;
    c.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifne, "not0")
        .op(op::pushstring, b.string("x")).op(op::throw_);
    c.label("not0").op(op::getlocal_1).op(op::pushbyte, 100).branch(op::ifne, "plain");
    c.label("from").op(op::findpropstrict, chain).op(op::getlocal_1).op(op::decrement).op(op::callproperty, chain, 1)
        .op(op::returnvalue);
    c.label("to").label("catch").op(op::pop).op(op::pushshort, 1000).op(op::returnvalue);
    c.label("plain").op(op::findpropstrict, chain).op(op::getlocal_1).op(op::decrement).op(op::callproperty, chain, 1)
        .op(op::increment).op(op::returnvalue);
    Exception any = catch_everything();
    uint32_t chain_m = fnp(b, c, 1, 0, 8, 4, {any});
    uint32_t typed_m = typed_method(b);
    // 7, then sum(3) with its result dropped: 7 is still the top
    Code v;
    v.op(op::getlocal_0).op(op::pushscope).op(op::pushbyte, 7).op(op::findpropstrict, sum).op(op::pushbyte, 3)
        .op(op::callpropvoid, sum, 1).op(op::returnvalue);
    uint32_t void_m = fn(b, v);
    // try { typed("no") } catch (e) { return "refused" }
    Code r;
    r.op(op::getlocal_0).op(op::pushscope);
    r.label("from").op(op::findpropstrict, typed).op(op::pushstring, b.string("no")).op(op::callproperty, typed, 1)
        .op(op::returnvalue);
    r.label("to").label("catch").op(op::pop).op(op::pushstring, b.string("refused")).op(op::returnvalue);
    uint32_t refused_m = fnp(b, r, 0, 0, 8, 4, {any});
    Code init;
    init.op(op::returnvoid);
    b.script(b.method_with_body(init, 1, 1, 0, 0),
             {Trait::method(sum, sum_m), Trait::method(chain, chain_m), Trait::method(typed, typed_m)});
    load_ok(b);
    struct Case {
        uint32_t method;
        double arg;
        const char *value;
        const char *error;
    } cases[] = {
        {sum_m, 10, "55", ""},
        {sum_m, 300, "45150", ""},   // deeper than the calls that run in place
        {chain_m, 150, "1050", ""},  // caught 50 calls below the top, 100 above the throw
        {chain_m, 250, "1150", ""},  // the handler's frame in place, the throw in a nested one
        {chain_m, 320, "1220", ""},  // the handler's frame and the throw both nested
        {chain_m, 50, "", "x"},      // no frame has a handler
    };
    for (const Case &k : cases) {
        As3Outcome o = call(k.method, {num(k.arg)});
        EXPECT_EQ(o.value, k.value) << k.arg << " " << o.error;
        EXPECT_EQ(o.error, k.error) << k.arg;
    }
    EXPECT_EQ(call(void_m).value, "7");
    EXPECT_EQ(call(refused_m).value, "refused");
    // After all of that the next call starts from an empty stack of in-place frames.
    EXPECT_EQ(vm->frame_depth, 0u);
}

// Function objects run in place as compiled methods do, through call and through a property call: a
// function that calls itself through its captured activation reaches depths beyond the frames run in
// place, its receiver follows the call, and a throw at the bottom reaches the caller's handler.
TEST_F(InterpDeepCalls, FunctionObjectsRunInPlaceAtAnyDepth) {
    Block b;
    uint32_t self = b.public_qname("self"), base = b.public_qname("base"), f = b.public_qname("f");
    // function (n) { if (n == 0) { if (typeof base == "string") throw base; return base } return n + self(n - 1) }
    Code inner;
    inner.op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifne, "rec");
    inner.op(op::getlex, base).op(op::typeof_).op(op::pushstring, b.string("string")).branch(op::ifstrictne, "plain");
    inner.op(op::getlex, base).op(op::throw_);
    inner.label("plain").op(op::getlex, base).op(op::returnvalue);
    inner.label("rec").op(op::getlocal_1).op(op::getlex, self).op(op::pushnull).op(op::getlocal_1).op(op::decrement)
        .op(op::call, 1).op(op::add).op(op::returnvalue);
    uint32_t inner_m = fnp(b, inner, 1, 0, 8, 4);
    // outer(base): var self = function ...; return self
    Code outer;
    outer.op(op::newactivation).op(op::dup).op(op::setlocal_2).op(op::pushscope);
    outer.op(op::getlocal_2).op(op::getlocal_1).op(op::setslot, 2);
    outer.op(op::getlocal_2).op(op::newfunction, inner_m).op(op::setslot, 1);
    outer.op(op::getlocal_2).op(op::getslot, 1).op(op::returnvalue);
    MethodInfo outer_info;
    outer_info.params = {0};
    outer_info.flags = NeedActivation;
    uint32_t outer_m = b.method(outer_info);
    b.body(outer_m, outer, 4, 3, 0, 2, {}, {Trait::slot(self, 0, 1), Trait::slot(base, 0, 2)});
    // try { return fn(n) } catch (e) { return "caught " + e }, fn called by call with a null receiver
    Code called;
    called.label("from").op(op::getlocal_1).op(op::pushnull).op(op::getlocal_2).op(op::call, 1).op(op::returnvalue);
    called.label("to").label("catch").op(op::pushstring, b.string("caught ")).op(op::swap).op(op::add).op(op::returnvalue);
    Exception any = catch_everything();
    uint32_t call_m = fnp(b, called, 2, 0, 8, 4, {any});
    // ({f: fn}).f(n): the same function called as a property of an object
    Code property;
    property.op(op::pushstring, b.string("f")).op(op::getlocal_1).op(op::newobject, 1).op(op::getlocal_2)
        .op(op::callproperty, f, 1).op(op::returnvalue);
    uint32_t property_m = fnp(b, property, 2);
    load_ok(b);
    As3Value *sum = as3vm_handle_alloc(vm, call(outer_m, {num(0)}).result, 0);
    As3Value *thrower = as3vm_handle_alloc(vm, call(outer_m, {str("x")}).result, 0);
    ASSERT_TRUE(as3_is_object(*sum) && as3_kind_of(*sum) == AS3_KIND_FUNCTION);
    EXPECT_EQ(call(call_m, {*sum, num(10)}).value, "55");
    EXPECT_EQ(call(call_m, {*sum, num(300)}).value, "45150");  // deeper than the frames run in place
    EXPECT_EQ(call(property_m, {*sum, num(250)}).value, "31375");
    EXPECT_EQ(call(call_m, {*thrower, num(100)}).value, "caught x");
    EXPECT_EQ(call(call_m, {*thrower, num(260)}).value, "caught x");
    As3Outcome uncaught = call(property_m, {*thrower, num(5)});
    EXPECT_EQ(uncaught.error, "x");
    EXPECT_EQ(vm->frame_depth, 0u);
}

// A function object whose typed parameter refuses the argument raises TypeError named "(anonymous)", as
// its call names it, through call and through a property call alike.
TEST_F(InterpDeepCalls, AFunctionRefusingItsArgumentsIsNamedAnonymous) {
    Block b;
    uint32_t typed_m = typed_method(b);
    Code maker;
    maker.op(op::getlocal_0).op(op::pushscope).op(op::newfunction, typed_m).op(op::returnvalue);
    uint32_t make_m = fn(b, maker);
    Code by_call, by_property;
    by_call.op(op::getlocal_1).op(op::pushnull).op(op::pushstring, b.string("no")).op(op::call, 1).op(op::returnvalue);
    by_property.op(op::pushstring, b.string("f")).op(op::getlocal_1).op(op::newobject, 1)
        .op(op::pushstring, b.string("no")).op(op::callproperty, b.public_qname("f"), 1).op(op::returnvalue);
    uint32_t call_m = fnp(b, by_call, 1), property_m = fnp(b, by_property, 1);
    load_ok(b);
    As3Value *f = as3vm_handle_alloc(vm, call(make_m).result, 0);
    for (uint32_t m : {call_m, property_m}) {
        As3Outcome o = call(m, {*f});
        EXPECT_EQ(o.error, "TypeError");
        EXPECT_NE(o.context.find("(anonymous)"), std::string::npos) << o.context;
    }
}

// Deep recursion on the host's thread: with room on the value stack, nesting goes as deep as the thread's
// own stack allows, less a margin, and ends with StackOverflowError however small that stack is. Where the
// system does not tell the thread's stack, the fixed budget holds.
class InterpMachineStack : public InterpCalls {
protected:
    As3TestVmOptions options() override {
        As3TestVmOptions o;
        o.sizes.value_stack = 64 * 1024 * 1024;
        return o;
    }

    // Runs body on a thread of the given stack size and waits for it.
    static void on_thread(uint32_t stack_size, const std::function<void()> &body) {
        LumoThreadBlock block;
        ASSERT_EQ(lumo_thread_create(&block, run_body, (void *)&body, stack_size, LUMO_PRIORITY_NORMAL,
                                     LUMO_PROCESSOR_NONE, nullptr),
                  1);
        lumo_thread_join(&block);
    }
    static uint32_t run_body(void *body) {
        (*(const std::function<void()> *)body)();
        return 0;
    }

    void SetUp() override {
        InterpCalls::SetUp();
        Block b;
        uint32_t sum = b.public_qname("sum"), depth = b.public_qname("depth");
        // sum(n): n == 0 ? 0 : n + sum(n - 1)
        Code s;
        s.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_1).op(op::pushbyte, 0).branch(op::ifne, "rec")
            .op(op::pushbyte, 0).op(op::returnvalue);
        s.label("rec").op(op::getlocal_1).op(op::findpropstrict, sum).op(op::getlocal_1).op(op::decrement)
            .op(op::callproperty, sum, 1).op(op::add).op(op::returnvalue);
        sum_m = fnp(b, s, 1);
        // depth(n): try { return depth(n + 1) } catch (e) { return n }: the depth the first refused call
        // was made from
        Code d;
        d.op(op::getlocal_0).op(op::pushscope);
        d.label("from").op(op::findpropstrict, depth).op(op::getlocal_1).op(op::increment)
            .op(op::callproperty, depth, 1).op(op::returnvalue);
        d.label("to").label("catch").op(op::pop).op(op::getlocal_1).op(op::returnvalue);
        Exception any = catch_everything();
        depth_m = fnp(b, d, 1, 0, 8, 4, {any});
        Code init;
        init.op(op::returnvoid);
        b.script(b.method_with_body(init, 1, 1, 0, 0), {Trait::method(sum, sum_m), Trait::method(depth, depth_m)});
        load_ok(b);
    }

    // The deepest recursion on a thread of the given stack, and the outcome of sum(n) there.
    double deepest(uint32_t stack_size, double n, As3Outcome *summed) {
        As3Outcome reached;
        on_thread(stack_size, [&] {
            reached = call(depth_m, {num(0)});
            *summed = call(sum_m, {num(n)});
        });
        EXPECT_EQ(reached.error, "") << reached.context;
        return std::stod(reached.value.empty() ? "0" : reached.value);
    }

    uint32_t sum_m = 0, depth_m = 0;
};

TEST_F(InterpMachineStack, RecursionGoesAsDeepAsTheThreadsStackAllows) {
    // Sanitizer builds use several times the stack per frame.
    const uint32_t big = LUMO_ASAN ? 256u << 20 : 64u << 20;
    As3Outcome o;
    on_thread(big, [&] { o = call(sum_m, {num(20000)}); });
    EXPECT_EQ(o.value, "200010000") << o.error;
    // A small stack: a clean StackOverflowError, with the script's handlers run on the way out.
    double small = deepest(256 * 1024, 1e6, &o);
    EXPECT_EQ(o.error, "StackOverflowError");
    EXPECT_GT(small, AS3_FRAME_POOL);
    // The host's own thread after the others: measured from its own stack again.
    EXPECT_EQ(call(sum_m, {num(300)}).value, "45150");
}

TEST_F(InterpMachineStack, UnknownStackKeepsTheFixedBudget) {
    As3Outcome o;
    double known = deepest(16u << 20, 1, &o);
    FakeKernel fake;
    FakeKernelScope scope(fake);
    double unknown = deepest(16u << 20, 1e6, &o);
    EXPECT_EQ(o.error, "StackOverflowError");
    EXPECT_GT(unknown, AS3_FRAME_POOL);
    EXPECT_LT(unknown * 4, known);
}

// A package-level function (a method trait of its script, defined on the global object) read by name is a
// function value by getlex as by findpropstrict and getproperty, on every run of the instruction: call and
// apply take it as any function value.
TEST_F(InterpCalls, AScriptsMethodReadByNameIsBoundToItsScript) {
    Block b;
    uint32_t g = b.public_qname("g"), apply = builtin_method(b, "apply"), call_name = builtin_method(b, "call");
    Code body;  // function g(x) { return x * 2 }
    body.op(op::getlocal_1).op(op::pushbyte, 2).op(op::multiply).op(op::returnvalue);
    uint32_t g_m = fnp(b, body, 1);
    std::vector<As3TestClassDef> none;
    define_classes(b, none, {Trait::method(g, g_m)});
    auto reader = [&](int32_t lex, const char *tail) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope);
        if (lex) c.op(op::getlex, g);
        else c.op(op::findpropstrict, g).op(op::getproperty, g);
        std::string t = tail;
        if (t == "typeof") c.op(op::typeof_);
        if (t == "apply") c.op(op::pushnull).op(op::pushbyte, 21).op(op::newarray, 1).op(op::callproperty, apply, 2);
        if (t == "call") c.op(op::pushnull).op(op::pushbyte, 4).op(op::callproperty, call_name, 2);
        c.op(op::returnvalue);
        return fn(b, c);
    };
    struct Case {
        int32_t lex;
        const char *tail, *expected;
    };
    const Case cases[] = {{1, "typeof", "function"}, {1, "apply", "42"}, {1, "call", "8"},
                          {0, "typeof", "function"}, {0, "apply", "42"}, {0, "call", "8"}};
    std::vector<uint32_t> m;
    for (const Case &c : cases) m.push_back(reader(c.lex, c.tail));
    load_ok(b);
    for (int run = 0; run < 2; run++)
        for (size_t i = 0; i < m.size(); i++) {
            As3Outcome o = call(m[i]);
            EXPECT_EQ(o.error.empty() ? o.value : "!" + o.error, cases[i].expected) << "case " << i << " run " << run << " " << o.context;
        }
}

// A function object runs in the chain it captured whatever receiver it gets: called in place with null, as
// a dynamic property of an instance (whose class's traits hold a chain of their own), through Function's
// call with that instance, and from a native (Array's map). Its registers past the arguments and its scope
// slots start undefined, for odd and even counts of both.
TEST_F(InterpCalls, FunctionObjectsRunInTheirCapturedChainWhateverTheReceiver) {
    Block b;
    uint32_t n = b.public_qname("n"), f_name = b.public_qname("f"), call_q = b.public_qname("call"),
             map_q = b.public_qname("map");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "D";
    classes[0].flags = 0;  // dynamic
    define_classes(b, classes);
    uint32_t make_d = maker(b, "D");
    std::vector<uint32_t> outers;
    for (uint32_t extra = 0; extra < 4; extra++) {
        // function (x) { return n + "," + typeof r[last] } with 1 + extra registers after x, 1 or 2 scopes
        Code inner;
        inner.op(op::getlex, n).op(op::pushstring, b.string(",")).op(op::add).op(op::getlocal, 2 + extra)
            .op(op::typeof_).op(op::add);
        if (extra & 1) inner.op(op::getlocal_0).op(op::pushscope).op(op::popscope);
        inner.op(op::returnvalue);
        MethodInfo inner_info;
        inner_info.params = {0};
        uint32_t inner_m = b.method(inner_info);
        b.body(inner_m, inner, 4, 3 + extra, 0, 1 + (extra & 1));
        Code outer;  // var n = "captured"; return the function
        outer.op(op::newactivation).op(op::dup).op(op::setlocal_1).op(op::pushscope);
        outer.op(op::getlocal_1).op(op::pushstring, b.string("captured")).op(op::setslot, 1);
        outer.op(op::newfunction, inner_m).op(op::returnvalue);
        MethodInfo outer_info;
        outer_info.flags = NeedActivation;
        uint32_t outer_m = b.method(outer_info);
        b.body(outer_m, outer, 4, 2, 0, 2, {}, {Trait::slot(n, 0, 1)});
        outers.push_back(outer_m);
    }
    Code in_place;  // f(1)
    in_place.op(op::getlocal_1).op(op::pushnull).op(op::pushbyte, 1).op(op::call, 1).op(op::returnvalue);
    Code as_property;  // o.f = f; o.f(1)
    as_property.op(op::getlocal_2).op(op::getlocal_1).op(op::setproperty, f_name).op(op::getlocal_2)
        .op(op::pushbyte, 1).op(op::callproperty, f_name, 1).op(op::returnvalue);
    Code through_call;  // f.call(o, 1)
    through_call.op(op::getlocal_1).op(op::getlocal_2).op(op::pushbyte, 1).op(op::callproperty, call_q, 2)
        .op(op::returnvalue);
    Code through_map;  // [1].map(f)[0]
    through_map.op(op::pushbyte, 1).op(op::newarray, 1).op(op::getlocal_1).op(op::callproperty, map_q, 1)
        .op(op::pushbyte, 0).op(op::getproperty, b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL))
        .op(op::returnvalue);
    const uint32_t forms[] = {fnp(b, in_place, 1), fnp(b, as_property, 2), fnp(b, through_call, 2),
                              fnp(b, through_map, 1)};
    load_ok(b);
    As3Value *object = as3vm_handle_alloc(vm, call(make_d).result, 0);
    for (uint32_t extra = 0; extra < 4; extra++) {
        As3Outcome made = call(outers[extra]);
        ASSERT_EQ(made.error, "") << extra;
        As3Value *f = as3vm_handle_alloc(vm, made.result, 0);
        for (int round = 0; round < 2; round++)
            for (uint32_t form = 0; form < 4; form++)
                EXPECT_EQ(call(forms[form], {*f, *object}).value, "captured,undefined") << extra << " " << form;
    }
}

// A property call whose entry knows the callee's compiled method runs it in the caller's loop with a frame
// of its registers alone, and leaves to the general set-up what such a frame cannot give: missing
// arguments (undefined, or the defaults), parameters to coerce (a String to an int, a wrong object refused
// before the body runs), rest and arguments arrays; extra arguments are not copied. Each site is called
// again and again, so that its entry serves every call after the first, on receivers of two classes.
TEST_F(InterpCalls, DirectCallsLeaveToTheGeneralSetUpWhatTheirFramesNeed) {
    Block b;
    uint32_t f = b.public_qname("f"), g = b.public_qname("g"), h = b.public_qname("h"), u = b.public_qname("u");
    uint32_t array_type = b.public_qname("Array");
    uint32_t f_m = defaulted_method(b);
    // g(a:Array): a.length
    MethodInfo g_info;
    g_info.params = {array_type};
    uint32_t g_m = b.method(g_info);
    Code g_code;
    g_code.op(op::getlocal_1).op(op::getproperty, b.public_qname("length")).op(op::returnvalue);
    b.body(g_m, g_code, 2, 2, 0, 0);
    // h(first, ...rest): first + rest.length
    MethodInfo h_info;
    h_info.params = {0};
    h_info.flags = NeedRest;
    uint32_t h_m = b.method(h_info);
    Code h_code;
    h_code.op(op::getlocal_1).op(op::getlocal_2).op(op::getproperty, b.public_qname("length")).op(op::add).op(op::returnvalue);
    b.body(h_m, h_code, 3, 3, 0, 0);
    // u(): r2 read before any write on one path (undefined), written first on the other
    Code u_code;
    u_code.op(op::getlocal_0).op(op::getproperty, b.public_qname("flag")).branch(op::iftrue, "read");
    u_code.op(op::pushstring, b.string("w")).op(op::setlocal_2);
    u_code.label("read").op(op::getlocal_2).op(op::typeof_).op(op::returnvalue);
    uint32_t u_m = b.method_with_body(u_code, 2, 3, 0, 0);
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "P";
    classes[0].instance = {Trait::method(f, f_m), Trait::method(g, g_m), Trait::method(h, h_m), Trait::method(u, u_m),
                           Trait::slot(b.public_qname("flag"), 0, 1)};
    classes[1].name = "Q";  // over P: the same methods through other traits
    classes[1].base = "P";
    define_classes(b, classes);
    uint32_t make_p = maker(b, "P"), make_q = maker(b, "Q");
    // r.f(), r.f(1), r.f("12", 2), r.f(1, 2, "x"), r.f(1, 2, "x", 99), each at a site of its own
    std::vector<uint32_t> f_sites;
    const char *f_args[][4] = {{nullptr}, {"#1"}, {"'12'", "2"}, {"1", "2", "'x'"}, {"1", "2", "'x'", "99"}};
    for (auto &args : f_args) {
        Code c;
        c.op(op::getlocal_1);
        uint32_t n = 0;
        for (const char *a : args) {
            if (!a) break;
            if (a[0] == '\'') c.op(op::pushstring, b.string(std::string(a + 1, strlen(a) - 2)));
            else c.op(op::pushbyte, (uint32_t)atoi(a[0] == '#' ? a + 1 : a));
            n++;
        }
        c.op(op::callproperty, f, n).op(op::returnvalue);
        f_sites.push_back(fnp(b, c, 1));
    }
    Code g_site;  // r.g(r2)
    g_site.op(op::getlocal_1).op(op::getlocal_2).op(op::callproperty, g, 1).op(op::returnvalue);
    uint32_t g_call = fnp(b, g_site, 2);
    Code h_site;  // r.h(1, 2, 3)
    h_site.op(op::getlocal_1).op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::pushbyte, 3).op(op::callproperty, h, 3)
        .op(op::returnvalue);
    uint32_t h_call = fnp(b, h_site, 1);
    Code u_site;  // r.flag = r2; r.u()
    u_site.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, b.public_qname("flag")).op(op::getlocal_1)
        .op(op::callproperty, u, 0).op(op::returnvalue);
    uint32_t u_call = fnp(b, u_site, 2);
    load_ok(b);
    As3Value *p = as3vm_handle_alloc(vm, call(make_p).result, 0), *q = as3vm_handle_alloc(vm, call(make_q).result, 0);
    As3Value *array = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, 3, 3), 0);
    const char *f_expected[] = {"NaNd", "6d", "14d", "3x", "3x"};
    for (int round = 0; round < 3; round++)
        for (As3Value *r : {p, q}) {
            SCOPED_TRACE(round);
            for (size_t i = 0; i < f_sites.size(); i++) EXPECT_EQ(call(f_sites[i], {*r}).value, f_expected[i]) << i;
            EXPECT_EQ(call(g_call, {*r, *array}).value, "3");
            EXPECT_EQ(call(g_call, {*r, AS3_NULL}).error, "TypeError");  // null has no length
            EXPECT_EQ(call(g_call, {*r, str("no")}).error, "TypeError");
            EXPECT_EQ(call(h_call, {*r}).value, "3");
            EXPECT_EQ(call(u_call, {*r, AS3_TRUE}).value, "undefined");
            EXPECT_EQ(call(u_call, {*r, AS3_FALSE}).value, "string");
        }
    // The sites' entries know the bodies they call directly (looked at after calls that no collection's end
    // clears the entries in).
    lumo_gc_set_stress(vm, 0);
    for (As3Value *r : {p, q}) EXPECT_EQ(call(u_call, {*r, AS3_FALSE}).value, "string");
    const As3AbcFile *file = loads.back().file.get();
    uint32_t direct = 0;
    for (const As3InlineCacheEntry &e : vm->inline_cache.entries)
        if (e.pc && e.guard[1] == file->methods[u_m].body) direct++;
    EXPECT_EQ(direct, 2u);  // the call of u on P and on Q
    EXPECT_EQ(vm->frame_depth, 0u);
}

// A method declared to return int or Number gives its caller the result coerced to that type, whether the
// result passes the type's quick test or not, when the method runs in place; the conversion compilers put
// after such calls is skipped only for a result that needed none.
TEST_F(InterpCalls, ResultsOfTypedMethodsRunInPlaceAreCoercedToTheirTypes) {
    Block b;
    uint32_t as_int = b.public_qname("asInt"), as_number = b.public_qname("asNumber");
    Code echo;
    echo.op(op::getlocal_1).op(op::returnvalue);
    MethodInfo int_info, number_info;
    int_info.params = {0};
    int_info.return_type = b.public_qname("int");
    number_info.params = {0};
    number_info.return_type = b.public_qname("Number");
    uint32_t int_m = b.method(int_info), number_m = b.method(number_info);
    b.body(int_m, echo, 2, 2, 0, 0);
    b.body(number_m, echo, 2, 2, 0, 0);
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "P";
    classes[0].instance = {Trait::method(as_int, int_m), Trait::method(as_number, number_m)};
    define_classes(b, classes);
    uint32_t make_p = maker(b, "P");
    // r.asInt(v) and r.asNumber(v), each with its conversion after it, then the value and its type.
    std::vector<uint32_t> sites;
    for (uint32_t name : {as_int, as_number}) {
        Code c;
        c.op(op::getlocal_1).op(op::getlocal_2).op(op::callproperty, name, 1);
        c.op(name == as_int ? op::convert_i : op::convert_d).op(op::dup).op(op::typeof_).op(op::add).op(op::returnvalue);
        sites.push_back(fnp(b, c, 2));
    }
    load_ok(b);
    As3Value *p = as3vm_handle_alloc(vm, call(make_p).result, 0);
    struct Case {
        const char *value, *as_int, *as_number;
    };
    const Case cases[] = {
        {"7", "7number", "7number"},          {"2.5", "2number", "2.5number"},
        {"'12'", "12number", "12number"},     {"2147483648", "-2147483648number", "2147483648number"},
        {"null", "0number", "0number"},       {"undefined", "0number", "NaNnumber"},
        {"-2147483648", "-2147483648number", "-2147483648number"}, {"true", "1number", "1number"},
    };
    for (int round = 0; round < 2; round++)
        for (const Case &k : cases) {
            SCOPED_TRACE(k.value);
            EXPECT_EQ(call(sites[0], {*p, val(k.value)}).value, k.as_int);
            EXPECT_EQ(call(sites[1], {*p, val(k.value)}).value, k.as_number);
        }
}
