// The collector's pacing as the live heap grows: the retention program (bench/programs/retention) keeps
// L MB of linked nodes live (L = 1, 4, 16, 64) while it makes short-lived objects and small arrays, and
// prints its milliseconds per million allocations for each L; the same program in Lua runs beside it in
// the same process. Prints both, Lua's time over ours (above 1 we are faster), and how much our time grew
// from L = 1 to L = 64. Best of two runs each; the checksums must agree.
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench_files.h"
#include "lumo.h"

namespace {

const int kRuns = 2;

std::string lua_printed;
int lua_print(lua_State *L) {
    size_t length = 0;
    const char *s = luaL_tolstring(L, 1, &length);
    lua_printed.append(s, length);
    lua_printed += '\n';
    lua_pop(L, 1);
    return 0;
}

struct Figure {
    double ms_per_million = 1e30;
    std::string check;
};
typedef std::map<int, Figure> Figures;  // by L

// Lines "retention L ms checksum walked": keeps the best time of each L and its checksums.
void take(const std::string &out, Figures *figures) {
    std::istringstream lines(out);
    std::string word;
    int mb;
    double ms;
    std::string sum, walked;
    while (lines >> word >> mb >> ms >> sum >> walked) {
        Figure &f = (*figures)[mb];
        if (ms < f.ms_per_million) f.ms_per_million = ms;
        f.check = sum + " " + walked;
    }
}

void run_lumo(const std::string &swf, Figures *figures) {
    traced.clear();
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    if (player == nullptr) return;
    LumoPlayerInitializeAndTickRS(player);
    LumoPlayerDestroy(player);
    take(traced, figures);
}

void run_lua(const std::string &source, Figures *figures) {
    lua_printed.clear();
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", lua_print);
    if (luaL_dostring(L, source.c_str())) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    take(lua_printed, figures);
}

}  // namespace

int main() {
    LumoInit(nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    std::string swf, lua;
    if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/retention.swf", &swf) ||
        !read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/retention/main.lua", &lua)) {
        std::printf("retention: missing (haxe or the sources)\n");
        return 1;
    }
    Figures ours, theirs;
    for (int run = 0; run < kRuns; run++) {
        run_lumo(swf, &ours);
        run_lua(lua, &theirs);
    }
    std::printf("retention: milliseconds per million allocations with L MB live\n");
    std::printf("%6s %10s %10s %8s\n", "L (MB)", "lumo", "lua", "ratio");
    int failures = 0;
    for (const auto &e : theirs) {
        const Figure &a = ours[e.first], &b = e.second;
        bool same = a.check == b.check;
        std::printf("%6d %10.1f %10.1f %8.2f%s\n", e.first, a.ms_per_million, b.ms_per_million,
                    b.ms_per_million / a.ms_per_million, same ? "" : "  (results differ)");
        if (!same) failures++;
    }
    if (ours.count(1) && ours.count(64))
        std::printf("lumo's time at 64 MB over its time at 1 MB: %.2fx\n",
                    ours[64].ms_per_million / ours[1].ms_per_million);
    LumoShutdown();
    return failures ? 1 : 0;
}
