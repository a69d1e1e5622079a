// Render states and the render-target level stack: the state record every draw call hands the host, the
// routines that reset it and set its colour, and the push and pop of off-screen targets, each level with
// its own anti-alias counter, mask-bit bookkeeping and clip.
#include <math.h>

#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"

// The mesh transform of a state that draws no cached mesh.
static const float k_identity_2x2[4] = {1.0f, 0.0f, 0.0f, 1.0f};

RenderTargetLevel *lumo_current_level(Lumo *player) { return &player->draw.levels[player->draw.level_index]; }

const float *lumo_level_reach(const Lumo *player) {
    const LumoDrawState *draw = &player->draw;
    return draw->level_index == 0 ? draw->tile_rect : draw->levels[draw->level_index].reach;
}

void lumo_renderstate_reset(Lumo *player, PixaRenderState *state) {
    const RenderTargetLevel *level = lumo_current_level(player);
    // Every field the host receives is set: what a draw does not use reads as zeros.
    memset(state, 0, sizeof *state);
    state->color[0] = state->color[1] = state->color[2] = state->color[3] = 1.0f;
    if (level->has_clip) state->flags |= PIXA_STATE_CLIP;
    memcpy(state->clip, level->clip, sizeof state->clip);
    state->mask_test = level->mask_active;
    state->mask_write = level->mask_write_current;
    state->mesh_transform = k_identity_2x2;
}

void lumo_renderstate_set_color(PixaRenderState *state, float r, float g, float b, float a) {
    state->color[0] = r;
    state->color[1] = g;
    state->color[2] = b;
    state->color[3] = a;
}

void lumo_renderstate_set_color_bytes(PixaRenderState *state, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const float k = 1.0f / 255.0f;
    lumo_renderstate_set_color(state, (float)r * k, (float)g * k, (float)b * k, (float)a * k);
}

void lumo_renderstate_set_color_cxform(PixaRenderState *state, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                                       const Cxform *cxform) {
    lumo_renderstate_set_color_bytes(state, r, g, b, a);
    if (cxform == nullptr || !cxform->has_mult) return;
    for (int32_t i = 0; i < 3; i++) state->color[i] = LUMO_MAX(state->color[i] * cxform->mult[i], 0.0f);
    float alpha = state->color[3] * cxform->mult[3];
    state->color[3] = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
}

void lumo_clear_mask_bits(Lumo *player) {
    RenderTargetLevel *level = lumo_current_level(player);
    lumo_pixa->ClearMaskBits(level->mask_to_clear);
    for (int32_t slot = 0; slot < LUMO_MASK_SLOTS; slot++)
        if (player->draw.mask_end[slot] < LUMO_MASK_END_FREE) player->draw.mask_end[slot] = LUMO_MASK_END_FREE;
    level->mask_to_clear = 0;
}

void lumo_reset_render_targets(Lumo *player) {
    player->draw.level_index = 0;
    memset(&player->draw.levels[0], 0, sizeof(RenderTargetLevel));
}

// The level hands its anti-alias counter and mask bookkeeping on to the next: bits in use and bits still
// to clear stay valid across a target, the masks themselves (active, written) and the clip do not.
static void inherit_level(RenderTargetLevel *to, const RenderTargetLevel *from) {
    to->antialias_counter = from->antialias_counter;
    to->mask_in_use = from->mask_in_use;
    to->mask_to_clear = from->mask_to_clear;
}

void lumo_target_pixels(const Lumo *player, const float *rect, int32_t *pixels) {
    lumo_pixel_rect_outward(rect, pixels);
    pixels[0] = LUMO_MAX(pixels[0], 0);
    pixels[1] = LUMO_MAX(pixels[1], 0);
    pixels[2] = LUMO_MIN(pixels[2], player->display_width);
    pixels[3] = LUMO_MIN(pixels[3], player->display_height);
}

int32_t lumo_start_texture_draw_buffer(Lumo *player, const float *rect, uint32_t flag_a, uint32_t flag_b,
                                       uint32_t flag_c) {
    int32_t pixels[4];
    lumo_target_pixels(player, rect, pixels);
    if (pixels[0] >= pixels[2] || pixels[1] >= pixels[3]) return 0;
    // The level array holds 15 targets above the frame's own; a push past them is refused, whoever asks.
    if (player->draw.level_index + 1 >= LUMO_RENDER_TARGET_LEVELS) return 0;

    const RenderTargetLevel *parent = lumo_current_level(player);
    RenderTargetLevel *level = &player->draw.levels[player->draw.level_index + 1];
    const float *parent_reach = lumo_level_reach(player);
    memset(level, 0, sizeof *level);
    inherit_level(level, parent);
    // A filter's target is drawn whole, whatever part of it the tile shows: its filters bring content
    // from anywhere in it into the tile.
    if (flag_a) {
        for (int32_t i = 0; i < 4; i++) level->reach[i] = (float)pixels[i];
    } else {
        memcpy(level->reach, parent_reach, sizeof level->reach);
    }
    float saved_clip[4];
    memcpy(saved_clip, player->draw.clip_rect, sizeof saved_clip);
    player->draw.level_index++;
    memcpy(player->draw.clip_rect, level->reach, sizeof player->draw.clip_rect);

    uint32_t flags = 2u | (flag_a ? 1u : 0u) | (flag_b ? 4u : 0u) | (flag_c ? 8u : 0u);
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::StartTextureDrawBuffer");
    int32_t started = lumo_pixa->StartTextureDrawBuffer(pixels, 0, flags, 0, &stats);
    LUMO_ZONE_END();
    lumo_report_draw_stats(player, &stats);
    if (!started) {
        // A refused target leaves the stack and the clip as they were.
        player->draw.level_index--;
        memcpy(player->draw.clip_rect, saved_clip, sizeof saved_clip);
    }
    return started;
}

PixaTextureHandle lumo_end_texture_draw_buffer(Lumo *player) {
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::EndTextureDrawBuffer");
    PixaTextureHandle texture = lumo_pixa->EndTextureDrawBuffer(&stats);
    LUMO_ZONE_END();
    lumo_report_draw_stats(player, &stats);
    if (player->draw.level_index > 0) {
        const RenderTargetLevel *popped = lumo_current_level(player);
        player->draw.level_index--;
        if (player->pixa_info.render_target_flag != 0 || player->draw.level_index != 0)
            inherit_level(lumo_current_level(player), popped);
    }
    lumo_update_clip_rect(player);
    return texture;
}

void lumo_update_clip_rect(Lumo *player) {
    LumoDrawState *draw = &player->draw;
    const RenderTargetLevel *level = lumo_current_level(player);
    float clip[4];
    memcpy(clip, lumo_level_reach(player), sizeof clip);
    for (int32_t slot = 0; slot < LUMO_MASK_SLOTS; slot++) {
        if (!(level->mask_active & (1u << slot))) continue;
        const float *box = draw->mask_box[slot];
        clip[0] = LUMO_MAX(clip[0], box[0]);
        clip[1] = LUMO_MAX(clip[1], box[1]);
        clip[2] = LUMO_MIN(clip[2], box[2]);
        clip[3] = LUMO_MIN(clip[3], box[3]);
    }
    if (level->has_clip) {
        clip[0] = LUMO_MAX(clip[0], (float)level->clip[0]);
        clip[1] = LUMO_MAX(clip[1], (float)level->clip[1]);
        clip[2] = LUMO_MIN(clip[2], (float)level->clip[2]);
        clip[3] = LUMO_MIN(clip[3], (float)level->clip[3]);
    }
    memcpy(draw->clip_rect, clip, sizeof clip);
}
