// Faux-3D projection and stage rotation: the 4x4 routines, the perspective projection behind the transform
// handed to the host for objects drawn in 3D, the faux-3D stage (children with a draw depth scaled about
// the stage's point nearest to the eye) and the root matrix of a turned stage.
//
// Two conventions meet here: the player's 3D matrix and a Matrix3D act on column vectors (translation in
// column 3, a child's matrix on the right of its parent's); the projection acts on row vectors
// (translation in row 3). The transform sent to the host is built from the transposed 3D matrix.
#include <math.h>

#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"

void lumo_draw_init_player(Lumo *player) {
    Faux3DState *f = &player->draw.faux3d;
    f->field_of_view = 55.0f;
    f->center[0] = (float)player->properties.stage_width * 0.5f;
    f->center[1] = (float)player->properties.stage_height * 0.5f;
}

void lumo_mat4_transpose(float *out, const float *in) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[4 * r + c] = in[4 * c + r];
}

void lumo_mat4_multiply(float *out, const float *a, const float *b) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
}

// Rows (a, c, 0, tx), (b, d, 0, ty), (0, 0, 1, 0), (0, 0, 0, 1).
void lumo_mat2d_to_mat4(Lumo *player, float *out, const float *m) {
    (void)player;
    const float lifted[16] = {m[0], m[1], 0.0f, m[4], m[2], m[3], 0.0f, m[5],
                              0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    memcpy(out, lifted, sizeof(lifted));
}

// The lift with its rows scaled from display pixels back to stage pixels.
void lumo_mat2d_to_mat4_viewport(Lumo *player, float *out, const float *m) {
    float sx = (float)player->properties.stage_width / (float)LUMO_MAX(player->display_width, 1);
    float sy = (float)player->properties.stage_height / (float)LUMO_MAX(player->display_height, 1);
    lumo_mat2d_to_mat4(player, out, m);
    for (int c = 0; c < 4; c++) {
        out[c] *= sx;
        out[4 + c] *= sy;
    }
}

void lumo_setup_faux3d_projection(Lumo *player) {
    const Faux3DState *state = &player->draw.faux3d;
    int32_t w = LUMO_MAX(player->properties.stage_width, 1), h = LUMO_MAX(player->properties.stage_height, 1);
    // A field of view of 0 or 180 degrees has no finite projection: it is kept just inside.
    float fov = state->field_of_view;
    if (!(fov >= 0.01f)) fov = 0.01f;
    if (fov > 179.99f) fov = 179.99f;
    float cx = state->center[0], cy = state->center[1];
    double t = tan((double)(fov * 0.5f) * 0.01745328888888889);
    float f = (float)((double)(w / 2) / t);
    float W = (float)w, H = (float)h;
    float a[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -cx, -cy, f, 1};
    float k = (1.0f / W) * f * 2.0f;
    for (int r = 0; r < 4; r++) {
        a[4 * r] *= k;
        a[4 * r + 1] *= k * (W / H);
    }
    float b[16] = {1, 0, 0, 0, 0, 1, 0, 0, (1.0f / W) * cx * 2.0f - 1.0f, cy / H * 2.0f - 1.0f, 1, 0, 0, 0, 0, 1};
    lumo_mat4_multiply(player->draw.projection, a, b);
}

void lumo_send_3d_transform(Lumo *player, const float *matrix) {
    if (lumo_pixa->Set3DTransform == nullptr) return;
    float transposed[16], r[16];
    lumo_mat4_transpose(transposed, matrix);
    lumo_mat4_multiply(r, transposed, player->draw.projection);
    memcpy(r + 8, r + 12, 4 * sizeof(float));
    r[1] = -r[1];
    r[5] = -r[5];
    r[9] = -r[9];
    lumo_pixa->Set3DTransform(r);
}

static void cross(float *out, const float *u, const float *v) {
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

static float dot(const float *u, const float *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

void lumo_compute_faux3d_plane(Lumo *player, const float *p0, const float *u, const float *v) {
    Faux3DState *state = &player->draw.faux3d;
    float n[3];
    cross(n, u, v);
    float length2 = dot(n, n);
    // A stage whose corners lie on one line has no plane: the last one stays.
    if (!(length2 > 0.0f) || !isfinite(length2)) return;
    float k = 1.0f / sqrtf(length2);
    for (int i = 0; i < 3; i++) n[i] *= k;
    float uv[3], vp[3], pu[3];
    cross(uv, u, v);
    float d = dot(uv, n);
    cross(vp, v, p0);
    cross(pu, p0, u);
    state->plane_distance = -dot(n, p0);
    state->vanish[0] = dot(vp, n) / d;
    state->vanish[1] = dot(pu, n) / d;
}

void lumo_faux3d_child_matrix(Lumo *player, float *matrix, float base_depth, float draw_depth) {
    const Faux3DState *state = &player->draw.faux3d;
    float s = player->faux3d_value, dist = state->plane_distance;
    float denominator = dist - s * (base_depth + draw_depth);
    float k = (dist - s * base_depth) / denominator;
    if (denominator == 0.0f || !isfinite(k)) return;
    const float scale[6] = {k, 0.0f, 0.0f, k, (1.0f - k) * state->vanish[0] * (float)player->display_width,
                            (1.0f - k) * state->vanish[1] * (float)player->display_height};
    lumo_matrix_concat(matrix, scale, matrix);
}

// The sixteen floats of the node's script Matrix3D (its payload follows the object head).
const float *lumo_node_matrix3d(const DisplayNode *node) {
    if (node->transform_3d == nullptr) return nullptr;
    return (const float *)((const uint8_t *)node->transform_3d + 40);
}

void lumo_set_stage_rotation(Lumo *player, int32_t rotation) {
    float w = (float)(player->frame_rect[2] - player->frame_rect[0]);
    float h = (float)(player->frame_rect[3] - player->frame_rect[1]);
    float hw = w != 0.0f ? h / w : 0.0f;
    float wh = hw != 0.0f ? 1.0f / hw : 0.0f;
    int32_t r = rotation == 0 ? 0 : (rotation == 1 ? 1 : ((rotation & 1) ? 3 : 2));
    switch (r) {
    case 0: LumoPlayerSetRootTransform(player, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f); break;
    case 1: LumoPlayerSetRootTransform(player, 0.0f, wh, -hw, 0.0f, 0.0f, h); break;
    case 2: LumoPlayerSetRootTransform(player, -1.0f, 0.0f, 0.0f, -1.0f, w, h); break;
    default: LumoPlayerSetRootTransform(player, 0.0f, -wh, hw, 0.0f, w, 0.0f); break;
    }
}
