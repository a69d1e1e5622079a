// Hit testing and button states.
#include "swf_hittest.h"

#include "lumo_player.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_geometry.h"
#include "swf_shape.h"

// ---- crossings ----

int32_t lumo_edge_crossing(float x0, float y0, float x1, float y1, float px, float py) {
    // A horizontal edge counts as no crossing, which also keeps the division below away from a
    // zero height.
    if (y0 == y1) return 0;
    float lower_x, lower_y, upper_x, upper_y;
    int32_t sign;
    // The edge is ordered by y so that one set of tests serves both directions; the sign remembers
    // whether y grew from start to end.
    if (y0 < y1) {
        lower_x = x0, lower_y = y0, upper_x = x1, upper_y = y1, sign = 1;
    } else {
        lower_x = x1, lower_y = y1, upper_x = x0, upper_y = y0, sign = -1;
    }
    // The range includes the lower end and excludes the upper one, so a vertex shared by two
    // stacked edges counts once. With edges over y 0..10 and 10..20, py = 10 crosses the second
    // only.
    if (!(py >= lower_y && py < upper_y)) return 0;
    if (py == lower_y) return px >= lower_x ? sign : 0;
    // Edges at or to the left of the point count. When both ends lie on the same side the answer
    // is known without interpolating.
    if (px >= lower_x && px >= upper_x) return sign;
    if (px < lower_x && px < upper_x) return 0;
    // For the edge (0,0)-(10,10) and the point (6,5), x is 0 + 5 * 10 / 10 = 5; 6 is not left of
    // it, so the edge counts.
    float x = lower_x + (py - lower_y) * (upper_x - lower_x) / (upper_y - lower_y);
    return px >= x ? sign : 0;
}

int32_t lumo_curve_crossing(float x0, float y0, float cx, float cy, float x1, float y1, float px, float py,
                            float tolerance, int32_t depth) {
    // A quadratic curve stays within the hull of its three points, so if all of them lie strictly
    // above or below py it cannot cross. Most of the subdivision is cut off here.
    if (py < y0 && py < cy && py < y1) return 0;
    if (py > y0 && py > cy && py > y1) return 0;
    // This is the point of the curve at its parameter's middle; its offset from the middle of the
    // chord measures how far the curve bulges.
    float mx = (x0 + 2.0f * cx + x1) * 0.25f, my = (y0 + 2.0f * cy + y1) * 0.25f;
    float dx = mx - (x0 + x1) * 0.5f, dy = my - (y0 + y1) * 0.5f;
    // The tolerance is compared with a squared distance. For (0,0), control (5,10) and (10,0) the
    // middle is (5,5), the chord's is (5,0), and the value tested is 25. The depth limit bounds
    // the recursion when the tolerance is not reached.
    if (dx * dx + dy * dy > tolerance && depth < LUMO_CURVE_HIT_MAX_DEPTH) {
        float lx = (x0 + cx) * 0.5f, ly = (y0 + cy) * 0.5f;  // control of the first half
        float rx = (cx + x1) * 0.5f, ry = (cy + y1) * 0.5f;  // control of the second half
        // Both halves share the point (mx, my), and the half-open rule in lumo_edge_crossing keeps
        // it from counting twice. Opposite crossings cancel in the sum, which leaves its parity
        // intact.
        return lumo_curve_crossing(x0, y0, lx, ly, mx, my, px, py, tolerance, depth + 1) +
               lumo_curve_crossing(mx, my, rx, ry, x1, y1, px, py, tolerance, depth + 1);
    }
    // A piece that is flat enough, or at the depth limit, is treated as its chord.
    return lumo_edge_crossing(x0, y0, x1, y1, px, py);
}

// ---- shapes ----

int32_t lumo_shape_crossing_parity(const ShapeDef *shape, float px, float py, int32_t per_run) {
    const ShapeInfo *info = &shape->info;
    if (info->outlines == nullptr) return 0;
    // Each outline is judged alone and the first with an odd count decides, so overlapping
    // outlines do not cancel each other.
    for (uint32_t p = 0; p < info->outline_count; p++) {
        const ShapeOutline *outline = &info->outlines[p];
        if (outline->vertices == nullptr) continue;
        float x = 0.0f, y = 0.0f;
        // The crossings are signed, but only the parity of the sum is used, and +1 and -1 change
        // it alike.
        int32_t count = 0;
        uint16_t fill0 = 0, fill1 = 0;  // the fill indexes of the last vertex seen
        for (int32_t i = 0; i < outline->vertex_count; i++) {
            const PathVertex *v = &outline->vertices[i];
            // With per_run set, a change of the fill pair ends a run of edges, and an odd count at
            // that point is a hit. The count needs no reset, since it is even whenever the walk
            // goes on.
            if (per_run && (v->fill0 != fill0 || v->fill1 != fill1) && (count & 1)) return 1;
            // A move only places the pen; the gap it jumps over is not an edge.
            if (v->type == LUMO_PATH_MOVE) {
                x = v->x, y = v->y;
            } else if (v->type == LUMO_PATH_LINE || v->type == LUMO_PATH_CURVE) {
                // Only edges with a fill on exactly one side bound a filled area.
                if ((v->fill0 != 0) != (v->fill1 != 0)) {
                    // An edge filled through fill1 is handed over with its ends swapped, so the
                    // sign of a crossing is relative to the filled side.
                    if (v->type == LUMO_PATH_LINE)
                        count += v->fill0 ? lumo_edge_crossing(x, y, v->x, v->y, px, py)
                                          : lumo_edge_crossing(v->x, v->y, x, y, px, py);
                    else
                        count += v->fill0 ? lumo_curve_crossing(x, y, v->cx, v->cy, v->x, v->y, px, py,
                                                                LUMO_CURVE_HIT_TOLERANCE, 0)
                                          : lumo_curve_crossing(v->x, v->y, v->cx, v->cy, x, y, px, py,
                                                                LUMO_CURVE_HIT_TOLERANCE, 0);
                }
                // The pen advances over uncounted edges too, otherwise the next edge would start
                // from the wrong point.
                x = v->x, y = v->y;
            } else {
                continue;  // unknown vertex types are skipped, as drawing does
            }
            fill0 = v->fill0, fill1 = v->fill1;
        }
        // This judges the last run, or the whole outline when per_run is 0.
        if (count & 1) return 1;
    }
    return 0;
}

int32_t lumo_hit_test_shape(Lumo *player, const float *matrix, const ShapeDef *shape, float px, float py,
                            int32_t per_run) {
    (void)player;
    // Callers cast a node's general definition to ShapeDef, so the kind is checked before any
    // shape field is read.
    if (shape == nullptr || shape->head.kind != LUMO_KIND_SHAPE) return 0;
    float x, y;
    // The result is not tested because the mapping always yields a point, even for a matrix
    // without inverse.
    lumo_untransform_point(&x, &y, matrix, px, py);
    // The box test, edges included, spares the walk over the vertices for most misses. It is
    // written negated so that not-a-number coordinates are rejected as well.
    if (!(x >= shape->bounds[0] && x <= shape->bounds[2] && y >= shape->bounds[1] && y <= shape->bounds[3]))
        return 0;
    return lumo_shape_crossing_parity(shape, x, y, per_run);
}

// ---- display objects ----

static inline int32_t node_visible(const DisplayNode *node) { return (node->flags_c & LUMO_NODE_C_VISIBLE) != 0; }
static inline int32_t node_mouse_enabled(const DisplayNode *node) {
    return (node->flags_d & LUMO_NODE_D_MOUSE_ENABLED) != 0;
}
static inline int32_t node_is_container(const DisplayNode *node) { return node->kind == LUMO_KIND_MOVIE_CLIP; }
// Containers, text fields and buttons can be the target of the mouse.
static inline int32_t node_is_interactive(const DisplayNode *node) {
    return node->kind == LUMO_KIND_MOVIE_CLIP || node->kind == LUMO_KIND_EDIT_TEXT ||
           node->kind == LUMO_KIND_SIMPLE_BUTTON;
}
// A negative clip_depth marks an ordinary object. Layers are passed over by the walks below and
// are asked only through failed_clip_layer.
static inline int32_t node_is_clip_layer(const DisplayNode *node) { return node->clip_depth >= 0; }

// The point is compared unmapped, in the same space as px and py, so the stored world bounds must
// be current when a search starts.
static inline int32_t in_world_bounds(const DisplayNode *node, float px, float py) {
    const float *b = node->world_bounds;
    return px >= b[0] && px <= b[2] && py >= b[1] && py <= b[3];
}

// A button's hit-test state object, or null.
static DisplayNode *button_hit_state(const DisplayNode *button) {
    // The table may be shorter than the hit slot, so its size is checked before indexing.
    if (button->depth_table == nullptr || button->depth_table_size <= LUMO_BUTTON_SLOT_HIT) return nullptr;
    return button->depth_table[LUMO_BUTTON_SLOT_HIT];
}

// Whether a button's hit-test state covers the point (a button without one covers nothing).
static int32_t button_hit(Lumo *player, const DisplayNode *button, const float *matrix, float px, float py) {
    DisplayNode *hit = button_hit_state(button);
    if (hit == nullptr) return 0;
    float hit_matrix[6];
    lumo_matrix_concat(hit_matrix, matrix, hit->matrix);
    // Force waives the visibility test for the hit state itself; invisible children inside it are
    // still skipped by the walk.
    return lumo_hit_test_object_at(player, hit, hit_matrix, 1, px, py);
}

// A bitmap node that has something to show: a substituted texture, a live BitmapData or a definition.
static int32_t bitmap_has_content(const DisplayNode *node, int32_t definition_needs_id) {
    if (node->texture_substitution != nullptr) return 1;
    if (node->bitmap_data != nullptr && *node->bitmap_data != AS3_NONE && *node->bitmap_data != 0) return 1;
    const CharacterDef *definition = node->definition;
    if (definition == nullptr) return 0;
    // The two searches differ here: lumo_hit_test_object_at accepts any definition, while the
    // mouse search requires a bitmap definition with a nonzero id.
    if (!definition_needs_id) return 1;
    return definition->kind == LUMO_KIND_BITMAP && definition->id != 0;
}

void lumo_map_point_to_local(Lumo *player, float *out_x, float *out_y, const float *matrix, float px, float py) {
    (void)player;
    lumo_untransform_point(out_x, out_y, matrix, px, py);
}

// The matrix for a node's content. A scroll rectangle clips to 0..width, 0..height of the node and moves
// its content by -x, -y: null when the point lies outside it, else the shifted matrix written to `shifted`.
// Without one, the node's matrix.
static const float *content_matrix(Lumo *player, const DisplayNode *node, const float *matrix, float px, float py,
                                   float shifted[6]) {
    if (!(node->flags_a & LUMO_NODE_A_SCROLL_RECT)) return matrix;
    const float *r = node->scroll_rect;
    float x, y;
    lumo_map_point_to_local(player, &x, &y, matrix, px, py);
    // The test runs from 0 because the rectangle's x and y act only through the shift below, not
    // on the visible window.
    if (!(x >= 0.0f && x <= r[2] && y >= 0.0f && y <= r[3])) return nullptr;
    // The shift is the inner matrix, so it applies to the content first. With a rectangle at (20,
    // 5), content point (20, 5) lands on the node's origin.
    const float shift[6] = {1.0f, 0.0f, 0.0f, 1.0f, -r[0], -r[1]};
    lumo_matrix_concat(shifted, matrix, shift);
    return shifted;
}

// Whether the node's own content (not its children) covers the point: a shape's outline, the bounds of
// morph shapes and texts, a bitmap with content. Buttons are asked through button_hit.
static int32_t own_content_hit(Lumo *player, const DisplayNode *node, const float *matrix, float px, float py,
                               int32_t bitmap_needs_id) {
    switch (node->kind) {
    case LUMO_KIND_SHAPE:
        // Defined shapes are judged by whole outlines, per_run 0, while the runtime_shape tests
        // elsewhere in these walks pass 1.
        return node->definition != nullptr &&
               lumo_hit_test_shape(player, matrix, (const ShapeDef *)node->definition, px, py, 0);
    case LUMO_KIND_MORPH_SHAPE:
    case LUMO_KIND_SIMPLE_TEXT:
    case LUMO_KIND_EDIT_TEXT:
        return 1;  // their world bounds decide
    case LUMO_KIND_BITMAP:
        return bitmap_has_content(node, bitmap_needs_id);
    default:
        return 0;
    }
}

// The first clip layer below the child (in its parent's depth table) that masks the child's depth and does
// not cover the point; null when every such layer covers it. Children at depth 0 or below are not masked.
static DisplayNode *failed_clip_layer(Lumo *player, DisplayNode *parent, const DisplayNode *child,
                                      const float *matrix, int32_t force, float px, float py) {
    int32_t depth = child->depth;
    if (depth <= 0 || parent->depth_table == nullptr) return nullptr;
    // The scan starts just below the child but never beyond the table: depth 5 with a table of 4
    // entries starts at 3.
    int32_t start = depth - 1 < parent->depth_table_size - 1 ? depth - 1 : parent->depth_table_size - 1;
    for (int32_t d = start; d >= 0; d--) {
        DisplayNode *layer = parent->depth_table[d];
        // A layer masks depths up to and including its clip_depth. One at depth 2 with clip_depth
        // 6 applies to a child at depth 5 but not to one at depth 7.
        if (layer == nullptr || layer == child || !node_is_clip_layer(layer) || layer->clip_depth < depth) continue;
        float layer_matrix[6];
        // The matrix is the parent's content matrix, the same one its children use, so layer and
        // child are compared in the same space.
        lumo_matrix_concat(layer_matrix, matrix, layer->matrix);
        if (!lumo_hit_test_object_at(player, layer, layer_matrix, force, px, py)) return layer;
    }
    return nullptr;
}

// Where the walk over a parent's children goes on after a clip layer failed: below the layer.
static DisplayNode *below_layer(const DisplayNode *parent, const DisplayNode *layer, const DisplayNode *child) {
    // The jump relies on sibling order following depth: siblings between the layer and the child
    // then fall under the same failed mask and need no test. A layer that is not in this parent's
    // list cannot be a place to resume, so the walk just moves on by one.
    return layer->parent == parent ? layer->prev_sibling : child->prev_sibling;
}

// The matrix must already include the node's own matrix; the recursion multiplies in each child's
// before calling. Force covers the node itself and, through failed_clip_layer, the clip layers
// asked about, but not invisible children, which are skipped either way.
int32_t lumo_hit_test_object_at(Lumo *player, DisplayNode *node, const float *matrix, int32_t force, float px,
                                float py) {
    if (!force && !node_visible(node)) return 0;
    // A point outside the node's bounds ends the test for its whole subtree, before any child is
    // looked at.
    if (!in_world_bounds(node, px, py)) return 0;
    // The matrix pointer may refer to this array from here on, so it has to live as long as the
    // function runs.
    float shifted[6];
    matrix = content_matrix(player, node, matrix, px, py, shifted);
    if (matrix == nullptr) return 0;
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON) return button_hit(player, node, matrix, px, py);
    if (own_content_hit(player, node, matrix, px, py, 0)) return 1;
    for (DisplayNode *child = node->last_child; child != nullptr;) {
        if (node_is_clip_layer(child) || !node_visible(child)) {
            child = child->prev_sibling;
            continue;
        }
        float child_matrix[6];
        lumo_matrix_concat(child_matrix, matrix, child->matrix);
        if (lumo_hit_test_object_at(player, child, child_matrix, force, px, py)) {
            // A child's hit counts only when the clip layers over its depth cover the point too;
            // otherwise the walk resumes further down.
            DisplayNode *layer = failed_clip_layer(player, node, child, matrix, force, px, py);
            if (layer == nullptr) return 1;
            child = below_layer(node, layer, child);
            continue;
        }
        child = child->prev_sibling;
    }
    if (node->runtime_shape != nullptr && lumo_hit_test_shape(player, matrix, node->runtime_shape, px, py, 1))
        return 1;
    return 0;
}

int32_t lumo_hit_test_object(Lumo *player, DisplayNode *node, const float *matrix, int32_t force) {
    return lumo_hit_test_object_at(player, node, matrix, force, player->mouse_pixels[0], player->mouse_pixels[1]);
}

// ---- the mouse target ----

typedef struct MouseSearch {
    // The values here stay the same through the whole recursion, so search_node passes on only
    // what changes per level.
    Lumo *player;
    float px, py;
} MouseSearch;

// Masks and hit areas are not reached through the current walk, so its matrices do not apply and
// the world matrix is fetched. Force 1 lets an invisible mask or hit area still do its work.
static int32_t hit_with_world_matrix(MouseSearch *search, DisplayNode *node) {
    float world[6];
    lumo_get_world_matrix_3d(search->player, node, world);
    return lumo_hit_test_object_at(search->player, node, world, 1, search->px, search->py);
}

// Without a candidate nothing is written and the hit counts as a miss, so the search goes on to
// whatever lies beneath.
static int32_t set_target(Lumo *player, DisplayNode *leaf, DisplayNode *candidate) {
    if (candidate == nullptr) return 0;
    player->leaf_under_mouse = leaf;
    player->under_mouse = candidate;
    return 1;
}

// On success under_mouse holds the object that receives the mouse and leaf_under_mouse the node
// whose content was hit. The candidate is the nearest interactive ancestor allowed as target, or
// the node itself once it qualifies.
static int32_t search_node(MouseSearch *search, DisplayNode *node, const float *matrix, int32_t level,
                           DisplayNode *candidate, int32_t no_children_targets, int32_t own_content_off) {
    Lumo *player = search->player;
    float px = search->px, py = search->py;
    if ((node->flags_b & LUMO_NODE_B_NO_MOUSE) || !node_visible(node) || node->masked != nullptr) return 0;

    // A node that does not qualify keeps the inherited candidate, so a hit on a plain shape goes
    // to the clip around it. The root and the stage never become candidates.
    if (node != &player->root_node && node != &player->stage_node && node_is_interactive(node) &&
        node_mouse_enabled(node) && !no_children_targets)
        candidate = node;

    float shifted[6];
    matrix = content_matrix(player, node, matrix, px, py, shifted);
    if (matrix == nullptr) return 0;

    int32_t remembered = 0;
    if (node_is_container(node)) {
        // Switching off mouse children is inherited by the entire subtree, so hits in there
        // resolve to the candidate held at this level.
        int32_t children_no_targets = no_children_targets || !(node->flags_d & LUMO_NODE_D_MOUSE_CHILDREN);
        // With an enabled hit area the container answers for that area, not for its children's own
        // drawing. The value is worked out anew per container and not passed further down.
        int32_t children_content_off = node->hit_area != nullptr && node_mouse_enabled(node);
        // A child's search writes the target before clip layers and the mask have been checked, so
        // the previous pair is kept to undo a rejected hit.
        DisplayNode *saved_target = player->under_mouse;
        DisplayNode *saved_leaf = player->leaf_under_mouse;
        for (DisplayNode *child = node->last_child; child != nullptr;) {
            if (node_is_clip_layer(child) || !node_visible(child)) {
                child = child->prev_sibling;
                continue;
            }
            float child_matrix[6];
            lumo_matrix_concat(child_matrix, matrix, child->matrix);
            if (!search_node(search, child, child_matrix, level + 1, candidate, children_no_targets,
                             children_content_off)) {
                player->under_mouse = saved_target, player->leaf_under_mouse = saved_leaf;
                child = child->prev_sibling;
                continue;
            }
            // Force 0 means an invisible clip layer covers nothing and therefore rejects the
            // child.
            DisplayNode *layer = failed_clip_layer(player, node, child, matrix, 0, px, py);
            if (layer != nullptr) {
                player->under_mouse = saved_target, player->leaf_under_mouse = saved_leaf;
                child = below_layer(node, layer, child);
                continue;
            }
            if (child->mask != nullptr && !hit_with_world_matrix(search, child->mask)) {
                player->under_mouse = saved_target, player->leaf_under_mouse = saved_leaf;
                child = child->prev_sibling;
                continue;
            }
            // A target other than the candidate is a more specific object, and since the walk runs
            // from the top down, it wins at once.
            if (player->under_mouse != candidate) return 1;
            // The container's own candidate: an interactive sibling further down may still win. The
            // topmost content hit stays the leaf.
            if (remembered) player->leaf_under_mouse = saved_leaf;
            remembered = 1;
            // The accepted hit becomes the state to restore, so a later sibling that fails falls
            // back to it. If shape A on top resolves to the clip and a button B lies beneath, B
            // wins; without B, the clip stays the target with A as leaf.
            saved_target = player->under_mouse, saved_leaf = player->leaf_under_mouse;
            child = child->prev_sibling;
        }
    }
    if (remembered) return 1;

    // The hit area is asked only after no child has hit, and it makes the node both target and
    // leaf regardless of the candidate.
    if (node_is_interactive(node) && node->hit_area != nullptr && node_mouse_enabled(node) &&
        hit_with_world_matrix(search, node->hit_area)) {
        player->under_mouse = node, player->leaf_under_mouse = node;
        return 1;
    }

    if (!own_content_off && node->hit_area == nullptr) {
        if (!in_world_bounds(node, px, py)) return 0;
        // A button is its own target.
        if (node->kind == LUMO_KIND_SIMPLE_BUTTON)
            return button_hit(player, node, matrix, px, py) && set_target(player, node, node);
        // With no candidate above, set_target returns 0 and the content does not stop the search.
        if (own_content_hit(player, node, matrix, px, py, 1)) return set_target(player, node, candidate);
    }

    // The drawn shape is tested even where own_content_off or a hit area skipped the block above.
    if (node->runtime_shape != nullptr) {
        if (node_is_interactive(node) && !node_mouse_enabled(node)) return 0;
        if (in_world_bounds(node, px, py) && lumo_hit_test_shape(player, matrix, node->runtime_shape, px, py, 1))
            return set_target(player, node, candidate);
    }
    return 0;
}

int32_t lumo_find_mouse_target(Lumo *player, DisplayNode *node, const float *matrix, int32_t level,
                               DisplayNode *candidate, int32_t no_children_targets, int32_t own_content_off) {
    // The mouse position is copied once for the whole search. The target fields are not cleared
    // here; lumo_search_mouse_target does that beforehand.
    MouseSearch search = {player, player->mouse_pixels[0], player->mouse_pixels[1]};
    return search_node(&search, node, matrix, level, candidate, no_children_targets, own_content_off);
}

DisplayNode *lumo_search_mouse_target(Lumo *player) {
    // search_node saves and restores whatever these fields hold, so a target left from an earlier
    // search would otherwise come back.
    player->under_mouse = nullptr;
    player->leaf_under_mouse = nullptr;
    DisplayNode *stage = &player->stage_node;
    // The root is not taken as a candidate, but the hit area branch can still set it as target;
    // that result is turned into no target.
    if (!lumo_find_mouse_target(player, stage, stage->matrix, 0, nullptr, 0, 0) ||
        player->under_mouse == &player->root_node) {
        player->under_mouse = nullptr;
        player->leaf_under_mouse = nullptr;
    }
    return player->under_mouse;
}

// ---- the button under the mouse ----

DisplayNode *lumo_find_button_under(Lumo *player, const float *matrix, DisplayNode *node, float px, float py) {
    // The walk runs from the top down, so the first button found is the topmost. Containers are
    // entered directly; visibility and bounds are tested on the button itself.
    for (DisplayNode *child = node->last_child; child != nullptr; child = child->prev_sibling) {
        float child_matrix[6];
        lumo_matrix_concat(child_matrix, matrix, child->matrix);
        if (node_is_container(child) || child == &player->root_node) {
            DisplayNode *found = lumo_find_button_under(player, child_matrix, child, px, py);
            if (found != nullptr) return found;
            continue;
        }
        if (child->kind != LUMO_KIND_SIMPLE_BUTTON || !node_visible(child) || !in_world_bounds(child, px, py))
            continue;
        float shifted[6];
        // A point outside the button's scroll rectangle yields null, and the walk goes on to the
        // next sibling.
        const float *button_matrix = content_matrix(player, child, child_matrix, px, py, shifted);
        if (button_matrix != nullptr && button_hit(player, child, button_matrix, px, py)) return child;
    }
    return nullptr;
}

// ---- button states ----

void lumo_update_button_states(Lumo *player, DisplayNode *node, DisplayNode *hit_button, int32_t mouse_down) {
    for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling) {
        // A child without a definition is passed over together with everything below it.
        if (child->definition == nullptr) continue;
        // Buttons other than the hit one are updated as well, with over 0, which is how a button
        // learns that the mouse has left it.
        if (child->kind == LUMO_KIND_SIMPLE_BUTTON)
            lumo_button_update(player, child, child == hit_button, mouse_down);
        else if (node_is_container(child))
            lumo_update_button_states(player, child, hit_button, mouse_down);
    }
}

// The state advances in two steps, first by over and then by down, on local copies, so
// lumo_button_set_state runs at most once per call.
void lumo_button_update(Lumo *player, DisplayNode *button, int32_t over, int32_t down) {
    int32_t tracking = button->tracking_state, shown = button->button_state;
    // While another button holds the capture this one is put back to idle and up, whatever the
    // mouse does over it.
    if (player->captured_button != nullptr && player->captured_button != button) {
        tracking = LUMO_TRACK_IDLE, shown = LUMO_BUTTON_SLOT_UP;
    } else {
        const CharacterDef *definition = button->definition;
        int32_t menu = definition != nullptr && definition->kind == LUMO_KIND_SIMPLE_BUTTON &&
                       ((const SimpleButtonDef *)definition)->track_as_menu;
        switch (tracking) {
        case LUMO_TRACK_IDLE:
            if (over) tracking = LUMO_TRACK_OVER_UP, shown = LUMO_BUTTON_SLOT_OVER;
            break;
        case LUMO_TRACK_OVER_UP:
            if (!over) tracking = LUMO_TRACK_IDLE, shown = LUMO_BUTTON_SLOT_UP;
            break;
        case LUMO_TRACK_OUT_DOWN:
            if (over) tracking = LUMO_TRACK_OVER_DOWN, shown = LUMO_BUTTON_SLOT_DOWN;
            break;
        case LUMO_TRACK_OVER_DOWN:
            if (!over) {
                // A menu button lets go as soon as the pointer leaves. Others stay pressed in
                // OUT_DOWN, show the over state, and return to down if the pointer comes back.
                if (menu)
                    tracking = LUMO_TRACK_IDLE, shown = LUMO_BUTTON_SLOT_UP;
                else
                    tracking = LUMO_TRACK_OUT_DOWN, shown = LUMO_BUTTON_SLOT_OVER;
            }
            break;
        default:
            break;
        }
        // This switch reads the result of the first one, so a single call can make two moves: idle
        // with over and down both set goes to OVER_UP and on to OVER_DOWN.
        switch (tracking) {
        case LUMO_TRACK_OVER_UP:
            if (down) {
                tracking = LUMO_TRACK_OVER_DOWN, shown = LUMO_BUTTON_SLOT_DOWN;
                // The capture starts with the press and is not cleared in this function; as long
                // as it is set, other buttons stay idle.
                player->captured_button = button;
            }
            break;
        case LUMO_TRACK_OUT_DOWN:
            // A release outside ends in idle, while a release over the button, below, returns it
            // to the over state.
            if (!down) tracking = LUMO_TRACK_IDLE, shown = LUMO_BUTTON_SLOT_UP;
            break;
        case LUMO_TRACK_OVER_DOWN:
            if (!down) tracking = LUMO_TRACK_OVER_UP, shown = LUMO_BUTTON_SLOT_OVER;
            break;
        default:
            break;
        }
    }
    if (tracking != button->tracking_state || shown != button->button_state)
        lumo_button_set_state(player, button, tracking, shown);
}

// ---- hitTestPoint with the shape flag ----

int32_t lumo_hit_test_point_walk(Lumo *player, const float *matrix, DisplayNode *node, float px, float py) {
    // Only shape outlines count in this walk: bitmaps and texts add nothing, and neither
    // visibility, world bounds nor clip layers are consulted.
    if (node->kind == LUMO_KIND_SHAPE && node->definition != nullptr &&
        lumo_hit_test_shape(player, matrix, (const ShapeDef *)node->definition, px, py, 0))
        return 1;
    if (node->runtime_shape != nullptr && lumo_hit_test_shape(player, matrix, node->runtime_shape, px, py, 1))
        return 1;
    // The sibling order does not affect the result, since any hit answers for the whole subtree.
    for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling) {
        float child_matrix[6];
        lumo_matrix_concat(child_matrix, matrix, child->matrix);
        if (lumo_hit_test_point_walk(player, child_matrix, child, px, py)) return 1;
    }
    return 0;
}

int32_t lumo_hit_test_point(Lumo *player, const float *matrix, DisplayNode *node, float px, float py) {
    static const float identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    // A null matrix stands for the identity, so the point is then read in the node's own
    // coordinates.
    return lumo_hit_test_point_walk(player, matrix != nullptr ? matrix : identity, node, px, py);
}
