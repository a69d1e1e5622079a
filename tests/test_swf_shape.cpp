// Shapes and morph shapes decoded from SWF writer movies: outlines and vertices, style arrays per shape
// version, gradients, bitmap fills, bounds per outline and per fill, morph start and end edges and their
// pairing, the glyph form of the outline reader, and the reports of corrupt shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lumo_alloc.h"
#include "player_support.h"
#include "swf_decode.h"
#include "swf_shape.h"

using namespace swfw;

namespace {

// The bare message text. Entries of errors() carry the error code in front, so tests comparing
// against them prepend "406 ", while log->last().text is compared with this string as it stands.
const char k_invalid_vector[] = "Lumo Error: Parsing SWF file; corrupt? (invalid vector data)";
const char k_invalid_bitmap_fill[] = "Lumo Error: Parsing SWF file; corrupt? (invalid bitmap fill)";

struct ShapeTest : PlayerFixture {
    // Creates a player from the movie and returns the shape (or morph shape) under the id, or null.
    const ShapeDef *decode(const Movie &movie, uint16_t id = 1, uint32_t kind = LUMO_KIND_SHAPE) {
        // The result stays in the fixture as well as being searched here, so a test can tell a
        // failed load (player is null) from a load that worked but holds no such id, and can
        // compare owner pointers or read memory counters afterwards.
        player = create(movie);
        if (player == nullptr) return nullptr;
        // The cast is unchecked. It holds because callers pass only the shape and morph shape
        // kinds, and both are read through ShapeDef.
        return (const ShapeDef *)lumo_dictionary_lookup(player, id, kind);
    }
    Lumo *player = nullptr;
};

Movie with(const Tag &tag) {
    Movie movie;
    movie.add(tag);
    return movie;
}

Movie with(const DefineShape &shape) { return with(shape.tag()); }

DefineShape shape_tag(int version, const Shape &shape, uint16_t id = 1) {
    DefineShape tag;
    tag.version = version;
    tag.id = id;
    // These bounds are fixed and unrelated to the shape passed in. 2000 by 1000 twips is 100 by 50
    // pixels at 20 twips per pixel, which is what a test sees in ShapeDef::bounds whatever the
    // edges cover.
    tag.bounds = Rect::twips(0, 0, 2000, 1000);
    tag.shape = shape;
    return tag;
}

// There is no range check, so a test has to assert outline_count before it asks for an index.
const ShapeOutline &outline(const ShapeDef *shape, int i = 0) { return shape->info.outlines[i]; }

// A vertex's type, position and style indices in a printable form.
std::string describe(const PathVertex &v) {
    char text[160];
    // %g drops trailing zeros and rounds to six significant digits, so 10.0f prints as "10" and
    // one twip as "0.05". Expected strings can stay short without float noise breaking them.
    snprintf(text, sizeof text, "%d (%g,%g) c(%g,%g) f%u/%u l%u", v.type, v.x, v.y, v.cx, v.cy, v.fill0, v.fill1,
             v.line);
    return text;
}

// Comparing whole outlines as lists of strings makes a failure print every vertex of both sides
// instead of only the first field that differs.
std::vector<std::string> describe(const ShapeOutline &o) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < o.vertex_count; i++) out.push_back(describe(o.vertices[i]));
    return out;
}

// The order is min x, min y, max x, max y. Copying into a vector makes the comparison go by value
// and lets a failure print all four numbers; the bare arrays would compare as pointers.
std::vector<float> box(const float b[4]) { return {b[0], b[1], b[2], b[3]}; }

std::vector<int> rgba(const uint8_t c[4]) { return {c[0], c[1], c[2], c[3]}; }

GradientEntry stop(uint8_t ratio, Color color) {
    GradientEntry e;
    e.ratio = ratio;
    e.color = color;
    return e;
}

}  // namespace

// ---- outlines ----

TEST_F(ShapeTest, EdgesBecomeVerticesInPixelsWithImplicitMovesAndTheIndicesInForce) {
    // Positions are running sums of the deltas, divided by 20. From the move to (400,200), or
    // (20,10), the edges reach (20,15), (17,15) and (16,13). The curve's control point is relative
    // to the pen, (16.5,12), and its end is relative to the control point: 16.5 + 1.5 and 12 - 2
    // give (18,10).
    Shape s;
    s.fills = {Fill::solid({255, 0, 0}), Fill::solid({0, 255, 0})};
    s.lines = {Stroke::solid(40, {0, 0, 255})};
    // An edge before any move starts at (0, 0); a move carries the indices in force before its record.
    s.line(200, 0);
    s.change(StyleChange().move_to(400, 200).set_fill0(1).set_fill1(2).set_line(1));
    s.vline(100).hline(-60).line_general(-20, -40).curve(10, -20, 30, -40);
    const ShapeDef *shape = decode(with(shape_tag(3, s)));
    ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
    EXPECT_TRUE(errors().empty());
    // This box is the tag's own rectangle and is not computed from the edges, which get no further
    // than (20,15).
    EXPECT_EQ(box(shape->bounds), (std::vector<float>{0, 0, 100, 50}));
    ASSERT_EQ(shape->info.outline_count, 1);
    EXPECT_EQ(shape->info.has_curves, 1);
    EXPECT_EQ(shape->info.owner, player);
    EXPECT_EQ(shape->info.mesh_cache, nullptr);
    EXPECT_EQ(describe(outline(shape)), (std::vector<std::string>{
                                            "1 (0,0) c(0,0) f0/0 l0",
                                            "2 (10,0) c(0,0) f0/0 l0",
                                            "1 (20,10) c(0,0) f0/0 l0",
                                            "2 (20,15) c(0,0) f1/2 l1",
                                            "2 (17,15) c(0,0) f1/2 l1",
                                            "2 (16,13) c(0,0) f1/2 l1",
                                            "3 (18,10) c(16.5,12) f1/2 l1",
                                        }));
    // One edge with a line index is enough to clear no_line, even though the first edge of the
    // outline has none.
    EXPECT_EQ(outline(shape).no_line, 0);
    // Bounds over every vertex and control point.
    EXPECT_EQ(box(outline(shape).bounds), (std::vector<float>{0, 0, 20, 15}));
}

TEST_F(ShapeTest, NewStylesStartAnOutlineWithItsOwnArraysAndBoxesPerFill) {
    // An outline ends where a record brings new style arrays, not where the pen moves: both
    // rectangles below share the first outline in spite of the move between them, and the style
    // change opens the second.
    Shape s;
    s.fills = {Fill::solid({1, 2, 3}), Fill::solid({4, 5, 6})};
    s.rectangle(0, 0, 200, 100, 1);       // fill 1 on one side only
    s.rectangle(400, 0, 600, 100, 2, 2);  // the same fill on both sides borders nothing
    StyleChange next;
    next.set_new_styles({Fill::solid({7, 8, 9})}, {}).set_fill0(1);
    s.change(next).line(100, 100);
    const ShapeDef *shape = decode(with(shape_tag(2, s)));
    ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
    ASSERT_EQ(shape->info.outline_count, 2);
    const ShapeOutline &first = outline(shape, 0), &second = outline(shape, 1);
    ASSERT_EQ(first.fill_styles->count, 2);
    EXPECT_EQ(rgba(lumo_fill_styles(first.fill_styles)[1].colors[0]), (std::vector<int>{4, 5, 6, 255}));
    EXPECT_EQ(first.line_styles->count, 0);
    EXPECT_EQ(first.no_line, 1);
    // The outline's box covers both rectangles, 0 to 600 twips across, including the second one
    // that adds to no fill's box.
    EXPECT_EQ(box(first.bounds), (std::vector<float>{0, 0, 30, 5}));
    ASSERT_NE(first.fill_bounds, nullptr);
    EXPECT_EQ(box(first.fill_bounds[0]), (std::vector<float>{0, 0, 10, 5}));
    // A fill that borders nothing keeps the inverted starting box, with its minimum above its
    // maximum. Code that uses fill_bounds has to expect this form for an empty fill.
    EXPECT_EQ(box(first.fill_bounds[1]), (std::vector<float>{1e15f, 1e15f, -1e15f, -1e15f}));
    // The second outline starts with an implicit move where the pen was left, with the new indices.
    ASSERT_EQ(second.fill_styles->count, 1);
    EXPECT_EQ(rgba(lumo_fill_styles(second.fill_styles)[0].colors[0]), (std::vector<int>{7, 8, 9, 255}));
    EXPECT_EQ(describe(second), (std::vector<std::string>{"1 (20,0) c(0,0) f1/0 l0", "2 (25,5) c(0,0) f1/0 l0"}));
    // fill_bounds is indexed like the outline's own fill array, from 0, while vertices store fill
    // indices from 1 and use 0 for none. Entry 0 here belongs to the fill that the vertices call
    // 1.
    EXPECT_EQ(box(second.fill_bounds[0]), (std::vector<float>{20, 0, 25, 5}));
}

TEST_F(ShapeTest, ShapeWithoutRecordsHasNoOutlines) {
    // With no edges, outlines is null rather than an empty array, so readers must go by
    // outline_count before they touch the pointer.
    const ShapeDef *shape = decode(with(shape_tag(1, Shape())));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->info.outline_count, 0);
    EXPECT_EQ(shape->info.outlines, nullptr);
    EXPECT_EQ(shape->info.has_curves, 0);
}

TEST_F(ShapeTest, LongOutlinesAndManyRunsOutgrowTheStackTemporariesWithoutLeaks) {
    Shape s;
    s.fills = {Fill::solid({0, 0, 0})};
    s.change(StyleChange().move_to(0, 0).set_fill0(1));
    // The zigzag alternates between y = -20 and y = 0. After an even number of edges it is back at
    // 0, and 100 steps of 20 twips put the last vertex at x = 100 pixels.
    for (int i = 0; i < 100; i++) s.line(20, i % 2 ? 20 : -20);
    for (int run = 0; run < 9; run++) {
        // Each pass replaces the styles and so opens an outline of its own. Nine passes and the
        // first run make ten outlines, and each of the nine holds the implicit move plus two
        // lines, hence three vertices.
        StyleChange next;
        next.set_new_styles({Fill::solid({(uint8_t)run, 0, 0})}, {}).set_fill1(1);
        s.change(next).line(20, 0).line(0, 20);
    }
    const ShapeDef *shape = decode(with(shape_tag(1, s)));
    ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
    ASSERT_EQ(shape->info.outline_count, 10);
    EXPECT_EQ(outline(shape, 0).vertex_count, 101);  // the move and 100 edges
    EXPECT_EQ(describe(outline(shape, 0).vertices[100]), "2 (100,0) c(0,0) f1/0 l0");
    for (int run = 1; run < 10; run++) {
        EXPECT_EQ(outline(shape, run).vertex_count, 3);
        // Pass n - 1 of the loop above made outline n and wrote its own number as the red value.
        // Reading it back shows that each outline kept its own style array instead of sharing the
        // last one.
        EXPECT_EQ(lumo_fill_styles(outline(shape, run).fill_styles)[0].colors[0][0], run - 1);
    }
    // The temporaries went back to the heap: nothing of the load category is left.
    EXPECT_EQ(player->category_blocks[LUMO_MEM_LOAD_GROWABLETEMP], 0);
}

TEST_F(ShapeTest, StyleIndicesBeyondTheArraysAreStoredAsNone) {
    Shape s;
    s.fills = {Fill::solid({1, 1, 1})};
    s.lines = {Stroke::solid(20, {2, 2, 2})};
    // Only one fill and one line exist, so fill 1 is kept while fill index 3 and line index 2 turn
    // into 0. The load goes on without an error, and as no edge has a line left, no_line is 1.
    s.change(StyleChange().move_to(0, 0).set_fill0(1).set_fill1(3).set_line(2)).line(100, 0);
    StyleChange next;
    next.set_new_styles({}, {Stroke::solid(20, {3, 3, 3})}).set_line(1).set_fill0(1);
    s.change(next).line(0, 100);
    const ShapeDef *shape = decode(with(shape_tag(3, s)));
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(shape->info.outline_count, 2);
    EXPECT_EQ(describe(outline(shape, 0).vertices[1]), "2 (5,0) c(0,0) f1/0 l0");
    EXPECT_EQ(outline(shape, 0).no_line, 1);
    // The second run has no fill styles and one line style.
    EXPECT_EQ(describe(outline(shape, 1).vertices[1]), "2 (5,5) c(0,0) f0/0 l1");
    // Without fill styles there is nothing to box, so the pointer is null rather than an empty
    // array.
    EXPECT_EQ(outline(shape, 1).fill_bounds, nullptr);
}

// ---- style arrays ----

TEST_F(ShapeTest, SolidFillsAndLinesPerShapeVersion) {
    struct Case {
        int version;
        std::vector<int> fill;  // the colour written is (10, 20, 30, 40)
    } cases[] = {{1, {10, 20, 30, 255}}, {2, {10, 20, 30, 255}}, {3, {10, 20, 30, 40}}, {4, {10, 20, 30, 40}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        Shape s;
        s.fills = {Fill::solid({10, 20, 30, 40})};
        Stroke line = Stroke::solid(30, {50, 60, 70, 80});
        s.lines = {line};
        s.rectangle(0, 0, 20, 20, 1, 0, 1);
        // The version doubles as the character id, in the tag and in the lookup alike. The two
        // must stay equal or the lookup finds nothing.
        const ShapeDef *shape = decode(with(shape_tag(c.version, s, (uint16_t)c.version)), (uint16_t)c.version);
        ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
        const FillStyle &fill = lumo_fill_styles(outline(shape).fill_styles)[0];
        EXPECT_EQ(fill.type, LUMO_FILL_SOLID);
        EXPECT_EQ(fill.texture, nullptr);
        // Versions 1 and 2 store colours without alpha, so the 40 given to the writer never
        // reaches the file and the reader fills in 255. Versions 3 and 4 store it and return 40.
        EXPECT_EQ(rgba(fill.colors[0]), c.fill);
        // The second colour slot is for the end state of a morph; in a plain shape it stays zero.
        EXPECT_EQ(rgba(fill.colors[1]), (std::vector<int>{0, 0, 0, 0}));
        const LineStyle &l = lumo_line_styles(outline(shape).line_styles)[0];
        // Widths become pixels like positions do: 30 twips / 20 = 1.5.
        EXPECT_FLOAT_EQ(l.width, 1.5f);
        EXPECT_EQ(l.fill.type, LUMO_FILL_SOLID);
        EXPECT_EQ(rgba(l.fill.colors[0]), c.version >= 3 ? (std::vector<int>{50, 60, 70, 80})
                                                         : (std::vector<int>{50, 60, 70, 255}));
        // Adding the fields checks all four for zero at once. It has to hold for version 4 too,
        // whose longer line record writes these fields explicitly.
        EXPECT_EQ(l.start_cap + l.end_cap + l.join + l.flags, 0);
        EXPECT_EQ(l.miter_limit, 0.0f);
    }
}

TEST_F(ShapeTest, LineStyle2CarriesCapsJoinFlagsMiterAndFills) {
    Shape s;
    Stroke miter = Stroke::solid(40, {1, 2, 3, 4});
    miter.start_cap = cap::Square;
    miter.end_cap = cap::None;
    miter.join = join::Miter;
    // The limit is an 8.8 fixed-point number: 2.5 * 256 = 640 in the file, read back as 2.5.
    miter.miter_limit = (uint16_t)(2.5 * 256);
    miter.no_hscale = true;
    miter.pixel_hinting = true;
    miter.no_close = true;
    Stroke filled = Stroke::solid(60, {0, 0, 0});
    filled.join = join::Bevel;
    filled.no_vscale = true;
    Gradient g;
    g.stops = {stop(0, {255, 0, 0, 255}), stop(255, {0, 0, 255, 128})};
    filled.fill = Fill::linear(Matrix::scale(1, 1), g);
    s.lines = {miter, filled};
    s.change(StyleChange().move_to(0, 0).set_line(2)).line(20, 0);
    const ShapeDef *shape = decode(with(shape_tag(4, s)));
    ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
    const LineStyle *lines = lumo_line_styles(outline(shape).line_styles);
    EXPECT_EQ(lines[0].start_cap, LUMO_CAP_SQUARE);
    EXPECT_EQ(lines[0].end_cap, LUMO_CAP_NONE);
    EXPECT_EQ(lines[0].join, LUMO_JOIN_MITER);
    EXPECT_FLOAT_EQ(lines[0].miter_limit, 2.5f);
    // Comparing the whole flag word also shows that nothing else is set; the vertical-scale flag
    // belongs to the second line only.
    EXPECT_EQ(lines[0].flags, LUMO_LINE_NO_HSCALE | LUMO_LINE_PIXEL_HINTING | LUMO_LINE_NO_CLOSE);
    EXPECT_EQ(rgba(lines[0].fill.colors[0]), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(lines[0].width, 2.0f);
    EXPECT_EQ(lines[1].join, LUMO_JOIN_BEVEL);
    // The file holds a miter limit only for miter joins. For the bevel join the reader must
    // neither read two more bytes nor carry over 2.5 from the line before.
    EXPECT_EQ(lines[1].miter_limit, 0.0f);
    EXPECT_EQ(lines[1].flags, LUMO_LINE_NO_VSCALE);
    // A version 4 line can be painted with any fill style instead of a colour. The full fill
    // record then follows the line's fields, so its gradient is read the same way as a shape
    // fill's.
    EXPECT_EQ(lines[1].fill.type, LUMO_FILL_LINEAR_GRADIENT);
    ASSERT_NE(lines[1].fill.gradient, nullptr);
    EXPECT_EQ(lines[1].fill.gradient->count, 2);
    EXPECT_EQ(rgba(lines[1].fill.gradient->stops[1].color), (std::vector<int>{0, 0, 255, 128}));
}

TEST_F(ShapeTest, CountByte255ReadsAWideCountInEveryVersion) {
    Shape s;
    // 300 does not fit in the count byte, so the writer has to use 255 followed by a 16-bit count.
    // The red value wraps at 256, which is why the last fill is expected to hold 299 & 255 = 43.
    for (int i = 0; i < 300; i++) s.fills.push_back(Fill::solid({(uint8_t)i, 0, 0}));
    s.rectangle(0, 0, 20, 20, 300);
    const ShapeDef *shape = decode(with(shape_tag(1, s)));
    ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
    ASSERT_EQ(outline(shape).fill_styles->count, 300);
    EXPECT_EQ(lumo_fill_styles(outline(shape).fill_styles)[299].colors[0][0], 299 & 255);
    // The index itself is above 255, so vertices must store fill indices in more than one byte.
    EXPECT_EQ(outline(shape).vertices[1].fill0, 300);

    // A version-1 array of one fill written with the wide form of its count.
    BitWriter body;
    // The body is written by hand because a count of one would fit the single byte. It begins with
    // the character id 2, the one looked up below, followed by the bounds.
    body.u16(2);
    Rect::twips(0, 0, 20, 20).write(body);
    // The marker 255, the 16-bit count 1, the fill type 0 for solid, and three colour bytes
    // without alpha, as version 1 has it.
    body.u8(255).u16(1).u8(0).u8(9).u8(8).u8(7);  // one solid fill
    body.u8(0);                                     // no line styles
    // Fill indices take one bit and line indices none, which sets the width of the index field in
    // the next record.
    body.ub(1, 4).ub(0, 4);
    // A leading 0 bit marks a style change. Of its five flags, the value 2 sets only the one for
    // FillStyle0, so a single one-bit index follows.
    body.ub(0, 1).ub(2, 5).ub(1, 1);                // FillStyle0 = 1
    // The bits say edge, straight, a size field of 0 meaning 2 bits, not a general line, not
    // vertical, then the delta. Two signed bits hold 1, and 1 / 20 gives the 0.05 expected below.
    body.ub(1, 1).ub(1, 1).ub(0, 4).ub(0, 1).ub(0, 1).sb(1, 2);  // a horizontal line of one twip
    // Six zero bits end the record list. The padding to a whole byte matters because the tag's
    // length is checked against what was read.
    body.ub(0, 6).align();
    const ShapeDef *wide = decode(with(Tag(tagcode::DefineShape, body.take())), 2);
    ASSERT_NE(wide, nullptr) << ::testing::PrintToString(errors());
    ASSERT_EQ(wide->info.outline_count, 1);
    ASSERT_EQ(outline(wide).fill_styles->count, 1);
    EXPECT_EQ(rgba(lumo_fill_styles(outline(wide).fill_styles)[0].colors[0]), (std::vector<int>{9, 8, 7, 255}));
    EXPECT_EQ(describe(outline(wide).vertices[1]), "2 (0.05,0) c(0,0) f1/0 l0");
}

TEST_F(ShapeTest, GradientsKeepTheirSpreadInterpolationStopsAndFocus) {
    Gradient linear;
    linear.spread = 1;
    linear.interpolation = 1;
    linear.stops = {stop(0, {255, 0, 0, 10}), stop(128, {0, 255, 0, 20}), stop(255, {0, 0, 255, 30})};
    Gradient reserved_spread;
    // Spread 3 is a reserved value; the case table expects it to be read as 0 instead of being
    // kept or refused.
    reserved_spread.spread = 3;
    reserved_spread.stops = {stop(0, {1, 1, 1})};
    Gradient focal;
    focal.spread = 2;
    focal.stops = {stop(0, {0, 0, 0}), stop(255, {255, 255, 255})};
    // The focal point is also 8.8 fixed point. Only the focal fill carries one, so the other cases
    // expect 0.
    focal.focal_point = fixed8(-0.5);
    Matrix m = Matrix::affine(0.5, 0.25, -0.25, 2.0, 200, -100);
    struct Case {
        int version;
        Fill fill;
        int type, spread, interpolation, count;
        float focus;
        std::vector<int> last_color;
        int last_ratio;
    } cases[] = {
        {2, Fill::linear(m, linear), LUMO_FILL_LINEAR_GRADIENT, 1, 1, 3, 0, {0, 0, 255, 255}, 255},
        {3, Fill::linear(m, linear), LUMO_FILL_LINEAR_GRADIENT, 1, 1, 3, 0, {0, 0, 255, 30}, 255},
        {3, Fill::radial(m, reserved_spread), LUMO_FILL_RADIAL_GRADIENT, 0, 0, 1, 0, {1, 1, 1, 255}, 0},
        {4, Fill::focal(m, focal), LUMO_FILL_FOCAL_GRADIENT, 2, 0, 2, -0.5f, {255, 255, 255, 255}, 255},
    };
    uint16_t id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Shape s;
        s.fills = {c.fill};
        s.rectangle(0, 0, 20, 20, 1);
        // The tag is built with the current id and looked up under the same one; the increment has
        // to stay after both uses.
        const ShapeDef *shape = decode(with(shape_tag(c.version, s, id)), id);
        id++;
        ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
        const FillStyle &f = lumo_fill_styles(outline(shape).fill_styles)[0];
        EXPECT_EQ(f.type, c.type);
        // The matrix's 2x2 part is divided by 20; the translation is in pixels.
        EXPECT_FLOAT_EQ(f.matrices[0][0], 0.5f / 20);
        // The two skew terms change places between Matrix::affine and the stored matrix: its third
        // argument, -0.25, is element 1 and its second, 0.25, is element 2. The translation of
        // (200,-100) twips becomes (10,-5).
        EXPECT_FLOAT_EQ(f.matrices[0][1], -0.25f / 20);
        EXPECT_FLOAT_EQ(f.matrices[0][2], 0.25f / 20);
        EXPECT_FLOAT_EQ(f.matrices[0][3], 2.0f / 20);
        EXPECT_FLOAT_EQ(f.matrices[0][4], 10.0f);
        EXPECT_FLOAT_EQ(f.matrices[0][5], -5.0f);
        const GradientRecord *g = f.gradient;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->spread, c.spread);
        EXPECT_EQ(g->interpolation, c.interpolation);
        ASSERT_EQ(g->count, c.count);
        EXPECT_FLOAT_EQ(g->focal, c.focus);
        // The last stop is the one checked because it is right only if every stop before it was
        // read at its proper size. It also shows the alpha rule: 30 is kept in version 3 and
        // becomes 255 in version 2.
        EXPECT_EQ(rgba(g->stops[c.count - 1].color), c.last_color);
        EXPECT_EQ(g->stops[c.count - 1].ratio, c.last_ratio);
    }
}

TEST_F(ShapeTest, BitmapFillsNameABitmapOrNoneAndOtherIdsAreCorrupt) {
    DefineBitsLossless bitmap = DefineBitsLossless::argb(2, 5, 1, 1, {0xFF00FF00u});
    // This shape takes id 7, which gives the table an id that exists but is no bitmap, and
    // stretches the dictionary past 6 so that 6 is an empty slot inside it.
    Shape other;
    other.rectangle(0, 0, 20, 20, 0);
    // A bitmap fill's matrix maps bitmap pixels to twips, so a scale of 20 draws one bitmap pixel
    // per pixel and is stored as 20 / 20 = 1.
    Matrix m = Matrix::scale(20, 20);
    struct Case {
        uint16_t bitmap_id;
        bool ok, has_bitmap;
    } cases[] = {
        {5, true, true},        // a bitmap
        {6, true, false},       // an empty slot inside the dictionary
        {0xFFFF, true, false},  // the id of no bitmap beyond the dictionary
        {7, false, false},      // a shape
        {4000, false, false},   // another id beyond the dictionary
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bitmap_id);
        // The log outlives each pass, so without this the reports of an earlier case would count
        // against the next.
        log->clear();
        Shape s;
        s.fills = {Fill::bitmap(c.bitmap_id, m, fill::RepeatingBitmapHard)};
        s.rectangle(0, 0, 20, 20, 1);
        Movie movie;
        // The bitmap and the other shape come before the shape under test, so their slots are
        // already filled when its fill names an id.
        movie.add(bitmap.tag()).add(shape_tag(1, other, 7).tag()).add(shape_tag(1, s, 1).tag());
        const ShapeDef *shape = decode(movie);
        if (!c.ok) {
            // A bad fill fails the whole load, not just the shape: there is no player at all, and
            // the one report is the only trace.
            EXPECT_EQ(player, nullptr);
            EXPECT_EQ(errors(), (std::vector<std::string>{std::string("406 ") + k_invalid_bitmap_fill}));
            continue;
        }
        ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
        const FillStyle &f = lumo_fill_styles(outline(shape).fill_styles)[0];
        EXPECT_EQ(f.type, LUMO_FILL_REPEATING_BITMAP_HARD);
        EXPECT_EQ(f.bitmap != nullptr, c.has_bitmap);
        if (c.has_bitmap) {
            // The fill points at the dictionary's own entry rather than at a copy.
            EXPECT_EQ((const CharacterDef *)(const void *)f.bitmap, lumo_dictionary_lookup(player, 5, LUMO_KIND_BITMAP));
        }
        EXPECT_FLOAT_EQ(f.matrices[0][0], 1.0f);
        EXPECT_FLOAT_EQ(f.matrices[0][3], 1.0f);
    }
}

// ---- corrupt shapes ----

TEST_F(ShapeTest, CorruptShapesFailTheDecodeWithOneReportAndLeaveTheDictionary) {
    // An unknown fill type in the second of two shapes.
    Shape bad;
    Fill unknown = Fill::solid({0, 0, 0});
    // The report prints the type in decimal, so 0x20 shows up as 32.
    unknown.type = 0x20;
    bad.fills = {Fill::solid({0, 0, 0}), unknown};
    bad.rectangle(0, 0, 20, 20, 1);
    Movie movie;
    // The first shape is valid and already decoded when the second fails; the load is still
    // refused as a whole.
    movie.add(shape_tag(1, Shape(), 3).tag()).add(shape_tag(3, bad, 4).tag());
    EXPECT_EQ(create(movie), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{"406 Lumo Error: Parsing SWF file; corrupt? (unknown fill style 32)"}));

    // A style count that the tag cannot hold: reported as the tag's length at once.
    log->clear();
    BitWriter body;
    body.u16(1);
    Rect::twips(0, 0, 20, 20).write(body);
    // The count promises 60000 fills and the body ends right after it. The report names tag 32,
    // DefineShape3, and not a fill that could not be read.
    body.u8(255).u16(60000);
    EXPECT_EQ(create(with(Tag(tagcode::DefineShape3, body.take()))), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "406 Lumo Error: Couldn't parse SWF file (probably an internal error); tag length was "
                            "incorrect for SWF tag 32"}));

    // Trailing bytes after a shape fail the tag-length check.
    log->clear();
    Tag padded = shape_tag(2, Shape()).tag();
    // The shape itself reads without error. The single extra byte makes the bytes read differ from
    // the tag's length, and that alone refuses tag 22, DefineShape2.
    padded.body.push_back(0);
    EXPECT_EQ(create(with(padded)), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "406 Lumo Error: Couldn't parse SWF file (probably an internal error); tag length was "
                            "incorrect for SWF tag 22"}));
}

TEST_F(ShapeTest, AFailedShapeIsTakenOutOfTheDictionaryButAnEarlierOwnerOfItsIdStays) {
    Shape bad;
    Fill unknown;
    unknown.type = 0x50;
    bad.fills = {unknown};
    // These decodes run on a bare record because create() returns null on failure, which would
    // leave no dictionary to inspect.
    Lumo *record = lumo_create_record(test_malloc_allocator(), 0);
    ASSERT_NE(record, nullptr);
    record->valid = 1;
    Bytes file = with(shape_tag(3, bad, 9)).body();
    // The body after the 8-byte header decoded straight into the record; the failed shape leaves slot 9 empty.
    int32_t imports[LUMO_IMPORT_LIST_MAX], import_count = 0;
    // The macro supplies the if that the else belongs to. Its empty first branch falls through
    // with the frame open, so the decode below runs inside it, and lumo_frame_close ends it. The
    // else runs only if an error jumps out to this frame; the decoder is expected to handle its
    // own failure and return 0.
    LUMO_FRAME_TRY(record) {
    } else {
        FAIL() << "the body jumped to its frame";
    }
    int32_t decoded = lumo_decode_swf_body(record, 'F', file.data(), file.size(), nullptr, imports, &import_count);
    lumo_frame_close(record);
    EXPECT_EQ(decoded, 0);
    // The dictionary did grow to make room for id 9. The size is asserted first so that the slot
    // can be indexed at all, and then the slot must be null.
    ASSERT_GT(record->dictionary_size, 9u);
    EXPECT_EQ(record->dictionary[9], nullptr);
    lumo_destroy_record(record);

    // A shape that fails after redefining an id leaves the first definition in place.
    log->clear();
    Movie twice;
    // Both tags use id 9. The second one fails on its fill, so cleaning up after it must not clear
    // a slot that still belongs to the first.
    twice.add(shape_tag(1, Shape(), 9).tag()).add(shape_tag(3, bad, 9).tag());
    record = lumo_create_record(test_malloc_allocator(), 0);
    record->valid = 1;
    file = twice.body();
    LUMO_FRAME_TRY(record) {
    } else {
        FAIL() << "the body jumped to its frame";
    }
    decoded = lumo_decode_swf_body(record, 'F', file.data(), file.size(), nullptr, imports, &import_count);
    lumo_frame_close(record);
    EXPECT_EQ(decoded, 0);
    ASSERT_NE(record->dictionary[9], nullptr);
    EXPECT_EQ(record->dictionary[9]->kind, LUMO_KIND_SHAPE);
    EXPECT_EQ(((ShapeDef *)record->dictionary[9])->info.outline_count, 0);
    EXPECT_EQ(log->count(LUMO_ERROR_LOAD), 1u);  // the redefinition; the later fill error is not reported
    lumo_destroy_record(record);
}

// ---- morph shapes ----

namespace {

DefineMorphShape morph_tag(int version, uint16_t id = 1) {
    DefineMorphShape tag;
    tag.version = version;
    tag.id = id;
    tag.start_bounds = Rect::twips(0, 0, 400, 200);
    tag.end_bounds = Rect::twips(-200, 100, 200, 600);
    // The edge bounds are written only in version 2, and here they simply repeat the shape bounds.
    tag.start_edge_bounds = tag.start_bounds;
    tag.end_edge_bounds = tag.end_bounds;
    return tag;
}

}  // namespace

TEST_F(ShapeTest, MorphShapesReadStartAndEndStylesAndSwapTheStartFillIndices) {
    for (int version = 1; version <= 2; version++) {
        SCOPED_TRACE(version);
        DefineMorphShape tag = morph_tag(version, (uint16_t)version);
        Gradient g;
        // Each stop lists start ratio, start colour, end ratio and end colour, in the order in
        // which the file interleaves them.
        g.stops = {{10, {1, 2, 3, 4}, 20, {5, 6, 7, 8}}, {200, {9, 9, 9, 9}, 250, {8, 8, 8, 8}}};
        tag.fills = {Fill::morph_solid({10, 20, 30, 40}, {50, 60, 70, 80}),
                     Fill::linear(Matrix::scale(1, 1, 20, 40), g)};
        // A morph fill has a matrix for each end. The start translation of (20,40) twips reads as
        // (1,2) and this one, (60,80), as (3,4), so the checks below can tell the two apart.
        tag.fills[1].end_matrix = Matrix::scale(2, 2, 60, 80);
        Stroke line = Stroke::morph(20, 100, {1, 1, 1, 1}, {2, 2, 2, 2});
        line.start_cap = cap::Square;
        tag.lines = {line};
        tag.start_edges.change(StyleChange().move_to(0, 0).set_fill0(1).set_fill1(2).set_line(1)).line(400, 0);
        tag.end_edges.change(StyleChange().move_to(-200, 100).set_fill0(2)).line(0, 500);
        const ShapeDef *shape = decode(with(tag.tag()), (uint16_t)version, LUMO_KIND_MORPH_SHAPE);
        ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
        EXPECT_EQ(box(shape->bounds), (std::vector<float>{0, 0, 20, 10}));
        EXPECT_EQ(box(shape->end_bounds), (std::vector<float>{-10, 5, 10, 30}));
        // The union takes the outer value on each side: min x and max y come from the end box, min
        // y and max x from the start box.
        EXPECT_EQ(box(shape->union_bounds), (std::vector<float>{-10, 0, 20, 30}));
        ASSERT_EQ(shape->info.outline_count, 1);
        const FillStyle *fills = lumo_fill_styles(outline(shape).fill_styles);
        EXPECT_EQ(rgba(fills[0].colors[0]), (std::vector<int>{10, 20, 30, 40}));
        EXPECT_EQ(rgba(fills[0].colors[1]), (std::vector<int>{50, 60, 70, 80}));
        EXPECT_FLOAT_EQ(fills[1].matrices[0][4], 1.0f);
        EXPECT_FLOAT_EQ(fills[1].matrices[1][0], 2.0f / 20);
        EXPECT_FLOAT_EQ(fills[1].matrices[1][5], 4.0f);
        const GradientStop &stop = fills[1].gradient->stops[0];
        EXPECT_EQ(stop.ratio, 10);
        EXPECT_EQ(stop.end_ratio, 20);
        EXPECT_EQ(rgba(stop.color), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(rgba(stop.end_color), (std::vector<int>{5, 6, 7, 8}));
        const LineStyle &l = lumo_line_styles(outline(shape).line_styles)[0];
        EXPECT_FLOAT_EQ(l.width, 1.0f);
        EXPECT_FLOAT_EQ(l.end_width, 5.0f);
        EXPECT_EQ(rgba(l.fill.colors[0]), (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(rgba(l.fill.colors[1]), (std::vector<int>{2, 2, 2, 2}));
        // Version 1 morph lines have no cap fields, so the square cap set above is not in the file
        // and the reader's round default is expected.
        EXPECT_EQ(l.start_cap, version == 2 ? LUMO_CAP_SQUARE : LUMO_CAP_ROUND);
        // Start edges store FillStyle1 first; end edges keep the shape order.
        EXPECT_EQ(describe(outline(shape).vertices[1]), "2 (20,0) c(0,0) f2/1 l1");
        ASSERT_EQ(shape->end_outline_count, 1);
        // End outlines carry no style arrays of their own. Their vertices still keep the indices
        // they were written with, as the f2 below shows, so an index here must not be used to look
        // up a style in the same outline.
        EXPECT_EQ(shape->end_outlines[0].fill_styles, nullptr);
        EXPECT_EQ(shape->end_outlines[0].fill_bounds, nullptr);
        EXPECT_EQ(shape->end_outlines[0].no_line, 1);
        EXPECT_EQ(describe(shape->end_outlines[0].vertices[1]), "2 (-10,30) c(0,0) f2/0 l0");
        // This box comes from the end vertices, a vertical line from (-10,5) to (-10,30), so its
        // width is zero.
        EXPECT_EQ(box(shape->end_outlines[0].bounds), (std::vector<float>{-10, 5, -10, 30}));
    }
}

TEST_F(ShapeTest, MorphEdgesArePairedAndLinesFacingCurvesBecomeMidpointCurves) {
    DefineMorphShape tag = morph_tag(1);
    tag.fills = {Fill::morph_solid({0, 0, 0}, {0, 0, 0})};
    // Start: a line then a curve; end: a curve then a line, in two end runs (each move starts one).
    tag.start_edges.change(StyleChange().move_to(0, 0).set_fill0(1)).line(200, 0).curve(100, 0, 0, 100);
    tag.end_edges.change(StyleChange().move_to(0, 0)).curve(0, 100, 100, 0);
    // Pairing runs edge by edge across the runs: the second start edge, a curve, faces this line
    // though it lies in another run. The line from (2,2) to (2,12) gets its midpoint (2,7) as
    // control point. In the same way the start line from (0,0) to (10,0) faces a curve and gets
    // (5,0).
    tag.end_edges.change(StyleChange().move_to(40, 40)).line(0, 200);
    const ShapeDef *shape = decode(with(tag.tag()), 1, LUMO_KIND_MORPH_SHAPE);
    ASSERT_NE(shape, nullptr) << ::testing::PrintToString(errors());
    EXPECT_EQ(describe(outline(shape)), (std::vector<std::string>{
                                            "1 (0,0) c(0,0) f0/0 l0",
                                            "3 (10,0) c(5,0) f0/1 l0",
                                            "3 (15,5) c(15,0) f0/1 l0",
                                        }));
    // A shape drawn with a curve on either side of a pair has a control point on both, so the flag
    // is set for the start and the end alike.
    EXPECT_EQ(shape->info.has_curves, 1);
    ASSERT_EQ(shape->end_outline_count, 2);
    EXPECT_EQ(describe(shape->end_outlines[1].vertices[1]), "3 (2,12) c(2,7) f0/0 l0");
    EXPECT_EQ(shape->end_has_curves, 1);
}

TEST_F(ShapeTest, MorphEndEdgesMustMatchTheStartEdges) {
    struct Case {
        const char *name;
        bool ok;
        // The lambdas in the table capture nothing, which lets them convert to this plain function
        // pointer.
        void (*end)(Shape &);
    } cases[] = {
        {"equal", true, [](Shape &e) { e.move_to(0, 0).line(20, 0).line(0, 20); }},
        {"fewer", false, [](Shape &e) { e.move_to(0, 0).line(20, 0); }},
        {"one more in the last run", false, [](Shape &e) { e.move_to(0, 0).line(20, 0).line(0, 20).line(5, 5); }},
        {"a whole run more", true, [](Shape &e) { e.move_to(0, 0).line(20, 0).line(0, 20).move_to(9, 9).line(5, 5); }},
        {"new styles", false,
         [](Shape &e) {
             // The edge count matches the start edges here, so it is the style change in the end
             // edges that gets the shape refused.
             e.move_to(0, 0).line(20, 0);
             e.change(StyleChange().set_new_styles({}, {})).line(0, 20);
         }},
    };
    uint16_t id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        DefineMorphShape tag = morph_tag(2, id);
        // Two start edges are the measure for every case. Fewer end edges fail, and so does a
        // third in the run where the pairing ends, but an extra run opened by its own move after
        // all start edges are paired is accepted.
        tag.start_edges.move_to(0, 0).line(40, 0).line(0, 40);
        c.end(tag.end_edges);
        const ShapeDef *shape = decode(with(tag.tag()), id++, LUMO_KIND_MORPH_SHAPE);
        if (c.ok) {
            EXPECT_NE(shape, nullptr) << ::testing::PrintToString(errors());
        } else {
            EXPECT_EQ(player, nullptr);
            EXPECT_EQ(errors(), (std::vector<std::string>{std::string("406 ") + k_invalid_vector}));
        }
    }
}

TEST_F(ShapeTest, DefineMorphShapeIsReadWithinItsTagAndItsRestSkipped) {
    DefineMorphShape tag = morph_tag(1);
    tag.start_edges.move_to(0, 0).line(40, 0);
    tag.end_edges.move_to(0, 0).line(40, 40);
    Tag cut_tag = tag.tag();
    // Without its end edges the tag's reads stop at its end (the next tag is not read as edges): no edge
    // pairs with the start line.
    BitWriter end_edges;
    // The end edges are written a second time only to learn their length in bytes, so that the cut
    // falls exactly where they begin.
    tag.end_edges.write_records(end_edges, 3, true, 0, 0);
    Tag cut_short = cut_tag;
    cut_short.body.resize(cut_short.body.size() - end_edges.size());
    Movie movie;
    // A tag follows the shortened one so that a reader running past the end would find bytes to
    // take for edges. The expected error shows that it stopped at the boundary instead.
    movie.add(cut_short).add(set_background_color({7, 8, 9}));
    EXPECT_EQ(create(movie), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{std::string("406 ") + k_invalid_vector}));

    // Trailing bytes are skipped for version 1 and refused for version 2.
    log->clear();
    Tag padded = cut_tag;
    padded.body.insert(padded.body.end(), {1, 2, 3});
    Movie padded_movie;
    padded_movie.add(padded).add(set_background_color({7, 8, 9}));
    Lumo *p = create(padded_movie);
    ASSERT_NE(p, nullptr) << ::testing::PrintToString(errors());
    // The background colour comes from the tag after the padded one. Reading 7 shows that the
    // three extra bytes were skipped exactly and the next tag was found at its start.
    EXPECT_EQ(p->background[0], 7);
    EXPECT_NE(lumo_dictionary_lookup(p, 1, LUMO_KIND_MORPH_SHAPE), nullptr);
    DefineMorphShape second = tag;
    second.version = 2;
    Tag padded2 = second.tag();
    padded2.body.push_back(0);
    EXPECT_EQ(create(with(padded2)), nullptr);
}

// ---- the glyph form ----

namespace {

// Reads one SHAPE record list as the font decoder does: without styles, scale 1/1024.
struct GlyphRead {
    Lumo *record = nullptr;
    ShapeInfo info{};
    GlyphRead(const Shape &glyph) {
        record = lumo_create_record(test_malloc_allocator(), 0);
        record->valid = 1;
        BitWriter w;
        glyph.write_records(w, 1, false, 1, 0);
        // The bytes are a member because the stream and the context point into them during the
        // read, and the test later compares their size with consumed.
        bytes = w.take();
        SwfStream stream;
        lumo_swf_stream_init_memory(&stream, record, bytes.data(), bytes.size(), 10);
        SwfDecodeContext ctx;
        // Fields not set below stay zero or null for the reader.
        memset(&ctx, 0, sizeof ctx);
        ctx.player = record;
        ctx.stream = &stream;
        ctx.tag_code = 10;
        ctx.tag_length = (uint32_t)bytes.size();
        // The stream starts at position 0, so the end of the tag is simply the number of bytes.
        ctx.tag_end = (int64_t)bytes.size();
        ctx.body = bytes.data();
        ctx.body_end = bytes.data() + bytes.size();
        // An error that jumps out of the reader lands in the empty else, so the constructor
        // finishes either way. A test judges the outcome by info and the log.
        LUMO_FRAME_TRY(record) lumo_swf_read_shape(&ctx, &info, 1, 0, 0, 1.0f / 1024);
        else {
        }
        lumo_frame_close(record);
        consumed = lumo_swf_position(&stream);
    }
    // The object owns the record, so a test looks at info while the GlyphRead is still in scope.
    ~GlyphRead() { lumo_destroy_record(record); }
    Bytes bytes;
    int64_t consumed = 0;
};

}  // namespace

TEST_F(ShapeTest, GlyphOutlinesHaveNoStylesAndRefuseNewStyles) {
    Shape glyph;
    // Units are 1/1024 here instead of twips: the move to -1024 is -1, the line of 512 reaches
    // 0.5, and the curve's control point at (1,-1) and end at (1,-0.5) add up the same way as in a
    // shape.
    glyph.change(StyleChange().move_to(0, -1024).set_fill0(1)).line(512, 0).curve(512, 0, 0, 512);
    GlyphRead read(glyph);
    EXPECT_EQ(log->size(), 0u);
    // The reader must stop exactly at the end of the record list, with no byte left over.
    EXPECT_EQ(read.consumed, (int64_t)read.bytes.size());
    ASSERT_EQ(read.info.outline_count, 1);
    const ShapeOutline &o = read.info.outlines[0];
    EXPECT_EQ(o.fill_styles, nullptr);
    EXPECT_EQ(o.line_styles, nullptr);
    EXPECT_EQ(o.fill_bounds, nullptr);
    // FillStyle0 is stored as the second index for glyphs.
    EXPECT_EQ(describe(o), (std::vector<std::string>{"1 (0,-1) c(0,0) f0/0 l0", "2 (0.5,-1) c(0,0) f0/1 l0",
                                                      "3 (1,-0.5) c(1,-1) f0/1 l0"}));
    EXPECT_EQ(box(o.bounds), (std::vector<float>{0, -1, 1, -0.5f}));
    float bounds[4];
    // With a single outline the combined box equals that outline's box, control point included.
    ASSERT_TRUE(lumo_shape_info_bounds(&read.info, bounds));
    EXPECT_EQ(box(bounds), (std::vector<float>{0, -1, 1, -0.5f}));

    Shape bad;
    bad.move_to(0, 0).line(10, 10);
    // One complete outline precedes the refused record. The checks below want it gone as well: a
    // failed glyph leaves a count of zero and a null pointer, not a partial result.
    bad.change(StyleChange().set_new_styles({}, {})).line(10, 0);
    GlyphRead refused(bad);
    EXPECT_EQ(refused.info.outline_count, 0);
    EXPECT_EQ(refused.info.outlines, nullptr);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->last().text, k_invalid_vector);
}
