// Hit testing: edge and curve crossings (the half-open rule at vertices and horizontal edges), shape
// parity (holes, fills shared by an edge, strokes, runs of script drawing), the shape test through
// matrices and bounds, the object test (clip layers, scroll rectangles, buttons, bitmaps, texts), the
// mouse-target search (candidates, mouseEnabled, mouseChildren, masks, clip layers, hit areas) and
// hitTestPoint's walk, on display trees placed from SWF writer movies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hittest_support.h"

using namespace swfw;
using namespace hittest;

namespace {

// ---- edge crossings ----

struct EdgeCase {
    const char *what;
    float x0, y0, x1, y1, px, py;
    int32_t expected;
};

TEST(EdgeCrossing, Table) {
    const float nan = std::nanf("");
    const EdgeCase cases[] = {
        {"horizontal edge, point on it", 0, 5, 10, 5, 5, 5, 0},
        {"horizontal edge, point right of it", 0, 5, 10, 5, 20, 5, 0},
        {"upward edge, point right", 0, 0, 0, 10, 5, 5, 1},
        {"downward edge, point right", 0, 10, 0, 0, 5, 5, -1},
        {"upward edge, point left", 0, 0, 0, 10, -5, 5, 0},
        {"point on a vertical edge counts", 0, 0, 0, 10, 0, 5, 1},
        {"lower vertex, point right", 0, 0, 0, 10, 5, 0, 1},
        {"lower vertex, point on it", 0, 0, 0, 10, 0, 0, 1},
        {"lower vertex, point left", 0, 0, 0, 10, -0.01f, 0, 0},
        {"upper vertex is outside the half-open range", 0, 0, 0, 10, 5, 10, 0},
        {"below the edge", 0, 0, 0, 10, 5, -1, 0},
        {"above the edge", 0, 0, 0, 10, 5, 11, 0},
        {"lower end given second", 10, 10, 4, 0, 4, 0, -1},
        {"lower end given second, point left of it", 10, 10, 4, 0, 3.99f, 0, 0},
        {"diagonal, right of the crossing", 0, 0, 10, 10, 6, 5, 1},
        {"diagonal, exactly on it", 0, 0, 10, 10, 5, 5, 1},
        {"diagonal, left of the crossing", 0, 0, 10, 10, 4, 5, 0},
        {"diagonal, right of both ends", 0, 0, 10, 10, 30, 5, 1},
        {"diagonal, left of both ends", 0, 0, 10, 10, -30, 5, 0},
        {"leaning left, between the ends", 10, 0, 0, 10, 4, 5, 0},
        {"leaning left, right of the crossing", 10, 0, 0, 10, 5.5f, 5, 1},
        {"not a number", 0, 0, 0, 10, nan, nan, 0},
    };
    for (const EdgeCase &c : cases)
        EXPECT_EQ(c.expected, lumo_edge_crossing(c.x0, c.y0, c.x1, c.y1, c.px, c.py)) << c.what;
}

// A ray through a shared vertex counts once where the boundary passes through it, and an even number of
// times (0 or 2) where it only touches a peak or a valley.
TEST(EdgeCrossing, SharedVerticesCountOnce) {
    auto pair = [](float ax, float ay, float bx, float by, float cx, float cy, float px, float py) {
        int32_t sum = lumo_edge_crossing(ax, ay, bx, by, px, py) + lumo_edge_crossing(bx, by, cx, cy, px, py);
        int32_t crossings = std::abs(lumo_edge_crossing(ax, ay, bx, by, px, py)) +
                            std::abs(lumo_edge_crossing(bx, by, cx, cy, px, py));
        return std::make_pair(sum, crossings);
    };
    // Straight through: the upper end of one edge is the lower end of the next.
    EXPECT_EQ(std::make_pair(1, 1), pair(0, 0, 0, 10, 0, 20, 5, 10));
    EXPECT_EQ(std::make_pair(-1, 1), pair(0, 20, 0, 10, 0, 0, 5, 10));
    // A peak (largest y) at (5, 10): not crossed.
    EXPECT_EQ(std::make_pair(0, 0), pair(0, 0, 5, 10, 10, 0, 8, 10));
    // A valley (smallest y) at (5, 0): crossed twice, in opposite directions.
    EXPECT_EQ(std::make_pair(0, 2), pair(0, 10, 5, 0, 10, 10, 8, 0));
    // Left of the valley: neither edge.
    EXPECT_EQ(std::make_pair(0, 0), pair(0, 10, 5, 0, 10, 10, 4, 0));
}

// ---- curve crossings ----

TEST(CurveCrossing, RejectsAndFlattening) {
    // A bulge to the right: x(t) = 2t(1 - t) * 10 reaches 5 at y = 5.
    EXPECT_EQ(0, lumo_curve_crossing(0, 0, 10, 5, 0, 10, 4, 5, 1.0f, 0));
    EXPECT_EQ(1, lumo_curve_crossing(0, 0, 10, 5, 0, 10, 6, 5, 1.0f, 0));
    EXPECT_EQ(-1, lumo_curve_crossing(0, 10, 10, 5, 0, 0, 6, 5, 1.0f, 0));
    // Outside the y range of ends and control: nothing, however far right.
    EXPECT_EQ(0, lumo_curve_crossing(0, 0, 10, 5, 0, 10, 100, -0.5f, 1.0f, 0));
    EXPECT_EQ(0, lumo_curve_crossing(0, 0, 10, 5, 0, 10, 100, 10.5f, 1.0f, 0));
    // At the depth limit, or with a tolerance the curve meets, only the chord (x = 0) counts.
    EXPECT_EQ(1, lumo_curve_crossing(0, 0, 10, 5, 0, 10, 4, 5, 1.0f, LUMO_CURVE_HIT_MAX_DEPTH));
    EXPECT_EQ(1, lumo_curve_crossing(0, 0, 10, 5, 0, 10, 4, 5, 100.0f, 0));
    // A curve that turns back in y (an arch up to y = 10): at y = 5 its branches lie at x = 1.46 and 8.54.
    EXPECT_EQ(1, lumo_curve_crossing(0, 0, 5, 20, 10, 0, 5, 5, 1.0f, 0));   // right of the rising branch
    EXPECT_EQ(0, lumo_curve_crossing(0, 0, 5, 20, 10, 0, 9, 5, 1.0f, 0));   // right of both: +1 and -1
    EXPECT_EQ(0, lumo_curve_crossing(0, 0, 5, 20, 10, 0, -1, 5, 1.0f, 0));  // left of both
    EXPECT_EQ(1, lumo_curve_crossing(0, 0, 5, 20, 10, 0, 1.5f, 1, 1.0f, 0));
    EXPECT_EQ(0, lumo_curve_crossing(0, 0, 5, 20, 10, 0, 5, 11, 1.0f, 0));  // above the top, below the control
}

// Against the curve's exact x at each height: every point more than the flattening error away from the
// curve is on the right side of it.
TEST(CurveCrossing, AgreesWithTheExactCurve) {
    // x(t) = 2t(1 - t) * 100, y(t) = 100t: at height y, x = 2 * y * (100 - y) / 100.
    int checked = 0;
    for (float py = 0.25f; py < 100.0f; py += 1.5f)
        for (float px = -10.0f; px < 60.0f; px += 1.25f) {
            float exact = 2.0f * py * (100.0f - py) / 100.0f;
            if (std::fabs(px - exact) < 1.5f) continue;
            int32_t expected = px > exact ? 1 : 0;
            ASSERT_EQ(expected, lumo_curve_crossing(0, 0, 100, 50, 0, 100, px, py, 1.0f, 0))
                << "at " << px << ", " << py;
            checked++;
        }
    EXPECT_GT(checked, 3000);
}

// ---- shape parity ----

TEST(ShapeParity, SquareWithAHole) {
    // Outer square 0..20 filled on its first side, inner square 5..15 the other way round. A point on a
    // left or top edge belongs to the area right of or below it (the hole's left edge is the hole's).
    HandShape shape;
    shape.run().rectangle(0, 0, 20, 20, 1, 0).rectangle(5, 5, 15, 15, 0, 1);
    const struct {
        float x, y;
        int32_t inside;
    } points[] = {{2, 2, 1},   {17, 10, 1}, {10, 2, 1},  {10, 10, 0}, {6, 14, 0}, {-1, 10, 0},
                  {25, 10, 0}, {10, -1, 0}, {10, 21, 0}, {0, 10, 1},  {20, 10, 0}, {5, 10, 0}, {15, 10, 1}, {10, 0, 1},
                  {10, 20, 0}};
    for (const auto &p : points)
        EXPECT_EQ(p.inside, lumo_shape_crossing_parity(shape.def(), p.x, p.y, 0)) << p.x << ", " << p.y;
}

TEST(ShapeParity, EdgesFilledOnBothSidesOrNeither) {
    // Two squares side by side, fills 1 and 2; the shared edge x = 10 carries both fills.
    HandShape shared;
    shared.run()
        .move(0, 0, 1, 0)
        .line(10, 0)
        .line_with(10, 10, 1, 2)
        .line_with(0, 10, 1, 0)
        .line(0, 0)
        .move(10, 0, 2, 0)
        .line(20, 0)
        .line(20, 10)
        .line(10, 10);
    EXPECT_EQ(1, lumo_shape_crossing_parity(shared.def(), 5, 5, 0));
    EXPECT_EQ(1, lumo_shape_crossing_parity(shared.def(), 15, 5, 0));  // the shared edge is not crossed
    EXPECT_EQ(0, lumo_shape_crossing_parity(shared.def(), 25, 5, 0));
    EXPECT_EQ(0, lumo_shape_crossing_parity(shared.def(), -5, 5, 0));

    // Lines without fills (strokes) are never hit, even closed around the point.
    HandShape stroke;
    stroke.run().rectangle(0, 0, 10, 10, 0, 0);
    EXPECT_EQ(0, lumo_shape_crossing_parity(stroke.def(), 5, 5, 0));
}

TEST(ShapeParity, EveryOutlineCountsOnItsOwn) {
    // Two overlapping squares in separate outlines: inside either, also where they overlap.
    HandShape two;
    two.run().rectangle(0, 0, 10, 10, 1, 0);
    two.run().rectangle(5, 5, 15, 15, 1, 0);
    EXPECT_EQ(1, lumo_shape_crossing_parity(two.def(), 2, 2, 0));
    EXPECT_EQ(1, lumo_shape_crossing_parity(two.def(), 7, 7, 0));
    EXPECT_EQ(1, lumo_shape_crossing_parity(two.def(), 12, 12, 0));
    EXPECT_EQ(0, lumo_shape_crossing_parity(two.def(), 12, 2, 0));

    // The same squares in one outline: the overlap is crossed twice and lies outside...
    HandShape one;
    one.run().rectangle(0, 0, 10, 10, 1, 0).rectangle(5, 5, 15, 15, 2, 0);
    EXPECT_EQ(0, lumo_shape_crossing_parity(one.def(), 7, 7, 0));
    EXPECT_EQ(1, lumo_shape_crossing_parity(one.def(), 2, 2, 0));
    EXPECT_EQ(1, lumo_shape_crossing_parity(one.def(), 12, 12, 0));
    // ...unless each run of equal fill indexes is judged on its own (script drawing).
    EXPECT_EQ(1, lumo_shape_crossing_parity(one.def(), 7, 7, 1));
    EXPECT_EQ(1, lumo_shape_crossing_parity(one.def(), 2, 2, 1));
    EXPECT_EQ(1, lumo_shape_crossing_parity(one.def(), 12, 12, 1));
    EXPECT_EQ(0, lumo_shape_crossing_parity(one.def(), 12, 2, 1));
    EXPECT_EQ(0, lumo_shape_crossing_parity(one.def(), 20, 20, 1));
}

TEST(ShapeParity, CurvesAndOddData) {
    // A circle of radius 10 about (10, 10) from eight curves.
    HandShape circle;
    circle.run().circle(10, 10, 10, 1);
    EXPECT_EQ(1, lumo_shape_crossing_parity(circle.def(), 10, 10, 0));
    EXPECT_EQ(1, lumo_shape_crossing_parity(circle.def(), 10 + 9.0f * 0.7071f, 10 + 9.0f * 0.7071f, 0));
    EXPECT_EQ(0, lumo_shape_crossing_parity(circle.def(), 10 + 11.0f * 0.7071f, 10 + 11.0f * 0.7071f, 0));
    EXPECT_EQ(0, lumo_shape_crossing_parity(circle.def(), 1, 1, 0));  // inside the box, outside the circle

    // Vertices of unknown types are passed over; outlines without vertices and shapes without outlines
    // hold nothing.
    HandShape odd;
    odd.run().rectangle(0, 0, 10, 10, 1, 0).raw(9, 50, 50);
    odd.empty_run();
    EXPECT_EQ(1, lumo_shape_crossing_parity(odd.def(), 5, 5, 0));
    HandShape none;
    EXPECT_EQ(0, lumo_shape_crossing_parity(none.def(), 5, 5, 0));
}

// ---- the shape test ----

TEST(HitTestShape, MatrixBoundsAndKind) {
    HandShape square;
    square.run().rectangle(0, 0, 10, 10, 1, 0);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    const float moved[6] = {2, 0, 0, 2, 100, 50};  // scaled by 2, then moved
    EXPECT_EQ(1, lumo_hit_test_shape(nullptr, identity, square.def(), 5, 5, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(nullptr, moved, square.def(), 5, 5, 0));
    EXPECT_EQ(1, lumo_hit_test_shape(nullptr, moved, square.def(), 119, 69, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(nullptr, moved, square.def(), 121, 69, 0));

    // The definition's bounds reject first, inclusively: a path reaching outside them is not hit there.
    HandShape wide;
    wide.run().rectangle(0, 0, 100, 10, 1, 0);
    wide.bounds(0, 0, 50, 10);
    EXPECT_EQ(1, lumo_hit_test_shape(nullptr, identity, wide.def(), 50, 5, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(nullptr, identity, wide.def(), 51, 5, 0));

    // A matrix without inverse falls back (zero scale axis maps to 0) instead of failing.
    const float flat[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_EQ(1, lumo_hit_test_shape(nullptr, flat, square.def(), 300, 5, 0));

    // Morph shapes and missing definitions are never tested here.
    HandShape morph;
    morph.run().rectangle(0, 0, 10, 10, 1, 0);
    morph.kind(LUMO_KIND_MORPH_SHAPE);
    EXPECT_EQ(0, lumo_hit_test_shape(nullptr, identity, morph.def(), 5, 5, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(nullptr, identity, nullptr, 5, 5, 0));
}

// Shapes decoded from a movie: the fill order of the file and curves as the decoder stores them.
TEST_F(HitTree, DecodedShapes) {
    Movie movie;
    Shape ring;
    ring.fills = {Fill::solid({255, 0, 0})};
    rect_path(ring, 0, 0, 40, 40, 1);
    rect_path(ring, 10, 10, 30, 30, 0, 1);
    movie.add(DefineShape{3, 1, Rect::twips(0, 0, twips(40), twips(40)), ring}.tag());
    Shape pair;
    pair.fills = {Fill::solid({255, 0, 0}), Fill::solid({0, 0, 255})};
    // Left square with fill 1, right square with fill 2; the middle edge is drawn once with both.
    pair.change(StyleChange().move_to(0, 0).set_fill0(1))
        .hline(twips(10))
        .change(StyleChange().set_fill1(2))
        .vline(twips(10))
        .change(StyleChange().set_fill1(0))
        .hline(-twips(10))
        .vline(-twips(10))
        .change(StyleChange().move_to(twips(10), 0).set_fill0(0).set_fill1(2))
        .hline(twips(10))
        .vline(twips(10))
        .hline(-twips(10));
    movie.add(DefineShape{3, 2, Rect::twips(0, 0, twips(20), twips(10)), pair}.tag());
    Shape lens;
    lens.fills = {Fill::solid({0, 255, 0})};
    lens.change(StyleChange().move_to(0, 0).set_fill0(1))
        .curve(twips(20), twips(10), -twips(20), twips(10))
        .curve(-twips(20), -twips(10), twips(20), -twips(10));
    movie.add(DefineShape{3, 3, Rect::twips(-twips(10), 0, twips(10), twips(20)), lens}.tag());
    load(movie);

    const float identity[6] = {1, 0, 0, 1, 0, 0};
    const ShapeDef *r = shape(1), *p = shape(2), *l = shape(3);
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(1, lumo_hit_test_shape(player, identity, r, 5, 5, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(player, identity, r, 20, 20, 0));
    EXPECT_EQ(1, lumo_hit_test_shape(player, identity, p, 5, 5, 0));
    EXPECT_EQ(1, lumo_hit_test_shape(player, identity, p, 15, 5, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(player, identity, p, 15, 11, 0));
    EXPECT_EQ(1, lumo_hit_test_shape(player, identity, l, 0, 10, 0));
    EXPECT_EQ(1, lumo_hit_test_shape(player, identity, l, 8, 10, 0));
    EXPECT_EQ(1, lumo_hit_test_shape(player, identity, l, 0, 1, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(player, identity, l, 9, 2, 0));
    EXPECT_EQ(0, lumo_hit_test_shape(player, identity, l, -9, 18, 0));
}

// ---- display objects ----

enum : uint16_t {
    BIG = 1,        // 100 x 100 square
    MEDIUM = 2,     // 50 x 50
    SMALL = 3,      // 20 x 20
    TEXT = 4,       // static text, bounds 0..40 x 0..10, no glyphs
    BITMAP = 5,     // 10 x 10
    MORPH = 6,      // 30 x 30
    FIELD = 7,      // text field 60 x 20
    BUTTON = 8,     // hit state MEDIUM, shown states SMALL
    NO_HIT = 9,     // a button without a hit-test record
    SPRITE = 10,    // an empty sprite definition
};

// A 640 x 480 movie (stage scale 1 in the default 640 x 480 display) with one definition of each kind.
Movie display_movie(double width = 640, double height = 480) {
    Movie movie;
    movie.stage(width, height);
    movie.add(square_tag(BIG, 100)).add(square_tag(MEDIUM, 50)).add(square_tag(SMALL, 20));
    DefineText text;
    text.id = TEXT;
    text.bounds = Rect::pixels(0, 0, 40, 10);
    movie.add(text.tag());
    movie.add(DefineBitsLossless::argb(2, BITMAP, 10, 10, std::vector<uint32_t>(100, 0xFF00FF00u)).tag());
    DefineMorphShape morph;
    morph.id = MORPH;
    morph.start_bounds = morph.end_bounds = Rect::pixels(0, 0, 30, 30);
    morph.fills = {Fill::solid({0, 0, 255})};
    rect_path(morph.start_edges, 0, 0, 30, 30, 1);
    rect_path(morph.end_edges, 0, 0, 30, 30, 1);
    movie.add(morph.tag());
    DefineEditText field;
    field.id = FIELD;
    field.bounds = Rect::pixels(0, 0, 60, 20);
    movie.add(field.tag());
    DefineButton2 button;
    button.id = BUTTON;
    ButtonEntry hit, shown;
    hit.states = button_state::HitTest, hit.id = MEDIUM, hit.depth = 1;
    shown.states = button_state::Up | button_state::Over | button_state::Down, shown.id = SMALL, shown.depth = 2;
    button.records = {hit, shown};
    movie.add(button.tag());
    DefineButton2 no_hit;
    no_hit.id = NO_HIT;
    shown.states = button_state::Up | button_state::Over | button_state::Down;
    no_hit.records = {shown};
    movie.add(no_hit.tag());
    movie.add(DefineSprite(SPRITE).add(show_frame()).tag());
    return movie.add(show_frame());
}

struct ObjectTest : HitTree {
    void SetUp() override {
        HitTree::SetUp();
        load(display_movie());
    }
};

// Clip layers mask the depths above their own up to and including their clip depth.
TEST_F(ObjectTest, ClipLayers) {
    struct Case {
        const char *what;
        int32_t content_depth;
        float x, y;
        int32_t hit;
    } cases[] = {
        {"masked depth, inside the layer", 2, 25, 25, 1},
        {"masked depth, outside the layer", 2, 75, 75, 0},
        {"at the clip depth, inside", 3, 25, 25, 1},
        {"at the clip depth, outside", 3, 75, 75, 0},
        {"above the clip depth", 4, 75, 75, 1},
        {"outside everything", 4, 150, 150, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DisplayNode *holder = sprite(root(), 1, 0, 0);
        DisplayNode *layer = place(holder, 1, MEDIUM);
        layer->clip_depth = 3;
        place(holder, c.content_depth, BIG);
        EXPECT_EQ(c.hit, covers(holder, c.x, c.y));
        lumo_remove_dispobj(player, holder, 0, 1, 0);
    }
    // The layer itself is never content.
    DisplayNode *alone = sprite(root(), 2);
    place(alone, 1, MEDIUM)->clip_depth = 3;
    EXPECT_EQ(0, covers(alone, 25, 25));

    // A script child (depth -1) is never masked.
    DisplayNode *holder = sprite(root(), 1);
    place(holder, 1, MEDIUM)->clip_depth = 9;
    append(holder, BIG);
    EXPECT_EQ(1, covers(holder, 75, 75));
}

TEST_F(ObjectTest, FailedClipLayerWalksOnBelowIt) {
    DisplayNode *holder = sprite(root(), 1);
    DisplayNode *below = place(holder, 2, SMALL, 70, 70);  // under the layer: 70..90
    place(holder, 5, SMALL)->clip_depth = 7;               // masks depths 6 and 7 to 0..20
    place(holder, 6, BIG);
    EXPECT_EQ(1, covers(holder, 10, 10));  // through the layer
    EXPECT_EQ(1, covers(holder, 80, 80));  // the masked square fails, the walk finds the one below
    at(below, 200, 200);
    EXPECT_EQ(0, covers(holder, 80, 80));

    // Two layers masking the same depth: the content must lie inside both.
    DisplayNode *both = sprite(root(), 2, 300, 0);
    place(both, 1, MEDIUM)->clip_depth = 10;        // 300..350
    place(both, 2, MEDIUM, 25, 0)->clip_depth = 10;  // 325..375
    place(both, 5, BIG);
    EXPECT_EQ(1, covers(both, 330, 10));
    EXPECT_EQ(0, covers(both, 310, 10));
    EXPECT_EQ(0, covers(both, 360, 10));
}

TEST_F(ObjectTest, VisibilityAndForce) {
    DisplayNode *holder = sprite(root(), 1);
    DisplayNode *layer = place(holder, 1, MEDIUM);
    layer->clip_depth = 2;
    DisplayNode *content = place(holder, 2, BIG);
    // An invisible clip layer masks everything away unless the test is forced.
    layer->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(0, covers(holder, 25, 25));
    EXPECT_EQ(1, covers(holder, 25, 25, 1));
    layer->flags_c |= LUMO_NODE_C_VISIBLE;
    // An invisible node: no hit unless forced; its invisible children are skipped even then.
    holder->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(0, covers(holder, 25, 25));
    EXPECT_EQ(1, covers(holder, 25, 25, 1));
    content->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(0, covers(holder, 25, 25, 1));
}

TEST_F(ObjectTest, KindsAndScrollRectangles) {
    DisplayNode *text = place(root(), 1, TEXT, 0, 0);
    DisplayNode *bitmap = place(root(), 2, BITMAP, 100, 0);
    DisplayNode *morph = place(root(), 3, MORPH, 200, 0);
    DisplayNode *field = place(root(), 4, FIELD, 300, 0);
    DisplayNode *button = place(root(), 5, BUTTON, 400, 0);
    DisplayNode *no_hit = place(root(), 6, NO_HIT, 500, 0);
    // Texts, morph shapes and bitmaps with a definition are hit anywhere in their bounds.
    EXPECT_EQ(1, covers(text, 39, 9));
    EXPECT_EQ(0, covers(text, 41, 5));
    EXPECT_EQ(1, covers(bitmap, 105, 5));
    EXPECT_EQ(1, covers(morph, 229, 29));
    EXPECT_EQ(1, covers(field, 359, 19));
    EXPECT_EQ(0, covers(field, 361, 5));
    // A button is its hit-test state, tested even when that state object is invisible.
    EXPECT_EQ(1, covers(button, 440, 40));   // in the 50 x 50 hit state, outside the 20 x 20 shown one
    EXPECT_EQ(0, covers(button, 455, 40));
    button->depth_table[LUMO_BUTTON_SLOT_HIT]->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(1, covers(button, 440, 40));
    EXPECT_EQ(0, covers(no_hit, 505, 5));  // shows a square there, but has no hit area

    // A scroll rectangle (x 10, y 10, 30 x 30) shows content 10..40 at 0..30 of the sprite.
    DisplayNode *scroller = sprite(root(), 7, 0, 200);
    place(scroller, 1, BIG);
    scroller->flags_a |= LUMO_NODE_A_SCROLL_RECT;
    const float rect[4] = {10, 10, 30, 30};
    memcpy(scroller->scroll_rect, rect, sizeof rect);
    EXPECT_EQ(1, covers(scroller, 5, 205));
    EXPECT_EQ(1, covers(scroller, 29, 229));
    EXPECT_EQ(0, covers(scroller, 35, 210));  // the content is there, the rectangle cuts it
    place(scroller, 2, SMALL, 40, 40);        // shown at 30..50 of the sprite: cut away whole
    EXPECT_EQ(0, covers(scroller, 31, 231));
    place(scroller, 1, SMALL, 0, 0);  // replaces the big square: shown at -10..10, cut to 0..10
    EXPECT_EQ(1, covers(scroller, 9, 209));
    EXPECT_EQ(0, covers(scroller, 15, 215));
}

// ---- the mouse target ----

struct TargetTest : HitTree {
    void SetUp() override {
        HitTree::SetUp();
        load(display_movie());
    }
    static void set(DisplayNode *node, uint8_t flag, bool on) {
        if (on)
            node->flags_d |= flag;
        else
            node->flags_d &= (uint8_t)~flag;
    }
};

TEST_F(TargetTest, NearestInteractiveAncestor) {
    // A shape on the main timeline has no interactive ancestor below the root: the stage gets the click.
    DisplayNode *loose = place(root(), 1, BIG);
    EXPECT_EQ(nullptr, target(50, 50));
    EXPECT_EQ(nullptr, leaf());

    DisplayNode *outer = sprite(root(), 2, 200, 0);
    DisplayNode *inner = sprite(outer, 1, 0, 0);
    DisplayNode *square = place(inner, 1, BIG);
    EXPECT_EQ(inner, target(250, 50));
    EXPECT_EQ(square, leaf());
    set(inner, LUMO_NODE_D_MOUSE_ENABLED, false);
    EXPECT_EQ(outer, target(250, 50));
    EXPECT_EQ(square, leaf());
    set(inner, LUMO_NODE_D_MOUSE_ENABLED, true);
    // mouseChildren off: the container is the target for any of its children's content.
    set(outer, LUMO_NODE_D_MOUSE_CHILDREN, false);
    EXPECT_EQ(outer, target(250, 50));
    EXPECT_EQ(square, leaf());
    set(outer, LUMO_NODE_D_MOUSE_CHILDREN, true);
    // Nothing at the point: no target, also over an empty container.
    EXPECT_EQ(nullptr, target(250, 150));
    EXPECT_EQ(nullptr, target(50, 150));
    (void)loose;
}

TEST_F(TargetTest, InteractiveBelowACoveringSibling) {
    DisplayNode *box = sprite(root(), 1);
    DisplayNode *button_like = sprite(box, 1);  // interactive, lower
    place(button_like, 1, SMALL);
    DisplayNode *cover = place(box, 2, BIG);  // non-interactive, above
    EXPECT_EQ(button_like, target(10, 10));
    EXPECT_EQ(box, target(50, 50));  // only the cover: the container's own candidate
    EXPECT_EQ(cover, leaf());
    set(button_like, LUMO_NODE_D_MOUSE_ENABLED, false);
    EXPECT_EQ(box, target(10, 10));
    EXPECT_EQ(cover, leaf());  // the topmost content hit, not the one found last

    // An interactive object above wins at once.
    set(button_like, LUMO_NODE_D_MOUSE_ENABLED, true);
    DisplayNode *top = sprite(box, 3);
    place(top, 1, MEDIUM);
    EXPECT_EQ(top, target(10, 10));
}

TEST_F(TargetTest, ExcludedInvisibleAndMaskingNodes) {
    DisplayNode *a = sprite(root(), 1);
    place(a, 1, BIG);
    DisplayNode *b = sprite(root(), 2);
    place(b, 1, BIG);
    EXPECT_EQ(b, target(50, 50));
    b->flags_b |= LUMO_NODE_B_NO_MOUSE;
    EXPECT_EQ(a, target(50, 50));
    b->flags_b &= (uint8_t)~LUMO_NODE_B_NO_MOUSE;
    b->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(a, target(50, 50));
    b->flags_c |= LUMO_NODE_C_VISIBLE;

    // b masks a (mask of DisplayObject): b is never a target, a only inside b.
    at(b, 0, 0)->first_child->matrix[0] = 0.5f;  // b shows 0..50
    at(b->first_child, 0, 0);
    b->first_child->matrix[3] = 0.5f;
    a->mask = b;
    b->masked = a;
    EXPECT_EQ(a, target(25, 25));
    EXPECT_EQ(nullptr, target(75, 75));
    // The mask is tested with its own world matrix, wherever it hangs.
    at(b, 50, 50);
    EXPECT_EQ(a, target(75, 75));
    EXPECT_EQ(nullptr, target(25, 25));
}

TEST_F(TargetTest, ClipLayersAndMasksUseDisplayPixels) {
    // A 320 x 240 movie in the 640 x 480 display: the stage scales by 2.
    HitTree::TearDown();
    HitTree::SetUp();
    load(display_movie(320, 240));
    ASSERT_EQ(2.0f, stage()->matrix[0]);
    DisplayNode *layer = place(root(), 1, MEDIUM);  // 0..100 in display pixels
    layer->clip_depth = 3;
    DisplayNode *masked = sprite(root(), 2);
    place(masked, 1, BIG);  // 0..200
    DisplayNode *free = sprite(root(), 4, 150, 0);
    place(free, 1, SMALL);  // 300..340
    EXPECT_EQ(masked, target(90, 90));
    EXPECT_EQ(nullptr, target(110, 110));
    EXPECT_EQ(free, target(310, 30));
    // A mask placed elsewhere in the tree, in stage units (x 100..150 are display pixels 200..300).
    DisplayNode *mask_holder = sprite(root(), 5, 100, 0);
    DisplayNode *mask = place(mask_holder, 1, MEDIUM);
    DisplayNode *masked2 = sprite(root(), 6);
    DisplayNode *wide = place(masked2, 1, BIG);
    wide->matrix[0] = wide->matrix[3] = 1.5f;  // 0..300 display pixels
    masked2->mask = mask;
    mask->masked = masked2;
    EXPECT_EQ(masked2, target(210, 10));
    EXPECT_EQ(masked, target(90, 10));  // outside the mask: the walk goes on to the clip-layer content
    EXPECT_EQ(nullptr, target(190, 10));
}

TEST_F(TargetTest, HitAreas) {
    DisplayNode *owner = sprite(root(), 1);
    DisplayNode *content = place(owner, 1, SMALL);  // 0..20
    DisplayNode *area = place(root(), 2, MEDIUM, 100, 100);
    owner->hit_area = area;
    // The hit area decides, with its own world matrix; the owner's content no longer counts.
    EXPECT_EQ(owner, target(120, 120));
    EXPECT_EQ(owner, leaf());
    EXPECT_EQ(nullptr, target(10, 10));
    // Not mouseEnabled: neither the hit area nor the content.
    set(owner, LUMO_NODE_D_MOUSE_ENABLED, false);
    EXPECT_EQ(nullptr, target(120, 120));
    set(owner, LUMO_NODE_D_MOUSE_ENABLED, true);
    // A child container keeps its own content targets under an owner with a hit area.
    DisplayNode *child = sprite(owner, 2, 200, 0);
    place(child, 1, SMALL);
    EXPECT_EQ(child, target(210, 10));
    (void)content;
}

TEST_F(TargetTest, ScrollRectangles) {
    DisplayNode *scroller = sprite(root(), 1, 100, 100);
    DisplayNode *inner = sprite(scroller, 1);
    place(inner, 1, BIG);
    scroller->flags_a |= LUMO_NODE_A_SCROLL_RECT;
    const float rect[4] = {50, 50, 20, 20};  // shows content 50..70 at 100..120
    memcpy(scroller->scroll_rect, rect, sizeof rect);
    EXPECT_EQ(inner, target(110, 110));
    EXPECT_EQ(nullptr, target(125, 110));
    at(inner, 60, 60);  // content now starts at 60: shown from 110
    EXPECT_EQ(nullptr, target(105, 105));
    EXPECT_EQ(inner, target(115, 115));
}

TEST_F(TargetTest, ButtonsTextFieldsAndBitmaps) {
    DisplayNode *button = place(root(), 1, BUTTON, 0, 0);
    DisplayNode *no_hit = place(root(), 2, NO_HIT, 100, 0);
    DisplayNode *field = place(root(), 3, FIELD, 200, 0);
    DisplayNode *holder = sprite(root(), 4, 300, 0);
    DisplayNode *bitmap = place(holder, 1, BITMAP);
    DisplayNode *text = place(holder, 2, TEXT, 0, 50);
    EXPECT_EQ(button, target(40, 40));  // the hit state, not the shown square
    EXPECT_EQ(button, leaf());
    EXPECT_EQ(nullptr, target(55, 10));
    EXPECT_EQ(nullptr, target(105, 5));  // never a target without a hit-test state
    EXPECT_EQ(field, target(250, 10));
    EXPECT_EQ(field, leaf());
    set(field, LUMO_NODE_D_MOUSE_ENABLED, false);
    EXPECT_EQ(nullptr, target(250, 10));
    EXPECT_EQ(holder, target(305, 5));
    EXPECT_EQ(bitmap, leaf());
    EXPECT_EQ(holder, target(335, 55));
    EXPECT_EQ(text, leaf());
    (void)no_hit;
}

// Shapes drawn by script are tested run by run, after the node's other content.
TEST_F(TargetTest, ScriptDrawing) {
    HandShape overlapping;  // two overlapping squares drawn with fills 1 and 2
    overlapping.run().rectangle(0, 0, 40, 40, 1, 0).rectangle(20, 20, 60, 60, 2, 0);
    DisplayNode *painted = draw(sprite(root(), 1), overlapping);
    EXPECT_EQ(painted, target(30, 30));  // inside both runs
    EXPECT_EQ(painted, leaf());
    EXPECT_EQ(painted, target(50, 50));
    EXPECT_EQ(nullptr, target(50, 10));
    EXPECT_EQ(1, covers(painted, 30, 30));
    EXPECT_EQ(1, lumo_hit_test_point(player, nullptr, painted, 30, 30));
    // A container that is not mouseEnabled is not hit through its own drawing.
    set(painted, LUMO_NODE_D_MOUSE_ENABLED, false);
    EXPECT_EQ(nullptr, target(30, 30));
    set(painted, LUMO_NODE_D_MOUSE_ENABLED, true);

    // A script Shape's drawing makes its container the target and the Shape the leaf.
    HandShape square;
    square.run().rectangle(0, 0, 10, 10, 1, 0);
    DisplayNode *box = sprite(root(), 2, 200, 0);
    DisplayNode *drawn = draw(append(box, lumo_create_dynamic_shape(player)), square);
    EXPECT_EQ(box, target(205, 5));
    EXPECT_EQ(drawn, leaf());
    EXPECT_EQ(nullptr, target(215, 5));
    EXPECT_EQ(1, covers(box, 205, 5));
    EXPECT_EQ(1, lumo_hit_test_point(player, nullptr, box, 5, 5));
}

// ---- hitTestPoint with the shape flag ----

TEST_F(ObjectTest, HitTestPointWalksShapesOnly) {
    DisplayNode *holder = sprite(root(), 1, 500, 500);  // its own matrix is not applied
    DisplayNode *inner = sprite(holder, 1, 100, 0);
    DisplayNode *square = place(inner, 1, SMALL);        // 100..120 in the holder's space
    place(holder, 2, TEXT, 0, 0);                        // texts and bitmaps play no part
    place(holder, 3, BITMAP, 0, 20);
    EXPECT_EQ(1, lumo_hit_test_point(player, nullptr, holder, 110, 10));
    EXPECT_EQ(0, lumo_hit_test_point(player, nullptr, holder, 5, 5));
    EXPECT_EQ(0, lumo_hit_test_point(player, nullptr, holder, 5, 25));
    // Invisible shapes and clip layers still count; the extra matrix applies to the whole subtree.
    square->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    square->clip_depth = 5;
    EXPECT_EQ(1, lumo_hit_test_point(player, nullptr, holder, 110, 10));
    const float doubled[6] = {2, 0, 0, 2, 0, 0};
    EXPECT_EQ(1, lumo_hit_test_point(player, doubled, holder, 230, 30));
    EXPECT_EQ(0, lumo_hit_test_point(player, doubled, holder, 110, 10));
}

}  // namespace
