// lumo-play: the project's own host program.
//   lumo-play [--frames N] [--dump] [--png FILE] [--info] movie.swf
// Initialises the library, creates a player from the file, ticks it N frames (default 1; the first is the
// start-up frame of LumoPlayerInitializeAndTickRS), prints the script trace output on standard output
// exactly as traced (one line per trace call) and nothing else there; warnings, errors and usage go to
// standard error. After every frame a line on standard error tells what the frame shows (the main
// timeline's frame and the objects on it); with --dump the readable tree of the whole display list
// follows it. Exits 0 when the movie was created, 1 when not (or on bad usage).
// Movies of every SWF version from 3 on are accepted. The clock is a fixed debug time that advances by one
// frame period per tick, so runs repeat exactly.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lumo.h"

namespace {

void on_warning(void *, Lumo *, LumoResult, const char *text) {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
}

void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (text != nullptr && bytes > 0) std::fwrite(text, 1, (size_t)bytes, stdout);
    std::fputc('\n', stdout);
}

int usage(const char *problem) {
    if (problem != nullptr) std::fprintf(stderr, "lumo-play: %s\n", problem);
    std::fprintf(stderr, "usage: lumo-play [--frames N] [--dump] [--png FILE] [--info] movie.swf\n");
    return 1;
}

// A frame count: digits only, at least 1.
bool parse_frames(const char *text, long *out) {
    if (text == nullptr || *text == 0) return false;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (errno != 0 || value < 1 || value > 100000000L) return false;
    *out = value;
    return true;
}

bool read_file(const char *path, std::vector<unsigned char> *out) {
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The readable tree of the player's display list (empty before anything is shown).
std::string display_list(Lumo *player) {
    int32_t length = LumoPlayerDebugDumpDisplayList(player, nullptr, 0);
    if (length <= 0) return std::string();
    std::vector<char> text((size_t)length + 1);
    LumoPlayerDebugDumpDisplayList(player, text.data(), (int32_t)text.size());
    return std::string(text.data());
}

// The text of a tree line after its indentation, and the indentation level (two spaces a level).
int tree_level(const std::string &line, std::string *rest) {
    size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string::npos) spaces = line.size();
    *rest = line.substr(spaces);
    return (int)(spaces / 2);
}

// One line per frame: the main timeline's line of the tree and the objects directly on it; with the
// whole tree after it when asked.
void show_frame(Lumo *player, long frame, bool dump) {
    std::string tree = display_list(player);
    std::string root, objects;
    size_t start = 0;
    bool in_root = false;
    while (start < tree.size()) {
        size_t end = tree.find('\n', start);
        if (end == std::string::npos) end = tree.size();
        std::string text;
        int level = tree_level(tree.substr(start, end - start), &text);
        if (level == 1) {
            in_root = text.compare(0, 5, "root ") == 0;
            if (in_root) root = text.substr(5);
        } else if (level == 2 && in_root) {
            if (!objects.empty()) objects += "; ";
            objects += text;
        } else if (level == 0 && text == "detached") {
            in_root = false;
        }
        start = end + 1;
    }
    size_t position = root.find("frame ");
    if (position != std::string::npos) root = root.substr(position);
    if (root.empty()) std::fprintf(stderr, "frame %ld: nothing shown\n", frame);
    else std::fprintf(stderr, "frame %ld: main timeline %s; shows %s\n", frame, root.c_str(),
                      objects.empty() ? "nothing" : objects.c_str());
    if (dump) std::fputs(tree.c_str(), stderr);
}

}  // namespace

int main(int argc, char **argv) {
    long frames = 1;
    const char *png = nullptr;
    const char *movie = nullptr;
    bool info = false;
    bool dump = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--frames")) {
            if (i + 1 >= argc || !parse_frames(argv[i + 1], &frames)) return usage("--frames needs a count of 1 or more");
            ++i;
        } else if (!std::strcmp(arg, "--png")) {
            if (i + 1 >= argc) return usage("--png needs a file name");
            png = argv[++i];
        } else if (!std::strcmp(arg, "--info")) {
            info = true;
        } else if (!std::strcmp(arg, "--dump")) {
            dump = true;
        } else if (!std::strcmp(arg, "--")) {
            if (i + 1 < argc) movie = argv[++i];
        } else if (arg[0] == '-' && arg[1] != 0) {
            return usage("unknown option");
        } else if (movie == nullptr) {
            movie = arg;
        } else {
            return usage("only one movie can be played");
        }
    }
    if (info) {
        for (int i = 0; LumoGetInfo(i) != nullptr; ++i) std::fprintf(stderr, "%s\n", LumoGetInfo(i));
        if (movie == nullptr) return 0;
    }
    if (movie == nullptr) return usage(nullptr);

    std::vector<unsigned char> bytes;
    if (!read_file(movie, &bytes)) {
        std::fprintf(stderr, "lumo-play: cannot read %s\n", movie);
        return 1;
    }

    LumoInit(nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoConfigureBool(1, 1);  // movies of later SWF versions play too
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.file_name = movie;
    Lumo *player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), &config);
    if (player == nullptr) {
        std::fflush(stdout);
        LumoShutdown();
        return 1;
    }
    // Drawing is not part of this host yet: the image is not written.
    (void)png;

    const LumoProperties *properties = LumoPlayerProperties(player);
    double rate = properties != nullptr ? (double)properties->frame_rate : 0.0;
    double period = rate > 0.0 && std::isfinite(rate) ? 1.0 / rate : 1.0 / 24.0;
    const double start = 1.0;  // a fixed debug time of 0 would mean the real clock
    LumoPlayerDebugSetTime(player, start);
    LumoPlayerInitializeAndTickRS(player);
    show_frame(player, 1, dump);
    for (long frame = 1; frame < frames; ++frame) {
        LumoPlayerDebugSetTime(player, start + (double)frame * period);
        LumoPlayerTickRS(player);
        show_frame(player, frame + 1, dump);
    }
    std::fflush(stdout);
    LumoPlayerDestroy(player);
    LumoShutdown();
    return 0;
}
