// Array storage and natives through the native-call interface: growth, holes and length changes both
// ways (sizes the heap can never give refused as a range error), joining, the stack and queue operations,
// concat, slice and splice, the searches with their strict equality, the iteration methods (holes reach
// callbacks as undefined), and the sorting engine: every option on a table of inputs, compare functions
// (also ones that allocate, throw or shorten the Array), sortOn with one and several fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "as3_sequence_test.h"
#include "as3vm_access.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "lumo_frame.h"
#include "lumo_player.h"

// Drives the Array natives and the storage functions beneath them, and compares what comes back as
// text. Table tests hand Case rows to run(), which calls each native through the fixture and
// checks the result, the receiver afterwards and, on an error, the untouched result slot. The
// callbacks near the top play the part of script functions and share the g_ globals with the
// tests: a test sets a global, calls a native, and the callback reads or writes it. Tests that
// build an Array by hand keep it in a root slot taken from vm->root_top and set root_top back at
// the end.
AS3_NATIVE(as3_Array_get_length);
AS3_NATIVE(as3_Array_set_length);
AS3_NATIVE(as3_Array_concat);
AS3_NATIVE(as3_Array_every);
AS3_NATIVE(as3_Array_filter);
AS3_NATIVE(as3_Array_forEach);
AS3_NATIVE(as3_Array_indexOf);
AS3_NATIVE(as3_Array_join);
AS3_NATIVE(as3_Array_lastIndexOf);
AS3_NATIVE(as3_Array_map);
AS3_NATIVE(as3_Array_pop);
AS3_NATIVE(as3_Array_push);
AS3_NATIVE(as3_Array_reverse);
AS3_NATIVE(as3_Array_shift);
AS3_NATIVE(as3_Array_slice);
AS3_NATIVE(as3_Array_some);
AS3_NATIVE(as3_Array_sort);
AS3_NATIVE(as3_Array_sortOn);
AS3_NATIVE(as3_Array_splice);
AS3_NATIVE(as3_Array_toString);
AS3_NATIVE(as3_Array_unshift);

namespace {

// The options are single bits joined with |, so NUMERIC | DESCENDING is 18. Sorting takes them
// from a small integer argument; the option table below expects 16.5 or the text "16" to sort as
// if no option were given.
enum { CASEINSENSITIVE = 1, DESCENDING = 2, UNIQUESORT = 4, RETURNINDEXEDARRAY = 8, NUMERIC = 16 };

const double kNaN = std::nan("");

Arg arr(std::vector<Arg> elements) { return Arg::array(std::move(elements)); }
// A hole and undefined differ in the expected texts: arr({1, hole()}) reads "[1,]" while arr({1,
// undef()}) reads "[1,undefined]". The typed texts name the kind as well, as in
// "undefined:undefined".
Arg hole() { return Arg::hole(); }
Arg undef() { return Arg(AS3_UNDEFINED); }
Arg null() { return Arg(AS3_NULL); }

Arg object(std::vector<std::pair<std::string, Arg>> properties) { return as3_test_object(std::move(properties)); }

// ---- callbacks ----

// What the recording callback saw, one "receiver(element,index)" entry per call; it answers g_answer.
std::string g_calls;
// The tests put constants and small integers here. This variable is a plain global and collections
// move young objects, so a heap value kept here between calls could go stale.
As3Value g_answer;
int g_calls_until_throw = -1;
// argv[0] is the receiver and argc does not count it, so the first real argument is argv[1] and
// exists when argc is at least 1. The checks on argc let the same callback serve with fewer
// arguments.
As3Value recorder(As3NativeCall *call) {
    std::string receiver = call->argv[0] == call->vm->global_object ? "global" : as3_test_show(call->argv[0]);
    std::string kind, text = call->argc >= 1 ? as3_test_show(call->argv[1], &kind) : "";
    g_calls += receiver + "(" + text + "," + (call->argc >= 2 ? as3_test_show(call->argv[2]) : "") + ")";
    // Counts down to the throwing call. With 1 the first call sees 1, leaves 0 and answers; the
    // second sees 0 and throws, leaving -1, which turns throwing off again. The entry is appended
    // before this test, so the call that throws is recorded too.
    if (g_calls_until_throw >= 0 && g_calls_until_throw-- == 0)
        return as3vm_throw_error(call->vm, AS3_ERROR);
    // A callback delivers its value twice, through *result and as the return value. On the
    // throwing path above *result is left alone and the value of as3vm_throw_error is returned
    // instead.
    return *call->result = g_answer;
}

// Answers whether the element is an int above 1.
As3Value above_one(As3NativeCall *call) {
    As3Value v = call->argv[1];
    // The kind is tested before the value is unpacked, so as3_small_int is applied to ints alone.
    // Undefined, which is how a hole arrives, therefore answers false and a filter drops it. The
    // bool serves as index into the table of the two Boolean values.
    return *call->result = as3_boolean_values[as3_is_small_int(v) && as3_small_int(v) > 1];
}

// Doubles an int element (anything else becomes the String "x").
As3Value doubler(As3NativeCall *call) {
    // A hole arrives as undefined and so takes the "x" path: mapping [1,,3] gives [2,x,6], which
    // proves that the callback ran for the hole.
    As3Value v = call->argv[1];
    if (as3_is_small_int(v)) return *call->result = as3_from_small_int(2 * as3_small_int(v));
    return *call->result = lumo_new_string_utf8z(call->vm, "x");
}

// The root slot of the Array under test, for callbacks that change it while it is worked on.
As3Value *g_array_slot;

// Appends an element while iterating: the loop follows the growing length.
As3Value appender(As3NativeCall *call) {
    // The bound of 5 is what ends a loop that follows the growing length. From [1,2] the first
    // three calls each append a 9, the length reaches 5, and the last two calls add nothing. The
    // Array is read through its root slot at each use because a collection may move it.
    if (as3_array_length(*g_array_slot) < 5) as3_array_append(call->vm, *g_array_slot, as3_from_small_int(9));
    return *call->result = AS3_TRUE;
}

// Compare functions: the difference of two ints scaled by g_scale; the sign only; always NaN; one that
// allocates a String on each call; one that throws; one that shortens the Array to g_shorten elements.
int g_scale = 1;
// Both arguments must be small ints, since neither is checked here. A positive difference puts the
// first argument after the second, so 5 and 3 give 2 and 3 sorts first.
int32_t difference(As3NativeCall *call) { return as3_small_int(call->argv[1]) - as3_small_int(call->argv[2]); }
// g_scale changes the size or the direction of the answer without another function: 100 must order
// exactly as 1, and -1 must turn the order round.
As3Value scaled(As3NativeCall *call) { return *call->result = as3_from_small_int(difference(call) * g_scale); }
As3Value nan_compare(As3NativeCall *call) { return *call->result = lumo_box_number(call->vm, kNaN); }
// Differences of 1 to 3 become 0.25 to 0.75, which would be cut to 0 if the sort turned the answer
// into an integer before looking at its sign.
As3Value number_compare(As3NativeCall *call) {
    return *call->result = lumo_box_number(call->vm, difference(call) * 0.25);
}
As3Value allocating_compare(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    int32_t la, lb;
    // The garbage is made before the text pointers are taken. An allocation may start a collection
    // that moves the Strings, so pointers fetched earlier could point at their old places.
    for (int i = 0; i < 3; i++) lumo_new_string_utf8z(vm, "garbage");
    const lumo_char16 *a = as3vm_string_units(call->argv[1], &la), *b = as3vm_string_units(call->argv[2], &lb);
    // Both texts are copied into C++ strings and compared by code unit here, before the answer is
    // allocated, so no pointer into the heap is used after that allocation.
    int32_t order = std::u16string((const char16_t *)a, la).compare(std::u16string((const char16_t *)b, lb));
    // Halves are used so that the sign of a fraction has to decide, as in number_compare.
    return *call->result = lumo_make_number(vm, order < 0 ? -0.5 : order > 0 ? 0.5 : 0);
}
// In a sort the RangeError is expected to reach the caller unchanged. The join table uses the same
// function as a separator's failing conversion and there expects a TypeError.
As3Value throwing_compare(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }
// SetUp() does not reset this, so a test that uses shortening_compare has to set it first.
uint32_t g_shorten;
As3Value shortening_compare(As3NativeCall *call) {
    // Runs on each comparison: the first call cuts the Array while the sort is under way, and
    // later ones ask for the length it already has. The answer still comes from argv, not from the
    // Array, so elements that were cut off can go on being compared.
    as3_array_resize(call->vm, *g_array_slot, g_shorten);
    return *call->result = as3_from_small_int(difference(call));
}
// A toString (and valueOf) that shortens the Array to one element and gives "z".
As3Value shortening_text(As3NativeCall *call) {
    // Runs while the sort is still turning elements into keys, before anything is written back.
    // The answer "z" sorts after digits as a text and is no number, so a NUMERIC sort has to
    // refuse it.
    as3_array_resize(call->vm, *g_array_slot, 1);
    return *call->result = lumo_new_string_utf8z(call->vm, "z");
}

// One row of a table test: native is called with self as receiver and args as arguments, where {}
// means none. In the texts Strings stand without quotes, so the int 1 and the String "1" look
// alike; checks that must tell them apart use typed_call instead.
struct Case {
    const char *what;
    As3NativeFunction native;
    Arg self;
    std::vector<Arg> args;
    const char *expected;       // the result's text, or "!Error"
    const char *self_after;     // the receiver's text after the call (null: not checked)
};

class As3ArrayTest : public As3SequenceTest {
protected:
    // The globals outlive a test when several run in one process, so a countdown or scale left by
    // one would leak into the next. g_array_slot and g_shorten are not covered; whoever needs them
    // sets them before the call.
    void SetUp() override {
        As3SequenceTest::SetUp();
        g_calls.clear();
        g_answer = AS3_TRUE;
        g_calls_until_throw = -1;
        g_scale = 1;
    }

    void run(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            // Taken before the call, this is the address of the next free root slot, which is
            // where the receiver is expected to be pushed first. Callbacks find the Array under
            // test there. It has to be taken again for each call made.
            g_array_slot = vm->root_top;
            Outcome o = call(c.native, c.self, c.args);
            // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; what
            // names the row in the message.
            EXPECT_EQ(shown(o), c.expected) << c.what;
            if (c.self_after) {
                EXPECT_EQ(o.self, c.self_after) << c.what;
            }
            if (!o.error.empty()) {
                EXPECT_TRUE(o.untouched) << c.what << ": a refusal leaves the result alone";
            }
        }
    }

    // The "id" properties of the elements of sortOn's (or sort's) Array result, "!Error", or the result's
    // text when it is no Array.
    std::string ids(As3NativeFunction native, Arg self, std::vector<Arg> args) {
        // Stays empty unless the function passed to inspect fills it, so an empty Array result and
        // an empty text both give "".
        std::string out;
        std::string error = inspect(native, self, std::move(args), [&](As3Value result, As3Value) {
            // UNIQUESORT with equal keys answers the number 0 instead of an Array, and that row of
            // the sortOn table expects the plain text "0".
            if (!as3_is_sequence(result)) {
                out = as3_test_show(result);
                return;
            }
            As3QName *id = as3_test_qname(vm, "id");
            for (uint32_t i = 0; i < as3_array_length(result); i++) {
                // Three kinds of element are told apart. A hole must be recognised first, as it is
                // a marker and not a value to read a property from; a small int is an index from
                // RETURNINDEXEDARRAY and is shown as it is; anything else is an object whose "id"
                // is read.
                As3Value e = as3_array_elements(result)[i];
                out += i ? "," : "";
                if (e == AS3_ARRAY_HOLE)
                    out += "hole";
                else
                    out += as3_test_show(as3_is_small_int(e) ? e : as3vm_get_property_invoking_getter(vm, e, id));
            }
        });
        // A raised error wins over any text gathered, giving for instance "!TypeError" in the same
        // form as the expected texts of run().
        return error.empty() ? out : "!" + error;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Storage

TEST_F(As3ArrayTest, StoresBeyondTheEndGrowWithHolesAndCapacityDoubles) {
    // slot points at the next free root, so the push below makes slot[0] the Array. It is read
    // through slot[0] each time instead of being kept in a local, because the allocations in
    // between may move it.
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 0, 0));
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 20; i++) {
        ASSERT_NE(as3_array_append(vm, slot[0], as3_from_small_int((int32_t)i)), (As3Value)AS3_NONE);
        // header.count of the storage is its capacity, not the number of elements in use. Appends
        // 1 to 4 see 4, 5 to 8 see 8, 9 to 16 see 16 and 17 to 20 see 32.
        capacities.push_back(as3_array_storage(slot[0])->header.count);
    }
    EXPECT_EQ(capacities.front(), 4u);
    EXPECT_EQ(capacities.back(), 32u) << "4, 8, 16, 32: doubling";
    // The length is 20 at this point, so storing at 25 makes it 26 and has to fill indexes 20 to
    // 24 with holes. The checks below look at both ends of that gap.
    ASSERT_TRUE(as3_array_set(vm, slot[0], 25, lumo_new_string_utf8z(vm, "s")));
    EXPECT_EQ(as3_array_length(slot[0]), 26u);
    EXPECT_EQ(as3_array_elements(slot[0])[20], (As3Value)AS3_ARRAY_HOLE);
    EXPECT_EQ(as3_array_elements(slot[0])[24], (As3Value)AS3_ARRAY_HOLE);
    EXPECT_EQ(as3_test_text(as3_array_elements(slot[0])[25]), "s");

    // Deleting makes holes; deleting a hole or outside the Array does nothing.
    EXPECT_EQ(as3_array_delete_index(vm, slot[0], 3), 1);
    EXPECT_EQ(as3_array_delete_index(vm, slot[0], 3), 0);
    // -1 and 26 are the nearest indexes outside the valid range 0 to 25; the second equals the
    // length.
    EXPECT_EQ(as3_array_delete_index(vm, slot[0], -1), 0);
    EXPECT_EQ(as3_array_delete_index(vm, slot[0], 26), 0);
    EXPECT_EQ(as3_array_elements(slot[0])[3], (As3Value)AS3_ARRAY_HOLE);

    // A copy has exactly the elements, holes included.
    As3Value copy = as3_array_copy(vm, slot[0]);
    // The source still has room for 32 elements, so 26 shows that the copy is sized by the length
    // and not by the source's capacity.
    EXPECT_EQ(as3_array_storage(copy)->header.count, 26u);
    EXPECT_EQ(as3_test_typed_elements(copy), as3_test_typed_elements(slot[0]));
    // Drops the Array from the roots. Without this the slot would stay in use for the code that
    // runs next.
    vm->root_top = slot;
}

TEST_F(As3ArrayTest, SizesTheHeapCanNeverGiveAreARangeErrorNotAnOutOfMemory) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 2, 2));
    // Each attempt answers 0 when it is refused. Storing at 2147483646 needs a length of
    // 2147483647, and storing at 2147483647 needs 2147483648, one more than a signed 32-bit
    // integer holds, so the rows sit on both sides of that limit.
    struct {
        const char *what;
        std::function<int()> attempt;
    } cases[] = {
        {"length = 2147483647", [&] { return as3_array_resize(vm, slot[0], 2147483647u); }},
        {"store at 2147483646", [&] { return as3_array_set(vm, slot[0], 2147483646u, AS3_TRUE); }},
        {"store at 2147483647", [&] { return as3_array_set(vm, slot[0], 2147483647u, AS3_TRUE); }},
    };
    for (auto &c : cases) {
        // There are two ways to fail. A fatal error unwinds to as3_test_catch and shows as a
        // nonzero code, while a script error is left in vm->pending_exception and the function
        // returns. These sizes must take the second way.
        LumoResult raised = as3_test_catch(player, [&] { EXPECT_EQ(c.attempt(), 0) << c.what; });
        EXPECT_EQ(raised, 0) << c.what << ": the player lives";
        EXPECT_EQ(as3_test_error_name(vm->pending_exception), "RangeError") << c.what;
        // Cleared so that the next attempt is judged by its own error and not by this one.
        vm->pending_exception = 0;
        EXPECT_LE(as3_array_length(slot[0]), 3u) << c.what << ": the Array is as it was";
    }
    vm->root_top = slot;
}

TEST_F(As3ArrayTest, SpliceMovesTheTailBothWays) {
    // Each row starts from 0,1,2,3,4. Removing more than is inserted moves the tail down, as in
    // the first row; inserting more moves it up, as in the second, where 1 to 4 shift by two
    // places. Position 5 is the end, so none of the 3 asked for can be removed and the 7 is simply
    // appended.
    struct {
        uint32_t position, removed;
        std::vector<int> inserted;
        const char *expected;
    } cases[] = {
        {1, 2, {}, "int:0,int:3,int:4"},
        {1, 0, {7, 8}, "int:0,int:7,int:8,int:1,int:2,int:3,int:4"},
        {4, 1, {7, 8, 9}, "int:0,int:1,int:2,int:3,int:7,int:8,int:9"},
        {5, 3, {7}, "int:0,int:1,int:2,int:3,int:4,int:7"},  // removal past the end is cut
        {0, 5, {}, ""},
    };
    for (auto &c : cases) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 5, 5));
        // The slots are written directly, without as3_array_set. Small ints are not references, so
        // the collector needs to know nothing about these stores.
        for (int i = 0; i < 5; i++) as3_array_elements(slot[0])[i] = as3_from_small_int(i);
        std::vector<As3Value> values;
        // The vector lies outside the collector's sight, which does no harm as long as it holds
        // small ints. With nothing to insert, data() may be null and the count passed below is 0.
        for (int v : c.inserted) values.push_back(as3_from_small_int(v));
        As3Value r = as3_array_splice_move(vm, slot[0], c.position, c.removed, (uint32_t)values.size(), values.data());
        ASSERT_NE(r, (As3Value)AS3_NONE);
        EXPECT_EQ(as3_test_typed_elements(slot[0]), c.expected) << c.position << "," << c.removed;
        vm->root_top = slot;
    }
}

TEST_F(As3ArrayTest, StrictEqualityOfTheSearches) {
    // Two calls with the same text, so that the row comparing s1 with s1b asks for equality by
    // content.
    As3Value s1 = lumo_new_static_string_bytes(vm, "1"), s1b = lumo_new_static_string_bytes(vm, "1");
    As3Value one = as3_from_small_int(1);
    // The same number in two forms, a small int and a boxed Number. They must be equal whichever
    // side each stands on, so the table has both orders.
    As3Value boxed_one = as3vm_make_static_number(vm, 1.0), nan = AS3_NAN;
    As3Value zero = as3_from_small_int(0), minus_zero = as3vm_make_static_number(vm, -0.0);
    // The left value is an element as stored, the right one the value searched for, which is why a
    // hole appears on the left alone. It equals undefined but not null. The NaN row compares a
    // value with itself, so a shortcut that calls identical values equal would fail it.
    struct {
        As3Value element, value;
        int equal;
    } cases[] = {
        {(As3Value)AS3_ARRAY_HOLE, AS3_UNDEFINED, 1}, {(As3Value)AS3_ARRAY_HOLE, AS3_NULL, 0},
        {AS3_UNDEFINED, AS3_UNDEFINED, 1},            {AS3_NULL, AS3_UNDEFINED, 0},
        {one, boxed_one, 1},                          {boxed_one, one, 1},
        {nan, nan, 0},                                {zero, minus_zero, 1},
        {s1, s1b, 1},                                 {s1, one, 0},
        {AS3_TRUE, AS3_TRUE, 1},                      {AS3_TRUE, one, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(as3_strict_equals(c.element, c.value), c.equal)
            << as3_test_show(c.element) << " === " << as3_test_show(c.value);
}

// Stores into a large Array that lives in the old generation: the young values written survive minor
// collections wherever the natives put them (the heap checker of the fixture watches every collection).
TEST_F(As3ArrayTest, YoungValuesStoredIntoALargeOldArraySurviveCollections) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_array_with_capacity(vm, 600, 600));
    for (int i = 0; i < 600; i++) as3_array_elements(slot[0])[i] = as3_from_small_int(i);
    lumo_gc_tenure(vm);
    // The Array object and its element storage are separate heap objects, and both must be old
    // before the loop. Otherwise the stores below would not be stores of young values into old
    // memory and the test would prove nothing.
    ASSERT_TRUE(as3_to_object(slot[0])->gc & AS3_GC_OLD);
    ASSERT_TRUE(as3_array_storage(slot[0])->header.gc & AS3_GC_OLD);
    for (int round = 0; round < 3; round++) {
        // Builds the argument frame by hand: args[0] is the receiver and args[1] the one argument.
        // Both are rooted there while the natives run.
        As3Value *args = vm->root_top;
        as3vm_root_push(vm, slot[0]);
        as3vm_root_push(vm, lumo_new_string_utf8z(vm, "young"));
        As3Value result = 0;
        As3NativeCall c = {vm, &result, 1, args, nullptr, 0};
        as3_Array_unshift(&c);  // moves every element up by one
        // The frame is used again for a call without arguments; the String stays in args[1] but is
        // no longer counted.
        c.argc = 0;
        as3_Array_reverse(&c);  // and swaps them all
        // Popping the frame before collecting leaves the Array as the holder of the new String, so
        // the String survives only if the store into old memory was noted.
        vm->root_top = args;
        lumo_gc_tenure(vm);
    }
    EXPECT_EQ(as3_array_length(slot[0]), 603u);
    // Each round adds one String and turns the Array round, so they end at both ends: the first at
    // index 601, the second at 0 and the third at 602. The loop counts them wherever they are and
    // requires each element that is not an int to read "young".
    int strings = 0;
    for (uint32_t i = 0; i < 603; i++)
        if (!as3_is_small_int(as3_array_elements(slot[0])[i])) {
            EXPECT_EQ(as3_test_text(as3_array_elements(slot[0])[i]), "young");
            strings++;
        }
    EXPECT_EQ(strings, 3);
    EXPECT_EQ(as3_test_heap_fault(vm), "");
    vm->root_top = slot;
}

// ---------------------------------------------------------------------------------------------------------
// Length, joining, stack and queue operations

TEST_F(As3ArrayTest, LengthGrowsWithHolesAndShrinksByDropping) {
    // Five holes read as "[,,,,]", four commas with nothing between them. Lengths are read as
    // unsigned 32-bit numbers, so -1 becomes 4294967295 and is refused for its size. Each refusal
    // with a receiver text expects the Array unchanged.
    run({
        {"length", as3_Array_get_length, arr({1, 2, hole()}), {}, "3", nullptr},
        {"length of a non-Array", as3_Array_get_length, Arg("s"), {}, "!TypeError", nullptr},
        {"grow to 5", as3_Array_set_length, arr({}), {5}, "undefined", "[,,,,]"},
        {"shrink", as3_Array_set_length, arr({1, 2, 3}), {1}, "undefined", "[1]"},
        {"-1 is 4294967295", as3_Array_set_length, arr({1}), {-1}, "!RangeError", "[1]"},
        {"2^31", as3_Array_set_length, arr({1}), {2147483648.0}, "!RangeError", "[1]"},
        {"2^31 - 1: more than the heap gives", as3_Array_set_length, arr({1}), {2147483647.0}, "!RangeError", "[1]"},
        {"no argument", as3_Array_set_length, arr({1}), {}, "!TypeError", "[1]"},
        {"on a non-Array", as3_Array_set_length, Arg(3), {1}, "!TypeError", nullptr},
        {"pop of a hole", as3_Array_pop, arr({1, hole()}), {}, "undefined", "[1]"},
        {"indexOf undefined finds a hole", as3_Array_indexOf, arr({1, hole()}), {undef()}, "1", nullptr},
    });
}

TEST_F(As3ArrayTest, JoinAndToString) {
    // Joined text leaves null, undefined and holes empty, unlike the bracketed texts of other
    // tables, which write undefined out. A separator is converted first, so 0 between 1 and 2
    // gives "102". A nested Array is joined with its own comma whatever the outer separator:
    // "1,2;3".
    run({
        {"null and undefined are empty", as3_Array_join, arr({1, null(), undef(), 2}), {}, "1,,,2", nullptr},
        {"holes are empty", as3_Array_join, arr({hole(), "a", hole()}), {}, ",a,", nullptr},
        {"separator", as3_Array_join, arr({1, 2.5, "x"}), {" - "}, "1 - 2.5 - x", nullptr},
        {"separator converted", as3_Array_join, arr({1, 2}), {0}, "102", nullptr},
        {"undefined separator is the default", as3_Array_join, arr({1, 2}), {undef()}, "1,2", nullptr},
        {"empty", as3_Array_join, arr({}), {"-"}, "", nullptr},
        {"nested", as3_Array_join, arr({arr({1, 2}), 3}), {";"}, "1,2;3", nullptr},
        // Arrays of Strings only are joined without converting; a single other element takes the general way.
        {"Strings only", as3_Array_join, arr({"a", "", "bc"}), {"-"}, "a--bc", nullptr},
        {"Strings and a number", as3_Array_join, arr({"a", 1, "bc"}), {"-"}, "a-1-bc", nullptr},
        {"Strings and a hole", as3_Array_join, arr({"a", hole()}), {"-"}, "a-", nullptr},
        {"Strings and null", as3_Array_join, arr({null(), "a"}), {"-"}, "-a", nullptr},
        {"Strings by the default separator", as3_Array_join, arr({"a", "b"}), {}, "a,b", nullptr},
        {"Strings by an empty separator", as3_Array_join, arr({"ab", "cd"}), {""}, "abcd", nullptr},
        {"Strings by a converted separator", as3_Array_join, arr({"a", "b"}), {0}, "a0b", nullptr},
        {"empty Strings only", as3_Array_join, arr({"", ""}), {}, ",", nullptr},
        {"one String", as3_Array_join, arr({"only"}), {"-"}, "only", nullptr},
        {"two arguments", as3_Array_join, arr({1}), {",", ","}, "!ArgumentError", nullptr},
        {"failing separator", as3_Array_join, arr({1, 2}), {Arg::convertible(throwing_compare)}, "!TypeError",
         nullptr},
        {"toString", as3_Array_toString, arr({1, null(), "b"}), {}, "1,,b", nullptr},
        {"toString with an argument", as3_Array_toString, arr({1}), {","}, "!TypeError", nullptr},
        {"toString of a non-Array", as3_Array_toString, object({}), {}, "!TypeError", nullptr},
    });
    // The prototype needs its own call because the table refuses a plain object as receiver with a
    // TypeError, and this object must not be refused.
    Outcome o = call(as3_Array_toString, Arg(vm->core_classes[AS3_CORE_ARRAY]->prototype));
    EXPECT_EQ(shown(o), "") << "Array's prototype object reads as the empty String";
}

TEST_F(As3ArrayTest, StackAndQueueOperations) {
    // push and unshift answer the new length, pop and shift the element taken out, or undefined
    // when there is none. Holes move like elements: shifting [1,,3] leaves the hole at index 0,
    // written "[,3]". The reverse rows expect the same text for the result and the receiver.
    run({
        {"push", as3_Array_push, arr({1}), {2, "three"}, "3", "[1,2,three]"},
        {"push nothing", as3_Array_push, arr({1}), {}, "1", "[1]"},
        {"pop", as3_Array_pop, arr({1, 2}), {}, "2", "[1]"},
        {"pop of an empty Array", as3_Array_pop, arr({}), {}, "undefined", "[]"},
        {"shift", as3_Array_shift, arr({1, hole(), 3}), {}, "1", "[,3]"},
        {"shift of a hole", as3_Array_shift, arr({hole(), 3}), {}, "undefined", "[3]"},
        {"shift of an empty Array, as pop", as3_Array_shift, arr({}), {}, "undefined", "[]"},
        {"unshift", as3_Array_unshift, arr({3}), {1, 2}, "3", "[1,2,3]"},
        {"unshift nothing", as3_Array_unshift, arr({3}), {}, "1", "[3]"},
        {"reverse moves holes too", as3_Array_reverse, arr({1, hole(), 3, 4}), {}, "[4,3,,1]", "[4,3,,1]"},
        {"reverse of one", as3_Array_reverse, arr({1}), {}, "[1]", "[1]"},
    });
}

TEST_F(As3ArrayTest, ConcatSliceAndSplice) {
    // concat opens its Array arguments one level deep, so [[4]] adds [4] as an element. A negative
    // start counts from the end: -2 of 5 is index 3. Splice counts are cut towards zero, 1.9 to 1
    // and -0.5 to 0, and 2^32 + 1 must not wrap round to 1, which would delete one element instead
    // of the rest. A start of 9 in a length of 2 becomes 2, so "x" is appended.
    run({
        {"concat", as3_Array_concat, arr({1, hole()}), {arr({2, hole()}), 3, arr({arr({4})})}, "[1,,2,,3,[4]]",
         "[1,]"},
        {"concat nothing", as3_Array_concat, arr({1}), {}, "[1]", nullptr},
        {"slice", as3_Array_slice, arr({0, 1, 2, 3, 4}), {1, 3}, "[1,2]", "[0,1,2,3,4]"},
        {"slice from the end", as3_Array_slice, arr({0, 1, 2, 3, 4}), {-2}, "[3,4]", nullptr},
        {"slice clamps", as3_Array_slice, arr({0, 1, 2}), {-10, 10}, "[0,1,2]", nullptr},
        {"slice start above end", as3_Array_slice, arr({0, 1, 2}), {2, 1}, "[]", nullptr},
        {"slice all", as3_Array_slice, arr({0, hole()}), {}, "[0,]", nullptr},
        {"splice without argument", as3_Array_splice, arr({1}), {}, "!TypeError", "[1]"},
        {"splice (1) removes four of five", as3_Array_splice, arr({0, 1, 2, 3, 4}), {1}, "[1,2,3,4]", "[0]"},
        {"splice (-2, 1, s)", as3_Array_splice, arr({0, 1, 2, 3, 4}), {-2, 1, "s"}, "[3]", "[0,1,2,s,4]"},
        {"splice inserts", as3_Array_splice, arr({0, 1}), {1, 0, "a", "b"}, "[]", "[0,a,b,1]"},
        {"splice count cut", as3_Array_splice, arr({0, 1, 2}), {1, 99}, "[1,2]", "[0]"},
        {"splice count -1 deletes nothing", as3_Array_splice, arr({0, 1, 2}), {0, -1}, "[]", "[0,1,2]"},
        {"splice (-1, -4) deletes nothing", as3_Array_splice, arr({0, 1, 2, 3}), {-1, -4}, "[]", "[0,1,2,3]"},
        {"splice negative count still inserts", as3_Array_splice, arr({0, 1}), {1, -2, "x"}, "[]", "[0,x,1]"},
        {"splice count -0.5 deletes nothing", as3_Array_splice, arr({0, 1}), {0, Arg::number(-0.5)}, "[]", "[0,1]"},
        {"splice count 1.9 deletes one", as3_Array_splice, arr({0, 1}), {0, Arg::number(1.9)}, "[0]", "[1]"},
        {"splice count NaN deletes nothing", as3_Array_splice, arr({0, 1}), {0, Arg::number(kNaN)}, "[]", "[0,1]"},
        {"splice count Infinity deletes the rest", as3_Array_splice, arr({0, 1, 2}), {1, Arg::number(INFINITY)},
         "[1,2]", "[0]"},
        {"splice count 2^32 + 1 deletes the rest", as3_Array_splice, arr({0, 1, 2}), {1, Arg::number(4294967297.0)},
         "[1,2]", "[0]"},
        {"splice start past the end", as3_Array_splice, arr({0, 1}), {9, 1, "x"}, "[]", "[0,1,x]"},
        {"splice keeps holes", as3_Array_splice, arr({0, hole(), 2}), {0, 2}, "[0,]", "[2]"},
    });
}

TEST_F(As3ArrayTest, SearchesCompareStrictly) {
    // A negative start means different things in the two directions: indexOf begins at 0, while
    // lastIndexOf gives -1 at once. lastIndexOf from 1 in [1,2,1] passes the 2 at index 1 and
    // finds the 1 at index 0; from 50 it begins at the last element.
    run({
        {"indexOf NaN", as3_Array_indexOf, arr({Arg::number(kNaN)}), {Arg::number(kNaN)}, "-1", nullptr},
        {"no conversion between kinds", as3_Array_indexOf, arr({1}), {"1"}, "-1", nullptr},
        {"a String by its units", as3_Array_indexOf, arr({"a", "b"}), {"b"}, "1", nullptr},
        {"-0 finds 0", as3_Array_indexOf, arr({5, 0}), {Arg::number(-0.0)}, "1", nullptr},
        {"1.0 finds 1", as3_Array_indexOf, arr({1}), {Arg::number(1.0)}, "0", nullptr},
        {"from", as3_Array_indexOf, arr({1, 2, 1}), {1, 1}, "2", nullptr},
        {"negative from counts as 0", as3_Array_indexOf, arr({1, 2, 1}), {1, -1}, "0", nullptr},
        {"from past the end", as3_Array_indexOf, arr({1}), {1, 5}, "-1", nullptr},
        {"null is not undefined", as3_Array_indexOf, arr({hole(), null()}), {null()}, "1", nullptr},
        {"no argument", as3_Array_indexOf, arr({1}), {}, "!TypeError", nullptr},
        {"lastIndexOf", as3_Array_lastIndexOf, arr({1, 2, 1}), {1}, "2", nullptr},
        {"lastIndexOf from", as3_Array_lastIndexOf, arr({1, 2, 1}), {1, 1}, "0", nullptr},
        {"lastIndexOf from past the end", as3_Array_lastIndexOf, arr({1, 2, 1}), {1, 50}, "2", nullptr},
        {"lastIndexOf negative from", as3_Array_lastIndexOf, arr({1, 2, 1}), {1, -1}, "-1", nullptr},
        {"lastIndexOf of a hole", as3_Array_lastIndexOf, arr({hole(), 1}), {undef()}, "0", nullptr},
    });
}

// ---------------------------------------------------------------------------------------------------------
// Iteration

TEST_F(As3ArrayTest, IterationPassesHolesAsUndefinedWithIndexAndArray) {
    Outcome o = call(as3_Array_forEach, arr({1, hole(), "c"}), {Arg::function(recorder)});
    EXPECT_EQ(shown(o), "undefined");
    EXPECT_EQ(g_calls, "global(1,0)global(undefined,1)global(c,2)") << "no thisArg: the global object";
    g_calls.clear();
    // The second argument becomes the callback's receiver, which the entry shows as "object" in
    // place of "global".
    o = call(as3_Array_forEach, arr({1}), {Arg::function(recorder), object({})});
    EXPECT_EQ(g_calls, "object(1,0)");

    g_calls.clear();
    g_answer = AS3_FALSE;
    EXPECT_EQ(shown(call(as3_Array_every, arr({1, 2, 3}), {Arg::function(recorder)})), "false");
    EXPECT_EQ(g_calls, "global(1,0)") << "every stops at the first false";
    g_calls.clear();
    // 7 is not a Boolean but counts as true, and the native's own answer is still the Boolean
    // true. Null below is the matching case that counts as false.
    g_answer = as3_from_small_int(7);
    EXPECT_EQ(shown(call(as3_Array_some, arr({1, 2}), {Arg::function(recorder)})), "true");
    EXPECT_EQ(g_calls, "global(1,0)") << "some stops at the first true";
    g_answer = AS3_NULL;
    EXPECT_EQ(shown(call(as3_Array_some, arr({1, 2}), {Arg::function(recorder)})), "false");
    EXPECT_EQ(shown(call(as3_Array_every, arr({}), {Arg::function(recorder)})), "true");

    EXPECT_EQ(shown(call(as3_Array_filter, arr({1, 2, hole(), 3}), {Arg::function(above_one)})), "[2,3]");
    // The recorder now accepts each element, so the hole is kept. The typed text is needed here
    // because a bare hole would read as empty.
    g_answer = AS3_TRUE;
    EXPECT_EQ(typed_call(as3_Array_filter, arr({hole(), 1}), {Arg::function(recorder)}), "undefined:undefined,int:1")
        << "a kept hole comes out as undefined";
    EXPECT_EQ(shown(call(as3_Array_map, arr({1, hole(), 3}), {Arg::function(doubler)})), "[2,x,6]");
}

TEST_F(As3ArrayTest, IterationFollowsTheCurrentLengthAndStopsAtAnException) {
    // These calls do not go through run(), so the slot that appender works on has to be set by
    // hand, again before each call.
    g_array_slot = vm->root_top;
    Outcome o = call(as3_Array_forEach, arr({1, 2}), {Arg::function(appender)});
    EXPECT_EQ(o.self, "[1,2,9,9,9]") << "forEach visits what the callback added";
    g_array_slot = vm->root_top;
    // The appender still lengthens the Array, but map answers two elements, one for each it held
    // at the start.
    o = call(as3_Array_map, arr({1, 2}), {Arg::function(appender)});
    EXPECT_EQ(shown(o), "[true,true]") << "map stops at the length it started with";

    // One call is let through and the second throws, so the third element must not appear in
    // g_calls. The countdown is back at -1 afterwards and recorder answers normally again.
    g_calls_until_throw = 1;
    o = call(as3_Array_forEach, arr({1, 2, 3}), {Arg::function(recorder)});
    EXPECT_EQ(o.error, "Error");
    EXPECT_EQ(g_calls, "global(1,0)global(2,1)");

    // The argument checks are the same for the five natives: a callback is required, it must be
    // callable, and at most one argument, the receiver, may follow it.
    for (As3NativeFunction native : {as3_Array_every, as3_Array_some, as3_Array_forEach, as3_Array_filter, as3_Array_map}) {
        EXPECT_EQ(call(native, arr({1}), {}).error, "TypeError") << "no callback";
        EXPECT_EQ(call(native, arr({1}), {1}).error, "TypeError") << "not callable";
        EXPECT_EQ(call(native, arr({1}), {Arg::function(recorder), null(), 3}).error, "TypeError") << "three arguments";
    }
}

// ---------------------------------------------------------------------------------------------------------
// Sorting

TEST_F(As3ArrayTest, SortOptionsOnATableOfInputs) {
    // Without NUMERIC the keys are texts, so "10" comes before "9", and "B" before "a" by code
    // unit. Undefined comes after the values even when descending, and holes after that. With
    // RETURNINDEXEDARRAY, [3,undefined,1] gives [2,0,1]: the 1 is at index 2, the 3 at 0,
    // undefined at 1, and the receiver keeps its order. UNIQUESORT with equal keys answers 0 and
    // also leaves the receiver alone.
    run({
        {"code-unit order", as3_Array_sort, arr({"b", "B", "a"}), {}, "[B,a,b]", nullptr},
        {"numbers as texts", as3_Array_sort, arr({10, 9, 1}), {}, "[1,10,9]", nullptr},
        {"NUMERIC", as3_Array_sort, arr({10, 9, 1}), {NUMERIC}, "[1,9,10]", nullptr},
        {"NUMERIC doubles", as3_Array_sort, arr({2.5, -1, 2}), {NUMERIC}, "[-1,2,2.5]", nullptr},
        {"NUMERIC converts texts", as3_Array_sort, arr({"10", "9"}), {NUMERIC}, "[9,10]", nullptr},
        {"NUMERIC on undefined", as3_Array_sort, arr({1, undef()}), {NUMERIC}, "!TypeError", "[1,undefined]"},
        {"NUMERIC on NaN", as3_Array_sort, arr({1, Arg::number(kNaN)}), {NUMERIC}, "!TypeError", nullptr},
        {"NUMERIC on a non-number text", as3_Array_sort, arr({"a", 1}), {NUMERIC}, "!TypeError", "[a,1]"},
        {"DESCENDING", as3_Array_sort, arr({"b", "c", "a"}), {DESCENDING}, "[c,b,a]", nullptr},
        {"NUMERIC DESCENDING", as3_Array_sort, arr({9, 10, 1}), {NUMERIC | DESCENDING}, "[10,9,1]", nullptr},
        {"undefined last", as3_Array_sort, arr({3, undef(), 1}), {}, "[1,3,undefined]", nullptr},
        {"undefined last when descending", as3_Array_sort, arr({3, undef(), 1}), {DESCENDING}, "[3,1,undefined]",
         nullptr},
        {"RETURNINDEXEDARRAY", as3_Array_sort, arr({3, undef(), 1}), {RETURNINDEXEDARRAY}, "[2,0,1]",
         "[3,undefined,1]"},
        {"indexed: undefined last found first, then holes", as3_Array_sort,
         arr({undef(), hole(), "b", undef(), "a"}), {RETURNINDEXEDARRAY}, "[4,2,3,0,]", nullptr},
        {"UNIQUESORT with equal keys", as3_Array_sort, arr({1, 2, 1}), {UNIQUESORT}, "0", "[1,2,1]"},
        {"UNIQUESORT without", as3_Array_sort, arr({3, 2, 1}), {UNIQUESORT}, "[1,2,3]", nullptr},
        {"UNIQUESORT CASEINSENSITIVE", as3_Array_sort, arr({"a", "A"}), {UNIQUESORT | CASEINSENSITIVE}, "0", nullptr},
        {"holes keep the length and come last", as3_Array_sort, arr({hole(), 3, hole(), 1}), {}, "[1,3,,]",
         nullptr},
        {"null as its text", as3_Array_sort, arr({null(), "a", "o"}), {}, "[a,null,o]", nullptr},
        {"options only as small integers", as3_Array_sort, arr({10, 9}), {Arg::number(16.5)}, "[10,9]", nullptr},
        {"options given as a text", as3_Array_sort, arr({10, 9}), {"16"}, "[10,9]", nullptr},
        {"empty", as3_Array_sort, arr({}), {NUMERIC}, "[]", nullptr},
        {"longer", as3_Array_sort, arr({5, 3, 8, 1, 9, 2, 7, 4, 6, 0}), {NUMERIC}, "[0,1,2,3,4,5,6,7,8,9]", nullptr},
    });
    // Folding case makes "b" and "B" equal, and the order of equal elements is not promised, so
    // either result is accepted.
    std::string folded = shown(call(as3_Array_sort, arr({"b", "B", "a"}), {CASEINSENSITIVE}));
    EXPECT_TRUE(folded == "[a,b,B]" || folded == "[a,B,b]") << folded << ": the two b's are adjacent";
    // The String "2" is compared as the number 2 but must still be a String in the sorted Array;
    // the plain text "[1,2,10]" could not show the difference.
    EXPECT_EQ(typed_call(as3_Array_sort, arr({"2", 10, 1}), {NUMERIC}), "int:1,String:2,int:10")
        << "the elements are written back, not their numbers";
}

TEST_F(As3ArrayTest, CompareFunctionsDecideBySignAndNaNCountsAsLess) {
    // Six different numbers, so a consistent compare function allows a single result, and that
    // result can serve as the measure for the other answers.
    Arg input = arr({5, 3, 8, 1, 9, 2});
    std::string by_sign = shown(call(as3_Array_sort, input, {Arg::function(scaled)}));
    EXPECT_EQ(by_sign, "[1,2,3,5,8,9]");
    g_scale = 100;
    EXPECT_EQ(shown(call(as3_Array_sort, input, {Arg::function(scaled)})), by_sign) << "100 orders as 1";
    EXPECT_EQ(shown(call(as3_Array_sort, input, {Arg::function(number_compare)})), by_sign)
        << "a Number result by its sign";
    EXPECT_EQ(shown(call(as3_Array_sort, input, {Arg::function(scaled), DESCENDING})), "[9,8,5,3,2,1]");
    g_scale = -1;
    EXPECT_EQ(shown(call(as3_Array_sort, input, {Arg::function(scaled)})), "[9,8,5,3,2,1]");
    // Put back to 1 because scaled is used again further down, where an ascending order is
    // expected.
    g_scale = 1;

    // NaN orders exactly as a constant -1 would.
    g_answer = as3_from_small_int(-1);
    // A constant -1 contradicts itself, as each element claims to come before the other, so the
    // outcome depends on how the sort proceeds. The test therefore fixes no text and requires just
    // that NaN gives the same outcome.
    std::string minus_one = shown(call(as3_Array_sort, input, {Arg::function(recorder)}));
    EXPECT_EQ(shown(call(as3_Array_sort, input, {Arg::function(nan_compare)})), minus_one);

    EXPECT_EQ(shown(call(as3_Array_sort, arr({3, undef(), 1, hole()}), {Arg::function(scaled)})), "[1,3,undefined,]")
        << "undefined and holes never reach the compare function";
    Outcome o = call(as3_Array_sort, arr({2, 1}), {Arg::function(throwing_compare)});
    EXPECT_EQ(o.error, "RangeError");
    EXPECT_EQ(o.self, "[2,1]") << "a raising compare function leaves the Array as it was";
}

// A fatal error inside a compare function (out of memory, the bound on a script run) unwinds through the
// sort: the unwinding gives its index list back, so sorts stopped so are not paid for until the player goes.
As3Value fatal_compare(As3NativeCall *call) { lumo_raise(call->vm->player, LUMO_ERROR_OUT_OF_MEMORY); }

TEST_F(As3ArrayTest, ASortStoppedByAFatalErrorGivesItsIndexListBack) {
    // The number of blocks held for sorting before any sort is stopped. An index list that the
    // unwinding failed to give back would leave the count above it after the three rounds.
    uint16_t before = player->category_blocks[LUMO_MEM_AS3_SORTTEMP];
    std::vector<Arg> many;
    for (int32_t i = 0; i < 100; i++) many.push_back(Arg(i % 7));
    for (int32_t round = 0; round < 3; round++)
        EXPECT_TRUE(stopped(as3_Array_sort, arr(many), {Arg::function(fatal_compare)}));
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_SORTTEMP], before);
    EXPECT_EQ(shown(call(as3_Array_sort, arr({3, 1, 2}), {Arg::function(scaled)})), "[1,2,3]")
        << "the machine sorts on afterwards";
}

// Under the collector's stress mode every String made in the compare function moves the young elements.
TEST_F(As3ArrayTest, ACompareFunctionThatAllocatesSortsCorrectly) {
    // The words are all different, so one order is right. A sort that kept Strings by address over
    // a collection would compare the wrong texts and miss it.
    std::vector<Arg> words;
    for (const char *w : {"pear", "fig", "apple", "kiwi", "date", "lime", "plum", "yuzu", "cherry", "banana"})
        words.push_back(Arg(w));
    EXPECT_EQ(shown(call(as3_Array_sort, arr(words), {Arg::function(allocating_compare)})),
              "[apple,banana,cherry,date,fig,kiwi,lime,pear,plum,yuzu]");
}

// A compare function or a key conversion that shortens the Array: the write-back stops at the current
// length and puts back elements, never the converted keys.
TEST_F(As3ArrayTest, AnArrayShortenedDuringTheSortGetsElementsBackUpToItsLength) {
    g_shorten = 2;
    g_array_slot = vm->root_top;
    std::string r = typed_call(as3_Array_sort, arr({5, 4, 3, 2, 1}), {Arg::function(shortening_compare)}, true);
    // The sizes are compared, not the texts: two one-digit ints must remain, but which two is left
    // open, since the Array was cut after the sort had begun. A longer or shorter text means a
    // wrong length or another kind of element.
    EXPECT_EQ(r.size(), std::string("int:1,int:2").size()) << r;
    EXPECT_EQ(r.find("String"), std::string::npos) << r;
    g_array_slot = vm->root_top;
    // The keys are "z", "2" and "1", so the element 1 sorts first, and with the length cut to 1 it
    // alone is put back. Writing the key instead would read "String:1".
    EXPECT_EQ(typed_call(as3_Array_sort, arr({Arg::convertible(shortening_text), 2, 1}), {}, true), "int:1")
        << "the key \"1\" is not written back";
    g_array_slot = vm->root_top;
    EXPECT_EQ(typed_call(as3_Array_sort, arr({Arg::convertible(shortening_text), 2, 1}), {NUMERIC}, true), "!TypeError");
}

TEST_F(As3ArrayTest, SortOnFieldsWithTheirOptions) {
    // The id names an item in the results and takes part in no sort here, so the expected order
    // can be read as letters.
    auto item = [](const char *id, Arg x, Arg name) { return object({{"id", Arg(id)}, {"x", x}, {"name", name}}); };
    // Distinct keys in each field, so that every order is fully decided.
    Arg single = arr({item("a", 1, "pear"), item("b", -2, "Grape"), item("c", 10, "apple"), item("d", 3, "fig")});
    // Ties on x that the second field breaks.
    Arg pairs = arr({item("a", 1, "pear"), item("b", 2, "kiwi"), item("c", 1, "apple"), item("d", 2, "fig")});
    // The rows share the two inputs through a reference. As texts, x orders -2, 1, 10, 3, which
    // gives b,a,c,d; as numbers 10 goes last, b,a,d,c. With x then name, c and a tie on 1 and
    // apple comes before pear, then d and b tie on 2 and fig comes before kiwi: c,a,d,b, or as
    // indexes 2,0,3,1.
    struct {
        const char *what;
        Arg &items;
        std::vector<Arg> args;
        const char *expected;
    } cases[] = {
        {"x NUMERIC: -2 first", single, {"x", NUMERIC}, "b,a,d,c"},
        {"x as texts", single, {"x"}, "b,a,c,d"},
        {"name by code unit", single, {"name"}, "b,c,d,a"},
        {"name CASEINSENSITIVE DESCENDING", single, {"name", CASEINSENSITIVE | DESCENDING}, "a,b,d,c"},
        {"name RETURNINDEXEDARRAY", single, {"name", RETURNINDEXEDARRAY}, "1,2,3,0"},
        {"UNIQUESORT without ties", single, {"x", NUMERIC | UNIQUESORT}, "b,a,d,c"},
        {"x then name", pairs, {arr({"x", "name"}), arr({NUMERIC, 0})}, "c,a,d,b"},
        {"x then name descending", pairs, {arr({"x", "name"}), arr({NUMERIC, DESCENDING})}, "a,c,b,d"},
        {"one option word for every field", pairs, {arr({"x", "name"}), DESCENDING}, "b,d,a,c"},
        {"an option list of another count counts as 0", pairs, {arr({"x", "name"}), arr({DESCENDING})}, "c,a,d,b"},
        {"a field nobody has is skipped", pairs, {arr({"nosuchfield", "name"})}, "c,d,b,a"},
        {"UNIQUESORT with ties", pairs, {arr({"x"}), NUMERIC | UNIQUESORT}, "0"},
        {"two fields RETURNINDEXEDARRAY", pairs, {arr({"x", "name"}), arr({NUMERIC | RETURNINDEXEDARRAY, 0})},
         "2,0,3,1"},
    };
    // ids() is used instead of run() because the elements are objects, whose plain text does not
    // tell one from another.
    for (auto &c : cases) EXPECT_EQ(ids(as3_Array_sortOn, c.items, c.args), c.expected) << c.what;
}

TEST_F(As3ArrayTest, SortOnEdgeCases) {
    auto item = [](const char *id, Arg x) { return object({{"id", Arg(id)}, {"x", x}}); };
    // b has the field with the value undefined and c lacks the field; both must be handled alike.
    // With a single field they come out in reverse of their places, c before b.
    Arg items = arr({item("a", 2), item("b", undef()), object({{"id", Arg("c")}}), item("d", 1)});
    EXPECT_EQ(ids(as3_Array_sortOn, items, {"x"}), "d,a,c,b") << "missing and undefined last, the last found first";
    EXPECT_EQ(ids(as3_Array_sortOn, items, {"x", NUMERIC}), "!TypeError") << "NUMERIC refuses undefined keys";
    // a and d are ordered by x descending, 2 before 1. b and c are equal on x, both undefined, so
    // the second field decides and b comes before c.
    EXPECT_EQ(ids(as3_Array_sortOn, items, {arr({"x", "id"}), arr({NUMERIC | DESCENDING, 0})}), "a,d,b,c")
        << "with two fields undefined sorts last whatever the direction";

    EXPECT_EQ(shown(call(as3_Array_sortOn, arr({"b", "a"}), {5})), "[b,a]") << "a number leaves it unsorted";
    EXPECT_EQ(shown(call(as3_Array_sortOn, arr({"b", "a"}), {object({})})), "[b,a]");
    // An empty list of names still sorts the elements by their own text, whereas a number or a
    // plain object as the name leaves them in place.
    EXPECT_EQ(shown(call(as3_Array_sortOn, arr({"b", "a"}), {arr({})})), "[a,b]") << "no names: as sort()";
    EXPECT_EQ(call(as3_Array_sortOn, arr({"b"}), {}).error, "TypeError");

    // Counts the interned names before the lookups. The name used next must appear nowhere else in
    // the program, or it could already be known and the ReferenceError would not come.
    int32_t interned = vm->intern_table.count;
    EXPECT_EQ(call(as3_Array_sortOn, arr({1}), {"neverInternedFieldName"}).error, "ReferenceError");
    // With no elements the unknown name raises nothing and the empty Array comes back.
    EXPECT_EQ(shown(call(as3_Array_sortOn, arr({}), {"neverInternedFieldName"})), "[]");
    EXPECT_EQ(vm->intern_table.count, interned) << "the names are looked up, not added";

    // One name over the accepted number; dropping one below gives exactly 1,000, which must pass.
    // The names are all "x", so the second call needs an element that has that field.
    std::vector<Arg> names(1001, Arg("x"));
    EXPECT_EQ(call(as3_Array_sortOn, arr({1}), {arr(names)}).error, "TypeError") << "1,001 names";
    names.pop_back();
    EXPECT_EQ(call(as3_Array_sortOn, arr({item("a", 1)}), {arr(names)}).error, "") << "1,000 names";
}

}  // namespace
