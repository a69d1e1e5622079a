// Scale-9 grid drawing: objects whose corners keep their size while the middle stretches. Until it lands
// the scene walk draws such objects unsliced.
#include "lumo_player.h"
#include "swf_draw.h"

int32_t lumo_scale9_setup(Lumo *player, const float *parent, const float *local, const float *grid,
                          DisplayNode *node, float *out_box) {
    (void)player;
    (void)parent;
    (void)local;
    (void)grid;
    (void)node;
    (void)out_box;
    return 0;
}

int32_t lumo_draw_scale9(Lumo *player, const float *parent, const float *local, const float *grid, DisplayNode *node,
                         const Cxform *cxform, float *bounds, float draw_depth) {
    (void)grid;
    float world[6];
    lumo_matrix_concat(world, parent, local);
    return lumo_draw_children(player, world, node, cxform, bounds, draw_depth);
}
