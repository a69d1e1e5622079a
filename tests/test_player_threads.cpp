// Players on several threads at once, one player per thread as the header allows: each thread creates its
// own player of a script movie with text and drawing, ticks it, draws it and destroys it while the others
// do the same. Under ThreadSanitizer this shows any process-wide state that players write as they run
// (constants, hooks, counters, the caret blink); everywhere it checks that each movie still plays as alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumo.h"
#include "swf_blocks.h"

namespace {

// A rendering table that every thread may use at once: textures and vertex buffers are blocks of their
// own, what is being built and what was drawn is kept per thread, and nothing is shared (a lock here would
// order the threads' work and hide from the sanitizer what the library shares).
struct ThreadDrawing {
    int64_t triangles = 0;
    int64_t textures_made = 0;
    int64_t frames = 0;
};
thread_local ThreadDrawing t_drawing;

struct StubTexture {
    int32_t width, height, bytes_per_texel;
    std::vector<uint8_t> texels;
};
struct StubBuffer {
    std::vector<uint8_t> bytes;
};
thread_local StubTexture *t_building_texture;
thread_local StubBuffer *t_building_buffer;

void stub_info(PixaInfo *info) {
    info->mask_bits = 0;
    info->antialias_ids = 255;
    info->offscreen_allowed = 0;
}
void stub_view_size(int32_t, int32_t, float, float) {}
void stub_start_tile(int32_t, int32_t, int32_t, int32_t, int32_t, PixaStats *) { t_drawing.frames++; }
void stub_end_tile(PixaStats *) {}
void stub_antialias_texture(int32_t, const uint8_t *) {}
void stub_clear_mask_bits(uint32_t) {}
void stub_clear_antialias_ids(void) {}
void stub_filter_quad(PixaRenderState *, int32_t, int32_t, int32_t, int32_t, PixaStats *) {}
void stub_draw(const PixaRenderState *, const PixaMeshData *mesh, PixaVertexBufferHandle, PixaStats *) {
    t_drawing.triangles += mesh->index_count / 3;
}
int32_t stub_texture_begin(PixaTextureHandle *, int32_t width, int32_t height, int32_t format, uint32_t,
                           PixaTextureBuild *build, PixaStats *) {
    if (width <= 0 || height <= 0 || (format != 0 && format != 1)) return 0;
    StubTexture *tex = new StubTexture{width, height, format == 0 ? 4 : 1, {}};
    tex->texels.assign((size_t)width * (size_t)height * (size_t)tex->bytes_per_texel, 0);
    build->destination = tex->texels.data();
    build->rows = height;
    build->stride = width * tex->bytes_per_texel;
    build->layout = PIXA_LAYOUT_RGBA;
    t_building_texture = tex;
    return 1;
}
void stub_texture_more(PixaTextureBuild *build) {
    build->destination = nullptr;  // Begin handed out every row
    build->rows = 0;
}
PixaTextureHandle stub_texture_end(PixaTextureBuild *, PixaStats *) {
    StubTexture *tex = t_building_texture;
    t_building_texture = nullptr;
    t_drawing.textures_made++;
    return tex;
}
int32_t stub_buffer_begin(PixaVertexBufferHandle *, int32_t, int32_t vertex_bytes, int32_t index_bytes,
                          PixaVertexBufferBuild *build, PixaStats *) {
    StubBuffer *vb = new StubBuffer;
    vb->bytes.assign((size_t)vertex_bytes + (size_t)index_bytes + 1, 0);
    build->vertices = vb->bytes.data();
    build->indices = vb->bytes.data() + vertex_bytes;
    t_building_buffer = vb;
    return 1;
}
void stub_unused(void) {}
PixaVertexBufferHandle stub_buffer_end(PixaVertexBufferBuild *build, PixaStats *) {
    StubBuffer *vb = t_building_buffer;
    t_building_buffer = nullptr;
    build->buffer_id = 0;
    return vb;
}
int32_t stub_lock_texture(PixaTextureHandle handle, PixaTextureHandle *, PixaStats *) { return handle != nullptr; }
int32_t stub_lock_buffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *, PixaStats *) {
    return handle != nullptr;
}
void stub_unlock(PixaStats *) {}
void stub_free_texture(PixaTextureHandle handle, PixaTextureHandle *, PixaStats *) {
    delete (StubTexture *)handle;
}
void stub_free_buffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *, PixaStats *) {
    delete (StubBuffer *)handle;
}
void stub_update_begin(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
void stub_update_region(PixaTextureHandle handle, PixaTextureHandle *, int32_t x, int32_t y, int32_t stride,
                        int32_t width, int32_t height, const void *pixels, int32_t format) {
    StubTexture *tex = (StubTexture *)handle;
    if (tex == nullptr || format != 1 || tex->bytes_per_texel != 1 || x < 0 || y < 0 || x + width > tex->width ||
        y + height > tex->height)
        return;
    for (int32_t row = 0; row < height; row++)
        memcpy(&tex->texels[(size_t)(y + row) * (size_t)tex->width + (size_t)x],
               (const uint8_t *)pixels + (size_t)row * (size_t)stride, (size_t)width);
}
void stub_update_end(PixaTextureHandle, PixaTextureHandle *, PixaStats *) {}
int32_t stub_start_target(const int32_t *, int32_t, uint32_t, int32_t, PixaStats *) { return 0; }
PixaTextureHandle stub_end_target(PixaStats *) { return nullptr; }
void stub_describe_texture(PixaTextureHandle handle, uint32_t *description) {
    const StubTexture *tex = (const StubTexture *)handle;
    description[0] = (uint32_t)tex->width;
    description[1] = (uint32_t)tex->height;
    description[2] = (uint32_t)tex->texels.size();
}
void stub_describe_buffer(PixaVertexBufferHandle handle, uint32_t *description) {
    description[0] = (uint32_t)((const StubBuffer *)handle)->bytes.size();
}
void stub_wrap(void *, void *, PixaTextureHandle *) {}
void stub_begin_rendering(void) {}
void stub_end_rendering(void) {}
PixaTextureHandle stub_resource_texture(const void *, uint32_t, const void *) { return nullptr; }
void stub_free_resource_texture(PixaTextureHandle) {}

const PixaFunctions k_stub_table = {
    stub_info,          stub_view_size,        stub_start_tile,      stub_end_tile,
    stub_antialias_texture, stub_clear_mask_bits, stub_clear_antialias_ids, stub_filter_quad,
    stub_draw,          stub_texture_begin,    stub_texture_more,    stub_texture_end,
    stub_buffer_begin,  stub_unused,           stub_buffer_end,      stub_lock_texture,
    stub_lock_buffer,   stub_unlock,           stub_free_texture,    stub_free_buffer,
    stub_update_begin,  stub_update_region,    stub_update_end,      stub_start_target,
    stub_end_target,    stub_describe_texture, stub_describe_buffer, stub_wrap,
    nullptr,            nullptr,               stub_begin_rendering, stub_end_rendering,
    stub_resource_texture, stub_free_resource_texture, nullptr};

// Trace output goes to the calling thread's own text; reports are rare and collected under a lock.
thread_local std::string *t_trace;
std::mutex g_reports_lock;
std::vector<std::string> g_reports;

void on_trace(void *, Lumo *, const char *text, int32_t bytes) {
    if (t_trace != nullptr) t_trace->append(text, (size_t)bytes).push_back('\n');
}
void on_warning(void *, Lumo *, LumoResult code, const char *text) {
    std::lock_guard<std::mutex> hold(g_reports_lock);
    g_reports.push_back(std::to_string((int)code) + " " + text);
}

struct MovieRun {
    std::string name;
    swf_blocks::Bytes swf;
    std::string first_line;  // what the movie traces first
    // Filled by the thread:
    std::string trace;
    ThreadDrawing drawing;
    int32_t started = 0, focused = 0;
};

// One thread's work: rounds of create, start, focus the first focusable object (an input field shows its
// caret, which reads the shared blink), tick and draw, destroy.
void play(MovieRun *run, const std::atomic<bool> *go, int32_t rounds, int32_t frames) {
    t_trace = &run->trace;
    while (!go->load(std::memory_order_acquire)) std::this_thread::yield();
    for (int32_t round = 0; round < rounds; round++) {
        LumoPlayerConfig config;
        memset(&config, 0, sizeof config);
        Lumo *player = LumoPlayerCreateFromMemory(run->swf.data(), run->swf.size(), &config);
        if (player == nullptr) break;
        double now = 1.0;
        LumoPlayerDebugSetTime(player, now);
        if (LumoPlayerInitializeAndTickRS(player) == 0) run->started++;
        LumoPlayerSetDisplaySize(player, 400, 300);
        LumoFocusableObject objects[8];
        int32_t count = 0;
        void *focus = nullptr;
        LumoPlayerGetFocusableObjects(player, &focus, objects, 8, &count);
        if (count > 0) {
            LumoPlayerSetFocusRS(player, objects[0].object, 0);
            run->focused++;
        }
        for (int32_t frame = 0; frame < frames; frame++) {
            now += 0.05;
            LumoPlayerDebugSetTime(player, now);
            LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
            LumoPlayerTickRS(player);
            LumoPlayerDraw(player);
        }
        LumoPlayerDestroy(player);
    }
    run->drawing = t_drawing;
    t_trace = nullptr;
}

}  // namespace

TEST(PlayerThreads, ScriptMoviesWithTextAndDrawingPlayOnThreadsOfTheirOwnAtOnce) {
    // Two players of the text movie, so that two glyph scans of a frame meet, and one of the drawing movie.
    std::vector<MovieRun> runs(3);
    for (int32_t i : {0, 2}) {
        runs[i].name = "host_input";  // a drawn square and an input text field
        runs[i].first_line = "host input ready";
    }
    runs[1].name = "graphics";  // fills, a bitmap, a glow, an enterFrame listener
    runs[1].first_line = "drawn";
    for (MovieRun &run : runs) {
        run.swf = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/" + run.name + ".swf");
        if (run.swf.empty()) GTEST_SKIP() << "the script movies were not built (haxe missing)";
    }
    swf_blocks::Bytes font = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty()) << "fonts-dejavu-core is needed";

    LumoInit(nullptr);
    g_reports.clear();
    LumoSetWarningCallback(on_warning, nullptr);
    LumoSetTraceCallbackUTF8(on_trace, nullptr);
    LumoSetPixa(&k_stub_table);
    // Text fields ask for the default format's font, which is shared by every player, and so is the host's
    // buffer for the glyph scan of each frame.
    LumoFontInstallTruetypeUTF8(font.data(), 0, "Times New Roman", -1, 0);
    std::vector<uint8_t> scan_buffer(2000 * 24);
    LumoSetFontCachingCalculationBuffer(2000, scan_buffer.data(), (int32_t)scan_buffer.size());

    const int32_t rounds = 4, frames = 20;
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (MovieRun &run : runs) threads.emplace_back(play, &run, &go, rounds, frames);
    go.store(true, std::memory_order_release);
    for (std::thread &thread : threads) thread.join();
    LumoSetFontCachingCalculationBuffer(2000, nullptr, 0);
    LumoShutdown();

    EXPECT_EQ(g_reports, std::vector<std::string>{});
    for (const MovieRun &run : runs) {
        SCOPED_TRACE(run.name);
        EXPECT_EQ(run.started, rounds);
        // Every round prints the movie's first line and draws frames with triangles.
        size_t seen = 0;
        for (size_t at = run.trace.find(run.first_line); at != std::string::npos;
             at = run.trace.find(run.first_line, at + 1))
            seen++;
        EXPECT_EQ(seen, (size_t)rounds) << run.trace;
        EXPECT_GE(run.drawing.frames, rounds * frames);
        EXPECT_GT(run.drawing.triangles, 0);
    }
    for (int32_t i : {0, 2}) {
        EXPECT_EQ(runs[i].focused, rounds);  // the input field took the focus
        EXPECT_GT(runs[i].drawing.textures_made, 0);  // the glyph cache of its text
    }
}
