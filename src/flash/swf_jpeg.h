// JPEG decoder for the images of bitmap tags: the sequential Huffman subset (baseline and extended
// sequential, 8-bit samples, 1 or 3 components) with JFIF colour. It reads from memory or from a byte
// callback, keeps the tables of a JPEGTables tag as a reusable context, accepts the EOI/SOI pairs that SWF
// data puts around its JPEG streams, and writes pixels into an RGBA buffer or straight into a texture that
// the renderer is building. Every refusal returns null (or 0); nothing is reported here.
#ifndef SWF_JPEG_H
#define SWF_JPEG_H

#include "lumo_heap.h"

struct LumoInflater;
struct TextureWriter;

// A decoding context; the tables context of a JPEGTables tag is one kept on the heap.
typedef struct JpegDecoder JpegDecoder;

// Byte source: the next byte (0 to 255), or -1 once the data has ended (for example at the tag's end).
typedef int32_t (*LumoJpegReadFunction)(void *user);

enum {
    LUMO_JPEG_MAX_SAMPLES = 0x40000000  // width x height x components above this is refused
};

// Reads a tables stream (SOI, table markers, EOI) into a context from the heap; null on failure.
JpegDecoder *lumo_jpeg_create_tables(LumoHeap *heap, LumoJpegReadFunction read, void *user);
void lumo_jpeg_destroy_tables(JpegDecoder *tables);

// Decodes into a heap block of width x height x wanted + 1 bytes (the caller frees it with lumo_heap_free):
// wanted 4 gives R, G, B, 255; 3 gives R, G, B; 2 gives Y, 255; 1 gives Y. Writes the size and the image's
// own component count. With a tables context the scans use its tables. Null on failure.
uint8_t *lumo_jpeg_decode(LumoHeap *heap, LumoJpegReadFunction read, void *user, const JpegDecoder *tables,
                          uint32_t *out_width, uint32_t *out_height, int32_t *out_components, int32_t wanted);
uint8_t *lumo_jpeg_decode_no_tables(LumoHeap *heap, LumoJpegReadFunction read, void *user,
                                    uint32_t *out_width, uint32_t *out_height, int32_t *out_components,
                                    int32_t wanted);
// The same over a block of memory.
uint8_t *lumo_jpeg_decode_memory(LumoHeap *heap, const uint8_t *data, size_t length, const JpegDecoder *tables,
                                 uint32_t *out_width, uint32_t *out_height, int32_t *out_components,
                                 int32_t wanted);

// Decodes from memory into the texture under construction, 4 bytes per pixel in the PIXA_LAYOUT_* order;
// wanted below 3 gives grey from the luminance alone. With an alpha stream (one byte per pixel in row
// order) the colour is premultiplied. Returns 1 when every row was written, 0 on failure.
int32_t lumo_jpeg_decode_to_texture(LumoHeap *heap, const uint8_t *data, size_t length, uint32_t *out_width,
                                    uint32_t *out_height, int32_t *out_components, int32_t wanted,
                                    struct LumoInflater *alpha, struct TextureWriter *texture, int32_t order);
int32_t lumo_jpeg_decode_to_texture_with_tables(LumoHeap *heap, const JpegDecoder *tables, const uint8_t *data,
                                                size_t length, uint32_t *out_width, uint32_t *out_height,
                                                int32_t *out_components, int32_t wanted,
                                                struct LumoInflater *alpha, struct TextureWriter *texture,
                                                int32_t order);

// Which forms of the transform, resampling and colour conversion run: 0 the portable ones, 1 SSE2, 2 AVX2
// for the transform and the colour conversion (SSE2 for the rest). Set at start-up to the highest that the
// build and the processor have; tests set lower levels to compare the forms.
extern int32_t lumo_jpeg_simd;

// Width and height from the frame header without decoding; 0 and 0 when there is none. Returns 1 on
// success.
int32_t lumo_jpeg_get_size(const uint8_t *data, size_t length, uint32_t *out_width, uint32_t *out_height);

#endif
