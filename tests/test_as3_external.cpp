// ExternalInterface: call hands the host a record in UTF-8 or UTF-16 and returns what the host stored
// through the callback-result path; the errors it raises; addCallback registers for the call-in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "as3_test_vm.h"
#include "as3vm_class.h"
#include "as3vm_error.h"
#include "as3vm_native.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "report_capture.h"

As3Value as3_ExternalInterface_call(As3NativeCall *call);
As3Value as3_ExternalInterface_addCallback(As3NativeCall *call);

namespace {

struct Seen {
    std::string name;
    std::vector<LumoDatatype> types;
    std::vector<std::string> texts;  // UTF-8 texts, or UTF-16 ones narrowed
    std::vector<uint32_t> lengths;
    std::vector<double> numbers;
    int calls = 0;
    int32_t answer = 1;        // what the callback returns
    bool store = true;         // whether it stores a result
    int32_t result_value = 42;
    bool utf16_name_terminated = false;
};
Seen g_seen;

int32_t external8(void *, Lumo *player, LumoExternalCallUTF8 *call) {
    g_seen.calls++;
    g_seen.name.assign(call->name.text, call->name.length);
    for (uint32_t i = 0; i < call->argument_count; i++) {
        const LumoDataValue &a = call->arguments[i];
        g_seen.types.push_back(a.type);
        g_seen.lengths.push_back(a.length);
        g_seen.texts.push_back(a.type == LUMO_TYPE_STRING_UTF8 ? std::string((const char *)a.payload.pointer) : "");
        g_seen.numbers.push_back(a.type == LUMO_TYPE_NUMBER ? a.payload.number : 0);
    }
    if (g_seen.store) LumoValueSetS32RS(LumoPlayerCallbackResultPath(player), 0, nullptr, g_seen.result_value);
    return g_seen.answer;
}

int32_t external16(void *, Lumo *, LumoExternalCallUTF16 *call) {
    g_seen.calls++;
    for (uint32_t i = 0; i < call->name.length; i++) g_seen.name.push_back((char)call->name.text[i]);
    g_seen.utf16_name_terminated = call->name.text[call->name.length] == 0;
    for (uint32_t i = 0; i < call->argument_count; i++) {
        const LumoDataValue &a = call->arguments[i];
        g_seen.types.push_back(a.type);
        g_seen.lengths.push_back(a.length);
        std::string narrow;
        if (a.type == LUMO_TYPE_STRING)
            for (const uint16_t *u = (const uint16_t *)a.payload.pointer; *u; u++) narrow.push_back((char)*u);
        g_seen.texts.push_back(narrow);
    }
    return g_seen.answer;
}

class As3External : public As3VmTest {
protected:
    WarningLog log;
    As3Method *method = nullptr;

    void SetUp() override {
        As3VmTest::SetUp();
        g_seen = Seen();
        vm->root_movie = lumo_new_object_of_kind(vm, AS3_KIND_OBJECT);
    }
    void TearDown() override {
        LumoSetAS3ExternalFunctionCallbackUTF8(nullptr, nullptr);
        LumoSetAS3ExternalFunctionCallbackUTF16(nullptr, nullptr);
        As3VmTest::TearDown();
    }
    // Calls a native with the arguments (this is undefined); the result, or 7 with the exception pending.
    // Each argument is made right before it goes on the temporary-root stack, where a collection that an
    // allocation runs finds it.
    typedef std::function<As3Value()> Make;
    As3Value call_native(As3NativeFunction native, const std::vector<Make> &args) {
        As3Value *argv = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        for (const Make &make : args) as3vm_root_push(vm, make());
        As3Value result = AS3_UNDEFINED;
        As3NativeCall call = {vm, &result, (uint32_t)args.size(), argv, method, AS3_RECEIVER_FIRST_SLOT};
        As3Value v = native(&call);
        vm->root_top = argv;
        return v == AS3_NONE ? AS3_NONE : result;
    }
    // The kind of the pending error (cleared), or 0.
    int32_t thrown() {
        As3Value e = vm->pending_exception;
        vm->pending_exception = 0;
        if (!e) return 0;
        for (int32_t k = 0; k < AS3_ERROR_KIND_COUNT; k++)
            if (as3vm_class_of_object(e) == vm->well_known.errors[k]) return AS3_ERROR_KIND_FIRST + k;
        return -1;
    }
    Make str(const char *text) {
        return [this, text] { return lumo_new_string_utf8z(vm, text); };
    }
    static Make value(As3Value v) {
        return [v] { return v; };
    }
};

TEST_F(As3External, CallHandsTheHostUtf8TextsAndNumbersAndReturnsItsAnswer) {
    LumoSetAS3ExternalFunctionCallbackUTF8(external8, nullptr);
    LumoSetAS3ExternalFunctionCallbackUTF16(external16, nullptr);  // the UTF-8 one is preferred
    As3Value r = call_native(as3_ExternalInterface_call,
                             {str("hostFn"), str("h\xC3\xA9"), value(as3_from_small_int(3)), value(AS3_TRUE), value(AS3_NULL),
                              [this] { return lumo_new_array_with_capacity(vm, 0, 0); }});
    EXPECT_EQ(thrown(), 0);
    EXPECT_EQ(r, as3_from_small_int(42)) << "what the host stored";
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.name, "hostFn");
    EXPECT_EQ(g_seen.types, (std::vector<LumoDatatype>{LUMO_TYPE_STRING_UTF8, LUMO_TYPE_NUMBER, LUMO_TYPE_BOOLEAN,
                                                       LUMO_TYPE_NULL, LUMO_TYPE_ARRAY}));
    EXPECT_EQ(g_seen.texts[0], "h\xC3\xA9");
    EXPECT_EQ(g_seen.lengths[0], 3u) << "bytes";
    EXPECT_EQ(g_seen.numbers[1], 3.0);
    // A host that stores nothing makes the call answer null; one that does not handle it, an error.
    g_seen.store = false;
    EXPECT_EQ(call_native(as3_ExternalInterface_call, {str("f")}), AS3_NULL);
    g_seen.answer = 0;
    EXPECT_EQ(call_native(as3_ExternalInterface_call, {str("f")}), AS3_NONE);
    EXPECT_EQ(thrown(), AS3_ILLEGAL_OPERATION_ERROR);
}

TEST_F(As3External, WithOnlyTheUtf16CallbackTextsArriveAsUtf16) {
    LumoSetAS3ExternalFunctionCallbackUTF16(external16, nullptr);
    call_native(as3_ExternalInterface_call, {str("wide"), str("abc")});
    EXPECT_EQ(thrown(), 0);
    EXPECT_EQ(g_seen.name, "wide");
    EXPECT_TRUE(g_seen.utf16_name_terminated);
    EXPECT_EQ(g_seen.types, (std::vector<LumoDatatype>{LUMO_TYPE_STRING}));
    EXPECT_EQ(g_seen.texts[0], "abc");
    EXPECT_EQ(g_seen.lengths[0], 3u) << "units";
}

TEST_F(As3External, CallRefusesWhatTheHostCannotTake) {
    method = as3vm_new_native_method(vm, nullptr, as3_ExternalInterface_call);
    EXPECT_EQ(call_native(as3_ExternalInterface_call, {str("f")}), AS3_NONE);
    EXPECT_EQ(thrown(), AS3_ILLEGAL_OPERATION_ERROR) << "no callback installed";
    LumoSetAS3ExternalFunctionCallbackUTF8(external8, nullptr);
    const std::vector<Make> refused[] = {
        {},                              // no name
        {value(as3_from_small_int(1))},  // a name that is not a String
        {str("f"), [this] { return lumo_new_method_closure(vm, AS3_UNDEFINED, method); }},  // a function
    };
    for (const auto &args : refused) {
        EXPECT_EQ(call_native(as3_ExternalInterface_call, args), AS3_NONE);
        EXPECT_EQ(thrown(), AS3_TYPE_ERROR);
    }
    EXPECT_EQ(g_seen.calls, 0) << "the host was not called";
    // An unpaired surrogate cannot be UTF-8: it arrives as U+FFFD.
    const lumo_char16 odd[] = {'a', 0xD800, 'b', 0};
    call_native(as3_ExternalInterface_call, {str("f"), [&] { return lumo_new_string_utf16(vm, odd, -1); }});
    EXPECT_EQ(thrown(), 0);
    EXPECT_EQ(g_seen.texts.at(0), "a\xEF\xBF\xBD" "b");
}

TEST_F(As3External, AddCallbackKeepsTheLastFunctionOfAName) {
    std::vector<int> order;
    static std::vector<int> *calls;
    calls = &order;
    As3Method *first = as3vm_new_native_method(vm, nullptr, [](As3NativeCall *c) -> As3Value {
        calls->push_back(1);
        return *c->result = AS3_UNDEFINED;
    });
    As3Method *second = as3vm_new_native_method(vm, nullptr, [](As3NativeCall *c) -> As3Value {
        calls->push_back(2);
        return *c->result = AS3_UNDEFINED;
    });
    call_native(as3_ExternalInterface_addCallback,
                {str("go"), [&] { return lumo_new_method_closure(vm, AS3_UNDEFINED, first); }});
    call_native(as3_ExternalInterface_addCallback,
                {str("go"), [&] { return lumo_new_method_closure(vm, AS3_UNDEFINED, second); }});
    EXPECT_EQ(thrown(), 0);
    EXPECT_EQ(call_native(as3_ExternalInterface_addCallback, {str("bad"), value(as3_from_small_int(3))}), AS3_NONE);
    EXPECT_EQ(thrown(), AS3_TYPE_ERROR) << "not a function";
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, nullptr, LumoPlayerCreateFastNameUTF8(player, "go", -1), 0, nullptr), 0);
    EXPECT_EQ(order, (std::vector<int>{2}));
}

}  // namespace
