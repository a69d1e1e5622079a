// Stack, register and scope instructions and control flow on assembled bodies: pushes and their operand
// forms, dup/swap/pop/kill, every conditional branch with the undefined comparison of NaN, lookupswitch
// bounds, the with marker, the global scope and its slots, and returns with a declared type.
#include "as3_interp_support.h"
#include "as3vm_opcodes.h"

using namespace abc;

namespace {

class InterpFlow : public As3InterpTest {
protected:
    // A method of two parameters that answers 1 when the branch is taken, else 0.
    uint32_t branch(Block &b, uint8_t opcode) {
        Code c;
        c.op(op::getlocal_1).op(op::getlocal_2).branch(opcode, "yes");
        c.op(op::pushbyte, 0).op(op::returnvalue);
        c.label("yes").op(op::pushbyte, 1).op(op::returnvalue);
        return fnp(b, c, 2);
    }
};

}  // namespace

TEST_F(InterpFlow, ConditionalBranchesTakeTheirSideForEveryComparison) {
    struct Case {
        uint8_t opcode;
        const char *a, *b;
        int taken;
    };
    const std::vector<Case> cases = {
        {op::iflt, "1", "2", 1},    {op::iflt, "2", "1", 0},    {op::iflt, "1", "1", 0},   {op::iflt, "NaN", "1", 0},
        {op::ifle, "1", "1", 1},    {op::ifle, "2", "1", 0},    {op::ifle, "NaN", "1", 0},
        {op::ifgt, "2", "1", 1},    {op::ifgt, "1", "1", 0},    {op::ifgt, "1", "NaN", 0},
        {op::ifge, "1", "1", 1},    {op::ifge, "0", "1", 0},    {op::ifge, "NaN", "NaN", 0},
        {op::ifnlt, "1", "2", 0},   {op::ifnlt, "2", "1", 1},   {op::ifnlt, "NaN", "1", 1},
        {op::ifnle, "1", "1", 0},   {op::ifnle, "2", "1", 1},   {op::ifnle, "1", "NaN", 1},
        {op::ifngt, "2", "1", 0},   {op::ifngt, "1", "2", 1},   {op::ifngt, "NaN", "1", 1},
        {op::ifnge, "1", "1", 0},   {op::ifnge, "0", "1", 1},   {op::ifnge, "NaN", "0", 1},
        {op::iflt, "1.5", "2.5", 1}, {op::iflt, "'a'", "'b'", 1}, {op::ifgt, "'10'", "9", 1},
        {op::ifeq, "1", "'1'", 1},  {op::ifeq, "null", "undefined", 1}, {op::ifeq, "NaN", "NaN", 0},
        {op::ifne, "1", "2", 1},    {op::ifne, "'a'", "'a'", 0},
        {op::ifstricteq, "1", "'1'", 0}, {op::ifstricteq, "1.5", "1.5", 1}, {op::ifstricteq, "NaN", "NaN", 0},
        {op::ifstrictne, "NaN", "NaN", 1}, {op::ifstrictne, "'x'", "'x'", 0},
    };
    Block b;
    std::vector<uint32_t> methods;
    for (const Case &c : cases) methods.push_back(branch(b, c.opcode));
    load_ok(b);
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(std::string(as3vm_opcode_name(cases[i].opcode)) + " " + cases[i].a + " " + cases[i].b);
        EXPECT_EQ(call(methods[i], {val(cases[i].a), val(cases[i].b)}).value, cases[i].taken ? "1" : "0");
    }
}

TEST_F(InterpFlow, TruthBranchesAndJumps) {
    Block b;
    Code c;
    // r = 0; if (a) r += 1; if (!a) r += 10; jump over a store of 99
    c.op(op::pushbyte, 0).op(op::setlocal_2);
    c.op(op::getlocal_1).branch(op::iffalse, "skip1").op(op::inclocal_i, 2).label("skip1");
    c.op(op::getlocal_1).branch(op::iftrue, "skip2").op(op::getlocal_2).op(op::pushbyte, 10).op(op::add).op(op::setlocal_2).label("skip2");
    c.branch(op::jump, "end").op(op::pushbyte, 99).op(op::setlocal_2);
    c.label("end").op(op::getlocal_2).op(op::returnvalue);
    uint32_t m = fnp(b, c, 1, 1);
    load_ok(b);
    EXPECT_EQ(call(m, {AS3_TRUE}).value, "1");
    EXPECT_EQ(call(m, {num(0)}).value, "10");
    EXPECT_EQ(call(m, {str("")}).value, "10");
    EXPECT_EQ(call(m, {str("0")}).value, "1");
    EXPECT_EQ(call(m, {AS3_NULL}).value, "10");
}

TEST_F(InterpFlow, LookupswitchTakesTheDefaultOutsideItsCases) {
    Block b;
    Code c;
    c.op(op::getlocal_1).lookupswitch("default", {"c0", "c1", "c2"});
    c.label("default").op(op::pushbyte, 100).op(op::returnvalue);
    c.label("c0").op(op::pushbyte, 10).op(op::returnvalue);
    c.label("c1").op(op::pushbyte, 11).op(op::returnvalue);
    c.label("c2").op(op::pushbyte, 12).op(op::returnvalue);
    uint32_t m = fnp(b, c, 1);
    load_ok(b);
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"0", "10"}, {"1", "11"}, {"2", "12"},           // the last case is count - 1
        {"3", "100"}, {"-1", "100"}, {"4294967297", "11"},  // ToInt32 reduces modulo 2^32
        {"'2'", "12"}, {"1.7", "11"}, {"NaN", "10"}, {"undefined", "10"},
    };
    for (const auto &k : cases) EXPECT_EQ(call(m, {val(k.first)}).value, k.second) << k.first;
}

TEST_F(InterpFlow, PushesAndStackShuffles) {
    Block b;
    // [pushbyte -1, pushshort -300, pushint 100000000, pushuint 4000000000, pushdouble 1.5]: each returned.
    struct Case {
        Code code;
        const char *expected;
    };
    std::vector<Case> cases;
    auto add = [&](Code c, const char *expected) { cases.push_back({c, expected}); };
    Code c;
    c.op(op::pushbyte, 0xFF).op(op::returnvalue);
    add(c, "-1");
    c = Code();
    c.op(op::pushshort, (uint32_t)(uint16_t)-300).op(op::returnvalue);
    add(c, "-300");
    c = Code();
    c.op(op::pushint, b.int_(100000000)).op(op::returnvalue);
    add(c, "100000000");
    c = Code();
    c.op(op::pushuint, b.uint_(4000000000u)).op(op::returnvalue);
    add(c, "4000000000");
    c = Code();
    c.op(op::pushdouble, b.double_(1.5)).op(op::returnvalue);
    add(c, "1.5");
    c = Code();
    c.op(op::pushnan).op(op::returnvalue);
    add(c, "NaN");
    c = Code();
    c.op(op::pushstring, b.string("text")).op(op::returnvalue);
    add(c, "text");
    c = Code();  // swap: 1 2 -> 2 1, subtract gives 1
    c.op(op::pushbyte, 1).op(op::pushbyte, 2).op(op::swap).op(op::subtract).op(op::returnvalue);
    add(c, "1");
    c = Code();  // dup: 3 -> 3 3, multiply
    c.op(op::pushbyte, 3).op(op::dup).op(op::multiply).op(op::returnvalue);
    add(c, "9");
    c = Code();  // pop leaves the lower value
    c.op(op::pushbyte, 4).op(op::pushbyte, 5).op(op::pop).op(op::returnvalue);
    add(c, "4");
    c = Code();  // dxns and dxnslate have no effect beyond their pop
    c.op(op::pushbyte, 6).op(op::dxns, b.string("urn:x")).op(op::pushnull).op(op::dxnslate).op(op::returnvalue);
    add(c, "6");
    c = Code();  // kill makes a register undefined
    c.op(op::pushbyte, 7).op(op::setlocal, 3).op(op::kill, 3).op(op::getlocal, 3).op(op::returnvalue);
    add(c, "undefined");
    c = Code();  // the four short register forms and the long ones name the same registers
    c.op(op::pushbyte, 2).op(op::setlocal_1).op(op::pushbyte, 3).op(op::setlocal, 2).op(op::getlocal, 1)
        .op(op::getlocal_2).op(op::multiply).op(op::setlocal_3).op(op::getlocal_3).op(op::returnvalue);
    add(c, "6");
    std::vector<uint32_t> methods;
    for (Case &k : cases) methods.push_back(b.method_with_body(k.code, 4, 4, 0, 0));
    load_ok(b);
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(call(methods[i]).value, cases[i].expected) << i;
}

TEST_F(InterpFlow, ScopesWithMarkerAndTheirRefusals) {
    Block b;
    uint32_t x = b.public_qname("x");
    // with (o) x: a dynamic property found through the with scope; after popscope it is not seen.
    Code c;
    c.op(op::getlocal_0).op(op::pushscope);
    c.op(op::pushstring, b.string("x")).op(op::pushbyte, 42).op(op::newobject, 1).op(op::pushwith);
    c.op(op::findpropstrict, x).op(op::getproperty, x).op(op::popscope).op(op::returnvalue);
    uint32_t with_read = fn(b, c, 6, 1, 4);
    // a second pushwith after the first is popped sets the marker again
    c = Code();
    c.op(op::pushstring, b.string("x")).op(op::pushbyte, 1).op(op::newobject, 1).op(op::pushwith).op(op::popscope);
    c.op(op::pushstring, b.string("x")).op(op::pushbyte, 2).op(op::newobject, 1).op(op::pushwith);
    c.op(op::findpropstrict, x).op(op::getproperty, x).op(op::returnvalue);
    uint32_t with_again = fn(b, c, 6, 1, 4);
    c = Code();
    c.op(op::pushnull).op(op::pushwith).op(op::returnvoid);
    uint32_t with_null = fn(b, c);
    c = Code();
    c.op(op::pushundefined).op(op::pushscope).op(op::returnvoid);
    uint32_t scope_undefined = fn(b, c);
    c = Code();  // getscopeobject counts from the first scope this method pushed
    c.op(op::pushbyte, 5).op(op::convert_o).op(op::pushscope).op(op::pushbyte, 6).op(op::pushscope)
        .op(op::getscopeobject, 0).op(op::returnvalue);
    uint32_t scope_object = fn(b, c);
    c = Code();  // a global scope with neither a captured chain nor a pushed scope does not exist
    c.op(op::getglobalscope).op(op::returnvalue);
    uint32_t no_global = fn(b, c);
    c = Code();
    c.op(op::getlocal_0).op(op::pushscope).op(op::getglobalscope).op(op::returnvalue);
    uint32_t pushed_global = fn(b, c);
    // Run on the script object, whose chain is empty: what a script's initializer sees.
    Code init;
    init.op(op::returnvoid);
    uint32_t probe = b.public_qname("probe");
    b.script(b.method_with_body(init, 1, 1, 0, 0), {Trait::slot(probe)});
    load_ok(b);
    As3Value *script = as3vm_handle_alloc(vm, as3vm_find_global_script(vm, (As3Value)(uintptr_t)as3_test_qname(vm, "probe")), 0);
    ASSERT_TRUE(as3_is_trait_object(*script));
    EXPECT_EQ(call(with_read).value, "42");
    EXPECT_EQ(call(with_again).value, "2");
    As3Outcome o = call(with_null);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("in 'with'", 0), 0u) << o.context;
    EXPECT_EQ(call(scope_undefined).error, "TypeError");
    EXPECT_EQ(call(scope_object).value, "5");
    EXPECT_EQ(call(no_global, {}, *script).error, "VerifyError");
    o = call(pushed_global, {}, *script);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.result, *script);
}

TEST_F(InterpFlow, GlobalSlotsOfTheScriptObject) {
    // A script with an int slot and a const slot; its initializer stores through the global slot forms.
    Block b;
    uint32_t counter = b.public_qname("counter"), limit = b.public_qname("limit");
    uint32_t int_type = b.public_qname("int");
    Code init;
    init.op(op::getlocal_0).op(op::pushscope);
    init.op(op::pushstring, b.string("12")).op(op::setglobalslot, 1);  // coerced to int
    init.op(op::pushbyte, 9).op(op::setglobalslot, 2);                 // a const slot stays as it is
    init.op(op::returnvoid);
    uint32_t init_m = b.method_with_body(init, 4, 1, 0, 2);
    Code read;
    read.op(op::getlex, counter).op(op::getlex, limit).op(op::add).op(op::returnvalue);
    uint32_t reader = fn(b, read);
    Code bad;
    bad.op(op::getlocal_0).op(op::pushscope).op(op::getglobalslot, 9).op(op::returnvalue);
    uint32_t bad_slot = fn(b, bad);
    b.script(init_m, {Trait::slot(counter, int_type, 1), Trait::constant(limit, 0, 2, b.int_(30), CkInt),
                      Trait::method(b.public_qname("read"), reader)});
    load_ok(b);
    EXPECT_EQ(call(reader).value, "42");
    EXPECT_EQ(call(bad_slot).error, "VerifyError");
}

TEST_F(InterpFlow, ReturnsCoerceToTheDeclaredType) {
    Block b;
    MethodInfo to_int;
    to_int.return_type = b.public_qname("int");
    Code c;
    c.op(op::pushstring, b.string("5")).op(op::returnvalue);
    uint32_t m = b.method(to_int);
    b.body(m, c, 2, 1, 0, 0);
    Code v;
    v.op(op::returnvoid);
    uint32_t vm_ = b.method(to_int);
    b.body(vm_, v, 1, 1, 0, 0);
    MethodInfo to_array;
    to_array.return_type = b.public_qname("Array");
    uint32_t bad = b.method(to_array);
    b.body(bad, c, 2, 1, 0, 0);
    load_ok(b);
    As3Outcome o = call(m);
    EXPECT_EQ(o.value, "5");
    EXPECT_TRUE(as3_is_small_int(o.result));
    EXPECT_EQ(call(vm_).value, "0");  // undefined coerced to int
    o = call(bad);
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("coercing return value", 0), 0u) << o.context;
}

// A pushed byte or a second register read compared right away, a pushed byte added right away and an
// integer conversion right after an integer operation give what the instructions give apart: each
// relational branch, negative constants, sums and differences that wrap or leave the small integer range,
// unsigned results, and operands that are no integers taking the general comparison and conversion.
TEST_F(InterpFlow, ShortIntegerSequencesActAsTheirInstructionsApart) {
    Block b;
    const uint8_t branches[] = {op::iflt, op::ifle, op::ifgt, op::ifge, op::ifnlt, op::ifnle, op::ifngt, op::ifnge};
    std::vector<uint32_t> against_two, against_minus_one;
    for (uint8_t opcode : branches)
        for (int8_t constant : {(int8_t)2, (int8_t)-1}) {
            Code c;  // 1 when (a OP constant) takes the branch
            c.op(op::getlocal_1).op(op::pushbyte, (uint8_t)constant).branch(opcode, "yes");
            c.op(op::pushbyte, 0).op(op::returnvalue);
            c.label("yes").op(op::pushbyte, 1).op(op::returnvalue);
            (constant == 2 ? against_two : against_minus_one).push_back(fnp(b, c, 1));
        }
    auto sum = [&](uint8_t opcode, int8_t constant) {
        Code c;
        c.op(op::getlocal_1).op(op::pushbyte, (uint8_t)constant).op(opcode).op(op::returnvalue);
        return fnp(b, c, 1);
    };
    uint32_t plus_one = sum(op::add_i, 1), minus_one = sum(op::subtract_i, 1), minus_minus = sum(op::subtract_i, -128);
    std::vector<uint32_t> long_reads;
    for (uint8_t opcode : branches) {
        Code c;  // 1 when (c OP b) takes the branch, both read by the long register read
        c.op(op::getlocal, 3).op(op::getlocal, 2).branch(opcode, "yes");
        c.op(op::pushbyte, 0).op(op::returnvalue);
        c.label("yes").op(op::pushbyte, 1).op(op::returnvalue);
        long_reads.push_back(fnp(b, c, 3));
    }
    auto converted = [&](uint8_t opcode) {
        Code c;  // int(a OP b)
        c.op(op::getlocal_1).op(op::getlocal_2).op(opcode).op(op::convert_i).op(op::returnvalue);
        return fnp(b, c, 2);
    };
    uint32_t add_converted = converted(op::add_i), urshift_converted = converted(op::urshift);
    Code diff;  // a - b of two registers, unconverted
    diff.op(op::getlocal_1).op(op::getlocal_2).op(op::subtract_i).op(op::returnvalue);
    uint32_t difference = fnp(b, diff, 2);
    load_ok(b);
    // Per branch in the order above: the answers for a = 1, 2, 3 against 2; NaN answers the n-forms only.
    const char *two[8] = {"100", "110", "001", "011", "011", "001", "110", "100"};
    for (int i = 0; i < 8; i++) {
        std::string got;
        for (const char *a : {"1", "2", "3"}) got += call(against_two[i], {val(a)}).value;
        EXPECT_EQ(got, two[i]) << as3vm_opcode_name(branches[i]);
        bool negated = branches[i] == op::ifnlt || branches[i] == op::ifnle || branches[i] == op::ifngt ||
                       branches[i] == op::ifnge;
        EXPECT_EQ(call(against_two[i], {val("NaN")}).value, negated ? "1" : "0") << as3vm_opcode_name(branches[i]);
        EXPECT_EQ(call(against_two[i], {val("1.5")}).value, two[i][0] == '1' ? "1" : "0");  // 1.5 sides with 1
        // -2 against -1 answers as 1 against 2.
        EXPECT_EQ(call(against_minus_one[i], {val("-2")}).value, std::string(1, two[i][0]));
        EXPECT_EQ(call(against_minus_one[i], {val("'-1'")}).value, std::string(1, two[i][1]));  // a String
    }
    for (int i = 0; i < 8; i++) {
        std::string got;
        for (const char *c : {"1", "2", "3", "NaN"}) got += call(long_reads[i], {val("0"), val("2"), val(c)}).value;
        bool negated = branches[i] == op::ifnlt || branches[i] == op::ifnle || branches[i] == op::ifngt ||
                       branches[i] == op::ifnge;
        EXPECT_EQ(got, std::string(two[i]) + (negated ? "1" : "0")) << as3vm_opcode_name(branches[i]);
    }
    // The conversion after an integer operation: the identity on small integers only.
    EXPECT_EQ(call(add_converted, {val("20"), val("22")}).value, "42");
    EXPECT_EQ(call(add_converted, {val("1073741823"), val("1073741823")}).value, "2147483646");
    EXPECT_EQ(call(add_converted, {val("2147483647"), val("1")}).value, "-2147483648");
    EXPECT_EQ(call(urshift_converted, {val("-1"), val("0")}).value, "-1");  // 4294967295 as an int
    EXPECT_EQ(call(urshift_converted, {val("-1"), val("28")}).value, "15");
    // Two registers into add_i or subtract_i: an int, a small integer.
    struct PairCase { uint32_t m; const char *a, *b, *expected; bool small; };
    const PairCase pair_cases[] = {
        {difference, "5", "7", "-2", true},
        {difference, "-1073741824", "1", "-1073741825", true},
        {difference, "1073741823", "-1073741824", "2147483647", true},
        {difference, "-1073741824", "1073741823", "-2147483647", true},
        {difference, "-2147483648", "1", "2147483647", true},  // on 32 bits
        {difference, "1.5", "1", "0", true},  // the general path
        {add_converted, "-1073741824", "-1", "-1073741825", true},
        {add_converted, "4294967295", "1", "0", true},
    };
    for (const PairCase &c : pair_cases) {
        As3Outcome o = call(c.m, {val(c.a), val(c.b)});
        EXPECT_EQ(o.value, c.expected) << c.a << " " << c.b;
        EXPECT_EQ(as3_is_small_int(o.result), c.small) << c.a << " " << c.b;
    }
    struct Case { uint32_t m; const char *a, *expected; };
    const Case cases[] = {
        {plus_one, "41", "42"},        {minus_one, "0", "-1"},         {minus_minus, "0", "128"},
        {plus_one, "1073741823", "1073741824"},
        {minus_one, "-1073741824", "-1073741825"}, {plus_one, "2147483647", "-2147483648"},
        {plus_one, "1.5", "2"},        {minus_one, "'7'", "6"},        {plus_one, "undefined", "1"},
    };
    for (const Case &c : cases) EXPECT_EQ(call(c.m, {val(c.a)}).value, c.expected) << c.a;
}

// A constant (pushbyte, pushshort, pushint) pushed onto an integer and taken right away by an int
// operation, with or without the integer conversion after it, gives what the instructions give apart,
// the constant passing through a register: every operation, constants of every push form (one of 2^26 and
// above, which is held as a Number), and left operands that are no ints.
TEST_F(InterpFlow, AConstantTakenByAnIntOperationGivesWhatTheInstructionsGiveApart) {
    Block b;
    const uint8_t operations[] = {op::add_i,  op::subtract_i, op::multiply_i, op::bitand_, op::bitor_,
                                  op::bitxor, op::lshift,     op::rshift,     op::urshift};
    struct Push { uint8_t opcode; uint32_t operand; };
    const Push pushes[] = {{op::pushbyte, 0xC8},  // -56
                           {op::pushshort, 0xFED4},  // -300
                           {op::pushint, b.int_(100000)},
                           {op::pushint, b.int_((int32_t)0xEDB88320)},
                           {op::pushuint, b.uint_(31)}};
    struct Site { uint32_t fused, apart; std::string name; };
    std::vector<Site> sites;
    for (uint8_t operation : operations)
        for (const Push &push : pushes)
            for (int convert = 0; convert < 2; convert++) {
                Site s{0, 0, std::string(as3vm_opcode_name(operation)) + " " + as3vm_opcode_name(push.opcode) +
                                 std::to_string(push.operand) + (convert ? " converted" : "")};
                for (int apart = 0; apart < 2; apart++) {
                    Code c;
                    c.op(op::getlocal_1).op(push.opcode, push.operand);
                    if (apart) c.op(op::setlocal_2).op(op::getlocal_2);
                    c.op(operation);
                    if (convert) c.op(op::convert_i);
                    c.op(op::returnvalue);
                    (apart ? s.apart : s.fused) = fnp(b, c, 2);
                }
                sites.push_back(s);
            }
    load_ok(b);
    for (const Site &s : sites)
        for (const char *a : {"0", "7", "-1", "2147483647", "-2147483648", "4294967295", "1.5", "'12'", "undefined"}) {
            As3Outcome fused = call(s.fused, {val(a), val("0")}), apart = call(s.apart, {val(a), val("0")});
            EXPECT_EQ(fused.error, apart.error) << s.name << " of " << a;
            EXPECT_EQ(fused.value, apart.value) << s.name << " of " << a;
            EXPECT_EQ(as3_is_small_int(fused.result), as3_is_small_int(apart.result)) << s.name << " of " << a;
        }
    // The results themselves, for a few: -1 >>> 31 is 1; 4294967295 & -56 is -56; int(0xEDB88320 ^ 0) is
    // negative.
    EXPECT_EQ(call(sites[8 * 10 + 4 * 2].fused, {val("-1"), val("0")}).value, "1");
    EXPECT_EQ(call(sites[3 * 10].fused, {val("4294967295"), val("0")}).value, "-56");
    EXPECT_EQ(call(sites[5 * 10 + 3 * 2 + 1].fused, {val("0"), val("0")}).value, "-306674912");
}
