// Library time of a cached frame per drawn object, with a null back end (every slot of the host's table a
// no-op), for stages of 100, 1,000 and 10,000 objects: shapes, chains of nested sprites and clip-depth
// masks. One frame is the frame start (bounds pass and glyph pass) and one tile (the scene walk). The
// anchor is the same tree walked in Lua 5.4: each node's matrix combined with its parent's and its box
// through the matrix into the accumulated bounds, once per frame. The last lines print the time per
// object of both and their ratio, and how the time grows with the stage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "lumo_player.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_shape.h"
#include "swf_timeline.h"

namespace {

// ---- the null back end ----

void info(PixaInfo *i) { i->mask_bits = 8; }
void view(int32_t, int32_t, float, float) {}
void tile(int32_t, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void stats_only(PixaStats *) {}
void ramp(int32_t, const uint8_t *) {}
void clear_bits(uint32_t) {}
void none() {}
void quad(PixaRenderState *, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void triangles(const PixaRenderState *, const PixaMeshData *, PixaVertexBufferHandle, PixaStats *) {}
int32_t tex_begin(PixaTextureHandle *, int32_t, int32_t, int32_t, uint32_t, PixaTextureBuild *, PixaStats *) { return 0; }
void tex_more(PixaTextureBuild *) {}
PixaTextureHandle tex_end(PixaTextureBuild *, PixaStats *) { return nullptr; }
int32_t vb_begin(PixaVertexBufferHandle *, int32_t, int32_t, int32_t, PixaVertexBufferBuild *, PixaStats *) { return 0; }
PixaVertexBufferHandle vb_end(PixaVertexBufferBuild *, PixaStats *) { return nullptr; }
int32_t lock_tex(PixaTextureHandle, PixaTextureHandle *, PixaStats *) { return 1; }
int32_t lock_vb(PixaVertexBufferHandle, PixaVertexBufferHandle *, PixaStats *) { return 1; }
void free_tex(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
void free_vb(PixaVertexBufferHandle, PixaVertexBufferHandle *, PixaStats *) {}
void update(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
void region(PixaTextureHandle, PixaTextureHandle *, int32_t, int32_t, int32_t, int32_t, int32_t, const void *, int32_t) {}
int32_t target_start(const int32_t *, int32_t, uint32_t, int32_t, PixaStats *) { return 1; }
PixaTextureHandle target_end(PixaStats *) { return (PixaTextureHandle)(uintptr_t)0x100; }
void describe(PixaTextureHandle, uint32_t *) {}
void describe_vb(PixaVertexBufferHandle, uint32_t *) {}
void wrap(void *, void *, PixaTextureHandle *) {}
void mask(const int32_t *, int32_t, PixaStats *) {}
PixaTextureHandle resource(const void *, uint32_t, const void *) { return nullptr; }
void free_resource(PixaTextureHandle) {}
void transform(const float *) {}

const PixaFunctions kNullTable = {info,     view,      tile,       stats_only,  ramp,      clear_bits, none,
                                  quad,     triangles, tex_begin,  tex_more,    tex_end,   vb_begin,   none,
                                  vb_end,   lock_tex,  lock_vb,    stats_only,  free_tex,  free_vb,    update,
                                  region,   update,    target_start, target_end, describe, describe_vb, wrap,
                                  mask,     mask,      none,       none,        resource,  free_resource, transform};

// ---- the stage ----

// A one-frame movie of 640 x 480 pixels: header, ShowFrame, End.
std::vector<uint8_t> empty_movie() {
    // RECT with 15-bit fields: 0, 12800, 0, 9600 twips.
    std::vector<uint8_t> body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00,
                                 0x00, 0x18, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
    std::vector<uint8_t> movie = {'F', 'W', 'S', 10, 0, 0, 0, 0};
    movie.insert(movie.end(), body.begin(), body.end());
    uint32_t length = (uint32_t)movie.size();
    std::memcpy(&movie[4], &length, 4);
    return movie;
}

// The shape of the stage of n objects: groups of ten under the root, each a sprite holding a clip-depth
// mask over the next three objects, five shapes and a chain of three nested sprites ending in a shape.
struct Stage {
    Lumo *player = nullptr;
    std::deque<ShapeDef> shapes;
    std::deque<MovieClipDef> clips;
    int objects = 0;

    CharacterDef *shape_def(float x, float y) {
        shapes.emplace_back();
        ShapeDef *s = &shapes.back();
        std::memset(s, 0, sizeof *s);
        s->head.kind = LUMO_KIND_SHAPE;
        s->head.library_slot = -1;
        s->head.id = (uint16_t)(shapes.size() + clips.size());
        const float box[4] = {x, y, x + 8, y + 8};
        std::memcpy(s->bounds, box, sizeof box);
        return &s->head;
    }
    CharacterDef *clip_def() {
        clips.emplace_back();
        MovieClipDef *c = &clips.back();
        std::memset(c, 0, sizeof *c);
        c->head.kind = LUMO_KIND_MOVIE_CLIP;
        c->head.library_slot = -1;
        c->head.id = (uint16_t)(shapes.size() + clips.size());
        c->frame_count = 1;
        return &c->head;
    }
    DisplayNode *place(DisplayNode *parent, int32_t depth, CharacterDef *definition) {
        objects++;
        return lumo_create_and_place_dispobj(player, parent, depth, definition, nullptr, nullptr, nullptr, 0, 0, 0, 0);
    }

    explicit Stage(int n) {
        std::vector<uint8_t> movie = empty_movie();
        player = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
        if (player == nullptr) return;
        LumoPlayerSetDisplaySize(player, 640, 480);
        for (int g = 0; objects < n; g++) {
            float gx = (float)(g % 16) * 40.0f, gy = (float)(g / 16 % 12) * 40.0f;
            DisplayNode *group = place(&player->root_node, g + 1, clip_def());
            group->matrix[4] = gx;
            group->matrix[5] = gy;
            DisplayNode *mask = place(group, 1, shape_def(0, 0));
            mask->clip_depth = 4;
            for (int k = 0; k < 5; k++) place(group, 2 + k, shape_def((float)(k * 6), (float)(k * 3)));
            DisplayNode *chain = group;
            for (int d = 0; d < 3; d++) chain = place(chain, d == 0 ? 7 : 1, clip_def());
            place(chain, 1, shape_def(2, 2));
        }
    }
    ~Stage() {
        if (player != nullptr) LumoPlayerDestroy(player);
    }
};

void BM_DrawCachedFrame(benchmark::State &state) {
    LumoInit(nullptr);
    LumoSetPixa(&kNullTable);
    {
        Stage stage((int)state.range(0));
        LumoPlayerDraw(stage.player);  // the first frame makes what later frames reuse
        for (auto _ : state) LumoPlayerDraw(stage.player);
        state.counters["objects"] = stage.objects;
        state.SetItemsProcessed((int64_t)state.iterations() * stage.objects);
    }
    LumoShutdown();
}
BENCHMARK(BM_DrawCachedFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- the anchor: the same tree walked in Lua ----

const char kLuaScene[] = R"(
local function concat(p, m)
  return {p[1]*m[1] + p[2]*m[3], p[1]*m[2] + p[2]*m[4], p[3]*m[1] + p[4]*m[3], p[3]*m[2] + p[4]*m[4],
          p[1]*m[5] + p[2]*m[6] + p[5], p[3]*m[5] + p[4]*m[6] + p[6]}
end
local function walk(node, parent, acc)
  local w = concat(parent, node.m)
  local b = node.box
  if b then
    local x0 = w[5] + w[1]*b[1] + w[2]*b[2]
    local y0 = w[6] + w[3]*b[1] + w[4]*b[2]
    local x1 = w[5] + w[1]*b[3] + w[2]*b[4]
    local y1 = w[6] + w[3]*b[3] + w[4]*b[4]
    if x0 < acc[1] then acc[1] = x0 end
    if y0 < acc[2] then acc[2] = y0 end
    if x1 > acc[3] then acc[3] = x1 end
    if y1 > acc[4] then acc[4] = y1 end
  end
  local children = node.children
  if children then for i = 1, #children do walk(children[i], w, acc) end end
end
function build(n)
  local count = 0
  local function node(box) count = count + 1 return {m = {1, 0, 0, 1, 0, 0}, box = box, children = {}} end
  local root = {m = {1, 0, 0, 1, 0, 0}, children = {}}  -- the root is not counted, as on the stage
  local g = 0
  while count < n do
    local group = node(nil)
    group.m[5] = (g % 16) * 40
    group.m[6] = (g // 16 % 12) * 40
    root.children[#root.children + 1] = group
    group.children[1] = node({0, 0, 8, 8})
    for k = 0, 4 do group.children[#group.children + 1] = node({k * 6, k * 3, k * 6 + 8, k * 3 + 8}) end
    local chain = group
    for d = 1, 3 do local c = node(nil) chain.children[#chain.children + 1] = c chain = c end
    chain.children[1] = node({2, 2, 10, 10})
    g = g + 1
  end
  scene = root
  return count
end
function frame()
  local acc = {1e30, 1e30, -1e30, -1e30}
  walk(scene, {1, 0, 0, 1, 0, 0}, acc)
  return acc[3]
end
)";

void BM_LuaSceneWalk(benchmark::State &state) {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLuaScene) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    lua_getglobal(L, "build");
    lua_pushinteger(L, state.range(0));
    lua_call(L, 1, 1);
    lua_Integer objects = lua_tointeger(L, -1);
    lua_pop(L, 1);
    for (auto _ : state) {
        lua_getglobal(L, "frame");
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.counters["objects"] = (double)objects;
    state.SetItemsProcessed((int64_t)state.iterations() * objects);
    lua_close(L);
}
BENCHMARK(BM_LuaSceneWalk)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Passes everything to the console and keeps each run's time per object for the summary.
class PerObjectReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> per_object_ns;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            auto it = run.counters.find("objects");
            if (it == run.counters.end() || it->second.value <= 0) continue;
            // Adjusted real time is in the run's unit (microseconds here).
            per_object_ns[run.benchmark_name()] = run.GetAdjustedRealTime() * 1000.0 / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PerObjectReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.per_object_ns;
    std::printf("\n%-8s %16s %16s %12s\n", "objects", "lumo ns/object", "Lua ns/object", "lumo/Lua");
    for (const char *n : {"100", "1000", "10000"}) {
        std::string lumo = std::string("BM_DrawCachedFrame/") + n, lua = std::string("BM_LuaSceneWalk/") + n;
        if (!t.count(lumo) || !t.count(lua)) continue;
        std::printf("%-8s %16.1f %16.1f %12.3f\n", n, t[lumo], t[lua], t[lumo] / t[lua]);
    }
    if (t.count("BM_DrawCachedFrame/100") && t.count("BM_DrawCachedFrame/10000"))
        std::printf("growth of the time per object from 100 to 10,000 objects: %.2fx (1.00 is linear)\n",
                    t["BM_DrawCachedFrame/10000"] / t["BM_DrawCachedFrame/100"]);
    benchmark::Shutdown();
    return 0;
}
