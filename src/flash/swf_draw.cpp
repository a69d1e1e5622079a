// The renderer's frame protocol and scene walk: draw bodies behind the draw exports, render-cache flushes,
// faux-3D projection and stage rotation, the Viewscope display dump, and the warning export of the
// rendering back end (world matrices and bounds are in swf_draw_bounds.cpp).
#include <stdarg.h>

#include "lumo_report.h"
#include "swf_draw.h"

Lumo *lumo_drawing_player;
Lumo *lumo_last_drawn_player;

// ---- frame protocol (the scene walk fills these in) ----

void lumo_player_draw(Lumo *player) { (void)player; }

void lumo_player_draw_tile(Lumo *player, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding,
                           const char *export_name) {
    (void)player;
    (void)x0;
    (void)y0;
    (void)x1;
    (void)y1;
    (void)padding;
    (void)export_name;
}

int32_t lumo_player_draw_tiles_start(Lumo *player, int32_t end_stretch) {
    (void)player;
    (void)end_stretch;
    return 0;
}

void lumo_player_draw_tiles_end(Lumo *player) { (void)player; }

void lumo_flush_render_caches(Lumo *player, int32_t release) {
    (void)player;
    (void)release;
}

LUMO_EXPORT void LumoPixaSendWarning(Lumo *player, const char *format, ...) {
    if (format == nullptr) return;
    if (player == nullptr) player = lumo_last_drawn_player;
    // The back end's format holds plain printf conversions only; the library's own directives (which
    // would read script values) are not expanded here.
    va_list args;
    va_start(args, format);
    lumo_report_printf_v(player, LUMO_WARNING_PIXA, format, args);
    va_end(args);
}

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

void lumo_setup_faux3d_projection(Lumo *player) { (void)player; }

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

// ---- debugging connection ----

void lumo_viewscope_send_display_list(Lumo *player) { (void)player; }
