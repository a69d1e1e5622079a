// Curve flattening and windings: walks a shape's path (or a morph shape's at a ratio), flattens its
// quadratic curves into straight pieces and sorts every edge into the fill styles on its two sides, then
// joins each style's open chains into closed loops (FillOutline) for triangulation and fringes; a loop
// that crosses itself is split into simple ones (gr_loop_crossings.cpp).
#include "lumo_alloc.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_mesh.h"

// The open chain being collected for one side of the walk.
typedef struct PolyWinding {
    FillPoint *points;
    int32_t count;
    int32_t capacity;
    int32_t fill_style;  // 0 while idle
    int32_t reverse;     // reversed on closing: the fill-style-1 side
} PolyWinding;

// A closed chain waiting for the merge.
typedef struct ClosedWinding {
    FillPoint *points;
    int32_t count;
    int32_t capacity;
} ClosedWinding;

// Per fill style, the chains closed so far, in closing order.
typedef struct PolyWindingList {
    ClosedWinding *items;
    int32_t count;
    int32_t capacity;
} PolyWindingList;

typedef struct PolyWalk {
    Lumo *player;
    PolyWindingList *lists;  // index 0 to fill_count (0 is never filled)
    float tolerance_sq;
} PolyWalk;

enum { POLY_LOCAL_LISTS = 33 };

static void *poly_grow(PolyWalk *walk, void *block, int32_t *capacity, int32_t first, size_t item) {
    int32_t grown = *capacity ? *capacity * 2 : first;
    block = lumo_transient_realloc(walk->player, block, (size_t)grown * item,
                         LUMO_MEM_GR_TRIANGULATE_OUTLINE);
    *capacity = grown;
    return block;
}

static void lumo_winding_add_point(PolyWalk *walk, PolyWinding *w, FillPoint p) {
    if (w->count == w->capacity) w->points = (FillPoint *)poly_grow(walk, w->points, &w->capacity, 4, sizeof(FillPoint));
    w->points[w->count++] = p;
}

static void lumo_winding_reverse(PolyWinding *w) {
    for (int32_t i = 0, j = w->count - 1; i < j; i++, j--) {
        FillPoint t = w->points[i];
        w->points[i] = w->points[j];
        w->points[j] = t;
    }
}

// Hands the chain to its fill style's list (reversed first on the fill-style-1 side) and resets it.
static void lumo_winding_close(PolyWalk *walk, PolyWinding *w) {
    if (w->count == 0) return;
    if (w->reverse) lumo_winding_reverse(w);
    PolyWindingList *list = &walk->lists[w->fill_style];
    if (list->count == list->capacity)
        list->items = (ClosedWinding *)poly_grow(walk, list->items, &list->capacity, 4, sizeof(ClosedWinding));
    ClosedWinding *closed = &list->items[list->count++];
    closed->points = w->points;
    closed->count = w->count;
    closed->capacity = w->capacity;
    w->points = nullptr;
    w->count = w->capacity = 0;
    w->fill_style = 0;
}

static inline int32_t same_point(FillPoint a, FillPoint b) { return a.x == b.x && a.y == b.y; }

// Adds the edge start-end to the chain of fill style s. A chain is continuous between moves, so only an
// empty chain takes the start point.
static void lumo_winding_emit(PolyWalk *walk, PolyWinding *w, int32_t s, FillPoint start, FillPoint end) {
    if (w->count > 0 && s != w->fill_style) lumo_winding_close(walk, w);
    if (s == 0) return;
    if (w->count == 0) {
        w->fill_style = s;
        lumo_winding_add_point(walk, w, start);
    }
    if (!same_point(w->points[w->count - 1], end)) lumo_winding_add_point(walk, w, end);
}

// Splits the quadratic p0, c, p1 at its middle until each piece's chord lies within the tolerance of the
// curve, emitting the pieces' end points in order. Past LUMO_FLATTEN_MAX_DEPTH levels the chord is taken
// as it is: at huge scales the tolerance falls below float resolution, and splitting further would only
// multiply pieces (or lose the end point).
static void lumo_flatten_quadratic(PolyWalk *walk, PolyWinding *w, FillPoint p0, FillPoint c, FillPoint p1,
                                   int32_t depth) {
    for (;;) {
        FillPoint mid = {(p0.x + 2.0f * c.x + p1.x) * 0.25f, (p0.y + 2.0f * c.y + p1.y) * 0.25f};
        float ex = (p0.x + p1.x) * 0.5f - mid.x;
        float ey = (p0.y + p1.y) * 0.5f - mid.y;
        if (!(ex * ex + ey * ey > walk->tolerance_sq) || depth >= LUMO_FLATTEN_MAX_DEPTH) {
            lumo_winding_emit(walk, w, w->fill_style, p0, p1);
            return;
        }
        FillPoint c0 = {(p0.x + c.x) * 0.5f, (p0.y + c.y) * 0.5f};
        FillPoint c1 = {(c.x + p1.x) * 0.5f, (c.y + p1.y) * 0.5f};
        lumo_flatten_quadratic(walk, w, p0, c0, mid, depth + 1);
        p0 = mid;
        c = c1;
        depth++;
    }
}

// Joins one fill style's chains end to start into loops; returns the loop array (null when none) and
// writes its length.
static FillOutline *lumo_merge_windings(PolyWalk *walk, PolyWindingList *list, int32_t *out_count) {
    FillOutline *outlines = nullptr;
    int32_t count = 0, capacity = 0;
    while (list->count > 0) {
        // The loop takes over the first chain's array and grows it.
        ClosedWinding loop = list->items[0];
        list->items[0] = list->items[--list->count];
        int32_t appended;
        do {
            appended = 0;
            for (int32_t i = 0; i < list->count;) {
                ClosedWinding *chain = &list->items[i];
                if (!same_point(chain->points[0], loop.points[loop.count - 1])) {
                    i++;
                    continue;
                }
                int32_t needed = loop.count + chain->count - 1;
                if (needed > loop.capacity) {
                    int32_t grown = LUMO_MAX(needed, loop.capacity * 2);
                    loop.points = (FillPoint *)lumo_transient_realloc(walk->player, loop.points,
                                                            (size_t)grown * sizeof(FillPoint),
                                                            LUMO_MEM_GR_TRIANGULATE_OUTLINE);
                    loop.capacity = grown;
                }
                if (chain->count > 1) {
                    memcpy(loop.points + loop.count, chain->points + 1, (size_t)(chain->count - 1) * sizeof(FillPoint));
                    appended = 1;
                }
                loop.count = needed;
                lumo_transient_free(walk->player, chain->points);
                *chain = list->items[--list->count];  // the same slot is examined again
            }
        } while (appended && list->count > 0);
        if (count == capacity)
            outlines = (FillOutline *)poly_grow(walk, outlines, &capacity, 2, sizeof(FillOutline));
        FillOutline *o = &outlines[count++];
        o->count = loop.count;
        o->points = loop.points;
        o->hole = 0;
        o->extra = loop.capacity;
    }
    *out_count = count;
    return outlines;
}

// ---- morph partners (shared with the stroke builder) ----

float lumo_morph_ratio(float ratio) { return ratio > 0.0f ? ratio : 0.0f; }

void lumo_morph_cursor_init(MorphCursor *cursor, const ShapeOutline *records, int32_t record_count) {
    cursor->records = records;
    cursor->record_count = records != nullptr ? record_count : 0;
    cursor->record = 0;
    cursor->index = 1;
    cursor->last = nullptr;
}

const PathVertex *lumo_morph_cursor_next(MorphCursor *cursor, int32_t is_move) {
    // A record without the vertex wanted hands on to the next one.
    int32_t wanted = is_move ? 0 : cursor->index;
    while (cursor->record < cursor->record_count &&
           (cursor->records[cursor->record].vertices == nullptr ||
            wanted >= cursor->records[cursor->record].vertex_count)) {
        cursor->record++;
        cursor->index = 1;
        wanted = is_move ? 0 : 1;
    }
    if (cursor->record >= cursor->record_count) return cursor->last;
    const ShapeOutline *r = &cursor->records[cursor->record];
    const PathVertex *v = &r->vertices[wanted];
    if (!is_move && ++cursor->index >= r->vertex_count) {
        cursor->record++;
        cursor->index = 1;
    }
    cursor->last = v;
    return v;
}

// ---- the walk ----

int32_t lumo_polygonalize(Lumo *player, const ShapeOutline *path, float tolerance,
                          FillMesh *out, float ratio, const ShapeOutline *end_outlines, int32_t end_count,
                          int32_t fill_count) {
    return lumo_polygonalize_fills(player, path, tolerance, out, ratio, end_outlines, end_count, 0, fill_count);
}

int32_t lumo_polygonalize_fills(Lumo *player, const ShapeOutline *path, float tolerance, FillMesh *out, float ratio,
                                const ShapeOutline *end_outlines, int32_t end_count, int32_t first_fill,
                                int32_t fill_count) {
    if (fill_count >= LUMO_POLYGONALIZE_MAX_FILLS) return 0;
    if (fill_count < 0) fill_count = 0;
    if (first_fill < 0) first_fill = 0;
    int32_t zone;
    LUMO_DETAIL_ZONE_BEGIN(zone, "lumo_polygonalize");

    PolyWindingList local_lists[POLY_LOCAL_LISTS];
    PolyWalk walk;
    walk.player = player;
    walk.tolerance_sq = tolerance * tolerance;
    size_t lists_size = (size_t)(fill_count + 1) * sizeof(PolyWindingList);
    walk.lists = fill_count + 1 <= POLY_LOCAL_LISTS
                     ? local_lists
                     : (PolyWindingList *)lumo_transient_alloc(player, lists_size,
                                                     LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_HERE);
    memset(walk.lists, 0, lists_size);

    PolyWinding sides[2];
    memset(sides, 0, sizeof(sides));
    sides[1].reverse = 1;

    MorphCursor morph;
    lumo_morph_cursor_init(&morph, end_outlines, end_count);
    int32_t morphing = end_outlines != nullptr;
    ratio = lumo_morph_ratio(ratio);
    // Inside a scale-9 object (and not morphing) every point is placed by the grid's mapping.
    int32_t sliced = !morphing && LUMO_IS_REAL_PLAYER(player) && player->draw.scale9 && lumo_scale9_begin_object(player);

    FillPoint pen = {0.0f, 0.0f};
    const PathVertex *vertices = path != nullptr ? path->vertices : nullptr;
    int32_t vertex_count = vertices != nullptr ? path->vertex_count : 0;
    for (int32_t i = 0; i < vertex_count; i++) {
        const PathVertex *v = &vertices[i];
        FillPoint p = {v->x, v->y}, c = {v->cx, v->cy};
        if (morphing) {
            const PathVertex *e = lumo_morph_cursor_next(&morph, v->type == LUMO_PATH_MOVE);
            if (e != nullptr) {
                p.x += (e->x - p.x) * ratio;
                p.y += (e->y - p.y) * ratio;
                c.x += (e->cx - c.x) * ratio;
                c.y += (e->cy - c.y) * ratio;
            }
        }
        if (v->type != LUMO_PATH_MOVE && v->type != LUMO_PATH_LINE && v->type != LUMO_PATH_CURVE) continue;
        if (sliced) {
            int32_t rx, ry;
            lumo_scale9_map_point_local(player, &p.x, &p.y, &rx, &ry, p.x, p.y);
            lumo_scale9_map_point_local(player, &c.x, &c.y, &rx, &ry, c.x, c.y);
        }
        // A style index outside the styles asked for (past the outline's fill styles among them) fills
        // nothing here.
        int32_t f0 = v->fill0 > first_fill && v->fill0 - first_fill <= fill_count ? v->fill0 - first_fill : 0;
        int32_t f1 = v->fill1 > first_fill && v->fill1 - first_fill <= fill_count ? v->fill1 - first_fill : 0;
        if (v->type == LUMO_PATH_MOVE || f0 == f1) {
            lumo_winding_close(&walk, &sides[0]);
            lumo_winding_close(&walk, &sides[1]);
        } else if (v->type == LUMO_PATH_LINE) {
            lumo_winding_emit(&walk, &sides[0], f0, pen, p);
            lumo_winding_emit(&walk, &sides[1], f1, pen, p);
        } else {
            // The pen point switches each side to its style and starts it there.
            lumo_winding_emit(&walk, &sides[0], f0, pen, pen);
            lumo_winding_emit(&walk, &sides[1], f1, pen, pen);
            if (f0 != 0) lumo_flatten_quadratic(&walk, &sides[0], pen, c, p, 0);
            if (f1 != 0) lumo_flatten_quadratic(&walk, &sides[1], pen, c, p, 0);
        }
        pen = p;
    }
    lumo_winding_close(&walk, &sides[0]);
    lumo_winding_close(&walk, &sides[1]);

    for (int32_t s = 1; s <= fill_count; s++) {
        PolyWindingList *list = &walk.lists[s];
        FillMesh *record = &out[s - 1];
        if (list->count == 0) {
            record->outline_count = 0;
            record->outlines = nullptr;
            continue;
        }
        record->outlines = lumo_merge_windings(&walk, list, &record->outline_count);
        lumo_transient_free(player, list->items);
        lumo_split_crossing_loops(player, record);
    }
    if (walk.lists != local_lists) lumo_transient_free(player, walk.lists);
    LUMO_DETAIL_ZONE_END(zone);
    return 1;
}

void lumo_free_fill_outlines(Lumo *player, FillMesh *record) {
    if (record->outlines == nullptr) return;
    for (int32_t i = 0; i < record->outline_count; i++) {
        lumo_transient_free(player, record->outlines[i].points);
        record->outlines[i].points = nullptr;
    }
    lumo_transient_free(player, record->outlines);
    record->outlines = nullptr;
}
