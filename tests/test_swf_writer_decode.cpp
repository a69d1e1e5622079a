// The SWF writer against the library's decoder: primitive records read back through the stream readers,
// and movies holding every tag the tag loop reads, plain and compressed, accepted without an error (so each
// tag the writer lays out is consumed exactly to its length).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movie_families.h"
#include "player_support.h"
#include "swf_stream.h"
#include "swf_writer.h"

namespace w = swfw;
using namespace movie_families;

namespace {

// s reads straight out of body's storage, so body must not be resized once the constructor has
// run, and a copied Reader would still read the first one's bytes.
struct Reader {
    w::Bytes body;
    SwfStream s;
    explicit Reader(const w::Bytes &bytes) : body(bytes) {
        body.push_back(0);  // a byte past the record, so that the reader never needs a refill
        lumo_swf_stream_init_memory(&s, nullptr, body.data(), body.size(), 10);
    }
};

// Each record gets a fresh writer and so starts on a byte boundary. The matrix test relies on
// take() padding the last partial byte: it compares the byte count with the bit size rounded up.
template <typename F>
w::Bytes written(F f) {
    w::BitWriter bw;
    f(bw);
    return bw.take();
}

}  // namespace

TEST(SwfWriterDecode, RectsReadBack) {
    // The fourth rect holds the extremes: -1073741824 is -2^30 and needs 31 signed bits, the most
    // that a rect's 5-bit width field can state. The last one checks fractions of a pixel: at 20
    // twips each, -10.5 pixels are -210 twips.
    const w::Rect rects[] = {
        w::Rect(),
        w::Rect::twips(0, 0, 6400, 4800),
        w::Rect::twips(-1, -2, 3, 4),
        w::Rect::twips(-1073741824, 0, 1073741823, 7),
        w::Rect::pixels(-10.5, 20, 30, 40.25),
    };
    for (const w::Rect &r : rects) {
        Reader rd(written([&](w::BitWriter &bw) { r.write(bw); }));
        int32_t out[4];
        lumo_swf_read_rect(&rd.s, out);
        EXPECT_EQ(out[0], r.xmin);
        EXPECT_EQ(out[1], r.ymin);
        EXPECT_EQ(out[2], r.xmax);
        EXPECT_EQ(out[3], r.ymax);
        // A rect takes 5 + 4n bits, an odd number, so it cannot end on a byte boundary and bits of
        // its last byte stay pending. body counts the extra byte too, so the position expected is
        // body.size() - 1, the length of the record.
        EXPECT_EQ(lumo_swf_position(&rd.s), (int64_t)rd.body.size() - 2 + (rd.s.bit_count ? 1 : 0));
    }
}

TEST(SwfWriterDecode, MatricesReadBackWithTheirSize) {
    std::vector<w::Matrix> matrices = {
        w::Matrix::identity(),
        w::Matrix::translate(20, -20),
        w::Matrix::translate(-1000000, 1000000),
        w::Matrix::scale(2, 0.5, 100, 0),
        w::Matrix::scale(-3.25, 0, 0, 0),
        w::Matrix::rotate(0.5, 1.5, -40, 60),
        w::Matrix::affine(1, 0.25, -0.75, 1, 0, 0),
    };
    // 1.5 is 98304 in 16.16 and fits in 18 signed bits. Widths larger than needed check that the
    // reader goes by the widths stored in the record and that bit_size() counts them.
    w::Matrix forced = w::Matrix::scale(1.5, 1.5, 3, 3);
    forced.scale_bits = 30;
    forced.translate_bits = 20;
    matrices.push_back(forced);
    for (const w::Matrix &m : matrices) {
        w::Bytes bytes = written([&](w::BitWriter &bw) { m.write(bw); });
        Reader rd(bytes);
        float out[6];
        uint32_t size = 0;
        lumo_swf_read_matrix(&rd.s, out, &size);
        EXPECT_EQ(size, bytes.size());
        // Rounded up to whole bytes: with no scale, no rotation and a zero-width translation, a
        // matrix is 1 + 1 + 5 = 7 bits, and (7 + 7) / 8 gives 1.
        EXPECT_EQ(size, (m.bit_size() + 7) / 8);
        EXPECT_FLOAT_EQ(out[0], m.has_scale ? m.scale_x / 65536.0f : 1.0f);
        // The skews change places on reading: out[1] takes rotate_skew1 and out[2] takes
        // rotate_skew0. All four factors are 16.16, and a pair left out of the record reads as the
        // identity's.
        EXPECT_FLOAT_EQ(out[1], m.has_rotate ? m.rotate_skew1 / 65536.0f : 0.0f);
        EXPECT_FLOAT_EQ(out[2], m.has_rotate ? m.rotate_skew0 / 65536.0f : 0.0f);
        EXPECT_FLOAT_EQ(out[3], m.has_scale ? m.scale_y / 65536.0f : 1.0f);
        EXPECT_FLOAT_EQ(out[4], m.tx / 20.0f);
        EXPECT_FLOAT_EQ(out[5], m.ty / 20.0f);
    }
}

TEST(SwfWriterDecode, ColorTransformsReadBack) {
    const w::ColorTransform transforms[] = {
        w::ColorTransform(),
        w::ColorTransform::multiply(0.5, 1, 2, 0.25),
        w::ColorTransform::offset(-255, 0, 255, 128),
        w::ColorTransform::both(-1, 0.75, 3, 1, 1, -2, 3, -4),
    };
    for (const w::ColorTransform &c : transforms)
        for (int alpha = 0; alpha <= 1; alpha++) {
            Reader rd(written([&](w::BitWriter &bw) { c.write(bw, alpha != 0); }));
            Cxform out;
            lumo_swf_read_cxform(&rd.s, &out, alpha);
            EXPECT_EQ(out.has_mult, c.has_mult ? 1 : 0);
            EXPECT_EQ(out.has_add, c.has_add ? 1 : 0);
            for (int i = 0; i < 4; i++) {
                // A record written without alpha has no fourth term, so the reader has to supply
                // the neutral one. The alpha factor 0.25 reads back as 64 / 256 with alpha and as
                // 1 without.
                bool present = i < 3 || alpha;
                EXPECT_FLOAT_EQ(out.mult[i], c.has_mult && present ? c.mult[i] / 256.0f : 1.0f) << i;
                EXPECT_EQ(out.add[i], c.has_add && present ? c.add[i] : 0) << i;
            }
        }
}

TEST(SwfWriterDecode, BitFieldsAndEncodedU32ReadBack) {
    // The encoding carries seven bits a byte, so the pairs stand on both sides of each growth in
    // length: 127 takes one byte and 128 two, 16383 two and 16384 three, up to 0x10000000, which
    // needs the fifth.
    const uint32_t values[] = {0, 1, 127, 128, 16383, 16384, 2097151, 2097152, 0x0FFFFFFF, 0x10000000, 0xFFFFFFFF};
    for (uint32_t v : values) {
        Reader rd(written([&](w::BitWriter &bw) { bw.encoded_u32(v); }));
        EXPECT_EQ(lumo_swf_read_encoded_u32(&rd.s), v);
    }
    // The fields start at bits 0, 3, 7, 27 and 59, so the 32-bit one is spread over five bytes.
    // They have to be read in the order and with the widths they were written with.
    Reader rd(written([](w::BitWriter &bw) { bw.ub(5, 3).sb(-3, 4).ub(0xABCDE, 20).sb(-1, 32).fb(-65536, 18); }));
    EXPECT_EQ(lumo_swf_read_bits(&rd.s, 3), 5u);
    EXPECT_EQ(lumo_swf_read_sbits(&rd.s, 4), -3);
    EXPECT_EQ(lumo_swf_read_bits(&rd.s, 20), 0xABCDEu);
    EXPECT_EQ(lumo_swf_read_sbits(&rd.s, 32), -1);
    EXPECT_EQ(lumo_swf_read_sbits(&rd.s, 18), -65536);
}

// ---- Whole movies -------------------------------------------------------------------------------------------

struct SwfWriterMovies : PlayerFixture {};

TEST_F(SwfWriterMovies, EveryTagFamilyDecodesPlainAndCompressed) {
    for (const Family &family : kFamilies)
        for (bool compressed : {false, true}) {
            log->clear();
            w::Movie m = movie_with(family.tags());
            m.compressed(compressed);
            Lumo *player = create(m);
            std::string errs;
            for (const std::string &e : errors()) errs += e + "\n";
            EXPECT_NE(player, nullptr) << family.name << (compressed ? " (compressed)" : "") << "\n" << errs;
            EXPECT_EQ(errs, "") << family.name << (compressed ? " (compressed)" : "");
        }
}

TEST_F(SwfWriterMovies, LongHeadersEverywhereDecodeAlike) {
    for (const Family &family : kFamilies) {
        log->clear();
        std::vector<w::Tag> tags = family.tags();
        // Lengths under 63 normally share the 16-bit header with the tag code; this makes such
        // tags state theirs in the separate 32-bit field.
        for (w::Tag &t : tags) t.long_header();
        Lumo *player = create(movie_with(tags));
        std::string errs;
        for (const std::string &e : errors()) errs += e + "\n";
        EXPECT_NE(player, nullptr) << family.name << "\n" << errs;
    }
}

TEST_F(SwfWriterMovies, AWrongLengthIsCaughtByTheTagLoop) {
    w::Shape s = square_outline(1, 0);
    s.fills = {w::Fill::solid(w::Color(9, 9, 9))};
    w::Tag shape = w::DefineShape(1, 1, w::Rect::twips(0, 0, 400, 400), s).tag();
    // The stated length ends one byte past the shape, inside the header of the next tag, while the
    // shape's own data ends where it did. The loop has to notice the difference and refuse the
    // movie.
    shape.with_length((uint32_t)shape.body.size() + 1);
    w::Movie m = movie_with({shape, w::Tag(1023, {}), w::show_frame()});
    EXPECT_EQ(create(m), nullptr);
    // An assertion, since front() on an empty list would be undefined.
    ASSERT_FALSE(errors().empty());
    EXPECT_NE(errors().front().find("tag length was incorrect for SWF tag 2"), std::string::npos) << errors().front();
}
