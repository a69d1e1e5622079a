// The SWF stream and record readers: bit fields, EncodedU32, RECT, MATRIX and CXFORM tables, strings at
// the stack and size limits, reads past the end and at the limit, compressed bodies, embedded zlib data,
// growable arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "counting_allocator.h"
#include "inflate_support.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "report_capture.h"
#include "swf_stream.h"
#include "zlib.h"

using namespace inflate_support;

namespace {

// Most-significant-bit-first writer for SWF fields.
struct SwfBits {
    Bytes bytes;
    int used = 0;  // bits used in the last byte, 0 when it is full or there is none
    // Emits the low n bits of value from the highest down, so bits(5, 3) on an empty writer leaves
    // 0xA0 with used at 3. n may be 0, which writes nothing, and must not exceed 32, since value
    // is shifted by up to n - 1.
    void bits(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; i--) {
            // A byte is appended when its first bit arrives, not when the previous one fills up. A
            // record ending on a byte boundary therefore has no spare byte behind it, which the
            // size check in MatrixTable relies on.
            if (used == 0) bytes.push_back(0);
            if ((value >> i) & 1u) bytes.back() |= (uint8_t)(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
    // Keeps the low n bits of the two's complement form: -3 in 5 bits becomes 0x1D. Width 32 has
    // its own mask because shifting 1u by 32 is undefined.
    void sbits(int32_t value, int n) { bits((uint32_t)value & (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1)), n); }
    // Adds no byte; it makes the next bit open a new one, and the unwritten low bits of the last
    // byte stay zero.
    void align() { used = 0; }
    void u8(uint8_t b) {
        align();
        bytes.push_back(b);
    }
};

// Smallest SB width that holds every value.
int sb_width(std::initializer_list<int32_t> values) {
    // Tries widths from 1 up for each value and keeps the largest one needed: 11000 lies beyond
    // 8191 but within 16383, so it takes 15 bits. A zero still takes width 1, so a non-empty list
    // never gives 0.
    int n = 0;
    for (int32_t v : values)
        for (int w = 1; w <= 32; w++)
            if (v >= -(int64_t(1) << (w - 1)) && v < (int64_t(1) << (w - 1))) {
                n = std::max(n, w);
                break;
            }
    return n;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The left operand is taken by value, so the caller's vector stays as it was and calls can be
// chained to build a body from literals.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies up to the first zero unit. A null pointer also gives an empty string, so tests that must
// tell null from empty check the pointer themselves.
std::u16string units(const lumo_char16 *p) {
    std::u16string out;
    if (p)
        while (*p) out.push_back((char16_t)*p++);
    return out;
}

// A plain stream over an exactly sized heap copy (so that a read past the end is caught).
struct PlainStream {
    // The stream is given a pointer into this vector, so the struct has to live as long as the
    // stream is read.
    std::vector<uint8_t> body;
    SwfStream s;
    explicit PlainStream(const Bytes &bytes, Lumo *player = nullptr, uint32_t version = 10) : body(bytes) {
        lumo_swf_stream_init_memory(&s, player, body.empty() ? nullptr : body.data(), body.size(), version);
    }
};

class SwfStreamTest : public ::testing::Test {
protected:
    Lumo *player = nullptr;
    void SetUp() override {
        lumo_zlib_init_defaults();
        player = make_test_player();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override {
        // The counter is a field of the player, so it has to be read before the player is
        // destroyed.
        EXPECT_EQ(player->category_blocks[LUMO_MEM_LOAD_GROWABLETEMP], 0) << "a string or array temporary leaked";
        destroy_test_player(player);
    }
};

// ---- Bit fields ----

struct BitRead {
    uint32_t n;
    bool is_signed;
    // Wide enough for both kinds of result in one column: the unsigned 0xF1234567 and the signed
    // -2 each keep their value.
    int64_t expected;
};
struct BitCase {
    const char *name;
    Bytes bytes;
    std::vector<BitRead> reads;
    // Whole bytes taken from the body after the last read. A partly used byte counts, so two bits
    // out of 0x80 give 1.
    int64_t position_after;
};

TEST(SwfBitFields, TableOfReads) {
    // In the signed 5-bit row, 0xFC 0x1E is 11111 10000 01111 0, which reads as -1, -16, 15 and 0.
    // In the 36-bit signed row the leading F nibble falls outside the 32 bits kept, so the sign
    // comes from the kept part and the result is 1, not a negative number. The 255-bit row takes
    // 31 bytes and seven bits of 0xFE, leaving that byte's last 0 for the next read.
    const BitCase cases[] = {
        {"zero bits consume nothing", {0xA5}, {{0, false, 0}, {0, true, 0}, {8, false, 0xA5}, {0, false, 0}}, 1},
        {"single bits most significant first", {0xA0}, {{1, false, 1}, {1, false, 0}, {1, false, 1}, {5, false, 0}}, 1},
        {"fields across bytes", {0xAB, 0xCD}, {{4, false, 0xA}, {8, false, 0xBC}, {4, false, 0xD}}, 2},
        {"32 bits at an offset", {0x5F, 0x12, 0x34, 0x56, 0x78}, {{4, false, 5}, {32, false, 0xF1234567}, {4, false, 8}}, 5},
        {"32 bits aligned", {0x12, 0x34, 0x56, 0x78}, {{32, false, 0x12345678}}, 4},
        {"signed 5 bits", {0xFC, 0x1E}, {{5, true, -1}, {5, true, -16}, {5, true, 15}, {1, true, 0}}, 2},
        {"signed 1 bit is 0 or -1", {0x80}, {{1, true, -1}, {1, true, 0}}, 1},
        {"signed 32 bits", {0xFF, 0xFF, 0xFF, 0xFE}, {{32, true, -2}}, 4},
        {"a 40-bit field keeps its low 32 bits", {0x01, 0x02, 0x03, 0x04, 0x05, 0x80},
         {{40, false, 0x02030405}, {1, false, 1}}, 6},
        {"a 255-bit field is consumed whole", Bytes(31, 0xFF) + Bytes{0xFE, 0x40},
         {{255, false, 0xFFFFFFFF}, {1, false, 0}, {2, false, 1}}, 33},
        {"a 36-bit signed field", {0xF0, 0x00, 0x00, 0x00, 0x10}, {{36, true, 1}, {4, false, 0}}, 5},
    };
    for (const BitCase &c : cases) {
        SCOPED_TRACE(c.name);
        PlainStream p(c.bytes);
        for (const BitRead &r : c.reads) {
            int64_t got = r.is_signed ? (int64_t)lumo_swf_read_sbits(&p.s, r.n) : (int64_t)lumo_swf_read_bits(&p.s, r.n);
            EXPECT_EQ(got, r.expected) << "reading " << r.n << " bits";
        }
        EXPECT_EQ(lumo_swf_position(&p.s), c.position_after);
        EXPECT_EQ(p.s.status, 0);
        // Between calls the bit buffer holds no more than one byte. Loading further ahead would
        // also push the byte position past the expected value.
        EXPECT_LE(p.s.bit_count, 8u);
    }
}

TEST(SwfBitFields, AlignDropsTheRestOfAByte) {
    // Three bits of 0xF0 are used and the other five dropped, so the next eight bits are exactly
    // 0x0F. The second align drops seven bits of 0x81, which was the last byte.
    PlainStream p({0xF0, 0x0F, 0x81});
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 3), 7u);
    lumo_swf_align(&p.s);
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 8), 0x0Fu);
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 1), 1u);
    lumo_swf_align(&p.s);
    EXPECT_EQ(lumo_swf_read_u8(&p.s), 0u) << "past the end";
    EXPECT_EQ(p.s.status, 1);
}

// ---- Integers and EncodedU32 ----

TEST(SwfIntegers, LittleEndianFieldsAndColours) {
    float f = -1.5f;
    uint32_t fb;
    // memcpy takes the float's bit pattern without breaking the aliasing rules. The shifts below
    // then write it low byte first whatever the host's byte order: -1.5f is 0xBFC00000 and becomes
    // 00 00 C0 BF.
    memcpy(&fb, &f, 4);
    Bytes bytes = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, (uint8_t)fb, (uint8_t)(fb >> 8), (uint8_t)(fb >> 16),
                   (uint8_t)(fb >> 24), 1, 2, 3, 4, 5, 6, 7};
    PlainStream p(bytes);
    EXPECT_EQ(lumo_swf_read_u16(&p.s), 0x1234u);
    EXPECT_EQ(lumo_swf_read_u32(&p.s), 0x12345678u);
    EXPECT_EQ(lumo_swf_read_f32(&p.s), -1.5f);
    uint8_t rgb[3], rgba[4];
    lumo_swf_read_rgb(&p.s, rgb);
    lumo_swf_read_rgba(&p.s, rgba);
    EXPECT_EQ(Bytes(rgb, rgb + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(rgba, rgba + 4), (Bytes{4, 5, 6, 7}));
    EXPECT_EQ(p.s.status, 0);
}

TEST(SwfIntegers, EncodedU32Table) {
    struct Case {
        // Seven bits per byte, lowest group first, and a set high bit asks for another byte: 0x80
        // 0x01 is 0 + (1 << 7) = 128. The fifth byte lands at bit 28, so 0xFF there gives
        // 0xF0000000.
        Bytes bytes;
        uint32_t expected;
        // Some rows carry a byte behind the number, such as 0xEE in the first, and this count
        // shows that the reader leaves it alone.
        int64_t consumed;
    } cases[] = {
        {{0x05, 0xEE}, 5, 1},
        {{0x7F}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0x7F}, 0x3FFF, 2},
        {{0x80, 0x80, 0x01}, 1u << 14, 3},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFF, 5},
        {{0x80, 0x80, 0x80, 0x80, 0xFF, 0x01}, 0xF0000000, 5},  // the fifth byte's high bit is not examined
        {{0x81, 0x80, 0x80, 0x80, 0x10}, 1, 5},                // only its low 4 bits count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "expected " << c.expected);
        PlainStream p(c.bytes);
        EXPECT_EQ(lumo_swf_read_encoded_u32(&p.s), c.expected);
        EXPECT_EQ(lumo_swf_position(&p.s), c.consumed);
    }
}

// ---- RECT, MATRIX, CXFORM ----

TEST(SwfRecords, RectTable) {
    struct Case {
        // The last row spans the full signed 31-bit range, and 31 is the largest width the
        // record's five-bit count can state.
        int32_t x_min, x_max, y_min, y_max;
    } cases[] = {{0, 0, 0, 0}, {0, 11000, 0, 8000}, {-20, 20, -400, 1}, {-1, -1, -1, -1}, {-1073741824, 1073741823, 7, -9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x_min << " " << c.x_max << " " << c.y_min << " " << c.y_max);
        SwfBits w;
        // sb_width would give 1 for four zeros, so the all-zero row picks width 0 by hand and the
        // record shrinks to its five count bits.
        int n = c.x_min || c.x_max || c.y_min || c.y_max ? sb_width({c.x_min, c.x_max, c.y_min, c.y_max}) : 0;
        w.bits((uint32_t)n, 5);
        for (int32_t v : {c.x_min, c.x_max, c.y_min, c.y_max}) w.sbits(v, n);
        w.bits(0x5, 3);  // a marker right behind the record
        w.align();
        w.u8(0x99);
        // Reading three bits of the 0xFF leaves five ones in the bit buffer. If the record reader
        // did not drop them, they would be taken as the width.
        PlainStream p(Bytes{0xFF} + w.bytes);
        lumo_swf_read_bits(&p.s, 3);  // the record aligns first
        // The record stores x_min, x_max, y_min, y_max, but the reader returns x_min, y_min,
        // x_max, y_max, which is why the indexes below do not follow the write order.
        int32_t r[4];
        lumo_swf_read_rect(&p.s, r);
        EXPECT_EQ(r[0], c.x_min);
        EXPECT_EQ(r[1], c.y_min);
        EXPECT_EQ(r[2], c.x_max);
        EXPECT_EQ(r[3], c.y_max);
        EXPECT_EQ(lumo_swf_read_bits(&p.s, 3), 5u) << "the record occupies 5 + 4n bits";
        lumo_swf_align(&p.s);
        EXPECT_EQ(lumo_swf_read_u8(&p.s), 0x99u);

        PlainStream q(w.bytes);
        float f[4];
        lumo_swf_read_rect_pixels(&q.s, f);
        // Coordinates are in twentieths of a pixel, so an x_max of 11000 comes back as 550.
        EXPECT_FLOAT_EQ(f[0], (float)c.x_min / 20.0f);
        EXPECT_FLOAT_EQ(f[1], (float)c.y_min / 20.0f);
        EXPECT_FLOAT_EQ(f[2], (float)c.x_max / 20.0f);
        EXPECT_FLOAT_EQ(f[3], (float)c.y_max / 20.0f);
    }
}

TEST(SwfRecords, RectWithNbitsZeroOccupiesFiveBits) {
    PlainStream p({0x07, 0xFF});  // 00000 then 111
    // The nines make an element that the reader failed to write show up in the combined check
    // below.
    int32_t r[4] = {9, 9, 9, 9};
    lumo_swf_read_rect(&p.s, r);
    EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0);
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 3), 7u);
}

struct MatrixCase {
    const char *name;
    bool has_scale;
    int scale_bits;
    // 16.16 fixed point: 65536 * 2 is a scale of 2.0 and -32768 is -0.5. Both are ignored when
    // has_scale is false.
    int32_t scale_x, scale_y;
    bool has_rotate;
    int rotate_bits;
    // Written in this order, but they land crosswise in the result: skew0 in m[2] and skew1 in
    // m[1].
    int32_t skew0, skew1;
    int translate_bits;
    int32_t tx, ty;
};

TEST(SwfRecords, MatrixTable) {
    // Widths are chosen so that the values just fit: 65536 needs 18 signed bits because 17 end at
    // 65535, and the last row fills the 31-bit range at both ends.
    const MatrixCase cases[] = {
        {"translation only", false, 0, 0, 0, false, 0, 0, 0, 12, 200, -40},
        {"nothing at all", false, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
        {"scale only", true, 20, 65536 * 2, -32768, false, 0, 0, 0, 5, 3, -3},
        {"rotation only", false, 0, 0, 0, true, 18, 65536, -65536, 1, 0, -1},
        {"scale and rotation", true, 31, 1073741823, -1073741824, true, 17, 12345, -54321, 31, 1073741823, -1073741824},
    };
    for (const MatrixCase &c : cases) {
        SCOPED_TRACE(c.name);
        SwfBits w;
        // Counts the record's length apart from the writer. The scale only row has 1 + 5 + 40 + 1
        // + 5 + 10 = 62 bits, which is 8 bytes.
        uint32_t bits = 0;
        w.bits(c.has_scale, 1);
        bits++;
        if (c.has_scale) {
            w.bits((uint32_t)c.scale_bits, 5);
            w.sbits(c.scale_x, c.scale_bits);
            w.sbits(c.scale_y, c.scale_bits);
            bits += 5 + 2 * c.scale_bits;
        }
        w.bits(c.has_rotate, 1);
        bits++;
        if (c.has_rotate) {
            w.bits((uint32_t)c.rotate_bits, 5);
            w.sbits(c.skew0, c.rotate_bits);
            w.sbits(c.skew1, c.rotate_bits);
            bits += 5 + 2 * c.rotate_bits;
        }
        w.bits((uint32_t)c.translate_bits, 5);
        w.sbits(c.tx, c.translate_bits);
        w.sbits(c.ty, c.translate_bits);
        bits += 5 + 2 * c.translate_bits;
        // The same rounded count is later expected from the reader, so it is first checked against
        // what was really written.
        ASSERT_EQ(w.bytes.size(), (bits + 7) / 8);
        w.u8(0x42);

        PlainStream p(Bytes{0xFF} + w.bytes);
        lumo_swf_read_bits(&p.s, 1);  // the record aligns first
        float m[6];
        uint32_t size = 0;
        lumo_swf_read_matrix(&p.s, m, &size);
        const float fixed = 1.0f / 65536.0f;
        // Absent parts take identity values: 1 for the two scales and 0 for the two skews.
        EXPECT_FLOAT_EQ(m[0], c.has_scale ? (float)c.scale_x * fixed : 1.0f);   // a
        EXPECT_FLOAT_EQ(m[1], c.has_rotate ? (float)c.skew1 * fixed : 0.0f);    // c
        EXPECT_FLOAT_EQ(m[2], c.has_rotate ? (float)c.skew0 * fixed : 0.0f);    // b
        EXPECT_FLOAT_EQ(m[3], c.has_scale ? (float)c.scale_y * fixed : 1.0f);   // d
        EXPECT_FLOAT_EQ(m[4], (float)c.tx / 20.0f);
        EXPECT_FLOAT_EQ(m[5], (float)c.ty / 20.0f);
        // Reported in bytes, rounded up, counted from the aligned start of the record; the 0xFF in
        // front is not included.
        EXPECT_EQ(size, (bits + 7) / 8);
        lumo_swf_align(&p.s);
        EXPECT_EQ(lumo_swf_read_u8(&p.s), 0x42u);

        PlainStream q(w.bytes);
        float scaled[6];
        lumo_swf_read_matrix_scaled(&q.s, scaled, nullptr);
        // The scaled variant divides only the four linear terms by 20. The translation is already
        // in pixels in both variants, and a null size pointer is accepted.
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(scaled[i], m[i] / 20.0f);
        EXPECT_FLOAT_EQ(scaled[4], m[4]);
        EXPECT_FLOAT_EQ(scaled[5], m[5]);
    }
}

struct CxformCase {
    const char *name;
    bool with_alpha, has_add, has_mult;
    int n;
    std::vector<int32_t> mult, add;  // as written: 3 or 4 terms each
};

TEST(SwfRecords, CxformTable) {
    // The widths sit at their edges: 4 bits hold exactly -8 to 7, and 15, the most the four-bit
    // count can state, hold -16384 to 16383. The second row states width 3 without any terms,
    // which must add no bits.
    const CxformCase cases[] = {
        {"no terms", false, false, false, 0, {}, {}},
        {"no terms with alpha", true, false, false, 3, {}, {}},
        {"multipliers without alpha", false, false, true, 10, {256, 128, -512}, {}},
        {"offsets without alpha", false, true, false, 9, {}, {255, -255, 7}},
        {"both without alpha", false, true, true, 15, {16383, -16384, 0}, {-1, 1, 200}},
        {"both with alpha", true, true, true, 12, {256, 512, 64, 128}, {10, -20, 30, -40}},
        {"multipliers with alpha", true, false, true, 4, {-8, 7, 0, 1}, {}},
    };
    for (const CxformCase &c : cases) {
        SCOPED_TRACE(c.name);
        SwfBits w;
        w.bits(c.has_add, 1);
        w.bits(c.has_mult, 1);
        w.bits((uint32_t)c.n, 4);
        // The flags go add first, then mult, but the terms come the other way round, with all
        // multipliers before the offsets.
        for (int32_t v : c.mult) w.sbits(v, c.n);
        for (int32_t v : c.add) w.sbits(v, c.n);
        w.bits(0x3, 2);  // marker
        PlainStream p(w.bytes);
        Cxform x;
        // Filled with a pattern so that a field the reader leaves unset cannot pass for one of the
        // defaults checked below.
        memset(&x, 0xCC, sizeof(x));
        lumo_swf_read_cxform(&p.s, &x, c.with_alpha);
        EXPECT_EQ(x.has_alpha, c.with_alpha ? 1 : 0);
        EXPECT_EQ(x.has_add, c.has_add ? 1 : 0);
        EXPECT_EQ(x.has_mult, c.has_mult ? 1 : 0);
        for (int i = 0; i < 4; i++) {
            // Multipliers are in 1/256 steps, so -512 is -2.0, while offsets stay plain integers.
            // Terms the record does not carry, including alpha when it is absent, must come out as
            // 1 and 0.
            float mult = i < (int)c.mult.size() ? (float)c.mult[i] / 256.0f : 1.0f;
            int add = i < (int)c.add.size() ? c.add[i] : 0;
            EXPECT_FLOAT_EQ(x.mult[i], mult) << "multiplier " << i;
            EXPECT_EQ(x.add[i], add) << "offset " << i;
        }
        EXPECT_EQ(lumo_swf_read_bits(&p.s, 2), 3u) << "the record was read to its last bit";
    }
}

TEST(SwfRecords, CxformDoesNotAlign) {
    // RECT and MATRIX start on a byte boundary, but this record starts at bit 3, right behind the
    // marker. An align in the reader would drop both flags and misread everything after them.
    SwfBits w;
    w.bits(0x5, 3);
    w.bits(0, 1);  // no add
    w.bits(1, 1);  // mult
    w.bits(11, 4);
    for (int32_t v : {512, 256, 128}) w.sbits(v, 11);
    PlainStream p(w.bytes);
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 3), 5u);
    Cxform x;
    lumo_swf_read_cxform(&p.s, &x, 0);
    EXPECT_FLOAT_EQ(x.mult[0], 2.0f);
    EXPECT_FLOAT_EQ(x.mult[1], 1.0f);
    EXPECT_FLOAT_EQ(x.mult[2], 0.5f);
    EXPECT_FLOAT_EQ(x.mult[3], 1.0f);
}

// ---- The end of the body and the limit ----

TEST(SwfStreamEnd, ReadsPastThePlainEndGiveZerosAndCount) {
    PlainStream p({0x11, 0x22, 0x33});
    // The three real bytes fill the low end, and the missing fourth reads as zero but still counts
    // in the position, giving 4.
    EXPECT_EQ(lumo_swf_read_u32(&p.s), 0x00332211u);
    EXPECT_EQ(p.s.status, 1);
    EXPECT_EQ(lumo_swf_position(&p.s), 4);
    // Twenty bits need three bytes, all missing and all counted, so the position moves from 4 to
    // 7.
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 20), 0u);
    uint8_t buffer[300];
    memset(buffer, 0xEE, sizeof(buffer));
    lumo_swf_read_bytes(&p.s, buffer, sizeof(buffer));
    for (uint8_t b : buffer) ASSERT_EQ(b, 0);
    EXPECT_EQ(lumo_swf_position(&p.s), 4 + 3 + 300);
    lumo_swf_skip(&p.s, 1ull << 30);  // counted, not fetched 64 bytes at a time
    EXPECT_EQ(lumo_swf_position(&p.s), 307 + (1ll << 30));
    // A zero byte has no continuation bit, so the number ends after one missing byte and the
    // position grows by just 1.
    EXPECT_EQ(lumo_swf_read_encoded_u32(&p.s), 0u);
    EXPECT_EQ(lumo_swf_position(&p.s), 308 + (1ll << 30));
    EXPECT_EQ(p.s.status, 1);
    // The position, about 1.07 billion, is still below the normal limit, so it is the ended body
    // that makes this true.
    EXPECT_TRUE(lumo_swf_at_limit(&p.s));
    // Beyond the normal limit of 0x7fffffff single-byte reads stop moving.
    lumo_swf_skip(&p.s, 1ull << 40);
    EXPECT_EQ(lumo_swf_read_u8(&p.s), 0u);
    EXPECT_EQ(lumo_swf_position(&p.s), 308 + (1ll << 30) + (1ll << 40));
}

TEST(SwfStreamEnd, EmptyBodyEndsAtOnce) {
    PlainStream p({});
    EXPECT_EQ(lumo_swf_read_u16(&p.s), 0u);
    EXPECT_EQ(p.s.status, 1);
    EXPECT_EQ(lumo_swf_position(&p.s), 2);
}

TEST(SwfStreamEnd, TheLimitStopsSingleByteReadsWithoutMoving) {
    PlainStream p({1, 2, 3, 4, 5, 0xFF});
    p.s.limit = 2;
    EXPECT_EQ(lumo_swf_read_u8(&p.s), 1u);
    EXPECT_FALSE(lumo_swf_at_limit(&p.s));
    // The low byte 2 is read and the high byte is replaced by zero, because position 2 has reached
    // the limit.
    EXPECT_EQ(lumo_swf_read_u16(&p.s), 2u) << "the second byte is beyond the limit";
    EXPECT_EQ(lumo_swf_position(&p.s), 2);
    EXPECT_TRUE(lumo_swf_at_limit(&p.s));
    EXPECT_EQ(lumo_swf_read_bits(&p.s, 12), 0u) << "bit reads load zeros";
    EXPECT_EQ(lumo_swf_read_encoded_u32(&p.s), 0u);
    EXPECT_EQ(lumo_swf_position(&p.s), 2);
    // Hitting the limit is not the end of the body: status stays 0, nothing is lost, and raising
    // the limit further down lets reading go on from the same place.
    EXPECT_EQ(p.s.status, 0);
    uint8_t two[2];
    lumo_swf_read_bytes(&p.s, two, 2);  // bulk reads ignore the limit
    EXPECT_EQ(two[0], 3);
    EXPECT_EQ(two[1], 4);
    lumo_swf_skip(&p.s, 1);
    EXPECT_EQ(lumo_swf_position(&p.s), 5);
    p.s.limit = LUMO_SWF_NO_LIMIT;
    EXPECT_EQ(lumo_swf_read_u8(&p.s), 0xFFu);
}

TEST(SwfStreamEnd, ByteSourceReportsTheLimitAndTheEnd) {
    PlainStream p({0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x01});
    p.s.limit = 4;  // the tag's end
    // Signed 32-bit values keep the -1 end mark apart from a data byte of 0xFF. Six reads give
    // four bytes and two end marks, and the position stays at 4.
    std::vector<int32_t> got;
    for (int i = 0; i < 6; i++) got.push_back(lumo_swf_read_byte_or_end(&p.s));
    EXPECT_EQ(got, (std::vector<int32_t>{0xFF, 0xD8, 0xFF, 0xD9, -1, -1}));
    EXPECT_EQ(lumo_swf_position(&p.s), 4);
    p.s.limit = LUMO_SWF_NO_LIMIT;
    EXPECT_EQ(lumo_swf_read_byte_or_end(&p.s), 0x00);
    EXPECT_EQ(lumo_swf_read_byte_or_end(&p.s), 0x01);
    EXPECT_EQ(lumo_swf_read_byte_or_end(&p.s), -1) << "the body has ended";
    EXPECT_EQ(p.s.status, 1);
}

// ---- Strings ----

TEST_F(SwfStreamTest, StringsAroundTheStackBuffer) {
    // Once the terminator is counted, 511, 512 and 513 letters need 512, 513 and 514 units, one
    // case on each side of the step and one right behind it.
    for (size_t length : {(size_t)0, (size_t)1, (size_t)511, (size_t)512, (size_t)513, (size_t)5000}) {
        SCOPED_TRACE(length);
        std::string s;
        for (size_t i = 0; i < length; i++) s.push_back((char)('a' + i % 26));
        // The Z behind the terminator shows that the reader consumes the zero byte and nothing
        // more.
        PlainStream p(text(s) + Bytes{0, 'Z'}, player);
        uint32_t got_length = 0;
        lumo_char16 *t = lumo_swf_read_string(&p.s, &got_length, 173);
        ASSERT_NE(t, nullptr);
        // The reported length includes the terminator, so an empty string reports 1.
        EXPECT_EQ(got_length, length + 1);
        EXPECT_EQ(units(t), std::u16string(s.begin(), s.end()));
        EXPECT_EQ(lumo_swf_read_u8(&p.s), (uint32_t)'Z');
        EXPECT_EQ(p.s.out_of_memory, 0u);
    }
}

TEST_F(SwfStreamTest, StringsAreConvertedFromUtf8) {
    // C3 A9 becomes one unit, the four-byte sequence becomes a surrogate pair, and the overlong C0
    // 80 becomes a single replacement character instead of ending the string.
    PlainStream p({'c', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xC0, 0x80, '!', 0}, player);
    lumo_char16 *t = lumo_swf_read_string(&p.s, nullptr, 173);
    EXPECT_EQ(units(t), (std::u16string{u'c', 0xE9, 0xD83D, 0xDE00, 0xFFFD, u'!'}));
}

TEST_F(SwfStreamTest, StringAtTheSizeLimitAndOneBeyond) {
    WarningLog log;
    {
        // 1048575 letters and the terminator make 1048576 units, the largest string accepted.
        Bytes bytes(1048575, 'x');
        bytes.push_back(0);
        PlainStream p(bytes, player);
        uint32_t length = 0;
        lumo_char16 *t = lumo_swf_read_string(&p.s, &length, 173);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(length, 1048576u);
        EXPECT_EQ(units(t).size(), 1048575u);
        EXPECT_EQ(log.size(), 0u);
        EXPECT_EQ(player->pending_error, 0);
    }
    {
        Bytes bytes(1048576, 'y');
        bytes.push_back(0);
        PlainStream p(bytes, player);
        // Starts at a non-zero value so that the reader's reset to 0 on failure can be seen.
        uint32_t length = 7;
        EXPECT_EQ(lumo_swf_read_string(&p.s, &length, 173), nullptr);
        EXPECT_EQ(length, 0u);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.last().code, 406);
        EXPECT_EQ(log.last().player, nullptr);
        EXPECT_EQ(log.last().text, "Lumo Error: Parsing SWF file; corrupt? (unterminated string)");
        EXPECT_EQ(player->pending_error, 406) << "the report marks the player failed";
        // The reader gave up after 1048576 bytes without a terminator, so the zero byte itself is
        // still unread.
        EXPECT_EQ(lumo_swf_position(&p.s), 1048576);
        // A failed player is not reported again.
        PlainStream again(bytes, player);
        EXPECT_EQ(lumo_swf_read_string(&again.s, nullptr, 173), nullptr);
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST_F(SwfStreamTest, StringsCutByTheEndOrTheLimit) {
    PlainStream end(text("abc"), player);
    EXPECT_EQ(units(lumo_swf_read_string(&end.s, nullptr, 173)), u"abc");
    EXPECT_EQ(end.s.status, 1);

    PlainStream limited(text("abcdef") + Bytes{0}, player);
    limited.s.limit = 3;
    uint32_t length = 0;
    EXPECT_EQ(units(lumo_swf_read_string(&limited.s, &length, 173)), u"abc");
    // Three letters plus the terminator that the reader supplies, although the stream never
    // reached a zero byte.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(lumo_swf_position(&limited.s), 3);
}

TEST_F(SwfStreamTest, StringWithALengthByte) {
    PlainStream p(Bytes{3, 'x', 'y', 'z', 0, 'q'}, player);
    EXPECT_EQ(units(lumo_swf_read_pstring(&p.s, 146)), u"xyz");
    // A count byte of 0 gives a valid empty string, not null.
    lumo_char16 *empty = lumo_swf_read_pstring(&p.s, 146);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(lumo_swf_read_u8(&p.s), (uint32_t)'q');

    // 255 is the largest count one byte can state. The body ends with the last letter, so status 0
    // shows that the reader did not look for a terminator behind it.
    Bytes long_one = {255};
    for (int i = 0; i < 255; i++) long_one.push_back((uint8_t)('A' + i % 26));
    PlainStream q(long_one, player);
    EXPECT_EQ(units(lumo_swf_read_pstring(&q.s, 146)).size(), 255u);
    EXPECT_EQ(q.s.status, 0);
}

struct TranslationHost {
    int calls = 0;
    int frees = 0;
    std::string seen;
    // A static function, because the hook is a plain function pointer; the user argument carries
    // the host object. Returning 0 declines the text and leaves the original in use.
    static int32_t translate(void *user, const LumoTranslationText *in, LumoTranslationText *out) {
        TranslationHost *self = (TranslationHost *)user;
        self->calls++;
        self->seen.assign((const char *)in->text, in->length);
        if (self->seen != "hello") return 0;
        // Static storage keeps the answer alive after the return, so release has nothing to free
        // and only counts its calls.
        static const char answer[] = "bonjour \xC3\xA0 tous";
        out->text = answer;
        out->length = (uint32_t)strlen(answer);
        return 1;
    }
    static void release(void *user, const void *, uint32_t) { ((TranslationHost *)user)->frees++; }
};

TEST_F(SwfStreamTest, TranslatedStringsGoThroughTheLoadTimeHook) {
    PlainStream none(text("hello") + Bytes{0}, player);
    EXPECT_EQ(units(lumo_swf_read_string_translated(&none.s, 177)), u"hello") << "no hook installed";

    TranslationHost host;
    LumoSetLoadtimeTranslationFunctionUTF8(TranslationHost::translate, &host, TranslationHost::release, &host);
    PlainStream p(text("hello") + Bytes{0} + text("other") + Bytes{0}, player);
    EXPECT_EQ(units(lumo_swf_read_string_translated(&p.s, 177)), u"bonjour \u00e0 tous");
    EXPECT_EQ(host.seen, "hello");
    // Release follows only an accepted translation: after both strings there are two calls but
    // still one release.
    EXPECT_EQ(host.frees, 1);
    EXPECT_EQ(units(lumo_swf_read_string_translated(&p.s, 177)), u"other") << "the hook declined";
    EXPECT_EQ(host.calls, 2);
    // The hook is installed without naming a player and points at a local object, so it has to be
    // removed before this test returns, or a later translated read would call into a dead host.
    LumoSetLoadtimeTranslationFunctionUTF8(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_AS3_TRANSLATION_TEMP], 0);
}

TEST(SwfStreamStrings, GrowthFailureSetsTheOutOfMemoryFlag) {
    CountingAllocator allocator;
    Lumo *player = lumo_create_record(allocator.table(), 0);
    ASSERT_NE(player, nullptr);
    player->valid = 1;
    Bytes warm(1000, 'w');
    warm.push_back(0);
    // Far below the 1048576 limit, so a null result here comes from failed memory and not from the
    // size check.
    Bytes big(300000, 'b');
    big.push_back(0);
    LUMO_FRAME_TRY(player) {
        PlainStream w(warm, player);
        ASSERT_NE(lumo_swf_read_string(&w.s, nullptr, 173), nullptr);  // leaves a free block for the first copy
        allocator.fail_from(1);
        PlainStream p(big, player);
        EXPECT_EQ(lumo_swf_read_string(&p.s, nullptr, 173), nullptr);
        EXPECT_EQ(p.s.out_of_memory, 1u);
        // Running out of memory sets only the stream's flag. The over-long string above is
        // different: it marks the player failed with 406.
        EXPECT_EQ(player->pending_error, 0);
    } else {
        ADD_FAILURE() << "the first heap block should have come from the pool";
    }
    lumo_frame_close(player);
    allocator.fail_from(0);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_LOAD_GROWABLETEMP], 0);
    lumo_destroy_record(player);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

// ---- Compressed bodies and embedded zlib data ----

TEST_F(SwfStreamTest, CompressedBodyReadsLikeThePlainOne) {
    Bytes body = wordy_bytes(50000, 12);
    Bytes stream = zlib_compress(body, 9);
    LumoInflater *z = lumo_zlib_open_memory(player->heap, stream.data(), stream.size(), __FILE__, __LINE__);
    ASSERT_NE(z, nullptr);
    SwfStream s;
    lumo_swf_stream_init_inflate(&s, player, z, 9);
    EXPECT_EQ(s.limit, LUMO_SWF_NO_LIMIT);
    EXPECT_EQ(s.version, 9u);
    // A fixed seed keeps the mix of reads the same on every run.
    std::mt19937 rng(3);
    size_t position = 0;
    while (position < body.size()) {
        // Clamped to what is left, so the loop ends exactly at the last byte and never reads past
        // it.
        size_t n = std::min<size_t>(1 + rng() % 5000, body.size() - position);
        switch (rng() % 3) {
            case 0:
                for (size_t i = 0; i < n; i++) ASSERT_EQ(lumo_swf_read_u8(&s), body[position + i]);
                break;
            case 1: {
                Bytes got(n);
                lumo_swf_read_bytes(&s, got.data(), n);
                ASSERT_TRUE(std::equal(got.begin(), got.end(), body.begin() + (long)position));
                break;
            }
            default:
                lumo_swf_skip(&s, n);
        }
        position += n;
        ASSERT_EQ(lumo_swf_position(&s), (int64_t)position);
        // Holds after the final byte as well: the status changes only when a read asks for a byte
        // beyond the end.
        ASSERT_EQ(s.status, 0) << "every decoded byte is read before the status changes";
        ASSERT_LE(s.end - s.base, LUMO_INFLATE_BLOCK_SIZE);
    }
    EXPECT_EQ(lumo_swf_read_u8(&s), 0u);
    EXPECT_EQ(s.status, 1);
    lumo_swf_skip(&s, 100000);
    EXPECT_EQ(lumo_swf_read_u32(&s), 0u);
    // Missing bytes count the same way as in a plain body: 1 for the single read, 100000 skipped
    // and 4 for the last integer.
    EXPECT_EQ(lumo_swf_position(&s), (int64_t)body.size() + 1 + 100000 + 4);
    lumo_zlib_close(z);
}

TEST_F(SwfStreamTest, DamagedCompressedBodyEndsWithStatusMinusOne) {
    StreamWriter w;
    w.stored(text("intact"), false);
    // A final-block bit followed by block type 3, which deflate reserves, so decoding fails right
    // behind the intact stored block.
    w.w.bits(1, 1);
    w.w.bits(3, 2);
    Bytes stream = w.finish_raw();
    LumoInflater *z = lumo_zlib_open_memory(player->heap, stream.data(), stream.size(), __FILE__, __LINE__);
    ASSERT_NE(z, nullptr);
    SwfStream s;
    lumo_swf_stream_init_inflate(&s, player, z, 10);
    for (char c : std::string("intact")) EXPECT_EQ(lumo_swf_read_u8(&s), (uint32_t)c);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(lumo_swf_read_u16(&s), 0u);
    EXPECT_EQ(s.status, -1);
    lumo_swf_skip(&s, 1000);
    EXPECT_EQ(s.status, -1) << "the damage stays visible";
    // Six good bytes, two missing ones from the 16-bit read and 1000 skipped: damage is counted
    // like a normal end, and only the status differs.
    EXPECT_EQ(lumo_swf_position(&s), 6 + 2 + 1000);
    lumo_zlib_close(z);
}

// An inflater reading zlib data embedded in the stream leaves the stream right behind what it consumed.
static void check_embedded(SwfStream *s, Lumo *player, const Bytes &inner, size_t zlib_length) {
    for (char c : std::string("head")) ASSERT_EQ(lumo_swf_read_u8(s), (uint32_t)c);
    // The inflater pulls its input through the callback from the stream itself, so s must not be
    // read by others until z is closed.
    LumoInflater *z = lumo_zlib_open_stream(player->heap, lumo_swf_buffer_access, s);
    ASSERT_NE(z, nullptr);
    Bytes got;
    while (got.size() < inner.size()) got.push_back((uint8_t)lumo_zlib_read_u8(z));
    EXPECT_TRUE(got == inner);
    // The loop above stops at the last data byte, possibly before the end-of-block code. This run
    // lets the decoder reach the end and report status 1.
    lumo_inflate_run(z);
    EXPECT_EQ(lumo_zlib_status(z), 1);
    lumo_zlib_close(z);
    // The leading 4 is the length of the head and the trailing 4 is the trailer. With 100 bytes of
    // zlib data, deflate ends at 100 and the stream may stand at 100 to 103.
    int64_t deflate_end = 4 + (int64_t)zlib_length - 4;  // the Adler-32 trailer is never read
    int64_t position = lumo_swf_position(s);
    EXPECT_GE(position, deflate_end);
    EXPECT_LT(position, deflate_end + 4) << "at most the bits still in the bit buffer were read ahead";
    // Skips what remains of the trailer, between 1 and 4 bytes given the bounds above, so that the
    // next read starts on the tail.
    lumo_swf_skip(s, (uint64_t)(4 + (int64_t)zlib_length - position));
    for (char c : std::string("tail")) EXPECT_EQ(lumo_swf_read_u8(s), (uint32_t)c);
    EXPECT_EQ(s->status, 0);
}

TEST_F(SwfStreamTest, EmbeddedZlibDataInAPlainBody) {
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        Bytes inner = wordy_bytes(20000, (uint32_t)level);
        Bytes z = zlib_compress(inner, level);
        PlainStream p(text("head") + z + text("tail"), player);
        check_embedded(&p.s, player, inner, z.size());
    }
}

TEST_F(SwfStreamTest, EmbeddedZlibDataInACompressedBody) {
    Bytes inner = repetitive_bytes(30000, 5);
    Bytes z = zlib_compress(inner, 6);
    // The random bytes keep the body going behind the tail, so the status check in check_embedded
    // is made well before the end.
    Bytes body = text("head") + z + text("tail") + random_bytes(3000, 1);
    Bytes outer = zlib_compress(body, 1);
    LumoInflater *outer_z = lumo_zlib_open_memory(player->heap, outer.data(), outer.size(), __FILE__, __LINE__);
    ASSERT_NE(outer_z, nullptr);
    SwfStream s;
    lumo_swf_stream_init_inflate(&s, player, outer_z, 10);
    check_embedded(&s, player, inner, z.size());
    // The outer inflater feeds s, which in turn feeds the inner one, so it is closed last.
    lumo_zlib_close(outer_z);
}

// ---- Growable arrays ----

TEST_F(SwfStreamTest, GrowableArrayFromTheStackToTheArena) {
    PlainStream p({}, player);
    int32_t stack[4];
    void *array = stack;
    // A negative capacity marks storage the caller owns: here 4 elements on the stack, which the
    // grow call must not free. It turns positive once the array has moved.
    int32_t capacity = -4;
    int32_t count = 0;
    for (int32_t i = 0; i < 1000; i++) {
        if (count >= (capacity < 0 ? -capacity : capacity)) {
            ASSERT_EQ(lumo_swf_grow_array(&p.s, &array, sizeof(int32_t), count, &capacity), 1);
            ASSERT_GT(capacity, count);
        }
        ((int32_t *)array)[count++] = i * 3;
        // Three elements are in place and no growth has been asked for yet; the first request
        // comes when count reaches 4.
        if (i == 2) {
            EXPECT_EQ(array, (void *)stack) << "small arrays stay on the stack";
        }
    }
    EXPECT_NE(array, (void *)stack);
    EXPECT_GT(player->category_blocks[LUMO_MEM_LOAD_GROWABLETEMP], 0);
    // Copies the elements out and gives back the temporary block, which TearDown confirms by
    // expecting a count of zero.
    int32_t *copy = (int32_t *)lumo_swf_finish_array(&p.s, array, sizeof(int32_t), count, capacity, 160);
    ASSERT_NE(copy, nullptr);
    for (int32_t i = 0; i < 1000; i++) ASSERT_EQ(copy[i], i * 3);

    int32_t small[2] = {7, 8};
    int32_t *kept = (int32_t *)lumo_swf_finish_array(&p.s, small, sizeof(int32_t), 2, -2, 160);
    ASSERT_NE(kept, nullptr);
    // Even an array that never left the caller's storage is copied, so the result outlives the
    // stack frame. An empty array gives null instead.
    EXPECT_NE(kept, small);
    EXPECT_EQ(kept[1], 8);
    EXPECT_EQ(lumo_swf_finish_array(&p.s, small, sizeof(int32_t), 0, -2, 160), nullptr);
}

TEST(SwfStreamArrays, FailedEnlargementFreesTheOldBlock) {
    CountingAllocator allocator;
    Lumo *player = lumo_create_record(allocator.table(), 0);
    ASSERT_NE(player, nullptr);
    player->valid = 1;
    SwfStream s;
    lumo_swf_stream_init_memory(&s, player, nullptr, 0, 10);
    std::vector<uint8_t> owned(16 * 4096);  // storage the caller owns
    void *array = owned.data();
    int32_t capacity = -16;
    // The capacity doubles from 16 to 32 elements, or 131072 bytes, and the caller's own storage
    // is left behind.
    ASSERT_EQ(lumo_swf_grow_array(&s, &array, 4096, 16, &capacity), 1);  // 32 x 4 KB: a direct host block
    EXPECT_EQ(capacity, 32);
    allocator.fail_from(1);
    EXPECT_EQ(lumo_swf_grow_array(&s, &array, 4096, 32, &capacity), 0);
    // On failure the old block is already gone, so pointer and capacity are both cleared and the
    // caller has nothing left to free.
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(capacity, 0);
    allocator.fail_from(0);
    EXPECT_EQ(player->category_blocks[LUMO_MEM_LOAD_GROWABLETEMP], 0);
    // 0x7FFFFFFF elements of 8 bytes come to about 17 billion bytes, so the request is refused for
    // its size even though allocation works again.
    EXPECT_EQ(lumo_swf_grow_array(&s, &array, 8, 0x7FFFFFFF, &capacity), 0) << "a size beyond 32 bits";
    lumo_destroy_record(player);
    EXPECT_EQ(allocator.live_blocks(), 0u);
}

}  // namespace
