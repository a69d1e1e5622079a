// Geometry and pixel helpers: 2x3 matrix product, inverse and point mapping, boxes under a matrix and
// their unions, and the row converters between the three pixel layouts (R,G,B,A / B,G,R,A / A,R,G,B in
// memory order) that keep, force or premultiply alpha.
#include <math.h>

#include "swf_geometry.h"

// The converters below load four bytes into one word and name each channel by its bit position,
// with byte 0 as the lowest eight bits. On a big-endian target the masks and rotations would pick
// the wrong channels, so the build stops instead.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the row converters read pixels as little-endian words");

// ---- matrices ----

void lumo_matrix_concat(float *out, const float *outer, const float *inner) {
    float a1 = outer[0], c1 = outer[1], b1 = outer[2], d1 = outer[3], tx1 = outer[4], ty1 = outer[5];
    float a2 = inner[0], c2 = inner[1], b2 = inner[2], d2 = inner[3], tx2 = inner[4], ty2 = inner[5];
    out[0] = a1 * a2 + c1 * b2;
    out[1] = a1 * c2 + c1 * d2;
    out[2] = b1 * a2 + d1 * b2;
    out[3] = b1 * c2 + d1 * d2;
    // The inner translation passes through the outer's linear part before the outer's own
    // translation is added. With an outer scale of 2 and tx 10, and an inner tx of 3, the result
    // is 2 * 3 + 10 = 16; with the operands swapped it would be 13.
    out[4] = a1 * tx2 + c1 * ty2 + tx1;
    out[5] = b1 * tx2 + d1 * ty2 + ty1;
}

// Zero, infinite and not-a-number determinants have no inverse.
static inline int32_t usable_determinant(float det) { return det != 0.0f && isfinite(det); }

int32_t lumo_invert_matrix(float *out, const float *m) {
    float a = m[0], c = m[1], b = m[2], d = m[3], tx = m[4], ty = m[5];
    float det = a * d - c * b;
    // This test comes before any write, which lets lumo_untransform_point retry with the same
    // buffer. Underflow counts as zero too: a = d = 1e-30 has the product 1e-60, which is 0 in
    // single precision.
    if (!usable_determinant(det)) return 0;
    float r = 1.0f / det;
    float ia = r * d, ic = -(r * c), ib = -(r * b), id = r * a;
    out[0] = ia;
    out[1] = ic;
    out[2] = ib;
    out[3] = id;
    // The inverse translation must send (tx, ty) back to the origin, so it is built from the
    // already inverted coefficients. For scale 2 and tx 10, ia is 0.5 and this gives -5, and x =
    // 16 then maps to 8 - 5 = 3.
    out[4] = -(tx * ia + ty * ic);
    out[5] = -(tx * ib + ty * id);
    return 1;
}

void lumo_transform_point(float *out_x, float *out_y, const float *m, float x, float y) {
    float rx = x * m[0] + y * m[1] + m[4];
    float ry = x * m[2] + y * m[3] + m[5];
    *out_x = rx;
    *out_y = ry;
}

int32_t lumo_untransform_point(float *out_x, float *out_y, const float *m, float x, float y) {
    float inverse[6];
    if (lumo_invert_matrix(inverse, m)) {
        lumo_transform_point(out_x, out_y, inverse, x, y);
        return 1;
    }
    // A collapsed axis: a matrix row that is all zero is taken as the identity's, and its coordinate
    // comes out 0.
    float work[6] = {m[0], m[1], m[2], m[3], m[4], m[5]};
    // These factors are 1 for a usable axis and 0 for one whose row was replaced, which forces
    // that coordinate to 0. With a = 2, tx = 10 and a zero second row, the point x = 16 gives 3
    // and y comes out 0.
    float fx = 1.0f, fy = 1.0f;
    if (work[0] == 0.0f && work[1] == 0.0f) {
        work[0] = 1.0f;
        fx = 0.0f;
    }
    if (work[2] == 0.0f && work[3] == 0.0f) {
        work[3] = 1.0f;
        fy = 0.0f;
    }
    // Replacing a row may still leave no inverse. With a = c = d = 0 and b = 3, a becomes 1 but
    // the determinant stays 0; the column step below then sets d to 1 and the determinant is 1.
    // That last attempt works on the patched matrix and does not apply fx and fy.
    if (lumo_invert_matrix(inverse, work)) {
        float rx, ry;
        lumo_transform_point(&rx, &ry, inverse, x, y);
        *out_x = rx * fx;
        *out_y = ry * fy;
        return 1;
    }
    // A collapsed column is taken as the identity's.
    if (work[0] == 0.0f && work[2] == 0.0f) work[0] = 1.0f;
    if (work[1] == 0.0f && work[3] == 0.0f) work[3] = 1.0f;
    if (lumo_invert_matrix(inverse, work)) {
        lumo_transform_point(out_x, out_y, inverse, x, y);
        return 1;
    }
    *out_x = x - m[4];
    *out_y = y - m[5];
    return 1;
}

// ---- boxes ----

// A coefficient that is not a number counts as negative.
static inline int32_t not_negative(float v) { return v >= 0.0f; }

// Each output edge takes, per coefficient, the source edge that gives the smaller or larger
// product, so four corners need not be mapped and compared. With a = -2 and x from 1 to 3, the
// minimum uses x1 (-6) and the maximum uses x0 (-2).
void lumo_bbox_transform(float *out, const float *box, const float *m) {
    float x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    float a = m[0], c = m[1], b = m[2], d = m[3];
    float rx0 = m[4] + a * (not_negative(a) ? x0 : x1) + c * (not_negative(c) ? y0 : y1);
    float rx1 = m[4] + a * (not_negative(a) ? x1 : x0) + c * (not_negative(c) ? y1 : y0);
    float ry0 = m[5] + b * (not_negative(b) ? x0 : x1) + d * (not_negative(d) ? y0 : y1);
    float ry1 = m[5] + b * (not_negative(b) ? x1 : x0) + d * (not_negative(d) ? y1 : y0);
    out[0] = rx0;
    out[1] = ry0;
    out[2] = rx1;
    out[3] = ry1;
}

void lumo_bbox_union(float *box, const float *source, int32_t merge) {
    // Without merge the old content of box is not read, so it may be uninitialised.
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

// Only x decides emptiness, and a box of zero width still counts as holding something. The negated
// comparison sends a not-a-number edge down the union path.
void lumo_bbox_merge(float *box, const float *source) { lumo_bbox_union(box, source, !(box[0] > box[2])); }

// ---- whole pixels ----

static inline float pixel_clamp(float value) {
    // The negated comparison catches not-a-number together with values at or below the lower
    // limit; value != value then tells the two apart.
    if (!(value > -(float)LUMO_PIXEL_LIMIT)) return value != value ? 0.0f : -(float)LUMO_PIXEL_LIMIT;
    return value < (float)LUMO_PIXEL_LIMIT ? value : (float)LUMO_PIXEL_LIMIT;
}

// The clamp must come before the cast. The three roundings differ on fractions: -0.5 gives -1
// here, and 0 from both lumo_pixel_ceil and lumo_pixel_trunc.
int32_t lumo_pixel_floor(float value) { return (int32_t)floorf(pixel_clamp(value)); }
int32_t lumo_pixel_ceil(float value) { return (int32_t)ceilf(pixel_clamp(value)); }
int32_t lumo_pixel_trunc(float value) { return (int32_t)pixel_clamp(value); }

// ---- row converters ----
// A pixel is read as a little-endian word: byte 0 of memory is bits 0..7.

static inline uint32_t load_pixel(const uint8_t *p) {
    uint32_t w;
    // Copying the bytes keeps the access valid for rows of any alignment, which a cast to a word
    // pointer would not.
    memcpy(&w, p, 4);
    return w;
}

static inline void store_pixel(uint8_t *p, uint32_t w) { memcpy(p, &w, 4); }

// Byte 0 moves to the end and the others move down one place, so A,R,G,B in memory becomes
// R,G,B,A. rotate_left8 is the reverse.
static inline uint32_t rotate_right8(uint32_t w) { return (w >> 8) | (w << 24); }
static inline uint32_t rotate_left8(uint32_t w) { return (w << 8) | (w >> 24); }

// Premultiplies an A,R,G,B pixel (alpha in byte 0), two channels per multiplication; alpha is unchanged.
static inline uint32_t premultiply_argb(uint32_t w) {
    uint32_t a = w & 0xFF;
    // Two channels sit in separate 16-bit lanes. The largest sum, 255 * 255 + 128 + 254 = 65407,
    // fits a lane, so nothing carries into its neighbour. For c = 200 and a = 128: 25600 + 128 =
    // 25728, plus 100 is 25828, and the high byte is 100.
    uint32_t even = (w & 0x00FF00FF) * a + 0x00800080;
    uint32_t odd = ((w >> 8) & 0x00FF00FF) * a + 0x00800080;
    even = ((even + ((even >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    // The odd channels belong in the high byte of each lane, so they are masked in place without
    // the final shift.
    odd = (odd + ((odd >> 8) & 0x00FF00FF)) & 0xFF00FF00;
    // The lowest lane multiplied alpha by itself; that byte is dropped and the original alpha put
    // back.
    return ((even | odd) & 0xFFFFFF00) | a;
}

// The expression is evaluated once per pixel and reads the loaded word through the local name w. A
// count of 0 writes nothing.
#define LUMO_ROW_CONVERTER(name, expression)                                    \
    static void name(void *destination, const void *source, uint32_t count) { \
        uint8_t *d = (uint8_t *)destination;                                    \
        const uint8_t *s = (const uint8_t *)source;                             \
        for (uint32_t i = 0; i < count; i++, d += 4, s += 4) {                  \
            uint32_t w = load_pixel(s);                                         \
            store_pixel(d, (expression));                                       \
        }                                                                       \
    }

// The count is widened before the multiplication, so with a 64-bit size_t a large count does not
// wrap.
static void convert_copy(void *destination, const void *source, uint32_t count) {
    memcpy(destination, source, (size_t)count * 4);
}

// Green and alpha stay in bytes 1 and 3 while bytes 0 and 2 trade places: 0x04030201 becomes
// 0x04010203.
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
    // This range check is also what makes destination_layout a valid index into the tables below.
    if (source_layout < 0 || source_layout > PIXA_LAYOUT_ARGB || destination_layout < 0 ||
        destination_layout > PIXA_LAYOUT_ARGB)
        return nullptr;
    if (alpha_mode == LUMO_ALPHA_KEEP) {
        if (source_layout == destination_layout) return convert_copy;
        if (source_layout == PIXA_LAYOUT_RGBA)
            return destination_layout == PIXA_LAYOUT_BGRA ? convert_rgba_to_bgra : convert_rgba_to_argb;
        // Equal layouts were handled above, so one comparison separates the two destinations that
        // remain.
        if (source_layout == PIXA_LAYOUT_ARGB)
            return destination_layout == PIXA_LAYOUT_RGBA ? convert_argb_to_rgba : convert_argb_to_bgra;
        return nullptr;
    }
    if (source_layout != PIXA_LAYOUT_ARGB) return nullptr;
    // The entries of both tables must follow the numeric order of the PIXA_LAYOUT_* values,
    // because the destination is the index.
    static const LumoRowConverter opaque[3] = {convert_argb_to_rgba_opaque, convert_argb_to_bgra_opaque,
                                               convert_argb_opaque};
    static const LumoRowConverter premultiplied[3] = {
        convert_argb_to_rgba_premultiplied, convert_argb_to_bgra_premultiplied, convert_argb_premultiplied};
    if (alpha_mode == LUMO_ALPHA_OPAQUE) return opaque[destination_layout];
    if (alpha_mode == LUMO_ALPHA_PREMULTIPLY) return premultiplied[destination_layout];
    return nullptr;
}
