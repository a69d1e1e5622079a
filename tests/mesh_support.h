// Helpers of the tessellation tests: a fixture with a player record (heap and scratch area) and a warning
// log, a path builder for ShapeOutline runs, and geometry used to check meshes (areas, containment).
#ifndef LUMO_TEST_MESH_SUPPORT_H
#define LUMO_TEST_MESH_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "lumo_player.h"
#include "report_capture.h"
#include "swf_mesh.h"

namespace mesh {

struct MeshTest : ::testing::Test {
    Lumo *player = nullptr;
    std::unique_ptr<WarningLog> log;

    void SetUp() override {
        LumoInit(nullptr);
        log.reset(new WarningLog());
        player = make_test_player();
        ASSERT_NE(player, nullptr);
        player->curve_tolerance = 0.25f;
    }
    void TearDown() override {
        EXPECT_EQ(player->scratch_top, player->scratch_size) << "the scratch area is handed back";
        destroy_test_player(player);
        log.reset();
        LumoShutdown();
    }
    uint32_t blocks(uint32_t category) const { return player->category_blocks[category]; }
};

// A run of PathVertex records with the style arrays it needs.
struct Path {
    std::vector<PathVertex> v;
    std::vector<uint8_t> line_block;  // LineStyleArray followed by LineStyle entries

    Path &move(float x, float y) { return add(LUMO_PATH_MOVE, x, y, 0, 0, 0, 0, 0); }
    Path &line(float x, float y, uint16_t f0 = 1, uint16_t f1 = 0, uint16_t l = 0) {
        return add(LUMO_PATH_LINE, x, y, 0, 0, f0, f1, l);
    }
    Path &curve(float cx, float cy, float x, float y, uint16_t f0 = 1, uint16_t f1 = 0, uint16_t l = 0) {
        return add(LUMO_PATH_CURVE, x, y, cx, cy, f0, f1, l);
    }
    Path &add(uint8_t type, float x, float y, float cx, float cy, uint16_t f0, uint16_t f1, uint16_t l) {
        PathVertex p;
        memset(&p, 0, sizeof p);
        p.type = type;
        p.x = x;
        p.y = y;
        p.cx = cx;
        p.cy = cy;
        p.fill0 = f0;
        p.fill1 = f1;
        p.line = l;
        v.push_back(p);
        return *this;
    }
    // A closed polygon of lines (a move to the first point, then lines back round to it).
    Path &polygon(const std::vector<FillPoint> &points, uint16_t f0 = 1, uint16_t f1 = 0, uint16_t l = 0) {
        move(points[0].x, points[0].y);
        for (size_t i = 1; i <= points.size(); i++) line(points[i % points.size()].x, points[i % points.size()].y, f0, f1, l);
        return *this;
    }
    Path &styles(const std::vector<LineStyle> &lines) {
        line_block.assign(sizeof(LineStyleArray) + lines.size() * sizeof(LineStyle), 0);
        ((LineStyleArray *)line_block.data())->count = (int32_t)lines.size();
        memcpy(line_block.data() + sizeof(LineStyleArray), lines.data(), lines.size() * sizeof(LineStyle));
        return *this;
    }
    ShapeOutline outline() {
        ShapeOutline o;
        memset(&o, 0, sizeof o);
        o.vertices = v.empty() ? nullptr : v.data();
        o.vertex_count = (int32_t)v.size();
        o.line_styles = line_block.empty() ? nullptr : (LineStyleArray *)line_block.data();
        return o;
    }
};

inline LineStyle solid_line(float width, uint8_t join = LUMO_JOIN_ROUND, uint8_t cap = LUMO_CAP_ROUND,
                            uint8_t flags = 0, float miter = 0.0f) {
    LineStyle s;
    memset(&s, 0, sizeof s);
    s.fill.type = LUMO_FILL_SOLID;
    for (int i = 0; i < 2; i++) {
        s.fill.colors[i][0] = 255;
        s.fill.colors[i][3] = 255;
    }
    s.width = s.end_width = width;
    s.join = join;
    s.start_cap = s.end_cap = cap;
    s.flags = flags;
    s.miter_limit = miter;
    return s;
}

// Twice the signed area of a loop (positive counter-clockwise with y up).
inline double area2(const std::vector<FillPoint> &p) {
    double s = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) s += (double)p[j].x * p[i].y - (double)p[i].x * p[j].y;
    return s;
}

inline double triangle_area(FillPoint a, FillPoint b, FillPoint c) {
    return 0.5 * std::fabs(((double)b.x - a.x) * ((double)c.y - a.y) - ((double)c.x - a.x) * ((double)b.y - a.y));
}

// Even-odd containment over a set of loops.
inline bool inside_loops(const std::vector<std::vector<FillPoint>> &loops, double x, double y) {
    bool in = false;
    for (const auto &p : loops)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
            if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
                in = !in;
    return in;
}

inline std::vector<FillPoint> outline_points(const FillOutline &o) {
    return std::vector<FillPoint>(o.points, o.points + o.count);
}

}  // namespace mesh

#endif
