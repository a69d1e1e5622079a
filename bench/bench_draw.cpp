// Library time of a cached frame per drawn object, with a null back end (every slot of the host's table
// accepts and does nothing: vertex buffers and textures are made into scratch memory), for stages of 100,
// 1,000 and 10,000 objects with every drawing path on: shapes with solid, gradient and bitmap fills and
// strokes (their meshes cached, their strokes rebuilt each frame), static text drawn glyph by glyph,
// chains of nested sprites and clip-depth masks. One frame is the frame start (bounds pass and glyph
// pass) and one tile (the scene walk). The anchor is the same tree walked in Lua 5.4: each node's matrix
// combined with its parent's and its box through the matrix into the accumulated bounds, once per frame.
// The last lines print the time per object of both and their ratio, and how the time grows with the
// stage.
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
#include "swf_writer.h"

namespace {

// ---- the null back end ----

void info(PixaInfo *i) {
    i->mask_bits = 8;
    i->antialias_ids = 0xFFFFFFFFu;
}
void view(int32_t, int32_t, float, float) {}
void tile(int32_t, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void stats_only(PixaStats *) {}
void ramp(int32_t, const uint8_t *) {}
void clear_bits(uint32_t) {}
void none() {}
void quad(PixaRenderState *, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void triangles(const PixaRenderState *, const PixaMeshData *, PixaVertexBufferHandle, PixaStats *) {}
// Textures and vertex buffers are written into scratch memory and given counting handles.
std::vector<uint8_t> g_scratch(1 << 20);
uintptr_t g_next_handle = 0x1000;
int32_t tex_begin(PixaTextureHandle *, int32_t w, int32_t h, int32_t format, uint32_t, PixaTextureBuild *b, PixaStats *) {
    size_t bytes = (size_t)w * (size_t)h * (format == 1 ? 1 : 4);
    if (bytes > g_scratch.size()) g_scratch.resize(bytes);
    b->destination = g_scratch.data();
    b->rows = h;
    b->stride = w * (format == 1 ? 1 : 4);
    b->layout = PIXA_LAYOUT_RGBA;
    return 1;
}
void tex_more(PixaTextureBuild *b) { b->rows = 0; }
PixaTextureHandle tex_end(PixaTextureBuild *, PixaStats *) { return (PixaTextureHandle)(g_next_handle += 16); }
std::vector<uint8_t> g_vertices(1 << 20), g_indices(1 << 20);
int32_t vb_begin(PixaVertexBufferHandle *, int32_t, int32_t vertex_bytes, int32_t index_bytes, PixaVertexBufferBuild *b,
                 PixaStats *) {
    if ((size_t)vertex_bytes > g_vertices.size()) g_vertices.resize((size_t)vertex_bytes);
    if ((size_t)index_bytes > g_indices.size()) g_indices.resize((size_t)index_bytes);
    b->vertices = g_vertices.data();
    b->indices = g_indices.data();
    return 1;
}
PixaVertexBufferHandle vb_end(PixaVertexBufferBuild *b, PixaStats *) {
    g_next_handle += 16;
    b->buffer_id = (uint32_t)(g_next_handle >> 4);
    return (PixaVertexBufferHandle)g_next_handle;
}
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

swfw::Shape outline_shape(const swfw::Fill &fill, bool stroke, bool curves) {
    swfw::Shape s;
    s.fills = {fill};
    if (stroke) s.lines = {swfw::Stroke::solid(30, swfw::Color(20, 20, 20))};
    swfw::StyleChange c;
    c.move_to(0, 0).set_fill1(1);
    if (stroke) c.set_line(1);
    s.change(c);
    if (curves) s.curve(80, -40, 80, 40).line(0, 80).curve(-80, 40, -80, -40).line(0, -80);
    else s.line(160, 0).line(-40, 160).line(-80, 0).line(-40, -160);
    return s;
}

// A movie of 640 x 480 pixels with the stage's definitions: 1 a stroked polygon, 2 a radial gradient of
// curves, 3 a bitmap fill, 4 a linear gradient with a stroke, 5 a 16 x 16 bitmap, 6 a font, 7 a text.
std::vector<uint8_t> stage_movie() {
    using namespace swfw;
    Movie m;
    m.frame = Rect::pixels(0, 0, 640, 480);
    Gradient g;
    g.stops = {{0, Color(255, 200, 0), 0, Color()}, {255, Color(0, 60, 200), 0, Color()}};
    std::vector<uint32_t> pixels(16 * 16, 0xFF3060C0u);
    m.add(DefineBitsLossless::argb(1, 5, 16, 16, pixels).tag());
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 8, 8), outline_shape(Fill::solid(Color(200, 40, 40)), true, false)).tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, 8, 8),
                      outline_shape(Fill::radial(Matrix::affine(0.005, 0, 0, 0.005, 80, 80), g), false, true)).tag());
    m.add(DefineShape(3, 3, Rect::pixels(0, 0, 8, 8),
                      outline_shape(Fill::bitmap(5, Matrix::scale(10, 10), fill::RepeatingBitmap), false, false)).tag());
    m.add(DefineShape(3, 4, Rect::pixels(0, 0, 8, 8),
                      outline_shape(Fill::linear(Matrix::affine(0.005, 0, 0, 0.005, 80, 80), g), true, true)).tag());
    Shape glyph;
    glyph.change(StyleChange().move_to(100, -700).set_fill0(1));
    glyph.line(300, 0).line(0, 700).curve(-150, 100, -300, 0).line(0, -700);
    DefineFont2 font;
    font.id = 6;
    font.name = "Bench";
    font.glyphs = {glyph, glyph};
    font.codes = {'A', 'B'};
    m.add(font.tag());
    DefineText text;
    text.version = 2;
    text.id = 7;
    text.bounds = Rect::pixels(0, 0, 8, 8);
    swfw::TextRun run;
    run.font_id = 6;
    run.height = 200;
    run.color = Color(0, 0, 0, 255);
    run.x = 0;
    run.y = 160;
    run.glyphs = {{0, 120}, {1, 120}, {0, 120}};
    text.records = {run};
    m.add(text.tag());
    m.add(show_frame());
    return m.bytes();
}

// The shape of the stage of n objects: groups of ten under the root, each a sprite holding a clip-depth
// mask over the next three objects, five shapes and a chain of three nested sprites ending in a shape.
struct Stage {
    Lumo *player = nullptr;
    std::deque<MovieClipDef> clips;
    int objects = 0;

    CharacterDef *definition(uint16_t id, uint32_t kind) {
        return (CharacterDef *)lumo_dictionary_lookup(player, id, kind);
    }
    CharacterDef *clip_def() {
        clips.emplace_back();
        MovieClipDef *c = &clips.back();
        std::memset(c, 0, sizeof *c);
        c->head.kind = LUMO_KIND_MOVIE_CLIP;
        c->head.library_slot = -1;
        c->head.id = (uint16_t)(1000 + clips.size());
        c->frame_count = 1;
        return &c->head;
    }
    DisplayNode *place(DisplayNode *parent, int32_t depth, CharacterDef *definition, float x = 0, float y = 0) {
        objects++;
        DisplayNode *node =
            lumo_create_and_place_dispobj(player, parent, depth, definition, nullptr, nullptr, nullptr, 0, 0, 0, 0);
        node->matrix[4] = x;
        node->matrix[5] = y;
        return node;
    }

    explicit Stage(int n) {
        std::vector<uint8_t> movie = stage_movie();
        player = LumoPlayerCreateFromMemory(movie.data(), movie.size(), nullptr);
        if (player == nullptr) return;
        LumoPlayerSetDisplaySize(player, 640, 480);
        for (int g = 0; objects < n; g++) {
            float gx = (float)(g % 16) * 40.0f, gy = (float)(g / 16 % 12) * 40.0f;
            DisplayNode *group = place(&player->root_node, g + 1, clip_def(), gx, gy);
            DisplayNode *mask = place(group, 1, definition(1, LUMO_KIND_SHAPE));
            mask->clip_depth = 4;
            for (int k = 0; k < 4; k++)
                place(group, 2 + k, definition((uint16_t)(1 + k), LUMO_KIND_SHAPE), (float)(k * 6), (float)(k * 3));
            place(group, 6, definition(7, LUMO_KIND_SIMPLE_TEXT), 4, 20);
            DisplayNode *chain = group;
            for (int d = 0; d < 3; d++) chain = place(chain, d == 0 ? 7 : 1, clip_def());
            place(chain, 1, definition(2, LUMO_KIND_SHAPE), 2, 2);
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
