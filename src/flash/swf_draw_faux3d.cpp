// Faux-3D projection and stage rotation: the 4x4 routines, the transform handed to the host for objects
// drawn in 3D, and the faux-3D stage. Until it lands the projection is the identity, objects with a script
// Matrix3D are drawn in 2D and the faux-3D stage scales nothing.
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"

// ---- faux 3-D and stage rotation ----

void lumo_compute_faux3d_plane(Lumo *player, const float *corner, const float *edge0, const float *edge1) {
    (void)player;
    (void)corner;
    (void)edge0;
    (void)edge1;
}

void lumo_set_stage_rotation(Lumo *player, int32_t rotation) {
    (void)player;
    (void)rotation;
}

void lumo_setup_faux3d_projection(Lumo *player) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(player->draw.projection, identity, sizeof identity);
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

// Until the player keeps a stage size apart from its display size, both scales are 1.
void lumo_mat2d_to_mat4_viewport(Lumo *player, float *out, const float *m) { lumo_mat2d_to_mat4(player, out, m); }

void lumo_send_3d_transform(Lumo *player, const float *matrix) {
    if (lumo_pixa->Set3DTransform == nullptr) return;
    // The 3D matrix acts on column vectors, the projection on row vectors: the transposed matrix first.
    float transposed[16], r[16];
    lumo_mat4_transpose(transposed, matrix);
    lumo_mat4_multiply(r, transposed, player->draw.projection);
    memcpy(r + 8, r + 12, 4 * sizeof(float));
    r[1] = -r[1];
    r[5] = -r[5];
    r[9] = -r[9];
    lumo_pixa->Set3DTransform(r);
}

void lumo_faux3d_child_matrix(Lumo *player, float *matrix, float base_depth, float draw_depth) {
    (void)player;
    (void)matrix;
    (void)base_depth;
    (void)draw_depth;
}

// The sixteen floats of the node's script Matrix3D (its payload follows the object head).
const float *lumo_node_matrix3d(const DisplayNode *node) {
    if (node->transform_3d == nullptr || !as3_is_object(*node->transform_3d)) return nullptr;
    return (const float *)((const uint8_t *)as3_to_object(*node->transform_3d) + 40);
}
