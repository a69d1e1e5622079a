// Geometry and pixel helpers: the product, inverse and point mapping of 2x3 affine matrices, boxes under a
// matrix and their unions, and the row converters between the three 32-bit pixel layouts. Stateless: they
// allocate and report nothing. All arithmetic is single precision.
//
// A 2x3 matrix is six floats a, c, b, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty.
// A box is four floats x0, y0, x1, y1 (minimum corner, then maximum corner).
#ifndef SWF_GEOMETRY_H
#define SWF_GEOMETRY_H

#include "lumo_base.h"

// out = outer after inner (inner applied first); both operands are read whole before out is written, so
// out may be the storage of either.
void lumo_matrix_concat(float *out, const float *outer, const float *inner);
// 1 with the inverse in out; 0 when the determinant is zero, infinite or not a number (out untouched).
// out must not be the source's storage.
int32_t lumo_invert_matrix(float *out, const float *matrix);
void lumo_transform_point(float *out_x, float *out_y, const float *matrix, float x, float y);
// Maps a point through the inverse of the matrix; a matrix without inverse falls back (an all-zero row
// maps its coordinate to 0; at last only the translation is removed). Always 1.
int32_t lumo_untransform_point(float *out_x, float *out_y, const float *matrix, float x, float y);

// The bounding box of a box under a matrix; out may be the source's storage.
void lumo_bbox_transform(float *out, const float *box, const float *matrix);
// merge 0 copies source into box; otherwise box becomes the smallest box holding both (on equality the
// source's value is taken).
void lumo_bbox_union(float *box, const float *source, int32_t merge);
// A box whose x0 is above its x1 is empty and takes the source whole; otherwise the union.
void lumo_bbox_merge(float *box, const float *source);

// Device coordinates as whole pixels: rounded down, up or toward zero after clamping into
// +-LUMO_PIXEL_LIMIT (not a number gives 0). Converting a float beyond the 32-bit range is undefined, and
// the limit keeps the width of any rectangle between two such values (and small offsets of it) in range;
// everything past it lies far outside any target.
enum { LUMO_PIXEL_LIMIT = 1 << 29 };
int32_t lumo_pixel_floor(float value);
int32_t lumo_pixel_ceil(float value);
int32_t lumo_pixel_trunc(float value);

// A colour channel premultiplied by an alpha: round(c * a / 255) for all 8-bit c and a.
static inline uint8_t lumo_premultiply_channel(uint32_t c, uint32_t a) {
    uint32_t t = c * a + 128;
    return (uint8_t)((t + (t >> 8)) >> 8);
}

// Row converter between PIXA_LAYOUT_* pixel layouts: (destination, source, pixel count); the two rows are
// separate storage.
typedef void (*LumoRowConverter)(void *destination, const void *source, uint32_t count);
enum { LUMO_ALPHA_KEEP = 0, LUMO_ALPHA_OPAQUE = 1, LUMO_ALPHA_PREMULTIPLY = 2 };
// Null when the combination is not offered. From layout 2 every destination exists in every mode.
LumoRowConverter lumo_pick_pixel_converter(int32_t source_layout, int32_t destination_layout,
                                           int32_t alpha_mode);

#endif
