// Operators: equality, less-than, concatenation, coercion, conversion and type tests.
#include <cmath>
#include <functional>
#include <vector>

#include "as3_test_classes.h"
#include "as3vm_access.h"
#include "as3vm_error.h"

namespace {

// Operands travel as functions that make them, not as finished values. A test table can then be
// built before anything is allocated, and `with_pair` decides when each operand comes to life and
// roots it at once. Each call to a maker from `num` or `str` makes its value afresh, so one table
// row can be run several times.
class As3OpsTest : public As3ClassTest {
protected:
    // Two operands made in order, the first rooted while the second is made.
    template <typename F>
    As3Value with_pair(std::function<As3Value()> a, std::function<As3Value()> b, F op) {
        // `slot` marks the root stack's top before the pushes, so `slot[0]` is the left operand
        // and `slot[1]` the right. The operator gets them read back from the root slots, not from
        // C++ locals held across the second allocation.
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, a());
        as3vm_root_push(vm, b());
        As3Value r = op(slot[0], slot[1]);
        // Resetting the top drops both operands, and anything `op` left above them. The result is
        // returned unrooted, so a caller must use it before the next allocation or root it first.
        vm->root_top = slot;
        return r;
    }
    std::function<As3Value()> num(double d) { return [this, d] { return lumo_box_number(vm, d); }; }
    // Captures the pointer, not the text, so `t` must outlive the returned function. The string
    // literals passed in this file do.
    std::function<As3Value()> str(const char *t) { return [this, t] { return as3_test_string(vm, t); }; }
    // Hands back the same value on every call and roots nothing, so it suits only values that need
    // no heap object, such as small integers, null, undefined and the Booleans.
    std::function<As3Value()> imm(As3Value v) { return [v] { return v; }; }
};

As3Value value_of_five(As3NativeCall *call) { return *call->result = as3_from_small_int(5); }
As3Value value_of_half(As3NativeCall *call) { return *call->result = lumo_box_number(call->vm, 5.5); }
// Unlike the two methods above, it leaves `call->result` unwritten and hands on what the throw
// returns. Callers see the failure as AS3_NONE, with the exception left pending.
As3Value throws(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }

TEST_F(As3OpsTest, EqualityTable) {
    struct Row {
        const char *what;
        std::function<As3Value()> a, b;
        // `loose` is the answer expected of `as3vm_equals` in both operand orders, `strict` that
        // of `as3vm_strict_equals`. "1" and 1 are loosely equal because the string converts, but
        // not strictly. A small integer 1 and a boxed 1.0 are equal both ways, since both are
        // numbers however they are stored.
        As3Value loose, strict;
    } rows[] = {
        {"null, undefined", imm(AS3_NULL), imm(AS3_UNDEFINED), AS3_TRUE, AS3_FALSE},
        {"NaN, NaN", imm(AS3_NAN), imm(AS3_NAN), AS3_FALSE, AS3_FALSE},
        {"boxed NaN, itself", num(NAN), num(NAN), AS3_FALSE, AS3_FALSE},
        {"1, true", imm(as3_from_small_int(1)), imm(AS3_TRUE), AS3_TRUE, AS3_FALSE},
        {"\"1\", 1", str("1"), imm(as3_from_small_int(1)), AS3_TRUE, AS3_FALSE},
        {"\"1.5\", 1.5", str("1.5"), num(1.5), AS3_TRUE, AS3_FALSE},
        {"1, 1.0 boxed", imm(as3_from_small_int(1)), num(1.0), AS3_TRUE, AS3_TRUE},
        {"\"ab\", \"ab\"", str("ab"), str("ab"), AS3_TRUE, AS3_TRUE},
        {"\"ab\", \"abc\"", str("ab"), str("abc"), AS3_FALSE, AS3_FALSE},
        {"false, 0", imm(AS3_FALSE), imm(0), AS3_TRUE, AS3_FALSE},
        {"null, 0", imm(AS3_NULL), imm(0), AS3_FALSE, AS3_FALSE},
        {"undefined, false", imm(AS3_UNDEFINED), imm(AS3_FALSE), AS3_FALSE, AS3_FALSE},
    };
    for (Row &r : rows) {
        EXPECT_EQ(with_pair(r.a, r.b, [&](As3Value a, As3Value b) { return as3vm_equals(vm, a, b); }), r.loose) << r.what;
        EXPECT_EQ(with_pair(r.a, r.b, [&](As3Value a, As3Value b) { return as3vm_strict_equals(a, b); }), r.strict) << r.what;
        // Swapped operands must give the same answer, which catches a conversion handled on one
        // side only.
        EXPECT_EQ(with_pair(r.b, r.a, [&](As3Value a, As3Value b) { return as3vm_equals(vm, a, b); }), r.loose) << r.what << " reversed";
    }
}

TEST_F(As3OpsTest, ObjectsConvertAgainstEveryNumber) {
    // The two `valueOf` methods differ in what they return: a small integer 5 here, a boxed 5.5
    // for `THalf`. Both forms of number thus come out of an object conversion.
    As3Class *five = as3_test_define_class(vm, "TFive", core(AS3_CORE_OBJECT), {as3_test_method(vm, "valueOf", value_of_five)});
    As3Class *half = as3_test_define_class(vm, "THalf", core(AS3_CORE_OBJECT), {as3_test_method(vm, "valueOf", value_of_half)});
    // `c` is captured by value because the inner function outlives the call to `make`. Each call
    // constructs a new instance, so `make(five)` used twice below gives two distinct objects.
    auto make = [&](As3Class *c) { return [this, c] { return lumo_construct_instance(vm, c); }; };
    auto eq = [&](As3Value a, As3Value b) { return as3vm_equals(vm, a, b); };
    EXPECT_EQ(with_pair(make(five), imm(as3_from_small_int(5)), eq), AS3_TRUE);
    EXPECT_EQ(with_pair(make(five), num(5.0), eq), AS3_TRUE);
    // A boxed Number converts the object as a small integer does.
    EXPECT_EQ(with_pair(make(half), num(5.5), eq), AS3_TRUE);
    // The object now stands on the right, so conversion must not depend on which side it is.
    EXPECT_EQ(with_pair(num(5.5), make(half), eq), AS3_TRUE);
    // Two conversions in one comparison: `valueOf` turns the object into 5, then 5 meets "5" as a
    // number meets a string.
    EXPECT_EQ(with_pair(make(five), str("5"), eq), AS3_TRUE);
    EXPECT_EQ(with_pair(make(five), make(five), eq), AS3_FALSE) << "two objects are equal only to themselves";
    // Two closures of one method on one object are == but not ===.
    As3Method *m = as3vm_new_native_method(vm, nullptr, value_of_five);
    // Three values must stay alive together, one more than `with_pair` holds, so they are rooted
    // by hand: the receiver in `slot[0]`, the two closures in `slot[1]` and `slot[2]`.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, five));
    as3vm_root_push(vm, lumo_new_method_closure(vm, slot[0], m));
    as3vm_root_push(vm, lumo_new_method_closure(vm, slot[0], m));
    EXPECT_EQ(as3vm_equals(vm, slot[1], slot[2]), AS3_TRUE);
    EXPECT_EQ(as3vm_strict_equals(slot[1], slot[2]), AS3_FALSE);
    vm->root_top = slot;
    // A throwing valueOf leaves its exception pending.
    As3Class *bad = as3_test_define_class(vm, "TThrows", core(AS3_CORE_OBJECT), {as3_test_method(vm, "valueOf", throws)});
    EXPECT_EQ(with_pair(make(bad), imm(as3_from_small_int(1)), eq), (As3Value)AS3_NONE);
    EXPECT_NE(vm->pending_exception, 0u);
    // Cleared by hand, since nothing here catches the exception and it would otherwise still be
    // pending when the test ends.
    vm->pending_exception = 0;
}

TEST_F(As3OpsTest, LessThanTable) {
    struct Row {
        std::function<As3Value()> a, b;
        // There are three possible answers: AS3_UNDEFINED means the operands have no order because
        // one of them is NaN, which undefined also becomes. Two strings compare unit by unit, so
        // "10" is less than "9" because '1' comes before '9'. Against the number 9, "10" converts
        // to 10 and the answer is false. Null counts as 0 and true as 1.
        As3Value expected;
    } rows[] = {
        {str("ab"), str("abc"), AS3_TRUE}, {str("abc"), str("abd"), AS3_TRUE}, {str("abd"), str("abc"), AS3_FALSE},
        {str("ab"), str("ab"), AS3_FALSE}, {imm(AS3_NAN), imm(as3_from_small_int(1)), AS3_UNDEFINED},
        {imm(as3_from_small_int(1)), imm(AS3_NAN), AS3_UNDEFINED}, {imm(as3_from_small_int(-2)), imm(as3_from_small_int(1)), AS3_TRUE},
        {str("10"), imm(as3_from_small_int(9)), AS3_FALSE}, {str("10"), str("9"), AS3_TRUE}, {num(0.5), imm(AS3_TRUE), AS3_TRUE},
        {imm(AS3_UNDEFINED), imm(0), AS3_UNDEFINED}, {imm(AS3_NULL), imm(as3_from_small_int(1)), AS3_TRUE},
    };
    int i = 0;
    for (Row &r : rows) EXPECT_EQ(with_pair(r.a, r.b, [&](As3Value a, As3Value b) { return as3vm_less_than(vm, a, b); }), r.expected) << i++;
}

TEST_F(As3OpsTest, ConcatenationConvertsBothSides) {
    auto cat = [&](As3Value a, As3Value b) { return as3vm_concat(vm, a, b); };
    EXPECT_EQ(as3_test_text(with_pair(str("ab"), imm(as3_from_small_int(12)), cat)), "ab12");
    EXPECT_EQ(as3_test_text(with_pair(imm(AS3_NULL), str("x"), cat)), "nullx");
    EXPECT_EQ(as3_test_text(with_pair(str(""), str(""), cat)), "");
    As3Class *five = as3_test_define_class(vm, "TFive", core(AS3_CORE_OBJECT), {as3_test_method(vm, "toString", [](As3NativeCall *c) {
                                              return *c->result = lumo_new_string_utf8z(c->vm, "five");
                                          })});
    // The instance is made inside the operand function, so the left string is already rooted when
    // the constructor allocates.
    EXPECT_EQ(as3_test_text(with_pair(str("is "), [&] { return lumo_construct_instance(vm, five); }, cat)), "is five");
    As3Class *bad = as3_test_define_class(vm, "TBad", core(AS3_CORE_OBJECT), {as3_test_method(vm, "toString", throws)});
    // The exception raised in `toString` must end the concatenation with AS3_NONE, not with a
    // partly built text.
    EXPECT_EQ(with_pair(str("a"), [&] { return lumo_construct_instance(vm, bad); }, cat), (As3Value)AS3_NONE);
    vm->pending_exception = 0;
}

// A result of 2^24 units or more is refused (the operator then raises TypeError); one unit less is made.
TEST_F(As3OpsTest, ConcatenationRefusesAResultOfTheStringLimit) {
    auto units = [&](int32_t n) {
        return [this, n] {
            // No source text is passed, only the length, so the loop below must fill in the units
            // before the block becomes a String.
            As3Value chars = lumo_new_string_data(vm, nullptr, n);
            As3Chars *c = (As3Chars *)as3_to_object(chars);
            for (int32_t i = 0; i < n; i++) c->units[i] = 'a';
            return lumo_new_string_object(vm, chars);
        };
    };
    auto cat = [&](As3Value a, As3Value b) { return as3vm_concat(vm, a, b); };
    // With a limit of 2^24, `half` is 2^23. Two halves add up to exactly the limit and are
    // refused, while `half` plus `half - 1` gives 2^24 - 1, the longest text allowed.
    const int32_t half = AS3_STRING_LIMIT / 2;
    EXPECT_EQ(with_pair(units(half), units(half), cat), (As3Value)AS3_NONE);
    // Reaches the same limit with a single added unit, so a long left operand with a tiny right
    // one is covered too.
    EXPECT_EQ(with_pair(units(AS3_STRING_LIMIT - 1), str("b"), cat), (As3Value)AS3_NONE);
    As3Value made = with_pair(units(half), units(half - 1), cat);
    ASSERT_NE(made, (As3Value)AS3_NONE);
    int32_t length = 0;
    const lumo_char16 *text = as3vm_string_units(made, &length);
    EXPECT_EQ(length, AS3_STRING_LIMIT - 1);
    // The last unit comes from the right operand, so this shows that its copy reached the very
    // end.
    EXPECT_EQ(text[length - 1], 'a');
}

// Appending to the result of a concatenation grows a shared block in place; every String made on the way
// keeps its own text, compares, interns and orders by it, and a second append to the same String copies.
TEST_F(As3OpsTest, AppendingToAConcatenationKeepsEveryEarlierText) {
    As3Value *s = vm->root_top;
    auto cat = [&](As3Value a, const char *b) {
        // `a` is rooted while the right string is made and read back afterwards. Nothing is
        // allocated between the pop and the concatenation.
        as3vm_root_push(vm, a);
        As3Value right = as3_test_string(vm, b);
        a = as3vm_root_pop(vm);
        return as3vm_concat(vm, a, right);
    };
    as3vm_root_push(vm, as3_test_string(vm, "ab"));
    as3vm_root_push(vm, cat(s[0], "cd"));  // s[1]
    as3vm_root_push(vm, cat(s[1], "ef"));  // s[2]: a growable block
    as3vm_root_push(vm, cat(s[2], "gh"));  // s[3]: in place
    // `s[2]` covers 6 units, but the block's text now runs to 8 because of "gh". Writing "XY" at
    // unit 6 would overwrite the text of `s[3]`, so this append has to copy.
    as3vm_root_push(vm, cat(s[2], "XY"));  // s[4]: s[2] no longer ends the block's text
    // `s[3]` still ends at unit 8, where the block's text ends, so "ij" can go into units 8 and 9
    // without touching an earlier String.
    as3vm_root_push(vm, cat(s[3], "ij"));  // s[5]: in place again
    const char *texts[] = {"ab", "abcd", "abcdef", "abcdefgh", "abcdefXY", "abcdefghij"};
    for (int i = 0; i < 6; i++) EXPECT_EQ(as3_test_text(s[i]), texts[i]) << i;
    int32_t n2 = 0, n3 = 0, n4 = 0, n5 = 0;
    // The addresses are taken before the loop below interns the Strings, since an interned slice
    // reads its text from elsewhere. Equal addresses mean one shared block: `s[2]`, `s[3]` and
    // `s[5]` start at the same unit and differ only in length.
    const lumo_char16 *u2 = as3vm_string_units(s[2], &n2), *u3 = as3vm_string_units(s[3], &n3);
    const lumo_char16 *u4 = as3vm_string_units(s[4], &n4), *u5 = as3vm_string_units(s[5], &n5);
    EXPECT_EQ(u2, u3) << "the append went in place";
    EXPECT_EQ(u3, u5);
    EXPECT_NE(u2, u4) << "a second append to the same String copies";
    for (int i = 0; i < 6; i++) {
        as3vm_root_push(vm, as3_test_string(vm, texts[i]));
        As3Value fresh = as3vm_root_pop(vm);
        EXPECT_EQ(as3vm_string_equals(s[i], fresh), AS3_TRUE) << i;
        EXPECT_EQ(as3vm_equals(vm, s[i], fresh), AS3_TRUE) << i;
        EXPECT_EQ(as3vm_strict_equals(s[i], fresh), AS3_TRUE) << i;
        // A slice of a shared block and a separately made String with the same text must intern to
        // the same value.
        EXPECT_EQ(as3vm_intern_value_string(vm, s[i]), as3vm_intern_value_string(vm, fresh)) << i;
    }
    // Both texts start at the same address, so equality has to take the lengths, 6 and 8, into
    // account.
    EXPECT_EQ(as3vm_string_equals(s[2], s[3]), AS3_FALSE) << "a prefix sharing the block";
    EXPECT_EQ(as3vm_less_than(vm, s[2], s[3]), AS3_TRUE);
    EXPECT_EQ(as3vm_less_than(vm, s[3], s[2]), AS3_FALSE);
    EXPECT_EQ(as3vm_less_than(vm, s[4], s[3]), AS3_TRUE) << "X before g";
    // Interned, a slice reads the interned text; appending to it still gives the right text.
    EXPECT_EQ(as3_test_text(cat(s[3], "!")), "abcdefgh!");
    vm->root_top = s;
}

// Building a text by appends makes a new block only when the shared one is full: a few dozen blocks for
// ten thousand appends, not one each.
TEST_F(As3OpsTest, BuildingATextByAppendsMakesFewBlocks) {
    As3Value *s = vm->root_top;
    as3vm_root_push(vm, as3_test_string(vm, ""));
    as3vm_root_push(vm, as3_test_string(vm, "0123456789"));
    std::vector<const lumo_char16 *> blocks;
    for (int i = 0; i < 10000; i++) {
        // The result goes straight back into a rooted slot, so the growing text stays alive
        // through the next append while the previous String is let go.
        s[0] = as3vm_concat(vm, s[0], s[1]);
        ASSERT_NE(s[0], (As3Value)AS3_NONE);
        int32_t n = 0;
        const lumo_char16 *u = as3vm_string_units(s[0], &n);
        ASSERT_EQ(n, 10 * (i + 1));
        // Records an address only when it differs from the last one, so the list counts moves to a
        // new block. The addresses are only compared, never read through, as an old block may be
        // gone by then.
        if (blocks.empty() || blocks.back() != u) blocks.push_back(u);
    }
    // The text grows from 10 to 100,000 units. Blocks that doubled each time would need about 14
    // steps, and growth by half about 23, so 40 leaves room for either, while one block per append
    // would give 10,000.
    EXPECT_LT(blocks.size(), 40u);
    int32_t n = 0;
    const lumo_char16 *u = as3vm_string_units(s[0], &n);
    // Checks every unit against the repeating digits, for example '3' at index 23, so a unit lost
    // or damaged in a move between blocks shows up. ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (int32_t i = 0; i < n; i++) ASSERT_EQ(u[i], '0' + i % 10) << i;
    vm->root_top = s;
}

// Undefined has a different result for each target: NaN for Number, 0 for int, false for Boolean,
// null for String and Array. AS3_NONE marks a refused coercion, as with 1 to Date. Fractions are
// cut towards zero, so -3.7 becomes -3 as an int.
TEST_F(As3OpsTest, CoercionTable) {
    struct Row {
        uint32_t core;
        std::function<As3Value()> value;
        As3Value expected;  // 1: a new value checked below
    } rows[] = {
        {AS3_CORE_NUMBER, imm(AS3_UNDEFINED), AS3_NAN}, {AS3_CORE_NUMBER, imm(AS3_NULL), 0},
        {AS3_CORE_INT, imm(AS3_UNDEFINED), 0},           {AS3_CORE_UINT, imm(AS3_NULL), 0},
        {AS3_CORE_STRING, imm(AS3_UNDEFINED), AS3_NULL}, {AS3_CORE_BOOLEAN, imm(AS3_UNDEFINED), AS3_FALSE},
        {AS3_CORE_BOOLEAN, str("x"), AS3_TRUE},          {AS3_CORE_INT, str("12"), as3_from_small_int(12)},
        {AS3_CORE_INT, num(-3.7), as3_from_small_int(-3)}, {AS3_CORE_NAMESPACE, str("x"), AS3_NONE},
        {AS3_CORE_FUNCTION, imm(as3_from_small_int(1)), AS3_NONE}, {AS3_CORE_ARRAY, imm(AS3_UNDEFINED), AS3_NULL},
        {AS3_CORE_DATE, imm(as3_from_small_int(1)), AS3_NONE},
    };
    int i = 0;
    for (Row &r : rows) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, r.value());
        EXPECT_EQ(as3vm_coerce(vm, slot[0], core(r.core)), r.expected) << i++;
        vm->root_top = slot;
    }
    // Object takes everything; an Array subclass is no Array; String() keeps undefined.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, as3_from_small_int(4));
    // Coercion to Object must return the very same value, with no boxing or copying.
    EXPECT_EQ(as3vm_coerce(vm, slot[0], core(AS3_CORE_OBJECT)), slot[0]);
    As3Class *sub = as3_test_define_class(vm, "TArraySub", core(AS3_CORE_ARRAY), {as3_test_slot(vm, "extra", nullptr, AS3_UNDEFINED)});
    // Gives the subclass the array kind, so its instance cannot be told from a plain Array by kind
    // alone. The refusal below therefore has to come from its class.
    sub->type_code = AS3_KIND_ARRAY;
    as3vm_root_push(vm, lumo_new_sequence_instance(vm, sub->instance_traits, 0));
    EXPECT_EQ(as3vm_coerce(vm, slot[1], core(AS3_CORE_ARRAY)), (As3Value)AS3_NONE);
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 2, 0));
    EXPECT_EQ(as3vm_coerce(vm, slot[2], core(AS3_CORE_ARRAY)), slot[2]);
    // Conversion and coercion part here: the table above expects coercing undefined to String to
    // give null, while converting it keeps undefined.
    EXPECT_EQ(as3vm_convert(vm, AS3_UNDEFINED, core(AS3_CORE_STRING)), AS3_UNDEFINED);
    EXPECT_EQ(as3_test_text(as3vm_coerce(vm, as3_from_small_int(7), core(AS3_CORE_STRING))), "7");
    vm->root_top = slot;
}

TEST_F(As3OpsTest, TypeTestTable) {
    struct Row {
        uint32_t core;
        std::function<As3Value()> value;
        // The test goes by a number's value, not its storage: a boxed 3.0 is an int. 2147483648 is
        // one past the largest int but fits a uint, and -1 is no uint in either form. Numbers and
        // strings are not instances of Object here, though coercion to Object accepts them.
        int expected;
    } rows[] = {
        {AS3_CORE_INT, num(3.0), 1},          {AS3_CORE_INT, num(2147483648.0), 0}, {AS3_CORE_UINT, num(2147483648.0), 1},
        {AS3_CORE_UINT, imm(as3_from_small_int(-1)), 0}, {AS3_CORE_UINT, num(-1.0), 0}, {AS3_CORE_INT, num(0.5), 0},
        {AS3_CORE_NUMBER, imm(as3_from_small_int(3)), 1}, {AS3_CORE_STRING, str("s"), 1}, {AS3_CORE_BOOLEAN, imm(AS3_TRUE), 1},
        {AS3_CORE_OBJECT, imm(as3_from_small_int(3)), 0}, {AS3_CORE_OBJECT, str("s"), 0}, {AS3_CORE_NUMBER, str("3"), 0},
    };
    int i = 0;
    for (Row &r : rows) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, r.value());
        EXPECT_EQ(as3vm_istype(vm, slot[0], core(r.core)), r.expected) << i++;
        vm->root_top = slot;
    }
    // A class object is a Class and an Object, not an instance of the class it stands for.
    As3Class *point = as3_test_define_class(vm, "TPoint", core(AS3_CORE_OBJECT), {});
    EXPECT_FALSE(as3vm_istype(vm, point->class_object, point));
    EXPECT_TRUE(as3vm_istype(vm, point->class_object, core(AS3_CORE_CLASS)));
    EXPECT_TRUE(as3vm_istype(vm, point->class_object, core(AS3_CORE_OBJECT)));
    // `as3vm_is_instance` must agree with `as3vm_istype` that the class object is not one of its
    // own instances.
    EXPECT_FALSE(as3vm_is_instance(vm, point->class_object, point));
    As3Value p = lumo_construct_instance(vm, point);
    EXPECT_TRUE(as3vm_istype(vm, p, point));
    EXPECT_TRUE(as3vm_istype(vm, p, core(AS3_CORE_OBJECT)));
    // The reverse of the class object checks: an instance of `TPoint` is an Object but not a
    // Class.
    EXPECT_FALSE(as3vm_istype(vm, p, core(AS3_CORE_CLASS)));
}

}  // namespace
