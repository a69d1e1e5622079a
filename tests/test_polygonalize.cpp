// Curve flattening and windings: loops per fill style from the two sides of every edge, reversal of the
// fill-style-1 side, merging of chains that meet, curve subdivision to the tolerance (with its depth cap),
// morph interpolation (with end outlines that run short) and the fill-style limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh_support.h"

using namespace mesh;

namespace {

struct Polygonalize : MeshTest {
    std::vector<FillMesh> out;
    // Flattens the path into fill_count records; the loops are freed at the end of the test.
    int32_t run(Path &path, int32_t fill_count, float tolerance = 0.25f, float ratio = 0.0f,
                const ShapeOutline *end = nullptr, int32_t end_count = 0) {
        for (FillMesh &m : out) lumo_free_fill_outlines(player, &m);
        out.assign((size_t)LUMO_MAX(fill_count, 1), FillMesh());
        memset(out.data(), 0, out.size() * sizeof(FillMesh));
        ShapeOutline o = path.outline();
        return lumo_polygonalize(player, &o, tolerance, out.data(), ratio, end, end_count, fill_count);
    }
    std::vector<FillPoint> loop(int32_t style, int32_t index = 0) {
        const FillMesh &m = out[(size_t)style - 1];
        if (index >= m.outline_count) return {};
        return outline_points(m.outlines[index]);
    }
    void TearDown() override {
        for (FillMesh &m : out) lumo_free_fill_outlines(player, &m);
        EXPECT_EQ(blocks(LUMO_MEM_GR_TRIANGULATE_OUTLINE), 0u) << "every winding array is freed";
        MeshTest::TearDown();
    }
};

std::vector<FillPoint> pts(std::initializer_list<FillPoint> p) { return std::vector<FillPoint>(p); }

bool same(const std::vector<FillPoint> &a, const std::vector<FillPoint> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

const std::vector<FillPoint> k_square = pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}});

TEST_F(Polygonalize, SquareGivesOneClosedLoopAndTheOtherSideReversesIt) {
    Path a;
    a.polygon(k_square, 1, 0);
    ASSERT_EQ(run(a, 1), 1);
    ASSERT_EQ(out[0].outline_count, 1);
    EXPECT_TRUE(same(loop(1), pts({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})));

    Path b;
    b.polygon(k_square, 0, 1);
    ASSERT_EQ(run(b, 1), 1);
    ASSERT_EQ(out[0].outline_count, 1);
    EXPECT_TRUE(same(loop(1), pts({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}})));
}

TEST_F(Polygonalize, EdgesWithTheSameStyleOnBothSidesAddNothing) {
    struct Case {
        const char *what;
        uint16_t f0, f1;
    } cases[] = {{"no fill on either side", 0, 0}, {"fill 1 on both sides", 1, 1}, {"fill 2 on both sides", 2, 2}};
    for (const Case &c : cases) {
        Path p;
        p.polygon(k_square, c.f0, c.f1);
        ASSERT_EQ(run(p, 2), 1) << c.what;
        for (const FillMesh &m : out) {
            EXPECT_EQ(m.outline_count, 0) << c.what;
            EXPECT_EQ(m.outlines, nullptr) << c.what;
        }
    }
}

TEST_F(Polygonalize, AnEdgeBetweenTwoFillsBoundsBoth) {
    // Two squares side by side sharing the edge x = 10: left fill 1, right fill 2.
    Path p;
    p.move(0, 0).line(10, 0, 1, 0).line(10, 10, 1, 2).line(0, 10, 1, 0).line(0, 0, 1, 0);
    p.move(10, 0).line(20, 0, 2, 0).line(20, 10, 2, 0).line(10, 10, 2, 0);
    ASSERT_EQ(run(p, 2), 1);
    ASSERT_EQ(out[0].outline_count, 1);
    ASSERT_EQ(out[1].outline_count, 1);
    EXPECT_NEAR(std::fabs(area2(loop(1))), 200.0, 1e-9);
    EXPECT_NEAR(std::fabs(area2(loop(2))), 200.0, 1e-9);
    // The shared edge runs in opposite directions in the two loops, so both loops wind the same way.
    EXPECT_GT(area2(loop(1)) * area2(loop(2)), 0.0);
}

TEST_F(Polygonalize, ZeroLengthEdgesAddNoPoint) {
    Path p;
    p.move(0, 0).line(0, 0).line(10, 0).line(10, 0).line(10, 10).line(0, 0);
    ASSERT_EQ(run(p, 1), 1);
    EXPECT_TRUE(same(loop(1), pts({{0, 0}, {10, 0}, {10, 10}, {0, 0}})));
    // As the only edge it leaves the start point alone.
    Path q;
    q.move(5, 5).line(5, 5);
    ASSERT_EQ(run(q, 1), 1);
    ASSERT_EQ(out[0].outline_count, 1);
    EXPECT_TRUE(same(loop(1), pts({{5, 5}})));
}

TEST_F(Polygonalize, ChainsOfOneStyleFromDifferentSubpathsAreMerged) {
    // The square's four edges come in two subpaths in the wrong order; they meet end to start.
    Path p;
    p.move(10, 10).line(0, 10).line(0, 0);
    p.move(0, 0).line(10, 0).line(10, 10);
    ASSERT_EQ(run(p, 1), 1);
    ASSERT_EQ(out[0].outline_count, 1);
    std::vector<FillPoint> l = loop(1);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l.front().x, l.back().x);
    EXPECT_EQ(l.front().y, l.back().y);
    EXPECT_NEAR(std::fabs(area2(l)), 200.0, 1e-9);
}

TEST_F(Polygonalize, CurvesAreFlattenedToTheTolerance) {
    // A control point on the chord's midpoint is straight already: one piece.
    Path straight;
    straight.move(0, 0).curve(5, 0, 10, 0).line(10, 10).line(0, 0);
    ASSERT_EQ(run(straight, 1), 1);
    EXPECT_TRUE(same(loop(1), pts({{0, 0}, {10, 0}, {10, 10}, {0, 0}})));

    // A bulging curve: smaller tolerances never give fewer points, every point lies on the curve, and the
    // chords stay within the tolerance of it.
    size_t previous = 0;
    for (float tolerance : {8.0f, 2.0f, 1.0f, 0.25f, 0.05f, 0.01f}) {
        Path p;
        p.move(0, 0).curve(50, 100, 100, 0).line(0, 0);
        ASSERT_EQ(run(p, 1, tolerance), 1);
        std::vector<FillPoint> l = loop(1);
        EXPECT_GE(l.size(), previous) << tolerance;
        previous = l.size();
        EXPECT_EQ(l[l.size() - 2].x, 100.0f) << "the curve ends on its end point";
        for (size_t i = 1; i + 1 < l.size(); i++) {
            // x = 100 t, y = 100 t (1 - t) * 2 on this curve.
            double t = l[i].x / 100.0;
            EXPECT_NEAR(l[i].y, 200.0 * t * (1 - t), 1e-3) << tolerance;
            double tm = (l[i - 1].x + l[i].x) / 200.0;
            double chord_y = (l[i - 1].y + l[i].y) / 2.0;
            EXPECT_LE(std::fabs(200.0 * tm * (1 - tm) - chord_y), tolerance * 1.5 + 1e-3) << tolerance;
        }
    }
    EXPECT_GT(previous, 20u);
}

TEST_F(Polygonalize, SubdivisionStopsAtSixteenLevelsAndKeepsTheEndPoint) {
    // A tolerance far below float resolution at this size: the work is capped and the last piece is the
    // chord to the end point.
    Path p;
    p.move(0, 0).curve(5e6f, 1e7f, 1e7f, 0).line(0, 0);
    ASSERT_EQ(run(p, 1, 1e-9f), 1);
    std::vector<FillPoint> l = loop(1);
    EXPECT_LE(l.size(), (size_t)(1 << LUMO_FLATTEN_MAX_DEPTH) + 2);
    EXPECT_GT(l.size(), (size_t)1000);
    EXPECT_EQ(l[l.size() - 2].x, 1e7f);
    EXPECT_EQ(l[l.size() - 2].y, 0.0f);
}

TEST_F(Polygonalize, MorphRatiosInterpolateEveryPoint) {
    Path start;
    start.polygon(k_square);
    start.v[2].type = LUMO_PATH_CURVE;  // (10, 10) reached by a curve through (10, 5)
    start.v[2].cx = 10;
    start.v[2].cy = 5;
    Path end;
    end.polygon(pts({{100, 100}, {140, 100}, {140, 140}, {100, 140}}));
    end.v[2].type = LUMO_PATH_CURVE;
    end.v[2].cx = 140;
    end.v[2].cy = 120;
    ShapeOutline end_outline = end.outline();
    struct Case {
        float ratio;
        float x0, x1;
    } cases[] = {{0.0f, 0, 10}, {0.5f, 50, 75}, {1.0f, 100, 140}, {-2.0f, 0, 10}, {NAN, 0, 10}};
    for (const Case &c : cases) {
        ASSERT_EQ(run(start, 1, 0.25f, c.ratio, &end_outline, 1), 1) << c.ratio;
        std::vector<FillPoint> l = loop(1);
        ASSERT_EQ(l.size(), 5u) << c.ratio;
        EXPECT_FLOAT_EQ(l[0].x, c.x0) << c.ratio;
        EXPECT_FLOAT_EQ(l[1].x, c.x1) << c.ratio;
        EXPECT_FLOAT_EQ(l[2].x, c.x1) << "the control point is interpolated too (straight curves)";
        EXPECT_FLOAT_EQ(l[2].y, c.x1 - c.x0 + c.x0) << c.ratio;
    }
}

TEST_F(Polygonalize, MorphEndOutlinesThatRunShortStopAtTheirLastRecord) {
    Path start;
    start.polygon(k_square);
    start.polygon(pts({{20, 0}, {30, 0}, {30, 10}, {20, 10}}));
    // Only the first subpath has end partners, in a record of a single move and one of two vertices.
    Path a, b;
    a.move(100, 100);
    b.move(100, 100).line(110, 100);
    ShapeOutline ends[2] = {a.outline(), b.outline()};
    ASSERT_EQ(run(start, 1, 0.25f, 1.0f, ends, 2), 1);
    ASSERT_GE(out[0].outline_count, 1);
    // Every point past the last end vertex takes that vertex: finite and equal to it.
    for (int32_t i = 0; i < out[0].outline_count; i++)
        for (FillPoint p : outline_points(out[0].outlines[i])) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_TRUE(p.x >= 100 && p.x <= 110 && p.y == 100);
        }
}

TEST_F(Polygonalize, FillIndicesPastTheStylesFillNothing) {
    Path p;
    p.polygon(k_square, 3, 0);
    ASSERT_EQ(run(p, 2), 1);
    EXPECT_EQ(out[0].outline_count, 0);
    EXPECT_EQ(out[1].outline_count, 0);
}

// A group of fill styles takes the edges of its own styles only, numbered from the group's first; the
// others count as unfilled, so an edge between a style inside and one outside bounds the inside one.
TEST_F(Polygonalize, AGroupOfFillStylesTakesOnlyItsOwnEdges) {
    Path p;
    p.move(0, 0).line(10, 0, 1, 0).line(10, 10, 1, 2).line(0, 10, 1, 0).line(0, 0, 1, 0);
    p.move(10, 0).line(20, 0, 2, 0).line(20, 10, 2, 0).line(10, 10, 2, 0);
    p.polygon(k_square, 3, 0);
    struct Case {
        int32_t first, count;
        std::vector<int32_t> outlines;  // per record of the group
    } cases[] = {{0, 3, {1, 1, 1}}, {1, 1, {1}}, {1, 2, {1, 1}}, {2, 1, {1}}, {3, 1, {0}}};
    for (const Case &c : cases) {
        for (FillMesh &m : out) lumo_free_fill_outlines(player, &m);
        out.assign(3, FillMesh());
        memset(out.data(), 0, out.size() * sizeof(FillMesh));
        ShapeOutline o = p.outline();
        ASSERT_EQ(lumo_polygonalize_fills(player, &o, 0.25f, out.data(), 0.0f, nullptr, 0, c.first, c.count), 1);
        for (int32_t i = 0; i < c.count; i++) EXPECT_EQ(out[(size_t)i].outline_count, c.outlines[(size_t)i]) << c.first;
        if (c.first == 1) EXPECT_NEAR(std::fabs(area2(loop(1))), 200.0, 1e-9) << "the right square, fill 2";
    }
}

TEST_F(Polygonalize, FiveThousandFillStylesAreRefused) {
    Path p;
    p.polygon(k_square, 4999, 0);
    ASSERT_EQ(run(p, 4999), 1);
    EXPECT_EQ(out[4998].outline_count, 1);
    for (int i = 0; i < 4998; i++) ASSERT_EQ(out[(size_t)i].outline_count, 0);

    std::vector<FillMesh> untouched(5000);
    memset(untouched.data(), 0x5A, untouched.size() * sizeof(FillMesh));
    ShapeOutline o = p.outline();
    EXPECT_EQ(lumo_polygonalize(player, &o, 0.25f, untouched.data(), 0.0f, nullptr, 0, 5000), 0);
    EXPECT_EQ(untouched[0].outline_count, 0x5A5A5A5A) << "nothing is written";
}

}  // namespace
