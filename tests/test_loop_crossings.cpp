// Loops that cross themselves, from the path through flattening (which splits them) and triangulation:
// the pieces that bound a loop's region, their directions, and a lattice of sample points at which the
// mesh covers exactly the points that the loop winds round (non-zero) once, and nothing else. Loops
// without crossings are left as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mesh_support.h"

using namespace mesh;

namespace {

using Loop = std::vector<FillPoint>;

// The points of a five-pointed star drawn as one loop, every second point of a regular pentagon.
Loop pentagram(float cx, float cy, float r) {
    Loop l;
    for (int i = 0; i < 5; i++) {
        double a = M_PI / 2 + 2 * M_PI * (2 * i) / 5;
        l.push_back({cx + (float)(r * std::cos(a)), cy + (float)(r * std::sin(a))});
    }
    return l;
}

Loop reversed(Loop l) {
    std::reverse(l.begin(), l.end());
    return l;
}

int winding(const Loop &p, double x, double y) {
    int w = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        FillPoint a = p[j], b = p[i];
        double side = ((double)b.x - a.x) * (y - a.y) - (x - a.x) * ((double)b.y - a.y);
        if (a.y <= y) {
            if (b.y > y && side > 0) w++;
        } else if (b.y <= y && side < 0) {
            w--;
        }
    }
    return w;
}

// A path loop of one fill and what it should cover: the region it winds round, or (a hole) that region
// taken out of what the other loops cover.
struct PathLoop {
    Loop points;
    bool hole;
};

struct LoopCrossings : MeshTest {
    FillMesh record{};
    FillPoint *vertices = nullptr;
    uint16_t *indices = nullptr;
    uint32_t index_count = 0, vertex_count = 0;

    // Flattens the loops as one fill (holes drawn with the fill on their other side), then triangulates.
    void run(const std::vector<PathLoop> &loops) {
        release();
        Path path;
        for (const PathLoop &l : loops) path.polygon(l.points, l.hole ? 0 : 1, l.hole ? 1 : 0);
        ShapeOutline o = path.outline();
        memset(&record, 0, sizeof record);
        ASSERT_EQ(lumo_polygonalize(player, &o, 0.25f, &record, 0.0f, nullptr, 0, 1), 1);
    }
    void triangulate() {
        lumo_triangulate(player, record.outlines, record.outline_count, &vertices, &indices, &index_count, &vertex_count,
                         0.05f, nullptr, nullptr);
    }
    void release() {
        lumo_free_fill_outlines(player, &record);
        lumo_transient_free(player, vertices);
        lumo_transient_free(player, indices);
        vertices = nullptr;
        indices = nullptr;
        index_count = vertex_count = 0;
    }
    void TearDown() override {
        release();
        EXPECT_EQ(blocks(LUMO_MEM_GR_TRIANGULATE_OUTLINE), 0u);
        EXPECT_EQ(blocks(LUMO_MEM_GR_TRIANGULATE_VERTS), 0u);
        MeshTest::TearDown();
    }
    int covering(double x, double y) const {
        int n = 0;
        for (uint32_t i = 0; i + 2 < index_count; i += 3) {
            FillPoint a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
            double d1 = ((double)b.x - a.x) * (y - a.y) - ((double)b.y - a.y) * (x - a.x);
            double d2 = ((double)c.x - b.x) * (y - b.y) - ((double)c.y - b.y) * (x - b.x);
            double d3 = ((double)a.x - c.x) * (y - c.y) - ((double)a.y - c.y) * (x - c.x);
            n += (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
        }
        return n;
    }
    // Samples a lattice over the loops (off every grid line the loops are drawn on): each point is covered
    // once where the loops' regions say and never elsewhere. Gives the number of points that disagree.
    int disagreeing(const std::vector<PathLoop> &loops, std::string *first) const {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const PathLoop &l : loops)
            for (FillPoint p : l.points) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        int wrong = 0;
        for (int j = 0; j <= 80; j++)
            for (int i = 0; i <= 80; i++) {
                double x = x0 - 1 + (x1 - x0 + 2) * (i + 0.3137) / 81, y = y0 - 1 + (y1 - y0 + 2) * (j + 0.5871) / 81;
                bool in = false, out = false;
                for (const PathLoop &l : loops) (l.hole ? out : in) |= winding(l.points, x, y) != 0;
                int want = in && !out ? 1 : 0, got = covering(x, y);
                if (got != want && wrong++ == 0)
                    *first = std::to_string(x) + "," + std::to_string(y) + " covered " + std::to_string(got);
            }
        return wrong;
    }
};

TEST_F(LoopCrossings, AStarOfOneLoopIsSplitIntoItsOutlineAndFilledByTheNonZeroRule) {
    for (bool other_way : {false, true}) {
        SCOPED_TRACE(other_way);
        Loop star = pentagram(0, 0, 100);
        if (other_way) star = reversed(star);
        run({{star, false}});
        // One loop of its ten corners (the five points and the five crossings), closed, in the loop's own
        // direction: the inner pentagon, wound twice, is inside it.
        ASSERT_EQ(record.outline_count, 1);
        const FillOutline &o = record.outlines[0];
        ASSERT_EQ(o.count, 11);
        EXPECT_EQ(o.points[10].x, o.points[0].x);
        EXPECT_EQ(o.points[10].y, o.points[0].y);
        Loop got = outline_points(o);
        got.pop_back();
        EXPECT_EQ(area2(got) > 0, area2(star) > 0);
        triangulate();
        std::string first;
        EXPECT_EQ(disagreeing({{star, false}}, &first), 0) << first;
        // The centre is covered, and nothing between two points.
        EXPECT_EQ(covering(0.1, 0.2), 1);
        EXPECT_EQ(covering(0, -95), 0) << "the valley under the star";
    }
}

TEST_F(LoopCrossings, EveryPieceThatBoundsTheRegionIsKeptTheWayItFills) {
    std::mt19937 rng(77);
    // Scribbles of random points: few runs up and down (tested run against run) and many (swept).
    std::vector<FillPoint> scribble, long_scribble;
    std::uniform_real_distribution<float> coordinate(-100, 100);
    for (int i = 0; i < 40; i++) scribble.push_back({coordinate(rng), coordinate(rng)});
    for (int i = 0; i < 300; i++) long_scribble.push_back({coordinate(rng), coordinate(rng)});
    Loop square = {{-200, -200}, {200, -200}, {200, 200}, {-200, 200}};
    struct Case {
        const char *what;
        std::vector<PathLoop> loops;
        int outlines;
    } cases[] = {
        {"a bow tie: both lobes, the same way round", {{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false}}, 2},
        {"a figure eight of unequal lobes", {{{{0, 0}, {30, 20}, {30, 0}, {0, 10}}, false}}, 2},
        {"a loop with a curl over its edge",
         {{{{0, 0}, {100, 0}, {100, 100}, {30, 100}, {30, 130}, {60, 130}, {60, 70}, {0, 70}}, false}}, -1},
        {"a loop wound twice round its middle",
         {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 10}, {90, 10}, {90, 90}, {10, 90}, {10, -10}}, false}}, -1},
        {"a star-shaped hole in a square, its centre empty too", {{square, false}, {pentagram(0, 0, 150), true}}, 2},
        {"a scribble of forty points", {{scribble, false}}, -1},
        {"a scribble of three hundred points", {{long_scribble, false}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.loops);
        if (c.outlines >= 0) {
            EXPECT_EQ(record.outline_count, c.outlines);
        }
        triangulate();
        std::string first;
        EXPECT_EQ(disagreeing(c.loops, &first), 0) << first;
    }
}

TEST_F(LoopCrossings, LoopsWithoutCrossingsStayAsTheyAre) {
    struct Case {
        const char *what;
        Loop loop;
    } cases[] = {
        {"a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"a loop touching itself at a corner", {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}, {-5, 5}, {5, 5}}},
        {"a spike back along an edge", {{0, 0}, {10, 0}, {20, 0}, {10, 0}, {10, 10}}},
        {"a point on another edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}},
        {"a triangle", {{0, 0}, {10, 0}, {0, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run({{c.loop, false}});
        ASSERT_EQ(record.outline_count, 1);
        Loop got = outline_points(record.outlines[0]);
        ASSERT_EQ(got.size(), c.loop.size() + 1);
        for (size_t i = 0; i < c.loop.size(); i++) {
            EXPECT_EQ(got[i].x, c.loop[i].x);
            EXPECT_EQ(got[i].y, c.loop[i].y);
        }
    }
    // Points that are not numbers leave the loop as it is too.
    run({{{{0, 0}, {10, 10}, {NAN, 0}, {0, 10}}, false}});
    EXPECT_EQ(record.outline_count, 1);
}

// Loops handed to the split directly: given open, closed, or closed by a repeat that differs from the
// first point only in the sign of a zero, a loop is split into the same pieces to the bit.
TEST_F(LoopCrossings, ALoopGivenOpenOrClosedIsSplitTheSame) {
    Loop star = pentagram(0, 0, 10);
    star[0].x = 0.0f;
    auto split = [&](int ending) {
        FillMesh m{};
        m.outline_count = 1;
        m.outlines = (FillOutline *)lumo_transient_alloc(player, sizeof(FillOutline), LUMO_MEM_GR_TRIANGULATE_OUTLINE,
                                                         LUMO_HERE);
        size_t n = star.size() + (ending != 0);
        FillPoint *points = (FillPoint *)lumo_transient_alloc(player, n * sizeof(FillPoint),
                                                              LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
        std::copy(star.begin(), star.end(), points);
        if (ending != 0) points[star.size()] = {ending > 0 ? 0.0f : -0.0f, star[0].y};
        m.outlines[0] = {(int32_t)n, points, 0, (int32_t)n};
        lumo_split_crossing_loops(player, &m);
        std::vector<Loop> pieces;
        for (int32_t i = 0; i < m.outline_count; i++) pieces.push_back(outline_points(m.outlines[i]));
        lumo_free_fill_outlines(player, &m);
        return pieces;
    };
    std::vector<Loop> open = split(0);
    ASSERT_EQ(open.size(), 1u);  // the star's outline through its ten corners, closed
    ASSERT_EQ(open[0].size(), 11u);
    for (int ending : {1, -1}) {
        SCOPED_TRACE(ending);
        std::vector<Loop> closed = split(ending);
        ASSERT_EQ(closed.size(), open.size());
        for (size_t i = 0; i < open.size(); i++) {
            ASSERT_EQ(closed[i].size(), open[i].size());
            EXPECT_EQ(memcmp(closed[i].data(), open[i].data(), open[i].size() * sizeof(FillPoint)), 0) << i;
        }
    }
}

}  // namespace
