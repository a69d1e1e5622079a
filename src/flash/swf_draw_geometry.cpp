// Geometry and pixel helpers: 2x3 matrix product, box union, and the row converters between the three
// pixel layouts (R,G,B,A / B,G,R,A / A,R,G,B in memory order) that keep, force or premultiply alpha.
#include "swf_draw.h"

// On a big-endian machine every mask and shift below would pick the wrong channel, so the build
// stops instead.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the row converters read pixels as little-endian words");

// The result applies inner first, then outer: x' = m[0]*x + m[1]*y + m[4] and y' = m[2]*x + m[3]*y
// + m[5]. With an outer scale of 2 and offset 10 around an inner offset of 3, the combined offset
// is 2*3 + 10 = 16.
void lumo_matrix_concat(float *out, const float *outer, const float *inner) {
    // All twelve inputs are copied before the first write, so out may be the same array as outer
    // or inner.
    float a1 = outer[0], c1 = outer[1], b1 = outer[2], d1 = outer[3], tx1 = outer[4], ty1 = outer[5];
    float a2 = inner[0], c2 = inner[1], b2 = inner[2], d2 = inner[3], tx2 = inner[4], ty2 = inner[5];
    out[0] = a1 * a2 + c1 * b2;
    out[1] = a1 * c2 + c1 * d2;
    out[2] = b1 * a2 + d1 * b2;
    out[3] = b1 * c2 + d1 * d2;
    out[4] = a1 * tx2 + c1 * ty2 + tx1;
    out[5] = b1 * tx2 + d1 * ty2 + ty1;
}

void lumo_bbox_union(float *box, const float *source, int32_t merge) {
    // Without merge the old contents of box are never read, so the first box of a union needs no
    // initial value.
    if (!merge) {
        box[0] = source[0];
        box[1] = source[1];
        box[2] = source[2];
        box[3] = source[3];
        return;
    }
    // On equality the source's value is taken.
    box[0] = box[0] < source[0] ? box[0] : source[0];
    box[1] = box[1] < source[1] ? box[1] : source[1];
    box[2] = box[2] > source[2] ? box[2] : source[2];
    box[3] = box[3] > source[3] ? box[3] : source[3];
}

// ---- row converters ----
// A pixel is read as a little-endian word: byte 0 of memory is bits 0..7.

static inline uint32_t load_pixel(const uint8_t *p) {
    // Going through memcpy lets a row start at any address, with no alignment needed.
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

static inline void store_pixel(uint8_t *p, uint32_t w) { memcpy(p, &w, 4); }

// Turns A,R,G,B into R,G,B,A: alpha moves from bits 0..7 to bits 24..31 and each colour drops one
// byte.
static inline uint32_t rotate_right8(uint32_t w) { return (w >> 8) | (w << 24); }
static inline uint32_t rotate_left8(uint32_t w) { return (w << 8) | (w >> 24); }

// Premultiplies an A,R,G,B pixel (alpha in byte 0), two channels per multiplication; alpha is unchanged.
static inline uint32_t premultiply_argb(uint32_t w) {
    uint32_t a = w & 0xFF;
    // Each 16-bit lane holds at most 255*255 + 128 = 65153, so nothing carries into the
    // neighbouring channel.
    uint32_t even = (w & 0x00FF00FF) * a + 0x00800080;
    uint32_t odd = ((w >> 8) & 0x00FF00FF) * a + 0x00800080;
    // Adding the high byte before the shift divides by 255 with rounding: channel 200 at alpha 128
    // gives 25728, then 25828 >> 8 = 100.
    even = ((even + ((even >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    // No final shift here, because these two channels belong in the high byte of their lanes.
    odd = (odd + ((odd >> 8) & 0x00FF00FF)) & 0xFF00FF00;
    // The low byte of even is alpha multiplied by itself, so it is masked off and the original
    // alpha put back.
    return ((even | odd) & 0xFFFFFF00) | a;
}

// Each pixel is loaded whole before it is stored, so a row can be converted in place.
#define LUMO_ROW_CONVERTER(name, expression)                                    \
    static void name(void *destination, const void *source, uint32_t count) { \
        uint8_t *d = (uint8_t *)destination;                                    \
        const uint8_t *s = (const uint8_t *)source;                             \
        for (uint32_t i = 0; i < count; i++, d += 4, s += 4) {                  \
            uint32_t w = load_pixel(s);                                         \
            store_pixel(d, (expression));                                       \
        }                                                                       \
    }

static void convert_copy(void *destination, const void *source, uint32_t count) {
    // The two rows must not overlap. The cast widens count before the multiplication.
    memcpy(destination, source, (size_t)count * 4);
}

// Swaps bytes 0 and 2 and keeps green and alpha: 0x44332211 becomes 0x44112233.
LUMO_ROW_CONVERTER(convert_rgba_to_bgra, (w & 0xFF00FF00) | ((w >> 16) & 0xFF) | ((w & 0xFF) << 16))
LUMO_ROW_CONVERTER(convert_rgba_to_argb, rotate_left8(w))
LUMO_ROW_CONVERTER(convert_argb_to_rgba, rotate_right8(w))
LUMO_ROW_CONVERTER(convert_argb_to_bgra, __builtin_bswap32(w))
LUMO_ROW_CONVERTER(convert_argb_to_rgba_opaque, rotate_right8(w) | 0xFF000000u)
LUMO_ROW_CONVERTER(convert_argb_to_bgra_opaque, __builtin_bswap32(w) | 0xFF000000u)
LUMO_ROW_CONVERTER(convert_argb_opaque, w | 0xFFu)
LUMO_ROW_CONVERTER(convert_argb_to_rgba_premultiplied, rotate_right8(premultiply_argb(w)))
LUMO_ROW_CONVERTER(convert_argb_to_bgra_premultiplied, __builtin_bswap32(premultiply_argb(w)))
LUMO_ROW_CONVERTER(convert_argb_premultiplied, premultiply_argb(w))

LumoRowConverter lumo_pick_pixel_converter(int32_t source_layout, int32_t destination_layout, int32_t alpha_mode) {
    // These bounds also protect the table lookups below, which index by destination layout.
    if (source_layout < 0 || source_layout > PIXA_LAYOUT_ARGB || destination_layout < 0 ||
        destination_layout > PIXA_LAYOUT_ARGB)
        return nullptr;
    if (alpha_mode == LUMO_ALPHA_KEEP) {
        // With equal layouts gone, each two-way choice below has just two destinations left.
        if (source_layout == destination_layout) return convert_copy;
        if (source_layout == PIXA_LAYOUT_RGBA)
            return destination_layout == PIXA_LAYOUT_BGRA ? convert_rgba_to_bgra : convert_rgba_to_argb;
        if (source_layout == PIXA_LAYOUT_ARGB)
            return destination_layout == PIXA_LAYOUT_RGBA ? convert_argb_to_rgba : convert_argb_to_bgra;
        // A B,G,R,A source can only be copied.
        return nullptr;
    }
    if (source_layout != PIXA_LAYOUT_ARGB) return nullptr;
    // Entries in both tables must follow the numbering of the destination layouts.
    static const LumoRowConverter opaque[3] = {convert_argb_to_rgba_opaque, convert_argb_to_bgra_opaque,
                                               convert_argb_opaque};
    static const LumoRowConverter premultiplied[3] = {
        convert_argb_to_rgba_premultiplied, convert_argb_to_bgra_premultiplied, convert_argb_premultiplied};
    if (alpha_mode == LUMO_ALPHA_OPAQUE) return opaque[destination_layout];
    if (alpha_mode == LUMO_ALPHA_PREMULTIPLY) return premultiplied[destination_layout];
    return nullptr;
}
