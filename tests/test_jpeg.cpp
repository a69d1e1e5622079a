// The JPEG decoder against libjpeg-turbo: baseline images in every sampling layout and odd sizes, restart
// intervals, tables-only and abbreviated streams, the SWF marker prefixes, decoding into texture blocks in
// the three layouts with and without an alpha plane, the size query, the size limit and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "fake_texture.h"
#include "jpeg_oracle.h"
#include "lumo_heap.h"
#include "swf_jpeg.h"
#include "zlib.h"

using jpeg_oracle::EncodeOptions;
using jpeg_oracle::Image;
using Bytes = std::vector<uint8_t>;

namespace {

struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int32_t components = 0;
    Bytes pixels;
};

// Difference between two images of the same channel count.
struct Diff {
    int max = 0;
    double mean = 0;
};

Diff compare(const Bytes &a, const Bytes &b) {
    Diff d;
    if (a.size() != b.size() || a.empty()) {
        d.max = 1000;
        return d;
    }
    uint64_t total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int e = std::abs((int)a[i] - (int)b[i]);
        d.max = std::max(d.max, e);
        total += (uint64_t)e;
    }
    d.mean = (double)total / (double)a.size();
    return d;
}

// Keeps the first `keep` channels of every pixel of `channels`.
Bytes channels_of(const Bytes &pixels, int channels, int keep) {
    Bytes out;
    out.reserve(pixels.size() / channels * keep);
    for (size_t i = 0; i + channels <= pixels.size(); i += channels)
        for (int c = 0; c < keep; ++c) out.push_back(pixels[i + c]);
    return out;
}

// Grey to R, G, B.
Bytes grey_to_rgb(const Bytes &grey) {
    Bytes out;
    for (uint8_t v : grey) out.insert(out.end(), {v, v, v});
    return out;
}

struct CallbackSource {
    const Bytes *data;
    size_t position = 0;
    int reads = 0;
    int reads_after_end = 0;
    static int32_t read(void *user) {
        CallbackSource *s = (CallbackSource *)user;
        ++s->reads;
        if (s->position >= s->data->size()) {
            ++s->reads_after_end;
            return -1;
        }
        return s->data->at(s->position++);
    }
};

// A zlib stream of stored blocks (the library's inflater reads it; no compressor needed).
Bytes zlib_compress(const Bytes &raw) {
    Bytes out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(raw.size() - at, 65535);
        bool last = at + n == raw.size();
        out.insert(out.end(), {(uint8_t)(last ? 1 : 0), (uint8_t)(n & 255), (uint8_t)(n >> 8),
                               (uint8_t)(~n & 255), (uint8_t)((~n >> 8) & 255)});
        out.insert(out.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    out.insert(out.end(), {(uint8_t)(adler >> 24), (uint8_t)(adler >> 16), (uint8_t)(adler >> 8), (uint8_t)adler});
    return out;
}

Bytes replace_marker(const Bytes &data, int from, int to) {
    Bytes out = data;
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == 0xFF && out[i + 1] == from) {
            out[i + 1] = (uint8_t)to;
            break;
        }
    return out;
}

size_t find_marker(const Bytes &data, int m) {
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == m) return i;
    return data.size();
}

Bytes patch(const Bytes &data, int m, size_t offset, uint8_t value) {
    Bytes out = data;
    size_t at = find_marker(out, m);
    if (at + offset < out.size()) out[at + offset] = value;
    return out;
}

// Writer of hand-made JPEG streams: segments, and entropy-coded bits with 0xFF stuffing.
class JpegWriter {
public:
    Bytes data;
    JpegWriter &bytes(std::initializer_list<int> list) {
        for (int b : list) data.push_back((uint8_t)b);
        return *this;
    }
    JpegWriter &u16(int v) { return bytes({(v >> 8) & 255, v & 255}); }
    JpegWriter &marker(int m) { return bytes({0xFF, m}); }
    JpegWriter &soi() { return marker(0xD8); }
    JpegWriter &eoi() { return marker(0xD9); }
    // Quantisation table of one value everywhere.
    JpegWriter &dqt(int index, int value) {
        marker(0xDB).u16(67).bytes({index});
        for (int i = 0; i < 64; ++i) data.push_back((uint8_t)value);
        return *this;
    }
    JpegWriter &sof(int marker_code, int width, int height, const std::vector<std::array<int, 3>> &comps,
                    int precision = 8) {
        marker(marker_code).u16(8 + 3 * (int)comps.size()).bytes({precision}).u16(height).u16(width);
        data.push_back((uint8_t)comps.size());
        for (auto &c : comps) bytes({c[0], c[1], c[2]});
        return *this;
    }
    JpegWriter &dht(int kind_index, const std::vector<int> &counts, const std::vector<int> &values) {
        marker(0xC4).u16(2 + 1 + 16 + (int)values.size()).bytes({kind_index});
        for (int i = 0; i < 16; ++i) data.push_back((uint8_t)(i < (int)counts.size() ? counts[i] : 0));
        for (int v : values) data.push_back((uint8_t)v);
        return *this;
    }
    JpegWriter &dri(int interval) { return marker(0xDD).u16(4).u16(interval); }
    JpegWriter &sos(const std::vector<std::array<int, 2>> &comps, int ss = 0, int se = 63, int ahal = 0) {
        marker(0xDA).u16(6 + 2 * (int)comps.size());
        data.push_back((uint8_t)comps.size());
        for (auto &c : comps) bytes({c[0], c[1]});
        return bytes({ss, se, ahal});
    }
    // Appends bits given as a string of '0' and '1'; flush pads with 1 bits.
    JpegWriter &bits(const std::string &s) {
        for (char ch : s) {
            acc_ = (acc_ << 1) | (ch == '1');
            if (++count_ == 8) put_entropy_byte();
        }
        return *this;
    }
    JpegWriter &flush() {
        while (count_ != 0) bits("1");
        return *this;
    }

private:
    void put_entropy_byte() {
        data.push_back((uint8_t)acc_);
        if ((acc_ & 255) == 0xFF) data.push_back(0);
        acc_ = 0;
        count_ = 0;
    }
    uint32_t acc_ = 0;
    int count_ = 0;
};

// A one-component 8 x 8 frame with small known tables: DC codes 00 -> 0, 01 -> 1, 10 -> 2; AC codes
// 00 -> EOB, 01 -> run 15 size 1, 10 -> ZRL, 110 -> run 0 size 1.
JpegWriter small_grey_header(int width = 8, int height = 8) {
    JpegWriter w;
    w.soi().dqt(0, 2).sof(0xC0, width, height, {{1, 0x11, 0}});
    w.dht(0x00, {0, 3}, {0, 1, 2});
    w.dht(0x10, {0, 3, 1}, {0x00, 0xF1, 0xF0, 0x01});
    w.sos({{1, 0x00}});
    return w;
}

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        heap_ = lumo_heap_create(allocator_.table(), 0);
        ASSERT_NE(heap_, nullptr);
        baseline_ = warm_up(heap_);
    }
    // Tiny blocks come from a slab that the heap keeps once made: make it first, so that block counts
    // compare like with like.
    static uint32_t warm_up(LumoHeap *heap) {
        lumo_heap_free(heap, heap, lumo_heap_alloc(heap, 4, 0, LUMO_HERE));
        return lumo_heap_blocks_in_use(heap);
    }
    void TearDown() override {
        // Every plane, line buffer and tables context went back, on success and failure paths alike.
        EXPECT_EQ(lumo_heap_blocks_in_use(heap_), baseline_);
        lumo_heap_destroy(allocator_.table(), heap_);
    }

    Decoded decode_memory(const Bytes &data, int32_t wanted = 4, const JpegDecoder *tables = nullptr) {
        Decoded r;
        uint8_t *p = lumo_jpeg_decode_memory(heap_, data.data(), data.size(), tables, &r.width, &r.height,
                                             &r.components, wanted);
        r.ok = p != nullptr;
        if (p) {
            r.pixels.assign(p, p + (size_t)r.width * r.height * wanted);
            lumo_heap_free(heap_, heap_, p);
        }
        return r;
    }

    Decoded decode_callback(const Bytes &data, int32_t wanted = 4, const JpegDecoder *tables = nullptr) {
        Decoded r;
        CallbackSource source{&data};
        uint8_t *p = tables ? lumo_jpeg_decode(heap_, &CallbackSource::read, &source, tables, &r.width,
                                               &r.height, &r.components, wanted)
                            : lumo_jpeg_decode_no_tables(heap_, &CallbackSource::read, &source, &r.width,
                                                         &r.height, &r.components, wanted);
        r.ok = p != nullptr;
        if (p) {
            r.pixels.assign(p, p + (size_t)r.width * r.height * wanted);
            lumo_heap_free(heap_, heap_, p);
        }
        return r;
    }

    // Decodes into a fake texture of the stream's size and returns R, G, B, A.
    Decoded decode_texture(const Bytes &data, uint32_t layout, int32_t block_rows, const Bytes *alpha = nullptr,
                           const JpegDecoder *tables = nullptr, int32_t wanted = 4) {
        Decoded r;
        uint32_t w = 0, h = 0;
        lumo_jpeg_get_size(data.data(), data.size(), &w, &h);
        if (w == 0) return r;
        Bytes packed;
        LumoInflater *inflater = nullptr;
        if (alpha) {
            packed = zlib_compress(*alpha);
            inflater = lumo_zlib_open_memory(heap_, packed.data(), packed.size(), LUMO_HERE);
            EXPECT_NE(inflater, nullptr);
        }
        {
            FakeTexture texture((int32_t)w, (int32_t)h, layout, block_rows);
            r.ok = lumo_jpeg_decode_to_texture_with_tables(heap_, tables, data.data(), data.size(), &r.width,
                                                           &r.height, &r.components, wanted, inflater,
                                                           texture.writer(), (int32_t)layout) != 0;
            texture.finish();
            EXPECT_FALSE(texture.padding_touched());
            EXPECT_EQ(texture.overruns(), 0);
            if (r.ok) {
                EXPECT_EQ(texture.more_calls(), ((int32_t)h + block_rows - 1) / block_rows - 1);
                r.pixels = texture.rgba();
            }
        }
        if (inflater) lumo_zlib_close(inflater);
        return r;
    }

    CountingAllocator allocator_;
    LumoHeap *heap_ = nullptr;
    uint32_t baseline_ = 0;
};

// ---- baseline images against the oracle ----

struct OracleCase {
    const char *name;
    int width, height, channels;
    EncodeOptions options;
    int max_error;  // largest channel difference allowed
};

EncodeOptions sampling(int h0, int v0, int restart = 0, int quality = 90) {
    EncodeOptions o;
    o.h0 = h0;
    o.v0 = v0;
    o.restart = restart;
    o.quality = quality;
    return o;
}

EncodeOptions with(EncodeOptions o, void (*change)(EncodeOptions &)) {
    change(o);
    return o;
}

const OracleCase oracle_cases[] = {
    {"444", 64, 48, 3, sampling(1, 1), 3},
    {"422", 64, 48, 3, sampling(2, 1), 3},
    {"420", 64, 48, 3, sampling(2, 2), 3},
    {"440", 64, 48, 3, sampling(1, 2), 3},
    {"grey", 64, 48, 1, sampling(1, 1), 1},
    {"420_1x1", 1, 1, 3, sampling(2, 2), 3},
    {"444_1x1", 1, 1, 3, sampling(1, 1), 3},
    {"grey_1x1", 1, 1, 1, sampling(1, 1), 1},
    {"444_13x7", 13, 7, 3, sampling(1, 1), 3},
    {"422_13x7", 13, 7, 3, sampling(2, 1), 3},
    {"420_13x7", 13, 7, 3, sampling(2, 2), 3},
    {"grey_13x7", 13, 7, 1, sampling(1, 1), 1},
    {"420_odd_61x37", 61, 37, 3, sampling(2, 2), 3},
    {"422_odd_2x9", 2, 9, 3, sampling(2, 1), 3},
    {"420_q100", 40, 40, 3, sampling(2, 2, 0, 100), 3},
    {"420_q5", 40, 40, 3, sampling(2, 2, 0, 5), 3},
    {"restart_1_420", 61, 37, 3, sampling(2, 2, 1), 3},
    {"restart_3_444", 61, 37, 3, sampling(1, 1, 3), 3},
    {"restart_7_grey", 61, 37, 1, sampling(1, 1, 7), 1},
    {"restart_rows_422", 61, 37, 3, with(sampling(2, 1), [](EncodeOptions &o) { o.restart_rows = 1; }), 3},
    {"factor_3_repeats", 50, 20, 3, sampling(3, 1), 3},
    {"factor_4_repeats", 50, 20, 3, sampling(4, 1), 3},
    {"separate_scans_420", 61, 37, 3, with(sampling(2, 2), [](EncodeOptions &o) { o.separate_scans = true; }),
     3},
    {"optimized_tables_420", 61, 37, 3, with(sampling(2, 2), [](EncodeOptions &o) { o.optimize = true; }), 3},
    {"no_jfif_marker_444", 20, 20, 3, with(sampling(1, 1), [](EncodeOptions &o) { o.jfif = false; }), 3},
    {"large_420", 333, 221, 3, sampling(2, 2, 0, 85), 3},
};

void PrintTo(const OracleCase &c, std::ostream *os) { *os << c.name; }

class JpegOracleTest : public JpegTest, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(JpegOracleTest, DecodesLikeLibjpegOnEveryPath) {
    const OracleCase &c = GetParam();
    Image source = jpeg_oracle::make_pattern(c.width, c.height, c.channels);
    Bytes data = jpeg_oracle::encode(source, c.options);
    ASSERT_FALSE(data.empty());
    Image reference = jpeg_oracle::decode(data, c.channels == 1 ? JCS_GRAYSCALE : JCS_RGB);
    ASSERT_EQ(reference.width, c.width);
    Bytes reference_rgb = c.channels == 1 ? grey_to_rgb(reference.pixels) : reference.pixels;

    Decoded m = decode_memory(data);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.width, (uint32_t)c.width);
    EXPECT_EQ(m.height, (uint32_t)c.height);
    EXPECT_EQ(m.components, c.channels);
    Bytes rgb = channels_of(m.pixels, 4, 3);
    Diff d = compare(rgb, reference_rgb);
    EXPECT_LE(d.max, c.max_error);
    EXPECT_LT(d.mean, 0.35);
    for (size_t i = 3; i < m.pixels.size(); i += 4) ASSERT_EQ(m.pixels[i], 255);

    // The callback source and every texture layout give exactly the same pixels.
    Decoded cb = decode_callback(data);
    ASSERT_TRUE(cb.ok);
    EXPECT_EQ(cb.pixels, m.pixels);
    for (uint32_t layout : {PIXA_LAYOUT_RGBA, PIXA_LAYOUT_BGRA, PIXA_LAYOUT_ARGB}) {
        for (int32_t rows : {1, 3, 16}) {
            Decoded t = decode_texture(data, layout, rows);
            ASSERT_TRUE(t.ok) << "layout " << layout << " rows " << rows;
            EXPECT_EQ(t.pixels, m.pixels) << "layout " << layout << " rows " << rows;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Baseline, JpegOracleTest, ::testing::ValuesIn(oracle_cases),
                         [](const ::testing::TestParamInfo<OracleCase> &info) { return info.param.name; });

// A colour step in the last two columns of a 4:2:2 image: the last pair of output samples of the
// horizontal triangle filter weights the last chroma sample, as every other pair weights its own.
TEST_F(JpegTest, HorizontalUpsamplingKeepsTheRightEdge) {
    const int w = 30, h = 8;
    Image img;
    img.width = w;
    img.height = h;
    img.channels = 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool edge = x >= w - 2;
            img.pixels.insert(img.pixels.end(), {(uint8_t)(edge ? 20 : 230), 40, (uint8_t)(edge ? 230 : 20)});
        }
    Bytes data = jpeg_oracle::encode(img, sampling(2, 1, 0, 100));
    Image reference = jpeg_oracle::decode(data);
    Decoded m = decode_memory(data, 3);
    ASSERT_TRUE(m.ok);
    Diff d = compare(m.pixels, reference.pixels);
    EXPECT_LE(d.max, 3);
}

TEST_F(JpegTest, FewerComponentsWanted) {
    Image colour = jpeg_oracle::make_pattern(37, 21, 3);
    Bytes data = jpeg_oracle::encode(colour, sampling(2, 2));
    Image grey_reference = jpeg_oracle::decode(data, JCS_GRAYSCALE);
    Image rgb_reference = jpeg_oracle::decode(data, JCS_RGB);

    Decoded y = decode_memory(data, 1);
    ASSERT_TRUE(y.ok);
    EXPECT_EQ(y.components, 3);
    EXPECT_LE(compare(y.pixels, grey_reference.pixels).max, 2);
    Decoded ya = decode_memory(data, 2);
    ASSERT_TRUE(ya.ok);
    EXPECT_EQ(channels_of(ya.pixels, 2, 1), y.pixels);
    for (size_t i = 1; i < ya.pixels.size(); i += 2) ASSERT_EQ(ya.pixels[i], 255);
    Decoded rgb = decode_memory(data, 3);
    ASSERT_TRUE(rgb.ok);
    EXPECT_LE(compare(rgb.pixels, rgb_reference.pixels).max, 4);
    EXPECT_EQ(rgb.pixels, channels_of(decode_memory(data, 4).pixels, 4, 3));
    // A texture asked for fewer than 3 components is grey from the luminance alone.
    Decoded t = decode_texture(data, PIXA_LAYOUT_BGRA, 4, nullptr, nullptr, 1);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(channels_of(t.pixels, 4, 3), grey_to_rgb(y.pixels));

    Image grey = jpeg_oracle::make_pattern(37, 21, 1);
    Bytes grey_data = jpeg_oracle::encode(grey);
    Decoded g1 = decode_memory(grey_data, 1);
    Decoded g3 = decode_memory(grey_data, 3);
    ASSERT_TRUE(g1.ok && g3.ok);
    EXPECT_EQ(g1.components, 1);
    EXPECT_EQ(g3.pixels, grey_to_rgb(g1.pixels));

    EXPECT_FALSE(decode_memory(data, 0).ok);
    EXPECT_FALSE(decode_memory(data, 5).ok);
}

// The SSE2 forms of the transform, resampling and colour conversion give exactly the portable results.
TEST_F(JpegTest, PortableAndSimdFormsAgree) {
    // Smooth content (little noise) gives blocks whose lower rows or right columns are all zero.
    struct Form {
        int w, h, channels;
        EncodeOptions options;
        int noise;
    } forms[] = {
        {77, 45, 3, sampling(2, 2, 0, 95), 32}, {77, 45, 3, sampling(2, 1, 0, 40), 32},
        {77, 45, 3, sampling(1, 2), 32},        {77, 45, 3, sampling(1, 1, 0, 100), 32},
        {77, 45, 1, sampling(1, 1, 0, 98), 32}, {33, 9, 3, sampling(3, 1), 32},
        {1, 1, 3, sampling(2, 2), 32},          {17, 3, 3, sampling(2, 2), 32},
        {96, 64, 3, sampling(2, 2, 0, 85), 4},  {96, 64, 3, sampling(1, 1, 0, 60), 2},
        {64, 48, 1, sampling(1, 1, 0, 75), 1},
    };
    // Every form this processor runs: 0 portable, 1 SSE2, 2 AVX2 (the level chosen at start-up is the
    // highest).
    int32_t saved = lumo_jpeg_simd;
    for (const Form &f : forms) {
        Bytes data = jpeg_oracle::encode(jpeg_oracle::make_pattern(f.w, f.h, f.channels, 3, f.noise), f.options);
        Bytes alpha((size_t)f.w * f.h);
        for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = (uint8_t)(i * 53 + 7);
        Decoded results[3][5];
        for (int32_t simd = 0; simd <= saved; ++simd) {
            lumo_jpeg_simd = simd;
            results[simd][0] = decode_memory(data, 4);
            results[simd][1] = decode_memory(data, 3);
            for (uint32_t layout = 0; layout < 3; ++layout)
                results[simd][2 + layout] = decode_texture(data, layout, 4, &alpha);
        }
        lumo_jpeg_simd = saved;
        for (int32_t simd = 1; simd <= saved; ++simd) {
            for (int k = 0; k < 5; ++k) {
                ASSERT_TRUE(results[0][k].ok && results[simd][k].ok);
                EXPECT_EQ(results[0][k].pixels, results[simd][k].pixels)
                    << f.w << "x" << f.h << " output " << k << " form " << simd;
            }
        }
    }
}

// ---- tables contexts and the SWF forms ----

TEST_F(JpegTest, TablesContextDecodesAbbreviatedImages) {
    Image img = jpeg_oracle::make_pattern(45, 29, 3);
    EncodeOptions o = sampling(2, 2);
    Bytes tables = jpeg_oracle::encode_tables(3, o.quality);
    o.abbreviated = true;
    Bytes image = jpeg_oracle::encode(img, o);
    Image reference = jpeg_oracle::decode(image, JCS_RGB, &tables);
    ASSERT_EQ(reference.width, 45);

    CallbackSource source{&tables};
    JpegDecoder *context = lumo_jpeg_create_tables(heap_, &CallbackSource::read, &source);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(source.position, tables.size());  // stops at the tables' EOI

    Decoded m = decode_memory(image, 3, context);
    ASSERT_TRUE(m.ok);
    EXPECT_LE(compare(m.pixels, reference.pixels).max, 4);
    Decoded cb = decode_callback(image, 3, context);
    EXPECT_EQ(cb.pixels, m.pixels);
    Decoded t = decode_texture(image, PIXA_LAYOUT_ARGB, 5, nullptr, context);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(channels_of(t.pixels, 4, 3), m.pixels);

    // Without the tables the scan has no Huffman tables to decode with.
    EXPECT_FALSE(decode_memory(image, 3).ok);
    lumo_jpeg_destroy_tables(context);
}

TEST_F(JpegTest, ContextTablesWinOverTheImagesOwn) {
    Image img = jpeg_oracle::make_pattern(40, 24, 3);
    EncodeOptions o = sampling(1, 1);
    Bytes full = jpeg_oracle::encode(img, o);  // carries its own quality-90 tables
    EncodeOptions a = o;
    a.abbreviated = true;
    Bytes abbreviated = jpeg_oracle::encode(img, a);
    Bytes coarse = jpeg_oracle::encode_tables(3, 20);
    JpegDecoder *context = nullptr;
    {
        CallbackSource source{&coarse};
        context = lumo_jpeg_create_tables(heap_, &CallbackSource::read, &source);
    }
    ASSERT_NE(context, nullptr);
    Decoded own = decode_memory(full, 3);
    Decoded with_context = decode_memory(full, 3, context);
    Decoded abbreviated_with_context = decode_memory(abbreviated, 3, context);
    ASSERT_TRUE(own.ok && with_context.ok && abbreviated_with_context.ok);
    EXPECT_EQ(with_context.pixels, abbreviated_with_context.pixels);
    EXPECT_GT(compare(with_context.pixels, own.pixels).mean, 2.0);
    lumo_jpeg_destroy_tables(context);
}

TEST_F(JpegTest, SwfMarkerPrefixes) {
    Image img = jpeg_oracle::make_pattern(23, 17, 3);
    Bytes data = jpeg_oracle::encode(img, sampling(2, 2));
    Decoded plain = decode_memory(data);
    ASSERT_TRUE(plain.ok);

    // EOI, SOI in front of the stream.
    Bytes prefixed = {0xFF, 0xD9};
    prefixed.insert(prefixed.end(), data.begin(), data.end());
    Decoded p = decode_memory(prefixed);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.pixels, plain.pixels);

    // A tables stream, then an abbreviated image in the same data (EOI, SOI between them).
    Bytes tables = jpeg_oracle::encode_tables(3, 90);
    EncodeOptions a = sampling(2, 2);
    a.abbreviated = true;
    Bytes joined = tables;
    Bytes image = jpeg_oracle::encode(img, a);
    joined.insert(joined.end(), image.begin(), image.end());
    Decoded j = decode_memory(joined);
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.pixels, plain.pixels);
    Decoded jt = decode_texture(joined, PIXA_LAYOUT_RGBA, 2);
    EXPECT_EQ(jt.pixels, plain.pixels);

    // Bytes before the first SOI are passed over.
    Bytes leading = {0x00, 0x12, 0x34, 0xFF, 0x00};
    leading.insert(leading.end(), data.begin(), data.end());
    Decoded l = decode_memory(leading);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.pixels, plain.pixels);

    // An EOI that no SOI follows fails, at the start and between the streams.
    Bytes lone_eoi = {0xFF, 0xD9, 0x00};
    lone_eoi.insert(lone_eoi.end(), data.begin(), data.end());
    EXPECT_FALSE(decode_memory(lone_eoi).ok);
    Bytes broken_join = tables;
    broken_join.insert(broken_join.end(), {0xFF, 0xFE, 0x00, 0x02});  // a comment where SOI belongs
    broken_join.insert(broken_join.end(), image.begin() + 2, image.end());
    EXPECT_FALSE(decode_memory(broken_join).ok);
}

TEST_F(JpegTest, TablesStreamReadsStopAtTheEndOfTheData) {
    Bytes tables = jpeg_oracle::encode_tables(3, 75);
    ASSERT_GT(tables.size(), 4u);
    Bytes cut(tables.begin(), tables.end() - 2);  // no EOI: the tag ends first
    CallbackSource source{&cut};
    EXPECT_EQ(lumo_jpeg_create_tables(heap_, &CallbackSource::read, &source), nullptr);
    EXPECT_LE(source.reads_after_end, 1);

    // Nothing but garbage: the search for SOI ends with the data.
    Bytes garbage(5000, 0x11);
    CallbackSource g{&garbage};
    EXPECT_EQ(lumo_jpeg_create_tables(heap_, &CallbackSource::read, &g), nullptr);
    EXPECT_LE(g.reads_after_end, 1);
    EXPECT_EQ(lumo_jpeg_create_tables(heap_, nullptr, nullptr), nullptr);

    // A full image given as tables: the tables before its frame are kept.
    Image img = jpeg_oracle::make_pattern(9, 9, 3);
    Bytes full = jpeg_oracle::encode(img);
    CallbackSource f{&full};
    JpegDecoder *context = lumo_jpeg_create_tables(heap_, &CallbackSource::read, &f);
    ASSERT_NE(context, nullptr);
    lumo_jpeg_destroy_tables(context);

    // A callback image stream that ends early fails without waiting for more.
    Bytes truncated(full.begin(), full.begin() + (long)full.size() / 2);
    CallbackSource t{&truncated};
    uint32_t w, h;
    int32_t n;
    EXPECT_EQ(lumo_jpeg_decode_no_tables(heap_, &CallbackSource::read, &t, &w, &h, &n, 4), nullptr);
    EXPECT_LE(t.reads_after_end, 1);
}

// ---- restart intervals ----

TEST_F(JpegTest, ScanEndingAtAnotherMarkerKeepsTheRowsDecoded) {
    Image img = jpeg_oracle::make_pattern(64, 64, 3);
    EncodeOptions o = sampling(2, 2);
    o.restart_rows = 1;  // one restart interval per 16-row band
    Bytes data = jpeg_oracle::encode(img, o);
    Image reference = jpeg_oracle::decode(data);
    // Keep the first two bands (RST0 between them) and end the data before RST1.
    size_t rst1 = find_marker(data, 0xD1);
    ASSERT_LT(rst1, data.size());
    Bytes cut(data.begin(), data.begin() + (long)rst1);
    cut.insert(cut.end(), {0xFF, 0xD9});
    Decoded m = decode_memory(cut, 3);
    ASSERT_TRUE(m.ok);
    size_t row = 64 * 3;
    Bytes top(m.pixels.begin(), m.pixels.begin() + 30 * row);
    Bytes top_reference(reference.pixels.begin(), reference.pixels.begin() + 30 * row);
    EXPECT_LE(compare(top, top_reference).max, 4);
    for (size_t i = 34 * row; i < m.pixels.size(); ++i) ASSERT_EQ(m.pixels[i], 128) << i;
}

TEST_F(JpegTest, RestartMarkersResetThePredictors) {
    // Two blocks with DC differences 1 then 1 again: with a restart between them both blocks hold 1.
    JpegWriter w;
    w.soi().dqt(0, 8).sof(0xC0, 16, 8, {{1, 0x11, 0}}).dri(1);
    w.dht(0x00, {0, 3}, {0, 1, 2}).dht(0x10, {0, 3, 1}, {0x00, 0xF1, 0xF0, 0x01});
    w.sos({{1, 0x00}});
    Bytes with_restart, without_restart;
    {
        JpegWriter a = w;
        a.bits("01" "1" "00").flush().marker(0xD0).bits("01" "1" "00").flush().eoi();
        with_restart = a.data;
    }
    {
        JpegWriter b;
        b.soi().dqt(0, 8).sof(0xC0, 16, 8, {{1, 0x11, 0}});
        b.dht(0x00, {0, 3}, {0, 1, 2}).dht(0x10, {0, 3, 1}, {0x00, 0xF1, 0xF0, 0x01});
        b.sos({{1, 0x00}});
        b.bits("01" "1" "00" "01" "1" "00").flush().eoi();
        without_restart = b.data;
    }
    Decoded r = decode_memory(with_restart, 1);
    Decoded n = decode_memory(without_restart, 1);
    ASSERT_TRUE(r.ok && n.ok);
    // DC 1 x 8 gives 129 everywhere; DC 2 x 8 gives 130.
    EXPECT_EQ(r.pixels[0], 129);
    EXPECT_EQ(r.pixels[15], 129);
    EXPECT_EQ(n.pixels[0], 129);
    EXPECT_EQ(n.pixels[15], 130);
    EXPECT_EQ(r.pixels, Bytes(r.pixels.size(), 129));
    // Both agree with the oracle.
    EXPECT_EQ(r.pixels, jpeg_oracle::decode(with_restart, JCS_GRAYSCALE).pixels);
    EXPECT_EQ(n.pixels, jpeg_oracle::decode(without_restart, JCS_GRAYSCALE).pixels);
}

// ---- hand-made entropy data ----

TEST_F(JpegTest, CoefficientIndicesStayInsideTheBlock) {
    // Three runs of 15 zeros and a coefficient reach index 48: accepted, and decoded like the oracle.
    JpegWriter ok = small_grey_header();
    ok.bits("00").bits("011" "011" "011").bits("00").flush().eoi();
    Decoded d = decode_memory(ok.data, 1);
    ASSERT_TRUE(d.ok);
    EXPECT_LE(compare(d.pixels, jpeg_oracle::decode(ok.data, JCS_GRAYSCALE).pixels).max, 1);

    // A fourth one would land at index 64: refused.
    JpegWriter bad = small_grey_header();
    bad.bits("00").bits("011" "011" "011" "011").bits("00").flush().eoi();
    EXPECT_FALSE(decode_memory(bad.data, 1).ok);

    // Zero runs that pass the end of the block end it without storing anything.
    JpegWriter zrl = small_grey_header();
    zrl.bits("00").bits("10" "10" "10" "10").flush().eoi();
    Decoded z = decode_memory(zrl.data, 1);
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(z.pixels, Bytes(64, 128));

    // A code that the table does not hold fails the image.
    JpegWriter unknown = small_grey_header();
    unknown.bits("1111111111111111" "1111").flush().eoi();
    EXPECT_FALSE(decode_memory(unknown.data, 1).ok);
}

TEST_F(JpegTest, ShortcutTransformsMatchTheFullOne) {
    // Blocks with only a DC, with coefficients up to zig-zag index 9 (the 4 x 4 path) and beyond, each
    // against the oracle's accurate integer transform.
    const char *blocks[] = {
        "10" "10" "00",                  // DC 2 (code 10, magnitude bits 10), EOB
        "01" "0" "110" "1" "110" "0" "00",  // DC -1, AC +1, AC -1 at indices 1 and 2
        "01" "1" "011" "110" "1" "00",     // DC 1, run 15 then +1 (index 16), AC +1 at 17
    };
    int32_t saved = lumo_jpeg_simd;
    for (int32_t simd = 0; simd < 2; ++simd) {
        lumo_jpeg_simd = simd;
        for (const char *bits : blocks) {
            JpegWriter w = small_grey_header();
            w.bits(bits).flush().eoi();
            Decoded d = decode_memory(w.data, 1);
            ASSERT_TRUE(d.ok) << bits;
            EXPECT_LE(compare(d.pixels, jpeg_oracle::decode(w.data, JCS_GRAYSCALE).pixels).max, 1) << bits;
        }
    }
    lumo_jpeg_simd = saved;
}

// Factors whose ratios are not whole numbers (3 : 2) or that subsample the luminance go through the
// sample-repeating path, each component reading only its own samples.
TEST_F(JpegTest, UnusualSamplingFactors) {
    JpegWriter w;
    w.soi().dqt(0, 8).sof(0xC0, 23, 13, {{1, 0x31, 0}, {2, 0x21, 0}, {3, 0x12, 0}});
    w.dht(0x00, {0, 3}, {0, 1, 2}).dht(0x10, {0, 3, 1}, {0x00, 0xF1, 0xF0, 0x01});
    w.sos({{1, 0x00}, {2, 0x00}, {3, 0x00}});
    // One MCU of 24 x 16: three luminance blocks with DC +2 (then unchanged), two Cb and two Cr blocks
    // with DC 0.
    w.bits("10" "10" "00" "00" "00" "00" "00").bits("00" "00" "00" "00").bits("00" "00" "00" "00");
    w.flush().eoi();
    Decoded d = decode_memory(w.data, 4);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 23u);
    ASSERT_EQ(d.height, 13u);
    // Y = 130 (DC 2 x 8), Cb = Cr = 128: grey 130 everywhere.
    for (size_t i = 0; i < d.pixels.size(); i += 4) {
        ASSERT_EQ(d.pixels[i], 130) << i;
        ASSERT_EQ(d.pixels[i + 1], 130) << i;
        ASSERT_EQ(d.pixels[i + 2], 130) << i;
    }
    Decoded t = decode_texture(w.data, PIXA_LAYOUT_ARGB, 5);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.pixels, d.pixels);
}

// ---- refusals ----

struct Mutation {
    const char *name;
    Bytes (*make)(const Bytes &valid);
};

const Mutation mutations[] = {
    {"precision_12", [](const Bytes &d) { return patch(d, 0xC0, 4, 12); }},
    {"lossless_frame", [](const Bytes &d) { return replace_marker(d, 0xC0, 0xC3); }},
    {"progressive_frame_marker", [](const Bytes &d) { return replace_marker(d, 0xC0, 0xC2); }},
    {"arithmetic_frame", [](const Bytes &d) { return replace_marker(d, 0xC0, 0xC9); }},
    {"height_0", [](const Bytes &d) { return patch(patch(d, 0xC0, 5, 0), 0xC0, 6, 0); }},
    {"width_0", [](const Bytes &d) { return patch(patch(d, 0xC0, 7, 0), 0xC0, 8, 0); }},
    {"component_id_7", [](const Bytes &d) { return patch(d, 0xC0, 10, 7); }},
    {"sampling_factor_0", [](const Bytes &d) { return patch(d, 0xC0, 11, 0x01); }},
    {"sampling_factor_5", [](const Bytes &d) { return patch(d, 0xC0, 11, 0x51); }},
    {"quant_index_4", [](const Bytes &d) { return patch(d, 0xC0, 12, 4); }},
    {"frame_length", [](const Bytes &d) { return patch(d, 0xC0, 3, 18); }},
    {"dqt_16_bit", [](const Bytes &d) { return patch(d, 0xDB, 4, 0x10); }},
    {"dqt_index_4", [](const Bytes &d) { return patch(d, 0xDB, 4, 0x04); }},
    {"dht_class_2", [](const Bytes &d) { return patch(d, 0xC4, 4, 0x20); }},
    {"dht_index_4", [](const Bytes &d) { return patch(d, 0xC4, 4, 0x04); }},
    {"dht_codes_overflow", [](const Bytes &d) { return patch(d, 0xC4, 5, 3); }},
    {"scan_spectral_start", [](const Bytes &d) {
         Bytes out = d;
         size_t at = find_marker(out, 0xDA);
         size_t n = out[at + 4];
         out[at + 5 + 2 * n] = 1;
         return out;
     }},
    {"scan_approximation", [](const Bytes &d) {
         Bytes out = d;
         size_t at = find_marker(out, 0xDA);
         size_t n = out[at + 4];
         out[at + 7 + 2 * n] = 0x10;
         return out;
     }},
    {"scan_unknown_component", [](const Bytes &d) { return patch(d, 0xDA, 5, 9); }},
    {"scan_table_index_4", [](const Bytes &d) { return patch(d, 0xDA, 6, 0x40); }},
    {"scan_length", [](const Bytes &d) { return patch(d, 0xDA, 3, 9); }},
    {"unknown_marker", [](const Bytes &d) { return replace_marker(d, 0xDB, 0xC8); }},
    {"garbage_between_segments", [](const Bytes &d) {
         Bytes out = d;
         size_t at = find_marker(out, 0xC4);
         out.insert(out.begin() + (long)at, 0x42);
         return out;
     }},
    {"no_eoi", [](const Bytes &d) { return Bytes(d.begin(), d.end() - 2); }},
    {"cut_in_half", [](const Bytes &d) { return Bytes(d.begin(), d.begin() + (long)d.size() / 2); }},
    {"headers_only", [](const Bytes &d) { return Bytes(d.begin(), d.begin() + (long)find_marker(d, 0xDA)); }},
    {"empty", [](const Bytes &) { return Bytes(); }},
};

void PrintTo(const Mutation &m, std::ostream *os) { *os << m.name; }

class JpegRefusalTest : public JpegTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(JpegRefusalTest, MalformedStreamsAreRefused) {
    Image img = jpeg_oracle::make_pattern(24, 16, 3);
    Bytes valid = jpeg_oracle::encode(img, sampling(2, 1));
    ASSERT_TRUE(decode_memory(valid).ok);
    Bytes bad = GetParam().make(valid);
    EXPECT_FALSE(decode_memory(bad).ok);
    EXPECT_FALSE(decode_callback(bad).ok);
    FakeTexture texture(24, 16, PIXA_LAYOUT_RGBA, 4);
    EXPECT_EQ(lumo_jpeg_decode_to_texture(heap_, bad.data(), bad.size(), nullptr, nullptr, nullptr, 4, nullptr,
                                          texture.writer(), PIXA_LAYOUT_RGBA),
              0);
}

INSTANTIATE_TEST_SUITE_P(Mutations, JpegRefusalTest, ::testing::ValuesIn(mutations),
                         [](const ::testing::TestParamInfo<Mutation> &info) { return info.param.name; });

TEST_F(JpegTest, UnsupportedKindsAreRefused) {
    Image img = jpeg_oracle::make_pattern(24, 16, 3);
    EncodeOptions progressive;
    progressive.progressive = true;
    EncodeOptions arithmetic;
    arithmetic.arithmetic = true;
    Bytes cases[] = {
        jpeg_oracle::encode(img, progressive),
        jpeg_oracle::encode(img, arithmetic),
        jpeg_oracle::encode(jpeg_oracle::make_pattern(24, 16, 4)),  // CMYK
        jpeg_oracle::encode(jpeg_oracle::make_pattern(24, 16, 2)),  // two components
    };
    for (const Bytes &data : cases) {
        ASSERT_FALSE(data.empty());
        EXPECT_FALSE(jpeg_oracle::decode(data, JCS_UNKNOWN).pixels.empty());  // the oracle reads them
        EXPECT_FALSE(decode_memory(data).ok);
    }
}

TEST_F(JpegTest, HuffmanTablesWithMoreThan256Codes) {
    // 300 codes of 15 and 16 bits fit the code space but not the value array: refused.
    JpegWriter w;
    w.soi().dqt(0, 1);
    std::vector<int> counts(16, 0);
    counts[14] = 200;
    counts[15] = 100;
    w.dht(0x10, counts, std::vector<int>(300, 0x01));
    w.sof(0xC0, 8, 8, {{1, 0x11, 0}}).eoi();
    EXPECT_FALSE(decode_memory(w.data, 1).ok);
    uint32_t width = 1, height = 1;
    EXPECT_EQ(lumo_jpeg_get_size(w.data.data(), w.data.size(), &width, &height), 0);
    CallbackSource source{&w.data};
    EXPECT_EQ(lumo_jpeg_create_tables(heap_, &CallbackSource::read, &source), nullptr);

    // Three codes of one bit overflow their length.
    JpegWriter over;
    over.soi().dht(0x00, {3}, {0, 1, 2}).eoi();
    CallbackSource s1{&over.data};
    EXPECT_EQ(lumo_jpeg_create_tables(heap_, &CallbackSource::read, &s1), nullptr);

    // 256 codes are fine.
    JpegWriter ok;
    ok.soi();
    counts[14] = 156;
    ok.dht(0x10, counts, std::vector<int>(256, 0x01)).eoi();
    CallbackSource s2{&ok.data};
    JpegDecoder *context = lumo_jpeg_create_tables(heap_, &CallbackSource::read, &s2);
    EXPECT_NE(context, nullptr);
    lumo_jpeg_destroy_tables(context);
}

// ---- size query and limits ----

TEST_F(JpegTest, SizeQuery) {
    Image img = jpeg_oracle::make_pattern(29, 11, 3);
    Bytes data = jpeg_oracle::encode(img, sampling(2, 2));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(lumo_jpeg_get_size(data.data(), data.size(), &w, &h), 1);
    EXPECT_EQ(w, 29u);
    EXPECT_EQ(h, 11u);

    Bytes prefixed = {0xFF, 0xD9};
    prefixed.insert(prefixed.end(), data.begin(), data.end());
    w = h = 0;
    EXPECT_EQ(lumo_jpeg_get_size(prefixed.data(), prefixed.size(), &w, &h), 1);
    EXPECT_EQ(w, 29u);

    // The frame header alone is enough; nothing is allocated.
    Bytes head(data.begin(), data.begin() + (long)find_marker(data, 0xC0) + 19);
    w = h = 0;
    EXPECT_EQ(lumo_jpeg_get_size(head.data(), head.size(), &w, &h), 1);
    EXPECT_EQ(h, 11u);

    // No frame: 0 and 0.
    Bytes tables = jpeg_oracle::encode_tables(3, 50);
    w = h = 7;
    EXPECT_EQ(lumo_jpeg_get_size(tables.data(), tables.size(), &w, &h), 0);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    w = h = 7;
    EXPECT_EQ(lumo_jpeg_get_size(nullptr, 0, &w, &h), 0);
    EXPECT_EQ(w + h, 0u);
    EncodeOptions p;
    p.progressive = true;
    Bytes progressive = jpeg_oracle::encode(img, p);
    EXPECT_EQ(lumo_jpeg_get_size(progressive.data(), progressive.size(), &w, &h), 0);

    // The size limit does not apply to the query.
    JpegWriter big;
    big.soi().sof(0xC0, 65535, 65535, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}}).eoi();
    int requests = allocator_.requests();
    EXPECT_EQ(lumo_jpeg_get_size(big.data.data(), big.data.size(), &w, &h), 1);
    EXPECT_EQ(w, 65535u);
    EXPECT_EQ(h, 65535u);
    EXPECT_EQ(allocator_.requests(), requests);
}

TEST_F(JpegTest, SizeLimitAndTheLargestOutputBuffer) {
    auto header = [](int width, int height) {
        JpegWriter w;
        w.soi().sof(0xC0, width, height, {{1, 0x11, 0}}).eoi();
        return w.data;
    };
    // 32768 x 32768 x 1 is admitted: its plane is asked for. The RGBA buffer of that image is
    // 2^32 + 1 bytes, computed without wrapping; it is refused here by the allocator.
    Bytes admitted = header(32768, 32768);
    allocator_.reset_counts();
    allocator_.fail_nth(2);
    EXPECT_FALSE(decode_memory(admitted).ok);
    std::vector<size_t> sizes = allocator_.sizes();
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_GE(sizes[0], (size_t)32768 * 32768);
    EXPECT_GE(sizes[1], (size_t)32768 * 32768 * 4 + 1);
    EXPECT_LT(sizes[1], (size_t)32768 * 32768 * 4 + 4096);

    // One more row passes the limit: refused before any plane exists.
    allocator_.reset_counts();
    allocator_.fail_nth(0);
    EXPECT_FALSE(decode_memory(header(32768, 32769)).ok);
    EXPECT_EQ(allocator_.requests(), 0);
    FakeTexture texture(4, 4, PIXA_LAYOUT_RGBA, 4);
    Bytes refused = header(32768, 32769);
    EXPECT_EQ(lumo_jpeg_decode_to_texture(heap_, refused.data(), refused.size(), nullptr, nullptr, nullptr, 4,
                                          nullptr, texture.writer(), 0),
              0);
    EXPECT_EQ(allocator_.requests(), 0);
}

TEST_F(JpegTest, OutOfMemoryFailsCleanly) {
    Image img = jpeg_oracle::make_pattern(300, 200, 3);
    Bytes data = jpeg_oracle::encode(img, sampling(2, 2));
    ASSERT_TRUE(decode_memory(data).ok);
    int requests = allocator_.requests();
    ASSERT_GT(requests, 0);
    // Fail each host request in turn (planes, line buffers, output).
    for (int n = 1; n <= requests + 1; ++n) {
        lumo_heap_destroy(allocator_.table(), heap_);
        heap_ = lumo_heap_create(allocator_.table(), 0);
        ASSERT_NE(heap_, nullptr);
        baseline_ = warm_up(heap_);
        allocator_.fail_nth(n);
        Decoded d = decode_memory(data);
        allocator_.fail_nth(0);
        EXPECT_EQ(lumo_heap_blocks_in_use(heap_), baseline_) << n;
        (void)d;
    }
}

// ---- textures ----

TEST_F(JpegTest, TextureBlocksAndStarvation) {
    Image img = jpeg_oracle::make_pattern(19, 23, 3);
    Bytes data = jpeg_oracle::encode(img, sampling(2, 2));
    Decoded m = decode_memory(data);
    for (int32_t rows : {1, 2, 7, 22, 23, 100}) {
        Decoded t = decode_texture(data, PIXA_LAYOUT_BGRA, rows);
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.pixels, m.pixels);
    }
    // A host that stops handing out rows fails the decode; nothing is written past what it gave.
    FakeTexture texture(19, 23, PIXA_LAYOUT_RGBA, 5);
    texture.starve();
    EXPECT_EQ(lumo_jpeg_decode_to_texture(heap_, data.data(), data.size(), nullptr, nullptr, nullptr, 4, nullptr,
                                          texture.writer(), PIXA_LAYOUT_RGBA),
              0);
    texture.finish();
    EXPECT_EQ(texture.rows_handed_out(), 5);
    EXPECT_FALSE(texture.padding_touched());
    EXPECT_EQ(texture.pixels()[(size_t)5 * 19 * 4], FakeTexture::fill);
    // Bad pixel orders are refused.
    FakeTexture other(19, 23, PIXA_LAYOUT_RGBA, 5);
    EXPECT_EQ(lumo_jpeg_decode_to_texture(heap_, data.data(), data.size(), nullptr, nullptr, nullptr, 4, nullptr,
                                          other.writer(), 3),
              0);
}

TEST_F(JpegTest, AlphaPlanePremultipliesColour) {
    const int w = 27, h = 14;
    Bytes alpha((size_t)w * h);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = (uint8_t)((i * 37) ^ (i >> 3));
    alpha[0] = 0;
    alpha[1] = 255;

    Bytes colour = jpeg_oracle::encode(jpeg_oracle::make_pattern(w, h, 3), sampling(2, 2));
    Decoded plain = decode_memory(colour);
    for (uint32_t layout : {PIXA_LAYOUT_RGBA, PIXA_LAYOUT_BGRA, PIXA_LAYOUT_ARGB}) {
        Decoded t = decode_texture(colour, layout, 4, &alpha);
        ASSERT_TRUE(t.ok);
        for (size_t i = 0; i < alpha.size(); ++i) {
            ASSERT_EQ(t.pixels[i * 4 + 3], alpha[i]);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(t.pixels[i * 4 + c], std::min(plain.pixels[i * 4 + c], alpha[i])) << i;
        }
    }

    Bytes grey = jpeg_oracle::encode(jpeg_oracle::make_pattern(w, h, 1));
    Decoded g = decode_memory(grey, 1);
    Decoded t = decode_texture(grey, PIXA_LAYOUT_ARGB, 3, &alpha);
    ASSERT_TRUE(t.ok);
    for (size_t i = 0; i < alpha.size(); ++i) {
        int x = g.pixels[i] * alpha[i];
        int expected = ((x + 128) + ((x + 128) >> 8)) >> 8;
        ASSERT_EQ(t.pixels[i * 4], expected);
        ASSERT_EQ(t.pixels[i * 4 + 1], expected);
        ASSERT_EQ(t.pixels[i * 4 + 2], expected);
        ASSERT_EQ(t.pixels[i * 4 + 3], alpha[i]);
        ASSERT_LE(expected, alpha[i]);
    }

    // An alpha plane shorter than the image continues with zeros.
    Bytes short_alpha(alpha.begin(), alpha.begin() + w);
    Decoded s = decode_texture(colour, PIXA_LAYOUT_RGBA, 4, &short_alpha);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.pixels[(size_t)w * 4 + 3], 0);
    EXPECT_EQ(Bytes(s.pixels.end() - 4, s.pixels.end()), Bytes(4, 0));
}

}  // namespace
