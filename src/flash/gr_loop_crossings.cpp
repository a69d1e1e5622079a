// Loops of one fill that cross themselves. A star drawn as one loop through its five points winds once
// round each point and twice round its centre; taken as it stands, the ear clipper (which expects simple
// polygons) fills the valleys between the points, and the fringe of every crossing edge lies inside the
// body. Such a loop is split at its crossings into simple loops that bound the region it winds round
// (the non-zero rule, as overlapping loops of one fill are drawn): at each crossing the two passes swap
// their continuations, which keeps the direction of travel and leaves pieces that only touch there. A
// piece is kept where the winding is zero on one side of it and not on the other, in the loop's own
// direction when the filled side is its inside and the other way round (a hole) when it is its outside.
#include <math.h>
#include <stdlib.h>

#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_mesh.h"

enum {
    // Loops of up to this many edges are swept in storage local to the call.
    CROSSINGS_LOCAL_EDGES = 256,
    // Past these a loop is kept as it is: more crossings than this, or more work finding them (edge pairs
    // tested) and weighing the pieces (the loop's edges, once per piece) than the bound per point.
    CROSSINGS_MAX = 1 << 15,
    CROSSINGS_WORK_PER_POINT = 1 << 10,
    CROSSINGS_WORK_BASE = 1 << 20
};

typedef struct EdgeSpan {
    float y0;
    int32_t edge;
} EdgeSpan;

static int by_top(const void *a, const void *b) {
    float x = ((const EdgeSpan *)a)->y0, y = ((const EdgeSpan *)b)->y0;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Where edge `edge` meets the crossing `crossing`, at parameter t along it; slot says which of the
// crossing's two passes it is.
typedef struct CrossingPass {
    double t;
    int32_t edge;
    int32_t crossing;
    int32_t slot;
} CrossingPass;

static int by_edge_then_t(const void *a, const void *b) {
    const CrossingPass *x = (const CrossingPass *)a, *y = (const CrossingPass *)b;
    if (x->edge != y->edge) return x->edge < y->edge ? -1 : 1;
    return x->t < y->t ? -1 : (x->t > y->t ? 1 : 0);
}

typedef struct LoopSplit {
    Lumo *player;
    const FillPoint *points;  // the loop, its first point repeated after its last
    int32_t count;            // edges (points without the repeat)
    int64_t work;             // left before the loop is kept as it is
    CrossingPass *passes;     // two per crossing
    FillPoint *at;            // each crossing's point
    int32_t crossings, capacity;
} LoopSplit;

static inline FillPoint edge_end(const LoopSplit *s, int32_t e) { return s->points[e + 1]; }

static inline int32_t adjacent(int32_t e, int32_t f, int32_t n) {
    return f == e + 1 || e == f + 1 || (e == 0 && f == n - 1) || (f == 0 && e == n - 1);
}

// Records the proper crossing of edges e and f: where along each it lies, and the one point both passes
// share.
static int32_t add_crossing(LoopSplit *s, int32_t e, int32_t f) {
    if (s->crossings == CROSSINGS_MAX) return 0;
    if (s->crossings == s->capacity) {
        s->capacity = LUMO_MAX(16, s->capacity * 2);
        s->passes = (CrossingPass *)lumo_transient_realloc(s->player, s->passes,
                                                           (size_t)s->capacity * 2 * sizeof(CrossingPass),
                                                           LUMO_MEM_GR_TRIANGULATE_OUTLINE);
        s->at = (FillPoint *)lumo_transient_realloc(s->player, s->at, (size_t)s->capacity * sizeof(FillPoint),
                                                    LUMO_MEM_GR_TRIANGULATE_OUTLINE);
    }
    FillPoint p = s->points[e], q = edge_end(s, e), a = s->points[f], b = edge_end(s, f);
    double rx = (double)q.x - p.x, ry = (double)q.y - p.y, sx = (double)b.x - a.x, sy = (double)b.y - a.y;
    double ax = (double)a.x - p.x, ay = (double)a.y - p.y;
    double d = rx * sy - ry * sx;
    double t = d != 0.0 ? (ax * sy - ay * sx) / d : 0.5, u = d != 0.0 ? (ax * ry - ay * rx) / d : 0.5;
    t = LUMO_MIN(LUMO_MAX(t, 0.0), 1.0);
    u = LUMO_MIN(LUMO_MAX(u, 0.0), 1.0);
    int32_t c = s->crossings++;
    FillPoint x = {(float)(p.x + rx * t), (float)(p.y + ry * t)};
    s->at[c] = x;
    CrossingPass first = {t, e, c, 0}, second = {u, f, c, 1};
    s->passes[2 * c] = first;
    s->passes[2 * c + 1] = second;
    return 1;
}

// Tests edges e and f (one unit of work, as is every pair looked at); 0 when the work or the crossings
// pass their bounds.
static inline int32_t test_pair(LoopSplit *s, int32_t e, int32_t f) {
    if (--s->work < 0) return 0;
    if (!lumo_segments_cross(s->points[e], edge_end(s, e), s->points[f], edge_end(s, f))) return 1;
    return add_crossing(s, e, f);
}

// A run of edges along which y never turns back: no two of its edges cross properly (they meet at most
// at one height, where one of them ends), so only edges of different runs are tested.
typedef struct MonotoneRun {
    int32_t first, count;
    int32_t falling;
    float box[4];
} MonotoneRun;

// The run's k-th edge in the order of rising y.
static inline int32_t run_edge(const MonotoneRun *r, int32_t k) { return r->falling ? r->first + r->count - 1 - k : r->first + k; }

static inline void edge_heights(const LoopSplit *s, int32_t e, float *y0, float *y1) {
    float a = s->points[e].y, b = s->points[e + 1].y;
    *y0 = LUMO_MIN(a, b);
    *y1 = LUMO_MAX(a, b);
}

// The first of the run's edges (in the order of rising y) that reaches up to y; both ends of its edges
// rise along the run.
static int32_t first_reaching(const LoopSplit *s, const MonotoneRun *r, float y) {
    int32_t lo = 0, hi = r->count;
    while (lo < hi) {
        int32_t mid = (lo + hi) >> 1, e = run_edge(r, mid);
        if (LUMO_MAX(s->points[e].y, s->points[e + 1].y) < y) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The crossings between two runs, walking both in the order of rising y and testing the edges whose
// heights overlap. Edges wholly below the other run's box are passed over at once.
static int32_t cross_runs(LoopSplit *s, const MonotoneRun *a, const MonotoneRun *b) {
    int32_t i = first_reaching(s, a, b->box[1]), j = first_reaching(s, b, a->box[1]);
    int32_t a_step = a->falling ? -1 : 1, b_step = b->falling ? -1 : 1;
    int32_t e = run_edge(a, i), f = run_edge(b, j);
    float ey0 = 0, ey1 = 0, fy0 = 0, fy1 = 0;
    if (i < a->count) edge_heights(s, e, &ey0, &ey1);
    if (j < b->count) edge_heights(s, f, &fy0, &fy1);
    while (i < a->count && j < b->count) {
        if (ey1 < fy0) {
            if (++i < a->count) edge_heights(s, e += a_step, &ey0, &ey1);
            continue;
        }
        if (fy1 < ey0) {
            if (++j < b->count) edge_heights(s, f += b_step, &fy0, &fy1);
            continue;
        }
        FillPoint p = s->points[e], q = s->points[e + 1];
        float ex0 = LUMO_MIN(p.x, q.x), ex1 = LUMO_MAX(p.x, q.x);
        for (int32_t k = j, g = f; k < b->count; k++, g += b_step) {
            FillPoint c = s->points[g], d = s->points[g + 1];
            if (LUMO_MIN(c.y, d.y) > ey1) break;
            if (LUMO_MAX(c.x, d.x) < ex0 || LUMO_MIN(c.x, d.x) > ex1) {
                if (--s->work < 0) return 0;
                continue;
            }
            if (!test_pair(s, e, g)) return 0;
        }
        if (++i < a->count) edge_heights(s, e += a_step, &ey0, &ey1);
    }
    return 1;
}

enum { CROSSINGS_LOCAL_RUNS = 32 };

// What one pass over the loop finds: whether every point is finite, its monotone runs (level edges join
// the run they meet; none are kept when there are more than CROSSINGS_LOCAL_RUNS), and whether it turns
// one way only, never back along itself.
typedef struct LoopProfile {
    int32_t finite;
    int32_t run_count;  // 0: too many to keep
    int32_t one_way;
} LoopProfile;

static void profile_loop(const LoopSplit *s, MonotoneRun *runs, LoopProfile *out) {
    const FillPoint *pt = s->points;
    int32_t n = s->count, count = 0, direction = 0, turn = 0, one_way = 1, finite = 1;
    // The run being made, kept in locals and stored when the next one starts.
    int32_t first = 0;
    float x0 = pt[0].x, y0 = pt[0].y, x1 = x0, y1 = y0;
    FillPoint p = pt[0], q = pt[1];
    float ux = q.x - p.x, uy = q.y - p.y;  // the edge's way; v is the next one's
    for (int32_t e = 0; e < n; e++) {
        FillPoint r = pt[e + 2 <= n ? e + 2 : 1];
        finite &= isfinite(p.x) & isfinite(p.y);
        float vx = r.x - q.x, vy = r.y - q.y;
        // Once the loop has turned back the turns no longer matter.
        if (one_way) {
            float cross = ux * vy - uy * vx;
            int32_t t = (cross > 0.0f) - (cross < 0.0f);
            if (t == 0 ? ux * vx + uy * vy < 0.0f : (turn != 0 && t != turn)) one_way = 0;
            turn = t != 0 ? t : turn;
        }
        int32_t d = (uy > 0.0f) - (uy < 0.0f);
        if (d != 0 && direction != 0 && d != direction) {
            if (count < CROSSINGS_LOCAL_RUNS) {
                MonotoneRun run = {first, e - first, direction < 0, {x0, y0, x1, y1}};
                runs[count] = run;
            }
            count++;
            first = e;
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            direction = 0;
        }
        direction = direction != 0 ? direction : d;
        x0 = LUMO_MIN(x0, q.x);
        y0 = LUMO_MIN(y0, q.y);
        x1 = LUMO_MAX(x1, q.x);
        y1 = LUMO_MAX(y1, q.y);
        p = q;
        q = r;
        ux = vx;
        uy = vy;
    }
    if (count < CROSSINGS_LOCAL_RUNS) {
        MonotoneRun run = {first, n - first, direction < 0, {x0, y0, x1, y1}};
        runs[count] = run;
    }
    count++;
    int32_t many = count > CROSSINGS_LOCAL_RUNS;
    out->finite = finite;
    // The last run goes on into the first when they run the same way; a loop that turns one way and
    // rises and falls once goes round once: it is convex (a star whose every corner turns the same way
    // goes round twice, in four runs).
    int32_t cyclic = count - (count > 1 && !many && runs[0].falling == runs[count - 1].falling);
    out->run_count = many ? 0 : count;
    out->one_way = one_way && cyclic <= 2;
}

static int32_t sweep_crossings(LoopSplit *s);

// The proper crossings of the loop's edges with each other: none in a convex loop, between its monotone
// runs when it has few (flattened curves make long runs), else by a sweep down the edges' tops. 0 when
// the work or the crossings pass their bounds.
static int32_t find_crossings(LoopSplit *s, const MonotoneRun *runs, const LoopProfile *profile) {
    if (profile->one_way) return 1;
    int32_t run_count = profile->run_count;
    if (run_count == 0) return sweep_crossings(s);
    for (int32_t a = 0; a < run_count; a++)
        for (int32_t b = a + 1; b < run_count; b++) {
            const float *p = runs[a].box, *q = runs[b].box;
            if (p[0] > q[2] || q[0] > p[2] || p[1] > q[3] || q[1] > p[3]) continue;
            if (!cross_runs(s, &runs[a], &runs[b])) return 0;
        }
    return 1;
}

// The same by a sweep down the edges' tops, for loops of many runs.
static int32_t sweep_crossings(LoopSplit *s) {
    int32_t n = s->count;
    EdgeSpan local_spans[CROSSINGS_LOCAL_EDGES];
    int32_t local_active[CROSSINGS_LOCAL_EDGES];
    EdgeSpan *spans = local_spans;
    int32_t *active = local_active;
    if (n > CROSSINGS_LOCAL_EDGES) {
        spans = (EdgeSpan *)lumo_transient_alloc(s->player, (size_t)n * sizeof(EdgeSpan), LUMO_MEM_GR_TRIANGULATE_OUTLINE,
                                                 LUMO_HERE);
        active = (int32_t *)lumo_transient_alloc(s->player, (size_t)n * sizeof(int32_t), LUMO_MEM_GR_TRIANGULATE_OUTLINE,
                                                 LUMO_HERE);
    }
    for (int32_t e = 0; e < n; e++) {
        spans[e].y0 = LUMO_MIN(s->points[e].y, edge_end(s, e).y);
        spans[e].edge = e;
    }
    qsort(spans, (size_t)n, sizeof *spans, by_top);
    int32_t live = 0, ok = 1;
    for (int32_t k = 0; k < n && ok; k++) {
        int32_t e = spans[k].edge;
        FillPoint p = s->points[e], q = edge_end(s, e);
        float x0 = LUMO_MIN(p.x, q.x), x1 = LUMO_MAX(p.x, q.x), y0 = spans[k].y0;
        int32_t kept = 0;
        for (int32_t i = 0; i < live; i++) {
            int32_t f = active[i];
            FillPoint a = s->points[f], b = edge_end(s, f);
            if (LUMO_MAX(a.y, b.y) < y0) continue;  // passed: leaves the active list
            active[kept++] = f;
            if (LUMO_MAX(a.x, b.x) < x0 || LUMO_MIN(a.x, b.x) > x1 || adjacent(e, f, n)) {
                ok = --s->work >= 0;
            } else {
                ok = test_pair(s, e, f);
            }
            if (!ok) break;
        }
        if (!ok) break;
        live = kept;
        active[live++] = e;
    }
    if (spans != local_spans) {
        lumo_transient_free(s->player, active);
        lumo_transient_free(s->player, spans);
    }
    return ok;
}

// The winding number round p (anticlockwise positive) of the loop's edges other than `skip`.
static int32_t winding_without(const LoopSplit *s, int32_t skip, double px, double py) {
    int32_t w = 0;
    for (int32_t e = 0; e < s->count; e++)
        if (e != skip) w += lumo_winding_step(s->points[e], edge_end(s, e), px, py);
    return w;
}

// One piece after the swaps: its points (a run of the pieces' point array), its orientation, and the
// middle of one of its edges that is not level, with the loop's edge that it lies on.
typedef struct LoopPiece {
    int32_t first, count;
    int32_t orientation;  // 1 anticlockwise, -1 clockwise, 0 without area
    int32_t edge;         // the loop's edge under the middle point
    int32_t rising;       // that edge goes up in y
    double mid_x, mid_y;
} LoopPiece;

// Splits the loop into pieces and appends those that bound its region to *out (grown as needed). 0 when
// the work bound was passed (nothing appended).
static int32_t split_loop(LoopSplit *s, FillOutline **out, int32_t *out_count, int32_t *out_capacity) {
    int32_t n = s->count, k = s->crossings;
    int32_t nodes = n + 2 * k;
    qsort(s->passes, (size_t)(2 * k), sizeof(CrossingPass), by_edge_then_t);
    // The loop with every crossing inserted where it lies along its edges, each crossing twice; each node
    // remembers the loop's edge that goes on from it.
    FillPoint *node_point = (FillPoint *)lumo_transient_alloc(s->player, (size_t)nodes * sizeof(FillPoint),
                                                              LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    int32_t *next = (int32_t *)lumo_transient_alloc(s->player, (size_t)nodes * 3 * sizeof(int32_t),
                                                    LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    int32_t *node_edge = next + nodes;
    int32_t *node_of = next + 2 * nodes;  // per crossing pass (2 * crossing + slot): its node
    int32_t at = 0;
    for (int32_t e = 0, pass = 0; e < n; e++) {
        node_edge[at] = e;
        node_point[at++] = s->points[e];
        for (; pass < 2 * k && s->passes[pass].edge == e; pass++) {
            node_of[2 * s->passes[pass].crossing + s->passes[pass].slot] = at;
            node_edge[at] = e;
            node_point[at++] = s->at[s->passes[pass].crossing];
        }
    }
    for (int32_t i = 0; i < nodes; i++) next[i] = i + 1 < nodes ? i + 1 : 0;
    // Each pass arriving at a crossing leaves along the other pass's way; the piece of edge from a node
    // lies on the edge of the node before the one it leads to.
    for (int32_t c = 0; c < k; c++) {
        int32_t a = node_of[2 * c], b = node_of[2 * c + 1];
        int32_t t = next[a];
        next[a] = next[b];
        next[b] = t;
    }
    // The pieces, node by node (node_of is done with: its room holds each node's visit mark).
    FillPoint *piece_points = (FillPoint *)lumo_transient_alloc(s->player, (size_t)nodes * sizeof(FillPoint),
                                                                LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    LoopPiece *pieces = (LoopPiece *)lumo_transient_alloc(s->player, (size_t)(k + 1) * sizeof(LoopPiece),
                                                          LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    uint8_t *seen = (uint8_t *)node_of;
    memset(seen, 0, (size_t)nodes);
    int32_t piece_count = 0, written = 0;
    for (int32_t start = 0; start < nodes; start++) {
        if (seen[start]) continue;
        LoopPiece *piece = &pieces[piece_count++];
        piece->first = written;
        piece->edge = -1;
        double area = 0.0;
        for (int32_t i = start; !seen[i]; i = next[i]) {
            seen[i] = 1;
            FillPoint p = node_point[i], q = node_point[next[i]];
            piece_points[written++] = p;
            area += (double)p.x * q.y - (double)q.x * p.y;
            if (piece->edge < 0 && p.y != q.y) {
                piece->edge = node_edge[next[i] > 0 ? next[i] - 1 : nodes - 1];
                piece->rising = q.y > p.y;
                piece->mid_x = ((double)p.x + q.x) * 0.5;
                piece->mid_y = ((double)p.y + q.y) * 0.5;
            }
        }
        piece->count = written - piece->first;
        piece->orientation = piece->count >= 3 && area != 0.0 && piece->edge >= 0 ? (area > 0.0 ? 1 : -1) : 0;
    }
    lumo_transient_free(s->player, next);
    lumo_transient_free(s->player, node_point);

    // The loop's own direction: that of its summed area.
    double total = 0.0;
    for (int32_t i = 0, j = n - 1; i < n; j = i++)
        total += (double)s->points[j].x * s->points[i].y - (double)s->points[i].x * s->points[j].y;
    int32_t own = total < 0.0 ? -1 : 1;

    // The winding on either side of a piece, at the middle of its edge: the loop's other edges give it
    // on the side away from the edge in x, and the edge adds its own step on the side towards it. A piece
    // that turns anticlockwise has its inside on the left of its way.
    int32_t *keep = (int32_t *)lumo_transient_alloc(s->player, (size_t)piece_count * sizeof(int32_t),
                                                    LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    int32_t ok = 1, kept = 0;
    for (int32_t c = 0; c < piece_count; c++) {
        const LoopPiece *piece = &pieces[c];
        keep[c] = 0;
        if (piece->orientation == 0) continue;
        s->work -= n;
        if (s->work < 0) {
            ok = 0;
            break;
        }
        int32_t right = winding_without(s, piece->edge, piece->mid_x, piece->mid_y);
        int32_t left = right + (piece->rising ? 1 : -1);
        int32_t inside_left = piece->rising == (piece->orientation > 0);
        int32_t inside = inside_left ? left : right, outside = inside_left ? right : left;
        if ((inside != 0) == (outside != 0)) continue;
        // Filled inside: the loop's direction; filled outside: a hole, the other way round.
        keep[c] = inside != 0 ? own : -own;
        kept++;
    }
    if (ok) {
        if (*out_count + kept > *out_capacity) {
            *out_capacity = LUMO_MAX(*out_count + kept, *out_capacity * 2);
            *out = (FillOutline *)lumo_transient_realloc(s->player, *out, (size_t)*out_capacity * sizeof(FillOutline),
                                                         LUMO_MEM_GR_TRIANGULATE_OUTLINE);
        }
        for (int32_t c = 0; c < piece_count; c++) {
            if (keep[c] == 0) continue;
            const LoopPiece *piece = &pieces[c];
            int32_t m = piece->count;
            FillPoint *points = (FillPoint *)lumo_transient_alloc(s->player, (size_t)(m + 1) * sizeof(FillPoint),
                                                                  LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
            const FillPoint *from = piece_points + piece->first;
            int32_t reversed = keep[c] != piece->orientation;
            for (int32_t i = 0; i < m; i++) points[i] = from[reversed ? m - 1 - i : i];
            points[m] = points[0];  // closed, as flattened loops are
            FillOutline *o = &(*out)[(*out_count)++];
            o->count = m + 1;
            o->points = points;
            o->hole = 0;
            o->extra = m + 1;
        }
    }
    lumo_transient_free(s->player, keep);
    lumo_transient_free(s->player, pieces);
    lumo_transient_free(s->player, piece_points);
    return ok;
}

void lumo_split_crossing_loops(Lumo *player, FillMesh *record) {
    FillOutline *outlines = record->outlines;
    int32_t count = record->outline_count;
    if (outlines == nullptr) return;
    FillOutline *out = nullptr;  // made at the first loop that is split
    int32_t out_count = 0, out_capacity = 0;
    for (int32_t i = 0; i < count; i++) {
        FillOutline *o = &outlines[i];
        int32_t n = o->points != nullptr ? o->count : 0;
        if (n > 1 && o->points[n - 1].x == o->points[0].x && o->points[n - 1].y == o->points[0].y) n--;
        int32_t split = 0;
        // A loop of three edges cannot cross itself.
        if (n >= 4) {
            LoopSplit s;
            memset(&s, 0, sizeof s);
            s.player = player;
            s.points = o->points;
            // A copy with the repeat, for a loop given without one the same to the bit (0 and -0 differ).
            FillPoint *closed = nullptr;
            if (n == o->count || memcmp(&o->points[n], &o->points[0], sizeof(FillPoint)) != 0) {
                closed = (FillPoint *)lumo_transient_alloc(player, (size_t)(n + 1) * sizeof(FillPoint),
                                                           LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
                memcpy(closed, o->points, (size_t)n * sizeof(FillPoint));
                closed[n] = closed[0];
                s.points = closed;
            }
            s.count = n;
            s.work = (int64_t)n * CROSSINGS_WORK_PER_POINT + CROSSINGS_WORK_BASE;
            MonotoneRun runs[CROSSINGS_LOCAL_RUNS];
            LoopProfile profile;
            profile_loop(&s, runs, &profile);
            // Points that are not finite leave the loop as it is.
            if (profile.finite && find_crossings(&s, runs, &profile) && s.crossings > 0) {
                if (out == nullptr) {
                    out_capacity = count + 2 * s.crossings;
                    out = (FillOutline *)lumo_transient_alloc(player, (size_t)out_capacity * sizeof(FillOutline),
                                                              LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
                    memcpy(out, outlines, (size_t)i * sizeof(FillOutline));
                    out_count = i;
                }
                split = split_loop(&s, &out, &out_count, &out_capacity);
            }
            if (s.passes != nullptr) {
                lumo_transient_free(player, s.passes);
                lumo_transient_free(player, s.at);
            }
            if (closed != nullptr) lumo_transient_free(player, closed);
        }
        if (split) {
            lumo_transient_free(player, o->points);
            o->points = nullptr;
            continue;
        }
        if (out == nullptr) continue;
        if (out_count == out_capacity) {
            out_capacity *= 2;
            out = (FillOutline *)lumo_transient_realloc(player, out, (size_t)out_capacity * sizeof(FillOutline),
                                                        LUMO_MEM_GR_TRIANGULATE_OUTLINE);
        }
        out[out_count++] = *o;
    }
    if (out == nullptr) return;
    lumo_transient_free(player, outlines);
    record->outlines = out_count > 0 ? out : nullptr;
    record->outline_count = out_count;
    if (out_count == 0) lumo_transient_free(player, out);
}
