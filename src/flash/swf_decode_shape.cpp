// Shape and morph-shape tags: style arrays and gradients, the outline reader shared with glyphs, the
// morph end edges and their pairing with the start edges, and the bounds per outline and per fill.
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "swf_decode.h"
#include "swf_shape.h"

static const char k_invalid_vector_data[] = "Parsing SWF file; corrupt? (invalid vector data)";

static const float k_twips_to_pixels = 0.05f;

// ---- styles ----

static void read_color(SwfStream *s, uint8_t out[4], int32_t with_alpha) {
    if (with_alpha) {
        lumo_swf_read_rgba(s, out);
    } else {
        lumo_swf_read_rgb(s, out);
        out[3] = 255;
    }
}

// Count byte, and a u16 count behind 255. A count that the rest of the tag cannot hold (every entry takes
// at least one byte) is reported as the tag overrunning its length: -1.
static int32_t read_style_count(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t count = lumo_swf_read_u8(s);
    if (count == 255) count = lumo_swf_read_u16(s);
    return lumo_decode_count_fits(ctx, count, 1) ? (int32_t)count : -1;
}

static GradientRecord *read_gradient(SwfDecodeContext *ctx, int32_t focal, int32_t style_version, int32_t morph) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    GradientRecord *g = (GradientRecord *)lumo_arena_alloc_tagged(player, player, sizeof(GradientRecord),
                                                                 LUMO_MEM_DICT_SHAPE_GRADIENT);
    memset(g, 0, sizeof *g);
    g->spread = (uint8_t)lumo_swf_read_bits(s, 2);
    if (g->spread == 3) g->spread = 0;
    g->interpolation = (uint8_t)lumo_swf_read_bits(s, 2);
    g->count = (uint8_t)lumo_swf_read_bits(s, 4);
    lumo_swf_align(s);
    int32_t alpha = style_version >= 3;
    for (uint32_t i = 0; i < g->count; i++) {
        GradientStop *stop = &g->stops[i];
        stop->ratio = (uint8_t)lumo_swf_read_u8(s);
        read_color(s, stop->color, alpha);
        if (morph) {
            stop->end_ratio = (uint8_t)lumo_swf_read_u8(s);
            lumo_swf_read_rgba(s, stop->end_color);
        }
    }
    if (focal) {
        lumo_swf_align(s);
        g->focal = (float)(int16_t)lumo_swf_read_u16(s) / 256.0f;
        if (morph) g->end_focal = (float)(int16_t)lumo_swf_read_u16(s) / 256.0f;
    }
    return g;
}

static void read_fill_matrices(SwfStream *s, FillStyle *fill, int32_t morph) {
    lumo_swf_read_matrix_scaled(s, fill->matrices[0], nullptr);
    if (morph) lumo_swf_read_matrix_scaled(s, fill->matrices[1], nullptr);
    lumo_swf_align(s);
}

// One FILLSTYLE or MORPHFILLSTYLE into a cleared entry: 1, or 0 after a reported error.
static int32_t read_fill_style(SwfDecodeContext *ctx, FillStyle *fill, int32_t style_version, int32_t morph) {
    SwfStream *s = ctx->stream;
    uint32_t type = lumo_swf_read_u8(s);
    fill->type = (uint8_t)type;
    fill->texture = nullptr;
    switch (type) {
    case LUMO_FILL_SOLID:
        read_color(s, fill->colors[0], style_version >= 3);
        if (morph) lumo_swf_read_rgba(s, fill->colors[1]);
        return 1;
    case LUMO_FILL_LINEAR_GRADIENT:
    case LUMO_FILL_RADIAL_GRADIENT:
        read_fill_matrices(s, fill, morph);
        fill->gradient = read_gradient(ctx, 0, style_version, morph);
        return 1;
    case LUMO_FILL_FOCAL_GRADIENT:
        read_fill_matrices(s, fill, morph);
        fill->gradient = read_gradient(ctx, 1, style_version, morph);
        return 1;
    case LUMO_FILL_REPEATING_BITMAP:
    case LUMO_FILL_CLIPPED_BITMAP:
    case LUMO_FILL_REPEATING_BITMAP_HARD:
    case LUMO_FILL_CLIPPED_BITMAP_HARD: {
        uint32_t id = lumo_swf_read_u16(s);
        Lumo *player = ctx->player;
        int32_t valid;
        if (id < player->dictionary_size) {
            CharacterDef *definition = player->dictionary[id];
            valid = definition == nullptr || definition->kind == LUMO_KIND_BITMAP;
            fill->bitmap = (struct BitmapDef *)(void *)definition;
        } else {
            valid = id == 0xFFFF;
            fill->bitmap = nullptr;
        }
        if (!valid) {
            fill->bitmap = nullptr;
            lumo_decode_error(ctx, "Parsing SWF file; corrupt? (invalid bitmap fill)");
            return 0;
        }
        read_fill_matrices(s, fill, morph);
        return 1;
    }
    default:
        lumo_decode_error(ctx, "Parsing SWF file; corrupt? (unknown fill style %d)", (int32_t)type);
        return 0;
    }
}

FillStyleArray *lumo_swf_read_fill_styles(SwfDecodeContext *ctx, int32_t style_version, int32_t morph) {
    Lumo *player = ctx->player;
    int32_t count = read_style_count(ctx);
    if (count < 0) return nullptr;
    size_t size = sizeof(FillStyleArray) + (size_t)count * sizeof(FillStyle);
    FillStyleArray *array =
        (FillStyleArray *)lumo_arena_alloc_tagged(player, player, size, LUMO_MEM_DICT_SHAPE_FILLSTYLES);
    memset(array, 0, size);
    array->count = count;
    FillStyle *fills = lumo_fill_styles(array);
    for (int32_t i = 0; i < count; i++)
        if (!read_fill_style(ctx, &fills[i], style_version, morph)) return nullptr;
    return array;
}

LineStyleArray *lumo_swf_read_line_styles(SwfDecodeContext *ctx, int32_t style_version, int32_t morph) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    int32_t count = read_style_count(ctx);
    if (count < 0) return nullptr;
    size_t size = sizeof(LineStyleArray) + (size_t)count * sizeof(LineStyle);
    LineStyleArray *array =
        (LineStyleArray *)lumo_arena_alloc_tagged(player, player, size, LUMO_MEM_DICT_SHAPE_LINESTYLES);
    memset(array, 0, size);
    array->count = count;
    LineStyle *lines = lumo_line_styles(array);
    for (int32_t i = 0; i < count; i++) {
        LineStyle *line = &lines[i];
        line->width = (float)lumo_swf_read_u16(s) / 20.0f;
        if (morph) line->end_width = (float)lumo_swf_read_u16(s) / 20.0f;
        if (style_version < 4) {
            line->fill.type = LUMO_FILL_SOLID;
            read_color(s, line->fill.colors[0], style_version >= 3);
            if (morph) lumo_swf_read_rgba(s, line->fill.colors[1]);
            continue;
        }
        line->start_cap = (uint8_t)lumo_swf_read_bits(s, 2);
        line->join = (uint8_t)lumo_swf_read_bits(s, 2);
        uint32_t has_fill = lumo_swf_read_bits(s, 1);
        uint32_t flags = 0;
        if (lumo_swf_read_bits(s, 1)) flags |= LUMO_LINE_NO_HSCALE;
        if (lumo_swf_read_bits(s, 1)) flags |= LUMO_LINE_NO_VSCALE;
        if (lumo_swf_read_bits(s, 1)) flags |= LUMO_LINE_PIXEL_HINTING;
        lumo_swf_read_bits(s, 5);
        if (lumo_swf_read_bits(s, 1)) flags |= LUMO_LINE_NO_CLOSE;
        line->end_cap = (uint8_t)lumo_swf_read_bits(s, 2);
        line->flags = (uint8_t)flags;
        lumo_swf_align(s);
        if (line->join == LUMO_JOIN_MITER) line->miter_limit = (float)lumo_swf_read_u16(s) / 256.0f;
        if (!has_fill) {
            line->fill.type = LUMO_FILL_SOLID;
            lumo_swf_read_rgba(s, line->fill.colors[0]);
            if (morph) lumo_swf_read_rgba(s, line->fill.colors[1]);
        } else if (!read_fill_style(ctx, &line->fill, style_version, morph)) {
            return nullptr;
        }
    }
    return array;
}

// ---- outlines ----

enum { PATH_STACK = 4, VERTEX_STACK = 16, MAX_OUTLINES = 0xFFFF };

// The outline being read: finished runs and the vertices of the run being built, each in a temporary
// that starts on the stack.
typedef struct OutlineBuilder {
    SwfDecodeContext *ctx;
    ShapeOutline *paths;
    int32_t path_count;
    int32_t path_capacity;       // negative while the stack array is in use
    PathVertex *vertices;
    int32_t vertex_count;
    int32_t vertex_capacity;
    FillStyleArray *fill_styles; // arrays of the run being built
    LineStyleArray *line_styles;
    uint32_t vertex_category;
    uint8_t has_curves;
    uint8_t check_indices;       // clear style indices beyond the run's arrays
    uint8_t full;                // the outline count has reached its limit (reported)
    uint8_t grow_failed;         // a temporary could not grow (the stream's out-of-memory flag is set)
    ShapeOutline path_stack[PATH_STACK];
    PathVertex vertex_stack[VERTEX_STACK];
} OutlineBuilder;

static void builder_init(OutlineBuilder *b, SwfDecodeContext *ctx, uint32_t vertex_category, int32_t check) {
    memset(b, 0, sizeof *b);
    b->ctx = ctx;
    b->paths = b->path_stack;
    b->path_capacity = -PATH_STACK;
    b->vertices = b->vertex_stack;
    b->vertex_capacity = -VERTEX_STACK;
    b->vertex_category = vertex_category;
    b->check_indices = (uint8_t)check;
}

// Back to the empty stack arrays (a heap block in use has been freed or handed on).
static void vertices_on_stack(OutlineBuilder *b) {
    b->vertices = b->vertex_stack;
    b->vertex_capacity = -VERTEX_STACK;
    b->vertex_count = 0;
}

static void paths_on_stack(OutlineBuilder *b) {
    b->paths = b->path_stack;
    b->path_capacity = -PATH_STACK;
    b->path_count = 0;
}

static void builder_reset_vertices(OutlineBuilder *b) {
    if (b->vertex_capacity > 0) lumo_transient_free(b->ctx->player, b->vertices);
    vertices_on_stack(b);
}

static void builder_free(OutlineBuilder *b) {
    builder_reset_vertices(b);
    if (b->path_capacity > 0) lumo_transient_free(b->ctx->player, b->paths);
    paths_on_stack(b);
}

static void add_vertex(OutlineBuilder *b, uint32_t type, int64_t x, int64_t y, int64_t cx, int64_t cy,
                       const uint16_t index[3], float scale) {
    int32_t capacity = b->vertex_capacity < 0 ? -b->vertex_capacity : b->vertex_capacity;
    if (b->vertex_count == capacity) {
        void *array = b->vertices;
        if (!lumo_swf_grow_array(b->ctx->stream, &array, sizeof(PathVertex), b->vertex_count, &b->vertex_capacity)) {
            // The vertices gathered are gone with the failed block; the decode fails after the tag.
            b->ctx->stream->out_of_memory = 1;
            b->grow_failed = 1;
            vertices_on_stack(b);
            return;
        }
        b->vertices = (PathVertex *)array;
    }
    PathVertex *v = &b->vertices[b->vertex_count++];
    v->x = (float)x * scale;
    v->y = (float)y * scale;
    v->cx = (float)cx * scale;
    v->cy = (float)cy * scale;
    v->type = (uint8_t)type;
    v->reserved = 0;
    v->fill0 = index[0];
    v->fill1 = index[1];
    v->line = index[2];
}

// Moves the vertices of the run being built into the arena and appends the run.
static void finish_path(OutlineBuilder *b) {
    SwfDecodeContext *ctx = b->ctx;
    if (b->vertex_count == 0) return;
    if (b->path_count >= MAX_OUTLINES) {
        if (!b->full) lumo_decode_error(ctx, k_invalid_vector_data);
        b->full = 1;
        builder_reset_vertices(b);
        return;
    }
    int32_t capacity = b->path_capacity < 0 ? -b->path_capacity : b->path_capacity;
    if (b->path_count == capacity) {
        void *array = b->paths;
        if (!lumo_swf_grow_array(ctx->stream, &array, sizeof(ShapeOutline), b->path_count, &b->path_capacity)) {
            ctx->stream->out_of_memory = 1;
            b->grow_failed = 1;
            paths_on_stack(b);
            builder_reset_vertices(b);
            return;
        }
        b->paths = (ShapeOutline *)array;
    }
    int32_t count = b->vertex_count;
    PathVertex *vertices = (PathVertex *)lumo_swf_finish_array(ctx->stream, b->vertices, sizeof(PathVertex), count,
                                                               b->vertex_capacity, b->vertex_category);
    vertices_on_stack(b);

    // Style indices point into the run's own arrays; one beyond them would address no style.
    if (b->check_indices) {
        uint32_t fills = (uint32_t)lumo_fill_style_count(b->fill_styles);
        uint32_t lines = (uint32_t)lumo_line_style_count(b->line_styles);
        for (int32_t i = 0; i < count; i++) {
            PathVertex *v = &vertices[i];
            if (v->fill0 > fills) v->fill0 = 0;
            if (v->fill1 > fills) v->fill1 = 0;
            if (v->line > lines) v->line = 0;
        }
    }
    ShapeOutline *path = &b->paths[b->path_count++];
    memset(path, 0, sizeof *path);
    path->vertices = vertices;
    path->vertex_count = count;
    path->fill_styles = b->fill_styles;
    path->line_styles = b->line_styles;
    uint8_t no_line = 1;
    for (int32_t i = 0; i < count; i++)
        if (vertices[i].line != 0) {
            no_line = 0;
            break;
        }
    path->no_line = no_line;
    b->fill_styles = nullptr;
    b->line_styles = nullptr;
}

static inline void box_add(float box[4], float x, float y) {
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
}

// Bounds of each run over every vertex and control point, and per fill style the boxes of the edges
// that border it (edges with the same fill on both sides border nothing).
static void compute_bounds(Lumo *player, ShapeOutline *paths, int32_t count, int32_t per_fill) {
    for (int32_t p = 0; p < count; p++) {
        ShapeOutline *path = &paths[p];
        const PathVertex *v = path->vertices;
        path->bounds[0] = path->bounds[2] = v[0].x;
        path->bounds[1] = path->bounds[3] = v[0].y;
        for (int32_t i = 0; i < path->vertex_count; i++) {
            box_add(path->bounds, v[i].x, v[i].y);
            if (v[i].type == LUMO_PATH_CURVE) box_add(path->bounds, v[i].cx, v[i].cy);
        }
        int32_t fills = lumo_fill_style_count(path->fill_styles);
        if (!per_fill || path->fill_styles == nullptr || fills == 0) continue;
        float(*boxes)[4] = (float(*)[4])lumo_arena_alloc_tagged(player, player, (size_t)fills * sizeof(float[4]),
                                                                LUMO_MEM_DICT_SHAPE_BBOXES);
        for (int32_t f = 0; f < fills; f++) {
            boxes[f][0] = boxes[f][1] = 1e15f;
            boxes[f][2] = boxes[f][3] = -1e15f;
        }
        for (int32_t i = 1; i < path->vertex_count; i++) {
            if (v[i].type == LUMO_PATH_MOVE || v[i].fill0 == v[i].fill1) continue;
            float segment[4] = {v[i - 1].x, v[i - 1].y, v[i - 1].x, v[i - 1].y};
            box_add(segment, v[i].x, v[i].y);
            if (v[i].type == LUMO_PATH_CURVE) box_add(segment, v[i].cx, v[i].cy);
            uint32_t sides[2] = {v[i].fill0, v[i].fill1};
            for (int32_t k = 0; k < 2; k++) {
                uint32_t index = sides[k];
                if (index == 0 || index > (uint32_t)fills) continue;
                box_add(boxes[index - 1], segment[0], segment[1]);
                box_add(boxes[index - 1], segment[2], segment[3]);
            }
        }
        path->fill_bounds = boxes;
    }
}

// Copies the runs into the arena (null for none).
static ShapeOutline *builder_take_paths(OutlineBuilder *b, uint32_t category, int32_t *out_count) {
    int32_t count = b->path_count;
    ShapeOutline *paths = (ShapeOutline *)lumo_swf_finish_array(b->ctx->stream, b->paths, sizeof(ShapeOutline), count,
                                                                b->path_capacity, category);
    paths_on_stack(b);
    *out_count = count;
    return paths;
}

// Ends the outline: the last run, the alignment after the records, and the runs copied into the arena
// with their bounds (per fill style too when asked).
static ShapeOutline *builder_finish(OutlineBuilder *b, uint32_t category, int32_t per_fill, int32_t *out_count) {
    finish_path(b);
    lumo_swf_align(b->ctx->stream);
    ShapeOutline *paths = builder_take_paths(b, category, out_count);
    builder_free(b);
    compute_bounds(b->ctx->player, paths, *out_count, per_fill);
    return paths;
}

// Style-change flags.
enum { STATE_MOVE_TO = 1, STATE_FILL0 = 2, STATE_FILL1 = 4, STATE_LINE = 8, STATE_NEW_STYLES = 16 };

// Current position in twips; 64-bit so that long runs of deltas cannot overflow.
typedef struct Pen {
    int64_t x, y;
} Pen;

// One edge record after its 6-bit head; a run starts with an implicit move at the current position.
static void read_edge(OutlineBuilder *b, uint32_t head, Pen *pen, const uint16_t index[3], float scale) {
    SwfStream *s = b->ctx->stream;
    uint32_t bits = (head & 15) + 2;
    if (b->vertex_count == 0) add_vertex(b, LUMO_PATH_MOVE, pen->x, pen->y, 0, 0, index, scale);
    if ((head & 0x10) == 0) {
        int64_t cx = pen->x + lumo_swf_read_sbits(s, bits);
        int64_t cy = pen->y + lumo_swf_read_sbits(s, bits);
        pen->x = cx + lumo_swf_read_sbits(s, bits);
        pen->y = cy + lumo_swf_read_sbits(s, bits);
        add_vertex(b, LUMO_PATH_CURVE, pen->x, pen->y, cx, cy, index, scale);
        b->has_curves = 1;
        return;
    }
    if (lumo_swf_read_bits(s, 1)) {
        pen->x += lumo_swf_read_sbits(s, bits);
        pen->y += lumo_swf_read_sbits(s, bits);
    } else if (lumo_swf_read_bits(s, 1)) {
        pen->y += lumo_swf_read_sbits(s, bits);
    } else {
        pen->x += lumo_swf_read_sbits(s, bits);
    }
    add_vertex(b, LUMO_PATH_LINE, pen->x, pen->y, 0, 0, index, scale);
}

enum { RECORD_EDGE = 32 };

// One shape record: an edge goes into the run being built; a style change's move is added as a vertex
// (ending the run before it when split_on_move). Returns the style-change flags (0 for the end record,
// which data that has run out reads as) or RECORD_EDGE.
static uint32_t read_record(OutlineBuilder *b, Pen *pen, const uint16_t index[3], float scale,
                            int32_t split_on_move) {
    SwfStream *s = b->ctx->stream;
    uint32_t head = lumo_swf_read_bits(s, 6);
    if (head & 0x20) {
        read_edge(b, head, pen, index, scale);
        return RECORD_EDGE;
    }
    uint32_t flags = head & 31;
    if (flags & STATE_MOVE_TO) {
        uint32_t bits = lumo_swf_read_bits(s, 5);
        pen->x = lumo_swf_read_sbits(s, bits);
        pen->y = lumo_swf_read_sbits(s, bits);
        if (split_on_move) finish_path(b);
        add_vertex(b, LUMO_PATH_MOVE, pen->x, pen->y, 0, 0, index, scale);
    }
    return flags;
}

void lumo_swf_read_shape(SwfDecodeContext *ctx, ShapeInfo *info, int32_t style_version, int32_t with_styles,
                         int32_t morph, float scale) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    info->mesh_cache = nullptr;
    info->outline_count = 0;
    info->has_curves = 0;
    info->owner_indirect = 0;
    info->owner = player;
    info->outlines = nullptr;

    OutlineBuilder b;
    builder_init(&b, ctx, with_styles ? LUMO_MEM_DICT_SHAPE_OUTLINE : LUMO_MEM_DICT_FONT_OUTLINE, with_styles);
    if (with_styles) {
        b.fill_styles = lumo_swf_read_fill_styles(ctx, style_version, morph);
        if (lumo_decode_failed(ctx)) return;
        b.line_styles = lumo_swf_read_line_styles(ctx, style_version, morph);
        if (lumo_decode_failed(ctx)) return;
    }
    uint32_t fill_bits = lumo_swf_read_bits(s, 4);
    uint32_t line_bits = lumo_swf_read_bits(s, 4);
    Pen pen = {0, 0};
    // Stored order: first and second fill index, line index.
    uint16_t index[3] = {0, 0, 0};
    // Glyphs and morph start edges store FillStyle1 first.
    int32_t swap = morph || !with_styles;

    for (;;) {
        uint32_t flags = read_record(&b, &pen, index, scale, 0);
        if (flags == RECORD_EDGE) {
            if (b.grow_failed) break;
            continue;
        }
        if (flags == 0) break;
        if (flags & STATE_FILL0) index[swap ? 1 : 0] = (uint16_t)lumo_swf_read_bits(s, fill_bits);
        if (flags & STATE_FILL1) index[swap ? 0 : 1] = (uint16_t)lumo_swf_read_bits(s, fill_bits);
        if (flags & STATE_LINE) index[2] = (uint16_t)lumo_swf_read_bits(s, line_bits);
        if (flags & STATE_NEW_STYLES) {
            if (!with_styles) {
                lumo_decode_error(ctx, k_invalid_vector_data);
                builder_free(&b);
                return;
            }
            finish_path(&b);
            lumo_swf_align(s);
            b.fill_styles = lumo_swf_read_fill_styles(ctx, style_version, morph);
            if (!lumo_decode_failed(ctx)) b.line_styles = lumo_swf_read_line_styles(ctx, style_version, morph);
            if (lumo_decode_failed(ctx)) break;
            fill_bits = lumo_swf_read_bits(s, 4);
            line_bits = lumo_swf_read_bits(s, 4);
        }
        if (b.full || b.grow_failed) break;
    }
    int32_t count = 0;
    ShapeOutline *paths =
        builder_finish(&b, with_styles ? LUMO_MEM_DICT_SHAPE_INFO : LUMO_MEM_DICT_FONT_GLYPH, with_styles, &count);
    info->outline_count = (uint16_t)count;
    info->has_curves = b.has_curves;
    info->outlines = paths;
}

int32_t lumo_shape_info_bounds(const ShapeInfo *info, float out[4]) {
    if (info == nullptr || info->outline_count == 0) return 0;
    float box[4];
    memcpy(box, info->outlines[0].bounds, sizeof box);
    for (uint32_t i = 1; i < info->outline_count; i++) {
        box_add(box, info->outlines[i].bounds[0], info->outlines[i].bounds[1]);
        box_add(box, info->outlines[i].bounds[2], info->outlines[i].bounds[3]);
    }
    memcpy(out, box, sizeof box);
    return 1;
}

// How far an outline's strokes reach past its points, in the shape's units.
static float line_reach(const ShapeOutline *outline) {
    float reach = 0.0f;
    const LineStyle *lines = lumo_line_styles(outline->line_styles);
    for (int32_t i = 0; i < lumo_line_style_count(outline->line_styles); i++) {
        const LineStyle *l = &lines[i];
        float r = LUMO_MAX(l->width, l->end_width) * 0.5f;
        if (l->join == LUMO_JOIN_MITER) r *= LUMO_MAX(l->miter_limit, 1.0f);
        if (l->start_cap == LUMO_CAP_SQUARE || l->end_cap == LUMO_CAP_SQUARE) r *= 1.4142136f;
        if (r > reach) reach = r;
    }
    return reach;
}

// The largest overhang of the outlines past box b.
static float outlines_overhang(const float *b, const ShapeOutline *outlines, uint32_t count) {
    float most = 0.0f;
    for (uint32_t i = 0; i < count; i++) {
        const ShapeOutline *o = &outlines[i];
        if (o->vertex_count <= 0) continue;
        float reach = line_reach(o);
        const float past[4] = {b[0] - o->bounds[0], b[1] - o->bounds[1], o->bounds[2] - b[2], o->bounds[3] - b[3]};
        for (int32_t k = 0; k < 4; k++) most = LUMO_MAX(most, past[k] + reach);
    }
    return most;
}

void lumo_shape_note_overhang(ShapeDef *shape) {
    // A morph's bounds are its start bounds, while its meshes go as far as its end outlines.
    float most = outlines_overhang(shape->bounds, shape->info.outlines, shape->info.outline_count);
    if (shape->head.kind == LUMO_KIND_MORPH_SHAPE && shape->end_outlines != nullptr)
        most = LUMO_MAX(most, outlines_overhang(shape->bounds, shape->end_outlines, shape->end_outline_count));
    // Less than a fifth of a twip is rounding; NaN, or beyond any drawing, is none.
    shape->overhang = most > 0.01f && most < 1e30f ? most : 0.0f;
}

// ---- morph shapes ----

// The end edges: a SHAPE without style arrays in which every move starts a new run.
static void read_morph_end_edges(SwfDecodeContext *ctx, ShapeDef *shape, float scale) {
    SwfStream *s = ctx->stream;
    OutlineBuilder b;
    builder_init(&b, ctx, LUMO_MEM_DICT_SHAPE_OUTLINE, 0);
    uint32_t fill_bits = lumo_swf_read_bits(s, 4);
    uint32_t line_bits = lumo_swf_read_bits(s, 4);
    Pen pen = {0, 0};
    uint16_t index[3] = {0, 0, 0};
    for (;;) {
        uint32_t flags = read_record(&b, &pen, index, scale, 1);
        if (flags == RECORD_EDGE) {
            if (b.grow_failed) break;
            continue;
        }
        if (flags == 0) break;
        if (flags & STATE_FILL0) index[0] = (uint16_t)lumo_swf_read_bits(s, fill_bits);
        if (flags & STATE_FILL1) index[1] = (uint16_t)lumo_swf_read_bits(s, fill_bits);
        if (flags & STATE_LINE) index[2] = (uint16_t)lumo_swf_read_bits(s, line_bits);
        if (flags & STATE_NEW_STYLES) {
            lumo_decode_error(ctx, k_invalid_vector_data);
            break;
        }
        if (b.full || b.grow_failed) break;
    }
    int32_t count = 0;
    ShapeOutline *paths = builder_finish(&b, LUMO_MEM_DICT_SHAPE_INFO, 0, &count);
    shape->end_outline_count = (uint16_t)count;
    shape->end_has_curves = b.has_curves;
    shape->end_outlines = paths;
}

// Walks the vertices of a run list in order, skipping moves, remembering the point before each.
typedef struct VertexCursor {
    ShapeOutline *paths;
    int32_t path_count;
    int32_t path;
    int32_t vertex;
} VertexCursor;

static PathVertex *cursor_peek(VertexCursor *c) {
    while (c->path < c->path_count && c->vertex >= c->paths[c->path].vertex_count) {
        c->path++;
        c->vertex = 0;
    }
    return c->path < c->path_count ? &c->paths[c->path].vertices[c->vertex] : nullptr;
}

// The next drawing vertex (moves passed over), or null at the end; *previous is the point before it.
static PathVertex *cursor_next_edge(VertexCursor *c, PathVertex **previous) {
    for (;;) {
        PathVertex *v = cursor_peek(c);
        if (v == nullptr) return nullptr;
        int32_t at = c->vertex++;
        if (v->type == LUMO_PATH_MOVE) continue;
        *previous = at > 0 ? &c->paths[c->path].vertices[at - 1] : v;
        return v;
    }
}

static void make_midpoint_curve(PathVertex *v, const PathVertex *previous) {
    v->type = LUMO_PATH_CURVE;
    v->cx = (previous->x + v->x) * 0.5f;
    v->cy = (previous->y + v->y) * 0.5f;
}

// Pairs each start edge with the next end edge; a line facing a curve becomes a curve through the
// midpoint of its end points, so that both sides interpolate control points.
static void pair_morph_edges(SwfDecodeContext *ctx, ShapeDef *shape) {
    VertexCursor start = {shape->info.outlines, shape->info.outline_count, 0, 0};
    VertexCursor end = {shape->end_outlines, shape->end_outline_count, 0, 0};
    for (;;) {
        PathVertex *start_previous = nullptr, *end_previous = nullptr;
        PathVertex *a = cursor_next_edge(&start, &start_previous);
        if (a == nullptr) break;
        PathVertex *e = cursor_next_edge(&end, &end_previous);
        if (e == nullptr) {
            lumo_decode_error(ctx, k_invalid_vector_data);
            return;
        }
        if (a->type == LUMO_PATH_LINE && e->type == LUMO_PATH_CURVE) {
            make_midpoint_curve(a, start_previous);
            shape->info.has_curves = 1;
        } else if (a->type == LUMO_PATH_CURVE && e->type == LUMO_PATH_LINE) {
            make_midpoint_curve(e, end_previous);
            shape->end_has_curves = 1;
        }
    }
    // Whole end runs after the last pair are passed over; edges left in the current run are not.
    PathVertex *rest = cursor_peek(&end);
    if (rest != nullptr && rest->type == LUMO_PATH_MOVE) return;
    if (rest != nullptr) lumo_decode_error(ctx, k_invalid_vector_data);
}

// A definition entered at once leaves the dictionary again when the decode has failed by its end.
static void drop_if_failed(SwfDecodeContext *ctx, ShapeDef *shape) {
    Lumo *player = ctx->player;
    if (!lumo_decode_stopped(ctx)) return;
    uint32_t id = shape->head.id;
    if (id < player->dictionary_size && player->dictionary[id] == &shape->head) player->dictionary[id] = nullptr;
}

void lumo_parse_define_shape(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    uint32_t id = lumo_swf_read_u16(s);
    ShapeDef *shape = (ShapeDef *)lumo_decode_new_definition(ctx, sizeof(ShapeDef), LUMO_MEM_DICT_SHAPE,
                                                             LUMO_KIND_SHAPE, id);
    lumo_decode_enter_definition(ctx, &shape->head);
    lumo_swf_read_rect_pixels(s, shape->bounds);
    lumo_swf_align(s);
    if (version == 4) {
        int32_t edge_bounds[4];
        lumo_swf_read_rect(s, edge_bounds);
        lumo_swf_align(s);
        lumo_swf_read_u8(s);  // reserved bits and the three stroke and winding flags
    }
    lumo_swf_read_shape(ctx, &shape->info, version, 1, 0, k_twips_to_pixels);
    lumo_shape_note_overhang(shape);
    drop_if_failed(ctx, shape);
}

void lumo_parse_define_morph_shape(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    // DefineMorphShape is read within its tag (the tag loop sets the same limit).
    int64_t saved_limit = s->limit;
    if (version == 1) s->limit = ctx->tag_end;
    uint32_t id = lumo_swf_read_u16(s);
    ShapeDef *shape = (ShapeDef *)lumo_decode_new_definition(ctx, sizeof(ShapeDef), LUMO_MEM_DICT_SHAPE,
                                                             LUMO_KIND_MORPH_SHAPE, id);
    lumo_decode_enter_definition(ctx, &shape->head);
    lumo_swf_read_rect_pixels(s, shape->bounds);
    lumo_swf_align(s);
    lumo_swf_read_rect_pixels(s, shape->end_bounds);
    lumo_swf_align(s);
    for (int32_t i = 0; i < 2; i++) {
        shape->union_bounds[i] = LUMO_MIN(shape->bounds[i], shape->end_bounds[i]);
        shape->union_bounds[i + 2] = LUMO_MAX(shape->bounds[i + 2], shape->end_bounds[i + 2]);
    }
    if (version == 2) {
        int32_t edge_bounds[4];
        lumo_swf_read_rect(s, edge_bounds);
        lumo_swf_align(s);
        lumo_swf_read_rect(s, edge_bounds);
        lumo_swf_align(s);
        lumo_swf_read_u8(s);  // reserved bits and the two stroke flags
    }
    lumo_swf_read_u32(s);  // offset of the end edges: they follow the start edges
    int32_t style_version = version == 2 ? 4 : 3;
    lumo_swf_read_shape(ctx, &shape->info, style_version, 1, 1, k_twips_to_pixels);
    // Out of memory leaves the edges cut short: pairing them would report a corrupt file.
    if (!lumo_decode_stopped(ctx)) read_morph_end_edges(ctx, shape, k_twips_to_pixels);
    if (!lumo_decode_stopped(ctx)) pair_morph_edges(ctx, shape);
    lumo_shape_note_overhang(shape);
    drop_if_failed(ctx, shape);
    s->limit = saved_limit;
}
