// The bound on a script run, measured: how long after its limit a run that never ends is stopped, for
// work of these shapes: recursion without a loop; a loop whose every turn calls the host, which takes 20
// or 40 ms; a loop of natives that each copy a text of millions of characters; a loop whose every turn is
// one sort of n Strings by the default comparison, n from 1,000 to 300,000, after a quick loop that made
// them; loops of one other native whose work grows with its input and is counted (a join, a concat and an
// indexOf of 300,000 Strings, an indexOf, a lastIndexOf, a split and a replace over their text joined, an
// indexOf of a Vector of 300,000 ints, the layout of a text field given that text, and a clone of a
// BitmapData of 3,000,000 pixels); and loops of one native that takes milliseconds and counts nothing
// (Vectors and an Array of 10,000,000 elements, a hit test by shape of a million segments, Math.max of a
// million numbers through apply, Number and parseFloat of 8,388,608 digits), each with its input made in
// a run of its own, and with and without a quick loop before it. Each runs under a limit of 1 s and under
// the default limit. The anchor is a plain C loop that reads the clock until the same limit has passed,
// in the same run: the ratio is the run's time over the anchor's (1.00 is a stop at the limit; the goal is
// within 10% or 100 ms). The functions are those of the host-runs test movie.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "lumo_config.h"
#include "lumo_player.h"

namespace {

using Clock = std::chrono::steady_clock;

int g_sleep_ms = 0;  // what the host's callback takes, per call

// The movie asks "slow" from the function askSlowly only; every other question goes unanswered.
int32_t on_external(void *, Lumo *player, const LumoExternalCallUTF8 *call) {
    if (std::string(call->name.text, call->name.length) != "slow") return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_sleep_ms));
    return LumoValueSetStringUTF8RS(LumoPlayerCallbackResultPath(player), 0, nullptr, "loop", -1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The anchor: the clock read in a loop until the limit has passed.
double anchor(double limit) {
    Clock::time_point start = Clock::now();
    volatile uint64_t turns = 0;
    while (seconds_since(start) < limit) turns = turns + 1;
    return seconds_since(start);
}

struct Case {
    const char *name;
    const char *function;
    int sleep_ms;
    int argument;      // the function's last number argument, or -1 for none
    int kind;          // the kind of nativeForever or uncountedForever, its first argument, or -1 for none
    bool prepare = false;  // the movie's prepare(kind) makes the input first, in a run of its own
};

}  // namespace

// Arguments (both optional): the folder of the test movies, and a part of the name of the cases to run.
int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : LUMO_BENCH_MOVIE_DIR;
    std::string only = argc > 2 ? argv[2] : "";
    std::string movie;
    if (!read_file(dir + "/host_runs.swf", &movie)) {
        std::fprintf(stderr, "bench_script_bound: no %s/host_runs.swf (built with the test movies)\n", dir.c_str());
        return 1;
    }
    LumoInit(nullptr);
    // Only the reports of the stops matter here (text in a font the machine lacks warns at every layout).
    LumoSetWarningCallback(
        [](void *, Lumo *, LumoResult code, const char *text) {
            if (code >= 400) std::fprintf(stderr, "%s\n", text);
        },
        nullptr);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external, nullptr);
    const Case cases[] = {{"recursion", "recurse", 0, -1, -1},
                          {"host callback of 20 ms", "askSlowly", 20, -1, -1},
                          {"host callback of 40 ms", "askSlowly", 40, -1, -1},
                          {"text growth", "growText", 0, -1, -1},
                          {"sort of 1,000 Strings", "sortForever", 0, 1000, -1},
                          {"sort of 2,000 Strings", "sortForever", 0, 2000, -1},
                          {"sort of 5,000 Strings", "sortForever", 0, 5000, -1},
                          {"sort of 10,000 Strings", "sortForever", 0, 10000, -1},
                          {"sort of 40,000 Strings", "sortForever", 0, 40000, -1},
                          {"sort of 300,000 Strings", "sortForever", 0, 300000, -1},
                          {"Array join", "nativeForever", 0, 300000, 0},
                          {"Array concat", "nativeForever", 0, 300000, 1},
                          {"Array indexOf", "nativeForever", 0, 300000, 2},
                          {"String indexOf", "nativeForever", 0, 300000, 3},
                          {"String lastIndexOf", "nativeForever", 0, 300000, 4},
                          {"String split", "nativeForever", 0, 300000, 5},
                          {"String replace", "nativeForever", 0, 300000, 6},
                          {"Vector indexOf", "nativeForever", 0, 300000, 7},
                          {"text layout", "nativeForever", 0, 300000, 8},
                          {"BitmapData clone", "nativeForever", 0, 300000, 9},
                          {"fixed Vector of 10 M", "uncountedForever", 0, 0, 0, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 0, true},
                          {"Vector of 10 M", "uncountedForever", 0, 0, 1, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 1, true},
                          {"hitTestPoint, 1 M segments", "uncountedForever", 0, 0, 2, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 2, true},
                          {"Math.max.apply of 1 M", "uncountedForever", 0, 0, 3, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 3, true},
                          {"Number of 8 M digits", "uncountedForever", 0, 0, 4, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 4, true},
                          {"parseFloat of 8 M digits", "uncountedForever", 0, 0, 5, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 5, true},
                          {"Array of 10 M", "uncountedForever", 0, 0, 6, true},
                          {"  after a quick loop", "uncountedForever", 0, 1, 6, true}};
    std::printf("%-26s %8s %10s %10s %7s\n", "case", "limit", "stopped", "anchor", "ratio");
    bool within = true;
    for (uint32_t limit : {1u, (uint32_t)LUMO_SCRIPT_TIME_LIMIT_DEFAULT}) {
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
            const Case &c = cases[i];
            // A follow-up row ("  after ...") is picked with the row above it.
            const Case &lead = cases[i > 0 && c.name[0] == ' ' ? i - 1 : i];
            if (std::string(lead.name).find(only) == std::string::npos) continue;
            Lumo *player = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
            LumoResult started = player != nullptr ? LumoPlayerInitializeAndTickRS(player) : LUMO_ERROR_LOAD;
            if (started != LUMO_OK) {
                std::fprintf(stderr, "bench_script_bound: the movie does not start (%d)\n", (int)started);
                return 1;
            }
            // The movie's own limit is 1 s: the default applies once the player forgets it.
            player->script_time_limit = (uint16_t)(limit == 1 ? 1 : 0);
            g_sleep_ms = c.sleep_ms;
            LumoDataValue result, arguments[2];
            std::memset(arguments, 0, sizeof arguments);
            arguments[0].type = arguments[1].type = LUMO_TYPE_NUMBER;
            arguments[0].payload.number = c.kind >= 0 ? c.kind : c.argument;
            arguments[1].payload.number = c.argument;
            int32_t count = c.kind >= 0 ? 2 : c.argument >= 0 ? 1 : 0;
            if (c.prepare) {
                LumoDataValue kind;
                std::memset(&kind, 0, sizeof kind);
                kind.type = LUMO_TYPE_NUMBER;
                kind.payload.number = c.kind;
                LumoName prepare = LumoPlayerCreateFastNameUTF8(player, "prepare", -1);
                if (LumoPlayerCallFunctionRS(player, &result, prepare, 1, &kind) != LUMO_OK) {
                    std::fprintf(stderr, "bench_script_bound: the input of %s is not made\n", c.name);
                    return 1;
                }
            }
            LumoName function = LumoPlayerCreateFastNameUTF8(player, c.function, -1);
            Clock::time_point start = Clock::now();
            LumoResult code = LumoPlayerCallFunctionRS(player, &result, function, count, arguments);
            double stopped = seconds_since(start);
            double ideal = anchor((double)limit);
            double ratio = stopped / ideal;
            within = within && code == LUMO_ERROR_STARTUP && (ratio <= 1.10 || stopped - ideal <= 0.100);
            std::printf("%-26s %7us %9.3fs %9.3fs %7.2f%s\n", c.name, limit, stopped, ideal, ratio,
                        code == LUMO_ERROR_STARTUP ? "" : "  (not stopped by the bound)");
            std::fflush(stdout);
            LumoPlayerDestroy(player);
        }
    }
    LumoShutdown();
    std::printf("%s\n", within ? "every run stopped within 10% or 100 ms of its limit"
                               : "a run was not stopped within 10% or 100 ms of its limit");
    return within ? 0 : 1;
}
