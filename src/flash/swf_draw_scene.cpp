// The scene walk: each tile visits the display list from the stage. The child walk draws a container's
// children in order and starts and ends the masks that clip depths and script masks ask for; the
// per-object drawing culls against the clip, combines colour transforms, clips to scroll rectangles,
// draws filtered and blended objects through an off-screen target, hands "lumo_" objects to the host's
// custom-draw callback and draws the rest by kind, accumulating the pixel bounds of what it drew.
#include "as3vm_convert.h"
#include "lumo_config.h"
#include "lumo_frame.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_shape.h"
#include "swf_timeline.h"

static const float k_identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// ---- colour transforms and blend modes ----

// A child's offset under its parent's multiplier: the product truncated toward zero and kept in 16 bits,
// as the script's composed transforms keep it (NaN and infinities give 0, large values wrap).
static int16_t scaled_offset(int32_t offset, float multiplier) {
    return (int16_t)(uint16_t)as3vm_double_to_uint32((double)((float)offset * multiplier));
}

void lumo_cxform_combine(Cxform *out, const Cxform *parent, const Cxform *node) {
    if (parent == nullptr || (!parent->has_add && !parent->has_mult)) {
        *out = *node;
        return;
    }
    Cxform r;
    memset(&r, 0, sizeof r);
    r.has_alpha = (uint8_t)(parent->has_alpha || node->has_alpha);
    int32_t offsets = parent->has_add || node->has_add;
    int32_t multipliers = parent->has_mult || node->has_mult;
    for (int32_t i = 0; i < 4; i++) {
        float pm = parent->has_mult ? parent->mult[i] : 1.0f;
        float nm = node->has_mult ? node->mult[i] : 1.0f;
        int32_t po = parent->has_add ? parent->add[i] : 0;
        int32_t no = node->has_add ? node->add[i] : 0;
        r.mult[i] = pm * nm;
        // The child's transform first, then the parent's: (c * nm + no) * pm + po.
        if (!multipliers) r.add[i] = (int16_t)(no + po);
        else r.add[i] = (int16_t)(scaled_offset(no, pm) + po);
    }
    r.has_mult = (uint8_t)(multipliers != 0);
    r.has_add = (uint8_t)(offsets != 0);
    if (!offsets)
        for (int32_t i = 0; i < 4; i++) r.add[i] = 0;
    if (!multipliers)
        for (int32_t i = 0; i < 4; i++) r.mult[i] = 1.0f;
    *out = r;
}

// Blend mode (LumoBlendMode, 0 and 1 normal) to render-state kind and code.
static const uint8_t k_blend_table[15][2] = {
    {PIXA_BLEND_ALPHA, 0},    {PIXA_BLEND_ALPHA, 0},    {PIXA_BLEND_ALPHA, 0},
    {PIXA_BLEND_MULTIPLY, 1}, {PIXA_BLEND_MODE, 2},     {PIXA_BLEND_MODE, 3},
    {PIXA_BLEND_MODE, 4},     {PIXA_BLEND_ADD, 5},      {PIXA_BLEND_MODE, 6},
    {PIXA_BLEND_MODE, 7},     {PIXA_BLEND_MODE, 8},     {PIXA_BLEND_MODE, 12},
    {PIXA_BLEND_MODE, 11},    {PIXA_BLEND_MODE, 9},     {PIXA_BLEND_MODE, 10},
};

// Modes outside the table (not stated, unknown) draw as normal.
static uint32_t node_blend_mode(const DisplayNode *node) { return node->blend_mode <= 14 ? node->blend_mode : 0; }

void lumo_blend_for_mode(uint32_t blend_mode, int32_t level_index, uint8_t *kind, uint8_t *code) {
    if (blend_mode > 14) blend_mode = 0;
    *kind = k_blend_table[blend_mode][0];
    *code = k_blend_table[blend_mode][1];
    if (level_index > 0 && (*kind == PIXA_BLEND_MULTIPLY || *kind == PIXA_BLEND_ADD)) *kind = PIXA_BLEND_MODE;
}

// ---- small tests on nodes ----

static int32_t is_button(const DisplayNode *node) { return node->kind == LUMO_KIND_SIMPLE_BUTTON; }

static int32_t is_visible(const DisplayNode *node) { return (node->flags_c & LUMO_NODE_C_VISIBLE) != 0; }

// The node of the button's displayed state (a button shows that one node), or null.
static DisplayNode *button_shown(const DisplayNode *node) {
    int32_t state = lumo_button_current_state(node);
    if (state < 0 || state >= node->depth_table_size || node->depth_table == nullptr) return nullptr;
    return node->depth_table[state];
}

// What a clip-depth mask can draw: children, script graphics, or a shape or bitmap of its own.
static int32_t can_draw_mask(const DisplayNode *node) {
    return node->first_child != nullptr || node->runtime_shape != nullptr || node->kind == LUMO_KIND_SHAPE ||
           node->kind == LUMO_KIND_MORPH_SHAPE || node->kind == LUMO_KIND_BITMAP;
}

static int32_t without_rotation(const float *m) { return m[1] == 0.0f && m[2] == 0.0f; }

int32_t lumo_is_custom_draw_name(const lumo_char16 *name) {
    static const char prefix[] = "lumo_";
    if (name == nullptr) return 0;
    for (int32_t i = 0; i < 5; i++) {
        lumo_char16 c = name[i];
        if (c >= 'A' && c <= 'Z') c = (lumo_char16)(c + ('a' - 'A'));
        if (c != (lumo_char16)prefix[i]) return 0;
    }
    return 1;
}

// ---- the nesting bound ----

// Script-built chains can be far deeper than any movie: the walks stop at a fixed depth and say so once
// per frame, rather than run the stack out.
int32_t lumo_draw_enter_nesting(Lumo *player) {
    LumoDrawState *draw = &player->draw;
    if (draw->nesting >= LUMO_TREE_DEPTH_LIMIT) {
        if (!draw->depth_reported) {
            draw->depth_reported = 1;
            lumo_report(player, LUMO_WARNING_UNSUPPORTED,
                        "Display objects are nested more than %d deep; the deeper ones are not drawn",
                        (int32_t)LUMO_TREE_DEPTH_LIMIT);
        }
        return 0;
    }
    draw->nesting++;
    return 1;
}

void lumo_draw_leave_nesting(Lumo *player) { player->draw.nesting--; }

// ---- the child walk ----

// Releases the slots a container owns: all of them, or those ending before a depth.
static void release_owned_masks(Lumo *player, const DisplayNode *container, int32_t all, int32_t depth) {
    LumoDrawState *draw = &player->draw;
    if (lumo_current_level(player)->mask_in_use == 0) return;
    for (int32_t slot = 0; slot < LUMO_MASK_SLOTS; slot++) {
        if (draw->mask_owner[slot] != container || draw->mask_end[slot] < 0) continue;
        if (all || draw->mask_end[slot] < depth) lumo_release_mask_slot(player, slot);
    }
}

// The world matrix of a script mask: its own matrix and all its parents', then the root transform.
static void mask_world_matrix(Lumo *player, const DisplayNode *mask, float *out) {
    float m[6];
    memcpy(m, mask->matrix, sizeof m);
    for (const DisplayNode *up = mask->parent; up != nullptr && up != &player->stage_node; up = up->parent)
        lumo_matrix_concat(m, up->matrix, m);
    lumo_matrix_concat(out, player->stage_node.matrix, m);
}

static float smallest_flagged_depth(const DisplayNode *first) {
    float least = 0.0f;
    for (const DisplayNode *child = first; child != nullptr; child = child->next_sibling)
        if ((child->flags_e & LUMO_NODE_E_DRAW_DEPTH) && child->draw_depth < least) least = child->draw_depth;
    return least;
}

// The smallest draw depth above d among the children; 0 when there is none.
static int32_t next_draw_depth(const DisplayNode *first, float d, float *out) {
    int32_t found = 0;
    for (const DisplayNode *child = first; child != nullptr; child = child->next_sibling) {
        float depth = child->draw_depth;
        if (depth > d && (!found || depth < *out)) {
            *out = depth;
            found = 1;
        }
    }
    return found;
}

// One child of the walk: its masks and its drawing. current_depth is the walk's running depth.
static int32_t draw_child(Lumo *player, const float *parent_matrix, DisplayNode *container, DisplayNode *child,
                          const Cxform *cxform, float *bounds, float base_depth, int32_t *current_depth,
                          int32_t valid) {
    LumoDrawState *draw = &player->draw;
    if (child->depth >= 0) *current_depth = child->depth;
    if (child->definition == nullptr && child->runtime_shape == nullptr) return valid;

    float world[6];
    lumo_matrix_concat(world, parent_matrix, child->matrix);
    float depth = base_depth;
    if (player->faux3d_on && (child->flags_e & LUMO_NODE_E_DRAW_DEPTH)) {
        lumo_faux3d_child_matrix(player, world, base_depth, child->draw_depth);
        depth = base_depth + child->draw_depth;
    }

    if (*current_depth > 0) release_owned_masks(player, container, 0, *current_depth);

    if ((!is_visible(child) && child->clip_depth < 0) || child->masked != nullptr) return valid;

    int32_t clip_slot = -1, clip_mask = 0;
    if (child->clip_depth > *current_depth && can_draw_mask(child)) {
        clip_mask = 1;
        clip_slot = lumo_alloc_mask_slot(player, container, (uint16_t)LUMO_MIN(child->clip_depth, 65535));
        if (clip_slot >= 0) {
            draw->mask_drawing++;
            lumo_start_masking(player, child->world_bounds, clip_slot);
        }
    }

    int32_t script_slot = -1;
    if (child->mask != nullptr) {
        float mask_matrix[6];
        mask_world_matrix(player, child->mask, mask_matrix);
        script_slot = lumo_alloc_mask_slot(player, nullptr, LUMO_MASK_END_WHOLE);
        float mask_bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (script_slot >= 0) {
            draw->mask_drawing++;
            lumo_start_masking(player, child->world_bounds, script_slot);
        }
        // Without a slot the mask is drawn as an ordinary object and masks nothing.
        lumo_draw_object(player, mask_matrix, child->mask, nullptr, mask_bounds, mask_matrix, 0, child->draw_depth);
        if (script_slot >= 0) {
            draw->mask_drawing--;
            lumo_finish_mask(player, script_slot, child->world_bounds);
        }
    }

    valid = lumo_draw_object(player, world, child, cxform, bounds, parent_matrix, valid, depth);

    if (clip_mask && clip_slot >= 0) {
        draw->mask_drawing--;
        lumo_finish_mask(player, clip_slot, child->world_bounds);
    }
    if (script_slot >= 0) lumo_release_mask_slot(player, script_slot);
    return valid;
}

int32_t lumo_draw_children(Lumo *player, const float *parent_matrix, DisplayNode *container, const Cxform *cxform,
                           float *bounds, float base_depth) {
    if (container == nullptr) return 0;
    DisplayNode *first;
    if (is_button(container)) {
        if (lumo_button_current_state(container) < 0) return 0;
        first = button_shown(container);
    } else {
        first = container->first_child;
    }
    if (first == nullptr) return 0;
    if (!lumo_draw_enter_nesting(player)) return 0;

    int32_t valid = 0, current_depth = -1;
    if (player->faux3d_on && player->draw.draw_order && !is_button(container)) {
        // Draw-order mode: one pass per distinct draw depth, smallest first.
        float d = LUMO_MIN(0.0f, smallest_flagged_depth(first)) - 1.0f;
        float next = 0.0f;
        while (next_draw_depth(first, d, &next)) {
            d = next;
            for (DisplayNode *child = first; child != nullptr; child = child->next_sibling)
                if (child->draw_depth == d)
                    valid = draw_child(player, parent_matrix, container, child, cxform, bounds, base_depth,
                                       &current_depth, valid);
        }
    } else {
        for (DisplayNode *child = first; child != nullptr; child = child->next_sibling) {
            valid = draw_child(player, parent_matrix, container, child, cxform, bounds, base_depth, &current_depth,
                               valid);
            if (is_button(container)) break;
        }
    }
    release_owned_masks(player, container, 1, 0);
    lumo_draw_leave_nesting(player);
    return valid;
}

// ---- per-object drawing ----

// Filters that the text drawing turns into offset copies instead of an off-screen target: plain drop
// shadows and outer bevels; convolutions after one of those are ignored.
static int32_t filters_are_text_effects(const DisplayNode *node) {
    if (!lumo_fast_text_filter_effects) return 0;
    if (node->kind != LUMO_KIND_SIMPLE_TEXT && node->kind != LUMO_KIND_EDIT_TEXT) return 0;
    int32_t effects = 0;
    for (uint32_t i = 0; i < node->filter_count; i++) {
        const FilterRecord *filter = &node->filters[i];
        switch (filter->head.id) {
        case LUMO_FILTER_DROP_SHADOW:
            if (filter->drop_shadow.flags & (LUMO_FILTER_INNER | LUMO_FILTER_KNOCKOUT | LUMO_FILTER_HIDE_OBJECT))
                return 0;
            effects++;
            break;
        case LUMO_FILTER_BEVEL:
            if (filter->bevel.inner || filter->bevel.knockout || filter->bevel.on_top) return 0;
            effects++;
            break;
        case LUMO_FILTER_CONVOLUTION:
            if (effects == 0) return 0;
            break;
        default:
            return 0;
        }
    }
    return effects > 0;
}

// A text field with nothing to show through its target: no runs, no background or border, and not the
// focused selectable field (whose caret or selection may show).
static int32_t textfield_is_blank(Lumo *player, const DisplayNode *node) {
    const TextFieldState *field = node->text_field;
    if (field == nullptr) return 1;
    if (field->runs != nullptr || field->background || field->border) return 0;
    return !(player->focus == node && field->selectable);
}

int32_t lumo_filters_run_in_target(Lumo *player, const DisplayNode *node) {
    if (player->filters_disabled || !player->pixa_info.offscreen_allowed || node->filter_count == 0) return 0;
    if (filters_are_text_effects(node)) return 0;
    return !(node->kind == LUMO_KIND_EDIT_TEXT && textfield_is_blank(player, node));
}

static void cxform_colors(const Cxform *cxform, float *multipliers, float *offsets) {
    for (int32_t i = 0; i < 4; i++) {
        multipliers[i] = cxform != nullptr && cxform->has_mult ? cxform->mult[i] : 1.0f;
        offsets[i] = cxform != nullptr && cxform->has_add ? (float)cxform->add[i] / 256.0f : 0.0f;
    }
}

// The host's custom drawing of a "lumo_" object; its bounds through the world matrix.
static void custom_draw(Lumo *player, DisplayNode *node, const float *world, const Cxform *cxform, float *candidate) {
    const RenderTargetLevel *level = lumo_current_level(player);
    LumoCustomDrawRegion region;
    memset(&region, 0, sizeof region);
    region.name = node->name + 5;
    float local[4];
    if (!lumo_get_bounds(player, local, node)) memset(local, 0, sizeof local);
    memcpy(region.bounds, local, sizeof local);
    cxform_colors(cxform, region.color_multipliers, region.color_offsets);
    memcpy(region.clip, level->clip, sizeof region.clip);
    region.clip_flag = level->has_clip;
    region.active_mask_bits = level->mask_active;
    region.constant_ff = 0xFF;
    // What a render state of the object would write: the innermost mask being drawn.
    region.writing_mask_bits = level->mask_write_current;
    lumo_set_draw_matrix(player, world);
    region.matrix = player->draw.matrix;
    lumo_enter_callback(player);
    LUMO_ZONE_BEGIN("(lumo/render/object)LumoCustomDrawCallback");
    lumo_host_callbacks.custom_draw(lumo_host_callbacks.custom_draw_user, player, &region);
    LUMO_ZONE_END();
    lumo_leave_callback(player);
    lumo_bbox_transform(candidate, local, world);
}

// Composites an object's off-screen target: its filters in order, then one quad with the blend mode and
// the colour transform; the target's texture is released in every case.
static void composite_target(Lumo *player, DisplayNode *node, const Cxform *cxform, int32_t text_effects,
                             int32_t drew, float *bounds, int32_t *valid) {
    PixaTextureHandle texture = lumo_end_texture_draw_buffer(player);
    if (texture == nullptr) return;
    LumoDrawState *draw = &player->draw;
    if (drew) {
        LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_from_rendertarget");
        float rect[4];
        memcpy(rect, node->world_bounds, sizeof rect);
        if (!text_effects) {
            FilterChainBound bound;
            lumo_filter_chain_begin(player, &bound, node, rect);
            for (uint32_t i = 0; i < node->filter_count; i++) {
                if (!lumo_filter_chain_step(player, &bound, &node->filters[i], rect)) break;
                DrawFrameStats before = draw->frame_stats;
                uint64_t cycles = draw->viewscope_frame ? lumo_time_cycles() : 0;
                texture = lumo_apply_filter(player, &node->filters[i], rect, texture);
                if (draw->viewscope_frame)
                    lumo_viewscope_send_object_stats(player, (uint64_t)(uintptr_t)node + 1 + i, &before,
                                                     &draw->frame_stats, lumo_time_cycles() - cycles, 0);
                if (texture == nullptr) break;
            }
        }
        if (texture != nullptr) {
            PixaRenderState state;
            lumo_renderstate_reset(player, &state);
            state.texture_kind = PIXA_TEXTURE_BITMAP;
            state.texture = texture;
            state.texgen = 0;
            lumo_blend_for_mode(node_blend_mode(node), draw->level_index, &state.blend_kind, &state.blend_code);
            if (cxform != nullptr) {
                if (cxform->has_add) state.color_offsets = cxform->add;
                if (cxform->has_mult)
                    for (int32_t i = 0; i < 4; i++) state.color[i] *= cxform->mult[i];
            }
            lumo_filter_quad(player, &state, rect);
            lumo_unlock_handles(player);
            texture = state.texture;
            lumo_bbox_union(bounds, rect, *valid);
            *valid = 1;
        }
        LUMO_ZONE_END();
    }
    if (texture != nullptr) lumo_free_texture(player, texture, nullptr);
}

// The drawing by definition kind; the bounds of what was drawn go into candidate (1 when set).
static int32_t draw_definition(Lumo *player, DisplayNode *node, const float *world_in, const float *parent_matrix,
                               const Cxform *cxform, float draw_depth, int32_t text_effects, float *candidate) {
    LumoDrawState *draw = &player->draw;
    CharacterDef *definition = node->definition;
    float world[6];
    memcpy(world, world_in, sizeof world);
    uint8_t saved_scale9 = draw->scale9;
    uint32_t kind = node->kind;
    if (draw->scale9 && (kind == LUMO_KIND_SIMPLE_TEXT || kind == LUMO_KIND_EDIT_TEXT ||
                         kind == LUMO_KIND_MOVIE_CLIP || kind == LUMO_KIND_SIMPLE_BUTTON)) {
        float outer[6];
        lumo_matrix_concat(outer, parent_matrix, draw->scale9_matrix);
        lumo_matrix_concat(world, outer, node->matrix);
        draw->scale9 = 0;
    }
    int32_t drawn = 0;
    uint32_t id = definition->id;
    switch (kind) {
    case LUMO_KIND_MOVIE_CLIP:
    case LUMO_KIND_SIMPLE_BUTTON: {
        if (kind == LUMO_KIND_SIMPLE_BUTTON)
            LUMO_ZONE_BEGIN_INTS("(lumo/render/object)lumo_draw_SimpleButton %d", (int32_t)id, 0);
        float children[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int32_t result;
        if ((node->flags_a & LUMO_NODE_A_SCALE9) && without_rotation(node->matrix))
            result = lumo_draw_scale9(player, parent_matrix, node->matrix, node->scale9_grid, node, cxform, children,
                                      draw_depth);
        else
            result = lumo_draw_children(player, world, node, cxform, children, draw_depth);
        if (result) {
            memcpy(candidate, children, sizeof children);
            drawn = 1;
        }
        if (kind == LUMO_KIND_SIMPLE_BUTTON) LUMO_ZONE_END();
        break;
    }
    case LUMO_KIND_SHAPE:
    case LUMO_KIND_MORPH_SHAPE: {
        ShapeDef *shape = (ShapeDef *)definition;
        int32_t morph = kind == LUMO_KIND_MORPH_SHAPE;
        if (morph) LUMO_ZONE_BEGIN_INTS("(lumo/render/object)lumo_draw_MorphShape %d", (int32_t)id, 0);
        else LUMO_ZONE_BEGIN_INTS("(lumo/render/object)lumo_draw_Shape %d", (int32_t)id, 0);
        const float *box = morph ? shape->union_bounds : shape->bounds;
        if (draw->scale9) {
            float through[6];
            lumo_matrix_concat(through, world, draw->scale9_matrix);
            lumo_bbox_transform(candidate, box, through);
        } else {
            lumo_bbox_transform(candidate, box, world);
        }
        player->draw_label = morph ? "MorphShape" : "Shape";
        player->draw_id = (int32_t)id;
        lumo_set_draw_matrix(player, world);
        float ratio = morph ? node->ratio : -1.0f;
        const ShapeOutline *end = morph ? shape->end_outlines : nullptr;
        lumo_draw_shape(player, &shape->info, ratio, end, morph ? shape->end_outline_count : 0, cxform, candidate, world,
                        0, (node->flags_f & LUMO_NODE_F_ANTIALIAS_OFF) != 0);
        player->draw_label = "";
        player->draw_id = 0;
        if (draw->viewscope_frame) lumo_viewscope_send_shape(player, (uint64_t)(uintptr_t)node, &shape->info, ratio, end, world);
        drawn = 1;
        LUMO_ZONE_END();
        break;
    }
    case LUMO_KIND_BITMAP: {
        LUMO_ZONE_BEGIN_INTS("(lumo/render/object)lumo_draw_Bitmap %d", (int32_t)id, 0);
        float rect[4];
        if (lumo_bitmap_node_rect(player, node, rect)) {
            lumo_set_draw_matrix(player, world);
            lumo_draw_bitmap(player, node, cxform);
            lumo_bbox_transform(candidate, rect, world);
            drawn = 1;
            if (draw->viewscope_frame && definition->kind == LUMO_KIND_BITMAP)
                lumo_viewscope_send_bitmap(player, node, (BitmapDef *)definition);
        }
        LUMO_ZONE_END();
        break;
    }
    case LUMO_KIND_SIMPLE_TEXT: {
        LUMO_ZONE_BEGIN_INTS("(lumo/render/object)lumo_draw_StaticText %d", (int32_t)id, 0);
        SimpleTextDef *text = (SimpleTextDef *)definition;
        float matrix[6];
        lumo_matrix_concat(matrix, world, text->matrix);
        lumo_set_draw_matrix(player, matrix);
        lumo_draw_static_text(player, node, text, cxform, text_effects ? node->filters : nullptr,
                              text_effects ? node->filter_count : 0);
        if (draw->viewscope_frame) lumo_viewscope_send_static_text(player, (uint64_t)(uintptr_t)node, text);
        lumo_bbox_transform(candidate, text->bounds, world);
        drawn = 1;
        LUMO_ZONE_END();
        break;
    }
    case LUMO_KIND_EDIT_TEXT: {
        if (node->text_field == nullptr) break;
        LUMO_ZONE_BEGIN_INTS("(lumo/render/object)lumo_draw_TextField %d", (int32_t)id, 0);
        TextFieldState *field = node->text_field;
        float rect[4];
        lumo_textfield_bounds(field, rect);
        lumo_set_draw_matrix(player, world);
        if (field->background || field->border) lumo_draw_textfield_border(player, node, cxform);
        if (draw->in_3d) {
            lumo_draw_textfield(player, node, cxform);
        } else {
            ClipSave save;
            const float inset[4] = {rect[0] + 2.0f, rect[1], rect[2] - 2.0f, rect[3]};
            lumo_push_clip_rect(player, &save, inset, world);
            if (text_effects) {
                RenderTargetLevel *level = lumo_current_level(player);
                memcpy(draw->saved_text_clip, level->clip, sizeof draw->saved_text_clip);
                lumo_draw_textfield_with_effects(player, node, cxform, node->filters, node->filter_count);
                memcpy(level->clip, draw->saved_text_clip, sizeof level->clip);
            }
            lumo_set_draw_matrix(player, world);
            lumo_draw_textfield(player, node, cxform);
            lumo_pop_clip_rect(player, &save);
        }
        if (draw->viewscope_frame) lumo_viewscope_send_textfield(player, (uint64_t)(uintptr_t)node, field);
        lumo_bbox_transform(candidate, rect, world);
        drawn = 1;
        LUMO_ZONE_END();
        break;
    }
    default:
        break;
    }
    draw->scale9 = saved_scale9;
    return drawn;
}

// Script graphics; their bounds through the world matrix go into candidate.
static void draw_graphics(Lumo *player, DisplayNode *node, const float *world, const float *parent_matrix,
                          const Cxform *cxform, float *candidate) {
    LumoDrawState *draw = &player->draw;
    ShapeDef *graphics = node->runtime_shape;
    DrawFrameStats before = draw->frame_stats;
    uint64_t cycles = draw->viewscope_frame ? lumo_time_cycles() : 0;
    LUMO_ZONE_BEGIN("(lumo/render/object)lumo_draw_Graphics");
    lumo_bbox_transform(candidate, graphics->bounds, world);
    player->draw_label = "Graphics";
    player->draw_id = 0;
    float box[4];
    uint32_t antialias_off = (node->flags_f & LUMO_NODE_F_ANTIALIAS_OFF) != 0;
    if ((node->flags_a & LUMO_NODE_A_SCALE9) && without_rotation(node->matrix) &&
        lumo_scale9_setup(player, parent_matrix, node->matrix, node->scale9_grid, node, box)) {
        uint8_t saved = draw->scale9;
        draw->scale9 = 1;
        lumo_set_draw_matrix(player, parent_matrix);
        lumo_draw_shape(player, &graphics->info, -1.0f, nullptr, 0, cxform, candidate, parent_matrix, 1,
                        antialias_off);
        draw->scale9 = saved;
    } else {
        lumo_set_draw_matrix(player, world);
        lumo_draw_shape(player, &graphics->info, -1.0f, nullptr, 0, cxform, candidate, world, 1, antialias_off);
    }
    player->draw_label = "";
    LUMO_ZONE_END();
    if (draw->viewscope_frame)
        lumo_viewscope_send_object_stats(player, (uint64_t)(uintptr_t)graphics, &before, &draw->frame_stats,
                                         lumo_time_cycles() - cycles, 0);
}

// 12. Back to the 3D state of the caller: its matrix again, or 2D drawing when it had none.
static int32_t restore_3d(Lumo *player, uint8_t was_3d, const float *saved_3d, int32_t valid) {
    LumoDrawState *draw = &player->draw;
    if (!draw->in_3d) return valid;
    if (was_3d) {
        memcpy(draw->matrix_3d, saved_3d, sizeof draw->matrix_3d);
        lumo_send_3d_transform(player, draw->matrix_3d);
        return valid;
    }
    if (lumo_pixa->Set3DTransform != nullptr) lumo_pixa->Set3DTransform(nullptr);
    draw->in_3d = 0;
    return valid;
}

int32_t lumo_draw_object(Lumo *player, const float *world_in, DisplayNode *node, const Cxform *parent_cxform,
                         float *bounds, const float *parent_in, int32_t valid, float draw_depth) {
    LumoDrawState *draw = &player->draw;
    float world[6], parent_matrix[6];
    memcpy(world, world_in, sizeof world);
    memcpy(parent_matrix, parent_in, sizeof parent_matrix);

    // 1. 3D: objects with a Matrix3D, and everything inside one, go through the host's 4x4 transform.
    uint8_t was_3d = draw->in_3d;
    float saved_3d[16];
    if (was_3d) memcpy(saved_3d, draw->matrix_3d, sizeof saved_3d);
    const float *values_3d = node->transform_3d != nullptr ? lumo_node_matrix3d(node) : nullptr;
    if (values_3d != nullptr) {
        float product[16];
        if (!was_3d) lumo_mat2d_to_mat4_viewport(player, draw->matrix_3d, parent_matrix);
        draw->in_3d = 1;
        lumo_mat4_multiply(product, draw->matrix_3d, values_3d);
        memcpy(draw->matrix_3d, product, sizeof product);
        lumo_send_3d_transform(player, draw->matrix_3d);
        memcpy(world, k_identity, sizeof world);
        memcpy(parent_matrix, k_identity, sizeof parent_matrix);
    } else if (was_3d) {
        float lifted[16];
        lumo_mat2d_to_mat4(player, lifted, node->matrix);
        lumo_mat4_multiply(draw->matrix_3d, saved_3d, lifted);
        lumo_send_3d_transform(player, draw->matrix_3d);
        memcpy(world, k_identity, sizeof world);
        memcpy(parent_matrix, k_identity, sizeof parent_matrix);
    } else {
        // Culled by what it draws: its recorded bounds (filters' reach included), what its meshes reach past
        // them, and the anti-aliased edges around those, which reach less than a pixel further.
        const float *b = node->world_bounds, *clip = draw->clip_rect;
        const float edge = LUMO_AA_REACH_PIXELS + node->cull_margin;
        if (clip[0] > b[2] + edge || clip[2] <= b[0] - edge || clip[1] > b[3] + edge || clip[3] <= b[1] - edge) {
            lumo_bbox_union(bounds, node->world_bounds, valid);
            return 1;
        }
    }

    // 2. Statistics of the object for the debugging connection.
    DrawFrameStats before;
    uint64_t cycles = 0;
    if (draw->viewscope_frame) {
        before = draw->frame_stats;
        cycles = lumo_time_cycles();
    }

    // 3. Colour transform; a fully transparent object is not drawn at all.
    Cxform combined;
    lumo_cxform_combine(&combined, parent_cxform, &node->cxform);
    if (combined.has_mult && combined.has_alpha && combined.mult[3] == 0.0f &&
        (!combined.has_add || combined.add[3] == 0))
        return restore_3d(player, was_3d, saved_3d, valid);
    {
        // 4. Scroll rectangle: a clip, and the rectangle's origin moved onto the object's.
        ClipSave scroll;
        int32_t scrolled = (node->flags_a & LUMO_NODE_A_SCROLL_RECT) != 0;
        if (scrolled) {
            const float *s = node->scroll_rect;
            const float rect[4] = {0.0f, 0.0f, s[2], s[3]};
            lumo_push_clip_rect(player, &scroll, rect, world);
            world[4] -= world[0] * s[0] + world[1] * s[1];
            world[5] -= world[2] * s[0] + world[3] * s[1];
        }

        // 5. Off-screen target for filters and blend modes.
        int32_t target = 0, text_effects = 0, skip = 0;
        const Cxform *content_cxform = &combined;
        if (!player->filters_disabled) {
            text_effects = node->filter_count != 0 && filters_are_text_effects(node);
            uint32_t offscreen = player->pixa_info.offscreen_allowed;
            int32_t wanted = offscreen && (node_blend_mode(node) > 1 || (node->filter_count != 0 && !text_effects));
            if (wanted && node->kind == LUMO_KIND_EDIT_TEXT && textfield_is_blank(player, node)) {
                skip = 1;
            } else if (wanted && draw->level_index + 1 < LUMO_RENDER_TARGET_LEVELS) {
                LUMO_ZONE_BEGIN("(lumo/render)lumo_push_rendertarget");
                target = lumo_start_texture_draw_buffer(player, node->world_bounds, node->filter_count != 0, 0, 0);
                LUMO_ZONE_END();
                // A refused target drops the object for this frame.
                if (!target) skip = 1;
                content_cxform = nullptr;
            }
        }

        if (!skip) {
            float candidate[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            int32_t has_candidate = 0;
            if (lumo_host_callbacks.custom_draw != nullptr && lumo_is_custom_draw_name(node->name)) {
                // 6. The host draws the object; nothing else of it is drawn here.
                custom_draw(player, node, world, content_cxform, candidate);
                has_candidate = 1;
            } else {
                // 7. Script graphics, then 8. the definition.
                if (node->runtime_shape != nullptr) {
                    draw_graphics(player, node, world, parent_matrix, content_cxform, candidate);
                    has_candidate = 1;
                }
                if (node->definition != nullptr) {
                    float part[4];
                    if (draw_definition(player, node, world, parent_matrix, content_cxform, draw_depth, text_effects,
                                        part)) {
                        lumo_bbox_union(candidate, part, has_candidate);
                        has_candidate = 1;
                    }
                }
            }
            // 9. Bounds of what was drawn.
            if (has_candidate) {
                lumo_bbox_union(bounds, candidate, valid);
                valid = 1;
            }
            // 10. Compositing of the target.
            if (target) composite_target(player, node, &combined, text_effects, has_candidate, bounds, &valid);
        }

        // 11. Clean-up.
        if (scrolled) lumo_pop_clip_rect(player, &scroll);
        if (draw->viewscope_frame)
            lumo_viewscope_send_object_stats(player, (uint64_t)(uintptr_t)node, &before, &draw->frame_stats,
                                             lumo_time_cycles() - cycles, 0);
    }

    return restore_3d(player, was_3d, saved_3d, valid);
}
