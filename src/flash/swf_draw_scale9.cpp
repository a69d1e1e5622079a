// Scale-9 grid drawing: objects whose corners keep their size while the middle stretches. Until it lands
// the scene walk draws such objects unsliced, and the point mapping that flattening, the stroke builder
// and the outline drawing consult is never ready (its points pass unchanged).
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

int32_t lumo_scale9_begin_object(Lumo *player) {
    (void)player;
    return 0;
}

int32_t lumo_scale9_begin_parts(Lumo *player, const float *matrix, const float *translation) {
    (void)player;
    (void)matrix;
    (void)translation;
    return 0;
}

int32_t lumo_scale9_mapping_ready(const Lumo *player) {
    (void)player;
    return 0;
}

void lumo_scale9_map_point_local(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y,
                                 float x, float y) {
    (void)player;
    *out_x = x;
    *out_y = y;
    *region_x = *region_y = 0;
}

void lumo_scale9_map_point_world(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y,
                                 float x, float y) {
    (void)player;
    *out_x = x;
    *out_y = y;
    *region_x = *region_y = 0;
}
