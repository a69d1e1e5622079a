// World matrices, local bounds and the bounds pass: where a display object is (its matrix combined with
// its parents'), how large it is in its own coordinates, and the world bounds recorded in every node once
// per frame (culling, the debug highlight and mouse picking read them). The same pass notes the glyphs of
// visible text, and the glyph-cache update makes sure they are all in the cache before the frame draws.
#include <math.h>
#include <stdlib.h>

#include "lumo_config.h"
#include "lumo_host.h"
#include "lumo_report.h"

#include "swf_as3_bitmap_data.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_bitmap.h"
#include "swf_shape.h"
#include "swf_timeline.h"

static const float k_identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
static const float k_far = 5000000.0f;  // the bounds of objects under a 3D transform: never culled

static inline int32_t is_visible(const DisplayNode *node) { return (node->flags_c & LUMO_NODE_C_VISIBLE) != 0; }

static inline int32_t has_scroll_rect(const DisplayNode *node) {
    return (node->flags_a & LUMO_NODE_A_SCROLL_RECT) != 0;
}

// ---- world matrices ----

void lumo_get_world_matrix(Lumo *player, DisplayNode *node, float *out) {
    if (node == &player->stage_node) {
        memcpy(out, k_identity, sizeof k_identity);
        return;
    }
    float m[6];
    memcpy(m, node->matrix, sizeof m);
    for (DisplayNode *up = node->parent; up != nullptr && up != &player->stage_node; up = up->parent)
        lumo_matrix_concat(m, up->matrix, m);
    memcpy(out, m, sizeof m);
}

// The scroll-rectangle variants: every parent with a scroll rectangle shifts its children by minus the
// rectangle's origin, as drawing does. from_stage: the stage counts as the identity.
static void world_matrix_scrolled(Lumo *player, DisplayNode *node, float *out, int32_t from_stage) {
    if (from_stage && node == &player->stage_node) {
        memcpy(out, k_identity, sizeof k_identity);
        return;
    }
    float m[6];
    memcpy(m, node->matrix, sizeof m);
    for (DisplayNode *up = node->parent; up != nullptr; up = up->parent) {
        if (has_scroll_rect(up)) {
            m[4] -= up->scroll_rect[0];
            m[5] -= up->scroll_rect[1];
        }
        if (from_stage && up == &player->stage_node) break;
        lumo_matrix_concat(m, up->matrix, m);
    }
    memcpy(out, m, sizeof m);
}

void lumo_get_world_matrix_3d(Lumo *player, DisplayNode *node, float *out) {
    world_matrix_scrolled(player, node, out, 0);
}

void lumo_get_world_matrix_3d_from_stage(Lumo *player, DisplayNode *node, float *out) {
    world_matrix_scrolled(player, node, out, 1);
}

// ---- content boxes ----

int32_t lumo_bitmap_node_rect(Lumo *player, const DisplayNode *node, float *box) {
    if (node->texture_substitution != nullptr) {
        box[0] = 0.0f;
        box[1] = 0.0f;
        box[2] = (float)node->texture_substitution->width;
        box[3] = (float)node->texture_substitution->height;
        return 1;
    }
    // The BitmapData a script gave the bitmap sizes it, whether or not its image is drawn.
    if (const As3BitmapData *data = lumo_node_bitmap_data(player->vm, node)) {
        box[0] = 0.0f;
        box[1] = 0.0f;
        box[2] = (float)data->width;
        box[3] = (float)data->height;
        return 1;
    }
    const CharacterDef *definition = node->definition;
    if (definition == nullptr || definition->kind != LUMO_KIND_BITMAP || definition->id == 0) return 0;
    const BitmapDef *bitmap = (const BitmapDef *)definition;
    box[0] = 0.0f;
    box[1] = 0.0f;
    box[2] = (float)bitmap->width;
    box[3] = (float)bitmap->height;
    return 1;
}

static int32_t button_state_slot(const DisplayNode *node) {
    int32_t state = lumo_button_current_state(node);
    return state >= 1 && state < node->depth_table_size ? state : -1;
}

static DisplayNode *button_state_object(const DisplayNode *node, int32_t slot) {
    if (slot < 0 || slot >= node->depth_table_size || node->depth_table == nullptr) return nullptr;
    return node->depth_table[slot];
}

// ---- local bounds ----

static void collect_bounds(Lumo *player, const float *matrix, float *box, DisplayNode *node);

void lumo_collect_bounds(Lumo *player, const float *matrix, float *box, DisplayNode *node) {
    if (!lumo_draw_enter_nesting(player)) return;
    collect_bounds(player, matrix, box, node);
    lumo_draw_leave_nesting(player);
}

static void collect_bounds(Lumo *player, const float *matrix, float *box, DisplayNode *node) {
    float t[6];
    if (matrix == nullptr) memcpy(t, k_identity, sizeof t);
    else lumo_matrix_concat(t, matrix, node->matrix);
    float part[4];
    if (node->runtime_shape != nullptr) {
        lumo_bbox_transform(part, node->runtime_shape->bounds, t);
        lumo_bbox_merge(box, part);
    }
    if (node->first_child != nullptr) {
        for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling)
            lumo_collect_bounds(player, t, box, child);
        return;
    }
    const CharacterDef *definition = node->definition;
    if (definition == nullptr) return;
    float content[4];
    const float *through = t;
    float text_matrix[6];
    switch (node->kind) {
    case LUMO_KIND_SHAPE:
    case LUMO_KIND_MORPH_SHAPE:
        memcpy(content, ((const ShapeDef *)definition)->bounds, sizeof content);
        break;
    case LUMO_KIND_BITMAP:
        if (!lumo_bitmap_node_rect(player, node, content)) return;
        break;
    case LUMO_KIND_SIMPLE_TEXT: {
        const SimpleTextDef *text = (const SimpleTextDef *)definition;
        memcpy(content, text->bounds, sizeof content);
        lumo_matrix_concat(text_matrix, t, text->matrix);
        through = text_matrix;
        break;
    }
    case LUMO_KIND_EDIT_TEXT:
        if (node->text_field == nullptr) return;
        lumo_textfield_bounds(node->text_field, content);
        break;
    case LUMO_KIND_SIMPLE_BUTTON: {
        DisplayNode *shown = button_state_object(node, button_state_slot(node));
        if (shown != nullptr) lumo_collect_bounds(player, t, box, shown);
        DisplayNode *hit = button_state_object(node, LUMO_BUTTON_SLOT_HIT);
        if (hit != nullptr) lumo_collect_bounds(player, t, box, hit);
        return;
    }
    default:
        return;
    }
    lumo_bbox_transform(part, content, through);
    lumo_bbox_merge(box, part);
}

int32_t lumo_get_bounds(Lumo *player, float *out, DisplayNode *node) {
    float box[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    lumo_collect_bounds(player, nullptr, box, node);
    if (box[2] >= box[0]) {
        memcpy(out, box, sizeof box);
        return 1;
    }
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return 0;
}

// ---- filter padding ----

// Moves a padded box by a filter's offset on its own side only: negative parts grow x0 and y0, positive
// parts x1 and y1.
static void offset_rect(Lumo *player, float *box, float distance, float angle) {
    float dx, dy;
    lumo_filter_offset(player, &dx, &dy, distance, angle);
    box[0] += LUMO_MIN(dx, 0.0f);
    box[1] += LUMO_MIN(dy, 0.0f);
    box[2] += LUMO_MAX(dx, 0.0f);
    box[3] += LUMO_MAX(dy, 0.0f);
}

void lumo_filter_pad_bounds(Lumo *player, float *box, const FilterRecord *filter) {
    LumoFilterGeometry g;
    int32_t family = lumo_filter_geometry(filter, &g);
    if (family == LUMO_FILTER_FAMILY_PLAIN) return;
    if (family == LUMO_FILTER_FAMILY_BLUR) {
        lumo_blur_padded_rect(player, box, box, g.blur_x, g.blur_y, g.passes);
        return;
    }
    float s[4];
    lumo_blur_padded_rect(player, s, box, g.blur_x, g.blur_y, g.passes);
    offset_rect(player, s, g.distance, g.angle);
    if (g.inner) return;
    lumo_bbox_union(box, s, !g.knockout);
}

// ---- the bounds pass ----

// Unites a child's recorded bounds into r, copying while nothing was valid yet, and takes on how far its
// meshes reach past them: what reaches past a child's bounds reaches at most as far past their union.
static void unite_recorded(float *r, float *margin, int32_t *valid, const DisplayNode *child) {
    lumo_bbox_union(r, child->world_bounds, *valid);
    *margin = LUMO_MAX(*margin, child->cull_margin);
    *valid = 1;
}

// A shape's overhang in pixels through T: the box grown by it on every side goes through T into one
// grown by it times T's reach along each axis. Plus the pixel an anti-aliased hairline reaches.
static float overhang_pixels(const ShapeDef *shape, const float *t) {
    if (!(shape->overhang > 0.0f)) return 0.0f;
    float widen = LUMO_MAX(fabsf(t[0]) + fabsf(t[1]), fabsf(t[2]) + fabsf(t[3]));
    float pixels = shape->overhang * widen + 1.0f;
    return pixels < 1e30f ? pixels : 1e30f;
}

static int32_t compute_bounds(Lumo *player, const float *parent_matrix, DisplayNode *node, GlyphNote *scan_list,
                              int32_t *scan_count, int32_t in_3d);

// Whether the scene walk draws the node: it and its parents are shown (or are mask layers), and it is in no
// button's hit state. Only what is drawn spends the frame's filter budget.
static int32_t drawn_by_walk(Lumo *player, const DisplayNode *node) {
    for (const DisplayNode *n = node; n != nullptr && n != &player->stage_node; n = n->parent) {
        if (!is_visible(n) && n->clip_depth < 0) return 0;
        const DisplayNode *up = n->parent;
        if (up != nullptr && up->kind == LUMO_KIND_SIMPLE_BUTTON &&
            button_state_object(up, LUMO_BUTTON_SLOT_HIT) == n)
            return 0;
    }
    return 1;
}

int32_t lumo_compute_bounds(Lumo *player, const float *parent_matrix, DisplayNode *node, GlyphNote *scan_list,
                            int32_t *scan_count, int32_t in_3d) {
    // Nodes below the nesting limit are not drawn: they record nothing.
    if (!lumo_draw_enter_nesting(player)) return 0;
    int32_t valid = compute_bounds(player, parent_matrix, node, scan_list, scan_count, in_3d);
    lumo_draw_leave_nesting(player);
    return valid;
}

static int32_t compute_bounds(Lumo *player, const float *parent_matrix, DisplayNode *node, GlyphNote *scan_list,
                              int32_t *scan_count, int32_t in_3d) {
    if (node->transform_3d != nullptr) in_3d = 1;
    float r[4] = {0.0f, 0.0f, 0.0f, 0.0f}, margin = 0.0f;
    int32_t valid = 0;
    float t[6];
    lumo_matrix_concat(t, parent_matrix != nullptr ? parent_matrix : k_identity, node->matrix);
    if (has_scroll_rect(node)) {
        float x = node->scroll_rect[0], y = node->scroll_rect[1];
        t[4] -= t[0] * x + t[1] * y;
        t[5] -= t[2] * x + t[3] * y;
    }
    const CharacterDef *definition = node->definition;
    switch (node->kind) {
    case LUMO_KIND_SHAPE:
    case LUMO_KIND_MORPH_SHAPE:
        if (definition != nullptr) {
            const ShapeDef *shape = (const ShapeDef *)definition;
            lumo_bbox_transform(r, shape->bounds, t);
            margin = overhang_pixels(shape, t);
            valid = 1;
        }
        break;
    case LUMO_KIND_MOVIE_CLIP:
        for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling)
            if (lumo_compute_bounds(player, t, child, scan_list, scan_count, in_3d))
                unite_recorded(r, &margin, &valid, child);
        break;
    case LUMO_KIND_BITMAP: {
        float content[4];
        if (definition != nullptr && lumo_bitmap_node_rect(player, node, content)) {
            lumo_bbox_transform(r, content, t);
            valid = 1;
        }
        break;
    }
    case LUMO_KIND_SIMPLE_TEXT:
        if (definition != nullptr) {
            const SimpleTextDef *text = (const SimpleTextDef *)definition;
            if (scan_list != nullptr && is_visible(node)) {
                float text_matrix[6];
                lumo_matrix_concat(text_matrix, t, text->matrix);
                lumo_fontcache_scan_static_text(player, text, text_matrix, scan_list, scan_count,
                                                player->draw.scan_limit);
            }
            lumo_bbox_transform(r, text->bounds, t);
            valid = 1;
        }
        break;
    case LUMO_KIND_EDIT_TEXT:
        if (definition != nullptr && node->text_field != nullptr) {
            float content[4];
            lumo_textfield_bounds(node->text_field, content);
            if (scan_list != nullptr && is_visible(node))
                lumo_fontcache_scan_textfield(player, node->text_field, t, scan_list, scan_count,
                                              player->draw.scan_limit);
            lumo_bbox_transform(r, content, t);
            valid = 1;
        }
        break;
    case LUMO_KIND_SIMPLE_BUTTON: {
        DisplayNode *hit = button_state_object(node, LUMO_BUTTON_SLOT_HIT);
        if (hit != nullptr && lumo_compute_bounds(player, t, hit, scan_list, scan_count, in_3d))
            unite_recorded(r, &margin, &valid, hit);
        DisplayNode *shown = button_state_object(node, button_state_slot(node));
        if (shown != nullptr && lumo_compute_bounds(player, t, shown, scan_list, scan_count, in_3d))
            unite_recorded(r, &margin, &valid, shown);
        break;
    }
    default:
        return 0;
    }
    // A script's drawing: its bounds are those of its points and lines already.
    if (node->runtime_shape != nullptr) {
        float part[4];
        lumo_bbox_transform(part, node->runtime_shape->bounds, t);
        lumo_bbox_union(r, part, valid);
        valid = 1;
    }
    // Filters grow a box by the same amounts wherever it lies: the margin stays as it is.
    if (valid)
        for (uint32_t i = 0; i < node->filter_count && node->filters != nullptr; i++)
            lumo_filter_pad_bounds(player, r, &node->filters[i]);
    if (in_3d && valid) {
        r[0] = -k_far;
        r[1] = -k_far;
        r[2] = k_far;
        r[3] = k_far;
        margin = 0.0f;
    }
    memcpy(node->world_bounds, r, sizeof r);
    node->cull_margin = margin;
    // Children first, as the drawing composites their filters before their parent's.
    if (node->filter_count != 0 && valid && player->draw.counting_filters && drawn_by_walk(player, node) &&
        lumo_filters_run_in_target(player, node))
        lumo_filter_frame_count(player, node, in_3d);
    return valid;
}

void lumo_fontcache_scan_stage(Lumo *player, const float *matrix) {
    if (player->stage_node.kind == LUMO_KIND_NONE) return;
    int32_t count = 0;
    lumo_compute_bounds(player, matrix, &player->stage_node, nullptr, &count, 0);
}

// ---- the glyph-cache update pass ----

// The player whose glyph scan holds the host's buffer: players drawing on other threads at the same time
// scan into blocks of their own.
static Lumo *lumo_font_calc_holder;

// The scan list of this frame: the host's buffer, or a block of the player's heap kept between frames.
static GlyphNote *scan_storage(Lumo *player, int32_t *capacity) {
    Lumo *holder = nullptr;
    if (lumo_font_calc_buffer != nullptr &&
        (__atomic_compare_exchange_n(&lumo_font_calc_holder, &holder, player, 0, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED) ||
         holder == player)) {
        *capacity = lumo_font_calc_chars;
        return (GlyphNote *)lumo_font_calc_buffer;
    }
    LumoDrawState *draw = &player->draw;
    int32_t wanted = LUMO_MIN(LUMO_MAX(lumo_font_calc_chars, 0), (int32_t)LUMO_FONT_CALC_MAX_CHARS);
    if (draw->scan_list == nullptr || draw->scan_capacity != wanted) {
        if (draw->scan_list != nullptr) lumo_free(player, draw->scan_list);
        draw->scan_list = nullptr;
        draw->scan_capacity = 0;
        if (wanted > 0) {
            draw->scan_list = (GlyphNote *)lumo_alloc_nothrow(player, (size_t)wanted * sizeof(GlyphNote),
                                                              LUMO_MEM_GR_FONT_CACHE_TABLE, __FILE__);
            if (draw->scan_list != nullptr) draw->scan_capacity = wanted;
            else lumo_draw_memory_refused();  // the frame's glyphs are drawn as vectors
        }
    }
    *capacity = draw->scan_capacity;
    return draw->scan_list;
}

void lumo_draw_release_scan_buffer(Lumo *player) {
    Lumo *holder = player;
    __atomic_compare_exchange_n(&lumo_font_calc_holder, &holder, (Lumo *)nullptr, 0, __ATOMIC_RELEASE,
                                __ATOMIC_RELAXED);
}

void lumo_draw_release_scan_list(Lumo *player) {
    if (player->draw.scan_list != nullptr) lumo_free(player, player->draw.scan_list);
    player->draw.scan_list = nullptr;
    player->draw.scan_capacity = 0;
}

int32_t lumo_glyph_note_compare(const GlyphNote *a, const GlyphNote *b) {
    float ka = (a->font->ascent + a->font->descent) * a->height;
    float kb = (b->font->ascent + b->font->descent) * b->height;
    if (!(ka >= kb)) return -1;  // also when a's key is not a number
    if (ka > kb) return 1;
    return 0;
}

static int glyph_note_sort(const void *a, const void *b) {
    return lumo_glyph_note_compare((const GlyphNote *)a, (const GlyphNote *)b);
}

void lumo_fontcache_texture_begin(Lumo *player) {
    PixaTextureHandle *slot = lumo_fontcache_texture_slot(player);
    PixaTextureHandle texture = slot != nullptr ? *slot : nullptr;
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)UpdateTexture_Begin");
    lumo_pixa->UpdateTexture_Begin(texture, slot, &stats);
    // Open until the end: a fatal error meanwhile closes it (see the frame start).
    DrawOpenPairs *pairs = &player->draw.open_pairs;
    pairs->update_texture = texture;
    pairs->update_slot = slot;
    pairs->update_open = 1;
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
}

void lumo_fontcache_texture_end(Lumo *player) {
    PixaTextureHandle *slot = lumo_fontcache_texture_slot(player);
    PixaTextureHandle texture = slot != nullptr ? *slot : nullptr;
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)UpdateTexture_End");
    lumo_pixa->UpdateTexture_End(texture, slot, &stats);
    player->draw.open_pairs.update_open = 0;
    LUMO_ZONE_END();
    lumo_report_draw_stats(player, &stats);
}

void lumo_update_fontcache(Lumo *player, const float *matrix) {
    LumoDrawState *draw = &player->draw;
    int32_t capacity = 0;
    GlyphNote *list = scan_storage(player, &capacity);
    int32_t count = 0;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_update_fontcache:scan");
    draw->scan_limit = list != nullptr ? capacity : 0;
    draw->counting_filters = 1;
    lumo_compute_bounds(player, matrix, &player->stage_node, draw->scan_limit > 0 ? list : nullptr, &count, 0);
    draw->counting_filters = 0;
    LUMO_PROFILER_MESSAGE(33, "(lumo/render)fontcache sees %d visible characters", count);
    LUMO_ZONE_END();
    if (count == 0) {
        lumo_draw_release_scan_buffer(player);
        return;
    }

    LUMO_ZONE_BEGIN("(lumo/render)lumo_update_fontcache:build");
    if (lumo_fontcache_create_texture(player) != nullptr) {
        lumo_fontcache_texture_begin(player);
        int32_t stopped = 0;
        for (int32_t i = 0; i < count && !stopped; i++) stopped = lumo_fontcache_lookup(player, &list[i]) == 2;
        lumo_fontcache_texture_end(player);
        // Full with glyphs of older frames: start again, smallest glyphs first. A second overflow stays.
        if (stopped && lumo_fontcache_is_dirty(player)) {
            lumo_fontcache_flush(player);
            if (lumo_fontcache_create_texture(player) != nullptr) {
                lumo_fontcache_texture_begin(player);
                qsort(list, (size_t)count, sizeof(GlyphNote), glyph_note_sort);
                for (int32_t i = 0; i < count; i++) lumo_fontcache_lookup(player, &list[i]);
                lumo_fontcache_texture_end(player);
            }
        }
    }
    lumo_draw_release_scan_buffer(player);
    LUMO_ZONE_END();
}
