// lumo-play: the project's own host program.
//   lumo-play [--frames N] [--png FILE] [--info] movie.swf
// Initialises the library, creates a player from the file, ticks it N frames (default 1), prints the
// script trace output on standard output exactly as traced, and warnings and errors on standard error.
// Exits 0 when the movie was created, 1 when not, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo.h"

namespace {

void on_warning(void *, Lumo *, LumoResult, const char *text) { std::fprintf(stderr, "%s\n", text); }

void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    std::fwrite(text, 1, (size_t)bytes, stdout);
    std::fputc('\n', stdout);
}

int usage() {
    std::fprintf(stderr, "usage: lumo-play [--frames N] [--png FILE] [--info] movie.swf\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int frames = 1;
    const char *png = nullptr;
    const char *movie = nullptr;
    bool info = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            png = argv[++i];
        } else if (!std::strcmp(argv[i], "--info")) {
            info = true;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            movie = argv[i];
        }
    }
    (void)png;
    LumoInit(nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    if (info) {
        for (int i = 0; LumoGetInfo(i); ++i) std::fprintf(stderr, "%s\n", LumoGetInfo(i));
        if (!movie) {
            LumoShutdown();
            return 0;
        }
    }
    if (!movie) return usage();

    std::vector<unsigned char> bytes;
    if (FILE *f = std::fopen(movie, "rb")) {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    } else {
        std::fprintf(stderr, "lumo-play: cannot open %s\n", movie);
        LumoShutdown();
        return 1;
    }
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.file_name = movie;
    Lumo *player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), &config);
    if (!player) {
        LumoShutdown();
        return 1;
    }
    LumoPlayerInitializeAndTickRS(player);
    for (int i = 1; i < frames; ++i) LumoPlayerTickRS(player);
    std::fflush(stdout);
    LumoPlayerDestroy(player);
    LumoShutdown();
    return 0;
}
