// Decoded vector graphics: shape and morph-shape definitions, their fill and line styles and gradients,
// and the outline format (PathVertex runs split into outlines by style-array changes) that shapes, morph
// shapes and glyph outlines share with tessellation, stroking and the glyph cache.
#ifndef SWF_SHAPE_H
#define SWF_SHAPE_H

#include "swf_defs.h"

struct BitmapDef;
struct MeshCacheEntry;
struct SwfDecodeContext;

// PathVertex types.
enum {
    LUMO_PATH_MOVE = 1,   // starts a new subpath
    LUMO_PATH_LINE = 2,   // straight from the previous point
    LUMO_PATH_CURVE = 3   // quadratic from the previous point through the control point
};

// One point of an outline. Style indices are 1-based into the outline's fill-style and line-style arrays
// (0 = none); the decoder stores 0 for an index beyond its array. Moves and lines have control 0, 0.
typedef struct PathVertex {
    float x, y;
    float cx, cy;
    uint8_t type;
    uint8_t reserved;
    uint16_t fill0;  // fill on one side
    uint16_t fill1;  // fill on the other side
    uint16_t line;
} PathVertex;
static_assert(sizeof(PathVertex) == 24, "PathVertex is 24 bytes");
static_assert(offsetof(PathVertex, type) == 16 && offsetof(PathVertex, fill0) == 18 &&
                  offsetof(PathVertex, fill1) == 20 && offsetof(PathVertex, line) == 22,
              "PathVertex layout");

// SWF fill types.
enum {
    LUMO_FILL_SOLID = 0x00,
    LUMO_FILL_LINEAR_GRADIENT = 0x10,
    LUMO_FILL_RADIAL_GRADIENT = 0x12,
    LUMO_FILL_FOCAL_GRADIENT = 0x13,
    LUMO_FILL_REPEATING_BITMAP = 0x40,
    LUMO_FILL_CLIPPED_BITMAP = 0x41,
    LUMO_FILL_REPEATING_BITMAP_HARD = 0x42,  // without smoothing
    LUMO_FILL_CLIPPED_BITMAP_HARD = 0x43
};

enum { LUMO_GRADIENT_MAX_STOPS = 15 };

typedef struct GradientStop {
    uint8_t color[4];      // R, G, B, A
    uint8_t end_color[4];  // morph shapes only
    uint8_t ratio;
    uint8_t end_ratio;     // morph shapes only
} GradientStop;
static_assert(sizeof(GradientStop) == 10, "GradientStop layout");

typedef struct GradientRecord {
    uint8_t spread;         // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolation;  // as read (1 linear RGB)
    uint8_t count;          // stops in use, 0 to 15
    uint8_t reserved;
    float focal;            // focal gradients: -1 to 1
    float end_focal;
    GradientStop stops[LUMO_GRADIENT_MAX_STOPS];
} GradientRecord;
static_assert(offsetof(GradientRecord, focal) == 4 && offsetof(GradientRecord, stops) == 12,
              "GradientRecord layout");

// One fill. Solid fills use the colours, gradient and bitmap fills the matrices (scaled so that a, c, b, d
// are in pixels per unit); the end values belong to morph shapes.
typedef struct FillStyle {
    uint8_t type;  // LUMO_FILL_*
    uint8_t reserved[7];
    PixaTextureHandle texture;  // the renderer's cached gradient texture (null at decode)
    union {
        uint8_t colors[2][4];   // start and end R, G, B, A
        float matrices[2][6];   // start and end a, c, b, d, tx, ty
    };
    union {
        GradientRecord *gradient;   // gradient fills
        struct BitmapDef *bitmap;   // bitmap fills (null when the fill names no bitmap)
    };
} FillStyle;
static_assert(sizeof(FillStyle) == 72, "FillStyle layout");
static_assert(offsetof(FillStyle, texture) == 8 && offsetof(FillStyle, colors) == 16 &&
                  offsetof(FillStyle, gradient) == 64,
              "FillStyle layout");

// Line caps, joins and flags as the file gives them.
enum { LUMO_CAP_ROUND = 0, LUMO_CAP_NONE = 1, LUMO_CAP_SQUARE = 2 };
enum { LUMO_JOIN_ROUND = 0, LUMO_JOIN_BEVEL = 1, LUMO_JOIN_MITER = 2 };
enum {
    LUMO_LINE_NO_HSCALE = 1,
    LUMO_LINE_NO_VSCALE = 2,
    LUMO_LINE_PIXEL_HINTING = 4,
    LUMO_LINE_NO_CLOSE = 8
};

typedef struct LineStyle {
    FillStyle fill;       // solid colour, or any fill (DefineShape4 lines with a fill)
    float miter_limit;    // 0 unless the join is miter
    float width;          // pixels
    float end_width;      // morph shapes only
    uint8_t start_cap;
    uint8_t end_cap;
    uint8_t join;
    uint8_t flags;        // LUMO_LINE_*
} LineStyle;
static_assert(sizeof(LineStyle) == 88, "LineStyle layout");

// Style arrays: a count, then the entries. An outline without styles holds no array; its entries are
// then null (and its count 0).
typedef struct FillStyleArray {
    int32_t count;
    uint32_t reserved;
} FillStyleArray;
typedef struct LineStyleArray {
    int32_t count;
    uint32_t reserved;
} LineStyleArray;
static inline FillStyle *lumo_fill_styles(const FillStyleArray *array) {
    return array ? (FillStyle *)(void *)(array + 1) : nullptr;
}
static inline LineStyle *lumo_line_styles(const LineStyleArray *array) {
    return array ? (LineStyle *)(void *)(array + 1) : nullptr;
}
static inline int32_t lumo_fill_style_count(const FillStyleArray *array) { return array ? array->count : 0; }
static inline int32_t lumo_line_style_count(const LineStyleArray *array) { return array ? array->count : 0; }

// One run of an outline that shares one pair of style arrays. End outlines of a morph shape and glyph
// outlines have no style arrays and no per-fill boxes.
typedef struct ShapeOutline {
    float bounds[4];             // x0, y0, x1, y1 over every vertex and control point
    PathVertex *vertices;
    int32_t vertex_count;
    FillStyleArray *fill_styles;
    LineStyleArray *line_styles;
    float (*fill_bounds)[4];     // one box per fill style (null without fill styles)
    uint8_t no_line;             // 1 when no vertex has a line-style index
} ShapeOutline;

// An outline: the shape's runs. The first field belongs to the renderer's mesh cache.
typedef struct ShapeInfo {
    struct MeshCacheEntry *mesh_cache;
    uint16_t outline_count;
    uint8_t has_curves;
    uint8_t owner_indirect;      // 0 in movie shapes
    Lumo *owner;                 // the record whose heap holds the shape
    ShapeOutline *outlines;      // null when there are none
} ShapeInfo;
static_assert(sizeof(ShapeInfo) == 8 + 8 + 2 * sizeof(void *), "ShapeInfo layout");
static_assert(offsetof(ShapeInfo, outline_count) == sizeof(void *) && offsetof(ShapeInfo, owner) == 16,
              "ShapeInfo layout");

// Shape (LUMO_KIND_SHAPE) and morph shape (LUMO_KIND_MORPH_SHAPE). For a morph shape, bounds and info are
// the start shape's (its styles hold start and end values); the end outlines carry the end positions.
typedef struct ShapeDef {
    CharacterDef head;
    float bounds[4];             // pixels; a morph shape's start bounds
    ShapeInfo info;
    // morph shapes only
    uint16_t end_outline_count;
    uint8_t end_has_curves;
    uint8_t reserved;
    float overhang;              // how far the meshes reach past bounds on any side (0: not), set on reading
    ShapeOutline *end_outlines;
    float union_bounds[4];       // least x0, y0 and greatest x1, y1 of the start and end bounds
    float end_bounds[4];
} ShapeDef;

// ---- readers shared with the font decoder ----

// Reads an outline (SHAPE or SHAPEWITHSTYLE) into info. style_version 1 to 4 (3 or 4 for morph shapes);
// with_styles 0 reads glyph outlines (no style arrays, a new-styles record is corrupt data); morph swaps
// the two fill indices as morph start edges store them; scale converts twips to the stored units. Errors
// are reported through the decoder and leave what was read.
void lumo_swf_read_shape(struct SwfDecodeContext *ctx, ShapeInfo *info, int32_t style_version,
                         int32_t with_styles, int32_t morph, float scale);
// The style arrays, or null after a reported error.
FillStyleArray *lumo_swf_read_fill_styles(struct SwfDecodeContext *ctx, int32_t style_version, int32_t morph);
LineStyleArray *lumo_swf_read_line_styles(struct SwfDecodeContext *ctx, int32_t style_version, int32_t morph);

// Union of the outline bounds of a shape; 0 (and out untouched) when it has no outline.
int32_t lumo_shape_info_bounds(const ShapeInfo *info, float out[4]);
// Works out a shape's overhang once it is read: how far, in its own units, the meshes built of it reach
// past its bounds on any side. They are built over its outlines' points and control points (a morph's at
// both ends), and its strokes reach past those by half their width, as far again as a miter join may go
// and by a square cap's corner. Movies may declare bounds that fall short of that.
void lumo_shape_note_overhang(ShapeDef *shape);

#endif
