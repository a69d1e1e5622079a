// Property instructions on assembled bodies: get, set, init and delete with every multiname kind and the
// Array and Dictionary fast paths, slots with their type rules, the scope-chain searches, in, super
// access, getdescendants, and the refusals with their context texts.
#include "as3_interp_support.h"
#include "as3vm_class.h"
#include "as3vm_convert.h"
#include "as3vm_imp_array.h"
#include "as3vm_ops.h"

using namespace abc;

namespace {

class InterpProps : public As3InterpTest {
protected:
    // Multinames of every kind naming the public property "x".
    struct Names {
        uint32_t qname, multiname, rtq, rtql, mnl, ns;
    };
    Names names(Block &b) {
        Names n;
        n.ns = b.ns(NsPackage, "");
        n.qname = b.public_qname("x");
        n.multiname = b.multiname_of("x", b.ns_set({b.ns(NsPrivate, "hidden"), n.ns}));
        Multiname rt;
        rt.kind = MnRTQName;
        rt.name = b.string("x");
        n.rtq = b.multiname(rt);
        Multiname rtl;
        rtl.kind = MnRTQNameL;
        n.rtql = b.multiname(rtl);
        n.mnl = b.multiname_of("", b.ns_set({n.ns}), MnMultinameL);
        return n;
    }
};

}  // namespace

TEST_F(InterpProps, EveryMultinameKindReadsAndWritesTheSameProperty) {
    Block b;
    Names n = names(b);
    // o = {}; o.x = 1 (QName); o.x += 10 through each other kind in turn; return o.x
    Code c;
    c.op(op::newobject, 0).op(op::setlocal_1);
    c.op(op::getlocal_1).op(op::pushbyte, 1).op(op::setproperty, n.qname);
    // Multiname with a namespace set
    c.op(op::getlocal_1).op(op::getlocal_1).op(op::getproperty, n.multiname).op(op::pushbyte, 10).op(op::add)
        .op(op::setproperty, n.multiname);
    // RTQName: the namespace from the stack
    c.op(op::getlocal_1).op(op::pushnamespace, n.ns).op(op::getlocal_1).op(op::pushnamespace, n.ns)
        .op(op::getproperty, n.rtq).op(op::pushbyte, 10).op(op::add).op(op::setproperty, n.rtq);
    // RTQNameL: namespace and name from the stack
    c.op(op::getlocal_1).op(op::pushnamespace, n.ns).op(op::pushstring, b.string("x")).op(op::getlocal_1)
        .op(op::pushnamespace, n.ns).op(op::pushstring, b.string("x")).op(op::getproperty, n.rtql)
        .op(op::pushbyte, 10).op(op::add).op(op::setproperty, n.rtql);
    // MultinameL: the name from the stack
    c.op(op::getlocal_1).op(op::pushstring, b.string("x")).op(op::getlocal_1).op(op::pushstring, b.string("x"))
        .op(op::getproperty, n.mnl).op(op::pushbyte, 10).op(op::add).op(op::setproperty, n.mnl);
    c.op(op::getlocal_1).op(op::getproperty, n.qname).op(op::returnvalue);
    uint32_t m = fn(b, c, 8, 2);
    // A run-time namespace that is no Namespace
    Code bad;
    bad.op(op::newobject, 0).op(op::pushstring, b.string("ns")).op(op::getproperty, n.rtq).op(op::returnvalue);
    uint32_t bad_ns = fn(b, bad);
    load_ok(b);
    EXPECT_EQ(call(m).value, "41");
    EXPECT_EQ(call(bad_ns).error, "TypeError");
}

TEST_F(InterpProps, MissingReceiversRaiseWithTheNameInvolved) {
    Block b;
    uint32_t x = b.public_qname("x");
    Code get;
    get.op(op::getlocal_1).op(op::getproperty, x).op(op::returnvalue);
    uint32_t getter = fnp(b, get, 1);
    Code set;
    set.op(op::getlocal_1).op(op::pushbyte, 1).op(op::setproperty, x).op(op::returnvoid);
    uint32_t setter = fnp(b, set, 1);
    Code del;
    del.op(op::getlocal_1).op(op::deleteproperty, x).op(op::returnvalue);
    uint32_t deleter = fnp(b, del, 1);
    load_ok(b);
    struct Case {
        uint32_t m;
        const char *receiver, *error, *context;
    };
    const std::vector<Case> cases = {
        {getter, "null", "TypeError", "getting field x"},
        {getter, "undefined", "TypeError", "getting field x"},
        {setter, "null", "TypeError", "can't set field on 'null', setting x"},
        {setter, "undefined", "TypeError", "can't set field on 'undefined', setting x"},
        {deleter, "null", "ReferenceError", "non-object had attempted deletion of x"},
    };
    for (const Case &k : cases) {
        As3Outcome o = call(k.m, {val(k.receiver)});
        EXPECT_EQ(o.error, k.error) << k.context;
        EXPECT_EQ(o.context.rfind(k.context, 0), 0u) << o.context;
    }
    // A missing property of an object reads undefined; a primitive has no properties to set.
    EXPECT_EQ(call(getter, {str("text")}).value, "undefined");
    As3Outcome o = call(setter, {num(5)});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("setting property with object of wrong type", 0), 0u) << o.context;
    EXPECT_EQ(call(deleter, {num(5)}).value, "false");
}

TEST_F(InterpProps, ArrayIndexedAccessTakesTheElementPath) {
    Block b;
    uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    // a = [10, 20]; a[key] = 7; return a[read]
    Code c;
    c.op(op::pushbyte, 10).op(op::pushbyte, 20).op(op::newarray, 2).op(op::setlocal_3);
    c.op(op::getlocal_3).op(op::getlocal_1).op(op::pushbyte, 7).op(op::setproperty, mnl);
    c.op(op::getlocal_3).op(op::getlocal_2).op(op::getproperty, mnl).op(op::returnvalue);
    uint32_t store_read = fnp(b, c, 2, 1);
    // delete a[key] on [1, 2, 3] with a dynamic property named "-1"; then the element read back
    Code d;
    d.op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::pushbyte, 3).op(op::newarray, 3).op(op::setlocal_2);
    d.op(op::getlocal_2).op(op::pushstring, b.string("-1")).op(op::pushbyte, 9).op(op::setproperty, mnl);
    d.op(op::getlocal_2).op(op::getlocal_1).op(op::deleteproperty, mnl).op(op::returnvalue);
    uint32_t deleter = fnp(b, d, 1, 1);
    load_ok(b);
    struct Case {
        const char *key, *read, *expected;
    };
    const std::vector<Case> cases = {
        {"3", "3", "7"},        // a store past the end grows the Array
        {"'3'", "3", "7"},      // the String 3 names element 3
        {"'03'", "3", "7"},     // leading zeros are accepted
        {"1", "'1'", "7"},
        {"1.0", "1", "7"},
        {"5", "4", "undefined"},  // holes read undefined
        {"0", "99", "undefined"},
        {"-1", "-1", "7"},      // a negative key is a dynamic property
        {"'x'", "'x'", "7"},
    };
    for (const Case &k : cases) EXPECT_EQ(call(store_read, {val(k.key), val(k.read)}).value, k.expected) << k.key;
    EXPECT_EQ(call(deleter, {num(1)}).value, "true");
    EXPECT_EQ(call(deleter, {num(-1)}).value, "false");  // the element path, whatever the dynamic property
    EXPECT_EQ(call(deleter, {num(3)}).value, "false");
    EXPECT_EQ(call(deleter, {num(4294967295.0)}).value, "false");
}

TEST_F(InterpProps, AnElementStoredIntoAnOldArrayOutlivesTheNextCollections) {
    Block b;
    uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    uint32_t x = b.public_qname("x");
    // a[i] = {x: i}; within the length, then past it
    Code c;
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::pushstring, b.string("x")).op(op::getlocal_2)
        .op(op::newobject, 1).op(op::setproperty, mnl).op(op::returnvoid);
    uint32_t store = fnp(b, c, 2);
    Code r;  // a[i].x
    r.op(op::getlocal_1).op(op::getlocal_2).op(op::getproperty, mnl).op(op::getproperty, x).op(op::returnvalue);
    uint32_t read = fnp(b, r, 2);
    load_ok(b);
    As3Value *a = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, 4, 4), 0);
    lumo_gc_collect_full(vm);
    ASSERT_TRUE(as3_array_storage(*a)->header.gc & AS3_GC_OLD) << "the storage is old: stores pass the barrier";
    for (int i : {0, 3, 5}) ASSERT_EQ(call(store, {*a, num(i)}).error, "") << i;
    lumo_gc_collect(vm);
    lumo_gc_collect_full(vm);
    for (int i : {0, 3, 5}) EXPECT_EQ(call(read, {*a, num(i)}).value, std::to_string(i)) << i;
    EXPECT_EQ(as3_array_length(*a), 6u);
}

TEST_F(InterpProps, DictionaryKeysThatAreObjectsMatchByIdentity) {
    Block b;
    uint32_t dict = b.package_qname("flash.utils", "Dictionary");
    uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    // d = new Dictionary(); k1 = {}; k2 = {}; d[k1] = 1; d[k2] = 2; return d[k1] * 10 + d[k2] (+ delete)
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.op(op::findpropstrict, dict).op(op::constructprop, dict, 0).op(op::setlocal_1);
    c.op(op::newobject, 0).op(op::setlocal_2).op(op::newobject, 0).op(op::setlocal_3);
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::pushbyte, 1).op(op::setproperty, mnl);
    c.op(op::getlocal_1).op(op::getlocal_3).op(op::pushbyte, 2).op(op::setproperty, mnl);
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::getproperty, mnl).op(op::pushbyte, 10).op(op::multiply);
    c.op(op::getlocal_1).op(op::getlocal_3).op(op::getproperty, mnl).op(op::add);
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::deleteproperty, mnl).op(op::pop);
    c.op(op::getlocal_1).op(op::getlocal_2).op(op::getproperty, mnl).op(op::pushundefined).op(op::strictequals)
        .op(op::add);
    c.op(op::returnvalue);
    uint32_t m = fn(b, c, 8, 4);
    load_ok(b);
    EXPECT_EQ(call(m).value, "13");  // 1 * 10 + 2, plus true after the deletion
}

TEST_F(InterpProps, SlotsFollowTheirTypeRules) {
    Block b;
    uint32_t int_type = b.public_qname("int"), array_type = b.public_qname("Array");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "Holder";
    classes[0].instance = {Trait::slot(b.public_qname("any"), 0, 1), Trait::slot(b.public_qname("count"), int_type, 2),
                           Trait::slot(b.public_qname("list"), array_type, 3),
                           Trait::constant(b.public_qname("fixed"), int_type, 4, b.int_(5), CkInt)};
    define_classes(b, classes);
    uint32_t holder = b.public_qname("Holder");
    // h = new Holder(); h.slot[n] = v through setslot; return getslot n
    auto store = [&](uint32_t slot) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, holder).op(op::constructprop, holder, 0)
            .op(op::dup).op(op::getlocal_1).op(op::setslot, slot).op(op::getslot, slot).op(op::returnvalue);
        return fnp(b, c, 1);
    };
    uint32_t any = store(1), count = store(2), list = store(3), fixed = store(4);
    Code far;
    far.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, holder).op(op::constructprop, holder, 0)
        .op(op::getslot, 9).op(op::returnvalue);
    uint32_t beyond = fn(b, far);
    Code null_slot;
    null_slot.op(op::pushnull).op(op::getslot, 1).op(op::returnvalue);
    uint32_t of_null = fn(b, null_slot);
    Code set_on_number;
    set_on_number.op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::setslot, 1).op(op::returnvoid);
    uint32_t on_number = fn(b, set_on_number);
    load_ok(b);
    EXPECT_EQ(call(any, {str("text")}).value, "text");
    EXPECT_EQ(call(count, {str("12")}).value, "12");
    EXPECT_EQ(call(count, {num(2.9)}).value, "2");
    As3Outcome o = call(list, {str("text")});  // refused without an error: the slot keeps null
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.value, "null");
    EXPECT_EQ(call(fixed, {num(9)}).value, "5");  // a const slot stays as it is
    EXPECT_EQ(call(beyond).error, "VerifyError");
    EXPECT_EQ(call(of_null).error, "TypeError");
    EXPECT_EQ(call(on_number).error, "TypeError");
}

// function f(x) { const c:int = x; const u = x; return function () {...} }: the consts live in the
// activation, and setslot is the only store compilers emit for them; another body's store into a const
// of that activation is refused as for any const slot.
TEST_F(InterpProps, ConstsOfTheRunningActivationTakeTheirValueFromSetslot) {
    Block b;
    uint32_t c = b.public_qname("c"), u = b.public_qname("u"), int_type = b.public_qname("int");
    std::vector<Trait> activation = {Trait::constant(c, int_type, 1), Trait::constant(u, 0, 2)};
    // the stores of the body itself: c = x, u = x; answers c + u
    Code own;
    own.op(op::newactivation).op(op::dup).op(op::setlocal_2).op(op::pushscope);
    own.op(op::getlocal_2).op(op::getlocal_1).op(op::setslot, 1).op(op::getlocal_2).op(op::getlocal_1).op(op::setslot, 2);
    own.op(op::getlocal_2).op(op::getslot, 1).op(op::getlocal_2).op(op::getslot, 2).op(op::add).op(op::returnvalue);
    MethodInfo info;
    info.params = {0};
    info.flags = NeedActivation;
    uint32_t own_m = b.method(info);
    b.body(own_m, own, 6, 3, 0, 2, {}, activation);
    // the same body answering its activation, and another method storing into it
    Code made;
    made.op(op::newactivation).op(op::dup).op(op::setlocal_2).op(op::pushscope);
    made.op(op::getlocal_2).op(op::getlocal_1).op(op::setslot, 2).op(op::getlocal_2).op(op::returnvalue);
    uint32_t made_m = b.method(info);
    b.body(made_m, made, 6, 3, 0, 2, {}, activation);
    Code other;
    other.op(op::getlocal_1).op(op::pushbyte, 9).op(op::setslot, 2).op(op::getlocal_1).op(op::getslot, 2)
        .op(op::returnvalue);
    uint32_t other_m = fnp(b, other, 1);
    load_ok(b);
    EXPECT_EQ(call(own_m, {num(11)}).value, "22");
    EXPECT_EQ(call(own_m, {str("4")}).value, "44");  // c takes the int 4, u the String "4"
    As3Outcome a = call(made_m, {num(3)});
    ASSERT_EQ(a.error, "");
    As3Value *held = as3vm_handle_alloc(vm, a.result, 0);
    EXPECT_EQ(call(other_m, {*held}).value, "3");
}

TEST_F(InterpProps, ScopeSearchesAndTheInOperator) {
    Block b;
    uint32_t nope = b.public_qname("nope"), math = b.public_qname("Math");
    Code strict;
    strict.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, nope).op(op::returnvalue);
    uint32_t find_strict = fn(b, strict);
    Code loose;
    loose.op(op::getlocal_0).op(op::pushscope).op(op::findproperty, nope).op(op::returnvalue);
    uint32_t find_loose = fn(b, loose);
    Code lex;
    lex.op(op::getlocal_0).op(op::pushscope).op(op::getlex, math).op(op::returnvalue);
    uint32_t get_math = fn(b, lex);
    Code lex_missing;
    lex_missing.op(op::getlocal_0).op(op::pushscope).op(op::getlex, nope).op(op::returnvalue);
    uint32_t get_nope = fn(b, lex_missing);
    Code in;
    in.op(op::getlocal_1).op(op::pushstring, b.string("x")).op(op::pushbyte, 1).op(op::newobject, 1).op(op::in)
        .op(op::returnvalue);
    uint32_t has = fnp(b, in, 1);
    Code in_bad;
    in_bad.op(op::newobject, 0).op(op::setlocal_1).op(op::getlocal_1).op(op::newobject, 0).op(op::in).op(op::returnvalue);
    uint32_t has_object = fnp(b, in_bad, 1);
    Code descendants;
    descendants.op(op::newobject, 0).op(op::getdescendants, nope).op(op::returnvalue);
    uint32_t desc = fn(b, descendants);
    load_ok(b);
    As3Outcome o = call(find_strict);
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("looking for nope", 0), 0u) << o.context;
    o = call(find_loose);
    EXPECT_EQ(o.result, vm->global_object);
    o = call(get_math);
    EXPECT_EQ(o.result, vm->core_classes[AS3_CORE_MATH]->class_object);
    o = call(get_nope);
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("looking for nope", 0), 0u) << o.context;
    EXPECT_EQ(call(has, {str("x")}).value, "true");
    EXPECT_EQ(call(has, {str("y")}).value, "false");
    EXPECT_EQ(call(has, {str("toString")}).value, "true");  // found along the prototype chain
    EXPECT_EQ(call(has, {str("never interned name")}).value, "false");
    EXPECT_EQ(call(has_object).value, "false");  // the text "[object Object]" names nothing
    EXPECT_EQ(call(desc).error, "IllegalOperationError");
}

TEST_F(InterpProps, InitPropertyWritesConstantsThatSetPropertyRefuses) {
    Block b;
    uint32_t limit = b.public_qname("LIMIT");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "Config";
    // the class initializer writes the const through initproperty; a later setproperty is refused
    Code cinit;
    cinit.op(op::getlocal_0).op(op::pushbyte, 40).op(op::initproperty, limit).op(op::returnvoid);
    classes[0].cinit = (int32_t)b.method_with_body(cinit, 2, 1, 0, 0);
    classes[0].statics = {Trait::constant(limit, 0, 1)};
    define_classes(b, classes);
    uint32_t config = b.public_qname("Config");
    Code read;
    read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, config).op(op::getproperty, limit).op(op::returnvalue);
    uint32_t reader = fn(b, read);
    Code write;
    write.op(op::getlocal_0).op(op::pushscope).op(op::getlex, config).op(op::pushbyte, 1).op(op::setproperty, limit)
        .op(op::returnvoid);
    uint32_t writer = fn(b, write);
    load_ok(b);
    EXPECT_EQ(call(reader).value, "40");
    EXPECT_EQ(call(writer).error, "TypeError");
    EXPECT_EQ(call(reader).value, "40");
}

TEST_F(InterpProps, SuperAccessReadsAndWritesThroughTheBaseClass) {
    Block b;
    uint32_t v = b.public_qname("v"), f = b.public_qname("f"), missing = b.public_qname("missing");
    Code base_f;
    base_f.op(op::pushbyte, 1).op(op::returnvalue);
    Code derived_f;  // super.f() + super.v, after super.v = 30
    derived_f.op(op::getlocal_0).op(op::pushbyte, 30).op(op::setsuper, v);
    derived_f.op(op::getlocal_0).op(op::callsuper, f, 0).op(op::getlocal_0).op(op::getsuper, v).op(op::add)
        .op(op::returnvalue);
    Code derived_missing;
    derived_missing.op(op::getlocal_0).op(op::getsuper, missing).op(op::returnvalue);
    Code derived_bad_call;
    derived_bad_call.op(op::getlocal_0).op(op::callsuper, missing, 0).op(op::returnvalue);
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "A";
    classes[0].instance = {Trait::slot(v, 0, 1), Trait::method(f, b.method_with_body(base_f, 1, 1, 0, 0))};
    classes[1].name = "B";
    classes[1].base = "A";
    uint32_t g = b.public_qname("g"), h = b.public_qname("h");
    classes[1].instance = {Trait::method(f, b.method_with_body(derived_f, 4, 1, 0, 0), 0, AttrOverride),
                           Trait::method(g, b.method_with_body(derived_missing, 2, 1, 0, 0)),
                           Trait::method(h, b.method_with_body(derived_bad_call, 2, 1, 0, 0))};
    define_classes(b, classes);
    uint32_t cb = b.public_qname("B");
    auto invoke = [&](uint32_t name) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, cb).op(op::constructprop, cb, 0)
            .op(op::callproperty, name, 0).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t call_f = invoke(f), call_g = invoke(g), call_h = invoke(h);
    load_ok(b);
    EXPECT_EQ(call(call_f).value, "31");
    As3Outcome o = call(call_g);
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("get from super found no definition for missing", 0), 0u) << o.context;
    o = call(call_h);
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("bad super call of missing", 0), 0u) << o.context;
}

TEST_F(InterpProps, ANameResolvedOverASetOutlivesTheScriptItsLookupRuns) {
    // x and y exist in both namespaces of the set, so each run-time lookup makes a list of two QNames. The
    // getter of x looks y up the same way while the outer call still holds its list for x; the getter
    // answers null, and the refusal of the call names x.
    Block b;
    uint32_t pub = b.ns(NsPackage, ""), other = b.ns(NsPackage, "pkg.other");
    uint32_t mnl = b.multiname_of("", b.ns_set({pub, other}), MnMultinameL);
    uint32_t x = b.public_qname("x");
    Code getter;
    getter.op(op::getlocal_0).op(op::pushstring, b.string("y")).op(op::getproperty, mnl).op(op::pop)
        .op(op::pushnull).op(op::returnvalue);
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "C";
    classes[0].instance = {Trait::getter(x, b.method_with_body(getter, 4, 1, 0, 0)),
                           Trait::slot(b.public_qname("y"), 0, 1)};
    classes[1].name = "D";  // the names in the other namespace
    classes[1].instance = {Trait::slot(b.qname(other, "x"), 0, 1), Trait::slot(b.qname(other, "y"), 0, 2)};
    define_classes(b, classes);
    Code make;
    make.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("C"))
        .op(op::constructprop, b.public_qname("C"), 0).op(op::returnvalue);
    uint32_t maker = fn(b, make);
    Code site;
    site.op(op::getlocal_1).op(op::pushstring, b.string("x")).op(op::callproperty, mnl, 0).op(op::returnvalue);
    uint32_t m = fnp(b, site, 1);
    load_ok(b);
    As3Value *c = as3vm_handle_alloc(vm, call(maker).result, 0);
    As3Outcome o = call(m, {*c});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_NE(o.context.find(" x"), std::string::npos) << o.context;
}

// A multiname looked up before a QName of its name in one of its namespaces existed sees that QName once it
// is made: here other::zz and other::yy are made at run time (an initialising RTQName store), after reads
// through the multinames {public, other}::zz and {first, other}::yy ran, and the same sites then read what
// a fresh multiname of the same name and set reads (twin sites whose multinames are first used afterwards),
// also where a site kept the place of a plain object's zz and the object gains other::zz beside it.
TEST_F(InterpProps, AMultinameSeesTheQNamesOfItsNamespacesMadeAfterItsFirstUse) {
    Block b;
    uint32_t pub = b.ns(NsPackage, ""), other = b.ns(NsNamespace, "urn:other"), first = b.ns(NsNamespace, "urn:first");
    // Multinames of each name and set: separate pool entries, expanded at their first use.
    uint32_t zz[4], yy[2];
    for (int i = 0; i < 4; i++) zz[i] = b.multiname_of("zz", b.ns_set({pub, other}));
    for (int i = 0; i < 2; i++) yy[i] = b.multiname_of("yy", b.ns_set({first, other}));
    ASSERT_NE(zz[0], zz[1]);
    Multiname rt;
    rt.kind = MnRTQName;
    rt.name = b.string("zz");
    uint32_t rt_zz = b.multiname(rt);
    rt.name = b.string("yy");
    uint32_t rt_yy = b.multiname(rt);
    // read(o, which): o.zz + "/" + o.yy through the multinames of that twin
    uint32_t reads[2];
    for (int i = 0; i < 2; i++) {
        Code c;
        c.op(op::getlocal_1).op(op::getproperty, zz[i]).op(op::pushstring, b.string("/")).op(op::add)
            .op(op::getlocal_1).op(op::getproperty, yy[i]).op(op::add).op(op::returnvalue);
        reads[i] = fnp(b, c, 1);
    }
    // zz alone, at a site that meets one object only (it remembers where that object's table holds zz), and
    // at a site first run at the end
    uint32_t zz_reads[2];
    for (int i = 0; i < 2; i++) {
        Code c;
        c.op(op::getlocal_1).op(op::getproperty, zz[2 + i]).op(op::returnvalue);
        zz_reads[i] = fnp(b, c, 1);
    }
    // store(o): initialises o.other::zz = 7 and o.other::yy = 8, through run-time namespaces
    Code store;
    store.op(op::getlocal_1).op(op::pushnamespace, other).op(op::pushbyte, 7).op(op::initproperty, rt_zz)
        .op(op::getlocal_1).op(op::pushnamespace, other).op(op::pushbyte, 8).op(op::initproperty, rt_yy)
        .op(op::returnvoid);
    uint32_t storer = fnp(b, store, 1);
    Code make;
    make.op(op::newobject, 0).op(op::returnvalue);
    uint32_t maker = fn(b, make);
    Code make_zz;  // {zz: 3}
    make_zz.op(op::newobject, 0).op(op::dup).op(op::pushbyte, 3).op(op::setproperty, b.public_qname("zz"))
        .op(op::returnvalue);
    uint32_t zz_maker = fn(b, make_zz);
    load_ok(b);
    As3Value *o = as3vm_handle_alloc(vm, call(maker).result, 0);
    As3Value *q = as3vm_handle_alloc(vm, call(zz_maker).result, 0);
    As3Value *r = as3vm_handle_alloc(vm, call(zz_maker).result, 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(call(zz_reads[0], {*r}).value, "3");  // cached, then the place kept
    EXPECT_EQ(call(reads[0], {*o}).value, "undefined/undefined");
    EXPECT_EQ(call(reads[0], {*q}).value, "3/undefined");
    ASSERT_EQ(call(storer, {*o}).error, "");
    std::string fresh = call(reads[1], {*o}).value;
    EXPECT_EQ(fresh, "7/8");
    EXPECT_EQ(call(reads[0], {*o}).value, fresh);
    // A second object read through the sites that have run: what it holds under other:: is seen.
    As3Value *p = as3vm_handle_alloc(vm, call(maker).result, 0);
    ASSERT_EQ(call(storer, {*p}).error, "");
    EXPECT_EQ(call(reads[0], {*p}).value, "7/8");
    // An object that holds zz under both namespaces of the set reads as through a fresh multiname.
    ASSERT_EQ(call(storer, {*q}).error, "");
    As3Outcome both = call(reads[1], {*q}), old = call(reads[0], {*q});
    EXPECT_EQ(old.value, both.value);
    EXPECT_EQ(old.error, both.error);
    // The same at the site that remembered r's zz: the place it remembered no longer answers alone.
    ASSERT_EQ(call(storer, {*r}).error, "");
    As3Outcome remembered = call(zz_reads[0], {*r}), first_run = call(zz_reads[1], {*r});
    EXPECT_EQ(remembered.value, first_run.value);
    EXPECT_EQ(remembered.error, first_run.error);
}

// k in o sees the elements an Array or Vector holds as hasOwnProperty does (an index in decimal without
// leading zeros, below the length, not a hole), by its text or as a number, beside the traits of its table
// and the names of its prototypes.
TEST_F(InterpProps, InSeesTheElementsOfArraysAndVectorsAsHasOwnPropertyDoes) {
    Block b;
    uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    uint32_t push = b.public_qname("push"), length = b.public_qname("length");
    // a = [10, 20, 30]; a[5] = 60 (holes at 3 and 4); return key in a
    Code array;
    array.op(op::pushbyte, 10).op(op::pushbyte, 20).op(op::pushbyte, 30).op(op::newarray, 3).op(op::setlocal_2);
    array.op(op::getlocal_2).op(op::pushbyte, 5).op(op::pushbyte, 60).op(op::setproperty, mnl);
    array.op(op::getlocal_1).op(op::getlocal_2).op(op::in).op(op::returnvalue);
    uint32_t in_array = fnp(b, array, 1, 1);
    // v = new Vector.<int>(); v.push(5); v.push(6); v.length = 3 (a hole at 2); return key in v
    Code vector;
    vector.op(op::getlex, b.public_qname("Vector")).op(op::getlex, b.public_qname("int")).op(op::applytype, 1)
        .op(op::construct, 0).op(op::setlocal_2);
    vector.op(op::getlocal_2).op(op::pushbyte, 5).op(op::callpropvoid, push, 1);
    vector.op(op::getlocal_2).op(op::pushbyte, 6).op(op::callpropvoid, push, 1);
    vector.op(op::getlocal_2).op(op::pushbyte, 3).op(op::setproperty, length);
    vector.op(op::getlocal_1).op(op::getlocal_2).op(op::in).op(op::returnvalue);
    uint32_t in_vector = fnp(b, vector, 1, 1);
    load_ok(b);
    struct Case {
        uint32_t m;
        const char *key, *expected;
    } cases[] = {
        {in_array, "'0'", "true"},       {in_array, "0", "true"},         {in_array, "'2'", "true"},
        {in_array, "2", "true"},         {in_array, "'5'", "true"},       {in_array, "5", "true"},
        {in_array, "'3'", "false"},      {in_array, "4", "false"},        {in_array, "'6'", "false"},
        {in_array, "6", "false"},        {in_array, "'03'", "false"},     {in_array, "'-1'", "false"},
        {in_array, "-1", "false"},       {in_array, "'1.0'", "false"},    {in_array, "'length'", "true"},
        {in_array, "'push'", "true"},    {in_array, "'toString'", "true"}, {in_array, "'nope'", "false"},
        {in_vector, "'0'", "true"},      {in_vector, "1", "true"},        {in_vector, "'2'", "false"},
        {in_vector, "3", "false"},       {in_vector, "'01'", "false"},    {in_vector, "'length'", "true"},
        {in_vector, "'toString'", "true"},
    };
    for (const Case &c : cases) EXPECT_EQ(call(c.m, {val(c.key)}).value, c.expected) << c.key << " " << c.m;
}

// o[k], o[k] = v, delete o[k] and k in o with String keys made at run time and literal ones, on plain
// objects, Dictionaries and class instances: stored, read, deleted and made again; traits (slots and
// methods) answer as the general lookup does; names that prototypes gain after a site missed them, and lose
// again, are seen at once: Object's prototype, a class's and the prototype object of a plain function.
TEST_F(InterpProps, StringKeysFollowTheTablesAndThePrototypesTheyNameEveryTime) {
    Block b;
    uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    uint32_t prototype = b.public_qname("prototype"), object = b.public_qname("Object");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "Point";
    classes[0].flags = 0;  // dynamic
    classes[0].instance = {Trait::slot(b.public_qname("x"), 0, 1),
                           Trait::method(b.public_qname("norm"), b.method_with_body(Code().op(op::pushbyte, 7).op(op::returnvalue), 2, 1, 0, 0))};
    define_classes(b, classes);
    uint32_t point = b.public_qname("Point");
    // The sites: get, set, delete and in of register 1 (the key) on register 2 (the object).
    Code get, set, del, in;
    get.op(op::getlocal_2).op(op::getlocal_1).op(op::getproperty, mnl).op(op::returnvalue);
    set.op(op::getlocal_2).op(op::getlocal_1).op(op::getlocal_3).op(op::setproperty, mnl).op(op::getlocal_2).op(op::returnvalue);
    del.op(op::getlocal_2).op(op::getlocal_1).op(op::deleteproperty, mnl).op(op::returnvalue);
    in.op(op::getlocal_1).op(op::getlocal_2).op(op::in).op(op::returnvalue);
    uint32_t get_m = fnp(b, get, 2), set_m = fnp(b, set, 3), del_m = fnp(b, del, 2), in_m = fnp(b, in, 2);
    // The same read by a compile-time name: o.protoKey.
    Code fixed_get;
    fixed_get.op(op::getlocal_2).op(op::getproperty, b.public_qname("protoKey")).op(op::returnvalue);
    uint32_t fixed_get_m = fnp(b, fixed_get, 2);
    // A key made at run time: "k" + n, a new String each time.
    Code made;
    made.op(op::pushstring, b.string("k")).op(op::getlocal_1).op(op::add).op(op::returnvalue);
    uint32_t made_m = fnp(b, made, 1);
    Code plain, dictionary, instance, object_proto, point_proto;
    plain.op(op::newobject, 0).op(op::returnvalue);
    dictionary.op(op::getlex, b.qname(b.ns(NsPackage, "flash.utils"), "Dictionary")).op(op::construct, 0).op(op::returnvalue);
    instance.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, point).op(op::constructprop, point, 0).op(op::returnvalue);
    object_proto.op(op::getlex, object).op(op::getproperty, prototype).op(op::returnvalue);
    point_proto.op(op::getlocal_0).op(op::pushscope).op(op::getlex, point).op(op::getproperty, prototype).op(op::returnvalue);
    uint32_t plain_m = fn(b, plain), dictionary_m = fn(b, dictionary), instance_m = fn(b, instance);
    uint32_t object_proto_m = fn(b, object_proto), point_proto_m = fn(b, point_proto);
    // new F() for a plain function F whose prototype is {z: 1}
    Code body;
    body.op(op::returnvoid);
    uint32_t f_body = b.method_with_body(body, 1, 1, 0, 0);
    Code function_instance;
    function_instance.op(op::newfunction, f_body).op(op::dup).op(op::pushstring, b.string("z")).op(op::pushbyte, 1)
        .op(op::newobject, 1).op(op::setproperty, prototype).op(op::construct, 0).op(op::returnvalue);
    uint32_t function_instance_m = fn(b, function_instance);
    load_ok(b);

    auto kept = [&](uint32_t m) { return as3vm_handle_alloc(vm, call(m).result, 0); };
    auto key = [&](int n) { return as3vm_handle_alloc(vm, call(made_m, {num(n)}).result, 0); };
    // Each receiver in turn at the same sites, with made and literal keys: stored, read, deleted, read
    // again, made again.
    for (uint32_t maker : {plain_m, dictionary_m, instance_m}) {
        As3Value *o = kept(maker);
        for (int round = 0; round < 3; round++) {
            for (int n = 0; n < 40; n++) {
                As3Value *k = key(n);
                ASSERT_EQ(call(set_m, {*k, *o, num(n + 100 * round)}).error, "");
                EXPECT_EQ(call(in_m, {*key(n), *o}).value, "true");
                EXPECT_EQ(call(get_m, {*key(n), *o}).value, std::to_string(n + 100 * round)) << n;
            }
            for (int n = 0; n < 40; n += 3) EXPECT_EQ(call(del_m, {*key(n), *o}).value, "true") << n;
            for (int n = 0; n < 40; n++) {
                EXPECT_EQ(call(get_m, {*key(n), *o}).value, n % 3 ? std::to_string(n + 100 * round) : "undefined") << n;
                EXPECT_EQ(call(in_m, {*key(n), *o}).value, n % 3 ? "true" : "false") << n;
            }
            EXPECT_EQ(call(del_m, {*key(0), *o}).value, "false");
            EXPECT_EQ(call(set_m, {str("lit"), *o, num(round)}).error, "");
            EXPECT_EQ(call(get_m, {str("lit"), *o}).value, std::to_string(round));
            EXPECT_EQ(call(get_m, {str("never a key anywhere"), *o}).value, "undefined");
            EXPECT_EQ(call(in_m, {str("never a key anywhere"), *o}).value, "false");
        }
    }
    // Traits of an instance by a String key: the slot read and stored, the method bound, neither deleted.
    As3Value *p = kept(instance_m);
    EXPECT_EQ(call(set_m, {str("x"), *p, num(4)}).error, "");
    EXPECT_EQ(call(get_m, {str("x"), *p}).value, "4");
    EXPECT_EQ(call(del_m, {str("x"), *p}).value, "false");
    EXPECT_EQ(call(get_m, {str("x"), *p}).value, "4");
    As3Outcome norm = call(get_m, {str("norm"), *p});
    ASSERT_TRUE(as3_is_object(norm.result));
    EXPECT_EQ(as3_kind_of(norm.result), (uint32_t)AS3_KIND_METHOD_CLOSURE);
    EXPECT_EQ(call(in_m, {str("norm"), *p}).value, "true");

    // Prototypes gaining a name the sites missed, and losing it.
    As3Value *plain_object = kept(plain_m), *made_f = kept(function_instance_m);
    struct Holder {
        As3Value *proto;
        As3Value *receiver;
    } holders[] = {{kept(object_proto_m), plain_object}, {kept(object_proto_m), p}, {kept(point_proto_m), p}};
    for (const Holder &h : holders) {
        As3Value *literal = as3vm_handle_alloc(vm, str("protoKey"), 0);
        for (As3Value *k : {key(900), literal}) {
            EXPECT_EQ(call(get_m, {*k, *h.receiver}).value, "undefined");
            EXPECT_EQ(call(in_m, {*k, *h.receiver}).value, "false");
            EXPECT_EQ(call(fixed_get_m, {*k, *h.receiver}).value, "undefined");
            ASSERT_EQ(call(set_m, {*k, *h.proto, num(77)}).error, "");
            EXPECT_EQ(call(get_m, {*k, *h.receiver}).value, "77");
            EXPECT_EQ(call(in_m, {*k, *h.receiver}).value, "true");
            EXPECT_EQ(call(fixed_get_m, {*k, *h.receiver}).value, k == literal ? "77" : "undefined");
            EXPECT_EQ(call(del_m, {*k, *h.proto}).value, "true");
            EXPECT_EQ(call(get_m, {*k, *h.receiver}).value, "undefined");
            EXPECT_EQ(call(in_m, {*k, *h.receiver}).value, "false");
            EXPECT_EQ(call(fixed_get_m, {*k, *h.receiver}).value, "undefined");
        }
    }
    // A plain function's instance finds what its own prototype object holds, which is no class prototype.
    EXPECT_EQ(call(get_m, {str("z"), *made_f}).value, "1");
    EXPECT_EQ(call(in_m, {str("z"), *made_f}).value, "true");
    EXPECT_EQ(call(get_m, {str("z"), *plain_object}).value, "undefined");
    EXPECT_EQ(call(in_m, {str("z"), *plain_object}).value, "false");
}

// Elements stored into typed Vectors hold what coercion to the element class gives (an independent
// computation: the value coerced here, then put where as3_array_set puts it), whichever form the store
// takes: a value from a register (the store fused with the pushes), the same value apart, and an arithmetic
// result (value * 1) stored at once; for Vectors of int, uint, Number, String, Object and a class (fixed
// ones among them), at indices within the length, at it and past it (holes between), for numbers at the
// edges of the coercions (NaN, -0, 2^31, 2^32, -1, fractions), Strings, null, undefined, Booleans and
// instances. A coercion that fails raises TypeError and changes nothing. Other keys (negative, a String, a
// fraction, 2^31) take the general path, and give the same there in every form.
TEST_F(InterpProps, TypedVectorElementsHoldWhatTheirCoercionGives) {
    Block b;
    uint32_t element = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "K";
    classes[1].name = "SubK";
    classes[1].base = "K";
    define_classes(b, classes);
    uint32_t make_k = maker(b, "K"), make_sub = maker(b, "SubK");
    const char *types[] = {"int", "uint", "Number", "String", "Object", "K"};
    // new Vector.<T>(3, fixed), T by r1, fixed by r2
    Code make;
    make.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("Vector"));
    for (int t = 0; t < 6; t++)
        make.op(op::getlocal_1).op(op::pushbyte, t).branch(op::ifeq, std::string("t") + types[t]);
    for (int t = 0; t < 6; t++) {
        make.label(std::string("t") + types[t]).op(op::getlex, b.public_qname(types[t]));
        make.branch(op::jump, "made");
    }
    make.label("made").op(op::applytype, 1).op(op::pushbyte, 3).op(op::getlocal_2).op(op::construct, 2).op(op::returnvalue);
    uint32_t vector_m = fnp(b, make, 2);
    enum Form { FUSED, APART, RESULT };
    const char *form_names[] = {"fused", "apart", "an arithmetic result"};
    uint32_t sites[3];
    for (int form = FUSED; form <= RESULT; form++) {
        Code c;  // r1[r2] = r3 (or r3 * 1)
        c.op(op::getlocal_1).op(op::getlocal_2);
        if (form == APART) c.op(op::dup).op(op::pop);
        c.op(op::getlocal_3);
        if (form == RESULT) c.op(op::pushdouble, b.double_(1.0)).op(op::multiply);
        c.op(op::setproperty, element).op(op::returnvoid);
        sites[form] = fnp(b, c, 3);
    }
    load_ok(b);
    As3Value *k = as3vm_handle_alloc(vm, call(make_k).result, 0), *sub = as3vm_handle_alloc(vm, call(make_sub).result, 0);
    // The elements of a Vector, each described with its form (i: small integer), holes as "hole".
    auto elements = [&](As3Value v) {
        std::string out;
        for (uint32_t i = 0; i < as3_array_length(v); i++) {
            As3Value e = as3_array_elements(v)[i];
            if (e == AS3_ARRAY_HOLE) out += "hole";
            else if (e == *k) out += "k";
            else if (e == *sub) out += "sub";
            else out += as3_test_describe(vm, e) + (as3_is_small_int(e) ? "i" : "");
            out += ",";
        }
        return out;
    };
    const char *values[] = {"1.5", "-2.5", "-0", "NaN", "Infinity", "2147483648", "4294967296", "-1", "7",
                            "'7'", "'x'", "null", "undefined", "true", "k", "sub"};
    // Within the length, at it and past it; the general keys have their own loop below.
    const char *keys[] = {"0", "3", "5"};
    for (int t = 0; t < 6; t++)
        for (bool fixed : {false, true})
            for (const char *key : keys)
                for (const char *x : values)
                    for (int form = FUSED; form <= RESULT; form++) {
                        // Instances are no numbers: the arithmetic form would convert them through valueOf. A
                        // fixed Vector is stored into as any other: a few element classes show it.
                        if (form == RESULT && (x[0] == 'k' || x[0] == 's')) continue;
                        if (fixed && t != 0 && t != 3) continue;
                        std::string what = std::string("Vector.<") + types[t] + (fixed ? ">, fixed" : ">") + " [" +
                                           key + "] = " + x + ", " + form_names[form];
                        SCOPED_TRACE(what);
                        As3Value *v = as3vm_handle_alloc(vm, call(vector_m, {as3_from_small_int(t), fixed ? AS3_TRUE : AS3_FALSE}).result, 0);
                        auto value_of = [&] { return x[0] == 'k' ? *k : x[0] == 's' ? *sub : val(x); };
                        std::string before = elements(*v);
                        As3Outcome o = call(sites[form], {*v, val(key), value_of()});
                        std::string after = elements(*v);
                        As3Value value = value_of();  // the call may have moved the instances
                        EXPECT_EQ(as3_test_heap_fault(vm), "");
                        int32_t index = atoi(key);
                        {
                            // The oracle: coerce the value (the result's Number for the arithmetic form) to the
                            // element class, then store it at the index, holes before it past the length.
                            As3Value stored = value;
                            if (form == RESULT) {
                                double d = 0;
                                ASSERT_TRUE(as3vm_to_double(vm, value, &d));
                                stored = lumo_box_number(vm, d * 1.0);
                            }
                            As3Class *cls = as3vm_class_of_object(*v)->element_class;
                            As3Value *held = as3vm_handle_alloc(vm, stored, 0);
                            As3Value coerced = as3vm_coerce(vm, *held, cls);
                            as3vm_handle_release(vm, held);
                            if (coerced == AS3_NONE) {
                                EXPECT_EQ(o.error, "TypeError");
                                EXPECT_EQ(after, before);
                            } else {
                                EXPECT_EQ(o.error, "");
                                std::string expected;
                                std::vector<std::string> parts;
                                size_t at = 0;
                                while (at < before.size()) {
                                    size_t comma = before.find(',', at);
                                    parts.push_back(before.substr(at, comma - at));
                                    at = comma + 1;
                                }
                                while ((int32_t)parts.size() <= index) parts.push_back("hole");
                                std::string text = coerced == *k     ? "k"
                                                   : coerced == *sub ? "sub"
                                                                     : as3_test_describe(vm, coerced) + (as3_is_small_int(coerced) ? "i" : "");
                                parts[index] = text;
                                for (const std::string &part : parts) expected += part + ",";
                                EXPECT_EQ(after, expected);
                            }
                        }
                        as3vm_handle_release(vm, v);
                    }
    // The general keys: each form gives what the fused one gives.
    for (int t = 0; t < 6; t++)
        for (const char *key : {"-1", "'1'", "1.5", "2147483648"})
            for (const char *x : {"1.5", "7", "'x'", "null"}) {
                std::string seen[2];
                for (int form = FUSED; form <= APART; form++) {
                    As3Value *v = as3vm_handle_alloc(vm, call(vector_m, {as3_from_small_int(t), AS3_FALSE}).result, 0);
                    As3Outcome o = call(sites[form], {*v, val(key), val(x)});
                    seen[form] = o.error + ":" + elements(*v);
                    as3vm_handle_release(vm, v);
                }
                EXPECT_EQ(seen[0], seen[1]) << types[t] << " [" << key << "] = " << x;
            }
    as3vm_handle_release(vm, k);
    as3vm_handle_release(vm, sub);
}

// An object literal made again at the same instruction takes the layout kept from its first run: the
// objects answer as the first one does (names, values, the later of two equal names, the enumeration order),
// a name that changes between runs or is no String takes the general path, and values young at the store
// outlive the collections after it. More sites than kept layouts share their places in turn.
TEST_F(InterpProps, ObjectLiteralsMadeAgainAnswerAsTheFirstOne) {
    Block b;
    // for (k in r1) out += k + "=" + r1[k] + ";"
    Code loop;
    loop.op(op::pushstring, b.string("")).op(op::setlocal, 4).op(op::pushbyte, 0).op(op::setlocal_2);
    loop.op(op::getlocal_1).op(op::setlocal_3).branch(op::jump, "test").label("body");
    loop.op(op::getlocal, 4).op(op::getlocal_3).op(op::getlocal_2).op(op::nextname).op(op::add);
    loop.op(op::pushstring, b.string("=")).op(op::add).op(op::getlocal_3).op(op::getlocal_2).op(op::nextvalue);
    loop.op(op::add).op(op::pushstring, b.string(";")).op(op::add).op(op::setlocal, 4);
    loop.label("test").op(op::hasnext2, 3, 2).branch(op::iftrue, "body").op(op::getlocal, 4).op(op::returnvalue);
    uint32_t text = fnp(b, loop, 1, 4, 8);
    // {a: r1, b: "s", a: r1 + 1, c: {inner: r1}}, its last value a young object
    Code lit;
    lit.op(op::pushstring, b.string("a")).op(op::getlocal_1).op(op::pushstring, b.string("b"))
        .op(op::pushstring, b.string("s")).op(op::pushstring, b.string("a")).op(op::getlocal_1).op(op::increment)
        .op(op::pushstring, b.string("c")).op(op::pushstring, b.string("inner")).op(op::getlocal_1)
        .op(op::newobject, 1).op(op::newobject, 4).op(op::returnvalue);
    uint32_t make = fnp(b, lit, 1, 0, 12);
    Code read;  // r1.c.inner
    read.op(op::getlocal_1).op(op::getproperty, b.public_qname("c")).op(op::getproperty, b.public_qname("inner"));
    uint32_t inner = fnp(b, read.op(op::returnvalue), 1);
    // {r1: 1, z: 2}: the first name from the caller
    Code named;
    named.op(op::getlocal_1).op(op::pushbyte, 1).op(op::pushstring, b.string("z")).op(op::pushbyte, 2)
        .op(op::newobject, 2).op(op::returnvalue);
    uint32_t make_named = fnp(b, named, 1, 0, 8);
    // Twenty sites of one name each (more than the layouts kept), "k0" to "k19" holding 0 to 19.
    std::vector<uint32_t> sites;
    for (int i = 0; i < 20; i++) {
        Code one;
        one.op(op::pushstring, b.string(("k" + std::to_string(i)).c_str())).op(op::pushbyte, i).op(op::newobject, 1);
        one.op(op::returnvalue);
        sites.push_back(fn(b, one));
    }
    load_ok(b);

    // The first run takes the general path and keeps the layout; the later ones copy it.
    std::string first;
    for (int run = 0; run < 4; run++) {
        As3Value *o = as3vm_handle_alloc(vm, call(make, {as3_from_small_int(10 * run)}).result, 0);
        lumo_gc_collect(vm);
        lumo_gc_collect_full(vm);
        std::string seen = call(text, {*o}).value;
        // The order is the table's: the same in every run, with the values of the run.
        std::string expected = first;
        if (run == 0) {
            first = seen;
        } else {
            size_t at = expected.find("a=1;");
            ASSERT_NE(at, std::string::npos) << expected;
            expected.replace(at, 4, "a=" + std::to_string(10 * run + 1) + ";");
            EXPECT_EQ(seen, expected) << run;
        }
        EXPECT_NE(seen.find("a=" + std::to_string(10 * run + 1) + ";"), std::string::npos) << seen;
        EXPECT_NE(seen.find("b=s;"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("a=" + std::to_string(10 * run) + ";"), std::string::npos) << "the later a wins: " << seen;
        EXPECT_EQ(call(inner, {*o}).value, std::to_string(10 * run)) << run;
        as3vm_handle_release(vm, o);
    }

    // A name that changes takes the general path: the new name, never the kept one.
    for (const char *name : {"p", "p", "q", "z"}) {
        As3Outcome o = call(make_named, {str(name)});
        ASSERT_EQ(o.error, "") << name;
        std::string seen = call(text, {o.result}).value;
        std::string want = std::string(name) == "z" ? "z=2;" : std::string(name) + "=1;";
        EXPECT_NE(seen.find(want), std::string::npos) << name << ": " << seen;
        EXPECT_EQ(seen.find(std::string(name) == "q" ? "p=" : "q="), std::string::npos) << name << ": " << seen;
    }
    EXPECT_NE(call(make_named, {as3_from_small_int(5)}).error, "") << "a name that is no String";
    EXPECT_NE(call(text, {call(make_named, {str("p")}).result}).value.find("p=1;"), std::string::npos);

    // Sites sharing the kept layouts' places: every run gives each object its own name and value.
    for (int run = 0; run < 3; run++)
        for (int i = 0; i < 20; i++) {
            int site = run == 1 ? 19 - i : i;
            EXPECT_EQ(call(text, {call(sites[site]).result}).value, "k" + std::to_string(site) + "=" + std::to_string(site) + ";")
                << run << " " << site;
        }
}
