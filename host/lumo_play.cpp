// lumo-play: the project's own host program.
//   lumo-play [--frames N] [--dump] [--png FILE] [--size WxH] [--wav FILE] [--audio-driver NAME]
//             [--audio-buffer MS] [--input FILE] [--info] [--young-heap BYTES] [--value-stack BYTES]
//             [--root-stack BYTES] [--gc-stress] [--gc-check N|alloc:N]... movie.swf
// The size options fill the collector's sizes of LumoPlayerConfig (0 or absent: the library's defaults);
// --gc-stress and --gc-check turn on the collector's stress mode and its heap checker (around every N-th
// collection, or at every N-th allocation, collection and collector step), through the environment
// variable LUMO_PLAYER_GC that the library reads.
// Initialises the library, creates a player from the file, ticks it N frames (default 1; the first is the
// start-up frame of LumoPlayerInitializeAndTickRS), prints the script trace output on standard output
// exactly as traced (one line per trace call) and nothing else there; warnings, errors and usage go to
// standard error. After every frame a line on standard error tells what the frame shows (the main
// timeline's frame and the objects on it); with --dump the readable tree of the whole display list
// follows it, then the draw statistics of the frame (objects drawn and the host work each cost, from the
// library's debugging records). Every frame is drawn by the software rasteriser, at the movie's stage size
// (scaled down to fit 4096 pixels on each side) or the --size given; --png saves the last frame drawn as a PNG, or every frame when the file name holds
// one number directive (such as 'out-%03d.png', counting frames from 1), and says so on standard error.
// Exits 0 when the movie was created and played, 1 when not (or on bad usage or a PNG that could not be
// written); a movie whose start-up or a tick fails stops there and exits 1, with the library's report and
// a line saying which frame failed on standard error. --help prints the usage alone and exits 0.
// Movies of every SWF version from 3 on are accepted. The clock is a fixed debug time that advances by one
// frame period per tick, so runs repeat exactly. With --wav the sound of the frames played is captured
// from the audio output, which plays each frame's share of samples after its tick and what is still
// queued at the end, into a 16-bit stereo 44.1 kHz WAV file, through the output driver that
// --audio-driver names ("directsound", the default, or "waveout") with the buffer time of --audio-buffer
// (milliseconds, as LumoSetAudioMaxBufferTime takes them; 250 by default); each frame's share is its frame
// period, at most 1 s (a movie slower than one frame a second is captured at 1 s of sound a frame). With
// --input the host events of a text file are sent through LumoPlayerDispatchEventRS after the frame they
// name was played: one event a line, "<frame> <event> [values]" with the events move X Y (display
// pixels), down, up, right-down, right-up, wheel DELTA, key-down CODE [LOCATION], key-up CODE [LOCATION],
// char CODE, leave, activate, deactivate; blank lines and lines from "#" on are skipped.
// Device fonts: before the player is made, TrueType fonts of the system are installed under the names
// movies ask for ("_serif", "_typewriter", "Times New Roman", "Arial", which also serves "_sans", "Helvetica",
// "Courier New", "Courier", "Verdana", "DejaVu Sans"), each in the styles the system has; --no-system-fonts leaves them out, and
// --font NAME[:STYLE]=FILE (repeatable; STYLE regular, bold, italic or bold-italic) adds a face of its own,
// replacing a system face of that name and style. A font file that cannot be read or is no TrueType
// font is refused with a message and exit code 1. --info also lists the faces, their styles and files.
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "backend_software.h"
#include "lumo.h"
#include "system_fonts.h"

namespace {

constexpr int32_t LUMO_PLAY_DEFAULT_SIDE = 4096;  // the largest default display side

void on_warning(void *, Lumo *, LumoResult, const char *text) {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
}

// One call per trace, without a line end: each becomes one line.
void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (text != nullptr && bytes > 0) std::fwrite(text, 1, (size_t)bytes, stdout);
    std::fputc('\n', stdout);
}

int usage(const char *problem) {
    if (problem != nullptr) std::fprintf(stderr, "lumo-play: %s\n", problem);
    std::fprintf(stderr, "usage: lumo-play [--frames N] [--dump] [--png FILE] [--size WxH] [--wav FILE] "
                         "[--audio-driver directsound|waveout] [--audio-buffer MS] [--input FILE] [--info] "
                         "[--no-system-fonts] [--font NAME[:STYLE]=FILE]... [--young-heap BYTES] [--value-stack BYTES] "
                         "[--root-stack BYTES] [--gc-stress] [--gc-check N|alloc:N]... movie.swf\n"
                         "  --size: the display size; without it the movie's stage size, scaled down to fit 4096\n"
                         "  on each side\n"
                         "  --wav: the sound of the frames played, each frame's period of it; a movie slower than\n"
                         "  one frame a second gets 1 s of sound a frame\n"
                         "  --young-heap, --value-stack, --root-stack: the collector's sizes (LumoPlayerConfig) in\n"
                         "  bytes, 0 keeps the default\n"
                         "  --gc-stress: a minor collection at every allocation\n"
                         "  --gc-check N: the heap checker around every N-th collection (spaced further apart as\n"
                         "  the heap grows); --gc-check alloc:N: the heap checker at every N-th allocation,\n"
                         "  collection and collector step, whatever the heap's size; both may be given; a fault\n"
                         "  found is reported as error 499 (all through LUMO_PLAYER_GC)\n");
    std::fprintf(stderr, "Textures: the software back end makes none of more than %d texels on a side or %dM texels\n"
                         "in all; what needs a larger one is drawn without it.\n",
                 (int)SoftwareBackend::kMaxTextureSide, (int)(SoftwareBackend::kMaxTextureTexels >> 20));
    return 1;
}

// ---- scripted host input ----

struct InputEvent {
    long frame;
    LumoEvent event;
};

// Reads the events of an input file in file order; false (with a report) on a line it cannot read.
bool read_input(const char *path, std::vector<InputEvent> *out) {
    FILE *f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "lumo-play: cannot read %s\n", path);
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f) != nullptr) {
        number++;
        if (char *hash = std::strchr(line, '#')) *hash = 0;
        long frame = 0;
        char name[32] = {0};
        long a = 0, b = 0;
        int fields = std::sscanf(line, "%ld %31s %ld %ld", &frame, name, &a, &b);
        if (fields <= 0) continue;
        InputEvent e;
        e.frame = frame;
        LumoMakeEventNone(&e.event);
        std::string kind = name;
        if (fields < 2 || frame < 1) ok = false;
        else if (kind == "move" && fields >= 4) LumoMakeEventMouseMove(&e.event, (int32_t)a, (int32_t)b);
        else if (kind == "down") LumoMakeEventMouseButton(&e.event, LUMO_EVENT_LEFT_DOWN);
        else if (kind == "up") LumoMakeEventMouseButton(&e.event, LUMO_EVENT_LEFT_UP);
        else if (kind == "right-down") LumoMakeEventMouseButton(&e.event, LUMO_EVENT_RIGHT_DOWN);
        else if (kind == "right-up") LumoMakeEventMouseButton(&e.event, LUMO_EVENT_RIGHT_UP);
        else if (kind == "wheel" && fields >= 3) LumoMakeEventMouseWheel(&e.event, (int16_t)a);
        else if (kind == "key-down" && fields >= 3) LumoMakeEventKey(&e.event, LUMO_EVENT_KEY_DOWN, (int32_t)a, (int32_t)b);
        else if (kind == "key-up" && fields >= 3) LumoMakeEventKey(&e.event, LUMO_EVENT_KEY_UP, (int32_t)a, (int32_t)b);
        else if (kind == "char" && fields >= 3) LumoMakeEventChar(&e.event, (int32_t)a);
        else if (kind == "leave") LumoMakeEventMouseLeave(&e.event);
        else if (kind == "activate") LumoMakeEventActivate(&e.event, LUMO_EVENT_ACTIVATE);
        else if (kind == "deactivate") LumoMakeEventActivate(&e.event, LUMO_EVENT_DEACTIVATE);
        else ok = false;
        if (ok) out->push_back(e);
    }
    std::fclose(f);
    if (!ok) std::fprintf(stderr, "lumo-play: %s:%d: not an event\n", path, number);
    return ok;
}

// Sends the events of a frame, in file order.
void send_input(Lumo *player, const std::vector<InputEvent> &input, long frame) {
    for (const InputEvent &e : input) {
        if (e.frame != frame) continue;
        uint32_t result[3] = {0, 0, 0};
        LumoPlayerDispatchEventRS(player, &e.event, result);
    }
}

// The captured output: interleaved 16-bit stereo samples.
struct Recording {
    std::vector<int16_t> samples;
};

void on_audio(void *user, const int16_t *samples, int32_t frames, int32_t channels) {
    Recording *recording = static_cast<Recording *>(user);
    for (int32_t i = 0; i < frames; ++i) {
        recording->samples.push_back(samples[i * channels]);
        recording->samples.push_back(samples[i * channels + (channels > 1 ? 1 : 0)]);
    }
}

void put_u32(std::vector<unsigned char> *out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back((unsigned char)(value >> (8 * i)));
}

void put_u16(std::vector<unsigned char> *out, uint16_t value) {
    out->push_back((unsigned char)value);
    out->push_back((unsigned char)(value >> 8));
}

bool write_wav(const char *path, const std::vector<int16_t> &samples) {
    const uint32_t rate = 44100, channels = 2;
    uint32_t data_bytes = (uint32_t)(samples.size() * 2);
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_u32(&out, 36 + data_bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(&out, 16);
    put_u16(&out, 1);  // PCM
    put_u16(&out, (uint16_t)channels);
    put_u32(&out, rate);
    put_u32(&out, rate * channels * 2);
    put_u16(&out, (uint16_t)(channels * 2));
    put_u16(&out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_u32(&out, data_bytes);
    for (int16_t sample : samples) put_u16(&out, (uint16_t)sample);
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

// The sound a capture takes per movie frame, at most: a movie slower than one frame a second is heard a
// second a frame, so that a slow frame rate (down to 1/256 frame a second) does not ask the mixer for
// minutes of sound at every tick.
constexpr double LUMO_PLAY_CAPTURE_PERIOD_MAX = 1.0;

// The audio frames (44,100 a second) from the start to the end of a movie frame.
uint32_t audio_frames_until(long frame, double period) {
    return (uint32_t)std::llround((double)frame * std::min(period, LUMO_PLAY_CAPTURE_PERIOD_MAX) * 44100.0);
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

// A size in bytes: digits only, 0 (the default) to 2^31 - 1.
bool parse_bytes(const char *text, uint32_t *out) {
    if (text == nullptr || *text == 0) return false;
    for (const char *p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    errno = 0;
    unsigned long long value = std::strtoull(text, nullptr, 10);
    if (errno != 0 || value > 0x7FFFFFFFull) return false;
    *out = (uint32_t)value;
    return true;
}

// The display size of a movie whose stage is width x height when no --size is given: the stage itself,
// scaled down (keeping its shape, each side at least 1) to fit LUMO_PLAY_DEFAULT_SIDE on each side, so
// that a movie's header cannot make the frame buffer huge.
void default_display_size(int32_t stage_width, int32_t stage_height, int32_t *width, int32_t *height) {
    double scale = std::min(1.0, (double)LUMO_PLAY_DEFAULT_SIDE / (double)std::max(stage_width, stage_height));
    *width = std::max(1, (int32_t)std::floor(stage_width * scale));
    *height = std::max(1, (int32_t)std::floor(stage_height * scale));
}

// A display size "WxH", each side 1 to 8192.
bool parse_size(const char *text, int32_t *width, int32_t *height) {
    if (text == nullptr) return false;
    int w = 0, h = 0, used = 0;
    if (std::sscanf(text, "%5dx%5d%n", &w, &h, &used) != 2 || text[used] != 0) return false;
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    *width = w;
    *height = h;
    return true;
}

// Whether a PNG name is a pattern of one number per frame: one %d with an optional flag 0 and width,
// and no other directive but %%. Any other % makes the name unusable (it is never handed to printf).
int png_pattern_kind(const char *name) {
    int numbers = 0;
    for (const char *p = name; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (*p == '0') ++p;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2) return -1;
        if (*p != 'd') return -1;
        ++numbers;
    }
    return numbers > 1 ? -1 : numbers;
}

std::string png_name(const char *pattern, long frame) {
    char name[4096];
    int n = std::snprintf(name, sizeof name, pattern, (int)frame);  // checked by png_pattern_kind
    if (n < 0 || (size_t)n >= sizeof name) return std::string();
    return name;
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

// ---- draw statistics, from the debugging records of the library ----

// What one drawn object cost: batches, blits, frees, render-target changes, clears, indices, vertices,
// blit pixels, clear pixels, cached glyphs, outline glyphs.
struct ObjectStats {
    uint64_t id = 0;
    uint32_t counters[11] = {};
};

struct DumpedObject {
    std::string name, kind;
    uint64_t parent = 0;
};

// A debugging connection of our own that keeps the display dump and the per-object records of a frame.
struct StatsConnection {
    ViewscopeHooks hooks;  // first member: the library hands this table back
    std::map<uint64_t, DumpedObject> objects;
    std::vector<ObjectStats> drawn;
    uint64_t stage = 0;

    static StatsConnection *self(ViewscopeHooks *hooks) { return reinterpret_cast<StatsConnection *>(hooks); }
    static int32_t poll(Lumo *, ViewscopeHooks *) { return 1; }
    static uint32_t receive(Lumo *, ViewscopeHooks *, const uint8_t **message) {
        *message = nullptr;
        return 0;
    }
    static int32_t attach(Lumo *, ViewscopeHooks *, ViewscopeDetachedFunction, Lumo *, const ViewscopeCallbacks *) {
        return 1;
    }
    static void send(Lumo *, ViewscopeHooks *hooks, uint8_t record, const void *data, uint32_t length) {
        StatsConnection *c = self(hooks);
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        if (record == 131) {
            c->objects.clear();
            c->stage = 0;
        } else if (record == 132 && length == 104) {
            uint64_t id;
            DumpedObject object;
            std::memcpy(&id, bytes, 8);
            object.name.assign(reinterpret_cast<const char *>(bytes) + 8, strnlen(reinterpret_cast<const char *>(bytes) + 8, 32));
            object.kind.assign(reinterpret_cast<const char *>(bytes) + 40, strnlen(reinterpret_cast<const char *>(bytes) + 40, 32));
            std::memcpy(&object.parent, bytes + 88, 8);
            if (object.parent == 0) c->stage = id;
            c->objects[id] = object;
        } else if (record == 135 && length == 72) {
            ObjectStats stats;
            std::memcpy(&stats.id, bytes, 8);
            std::memcpy(stats.counters, bytes + 24, sizeof stats.counters);
            c->drawn.push_back(stats);
        }
    }

    StatsConnection() {
        std::memset(&hooks, 0, sizeof hooks);
        hooks.poll = poll;
        hooks.receive = receive;
        hooks.send = send;
        hooks.attach = attach;
    }
};

// "3 batches (4 triangles, 12 vertices), 1 blit (200 pixels), 2 render-target changes, ...": the non-zero
// groups of a record; "nothing" when all are zero.
std::string work_text(const uint32_t *c) {
    std::string out;
    char part[128];
    auto add = [&](const char *text) {
        if (!out.empty()) out += ", ";
        out += text;
    };
    if (c[0] != 0 || c[5] != 0) {
        std::snprintf(part, sizeof part, "%u batch%s (%u triangles, %u vertices)", c[0], c[0] == 1 ? "" : "es",
                      c[5] / 3, c[6]);
        add(part);
    }
    if (c[1] != 0) {
        std::snprintf(part, sizeof part, "%u blit%s (%u pixels)", c[1], c[1] == 1 ? "" : "s", c[7]);
        add(part);
    }
    if (c[3] != 0) {
        std::snprintf(part, sizeof part, "%u render-target change%s", c[3], c[3] == 1 ? "" : "s");
        add(part);
    }
    if (c[4] != 0) {
        std::snprintf(part, sizeof part, "%u clear%s (%u pixels)", c[4], c[4] == 1 ? "" : "s", c[8]);
        add(part);
    }
    if (c[2] != 0) {
        std::snprintf(part, sizeof part, "%u freed", c[2]);
        add(part);
    }
    if (c[9] != 0 || c[10] != 0) {
        std::snprintf(part, sizeof part, "%u cached and %u outline glyphs", c[9], c[10]);
        add(part);
    }
    return out.empty() ? "nothing" : out;
}

// The frame's statistics: objects drawn, the total work (the top objects' records span their subtrees),
// then one line for each object that made host work.
void show_draw_statistics(const StatsConnection &c) {
    uint32_t total[11] = {};
    for (const ObjectStats &s : c.drawn) {
        auto it = c.objects.find(s.id);
        if (it == c.objects.end() || it->second.parent != c.stage) continue;
        for (int i = 0; i < 11; i++) total[i] += s.counters[i];
    }
    std::fprintf(stderr, "draw statistics: %zu objects drawn; %s\n", c.drawn.size(), work_text(total).c_str());
    for (const ObjectStats &s : c.drawn) {
        bool busy = false;
        for (uint32_t value : s.counters) busy |= value != 0;
        if (!busy) continue;
        auto it = c.objects.find(s.id);
        std::string name = it != c.objects.end() ? it->second.name + " (" + it->second.kind + ")" : "(object)";
        std::fprintf(stderr, "  %s: %s\n", name.c_str(), work_text(s.counters).c_str());
    }
}

// Draws one frame; with --dump through a display dump first, so that the frame sends its statistics.
void draw_frame(Lumo *player, StatsConnection *connection) {
    if (connection != nullptr) {
        connection->drawn.clear();
        LumoPlayerSendFrameToViewscope(player);
    }
    LumoPlayerDraw(player);
    if (connection != nullptr) show_draw_statistics(*connection);
}

bool save_png(const SoftwareBackend &backend, const std::string &name) {
    if (name.empty() || !backend.write_png(name)) {
        std::fprintf(stderr, "lumo-play: cannot write %s\n", name.c_str());
        return false;
    }
    std::fprintf(stderr, "lumo-play: wrote %s (%dx%d)\n", name.c_str(), backend.width(), backend.height());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    long frames = 1;
    const char *png = nullptr;
    const char *wav = nullptr;
    bool waveout = false;
    long audio_buffer = 0;
    const char *movie = nullptr;
    const char *input_file = nullptr;
    bool info = false;
    bool dump = false;
    bool system_fonts = true;
    std::vector<FontFace> user_fonts;
    int32_t width = 0, height = 0;
    LumoPlayerGCSizes gc_sizes;
    std::memset(&gc_sizes, 0, sizeof gc_sizes);
    std::string gc_modes;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--frames")) {
            if (i + 1 >= argc || !parse_frames(argv[i + 1], &frames)) return usage("--frames needs a count of 1 or more");
            ++i;
        } else if (!std::strcmp(arg, "--png")) {
            if (i + 1 >= argc) return usage("--png needs a file name");
            png = argv[++i];
        } else if (!std::strcmp(arg, "--wav")) {
            if (i + 1 >= argc) return usage("--wav needs a file name");
            wav = argv[++i];
        } else if (!std::strcmp(arg, "--audio-driver")) {
            if (i + 1 >= argc || (std::strcmp(argv[i + 1], "directsound") && std::strcmp(argv[i + 1], "waveout")))
                return usage("--audio-driver needs directsound or waveout");
            waveout = !std::strcmp(argv[++i], "waveout");
        } else if (!std::strcmp(arg, "--audio-buffer")) {
            if (i + 1 >= argc || !parse_frames(argv[i + 1], &audio_buffer) || audio_buffer > 100000)
                return usage("--audio-buffer needs a time in milliseconds");
            ++i;
        } else if (!std::strcmp(arg, "--input")) {
            if (i + 1 >= argc) return usage("--input needs a file name");
            input_file = argv[++i];
        } else if (!std::strcmp(arg, "--size")) {
            if (i + 1 >= argc || !parse_size(argv[i + 1], &width, &height))
                return usage("--size needs a size such as 640x480 (each side 1 to 8192)");
            ++i;
        } else if (!std::strcmp(arg, "--no-system-fonts")) {
            system_fonts = false;
        } else if (!std::strcmp(arg, "--font")) {
            FontFace face;
            if (i + 1 >= argc || !parse_font_option(argv[i + 1], &face))
                return usage("--font needs NAME=FILE or NAME:STYLE=FILE (STYLE regular, bold, italic or bold-italic)");
            user_fonts.push_back(face);
            ++i;
        } else if (!std::strcmp(arg, "--young-heap") || !std::strcmp(arg, "--value-stack") ||
                   !std::strcmp(arg, "--root-stack")) {
            uint32_t bytes = 0;
            if (i + 1 >= argc || !parse_bytes(argv[i + 1], &bytes))
                return usage("--young-heap, --value-stack and --root-stack need a size in bytes, 0 to 2147483647 "
                             "(0 keeps the default)");
            uint32_t *field = arg[2] == 'y' ? &gc_sizes.young_heap : arg[2] == 'v' ? &gc_sizes.value_stack
                                                                                    : &gc_sizes.root_stack;
            *field = (uint32_t)bytes;
            ++i;
        } else if (!std::strcmp(arg, "--gc-stress")) {
            gc_modes += gc_modes.empty() ? "stress" : ",stress";
        } else if (!std::strcmp(arg, "--gc-check")) {
            long interval = 0;
            const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
            bool every = value != nullptr && !std::strncmp(value, "alloc:", 6);
            if (value == nullptr || !parse_frames(every ? value + 6 : value, &interval))
                return usage("--gc-check needs an interval of 1 or more, or alloc: and one");
            gc_modes += (gc_modes.empty() ? "check=" : ",check=") + std::string(every ? "alloc:" : "") +
                        std::to_string(interval);
            ++i;
        } else if (!std::strcmp(arg, "--info")) {
            info = true;
        } else if (!std::strcmp(arg, "--dump")) {
            dump = true;
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            usage(nullptr);
            return 0;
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
    std::vector<FontFace> faces;
    if (system_fonts) faces = find_system_fonts(default_font_directories());
    faces.insert(faces.end(), user_fonts.begin(), user_fonts.end());
    if (info) {
        for (int i = 0; LumoGetInfo(i) != nullptr; ++i) std::fprintf(stderr, "%s\n", LumoGetInfo(i));
        static const char *const styles[] = {"regular", "bold", "italic", "bold-italic"};
        for (const FontFace &face : faces)
            std::fprintf(stderr, "device font \"%s\" %s: %s\n", face.name.c_str(), styles[face.style & 3], face.path.c_str());
        if (movie == nullptr) return 0;
    }
    if (movie == nullptr) return usage(nullptr);
    int pattern = png != nullptr ? png_pattern_kind(png) : 0;
    if (pattern < 0) return usage("--png takes a file name with at most one %d (such as out-%03d.png)");

    std::vector<InputEvent> input;
    if (input_file != nullptr && !read_input(input_file, &input)) return 1;
    std::vector<unsigned char> bytes;
    if (!read_file(movie, &bytes)) {
        std::fprintf(stderr, "lumo-play: cannot read %s\n", movie);
        return 1;
    }
    // Read before the library starts and kept until after it has shut down.
    FontSet fonts;
    for (size_t i = 0; i < faces.size(); ++i) {
        bool asked = i + user_fonts.size() >= faces.size();
        if (!fonts.add(faces[i], asked) && asked) return 1;
    }

    LumoInit(nullptr);
    if (fonts.install("DejaVu Sans") > 0) {
        LumoShutdown();
        return 1;
    }
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoConfigureBool(1, 1);  // movies of later SWF versions play too
    Recording recording;
    if (wav != nullptr) {
        LumoAudioCaptureStart(on_audio, &recording);
        if (waveout) LumoAudioUseWaveOut();
        else LumoAudioUseDefault();
        if (audio_buffer > 0) LumoSetAudioMaxBufferTime((int32_t)audio_buffer);
        LumoAudioInstallMP3Decoder();
    }
    LumoPlayerConfig config;
    std::memset(&config, 0, sizeof config);
    config.file_name = movie;
    config.gc_sizes = gc_sizes;
    // The library takes the collector's modes from the environment when it makes the player's machine.
    if (!gc_modes.empty()) setenv("LUMO_PLAYER_GC", gc_modes.c_str(), 1);
    Lumo *player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), &config);
    if (player == nullptr) {
        std::fflush(stdout);
        if (wav != nullptr) LumoAudioCaptureStop();
        LumoShutdown();
        return 1;
    }
    SoftwareBackend backend;
    backend.set_player(player);
    LumoSetPixa(SoftwareBackend::table());
    StatsConnection connection;
    StatsConnection *statistics = dump ? &connection : nullptr;
    if (statistics != nullptr) LumoUseViewscope(player, &connection.hooks);

    const LumoProperties *properties = LumoPlayerProperties(player);
    if (width == 0 && properties != nullptr && properties->stage_width > 0 && properties->stage_height > 0)
        default_display_size(properties->stage_width, properties->stage_height, &width, &height);
    if (width > 0) LumoPlayerSetDisplaySize(player, width, height);
    double rate = properties != nullptr ? (double)properties->frame_rate : 0.0;
    double period = rate > 0.0 && std::isfinite(rate) ? 1.0 / rate : 1.0 / 24.0;
    const double start = 1.0;  // a fixed debug time of 0 would mean the real clock
    bool saved = true;
    bool failed = false;
    LumoPlayerDebugSetTime(player, start);
    LumoResult started = LumoPlayerInitializeAndTickRS(player);
    if (started != LUMO_OK) {
        std::fprintf(stderr, "lumo-play: the movie's start-up failed (%d)\n", (int)started);
        failed = true;
    }
    for (long frame = 0; frame < frames && !failed; ++frame) {
        if (frame > 0) {
            send_input(player, input, frame);
            LumoPlayerDebugSetTime(player, start + (double)frame * period);
            LumoPlayerTickRS(player);
            // A tick answers nothing: a player that a fatal error stopped is no longer valid.
            if (!LumoPlayerGetValid(player)) {
                std::fprintf(stderr, "lumo-play: frame %ld failed and the player stopped\n", frame + 1);
                failed = true;
                break;
            }
        }
        show_frame(player, frame + 1, dump);
        draw_frame(player, statistics);
        if (pattern == 1) saved = save_png(backend, png_name(png, frame + 1)) && saved;
        if (wav != nullptr)
            LumoAudioCaptureAdvance(audio_frames_until(frame + 1, period) - audio_frames_until(frame, period));
    }
    if (!failed) send_input(player, input, frames);
    if (png != nullptr && pattern == 0 && !failed) saved = save_png(backend, png);
    std::fflush(stdout);
    if (statistics != nullptr) LumoUseViewscope(player, nullptr);
    if (wav != nullptr) {
        LumoAudioCaptureDrain();
        LumoAudioCaptureStop();
    }
    LumoPlayerDestroy(player);
    LumoShutdown();
    if (wav != nullptr) {
        if (!write_wav(wav, recording.samples)) {
            std::fprintf(stderr, "lumo-play: cannot write %s\n", wav);
            return 1;
        }
        std::fprintf(stderr, "lumo-play: %zu frames of sound written to %s\n", recording.samples.size() / 2, wav);
    }
    return saved && !failed ? 0 : 1;
}
