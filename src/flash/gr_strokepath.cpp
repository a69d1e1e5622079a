// The stroke mesh builder: turns the line-styled paths of a shape into triangle batches of StrokeVertex
// in pixel space (cross-sections along the path, joins at corners, caps at open ends, curve bodies and
// round arcs subdivided to the curve tolerance), and, configured in offset form, the anti-alias fringe
// strips of filled shapes. All geometry goes into one block of the player's scratch area; a batch is
// flushed when either of its buffers is full, and vertices that a triangle names across a batch break are
// copied from their role slots into the new batch.
#include <math.h>

#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_mesh.h"

static const uint32_t STROKE_NONE = 0xFFFFFFFFu;
enum {
    STROKE_ROLE_SLOTS = 20,
    STROKE_STACK = 16,             // pending pieces of a curve body or arc
    STROKE_CURVE_TEST_BUDGET = 4096,
    STROKE_VERTEX_LIMIT = 65536,
    STROKE_MIN_SCRATCH = 72        // three vertices with their index room
};

enum { SIDE_LEFT = 0, SIDE_RIGHT = 1, SIDE_CENTRE = 2 };

// Role slots: each holds the latest vertex of its role, so that a triangle can name it after a batch
// break. Cross-sections take three consecutive slots (left, right, centre).
enum {
    ROLE_FIRST = 0,           // the first segment's end cross-section at the first corner
    ROLE_SEG = 3,             // start cross-section of the segment whose body comes next
    ROLE_IN = 6,              // incoming end pair at a corner; the start pair of an open subpath
    ROLE_OUT = 8,             // outgoing start pair at a corner
    ROLE_CORNER_CENTRE = 10,  // a corner's centre; the start centre of an open subpath
    ROLE_END = 11,            // end cross-section of an open subpath
    ROLE_SPLIT = 14           // two alternating cross-sections of curve bodies; scratch of arcs and caps
};

typedef FillPoint Vec;

typedef struct StrokeSegment {
    uint32_t start[3];    // start cross-section (left, right, centre); for the first segment, from the
                          // first corner on, its end cross-section there
    Vec start_pt[2];      // offset points of that cross-section after the corner treatment
    Vec centre;
    Vec point;            // the start point while it is the previous segment; the end while being added
    Vec far_pt[2];        // a curve's offset pair at its end while added; later its start offsets
    int32_t curve;
    Vec reference;        // a curve's control point; a line's other end point
} StrokeSegment;

typedef struct StrokeClipPlane {
    int32_t on;
    int32_t side;
    float line[3];        // through the inner corner vertex along the other segment's inner edge
    float across[3];      // through the corner, across the other segment's direction
    uint32_t vertex;
} StrokeClipPlane;

typedef struct StrokeRoleSlot {
    uint32_t key;         // vertex number, STROKE_NONE when empty
    uint32_t batch;       // its number in the batch that holds it
    StrokeVertex vertex;
} StrokeRoleSlot;

typedef struct StrokeBuilder {
    Lumo *player;
    int32_t translucent;
    int32_t force_translucent;
    int32_t antialiased;
    int32_t no_caps;
    int32_t offset_mode;
    int32_t centre_line;
    float offset_scale;
    MeshChunk *head;
    MeshChunk **tail;
    MeshChunk *chunk;
    float ratio;
    float tolerance_sq;
    const LineStyle *line_style;
    int32_t subpath_ended;
    int32_t no_segment;
    Vec start;
    Vec pen;
    int32_t first_corner_pending;
    float half_width;
    float fringe;
    int32_t aa[3];        // left, right, centre ramp coordinates
    const float *width_factors;
    float pixel_scale;
    float miter;
    StrokeSegment first;
    StrokeSegment previous;
    Vec join;
    StrokeClipPlane end_plane;
    StrokeClipPlane start_plane;
    StrokeClipPlane saved_plane;
    uint32_t vertex_number;
    uint32_t vertex_capacity;
    uint32_t index_count;
    uint32_t index_capacity;
    StrokeVertex *vertices;
    uint16_t *indices;
    uint32_t batch_first;
    uint32_t batch_limit;
    int32_t split_toggle;
    StrokeRoleSlot roles[STROKE_ROLE_SLOTS];
    MeshChunkCallback callback;
    void *context;
    uint32_t scratch_size;
} StrokeBuilder;

// ---- small vector helpers ----

static inline Vec vec(float x, float y) {
    Vec v = {x, y};
    return v;
}
static inline Vec vadd(Vec a, Vec b) { return vec(a.x + b.x, a.y + b.y); }
static inline Vec vsub(Vec a, Vec b) { return vec(a.x - b.x, a.y - b.y); }
static inline Vec vscale(Vec a, float k) { return vec(a.x * k, a.y * k); }
static inline Vec vmid(Vec a, Vec b) { return vec((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }
static inline float vdot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
static inline float vcross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
static inline float vlen2(Vec a) { return a.x * a.x + a.y * a.y; }
static inline int32_t vsame(Vec a, Vec b) { return a.x == b.x && a.y == b.y; }
// Unit vector; zero for a zero vector.
static inline Vec vunit(Vec a) {
    float len = sqrtf(vlen2(a));
    return len > 0.0f ? vscale(a, 1.0f / len) : vec(0.0f, 0.0f);
}

// ---- batches ----

static MeshChunk *new_chunk(StrokeBuilder *b, const LineStyle *style, uint32_t tag) {
    MeshChunk *chunk =
        (MeshChunk *)lumo_transient_alloc(b->player, sizeof(MeshChunk), LUMO_MEM_GR_MESH_STROKE, LUMO_HERE);
    memset(chunk, 0, sizeof *chunk);
    chunk->line_style = style;
    chunk->tag = tag;
    return chunk;
}

static void start_batch(StrokeBuilder *b) {
    b->batch_first = b->vertex_number;
    b->batch_limit = b->vertex_number + b->vertex_capacity;
    b->index_count = 0;
}

// Takes the whole free part of the scratch area: S / 24 vertices (at most 65,536), the rest for indices.
static int32_t lumo_stroke_init_buffers(StrokeBuilder *b) {
    uint32_t size = b->player->scratch_top;
    b->scratch_size = 0;
    if (size < STROKE_MIN_SCRATCH) return 0;
    uint8_t *block = (uint8_t *)lumo_temp_alloc(b->player, size);
    if (block == nullptr) return 0;
    b->scratch_size = size;
    b->vertex_capacity = LUMO_MIN(size / 24, (uint32_t)STROKE_VERTEX_LIMIT);
    b->vertices = (StrokeVertex *)(void *)block;
    b->indices = (uint16_t *)(void *)(block + (size_t)b->vertex_capacity * sizeof(StrokeVertex));
    b->index_capacity = (size - b->vertex_capacity * (uint32_t)sizeof(StrokeVertex)) / 2;
    b->vertex_number = 0;
    start_batch(b);
    return 1;
}

// Hands the batch out (callback) or keeps a copy in the chunk list; 0 when it holds no triangle.
static int32_t lumo_stroke_flush_batch(StrokeBuilder *b) {
    uint32_t vertex_count = b->vertex_number - b->batch_first;
    if (b->chunk == nullptr || vertex_count == 0 || b->index_count == 0) return 0;
    MeshChunk *chunk = b->chunk;
    chunk->index_count = b->index_count;
    chunk->vertex_count = vertex_count;
    if (b->callback != nullptr) {
        chunk->indices = b->indices;
        chunk->vertices = b->vertices;
        b->callback(chunk, b->context);
        lumo_transient_free(b->player, chunk);
    } else {
        chunk->indices = (uint16_t *)lumo_transient_alloc(b->player, (size_t)b->index_count * sizeof(uint16_t),
                                                LUMO_MEM_GR_MESH_STROKE, LUMO_HERE);
        memcpy(chunk->indices, b->indices, (size_t)b->index_count * sizeof(uint16_t));
        chunk->vertices = (StrokeVertex *)lumo_transient_alloc(b->player,
                                                     (size_t)vertex_count * sizeof(StrokeVertex),
                                                     LUMO_MEM_GR_MESH_STROKE, LUMO_HERE);
        memcpy(chunk->vertices, b->vertices, (size_t)vertex_count * sizeof(StrokeVertex));
        *b->tail = chunk;
        b->tail = &chunk->next;
    }
    b->chunk = nullptr;
    return 1;
}

// Flushes and goes on in a fresh batch of the same style; the role slots keep their keys.
static void lumo_stroke_new_batch(StrokeBuilder *b) {
    const LineStyle *style = b->chunk != nullptr ? b->chunk->line_style : b->line_style;
    uint32_t tag = b->chunk != nullptr ? b->chunk->tag : 0;
    if (lumo_stroke_flush_batch(b)) b->chunk = new_chunk(b, style, tag);
    start_batch(b);
}

// The number in the current batch of a vertex emitted earlier: a copy from its role slot when it lies in
// an earlier batch; STROKE_NONE when no slot holds it.
static uint32_t lumo_stroke_reuse_vertex(StrokeBuilder *b, uint32_t number) {
    for (int32_t i = 0; i < STROKE_ROLE_SLOTS; i++) {
        StrokeRoleSlot *slot = &b->roles[i];
        if (slot->key != number) continue;
        if (slot->batch >= b->batch_first && slot->batch < b->vertex_number) return slot->batch;
        uint32_t copy = b->vertex_number++;
        b->vertices[copy - b->batch_first] = slot->vertex;
        slot->batch = copy;
        return copy;
    }
    return STROKE_NONE;
}

static void clear_roles(StrokeBuilder *b) {
    for (int32_t i = 0; i < STROKE_ROLE_SLOTS; i++) b->roles[i].key = STROKE_NONE;
}

// Copies the slot of a vertex into another role (the same vertex, now held under both).
static void role_copy(StrokeBuilder *b, int32_t role, uint32_t number) {
    if (number == STROKE_NONE) return;
    for (int32_t i = 0; i < STROKE_ROLE_SLOTS; i++) {
        if (b->roles[i].key == number) {
            if (i != role) b->roles[role] = b->roles[i];
            return;
        }
    }
}

static inline int16_t offset_word(float value) {
    if (!(value > -32768.0f)) return value != value ? 0 : -32768;
    if (value >= 32767.0f) return 32767;
    return (int16_t)value;
}

// Emits a vertex at pos (in offset form: the path point and the scaled offset to pos) in a role.
static uint32_t emit_vertex(StrokeBuilder *b, int32_t role, Vec pos, int32_t aa, Vec path) {
    if (b->vertex_number >= b->batch_limit) lumo_stroke_new_batch(b);
    uint32_t n = b->vertex_number++;
    StrokeVertex *v = &b->vertices[n - b->batch_first];
    if (b->offset_mode) {
        v->x = path.x;
        v->y = path.y;
        v->ox = offset_word((pos.x - path.x) * b->offset_scale);
        v->oy = offset_word((pos.y - path.y) * b->offset_scale);
    } else {
        v->x = pos.x;
        v->y = pos.y;
        v->ox = v->oy = 0;
    }
    v->aa = (uint16_t)aa;
    v->pad = 0;
    StrokeRoleSlot *slot = &b->roles[role];
    slot->key = n;
    slot->batch = n;
    slot->vertex = *v;
    return n;
}

// Emits a triangle of three vertex numbers; one that names a vertex no slot holds is dropped.
static void emit_triangle(StrokeBuilder *b, uint32_t v0, uint32_t v1, uint32_t v2) {
    if (b->vertex_number + 3 > b->batch_limit || b->index_count + 3 > b->index_capacity) lumo_stroke_new_batch(b);
    uint32_t v[3] = {v0, v1, v2};
    for (int32_t i = 0; i < 3; i++) {
        if (v[i] == STROKE_NONE || v[i] >= b->vertex_number) return;
        if (v[i] < b->batch_first) v[i] = lumo_stroke_reuse_vertex(b, v[i]);
        if (v[i] == STROKE_NONE) return;
    }
    uint16_t *out = b->indices + b->index_count;
    for (int32_t i = 0; i < 3; i++) out[i] = (uint16_t)(v[i] - b->batch_first);
    b->index_count += 3;
}

// ---- offsets and intersections ----

static void lumo_stroke_offset_points(const StrokeBuilder *b, Vec *left, Vec *right, Vec p, Vec d) {
    float len = sqrtf(vlen2(d));
    Vec n = vec(0.0f, 0.0f);
    if (len > 0.0f) {
        float k = b->half_width / len;
        n = vec(-d.y * k, d.x * k);
    }
    *left = vsub(p, n);
    *right = vadd(p, n);
}

// The crossing of the lines p1 + t1 d1 and p2 + t2 d2, kept near the two pieces: past the end of either
// it is taken on the other line (clamped), past both a point just inside the longer direction.
static int32_t lumo_stroke_intersect_offsets(const StrokeBuilder *b, Vec *out, Vec p1, Vec d1, Vec p2, Vec d2,
                                             int32_t *clamped) {
    if (clamped != nullptr) *clamped = 0;
    float dot = vdot(d1, d2);
    if (dot > 0.0f && dot * dot >= vlen2(d1) * vlen2(d2) * 0.999694023409f) return 0;
    float cross = vcross(d1, d2);
    if (cross == 0.0f) return 0;
    Vec gap = vsub(p2, p1);
    if (b != nullptr && b->offset_mode && fabsf(gap.x) * b->pixel_scale < 0.125f &&
        fabsf(gap.y) * b->pixel_scale < 0.125f)
        return 0;
    float t1 = vcross(gap, d2) / cross;
    if (!isfinite(t1)) return 0;
    float t2 = vcross(gap, d1) / cross;
    if (t1 > -1.0f) {
        *out = vadd(p1, vscale(d1, t1));
        if (!(t2 < 1.0f) && clamped != nullptr) *clamped = 1;
    } else if (t2 < 1.0f) {
        *out = vadd(p2, vscale(d2, t2));
        if (clamped != nullptr) *clamped = 1;
    } else {
        *out = vlen2(d1) >= vlen2(d2) ? vadd(p2, vscale(d2, 0.999f)) : vsub(p1, vscale(d1, 0.999f));
    }
    return 1;
}

typedef struct Quad {
    Vec s, c, e;
} Quad;

static void split_quad(const Quad *q, Quad *first, Quad *second) {
    Vec sc = vmid(q->s, q->c), ce = vmid(q->c, q->e), m = vmid(sc, ce);
    first->s = q->s;
    first->c = sc;
    first->e = m;
    second->s = m;
    second->c = ce;
    second->e = q->e;
}

static int32_t boxes_overlap(const Quad *a, const Quad *b) {
    float ax0 = LUMO_MIN(a->s.x, LUMO_MIN(a->c.x, a->e.x)) - 0.1f, ax1 = LUMO_MAX(a->s.x, LUMO_MAX(a->c.x, a->e.x)) + 0.1f;
    float ay0 = LUMO_MIN(a->s.y, LUMO_MIN(a->c.y, a->e.y)) - 0.1f, ay1 = LUMO_MAX(a->s.y, LUMO_MAX(a->c.y, a->e.y)) + 0.1f;
    float bx0 = LUMO_MIN(b->s.x, LUMO_MIN(b->c.x, b->e.x)) - 0.1f, bx1 = LUMO_MAX(b->s.x, LUMO_MAX(b->c.x, b->e.x)) + 0.1f;
    float by0 = LUMO_MIN(b->s.y, LUMO_MIN(b->c.y, b->e.y)) - 0.1f, by1 = LUMO_MAX(b->s.y, LUMO_MAX(b->c.y, b->e.y)) + 0.1f;
    return ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
}

// A crossing of two quadratic curves by halving both while their boxes overlap; at depth 12 the pieces
// are taken to meet at the midpoint of their end points. The budget bounds the search on curves that
// run together.
static int32_t lumo_stroke_intersect_curves(Vec *out, const Quad *a, const Quad *b, int32_t depth, int32_t *budget) {
    if (--*budget < 0) return 0;
    if (depth >= 12) {
        *out = vmid(a->e, b->e);
        return 1;
    }
    Quad ah[2], bh[2];
    split_quad(a, &ah[0], &ah[1]);
    split_quad(b, &bh[0], &bh[1]);
    static const int32_t order[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int32_t i = 0; i < 4; i++) {
        const Quad *x = &ah[order[i][0]], *y = &bh[order[i][1]];
        if (boxes_overlap(x, y) && lumo_stroke_intersect_curves(out, x, y, depth + 1, budget)) return 1;
    }
    return 0;
}

// ---- clip planes (translucent strokes) ----

static void line_through(float *line, Vec point, Vec direction, Vec negative_side) {
    line[0] = direction.y;
    line[1] = -direction.x;
    line[2] = -(line[0] * point.x + line[1] * point.y);
    if (line[0] * negative_side.x + line[1] * negative_side.y + line[2] > 0.0f) {
        line[0] = -line[0];
        line[1] = -line[1];
        line[2] = -line[2];
    }
}

// A plane that replaces the inner offset points of a curve body lying in the other segment's stroke
// near corner j (inner vertex at i) by that vertex. ahead points along the other segment, away from j.
static void set_plane(StrokeClipPlane *plane, int32_t side, Vec i, Vec other_direction, Vec j, Vec ahead,
                      uint32_t vertex) {
    plane->on = 1;
    plane->side = side;
    plane->vertex = vertex;
    line_through(plane->line, i, other_direction, j);
    // Across the other direction through j: negative on the side of ahead.
    plane->across[0] = -ahead.x;
    plane->across[1] = -ahead.y;
    plane->across[2] = ahead.x * j.x + ahead.y * j.y;
}

static inline int32_t plane_contains(const StrokeClipPlane *plane, Vec p) {
    return plane->line[0] * p.x + plane->line[1] * p.y + plane->line[2] < 0.0f &&
           plane->across[0] * p.x + plane->across[1] * p.y + plane->across[2] < 0.0f;
}

static uint32_t clip_replacement(const StrokeBuilder *b, int32_t side, Vec p) {
    if (b->start_plane.on && b->start_plane.side == side && plane_contains(&b->start_plane, p))
        return b->start_plane.vertex;
    if (b->end_plane.on && b->end_plane.side == side && plane_contains(&b->end_plane, p)) return b->end_plane.vertex;
    return STROKE_NONE;
}

// ---- bodies ----

// Joins two cross-sections (left, right, centre) with two triangles, or four around a centre line.
static void emit_quad(StrokeBuilder *b, const uint32_t *s, const uint32_t *e) {
    if (b->centre_line && s[2] != STROKE_NONE && e[2] != STROKE_NONE) {
        emit_triangle(b, s[0], e[2], s[2]);
        emit_triangle(b, s[0], e[0], e[2]);
        emit_triangle(b, s[2], e[1], s[1]);
        emit_triangle(b, s[2], e[2], e[1]);
    } else {
        emit_triangle(b, s[0], e[1], s[1]);
        emit_triangle(b, s[0], e[0], e[1]);
    }
}

static int32_t lumo_stroke_offset_needs_split(const StrokeBuilder *b, Vec s, Vec c, Vec e, Vec m) {
    Vec half = vscale(vsub(e, s), 0.5f);
    if (vlen2(half) < 0.0001f * 0.0001f) return 0;
    Vec u = vunit(half), us = vunit(vsub(c, s)), ue = vunit(vsub(e, c));
    float hw = b->half_width;
    for (int32_t k = 0; k < 2; k++) {
        float sigma = k == 0 ? hw : -hw;
        Vec on_curve = vadd(m, vec(u.y * sigma, -u.x * sigma));
        Vec from_ends = vmid(vadd(s, vec(us.y * sigma, -us.x * sigma)), vadd(e, vec(ue.y * sigma, -ue.x * sigma)));
        if (vlen2(vsub(on_curve, from_ends)) > b->tolerance_sq) return 1;
    }
    return 0;
}

// A cross-section at m for direction d in the next of the two alternating slot sets; with clip planes on
// an inner point inside a plane is replaced by the plane's corner vertex.
static void emit_section(StrokeBuilder *b, Vec m, Vec d, uint32_t *out) {
    int32_t set = ROLE_SPLIT + 3 * b->split_toggle;
    b->split_toggle ^= 1;
    Vec side[2];
    lumo_stroke_offset_points(b, &side[SIDE_LEFT], &side[SIDE_RIGHT], m, d);
    for (int32_t k = 0; k < 2; k++) {
        out[k] = clip_replacement(b, k, side[k]);
        if (out[k] == STROKE_NONE) out[k] = emit_vertex(b, set + k, side[k], b->aa[k], m);
    }
    out[2] = b->centre_line ? emit_vertex(b, set + 2, m, b->aa[SIDE_CENTRE], m) : STROKE_NONE;
}

// Body of the quadratic s, c, e from the start cross-section to the end one (end[0] STROKE_NONE: not
// made yet; the last cross-section is handed back in end). Pieces are halved while their chord, or at
// large widths their offset curves, stray from the curve by more than the tolerance; each piece gets a
// cross-section at its middle, the last one the end cross-section.
static void lumo_stroke_emit_curve(StrokeBuilder *b, const uint32_t *start, Vec s, Vec c, Vec e, uint32_t *end) {
    Quad stack[STROKE_STACK];
    int32_t depths[STROKE_STACK];
    int32_t pending = 0, depth = 0;
    uint32_t prev[3] = {start[0], start[1], start[2]};
    Quad piece = {s, c, e};
    for (;;) {
        Vec m = vscale(vadd(vadd(piece.s, vscale(piece.c, 2.0f)), piece.e), 0.25f);
        int32_t split = vlen2(vsub(vmid(piece.s, piece.e), m)) > b->tolerance_sq ||
                        (b->half_width > 4.0f && lumo_stroke_offset_needs_split(b, piece.s, piece.c, piece.e, m));
        // The pending limit bounds the stack, the depth limit the work (pieces that float precision
        // never lets become flat).
        if (split && pending < STROKE_STACK && depth < LUMO_FLATTEN_MAX_DEPTH) {
            Quad first;
            depths[pending] = ++depth;
            split_quad(&piece, &first, &stack[pending++]);
            piece = first;
            continue;
        }
        uint32_t next[3];
        if (pending == 0 && end[0] != STROKE_NONE) {
            next[0] = end[0];
            next[1] = end[1];
            next[2] = end[2];
        } else {
            emit_section(b, m, vsub(m, vmid(piece.s, piece.c)), next);
        }
        emit_quad(b, prev, next);
        prev[0] = next[0];
        prev[1] = next[1];
        prev[2] = next[2];
        if (pending == 0) break;
        piece = stack[--pending];
        depth = depths[pending];
    }
    end[0] = prev[0];
    end[1] = prev[1];
    end[2] = prev[2];
}

// The body of one segment (start point s, reference r, end e) between two cross-sections.
static void emit_body(StrokeBuilder *b, const uint32_t *start, Vec s, Vec r, Vec e, int32_t curve, uint32_t *end) {
    if (curve) lumo_stroke_emit_curve(b, start, s, r, e, end);
    else emit_quad(b, start, end);
}

// ---- arcs and caps ----

// A fan of triangles around pivot along the cubic p0..p3, from vertex first to vertex last, halved while
// the cubic strays from its chord by more than the tolerance.
static void lumo_stroke_flatten_cubic_fan(StrokeBuilder *b, Vec path, uint32_t pivot, Vec p0, Vec p1, Vec p2, Vec p3,
                                          uint32_t first, uint32_t last, int32_t aa) {
    Vec stack[STROKE_STACK][4];
    int32_t depths[STROKE_STACK];
    int32_t pending = 0, toggle = 0, depth = 0;
    Vec c[4] = {p0, p1, p2, p3};
    uint32_t prev = first;
    for (;;) {
        Vec on_curve = vscale(vadd(vadd(c[0], c[3]), vscale(vadd(c[1], c[2]), 3.0f)), 0.125f);
        if (vlen2(vsub(vmid(c[0], c[3]), on_curve)) > b->tolerance_sq && depth < LUMO_FLATTEN_MAX_DEPTH) {
            if (pending < STROKE_STACK) {
                depths[pending] = ++depth;
                Vec a = vmid(c[0], c[1]), m = vmid(c[1], c[2]), d = vmid(c[2], c[3]);
                Vec ab = vmid(a, m), md = vmid(m, d), mid = vmid(ab, md);
                Vec *second = stack[pending++];
                second[0] = mid;
                second[1] = md;
                second[2] = d;
                second[3] = c[3];
                c[1] = a;
                c[2] = ab;
                c[3] = mid;
                continue;
            }
            // Too many pending: the piece is dropped and the fan goes on to the end of the next one.
            Vec *next = stack[--pending];
            depth = depths[pending];
            for (int32_t i = 0; i < 4; i++) c[i] = next[i];
            continue;
        }
        uint32_t vertex = last;
        if (pending > 0) {
            vertex = emit_vertex(b, ROLE_SPLIT + 3 * toggle, c[3], aa, path);
            toggle ^= 1;
        }
        emit_triangle(b, pivot, prev, vertex);
        prev = vertex;
        if (pending == 0) break;
        Vec *next = stack[--pending];
        depth = depths[pending];
        for (int32_t i = 0; i < 4; i++) c[i] = next[i];
    }
}

static void round_join(StrokeBuilder *b, Vec q1, uint32_t v1, Vec q2, uint32_t v2, uint32_t pivot, Vec t1, Vec t2,
                       int32_t aa, Vec path, int32_t may_split);

// A round arc of the stroke's half width from q1 to q2 around pivot. Equal tangents make a cap (a half
// circle ahead along them); different ones a join whose cubic passes through the circle's midpoint.
static void lumo_stroke_round_arc(StrokeBuilder *b, Vec q1, uint32_t v1, Vec q2, uint32_t v2, uint32_t pivot, Vec t1,
                                  Vec t2, int32_t aa, Vec path) {
    float hw = b->half_width;
    if (!(vlen2(vsub(q1, q2)) > b->tolerance_sq)) {
        emit_triangle(b, pivot, v1, v2);
        return;
    }
    if (vsame(t1, t2)) {
        Vec u = vunit(t1);
        if (hw * b->pixel_scale >= 8.0f) {
            Vec apex = vadd(vmid(q1, q2), vscale(u, hw));
            uint32_t va = emit_vertex(b, ROLE_SPLIT + 2, apex, aa, path);
            float k = hw * 0.551784f;
            Vec w = vunit(vsub(q2, q1));
            lumo_stroke_flatten_cubic_fan(b, path, pivot, q1, vadd(q1, vscale(u, k)), vsub(apex, vscale(w, k)), apex,
                                          v1, va, aa);
            lumo_stroke_flatten_cubic_fan(b, path, pivot, apex, vadd(apex, vscale(w, k)), vadd(q2, vscale(u, k)), q2,
                                          va, v2, aa);
        } else {
            Vec h = vscale(u, 1.5f * hw);
            lumo_stroke_flatten_cubic_fan(b, path, pivot, q1, vadd(q1, h), vadd(q2, h), q2, v1, v2, aa);
        }
        return;
    }
    round_join(b, q1, v1, q2, v2, pivot, t1, t2, aa, path, 1);
}

// The join arc: one cubic Q1, Q1 + h u1, Q2 + h u2, Q2 whose midpoint lands on the circle. A turn so sharp
// that one cubic cannot reach round (near a U-turn) is drawn as two arcs through that midpoint, so that the
// outer half of the turn is not cut flat; a degenerate one is a single triangle.
static void round_join(StrokeBuilder *b, Vec q1, uint32_t v1, Vec q2, uint32_t v2, uint32_t pivot, Vec t1, Vec t2,
                       int32_t aa, Vec path, int32_t may_split) {
    float hw = b->half_width;
    Vec u1 = vunit(t1), u2 = vunit(t2);
    Vec chord_mid = vmid(q1, q2);
    Vec target = vadd(path, vscale(vunit(vsub(vscale(vadd(vadd(q1, q2), vadd(u1, u2)), 0.5f), path)), hw));
    Vec r = vscale(vsub(target, chord_mid), 2.6666667f);
    float det = vcross(u1, u2);
    float h1 = det != 0.0f ? vcross(r, u2) / det : -1.0f;
    float h2 = det != 0.0f ? vcross(u1, r) / det : -1.0f;
    if (h1 >= 0.0f && h2 >= 0.0f && h1 <= 1.25f * hw && h2 <= 1.25f * hw) {
        float h = (h1 + h2) * 0.5f;
        lumo_stroke_flatten_cubic_fan(b, path, pivot, q1, vadd(q1, vscale(u1, h)), vadd(q2, vscale(u2, h)), q2, v1, v2,
                                      aa);
        return;
    }
    // Two halves: the tangent at the midpoint runs across the radius, from the q1 side to the q2 side.
    Vec radius = vsub(target, path);
    Vec across = vec(-radius.y, radius.x);
    if (vdot(across, vsub(q2, q1)) < 0.0f) across = vscale(across, -1.0f);
    if (!may_split || !(vlen2(radius) > 0.0f) || !(vdot(u1, u2) > 0.0f)) {
        emit_triangle(b, pivot, v1, v2);
        return;
    }
    uint32_t vm = emit_vertex(b, ROLE_SPLIT + 5, target, aa, path);
    round_join(b, q1, v1, target, vm, pivot, t1, vscale(across, -1.0f), aa, path, 0);
    round_join(b, target, vm, q2, v2, pivot, across, t2, aa, path, 0);
}

// The cap at an open end: q1, q2 the end pair, c the path point, outward the direction off the path.
static void lumo_stroke_cap(StrokeBuilder *b, Vec q1, uint32_t v1, Vec q2, uint32_t v2, Vec c, uint32_t centre,
                            int32_t style, Vec outward) {
    if (b->no_caps) return;
    int32_t aa = b->aa[SIDE_LEFT];
    if (style == LUMO_CAP_SQUARE) {
        Vec m = vmid(q1, q2);
        Vec e = vec(q1.y - m.y, m.x - q1.x);
        uint32_t a = emit_vertex(b, ROLE_SPLIT + 0, vadd(q1, e), aa, c);
        uint32_t d = emit_vertex(b, ROLE_SPLIT + 1, vadd(q2, e), aa, c);
        if (b->centre_line && centre != STROKE_NONE) {
            emit_triangle(b, centre, v1, a);
            emit_triangle(b, centre, a, d);
            emit_triangle(b, centre, d, v2);
        } else {
            emit_triangle(b, v1, a, d);
            emit_triangle(b, v1, d, v2);
        }
    } else if (style == LUMO_CAP_NONE) {
        // Without a cap an anti-aliased end still fades out over the fringe distance beyond the end.
        if (!b->antialiased) return;
        float k = b->half_width > 0.0f ? b->fringe / b->half_width : 0.0f;
        Vec e = vec((q1.y - c.y) * k, (c.x - q1.x) * k);
        Vec in = vscale(vsub(c, q1), k);
        uint32_t o1 = emit_vertex(b, ROLE_SPLIT + 0, vadd(q1, e), aa, c);
        uint32_t o2 = emit_vertex(b, ROLE_SPLIT + 1, vadd(q2, e), aa, c);
        uint32_t i1 = emit_vertex(b, ROLE_SPLIT + 2, vadd(q1, in), aa, c);
        uint32_t i2 = emit_vertex(b, ROLE_SPLIT + 3, vsub(q2, in), aa, c);
        emit_triangle(b, v1, o1, i1);
        if (b->centre_line) {
            uint32_t cc = emit_vertex(b, ROLE_SPLIT + 4, c, LUMO_AA_OPAQUE, c);
            emit_triangle(b, i1, o1, cc);
            emit_triangle(b, cc, o1, o2);
            emit_triangle(b, cc, o2, i2);
        } else {
            emit_triangle(b, i1, o1, o2);
            emit_triangle(b, i1, o2, i2);
        }
        emit_triangle(b, i2, o2, v2);
    } else {
        uint32_t pivot = b->centre_line && centre != STROKE_NONE ? centre : v1;
        lumo_stroke_round_arc(b, q1, v1, q2, v2, pivot, outward, outward, aa, c);
    }
}

// ---- corners ----

// Keeps the inner vertex of a translucent corner on both offset curves when both segments are curves: the
// crossing of the two inner offset curves, each taken as a quadratic from its point at the corner to its
// far offset point.
static int32_t curve_inner_point(const StrokeSegment *p, const StrokeSegment *n, int32_t inner,
                                 Vec at_in, Vec at_out, Vec d_in, Vec d_out, Vec *out) {
    Quad a, c;
    a.s = at_in;
    a.e = p->far_pt[inner];
    c.s = at_out;
    c.e = n->far_pt[inner];
    if (!lumo_stroke_intersect_offsets(nullptr, &a.c, a.s, d_in, a.e, vsub(p->reference, p->point), nullptr)) return 0;
    if (!lumo_stroke_intersect_offsets(nullptr, &c.c, c.s, d_out, c.e, vsub(n->point, n->reference), nullptr)) return 0;
    int32_t budget = STROKE_CURVE_TEST_BUDGET;
    return lumo_stroke_intersect_curves(out, &a, &c, 0, &budget);
}

// Emits the corner at j between the previous segment p and the next n, then p's body (except at the
// first corner, whose end cross-section is kept for the end of the subpath), and makes the corner's
// outgoing cross-section n's start.
static void lumo_stroke_emit_join(StrokeBuilder *b, StrokeSegment *p, StrokeSegment *n, Vec j) {
    Vec d_in = vsub(j, p->reference), d_out = vsub(n->reference, j);
    Vec at_in[2], at_out[2];
    lumo_stroke_offset_points(b, &at_in[SIDE_LEFT], &at_in[SIDE_RIGHT], j, d_in);
    lumo_stroke_offset_points(b, &at_out[SIDE_LEFT], &at_out[SIDE_RIGHT], j, d_out);
    if (n->curve) lumo_stroke_offset_points(b, &n->far_pt[SIDE_LEFT], &n->far_pt[SIDE_RIGHT], n->point,
                                            vsub(n->point, n->reference));
    uint32_t centre = b->centre_line ? emit_vertex(b, ROLE_CORNER_CENTRE, j, b->aa[SIDE_CENTRE], j) : STROKE_NONE;

    int32_t inner = d_in.x * d_out.y < d_out.x * d_in.y ? SIDE_LEFT : SIDE_RIGHT;
    int32_t outer = 1 - inner;
    uint32_t end_v[3] = {STROKE_NONE, STROKE_NONE, centre}, start_v[3] = {STROKE_NONE, STROKE_NONE, centre};
    Vec end_pt[2] = {at_in[0], at_in[1]}, start_pt[2] = {at_out[0], at_out[1]};
    uint32_t inner_v = STROKE_NONE;
    Vec inner_pt = at_out[inner];
    int32_t planes_allowed = 0;

    if (!b->translucent) {
        end_v[inner] = emit_vertex(b, ROLE_IN + inner, at_in[inner], b->aa[inner], j);
        start_v[inner] = inner_v = emit_vertex(b, ROLE_OUT + inner, at_out[inner], b->aa[inner], j);
    } else {
        int32_t found = 0, clamped = 0;
        if (p->curve && n->curve) found = curve_inner_point(p, n, inner, at_in[inner], at_out[inner], d_in, d_out, &inner_pt);
        if (!found) {
            Vec first_direction = p->curve || n->curve ? vscale(d_in, -1.0f) : d_in;
            found = lumo_stroke_intersect_offsets(b, &inner_pt, at_in[inner], first_direction, at_out[inner], d_out,
                                                  &clamped);
        }
        if (!found) {
            // Nearly straight on, or a U-turn: both sides collapse to one pair and no join is drawn.
            for (int32_t k = 0; k < 2; k++) {
                Vec mid = vmid(at_in[k], at_out[k]);
                end_v[k] = start_v[k] = emit_vertex(b, ROLE_IN + k, mid, b->aa[k], j);
                end_pt[k] = start_pt[k] = mid;
            }
            goto body;
        }
        end_v[inner] = start_v[inner] = inner_v = emit_vertex(b, ROLE_IN + inner, inner_pt, b->aa[inner], j);
        end_pt[inner] = start_pt[inner] = inner_pt;
        planes_allowed = !clamped;
    }

    {
        int32_t join = b->line_style != nullptr ? (int32_t)b->line_style->join : (int32_t)LUMO_JOIN_BEVEL;
        Vec tip;
        if (join == LUMO_JOIN_MITER &&
            lumo_stroke_intersect_offsets(b, &tip, at_in[outer], d_in, at_out[outer], d_out, nullptr)) {
            if (vlen2(vsub(at_in[outer], tip)) <= b->miter * b->miter * 1.01f) {
                // Within the limit the tip itself is the outer vertex of both bodies.
                end_v[outer] = start_v[outer] = emit_vertex(b, ROLE_IN + outer, tip, b->aa[outer], j);
                end_pt[outer] = start_pt[outer] = tip;
                goto body;
            }
            Vec p1 = vadd(at_in[outer], vscale(vunit(vsub(tip, at_in[outer])), b->miter));
            Vec p2 = vadd(at_out[outer], vscale(vunit(vsub(tip, at_out[outer])), b->miter));
            end_v[outer] = emit_vertex(b, ROLE_IN + outer, p1, b->aa[outer], j);
            start_v[outer] = emit_vertex(b, ROLE_OUT + outer, p2, b->aa[outer], j);
            end_pt[outer] = p1;
            start_pt[outer] = p2;
            if (!b->centre_line) {
                emit_triangle(b, inner_v, end_v[outer], start_v[outer]);
            } else {
                Vec m = vmid(p1, p2);
                Vec x = vadd(m, vscale(vunit(vsub(j, m)), b->half_width));
                uint32_t vx = emit_vertex(b, ROLE_SPLIT + 2, x, b->aa[SIDE_CENTRE], j);
                emit_triangle(b, centre, end_v[outer], vx);
                emit_triangle(b, vx, end_v[outer], start_v[outer]);
                emit_triangle(b, vx, start_v[outer], centre);
            }
            goto body;
        }
        end_v[outer] = emit_vertex(b, ROLE_IN + outer, at_in[outer], b->aa[outer], j);
        start_v[outer] = emit_vertex(b, ROLE_OUT + outer, at_out[outer], b->aa[outer], j);
        if (join == LUMO_JOIN_ROUND) {
            lumo_stroke_round_arc(b, at_in[outer], end_v[outer], at_out[outer], start_v[outer],
                                  b->centre_line ? centre : inner_v, d_in, vscale(d_out, -1.0f), b->aa[outer], j);
        } else if (b->centre_line) {
            emit_triangle(b, centre, end_v[outer], start_v[outer]);  // a bevel (also a miter without tip)
        } else {
            emit_triangle(b, inner_v, start_v[outer], end_v[outer]);
        }
    }

body:
    if (b->translucent && p->curve && planes_allowed)
        set_plane(&b->end_plane, inner, inner_pt, d_out, j, d_out, inner_v);
    if (!b->first_corner_pending) {
        emit_body(b, p->start, p->point, p->reference, j, p->curve, end_v);
    } else {
        for (int32_t k = 0; k < 3; k++) {
            b->first.start[k] = end_v[k];
            role_copy(b, ROLE_FIRST + k, end_v[k]);
        }
        b->first.start_pt[0] = end_pt[0];
        b->first.start_pt[1] = end_pt[1];
        b->saved_plane = b->end_plane;
    }
    b->end_plane.on = b->start_plane.on = 0;
    if (b->translucent && n->curve && planes_allowed)
        set_plane(&b->start_plane, inner, inner_pt, d_in, j, vscale(d_in, -1.0f), inner_v);
    for (int32_t k = 0; k < 3; k++) {
        n->start[k] = start_v[k];
        role_copy(b, ROLE_SEG + k, start_v[k]);
    }
    for (int32_t k = 0; k < 2; k++) n->start_pt[k] = n->far_pt[k] = start_pt[k];
    n->centre = j;
    b->first_corner_pending = 0;
}

// ---- pen operations ----

static void lumo_stroke_move_to(StrokeBuilder *b, float x, float y, uint32_t tag) {
    b->start = b->pen = vec(x, y);
    b->no_segment = 1;
    b->first_corner_pending = 1;
    b->subpath_ended = 0;
    b->end_plane.on = b->start_plane.on = b->saved_plane.on = 0;
    MeshChunk *chunk = b->chunk;
    if (chunk == nullptr || chunk->tag != tag || chunk->line_style != b->line_style) {
        lumo_stroke_flush_batch(b);
        if (b->chunk == nullptr) b->chunk = new_chunk(b, b->line_style, tag);
        b->chunk->tag = tag;
        b->chunk->line_style = b->line_style;
        clear_roles(b);
        start_batch(b);
        b->split_toggle = 0;
    }
}

static void lumo_stroke_line_to(StrokeBuilder *b, float x, float y, int32_t is_curve, const Vec *control) {
    Vec to = vec(x, y);
    if (is_curve && (control == nullptr || vsame(*control, to) || vsame(*control, b->pen))) is_curve = 0;
    if (!is_curve && vsame(to, b->pen)) return;
    Vec from = b->pen;
    b->pen = to;
    Vec reference = is_curve ? *control : to;
    if (b->no_segment) {
        memset(&b->first, 0, sizeof b->first);
        b->first.start[0] = b->first.start[1] = b->first.start[2] = STROKE_NONE;
        b->first.point = to;
        b->first.curve = is_curve;
        b->first.reference = reference;
        memset(&b->previous, 0, sizeof b->previous);
        b->previous.start[0] = b->previous.start[1] = b->previous.start[2] = STROKE_NONE;
        b->previous.point = from;
        b->previous.curve = is_curve;
        b->previous.reference = reference;
        lumo_stroke_offset_points(b, &b->previous.far_pt[SIDE_LEFT], &b->previous.far_pt[SIDE_RIGHT], from,
                                  vsub(reference, from));
        b->no_segment = 0;
        b->join = to;
        return;
    }
    StrokeSegment next;
    memset(&next, 0, sizeof next);
    next.start[0] = next.start[1] = next.start[2] = STROKE_NONE;
    next.point = to;
    next.curve = is_curve;
    next.reference = reference;
    if (!b->previous.curve) b->previous.reference = b->previous.point;
    lumo_stroke_emit_join(b, &b->previous, &next, b->join);
    b->previous = next;
    b->previous.point = b->join;
    b->join = to;
}

static void lumo_stroke_end_subpath(StrokeBuilder *b) {
    if (b->subpath_ended) return;
    b->subpath_ended = 1;
    if (b->no_segment) return;
    const LineStyle *style = b->chunk != nullptr ? b->chunk->line_style : b->line_style;
    int32_t no_close = style == nullptr || (style->flags & LUMO_LINE_NO_CLOSE) != 0;
    StrokeSegment *last = &b->previous;
    StrokeSegment *first = &b->first;
    Vec first_direction = vsub(first->reference, b->start);
    uint32_t end[3];

    if (no_close || !vsame(b->pen, b->start)) {
        // The end: its cross-section, its cap, and the last body up to it.
        Vec d_end = vsub(b->pen, last->curve ? last->reference : last->point);
        Vec l, r;
        lumo_stroke_offset_points(b, &l, &r, b->pen, d_end);
        end[0] = emit_vertex(b, ROLE_END + 0, l, b->aa[SIDE_LEFT], b->pen);
        end[1] = emit_vertex(b, ROLE_END + 1, r, b->aa[SIDE_RIGHT], b->pen);
        end[2] = b->centre_line ? emit_vertex(b, ROLE_END + 2, b->pen, b->aa[SIDE_CENTRE], b->pen) : STROKE_NONE;
        lumo_stroke_cap(b, r, end[1], l, end[0], b->pen, end[2], style != nullptr ? (int32_t)style->end_cap : (int32_t)LUMO_CAP_NONE,
                        d_end);
        if (!b->first_corner_pending) emit_body(b, last->start, last->point, last->reference, b->pen, last->curve, end);
        // The start: its cross-section, its cap, and the first body up to the first corner.
        uint32_t start[3];
        lumo_stroke_offset_points(b, &l, &r, b->start, first_direction);
        start[0] = emit_vertex(b, ROLE_IN + 0, l, b->aa[SIDE_LEFT], b->start);
        start[1] = emit_vertex(b, ROLE_IN + 1, r, b->aa[SIDE_RIGHT], b->start);
        start[2] = b->centre_line ? emit_vertex(b, ROLE_CORNER_CENTRE, b->start, b->aa[SIDE_CENTRE], b->start)
                                  : STROKE_NONE;
        lumo_stroke_cap(b, l, start[0], r, start[1], b->start, start[2],
                        style != nullptr ? (int32_t)style->start_cap : (int32_t)LUMO_CAP_NONE, vscale(first_direction, -1.0f));
        b->start_plane.on = 0;
        b->end_plane = b->saved_plane;
        if (b->first_corner_pending) {
            emit_body(b, start, b->start, first->reference, first->point, first->curve, end);
        } else {
            uint32_t saved[3] = {first->start[0], first->start[1], first->start[2]};
            emit_body(b, start, b->start, first->reference, first->point, first->curve, saved);
        }
    } else {
        // Closed: the closing corner draws the last body; then the first body from the closing corner to
        // the first corner (the same corner when the subpath is a single curve).
        StrokeSegment closing;
        memset(&closing, 0, sizeof closing);
        closing.point = first->point;
        closing.curve = first->curve;
        closing.reference = first->reference;
        if (!last->curve) last->reference = last->point;
        lumo_stroke_emit_join(b, last, &closing, b->start);
        b->end_plane = b->saved_plane;
        uint32_t saved[3] = {first->start[0], first->start[1], first->start[2]};
        emit_body(b, closing.start, b->start, first->reference, first->point, first->curve, saved);
    }
    b->end_plane.on = b->start_plane.on = 0;
}

// ---- line styles ----

static void lumo_stroke_set_line_style(StrokeBuilder *b, const LineStyle *style, int32_t morphing) {
    float width = morphing ? (style->end_width - style->width) * b->ratio + style->width : style->width;
    int32_t mode = (style->flags & LUMO_LINE_NO_HSCALE ? 1 : 0) + (style->flags & LUMO_LINE_NO_VSCALE ? 2 : 0);
    float hw = (b->width_factors != nullptr ? b->width_factors[mode] : 1.0f) * width * 0.5f;
    if (!b->antialiased) {
        b->aa[SIDE_LEFT] = b->aa[SIDE_RIGHT] = b->aa[SIDE_CENTRE] = LUMO_AA_OPAQUE;
    } else {
        // Across the stroke the coverage is its band seen through a ramp that rises over `ramp` pixels:
        // 1.4, as the fills' fringe, or the band's own width when it is narrower, down to one pixel (the
        // thinnest line drawn, hairlines included). The strip is widened by half the ramp on each side and
        // its centre coordinate reaches full coverage the ramp's width in from each edge, so that a line
        // carries the ink of its width and one pixel wide on a pixel row covers that row alone.
        float s = b->pixel_scale;
        float width = 2.0f * hw * s;
        if (!(width > 1.0f)) width = 1.0f;
        float ramp = LUMO_MIN(width, 1.4f);
        float half = (width + ramp) * 0.5f;
        hw = half / s;
        // In 1/32 steps of the ramp texture from the transparent edge (8), to the nearest; a u16 in the
        // vertex, so huge widths stop at its top.
        float centre = (float)LUMO_AA_TRANSPARENT + 16.0f * (half / ramp) + 0.5f;
        b->aa[SIDE_CENTRE] = centre < 65535.0f ? (int32_t)centre : 65535;
        b->aa[SIDE_LEFT] = b->aa[SIDE_RIGHT] = LUMO_AA_TRANSPARENT;
        b->fringe = hw / ((float)b->aa[SIDE_CENTRE] * 0.03125f - 0.25f) * 0.5f;
    }
    b->half_width = hw;
    b->miter = style->miter_limit * hw;
    if (style->fill.type != LUMO_FILL_SOLID) {
        b->translucent = b->force_translucent;
    } else {
        b->translucent = b->force_translucent || style->fill.colors[0][3] != 255 ||
                         (morphing && style->fill.colors[1][3] != 255);
    }
    b->line_style = style;
}

// ---- the two builds ----

static void builder_init(StrokeBuilder *b, Lumo *player) {
    memset(b, 0, sizeof *b);
    b->player = player;
    b->tolerance_sq = player->curve_tolerance * player->curve_tolerance;
    b->pixel_scale = 1.0f;
    b->tail = &b->head;
    b->subpath_ended = 1;
    clear_roles(b);
}

// The last batch, then the scratch space back; an empty chunk still held is freed.
static MeshChunk *builder_finish(StrokeBuilder *b) {
    lumo_stroke_flush_batch(b);
    if (b->chunk != nullptr) lumo_transient_free(b->player, b->chunk);
    b->chunk = nullptr;
    lumo_temp_free(b->player, b->scratch_size);
    return b->head;
}

static inline Vec map_point(const float *m, const float *t, float x, float y) {
    if (m == nullptr) return vec(x, y);
    return vec(m[0] * x + m[1] * y + t[0], m[2] * x + m[3] * y + t[1]);
}

MeshChunk *lumo_compute_stroke_mesh(Lumo *player, const float *matrix, const float *translation,
                                    const float *width_factors, const ShapeOutline *outline, float ratio,
                                    const ShapeOutline *end_outlines, int32_t end_count, int32_t antialiased,
                                    int32_t force_translucent, MeshChunkCallback callback, void *context) {
    if (outline == nullptr) return nullptr;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_compute_stroke_mesh");
    StrokeBuilder b;
    builder_init(&b, player);
    b.ratio = lumo_morph_ratio(ratio);
    b.width_factors = width_factors;
    b.antialiased = b.centre_line = antialiased != 0;
    b.force_translucent = force_translucent != 0;
    b.callback = callback;
    b.context = context;
    if (!lumo_stroke_init_buffers(&b)) {
        lumo_temp_free(player, b.scratch_size);
        LUMO_ZONE_END();
        return nullptr;
    }
    static const float zero[2] = {0.0f, 0.0f};
    static const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    if (translation == nullptr) translation = zero;
    // Inside a scale-9 object the grid's mapping places every point in pixels.
    int32_t sliced = player->draw.scale9 && lumo_scale9_begin_parts(player, matrix ? matrix : identity, translation);

    const LineStyle *styles = outline->line_styles != nullptr ? lumo_line_styles(outline->line_styles) : nullptr;
    int32_t style_count = lumo_line_style_count(outline->line_styles);
    int32_t morphing = end_outlines != nullptr;
    MorphCursor morph;
    lumo_morph_cursor_init(&morph, end_outlines, end_count);
    int32_t current_style = -1;
    Vec pen = map_point(matrix, translation, 0.0f, 0.0f);
    int32_t count = outline->vertices != nullptr ? outline->vertex_count : 0;
    for (int32_t i = 0; i < count; i++) {
        const PathVertex *v = &outline->vertices[i];
        float x = v->x, y = v->y, cx = v->cx, cy = v->cy;
        if (morphing) {
            const PathVertex *e = lumo_morph_cursor_next(&morph, v->type == LUMO_PATH_MOVE);
            if (e != nullptr) {
                x += (e->x - x) * b.ratio;
                y += (e->y - y) * b.ratio;
                cx += (e->cx - cx) * b.ratio;
                cy += (e->cy - cy) * b.ratio;
            }
        }
        if (v->type != LUMO_PATH_MOVE && v->type != LUMO_PATH_LINE && v->type != LUMO_PATH_CURVE) continue;
        Vec p = map_point(matrix, translation, x, y);
        if (sliced) {
            int32_t rx, ry;
            lumo_scale9_map_point_world(player, &p.x, &p.y, &rx, &ry, x, y);
        }
        int32_t k = v->type == LUMO_PATH_MOVE || v->line > style_count ? 0 : v->line;
        if (k == 0) {
            lumo_stroke_end_subpath(&b);
            pen = p;
            continue;
        }
        if (k != current_style) {
            lumo_stroke_end_subpath(&b);
            lumo_stroke_set_line_style(&b, &styles[k - 1], morphing);
            current_style = k;
        }
        if (b.subpath_ended) lumo_stroke_move_to(&b, pen.x, pen.y, (uint32_t)b.antialiased);
        Vec c = map_point(matrix, translation, cx, cy);
        if (sliced) {
            int32_t rx, ry;
            lumo_scale9_map_point_world(player, &c.x, &c.y, &rx, &ry, cx, cy);
        }
        lumo_stroke_line_to(&b, p.x, p.y, v->type == LUMO_PATH_CURVE, &c);
        pen = p;
    }
    lumo_stroke_end_subpath(&b);
    MeshChunk *head = builder_finish(&b);
    LUMO_ZONE_END();
    return head;
}

// A loop of which only some pieces bound the body: a strip along each run of them, open at both ends.
// The walk starts after a piece without fringe, so that no run is broken where the loop closes.
static void fringe_along_boundary(StrokeBuilder *b, const FringePiece *pieces, int32_t count) {
    int32_t start = 0;
    while (start < count - 1 && pieces[start].keep) start++;
    int32_t open = 0;
    for (int32_t k = 1; k <= count; k++) {
        const FringePiece *piece = &pieces[(start + k) % count];
        if (!piece->keep) {
            if (open) lumo_stroke_end_subpath(b);
            open = 0;
            continue;
        }
        if (!open) lumo_stroke_move_to(b, piece->from.x, piece->from.y, 1);
        open = 1;
        lumo_stroke_line_to(b, piece->to.x, piece->to.y, 0, nullptr);
    }
    if (open) lumo_stroke_end_subpath(b);
}

MeshChunk *lumo_compute_aa_mesh(Lumo *player, const float *matrix, const float *translation, float pixel_scale,
                                const FillOutline *outlines, int32_t count, int32_t translucent, int32_t reverse,
                                int32_t *refused) {
    static const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f}, zero[2] = {0.0f, 0.0f};
    if (refused != nullptr) *refused = 0;
    if (matrix == nullptr) matrix = identity;
    if (translation == nullptr) translation = zero;
    if (translation[0] != translation[0] || translation[1] != translation[1]) return nullptr;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_compute_aa_mesh");
    StrokeBuilder b;
    builder_init(&b, player);
    b.pixel_scale = pixel_scale;
    b.half_width = 1.35f / pixel_scale * 0.5f;
    b.offset_scale = 32.0f / b.half_width;
    b.antialiased = 1;
    b.no_caps = 1;
    b.offset_mode = 1;
    b.translucent = translucent != 0;
    b.aa[SIDE_RIGHT] = LUMO_AA_OPAQUE;
    b.aa[SIDE_LEFT] = LUMO_AA_TRANSPARENT;
    b.aa[SIDE_CENTRE] = LUMO_AA_HALF;
    LineStyle style;
    memset(&style, 0, sizeof style);
    style.join = LUMO_JOIN_BEVEL;
    style.flags = LUMO_LINE_NO_CLOSE;
    b.line_style = &style;
    if (!lumo_stroke_init_buffers(&b)) {
        lumo_temp_free(player, b.scratch_size);
        if (refused != nullptr) *refused = 1;
        LUMO_ZONE_END();
        return nullptr;
    }
    float det = matrix[0] * matrix[3] - matrix[2] * matrix[1];
    int32_t backwards = (det < 0.0f && reverse) || (det >= 0.0f && !reverse);
    FringeBoundary boundary;
    int32_t overlapping = lumo_fringe_boundary_begin(player, &boundary, outlines, count, matrix, translation, pixel_scale);
    for (int32_t i = 0; i < count; i++) {
        const FillOutline *o = &outlines[i];
        if (o->points == nullptr || o->count < 1) continue;
        int32_t pieces = overlapping ? lumo_fringe_boundary_pieces(player, &boundary, i, backwards) : 0;
        if (pieces > 0) {
            fringe_along_boundary(&b, boundary.pieces, pieces);
            continue;
        }
        Vec p0 = map_point(matrix, translation, o->points[0].x, o->points[0].y);
        lumo_stroke_move_to(&b, p0.x, p0.y, 1);
        for (int32_t k = 1; k < o->count; k++) {
            const FillPoint *q = &o->points[backwards ? o->count - k : k];
            Vec p = map_point(matrix, translation, q->x, q->y);
            lumo_stroke_line_to(&b, p.x, p.y, 0, nullptr);
        }
        lumo_stroke_line_to(&b, p0.x, p0.y, 0, nullptr);
        lumo_stroke_end_subpath(&b);
    }
    if (overlapping) lumo_fringe_boundary_end(player, &boundary);
    MeshChunk *head = builder_finish(&b);
    LUMO_ZONE_END();
    return head;
}

void lumo_free_mesh_chunks(Lumo *player, MeshChunk *chunk) {
    while (chunk != nullptr) {
        MeshChunk *next = chunk->next;
        lumo_transient_free(player, chunk->indices);
        lumo_transient_free(player, chunk->vertices);
        lumo_transient_free(player, chunk);
        chunk = next;
    }
}
