// A long run of a movie that makes and drops display objects of every kind each frame (bench/programs/
// churn: sprites and shapes with drawings, bitmaps, text fields, sprites with listeners and filters,
// sprites never put on the display list, plain script objects; a window of 40 of each kept alive). The
// host ticks it and draws it through the software rasteriser for 100,000 frames and prints the curve
// every 5,000 frames: the memory the library holds from the host's allocator, the player's live blocks,
// the host's live vertex buffers and textures, and the milliseconds per 1,000 frames, the whole frame and
// the library's part of it (the frame less the time inside the rasteriser's slots).
//
// It then checks that memory and handles stay within a few MB and a few dozen handles of their level at
// frame 10,000, and that the last 10,000 frames cost no more than 1.2 times frames 1,000-11,000 (the
// library's time, compared as the median of the ten 1,000-frame blocks of each span, so that a burst of
// load on the machine moves no verdict). The anchor is Lua 5.4 in the same run doing the same
// make-and-drop churn of tables with the same window: its own late-over-early ratio is printed beside ours,
// and so is the library's frame over Lua's iteration.
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_software.h"
#include "bench_files.h"
#include "lumo.h"

namespace {

int kFrames = 100000;  // a count given on the command line (20,000 or more) replaces it, for a shorter look
const int kReport = 5000;       // a line of the curve every this many frames
const int kLevelFrame = 10000;  // the level later frames are held to
const double kMemorySlackMB = 4;
const long kHandleSlack = 48;
const double kCostSlack = 1.2;
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // serves the text fields

// The host's allocator: counts the bytes the library holds.
std::atomic<size_t> g_host_bytes{0};
struct BlockHead {
    size_t size;
    size_t pad;
};
void *host_alloc(void *, size_t size, size_t *actual) {
    BlockHead *h = (BlockHead *)std::malloc(sizeof(BlockHead) + size);
    if (!h) return nullptr;
    h->size = size;
    g_host_bytes += size;
    if (actual) *actual = size;
    return h + 1;
}
void host_free(void *, void *block) {
    BlockHead *h = (BlockHead *)block - 1;
    g_host_bytes -= h->size;
    std::free(h);
}

// The player's live blocks, summed over the top-level memory groups.
long live_blocks(Lumo *player) {
    long blocks = 0;
    LumoMemoryUseInfo info;
    for (int32_t i = 0; LumoDebugGetMemoryUseInfo(player, 0, "", 0, i, &info); i++)
        blocks += (long)info.blocks + (long)info.other_blocks;
    return blocks;
}

struct Sample {
    int frame;
    double mb;
    long blocks, buffers, textures;
    double ms_frame, ms_library;  // per 1,000 frames, over the last 1,000
};

// Seconds spent up to the end of each frame (index 0: the start), the whole frame and the library's part.
struct Times {
    std::vector<double> frame, library;
};

double span(const std::vector<double> &at, int from, int to) { return at[(size_t)to] - at[(size_t)from]; }

// The median of the 1,000-frame blocks of [from, to).
double median_block(const std::vector<double> &at, int from, int to) {
    std::vector<double> blocks;
    for (int f = from; f + 1000 <= to; f += 1000) blocks.push_back(span(at, f, f + 1000));
    std::sort(blocks.begin(), blocks.end());
    return blocks.empty() ? 0 : blocks[blocks.size() / 2];
}

bool run_lumo(const std::string &swf, const std::string &font, std::vector<Sample> *curve, Times *times) {
    LumoAllocator allocator = {nullptr, host_alloc, host_free};
    LumoInit(&allocator);
    LumoSetWarningCallback(on_warning, nullptr);
    LumoFontInstallTruetypeUTF8(font.data(), 0, "Times New Roman", -1, 0);
    bool ok = false;
    {
        SoftwareBackend backend;
        LumoSetPixa(SoftwareBackend::table());
        Lumo *player = LumoPlayerCreateFromMemory(swf.data(), swf.size(), nullptr);
        if (player != nullptr) {
            double now = 1.0;
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerSetDisplaySize(player, 160, 120);
            backend.set_player(player);
            ok = LumoPlayerInitializeAndTickRS(player) == 0;
            times->frame.assign(1, 0.0);
            times->library.assign(1, 0.0);
            backend.busy_seconds = 0;
            auto start = std::chrono::steady_clock::now();
            for (int frame = 1; ok && frame <= kFrames; frame++) {
                now += 1.0 / 24;
                LumoPlayerDebugSetTime(player, now);
                LumoPlayerTickRS(player);
                LumoPlayerDraw(player);
                double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                times->frame.push_back(t);
                times->library.push_back(t - backend.busy_seconds);
                if (frame % kReport == 0 || frame == 1000) {
                    Sample s;
                    s.frame = frame;
                    s.mb = (double)g_host_bytes / (1 << 20);
                    s.blocks = live_blocks(player);
                    s.buffers = (long)backend.live_vertex_buffers();
                    s.textures = (long)backend.live_textures();
                    s.ms_frame = span(times->frame, frame - 1000, frame) * 1000;
                    s.ms_library = span(times->library, frame - 1000, frame) * 1000;
                    curve->push_back(s);
                }
                if (!LumoPlayerGetValid(player)) ok = false;
            }
            LumoPlayerDestroy(player);
        }
    }
    LumoShutdown();
    return ok;
}

// The same churn in Lua: each iteration makes one table for each kind of the movie (fields, an array
// part, a closure where the movie has a listener or a getter), keeping a window of 40 of each.
const char *kLuaChurn = R"(
local WINDOW, FRAMES = 40, ...
local windows = {}
for k = 1, 7 do windows[k] = {first = 1, last = 0} end
local function keep(k, object)
  local w = windows[k]
  w.last = w.last + 1
  w[w.last] = object
  if w.last - w.first + 1 > WINDOW then w[w.first] = nil; w.first = w.first + 1 end
end
local at = {}
local clock = os.clock
local start = clock()
for frame = 1, FRAMES do
  local color = (frame * 40503 + 12345) & 0xFFFFFF
  keep(1, {kind = "sprite", x = frame % 300, y = frame % 200, fill = color, circle = {0, 0, 6 + frame % 5}})
  keep(2, {kind = "shape", x = frame % 300, y = frame % 200, fill = color, rect = {0, 0, 10 + frame % 7, 8}})
  local pixels = {}
  for i = 1, 64 do pixels[i] = color end
  keep(3, {kind = "bitmap", pixels = pixels})
  keep(4, {kind = "text", text = "item " .. frame})
  local clicks = frame
  keep(5, {kind = "button", click = function() clicks = clicks + 1 end, filters = {{glow = color, blur = 4}}})
  keep(6, {kind = "off", name = "off" .. frame, rect = {0, 0, 4, 4}})
  local n = frame
  keep(7, {name = "entry " .. frame, values = {frame, frame + 1, frame + 2}, map = {["key" .. (frame % 64)] = frame},
           get = function() return n end})
  at[frame] = clock() - start
end
return at
)";

bool run_lua(std::vector<double> *at) {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    bool ok = luaL_loadstring(L, kLuaChurn) == LUA_OK;
    if (ok) {
        lua_pushinteger(L, kFrames);
        ok = lua_pcall(L, 1, 1, 0) == LUA_OK;
    }
    if (ok) {
        at->assign(1, 0.0);
        for (int frame = 1; frame <= kFrames; frame++) {
            lua_rawgeti(L, -1, frame);
            at->push_back(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    } else {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    }
    lua_close(L);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::atoi(argv[1]) >= 20000) kFrames = std::atoi(argv[1]);
    std::string swf, font;
    if (!read_file(std::string(LUMO_BENCH_PROGRAM_DIR) + "/churn.swf", &swf)) {
        std::printf("churn: missing (haxe)\n");
        return 1;
    }
    if (!read_file(kFontFile, &font)) {
        std::printf("churn: no font at %s\n", kFontFile);
        return 1;
    }
    std::vector<Sample> curve;
    Times ours;
    std::vector<double> theirs;
    if (!run_lumo(swf, font, &curve, &ours)) {
        std::printf("churn: the movie failed\n");
        return 1;
    }
    if (!run_lua(&theirs)) return 1;

    std::printf("churn: %d frames, one object of each kind made and the oldest of 40 dropped per frame\n", kFrames);
    std::printf("%8s %9s %9s %8s %9s %12s %12s\n", "frame", "memory", "blocks", "vbufs", "textures", "ms/1000",
                "library ms");
    int failures = 0;
    const Sample *level = nullptr;
    for (const Sample &s : curve) {
        std::printf("%8d %8.2fM %9ld %8ld %9ld %12.1f %12.1f\n", s.frame, s.mb, s.blocks, s.buffers, s.textures,
                    s.ms_frame, s.ms_library);
        if (s.frame == kLevelFrame) level = &s;
    }
    if (level) {
        double worst_mb = 0;
        long worst_handles = 0;
        for (const Sample &s : curve) {
            if (s.frame < kLevelFrame) continue;
            worst_mb = std::max(worst_mb, s.mb - level->mb);
            worst_handles = std::max(worst_handles, std::labs(s.buffers + s.textures - level->buffers - level->textures));
        }
        bool memory_flat = worst_mb <= kMemorySlackMB, handles_flat = worst_handles <= kHandleSlack;
        std::printf("from frame %d on: memory at most %.2f MB above its level (bound %.0f MB)%s; live handles "
                    "within %ld of theirs (bound %ld)%s\n",
                    kLevelFrame, worst_mb, kMemorySlackMB, memory_flat ? "" : "  (over)", worst_handles, kHandleSlack,
                    handles_flat ? "" : "  (over)");
        failures += !memory_flat + !handles_flat;
    }
    int late_from = kFrames - 10000;
    double early = median_block(ours.library, 1000, 11000), late = median_block(ours.library, late_from, kFrames);
    double lua_early = median_block(theirs, 1000, 11000), lua_late = median_block(theirs, late_from, kFrames);
    bool cost_flat = late <= early * kCostSlack;
    std::printf("last 10,000 frames over frames 1,000-11,000, median ms per 1,000 frames: library %.1f / %.1f = "
                "%.2fx (bound %.1fx)%s; whole frame %.1f / %.1f = %.2fx; lua 5.4 %.2f / %.2f = %.2fx\n",
                late * 1000, early * 1000, late / early, kCostSlack, cost_flat ? "" : "  (over)",
                median_block(ours.frame, late_from, kFrames) * 1000, median_block(ours.frame, 1000, 11000) * 1000,
                median_block(ours.frame, late_from, kFrames) / median_block(ours.frame, 1000, 11000), lua_late * 1000,
                lua_early * 1000, lua_late / lua_early);
    std::printf("the library's frame over lua's churn iteration, last 10,000: %.1fx\n", late / lua_late);
    failures += !cost_flat;
    return failures ? 1 : 0;
}
