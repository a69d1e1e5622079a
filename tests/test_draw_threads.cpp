// Players on four threads at once drawing text in an installed font as outlines: the glyph meshes of the
// installed fonts are shared by every player, so each thread finds, builds, uploads and loses (the host
// refuses some of their locks) the same glyphs' buffers as the others. Under ThreadSanitizer this shows any
// access to the shared meshes outside their lock; everywhere it checks that no buffer is drawn after it
// was given back and that every buffer and texture made comes back by shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "draw_contract_support.h"
#include "lumo.h"
#include "swf_blocks.h"
#include "swf_writer.h"
#include "thread_table.h"

namespace {

// A rendering table that every thread may use at once. Handles are blocks that are marked given back,
// never reused, so that a draw with a buffer already given back is seen; the counts are atomic and
// nothing else is shared (a lock here would order the threads and hide what the library shares).
struct StubHandle {
    std::atomic<int32_t> given_back{0};
    std::vector<uint8_t> bytes;
};
std::atomic<int64_t> g_made{0}, g_given_back{0}, g_drawn_after_free{0}, g_bad_frees{0}, g_outline_draws{0};
std::atomic<int64_t> g_lock_calls{0};
thread_local StubHandle *t_building;
std::vector<StubHandle *> *g_all;  // every handle made, freed at the end of the test
std::atomic_flag g_all_busy = ATOMIC_FLAG_INIT;

StubHandle *new_handle(size_t bytes) {
    StubHandle *h = new StubHandle;
    h->bytes.assign(bytes + 1, 0);
    while (g_all_busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    g_all->push_back(h);
    g_all_busy.clear(std::memory_order_release);
    return h;
}
// A free of a handle already given back, or whose slot does not hold it, is counted as bad.
void give_back(void *handle, void *const *slot) {
    StubHandle *h = (StubHandle *)handle;
    if (slot == nullptr || *slot != handle || h->given_back.exchange(1) != 0) g_bad_frees++;
    g_given_back++;
}

void draw(const PixaRenderState *, const PixaMeshData *, PixaVertexBufferHandle buffer, PixaStats *) {
    if (buffer == nullptr) return;
    g_outline_draws++;
    if (((StubHandle *)buffer)->given_back.load() != 0) g_drawn_after_free++;
}
int32_t texture_begin(PixaTextureHandle *, int32_t w, int32_t h, int32_t format, uint32_t, PixaTextureBuild *b,
                      PixaStats *) {
    int32_t bpp = format == 0 ? 4 : 1;
    t_building = new_handle((size_t)w * (size_t)h * (size_t)bpp);
    b->destination = t_building->bytes.data();
    b->rows = h;
    b->stride = w * bpp;
    b->layout = PIXA_LAYOUT_RGBA;
    return 1;
}
PixaTextureHandle texture_end(PixaTextureBuild *, PixaStats *) {
    g_made++;
    return t_building;
}
int32_t buffer_begin(PixaVertexBufferHandle *, int32_t, int32_t vertex_bytes, int32_t index_bytes,
                     PixaVertexBufferBuild *b, PixaStats *) {
    t_building = new_handle((size_t)vertex_bytes + (size_t)index_bytes);
    b->vertices = t_building->bytes.data();
    b->indices = t_building->bytes.data() + vertex_bytes;
    return 1;
}
PixaVertexBufferHandle buffer_end(PixaVertexBufferBuild *b, PixaStats *) {
    g_made++;
    b->buffer_id = 7;
    return t_building;
}
int32_t lock_texture(PixaTextureHandle h, PixaTextureHandle *, PixaStats *) {
    return h != nullptr && ((StubHandle *)h)->given_back.load() == 0;
}
// Every seventh lock of a vertex buffer is refused, as a host that lost it would: the library gives the
// buffer back and makes it again, while other threads may be drawing the same glyph.
int32_t lock_buffer(PixaVertexBufferHandle h, PixaVertexBufferHandle *, PixaStats *) {
    if (h == nullptr || ((StubHandle *)h)->given_back.load() != 0) return 0;
    return g_lock_calls.fetch_add(1) % 7 != 6;
}
void free_texture(PixaTextureHandle h, PixaTextureHandle *slot, PixaStats *) { give_back(h, slot); }
void free_buffer(PixaVertexBufferHandle h, PixaVertexBufferHandle *slot, PixaStats *) { give_back(h, slot); }
void update_region(PixaTextureHandle, PixaTextureHandle *, int32_t, int32_t, int32_t, int32_t, int32_t, const void *,
                   int32_t) {}
void describe_texture(PixaTextureHandle, uint32_t *) {}
void describe_buffer(PixaVertexBufferHandle, uint32_t *) {}
// The shared thread table, with handles of this suite's own for every slot that makes, draws, locks,
// describes or frees one.
PixaFunctions tracking_table() {
    PixaFunctions t = thread_table::table;
    t.DrawIndexedTriangles = draw;
    t.MakeTexture_Begin = texture_begin;
    t.MakeTexture_End = texture_end;
    t.MakeVertexBuffer_Begin = buffer_begin;
    t.MakeVertexBuffer_End = buffer_end;
    t.TryToLockTexture = lock_texture;
    t.TryToLockVertexBuffer = lock_buffer;
    t.FreeTexture = free_texture;
    t.FreeVertexBuffer = free_buffer;
    t.UpdateTexture_Region = update_region;
    t.DescribeTexture = describe_texture;
    t.DescribeVertexBuffer = describe_buffer;
    return t;
}
const PixaFunctions k_table = tracking_table();

// Text fields in "Arial" at sizes beyond the glyph cache's, so that every glyph is an outline mesh.
swfw::Bytes text_movie() {
    using namespace swfw;
    Movie m;
    m.frame = Rect::twips(0, 0, 400 * 20, 300 * 20);
    m.add(contract::arial_font());
    const char *lines[] = {"Threads draw glyphs", "shared by every player", "0123456789 ABCDEFGHIJ"};
    for (uint16_t i = 0; i < 3; i++) {
        m.add(contract::arial_field((uint16_t)(1 + i), 24 + 14 * i, 400, 90, lines[i]).tag());
        m.add(PlaceObject((uint16_t)(1 + i), (uint16_t)(1 + i), Matrix::translate(0, twips(10 + 95 * i))).tag());
    }
    m.add(show_frame());
    return m.bytes();
}

struct PlayerRun {
    int32_t frames_drawn = 0;
    int32_t valid = 0;
};

// One thread's player: its own display size (so its glyphs come in sizes of its own as well as the others'),
// frame after frame.
void play(const swfw::Bytes *movie, int32_t width, int32_t frames, const std::atomic<bool> *go, PlayerRun *run) {
    while (!go->load(std::memory_order_acquire)) std::this_thread::yield();
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *player = LumoPlayerCreateFromMemory(movie->data(), movie->size(), &config);
    if (player == nullptr) return;
    LumoPlayerDebugSetTime(player, 1.0);
    LumoPlayerInitializeAndTickRS(player);
    for (int32_t frame = 0; frame < frames; frame++) {
        // Three display sizes in turn: draws of each size class meet draws of the others.
        int32_t w = width + 40 * (frame % 3);
        LumoPlayerSetDisplaySize(player, w, w * 3 / 4);
        LumoPlayerDraw(player);
        run->frames_drawn++;
    }
    run->valid = LumoPlayerGetValid(player);
    LumoPlayerDestroy(player);
}

}  // namespace

TEST(DrawThreads, PlayersOnFourThreadsShareTheInstalledFontsGlyphMeshesAndEveryHandleComesBack) {
    swfw::Bytes font = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty()) << "fonts-dejavu-core is needed";
    std::vector<StubHandle *> all;
    g_all = &all;
    LumoInit(nullptr);
    LumoSetPixa(&k_table);
    LumoFontInstallTruetypeUTF8(font.data(), 0, "Arial", -1, 0);
    swfw::Bytes movie = text_movie();

    const int32_t frames = 30;
    std::atomic<bool> go(false);
    std::vector<PlayerRun> runs(4);
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 4; i++) threads.emplace_back(play, &movie, 300 + 30 * i, frames, &go, &runs[i]);
    go.store(true, std::memory_order_release);
    for (std::thread &thread : threads) thread.join();
    int64_t made_before_shutdown = g_made.load();
    LumoShutdown();

    for (const PlayerRun &run : runs) {
        EXPECT_EQ(run.frames_drawn, frames);
        EXPECT_EQ(run.valid, 1);
    }
    EXPECT_GT(g_outline_draws.load(), 1000);
    EXPECT_GT(made_before_shutdown, 100);
    EXPECT_EQ(g_drawn_after_free.load(), 0);
    EXPECT_EQ(g_bad_frees.load(), 0);
    EXPECT_EQ(g_given_back.load(), g_made.load()) << "every buffer and texture made comes back by shutdown";
    for (StubHandle *h : all) delete h;
    g_all = nullptr;
}
