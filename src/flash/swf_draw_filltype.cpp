// Fill styles: the render state of a solid, gradient or bitmap fill. Until the textures land every fill
// is set up as its solid colour (a gradient or bitmap fill as opaque white).
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_shape.h"

void lumo_setup_fill_style(Lumo *player, PixaRenderState *state, const FillStyle *fill, float ratio,
                           const Cxform *cxform, const float *fill_box, const float *mesh_box, const float *matrix) {
    (void)fill_box;
    (void)mesh_box;
    (void)matrix;
    lumo_renderstate_reset(player, state);
    uint8_t color[4] = {255, 255, 255, 255};
    if (fill->type == LUMO_FILL_SOLID) {
        for (int32_t i = 0; i < 4; i++) {
            float start = fill->colors[0][i], end = fill->colors[1][i];
            color[i] = ratio > 0.0f ? (uint8_t)(start + (end - start) * ratio + 0.5f) : fill->colors[0][i];
        }
    }
    lumo_renderstate_set_color_cxform(state, color[0], color[1], color[2], color[3], cxform);
    if (cxform != nullptr && cxform->has_add) state->color_offsets = cxform->add;
    state->blend_kind = state->color[3] < 1.0f || state->color_offsets != nullptr ? PIXA_BLEND_ALPHA : PIXA_BLEND_REPLACE;
}
