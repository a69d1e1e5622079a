// Reading a benchmark's input file (a movie or a Lua program) whole.
#ifndef BENCH_FILES_H
#define BENCH_FILES_H

#include <fstream>
#include <sstream>
#include <string>

inline bool read_file(const std::string &path, std::string *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

#endif
