// The interpreter beside Lua 5.4 on classic programs written twice (bench/programs/<name>/Main.hx and
// main.lua): recursive calls, an integer sieve over an array, floating-point physics, object allocation
// with method calls and string building. Each program runs as a player's start-up script (the movie
// created, its scripts run, the player destroyed) and as a Lua chunk in a fresh state, best of a few runs
// each, in the same process; their printed results must agree. Prints both times and the ratio (Lua's
// time over ours: above 1 we are faster).
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "lumo.h"

namespace {

const int kRuns = 3;
const char *const kPrograms[] = {"fib", "sieve", "nbody", "objects", "strings"};

std::string lua_printed;
int lua_print(lua_State *L) {
    int n = lua_gettop(L);
    for (int i = 1; i <= n; i++) {
        size_t length = 0;
        const char *s = luaL_tolstring(L, i, &length);
        if (i > 1) lua_printed += '\t';
        lua_printed.append(s, length);
        lua_pop(L, 1);
    }
    lua_printed += '\n';
    return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double run_lumo(const std::string &swf, std::string *out) {
    traced.clear();
    auto start = std::chrono::steady_clock::now();
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    if (player == nullptr) return -1;
    LumoPlayerInitializeAndTickRS(player);
    double t = seconds_since(start);
    LumoPlayerDestroy(player);
    *out = traced;
    return t;
}

double run_lua(const std::string &source, std::string *out) {
    lua_printed.clear();
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", lua_print);
    auto start = std::chrono::steady_clock::now();
    int failed = luaL_dostring(L, source.c_str());
    double t = seconds_since(start);
    if (failed) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    *out = lua_printed;
    return failed ? -1 : t;
}

}  // namespace

int main() {
    LumoInit(nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    std::printf("%-8s %10s %10s %8s\n", "program", "lumo (s)", "lua (s)", "ratio");
    int failures = 0;
    for (const char *name : kPrograms) {
        std::string swf, lua;
        if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/" + name + ".swf", &swf) ||
            !read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/" + name + "/main.lua", &lua)) {
            std::printf("%-8s missing (haxe or the sources)\n", name);
            failures++;
            continue;
        }
        double best_lumo = 1e30, best_lua = 1e30;
        std::string lumo_out, lua_out;
        for (int run = 0; run < kRuns; run++) {
            double t = run_lumo(swf, &lumo_out);
            if (t >= 0 && t < best_lumo) best_lumo = t;
            t = run_lua(lua, &lua_out);
            if (t >= 0 && t < best_lua) best_lua = t;
        }
        bool same = lumo_out == lua_out && !lua_out.empty();
        std::printf("%-8s %10.3f %10.3f %8.2f%s\n", name, best_lumo, best_lua, best_lua / best_lumo,
                    same ? "" : "  (results differ)");
        if (!same) {
            std::printf("  lumo: %s  lua:  %s", lumo_out.c_str(), lua_out.c_str());
            failures++;
        }
    }
    LumoShutdown();
    return failures ? 1 : 0;
}
