// What the interpreter benchmarks share: each program of bench/programs/<name>/ (Main.hx compiled to
// <name>.swf at build time, and its twin main.lua) runs as a player's start-up script (the movie created,
// its scripts run, the player destroyed) and as a Lua chunk in a fresh Lua 5.4 state, interleaved, best of
// a few runs each, in the same process; their printed results must agree. Prints both times and the ratio
// (Lua's time over ours: above 1 we are faster), then the geometric mean of the ratios.
#ifndef BENCH_PROGRAMS_H
#define BENCH_PROGRAMS_H

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_files.h"
#include "lumo.h"

inline std::string lua_printed;
inline int lua_print(lua_State *L) {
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

// Numbers that a program asks its host for by name, ExternalInterface.call(name) in the movie and name() in
// Lua (a size, a count, a mode): a benchmark points host_numbers at its table and sets the values before a
// run. A name not in the table goes unanswered, and the movie's call throws.
struct HostNumber {
    const char *name;
    int32_t value;
};
inline HostNumber *host_numbers = nullptr;
inline int host_number_count = 0;

inline int32_t on_host_number(void *, Lumo *player, const LumoExternalCallUTF8 *call) {
    for (int i = 0; i < host_number_count; i++)
        if (std::strcmp(call->name.text, host_numbers[i].name) == 0)
            return LumoValueSetS32RS(LumoPlayerCallbackResultPath(player), 0, nullptr, host_numbers[i].value);
    return 0;
}

inline int lua_host_number(lua_State *L) {
    lua_pushinteger(L, ((const HostNumber *)lua_touserdata(L, lua_upvalueindex(1)))->value);
    return 1;
}

// Makes each host number a global function of the Lua state.
inline void lua_register_host_numbers(lua_State *L) {
    for (int i = 0; i < host_number_count; i++) {
        lua_pushlightuserdata(L, &host_numbers[i]);
        lua_pushcclosure(L, lua_host_number, 1);
        lua_setglobal(L, host_numbers[i].name);
    }
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double run_lumo_program(const std::string &swf, std::string *out) {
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

inline double run_lua_program(const std::string &source, std::string *out) {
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

// Runs the named programs (runs times each, interleaved) and prints the table; the number of programs
// that were missing or whose results differ.
inline int run_program_table(const char *const *names, int count, int runs) {
    LumoInit(nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    std::printf("%-8s %10s %10s %8s\n", "program", "lumo (s)", "lua (s)", "ratio");
    int failures = 0, measured = 0;
    double log_sum = 0;
    for (int p = 0; p < count; p++) {
        const char *name = names[p];
        std::string swf, lua;
        if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/" + name + ".swf", &swf) ||
            !read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/" + name + "/main.lua", &lua)) {
            std::printf("%-8s missing (haxe or the sources)\n", name);
            failures++;
            continue;
        }
        double best_lumo = 1e30, best_lua = 1e30;
        std::string lumo_out, lua_out;
        for (int run = 0; run < runs; run++) {
            double t = run_lumo_program(swf, &lumo_out);
            if (t >= 0 && t < best_lumo) best_lumo = t;
            t = run_lua_program(lua, &lua_out);
            if (t >= 0 && t < best_lua) best_lua = t;
        }
        bool same = lumo_out == lua_out && !lua_out.empty();
        double ratio = best_lua / best_lumo;
        std::printf("%-8s %10.3f %10.3f %8.2f%s\n", name, best_lumo, best_lua, ratio, same ? "" : "  (results differ)");
        if (!same) {
            std::printf("  lumo: %s  lua:  %s", lumo_out.c_str(), lua_out.c_str());
            failures++;
            continue;
        }
        log_sum += std::log(ratio);
        measured++;
    }
    if (measured) std::printf("%-8s %10s %10s %8.2f\n", "geomean", "", "", std::exp(log_sum / measured));
    LumoShutdown();
    return failures;
}

#endif
