// Enumeration instructions on assembled bodies: hasnext2 over an object's own pairs, an Array's dynamic
// pairs and then its elements (named as integers), the prototype chain, properties deleted during the
// loop, and hasnext, nextname and nextvalue with their index rules.
#include "as3_interp_support.h"

using namespace abc;

namespace {

class InterpEnum : public As3InterpTest {
protected:
    // for (k in obj) out += k + "=" + obj[k] + ";" over the object in register 1; register 2 is the index,
    // 3 the loop's object, 4 the text. With deleting, the loop deletes the property named by the parameter
    // in register 5 when it first meets the property named "a".
    uint32_t for_in(Block &b, bool deleting) {
        uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
        Code c;
        c.op(op::pushstring, b.string("")).op(op::setlocal, 4);
        c.op(op::pushbyte, 0).op(op::setlocal_2).op(op::getlocal_1).op(op::setlocal_3);
        c.branch(op::jump, "test");
        c.label("body");
        c.op(op::getlocal, 4).op(op::getlocal_3).op(op::getlocal_2).op(op::nextname).op(op::add);
        c.op(op::pushstring, b.string("=")).op(op::add).op(op::getlocal_3).op(op::getlocal_2).op(op::nextvalue)
            .op(op::add).op(op::pushstring, b.string(";")).op(op::add).op(op::setlocal, 4);
        if (deleting) {
            c.op(op::getlocal_3).op(op::getlocal_2).op(op::nextname).op(op::pushstring, b.string("a"))
                .branch(op::ifne, "test");
            c.op(op::getlocal_1).op(op::getlocal, 5).op(op::deleteproperty, mnl).op(op::pop);
        }
        c.label("test").op(op::hasnext2, 3, 2).branch(op::iftrue, "body");
        c.op(op::getlocal, 4).op(op::returnvalue);
        // With deleting, the victim's name is the fifth parameter (registers 2 to 4 are overwritten).
        return deleting ? fnp(b, c, 5, 0, 8) : fnp(b, c, 1, 4, 8);
    }
};

}  // namespace

TEST_F(InterpEnum, ForInVisitsOwnPairsThenElementsThenPrototypes) {
    Block b;
    uint32_t loop = for_in(b, false);
    // {a: 1}
    Code obj;
    obj.op(op::pushstring, b.string("a")).op(op::pushbyte, 1).op(op::newobject, 1).op(op::returnvalue);
    uint32_t make_obj = fn(b, obj);
    // [10, 20] with the dynamic properties p and q
    uint32_t mnl = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    Code arr;
    arr.op(op::pushbyte, 10).op(op::pushbyte, 20).op(op::newarray, 2).op(op::setlocal_1);
    arr.op(op::getlocal_1).op(op::pushstring, b.string("p")).op(op::pushbyte, 1).op(op::setproperty, mnl);
    arr.op(op::getlocal_1).op(op::pushstring, b.string("q")).op(op::pushbyte, 2).op(op::setproperty, mnl);
    arr.op(op::getlocal_1).op(op::returnvalue);
    uint32_t make_arr = fn(b, arr, 4, 2);
    load_ok(b);
    As3Outcome o = call(make_obj);
    EXPECT_EQ(call(loop, {o.result}).value, "a=1;");
    o = call(make_arr);
    std::string text = call(loop, {o.result}).value;
    // the two properties in table order, then the elements by index
    EXPECT_TRUE(text == "p=1;q=2;0=10;1=20;" || text == "q=2;p=1;0=10;1=20;") << text;
    EXPECT_EQ(call(loop, {AS3_NULL}).value, "");
    EXPECT_EQ(call(loop, {AS3_UNDEFINED}).value, "");
    EXPECT_EQ(call(loop, {num(5)}).value, "");  // a number has nothing enumerable along its prototypes
}

TEST_F(InterpEnum, APropertyDeletedDuringTheLoopIsNotVisitedAfterwards) {
    Block b;
    uint32_t loop = for_in(b, true);
    Code obj;  // {a: 1, b: 2, c: 3}
    obj.op(op::pushstring, b.string("a")).op(op::pushbyte, 1).op(op::pushstring, b.string("b")).op(op::pushbyte, 2)
        .op(op::pushstring, b.string("c")).op(op::pushbyte, 3).op(op::newobject, 3).op(op::returnvalue);
    uint32_t make = fn(b, obj, 8);
    load_ok(b);
    // Whichever comes first, "a" deletes a property: a deleted one that follows is skipped, one already
    // visited stays in the text.
    for (const char *victim : {"b", "c"}) {
        As3Outcome o = call(make);
        std::string text = call(loop, {o.result, AS3_UNDEFINED, AS3_UNDEFINED, AS3_UNDEFINED, str(victim)}).value;
        size_t at_a = text.find("a=1;"), at_victim = text.find(std::string(victim) + "=");
        ASSERT_NE(at_a, std::string::npos) << text;
        if (at_victim != std::string::npos) {
            EXPECT_LT(at_victim, at_a) << text;
        }
    }
}

TEST_F(InterpEnum, IndexRulesOfHasnextNextnameAndNextvalue) {
    Block b;
    // hasnext(o, i) for o = {x: 1}: the first index, then none after it
    Code first;
    first.op(op::getlocal_1).op(op::getlocal_2).op(op::hasnext).op(op::returnvalue);
    uint32_t hasnext = fnp(b, first, 2);
    Code obj;
    obj.op(op::pushstring, b.string("x")).op(op::pushbyte, 1).op(op::newobject, 1).op(op::returnvalue);
    uint32_t make = fn(b, obj);
    Code name;
    name.op(op::getlocal_1).op(op::getlocal_2).op(op::nextname).op(op::returnvalue);
    uint32_t nextname = fnp(b, name, 2);
    Code value;
    value.op(op::getlocal_1).op(op::getlocal_2).op(op::nextvalue).op(op::returnvalue);
    uint32_t nextvalue = fnp(b, value, 2);
    Code bad;
    bad.op(op::pushnull).op(op::setlocal_1).op(op::pushstring, b.string("x")).op(op::setlocal_2)
        .op(op::hasnext2, 1, 2).op(op::returnvalue);
    uint32_t bad_index = fnp(b, bad, 2);
    load_ok(b);
    As3Value *o = as3vm_handle_alloc(vm, call(make).result, 0);
    As3Outcome index = call(hasnext, {*o, num(0)});
    ASSERT_EQ(index.error, "");
    ASSERT_TRUE(as3_is_small_int(index.result));
    int32_t i = as3_small_int(index.result);
    EXPECT_GT(i, 0);
    EXPECT_EQ(call(hasnext, {*o, num(i)}).value, "0");
    EXPECT_EQ(call(nextname, {*o, num(i)}).value, "x");
    EXPECT_EQ(call(nextvalue, {*o, num(i)}).value, "1");
    EXPECT_EQ(call(nextname, {*o, num(0)}).value, "null");
    EXPECT_EQ(call(nextvalue, {*o, num(100000)}).value, "undefined");
    EXPECT_EQ(call(nextname, {*o, str("1")}).error, "TypeError");
    EXPECT_EQ(call(hasnext, {*o, num(0.5)}).error, "VerifyError");
    EXPECT_EQ(call(bad_index).error, "VerifyError");
}
