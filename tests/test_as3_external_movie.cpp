// ExternalInterface end to end: the external_host movie calls a host whose callback answers through the
// callback-result path, answers nothing and refuses; then the host calls the functions the movie
// registered (the later registration of a name answers) and one that raises.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumo.h"
#include "report_capture.h"

namespace {

// Plays a movie from disk in a real player and checks calls in both directions between script and
// host. read_movie loads the file, or returns no bytes when it cannot be opened, which the test
// asserts against. Initialising and ticking the player runs the movie's script, whose calls land
// in on_external and whose traces land in on_trace; these append to g_calls and g_trace. The test
// compares both, then clears the trace and calls into the movie itself.
std::vector<unsigned char> read_movie(const char *name) {
    std::string path = std::string(LUMO_MOVIE_DIR) + "/" + name;
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

std::string g_trace;
std::vector<std::string> g_calls;

void on_trace(void *, Lumo *, const char *text, int32_t bytes) { g_trace.append(text, (size_t)bytes).push_back('\n'); }

// "add": the sum of two numbers; "echo": the text back; "quiet": handled with no answer; anything else
// is not handled.
int32_t on_external(void *, Lumo *player, const LumoExternalCallUTF8 *call) {
    std::string name(call->name.text, call->name.length);
    // Noted before any branch, so a refused call is listed too, as unknown/1.
    g_calls.push_back(name + "/" + std::to_string(call->argument_count));
    const LumoValuePath *result = LumoPlayerCallbackResultPath(player);
    if (name == "add" && call->argument_count == 2) {
        LumoValueSetF64RS(result, 0, nullptr, call->arguments[0].payload.number + call->arguments[1].payload.number);
        return 1;
    }
    // The type check comes first because the payload is read as a pointer below.
    if (name == "echo" && call->argument_count == 1 && call->arguments[0].type == LUMO_TYPE_STRING_UTF8) {
        LumoValueSetStringUTF8RS(result, 0, nullptr, (const char *)call->arguments[0].payload.pointer,
                                 (int32_t)call->arguments[0].length);
        return 1;
    }
    // Converts to 1 or 0. An add or echo with unexpected arguments also ends here and is refused.
    return name == "quiet";
}

TEST(ExternalMovie, CallsToAHostAndCallsBackFromIt) {
    std::vector<unsigned char> movie = read_movie("external_host.swf");
    ASSERT_FALSE(movie.empty());
    LumoInit(nullptr);
    WarningLog log;
    g_trace.clear();
    g_calls.clear();
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    // Installed before the player exists, because the first tick already makes the calls.
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external, nullptr);
    Lumo *player = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(LumoPlayerInitializeAndTickRS(player), 0);
    EXPECT_EQ(g_trace,
              "add 5.5\n"
              "echo h\xC3\xA9llo\n"
              "quiet null\n"
              "unknown refused IllegalOperationError\n"
              "registered\n");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"add/2", "echo/1", "quiet/0", "unknown/1"}));

    // Emptied so the next comparison sees just the line traced by the host's call.
    g_trace.clear();
    LumoDataValue argument, result;
    std::memset(&argument, 0, sizeof argument);
    std::memset(&result, 0, sizeof result);
    argument.type = LUMO_TYPE_NUMBER;
    argument.payload.number = 21;
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "twice", -1), 1, &argument), 0);
    EXPECT_EQ(result.type, LUMO_TYPE_NUMBER);
    EXPECT_EQ(result.payload.number, 42.0) << "the later registration of the name answers";
    EXPECT_EQ(g_trace, "twice called with 21\n");
    // Checked before the raising call, which adds a report of its own.
    EXPECT_EQ(log.size(), 0u) << (log.size() ? log.last().text : "");

    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "fails", -1), 0, nullptr), 202);
    EXPECT_EQ(log.count(202), 1u) << "the exception is reported as uncaught";
    EXPECT_EQ(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "twice", -1), 1, &argument), 0)
        << "the player goes on";

    // The player goes first, while the library and the callbacks it was using are still in place.
    LumoPlayerDestroy(player);
    LumoSetAS3ExternalFunctionCallbackUTF8(nullptr, nullptr);
    LumoSetTraceCallbackUTF8(nullptr, nullptr);
    LumoShutdown();
}

}  // namespace
