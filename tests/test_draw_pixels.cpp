// Whole movies through the library and the software rasteriser, checked two ways. Shapes, strokes and
// gradients are drawn by cairo from the same geometry and must agree within the fringe's tolerance. A set
// of small movies of the SWF writer (shapes, gradients, bitmaps, masks, colour transforms, blend modes,
// nested sprites, scale-9, filters, text, morphs) is compared with reference PNGs in tests/references,
// each looked at by a person; LUMO_WRITE_REFERENCES=1 writes them anew.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_software.h"
#include "cairo_oracle.h"
#include "lumo_player.h"
#include "software_support.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

const int W = 160, H = 120;

struct Pixels : SoftwareFixture {
    // The movie drawn after its first frame (and `ticks` more), at the test's size; drawn in tiles too,
    // which must give the same picture.
    Lumo *draw(const Movie &movie, int ticks = 0) {
        Lumo *p = create(movie);
        if (p == nullptr) return nullptr;
        start(p, ticks, W, H);
        sw->set_player(p);
        EXPECT_EQ(tiles_against_whole(p), "");
        return p;
    }
};

// A movie of the test's stage size on white.
Movie stage() {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(set_background_color(Color(255, 255, 255)));
    return m;
}

// A closed polygon of straight edges in pixels (twips written), filled with fill 1.
Shape polygon(const std::vector<std::pair<double, double>> &points, const Fill &fill, uint32_t line = 0,
              std::vector<Stroke> lines = {}) {
    Shape s;
    s.fills = {fill};
    s.lines = lines;
    s.change(StyleChange().move_to(twips(points[0].first), twips(points[0].second)).set_fill1(1).set_line(line));
    for (size_t i = 1; i <= points.size(); i++) {
        const auto &a = points[i - 1], &b = points[i % points.size()];
        s.line_general(twips(b.first) - twips(a.first), twips(b.second) - twips(a.second));
    }
    return s;
}

void cairo_points(cairo_t *cr, const std::vector<std::pair<double, double>> &points) {
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); i++) cairo_line_to(cr, points[i].first, points[i].second);
    cairo_close_path(cr);
}

// A rectangle in pixels filled with one colour.
Shape rect(double x0, double y0, double x1, double y1, Color c) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, Fill::solid(c));
}

// A movie font of id 1 (em 1024) and a run of its glyphs in pixels: height, pen, and advances.
DefineFont2 movie_font(const char *name, const std::vector<Shape> &glyphs, const std::vector<uint16_t> &codes) {
    DefineFont2 font;
    font.id = 1;
    font.name = name;
    font.glyphs = glyphs;
    font.codes = codes;
    return font;
}
TextRun glyph_run(double height, Color c, double x, double y, const std::vector<std::pair<uint32_t, double>> &glyphs) {
    TextRun run;
    run.font_id = 1;
    run.height = (uint16_t)twips(height);
    run.color = c;
    run.x = (int16_t)twips(x);
    run.y = (int16_t)twips(y);
    for (const auto &g : glyphs) run.glyphs.push_back({g.first, twips(g.second)});
    return run;
}

// Pixels as SoftwareBackend::pixel gives them: the colours (200, 30, 30), (0, 200, 0) and white.
const uint32_t k_red = 0xFF1E1EC8u, k_green = 0xFF00C800u, k_white = 0xFFFFFFFFu;

// A pixel that the geometry decides, and where it lies.
struct Probe {
    int x, y;
    uint32_t want;
    const char *where;
};
void expect_pixels(const SoftwareBackend &sw, std::initializer_list<Probe> probes) {
    for (const Probe &probe : probes) EXPECT_EQ(sw.pixel(probe.x, probe.y), probe.want) << probe.where;
}

const std::vector<std::pair<double, double>> k_star = {{80, 8},  {95, 45},  {135, 48}, {104, 72}, {116, 110},
                                                       {80, 88}, {44, 110}, {56, 72},  {25, 48},  {65, 45}};

TEST_F(Pixels, FilledShapesAgreeWithCairo) {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(set_background_color(Color(250, 250, 240)));
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), polygon(k_star, Fill::solid(Color(30, 90, 200)))).tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, W, H),
                      polygon({{10, 60}, {70, 20}, {60, 115}}, Fill::solid(Color(220, 40, 30, 140))))
              .tag());
    m.add(PlaceObject(1, 1).tag()).add(PlaceObject(2, 2).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    CairoCanvas cairo(W, H);
    cairo.clear(250 / 255.0, 250 / 255.0, 240 / 255.0);
    cairo_points(cairo.cr, k_star);
    cairo_set_source_rgb(cairo.cr, 30 / 255.0, 90 / 255.0, 200 / 255.0);
    cairo_fill(cairo.cr);
    cairo_points(cairo.cr, {{10, 60}, {70, 20}, {60, 115}});
    cairo_set_source_rgba(cairo.cr, 220 / 255.0, 40 / 255.0, 30 / 255.0, 140 / 255.0);
    cairo_fill(cairo.cr);
    // The anti-alias fringe is 1.35 pixels wide where cairo's box filter is 1: edge pixels may differ,
    // and the fringe of the sharp tips reaches a pixel past them.
    FrameDifference d = compare_frames(*sw, cairo, 48);
    EXPECT_LE(d.over, 3) << d.first;
    EXPECT_LT(d.mean, 1.0);
}

TEST_F(Pixels, CurvesAndHolesAgreeWithCairo) {
    Shape s;
    s.fills = {Fill::solid(Color(20, 140, 60))};
    // An outer blob of quadratic curves and a square hole.
    s.change(StyleChange().move_to(twips(20), twips(60)).set_fill1(1));
    s.curve(twips(0), twips(-50), twips(60), twips(0));
    s.curve(twips(60), twips(0), twips(0), twips(50));
    s.curve(twips(0), twips(50), twips(-60), twips(0));
    s.curve(twips(-60), twips(0), twips(0), twips(-50));
    // The hole runs the other way round: the fill lies outside it.
    s.change(StyleChange().move_to(twips(70), twips(50)));
    s.line(0, twips(20)).line(twips(20), 0).line(0, -twips(20)).line(-twips(20), 0);
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), s).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    CairoCanvas cairo(W, H);
    cairo.clear(1, 1, 1);
    cairo_t *cr = cairo.cr;
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_move_to(cr, 20, 60);
    auto quad = [&](double x0, double y0, double cx, double cy, double x1, double y1) {
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                       y1 + 2.0 / 3 * (cy - y1), x1, y1);
    };
    quad(20, 60, 20, 10, 80, 10);
    quad(80, 10, 140, 10, 140, 60);
    quad(140, 60, 140, 110, 80, 110);
    quad(80, 110, 20, 110, 20, 60);
    cairo_close_path(cr);
    cairo_rectangle(cr, 70, 50, 20, 20);
    cairo_set_source_rgb(cr, 20 / 255.0, 140 / 255.0, 60 / 255.0);
    cairo_fill(cr);
    FrameDifference d = compare_frames(*sw, cairo, 56);
    EXPECT_EQ(d.over, 0) << d.first;
    EXPECT_LT(d.mean, 1.5);
}

TEST_F(Pixels, StrokesAgreeWithCairo) {
    Movie m = stage();
    Shape s;
    s.lines = {Stroke::solid(twips(6), Color(120, 20, 160))};
    s.change(StyleChange().move_to(twips(20), twips(100)).set_line(1));
    s.line_general(twips(50), -twips(70)).line_general(twips(70), twips(60));
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), s).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    CairoCanvas cairo(W, H);
    cairo.clear(1, 1, 1);
    cairo_set_line_width(cairo.cr, 6);
    cairo_set_line_cap(cairo.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cairo.cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cairo.cr, 20, 100);
    cairo_line_to(cairo.cr, 70, 30);
    cairo_line_to(cairo.cr, 140, 90);
    cairo_set_source_rgb(cairo.cr, 120 / 255.0, 20 / 255.0, 160 / 255.0);
    cairo_stroke(cairo.cr);
    // The round join and caps are polygons of a few degrees per side: their outer pixels differ more.
    FrameDifference d = compare_frames(*sw, cairo, 64);
    EXPECT_LE(d.over, 30) << d.first;
    EXPECT_LT(d.mean, 1.5);
}

TEST_F(Pixels, GradientFillsAgreeWithCairo) {
    Gradient g;
    g.stops = {{0, Color(255, 200, 0), 0, Color()}, {255, Color(0, 60, 200), 0, Color()}};
    // The gradient square (32768 twips) scaled to 120 pixels, centred at (80, 60).
    double k = 120.0 * 20 / 32768;
    Matrix gm = Matrix::affine(k, 0, 0, k, twips(80), twips(60));
    for (uint8_t type : {fill::LinearGradient, fill::RadialGradient}) {
        SCOPED_TRACE((int)type);
        Fill f = type == fill::LinearGradient ? Fill::linear(gm, g) : Fill::radial(gm, g);
        Movie m = stage();
        m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), polygon({{-10, -10}, {W + 10, -10}, {W + 10, H + 10}, {-10, H + 10}}, f)).tag());
        m.add(PlaceObject(1, 1).tag()).add(show_frame());
        ASSERT_NE(draw(m), nullptr);
        CairoCanvas cairo(W, H);
        cairo.clear(1, 1, 1);
        cairo_pattern_t *p = type == fill::LinearGradient ? cairo_pattern_create_linear(20, 60, 140, 60)
                                                          : cairo_pattern_create_radial(80, 60, 0, 80, 60, 60);
        cairo_pattern_add_color_stop_rgb(p, 0, 1, 200 / 255.0, 0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0, 60 / 255.0, 200 / 255.0);
        cairo_set_source(cairo.cr, p);
        cairo_paint(cairo.cr);
        cairo_pattern_destroy(p);
        FrameDifference d = compare_frames(*sw, cairo, 8);
        EXPECT_EQ(d.over, 0) << d.first;
        EXPECT_LT(d.mean, 1.5);
    }
}

TEST_F(Pixels, FillsSharingAnEdgeShowNoSeam) {
    // Two fills of one outline meet along a slanted edge: through the anti-aliasing render target their
    // fringes add up there, so the white background does not show through.
    Shape two;
    two.fills = {Fill::solid(Color(255, 0, 0)), Fill::solid(Color(0, 0, 255))};
    two.change(StyleChange().move_to(twips(10), twips(10)).set_fill1(1));
    two.line_general(twips(70), 0).line_general(twips(30), twips(100)).line_general(-twips(100), 0).line_general(0, -twips(100));
    two.change(StyleChange().move_to(twips(80), twips(10)).set_fill1(2).set_fill0(0));
    two.line_general(twips(70), 0).line_general(0, twips(100)).line_general(-twips(40), 0).line_general(-twips(30), -twips(100));
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), two).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
    for (int32_t level : {10, 8}) {
        SCOPED_TRACE(level);
        Lumo *p = create(m);
        ASSERT_NE(p, nullptr);
        start(p, 0, W, H);
        LumoPlayerSetAntialiasing(p, level);
        sw->set_player(p);
        LumoPlayerDraw(p);
        int worst = 0;
        for (int y = 20; y < 100; y++)
            for (int x = 78; x < 112; x++) {
                uint32_t px = sw->pixel(x, y);
                worst = std::max(worst, (int)((px >> 8) & 255));  // green: the background showing through
            }
        if (level == 10) EXPECT_LE(worst, 8);
        else EXPECT_GT(worst, 8);  // drawn fill by fill, the fringes let the background in
        destroy(p);
    }
}

TEST_F(Pixels, AMaskWithAClipLayerInsideMasksWithWhatItsContentShows) {
    // The mask is a sprite: a clip layer (the left half) over a bar, and a box after them. What the
    // mask's content shows is the bar's left part and the box; the red page under the mask shows there
    // and nowhere else, not in the rest of the clip layer's half.
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), rect(0, 0, 80, H, Color(0, 0, 0))).tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, W, H), rect(20, 20, 140, 60, Color(0, 0, 0))).tag());
    m.add(DefineShape(3, 3, Rect::pixels(0, 0, W, H), rect(100, 80, 140, 110, Color(0, 0, 0))).tag());
    m.add(DefineShape(3, 4, Rect::pixels(0, 0, W, H), rect(0, 0, W, H, Color(200, 30, 30))).tag());
    DefineSprite content(5);
    PlaceObject2 clip;
    clip.depth = 1;
    clip.id = 1;
    clip.clip_depth = 2;
    content.add(clip.tag()).add(PlaceObject(2, 2).tag()).add(PlaceObject(3, 3).tag()).add(show_frame());
    m.add(content.tag());
    PlaceObject2 mask;
    mask.depth = 1;
    mask.id = 5;
    mask.clip_depth = 2;
    m.add(mask.tag()).add(PlaceObject(4, 2).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_pixels(*sw, {{50, 40, k_red, "the bar inside the clip layer"}, {120, 95, k_red, "the box"},
                        {50, 90, k_white, "the clip layer without the bar"},
                        {10, 10, k_white, "the clip layer's corner"},
                        {110, 40, k_white, "the bar outside the clip layer"},
                        {150, 10, k_white, "outside everything"}});
}

TEST_F(Pixels, AGlowingBackgroundFarLargerThanTheStageIsDrawn) {
    // 2100 x 2100 pixels with a glow: the filter's padded bounds hold over four million pixels, of which
    // only the stage's can show.
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 2100, 2100), rect(0, 0, 2100, 2100, Color(30, 160, 90))).tag());
    PlaceObject3 p;
    p.depth = 1;
    p.id = 1;
    p.matrix = Matrix::translate(twips(-1000), twips(-1000));
    p.filters = std::vector<Filter>{Filter::glow(Color(255, 0, 0, 255), 8, 8, 2)};
    m.add(p.tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    for (auto at : {std::make_pair(80, 60), std::make_pair(0, 0), std::make_pair(W - 1, H - 1)})
        EXPECT_EQ(sw->pixel(at.first, at.second), 0xFF5AA01Eu) << at.first << "," << at.second;
}

TEST_F(Pixels, AlphaAndEraseCutTheirLayerAndLeaveTheFrameOpaque) {
    auto place = [](uint16_t id, uint16_t depth, uint8_t mode) {
        PlaceObject3 p;
        p.depth = depth;
        p.id = id;
        p.blend_mode = mode;
        return p.tag();
    };
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), rect(0, 0, W, H, Color(200, 30, 30))).tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, W, H), rect(10, 10, 40, 40, Color(0, 0, 255))).tag());
    m.add(DefineShape(3, 3, Rect::pixels(0, 0, W, H), rect(10, 70, 40, 100, Color(0, 0, 255))).tag());
    m.add(DefineShape(3, 4, Rect::pixels(0, 0, W, H), rect(50, 10, 100, 110, Color(0, 200, 0))).tag());
    m.add(DefineShape(3, 5, Rect::pixels(0, 0, W, H), rect(60, 40, 90, 70, Color(0, 0, 255))).tag());
    m.add(DefineShape(3, 6, Rect::pixels(0, 0, W, H), rect(110, 10, 155, 110, Color(0, 200, 0))).tag());
    m.add(DefineShape(3, 7, Rect::pixels(0, 0, W, H), rect(120, 40, 145, 70, Color(0, 0, 255))).tag());
    // Two layers: a green bar with an erased square, and a green bar kept only under an alpha square.
    DefineSprite erased(8);
    erased.add(PlaceObject(4, 1).tag()).add(place(5, 2, blend::Erase)).add(show_frame());
    DefineSprite kept(9);
    kept.add(PlaceObject(6, 1).tag()).add(place(7, 2, blend::Alpha)).add(show_frame());
    m.add(erased.tag()).add(kept.tag());
    m.add(PlaceObject(1, 1).tag());
    m.add(place(2, 2, blend::Erase)).add(place(3, 3, blend::Alpha));
    m.add(place(8, 4, blend::Layer)).add(place(9, 5, blend::Layer)).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_pixels(*sw, {{25, 25, k_red, "erase at the root"}, {25, 85, k_red, "alpha at the root"},
                        {55, 20, k_green, "the first layer"}, {75, 55, k_red, "its erased square"},
                        {130, 55, k_green, "under the alpha square"}, {115, 20, k_red, "the second layer elsewhere"}});
}

TEST_F(Pixels, ABitmapOneRowHighSpreadsItsTexelsEvenly) {
    // Eight texels drawn 16 pixels wide each from x = 20: the texel edges are 16 pixels apart.
    std::vector<uint32_t> row(8);
    for (uint32_t i = 0; i < 8; i++) row[i] = 0xFF000000u | (i * 30u) << 16 | (200u - i * 20u);
    Movie m = stage();
    m.add(DefineBitsLossless::argb(2, 10, 8, 1, row).tag());
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H),
                      polygon({{20, 40}, {148, 40}, {148, 60}, {20, 60}},
                              Fill::bitmap(10, Matrix::scale(16 * 20, 20 * 20, twips(20), twips(40)),
                                           fill::ClippedBitmapHard)))
              .tag());
    m.add(PlaceObject(1, 1).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    for (int x = 22; x < 146; x++) {
        uint32_t texel = row[(x - 20) / 16];
        uint32_t want = 0xFF000000u | (texel & 255) << 16 | (texel & 0xFF00) | (texel >> 16 & 255);
        EXPECT_EQ(sw->pixel(x, 50), want) << x;
    }
}

TEST_F(Pixels, AChildsColourOffsetIsScaledByItsParentsMultiplier) {
    // Black with red +200 inside a sprite of x0.5: the child's transform, then the parent's, give red 100.
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), rect(20, 20, 140, 100, Color(0, 0, 0))).tag());
    DefineSprite tinted(2);
    PlaceObject2 child;
    child.depth = 1;
    child.id = 1;
    child.cxform = ColorTransform::offset(200, 0, 0);
    tinted.add(child.tag()).add(show_frame());
    m.add(tinted.tag());
    PlaceObject2 parent;
    parent.depth = 1;
    parent.id = 2;
    parent.cxform = ColorTransform::multiply(0.5, 0.5, 0.5);
    m.add(parent.tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    EXPECT_EQ(sw->pixel(80, 60), 0xFF000064u);
}

TEST_F(Pixels, ThinStrokesCarryTheInkOfTheirWidthAndOnePixelLinesStayCrisp) {
    // Black horizontal lines on white: down a column the coverage adds up to the line's width (a
    // hairline is one pixel), and a line one pixel wide centred on a pixel row covers that row alone.
    struct Line {
        uint16_t width;  // twips; 0 is a hairline
        double y;        // centre, pixels
        double ink;      // pixels of coverage down a column
        double peak;     // least coverage of the fullest row
        int rows;        // rows with any visible coverage, at most
    } lines[] = {{0, 10.5, 1, 0.98, 1}, {20, 30.5, 1, 0.98, 1}, {40, 50, 2, 0.82, 4}, {60, 70.5, 3, 0.98, 5},
                 {80, 90, 4, 0.98, 6}};
    Shape s;
    for (const Line &l : lines) s.lines.push_back(Stroke::solid(l.width, Color(0, 0, 0)));
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; i++) {
        s.change(StyleChange().move_to(twips(20), (int32_t)std::lround(lines[i].y * 20)).set_line((uint32_t)i + 1));
        s.line_general(twips(120), 0);
    }
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), s).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    for (const Line &l : lines) {
        double ink = 0, peak = 0;
        int rows = 0;
        for (int y = (int)l.y - 6; y <= (int)l.y + 6; y++) {
            double coverage = 1.0 - (sw->pixel(80, y) & 255) / 255.0;
            ink += coverage;
            peak = std::max(peak, coverage);
            rows += coverage > 0.02;
        }
        EXPECT_NEAR(ink, l.ink, 0.06) << "width " << l.width / 20.0;
        EXPECT_GE(peak, l.peak) << "width " << l.width / 20.0;
        EXPECT_LE(rows, l.rows) << "width " << l.width / 20.0;
    }
}

// Pixels of a line across the frame whose colour is not the given one.
int off_colour(const SoftwareBackend &sw, int x0, int y0, int x1, int y1, uint32_t want, std::string *first) {
    int off = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (sw.pixel(x, y) != want) {
                if (off++ == 0) *first = std::to_string(x) + "," + std::to_string(y);
            }
    return off;
}

TEST_F(Pixels, OverlappingAndTouchingLoopsOfOneFillShowNoSeams) {
    // One fill: two squares that overlap, and two bars that share an edge, each a loop of its own. Where a
    // loop's edge runs inside the other loop, or along its edge, the fill is whole: no fringe lies there.
    Shape s;
    s.fills = {Fill::solid(Color(20, 40, 160))};
    s.rectangle(twips(10), twips(10), twips(70), twips(70), 0, 1);
    s.rectangle(twips(40.5), twips(40.5), twips(100.5), twips(100.5), 0, 1);
    s.rectangle(twips(110), twips(10), twips(130.5), twips(100), 0, 1);
    s.rectangle(twips(130.5), twips(10), twips(150), twips(100), 0, 1);
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), s).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    const uint32_t blue = 0xFFA02814u;
    std::string first;
    EXPECT_EQ(off_colour(*sw, 66, 45, 74, 66, blue, &first), 0) << "the first square's right edge, at " << first;
    EXPECT_EQ(off_colour(*sw, 45, 66, 66, 74, blue, &first), 0) << "its bottom edge, at " << first;
    EXPECT_EQ(off_colour(*sw, 36, 45, 44, 66, blue, &first), 0) << "the second square's left edge, at " << first;
    EXPECT_EQ(off_colour(*sw, 45, 36, 66, 44, blue, &first), 0) << "its top edge, at " << first;
    EXPECT_EQ(off_colour(*sw, 127, 15, 134, 95, blue, &first), 0) << "the shared edge, at " << first;
    // The union's own edges keep their anti-aliasing: half covered along the outer edge at x = 40.5.
    uint32_t edge = sw->pixel(40, 85);
    EXPECT_NE(edge, blue);
    EXPECT_NE(edge, k_white);
}

TEST_F(Pixels, AGlyphOfOverlappingContoursShowsNoSeams) {
    // A cross drawn as two overlapping bars (em 1024), at 96 pixels: the middle is whole.
    Shape cross;
    cross.change(StyleChange().move_to(400, -950).set_fill0(1));
    cross.line(224, 0).line(0, 900).line(-224, 0).line(0, -900);
    cross.change(StyleChange().move_to(60, -612));
    cross.line(904, 0).line(0, 224).line(-904, 0).line(0, -224);
    Movie m = stage();
    m.add(movie_font("Cross", {cross}, {'X'}).tag());
    DefineText text;
    text.version = 2;
    text.id = 2;
    text.bounds = Rect::pixels(0, 0, W, H);
    text.records = {glyph_run(96, Color(0, 0, 0, 255), 30, 105, {{0, 96}})};
    m.add(text.tag()).add(PlaceObject(2, 1).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    // The bars span x 36 to 120 and 67.5 to 88.5, y 16 to 100.5 and 47.6 to 68.6.
    std::string first;
    EXPECT_EQ(off_colour(*sw, 69, 50, 86, 66, 0xFF000000u, &first), 0) << "the crossing, at " << first;
    EXPECT_EQ(off_colour(*sw, 40, 50, 116, 66, 0xFF000000u, &first), 0) << "the horizontal bar, at " << first;
    EXPECT_EQ(off_colour(*sw, 69, 20, 86, 96, 0xFF000000u, &first), 0) << "the vertical bar, at " << first;
}

// A fill of one square with n holes of eight points on a jittered lattice: every hole's centre shows the
// background and the point halfway between two neighbouring holes shows the fill.
TEST_F(Pixels, EveryHoleOfAFillWithHundredsOfHolesShowsTheBackground) {
    const int size = 600;
    for (int holes : {300, 1500}) {
        SCOPED_TRACE(holes);
        int side = (int)std::ceil(std::sqrt((double)holes));
        double pitch = (size - 20.0) / (side + 1), radius = 0.25 * pitch;
        Shape s;
        s.fills = {Fill::solid(Color(200, 30, 30))};
        s.rectangle(twips(10), twips(10), twips(size - 10), twips(size - 10), 0, 1);
        std::vector<std::pair<double, double>> centres;
        for (int k = 0; k < holes; k++) {
            double cx = 10 + (k % side + 1 + 0.1 * std::sin(k * 1.7)) * pitch;
            double cy = 10 + (k / side + 1 + 0.1 * std::cos(k * 2.3)) * pitch;
            centres.push_back({cx, cy});
            // The other way round from the square: the fill lies outside it.
            std::vector<std::pair<int32_t, int32_t>> points;
            for (int i = 7; i >= 0; i--) {
                double a = 2 * M_PI * (i + 0.25) / 8;
                points.push_back({twips(cx + radius * std::cos(a)), twips(cy + radius * std::sin(a))});
            }
            s.change(StyleChange().move_to(points[0].first, points[0].second));
            for (size_t i = 1; i <= points.size(); i++)
                s.line_general(points[i % points.size()].first - points[i - 1].first,
                               points[i % points.size()].second - points[i - 1].second);
        }
        Movie m;
        m.frame = Rect::twips(0, 0, size * 20, size * 20);
        m.add(set_background_color(Color(255, 255, 255)));
        m.add(DefineShape(3, 1, Rect::pixels(0, 0, size, size), s).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
        Lumo *p = create(m);
        ASSERT_NE(p, nullptr);
        start(p, 0, size, size);
        sw->set_player(p);
        LumoPlayerDraw(p);
        // The pixel whose centre is nearest to a point.
        auto at = [&](double x, double y) { return sw->pixel((int)std::floor(x), (int)std::floor(y)); };
        int painted = 0, open = 0;
        std::string first;
        for (int k = 0; k < holes; k++) {
            if (at(centres[k].first, centres[k].second) != k_white && painted++ == 0)
                first = std::to_string(centres[k].first) + "," + std::to_string(centres[k].second);
            if (k % side + 1 < side && k + 1 < holes)
                open += at((centres[k].first + centres[k + 1].first) / 2,
                           (centres[k].second + centres[k + 1].second) / 2) != k_red;
        }
        EXPECT_EQ(painted, 0) << "holes painted over, the first at " << first;
        EXPECT_EQ(open, 0) << "points between holes not filled";
        EXPECT_EQ(log->count(LUMO_WARNING_BUFFER), 0u);
        destroy(p);
    }
}

// A five-pointed star drawn as one loop through its points, opaque and half transparent: nothing is
// filled outside its outline (the valleys between the points), and every pixel inside the body away
// from the outline is wholly covered, once, also along the loop's inner crossing edges.
TEST_F(Pixels, AStarOfOneSelfCrossingLoopFillsItsOutlineWhole) {
    for (uint8_t alpha : {255, 128}) {
        SCOPED_TRACE(alpha);
        Movie m = stage();
        m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), polygon(star_loop(80, 62, 55), Fill::solid(Color(200, 30, 30, alpha))))
                  .tag());
        m.add(PlaceObject(1, 1).tag()).add(show_frame());
        ASSERT_NE(draw(m), nullptr);
        std::string first;
        EXPECT_EQ(off_region(*sw, star_outline(80, 62, 55), alpha == 255 ? k_red : 0, k_white, 1.0, &first), 0) << first;
    }
}

// A full bevel (on top) with knockout: the square itself is gone, both halves of the bevel stay, the
// highlight (yellow) along the top and left edges inside and outside the square alike.
TEST_F(Pixels, AFullBevelWithKnockoutKeepsItsInnerHalf) {
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 30, 30),
                      polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, Fill::solid(Color(230, 120, 30)))).tag());
    PlaceObject3 p;
    p.depth = 1;
    p.id = 1;
    p.matrix = Matrix::translate(twips(40), twips(40));
    p.filters = {Filter::bevel(Color(0, 0, 0, 255), Color(255, 255, 0, 255), 1, 1, 0.785398, 4, 1, 1, false, true, true)};
    m.add(p.tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    // Yellow within a few steps, the bevel's edges blending a little; white where nothing is.
    auto near = [&](int x, int y, uint32_t want) {
        uint32_t got = sw->pixel(x, y);
        for (int c = 0; c < 32; c += 8)
            if (std::abs((int)((got >> c) & 255) - (int)((want >> c) & 255)) > 12) return false;
        return true;
    };
    const uint32_t yellow = 0xFF00FFFFu;
    EXPECT_TRUE(near(41, 55, yellow)) << "just inside the left edge";
    EXPECT_TRUE(near(38, 55, yellow)) << "just outside it";
    EXPECT_TRUE(near(55, 41, yellow)) << "just inside the top edge";
    EXPECT_EQ(sw->pixel(55, 55), k_white) << "the middle, where the square was";
}

TEST_F(Pixels, AGlowOfQualityZeroIsRoundNotCutToTheObjectsBox) {
    // GlowFilter(0x0000FF, 1, 24, 24, 4, 0) on a circle of radius 20 about (80, 60): one pass of blur,
    // padded as one, so the glow reaches past the circle's square box on every side alike.
    Movie m = stage();
    Shape circle;
    circle.fills = {Fill::solid(Color(200, 30, 30))};
    circle.change(StyleChange().move_to(twips(60), twips(60)).set_fill1(1));
    circle.curve(0, -twips(20), twips(20), 0).curve(twips(20), 0, 0, twips(20));
    circle.curve(0, twips(20), -twips(20), 0).curve(-twips(20), 0, 0, -twips(20));
    m.add(DefineShape(3, 1, Rect::pixels(60, 40, 100, 80), circle).tag());
    PlaceObject3 p;
    p.depth = 1;
    p.id = 1;
    p.filters = std::vector<Filter>{Filter::glow(Color(0, 0, 255, 255), 24, 24, 4, 0)};
    m.add(p.tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    // Six pixels outside the box on each side the glow is there, the same all round.
    const uint32_t right = sw->pixel(106, 60);
    EXPECT_NE(right, k_white);
    EXPECT_GT((right >> 16) & 255, (right & 255)) << "blue";
    for (auto at : {std::make_pair(53, 60), std::make_pair(80, 33), std::make_pair(80, 86)})
        EXPECT_EQ(sw->pixel(at.first, at.second), right) << at.first << "," << at.second;
    // No hard edge where the box was: the glow fades across it as it does along the axis.
    const uint32_t inside = sw->pixel(99, 45), outside = sw->pixel(101, 45);
    EXPECT_LE(std::abs((int)((inside >> 16) & 255) - (int)((outside >> 16) & 255)), 48);
    EXPECT_NE(outside, k_white);
}

// ---- reference movies ----

TEST_F(Pixels, ReferenceShapesAndStrokes) {
    Movie m = stage();
    Shape joined = polygon({{10, 20}, {60, 10}, {70, 60}, {20, 50}}, Fill::solid(Color(250, 180, 40)), 1,
                           {Stroke::solid(twips(3), Color(40, 40, 40))});
    Stroke miter = Stroke::solid(twips(5), Color(20, 120, 200));
    miter.join = join::Miter;
    miter.start_cap = miter.end_cap = cap::Square;
    Stroke thin = Stroke::solid(twips(1), Color(200, 0, 0));
    Shape lines;
    lines.lines = {miter, thin};
    lines.change(StyleChange().move_to(twips(90), twips(100)).set_line(1));
    lines.line_general(twips(20), -twips(80)).line_general(twips(20), twips(80));
    lines.change(StyleChange().move_to(twips(85), twips(110)).set_line(2));
    lines.curve(twips(35), -twips(40), twips(50), 0);
    m.add(DefineShape(4, 1, Rect::pixels(0, 0, W, H), joined).tag());
    m.add(DefineShape(4, 2, Rect::pixels(0, 0, W, H), lines).tag());
    m.add(PlaceObject(1, 1).tag()).add(PlaceObject(2, 2).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("shapes_and_strokes");
}

TEST_F(Pixels, ReferenceGradients) {
    Gradient g;
    g.stops = {{0, Color(255, 255, 255), 0, Color()}, {128, Color(255, 0, 80), 0, Color()},
               {255, Color(40, 0, 100, 0), 0, Color()}};
    double k = 70.0 * 20 / 32768;
    Movie m = stage();
    Gradient reflect = g;
    reflect.spread = 1;
    Gradient focal = g;
    focal.focal_point = (int16_t)(0.6 * 256);
    Gradient linear_light = g;
    linear_light.interpolation = 1;
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H),
                      polygon({{5, 5}, {75, 5}, {75, 55}, {5, 55}},
                              Fill::linear(Matrix::affine(k / 2, k / 4, -k / 4, k / 2, twips(40), twips(30)), reflect)))
              .tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, W, H),
                      polygon({{85, 5}, {155, 5}, {155, 55}, {85, 55}},
                              Fill::radial(Matrix::affine(k / 2, 0, 0, k / 2, twips(120), twips(30)), g)))
              .tag());
    m.add(DefineShape(4, 3, Rect::pixels(0, 0, W, H),
                      polygon({{5, 65}, {75, 65}, {75, 115}, {5, 115}},
                              Fill::focal(Matrix::affine(k / 2, 0, 0, k / 2, twips(40), twips(90)), focal)))
              .tag());
    m.add(DefineShape(3, 4, Rect::pixels(0, 0, W, H),
                      polygon({{85, 65}, {155, 65}, {155, 115}, {85, 115}},
                              Fill::linear(Matrix::affine(k, 0, 0, k, twips(120), twips(90)), linear_light)))
              .tag());
    for (uint16_t id = 1; id <= 4; id++) m.add(PlaceObject(id, id).tag());
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("gradients");
}

TEST_F(Pixels, ReferenceBitmaps) {
    std::vector<uint32_t> checker(8 * 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            checker[y * 8 + x] = ((x + y) % 2 ? 0xFFE03020u : 0xFF2040E0u) ^ (x == 0 ? 0x00FFFFFFu : 0);
    std::vector<uint32_t> translucent(4 * 4);
    for (int i = 0; i < 16; i++) translucent[i] = ((uint32_t)(i * 16) << 24) | (uint32_t)(i * 16) << 8;  // premultiplied green
    Movie m = stage();
    m.add(DefineBitsLossless::argb(1, 10, 8, 8, checker).tag());
    m.add(DefineBitsLossless::argb(2, 11, 4, 4, translucent).tag());
    // Clipped and smoothed, clipped and hard, repeating and turned, translucent over a stripe.
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H),
                      polygon({{5, 5}, {45, 5}, {45, 45}, {5, 45}},
                              Fill::bitmap(10, Matrix::scale(5 * 20, 5 * 20, twips(5), twips(5)), fill::ClippedBitmap)))
              .tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, W, H),
                      polygon({{55, 5}, {95, 5}, {95, 45}, {55, 45}},
                              Fill::bitmap(10, Matrix::scale(5 * 20, 5 * 20, twips(55), twips(5)),
                                           fill::ClippedBitmapHard)))
              .tag());
    m.add(DefineShape(3, 3, Rect::pixels(0, 0, W, H),
                      polygon({{105, 5}, {155, 5}, {155, 55}, {105, 55}},
                              Fill::bitmap(10, Matrix::rotate(0.4, 2.5 * 20, twips(110), twips(5)),
                                           fill::RepeatingBitmapHard)))
              .tag());
    m.add(DefineShape(3, 4, Rect::pixels(0, 0, W, H), polygon({{0, 70}, {W, 70}, {W, 80}, {0, 80}}, Fill::solid(Color(0, 0, 0))))
              .tag());
    m.add(DefineShape(3, 5, Rect::pixels(0, 0, W, H),
                      polygon({{10, 60}, {90, 60}, {90, 110}, {10, 110}},
                              Fill::bitmap(11, Matrix::scale(20 * 20, 12.5 * 20, twips(10), twips(60)),
                                           fill::ClippedBitmap)))
              .tag());
    for (uint16_t id = 1; id <= 5; id++) m.add(PlaceObject(id, id).tag());
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("bitmaps");
}

TEST_F(Pixels, ReferenceMasksColourTransformsAndSprites) {
    Movie m = stage();
    Shape circle;
    circle.fills = {Fill::solid(Color(0, 0, 0))};
    circle.change(StyleChange().move_to(twips(20), twips(60)).set_fill1(1));
    circle.curve(0, -twips(40), twips(40), 0).curve(twips(40), 0, 0, twips(40));
    circle.curve(0, twips(40), -twips(40), 0).curve(-twips(40), 0, 0, -twips(40));
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H), circle).tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, W, H), polygon({{0, 0}, {W, 0}, {W, 60}, {0, 60}}, Fill::solid(Color(200, 30, 30)))).tag());
    m.add(DefineShape(3, 3, Rect::pixels(0, 0, W, H), polygon({{0, 60}, {W, 60}, {W, H}, {0, H}}, Fill::solid(Color(30, 30, 200)))).tag());
    // A sprite of two squares, placed turned and tinted.
    m.add(DefineShape(3, 4, Rect::pixels(-10, -10, 10, 10),
                      polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, Fill::solid(Color(255, 255, 255)))).tag());
    DefineSprite sprite(5);
    sprite.add(PlaceObject(4, 1, Matrix::translate(twips(-12), 0)).tag());
    sprite.add(PlaceObject(4, 2, Matrix::translate(twips(12), 0)).tag());
    sprite.add(show_frame());
    m.add(sprite.tag());
    PlaceObject2 mask;
    mask.depth = 1;
    mask.id = 1;
    mask.clip_depth = 3;
    m.add(mask.tag());
    m.add(PlaceObject(2, 2).tag()).add(PlaceObject(3, 3).tag());
    PlaceObject2 tinted;
    tinted.depth = 4;
    tinted.id = 5;
    tinted.matrix = Matrix::rotate(0.5, 1.5, twips(120), twips(60));
    tinted.cxform = ColorTransform::both(0.5, 1, 0.2, 0.8, 0, 40, 100, 0);
    m.add(tinted.tag());
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("masks_colour_transforms_sprites");
}

TEST_F(Pixels, ReferenceBlendModes) {
    Movie m = stage();
    Gradient g;
    g.stops = {{0, Color(255, 0, 0), 0, Color()}, {255, Color(0, 0, 255), 0, Color()}};
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, W, H),
                      polygon({{0, 0}, {W, 0}, {W, H}, {0, H}},
                              Fill::linear(Matrix::affine(W * 20.0 / 32768, 0, 0, 1, twips(W / 2.0), 0), g)))
              .tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, 30, 30),
                      polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, Fill::solid(Color(180, 220, 90, 230)))).tag());
    m.add(PlaceObject(1, 1).tag());
    // multiply, screen, lighten, darken, difference, add, subtract, invert, overlay, hardlight
    const uint8_t modes[10] = {3, 4, 5, 6, 7, 8, 9, 10, 13, 14};
    for (int i = 0; i < 10; i++) {
        PlaceObject3 p;
        p.depth = (uint16_t)(2 + i);
        p.id = 2;
        p.matrix = Matrix::translate(twips(5 + (i % 5) * 31), twips(15 + (i / 5) * 55));
        p.blend_mode = modes[i];
        m.add(p.tag());
    }
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("blend_modes");
}

TEST_F(Pixels, ReferenceScale9) {
    Movie m = stage();
    Shape frame = polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, Fill::solid(Color(60, 160, 220)), 1,
                          {Stroke::solid(twips(2), Color(20, 40, 80))});
    // A corner mark in each corner region.
    Shape marks;
    marks.fills = {Fill::solid(Color(250, 220, 30))};
    for (auto c : {std::make_pair(2, 2), std::make_pair(32, 2), std::make_pair(2, 32), std::make_pair(32, 32)})
        marks.rectangle(twips(c.first), twips(c.second), twips(c.first + 6), twips(c.second + 6), 0, 1);
    m.add(DefineShape(4, 1, Rect::pixels(0, 0, 40, 40), frame).tag());
    m.add(DefineShape(3, 2, Rect::pixels(0, 0, 40, 40), marks).tag());
    DefineSprite panel(3);
    panel.add(PlaceObject(1, 1).tag()).add(PlaceObject(2, 2).tag()).add(show_frame());
    m.add(panel.tag());
    m.add(define_scaling_grid(3, Rect::pixels(10, 10, 30, 30)));
    m.add(PlaceObject(3, 1, Matrix::scale(1, 1, twips(5), twips(5))).tag());
    m.add(PlaceObject(3, 2, Matrix::scale(2.5, 0.75, twips(55), twips(5))).tag());
    m.add(PlaceObject(3, 3, Matrix::scale(3.5, 1.6, twips(5), twips(50))).tag());
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("scale9");
}

TEST_F(Pixels, ReferenceFilters) {
    Movie m = stage();
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 30, 30),
                      polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, Fill::solid(Color(230, 120, 30)))).tag());
    std::vector<std::vector<Filter>> sets = {
        {Filter::blur(6, 6, 2)},
        {Filter::drop_shadow(Color(0, 0, 0, 180), 4, 4, 0.785398, 5, 1)},
        {Filter::glow(Color(0, 200, 255, 255), 8, 8, 2)},
        {Filter::bevel(Color(0, 0, 0, 255), Color(255, 255, 255, 255), 4, 4, 0.785398, 3, 1)},
        {Filter::drop_shadow(Color(0, 0, 80, 255), 3, 3, 0.785398, 4, 1, 2, true)},
        {Filter::color_matrix({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0})},
    };
    for (size_t i = 0; i < sets.size(); i++) {
        PlaceObject3 p;
        p.depth = (uint16_t)(1 + i);
        p.id = 1;
        p.matrix = Matrix::translate(twips(15 + (i % 3) * 50), twips(12 + (i / 3) * 58));
        p.filters = sets[i];
        m.add(p.tag());
    }
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("filters");
}

TEST_F(Pixels, ReferenceTextAndMorphs) {
    // Two glyphs of a movie font (em 1024): a bar and a ring, drawn as static text at two sizes.
    Shape bar;
    bar.change(StyleChange().move_to(100, -700).set_fill0(1));
    bar.line(300, 0).line(0, 700).line(-300, 0).line(0, -700);
    Shape ring;
    ring.change(StyleChange().move_to(100, -350).set_fill0(1));
    ring.curve(0, -350, 350, 0).curve(350, 0, 0, 350).curve(0, 350, -350, 0).curve(-350, 0, 0, -350);
    ring.change(StyleChange().move_to(250, -350));
    ring.curve(0, 200, 200, 0).curve(200, 0, 0, -200).curve(0, -200, -200, 0).curve(-200, 0, 0, 200);
    Movie m = stage();
    m.add(movie_font("Marks", {bar, ring}, {'I', 'O'}).tag());
    DefineText text;
    text.version = 2;
    text.id = 2;
    text.bounds = Rect::pixels(0, 0, W, 60);
    text.records = {glyph_run(40, Color(20, 20, 20, 255), 10, 45, {{0, 16}, {1, 32}, {0, 16}, {1, 32}}),
                    glyph_run(12, Color(200, 0, 0, 255), 110, 45, {{1, 10}, {0, 6}, {1, 10}})};
    m.add(text.tag());
    // A morph from a red square to a blue triangle, shown at ratio 0.5.
    DefineMorphShape morph;
    morph.id = 3;
    morph.start_bounds = Rect::pixels(20, 70, 60, 110);
    morph.end_bounds = Rect::pixels(20, 70, 60, 110);
    morph.fills = {Fill::morph_solid(Color(220, 0, 0), Color(0, 0, 220))};
    morph.start_edges.change(StyleChange().move_to(twips(20), twips(70)).set_fill0(1));
    morph.start_edges.line(twips(40), 0).line(0, twips(40)).line(-twips(40), 0).line(0, -twips(40));
    morph.end_edges.change(StyleChange().move_to(twips(40), twips(70)));
    morph.end_edges.line(twips(20), twips(40)).line(-twips(20), 0).line(-twips(20), 0).line(twips(20), -twips(40));
    m.add(morph.tag());
    m.add(PlaceObject(2, 1).tag());
    PlaceObject2 half;
    half.depth = 2;
    half.id = 3;
    half.ratio = 32768;
    m.add(half.tag());
    PlaceObject2 moved;
    moved.depth = 3;
    moved.id = 3;
    moved.ratio = 65535;
    moved.matrix = Matrix::translate(twips(80), 0);
    m.add(moved.tag());
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    expect_reference("text_and_morphs");
}

}  // namespace
