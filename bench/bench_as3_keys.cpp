// Peak memory of string keys made at run time (bench/programs/keys): a million keys pass through a dynamic
// object, a Map<String, Int> and a Dictionary, a hundred alive at a time, beside the twin run on a hundred
// reused keys, and both beside the same program in Lua 5.4. Each run takes a child process of its own; its
// peak resident size over what it had before the player (or the Lua state) was made is printed with the run's
// time per key access (three reads, three deletes and three stores a step). The distinct keys must stay within
// 16 MB of the reused ones: names that nothing holds any more are freed. With arguments it makes one run
// in its own process, of fewer steps if asked (for callgrind, within the script time limit).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_programs.h"

namespace {

const double kMarginMB = 16;
const double kAccesses = 1000000.0 * 9;
const int32_t kVariants[] = {1000000, 100};  // distinct texts: every key new, or a hundred reused

// ExternalInterface.call("keys") and keys() answer the number of distinct texts, "steps" the number of
// steps (bench_programs.h).
HostNumber g_numbers[] = {{"keys", 0}, {"steps", 1000000}};
int32_t &g_texts = g_numbers[0].value, &g_steps = g_numbers[1].value;

struct Run {
    double seconds;
    char out[64];
};

bool run_lumo(const std::string &swf, Run *r) {
    LumoInit(nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_host_number, nullptr);
    traced.clear();
    auto start = std::chrono::steady_clock::now();
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    if (player == nullptr) return false;
    LumoPlayerInitializeAndTickRS(player);
    r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LumoPlayerDestroy(player);
    LumoShutdown();
    std::snprintf(r->out, sizeof r->out, "%s", traced.c_str());
    return true;
}

bool run_lua(const std::string &source, Run *r) {
    lua_printed.clear();
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", lua_print);
    lua_register_host_numbers(L);
    auto start = std::chrono::steady_clock::now();
    bool ok = luaL_dostring(L, source.c_str()) == 0;
    r->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    std::snprintf(r->out, sizeof r->out, "%s", lua_printed.c_str());
    return ok;
}

}  // namespace

// With arguments ("lumo" or "lua", the number of texts, optionally the number of steps) one run is made in
// the process itself, for profilers and instruction counters.
int main(int argc, char **argv) {
    host_numbers = g_numbers;
    host_number_count = sizeof g_numbers / sizeof g_numbers[0];
    std::string swf, lua;
    if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/keys.swf", &swf) ||
        !read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/keys/main.lua", &lua)) {
        std::printf("keys missing (haxe or the sources)\n");
        return 1;
    }
    if (argc == 3 || argc == 4) {
        g_texts = std::atoi(argv[2]);
        if (argc == 4) g_steps = std::atoi(argv[3]);
        Run r{};
        bool ok = std::strcmp(argv[1], "lua") == 0 ? run_lua(lua, &r) : run_lumo(swf, &r);
        std::printf("%s", r.out);
        return ok ? 0 : 1;
    }
    std::printf("peak memory over the start (MB) and time per key access (ns), a hundred keys alive\n");
    std::printf("%-9s %9s %9s %9s %9s %8s\n", "texts", "lumo", "lua 5.4", "lumo ns", "lua ns", "ratio");
    double peaks[2] = {-1, -1};
    int failures = 0;
    for (int v = 0; v < 2; v++) {
        g_texts = kVariants[v];
        Run ours{}, theirs{};
        double ours_mb = -1, theirs_mb = -1;
        if (!in_child([&](Run *r) { return run_lumo(swf, r); }, &ours, &ours_mb) ||
            !in_child([&](Run *r) { return run_lua(lua, r); }, &theirs, &theirs_mb)) {
            std::printf("%-9d failed\n", g_texts);
            failures++;
            continue;
        }
        bool same = std::strcmp(ours.out, theirs.out) == 0;
        std::printf("%-9d %8.1fM %8.1fM %9.1f %9.1f %8.2f%s\n", g_texts, ours_mb, theirs_mb, ours.seconds / kAccesses * 1e9,
                    theirs.seconds / kAccesses * 1e9, theirs.seconds / ours.seconds, same ? "" : "  (results differ)");
        if (!same) {
            std::printf("  lumo: %s  lua:  %s", ours.out, theirs.out);
            failures++;
        }
        peaks[v] = ours_mb;
    }
    if (peaks[0] >= 0 && peaks[1] >= 0) {
        bool within = peaks[0] - peaks[1] <= kMarginMB;
        std::printf("distinct keys %.1f MB over the reused ones (at most %.0f)%s\n", peaks[0] - peaks[1], kMarginMB,
                    within ? "" : "  (over the margin)");
        if (!within) failures++;
    }
    return failures ? 1 : 0;
}
