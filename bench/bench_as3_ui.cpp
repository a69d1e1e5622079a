// The interpreter beside Lua 5.4 on the kinds of program a game's interface scripts run, written twice
// (bench/programs/<name>/Main.hx and main.lua): string parsing, a string-keyed map on a dynamic object,
// method calls on small objects, closures, a sort with a comparator, particle physics over Float arrays,
// 32-bit integer work and a tree of interface nodes (bench_programs.h runs them).
#include "bench_programs.h"

int main() {
    const char *const programs[] = {"strparse", "strmap", "methods", "closures", "sort", "physics", "bits", "tree"};
    return run_program_table(programs, 8, 5) ? 1 : 0;
}
