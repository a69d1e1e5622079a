// Bitmap definitions: the record a bitmap tag becomes (its image kept exactly as compressed in the file),
// the decoders that turn those bytes into the rows of a texture under construction, and what other areas
// do to a bitmap's texture.
#ifndef SWF_BITMAP_H
#define SWF_BITMAP_H

#include "lumo_base.h"
#include "swf_defs.h"
#include "swf_draw.h"

struct LumoInflater;

// Byte order of 32-bit texture pixels: PIXA_LAYOUT_RGBA, PIXA_LAYOUT_BGRA or PIXA_LAYOUT_ARGB (lumo.h);
// SWF's 32-bit lossless pixels are ARGB.
typedef int32_t LumoPixelLayout;

// BitmapDef flags. The high four bits hold the mipmap threshold index.
enum {
    LUMO_BITMAP_MIPMAPS = 1,          // the texture has mipmaps
    LUMO_BITMAP_HOST_TEXTURE = 2,     // supplied by the host, not owned by the library's caches
    LUMO_BITMAP_RESOURCE_TEXTURE = 4, // made from a resource file, freed through FreeTextureFromResource
    LUMO_BITMAP_REFUSED = 8,          // declares more pixels than its data can hold: no texture is made
    LUMO_BITMAP_THRESHOLD_SHIFT = 4
};

// Lossless BitmapFormat values.
enum { LUMO_LOSSLESS_COLORMAPPED = 3, LUMO_LOSSLESS_RGB15 = 4, LUMO_LOSSLESS_ARGB32 = 5 };

// Tag codes of the bitmap tags (the stored tag code selects the decoder).
enum {
    LUMO_TAG_DEFINE_BITS = 6,
    LUMO_TAG_DEFINE_BITS_JPEG2 = 21,
    LUMO_TAG_DEFINE_BITS_JPEG3 = 35,
    LUMO_TAG_DEFINE_BITS_LOSSLESS = 20,
    LUMO_TAG_DEFINE_BITS_LOSSLESS2 = 36
};

// A bitmap character (kind LUMO_KIND_BITMAP, "lumo/dict/image/header"). Bitmaps decoded from a movie keep
// their compressed bytes and no pixels until the renderer asks for a texture.
typedef struct BitmapDef {
    CharacterDef head;
    uint16_t width;             // pixels (0 for a JPEG whose frame header was not found)
    uint16_t height;
    uint8_t channels;           // 4 with an alpha channel, 3 without
    uint8_t tag_code;           // LUMO_TAG_DEFINE_BITS*
    uint8_t lossless_format;    // LUMO_LOSSLESS_* (lossless images only)
    uint8_t flags;              // LUMO_BITMAP_* and the threshold index
    PixaTextureHandle texture;  // the renderer's (null at decode)
    float texture_scale_x;      // texture-coordinate correction, owned by the renderer: 1, 1, 0, 0
    float texture_scale_y;
    float texture_offset_x;
    float texture_offset_y;
    uint8_t *pixels;            // raw R, G, B, A rows, or null (always null for decoded tags)
    const uint8_t *data;        // the stored bytes (see lumo_parse_define_bits_*), or null
    uint32_t data_length;
} BitmapDef;

// Decodes the definition's stored image into the texture under construction, in the given layout, row
// block by row block. Called between the renderer's begin and end of the texture build; the player is the
// record that owns the definition (its heap and JPEG tables are used). Other tag codes write nothing.
void lumo_decode_bitmap_pixels(Lumo *player, BitmapDef *bitmap, TextureWriter *texture,
                               LumoPixelLayout layout);
// kind 1 DefineBits, 2 DefineBitsJPEG2, 3 DefineBitsJPEG3; stores the decoded width and height.
void lumo_decode_jpeg_bitmap(Lumo *player, BitmapDef *bitmap, int32_t kind, TextureWriter *texture,
                             LumoPixelLayout layout);
// kind 1 DefineBitsLossless (opaque), 2 DefineBitsLossless2 (alpha kept).
void lumo_decode_lossless_bitmap(Lumo *player, BitmapDef *bitmap, int32_t kind, TextureWriter *texture,
                                 LumoPixelLayout layout);
// 0 when a lossless bitmap declares more pixels than its zlib data could ever expand to (zlib expands at
// most LUMO_ZLIB_MAX_EXPANSION times): a false size, not a damaged image. 1 for every other bitmap.
enum { LUMO_ZLIB_MAX_EXPANSION = 1032 };
int32_t lumo_bitmap_data_can_fill(const BitmapDef *bitmap);
// Converts count 32-bit pixels from the inflater's output into destination, straight from its blocks.
void lumo_feed_pixels_from_inflater(uint8_t *destination, struct LumoInflater *inflater, LumoRowConverter convert,
                                    uint32_t count);

// Replaces the texture of the bitmap definition with that character id (nothing for any other id): the
// old texture is released the way it was made, the new handle is marked host-owned or as coming from a
// resource file; a null handle clears both marks.
void lumo_set_bitmap_texture(Lumo *player, int32_t character_id, PixaTextureHandle handle, int32_t host_owned);

#endif
