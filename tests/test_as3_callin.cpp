// Host call-in: functions registered by name and methods of objects at a path, the conversion of every
// argument type, the result records of every kind, the errors with their codes and reports, an uncaught
// exception that leaves the player usable, and the stacks rebalanced after every call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_access.h"
#include "as3vm_class.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_native.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"

namespace {

// Calls LumoPlayerCallFunctionRS and LumoPlayerCallMethodRS with a native that records its
// receiver and arguments in variables shared by all tests, and that answers with g_answer or
// throws when g_throw is set. The fixture makes a root movie object and the native's method record
// and resets the shared variables, so a test sets them after SetUp. A test stores a closure over
// the native under a name, calls it from the host side, and compares the recorded values, the
// returned code and the last report in the log.
std::vector<As3Value> g_arguments;
As3Value g_this = 0;
As3Value g_answer = 0;
bool g_throw = false;

// The receiver is argv[0] and is not part of argc, so the arguments run from argv[1] to
// argv[argc]. They are recorded before the throw, and a call without arguments empties the list of
// the call before. A g_answer of 0 means that none was chosen, and the result is undefined.
As3Value record_call(As3NativeCall *call) {
    g_this = call->argv[0];
    g_arguments.assign(call->argv + 1, call->argv + 1 + call->argc);
    if (g_throw) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    *call->result = g_answer ? g_answer : AS3_UNDEFINED;
    return *call->result;
}

// A value that is no String gives a marker text, so a comparison fails with something readable and
// no units are read through a null pointer.
std::u16string text_of(As3Value v) {
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(v, &length);
    return units ? std::u16string((const char16_t *)units, (size_t)length) : std::u16string(u"<not a String>");
}

class As3CallIn : public As3VmTest {
protected:
    WarningLog log;
    const LumoValuePath *root = nullptr;
    As3Method *method = nullptr;

    void SetUp() override {
        // The base fixture comes first, because all that follows needs its VM and player. The log
        // is cleared last, so a test starts without reports from the setup.
        As3VmTest::SetUp();
        vm->root_movie = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
        root = LumoPlayerRootPath(player);
        method = as3vm_new_native_method(vm, nullptr, record_call);
        g_arguments.clear();
        g_answer = 0;
        g_throw = false;
        log.clear();
    }
    void TearDown() override {
        g_arguments.clear();
        g_answer = 0;
        // Works on the player, so it has to run before the base fixture's TearDown.
        lumo_dispobj_free_tree(player);
        As3VmTest::TearDown();
    }
    LumoName name(const char *text) { return LumoPlayerCreateFastNameUTF8(player, text, -1); }
    // Registers a function under a name as ExternalInterface.addCallback does.
    void register_function(const char *as, As3Value function) {
        ASSERT_EQ(as3vm_set_property(vm, vm->callback_object, (As3Value)name(as), function, 0), 1);
    }
    // Bound to the root movie object, which is therefore the receiver that the native records for
    // functions called by name.
    As3Value closure() { return lumo_new_method_closure(vm, vm->root_movie, method); }
    std::string last_text() { return log.size() ? log.last().text : std::string(); }
    // Holds after successful, refused and throwing calls alike. A call that left an entry on the
    // root or value stack would take room from all later ones.
    void expect_balanced() {
        EXPECT_EQ(vm->root_top, vm->root_base);
        EXPECT_EQ(vm->stack_top, vm->stack_base);
        EXPECT_EQ(player->script_running, 0);
        EXPECT_EQ(player->recover_stacks, 1u);
        EXPECT_EQ(player->recover_temp_roots, 1u);
    }
};

// Zeroes the whole record, so an argument that gets only a type has length 0 and a null pointer.
// The error cases rely on this for a null path.
LumoDataValue arg(LumoDatatype type) {
    LumoDataValue v;
    std::memset(&v, 0, sizeof v);
    v.type = type;
    return v;
}

TEST_F(As3CallIn, EveryArgumentTypeArrivesConverted) {
    register_function("f", closure());
    LumoValueSetS32RS(root, 0, "n", 77);
    LumoValuePath n;
    LumoValuePathMakeNameRef(&n, root, "n");
    LumoValueRef ref = LumoValueRefCreateEmptyObject(player);
    static const uint16_t wide[] = {'w', 'i', 'd', 'e', 0};

    std::vector<LumoDataValue> args;
    args.push_back(arg(LUMO_TYPE_UNDEFINED));
    args.push_back(arg(LUMO_TYPE_NULL));
    LumoDataValue b = arg(LUMO_TYPE_BOOLEAN);
    // Any nonzero truth value has to arrive as the one AS3_TRUE, so 2 is used instead of 1.
    b.payload.truth = 2;
    args.push_back(b);
    LumoDataValue d = arg(LUMO_TYPE_NUMBER);
    d.payload.number = 2.5;
    args.push_back(d);
    LumoDataValue s8 = arg(LUMO_TYPE_STRING_UTF8);
    s8.payload.pointer = "h\xC3\xA9";
    // The largest length stands for text that ends at its zero. The three bytes of this UTF-8 text
    // become two UTF-16 units.
    s8.length = 0xFFFFFFFFu;
    args.push_back(s8);
    LumoDataValue s8n = s8;
    s8n.payload.pointer = "abcdef";
    // An explicit length wins over the terminating zero: 3 of the six characters arrive, as "abc".
    s8n.length = 3;
    args.push_back(s8n);
    LumoDataValue s16 = arg(LUMO_TYPE_STRING);
    s16.payload.pointer = wide;
    s16.length = 0xFFFFFFFFu;
    args.push_back(s16);
    LumoDataValue nm = arg(LUMO_TYPE_NAME);
    nm.payload.bits = name("aName");
    args.push_back(nm);
    LumoDataValue path = arg(LUMO_TYPE_VALUE_PATH);
    path.payload.pointer = &n;
    args.push_back(path);
    LumoDataValue r = arg(LUMO_TYPE_VALUE_REF);
    r.payload.pointer = ref;
    args.push_back(r);

    ASSERT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), (int32_t)args.size(), args.data()), 0) << last_text();
    // Asserted before the list is indexed below, as a missing argument would otherwise be read
    // past its end.
    ASSERT_EQ(g_arguments.size(), args.size());
    EXPECT_EQ(g_this, vm->root_movie) << "this is the root movie object";
    EXPECT_EQ(g_arguments[0], AS3_UNDEFINED);
    EXPECT_EQ(g_arguments[1], AS3_NULL);
    EXPECT_EQ(g_arguments[2], AS3_TRUE);
    EXPECT_EQ(((As3Number *)as3_to_object(g_arguments[3]))->value, 2.5);
    EXPECT_EQ(text_of(g_arguments[4]), u"h\u00e9");
    EXPECT_EQ(text_of(g_arguments[5]), u"abc");
    EXPECT_EQ(text_of(g_arguments[6]), u"wide");
    EXPECT_EQ(text_of(g_arguments[7]), u"aName");
    EXPECT_EQ(as3_to_object(g_arguments[7])->extra, (uint8_t)'X') << "the interned String itself";
    EXPECT_EQ(g_arguments[8], as3_from_small_int(77));
    int32_t state = 0;
    // The reference is a handle to a slot of the VM; the argument must be the object that the slot
    // holds, not a copy of it.
    EXPECT_EQ(g_arguments[9], *as3vm_host_ref_slot(vm, (uintptr_t)ref, &state));
    EXPECT_EQ(log.size(), 0u) << last_text();
    expect_balanced();

    // Zero arguments with a null array.
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), 0, nullptr), 0);
    EXPECT_TRUE(g_arguments.empty());
    LumoValueRefFree(player, ref);
}

TEST_F(As3CallIn, ResultsOfEveryKind) {
    register_function("f", closure());
    lumo_init_display_nodes(player);
    DisplayNode *node = lumo_create_dynamic_sprite(player);
    int marker = 0;
    // For a display object the host gets back the user data of its node, so the address of this
    // local is what the result has to carry.
    node->user_data = &marker;
    // The heap values are kept in handles because the loop below makes calls that may allocate; a
    // bare value could go stale when a collection moves its object.
    As3Value *sprite = as3vm_handle_alloc(vm, lumo_construct_instance(vm, vm->well_known.event_dispatcher), 0);
    as3_to_object(*sprite)->kind = AS3_KIND_DISPATCHER;
    ((As3DispatcherObject *)as3_to_object(*sprite))->node = (uintptr_t)node;
    As3Value *kept = as3vm_handle_alloc(vm, lumo_new_string_utf8z(vm, "result text"), 0);
    As3Value *array = as3vm_handle_alloc(vm, lumo_new_array_with_capacity(vm, 0, 0), 0);
    As3Value *plain = as3vm_handle_alloc(vm, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT), 0);
    As3Value *fn = as3vm_handle_alloc(vm, closure(), 0);

    const struct {
        As3Value *answer;
        As3Value immediate;
        LumoDatatype type;
    } cases[] = {
        {nullptr, AS3_UNDEFINED, LUMO_TYPE_UNDEFINED}, {nullptr, AS3_NULL, LUMO_TYPE_NULL},
        {nullptr, AS3_TRUE, LUMO_TYPE_BOOLEAN},        {nullptr, as3_from_small_int(-3), LUMO_TYPE_NUMBER},
        {kept, 0, LUMO_TYPE_STRING},                   {array, 0, LUMO_TYPE_ARRAY},
        {plain, 0, LUMO_TYPE_OBJECT},                  {sprite, 0, LUMO_TYPE_DISPLAY_OBJECT},
        {fn, 0, LUMO_TYPE_UNDEFINED},  // a function has no description: undefined, with its raw value
    };
    for (const auto &c : cases) {
        // Read from the handle anew for each case, directly before the call. Values that do not
        // live on the heap come from the immediate field.
        g_answer = c.answer ? *c.answer : c.immediate;
        LumoDataValue result;
        // Filled with a pattern and not with zeroes, so a field that the call is expected to set,
        // but leaves alone, does not look like a null or 0 result.
        std::memset(&result, 0xEE, sizeof result);
        ASSERT_EQ(LumoPlayerCallFunctionRS(player, &result, name("f"), 0, nullptr), 0);
        EXPECT_EQ(result.type, c.type) << c.type;
        EXPECT_EQ(result.raw, g_answer);
        if (c.type == LUMO_TYPE_NUMBER) EXPECT_EQ(result.payload.number, -3.0) << "widened to a double";
        if (c.type == LUMO_TYPE_BOOLEAN) EXPECT_EQ(result.payload.truth, 1u);
        if (c.type == LUMO_TYPE_DISPLAY_OBJECT) EXPECT_EQ(result.payload.pointer, &marker);
        if (c.type == LUMO_TYPE_STRING) {
            int32_t length = 0;
            const lumo_char16 *units = as3vm_string_units(*kept, &length);
            EXPECT_EQ(result.payload.pointer, units) << "the String's own units, no copy";
            EXPECT_EQ(result.length, 11u) << "in UTF-16 units";
        }
    }
}

TEST_F(As3CallIn, ErrorsHaveTheirCodesAndReports) {
    register_function("f", closure());
    register_function("number", as3_from_small_int(3));
    const struct {
        LumoName function;
        std::vector<LumoDataValue> args;
        LumoResult code;
        std::string text;
    } cases[] = {
        {name("neverRegistered"), {}, 504, "Lumo Error: No method neverRegistered found in LumoPlayerCallFunctionRS"},
        {name("number"), {}, 503, "Lumo Error: Function number was not a function in LumoPlayerCallFunctionRS"},
        {name("f"),
         {arg(LUMO_TYPE_NULL), [] {
              LumoDataValue v = arg(LUMO_TYPE_NAME);
              v.payload.bits = 0x1000;  // wrong tag bits
              return v;
          }()},
         502, "Lumo Error: Invalid LumoName used as argument 2 in LumoPlayerCallFunctionRS"},
        {name("f"), {arg(13)}, 502, "Lumo Error: Bad 'type' value 13 in LumoDataValue argument 1 in LumoPlayerCallFunctionRS"},
        {name("f"), {arg(LUMO_TYPE_OBJECT)}, 502,
         "Lumo Error: Bad 'type' value 11 in LumoDataValue argument 1 in LumoPlayerCallFunctionRS"},
        {name("f"), {arg(LUMO_TYPE_VALUE_PATH)}, 408, "Lumo Error: NULL LumoValuePath in LumoPlayerCallFunctionRS"},
        {0x12345670u, {}, 502, "Lumo Error: Invalid LumoName in LumoPlayerCallFunctionRS"},
    };
    // Arguments are numbered from 1 in the reports: the bad name behind a good null is argument 2.
    // The record of type LUMO_TYPE_VALUE_PATH fails with 408 because its pointer is still null
    // from arg.
    for (const auto &c : cases) {
        log.clear();
        g_arguments.clear();
        EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, c.function, (int32_t)c.args.size(), c.args.data()), c.code)
            << c.text;
        EXPECT_EQ(last_text(), c.text);
        EXPECT_TRUE(g_arguments.empty()) << "the function did not run";
        expect_balanced();
    }
    // A collected weak reference passes null, with a warning.
    LumoValueRef weak = LumoValueRefFromTempRef(player, lumo_new_object_of_kind(vm, AS3_KIND_OBJECT), 1);
    // Only the weak reference is left to the new object, and it does not keep the object alive, so
    // full collections take it. The assertion below makes sure of that before the reference is
    // passed.
    for (int i = 0; i < 3; i++) lumo_gc_collect_full(vm);
    ASSERT_FALSE(LumoValueRefCheck(weak));
    LumoDataValue r = arg(LUMO_TYPE_VALUE_REF);
    r.payload.pointer = weak;
    log.clear();
    // The warning does not stop the call: the code is 0 and the function runs with null in place
    // of the lost object.
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), 1, &r), 0);
    EXPECT_EQ(last_text(), "Lumo Warning: Passed a null weak reference as argument 1 in LumoPlayerCallFunction");
    ASSERT_EQ(g_arguments.size(), 1u);
    EXPECT_EQ(g_arguments[0], AS3_NULL);
    LumoValueRefFree(player, weak);
    // More arguments than the temporary-root stack holds are refused, not pushed past its end.
    std::vector<LumoDataValue> many(1000, arg(LUMO_TYPE_NULL));
    log.clear();
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), 1000, many.data()), 502);
    // A negative count, and a positive count with no array, are refused with the same code as too
    // many arguments; the log must hold one report for each of the three calls.
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), -1, nullptr), 502);
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), 2, nullptr), 502);
    EXPECT_EQ(log.count(502), 3u);
    EXPECT_TRUE(player->valid);
}

TEST_F(As3CallIn, AnUncaughtExceptionIsReportedAndThePlayerStaysUsable) {
    register_function("f", closure());
    g_throw = true;
    LumoDataValue result;
    std::memset(&result, 0, sizeof result);
    // The uncaught exception comes back as the result code and is reported once. The call also
    // clears it from the VM, so the next call with the same function starts fresh and returns 5.
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, name("f"), 0, nullptr), LUMO_WARNING_UNCAUGHT);
    EXPECT_EQ(log.count(LUMO_WARNING_UNCAUGHT), 1u);
    EXPECT_EQ(vm->pending_exception, 0u);
    expect_balanced();
    g_throw = false;
    g_answer = as3_from_small_int(5);
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, name("f"), 0, nullptr), 0);
    EXPECT_EQ(result.payload.number, 5.0);
    EXPECT_TRUE(player->valid);
}

TEST_F(As3CallIn, MethodsOfTheObjectAtAPath) {
    LumoValueRef obj = LumoValueRefCreateEmptyObject(player);
    ASSERT_EQ(LumoValueSetValueRefRS(root, 0, "target", obj), 1);
    LumoValuePath target;
    LumoValuePathMakeNameRef(&target, root, "target");
    // A method of the object: a closure over it, as a method read from an object is.
    As3Value fn = lumo_new_method_closure(vm, *(As3Value *)obj, method);
    ASSERT_EQ(as3vm_set_property(vm, *(As3Value *)obj, (As3Value)name("go"), fn, 0), 1);
    ASSERT_EQ(as3vm_set_property(vm, *(As3Value *)obj, (As3Value)name("notAFunction"), AS3_TRUE, 0), 1);
    LumoDataValue a = arg(LUMO_TYPE_NUMBER);
    a.payload.number = 4;
    EXPECT_EQ(LumoPlayerCallMethodRS(player, nullptr, &target, name("go"), 1, &a), 0);
    EXPECT_EQ(g_this, *(As3Value *)obj);
    ASSERT_EQ(g_arguments.size(), 1u);
    // A double with a whole value arrives as an inline integer: 4.0 becomes 4, while the 2.5 of
    // the argument test needs a boxed Number.
    EXPECT_EQ(g_arguments[0], as3_from_small_int(4));
    expect_balanced();

    LumoValuePath undefined_path;
    LumoValuePathMakeNameRef(&undefined_path, root, "nothing");
    LumoValueSetValueRefRS(root, 0, "nothing", nullptr);  // null, then undefined below
    as3vm_set_property(vm, vm->root_movie, (As3Value)name("nothing"), AS3_UNDEFINED, 0);
    const struct {
        const LumoValuePath *path;
        LumoName method;
        LumoResult code;
        const char *text;
    } cases[] = {
        {&target, name("absent"), 504, "Lumo Error: No method absent found in LumoPlayerCallMethodRS"},
        {&target, name("notAFunction"), 503, "Lumo Error: Method notAFunction was not a function in LumoPlayerCallMethodRS"},
        {&undefined_path, name("go"), 504, "Lumo Error: LumoValuePath result of nothing was undef in LumoPlayerCallMethodRS"},
        {nullptr, name("go"), 408, "Lumo Error: NULL LumoValuePath in LumoPlayerCallMethodRS"},
    };
    // The path is resolved before the method is looked up, so an undefined object is reported
    // under the path's name and not as a missing method. Both cases give 504; only the text tells
    // them apart.
    for (const auto &c : cases) {
        log.clear();
        EXPECT_EQ(LumoPlayerCallMethodRS(player, nullptr, c.path, c.method, 0, nullptr), c.code) << c.text;
        EXPECT_EQ(last_text(), c.text);
    }
    LumoValueRefFree(player, obj);
}

TEST_F(As3CallIn, TheEntryRefusesInvalidPlayersAndSecondEntries) {
    register_function("f", closure());
    EXPECT_EQ(LumoPlayerCallFunctionRS(nullptr, nullptr, name("f"), 0, nullptr), 501);
    EXPECT_EQ(log.size(), 0u) << "no report for an invalid player";
    // Plays a host call in progress: the guard is claimed first and the callback entered inside
    // it, and both are undone in the opposite order.
    ASSERT_TRUE(lumo_guard_claim(player, "test"));
    lumo_enter_callback(player);
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), 0, nullptr), 402) << "not even from a callback";
    EXPECT_EQ(log.last().text, "Lumo Error: Attempted to re-enter Lumo from callback or second thread in LumoPlayerCallFunctionRS");
    lumo_leave_callback(player);
    lumo_guard_release(player, "test");
    // A script run in progress (a host call of another kind) refuses the call-in without a report.
    player->script_running = 1;
    log.clear();
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, name("f"), 0, nullptr), 402);
    EXPECT_EQ(log.size(), 0u);
    // Set by hand above, so it has to be put back by hand before the fixture takes the player
    // down.
    player->script_running = 0;
    EXPECT_TRUE(g_arguments.empty());
}

}  // namespace
