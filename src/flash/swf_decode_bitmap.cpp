// Bitmap tags: DefineBits, JPEGTables, DefineBitsJPEG2 and 3, DefineBitsLossless and 2. A definition keeps
// the tag's image bytes as they are compressed in the file; pixels are decoded only when a texture is made
// (swf_bitmap.cpp).
#include <string.h>

#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_bitmap.h"
#include "swf_decode.h"
#include "swf_jpeg.h"

// A cleared bitmap definition with the fields every bitmap tag sets the same way.
static BitmapDef *new_bitmap(SwfDecodeContext *ctx, uint32_t id, uint32_t tag_code) {
    Lumo *player = ctx->player;
    BitmapDef *bitmap = (BitmapDef *)lumo_decode_new_definition(ctx, sizeof(BitmapDef), LUMO_MEM_DICT_IMAGE_HEADER,
                                                               LUMO_KIND_BITMAP, id);
    // The renderer picks the mipmap threshold from the low bits of the record's bitmap count.
    bitmap->flags = (uint8_t)((player->bitmap_count & 15) << LUMO_BITMAP_THRESHOLD_SHIFT);
    player->bitmap_count++;
    bitmap->texture_scale_x = 1.0f;
    bitmap->texture_scale_y = 1.0f;
    bitmap->tag_code = (uint8_t)tag_code;
    return bitmap;
}

// The rest of the tag as the definition's stored bytes (none for an empty rest).
static void store_rest(SwfDecodeContext *ctx, BitmapDef *bitmap, uint32_t category) {
    int64_t length = lumo_decode_tag_left(ctx);
    if (length <= 0) return;
    uint8_t *data = (uint8_t *)lumo_arena_alloc_tagged(ctx->player, ctx->player, (size_t)length, category);
    lumo_swf_read_bytes(ctx->stream, data, (size_t)length);
    bitmap->data = data;
    bitmap->data_length = (uint32_t)length;
}

// The JPEG tags may hold PNG or GIF images instead; only JPEG data is decoded. The name of such another
// format, or null.
static const char *other_image_format(const uint8_t *data, uint32_t length) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (length >= sizeof png && memcmp(data, png, sizeof png) == 0) return "PNG";
    if (length >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0)) return "GIF";
    return nullptr;
}

void lumo_parse_define_bits_jpeg(SwfDecodeContext *ctx, int32_t kind) {
    static const uint8_t codes[3] = {LUMO_TAG_DEFINE_BITS, LUMO_TAG_DEFINE_BITS_JPEG2, LUMO_TAG_DEFINE_BITS_JPEG3};
    if (kind < 1 || kind > 3) return;
    uint32_t id = lumo_swf_read_u16(ctx->stream);
    BitmapDef *bitmap = new_bitmap(ctx, id, codes[kind - 1]);
    bitmap->channels = kind == 2 ? 3 : 4;
    store_rest(ctx, bitmap, LUMO_MEM_DICT_IMAGE_PIXELS_JPG);
    // DefineBitsJPEG3 starts with the 4-byte offset of its alpha plane.
    uint32_t skip = kind == 3 ? 4 : 0;
    uint32_t width = 0, height = 0;
    if (bitmap->data_length > skip) {
        const char *format = other_image_format(bitmap->data + skip, bitmap->data_length - skip);
        if (format != nullptr)
            lumo_report(ctx->player, LUMO_WARNING_UNSUPPORTED,
                        "Bitmap %d holds %s data, which Lumo does not decode; it is drawn empty", (int32_t)id, format);
        else
            lumo_jpeg_get_size(bitmap->data + skip, bitmap->data_length - skip, &width, &height);
    }
    bitmap->width = (uint16_t)(width <= 0xFFFF ? width : 0);
    bitmap->height = (uint16_t)(height <= 0xFFFF ? height : 0);
    lumo_decode_enter_definition(ctx, &bitmap->head);
}

// Byte source of the JPEG decoder over the rest of the current tag.
static int32_t read_tag_byte(void *user) {
    SwfDecodeContext *ctx = (SwfDecodeContext *)user;
    if (lumo_swf_position(ctx->stream) >= ctx->tag_end) return -1;
    return (int32_t)lumo_swf_read_u8(ctx->stream);
}

void lumo_parse_jpeg_tables(SwfDecodeContext *ctx) {
    if (ctx->tag_length == 0) return;
    Lumo *player = ctx->player;
    JpegDecoder *tables = lumo_jpeg_create_tables(player->heap, read_tag_byte, ctx);
    if (player->jpeg_tables != nullptr) lumo_jpeg_destroy_tables(player->jpeg_tables);
    player->jpeg_tables = tables;
    lumo_swf_skip(ctx->stream, (uint64_t)lumo_decode_tag_left(ctx));
}

void lumo_parse_define_bits_lossless(SwfDecodeContext *ctx, int32_t kind) {
    if (kind < 1 || kind > 2) return;
    SwfStream *stream = ctx->stream;
    uint32_t id = lumo_swf_read_u16(stream);
    BitmapDef *bitmap = new_bitmap(ctx, id, kind == 1 ? LUMO_TAG_DEFINE_BITS_LOSSLESS : LUMO_TAG_DEFINE_BITS_LOSSLESS2);
    uint32_t format = lumo_swf_read_u8(stream);
    bitmap->lossless_format = (uint8_t)format;
    bitmap->width = (uint16_t)lumo_swf_read_u16(stream);
    bitmap->height = (uint16_t)lumo_swf_read_u16(stream);
    bitmap->channels = kind == 2 && (format == LUMO_LOSSLESS_COLORMAPPED || format == LUMO_LOSSLESS_ARGB32) ? 4 : 3;
    store_rest(ctx, bitmap, LUMO_MEM_DICT_IMAGE_PIXELS_ZLIB);
    lumo_decode_enter_definition(ctx, &bitmap->head);
}
