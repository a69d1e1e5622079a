// Whole movies at the edges of what the drawing handles, through the software rasteriser (pictures checked
// against what the geometry demands) and the recording back end (what the host is asked to do): a bevel
// record in the order authored movies hold it, the stage of a movie without a background colour, objects
// reaching far beyond 32-bit pixel coordinates, shapes of very many fill styles and points, the work that
// chains of filters ask of the host, the IME's text extents at a huge pixel size, and a movie whose
// start-up script throws.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abc_writer.h"
#include "backend_recording.h"
#include "backend_software.h"
#include "draw_support.h"
#include "lumo_player.h"
#include "software_support.h"
#include "swf_writer.h"
#include "text_support.h"

namespace {

using namespace swfw;

const int W = 100, H = 80;

struct Extremes : SoftwareFixture {
    Lumo *draw(const Movie &movie) {
        Lumo *p = create(movie);
        if (p == nullptr) return nullptr;
        start(p, 0, W, H);
        sw->set_player(p);
        LumoPlayerDraw(p);
        return p;
    }
    int channel(int32_t x, int32_t y, int c) const { return (int)((sw->pixel(x, y) >> (8 * c)) & 255); }
};

Movie white_stage() {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(set_background_color(Color(255, 255, 255)));
    return m;
}

// A rectangle of straight edges in pixels, filled with fill 1.
Shape rectangle(double x0, double y0, double x1, double y1, const Fill &fill) {
    Shape s;
    s.fills = {fill};
    s.change(StyleChange().move_to(twips(x0), twips(y0)).set_fill1(1));
    s.line_general(twips(x1 - x0), 0).line_general(0, twips(y1 - y0));
    s.line_general(-twips(x1 - x0), 0).line_general(0, -twips(y1 - y0));
    return s;
}

// ---- bevels placed from the timeline ----

// The record holds ff3333 first and 0033cc second, an inner bevel at 45 degrees: the light falls from the
// top left, so the top and left edges inside the square take the first colour (the highlight) and the
// bottom and right edges the second (the shadow); the middle keeps the square's grey.
TEST_F(Extremes, ATimelineBevelLightsTheEdgesFacingItsAngleWithItsFirstColour) {
    BitWriter w;
    w.u8(0xFF).u8(0x33).u8(0x33).u8(0xFF);
    w.u8(0x00).u8(0x33).u8(0xCC).u8(0xFF);
    w.fixed16(2).fixed16(2).fixed16(0.785398).fixed16(3).fixed8(1);
    w.flag(true).flag(false).flag(true).flag(false).ub(1, 4);  // inner, composite source, one pass
    Movie m = white_stage();
    m.add(DefineShape(3, 1, Rect::pixels(20, 20, 60, 60), rectangle(20, 20, 60, 60, Fill::solid(Color(128, 128, 128))))
              .tag());
    PlaceObject3 place;
    place.depth = 1;
    place.id = 1;
    place.filters = std::vector<Filter>{Filter::record(filter::Bevel, w.take())};
    m.add(place.tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    struct Probe {
        int32_t x, y;
        bool highlight;
    } probes[] = {{21, 40, true}, {40, 21, true}, {58, 40, false}, {40, 58, false}};
    for (const Probe &p : probes) {
        int red = channel(p.x, p.y, 0), blue = channel(p.x, p.y, 2);
        if (p.highlight) EXPECT_GT(red, blue + 40) << p.x << "," << p.y;
        else EXPECT_GT(blue, red + 40) << p.x << "," << p.y;
    }
    for (int c = 0; c < 3; c++) EXPECT_NEAR(channel(40, 40, c), 128, 2);
}

// ---- the stage ----

TEST_F(Extremes, AMovieWithoutABackgroundColourIsDrawnOnWhite) {
    Movie m;
    m.frame = Rect::twips(0, 0, W * 20, H * 20);
    m.add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    for (auto xy : std::vector<std::pair<int, int>>{{0, 0}, {50, 40}, {99, 79}})
        EXPECT_EQ(sw->pixel(xy.first, xy.second), 0xFFFFFFFFu);
}

// A movie whose document class (over MovieClip) throws from its constructor, with a red square on frame 1.
Bytes throwing_startup_movie() {
    using namespace abc;
    Block b;
    uint32_t movie_clip = b.package_qname("flash.display", "MovieClip"), main = b.public_qname("Main");
    uint32_t error = b.public_qname("Error");
    Code ctor;
    ctor.op(op::getlocal_0).op(op::constructsuper, 0).op(op::findpropstrict, error);
    ctor.op(op::pushstring, b.string("boom")).op(op::constructprop, error, 1).op(op::throw_);
    Instance i;
    i.name = main;
    i.super_name = movie_clip;
    i.iinit = b.method_with_body(ctor, 3, 1, 0, 0);
    Code ret;
    ret.op(op::returnvoid);
    uint32_t cls = b.klass(i, {b.method_with_body(ret, 0, 1, 0, 0), {}});
    Code init;
    init.op(op::getlocal_0).op(op::pushscope).op(op::getscopeobject, 0).op(op::getlex, movie_clip);
    init.op(op::newclass, cls).op(op::initproperty, main).op(op::returnvoid);
    b.script(b.method_with_body(init, 3, 1, 0, 1), {Trait::klass(main, cls)});
    Movie m = white_stage();
    m.add(file_attributes()).add(do_abc(b.bytes())).add(symbol_class({{0, "Main"}}));
    m.add(DefineShape(3, 1, Rect::pixels(20, 20, 60, 60), rectangle(20, 20, 60, 60, Fill::solid(Color(255, 0, 0)))).tag());
    m.add(PlaceObject(1, 1).tag()).add(show_frame());
    return m.bytes();
}

// An exception from the start-up script leaves the player invalid with error 403: it neither ticks nor
// draws. A host that wants such movies to play on sets option 0 (warning 103 instead), and then the first
// frame is drawn.
TEST_F(Extremes, AStartUpScriptThatThrowsStopsThePlayerUnlessTheHostToleratesIt) {
    for (uint32_t tolerate : {0u, 1u}) {
        SCOPED_TRACE(tolerate);
        log->clear();
        LumoConfigureBool(LUMO_CONFIG_TOLERATE_STARTUP_EXCEPTION, tolerate);
        Lumo *p = create(throwing_startup_movie());
        ASSERT_NE(p, nullptr);
        start(p, 0, W, H);
        const std::string text = "ActionScript code threw uncaught exception during startup";
        EXPECT_EQ(texts(LUMO_ERROR_STARTUP), tolerate ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"Lumo Error: " + text});
        EXPECT_EQ(texts(LUMO_WARNING_NO_AS3), tolerate ? std::vector<std::string>{"Lumo Warning: " + text}
                                                       : std::vector<std::string>{});
        EXPECT_EQ(LumoPlayerGetValid(p) != 0, tolerate != 0);
        sw->set_player(p);
        LumoPlayerDraw(p);
        if (tolerate) {
            EXPECT_EQ(sw->pixel(40, 40), 0xFF0000FFu);
            EXPECT_EQ(sw->pixel(5, 5), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(sw->width(), 0) << "no frame was started";
        }
        sw->set_player(nullptr);
        destroy(p);
    }
    LumoConfigureBool(LUMO_CONFIG_TOLERATE_STARTUP_EXCEPTION, 0);
}

// ---- device coordinates past 32 bits ----

// Pixel rectangles of an object come out of floats: one that reaches billions of pixels off the stage
// must still clip and target what lies on it. Each case fills the stage through such a rectangle: a
// sprite under a rotated scroll rectangle 3e9 pixels wide, and a sprite whose square is scaled to reach
// 3.2e9 pixels on each side, drawn through a target of its own (layer blend), or glowing. The stage is then
// the square's red wherever the geometry puts it.
TEST_F(Extremes, ObjectsReachingBeyond32BitPixelsStillClipAndTargetTheStage) {
    enum { SCROLL, LAYER, GLOW };
    struct Case {
        const char *name;
        int kind;
    } cases[] = {{"rotated scroll rectangle", SCROLL}, {"layer past 32 bits", LAYER}, {"glow past 32 bits", GLOW}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool huge = c.kind != SCROLL;
        Movie m = white_stage();
        m.add(DefineShape(3, 1, Rect::pixels(-50, -50, 50, 50), rectangle(-50, -50, 50, 50, Fill::solid(Color(255, 0, 0))))
                  .tag());
        DefineSprite inner(2);
        inner.add(PlaceObject2{1, false, 1, Matrix::scale(huge ? 16000 : 1, huge ? 16000 : 1)}.tag());
        inner.add(show_frame());
        m.add(inner.tag());
        PlaceObject3 outer;
        outer.depth = 1;
        outer.id = 2;
        // The scroll rectangle's corner (-50, -50) lands on the sprite's origin: the square's centre then
        // sits at (50, 50) inside the sprite, placed on the stage's middle.
        double cs = cos(0.5), sn = sin(0.5);
        outer.matrix = huge ? Matrix::scale(4000, 4000, twips(W / 2), twips(H / 2))
                            : Matrix::rotate(0.5, 1.0, twips(W / 2 - 50 * (cs - sn)), twips(H / 2 - 50 * (sn + cs)));
        if (c.kind == LAYER) outer.blend_mode = 2;
        if (c.kind == GLOW) outer.filters = std::vector<Filter>{Filter::glow(Color(0, 0, 255), 4, 4, 1)};
        m.add(outer.tag()).add(show_frame());
        Lumo *p = create(m);
        ASSERT_NE(p, nullptr);
        start(p, 0, W, H);
        DisplayNode *sprite = p->root_node.first_child;
        ASSERT_NE(sprite, nullptr);
        if (c.kind == SCROLL) {
            sprite->flags_a |= LUMO_NODE_A_SCROLL_RECT;
            const float scroll[4] = {-50.0f, -50.0f, 3e9f, 3e9f};
            memcpy(sprite->scroll_rect, scroll, sizeof scroll);
        }
        sw->set_player(p);
        LumoPlayerDraw(p);
        if (c.kind == SCROLL) {
            // The square turned by 0.5 radians about the stage's middle: its centre and a point well
            // inside each side red, the corners of the stage white.
            for (auto xy : std::vector<std::pair<int, int>>{{50, 40}, {50, 5}, {50, 75}, {15, 40}, {85, 40}})
                EXPECT_EQ(sw->pixel(xy.first, xy.second), 0xFF0000FFu) << xy.first << "," << xy.second;
            EXPECT_EQ(sw->pixel(1, 1), 0xFFFFFFFFu);
        } else {
            for (auto xy : std::vector<std::pair<int, int>>{{0, 0}, {50, 40}, {99, 79}})
                EXPECT_EQ(sw->pixel(xy.first, xy.second), 0xFF0000FFu) << xy.first << "," << xy.second;
        }
        destroy(p);
    }
}

// ---- shapes at the limits ----

using Points = std::vector<std::pair<int32_t, int32_t>>;  // twips

// A closed polygon of straight edges filled with fill style `fill` on its inner side.
void add_polygon(Shape &s, const Points &points, uint32_t fill) {
    s.change(StyleChange().move_to(points[0].first, points[0].second).set_fill1(fill));
    for (size_t i = 1; i <= points.size(); i++) {
        const auto &a = points[i - 1], &b = points[i % points.size()];
        s.line_general(b.first - a.first, b.second - a.second);
    }
}

// n points on a circle of radius r twips about the origin, all distinct in twips.
Points circle_points(int n, double r) {
    Points out;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n;
        out.push_back({(int32_t)lround(r * cos(a)), (int32_t)lround(r * sin(a))});
    }
    return out;
}

Points square_points(double x, double y, double size) {
    return {{twips(x), twips(y)}, {twips(x + size), twips(y)}, {twips(x + size), twips(y + size)},
            {twips(x), twips(y + size)}};
}

bool near_color(uint32_t pixel, uint32_t want, int tolerance = 6) {
    for (int c = 0; c < 4; c++)
        if (std::abs((int)((pixel >> (8 * c)) & 255) - (int)((want >> (8 * c)) & 255)) > tolerance) return false;
    return true;
}

const uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;

// 6,000 fill styles (a traced picture holds thousands): an 80 x 75 grid of 2 x 2 cells, one fill style
// each, cells from the 5,001st style on green and the others red. Every cell is drawn in its colour.
TEST_F(Extremes, AShapeOfSixThousandFillStylesDrawsEveryFill) {
    Shape grid;
    for (int i = 0; i < 6000; i++) grid.fills.push_back(Fill::solid(i < 5000 ? Color(255, 0, 0) : Color(0, 255, 0)));
    for (int i = 0; i < 6000; i++) add_polygon(grid, square_points(2 * (i % 80), 2 * (i / 80), 2), (uint32_t)i + 1);
    Movie m;
    m.frame = Rect::twips(0, 0, 160 * 20, 150 * 20);
    m.add(set_background_color(Color(255, 255, 255)));
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, 160, 150), grid).tag()).add(PlaceObject(1, 1).tag()).add(show_frame());
    Lumo *p = create(m);
    ASSERT_NE(p, nullptr);
    start(p, 0, 160, 150);
    sw->set_player(p);
    LumoPlayerDraw(p);
    int wrong = 0;
    for (int i = 0; i < 6000; i++) {
        int row = i / 80;
        if (row >= 61 && row <= 63) continue;  // the rows where the colours meet
        // A pixel of the cell away from the shape's outer edge, where the fringe lets the white in.
        int32_t col = i % 80, x = col < 79 ? 2 * col + 1 : 2 * col, y = row < 74 ? 2 * row + 1 : 2 * row;
        wrong += !near_color(sw->pixel(x, y), i < 5000 ? kRed : kGreen);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(texts(LUMO_WARNING_BUFFER).empty());
}

// One fill of 40,000 points in one polygon (a circle of radius 25 pixels about (28, 40)), and one of
// 68,004 points in all (17,000 tiny squares off the stage and a square of 35 on it): both bodies are
// drawn whole.
TEST_F(Extremes, FillsOfMoreThanOneIndexRangeOfPointsAreDrawnWhole) {
    Shape disc;
    disc.fills = {Fill::solid(Color(255, 0, 0))};
    add_polygon(disc, circle_points(40000, 100000), 1);
    Shape many;
    many.fills = {Fill::solid(Color(0, 255, 0))};
    for (int i = 0; i < 17000; i++) add_polygon(many, square_points(-400 + (i % 130) * 2, (i / 130) * 2, 1), 1);
    add_polygon(many, square_points(60, 20, 35), 1);
    Movie m = white_stage();
    m.add(DefineShape(3, 1, Rect::pixels(-5000, -5000, 5000, 5000), disc).tag());
    m.add(DefineShape(3, 2, Rect::pixels(-400, 0, 100, 300), many).tag());
    m.add(PlaceObject2{1, false, 1, Matrix::scale(0.005, 0.005, twips(28), twips(40))}.tag());
    m.add(PlaceObject(2, 2).tag()).add(show_frame());
    ASSERT_NE(draw(m), nullptr);
    // The disc: its middle and points 5 inside its edge red, 3 outside it white.
    for (auto xy : std::vector<std::pair<int, int>>{{28, 40}, {28, 20}, {8, 40}, {47, 40}, {28, 59}})
        EXPECT_TRUE(near_color(sw->pixel(xy.first, xy.second), kRed)) << xy.first << "," << xy.second;
    for (auto xy : std::vector<std::pair<int, int>>{{28, 12}, {28, 68}, {0, 40}, {50, 15}})
        EXPECT_EQ(sw->pixel(xy.first, xy.second), kWhite) << xy.first << "," << xy.second;
    // The square of the second fill, inside and out.
    for (auto xy : std::vector<std::pair<int, int>>{{77, 37}, {62, 22}, {93, 53}})
        EXPECT_TRUE(near_color(sw->pixel(xy.first, xy.second), kGreen)) << xy.first << "," << xy.second;
    EXPECT_EQ(sw->pixel(77, 65), kWhite);
    EXPECT_TRUE(texts(LUMO_WARNING_BUFFER).empty());
}

// One polygon of 70,000 points is beyond what 16-bit indices reach: its fill reports once (104) and
// draws nothing, not even its fringe, while the shape's other fill draws.
TEST_F(Extremes, APolygonBeyondSixteenBitIndicesIsReportedOnceAndDrawsNothingOfItsFill) {
    Shape s;
    s.fills = {Fill::solid(Color(255, 0, 0)), Fill::solid(Color(0, 255, 0))};
    add_polygon(s, circle_points(70000, 100000), 1);
    add_polygon(s, square_points(5300, -1000, 2000), 2);  // drawn from 61.8 to 73.8 across
    Movie m = white_stage();
    m.add(DefineShape(3, 1, Rect::pixels(-5000, -5000, 7500, 5000), s).tag());
    m.add(PlaceObject2{1, false, 1, Matrix::scale(0.006, 0.006, twips(30), twips(40))}.tag()).add(show_frame());
    Lumo *p = draw(m);
    ASSERT_NE(p, nullptr);
    LumoPlayerDraw(p);
    EXPECT_EQ(texts(LUMO_WARNING_BUFFER), std::vector<std::string>{"Lumo Warning: Polygon had too many vertices (limit 65535)"});
    EXPECT_TRUE(near_color(sw->pixel(68, 40), kGreen));
    // Nothing of the circle (radius 30 about 30, 40): its middle, and across its edge, stay white.
    for (int x = 0; x < 60; x++) EXPECT_EQ(sw->pixel(x, 40), kWhite) << x;
    for (int y = 0; y < H; y++) EXPECT_EQ(sw->pixel(30, y), kWhite) << y;
}

// ---- the work of filter chains ----

// Movies drawn through the recording back end: the rectangles the host is asked to filter.
struct FilterChains : DrawFixture {
    Lumo *draw(const Movie &movie, int32_t width, int32_t height) {
        Lumo *p = create(movie);
        if (p == nullptr) return nullptr;
        SoftwareFixture::start(p, 0, width, height);
        rec->clear();
        log->reports.clear();
        LumoPlayerDraw(p);
        return p;
    }
    // The filter quads of blurs, and the one that composites the object (plain blend, a texture).
    std::vector<RecordedCall> blurs() const {
        std::vector<RecordedCall> out;
        for (const RecordedCall &c : rec->calls_of(PIXA_SLOT_FILTER_QUAD))
            if (c.state.state.blend_kind == PIXA_BLEND_FILTER && c.state.state.filter_kind == PIXA_FILTER_BLUR)
                out.push_back(c);
        return out;
    }
    size_t composites() const {
        size_t n = 0;
        for (const RecordedCall &c : rec->calls_of(PIXA_SLOT_FILTER_QUAD))
            n += c.state.state.blend_kind != PIXA_BLEND_FILTER && c.state.state.texture_kind == PIXA_TEXTURE_BITMAP;
        return n;
    }
};

// On a 200 x 200 stage, a sprite holding a w x 100 rectangle at (x, y), placed with these filters.
Movie filtered_square(double x, double y, double w, const std::vector<Filter> &filters) {
    Movie m;
    m.frame = Rect::twips(0, 0, 200 * 20, 200 * 20);
    m.add(DefineShape(3, 1, Rect::pixels(0, 0, w, 100), rectangle(0, 0, w, 100, Fill::solid(Color(255, 0, 0)))).tag());
    DefineSprite sprite(2);
    sprite.add(PlaceObject(1, 1).tag()).add(show_frame());
    m.add(sprite.tag());
    PlaceObject3 place;
    place.depth = 1;
    place.id = 2;
    place.matrix = Matrix::translate(twips(x), twips(y));
    place.filters = filters;
    m.add(place.tag()).add(show_frame());
    return m;
}

// The work of a blur quad as the host does it: the content padded by the blur's reach, once per pass.
double blur_work(const RecordedCall &quad, double pad, int passes) {
    const std::vector<int64_t> &r = quad.ints;
    return (double)(r[2] - r[0] + 2 * pad) * (double)(r[3] - r[1] + 2 * pad) * passes;
}

// The benchmark of the issue, counted rather than timed: 60 blurs of the largest reach (each pads by
// ceil(254 / 2) x 15 = 1,905 pixels) on a 100 x 100 sprite. The frame's filters stop at the budget (2^28
// pixels at this display size) with one report a frame; the object is still drawn, with the blurs that fit.
TEST_F(FilterChains, SixtyLargestBlursOnASmallSpriteStopAtTheFramesBudget) {
    Movie m = filtered_square(50, 50, 100, std::vector<Filter>(60, Filter::blur(255, 255, 15)));
    Lumo *p = draw(m, 200, 200);
    ASSERT_NE(p, nullptr);
    for (int frame = 0; frame < 2; frame++) {
        if (frame == 1) {
            rec->clear();
            log->reports.clear();
            LumoPlayerDraw(p);
        }
        std::vector<RecordedCall> quads = blurs();
        double work = 0.0;
        for (const RecordedCall &q : quads) work += blur_work(q, 1905, 15);
        EXPECT_GE(quads.size(), 1u);
        EXPECT_LT(quads.size(), 4u);
        EXPECT_LE(work, (double)(1 << 28));
        EXPECT_EQ(composites(), 1u) << "the object is drawn with the filters that fit";
        EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED),
                  (std::vector<std::string>{"Lumo Warning: Filters of this frame would cover more than 268 million "
                                            "pixels; the rest of an object's filters are skipped"}));
    }
}

// A sprite 600 pixels wide, all but its last 100 left of a 200 x 200 display, under two blurs padding 10
// each: the first blur covers what the target holds (from x 0) and not the 500 pixels outside it; the
// second the first one's result. Nothing is cut that can still be seen.
TEST_F(FilterChains, EachFilterCoversOnlyWhatCanReachTheVisibleTarget) {
    Movie m = filtered_square(-500, 50, 600, {Filter::blur(21, 21, 1), Filter::blur(21, 21, 1)});
    Lumo *p = draw(m, 200, 200);
    ASSERT_NE(p, nullptr);
    std::vector<RecordedCall> quads = blurs();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].ints, (std::vector<int64_t>{0, 30, 120, 170}));
    EXPECT_EQ(quads[1].ints, (std::vector<int64_t>{-10, 20, 130, 180}));
    EXPECT_EQ(composites(), 1u);
    EXPECT_TRUE(texts(LUMO_WARNING_UNSUPPORTED).empty());

    // Placed right of the display, nothing of it can be seen through the blurs: no quad at all.
    Movie away = filtered_square(300, 50, 100, {Filter::blur(21, 21, 1), Filter::blur(21, 21, 1)});
    ASSERT_NE(draw(away, 200, 200), nullptr);
    EXPECT_EQ(blurs().size(), 0u);
}

struct ExtremeText : TextFixture {};

TEST_F(ExtremeText, TheImeExtentsOfAHugePixelSizeStopAtThePixelLimit) {
    Lumo *p = text_player();
    ASSERT_NE(p, nullptr);
    LumoPlayerSetIMEFontUTF8(p, "Body", -1);
    ASSERT_NE(p->ime_font, nullptr);
    static const uint16_t ab[] = {'a', 'b', 0};
    int32_t w = 0, h = 0;
    LumoIMEGetTextExtents(p, &w, &h, ab, 0xFFFFFFFFu);
    EXPECT_EQ(w, (int32_t)LUMO_PIXEL_LIMIT);
    EXPECT_EQ(h, (int32_t)LUMO_PIXEL_LIMIT);
}

}  // namespace
