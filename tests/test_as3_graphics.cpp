// Graphics through the native-call interface: the run-time shape a node gets (path commands with their
// styles, the bounds grown by half the line width, closed figures only with a style), the ellipse and
// rounded-rectangle tables, fill and line styles with clamped alphas, gradients of at most 15 stops,
// bitmap fills of movie bitmaps, the 16-bit style limit, and clear freeing every "lumo/dyngraph" block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "as3_display_test.h"
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_as3_bitmap_data.h"
#include "swf_as3vm_geom.h"
#include "swf_bitmap.h"
#include "swf_timeline.h"

// Calls the native functions behind a Graphics object directly and then reads the C structures
// they leave on the display node. SetUp makes a node, a Sprite object bound to it and that
// object's Graphics value; drawing goes through run(), which gives back just the error, and the
// result is read from n->runtime_shape through the fixture's small readers. That shape does not
// exist until a call draws or adds a style, so bounds(), fill() and line() need such a call first.
// Path commands number styles from 1, with 0 for none, while fill() and line() count from 0.
AS3_NATIVE(as3_get_graphics);
AS3_NATIVE(as3_Graphics_beginBitmapFill);
AS3_NATIVE(as3_Graphics_beginFill);
AS3_NATIVE(as3_Graphics_beginGradientFill);
AS3_NATIVE(as3_Graphics_clear);
AS3_NATIVE(as3_Graphics_curveTo);
AS3_NATIVE(as3_Graphics_drawCircle);
AS3_NATIVE(as3_Graphics_drawEllipse);
AS3_NATIVE(as3_Graphics_drawRect);
AS3_NATIVE(as3_Graphics_drawRoundRect);
AS3_NATIVE(as3_Graphics_endFill);
AS3_NATIVE(as3_Graphics_lineGradientStyle);
AS3_NATIVE(as3_Graphics_lineStyle);
AS3_NATIVE(as3_Graphics_lineTo);
AS3_NATIVE(as3_Graphics_moveTo);

namespace {

// A flat copy of one path vertex. Being a copy, it keeps its values when later calls extend the
// path, so a test can compare before and after. In fill and line, 0 means no style and k means
// entry k - 1 of the style block.
struct Command {
    int type;
    float x, y, cx, cy;
    int fill, line;
};

class As3GraphicsTest : public As3DisplayTest {
protected:
    DisplayNode *n = nullptr;
    As3Value *object = nullptr;
    // Held as a pointer to the value: natives receive it through Arg::at, and comparisons
    // dereference it.
    As3Value *g = nullptr;

    void SetUp() override {
        As3DisplayTest::SetUp();
        // Without a vm nothing below can run. The members then stay null, which TearDown relies on
        // when it decides whether there is a shape to free.
        if (!vm) return;
        n = node();
        object = object_for(n, "Sprite");
        g = keep_result(as3_get_graphics, Arg::at(object));
    }
    void TearDown() override {
        if (vm && n && n->runtime_shape) {
            // Freeing needs the player, so it comes before the base class tears down. The pointer
            // is cleared afterwards so that nothing later follows it to the freed shape.
            lumo_free_dynamic_shape_definition(player, n->runtime_shape);
            n->runtime_shape = nullptr;
        }
        As3DisplayTest::TearDown();
    }
    // "" when the member ran, else "!" and the error raised (no member answers a value).
    std::string run(As3NativeFunction native, std::vector<Arg> args = {}) {
        Outcome o = call(native, Arg::at(g), std::move(args));
        return o.error.empty() ? "" : "!" + o.error;
    }
    // Null until the node has a runtime shape, and then the first outline, where the tests expect
    // all drawing to land.
    ShapeOutline *outline() { return n->runtime_shape ? &n->runtime_shape->info.outlines[0] : nullptr; }
    std::vector<Command> commands() {
        std::vector<Command> out;
        ShapeOutline *o = outline();
        // The null check is part of the loop condition, so a node without a shape gives an empty
        // list instead of a null access.
        for (int32_t i = 0; o && i < o->vertex_count; i++) {
            const PathVertex &v = o->vertices[i];
            out.push_back({v.type, v.x, v.y, v.cx, v.cy, v.fill0, v.line});
        }
        return out;
    }
    // In the order least x, least y, greatest x, greatest y. There is no null check: call it only
    // after something has been drawn or a style set.
    std::vector<float> bounds() {
        const float *b = n->runtime_shape->bounds;
        return {b[0], b[1], b[2], b[3]};
    }
    // A style call appends its entry, so after k successful fills the newest is fill(k - 1).
    // Neither the index nor the shape is checked here.
    const FillStyle &fill(int i) { return lumo_fill_styles(outline()->fill_styles)[i]; }
    const LineStyle &line(int i) { return lumo_line_styles(outline()->line_styles)[i]; }
    uint32_t dyngraph_blocks() {
        uint32_t total = 0;
        // Adds up the live block counts of the categories from header to gradient. The loop needs
        // those enum values to stay contiguous; a new dyngraph category outside the range would go
        // uncounted.
        for (uint32_t c = LUMO_MEM_DYNGRAPH_HEADER; c <= LUMO_MEM_DYNGRAPH_GRADIENT; c++) total += player->category_blocks[c];
        return total;
    }
    static Arg numbers(std::vector<double> values) { return Arg::array(std::vector<Arg>(values.begin(), values.end())); }
};

TEST_F(As3GraphicsTest, TheGraphicsObjectIsMadeOnceAndKnowsItsOwner) {
    EXPECT_EQ(as3vm_class_of_object(*g), vm->well_known.graphics);
    // A second read gives the same value, so styles set through one copy hold for the other.
    EXPECT_EQ(*keep_result(as3_get_graphics, Arg::at(object)), *g);
    // Slot 0 of the Graphics object holds the display object it draws for.
    EXPECT_EQ(as3vm_load_slot(vm, *g, 0), *object);
    // Both kinds of receiver are checked: the getter wants a display object, the drawing members
    // want a Graphics, and a Point is neither.
    EXPECT_EQ(shown(call(as3_get_graphics, Arg::instance("Point"))), "!TypeError");
    EXPECT_EQ(shown(call(as3_Graphics_lineTo, Arg::instance("Point"), {1, 2})), "!TypeError");
    EXPECT_EQ(n->runtime_shape, nullptr) << "nothing drawn yet";
}

TEST_F(As3GraphicsTest, PathCommandsCarryTheCurrentStyles) {
    EXPECT_EQ(run(as3_Graphics_lineTo, {10, 10}), "");
    EXPECT_EQ(bounds(), (std::vector<float>{0, 0, 10, 10})) << "the first lineTo starts the bounds at the origin";
    EXPECT_EQ(n->runtime_shape->head.kind, LUMO_KIND_SHAPE);
    EXPECT_EQ(n->runtime_shape->head.library_slot, -1);
    run(as3_Graphics_lineStyle, {4, 0x00FF00});
    run(as3_Graphics_beginFill, {0xFF0000});
    run(as3_Graphics_moveTo, {20, 0});
    run(as3_Graphics_curveTo, {30, -10, 40, 0});
    // Worked through: the curve adds (20,0), the control point (30,-10) and (40,0), each grown by
    // 4 / 2 = 2. That gives a least y of -10 - 2 = -12 and a greatest x of 40 + 2 = 42. The least
    // x of 0 and the greatest y of 10 remain from the earlier line, drawn before there was a
    // width.
    EXPECT_EQ(bounds(), (std::vector<float>{0, -12, 42, 10})) << "points grown by half the line width";
    EXPECT_EQ(std::vector<float>(outline()->bounds, outline()->bounds + 4), bounds());
    std::vector<Command> c = commands();
    // One lineTo, one moveTo and one curveTo. Setting styles adds no path command.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].type, LUMO_PATH_LINE);
    // The first line was drawn before any style was set, and later styles do not reach back to it.
    EXPECT_EQ(c[0].fill + c[0].line, 0);
    EXPECT_EQ(c[2].type, LUMO_PATH_CURVE);
    EXPECT_EQ(c[2].cx, 30);
    EXPECT_EQ(c[2].fill, 1);
    EXPECT_EQ(c[2].line, 1);
    EXPECT_EQ(n->runtime_shape->info.has_curves, 1);
    EXPECT_EQ(outline()->no_line, 0);
    run(as3_Graphics_endFill);
    run(as3_Graphics_lineStyle);
    run(as3_Graphics_lineTo, {0, 0});
    EXPECT_EQ(commands().back().fill + commands().back().line, 0) << "endFill and lineStyle() end both styles";
    EXPECT_EQ(run(as3_Graphics_lineTo, {1}), "!TypeError");
    // The call with one argument fails before it appends anything, so the count stays at the three
    // earlier commands plus the lineTo back to the origin.
    EXPECT_EQ(commands().size(), 4u);
    // Thousands of commands grow the path without trouble.
    for (int i = 0; i < 20000; i++) call(as3_Graphics_lineTo, Arg::at(g), {i, i});
    // The 4 commands from before plus 20,000; the last one was made with i = 19999.
    EXPECT_EQ(commands().size(), 20004u);
    EXPECT_EQ(commands().back().x, 19999);
}

TEST_F(As3GraphicsTest, CoordinatesConvertAsNumbersDo) {
    // Ints and Numbers are read straight from their values; anything else goes through the conversion, also
    // when only one argument of a call needs it.
    struct Case {
        const char *name;
        Arg x;
        float expected;  // NaN: not a number
    };
    // 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216. 1e40 lies beyond
    // the largest float and becomes infinity. Null converts to 0 and undefined to NaN, and neither
    // is an error for a path coordinate.
    const Case cases[] = {
        {"int", 7, 7.0f},
        {"negative int", -3, -3.0f},
        {"int rounded to float", 16777217, 16777216.0f},
        {"Number", 2.5, 2.5f},
        {"Number rounded to float", 0.1, 0.1f},
        {"Number past float", 1e40, INFINITY},
        {"String", "12.5", 12.5f},
        {"null", Arg(AS3_NULL), 0.0f},
        {"undefined", Arg(AS3_UNDEFINED), NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(as3_Graphics_lineTo, {c.x, 4}), "");
        // The arguments are control x, control y, x, y. The value under test sits in both y places
        // between a plain int and a plain Number, which makes one call mix direct reads with
        // conversions.
        ASSERT_EQ(run(as3_Graphics_curveTo, {1, c.x, 2.5, c.x}), "");
        std::vector<Command> cs = commands();
        ASSERT_GE(cs.size(), 2u);
        // The path keeps growing from case to case, so the pair made by this case is always the
        // last two commands.
        const Command &line = cs[cs.size() - 2], &curve = cs.back();
        for (float got : {line.x, curve.cy, curve.y}) {
            // NaN compares unequal to itself and so needs its own test.
            if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got));
            else EXPECT_EQ(got, c.expected);
        }
        EXPECT_EQ(line.y, 4.0f);
        EXPECT_EQ(curve.cx, 1.0f);
        EXPECT_EQ(curve.x, 2.5f);
    }
    EXPECT_EQ(run(as3_Graphics_curveTo, {1, 2, 3}), "!TypeError");
    EXPECT_EQ(run(as3_Graphics_moveTo, {}), "!TypeError");
}

TEST_F(As3GraphicsTest, ClosedFiguresNeedAStyle) {
    run(as3_Graphics_drawRect, {0, 0, 10, 10});
    run(as3_Graphics_drawCircle, {0, 0, 10});
    run(as3_Graphics_drawRoundRect, {0, 0, 10, 10, 2});
    EXPECT_TRUE(commands().empty()) << "no fill and no line: nothing";
    // Colour 0 is a real fill: having a style is what counts, not whether the colour is zero.
    run(as3_Graphics_beginFill, {0});
    run(as3_Graphics_drawRect, {1, 2, 3, 4});
    std::vector<Command> c = commands();
    // One move and four lines, the last returning to the start. With x 1, y 2, width 3 and height
    // 4, the far corner is (1 + 3, 2 + 4) = (4, 6).
    ASSERT_EQ(c.size(), 5u);
    const float corners[5][2] = {{1, 2}, {4, 2}, {4, 6}, {1, 6}, {1, 2}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(c[i].type, i == 0 ? LUMO_PATH_MOVE : LUMO_PATH_LINE);
        EXPECT_EQ(c[i].x, corners[i][0]);
        EXPECT_EQ(c[i].y, corners[i][1]);
    }
    // Stricter than lineTo, which accepts a NaN coordinate.
    EXPECT_EQ(run(as3_Graphics_drawRect, {0, 0, NAN, 1}), "!TypeError") << "sizes must be finite";
}

TEST_F(As3GraphicsTest, TheEllipseIsAMoveAndEightCurves) {
    run(as3_Graphics_lineStyle, {1});
    run(as3_Graphics_drawCircle, {0, 0, 10});
    std::vector<Command> c = commands();
    // One move to the rightmost point, then eight curves of 45 degrees each.
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].type, LUMO_PATH_MOVE);
    EXPECT_EQ(c[0].x, 10);
    EXPECT_EQ(c[1].type, LUMO_PATH_CURVE);
    // The first arc ends at 45 degrees, where both coordinates are 10 * cos 45 = 7.071068. Its
    // control point is where the tangents at the two ends meet: x = 10 and y = 10 * tan 22.5 =
    // 4.142136.
    EXPECT_FLOAT_EQ(c[1].x, 7.071068f);
    EXPECT_FLOAT_EQ(c[1].y, 7.071068f);
    EXPECT_FLOAT_EQ(c[1].cx, 10.0f);
    EXPECT_FLOAT_EQ(c[1].cy, 4.142136f);
    EXPECT_NEAR(c[8].x, 10, 1e-5);
    EXPECT_NEAR(c[8].y, 0, 1e-5);
    // The uppermost control points lie at y = -10, level with the top of the circle, and half the
    // line width of 1 makes that -10.5.
    EXPECT_NEAR(bounds()[1], -10.5f, 1e-5) << "the control points and half the line width count";
    run(as3_Graphics_drawEllipse, {0, 0, 20, 10});
    c = commands();
    // The path is not reset between figures, so the ellipse occupies commands 9 to 17.
    ASSERT_EQ(c.size(), 18u);
    // drawEllipse takes the corner and size of a box, unlike drawCircle with its centre. The box
    // 20 by 10 at the origin has its centre at (10, 5) and radii 10 and 5, so the path starts at
    // (20, 5); two arcs later it is at the bottom, (10, 10).
    EXPECT_EQ(c[9].x, 20);
    EXPECT_EQ(c[9].y, 5);
    EXPECT_NEAR(c[11].x, 10, 1e-5);
    EXPECT_NEAR(c[11].y, 10, 1e-5);
}

TEST_F(As3GraphicsTest, RoundRectangles) {
    run(as3_Graphics_beginFill, {0});
    run(as3_Graphics_drawRoundRect, {0, 0, 100, 50, 20});
    std::vector<Command> c = commands();
    // One move, four straight sides and two curves for each of four corners: 1 + 4 + 8 = 13.
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[0].type, LUMO_PATH_MOVE);
    EXPECT_EQ(c[0].x, 100);
    // The argument 20 is the full width of the corner ellipse, so its radius is 10. The path
    // starts on the right edge just below the top corner and runs down to 50 - 10 = 40.
    EXPECT_EQ(c[0].y, 10) << "ry defaults to rx = 10";
    EXPECT_EQ(c[1].type, LUMO_PATH_LINE);
    EXPECT_EQ(c[1].x, 100);
    EXPECT_EQ(c[1].y, 40);
    EXPECT_NEAR(c[3].x, 90, 1e-4);
    EXPECT_NEAR(c[3].y, 50, 1e-4);
    EXPECT_NEAR(c[12].x, 100, 1e-4);
    EXPECT_NEAR(c[12].y, 10, 1e-4) << "closed where it began";
    // Corners are never larger than the rectangle, and a height of its own is used when given.
    run(as3_Graphics_drawRoundRect, {0, 0, 10, 40, 100, 6});
    c = commands();
    // The corner width of 100 is cut to the rectangle's 10, while the corner height 6 gives a
    // radius of 3. The second figure thus starts at (10, 3) and its first side ends at 40 - 3 =
    // 37.
    EXPECT_EQ(c[13].x, 10);
    EXPECT_EQ(c[13].y, 3);
    EXPECT_EQ(c[14].y, 37);
}

TEST_F(As3GraphicsTest, FillAndLineStyles) {
    struct Alpha {
        double alpha;
        int byte;
    } alphas[] = {{1, 255}, {0.5, 127}, {1.5, 255}, {-1, 0}, {NAN, 0}};
    // beginFill adds a style even when nothing is drawn with it, so pass i finds its own at index
    // i. The alpha is clamped to 0..1, multiplied by 255 and cut off: 0.5 gives 127.5 and is
    // stored as 127. NaN counts as 0.
    for (int i = 0; i < 5; i++) {
        run(as3_Graphics_beginFill, {0x123456, alphas[i].alpha});
        EXPECT_EQ(fill(i).type, LUMO_FILL_SOLID);
        EXPECT_EQ(fill(i).colors[0][0], 0x12);
        EXPECT_EQ(fill(i).colors[0][3], alphas[i].byte) << alphas[i].alpha;
    }
    run(as3_Graphics_lineStyle, {4, 0, 1, AS3_FALSE, "none"});
    // The flags name the directions in which the width does not scale, so "none" sets both,
    // "vertical" sets the horizontal one and "horizontal" the vertical one.
    EXPECT_EQ(line(0).flags, LUMO_LINE_NO_HSCALE | LUMO_LINE_NO_VSCALE);
    EXPECT_EQ(line(0).width, 4);
    EXPECT_EQ(line(0).start_cap, LUMO_CAP_ROUND);
    EXPECT_EQ(line(0).miter_limit, 0) << "only a miter join keeps its limit";
    run(as3_Graphics_lineStyle, {2, 0, 2, AS3_TRUE, "vertical", "square", "miter", 5});
    EXPECT_EQ(line(1).flags, LUMO_LINE_NO_HSCALE | LUMO_LINE_PIXEL_HINTING);
    // The one cap argument sets both ends of the line.
    EXPECT_EQ(line(1).start_cap, LUMO_CAP_SQUARE);
    EXPECT_EQ(line(1).end_cap, LUMO_CAP_SQUARE);
    EXPECT_EQ(line(1).join, LUMO_JOIN_MITER);
    EXPECT_EQ(line(1).miter_limit, 5);
    EXPECT_EQ(line(1).fill.colors[0][3], 255);
    run(as3_Graphics_lineStyle, {1, 0, 1, AS3_FALSE, "horizontal", "none", "bevel"});
    EXPECT_EQ(line(2).flags, LUMO_LINE_NO_VSCALE);
    EXPECT_EQ(line(2).start_cap, LUMO_CAP_NONE);
    EXPECT_EQ(line(2).join, LUMO_JOIN_BEVEL);
    run(as3_Graphics_lineTo, {1, 1});
    // Three line styles have been set, and the path uses the newest, numbered 3.
    EXPECT_EQ(commands().back().line, 3);
}

TEST_F(As3GraphicsTest, GradientsHaveOneToFifteenNumberedStops) {
    std::vector<double> sixteen(16, 0);
    struct Bad {
        const char *what;
        std::vector<Arg> args;
    } bad[] = {
        {"16 stops", {"linear", numbers(sixteen), numbers(sixteen), numbers(sixteen)}},
        {"no stops", {"linear", numbers({}), numbers({}), numbers({})}},
        {"lengths differ", {"linear", numbers({1, 2}), numbers({1}), numbers({0, 255})}},
        {"a String element", {"linear", numbers({1}), Arg::array({"1"}), numbers({0})}},
        {"not a well-known word", {"sideways word", numbers({1}), numbers({1}), numbers({0})}},
    };
    for (Bad &b : bad) EXPECT_EQ(run(as3_Graphics_beginGradientFill, b.args), "!TypeError") << b.what;
    // The arguments are checked in full before anything is built, so a refused gradient does not
    // even create the shape.
    EXPECT_EQ(n->runtime_shape, nullptr) << "nothing changed";
    std::vector<double> fifteen(15, 1);
    EXPECT_EQ(run(as3_Graphics_beginGradientFill, {"linear", numbers(fifteen), numbers(fifteen), numbers(fifteen)}), "");
    EXPECT_EQ(fill(0).type, LUMO_FILL_LINEAR_GRADIENT);
    EXPECT_EQ(fill(0).gradient->count, 15);
    EXPECT_EQ(fill(0).matrices[0][0], 1) << "the identity without a matrix";
    struct Focal {
        double ratio;
        int type;
        float stored;
    } focals[] = {{0, LUMO_FILL_RADIAL_GRADIENT, 0}, {-0.5, LUMO_FILL_FOCAL_GRADIENT, 0}, {0.5, LUMO_FILL_FOCAL_GRADIENT, 0.5f},
                  {1.5, LUMO_FILL_FOCAL_GRADIENT, 1}};
    // The type follows the ratio as given: 0 makes a radial gradient, anything else a focal one.
    // The stored focal value is clamped to 0..1 separately, so -0.5 is focal with 0 stored, and
    // 1.5 is stored as 1. Index 0 is taken by the gradient of fifteen stops, hence fill(1 + i).
    for (int i = 0; i < 4; i++) {
        run(as3_Graphics_beginGradientFill,
            {"radial", numbers({0xFF0000, 0x0000FF}), numbers({1, 1.5}), numbers({-5, 300}), AS3_NULL, "reflect",
             "linearRGB", focals[i].ratio});
        const FillStyle &f = fill(1 + i);
        EXPECT_EQ(f.type, focals[i].type) << focals[i].ratio;
        EXPECT_EQ(f.gradient->focal, focals[i].stored) << focals[i].ratio;
        EXPECT_EQ(f.gradient->spread, 1);
        EXPECT_EQ(f.gradient->interpolation, 1);
        // Component 2 is blue, from the second colour 0x0000FF.
        EXPECT_EQ(f.gradient->stops[1].color[2], 255);
        EXPECT_EQ(f.gradient->stops[1].color[3], 255) << "alphas clamped to 1";
        // The ratios -5 and 300 are clamped to the range 0..255.
        EXPECT_EQ(f.gradient->stops[0].ratio, 0);
        EXPECT_EQ(f.gradient->stops[1].ratio, 255);
    }
    // A line gradient needs a line style, whose width it keeps.
    run(as3_Graphics_lineGradientStyle, {"linear", numbers({1}), numbers({1}), numbers({0})});
    // With no line style set, the call is accepted without an error but adds nothing.
    EXPECT_EQ(lumo_line_style_count(outline()->line_styles), 0);
    // The cap is "none" here so that the return to round caps after the gradient call can be seen.
    run(as3_Graphics_lineStyle, {6, 0, 1, AS3_FALSE, "normal", "none"});
    Arg matrix(std::function<As3Value(As3Vm *)>([](As3Vm *vm) {
        const float m[6] = {20, 0, 0, 20, 5, 6};
        return lumo_as3_new_matrix(vm, m);
    }));
    run(as3_Graphics_lineGradientStyle, {"linear", numbers({1}), numbers({1}), numbers({0}), matrix});
    // The gradient is appended as a new line style at index 1 and takes over the width 6 from
    // index 0.
    EXPECT_EQ(line(1).width, 6);
    EXPECT_EQ(line(1).start_cap, LUMO_CAP_ROUND) << "caps back to the defaults";
    EXPECT_EQ(line(1).fill.type, LUMO_FILL_LINEAR_GRADIENT);
    // The matrix entry 20 becomes 20 * 0.05 = 1, while the translation 5 is stored as it is.
    EXPECT_EQ(line(1).fill.matrices[0][0], 1.0f) << "a, c, b, d scaled by 0.05";
    EXPECT_EQ(line(1).fill.matrices[0][4], 5.0f);
}

TEST_F(As3GraphicsTest, BitmapFillsTakeMovieBitmaps) {
    BitmapDef def{};
    def.head.kind = LUMO_KIND_BITMAP;
    def.head.id = 4;
    def.width = def.height = 8;
    As3Value *movie_bitmap = keep(Arg::instance("BitmapData"));
    // The definition pointer is what makes this BitmapData a movie bitmap. The one constructed
    // below from a size has none and is refused.
    lumo_as3_bitmap_data(vm, *movie_bitmap)->definition = &def;
    run(as3_Graphics_beginBitmapFill, {Arg::at(movie_bitmap)});
    EXPECT_EQ(fill(0).type, 66) << "repeating, without smoothing";
    EXPECT_EQ(fill(0).bitmap, &def);
    run(as3_Graphics_beginBitmapFill, {Arg::at(movie_bitmap), AS3_NULL, AS3_FALSE, AS3_TRUE});
    // Here the repeat argument is false and smoothing is true.
    EXPECT_EQ(fill(1).type, 65);
    As3Value *script_bitmap = construct("BitmapData", {2, 2});
    EXPECT_EQ(run(as3_Graphics_beginBitmapFill, {Arg::at(script_bitmap)}), "!TypeError") << "its pixels are never drawn";
    // The refused bitmap added no style.
    EXPECT_EQ(outline()->fill_styles->count, 2);
}

// Style indices are 16-bit: past 65,535 styles no more are added and nothing is drawn in a style that
// does not exist.
TEST_F(As3GraphicsTest, StylesStopAtTheIndexLimit) {
    for (int i = 0; i < 65535; i++) call(as3_Graphics_beginFill, Arg::at(g), {i});
    EXPECT_EQ(outline()->fill_styles->count, 65535);
    run(as3_Graphics_beginFill, {7});
    // At the limit a further beginFill is ignored without an error and the block stays as it is.
    EXPECT_EQ(outline()->fill_styles->count, 65535);
    run(as3_Graphics_lineTo, {1, 1});
    // The number would have been 65,536, which does not fit in 16 bits. The current fill becomes
    // none instead of staying on the last valid style.
    EXPECT_EQ(commands().back().fill, 0);
}

TEST_F(As3GraphicsTest, ClearFreesEveryBlock) {
    // A baseline taken first, so the checks rest on the difference and not on the player having no
    // such blocks.
    uint32_t before = dyngraph_blocks();
    run(as3_Graphics_lineStyle, {2});
    run(as3_Graphics_beginGradientFill, {"radial", numbers({1, 2}), numbers({1, 1}), numbers({0, 255})});
    run(as3_Graphics_lineGradientStyle, {"linear", numbers({1}), numbers({1}), numbers({0})});
    run(as3_Graphics_drawCircle, {5, 5, 5});
    EXPECT_GE(dyngraph_blocks(), before + 7u) << "header, outline, path, both style blocks, two gradients";
    run(as3_Graphics_clear);
    EXPECT_EQ(n->runtime_shape, nullptr);
    EXPECT_EQ(dyngraph_blocks(), before);
    run(as3_Graphics_clear);  // nothing left to free
    // A placed shape shows nothing after clear; a clip keeps its definition.
    ShapeDef placed{};
    placed.head.kind = LUMO_KIND_SHAPE;
    placed.head.id = 8;
    n->definition = &placed.head;
    run(as3_Graphics_clear);
    EXPECT_EQ(n->definition, nullptr);
    MovieClipDef clip{};
    clip.head.kind = LUMO_KIND_MOVIE_CLIP;
    n->definition = &clip.head;
    run(as3_Graphics_clear);
    run(as3_Graphics_lineTo, {1, 1});
    // The clip's definition and the runtime shape exist side by side on the node.
    EXPECT_EQ(n->definition, &clip.head);
    ASSERT_NE(n->runtime_shape, nullptr);
    // Drawing into a placed shape replaces its definition.
    run(as3_Graphics_clear);
    n->definition = &placed.head;
    run(as3_Graphics_lineTo, {1, 1});
    EXPECT_EQ(n->definition, nullptr);
}

TEST_F(As3GraphicsTest, ADisplayObjectWithoutANodeDrawsNothing) {
    As3Value *lonely = object_for(nullptr, "Shape");
    As3Value *lg = keep_result(as3_get_graphics, Arg::at(lonely));
    Outcome o = call(as3_Graphics_lineTo, Arg::at(lg), {1, 1});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.untouched);
    // The argument check comes before the test for a node, so a wrong call fails in the same way
    // with or without one.
    EXPECT_EQ(shown(call(as3_Graphics_lineTo, Arg::at(lg), {})), "!TypeError") << "arguments are still checked";
    EXPECT_EQ(call(as3_Graphics_clear, Arg::at(lg)).error, "");
}

}  // namespace
