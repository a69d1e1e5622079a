// Natives whose work grows with their input count it against the bound on the script run: called once on
// a large input with the run's bound already passed and the clock's next reading as far off as a loop of
// quick turns leaves it, each stops the run inside that one call (the jump to the error frame that the
// bound raises), where before it would have run to its end. What a stopped native worked on is left
// whole: as it was, or as far as it got.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "as3_display_test.h"
#include "as3_sequence_test.h"
#include "as3vm_interp.h"
#include "as3vm_ops.h"
#include "lumo_frame.h"
#include "lumo_player.h"

AS3_NATIVE(as3_Array_concat);
AS3_NATIVE(as3_Array_forEach);
AS3_NATIVE(as3_Array_indexOf);
AS3_NATIVE(as3_Array_join);
AS3_NATIVE(as3_Array_lastIndexOf);
AS3_NATIVE(as3_Array_reverse);
AS3_NATIVE(as3_Array_slice);
AS3_NATIVE(as3_Array_sort);
AS3_NATIVE(as3_Array_sortOn);
AS3_NATIVE(as3_Array_splice);
AS3_NATIVE(as3_Array_unshift);
AS3_NATIVE(as3_String_indexOf);
AS3_NATIVE(as3_String_lastIndexOf);
AS3_NATIVE(as3_String_replace);
AS3_NATIVE(as3_String_split);
AS3_NATIVE(as3_String_toUpperCase);
AS3_NATIVE(as3_String_concat);
AS3_NATIVE(as3_BitmapData_construct);
AS3_NATIVE(as3_TextField_get_text);
AS3_NATIVE(as3_TextField_set_text);

namespace {

// An Array of n elements made by element(vm, i), built straight into its storage.
Arg big_array(uint32_t n, std::function<As3Value(As3Vm *, uint32_t)> element) {
    return Arg(std::function<As3Value(As3Vm *)>([n, element](As3Vm *vm) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_array_with_capacity(vm, n, n));
        for (uint32_t i = 0; i < n; i++) {
            As3Value v = element(vm, i);
            As3ValueArray *s = as3_array_storage(slot[0]);
            lumo_gc_store(vm, &s->header, &as3_array_values(s)[i], v);
        }
        return as3vm_root_pop(vm);
    }));
}

// Strings in no order ("item 7319", ...), and the ints 0 to n - 1.
Arg strings(uint32_t n) {
    return big_array(n, [](As3Vm *vm, uint32_t i) {
        return lumo_new_string_utf8z(vm, ("item " + std::to_string((i * 7919u) % 100003u)).c_str());
    });
}
Arg ints(uint32_t n) {
    return big_array(n, [](As3Vm *vm, uint32_t i) { return lumo_make_int(vm, (int32_t)((i * 7919u) % 100003u)); });
}
Arg objects(uint32_t n) {
    return big_array(n, [](As3Vm *vm, uint32_t i) {
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT));
        as3vm_set_property(vm, slot[0], (As3Value)(uintptr_t)as3_test_qname(vm, "x"),
                           lumo_make_int(vm, (int32_t)((i * 7919u) % 100003u)), 0);
        return as3vm_root_pop(vm);
    });
}

// A String of n units c, and one that ends in another unit.
Arg text(int32_t n, char c = 'a', char last = 0) {
    std::u16string units((size_t)n, (char16_t)c);
    if (last && n > 0) units.back() = (char16_t)last;
    return Arg::units(units);
}

As3Value answer_zero(As3NativeCall *call) { return *call->result = as3_from_small_int(0); }

// Compares two ints, as a compare function of the library's own (it counts no frame).
As3Value compare_ints(As3NativeCall *call) {
    int32_t a = as3_is_small_int(call->argv[1]) ? as3_small_int32(call->argv[1]) : 0;
    int32_t b = as3_is_small_int(call->argv[2]) ? as3_small_int32(call->argv[2]) : 0;
    return *call->result = as3_from_small_int(a < b ? -1 : a > b);
}

// The run's bound already passed, the clock last read long ago, and the count to the next reading at its
// most, as a loop of quick turns leaves it.
void set_past_the_bound(As3Vm *vm) {
    vm->run_deadline = 1;
    vm->run_last_check = 0;
    vm->run_interval = AS3_RUN_CHECK_INTERVAL_MAX;
    vm->run_countdown = AS3_RUN_CHECK_INTERVAL_MAX;
}

// The player usable again after a stop, for the next case.
void recover_from_stop(Lumo *player, As3Vm *vm) {
    player->valid = 1;
    as3vm_start_run(vm);
}

// What both fixtures add: a native called past the bound, and whether the bound stopped it there.
template <class Base>
class StopsPastTheBound : public Base {
protected:
    void past_the_bound() { set_past_the_bound(this->vm); }
    void recover() { recover_from_stop(this->player, this->vm); }
    bool stops(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        past_the_bound();
        bool stopped_here = this->stopped(native, std::move(self), std::move(args));
        recover();
        return stopped_here;
    }
};

class RunWork : public StopsPastTheBound<As3SequenceTest> {
protected:
    // The elements of a kept sequence as text.
    std::string elements(const As3Value *slot) { return as3_test_typed_elements(*slot); }
    // What an Array of ints holds whatever their order: their count, sum and sum of squares.
    std::vector<int64_t> multiset(const As3Value *slot) {
        std::vector<int64_t> out = {0, 0, 0};
        for (uint32_t i = 0; i < as3_array_length(*slot); i++) {
            int64_t v = as3_small_int(as3_array_elements(*slot)[i]);
            out[0]++;
            out[1] += v;
            out[2] += v * v;
        }
        return out;
    }
};

// A dynamic text field of the player, as its object.
class RunWorkText : public StopsPastTheBound<As3DisplayTest> {
protected:
    As3Value *field = nullptr;
    void SetUp() override {
        As3DisplayTest::SetUp();
        field = object_for(lumo_create_dynamic_textfield(player), "TextField");
    }
};

}  // namespace

// The sorting engine, by each of its ways of comparing: nothing of the Array changes before its
// write-back, which is counted before it begins.
TEST_F(RunWork, SortsStopInsideTheSortAndLeaveTheArrayAsItWas) {
    struct Case {
        const char *name;
        Arg array;
        std::vector<Arg> args;
        As3NativeFunction native;
    };
    Case cases[] = {
        {"Strings", strings(1500), {}, as3_Array_sort},
        {"Strings, descending and without case", strings(1500), {Arg(1 | 2)}, as3_Array_sort},
        {"numbers", ints(1500), {Arg(16)}, as3_Array_sort},
        {"a compare function of the library's own", ints(1500), {Arg::function(compare_ints)}, as3_Array_sort},
        {"one field", objects(1500), {Arg("x"), Arg(16)}, as3_Array_sortOn},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        As3Value *array = keep(c.array);
        std::string before = elements(array);
        EXPECT_TRUE(stops(c.native, Arg::at(array), c.args));
        EXPECT_EQ(elements(array), before);
    }
}

TEST_F(RunWork, SequenceNativesStopInsideOneCall) {
    As3Value *many = keep(ints(300000));
    As3Value *more = keep(ints(300000));
    std::string before = elements(many);
    struct Case {
        const char *name;
        As3NativeFunction native;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"join", as3_Array_join, {}},
        {"concat", as3_Array_concat, {Arg::at(more)}},
        {"indexOf, not found", as3_Array_indexOf, {Arg(-1)}},
        {"lastIndexOf, not found", as3_Array_lastIndexOf, {Arg(-1)}},
        {"slice of all", as3_Array_slice, {}},
        {"splice of the front half", as3_Array_splice, {Arg(0), Arg(150000)}},
        {"unshift", as3_Array_unshift, {Arg(1)}},
        {"forEach with a callback of the library's own", as3_Array_forEach, {Arg::function(answer_zero)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(stops(c.native, Arg::at(many), c.args));
        EXPECT_EQ(elements(many), before) << "as it was";
    }
    // reverse works in place: stopped, it has swapped some pairs, and every element is still there.
    As3Value *longer = keep(ints(1000000));
    std::vector<int64_t> held = multiset(longer);
    EXPECT_TRUE(stops(as3_Array_reverse, Arg::at(longer)));
    EXPECT_EQ(multiset(longer), held) << "as far as it got";
}

TEST_F(RunWork, StringNativesStopInsideOneCall) {
    struct Case {
        const char *name;
        As3NativeFunction native;
        Arg self;
        std::vector<Arg> args;
    };
    // The splits come first: each of their pieces is an allocation, and under the collector's stress
    // mode every allocation checks the whole heap, which the long texts of the later cases fill.
    const Case cases[] = {
        {"split into many pieces", as3_String_split, text(6000, ','), {","}},
        {"split into single units", as3_String_split, text(6000), {""}},
        {"indexOf of a unit not there", as3_String_indexOf, text(2000000), {"b"}},
        {"indexOf of a long text that nearly occurs everywhere", as3_String_indexOf, text(100000),
         {text(2000, 'a', 'b')}},
        {"lastIndexOf of a unit not there", as3_String_lastIndexOf, text(2000000), {"b"}},
        {"replace in a long text", as3_String_replace, text(2000000, 'a', 'b'), {"b", "c"}},
        {"toUpperCase", as3_String_toUpperCase, text(2000000), {}},
        {"concat", as3_String_concat, text(1000000), {text(1000000)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(stops(c.native, c.self, c.args));
    }
}

// Concatenation by the interpreter's add copies both texts: that copy counts too.
TEST_F(RunWork, ConcatenatingLongTextsStops) {
    As3Value *left = keep(text(1000000));
    As3Value *right = keep(text(1000000));
    past_the_bound();
    volatile int32_t stopped_here = 0;
    LUMO_FRAME_TRY(player) {
        as3vm_concat(vm, *left, *right);
    } else {
        stopped_here = 1;
    }
    lumo_frame_close(player);
    vm->root_top = right + 1;
    recover();
    EXPECT_TRUE(stopped_here);
}

// A BitmapData's pixels are filled after the stop would have come: none are taken.
TEST_F(RunWork, ABitmapDataOfManyPixelsStopsBeforeItsPixelsAreMade) {
    As3Value *bitmap = keep(Arg::instance("BitmapData"));
    EXPECT_TRUE(stops(as3_BitmapData_construct, Arg::at(bitmap), {Arg(2048), Arg(2048)}));
}

// A field's layout in a script run counts its glyphs: a long text stops the run inside the layout, and the
// field is left whole (it holds the new text, laid out as far as it got), so a later text is laid out as
// usual. Outside any run the same layout is nobody's work and nothing stops it.
TEST_F(RunWorkText, ALongTextStopsInsideItsLayoutAndLeavesTheFieldWhole) {
    player->script_running = 1;
    EXPECT_TRUE(stops(as3_TextField_set_text, Arg::at(field), {text(300000)}));
    EXPECT_FALSE(stopped(as3_TextField_set_text, Arg::at(field), {"short"}));
    EXPECT_EQ(call(as3_TextField_get_text, Arg::at(field)).text, "short");
    player->script_running = 0;
    EXPECT_FALSE(stops(as3_TextField_set_text, Arg::at(field), {text(300000)}));
    EXPECT_EQ(call(as3_TextField_get_text, Arg::at(field)).text.size(), 300000u);
}

// Short work counts little: well within the bound a native runs to its end, and far from it a call on a
// large input is not stopped either.
TEST_F(RunWork, WorkWithinTheBoundRunsToItsEnd) {
    past_the_bound();
    vm->run_countdown = AS3_RUN_CHECK_INTERVAL_MAX;
    EXPECT_FALSE(stopped(as3_Array_sort, ints(100), {}));
    recover();
    EXPECT_FALSE(stopped(as3_Array_sort, strings(1500), {}));
    EXPECT_EQ(LumoPlayerGetValid(player), 1);
}

namespace {

// Takes long and counts none of it.
As3Value sleep_20_ms(As3NativeCall *call) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return *call->result = as3_from_small_int(0);
}
As3Value answer_seven(As3NativeCall *call) { return *call->result = as3_from_small_int(7); }

// A class whose instances have a native method, a native getter and a native constructor of the
// library's own.
As3Class *define_timed_class(As3Vm *vm, As3NativeFunction native) {
    As3TestClassOptions options;
    options.constructor = native;
    return as3_test_define_class(vm, "TTimed", as3vm_find_builtin_class(vm, "Object"),
                                 {as3_test_method(vm, "work", native), as3_test_method(vm, "value", native, AS3_TRAIT_NATIVE_GETTER)},
                                 {}, options);
}

}  // namespace

// However a native is reached (a method called, a getter read, a constructor run, a class called to
// convert), its return reads the clock once the time between readings has passed by the cycle counter,
// whatever the count says: past the bound, the run stops there. A call that returns before that time
// reads nothing. (Inside the frame only plain calls run: the jump of a stop skips destructors.)
TEST_F(RunWork, ANativeCallStopsTheRunOnItsReturnOnceTheTimeBetweenReadingsHasPassed) {
    As3Class *timed = define_timed_class(vm, answer_seven);
    ASSERT_NE(timed, nullptr);
    // The slots: the object, its method, the Number class, a text to convert, and room for the calls.
    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, lumo_construct_instance(vm, timed));
    as3vm_root_push(vm, as3vm_get_property_value(vm, slots[0], (As3Value)(uintptr_t)as3_test_qname(vm, "work")));
    as3vm_root_push(vm, cls("Number")->class_object);
    as3vm_root_push(vm, as3_test_string(vm, "12.5"));
    as3vm_root_push(vm, AS3_UNDEFINED);
    as3vm_root_push(vm, AS3_UNDEFINED);
    As3Value value_name = (As3Value)(uintptr_t)as3_test_qname(vm, "value");
    enum { METHOD, GETTER, CONSTRUCTOR, CLASS_CALL };
    const char *const names[] = {"a method", "a getter", "a constructor", "a class called to convert"};
    for (int32_t c = METHOD; c <= CLASS_CALL; c++) {
        SCOPED_TRACE(names[c]);
        for (int32_t late = 1; late >= 0; late--) {
            past_the_bound();
            // The last reading long ago by the cycle counter, or just now with a long time to the next.
            vm->run_last_cycles = late ? 0 : lumo_time_cycles_now();
            vm->run_check_cycles = late ? 1 : UINT64_MAX / 2;
            As3Value *top = vm->root_top;
            As3Value result = AS3_UNDEFINED;
            volatile int32_t stopped_here = 0;
            LUMO_FRAME_TRY(player) {
                switch (c) {
                case METHOD:
                    slots[4] = slots[0];
                    as3vm_call(vm, &result, slots[1], &slots[4], 0, AS3_RECEIVER_FIRST_SLOT);
                    break;
                case GETTER: as3vm_get_property_value(vm, slots[0], value_name); break;
                case CONSTRUCTOR: as3vm_construct(vm, &result, timed->class_object, &slots[4], 0); break;
                default:
                    slots[4] = AS3_NULL;
                    slots[5] = slots[3];
                    as3vm_call(vm, &result, slots[2], &slots[4], 1, AS3_RECEIVER_FIRST_SLOT);
                    break;
                }
            } else {
                stopped_here = 1;
            }
            lumo_frame_close(player);
            vm->root_top = top;
            vm->pending_exception = 0;
            recover();
            EXPECT_EQ(stopped_here != 0, late != 0) << (late ? "late" : "early");
        }
    }
    vm->root_top = slots;
}

// The time between readings is measured against the clock: it comes to the cycles of about a millisecond,
// and a native that takes 20 ms without counting any of it then ends the run past its bound at its return.
TEST_F(RunWork, TheCyclesBetweenReadingsFollowTheClock) {
    as3vm_start_run(vm);
    as3vm_check_run_time(vm);  // no frame is open: readings stop nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    as3vm_check_run_time(vm);
    uint64_t measured = vm->run_check_cycles;
    // The same ratio measured here, over a longer sleep.
    uint64_t cycles = lumo_time_cycles_now(), ticks = lumo_time_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double per_ms = (double)(lumo_time_cycles_now() - cycles) * (double)(lumo_time_frequency() / 1000) /
                    (double)(lumo_time_ticks() - ticks);
    EXPECT_GT((double)measured, per_ms * AS3_RUN_CHECK_MS / 2);
    EXPECT_LT((double)measured, per_ms * AS3_RUN_CHECK_MS * 2);

    As3Value *slots = vm->root_top;
    as3vm_root_push(vm, Arg::function(sleep_20_ms).make(vm));
    as3vm_root_push(vm, AS3_NULL);
    vm->run_deadline = 1;
    vm->run_interval = vm->run_countdown = AS3_RUN_CHECK_INTERVAL_MAX;
    vm->run_last_cycles = lumo_time_cycles_now();
    As3Value result = AS3_UNDEFINED;
    volatile int32_t stopped_here = 0;
    LUMO_FRAME_TRY(player) {
        as3vm_call(vm, &result, slots[0], &slots[1], 0, AS3_RECEIVER_FIRST_SLOT);
    } else {
        stopped_here = 1;
    }
    lumo_frame_close(player);
    vm->pending_exception = 0;
    vm->root_top = slots;
    recover();
    EXPECT_TRUE(stopped_here);
}
