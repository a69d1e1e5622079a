// Out of memory at chosen allocations, through the fault points: small movies whose decoding, display
// objects and drawing once lost blocks, misreported the failure, failed without a word or drew later
// frames differently. Each
// case fails every allocation of the work in turn; the work must stop cleanly (a refused creation, 1001,
// a dropped frame), report no damaged file, leave the host's pairs balanced and lose no block, and a frame
// drawn after a failed one must be the frame a clean player draws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "backend_software.h"
#include "draw_contract_support.h"
#include "lumo_fault.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_blocks.h"
#include "swf_display.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

std::vector<std::string> g_leaks;

void on_leak(const LumoLeakResult *leak) {
    g_leaks.push_back(std::string(leak->file != nullptr ? leak->file : "?") + ":" + std::to_string(leak->line));
}

struct OutOfMemory : ::testing::Test {
    std::unique_ptr<WarningLog> log;
    std::unique_ptr<RecordingBackend> rec;

    void SetUp() override {
        LumoInit(nullptr);
        log.reset(new WarningLog());
        LumoDebugSetLeakResultCallback(on_leak);
        rec.reset(new RecordingBackend());
        rec->set_renderer_info(0, 8);
        LumoSetPixa(RecordingBackend::table());
        g_leaks.clear();
    }
    void TearDown() override {
        lumo_fault_stop();
        rec.reset();
        log.reset();
        LumoShutdown();
    }
    // Reports that say the file is damaged.
    std::vector<std::string> load_errors() const {
        std::vector<std::string> out;
        for (const CapturedReport &r : log->reports)
            if (r.code == LUMO_ERROR_LOAD || r.text.find("corrupt") != std::string::npos) out.push_back(r.text);
        return out;
    }
    // Allocations the body makes.
    static uint64_t count(const std::function<void()> &body) {
        lumo_fault_start(0, 0);
        body();
        uint64_t n = lumo_fault_record()->count;
        lumo_fault_stop();
        return n;
    }
};

// A glyph or shape outline of many edges: its builder's arrays outgrow their stack space into the heap.
Shape zigzag(int edges) {
    Shape s;
    s.fills = {Fill::solid(Color(10, 20, 30))};
    s.change(StyleChange().move_to(0, 0).set_fill0(1));
    for (int i = 0; i < edges; i++) s.line(20, i % 2 ? 20 : -20);
    return s;
}

TEST_F(OutOfMemory, DecodingThatRunsOutIsNoDamagedFileAndKeepsNoTemporary) {
    struct Case {
        const char *name;
        Bytes bytes;
    };
    DefineFont2 font;
    font.id = 1;
    font.name = "Zig";
    font.glyphs = {zigzag(600), zigzag(3)};
    font.codes = {'a', 'b'};
    Movie fonts;
    fonts.add(font.tag()).add(show_frame());
    Movie shapes;
    shapes.add(DefineShape(1, 1, Rect::pixels(0, 0, 100, 100), zigzag(700)).tag()).add(show_frame());
    DefineButton2 button;
    button.id = 2;
    for (uint16_t depth = 1; depth <= 300; depth++) {
        ButtonEntry entry;
        entry.id = 1;
        entry.depth = depth;
        button.records.push_back(entry);
    }
    Movie buttons;
    buttons.add(DefineShape(1, 1, Rect::pixels(0, 0, 10, 10), zigzag(3)).tag()).add(button.tag()).add(show_frame());
    Movie labels;
    labels.add(frame_label(std::string(3000, 'x'))).add(show_frame());
    const Case cases[] = {{"a font with a long glyph", fonts.bytes()},
                          {"a shape of many edges", shapes.bytes()},
                          {"a button of many records", buttons.bytes()},
                          {"a long frame label", labels.bytes()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto create = [&] {
            Lumo *p = LumoPlayerCreateFromMemory(c.bytes.data(), c.bytes.size(), nullptr);
            if (p != nullptr) LumoPlayerDestroy(p);
        };
        uint64_t total = count(create);
        ASSERT_TRUE(g_leaks.empty()) << g_leaks[0];
        ASSERT_EQ(load_errors(), std::vector<std::string>{});
        for (uint64_t k = 1; k <= total; k++) {
            log->clear();
            lumo_fault_start(k, 0);
            create();
            lumo_fault_stop();
            ASSERT_EQ(load_errors(), std::vector<std::string>{}) << "failing allocation " << k;
            ASSERT_TRUE(g_leaks.empty()) << "failing allocation " << k << ": " << g_leaks[0];
        }
    }
}

TEST_F(OutOfMemory, AnObjectWithAPlaceholderDefinitionLosesNeitherWhenOneCannotBeHad) {
    Bytes bytes = Movie().add(show_frame()).bytes();
    struct Case {
        const char *name;
        DisplayNode *(*make)(Lumo *);
    };
    const Case cases[] = {{"sprite", lumo_create_dynamic_sprite},
                          {"shape", lumo_create_dynamic_shape},
                          {"bitmap", [](Lumo *p) { return lumo_create_dynamic_bitmap(p, nullptr); }}};
    for (const Case &c : cases) {
        for (uint32_t category : {(uint32_t)LUMO_MEM_DISPOBJ_DISPOBJ, (uint32_t)LUMO_MEM_DISPOBJ_DUMMYPLACE}) {
            SCOPED_TRACE(std::string(c.name) + " " + lumo_memory_category_name(category));
            Lumo *p = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
            ASSERT_NE(p, nullptr);
            p->pending_error = 0;
            lumo_fault_start_matching(LUMO_FAULT_HEAP, category, 1, 0);
            LUMO_FRAME_TRY(p) {
                c.make(p);
            } else {
            }
            lumo_frame_close(p);
            EXPECT_EQ(lumo_fault_record()->failures, 1u);
            lumo_fault_stop();
            EXPECT_EQ(p->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
            LumoPlayerDestroy(p);
            EXPECT_EQ(g_leaks, std::vector<std::string>{});
            g_leaks.clear();
        }
    }
}

// What a draw asked the host to draw: each triangle batch's vertex and index counts, each filter quad.
std::string drawn(const std::vector<RecordedCall> &calls, size_t from) {
    std::string out;
    for (size_t i = from; i < calls.size(); i++) {
        if (calls[i].slot == PIXA_SLOT_DRAW_INDEXED_TRIANGLES)
            out += std::to_string(calls[i].mesh.vertex_count) + "/" + std::to_string(calls[i].mesh.index_count) + " ";
        if (calls[i].slot == PIXA_SLOT_FILTER_QUAD) out += "quad ";
    }
    return out;
}

long open_count(const std::vector<RecordedCall> &calls, int begin, int end, bool refusable) {
    long open = 0;
    for (const RecordedCall &call : calls) {
        if (call.slot == begin && (!refusable || call.result != 0)) open++;
        if (call.slot == end) open--;
    }
    return open;
}

// Curves, a gradient and a stroke (meshes with fringes, stroke batches); with a second fill, an outline of
// two anti-aliased fills (a render target).
Shape curved_shape(bool two_fills) {
    Shape curved;
    Gradient g;
    GradientEntry red, blue;
    red.color = Color(255, 0, 0);
    blue.ratio = 255;
    blue.color = Color(0, 0, 255);
    g.stops = {red, blue};
    curved.fills = {Fill::linear(Matrix::scale(0.05, 0.05, 100, 100), g)};
    curved.lines = {Stroke::solid(40, Color(0, 0, 0))};
    curved.change(StyleChange().move_to(0, 0).set_fill0(1).set_line(1));
    curved.curve(400, 0, 400, 400).line(-400, 0).curve(-200, -200, -200, -200);
    if (two_fills) {
        curved.fills.push_back(Fill::solid(Color(0, 160, 60)));
        curved.change(StyleChange().move_to(500, 0).set_fill0(2));
        curved.line(300, 0).line(0, 300).line(-300, 0).line(0, -300);
    }
    return curved;
}

// The shape and a rotated copy under a clip-depth mask (a masking pair), drawn at a scale that fills the
// mesh cache.
Movie curves_under_a_mask(bool two_fills) {
    Movie movie;
    movie.frame = Rect::pixels(0, 0, 64, 64);
    movie.add(DefineShape(3, 1, Rect::pixels(-20, -20, 60, 60), curved_shape(two_fills)).tag());
    PlaceObject2 mask;
    mask.depth = 1;
    mask.id = 1;
    mask.clip_depth = 3;
    mask.matrix = Matrix::rotate(0.5, 1.0, 300, 300);
    movie.add(mask.tag());
    PlaceObject2 masked;
    masked.depth = 2;
    masked.id = 1;
    masked.matrix = Matrix::rotate(1.2, 0.8, 200, 200);
    movie.add(masked.tag()).add(show_frame());
    return movie;
}

TEST_F(OutOfMemory, AFailedDrawLeavesNothingOpenOrHeldAndTheNextDrawIsWhole) {
    Bytes bytes = curves_under_a_mask(false).bytes();

    auto start = [&] {
        Lumo *p = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
        if (p != nullptr) {
            LumoPlayerDebugSetTime(p, 1.0);
            LumoPlayerInitializeAndTickRS(p);
        }
        return p;
    };
    Lumo *clean = start();
    ASSERT_NE(clean, nullptr);
    rec->clear();
    uint64_t total = count([&] { LumoPlayerDraw(clean); });
    size_t second = rec->size();
    LumoPlayerDraw(clean);
    std::string whole = drawn(rec->calls(), second);
    ASSERT_NE(whole.find("/"), std::string::npos) << "the clean draw draws triangles";
    LumoPlayerDestroy(clean);
    ASSERT_TRUE(g_leaks.empty());

    for (uint64_t k = 1; k <= total; k++) {
        SCOPED_TRACE(k);
        Lumo *p = start();
        ASSERT_NE(p, nullptr);
        rec->clear();
        lumo_fault_start(k, 0);
        LumoPlayerDraw(p);
        lumo_fault_stop();
        EXPECT_TRUE(LumoPlayerGetValid(p));
        EXPECT_EQ(p->scratch_top, p->scratch_size);
        EXPECT_EQ(p->draw.level_index, 0);
        std::vector<RecordedCall> calls = rec->calls();
        EXPECT_EQ(open_count(calls, PIXA_SLOT_START_MASKING, PIXA_SLOT_END_MASKING, false), 0);
        EXPECT_EQ(open_count(calls, PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN, PIXA_SLOT_MAKE_VERTEX_BUFFER_END, true), 0);
        EXPECT_EQ(open_count(calls, PIXA_SLOT_START_TEXTURE_DRAW_BUFFER, PIXA_SLOT_END_TEXTURE_DRAW_BUFFER, true), 0);
        size_t next = rec->size();
        LumoPlayerDraw(p);
        EXPECT_EQ(drawn(rec->calls(), next), whole) << "the frame after the failed one";
        LumoPlayerDestroy(p);
        ASSERT_EQ(g_leaks, std::vector<std::string>{});
    }
}

// Movies whose first frame builds every kind of drawing cache: meshes with fringes, strokes and a mask;
// glyphs of an installed face in the glyph cache and as outlines; a glow and a blend mode.
std::vector<std::pair<std::string, Bytes>> cache_movies() {
    std::vector<std::pair<std::string, Bytes>> out;
    out.push_back({"shapes", curves_under_a_mask(true).bytes()});

    Movie text;
    text.frame = Rect::pixels(0, 0, 64, 64);
    text.add(contract::arial_font());
    text.add(contract::arial_field(2, 11, 60, 20, "Agl").tag());
    text.add(contract::arial_field(3, 30, 60, 40, "Sw").tag());
    text.add(PlaceObject(2, 1).tag()).add(PlaceObject(3, 2, Matrix::translate(0, twips(20))).tag());
    text.add(show_frame());
    out.push_back({"text", text.bytes()});

    Movie effects;
    effects.frame = Rect::pixels(0, 0, 64, 64);
    effects.add(DefineShape(3, 1, Rect::pixels(0, 0, 30, 30), curved_shape(true)).tag());
    PlaceObject3 glowing;
    glowing.depth = 1;
    glowing.id = 1;
    glowing.matrix = Matrix::translate(twips(10), twips(10));
    glowing.filters = std::vector<Filter>{Filter::glow(Color(255, 200, 0, 255), 6, 6, 2, 2)};
    PlaceObject3 blended;
    blended.depth = 2;
    blended.id = 1;
    blended.matrix = Matrix::translate(twips(20), twips(20));
    blended.blend_mode = 3;
    effects.add(glowing.tag()).add(blended.tag()).add(show_frame());
    out.push_back({"effects", effects.bytes()});
    return out;
}

// Every heap allocation of a first frame refused in turn (as a host allocator refuses them), through the
// rasteriser: a frame that comes out other than the clean one was cut short (unwound, or a piece left
// out) and says so with one 1001, drawn whole or in tiles; a frame that comes out whole says so at most
// once. What a refusal kept
// from a cache (a mesh, a glyph rasterised without an edge) is not kept wrong: the next frame is the clean
// one.
TEST_F(OutOfMemory, AFrameThatRunsOutSaysSoOnceAndCachesNothingWrong) {
    std::vector<uint8_t> sans = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(sans.empty()) << "fonts-dejavu-core is needed";
    rec.reset();
    SoftwareBackend sw;
    LumoSetPixa(SoftwareBackend::table());
    contract::install_faces(sans);
    for (const auto &movie : cache_movies()) {
        SCOPED_TRACE(movie.first);
        // Whole, or in 2 x 2 tiles: one frame either way.
        bool tiled = false;
        auto frame = [&](Lumo *p) {
            sw.set_player(p);
            if (tiled) {
                sw.resize(64, 64);
                LumoPlayerDrawTilesStart(p);
                for (int t = 0; t < 4; t++)
                    LumoPlayerDrawTile(p, t % 2 * 32, t / 2 * 32, t % 2 * 32 + 32, t / 2 * 32 + 32, 0);
                LumoPlayerDrawTilesEnd(p);
            } else {
                LumoPlayerDraw(p);
            }
            return std::vector<uint8_t>(sw.pixels(), sw.pixels() + (size_t)sw.width() * sw.height() * 4);
        };
        auto start = [&] {
            Lumo *p = LumoPlayerCreateFromMemory(movie.second.data(), movie.second.size(), nullptr);
            LumoPlayerDebugSetTime(p, 1.0);
            LumoPlayerInitializeAndTickRS(p);
            LumoPlayerSetDisplaySize(p, 64, 64);
            return p;
        };
        Lumo *clean = start();
        ASSERT_NE(clean, nullptr);
        std::vector<uint8_t> whole;
        lumo_fault_start(0, 0);
        whole = frame(clean);
        uint64_t total = lumo_fault_record()->by_site[LUMO_FAULT_HEAP];
        lumo_fault_stop();
        LumoPlayerDestroy(clean);
        long cut = 0;
        for (uint64_t k = 1; k <= 2 * total; k++) {
            SCOPED_TRACE(k);
            tiled = k > total;
            Lumo *p = start();
            ASSERT_NE(p, nullptr);
            log->reports.clear();
            lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_FAULT_ANY, tiled ? k - total : k, 0);
            std::vector<uint8_t> failed = frame(p);
            lumo_fault_stop();
            size_t reported = 0;
            for (const CapturedReport &r : log->reports) reported += r.code == LUMO_ERROR_OUT_OF_MEMORY;
            cut += failed != whole;
            // A refusal the drawing made up for (a mesh drawn from memory) may say so too.
            if (failed != whole) {
                EXPECT_EQ(reported, 1u) << "a frame cut short";
            } else {
                EXPECT_LE(reported, 1u);
            }
            EXPECT_TRUE(frame(p) == whole) << "the next frame";
            LumoPlayerDestroy(p);
            ASSERT_EQ(g_leaks, std::vector<std::string>{});
        }
        EXPECT_GT(cut, 0);
    }
}

}  // namespace
