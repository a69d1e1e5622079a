// Bitmap definitions on the texture side: decoding the stored JPEG or zlib bytes straight into the rows of
// a texture under construction, and replacing a bitmap's texture with one from the host.
#include "swf_bitmap.h"

#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_jpeg.h"
#include "zlib.h"

// ---- rows of the texture under construction ----

// Hands out the texture's rows one at a time, asking the host for the next block when one is used up.
typedef struct TextureRows {
    TextureWriter *texture;
    uint8_t *block;
    int32_t rows;        // rows in the current block
    int32_t used;        // rows of the block handed out
    int32_t stride;
    uint32_t row_bytes;  // the bytes one row needs
} TextureRows;

// The first block is fetched here, so rows_next asks the host for more only once that block's rows
// are used up. If the host gives no block, nothing fails yet: the first rows_next call finds out
// and returns null.
static void rows_begin(TextureRows *t, TextureWriter *texture, uint32_t width) {
    t->texture = texture;
    t->block = lumo_get_image_pixels(texture, &t->rows, &t->stride);
    t->used = 0;
    t->row_bytes = width * 4;
}

// The next row's destination, or null when the texture gives no room for it (the decode then stops).
static uint8_t *rows_next(TextureRows *t) {
    // With a block of 16 rows, calls 1 to 16 return rows 0 to 15; call 17 finds used equal to
    // rows, asks for the next block and starts again at its row 0.
    if (t->used >= t->rows) {
        lumo_make_texture_more(t->texture);
        t->block = lumo_get_image_pixels(t->texture, &t->rows, &t->stride);
        t->used = 0;
    }
    // The sign test has to come before the cast, because a negative stride would turn into a huge
    // unsigned number and pass the comparison with row_bytes. A stride wider than row_bytes is
    // accepted, and the extra bytes at the row's end are left unwritten.
    if (t->block == nullptr || t->rows <= 0 || t->stride < 0 || (uint32_t)t->stride < t->row_bytes) return nullptr;
    return t->block + (size_t)t->used++ * (size_t)t->stride;
}

static int32_t layout_is_valid(LumoPixelLayout layout) {
    return layout == PIXA_LAYOUT_RGBA || layout == PIXA_LAYOUT_BGRA || layout == PIXA_LAYOUT_ARGB;
}

// The default case stands for ARGB: the lossless decoder has already turned away layouts that
// layout_is_valid does not know, so no other value arrives here.
static inline void put_pixel(uint8_t *p, LumoPixelLayout layout, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    switch (layout) {
    case PIXA_LAYOUT_RGBA: p[0] = r, p[1] = g, p[2] = b, p[3] = a; break;
    case PIXA_LAYOUT_BGRA: p[0] = b, p[1] = g, p[2] = r, p[3] = a; break;
    default: p[0] = a, p[1] = r, p[2] = g, p[3] = b; break;
    }
}

// ---- JPEG images ----

void lumo_decode_jpeg_bitmap(Lumo *player, BitmapDef *bitmap, int32_t kind, TextureWriter *texture,
                             LumoPixelLayout layout) {
    if (bitmap->data == nullptr || !layout_is_valid(layout)) return;
    LumoHeap *heap = player->heap;
    const uint8_t *data = bitmap->data;
    size_t length = bitmap->data_length;
    uint32_t width = 0, height = 0;
    int32_t components = 0;
    if (kind == 1) {
        // A DefineBits image may rely on JPEG tables stored once for the whole movie. When the
        // player has none, the data is decoded as a complete stream of its own.
        if (player->jpeg_tables != nullptr)
            lumo_jpeg_decode_to_texture_with_tables(heap, player->jpeg_tables, data, length, &width, &height,
                                                    &components, 4, nullptr, texture, layout);
        else
            lumo_jpeg_decode_to_texture(heap, data, length, &width, &height, &components, 4, nullptr, texture,
                                        layout);
    } else if (kind == 2) {
        lumo_jpeg_decode_to_texture(heap, data, length, &width, &height, &components, 4, nullptr, texture, layout);
    } else if (kind == 3) {
        if (length < 4) return;
        // The first four bytes hold the JPEG part's length, low byte first: 10 27 00 00 gives
        // 0x2710 = 10000, so the JPEG starts at data + 4 and the alpha plane at data + 10004.
        uint32_t offset = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                          (uint32_t)data[3] << 24;
        // The zlib alpha plane follows the JPEG data; an offset at or past the end leaves no alpha.
        LumoInflater *alpha = nullptr;
        // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFFF plus 4 would wrap to 3,
        // pass the test and point far outside the data.
        if ((uint64_t)offset + 4 < (uint64_t)length)
            alpha = lumo_zlib_open_memory(heap, data + 4 + offset, length - 4 - offset, LUMO_HERE);
        lumo_jpeg_decode_to_texture(heap, data + 4, length - 4, &width, &height, &components, 4, alpha, texture,
                                    layout);
        // The decoder is handed this inflater for the alpha, so it can only be closed after the
        // decode has returned.
        lumo_zlib_close(alpha);
    } else {
        return;
    }
    // Both sizes start at 0, so a decode that reports no size leaves the definition's own width
    // and height as they were. Sizes above 0xFFFF would be cut by the 16-bit fields and are not
    // stored either.
    if (width != 0 && height != 0 && width <= 0xFFFF && height <= 0xFFFF) {
        bitmap->width = (uint16_t)width;
        bitmap->height = (uint16_t)height;
    }
}

// ---- lossless images ----

void lumo_feed_pixels_from_inflater(uint8_t *destination, LumoInflater *inflater, LumoRowConverter convert,
                                    uint32_t count) {
    while (count > 0) {
        // Whole pixels already inflated are converted in one call. With 10 bytes ready and 5
        // pixels wanted, 2 pixels go this way and the other 2 bytes begin a split pixel.
        uint32_t available = (uint32_t)((inflater->out_end - inflater->out_cursor) / 4);
        uint32_t take = LUMO_MIN(available, count);
        if (take > 0) {
            convert(destination, inflater->out_cursor, take);
            inflater->out_cursor += (size_t)take * 4;
            destination += (size_t)take * 4;
            count -= take;
        }
        if (count > 0) {
            // A pixel split across two output blocks.
            uint8_t pixel[4];
            // Reading byte by byte lets the inflater move on to its next block in the middle of a
            // pixel. This step also runs when no whole pixel was ready, so each turn of the loop
            // finishes at least one pixel and the loop ends.
            for (int32_t i = 0; i < 4; i++) pixel[i] = (uint8_t)lumo_zlib_read_u8(inflater);
            convert(destination, pixel, 1);
            destination += 4;
            count--;
        }
    }
}

// Colour-mapped rows: one index byte per pixel, rows padded to 4 bytes. Indexes past the table give
// black, transparent with an alpha channel and opaque without.
static void decode_colormapped(LumoInflater *z, uint32_t table_size, int32_t with_alpha, LumoRowConverter convert,
                               TextureRows *rows, uint32_t width, uint32_t height) {
    uint8_t argb[256 * 4];
    uint32_t table[256];
    memset(argb, 0, sizeof argb);
    for (uint32_t i = 0; i < table_size; i++) {
        uint8_t *entry = argb + i * 4;
        // The file stores red, green, blue and then alpha, while the converter reads ARGB, so
        // alpha is read last but stored first.
        entry[1] = (uint8_t)lumo_zlib_read_u8(z);
        entry[2] = (uint8_t)lumo_zlib_read_u8(z);
        entry[3] = (uint8_t)lumo_zlib_read_u8(z);
        entry[0] = with_alpha ? (uint8_t)lumo_zlib_read_u8(z) : 255;
    }
    // Converting the table once reduces each pixel to a 4-byte copy. All 256 entries are
    // converted, not just table_size, because an index byte can have any value from 0 to 255.
    convert(table, argb, 256);
    // The bytes missing to the next multiple of 4: a width of 5 gives 3, a width of 8 gives 0.
    uint32_t padding = (0u - width) & 3;
    for (uint32_t y = 0; y < height; y++) {
        uint8_t *row = rows_next(rows);
        if (row == nullptr) return;
        for (uint32_t x = 0; x < width; x++) memcpy(row + (size_t)x * 4, &table[lumo_zlib_read_u8(z)], 4);
        if (padding != 0) lumo_zlib_skip(z, padding);
    }
}

// 15-bit rows: big-endian 1 reserved bit and 5 bits each of red, green, blue; odd widths pad 2 bytes.
static void decode_rgb15(LumoInflater *z, LumoPixelLayout layout, TextureRows *rows, uint32_t width,
                         uint32_t height) {
    for (uint32_t y = 0; y < height; y++) {
        uint8_t *row = rows_next(rows);
        if (row == nullptr) return;
        for (uint32_t x = 0; x < width; x++) {
            // The high byte is read in its own statement because C++ does not fix the order in
            // which the two operands of | are evaluated.
            uint32_t high = lumo_zlib_read_u8(z);
            uint32_t value = high << 8 | lumo_zlib_read_u8(z);
            uint32_t r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
            // Repeating the top bits at the bottom spreads 0..31 over the full 0..255: 31 becomes
            // 248 + 7 = 255, and 16 becomes 128 + 4 = 132.
            put_pixel(row + (size_t)x * 4, layout, (uint8_t)((r << 3) + (r >> 2)), (uint8_t)((g << 3) + (g >> 2)),
                      (uint8_t)((b << 3) + (b >> 2)), 255);
        }
        if (width & 1) lumo_zlib_skip(z, 2);
    }
}

int32_t lumo_bitmap_data_can_fill(const BitmapDef *bitmap) {
    if (bitmap->tag_code != LUMO_TAG_DEFINE_BITS_LOSSLESS && bitmap->tag_code != LUMO_TAG_DEFINE_BITS_LOSSLESS2)
        return 1;
    // 64-bit values are needed: 65535 by 65535 pixels at 4 bytes come to 17179344900 bytes, which
    // 32 bits cannot hold.
    uint64_t width = bitmap->width, height = bitmap->height, zlength = bitmap->data_length, needed;
    switch (bitmap->lossless_format) {
    case LUMO_LOSSLESS_COLORMAPPED: {
        // The colour table comes first; rows are padded to 4 bytes.
        if (zlength < 1) return width == 0 || height == 0;
        uint64_t entries = (uint64_t)bitmap->data[0] + 1;
        zlength--;
        uint64_t entry_bytes = bitmap->tag_code == LUMO_TAG_DEFINE_BITS_LOSSLESS2 ? 4 : 3;
        // A 5 by 2 image with 16 opaque table entries needs 16 * 3 + 2 * 8 = 64 bytes, since each
        // 5-byte row is padded to 8.
        needed = entries * entry_bytes + height * ((width + 3) & ~3ull);
        break;
    }
    case LUMO_LOSSLESS_RGB15: needed = height * ((width * 2 + 3) & ~3ull); break;
    case LUMO_LOSSLESS_ARGB32: needed = height * width * 4; break;
    default: return 1;  // nothing is decoded
    }
    if (width == 0 || height == 0) return 1;
    // A 1000 by 1000 ARGB image needs 4000000 bytes, so anything under 3876 compressed bytes is
    // refused (3875 * 1032 = 3999000).
    return needed <= zlength * LUMO_ZLIB_MAX_EXPANSION;
}

void lumo_decode_lossless_bitmap(Lumo *player, BitmapDef *bitmap, int32_t kind, TextureWriter *texture,
                                 LumoPixelLayout layout) {
    if (bitmap->data == nullptr || !layout_is_valid(layout)) return;
    int32_t with_alpha = kind == 2;
    // The converter fixes the alpha rule for the table and the 32-bit rows: kept for kind 2,
    // forced opaque for kind 1. The 15-bit rows do not use it and write 255 themselves.
    LumoRowConverter convert =
        lumo_pick_pixel_converter(PIXA_LAYOUT_ARGB, layout, with_alpha ? LUMO_ALPHA_KEEP : LUMO_ALPHA_OPAQUE);
    if (convert == nullptr) return;
    uint32_t format = bitmap->lossless_format;
    if (format != LUMO_LOSSLESS_COLORMAPPED && format != LUMO_LOSSLESS_RGB15 && format != LUMO_LOSSLESS_ARGB32)
        return;
    const uint8_t *zdata = bitmap->data;
    size_t zlength = bitmap->data_length;
    uint32_t table_size = 0;
    if (format == LUMO_LOSSLESS_COLORMAPPED) {
        if (zlength < 1) return;
        // The stored byte is the entry count less one, so 0 means 1 entry and 255 means 256, which
        // just fills the table in decode_colormapped.
        table_size = (uint32_t)zdata[0] + 1;
        zdata++, zlength--;
    }
    LumoInflater *z = lumo_zlib_open_memory(player->heap, zdata, zlength, LUMO_HERE);
    if (z == nullptr) return;
    uint32_t width = bitmap->width, height = bitmap->height;
    TextureRows rows;
    rows_begin(&rows, texture, width);
    if (format == LUMO_LOSSLESS_COLORMAPPED) {
        decode_colormapped(z, table_size, with_alpha, convert, &rows, width, height);
    } else if (format == LUMO_LOSSLESS_RGB15) {
        decode_rgb15(z, layout, &rows, width, height);
    } else {
        for (uint32_t y = 0; y < height; y++) {
            uint8_t *row = rows_next(&rows);
            // This leaves the loop rather than the function, so that the inflater is still closed
            // below.
            if (row == nullptr) break;
            lumo_feed_pixels_from_inflater(row, z, convert, width);
        }
    }
    lumo_zlib_close(z);
}

void lumo_decode_bitmap_pixels(Lumo *player, BitmapDef *bitmap, TextureWriter *texture, LumoPixelLayout layout) {
    switch (bitmap->tag_code) {
    case LUMO_TAG_DEFINE_BITS: lumo_decode_jpeg_bitmap(player, bitmap, 1, texture, layout); break;
    case LUMO_TAG_DEFINE_BITS_JPEG2: lumo_decode_jpeg_bitmap(player, bitmap, 2, texture, layout); break;
    case LUMO_TAG_DEFINE_BITS_JPEG3: lumo_decode_jpeg_bitmap(player, bitmap, 3, texture, layout); break;
    case LUMO_TAG_DEFINE_BITS_LOSSLESS: lumo_decode_lossless_bitmap(player, bitmap, 1, texture, layout); break;
    case LUMO_TAG_DEFINE_BITS_LOSSLESS2: lumo_decode_lossless_bitmap(player, bitmap, 2, texture, layout); break;
    default: break;
    }
}

// ---- textures from outside ----

void lumo_set_bitmap_texture(Lumo *player, int32_t character_id, PixaTextureHandle handle, int32_t host_owned) {
    if (player == nullptr || character_id < 0) return;
    BitmapDef *bitmap = (BitmapDef *)lumo_dictionary_lookup(player, (uint32_t)character_id, LUMO_KIND_BITMAP);
    if (bitmap == nullptr) return;
    // The release has to come first, while the definition still holds the old handle and the flags
    // that tell how that texture was made.
    lumo_release_bitmap_texture(player, bitmap);
    bitmap->texture = handle;
    if (handle != nullptr)
        bitmap->flags |= (uint8_t)(host_owned ? LUMO_BITMAP_HOST_TEXTURE : LUMO_BITMAP_RESOURCE_TEXTURE);
}

