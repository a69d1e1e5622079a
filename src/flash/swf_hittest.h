// Hit testing and button states: whether a point lies inside a shape, whether a display object covers it,
// which interactive object is the target of the mouse (masks, clip layers, hit areas, scroll rectangles,
// mouseEnabled and mouseChildren), which button's hit-test state lies under the mouse, and the button
// state machine (up, over, down) driven by that.
//
// Points are display pixels; matrices are the 2x3 matrices of the display tree (a, c, b, d, tx, ty), each
// the world matrix of the node it is given with (its parents' matrices times its own, in display pixels).
// The world-bounds rejects read the bounds that the bounds pass (lumo_fontcache_scan_stage) stored.
#ifndef SWF_HITTEST_H
#define SWF_HITTEST_H

#include "lumo_base.h"

struct DisplayNode;
struct ShapeDef;

// Curves are flattened until their midpoint lies within this squared distance (pixels) of the chord.
#define LUMO_CURVE_HIT_TOLERANCE 1.0f
enum { LUMO_CURVE_HIT_MAX_DEPTH = 16 };

// ---- crossings and shapes ----

// Crossing of the edge (x0, y0)-(x1, y1) with the ray from (px, py) towards smaller x: +1 when the edge
// runs towards greater y, -1 towards smaller y, 0 when it is not crossed. Half-open in y: the edge covers
// [lower y, upper y), so a ray through a vertex counts once; horizontal edges never count.
int32_t lumo_edge_crossing(float x0, float y0, float x1, float y1, float px, float py);
// Sum of the crossings of a quadratic curve, split in halves until flat within the tolerance or at
// LUMO_CURVE_HIT_MAX_DEPTH.
int32_t lumo_curve_crossing(float x0, float y0, float cx, float cy, float x1, float y1, float px, float py,
                            float tolerance, int32_t depth);
// 1 when the point (shape coordinates) is inside: some outline encloses it an odd number of times by its
// single-sided edges. per_run (shapes drawn by script) also answers inside as soon as one run of equal fill
// indexes has enclosed the point. Strokes are never hit.
int32_t lumo_shape_crossing_parity(const struct ShapeDef *shape, float px, float py, int32_t per_run);
// Shape definitions (kind 1) only: the point mapped through the inverse of the matrix, the definition's
// bounds (inclusive), then the parity test.
int32_t lumo_hit_test_shape(Lumo *player, const float *matrix, const struct ShapeDef *shape, float px, float py,
                            int32_t per_run);

// ---- display objects ----

// Maps a display point into the space of a node whose world matrix is given.
void lumo_map_point_to_local(Lumo *player, float *out_x, float *out_y, const float *matrix, float px, float py);

// Whether the node covers the player's mouse position (masks, hit areas, clip layers, button hit-test
// states). force tests an invisible node all the same.
int32_t lumo_hit_test_object(Lumo *player, struct DisplayNode *node, const float *matrix, int32_t force);
// The same at a given display point.
int32_t lumo_hit_test_object_at(Lumo *player, struct DisplayNode *node, const float *matrix, int32_t force,
                                float px, float py);

// The mouse-target search at the player's mouse position. On a hit (1) the player's object under the
// mouse is the interactive target and its leaf the node whose content was hit; both may be left changed
// after a miss, so the caller clears them first. The search starts at the stage with the stage's matrix,
// level 0, no candidate and both flags clear (lumo_search_mouse_target).
int32_t lumo_find_mouse_target(Lumo *player, struct DisplayNode *node, const float *matrix, int32_t level,
                               struct DisplayNode *candidate, int32_t no_children_targets,
                               int32_t own_content_off);
// Clears the object and the leaf under the mouse and searches from the stage; the root counts as no
// target. Returns the object under the mouse (null for none). The world bounds must be current.
struct DisplayNode *lumo_search_mouse_target(Lumo *player);

// The topmost visible button below the node whose hit-test state covers the point; containers are searched
// whatever their visibility. The matrix is the node's world matrix.
struct DisplayNode *lumo_find_button_under(Lumo *player, const float *matrix, struct DisplayNode *node, float px,
                                           float py);

// ---- button states ----

// Drives every button below the node: over for the hit button, not over for the others.
void lumo_update_button_states(Lumo *player, struct DisplayNode *node, struct DisplayNode *hit_button,
                               int32_t mouse_down);
// One step of a button's state machine from the mouse being over it and a mouse button being down.
void lumo_button_update(Lumo *player, struct DisplayNode *button, int32_t over, int32_t down);

// ---- hitTestPoint with the shape flag ----

// Whether the shapes of the node's subtree cover the point given in the node's space (matrix null: the
// identity). Visibility, masks, clip layers, texts and bitmaps play no part.
int32_t lumo_hit_test_point(Lumo *player, const float *matrix, struct DisplayNode *node, float px, float py);
int32_t lumo_hit_test_point_walk(Lumo *player, const float *matrix, struct DisplayNode *node, float px, float py);

#endif
