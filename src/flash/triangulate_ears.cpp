// Ear-clipping triangulation of the closed loops of one fill style: holes are found from the orientation
// of the whole set and bridged into the loop around them, then each simple polygon is cut into triangles
// by ear clipping, with a grid over the reflex vertices to speed the containment tests (even, or ranked by
// counts where a few far points would crowd the rest into a few cells). Built to survive what flattening
// and morphing produce (repeated points, spikes, slivers, touching bridges); a polygon that would need far
// more work than such polygons do is left out, reported.
#include <math.h>
#include <stdlib.h>

#include "lumo_alloc.h"
#include "lumo_host.h"
#include "lumo_report.h"
#include "swf_mesh.h"

#if defined(__SSE2__) || defined(_M_X64)
#define LUMO_EARS_SSE2 1
#include <emmintrin.h>
#else
#define LUMO_EARS_SSE2 0
#endif

int32_t lumo_triangulate_simd = LUMO_EARS_SSE2;
int32_t lumo_triangulate_watch = 1;
int32_t lumo_triangulate_work_per_point = 1 << 11;
int32_t lumo_triangulate_rows = 1;

#if LUMO_EARS_SSE2
// The number of lanes set in a four-lane mask (a table: the baseline instruction set has no bit count).
static const uint8_t k_lane_count[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
#endif

enum {
    EAR_NONE = 0xFFFF,     // no entry: entries of a ring of at most 65,535 points stop at 65,534
    EAR_CLIPPED = 0xFFFF,  // the point number of a clipped entry (points stop at 65,534 too)
    EAR_LOCAL_RING = 256,
    EAR_LOCAL_REFLEX = 256,
    EAR_GRID_MAX = 256,   // cells per axis at most: about one reflex point a cell up to 65,536 of them
    EAR_GRID_LOCAL = 32,  // up to this many the cells' tables live in the clipper itself
    EAR_GRID_LOCAL_SHIFT = 5,
    EAR_GRID_MIN = 4,
    EAR_WATCH_MAX = 16
};

// A bridge search tries at most this many segment pairs per hole before giving the hole up (a hole that
// cannot be bridged is not drawn); it bounds the work that adversarial outlines can cause.
static const int64_t k_bridge_budget = (int64_t)1 << 24;

static inline int32_t same_point(FillPoint a, FillPoint b) { return a.x == b.x && a.y == b.y; }

// ---- signed areas ----

// Twice the signed area: positive means counter-clockwise with y up. Products in single precision,
// summed in double.
static double loop_area2(const FillPoint *p, int32_t n) {
    double sum = 0.0;
    for (int32_t i = 0, j = n - 1; i < n; j = i++) sum += (double)(p[j].x * p[i].y) - (double)(p[i].x * p[j].y);
    return sum;
}

// Drops a closing point that repeats the first; answers the summed area's orientation code. Each loop's
// own area goes to areas[i] when areas is given.
static int32_t outlines_facing(FillOutline *outlines, int32_t count, int32_t *out_facing, double *areas) {
    double sum = 0.0;
    for (int32_t i = 0; i < count; i++) {
        FillOutline *o = &outlines[i];
        if (o->points == nullptr || o->count < 0) o->count = 0;
        if (o->count >= 2 && same_point(o->points[o->count - 1], o->points[0])) o->count--;
        double area = loop_area2(o->points, o->count);
        if (areas != nullptr) areas[i] = area;
        sum += area;
    }
    *out_facing = sum > 0.0;
    return sum > 0.0 ? -1 : 1;
}

int32_t lumo_outlines_orientation(FillOutline *outlines, int32_t count) {
    int32_t facing;
    return outlines_facing(outlines, count, &facing, nullptr);
}

// ---- crossings ----

int32_t lumo_segments_cross(FillPoint p, FillPoint q, FillPoint a, FillPoint b) {
    if ((p.x < a.x && p.x < b.x && q.x < a.x && q.x < b.x) || (p.x > a.x && p.x > b.x && q.x > a.x && q.x > b.x))
        return 0;
    if ((p.y < a.y && p.y < b.y && q.y < a.y && q.y < b.y) || (p.y > a.y && p.y > b.y && q.y > a.y && q.y > b.y))
        return 0;
    float d = (b.y - a.y) * (q.x - p.x) - (q.y - p.y) * (b.x - a.x);
    float s = (p.y - a.y) * (q.x - p.x) - (q.y - p.y) * (p.x - a.x);
    float t = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
    if (d >= 0.0f) return 0.0f < s && s < d && 0.0f < t && t < d;
    return d < s && s < 0.0f && d < t && t < 0.0f;
}

// The x at which edge prev-cur crosses the horizontal through y (the caller has checked the span).
static inline float crossing_x(FillPoint prev, FillPoint cur, float y) {
    return cur.x + (prev.x - cur.x) * (y - cur.y) / (prev.y - cur.y);
}

// ---- bridging holes ----

typedef struct BridgeSearch {
    int64_t budget;
} BridgeSearch;

// Whether segment q-h crosses no edge of loop (n points) that does not touch q.
static int32_t clear_of_loop(BridgeSearch *search, FillPoint q, FillPoint h, const FillPoint *loop, int32_t n) {
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        if (--search->budget < 0) return 0;
        FillPoint a = loop[j], b = loop[i];
        if (same_point(a, q) || same_point(b, q)) continue;
        if (lumo_segments_cross(q, h, a, b)) return 0;
    }
    return 1;
}

static int32_t visible_both_ways(BridgeSearch *search, FillPoint q, FillPoint h, const FillOutline *outer,
                                 const FillOutline *hole) {
    return clear_of_loop(search, q, h, outer->points, outer->count) &&
           clear_of_loop(search, h, q, hole->points, hole->count);
}

// Earlier bridges duplicate points: of all the points of the outer loop equal to point q, takes the one
// whose corner opens towards the hole point h.
static int32_t pick_bridge_corner(const FillOutline *outer, int32_t q, FillPoint h, int32_t facing) {
    const FillPoint *p = outer->points;
    int32_t n = outer->count;
    FillPoint target = p[q];
    for (int32_t k = 0; k < n; k++) {
        int32_t i = k == 0 ? n - 1 : k - 1;
        if (!same_point(p[i], target)) continue;
        FillPoint pv = p[i == 0 ? n - 1 : i - 1], c = p[i], nx = p[i == n - 1 ? 0 : i + 1];
        if (same_point(pv, nx)) continue;
        float convex = (nx.y - c.y) * (pv.x - c.x) - (pv.y - c.y) * (nx.x - c.x);
        int32_t inside;
        if (convex > 0.001f) {
            inside = !((h.y - c.y) * (nx.x - c.x) - (nx.y - c.y) * (h.x - c.x) > 0.001f) &&
                     !((pv.y - c.y) * (h.x - c.x) - (h.y - c.y) * (pv.x - c.x) > 0.001f);
        } else {
            inside = (nx.y - c.y) * (h.x - c.x) - (h.y - c.y) * (nx.x - c.x) > 0.001f ||
                     (h.y - c.y) * (pv.x - c.x) - (pv.y - c.y) * (h.x - c.x) > 0.001f;
        }
        if (inside != facing) return i;
    }
    return q;
}

// Splices hole K into outer loop O through O's point q and K's point h: O[0..q], K[h..], K[0..h], O[q..].
static void splice_hole(Lumo *player, FillOutline *outer, int32_t q, const FillOutline *hole,
                        int32_t h) {
    int32_t n_o = outer->count, n_k = hole->count;
    int32_t total = n_o + n_k + 2;
    FillPoint *joined = (FillPoint *)lumo_transient_alloc(player, (size_t)total * sizeof(FillPoint),
                                                LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
    FillPoint *w = joined;
    memcpy(w, outer->points, (size_t)(q + 1) * sizeof(FillPoint));
    w += q + 1;
    memcpy(w, hole->points + h, (size_t)(n_k - h) * sizeof(FillPoint));
    w += n_k - h;
    memcpy(w, hole->points, (size_t)(h + 1) * sizeof(FillPoint));
    w += h + 1;
    memcpy(w, outer->points + q, (size_t)(n_o - q) * sizeof(FillPoint));
    lumo_transient_free(player, outer->points);
    outer->points = joined;
    outer->count = total;
    outer->extra = -1;  // holes were bridged in: its points recur
}

// Bridges hole K (leftmost point h) into O; 0 when no bridge is visible (the hole is then not drawn).
static int32_t bridge_hole(Lumo *player, FillOutline *outer, FillOutline *hole, int32_t h,
                           int32_t facing) {
    const FillPoint *p = outer->points;
    int32_t n = outer->count;
    FillPoint hp = hole->points[h];
    BridgeSearch search = {k_bridge_budget};

    // The edge of O hit first to the left of H, counting edges of one direction only.
    float best = -1e20f;
    int32_t e = 0;
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        FillPoint prev = p[j], cur = p[i];
        int32_t spans = facing ? (cur.y <= hp.y && hp.y <= prev.y && prev.y != cur.y)
                               : (prev.y <= hp.y && hp.y <= cur.y && prev.y != cur.y);
        if (!spans) continue;
        float x = crossing_x(prev, cur, hp.y);
        if (x <= hp.x && x > best) {
            best = x;
            e = j;
        }
    }

    // Candidates outwards from that edge, the one after its start first; together the two walks visit
    // every point once.
    int32_t q = -1;
    int32_t a = e + 1 < n ? e + 1 : 0, b = e;
    for (int32_t visited = 0; visited < n && search.budget > 0;) {
        if (hp.x >= p[a].x && visible_both_ways(&search, p[a], hp, outer, hole)) {
            q = a;
            break;
        }
        if (++visited >= n) break;
        if (hp.x >= p[b].x && visible_both_ways(&search, p[b], hp, outer, hole)) {
            q = b;
            break;
        }
        visited++;
        a = a + 1 < n ? a + 1 : 0;
        b = b > 0 ? b - 1 : n - 1;
    }

    // Any pair visible both ways, hole points first.
    if (q < 0) {
        for (int32_t k = 0; k < hole->count && q < 0 && search.budget > 0; k++) {
            for (int32_t i = 0; i < n; i++) {
                if (visible_both_ways(&search, p[i], hole->points[k], outer, hole)) {
                    q = i;
                    h = k;
                    hp = hole->points[k];
                    break;
                }
                if (search.budget <= 0) break;
            }
        }
    }
    if (q < 0) return 0;
    q = pick_bridge_corner(outer, q, hp, facing);
    splice_hole(player, outer, q, hole, h);
    return 1;
}

static float extreme_x(const FillOutline *o) {
    if (o->count <= 0) return INFINITY;
    float x = o->points[o->extra].x;
    return x == x ? x : INFINITY;  // not a number sorts last
}

static int compare_extremes(const void *a, const void *b) {
    float xa = extreme_x((const FillOutline *)a), xb = extreme_x((const FillOutline *)b);
    return xa < xb ? -1 : xa > xb ? 1 : 0;
}

// ---- the ear clipper ----

typedef struct EarVertex {
    uint16_t point;   // EAR_CLIPPED once clipped
    uint16_t reflex;  // slot in the reflex set, EAR_NONE when not in it
    uint16_t prev;
    uint16_t next;
} EarVertex;

// The reflex set is kept as one run of slots per grid cell (a single run without the grid), the runs of a
// grid row side by side, so that the containment tests of an ear read the covered cells of each row as
// one stretch. A run holds its live slots first; the slots that removals free at its end are dead (entry
// -1) until the row is packed again. A slot holds its point's x and y and its ring entry in three arrays,
// so that four slots are tested in one step; the arrays hold EAR_REFLEX_PAD slots more than the set, which
// such a step may read past the last run.
enum { EAR_REFLEX_PAD = 4 };
typedef struct ReflexSet {
    float *x;
    float *y;
    int32_t *entry;  // ring entry
    uint16_t *cell;  // (row << row_shift) + column (0 without the grid)
} ReflexSet;

typedef struct EarClipper {
    Lumo *player;
    const FillPoint *points;  // per ring entry, in ring order
    EarVertex *ring;
    int32_t remaining;
    uint16_t head;
    uint16_t current;
    ReflexSet reflex;
    void *reflex_block;  // the arrays' block when they did not fit on the stack
    int32_t reflex_count;
    int32_t grid_on;
    int32_t cells;
    float min_x, min_y, scale_x, scale_y;
    uint16_t **indices;
    uint32_t *index_count;
    uint32_t vertex_base;
    int32_t ring_size;  // entries of the ring as made
    int64_t work;      // work left before the clipper gives the polygon up (see triangulate_polygon)
    uint8_t *pinned;   // per ring entry: its point recurs elsewhere in the ring (null when none does)
    // Settled: every live entry outside `watch` was examined and is no candidate ear. A corner depends
    // only on its entry's two neighbours, so it stays that way until a clip changes them; the clip puts
    // them on the watch list. While settled, a search examines the watched entries only.
    int32_t settled;
    int32_t watch_count;
    uint16_t watch[EAR_WATCH_MAX];
    // The cells, row after row, rows 1 << row_shift cells apart (EAR_GRID_LOCAL, or the power of two that
    // holds a larger grid's side): each one's first slot and live entries, in the tables below for a grid of
    // up to EAR_GRID_LOCAL cells a side, else in cell_block.
    int32_t row_shift;
    uint16_t *cell_start;
    uint16_t *cell_count;
    void *cell_block;
    // A large set heaped in a few cells of the even grid gets columns and rows of even counts instead:
    // the cells' inner edges, by x and by y (in cell_block), found by search.
    int32_t ranked;
    float *column_edges;
    float *row_edges;
    uint16_t local_cell_start[EAR_GRID_LOCAL * EAR_GRID_LOCAL];
    uint16_t local_cell_count[EAR_GRID_LOCAL * EAR_GRID_LOCAL];
    uint16_t row_live[EAR_GRID_MAX];                   // live slots of each grid row
    uint16_t row_dead[EAR_GRID_MAX];                   // dead slots between the row's runs
    // A large ring that passes a point twice: the edges' area terms as a Fenwick tree (see
    // area_tree_build), made before clipping when holes were bridged in, else once a test asked for it
    // (want_tree); null until then.
    double *area_tree;
    int32_t want_tree;
} EarClipper;

static inline FillPoint ear_point(const EarClipper *ec, uint16_t e) { return ec->points[e]; }

// ---- areas of the loops between two passes through one point ----

// Where the ring passes through one point twice, whether an ear there is blocked depends on the signed
// areas of the two loops the ring splits into at that point. A fill with hundreds of holes bridged in makes
// a ring of thousands of points with such a test at every bridge, so a large bridged ring keeps, for each
// live entry, the area term of its edge to the next live entry (a clipped one holds 0) in a Fenwick tree
// over the entries, whose order is the ring's: the area of the loop from one entry forward to another is
// a range sum, kept up to date in two steps per clip. Small rings are walked, and so is a large one until
// the clipper has made its tree (never inside a test, which the ear search's hot loop calls).
static inline double edge_term(const EarClipper *ec, uint16_t from, uint16_t to) {
    FillPoint a = ear_point(ec, from), b = ear_point(ec, to);
    return (double)a.x * b.y - (double)b.x * a.y;  // float products are exact in double
}

static void area_tree_add(EarClipper *ec, int32_t entry, double delta) {
    for (int32_t i = entry + 1; i <= ec->ring_size; i += i & -i) ec->area_tree[i - 1] += delta;
}

// The sum of the terms of entries [0, end).
static double area_tree_prefix(const EarClipper *ec, int32_t end) {
    double sum = 0.0;
    for (int32_t i = end; i > 0; i -= i & -i) sum += ec->area_tree[i - 1];
    return sum;
}

static void area_tree_build(EarClipper *ec) {
    int32_t n = ec->ring_size;
    double *tree = (double *)lumo_transient_alloc(ec->player, (size_t)n * sizeof(double), LUMO_MEM_GR_TRIANGULATE_VERTS,
                                                  LUMO_HERE);
    for (int32_t i = 0; i < n; i++)
        tree[i] = ec->ring[i].point == EAR_CLIPPED ? 0.0 : edge_term(ec, (uint16_t)i, ec->ring[i].next);
    for (int32_t i = 1; i <= n; i++) {
        int32_t up = i + (i & -i);
        if (up <= n) tree[up - 1] += tree[i - 1];
    }
    ec->area_tree = tree;
}

// Twice the signed area of the loop from entry `from` forward to entry `to` (closed by the chord back).
static double loop_area_between(EarClipper *ec, uint16_t from, uint16_t to) {
    double chord = edge_term(ec, to, from);
    if (ec->area_tree == nullptr) {
        ec->want_tree = ec->ring_size > EAR_LOCAL_RING;
        double sum = chord;
        for (uint16_t e = from; e != to; e = ec->ring[e].next) {
            ec->work--;
            sum += edge_term(ec, e, ec->ring[e].next);
        }
        return sum;
    }
    if (from < to) return area_tree_prefix(ec, to) - area_tree_prefix(ec, from) + chord;
    return area_tree_prefix(ec, ec->ring_size) - (area_tree_prefix(ec, from) - area_tree_prefix(ec, to)) + chord;
}

static inline float corner_value(FillPoint p, FillPoint c, FillPoint n) {
    return (p.y - n.y) * (c.x - n.x) - (c.y - n.y) * (p.x - n.x);
}

static inline float entry_corner(const EarClipper *ec, uint16_t e) {
    return corner_value(ear_point(ec, ec->ring[e].prev), ear_point(ec, e), ear_point(ec, ec->ring[e].next));
}

// Prev and next within 0.001 of each other: a zero-width spike.
static int32_t is_spike(const EarClipper *ec, uint16_t e) {
    FillPoint p = ear_point(ec, ec->ring[e].prev), n = ear_point(ec, ec->ring[e].next);
    return fabsf(p.x - n.x) < 0.001f && fabsf(p.y - n.y) < 0.001f;
}

static void ring_unlink(EarClipper *ec, uint16_t v) {
    EarVertex *r = ec->ring;
    r[r[v].prev].next = r[v].next;
    r[r[v].next].prev = r[v].prev;
    r[v].point = EAR_CLIPPED;
    // Selected rather than branched on: which entry is clipped next is not predictable.
    uint16_t next = r[v].next;
    ec->head = ec->head == v ? next : ec->head;
    ec->current = ec->current == v ? next : ec->current;
    ec->remaining--;
}

// A grid coordinate clamped into the used cells (also for values that are not numbers), without
// branches: ears near the edges of the grid would keep mispredicting them.
static inline int32_t grid_cell(float value, int32_t cells) {
    float last = (float)(cells - 1);
    value = value >= 0.0f ? value : 0.0f;
    value = value < last ? value : last;
    return (int32_t)value;
}

// The column (or row) of a coordinate on a ranked grid: how many of the inner edges lie at or below it.
static inline int32_t ranked_cell(const float *edges, int32_t cells, float value) {
    int32_t lo = 0, hi = cells - 1;  // the answer lies in [lo, hi]
    while (lo < hi) {
        int32_t mid = (lo + hi) >> 1;
        if (edges[mid] <= value) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

static inline void point_cell(const EarClipper *ec, FillPoint p, int32_t *col, int32_t *row) {
    if (ec->ranked) {
        *col = ranked_cell(ec->column_edges, ec->cells, p.x);
        *row = ranked_cell(ec->row_edges, ec->cells, p.y);
    } else {
        *col = grid_cell((p.x - ec->min_x) * ec->scale_x + 0.005f, ec->cells);
        *row = grid_cell((p.y - ec->min_y) * ec->scale_y + 0.005f, ec->cells);
    }
}

// Moves the live slots of a grid row's runs together, in their order, dropping the dead ones.
static void reflex_pack_row(EarClipper *ec, int32_t row) {
    ReflexSet *set = &ec->reflex;
    int32_t base = row << ec->row_shift;
    uint32_t at = ec->cell_start[base];
    for (int32_t col = 0; col < ec->cells; col++) {
        int32_t cell = base + col;
        uint32_t start = ec->cell_start[cell], live = ec->cell_count[cell];
        if (start != at) {
            memmove(set->x + at, set->x + start, live * sizeof(float));
            memmove(set->y + at, set->y + start, live * sizeof(float));
            memmove(set->entry + at, set->entry + start, live * sizeof(int32_t));
            memmove(set->cell + at, set->cell + start, live * sizeof(uint16_t));
            for (uint32_t k = at; k < at + live; k++) ec->ring[set->entry[k]].reflex = (uint16_t)k;
            ec->cell_start[cell] = (uint16_t)at;
        }
        at += live;
    }
    ec->row_dead[row] = 0;
}

// An entry leaves the set: the last live slot of its cell's run takes its place and turns dead. A row is
// packed once its dead slots outnumber its live ones, so that scans pass over few of them.
static void reflex_remove(EarClipper *ec, uint16_t e) {
    uint16_t s = ec->ring[e].reflex;
    if (s == EAR_NONE) return;
    ReflexSet *set = &ec->reflex;
    uint16_t cell = set->cell[s];
    uint16_t last = (uint16_t)(ec->cell_start[cell] + --ec->cell_count[cell]);
    if (s != last) {
        set->x[s] = set->x[last];
        set->y[s] = set->y[last];
        set->entry[s] = set->entry[last];
        ec->ring[set->entry[s]].reflex = s;
    }
    set->entry[last] = -1;
    ec->reflex_count--;
    ec->ring[e].reflex = EAR_NONE;
    int32_t row = cell >> ec->row_shift;
    ec->row_live[row]--;
    if (++ec->row_dead[row] > ec->row_live[row] + 4) reflex_pack_row(ec, row);
}

// Whether an edge of ring entry r (at the ear's corner v, between the ear's sides towards a and b) leaves
// v strictly between those two sides.
static int32_t edge_enters_corner(EarClipper *ec, uint16_t re, FillPoint v, FillPoint a, FillPoint b) {
    FillPoint ends[2] = {ear_point(ec, ec->ring[re].prev), ear_point(ec, ec->ring[re].next)};
    float side = (a.x - v.x) * (b.y - v.y) - (a.y - v.y) * (b.x - v.x);
    for (int32_t k = 0; k < 2; k++) {
        FillPoint z = ends[k];
        float za = (a.x - v.x) * (z.y - v.y) - (a.y - v.y) * (z.x - v.x);
        float zb = (z.x - v.x) * (b.y - v.y) - (z.y - v.y) * (b.x - v.x);
        if (side > 0.0f ? za > 0.0f && zb > 0.0f : side < 0.0f && za < 0.0f && zb < 0.0f) return 1;
    }
    return 0;
}

// The containment test of one ear, prepared once for all the reflex points tried against it: a point
// blocks when all three edge functions are at least eps (a slightly grown triangle). The box, grown as
// the triangle is, picks the grid cells.
typedef struct EarTest {
    FillPoint c, p, n;
    float cnx, cny, pcx, pcy, npx, npy;
    float eps;
    float x0, y0, x1, y1;
    float margin;
} EarTest;

__attribute__((always_inline)) static inline void ear_test_init(EarTest *t, FillPoint c, FillPoint p, FillPoint n) {
    t->c = c;
    t->p = p;
    t->n = n;
    t->cnx = c.x - n.x;
    t->cny = c.y - n.y;
    t->pcx = p.x - c.x;
    t->pcy = p.y - c.y;
    t->npx = n.x - p.x;
    t->npy = n.y - p.y;
    t->eps = -fabsf(corner_value(p, c, n)) * 0.0001f;
    // A flat ear (its corner value 0, or not a number) covers nothing, so nothing blocks it: its edge
    // functions would vanish on the whole of its line, far outside the ear.
    if (!(t->eps < 0.0f)) t->eps = INFINITY;
    float x0 = LUMO_MIN(c.x, LUMO_MIN(p.x, n.x)), x1 = LUMO_MAX(c.x, LUMO_MAX(p.x, n.x));
    float y0 = LUMO_MIN(c.y, LUMO_MIN(p.y, n.y)), y1 = LUMO_MAX(c.y, LUMO_MAX(p.y, n.y));
    float margin = ((x1 - x0) + (y1 - y0)) * 0.0002f;
    t->margin = margin;
    t->x0 = x0 - margin;
    t->x1 = x1 + margin;
    t->y0 = y0 - margin;
    t->y1 = y1 + margin;
}

static inline int32_t ear_test_inside(const EarTest *t, FillPoint r) {
    // Evaluated whole and combined without branches: most points fail one test or another at random,
    // which a branch per test would keep mispredicting.
    int32_t a = (r.y - t->n.y) * t->cnx - t->cny * (r.x - t->n.x) >= t->eps;
    int32_t b = (r.y - t->c.y) * t->pcx - t->pcy * (r.x - t->c.x) >= t->eps;
    int32_t c = (r.y - t->p.y) * t->npx - t->npy * (r.x - t->p.x) >= t->eps;
    return a & b & c;
}

// Whether reflex point r, inside ear c (prev p, next n), blocks it. A point equal to c is a bridge
// duplicate: it blocks only when both loops the ring splits into there are proper (negative) loops.
static int32_t lumo_ear_blocked_by(EarClipper *ec, uint16_t ce, FillPoint c, FillPoint p, FillPoint n, uint16_t re,
                                   FillPoint r) {
    // A copy of a neighbour (bridges and touching holes repeat points) blocks when one of its own edges
    // runs into the ear at that corner: the ring passes through the corner a second time, inside the ear.
    if (same_point(r, n)) return edge_enters_corner(ec, re, n, c, p);
    if (same_point(r, p)) return edge_enters_corner(ec, re, p, n, c);
    if (!same_point(r, c)) return 1;
    if (edge_enters_corner(ec, re, c, n, p)) return 1;
    // The loop from c forward to r and the one from r forward to c.
    ec->work--;
    return loop_area_between(ec, ce, re) < 0.0 && loop_area_between(ec, re, ce) < 0.0;
}

// Whether the slot's point blocks the ear (its test and the ear's own corners already passed).
static inline int32_t slot_blocks(EarClipper *ec, uint16_t e, FillPoint c, FillPoint p, FillPoint n, uint32_t slot) {
    FillPoint r = {ec->reflex.x[slot], ec->reflex.y[slot]};
    return lumo_ear_blocked_by(ec, e, c, p, n, (uint16_t)ec->reflex.entry[slot], r);
}

// The ear's edges for finding, row by row, the columns it reaches (in double precision): each edge's span
// of y, the x at its low end and its slope (0 for a level edge, which is reached whole or not at all).
typedef struct EarEdges {
    double y0[3], y1[3], x0[3], x1[3], slope[3];
} EarEdges;

static void ear_edges_init(EarEdges *edges, const EarTest *t) {
    const FillPoint v[3] = {t->p, t->c, t->n};
    for (int32_t k = 0; k < 3; k++) {
        FillPoint a = v[k], b = v[k < 2 ? k + 1 : 0];
        if (b.y < a.y) {
            FillPoint swap = a;
            a = b;
            b = swap;
        }
        edges->y0[k] = a.y;
        edges->y1[k] = b.y;
        edges->x0[k] = a.x;
        edges->x1[k] = b.x;
        edges->slope[k] = b.y > a.y ? ((double)b.x - a.x) / ((double)b.y - a.y) : 0.0;
    }
}

// The columns of a grid row that the grown ear reaches: the ear's extent in x within the row's band of y,
// grown by the margin. A long thin ear across the grid reaches few of the cells its box covers. 0 when it
// misses the row.
static int32_t row_columns(const EarClipper *ec, const EarTest *t, const EarEdges *edges, int32_t row,
                           int32_t *first, int32_t *last) {
    double lo, hi;
    if (ec->ranked) {
        lo = row > 0 ? ec->row_edges[row - 1] : -INFINITY;
        hi = row < ec->cells - 1 ? ec->row_edges[row] : INFINITY;
    } else {
        // A point's row is floor((y - min) * scale + 0.005), found within 0.004 of a row either way.
        lo = row > 0 ? ec->min_y + (row - 0.009) / ec->scale_y : -INFINITY;
        hi = row < ec->cells - 1 ? ec->min_y + (row + 0.999) / ec->scale_y : INFINITY;
    }
    lo -= t->margin;
    hi += t->margin;
    double xa = INFINITY, xb = -INFINITY;
    for (int32_t k = 0; k < 3; k++) {
        if (edges->y1[k] < lo || edges->y0[k] > hi) continue;
        double a = edges->x0[k], b = edges->x1[k];
        if (edges->y1[k] > edges->y0[k]) {
            if (edges->y0[k] < lo) a = edges->x0[k] + (lo - edges->y0[k]) * edges->slope[k];
            if (edges->y1[k] > hi) b = edges->x0[k] + (hi - edges->y0[k]) * edges->slope[k];
        }
        xa = LUMO_MIN(xa, LUMO_MIN(a, b));
        xb = LUMO_MAX(xb, LUMO_MAX(a, b));
    }
    if (!(xa <= xb)) return xa != xa || xb != xb;  // not a number: the caller's columns stand
    float x0 = (float)xa - t->margin, x1 = (float)xb + t->margin;
    if (ec->ranked) {
        *first = ranked_cell(ec->column_edges, ec->cells, x0);
        *last = ranked_cell(ec->column_edges, ec->cells, x1);
    } else {
        *first = grid_cell((x0 - ec->min_x) * ec->scale_x - 0.004f + 0.005f, ec->cells);
        *last = grid_cell((x1 - ec->min_x) * ec->scale_x + 0.004f + 0.005f, ec->cells);
    }
    return 1;
}

// The test of one ear, made twice over by the compiler: for a grid of at most EAR_GRID_LOCAL cells a side
// (rows EAR_GRID_LOCAL apart, even) and for a larger one (which may be ranked, and whose thin ears take
// each row's own columns), so that the small one's loops stay as lean as they can be.
__attribute__((always_inline)) static inline int32_t ear_blocked_on(EarClipper *ec, uint16_t e, const int32_t large) {
    uint16_t pe = ec->ring[e].prev, ne = ec->ring[e].next;
    FillPoint c = ear_point(ec, e), p = ear_point(ec, pe), n = ear_point(ec, ne);
    EarTest test;
    ear_test_init(&test, c, p, n);
    const ReflexSet *set = &ec->reflex;
    const int32_t shift = large ? ec->row_shift : EAR_GRID_LOCAL_SHIFT;
    int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (large && ec->ranked) {
        FillPoint low = {test.x0, test.y0}, high = {test.x1, test.y1};
        point_cell(ec, low, &c0, &r0);
        point_cell(ec, high, &c1, &r1);
    } else if (ec->grid_on) {
        c0 = grid_cell((test.x0 - ec->min_x) * ec->scale_x - 0.004f + 0.005f, ec->cells);
        c1 = grid_cell((test.x1 - ec->min_x) * ec->scale_x + 0.004f + 0.005f, ec->cells);
        r0 = grid_cell((test.y0 - ec->min_y) * ec->scale_y - 0.004f + 0.005f, ec->cells);
        r1 = grid_cell((test.y1 - ec->min_y) * ec->scale_y + 0.004f + 0.005f, ec->cells);
    }
    // Each covered row is one stretch of slots: from the first covered cell's run to the end of the last
    // one's live slots. The work spent is the count of live slots in the covered cells, up to the cell of
    // a blocker. The ear's own corners lie on the grown triangle: they are left out in the same test, so
    // that the only branch taken is for a point that may block.
    int64_t used = 0;
    // On a large grid, a thin ear (an eighth of its box or less) whose box covers many cells takes each
    // row's own columns (four units of work a row, about what finding them costs beside testing a point).
    int32_t per_row = 0;
    if (large && lumo_triangulate_rows && (r1 - r0 + 1) * (c1 - c0 + 1) >= 16) {
        float box_area = (test.x1 - test.x0) * (test.y1 - test.y0);
        per_row = r1 > r0 && c1 - c0 >= 2 && (ec->ranked || ec->scale_y > 0.0f) &&
                  fabsf(corner_value(p, c, n)) < 0.25f * box_area;
    }
    EarEdges edges;
    if (per_row) {
        ear_edges_init(&edges, &test);
        ec->work -= 4 * (r1 - r0 + 1);
    }
#if LUMO_EARS_SSE2
    if (lumo_triangulate_simd) {
        const __m128 nx = _mm_set1_ps(test.n.x), ny = _mm_set1_ps(test.n.y), cx = _mm_set1_ps(test.c.x),
                     cy = _mm_set1_ps(test.c.y), px = _mm_set1_ps(test.p.x), py = _mm_set1_ps(test.p.y);
        const __m128 cnx = _mm_set1_ps(test.cnx), cny = _mm_set1_ps(test.cny), pcx = _mm_set1_ps(test.pcx),
                     pcy = _mm_set1_ps(test.pcy), npx = _mm_set1_ps(test.npx), npy = _mm_set1_ps(test.npy);
        const __m128 eps = _mm_set1_ps(test.eps);
        const __m128i own_c = _mm_set1_epi32(e), own_p = _mm_set1_epi32(pe), own_n = _mm_set1_epi32(ne);
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), none = _mm_set1_epi32(-1);
        for (int32_t row = r0; row <= r1; row++) {
            int32_t base = row << shift, a = c0, b = c1;
            if (large && per_row && !row_columns(ec, &test, &edges, row, &a, &b)) continue;
            uint32_t from = ec->cell_start[base + a];
            int32_t length = (int32_t)(ec->cell_start[base + b] + ec->cell_count[base + b] - from);
            int32_t live = 0;  // live slots before the current step
            // One step even for an empty stretch (its lanes all fail), which spares a branch.
            int32_t k = 0;
            do {
                uint32_t at = from + (uint32_t)k;
                __m128 x = _mm_loadu_ps(set->x + at), y = _mm_loadu_ps(set->y + at);
                __m128i id = _mm_loadu_si128((const __m128i *)(const void *)(set->entry + at));
                __m128 a = _mm_cmpge_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(y, ny), cnx), _mm_mul_ps(cny, _mm_sub_ps(x, nx))), eps);
                __m128 b = _mm_cmpge_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(y, cy), pcx), _mm_mul_ps(pcy, _mm_sub_ps(x, cx))), eps);
                __m128 d = _mm_cmpge_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(y, py), npx), _mm_mul_ps(npy, _mm_sub_ps(x, px))), eps);
                __m128i in_range = _mm_cmpgt_epi32(_mm_set1_epi32(length - k), lanes);
                __m128i alive = _mm_andnot_si128(_mm_cmpeq_epi32(id, none), in_range);
                __m128i own = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(id, own_c), _mm_cmpeq_epi32(id, own_p)),
                                           _mm_cmpeq_epi32(id, own_n));
                __m128i valid = _mm_andnot_si128(own, alive);
                int32_t mask = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(a, b), _mm_and_ps(d, _mm_castsi128_ps(valid))));
                int32_t alive_mask = _mm_movemask_ps(_mm_castsi128_ps(alive));
                while (mask != 0) {
                    int32_t lane = __builtin_ctz((uint32_t)mask);
                    mask &= mask - 1;
                    uint32_t slot = at + (uint32_t)lane;
                    if (slot_blocks(ec, e, c, p, n, slot)) {
                        // Live slots of the stretch before this one, less those of its own cell before
                        // it, plus that whole cell.
                        int32_t before = live + k_lane_count[alive_mask & ((1 << lane) - 1)];
                        uint16_t cell = set->cell[slot];
                        used += before - (int32_t)(slot - ec->cell_start[cell]) + ec->cell_count[cell];
                        ec->work -= used;
                        return 1;
                    }
                }
                live += k_lane_count[alive_mask];
                k += 4;
            } while (k < length);
            used += live;
        }
        ec->work -= used;
        return 0;
    }
#endif
    for (int32_t row = r0; row <= r1; row++) {
        int32_t base = row << shift, a = c0, b = c1;
        if (large && per_row && !row_columns(ec, &test, &edges, row, &a, &b)) continue;
        uint32_t slot = ec->cell_start[base + a];
        uint32_t end = ec->cell_start[base + b] + ec->cell_count[base + b];
        int32_t live = 0;
        for (; slot < end; slot++) {
            int32_t re = set->entry[slot];
            FillPoint r = {set->x[slot], set->y[slot]};
            int32_t alive = re >= 0;
            if (ear_test_inside(&test, r) & alive & (re != e) & (re != pe) & (re != ne)) {
                if (slot_blocks(ec, e, c, p, n, slot)) {
                    uint16_t cell = set->cell[slot];
                    used += live - (int32_t)(slot - ec->cell_start[cell]) + ec->cell_count[cell];
                    ec->work -= used;
                    return 1;
                }
            }
            live += alive;
        }
        used += live;
    }
    ec->work -= used;
    return 0;
}

__attribute__((noinline)) static int32_t ear_blocked_large(EarClipper *ec, uint16_t e) { return ear_blocked_on(ec, e, 1); }

// The test of one ear against a set of fewer than four reflex points (no grid): its one run of live
// slots, point by point, with the same tests and the same work as the grid's form.
static int32_t ear_blocked_few(EarClipper *ec, uint16_t e) {
    uint16_t pe = ec->ring[e].prev, ne = ec->ring[e].next;
    FillPoint c = ear_point(ec, e), p = ear_point(ec, pe), n = ear_point(ec, ne);
    EarTest test;
    ear_test_init(&test, c, p, n);
    const ReflexSet *set = &ec->reflex;
    uint32_t first = ec->cell_start[0], live = ec->cell_count[0];
    ec->work -= live;
    for (uint32_t slot = first; slot < first + live; slot++) {
        int32_t re = set->entry[slot];
        FillPoint r = {set->x[slot], set->y[slot]};
        if (re != e && re != pe && re != ne && ear_test_inside(&test, r) && slot_blocks(ec, e, c, p, n, slot)) return 1;
    }
    return 0;
}

static int32_t ear_blocked(EarClipper *ec, uint16_t e) {
    if (ec->reflex.x == nullptr) return 0;  // the set was empty from the start
    if (!ec->grid_on) return ear_blocked_few(ec, e);
    if (ec->cells > EAR_GRID_LOCAL) return ear_blocked_large(ec, e);
    return ear_blocked_on(ec, e, 0);
}

// Emits the triangle (next, v, prev), drops v from the ring and lets neighbours that turned convex leave
// the reflex set.
static void lumo_clip_ear(EarClipper *ec, uint16_t v) {
    EarVertex *r = ec->ring;
    uint16_t pe = r[v].prev, ne = r[v].next;
    if (ec->area_tree != nullptr) {
        area_tree_add(ec, pe, edge_term(ec, pe, ne) - edge_term(ec, pe, v));
        area_tree_add(ec, v, -edge_term(ec, v, ne));
    }
    uint16_t *out = *ec->indices + *ec->index_count;
    out[0] = (uint16_t)(r[ne].point + ec->vertex_base);
    out[1] = (uint16_t)(r[v].point + ec->vertex_base);
    out[2] = (uint16_t)(r[pe].point + ec->vertex_base);
    *ec->index_count += 3;
    reflex_remove(ec, v);
    ring_unlink(ec, v);
    if (ec->settled) {
        if (ec->watch_count + 2 > EAR_WATCH_MAX) {
            ec->settled = 0;
        } else {
            ec->watch[ec->watch_count++] = pe;
            ec->watch[ec->watch_count++] = ne;
        }
    }
    if (r[pe].reflex != EAR_NONE && !(ec->pinned && ec->pinned[pe]) && entry_corner(ec, pe) > 0.001f)
        reflex_remove(ec, pe);
    if (r[ne].reflex != EAR_NONE && !(ec->pinned && ec->pinned[ne]) && entry_corner(ec, ne) > 0.001f)
        reflex_remove(ec, ne);
}

// Removes repeated points and tiny bow-ties, repeating until a pass changes nothing.
static void ring_clean(EarClipper *ec, float near_distance) {
    EarVertex *r = ec->ring;
    for (int32_t changed = 1; changed && ec->remaining > 2;) {
        changed = 0;
        uint16_t e = ec->current;
        for (int32_t steps = ec->remaining; steps > 0 && ec->remaining > 2; steps--) {
            while (ec->remaining > 2 && same_point(ear_point(ec, e), ear_point(ec, r[e].next))) {
                ring_unlink(ec, r[e].next);
                changed = 1;
            }
            e = r[e].next;
        }
        e = ec->current;
        for (int32_t steps = ec->remaining; steps > 0 && ec->remaining >= 5; steps--) {
            uint16_t ne = r[e].next;
            FillPoint c = ear_point(ec, e), n = ear_point(ec, ne);
            if (fabsf(n.x - c.x) < near_distance && fabsf(n.y - c.y) < near_distance &&
                lumo_segments_cross(ear_point(ec, r[e].prev), c, n, ear_point(ec, r[ne].next))) {
                ring_unlink(ec, ne);
                changed = 1;
                continue;
            }
            e = ne;
        }
    }
}

// Reflex corners, and every corner whose point recurs in the ring: where the ring passes through one
// point twice, the second pass can cut into an ear at the first however convex that corner is.
static inline int32_t in_reflex_set(const EarClipper *ec, uint16_t e) {
    return entry_corner(ec, e) < 0.001f || (ec->pinned != nullptr && ec->pinned[e]);
}

static inline uint32_t point_hash(FillPoint p) {
    uint32_t x, y;
    float fx = p.x == 0.0f ? 0.0f : p.x, fy = p.y == 0.0f ? 0.0f : p.y;  // -0 and 0 are one point
    memcpy(&x, &fx, sizeof x);
    memcpy(&y, &fy, sizeof y);
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u + (x << 6) + (x >> 2));
    return h ^ (h >> 15);
}

// Marks the ring entries whose point another entry repeats (after bridging holes), with one pass over a
// hash table of the points; null when no point repeats.
static uint8_t *find_repeated_points(EarClipper *ec) {
    int32_t n = ec->remaining;
    uint32_t size = 16;
    while (size < (uint32_t)n * 2) size <<= 1;
    uint16_t *table = (uint16_t *)lumo_transient_alloc(ec->player, size * sizeof(uint16_t),
                                             LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
    memset(table, 0xFF, size * sizeof(uint16_t));
    uint8_t *pinned = nullptr;
    uint16_t e = ec->current;
    for (int32_t i = 0; i < n; i++, e = ec->ring[e].next) {
        FillPoint p = ear_point(ec, e);
        if (p.x != p.x || p.y != p.y) continue;  // points that are not numbers equal nothing
        for (uint32_t slot = point_hash(p) & (size - 1);; slot = (slot + 1) & (size - 1)) {
            uint16_t other = table[slot];
            if (other == EAR_NONE) {
                table[slot] = e;
                break;
            }
            if (!same_point(ear_point(ec, other), p)) continue;
            if (pinned == nullptr) {
                pinned = (uint8_t *)lumo_transient_alloc(ec->player, (size_t)ec->ring_size,
                                               LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
                memset(pinned, 0, (size_t)ec->ring_size);
            }
            pinned[other] = pinned[e] = 1;
            break;
        }
    }
    lumo_transient_free(ec->player, table);
    return pinned;
}

static int compare_floats(const void *a, const void *b) {
    float x = *(const float *)a, y = *(const float *)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Makes the grid ranked: its inner edges split a sample of the reflex points into columns, and rows, of
// even counts.
static void rank_grid(EarClipper *ec, int32_t count) {
    enum { SAMPLE = 4096 };
    float *xs = (float *)lumo_transient_alloc(ec->player, 2 * SAMPLE * sizeof(float), LUMO_MEM_GR_TRIANGULATE_VERTS,
                                              LUMO_HERE);
    float *ys = xs + SAMPLE;
    int32_t step = count / SAMPLE + 1, n = 0, k = 0;
    uint16_t e = ec->current;
    for (int32_t i = 0; i < ec->remaining && n < SAMPLE; i++, e = ec->ring[e].next) {
        if (ec->ring[e].reflex == EAR_NONE || k++ % step != 0) continue;
        FillPoint p = ear_point(ec, e);
        // Not a number sorts as the largest (every comparison with it fails).
        xs[n] = p.x == p.x ? p.x : INFINITY;
        ys[n++] = p.y == p.y ? p.y : INFINITY;
    }
    qsort(xs, (size_t)n, sizeof(float), compare_floats);
    qsort(ys, (size_t)n, sizeof(float), compare_floats);
    int32_t cells = ec->cells;
    for (int32_t c = 1; c < cells; c++) {
        ec->column_edges[c - 1] = xs[(int64_t)c * n / cells];
        ec->row_edges[c - 1] = ys[(int64_t)c * n / cells];
    }
    lumo_transient_free(ec->player, xs);
    ec->ranked = 1;
}

// An even grid of `cells` a side over the box.
static void even_grid(EarClipper *ec, int32_t cells, float x0, float y0, float x1, float y1) {
    ec->grid_on = 1;
    ec->cells = cells;
    for (ec->row_shift = EAR_GRID_LOCAL_SHIFT; (1 << ec->row_shift) < cells;) ec->row_shift++;
    ec->min_x = x0;
    ec->min_y = y0;
    ec->scale_x = x1 > x0 ? (float)cells / (x1 - x0) * 0.99f : 0.0f;
    ec->scale_y = y1 > y0 ? (float)cells / (y1 - y0) * 0.99f : 0.0f;
    if (!(ec->scale_x < INFINITY)) ec->scale_x = 0.0f;
    if (!(ec->scale_y < INFINITY)) ec->scale_y = 0.0f;
}

// The tables of a grid of more than EAR_GRID_LOCAL cells a side: the edges of a ranked grid first (4-byte
// aligned), then the cells' first slots and counts, rows up to EAR_GRID_MAX cells apart.
static void fine_grid(EarClipper *ec, int32_t cells) {
    size_t table = (size_t)cells * EAR_GRID_MAX;
    ec->cell_block = lumo_transient_alloc(ec->player, (size_t)cells * 2 * sizeof(float) + table * 2 * sizeof(uint16_t),
                                          LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
    ec->column_edges = (float *)ec->cell_block;
    ec->row_edges = ec->column_edges + cells;
    ec->cell_start = (uint16_t *)(void *)(ec->row_edges + cells);
    ec->cell_count = ec->cell_start + table;
}

static void build_reflex_set(EarClipper *ec, void *local, int32_t local_capacity) {
    EarVertex *r = ec->ring;
    int32_t count = 0;
    uint16_t e = ec->current;
    // Members are marked (reflex 0) in one pass over the corners; the passes below read the mark.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int32_t i = 0; i < ec->remaining; i++, e = r[e].next) {
        FillPoint p = ear_point(ec, e);
        x0 = LUMO_MIN(x0, p.x);
        x1 = LUMO_MAX(x1, p.x);
        y0 = LUMO_MIN(y0, p.y);
        y1 = LUMO_MAX(y1, p.y);
        if (in_reflex_set(ec, e)) {
            r[e].reflex = 0;
            count++;
        }
    }
    ec->reflex_count = 0;
    ec->grid_on = 0;
    ec->cell_start[0] = 0;
    ec->cell_count[0] = 0;
    if (count == 0) return;
    // x, y and entry arrays of 4-byte slots, then the cells; the padding slots read as zeros.
    size_t slots = (size_t)count + EAR_REFLEX_PAD;
    size_t bytes = slots * (3 * 4 + sizeof(uint16_t));
    uint8_t *block = (uint8_t *)local;
    if (count > local_capacity) {
        block = (uint8_t *)lumo_transient_alloc(ec->player, bytes, LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
        ec->reflex_block = block;
    }
    ec->reflex.x = (float *)(void *)block;
    ec->reflex.y = ec->reflex.x + slots;
    ec->reflex.entry = (int32_t *)(void *)(ec->reflex.y + slots);
    ec->reflex.cell = (uint16_t *)(void *)(ec->reflex.entry + slots);
    for (size_t k = (size_t)count; k < slots; k++) {
        ec->reflex.x[k] = ec->reflex.y[k] = 0.0f;
        ec->reflex.entry[k] = 0;
    }
    int32_t cells = 1;
    if (count >= 4) {
        cells = (int32_t)floorf(sqrtf((float)count));
        even_grid(ec, LUMO_MIN(LUMO_MAX(cells, EAR_GRID_MIN), EAR_GRID_LOCAL), x0, y0, x1, y1);
    }
    // Count per cell, then place every entry in its cell's run. A large set that crowds a cell of the
    // grid of EAR_GRID_LOCAL cells a side is counted again on a finer one (about a point a cell), and one
    // that still crowds a cell there (a few far points spreading the grid) on a ranked grid.
    for (int32_t pass = 0;; pass++) {
        cells = ec->grid_on ? ec->cells : 1;
        for (int32_t row = 0; row < cells; row++) {
            for (int32_t col = 0; col < cells; col++) ec->cell_count[(row << ec->row_shift) + col] = 0;
            ec->row_dead[row] = 0;
            ec->row_live[row] = 0;
        }
        int32_t fullest = 0;
        e = ec->current;
        for (int32_t i = 0; i < ec->remaining; i++, e = r[e].next) {
            if (r[e].reflex == EAR_NONE) continue;
            uint16_t cell = 0;
            if (ec->grid_on) {
                int32_t col, row;
                point_cell(ec, ear_point(ec, e), &col, &row);
                cell = (uint16_t)((row << ec->row_shift) + col);
            }
            r[e].reflex = cell;  // the cell for now; the slot below
            int32_t held = ++ec->cell_count[cell];
            fullest = LUMO_MAX(fullest, held);
            ec->row_live[cell >> ec->row_shift]++;
        }
        int32_t finest = LUMO_MIN((int32_t)floorf(sqrtf((float)count)), EAR_GRID_MAX);
        if (pass == 0 && finest > EAR_GRID_LOCAL && fullest > 4 * EAR_GRID_LOCAL) {
            fine_grid(ec, finest);
            even_grid(ec, finest, x0, y0, x1, y1);
        } else if (pass == 1 && fullest > 4 * cells) {
            rank_grid(ec, count);
        } else {
            break;
        }
    }
    uint16_t at = 0;
    for (int32_t row = 0; row < cells; row++) {
        for (int32_t col = 0; col < cells; col++) {
            int32_t cell = (row << ec->row_shift) + col;
            ec->cell_start[cell] = at;
            at = (uint16_t)(at + ec->cell_count[cell]);
            ec->cell_count[cell] = 0;
        }
    }
    e = ec->current;
    for (int32_t i = 0; i < ec->remaining; i++, e = r[e].next) {
        if (r[e].reflex == EAR_NONE) continue;
        uint16_t cell = r[e].reflex;
        uint16_t slot = (uint16_t)(ec->cell_start[cell] + ec->cell_count[cell]++);
        FillPoint p = ear_point(ec, e);
        ec->reflex.x[slot] = p.x;
        ec->reflex.y[slot] = p.y;
        ec->reflex.entry[slot] = e;
        ec->reflex.cell[slot] = cell;
        r[e].reflex = slot;
        ec->reflex_count++;
    }
}

// Makes sure that `more` indices fit behind the current ones, doubling the capacity as it grows.
static void reserve_indices(Lumo *player, uint16_t **indices, uint32_t count, uint32_t more,
                            uint32_t *capacity) {
    if ((uint64_t)count + more <= *capacity && *indices != nullptr) return;
    uint64_t size = LUMO_MAX((uint64_t)count + more, (uint64_t)*capacity * 2);
    if (size < 6) size = 6;
    *indices = (uint16_t *)lumo_transient_realloc(player, *indices, (size_t)size * sizeof(uint16_t),
                                        LUMO_MEM_GR_TRIANGULATE_POINTS);
    *capacity = (uint32_t)size;
}

// What clipping one polygon answers.
enum { POLYGON_TOO_LARGE = 0, POLYGON_DONE = 1, POLYGON_UNFINISHED = 2 };

static int32_t triangulate_polygon(Lumo *player, const FillPoint *points, int32_t count,
                                   uint16_t **indices, uint32_t *index_count, uint32_t *capacity,
                                   uint32_t vertex_base, float near_distance, int32_t bridged);

int32_t lumo_triangulate_polygon(Lumo *player, const FillPoint *points, int32_t count,
                                 uint16_t **indices, uint32_t *index_count, uint32_t vertex_base,
                                 float near_distance) {
    uint32_t capacity = *index_count;  // what the array is known to hold
    return triangulate_polygon(player, points, count, indices, index_count, &capacity, vertex_base,
                               near_distance, 1) == POLYGON_DONE;
}

// The search of a settled ring: the watched entries in the order in which the whole search would meet
// them, with the same tests and the same work (one unit for every entry that search would have passed).
// Gives 0 when a watched entry is not within a short walk of the current one (the whole search runs then).
static int32_t search_watched(EarClipper *ec, uint16_t *out_ear, uint16_t *out_candidate) {
    enum { REACH = 32 };
    uint16_t order[EAR_WATCH_MAX];
    int32_t distance[EAR_WATCH_MAX], n = 0;
    for (int32_t i = 0; i < ec->watch_count; i++) {
        uint16_t w = ec->watch[i];
        if (ec->ring[w].point == EAR_CLIPPED) continue;
        int32_t d = -1;
        uint16_t f = ec->current, b = ec->current;
        for (int32_t step = 0; step < REACH && step < ec->remaining; step++) {
            if (f == w) {
                d = step;
                break;
            }
            if (b == w) {
                d = ec->remaining - step;
                break;
            }
            f = ec->ring[f].next;
            b = ec->ring[b].prev;
        }
        if (d < 0) return 0;
        int32_t twice = 0;
        for (int32_t k = 0; k < n; k++) twice |= order[k] == w;
        if (twice) continue;
        int32_t at = n++;
        for (; at > 0 && distance[at - 1] > d; at--) {
            order[at] = order[at - 1];
            distance[at] = distance[at - 1];
        }
        order[at] = w;
        distance[at] = d;
    }
    uint16_t ear = EAR_NONE, candidate = EAR_NONE;
    int32_t kept = 0;
    int64_t passed = ec->remaining;
    for (int32_t i = 0; i < n; i++) {
        uint16_t e = order[i];
        if (ear != EAR_NONE) {
            ec->watch[kept++] = e;  // not reached
            continue;
        }
        if (!(entry_corner(ec, e) >= 0.0f)) continue;
        candidate = e;
        if (!ear_blocked(ec, e)) {
            ear = e;
            passed = distance[i] + 1;
            continue;
        }
        ec->watch[kept++] = e;
    }
    ec->watch_count = kept;
    ec->work -= passed;
    *out_ear = ear;
    *out_candidate = candidate;
    return 1;
}

static int32_t triangulate_polygon(Lumo *player, const FillPoint *points, int32_t count,
                                   uint16_t **indices, uint32_t *index_count, uint32_t *capacity,
                                   uint32_t vertex_base, float near_distance, int32_t bridged) {
    if (count >= 2 && same_point(points[count - 1], points[0])) count--;
    if (count > LUMO_TRIANGULATE_MAX_POLYGON) return POLYGON_TOO_LARGE;
    if (count < 3) return POLYGON_DONE;
    uint32_t first_index = *index_count;

    EarVertex local_ring[EAR_LOCAL_RING];
    FillPoint local_points[EAR_LOCAL_RING];
    // The reflex set's arrays for up to EAR_LOCAL_REFLEX slots (see build_reflex_set).
    float local_reflex[(EAR_LOCAL_REFLEX + EAR_REFLEX_PAD) * 4];
    EarClipper ec;
    ec.player = player;
    ec.indices = indices;
    ec.index_count = index_count;
    ec.vertex_base = vertex_base;
    memset(&ec.reflex, 0, sizeof ec.reflex);
    ec.reflex_block = nullptr;
    ec.pinned = nullptr;
    ec.area_tree = nullptr;
    ec.want_tree = 0;
    ec.settled = ec.watch_count = 0;
    ec.reflex_count = ec.grid_on = ec.cells = 0;
    ec.row_shift = EAR_GRID_LOCAL_SHIFT;
    ec.cell_start = ec.local_cell_start;
    ec.cell_count = ec.local_cell_count;
    ec.cell_block = nullptr;
    ec.ranked = 0;
    // Ordinary polygons take a few units of work per point; hundreds of bridged holes, long runs of
    // nearly straight corners and far outliers some hundreds. A polygon that needs far more (searches that
    // find no ear for step after step, as on a lattice of repeated points) is given up whole rather than
    // clipped blindly, which would cover what lies outside it.
    ec.work = ((int64_t)count + 64) * lumo_triangulate_work_per_point;
    ec.min_x = ec.min_y = ec.scale_x = ec.scale_y = 0.0f;
    // The ring and its points in ring order (one block when they do not fit here).
    FillPoint *ring_points = local_points;
    ec.ring = local_ring;
    if (count > EAR_LOCAL_RING) {
        ec.ring = (EarVertex *)lumo_transient_alloc(player, (size_t)count * (sizeof(EarVertex) + sizeof(FillPoint)),
                                          LUMO_MEM_GR_TRIANGULATE_WINDING, LUMO_HERE);
        ring_points = (FillPoint *)(void *)(ec.ring + count);
    }
    ec.points = ring_points;
    ec.ring_size = count;

    // The ring always runs with a signed area of 0 or less.
    float area = 0.0f;
    for (int32_t i = 0, j = count - 1; i < count; j = i++) area += points[j].x * points[i].y - points[i].x * points[j].y;
    int32_t reversed = area > 0.0f;
    for (int32_t i = 0; i < count; i++) {
        EarVertex *v = &ec.ring[i];
        v->point = (uint16_t)(reversed ? count - 1 - i : i);
        ring_points[i] = points[v->point];
        v->reflex = EAR_NONE;
        v->prev = (uint16_t)(i == 0 ? count - 1 : i - 1);
        v->next = (uint16_t)(i == count - 1 ? 0 : i + 1);
    }
    ec.remaining = count;
    ec.head = ec.current = 0;

    ring_clean(&ec, near_distance);
    if (ec.remaining > 2) {
        reserve_indices(player, indices, *index_count, (uint32_t)(ec.remaining - 2) * 3, capacity);
        if (bridged) ec.pinned = find_repeated_points(&ec);
        if (ec.pinned != nullptr && count > EAR_LOCAL_RING) area_tree_build(&ec);
        build_reflex_set(&ec, local_reflex, EAR_LOCAL_REFLEX);

        // Spikes at the start.
        while (ec.remaining > 3 && is_spike(&ec, ec.current)) {
            uint16_t prev = ec.ring[ec.current].prev;
            lumo_clip_ear(&ec, ec.current);
            ec.current = prev;
        }

        ec.settled = 0;
        ec.watch_count = 0;
        while (ec.remaining > 2 && ec.work >= 0) {
            uint16_t e = ec.current, ear = EAR_NONE, candidate = EAR_NONE;
            if (ec.settled && search_watched(&ec, &ear, &candidate)) {
                // found as the whole search would have: the same ear or candidate, the same work
            } else {
                // The whole ring from the current entry. When no ear is found, its candidates (all of them
                // blocked) are the only entries a later search needs to examine again.
                uint16_t seen[EAR_WATCH_MAX];
                int32_t seen_count = 0;
                for (int32_t k = ec.remaining; k > 0; k--, e = ec.ring[e].next) {
                    ec.work--;
                    if (!(entry_corner(&ec, e) >= 0.0f)) continue;
                    candidate = e;
                    if (!ear_blocked(&ec, e)) {
                        ear = e;
                        break;
                    }
                    if (seen_count < EAR_WATCH_MAX) seen[seen_count] = e;
                    seen_count++;
                }
                ec.settled = lumo_triangulate_watch && ear == EAR_NONE && seen_count <= EAR_WATCH_MAX;
                if (ec.settled) {
                    memcpy(ec.watch, seen, (size_t)seen_count * sizeof seen[0]);
                    ec.watch_count = seen_count;
                }
            }
            if (ec.want_tree && ec.area_tree == nullptr) area_tree_build(&ec);
            uint16_t v = ear != EAR_NONE ? ear : candidate != EAR_NONE ? candidate : ec.head;
            uint16_t prev = ec.ring[v].prev;
            lumo_clip_ear(&ec, v);
            ec.current = prev;
            while (ec.remaining > 3 && is_spike(&ec, ec.current)) {
                prev = ec.ring[ec.current].prev;
                lumo_clip_ear(&ec, ec.current);
                ec.current = prev;
            }
            if (count > 3) {
                while (ec.remaining > 3 && is_spike(&ec, ec.ring[ec.current].next))
                    lumo_clip_ear(&ec, ec.ring[ec.current].next);
            }
        }
    }
    lumo_transient_free(player, ec.reflex_block);
    lumo_transient_free(player, ec.cell_block);
    lumo_transient_free(player, ec.pinned);
    lumo_transient_free(player, ec.area_tree);
    if (ec.ring != local_ring) lumo_transient_free(player, ec.ring);
    if (ec.work < 0) {
        *index_count = first_index;  // nothing of the polygon is kept
        return POLYGON_UNFINISHED;
    }
    return POLYGON_DONE;
}

// ---- the whole fill ----

uint32_t lumo_fill_body_parts(const FillMesh *mesh) {
    if (mesh->vertex_count == 0) return 0;
    return mesh->body_ranges != nullptr ? mesh->body_range_count : 1;
}

FillBodyRange lumo_fill_body_range(const FillMesh *mesh, uint32_t k) {
    if (mesh->body_ranges != nullptr) return mesh->body_ranges[k];
    FillBodyRange whole = {0, mesh->vertex_count, 0, mesh->index_count};
    return whole;
}

int32_t lumo_triangulate(Lumo *player, FillOutline *outlines, int32_t count,
                         FillPoint **out_vertices, uint16_t **out_indices, uint32_t *out_index_count,
                         uint32_t *out_vertex_count, float near_distance, FillBodyRange **out_ranges,
                         uint32_t *out_range_count) {
    *out_vertices = nullptr;
    *out_indices = nullptr;
    *out_index_count = 0;
    *out_vertex_count = 0;
    if (out_ranges != nullptr) *out_ranges = nullptr;
    if (out_range_count != nullptr) *out_range_count = 0;
    if (count < 0) count = 0;
    int32_t total_points = 0;
    for (int32_t i = 0; i < count; i++) total_points += outlines[i].points != nullptr ? LUMO_MAX(outlines[i].count, 0) : 0;
    LUMO_ZONE_BEGIN_INTS("(lumo/render)lumo_triangulate (%d windings %d vertices)", count, total_points);
    int32_t detail;

    // Facing: the orientation of the whole set.
    LUMO_DETAIL_ZONE_BEGIN(detail, "(lumo/render/triangulate)find-facing");
    int32_t facing;
    double local_areas[64];
    double *areas = count <= 64 ? local_areas
                                : (double *)lumo_transient_alloc(player, (size_t)count * sizeof(double),
                                                       LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
    int32_t result = outlines_facing(outlines, count, &facing, areas);
    LUMO_DETAIL_ZONE_END(detail);

    // Holes: the loops that run against the whole.
    LUMO_DETAIL_ZONE_BEGIN(detail, "(lumo/render/triangulate)find-holes");
    int32_t holes = 0;
    for (int32_t i = 0; i < count; i++) {
        FillOutline *o = &outlines[i];
        double area = areas[i];
        o->hole = facing ? area < 0.0 : area > 0.0;
        o->extra = 0;
        if (!o->hole) continue;
        holes++;
        for (int32_t k = 1; k < o->count; k++)
            if (o->points[k].x < o->points[o->extra].x) o->extra = k;
    }
    if (areas != local_areas) lumo_transient_free(player, areas);
    if (holes > 0) qsort(outlines, (size_t)count, sizeof(FillOutline), compare_extremes);
    LUMO_DETAIL_ZONE_END(detail);

    // Bridges: each hole into the loop whose edge lies nearest to the left of its leftmost point.
    LUMO_DETAIL_ZONE_BEGIN(detail, "(lumo/render/triangulate)invert-holes");
    for (int32_t k = 0; k < count && holes > 0; k++) {
        FillOutline *hole = &outlines[k];
        if (!hole->hole || hole->count < 3) continue;
        FillPoint h = hole->points[hole->extra];
        float best = -1e20f;
        int32_t winner = -1;
        for (int32_t i = 0; i < count; i++) {
            const FillOutline *o = &outlines[i];
            if (o->hole) continue;
            for (int32_t a = 0, b = o->count - 1; a < o->count; b = a++) {
                FillPoint prev = o->points[b], cur = o->points[a];
                if (prev.y == cur.y) continue;  // horizontal edges never cross
                if (!((prev.y <= h.y && h.y <= cur.y) || (cur.y <= h.y && h.y <= prev.y))) continue;
                // A crossing at the hole's own x counts: a hole whose leftmost point touches the loop
                // around it is bridged there rather than drawn as a loop of its own.
                float x = crossing_x(prev, cur, h.y);
                if (x <= h.x && x > best) {
                    best = x;
                    winner = i;
                }
            }
        }
        if (winner < 0) {
            hole->hole = 0;  // nothing around it: drawn as a loop of its own
            continue;
        }
        bridge_hole(player, &outlines[winner], hole, hole->extra, facing);
    }
    LUMO_DETAIL_ZONE_END(detail);

    LUMO_DETAIL_ZONE_BEGIN(detail, "(lumo/render/triangulate)make-triangles");
    // The polygons to cut (loops that are not holes, of more than 2 points), gathered into ranges that
    // 16-bit indices reach: a polygon that no range can hold leaves the fill without triangles.
    uint64_t vertex_total = 0, triangle_total = 0;
    uint32_t range_count = 0, range_vertices = 0;
    int32_t too_large = 0;
    for (int32_t i = 0; i < count; i++) {
        if (outlines[i].hole || outlines[i].count <= 2) continue;
        uint32_t n = (uint32_t)outlines[i].count;
        too_large |= n > LUMO_TRIANGULATE_MAX_POLYGON;
        if (range_count == 0 || range_vertices + n > LUMO_TRIANGULATE_MAX_POINTS) {
            range_count++;
            range_vertices = 0;
        }
        range_vertices += n;
        vertex_total += n;
        triangle_total += n - 2;
    }
    // Beyond this the arrays could not be sized; no fill comes near it.
    if (vertex_total > ((uint64_t)1 << 28)) too_large = 1;
    if (too_large) result = 0;
    if (too_large || (out_ranges == nullptr && vertex_total > LUMO_TRIANGULATE_MAX_POINTS)) {
        lumo_report(player, LUMO_WARNING_BUFFER, "Polygon had too many vertices (limit 65535)");
    } else if (vertex_total > 0) {
        FillPoint *vertices = (FillPoint *)lumo_transient_alloc(player, (size_t)vertex_total * sizeof(FillPoint),
                                                      LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
        FillBodyRange *ranges = nullptr;
        if (range_count > 1)
            ranges = (FillBodyRange *)lumo_transient_alloc(player, (size_t)range_count * sizeof(FillBodyRange),
                                                           LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_HERE);
        FillBodyRange range = {0, 0, 0, 0};
        uint32_t ranges_done = 0;
        uint16_t *indices = nullptr;
        uint32_t index_count = 0, capacity = 0;
        reserve_indices(player, &indices, 0, (uint32_t)(triangle_total * 3), &capacity);
        uint32_t placed = 0;
        int32_t unfinished = -1;
        for (int32_t i = 0; i < count && unfinished < 0; i++) {
            const FillOutline *o = &outlines[i];
            if (o->hole || o->count <= 2) continue;
            if (range.vertex_count + (uint32_t)o->count > LUMO_TRIANGULATE_MAX_POINTS) {
                range.index_count = index_count - range.first_index;
                ranges[ranges_done++] = range;
                range.first_vertex = placed;
                range.vertex_count = 0;
                range.first_index = index_count;
            }
            memcpy(vertices + placed, o->points, (size_t)o->count * sizeof(FillPoint));
            if (triangulate_polygon(player, vertices + placed, o->count, &indices, &index_count, &capacity,
                                    placed - range.first_vertex, near_distance, o->extra == -1) == POLYGON_UNFINISHED)
                unfinished = o->count;
            placed += (uint32_t)o->count;
            range.vertex_count += (uint32_t)o->count;
        }
        if (ranges != nullptr) {
            range.index_count = index_count - range.first_index;
            ranges[ranges_done++] = range;
        }
        if (unfinished >= 0) {
            // As for a polygon too large: the fill is left out, and nothing of it is handed back.
            lumo_report(player, LUMO_WARNING_BUFFER, "Polygon of %d vertices was too complex to triangulate", unfinished);
            lumo_transient_free(player, vertices);
            lumo_transient_free(player, ranges);
            vertices = nullptr;
            ranges = nullptr;
            index_count = placed = ranges_done = 0;
            result = 0;
        }
        if (index_count == 0 && indices != nullptr) {
            lumo_transient_free(player, indices);
            indices = nullptr;
        }
        *out_vertices = vertices;
        *out_indices = indices;
        *out_index_count = index_count;
        *out_vertex_count = placed;
        if (out_ranges != nullptr) *out_ranges = ranges;
        if (out_range_count != nullptr) *out_range_count = ranges != nullptr ? ranges_done : 0;
    }
    LUMO_DETAIL_ZONE_END(detail);
    LUMO_ZONE_END();
    return result;
}
