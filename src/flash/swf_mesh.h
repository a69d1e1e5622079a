// Shape meshes: the point loops that curve flattening makes of a shape's fills, the triangle meshes that
// ear clipping makes of them, the stroke and fringe meshes of the stroke builder, and the per-fill records
// that the mesh cache and the outline drawing share.
//
// Flattening (swf_polygonalize.cpp) -> FillOutline loops per fill style -> triangulation
// (triangulate_ears.cpp) -> x, y vertices and u16 indices per fill; the same loops -> fringe strips
// (gr_strokepath.cpp) -> StrokeVertex batches. Strokes go from the shape's path straight to batches.
#ifndef SWF_MESH_H
#define SWF_MESH_H

#include "lumo_base.h"
#include "swf_draw_types.h"
#include "swf_shape.h"

// ---- point loops ----

typedef struct FillPoint {
    float x, y;
} FillPoint;

// One closed loop of one fill style, its fill on the side on which fill style 0 lay in the path. A loop
// of a closed path ends on its first point again.
typedef struct FillOutline {
    int32_t count;
    FillPoint *points;
    int32_t hole;   // 0 as flattened; triangulation sets 1 for a hole
    int32_t extra;  // capacity of points as flattened; after triangulation a hole's leftmost point, -1 for a
                    // loop into which holes were bridged, else 0
} FillOutline;
static_assert(sizeof(FillOutline) == 24 && offsetof(FillOutline, points) == 8 &&
                  offsetof(FillOutline, hole) == 16,
              "FillOutline layout");

// ---- mesh records of the mesh cache and the outline drawing ----

// Pass bits of a mesh part: with anti-aliasing the parts with bit 0 or 1 are drawn, without those with
// bit 2. Fringes are drawn only anti-aliased; bodies either way.
enum { LUMO_PASS_AA_BODY = 1, LUMO_PASS_AA_FRINGE = 2, LUMO_PASS_PLAIN = 4 };

// One drawable part: the first four fields are those of PixaMeshData (pointers, or byte offsets into the
// outline's vertex buffer); the last two never reach the host.
typedef struct MeshPart {
    uint64_t vertices;
    uint64_t indices;
    uint32_t vertex_count;
    uint32_t index_count;
    uint8_t vertex_format;  // LUMO_VERTEX_* (swf_draw_types.h)
    uint8_t pass_bits;      // LUMO_PASS_*
} MeshPart;
static_assert(sizeof(MeshPart) == 32 && offsetof(MeshPart, vertex_format) == 24, "MeshPart layout");

struct StrokeVertex;

// One fringe strip of a fill built for a draw.
typedef struct FillAAPart {
    struct StrokeVertex *vertices;
    uint16_t *indices;
    uint32_t index_count;
    uint32_t vertex_count;
} FillAAPart;

// A run of a body's triangles whose vertices one 16-bit index range reaches: its indices count from its
// first vertex. A body of more than 65,535 vertices comes in several (each holding whole polygons).
typedef struct FillBodyRange {
    uint32_t first_vertex, vertex_count;
    uint32_t first_index, index_count;
} FillBodyRange;

// The meshes of one fill style of an outline. Flattening writes the first two fields.
typedef struct FillMesh {
    int32_t outline_count;
    FillOutline *outlines;
    FillPoint *vertices;     // the body
    uint16_t *indices;
    uint32_t index_count;
    uint32_t vertex_count;
    FillAAPart *aa_parts;
    uint16_t aa_part_count;
    uint8_t merged_stand_in; // drawn in place of a buffer the host refused or lost that merges this body
                             // with its fringe: drawn as the buffer's would be, as merged
    float bounds[4];         // of the body's vertices, under the scale-9 mapping only
    float inverse[4];        // a, c, b, d of the inverse 2x2 part of the matrix the mesh was built with
    FillBodyRange *body_ranges;  // the body's ranges when it needs more than one, else null
    uint32_t body_range_count;
} FillMesh;

// The body's parts: 0 without a body, 1 for one range, else the range count; and range k of them.
uint32_t lumo_fill_body_parts(const FillMesh *mesh);
FillBodyRange lumo_fill_body_range(const FillMesh *mesh, uint32_t k);

// What the drawing needs of one fill style of an outline kept in a vertex buffer.
enum { LUMO_FILL_MERGED = 1 };  // the body shares the last fringe part's vertex range
typedef struct FillDrawInfo {
    MeshPart *parts;
    uint16_t part_count;
    uint8_t flags;           // LUMO_FILL_MERGED
    float bounds[4];
    float inverse[4];
} FillDrawInfo;

// The meshes of one outline for one draw.
typedef struct OutlineDrawMeshes {
    FillMesh *temporary;          // built for this draw (one per fill style), or null
    PixaVertexBufferHandle buffer;  // the outline's host vertex buffer; 0 none; 1 nothing to draw
    FillDrawInfo *fill_info;      // per fill style, when drawing from the buffer
} OutlineDrawMeshes;

// ---- stroke and fringe meshes ----

// The vertex of stroke and fringe meshes (vertex format 1). aa is the coordinate along the two-texel
// anti-alias ramp in 1/32 units: 8 transparent, 16 half, 24 and above opaque. In fringe meshes x, y is
// the outline point and ox, oy the offset to the vertex in 1/32 of the fringe's half width.
typedef struct StrokeVertex {
    float x, y;
    uint16_t aa;
    int16_t ox, oy;
    uint16_t pad;
} StrokeVertex;
static_assert(sizeof(StrokeVertex) == 16 && offsetof(StrokeVertex, aa) == 8 && offsetof(StrokeVertex, ox) == 10,
              "StrokeVertex layout");

enum {
    LUMO_AA_TRANSPARENT = 8,
    LUMO_AA_HALF = 16,
    LUMO_AA_OPAQUE = 24
};

// One finished batch: at most 65,536 vertices and 16-bit indices relative to its first vertex, all of
// one line style.
typedef struct MeshChunk {
    struct MeshChunk *next;
    const LineStyle *line_style;
    uint16_t *indices;
    StrokeVertex *vertices;
    uint32_t index_count;
    uint32_t vertex_count;
    uint32_t tag;            // anti-aliased flag of a stroke build; 1 for fringes
} MeshChunk;

// Receives each batch during the build; the chunk and its arrays are gone when it returns.
typedef int32_t (*MeshChunkCallback)(MeshChunk *chunk, void *context);

// ---- morph partners ----

// Walks the end outlines of a morph shape alongside the start path: a move takes vertex 0 of the current
// end record, every other vertex the next vertex after it, and an exhausted record hands on to the next.
// The walk stops at the last end record: past it the last partner repeats (null when there was none).
typedef struct MorphCursor {
    const ShapeOutline *records;
    int32_t record_count;
    int32_t record;
    int32_t index;
    const PathVertex *last;
} MorphCursor;

void lumo_morph_cursor_init(MorphCursor *cursor, const ShapeOutline *records, int32_t record_count);
const PathVertex *lumo_morph_cursor_next(MorphCursor *cursor, int32_t is_move);
// A morph ratio as the walks use it: negative or not a number is 0; there is no upper clamp.
float lumo_morph_ratio(float ratio);

// ---- curve flattening (swf_polygonalize.cpp) ----

enum { LUMO_POLYGONALIZE_MAX_FILLS = 5000, LUMO_FLATTEN_MAX_DEPTH = 16 };

// Flattens the path's curves to the tolerance (path units) and sorts its edges into closed loops per fill
// style: writes outline_count and outlines of out[i] for fill style i + 1. With end outlines the points
// are interpolated at the ratio. 0 (out untouched) when fill_count is 5000 or more, else 1. The loops are
// transient blocks of the player (lumo_alloc.h); out of memory jumps to the player's frame.
int32_t lumo_polygonalize(Lumo *player, const ShapeOutline *path, float tolerance, FillMesh *out, float ratio,
                          const ShapeOutline *end_outlines, int32_t end_count, int32_t fill_count);
// The same for the fill_count styles after the first first_fill (styles first_fill + 1 on, into out[0] on);
// edges of other styles count as unfilled. Shapes of 5,000 or more fill styles are flattened in such groups.
int32_t lumo_polygonalize_fills(Lumo *player, const ShapeOutline *path, float tolerance, FillMesh *out, float ratio,
                                const ShapeOutline *end_outlines, int32_t end_count, int32_t first_fill,
                                int32_t fill_count);
// Frees the loops of one record and clears its pointer (the count stays).
void lumo_free_fill_outlines(Lumo *player, FillMesh *record);

// ---- loops that cross themselves (gr_loop_crossings.cpp) ----

// Replaces every loop of the record that properly crosses itself by the simple loops that bound the
// region it winds round (non-zero): outer ones in the loop's own direction, holes the other way round,
// each closed on its first point. Loops without crossings, and loops past the work bound, stay as they
// are. The loops are transient blocks of the player; out of memory jumps to its frame.
void lumo_split_crossing_loops(Lumo *player, FillMesh *record);

// ---- triangulation (triangulate_ears.cpp) ----

enum { LUMO_TRIANGULATE_MAX_POINTS = 65535, LUMO_TRIANGULATE_MAX_POLYGON = 65535 };

// Triangulates the loops of one fill style (holes found by orientation and bridged into the loop around
// them). Writes a fresh vertex array and u16 index array (three per triangle), or nulls and zeros. Returns
// -1 when the loops' summed signed area is positive, 1 otherwise, and 0 when a polygon (after bridging) has
// more than 65,535 points, which 16-bit indices cannot reach, or needs more work than its bound (see
// lumo_triangulate_work_per_point): either reports warning 104 and makes nothing.
// Up to 65,535 points in all the indices count from the first vertex; with more, and a ranges slot given,
// the polygons are gathered into ranges of at most 65,535 vertices (*out_ranges, transient, null for one
// range) whose indices count from each range's first vertex. Without a ranges slot more than 65,535 points
// in all report warning 104 and make no triangles. The loops are changed: closing points dropped, hole
// flags set, holes bridged, the array reordered. The arrays are transient blocks of the player (freed with
// lumo_transient_free); out of memory jumps to its frame.
int32_t lumo_triangulate(Lumo *player, FillOutline *outlines, int32_t count, FillPoint **out_vertices,
                         uint16_t **out_indices, uint32_t *out_index_count, uint32_t *out_vertex_count,
                         float near_distance, FillBodyRange **out_ranges, uint32_t *out_range_count);
// The same orientation code without triangulating (closing points are dropped as above).
int32_t lumo_outlines_orientation(FillOutline *outlines, int32_t count);
// Appends the triangles of one simple polygon (indices + vertex_base) to the index array, which it grows
// as a transient block. 0 when the polygon has more than 65,535 points or passes its work bound (nothing
// appended), else 1.
int32_t lumo_triangulate_polygon(Lumo *player, const FillPoint *points, int32_t count, uint16_t **indices,
                                 uint32_t *index_count, uint32_t vertex_base, float near_distance);
// 1 while the ear tests run four reflex points a step with SSE2 (where built), 0 for the portable form;
// both give the same triangles, and tests set 0 to compare them.
extern int32_t lumo_triangulate_simd;
// 1 while a search of a ring in which no entry outside a short watch list can be an ear examines only
// that list; 0 searches the whole ring every time. Both give the same triangles; tests set 0 to compare.
extern int32_t lumo_triangulate_watch;
// 1 while a thin ear tests only the grid cells that each of its rows reaches, 0 for every cell of its box.
// Both give the same triangles; tests set 0 to compare.
extern int32_t lumo_triangulate_rows;
// The clipper's work bound per point of a polygon (a unit is about one ear's test against one reflex
// point), counted for 64 points more than the polygon has; tests lower it to reach the bound.
extern int32_t lumo_triangulate_work_per_point;
// Whether segment p-q properly crosses segment a-b (touching and collinear overlap do not cross).
int32_t lumo_segments_cross(FillPoint p, FillPoint q, FillPoint a, FillPoint b);
// What edge a-b adds to the winding number round (px, py), anticlockwise positive: 1 when it crosses the
// point's level upwards with the point on its left, -1 downwards with the point on its right, else 0.
static inline int32_t lumo_winding_step(FillPoint a, FillPoint b, double px, double py) {
    double side = ((double)b.x - a.x) * (py - a.y) - (px - a.x) * ((double)b.y - a.y);
    if (a.y <= py) return b.y > py && side > 0.0;
    return b.y <= py && side < 0.0 ? -1 : 0;
}

// ---- stroke and fringe meshes (gr_strokepath.cpp) ----

// Builds the stroke meshes of one outline in pixel space: points map through matrix (a, c, b, d; null for
// none) and translation; width_factors[i] scales widths of styles whose two scale-mode bits give i. With a
// callback every batch is handed over at once and the result is null; otherwise the chunk list of
// transient blocks (the caller frees it with lumo_free_mesh_chunks). Null also without scratch space or
// when nothing was made.
MeshChunk *lumo_compute_stroke_mesh(Lumo *player, const float *matrix, const float *translation,
                                    const float *width_factors, const ShapeOutline *outline, float ratio,
                                    const ShapeOutline *end_outlines, int32_t end_count, int32_t antialiased,
                                    int32_t force_translucent, MeshChunkCallback callback, void *context);
// The anti-alias fringe of a fill's loops: a strip 1.35 pixels wide at the given pixel scale, opaque side
// on the fill, in offset form. reverse says that the loops run the other way round. Null also when the
// scratch space was refused; *refused (when given) then says that the fringe is missing, not empty.
MeshChunk *lumo_compute_aa_mesh(Lumo *player, const float *matrix, const float *translation, float pixel_scale,
                                const FillOutline *outlines, int32_t count, int32_t translucent, int32_t reverse,
                                int32_t *refused);
// Frees a chunk list of list mode with its arrays.
void lumo_free_mesh_chunks(Lumo *player, MeshChunk *chunk);

// ---- the body's boundary among a fill's loops (gr_fringe_boundary.cpp) ----

// One loop in the fringe's pixel space: its points (no closing repeat), its box grown by the side
// distance, its winding on the left of its edges (the right is one less), and its neighbours, the loops
// whose boxes meet its box, in FringeBoundary.others.
typedef struct FringeLoop {
    FillPoint *points;
    int32_t count;
    float box[4];
    int32_t left_winding;
    int32_t first_other, other_count;
} FringeLoop;

// A piece of a loop's edge in the order of the fringe's walk, and whether it bounds the body.
typedef struct FringePiece {
    FillPoint from, to;
    int32_t keep;
} FringePiece;

typedef struct FringeBoundary {
    FringeLoop *loops;
    int32_t count;
    int32_t *others;
    float side;             // how far off a piece its two sides are tested
    FringePiece *pieces;    // the last loop's, from lumo_fringe_boundary_pieces
    int32_t piece_capacity;
    float *cuts;            // scratch of the cuts along one edge
    int32_t cut_capacity;
} FringeBoundary;

// Looks at one fill's loops (points mapped through matrix a, c, b, d and translation, pixel_scale pixels a
// unit) for loops whose boxes meet. 0 when none do, or when testing them would pass the work bound: then
// every loop bounds the body whole and nothing is held. 1 otherwise; lumo_fringe_boundary_end releases it.
// The blocks are transient blocks of the player; out of memory jumps to its frame.
int32_t lumo_fringe_boundary_begin(Lumo *player, FringeBoundary *fb, const FillOutline *outlines, int32_t count,
                                   const float *matrix, const float *translation, float pixel_scale);
// Loop i's edges in the order of the fringe's walk (from its first point forwards, or backwards),
// cut where other loops cross or touch them: the count of fb->pieces, or 0 when the whole loop bounds the
// body (then fb->pieces says nothing).
int32_t lumo_fringe_boundary_pieces(Lumo *player, FringeBoundary *fb, int32_t i, int32_t backwards);
void lumo_fringe_boundary_end(Lumo *player, FringeBoundary *fb);

#endif
