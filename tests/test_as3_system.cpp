// The system and utility natives: the fixed answers of System, Security and Capabilities, a new
// ApplicationDomain per read, ByteArray's text of an embedded binary (both byte-order marks and UTF-8),
// and LumoFunctions.translate with and without the host's run-time translation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as3_native_test.h"
#include "lumo.h"
#include "lumo_player.h"
#include "swf_defs.h"

// Calls the system and utility natives directly and compares what they give, rendered as text,
// with fixed answers. The fixture's text() joins call() and shown(), so a result and a thrown
// error such as "!TypeError" are checked through the same kind of string. bytes_text() hands its
// bytes over through the virtual machine's pending definition before it asks the new ByteArray for
// its text. The translation test installs callbacks in the host interface, and TearDown takes them
// out again.
AS3_NATIVE(as3_System_get_totalMemory);
AS3_NATIVE(as3_System_gc);
AS3_NATIVE(as3_Security_get_sandboxType);
AS3_NATIVE(as3_Capabilities_get_language);
AS3_NATIVE(as3_Capabilities_get_manufacturer);
AS3_NATIVE(as3_Capabilities_get_os);
AS3_NATIVE(as3_Capabilities_get_playerType);
AS3_NATIVE(as3_Capabilities_get_version);
AS3_NATIVE(as3_ApplicationDomain_get_currentDomain);
AS3_NATIVE(as3_ByteArray_toString);
AS3_NATIVE(as3_LumoFunctions_translate);

namespace {

class As3SystemTest : public As3NativeTest {
protected:
    // The setter takes no player, so callbacks left installed could still answer in the next test.
    void TearDown() override {
        LumoSetRuntimeTranslationFunctionUTF16(nullptr, nullptr, nullptr, nullptr);
        As3NativeTest::TearDown();
    }
    std::string text(As3NativeFunction native, Arg self = AS3_UNDEFINED, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    // The text of a ByteArray over these bytes, made as an instance of a class linked to them.
    std::string bytes_text(std::vector<uint8_t> bytes) {
        BinaryDataDef def{};
        def.head.kind = LUMO_KIND_BINARY_DATA;
        def.length = bytes.size();
        def.data = bytes.data();
        // The constructor finds its bytes here and not in an argument, so the definition must be
        // pending before construct() runs. It points at locals of this function, which is why the
        // text is also read before returning.
        vm->pending_definition = &def.head;
        As3Value *b = construct("ByteArray");
        EXPECT_EQ(vm->pending_definition, nullptr);
        return text(as3_ByteArray_toString, Arg::at(b));
    }
};

TEST_F(As3SystemTest, FixedAnswers) {
    struct Case {
        As3NativeFunction native;
        std::string want;
    } cases[] = {
        {as3_System_get_totalMemory, "1048576"},  {as3_Security_get_sandboxType, "localWithFile"},
        {as3_Capabilities_get_language, "en"},     {as3_Capabilities_get_manufacturer, "ORVO Windows"},
        {as3_Capabilities_get_os, "Windows"},      {as3_Capabilities_get_playerType, "PlugIn"},
        {as3_Capabilities_get_version, "WIN 9,1,0,0"},
    };
    for (const Case &c : cases) EXPECT_EQ(text(c.native), c.want);
    EXPECT_EQ(call(as3_System_gc, AS3_UNDEFINED).error, "");
    EXPECT_EQ(text(as3_System_get_totalMemory), "1048576") << "whatever the use";
    // Both results stay in kept slots, because the second call allocates and a collection may move
    // the first object. Unequal words then mean two distinct objects.
    As3Value *a = keep_result(as3_ApplicationDomain_get_currentDomain, AS3_UNDEFINED);
    As3Value *b = keep_result(as3_ApplicationDomain_get_currentDomain, AS3_UNDEFINED);
    EXPECT_EQ(as3vm_class_of_object(*a), vm->well_known.application_domain);
    EXPECT_NE(*a, *b);
}

TEST_F(As3SystemTest, ByteArrayTextByItsByteOrderMark) {
    // FF FE selects low byte first, so 41 00 is 0x0041. In the fourth case 3D D8 00 DE gives the
    // surrogates D83D and DE00, which become one character of four UTF-8 bytes.
    struct Case {
        std::vector<uint8_t> bytes;
        std::string want;
    } cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00}, "A"},
        {{0xFE, 0xFF, 0x00, 0x41}, "A"},
        {{0xFE, 0xFF, 0x00, 0x41, 0x00}, "A"},  // the odd last byte is left out
        {{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {{0x41, 0x42}, "AB"},
        {{0xC3, 0xA9}, "\xC3\xA9"},
        {{0xFE}, "?"},  // one byte: UTF-8, where it is no character
        {{0xFF, 0xFE}, ""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bytes_text(c.bytes), c.want) << c.bytes.size();
    }
    As3Value *empty = construct("ByteArray");
    EXPECT_EQ(text(as3_ByteArray_toString, Arg::at(empty)), "") << "without a binary: empty";
}

// Declines with 0 for an empty text or one that starts with 'x'. Otherwise it hands out a new
// array without a terminator, so the length alone bounds it, and free_text must release it with
// the matching delete[].
int32_t reverse_text(void *, const LumoTranslationText *in, LumoTranslationText *out) {
    const uint16_t *units = (const uint16_t *)in->text;
    if (in->length == 0 || units[0] == 'x') return 0;
    uint16_t *reversed = new uint16_t[in->length];
    for (uint32_t i = 0; i < in->length; i++) reversed[i] = units[in->length - 1 - i];
    out->text = reversed;
    out->length = in->length;
    return 1;
}
int g_freed = 0;
void free_text(void *, const void *text, uint32_t) {
    delete[] (const uint16_t *)text;
    g_freed++;
}

TEST_F(As3SystemTest, TranslateAsksTheHost) {
    As3Value *hello = keep(Arg("hello"));
    Outcome same = call(as3_LumoFunctions_translate, AS3_UNDEFINED, {Arg::at(hello)});
    EXPECT_EQ(same.text, "hello");
    // The words are compared, not the characters, so an equal copy of the text would fail here.
    As3Value *result = keep_result(as3_LumoFunctions_translate, AS3_UNDEFINED, {Arg::at(hello)});
    EXPECT_EQ(*result, *hello) << "without a translation the same String object";
    LumoSetRuntimeTranslationFunctionUTF16(reverse_text, nullptr, free_text, nullptr);
    g_freed = 0;
    EXPECT_EQ(text(as3_LumoFunctions_translate, AS3_UNDEFINED, {"hello"}), "olleh");
    EXPECT_EQ(g_freed, 1) << "the translation is given back";
    As3Value *declined = keep(Arg("xyz"));
    // reverse_text returns 0 for the leading 'x', and a declined text comes back as the same
    // object, just as with no callback installed.
    EXPECT_EQ(*keep_result(as3_LumoFunctions_translate, AS3_UNDEFINED, {Arg::at(declined)}), *declined);
    EXPECT_EQ(text(as3_LumoFunctions_translate, AS3_UNDEFINED, {}), "!TypeError");
}

}  // namespace
