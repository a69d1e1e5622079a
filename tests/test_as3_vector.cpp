// Vector natives through the native-call interface, on Vectors of int, uint, Number, String, Object and a
// class: coercion of what push, unshift and the searches take, the unenforced fixed flag, growth that
// leaves holes, the members that act as Array's (no coercion) and the class of the sequences they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as3_sequence_test.h"

// The length, pop and reverse natives are Array's; the tests below hand them Vector receivers, so
// these natives have to work on a Vector as well.
AS3_NATIVE(as3_Array_get_length);
AS3_NATIVE(as3_Array_pop);
AS3_NATIVE(as3_Array_reverse);
AS3_NATIVE(as3_Vector_set_length);
AS3_NATIVE(as3_Vector_get_fixed);
AS3_NATIVE(as3_Vector_concat);
AS3_NATIVE(as3_Vector_every);
AS3_NATIVE(as3_Vector_filter);
AS3_NATIVE(as3_Vector_forEach);
AS3_NATIVE(as3_Vector_indexOf);
AS3_NATIVE(as3_Vector_join);
AS3_NATIVE(as3_Vector_lastIndexOf);
AS3_NATIVE(as3_Vector_map);
AS3_NATIVE(as3_Vector_push);
AS3_NATIVE(as3_Vector_shift);
AS3_NATIVE(as3_Vector_slice);
AS3_NATIVE(as3_Vector_some);
AS3_NATIVE(as3_Vector_sort);
AS3_NATIVE(as3_Vector_splice);
AS3_NATIVE(as3_Vector_toString);
AS3_NATIVE(as3_Vector_unshift);

namespace {

// The elements are Args, so one braced list can mix numbers, Strings, instances and Arg::hole().
// The list is taken by value and moved on, and fixed is false unless a test passes true.
Arg vec(const char *element, std::vector<Arg> elements, bool fixed = false) {
    return as3_test_vector(element, std::move(elements), fixed);
}

// Doubles an int element.
As3Value doubler(As3NativeCall *call) {
    // The element arrives in argv[1]: map over {1, 2} is expected to give 2 and 4, which an index
    // in that place would not.
    As3Value v = call->argv[1];
    // A value that is not a small int goes back unchanged. The assignment fills call->result and
    // is also the return value, so both carry the same answer.
    return *call->result = as3_is_small_int(v) ? as3_from_small_int(2 * as3_small_int(v)) : v;
}
// Answers the String "7" (which a Vector of int stores as 7).
As3Value seven(As3NativeCall *call) { return *call->result = lumo_new_string_utf8z(call->vm, "7"); }
// Keeps odd ints.
As3Value odd(As3NativeCall *call) {
    // The small-int test has to come before as3_small_int, which && guarantees. The outcome, 0 or
    // 1, indexes the pair of boolean values: 3 & 1 picks true, 2 & 1 picks false, and a String
    // picks false.
    As3Value v = call->argv[1];
    return *call->result = as3_boolean_values[as3_is_small_int(v) && (as3_small_int(v) & 1)];
}

class As3VectorTest : public As3SequenceTest {
protected:
    // The result's class ("Array", "Vector.<int>"...) and typed elements, or "!Error".
    std::string made(As3NativeFunction native, Arg self, std::vector<Arg> args) {
        std::string out;
        // The text is built inside the callback, where inspect hands over the native's result;
        // just plain strings leave it. An empty error means that the native did not throw.
        std::string error = inspect(native, self, std::move(args), [&](As3Value r, As3Value) {
            As3Class *cls = as3vm_class_of_object(r);
            std::string name = cls == vm->core_classes[AS3_CORE_ARRAY] ? "Array" : "?";
            // A class with an element class is a Vector's and replaces the name chosen above. A
            // result that is neither a Vector nor an Array stays "?", so it cannot match an
            // expectation. The null test comes first because the class is dereferenced here.
            if (cls && cls->element_class)
                name = "Vector.<" + as3_test_text(as3_interned_value(cls->element_class->qname->name)) + ">";
            // The space is written even when there are no elements, which is why an empty Vector
            // of int is expected as "Vector.<int> " with a trailing space.
            out = name + " " + as3_test_typed_elements(r);
        });
        return error.empty() ? out : "!" + error;
    }
};

TEST_F(As3VectorTest, PushAndUnshiftCoerceToTheElementClass) {
    // The expected texts show the stored type as well as the value: 2.75 onto int is cut to int:2,
    // and -1 onto uint wraps to 2^32 - 1 = 4294967295. Null passes the Point check, while a plain
    // object does not.
    struct {
        const char *what;
        As3NativeFunction native;
        Arg self;
        std::vector<Arg> args;
        const char *expected;  // the receiver's typed elements after the call, or "!Error"
    } cases[] = {
        {"a String onto int", as3_Vector_push, vec("int", {1}), {"5"}, "int:1,int:5"},
        {"a Number onto int", as3_Vector_push, vec("int", {}), {2.75}, "int:2"},
        {"-1 onto uint", as3_Vector_push, vec("uint", {}), {-1}, "int:4294967295"},
        {"a String onto Number", as3_Vector_push, vec("Number", {}), {"1.5"}, "Number:1.5"},
        {"a number onto String", as3_Vector_push, vec("String", {}), {5}, "String:5"},
        {"anything onto Object", as3_Vector_push, vec("Object", {}), {"s", 1}, "String:s,int:1"},
        {"a Point onto Point", as3_Vector_push, vec("Point", {}), {Arg::instance("Point")}, "object:object"},
        {"null onto Point", as3_Vector_push, vec("Point", {}), {Arg(AS3_NULL)}, "null:null"},
        {"a plain object onto Point", as3_Vector_push, vec("Point", {}), {as3_test_object({})}, "!TypeError"},
        {"the second argument fails", as3_Vector_push, vec("Point", {}),
         {Arg::instance("Point"), as3_test_object({})}, "!TypeError"},
        {"unshift coerces every value", as3_Vector_unshift, vec("int", {3}), {"1", 2.5}, "int:1,int:2,int:3"},
        {"unshift refuses before changing", as3_Vector_unshift, vec("Point", {}), {as3_test_object({})}, "!TypeError"},
    };
    for (auto &c : cases) {
        std::string after;
        // The callback's second value is the receiver after the call, so this reads what the
        // native stored and not what it answered.
        std::string error = inspect(c.native, c.self, c.args, [&](As3Value, As3Value self) {
            after = as3_test_typed_elements(self);
        });
        EXPECT_EQ(error.empty() ? after : "!" + error, c.expected) << c.what;
    }
    // A refused push leaves the length as it was.
    EXPECT_EQ(call(as3_Array_get_length, vec("int", {1, 2})).text, "2");
    // slot is the top of the root stack before the push, so the Vector lands in slot[0]. Writing
    // slot back to root_top at the end drops it again and keeps the stack balanced.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, vec("Point", {Arg::instance("Point")}).make(vm));
    // The receiver is a function that reads slot[0], so the native works on the very Vector that
    // the test looks at afterwards. The first argument fits and the second does not: a length of 1
    // proves that the good one was not appended before the bad one was refused.
    Outcome o = call(as3_Vector_push, Arg(std::function<As3Value(As3Vm *)>([slot](As3Vm *) { return slot[0]; })),
                     {Arg::instance("Point"), as3_test_object({})});
    EXPECT_EQ(o.error, "TypeError");
    EXPECT_EQ(as3_array_length(slot[0]), 1u);
    vm->root_top = slot;
}

TEST_F(As3VectorTest, SearchesCoerceTheValueFirst) {
    // The optional second argument is the start index. In {1, 3, 3} a search from 2 finds the
    // second 3, and lastIndexOf from 1 in {3, 1, 3} walks down to index 0. A Vector of Object
    // leaves "3" a String, which does not equal the int 3.
    struct {
        As3NativeFunction native;
        Arg self;
        std::vector<Arg> args;
        const char *expected;
    } cases[] = {
        {as3_Vector_indexOf, vec("int", {3}), {"3"}, "0"},
        {as3_Vector_indexOf, vec("int", {1, 3, 3}), {3.0, 2}, "2"},
        {as3_Vector_indexOf, vec("Number", {1.5}), {"1.5"}, "0"},
        {as3_Vector_indexOf, vec("Object", {3}), {"3"}, "-1"},
        {as3_Vector_lastIndexOf, vec("int", {3, 1, 3}), {"3"}, "2"},
        {as3_Vector_lastIndexOf, vec("int", {3, 1, 3}), {"3", 1}, "0"},
        {as3_Vector_indexOf, vec("Point", {}), {as3_test_object({})}, "!TypeError"},
        {as3_Vector_indexOf, vec("int", {}), {}, "!TypeError"},
    };
    for (auto &c : cases) EXPECT_EQ(shown(call(c.native, c.self, c.args)), c.expected);
}

TEST_F(As3VectorTest, FixedIsNotEnforcedAndGrowthLeavesHoles) {
    EXPECT_EQ(shown(call(as3_Vector_get_fixed, vec("int", {1}, true))), "true");
    EXPECT_EQ(shown(call(as3_Vector_get_fixed, vec("int", {1}))), "false");
    // A receiver that is not a Vector is refused with a TypeError instead of answering false.
    EXPECT_EQ(call(as3_Vector_get_fixed, Arg(5)).error, "TypeError");

    std::string after;
    EXPECT_EQ(inspect(as3_Vector_set_length, vec("int", {1, 2}, true), {4},
                      [&](As3Value, As3Value self) {
                          // The flag is read from the object's extra bits after the resize, to
                          // show that growing did not clear it.
                          after = as3_test_typed_elements(self) + (as3_to_object(self)->extra & AS3_VECTOR_FIXED ? " fixed" : "");
                      }),
              "");
    EXPECT_EQ(after, "int:1,int:2,hole,hole fixed") << "a fixed Vector grows, with holes, and stays fixed";
    // Shrinking a fixed Vector is let through too; a negative length is a RangeError.
    EXPECT_EQ(shown(call(as3_Vector_set_length, vec("int", {1, 2}, true), {0})), "undefined");
    EXPECT_EQ(call(as3_Vector_set_length, vec("int", {}), {-1}).error, "RangeError");

    // Holes read as undefined through the members.
    EXPECT_EQ(shown(call(as3_Array_pop, vec("int", {1, Arg::hole()}))), "undefined");
    EXPECT_EQ(shown(call(as3_Vector_shift, vec("int", {Arg::hole(), 1}))), "undefined");
    EXPECT_EQ(shown(call(as3_Vector_indexOf, vec("Object", {1, Arg::hole()}), {Arg(AS3_UNDEFINED)})), "-1")
        << "undefined is coerced to null first, which a hole is not";
    // A hole joins as empty text, so its two separators end up side by side.
    EXPECT_EQ(shown(call(as3_Vector_join, vec("int", {1, Arg::hole(), 2}), {"-"})), "1--2");
    EXPECT_EQ(shown(call(as3_Vector_toString, vec("int", {1, 2}))), "1,2");
    // The "1" is the new length that push answers: undefined is coerced and stored, not refused.
    EXPECT_EQ(call(as3_Vector_push, vec("int", {}), {Arg(AS3_UNDEFINED)}).text, "1");
}

TEST_F(As3VectorTest, MembersSharedWithArrayKeepTheClassAndDoNotCoerce) {
    // The expected text is the result's class and elements, not the receiver's. Sorting with 16
    // compares by number, giving 1, 9, 10 where text order would put 10 before 9. For splice the
    // result is the removed part, so the inserted "x" does not show here.
    struct {
        const char *what;
        As3NativeFunction native;
        Arg self;
        std::vector<Arg> args;
        const char *expected;
    } cases[] = {
        {"concat keeps the class, adds uncoerced", as3_Vector_concat, vec("int", {1}), {"a", Arg::array({2.5})},
         "Vector.<int> int:1,String:a,Number:2.5"},
        {"slice", as3_Vector_slice, vec("int", {1, 2, 3}), {1}, "Vector.<int> int:2,int:3"},
        {"splice removed", as3_Vector_splice, vec("int", {1, 2, 3}), {0, 2, "x"}, "Vector.<int> int:1,int:2"},
        {"splice (-1, -4) removes nothing", as3_Vector_splice, vec("int", {1, 2, 3}), {-1, -4}, "Vector.<int> "},
        {"filter gives an Array", as3_Vector_filter, vec("int", {1, 2, 3}), {Arg::function(odd)}, "Array int:1,int:3"},
        {"map gives the Vector's class", as3_Vector_map, vec("int", {1, 2}), {Arg::function(doubler)},
         "Vector.<int> int:2,int:4"},
        {"map coerces its results", as3_Vector_map, vec("int", {1}), {Arg::function(seven)}, "Vector.<int> int:7"},
        {"sort", as3_Vector_sort, vec("int", {10, 9, 1}), {16}, "Vector.<int> int:1,int:9,int:10"},
        {"reverse", as3_Array_reverse, vec("Number", {1.5, 2}), {}, "Vector.<Number> int:2,Number:1.5"},
    };
    for (auto &c : cases) EXPECT_EQ(made(c.native, c.self, c.args), c.expected) << c.what;

    std::string after;
    // Here the receiver is checked, since the table above sees just the removed elements.
    inspect(as3_Vector_splice, vec("int", {1, 2}), {0, 0, "x"},
            [&](As3Value, As3Value self) { after = as3_test_typed_elements(self); });
    EXPECT_EQ(after, "String:x,int:1,int:2") << "splice inserts without coercion";
    // Start -1 counts from the end and means index 2 of three, so 9 goes in before the 3.
    inspect(as3_Vector_splice, vec("int", {1, 2, 3}), {-1, -4, 9},
            [&](As3Value, As3Value self) { after = as3_test_typed_elements(self); });
    EXPECT_EQ(after, "int:1,int:2,int:9,int:3") << "a negative delete count deletes nothing and still inserts";
    EXPECT_EQ(shown(call(as3_Vector_every, vec("int", {1, 3}), {Arg::function(odd)})), "true");
    EXPECT_EQ(shown(call(as3_Vector_some, vec("int", {2}), {Arg::function(odd)})), "false");
    // The callback's answer is dropped: forEach gives undefined although odd returns a boolean.
    EXPECT_EQ(shown(call(as3_Vector_forEach, vec("int", {2}), {Arg::function(odd)})), "undefined");
    EXPECT_EQ(shown(call(as3_Vector_shift, vec("int", {}))), "undefined") << "an empty Vector shifts as it pops";
}

}  // namespace
