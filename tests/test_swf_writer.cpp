// The SWF writer's own tests: bit-exact primitives and records against hand-computed bytes, tag headers
// (short, long, forced, wrong lengths, raw codes), definition and timeline tags, computed offsets, whole
// movies plain and compressed, and cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "swf_writer.h"

using namespace swfw;

namespace {

// Turns a byte string into spaced uppercase pairs, so a failed comparison prints two readable
// strings and the differing byte can be found by eye. An empty input gives an empty string.
std::string hex(const Bytes &b) {
    std::string s;
    // Room for exactly two digits, the space and the terminating NUL that snprintf adds.
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof(buf), "%02X ", v);
        s += buf;
    }
    return s;
}

// Variadic because the preprocessor splits a braced list at its commas: {0x80, 0x42} arrives as
// two arguments, and __VA_ARGS__ joins them again inside Bytes(...).
#define EXPECT_BYTES(actual, ...) EXPECT_EQ(hex(actual), hex(Bytes(__VA_ARGS__)))

// Runs f on a fresh writer and returns its bytes, so each expectation starts at bit 0 with no
// state left from an earlier one. A last byte that is only partly filled comes back padded with
// zero bits, as the 19-bit field below that yields three bytes shows.
template <typename F>
Bytes written(F f) {
    BitWriter w;
    f(w);
    return w.take();
}

// Reads back what the writer wrote, most significant bit first, for structural checks.
struct BitReader {
    // A pointer and not a reference, so that a reader can be assigned a new position in mid-test
    // (rd = BitReader(...)). It does not own the bytes: they must outlive the reader, and a
    // temporary lasts only to the end of its full expression.
    const Bytes *b;
    size_t pos = 0;  // bit position
    // The offset is given in bytes but pos counts bits, so an offset of 4 starts at bit 32.
    explicit BitReader(const Bytes &bytes, size_t byte_offset = 0) : b(&bytes), pos(byte_offset * 8) {}
    // Reads n bits as an unsigned value, for n from 0 to 32; 0 bits give 0 and leave pos alone.
    // The bounds-checked at() throws when a record is shorter than expected, so the test fails
    // instead of reading stray memory.
    uint32_t ub(int n) {
        uint32_t v = 0;
        // Bit 0 of the stream is the 0x80 bit of the first byte. For the byte 0x78 the first five
        // steps collect 0,1,1,1,1, which makes 15.
        for (int i = 0; i < n; i++, pos++) v = (v << 1) | ((b->at(pos / 8) >> (7 - pos % 8)) & 1u);
        return v;
    }
    // Reads a two's complement field of n bits and widens it to 32. The 6-bit pattern 101100 is 44
    // unsigned; its top bit is set, so bits 6 to 31 are filled with ones and the result is -20.
    int32_t sb(int n) {
        // Without this exit the sign test below would shift by -1, which is undefined.
        if (n == 0) return 0;
        uint32_t v = ub(n);
        // A shift by 32 is undefined for a 32-bit value, so a full-width field skips the
        // extension; it already has its sign in place.
        if (n < 32 && (v >> (n - 1)) & 1) v |= ~0u << n;
        return (int32_t)v;
    }
    // Rounds pos up to the next multiple of 8: 13 becomes 16, while 16 stays 16.
    void align() { pos = (pos + 7) & ~(size_t)7; }
    // Aligns first, as the writer's byte fields do, so a bit field may be followed directly by a
    // byte field.
    uint8_t u8() {
        align();
        return (uint8_t)ub(8);
    }
    // The low byte is read in its own statement because the operands of | have no fixed order of
    // evaluation, and both reads move pos.
    uint16_t u16() {
        uint16_t lo = u8();
        return (uint16_t)(lo | u8() << 8);
    }
    // Built from two u16 reads, low half first. The cast before the shift keeps a high half of
    // 0x8000 or more from being shifted into the sign bit of an int.
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | (uint32_t)u16() << 16;
    }
    // Rounds down, so it names the byte that holds the next unread bit.
    size_t byte() const { return pos / 8; }
};

// Used mostly to separate a tag's fixed fields from the data behind them. from must not exceed the
// size; nothing checks it here.
Bytes tail(const Bytes &b, size_t from) { return Bytes(b.begin() + (std::ptrdiff_t)from, b.end()); }
// from + n must lie within b. Where the length is itself in question, the tests assert the size
// before they slice.
Bytes slice(const Bytes &b, size_t from, size_t n) {
    return Bytes(b.begin() + (std::ptrdiff_t)from, b.begin() + (std::ptrdiff_t)(from + n));
}

}  // namespace

// ---- Primitives --------------------------------------------------------------------------------------

TEST(SwfWriterBits, FieldsPackMostSignificantBitFirstAndBytesAlign) {
    // 101, then 1, then 1111 give 10111111, which is 0xBF.
    EXPECT_BYTES(written([](BitWriter &w) { w.ub(5, 3).ub(1, 1).ub(0xF, 4); }), {0xBF});
    EXPECT_BYTES(written([](BitWriter &w) { w.ub(1, 1).u8(0x42); }), {0x80, 0x42});  // byte fields align
    // -1 is 111 and -4, the lowest value that three bits hold, is 100; with two zero bits that
    // makes 11110000.
    EXPECT_BYTES(written([](BitWriter &w) { w.sb(-1, 3).sb(-4, 3).ub(0, 2); }), {0xF0});
    // Both ends of the width range: 32 bits take a whole word, and a width of 0 writes nothing
    // even though the value is 7.
    EXPECT_BYTES(written([](BitWriter &w) { w.ub(0xFFFFFFFF, 32).ub(7, 0); }), {0xFF, 0xFF, 0xFF, 0xFF});
    // 0x18000 is 17 bits long, so 19 bits put two zeros in front: 00110000 and then zeros.
    EXPECT_BYTES(written([](BitWriter &w) { w.fb(0x18000, 19); }), {0x30, 0x00, 0x00});  // 1.5 in 19 bits
    // The second align finds the writer on a byte boundary already and must not add an empty byte.
    EXPECT_BYTES(written([](BitWriter &w) { w.ub(1, 1).align().align().ub(1, 1); }), {0x80, 0x80});
    BitWriter w;
    w.ub(3, 3);
    EXPECT_EQ(w.bit_position(), 3u);
    // size() counts the byte that has been started, although only three of its bits are in use.
    EXPECT_EQ(w.size(), 1u);
    EXPECT_THROW(w.ub(0, 33), std::invalid_argument);
}

TEST(SwfWriterBits, ByteFieldsAreLittleEndian) {
    EXPECT_BYTES(written([](BitWriter &w) { w.u16(0x1234).u32(0xA1B2C3D4).i16(-2); }),
                 {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF});
    EXPECT_BYTES(written([](BitWriter &w) { w.u64(0x0102030405060708ull); }),
                 {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    // 1.0f has the bits 0x3F800000 and -2.0 the bits 0xC000000000000000; both go out low byte
    // first.
    EXPECT_BYTES(written([](BitWriter &w) { w.f32(1.0f).f64(-2.0); }),
                 {0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x00, 0xC0});
    // 8.8 values are scaled by 256 and 16.16 values by 65536. So 1.5 is 0x0180, -1.0 is 0xFF00,
    // 2.25 is 0x00024000 and -0.5 is 0xFFFF8000, each written low byte first.
    EXPECT_BYTES(written([](BitWriter &w) { w.fixed8(1.5).fixed8(-1.0).fixed16(2.25).fixed16(-0.5); }),
                 {0x80, 0x01, 0x00, 0xFF, 0x00, 0x40, 0x02, 0x00, 0x00, 0x80, 0xFF, 0xFF});
    // string() ends with a NUL, so an empty one still takes a byte; pstring() puts a length byte
    // in front and has no terminator.
    EXPECT_BYTES(written([](BitWriter &w) { w.string("ab").pstring("cd").string(""); }),
                 {0x61, 0x62, 0x00, 0x02, 0x63, 0x64, 0x00});
    BitWriter p;
    p.u32(0).u16(0);
    p.patch_u32(0, 0x11223344);
    p.patch_u16(4, 0xBEEF);
    EXPECT_BYTES(p.data(), {0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE});
    // The data is six bytes long, so a two-byte patch at 5 would run one byte past the end.
    EXPECT_THROW(p.patch_u16(5, 0), std::invalid_argument);
}

TEST(SwfWriterBits, EncodedU32UsesSevenBitGroupsLowFirst) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    };
    // The values sit on both sides of each step in length. 200 is 1 1001000 in binary: the low
    // seven bits 0x48 get the continuation bit and become 0xC8, then 0x01 follows. Five groups
    // hold 35 bits, so for 0xFFFFFFFF the last byte carries just the top four, 0x0F.
    const Case cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x01}},
        {200, {0xC8, 0x01}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x80, 0x80, 0x01}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(written([&](BitWriter &w) { w.encoded_u32(c.value); })), hex(c.bytes)) << c.value;
}

TEST(SwfWriterBits, MinimalWidthsAndConversions) {
    EXPECT_EQ(ub_bits(0), 0);
    EXPECT_EQ(ub_bits(1), 1);
    EXPECT_EQ(ub_bits(255), 8);
    EXPECT_EQ(ub_bits(0xFFFFFFFF), 32);
    // Signed widths include the sign bit, which makes them lopsided: -1 is the single bit 1, but 1
    // needs 01; -2 is 10, but 2 needs 010. Zero needs no bits at all.
    EXPECT_EQ(sb_bits(0), 0);
    EXPECT_EQ(sb_bits(-1), 1);
    EXPECT_EQ(sb_bits(1), 2);
    EXPECT_EQ(sb_bits(-2), 2);
    EXPECT_EQ(sb_bits(2), 3);
    EXPECT_EQ(sb_bits(-20), 6);
    EXPECT_EQ(sb_bits(20), 6);
    // The lowest value has no positive counterpart in 32 bits, so a width worked out from the
    // magnitude must not overflow here.
    EXPECT_EQ(sb_bits(std::numeric_limits<int32_t>::min()), 32);
    EXPECT_EQ(sb_bits(std::numeric_limits<int32_t>::max()), 32);
    // One width serves all values of a record, so the widest decides: 3 needs three bits, -9
    // (10111) five and 0 none.
    EXPECT_EQ(sb_bits({3, -9, 0}), 5);
    EXPECT_EQ(twips(1.5), 30);
    EXPECT_EQ(twips(-0.05), -1);
    EXPECT_EQ(fixed16(1.0), 65536);
    EXPECT_EQ(fixed16(-0.5), -32768);
    EXPECT_EQ(fixed8(0.5), 128);
    EXPECT_EQ(float16(1.0), 0x3C00);
    EXPECT_EQ(float16(-2.0), 0xC000);
    EXPECT_EQ(float16(0.5), 0x3800);
    // 65504 is the largest finite half-precision number; the much larger 1e6 turns into infinity,
    // 0x7C00.
    EXPECT_EQ(float16(65504.0), 0x7BFF);
    EXPECT_EQ(float16(1e6), 0x7C00);
    EXPECT_EQ(float16(0.0), 0x0000);
    EXPECT_EQ(float16(5.960464477539063e-08), 0x0001);  // the smallest subnormal
}

// ---- RECT, MATRIX, CXFORM, colours -----------------------------------------------------------------------

TEST(SwfWriterRecords, RectTakesMinimalOrForcedWidth) {
    // The classic 550 x 400 stage: 11000 and 8000 twips in 15 bits.
    EXPECT_BYTES(written([](BitWriter &w) { Rect::pixels(0, 0, 550, 400).write(w); }),
                 {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00});
    // The largest value, 100, takes seven bits and a sign, so the width field holds 8 (01000). The
    // fields follow as xmin, xmax, ymin, ymax, unlike the argument order xmin, ymin, xmax, ymax: 5
    // + 4 * 8 = 37 bits in five bytes.
    EXPECT_BYTES(written([](BitWriter &w) { Rect::twips(0, 0, 100, 100).write(w); }), {0x40, 0x03, 0x20, 0x03, 0x20});
    EXPECT_BYTES(written([](BitWriter &w) { Rect().write(w); }), {0x00});  // Nbits 0: 5 bits
    Rect forced;
    forced.nbits = 2;
    forced.xmin = -1;
    EXPECT_BYTES(written([&](BitWriter &w) { forced.write(w); }), {0x16, 0x00});  // 00010 11 00 00 00
    EXPECT_EQ(Rect::twips(-1, 0, 0, 0).bits(), 1);
    // The value needs 32 bits, but the 5-bit width field can state no more than 31.
    Rect too_wide = Rect::twips(0, 0, std::numeric_limits<int32_t>::min(), 0);
    // write() takes its writer by non-const reference, which a plain temporary cannot bind to.
    // Dereferencing a temporary unique_ptr gives an lvalue that lives until the end of the
    // expression.
    EXPECT_THROW(too_wide.write(*std::make_unique<BitWriter>()), std::invalid_argument);
    // A record aligns before it starts.
    EXPECT_BYTES(written([](BitWriter &w) { w.ub(1, 1); Rect().write(w); }), {0x80, 0x00});
}

TEST(SwfWriterRecords, MatrixPartsAndWidths) {
    struct Case {
        const char *what;
        Matrix m;
        Bytes bytes;
        // The exact length before padding: the translate case uses 19 bits although its bytes hold
        // 24.
        uint64_t bits;
    };
    // 1 and -1 share a width of two bits: 1 00010 01 11, then a 0 for no rotation and 00000 for
    // the translation width, 16 bits in all.
    Matrix scaled;
    scaled.has_scale = true;
    scaled.scale_x = 1;
    scaled.scale_y = -1;
    // 3 (011) and -4 (100) both fit three bits. The flag bits are 0 for scale and 1 for rotation,
    // then come 00011, the two values and an empty translation: 18 bits.
    Matrix rotated;
    rotated.has_rotate = true;
    rotated.rotate_skew0 = 3;
    rotated.rotate_skew1 = -4;
    // A zero translation would get width 0; forcing 3 makes the writer put out two 3-bit zeros,
    // six bits more than the identity.
    Matrix forced = Matrix::translate(0, 0);
    forced.translate_bits = 3;
    const Case cases[] = {
        {"identity", Matrix::identity(), {0x00}, 7},
        {"translate", Matrix::translate(20, -20), {0x0C, 0xA5, 0x80}, 19},
        {"scale", scaled, {0x89, 0xC0}, 16},
        {"rotate", rotated, {0x46, 0xE0, 0x00}, 18},
        {"forced translate width", forced, {0x06, 0x00}, 13},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hex(written([&](BitWriter &w) { c.m.write(w); })), hex(c.bytes)) << c.what;
        EXPECT_EQ(c.m.bit_size(), c.bits) << c.what;
    }
    // The convenience forms set only the parts that differ from the identity.
    Matrix a = Matrix::affine(1, 0, 0, 1, 5, 6);
    EXPECT_FALSE(a.has_scale);
    EXPECT_FALSE(a.has_rotate);
    Matrix s = Matrix::scale(2, 0.5);
    EXPECT_TRUE(s.has_scale);
    EXPECT_EQ(s.scale_x, 131072);
    EXPECT_EQ(s.scale_y, 32768);
    Matrix r = Matrix::rotate(3.14159265358979 / 2);
    EXPECT_TRUE(r.has_rotate);
    // A quarter turn has a sine of 1, which is 65536 in 16.16; the two skew fields carry it with
    // opposite signs.
    EXPECT_EQ(r.rotate_skew0, 65536);
    EXPECT_EQ(r.rotate_skew1, -65536);
    // Read back: scale fields are FB of the stated width.
    Bytes b = written([&](BitWriter &w) { s.write(w); });
    BitReader rd(b);
    EXPECT_EQ(rd.ub(1), 1u);
    int n = (int)rd.ub(5);
    // 131072 is 2 to the 17th, so it takes 18 bits and a sign bit; the smaller y scale is written
    // at the same width.
    EXPECT_EQ(n, 19);
    EXPECT_EQ(rd.sb(n), 131072);
    EXPECT_EQ(rd.sb(n), 32768);
    EXPECT_EQ(rd.ub(1), 0u);
    // The translation has no flag of its own, so its width field is present even when it is 0.
    EXPECT_EQ(rd.ub(5), 0u);
}

TEST(SwfWriterRecords, CxformWithAndWithoutAlpha) {
    // Two flag bits and a 4-bit width of 0 make six bits, padded to one byte.
    EXPECT_BYTES(written([](BitWriter &w) { ColorTransform().write(w, false); }), {0x00});
    EXPECT_BYTES(written([](BitWriter &w) { ColorTransform().write(w, true); }), {0x00});
    // Multipliers 0.5, 1, 2 (128, 256, 512) in 11 bits; no alpha term without alpha.
    EXPECT_BYTES(written([](BitWriter &w) { ColorTransform::multiply(0.5, 1, 2, 9.0).write(w, false); }),
                 {0x6C, 0x40, 0x10, 0x04, 0x00});
    // Offsets -1, 0, 1, 255 in 9 bits with alpha.
    EXPECT_BYTES(written([](BitWriter &w) { ColorTransform::offset(-1, 0, 1, 255).write(w, true); }),
                 {0xA7, 0xFE, 0x00, 0x00, 0xBF, 0xC0});
    // Both: multipliers first, then offsets.
    Bytes both = written([](BitWriter &w) { ColorTransform::both(1, 1, 1, 1, 1, 2, 3, 4).write(w, true); });
    BitReader rd(both);
    // The first flag stands for the offsets and the second for the multipliers, though the values
    // follow in the opposite order. That is why a multiply alone starts with 01 and an offset
    // alone with 10.
    EXPECT_EQ(rd.ub(1), 1u);
    EXPECT_EQ(rd.ub(1), 1u);
    int n = (int)rd.ub(4);
    // The multiplier 256 needs nine bits and a sign, and the small offsets share that width.
    EXPECT_EQ(n, 10);
    for (int i = 0; i < 4; i++) EXPECT_EQ(rd.sb(n), 256);
    for (int i = 0; i < 4; i++) EXPECT_EQ(rd.sb(n), i + 1);
    ColorTransform wide = ColorTransform::multiply(1, 1, 1);
    wide.mult[1] = 32767;  // needs 16 bits: more than the 4-bit width field holds
    EXPECT_THROW(wide.write(*std::make_unique<BitWriter>(), false), std::invalid_argument);
}

TEST(SwfWriterRecords, ColoursAndStyleArrays) {
    Color c(1, 2, 3, 4);
    EXPECT_BYTES(written([&](BitWriter &w) { c.write_rgb(w); c.write_rgba(w); }), {1, 2, 3, 1, 2, 3, 4});
    // Solid fills: RGB in versions 1 and 2, RGBA from 3 on and in morph shapes (with the end colour).
    Fill solid = Fill::morph_solid(Color(1, 2, 3, 4), Color(5, 6, 7, 8));
    EXPECT_BYTES(written([&](BitWriter &w) { solid.write(w, 2, false); }), {0x00, 1, 2, 3});
    EXPECT_BYTES(written([&](BitWriter &w) { solid.write(w, 3, false); }), {0x00, 1, 2, 3, 4});
    EXPECT_BYTES(written([&](BitWriter &w) { solid.write(w, 3, true); }), {0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    // A linear gradient: type, matrix, spread/interpolation/count byte, ratio + colour per stop.
    Gradient g;
    g.spread = 1;
    g.interpolation = 1;
    // Each stop also holds an end ratio and an end colour. They belong to morph shapes and do not
    // appear in the bytes below.
    g.stops = {{0, Color(255, 0, 0), 0, Color()}, {255, Color(0, 0, 255), 0, Color()}};
    EXPECT_BYTES(written([&](BitWriter &w) { Fill::linear(Matrix(), g).write(w, 1, false); }),
                 {0x10, 0x00, 0x52, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF});
    // A focal gradient ends with the 8.8 focal point (and the end focal point in morph shapes).
    Gradient f;
    f.focal_point = fixed8(-0.5);
    f.end_focal_point = fixed8(0.25);
    EXPECT_BYTES(written([&](BitWriter &w) { Fill::focal(Matrix(), f).write(w, 4, false); }),
                 {0x13, 0x00, 0x00, 0x80, 0xFF});
    // In a morph shape an end matrix follows the start matrix, hence one more zero byte before the
    // count byte.
    EXPECT_BYTES(written([&](BitWriter &w) { Fill::focal(Matrix(), f).write(w, 4, true); }),
                 {0x13, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x40, 0x00});
    EXPECT_BYTES(written([&](BitWriter &w) { Fill::bitmap(7, Matrix(), fill::RepeatingBitmap).write(w, 1, false); }),
                 {0x40, 0x07, 0x00, 0x00});
    Gradient too_many;
    // The stop count has four bits beside the spread and the interpolation, so 15 is the most that
    // fits.
    too_many.stops.resize(16);
    EXPECT_THROW(Fill::linear(Matrix(), too_many).write(*std::make_unique<BitWriter>(), 1, false),
                 std::invalid_argument);
    // A count of 255 or more takes the extended form, in every version (and when forced).
    std::vector<Fill> many(300, Fill::solid(Color()));
    Bytes arr = written([&](BitWriter &w) { write_fill_styles(w, many, 1, false); });
    EXPECT_BYTES(slice(arr, 0, 3), {0xFF, 0x2C, 0x01});
    // Three bytes of extended count, 0xFF and then 300 as a u16, and four bytes for each solid:
    // its type and RGB.
    EXPECT_EQ(arr.size(), 3u + 300 * 4);
    // The last argument forces the extended form, here around a count of zero.
    EXPECT_BYTES(written([&](BitWriter &w) { write_fill_styles(w, {}, 1, false, true); }), {0xFF, 0x00, 0x00});
    EXPECT_BYTES(written([&](BitWriter &w) { write_line_styles(w, {}, 1, false); }), {0x00});
}

TEST(SwfWriterRecords, LineStylesByVersion) {
    Stroke l = Stroke::morph(40, 60, Color(1, 2, 3, 4), Color(5, 6, 7, 8));
    // Before version 4 the end width and end colour are left out unless the morph form is asked
    // for; alpha appears from version 3 on.
    EXPECT_BYTES(written([&](BitWriter &w) { l.write(w, 1, false); }), {40, 0, 1, 2, 3});
    EXPECT_BYTES(written([&](BitWriter &w) { l.write(w, 3, false); }), {40, 0, 1, 2, 3, 4});
    EXPECT_BYTES(written([&](BitWriter &w) { l.write(w, 3, true); }), {40, 0, 60, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    // LINESTYLE2: caps, join, flags; miter limit with the miter join; a fill in place of the colour.
    l.start_cap = cap::Square;
    l.join = join::Miter;
    l.end_cap = cap::None;
    l.no_hscale = true;
    l.pixel_hinting = true;
    l.no_close = true;
    l.miter_limit = fixed8(2.5);
    // 0xA5 is 10 for the square start cap, 10 for the miter join, 0 for no fill, then 1, 0, 1 for
    // no_hscale, vertical scaling and pixel hinting. 0x05 is no_close above the end cap value 1.
    // The miter limit 2.5 is 0x0280.
    EXPECT_BYTES(written([&](BitWriter &w) { l.write(w, 4, false); }), {40, 0, 0xA5, 0x05, 0x80, 0x02, 1, 2, 3, 4});
    l.join = join::Bevel;
    l.fill = Fill::solid(Color(9, 9, 9, 9));
    // With a bevel join the miter limit is left out although the field is still set. The fill bit
    // turns 0xA5 into 0x9D together with the new join, and the fill's type, start colour and end
    // colour stand where the two line colours were.
    EXPECT_BYTES(written([&](BitWriter &w) { l.write(w, 4, true); }),
                 {40, 0, 60, 0, 0x9D, 0x05, 0x00, 9, 9, 9, 9, 9, 9, 9, 9});
}

// ---- Shape records --------------------------------------------------------------------------------------

TEST(SwfWriterShapes, ShapeWithStylesBitExact) {
    Shape s;
    s.fills = {Fill::solid(Color(255, 0, 0))};
    // The style record is 000101, for fill1 and move, then a width of 6 for the two 20s and the
    // index 1. Edge widths are stored less two: 40 needs seven bits, so 0101 is written, and the
    // curve's 10 needs five, so 0011.
    s.change(StyleChange().move_to(20, 20).set_fill1(1)).line(40, 0).line(0, 40).curve(10, 10, -10, 10);
    EXPECT_BYTES(written([&](BitWriter &w) { s.write_with_styles(w, 1); }),
                 {0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x14, 0xCA, 0x29, 0xD4, 0x51, 0xAA, 0xA2, 0x35, 0x2A,
                  0xCA, 0x00});
    // The same shape as a DefineShape tag with 100 x 100 twip bounds.
    DefineShape d{1, 1, Rect::twips(0, 0, 100, 100), s};
    // The header is 2 << 6 | 25 = 0x99: two bytes of id, five of bounds and the 18 bytes checked
    // above.
    EXPECT_BYTES(d.tag().bytes(), {0x99, 0x00, 0x01, 0x00, 0x40, 0x03, 0x20, 0x03, 0x20, 0x01, 0x00, 0xFF, 0x00,
                                   0x00, 0x00, 0x10, 0x14, 0xCA, 0x29, 0xD4, 0x51, 0xAA, 0xA2, 0x35, 0x2A, 0xCA, 0x00});
}

TEST(SwfWriterShapes, EdgeFormsAndWidths) {
    struct Case {
        const char *what;
        Shape s;
        Bytes bytes;
    };
    // Each expected value starts with the byte that holds the two index widths, both 0 here. The
    // stored edge width is two less than the real one: a delta of 1 is 01, so 0 is stored, while
    // hline(1, 2) stores 2 and writes four bits.
    std::vector<Case> cases;
    cases.push_back({"empty: bits byte and end record", Shape(), {0x00, 0x00}});
    cases.push_back({"horizontal 1: NumBits 0", Shape().line(1, 0), {0x00, 0xC0, 0x40}});
    cases.push_back({"vertical -2", Shape().line(0, -2), {0x00, 0xC1, 0x80}});
    cases.push_back({"general 1,-1", Shape().line(1, -1), {0x00, 0xC2, 0xE0, 0x00}});
    cases.push_back({"general forced for a horizontal delta", Shape().line_general(1, 0), {0x00, 0xC2, 0x80, 0x00}});
    cases.push_back({"forced NumBits", Shape().hline(1, 2), {0x00, 0xC8, 0x10, 0x00}});
    cases.push_back({"curve", Shape().curve(1, 1, -1, -2), {0x00, 0x81, 0x78, 0x00}});
    Shape no_end = Shape().line(1, 0);
    no_end.auto_end = false;
    cases.push_back({"no end record", no_end, {0x00, 0xC0, 0x40}});
    // The six zero bits of one end record fit in the second byte; a doubled record would need
    // twelve and add a third byte.
    cases.push_back({"explicit end is not doubled", Shape().end(), {0x00, 0x00}});
    for (const Case &c : cases)
        EXPECT_EQ(hex(written([&](BitWriter &w) { c.s.write_records(w, 1, false); })), hex(c.bytes)) << c.what;
    // The 4-bit field reaches 15, so an edge value has at most 17 bits, while 131072 needs 19.
    EXPECT_THROW(Shape().line(1 << 17, 0).write_records(*std::make_unique<BitWriter>(), 1, false),
                 std::invalid_argument);
    // A change that sets nothing would be six zero bits, the same as the end record, and a reader
    // would stop there. It is refused instead.
    EXPECT_THROW(Shape().change(StyleChange()).write_records(*std::make_unique<BitWriter>(), 1, false),
                 std::invalid_argument);
}

TEST(SwfWriterShapes, IndexWidthsFollowStylesAndNewStyles) {
    Shape s;
    s.fills = {Fill::solid(Color())};
    // fill0 5 lies beyond the one style: the index width grows to hold it.
    s.change(StyleChange().set_fill0(5).set_line(1));
    std::vector<Fill> three(3, Fill::solid(Color()));
    // New styles restart the index widths, so the records from here on are measured apart from the
    // ones before.
    s.change(StyleChange().set_new_styles(three, {}));
    s.change(StyleChange().set_fill1(3));
    // The last two arguments are the counts of fill and line styles already in force: one and
    // none.
    Bytes b = written([&](BitWriter &w) { s.write_records(w, 2, false, 1, 0); });
    BitReader rd(b);
    EXPECT_EQ(rd.ub(4), 3u);  // NumFillBits for the first segment: index 5
    EXPECT_EQ(rd.ub(4), 1u);  // NumLineBits: index 1
    // The flags run from the top: record type, new styles, line, fill1, fill0, move. The indexes
    // then follow as fill0, fill1, line, so the 5 comes before the 1.
    EXPECT_EQ(rd.ub(6), 0x0Au);  // line and fill0: 0 0 1 0 1 0
    EXPECT_EQ(rd.ub(3), 5u);
    EXPECT_EQ(rd.ub(1), 1u);
    EXPECT_EQ(rd.ub(6), 0x10u);  // new styles only
    // The bits read so far are 4 + 4 + 6 + 3 + 1 + 6 = 24, so the array starts at byte 3 with no
    // padding.
    size_t at = rd.byte();
    EXPECT_EQ(b.at(at), 3);  // the new fill-style array (aligned), three RGB solids
    // Skips the fill count, three solids of four bytes each and the line count, 14 bytes in all,
    // and lands on the new width fields.
    rd = BitReader(b, at + 1 + 3 * 4 + 1);
    EXPECT_EQ(rd.ub(4), 2u);  // NumFillBits after the new styles: 3 styles
    EXPECT_EQ(rd.ub(4), 0u);
    EXPECT_EQ(rd.ub(6), 0x04u);  // fill1
    EXPECT_EQ(rd.ub(2), 3u);
    EXPECT_EQ(rd.ub(6), 0u);  // end record
    // Forced widths for the whole shape and after new styles.
    Shape f;
    f.fill_bits = 4;
    f.line_bits = 2;
    // Forced widths go out as they are, although no styles are in use: 4 and 2 make 0x42.
    EXPECT_BYTES(written([&](BitWriter &w) { f.write_records(w, 1, false); }), {0x42, 0x00});
}

TEST(SwfWriterShapes, MoveToAndRectangle) {
    Shape s;
    // The three last arguments are fill0, fill1 and the line. A fill0 of 0 leaves its flag clear,
    // so just two indexes follow the move.
    s.rectangle(0, 0, 100, 50, 0, 1, 1);
    Bytes b = written([&](BitWriter &w) { s.write_records(w, 1, false, 1, 1); });
    BitReader rd(b);
    EXPECT_EQ(rd.ub(4), 1u);
    EXPECT_EQ(rd.ub(4), 1u);
    EXPECT_EQ(rd.ub(6), 0x0Du);  // line, fill1, move
    EXPECT_EQ(rd.ub(5), 0u);     // move bits for (0, 0)
    EXPECT_EQ(rd.ub(1), 1u);
    EXPECT_EQ(rd.ub(1), 1u);
    int32_t x = 0, y = 0;
    // Follows the pen around the outline by adding up the deltas. The first edge must reach x =
    // 100, the second y = 50, and after the fourth the pen must be back at the start.
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(rd.ub(2), 3u);  // straight edge
        // The stored width is two less than the number of bits in the delta.
        int n = (int)rd.ub(4) + 2;
        ASSERT_EQ(rd.ub(1), 0u);  // horizontal or vertical
        // After the zero for "not general" one more bit picks the axis, 1 for vertical, and a
        // single delta follows.
        if (rd.ub(1)) {
            y += rd.sb(n);
        } else {
            x += rd.sb(n);
        }
        if (i == 0) {
            EXPECT_EQ(x, 100);
        }
        if (i == 1) {
            EXPECT_EQ(y, 50);
        }
    }
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(rd.ub(6), 0u);
}

// ---- Filters and actions --------------------------------------------------------------------------------

TEST(SwfWriterFilters, RecordsAsLaidOut) {
    // The filter id, two 16.16 blur sizes and a byte with the pass count in its upper five bits: 3
    // << 3 is 0x18.
    EXPECT_BYTES(written([](BitWriter &w) { Filter::blur(1.5, 2, 3).write(w); }),
                 {0x01, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x18});
    Bytes ds = written([](BitWriter &w) {
        Filter::drop_shadow(Color(1, 2, 3, 4), 1, 1, 0, 4, 2, 2, true, true).write(w);
    });
    // The parts add up to 1 for the id, 4 for the colour, 4 * 4 for blur x, blur y, angle and
    // distance, 2 for the strength and 1 for the flags. Distance therefore starts at 17.
    ASSERT_EQ(ds.size(), 24u);
    EXPECT_BYTES(slice(ds, 0, 5), {0x00, 1, 2, 3, 4});
    // 0xE2 is 111 for inner, knockout and composite, then 00010 for two passes; the composite bit
    // is set without being passed.
    EXPECT_BYTES(slice(ds, 17, 7), {0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0xE2});  // distance, strength, flags
    Bytes bevel = written([](BitWriter &w) {
        Filter::bevel(Color(1, 1, 1), Color(2, 2, 2), 1, 1, 0, 0, 1, 3, false, true, true).write(w);
    });
    ASSERT_EQ(bevel.size(), 28u);
    // The second colour argument comes out before the first.
    EXPECT_EQ(bevel[1], 2);  // highlight colour first
    EXPECT_EQ(bevel[5], 1);
    EXPECT_EQ(bevel[27], 0x73);  // knockout, composite, on top, 3 passes in 4 bits
    Bytes gg = written([](BitWriter &w) {
        Filter::gradient_glow({Color(1, 1, 1, 1), Color(2, 2, 2, 2)}, {0, 255}, 1, 1, 0, 0, 1).write(w);
    });
    // The id, a count, two RGBA colours, two ratio bytes, four 16.16 values, the strength and the
    // flag byte: 1 + 1 + 8 + 2 + 16 + 2 + 1. The ratios follow as a block after the colours, not
    // one with each.
    ASSERT_EQ(gg.size(), 31u);
    EXPECT_BYTES(slice(gg, 0, 12), {0x04, 0x02, 1, 1, 1, 1, 2, 2, 2, 2, 0x00, 0xFF});
    struct Size {
        Filter f;
        size_t bytes;
    };
    // The sizes follow from the layouts. A 3 x 3 convolution takes 1 for the id, 2 for its
    // dimensions, 8 for divisor and bias, 36 for the matrix, 4 for the colour and 1 for the flags,
    // which is 52; a colour matrix takes 1 + 20 * 4.
    const Size sizes[] = {
        {Filter::glow(Color(), 1, 1, 1), 16},
        {Filter::gradient_bevel({Color()}, {7}, 1, 1, 0, 0, 1), 26},
        {Filter::convolution(3, 3, std::vector<float>(9, 1.0f), 9, 0), 52},
        {Filter::color_matrix(std::vector<float>(20, 0.0f)), 81},
        {Filter::unknown(9, {1, 2, 3}), 4},
    };
    for (const Size &s : sizes) EXPECT_EQ(written([&](BitWriter &w) { s.f.write(w); }).size(), s.bytes) << (int)s.f.id;
    Bytes conv = written([](BitWriter &w) {
        Filter::convolution(1, 1, {2.0f}, 1, 0, Color(5, 6, 7, 8), true, false).write(w);
    });
    EXPECT_BYTES(conv, {0x05, 1, 1, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 5, 6, 7, 8, 0x02});
    // A colour matrix must have its full 20 values, since the record has no count to say
    // otherwise.
    EXPECT_THROW(Filter::color_matrix({1.0f}).write(*std::make_unique<BitWriter>()), std::invalid_argument);
    EXPECT_BYTES(written([](BitWriter &w) { write_filters(w, {}); }), {0x00});
    // The count can be overridden, so this list claims 127 filters with none behind it.
    EXPECT_BYTES(written([](BitWriter &w) { write_filters(w, {}, 127); }), {0x7F});
}

TEST(SwfWriterFilters, ActionRecordsEndWithZero) {
    EXPECT_BYTES(written([](BitWriter &w) { write_actions(w, {}); }), {0x00});
    // Codes from 0x80 up carry a u16 length before their data, while 0x07 stands alone. The
    // closing zero belongs to the list and is written even when the list is empty.
    EXPECT_BYTES(written([](BitWriter &w) { write_actions(w, {{0x07, {}}, {0x83, {1, 2}}}); }),
                 {0x07, 0x83, 0x02, 0x00, 1, 2, 0x00});
    // An action code below 0x80 has no length field, so data given with one could not be found
    // again by a reader.
    EXPECT_THROW(write_actions(*std::make_unique<BitWriter>(), {{0x07, {1}}}), std::invalid_argument);
}

// ---- Tag headers -----------------------------------------------------------------------------------------

TEST(SwfWriterTags, ShortLongForcedAndRawHeaders) {
    // A short header is code << 6 | length, low byte first. ShowFrame has code 1 and no body,
    // which gives 0x0040; code 9 with three bytes gives 0x0243.
    EXPECT_BYTES(end_tag().bytes(), {0x00, 0x00});
    EXPECT_BYTES(show_frame().bytes(), {0x40, 0x00});
    EXPECT_BYTES(set_background_color(Color(255, 0, 0)).bytes(), {0x43, 0x02, 0xFF, 0x00, 0x00});
    EXPECT_BYTES(set_background_color(Color(255, 0, 0)).long_header().bytes(),
                 {0x7F, 0x02, 0x03, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00});
    // Lengths from 63 on take the long form by themselves; 62 still fits the short one.
    Bytes b62 = define_binary_data(1, Bytes(56)).bytes();
    // The body is a 2-byte id, four reserved bytes and the data, so 56 bytes of data make 62. With
    // code 87 that gives 0x15C0 | 0x3E.
    EXPECT_BYTES(slice(b62, 0, 2), {0xFE, 0x15});
    EXPECT_EQ(b62.size(), 64u);
    Bytes b63 = define_binary_data(1, Bytes(57)).bytes();
    // One more byte gives 63, the value that marks the long form, so the real length follows as a
    // u32.
    EXPECT_BYTES(slice(b63, 0, 6), {0xFF, 0x15, 63, 0, 0, 0});
    EXPECT_EQ(b63.size(), 69u);
    // Wrong lengths: the header says one thing, the body is another.
    EXPECT_BYTES(show_frame().with_length(5).bytes(), {0x45, 0x00});
    EXPECT_BYTES(set_background_color(Color(1, 2, 3)).with_length(2).long_header().bytes(),
                 {0x7F, 0x02, 0x02, 0x00, 0x00, 0x00, 1, 2, 3});
    // The stated length chooses the header form, not the one byte that the body really has.
    EXPECT_BYTES(Tag(9, {1}).with_length(100000).bytes(), {0x7F, 0x02, 0xA0, 0x86, 0x01, 0x00, 1});
    // Raw codes up to 10 bits; anything written verbatim.
    EXPECT_BYTES(Tag(1023, {7}).bytes(), {0xC1, 0xFF, 7});
    EXPECT_BYTES(Tag(200, {}).short_header().bytes(), {0x00, 0x32});
    EXPECT_BYTES(Tag::raw({0x3F}).bytes(), {0x3F});
    // The code shares 16 bits with the 6-bit length, which leaves ten: 1023 is the highest.
    EXPECT_THROW(Tag(1024, {}).bytes(), std::invalid_argument);
    // 63 in the short length field would be read as the mark of a long header, so forcing the
    // short form is refused.
    EXPECT_THROW(Tag(1, Bytes(63)).short_header().bytes(), std::invalid_argument);
}

// ---- Tags ----------------------------------------------------------------------------------------------------

TEST(SwfWriterTags, SimpleTagsAsLaidOut) {
    // Gives the flag byte 0x26: 0x20 for stop, 0x04 for loops and 0x02 for the out point. The out
    // point is a u32 and the loop count a u16, written in that order.
    SoundInfo info;
    info.sync_stop = true;
    info.out_point = 100;
    info.loops = 3;
    // Gives 0x19: 0x10 for no-multiple, 0x08 for the envelope and 0x01 for the in point. The
    // envelope is a count byte and then, per point, a u32 position and two u16 levels.
    SoundInfo full;
    full.sync_no_multiple = true;
    full.in_point = 1;
    full.envelope = std::vector<EnvelopePoint>{{44, 1, 2}};
    struct Case {
        const char *what;
        Tag tag;
        Bytes bytes;
    };
    // Each expected value is a whole tag, header included. Some layouts are easy to get wrong: the
    // raw FileAttributes value goes out high byte first, unlike the other multi-byte fields;
    // ImportAssets2 has the bytes 1 and 0 between the URL and the count; and the 64-bit number in
    // ProductInfo has its low half first.
    const Case cases[] = {
        {"RemoveObject", remove_object(5, 7), {0x44, 0x01, 5, 0, 7, 0}},
        {"RemoveObject2", remove_object2(7), {0x02, 0x07, 7, 0}},
        {"FrameLabel", frame_label("a"), {0xC2, 0x0A, 'a', 0}},
        {"FrameLabel anchor", frame_label("a", true), {0xC3, 0x0A, 'a', 0, 1}},
        {"SetTabIndex", set_tab_index(3, 9), {0x84, 0x10, 3, 0, 9, 0}},
        {"FileAttributes AS3", file_attributes(), {0x44, 0x11, 0x08, 0, 0, 0}},
        {"FileAttributes all", file_attributes({true, true, true, true, true}), {0x44, 0x11, 0x79, 0, 0, 0}},
        {"FileAttributes raw", file_attributes_raw(0x12345678), {0x44, 0x11, 0x12, 0x34, 0x56, 0x78}},
        {"ScriptLimits", script_limits(1000, 60), {0x44, 0x10, 0xE8, 0x03, 0x3C, 0x00}},
        {"ExportAssets", export_assets({{1, "A"}}), {0x06, 0x0E, 1, 0, 1, 0, 'A', 0}},
        {"SymbolClass", symbol_class({{0, "Main"}}), {0x09, 0x13, 1, 0, 0, 0, 'M', 'a', 'i', 'n', 0}},
        {"ImportAssets", import_assets("u", {{2, "B"}}), {0x48, 0x0E, 'u', 0, 1, 0, 2, 0, 'B', 0}},
        {"ImportAssets2", import_assets2("u", {{2, "B"}}), {0xCA, 0x11, 'u', 0, 1, 0, 1, 0, 2, 0, 'B', 0}},
        {"DefineSceneAndFrameLabelData", define_scene_and_frame_label_data({{0, "S"}}, {{200, "L"}}),
         {0x89, 0x15, 1, 0, 'S', 0, 1, 0xC8, 0x01, 'L', 0}},
        {"DoABC", do_abc({0xAA, 0xBB}), {0x02, 0x12, 0xAA, 0xBB}},
        {"DoABC2", do_abc2(1, "n", {0xAA}), {0x87, 0x14, 1, 0, 0, 0, 'n', 0, 0xAA}},
        {"DefineBinaryData", define_binary_data(9, {1, 2}), {0xC8, 0x15, 9, 0, 0, 0, 0, 0, 1, 2}},
        {"StartSound", start_sound(4), {0xC3, 0x03, 4, 0, 0}},
        {"StartSound info", start_sound(4, info), {0xC9, 0x03, 4, 0, 0x26, 100, 0, 0, 0, 3, 0}},
        {"StartSound2 envelope", start_sound2("S", full),
         {0x50, 0x16, 'S', 0, 0x19, 1, 0, 0, 0, 1, 44, 0, 0, 0, 1, 0, 2, 0}},
        {"Metadata", metadata("x"), {0x42, 0x13, 'x', 0}},
        {"DefineScalingGrid", define_scaling_grid(3, Rect()), {0x83, 0x13, 3, 0, 0}},
        {"DefineButtonCxform", define_button_cxform(2, ColorTransform()), {0xC3, 0x05, 2, 0, 0}},
        {"EnableDebugger", enable_debugger("p"), {0x82, 0x0E, 'p', 0}},
        {"EnableDebugger2", enable_debugger2(""), {0x03, 0x10, 0, 0, 0}},
        {"Protect", protect(), {0x00, 0x06}},
        {"DefineFontName", define_font_name(1, "F", "C"), {0x06, 0x16, 1, 0, 'F', 0, 'C', 0}},
        {"DefineFont4", define_font4(1, "F", {9}, true, false), {0xC6, 0x16, 1, 0, 0x06, 'F', 0, 9}},
        {"CSMTextSettings", csm_text_settings(1, 1, 2, 0, 0), {0x8C, 0x12, 1, 0, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"JPEGTables", jpeg_tables({0xFF, 0xD8}), {0x02, 0x02, 0xFF, 0xD8}},
        {"DefineBits", define_bits(3, {0xFF}), {0x83, 0x01, 3, 0, 0xFF}},
        {"DefineBitsJPEG2", define_bits_jpeg2(3, {0xFF}), {0x43, 0x05, 3, 0, 0xFF}},
        {"DefineBitsJPEG3 zlib", define_bits_jpeg3_zlib(3, {0xFF, 0xD9}, {0x78}),
         {0xC9, 0x08, 3, 0, 2, 0, 0, 0, 0xFF, 0xD9, 0x78}},
        {"DoAction", do_action({{0x07, {}}}), {0x02, 0x03, 0x07, 0}},
        {"DoInitAction", do_init_action(5, {}), {0xC3, 0x0E, 5, 0, 0}},
        {"SoundStreamHead", sound_stream_head(1, 3, true, true, 3, 3, true, false, 100),
         {0x84, 0x04, 0x0F, 0x3E, 100, 0}},
        {"SoundStreamHead2 MP3", sound_stream_head(2, 3, true, true, 2, 3, true, false, 100, -5),
         {0x46, 0x0B, 0x0F, 0x2E, 100, 0, 0xFB, 0xFF}},
        {"SoundStreamBlock", sound_stream_block({1}), {0xC1, 0x04, 1}},
        {"DefineVideoStream", define_video_stream(1, 2, 3, 4, 1, true, 2),
         {0x0A, 0x0F, 1, 0, 2, 0, 3, 0, 4, 0, 0x03, 2}},
        {"VideoFrame", video_frame(1, 2, {9}), {0x45, 0x0F, 1, 0, 2, 0, 9}},
        {"DebugID", debug_id({}), {0xD0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ProductInfo", product_info(3, 0, 10, 1, 0x0000000200000001ull, 5),
         {0x5A, 0x0A, 3, 0, 0, 0, 0, 0, 0, 0, 10, 1, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(hex(c.tag.bytes()), hex(c.bytes)) << c.what;
    // An ABC header, minor version 16 and major version 46, followed by twelve zero counts.
    EXPECT_BYTES(placeholder_abc(), {0x10, 0x00, 0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(SwfWriterTags, BitmapTagsCarryTheirPixelsAsLaidOut) {
    // DefineBitsJPEG3: the offset counts the JPEG bytes; the alpha plane follows compressed.
    Tag j3 = define_bits_jpeg3(4, {1, 2, 3}, {9, 8, 7, 6});
    EXPECT_BYTES(slice(j3.body, 0, 9), {4, 0, 3, 0, 0, 0, 1, 2, 3});
    // Compressed parts are inflated before they are compared, because the exact zlib output may
    // differ between library builds and levels.
    EXPECT_BYTES(zlib_inflate(tail(j3.body, 9)), {9, 8, 7, 6});
    Tag j4 = define_bits_jpeg4(4, 0x0100, {1}, {5});
    EXPECT_EQ(j4.code, tagcode::DefineBitsJPEG4);
    // The extra u16 sits after the offset and is not counted in it: the offset is 1, for the
    // single JPEG byte.
    EXPECT_BYTES(slice(j4.body, 0, 9), {4, 0, 1, 0, 0, 0, 0x00, 0x01, 1});
    EXPECT_BYTES(zlib_inflate(tail(j4.body, 9)), {5});

    // Colour-mapped, width 5: rows padded to 8 bytes; the table size byte precedes the zlib data.
    std::vector<uint8_t> idx = {0, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    DefineBitsLossless cm = DefineBitsLossless::colormapped(1, 2, 5, 2, {Color(1, 2, 3), Color(4, 5, 6)}, idx);
    Tag t = cm.tag();
    EXPECT_EQ(t.code, tagcode::DefineBitsLossless);
    // The last of these bytes is the colour table size less one, so two colours are stored as 1.
    EXPECT_BYTES(slice(t.body, 0, 8), {2, 0, 3, 5, 0, 2, 0, 1});
    // The table comes first, as RGB, and the index rows after it in the same stream. Rows are
    // filled to a multiple of four, so five indexes gain three zeros.
    EXPECT_BYTES(zlib_inflate(tail(t.body, 8)),
                 {1, 2, 3, 4, 5, 6, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0});
    // In the second version the table entries are RGBA; a row of one index is filled to four
    // bytes.
    DefineBitsLossless cm2 = DefineBitsLossless::colormapped(2, 2, 1, 1, {Color(1, 2, 3, 4)}, {0});
    EXPECT_EQ(cm2.tag().code, tagcode::DefineBitsLossless2);
    EXPECT_BYTES(zlib_inflate(cm2.zlib_data), {1, 2, 3, 4, 0, 0, 0, 0});
    // 15-bit, width 5: 10 bytes a row, padded to 12; big-endian pixels.
    std::vector<uint16_t> px15(10, 0x7C1F);
    DefineBitsLossless r15 = DefineBitsLossless::rgb15(1, 3, 5, 2, px15);
    Tag t15 = r15.tag();
    // Without a colour table there is no table size byte, so the compressed data starts at 7 and
    // not at 8.
    EXPECT_BYTES(slice(t15.body, 0, 7), {3, 0, 4, 5, 0, 2, 0});
    Bytes rows = zlib_inflate(tail(t15.body, 7));
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_BYTES(slice(rows, 0, 2), {0x7C, 0x1F});
    EXPECT_BYTES(slice(rows, 10, 2), {0, 0});
    // 32-bit: A, R, G, B per pixel, no padding.
    DefineBitsLossless a = DefineBitsLossless::argb(2, 5, 1, 2, {0x80FF0000, 0x01020304});
    EXPECT_BYTES(zlib_inflate(a.zlib_data), {0x80, 0xFF, 0, 0, 1, 2, 3, 4});
    EXPECT_BYTES(slice(a.tag().body, 0, 7), {5, 0, 5, 1, 0, 2, 0});
    // One pixel is given for a 2 x 2 image; the pixel count must match the stated size.
    EXPECT_THROW(DefineBitsLossless::argb(2, 5, 2, 2, {1}), std::invalid_argument);
}

TEST(SwfWriterTags, PlaceObjectsFlagsAndFieldOrder) {
    PlaceObject p1{3, 2, Matrix::translate(20, -20), ColorTransform::offset(1, 1, 1)};
    Tag t1 = p1.tag();
    EXPECT_EQ(t1.code, tagcode::PlaceObject);
    EXPECT_BYTES(slice(t1.body, 0, 7), {3, 0, 2, 0, 0x0C, 0xA5, 0x80});
    EXPECT_EQ(t1.body.size(), 7u + 2);  // a CXFORM without alpha: 6 + 3 * 2 bits

    PlaceObject2 p2;
    p2.depth = 1;
    p2.id = 1;
    p2.matrix = Matrix::translate(20, -20);
    // 0x06 is 0x02 for the id and 0x04 for the matrix. The depth comes before the id here, the
    // reverse of the first PlaceObject.
    EXPECT_BYTES(p2.tag().bytes(), {0x88, 0x06, 0x06, 1, 0, 1, 0, 0x0C, 0xA5, 0x80});
    PlaceObject2 mv;
    mv.move = true;
    mv.depth = 1;
    mv.ratio = 5;
    mv.name = "n";
    mv.clip_depth = 3;
    // 0x71 adds up move 0x01, ratio 0x10, name 0x20 and clip depth 0x40. The optional fields
    // follow in a fixed order, whatever the order in which they were set.
    EXPECT_BYTES(mv.tag().body, {0x71, 1, 0, 5, 0, 'n', 0, 3, 0});
    // A raw value takes the place of the flag byte worked out from the fields.
    mv.raw_flags = 0x01;
    EXPECT_EQ(mv.tag().body[0], 0x01);
    PlaceObject2 cx;
    // Even a transform that changes nothing counts as present once it is set; the depth of 1 is
    // the default.
    cx.cxform = ColorTransform();
    EXPECT_BYTES(cx.tag().body, {0x08, 1, 0, 0x00});

    // Clip actions: u16 event flags before version 6, u32 from 6; a key code with the key-press event.
    ClipActions ca;
    // The union of the events of all records, which the tag states once before the first record.
    ca.all_events = 0x20001;
    ca.records = {{0x20000, 65, {}}, {0x1, 0, {{0x07, {}}}}};
    PlaceObject2 withca;
    withca.clip_actions = ca;
    // After the flags and depth come a reserved u16, the union and the records, then a zero u32 as
    // the end mark. The first record's size of 2 covers the key code 65 and the zero that ends its
    // empty action list; the second's covers 0x07 and its zero.
    EXPECT_BYTES(withca.tag().body, {0x80, 1, 0, 0, 0, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 2, 0, 0, 0,
                                     65, 0, 0x01, 0, 0, 0, 2, 0, 0, 0, 0x07, 0, 0, 0, 0, 0});
    withca.clip_actions->swf_version = 5;
    withca.clip_actions->records = {{0x1, 0, {}}};
    // With 16-bit event fields just the low half of 0x20001 remains, 0x0001, and the end mark
    // shrinks to two bytes. The record size stays a u32.
    EXPECT_BYTES(withca.tag().body, {0x80, 1, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 1, 0, 0, 0, 0, 0, 0});

    PlaceObject3 p3;
    p3.depth = 2;
    p3.class_name = "C";
    p3.id = 4;
    // A list that is set but empty differs from one never set: the flag goes up and a count of 0
    // is written. The same holds for visible = 0 below.
    p3.filters = std::vector<Filter>{};
    p3.blend_mode = blend::Multiply;
    p3.bitmap_cache = 1;
    p3.visible = 0;
    p3.background = Color(1, 2, 3, 4);
    Tag t3 = p3.tag();
    EXPECT_EQ(t3.code, tagcode::PlaceObject3);
    // The second flag byte 0x6F combines background 0x40, visible 0x20, class name 0x08, cache
    // 0x04, blend mode 0x02 and filters 0x01. The class name is written before the id.
    EXPECT_BYTES(t3.body, {0x02, 0x6F, 2, 0, 'C', 0, 4, 0, 0, 3, 1, 0, 1, 2, 3, 4});
    PlaceObject3 img;
    img.has_image = true;
    img.raw_flags1 = 0xFF;
    // The raw value changes only the first flag byte; no fields are added for the bits it claims.
    // The second byte still comes from has_image.
    EXPECT_BYTES(img.tag().body, {0xFF, 0x10, 1, 0});
    PlaceObject3 flt;
    flt.filters = std::vector<Filter>{Filter::blur(1, 1)};
    flt.cxform = ColorTransform::multiply(1, 1, 1, 1);
    Tag tf = flt.tag();
    EXPECT_EQ(tf.body[0], 0x08);
    EXPECT_EQ(tf.body[1], 0x01);
    EXPECT_EQ(tf.body.size(), 4u + 6 + 1 + 10);  // flags, depth, CXFORM (6 + 4 * 10 bits), count, blur
}

TEST(SwfWriterTags, MorphShapeOffsetPointsAtTheEndEdges) {
    for (int version : {1, 2}) {
        DefineMorphShape m;
        m.version = version;
        m.id = 7;
        m.fills = {Fill::morph_solid(Color(1, 2, 3), Color(4, 5, 6))};
        m.lines = {Stroke::morph(20, 40, Color(), Color())};
        m.start_edges.change(StyleChange().move_to(10, 10).set_fill0(1).set_line(1)).line(100, 0).line(0, 100);
        // The end edges carry no style indexes; the styles are given once, in the morph arrays,
        // with start and end values side by side.
        m.end_edges.move_to(20, 20).line(200, 0).curve(5, 5, 5, 5);
        Tag t = m.tag();
        EXPECT_EQ(t.code, version == 1 ? tagcode::DefineMorphShape : tagcode::DefineMorphShape2);
        size_t at = 2 + 1 + 1 + (version == 2 ? 3 : 0);  // id, two empty RECTs (and two more and the flags)
        BitReader rd(t.body, at);
        // The offset counts from just behind its own four bytes, so the end edges start at at + 4
        // + offset.
        uint32_t offset = rd.u32();
        Bytes end = written([&](BitWriter &w) { m.end_edges.write_records(w, version == 1 ? 3 : 4, true); });
        // Offset and end edges together must reach the last byte of the body, which rules out both
        // a gap and leftover data.
        ASSERT_EQ(at + 4 + offset + end.size(), t.body.size()) << version;
        EXPECT_EQ(hex(tail(t.body, at + 4 + offset)), hex(end)) << version;
        // The start edges count the morph styles: one fill and one line need one bit each.
        Bytes styles = written([&](BitWriter &w) {
            write_fill_styles(w, m.fills, version == 1 ? 3 : 4, true);
            write_line_styles(w, m.lines, version == 1 ? 3 : 4, true);
        });
        EXPECT_EQ(hex(slice(t.body, at + 4, styles.size())), hex(styles)) << version;
        EXPECT_EQ(t.body[at + 4 + styles.size()], 0x11) << version;
        // A fixed offset is written as given, even when it does not match the layout.
        m.offset = 1;
        EXPECT_EQ(BitReader(m.tag().body, at).u32(), 1u);
    }
}

TEST(SwfWriterTags, DefineShapeVersionsAndShape4Header) {
    Shape s;
    s.fills = {Fill::solid(Color(1, 2, 3, 4))};
    const uint16_t codes[] = {tagcode::DefineShape, tagcode::DefineShape2, tagcode::DefineShape3,
                              tagcode::DefineShape4};
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    for (int v = 1; v <= 4; v++) EXPECT_EQ((DefineShape{v, 1, Rect(), s}.tag().code), codes[v - 1]);
    EXPECT_BYTES((DefineShape{1, 1, Rect(), s}.tag().body), {1, 0, 0, 1, 0, 1, 2, 3, 0, 0x10, 0});
    EXPECT_BYTES((DefineShape{3, 1, Rect(), s}.tag().body), {1, 0, 0, 1, 0, 1, 2, 3, 4, 0, 0x10, 0});
    DefineShape d4{4, 1, Rect(), s};
    // A corner at 1 needs two bits, so the second rectangle is 00010 00 01 00 01, the bytes 0x10
    // 0x88.
    d4.edge_bounds = Rect::twips(0, 0, 1, 1);
    d4.uses_fill_winding_rule = true;
    d4.uses_scaling_strokes = true;
    // 0x05 is 0x04 for the winding rule and 0x01 for scaling strokes. The edge bounds and this
    // byte stand between the shape bounds and the styles.
    EXPECT_BYTES(d4.tag().body, {1, 0, 0, 0x10, 0x88, 0x05, 1, 0, 1, 2, 3, 4, 0, 0x10, 0});
    EXPECT_THROW((DefineShape{5, 1, Rect(), s}.tag()), std::invalid_argument);
}

TEST(SwfWriterTags, SpriteCountsFramesAndEnds) {
    DefineSprite sp(9);
    sp.add(show_frame()).add(remove_object2(1)).add(show_frame());
    // The frame count is taken from the ShowFrame tags, two here, and an End tag is added at the
    // close.
    EXPECT_BYTES(sp.tag().bytes(), {0xCE, 0x09, 9, 0, 2, 0, 0x40, 0, 0x02, 0x07, 1, 0, 0x40, 0, 0, 0});
    sp.frame_count = 7;
    sp.auto_end = false;
    EXPECT_BYTES(sp.tag().body, {9, 0, 7, 0, 0x40, 0, 0x02, 0x07, 1, 0, 0x40, 0});
    DefineSprite ended(1);
    // An explicit End at the end of the list suppresses the automatic one, so the body has a
    // single pair of zeros after the count.
    ended.add(end_tag());
    EXPECT_BYTES(ended.tag().body, {1, 0, 0, 0, 0, 0});
}

TEST(SwfWriterTags, FontsOffsetsCodesAndLayout) {
    Shape g0;
    g0.change(StyleChange().move_to(0, 0).set_fill1(1)).line(100, 0).line(0, 100).line(-100, -100);
    Shape g1;
    g1.change(StyleChange().set_fill1(1)).line(50, 0);
    Bytes s0 = written([&](BitWriter &w) { g0.write_records(w, 1, false); });
    Bytes s1 = written([&](BitWriter &w) { g1.write_records(w, 1, false); });
    // No style counts were passed, so the width comes from the index 1 that the glyph itself uses.
    EXPECT_EQ(s0[0], 0x10);  // one fill bit, no line bits

    DefineFont f1{1, {g0, g1}};
    Tag t1 = f1.tag();
    EXPECT_EQ(t1.code, tagcode::DefineFont);
    BitReader r1(t1.body, 2);
    // Offsets count from the start of the offset table, which follows the 2-byte id. Two u16
    // entries put the first glyph at 4.
    EXPECT_EQ(r1.u16(), 4u);
    EXPECT_EQ(r1.u16(), 4u + s0.size());
    EXPECT_EQ(hex(tail(t1.body, 6)), hex(concat({s0, s1})));

    DefineFont2 f2;
    f2.id = 2;
    f2.name = "Ab";
    f2.bold = true;
    f2.glyphs = {g0, g1};
    f2.codes = {'A', 'b'};
    Tag t2 = f2.tag();
    EXPECT_EQ(t2.code, tagcode::DefineFont2);
    // 0x05 is bold 0x01 and wide codes 0x04. The name has a length byte and no terminator, then
    // the glyph count; the offset table starts at byte 9.
    EXPECT_BYTES(slice(t2.body, 0, 9), {2, 0, 0x05, 0, 2, 'A', 'b', 2, 0});
    BitReader r2(t2.body, 9);
    uint32_t o0 = r2.u16(), o1 = r2.u16(), code_offset = r2.u16();
    // The code table offset is part of the table, so three u16 entries precede the first glyph.
    EXPECT_EQ(o0, 6u);
    EXPECT_EQ(o1, 6u + s0.size());
    EXPECT_EQ(code_offset, 6u + s0.size() + s1.size());
    EXPECT_EQ(hex(slice(t2.body, 9 + o1, s1.size())), hex(s1));
    EXPECT_BYTES(tail(t2.body, 9 + code_offset), {'A', 0, 'b', 0});

    // Glyphs written in another order keep offsets that find each outline; wide offsets and narrow codes.
    f2.write_order = std::vector<size_t>{1, 0};
    f2.wide_offsets = true;
    f2.wide_codes = false;
    f2.version = 3;
    Tag t3 = f2.tag();
    EXPECT_EQ(t3.code, tagcode::DefineFont3);
    EXPECT_EQ(t3.body[2], 0x09);  // wide offsets and bold
    BitReader r3(t3.body, 9);
    o0 = r3.u32();
    o1 = r3.u32();
    code_offset = r3.u32();
    // Three wide entries of four bytes each put the first outline at 12.
    EXPECT_EQ(o1, 12u);
    EXPECT_EQ(o0, 12u + s1.size());
    EXPECT_EQ(hex(slice(t3.body, 9 + o0, s0.size())), hex(s0));
    EXPECT_BYTES(tail(t3.body, 9 + code_offset), {'A', 'b'});
    // The order must name each glyph once; here glyph 0 would have no outline to point to.
    f2.write_order = std::vector<size_t>{1, 1};
    EXPECT_THROW(f2.tag(), std::invalid_argument);

    // No glyphs: no code-table offset unless asked for.
    DefineFont2 empty;
    empty.name = "E";
    EXPECT_BYTES(empty.tag().body, {0, 0, 0x04, 0, 1, 'E', 0, 0});
    // The forced field holds 2, its own size, since an empty code table would start right behind
    // it.
    empty.code_table_offset_when_empty = true;
    EXPECT_BYTES(empty.tag().body, {0, 0, 0x04, 0, 1, 'E', 0, 0, 2, 0});

    // Layout: ascent, descent, leading, advances, bounds, kerning.
    DefineFont2 lay;
    lay.glyphs = {g1};
    lay.codes = {'x'};
    FontLayout layout;
    layout.ascent = 800;
    layout.descent = 200;
    layout.leading = -5;
    layout.advances = {512};
    layout.bounds = {Rect()};
    layout.kerning = {{'x', 'x', -10}};
    lay.layout = layout;
    Tag tl = lay.tag();
    EXPECT_EQ(tl.body[2] & 0x80, 0x80);
    // The 19 bytes are one wide code, three 16-bit metrics, one advance, a one-byte empty RECT,
    // the kerning count and one kerning entry of two codes and a signed adjustment.
    EXPECT_BYTES(tail(tl.body, tl.body.size() - 19),
                 {'x', 0, 0x20, 0x03, 0xC8, 0x00, 0xFB, 0xFF, 0x00, 0x02, 0x00, 1, 0, 'x', 0, 'x', 0, 0xF6, 0xFF});
    // One glyph without a code is refused: the code table is read in step with the glyphs.
    lay.codes.clear();
    EXPECT_THROW(lay.tag(), std::invalid_argument);

    DefineFontInfo info{1, 1, "A", false, false, true, false, true, true, 0, {65}};
    EXPECT_BYTES(info.tag().bytes(), {0x47, 0x03, 1, 0, 1, 'A', 0x0B, 65, 0});
    info.version = 2;
    info.language = 3;
    // The second version differs by its code and by a language byte between the flags and the
    // codes.
    EXPECT_BYTES(info.tag().bytes(), {0x88, 0x0F, 1, 0, 1, 'A', 0x0B, 3, 65, 0});

    DefineFontAlignZones z;
    z.font_id = 1;
    z.csm_table_hint = 1;
    ZoneRecord zr;
    zr.zones = {{0.5, 1.0}, {0, -2}};
    zr.mask_x = false;
    z.zones = {zr};
    // The hint 1 sits in the top two bits, 0x40. Zone values are half-precision floats: 0.5 is
    // 0x3800 and -2 is 0xC000. The mask is 0x02 because the x bit was cleared.
    EXPECT_BYTES(z.tag().bytes(), {0x4D, 0x12, 1, 0, 0x40, 2, 0x00, 0x38, 0x00, 0x3C, 0, 0, 0x00, 0xC0, 0x02});
}

TEST(SwfWriterTags, TextsAsLaidOut) {
    DefineText t;
    t.id = 1;
    TextRun r;
    r.font_id = 1;
    r.height = 240;
    r.color = Color(255, 0, 0, 128);
    r.x = 10;
    // One pair of widths serves all glyphs of the tag: index 2 needs two unsigned bits, and 20 and
    // -20 six signed ones. The two entries pack to 01 010100 and 10 101100, or 0x54 0xAC.
    r.glyphs = {{1, 20}, {2, -20}};
    t.records = {r};
    // The run flags 0x8D are 0x80 for a style record, 0x08 for the font, 0x04 for the colour and
    // 0x01 for x. The height comes after the offset, not beside the font id.
    EXPECT_BYTES(t.tag().bytes(), {0xD4, 0x02, 1, 0, 0x00, 0x00, 2, 6, 0x8D, 1, 0, 0xFF, 0, 0, 10, 0, 0xF0, 0, 2,
                                   0x54, 0xAC, 0});
    t.version = 2;
    Bytes b2 = t.tag().body;
    EXPECT_EQ(t.tag().code, tagcode::DefineText2);
    EXPECT_BYTES(slice(b2, 9, 6), {0xFF, 0, 0, 0x80, 10, 0});  // RGBA
    // A record without a font carries no height; y offset flag 2; forced widths.
    TextRun plain;
    plain.y = -3;
    plain.glyphs = {{0, 0}};
    DefineText t2;
    t2.records = {plain};
    t2.glyph_bits = 3;
    t2.advance_bits = 4;
    // Three and four forced bits make seven, so the single glyph takes one padded byte before the
    // closing zero.
    EXPECT_BYTES(t2.tag().body, {0, 0, 0, 0, 3, 4, 0x82, 0xFD, 0xFF, 1, 0x00, 0});

    DefineEditText e;
    e.id = 2;
    e.font_id = 1;
    e.color = Color(0, 0, 0, 255);
    e.initial_text = "hi";
    // The flag 0x85 stands for text, colour and font. The variable name is always part of the
    // body, here as the lone zero before the text.
    EXPECT_BYTES(e.tag().bytes(), {0x51, 0x09, 2, 0, 0x00, 0x85, 0x00, 1, 0, 0xF0, 0, 0, 0, 0, 0xFF, 0, 'h', 'i', 0});
    DefineEditText cls;
    // A font class takes the place of a font id and moves the flag to 0x80 in the second byte.
    // Without a colour or text their fields are left out, so the length limit follows the height
    // directly.
    cls.font_class = "F";
    cls.height = 200;
    cls.max_length = 9;
    cls.layout = EditTextLayout{2, 1, 2, 3, -1};
    cls.word_wrap = cls.multiline = cls.password = cls.read_only = true;
    cls.auto_size = cls.no_select = cls.border = cls.was_static = cls.html = cls.use_outlines = true;
    cls.variable_name = "v";
    EXPECT_BYTES(cls.tag().body,
                 {0, 0, 0x00, 0x7A, 0xFF, 'F', 0, 200, 0, 9, 0, 2, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF, 'v', 0});
}

TEST(SwfWriterTags, ButtonsAndSounds) {
    ButtonEntry rec;
    rec.id = 1;
    rec.depth = 1;
    DefineButton b1{3, {rec}, {}};
    // An entry's states default to all four, 0x0F. The three last zeros are the empty matrix, the
    // end of the entries and the end of the actions.
    EXPECT_BYTES(b1.tag().bytes(), {0xCA, 0x01, 3, 0, 0x0F, 1, 0, 1, 0, 0x00, 0x00, 0x00});
    DefineButton2 b2;
    b2.id = 3;
    b2.records = {rec};
    // The action offset stays 0 while there are no conditions. Entries in this version also have a
    // colour transform, hence one more zero.
    EXPECT_BYTES(b2.tag().body, {3, 0, 0, 0, 0, 0x0F, 1, 0, 1, 0, 0x00, 0x00, 0x00});
    b2.track_as_menu = true;
    b2.conditions = {{0x08, 0, false, {}}};
    // The offset counts from its own position at byte 3: two bytes for itself, eight for the entry
    // and 1 for the end mark would be 11, but the entry with its transform takes seven plus that
    // one transform byte less the end mark, so the first condition starts at byte 13.
    EXPECT_BYTES(b2.tag().body, {3, 0, 1, 10, 0, 0x0F, 1, 0, 1, 0, 0x00, 0x00, 0x00, 0, 0, 0x08, 0x00, 0x00});
    b2.conditions = {{0x01, 13, true, {{0x07, {}}}}, {0x80, 0, false, {}}};
    // The first condition states its full size, 6: two bytes of size, two of flags and two of
    // actions. A size of 0 marks the last one. The key code shares a byte with the flag: 13 << 1 |
    // 1 is 0x1B.
    EXPECT_BYTES(tail(b2.tag().body, 13), {6, 0, 0x01, 0x1B, 0x07, 0x00, 0, 0, 0x80, 0x00, 0x00});
    b2.action_offset = 99;
    EXPECT_EQ(b2.tag().body[3], 99);
    // Filters and blend mode set their Has bits and follow the colour transform.
    ButtonEntry fancy = rec;
    fancy.states = button_state::HitTest;
    fancy.filters = std::vector<Filter>{};
    fancy.blend_mode = blend::Screen;
    // 0x38 is hit test 0x08, filters 0x10 and blend mode 0x20; the empty filter list still writes
    // its count before the blend mode 4.
    EXPECT_BYTES(written([&](BitWriter &w) { fancy.write(w, 2); }), {0x38, 1, 0, 1, 0, 0x00, 0x00, 0x00, 4});

    DefineButtonSound bs;
    bs.button_id = 3;
    // There are four fixed slots. A slot with a sound id of 0 writes the id alone, while the 5 is
    // followed by its sound info, here an empty flag byte.
    bs.sounds = {{0, 5, 0, 0}};
    EXPECT_BYTES(bs.tag().body, {3, 0, 0, 0, 5, 0, 0x00, 0, 0, 0, 0});

    DefineSound s{1, 3, 3, true, false, 2, {1, 2, 3, 4}};
    // 0x3E packs format 3 in the top four bits, rate 3 in the next two, then 1 for 16-bit samples
    // and 0 for mono.
    EXPECT_BYTES(s.tag().bytes(), {0x8B, 0x03, 1, 0, 0x3E, 2, 0, 0, 0, 1, 2, 3, 4});
    DefineSound adpcm{2, 1, 0, false, true, 10, {}};
    EXPECT_BYTES(adpcm.tag().body, {2, 0, 0x11, 10, 0, 0, 0});
}

// ---- Movies ---------------------------------------------------------------------------------------------------

TEST(SwfWriterMovie, HeaderAndBodyBitExact) {
    Movie m;
    m.stage(550, 400).rate(24);
    m.add(show_frame());
    EXPECT_BYTES(m.bytes(), {'F', 'W', 'S', 10, 25, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00,
                             0x00, 0x18, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00});
    EXPECT_BYTES(m.body(), {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01, 0x00, 0x40, 0x00,
                            0x00, 0x00});
    // Overrides: frame count, file length, rate, version, signature, no End.
    m.frame_count = 9;
    m.file_length = 1;
    m.auto_end = false;
    m.version = 3;
    m.signature = "XYZ";
    m.frame = Rect();
    m.rate(12.5);
    // The rate 12.5 is 0x0C80 in 8.8. The given length of 1 and count of 9 are written unchecked
    // against the real content.
    EXPECT_BYTES(m.bytes(), {'X', 'Y', 'Z', 3, 1, 0, 0, 0, 0x00, 0x80, 0x0C, 9, 0, 0x40, 0x00});
    // Only the root's ShowFrame tags count; a sprite's do not.
    Movie n;
    DefineSprite sp(1);
    sp.add(show_frame()).add(show_frame());
    n.add(sp).add(show_frame()).add(end_tag());
    Bytes body = n.body();
    // Finds the frame count behind the stage RECT, whose 5 + 4 * n bits are rounded up to whole
    // bytes, and the 2-byte frame rate.
    BitReader rd(body, (5 + 4 * (size_t)n.frame.bits() + 7) / 8 + 2);
    EXPECT_EQ(rd.u16(), 1u);
    EXPECT_BYTES(tail(body, body.size() - 4), {0x40, 0, 0, 0});  // End not doubled
    EXPECT_EQ(n.bytes().size(), 8 + body.size());
}

TEST(SwfWriterMovie, CompressedMovieInflatesToThePlainOne) {
    Movie m;
    m.add(set_background_color(Color(10, 20, 30)));
    Shape s;
    s.fills = {Fill::solid(Color(1, 2, 3))};
    s.rectangle(0, 0, 2000, 2000, 1);
    m.add(DefineShape{1, 1, Rect::twips(0, 0, 2000, 2000), s});
    for (int i = 0; i < 50; i++) {
        PlaceObject2 p;
        p.depth = 1;
        // The first pass places the shape by its id; later ones move what is already at depth 1.
        // Fifty nearly equal frames give the compressor enough repetition to make the file
        // smaller.
        p.move = i > 0;
        if (i == 0) p.id = 1;
        p.matrix = Matrix::translate(i * 20, 0);
        m.add(p).add(show_frame());
    }
    Bytes plain = m.bytes();
    m.compressed();
    Bytes packed = m.bytes();
    EXPECT_EQ(packed[0], 'C');
    // The length field states the uncompressed size in both forms, so the first eight bytes differ
    // in the signature alone.
    EXPECT_BYTES(slice(packed, 1, 7), Bytes(plain.begin() + 1, plain.begin() + 8));  // same length field
    EXPECT_LT(packed.size(), plain.size());
    EXPECT_EQ(hex(zlib_inflate(tail(packed, 8))), hex(tail(plain, 8)));
    EXPECT_EQ(hex(decompress_file(packed)), hex(plain));
    EXPECT_EQ(hex(decompress_file(compress_file(plain))), hex(plain));
    EXPECT_EQ(compress_file(plain)[0], 'C');
    m.compressed(false);
    EXPECT_EQ(hex(m.bytes()), hex(plain));
    // Any level gives the same plain body; a damaged or cut stream is refused by the inflater helper.
    m.compressed();
    // Level 0 stores the data without shrinking it, but still inside a zlib stream that must be
    // unpacked the same way.
    m.compression_level = 0;
    EXPECT_EQ(hex(decompress_file(m.bytes())), hex(plain));
    Bytes damaged = packed;
    // Bytes 10 and 11 come after the 8-byte file header and the 2-byte zlib header, so the damage
    // hits the deflate data itself.
    damaged[10] ^= 0xFF;
    damaged[11] ^= 0xFF;
    EXPECT_THROW(decompress_file(damaged), std::invalid_argument);
    EXPECT_THROW(zlib_inflate(cut(tail(packed, 8), 10)), std::invalid_argument);
}

TEST(SwfWriterMovie, CutsAtAnyByte) {
    Movie m;
    m.add(frame_label("one")).add(show_frame());
    Bytes file = m.bytes();
    // Runs two past the end on purpose: a cut longer than the file must return the whole file and
    // add nothing.
    for (size_t n = 0; n <= file.size() + 2; n++) {
        Bytes c = cut(file, n);
        ASSERT_EQ(c.size(), std::min(n, file.size()));
        EXPECT_TRUE(std::equal(c.begin(), c.end(), file.begin())) << n;
    }
    EXPECT_BYTES(concat({{1}, {}, {2, 3}}), {1, 2, 3});
    EXPECT_BYTES(cstring("ok"), {'o', 'k', 0});
}

TEST(SwfWriterMovie, TheHeaderExampleWorks) {
    Movie movie;
    movie.add(set_background_color({255, 255, 255}));
    Shape square;
    square.fills = {Fill::solid({255, 0, 0})};
    square.change(StyleChange().move_to(0, 0).set_fill0(1)).line(2000, 0).line(0, 2000).line(-2000, 0).line(0, -2000);
    movie.add(DefineShape{1, 1, Rect::twips(0, 0, 2000, 2000), square});
    PlaceObject2 place;
    place.depth = 1;
    place.id = 1;
    place.matrix = Matrix::translate(twips(40), twips(40));
    // The plain bytes must be taken first, because compressed() on the next line changes the movie
    // itself.
    Bytes file = movie.add(place).add(show_frame()).bytes();
    Bytes packed = movie.compressed().bytes();
    Bytes cut_file = cut(file, 20);
    EXPECT_BYTES(slice(file, 0, 4), {'F', 'W', 'S', 10});
    EXPECT_EQ(BitReader(file, 4).u32(), file.size());
    // Skips the 8-byte file header, eight bytes of the default stage RECT and two of frame rate.
    EXPECT_EQ(BitReader(file, 8 + 8 + 2).u16(), 1u);  // frame count
    EXPECT_BYTES(tail(file, file.size() - 4), {0x40, 0x00, 0x00, 0x00});
    EXPECT_EQ(hex(decompress_file(packed)), hex(file));
    EXPECT_EQ(cut_file.size(), 20u);
    DefineSprite sprite(2);
    EXPECT_EQ(sprite.add(show_frame()).add(show_frame()).show_frames(), 2u);
}
