// Reporting: prefixes and codes, the bounded text, the 406 marking, the directive table (with and
// without the virtual machine's text hook), the uncaught-exception texts and the back end's printf formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lumo_player.h"
#include "lumo_report.h"
#include "report_capture.h"

namespace {

std::string fmt(const char *format, ...) {
    char text[LUMO_REPORT_TEXT_LIMIT + 1];
    va_list args;
    va_start(args, format);
    int32_t length = lumo_format_v(text, sizeof text, format, args);
    va_end(args);
    EXPECT_EQ((size_t)length, std::strlen(text));
    return text;
}

std::u16string u16(const char *ascii) {
    std::u16string out;
    while (*ascii) out.push_back((char16_t)(unsigned char)*ascii++);
    return out;
}

const lumo_char16 *units(const std::u16string &s) { return (const lumo_char16 *)s.c_str(); }

void report_printf(Lumo *player, LumoResult code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    lumo_report_printf_v(player, code, format, args);
    va_end(args);
}

}  // namespace

TEST(Report, EveryResultCodeCarriesThePrefixOfItsSeverity) {
    WarningLog log;
    const LumoResult warnings[] = {101, 103, 104, 105, 106, 107, 108, 110, 201, 202, 399};
    const LumoResult errors[] = {400, 402, 403, 404, 405, 407, 408, 409, 499, 501, 502, 503, 504, 1001};
    for (LumoResult code : warnings) {
        lumo_report(nullptr, code, "text %d", code);
        EXPECT_EQ(log.last().code, code);
        EXPECT_EQ(log.last().text, "Lumo Warning: text " + std::to_string(code));
    }
    for (LumoResult code : errors) {
        lumo_report(nullptr, code, "text %d", code);
        EXPECT_EQ(log.last().code, code);
        EXPECT_EQ(log.last().text, "Lumo Error: text " + std::to_string(code));
    }
    EXPECT_EQ(log.size(), std::size(warnings) + std::size(errors));
}

TEST(Report, ThePlayerAndTheUserDataReachTheCallback) {
    static int user_marker;
    struct Seen {
        void *user;
        Lumo *player;
        LumoResult code;
    };
    static Seen seen;
    LumoSetWarningCallback([](void *user, Lumo *player, LumoResult code, const char *) { seen = {user, player, code}; },
                           &user_marker);
    Lumo *player = make_test_player();
    lumo_report(player, 108, "x");
    EXPECT_EQ(seen.user, &user_marker);
    EXPECT_EQ(seen.player, player);
    EXPECT_EQ(seen.code, 108);
    // The global-heap marker never reaches the host as a player.
    lumo_report(LUMO_GLOBAL, 1001, "x");
    EXPECT_EQ(seen.player, nullptr);
    lumo_report(LUMO_GLOBAL, 406, "x");
    EXPECT_EQ(seen.player, nullptr);
    LumoSetWarningCallback(nullptr, nullptr);
    destroy_test_player(player);
}

TEST(Report, LongTextsAreCutAt498CharactersAndTerminated) {
    WarningLog log;
    std::string long_text(600, 'x');
    // Two 200-character strings and a literal tail exceed the limit together.
    lumo_report(nullptr, 400, "%s%s%s", long_text.c_str(), long_text.c_str(), long_text.c_str());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().text.size(), 498u);
    EXPECT_EQ(log.last().text, "Lumo Error: " + std::string(486, 'x'));

    std::string literal(700, 'y');
    lumo_report(nullptr, 100, literal.c_str());
    EXPECT_EQ(log.last().text, "Lumo Warning: " + std::string(484, 'y'));

    // The formatter alone stops at its capacity as well.
    char small[8];
    std::memset(small, '#', sizeof small);
    auto format_small = [&](const char *format, ...) {
        va_list args;
        va_start(args, format);
        int32_t n = lumo_format_v(small, sizeof small, format, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(format_small("%s and more", "abcdefgh"), 7);
    EXPECT_STREQ(small, "abcdefg");
}

// Whether text is valid UTF-8 (no unfinished or stray sequence).
bool valid_utf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (need == 0 || i + need > text.size()) return false;
        for (size_t k = 1; k < need; k++)
            if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
        i += need;
    }
    return true;
}

// A byte string cut at its width (200 by default, or the one given) or at the text's limit keeps only
// whole UTF-8 characters, whatever byte the cut falls on.
TEST(Report, TextsCutInsideAUtf8SequenceLoseTheUnfinishedCharacter) {
    WarningLog log;
    const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80", e_acute = "\xC3\xA9";
    for (const std::string &character : {e_acute, euro, smile}) {
        for (size_t lead = 0; lead < 4; lead++) {
            std::string text = std::string(lead, 'a');
            while (text.size() < 700) text += character;
            SCOPED_TRACE(text.substr(0, 8));
            // The default width of 200 bytes.
            lumo_report(nullptr, 400, "%s", text.c_str());
            EXPECT_TRUE(valid_utf8(log.last().text));
            EXPECT_GT(log.last().text.size(), std::string("Lumo Error: ").size() + 196);
            // A width of the caller's.
            for (int32_t width : {1, 2, 3, 5, 7}) {
                lumo_report(nullptr, 400, "[%*s]", width, text.c_str());
                EXPECT_TRUE(valid_utf8(log.last().text)) << width;
                EXPECT_EQ(log.last().text.back(), ']');
            }
            // The text's own limit of 498 bytes, reached inside a sequence.
            lumo_report(nullptr, 400, "%s%s%s", text.c_str(), text.c_str(), text.c_str());
            EXPECT_TRUE(valid_utf8(log.last().text));
            EXPECT_GE(log.last().text.size(), 495u);
            // The same for the back end's formats.
            report_printf(nullptr, 101, "%s", (text + text).c_str());
            EXPECT_TRUE(valid_utf8(log.last().text));
            EXPECT_GE(log.last().text.size(), 495u);
        }
    }
    // A text that fits is not touched, and a whole character just at the width stays.
    lumo_report(nullptr, 400, "%*s|", 3, euro.c_str());
    EXPECT_EQ(log.last().text, "Lumo Error: " + euro + "|");
}

// A report made while the warning callback runs on the same thread (the callback called the library,
// which reported) is not delivered inside it: it waits until the callback has returned and is delivered
// then, once. A callback that answers every report with a call that reports again ends after a few
// deliveries, with one that says how many were left out.
TEST(Report, ReportsMadeInsideTheWarningCallbackAreDeliveredAfterIt) {
    static int depth, deepest;
    static std::vector<std::string> heard;
    static int again;  // reports the callback makes in turn, while any are left
    depth = deepest = 0;
    heard.clear();
    auto callback = [](void *, Lumo *, LumoResult, const char *text) {
        depth++;
        deepest = std::max(deepest, depth);
        heard.push_back(text);
        if (again > 0) {
            again--;
            lumo_report(nullptr, 402, "inner %d", (int32_t)heard.size());
        }
        depth--;
    };
    LumoSetWarningCallback(callback, nullptr);
    again = 2;
    lumo_report(nullptr, 408, "outer");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"Lumo Error: outer", "Lumo Error: inner 1", "Lumo Error: inner 2"}));

    // Without end: the outer report, four that waited, and a count of the rest.
    heard.clear();
    again = 1000;
    lumo_report(nullptr, 408, "outer");
    EXPECT_EQ(deepest, 1);
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[4], "Lumo Error: inner 4");
    EXPECT_EQ(heard[5], "Lumo Error: 1 further reports made inside the warning callback were not delivered");
    // The next report is delivered as always.
    again = 0;
    heard.clear();
    lumo_report(nullptr, 101, "later");
    EXPECT_EQ(heard, (std::vector<std::string>{"Lumo Warning: later"}));
    LumoSetWarningCallback(nullptr, nullptr);
}

// Every text the library reports, as written in its sources: no line end or trailing space, printable
// ASCII, directives of the reporter's own letters, and every export it names one of the header's (the
// two call-in texts and the frame jump's guard name keep the names they have always had).
TEST(Report, EveryReportTextOfTheLibraryIsWellFormed) {
    std::string header;
    {
        FILE *f = std::fopen(LUMO_SOURCE_DIR "/include/lumo.h", "rb");
        ASSERT_NE(f, nullptr);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) header.append(chunk, n);
        std::fclose(f);
    }
    const std::vector<std::string> historical = {"LumoPlayerCallFunction", "LumoPlayerCallMethod", "LumoPlayerGotoFramesRS"};
    std::vector<std::string> texts;
    std::vector<std::string> files;
    for (const char *folder : {LUMO_SOURCE_DIR "/src/flash", LUMO_SOURCE_DIR "/src/platform"})
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".cpp") files.push_back(entry.path().string());
    for (const std::string &file : files) {
        FILE *f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr) << file;
        std::string source;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) source.append(chunk, n);
        std::fclose(f);
        // The format of every call of the reporter and of its wrappers: the string literals (joined) of its
        // first text argument.
        for (const char *reporter : {"lumo_report(", "lumo_decode_error(", "as3vm_verify_error(", " fail("})
        for (size_t at = source.find(reporter); at != std::string::npos; at = source.find(reporter, at + 1)) {
            if (source.compare(at, 7, "lumo_re") == 0 && at > 0 && (std::isalnum((unsigned char)source[at - 1]) || source[at - 1] == '_'))
                continue;
            size_t open = source.find('"', at);
            if (open == std::string::npos || open > source.find(';', at)) continue;  // a format held in a constant
            std::string text;
            size_t p = open;
            while (source[p] == '"') {
                size_t q = p + 1;
                while (source[q] != '"') q += source[q] == '\\' ? 2 : 1;
                text += source.substr(p + 1, q - p - 1);
                p = q + 1;
                while (std::isspace((unsigned char)source[p])) p++;
            }
            texts.push_back(text);
        }
        // Formats kept in constants: static const char k_...[] = "...";
        for (size_t at = source.find("static const char k_"); at != std::string::npos;
             at = source.find("static const char k_", at + 1)) {
            size_t open = source.find("= \"", at);
            if (open == std::string::npos || open > source.find(';', at)) continue;
            size_t q = open + 3;
            while (source[q] != '"') q += source[q] == '\\' ? 2 : 1;
            // Only a constant that some report takes as its format (others are pieces of a text).
            std::string name = source.substr(at + 18, source.find('[', at) - at - 18);
            int used = 0;
            for (size_t call = source.find("lumo_report("); call != std::string::npos && !used;
                 call = source.find("lumo_report(", call + 1)) {
                size_t end = source.find(';', call);
                size_t named = source.find(name, call);
                used = named < end && !std::isalnum((unsigned char)source[named + name.size()]) && source[named + name.size()] != '_';
            }
            if (used) texts.push_back(source.substr(open + 3, q - open - 3));
        }
    }
    ASSERT_GT(texts.size(), 150u);
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find("\\n"), std::string::npos) << "a line end";
        EXPECT_NE(text.back(), ' ');
        EXPECT_NE(text.front(), ' ');
        for (char c : text) EXPECT_TRUE(c >= 32 && c < 127) << "not printable ASCII";
        for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
            size_t k = i + 1;
            while (k < text.size() && (text[k] == '*' || text[k] == '0' || std::isdigit((unsigned char)text[k]))) k++;
            ASSERT_LT(k, text.size()) << "a directive at the end";
            EXPECT_NE(std::string("sSdAvInq").find(text[k]), std::string::npos) << "directive " << text[k];
        }
        // Export names in the text: a word that starts with "Lumo" followed by a capital letter.
        for (size_t i = text.find("Lumo"); i != std::string::npos; i = text.find("Lumo", i + 1)) {
            if (i > 0 && std::isalnum((unsigned char)text[i - 1])) continue;
            size_t k = i;
            while (k < text.size() && (std::isalnum((unsigned char)text[k]) || text[k] == '_')) k++;
            std::string word = text.substr(i, k - i);
            if (word.size() < 6 || !std::isupper((unsigned char)word[4])) continue;
            if (std::find(historical.begin(), historical.end(), word) != historical.end()) continue;
            // Types and record names of the header count as well ("LumoValuePath", "LumoPlayerGCSizes").
            size_t found = header.find(word);
            while (found != std::string::npos && found + word.size() < header.size() &&
                   (std::isalnum((unsigned char)header[found + word.size()]) || header[found + word.size()] == '_'))
                found = header.find(word, found + 1);
            EXPECT_NE(found, std::string::npos) << word << " is named nowhere in the header";
        }
    }
}

TEST(Report, LoadFailuresMarkThePlayerAndHideItFromTheCallback) {
    Lumo *player = make_test_player();
    {
        WarningLog log;
        lumo_report(player, 406, "creating from .swf: version less than 3");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.last().player, nullptr);
        EXPECT_EQ(log.last().code, 406);
        EXPECT_EQ(log.last().text, "Lumo Error: creating from .swf: version less than 3");
        EXPECT_EQ(player->pending_error, 406);

        // Other codes pass the player on and leave the pending error as it is.
        lumo_report(player, 407, "other");
        EXPECT_EQ(log.last().player, player);
        EXPECT_EQ(player->pending_error, 406);
    }
    // Without a callback nothing is called, but 406 still marks the player.
    Lumo *second = make_test_player();
    lumo_report(second, 406, "no callback");
    EXPECT_EQ(second->pending_error, 406);
    destroy_test_player(second);
    destroy_test_player(player);
}

TEST(ReportDirectives, ByteStrings) {
    std::string three_hundred(300, 's');
    EXPECT_EQ(fmt("[%s]", "abc"), "[abc]");
    EXPECT_EQ(fmt("[%s]", (const char *)nullptr), "[]");
    EXPECT_EQ(fmt("[%s]", three_hundred.c_str()), "[" + std::string(200, 's') + "]");
    EXPECT_EQ(fmt("[%*s]", 2, "abcdef"), "[ab]");
    EXPECT_EQ(fmt("[%*s]", 250, three_hundred.c_str()), "[" + std::string(250, 's') + "]");
    EXPECT_EQ(fmt("[%*s]", 0, "abc"), "[]");
    EXPECT_EQ(fmt("[%*s]", -3, "abc"), "[]");
}

TEST(ReportDirectives, Utf16Strings) {
    std::u16string accented = u"caf\u00e9!";
    std::u16string long_string(300, u'w');
    std::u16string control = u"a\tb\u007f";
    EXPECT_EQ(fmt("[%S]", units(u16("hello"))), "[hello]");
    EXPECT_EQ(fmt("[%S]", units(accented)), "[caf?!]");
    EXPECT_EQ(fmt("[%S]", units(control)), "[a?b\x7f]");
    EXPECT_EQ(fmt("[%S]", units(long_string)), "[" + std::string(200, 'w') + "]");
    EXPECT_EQ(fmt("[%*S]", 3, units(u16("abcdef"))), "[abc]");
    // The width bounds what is read: a length-prefixed text needs no terminator.
    const lumo_char16 unterminated[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(fmt("[%*S]", 4, unterminated), "[wxyz]");
    // A zero unit ends the text even within the width.
    const lumo_char16 with_zero[] = {'a', 'b', 0, 'c', 0};
    EXPECT_EQ(fmt("[%*S]", 4, with_zero), "[ab]");
    EXPECT_EQ(fmt("[%S]", (const lumo_char16 *)nullptr), "[]");
}

TEST(ReportDirectives, Integers) {
    EXPECT_EQ(fmt("%d", -5), "-5");
    EXPECT_EQ(fmt("%d", 0), "0");
    EXPECT_EQ(fmt("%d", 1234567), "1234567");
    EXPECT_EQ(fmt("%d", INT_MAX), "2147483647");
    EXPECT_EQ(fmt("%d", INT_MIN), "-2147483648");
    // A digit between the percent sign and the letter changes nothing.
    EXPECT_EQ(fmt("[%5d]", 42), "[42]");
    EXPECT_EQ(fmt("[%ld]", 42), "[42]");
}

TEST(ReportDirectives, ZeroModifierPrintsNothingForZeroButTakesTheArgument) {
    EXPECT_EQ(fmt("[%0d|%d]", 0, 7), "[|7]");
    EXPECT_EQ(fmt("[%0d|%d]", 3, 7), "[3|7]");
    EXPECT_EQ(fmt("[%0s|%d]", (const char *)nullptr, 7), "[|7]");
    EXPECT_EQ(fmt("[%0I|%d]", (const void *)nullptr, 7), "[|7]");
    EXPECT_EQ(fmt("[%0*S|%d]", 2, (const lumo_char16 *)nullptr, 7), "[|7]");
    EXPECT_EQ(fmt("[%0*S|%d]", 2, units(u16("xyz")), 7), "[xy|7]");
}

TEST(ReportDirectives, FallbacksWithoutTheVirtualMachine) {
    LumoReportTextHook saved = lumo_report_text_hook;
    lumo_report_text_hook = nullptr;  // the reporter's own fallbacks
    int dummy = 0;
    EXPECT_EQ(fmt("%A", (const void *)nullptr), "[???]");
    EXPECT_EQ(fmt("%A", (const void *)&dummy), "[???]");
    EXPECT_EQ(fmt("%v", (uintptr_t)0x1001), "[???]");
    EXPECT_EQ(fmt("%I", (const void *)nullptr), "[Unkown]");
    EXPECT_EQ(fmt("%I", (const void *)&dummy), "[Unkown]");
    EXPECT_EQ(fmt("%n", (uintptr_t)0x1003), "[unknown]");
    EXPECT_EQ(fmt("%q", (const void *)&dummy), "[unknown]");
    // Each still takes its argument.
    EXPECT_EQ(fmt("%A %v %I %n %q %d", (void *)&dummy, (uintptr_t)9, (void *)&dummy, (uintptr_t)9, (void *)&dummy, 5),
              "[???] [???] [Unkown] [unknown] [unknown] 5");
    lumo_report_text_hook = saved;
}

TEST(ReportDirectives, ParsingEdges) {
    // Other characters inside a directive are skipped up to the next directive letter.
    EXPECT_EQ(fmt("%xyz d", 12), "12");
    // There is no literal percent sign.
    EXPECT_EQ(fmt("100%%d", 5), "1005");
    // A format that ends inside a directive ends the text there.
    EXPECT_EQ(fmt("abc%"), "abc");
    EXPECT_EQ(fmt("abc%12"), "abc");
    EXPECT_EQ(fmt("abc%0*"), "abc");
    EXPECT_EQ(fmt(""), "");
}

namespace {

struct HookText {
    std::u16string text;
    std::vector<std::pair<int32_t, uintptr_t>> calls;
};
HookText hook_text;

int32_t fake_text_hook(int32_t directive, uintptr_t argument, const lumo_char16 **out, int32_t *length) {
    hook_text.calls.push_back({directive, argument});
    if (argument == 0x7) return 0;  // a value without text
    *out = (const lumo_char16 *)hook_text.text.c_str();
    *length = (int32_t)hook_text.text.size();
    return 1;
}

struct TextHookInstalled {
    LumoReportTextHook saved = lumo_report_text_hook;
    TextHookInstalled() {
        lumo_report_text_hook = fake_text_hook;
        hook_text = HookText();
    }
    ~TextHookInstalled() { lumo_report_text_hook = saved; }
};

}  // namespace

TEST(ReportDirectives, ScriptValuesAndNamesThroughTheHook) {
    TextHookInstalled installed;
    hook_text.text = u"message \u00e9";
    int object = 0;
    EXPECT_EQ(fmt("<%A>", (void *)&object), "<message ?>");
    EXPECT_EQ(fmt("<%v>", (uintptr_t)&object + 1), "<message ?>");
    EXPECT_EQ(fmt("<%I>", (void *)&object), "<message ?>");
    EXPECT_EQ(fmt("<%n>", (uintptr_t)&object + 3), "<message ?>");
    EXPECT_EQ(fmt("<%q>", (void *)&object), "<message ?>");
    ASSERT_EQ(hook_text.calls.size(), 5u);
    EXPECT_EQ(hook_text.calls[0].first, 'A');
    EXPECT_EQ(hook_text.calls[1].first, 'v');
    EXPECT_EQ(hook_text.calls[1].second, (uintptr_t)&object + 1);
    EXPECT_EQ(hook_text.calls[4].first, 'q');

    // Null script strings and method names never reach the hook.
    EXPECT_EQ(fmt("<%A><%I>", (void *)nullptr, (void *)nullptr), "<[???]><[Unkown]>");
    EXPECT_EQ(hook_text.calls.size(), 5u);
    // A value the hook cannot print gets the fallback.
    EXPECT_EQ(fmt("<%v><%n>", (uintptr_t)0x7, (uintptr_t)0x7), "<[???]><[unknown]>");

    // Script strings print their whole length; names stop at the width (200 by default).
    hook_text.text = std::u16string(300, u'q');
    EXPECT_EQ(fmt("%A", (void *)&object), std::string(300, 'q'));
    EXPECT_EQ(fmt("%I", (void *)&object), std::string(200, 'q'));
    EXPECT_EQ(fmt("%*n", 4, (uintptr_t)9), "qqqq");
}

namespace {

struct UncaughtFake {
    int32_t kind = LUMO_UNCAUGHT_NONE;
    LumoUncaughtException info{};
    int taken = 0;
};
UncaughtFake uncaught;

int32_t fake_uncaught(Lumo *, LumoUncaughtException *out) {
    uncaught.taken++;
    *out = uncaught.info;
    int32_t kind = uncaught.kind;
    uncaught.kind = LUMO_UNCAUGHT_NONE;  // taking the exception clears it
    return kind;
}

}  // namespace

TEST(Report, UncaughtExceptionTexts) {
    WarningLog log;
    Lumo *player = make_test_player();
    // Without a virtual machine nothing happens.
    lumo_report_uncaught_exception(player);
    EXPECT_EQ(log.size(), 0u);

    TextHookInstalled text_hook;
    hook_text.text = u"Error #1009";
    LumoUncaughtExceptionHook saved_uncaught = lumo_uncaught_exception_hook;
    lumo_uncaught_exception_hook = fake_uncaught;
    int method_record = 0;
    std::u16string method = u"frame1";

    uncaught = UncaughtFake();
    uncaught.kind = LUMO_UNCAUGHT_ERROR;
    uncaught.info.message = 0x1001;
    uncaught.info.context_text = "in frame script";
    uncaught.info.context_method = 0;
    lumo_report_uncaught_exception(player);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 202);
    EXPECT_EQ(log.last().player, player);
    EXPECT_EQ(log.last().text, "Lumo Warning: Uncaught exception Error #1009 in frame script");

    uncaught.kind = LUMO_UNCAUGHT_ERROR;
    uncaught.info.context_method = (uintptr_t)&method_record;
    lumo_report_uncaught_exception(player);
    EXPECT_EQ(log.last().text, "Lumo Warning: Uncaught exception Error #1009 in frame scriptError #1009");

    uncaught.kind = LUMO_UNCAUGHT_ERROR;
    uncaught.info.context_method = 0;
    uncaught.info.method_name = units(method);
    uncaught.info.method_name_length = 5;
    lumo_report_uncaught_exception(player);
    EXPECT_EQ(log.last().text, "Lumo Warning: Uncaught exception Error #1009 in frame script in method frame");

    uncaught.kind = LUMO_UNCAUGHT_OTHER;
    lumo_report_uncaught_exception(player);
    EXPECT_EQ(log.last().text, "Lumo Warning: Uncaught exception of unknown type");
    EXPECT_EQ(log.size(), 4u);

    // The exception was cleared: a second call reports nothing.
    lumo_report_uncaught_exception(player);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(uncaught.taken, 5);

    lumo_uncaught_exception_hook = saved_uncaught;
    destroy_test_player(player);
}

TEST(Report, BackEndFormatsExpandOnlyPlainPrintfConversions) {
    WarningLog log;
    report_printf(nullptr, 101, "%d %i %u %x %X %o %c %s %5.2f %% %lld %zu %-4d| %3s|%.2s", -3, 4, 5u, 255u, 255u, 8u,
                  'z', "str", 3.14159, (long long)-9, (size_t)10, 7, "ab", "xyz");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 101);
    EXPECT_EQ(log.last().text, "Lumo Warning: -3 4 5 ff FF 10 z str  3.14 % -9 10 7   |  ab|xy");

    // The library's own directives that would read script values end the text, and %n writes nothing.
    int written = 12345;
    report_printf(nullptr, 101, "a%nb %v tail", &written, (uintptr_t)0xdeadbeef);
    EXPECT_EQ(log.last().text, "Lumo Warning: ab ");
    EXPECT_EQ(written, 12345);
    report_printf(nullptr, 101, "wide %ls", L"text");
    EXPECT_EQ(log.last().text, "Lumo Warning: wide ");
    report_printf(nullptr, 101, "null %s", (const char *)nullptr);
    EXPECT_EQ(log.last().text, "Lumo Warning: null (null)");
    report_printf(nullptr, 101, "star %*d|%.*s", 4, 1, 2, "abc");
    EXPECT_EQ(log.last().text, "Lumo Warning: star    1|ab");

    // A huge width or a long string is cut at the limit like any other text.
    report_printf(nullptr, 101, "%999999999d", 1);
    EXPECT_EQ(log.last().text.size(), 498u);
    std::string long_text(1000, 'L');
    report_printf(nullptr, 101, "%s", long_text.c_str());
    EXPECT_EQ(log.last().text, "Lumo Warning: " + std::string(484, 'L'));
}
