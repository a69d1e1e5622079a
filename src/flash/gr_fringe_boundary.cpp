// The boundary of a fill's body among its loops, for the anti-alias fringe. A fill's loops may overlap
// (the contours of a glyph, subpaths of a script drawing) or share edges (adjacent rectangles of one
// fill). A fringe laid along a stretch of one loop that lies inside another loop's body would keep its
// partial coverage there: it is drawn before the body, with the fill's anti-alias id, and the first part
// of a fill that reaches a pixel owns it. So each edge of a loop whose box meets another's is cut where
// the other loops cross or touch it, and a piece keeps its fringe only when it bounds the body: covered
// on one side and not on the other, by the non-zero winding rule that the triangulation follows (every
// loop that is no hole is filled, holes cut what is around them).
#include <math.h>
#include <stdlib.h>

#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_mesh.h"

typedef FillPoint Vec;

enum {
    // Work bound: the edge pairs of loops whose boxes meet, tested twice (crossings, then the winding at
    // each piece). Past it every loop keeps its whole fringe, as without the analysis.
    FRINGE_BOUNDARY_BUDGET = 1 << 23,
    FRINGE_BOUNDARY_MAX_PAIRS = 1 << 16
};

// Where a test point lies off a piece: a hundredth of a pixel.
static const float k_side_distance = 0.01f;

static float *growable_floats(Lumo *player, float *block, int32_t *capacity, int32_t need) {
    if (need <= *capacity) return block;
    int32_t grown = LUMO_MAX(need, *capacity * 2);
    grown = LUMO_MAX(grown, 16);
    *capacity = grown;
    return (float *)lumo_transient_realloc(player, block, (size_t)grown * sizeof(float),
                                           LUMO_MEM_GR_TRIANGULATE_OUTLINE);
}

static int32_t boxes_meet(const float *a, const float *b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// A loop by the left edge of its box, for the sweep that pairs them.
typedef struct LoopEdge {
    float left;
    int32_t loop;
} LoopEdge;
static int32_t by_left_edge(const void *a, const void *b) {
    float x = ((const LoopEdge *)a)->left, y = ((const LoopEdge *)b)->left;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int32_t lumo_fringe_boundary_begin(Lumo *player, FringeBoundary *fb, const FillOutline *outlines, int32_t count,
                                   const float *matrix, const float *translation, float pixel_scale) {
    memset(fb, 0, sizeof *fb);
    if (count < 2) return 0;
    FringeLoop *loops = (FringeLoop *)lumo_transient_alloc(player, (size_t)count * sizeof(FringeLoop),
                                                           LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    memset(loops, 0, (size_t)count * sizeof(FringeLoop));
    fb->loops = loops;
    fb->count = count;
    fb->side = k_side_distance / (pixel_scale > 0.0f ? pixel_scale : 1.0f);
    // The loops in pixel space, each with its box and orientation; a closing repeat of the first point
    // is dropped (every loop is closed).
    for (int32_t i = 0; i < count; i++) {
        const FillOutline *o = &outlines[i];
        FringeLoop *loop = &loops[i];
        int32_t n = o->points != nullptr ? o->count : 0;
        if (n > 1 && o->points[n - 1].x == o->points[0].x && o->points[n - 1].y == o->points[0].y) n--;
        if (n < 2) continue;
        loop->points = (Vec *)lumo_transient_alloc(player, (size_t)n * sizeof(Vec), LUMO_MEM_GR_TRIANGULATE_OUTLINE,
                                                   LUMO_HERE);
        loop->count = n;
        double area = 0.0;
        for (int32_t k = 0; k < n; k++) {
            const FillPoint *q = &o->points[k];
            Vec p = {matrix[0] * q->x + matrix[1] * q->y + translation[0], matrix[2] * q->x + matrix[3] * q->y + translation[1]};
            loop->points[k] = p;
            if (k == 0) {
                loop->box[0] = loop->box[2] = p.x;
                loop->box[1] = loop->box[3] = p.y;
            }
            loop->box[0] = LUMO_MIN(loop->box[0], p.x);
            loop->box[1] = LUMO_MIN(loop->box[1], p.y);
            loop->box[2] = LUMO_MAX(loop->box[2], p.x);
            loop->box[3] = LUMO_MAX(loop->box[3], p.y);
        }
        for (int32_t k = 0; k < n; k++) {
            Vec a = loop->points[k], b = loop->points[(k + 1) % n];
            area += (double)a.x * b.y - (double)b.x * a.y;
        }
        // Turning anticlockwise (positive area) a loop winds +1 on the left of its edges, else -1 on the
        // right; the other side is outside it.
        loop->left_winding = area > 0.0 ? 1 : 0;
        for (int32_t c = 0; c < 4; c++) loop->box[c] += c < 2 ? -fb->side : fb->side;
    }
    // Pairs of loops whose boxes meet, by a sweep along x; their edge pairs are the work.
    LoopEdge *order = (LoopEdge *)lumo_transient_alloc(player, (size_t)count * sizeof(LoopEdge),
                                                       LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    for (int32_t i = 0; i < count; i++) {
        order[i].left = loops[i].box[0];
        order[i].loop = i;
    }
    qsort(order, (size_t)count, sizeof *order, by_left_edge);
    int32_t *pairs = nullptr, pair_count = 0, pair_capacity = 0;
    int64_t work = 0;
    int32_t within = 1;
    for (int32_t a = 0; a < count && within; a++) {
        const FringeLoop *la = &loops[order[a].loop];
        if (la->count == 0) continue;
        for (int32_t b = a + 1; b < count && order[b].left <= la->box[2]; b++) {
            const FringeLoop *lb = &loops[order[b].loop];
            if (lb->count == 0 || !boxes_meet(la->box, lb->box)) continue;
            work += 4 * (int64_t)la->count * lb->count;
            if (work > FRINGE_BOUNDARY_BUDGET || pair_count == FRINGE_BOUNDARY_MAX_PAIRS) {
                within = 0;
                break;
            }
            if (pair_count == pair_capacity) {
                pair_capacity = LUMO_MAX(16, pair_capacity * 2);
                pairs = (int32_t *)lumo_transient_realloc(player, pairs, (size_t)pair_capacity * 2 * sizeof(int32_t),
                                                          LUMO_MEM_GR_TRIANGULATE_OUTLINE);
            }
            pairs[2 * pair_count] = order[a].loop;
            pairs[2 * pair_count + 1] = order[b].loop;
            pair_count++;
        }
    }
    lumo_transient_free(player, order);
    if (!within || pair_count == 0) {
        if (pairs != nullptr) lumo_transient_free(player, pairs);
        lumo_fringe_boundary_end(player, fb);
        return 0;
    }
    // Each loop's neighbours, one list after another.
    for (int32_t p = 0; p < 2 * pair_count; p++) loops[pairs[p]].other_count++;
    int32_t start = 0;
    for (int32_t i = 0; i < count; i++) {
        loops[i].first_other = start;
        start += loops[i].other_count;
        loops[i].other_count = 0;
    }
    fb->others = (int32_t *)lumo_transient_alloc(player, (size_t)start * sizeof(int32_t),
                                                 LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    for (int32_t p = 0; p < pair_count; p++) {
        int32_t i = pairs[2 * p], j = pairs[2 * p + 1];
        fb->others[loops[i].first_other + loops[i].other_count++] = j;
        fb->others[loops[j].first_other + loops[j].other_count++] = i;
    }
    lumo_transient_free(player, pairs);
    return 1;
}

void lumo_fringe_boundary_end(Lumo *player, FringeBoundary *fb) {
    if (fb->loops != nullptr) {
        for (int32_t i = 0; i < fb->count; i++)
            if (fb->loops[i].points != nullptr) lumo_transient_free(player, fb->loops[i].points);
        lumo_transient_free(player, fb->loops);
    }
    if (fb->others != nullptr) lumo_transient_free(player, fb->others);
    if (fb->pieces != nullptr) lumo_transient_free(player, fb->pieces);
    if (fb->cuts != nullptr) lumo_transient_free(player, fb->cuts);
    memset(fb, 0, sizeof *fb);
}

// The winding number of a loop around a point (anticlockwise positive).
static int32_t winding_of(const FringeLoop *loop, Vec p) {
    if (p.x < loop->box[0] || p.x > loop->box[2] || p.y < loop->box[1] || p.y > loop->box[3]) return 0;
    int32_t w = 0;
    for (int32_t k = 0; k < loop->count; k++)
        w += lumo_winding_step(loop->points[k], loop->points[k + 1 < loop->count ? k + 1 : 0], p.x, p.y);
    return w;
}

// Whether the piece a-b of loop i (in the loop's own direction) bounds the body: covered on one side and
// not on the other.
static int32_t bounds_body(const FringeBoundary *fb, int32_t i, Vec a, Vec b) {
    const FringeLoop *loop = &fb->loops[i];
    double dx = (double)b.x - a.x, dy = (double)b.y - a.y, len = sqrt(dx * dx + dy * dy);
    if (!(len > 0.0)) return 1;
    double k = fb->side / len;
    Vec m = {(float)((a.x + b.x) * 0.5), (float)((a.y + b.y) * 0.5)};
    Vec left = {(float)(m.x - dy * k), (float)(m.y + dx * k)}, right = {(float)(m.x + dy * k), (float)(m.y - dx * k)};
    int32_t wl = loop->left_winding, wr = loop->left_winding - 1;
    for (int32_t o = 0; o < loop->other_count; o++) {
        const FringeLoop *other = &fb->loops[fb->others[loop->first_other + o]];
        wl += winding_of(other, left);
        wr += winding_of(other, right);
    }
    return (wl != 0) != (wr != 0);
}

// The parameters along a-b (strictly inside it) where the edges of another loop cross or touch it.
static int32_t cut_edge(Lumo *player, FringeBoundary *fb, const FringeLoop *other, Vec a, Vec b, int32_t cuts) {
    float box[4] = {LUMO_MIN(a.x, b.x) - fb->side, LUMO_MIN(a.y, b.y) - fb->side, LUMO_MAX(a.x, b.x) + fb->side,
                    LUMO_MAX(a.y, b.y) + fb->side};
    if (!boxes_meet(box, other->box)) return cuts;
    double rx = (double)b.x - a.x, ry = (double)b.y - a.y, r2 = rx * rx + ry * ry;
    if (!(r2 > 0.0)) return cuts;
    for (int32_t k = 0; k < other->count; k++) {
        Vec c = other->points[k], d = other->points[k + 1 < other->count ? k + 1 : 0];
        if (LUMO_MAX(c.x, d.x) < box[0] || LUMO_MIN(c.x, d.x) > box[2] || LUMO_MAX(c.y, d.y) < box[1] ||
            LUMO_MIN(c.y, d.y) > box[3])
            continue;
        double sx = (double)d.x - c.x, sy = (double)d.y - c.y, qx = (double)c.x - a.x, qy = (double)c.y - a.y;
        double den = rx * sy - ry * sx;
        double found[2];
        int32_t n = 0;
        if (fabs(den) > 1e-9 * sqrt(r2 * (sx * sx + sy * sy))) {
            double t = (qx * sy - qy * sx) / den, u = (qx * ry - qy * rx) / den;
            if (u >= 0.0 && u <= 1.0) found[n++] = t;
        } else {
            // Along the same line: the other edge's ends cut this one where they lie on it.
            for (int32_t e = 0; e < 2; e++) {
                Vec p = e == 0 ? c : d;
                double px = (double)p.x - a.x, py = (double)p.y - a.y;
                if (fabs(rx * py - ry * px) <= fb->side * sqrt(r2)) found[n++] = (px * rx + py * ry) / r2;
            }
        }
        for (int32_t f = 0; f < n; f++) {
            if (!(found[f] > 0.0 && found[f] < 1.0)) continue;
            fb->cuts = growable_floats(player, fb->cuts, &fb->cut_capacity, cuts + 1);
            fb->cuts[cuts++] = (float)found[f];
        }
    }
    return cuts;
}

static void sort_floats(float *v, int32_t n) {
    for (int32_t i = 1; i < n; i++) {
        float x = v[i];
        int32_t j = i - 1;
        for (; j >= 0 && v[j] > x; j--) v[j + 1] = v[j];
        v[j + 1] = x;
    }
}

static void add_piece(Lumo *player, FringeBoundary *fb, int32_t *count, Vec from, Vec to, int32_t keep) {
    if (*count == fb->piece_capacity) {
        fb->piece_capacity = LUMO_MAX(16, fb->piece_capacity * 2);
        fb->pieces = (FringePiece *)lumo_transient_realloc(player, fb->pieces, (size_t)fb->piece_capacity * sizeof(FringePiece),
                                                           LUMO_MEM_GR_TRIANGULATE_OUTLINE);
    }
    FringePiece *piece = &fb->pieces[(*count)++];
    piece->from = from;
    piece->to = to;
    piece->keep = keep;
}

int32_t lumo_fringe_boundary_pieces(Lumo *player, FringeBoundary *fb, int32_t i, int32_t backwards) {
    const FringeLoop *loop = &fb->loops[i];
    if (loop->other_count == 0 || loop->count < 2) return 0;
    int32_t n = loop->count, count = 0, dropped = 0;
    for (int32_t w = 0; w < n; w++) {
        // Edges in the order of the walk; each is cut and judged in the loop's own direction.
        int32_t e = backwards ? n - 1 - w : w;
        Vec a = loop->points[e], b = loop->points[e + 1 < n ? e + 1 : 0];
        int32_t cuts = 0;
        for (int32_t o = 0; o < loop->other_count; o++) cuts = cut_edge(player, fb, &fb->loops[fb->others[loop->first_other + o]], a, b, cuts);
        sort_floats(fb->cuts, cuts);
        int32_t first = count;
        float t0 = 0.0f;
        for (int32_t c = 0; c <= cuts; c++) {
            float t1 = c < cuts ? fb->cuts[c] : 1.0f;
            if (c < cuts && t1 - t0 < 1e-6f) continue;
            Vec p = {a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
            Vec q = c < cuts ? Vec{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1} : b;
            if (t0 == 0.0f) p = a;
            int32_t keep = bounds_body(fb, i, p, q);
            dropped |= !keep;
            add_piece(player, fb, &count, p, q, keep);
            t0 = t1;
        }
        if (backwards) {
            // Walked the other way: the edge's pieces in reverse, each turned round.
            for (int32_t l = first, r = count - 1; l < r; l++, r--) {
                FringePiece t = fb->pieces[l];
                fb->pieces[l] = fb->pieces[r];
                fb->pieces[r] = t;
            }
            for (int32_t k = first; k < count; k++) {
                Vec t = fb->pieces[k].from;
                fb->pieces[k].from = fb->pieces[k].to;
                fb->pieces[k].to = t;
            }
        }
    }
    return dropped ? count : 0;
}
