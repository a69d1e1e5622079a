// What the Haxe movie generators (tests/make_*_movies.cpp) share: the class their programs trace through,
// the writing of a movie's files, and their command line: OUT_DIR [MOVIE...].
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace movie_generator {

// Out.hx of every generated movie.
const char k_out[] = R"(// Traces one plain line through the global trace function.
class Out {
    public static inline function line(s:String):Void {
        untyped __global__["trace"](s);
    }
}
)";

inline bool write_file(const char *tool, const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return ok;
}

// A movie's Main.hx, Out.hx and expected.txt in folder (which must exist).
inline bool write_movie_files(const char *tool, const std::string &folder, const std::string &main,
                              const std::string &expected) {
    return write_file(tool, folder + "/Main.hx", main) && write_file(tool, folder + "/Out.hx", k_out) &&
           write_file(tool, folder + "/expected.txt", expected);
}

// The command line: write(dir, movie) for every movie named after OUT_DIR, or for every movie when none is;
// a name of no movie fails the run (after the others are written).
template <class Movie, class Write>
int run(const char *tool, int argc, char **argv, const std::vector<Movie> &movies, Write write) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [MOVIE...]\n", tool);
        return 1;
    }
    std::string dir = argv[1];
    int status = 0;
    for (const Movie &m : movies) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; i++) wanted = wanted || std::string(argv[i]) == m.name;
        if (wanted && !write(dir, m)) status = 1;
    }
    for (int i = 2; i < argc; i++) {
        bool known = false;
        for (const Movie &m : movies) known = known || std::string(argv[i]) == m.name;
        if (!known) {
            std::fprintf(stderr, "%s: no movie %s\n", tool, argv[i]);
            status = 1;
        }
    }
    return status;
}

}  // namespace movie_generator
