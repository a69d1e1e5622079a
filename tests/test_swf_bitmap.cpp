// Bitmap tags: what DefineBits, JPEGTables, DefineBitsJPEG2/3 and DefineBitsLossless 1/2 keep at load time
// (per tag and format), and the decode of the kept bytes into a texture under construction in every pixel
// layout, block by block; replacing a bitmap's texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend_recording.h"
#include "fake_texture.h"
#include "jpeg_oracle.h"
#include "lumo_host.h"
#include "report_capture.h"
#include "swf_bitmap.h"
#include "swf_def_support.h"
#include "swf_jpeg.h"
#include "zlib.h"

using namespace swfw;
using defs::Decoded;
using defs::movie_of;

namespace {

// One expected pixel, written in the order in which FakeTexture::rgba() hands an image back, so
// tests can state colours without regard to the texture's layout.
struct Rgba {
    uint8_t r, g, b, a;
};

// Repeated calls with the same size give the same picture, which the tests use to compare one
// image in several tags. An abbreviated stream leaves its tables out, so it needs a JPEGTables tag
// made with the same quality; the default of 85 matches the encode_tables(3, 85) calls below.
Bytes jpeg_image(int width, int height, bool abbreviated = false, int quality = 85) {
    jpeg_oracle::EncodeOptions options;
    options.quality = quality;
    options.abbreviated = abbreviated;
    options.h0 = 2, options.v0 = 2;
    return jpeg_oracle::encode(jpeg_oracle::make_pattern(width, height, 3), options);
}

// The u32 offset, the JPEG data and the zlib alpha plane, as DefineBitsJPEG3 stores them after its id.
Bytes jpeg3_stored(const Bytes &jpeg, const Bytes &alpha_zlib) {
    BitWriter w;
    // The offset counts from the end of its own four bytes, so it equals the length of the JPEG
    // data and points at the first alpha byte.
    w.u32((uint32_t)jpeg.size()).bytes(jpeg).bytes(alpha_zlib);
    return w.take();
}

// Copies the kept bytes so that they compare by value. A definition with null data gives an empty
// vector instead of a range built from a null pointer.
Bytes stored(const BitmapDef *bitmap) {
    return bitmap->data ? Bytes(bitmap->data, bitmap->data + bitmap->data_length) : Bytes();
}

// Decodes a definition into a fake texture of its size; the image comes back as R, G, B, A.
std::vector<uint8_t> decode_rgba(Lumo *player, BitmapDef *bitmap, uint32_t layout, int block_rows = 3) {
    // The texture and the decoder must be given the same layout, because rgba() undoes that layout
    // and so lets one expected image serve all of them. block_rows sets how many rows the texture
    // hands out at a time; a height that is no multiple of it ends in a short block.
    FakeTexture texture(bitmap->width, bitmap->height, layout, block_rows);
    lumo_decode_bitmap_pixels(player, bitmap, texture.writer(), (LumoPixelLayout)layout);
    texture.finish();
    // These two checks run for every decode made through this helper, so a test that only compares
    // pixels also notices writes past a block or into the bytes between rows.
    EXPECT_EQ(texture.overruns(), 0);
    EXPECT_FALSE(texture.padding_touched());
    return texture.rgba();
}

// Four bytes a pixel with no row padding, the form decode_rgba returns.
std::vector<uint8_t> flatten(const std::vector<Rgba> &pixels) {
    std::vector<uint8_t> out;
    for (const Rgba &p : pixels) out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

class BitmapTest : public defs::LibraryTest {};

// ---- load: JPEG tags ----

struct JpegCase {
    // The name only labels a failure. The code selects the branch that builds the tag, and
    // channels is the count the loader must store: 4 for DefineBits and DefineBitsJPEG3, 3 for
    // DefineBitsJPEG2.
    const char *name;
    uint16_t code;
    uint8_t channels;
};

// Each tag kind is loaded in a movie of its own and its definition compared field by field. The
// size must come from the JPEG frame header, since none of these tags has a width or height field.
TEST_F(BitmapTest, JpegTagsKeepTheirBytesAndTheFrameSize) {
    const Bytes full = jpeg_image(37, 21);
    const Bytes abbreviated = jpeg_image(37, 21, true);
    // One alpha byte for each pixel: 37 * 21 = 777.
    const Bytes alpha(37 * 21, 0x80);
    const Bytes alpha_zlib = zlib_compress(alpha);
    const JpegCase cases[] = {
        {"DefineBits", tagcode::DefineBits, 4},
        {"DefineBitsJPEG2", tagcode::DefineBitsJPEG2, 3},
        {"DefineBitsJPEG3", tagcode::DefineBitsJPEG3, 4},
    };
    for (const JpegCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected;
        Tag tag;
        if (c.code == tagcode::DefineBits) {
            expected = abbreviated;
            tag = define_bits(5, abbreviated);
        } else if (c.code == tagcode::DefineBitsJPEG2) {
            expected = full;
            tag = define_bits_jpeg2(5, full);
        } else {
            // The offset field is part of what is kept, as the decoder needs it later to find
            // where the JPEG data ends and the alpha plane begins.
            expected = jpeg3_stored(full, alpha_zlib);
            tag = define_bits_jpeg3_zlib(5, full, alpha_zlib);
        }
        // The tables come first in every case, including the two whose stream is complete without
        // them, so their presence must not change what those tags keep.
        Movie movie = movie_of({jpeg_tables(jpeg_oracle::encode_tables(3, 85)), tag});
        Decoded d(movie);
        ASSERT_TRUE(d.ok()) << d.error();
        BitmapDef *bitmap = d.get<BitmapDef>(5, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->head.library_slot, -1);
        EXPECT_EQ(bitmap->head.id, 5);
        EXPECT_EQ(bitmap->tag_code, c.code);
        EXPECT_EQ(bitmap->channels, c.channels);
        EXPECT_EQ(bitmap->lossless_format, 0);
        EXPECT_EQ(bitmap->width, 37);
        EXPECT_EQ(bitmap->height, 21);
        EXPECT_EQ(stored(bitmap), expected);
        // Loading only keeps the compressed bytes. No texture or pixel buffer exists yet, and the
        // texture mapping starts as the identity: scale 1, offset 0.
        EXPECT_EQ(bitmap->texture, nullptr);
        EXPECT_EQ(bitmap->pixels, nullptr);
        EXPECT_EQ(bitmap->texture_scale_x, 1.0f);
        EXPECT_EQ(bitmap->texture_scale_y, 1.0f);
        EXPECT_EQ(bitmap->texture_offset_x, 0.0f);
        EXPECT_EQ(bitmap->texture_offset_y, 0.0f);
        EXPECT_EQ(bitmap->head.class_name, nullptr);
        // A new player is made on each pass, so the counts start from zero. The kept JPEGTables
        // data must not be counted among the image pixels, or the second count would be 2.
        EXPECT_EQ(d.player()->category_blocks[LUMO_MEM_DICT_IMAGE_HEADER], 1);
        EXPECT_EQ(d.player()->category_blocks[LUMO_MEM_DICT_IMAGE_PIXELS_JPG], 1);
    }
}

TEST_F(BitmapTest, JpegWithoutFrameHeaderLoadsWithSizeZero) {
    // The first image has a start marker followed by bytes that form no frame header, the second
    // has no bytes at all. Neither may fail the movie; a size of 0 x 0 marks them as having
    // nothing to draw.
    Decoded d(
        movie_of({define_bits_jpeg2(3, Bytes{0xFF, 0xD8, 1, 2, 3, 4, 5}), define_bits_jpeg3(4, Bytes{}, Bytes{})}));
    ASSERT_TRUE(d.ok()) << d.error();
    for (uint16_t id : {3, 4}) {
        BitmapDef *bitmap = d.get<BitmapDef>(id, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, 0);
        EXPECT_EQ(bitmap->height, 0);
    }
}

// PNG and GIF images in the JPEG tags are not decoded: each such bitmap is reported once at load and
// keeps the size 0 x 0 (drawn as nothing); its bytes are kept as stored.
TEST_F(BitmapTest, PngAndGifDataInJpegTagsAreReportedAndLoadEmpty) {
    // The PNG signature and an IHDR chunk that states 16 x 8 pixels. The size is readable here, so
    // a width of 0 shows that the loader does not take it from the PNG header.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0,    0,   0,   16,  0,    0,    0,    8,    8, 6, 0, 0,  0};
    // A GIF header that states 16 x 8, with its sizes in little-endian order.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 8, 0, 0, 0, 0};
    // Bitmap 4 has its PNG behind the alpha offset, so the format has to be recognised past that
    // field too. Bitmap 6 is a real JPEG and must load normally after the three reports.
    Decoded d(movie_of({define_bits_jpeg2(3, png), define_bits_jpeg3(4, png, Bytes{}), define_bits_jpeg2(5, gif),
                        define_bits_jpeg2(6, jpeg_image(8, 8))}));
    ASSERT_TRUE(d.ok()) << d.error();
    for (uint16_t id : {3, 4, 5}) {
        BitmapDef *bitmap = d.get<BitmapDef>(id, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, 0);
        EXPECT_EQ(bitmap->height, 0);
        EXPECT_GT(bitmap->data_length, 0u);
    }
    EXPECT_EQ(d.get<BitmapDef>(6, LUMO_KIND_BITMAP)->width, 8);
    // Other kinds of report are left out, and the rest are compared as a whole list: one report
    // for each bitmap, in tag order, and none for bitmap 6.
    std::vector<std::string> reports;
    for (const CapturedReport &r : d.log().reports)
        if (r.code == LUMO_WARNING_UNSUPPORTED) reports.push_back(r.text);
    const std::string tail = " data, which Lumo does not decode; it is drawn empty";
    EXPECT_EQ(reports, (std::vector<std::string>{"Lumo Warning: Bitmap 3 holds PNG" + tail,
                                                 "Lumo Warning: Bitmap 4 holds PNG" + tail,
                                                 "Lumo Warning: Bitmap 5 holds GIF" + tail}));
}

TEST_F(BitmapTest, TrailingBytesAfterTheImageStayWithIt) {
    Bytes jpeg = jpeg_image(8, 8);
    // Three bytes after the end of the JPEG stream. The kept length follows the tag, not the end
    // marker of the image, and the frame size is still found.
    Bytes with_tail = concat({jpeg, Bytes{1, 2, 3}});
    Decoded d(movie_of({define_bits_jpeg2(1, with_tail)}));
    ASSERT_TRUE(d.ok()) << d.error();
    BitmapDef *bitmap = d.get<BitmapDef>(1, LUMO_KIND_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(stored(bitmap), with_tail);
    EXPECT_EQ(bitmap->width, 8);
}

// ---- load: lossless tags ----

struct LosslessCase {
    // The version picks DefineBitsLossless (1) or DefineBitsLossless2 (2), and the format picks
    // the pixel storage: 3 colour-mapped, 4 with 15-bit colours, 5 with 32-bit pixels.
    int version;
    uint8_t format;
    uint8_t channels;
};

TEST_F(BitmapTest, LosslessTagsKeepTheirZlibBytesPerFormat) {
    // Version 1 has no alpha and so gives 3 channels in every format. Version 2 gives 4, except in
    // format 4, whose 15-bit pixels have no room for alpha.
    const LosslessCase cases[] = {
        {1, 3, 3}, {1, 4, 3}, {1, 5, 3}, {2, 3, 4}, {2, 4, 3}, {2, 5, 4},
    };
    for (const LosslessCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " format " << (int)c.format);
        DefineBitsLossless tag;
        // All three builders make an image of 3 x 2, so six pixels or indices are passed. The
        // format 3 image has a table of two colours.
        if (c.format == 3)
            tag = DefineBitsLossless::colormapped(c.version, 9, 3, 2, {Color(1, 2, 3), Color(4, 5, 6)},
                                                  {0, 1, 0, 1, 0, 1});
        else if (c.format == 4) tag = DefineBitsLossless::rgb15(c.version, 9, 3, 2, {1, 2, 3, 4, 5, 6});
        else tag = DefineBitsLossless::argb(c.version, 9, 3, 2, {1, 2, 3, 4, 5, 6});
        Decoded d(movie_of({tag.tag()}));
        ASSERT_TRUE(d.ok()) << d.error();
        BitmapDef *bitmap = d.get<BitmapDef>(9, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->tag_code, c.version == 1 ? 20 : 36);
        EXPECT_EQ(bitmap->lossless_format, c.format);
        EXPECT_EQ(bitmap->channels, c.channels);
        EXPECT_EQ(bitmap->width, 3);
        EXPECT_EQ(bitmap->height, 2);
        Bytes expected = tag.zlib_data;
        // In format 3 the colour table's size byte stands uncompressed before the zlib data. It is
        // kept in front of that data, because the decoder must know the table's length before it
        // can split the inflated bytes into table and rows.
        if (c.format == 3) expected.insert(expected.begin(), tag.color_table_size);
        EXPECT_EQ(stored(bitmap), expected);
        EXPECT_EQ(d.player()->category_blocks[LUMO_MEM_DICT_IMAGE_PIXELS_ZLIB], 1);
    }
}

// The upper four bits of flags hold the bitmap's running number modulo 16: bitmap 1 gets 0x00,
// bitmap 2 gets 0x10, bitmap 16 gets 0xF0 and bitmap 17 starts again at 0x00. Eighteen bitmaps are
// enough to see the wrap.
TEST_F(BitmapTest, TheThresholdNibbleCountsTheRecordsBitmaps) {
    Movie movie;
    // Odd ids are lossless and even ids are JPEG, so the expected sequence holds only if both
    // kinds advance one common counter.
    for (uint16_t id = 1; id <= 18; id++)
        movie.add(id % 2 ? DefineBitsLossless::argb(2, id, 1, 1, {0}).tag() : define_bits_jpeg2(id, jpeg_image(8, 8)));
    Decoded d(movie);
    ASSERT_TRUE(d.ok()) << d.error();
    for (uint16_t id = 1; id <= 18; id++) {
        BitmapDef *bitmap = d.get<BitmapDef>(id, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->flags, ((id - 1) & 15) << 4) << "bitmap " << id;
    }
}

// Each tag ends inside its fixed fields: the first has an id and a format but no size, the second
// and third have half an id, and the last has half an id as well. The load must stop with exactly
// one error that names the tag.
TEST_F(BitmapTest, TagsShorterThanTheirFieldsFailTheLengthCheck) {
    // Stored sizes are what is left of the tag, never the tag length minus the header size.
    const Tag cases[] = {
        Tag(tagcode::DefineBitsLossless, Bytes{1, 0, 5}),
        Tag(tagcode::DefineBitsLossless2, Bytes{1}),
        Tag(tagcode::DefineBitsJPEG2, Bytes{1}),
        Tag(tagcode::DefineBits, Bytes{5}),
    };
    for (const Tag &tag : cases) {
        SCOPED_TRACE(tag.code);
        Decoded d(movie_of({tag}));
        EXPECT_FALSE(d.ok());
        EXPECT_EQ(d.errors(), 1u);
        EXPECT_EQ(d.error(), defs::lumo_error("Couldn't parse SWF file (probably an internal error); tag length "
                                              "was incorrect for SWF tag " + std::to_string(tag.code)));
    }
}

// The two bytes are the id in little-endian order, so these tags are complete up to the id and
// hold nothing after it. Unlike a tag cut inside its id, they load, and decoding them later has to
// leave the texture alone.
TEST_F(BitmapTest, ATagOfOnlyAnIdKeepsNoBytes) {
    Decoded d(movie_of({Tag(tagcode::DefineBitsJPEG3, Bytes{7, 0}), Tag(tagcode::DefineBitsJPEG2, Bytes{8, 0})}));
    ASSERT_TRUE(d.ok()) << d.error();
    for (uint16_t id : {7, 8}) {
        BitmapDef *bitmap = d.get<BitmapDef>(id, LUMO_KIND_BITMAP);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->data, nullptr);
        EXPECT_EQ(bitmap->data_length, 0u);
        FakeTexture texture(4, 4, PIXA_LAYOUT_RGBA);
        lumo_decode_bitmap_pixels(d.player(), bitmap, texture.writer(), PIXA_LAYOUT_RGBA);
        texture.finish();
        // All 64 bytes of the 4 x 4 texture still have the fill value, so the decoder wrote
        // nothing.
        EXPECT_EQ(texture.pixels(), std::vector<uint8_t>(4 * 4 * 4, FakeTexture::fill));
    }
}

// Ids are shared by all kinds of bitmap tag: a JPEG and a lossless bitmap with the same id 2
// collide, and the second one fails the movie.
TEST_F(BitmapTest, ARedefinedIdFailsTheDecode) {
    Decoded d(movie_of({define_bits_jpeg2(2, jpeg_image(8, 8)), DefineBitsLossless::argb(1, 2, 1, 1, {0}).tag()}));
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.errors(), 1u);
    EXPECT_EQ(d.error(), defs::lumo_error("Parsing SWF file; corrupt? (redefined SWF dictionary id 2)"));
}

// ---- JPEG tables ----

TEST_F(BitmapTest, JpegTablesAreKeptAndALaterTagReplacesThem) {
    Decoded none(movie_of({define_bits_jpeg2(1, jpeg_image(8, 8))}));
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.player()->jpeg_tables, nullptr);

    // An empty JPEGTables tag is accepted and leaves the pointer null, the same state as a movie
    // without the tag.
    Decoded empty(movie_of({jpeg_tables(Bytes{})}));
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty.player()->jpeg_tables, nullptr);

    // A tag with bytes after the tables' EOI is read to its end.
    Bytes tables = concat({jpeg_oracle::encode_tables(3, 50), Bytes{9, 9}});
    // The two sets of tables differ in quality, 50 and then 90, and the image was encoded with 90.
    // Had the first set stayed in use, the coefficients would be scaled by the wrong values and
    // the pixels below would differ.
    Decoded two(movie_of({jpeg_tables(tables), jpeg_tables(jpeg_oracle::encode_tables(3, 90)),
                          define_bits(1, jpeg_image(24, 16, true, 90))}));
    ASSERT_TRUE(two.ok()) << two.error();
    ASSERT_NE(two.player()->jpeg_tables, nullptr);
    BitmapDef *bitmap = two.get<BitmapDef>(1, LUMO_KIND_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // Decoding with the second tables gives the image the full stream gives.
    uint32_t w = 0, h = 0;
    int32_t components = 0;
    Bytes full = jpeg_image(24, 16, false, 90);
    // The reference is the same picture as a complete stream, decoded without separate tables into
    // four channels.
    uint8_t *reference = lumo_jpeg_decode_memory(two.player()->heap, full.data(), full.size(), nullptr, &w, &h,
                                                 &components, 4);
    ASSERT_NE(reference, nullptr);
    std::vector<uint8_t> expected(reference, reference + w * h * 4);
    // The reference comes from the player's heap, so it is copied first and then given back while
    // that player is still alive.
    lumo_heap_free(two.player()->heap, two.player()->heap, reference);
    EXPECT_EQ(decode_rgba(two.player(), bitmap, PIXA_LAYOUT_RGBA), expected);
}

// ---- decode: JPEG ----

TEST_F(BitmapTest, JpegDecodesIntoEveryLayoutAsTheMemoryDecoderDoes) {
    // Neither 29 nor 19 is a multiple of the 8-pixel JPEG block, so the right and bottom edges are
    // cut out of larger coded blocks.
    Bytes full = jpeg_image(29, 19);
    Decoded d(movie_of({define_bits_jpeg2(1, full)}));
    ASSERT_TRUE(d.ok());
    BitmapDef *bitmap = d.get<BitmapDef>(1, LUMO_KIND_BITMAP);
    uint32_t w = 0, h = 0;
    int32_t components = 0;
    uint8_t *reference = lumo_jpeg_decode_memory(d.player()->heap, full.data(), full.size(), nullptr, &w, &h,
                                                 &components, 4);
    ASSERT_NE(reference, nullptr);
    std::vector<uint8_t> expected(reference, reference + w * h * 4);
    lumo_heap_free(d.player()->heap, d.player()->heap, reference);
    // The block heights cover one row at a time, a split with a short end (19 = 4 * 4 + 3) and the
    // whole image in a single block. None of them may change the pixels.
    for (uint32_t layout : {PIXA_LAYOUT_RGBA, PIXA_LAYOUT_BGRA, PIXA_LAYOUT_ARGB})
        for (int rows : {1, 4, 19}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " rows " << rows);
            EXPECT_EQ(decode_rgba(d.player(), bitmap, layout, rows), expected);
        }
}

// Each colour channel becomes the smaller of itself and the alpha value, which keeps the pixel
// valid as premultiplied colour. With alpha 37 a channel of 200 becomes 37; with alpha 222 it
// stays 200.
TEST_F(BitmapTest, Jpeg3ColourIsClampedToItsAlphaPlane) {
    const int W = 16, H = 12;
    Bytes full = jpeg_image(W, H);
    Bytes alpha((size_t)W * H);
    // The product wraps at 256, so neighbouring pixels get very different alphas: 0, 37, 74 and so
    // on up to 222, then 259 - 256 = 3. An alpha plane shifted by one pixel would be noticed.
    for (size_t i = 0; i < alpha.size(); i++) alpha[i] = (uint8_t)(i * 37);
    // Bitmap 1 holds the same JPEG without alpha and supplies the colours as they are before
    // clamping.
    Decoded d(movie_of({define_bits_jpeg2(1, full), define_bits_jpeg3(2, full, alpha)}));
    ASSERT_TRUE(d.ok()) << d.error();
    std::vector<uint8_t> opaque = decode_rgba(d.player(), d.get<BitmapDef>(1, LUMO_KIND_BITMAP), PIXA_LAYOUT_RGBA);
    for (uint32_t layout : {PIXA_LAYOUT_RGBA, PIXA_LAYOUT_ARGB}) {
        std::vector<uint8_t> got = decode_rgba(d.player(), d.get<BitmapDef>(2, LUMO_KIND_BITMAP), layout);
        for (size_t i = 0; i < alpha.size(); i++) {
            ASSERT_EQ(got[i * 4 + 3], alpha[i]) << i;
            for (int c = 0; c < 3; c++) ASSERT_EQ(got[i * 4 + c], std::min(opaque[i * 4 + c], alpha[i])) << i;
        }
    }
}

TEST_F(BitmapTest, Jpeg3WithoutRoomForItsAlphaIsOpaque) {
    Bytes full = jpeg_image(8, 8);
    // The offset points at the end of the stored bytes, and beyond them.
    BitWriter at_end, beyond;
    // The leading u16 is the tag's id. With an offset equal to the JPEG's length, the image is
    // complete and no alpha bytes follow.
    at_end.u16(1).u32((uint32_t)full.size()).bytes(full);
    // This offset is 16 below 2^32, so a bounds check that adds to it in 32 bits could wrap to a
    // small number and accept it. The image must still be decoded from the bytes that are there.
    beyond.u16(2).u32(0xFFFFFFF0u).bytes(full);
    Decoded d(movie_of({define_bits_jpeg2(3, full), Tag(tagcode::DefineBitsJPEG3, at_end.take()),
                        Tag(tagcode::DefineBitsJPEG3, beyond.take())}));
    ASSERT_TRUE(d.ok()) << d.error();
    std::vector<uint8_t> expected = decode_rgba(d.player(), d.get<BitmapDef>(3, LUMO_KIND_BITMAP), PIXA_LAYOUT_RGBA);
    for (uint16_t id : {1, 2})
        EXPECT_EQ(decode_rgba(d.player(), d.get<BitmapDef>(id, LUMO_KIND_BITMAP), PIXA_LAYOUT_RGBA), expected);
}

// ---- decode: lossless ----

uint8_t expand5(uint32_t c) { return (uint8_t)((c << 3) + (c >> 2)); }

// Pairs a tag with the pixels worked out from the same source values, without using the decoder
// under test. The tag always has id 1; callers that put several into one movie must change it.
struct LosslessImage {
    DefineBitsLossless tag;
    std::vector<Rgba> expected;
};

// A small image of every format, with the pixels a correct decode gives.
LosslessImage lossless_image(int version, uint8_t format, uint16_t width, uint16_t height) {
    LosslessImage image;
    size_t n = (size_t)width * height;
    if (format == 3) {
        // The second entry has alpha 0 but a green of 200, and the expected pixel keeps that 200:
        // lossless colours are not clamped to their alpha as those of DefineBitsJPEG3 are.
        std::vector<Color> palette = {Color(255, 0, 0, 255), Color(0, 200, 0, 0), Color(10, 20, 30, 128)};
        std::vector<uint8_t> indices(n);
        for (size_t i = 0; i < n; i++) indices[i] = (uint8_t)(i % 3);
        image.tag = DefineBitsLossless::colormapped(version, 1, width, height, palette, indices);
        for (size_t i = 0; i < n; i++) {
            const Color &c = palette[i % 3];
            // Version 1 has no alpha in its table, so every pixel is expected opaque whatever the
            // palette entry says.
            image.expected.push_back({c.r, c.g, c.b, version == 1 ? (uint8_t)255 : c.a});
        }
    } else if (format == 4) {
        std::vector<uint16_t> pixels(n);
        // The multiplier spreads the index over all bits, and the mask leaves the 15 colour bits.
        // Pixel 1 becomes 0x79B1, which is red 30, green 13 and blue 17.
        for (size_t i = 0; i < n; i++) pixels[i] = (uint16_t)((i * 2654435761u) & 0x7FFF);
        image.tag = DefineBitsLossless::rgb15(version, 1, width, height, pixels);
        // expand5 fills the low three bits with a copy of the top three, so that 0 stays 0 and 31
        // becomes 248 + 7 = 255. The values 30, 13 and 17 of pixel 1 become 247, 107 and 140.
        for (uint16_t v : pixels)
            image.expected.push_back({expand5(v >> 10), expand5((v >> 5) & 31), expand5(v & 31), 255});
    } else {
        std::vector<uint32_t> pixels(n);
        for (size_t i = 0; i < n; i++) pixels[i] = (uint32_t)(i * 2654435761u);
        image.tag = DefineBitsLossless::argb(version, 1, width, height, pixels);
        // The values are read as ARGB from the top byte down. Pixel 1 is 0x9E3779B1: red 0x37,
        // green 0x79, blue 0xB1, and alpha 0x9E in version 2 or 255 in version 1.
        for (uint32_t v : pixels)
            image.expected.push_back({(uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v,
                                      version == 1 ? (uint8_t)255 : (uint8_t)(v >> 24)});
    }
    return image;
}

// The widths exercise the padding of rows to four bytes. In format 3 the widths 1, 2 and 5 need
// padding and 8 needs none; in format 4 the odd widths need two bytes. A decoder that forgets the
// padding is right in row 0 and shifted from row 1 on.
TEST_F(BitmapTest, LosslessDecodesEveryFormatWidthAndLayout) {
    for (int version : {1, 2})
        for (uint8_t format : {3, 4, 5})
            for (uint16_t width : {1, 2, 5, 8})
                for (uint32_t layout : {PIXA_LAYOUT_RGBA, PIXA_LAYOUT_BGRA, PIXA_LAYOUT_ARGB}) {
                    SCOPED_TRACE(testing::Message() << "version " << version << " format " << (int)format
                                                    << " width " << width << " layout " << layout);
                    LosslessImage image = lossless_image(version, format, width, 7);
                    Decoded d(movie_of({image.tag.tag()}));
                    ASSERT_TRUE(d.ok()) << d.error();
                    BitmapDef *bitmap = d.get<BitmapDef>(1, LUMO_KIND_BITMAP);
                    // Seven rows in blocks of three arrive as 3, 3 and 1, so the last block is
                    // shorter than the others.
                    EXPECT_EQ(decode_rgba(d.player(), bitmap, layout, 3), flatten(image.expected));
                }
}

TEST_F(BitmapTest, PixelsSplitAcrossInflaterBlocksAreGathered) {
    // One byte is skipped first, so that every 4096-byte output block ends inside a pixel.
    const uint32_t count = 3000;
    // 12,001 bytes, which spread over three output blocks. Pixel 1023 occupies the bytes 4093 to
    // 4096, so three of its bytes end the first block and the fourth begins the next.
    Bytes raw(1 + count * 4);
    for (size_t i = 0; i < raw.size(); i++) raw[i] = (uint8_t)(i * 131 + 7);
    Bytes z = zlib_compress(raw);
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    LumoInflater *inflater = lumo_zlib_open_memory(player->heap, z.data(), z.size(), LUMO_HERE);
    ASSERT_NE(inflater, nullptr);
    lumo_zlib_skip(inflater, 1);
    // Four bytes beyond the last pixel hold a marker that the final check reads, to catch a
    // converter that writes one pixel too many.
    std::vector<uint8_t> out(count * 4 + 4, 0xEE);
    lumo_feed_pixels_from_inflater(out.data(), inflater,
                                   lumo_pick_pixel_converter(PIXA_LAYOUT_ARGB, PIXA_LAYOUT_RGBA, LUMO_ALPHA_KEEP),
                                   count);
    // The inflater was opened on the player's heap, so it is closed before the player is
    // destroyed.
    lumo_zlib_close(inflater);
    destroy_test_player(player);
    for (uint32_t i = 0; i < count; i++) {
        // The source starts after the skipped byte and is stored as A, R, G, B, which is why alpha
        // is compared with argb[0] and red with argb[1].
        const uint8_t *argb = &raw[1 + i * 4];
        ASSERT_EQ(out[i * 4 + 0], argb[1]) << i;
        ASSERT_EQ(out[i * 4 + 1], argb[2]) << i;
        ASSERT_EQ(out[i * 4 + 2], argb[3]) << i;
        ASSERT_EQ(out[i * 4 + 3], argb[0]) << i;
    }
    EXPECT_EQ(out[count * 4], 0xEE);
}

// The index comes from the file and has to be checked against the table's size before it is used.
// Index 1 is the last valid one here and must still give its colour.
TEST_F(BitmapTest, ColourMappedIndexesPastTheTableAreBlack) {
    // Two entries; the indices 2 and 255 lie past them.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        DefineBitsLossless tag =
            DefineBitsLossless::colormapped(version, 1, 3, 1, {Color(9, 8, 7, 255), Color(1, 2, 3, 255)}, {1, 2, 255});
        Decoded d(movie_of({tag.tag()}));
        ASSERT_TRUE(d.ok());
        // A missing entry counts as all zeros. Version 2 takes its alpha from there and becomes
        // transparent, while version 1 has no alpha and stays opaque black.
        uint8_t alpha = version == 1 ? 255 : 0;
        EXPECT_EQ(decode_rgba(d.player(), d.get<BitmapDef>(1, LUMO_KIND_BITMAP), PIXA_LAYOUT_RGBA),
                  flatten({{1, 2, 3, 255}, {0, 0, 0, alpha}, {0, 0, 0, alpha}}));
    }
}

TEST_F(BitmapTest, SameBitmapInTwoLayoutsDiffersByRedAndBlue) {
    LosslessImage image = lossless_image(2, 5, 6, 4);
    Decoded d(movie_of({image.tag.tag()}));
    ASSERT_TRUE(d.ok());
    BitmapDef *bitmap = d.get<BitmapDef>(1, LUMO_KIND_BITMAP);
    // One fake texture at a time: each is the installed table while it lives.
    auto decode = [&](uint32_t layout) {
        FakeTexture texture(6, 4, layout);
        lumo_decode_bitmap_pixels(d.player(), bitmap, texture.writer(), (LumoPixelLayout)layout);
        texture.finish();
        return texture.pixels();
    };
    std::vector<uint8_t> a = decode(PIXA_LAYOUT_RGBA), b = decode(PIXA_LAYOUT_BGRA);
    // Swapping bytes 0 and 2 of each pixel turns BGRA into RGBA. Green and alpha stay where they
    // are, so they must already agree.
    for (size_t i = 0; i < a.size(); i += 4) std::swap(b[i], b[i + 2]);
    EXPECT_EQ(a, b);
}

TEST_F(BitmapTest, DamagedZlibDataIsHandledWithoutOverrun) {
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    BitmapDef bitmap;
    // The definition is built by hand and belongs to no movie. Clearing it first gives the fields
    // not set below a defined value, and its data pointer only borrows the arrays of this test,
    // which have to outlive each decode.
    memset(&bitmap, 0, sizeof bitmap);
    bitmap.head.kind = LUMO_KIND_BITMAP;
    bitmap.width = 5;
    bitmap.height = 4;
    bitmap.tag_code = LUMO_TAG_DEFINE_BITS_LOSSLESS2;
    // A bad zlib header leaves the rows unwritten.
    const uint8_t bad_header[] = {0x12, 0x34, 0x56, 0x78};
    bitmap.lossless_format = 5;
    bitmap.data = bad_header;
    bitmap.data_length = sizeof bad_header;
    {
        FakeTexture texture(5, 4, PIXA_LAYOUT_RGBA);
        lumo_decode_bitmap_pixels(player, &bitmap, texture.writer(), PIXA_LAYOUT_RGBA);
        texture.finish();
        EXPECT_EQ(texture.pixels(), std::vector<uint8_t>(5 * 4 * 4, FakeTexture::fill));
        EXPECT_EQ(texture.overruns(), 0);
    }
    // Data that ends early decodes as zeros after its end, in every format.
    Bytes cut_stream = cut(zlib_compress(Bytes(200, 0x77)), 12);
    for (uint8_t format : {3, 4, 5}) {
        SCOPED_TRACE((int)format);
        // A size byte of 255 announces 256 table entries of four bytes, 1,024 in all. The stream
        // held only 200 bytes before it was cut, so in format 3 the data already runs out inside
        // the colour table.
        Bytes data = format == 3 ? concat({Bytes{255}, cut_stream}) : cut_stream;
        bitmap.lossless_format = format;
        bitmap.data = data.data();
        bitmap.data_length = (uint32_t)data.size();
        FakeTexture texture(5, 4, PIXA_LAYOUT_ARGB, 2);
        lumo_decode_bitmap_pixels(player, &bitmap, texture.writer(), PIXA_LAYOUT_ARGB);
        texture.finish();
        EXPECT_EQ(texture.overruns(), 0);
        EXPECT_FALSE(texture.padding_touched());
        // The decoder still walks through all four rows, in two blocks of two, so no part of the
        // texture is left unrequested after the data has ended.
        EXPECT_EQ(texture.rows_handed_out(), 4);
    }
    // An empty colour-mapped rest (no table size byte) and an unknown format write nothing.
    for (uint8_t format : {3, 6}) {
        bitmap.lossless_format = format;
        bitmap.data = bad_header;
        // With length 0 even the table size byte is missing, so format 3 must test the length
        // before it reads that byte.
        bitmap.data_length = format == 3 ? 0 : sizeof bad_header;
        FakeTexture texture(5, 4, PIXA_LAYOUT_RGBA);
        lumo_decode_bitmap_pixels(player, &bitmap, texture.writer(), PIXA_LAYOUT_RGBA);
        texture.finish();
        EXPECT_EQ(texture.pixels(), std::vector<uint8_t>(5 * 4 * 4, FakeTexture::fill));
    }
    destroy_test_player(player);
}

// Both decode paths, lossless and JPEG, have to cope with a texture that hands out its first block
// of three rows and then refuses the next request.
TEST_F(BitmapTest, ATextureThatStopsHandingOutRowsEndsTheDecode) {
    LosslessImage image = lossless_image(1, 4, 5, 9);
    Bytes jpeg = jpeg_image(5, 9);
    Decoded d(movie_of({image.tag.tag(), define_bits_jpeg2(2, jpeg)}));
    ASSERT_TRUE(d.ok());
    for (uint16_t id : {1, 2}) {
        FakeTexture texture(5, 9, PIXA_LAYOUT_RGBA, 3);
        texture.starve();
        lumo_decode_bitmap_pixels(d.player(), d.get<BitmapDef>(id, LUMO_KIND_BITMAP), texture.writer(),
                                  PIXA_LAYOUT_RGBA);
        texture.finish();
        // After the refusal the decoder must not ask again; a second request would make this count
        // 2.
        EXPECT_EQ(texture.more_calls(), 1) << id;
        EXPECT_EQ(texture.overruns(), 0);
        // The first block was written, the rest never handed out.
        EXPECT_NE(texture.pixels()[0], FakeTexture::fill);
        // Byte 3 * 5 * 4 = 60 is the first one of row 3, just behind the three rows that were
        // handed out.
        EXPECT_EQ(texture.pixels()[3 * 5 * 4], FakeTexture::fill);
    }
}

TEST_F(BitmapTest, AnUnknownStoredTagCodeOrLayoutWritesNothing) {
    LosslessImage image = lossless_image(2, 5, 2, 2);
    Decoded d(movie_of({image.tag.tag()}));
    ASSERT_TRUE(d.ok());
    // A shallow copy: it shares its data with the loaded definition, which stays unchanged and
    // keeps those bytes alive through the player.
    BitmapDef copy = *d.get<BitmapDef>(1, LUMO_KIND_BITMAP);
    copy.tag_code = 90;
    FakeTexture texture(2, 2, PIXA_LAYOUT_RGBA);
    lumo_decode_bitmap_pixels(d.player(), &copy, texture.writer(), PIXA_LAYOUT_RGBA);
    // The known tag code is put back so that the second call fails only on its layout value. Both
    // calls write to the same texture, and the checks afterwards cover the two together.
    copy.tag_code = LUMO_TAG_DEFINE_BITS_LOSSLESS2;
    lumo_decode_bitmap_pixels(d.player(), &copy, texture.writer(), 3);
    texture.finish();
    EXPECT_EQ(texture.more_calls(), 0);
    EXPECT_EQ(texture.pixels(), std::vector<uint8_t>(2 * 2 * 4, FakeTexture::fill));
}

TEST_F(BitmapTest, JpegDecodeStoresTheDecodedSize) {
    Bytes jpeg = jpeg_image(11, 6);
    Decoded d(movie_of({define_bits_jpeg2(1, jpeg)}));
    ASSERT_TRUE(d.ok());
    BitmapDef *bitmap = d.get<BitmapDef>(1, LUMO_KIND_BITMAP);
    // The stored size is made wrong on purpose, so the final values can only come from the decode.
    // The texture has the real size of 11 x 6, since that is how many pixels the decoder writes.
    bitmap->width = 3;
    bitmap->height = 2;
    FakeTexture texture(11, 6, PIXA_LAYOUT_RGBA);
    lumo_decode_bitmap_pixels(d.player(), bitmap, texture.writer(), PIXA_LAYOUT_RGBA);
    EXPECT_EQ(bitmap->width, 11);
    EXPECT_EQ(bitmap->height, 6);
}

// ---- replacing textures ----

TEST_F(BitmapTest, SetBitmapTextureReleasesTheOldTextureTheWayItWasMade) {
    RecordingBackend recorder;
    // The recording table is installed before the movie is loaded, so the texture calls made below
    // end in the recorder.
    LumoSetPixa(RecordingBackend::table());
    Decoded d(movie_of({DefineBitsLossless::argb(2, 4, 1, 1, {0}).tag(), define_binary_data(5, Bytes{1})}));
    ASSERT_TRUE(d.ok()) << d.error();
    BitmapDef *bitmap = d.get<BitmapDef>(4, LUMO_KIND_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    // These handles are just distinct numbers to recognise in the recorded calls; there are no
    // textures behind them.
    PixaTextureHandle own = (PixaTextureHandle)0x1000, resource = (PixaTextureHandle)0x2000,
                      host = (PixaTextureHandle)0x3000, other = (PixaTextureHandle)0x4000;
    // flags also holds the running number in its upper bits, so each replacement may change only
    // the two ownership marks and must leave this part as it was.
    const uint8_t threshold = bitmap->flags;

    // A texture the library made goes to the deferred frees.
    bitmap->texture = own;
    recorder.clear();
    // The last argument tells who owns the new texture: 0 marks it as a resource texture, 1 as the
    // host's. The old texture is released by the marks it had before this call, so those must be
    // read before they are overwritten.
    lumo_set_bitmap_texture(d.player(), 4, resource, 0);
    EXPECT_EQ(bitmap->texture, resource);
    EXPECT_EQ(bitmap->flags, threshold | LUMO_BITMAP_RESOURCE_TEXTURE);
    // The library's own texture is only queued for release, so the free is counted after the
    // flush.
    lumo_flush_deferred_frees();
    ASSERT_EQ(recorder.count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(recorder.last(PIXA_SLOT_FREE_TEXTURE).p(0), own);

    // A resource texture goes back through FreeTextureFromResource at once.
    recorder.clear();
    lumo_set_bitmap_texture(d.player(), 4, host, 1);
    EXPECT_EQ(bitmap->flags, threshold | LUMO_BITMAP_HOST_TEXTURE);
    // No flush comes before this check, which proves that the resource texture was given back
    // during the call itself.
    ASSERT_EQ(recorder.count(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE), 1u);
    EXPECT_EQ(recorder.last(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE).p(0), resource);

    // The host's own texture is not freed; a null handle clears both marks.
    recorder.clear();
    // The last argument is 1 again, but without a texture there is nothing to own, so the host
    // mark must not be set.
    lumo_set_bitmap_texture(d.player(), 4, nullptr, 1);
    lumo_flush_deferred_frees();
    EXPECT_EQ(recorder.size(), 0u) << recorder.log();
    EXPECT_EQ(bitmap->texture, nullptr);
    EXPECT_EQ(bitmap->flags, threshold);

    // Ids that name no bitmap change nothing.
    for (int32_t id : {5, 6, 0, -1, 70000}) lumo_set_bitmap_texture(d.player(), id, other, 0);
    EXPECT_EQ(bitmap->texture, nullptr);
    EXPECT_EQ(recorder.size(), 0u);
    LumoSetPixa(nullptr);
}

// ---- sizes the data cannot fill ----

// zlib expands at most 1032 times: a lossless image needing more bytes than that from its data declares a
// size it can never fill. Its bytes: the colour table and rows padded to 4 (format 3), two bytes a pixel
// padded to 4 (format 4), four bytes a pixel (format 5); the colour table's size byte holds no zlib data.
TEST_F(BitmapTest, ALosslessSizeBeyondWhatItsDataCanExpandToIsFalse) {
    // The cases come mostly in pairs around the limit, one data byte apart. The largest needs
    // 65535 * 65535 * 4 = 17,179,344,900 bytes, a number that does not fit in 32 bits, while its
    // 80 bytes of data can give at most 82,560.
    struct Case {
        uint8_t tag_code, format;
        uint16_t width, height;
        uint32_t data_length;
        // The expected answer: 1 also where the check does not apply, as for JPEG data, an unknown
        // format or an empty image.
        int32_t fills;
    } cases[] = {
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 5, 65535, 65535, 80, 0},
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 5, 100, 100, 39, 1},  // 40,000 bytes from at most 40,248
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 5, 100, 100, 38, 0},  // at most 39,216
        {LUMO_TAG_DEFINE_BITS_LOSSLESS, 4, 99, 100, 20, 1},    // rows of 200 bytes: 20,000 from 20,640
        {LUMO_TAG_DEFINE_BITS_LOSSLESS, 4, 99, 100, 19, 0},
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 3, 97, 100, 11, 1},   // 1 + 10: 4 + 10,000 from 10,320
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 3, 97, 100, 10, 0},   // 1 + 9: from 9,288
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 3, 5, 4, 0, 0},       // no table size byte, no data
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 5, 5, 4, 12, 1},      // damaged data, but it could fill them
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 5, 0, 65535, 0, 1},   // nothing to fill
        {LUMO_TAG_DEFINE_BITS_LOSSLESS2, 6, 65535, 65535, 1, 1}, // an unknown format decodes nothing
        {LUMO_TAG_DEFINE_BITS_JPEG2, 0, 65535, 65535, 1, 1},   // JPEG sizes are their decoder's
    };
    // The stated lengths go up to 80 although this array has 16 bytes, so the check may look at
    // the length and at the table size byte but not read through the data.
    const uint8_t data[16] = {0};  // the table size byte of format 3: one entry
    for (const Case &c : cases) {
        BitmapDef bitmap;
        memset(&bitmap, 0, sizeof bitmap);
        bitmap.head.kind = LUMO_KIND_BITMAP;
        bitmap.tag_code = c.tag_code;
        bitmap.lossless_format = c.format;
        bitmap.width = c.width;
        bitmap.height = c.height;
        // A zero length goes with a null pointer, as in a loaded tag that has nothing after its
        // header.
        bitmap.data = c.data_length != 0 ? data : nullptr;
        bitmap.data_length = c.data_length;
        EXPECT_EQ(lumo_bitmap_data_can_fill(&bitmap), c.fills)
            << "format " << (int)c.format << " " << c.width << " x " << c.height << " from " << c.data_length;
    }
}

// A movie of a few bytes: a DefineBitsLossless2 of 65535 x 65535 pixels over a little zlib data, shown
// as a shape's bitmap fill, beside a bitmap its data does fill. The false one asks the host for no texture
// and is said once (404), however often it is drawn, and drawn as a refused texture is (the fill white);
// the true one is made and drawn.
TEST_F(BitmapTest, ABitmapThatDeclaresMorePixelsThanItsDataCanHoldAsksForNoTexture) {
    WarningLog log;
    RecordingBackend recorder;
    LumoSetPixa(RecordingBackend::table());
    // The fields are set one by one because the argb builder takes a pixel list that would have to
    // match the declared size. Here the size and the 64 bytes of data contradict each other.
    DefineBitsLossless huge;
    huge.version = 2;
    huge.id = 1;
    huge.format = 5;
    huge.width = huge.height = 65535;
    huge.zlib_data = zlib_compress(Bytes(64, 0));
    Movie m;
    m.frame = Rect::pixels(0, 0, 40, 40);
    m.add(huge.tag()).add(DefineBitsLossless::argb(2, 2, 2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}).tag());
    // Each bitmap gets a shape with id 10 + id and its own depth. The shape of bitmap 1 stands at
    // the left and that of bitmap 2 lies 20 pixels to its right, so neither hides the other.
    for (uint16_t id : {1, 2}) {
        Shape s;
        // A scale of 20 maps one bitmap pixel to 20 twips, which is one pixel on the stage.
        s.fills = {Fill::bitmap(id, Matrix::scale(20, 20, 0, 0), fill::ClippedBitmap)};
        s.rectangle(0, 0, twips(20), twips(20), 0, 1);
        m.add(DefineShape(3, (uint16_t)(10 + id), Rect::pixels(0, 0, 20, 20), s).tag());
        m.add(PlaceObject((uint16_t)(10 + id), id, Matrix::translate(twips(id == 1 ? 0 : 20), 0)).tag());
    }
    m.add(show_frame());
    Bytes bytes = m.bytes();
    EXPECT_LT(bytes.size(), 200u) << "a movie of a few bytes";
    Lumo *p = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(p, nullptr);
    LumoPlayerDebugSetTime(p, 1.0);
    LumoPlayerInitializeAndTickRS(p);
    // Several draws, because the refusal has to be remembered: a check that ran anew in each frame
    // would repeat the report.
    for (int frame = 0; frame < 3; frame++) LumoPlayerDraw(p);
    std::vector<std::string> reported;
    for (const CapturedReport &r : log.reports)
        if (r.code == LUMO_ERROR_TEXTURE) reported.push_back(r.text);
    EXPECT_EQ(reported, std::vector<std::string>{"Lumo Error: Bitmap 1 declares 65535 x 65535 pixels, more than its " +
                                                 std::to_string(huge.zlib_data.size()) +
                                                 " bytes of data can hold; no texture is made"});
    size_t made = 0;
    for (const RecordedCall &c : recorder.calls_of(PIXA_SLOT_MAKE_TEXTURE_BEGIN)) {
        EXPECT_LT(c.i(0), 65535) << "a texture asked for the false size";
        // Counts the requests for 2 x 2 pixels. One request over three frames also shows that the
        // true bitmap's texture is kept and not made again for each draw.
        made += c.i(0) == 2 && c.i(1) == 2;
    }
    EXPECT_EQ(made, 1u) << "the true bitmap's texture";
    // Both shapes are drawn: the false one's fill untextured, as a refused texture's.
    size_t untextured = 0, textured = 0;
    for (const RecordedCall &c : recorder.calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES)) {
        if (c.state.state.texture_kind != PIXA_TEXTURE_NONE) textured += c.state.state.texture != nullptr;
        else untextured++;
    }
    EXPECT_GT(untextured, 0u);
    EXPECT_GT(textured, 0u);
    // The player goes first, while the recording table is still installed to receive what it
    // releases.
    LumoPlayerDestroy(p);
    LumoSetPixa(nullptr);
}

// ---- malformed movies ----

Movie every_bitmap() {
    // One bitmap for each JPEG tag and each lossless format, with the ids 1 to 6. The images are
    // small because the last test loads the whole file again for every byte of it. The 63 alpha
    // bytes are one for each of 9 * 7 pixels.
    return movie_of({jpeg_tables(jpeg_oracle::encode_tables(3, 85)), define_bits(1, jpeg_image(9, 7, true)),
                     define_bits_jpeg2(2, jpeg_image(9, 7)), define_bits_jpeg3(3, jpeg_image(9, 7), Bytes(63, 200)),
                     [] {
                         // lossless_image gives every tag the id 1, which is taken here, so each
                         // lambda assigns a free id before the tag is built.
                         DefineBitsLossless t = lossless_image(1, 3, 5, 3).tag;
                         t.id = 4;
                         return t.tag();
                     }(),
                     [] {
                         DefineBitsLossless t = lossless_image(2, 4, 5, 3).tag;
                         t.id = 5;
                         return t.tag();
                     }(),
                     [] {
                         DefineBitsLossless t = lossless_image(2, 5, 5, 3).tag;
                         t.id = 6;
                         return t.tag();
                     }()});
}

// Decodes every bitmap of a player into textures of its stated size.
void decode_all(Decoded &d) {
    // Walks over the ids up to the dictionary's size; those that hold no bitmap come back null and
    // are skipped.
    for (uint32_t id = 1; id < d.player()->dictionary_size; id++) {
        BitmapDef *bitmap = d.get<BitmapDef>(id, LUMO_KIND_BITMAP);
        // Damaged headers can state sizes up to 65535 in each direction. The limit of 64 keeps the
        // test from allocating such textures, while the undamaged bitmaps are at most 9 x 7.
        if (bitmap == nullptr || bitmap->width == 0 || bitmap->height == 0 || bitmap->width > 64 ||
            bitmap->height > 64)
            continue;
        FakeTexture texture(bitmap->width, bitmap->height, PIXA_LAYOUT_BGRA, 2);
        lumo_decode_bitmap_pixels(d.player(), bitmap, texture.writer(), PIXA_LAYOUT_BGRA);
        texture.finish();
        EXPECT_FALSE(texture.padding_touched()) << id;
    }
}

TEST_F(BitmapTest, ACompressedBodyKeepsTheSameBytes) {
    Movie plain = every_bitmap();
    Movie compressed = every_bitmap();
    // The signature makes the body after the file header zlib-compressed, so the tags are read
    // through the inflater instead of straight from the file's bytes.
    compressed.signature = "CWS";
    Decoded a(plain), b(compressed);
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    for (uint32_t id = 1; id <= 6; id++) {
        BitmapDef *x = a.get<BitmapDef>(id, LUMO_KIND_BITMAP), *y = b.get<BitmapDef>(id, LUMO_KIND_BITMAP);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        // Contents are compared, not pointers, since each player holds its own definitions.
        EXPECT_EQ(stored(x), stored(y)) << id;
        EXPECT_EQ(x->width, y->width);
        EXPECT_EQ(x->height, y->height);
        EXPECT_EQ(x->width, id <= 3 ? 9 : 5);
    }
}

TEST_F(BitmapTest, EveryCutAndEveryFlippedByteIsDecodedOrRefused) {
    Bytes file = every_bitmap().bytes();
    // The first eight bytes are the signature, the version and the file length, so cutting starts
    // behind them. The last round uses the whole file.
    for (size_t n = 8; n <= file.size(); n++) {
        Decoded d(cut(file, n));
        // A damaged movie may load or be refused, but it must not report a chain of errors for a
        // single fault.
        EXPECT_LE(d.errors(), 1u) << "cut at " << n;
        if (d.ok()) decode_all(d);
    }
    for (size_t i = 8; i < file.size(); i++) {
        Bytes flipped = file;
        // One bit is flipped in each byte, and its position moves along with the index: byte 13
        // has bit 5 flipped. This hits lengths, ids, sizes and compressed data in turn without
        // trying all eight bits everywhere.
        flipped[i] ^= (uint8_t)(1u << (i % 8));
        Decoded d(flipped);
        EXPECT_LE(d.errors(), 1u) << "byte " << i;
        if (d.ok()) decode_all(d);
    }
}

}  // namespace
