// The rendering table's contract over whole movies (the demo, the script movies and a movie of every kind
// of texture and buffer). States, through the recording back end with the stack filled with a pattern
// before every frame: no field of a state the host receives holds the pattern. Handles, through the
// software rasteriser behind a host that refuses locks of textures and vertex buffers it says it lost and
// vertex buffers and textures it will not make (refused at Begin, or null from End): such refusals in the
// first five frames leave the tenth frame as it is without them, every handle the host made comes back
// exactly once by shutdown, and every free comes with a slot that holds the handle being freed. A host
// that loses every vertex buffer it is asked to lock (recorded, and drawn by the rasteriser, which skips
// lost handles) never sees a lost handle drawn or asked about again, and gets the pictures of a host that
// loses none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "counting_allocator.h"
#include "draw_contract_support.h"
#include "lumo_heap.h"
#include "lumo_player.h"
#include "software_support.h"
#include "swf_draw.h"
#include "swf_blocks.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

const int W = 240, H = 180;

// A movie of every kind of texture and vertex buffer: gradient and bitmap fills, a Bitmap, filters and a
// blend mode (targets and filter results), a morph, and device text small (the glyph cache) and large
// (the installed font's glyph meshes).
Bytes every_kind_movie() {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(set_background_color(Color(255, 255, 255)));
    std::vector<uint32_t> checker(8 * 8);
    for (int i = 0; i < 64; i++) checker[i] = (i + i / 8) % 2 ? 0xFFE03020u : 0xFF2040E0u;
    m.add(DefineBitsLossless::argb(1, 10, 8, 8, checker).tag());
    Gradient g;
    g.stops = {{0, Color(255, 200, 0), 0, Color()}, {255, Color(0, 60, 200), 0, Color()}};
    Shape gradient;
    gradient.fills = {Fill::linear(Matrix::scale(0.003, 0.003, twips(40), twips(30)), g),
                      Fill::bitmap(10, Matrix::scale(80, 80, twips(90), twips(10)), fill::RepeatingBitmap)};
    gradient.rectangle(twips(10), twips(10), twips(70), twips(50), 0, 1);
    gradient.rectangle(twips(90), twips(10), twips(140), twips(50), 0, 2);
    m.add(DefineShape(3, 1, Rect::pixels(10, 10, 140, 50), gradient).tag());
    DefineMorphShape morph;
    morph.id = 2;
    morph.start_bounds = Rect::pixels(150, 10, 190, 50);
    morph.end_bounds = Rect::pixels(150, 10, 190, 50);
    morph.fills = {Fill::morph_solid(Color(220, 0, 0), Color(0, 0, 220))};
    morph.start_edges.change(StyleChange().move_to(twips(150), twips(10)).set_fill0(1));
    morph.start_edges.line(twips(40), 0).line(0, twips(40)).line(-twips(40), 0).line(0, -twips(40));
    morph.end_edges.change(StyleChange().move_to(twips(170), twips(10)));
    morph.end_edges.line(twips(20), twips(40)).line(-twips(20), 0).line(-twips(20), 0).line(twips(20), -twips(40));
    m.add(morph.tag());
    m.add(contract::arial_font());
    for (uint16_t id : {3, 4}) m.add(contract::arial_field(id, id == 3 ? 12 : 36, 220, 50, "Handles come back").tag());
    m.add(PlaceObject(1, 1).tag());
    PlaceObject2 half;
    half.depth = 2;
    half.id = 2;
    half.ratio = 32768;
    m.add(half.tag());
    PlaceObject3 bitmap;
    bitmap.depth = 3;
    bitmap.id = 10;
    bitmap.matrix = Matrix::scale(3, 3, twips(200), twips(10));
    bitmap.blend_mode = 3;  // multiply
    m.add(bitmap.tag());
    PlaceObject3 small;
    small.depth = 4;
    small.id = 3;
    small.matrix = Matrix::translate(twips(10), twips(60));
    small.filters = std::vector<Filter>{Filter::glow(Color(255, 200, 0, 255), 4, 4, 2),
                                        Filter::drop_shadow(Color(0, 0, 0, 160), 3, 3, 0.7, 4, 1)};
    m.add(small.tag());
    m.add(PlaceObject(3, 5, Matrix::translate(twips(10), twips(100))).tag());
    m.add(show_frame()).add(show_frame());
    return m.bytes();
}

// The movies: the one of every kind, the demo, and the script movies when they were built.
std::vector<std::pair<std::string, Bytes>> movies() {
    std::vector<std::pair<std::string, Bytes>> out = {{"every kind", every_kind_movie()}};
    for (const std::string &path : contract::movie_paths(LUMO_DEMO_MOVIE, LUMO_MOVIE_DIR))
        out.push_back({path, swf_blocks::read_file(path)});
    return out;
}

// ---- states ----

const uint8_t k_pattern = 0xA7;

// Fills the stack below the caller with the pattern: the frames of the next call lie over it, so that a
// field the library leaves unset holds the pattern.
__attribute__((noinline)) void fill_stack_with_pattern() {
    volatile uint8_t block[256 * 1024];
    for (size_t i = 0; i < sizeof block; i++) block[i] = k_pattern;
}

// Where a recorded state (with what it points to) holds four pattern bytes in a row: the field's offset,
// -1 for none.
long pattern_at(const RecordedState &r) {
    auto holds = [](const void *bytes, size_t size) -> long {
        const uint8_t *b = (const uint8_t *)bytes;
        for (size_t i = 0; i + 4 <= size; i++)
            if (b[i] == k_pattern && b[i + 1] == k_pattern && b[i + 2] == k_pattern && b[i + 3] == k_pattern)
                return (long)i;
        return -1;
    };
    long at = holds(&r.state, sizeof r.state);
    if (at >= 0) return at;
    if (holds(r.color_offsets.data(), r.color_offsets.size() * 2) >= 0) return offsetof(PixaRenderState, color_offsets);
    if (holds(r.mesh_transform.data(), r.mesh_transform.size() * 4) >= 0) return offsetof(PixaRenderState, mesh_transform);
    if (holds(r.world_matrix.data(), r.world_matrix.size() * 4) >= 0) return offsetof(PixaRenderState, world_matrix);
    return -1;
}

struct States : PlayerFixture {
    std::unique_ptr<RecordingBackend> rec;
    std::vector<uint8_t> sans = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    void SetUp() override {
        PlayerFixture::SetUp();
        rec.reset(new RecordingBackend());
        rec->set_renderer_info(0, 8);    // mask bits
        rec->set_renderer_info(1, 255);  // anti-alias ids
        LumoSetPixa(RecordingBackend::table());
        contract::install_faces(sans);
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        rec.reset();
    }
};

TEST_F(States, NoFieldOfAStateTheHostReceivesIsLeftUnset) {
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    size_t states = 0;
    std::vector<std::string> unset;
    for (const auto &movie : movies()) {
        Lumo *p = create(movie.second);
        if (p == nullptr) continue;
        double now = 1.0;
        SoftwareFixture::start(p, 0, W, H);
        for (int frame = 0; frame < 3 && LumoPlayerGetValid(p); frame++) {
            rec->clear();
            fill_stack_with_pattern();
            LumoPlayerDraw(p);
            for (const RecordedCall &call : rec->calls()) {
                if (!call.has_state) continue;
                states++;
                long at = pattern_at(call.state);
                if (at >= 0 && unset.size() < 20)
                    unset.push_back(movie.first + ": " + call.name + " at byte " + std::to_string(at));
            }
            SoftwareFixture::tick(p, &now);
        }
        destroy(p);
    }
    EXPECT_GT(states, 100u);
    EXPECT_EQ(unset, std::vector<std::string>{});
}

// ---- lost vertex buffers ----

// A host that answers every vertex-buffer lock 0: each buffer it is asked about is lost from then on. No
// draw names a lost buffer, none is asked about again, and each comes back once (by the player's
// destruction at the latest).
TEST_F(States, ABufferTheHostSaysItLostIsNeitherDrawnNorAskedAboutAgain) {
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    rec->lose_vertex_buffers = true;
    size_t lost_total = 0;
    for (const auto &movie : movies()) {
        SCOPED_TRACE(movie.first);
        rec->clear();
        Lumo *p = create(movie.second);
        if (p == nullptr) continue;
        double now = 1.0;
        SoftwareFixture::start(p, 0, W, H);
        for (int frame = 0; frame < 3 && LumoPlayerGetValid(p); frame++) {
            LumoPlayerDraw(p);
            SoftwareFixture::tick(p, &now);
        }
        destroy(p);
        std::set<const void *> lost, freed;
        long drawn_lost = 0, asked_again = 0;
        for (const RecordedCall &call : rec->calls()) {
            if (call.slot == PIXA_SLOT_TRY_TO_LOCK_VERTEX_BUFFER) {
                if (lost.count(call.p(0))) asked_again++;
                if (call.result == 0) lost.insert(call.p(0));
            } else if (call.slot == PIXA_SLOT_DRAW_INDEXED_TRIANGLES && call.p(2) != nullptr) {
                drawn_lost += lost.count(call.p(2)) != 0;
            } else if (call.slot == PIXA_SLOT_FREE_VERTEX_BUFFER) {
                EXPECT_TRUE(freed.insert(call.p(0)).second) << "a buffer given back twice";
            }
        }
        EXPECT_EQ(drawn_lost, 0) << "draws naming a lost buffer";
        EXPECT_EQ(asked_again, 0) << "locks asked of a lost buffer";
        for (const void *handle : lost) EXPECT_EQ(freed.count(handle), 1u) << "a lost buffer never given back";
        lost_total += lost.size();
    }
    EXPECT_GT(lost_total, 30u);
}

// ---- handles ----

// The host: the software rasteriser's slots, with refusals on request and a ledger of the handles it
// made and was given back.
struct RefusingHost {
    bool refuse_locks = false, refuse_buffers = false, refuse_textures = false, null_textures = false;
    // Every vertex-buffer lock answers 0 and the buffer is dropped as a host that lost it would: the
    // rasteriser then skips a draw naming it. Draws and locks of lost buffers are counted.
    bool lose_buffers = false;
    std::set<void *> lost;
    long lost_drawn = 0, lost_asked = 0;
    std::set<void *> textures, buffers;  // made and not yet given back
    size_t made = 0;
    std::vector<std::string> problems;   // frees of handles it does not hold, slots not holding them
};
RefusingHost g_host;
const PixaFunctions *g_base = nullptr;

std::string hex(const void *p) {
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

void made(std::set<void *> *ledger, void *handle) {
    if (handle == nullptr) return;
    if (!ledger->insert(handle).second) g_host.problems.push_back("made twice " + hex(handle));
    g_host.made++;
}
void given_back(std::set<void *> *ledger, void *handle, void *const *slot, const char *what) {
    if (slot == nullptr || *slot != handle)
        g_host.problems.push_back(std::string(what) + " of " + hex(handle) + " with a slot holding " +
                                  (slot == nullptr ? "nothing" : hex(*slot)));
    if (ledger->erase(handle) == 0) g_host.problems.push_back(std::string(what) + " of unknown " + hex(handle));
}

int32_t lock_texture(PixaTextureHandle h, PixaTextureHandle *slot, PixaStats *s) {
    return g_host.refuse_locks ? 0 : g_base->TryToLockTexture(h, slot, s);
}
int32_t lock_buffer(PixaVertexBufferHandle h, PixaVertexBufferHandle *slot, PixaStats *s) {
    g_host.lost_asked += g_host.lost.count(h) != 0;
    if (g_host.lose_buffers) {
        g_host.lost.insert(h);
        SoftwareBackend::current()->drop_vertex_buffer(h);
        return 0;
    }
    return g_host.refuse_locks ? 0 : g_base->TryToLockVertexBuffer(h, slot, s);
}
void draw_triangles(const PixaRenderState *state, const PixaMeshData *mesh, PixaVertexBufferHandle buffer,
                    PixaStats *s) {
    g_host.lost_drawn += buffer != nullptr && g_host.lost.count(buffer) != 0;
    g_base->DrawIndexedTriangles(state, mesh, buffer, s);
}
int32_t texture_begin(PixaTextureHandle *slot, int32_t w, int32_t h, int32_t format, uint32_t flags,
                      PixaTextureBuild *build, PixaStats *s) {
    return g_host.refuse_textures ? 0 : g_base->MakeTexture_Begin(slot, w, h, format, flags, build, s);
}
PixaTextureHandle texture_end(PixaTextureBuild *build, PixaStats *s) {
    PixaTextureHandle h = g_base->MakeTexture_End(build, s);
    if (g_host.null_textures && h != nullptr) {
        PixaStats ignored;
        g_base->FreeTexture(h, &h, &ignored);
        return nullptr;
    }
    made(&g_host.textures, h);
    return h;
}
int32_t buffer_begin(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes, int32_t index_bytes,
                     PixaVertexBufferBuild *build, PixaStats *s) {
    return g_host.refuse_buffers ? 0 : g_base->MakeVertexBuffer_Begin(slot, format, vertex_bytes, index_bytes, build, s);
}
PixaVertexBufferHandle buffer_end(PixaVertexBufferBuild *build, PixaStats *s) {
    PixaVertexBufferHandle h = g_base->MakeVertexBuffer_End(build, s);
    made(&g_host.buffers, h);
    return h;
}
PixaTextureHandle end_target(PixaStats *s) {
    PixaTextureHandle h = g_base->EndTextureDrawBuffer(s);
    made(&g_host.textures, h);
    return h;
}
void filter_quad(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixaStats *s) {
    PixaTextureHandle before = state->texture;
    g_base->FilterQuad(state, x0, y0, x1, y1, s);
    if (state->texture != before) made(&g_host.textures, state->texture);  // a filter's result
}
void free_texture(PixaTextureHandle h, PixaTextureHandle *slot, PixaStats *s) {
    given_back(&g_host.textures, h, slot, "FreeTexture");
    g_base->FreeTexture(h, slot, s);
}
void free_buffer(PixaVertexBufferHandle h, PixaVertexBufferHandle *slot, PixaStats *s) {
    given_back(&g_host.buffers, h, slot, "FreeVertexBuffer");
    g_base->FreeVertexBuffer(h, slot, s);
}

PixaFunctions refusing_table(const PixaFunctions *base) {
    g_base = base;
    PixaFunctions t = *base;
    t.TryToLockTexture = lock_texture;
    t.TryToLockVertexBuffer = lock_buffer;
    t.DrawIndexedTriangles = draw_triangles;
    t.MakeTexture_Begin = texture_begin;
    t.MakeTexture_End = texture_end;
    t.MakeVertexBuffer_Begin = buffer_begin;
    t.MakeVertexBuffer_End = buffer_end;
    t.EndTextureDrawBuffer = end_target;
    t.FilterQuad = filter_quad;
    t.FreeTexture = free_texture;
    t.FreeVertexBuffer = free_buffer;
    return t;
}

// What the host refuses in frame 1 to 5: locks, then buffers and textures at Begin, then textures at
// End, then all of them.
void refusals_of_frame(int frame) {
    g_host.refuse_locks = frame == 1 || frame == 2 || frame == 5;
    g_host.refuse_buffers = frame == 3 || frame == 5;
    g_host.refuse_textures = frame == 3;
    g_host.null_textures = frame == 4 || frame == 5;
}

struct Handles : SoftwareFixture {
    PixaFunctions table;
    std::vector<uint8_t> sans = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    void SetUp() override {
        SoftwareFixture::SetUp();
        g_host = RefusingHost();
        table = refusing_table(SoftwareBackend::table());
        LumoSetPixa(&table);
        contract::install_faces(sans);
    }
    // The movie's tenth frame, with or without the refusals in frames 1 to 5; empty when it does not play.
    std::vector<uint8_t> tenth_frame(const Bytes &movie, bool refusing) {
        Lumo *p = create(movie);
        if (p == nullptr) return {};
        start(p, 0, W, H);
        sw->set_player(p);
        std::vector<uint8_t> pixels;
        double now = 1.0;
        for (int frame = 1; frame <= 10 && LumoPlayerGetValid(p); frame++) {
            refusals_of_frame(refusing ? frame : 0);
            LumoPlayerDraw(p);
            refusals_of_frame(0);
            if (frame == 10) pixels.assign(sw->pixels(), sw->pixels() + (size_t)W * H * 4);
            tick(p, &now);
        }
        destroy(p);
        return pixels;
    }
};

TEST_F(Handles, RefusalsInTheFirstFramesLeaveNoTraceByTheTenthAndEveryHandleComesBack) {
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    int compared = 0;
    for (const auto &movie : movies()) {
        SCOPED_TRACE(movie.first);
        std::vector<uint8_t> undisturbed = tenth_frame(movie.second, false);
        std::vector<uint8_t> refused = tenth_frame(movie.second, true);
        if (undisturbed.empty()) continue;
        // A mesh whose buffer was lost is made again under the matrix its cache entry was first built
        // under, so even a shape that moves is drawn as it was.
        ASSERT_EQ(refused.size(), undisturbed.size());
        long differ = 0;
        for (size_t i = 0; i < undisturbed.size(); i++) differ += undisturbed[i] != refused[i];
        EXPECT_EQ(differ, 0) << "pixels differ in the tenth frame";
        compared++;
    }
    EXPECT_GE(compared, 20);
    // The players are gone; the installed fonts' glyph meshes come back at shutdown, with the table still
    // installed.
    EXPECT_GT(g_host.made, 0u);
    EXPECT_EQ(lumo_deferred_free_nodes_reserved(), g_host.textures.size() + g_host.buffers.size())
        << "one node held for the free of each handle still out";
    LumoShutdown();
    EXPECT_EQ(g_host.textures.size(), 0u);
    EXPECT_EQ(g_host.buffers.size(), 0u);
    EXPECT_EQ(g_host.problems, std::vector<std::string>{});
    EXPECT_EQ(sw->live_textures(), 0u);
    EXPECT_EQ(sw->live_vertex_buffers(), 0u);
}

// The frames of the demo, the filter movie of every kind and the script movies drawn by a host that loses
// every vertex buffer it is asked to lock are the frames drawn with none lost: each lost buffer is made
// again (or its mesh drawn from memory) before the draw that needs it.
TEST_F(Handles, FramesDrawnWhileTheHostLosesEveryBufferAreTheFramesWithNoneLost) {
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    int compared = 0;
    for (const auto &movie : movies()) {
        SCOPED_TRACE(movie.first);
        std::vector<std::vector<uint8_t>> frames[2];
        for (int losing = 0; losing < 2; losing++) {
            g_host.lose_buffers = losing != 0;
            Lumo *p = create(movie.second);
            if (p == nullptr) break;
            start(p, 0, W, H);
            sw->set_player(p);
            double now = 1.0;
            for (int frame = 1; frame <= 4 && LumoPlayerGetValid(p); frame++) {
                LumoPlayerDraw(p);
                frames[losing].emplace_back(sw->pixels(), sw->pixels() + (size_t)W * H * 4);
                tick(p, &now);
            }
            destroy(p);
            g_host.lose_buffers = false;
        }
        if (frames[0].empty()) continue;
        ASSERT_EQ(frames[1].size(), frames[0].size());
        for (size_t f = 0; f < frames[0].size(); f++) {
            long differ = 0;
            for (size_t i = 0; i < frames[0][f].size(); i++) differ += frames[0][f][i] != frames[1][f][i];
            EXPECT_EQ(differ, 0) << "bytes differ in frame " << f + 1;
        }
        compared++;
    }
    EXPECT_GE(compared, 20);
    EXPECT_GT(g_host.lost.size(), 30u);
    EXPECT_EQ(g_host.lost_drawn, 0) << "draws naming a lost buffer";
    EXPECT_EQ(g_host.lost_asked, 0) << "locks asked of a lost buffer";
    EXPECT_EQ(g_host.problems, std::vector<std::string>{});
}

// A script that draws its gradients again every frame (tests/movies/gradient_strokes: a stroke with a
// linear gradient, a radial gradient stroke around a gradient fill, a gradient fill) holds the same
// textures after 1, 10 and 40 frames: each redraw gives back the ramps of the drawing it clears. The
// player's destruction gives back the rest, each once.
TEST_F(Handles, GradientsThatAScriptDrawsAgainEveryFrameGiveTheirTexturesBack) {
    Bytes movie = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/gradient_strokes.swf");
    ASSERT_FALSE(movie.empty()) << "the gradient_strokes movie was not built";
    Lumo *p = create(movie);
    ASSERT_NE(p, nullptr);
    start(p, 0, W, H);
    sw->set_player(p);
    double now = 1.0;
    size_t first = 0;
    for (int frame = 1; frame <= 40; frame++) {
        tick(p, &now);
        LumoPlayerDraw(p);
        if (frame == 1) first = g_host.textures.size();
        if (frame == 10 || frame == 40) EXPECT_EQ(g_host.textures.size(), first) << "textures held after " << frame << " frames";
    }
    EXPECT_EQ(first, 4u) << "one ramp for each of the two strokes and the two fills";
    EXPECT_TRUE(LumoPlayerGetValid(p));
    destroy(p);
    EXPECT_EQ(g_host.textures.size(), 0u) << "textures not given back by the destruction";
    EXPECT_EQ(g_host.problems, std::vector<std::string>{});
}

// A host that refuses textures: the ramps of gradient strokes are asked for before the strokes are built
// and not again while the stroke builder holds the scratch stack, so the strokes are drawn without them
// and nothing is reported.
TEST_F(Handles, GradientStrokesWhoseRampsTheHostRefusesReportNothing) {
    Bytes movie = swf_blocks::read_file(std::string(LUMO_MOVIE_DIR) + "/gradient_strokes.swf");
    ASSERT_FALSE(movie.empty()) << "the gradient_strokes movie was not built";
    Lumo *p = create(movie);
    ASSERT_NE(p, nullptr);
    start(p, 0, W, H);
    sw->set_player(p);
    g_host.refuse_textures = true;
    double now = 1.0;
    for (int frame = 1; frame <= 3; frame++) {
        tick(p, &now);
        LumoPlayerDraw(p);
    }
    EXPECT_EQ(errors(), std::vector<std::string>{});
    EXPECT_TRUE(LumoPlayerGetValid(p));
    g_host.refuse_textures = false;
    destroy(p);
    EXPECT_EQ(g_host.textures.size(), 0u);
}

// A global heap that cannot grow: the allocator given to LumoInit refuses every request after its first
// ones, and what the heap still holds is taken but for a little room (none, or room for 8 or 32 nodes of
// the free queue), so that some handles are made before the heap runs dry and the rest after. Each
// movie is drawn and ticked for ten frames by a player whose own heap never refuses. Every handle the host
// made comes back exactly once by the destruction, the installed fonts' flush and shutdown, and no node is
// left held for a handle that is gone.
TEST_F(Handles, AGlobalHeapThatCannotGrowLosesNoHandle) {
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    for (size_t room : {0, 8, 32}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " nodes");
        g_host = RefusingHost();
        CountingAllocator global, heaps;
        LumoShutdown();
        LumoInit(global.table());
        LumoSetPixa(&table);
        contract::install_faces(sans);
        global.fail_from(1);
        // What the heap can still give, taken in blocks of the size of a queue's node, of which the room is
        // given back.
        std::vector<void *> taken;
        while (void *block = lumo_global_alloc(24)) taken.push_back(block);
        ASSERT_GE(taken.size(), room);
        for (size_t i = 0; i < room; i++) {
            lumo_global_free(taken.back());
            taken.pop_back();
        }
        LumoPlayerConfig config = {};
        config.allocator = *heaps.table();
        int played = 0;
        for (const auto &movie : movies()) {
            SCOPED_TRACE(movie.first);
            Lumo *p = create(movie.second, &config);
            if (p == nullptr) continue;
            start(p, 0, W, H);
            sw->set_player(p);
            double now = 1.0;
            for (int frame = 1; frame <= 10 && LumoPlayerGetValid(p); frame++) {
                LumoPlayerDraw(p);
                tick(p, &now);
            }
            destroy(p);
            played++;
        }
        EXPECT_GE(played, 20);
        LumoFlushInstalledFonts();
        EXPECT_EQ(lumo_deferred_free_nodes_reserved(), 0u) << "nodes held for handles that are gone";
        EXPECT_GT(g_host.made, 0u);
        EXPECT_EQ(g_host.textures.size(), 0u) << "textures never given back";
        EXPECT_EQ(g_host.buffers.size(), 0u) << "vertex buffers never given back";
        EXPECT_EQ(g_host.problems, std::vector<std::string>{});
        for (void *block : taken) lumo_global_free(block);
        LumoShutdown();
        EXPECT_EQ(global.live_blocks(), 0u);
        LumoInit(nullptr);
    }
}

}  // namespace
