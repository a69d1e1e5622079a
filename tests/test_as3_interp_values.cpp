// Value instructions on assembled bodies: arithmetic on the int fast paths and their overflow into
// Number, the conversions and coercions, comparisons and equalities, type tests and typeof, with the
// errors and context texts of each.
#include "as3_interp_support.h"
#include "as3_test_vm.h"
#include "as3vm_gc.h"
#include "as3vm_imp_array.h"
#include "as3vm_opcodes.h"
#include "swf_as3vm_registry.h"

#include <algorithm>

using namespace abc;

namespace {

struct BinaryCase {
    uint8_t opcode;
    const char *a, *b;
    const char *expected;  // a description, or "!" followed by the error class
};

class InterpValues : public As3InterpTest {
protected:
    void run_binary(const std::vector<BinaryCase> &cases) {
        Block b;
        std::vector<uint32_t> methods;
        for (const BinaryCase &c : cases) methods.push_back(binary(b, c.opcode));
        load_ok(b);
        for (size_t i = 0; i < cases.size(); i++) {
            const BinaryCase &c = cases[i];
            SCOPED_TRACE(std::string(as3vm_opcode_name(c.opcode)) + " " + c.a + " " + c.b);
            As3Outcome o = call(methods[i], {val(c.a), val(c.b)});
            if (c.expected[0] == '!') {
                EXPECT_EQ(o.error, c.expected + 1);
            } else {
                EXPECT_EQ(o.error, "");
                EXPECT_EQ(o.value, c.expected);
            }
        }
    }
};

}  // namespace

// The interpreter's object test is one test: every word 4k + 1 (k >= 1) whose address lies below 2^62 is
// an object, and no other word is: small integers, names, the reserved immediates and the none name 1.
TEST_F(InterpValues, TheObjectTestOfValueWordsTakesEveryObjectAndNothingElse) {
    struct WordCase {
        As3Value word;
        int32_t object;
    };
    const WordCase cases[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 0}, {9, 1}, {11, 0},
        {as3_from_small_int(AS3_SMALL_INT_MIN), 0}, {as3_from_small_int(AS3_SMALL_INT_MAX), 0},
        {AS3_NULL, 1}, {AS3_UNDEFINED, 1}, {AS3_NAN, 1}, {lumo_box_number(vm, 1.5), 1}, {val("'text'"), 1},
        {((As3Value)1 << 47) + 1, 1}, {((As3Value)1 << 62) - 3, 1}, {((As3Value)1 << 62) - 1, 0},
        {((As3Value)1 << 62) - 2, 0}, {~(As3Value)0, 0}, {~(As3Value)0 - 1, 0}, {(As3Value)1 << 63, 0}};
    for (const WordCase &c : cases) {
        EXPECT_EQ(as3_is_object_word(c.word), c.object) << std::hex << c.word;
        EXPECT_EQ(as3_is_object(c.word), c.object) << std::hex << c.word;
    }
    // Below 2^62 the two tests agree word for word.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 100000; i++) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        for (As3Value w : {x >> 2, x >> 40, x & 0xFF})
            ASSERT_EQ(as3_is_object_word(w), as3_is_object(w)) << std::hex << w;
    }
}

TEST_F(InterpValues, AdditionTakesTheIntPathThenNumbersThenConcatenation) {
    run_binary({
        {op::add, "1", "2", "3"},
        {op::add, "-5", "3", "-2"},
        {op::add, "1073741823", "1", "1073741824"},
        {op::add, "2147483647", "1", "2147483648"},    // no 32-bit wrap-around
        {op::add, "4294967295", "1", "4294967296"},    // past the small integers: a Number
        {op::add, "-2147483648", "-2147483648", "-4294967296"},
        {op::add, "1.5", "1.5", "3"},
        {op::add, "-0", "-0", "-0"},                   // two numbers keep the sign of zero
        {op::add, "1.5", "'a'", "1.5a"},
        {op::add, "'a'", "null", "anull"},
        {op::add, "'x'", "undefined", "xundefined"},
        {op::add, "true", "1", "2"},
        {op::add, "null", "1", "1"},
        {op::add, "undefined", "1", "NaN"},
        {op::add, "'1'", "2", "12"},
    });
}

TEST_F(InterpValues, ArithmeticFollowsTheResultRulesOfEachOperator) {
    run_binary({
        {op::subtract, "5", "7", "-2"},
        {op::subtract, "1.5", "'1'", "0.5"},
        {op::subtract, "-1073741824", "1", "-1073741825"},
        {op::subtract, "-2147483648", "4294967295", "-6442450943"},
        {op::multiply, "100000", "100000", "10000000000"},
        {op::multiply, "-1", "0", "0"},                // two small integers: the double made a value, -0 lost
        {op::multiply, "-1.5", "0", "-0"},             // after ToNumber: a Number, -0 kept
        {op::multiply, "-1073741824", "0", "0"},
        {op::multiply, "-1073741825", "0", "-0"},      // integers past the 31-bit range keep it too
        {op::multiply, "0", "-2147483648", "-0"},
        {op::multiply, "4294967295", "0", "0"},
        {op::multiply, "4294967295", "4294967295", "18446744065119617000"},
        {op::multiply, "'3'", "'4'", "12"},
        {op::divide, "7", "2", "3.5"},
        {op::divide, "0", "-5", "0"},
        {op::divide, "1", "0", "Infinity"},
        {op::divide, "-1", "0", "-Infinity"},
        {op::divide, "'9'", "3", "3"},
        {op::modulo, "7", "0", "NaN"},
        {op::modulo, "-7", "2", "-1"},
        {op::modulo, "-4", "2", "0"},
        {op::modulo, "-2147483648", "2", "-0"},        // past the 31-bit range, as fmod gives it
        {op::modulo, "-1073741824", "2", "0"},
        {op::modulo, "4294967295", "2", "1"},
        {op::modulo, "-2147483647", "4294967295", "-2147483647"},
        {op::modulo, "5.5", "2", "1.5"},
        {op::modulo, "-4.5", "1.5", "-0"},
        {op::modulo, "5", "NaN", "NaN"},
        {op::modulo, "5.5", "0", "NaN"},
    });
}

TEST_F(InterpValues, IntegerOperatorsWorkOn32BitsAndShiftsByTheLowFiveBits) {
    run_binary({
        {op::multiply_i, "100000", "100000", "1410065408"},
        {op::add_i, "2147483647", "1", "-2147483648"},
        {op::add_i, "4294967296", "5", "5"},           // each operand reduced modulo 2^32 first
        {op::add_i, "'7'", "1.9", "8"},
        {op::subtract_i, "-2147483648", "1", "2147483647"},
        {op::lshift, "1", "31", "-2147483648"},
        {op::lshift, "1", "33", "2"},
        {op::rshift, "-16", "2", "-4"},
        {op::rshift, "-16", "34", "-4"},
        {op::urshift, "-1", "0", "4294967295"},
        {op::urshift, "-1", "1", "2147483647"},
        {op::urshift, "-16", "28", "15"},
        {op::bitand_, "240", "60", "48"},
        {op::bitor_, "240", "15", "255"},
        {op::bitxor, "255", "15", "240"},
        {op::bitand_, "'12'", "NaN", "0"},
        {op::bitor_, "4294967295", "0", "-1"},
        {op::bitxor, "-1", "2147483648", "2147483647"},
        {op::multiply_i, "4294967295", "4294967295", "1"},
        {op::rshift, "4294967295", "4", "-1"},
        {op::urshift, "4294967295", "28", "15"},
    });
}

TEST_F(InterpValues, ComparisonsAndEqualities) {
    run_binary({
        {op::equals, "1", "'1'", "true"},
        {op::equals, "null", "undefined", "true"},
        {op::equals, "NaN", "NaN", "false"},
        {op::equals, "true", "1", "true"},
        {op::equals, "'a'", "'b'", "false"},
        {op::strictequals, "1", "1", "true"},
        {op::strictequals, "1", "'1'", "false"},
        {op::strictequals, "NaN", "NaN", "false"},
        {op::strictequals, "'ab'", "'ab'", "true"},
        {op::strictequals, "1.5", "1.5", "true"},
        {op::strictequals, "null", "undefined", "false"},
        {op::lessthan, "1", "2", "true"},
        {op::lessthan, "2", "1", "false"},
        {op::lessthan, "NaN", "1", "false"},
        {op::lessthan, "1", "NaN", "false"},
        {op::lessthan, "'a'", "'b'", "true"},
        {op::lessthan, "'10'", "9", "false"},
        {op::lessequals, "2", "2", "true"},
        {op::lessequals, "NaN", "2", "false"},
        {op::greaterthan, "3", "2", "true"},
        {op::greaterthan, "2.5", "'2'", "true"},
        {op::greaterequals, "NaN", "NaN", "false"},
        {op::greaterequals, "2", "3", "false"},
        {op::greaterequals, "'b'", "'a'", "true"},
    });
}

TEST_F(InterpValues, UnaryArithmeticAndConversions) {
    struct Case {
        uint8_t opcode;
        const char *a;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {op::negate, "0", "-0"},
        {op::negate, "5", "-5"},
        {op::negate, "-1073741824", "1073741824"},
        {op::negate, "4294967295", "-4294967295"},
        {op::negate, "-2147483648", "2147483648"},
        {op::negate, "'2'", "-2"},
        {op::negate, "-0", "0"},
        {op::negate_i, "0", "0"},
        {op::negate_i, "-2147483648", "-2147483648"},
        {op::increment, "1.5", "2.5"},
        {op::increment, "1073741823", "1073741824"},
        {op::increment, "4294967295", "4294967296"},
        {op::decrement, "-2147483648", "-2147483649"},
        {op::increment, "'x'", "NaN"},
        {op::decrement, "undefined", "NaN"},
        {op::decrement, "null", "-1"},
        {op::increment_i, "2147483647", "-2147483648"},
        {op::decrement_i, "-2147483648", "2147483647"},
        {op::increment_i, "1.9", "2"},
        {op::increment_i, "4294967295", "0"},
        {op::negate_i, "2147483648", "-2147483648"},
        {op::bitnot, "4294967295", "0"},
        {op::bitnot, "0", "-1"},
        {op::bitnot, "'5'", "-6"},
        {op::not_, "0", "true"},
        {op::not_, "''", "true"},
        {op::not_, "'0'", "false"},
        {op::not_, "NaN", "true"},
        {op::convert_i, "'12.7'", "12"},
        {op::convert_i, "-3.9", "-3"},
        {op::convert_i, "4294967295", "-1"},
        {op::convert_i, "NaN", "0"},
        {op::convert_u, "-1", "4294967295"},
        {op::convert_u, "4294967295", "4294967295"},
        {op::convert_u, "-2147483648", "2147483648"},
        {op::convert_i, "2147483648", "-2147483648"},
        {op::convert_i, "-2147483648", "-2147483648"},
        {op::convert_i, "1e10", "1410065408"},
        {op::convert_i, "-1e10", "-1410065408"},
        {op::convert_u, "1e10", "1410065408"},
        {op::convert_i, "1e20", "1661992960"},
        {op::convert_u, "'7'", "7"},
        {op::convert_d, "'0x10'", "16"},
        {op::convert_d, "' 2.5 '", "2.5"},
        {op::convert_d, "'px'", "NaN"},
        {op::convert_d, "null", "0"},
        {op::convert_d, "undefined", "NaN"},
        {op::convert_s, "1.5", "1.5"},
        {op::convert_s, "null", "null"},
        {op::convert_s, "undefined", "undefined"},
        {op::convert_s, "-0", "0"},
        {op::coerce_s, "null", "null"},
        {op::coerce_s, "undefined", "null"},
        {op::coerce_s, "12", "12"},
        {op::convert_b, "''", "false"},
        {op::convert_b, "'false'", "true"},
        {op::convert_b, "-0", "false"},
        {op::convert_o, "5", "5"},
        {op::esc_xelem, "3", "3"},
        {op::esc_xattr, "'<'", "<"},
    };
    Block b;
    std::vector<uint32_t> methods;
    for (const Case &c : cases) methods.push_back(unary(b, c.opcode));
    load_ok(b);
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(std::string(as3vm_opcode_name(cases[i].opcode)) + " " + cases[i].a);
        As3Outcome o = call(methods[i], {val(cases[i].a)});
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.value, cases[i].expected);
    }
}

TEST_F(InterpValues, ConversionsOfMissingValuesRaiseWithTheirContext) {
    Block b;
    uint32_t to_object = unary(b, op::convert_o);
    uint32_t filter = unary(b, op::checkfilter);
    load_ok(b);
    As3Outcome o = call(to_object, {AS3_NULL});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("converting to Object", 0), 0u) << o.context;
    o = call(to_object, {AS3_UNDEFINED});
    EXPECT_EQ(o.error, "TypeError");
    o = call(filter, {num(1)});
    EXPECT_EQ(o.error, "TypeError");
}

TEST_F(InterpValues, AnOperandWhoseValueOfThrowsMakesTheOperatorRaiseItsOwnError) {
    // { valueOf: function () { throw "boom" } } - the thrown String does not reach the caller.
    Block b;
    Code thrower;
    thrower.op(op::pushstring, b.string("boom")).op(op::throw_);
    uint32_t f = fn(b, thrower);
    Code make;
    make.op(op::pushstring, b.string("valueOf")).op(op::newfunction, f).op(op::newobject, 1).op(op::returnvalue);
    uint32_t maker = fn(b, make);
    uint32_t sub = binary(b, op::subtract);
    uint32_t add_i = binary(b, op::add_i);
    load_ok(b);
    As3Outcome made = call(maker);
    ASSERT_EQ(made.error, "");
    As3Outcome o = call(sub, {made.result, num(1)});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("in '-' (subtraction)", 0), 0u) << o.context;
    // add_i raises without a context text of its own: the pending one is kept.
    made = call(maker);
    o = call(add_i, {num(1), made.result});
    EXPECT_EQ(o.error, "TypeError");
}

TEST_F(InterpValues, TypeofNamesEveryKindOfValue) {
    Block b;
    uint32_t t = unary(b, op::typeof_);
    Code fcode;
    fcode.op(op::returnvoid);
    uint32_t inner = fn(b, fcode);
    Code make_fn;
    make_fn.op(op::newfunction, inner).op(op::typeof_).op(op::returnvalue);
    uint32_t of_function = fn(b, make_fn);
    Code make_obj;
    make_obj.op(op::newobject, 0).op(op::typeof_).op(op::returnvalue);
    uint32_t of_object = fn(b, make_obj);
    Code class_obj;
    class_obj.op(op::getlex, b.public_qname("Object")).op(op::typeof_).op(op::returnvalue);
    uint32_t of_class = fn(b, class_obj);
    load_ok(b);
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"1", "number"},     {"1.5", "number"},  {"'s'", "string"},  {"true", "boolean"},
        {"null", "object"},  {"undefined", "undefined"},
    };
    for (const auto &c : cases) EXPECT_EQ(call(t, {val(c.first)}).value, c.second) << c.first;
    EXPECT_EQ(call(of_function).value, "function");
    EXPECT_EQ(call(of_object).value, "object");
    EXPECT_EQ(call(of_class).value, "object");
}

TEST_F(InterpValues, TypeTestsWithResolvedAndLateTypes) {
    Block b;
    uint32_t int_name = b.public_qname("int");
    uint32_t string_name = b.public_qname("String");
    uint32_t missing = b.public_qname("NoSuchClass");
    uint32_t trace_name = b.public_qname("trace");
    auto typed = [&](uint8_t opcode, uint32_t type) {
        Code c;
        c.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_1).op(opcode, type).op(op::returnvalue);
        return fnp(b, c, 1);
    };
    auto late = [&](uint8_t opcode) {
        Code c;
        c.op(op::getlocal_1).op(op::getlocal_2).op(opcode).op(op::returnvalue);
        return fnp(b, c, 2);
    };
    uint32_t is_int = typed(op::istype, int_name), as_string = typed(op::astype, string_name);
    uint32_t coerce_int = typed(op::coerce, int_name), coerce_string = typed(op::coerce, string_name);
    uint32_t is_missing = typed(op::istype, missing), coerce_missing = typed(op::coerce, missing);
    uint32_t coerce_non_class = typed(op::coerce, trace_name);
    uint32_t is_late = late(op::istypelate), as_late = late(op::astypelate), instance_of = late(op::instanceof);
    load_ok(b);
    EXPECT_EQ(call(is_int, {num(3)}).value, "true");
    EXPECT_EQ(call(is_int, {num(3.5)}).value, "false");
    EXPECT_EQ(call(is_int, {str("3")}).value, "false");
    EXPECT_EQ(call(as_string, {str("x")}).value, "x");
    EXPECT_EQ(call(as_string, {num(1)}).value, "null");
    EXPECT_EQ(call(coerce_int, {str("12")}).value, "12");
    EXPECT_EQ(call(coerce_int, {AS3_UNDEFINED}).value, "0");
    EXPECT_EQ(call(coerce_string, {AS3_UNDEFINED}).value, "null");
    EXPECT_EQ(call(coerce_string, {num(2.5)}).value, "2.5");
    As3Outcome o = call(is_missing, {num(1)});
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("istype couldn't find classname NoSuchClass", 0), 0u) << o.context;
    o = call(coerce_missing, {num(1)});
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("couldn't find classname NoSuchClass", 0), 0u) << o.context;
    o = call(coerce_non_class, {num(1)});
    EXPECT_EQ(o.error, "ReferenceError");
    EXPECT_EQ(o.context.rfind("got a non-class for trace", 0), 0u) << o.context;

    As3Value int_class = vm->core_classes[AS3_CORE_INT]->class_object;
    As3Value number_class = vm->core_classes[AS3_CORE_NUMBER]->class_object;
    EXPECT_EQ(call(is_late, {num(4), int_class}).value, "true");
    EXPECT_EQ(call(as_late, {num(4.5), int_class}).value, "null");
    EXPECT_EQ(call(as_late, {num(4.5), number_class}).value, "4.5");
    EXPECT_EQ(call(instance_of, {num(4), int_class}).value, "false");  // int and uint never match
    EXPECT_EQ(call(instance_of, {num(4), number_class}).value, "true");
    o = call(is_late, {num(4), num(1)});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("non-class in 'is' of dynamic type", 0), 0u) << o.context;
    o = call(as_late, {num(4), num(1)});
    EXPECT_EQ(o.context.rfind("'as' value was not a class", 0), 0u) << o.context;
    o = call(instance_of, {num(4), AS3_NULL});
    EXPECT_EQ(o.context.rfind("not class in 'instanceof'", 0), 0u) << o.context;
}

TEST_F(InterpValues, ACoercionThatFailsNamesTheClass) {
    Block b;
    uint32_t array_name = b.public_qname("Array");
    Code c;
    c.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_1).op(op::coerce, array_name).op(op::returnvalue);
    uint32_t m = fnp(b, c, 1);
    load_ok(b);
    As3Outcome o = call(m, {str("x")});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(o.context.rfind("coercing to Array", 0), 0u) << o.context;
    EXPECT_EQ(call(m, {AS3_UNDEFINED}).value, "null");
}

namespace {
std::string g_traced;
void record_trace(void *, Lumo *, const char *text, int32_t bytes) { g_traced.append(text, (size_t)bytes).push_back('\n'); }
}  // namespace

// A function and a method closure are objects: they convert through their toString (Object's, "function
// Function() {}") under either hint, in String(f), in concatenation, in trace and, as that text, to NaN.
TEST_F(InterpValues, FunctionsAndMethodClosuresConvertThroughTheirToString) {
    Block b;
    Code empty;
    empty.op(op::returnvoid);
    uint32_t inner = fn(b, empty);
    uint32_t trace = b.public_qname("trace");
    auto function = [&](Code &c) { c.op(op::newfunction, inner); };
    auto closure = [&](Code &c) { c.op(op::getlex, b.public_qname("Math")).op(op::getproperty, b.public_qname("abs")); };
    std::vector<uint32_t> methods;
    for (auto make : {std::function<void(Code &)>(function), std::function<void(Code &)>(closure)}) {
        Code to_string;  // String(f)
        to_string.op(op::getlocal_0).op(op::pushscope).op(op::getlex, b.public_qname("String")).op(op::pushnull);
        make(to_string);
        to_string.op(op::call, 1).op(op::returnvalue);
        Code concatenated;  // "" + f
        concatenated.op(op::pushstring, b.string(""));
        make(concatenated);
        concatenated.op(op::add).op(op::returnvalue);
        Code to_number;  // convert_d: the Number hint asks valueOf first, which gives the function itself
        make(to_number);
        to_number.op(op::convert_d).op(op::returnvalue);
        Code converted;  // convert_s
        make(converted);
        converted.op(op::convert_s).op(op::returnvalue);
        Code traced;  // trace(f)
        traced.op(op::getlocal_0).op(op::pushscope).op(op::findpropstrict, trace);
        make(traced);
        traced.op(op::callpropvoid, trace, 1).op(op::returnvoid);
        for (Code *c : {&to_string, &concatenated, &to_number, &converted, &traced}) methods.push_back(fn(b, *c));
    }
    load_ok(b);
    LumoSetTraceCallbackUTF8(record_trace, nullptr);
    const char *text = "function Function() {}";
    for (size_t i = 0; i < methods.size(); i += 5) {
        SCOPED_TRACE(i == 0 ? "function" : "method closure");
        for (size_t k = 0; k < 4; k++) {
            As3Outcome o = call(methods[i + k]);
            EXPECT_EQ(o.error, "") << k << " " << o.context;
            EXPECT_EQ(o.value, k == 2 ? "NaN" : text) << k;
        }
        g_traced.clear();
        EXPECT_EQ(call(methods[i + 4]).error, "");
        EXPECT_EQ(g_traced, std::string(text) + "\n");
    }
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
}

// A Number result stored by the register store right after it (setlocal and its short forms, after a
// chain of arithmetic or a Number conversion) holds what the instructions give apart (a dup and pop
// between them): the same value and the same form, small integer or Number, for -0, NaN, the infinities,
// integral quotients and the zero products that keep their sign.
TEST_F(InterpValues, ANumberResultStoredInARegisterAtOnceIsWhatItIsApart) {
    Block b;
    const uint8_t operations[] = {op::add, op::subtract, op::multiply, op::divide};
    struct Form { const char *name; bool chained, converted; };
    const Form forms[] = {{"plain", false, false}, {"chained", true, false}, {"converted", false, true}};
    struct Site { uint32_t fused, apart; std::string name; };
    std::vector<Site> sites;
    for (uint8_t operation : operations)
        for (const Form &form : forms)
            for (uint32_t reg : {3u, 4u}) {  // setlocal_3, setlocal 4
                Site s{0, 0, std::string(as3vm_opcode_name(operation)) + " " + form.name + " r" + std::to_string(reg)};
                for (int apart = 0; apart < 2; apart++) {
                    Code c;  // r = a OP b (then OP c when chained); answer r
                    c.op(op::getlocal_1).op(op::getlocal_2).op(operation);
                    if (form.chained) c.op(op::getlocal_3).op(op::multiply);
                    if (form.converted) c.op(op::convert_d);
                    if (apart) c.op(op::dup).op(op::pop);
                    if (reg == 3) c.op(op::setlocal_3).op(op::getlocal_3);
                    else c.op(op::setlocal, reg).op(op::getlocal, reg);
                    c.op(op::returnvalue);
                    (apart ? s.apart : s.fused) = fnp(b, c, 3, 1);
                }
                sites.push_back(s);
            }
    load_ok(b);
    const char *pairs[][2] = {{"1.5", "2"},  {"-1.5", "0"},  {"0", "-0"},     {"NaN", "1"},         {"1", "0"},
                              {"-1", "0"},   {"6", "3"},     {"7", "2"},      {"1e308", "1e308"},   {"2147483647", "2.5"},
                              {"4294967295.5", "0.5"}, {"-0", "-0"}, {"3", "'4'"}, {"undefined", "1"}};
    for (const Site &s : sites)
        for (const auto &p : pairs)
            for (const char *third : {"1", "-0.5", "0"}) {
                As3Outcome fused = call(s.fused, {val(p[0]), val(p[1]), val(third)});
                As3Outcome apart = call(s.apart, {val(p[0]), val(p[1]), val(third)});
                std::string what = s.name + " of " + p[0] + ", " + p[1] + ", " + third;
                EXPECT_EQ(fused.error, apart.error) << what;
                EXPECT_EQ(fused.value, apart.value) << what;
                EXPECT_EQ(as3_is_small_int(fused.result), as3_is_small_int(apart.result)) << what;
            }
    // The values themselves, for a few: 6 / 3 is the small integer 2; -1.5 * 0 keeps its sign.
    As3Outcome quotient = call(sites[3 * 6].fused, {val("6"), val("3"), val("1")});
    EXPECT_EQ(quotient.value, "2");
    EXPECT_TRUE(as3_is_small_int(quotient.result));
    EXPECT_EQ(call(sites[2 * 6].fused, {val("-1.5"), val("0"), val("1")}).value, "-0");
    EXPECT_EQ(call(sites[2 * 6 + 2].fused, {val("1.5"), val("2"), val("-0.5")}).value, "-1.5");
}

namespace {

// Values for the fused operand paths: val's spellings, "#N" for a Number object holding the integer N, and
// "obj" for an object whose valueOf answers 5 (made afresh for each call by the block's maker method).
class InterpFusedOperands : public InterpValues {
protected:
    uint32_t value_of_maker(Block &b) {
        Code five;
        five.op(op::pushbyte, 5).op(op::returnvalue);
        uint32_t f = fn(b, five);
        Code make;
        make.op(op::pushstring, b.string("valueOf")).op(op::newfunction, f).op(op::newobject, 1).op(op::returnvalue);
        return fn(b, make);
    }
    As3Value arg(const char *spec, uint32_t maker) {
        if (std::string(spec) == "obj") return call(maker).result;
        if (spec[0] == '#') return as3vm_make_static_number(vm, std::strtod(spec + 1, nullptr));
        return val(spec);
    }
    // The arguments, the object (at most one, as only the last result stays rooted) made last.
    std::vector<As3Value> args_of(const std::vector<const char *> &specs, uint32_t maker) {
        std::vector<As3Value> a;
        size_t object = specs.size();
        for (size_t i = 0; i < specs.size(); i++) {
            if (std::string(specs[i]) == "obj") object = i;
            a.push_back(object == i ? AS3_UNDEFINED : arg(specs[i], maker));
        }
        if (object < specs.size()) a[object] = arg("obj", maker);
        return a;
    }
    // A fused method and the same code with a dup and pop between the instructions it fuses.
    struct Site {
        uint32_t fused, apart;
        std::string name;
    };
    // Each site on every pair of a first and a second argument.
    void expect_sites(const std::vector<Site> &sites, uint32_t maker, const std::vector<const char *> &xs,
                      const std::vector<const char *> &ys) {
        for (const Site &s : sites)
            for (const char *x : xs)
                for (const char *y : ys) expect_same(s.fused, s.apart, maker, {x, y}, s.name + " of " + x + ", " + y);
    }
    // Runs the fused and the apart method on the same arguments and expects the same outcome and form.
    void expect_same(uint32_t fused, uint32_t apart, uint32_t maker, const std::vector<const char *> &specs,
                     const std::string &what) {
        auto is_object = [](const char *s) { return std::string(s) == "obj"; };
        if (std::count_if(specs.begin(), specs.end(), is_object) > 1) return;
        As3Outcome x = call(fused, args_of(specs, maker));
        As3Outcome y = call(apart, args_of(specs, maker));
        EXPECT_EQ(x.error, y.error) << what;
        EXPECT_EQ(x.context, y.context) << what;
        EXPECT_EQ(x.value, y.value) << what;
        EXPECT_EQ(as3_is_small_int(x.result), as3_is_small_int(y.result)) << what;
    }
};

// How a fused operand is pushed: a register (short or long form) or a constant.
enum OperandForm { REG1, REG1_LONG, REG2, BYTE3, BYTE_MINUS2, SHORT300, DOUBLE2_5, DOUBLE_INTEGRAL };
const char *const k_form_names[] = {"r1",        "getlocal 1", "r2",         "byte 3",
                                    "byte -2",   "short 300",  "double 2.5", "double 4"};

void push_operand(Block &b, Code &c, OperandForm form) {
    switch (form) {
    case REG1: c.op(op::getlocal_1); break;
    case REG1_LONG: c.op(op::getlocal, 1); break;
    case REG2: c.op(op::getlocal_2); break;
    case BYTE3: c.op(op::pushbyte, 3); break;
    case BYTE_MINUS2: c.op(op::pushbyte, 0xFE); break;
    case SHORT300: c.op(op::pushshort, 300); break;
    case DOUBLE2_5: c.op(op::pushdouble, b.double_(2.5)); break;
    case DOUBLE_INTEGRAL: c.op(op::pushdouble, b.double_(4)); break;
    }
}

const std::vector<const char *> k_operand_values = {"1.5", "2", "-3", "0", "-0", "NaN", "Infinity", "-Infinity",
                                                    "2147483647", "4294967295", "#2", "#0", "'4'", "'x'", "undefined",
                                                    "null", "true", "obj"};

}  // namespace

// Two operands pushed by registers or constants and taken at once by add, subtract, multiply or divide
// give what the instructions give apart (a dup and pop between the operands): the same value, form
// (small integer or Number), error and context, also when the result is stored in a register, chained
// into an operation on the value below or compared. One case per operation, so that runs in shards
// spread them.
class InterpFusedArithmetic : public InterpFusedOperands, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(InterpFusedArithmetic, TwoOperandsTakenByArithmeticAreWhatTheyAreApart) {
    Block b;
    uint32_t maker = value_of_maker(b);
    const std::pair<OperandForm, OperandForm> shapes[] = {
        {REG1, REG2}, {REG1_LONG, REG2}, {REG1, REG1}, {REG1, BYTE3}, {REG1, BYTE_MINUS2}, {REG1, SHORT300},
        {REG1, DOUBLE2_5}, {DOUBLE2_5, REG1}, {DOUBLE_INTEGRAL, REG2}, {REG2, DOUBLE_INTEGRAL}};
    const uint8_t operation = GetParam();
    enum Tail { ANSWERED, STORED, UNDER, CHAINED };
    const char *tail_names[] = {"answered", "stored", "under r2", "chained"};
    std::vector<Site> sites;
    for (const auto &shape : shapes)
        for (int tail = ANSWERED; tail <= CHAINED; tail++) {
            Site s{0, 0, std::string(k_form_names[shape.first]) + " " + as3vm_opcode_name(operation) + " " +
                             k_form_names[shape.second] + " " + tail_names[tail]};
            for (int apart = 0; apart < 2; apart++) {
                Code c;
                if (tail == UNDER) c.op(op::getlocal_2);
                push_operand(b, c, shape.first);
                if (apart) c.op(op::dup).op(op::pop);
                push_operand(b, c, shape.second);
                c.op(operation);
                if (tail == STORED) c.op(op::convert_d).op(op::setlocal_3).op(op::getlocal_3);
                if (tail == UNDER) c.op(op::subtract);
                if (tail == CHAINED) c.op(op::getlocal_1).op(op::multiply).op(op::pushbyte, 0).op(op::add);
                c.op(op::returnvalue);
                (apart ? s.apart : s.fused) = fnp(b, c, 2, 1);
            }
            sites.push_back(s);
        }
    load_ok(b);
    expect_sites(sites, maker, k_operand_values, {"1.5", "2", "-0", "NaN", "#2", "'4'", "undefined", "obj"});
    // A few values of r1 and r2 answered: two small integers keep the integer forms, -0 survives a
    // Number product.
    if (operation == op::add) {
        As3Outcome sum = call(sites[0].fused, {val("2"), val("3")});
        EXPECT_EQ(sum.value, "5");
        EXPECT_TRUE(as3_is_small_int(sum.result));
    }
    if (operation == op::multiply) {
        EXPECT_EQ(call(sites[0].fused, {val("-1.5"), val("0")}).value, "-0");
    }
    if (operation == op::divide) {
        EXPECT_EQ(call(sites[0].fused, {val("7"), val("2")}).value, "3.5");
        EXPECT_EQ(call(sites[0].fused, {val("'a'"), val("2")}).value, "NaN");
    }
}

// The opcode table is built with the first machine, after gtest asks for the names.
std::string arithmetic_name(const ::testing::TestParamInfo<uint8_t> &info) {
    const char *const names[] = {"add", "subtract", "multiply", "divide"};
    return names[info.param - op::add];
}
INSTANTIATE_TEST_SUITE_P(Operations, InterpFusedArithmetic,
                         ::testing::Values(op::add, op::subtract, op::multiply, op::divide), arithmetic_name);

// Elements read by a register index (or a register plus a byte constant) and taken by a Number conversion,
// a register store or arithmetic are what the instructions give apart, whatever the receiver (an Array
// with holes and elements of every kind, a Vector, a plain object, a String, null) and the index
// (negative, out of range, past the int range, a Number, a String, undefined).
TEST_F(InterpFusedOperands, ElementsReadByARegisterIndexAreWhatTheyAreApart) {
    Block b;
    uint32_t maker = value_of_maker(b);
    uint32_t element = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    // Receivers made afresh for each call: selected by the third argument.
    auto receiver = [&](Code &c) {
        c.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_3).op(op::pushbyte, 1).branch(op::ifeq, "vector");
        c.op(op::getlocal_3).op(op::pushbyte, 2).branch(op::ifeq, "object");
        c.op(op::getlocal_3).op(op::pushbyte, 3).branch(op::ifeq, "string");
        c.op(op::getlocal_3).op(op::pushbyte, 4).branch(op::ifeq, "null");
        // [1, 2.5, -0, NaN, "7", undefined, null, , , , 5, 4294967295]
        c.op(op::pushbyte, 1).op(op::pushdouble, b.double_(2.5)).op(op::pushdouble, b.double_(-0.0)).op(op::pushnan)
            .op(op::pushstring, b.string("7")).op(op::pushundefined).op(op::pushnull).op(op::newarray, 7);
        c.op(op::dup).op(op::pushbyte, 10).op(op::pushbyte, 5).op(op::setproperty, element);
        c.op(op::dup).op(op::pushbyte, 11).op(op::pushuint, b.uint_(4294967295u)).op(op::setproperty, element);
        c.op(op::setlocal_1).branch(op::jump, "read");
        c.label("vector").op(op::getlex, b.public_qname("Vector")).op(op::getlex, b.public_qname("Number"))
            .op(op::applytype, 1).op(op::pushbyte, 3).op(op::construct, 1);
        c.op(op::dup).op(op::pushbyte, 1).op(op::pushdouble, b.double_(2.5)).op(op::setproperty, element);
        c.op(op::setlocal_1).branch(op::jump, "read");
        c.label("object").op(op::pushstring, b.string("1")).op(op::pushdouble, b.double_(1.5)).op(op::newobject, 1)
            .op(op::setlocal_1).branch(op::jump, "read");
        c.label("string").op(op::pushstring, b.string("abc")).op(op::setlocal_1).branch(op::jump, "read");
        c.label("null").op(op::pushnull).op(op::setlocal_1);
        c.label("read");
    };
    enum Index { REGISTER, PLUS_ONE, MINUS_ONE, CONSTANT };
    const char *index_names[] = {"[r2]", "[r2 + 1]", "[r2 - 1]", "[3]"};
    enum Tail { ANSWERED, CONVERTED, STORED, UNDER, OPERAND };
    const char *tail_names[] = {"answered", "converted", "stored", "under 0.5", "times r2"};
    std::vector<Site> sites;
    for (int index = REGISTER; index <= CONSTANT; index++)
        for (int tail = ANSWERED; tail <= OPERAND; tail++) {
            Site s{0, 0, std::string(index_names[index]) + " " + tail_names[tail]};
            for (int apart = 0; apart < 2; apart++) {
                Code c;
                receiver(c);
                if (tail == UNDER) c.op(op::pushdouble, b.double_(0.5));
                c.op(op::getlocal_1);
                if (apart) c.op(op::dup).op(op::pop);
                if (index == CONSTANT) c.op(op::pushbyte, 3);
                else c.op(op::getlocal_2);
                if (index == PLUS_ONE) c.op(op::pushbyte, 1).op(op::add_i);
                if (index == MINUS_ONE) c.op(op::pushbyte, 0xFF).op(op::add_i);
                c.op(op::getproperty, element);
                if (tail != ANSWERED) c.op(op::convert_d);
                if (tail == STORED) c.op(op::convert_d).op(op::setlocal, 4).op(op::getlocal, 4);
                if (tail == UNDER) c.op(op::subtract);
                if (tail == OPERAND) c.op(op::getlocal_2).op(op::multiply);
                c.op(op::returnvalue);
                (apart ? s.apart : s.fused) = fnp(b, c, 3, 1, 8, 4);
            }
            sites.push_back(s);
        }
    load_ok(b);
    const char *indices[] = {"0", "1", "2", "3", "4", "5", "6", "7", "9", "10", "11", "12", "100", "-1",
                             "2147483647", "2147483648", "4294967295", "1.5", "#1", "-0", "'1'", "NaN", "undefined"};
    const char *receivers[] = {"an Array", "a Vector", "an object", "a String", "null"};
    for (const Site &s : sites)
        for (int r = 0; r < 5; r++)
            for (const char *i : indices) {
                std::string n = std::to_string(r);
                expect_same(s.fused, s.apart, maker, {"null", i, n.c_str()},
                            s.name + " of " + receivers[r] + " at " + i);
            }
    // The elements themselves: a hole and the end read as undefined, a small integer stays one.
    EXPECT_EQ(call(sites[0].fused, {val("null"), val("8"), val("0")}).value, "undefined");
    EXPECT_EQ(call(sites[0].fused, {val("null"), val("12"), val("0")}).value, "undefined");
    EXPECT_EQ(call(sites[0].fused, {val("null"), val("1"), val("0")}).value, "2.5");
    As3Outcome five = call(sites[1].fused, {val("null"), val("10"), val("0")});
    EXPECT_EQ(five.value, "5");
    EXPECT_TRUE(as3_is_small_int(five.result));
    EXPECT_EQ(call(sites[5 + 1].fused, {val("null"), val("9"), val("0")}).value, "5");  // [r2 + 1] converted
}

// A number compared with a register or a constant by a relational branch right after them takes the side
// that the instructions apart take, NaN and -0 included, and other values go the general way: every
// branch, the operands in both orders, constants of each push form.
TEST_F(InterpFusedOperands, TwoOperandsTakenByARelationalBranchAreWhatTheyAreApart) {
    Block b;
    uint32_t maker = value_of_maker(b);
    const uint8_t branches[] = {op::iflt, op::ifle, op::ifgt, op::ifge, op::ifnlt, op::ifnle, op::ifngt, op::ifnge};
    const std::pair<OperandForm, OperandForm> shapes[] = {
        {REG1, REG2},     {REG1_LONG, REG2}, {REG1, BYTE3},     {REG1, BYTE_MINUS2},
        {REG1, SHORT300}, {REG1, DOUBLE2_5}, {DOUBLE2_5, REG1}, {REG1, DOUBLE_INTEGRAL}};
    std::vector<Site> sites;
    for (const auto &shape : shapes)
        for (uint8_t branch : branches) {
            Site s{0, 0, std::string(k_form_names[shape.first]) + " " + as3vm_opcode_name(branch) + " " +
                             k_form_names[shape.second]};
            for (int apart = 0; apart < 2; apart++) {
                Code c;  // 1 when taken, else 0
                push_operand(b, c, shape.first);
                if (apart) c.op(op::dup).op(op::pop);
                push_operand(b, c, shape.second);
                c.branch(branch, "yes").op(op::pushbyte, 0).op(op::returnvalue);
                c.label("yes").op(op::pushbyte, 1).op(op::returnvalue);
                (apart ? s.apart : s.fused) = fnp(b, c, 2);
            }
            sites.push_back(s);
        }
    load_ok(b);
    expect_sites(sites, maker, k_operand_values, {"2.5", "3", "-0", "NaN", "#3", "'3'", "undefined", "obj"});
    // NaN against a constant: every plain comparison false, every negated one true.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(call(sites[2 * 8 + i].fused, {val("NaN"), val("0")}).value, i < 4 ? "0" : "1");
    EXPECT_EQ(call(sites[5 * 8 + 2].fused, {val("2.75"), val("0")}).value, "1");   // 2.75 > 2.5
    EXPECT_EQ(call(sites[2 * 8 + 1].fused, {val("#3"), val("0")}).value, "1");     // 3 <= 3
    EXPECT_EQ(call(sites[0 * 8 + 0].fused, {val("-0"), val("0")}).value, "0");     // -0 < 0 is false
}

// A negated value and a register's old value read before an int increment of the register, each taken at
// once by the conversion, register store or arithmetic after it, are what the instructions give apart.
TEST_F(InterpFusedOperands, NegationsAndIncrementedRegistersOldValuesAreWhatTheyAreApart) {
    Block b;
    uint32_t maker = value_of_maker(b);
    enum Shape { NEGATED_STORED, NEGATED_UNDER, NEGATED_TWICE, OLD_VALUE_STORED, OLD_VALUE_UNCONVERTED };
    const char *names[] = {"-r1 stored", "r2 - -r1", "--r1 stored", "r1++ stored", "r1++ answered"};
    std::vector<Site> sites;
    for (int shape = NEGATED_STORED; shape <= OLD_VALUE_UNCONVERTED; shape++) {
        Site s{0, 0, names[shape]};
        for (int apart = 0; apart < 2; apart++) {
            Code c;
            auto gap = [&] { if (apart) c.op(op::dup).op(op::pop); };
            switch (shape) {
            case NEGATED_STORED:
                c.op(op::getlocal_1).op(op::negate);
                gap();
                c.op(op::convert_d).op(op::setlocal_3).op(op::getlocal_3);
                break;
            case NEGATED_UNDER:
                c.op(op::getlocal_2).op(op::getlocal_1).op(op::negate);
                gap();
                c.op(op::subtract);
                break;
            case NEGATED_TWICE:
                c.op(op::getlocal_1).op(op::negate);
                gap();
                c.op(op::negate).op(op::setlocal_3).op(op::getlocal_3);
                break;
            case OLD_VALUE_STORED:  // r3 = r1++ as an int; answer r3 + r1
                c.op(op::getlocal_1).op(op::inclocal_i, 1);
                gap();
                c.op(op::convert_i).op(op::setlocal, 3).op(op::getlocal_3).op(op::getlocal_1).op(op::add);
                break;
            case OLD_VALUE_UNCONVERTED:
                c.op(op::getlocal_1).op(op::inclocal_i, 1);
                gap();
                c.op(op::convert_d);
                break;
            }
            c.op(op::returnvalue);
            (apart ? s.apart : s.fused) = fnp(b, c, 2, 1);
        }
        sites.push_back(s);
    }
    load_ok(b);
    expect_sites(sites, maker, k_operand_values, {"1.5", "-0", "NaN", "'4'"});
    EXPECT_EQ(call(sites[0].fused, {val("0"), val("0")}).value, "-0");  // the negated small integer 0 is -0
    EXPECT_EQ(call(sites[3].fused, {val("2147483647"), val("0")}).value, "-1");  // the increment wraps to -2^31
}

// An element stored by a register index from a register (r1[r2] = r3) is what the instructions give apart:
// the receiver's elements after it (value and form, holes kept), the error and its context, on an Array
// young or old (indices within the length, at it, past it, negative, not integers), a Vector, a plain
// object and null, for values of every kind, the heap sound after each. A young Number stored into an old
// Array leaves an old cell of its value there, as the barrier does apart, with nothing remembered.
TEST_F(InterpFusedOperands, ElementsStoredByARegisterIndexAreWhatTheyAreApart) {
    Block b;
    uint32_t maker = value_of_maker(b);
    uint32_t element = b.multiname_of("", b.ns_set({b.ns(NsPackage, "")}), MnMultinameL);
    // Receivers by the argument: 0 [1, 2.5, , "x"] (a hole at 2), 1 a Vector of Number of 3, 2 an object.
    Code make;
    make.op(op::getlocal_0).op(op::pushscope).op(op::getlocal_1).op(op::pushbyte, 1).branch(op::ifeq, "vector");
    make.op(op::getlocal_1).op(op::pushbyte, 2).branch(op::ifeq, "object");
    make.op(op::pushbyte, 1).op(op::pushdouble, b.double_(2.5)).op(op::newarray, 2);
    make.op(op::dup).op(op::pushbyte, 3).op(op::pushstring, b.string("x")).op(op::setproperty, element);
    make.op(op::returnvalue);
    make.label("vector").op(op::getlex, b.public_qname("Vector")).op(op::getlex, b.public_qname("Number"))
        .op(op::applytype, 1).op(op::pushbyte, 3).op(op::construct, 1).op(op::returnvalue);
    make.label("object").op(op::pushstring, b.string("1")).op(op::pushdouble, b.double_(1.5)).op(op::newobject, 1)
        .op(op::returnvalue);
    uint32_t receiver = fnp(b, make, 1);
    uint32_t sites[2];
    for (int apart = 0; apart < 2; apart++) {
        Code c;
        c.op(op::getlocal_1).op(op::getlocal_2);
        if (apart) c.op(op::dup).op(op::pop);
        c.op(op::getlocal_3).op(op::setproperty, element).op(op::getlocal_1).op(op::returnvalue);
        sites[apart] = fnp(b, c, 3);
    }
    load_ok(b);
    // The receiver's elements (Arrays and Vectors: each value, its form and, when asked, whether it is
    // old), or its description.
    auto elements = [&](As3Value v, bool ages) {
        if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_ARRAY || as3_to_object(v)->words.size < AS3_ARRAY_WORDS)
            return as3_test_describe(vm, v);
        std::string out;
        for (uint32_t i = 0; i < as3_array_length(v); i++) {
            As3Value e = as3_array_elements(v)[i];
            if (e == AS3_ARRAY_HOLE) out += "hole";
            else out += as3_test_describe(vm, e) + (as3_is_small_int(e) ? "i" : "") +
                        (ages && as3_is_object(e) && (as3_to_object(e)->gc & AS3_GC_OLD) ? "o" : "");
            out += ",";
        }
        return out;
    };
    const char *indices[] = {"0", "1", "2", "3", "4", "7", "-1", "'1'", "1.5", "#1", "NaN", "undefined", "2147483647"};
    const char *values[] = {"1.5", "#2.5", "2",   "-0",        "NaN", "Infinity",
                            "4294967295", "'s'", "undefined", "null", "obj"};
    const char *receiver_names[] = {"an Array", "a Vector", "an object", "null"};
    for (int r = 0; r < 4; r++)
        for (bool old : {false, true})
            for (const char *i : indices)
                for (const char *x : values) {
                    std::string what = std::string(old ? "an old " : "a young ") + receiver_names[r] + " at " + i +
                                       " of " + x;
                    As3Outcome outcome[2];
                    std::string after[2];
                    for (int apart = 0; apart < 2; apart++) {
                        As3Value made = r == 3 ? AS3_NULL : call(receiver, {as3_from_small_int(r)}).result;
                        As3Value *held = as3vm_handle_alloc(vm, made, 0);
                        if (old) lumo_gc_tenure(vm);
                        std::vector<As3Value> args = args_of({"null", i, x}, maker);
                        // Numbers in young boxes (but for the Number objects of "#").
                        As3Value &value = args[2];
                        if (x[0] != '#' && as3_is_object(value) && as3_kind_of(value) == AS3_KIND_NUMBER)
                            value = lumo_box_number(vm, ((As3Number *)as3_to_object(value))->value);
                        args[0] = *held;
                        outcome[apart] = call(sites[apart], args);
                        after[apart] = elements(*held, false);
                        EXPECT_EQ(as3_test_heap_fault(vm), "") << what;
                        as3vm_handle_release(vm, held);
                    }
                    EXPECT_EQ(outcome[0].error, outcome[1].error) << what;
                    EXPECT_EQ(outcome[0].context, outcome[1].context) << what;
                    EXPECT_EQ(after[0], after[1]) << what;
                }
    // The stores themselves: a young Number into an old Array's element leaves an old cell of its value.
    As3Value *held = as3vm_handle_alloc(vm, call(receiver, {as3_from_small_int(0)}).result, 0);
    lumo_gc_tenure(vm);
    As3Value young = lumo_box_number(vm, 0.75);
    ASSERT_EQ(as3_to_object(young)->gc & AS3_GC_OLD, 0);
    ptrdiff_t remembered = vm->gc.remembered_top - vm->gc.remembered_start;
    ptrdiff_t logged = vm->gc.slot_log_top - vm->gc.slot_log_start;
    ASSERT_EQ(call(sites[0], {*held, val("1"), young}).error, "");
    EXPECT_EQ(elements(*held, true), "1i,0.75o,hole,xo,");
    EXPECT_EQ(vm->gc.remembered_top - vm->gc.remembered_start, remembered);
    EXPECT_EQ(vm->gc.slot_log_top - vm->gc.slot_log_start, logged);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    as3vm_handle_release(vm, held);
}
