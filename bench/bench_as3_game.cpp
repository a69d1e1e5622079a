// The interpreter beside Lua 5.4 on game-UI script work (instructions under callgrind, else times). Three tables:
// - programs written twice (bench/programs/<name>/Main.hx and main.lua): Haxe's string map (a reserved-name
//   test, then the read by key), Vector.<Number> math, calls through an interface at one site that meets
//   three classes, the naive Fibonacci function, closures, listeners on dynamic objects and a tree of
//   interface nodes. Each run is the interpreter's whole life (created, program run, destroyed), less an
//   empty program's run (start-up and close); printed are both costs and Lua's over ours (above 1 we are
//   faster), then the geometric mean of the ratios.
// - string-key access (bench/programs/keys: three reads, three deletes and three stores a step) with every
//   key made new and with a hundred keys reused, per access, ours over Lua's: the run less the same run
//   that makes the keys and leaves the tables alone; then the whole run per access, keys' making included.
// - a loop of Number arithmetic (bench/programs/stageloop) beside 100 and 10,000 shapes on the stage, per
//   turn, and the one over the other: the shapes are touched by nothing in the loop.
//
// Run it from build/release/bench/:
//   ./bench_as3_game
//       times: best of five runs each, the programs at their full sizes;
//   valgrind --tool=callgrind --collect-atstart=no ./bench_as3_game
//       instructions (about a minute, smaller sizes): callgrind counts only while a measured run is on,
//       through its client requests; after each run the counts are dumped (callgrind.out.<pid>.<n> in
//       the working directory, read back and removed). Leave --callgrind-out-file unset, so that the dumps
//       are found. Instruction counts do not move with the machine's load; times do.
#include <lua.hpp>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define BENCH_HAVE_CALLGRIND 0
#endif

#include "bench_programs.h"

namespace {

struct Program {
    const char *name;
    int32_t counted, timed;  // the size the host gives: rounds, frames, events or fib's argument
};

const Program kPrograms[] = {
    {"hashmap", 32, 200}, {"vecmath", 64, 400}, {"iface", 640, 2000}, {"fib", 27, 32},
    {"closures", 160, 2000}, {"events", 32000, 100000}, {"tree", 64, 800},
};
const int kProgramCount = sizeof kPrograms / sizeof kPrograms[0];

const int kTimedRuns = 5;
const int32_t kKeyTexts[] = {1000000, 100};  // distinct texts: every key new, or a hundred reused
const int32_t kKeySteps[2] = {50000, 200000};  // counted, timed
const int kAccessesPerStep = 9;
const int32_t kShapes[] = {100, 10000};
const int32_t kTurns[2] = {50000, 400000};  // counted, timed

// What the host answers the programs (bench_programs.h): the size, the keys program's texts, steps and
// whether it touches its tables.
HostNumber g_numbers[] = {{"size", 0}, {"keys", 0}, {"steps", 0}, {"tables", 1}};
int32_t &g_size = g_numbers[0].value, &g_texts = g_numbers[1].value, &g_steps = g_numbers[2].value,
        &g_tables = g_numbers[3].value;

// The cost of what runs between begin() and end(): instructions under callgrind, else seconds.
struct Meter {
    bool counting = false;
    int dumps = 0;  // callgrind numbers its dumps from 1
    std::chrono::steady_clock::time_point start;

#if BENCH_HAVE_CALLGRIND
    // The instructions of the last dump: the "totals:" line of its file, which is removed; -1 when the
    // file is not there.
    double read_dump() {
        dumps++;
        char path[64];
        std::snprintf(path, sizeof path, "callgrind.out.%d.%d", (int)getpid(), dumps);
        FILE *f = std::fopen(path, "r");
        if (!f) return -1;
        double total = -1;
        char line[512];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "totals:", 7) == 0) total = std::strtod(line + 7, nullptr);
        std::fclose(f);
        std::remove(path);
        return total;
    }
#endif

    // Under callgrind, leaves collection off whatever --collect-atstart said: a first dump holds what was
    // counted since the start, which is nothing when collection began off. False when the dumps are not
    // where they are looked for.
    bool open() {
#if BENCH_HAVE_CALLGRIND
        counting = RUNNING_ON_VALGRIND != 0;
        if (!counting) return true;
        CALLGRIND_DUMP_STATS_AT("bench_as3_game start");
        double since_start = read_dump();
        if (since_start < 0) {
            std::fprintf(stderr, "callgrind's dumps were not found in the working directory (is "
                                 "--callgrind-out-file set, or is the tool not callgrind?)\n");
            return false;
        }
        if (since_start > 0) CALLGRIND_TOGGLE_COLLECT;
#endif
        return true;
    }

    void begin() {
#if BENCH_HAVE_CALLGRIND
        if (counting) {
            CALLGRIND_ZERO_STATS;
            CALLGRIND_TOGGLE_COLLECT;
            return;
        }
#endif
        start = std::chrono::steady_clock::now();
    }

    double end() {
#if BENCH_HAVE_CALLGRIND
        if (counting) {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT("bench_as3_game run");
            return read_dump();
        }
#endif
        return seconds_since(start);
    }
};

Meter g_meter;

// One life of a player on the movie: created, its start-up script run, destroyed. The cost, or -1.
double lumo_run(const std::string &swf, std::string *out) {
    traced.clear();
    g_meter.begin();
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    int32_t failed = player == nullptr || LumoPlayerInitializeAndTickRS(player) != 0;
    if (player) LumoPlayerDestroy(player);
    double cost = g_meter.end();
    *out = traced;
    return failed ? -1 : cost;
}

// One life of a Lua state on the chunk: created with its libraries, the chunk run, closed.
double lua_run(const std::string &source, std::string *out) {
    lua_printed.clear();
    g_meter.begin();
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", lua_print);
    lua_register_host_numbers(L);
    int failed = luaL_dostring(L, source.c_str());
    if (failed) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    double cost = g_meter.end();
    *out = lua_printed;
    return failed ? -1 : cost;
}

struct Twin {
    std::string swf, lua;
};

bool load(const char *name, Twin *twin) {
    if (read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/" + name + ".swf", &twin->swf) &&
        read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/" + name + "/main.lua", &twin->lua))
        return true;
    std::printf("%-9s missing (haxe or the sources)\n", name);
    return false;
}

// The lowest cost of each twin over the runs, interleaved; false when a run failed or their printed
// results differ (shown).
bool measure(const char *name, const Twin &twin, int runs, double *lumo, double *lua) {
    *lumo = *lua = 1e300;
    std::string ours, theirs;
    for (int run = 0; run < runs; run++) {
        double cost = lumo_run(twin.swf, &ours);
        if (cost < 0) break;
        if (cost < *lumo) *lumo = cost;
        cost = lua_run(twin.lua, &theirs);
        if (cost < 0) break;
        if (cost < *lua) *lua = cost;
    }
    if (ours == theirs && !ours.empty()) return true;
    std::printf("%-9s results differ\n  lumo: %s  lua:  %s", name, ours.c_str(), theirs.c_str());
    return false;
}

struct Units {
    const char *name;  // of a program's cost
    double scale;      // from the meter's figure
    int digits;        // after the point
    const char *per;   // of a cost per access or turn
    double per_scale;
};

int programs_table(const Units &u, int runs, double empty_lumo, double empty_lua) {
    std::printf("programs, %s, start-up subtracted (an empty run: lumo %.*f, lua %.*f)\n", u.name, u.digits,
                empty_lumo * u.scale, u.digits, empty_lua * u.scale);
    std::printf("%-9s %7s %14s %14s %9s\n", "program", "size", "lumo", "lua", "lua/lumo");
    int failures = 0, measured = 0;
    double log_sum = 0, lowest = 1e300;
    for (int p = 0; p < kProgramCount; p++) {
        const Program &program = kPrograms[p];
        Twin twin;
        double lumo, lua;
        g_size = g_meter.counting ? program.counted : program.timed;
        if (!load(program.name, &twin) || !measure(program.name, twin, runs, &lumo, &lua)) {
            failures++;
            continue;
        }
        lumo -= empty_lumo;
        lua -= empty_lua;
        double ratio = lua / lumo;
        std::printf("%-9s %7d %14.*f %14.*f %9.2f\n", program.name, g_size, u.digits, lumo * u.scale, u.digits,
                    lua * u.scale, ratio);
        log_sum += std::log(ratio);
        if (ratio < lowest) lowest = ratio;
        measured++;
    }
    if (measured)
        std::printf("%-9s %7s %14s %14s %9.2f  (goal: at least 0.80, none below 0.50; lowest %.2f)\n", "geomean", "",
                    "", "", std::exp(log_sum / measured), lowest);
    return failures;
}

int keys_table(const Units &u, int runs) {
    Twin twin;
    if (!load("keys", &twin)) return 1;
    g_steps = kKeySteps[g_meter.counting ? 0 : 1];
    std::printf("\nstring-key access, %s per access (%d steps of %d accesses; goal: lumo/lua at most 2.00)\n", u.per,
                g_steps, kAccessesPerStep);
    std::printf("%-9s %9s %9s %9s %9s   %s\n", "keys", "texts", "lumo", "lua", "lumo/lua",
                "(with the keys' making: lumo, lua, lumo/lua)");
    int failures = 0;
    for (int v = 0; v < 2; v++) {
        g_texts = kKeyTexts[v];
        double lumo, lua, bare_lumo, bare_lua;
        g_tables = 0;
        bool bare = measure("keys", twin, runs, &bare_lumo, &bare_lua);
        g_tables = 1;
        if (!bare || !measure("keys", twin, runs, &lumo, &lua)) {
            failures++;
            continue;
        }
        double accesses = (double)g_steps * kAccessesPerStep;
        double access_lumo = (lumo - bare_lumo) / accesses, access_lua = (lua - bare_lua) / accesses;
        std::printf("%-9s %9d %9.1f %9.1f %9.2f   %9.1f %9.1f %9.2f\n", v == 0 ? "distinct" : "reused", g_texts,
                    access_lumo * u.per_scale, access_lua * u.per_scale, access_lumo / access_lua,
                    lumo / accesses * u.per_scale, lua / accesses * u.per_scale, lumo / lua);
    }
    return failures;
}

int stage_table(const Units &u, int runs) {
    std::string swf;
    if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/stageloop.swf", &swf)) {
        std::printf("stageloop missing (haxe)\n");
        return 1;
    }
    int32_t turns = kTurns[g_meter.counting ? 0 : 1];
    std::printf("\na loop of Number arithmetic beside shapes on the stage, %s per turn (%d turns)\n", u.per, turns);
    std::printf("%-9s %9s\n", "shapes", "lumo");
    double per_turn[2], answers[2];
    for (int s = 0; s < 2; s++) {
        Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
        bool started = player != nullptr && LumoPlayerInitializeAndTickRS(player) == 0;
        LumoName fill = started ? LumoPlayerCreateFastNameUTF8(player, "fill", -1) : 0;
        LumoName spin = started ? LumoPlayerCreateFastNameUTF8(player, "spin", -1) : 0;
        if (!started || call_with_number(player, fill, kShapes[s]) != kShapes[s] ||
            call_with_number(player, spin, 1000) < 0) {
            std::printf("the stage loop did not start at %d shapes\n", kShapes[s]);
            if (player) LumoPlayerDestroy(player);
            return 1;
        }
        per_turn[s] = 1e300;
        for (int run = 0; run < runs; run++) {
            g_meter.begin();
            answers[s] = call_with_number(player, spin, turns);
            double cost = g_meter.end() / turns;
            if (cost < per_turn[s]) per_turn[s] = cost;
        }
        LumoPlayerDestroy(player);
        std::printf("%-9d %9.1f\n", kShapes[s], per_turn[s] * u.per_scale);
    }
    std::printf("10,000 shapes over 100: %.2fx  (goal: at most 1.50)\n", per_turn[1] / per_turn[0]);
    if (answers[0] != answers[1] || answers[0] < 0) {
        std::printf("the loop's answers differ: %.0f and %.0f\n", answers[0], answers[1]);
        return 1;
    }
    return 0;
}

}  // namespace

int main() {
    if (!g_meter.open()) return 1;
    LumoInit(nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    host_numbers = g_numbers;
    host_number_count = sizeof g_numbers / sizeof g_numbers[0];
    LumoSetAS3ExternalFunctionCallbackUTF8(on_host_number, nullptr);
    Units u = g_meter.counting ? Units{"instructions", 1, 0, "instructions", 1} : Units{"ms", 1e3, 2, "ns", 1e9};
    int runs = g_meter.counting ? 1 : kTimedRuns;

    int failures = 0;
    Twin empty;
    double empty_lumo = 0, empty_lua = 0;
    g_size = 0;
    if (!load("empty", &empty) || !measure("empty", empty, runs, &empty_lumo, &empty_lua)) {
        failures++;
    } else {
        failures += programs_table(u, runs, empty_lumo, empty_lua);
        failures += keys_table(u, runs);
    }
    failures += stage_table(u, runs);
    LumoShutdown();
    return failures ? 1 : 0;
}
