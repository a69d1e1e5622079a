// The stroke mesh builder and the anti-alias fringe: batches in the scratch area and their breaks (role
// slots), line styles (widths, the anti-alias profile and its limits, translucency), segments, joins of
// each kind on a table of angles, caps, curve bodies and round arcs, morphing, chunk lists and the
// streaming callback; fringes with their offsets and walk direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "fake_profiler.h"
#include "lumo_host.h"
#include "mesh_support.h"

using namespace mesh;

namespace {

using Tri = std::array<FillPoint, 3>;

// What a build produced, flattened over its chunks.
struct Mesh {
    std::vector<StrokeVertex> vertices;
    std::vector<Tri> triangles;
    std::vector<uint32_t> chunk_vertices, chunk_indices;
    std::vector<const LineStyle *> chunk_styles;
    std::vector<uint32_t> tags;

    void add(const MeshChunk *c) {
        chunk_vertices.push_back(c->vertex_count);
        chunk_indices.push_back(c->index_count);
        chunk_styles.push_back(c->line_style);
        tags.push_back(c->tag);
        for (uint32_t i = 0; i < c->index_count; i += 3) {
            Tri t;
            for (int k = 0; k < 3; k++) {
                EXPECT_LT(c->indices[i + k], c->vertex_count);
                const StrokeVertex &v = c->vertices[std::min<uint32_t>(c->indices[i + k], c->vertex_count - 1)];
                t[k] = {v.x, v.y};
            }
            triangles.push_back(t);
        }
        vertices.insert(vertices.end(), c->vertices, c->vertices + c->vertex_count);
    }
    double area() const {
        double sum = 0;
        for (const Tri &t : triangles) sum += triangle_area(t[0], t[1], t[2]);
        return sum;
    }
    // Vertices with a ramp coordinate.
    size_t count_aa(uint16_t aa) const {
        size_t n = 0;
        for (const StrokeVertex &v : vertices) n += v.aa == aa;
        return n;
    }
    float max_x() const {
        float m = -INFINITY;
        for (const StrokeVertex &v : vertices) m = std::max(m, v.x);
        return m;
    }
    float min_x() const {
        float m = INFINITY;
        for (const StrokeVertex &v : vertices) m = std::min(m, v.x);
        return m;
    }
    // The greatest distance of a vertex from a point.
    double reach(float x, float y) const {
        double r = 0;
        for (const StrokeVertex &v : vertices) r = std::max(r, std::hypot((double)v.x - x, (double)v.y - y));
        return r;
    }
    // Triangle corners sorted, for comparing two builds.
    std::vector<std::array<float, 6>> canonical() const {
        std::vector<std::array<float, 6>> out;
        for (const Tri &t : triangles) {
            std::array<FillPoint, 3> s = t;
            std::sort(s.begin(), s.end(), [](FillPoint a, FillPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
            out.push_back({s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

const float k_unit_widths[4] = {1.0f, 1.0f, 1.0f, 1.0f};

struct Stroke : MeshTest {
    // A list-mode build, gathered and freed.
    Mesh build(Path &path, int32_t antialiased = 0, int32_t translucent = 0, const float *matrix = nullptr,
               const float *translation = nullptr, float ratio = 0.0f, const ShapeOutline *end = nullptr,
               int32_t end_count = 0) {
        ShapeOutline o = path.outline();
        MeshChunk *list = lumo_compute_stroke_mesh(player, matrix, translation, k_unit_widths, &o, ratio, end,
                                                   end_count, antialiased, translucent, nullptr, nullptr);
        Mesh m;
        for (MeshChunk *c = list; c != nullptr; c = c->next) {
            EXPECT_EQ(c->tag, (uint32_t)antialiased);
            m.add(c);
        }
        lumo_free_mesh_chunks(player, list);
        EXPECT_EQ(blocks(LUMO_MEM_GR_MESH_STROKE), 0u) << "the chunks and their arrays are all freed";
        return m;
    }
    Mesh build(Path &&path, int32_t antialiased = 0, int32_t translucent = 0) {
        return build(path, antialiased, translucent);
    }
};

Path one_line(const LineStyle &style, float x0, float y0, float x1, float y1) {
    Path p;
    p.styles({style});
    p.move(x0, y0).line(x1, y1, 0, 0, 1);
    return p;
}

// A polyline through the points with line style 1.
Path polyline(const LineStyle &style, const std::vector<FillPoint> &points) {
    Path p;
    p.styles({style});
    p.move(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); i++) p.line(points[i].x, points[i].y, 0, 0, 1);
    return p;
}

// ---- batches and chunks ----

TEST_F(Stroke, NothingToStrokeMakesNoChunk) {
    Path fills;
    fills.polygon({{0, 0}, {10, 0}, {10, 10}}, 1, 0, 0);
    EXPECT_EQ(build(fills).triangles.size(), 0u);
    Path lone;
    lone.styles({solid_line(2)});
    lone.move(5, 5).line(5, 5, 0, 0, 1).line(5, 5, 0, 0, 1).move(7, 7);
    Mesh m = build(lone, 1);
    EXPECT_EQ(m.chunk_vertices.size(), 0u);
    Path past;
    past.styles({solid_line(2)});
    past.move(0, 0).line(10, 0, 0, 0, 2);  // no second style: no line
    EXPECT_EQ(build(past).chunk_vertices.size(), 0u);
}

TEST_F(Stroke, ASegmentIsOneQuad) {
    Mesh m = build((one_line(solid_line(4, LUMO_JOIN_ROUND, LUMO_CAP_NONE), 0, 0, 10, 0)));
    ASSERT_EQ(m.vertices.size(), 4u);
    ASSERT_EQ(m.triangles.size(), 2u);
    EXPECT_NEAR(m.area(), 40.0, 1e-4);
    for (const StrokeVertex &v : m.vertices) {
        EXPECT_EQ(std::fabs(v.y), 2.0f) << "half width on each side";
        EXPECT_EQ(v.aa, LUMO_AA_OPAQUE);
    }
}

TEST_F(Stroke, SubpathsShareAChunkUntilTheStyleChanges) {
    Path p;
    p.styles({solid_line(2, LUMO_JOIN_ROUND, LUMO_CAP_NONE), solid_line(3, LUMO_JOIN_ROUND, LUMO_CAP_NONE)});
    p.move(0, 0).line(10, 0, 0, 0, 1).move(0, 10).line(10, 10, 0, 0, 1);
    p.move(0, 20).line(10, 20, 0, 0, 2);
    p.line(20, 20, 0, 0, 1);  // adjacent, but another style
    Mesh m = build(p);
    ASSERT_EQ(m.chunk_styles.size(), 3u);
    EXPECT_EQ(m.chunk_vertices[0], 8u);
    EXPECT_NE(m.chunk_styles[0], m.chunk_styles[1]);
    EXPECT_EQ(m.chunk_styles[0], m.chunk_styles[2]);
}

TEST_F(Stroke, TheScratchAreaSetsTheBatchSize) {
    // 73,728 bytes: 3,072 vertices and 12,288 indices per batch. A long zigzag fills several.
    std::vector<FillPoint> zig;
    for (int i = 0; i < 4000; i++) zig.push_back({(float)i * 3, (float)(i % 2) * 5});
    Path p = polyline(solid_line(2, LUMO_JOIN_BEVEL, LUMO_CAP_NONE), zig);
    struct Seen {
        std::vector<uint32_t> vertices, indices;
    } seen;
    ShapeOutline o = p.outline();
    auto collect = [](MeshChunk *c, void *context) -> int32_t {
        Seen *s = (Seen *)context;
        s->vertices.push_back(c->vertex_count);
        s->indices.push_back(c->index_count);
        EXPECT_EQ(c->next, nullptr);
        return 1;
    };
    EXPECT_EQ(lumo_compute_stroke_mesh(player, nullptr, nullptr, k_unit_widths, &o, 0, nullptr, 0, 0, 0, collect,
                                       &seen),
              nullptr);
    ASSERT_GT(seen.vertices.size(), 2u);
    for (size_t i = 0; i < seen.vertices.size(); i++) {
        EXPECT_LE(seen.vertices[i], 3072u);
        EXPECT_LE(seen.indices[i], 12288u);
        if (i + 1 < seen.vertices.size())
            EXPECT_TRUE(seen.vertices[i] > 3072u - 4 || seen.indices[i] > 12288u - 4) << "a full batch";
    }
    EXPECT_EQ(blocks(LUMO_MEM_GR_MESH_STROKE), 0u) << "each chunk record is freed after the callback";
}

TEST_F(Stroke, BatchBreaksLeaveNoGaps) {
    // The same strokes built with the whole scratch area and with room for 40 vertices: the triangles are
    // the same, those across a break naming copies of the earlier vertices.
    std::vector<FillPoint> star;
    for (int i = 0; i < 60; i++) {
        double a = 2 * M_PI * i / 60;
        float r = i % 2 ? 40.0f : 100.0f;
        star.push_back({(float)(r * std::cos(a)), (float)(r * std::sin(a))});
    }
    star.push_back(star[0]);
    for (uint8_t join : {LUMO_JOIN_ROUND, LUMO_JOIN_BEVEL, LUMO_JOIN_MITER}) {
        Path p = polyline(solid_line(6, join, LUMO_CAP_ROUND, 0, 3.0f), star);
        p.curve(150, 0, 120, 60, 0, 0, 1);  // curves and a round cap as well
        for (int32_t aa : {0, 1}) {
            Mesh whole = build(p, aa);
            uint32_t top = player->scratch_top;
            void *held = lumo_temp_alloc(player, top - 40 * 24);
            Mesh small = build(p, aa);
            lumo_temp_free(player, top - 40 * 24);
            (void)held;
            EXPECT_EQ(whole.chunk_vertices.size(), 1u);
            EXPECT_GT(small.chunk_vertices.size(), 5u);
            for (uint32_t n : small.chunk_vertices) EXPECT_LE(n, 40u);
            EXPECT_EQ(whole.canonical(), small.canonical()) << "join " << (int)join << " aa " << aa;
        }
    }
}

TEST_F(Stroke, WithoutScratchSpaceNothingIsBuilt) {
    Path p = one_line(solid_line(2), 0, 0, 10, 0);
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    for (uint32_t left : {0u, 64u}) {
        uint32_t top = player->scratch_top;
        lumo_temp_alloc(player, top - left);
        Mesh m = build(p);
        EXPECT_EQ(m.triangles.size(), 0u) << left;
        EXPECT_EQ(player->scratch_top, left) << "the scratch area is balanced";
        lumo_temp_free(player, top - left);
    }
    LumoUseProflux(nullptr, 0);
    ASSERT_EQ(profiler.count(20), 2u);
    EXPECT_EQ(profiler.calls_of(20)[0].name, "(lumo/render)lumo_compute_stroke_mesh");
    EXPECT_EQ(profiler.count(21), 2u) << "and so are the zones";
}

// ---- line styles ----

TEST_F(Stroke, AntiAliasedWidthsAndTheirRampCoordinates) {
    struct Case {
        float width;
        float half_width;  // after widening
        uint16_t centre;
    } cases[] = {
        // Up to 1.4 pixels wide the ramp is the line's width and the centre fully opaque (24).
        {0.0f, 1.0f, 24},     // a hairline: one pixel wide
        {0.4f, 1.0f, 24},     // thinner lines are drawn one pixel wide too
        {1.0f, 1.0f, 24},
        {1.2f, 1.2f, 24},
        // Wider, 0.7 pixels more on each side and full coverage 1.4 pixels in: 8 + 16 hw / 1.4, rounded.
        {2.0f, 1.7f, 27},
        {3.0f, 2.2f, 33},
        {4.0f, 2.7f, 39},
        {11468.0f, 5734.7f, 65535},  // past the u16: held at its top instead of wrapping
    };
    for (const Case &c : cases) {
        Mesh m = build((one_line(solid_line(c.width, LUMO_JOIN_ROUND, LUMO_CAP_NONE), 0, 0, 100, 0)), 1);
        std::vector<float> edge_y, centre_y;
        for (const StrokeVertex &v : m.vertices) {
            if (v.aa == LUMO_AA_TRANSPARENT) edge_y.push_back(std::fabs(v.y));
            else if (v.x > 0.0f && v.x < 100.0f) continue;  // the end bands
            else centre_y.push_back(v.y);
        }
        ASSERT_FALSE(centre_y.empty()) << c.width;
        // The centre vertices of the two ends, and at full coverage the end bands' centre vertices too.
        EXPECT_EQ(m.count_aa(c.centre), c.centre == LUMO_AA_OPAQUE ? 4u : 2u) << c.width;
        for (float y : centre_y) EXPECT_EQ(y, 0.0f);
        float widest = *std::max_element(edge_y.begin(), edge_y.end());
        EXPECT_NEAR(widest, c.half_width, 1e-3 * c.half_width) << c.width;
    }
}

TEST_F(Stroke, WidthFactorsFollowTheScaleModeBits) {
    const float factors[4] = {2.0f, 3.0f, 5.0f, 7.0f};
    for (uint8_t flags = 0; flags < 4; flags++) {
        Path p = one_line(solid_line(2, LUMO_JOIN_ROUND, LUMO_CAP_NONE, flags), 0, 0, 10, 0);
        ShapeOutline o = p.outline();
        MeshChunk *c = lumo_compute_stroke_mesh(player, nullptr, nullptr, factors, &o, 0, nullptr, 0, 0, 0, nullptr, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::fabs(c->vertices[0].y), factors[flags]) << (int)flags;
        lumo_free_mesh_chunks(player, c);
    }
}

TEST_F(Stroke, TranslucentStylesDoNotOverlap) {
    // Two segments at a right angle with bevel joins: the union is 4 hw L - hw^2 + hw^2 / 2.
    const float hw = 2.0f, L = 20.0f;
    double union_area = 4 * hw * L - hw * hw + hw * hw / 2;
    std::vector<FillPoint> corner = {{0, 0}, {L, 0}, {L, L}};
    LineStyle half = solid_line(2 * hw, LUMO_JOIN_BEVEL, LUMO_CAP_NONE);
    half.fill.colors[0][3] = 128;
    Path translucent = polyline(half, corner);
    EXPECT_NEAR(build(translucent).area(), union_area, 1e-3);
    Path opaque = polyline(solid_line(2 * hw, LUMO_JOIN_BEVEL, LUMO_CAP_NONE), corner);
    EXPECT_GT(build(opaque).area(), union_area + 0.5 * hw * hw) << "opaque strokes may overlap";
    EXPECT_NEAR(build(opaque, 0, 1).area(), union_area, 1e-3) << "forced translucent";

    // Collinear pieces share one collapsed cross-section.
    Path straight = polyline(half, {{0, 0}, {10, 0}, {20, 0}});
    Mesh m = build(straight);
    EXPECT_EQ(m.vertices.size(), 6u);
    EXPECT_NEAR(m.area(), 80.0, 1e-3);
}

// ---- joins and caps ----

// The outer corner of a turn by `angle` degrees at (L, 0) after a segment along +x.
std::vector<FillPoint> turn(float angle, float L = 30.0f) {
    double a = angle * M_PI / 180.0;
    if (angle == 180.0f) return {{0, 0}, {L, 0}, {0, 0}};
    return {{0, 0}, {L, 0}, {L + L * (float)std::cos(a), L * (float)std::sin(a)}};
}

TEST_F(Stroke, JoinsOnATableOfAngles) {
    const float hw = 3.0f, L = 30.0f, miter_limit = 2.0f;
    for (float angle : {0.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 179.0f, 180.0f, -90.0f}) {
        double turn_rad = std::fabs(angle) * M_PI / 180.0;
        for (uint8_t join : {LUMO_JOIN_ROUND, LUMO_JOIN_BEVEL, LUMO_JOIN_MITER}) {
            for (int32_t translucent : {0, 1}) {
                Path p = polyline(solid_line(2 * hw, join, LUMO_CAP_NONE, LUMO_LINE_NO_CLOSE, miter_limit),
                                  turn(angle, L));
                Mesh m = build(p, 0, translucent);
                SCOPED_TRACE(testing::Message() << "angle " << angle << " join " << (int)join << " translucent "
                                                << translucent);
                ASSERT_GE(m.triangles.size(), 4u);
                for (const StrokeVertex &v : m.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
                // How far the corner reaches from the join point on its outer side.
                double a = angle * M_PI / 180.0;
                double ox = 1 - std::cos(a), oy = -std::sin(a);  // unit(d_in) - unit(d_out)
                double r = 0;
                for (const StrokeVertex &v : m.vertices) {
                    double d = std::hypot(v.x - L, (double)v.y);
                    bool outer = angle == 0.0f || (v.x - L) * ox + v.y * oy > 1e-4;
                    if (d < L / 2 && outer) r = std::max(r, d);
                }
                double miter_reach = turn_rad < 1e-6 ? hw : hw / std::cos(turn_rad / 2);
                if (angle == 180.0f) {
                    // An exact U-turn: opaque round joins make a cap ahead (one cubic below 8 pixels of half
                    // width, 1.125 half widths out); every other corner ends flat at the turning point, a
                    // translucent one collapsed onto it.
                    EXPECT_NEAR(r, join == LUMO_JOIN_ROUND && !translucent ? 1.125 * hw : 0.0, 1e-3);
                } else if (angle == 0.0f || join == LUMO_JOIN_BEVEL) {
                    EXPECT_NEAR(r, hw, 1e-3) << "no join beyond the half width";
                } else if (join == LUMO_JOIN_ROUND) {
                    EXPECT_NEAR(r, hw, 0.02 * hw) << "round to the half width";
                    // Sharp turns (up to a near U-turn) reach round through the outer bisector.
                    double ol = std::hypot(ox, oy);
                    double bx = L + hw * ox / ol, by = hw * oy / ol, nearest = 1e9;
                    for (const StrokeVertex &v : m.vertices) nearest = std::min(nearest, std::hypot(v.x - bx, v.y - by));
                    if (std::fabs(angle) >= 90.0f) EXPECT_LT(nearest, 0.01 * hw) << "a vertex on the bisector";
                } else if (std::tan(turn_rad / 2) <= miter_limit * 1.005) {
                    EXPECT_NEAR(r, miter_reach, 1e-3) << "a tip within the limit";
                } else {
                    EXPECT_NEAR(r, std::hypot(hw, miter_limit * hw), 1e-3) << "a miter clipped at the limit";
                }
            }
        }
    }
}

TEST_F(Stroke, AUTurnCollapsesWhenTranslucent) {
    Path p = polyline(solid_line(4, LUMO_JOIN_BEVEL, LUMO_CAP_NONE, LUMO_LINE_NO_CLOSE), {{0, 0}, {20, 0}, {0, 0}});
    Mesh m = build(p, 0, 1);
    // Start pair, the collapsed pair at the turn (on the turning point), end pair.
    ASSERT_EQ(m.vertices.size(), 6u);
    size_t at_turn = 0;
    for (const StrokeVertex &v : m.vertices) at_turn += v.x == 20.0f && v.y == 0.0f;
    EXPECT_EQ(at_turn, 2u);
}

TEST_F(Stroke, ClosedAndOpenSquares) {
    std::vector<FillPoint> square = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    // Bevel joins, opaque: two triangles per side and one per corner.
    Path closed = polyline(solid_line(2, LUMO_JOIN_BEVEL, LUMO_CAP_SQUARE), square);
    EXPECT_EQ(build(closed).triangles.size(), 4u * 2 + 4);
    Path open = polyline(solid_line(2, LUMO_JOIN_BEVEL, LUMO_CAP_SQUARE, LUMO_LINE_NO_CLOSE), square);
    Mesh m = build(open);
    EXPECT_EQ(m.triangles.size(), 4u * 2 + 3 + 2 * 2) << "three corners and two square caps";
    EXPECT_EQ(m.min_x(), -1.0f) << "the start cap reaches back by the half width along the first side";
}

TEST_F(Stroke, CapsOnASegment) {
    const float hw = 2.0f;
    struct Case {
        uint8_t cap;
        int32_t aa;
        float reach;  // beyond the end points along the segment
    } cases[] = {
        {LUMO_CAP_NONE, 0, 0.0f},
        {LUMO_CAP_SQUARE, 0, hw},
        {LUMO_CAP_ROUND, 0, hw * 1.125f},  // one cubic with handles of 1.5 half widths bulges a little
        {LUMO_CAP_SQUARE, 1, hw + 0.7f},
    };
    for (const Case &c : cases) {
        Mesh m = build((one_line(solid_line(2 * hw, LUMO_JOIN_ROUND, c.cap), 0, 0, 50, 0)), c.aa);
        EXPECT_NEAR(m.max_x() - 50.0f, c.reach, 0.02) << (int)c.cap << " aa " << c.aa;
        EXPECT_NEAR(-m.min_x(), c.reach, 0.02) << (int)c.cap << " aa " << c.aa;
    }
    // Anti-aliased without caps: the end band reaches the fringe distance beyond the end, transparent
    // there, with an opaque vertex on the end point.
    Mesh m = build((one_line(solid_line(2 * hw, LUMO_JOIN_ROUND, LUMO_CAP_NONE), 0, 0, 50, 0)), 1);
    float w = hw + 0.7f;
    int32_t centre = (int32_t)(8.0f + 16.0f * (w / 1.4f) + 0.5f);
    double fringe = w / (centre * 0.03125 - 0.25) * 0.5;
    EXPECT_NEAR(m.max_x() - 50.0f, fringe, 1e-3);
    for (const StrokeVertex &v : m.vertices)
        if (v.x > 50.0f + 1e-3f) EXPECT_EQ(v.aa, LUMO_AA_TRANSPARENT);
    EXPECT_EQ(m.count_aa(LUMO_AA_OPAQUE), 2u);
}

TEST_F(Stroke, RoundCapsAndRoundJoins) {
    // Below 8 pixels of half width a round cap is one cubic, at 8 and above two quarter arcs about an apex
    // vertex on the axis at the half width.
    for (float hw : {3.0f, 8.0f, 20.0f}) {
        Mesh m = build((one_line(solid_line(2 * hw, LUMO_JOIN_ROUND, LUMO_CAP_ROUND), 0, 0, 100, 0)));
        size_t apex = 0;
        for (const StrokeVertex &v : m.vertices) apex += std::fabs(v.x - (100 + hw)) < 1e-3f && std::fabs(v.y) < 1e-3f;
        EXPECT_EQ(apex, hw >= 8.0f ? 1u : 0u) << hw;
        EXPECT_NEAR(m.max_x() - 100, hw >= 8.0f ? hw : 1.125 * hw, 1e-3 * hw) << hw;
        EXPECT_GT(m.triangles.size(), 2u + 4u);
    }
    // A round join whose two offset points lie within the tolerance is a single triangle.
    Path gentle = polyline(solid_line(0.5f, LUMO_JOIN_ROUND, LUMO_CAP_NONE), turn(5.0f));
    EXPECT_EQ(build(gentle).triangles.size(), 2u + 2u + 1u);
}

// ---- curves ----

TEST_F(Stroke, CurveBodies) {
    // Already flat: one quad from the start to the end cross-section.
    Path flat;
    flat.styles({solid_line(2, LUMO_JOIN_ROUND, LUMO_CAP_NONE)});
    flat.move(0, 0).curve(10, 0.1f, 20, 0, 0, 0, 1);
    EXPECT_EQ(build(flat).triangles.size(), 2u);

    // Split once: one interior cross-section at the middle of the first half (t = 0.25).
    Path once;
    once.styles({solid_line(2, LUMO_JOIN_ROUND, LUMO_CAP_NONE)});
    once.move(0, 0).curve(10, 1.6f, 20, 0, 0, 0, 1);
    player->curve_tolerance = 0.5f;
    Mesh m = build(once);
    EXPECT_EQ(m.triangles.size(), 4u);
    ASSERT_EQ(m.vertices.size(), 6u);
    // The interior pair straddles the curve point at t = 0.25 (5, 0.6).
    // Emitted in order: the end pair, the start pair, then the interior pair.
    FillPoint mid = {(m.vertices[4].x + m.vertices[5].x) / 2, (m.vertices[4].y + m.vertices[5].y) / 2};
    EXPECT_NEAR(mid.x, 5.0f, 1e-4);
    EXPECT_NEAR(mid.y, 0.6f, 1e-4);

    // A tighter curve gets more pieces at a smaller tolerance, and its width stays the half width.
    size_t previous = 0;
    for (float tolerance : {1.0f, 0.25f, 0.05f}) {
        player->curve_tolerance = tolerance;
        Path arc;
        arc.styles({solid_line(4, LUMO_JOIN_ROUND, LUMO_CAP_NONE)});
        arc.move(0, 0).curve(50, 100, 100, 0, 0, 0, 1);
        Mesh a = build(arc);
        EXPECT_GE(a.triangles.size(), previous) << tolerance;
        previous = a.triangles.size();
    }
    EXPECT_GT(previous, 20u);
}

TEST_F(Stroke, TranslucentCurvesAndCurvedJoins) {
    // Curves meeting at corners, through every join kind and with anti-aliasing: finite, in range.
    for (uint8_t join : {LUMO_JOIN_ROUND, LUMO_JOIN_BEVEL, LUMO_JOIN_MITER}) {
        for (int32_t aa : {0, 1}) {
            LineStyle s = solid_line(8, join, LUMO_CAP_ROUND, 0, 4.0f);
            s.fill.colors[0][3] = 100;
            Path p;
            p.styles({s});
            p.move(0, 0).curve(40, -30, 80, 0, 0, 0, 1).curve(60, 40, 80, 80, 0, 0, 1).line(0, 80, 0, 0, 1);
            p.curve(-20, 40, 0, 0, 0, 0, 1);  // and closed
            Mesh m = build(p, aa);
            EXPECT_GT(m.triangles.size(), 20u);
            for (const StrokeVertex &v : m.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            EXPECT_LT(m.reach(40, 40), 80.0);
        }
    }
    // A closed subpath of a single curve closes on itself.
    Path loop;
    loop.styles({solid_line(2)});
    loop.move(0, 0).curve(50, 50, 0, 0, 0, 0, 1);
    EXPECT_GT(build(loop).triangles.size(), 4u);
}

// ---- morphing and transforms ----

TEST_F(Stroke, MorphRatiosGiveTheStartAndTheEndShape) {
    LineStyle s = solid_line(2, LUMO_JOIN_BEVEL, LUMO_CAP_SQUARE);
    s.end_width = 6;
    Path start = polyline(s, {{0, 0}, {10, 0}, {10, 10}});
    Path end;
    end.move(100, 100).line(140, 100).line(140, 140);
    LineStyle wide = s;
    wide.width = 6;
    Path end_alone = polyline(wide, {{100, 100}, {140, 100}, {140, 140}});
    ShapeOutline end_outline = end.outline();
    EXPECT_EQ(build(start, 0, 0, nullptr, nullptr, 0.0f, &end_outline, 1).canonical(), build(start).canonical());
    EXPECT_EQ(build(start, 0, 0, nullptr, nullptr, 1.0f, &end_outline, 1).canonical(), build(end_alone).canonical());
    // End outlines that run short stop at their last record.
    Path shorter;
    shorter.move(100, 100);
    ShapeOutline short_outline = shorter.outline();
    Mesh m = build(start, 1, 0, nullptr, nullptr, 0.5f, &short_outline, 1);
    for (const StrokeVertex &v : m.vertices) ASSERT_TRUE(std::isfinite(v.x));
}

TEST_F(Stroke, PointsMapThroughTheMatrix) {
    const float matrix[4] = {2, 0, 0, 3}, translation[2] = {100, 50};
    Path p = one_line(solid_line(2, LUMO_JOIN_ROUND, LUMO_CAP_NONE), 0, 0, 10, 10);
    Mesh m = build(p, 0, 0, matrix, translation);
    ASSERT_EQ(m.vertices.size(), 4u);
    // The end pair comes first, then the start pair.
    FillPoint end = {(m.vertices[0].x + m.vertices[1].x) / 2, (m.vertices[0].y + m.vertices[1].y) / 2};
    FillPoint start = {(m.vertices[2].x + m.vertices[3].x) / 2, (m.vertices[2].y + m.vertices[3].y) / 2};
    EXPECT_NEAR(start.x, 100, 1e-4);
    EXPECT_NEAR(start.y, 50, 1e-4);
    EXPECT_NEAR(end.x, 120, 1e-4);
    EXPECT_NEAR(end.y, 80, 1e-4);
    EXPECT_NEAR(m.max_x(), 120 + std::sin(std::atan2(30.0, 20.0)), 1e-3) << "the width is in pixels";
}

// ---- fringes ----

struct Fringe : MeshTest {
    Mesh run(const std::vector<FillPoint> &loop, const float *matrix, int32_t translucent = 1, int32_t reverse = 0,
             float pixel_scale = 1.0f) {
        FillOutline o;
        o.count = (int32_t)loop.size();
        o.points = const_cast<FillPoint *>(loop.data());
        o.hole = 0;
        o.extra = o.count;
        const float translation[2] = {0, 0};
        MeshChunk *list = lumo_compute_aa_mesh(player, matrix, translation, pixel_scale, &o, 1, translucent, reverse, nullptr);
        Mesh m;
        for (MeshChunk *c = list; c != nullptr; c = c->next) {
            EXPECT_EQ(c->tag, 1u);
            m.add(c);
        }
        lumo_free_mesh_chunks(player, list);
        return m;
    }
};

const float k_identity[4] = {1, 0, 0, 1};

TEST_F(Fringe, ASquareGivesFourStripsAndThreeBevels) {
    // Counter-clockwise with y up, as flattening leaves a fill on its left... run backwards.
    std::vector<FillPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // As flattening leaves it: counter-clockwise with y up, so the fill is on the right on screen; the mesh
    // build hands such loops over with the reverse flag.
    Mesh m = run(square, k_identity, 0, 1);
    EXPECT_EQ(m.triangles.size(), 4u * 2 + 3) << "four strips, three bevels, straight ends at the first point";
    size_t straight = 0;
    for (const StrokeVertex &v : m.vertices) {
        ASSERT_TRUE(v.aa == LUMO_AA_TRANSPARENT || v.aa == LUMO_AA_OPAQUE);
        double len = std::hypot((double)v.ox, (double)v.oy);
        straight += std::fabs(len - 32.0) <= 1.0;
        // The point is on the outline: a corner or an edge of the square.
        EXPECT_TRUE(v.x == 0 || v.x == 10 || v.y == 0 || v.y == 10);
        // The opaque side faces the fill.
        float px = v.x + v.ox * (0.675f / 32.0f), py = v.y + v.oy * (0.675f / 32.0f);
        bool inward = px > -1e-3f && px < 10.001f && py > -1e-3f && py < 10.001f;
        EXPECT_EQ(inward, v.aa == LUMO_AA_OPAQUE) << v.x << "," << v.y;
    }
    EXPECT_EQ(straight, m.vertices.size()) << "offsets of length 32";
}

TEST_F(Fringe, MirroredMatricesWalkBackwardsAndTranslucentCornersMeetOnce) {
    std::vector<FillPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const float mirror[4] = {-1, 0, 0, 1};
    for (int32_t reverse : {0, 1}) {
        Mesh m = run(square, mirror, 1, reverse);
        ASSERT_FALSE(m.vertices.empty());
        for (const StrokeVertex &v : m.vertices) {
            float px = v.x + v.ox * (0.675f / 32.0f), py = v.y + v.oy * (0.675f / 32.0f);
            bool inward = px > -10.001f && px < 1e-3f && py > -1e-3f && py < 10.001f;
            if (reverse) {
                EXPECT_EQ(inward, v.aa == LUMO_AA_OPAQUE) << "mirrored: the walk turns round";
            } else {
                EXPECT_NE(inward, v.aa == LUMO_AA_OPAQUE) << "without the flag the other way";
            }
        }
        // Translucent: each corner has one inner vertex (on the opaque side) instead of two.
        if (reverse) EXPECT_EQ(m.count_aa(LUMO_AA_OPAQUE), 2u + 3u);
    }
}

// Loops of one fill in pixels, each as a FillOutline over its points.
std::vector<FillOutline> outlines_of(std::vector<std::vector<FillPoint>> &loops) {
    std::vector<FillOutline> out;
    for (std::vector<FillPoint> &l : loops) out.push_back({(int32_t)l.size(), l.data(), 0, (int32_t)l.size()});
    return out;
}

std::vector<FillPoint> box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Whether a fringe's strips (vertices at their outline point plus offset, 0.675 pixels at 32) cover a point.
bool strips_cover(const MeshChunk *list, float x, float y) {
    for (const MeshChunk *c = list; c != nullptr; c = c->next)
        for (uint32_t i = 0; i + 2 < c->index_count; i += 3) {
            FillPoint q[3];
            for (int k = 0; k < 3; k++) {
                const StrokeVertex &v = c->vertices[c->indices[i + k]];
                q[k] = {v.x + v.ox * (0.675f / 32.0f), v.y + v.oy * (0.675f / 32.0f)};
            }
            double d[3];
            for (int k = 0; k < 3; k++) {
                const FillPoint &a = q[k], &b = q[(k + 1) % 3];
                d[k] = ((double)b.x - a.x) * ((double)y - a.y) - ((double)x - a.x) * ((double)b.y - a.y);
            }
            if ((d[0] >= 0 && d[1] >= 0 && d[2] >= 0) || (d[0] <= 0 && d[1] <= 0 && d[2] <= 0)) return true;
        }
    return false;
}

TEST_F(Fringe, OnlyTheBoundaryOfTheBodyGetsAFringe) {
    const float translation[2] = {0, 0};
    struct Case {
        const char *what;
        std::vector<std::vector<FillPoint>> loops;
        size_t triangles;  // of the whole fringe
        FillPoint probe;
        bool covered;      // whether a strip covers the probe
    } cases[] = {
        // Each square loses the stretch of its edges inside the other: a run of four pieces with three
        // bevels each, as a whole square has, but none along x = 10 inside the second square.
        {"overlapping squares", {box(0, 0, 10, 10), box(5, 5, 15, 15)}, 2 * (4 * 2 + 3), {9.8f, 8.0f}, false},
        // The shared edge gets no fringe: each bar keeps three sides.
        {"bars sharing an edge", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, 2 * (3 * 2 + 2), {10.0f, 5.0f}, false},
        // A hole crosses nothing: both loops keep their whole fringe.
        {"a square with a hole", {box(0, 0, 20, 20), {{5, 5}, {5, 15}, {15, 15}, {15, 5}}}, 2 * (4 * 2 + 3),
         {5.0f, 10.0f}, true},
        {"squares apart", {box(0, 0, 10, 10), box(20, 0, 30, 10)}, 2 * (4 * 2 + 3), {10.0f, 5.0f}, true},
    };
    for (Case &c : cases) {
        std::vector<FillOutline> o = outlines_of(c.loops);
        MeshChunk *list = lumo_compute_aa_mesh(player, k_identity, translation, 1.0f, o.data(), (int32_t)o.size(), 1, 1, nullptr);
        Mesh m;
        for (MeshChunk *chunk = list; chunk != nullptr; chunk = chunk->next) m.add(chunk);
        EXPECT_EQ(m.triangles.size(), c.triangles) << c.what;
        EXPECT_EQ(strips_cover(list, c.probe.x, c.probe.y), c.covered) << c.what;
        lumo_free_mesh_chunks(player, list);
    }
}

TEST_F(Fringe, PastTheWorkBoundEveryLoopKeepsItsWholeFringe) {
    // Loops of 256 points on one spot: each pair costs 4 * 256 * 256 tests, and 33 pairs pass the bound
    // of 2^23 where 32 do not.
    const float translation[2] = {0, 0};
    for (int32_t loops : {8, 9}) {  // 28 and 36 pairs
        std::vector<std::vector<FillPoint>> rings;
        for (int32_t r = 0; r < loops; r++) {
            std::vector<FillPoint> ring;
            for (int32_t k = 0; k < 256; k++) {
                double a = k * 2 * M_PI / 256;
                ring.push_back({(float)(50 + (10 + r) * std::cos(a)), (float)(50 + (10 + r) * std::sin(a))});
            }
            rings.push_back(ring);
        }
        std::vector<FillOutline> o = outlines_of(rings);
        FringeBoundary fb;
        int32_t analysed = lumo_fringe_boundary_begin(player, &fb, o.data(), (int32_t)o.size(), k_identity, translation, 1.0f);
        EXPECT_EQ(analysed, loops == 8 ? 1 : 0) << loops;
        if (analysed) {
            // Nested rings cross nothing, and all but the outermost lie inside another: no fringe there.
            EXPECT_GT(lumo_fringe_boundary_pieces(player, &fb, 0, 0), 0);
            EXPECT_EQ(lumo_fringe_boundary_pieces(player, &fb, loops - 1, 0), 0);
            lumo_fringe_boundary_end(player, &fb);
        } else {
            EXPECT_EQ(fb.loops, nullptr) << "nothing is held";
        }
    }
}

TEST_F(Fringe, ANotANumberTranslationMakesNothing) {
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    FillOutline o = {3, nullptr, 0, 3};
    FillPoint p[3] = {{0, 0}, {1, 0}, {0, 1}};
    o.points = p;
    const float translation[2] = {NAN, 0};
    EXPECT_EQ(lumo_compute_aa_mesh(player, k_identity, translation, 1.0f, &o, 1, 1, 0, nullptr), nullptr);
    EXPECT_EQ(profiler.count(20), 0u) << "no zone either";
    LumoUseProflux(nullptr, 0);
}

}  // namespace
