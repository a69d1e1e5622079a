// Ear-clipping triangulation: orientation codes, holes found and bridged, degenerate input (spikes,
// repeated and collinear points, touching holes), the point limits, proper segment crossings, and
// property checks over random simple polygons and polygons with holes (every triangle inside, areas
// summing to the polygon's, no index out of range).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "fake_profiler.h"
#include "mesh_support.h"

using namespace mesh;

namespace {

using Loop = std::vector<FillPoint>;

struct Triangulate : MeshTest {
    // Loops handed to the triangulator (it may replace and reorder their arrays).
    std::vector<FillOutline> outlines;
    FillPoint *vertices = nullptr;
    uint16_t *indices = nullptr;
    uint32_t index_count = 0, vertex_count = 0;
    FillBodyRange *ranges = nullptr;
    uint32_t range_count = 0;
    bool with_ranges = true;  // the drawing's call; false for a caller that takes one index range only
    int32_t result = 0;

    void set(const std::vector<Loop> &loops) {
        release();
        for (const Loop &l : loops) {
            FillOutline o;
            o.count = (int32_t)l.size();
            o.points = (FillPoint *)lumo_transient_alloc(player, l.size() * sizeof(FillPoint) + 8,
                                                         LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
            memcpy(o.points, l.data(), l.size() * sizeof(FillPoint));
            o.hole = 0;
            o.extra = o.count;
            outlines.push_back(o);
        }
    }
    int32_t run(const std::vector<Loop> &loops, float near_distance = 0.05f) {
        set(loops);
        result = lumo_triangulate(player, outlines.data(), (int32_t)outlines.size(), &vertices, &indices,
                                  &index_count, &vertex_count, near_distance, with_ranges ? &ranges : nullptr,
                                  with_ranges ? &range_count : nullptr);
        return result;
    }
    void release() {
        for (FillOutline &o : outlines) lumo_transient_free(player, o.points);
        outlines.clear();
        lumo_transient_free(player, vertices);
        lumo_transient_free(player, indices);
        lumo_transient_free(player, ranges);
        vertices = nullptr;
        indices = nullptr;
        ranges = nullptr;
        index_count = vertex_count = range_count = 0;
    }
    void TearDown() override {
        release();
        EXPECT_EQ(blocks(LUMO_MEM_GR_TRIANGULATE_VERTS), 0u);
        EXPECT_EQ(blocks(LUMO_MEM_GR_TRIANGULATE_POINTS), 0u);
        EXPECT_EQ(blocks(LUMO_MEM_GR_TRIANGULATE_WINDING), 0u);
        MeshTest::TearDown();
    }
    double mesh_area() const {
        double sum = 0;
        for (uint32_t i = 0; i + 2 < index_count; i += 3) sum += triangle_area(vertex(i), vertex(i + 1), vertex(i + 2));
        return sum;
    }
    // The vertex of index i, through its range when the mesh has several.
    FillPoint vertex(uint32_t i) const {
        uint32_t base = 0;
        for (uint32_t r = 0; r < range_count; r++)
            if (i >= ranges[r].first_index && i < ranges[r].first_index + ranges[r].index_count) base = ranges[r].first_vertex;
        return vertices[base + indices[i]];
    }
    // Every index in range, every proper triangle's middle inside the loops (even-odd), and the areas
    // summing to the loops' even-odd area.
    void expect_valid(const std::vector<Loop> &loops, double expected_area, const char *what) {
        ASSERT_EQ(index_count % 3, 0u) << what;
        for (uint32_t i = 0; i < index_count; i++) ASSERT_LT(indices[i], vertex_count) << what;
        for (uint32_t i = 0; i + 2 < index_count; i += 3) {
            FillPoint a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
            double area = triangle_area(a, b, c);
            if (area < 1e-6 * (expected_area + 1)) continue;  // slivers of spikes and bridges
            double cx = ((double)a.x + b.x + c.x) / 3, cy = ((double)a.y + b.y + c.y) / 3;
            EXPECT_TRUE(inside_loops(loops, cx, cy)) << what << ": triangle " << i / 3 << " at " << cx << "," << cy;
        }
        EXPECT_NEAR(mesh_area(), expected_area, 1e-4 * expected_area + 1e-6) << what;
    }
};

Loop square(float x, float y, float size, bool clockwise = false) {
    Loop l = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (clockwise) std::reverse(l.begin(), l.end());
    return l;
}

TEST_F(Triangulate, SquareGivesTwoTrianglesEitherWayRound) {
    EXPECT_EQ(run({square(0, 0, 10)}), -1);
    EXPECT_EQ(vertex_count, 4u);
    EXPECT_EQ(index_count, 6u);
    expect_valid({square(0, 0, 10)}, 100, "counter-clockwise");

    EXPECT_EQ(run({square(0, 0, 10, true)}), 1);
    EXPECT_EQ(index_count, 6u);
    expect_valid({square(0, 0, 10)}, 100, "clockwise");

    // A closing point that repeats the first changes nothing.
    Loop closed = square(0, 0, 10);
    closed.push_back(closed[0]);
    EXPECT_EQ(run({closed}), -1);
    EXPECT_EQ(vertex_count, 4u);
    EXPECT_EQ(index_count, 6u);

    // Every proper ear is listed the same way round whatever the input's orientation.
    for (bool clockwise : {false, true}) {
        run({square(0, 0, 10, clockwise)});
        for (uint32_t i = 0; i < index_count; i += 3) {
            FillPoint a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
            EXPECT_GE((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y), 0.0f);
        }
    }
    EXPECT_EQ(lumo_outlines_orientation(nullptr, 0), 1);
}

TEST_F(Triangulate, SmallOutlines) {
    EXPECT_EQ(run({{{0, 0}, {4, 0}, {0, 3}}}), -1);
    EXPECT_EQ(index_count, 3u);
    EXPECT_EQ(run({{{0, 0}, {4, 0}}}), 1);
    EXPECT_EQ(index_count, 0u);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(index_count, 0u);
}

TEST_F(Triangulate, SquareWithAHoleIsOnePolygonOfTenPoints) {
    std::vector<Loop> loops = {square(0, 0, 30), square(10, 10, 10, true)};
    EXPECT_EQ(run(loops), -1);
    EXPECT_EQ(vertex_count, 10u) << "4 + 4 + two bridge duplicates";
    EXPECT_EQ(index_count, 24u);
    expect_valid(loops, 900 - 100, "hole");
    int holes = 0;
    for (const FillOutline &o : outlines) holes += o.hole;
    EXPECT_EQ(holes, 1);
}

TEST_F(Triangulate, HolesSideBySideAndHolesWithNothingAround) {
    std::vector<Loop> two = {square(0, 0, 50), square(10, 10, 10, true), square(30, 10, 10, true)};
    run(two);
    EXPECT_EQ(vertex_count, 4u + 2 * (4 + 2));
    expect_valid(two, 2500 - 200, "two holes");

    // A hole with no outline to its left is drawn as an outline of its own.
    std::vector<Loop> lone = {square(0, 0, 10), square(100, 0, 10, true)};
    run(lone);
    EXPECT_EQ(vertex_count, 8u);
    EXPECT_EQ(index_count, 12u);
    EXPECT_EQ(mesh_area(), 200.0);

    // Holes touching each other at a corner, and a hole touching the outline from inside.
    std::vector<Loop> touching = {square(0, 0, 40), square(10, 10, 10, true), square(20, 20, 10, true)};
    run(touching);
    expect_valid(touching, 1600 - 200, "holes touching at a corner");
    // A chain of holes, each touching the next at a corner: the ring passes some points three times.
    for (int n = 3; n <= 6; n++) {
        std::vector<Loop> chain = {square(0, 0, 100)};
        for (int k = 0; k < n; k++) chain.push_back(square(10.0f + 12 * k, 10.0f + 12 * k, 12, true));
        run(chain);
        expect_valid(chain, 10000 - 144.0 * n, "a chain of touching holes");
    }
    std::vector<Loop> at_edge = {square(0, 0, 40), {{0, 10}, {10, 20}, {10, 10}}};
    run(at_edge);
    expect_valid(at_edge, 1600 - 50, "hole touching the outline");
}

TEST_F(Triangulate, DegenerateInputStillTriangulates) {
    struct Case {
        const char *what;
        Loop loop;
        double area;
    } cases[] = {
        {"spike", {{0, 0}, {10, 0}, {10, 10}, {15, 10}, {10, 10}, {0, 10}}, 100},
        {"repeated points", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 10}}, 100},
        {"collinear run", {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}, 100},
        {"all collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0},
        {"all one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, -1},
    };
    for (const Case &c : cases) {
        run({c.loop});
        for (uint32_t i = 0; i < index_count; i++) ASSERT_LT(indices[i], vertex_count) << c.what;
        if (c.area >= 0) expect_valid({c.loop}, c.area, c.what);
    }
    // Not-a-number and infinite points are clipped without a crash.
    run({{{0, 0}, {NAN, 0}, {10, 10}, {INFINITY, 5}, {0, 10}}});
    for (uint32_t i = 0; i < index_count; i++) ASSERT_LT(indices[i], vertex_count);
}

// A circle of n points (the first repeated at the end), far larger than a pixel.
Loop circle(int n) {
    Loop loop;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n;
        loop.push_back({(float)(1e6 * std::cos(a)), (float)(1e6 * std::sin(a))});
    }
    loop.push_back(loop[0]);
    return loop;
}

TEST_F(Triangulate, PointLimits) {
    // 65,536 points in all: two index ranges of whole polygons, each reached by 16-bit indices counted from
    // its first vertex.
    std::vector<Loop> loops;
    for (int k = 0; k < 16384; k++) loops.push_back(square((float)(k % 128) * 20, (float)(k / 128) * 20, 10));
    EXPECT_EQ(run(loops), -1);
    EXPECT_EQ(log->size(), 0u);
    EXPECT_EQ(vertex_count, 65536u);
    EXPECT_EQ(index_count, 16384u * 2 * 3);
    ASSERT_EQ(range_count, 2u);
    ASSERT_NE(ranges, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ranges[0].first_vertex, ranges[0].vertex_count, ranges[0].first_index,
                                     ranges[0].index_count}),
              (std::vector<uint32_t>{0, 65532, 0, 16383 * 6}));
    EXPECT_EQ((std::vector<uint32_t>{ranges[1].first_vertex, ranges[1].vertex_count, ranges[1].first_index,
                                     ranges[1].index_count}),
              (std::vector<uint32_t>{65532, 4, 16383 * 6, 6}));
    for (uint32_t r = 0; r < range_count; r++)
        for (uint32_t i = ranges[r].first_index; i < ranges[r].first_index + ranges[r].index_count; i++)
            ASSERT_LT(indices[i], ranges[r].vertex_count);
    EXPECT_NEAR(mesh_area(), 16384 * 100.0, 1e-3);

    // A caller that takes one range only: warning 104 and nothing else.
    with_ranges = false;
    EXPECT_EQ(run(loops), -1);
    EXPECT_EQ(log->count(LUMO_WARNING_BUFFER), 1u);
    EXPECT_EQ(log->last().text, "Lumo Warning: Polygon had too many vertices (limit 65535)");
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(vertex_count + index_count, 0u);

    // 65,535 are triangulated in one range either way: the last loop a triangle.
    loops.back() = {{0, 3000}, {10, 3000}, {0, 3010}};
    for (bool ranged : {false, true}) {
        with_ranges = ranged;
        log->clear();
        EXPECT_EQ(run(loops), -1);
        EXPECT_EQ(log->size(), 0u);
        EXPECT_EQ(vertex_count, 65535u);
        EXPECT_EQ(index_count, (16383u * 2 + 1) * 3);
        EXPECT_EQ(ranges, nullptr);
        for (uint32_t i = 0; i < index_count; i++) ASSERT_LT(indices[i], vertex_count);
    }

    // One polygon is clipped up to 65,535 points (after its closing duplicate); one of 65,536 fails the
    // call with warning 104 and empty outputs.
    with_ranges = true;
    for (int n : {32767, 65535}) {
        log->clear();
        EXPECT_EQ(run({circle(n)}), -1) << n;
        EXPECT_EQ(log->size(), 0u);
        EXPECT_EQ(index_count, (uint32_t)(n - 2) * 3) << n;
        for (uint32_t i = 0; i < index_count; i++) ASSERT_LT(indices[i], vertex_count);
    }
    log->clear();
    EXPECT_EQ(run({square(-5000, 0, 10), circle(65536)}), 0);
    EXPECT_EQ(log->count(LUMO_WARNING_BUFFER), 1u);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(vertex_count + index_count, 0u);
}

TEST_F(Triangulate, SegmentsCrossOnlyProperly) {
    struct Case {
        const char *what;
        FillPoint p, q, a, b;
        int32_t cross;
    } cases[] = {
        {"an X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1},
        {"the other way round", {10, 10}, {0, 0}, {10, 0}, {0, 10}, 1},
        {"apart", {0, 0}, {1, 1}, {5, 0}, {6, 1}, 0},
        {"a shared end point", {0, 0}, {10, 10}, {10, 10}, {20, 0}, 0},
        {"touching at a middle", {0, 0}, {10, 0}, {5, 0}, {5, 10}, 0},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 0},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(lumo_segments_cross(c.p, c.q, c.a, c.b), c.cross) << c.what;
}

TEST_F(Triangulate, ProfilerZonesWithTheirCountsAndDetailPhases) {
    std::vector<Loop> loops = {square(0, 0, 30), square(10, 10, 10, true)};
    for (int32_t level : {0, 1}) {
        FakeProfiler profiler;
        LumoUseProflux(profiler.table(), level);
        run(loops);
        LumoUseProflux(nullptr, 0);
        std::vector<std::string> entered;
        for (const FakeProfilerCall &c : profiler.calls_of(20))
            entered.push_back(c.formatted.empty() ? c.name : c.formatted);
        std::vector<std::string> expected = {"(lumo/render)lumo_triangulate (2 windings 8 vertices)"};
        if (level == 1)
            for (const char *phase : {"find-facing", "find-holes", "invert-holes", "make-triangles"})
                expected.push_back(std::string("(lumo/render/triangulate)") + phase);
        EXPECT_EQ(entered, expected) << "level " << level;
        EXPECT_EQ(profiler.count(21), expected.size()) << "every zone is left";
    }
}

// ---- properties over random polygons ----

// A star-shaped polygon around (cx, cy): simple by construction.
Loop random_star(std::mt19937 &rng, int n, float cx, float cy, float r0, float r1) {
    std::uniform_real_distribution<float> radius(r0, r1), jitter(0.0f, 0.9f);
    Loop l;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * (i + jitter(rng)) / n;
        float r = radius(rng);
        l.push_back({cx + r * (float)std::cos(a), cy + r * (float)std::sin(a)});
    }
    return l;
}

double even_odd_area(const std::vector<Loop> &loops) {
    double area = std::fabs(area2(loops[0])) / 2;
    for (size_t i = 1; i < loops.size(); i++) area -= std::fabs(area2(loops[i])) / 2;
    return area;
}

TEST_F(Triangulate, RandomSimplePolygons) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; round++) {
        int n = 3 + (int)(rng() % 200);
        Loop l = random_star(rng, n, 0, 0, 10, 100);
        if (round % 2) std::reverse(l.begin(), l.end());
        run({l});
        EXPECT_EQ(index_count, (uint32_t)(n - 2) * 3) << round;
        expect_valid({l}, std::fabs(area2(l)) / 2, "random star");
    }
}

TEST_F(Triangulate, RandomPolygonsWithHoles) {
    std::mt19937 rng(99);
    for (int round = 0; round < 100; round++) {
        std::vector<Loop> loops = {random_star(rng, 20 + (int)(rng() % 60), 0, 0, 200, 300)};
        // Holes on a ring well inside the outline, apart from each other.
        int holes = 1 + (int)(rng() % 5);
        for (int h = 0; h < holes; h++) {
            double a = 2 * M_PI * h / holes;
            Loop hole = random_star(rng, 3 + (int)(rng() % 12), (float)(100 * std::cos(a)), (float)(100 * std::sin(a)),
                                    5, 25);
            if (area2(hole) > 0) std::reverse(hole.begin(), hole.end());
            loops.push_back(hole);
        }
        if (area2(loops[0]) < 0) std::reverse(loops[0].begin(), loops[0].end());
        run(loops);
        expect_valid(loops, even_odd_area(loops), "outline with holes");
    }
}

// A star of 5,000 points with one spike far out (between its points 624 and 625, whatever their jitter):
// the spike stretches the even grid, crowding the star's reflex points into one cell, so the grid is
// ranked; and ears along the spike are long and thin.
Loop spiked_star(std::mt19937 &rng) {
    Loop l = random_star(rng, 5000, 0, 0, 50, 100);
    double a = 2 * M_PI * 624.95 / 5000;
    l.insert(l.begin() + 625, FillPoint{(float)(1e6 * std::cos(a)), (float)(1e6 * std::sin(a))});
    return l;
}

TEST_F(Triangulate, LargeCrowdedPolygonsWithLongThinEars) {
    std::mt19937 rng(31);
    for (int round = 0; round < 3; round++) {
        Loop l = spiked_star(rng);
        if (round == 1) std::reverse(l.begin(), l.end());
        run({l});
        EXPECT_EQ(index_count, (uint32_t)(l.size() - 2) * 3) << round;
        expect_valid({l}, std::fabs(area2(l)) / 2, "a spiked star");
    }
}

TEST_F(Triangulate, RandomDegeneratePolygons) {
    std::mt19937 rng(7);
    for (int round = 0; round < 100; round++) {
        Loop base = random_star(rng, 10 + (int)(rng() % 40), 0, 0, 50, 100);
        Loop l;
        for (size_t i = 0; i < base.size(); i++) {
            FillPoint p = base[i], q = base[(i + 1) % base.size()];
            l.push_back(p);
            switch (rng() % 4) {
            case 0: l.push_back(p); break;  // duplicate
            case 1:  // collinear run
                for (int k = 1; k < 4; k++) l.push_back({p.x + (q.x - p.x) * k / 4, p.y + (q.y - p.y) * k / 4});
                break;
            default: break;
            }
        }
        run({l});
        expect_valid({l}, std::fabs(area2(l)) / 2, "duplicates and collinear runs");
    }
}

}  // namespace

// The ear tests' SSE2 form and the portable one, and thin ears testing each row's own cells or their whole
// box: the same triangles, index for index, over polygons that fill grid cells with many reflex points,
// holes bridged in (points that recur), duplicates and collinear runs, points on a small lattice (no
// proper ear anywhere), and a large star crowded by a spike far out (a ranked grid, long thin ears).
TEST_F(Triangulate, PortableAndSimdFormsGiveTheSameTriangles) {
    std::mt19937 rng(2027);
    std::vector<std::vector<Loop>> cases;
    for (int n : {5, 12, 100, 3000}) cases.push_back({random_star(rng, n, 0, 0, 10, 1000)});
    for (int k = 0; k < 4; k++) {
        std::vector<Loop> loops = {random_star(rng, 40 + k * 30, 0, 0, 200, 300)};
        for (int h = 0; h < 1 + k; h++) {
            double a = 2 * M_PI * h / (1 + k);
            Loop hole = random_star(rng, 6 + k, (float)(100 * std::cos(a)), (float)(100 * std::sin(a)), 5, 25);
            if (area2(hole) > 0) std::reverse(hole.begin(), hole.end());
            loops.push_back(hole);
        }
        if (area2(loops[0]) < 0) std::reverse(loops[0].begin(), loops[0].end());
        cases.push_back(loops);
    }
    Loop rough;
    for (const FillPoint &p : random_star(rng, 300, 0, 0, 50, 100)) {
        rough.push_back(p);
        if (rng() % 3 == 0) rough.push_back(p);
        if (rng() % 5 == 0) rough.push_back({p.x * 0.5f, p.y * 0.5f}), rough.push_back(p);
    }
    cases.push_back({rough});
    Loop lattice;
    for (int i = 0; i < 400; i++) lattice.push_back({(float)(rng() % 4), (float)(rng() % 4)});
    cases.push_back({lattice});
    cases.push_back({spiked_star(rng)});

    // The same again with thin ears testing every cell of their box instead of each row's own.
    int32_t saved = lumo_triangulate_simd, saved_rows = lumo_triangulate_rows;
    for (size_t i = 0; i < cases.size(); i++) {
        std::vector<FillPoint> points[3];
        std::vector<uint16_t> triangles[3];
        for (int32_t form = 0; form < 3; form++) {
            lumo_triangulate_simd = form == 1;
            lumo_triangulate_rows = form != 2;
            run(cases[i]);
            points[form].assign(vertices, vertices + vertex_count);
            triangles[form].assign(indices, indices + index_count);
        }
        lumo_triangulate_simd = saved;
        lumo_triangulate_rows = saved_rows;
        ASSERT_FALSE(triangles[0].empty()) << "case " << i;
        for (int32_t form = 1; form < 3; form++) {
            EXPECT_EQ(points[0].size(), points[form].size()) << "case " << i << " form " << form;
            EXPECT_EQ(triangles[0], triangles[form]) << "case " << i << " form " << form;
        }
    }
}

// Rings where the search finds no ear for many steps (no proper ear on a lattice, a ring the wrong way
// round behind a point that is not a number, collinear runs and duplicates, a spiral with few ears):
// searching only the watched entries of a settled ring gives the same triangles as searching the whole
// ring every time.
TEST_F(Triangulate, WatchedSearchGivesTheSameTrianglesAsTheWholeRing) {
    std::mt19937 rng(11);
    std::vector<std::vector<Loop>> cases;
    Loop lattice;
    for (int i = 0; i < 600; i++) lattice.push_back({(float)(rng() % 3), (float)(rng() % 3)});
    cases.push_back({lattice});
    for (int n : {40, 2000}) {
        Loop wrong;  // anticlockwise, its area lost to the point that is not a number
        for (int i = 0; i < n; i++)
            wrong.push_back({(float)(100 * std::cos(2 * M_PI * i / n)), (float)(100 * std::sin(2 * M_PI * i / n))});
        wrong.insert(wrong.begin() + n / 3, FillPoint{NAN, 5.0f});
        cases.push_back({wrong});
    }
    Loop notched;  // the same with notches, which are ears the wrong way round
    for (int i = 0; i < 1500; i++) {
        double r = i % 250 == 0 ? 60 : i % 375 == 7 ? 99 : 100;
        notched.push_back({(float)(r * std::cos(2 * M_PI * i / 1500)), (float)(r * std::sin(2 * M_PI * i / 1500))});
    }
    notched.insert(notched.begin() + 700, FillPoint{5.0f, NAN});
    cases.push_back({notched});
    for (int round = 0; round < 60; round++) {  // stars the wrong way round: their notches are the candidates
        Loop star = random_star(rng, 20 + round * 3, 0, 0, 30, 100);
        if (area2(star) < 0) std::reverse(star.begin(), star.end());
        star.insert(star.begin() + round % 7, FillPoint{NAN, NAN});
        cases.push_back({star});
    }
    Loop collinear;
    for (int i = 0; i < 300; i++) collinear.push_back({(float)(i % 50), (float)(i % 50) * 2.0f});
    cases.push_back({collinear});
    Loop spiral;
    for (int i = 0; i < 400; i++) {
        double a = 0.3 * i, r = 1 + i;
        spiral.push_back({(float)(r * std::cos(a)), (float)(r * std::sin(a))});
    }
    for (int i = 399; i >= 0; i--) {
        double a = 0.3 * i, r = 3 + i;
        spiral.push_back({(float)(r * std::cos(a)), (float)(r * std::sin(a))});
    }
    cases.push_back({spiral});
    Loop rough;
    for (const FillPoint &p : random_star(rng, 200, 0, 0, 50, 100)) {
        rough.push_back(p);
        if (rng() % 3 == 0) rough.push_back(p);
        if (rng() % 4 == 0) rough.push_back({p.x * 0.5f, p.y * 0.5f}), rough.push_back(p);
    }
    cases.push_back({rough});

    int32_t saved = lumo_triangulate_watch;
    for (size_t i = 0; i < cases.size(); i++) {
        std::vector<uint16_t> triangles[2];
        for (int32_t watch = 0; watch < 2; watch++) {
            lumo_triangulate_watch = watch;
            run(cases[i]);
            triangles[watch].assign(indices, indices + index_count);
        }
        lumo_triangulate_watch = saved;
        ASSERT_FALSE(triangles[0].empty()) << "case " << i;
        EXPECT_EQ(triangles[0], triangles[1]) << "case " << i;
    }
}

// A square of side 1000 with holes of eight points on a jittered lattice, each hole's centre kept.
struct HoledSquare {
    std::vector<Loop> loops;
    std::vector<FillPoint> centres;
    double pitch = 0, area = 0;
};
HoledSquare holed_square(int holes) {
    HoledSquare h;
    h.loops.push_back(square(0, 0, 1000));
    int side = (int)std::ceil(std::sqrt((double)holes));
    h.pitch = 1000.0 / (side + 1);
    double radius = 0.3 * h.pitch;
    h.area = 1e6;
    for (int k = 0; k < holes; k++) {
        FillPoint c = {(float)((k % side + 1 + 0.15 * std::sin(k * 1.7)) * h.pitch),
                       (float)((k / side + 1 + 0.15 * std::cos(k * 2.3)) * h.pitch)};
        Loop hole;
        for (int i = 7; i >= 0; i--) {
            double a = 2 * M_PI * (i + 0.25) / 8;
            hole.push_back({c.x + (float)(radius * std::cos(a)), c.y + (float)(radius * std::sin(a))});
        }
        h.area -= std::fabs(area2(hole)) / 2;
        h.loops.push_back(hole);
        h.centres.push_back(c);
    }
    return h;
}

// Holes bridged into one polygon repeat the points of their bridges; where such a point is an ear, the
// clipper must weigh the loops on either side of its other pass. Every hole stays empty however many.
TEST_F(Triangulate, EveryHoleOfAFillWithHundredsOfHolesStaysEmpty) {
    for (int holes : {300, 1500}) {
        SCOPED_TRACE(holes);
        HoledSquare h = holed_square(holes);
        EXPECT_EQ(run(h.loops), -1);
        EXPECT_EQ(log->size(), 0u);
        EXPECT_EQ(vertex_count, 4u + 10u * holes) << "one polygon: the square and each hole with its bridge";
        // The triangles of each lattice cell, by their boxes, against the hole centres they may cover.
        std::vector<int> covered(holes, 0);
        int side = (int)std::ceil(std::sqrt((double)holes));
        for (uint32_t i = 0; i + 2 < index_count; i += 3) {
            FillPoint a = vertex(i), b = vertex(i + 1), c = vertex(i + 2);
            double x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
            double y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
            for (int gy = std::max(0, (int)(y0 / h.pitch) - 2); gy <= std::min(side - 1, (int)(y1 / h.pitch) + 1); gy++)
                for (int gx = std::max(0, (int)(x0 / h.pitch) - 2); gx <= std::min(side - 1, (int)(x1 / h.pitch) + 1); gx++) {
                    int k = gy * side + gx;
                    if (k >= holes) continue;
                    FillPoint p = h.centres[k];
                    double d1 = ((double)b.x - a.x) * (p.y - a.y) - ((double)b.y - a.y) * (p.x - a.x);
                    double d2 = ((double)c.x - b.x) * (p.y - b.y) - ((double)c.y - b.y) * (p.x - b.x);
                    double d3 = ((double)a.x - c.x) * (p.y - c.y) - ((double)a.y - c.y) * (p.x - c.x);
                    if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) covered[k]++;
                }
        }
        EXPECT_EQ(std::count_if(covered.begin(), covered.end(), [](int n) { return n > 0; }), 0) << "holes painted over";
        EXPECT_NEAR(mesh_area(), h.area, 1e-4 * h.area);
    }
}

// A polygon that needs more work than its bound is left out whole, with its fill, and reported.
TEST_F(Triangulate, APolygonPastItsWorkBoundIsReportedAndLeftOut) {
    HoledSquare h = holed_square(40);
    h.loops.push_back(square(2000, 0, 10));  // a polygon of its own, which goes with the fill
    int32_t saved = lumo_triangulate_work_per_point;
    lumo_triangulate_work_per_point = 1;
    EXPECT_EQ(run(h.loops), 0);
    lumo_triangulate_work_per_point = saved;
    ASSERT_EQ(log->count(LUMO_WARNING_BUFFER), 1u);
    EXPECT_EQ(log->last().text, "Lumo Warning: Polygon of 404 vertices was too complex to triangulate");
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(ranges, nullptr);
    EXPECT_EQ(vertex_count + index_count + range_count, 0u);

    // lumo_triangulate_polygon appends nothing of it.
    log->clear();
    lumo_triangulate_work_per_point = 1;
    std::mt19937 rng(3);
    Loop star = random_star(rng, 2000, 0, 0, 10, 100);
    uint16_t *list = nullptr;
    uint32_t listed = 0;
    EXPECT_EQ(lumo_triangulate_polygon(player, star.data(), (int32_t)star.size(), &list, &listed, 0, 0.05f), 0);
    lumo_triangulate_work_per_point = saved;
    EXPECT_EQ(listed, 0u);
    lumo_transient_free(player, list);
    list = nullptr;
    EXPECT_EQ(lumo_triangulate_polygon(player, star.data(), (int32_t)star.size(), &list, &listed, 0, 0.05f), 1);
    EXPECT_EQ(listed, (uint32_t)(2000 - 2) * 3);
    lumo_transient_free(player, list);
}
