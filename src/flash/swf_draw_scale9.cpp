// Scale-9 grid drawing: an object whose four corner regions outside its grid keep their size, whose edge
// regions stretch in one direction and whose middle stretches in both. The object's scale becomes a
// piecewise-linear mapping per axis; its shapes (fills, fringes and strokes) map every point through it,
// while text, movie clips and buttons inside are drawn with the plain matrix.
#include <math.h>

#include "lumo_player.h"
#include "swf_draw.h"

// One axis of the mapping. scale and translation are the object's own on this axis; b0, b1 its bounds;
// g0, g1 its grid; o0, o1 the bounds under its matrix. A grid without width, or a narrow object whose
// corners meet nothing to share (c of 0), leaves the axis unsliced: every region maps as the object's
// own matrix does.
static void setup_axis(float scale, float translation, float b0, float b1, float g0, float g1, float o0, float o1,
                       float *left, float *middle, float *right, float *middle_scale, float *outer_scale) {
    float m = (b1 - b0) * (scale - 1.0f) / (g1 - g0) + 1.0f;
    if (g1 - g0 != 0.0f && isfinite(m)) {
        float o = (scale - 1.0f) * b0 - (m - 1.0f) * g0 + translation;
        if (m >= 0.0f) {
            *middle_scale = m;
            *outer_scale = 1.0f;
            *middle = o;
            *left = g0 * m + o - g0;
            *right = g1 * m + o - g1;
            return;
        }
        float c = (b1 - g1) + (g0 - b0);
        float s = (o1 - o0) / c;
        float mid = o0 + (o1 - o0) * (g0 - b0) / c;
        if (c != 0.0f && isfinite(s) && isfinite(mid)) {
            *middle_scale = 0.0f;
            *outer_scale = s;
            *middle = mid;
            *left = mid - s * g0;
            *right = mid - s * g1;
            return;
        }
    }
    *middle_scale = scale;
    *outer_scale = scale;
    *middle = translation;
    *left = translation;
    *right = translation;
}

int32_t lumo_scale9_setup(Lumo *player, const float *parent, const float *local, const float *grid, DisplayNode *node,
                          float *out_box) {
    float b[4];
    if (!lumo_get_bounds(player, b, node) || b[0] > b[2]) return 0;
    LumoDrawState *draw = &player->draw;
    Scale9State *s9 = &draw->s9;
    memcpy(draw->scale9_matrix, local, sizeof draw->scale9_matrix);
    float a = local[0], d = local[3], tx = local[4], ty = local[5];
    out_box[0] = a * b[0] + tx;
    out_box[1] = d * b[1] + ty;
    out_box[2] = a * b[2] + tx;
    out_box[3] = d * b[3] + ty;
    setup_axis(a, tx, b[0], b[2], grid[0], grid[2], out_box[0], out_box[2], &s9->left_x, &s9->middle_x, &s9->right_x,
               &s9->scale_x, &s9->outer_x);
    setup_axis(d, ty, b[1], b[3], grid[1], grid[3], out_box[1], out_box[3], &s9->top_y, &s9->middle_y, &s9->bottom_y,
               &s9->scale_y, &s9->outer_y);
    memcpy(s9->grid, grid, sizeof s9->grid);
    s9->ready = 0;
    memcpy(s9->parent, parent, sizeof s9->parent);
    return lumo_invert_matrix(s9->parent_inverse, parent);
}

int32_t lumo_draw_scale9(Lumo *player, const float *parent, const float *local, const float *grid, DisplayNode *node,
                         const Cxform *cxform, float *bounds, float draw_depth) {
    LumoDrawState *draw = &player->draw;
    // A scale-9 object inside another one sets the mapping up anew; the outer one's comes back after it,
    // for the siblings still to be drawn.
    Scale9State saved;
    float saved_outer[6];
    memcpy(&saved, &draw->s9, sizeof saved);
    memcpy(saved_outer, draw->scale9_matrix, sizeof saved_outer);
    int32_t result;
    if (lumo_scale9_setup(player, parent, local, grid, node, bounds)) {
        draw->scale9 = 1;
        lumo_draw_children(player, parent, node, cxform, bounds, draw_depth);
        draw->scale9 = 0;
        result = 1;
    } else {
        float world[6];
        lumo_matrix_concat(world, parent, local);
        result = lumo_draw_children(player, world, node, cxform, bounds, draw_depth);
    }
    memcpy(&draw->s9, &saved, sizeof saved);
    memcpy(draw->scale9_matrix, saved_outer, sizeof saved_outer);
    return result;
}

int32_t lumo_scale9_begin(Lumo *player, const float *world) {
    Scale9State *s9 = &player->draw.s9;
    float inverse[6];
    if (!lumo_invert_matrix(inverse, world)) {
        s9->ready = 0;
        return 0;
    }
    s9->ready = 1;
    s9->object_matrix = world;
    lumo_matrix_concat(s9->object_to_grid, s9->parent_inverse, world);
    lumo_matrix_concat(s9->grid_to_object, inverse, s9->parent);
    return 1;
}

int32_t lumo_scale9_begin_object(Lumo *player) {
    const float *world = player->draw.s9.object_matrix;
    return world != nullptr ? lumo_scale9_begin(player, world) : 0;
}

int32_t lumo_scale9_begin_parts(Lumo *player, const float *matrix, const float *translation) {
    Scale9State *s9 = &player->draw.s9;
    const float world[6] = {matrix[0], matrix[1], matrix[2], matrix[3], translation[0], translation[1]};
    float inverse[6];
    if (!lumo_invert_matrix(inverse, world)) {
        s9->ready = 0;
        return 0;
    }
    s9->ready = 1;
    lumo_matrix_concat(s9->object_to_grid, s9->parent_inverse, world);
    return 1;
}

int32_t lumo_scale9_mapping_ready(const Lumo *player) { return player->draw.scale9 && player->draw.s9.ready; }

const float *lumo_scale9_key(const Lumo *player) { return &player->draw.s9.left_x; }

// One axis of a point: before the grid (or not a number), inside it, after it.
static float map_axis(float g, float g0, float g1, float outer, float before, float middle_scale, float middle,
                      float after, int32_t *region) {
    if (!(g >= g0)) {
        *region = -2;
        return g * outer + before;
    }
    if (g > g1) {
        *region = 2;
        return g * outer + after;
    }
    *region = 0;
    return g * middle_scale + middle;
}

void lumo_scale9_map_point(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y, float x,
                           float y) {
    const Scale9State *s9 = &player->draw.s9;
    float gx, gy;
    lumo_transform_point(&gx, &gy, s9->object_to_grid, x, y);
    *out_x = map_axis(gx, s9->grid[0], s9->grid[2], s9->outer_x, s9->left_x, s9->scale_x, s9->middle_x, s9->right_x,
                      region_x);
    *out_y = map_axis(gy, s9->grid[1], s9->grid[3], s9->outer_y, s9->top_y, s9->scale_y, s9->middle_y, s9->bottom_y,
                      region_y);
}

void lumo_scale9_map_point_world(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y,
                                 float x, float y) {
    float px, py;
    lumo_scale9_map_point(player, &px, &py, region_x, region_y, x, y);
    lumo_transform_point(out_x, out_y, player->draw.s9.parent, px, py);
}

void lumo_scale9_map_point_local(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y,
                                 float x, float y) {
    float px, py;
    lumo_scale9_map_point(player, &px, &py, region_x, region_y, x, y);
    lumo_transform_point(out_x, out_y, player->draw.s9.grid_to_object, px, py);
}
