// The software rasteriser back end (see backend_software.h for what it implements).
//
// All drawing is in display pixels. A target covers a rectangle of them (the frame's target the whole
// display, an off-screen target the rectangle it was started with) and holds premultiplied R, G, B, A
// bytes, a mask byte and an anti-alias id per pixel. Triangles are set up in 24.8 fixed point and sampled
// at pixel centres; colours are worked out in floating point and stored back as bytes.
#include "backend_software.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Channels run over 0..1. Helpers pass colours premultiplied by alpha; the places that need
// straight channels divide by alpha themselves and multiply back afterwards.
struct Color4 {
    float r, g, b, a;
};

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline Color4 load(const uint8_t *p) {
    const float k = 1.0f / 255.0f;
    return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
}

// Adding 0.5 before the cast rounds to nearest instead of down: 0.5 gives 127.5 + 0.5 = 128, and
// 1.0 gives 255.5, cut to 255.
inline uint8_t to_byte(float v) { return (uint8_t)(clamp01(v) * 255.0f + 0.5f); }

// A blend may leave a channel above alpha or outside 0..1. Limiting it here keeps the stored bytes
// premultiplied, which the next load relies on: r = 0.8 with a = 0.5 is stored as 128, 128.
inline void store(uint8_t *p, Color4 c) {
    // Premultiplied: no colour above its alpha.
    float a = clamp01(c.a);
    p[0] = to_byte(std::min(c.r, a));
    p[1] = to_byte(std::min(c.g, a));
    p[2] = to_byte(std::min(c.b, a));
    p[3] = to_byte(a);
}

// Scaling the four channels together is how coverage is applied to a premultiplied colour; scaling
// alpha alone would leave the colour too bright for it.
inline Color4 scale(Color4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// src over dst, both premultiplied.
inline Color4 over(Color4 s, Color4 d) {
    // The share of the destination that shows through. Half-transparent red (0.5, 0, 0, 0.5) on
    // opaque white gives (1, 0.5, 0.5, 1).
    float k = 1.0f - s.a;
    return {s.r + d.r * k, s.g + d.g * k, s.b + d.b * k, s.a + d.a * k};
}

// One mipmap level of a texture.
struct Level {
    // Rows are tight, without padding, so texel (x, y) starts at (y * width + x) times 4 bytes, or
    // times 1 in the coverage format.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> texels;  // R, G, B, A premultiplied, or one byte per texel
};

// An unplaced texture is stretched over whatever is drawn with it; a placed one is read pixel for
// pixel by display position when FilterQuad composites it.
struct Texture {
    int32_t format = 0;          // 0: R, G, B, A; 1: one byte per texel (coverage)
    std::vector<Level> levels;   // level 0 first
    // Textures made of off-screen targets and filter results lie at a place of the display: texel (0, 0)
    // is pixel (origin_x, origin_y), and outside them everything is transparent.
    bool placed = false;
    int32_t origin_x = 0, origin_y = 0;
    // FreeTexture leaves such a texture alone, so it lives until the host destroys or drops it, or
    // FreeTextureFromResource is called with its handle.
    bool host = false;           // made by the host for texture substitution
    int32_t width() const { return levels.empty() ? 0 : levels[0].width; }
    int32_t height() const { return levels.empty() ? 0 : levels[0].height; }
};

// Both arrays are raw bytes. A mesh names its parts by byte offsets into them, which
// DrawIndexedTriangles checks against their sizes.
struct VertexBuffer {
    std::vector<uint8_t> vertices, indices;
    uint32_t id = 0;
};

// A drawing target: the frame's or an off-screen one.
struct Target {
    // The three arrays below run in parallel: pixel (px, py) has index (py - y0) * width + (px -
    // x0), and its colour starts at four times that index.
    int32_t x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<uint8_t> color;  // premultiplied R, G, B, A
    std::vector<uint8_t> mask;
    std::vector<uint32_t> ids;
    // Starts the target over: transparent black, no mask bits, id 0 everywhere. A negative size
    // becomes 0, which leaves empty arrays and bounds that admit no pixel.
    void make(int32_t x, int32_t y, int32_t w, int32_t h) {
        x0 = x;
        y0 = y;
        width = std::max(w, 0);
        height = std::max(h, 0);
        size_t n = (size_t)width * (size_t)height;
        color.assign(n * 4, 0);
        mask.assign(n, 0);
        ids.assign(n, 0);
    }
};

// A vertex as the rasteriser takes it: its place in display pixels, the perspective weight, and the
// values interpolated across the triangle.
struct RasterVertex {
    // w stays 1 without a projection. raster_triangle takes the cheaper affine path when all three
    // vertices have exactly that value.
    float x, y, w;
    float ox, oy;  // object coordinates (texture-coordinate generation)
    float s, t;    // texture coordinates of x, y, s, t vertices
    float aa;      // anti-alias ramp coordinate (1/32 units); 32 for other formats
};

// The pixel rectangle a draw may touch, in display pixels.
struct Bounds {
    // x1 and y1 are exclusive. Intersections can leave x1 <= x0, which means empty; the loops over
    // such a rectangle simply do not run.
    int32_t x0, y0, x1, y1;
};

}  // namespace

// Everything the slots work on. The slots are static functions and reach the state of the current
// back end through SoftwareSlots::impl().
struct SoftwareBackend::Impl {
    Target frame;
    // Whether this stack is empty also matters for drawing: with a target on it, the tile
    // rectangle no longer clips and alpha and erase blends take effect.
    std::vector<Target> offscreen;  // the stack of off-screen targets
    Bounds tile{0, 0, 0, 0};
    // Kept with straight alpha. StartTile premultiplies it when it clears, and uses it when no
    // player supplies a background colour.
    uint8_t background[4] = {255, 255, 255, 255};
    int32_t view_width = 0, view_height = 0;

    // A std::map keeps its elements in place when others are added, so a Texture pointer held
    // during a draw or filter stays valid until that very texture is erased.
    std::map<uintptr_t, Texture> textures;
    std::map<uintptr_t, VertexBuffer> buffers;
    // One counter serves textures and buffers, so no value is a key in both maps. The first handle
    // given out is 0x100010, and null is not among them.
    uintptr_t next_handle = 0x100000;

    uint8_t ramp[2] = {0, 255};  // alphas of the anti-alias ramp (slot 4)
    // Switched off by every StartTile, so a projection has to be set again after a tile has begun.
    bool has_3d = false;
    float m3d[16] = {};

    // The texture or buffer under construction.
    bool building = false;
    // Describes the texture between MakeTexture_Begin and MakeTexture_End; it gets its levels only
    // at the end, from build_pixels.
    Texture build;
    int32_t build_width = 0, build_height = 0, build_bpp = 4;
    uint32_t build_layout = PIXA_LAYOUT_RGBA, build_flags = 0;
    // The library writes its rows straight into this array through the pointers hand_out gives it,
    // so it must not be resized while a build is open.
    std::vector<uint8_t> build_pixels;
    // The first row not yet handed out. It advances when a block is given to the library, not when
    // the block has been filled.
    int32_t build_next_row = 0;
    bool vb_building = false;
    VertexBuffer vb;

    // The innermost off-screen target, or the frame. The reference is good until a target is
    // pushed or popped, since the vector may then move its elements.
    Target &target() { return offscreen.empty() ? frame : offscreen.back(); }

    uintptr_t new_handle() {
        next_handle += 16;
        return next_handle;
    }
    // Answers null for a handle that is null, unknown, freed or dropped, and callers treat those
    // cases alike.
    Texture *texture(PixaTextureHandle handle) {
        auto it = textures.find((uintptr_t)handle);
        return it == textures.end() ? nullptr : &it->second;
    }
    VertexBuffer *buffer(PixaVertexBufferHandle handle) {
        auto it = buffers.find((uintptr_t)handle);
        return it == buffers.end() ? nullptr : &it->second;
    }
};

// ---------------------------------------------------------------------------------------------------------
// Texture sampling
// ---------------------------------------------------------------------------------------------------------

namespace {

// Brings a texel index into 0..n-1. With n = 4, repeat takes -1 to 3 and 5 to 1; mirror takes 4 to
// 3, 5 to 2 and -1 to 0; other modes clamp to the border texel.
inline int32_t wrap_index(int32_t i, int32_t n, int mode) {
    if (n <= 0) return 0;
    if (i >= 0 && i < n) return i;
    if (mode == 1) {  // repeat
        // The remainder keeps the sign of i in C++: -1 % 4 is -1, which the next line lifts to 3.
        i %= n;
        return i < 0 ? i + n : i;
    }
    if (mode == 2) {  // mirror
        // One period holds the texels forwards and then backwards, so the border texel appears
        // twice in a row: for n = 4 the indices 3 and 4 both read texel 3.
        int32_t period = 2 * n;
        i %= period;
        if (i < 0) i += period;
        return i < n ? i : period - 1 - i;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

// A coverage byte becomes white premultiplied by that coverage. The coordinates are not checked
// here; callers wrap or test them first.
inline Color4 texel(const Level &level, int32_t format, int32_t x, int32_t y) {
    if (format == 1) {
        float a = level.texels[(size_t)y * level.width + x] * (1.0f / 255.0f);
        return {a, a, a, a};
    }
    return load(&level.texels[((size_t)y * level.width + x) * 4]);
}

// A premultiplied colour at texture coordinates (s, t) in 0..1 over the texture.
Color4 sample(const Texture &tex, float s, float t, int wrap, bool point, int32_t lod) {
    if (tex.levels.empty()) return {0, 0, 0, 0};
    // triangle_lod may ask for a smaller level than exists, and a texture without mipmaps has just
    // level 0, so the level is limited to what is there.
    lod = std::max(0, std::min(lod, (int32_t)tex.levels.size() - 1));
    const Level &level = tex.levels[lod];
    if (level.width <= 0 || level.height <= 0) return {0, 0, 0, 0};
    // The comparison fails for NaN alone. A NaN coordinate reads position 0 instead of reaching
    // the conversion to an integer.
    if (!(s == s)) s = 0.0f;
    if (!(t == t)) t = 0.0f;
    s = std::max(-1e6f, std::min(s, 1e6f));
    t = std::max(-1e6f, std::min(t, 1e6f));
    float u = s * level.width, v = t * level.height;
    if (point) {
        // The texel whose square holds the point: with width 4, s = 0.3 gives u = 1.2 and texel 1.
        int32_t x = wrap_index((int32_t)std::floor(u), level.width, wrap);
        int32_t y = wrap_index((int32_t)std::floor(v), level.height, wrap);
        return texel(level, tex.format, x, y);
    }
    // Texel centres lie at half units. With width 4, s = 0.5 gives u = 2 - 0.5 = 1.5, halfway
    // between texels 1 and 2.
    u -= 0.5f;
    v -= 0.5f;
    // With height 1, wrap_index answers row 0 in every mode, so the general path would mix two
    // equal rows. The coverage format is left to that path because four bytes per texel are read
    // here directly.
    if (level.height == 1 && tex.format == 0) {
        // One row: filtered along x only (every t reads the same row).
        float fu = std::floor(u), du = u - fu;
        int32_t x0 = wrap_index((int32_t)fu, level.width, wrap), x1 = wrap_index((int32_t)fu + 1, level.width, wrap);
        const uint8_t *p = &level.texels[(size_t)x0 * 4], *q = &level.texels[(size_t)x1 * 4];
        const float k = 1.0f / 255.0f;
        return {(p[0] + (q[0] - p[0]) * du) * k, (p[1] + (q[1] - p[1]) * du) * k, (p[2] + (q[2] - p[2]) * du) * k,
                (p[3] + (q[3] - p[3]) * du) * k};
    }
    float fu = std::floor(u), fv = std::floor(v);
    float du = u - fu, dv = v - fv;
    // The two neighbours are wrapped separately. At s = 0 of a repeating texture four texels wide
    // they are texels 3 and 0, so the edge filters across the seam; when clamping both are texel
    // 0.
    int32_t x0 = wrap_index((int32_t)fu, level.width, wrap), x1 = wrap_index((int32_t)fu + 1, level.width, wrap);
    int32_t y0 = wrap_index((int32_t)fv, level.height, wrap), y1 = wrap_index((int32_t)fv + 1, level.height, wrap);
    Color4 a = texel(level, tex.format, x0, y0), b = texel(level, tex.format, x1, y0);
    Color4 c = texel(level, tex.format, x0, y1), d = texel(level, tex.format, x1, y1);
    auto mix = [](Color4 p, Color4 q, float k) {
        return Color4{p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k, p.a + (q.a - p.a) * k};
    };
    // Mixes along x within both rows first, then between the rows along y.
    return mix(mix(a, b, du), mix(c, d, du), dv);
}

// A placed texture at a display pixel: transparent outside it.
Color4 sample_placed(const Texture &tex, int32_t px, int32_t py) {
    if (tex.levels.empty()) return {0, 0, 0, 0};
    // Level 0 is read one texel per display pixel, with neither filtering nor wrapping.
    const Level &level = tex.levels[0];
    int32_t x = px - tex.origin_x, y = py - tex.origin_y;
    if (x < 0 || y < 0 || x >= level.width || y >= level.height) return {0, 0, 0, 0};
    return texel(level, tex.format, x, y);
}

// Appends halved levels until one is 1 x 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1. Level 0
// must already be there, since the loop looks at the last level from the start.
void build_mipmaps(Texture &tex) {
    while (tex.levels.back().width > 1 || tex.levels.back().height > 1) {
        const Level &src = tex.levels.back();
        Level next;
        // The limit of 1 keeps the short side of a long texture alive while the other side goes on
        // shrinking.
        next.width = std::max(1, src.width / 2);
        next.height = std::max(1, src.height / 2);
        int32_t bpp = tex.format == 1 ? 1 : 4;
        next.texels.assign((size_t)next.width * next.height * bpp, 0);
        for (int32_t y = 0; y < next.height; y++)
            for (int32_t x = 0; x < next.width; x++)
                for (int32_t c = 0; c < bpp; c++) {
                    int32_t sum = 0, n = 0;
                    for (int32_t dy = 0; dy < 2; dy++)
                        for (int32_t dx = 0; dx < 2; dx++) {
                            // When the source is one texel wide or high there is no second texel
                            // to read, so the same one counts twice and the average still has four
                            // samples.
                            int32_t sx = std::min(2 * x + dx, src.width - 1), sy = std::min(2 * y + dy, src.height - 1);
                            sum += src.texels[((size_t)sy * src.width + sx) * bpp + c];
                            n++;
                        }
                    // Half the divisor is added to round to nearest: a sum of 10 over 4 texels
                    // gives (10 + 2) / 4 = 3.
                    next.texels[((size_t)y * next.width + x) * bpp + c] = (uint8_t)((sum + n / 2) / n);
                }
        // The push may move the levels and leave src dangling, so it comes last, after the new
        // level has been worked out in a local.
        tex.levels.push_back(std::move(next));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Shading and blending
// ---------------------------------------------------------------------------------------------------------

// The colour transform of a state applied to a premultiplied colour: multipliers (the state's colour) and
// offsets on the straight colour.
inline Color4 transform_color(Color4 c, const PixaRenderState &state) {
    // Takes and returns a premultiplied colour. Without offsets it can stay premultiplied; with
    // them it has to go through the straight colour, because an offset is added to that and not to
    // the product.
    const float *m = state.color;
    if (state.color_offsets == nullptr) {
        // Multiplying the straight colour by m and its alpha by m[3] is the same as multiplying the
        // premultiplied channels by m * m[3].
        float a = m[3];
        Color4 r{c.r * m[0] * a, c.g * m[1] * a, c.b * m[2] * a, c.a * a};
        r.a = clamp01(r.a);
        // Multipliers above 1 may push a channel past its alpha. An opaque channel of 1 with a
        // multiplier of 2 is brought back from 2 to 1.
        r.r = std::min(std::max(r.r, 0.0f), r.a);
        r.g = std::min(std::max(r.g, 0.0f), r.a);
        r.b = std::min(std::max(r.b, 0.0f), r.a);
        return r;
    }
    // Offsets count in byte steps. A stored 0.25 at alpha 0.5 is 0.5 straight; with multipliers of
    // 1 and a red offset of 51 it becomes 0.7, returned as 0.7 * 0.5 = 0.35.
    const int16_t *o = state.color_offsets;
    const float k = 1.0f / 255.0f;
    float a = c.a;
    // A fully transparent colour has no straight channels to recover and counts as black, which
    // also avoids dividing by zero. An alpha offset can still make it visible, in the colour the
    // other offsets give.
    Color4 straight = a > 0.0f ? Color4{c.r / a, c.g / a, c.b / a, a} : Color4{0, 0, 0, 0};
    float na = clamp01(straight.a * m[3] + o[3] * k);
    float nr = clamp01(straight.r * m[0] + o[0] * k);
    float ng = clamp01(straight.g * m[1] + o[1] * k);
    float nb = clamp01(straight.b * m[2] + o[2] * k);
    return {nr * na, ng * na, nb * na, na};
}

// cs is the source and cb the backdrop, both straight. Overlay and hard light use the same two
// formulas, but overlay chooses by the backdrop and hard light by the source. An unlisted code
// returns the source, which turns separable() into plain source-over.
inline float blend_channel(int code, float cs, float cb) {
    switch (code) {
    case PIXA_BLEND_CODE_MULTIPLY: return cs * cb;
    case PIXA_BLEND_CODE_SCREEN: return cs + cb - cs * cb;
    case PIXA_BLEND_CODE_LIGHTEN: return std::max(cs, cb);
    case PIXA_BLEND_CODE_DARKEN: return std::min(cs, cb);
    case PIXA_BLEND_CODE_SUBTRACT: return std::max(0.0f, cb - cs);
    case PIXA_BLEND_CODE_DIFFERENCE: return std::fabs(cs - cb);
    case PIXA_BLEND_CODE_OVERLAY: return cb <= 0.5f ? 2.0f * cs * cb : 1.0f - 2.0f * (1.0f - cs) * (1.0f - cb);
    case PIXA_BLEND_CODE_HARDLIGHT: return cs <= 0.5f ? 2.0f * cs * cb : 1.0f - 2.0f * (1.0f - cs) * (1.0f - cb);
    default: return cs;
    }
}

// A separable blend mode on premultiplied colours.
inline Color4 separable(int code, Color4 s, Color4 d) {
    // The blend functions are defined on straight channels. Where alpha is 0 the channel is taken
    // as 0; it is then weighted by that zero alpha, so its value does not matter.
    float cs[3] = {s.a > 0 ? s.r / s.a : 0, s.a > 0 ? s.g / s.a : 0, s.a > 0 ? s.b / s.a : 0};
    float cb[3] = {d.a > 0 ? d.r / d.a : 0, d.a > 0 ? d.g / d.a : 0, d.a > 0 ? d.b / d.a : 0};
    float sc[3] = {s.r, s.g, s.b}, dc[3] = {d.r, d.g, d.b}, out[3];
    // Three shares add up: the source where the destination is empty, the destination where the
    // source is, and the mixed colour where both are. On a fully transparent destination the
    // result is just the source.
    for (int i = 0; i < 3; i++)
        out[i] = sc[i] * (1.0f - d.a) + dc[i] * (1.0f - s.a) + s.a * d.a * blend_channel(code, cs[i], cb[i]);
    return {out[0], out[1], out[2], s.a + d.a - s.a * d.a};
}

// Alpha is added as well, so adding onto a transparent layer makes it more opaque.
inline Color4 add_clamped(Color4 s, Color4 d) {
    return {std::min(1.0f, s.r + d.r), std::min(1.0f, s.g + d.g), std::min(1.0f, s.b + d.b),
            std::min(1.0f, s.a + d.a)};
}

// The result of blending s (premultiplied, already scaled by its coverage) onto d.
inline Color4 blend(int kind, int code, Color4 s, Color4 d) {
    // The code counts only for PIXA_BLEND_MODE. Kinds without a case of their own end in
    // source-over.
    switch (kind) {
    case PIXA_BLEND_MULTIPLY: return separable(PIXA_BLEND_CODE_MULTIPLY, s, d);
    case PIXA_BLEND_ADD: return add_clamped(s, d);
    case PIXA_BLEND_MODE:
        switch (code) {
        case PIXA_BLEND_CODE_ADD: return add_clamped(s, d);
        // d.a - d.r is the premultiplied form of the inverted channel. The source gives only its
        // alpha, as the strength: at 1 the channel is inverted fully, at 0 it stays. The
        // destination's alpha is kept.
        case PIXA_BLEND_CODE_INVERT:
            return {(d.a - d.r) * s.a + d.r * (1.0f - s.a), (d.a - d.g) * s.a + d.g * (1.0f - s.a),
                    (d.a - d.b) * s.a + d.b * (1.0f - s.a), d.a};
        // Erase and alpha use the source as a stencil: its colour is ignored and the destination's
        // four channels shrink together. Pixels the draw does not visit keep what they had.
        case PIXA_BLEND_CODE_ERASE: return scale(d, 1.0f - s.a);
        case PIXA_BLEND_CODE_ALPHA: return scale(d, s.a);
        case PIXA_BLEND_CODE_NONE: return over(s, d);
        default: return separable(code, s, d);
        }
    default: return over(s, d);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The rasteriser
// ---------------------------------------------------------------------------------------------------------

namespace {

// Everything put_pixel and shade need, set up once per draw. The pointers are borrowed for that
// draw. state and texture must be filled in before set_flat is called, because it derives the flat
// colour from them.
struct DrawContext {
    SoftwareBackend::Impl *impl;
    bool flat;               // the colour is the same at every pixel
    Color4 flat_color;
    const PixaRenderState *state;
    Target *target;
    Bounds bounds;           // pixels that may be touched
    const Texture *texture;  // null when the state has none (or an unknown one)
    bool texgen;
    // Set for meshes that ask for it and do not write masks; FilterQuad draws without ids.
    bool use_ids;
    bool keeps_colour;       // the draw leaves the target's colour as it is (mask bits may still be written)
};

// Alpha and erase act on the pixels of the layer they are drawn into (an off-screen target); drawn
// straight onto the frame, which is no layer, they have no visible effect and leave it opaque.
bool keeps_colour(SoftwareBackend::Impl *impl, const PixaRenderState *state) {
    // An empty off-screen stack means the draw goes to the frame. Inside an off-screen target the
    // same state does change the pixels.
    return state->blend_kind == PIXA_BLEND_MODE && impl->offscreen.empty() &&
           (state->blend_code == PIXA_BLEND_CODE_ALPHA || state->blend_code == PIXA_BLEND_CODE_ERASE);
}

// The pixel rectangle a state may draw into on the current target.
Bounds draw_bounds(SoftwareBackend::Impl *impl, const PixaRenderState *state) {
    // Intersects the target, the tile and the state's clip. The result may be inverted when they
    // do not meet, which callers treat as nothing to draw.
    Target &t = impl->target();
    Bounds b{t.x0, t.y0, t.x0 + t.width, t.y0 + t.height};
    // The tile limits drawing on the frame alone. An off-screen target has its own rectangle and
    // may reach beyond the tile.
    if (impl->offscreen.empty()) {
        b.x0 = std::max(b.x0, impl->tile.x0);
        b.y0 = std::max(b.y0, impl->tile.y0);
        b.x1 = std::min(b.x1, impl->tile.x1);
        b.y1 = std::min(b.y1, impl->tile.y1);
    }
    if (state->flags & PIXA_STATE_CLIP) {
        // The clip is in display pixels like the target's origin, so it needs no shift for an
        // off-screen target.
        b.x0 = std::max(b.x0, state->clip[0]);
        b.y0 = std::max(b.y0, state->clip[1]);
        b.x1 = std::min(b.x1, state->clip[2]);
        b.y1 = std::min(b.y1, state->clip[3]);
    }
    return b;
}

// With the default ramp of 0 and 255, a coordinate of 8 or less gives 0, 16 gives 0.5, and 24 or
// more gives full coverage.
float ramp_coverage(const SoftwareBackend::Impl *impl, float aa) {
    // The two texels lie at 8 and 24 of the ramp's 32 units; linear filtering between them.
    float k = clamp01((aa - 8.0f) / 16.0f);
    return (impl->ramp[0] + (impl->ramp[1] - impl->ramp[0]) * k) * (1.0f / 255.0f);
}

// Gradient ramps hold the colour of ratio 4e in texel e: the ratio s * 255 falls on texel s * 255 / 4,
// not on the even spread of a bitmap's texels. One-row textures are the library's ramps.
// The spread (pad, repeat, reflect) applies to the ratio itself, so that a repeating gradient starts again
// sharply instead of filtering its last texel into its first.
inline float ramp_coordinate(float s, int wrap) {
    if (!(s == s)) s = 0.0f;
    if (wrap == 1) {
        // Repeat keeps the fraction: 1.25 becomes 0.25, and -0.25 becomes 0.75.
        s -= std::floor(s);
    } else if (wrap == 2) {
        // Reflect folds a period of 2 back on itself: 1.25 becomes 0.75. The absolute value serves
        // negative ratios because the pattern is symmetric about 0.
        s = std::fmod(std::fabs(s), 2.0f);
        if (s > 1.0f) s = 2.0f - s;
    }
    s = clamp01(s);
    // 63.75 is 255 / 4, the half moves to the texel's centre, and the division assumes a ramp of
    // 64 texels. Ratio 0 hits the centre of texel 0; ratio 1 gives 64.25 / 64, which sampling
    // clamps to texel 63. Callers therefore sample with wrap mode 0, the spread having been dealt
    // with already.
    return (s * 63.75f + 0.5f) * (1.0f / 64.0f);
}

// A linear gradient, which its state marks: read by the ramp rule along s. A bitmap of one row spreads its
// texels evenly over 0..1 as any other bitmap does.
inline bool linear_ramp(const DrawContext &ctx) { return (ctx.state->flags & PIXA_STATE_GRADIENT_RAMP) != 0; }

// The source colour at a pixel before coverage, premultiplied.
Color4 shade(const DrawContext &ctx, float s, float t, int32_t lod) {
    // set_flat has worked this colour out once for the draw, which spares untextured shapes the
    // transform at each pixel.
    if (ctx.flat) return ctx.flat_color;
    const PixaRenderState &st = *ctx.state;
    if (st.texture_kind == PIXA_TEXTURE_NONE || ctx.texture == nullptr) {
        if (st.texture_kind != PIXA_TEXTURE_NONE) {
            // A textured state whose texture is missing draws nothing.
            return {0, 0, 0, 0};
        }
        return transform_color({1, 1, 1, 1}, st);
    }
    const Texture &tex = *ctx.texture;
    bool point = st.point_sampling != 0;
    switch (st.texture_kind) {
    case PIXA_TEXTURE_RADIAL: {
        // The generated coordinates place the gradient's circle at radius 1 round the origin, so
        // the distance is the ratio: (0.6, 0.8) gives 1, the last colour.
        float r = std::sqrt(s * s + t * t);
        return transform_color(sample(tex, ramp_coordinate(r, st.wrap_mode), 0.5f, 0, point, 0), st);
    }
    case PIXA_TEXTURE_FOCAL: {
        // The focal point lies at (-f, 0) of the unit circle; the ratio is where the ray from it through
        // the point meets the circle.
        float fx = -st.focal[0];
        // k comes from the circle equation along the ray. With the focal point at the centre, fx =
        // 0 and k = 1, and the ratio below reduces to the plain distance used for radial
        // gradients.
        float k = 1.0f - fx * fx;
        float r;
        // A focal point on or beyond the circle would make the division below blow up or change
        // sign, so the whole area takes the ratio 1.
        if (k <= 1e-6f) {
            r = 1.0f;
        } else {
            // Worked case with fx = -0.5 and the point (1, 0): k = 0.75, dx = 1.5, b = -0.75, disc
            // = 0.5625 + 2.25 * 0.75 = 2.25, so r = (-0.75 + 1.5) / 0.75 = 1, as expected on the
            // circle. At the focal point itself dx and dy are 0, and so is r.
            float dx = s - fx, dy = t;
            float b = fx * dx;
            float disc = b * b + (dx * dx + dy * dy) * k;
            r = (b + std::sqrt(std::max(disc, 0.0f))) / k;
        }
        return transform_color(sample(tex, ramp_coordinate(r, st.wrap_mode), 0.5f, 0, point, 0), st);
    }
    case PIXA_TEXTURE_GLYPHS:
    case PIXA_TEXTURE_GLYPHS_MASK: {
        // A glyph texture supplies coverage through its alpha; the text's colour comes from the
        // state alone. Wrapping is off, so coordinates past the atlas edge repeat the border
        // texel.
        Color4 coverage = sample(tex, s, t, 0, point, 0);
        Color4 c = transform_color({1, 1, 1, 1}, st);
        return scale(c, tex.format == 1 ? coverage.a : coverage.a);
    }
    default:
        // t is ignored and the middle of the ramp's row is read, so the colour changes along s
        // only.
        if (linear_ramp(ctx)) return transform_color(sample(tex, ramp_coordinate(s, st.wrap_mode), 0.5f, 0, point, 0), st);
        // The one path that uses the mipmap level; gradients and glyphs read level 0.
        return transform_color(sample(tex, s, t, st.wrap_mode, point, lod), st);
    }
}

// Whether a draw's colour is the same everywhere (no texture, or a missing one that draws nothing).
void set_flat(DrawContext *ctx) {
    // Must run after the context's state and texture are set. A texture handle that finds nothing
    // makes the draw flat and transparent, while an untextured state puts white through the colour
    // transform to get its own colour.
    const PixaRenderState &st = *ctx->state;
    ctx->flat = st.texture_kind == PIXA_TEXTURE_NONE || ctx->texture == nullptr;
    ctx->flat_color = st.texture_kind == PIXA_TEXTURE_NONE ? transform_color({1, 1, 1, 1}, st) : Color4{0, 0, 0, 0};
}

// Writes one covered pixel.
inline void put_pixel(const DrawContext &ctx, int32_t px, int32_t py, float coverage, float s, float t, int32_t lod) {
    // The order of the steps matters: a pixel that fails the mask test must not take the id, and
    // mask content must return before it reaches the colour.
    const PixaRenderState &st = *ctx.state;
    Target &tg = *ctx.target;
    size_t index = (size_t)(py - tg.y0) * tg.width + (size_t)(px - tg.x0);
    uint8_t &mask = tg.mask[index];
    // Each bit of mask_test has to be set in the pixel. Mask 0b101 passes a test of 0b100 but not
    // of 0b110; a test of 0 passes everywhere.
    if ((mask & st.mask_test) != st.mask_test) return;
    // The first covered write claims the pixel for the id, and later triangles with the same id
    // skip it. Without this, overlapping parts of one half-transparent stroke would blend twice
    // and show 75% instead of 50%.
    if (ctx.use_ids) {
        // Tested before the id is taken, so that a fully faded fringe pixel does not block a solid
        // triangle of the same shape.
        if (coverage <= 0.0f) return;
        if (tg.ids[index] == st.antialias_id) return;
        tg.ids[index] = st.antialias_id;
    }
    if (st.mask_write) {
        // Mask content writes mask bits only; glyph textures and translucency count by their coverage.
        float c = coverage;
        if (st.texture_kind != PIXA_TEXTURE_NONE && ctx.texture != nullptr) c *= shade(ctx, s, t, lod).a;
        // Drawing can only add mask bits. Taking them away is left to ClearMaskBits, StartMasking
        // and StartTile.
        if (c >= 0.5f) mask |= st.mask_write;
        return;
    }
    if (coverage <= 0.0f || ctx.keeps_colour) return;
    Color4 src = shade(ctx, s, t, lod);
    uint8_t *p = &tg.color[index * 4];
    Color4 dst = load(p);
    Color4 out;
    // Source-over with the coverage folded in, the same as over(scale(src, coverage), dst),
    // written out for the commonest case of this per-pixel path.
    if (st.blend_kind == PIXA_BLEND_ALPHA) {
        float k = 1.0f - src.a * coverage;
        out = {src.r * coverage + dst.r * k, src.g * coverage + dst.g * k, src.b * coverage + dst.b * k,
               src.a * coverage + dst.a * k};
    } else if (st.blend_kind == PIXA_BLEND_REPLACE) {
        // Replace moves the destination towards the source by the coverage, alpha included. At
        // full coverage a transparent source leaves a transparent pixel, which source-over would
        // not do.
        float k = 1.0f - coverage;
        out = {src.r * coverage + dst.r * k, src.g * coverage + dst.g * k, src.b * coverage + dst.b * k,
               src.a * coverage + dst.a * k};
    } else {
        out = blend(st.blend_kind, st.blend_code, scale(src, coverage), dst);
    }
    store(p, out);
}

// Turns pixels into 1/256 units: 1.5 becomes 384. NaN becomes 0. The limit of 2^20 pixels keeps
// coordinates within 2^28, so differences stay within 2^29 and the products in the edge functions
// fit easily in 64 bits.
inline int64_t to_fixed(float v) {
    if (!(v == v)) v = 0.0f;
    v = std::max(-1048576.0f, std::min(v, 1048576.0f));
    return (int64_t)std::lround((double)v * 256.0);
}

// The mipmap level of a triangle's texture: log2 of the texels one pixel step covers.
int32_t triangle_lod(const DrawContext &ctx, const RasterVertex *v, const float *s, const float *t) {
    // Without smaller levels there is nothing to choose, which spares most of the arithmetic.
    if (ctx.texture == nullptr || ctx.texture->levels.size() <= 1) return 0;
    // The two edges from vertex 0 give a 2 x 2 system; solving it yields how many texels s and t
    // move per pixel in x and y. A triangle without area has no solution and takes level 0.
    float x1 = v[1].x - v[0].x, y1 = v[1].y - v[0].y, x2 = v[2].x - v[0].x, y2 = v[2].y - v[0].y;
    float det = x1 * y2 - x2 * y1;
    if (std::fabs(det) < 1e-12f) return 0;
    float w = (float)ctx.texture->width(), h = (float)ctx.texture->height();
    float s1 = (s[1] - s[0]) * w, s2 = (s[2] - s[0]) * w, t1 = (t[1] - t[0]) * h, t2 = (t[2] - t[0]) * h;
    float dsdx = (s1 * y2 - s2 * y1) / det, dsdy = (s2 * x1 - s1 * x2) / det;
    float dtdx = (t1 * y2 - t2 * y1) / det, dtdy = (t2 * x1 - t1 * x2) / det;
    float rho = std::max(std::sqrt(dsdx * dsdx + dtdx * dtdx), std::sqrt(dsdy * dsdy + dtdy * dtdy));
    // Written as a negation so that NaN also ends at level 0, along with magnified textures.
    if (!(rho > 1.0f)) return 0;
    // Rounds to the nearest level. A 256-texel bitmap over 64 pixels has rho = 4 and takes level
    // 2; rho = 3 gives 1.58 + 0.5 and also level 2.
    return (int32_t)std::floor(std::log2(rho) + 0.5f);
}

// Generated coordinates come from object space, before the world matrix, so a fill stays fixed to
// its shape when the shape moves. Elements 3 and 7 of the matrix are the translations.
inline void texture_coords(const DrawContext &ctx, float ox, float oy, float s, float t, float *out_s, float *out_t) {
    if (ctx.texgen) {
        const float *m = ctx.state->texture_matrix;
        *out_s = m[0] * ox + m[1] * oy + m[3];
        *out_t = m[4] * ox + m[5] * oy + m[7];
    } else {
        *out_s = s;
        *out_t = t;
    }
}

// The vertices are taken by value because the winding may have to be swapped. count goes up for a
// triangle that has area, even if clipping then leaves no pixel of it.
void raster_triangle(const DrawContext &ctx, RasterVertex a, RasterVertex b, RasterVertex c, uint64_t *count) {
    int64_t ax = to_fixed(a.x), ay = to_fixed(a.y), bx = to_fixed(b.x), by = to_fixed(b.y);
    int64_t cx = to_fixed(c.x), cy = to_fixed(c.y);
    int64_t area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area == 0) return;
    // Makes the area positive, so that inside means a non-negative value for all three edges
    // whichever way the mesh is wound. The vertices and their fixed-point copies must be swapped
    // together, or the attributes would go to the wrong corners.
    if (area < 0) {
        std::swap(b, c);
        std::swap(bx, cx);
        std::swap(by, cy);
        area = -area;
    }
    (*count)++;
    // The lower end is rounded down and the upper end up to an exclusive limit: a span from 0 to
    // 1.5 pixels is 0..384 in fixed point and gives pixels 0 and 1.
    int32_t px0 = (int32_t)(std::min({ax, bx, cx}) >> 8), px1 = (int32_t)((std::max({ax, bx, cx}) + 255) >> 8);
    int32_t py0 = (int32_t)(std::min({ay, by, cy}) >> 8), py1 = (int32_t)((std::max({ay, by, cy}) + 255) >> 8);
    px0 = std::max(px0, ctx.bounds.x0);
    py0 = std::max(py0, ctx.bounds.y0);
    px1 = std::min(px1, ctx.bounds.x1);
    py1 = std::min(py1, ctx.bounds.y1);
    if (px0 >= px1 || py0 >= py1) return;

    // Edge functions of the pixel centre; an edge that is a top or left edge owns the pixels on it.
    struct Edge {
        int64_t dx, dy, x, y;
        bool owns;
    } e[3] = {{bx - ax, by - ay, ax, ay, false}, {cx - bx, cy - by, bx, by, false}, {ax - cx, ay - cy, cx, cy, false}};
    // With y pointing down and a positive area, edges going up are left edges and level edges
    // going right are top edges. Two triangles sharing an edge walk it in opposite directions, so
    // exactly one owns its pixels: no gap, and no double blend on translucent fills.
    for (Edge &edge : e) edge.owns = edge.dy < 0 || (edge.dy == 0 && edge.dx > 0);

    float s3[3], t3[3];
    const RasterVertex *v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; i++) texture_coords(ctx, v[i]->ox, v[i]->oy, v[i]->s, v[i]->t, &s3[i], &t3[i]);
    RasterVertex vs[3] = {a, b, c};
    // One mipmap level serves the whole triangle. vs and the coordinate arrays are in the same
    // order, after a possible swap.
    int32_t lod = ctx.state->texture_kind == PIXA_TEXTURE_BITMAP ? triangle_lod(ctx, vs, s3, t3) : 0;
    // Without a projection the weights are already linear in the picture, and the division per
    // pixel can be skipped.
    bool perspective = a.w != 1.0f || b.w != 1.0f || c.w != 1.0f;
    float inv_area = 1.0f / (float)area;
    // A projected w is at least 1e-6, so the reciprocals are finite.
    float iw[3] = {1.0f / a.w, 1.0f / b.w, 1.0f / c.w};

    for (int32_t py = py0; py < py1; py++) {
        // The centre of the row: for py = 2 it is 512 + 128 = 640, which is 2.5 pixels.
        int64_t fy = ((int64_t)py << 8) + 128;
        int64_t fx = ((int64_t)px0 << 8) + 128;
        int64_t w[3], step[3];
        // The span of the row inside all three edges: each edge function is linear along the row.
        int64_t first = 0, last = (int64_t)(px1 - px0) - 1;
        // Narrows first..last edge by edge and stops once the span is empty. w and step of the
        // remaining edges are then unset, which does no harm because the pixel loop does not run.
        for (int i = 0; i < 3 && first <= last; i++) {
            w[i] = e[i].dx * (fy - e[i].y) - e[i].dy * (fx - e[i].x);
            // The change of the edge function for one pixel to the right, 256 fixed-point units.
            step[i] = -e[i].dy * 256;
            // Pixels on the edge belong to it when it owns them: w >= 0, else w >= 1.
            int64_t need = e[i].owns ? 0 : 1;
            int64_t have = w[i] - need;  // w + step k - need >= 0
            if (step[i] > 0) {
                // Rounds the division up to the first pixel inside: with have = -300 and a step of
                // 256, (300 + 255) / 256 = 2, and indeed -300 + 512 is the first value not below
                // 0.
                if (have < 0) first = std::max(first, (-have + step[i] - 1) / step[i]);
            } else if (step[i] < 0) {
                // Already outside at the left end and falling further, so the row has no pixel.
                // Otherwise the span ends at the last step that keeps the value from going below
                // 0.
                if (have < 0) last = -1;
                else last = std::min(last, have / -step[i]);
            } else if (have < 0) {
                // A horizontal edge has the same value along the whole row, so the row is either
                // wholly in or wholly out.
                last = -1;
            }
        }
        for (int64_t k = first; k <= last; k++) {
            int32_t px = px0 + (int32_t)k;
            // w[1] weighs a (opposite edge b-c), w[2] weighs b, w[0] weighs c.
            float la = (float)(w[1] + step[1] * k) * inv_area, lb = (float)(w[2] + step[2] * k) * inv_area;
            float lc = (float)(w[0] + step[0] * k) * inv_area;
            // Dividing the weights by w and bringing their sum back to 1 makes the attributes
            // linear in space instead of on screen; without it textures would bend along the
            // triangle's diagonal.
            if (perspective) {
                la *= iw[0];
                lb *= iw[1];
                lc *= iw[2];
                float sum = la + lb + lc;
                if (sum > 0.0f) {
                    la /= sum;
                    lb /= sum;
                    lc /= sum;
                }
            }
            float s = la * s3[0] + lb * s3[1] + lc * s3[2];
            float t = la * t3[0] + lb * t3[1] + lc * t3[2];
            float aa = la * a.aa + lb * b.aa + lc * c.aa;
            // 32 marks solid geometry and means full coverage whatever ramp was uploaded. Lower
            // values are fringe vertices fading out through the ramp.
            float coverage = aa >= 32.0f ? 1.0f : ramp_coverage(ctx.impl, aa);
            put_pixel(ctx, px, py, coverage, s, t, lod);
        }
    }
}

// A vertex of a mesh in display pixels (with the projection when one is set).
struct VertexMapper {
    // Set up once per draw. The world matrix is ordered a, c, b, d, tx, ty, so x' = m[0] * x +
    // m[1] * y + m[4].
    const SoftwareBackend::Impl *impl;
    const PixaRenderState *state;
    float m[6];      // world matrix
    float mt[4];     // mesh transform (fringe offsets)
    bool stroke;

    void project(RasterVertex *v) const {
        if (!impl->has_3d) return;
        const float *r = impl->m3d;
        // The point enters as (x, y, 1), so elements 8 to 10 act as the translation, and three
        // sums give X, Y and the depth.
        float X = v->x * r[0] + v->y * r[4] + r[8];
        float Y = v->x * r[1] + v->y * r[5] + r[9];
        float Z = v->x * r[2] + v->y * r[6] + r[10];
        // Points at or behind the eye are held just in front of it. This avoids a division by zero
        // and keeps w positive for the reciprocals in raster_triangle; NaN is caught as well.
        if (!(Z > 1e-6f)) Z = 1e-6f;
        // -1..1 is spread over the view's size, with y turned over: Y / Z = 1 is the top row.
        v->x = (X / Z + 1.0f) * 0.5f * (float)impl->view_width;
        v->y = (1.0f - Y / Z) * 0.5f * (float)impl->view_height;
        v->w = Z;
    }
    RasterVertex xy(float x, float y) const {
        // The untransformed x and y are kept as object coordinates for texture generation.
        // project() changes only the position and w, so they survive it.
        RasterVertex v{m[0] * x + m[1] * y + m[4], m[2] * x + m[3] * y + m[5], 1.0f, x, y, 0, 0, 32.0f};
        project(&v);
        return v;
    }
    RasterVertex xyst(const float *f) const {
        RasterVertex v = xy(f[0], f[1]);
        v.s = f[2];
        v.t = f[3];
        return v;
    }
    // Reads the 16-byte anti-aliased vertex: two floats, the ramp coordinate at byte 8, and the
    // signed offsets at bytes 10 and 12. memcpy is used because the bytes carry no alignment
    // guarantee.
    RasterVertex stroke_vertex(const uint8_t *p) const {
        float x, y;
        uint16_t aa;
        int16_t ox, oy;
        std::memcpy(&x, p, 4);
        std::memcpy(&y, p + 4, 4);
        std::memcpy(&aa, p + 8, 2);
        std::memcpy(&ox, p + 10, 2);
        std::memcpy(&oy, p + 12, 2);
        RasterVertex v;
        if (stroke) {
            // Stroke meshes are built in pixels.
            v = {x, y, 1.0f, x, y, 0, 0, (float)aa};
        } else {
            // A fringe vertex: the outline point plus its offset, in 1/32 of the 0.675-pixel half width at
            // the scale the mesh was built for, carried to the current scale through the mesh transform.
            const float k = 0.675f / 32.0f;
            // With an identity mesh transform, an offset of 32 comes to 32 * 0.675 / 32 = 0.675
            // units. It is added before the world matrix and so is rotated and scaled with the
            // outline.
            float lx = (mt[0] * ox + mt[1] * oy) * k, ly = (mt[2] * ox + mt[3] * oy) * k;
            float wx = m[0] * (x + lx) + m[1] * (y + ly) + m[4];
            float wy = m[2] * (x + lx) + m[3] * (y + ly) + m[5];
            v = {wx, wy, 1.0f, x, y, 0, 0, (float)aa};
        }
        project(&v);
        return v;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------------------------------------

namespace {

// A float image over a rectangle of display pixels (premultiplied).
struct Image {
    // Floats keep repeated filter passes from rounding to bytes in between. The rectangle may grow
    // beyond the texture the image came from.
    int32_t x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<Color4> px;
    void make(int32_t x, int32_t y, int32_t w, int32_t h) {
        x0 = x;
        y0 = y;
        width = std::max(w, 0);
        height = std::max(h, 0);
        px.assign((size_t)width * height, Color4{0, 0, 0, 0});
    }
    // Transparent outside the rectangle, which lets shadows and bevels read past the edge without
    // tests of their own.
    Color4 at(int32_t x, int32_t y) const {
        x -= x0;
        y -= y0;
        if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
        return px[(size_t)y * width + x];
    }
    // Bilinear at a fractional display position (pixel centres at half units).
    Color4 at_f(float x, float y) const {
        // The shift makes the centre of a pixel read that pixel unmixed: x = 7.5 becomes 7 with a
        // fraction of 0.
        x -= 0.5f;
        y -= 0.5f;
        float fx = std::floor(x), fy = std::floor(y);
        float dx = x - fx, dy = y - fy;
        int32_t ix = (int32_t)fx, iy = (int32_t)fy;
        Color4 a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
        auto mix = [](Color4 p, Color4 q, float k) {
            return Color4{p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k, p.a + (q.a - p.a) * k};
        };
        return mix(mix(a, b, dx), mix(c, d, dx), dy);
    }
};

// Works on level 0. An unplaced texture is taken to start at display pixel (0, 0), and a coverage
// texture becomes premultiplied white.
Image image_of(const Texture &tex) {
    Image img;
    if (tex.levels.empty()) return img;
    const Level &level = tex.levels[0];
    img.make(tex.placed ? tex.origin_x : 0, tex.placed ? tex.origin_y : 0, level.width, level.height);
    for (int32_t y = 0; y < level.height; y++)
        for (int32_t x = 0; x < level.width; x++) img.px[(size_t)y * img.width + x] = texel(level, tex.format, x, y);
    return img;
}

// The result is placed at the image's own origin, so a later quad or filter finds the pixels where
// they belong even if a blur has grown the rectangle. An empty image gives a texture that reads as
// transparent.
Texture texture_of(const Image &img) {
    Texture tex;
    tex.placed = true;
    tex.origin_x = img.x0;
    tex.origin_y = img.y0;
    Level level;
    level.width = img.width;
    level.height = img.height;
    level.texels.resize((size_t)img.width * img.height * 4);
    for (size_t i = 0; i < img.px.size(); i++) store(&level.texels[i * 4], img.px[i]);
    tex.levels.push_back(std::move(level));
    return tex;
}

// One box pass along x or y: a window of `size` pixels (its outermost taps weighed by how much of them
// it covers), the image grown by the window's reach on both sides. Running sums keep it linear in the
// pixels whatever the size.
Image box_pass(const Image &src, float size, bool along_x) {
    // A window of one pixel or less changes nothing, and the negated test sends NaN the same way.
    if (!(size > 1.0f)) return src;
    size = std::min(size, 256.0f);
    // Size 4 gives half = 1.5, reach = 2 and edge = 2.5 - 2 = 0.5: the taps weigh 0.5, 1, 1, 1,
    // 0.5, which adds up to 4. Size 3 gives reach 1 and edge 1, three full taps.
    float half = (size - 1.0f) * 0.5f;
    int32_t reach = (int32_t)std::ceil(half);
    Image out;
    if (along_x) out.make(src.x0 - reach, src.y0, src.width + 2 * reach, src.height);
    else out.make(src.x0, src.y0 - reach, src.width, src.height + 2 * reach);
    float edge = (size + 1.0f) * 0.5f - (float)reach;
    float norm = 1.0f / size;
    int32_t lines = along_x ? src.height : src.width, length = along_x ? src.width : src.height;
    // Entry i holds the sum of the first i pixels, four channels side by side, hence the extra
    // entry. Doubles keep the differences of long sums accurate.
    std::vector<double> prefix((size_t)length * 4 + 4);
    for (int32_t line = 0; line < lines; line++) {
        // Lets one loop serve both directions: i walks along a row or down a column of the source.
        auto at = [&](int32_t i) -> const Color4 & {
            return along_x ? src.px[(size_t)line * src.width + i] : src.px[(size_t)i * src.width + line];
        };
        for (int32_t c = 0; c < 4; c++) prefix[c] = 0.0;
        for (int32_t i = 0; i < length; i++) {
            const Color4 &p = at(i);
            prefix[(size_t)(i + 1) * 4 + 0] = prefix[(size_t)i * 4 + 0] + p.r;
            prefix[(size_t)(i + 1) * 4 + 1] = prefix[(size_t)i * 4 + 1] + p.g;
            prefix[(size_t)(i + 1) * 4 + 2] = prefix[(size_t)i * 4 + 2] + p.b;
            prefix[(size_t)(i + 1) * 4 + 3] = prefix[(size_t)i * 4 + 3] + p.a;
        }
        auto sum = [&](int32_t lo, int32_t hi, int32_t c) {  // taps lo..hi of the source, clipped to it
            // Taps beyond the source add nothing, so the picture counts as transparent there and
            // fades out over the grown border.
            lo = std::max(lo, 0);
            hi = std::min(hi, length - 1);
            return lo > hi ? 0.0 : prefix[(size_t)(hi + 1) * 4 + c] - prefix[(size_t)lo * 4 + c];
        };
        // The output is longer than the source by reach on both sides; k = 0 is the position reach
        // pixels before the source's first.
        for (int32_t k = 0; k < length + 2 * reach; k++) {
            int32_t centre = k - reach;  // in source positions
            double v[4];
            for (int32_t c = 0; c < 4; c++) {
                // The taps of full weight lie strictly between the two outermost ones, which are
                // added below with the edge weight. The total is divided by the size, so an even
                // area keeps its value.
                double inner = sum(centre - reach + 1, centre + reach - 1, c);
                double ends = reach > 0 ? sum(centre - reach, centre - reach, c) + sum(centre + reach, centre + reach, c) : 0.0;
                v[c] = (inner + ends * edge) * norm;
            }
            Color4 &o = along_x ? out.px[(size_t)line * out.width + k] : out.px[(size_t)k * out.width + line];
            o = {(float)v[0], (float)v[1], (float)v[2], (float)v[3]};
        }
    }
    return out;
}

// The most pixels a filter's image may grow to (larger requests leave the image as it is).
const int64_t k_filter_pixels = (int64_t)4 << 20;

Image blur(const Image &src, float bx, float by, uint32_t passes) {
    // Zero passes count as one, and more than 15 as 15, which bounds the time a filter can take.
    passes = std::max(1u, std::min(passes, 15u));
    Image img = src;
    for (uint32_t i = 0; i < passes; i++) {
        // An upper estimate of the growth, made before the work: a size of 4 is counted as 8 more
        // pixels, while the pass adds 4.
        int64_t grow_x = 2 * (int64_t)std::ceil(std::min(std::max(bx, 1.0f), 256.0f)), grow_y = 2 * (int64_t)std::ceil(std::min(std::max(by, 1.0f), 256.0f));
        // Stops with the passes done so far, so an oversized blur comes out weaker but still gives
        // a picture.
        if ((int64_t)(img.width + grow_x) * (img.height + grow_y) > k_filter_pixels) break;
        // A box blur splits into a horizontal and a vertical pass, and repeating the pair brings
        // the result closer to a smooth bell shape.
        img = box_pass(img, bx, true);
        img = box_pass(img, by, false);
    }
    return img;
}

// The colour a gradient filter gives a value 0..1 (its ramp at ratio 255 x value), or the plain colour
// scaled by it.
Color4 filter_color(const Texture *ramp, const float *color, float value) {
    // The plain colour is read only without a ramp, so callers with a ramp may pass null for it.
    // The four components are scaled together and used as a premultiplied colour.
    value = clamp01(value);
    if (ramp != nullptr) return sample(*ramp, ramp_coordinate(value, 0), 0.5f, 0, false, 0);
    return {color[0] * value, color[1] * value, color[2] * value, color[3] * value};
}

// Answers 0 for empty and inverted rectangles, which makes it the test for emptiness as well.
inline int64_t area_of(const Bounds &b) {
    return b.x1 > b.x0 && b.y1 > b.y0 ? (int64_t)(b.x1 - b.x0) * (b.y1 - b.y0) : 0;
}
inline Bounds intersect(const Bounds &a, const Bounds &b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// An empty rectangle must be left out; taking the minimum and maximum with its corners would
// stretch the result towards a place that holds nothing.
inline Bounds unite(const Bounds &a, const Bounds &b) {
    if (area_of(a) == 0) return b;
    if (area_of(b) == 0) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
inline Bounds bounds_of(const Image &img) { return {img.x0, img.y0, img.x0 + img.width, img.y0 + img.height}; }
// The pixels whose filtered samples at (offset) from them can reach an image: a pixel more on each side
// for the bilinear taps.
inline Bounds reached_from(const Image &img, float dx, float dy) {
    Bounds b = bounds_of(img);
    // Both roundings of the offset are needed when it is not whole: with dx = 2.5 the left side
    // moves by 2 - 1 = 1 and the right side by 3 + 1 = 4.
    int32_t ix0 = (int32_t)std::floor(dx), iy0 = (int32_t)std::floor(dy);
    int32_t ix1 = (int32_t)std::ceil(dx), iy1 = (int32_t)std::ceil(dy);
    return {b.x0 + ix0 - 1, b.y0 + iy0 - 1, b.x1 + ix1 + 1, b.y1 + iy1 + 1};
}
// A filter offset as the sampling can take it: finite and within the images' reach.
inline float usable_offset(float v) { return v == v ? std::max(-65536.0f, std::min(v, 65536.0f)) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The table's slots
// ---------------------------------------------------------------------------------------------------------

namespace {
// The table's functions take no context, so they act on this back end. install() sets it and the
// destructor gives it back. It is a plain global without a lock, so drawing and installing must
// not overlap between threads.
SoftwareBackend *g_current = nullptr;

// Adds the time of its scope to the back end's total from the destructor, so early returns are
// counted too. It keeps the back end it started with, even if another becomes current meanwhile.
struct BusyTimer {
    SoftwareBackend *backend;
    std::chrono::steady_clock::time_point start;
    explicit BusyTimer(SoftwareBackend *b) : backend(b), start(std::chrono::steady_clock::now()) {}
    ~BusyTimer() {
        if (backend != nullptr)
            backend->busy_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Slots that take a statistics record call this before their own checks, so a call that is refused
// still returns zeros and not the caller's old numbers.
void clear_stats(PixaStats *stats) {
    if (stats != nullptr) std::memset(stats, 0, sizeof *stats);
}

// Pixels of a layout to R, G, B, A in place.
void to_rgba(uint8_t *p, size_t count, uint32_t layout) {
    for (size_t i = 0; i < count; i++, p += 4) {
        // The four bytes by position, whatever they mean, read before the first write because the
        // conversion is in place.
        uint8_t a = p[0], b = p[1], c = p[2], d = p[3];
        // Blue and red trade places; green and alpha already lie where they should. A layout with
        // no branch here is left as it is.
        if (layout == PIXA_LAYOUT_BGRA) {
            p[0] = c;
            p[2] = a;
        } else if (layout == PIXA_LAYOUT_ARGB) {
            p[0] = b;
            p[1] = c;
            p[2] = d;
            p[3] = a;
        }
    }
}
}  // namespace

struct SoftwareSlots {
    // Null when no back end is current; each slot that uses it tests for that before going on.
    static SoftwareBackend::Impl *impl() { return g_current != nullptr ? g_current->impl_.get() : nullptr; }

    static void GetRendererInfo(PixaInfo *info) {
        if (g_current == nullptr || info == nullptr) return;
        *info = g_current->info;
    }

    static void SetViewSize(int32_t width, int32_t height, float, float) {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        // The size is limited to 0..16384 before the frame's arrays are allocated from it.
        width = std::max(0, std::min(width, 16384));
        height = std::max(0, std::min(height, 16384));
        m->view_width = width;
        m->view_height = height;
        // Remaking the target wipes it, so a call with an unchanged size keeps the picture already
        // drawn.
        if (m->frame.width != width || m->frame.height != height) m->frame.make(0, 0, width, height);
    }

    static void StartTile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        BusyTimer timer(g_current);
        // Starts from a known state: targets left open by an unfinished tile are dropped, and the
        // projection is off.
        m->offscreen.clear();
        m->has_3d = false;
        padding = std::max(0, std::min(padding, 16384));
        Target &f = m->frame;
        // Works in 64 bits so that adding the padding to extreme coordinates cannot overflow. Tile
        // 0..256 with a padding of 2 on a frame 800 wide becomes 0..258.
        auto clampi = [](int64_t v, int32_t hi) { return (int32_t)std::max<int64_t>(0, std::min<int64_t>(v, hi)); };
        m->tile = {clampi((int64_t)x0 - padding, f.width), clampi((int64_t)y0 - padding, f.height),
                   clampi((int64_t)x1 + padding, f.width), clampi((int64_t)y1 + padding, f.height)};
        uint8_t bg[4];
        // With a player attached its background colour wins over set_background, and the clear is
        // opaque. White stands if the call leaves rgb unwritten.
        if (g_current->player_ != nullptr) {
            float rgb[3] = {1, 1, 1};
            LumoPlayerGetBackgroundColor(g_current->player_, rgb);
            for (int i = 0; i < 3; i++) bg[i] = to_byte(rgb[i]);
            bg[3] = 255;
        } else {
            std::memcpy(bg, m->background, 4);
            // Premultiplies with rounding, as the target expects: 200 at alpha 128 gives (25600 +
            // 127) / 255 = 100.
            for (int i = 0; i < 3; i++) bg[i] = (uint8_t)((bg[i] * bg[3] + 127) / 255);
        }
        // Clears colour, mask and ids inside the padded tile only. The rest of the frame keeps its
        // pixels, which lets a picture be built up tile by tile.
        for (int32_t y = m->tile.y0; y < m->tile.y1; y++)
            for (int32_t x = m->tile.x0; x < m->tile.x1; x++) {
                size_t i = (size_t)y * f.width + x;
                std::memcpy(&f.color[i * 4], bg, 4);
                f.mask[i] = 0;
                f.ids[i] = 0;
            }
        if (stats != nullptr) {
            stats->flags = 64;
            stats->clears = 1;
            stats->clear_pixels = (uint32_t)((m->tile.x1 - m->tile.x0) * std::max(0, m->tile.y1 - m->tile.y0));
        }
    }

    static void EndTile(PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        // Off-screen targets still open are discarded, so pixels() and later calls see the frame
        // again.
        m->offscreen.clear();
    }

    static void SetAntialiasTexture(int32_t texels, const uint8_t *rgba) {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || rgba == nullptr || texels < 2) return;
        // Only the alphas of the first and last texel are kept, for ramp_coverage to blend
        // between; with two texels these are bytes 3 and 7.
        m->ramp[0] = rgba[3];
        m->ramp[1] = rgba[(texels - 1) * 4 + 3];
    }

    static void ClearMaskBits(uint32_t bits) {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        Target &t = m->target();
        // Covers the whole current target, not just the tile. The mask is one byte per pixel, so
        // bits above the eighth have no effect.
        uint8_t keep = (uint8_t)~bits;
        for (uint8_t &v : t.mask) v &= keep;
    }

    static void ClearAntialiasIds() {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        Target &t = m->target();
        // 0 stands for a pixel no shape has claimed. Ids in use must differ from it, since
        // put_pixel skips a pixel that already holds the state's id.
        std::fill(t.ids.begin(), t.ids.end(), 0u);
    }

    // Does one of three things: runs a filter and puts the new texture into the state, leaves a
    // plain copy's texture in place, or composites the rectangle onto the current target.
    static void FilterQuad(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || state == nullptr) return;
        BusyTimer timer(g_current);
        g_current->filter_quads++;
        if (stats != nullptr) {
            stats->flags = 2;
            stats->blits = 1;
            int64_t area = (int64_t)std::max(0, x1 - x0) * std::max(0, y1 - y0);
            // The area is worked out in 64 bits and capped, because the record holds 32.
            stats->blit_pixels = (uint32_t)std::min<int64_t>(area, 0xFFFFFFFF);
        }
        if (state->blend_kind == PIXA_BLEND_FILTER) {
            apply_filter(m, state, x0, y0, x1, y1);
            return;
        }
        // A plain copy keeps the texture it was given.
        if (state->blend_kind == PIXA_BLEND_REPLACE && state->texture != nullptr) return;
        DrawContext ctx;
        ctx.impl = m;
        ctx.state = state;
        ctx.target = &m->target();
        ctx.bounds = draw_bounds(m, state);
        // The quad is a whole-pixel rectangle, so it is simply one more clip and needs no edge
        // coverage.
        ctx.bounds.x0 = std::max(ctx.bounds.x0, x0);
        ctx.bounds.y0 = std::max(ctx.bounds.y0, y0);
        ctx.bounds.x1 = std::min(ctx.bounds.x1, x1);
        ctx.bounds.y1 = std::min(ctx.bounds.y1, y1);
        ctx.texture = state->texture_kind != PIXA_TEXTURE_NONE ? m->texture(state->texture) : nullptr;
        ctx.texgen = false;
        ctx.use_ids = false;
        ctx.keeps_colour = keeps_colour(m, state);
        set_flat(&ctx);
        const Texture *tex = ctx.texture;
        // A copy of the state without a texture, so that put_pixel takes the plain colour. It must
        // live as long as flat_ctx, which points to it.
        PixaRenderState flat = *state;
        flat.texture_kind = PIXA_TEXTURE_NONE;
        DrawContext flat_ctx = ctx;
        flat_ctx.state = &flat;
        flat_ctx.texture = nullptr;
        set_flat(&flat_ctx);
        for (int32_t y = ctx.bounds.y0; y < ctx.bounds.y1; y++)
            for (int32_t x = ctx.bounds.x0; x < ctx.bounds.x1; x++) {
                if (state->texture_kind == PIXA_TEXTURE_NONE) {
                    put_pixel(flat_ctx, x, y, 1.0f, 0, 0, 0);
                    continue;
                }
                // A textured state whose texture is unknown leaves the target untouched, as it
                // does for meshes.
                if (tex == nullptr) continue;
                Color4 c;
                // A placed texture goes by the display pixel and ignores where the quad lies, so a
                // quad smaller than the texture crops it and does not shrink it.
                if (tex->placed) {
                    c = sample_placed(*tex, x, y);
                } else {
                    // Other textures are stretched over the quad and read at pixel centres: for a
                    // quad from 10 to 20, pixel 10 gives s = 0.05. The limit of 1 avoids a zero
                    // divisor.
                    float s = (x + 0.5f - x0) / (float)std::max(1, x1 - x0), t = (y + 0.5f - y0) / (float)std::max(1, y1 - y0);
                    c = sample(*tex, s, t, 0, state->point_sampling != 0, 0);
                }
                put_color(ctx, x, y, transform_color(c, *state));
            }
    }

    // A composited texel: the state's blend and masks, no anti-alias ids.
    static void put_color(const DrawContext &ctx, int32_t px, int32_t py, Color4 src) {
        // The counterpart of put_pixel for colours already sampled: coverage counts as 1, so
        // replace stores the source outright, alpha included.
        const PixaRenderState &st = *ctx.state;
        Target &tg = *ctx.target;
        size_t index = (size_t)(py - tg.y0) * tg.width + (size_t)(px - tg.x0);
        if ((tg.mask[index] & st.mask_test) != st.mask_test) return;
        if (st.mask_write) {
            // The texel's alpha takes the place of coverage here, with the same threshold of one
            // half as for meshes.
            if (src.a >= 0.5f) tg.mask[index] |= st.mask_write;
            return;
        }
        if (ctx.keeps_colour) return;
        uint8_t *p = &tg.color[index * 4];
        Color4 out = st.blend_kind == PIXA_BLEND_REPLACE ? src : blend(st.blend_kind, st.blend_code, src, load(p));
        store(p, out);
    }

    static void apply_filter(SoftwareBackend::Impl *m, PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1,
                             int32_t y1) {
        const Texture *input = m->texture(state->texture);
        // The caller learns from the null texture that there is no result; no new texture is made.
        if (input == nullptr) {
            state->texture = nullptr;
            return;
        }
        // The filter works on a copy. The input texture stays in the map, and freeing it remains
        // the library's business.
        Image source = image_of(*input);
        Image result;
        switch (state->filter_kind) {
        case PIXA_FILTER_BLUR:
            result = blur(source, state->blur_size[0], state->blur_size[1], state->blur_quality);
            break;
        case PIXA_FILTER_COLOR_MATRIX: {
            result = source;
            const float *cm = state->filter.color_matrix;
            // The matrix works on straight colours: row r takes elements 4r to 4r + 3 and adds the
            // offset at 16 + r, in units of 0..1. A transparent pixel enters as black and can
            // become visible through the offsets, but only inside the image's rectangle.
            for (Color4 &c : result.px) {
                float a = c.a;
                float s[4] = {a > 0 ? c.r / a : 0, a > 0 ? c.g / a : 0, a > 0 ? c.b / a : 0, a};
                float o[4];
                for (int r = 0; r < 4; r++)
                    o[r] = clamp01(cm[4 * r] * s[0] + cm[4 * r + 1] * s[1] + cm[4 * r + 2] * s[2] + cm[4 * r + 3] * s[3] +
                                   cm[16 + r]);
                // Back to premultiplied, with the new alpha and not the old one.
                c = {o[0] * o[3], o[1] * o[3], o[2] * o[3], o[3]};
            }
            break;
        }
        case PIXA_FILTER_SHADOW:
        case PIXA_FILTER_BEVEL: {
            // texture supplies the shape that is shifted to make the effect, and texture2 the
            // object it is combined with. Without a usable texture2 the shape stands for the
            // object too.
            const Texture *original_tex = m->texture(state->texture2);
            Image original = original_tex != nullptr ? image_of(*original_tex) : source;
            const Texture *ramp = state->filter_flags & PIXA_FILTER_GRADIENT ? m->texture(state->gradient_texture) : nullptr;
            const PixaFilterShadow &f = state->filter.shadow;
            bool inner = state->filter_flags & PIXA_FILTER_INNER, knockout = state->filter_flags & PIXA_FILTER_KNOCKOUT;
            bool on_top = state->filter_flags & PIXA_FILTER_ON_TOP;
            bool bevel = state->filter_kind == PIXA_FILTER_BEVEL;
            float dx = usable_offset(f.offset[0]), dy = usable_offset(f.offset[1]);
            Bounds r = {x0, y0, x1, y1};
            // The rectangle asked for holds the object's whole padded bounds, which may reach far past the
            // target. Outside the original and what the shifted source reaches nothing shows (unless a
            // gradient colours "no source" too), and past that the target the result is drawn on bounds it.
            Color4 nothing = bevel ? (ramp != nullptr ? filter_color(ramp, nullptr, 0.5f) : Color4{0, 0, 0, 0})
                                   : filter_color(ramp, f.color, 0.0f);
            if (inner) {
                // An inner effect is multiplied by the object's alpha further down, so nothing can
                // show outside the object.
                r = intersect(r, bounds_of(original));
            } else if (nothing.a <= 0.0f) {
                Bounds reach = reached_from(source, dx, dy);
                // A bevel samples the shape on both sides of the pixel, so the opposite offset can
                // reach just as far.
                if (bevel) reach = unite(reach, reached_from(source, -dx, -dy));
                r = intersect(r, unite(reach, bounds_of(original)));
            }
            // A result too large to build is cut down to what the current target can show.
            if (area_of(r) > k_filter_pixels) {
                const Target &tg = m->target();
                r = intersect(r, Bounds{tg.x0, tg.y0, tg.x0 + tg.width, tg.y0 + tg.height});
            }
            // If it is still too large, the result becomes an empty picture, which draws nothing.
            if (area_of(r) > k_filter_pixels) r = {x0, y0, x0, y0};
            int32_t w = std::max(0, r.x1 - r.x0), h = std::max(0, r.y1 - r.y0);
            result.make(r.x0, r.y0, w, h);
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) {
                    float px = (float)(r.x0 + x) + 0.5f, py = (float)(r.y0 + y) + 0.5f;
                    Color4 orig = original.at(r.x0 + x, r.y0 + y);
                    Color4 effect;
                    if (!bevel) {
                        // Reading at the position minus the offset moves the shape by plus the
                        // offset: with dx = 4 the shadow lies four pixels to the right.
                        float ab = source.at_f(px - dx, py - dy).a;
                        // An inner shadow falls where the shifted shape leaves the pixel
                        // uncovered, hence the complement. filter_color limits the product when
                        // the strength exceeds 1.
                        float value = inner ? (1.0f - ab) * f.strength : ab * f.strength;
                        effect = filter_color(ramp, f.color, value);
                    } else {
                        float a1 = source.at_f(px - dx, py - dy).a;
                        float a2 = source.at_f(px + dx, py + dy).a;
                        // The difference between the two sides is 0 inside flat areas and outside
                        // the shape. Its sign tells which side of an edge the pixel is on:
                        // positive for the highlight, negative for the shade.
                        float v = (a2 - a1) * f.strength;
                        if (ramp != nullptr) {
                            // Spreads the signed value over the ramp: 0 reads the middle, 1 the
                            // start and -1 the end.
                            effect = filter_color(ramp, nullptr, 0.5f - 0.5f * v);
                        } else {
                            // Negative values are clamped to 0, so one of the two colours
                            // vanishes: v = 0.4 gives 0.4 of the highlight and none of the shade.
                            Color4 hl = filter_color(nullptr, f.color, v), sh = filter_color(nullptr, f.second_color, -v);
                            effect = {hl.r + sh.r, hl.g + sh.g, hl.b + sh.b, hl.a + sh.a};
                        }
                    }
                    Color4 out;
                    bool full = bevel && on_top && !inner;
                    if (inner) {
                        // Scaling by the object's alpha confines the effect to the object, with
                        // its soft edges kept.
                        effect = scale(effect, orig.a);
                        out = knockout ? effect : over(effect, orig);
                    } else if (full) {
                        // Knockout takes the object away, not the half of the bevel that lies over it.
                        out = knockout ? effect : over(effect, orig);
                    } else {
                        // An outer bevel is taken away under the object. A shadow is left whole
                        // here, because compositing the object over it hides the covered part.
                        effect = scale(effect, 1.0f - (bevel ? orig.a : 0.0f));
                        if (knockout) out = scale(effect, 1.0f - orig.a);
                        else out = on_top ? over(effect, orig) : over(orig, effect);
                    }
                    result.px[(size_t)y * w + x] = out;
                }
            break;
        }
        default:
            // An unknown filter hands back an unchanged copy, so the caller still gets a texture
            // to draw.
            result = source;
            break;
        }
        // The result gets a handle of its own even if nothing changed, and the state carries it
        // back to the library, which has to free it.
        uintptr_t handle = m->new_handle();
        m->textures[handle] = texture_of(result);
        state->texture = (PixaTextureHandle)handle;
    }

    // Finds the mesh data, builds the draw context and the vertex mapping, then rasterises quads
    // or indexed triangles. Data that fails a check makes the whole call a no-op with zeroed
    // statistics.
    static void DrawIndexedTriangles(const PixaRenderState *state, const PixaMeshData *mesh, PixaVertexBufferHandle buffer,
                                     PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || state == nullptr || mesh == nullptr) return;
        BusyTimer timer(g_current);
        uint32_t format = mesh->vertex_format;
        if (format > 2) return;
        // Format 0 holds two floats. Format 1 packs a position, a ramp coordinate and offsets, and
        // format 2 four floats, 16 bytes each.
        size_t vertex_size = format == 0 ? 8 : 16;
        const uint8_t *vertices = nullptr;
        const uint16_t *indices = nullptr;
        uint32_t vertex_count = mesh->vertex_count, index_count = mesh->index_count;
        if (buffer != nullptr) {
            VertexBuffer *vb = m->buffer(buffer);
            // A freed or dropped buffer means the draw is skipped; its mesh words are offsets and
            // must not be read as addresses.
            if (vb == nullptr) return;
            uint64_t vbytes = (uint64_t)vertex_count * vertex_size;
            // The offset is tested first, so the subtraction cannot wrap; adding offset and length
            // instead might overflow.
            if (mesh->vertices > vb->vertices.size() || vbytes > vb->vertices.size() - mesh->vertices) return;
            vertices = vb->vertices.data() + mesh->vertices;
            if (index_count != 0) {
                uint64_t ibytes = (uint64_t)index_count * 2;
                // The same test for the indices. An odd offset is refused as well, because the
                // data is read as 16-bit words.
                if (mesh->indices > vb->indices.size() || ibytes > vb->indices.size() - mesh->indices ||
                    (mesh->indices & 1))
                    return;
                indices = reinterpret_cast<const uint16_t *>(vb->indices.data() + mesh->indices);
            }
        } else {
            // Without a buffer the mesh words are addresses in memory. Only null can be detected
            // here, so the counts must match what lies there.
            vertices = reinterpret_cast<const uint8_t *>((uintptr_t)mesh->vertices);
            indices = reinterpret_cast<const uint16_t *>((uintptr_t)mesh->indices);
            if (vertices == nullptr || (index_count != 0 && indices == nullptr)) return;
        }
        if (stats != nullptr) {
            stats->flags = 1;
            stats->batches = 1;
            // Unindexed vertices come as quads, four vertices for two triangles: 8 vertices count
            // as 12 indices.
            stats->indices = index_count != 0 ? index_count : vertex_count / 4 * 6;
            stats->vertices = vertex_count;
        }

        DrawContext ctx;
        ctx.impl = m;
        ctx.state = state;
        ctx.target = &m->target();
        ctx.bounds = draw_bounds(m, state);
        ctx.texture = state->texture_kind != PIXA_TEXTURE_NONE ? m->texture(state->texture) : nullptr;
        // x, y, s, t vertices carry their texture coordinates unless the state generates them.
        ctx.texgen = format != 2 || state->texgen != 0;
        // A mask draw takes no ids, so the content drawn later under the same id is not blocked at
        // those pixels.
        ctx.use_ids = (state->flags & PIXA_STATE_ANTIALIAS_ID) != 0 && state->mask_write == 0;
        ctx.keeps_colour = keeps_colour(m, state);
        set_flat(&ctx);

        VertexMapper map;
        map.impl = m;
        map.state = state;
        static const float identity[6] = {1, 0, 0, 1, 0, 0};
        // No world matrix means the vertices are already in display pixels.
        std::memcpy(map.m, state->world_matrix != nullptr ? state->world_matrix : identity, sizeof map.m);
        static const float identity2[4] = {1, 0, 0, 1};
        std::memcpy(map.mt, state->mesh_transform != nullptr ? state->mesh_transform : identity2, sizeof map.mt);
        map.stroke = (state->flags & PIXA_STATE_STROKE) != 0;

        // Decodes one vertex by its format. Vertices are not cached, so one shared by several
        // triangles is transformed again for each.
        auto vertex = [&](uint32_t i) -> RasterVertex {
            const uint8_t *p = vertices + (size_t)i * vertex_size;
            if (format == 0) {
                float f[2];
                std::memcpy(f, p, 8);
                return map.xy(f[0], f[1]);
            }
            if (format == 2) {
                float f[4];
                std::memcpy(f, p, 16);
                return map.xyst(f);
            }
            return map.stroke_vertex(p);
        };
        uint64_t drawn = 0;
        if (index_count == 0) {
            // Leftover vertices are ignored: 10 vertices make two quads. Written as q + 3 < count,
            // the test also holds for counts below 4.
            for (uint32_t q = 0; q + 3 < vertex_count; q += 4) {
                RasterVertex a = vertex(q), b = vertex(q + 1), c = vertex(q + 2), d = vertex(q + 3);
                // The quad is split along a-c. Both halves use the same fixed-point corners, so
                // the ownership rule gives each pixel on the diagonal to one of them.
                raster_triangle(ctx, a, b, c, &drawn);
                raster_triangle(ctx, a, c, d, &drawn);
            }
        } else {
            for (uint32_t i = 0; i + 2 < index_count; i += 3) {
                uint16_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
                // An index past the vertices drops its triangle and the rest of the mesh is still
                // drawn.
                if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) continue;
                raster_triangle(ctx, vertex(i0), vertex(i1), vertex(i2), &drawn);
            }
        }
        g_current->triangles += drawn;
    }

    static int32_t MakeTexture_Begin(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                     uint32_t flags, PixaTextureBuild *build, PixaStats *stats) {
        (void)slot;
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        // One texture is built at a time: a second begin before the end is answered with 0 and
        // leaves the open build as it was.
        if (m == nullptr || build == nullptr || m->building) return 0;
        // The product is taken in 64 bits, since two permitted sides alone do not say that their
        // area is permitted too.
        if (width <= 0 || height <= 0 || width > SoftwareBackend::kMaxTextureSide ||
            height > SoftwareBackend::kMaxTextureSide || (int64_t)width * height > SoftwareBackend::kMaxTextureTexels ||
            (format != 0 && format != 1))
            return 0;
        m->building = true;
        m->build = Texture();
        m->build.format = format;
        m->build_width = width;
        m->build_height = height;
        m->build_bpp = format == 1 ? 1 : 4;
        // The layout is the back end's choice for four-byte texels, and the library writes in it.
        // Single-byte texels have no channel order.
        m->build_layout = format == 1 ? (uint32_t)PIXA_LAYOUT_RGBA : g_current->texture_layout;
        m->build_flags = flags;
        m->build_pixels.assign((size_t)width * height * m->build_bpp, 0);
        m->build_next_row = 0;
        build->layout = m->build_layout;
        // The first block comes with the begin, so a caller given everything in one block need not
        // ask for more.
        hand_out(m, build);
        if (stats != nullptr) {
            stats->flags = 4;
            stats->texture_allocations = 1;
            // Counts level 0. Mipmaps are made at the end of the build and are not in this number.
            stats->texture_bytes = (uint32_t)m->build_pixels.size();
        }
        return 1;
    }

    static void hand_out(SoftwareBackend::Impl *m, PixaTextureBuild *build) {
        int32_t per_block = g_current->texture_rows_per_block > 0 ? g_current->texture_rows_per_block : m->build_height;
        // With 10 rows and blocks of 4, successive calls hand out 4, 4 and 2 rows; the next one
        // gets the empty block.
        int32_t rows = std::min(per_block, m->build_height - m->build_next_row);
        if (rows <= 0) {
            // Past the last row: an empty block.
            build->destination = nullptr;
            build->rows = 0;
            build->stride = m->build_width * m->build_bpp;
            return;
        }
        // Points straight into the pixel array, so there is no copy to make afterwards and earlier
        // blocks stay where they are.
        build->destination = m->build_pixels.data() + (size_t)m->build_next_row * m->build_width * m->build_bpp;
        build->rows = rows;
        build->stride = m->build_width * m->build_bpp;
        m->build_next_row += rows;
    }

    static void MakeTexture_More(PixaTextureBuild *build) {
        SoftwareBackend::Impl *m = impl();
        // Without an open build the record is left untouched.
        if (m == nullptr || build == nullptr || !m->building) return;
        hand_out(m, build);
    }

    static PixaTextureHandle MakeTexture_End(PixaTextureBuild *build, PixaStats *stats) {
        (void)build;
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || !m->building) return nullptr;
        m->building = false;
        // Converted once, when the library has finished writing; earlier, rows still to come would
        // be missed.
        if (m->build_bpp == 4) to_rgba(m->build_pixels.data(), m->build_pixels.size() / 4, m->build_layout);
        Level level;
        level.width = m->build_width;
        level.height = m->build_height;
        level.texels = std::move(m->build_pixels);
        m->build.levels.push_back(std::move(level));
        // Bit 0 of the flags asks for mipmaps. They are averaged after the conversion, though
        // before the texture is registered under its handle.
        if (m->build_flags & 1) build_mipmaps(m->build);
        uintptr_t handle = m->new_handle();
        // The build record is left moved-from; the next MakeTexture_Begin replaces it with a fresh
        // one.
        m->textures[handle] = std::move(m->build);
        return (PixaTextureHandle)handle;
    }

    static int32_t MakeVertexBuffer_Begin(PixaVertexBufferHandle *, int32_t, int32_t vertex_bytes, int32_t index_bytes,
                                          PixaVertexBufferBuild *build, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        // Has its own flag, so a vertex buffer can be built while a texture is still open.
        if (m == nullptr || build == nullptr || m->vb_building) return 0;
        if (vertex_bytes < 0 || index_bytes < 0 || vertex_bytes > (256 << 20) || index_bytes > (256 << 20)) return 0;
        m->vb_building = true;
        m->vb = VertexBuffer();
        m->vb.vertices.assign((size_t)vertex_bytes, 0);
        m->vb.indices.assign((size_t)index_bytes, 0);
        // The arrays get their final size first, because the library writes through these pointers
        // until the end call. Moving the vectors then keeps their storage.
        build->vertices = m->vb.vertices.data();
        build->indices = m->vb.indices.data();
        return 1;
    }

    // Does nothing, but its entry keeps the slots after it at their places in the table.
    static void Unused13() {}

    static PixaVertexBufferHandle MakeVertexBuffer_End(PixaVertexBufferBuild *build, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || !m->vb_building) return nullptr;
        m->vb_building = false;
        uintptr_t handle = m->new_handle();
        // Handles are 16 apart, so dropping the low four bits still gives distinct ids: 0x100010
        // becomes 0x10001.
        m->vb.id = (uint32_t)(handle >> 4);
        if (build != nullptr) build->buffer_id = m->vb.id;
        m->buffers[handle] = std::move(m->vb);
        return (PixaVertexBufferHandle)handle;
    }

    static int32_t TryToLockTexture(PixaTextureHandle handle, PixaTextureHandle *, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        // Nothing has to be pinned in memory, so a lock is just the question whether the handle
        // still exists; 0 tells the library that it is gone.
        return m != nullptr && m->texture(handle) != nullptr;
    }

    static int32_t TryToLockVertexBuffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        return m != nullptr && m->buffer(handle) != nullptr;
    }

    static void UnlockHandles(PixaStats *stats) { clear_stats(stats); }

    static void FreeTexture(PixaTextureHandle handle, PixaTextureHandle *, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        auto it = m->textures.find((uintptr_t)handle);
        // Host textures belong to the host and outlive the library's frees. The statistics count a
        // free only when something was erased.
        if (it == m->textures.end() || it->second.host) return;
        if (stats != nullptr) {
            stats->flags = 8;
            stats->freed_objects = 1;
        }
        m->textures.erase(it);
    }

    static void FreeVertexBuffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        // Erasing an unknown handle does nothing, so freeing twice has no effect.
        m->buffers.erase((uintptr_t)handle);
    }

    static void UpdateTexture_Begin(PixaTextureHandle, PixaTextureHandle *, PixaStats *stats) { clear_stats(stats); }

    static void UpdateTexture_Region(PixaTextureHandle handle, PixaTextureHandle *, int32_t x, int32_t y, int32_t stride,
                                     int32_t width, int32_t height, const void *pixels, int32_t format) {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || pixels == nullptr) return;
        Texture *tex = m->texture(handle);
        if (tex == nullptr || tex->levels.empty()) return;
        Level &level = tex->levels[0];
        int32_t bpp = format == 1 ? 1 : 4;
        // The update must have the same texel size as the texture; nothing is converted between
        // the two.
        if ((tex->format == 1) != (bpp == 1)) return;
        // Subtracting the size from the texture's avoids the overflow that x + width could have. A
        // region that does not fit is refused whole, not clipped.
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > level.width - width || y > level.height - height ||
            stride < width * bpp)
            return;
        const uint8_t *src = static_cast<const uint8_t *>(pixels);
        for (int32_t row = 0; row < height; row++)
            std::memcpy(&level.texels[((size_t)(y + row) * level.width + x) * bpp], src + (size_t)row * stride,
                        (size_t)width * bpp);
        // The smaller levels still show the old picture, so they are dropped and the texture is
        // read from level 0 from then on.
        tex->levels.resize(1);
    }

    static void UpdateTexture_End(PixaTextureHandle, PixaTextureHandle *, PixaStats *stats) { clear_stats(stats); }

    static int32_t StartTextureDrawBuffer(const int32_t *rect, int32_t, uint32_t, int32_t, PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || rect == nullptr) return 0;
        // Differences are taken in 64 bits, so extreme corners cannot wrap round to a plausible
        // size.
        int64_t w = (int64_t)rect[2] - rect[0], h = (int64_t)rect[3] - rect[1];
        if (w <= 0 || h <= 0 || w > SoftwareBackend::kMaxTextureSide || h > SoftwareBackend::kMaxTextureSide ||
            m->offscreen.size() >= 32)
            return 0;
        m->offscreen.emplace_back();
        // The new target starts transparent, with no mask bits and no ids: masks drawn on the
        // target below do not reach into this one.
        m->offscreen.back().make(rect[0], rect[1], (int32_t)w, (int32_t)h);
        if (stats != nullptr) {
            stats->flags = 32;
            stats->render_target_changes = 1;
        }
        return 1;
    }

    static PixaTextureHandle EndTextureDrawBuffer(PixaStats *stats) {
        clear_stats(stats);
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || m->offscreen.empty()) return nullptr;
        // Moved out before the pop destroys it. From here on drawing goes to the target below, or
        // to the frame.
        Target target = std::move(m->offscreen.back());
        m->offscreen.pop_back();
        Texture tex;
        // Placed at the rectangle it was started with, so compositing it puts the pixels back
        // where they were drawn. The mask and the ids are discarded with the target.
        tex.placed = true;
        tex.origin_x = target.x0;
        tex.origin_y = target.y0;
        Level level;
        level.width = target.width;
        level.height = target.height;
        level.texels = std::move(target.color);
        tex.levels.push_back(std::move(level));
        uintptr_t handle = m->new_handle();
        m->textures[handle] = std::move(tex);
        if (stats != nullptr) {
            stats->flags = 32;
            stats->render_target_changes = 1;
        }
        return (PixaTextureHandle)handle;
    }

    static void DescribeTexture(PixaTextureHandle handle, uint32_t *description) {
        if (description == nullptr) return;
        // Set to 0 first, so an unknown handle is described as an empty texture.
        description[0] = description[1] = description[2] = 0;
        SoftwareBackend::Impl *m = impl();
        const Texture *tex = m != nullptr ? m->texture(handle) : nullptr;
        if (tex == nullptr) return;
        description[0] = (uint32_t)tex->width();
        description[1] = (uint32_t)tex->height();
        // Adds up the mipmaps as well as level 0.
        size_t bytes = 0;
        for (const Level &level : tex->levels) bytes += level.texels.size();
        description[2] = (uint32_t)bytes;
    }

    static void DescribeVertexBuffer(PixaVertexBufferHandle handle, uint32_t *description) {
        if (description == nullptr) return;
        description[0] = 0;
        SoftwareBackend::Impl *m = impl();
        const VertexBuffer *vb = m != nullptr ? m->buffer(handle) : nullptr;
        if (vb != nullptr) description[0] = (uint32_t)(vb->vertices.size() + vb->indices.size());
    }

    // Expects a handle from create_host_texture. It is stored unchecked; a value that is no handle
    // of this back end is found by no later lookup and draws nothing.
    static void WrapHostTexture(void *host_texture, void *, PixaTextureHandle *slot) {
        // Host textures are already textures of this back end; the slot keeps the value.
        if (slot != nullptr) *slot = (PixaTextureHandle)host_texture;
    }

    static void StartMasking(const int32_t *rect, int32_t mask_slot, PixaStats *stats) {
        clear_stats(stats);
        clear_mask_rect(rect, mask_slot);
    }

    // The mask bits are meant to stay for the draws that test them, so there is nothing to undo
    // here.
    static void EndMasking(const int32_t *rect, int32_t mask_slot, PixaStats *stats) {
        clear_stats(stats);
        (void)rect;
        (void)mask_slot;
    }

    // A mask's content starts from nothing inside its rectangle.
    static void clear_mask_rect(const int32_t *rect, int32_t mask_slot) {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr || rect == nullptr || mask_slot < 0 || mask_slot > 7) return;
        Target &t = m->target();
        // Each mask slot is one bit of the pixel's mask byte: slot 3 clears with 0xF7 and leaves
        // the other seven masks alone.
        uint8_t keep = (uint8_t)~(1u << mask_slot);
        // The rectangle is cut to the target first, because the loop writes without further tests.
        int32_t x0 = std::max(rect[0], t.x0), y0 = std::max(rect[1], t.y0);
        int32_t x1 = std::min(rect[2], t.x0 + t.width), y1 = std::min(rect[3], t.y0 + t.height);
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) t.mask[(size_t)(y - t.y0) * t.width + (x - t.x0)] &= keep;
    }

    static void BeginRendering() {}
    static void EndRendering() {}
    // Textures from resources are not offered; the answer is null whatever is asked.
    static PixaTextureHandle MakeTextureFromResource(const void *, uint32_t, const void *) { return nullptr; }
    static void FreeTextureFromResource(PixaTextureHandle handle) {
        SoftwareBackend::Impl *m = impl();
        if (m != nullptr) m->textures.erase((uintptr_t)handle);
    }

    static void Set3DTransform(const float *matrix) {
        SoftwareBackend::Impl *m = impl();
        if (m == nullptr) return;
        // Null switches the projection off. Otherwise the matrix is copied, so the caller need not
        // keep it.
        m->has_3d = matrix != nullptr;
        if (matrix != nullptr) std::memcpy(m->m3d, matrix, sizeof m->m3d);
    }
};

// Filled by position, so the order must match the fields of PixaFunctions; entries with equal
// signatures could be swapped without an error from the compiler.
static const PixaFunctions k_software_table = {
    SoftwareSlots::GetRendererInfo,       SoftwareSlots::SetViewSize,
    SoftwareSlots::StartTile,             SoftwareSlots::EndTile,
    SoftwareSlots::SetAntialiasTexture,   SoftwareSlots::ClearMaskBits,
    SoftwareSlots::ClearAntialiasIds,     SoftwareSlots::FilterQuad,
    SoftwareSlots::DrawIndexedTriangles,  SoftwareSlots::MakeTexture_Begin,
    SoftwareSlots::MakeTexture_More,      SoftwareSlots::MakeTexture_End,
    SoftwareSlots::MakeVertexBuffer_Begin, SoftwareSlots::Unused13,
    SoftwareSlots::MakeVertexBuffer_End,  SoftwareSlots::TryToLockTexture,
    SoftwareSlots::TryToLockVertexBuffer, SoftwareSlots::UnlockHandles,
    SoftwareSlots::FreeTexture,           SoftwareSlots::FreeVertexBuffer,
    SoftwareSlots::UpdateTexture_Begin,   SoftwareSlots::UpdateTexture_Region,
    SoftwareSlots::UpdateTexture_End,     SoftwareSlots::StartTextureDrawBuffer,
    SoftwareSlots::EndTextureDrawBuffer,  SoftwareSlots::DescribeTexture,
    SoftwareSlots::DescribeVertexBuffer,  SoftwareSlots::WrapHostTexture,
    SoftwareSlots::StartMasking,          SoftwareSlots::EndMasking,
    SoftwareSlots::BeginRendering,        SoftwareSlots::EndRendering,
    SoftwareSlots::MakeTextureFromResource, SoftwareSlots::FreeTextureFromResource,
    SoftwareSlots::Set3DTransform,
};

// ---------------------------------------------------------------------------------------------------------
// The public face
// ---------------------------------------------------------------------------------------------------------

SoftwareBackend::SoftwareBackend() : impl_(new Impl()) {
    // Matches the storage in Target: one mask byte and a 32-bit id per pixel.
    info.mask_bits = 8;
    info.antialias_ids = 0xFFFFFFFFu;
    info.offscreen_allowed = 1;
    install();
}

SoftwareBackend::~SoftwareBackend() {
    // Gives the place back to the back end that was current before. previous_ is a plain pointer,
    // so nested back ends have to be destroyed in the reverse order of their installation.
    if (g_current == this) g_current = previous_ != this ? previous_ : nullptr;
}

SoftwareBackend *SoftwareBackend::current() { return g_current; }

const PixaFunctions *SoftwareBackend::table() { return &k_software_table; }

void SoftwareBackend::install() {
    // Installing the current back end again must not make it its own predecessor, or the earlier
    // one would be forgotten.
    if (g_current != this) previous_ = g_current;
    g_current = this;
}

// Takes straight alpha. The colour is used at the next StartTile; pixels already drawn do not
// change.
void SoftwareBackend::set_background(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    impl_->background[0] = r;
    impl_->background[1] = g;
    impl_->background[2] = b;
    impl_->background[3] = a;
}

// Clears the frame to transparent in every case, unlike SetViewSize, and opens the tile to the
// whole of it so that drawing works before any StartTile.
void SoftwareBackend::resize(int32_t width, int32_t height) {
    impl_->view_width = width;
    impl_->view_height = height;
    impl_->frame.make(0, 0, width, height);
    impl_->tile = {0, 0, impl_->frame.width, impl_->frame.height};
}

int32_t SoftwareBackend::width() const { return impl_->frame.width; }
int32_t SoftwareBackend::height() const { return impl_->frame.height; }
// Premultiplied R, G, B, A in tight rows. The pointer holds until the frame is remade by resize()
// or by SetViewSize with another size.
const uint8_t *SoftwareBackend::pixels() const { return impl_->frame.color.data(); }

uint32_t SoftwareBackend::pixel(int32_t x, int32_t y) const {
    const Target &f = impl_->frame;
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0;
    const uint8_t *p = &f.color[((size_t)y * f.width + x) * 4];
    // Red is the lowest byte, so opaque red reads 0xFF0000FF. Outside the frame the answer is 0,
    // the same as a transparent pixel.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

std::vector<uint8_t> SoftwareBackend::straight_pixels() const {
    std::vector<uint8_t> out(impl_->frame.color);
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        uint8_t a = out[i + 3];
        // At alpha 255 straight and premultiplied are equal, and at 0 there is nothing to divide
        // by.
        if (a == 0 || a == 255) continue;
        // Divides by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        for (int c = 0; c < 3; c++) out[i + c] = (uint8_t)std::min(255, (out[i + c] * 255 + a / 2) / a);
    }
    return out;
}

// Copies w * h * 4 bytes from tight rows. They are taken as premultiplied R, G, B, A without
// conversion, and the texture has no mipmaps.
PixaTextureHandle SoftwareBackend::create_host_texture(int32_t w, int32_t h, const uint8_t *rgba) {
    if (w <= 0 || h <= 0 || rgba == nullptr) return nullptr;
    Texture tex;
    tex.host = true;
    Level level;
    level.width = w;
    level.height = h;
    level.texels.assign(rgba, rgba + (size_t)w * h * 4);
    tex.levels.push_back(std::move(level));
    uintptr_t handle = impl_->new_handle();
    impl_->textures[handle] = std::move(tex);
    return (PixaTextureHandle)handle;
}

void SoftwareBackend::destroy_host_texture(PixaTextureHandle texture) { impl_->textures.erase((uintptr_t)texture); }

// Plays the loss of a texture: the next TryToLockTexture answers 0, and draws that still name the
// handle show nothing. Host textures can be dropped too.
void SoftwareBackend::drop_texture(PixaTextureHandle texture) { impl_->textures.erase((uintptr_t)texture); }

void SoftwareBackend::drop_vertex_buffer(PixaVertexBufferHandle buffer) { impl_->buffers.erase((uintptr_t)buffer); }

// Counts whatever has not been erased, including host textures, filter results and finished
// off-screen targets, which makes leaked handles visible.
size_t SoftwareBackend::live_textures() const { return impl_->textures.size(); }

size_t SoftwareBackend::live_vertex_buffers() const { return impl_->buffers.size(); }

// Points into level 0 of the texture itself and holds until that texture is erased. On failure the
// output values are left as they were; null outputs are skipped.
const uint8_t *SoftwareBackend::texture_pixels(PixaTextureHandle texture, int32_t *w, int32_t *h, int32_t *format) const {
    const Texture *tex = impl_->texture(texture);
    if (tex == nullptr || tex->levels.empty()) return nullptr;
    if (w != nullptr) *w = tex->width();
    if (h != nullptr) *h = tex->height();
    if (format != nullptr) *format = tex->format;
    return tex->levels[0].texels.data();
}

bool SoftwareBackend::texture_origin(PixaTextureHandle texture, int32_t *x, int32_t *y) const {
    const Texture *tex = impl_->texture(texture);
    // Answers false for unknown and unplaced textures without writing x and y; for a placed one
    // both pointers must be valid.
    if (tex == nullptr || !tex->placed) return false;
    *x = tex->origin_x;
    *y = tex->origin_y;
    return true;
}
