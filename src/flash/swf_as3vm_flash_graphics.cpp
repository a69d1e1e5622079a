// flash.display.Graphics natives: script drawing into a Sprite or Shape. Each node that script draws into
// owns a run-time shape built like a movie's: one outline whose path grows by a command per call and whose
// fill-style and line-style blocks grow as fills and line styles begin. The record starts with a shape
// definition, so the renderer draws it, hit testing reads it and the node frees it as any shape.
//
// Growth is geometric (the path and both style blocks keep their capacity in the record), style indices
// stop at the 16-bit limit, and every appended command marks the cached meshes stale, so that an open fill
// is drawn with the shape it has now.
#include <math.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_as3_bitmap_data.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_shape.h"

namespace {

enum {
    MAX_STYLES = 65535,  // style indices are 16-bit
    GRAPHICS_SLOT = 1,   // hidden slot of Sprite and Shape that holds their Graphics
    OWNER_SLOT = 0,      // hidden slot of Graphics that holds its display object
    CODE_NORMAL = 61, CODE_NONE = 62, CODE_LINEAR = 93, CODE_LINEAR_RGB = 95, CODE_REFLECT = 98,
    CODE_REPEAT = 99, CODE_HORIZONTAL = 100, CODE_VERTICAL = 101, CODE_SQUARE = 103, CODE_BEVEL = 104,
    CODE_MITER = 105
};

// The run-time shape: a shape definition (kind 1, no library, id 0) and the drawing state.
typedef struct GraphicsShape {
    ShapeDef shape;
    float pen[2];
    uint16_t fill;  // current fill style, 1-based; 0 none
    uint16_t line;  // current line style, 1-based; 0 none
    uint8_t has_bounds;
    uint32_t vertex_capacity;
    uint32_t fill_capacity;
    uint32_t line_capacity;
} GraphicsShape;
static_assert(offsetof(GraphicsShape, shape) == 0, "the record begins with its shape definition");

// The omitted ellipse height of drawRoundRect.
const float k_no_height = -9876345.0f;

// The unit circle's eight curves of 45 degrees, y downwards: end point, then control point (the end of the
// half-way direction at 1 / cos 22.5 degrees).
const float k_ellipse[8][4] = {
    {0.7071068f, 0.7071068f, 1.0f, 0.4142136f},     {0.0f, 1.0f, 0.4142136f, 1.0f},
    {-0.7071068f, 0.7071068f, -0.4142136f, 1.0f},   {-1.0f, 0.0f, -1.0f, 0.4142136f},
    {-0.7071068f, -0.7071068f, -1.0f, -0.4142136f}, {0.0f, -1.0f, -0.4142136f, -1.0f},
    {0.7071068f, -0.7071068f, 0.4142136f, -1.0f},   {1.0f, 0.0f, 1.0f, -0.4142136f},
};

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

ShapeOutline *outline_of(GraphicsShape *g) { return &g->shape.info.outlines[0]; }

void *grow_block(Lumo *player, void *block, size_t bytes, uint32_t category) {
    return lumo_realloc(player, player, block, bytes, category);
}

// Cached meshes are made again at the next draw.
void mark_stale(Lumo *player, GraphicsShape *g) {
    if (g->shape.info.mesh_cache != nullptr) lumo_vbuf_flush_shape(player, &g->shape.info, 0);
}

// A channel alpha of 0..1 (NaN as 0) as a byte.
uint8_t alpha_byte(float alpha) {
    if (!(alpha > 0.0f)) return 0;
    if (alpha > 1.0f) alpha = 1.0f;
    return (uint8_t)(alpha * 255.0f);
}

void color_bytes(uint8_t *rgba, uint32_t color, uint8_t alpha) {
    rgba[0] = (uint8_t)(color >> 16);
    rgba[1] = (uint8_t)(color >> 8);
    rgba[2] = (uint8_t)color;
    rgba[3] = alpha;
}

// ---- the record ----

GraphicsShape *new_record(Lumo *player, DisplayNode *node) {
    GraphicsShape *g = (GraphicsShape *)lumo_alloc(player, player, sizeof(GraphicsShape), LUMO_MEM_DYNGRAPH_HEADER, LUMO_HERE);
    memset(g, 0, sizeof *g);
    g->shape.head.kind = LUMO_KIND_SHAPE;
    g->shape.head.library_slot = -1;
    g->shape.info.owner = player;
    node->runtime_shape = &g->shape;
    // Each part is attached as soon as it exists, so that a failed allocation leaves a record that frees.
    ShapeOutline *outline = (ShapeOutline *)lumo_alloc(player, player, sizeof(ShapeOutline), LUMO_MEM_DYNGRAPH_INFO, LUMO_HERE);
    memset(outline, 0, sizeof *outline);
    outline->no_line = 1;
    g->shape.info.outlines = outline;
    g->shape.info.outline_count = 1;
    FillStyleArray *fills = (FillStyleArray *)lumo_alloc(player, player, sizeof(FillStyleArray) + sizeof(FillStyle),
                                                         LUMO_MEM_DYNGRAPH_FILLSTYLES, LUMO_HERE);
    memset(fills, 0, sizeof(FillStyleArray) + sizeof(FillStyle));
    outline->fill_styles = fills;
    g->fill_capacity = 1;
    return g;
}

// The run-time shape of the Graphics receiver's node, made on first use (a definition the node showed is
// dropped, unless it is a clip's); null when the receiver has no node. *failed is set after a TypeError
// for a receiver that is no Graphics object.
GraphicsShape *graphics_shape(As3NativeCall *call, int32_t *failed) {
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    *failed = !as3_is_trait_object(self) || !as3vm_class_inherits(self, vm->well_known.graphics) ||
              as3vm_is_prototype_object(self);
    if (*failed) {
        type_error(call);
        return nullptr;
    }
    DisplayNode *node = lumo_as3_display_node(vm, as3vm_load_slot(vm, self, OWNER_SLOT));
    if (!node) return nullptr;
    if (node->runtime_shape) return (GraphicsShape *)node->runtime_shape;
    if (node->definition && node->definition->kind != LUMO_KIND_MOVIE_CLIP) lumo_dispobj_drop_definition(vm->player, node);
    return new_record(vm->player, node);
}

// The first n (2 or 4) arguments as floats, as the parser's "F" reads them: ints and Numbers straight
// from their values, anything else through the parser (which converts or refuses). Non-zero when refused.
int32_t read_floats(As3NativeCall *call, int32_t n, float *out) {
    if (call->argc >= (uint32_t)n) {
        int32_t i = 0;
        for (; i < n; i++) {
            As3Value v = call->argv[1 + i];
            if (as3_is_small_int(v)) out[i] = (float)as3_small_int(v);
            else if (as3_is_object(v) && v != AS3_NONE && as3_kind_of(v) == AS3_KIND_NUMBER)
                out[i] = (float)((const As3Number *)as3_to_object(v))->value;
            else break;
        }
        if (i == n) return 0;
    }
    if (n == 2) return as3vm_parse_args(call, "FF", &out[0], &out[1]);
    return as3vm_parse_args(call, "FFFF", &out[0], &out[1], &out[2], &out[3]);
}

// ---- commands ----

// The shape's bounds and its outline's are written together, one float at a time: a block copy right
// after the scalar stores would wait for them on every command.
void set_bounds(GraphicsShape *g, float x0, float y0, float x1, float y1) {
    float *b = g->shape.bounds, *o = outline_of(g)->bounds;
    o[0] = b[0] = x0;
    o[1] = b[1] = y0;
    o[2] = b[2] = x1;
    o[3] = b[3] = y1;
}

void include_point(GraphicsShape *g, float x, float y, float h) {
    const float *b = g->shape.bounds;
    set_bounds(g, LUMO_MIN(b[0], x - h), LUMO_MIN(b[1], y - h), LUMO_MAX(b[2], x + h), LUMO_MAX(b[3], y + h));
}

float half_line_width(GraphicsShape *g) {
    if (g->line == 0) return 0.0f;
    return lumo_line_styles(outline_of(g)->line_styles)[g->line - 1].width * 0.5f;
}

void start_bounds(GraphicsShape *g, float x, float y) {
    if (g->has_bounds) return;
    set_bounds(g, x, y, x, y);
    g->has_bounds = 1;
}


void add_command(Lumo *player, GraphicsShape *g, uint8_t type, float x, float y, float cx, float cy) {
    ShapeOutline *outline = outline_of(g);
    if ((uint32_t)outline->vertex_count == g->vertex_capacity) {
        uint32_t capacity = g->vertex_capacity < 8 ? 8 : g->vertex_capacity * 2;
        outline->vertices = (PathVertex *)grow_block(player, outline->vertices, (size_t)capacity * sizeof(PathVertex),
                                                     LUMO_MEM_DYNGRAPH_OUTLINE);
        g->vertex_capacity = capacity;
    }
    PathVertex *v = &outline->vertices[outline->vertex_count++];
    memset(v, 0, sizeof *v);
    v->x = x;
    v->y = y;
    v->cx = cx;
    v->cy = cy;
    v->type = type;
    v->fill0 = g->fill;
    v->line = g->line;
    if (g->line) outline->no_line = 0;
    if (type == LUMO_PATH_CURVE) g->shape.info.has_curves = 1;
    if (type == LUMO_PATH_MOVE) start_bounds(g, x, y);
    else start_bounds(g, 0.0f, 0.0f);
    float h = half_line_width(g);
    include_point(g, x, y, h);
    if (type == LUMO_PATH_CURVE) include_point(g, cx, cy, h);
    mark_stale(player, g);
}

void ellipse(Lumo *player, GraphicsShape *g, float cx, float cy, float rx, float ry, int32_t first, int32_t count) {
    for (int32_t k = first; k < first + count; k++) {
        const float *e = k_ellipse[k];
        add_command(player, g, LUMO_PATH_CURVE, cx + rx * e[0], cy + ry * e[1], cx + rx * e[2], cy + ry * e[3]);
    }
}

int32_t has_style(const GraphicsShape *g) { return g->fill != 0 || g->line != 0; }

// ---- styles ----

// A new zeroed fill style at the end of the block, or null when the block is full.
FillStyle *add_fill_style(Lumo *player, GraphicsShape *g) {
    ShapeOutline *outline = outline_of(g);
    int32_t count = outline->fill_styles->count;
    if (count >= MAX_STYLES) return nullptr;
    if ((uint32_t)count == g->fill_capacity) {
        uint32_t capacity = LUMO_MIN(g->fill_capacity * 2, (uint32_t)MAX_STYLES);
        outline->fill_styles = (FillStyleArray *)grow_block(player, outline->fill_styles,
                                                            sizeof(FillStyleArray) + capacity * sizeof(FillStyle),
                                                            LUMO_MEM_DYNGRAPH_FILLSTYLES);
        g->fill_capacity = capacity;
    }
    FillStyle *style = &lumo_fill_styles(outline->fill_styles)[count];
    memset(style, 0, sizeof *style);
    outline->fill_styles->count = count + 1;
    return style;
}

LineStyle *add_line_style(Lumo *player, GraphicsShape *g) {
    ShapeOutline *outline = outline_of(g);
    int32_t count = lumo_line_style_count(outline->line_styles);
    if (count >= MAX_STYLES) return nullptr;
    if ((uint32_t)count == g->line_capacity) {
        uint32_t capacity = g->line_capacity < 1 ? 1 : LUMO_MIN(g->line_capacity * 2, (uint32_t)MAX_STYLES);
        LineStyleArray *lines = (LineStyleArray *)grow_block(player, outline->line_styles,
                                                             sizeof(LineStyleArray) + capacity * sizeof(LineStyle),
                                                             LUMO_MEM_DYNGRAPH_LINESTYLES);
        if (outline->line_styles == nullptr) lines->count = 0;
        outline->line_styles = lines;
        g->line_capacity = capacity;
    }
    LineStyle *style = &lumo_line_styles(outline->line_styles)[count];
    memset(style, 0, sizeof *style);
    outline->line_styles->count = count + 1;
    return style;
}

// Ends the current fill and adds a fill style that becomes current (none when the block is full).
FillStyle *begin_fill(Lumo *player, GraphicsShape *g) {
    g->fill = 0;
    mark_stale(player, g);
    FillStyle *style = add_fill_style(player, g);
    if (style) g->fill = (uint16_t)outline_of(g)->fill_styles->count;
    return style;
}

const float k_identity_matrix[6] = {1, 0, 0, 1, 0, 0};

// The checked arguments of a gradient, read before anything changes.
struct GradientArgs {
    uint32_t type;
    As3Value colors, alphas, ratios, matrix;
    uint32_t spread, interpolation;
    float focal;
};

// An element that is a number (an int or a Number), or 0 after setting *bad.
double element(As3Value v, int32_t *bad) {
    if (as3_is_small_int(v)) return as3_small_int(v);
    if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER) return ((const As3Number *)as3_to_object(v))->value;
    *bad = 1;
    return 0;
}

const As3Value *elements_of(As3Value array, int32_t *count) {
    As3ValueArray *s = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(array))->storage);
    *count = s->count;
    return as3_array_values(s);
}

int32_t read_gradient_args(As3NativeCall *call, GradientArgs *a) {
    a->matrix = 0;
    a->spread = a->interpolation = 0;
    a->focal = 0;
    if (as3vm_parse_args(call, "KAAA?!OkkF", &a->type, &a->colors, &a->alphas, &a->ratios, call->vm->well_known.matrix,
                         &a->matrix, &a->spread, &a->interpolation, &a->focal))
        return 0;
    int32_t n, na, nr;
    const As3Value *c = elements_of(a->colors, &n);
    const As3Value *al = elements_of(a->alphas, &na);
    const As3Value *r = elements_of(a->ratios, &nr);
    if (n < 1 || n > LUMO_GRADIENT_MAX_STOPS || na != n || nr != n) return 0;
    int32_t bad = 0;
    for (int32_t i = 0; i < n; i++) {
        element(c[i], &bad);
        element(al[i], &bad);
        element(r[i], &bad);
    }
    return !bad;
}

// The fill of a gradient: its type, matrix (a, c, b, d scaled by 0.05) and a new gradient record.
void fill_gradient(Lumo *player, FillStyle *style, const GradientArgs *a) {
    style->type = a->type == CODE_LINEAR ? LUMO_FILL_LINEAR_GRADIENT
                  : a->focal == 0.0f    ? LUMO_FILL_RADIAL_GRADIENT
                                        : LUMO_FILL_FOCAL_GRADIENT;
    float m[6];
    memcpy(m, a->matrix ? lumo_as3_floats(a->matrix) : k_identity_matrix, sizeof m);
    if (a->matrix)
        for (int32_t i = 0; i < 4; i++) m[i] *= 0.05f;
    memcpy(style->matrices[0], m, sizeof m);
    memcpy(style->matrices[1], m, sizeof m);
    GradientRecord *gradient = (GradientRecord *)lumo_alloc(player, player, sizeof(GradientRecord), LUMO_MEM_DYNGRAPH_GRADIENT, LUMO_HERE);
    memset(gradient, 0, sizeof *gradient);
    gradient->spread = a->spread == CODE_REFLECT ? 1 : a->spread == CODE_REPEAT ? 2 : 0;
    gradient->interpolation = a->interpolation == CODE_LINEAR_RGB ? 1 : 0;
    float focal = a->focal;
    gradient->focal = focal > 0.0f ? (focal > 1.0f ? 1.0f : focal) : 0.0f;
    gradient->end_focal = gradient->focal;
    int32_t n, unused;
    const As3Value *c = elements_of(a->colors, &n);
    const As3Value *al = elements_of(a->alphas, &n);
    const As3Value *r = elements_of(a->ratios, &n);
    gradient->count = (uint8_t)n;
    for (int32_t i = 0; i < n; i++) {
        GradientStop *stop = &gradient->stops[i];
        uint32_t color = as3vm_double_to_uint32(element(c[i], &unused));
        color_bytes(stop->color, color, alpha_byte((float)element(al[i], &unused)));
        double ratio = element(r[i], &unused);
        stop->ratio = (uint8_t)(ratio > 0.0 ? (ratio < 255.0 ? ratio : 255.0) : 0.0);
    }
    style->gradient = gradient;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Sprite.graphics and Shape.graphics

// Made on first use and kept: the display object and its Graphics hold each other.
AS3_NATIVE(as3_get_graphics) {
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    if (!as3_is_trait_object(self) || !as3vm_class_inherits(self, vm->well_known.display_object) ||
        as3vm_is_prototype_object(self))
        return type_error(call);
    As3Value graphics = as3vm_load_slot(vm, self, GRAPHICS_SLOT);
    if (as3_is_object(graphics) && graphics != AS3_UNDEFINED && graphics != AS3_NULL) return *call->result = graphics;
    As3Value made = lumo_construct_instance(vm, vm->well_known.graphics);
    as3vm_store_slot(vm, made, OWNER_SLOT, call->argv[0]);
    as3vm_store_slot(vm, call->argv[0], GRAPHICS_SLOT, made);
    return *call->result = made;
}

// ---------------------------------------------------------------------------------------------------------
// Path commands

AS3_NATIVE(as3_Graphics_moveTo) {
    float p[2] = {0, 0};
    if (read_floats(call, 2, p)) return type_error(call);
    float x = p[0], y = p[1];
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    g->pen[0] = x;
    g->pen[1] = y;
    add_command(call->vm->player, g, LUMO_PATH_MOVE, x, y, 0, 0);
    return *call->result;
}

AS3_NATIVE(as3_Graphics_lineTo) {
    float p[2] = {0, 0};
    if (read_floats(call, 2, p)) return type_error(call);
    float x = p[0], y = p[1];
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    add_command(call->vm->player, g, LUMO_PATH_LINE, x, y, 0, 0);
    return *call->result;
}

AS3_NATIVE(as3_Graphics_curveTo) {
    float p[4] = {0, 0, 0, 0};
    if (read_floats(call, 4, p)) return type_error(call);
    float cx = p[0], cy = p[1], x = p[2], y = p[3];
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    add_command(call->vm->player, g, LUMO_PATH_CURVE, x, y, cx, cy);
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// Closed figures: nothing without a current fill or line style.

namespace {

As3Value draw_ellipse(As3NativeCall *call, float cx, float cy, float rx, float ry) {
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    if (!has_style(g)) return *call->result;
    Lumo *player = call->vm->player;
    mark_stale(player, g);
    start_bounds(g, cx, cy);
    add_command(player, g, LUMO_PATH_MOVE, cx + rx, cy, 0, 0);
    ellipse(player, g, cx, cy, rx, ry, 0, 8);
    return *call->result;
}

}  // namespace

AS3_NATIVE(as3_Graphics_drawCircle) {
    float x = 0, y = 0, r = 0;
    if (as3vm_parse_args(call, "FFF", &x, &y, &r)) return type_error(call);
    return draw_ellipse(call, x, y, r, r);
}

AS3_NATIVE(as3_Graphics_drawEllipse) {
    float x = 0, y = 0, w = 0, h = 0;
    if (as3vm_parse_args(call, "FFFF", &x, &y, &w, &h)) return type_error(call);
    return draw_ellipse(call, x + w / 2, y + h / 2, w / 2, h / 2);
}

AS3_NATIVE(as3_Graphics_drawRect) {
    float x = 0, y = 0, w = 0, h = 0;
    if (as3vm_parse_args(call, "EEEE", &x, &y, &w, &h)) return type_error(call);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    if (!has_style(g)) return *call->result;
    Lumo *player = call->vm->player;
    mark_stale(player, g);
    add_command(player, g, LUMO_PATH_MOVE, x, y, 0, 0);
    add_command(player, g, LUMO_PATH_LINE, x + w, y, 0, 0);
    add_command(player, g, LUMO_PATH_LINE, x + w, y + h, 0, 0);
    add_command(player, g, LUMO_PATH_LINE, x, y + h, 0, 0);
    add_command(player, g, LUMO_PATH_LINE, x, y, 0, 0);
    return *call->result;
}

// Corners in the order bottom-right, bottom-left, top-left, top-right, each a line to its start and the two
// curves of that quarter of the ellipse.
AS3_NATIVE(as3_Graphics_drawRoundRect) {
    float x = 0, y = 0, w = 0, h = 0, ew = 0, eh = k_no_height;
    if (as3vm_parse_args(call, "EEEEE?E", &x, &y, &w, &h, &ew, &eh)) return type_error(call);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    if (!has_style(g)) return *call->result;
    if (eh == k_no_height) eh = ew;
    float rx = LUMO_MIN(ew, w) / 2, ry = LUMO_MIN(eh, h) / 2;
    Lumo *player = call->vm->player;
    mark_stale(player, g);
    start_bounds(g, x, y);
    add_command(player, g, LUMO_PATH_MOVE, x + w, y + ry, 0, 0);
    const float centres[4][2] = {{x + w - rx, y + h - ry}, {x + rx, y + h - ry}, {x + rx, y + ry}, {x + w - rx, y + ry}};
    const float starts[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int32_t q = 0; q < 4; q++) {
        float cx = centres[q][0], cy = centres[q][1];
        add_command(player, g, LUMO_PATH_LINE, cx + rx * starts[q][0], cy + ry * starts[q][1], 0, 0);
        ellipse(player, g, cx, cy, rx, ry, 2 * q, 2);
    }
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// Styles

AS3_NATIVE(as3_Graphics_beginFill) {
    int32_t color = 0;
    float alpha = 1;
    if (as3vm_parse_args(call, "d?F", &color, &alpha)) return type_error(call);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    FillStyle *style = begin_fill(call->vm->player, g);
    if (!style) return *call->result;
    style->type = LUMO_FILL_SOLID;
    color_bytes(style->colors[0], (uint32_t)color, alpha_byte(alpha));
    memcpy(style->colors[1], style->colors[0], 4);
    return *call->result;
}

// Only movie bitmaps can fill: a BitmapData's own pixels are never drawn.
AS3_NATIVE(as3_Graphics_beginBitmapFill) {
    As3Vm *vm = call->vm;
    As3Value bitmap = 0, matrix = 0;
    uint32_t repeat = 1, smooth = 0;
    if (as3vm_parse_args(call, "O?!Obb", vm->well_known.bitmap_data, &bitmap, vm->well_known.matrix, &matrix, &repeat,
                         &smooth))
        return type_error(call);
    As3BitmapData *data = lumo_as3_bitmap_data(vm, bitmap);
    if (!data || !data->definition) return type_error(call);
    BitmapDef *definition = data->definition;
    float m[6];
    memcpy(m, matrix ? lumo_as3_floats(matrix) : k_identity_matrix, sizeof m);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    FillStyle *style = begin_fill(vm->player, g);
    if (!style) return *call->result;
    style->type = (uint8_t)(LUMO_FILL_REPEATING_BITMAP + 2 * !smooth + !repeat);
    memcpy(style->matrices[0], m, sizeof m);
    memcpy(style->matrices[1], m, sizeof m);
    style->bitmap = definition;
    return *call->result;
}

AS3_NATIVE(as3_Graphics_beginGradientFill) {
    GradientArgs a;
    if (!read_gradient_args(call, &a)) return type_error(call);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    FillStyle *style = begin_fill(call->vm->player, g);
    if (style) fill_gradient(call->vm->player, style, &a);
    return *call->result;
}

AS3_NATIVE(as3_Graphics_endFill) {
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    mark_stale(call->vm->player, g);
    g->fill = 0;
    return *call->result;
}

AS3_NATIVE(as3_Graphics_lineStyle) {
    float thickness = 0, alpha = 1, miter = 3;
    int32_t color = 0;
    uint32_t hinting = 0, scale = CODE_NORMAL, caps = 0, joints = 0;
    if (as3vm_parse_args(call, "?FdFbkkkF", &thickness, &color, &alpha, &hinting, &scale, &caps, &joints, &miter))
        return type_error(call);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    Lumo *player = call->vm->player;
    mark_stale(player, g);
    if (call->argc == 0) {
        g->line = 0;
        return *call->result;
    }
    LineStyle *style = add_line_style(player, g);
    if (!style) {
        g->line = 0;
        return *call->result;
    }
    style->fill.type = LUMO_FILL_SOLID;
    color_bytes(style->fill.colors[0], (uint32_t)color, alpha_byte(alpha));
    memcpy(style->fill.colors[1], style->fill.colors[0], 4);
    style->width = style->end_width = thickness;
    style->start_cap = style->end_cap = caps == CODE_NONE ? LUMO_CAP_NONE : caps == CODE_SQUARE ? LUMO_CAP_SQUARE : LUMO_CAP_ROUND;
    style->join = joints == CODE_BEVEL ? LUMO_JOIN_BEVEL : joints == CODE_MITER ? LUMO_JOIN_MITER : LUMO_JOIN_ROUND;
    style->miter_limit = style->join == LUMO_JOIN_MITER ? miter : 0.0f;
    style->flags = (uint8_t)(((scale == CODE_NONE || scale == CODE_VERTICAL) ? LUMO_LINE_NO_HSCALE : 0) |
                             ((scale == CODE_NONE || scale == CODE_HORIZONTAL) ? LUMO_LINE_NO_VSCALE : 0) |
                             (hinting ? LUMO_LINE_PIXEL_HINTING : 0));
    g->line = (uint16_t)outline_of(g)->line_styles->count;
    return *call->result;
}

// A gradient line keeps the width of the current line style; without one nothing changes.
AS3_NATIVE(as3_Graphics_lineGradientStyle) {
    GradientArgs a;
    if (!read_gradient_args(call, &a)) return type_error(call);
    int32_t failed;
    GraphicsShape *g = graphics_shape(call, &failed);
    if (!g) return failed ? (As3Value)AS3_NONE : *call->result;
    if (g->line == 0) return *call->result;
    Lumo *player = call->vm->player;
    mark_stale(player, g);
    float width = lumo_line_styles(outline_of(g)->line_styles)[g->line - 1].width;
    LineStyle *style = add_line_style(player, g);
    if (!style) {
        g->line = 0;
        return *call->result;
    }
    style->width = style->end_width = width;
    fill_gradient(player, &style->fill, &a);
    g->line = (uint16_t)outline_of(g)->line_styles->count;
    return *call->result;
}

// The node's drawing goes; a placed shape's definition too, so that it shows nothing afterwards.
AS3_NATIVE(as3_Graphics_clear) {
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    if (!as3_is_trait_object(self) || !as3vm_class_inherits(self, vm->well_known.graphics) ||
        as3vm_is_prototype_object(self))
        return type_error(call);
    DisplayNode *node = lumo_as3_display_node(vm, as3vm_load_slot(vm, self, OWNER_SLOT));
    if (!node) return *call->result;
    if (node->runtime_shape) {
        lumo_free_dynamic_shape_definition(vm->player, node->runtime_shape);
        node->runtime_shape = nullptr;
    } else if (node->definition && node->definition->kind != LUMO_KIND_MOVIE_CLIP) {
        lumo_dispobj_drop_definition(vm->player, node);
    }
    return *call->result;
}
