// Mask slots and clip rectangles. A mask takes one of at most eight slots (the host's mask bits): its
// content is drawn while the slot's bit is written, later drawing is tested against it. Clip depths,
// script masks and clip rectangles that are not axis-aligned in pixels use slots; axis-aligned clips only
// narrow the current render-target level's clip rectangle.
#include <math.h>

#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_draw.h"

void lumo_reset_mask_slots(Lumo *player) {
    for (int32_t slot = 0; slot < LUMO_MASK_SLOTS; slot++) {
        player->draw.mask_end[slot] = LUMO_MASK_END_FREE;
        player->draw.mask_owner[slot] = nullptr;
    }
}

static int32_t usable_slots(const Lumo *player) {
    return (int32_t)LUMO_MIN(player->pixa_info.mask_bits, (uint32_t)LUMO_MASK_SLOTS);
}

int32_t lumo_alloc_mask_slot(Lumo *player, DisplayNode *owner, uint16_t end_depth) {
    LumoDrawState *draw = &player->draw;
    int32_t count = usable_slots(player);
    // A back end without mask bits is a choice of the host, not a fault of the movie: said once.
    if (count == 0) {
        if (!draw->no_mask_bits_reported)
            lumo_report(player, LUMO_WARNING_UNSUPPORTED,
                        "The rendering back end offers no mask bits: masks mask nothing and are drawn as they are");
        draw->no_mask_bits_reported = 1;
        return -1;
    }
    int32_t taken = -1, released = -1;
    for (int32_t slot = 0; slot < count; slot++) {
        if (draw->mask_end[slot] == LUMO_MASK_END_FREE) {
            taken = slot;
            break;
        }
        if (draw->mask_end[slot] < LUMO_MASK_END_FREE) released = slot;
    }
    if (taken < 0 && released >= 0) {
        lumo_clear_mask_bits(player);
        taken = released;
    }
    if (taken < 0) {
        lumo_report(player, LUMO_WARNING_UNSUPPORTED, "Too many masks are nested inside each other");
        return -1;
    }
    draw->mask_end[taken] = (int16_t)end_depth;
    draw->mask_owner[taken] = owner;
    RenderTargetLevel *level = lumo_current_level(player);
    uint8_t bit = (uint8_t)(1u << taken);
    level->mask_writing |= bit;
    level->mask_in_use |= bit;
    // Masks nest inside a mask's content (a clip layer of a sprite used as a mask): drawing writes the
    // innermost mask's bit only, and the outer one's again once the inner is finished.
    draw->mask_write_outer[taken] = level->mask_write_current;
    level->mask_write_current = bit;
    return taken;
}

void lumo_finish_mask(Lumo *player, int32_t slot, const float *box) {
    LumoDrawState *draw = &player->draw;
    RenderTargetLevel *level = lumo_current_level(player);
    uint8_t bit = (uint8_t)(1u << slot);
    level->mask_writing &= (uint8_t)~bit;
    if (level->mask_write_current == bit) level->mask_write_current = draw->mask_write_outer[slot];
    level->mask_active |= bit;
    memcpy(draw->mask_box[slot], box, sizeof draw->mask_box[slot]);
    draw->clip_rect[0] = LUMO_MAX(draw->clip_rect[0], box[0]);
    draw->clip_rect[1] = LUMO_MAX(draw->clip_rect[1], box[1]);
    draw->clip_rect[2] = LUMO_MIN(draw->clip_rect[2], box[2]);
    draw->clip_rect[3] = LUMO_MIN(draw->clip_rect[3], box[3]);
}

void lumo_release_mask_slot(Lumo *player, int32_t slot) {
    LumoDrawState *draw = &player->draw;
    RenderTargetLevel *level = lumo_current_level(player);
    uint8_t bit = (uint8_t)(1u << slot);
    draw->mask_end[slot] = LUMO_MASK_END_RELEASED;
    draw->mask_owner[slot] = nullptr;
    level->mask_to_clear |= bit;
    level->mask_active &= (uint8_t)~bit;
    level->mask_in_use &= (uint8_t)~bit;
    lumo_end_masking(player, slot);
    lumo_update_clip_rect(player);
}

void lumo_intersect_level_clip(Lumo *player, ClipSave *save, RenderTargetLevel *level, const float *box) {
    LumoDrawState *draw = &player->draw;
    int32_t b[4];
    lumo_pixel_rect_outward(box, b);
    memcpy(save->clip, level->clip, sizeof save->clip);
    save->has_clip = level->has_clip;
    if (level->has_clip) {
        b[0] = LUMO_MAX(b[0], level->clip[0]);
        b[1] = LUMO_MAX(b[1], level->clip[1]);
        b[2] = LUMO_MIN(b[2], level->clip[2]);
        b[3] = LUMO_MIN(b[3], level->clip[3]);
    }
    // An empty box keeps its left and top edge.
    b[2] = LUMO_MAX(b[2], b[0]);
    b[3] = LUMO_MAX(b[3], b[1]);
    int32_t reach[4];
    lumo_pixel_rect_outward(lumo_level_reach(player), reach);
    int32_t c[4] = {LUMO_MAX(reach[0], b[0]), LUMO_MAX(reach[1], b[1]), LUMO_MIN(reach[2], b[2]),
                    LUMO_MIN(reach[3], b[3])};
    if (c[0] > c[2]) c[0] = c[2] = LUMO_MAX(reach[0], c[2]);
    if (c[1] > c[3]) c[1] = c[3] = LUMO_MAX(reach[1], c[3]);
    memcpy(level->clip, c, sizeof c);
    level->has_clip = 1;
    draw->clip_rect[0] = LUMO_MAX(draw->clip_rect[0], box[0]);
    draw->clip_rect[1] = LUMO_MAX(draw->clip_rect[1], box[1]);
    draw->clip_rect[2] = LUMO_MIN(draw->clip_rect[2], box[2]);
    draw->clip_rect[3] = LUMO_MIN(draw->clip_rect[3], box[3]);
}

static int32_t keeps_rectangles_aligned(const float *m) {
    return (m[1] == 0.0f && m[2] == 0.0f) || (m[0] == 0.0f && m[3] == 0.0f);
}

void lumo_push_clip_rect(Lumo *player, ClipSave *save, const float *rect, const float *matrix) {
    LumoDrawState *draw = &player->draw;
    save->mask_slot = -1;
    float box[4];
    lumo_bbox_transform(box, rect, matrix);
    if (!draw->in_3d && keeps_rectangles_aligned(matrix)) {
        lumo_intersect_level_clip(player, save, lumo_current_level(player), box);
        return;
    }
    // Rotated, skewed or projected: the rectangle itself is drawn as a mask.
    int32_t slot = lumo_alloc_mask_slot(player, &player->stage_node, LUMO_MASK_END_WHOLE);
    if (slot >= 0) {
        PixaRenderState state;
        lumo_renderstate_reset(player, &state);
        state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
        state.texture_kind = PIXA_TEXTURE_NONE;
        state.blend_kind = PIXA_BLEND_REPLACE;
        draw->mask_drawing++;
        lumo_start_masking(player, box, slot);
        lumo_set_draw_matrix(player, matrix);
        lumo_draw_quad(player, &state, rect[0], rect[1], rect[2], rect[3], 0.0f, 0.0f, 0.0f, 0.0f);
        draw->mask_drawing--;
        lumo_finish_mask(player, slot, box);
        save->mask_slot = slot;
    }
    RenderTargetLevel *level = lumo_current_level(player);
    if (!draw->in_3d) {
        lumo_intersect_level_clip(player, save, level, box);
    } else {
        memcpy(save->clip, level->clip, sizeof save->clip);
        save->has_clip = level->has_clip;
    }
}

void lumo_pop_clip_rect(Lumo *player, const ClipSave *save) {
    if (save->mask_slot >= 0) lumo_release_mask_slot(player, save->mask_slot);
    RenderTargetLevel *level = lumo_current_level(player);
    level->has_clip = (uint8_t)save->has_clip;
    memcpy(level->clip, save->clip, sizeof level->clip);
    lumo_update_clip_rect(player);
}

void lumo_offset_tile_rect(Lumo *player, RenderTargetLevel *level, int32_t dx, int32_t dy) {
    const int32_t *saved = player->draw.saved_text_clip;
    level->clip[0] = saved[0] + dx;
    level->clip[1] = saved[1] + dy;
    level->clip[2] = saved[2] + dx;
    level->clip[3] = saved[3] + dy;
}
