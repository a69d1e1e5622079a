// ExternalInterface and the small shared natives through the native-call interface: call with a host
// that answers, refuses and stores a result, the call record of each callback kind (texts, numbers,
// Booleans, objects; values without a host description refused before the host is called), the answer the
// host stores through the callback-result path, the callback depth around the call, addCallback's
// registrations called back through the host's call-in, available, and IME's conversionMode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "as3vm_convert.h"
#include "as3vm_host.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "report_capture.h"

// Calls four native functions directly and checks their results against what a fake host recorded.
// The fixture keeps that host in g_host: SetUp resets it and saves the installed callbacks,
// install picks host_utf8, host_utf16 or neither, and external runs the call native. The host
// functions funnel into record_call, which turns the call record into one line of text, notes the
// player's callback depth, may store an answer and returns the handled flag. Because the callbacks
// are process-wide state, a test must install before it calls, and TearDown puts the saved ones
// back.
AS3_NATIVE(as3_ExternalInterface_call);
AS3_NATIVE(as3_ExternalInterface_addCallback);
AS3_NATIVE(as3_native_return_true);
AS3_NATIVE(as3_IME_get_conversionMode);

namespace {

// What the fake host saw and how it answers.
struct FakeHost {
    std::vector<std::string> calls;  // one line per call: the name, then each argument
    int32_t handled = 1;
    bool store = false;              // stores stored_value through the callback-result path
    int32_t stored_value = 0;
    uint32_t depth_seen = 0;
    As3Vm *vm = nullptr;
};
// A global, because the host callbacks are plain functions without captures; its address is also
// the user pointer they are registered with and check on arrival.
FakeHost g_host;

// Writes the type number, a colon and the payload, so 1.5 becomes 4:1.5, and null, which falls to
// the default case, is just 2: with nothing behind it. Texts add a slash and their length.
std::string describe(const LumoDataValue &d, bool utf8) {
    std::string s = std::to_string(d.type) + ":";
    switch (d.type) {
    case LUMO_TYPE_STRING_UTF8:
        s += std::string((const char *)d.payload.pointer, d.length) + "/" + std::to_string(d.length);
        // Looks one element past the length: the tests expect a terminating zero there, and the
        // extra words would make the expected line differ if it were absent.
        if (((const char *)d.payload.pointer)[d.length] != 0) s += "(no terminator)";
        break;
    case LUMO_TYPE_STRING: {
        const uint16_t *u = (const uint16_t *)d.payload.pointer;
        // Converted back to UTF-8 so both callback kinds compare against the same text; the length
        // stays in 16-bit units, 5 for héllo where UTF-8 has 6 bytes.
        s += as3_test_utf8(u, (int32_t)d.length) + "/" + std::to_string(d.length);
        if (u[d.length] != 0) s += "(no terminator)";
        break;
    }
    case LUMO_TYPE_NUMBER: {
        char b[32];
        std::snprintf(b, sizeof b, "%g", d.payload.number);
        s += b;
        break;
    }
    case LUMO_TYPE_BOOLEAN: s += std::to_string(d.payload.truth); break;
    default: break;
    }
    (void)utf8;
    return s;
}

template <typename Record> int32_t record_call(Lumo *player, const Record *call, bool utf8) {
    std::string line;
    if (utf8)
        line = std::string((const char *)call->name.text, call->name.length);
    else
        line = as3_test_utf8((const lumo_char16 *)call->name.text, (int32_t)call->name.length);
    for (uint32_t i = 0; i < call->argument_count; i++) line += " " + describe(call->arguments[i], utf8);
    g_host.calls.push_back(line);
    g_host.depth_seen = player->callback_depth;
    if (g_host.store) LumoValueSetS32RS(LumoPlayerCallbackResultPath(player), 0, nullptr, g_host.stored_value);
    return g_host.handled;
}
int32_t host_utf8(void *user, Lumo *player, const LumoExternalCallUTF8 *call) {
    EXPECT_EQ(user, &g_host);
    return record_call(player, call, true);
}
int32_t host_utf16(void *user, Lumo *player, const LumoExternalCallUTF16 *call) {
    EXPECT_EQ(user, &g_host);
    return record_call(player, call, false);
}

As3Value nothing(As3NativeCall *call) { return *call->result; }
// Callbacks the host calls back: twice and three times their number, and one that raises.
As3Value doubler(As3NativeCall *call) {
    // argv[0] is the receiver, so the first argument the host passed is argv[1].
    double d = 0;
    as3vm_to_double(call->vm, call->argv[1], &d);
    return *call->result = lumo_make_number(call->vm, 2 * d);
}
// Differs from doubler in its factor so a test can tell them apart: 21 gives 63 here and 42 there.
As3Value tripler(As3NativeCall *call) {
    double d = 0;
    as3vm_to_double(call->vm, call->argv[1], &d);
    return *call->result = lumo_make_number(call->vm, 3 * d);
}
As3Value thrower(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_ERROR); }

// An instance of a built-in class with the object kind its class gives its instances (a Dictionary: 33).
Arg typed_instance(const char *name) {
    // Copied into a string that the lambda captures by value, since the lambda runs later, when a
    // VM is passed in, and the caller's pointer need not last that long.
    std::string n = name;
    return Arg(std::function<As3Value(As3Vm *)>([n](As3Vm *vm) {
        As3Class *cls = as3vm_find_builtin_class(vm, n.c_str());
        As3Value v = lumo_construct_instance(vm, cls);
        as3_to_object(v)->kind = cls->type_code;
        return v;
    }));
}

class As3ExternalTest : public As3NativeTest {
protected:
    void SetUp() override {
        As3NativeTest::SetUp();
        // Must come before any install, or TearDown would restore a test's own callbacks.
        saved = lumo_host_callbacks;
        g_host = FakeHost();
        g_host.vm = vm;
        vm->root_movie = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);  // the receiver of the host's calls
    }
    void TearDown() override {
        lumo_host_callbacks = saved;
        As3NativeTest::TearDown();
    }
    // Sets both slots on each call: a false flag passes nullptr and so removes a callback left by
    // an earlier install in the same test.
    void install(bool utf8, bool utf16) {
        LumoSetAS3ExternalFunctionCallbackUTF8(utf8 ? host_utf8 : nullptr, &g_host);
        LumoSetAS3ExternalFunctionCallbackUTF16(utf16 ? host_utf16 : nullptr, &g_host);
    }
    Outcome external(std::vector<Arg> args) { return call(as3_ExternalInterface_call, Arg(AS3_UNDEFINED), args); }

    LumoHostCallbacks saved;
};

// The name leads the line and is not counted among the arguments, so greet is followed by ten
// descriptions. The array (10:) and the plain object (11:) are described by type alone; the empty
// string still points at a terminator and shows as 5:/0 or 6:/0.
TEST_F(As3ExternalTest, TheCallRecordOfEachCallbackKind) {
    std::vector<Arg> args = {"greet", "h\xC3\xA9llo", Arg::number(1.5), Arg(AS3_TRUE), Arg(AS3_FALSE), Arg(AS3_NULL),
                             Arg(AS3_UNDEFINED), 7, Arg::array({1}), Arg::instance("Object"), ""};
    install(true, true);
    EXPECT_EQ(shown(external(args)), "null") << "a host that stores nothing gives null";
    install(false, true);
    external(args);
    ASSERT_EQ(g_host.calls.size(), 2u);
    EXPECT_EQ(g_host.calls[0], "greet 5:h\xC3\xA9llo/6 4:1.5 3:1 3:0 2: 1: 4:7 10: 11: 5:/0")
        << "the UTF-8 callback wins when both are set; lengths in bytes";
    EXPECT_EQ(g_host.calls[1], "greet 6:h\xC3\xA9llo/5 4:1.5 3:1 3:0 2: 1: 4:7 10: 11: 6:/0") << "UTF-16: lengths in units";

    // An unpaired surrogate has no UTF-8 form: it arrives as U+FFFD.
    install(true, false);
    g_host.calls.clear();
    external({Arg::units(u"f\xD800"), Arg::units(u"a\xDC00" u"b")});
    ASSERT_EQ(g_host.calls.size(), 1u);
    // The three bytes EF BF BD replace the lone unit, so a, U+FFFD and b make 5 bytes. The literal
    // is split before b because the hex escape would take b as another digit.
    EXPECT_EQ(g_host.calls[0], "f\xEF\xBF\xBD 5:a\xEF\xBF\xBD" "b/5");
}

TEST_F(As3ExternalTest, RawValuesAndTheCallbackDepth) {
    install(true, false);
    LumoSetAS3ExternalFunctionCallbackUTF8(
        [](void *, Lumo *player, const LumoExternalCallUTF8 *call) -> int32_t {
            g_host.depth_seen = player->callback_depth;
            g_host.calls.push_back(std::to_string(call->arguments[0].raw == AS3_TRUE) +
                                   std::to_string(call->arguments[1].raw == as3_from_small_int(3)));
            return 1;
        },
        &g_host);
    external({"f", Arg(AS3_TRUE), 3});
    ASSERT_EQ(g_host.calls.size(), 1u);
    EXPECT_EQ(g_host.calls[0], "11") << "each argument's raw value is the script value";
    EXPECT_EQ(g_host.depth_seen, 1u) << "the player is inside a callback while the host runs";
    EXPECT_EQ(player->callback_depth, 0u);

    // A call made while the depth is already raised is reported and goes on.
    WarningLog log;
    player->callback_depth = 1;
    // Passes two arguments because the lambda installed above reads arguments[0] and [1] without
    // looking at the count.
    EXPECT_EQ(external({"f", 1, 2}).error, "");
    EXPECT_EQ(log.count(402), 1u);
    // The native goes back to the depth it found, 1 here, instead of to zero.
    EXPECT_EQ(player->callback_depth, 1u);
    player->callback_depth = 0;
}

// The host may run script from inside its callback (a getter it reads); a fatal error there unwinds through
// the call, and the unwinding gives back the block of the call record, however long its texts.
TEST_F(As3ExternalTest, ACallStoppedByAFatalErrorInsideTheHostGivesItsRecordBack) {
    LumoSetAS3ExternalFunctionCallbackUTF8(
        [](void *, Lumo *player, const LumoExternalCallUTF8 *) -> int32_t {
            // Does not return: control leaves through the player's error frame, which is why this
            // lambda has no return statement.
            lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
        },
        &g_host);
    uint32_t before = player->callback_depth, blocks = player->category_blocks[LUMO_MEM_AS3_MISC_BINARY];
    std::string text(100000, 'x');
    for (int32_t round = 0; round < 3; round++)
        EXPECT_TRUE(stopped(as3_ExternalInterface_call, AS3_UNDEFINED, {"f", text.c_str()}));
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_MISC_BINARY], blocks);
    player->callback_depth = (uint8_t)before;  // the export that opened the frame ends the callback
}

TEST_F(As3ExternalTest, WhatTheHostAnswers) {
    install(true, false);
    g_host.store = true;
    g_host.stored_value = 42;
    EXPECT_EQ(shown(external({"f"})), "42") << "what the host stored through the callback-result path";
    g_host.store = false;
    g_host.handled = 0;
    Outcome o = external({"f"});
    EXPECT_EQ(o.error, "IllegalOperationError") << "a host that did not handle the call";
    // Back to accepting, so the refusals below come from the argument checks and not from the
    // host's answer.
    g_host.handled = 1;

    size_t before = g_host.calls.size();
    struct {
        const char *what;
        std::vector<Arg> args;
    } refused[] = {
        {"a function argument", {"f", Arg::function(nothing)}},
        {"a Dictionary argument", {"f", 1, typed_instance("Dictionary")}},
        {"no arguments", {}},
        {"a name that is no String", {5}},
    };
    for (auto &r : refused) EXPECT_EQ(external(r.args).error, "TypeError") << r.what;
    EXPECT_EQ(g_host.calls.size(), before) << "the host is not called for a refused call";

    install(false, false);
    EXPECT_EQ(external({"f"}).error, "IllegalOperationError") << "no callback installed";
    EXPECT_EQ(shown(call(as3_native_return_true, Arg(AS3_UNDEFINED))), "true") << "available all the same";
}

TEST_F(As3ExternalTest, AddCallbackRegistersForTheHostsCallsAndTheLastRegistrationWins) {
    EXPECT_EQ(shown(call(as3_ExternalInterface_addCallback, Arg(AS3_UNDEFINED), {"hostCalls", Arg::function(tripler)})),
              "undefined");
    EXPECT_EQ(call(as3_ExternalInterface_addCallback, Arg(AS3_UNDEFINED), {"hostCalls", Arg::function(doubler)}).error, "");
    EXPECT_EQ(call(as3_ExternalInterface_addCallback, Arg(AS3_UNDEFINED), {"fails", Arg::function(thrower)}).error, "");
    LumoDataValue argument, result;
    std::memset(&argument, 0, sizeof argument);
    std::memset(&result, 0, sizeof result);
    argument.type = LUMO_TYPE_NUMBER;
    argument.payload.number = 21;
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "hostCalls", -1), 1, &argument), 0);
    EXPECT_EQ(result.type, LUMO_TYPE_NUMBER);
    EXPECT_EQ(result.payload.number, 42.0) << "the second registration answers";

    WarningLog log;
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "fails", -1), 0, nullptr), 202)
        << "a registered function that raises";
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "neverAdded", -1), 0, nullptr), 504);
    // The raise shows up twice, as return code 202 and as one report 202; the unknown name returns
    // 504 and adds no further 202.
    EXPECT_EQ(log.count(202), 1u);

    EXPECT_EQ(call(as3_ExternalInterface_addCallback, Arg(AS3_UNDEFINED), {"x", 5}).error, "TypeError");
    EXPECT_EQ(call(as3_ExternalInterface_addCallback, Arg(AS3_UNDEFINED), {"x"}).error, "TypeError");
}

TEST_F(As3ExternalTest, ConversionModeIsANewUnknownEachTime) {
    As3Value *slot = vm->root_top;
    As3Value first = AS3_UNDEFINED, second = AS3_UNDEFINED;
    // The call record is built by hand with the current top of the root stack as its arguments;
    // the push below fills that slot with undefined as the receiver.
    As3NativeCall c = {vm, &first, 0, slot, nullptr, 0};
    as3vm_root_push(vm, AS3_UNDEFINED);
    as3_IME_get_conversionMode(&c);
    // Roots the first string so it stays alive while the second call runs; otherwise a collection
    // could free it and the new string could take its address.
    as3vm_root_push(vm, first);
    c.result = &second;
    as3_IME_get_conversionMode(&c);
    EXPECT_EQ(as3_test_text(second), "UNKNOWN");
    EXPECT_EQ(as3_test_text(slot[1]), "UNKNOWN");
    // Compares the values themselves, not their text: equal text, but two different string
    // objects.
    EXPECT_NE(second, slot[1]);
    vm->root_top = slot;
}

// Runs without a VM or player. The function returns 1 when it has described the value in d and 0
// when the value has no description. Small integers come out as doubles, so -3 becomes -3.0.
TEST(As3HostDataValue, DescriptionsByKind) {
    LumoDataValue d;
    EXPECT_EQ(as3vm_value_to_host_data_value(&d, as3_from_small_int(-3)), 1);
    EXPECT_EQ(d.type, LUMO_TYPE_NUMBER);
    EXPECT_EQ(d.payload.number, -3.0);
    EXPECT_EQ(as3vm_value_to_host_data_value(&d, AS3_TRUE), 1);
    EXPECT_EQ(d.type, LUMO_TYPE_BOOLEAN);
    EXPECT_EQ(d.payload.bits, 1u);
    EXPECT_EQ(as3vm_value_to_host_data_value(&d, AS3_NAN), 1);
    EXPECT_EQ(d.type, LUMO_TYPE_NUMBER);
    EXPECT_EQ(as3vm_value_to_host_data_value(&d, (As3Value)AS3_NONE), 0);
    EXPECT_EQ(as3vm_value_to_host_data_value(&d, (As3Value)0x1003), 0) << "an interned name has no description";
}

}  // namespace
