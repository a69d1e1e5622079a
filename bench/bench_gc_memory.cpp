// Peak memory of garbage-heavy programs against their live data: string building (bench/programs/strbuild,
// one string grown by += to 200,000 units) and a large array (bench/programs/bigarray, 4,000,000 integers
// pushed one by one), each at the default young heap and at a 4 MB one, beside the same programs in Lua
// 5.4. Each run takes a child process of its own; its peak resident size over what it had before the
// player (or the Lua state) was made is compared with the bound: twice the live data, plus the young heap,
// plus a fixed 8 MB.
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_files.h"
#include "lumo.h"

namespace {

const double kFixedMB = 8;

struct Program {
    const char *name;
    double live_mb;  // what the program holds at its end
};
const Program kPrograms[] = {{"strbuild", 200000.0 * 2 / (1 << 20)}, {"bigarray", 4000000.0 * 8 / (1 << 20)}};

int lua_print(lua_State *) { return 0; }

// Runs one program in a child; returns the child's peak resident size over its start, in MB (-1: failed).
template <typename Run>
double grown_in_child(Run run) {
    int unused = 0;
    double grown = -1;
    if (!in_child([&](int *) { return run(); }, &unused, &grown)) return -1;
    return grown;
}

bool run_lumo(const std::string &swf, uint32_t young) {
    LumoInit(nullptr);
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.gc_sizes.young_heap = young;
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), &config);
    if (player == nullptr) return false;
    LumoPlayerInitializeAndTickRS(player);
    LumoPlayerDestroy(player);
    LumoShutdown();
    return true;
}

bool run_lua(const std::string &source) {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", lua_print);
    bool ok = luaL_dostring(L, source.c_str()) == 0;
    lua_close(L);
    return ok;
}

}  // namespace

int main() {
    std::printf("peak memory over the start, MB (bound: 2 x live + young heap + %.0f MB)\n", kFixedMB);
    std::printf("%-9s %8s %8s %9s %8s %9s %8s\n", "program", "young", "live", "lumo", "bound", "lua 5.4", "ratio");
    int failures = 0;
    for (const Program &p : kPrograms) {
        std::string swf, lua;
        if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/" + p.name + ".swf", &swf) ||
            !read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/" + p.name + "/main.lua", &lua)) {
            std::printf("%-9s missing (haxe or the sources)\n", p.name);
            failures++;
            continue;
        }
        double theirs = grown_in_child([&] { return run_lua(lua); });
        const uint32_t youngs[] = {8192, 4u << 20};  // the default and 4 MB
        for (uint32_t young : youngs) {
            double ours = grown_in_child([&] { return run_lumo(swf, young); });
            double bound = 2 * p.live_mb + (double)young / (1 << 20) + kFixedMB;
            bool within = ours >= 0 && ours <= bound;
            std::printf("%-9s %7.2fM %7.1fM %8.1fM %7.1fM %8.1fM %8.2f%s\n", p.name, (double)young / (1 << 20), p.live_mb,
                        ours, bound, theirs, theirs > 0 ? ours / theirs : 0, within ? "" : "  (over the bound)");
            if (!within) failures++;
        }
    }
    return failures ? 1 : 0;
}
