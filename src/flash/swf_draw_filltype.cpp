// Fill styles: how the inside of a shape (or a stroke, whose line style carries a fill) is painted. A
// fill style with the morph ratio, the colour transform and, under a scale-9 grid, two boxes becomes the
// colour, texture and texture-matrix fields of a render state; the two one-texel-per-unit bitmap fills
// serve Bitmap objects, text-field images and substituted textures.
#include <math.h>

#include "lumo_config.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_draw.h"
#include "swf_shape.h"

// Turns a fill and its colour transform into a render state the host can draw with. Each setup
// entry first resets the state, then hangs the colour offsets on it, and then writes colour,
// texture, wrap and blend fields. Textured fills also need a matrix from mesh units to texture
// coordinates; those of shapes get it by inverting the fill matrix. Entries return 0 when the fill
// cannot be drawn. Gradient ramps are cached in the fill itself, so setting up a state can change
// the fill, and a cached handle must be locked again before use.
static int32_t is_gradient_type(uint32_t type) {
    return type == LUMO_FILL_LINEAR_GRADIENT || type == LUMO_FILL_RADIAL_GRADIENT || type == LUMO_FILL_FOCAL_GRADIENT;
}

// A range test: it relies on the four bitmap types having consecutive values, from repeating to
// clipped hard.
static int32_t is_bitmap_type(uint32_t type) {
    return type >= LUMO_FILL_REPEATING_BITMAP && type <= LUMO_FILL_CLIPPED_BITMAP_HARD;
}

static void apply_offsets(PixaRenderState *state, const Cxform *cxform) {
    // The state holds a pointer to the add values, not a copy, so the transform must outlive every
    // use of the state.
    if (cxform != nullptr && cxform->has_add) state->color_offsets = cxform->add;
}

// Red, green and blue multiplied and clamped below at 0, alpha multiplied and clamped to 0..1.
static void apply_multipliers(PixaRenderState *state, const Cxform *cxform) {
    if (cxform == nullptr || !cxform->has_mult) return;
    // There is no upper clamp here: a colour of 1 with a multiplier of 2 stays 2. Only alpha is
    // held to at most 1.
    for (int32_t i = 0; i < 3; i++) state->color[i] = LUMO_MAX(state->color[i] * cxform->mult[i], 0.0f);
    float alpha = state->color[3] * cxform->mult[3];
    state->color[3] = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
}

// Tells whether the transform alone makes an opaque image translucent. An alpha multiplier of 1 or
// more does not.
static int32_t translucent_transform(const Cxform *cxform) {
    return cxform != nullptr && cxform->has_mult && cxform->mult[3] < 1.0f;
}

// The fill matrix at the morph ratio.
static void fill_matrix(float *out, const float *start, float ratio, const float *end) {
    // At ratio 0 the end matrix is not read at all. Otherwise each entry moves linearly: 2 towards
    // 6 at ratio 0.25 gives 3.
    for (int32_t i = 0; i < 6; i++) out[i] = ratio > 0.0f ? start[i] + (end[i] - start[i]) * ratio : start[i];
}

// The inverse of the fill matrix (pixels to fill space), composed under a ready scale-9 mapping with the
// map from the mesh box to the fill box. 0 when the matrix does not invert: the fill is then skipped.
static int32_t fill_inverse(Lumo *player, float *inv, const float *start, float ratio, const float *end,
                            const float *fill_box, const float *mesh_box) {
    float m[6];
    fill_matrix(m, start, ratio, end);
    // The matrix is read by rows: x = m[0]*s + m[1]*t + m[4] and y = m[2]*s + m[3]*t + m[5]. The
    // inverse keeps that layout, which the texture matrix routines below count on.
    float det = m[0] * m[3] - m[1] * m[2];
    if (det == 0.0f || !isfinite(det)) return 0;
    float a = m[3] / det, c = -m[1] / det, b = -m[2] / det, d = m[0] / det;
    inv[0] = a;
    inv[1] = c;
    inv[2] = b;
    inv[3] = d;
    inv[4] = -(a * m[4] + c * m[5]);
    inv[5] = -(b * m[4] + d * m[5]);
    // A determinant that is tiny but not zero passes the test above and can still overflow the
    // divisions, so the results are checked as well.
    for (int32_t i = 0; i < 6; i++)
        if (!isfinite(inv[i])) return 0;
    const Scale9State *s9 = &player->draw.s9;
    if (player->draw.scale9 && s9->ready && fill_box != nullptr && mesh_box != nullptr) {
        float mw = mesh_box[2] - mesh_box[0], mh = mesh_box[3] - mesh_box[1];
        // A mesh box without extent has nothing to map from: the fill stays as it is.
        if (mw > 0.0f && mh > 0.0f) {
            // Mesh units to fill units, per axis. A fill box 100 wide under a mesh box 200 wide
            // gives kx = 0.5, so mesh x 200 takes the colour that the fill has at x 100.
            float kx = (fill_box[2] - fill_box[0]) / mw, ky = (fill_box[3] - fill_box[1]) / mh;
            // The fill-space point of the fill box's first corner. It must be computed before the
            // inverse is scaled below, since it needs the unscaled entries.
            float s0 = inv[0] * fill_box[0] + inv[1] * fill_box[1] + inv[4];
            float t0 = inv[2] * fill_box[0] + inv[3] * fill_box[1] + inv[5];
            inv[0] *= kx;
            inv[2] *= kx;
            inv[1] *= ky;
            inv[3] *= ky;
            // With the entries already scaled, the translation is chosen so that the mesh box's
            // first corner lands exactly on s0 and t0.
            inv[4] = s0 - mesh_box[0] * inv[0] - mesh_box[1] * inv[1];
            inv[5] = t0 - mesh_box[0] * inv[2] - mesh_box[1] * inv[3];
        }
    }
    return 1;
}

// On 0 the state is left untouched. On success the matrix holds two rows of four, for s and t,
// whose third entries stay 0.
int32_t lumo_gradient_texture_matrix(Lumo *player, PixaRenderState *state, const float *start, int32_t linear,
                                     float ratio, const float *end, const float *fill_box, const float *mesh_box) {
    float inv[6];
    if (!fill_inverse(player, inv, start, ratio, end, fill_box, mesh_box)) return 0;
    float *m = state->texture_matrix;
    memset(m, 0, 8 * sizeof(float));
    if (linear) {
        // The SWF gradient square runs from -16384 to 16384. A linear ramp needs 0..1 across it:
        // -16384 / 32768 + 0.5 = 0 and 16384 / 32768 + 0.5 = 1. The t row stays zero because the
        // ramp varies along s only.
        const float k = 1.0f / 32768.0f;
        m[0] = inv[0] * k;
        m[1] = inv[1] * k;
        m[3] = inv[4] * k + 0.5f;
    } else {
        // Radial and focal ramps are read by position around the centre, so both axes map to -1..1
        // and no half is added.
        const float k = 1.0f / 16384.0f;
        m[0] = inv[0] * k;
        m[1] = inv[1] * k;
        m[3] = inv[4] * k;
        m[4] = inv[2] * k;
        m[5] = inv[3] * k;
        m[7] = inv[5] * k;
    }
    state->texgen = 1;
    return 1;
}

int32_t lumo_bitmap_texture_matrix(Lumo *player, PixaRenderState *state, const float *start, uint32_t width,
                                   uint32_t height, float ratio, const float *end, const float *fill_box,
                                   const float *mesh_box, const float *correction) {
    float inv[6];
    // Tested before the divisions by width and height below.
    if (width == 0 || height == 0) return 0;
    if (!fill_inverse(player, inv, start, ratio, end, fill_box, mesh_box)) return 0;
    // The correction holds scale x, scale y, offset x and offset y. With scale 1 and offset 0,
    // fill x 32 in a bitmap 64 wide becomes s = 0.5.
    float ks = correction[0] / (float)width, kt = correction[1] / (float)height;
    float *m = state->texture_matrix;
    memset(m, 0, 8 * sizeof(float));
    m[0] = inv[0] * ks;
    m[1] = inv[1] * ks;
    m[3] = inv[4] * ks + correction[2];
    m[4] = inv[2] * kt;
    m[5] = inv[3] * kt;
    m[7] = inv[5] * kt + correction[3];
    state->texture_kind = PIXA_TEXTURE_BITMAP;
    state->texgen = 1;
    return 1;
}

void lumo_bitmap_fill_scale(Lumo *player, float *out_x, float *out_y, const float *start, float ratio,
                            const float *end, const float *world) {
    (void)player;
    float m[6];
    fill_matrix(m, start, ratio, end);
    // Each axis takes the larger magnitude of its row, so a quarter turn, which moves the scale to
    // the other entry, still reports it. The world matrix, when given, multiplies in: 20 under a
    // world scale of 2 gives 40.
    double x = LUMO_MAX(fabs((double)m[0]), fabs((double)m[1]));
    double y = LUMO_MAX(fabs((double)m[2]), fabs((double)m[3]));
    if (world != nullptr) {
        x *= LUMO_MAX(fabs((double)world[0]), fabs((double)world[1]));
        y *= LUMO_MAX(fabs((double)world[2]), fabs((double)world[3]));
    }
    *out_x = (float)x;
    *out_y = (float)y;
}

// A fill that cannot be drawn (its matrix does not invert): nothing reaches the pixels.
static void skip_fill(PixaRenderState *state) {
    // A skipped fill has no texture coordinates: the matrix, which the reset leaves alone, reads as zeros.
    memset(state->texture_matrix, 0, sizeof state->texture_matrix);
    state->texture_kind = PIXA_TEXTURE_NONE;
    state->texture = nullptr;
    // Offsets are added to the colour, so leaving them would let a zero colour show. Alpha
    // blending matters for the same reason: a replacing blend would write the zeros over what is
    // there.
    state->color_offsets = nullptr;
    state->blend_kind = PIXA_BLEND_ALPHA;
    lumo_renderstate_set_color(state, 0.0f, 0.0f, 0.0f, 0.0f);
}

static void setup_gradient(Lumo *player, PixaRenderState *state, FillStyle *fill, float ratio, const float *fill_box,
                           const float *mesh_box, int32_t *drawable) {
    const GradientRecord *gradient = fill->gradient;
    int32_t morphing = ratio > 0.0f;
    if (fill->texture != nullptr) {
        // A morphing gradient's ramp depends on the ratio: it is made again at every draw.
        if (morphing) {
            // The slot's address goes along with the handle here and in the calls below; clearing
            // the slot afterwards is what makes the block below build a new ramp.
            lumo_free_made_texture(player, fill->texture, &fill->texture);
            fill->texture = nullptr;
        } else if (!lumo_try_lock_texture(player, fill->texture, &fill->texture)) {
            // The host no longer holds it: it is handed back all the same, and made again.
            lumo_defer_free_texture(player, fill->texture, &fill->texture);
            fill->texture = nullptr;
        }
    }
    // A fill without a gradient record builds nothing, and the reads below then fall back to
    // spread 0 and focal point 0.
    if (fill->texture == nullptr && gradient != nullptr)
        fill->texture = lumo_make_fill_gradient_texture(player, &fill->texture, fill, ratio, gradient->interpolation == 1);
    state->texture = fill->texture;
    uint32_t spread = gradient != nullptr ? gradient->spread : 0;
    // The two numberings differ: spread 1 becomes wrap 2, and spread 2 becomes wrap 1, the
    // repeating mode that bitmap fills use too. Anything else clamps with 0.
    state->wrap_mode = (uint8_t)(spread == 1 ? 2 : (spread == 2 ? 1 : 0));
    state->blend_kind = PIXA_BLEND_ALPHA;
    // On failure the ramp stays cached in the fill; the caller clears only the state's reference
    // to it.
    if (!lumo_gradient_texture_matrix(player, state, fill->matrices[0], fill->type == LUMO_FILL_LINEAR_GRADIENT, ratio,
                                      fill->matrices[1], fill_box, mesh_box)) {
        *drawable = 0;
        return;
    }
    state->texture_kind = fill->type == LUMO_FILL_LINEAR_GRADIENT   ? PIXA_TEXTURE_BITMAP
                          : fill->type == LUMO_FILL_RADIAL_GRADIENT ? PIXA_TEXTURE_RADIAL
                                                                    : PIXA_TEXTURE_FOCAL;
    // A linear gradient comes as a bitmap kind: the flag tells its ramp from a one-row bitmap.
    state->flags |= PIXA_STATE_GRADIENT_RAMP;
    if (fill->type == LUMO_FILL_FOCAL_GRADIENT) {
        float focal = gradient != nullptr ? gradient->focal : 0.0f;
        if (morphing && gradient != nullptr) focal += (gradient->end_focal - gradient->focal) * ratio;
        // The factor keeps the focal point just inside the circle, so k cannot reach 0 for a focal
        // of -1..1. A focal of 1 gives f = -0.999 and k = 0.001999, hence 1 / k of about 500.
        float f = focal * -0.999f;
        float k = 1.0f - f * f;
        state->focal[0] = f;
        state->focal[1] = f / k;
        state->focal[2] = 1.0f / k;
        state->focal[3] = 0.0f;
    }
}

static void setup_bitmap(Lumo *player, PixaRenderState *state, const FillStyle *fill, float ratio, const Cxform *cxform,
                         const float *fill_box, const float *mesh_box, const float *matrix, int32_t *drawable) {
    BitmapDef *bitmap = fill->bitmap;
    // Without a bitmap, or without a texture further down, the state keeps no texture and the fill
    // still counts as drawable; only a matrix that does not invert clears the flag.
    if (bitmap == nullptr) return;
    float scale_x, scale_y;
    // Measured before the texture is asked for, because the image routine takes the drawn scale as
    // input.
    lumo_bitmap_fill_scale(player, &scale_x, &scale_y, fill->matrices[0], ratio, fill->matrices[1], matrix);
    int32_t alpha = 0, width = 0, height = 0;
    PixaTextureHandle texture =
        lumo_make_image_texture(player, bitmap, fill->type, &alpha, &width, &height, scale_x, scale_y);
    if (texture == nullptr) return;
    state->texture = texture;
    // Replacing skips blending, so it needs both an image without alpha and a transform that does
    // not fade it.
    state->blend_kind = alpha || translucent_transform(cxform) ? PIXA_BLEND_ALPHA : PIXA_BLEND_REPLACE;
    const float correction[4] = {bitmap->texture_scale_x, bitmap->texture_scale_y, bitmap->texture_offset_x,
                                 bitmap->texture_offset_y};
    if (!lumo_bitmap_texture_matrix(player, state, fill->matrices[0], (uint32_t)width, (uint32_t)height, ratio,
                                    fill->matrices[1], fill_box, mesh_box, correction)) {
        *drawable = 0;
        return;
    }
    uint32_t type = fill->type;
    int32_t repeat = type == LUMO_FILL_REPEATING_BITMAP || type == LUMO_FILL_REPEATING_BITMAP_HARD;
    int32_t hard = type == LUMO_FILL_REPEATING_BITMAP_HARD || type == LUMO_FILL_CLIPPED_BITMAP_HARD;
    state->wrap_mode = (uint8_t)(repeat ? 1 : 0);
    // The hard types ask for unfiltered texels, unless the global smoothing switch overrides them.
    state->point_sampling = (uint8_t)(hard && !lumo_force_bitmap_smoothing);
}

int32_t lumo_setup_fill_style(Lumo *player, PixaRenderState *state, const FillStyle *fill_in, float ratio,
                              const Cxform *cxform, const float *fill_box, const float *mesh_box, const float *matrix) {
    // The fill caches its gradient ramp.
    FillStyle *fill = (FillStyle *)fill_in;
    // The zone closes once, at the bottom, so the helpers report failure through the drawable flag
    // and this function has no early return.
    LUMO_ZONE_BEGIN("lumo_setup_fill_style");
    lumo_renderstate_reset(player, state);
    apply_offsets(state, cxform);
    int32_t morphing = ratio > 0.0f, drawable = 1;
    uint32_t type = fill->type;
    if (type == LUMO_FILL_SOLID) {
        const uint8_t *start = fill->colors[0], *end = fill->colors[1];
        float rgba[4];
        // Channels are mixed as byte values and then brought to 0..1: 100 towards 200 at ratio
        // 0.25 is 125, or about 0.49.
        for (int32_t i = 0; i < 4; i++)
            rgba[i] = morphing ? ((float)(end[i] - start[i]) * ratio + (float)start[i]) / 255.0f : (float)start[i] / 255.0f;
        lumo_renderstate_set_color(state, rgba[0], rgba[1], rgba[2], rgba[3]);
        // The end colour's alpha counts only while morphing; a still shape is judged by its start
        // alpha alone.
        state->blend_kind = start[3] == 255 && (!morphing || end[3] == 255) ? PIXA_BLEND_REPLACE : PIXA_BLEND_ALPHA;
    } else if (is_gradient_type(type)) {
        setup_gradient(player, state, fill, ratio, fill_box, mesh_box, &drawable);
    } else if (is_bitmap_type(type)) {
        setup_bitmap(player, state, fill, ratio, cxform, fill_box, mesh_box, matrix, &drawable);
    }
    // Runs after the fill has set its colour, since it multiplies what is in the state. The skip
    // has to come last, so that its zero colour is final.
    apply_multipliers(state, cxform);
    if (!drawable) skip_fill(state);
    LUMO_ZONE_END();
    return drawable;
}

// The colour of the one-texel-per-unit fills: the multipliers themselves, alpha at most 1.
static void bitmap_fill_color(PixaRenderState *state, const Cxform *cxform) {
    if (cxform == nullptr || !cxform->has_mult) return;
    // Set rather than multiplied, as nothing but the reset has touched the colour yet. Without
    // multipliers the reset colour stays.
    lumo_renderstate_set_color(state, LUMO_MAX(cxform->mult[0], 0.0f), LUMO_MAX(cxform->mult[1], 0.0f),
                               LUMO_MAX(cxform->mult[2], 0.0f), LUMO_MIN(LUMO_MAX(cxform->mult[3], 0.0f), 1.0f));
}

int32_t lumo_setup_bitmap_fill(Lumo *player, PixaRenderState *state, BitmapDef *bitmap, const Cxform *cxform,
                               int32_t clamp, int32_t point) {
    lumo_renderstate_reset(player, state);
    apply_offsets(state, cxform);
    bitmap_fill_color(state, cxform);
    int32_t alpha = 0, width = 0, height = 0;
    PixaTextureHandle texture =
        lumo_make_image_texture(player, bitmap, LUMO_FILL_CLIPPED_BITMAP, &alpha, &width, &height, 0.25f, 0.25f);
    // From here a 0 leaves the state partly filled, with colour but no texture: the caller must
    // not draw with it.
    if (texture == nullptr || width <= 0 || height <= 0) return 0;
    state->texture = texture;
    state->texture_kind = PIXA_TEXTURE_BITMAP;
    state->wrap_mode = (uint8_t)(clamp ? 0 : 1);
    state->point_sampling = (uint8_t)(point != 0);
    state->blend_kind = alpha || translucent_transform(cxform) ? PIXA_BLEND_ALPHA : PIXA_BLEND_REPLACE;
    float *m = state->texture_matrix;
    memset(m, 0, 8 * sizeof(float));
    // One mesh unit covers one texel, so no inverse is needed: in a bitmap 64 wide with scale 1
    // and offset 0, x 32 gives s = 0.5.
    m[0] = bitmap->texture_scale_x / (float)width;
    m[3] = bitmap->texture_offset_x;
    m[5] = bitmap->texture_scale_y / (float)height;
    m[7] = bitmap->texture_offset_y;
    state->texgen = 1;
    return 1;
}

int32_t lumo_setup_substituted_fill(Lumo *player, PixaRenderState *state, TextureSubstitutionRecord *record,
                                    const Cxform *cxform, int32_t clamp, int32_t point) {
    lumo_renderstate_reset(player, state);
    apply_offsets(state, cxform);
    bitmap_fill_color(state, cxform);
    if (record == nullptr) return 0;
    PixaTextureHandle texture = record->texture;
    // A handle is used only once it has been locked. A failed lock leads to one new request and
    // one more lock, and then the fill gives up.
    if (texture == nullptr || !lumo_try_lock_texture(player, texture, &record->texture)) {
        // The host dropped it (or a flush did): ask for it again.
        texture = lumo_texsub_reacquire(player, record);
        if (texture == nullptr || !lumo_try_lock_texture(player, texture, &record->texture)) return 0;
    }
    // Read only after the texture is secured, past any new request for it.
    int32_t width = record->width, height = record->height;
    if (width <= 0 || height <= 0) return 0;
    state->texture = texture;
    state->texture_kind = PIXA_TEXTURE_BITMAP;
    state->wrap_mode = (uint8_t)(clamp ? 0 : 1);
    state->point_sampling = (uint8_t)(point != 0);
    state->blend_kind = PIXA_BLEND_ALPHA;
    float *m = state->texture_matrix;
    memset(m, 0, 8 * sizeof(float));
    // No correction applies here: the record's size spans the whole texture, so x 50 of a width of
    // 200 gives s = 0.25.
    m[0] = 1.0f / (float)width;
    m[5] = 1.0f / (float)height;
    state->texgen = 1;
    return 1;
}

// A plain lookup that neither builds nor locks. It gives null for a solid fill and for a gradient
// whose ramp is not cached at the moment.
PixaTextureHandle lumo_fill_style_texture(Lumo *player, const FillStyle *fill) {
    (void)player;
    if (is_gradient_type(fill->type)) return fill->texture;
    if (is_bitmap_type(fill->type)) return fill->bitmap != nullptr ? fill->bitmap->texture : nullptr;
    return nullptr;
}
