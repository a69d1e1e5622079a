// Filter drawing: the host applies bitmap filters (blur, drop shadow, glow, bevel and their gradient
// forms, colour matrix) to an object's off-screen texture through FilterQuad with a render state of blend
// kind 4 naming the filter and its parameters in render-target pixels; the host answers with the filtered
// texture in the state. Each filter grows the content rectangle by what it draws outside it; the bounds
// pass predicts the same growth with the padding and offset below.
#include <math.h>

#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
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

// The width in target pixels of a blur of this size: what the host's pass is given.
static float blur_width(float blur, float stage_scale) { return (blur - 1.0f) * stage_scale + 1.0f; }

// How far one pass of that width grows the image on each side, as the host's pass does: a width of 1 or
// less grows it by nothing. Taken from the width itself, so that the two agree whatever its rounding.
static float blur_pass_growth(float width) { return LUMO_MAX(ceilf((width - 1.0f) * 0.5f), 0.0f); }

void lumo_blur_padded_rect(Lumo *player, float *out, const float *in, float blur_x, float blur_y, uint32_t quality) {
    blur_limits(&blur_x, &blur_y, &quality);
    // Quality 0 blurs by one pass (the host counts it as 1): it pads as one.
    if (quality == 0) quality = 1;
    float px = blur_pass_growth(blur_width(blur_x, player->stage_scale_x)) * (float)quality;
    float py = blur_pass_growth(blur_width(blur_y, player->stage_scale_y)) * (float)quality;
    out[0] = in[0] - px;
    out[1] = in[1] - py;
    out[2] = in[2] + px;
    out[3] = in[3] + py;
}

void lumo_filter_offset(Lumo *player, float *dx, float *dy, float distance, float angle) {
    *dx = cosf(angle) * player->stage_scale_x * distance;
    *dy = sinf(angle) * player->stage_scale_y * distance;
}

static int32_t geometry(LumoFilterGeometry *out, int32_t family, float blur_x, float blur_y, uint32_t passes,
                        float distance, float angle, int32_t inner, int32_t knockout) {
    out->family = family;
    out->blur_x = blur_x;
    out->blur_y = blur_y;
    out->passes = passes;
    out->distance = distance;
    out->angle = angle;
    out->inner = (uint8_t)(inner != 0);
    out->knockout = (uint8_t)(knockout != 0);
    return family;
}

int32_t lumo_filter_geometry(const FilterRecord *filter, LumoFilterGeometry *out) {
    switch (filter->head.id) {
    case LUMO_FILTER_BLUR: {
        const FilterBlur *f = &filter->blur;
        return geometry(out, LUMO_FILTER_FAMILY_BLUR, f->blur_x, f->blur_y, f->passes, 0.0f, 0.0f, 0, 0);
    }
    case LUMO_FILTER_DROP_SHADOW: {
        const FilterDropShadow *f = &filter->drop_shadow;
        return geometry(out, LUMO_FILTER_FAMILY_SHADOW, f->blur_x, f->blur_y, f->passes, f->distance, f->angle,
                        f->flags & LUMO_FILTER_INNER, f->flags & LUMO_FILTER_KNOCKOUT);
    }
    case LUMO_FILTER_GLOW: {
        const FilterGlow *f = &filter->glow;
        return geometry(out, LUMO_FILTER_FAMILY_SHADOW, f->blur_x, f->blur_y, f->passes, 0.0f, 0.0f,
                        f->flags & LUMO_FILTER_INNER, f->flags & LUMO_FILTER_KNOCKOUT);
    }
    case LUMO_FILTER_GRADIENT_GLOW: {
        const FilterGradientGlow *f = &filter->gradient_glow;
        return geometry(out, LUMO_FILTER_FAMILY_SHADOW, f->blur_x, f->blur_y, f->passes, f->distance, f->angle,
                        f->flags & LUMO_FILTER_INNER, f->flags & LUMO_FILTER_KNOCKOUT);
    }
    case LUMO_FILTER_BEVEL:
    case LUMO_FILTER_GRADIENT_BEVEL: {
        const FilterBevel *f = &filter->bevel;
        return geometry(out, LUMO_FILTER_FAMILY_BEVEL, f->blur_x, f->blur_y, f->passes, f->distance, f->angle,
                        f->inner, f->knockout);
    }
    default:
        return geometry(out, LUMO_FILTER_FAMILY_PLAIN, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0, 0);
    }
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
    state.blur_size[0] = blur_width(blur_x, player->stage_scale_x);
    state.blur_size[1] = blur_width(blur_y, player->stage_scale_y);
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
        if (ramp != nullptr) lumo_free_made_texture(player, ramp, nullptr);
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

// ---- the bound of a chain ----
//
// The filters of one frame do bounded work. Each filter of a chain works only over what can still reach
// the visible target: its content rectangle is cut to the target's own pixels (nothing outside them holds
// content, and a filter spreads content no further than its reach) and to the visible clip grown by the
// reach of this filter and of those after it (nothing further out can be seen). A filter's work is counted
// as the pixels it is asked to cover: its padded rectangle once for every blur pass, and the effect's
// rectangle once more. A frame spends at most max(2^28, 64 x display area) such pixels on filters; the
// filter that would pass that and the rest of its object's chain are skipped (the object is composited as
// its filters so far left it, and the objects after it keep only the filters that still fit), reported
// once a frame. So a chain of 60 blurs of the largest reach on a small sprite stops after the first one
// or two, however long the chain. The budget is the frame's, not a tile's: the frame start counts every
// shown object once, over the whole display, and all tiles draw what fitted.

// How far a filter reads around each pixel it writes, per axis: its blur's padding, and for the shadow and
// bevel families the offset as well (in either direction, inner or not). It is also how far it can spread
// content.
static void filter_reach(Lumo *player, const FilterRecord *filter, float *reach) {
    LumoFilterGeometry g;
    int32_t family = lumo_filter_geometry(filter, &g);
    reach[0] = reach[1] = 0.0f;
    if (family == LUMO_FILTER_FAMILY_PLAIN) return;
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float padded[4];
    lumo_blur_padded_rect(player, padded, zero, g.blur_x, g.blur_y, g.passes);
    reach[0] = padded[2];
    reach[1] = padded[3];
    if (family == LUMO_FILTER_FAMILY_BLUR) return;
    float dx, dy;
    lumo_filter_offset(player, &dx, &dy, g.distance, g.angle);
    if (isfinite(dx)) reach[0] += fabsf(dx);
    if (isfinite(dy)) reach[1] += fabsf(dy);
}

static double rect_pixels(const float *r) {
    double w = (double)r[2] - (double)r[0], h = (double)r[3] - (double)r[1];
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

static void intersect_rect(float *rect, const float *with) {
    rect[0] = LUMO_MAX(rect[0], with[0]);
    rect[1] = LUMO_MAX(rect[1], with[1]);
    rect[2] = LUMO_MIN(rect[2], with[2]);
    rect[3] = LUMO_MIN(rect[3], with[3]);
}

static void grow_rect(float *out, const float *in, const float *by) {
    out[0] = in[0] - by[0];
    out[1] = in[1] - by[1];
    out[2] = in[2] + by[0];
    out[3] = in[3] + by[1];
}

// The pixels a filter over this content asks the host to cover (see above).
static double filter_work(Lumo *player, const FilterRecord *filter, const float *content) {
    LumoFilterGeometry g;
    int32_t family = lumo_filter_geometry(filter, &g);
    if (family == LUMO_FILTER_FAMILY_PLAIN) return rect_pixels(content);
    float padded[4], reach[2], effect[4];
    lumo_blur_padded_rect(player, padded, content, g.blur_x, g.blur_y, g.passes);
    uint32_t passes = LUMO_MAX(LUMO_MIN(g.passes, (uint32_t)LUMO_FILTER_MAX_PASSES), 1u);
    double blur = rect_pixels(padded) * (double)passes;
    if (family == LUMO_FILTER_FAMILY_BLUR) return blur;
    if (family == LUMO_FILTER_FAMILY_SHADOW && g.blur_x == 0.0f && g.blur_y == 0.0f) blur = 0.0;
    filter_reach(player, filter, reach);
    grow_rect(effect, content, reach);
    return blur + rect_pixels(effect);
}

static double filter_budget(const Lumo *player) {
    double screen = (double)LUMO_MAX(player->display_width, 0) * (double)LUMO_MAX(player->display_height, 0);
    return LUMO_MAX((double)LUMO_FILTER_FRAME_MIN_PIXELS, LUMO_FILTER_FRAME_SCREENS * screen);
}

// Spends a filter's work from the frame's budget: 0 (reported once a frame) when it does not fit.
static int32_t spend_budget(Lumo *player, double work) {
    LumoDrawState *draw = &player->draw;
    double budget = filter_budget(player);
    if (!(draw->filter_work + work <= budget)) {
        if (!draw->filter_budget_reported) {
            draw->filter_budget_reported = 1;
            lumo_report(player, LUMO_WARNING_UNSUPPORTED,
                        "Filters of this frame would cover more than %d million pixels; the rest of an object's "
                        "filters are skipped",
                        (int32_t)LUMO_MIN(budget / 1e6, 2e9));
        }
        return 0;
    }
    draw->filter_work += work;
    return 1;
}

// The count a node keeps in its drawing-cache word: the frame it was counted in, and its filters that fit.
static uint64_t frame_count_word(const Lumo *player, uint32_t allowed) {
    return (uint64_t)player->draw.frame_number << 32 | 0x100u | (allowed & 0xFFu);
}

static void chain_begin(Lumo *player, FilterChainBound *bound, const FilterRecord *filters, uint32_t count,
                        const float *visible, int32_t clips, float *rect) {
    bound->after[0] = bound->after[1] = 0.0f;
    for (uint32_t i = 0; i < count; i++) {
        float reach[2];
        filter_reach(player, &filters[i], reach);
        bound->after[0] += reach[0];
        bound->after[1] += reach[1];
    }
    bound->before[0] = bound->before[1] = 0.0f;
    memcpy(bound->visible, visible, sizeof bound->visible);
    int32_t pixels[4];
    lumo_target_pixels(player, rect, pixels);
    for (int32_t i = 0; i < 4; i++) bound->target[i] = (float)pixels[i];
    // Under a 3D transform the rectangle is the composite's, in the object's own space: it stays, and only
    // the work is counted over the target's pixels.
    bound->clips = clips;
    bound->index = 0;
    bound->allowed = LUMO_FILTERS_UNCOUNTED;
    if (bound->clips) intersect_rect(rect, bound->target);
}

// Cuts the rectangle to what can still be seen through this filter and the ones after it; the work of the
// filter over what holds content, or a negative value when nothing of the object can be seen any more.
static double chain_cut(Lumo *player, FilterChainBound *bound, const FilterRecord *filter, float *rect) {
    float reach[2];
    filter_reach(player, filter, reach);
    bound->after[0] -= reach[0];
    bound->after[1] -= reach[1];
    if (bound->clips) {
        float grow[2] = {LUMO_MAX(bound->after[0], 0.0f) + reach[0], LUMO_MAX(bound->after[1], 0.0f) + reach[1]};
        float seen[4];
        grow_rect(seen, bound->visible, grow);
        intersect_rect(rect, seen);
        if (!(rect[0] < rect[2] && rect[1] < rect[3])) return -1.0;
    }
    // What holds content: the target's pixels grown by the filters so far (the whole rectangle in 2D).
    float counted[4], held[4];
    memcpy(counted, rect, sizeof counted);
    grow_rect(held, bound->target, bound->before);
    intersect_rect(counted, held);
    bound->before[0] += reach[0];
    bound->before[1] += reach[1];
    bound->index++;
    return filter_work(player, filter, counted);
}

void lumo_filter_frame_count(Lumo *player, DisplayNode *node, int32_t in_3d) {
    const float display[4] = {0.0f, 0.0f, (float)player->display_width, (float)player->display_height};
    float rect[4];
    memcpy(rect, node->world_bounds, sizeof rect);
    FilterChainBound bound;
    chain_begin(player, &bound, node->filters, node->filter_count, display, !in_3d, rect);
    uint32_t allowed = 0;
    while (allowed < node->filter_count) {
        double work = chain_cut(player, &bound, &node->filters[allowed], rect);
        if (work < 0.0 || !spend_budget(player, work)) break;
        allowed++;
    }
    node->draw_cache = frame_count_word(player, allowed);
}

void lumo_filter_chain_begin(Lumo *player, FilterChainBound *bound, const DisplayNode *node, float *rect) {
    LumoDrawState *draw = &player->draw;
    chain_begin(player, bound, node->filters, node->filter_count, draw->clip_rect, !draw->in_3d, rect);
    // Counted at the frame start: the filters that fitted then. A node the bounds pass did not count spends
    // the budget as it is drawn.
    if ((node->draw_cache & ~(uint64_t)0xFFu) == (frame_count_word(player, 0) & ~(uint64_t)0xFFu))
        bound->allowed = (uint32_t)(node->draw_cache & 0xFFu);
}

int32_t lumo_filter_chain_step(Lumo *player, FilterChainBound *bound, const FilterRecord *filter, float *rect) {
    uint32_t index = bound->index;
    double work = chain_cut(player, bound, filter, rect);
    if (work < 0.0) return 0;
    if (bound->allowed != LUMO_FILTERS_UNCOUNTED) return index < bound->allowed;
    return spend_budget(player, work);
}
