// The interpreter's inline caches give the answers of the full lookups: one instruction meeting
// receivers of different classes, a subclass overriding a method, typed slots, getters and setters through
// the same site, names found along the scope chain from frames of different receivers, a global class
// later shadowed, initialising stores through slots of every kind, and answers that stay right across
// collections.
#include "as3_interp_support.h"

using namespace abc;

namespace {

class InterpCaches : public As3InterpTest {
protected:
    // Runs m on each receiver in turn, twice (filling, then hitting), and collects the answers.
    std::vector<std::string> round_robin(uint32_t m, const std::vector<As3Value *> &receivers) {
        std::vector<std::string> out;
        for (int round = 0; round < 2; round++)
            for (As3Value *r : receivers) {
                As3Outcome o = call(m, {*r});
                out.push_back(o.error.empty() ? o.value : "!" + o.error);
            }
        return out;
    }
    As3Value *make(uint32_t maker) { return as3vm_handle_alloc(vm, call(maker).result, 0); }
};

}  // namespace

TEST_F(InterpCaches, OneSiteServesReceiversOfEveryShape) {
    Block b;
    uint32_t x = b.public_qname("x"), f = b.public_qname("f"), g = b.public_qname("g");
    uint32_t int_type = b.public_qname("int");
    Code one, two, getter, setter;
    one.op(op::pushbyte, 1).op(op::returnvalue);
    two.op(op::pushbyte, 2).op(op::returnvalue);
    getter.op(op::pushbyte, 77).op(op::returnvalue);
    setter.op(op::returnvoid);
    MethodInfo set_info;
    set_info.params = {0};
    uint32_t setter_m = b.method(set_info);
    b.body(setter_m, setter, 1, 2, 0, 0);
    std::vector<As3TestClassDef> classes(3);
    classes[0].name = "A";  // x an untyped slot, f a method
    classes[0].instance = {Trait::slot(x, 0, 1), Trait::method(f, b.method_with_body(one, 1, 1, 0, 0))};
    classes[1].name = "B";  // over A: f overridden, another slot first
    classes[1].base = "A";
    classes[1].instance = {Trait::slot(g, int_type, 2), Trait::method(f, b.method_with_body(two, 1, 1, 0, 0), 0, AttrOverride)};
    classes[2].name = "C";  // x an accessor pair whose setter stores nothing
    classes[2].instance = {Trait::getter(x, b.method_with_body(getter, 1, 1, 0, 0)), Trait::setter(x, setter_m),
                           Trait::method(f, b.method_with_body(one, 1, 1, 0, 0))};
    define_classes(b, classes);
    auto maker = [&](const char *cls) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname(cls))
            .op(op::constructprop, b.public_qname(cls), 0).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t make_a = maker("A"), make_b = maker("B"), make_c = maker("C");
    Code dyn;
    dyn.op(op::pushstring, b.string("x")).op(op::pushbyte, 5).op(op::newobject, 1).op(op::returnvalue);
    uint32_t make_dynamic = fn(b, dyn);
    // r.x = 40 then r.x + r.f() at one pair of sites
    Code site;
    site.op(op::getlocal_1).op(op::pushbyte, 40).op(op::setproperty, x);
    site.op(op::getlocal_1).op(op::getproperty, x).op(op::getlocal_1).op(op::callproperty, f, 0).op(op::add)
        .op(op::returnvalue);
    uint32_t m = fnp(b, site, 1);
    Code typed;  // r.g = "12" through the typed slot of B
    typed.op(op::getlocal_1).op(op::pushstring, b.string("12")).op(op::setproperty, g).op(op::getlocal_1)
        .op(op::getproperty, g).op(op::returnvalue);
    uint32_t t = fnp(b, typed, 1);
    load_ok(b);
    As3Value *a = make(make_a), *bb = make(make_b), *c = make(make_c), *d = make(make_dynamic);
    // C answers through its accessors; the dynamic object has no method f: its call refuses, whatever the
    // site learned before.
    EXPECT_EQ(round_robin(m, {a, bb, c, d}),
              (std::vector<std::string>{"41", "42", "78", "!TypeError", "41", "42", "78", "!TypeError"}));
    EXPECT_EQ(round_robin(t, {bb, bb}), (std::vector<std::string>{"12", "12", "12", "12"}));
}

TEST_F(InterpCaches, ScopeChainAnswersFollowTheFrameAndTheGlobalNames) {
    Block b;
    uint32_t v = b.public_qname("v"), probe = b.public_qname("probe"), answer = b.public_qname("answer");
    // Two classes with a slot v; a method of the base reads v with `this` on its scope stack.
    Code read;
    read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, v).op(op::returnvalue);
    uint32_t read_m = b.method_with_body(read, 2, 1, 0, 2);
    Code p3, p4;
    p3.op(op::getlocal_0).op(op::constructsuper, 0).op(op::getlocal_0).op(op::pushbyte, 3).op(op::initproperty, v).op(op::returnvoid);
    p4.op(op::getlocal_0).op(op::constructsuper, 0).op(op::returnvoid);
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "P";
    classes[0].iinit = (int32_t)b.method_with_body(p3, 2, 1, 0, 0);
    classes[0].instance = {Trait::slot(v, 0, 1), Trait::method(probe, read_m)};
    classes[1].name = "Q";  // over P, whose instances reach v through other traits
    classes[1].base = "P";
    classes[1].iinit = (int32_t)b.method_with_body(p4, 2, 1, 0, 0);
    // A global read through the script: answer is a script slot of default 9.
    define_classes(b, classes, {Trait::slot(answer, 0, 3, b.int_(9), CkInt)});
    auto maker = [&](const char *cls) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname(cls))
            .op(op::constructprop, b.public_qname(cls), 0).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t make_p = maker("P"), make_q = maker("Q");
    Code call_probe;
    call_probe.op(op::getlocal_1).op(op::callproperty, probe, 0).op(op::returnvalue);
    uint32_t run = fnp(b, call_probe, 1);
    Code global_read;
    global_read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, answer).op(op::returnvalue);
    uint32_t read_answer = fn(b, global_read);
    Code global_write;
    global_write.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, answer).op(op::getlocal_1)
        .op(op::setproperty, answer).op(op::returnvoid);
    uint32_t write_answer = fnp(b, global_write, 1);
    load_ok(b);
    As3Value *p = make(make_p), *q = make(make_q);
    EXPECT_EQ(round_robin(run, {p, q}), (std::vector<std::string>{"3", "3", "3", "3"}));
    EXPECT_EQ(call(read_answer).value, "9");
    EXPECT_EQ(call(read_answer).value, "9");
    // The cached site reads the slot itself, so a new value shows at once, across collections too.
    EXPECT_EQ(call(write_answer, {num(21)}).error, "");
    EXPECT_EQ(call(read_answer).value, "21");
    lumo_gc_collect(vm);
    EXPECT_EQ(call(read_answer).value, "21");
    EXPECT_EQ(call(write_answer, {str("moved")}).error, "");
    lumo_gc_collect(vm);
    EXPECT_EQ(call(read_answer).value, "moved");
}

TEST_F(InterpCaches, ABuiltInClassReadThroughTheGlobalObjectFollowsAReassignment) {
    Block b;
    uint32_t math = b.public_qname("Math");
    Code read;
    read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, math).op(op::typeof_).op(op::returnvalue);
    uint32_t reader = fn(b, read);
    Code write;  // Math = 5 on the global object
    write.op(op::getlocal_0).op(op::pushscope).op(op::findproperty, math).op(op::pushbyte, 5)
        .op(op::setproperty, math).op(op::returnvoid);
    uint32_t writer = fn(b, write);
    load_ok(b);
    EXPECT_EQ(call(reader).value, "object");
    EXPECT_EQ(call(reader).value, "object");
    EXPECT_EQ(call(writer).error, "");
    EXPECT_EQ(call(reader).value, "number");
}

TEST_F(InterpCaches, FieldInitialisationAtOneSiteStoresThroughEveryKindOfSlot) {
    Block b;
    uint32_t x = b.public_qname("x");
    uint32_t number_type = b.public_qname("Number"), int_type = b.public_qname("int");
    Code setter;  // stores nothing: an initialisation through an accessor still calls it
    setter.op(op::returnvoid);
    MethodInfo set_info;
    set_info.params = {0};
    uint32_t setter_m = b.method(set_info);
    b.body(setter_m, setter, 1, 2, 0, 0);
    Code getter;
    getter.op(op::pushbyte, 77).op(op::returnvalue);
    std::vector<As3TestClassDef> classes(4);
    classes[0].name = "A";  // an untyped variable
    classes[0].instance = {Trait::slot(x, 0, 1)};
    classes[1].name = "B";  // a Number constant
    classes[1].instance = {Trait::constant(x, number_type, 1)};
    classes[2].name = "C";  // an int constant: coerced on the way in
    classes[2].instance = {Trait::constant(x, int_type, 1)};
    classes[3].name = "D";  // accessors
    classes[3].instance = {Trait::getter(x, b.method_with_body(getter, 1, 1, 0, 0)), Trait::setter(x, setter_m)};
    define_classes(b, classes);
    auto maker = [&](const char *cls) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname(cls))
            .op(op::constructprop, b.public_qname(cls), 0).op(op::returnvalue);
        return fn(b, c);
    };
    uint32_t make_a = maker("A"), make_b = maker("B"), make_c = maker("C"), make_d = maker("D");
    Code site;  // r.x = v (initialising store), then r.x
    site.op(op::getlocal_1).op(op::getlocal_2).op(op::initproperty, x).op(op::getlocal_1).op(op::getproperty, x)
        .op(op::returnvalue);
    uint32_t m = fnp(b, site, 2);
    load_ok(b);
    As3Value *r[4] = {make(make_a), make(make_b), make(make_c), make(make_d)};
    struct Case { int receiver; double value; const char *text; const char *expected; };
    const Case cases[] = {
        {0, 1.5, nullptr, "1.5"}, {1, 2.5, nullptr, "2.5"}, {2, 3.75, nullptr, "3"}, {3, 4, nullptr, "77"},
        {0, 0, "s", "s"},         {1, 0, "6.5", "6.5"},     {2, 0, "-7.9", "-7"},   {3, 0, "t", "77"},
        {1, 8, nullptr, "8"},     {2, 9, nullptr, "9"},     {0, 10, nullptr, "10"},
    };
    for (int round = 0; round < 2; round++)
        for (const Case &c : cases) {
            As3Outcome o = call(m, {*r[c.receiver], c.text ? str(c.text) : num(c.value)});
            EXPECT_EQ(o.error, "") << c.receiver << " " << c.expected;
            EXPECT_EQ(o.value, c.expected) << c.receiver << " round " << round;
        }
    lumo_gc_collect(vm);
    EXPECT_EQ(call(m, {*r[0], str("after")}).value, "after");
}
