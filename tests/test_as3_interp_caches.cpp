// The interpreter's inline caches give the answers of the full lookups: one instruction meeting
// receivers of different classes, a subclass overriding a method, typed slots, getters and setters through
// the same site, names found along the scope chain from frames of different receivers, a global class
// later shadowed, initialising stores through slots of every kind, and answers that stay right across
// collections.
#include <cstring>
#include <map>
#include <set>

#include "as3_interp_support.h"
#include "as3vm_opcodes.h"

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
    uint32_t make_a = maker(b, "A"), make_b = maker(b, "B"), make_c = maker(b, "C");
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
    uint32_t make_p = maker(b, "P"), make_q = maker(b, "Q");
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

// A site finding a name's holder among the frame's own scopes answers with the innermost scope only while
// that scope's traits hold the name: a scope of another class leaves the search to the scopes outside it
// and to the global names, with one scope pushed and with two.
TEST_F(InterpCaches, ALocalScopeHoldsANameOnlyWhileItsTraitsDo) {
    Block b;
    uint32_t x = b.public_qname("x");
    Code p3, p4;
    p3.op(op::getlocal_0).op(op::constructsuper, 0).op(op::getlocal_0).op(op::pushbyte, 3).op(op::initproperty, x).op(op::returnvoid);
    p4.op(op::getlocal_0).op(op::constructsuper, 0).op(op::getlocal_0).op(op::pushbyte, 4).op(op::initproperty, x).op(op::returnvoid);
    std::vector<As3TestClassDef> classes(3);
    classes[0].name = "A";  // x a slot of 3
    classes[0].iinit = (int32_t)b.method_with_body(p3, 2, 1, 0, 0);
    classes[0].instance = {Trait::slot(x, 0, 1)};
    classes[1].name = "A2";  // x a slot of 4, elsewhere in the traits
    classes[1].iinit = (int32_t)b.method_with_body(p4, 2, 1, 0, 0);
    classes[1].instance = {Trait::slot(b.public_qname("pad"), 0, 1), Trait::slot(x, 0, 2)};
    classes[2].name = "B";  // no x
    define_classes(b, classes, {Trait::slot(x, 0, 4, b.int_(9), CkInt)});
    uint32_t make_a = maker(b, "A"), make_a2 = maker(b, "A2"), make_b = maker(b, "B");
    Code one, two;
    one.op(op::getlocal_1).op(op::pushscope).op(op::findproperty, x).op(op::getproperty, x).op(op::returnvalue);
    two.op(op::getlocal_1).op(op::pushscope).op(op::getlocal_2).op(op::pushscope).op(op::findproperty, x)
        .op(op::getproperty, x).op(op::returnvalue);
    uint32_t m1 = fnp(b, one, 1), m2 = fnp(b, two, 2);
    load_ok(b);
    As3Value *a = make(make_a), *a2 = make(make_a2), *bb = make(make_b);
    // B's frames find the global x (9).
    EXPECT_EQ(round_robin(m1, {a, bb, a2}), (std::vector<std::string>{"3", "9", "4", "3", "9", "4"}));
    std::vector<std::string> out;
    for (int round = 0; round < 2; round++)
        for (auto pair : std::vector<std::pair<As3Value *, As3Value *>>{{a2, a}, {a2, bb}, {bb, a}, {bb, bb}}) {
            As3Outcome o = call(m2, {*pair.first, *pair.second});
            out.push_back(o.error.empty() ? o.value : "!" + o.error);
        }
    EXPECT_EQ(out, (std::vector<std::string>{"3", "4", "3", "9", "3", "4", "3", "9"}));
}

// A class read by name from a script slot is remembered by the site whether the slot is untyped or typed
// (but not Number): each read still sees what the slot holds now, another class or a value that is none.
TEST_F(InterpCaches, AClassReadFromAScriptSlotFollowsTheSlot) {
    Block b;
    uint32_t held = b.public_qname("held"), typed = b.public_qname("typed"), p_name = b.public_qname("P"),
             q_name = b.public_qname("Q"), object_type = b.public_qname("Object"), tag = b.public_qname("tag");
    std::vector<As3TestClassDef> classes(2);  // each class tells itself by a static constant
    classes[0].name = "P";
    classes[0].statics = {Trait::constant(tag, 0, 1, b.string("P"), CkUtf8)};
    classes[1].name = "Q";
    classes[1].statics = {Trait::constant(tag, 0, 1, b.string("Q"), CkUtf8)};
    define_classes(b, classes, {Trait::slot(held, 0, 3), Trait::slot(typed, object_type, 4)});
    uint32_t readers[2], writers[2][3];
    uint32_t slots[2] = {held, typed};
    for (int s = 0; s < 2; s++) {
        Code read;
        read.op(op::getlocal_0).op(op::pushscope).op(op::getlex, slots[s]).op(op::getproperty, tag).op(op::returnvalue);
        readers[s] = fn(b, read);
        uint32_t values[2] = {p_name, q_name};
        for (int v = 0; v < 2; v++) {
            Code write;
            write.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, slots[s]).op(op::getlex, values[v]);
            // The second class goes in through setslot, which leaves the lookups' epoch as it is.
            if (v) write.op(op::setslot, 3 + s);
            else write.op(op::setproperty, slots[s]);
            write.op(op::returnvoid);
            writers[s][v] = fn(b, write);
        }
        Code other;
        other.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, slots[s]).op(op::pushbyte, 7)
            .op(op::setproperty, slots[s]).op(op::returnvoid);
        writers[s][2] = fn(b, other);
    }
    load_ok(b);
    for (int s = 0; s < 2; s++) {
        SCOPED_TRACE(s ? "typed slot" : "untyped slot");
        EXPECT_EQ(call(writers[s][0]).error, "");
        EXPECT_EQ(call(readers[s]).value, "P");
        EXPECT_EQ(call(readers[s]).value, "P");
        EXPECT_EQ(call(writers[s][1]).error, "");
        EXPECT_EQ(call(readers[s]).value, "Q");
        lumo_gc_collect(vm);
        EXPECT_EQ(call(readers[s]).value, "Q");
        EXPECT_EQ(call(writers[s][2]).error, "");  // a Number has no tag
        EXPECT_EQ(call(readers[s]).value, "undefined");
    }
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
    uint32_t make_a = maker(b, "A"), make_b = maker(b, "B"), make_c = maker(b, "C"), make_d = maker(b, "D");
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

TEST_F(InterpCaches, BooleansAtAPropertySiteTakeTheFullLookup) {
    // A Boolean's record is shorter than an object's: the sites must not read the hash word past it.
    Block b;
    uint32_t x = b.public_qname("x"), text = b.public_qname("toString");
    Code write;
    write.op(op::getlocal_1).op(op::pushbyte, 1).op(op::setproperty, x).op(op::pushbyte, 0).op(op::returnvalue);
    uint32_t w = fnp(b, write, 1);
    Code read;
    read.op(op::getlocal_1).op(op::getproperty, x).op(op::typeof_).op(op::getlocal_1).op(op::getproperty, text)
        .op(op::typeof_).op(op::add).op(op::returnvalue);
    uint32_t r = fnp(b, read, 1);
    load_ok(b);
    As3Value *yes = as3vm_handle_alloc(vm, AS3_TRUE, 0), *no = as3vm_handle_alloc(vm, AS3_FALSE, 0);
    EXPECT_EQ(round_robin(r, {yes, no}), (std::vector<std::string>(4, "undefinedfunction")));
    std::vector<std::string> written = round_robin(w, {yes, no});
    EXPECT_EQ(written, std::vector<std::string>(4, written[0]));
    EXPECT_EQ(written[0].substr(0, 1), "!") << "a Boolean takes no new property";
}

// Typed Number fields read straight into the arithmetic after them (or after a register read, or after
// another field read), and Number results stored straight into the typed field of the store after them,
// give what the instructions give run apart: the same values in the same form, a String operand still
// concatenating, other receivers and other field types taking the general paths at the same sites.
TEST_F(InterpCaches, NumberFieldsFeedArithmeticAndTakeItsResultsAsTheInstructionsApartDo) {
    Block b;
    uint32_t x = b.public_qname("x"), y = b.public_qname("y"), i = b.public_qname("i"), u = b.public_qname("u");
    uint32_t number_type = b.public_qname("Number"), int_type = b.public_qname("int");
    std::vector<As3TestClassDef> classes(2);
    classes[0].name = "P";  // typed fields
    classes[0].instance = {Trait::slot(x, number_type, 1), Trait::slot(y, number_type, 2), Trait::slot(i, int_type, 3),
                           Trait::slot(u, 0, 4)};
    classes[1].name = "Q";  // the same names, untyped
    classes[1].instance = {Trait::slot(x, 0, 1), Trait::slot(y, 0, 2), Trait::slot(i, 0, 3), Trait::slot(u, 0, 4)};
    define_classes(b, classes);
    uint32_t make_p = maker(b, "P"), make_q = maker(b, "Q");
    Code put;  // r.x = v; r.y = w
    put.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, x).op(op::getlocal_1).op(op::getlocal_3)
        .op(op::setproperty, y).op(op::returnvoid);
    uint32_t put_m = fnp(b, put, 3);
    const uint8_t ops[] = {op::add, op::subtract, op::multiply, op::divide};
    uint32_t reads[4][2], reads_left[4][2], pairs[4], stores[4][2][2], chained[4];
    for (int o = 0; o < 4; o++) {
        Code pair;  // r.x OP s.y
        pair.op(op::getlocal_1).op(op::getproperty, x).op(op::getlocal_2).op(op::getproperty, y).op(ops[o])
            .op(op::returnvalue);
        pairs[o] = fnp(b, pair, 2);
        for (int form = 0; form < 2; form++) {
            Code c;  // r.x OP v, by the short register read, or by the long one with conversions around it
            c.op(op::getlocal_1).op(op::getproperty, x);
            if (form) c.op(op::convert_d).op(op::getlocal, 2).op(op::convert_d);
            else c.op(op::getlocal_2);
            c.op(ops[o]).op(op::returnvalue);
            reads_left[o][form] = fnp(b, c, 2);
        }
        for (int convert = 0; convert < 2; convert++) {
            Code c;  // v OP r.x, a conversion to Number between or not
            c.op(op::getlocal_2).op(op::getlocal_1).op(op::getproperty, x);
            if (convert) c.op(op::convert_d);
            c.op(ops[o]).op(op::returnvalue);
            reads[o][convert] = fnp(b, c, 2);
            for (int init = 0; init < 2; init++) {
                Code s;  // r.x = v OP w (then converted), then r.x
                s.op(op::getlocal_1).op(op::getlocal_2).op(op::getlocal_3).op(ops[o]);
                if (convert) s.op(op::convert_d);
                s.op(init ? op::initproperty : op::setproperty, x).op(op::getlocal_1).op(op::getproperty, x)
                    .op(op::returnvalue);
                stores[o][convert][init] = fnp(b, s, 3);
            }
        }
        Code c;  // r.x = r.y OP v, then r.x
        c.op(op::getlocal_1).op(op::getlocal_1).op(op::getproperty, y).op(op::getlocal_2).op(ops[o])
            .op(op::setproperty, x).op(op::getlocal_1).op(op::getproperty, x).op(op::returnvalue);
        chained[o] = fnp(b, c, 2);
    }
    Code other;  // r.i = v * w; r.u = v * w; then "i u"
    other.op(op::getlocal_1).op(op::getlocal_2).op(op::getlocal_3).op(op::multiply).op(op::setproperty, i)
        .op(op::getlocal_1).op(op::getlocal_2).op(op::getlocal_3).op(op::multiply).op(op::setproperty, u)
        .op(op::getlocal_1).op(op::getproperty, i).op(op::pushstring, b.string(" ")).op(op::add)
        .op(op::getlocal_1).op(op::getproperty, u).op(op::add).op(op::returnvalue);
    uint32_t other_m = fnp(b, other, 3);
    load_ok(b);
    As3Value *p = make(make_p), *q = make(make_q);
    for (As3Value *r : {p, q}) ASSERT_EQ(call(put_m, {*r, num(1.5), num(0.25)}).error, "");

    struct ReadCase { As3Value *receiver; bool text; double v; const char *expected[4]; };
    const ReadCase read_cases[] = {
        {p, false, 3, {"4.5", "1.5", "4.5", "2"}},  // 3 / 1.5 is the small integer 2, as apart
        {q, false, 3, {"4.5", "1.5", "4.5", "2"}},
        {p, true, 3, {"31.5", "1.5", "4.5", "2"}},  // "3" + r.x concatenates
        {p, false, 0.5, {"2", "-1", "0.75", "0.3333333333333333"}},
    };
    for (int round = 0; round < 2; round++)
        for (const ReadCase &c : read_cases)
            for (int o = 0; o < 4; o++)
                for (int convert = 0; convert < 2; convert++) {
                    As3Outcome out = call(reads[o][convert], {*c.receiver, c.text ? str("3") : num(c.v)});
                    EXPECT_EQ(out.error, "");
                    EXPECT_EQ(out.value, c.expected[o]) << "op " << o << " convert " << convert << " v " << c.v;
                }
    struct LeftCase { As3Value *receiver; bool text; const char *expected[4]; };
    const LeftCase left_cases[] = {
        {p, false, {"4.5", "-1.5", "4.5", "0.5"}},
        {q, false, {"4.5", "-1.5", "4.5", "0.5"}},
        {p, true, {"1.53", "-1.5", "4.5", "0.5"}},  // r.x + "3" concatenates (unconverted)
    };
    for (int round = 0; round < 2; round++)
        for (const LeftCase &c : left_cases)
            for (int o = 0; o < 4; o++)
                for (int form = 0; form < 2; form++) {
                    As3Outcome out = call(reads_left[o][form], {*c.receiver, c.text ? str("3") : num(3)});
                    EXPECT_EQ(out.error, "");
                    // The conversion after the long read makes "3" the Number 3 before the sum.
                    const char *want = c.text && form && o == 0 ? "4.5" : c.expected[o];
                    EXPECT_EQ(out.value, want) << "op " << o << " form " << form << " text " << c.text;
                }
    As3Value *p2 = make(make_p);
    ASSERT_EQ(call(put_m, {*p2, num(0.5), num(2)}).error, "");
    struct PairCase { As3Value *r, *s; const char *expected[4]; };
    const PairCase pair_cases[] = {
        {p, p, {"1.75", "1.25", "0.375", "6"}},  {p, q, {"1.75", "1.25", "0.375", "6"}},
        {q, p, {"1.75", "1.25", "0.375", "6"}},  {p, p2, {"3.5", "-0.5", "3", "0.75"}},  // s.y integral
        {p2, p, {"0.75", "0.25", "0.125", "2"}},  // r.x 0.5
    };
    for (int round = 0; round < 2; round++)
        for (const PairCase &c : pair_cases)
            for (int o = 0; o < 4; o++) {
                As3Outcome out = call(pairs[o], {*c.r, *c.s});
                EXPECT_EQ(out.error, "");
                EXPECT_EQ(out.value, c.expected[o]) << "op " << o << " round " << round;
            }
    // The form of a result too: a sum is a Number object even when integral, a quotient a small integer
    // when it can be one.
    for (int convert = 0; convert < 2; convert++) {
        EXPECT_FALSE(as3_is_small_int(call(reads[0][convert], {*p, num(0.5)}).result));
        EXPECT_TRUE(as3_is_small_int(call(reads[3][convert], {*p, num(3)}).result));
    }

    // Stores: the typed field holds the double whatever its form, the untyped one the value itself.
    struct StoreCase { As3Value *receiver; double v, w; const char *expected[4]; };
    const StoreCase store_cases[] = {
        {p, 1.25, 0.5, {"1.75", "0.75", "0.625", "2.5"}},
        {q, 1.25, 0.5, {"1.75", "0.75", "0.625", "2.5"}},
        {p, 3, 1, {"4", "2", "3", "3"}},  // integral results read back as small integers
        {q, 0.5, 0.5, {"1", "0", "0.25", "1"}},
    };
    for (int round = 0; round < 2; round++)
        for (const StoreCase &c : store_cases)
            for (int o = 0; o < 4; o++)
                for (int convert = 0; convert < 2; convert++)
                    for (int init = 0; init < 2; init++) {
                        As3Outcome out = call(stores[o][convert][init], {*c.receiver, num(c.v), num(c.w)});
                        EXPECT_EQ(out.error, "");
                        EXPECT_EQ(out.value, c.expected[o]) << "op " << o << " convert " << convert << " init " << init;
                    }
    for (As3Value *r : {p, q}) ASSERT_EQ(call(put_m, {*r, num(1.5), num(0.25)}).error, "");
    const char *chained_p[4] = {"2.25", "-1.75", "0.5", "0.125"};
    for (int o = 0; o < 4; o++) {
        EXPECT_EQ(call(chained[o], {*p, num(2)}).value, chained_p[o]);
        EXPECT_EQ(call(chained[o], {*q, num(2)}).value, chained_p[o]);
    }
    // An int field coerces; an untyped one keeps the boxed result.
    EXPECT_EQ(call(other_m, {*p, num(1.5), num(2.5)}).value, "3 3.75");
    EXPECT_EQ(call(other_m, {*q, num(1.5), num(2.5)}).value, "3.75 3.75");
    // The raw doubles stay put across a collection (x is 0.25 / 2 from the last chained store).
    lumo_gc_collect(vm);
    EXPECT_EQ(call(reads[1][0], {*p, num(3)}).value, "2.875");
}

// Arithmetic right after arithmetic takes the result without a Number object in between when the other
// operand is a number, and a typed Number field read before two register reads and two operators feeds
// the second: chains of two and three operators and field chains, fused, give the values (signed zeros
// included) and forms of the same chains with each result passed through a register, and so do their
// stores into a typed Number field; a String or an object operand still takes the general path.
TEST_F(InterpCaches, ArithmeticChainsGiveWhatTheInstructionsApartGive) {
    Block b;
    uint32_t x = b.public_qname("x"), number_type = b.public_qname("Number");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "P";
    classes[0].instance = {Trait::slot(x, number_type, 1)};
    define_classes(b, classes);
    Code make_code;
    make_code.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("P"))
        .op(op::constructprop, b.public_qname("P"), 0).op(op::returnvalue);
    uint32_t make_p = fn(b, make_code);
    const uint8_t ops[] = {op::add, op::subtract, op::multiply, op::divide};
    // a OP3 (b OP2 (c OP1 d)) of registers 1..4, into r.x (register 5) when storing; register 6 the
    // pass-through of the unfused forms.
    auto chain = [&](const uint8_t *o, int n, bool apart, bool store) {
        Code c;
        if (store) c.op(op::getlocal, 5);
        for (int r = 4 - n; r <= 4; r++) c.op(op::getlocal, r);
        for (int i = 0; i < n; i++) {
            c.op(o[i]);
            if (apart) c.op(op::setlocal, 6).op(op::getlocal, 6);
            if (i == 0) c.op(op::convert_d);  // conversions between are skipped
        }
        if (store) c.op(op::setproperty, x).op(op::getlocal, 5).op(op::getproperty, x);
        c.op(op::returnvalue);
        return fnp(b, c, 5, 1);
    };
    struct Site { uint8_t o[3]; int n; bool store; uint32_t fused, apart; };
    std::vector<Site> sites;
    for (int n = 2; n <= 3; n++)
        for (int combo = 0; combo < (n == 2 ? 16 : 64); combo++)
            for (int store = 0; store < 2; store++) {
                Site s{{ops[combo % 4], ops[(combo / 4) % 4], ops[combo / 16]}, n, store != 0, 0, 0};
                s.fused = chain(s.o, n, false, s.store);
                s.apart = chain(s.o, n, true, s.store);
                sites.push_back(s);
            }
    // r.x OP2 (a OP1 b), the field read first; stored back into r.x or not.
    Code put_code;
    put_code.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, x).op(op::returnvoid);
    uint32_t put = fnp(b, put_code, 2);
    struct FieldSite { uint8_t o[2]; bool store; uint32_t fused, apart; };
    std::vector<FieldSite> field_sites;
    for (int combo = 0; combo < 16; combo++)
        for (int store = 0; store < 2; store++) {
            FieldSite s{{ops[combo % 4], ops[combo / 4]}, store != 0, 0, 0};
            for (int apart = 0; apart < 2; apart++) {
                Code c;
                if (s.store) c.op(op::getlocal, 5);
                c.op(op::getlocal, 5).op(op::getproperty, x);
                if (apart) c.op(op::setlocal, 6).op(op::getlocal, 6);
                c.op(op::getlocal_1).op(op::convert_d).op(op::getlocal_2).op(s.o[0]);
                if (apart) c.op(op::setlocal, 6).op(op::getlocal, 6);
                c.op(s.o[1]);
                if (s.store) c.op(op::setproperty, x).op(op::getlocal, 5).op(op::getproperty, x);
                c.op(op::returnvalue);
                (apart ? s.apart : s.fused) = fnp(b, c, 5, 1);
            }
            field_sites.push_back(s);
        }
    load_ok(b);
    As3Value *p = make(make_p);
    // Operands: small integers, fractions, zeros that become -0, values past the small integers, and
    // operands below that are no numbers.
    const char *values[][4] = {
        {"1", "2", "3", "4"},      {"0.5", "3", "-1.5", "2"},  {"0", "-1", "0", "-3"},    {"1", "0", "0", "-1.5"},
        {"-0", "2", "0.5", "0"},   {"1073741823", "1", "2", "1073741823"},                 {"7", "-1", "0", "2.5"},
        {"'s'", "1.5", "2", "3"},  {"1.5", "'t'", "2", "3"},  {"NaN", "1", "0", "0"},      {"true", "2", "1", "0.5"},
        // integers beyond the 31-bit range, whose zero products keep their sign
        {"-2147483648", "0", "-1073741825", "0"},              {"4294967295", "-2", "3000000000", "-1"},
    };
    auto bits = [](As3Value v) {
        double d = as3_is_small_int(v) ? (double)as3_small_int(v) : ((As3Number *)as3_to_object(v))->value;
        uint64_t u;
        std::memcpy(&u, &d, 8);
        return u;
    };
    auto is_number_value = [](As3Value v) {
        return as3_is_small_int(v) || (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER);
    };
    int compared = 0;
    for (const Site &s : sites)
        for (const auto &v : values) {
            std::vector<As3Value> args = {val(v[0]), val(v[1]), val(v[2]), val(v[3]), *p};
            As3Outcome apart = call(s.apart, args);
            bool apart_small = as3_is_small_int(apart.result), apart_number = is_number_value(apart.result);
            uint64_t apart_bits = apart_number ? bits(apart.result) : 0;
            args.back() = *p;  // the call may have moved the object
            As3Outcome fused = call(s.fused, args);
            SCOPED_TRACE(std::string(as3vm_opcode_name(s.o[0])) + " " + as3vm_opcode_name(s.o[1]) +
                         (s.n == 3 ? std::string(" ") + as3vm_opcode_name(s.o[2]) : "") + (s.store ? " stored" : "") +
                         " of " + v[0] + " " + v[1] + " " + v[2] + " " + v[3]);
            EXPECT_EQ(fused.error, apart.error);
            EXPECT_EQ(fused.value, apart.value);
            EXPECT_EQ(as3_is_small_int(fused.result), apart_small);
            ASSERT_EQ(is_number_value(fused.result), apart_number);
            // NaN is one value whatever its sign bit, which the two machine paths may set apart.
            if (apart_number && apart_bits << 1 <= 0xFFE0000000000000u) EXPECT_EQ(bits(fused.result), apart_bits);
            else if (apart_number) EXPECT_GT(bits(fused.result) << 1, 0xFFE0000000000000u) << "NaN";
            compared++;
        }
    EXPECT_EQ(compared, (16 + 64) * 2 * 13);
    // The field's value: fractions (read without a Number object), an integral one (the general path).
    const char *fields[] = {"1.5", "-0.25", "2", "1e300"};
    const char *pairs[][2] = {{"1", "2"}, {"0", "-3"}, {"0.5", "-1.5"}, {"0", "-1.5"}, {"1073741823", "1"},
                              {"'s'", "1"}, {"1", "NaN"}, {"-0", "0"}, {"-2147483648", "0"}};
    compared = 0;
    for (const FieldSite &s : field_sites)
        for (const char *field : fields)
            for (const auto &v : pairs) {
                SCOPED_TRACE(std::string("r.x ") + as3vm_opcode_name(s.o[1]) + " (a " + as3vm_opcode_name(s.o[0]) +
                             " b)" + (s.store ? " stored" : "") + " of " + field + " " + v[0] + " " + v[1]);
                ASSERT_EQ(call(put, {*p, val(field)}).error, "");
                std::vector<As3Value> args = {val(v[0]), val(v[1]), num(0), num(0), *p};
                As3Outcome apart = call(s.apart, args);
                bool apart_small = as3_is_small_int(apart.result), apart_number = is_number_value(apart.result);
                uint64_t apart_bits = apart_number ? bits(apart.result) : 0;
                ASSERT_EQ(call(put, {*p, val(field)}).error, "");
                args.back() = *p;  // the calls may have moved the object
                As3Outcome fused = call(s.fused, args);
                EXPECT_EQ(fused.error, apart.error);
                EXPECT_EQ(fused.value, apart.value);
                EXPECT_EQ(as3_is_small_int(fused.result), apart_small);
                ASSERT_EQ(is_number_value(fused.result), apart_number);
                if (apart_number && apart_bits << 1 <= 0xFFE0000000000000u) EXPECT_EQ(bits(fused.result), apart_bits);
                else if (apart_number) EXPECT_GT(bits(fused.result) << 1, 0xFFE0000000000000u) << "NaN";
                compared++;
            }
    EXPECT_EQ(compared, 16 * 2 * 4 * 9);
    lumo_gc_collect(vm);
}

// The natives that the loop runs itself from a member entry (Math's functions of one number, an Array's
// length and its push of one value) answer exactly as the natives do when called as function values: the
// same numbers in the same form (-0, NaN, integral results as small integers), the other arguments and
// receivers left to the natives (a String argument, no or two arguments, a Vector's push, which coerces).
TEST_F(InterpCaches, NativesTheLoopRunsItselfAnswerAsTheNativesDo) {
    Block b;
    uint32_t math = b.public_qname("Math"), length = b.public_qname("length"), push = b.public_qname("push");
    uint32_t element = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    const char *functions[] = {"sqrt", "abs", "floor", "ceil", "sin", "cos"};
    struct Site { std::string name; uint32_t direct, apart, none, two; };
    std::vector<Site> sites;
    for (const char *name : functions) {
        uint32_t q = b.public_qname(name);
        Site s{name, 0, 0, 0, 0};
        Code direct, apart, none, two;  // Math.f(a); (Math.f)(a); Math.f(); Math.f(a, a)
        direct.op(op::getlex, math).op(op::getlocal_1).op(op::callproperty, q, 1).op(op::returnvalue);
        apart.op(op::getlex, math).op(op::getproperty, q).op(op::pushnull).op(op::getlocal_1).op(op::call, 1)
            .op(op::returnvalue);
        none.op(op::getlex, math).op(op::callproperty, q, 0).op(op::returnvalue);
        two.op(op::getlex, math).op(op::getlocal_1).op(op::getlocal_1).op(op::callproperty, q, 2).op(op::returnvalue);
        s.direct = fnp(b, direct, 1);
        s.apart = fnp(b, apart, 1);
        s.none = fnp(b, none, 1);
        s.two = fnp(b, two, 1);
        sites.push_back(s);
    }
    Code length_code, push_code;  // a.length; a.push(v) then a.length and a[last]
    length_code.op(op::getlocal_1).op(op::getproperty, length).op(op::returnvalue);
    push_code.op(op::getlocal_1).op(op::getlocal_2).op(op::callproperty, push, 1).op(op::getlocal_1)
        .op(op::getlocal_1).op(op::getproperty, length).op(op::decrement).op(op::getproperty, element)
        .op(op::add).op(op::returnvalue);
    uint32_t length_m = fnp(b, length_code, 1), push_m = fnp(b, push_code, 2);
    Code vector_code;  // new Vector.<int>()
    vector_code.op(op::getlex, b.public_qname("Vector")).op(op::getlex, b.public_qname("int")).op(op::applytype, 1)
        .op(op::construct, 0).op(op::returnvalue);
    uint32_t vector_m = fn(b, vector_code);
    load_ok(b);
    auto bits = [](As3Value v) {
        double d = as3_is_small_int(v) ? (double)as3_small_int(v) : ((As3Number *)as3_to_object(v))->value;
        uint64_t u;
        std::memcpy(&u, &d, 8);
        return u;
    };
    for (const Site &s : sites)
        for (const char *a : {"4", "2.25", "-0", "0", "-3.5", "NaN", "1e300", "-2147483648", "'9'", "undefined"})
            for (int round = 0; round < 2; round++) {  // filling the entry, then through it
                As3Outcome direct = call(s.direct, {val(a)}), apart = call(s.apart, {val(a)});
                EXPECT_EQ(direct.error, apart.error) << s.name << " " << a;
                EXPECT_EQ(direct.value, apart.value) << s.name << " " << a;
                EXPECT_EQ(as3_is_small_int(direct.result), as3_is_small_int(apart.result)) << s.name << " " << a;
                if (apart.error.empty() && apart.value != "NaN") {
                    EXPECT_EQ(bits(direct.result), bits(apart.result)) << s.name << " " << a;
                }
                EXPECT_EQ(call(s.none, {val(a)}).error, "TypeError") << s.name;
                EXPECT_EQ(call(s.two, {val(a)}).error, "TypeError") << s.name;
            }
    EXPECT_EQ(call(sites[0].direct, {val("2.25")}).value, "1.5");
    EXPECT_TRUE(as3_is_small_int(call(sites[0].direct, {val("16")}).result));
    // An Array's length and push, then a Vector's push through the same sites: it coerces the value.
    As3Value *array = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, 0, 0), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(call(length_m, {*array}).value, "0");
    EXPECT_EQ(call(push_m, {*array, val("'a'")}).value, "1a");
    EXPECT_EQ(call(push_m, {*array, val("2.5")}).value, "4.5");
    EXPECT_EQ(call(length_m, {*array}).value, "2");
    As3Value *vector = as3vm_handle_alloc(vm, call(vector_m).result, 0);
    EXPECT_EQ(call(push_m, {*vector, val("'7'")}).value, "8");  // pushed as the int 7
    EXPECT_EQ(call(length_m, {*vector}).value, "1");
    EXPECT_EQ(call(push_m, {*array, val("undefined")}).value, "NaN");
    EXPECT_EQ(call(length_m, {*array}).value, "3");
}

// charCodeAt called on a String at a property site, and through f.call(t, i) of a closure over it (which the
// loop answers itself for a small-integer index), gives what the native gives when called apart, for every
// index, argument count and t.
TEST_F(InterpCaches, CharCodesAtAPropertySiteAnswerAsTheNativeDoes) {
    Block b;
    uint32_t q = b.public_qname("charCodeAt");
    Code direct0, direct1, direct2, apart1;  // s.charCodeAt(), s.charCodeAt(i), s.charCodeAt(i, i); (s.charCodeAt)(i)
    direct0.op(op::getlocal_1).op(op::callproperty, q, 0).op(op::returnvalue);
    direct1.op(op::getlocal_1).op(op::getlocal_2).op(op::callproperty, q, 1).op(op::returnvalue);
    direct2.op(op::getlocal_1).op(op::getlocal_2).op(op::getlocal_2).op(op::callproperty, q, 2).op(op::returnvalue);
    apart1.op(op::getlocal_1).op(op::getproperty, q).op(op::getlocal_1).op(op::getlocal_2).op(op::call, 1)
        .op(op::returnvalue);
    uint32_t d0 = fnp(b, direct0, 1), d1 = fnp(b, direct1, 2), d2 = fnp(b, direct2, 2), a1 = fnp(b, apart1, 2);
    // f.call(t, i) and f.call(t) of f = s.charCodeAt, a closure over s, whose receiver t does not change.
    uint32_t call_q = b.public_qname("call");
    Code closure_code, via_call1, via_call0;
    closure_code.op(op::getlocal_1).op(op::getproperty, q).op(op::returnvalue);
    via_call1.op(op::getlocal_1).op(op::getlocal_2).op(op::getlocal_3).op(op::callproperty, call_q, 2).op(op::returnvalue);
    via_call0.op(op::getlocal_1).op(op::getlocal_2).op(op::callproperty, call_q, 1).op(op::returnvalue);
    uint32_t closure_m = fnp(b, closure_code, 1), c1 = fnp(b, via_call1, 3), c0 = fnp(b, via_call0, 2);
    load_ok(b);
    for (const char *s : {"'Az~'", "''", "'\u00e9x'"})
        for (const char *i : {"0", "1", "2", "3", "-1", "1.5", "'1'", "4294967295", "-2147483648", "NaN", "undefined", "null"})
            for (int round = 0; round < 2; round++) {  // filling the entry, then through it
                SCOPED_TRACE(std::string(s) + " " + i);
                As3Outcome apart = call(a1, {val(s), val(i)}), direct = call(d1, {val(s), val(i)});
                EXPECT_EQ(direct.error, apart.error);
                EXPECT_EQ(direct.value, apart.value);
                EXPECT_EQ(call(d2, {val(s), val(i)}).value, apart.value);  // the second argument is ignored
                EXPECT_EQ(call(d0, {val(s)}).value, call(a1, {val(s), val("0")}).value);
                As3Value *closure = as3vm_handle_alloc(vm, call(closure_m, {val(s)}).result, 0);
                for (const char *t : {"'other'", "null", "7"}) {
                    EXPECT_EQ(call(c1, {*closure, val(t), val(i)}).value, apart.value) << t;
                    EXPECT_EQ(call(c0, {*closure, val(t)}).value, call(a1, {val(s), val("0")}).value) << t;
                }
            }
    EXPECT_EQ(call(d1, {val("'Az~'"), val("1")}).value, "122");
    EXPECT_EQ(call(d1, {val("'Az~'"), val("3")}).value, "NaN");
    EXPECT_TRUE(as3_is_small_int(call(d1, {val("'Az~'"), val("0")}).result));
}

// Property calls on Strings, numbers and Booleans answer from their class's methods and their prototypes'
// values as the full lookup does, one site meeting receivers of different classes, and a prototype gaining,
// changing or losing a name; f.call(this, ...) gives what the native gives.
TEST_F(InterpCaches, PrimitiveReceiversFollowTheirClassAndItsPrototypes) {
    Block b;
    uint32_t builtin_ns = b.ns_set({b.ns(NsPackage, ""), b.ns(NsNamespace, "http://adobe.com/AS3/2006/builtin")});
    uint32_t to_string = b.public_qname("toString"), code_at = b.multiname_of("charCodeAt", builtin_ns);
    uint32_t length = b.public_qname("length"), extra = b.public_qname("extra"), proto = b.public_qname("prototype");
    uint32_t call_name = b.multiname_of("call", builtin_ns);
    Code plain, code, len, ext;  // r.toString(); r.charCodeAt(1); r.length; r.extra()
    plain.op(op::getlocal_1).op(op::callproperty, to_string, 0).op(op::returnvalue);
    code.op(op::getlocal_1).op(op::pushbyte, 1).op(op::callproperty, code_at, 1).op(op::returnvalue);
    len.op(op::getlocal_1).op(op::getproperty, length).op(op::returnvalue);
    ext.op(op::getlocal_1).op(op::callproperty, extra, 0).op(op::returnvalue);
    uint32_t plain_m = fnp(b, plain, 1), code_m = fnp(b, code, 1), len_m = fnp(b, len, 1), ext_m = fnp(b, ext, 1);
    // C.prototype.extra = function () { return v }; delete C.prototype.extra
    Code answer1, answer2;
    answer1.op(op::pushbyte, 1).op(op::returnvalue);
    answer2.op(op::pushbyte, 2).op(op::returnvalue);
    uint32_t answers[] = {fn(b, answer1), fn(b, answer2)};
    auto set_extra = [&](const char *cls, int which) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname(cls)).op(op::getproperty, proto);
        if (which < 0) c.op(op::deleteproperty, extra).op(op::returnvalue);
        else c.op(op::newfunction, answers[which]).op(op::setproperty, extra).op(op::returnvoid);
        return fn(b, c);
    };
    uint32_t string_1 = set_extra("String", 0), string_2 = set_extra("String", 1), string_none = set_extra("String", -1);
    uint32_t object_2 = set_extra("Object", 1), object_none = set_extra("Object", -1);
    // (function (a, b) { return this + ":" + (a + b) }).call(t, 2, 3), t in register 1; then with no arguments
    Code pair;
    pair.op(op::getlocal_0).op(op::pushstring, b.string(":")).op(op::add).op(op::getlocal_1).op(op::getlocal_2)
        .op(op::add).op(op::add).op(op::returnvalue);
    uint32_t pair_m = fnp(b, pair, 2);
    Code called, bare;
    called.op(op::getlocal_0).op(op::pushscope).op(op::newfunction, pair_m).op(op::getlocal_1).op(op::pushbyte, 2)
        .op(op::pushbyte, 3).op(op::callproperty, call_name, 3).op(op::returnvalue);
    bare.op(op::getlocal_0).op(op::pushscope).op(op::newfunction, pair_m).op(op::callproperty, call_name, 0)
        .op(op::returnvalue);
    uint32_t called_m = fnp(b, called, 1), bare_m = fn(b, bare);
    Code bound;  // r.toString.call(5): a method read off r stays bound to r
    bound.op(op::getlocal_1).op(op::getproperty, to_string).op(op::pushbyte, 5).op(op::callproperty, call_name, 1)
        .op(op::returnvalue);
    uint32_t bound_m = fnp(b, bound, 1);
    load_ok(b);
    auto answers_of = [&](uint32_t m, std::vector<const char *> receivers) {
        std::vector<std::string> out;
        for (int round = 0; round < 2; round++)
            for (const char *r : receivers) {
                As3Outcome o = call(m, {val(r)});
                out.push_back(o.error.empty() ? o.value : "!" + o.error);
            }
        return out;
    };
    EXPECT_EQ(answers_of(plain_m, {"'ab'", "5", "2.5", "true", "'cd'"}),
              (std::vector<std::string>{"ab", "5", "2.5", "true", "cd", "ab", "5", "2.5", "true", "cd"}));
    EXPECT_EQ(answers_of(code_m, {"'ab'", "5", "'xyz'"}),
              (std::vector<std::string>{"98", "!TypeError", "121", "98", "!TypeError", "121"}));
    EXPECT_EQ(answers_of(len_m, {"'abc'", "'hello'", "''"}), (std::vector<std::string>{"3", "5", "0", "3", "5", "0"}));
    // extra() on a String and on a number as the prototypes change between the calls
    struct Step { uint32_t change; const char *string_answer, *number_answer; };
    const Step steps[] = {{0, "!TypeError", "!TypeError"}, {string_1, "1", "!TypeError"}, {string_2, "2", "!TypeError"},
                          {object_2, "2", "2"}, {string_none, "2", "2"}, {object_none, "!TypeError", "!TypeError"}};
    for (const Step &s : steps) {
        if (s.change) {
            EXPECT_EQ(call(s.change).error, "");
        }
        EXPECT_EQ(answers_of(ext_m, {"'s'", "7"}),
                  (std::vector<std::string>{s.string_answer, s.number_answer, s.string_answer, s.number_answer}))
            << s.change;
    }
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(call(called_m, {val("'me'")}).value, "me:5");
        EXPECT_EQ(call(called_m, {val("null")}).value, "[object global]:5");
        EXPECT_EQ(call(called_m, {val("undefined")}).value, "[object global]:5");
        EXPECT_EQ(call(bare_m).value, "[object global]:NaN");
        EXPECT_EQ(call(bound_m, {val("'ab'")}).value, "ab");
    }
}

TEST_F(InterpCaches, FieldReadsAwayFromArithmeticGiveEachSlotsValue) {
    // One read site meets receivers whose field x sits at other offsets and in slots of every kind, first
    // filling its entry, then hitting it; the same reads with an add after them take the fused path and
    // must agree. A comparison of two reads, the shape of a compare function, reads both.
    Block b;
    uint32_t x = b.public_qname("x");
    uint32_t number_type = b.public_qname("Number"), int_type = b.public_qname("int"),
             string_type = b.public_qname("String"), boolean_type = b.public_qname("Boolean");
    const struct {
        const char *name;
        uint32_t type;
        uint32_t pads;  // untyped slots before x
        const char *stored;
        const char *read;
    } rows[] = {
        {"U", 0, 0, "'text'", "text"},       {"N", number_type, 1, "2.5", "2.5"},
        {"M", number_type, 3, "7", "7"},     {"Z", number_type, 0, "NaN", "NaN"},
        {"I", int_type, 2, "'12'", "12"},    {"S", string_type, 1, "null", "null"},
        {"B", boolean_type, 0, "1", "true"}, {"W", 0, 4, "-0", "-0"},
    };
    std::vector<As3TestClassDef> classes;
    for (const auto &row : rows) {
        As3TestClassDef c;
        c.name = row.name;
        for (uint32_t i = 0; i < row.pads; i++)
            c.instance.push_back(Trait::slot(b.public_qname(("pad" + std::to_string(i)).c_str()), 0, i + 1));
        c.instance.push_back(Trait::slot(x, row.type, row.pads + 1));
        classes.push_back(c);
    }
    define_classes(b, classes);
    std::vector<uint32_t> makers;
    for (const auto &row : rows) makers.push_back(maker(b, row.name));
    Code put;  // r.x = v
    put.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, x).op(op::returnvoid);
    uint32_t put_m = fnp(b, put, 2);
    Code read;  // r.x
    read.op(op::getlocal_1).op(op::getproperty, x).op(op::returnvalue);
    uint32_t read_m = fnp(b, read, 1);
    Code read_add;  // r.x + 0, the fused path
    read_add.op(op::getlocal_1).op(op::getproperty, x).op(op::getlocal_2).op(op::add).op(op::returnvalue);
    uint32_t read_add_m = fnp(b, read_add, 2);
    Code same;  // r.x != s.x ? 1 : 0
    same.op(op::getlocal_1).op(op::getproperty, x).op(op::getlocal_2).op(op::getproperty, x)
        .branch(op::ifne, "differ").op(op::pushbyte, 0).op(op::returnvalue).label("differ").op(op::pushbyte, 1)
        .op(op::returnvalue);
    uint32_t same_m = fnp(b, same, 2);
    uint32_t add_m = binary(b, op::add);
    load_ok(b);
    std::vector<As3Value *> objects;
    for (size_t r = 0; r < sizeof rows / sizeof rows[0]; r++) {
        objects.push_back(make(makers[r]));
        ASSERT_EQ(call(put_m, {*objects[r], val(rows[r].stored)}).error, "") << rows[r].name;
    }
    for (int round = 0; round < 3; round++) {
        if (round == 2) lumo_gc_collect(vm);
        for (size_t r = 0; r < objects.size(); r++) {
            SCOPED_TRACE(rows[r].name);
            EXPECT_EQ(call(read_m, {*objects[r]}).value, rows[r].read);
            As3Outcome apart = call(read_m, {*objects[r]});
            ASSERT_EQ(apart.error, "");
            As3Value *held = as3vm_handle_alloc(vm, apart.result, 0);
            EXPECT_EQ(call(read_add_m, {*objects[r], val("0")}).value, call(add_m, {*held, val("0")}).value);
            // Against itself, and against the next row's object.
            EXPECT_EQ(call(same_m, {*objects[r], *objects[r]}).value, rows[r].read == std::string("NaN") ? "1" : "0");
            size_t next = (r + 1) % objects.size();
            EXPECT_EQ(call(same_m, {*objects[r], *objects[next]}).value, "1");
        }
    }
}

namespace {

// The guards of the inline-cache entries of a body's instructions, by instruction (unit index).
std::map<uint32_t, std::set<const void *>> entries_of(As3Vm *vm, const As3MethodBody *body) {
    std::map<uint32_t, std::set<const void *>> out;
    for (const As3InlineCacheEntry &e : vm->inline_cache.entries)
        if (e.pc && e.pc >= body->code && e.pc < body->code + body->code_length)
            out[(uint32_t)(e.pc - body->code)].insert(e.guard[0]);
    return out;
}

}  // namespace

// A property site and a call site meeting receivers of four classes in turn (slots at different offsets,
// methods of their own, one inherited) keep an answer for each class, and keep them while the classes go
// round again; a fifth class still gets its own answers, whichever entries it displaces.
TEST_F(InterpCaches, SitesKeepAnAnswerForEachOfFourReceiverClasses) {
    Block b;
    uint32_t x = b.public_qname("x"), f = b.public_qname("f");
    std::vector<As3TestClassDef> classes(5);
    std::vector<uint32_t> makers;
    for (int i = 0; i < 5; i++) {
        classes[i].name = std::string("K") + (char)('0' + i);
        // i slots before x, so that each class holds x at another offset
        for (int j = 0; j < i; j++) classes[i].instance.push_back(Trait::slot(b.public_qname("pad" + std::to_string(j)), 0, j + 1));
        classes[i].instance.push_back(Trait::slot(x, 0, i + 1));
        Code answer;
        answer.op(op::pushbyte, 10 * (i + 1)).op(op::returnvalue);
        if (i != 3) classes[i].instance.push_back(Trait::method(f, b.method_with_body(answer, 1, 1, 0, 0)));
    }
    classes[3].base = "K2";  // K3 inherits x and f from K2, and has slots of its own after them
    classes[3].instance = {Trait::slot(b.public_qname("y"), 0, 4), Trait::slot(b.public_qname("z"), 0, 5)};
    define_classes(b, classes);
    for (int i = 0; i < 5; i++) makers.push_back(maker(b, classes[i].name.c_str()));
    // r.x = k; return r.x + r.f()
    Code site;
    site.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, x);
    site.op(op::getlocal_1).op(op::getproperty, x).op(op::getlocal_1).op(op::callproperty, f, 0).op(op::add)
        .op(op::returnvalue);
    uint32_t m = fnp(b, site, 2);
    const As3AbcFile *file = load_ok(b);
    std::vector<As3Value *> r;
    for (uint32_t mk : makers) r.push_back(make(mk));
    const As3MethodBody *body = file->methods[m].body;
    // K3 answers with its base's f and its own x (the x of K2, which it inherits).
    const char *answers[] = {"11", "22", "33", "34", "55"};
    for (int round = 0; round < 3; round++)
        for (int i = 0; i < 4; i++) EXPECT_EQ(call(m, {*r[i], num(i + 1)}).value, answers[i]) << round << " " << i;
    // The entries are looked at after a round that no collection's end clears them in.
    lumo_gc_set_stress(vm, 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(call(m, {*r[i], num(i + 1)}).value, answers[i]) << i;
    std::map<uint32_t, std::set<const void *>> seen = entries_of(vm, body);
    std::set<const void *> traits;
    for (int i = 0; i < 4; i++) traits.insert(as3_trait_object(*r[i])->traits);
    // The store, the read and the call: each has the four classes' entries.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto &site_entries : seen) EXPECT_EQ(site_entries.second, traits) << "unit " << site_entries.first;
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < 5; i++) EXPECT_EQ(call(m, {*r[i], num(i + 1)}).value, answers[i]) << round << " " << i;
}

// A coerce to an interface or a class remembers the classes whose objects it let pass: implementations and
// subclasses pass again as the full test passes them, while objects of a class that fails it, null and
// non-objects still take the full test (TypeError naming the class, null as it is).
TEST_F(InterpCaches, ACoerceRemembersTheClassesItLetPass) {
    Block b;
    uint32_t iface = b.public_qname("I");
    std::vector<As3TestClassDef> classes(5);
    classes[0].name = "I";
    classes[0].flags = ClassInterface;
    classes[1].name = "A";
    classes[1].interfaces = {"I"};
    classes[2].name = "B";
    classes[2].interfaces = {"I"};
    classes[3].name = "SubA";  // implements I through its base
    classes[3].base = "A";
    classes[4].name = "Other";
    define_classes(b, classes);
    uint32_t make_a = maker(b, "A"), make_b = maker(b, "B"), make_sub = maker(b, "SubA"), make_other = maker(b, "Other");
    Code to_iface, to_a;
    to_iface.op(op::getlocal_1).op(op::coerce, iface).op(op::pop).op(op::pushtrue).op(op::returnvalue);
    to_a.op(op::getlocal_1).op(op::coerce, b.public_qname("A")).op(op::returnvalue);
    uint32_t ci = fnp(b, to_iface, 1), ca = fnp(b, to_a, 1);
    const As3AbcFile *file = load_ok(b);
    As3Value *a = make(make_a), *bb = make(make_b), *sub = make(make_sub), *other = make(make_other);
    As3Value *null = as3vm_handle_alloc(vm, AS3_NULL, 0), *five = as3vm_handle_alloc(vm, as3_from_small_int(5), 0);
    EXPECT_EQ(round_robin(ci, {a, bb, sub, other, null}),
              (std::vector<std::string>{"true", "true", "true", "!TypeError", "true", "true", "true", "true",
                                        "!TypeError", "true"}));
    EXPECT_EQ(round_robin(ci, {five}), (std::vector<std::string>{"!TypeError", "!TypeError"}));
    std::vector<std::string> to_class = round_robin(ca, {a, sub, bb, null});
    EXPECT_EQ(to_class[0], to_class[4]);
    EXPECT_EQ(to_class[1], to_class[5]);
    EXPECT_EQ(to_class[2], "!TypeError");
    EXPECT_EQ(to_class[6], "!TypeError");
    EXPECT_EQ(to_class[7], "null");
    // The interface's coerce keeps the three classes that passed, and none that failed (looked at after a
    // round that no collection's end clears the entries in).
    lumo_gc_set_stress(vm, 0);
    round_robin(ci, {a, bb, sub, other});
    std::map<uint32_t, std::set<const void *>> seen = entries_of(vm, file->methods[ci].body);
    ASSERT_EQ(seen.size(), 1u);
    std::set<const void *> passed = {as3_trait_object(*a)->traits, as3_trait_object(*bb)->traits,
                                     as3_trait_object(*sub)->traits};
    EXPECT_EQ(seen.begin()->second, passed);
    // A class object of an implementation is no instance of the interface: it takes the full test.
    As3Outcome o = call(ci, {as3_trait_object(*a)->traits->owner->class_object});
    EXPECT_EQ(o.error, "TypeError");
}

// A property site on objects whose traits have no trait of the name reads and writes each object's own
// dynamic property, however the properties come and go, and keeps one entry for those traits (so that
// later accesses make no lookup to fill it again), next to the entry of a class whose trait has the name.
TEST_F(InterpCaches, DynamicPropertiesAtASiteFollowEachObject) {
    Block b;
    uint32_t x = b.public_qname("x");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "T";
    classes[0].instance = {Trait::slot(x, 0, 1)};
    define_classes(b, classes);
    uint32_t make_t = maker(b, "T");
    Code object;  // {x: r1}
    object.op(op::pushstring, b.string("x")).op(op::getlocal_1).op(op::newobject, 1).op(op::returnvalue);
    uint32_t make_o = fnp(b, object, 1);
    Code read;
    read.op(op::getlocal_1).op(op::getproperty, x).op(op::returnvalue);
    uint32_t r = fnp(b, read, 1);
    Code write;  // r1.x = r2
    write.op(op::getlocal_1).op(op::getlocal_2).op(op::setproperty, x).op(op::returnvoid);
    uint32_t w = fnp(b, write, 2);
    Code drop;  // delete r1.x
    drop.op(op::getlocal_1).op(op::deleteproperty, x).op(op::returnvalue);
    uint32_t d = fnp(b, drop, 1);
    const As3AbcFile *file = load_ok(b);
    As3Value *o1 = as3vm_handle_alloc(vm, call(make_o, {num(1)}).result, 0);
    As3Value *o2 = as3vm_handle_alloc(vm, call(make_o, {num(2)}).result, 0);
    As3Value *t = make(make_t);
    EXPECT_EQ(call(w, {*t, num(9)}).error, "");
    EXPECT_EQ(round_robin(r, {o1, o2, t}), (std::vector<std::string>{"1", "2", "9", "1", "2", "9"}));
    EXPECT_EQ(call(w, {*o1, str("s")}).error, "");
    EXPECT_EQ(call(d, {*o2}).value, "true");
    EXPECT_EQ(round_robin(r, {o1, o2, t}), (std::vector<std::string>{"s", "undefined", "9", "s", "undefined", "9"}));
    EXPECT_EQ(call(w, {*o2, num(3)}).error, "");
    lumo_gc_set_stress(vm, 0);  // the entries are looked at after a round that no collection's end clears
    EXPECT_EQ(round_robin(r, {o1, o2, t}), (std::vector<std::string>{"s", "3", "9", "s", "3", "9"}));
    std::map<uint32_t, std::set<const void *>> seen = entries_of(vm, file->methods[r].body);
    ASSERT_EQ(seen.size(), 1u);
    std::set<const void *> both = {as3_trait_object(*o1)->traits, as3_trait_object(*t)->traits};
    EXPECT_EQ(seen.begin()->second, both);
    EXPECT_EQ(as3_trait_object(*o1)->traits, as3_trait_object(*o2)->traits);
}

// An initialising store that allocates (here the String its typed slot takes) may move a young receiver;
// the entry the store then makes is made for the object where it now lies. Every allocation collects the
// young objects here, so the object has moved by the time the store returns.
TEST_F(InterpCaches, AnInitialisingStoreThatMovesItsYoungReceiverCachesTheMovedObject) {
    Block b;
    uint32_t s = b.public_qname("s");
    std::vector<As3TestClassDef> classes(1);
    classes[0].name = "T";
    classes[0].instance = {Trait::slot(s, b.public_qname("String"), 1)};
    define_classes(b, classes);
    uint32_t make_t = maker(b, "T");
    Code site;  // o = new T(); o.s = r1 (initialising, converted to a String); return o.s
    site.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, b.public_qname("T"))
        .op(op::constructprop, b.public_qname("T"), 0).op(op::dup).op(op::getlocal_1).op(op::initproperty, s)
        .op(op::getproperty, s).op(op::returnvalue);
    uint32_t m = fnp(b, site, 1);
    const As3AbcFile *file = load_ok(b);
    const void *traits = as3_trait_object(*make(make_t))->traits;
    lumo_gc_set_stress(vm, 1);
    EXPECT_EQ(call(m, {num(0.5)}).value, "0.5");
    // The store's entry and the read's both name T's traits: one made for the object's old place would
    // guard other words, or be left unmade. (The name lookup's entry, if any, is guarded by the chain.)
    int guarded_by_t = 0;
    for (const auto &site_entries : entries_of(vm, file->methods[m].body))
        guarded_by_t += site_entries.second == std::set<const void *>{traits};
    EXPECT_EQ(guarded_by_t, 2);
    for (int i = 1; i < 4; i++) EXPECT_EQ(call(m, {num(10 * i + 0.5)}).value, std::to_string(10 * i) + ".5") << i;
}
