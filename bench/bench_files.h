// What the script benchmarks share: reading an input file (a movie or a Lua program) whole, and the
// callbacks that gather a movie's trace output and print its reports.
#ifndef BENCH_FILES_H
#define BENCH_FILES_H

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lumo.h"

inline bool read_file(const std::string &path, std::string *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

inline std::string traced;
inline void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (text && bytes > 0) traced.append(text, (size_t)bytes);
    traced.push_back('\n');
}
inline void on_warning(void *, Lumo *, LumoResult, const char *text) {
    std::fprintf(stderr, "%s\n", text ? text : "");
}

#endif
