// The rendering table's contract over whole movies (the demo, the script movies and a movie of every kind
// of texture and buffer). States, through the recording back end with the stack filled with a pattern
// before every frame: no field of a state the host receives holds the pattern.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "lumo_player.h"
#include "software_support.h"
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
    DefineFont2 arial;  // a device font: a name and no glyphs
    arial.id = 90;
    arial.name = "Arial";
    m.add(arial.tag());
    for (uint16_t id : {3, 4}) {
        DefineEditText field;
        field.id = id;
        field.bounds = Rect::pixels(0, 0, 220, 50);
        field.font_id = 90;  // the device font "Arial"
        field.height = (uint16_t)twips(id == 3 ? 12 : 36);
        field.color = Color(20, 40, 160);
        field.initial_text = std::string("Handles come back");
        m.add(field.tag());
    }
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
    std::vector<std::string> paths;
    if (DIR *dir = opendir(LUMO_MOVIE_DIR)) {
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".swf") == 0)
                paths.push_back(std::string(LUMO_MOVIE_DIR) + "/" + name);
        }
        closedir(dir);
    }
    std::sort(paths.begin(), paths.end());
    paths.insert(paths.begin(), LUMO_DEMO_MOVIE);
    std::vector<std::pair<std::string, Bytes>> out = {{"every kind", every_kind_movie()}};
    for (const std::string &path : paths) out.push_back({path, swf_blocks::read_file(path)});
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
        if (!sans.empty())
            for (const char *name : {"Times New Roman", "Arial", "Verdana"})
                LumoFontInstallTruetypeUTF8(sans.data(), 0, name, -1, 0);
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
        LumoPlayerDebugSetTime(p, now);
        LumoPlayerInitializeAndTickRS(p);
        LumoPlayerSetDisplaySize(p, W, H);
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

}  // namespace
