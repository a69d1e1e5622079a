// The native-call interface: argument unpacking, float fields, hidden slots, text building, and the call
// path natives use (method records, closures, function bodies, calls from natives, class calls, receiver
// checks).
#include <cmath>
#include <cstring>
#include <functional>

#include "as3_test_classes.h"
#include "as3vm_error.h"

namespace {

// These tests drive the native-call interface directly: the fixture lays arguments on the VM's
// root stack, wraps them in an As3NativeCall, and hands that to the unpackers, the field natives
// or as3vm_call. Small native bodies below record the receiver and first argument they got in
// file-level globals, which the tests then compare. Calls share one result cell, one
// pending-exception field and one root stack, so a test clears the exception and puts root_top
// back itself when a later check depends on them.
class As3NativeTest : public As3ClassTest {
protected:
    // A call record over arguments kept on the root stack (this first).
    As3NativeCall call_with(std::vector<As3Value> args) {
        // argv is taken before anything is pushed, so argv[0] is the slot for this and the first
        // argument is argv[1]. The helper pops nothing; the caller drops the whole record by
        // setting root_top back to argv or to an earlier mark.
        As3Value *argv = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        for (As3Value a : args) as3vm_root_push(vm, a);
        result = AS3_UNDEFINED;
        // argc leaves out the slot for this, so one argument means argc 1 and two stack slots. The
        // record points at the fixture's own result, so making another record resets the value an
        // earlier call left there.
        As3NativeCall c = {vm, &result, (uint32_t)args.size(), argv, nullptr, 0};
        return c;
    }
    // The same with arguments made one at a time, each rooted before the next is made.
    As3NativeCall call_of(std::vector<std::function<As3Value()>> makers) {
        As3Value *argv = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        for (auto &make : makers) {
            // The maker may allocate, which can start a collection. By then each earlier argument
            // is already on the root stack, which a vector of ready values could not ensure.
            As3Value v = make();
            as3vm_root_push(vm, v);
        }
        result = AS3_UNDEFINED;
        As3NativeCall c = {vm, &result, (uint32_t)makers.size(), argv, nullptr, 0};
        return c;
    }
    // Gives the class name of the pending error, or an empty string when none is pending, so a
    // test can check for both with one comparison.
    std::string pending_text() { return vm->pending_exception ? as3_test_error_name(vm->pending_exception) : ""; }
    As3Value result = AS3_UNDEFINED;
};

// Written by the recording natives and read by the tests. They are not roots, so they serve only
// for identity checks against values that are still reachable elsewhere.
As3Value g_this_seen, g_first_seen;
uint32_t g_runs;
// Stands in for a real native body: it counts its runs and notes this and the first argument, with
// 0 for a call without arguments. The 41 goes both to the result cell and to the return value, so
// either path can be checked.
As3Value record_this(As3NativeCall *call) {
    g_runs++;
    g_this_seen = call->argv[0];
    g_first_seen = call->argc ? call->argv[1] : 0;
    return *call->result = as3_from_small_int(41);
}

// Used as toString or valueOf to make a conversion fail in script code. RangeError differs from
// the TypeError the interface raises itself, so a test can tell whose error survived.
As3Value throwing_to_string(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_RANGE_ERROR); }

TEST_F(As3NativeTest, FormatsGiveTheResultsOfTheTable) {
    As3Value nan = AS3_NAN, inf = AS3_INFINITY, one = as3_from_small_int(1), s12 = as3_test_string(vm, "12");
    As3Value *keep = vm->root_top;
    as3vm_root_push(vm, s12);
    // The rows come in pairs that show one rule each. "FF" refuses three arguments while "F?F"
    // accepts them, so an optional mark also lifts the upper limit on the count. "E" refuses the
    // NaN and infinity that "F" takes. One "!" lets null through but not undefined; two let
    // undefined through as well.
    struct Row {
        const char *format;
        std::vector<As3Value> args;
        int expected;
    } rows[] = {
        {"FF", {one}, AS3_PARSE_COUNT},
        {"FF", {one, one, one}, AS3_PARSE_COUNT},
        {"F?F", {one}, AS3_PARSE_OK},
        {"F?F", {one, one, one}, AS3_PARSE_OK},
        {"E", {nan}, AS3_PARSE_TYPE},
        {"E", {inf}, AS3_PARSE_TYPE},
        {"F", {nan}, AS3_PARSE_OK},
        {"F", {inf}, AS3_PARSE_OK},
        {"d", {keep[0]}, AS3_PARSE_OK},
        {"c", {one}, AS3_PARSE_TYPE},
        {"o", {one}, AS3_PARSE_TYPE},
        {"A", {AS3_NULL}, AS3_PARSE_TYPE},
        {"!A", {AS3_NULL}, AS3_PARSE_OK},
        {"!A", {AS3_UNDEFINED}, AS3_PARSE_TYPE},
        {"!!A", {AS3_UNDEFINED}, AS3_PARSE_OK},
        {"?v!!A", {one, AS3_UNDEFINED}, AS3_PARSE_OK},
        {"?v!!A", {one, AS3_NULL}, AS3_PARSE_OK},
        {"x", {one}, AS3_PARSE_OK},
        {"", {}, AS3_PARSE_OK},
        {"", {one}, AS3_PARSE_COUNT},
    };
    for (const Row &r : rows) {
        // Each cell starts with its own marker, so an untouched cell can be told from one that was
        // written. A 64-bit cell is wide enough for any of the types the formats write.
        uint64_t outs[4] = {0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD};
        As3NativeCall c = call_with(r.args);
        // Four pointers are passed whatever the format. No row asks for more than two, and surplus
        // variadic arguments are simply not read.
        int got = as3vm_parse_args(&c, r.format, &outs[0], &outs[1], &outs[2], &outs[3]);
        EXPECT_EQ(got, r.expected) << r.format << " with " << r.args.size();
        // Drops this row's arguments so the next row starts at the same stack height; keep[0] lies
        // below and stays rooted for the row that uses it.
        vm->root_top = c.argv;
        if (std::strchr(r.format, '?') && r.args.size() == 1) {
            EXPECT_EQ(outs[1], 0xBBBBu) << r.format << ": a missing optional is not written";
        }
        // A refused call writes nothing, whatever it had converted.
        if (got != AS3_PARSE_OK) {
            EXPECT_EQ(outs[0], 0xAAAAu) << r.format;
        }
    }
    vm->root_top = keep;
    // as3vm_parse_args reports a count or type mismatch only through its return code. Raising an
    // error from that code is left to its callers, as the single-argument helpers tested further
    // down do.
    EXPECT_EQ(vm->pending_exception, 0u);
}

TEST_F(As3NativeTest, ConversionsWriteTheirTypes) {
    // One argument for each letter of "dubf". The number -1 read as unsigned wraps modulo 2^32 to
    // 4294967295, and the string "12" is converted to the integer 12.
    As3NativeCall c = call_of({[&] { return as3_test_string(vm, "12"); }, [&] { return as3_from_small_int(-1); },
                               [&] { return as3_test_string(vm, ""); }, [&] { return lumo_box_number(vm, 2.5); }});
    int32_t d = 0;
    // b starts at 7 so that the expected 0 proves a write. The variables must have the width their
    // letters write, because a variadic call gives the compiler nothing to check them against.
    uint32_t u = 0, b = 7;
    double f = 0;
    EXPECT_EQ(as3vm_parse_args(&c, "dubf", &d, &u, &b, &f), AS3_PARSE_OK);
    EXPECT_EQ(d, 12);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(b, 0u) << "the empty string is false";
    EXPECT_EQ(f, 2.5);
    As3Value s = 0, v = 0, i = 0;
    As3NativeCall c2 = call_of({[&] { return as3_from_small_int(5); }, [&] { return AS3_TRUE; }, [&] { return as3_test_string(vm, "abc"); }});
    EXPECT_EQ(as3vm_parse_args(&c2, "svI", &s, &v, &i), AS3_PARSE_OK);
    EXPECT_EQ(as3_test_text(s), "5");
    EXPECT_EQ(v, AS3_TRUE);
    // An assertion rather than an expectation, since the next line dereferences the object.
    ASSERT_TRUE(as3_is_object(i));
    EXPECT_EQ(as3_to_object(i)->extra, 'X') << "I gives the interned String";
    EXPECT_EQ(as3_test_text(i), "abc");
}

TEST_F(As3NativeTest, WellKnownCodesComeFromTheInternTable) {
    As3Value *keep = vm->root_top;
    as3vm_root_push(vm, as3_test_string(vm, "enterFrame"));
    as3vm_root_push(vm, as3_test_string(vm, "neverInternedText"));
    // 99 marks the cell as unwritten. It has to differ from 0, because 0 is what "k" writes for a
    // text without a code.
    uint32_t code = 99;
    As3NativeCall c = call_with({keep[0]});
    EXPECT_EQ(as3vm_parse_args(&c, "K", &code), AS3_PARSE_OK);
    EXPECT_EQ(code, 3u);
    As3NativeCall c2 = call_with({keep[0]});
    code = 99;
    EXPECT_EQ(as3vm_parse_args(&c2, "k", &code), AS3_PARSE_OK);
    EXPECT_EQ(code, 3u);
    As3NativeCall c3 = call_with({keep[1]});
    code = 99;
    // The two letters part here: "K" demands a well-known code and refuses other text, leaving the
    // cell alone, while "k" below accepts the same text and reports 0.
    EXPECT_EQ(as3vm_parse_args(&c3, "K", &code), AS3_PARSE_TYPE);
    EXPECT_EQ(code, 99u);
    As3NativeCall c4 = call_with({keep[1]});
    EXPECT_EQ(as3vm_parse_args(&c4, "k", &code), AS3_PARSE_OK);
    EXPECT_EQ(code, 0u);
    // Unpacking never adds the text to the table.
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(keep[1], &length);
    // With a last argument of 0 the intern function only looks the text up, so nullptr shows that
    // neither "K" nor "k" added it. The call below passes 1 to create an entry.
    EXPECT_EQ(as3vm_intern_string(vm, length, units, 0), nullptr);
    // An event code beyond the table is no well-known code.
    As3InternedString *custom = as3vm_intern_string(vm, 3, (const lumo_char16 *)u"xyz", 1);
    as3_interned_set_code(custom, 140);
    As3NativeCall c5 = call_with({as3_interned_value(custom)});
    EXPECT_EQ(as3vm_parse_args(&c5, "K", &code), AS3_PARSE_TYPE);
    vm->root_top = keep;
}

TEST_F(As3NativeTest, ObjectLettersTestTheClass) {
    As3Class *point = as3_test_define_class(vm, "TPoint", core(AS3_CORE_OBJECT), {});
    As3Class *other = as3_test_define_class(vm, "TOther", core(AS3_CORE_OBJECT), {});
    As3Value p = lumo_construct_instance(vm, point);
    As3Value *keep = vm->root_top;
    // Rooted because the calls below push and allocate; later lines read the instance from keep[0]
    // instead of the local p.
    as3vm_root_push(vm, p);
    As3Value out = 0;
    int32_t d = 0;
    As3NativeCall c = call_with({AS3_NULL, as3_from_small_int(5)});
    // "O" takes two variadic arguments, the class and then the cell. If the skipped null stepped
    // over only one of them, "d" would write its 5 through the wrong pointer.
    EXPECT_EQ(as3vm_parse_args(&c, "!Od", point, &out, &d), AS3_PARSE_OK);
    EXPECT_EQ(out, 0u) << "a skipped null writes nothing";
    EXPECT_EQ(d, 5) << "and consumes both out-arguments";
    As3NativeCall c2 = call_with({keep[0]});
    EXPECT_EQ(as3vm_parse_args(&c2, "O", other, &out), AS3_PARSE_TYPE);
    As3NativeCall c3 = call_with({keep[0]});
    EXPECT_EQ(as3vm_parse_args(&c3, "O", point, &out), AS3_PARSE_OK);
    EXPECT_EQ(out, keep[0]);
    As3NativeCall c4 = call_with({keep[0]});
    // No Vector class over TPoint exists yet at this point, so this must stay ahead of
    // as3vm_make_vector_class below. The letter has to refuse the argument without having an
    // element class to compare with.
    EXPECT_EQ(as3vm_parse_args(&c4, "a", point, &out), AS3_PARSE_TYPE) << "no Vector class of the element";
    // A Vector of the element class passes "a" and "A"; a Vector of another class does not pass "a".
    As3Class *vector = as3vm_make_vector_class(vm, point);
    ASSERT_NE(vector, nullptr);
    As3NativeCall c5 = call_of({[&] { return lumo_new_sequence_instance(vm, vector->instance_traits, 0); }});
    EXPECT_EQ(as3vm_parse_args(&c5, "a", point, &out), AS3_PARSE_OK);
    EXPECT_EQ(out, c5.argv[1]);
    // Unpacking does not use a record up, so c5 can be parsed again with other formats.
    EXPECT_EQ(as3vm_parse_args(&c5, "A", &out), AS3_PARSE_OK);
    EXPECT_EQ(as3vm_parse_args(&c5, "a", other, &out), AS3_PARSE_TYPE);
    vm->root_top = keep;
}

TEST_F(As3NativeTest, AThrowingToStringFailsWithTheExceptionPending) {
    As3Class *bad = as3_test_define_class(vm, "TBad", core(AS3_CORE_OBJECT), {as3_test_method(vm, "toString", throwing_to_string)});
    As3Value out = 0;
    As3NativeCall c = call_of({[&] { return lumo_construct_instance(vm, bad); }});
    // The conversion runs toString, which throws. The return code is the ordinary type failure, so
    // a caller must look at pending_exception before raising an error of its own, or it would hide
    // the RangeError.
    EXPECT_EQ(as3vm_parse_args(&c, "s", &out), AS3_PARSE_TYPE);
    EXPECT_EQ(pending_text(), "RangeError");
    EXPECT_EQ(out, 0u);
    // Two slots above argv are the record itself: this and the one argument. Anything higher would
    // be a temporary left behind by the failed conversion.
    EXPECT_EQ(vm->root_top, c.argv + 2) << "the unpacker pops what it pushed";
}

TEST_F(As3NativeTest, FloatFieldsAndShortFields) {
    // Both records carry the byte offset 40. The shared native bodies learn which field to touch
    // from the method in the call record, so one body serves many fields.
    As3Method *get = as3vm_new_field_method(vm, as3vm_native_get_float_field, 40);
    As3Method *set = as3vm_new_field_method(vm, as3vm_native_set_float_field, 40);
    As3TestClassOptions o;
    // A float at offset 40 takes bytes 40 to 43, which fits an instance of 48 bytes.
    o.instance_size = 48;
    As3Class *cls = as3_test_define_class(vm, "TFloats", core(AS3_CORE_OBJECT), {}, {}, o);
    As3NativeCall c = call_of({[&] { return lumo_box_number(vm, 0.1); }});
    c.argv[0] = lumo_construct_instance(vm, cls);
    // The native is called directly here, not through as3vm_call, so the test must fill in the
    // method itself; call_of leaves it null.
    c.method = set;
    as3vm_native_set_float_field(&c);
    EXPECT_EQ(vm->pending_exception, 0u);
    As3NativeCall g = call_with({});
    g.argv[0] = c.argv[0];
    g.method = get;
    As3Value v = as3vm_native_get_float_field(&g);
    ASSERT_TRUE(as3_is_object(v));
    // Storing to a float narrows 0.1 to the nearest single-precision value, and reading widens
    // that back to a double. The difference from 0.1 shows the field really is 32 bits wide.
    EXPECT_EQ(((As3Number *)as3_to_object(v))->value, 0.10000000149011612);

    // A failing unpack leaves the field as it was and raises TypeError.
    float field = 1.5f;
    As3Class *bad = as3_test_define_class(vm, "TBadValue", core(AS3_CORE_OBJECT), {as3_test_method(vm, "valueOf", throwing_to_string)});
    As3NativeCall f = call_of({[&] { return lumo_construct_instance(vm, bad); }});
    // The single-argument helpers return 1 or 0, not an AS3_PARSE code, and leave an exception
    // pending on failure.
    EXPECT_EQ(as3vm_parse_float_arg(&f, &field), 0);
    EXPECT_EQ(field, 1.5f);
    EXPECT_FALSE(pending_text().empty());
    vm->pending_exception = 0;
    uint16_t shorty = 9;
    As3NativeCall s = call_with({as3_from_small_int(70000)});
    EXPECT_EQ(as3vm_parse_u16_arg(&s, &shorty), 1);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464. An integer out of range is not an
    // error.
    EXPECT_EQ(shorty, 4464);
    // A missing argument fails before anything is written, so shorty still holds 4464 from the
    // call above.
    As3NativeCall wrong = call_with({});
    EXPECT_EQ(as3vm_parse_u16_arg(&wrong, &shorty), 0);
    EXPECT_EQ(shorty, 4464);
    EXPECT_EQ(pending_text(), "TypeError");
    vm->pending_exception = 0;
    // A receiver too small for the offset is refused, not read past its end.
    As3NativeCall small = call_with({});
    // A plain object has no room for a float at offset 40, so the getter must check the size
    // before it reads.
    small.argv[0] = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    small.method = get;
    as3vm_native_get_float_field(&small);
    EXPECT_EQ(pending_text(), "TypeError");
}

TEST_F(As3NativeTest, HiddenSlotsStoreThroughTheirOffsets) {
    As3Class *cls = as3_test_define_class(vm, "THidden", core(AS3_CORE_OBJECT), {as3_test_hidden(1), as3_test_hidden(2)});
    As3Value obj = lumo_construct_instance(vm, cls);
    EXPECT_EQ(as3vm_load_slot(vm, obj, 1), AS3_UNDEFINED);
    As3Value *keep = vm->root_top;
    as3vm_root_push(vm, obj);
    as3vm_store_slot(vm, keep[0], 1, as3_test_string(vm, "kept"));
    // After the store the slot is the only thing keeping the string alive. If the collector did
    // not trace hidden slots, the text read next would be gone.
    lumo_gc_collect_full(vm);
    EXPECT_EQ(as3_test_text(as3vm_load_slot(vm, keep[0], 1)), "kept");
    // Slot 0 is still undefined, so the store touched only the slot it named.
    EXPECT_EQ(as3vm_load_slot(vm, keep[0], 0), AS3_UNDEFINED);
    vm->root_top = keep;
}

TEST_F(As3NativeTest, TextFromPartsPopsItsValues) {
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, as3_test_string(vm, "move"));
    as3vm_root_push(vm, as3_from_small_int(-7));
    // The count is that of the text parts; one value fewer is taken from the root stack, and the
    // two are interleaved. Values are used in the order they were pushed: "move" goes into the
    // first gap and -7 into the second.
    As3Value s = as3vm_build_string_from_parts(vm, 3, "[Event type=\"", "\" x=", "]");
    EXPECT_EQ(vm->root_top, mark);
    EXPECT_EQ(as3_test_text(s), "[Event type=\"move\" x=-7]");
    // One part means no gaps, so nothing is taken from the root stack.
    EXPECT_EQ(as3_test_text(as3vm_build_string_from_parts(vm, 1, "plain")), "plain");
}

// As joining does, the builder raises TypeError for a value that does not convert and for a text that
// would reach the bound on Strings, and still pops its values.
TEST_F(As3NativeTest, TextFromPartsRefusesWhatJoiningRefuses) {
    As3Value *mark = vm->root_top;
    // Four units short of the limit, so that "ab" and "cd" bring the total to exactly
    // AS3_STRING_LIMIT. That length is already refused: the limit is exclusive.
    std::u16string long_text((size_t)AS3_STRING_LIMIT - 4, u'x');
    as3vm_root_push(vm, lumo_new_string_utf16(vm, (const lumo_char16 *)long_text.data(), (int32_t)long_text.size()));
    EXPECT_EQ(as3vm_build_string_from_parts(vm, 2, "ab", "cd"), AS3_NONE);
    EXPECT_EQ(as3_test_error_name(vm->pending_exception), "TypeError");
    EXPECT_EQ(vm->root_top, mark);
    vm->pending_exception = 0;
    // The string is pushed again because the refused call popped it along with its other values.
    as3vm_root_push(vm, lumo_new_string_utf16(vm, (const lumo_char16 *)long_text.data(), (int32_t)long_text.size()));
    EXPECT_EQ(as3_kind_of(as3vm_build_string_from_parts(vm, 2, "a", "b")), AS3_KIND_STRING) << "one unit below it";
    EXPECT_EQ(vm->root_top, mark);
}

// ---- the call path ----

TEST_F(As3NativeTest, MethodRecordsTakeThisAndClosuresTheirReceiver) {
    As3Method *m = as3vm_new_native_method(vm, nullptr, record_this);
    As3Value obj = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    As3Value *keep = vm->root_top;
    as3vm_root_push(vm, obj);
    as3vm_root_push(vm, lumo_new_method_closure(vm, keep[0], m));
    g_runs = 0;
    As3NativeCall c = call_with({as3_from_small_int(3)});
    // A method record has no receiver of its own, so what stands in argv[0] is what the native
    // sees as this.
    c.argv[0] = keep[0];
    EXPECT_EQ(as3vm_call(vm, &result, as3_method_value(m), c.argv, 1, 0), 1);
    EXPECT_EQ(g_this_seen, keep[0]);
    EXPECT_EQ(g_first_seen, as3_from_small_int(3));
    EXPECT_EQ(result, as3_from_small_int(41));
    As3NativeCall c2 = call_with({});
    // Null is put in the first slot so that seeing keep[0] afterwards can only come from the
    // closure.
    c2.argv[0] = AS3_NULL;
    as3vm_call(vm, &result, keep[1], c2.argv, 0, 0);
    EXPECT_EQ(g_this_seen, keep[0]) << "the closure's receiver replaces this";
    EXPECT_EQ(g_runs, 2u);
    vm->root_top = keep;
}

TEST_F(As3NativeTest, NativeFunctionBodiesTakeTheirReceiverInModeOne) {
    As3Method *m = as3vm_new_native_method(vm, nullptr, record_this);
    As3Value fn = lumo_new_function(vm, m);
    As3Value *keep = vm->root_top;
    as3vm_root_push(vm, fn);
    As3NativeCall c = call_with({});
    // The number 1 is a marker in the first slot. It is set again before each call, so every mode
    // starts from the same slot contents.
    c.argv[0] = as3_from_small_int(1);
    as3vm_call(vm, &result, keep[0], c.argv, 0, AS3_RECEIVER_OWN);
    EXPECT_EQ(g_this_seen, vm->global_object) << "no default receiver: the global object";
    As3Value receiver = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    // The function is fetched only after the receiver has been allocated. Nothing allocates
    // between here and the store, so the unrooted receiver cannot be collected before the function
    // refers to it.
    As3Function *f = (As3Function *)as3_to_object(keep[0]);
    // A reference written into an existing heap object goes through the collector's store
    // function, not a plain assignment, so the collector learns of it.
    lumo_gc_store(vm, &f->head.header, &f->receiver, receiver);
    c.argv[0] = as3_from_small_int(1);
    as3vm_call(vm, &result, keep[0], c.argv, 0, AS3_RECEIVER_OWN);
    EXPECT_EQ(g_this_seen, ((As3Function *)as3_to_object(keep[0]))->receiver);
    c.argv[0] = as3_from_small_int(1);
    as3vm_call(vm, &result, keep[0], c.argv, 0, AS3_RECEIVER_FIRST_SLOT);
    EXPECT_EQ(g_this_seen, as3_from_small_int(1)) << "other modes keep the first slot";
    vm->root_top = keep;
}

As3Value call_through(As3NativeCall *call) {
    // Function.call: this is the callee, the first argument the receiver.
    As3Value receiver = call->argc ? call->argv[1] : AS3_UNDEFINED;
    // With argv holding the callee, null and 8, the receiver is null and the call gets one
    // argument, 8, starting at argv + 2. The test on argc keeps the unsigned subtraction from
    // wrapping when there are no arguments.
    as3vm_call_from_native(call, receiver, call->argc ? call->argc - 1 : 0, call->argv + 2);
    return *call->result;
}

TEST_F(As3NativeTest, CallsFromNativesUseTheGlobalObjectForNull) {
    As3Method *target = as3vm_new_native_method(vm, nullptr, record_this);
    As3NativeCall c = call_with({AS3_NULL, as3_from_small_int(8)});
    // The function to call travels in the slot for this, as with Function.call in script.
    c.argv[0] = as3_method_value(target);
    As3Value *mark = vm->root_top;
    call_through(&c);
    EXPECT_EQ(g_this_seen, vm->global_object);
    EXPECT_EQ(g_first_seen, as3_from_small_int(8));
    EXPECT_EQ(result, as3_from_small_int(41));
    // as3vm_call_from_native must leave the root stack at the height it found, or a native that
    // makes many calls would grow it.
    EXPECT_EQ(vm->root_top, mark);
    // A this that cannot be called raises TypeError and leaves the result as it was.
    result = as3_from_small_int(5);
    // A number is not callable. The result holds 5 beforehand, so a failed call that wrote to it
    // would show.
    c.argv[0] = as3_from_small_int(2);
    as3vm_call_from_native(&c, AS3_NULL, 0, nullptr);
    EXPECT_EQ(pending_text(), "TypeError");
    EXPECT_EQ(result, as3_from_small_int(5));
}

TEST_F(As3NativeTest, CallingWhatCannotBeCalledRaisesTypeError) {
    std::function<As3Value()> values[] = {[&] { return as3_from_small_int(3); }, [&] { return AS3_NULL; },
                                           [&] { return AS3_UNDEFINED; },
                                           [&] { return lumo_new_object_of_kind(vm, AS3_KIND_OBJECT); }};
    for (auto &make : values) {
        // Cleared for each case, so an error left by the previous value cannot make this one pass.
        vm->pending_exception = 0;
        As3NativeCall c = call_with({});
        result = as3_from_small_int(77);
        EXPECT_EQ(as3vm_call(vm, &result, make(), c.argv, 0, 0), 0);
        EXPECT_EQ(pending_text(), "TypeError");
        EXPECT_EQ(result, as3_from_small_int(77));
        vm->root_top = c.argv;
    }
}

TEST_F(As3NativeTest, ClassesCalledAsFunctionsConvert) {
    As3Value *mark = vm->root_top;
    As3NativeCall c = call_with({as3_test_string(vm, "7")});
    ASSERT_EQ(as3vm_call(vm, &result, core(AS3_CORE_INT)->class_object, c.argv, 1, 0), 1);
    EXPECT_EQ(result, as3_from_small_int(7));
    // The same record is reused for the cases that follow, with only the argument slot changed.
    c.argv[1] = AS3_NULL;
    ASSERT_EQ(as3vm_call(vm, &result, core(AS3_CORE_OBJECT)->class_object, c.argv, 1, 0), 1);
    ASSERT_TRUE(as3_is_trait_object(result));
    EXPECT_EQ(as3vm_class_of_object(result), core(AS3_CORE_OBJECT)) << "Object(null) is a new empty object";
    c.argv[1] = AS3_UNDEFINED;
    ASSERT_EQ(as3vm_call(vm, &result, core(AS3_CORE_STRING)->class_object, c.argv, 1, 0), 1);
    EXPECT_EQ(result, AS3_UNDEFINED) << "String(undefined) stays undefined";
    // A mismatch raises TypeError.
    c.argv[1] = as3_from_small_int(4);
    // For this class one argument is tested, not converted: a number is not a Namespace, so the
    // call returns 0.
    EXPECT_EQ(as3vm_call(vm, &result, core(AS3_CORE_NAMESPACE)->class_object, c.argv, 1, 0), 0);
    EXPECT_EQ(pending_text(), "TypeError");
    vm->pending_exception = 0;
    // Any other count is an ArgumentError, except Date, which constructs.
    EXPECT_EQ(as3vm_call(vm, &result, core(AS3_CORE_INT)->class_object, c.argv, 0, 0), 0);
    EXPECT_EQ(pending_text(), "ArgumentError");
    vm->pending_exception = 0;
    // Static because the replacement below must convert to a plain function pointer, which a
    // lambda with captures cannot do.
    static int constructed;
    constructed = 0;
    // The construct entry is a global hook shared by the whole process. It is put back right after
    // the call, so later tests construct as usual.
    As3ConstructFunction saved = as3vm_construct_entry;
    as3vm_construct_entry = [](As3Vm *, As3Value *r, As3Value, As3Value *, uint32_t argc) {
        // Adding 1 keeps apart "never called", which is 0, and "called with no arguments", which
        // is 1. The call passes a count of 2, so a result of 1 shows that the arguments were
        // dropped.
        constructed = 1 + (int)argc;
        *r = AS3_TRUE;
    };
    EXPECT_EQ(as3vm_call(vm, &result, core(AS3_CORE_DATE)->class_object, c.argv, 2, 0), 1);
    as3vm_construct_entry = saved;
    EXPECT_EQ(constructed, 1) << "Date is constructed with no arguments";
    EXPECT_EQ(result, AS3_TRUE);
    vm->root_top = mark;
}

TEST_F(As3NativeTest, NativesOfClassesWithDataRefuseOtherReceivers) {
    g_runs = 0;
    As3TestClassOptions o;
    // The larger instance size is what gives this class native data, and with it the receiver
    // check on its methods.
    o.instance_size = 48;
    As3TraitSpec push = as3_test_method(vm, "push", record_this);
    As3Class *cls = as3_test_define_class(vm, "TData", core(AS3_CORE_OBJECT), {push}, {}, o);
    As3Class *sub = as3_test_define_class(vm, "TDataSub", cls, {});
    ASSERT_TRUE(cls && sub);
    // Defining the class links the method to it. The call path needs that link to know which
    // receivers the native may work on.
    EXPECT_EQ(push.method->declaring_class, cls);
    As3Value *mark = vm->root_top;
    // Three ways to be wrong: the class's own prototype, which is not an instance with the data,
    // an unrelated object, and a value that is no object at all.
    std::function<As3Value()> receivers[] = {[&] { return cls->prototype; },
                                              [&] { return lumo_new_object_of_kind(vm, AS3_KIND_OBJECT); },
                                              [&] { return as3_from_small_int(1); }};
    for (auto &make : receivers) {
        vm->pending_exception = 0;
        As3NativeCall c = call_with({});
        result = as3_from_small_int(9);
        c.argv[0] = make();
        EXPECT_EQ(as3vm_call(vm, &result, as3_method_value(push.method), c.argv, 0, 0), 0);
        EXPECT_EQ(pending_text(), "TypeError");
        EXPECT_EQ(result, as3_from_small_int(9));
    }
    EXPECT_EQ(g_runs, 0u) << "the native never ran on a wrong receiver";
    // A record without a body (an interface member) is refused the same way.
    vm->pending_exception = 0;
    As3NativeCall none = call_with({});
    EXPECT_EQ(as3vm_call(vm, &result, as3_method_value(as3vm_new_native_method(vm, nullptr, nullptr)), none.argv, 0, 0), 0);
    EXPECT_EQ(pending_text(), "TypeError");
    vm->pending_exception = 0;
    // Instances of the subclass are accepted too, because they include the data of the class they
    // extend.
    for (As3Class *k : {cls, sub}) {
        As3NativeCall c = call_with({});
        c.argv[0] = lumo_construct_instance(vm, k);
        EXPECT_EQ(as3vm_call(vm, &result, as3_method_value(push.method), c.argv, 0, 0), 1);
    }
    EXPECT_EQ(g_runs, 2u);
    EXPECT_EQ(vm->pending_exception, 0u);
    vm->root_top = mark;
}

As3Value getter_41(As3NativeCall *call) {
    g_this_seen = call->argv[0];
    return *call->result = as3_from_small_int(41);
}
// Reads argv[1] without looking at argc, so it may only be called with an argument, as
// as3vm_call_setter does.
As3Value setter_record(As3NativeCall *call) {
    g_first_seen = call->argv[1];
    return *call->result = AS3_UNDEFINED;
}

TEST_F(As3NativeTest, GettersAndSettersAreCalledOnTheObject) {
    As3Method *get = as3vm_new_native_method(vm, nullptr, getter_41);
    As3Method *set = as3vm_new_native_method(vm, nullptr, setter_record);
    As3Value obj = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    As3Value *mark = vm->root_top;
    as3vm_root_push(vm, obj);
    // Unlike as3vm_call, the getter path returns the value itself and takes no result cell or
    // argument slots from the caller.
    EXPECT_EQ(as3vm_call_getter(vm, mark[0], get), as3_from_small_int(41));
    EXPECT_EQ(g_this_seen, mark[0]);
    EXPECT_EQ(as3vm_call_setter(vm, mark[0], set, as3_from_small_int(6)), 1);
    EXPECT_EQ(g_first_seen, as3_from_small_int(6));
    EXPECT_EQ(as3vm_call_setter(vm, mark[0], nullptr, 0), 1) << "no setter: nothing happens";
    // Only the object pushed by the test is left, so the getter and setter calls removed the slots
    // they used for this and the value.
    EXPECT_EQ(vm->root_top, mark + 1);
    vm->root_top = mark;
}

}  // namespace
