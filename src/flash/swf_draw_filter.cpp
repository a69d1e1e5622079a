// Filter drawing: the host applies bitmap filters (blur, drop shadow, glow, bevel and their gradient
// forms, colour matrix) to an object's off-screen texture through FilterQuad with a render state of blend
// kind 4 naming the filter and its parameters in render-target pixels; the host answers with the filtered
// texture in the state. Each filter grows the content rectangle by what it draws outside it; the bounds
// pass predicts the same growth with the padding and offset below.
#include <math.h>

#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_timeline.h"

// Scripts store any blur and quality; drawing takes sizes within 0..255 (NaN as 0) and at most 15 passes, so
// that a negative size never turns the padded box inside out and a huge one asks for no giant target.
static float blur_limit(float blur) {
    if (!(blur > 0.0f)) return 0.0f;
    return blur < (float)LUMO_FILTER_MAX_BLUR ? blur : (float)LUMO_FILTER_MAX_BLUR;
}

static void blur_limits(float *blur_x, float *blur_y, uint32_t *quality) {
    *blur_x = blur_limit(*blur_x);
    *blur_y = blur_limit(*blur_y);
    if (*quality > LUMO_FILTER_MAX_PASSES) *quality = LUMO_FILTER_MAX_PASSES;
}

void lumo_blur_padded_rect(Lumo *player, float *out, const float *in, float blur_x, float blur_y, uint32_t quality) {
    blur_limits(&blur_x, &blur_y, &quality);
    float px = ceilf((blur_x - 1.0f) * player->stage_scale_x * 0.5f) * (float)quality;
    float py = ceilf((blur_y - 1.0f) * player->stage_scale_y * 0.5f) * (float)quality;
    out[0] = in[0] - px;
    out[1] = in[1] - py;
    out[2] = in[2] + px;
    out[3] = in[3] + py;
}

void lumo_filter_offset(Lumo *player, float *dx, float *dy, float distance, float angle) {
    *dx = cosf(angle) * player->stage_scale_x * distance;
    *dy = sinf(angle) * player->stage_scale_y * distance;
}

PixaTextureHandle lumo_draw_blur(Lumo *player, float *content, float *out, PixaTextureHandle texture, float blur_x,
                                 float blur_y, uint32_t quality, uint32_t free_source) {
    LUMO_ZONE_BEGIN("(lumo/render/filter)lumo_draw_blur");
    blur_limits(&blur_x, &blur_y, &quality);
    PixaRenderState state;
    lumo_renderstate_reset(player, &state);
    state.blend_kind = PIXA_BLEND_FILTER;
    state.filter_kind = PIXA_FILTER_BLUR;
    state.blur_quality = quality & 0xFF;
    state.blur_size[0] = (blur_x - 1.0f) * player->stage_scale_x + 1.0f;
    state.blur_size[1] = (blur_y - 1.0f) * player->stage_scale_y + 1.0f;
    state.texture = texture;
    lumo_blur_padded_rect(player, out, content, blur_x, blur_y, quality);
    lumo_filter_quad(player, &state, content);
    lumo_unlock_handles(player);
    if (free_source && state.texture != texture) lumo_free_texture(player, texture, nullptr);
    LUMO_ZONE_END();
    return state.texture;
}

// A colour of four bytes, premultiplied, as filter parameters.
static void premultiplied_color(float *out, const uint8_t *rgba) {
    float alpha = (float)rgba[3] / 255.0f;
    for (int32_t i = 0; i < 3; i++) out[i] = (float)rgba[i] / 255.0f * alpha;
    out[3] = alpha;
}

// The shared tail of the shadow and bevel routines: the filter quad over the content rectangle, which the
// out rectangle then takes, and the textures no longer in use given back.
static PixaTextureHandle finish_effect(Lumo *player, PixaRenderState *state, float *content, float *out,
                                       PixaTextureHandle given, PixaTextureHandle blurred) {
    lumo_filter_quad(player, state, content);
    lumo_unlock_handles(player);
    memcpy(out, content, 4 * sizeof(float));
    if (given != state->texture) lumo_free_texture(player, given, nullptr);
    if (blurred != nullptr && blurred != state->texture && blurred != given) lumo_free_texture(player, blurred, nullptr);
    return state->texture;
}

PixaTextureHandle lumo_draw_dropshadow(Lumo *player, float *content, float *out, PixaTextureHandle texture,
                                       float blur_x, float blur_y, uint32_t quality, const uint8_t *color,
                                       float distance, float angle, float strength, uint32_t inner, uint32_t knockout,
                                       PixaTextureHandle gradient, uint32_t on_top) {
    LUMO_ZONE_BEGIN("(lumo/render/filter)lumo_draw_dropshadow");
    PixaTextureHandle blurred = texture;
    PixaTextureHandle result = nullptr;
    if (blur_x != 0.0f || blur_y != 0.0f) {
        blurred = lumo_draw_blur(player, content, out, texture, blur_x, blur_y, quality, 0);
    } else {
        memcpy(out, content, 4 * sizeof(float));
    }
    if (blurred == nullptr) {
        lumo_free_texture(player, texture, nullptr);
    } else {
        PixaRenderState state;
        lumo_renderstate_reset(player, &state);
        state.texture = blurred;
        state.texture2 = texture;
        state.gradient_texture = gradient;
        premultiplied_color(state.filter.shadow.color, color);
        float dx, dy;
        lumo_filter_offset(player, &dx, &dy, distance, angle);
        state.filter.shadow.offset[0] = dx;
        state.filter.shadow.offset[1] = dy;
        state.filter.shadow.strength = strength;
        state.blend_kind = PIXA_BLEND_FILTER;
        state.filter_kind = PIXA_FILTER_SHADOW;
        // A gradient glow on top of the object is drawn outside it only.
        uint32_t is_inner = (on_top && gradient != nullptr) ? 0 : inner;
        uint32_t is_on_top = gradient != nullptr ? on_top : 0;
        state.filter_flags = (uint8_t)((knockout ? PIXA_FILTER_KNOCKOUT : 0) | (gradient ? PIXA_FILTER_GRADIENT : 0) |
                                       (is_inner ? PIXA_FILTER_INNER : 0) | (is_on_top ? PIXA_FILTER_ON_TOP : 0));
        out[0] += dx;
        out[1] += dy;
        out[2] += dx;
        out[3] += dy;
        if (!is_inner) {
            if (knockout) memcpy(content, out, 4 * sizeof(float));
            else lumo_bbox_union(content, out, 1);
        }
        result = finish_effect(player, &state, content, out, texture, blurred);
    }
    LUMO_ZONE_END();
    return result;
}

PixaTextureHandle lumo_draw_bevel(Lumo *player, float *content, float *out, PixaTextureHandle texture, float blur_x,
                                  float blur_y, uint32_t quality, const uint8_t *highlight, const uint8_t *shadow,
                                  float distance, float angle, float strength, uint32_t inner, uint32_t knockout,
                                  PixaTextureHandle gradient, uint32_t on_top) {
    LUMO_ZONE_BEGIN("(lumo/render/filter)lumo_draw_bevel");
    PixaTextureHandle result = nullptr;
    PixaTextureHandle blurred = lumo_draw_blur(player, content, out, texture, blur_x, blur_y, quality, 0);
    if (blurred == nullptr) {
        lumo_free_texture(player, texture, nullptr);
    } else {
        PixaRenderState state;
        lumo_renderstate_reset(player, &state);
        state.texture = blurred;
        state.texture2 = texture;
        state.gradient_texture = gradient;
        premultiplied_color(state.filter.shadow.color, highlight);
        premultiplied_color(state.filter.shadow.second_color, shadow);
        float dx, dy;
        lumo_filter_offset(player, &dx, &dy, distance, angle);
        state.filter.shadow.offset[0] = dx;
        state.filter.shadow.offset[1] = dy;
        state.filter.shadow.strength = strength;
        state.blend_kind = PIXA_BLEND_FILTER;
        state.filter_kind = PIXA_FILTER_BEVEL;
        state.filter_flags = (uint8_t)((knockout ? PIXA_FILTER_KNOCKOUT : 0) | (gradient ? PIXA_FILTER_GRADIENT : 0) |
                                       (inner ? PIXA_FILTER_INNER : 0) | (on_top ? PIXA_FILTER_ON_TOP : 0));
        float ax = fabsf(dx), ay = fabsf(dy);
        out[0] -= ax;
        out[1] -= ay;
        out[2] += ax;
        out[3] += ay;
        if (!inner) {
            if (knockout) memcpy(content, out, 4 * sizeof(float));
            else lumo_bbox_union(content, out, 1);
        }
        result = finish_effect(player, &state, content, out, texture, blurred);
    }
    LUMO_ZONE_END();
    return result;
}

// A filter that the host applies as it stands (colour matrix, or a plain copy for the filters it is not
// told about); the previous texture goes when the host replaced it.
static PixaTextureHandle apply_plain(Lumo *player, PixaRenderState *state, const float *rect, PixaTextureHandle texture) {
    state->texture = texture;
    lumo_filter_quad(player, state, rect);
    lumo_unlock_handles(player);
    if (state->texture != texture) lumo_free_texture(player, texture, nullptr);
    return state->texture;
}

PixaTextureHandle lumo_apply_filter(Lumo *player, const FilterRecord *filter, float *rect, PixaTextureHandle texture) {
    static const uint8_t k_no_color[4] = {0, 0, 0, 0};
    float out[4];
    PixaTextureHandle result = nullptr;
    switch (filter->head.id) {
    case LUMO_FILTER_BLUR: {
        const FilterBlur *f = &filter->blur;
        result = lumo_draw_blur(player, rect, out, texture, f->blur_x, f->blur_y, f->passes, 1);
        break;
    }
    case LUMO_FILTER_DROP_SHADOW: {
        const FilterDropShadow *f = &filter->drop_shadow;
        result = lumo_draw_dropshadow(player, rect, out, texture, f->blur_x, f->blur_y, f->passes, f->color, f->distance,
                                      f->angle, f->strength, f->flags & LUMO_FILTER_INNER,
                                      (f->flags & LUMO_FILTER_KNOCKOUT) != 0, nullptr, 0);
        break;
    }
    case LUMO_FILTER_GLOW: {
        const FilterGlow *f = &filter->glow;
        result = lumo_draw_dropshadow(player, rect, out, texture, f->blur_x, f->blur_y, f->passes, f->color, 0.0f, 0.0f,
                                      f->strength, f->flags & LUMO_FILTER_INNER, (f->flags & LUMO_FILTER_KNOCKOUT) != 0,
                                      nullptr, 0);
        break;
    }
    case LUMO_FILTER_GRADIENT_GLOW: {
        const FilterGradientGlow *f = &filter->gradient_glow;
        PixaTextureHandle ramp_slot = nullptr;
        PixaTextureHandle ramp = lumo_make_filter_gradient_ramp(player, &ramp_slot, f->color_count, f->colors, f->ratios, 0);
        result = lumo_draw_dropshadow(player, rect, out, texture, f->blur_x, f->blur_y, f->passes, k_no_color,
                                      f->distance, f->angle, f->strength, f->flags & LUMO_FILTER_INNER,
                                      (f->flags & LUMO_FILTER_KNOCKOUT) != 0, ramp, (f->flags & LUMO_FILTER_ON_TOP) != 0);
        if (ramp != nullptr) lumo_defer_free_texture(player, ramp, nullptr);
        break;
    }
    case LUMO_FILTER_BEVEL: {
        const FilterBevel *f = &filter->bevel;
        result = lumo_draw_bevel(player, rect, out, texture, f->blur_x, f->blur_y, f->passes, f->highlight_color,
                                 f->shadow_color, f->distance, f->angle, f->strength, f->inner, f->knockout, nullptr,
                                 f->on_top);
        break;
    }
    case LUMO_FILTER_GRADIENT_BEVEL: {
        const FilterBevel *f = &filter->gradient_bevel;
        PixaTextureHandle ramp_slot = nullptr;
        PixaTextureHandle ramp = lumo_make_filter_gradient_ramp(player, &ramp_slot, f->color_count, f->colors, f->ratios, 1);
        result = lumo_draw_bevel(player, rect, out, texture, f->blur_x, f->blur_y, f->passes, k_no_color, k_no_color,
                                 f->distance, f->angle, f->strength, f->inner, f->knockout, ramp, f->on_top);
        if (ramp != nullptr) lumo_free_texture(player, ramp, nullptr);
        break;
    }
    case LUMO_FILTER_COLOR_MATRIX: {
        PixaRenderState state;
        lumo_renderstate_reset(player, &state);
        state.blend_kind = PIXA_BLEND_FILTER;
        state.filter_kind = PIXA_FILTER_COLOR_MATRIX;
        if (filter->color_matrix.matrix != nullptr)
            memcpy(state.filter.color_matrix, filter->color_matrix.matrix, sizeof state.filter.color_matrix);
        memcpy(out, rect, sizeof out);
        result = apply_plain(player, &state, rect, texture);
        break;
    }
    default: {
        PixaRenderState state;
        lumo_renderstate_reset(player, &state);
        state.blend_kind = PIXA_BLEND_REPLACE;
        memcpy(out, rect, sizeof out);
        result = apply_plain(player, &state, rect, texture);
        break;
    }
    }
    memcpy(rect, out, sizeof out);
    return result;
}
