// What the script benchmarks share: reading an input file (a movie or a Lua program) whole, the callbacks
// that gather a movie's trace output and print its reports, and running a measurement in a child process
// of its own, so that its peak resident size is its own.
#ifndef BENCH_FILES_H
#define BENCH_FILES_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// Calls a function the movie registered with ExternalInterface.addCallback with one integer; its Number
// answer, or -1 when the call failed or answered something else.
inline double call_with_number(Lumo *player, LumoName function, int32_t argument) {
    LumoDataValue arg, result;
    std::memset(&arg, 0, sizeof arg);
    std::memset(&result, 0, sizeof result);
    arg.type = LUMO_TYPE_NUMBER;
    arg.payload.number = argument;
    if (LumoPlayerCallFunctionRS(player, &result, function, 1, &arg) != 0) return -1;
    return result.type == LUMO_TYPE_NUMBER ? result.payload.number : -1;
}

// The process's peak resident size in MB.
inline double peak_resident_mb() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_maxrss / 1024;
}

// Runs run() (giving a trivially copyable figure) in a child process; *grown is the child's peak resident
// size over what it had at its start, in MB. False when the child failed.
template <typename Figure, typename Run>
bool in_child(Run run, Figure *figure, double *grown) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        double before = peak_resident_mb();
        struct {
            Figure figure;
            double grown;
            bool ok;
        } out{};
        out.ok = run(&out.figure);
        out.grown = peak_resident_mb() - before;
        ssize_t written = write(ends[1], &out, sizeof out);
        _exit(written == (ssize_t)sizeof out ? 0 : 1);
    }
    close(ends[1]);
    struct {
        Figure figure;
        double grown;
        bool ok;
    } in{};
    bool got = pid > 0 && read(ends[0], &in, sizeof in) == (ssize_t)sizeof in && in.ok;
    close(ends[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    if (got) {
        *figure = in.figure;
        *grown = in.grown;
    }
    return got;
}

#endif
