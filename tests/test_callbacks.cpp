// Host callbacks, translation hooks, the profiler and the debugging connection, user data, collector
// sizes, the generic lookups and the resource-file exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_profiler.h"
#include "fake_viewscope.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "report_capture.h"

namespace {

// The log is a member, so gtest builds it before SetUp makes the player and destroys it after
// TearDown has run. Reports raised while a player is made or destroyed therefore still have a live
// log.
struct CallbackTest : ::testing::Test {
    WarningLog log;
    Lumo *player = nullptr;
    void SetUp() override {
        player = make_test_player();
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        // The fake profilers live in the test bodies: uninstall before the player's blocks are freed.
        LumoUseProflux(nullptr, 0);
        // Freeing the player's blocks emits memory events through lumo_proflux. A fake declared in
        // a test body is already destroyed by now, so the pointer has to be cleared first.
        destroy_test_player(player);
        // The three hook tables are process-wide and outlive the player. Zeroing them whole drops
        // functions, user pointers and free functions together, and the test of missing
        // translations depends on starting without hooks.
        std::memset(&lumo_translation_loadtime, 0, sizeof lumo_translation_loadtime);
        std::memset(&lumo_translation_runtime, 0, sizeof lumo_translation_runtime);
        std::memset(&lumo_translation_textfield, 0, sizeof lumo_translation_textfield);
        // The default table is process-wide too. A fake tool lives on a test's stack, so its
        // address must not remain here for the next test.
        LumoInstallPerfmon(nullptr);
    }
};

// The length counts UTF-16 code units, not bytes, and must not be negative because it is cast to
// size_t. The result is a copy, so it stays usable after the translation is freed.
std::u16string as_u16(const lumo_char16 *text, int32_t length) {
    return std::u16string((const char16_t *)text, (size_t)length);
}

}  // namespace

// ---- callback setters ----

TEST_F(CallbackTest, SettersStoreTheirPairs) {
    // Only the address matters here, as a recognisable user pointer that nothing dereferences.
    static int user;
    auto trace8 = [](void *, Lumo *, const char *, int32_t) {};
    auto trace16 = [](void *, Lumo *, const uint16_t *, int32_t) {};
    auto external8 = [](void *, Lumo *, const LumoExternalCallUTF8 *) -> int32_t { return 1; };
    auto external16 = [](void *, Lumo *, const LumoExternalCallUTF16 *) -> int32_t { return 1; };
    auto custom = [](void *, Lumo *, const LumoCustomDrawRegion *) {};
    LumoSetTraceCallbackUTF8(trace8, &user);
    LumoSetTraceCallbackUTF16(trace16, &user);
    LumoSetAS3ExternalFunctionCallbackUTF8(external8, &user);
    LumoSetAS3ExternalFunctionCallbackUTF16(external16, &user);
    LumoSetCustomDrawCallback(custom, &user);
    // The cast turns the captureless lambda into its function pointer, giving the comparison two
    // operands of the same type. Converting the same lambda twice yields the same address.
    EXPECT_EQ(lumo_host_callbacks.trace_utf8, (LumoTraceCallbackUTF8)trace8);
    EXPECT_EQ(lumo_host_callbacks.trace_utf8_user, &user);
    EXPECT_EQ(lumo_host_callbacks.trace_utf16, (LumoTraceCallbackUTF16)trace16);
    EXPECT_EQ(lumo_host_callbacks.trace_utf16_user, &user);
    EXPECT_EQ(lumo_host_callbacks.external_utf8, (LumoExternalFunctionCallbackUTF8)external8);
    EXPECT_EQ(lumo_host_callbacks.external_utf8_user, &user);
    EXPECT_EQ(lumo_host_callbacks.external_utf16, (LumoExternalFunctionCallbackUTF16)external16);
    EXPECT_EQ(lumo_host_callbacks.external_utf16_user, &user);
    EXPECT_EQ(lumo_host_callbacks.custom_draw, (LumoCustomDrawCallback)custom);
    EXPECT_EQ(lumo_host_callbacks.custom_draw_user, &user);
    EXPECT_NE(lumo_host_callbacks.warning, nullptr);  // the log's
    // These slots are process-wide and the fixture does not reset them, so the test has to clear
    // them before its user pointer and lambdas mean nothing to later tests.
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
    LumoSetTraceCallbackUTF16(nullptr, nullptr);
    LumoSetAS3ExternalFunctionCallbackUTF8(nullptr, nullptr);
    LumoSetAS3ExternalFunctionCallbackUTF16(nullptr, nullptr);
    LumoSetCustomDrawCallback(nullptr, nullptr);
    EXPECT_EQ(lumo_host_callbacks.custom_draw, nullptr);
}

// ---- translation hooks ----

namespace {

// What the fake hooks saw and answer.
struct HostTranslator {
    // Counts calls in either encoding, including those the hook declines, because the increment
    // comes before the answer is looked at.
    int calls = 0;
    std::string seen8;           // the UTF-8 input (up to its terminator)
    // The length as the player passed it, in bytes without the terminator. It is kept apart from
    // seen8 so that a wrong length shows even when the text is right.
    uint32_t seen8_length = 0;
    std::u16string seen16;
    // Kept for its address only; it stays null until one of the context variants runs.
    const LumoTextfieldTranslationContext *context = nullptr;
    // Zero makes the hooks decline and leave the output untouched; anything else makes them hand
    // out answer8 or answer16.
    int32_t answer = 1;
    // The hooks return pointers into these strings, not copies, so a test must not change an
    // answer between the translation and the last use of its result.
    std::string answer8;
    std::u16string answer16;
    // One pair of pointer and byte count for each call of host_free, in call order.
    std::vector<std::pair<const void *, uint32_t>> freed;
};
// The hooks check their user pointer against this object's address. Tests reset it by assignment,
// which clears the records while keeping the addresses of host and host.freed the same.
HostTranslator host;

// Reads the input up to its terminator, so it relies on the player passing terminated UTF-8, and
// records the given length separately. The output length is in bytes without the terminator. A
// declined call returns before out is written.
int32_t translate8(void *user, const LumoTranslationText *in, LumoTranslationText *out) {
    EXPECT_EQ(user, &host);
    host.calls++;
    host.seen8 = (const char *)in->text;
    host.seen8_length = in->length;
    if (!host.answer) return 0;
    out->text = host.answer8.c_str();
    out->length = (uint32_t)host.answer8.size();
    return 1;
}

// Unlike translate8, this takes exactly in->length code units and needs no terminator. The output
// length is also in code units, so ten letters give 10, not 20.
int32_t translate16(void *user, const LumoTranslationText *in, LumoTranslationText *out) {
    EXPECT_EQ(user, &host);
    host.calls++;
    host.seen16 = std::u16string((const char16_t *)in->text, in->length);
    if (!host.answer) return 0;
    out->text = host.answer16.c_str();
    out->length = (uint32_t)host.answer16.size();
    return 1;
}

// Records the context and then delegates, so the user check, the call count and the answer work as
// they do for the plain hook.
int32_t translate8_context(void *user, const LumoTranslationText *in, LumoTranslationText *out,
                           const LumoTextfieldTranslationContext *context) {
    host.context = context;
    return translate8(user, in, out);
}

int32_t translate16_context(void *user, const LumoTranslationText *in, LumoTranslationText *out,
                            const LumoTextfieldTranslationContext *context) {
    host.context = context;
    return translate16(user, in, out);
}

// The tests install this with &host.freed while the translators get &host, so the check fails if
// the two user pointers are ever mixed up. It records without releasing anything, because the text
// belongs to the strings in host.
void host_free(void *user, const void *text, uint32_t bytes) {
    EXPECT_EQ(user, &host.freed);
    host.freed.push_back({text, bytes});
}

}  // namespace

// A hook table has one active encoding: installing either variant clears the other. The test goes
// from UTF-16 to UTF-8 and back, with one translation in between to show which function is really
// called.
TEST_F(CallbackTest, SettingUtf8AfterUtf16LeavesOnlyUtf8Active) {
    host = HostTranslator();
    LumoSetLoadtimeTranslationFunctionUTF16(translate16, &host, host_free, &host.freed);
    EXPECT_EQ(lumo_translation_loadtime.utf16, (void *)translate16);
    LumoSetLoadtimeTranslationFunctionUTF8(translate8, &host, host_free, &host.freed);
    EXPECT_EQ(lumo_translation_loadtime.utf16, nullptr);
    EXPECT_EQ(lumo_translation_loadtime.utf8, (void *)translate8);

    host.answer8 = "bonjour";
    const lumo_char16 *out = nullptr;
    int32_t out_length = 0;
    // Load-time text is UTF-8 already, so the hook sees the same five bytes. Its seven-byte answer
    // has to be widened to UTF-16, which needs a block of the player's.
    ASSERT_TRUE(lumo_translate_loadtime(player, "hello", 5, &out, &out_length));
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(host.seen8, "hello");
    EXPECT_EQ(host.seen8_length, 5u);
    EXPECT_EQ(as_u16(out, out_length), u"bonjour");
    // The converted text carries a terminator beyond its length: out[7] is zero while out_length
    // is 7.
    EXPECT_EQ(out[out_length], 0);
    // The host's answer went back to it; the converted text is the player's until freed.
    ASSERT_EQ(host.freed.size(), 1u);
    // The host must get back the very pointer it gave out, with the length it reported, here 7
    // bytes for "bonjour".
    EXPECT_EQ(host.freed[0].first, host.answer8.c_str());
    EXPECT_EQ(host.freed[0].second, 7u);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 1u);
    // Releases only the converted copy. The host's answer was already returned during the
    // conversion, so the count of freed texts must stay at 1; a second call would make the host
    // free its text twice.
    lumo_free_loadtime_translation(player, out, out_length);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 0u);
    EXPECT_EQ(host.freed.size(), 1u);

    // The plain setter is the UTF-16 one again.
    LumoSetLoadtimeTranslationFunction(translate16, &host, host_free, &host.freed);
    EXPECT_EQ(lumo_translation_loadtime.utf8, nullptr);
    EXPECT_EQ(lumo_translation_loadtime.utf16, (void *)translate16);
}

// Covers the runtime path, where the UTF-16 input is converted for the hook and its UTF-8 answer
// is converted back. No free function is installed, which the conversion has to accept.
TEST_F(CallbackTest, AnInvalidByteInAUtf8ResultArrivesAsAQuestionMark) {
    host = HostTranslator();
    LumoSetRuntimeTranslationFunctionUTF8(translate8, &host, nullptr, nullptr);
    // The literal is split because a hex escape takes every hex digit that follows, and "c" is
    // one. The six bytes are a, b, the invalid FF, c, and the two bytes of one accented letter.
    host.answer8 = std::string("ab\xff" "c\xc3\xa9", 6);
    std::u16string input = u"caf\u00e9";
    const lumo_char16 *out = nullptr;
    int32_t out_length = 0;
    // The length 4 counts code units; the accented letter takes two bytes in UTF-8, so the hook
    // sees 5.
    ASSERT_TRUE(lumo_translate_runtime(player, (const lumo_char16 *)input.c_str(), 4, &out, &out_length));
    EXPECT_EQ(host.seen8, "caf\xc3\xa9");
    EXPECT_EQ(host.seen8_length, 5u);
    // Six bytes become five code units: the bad byte turns into one question mark and decoding
    // resumes right after it, so the following c is kept.
    EXPECT_EQ(as_u16(out, out_length), u"ab?c\u00e9");
    lumo_free_runtime_translation(player, out, out_length);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 0u);
}

// A UTF-16 answer needs no conversion, so the player passes on the host's own pointer and returns
// it only when the translation is freed. This is the opposite of the UTF-8 case, where the host
// gets its text back at once.
TEST_F(CallbackTest, Utf16ResultsAreTheHostsAndGoBackThroughItsFreeFunction) {
    host = HostTranslator();
    LumoSetRuntimeTranslationFunctionUTF16(translate16, &host, host_free, &host.freed);
    host.answer16 = u"translated";
    std::u16string input = u"text";
    const lumo_char16 *out = nullptr;
    int32_t out_length = 0;
    ASSERT_TRUE(lumo_translate_runtime(player, (const lumo_char16 *)input.c_str(), 4, &out, &out_length));
    EXPECT_EQ(host.seen16, u"text");
    EXPECT_EQ((const void *)out, (const void *)host.answer16.c_str());
    EXPECT_EQ(out_length, 10);
    // Nothing may go back yet, since out still points into the host's memory.
    EXPECT_TRUE(host.freed.empty());
    lumo_free_runtime_translation(player, out, out_length);
    ASSERT_EQ(host.freed.size(), 1u);
    EXPECT_EQ(host.freed[0].first, (const void *)out);
    // The free function is told bytes, not code units: 10 units of 2 bytes make 20.
    EXPECT_EQ(host.freed[0].second, 20u);

    // Load-time UTF-8 input is converted for the UTF-16 variant, bad sequences as U+FFFD.
    LumoSetLoadtimeTranslationFunctionUTF16(translate16, &host, host_free, &host.freed);
    ASSERT_TRUE(lumo_translate_loadtime(player, "x\xfey", 3, &out, &out_length));
    // The three input bytes become three code units, with the invalid FE replaced on its own and
    // the y after it kept.
    EXPECT_EQ(host.seen16, u"x\ufffdy");
    // The answer belongs to the host, and no block for the converted input is left once the call
    // returns.
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 0u);
}

TEST_F(CallbackTest, TranslationsThatAreDeclinedOrMissingLeaveTheText) {
    host = HostTranslator();
    const lumo_char16 *out = nullptr;
    // The value -1 is one no translation would produce, so it shows that a failed call leaves the
    // output arguments alone.
    int32_t out_length = -1;
    std::u16string input = u"abc";
    EXPECT_FALSE(lumo_translate_runtime(player, (const lumo_char16 *)input.c_str(), 3, &out, &out_length));
    EXPECT_FALSE(lumo_translate_loadtime(player, "abc", 3, &out, &out_length));
    EXPECT_FALSE(lumo_translate_textfield(player, (const lumo_char16 *)input.c_str(), 3, &out, &out_length, nullptr));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(out_length, -1);

    // From here on hooks are installed but decline, which has to look the same to the caller as
    // having no hook.
    host.answer = 0;
    LumoSetRuntimeTranslationFunctionUTF8(translate8, &host, host_free, &host.freed);
    EXPECT_FALSE(lumo_translate_runtime(player, (const lumo_char16 *)input.c_str(), 3, &out, &out_length));
    LumoSetRuntimeTranslationFunction(translate16, &host, host_free, &host.freed);
    EXPECT_FALSE(lumo_translate_runtime(player, (const lumo_char16 *)input.c_str(), 3, &out, &out_length));
    // One call per encoding proves that the hooks were asked and refused, and were not just
    // skipped.
    EXPECT_EQ(host.calls, 2);
    EXPECT_EQ(out, nullptr);
    // A declined call hands over no text, so the free function has nothing to take back, even
    // though one is installed.
    EXPECT_TRUE(host.freed.empty());
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 0u);
}

TEST_F(CallbackTest, TextfieldHooksTakeTheContextAndFlagTheirVariant) {
    host = HostTranslator();
    LumoSetTextfieldTranslationFunctionUTF16(translate16_context, &host, host_free, &host.freed);
    // A reference, not a copy, so the checks further down see what later setter calls do to the
    // table.
    const LumoTranslationFunctions &hook = lumo_translation_textfield;
    EXPECT_EQ(hook.with_context, 1u);
    // With with_context set, the plain slot holds the marker 1 and not a function: it says which
    // encoding is active and must never be called. The function itself is in utf16_context.
    EXPECT_EQ(hook.utf16, (void *)1);
    EXPECT_EQ(hook.utf16_context, (LumoTranslateContextFunction)translate16_context);
    EXPECT_EQ(hook.utf8, nullptr);
    EXPECT_EQ(hook.utf8_context, nullptr);

    std::u16string name = u"field1";
    // The context keeps a pointer to the name, so the string has to outlive it. The hooks record
    // only the context's address, and the field values are not checked.
    LumoTextfieldTranslationContext context = {(const uint16_t *)name.c_str(), 1, 100.0f, 20.0f, 0};
    host.answer16 = u"F";
    std::u16string input = u"T";
    const lumo_char16 *out = nullptr;
    int32_t out_length = 0;
    ASSERT_TRUE(lumo_translate_textfield(player, (const lumo_char16 *)input.c_str(), 1, &out, &out_length, &context));
    EXPECT_EQ(host.context, &context);
    EXPECT_EQ(as_u16(out, out_length), u"F");
    lumo_free_textfield_translation(player, out, out_length);
    EXPECT_EQ(host.freed.size(), 1u);

    LumoSetTextfieldTranslationFunctionUTF8(translate8_context, &host, nullptr, nullptr);
    EXPECT_EQ(hook.utf16, nullptr);
    EXPECT_EQ(hook.utf16_context, nullptr);
    EXPECT_EQ(hook.utf8, (void *)1);
    host.answer8 = "G";
    // Clears the address left by the UTF-16 hook, so the next check can pass only if the UTF-8
    // hook received the context itself.
    host.context = nullptr;
    ASSERT_TRUE(lumo_translate_textfield(player, (const lumo_char16 *)input.c_str(), 1, &out, &out_length, &context));
    EXPECT_EQ(host.context, &context);
    EXPECT_EQ(host.seen8, "T");
    EXPECT_EQ(as_u16(out, out_length), u"G");
    lumo_free_textfield_translation(player, out, out_length);

    // Installing null must clear the marker as well. If the 1 stayed behind, the next translation
    // would take the hook as present although there is no function to call.
    LumoSetTextfieldTranslationFunctionUTF8(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(hook.utf8, nullptr);
    EXPECT_FALSE(lumo_translate_textfield(player, (const lumo_char16 *)input.c_str(), 1, &out, &out_length, &context));
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 0u);
}

// ---- profiler ----

TEST_F(CallbackTest, AProfilerVersionMismatchReports400AndInstallsNothing) {
    FakeProfiler profiler;
    // The answer 1 here and the 7 in the Fluxmini test both count as a mismatch.
    profiler.version_answer = 1;
    LumoUseProflux(profiler.table(), 1);
    EXPECT_EQ(lumo_proflux, nullptr);
    EXPECT_EQ(lumo_proflux_detail, nullptr);
    // The fake files its calls under numbers. Number 0 is the version question, asked once before
    // anything is installed.
    ASSERT_EQ(profiler.count(0), 1u);
    EXPECT_EQ(profiler.calls_of(0)[0].words, (std::vector<int32_t>{2, 0, 55, 0}));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 400);
    // The profiler is installed for the whole process, so the report names no player.
    EXPECT_EQ(log.last().player, nullptr);
    EXPECT_EQ(log.last().text, "Lumo Error: Proflux version doesn't match, may fail or crash");
    // With no profiler installed the zone macros must do nothing. The fake's total stays at the
    // single version question.
    LUMO_ZONE_BEGIN("(lumo/test)zone");
    LUMO_ZONE_END();
    EXPECT_EQ(profiler.calls.size(), 1u);
}

// Two pointers control the output: lumo_proflux for zones and memory events, lumo_proflux_detail
// for plots and messages. Level 0 sets only the first.
TEST_F(CallbackTest, LevelZeroInstallsZonesAndMemoryEventsButNoPlotsOrMessages) {
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    EXPECT_EQ(lumo_proflux, profiler.table());
    EXPECT_EQ(lumo_proflux_detail, nullptr);
    EXPECT_EQ(log.size(), 0u);

    uint64_t *first_cache = nullptr;
    // Both rounds pass through the same macro line, which makes them one call site. The second
    // round must therefore present the same cache address as the first.
    for (int i = 0; i < 2; i++) {
        LUMO_ZONE_BEGIN("(lumo/tick)lumo_update_timelines");
        LUMO_ZONE_END();
        std::vector<FakeProfilerCall> zones = profiler.calls_of(20);
        ASSERT_EQ(zones.size(), (size_t)i + 1);
        EXPECT_EQ(zones.back().name, "(lumo/tick)lumo_update_timelines");
        EXPECT_EQ(zones.back().words, (std::vector<int32_t>{0, 0, 0, 0}));
        EXPECT_NE(zones.back().file.find("test_callbacks.cpp"), std::string::npos);
        // One cache word per call site.
        if (i == 0) first_cache = zones.back().cache;
        else EXPECT_EQ(zones.back().cache, first_cache);
    }
    // Each of the two zones that were entered was also left, once.
    EXPECT_EQ(profiler.count(21), 2u);
    EXPECT_EQ(profiler.calls_of(21)[0].words, (std::vector<int32_t>{0, 0}));

    // A dynamic string for a zone argument.
    void *handle = lumo_profiler_dynamic_string("lib.swf");
    // The site is static like one the macro would own, because its address identifies the call
    // site to the profiler.
    static LumoZoneSite site;
    lumo_zone_enter_string(&site, "f.cpp", 7, "(lumo) Decode %s", handle);
    ASSERT_EQ(profiler.count(5), 1u);
    EXPECT_EQ(profiler.calls_of(5)[0].name, "lib.swf");
    // The handle returned for "lib.swf" must reach the zone unchanged, since it stands for the
    // argument of the %s in the zone's name.
    EXPECT_EQ(profiler.calls_of(20).back().argument, handle);

    // Memory events, also from the allocator itself.
    void *block = lumo_alloc_nothrow(player, 40, LUMO_MEM_AS3_TRANSLATION_TEMP, "alloc.cpp");
    ASSERT_NE(block, nullptr);
    lumo_free(player, block);
    std::vector<FakeProfilerCall> allocs = profiler.calls_of(28);
    // The fatal check comes first because back() on an empty vector is undefined. The last event
    // is taken since earlier allocations may have been recorded too.
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().block, block);
    EXPECT_EQ(allocs.back().name, "lumo/as3/translation_temp");
    ASSERT_FALSE(profiler.calls_of(29).empty());
    EXPECT_EQ(profiler.calls_of(29).back().block, block);

    // Plots and messages go through the detail pointer, which is null at level 0, so neither may
    // reach the table.
    LUMO_PROFILER_PLOT("lumo/triangles", 12.0);
    LUMO_PROFILER_MESSAGE(1, "message %d", 3);
    EXPECT_EQ(profiler.count(34), 0u);
    EXPECT_EQ(profiler.count(41), 0u);
}

TEST_F(CallbackTest, LevelOneAddsPlotsAndMessages) {
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 1);
    EXPECT_EQ(lumo_proflux_detail, profiler.table());
    LUMO_PROFILER_PLOT("lumo/vertices", 99.0);
    // The text is formatted before it is handed over: the profiler receives "glyph 5 of font", not
    // the format and its arguments. The leading 1 arrives as the flags.
    LUMO_PROFILER_MESSAGE(1, "glyph %d of %s", 5, "font");
    ASSERT_EQ(profiler.count(34), 1u);
    FakeProfilerCall plot = profiler.calls_of(34)[0];
    EXPECT_EQ(plot.name, "lumo/vertices");
    EXPECT_EQ(plot.value, 99.0);
    EXPECT_EQ(plot.words, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(plot.argument, nullptr);
    ASSERT_EQ(profiler.count(41), 1u);
    EXPECT_EQ(profiler.calls_of(41)[0].name, "glyph 5 of font");
    EXPECT_EQ(profiler.calls_of(41)[0].flags, 1);

    // A null table uninstalls both pointers whatever the level says.
    LumoUseProflux(nullptr, 1);
    EXPECT_EQ(lumo_proflux, nullptr);
    EXPECT_EQ(lumo_proflux_detail, nullptr);
}

TEST_F(CallbackTest, FluxminiHandlesAreTheTableAddressXorTheSharedKey) {
    FakeProfiler profiler;
    // The install recovers the table's address from the handle and then behaves like
    // LumoUseProflux, with one version question. Level 2 includes plots and messages just as level
    // 1 does.
    LumoUseFluxmini(profiler.fluxmini_handle(), 2);
    EXPECT_EQ(lumo_proflux, profiler.table());
    EXPECT_EQ(lumo_proflux_detail, profiler.table());
    EXPECT_EQ(profiler.count(0), 1u);

    // Handle 0 means uninstall and is not decoded into an address. The version count stays at 1,
    // so no table was asked.
    LumoUseFluxmini(0, 1);
    EXPECT_EQ(lumo_proflux, nullptr);
    EXPECT_EQ(lumo_proflux_detail, nullptr);
    EXPECT_EQ(profiler.count(0), 1u);

    // The mismatch path is shared with LumoUseProflux too: nothing is installed and 400 is
    // reported.
    profiler.version_answer = 7;
    LumoUseFluxmini(profiler.fluxmini_handle(), 0);
    EXPECT_EQ(lumo_proflux, nullptr);
    EXPECT_EQ(log.count(400), 1u);
}

// ---- debugging connection ----

TEST_F(CallbackTest, AttachHandsOverTheCallbacksAndARefusalLeavesNoTool) {
    FakeViewscope refusing;
    // An attach answer of 0 is a refusal: the tool was asked once, and the player must not keep
    // its table.
    refusing.attach_answer = 0;
    LumoUseViewscope(player, refusing.table());
    EXPECT_EQ(player->viewscope, nullptr);
    EXPECT_EQ(refusing.count("attach"), 1u);

    FakeViewscope tool;
    std::strcpy(player->file_name, "movie.swf");
    player->last_tick_cycles = 111;
    player->last_draw_cycles = 222;
    LumoUseViewscope(player, tool.table());
    ASSERT_EQ(player->viewscope, tool.table());
    EXPECT_EQ(tool.attached_player, player);
    EXPECT_EQ(tool.attached_self, player);
    ASSERT_NE(tool.callbacks, nullptr);
    // The callback fills two values, the last tick first and the last draw second, hence 111 and
    // then 222.
    uint64_t cycles[2] = {0, 0};
    tool.callbacks->tick_times(player, cycles);
    EXPECT_EQ(cycles[0], 111u);
    EXPECT_EQ(cycles[1], 222u);
    EXPECT_STREQ(tool.callbacks->player_name(player), "movie.swf");
    // The file name serves only while the player has no name of its own; once one is set, it wins.
    std::strcpy(player->name, "hud");
    EXPECT_STREQ(tool.callbacks->player_name(player), "hud");

    // The tool's detached callback forgets the table.
    tool.detached(player);
    EXPECT_EQ(player->viewscope, nullptr);
    EXPECT_EQ(tool.count("detach"), 0u);

    // Replacing a table detaches the old one; null detaches.
    FakeViewscope second;
    LumoUseViewscope(player, tool.table());
    LumoUseViewscope(player, second.table());
    EXPECT_EQ(tool.count("detach"), 1u);
    EXPECT_EQ(player->viewscope, second.table());
    LumoUseViewscope(player, nullptr);
    EXPECT_EQ(second.count("detach"), 1u);
    EXPECT_EQ(player->viewscope, nullptr);
    // A null player is ignored before the table is touched, so the attach count stays at the 1
    // from the earlier connection.
    LumoUseViewscope(nullptr, second.table());
    EXPECT_EQ(second.count("attach"), 1u);
}

// Only the process-wide default is stored and cleared here; no player takes part.
TEST_F(CallbackTest, PerfmonSetsTheDefaultTable) {
    FakeViewscope tool;
    LumoInstallPerfmon(tool.table());
    EXPECT_EQ(lumo_default_viewscope, tool.table());
    LumoInstallPerfmon(nullptr);
    EXPECT_EQ(lumo_default_viewscope, nullptr);
}

TEST_F(CallbackTest, PollingHandlesMessagesByKindAndChecksTheirLength) {
    FakeViewscope tool;
    LumoUseViewscope(player, tool.table());
    ASSERT_EQ(player->viewscope, tool.table());

    // The first byte of a message is its kind, and a pause or resume message consists of nothing
    // else.
    tool.queue({LUMO_VIEWSCOPE_PAUSE});
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope_paused, 1);
    tool.queue({LUMO_VIEWSCOPE_RESUME});
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope_paused, 0);

    // Option: exactly 8 bytes after the kind set it; the kind alone clears it; other lengths are ignored
    // without reading beyond the message (each message lives in a block of exactly its length).
    std::vector<uint8_t> option = {LUMO_VIEWSCOPE_OPTION, 1, 2, 3, 4, 5, 6, 7, 8};
    uint64_t expected;
    // The value starts one byte into the message, so it may be unaligned. Copying its bytes avoids
    // a misaligned read and keeps the machine's own byte order.
    std::memcpy(&expected, option.data() + 1, 8);
    tool.queue(option);
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope_option, expected);
    // The lengths include the kind byte, so the payloads are 1, 4, 7 and 9 bytes. None is the 0
    // that clears or the 8 that sets, and 7 and 9 test both sides of the limit. The EE filler
    // would show up in the option if one were accepted.
    for (size_t length : {2u, 5u, 8u, 10u}) {
        std::vector<uint8_t> odd(length, 0xEE);
        odd[0] = LUMO_VIEWSCOPE_OPTION;
        tool.queue(odd);
    }
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope_option, expected);
    tool.queue({LUMO_VIEWSCOPE_OPTION});
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope_option, 0u);

    // Sending a frame clears the option; unknown kinds change nothing; every message resets the count.
    tool.queue(option);
    tool.queue({99, 1, 2});
    player->draws_since_viewscope_message = 5;
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->draws_since_viewscope_message, 0u);
    tool.queue({LUMO_VIEWSCOPE_SEND_FRAME});
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope_option, 0u);
    EXPECT_TRUE(tool.inbox.empty());

    // Several messages are drained after one poll.
    size_t polls = tool.count("poll");
    tool.queue({LUMO_VIEWSCOPE_PAUSE});
    tool.queue({LUMO_VIEWSCOPE_RESUME});
    tool.queue({LUMO_VIEWSCOPE_PAUSE});
    lumo_poll_viewscope(player);
    EXPECT_EQ(tool.count("poll"), polls + 1);
    // The messages are handled in the order they were queued, so the last one, a pause, decides
    // the state.
    EXPECT_EQ(player->viewscope_paused, 1);

    // A dead connection is detached and forgotten.
    tool.poll_answer = 0;
    lumo_poll_viewscope(player);
    EXPECT_EQ(player->viewscope, nullptr);
    EXPECT_EQ(tool.count("detach"), 1u);
    lumo_poll_viewscope(player);
    // The baseline plus one poll for the three messages and one that found the connection dead.
    // The last call found no table and asked nobody.
    EXPECT_EQ(tool.count("poll"), polls + 2);
}

// ---- small per-player exports ----

TEST_F(CallbackTest, UserDataSizesAndGenericLookups) {
    static int user;
    LumoPlayerSetUserdata(player, &user);
    EXPECT_EQ(LumoPlayerGetUserdata(player), &user);
    // A null player is ignored when setting and yields null when reading.
    LumoPlayerSetUserdata(nullptr, &user);
    EXPECT_EQ(LumoPlayerGetUserdata(nullptr), nullptr);

    EXPECT_EQ(LumoPlayerGetGeneric(player), player);
    EXPECT_EQ(LumoPlayerGetGeneric(nullptr), nullptr);
    EXPECT_EQ(LumoLibraryGetGeneric(-1), nullptr);
    EXPECT_EQ(LumoLibraryGetGeneric(32), nullptr);

    // Without a virtual machine (or for an invalid player) the sizes are all zero.
    LumoPlayerGCSizes sizes;
    // The filler makes any byte that the query fails to write visible in the comparison with zero.
    std::memset(&sizes, 0xAB, sizeof sizes);
    LumoPlayerQueryGCSizes(player, &sizes);
    const LumoPlayerGCSizes zero = {};
    EXPECT_EQ(std::memcmp(&sizes, &zero, sizeof sizes), 0);
    std::memset(&sizes, 0xAB, sizeof sizes);
    LumoPlayerQueryGCSizes(nullptr, &sizes);
    EXPECT_EQ(std::memcmp(&sizes, &zero, sizeof sizes), 0);
    // A null destination is accepted without a report.
    LumoPlayerQueryGCSizes(player, nullptr);
    EXPECT_EQ(log.size(), 0u);
}

namespace {

struct ResourceBackEnd {
    std::vector<std::pair<const void *, uint32_t>> calls;
    std::vector<uint16_t> ids;
    // Counts from the first call: with 2, calls 2 and 4 fail.
    int fail_every = 0;  // 0: never
};
ResourceBackEnd resource_back_end;
// Only its address is used, as a handle that is not null.
int fake_texture;

// Records the call before deciding whether it fails, so failed textures appear in the lists too.
// The id is copied from byte 10 of the entry, which works at any alignment.
PixaTextureHandle make_from_resource(const void *resource, uint32_t size, const void *entry) {
    resource_back_end.calls.push_back({resource, size});
    uint16_t id;
    std::memcpy(&id, (const uint8_t *)entry + 10, 2);
    resource_back_end.ids.push_back(id);
    size_t n = resource_back_end.calls.size();
    if (resource_back_end.fail_every && n % resource_back_end.fail_every == 0) return nullptr;
    return &fake_texture;
}

}  // namespace

TEST_F(CallbackTest, ResourceFilesNeedMetadataAndCountTheTexturesThatFail) {
    int32_t done = 0;
    EXPECT_EQ(LumoGenericGetTextureResourceMetadata(player), nullptr);
    LumoGenericInstallResourceFile(player, "res", 3, &done);
    // The flag reports that the call has finished, not that it succeeded: it is set here although
    // there is no metadata to work from.
    EXPECT_EQ(done, 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 404);
    EXPECT_EQ(log.last().text, "Lumo Error: Failed to find platform texture metadata in LumoGenericInstallResourceFile");

    // Four entries, every second one failing.
    std::vector<uint8_t> entries(4 * 12, 0);
    for (uint16_t i = 0; i < 4; i++) {
        uint16_t id = (uint16_t)(100 + i);
        std::memcpy(&entries[i * 12 + 10], &id, 2);
    }
    LumoTextureMetadata metadata = {4, {0, 0, 0}, entries.data()};
    // The player only borrows this pointer, and both the metadata and its entries are locals of
    // the test.
    player->texture_metadata = &metadata;
    EXPECT_EQ(LumoGenericGetTextureResourceMetadata(player), &metadata);

    PixaFunctions table;
    std::memset(&table, 0, sizeof table);
    table.MakeTextureFromResource = make_from_resource;
    // The rendering table is process-wide, so the previous one is put back at the end.
    const PixaFunctions *saved = lumo_pixa;
    lumo_pixa = &table;
    resource_back_end = ResourceBackEnd();
    resource_back_end.fail_every = 2;
    log.clear();
    done = 0;
    static const char resource[] = "resource-bytes";
    // The size includes the literal's terminator, 14 letters plus 1, and each call to the back end
    // receives the whole resource with it.
    LumoGenericInstallResourceFile(player, resource, sizeof resource, &done);
    EXPECT_EQ(done, 1);
    ASSERT_EQ(resource_back_end.calls.size(), 4u);
    EXPECT_EQ(resource_back_end.calls[0].first, resource);
    EXPECT_EQ(resource_back_end.calls[0].second, sizeof resource);
    EXPECT_EQ(resource_back_end.ids, (std::vector<uint16_t>{100, 101, 102, 103}));
    ASSERT_EQ(log.size(), 1u);
    // A failure does not stop the loop. All four entries are tried, and the failures are summed up
    // in one report, here for calls 2 and 4.
    EXPECT_EQ(log.last().text, "Lumo Error: Failed to install 2 textures in LumoGenericInstallResourceFile");

    // Every texture made: nothing reported; without a rendering table every entry fails.
    resource_back_end = ResourceBackEnd();
    log.clear();
    LumoGenericInstallResourceFile(player, resource, sizeof resource, nullptr);
    EXPECT_EQ(log.size(), 0u);
    lumo_pixa = nullptr;
    LumoGenericInstallResourceFile(player, resource, sizeof resource, nullptr);
    EXPECT_EQ(log.last().text, "Lumo Error: Failed to install 4 textures in LumoGenericInstallResourceFile");
    lumo_pixa = saved;
    // The metadata dies with the test body, while the player lives until TearDown, so the pointer
    // has to go first.
    player->texture_metadata = nullptr;

    done = 0;
    LumoGenericInstallResourceFile(nullptr, resource, 1, &done);
    // Even a null player sets the flag, so a caller waiting for it is not left hanging.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(LumoGenericGetTextureResourceMetadata(nullptr), nullptr);
}
