// The interpreter beside Lua 5.4 on classic programs written twice (bench/programs/<name>/Main.hx and
// main.lua): recursive calls, an integer sieve over an array, floating-point physics, object allocation
// with method calls and string building (bench_programs.h runs them).
#include "bench_programs.h"

int main() {
    const char *const programs[] = {"fib", "sieve", "nbody", "objects", "strings"};
    return run_program_table(programs, 5, 3) ? 1 : 0;
}
