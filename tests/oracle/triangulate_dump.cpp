// Writes random polygons (simple ones, ones with holes, ones with collinear runs and repeated points, holes
// touching each other) with the area of their triangulation by the library, for earcut_areas.py to compare
// with the area of Debian's earcut triangulation of the same rings. One case per line:
//   rings count... ; x y pairs of every ring ; library area
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "lumo_alloc.h"
#include "report_capture.h"
#include "swf_mesh.h"

namespace {

using Ring = std::vector<FillPoint>;

Ring star(std::mt19937 &rng, int n, float cx, float cy, float r0, float r1, bool clockwise) {
    std::uniform_real_distribution<float> radius(r0, r1), jitter(0.0f, 0.9f);
    Ring ring;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * (i + jitter(rng)) / n * (clockwise ? -1 : 1);
        float r = radius(rng);
        ring.push_back({cx + r * (float)std::cos(a), cy + r * (float)std::sin(a)});
    }
    return ring;
}

// Repeats some points and splits some edges into collinear runs.
Ring roughen(std::mt19937 &rng, const Ring &in) {
    Ring out;
    for (size_t i = 0; i < in.size(); i++) {
        FillPoint p = in[i], q = in[(i + 1) % in.size()];
        out.push_back(p);
        if (rng() % 4 == 0) out.push_back(p);
        if (rng() % 4 == 1)
            for (int k = 1; k < 3; k++) out.push_back({p.x + (q.x - p.x) * k / 3, p.y + (q.y - p.y) * k / 3});
    }
    return out;
}

double library_area(Lumo *player, const std::vector<Ring> &rings) {
    std::vector<FillOutline> outlines;
    for (const Ring &r : rings) {
        FillOutline o;
        o.count = (int32_t)r.size();
        o.points = (FillPoint *)lumo_transient_alloc(player, r.size() * sizeof(FillPoint),
                                                     LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
        std::copy(r.begin(), r.end(), o.points);
        o.hole = 0;
        o.extra = o.count;
        outlines.push_back(o);
    }
    FillPoint *v = nullptr;
    uint16_t *idx = nullptr;
    uint32_t ni = 0, nv = 0;
    lumo_triangulate(player, outlines.data(), (int32_t)outlines.size(), &v, &idx, &ni, &nv, 0.01f, nullptr, nullptr);
    double area = 0;
    for (uint32_t i = 0; i + 2 < ni; i += 3) {
        FillPoint a = v[idx[i]], b = v[idx[i + 1]], c = v[idx[i + 2]];
        area += 0.5 * std::fabs(((double)b.x - a.x) * ((double)c.y - a.y) - ((double)c.x - a.x) * ((double)b.y - a.y));
    }
    lumo_transient_free(player, v);
    lumo_transient_free(player, idx);
    for (FillOutline &o : outlines) lumo_transient_free(player, o.points);
    return area;
}

void emit(Lumo *player, const std::vector<Ring> &rings) {
    std::printf("%zu", rings.size());
    for (const Ring &r : rings) std::printf(" %zu", r.size());
    std::printf(" ;");
    for (const Ring &r : rings)
        for (FillPoint p : r) std::printf(" %.9g %.9g", p.x, p.y);
    std::printf(" ; %.9g\n", library_area(player, rings));
}

}  // namespace

int main() {
    LumoInit(nullptr);
    Lumo *player = make_test_player();
    std::mt19937 rng(42);
    for (int round = 0; round < 60; round++) emit(player, {star(rng, 3 + (int)(rng() % 300), 0, 0, 10, 100, round % 2)});
    for (int round = 0; round < 60; round++) {
        std::vector<Ring> rings = {star(rng, 20 + (int)(rng() % 80), 0, 0, 200, 300, false)};
        int holes = 1 + (int)(rng() % 6);
        for (int h = 0; h < holes; h++) {
            double a = 2 * M_PI * h / holes;
            rings.push_back(star(rng, 3 + (int)(rng() % 20), (float)(110 * std::cos(a)), (float)(110 * std::sin(a)), 5,
                                 30, true));
        }
        if (round % 3 == 0)
            for (Ring &r : rings) r = roughen(rng, r);
        emit(player, rings);
    }
    // Square holes touching at corners along a diagonal.
    for (int n = 1; n <= 6; n++) {
        std::vector<Ring> rings = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
        for (int k = 0; k < n; k++) {
            float x = 10.0f + 12.0f * k;
            rings.push_back({{x, x}, {x, x + 12}, {x + 12, x + 12}, {x + 12, x}});
        }
        emit(player, rings);
    }
    destroy_test_player(player);
    LumoShutdown();
    return 0;
}
