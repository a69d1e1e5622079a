// Building a text by +=: bench/programs/strappend grows one String by 200,000 appends of 10-unit pieces
// and then one by 2,000,000 appends of 8-unit pieces, timing each with flash.utils.getTimer; the anchor is
// Lua 5.4 joining the same pieces with table.concat (main.lua), in the same run. Prints both times (best
// of three runs, each in a child process of its own), the time per million appends at both lengths (an
// append that copied the text would make the longer one ten times slower per append), and how much the
// peak resident size grew while the first text was built, against that text's bytes. The results must
// agree.
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "bench_files.h"
#include "lumo.h"

namespace {

const int kRuns = 3;
const double kFirstTextMB = 200000.0 * 10 * 2 / (1 << 20);  // UTF-16 units of the first text

struct Figures {
    double ms[2] = {0, 0};
    long length[2] = {0, 0};
    int last[2] = {0, 0};
    double peak_mb = 0;   // growth of the peak resident size while the first text was built
    double start_mb = 0;  // the peak resident size when it began
    int lines = 0;
};

Figures *g_figures = nullptr;

// Takes a line "strappend start" (the first one takes the peak resident size so far) or "strappend n ms
// length last" (the first one takes the growth of the peak since the start line).
void take_line(const char *text, size_t length) {
    std::string line(text, length);
    Figures &f = *g_figures;
    if (line == "strappend start") {
        if (f.lines == 0) f.start_mb = peak_resident_mb();
        return;
    }
    std::istringstream in(line);
    std::string word;
    long n = 0, len = 0;
    double ms = 0;
    int last = 0;
    if (!(in >> word >> n >> ms >> len >> last) || word != "strappend" || f.lines >= 2) return;
    if (f.lines == 0) f.peak_mb = peak_resident_mb() - f.start_mb;
    f.ms[f.lines] = ms;
    f.length[f.lines] = len;
    f.last[f.lines] = last;
    f.lines++;
}

void on_line(void *, Lumo *, const char *text, int32_t bytes) {
    if (text && bytes > 0) take_line(text, (size_t)bytes);
}

int lua_print(lua_State *L) {
    size_t length = 0;
    const char *s = luaL_tolstring(L, 1, &length);
    take_line(s, length);
    lua_pop(L, 1);
    return 0;
}

bool run_lumo(const std::string &swf, Figures *f) {
    g_figures = f;
    LumoInit(nullptr);
    LumoSetTraceCallbackUTF8(on_line, nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
    if (player == nullptr) return false;
    LumoPlayerInitializeAndTickRS(player);
    LumoPlayerDestroy(player);
    LumoShutdown();
    return f->lines == 2;
}

bool run_lua(const std::string &source, Figures *f) {
    g_figures = f;
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", lua_print);
    bool ok = luaL_dostring(L, source.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    lua_close(L);
    return ok && f->lines == 2;
}

// The best times and the smallest peak of a few runs, each in a child process.
template <typename Run>
Figures best_of(Run run) {
    Figures best;
    for (int i = 0; i < kRuns; i++) {
        Figures f;
        double grown = 0;
        if (!in_child([&](Figures *out) { return run(out); }, &f, &grown)) continue;
        if (best.lines == 0) {
            best = f;
            continue;
        }
        for (int k = 0; k < 2; k++) best.ms[k] = std::min(best.ms[k], f.ms[k]);
        best.peak_mb = std::min(best.peak_mb, f.peak_mb);
    }
    return best;
}

}  // namespace

int main() {
    std::string swf, lua;
    if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/strappend.swf", &swf) ||
        !read_file(std::string(LUMO_BENCH_SOURCE_DIR) + "/strappend/main.lua", &lua)) {
        std::printf("strappend: missing (haxe or the sources)\n");
        return 1;
    }
    Figures ours = best_of([&](Figures *f) { return run_lumo(swf, f); });
    Figures theirs = best_of([&](Figures *f) { return run_lua(lua, f); });
    if (ours.lines != 2 || theirs.lines != 2) {
        std::printf("strappend: a run failed (lumo %d lines, lua %d)\n", ours.lines, theirs.lines);
        return 1;
    }
    const long appends[2] = {200000, 2000000};
    std::printf("appending by += (lumo) against table.concat of the same pieces (lua 5.4), milliseconds\n");
    std::printf("%9s %9s %9s %7s %14s %14s\n", "appends", "lumo", "lua", "ratio", "lumo ms/M", "lua ms/M");
    int failures = 0;
    for (int k = 0; k < 2; k++) {
        bool same = ours.length[k] == theirs.length[k] && ours.last[k] == theirs.last[k];
        std::printf("%9ld %9.0f %9.0f %7.2f %14.1f %14.1f%s\n", appends[k], ours.ms[k], theirs.ms[k],
                    ours.ms[k] > 0 ? theirs.ms[k] / ours.ms[k] : 0, ours.ms[k] * 1e6 / (double)appends[k],
                    theirs.ms[k] * 1e6 / (double)appends[k], same ? "" : "  (results differ)");
        if (!same) failures++;
    }
    double per_first = ours.ms[0] / (double)appends[0], per_second = ours.ms[1] / (double)appends[1];
    std::printf("lumo's time per append at 2,000,000 over its time at 200,000: %.2fx\n",
                per_first > 0 ? per_second / per_first : 0);
    std::printf("growth of the peak resident size while the first text was built: lumo %.1f MB (%.2fx its text of %.1f MB), "
                "lua %.1f MB\n",
                ours.peak_mb, ours.peak_mb / kFirstTextMB, kFirstTextMB, theirs.peak_mb);
    return failures ? 1 : 0;
}
