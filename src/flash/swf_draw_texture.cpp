// Textures made through the host's texture-building slots: the anti-alias ramp, the 64-texel gradient
// ramps of gradient fills and gradient filters, and the textures of bitmap definitions, decoded straight
// into the host's blocks of rows and given mipmaps when they are drawn reduced. The library's own pixels
// are R, G, B, A with premultiplied alpha and are converted to the layout the host asks for.
#include <math.h>

#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_bitmap.h"
#include "swf_draw.h"
#include "swf_shape.h"

int16_t lumo_gamma_to_linear[256];
int16_t lumo_gamma_threshold[256];
int16_t lumo_sqrt_table[256];

enum {
    LUMO_RAMP_TEXELS = 64,
    LUMO_TEXTURE_SCRATCH = 65536  // offered to the host while it builds a texture
};

void lumo_init_gamma_tables(void) {
    const double gamma = (double)2.2f;
    lumo_gamma_to_linear[0] = 0;
    lumo_gamma_threshold[0] = 0;
    lumo_sqrt_table[0] = 0;
    for (int i = 1; i < 256; i++) {
        lumo_gamma_to_linear[i] = (int16_t)(pow(i / 255.0, gamma) * LUMO_GAMMA_SCALE);
        lumo_gamma_threshold[i] = (int16_t)(pow((i - 0.5) / 255.0, gamma) * LUMO_GAMMA_SCALE);
        lumo_sqrt_table[i] = (int16_t)(sqrt(i / 255.0) * LUMO_GAMMA_SCALE);
    }
}

void lumo_set_antialias_texture(void) {
    if (lumo_pixa == nullptr) return;
    // Premultiplied RGBA: transparent black, then opaque white.
    static const uint8_t ramp[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::SetAntialiasTexture");
    lumo_pixa->SetAntialiasTexture(2, ramp);
    LUMO_ZONE_END();
}

uint8_t *lumo_get_image_pixels(TextureWriter *writer, int32_t *out_rows, int32_t *out_stride) {
    PixaTextureBuild *build = writer->build;
    *out_rows = build->rows;
    *out_stride = build->stride;
    return build->destination;
}

void lumo_make_texture_more(TextureWriter *writer) {
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeTexture_More");
    lumo_pixa->MakeTexture_More(writer->build);
    LUMO_ZONE_END();
}

LUMO_EXPORT void LumoPlayerForceMipmaps(Lumo *player, int32_t flag) {
    if (player == nullptr) return;
    player->draw.force_mipmaps = flag != 0;
}

// ---- the build of one texture ----

// The texture under construction: Begin with the scratch block offered to the host, End with the
// statistics of both reported together. While it is open a fatal error closes it (the draw's unwind).
typedef struct TextureBuild {
    Lumo *player;
    PixaTextureBuild build;
    PixaStats stats;
    void *scratch;
} TextureBuild;

static int32_t texture_begin(TextureBuild *t, Lumo *player, PixaTextureHandle *slot, int32_t width, int32_t height,
                             uint32_t flags) {
    t->player = player;
    memset(&t->build, 0, sizeof t->build);
    memset(&t->stats, 0, sizeof t->stats);
    if (player->draw.stroke_batch) return 0;
    t->scratch = lumo_temp_alloc(player, LUMO_TEXTURE_SCRATCH);
    if (t->scratch == nullptr) return 0;
    t->build.scratch = t->scratch;
    t->build.scratch_size = LUMO_TEXTURE_SCRATCH;
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeTexture_Begin");
    int32_t begun = lumo_make_texture_begin(slot, width, height, 0, flags, &t->build, &t->stats);
    LUMO_ZONE_END();
    if (!begun) {
        lumo_report_draw_stats(player, &t->stats);
        lumo_temp_free(player, LUMO_TEXTURE_SCRATCH);
        return 0;
    }
    player->draw.open_pairs.make_texture = &t->build;
    return 1;
}

// Ends the build; with failed set (the host's blocks or layout could not be written) the texture the host
// made is given back at once and the result is null.
static PixaTextureHandle texture_end(TextureBuild *t, int32_t failed) {
    Lumo *player = t->player;
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeTexture_End");
    PixaTextureHandle handle = lumo_make_texture_end(&t->build, &t->stats);
    LUMO_ZONE_END();
    player->draw.open_pairs.make_texture = nullptr;
    lumo_report_draw_stats(player, &t->stats);
    lumo_temp_free(player, LUMO_TEXTURE_SCRATCH);
    if (failed && handle != nullptr) {
        lumo_free_made_texture(player, handle, nullptr);
        handle = nullptr;
    }
    return handle;
}

// Writes rows of R, G, B, A pixels into the host's blocks in its layout. 0 when the layout has no
// converter or a block has no room (a block without rows or destination would never end).
static int32_t texture_write_rows(TextureBuild *t, const uint8_t *rgba, int32_t width, int32_t height) {
    LumoRowConverter convert = lumo_pick_pixel_converter(PIXA_LAYOUT_RGBA, (int32_t)t->build.layout, LUMO_ALPHA_KEEP);
    if (convert == nullptr) return 0;
    TextureWriter writer = {t->player, &t->build};
    int32_t rows = 0, stride = 0;
    uint8_t *destination = lumo_get_image_pixels(&writer, &rows, &stride);
    for (int32_t y = 0; y < height; y++) {
        if (rows <= 0) {
            lumo_make_texture_more(&writer);
            destination = lumo_get_image_pixels(&writer, &rows, &stride);
        }
        if (destination == nullptr || rows <= 0 || stride < width * 4) return 0;
        convert(destination, rgba + (size_t)y * (size_t)width * 4, (uint32_t)width);
        destination += stride;
        rows--;
    }
    return 1;
}

PixaTextureHandle lumo_make_texture(Lumo *player, PixaTextureHandle *slot, int32_t mipmaps, const uint8_t *rgba,
                                    int32_t width, int32_t height) {
    TextureBuild t;
    if (!texture_begin(&t, player, slot, width, height, mipmaps ? 1u : 0u)) return nullptr;
    int32_t ok = texture_write_rows(&t, rgba, width, height);
    return texture_end(&t, !ok);
}

// ---- gradient ramps ----

// One stop of a ramp: its colour through the channel table, and its ratio.
typedef struct RampStop {
    int32_t color[4];
    int32_t ratio;
} RampStop;

static inline uint8_t premultiply(uint32_t c, uint32_t a) {
    uint32_t t = c * a + 128;
    return (uint8_t)((t + (t >> 8)) >> 8);
}

// The largest code whose half-way threshold lies below a linear value.
static int32_t linear_to_code(int32_t value) {
    int32_t code = 0;
    for (int32_t step = 128; step >= 1; step >>= 1)
        if (code + step <= 255 && lumo_gamma_threshold[code + step] < value) code += step;
    return code;
}

// The 64 texels of a ramp from its stops (texel e stands for ratio 4e), as premultiplied bytes. Without
// stops the ramp is transparent. Two stops at one ratio give the later one's colour there.
static void build_ramp(uint8_t *out, const RampStop *stops, int32_t count, int32_t linear, int32_t clear_middle) {
    int32_t texels[LUMO_RAMP_TEXELS][4];
    memset(texels, 0, sizeof texels);
    if (count > 0) {
        int32_t first_end = (stops[0].ratio + 3) / 4;
        for (int32_t e = 0; e < first_end && e < LUMO_RAMP_TEXELS; e++) memcpy(texels[e], stops[0].color, sizeof texels[e]);
        for (int32_t k = 1; k < count; k++) {
            const RampStop *a = &stops[k - 1], *b = &stops[k];
            if (a->ratio > b->ratio) continue;
            for (int32_t r = (a->ratio + 3) / 4 * 4; r <= b->ratio; r += 4) {
                int32_t *texel = texels[r / 4];
                if (b->ratio == a->ratio) {
                    memcpy(texel, b->color, sizeof texels[0]);
                    continue;
                }
                float f = (float)(r - a->ratio) / (float)(b->ratio - a->ratio);
                for (int32_t c = 0; c < 4; c++)
                    texel[c] = (int32_t)((float)a->color[c] + (float)(b->color[c] - a->color[c]) * f);
            }
        }
        for (int32_t e = (stops[count - 1].ratio + 3) / 4; e < LUMO_RAMP_TEXELS; e++)
            memcpy(texels[e], stops[count - 1].color, sizeof texels[e]);
        if (clear_middle) memset(texels[31], 0, 2 * sizeof texels[0]);
    }
    for (int32_t e = 0; e < LUMO_RAMP_TEXELS; e++) {
        uint8_t b[4];
        for (int32_t c = 0; c < 4; c++) {
            int32_t v = texels[e][c];
            b[c] = (uint8_t)(linear ? linear_to_code(v) : LUMO_MIN(LUMO_MAX(v >> 2, 0), 255));
        }
        uint8_t *p = out + 4 * e;
        if (b[3] < 255)
            for (int32_t c = 0; c < 3; c++) b[c] = premultiply(b[c], b[3]);
        memcpy(p, b, 4);
    }
}

static inline int32_t channel(uint8_t v, int32_t linear) { return linear ? lumo_gamma_to_linear[v] : 4 * v + 2; }

void lumo_gradient_ramp_texels(uint8_t *out, const GradientRecord *gradient, float ratio, int32_t linear) {
    RampStop stops[LUMO_GRADIENT_MAX_STOPS];
    int32_t count = LUMO_MIN((int32_t)gradient->count, (int32_t)LUMO_GRADIENT_MAX_STOPS);
    int32_t morph = ratio > 0.0f;  // false for NaN
    for (int32_t k = 0; k < count; k++) {
        const GradientStop *s = &gradient->stops[k];
        uint8_t bytes[5];
        for (int32_t c = 0; c < 5; c++) {
            float start = c < 4 ? s->color[c] : s->ratio, end = c < 4 ? s->end_color[c] : s->end_ratio;
            float v = morph ? start + (end - start) * ratio : start;
            bytes[c] = (uint8_t)LUMO_MIN(LUMO_MAX(v, 0.0f), 255.0f);
        }
        for (int32_t c = 0; c < 4; c++) stops[k].color[c] = channel(bytes[c], linear);
        stops[k].ratio = bytes[4];
    }
    build_ramp(out, stops, count, linear, 0);
}

PixaTextureHandle lumo_make_gradient_ramp(Lumo *player, PixaTextureHandle *slot, const GradientRecord *gradient,
                                          float ratio, int32_t fill_type, int32_t linear) {
    (void)fill_type;
    uint8_t texels[LUMO_RAMP_TEXELS * 4];
    lumo_gradient_ramp_texels(texels, gradient, ratio, linear);
    return lumo_make_texture(player, slot, 0, texels, LUMO_RAMP_TEXELS, 1);
}

PixaTextureHandle lumo_make_fill_gradient_texture(Lumo *player, PixaTextureHandle *slot, const FillStyle *fill,
                                                  float ratio, int32_t linear) {
    if (fill->type != LUMO_FILL_LINEAR_GRADIENT && fill->type != LUMO_FILL_RADIAL_GRADIENT &&
        fill->type != LUMO_FILL_FOCAL_GRADIENT)
        return nullptr;
    if (fill->gradient == nullptr) return nullptr;
    return lumo_make_gradient_ramp(player, slot, fill->gradient, ratio, fill->type, linear);
}

void lumo_filter_ramp_texels(uint8_t *out, int32_t count, const uint8_t *colors, const uint8_t *ratios,
                             int32_t clear_middle) {
    RampStop stops[256];
    if (colors == nullptr || ratios == nullptr || count < 0) count = 0;
    count = LUMO_MIN(count, 256);
    for (int32_t k = 0; k < count; k++) {
        for (int32_t c = 0; c < 4; c++) stops[k].color[c] = channel(colors[4 * k + c], 0);
        stops[k].ratio = ratios[k];
    }
    build_ramp(out, stops, count, 0, clear_middle);
}

PixaTextureHandle lumo_make_filter_gradient_ramp(Lumo *player, PixaTextureHandle *slot, int32_t count,
                                                 const uint8_t *colors, const uint8_t *ratios, int32_t clear_middle) {
    uint8_t texels[LUMO_RAMP_TEXELS * 4];
    lumo_filter_ramp_texels(texels, count, colors, ratios, clear_middle);
    return lumo_make_texture(player, slot, 0, texels, LUMO_RAMP_TEXELS, 1);
}

// ---- bitmap textures ----

// The scale in each direction below which a bitmap of threshold index i gets mipmaps: 0.9 + 0.06 t[i],
// spread so that bitmaps switch at different sizes.
static const float k_mipmap_thresholds[16] = {0.0f,    0.5f,    0.25f,   0.75f,  0.125f, 0.625f,
                                              0.375f,  0.875f,  0.0625f, 0.5625f, 0.3125f, 0.8125f,
                                              0.4375f, 0.1875f, 0.9375f, 0.6875f};

static int32_t is_power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

int32_t lumo_bitmap_wants_mipmaps(Lumo *owner, const BitmapDef *bitmap, float scale_x, float scale_y) {
    if (owner->draw.force_mipmaps) return 1;
    if (bitmap->flags & LUMO_BITMAP_HOST_TEXTURE) return 0;
    if (scale_x >= 0.925f && scale_y >= 0.925f) return 0;
    if (owner->pixa_info.pow2_textures && (!is_power_of_two(bitmap->width) || !is_power_of_two(bitmap->height)))
        return 0;
    float threshold = 0.9f + 0.06f * k_mipmap_thresholds[bitmap->flags >> LUMO_BITMAP_THRESHOLD_SHIFT];
    if (scale_x >= threshold && scale_y >= threshold) return 0;
    return 1;
}

void lumo_release_bitmap_texture(Lumo *player, BitmapDef *bitmap) {
    PixaTextureHandle old = bitmap->texture;
    if (old != nullptr) {
        if (bitmap->flags & LUMO_BITMAP_RESOURCE_TEXTURE) {
            if (lumo_pixa != nullptr && lumo_pixa->FreeTextureFromResource != nullptr)
                lumo_pixa->FreeTextureFromResource(old);
        } else if (!(bitmap->flags & LUMO_BITMAP_HOST_TEXTURE)) {
            lumo_defer_free_texture(player, old, &bitmap->texture);
        }
    }
    bitmap->texture = nullptr;
    bitmap->flags &= (uint8_t)~(LUMO_BITMAP_HOST_TEXTURE | LUMO_BITMAP_RESOURCE_TEXTURE);
}

PixaTextureHandle lumo_make_image_texture(Lumo *player, BitmapDef *bitmap, int32_t fill_type, int32_t *out_alpha,
                                          int32_t *out_width, int32_t *out_height, float scale_x, float scale_y) {
    (void)fill_type;
    if (bitmap == nullptr || bitmap->head.kind != LUMO_KIND_BITMAP) return nullptr;
    Lumo *owner = player;
    if (bitmap->head.library_slot >= 0) {
        owner = lumo_library_from_slot(bitmap->head.library_slot);
        if (owner == nullptr) return nullptr;
    }
    int32_t mipmaps = lumo_bitmap_wants_mipmaps(owner, bitmap, scale_x, scale_y);
    *out_alpha = bitmap->channels == 4;
    // Textures of the host and of resource files have no pixels here to rebuild them from.
    int32_t foreign = (bitmap->flags & (LUMO_BITMAP_HOST_TEXTURE | LUMO_BITMAP_RESOURCE_TEXTURE)) != 0;
    int32_t rebuild = mipmaps && !(bitmap->flags & LUMO_BITMAP_MIPMAPS) && !foreign;

    if (bitmap->texture != nullptr) {
        PixaStats stats;
        memset(&stats, 0, sizeof stats);
        LUMO_ZONE_BEGIN("(lumo/pixa)pixa::TryToLockTexture");
        int32_t locked = lumo_pixa->TryToLockTexture(bitmap->texture, &bitmap->texture, &stats);
        LUMO_ZONE_END();
        lumo_report_draw_stats(owner, &stats);
        if (!locked) {
            // The host no longer holds it: it goes back the way it came (the host's own textures stay the
            // host's), and the bitmap's pixels make it again.
            lumo_release_bitmap_texture(owner, bitmap);
        }
    }
    if (bitmap->texture != nullptr && !rebuild) {
        *out_width = bitmap->width;
        *out_height = bitmap->height;
        return bitmap->texture;
    }
    if (bitmap->width == 0 || bitmap->height == 0 || (bitmap->flags & LUMO_BITMAP_REFUSED)) return nullptr;
    // A bitmap whose data cannot fill the size it declares asks the host for no texture of that size: it is
    // drawn as a texture the host refused is, and said once.
    if (bitmap->pixels == nullptr && !lumo_bitmap_data_can_fill(bitmap)) {
        bitmap->flags |= LUMO_BITMAP_REFUSED;
        lumo_report(owner, LUMO_ERROR_TEXTURE,
                    "Bitmap %d declares %d x %d pixels, more than its %d bytes of data can hold; no texture is made",
                    (int32_t)bitmap->head.id, (int32_t)bitmap->width, (int32_t)bitmap->height,
                    (int32_t)LUMO_MIN(bitmap->data_length, (uint32_t)INT32_MAX));
        return nullptr;
    }

    LUMO_ZONE_BEGIN("(lumo/render)lumo_decode_image");
    if (bitmap->texture != nullptr) {
        lumo_defer_free_texture(owner, bitmap->texture, &bitmap->texture);
        bitmap->texture = nullptr;
    }
    bitmap->texture_scale_x = 1.0f;
    bitmap->texture_scale_y = 1.0f;
    bitmap->texture_offset_x = 0.0f;
    bitmap->texture_offset_y = 0.0f;
    PixaTextureHandle handle = nullptr;
    TextureBuild t;
    if (texture_begin(&t, owner, &bitmap->texture, bitmap->width, bitmap->height, mipmaps ? 1u : 0u)) {
        int32_t ok = 1;
        if (bitmap->pixels != nullptr) {
            ok = texture_write_rows(&t, bitmap->pixels, bitmap->width, bitmap->height);
        } else if (t.build.layout > PIXA_LAYOUT_ARGB) {
            ok = 0;
        } else {
            TextureWriter writer = {owner, &t.build};
            lumo_decode_bitmap_pixels(owner, bitmap, &writer, (LumoPixelLayout)t.build.layout);
        }
        handle = texture_end(&t, !ok);
        if (handle != nullptr) {
            bitmap->flags = (uint8_t)((bitmap->flags & ~LUMO_BITMAP_MIPMAPS) | (mipmaps ? LUMO_BITMAP_MIPMAPS : 0));
            bitmap->texture = handle;
            *out_width = bitmap->width;
            *out_height = bitmap->height;
        }
    }
    LUMO_ZONE_END();
    return handle;
}
