// Whole movies at the edges of what the drawing handles, through the software rasteriser (pictures checked
// against what the geometry demands) and the recording back end (what the host is asked to do): a bevel
// record in the order authored movies hold it, the stage of a movie without a background colour, objects
// reaching far beyond 32-bit pixel coordinates, the work that chains of filters ask of the host, the IME's
// text extents at a huge pixel size, and a movie whose start-up script throws.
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
