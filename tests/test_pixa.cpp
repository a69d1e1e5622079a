// The rendering back-end table and the small rendering services that start-up and the decoders use: the
// anti-alias ramp handed over by LumoSetPixa, the gamma tables, the pixel row converters, the row blocks
// of a texture under construction, the deferred-free queue, LumoPixaSendWarning, the geometry helpers, and
// the recording back end itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "backend_recording.h"
#include "fake_profiler.h"
#include "lumo.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "report_capture.h"
#include "swf_draw.h"
#include "swf_geometry.h"

namespace {

// The fixture starts the library before each test and shuts it down afterwards. Locals of a test
// body, such as a recorder or a profiler, are destroyed before TearDown runs. Tests written with
// plain TEST run without LumoInit.
class Pixa : public ::testing::Test {
protected:
    void SetUp() override { LumoInit(nullptr); }
    void TearDown() override { LumoShutdown(); }
};

// ---- LumoSetPixa and the anti-alias ramp ----

TEST_F(Pixa, SetPixaHandsTheTwoTexelRampToSlot4) {
    // Both tables are reached through static functions, so the calls land in whichever recorder is
    // current. A new recorder in each round makes the count start at zero for the second table
    // too.
    for (const PixaFunctions *table : {RecordingBackend::table(), RecordingBackend::minimal_table()}) {
        RecordingBackend rec;
        LumoSetPixa(table);
        EXPECT_EQ(lumo_pixa, table);
        // A size of exactly 1 means that installing the table makes the ramp call and no other.
        ASSERT_EQ(rec.size(), 1u) << rec.log();
        RecordedCall call = rec.last(-1);
        EXPECT_EQ(call.slot, PIXA_SLOT_SET_ANTIALIAS_TEXTURE);
        // The one integer is the width in texels: 2 texels of 4 bytes give the 8 bytes compared
        // below.
        EXPECT_EQ(call.ints, std::vector<int64_t>{2});
        // Transparent black, then opaque white (premultiplied RGBA).
        EXPECT_EQ(call.bytes, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
    }
}

TEST_F(Pixa, RampGoesAgainWithEveryTableAndNotWithoutOne) {
    RecordingBackend rec;
    // With no table installed there is nothing to call through, so both the installation and a
    // direct request for the ramp have to pass silently.
    LumoSetPixa(nullptr);
    EXPECT_EQ(rec.size(), 0u);
    lumo_set_antialias_texture();
    EXPECT_EQ(rec.size(), 0u);
    LumoSetPixa(rec.table());
    // Installing the same table a second time is not treated as a no-op: the ramp is sent again,
    // which gives the count of 2.
    LumoSetPixa(rec.table());
    EXPECT_EQ(rec.count(PIXA_SLOT_SET_ANTIALIAS_TEXTURE), 2u);
    EXPECT_EQ(rec.size(), 2u);
}

TEST_F(Pixa, RampIsHandedOverInsideItsProfilerZone) {
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    RecordingBackend rec;
    std::vector<size_t> profiler_calls_at_ramp;
    // The hook notes how many profiler calls had been logged when the back end was called. That
    // number places the ramp between the zone's enter and leave without needing clocks.
    rec.on_call = [&](const RecordedCall &) { profiler_calls_at_ramp.push_back(profiler.calls.size()); };
    // Drops whatever installing the profiler logged, so the positions below count from the
    // installation of the table.
    profiler.calls.clear();
    LumoSetPixa(rec.table());
    // The profiler is detached before the checks, since a failing ASSERT returns at once and would
    // otherwise leave the library with the table of a destroyed local.
    LumoUseProflux(nullptr, 0);

    std::vector<FakeProfilerCall> zones;
    size_t enter_index = 0, leave_index = 0;
    for (size_t i = 0; i < profiler.calls.size(); i++) {
        const FakeProfilerCall &call = profiler.calls[i];
        // Storing i + 1 gives the number of calls logged once this one was made, and leaves 0 free
        // to mean not found. If enter is the first call and leave the second, the indices are 1
        // and 2, and a ramp inside the zone sees a count of 1.
        if (call.slot == 20 && call.name == "(lumo/pixa)pixa::SetAntialiasTexture") enter_index = i + 1;
        // Only the first leave after the matching enter counts; leaves of earlier zones are
        // skipped because enter_index is still 0.
        if (call.slot == 21 && enter_index != 0 && leave_index == 0) leave_index = i + 1;
    }
    ASSERT_NE(enter_index, 0u);
    ASSERT_NE(leave_index, 0u);
    ASSERT_EQ(profiler_calls_at_ramp.size(), 1u);
    // The slot ran after the zone was entered and before it was left.
    EXPECT_GE(profiler_calls_at_ramp[0], enter_index);
    EXPECT_LT(profiler_calls_at_ramp[0], leave_index);
}

// ---- gamma and square-root tables ----

// The byte a linear-light value maps back to: the largest code whose threshold lies below it.
int to_gamma_byte(int32_t value) {
    // A binary search over the thresholds, which must not decrease. The steps 128 down to 1 add up
    // to 255, so the code stays in range and entry 0 is never read. The comparison is strict: 3565
    // equals the threshold of 128 and gives a code below 128, while 3566 gives 128 or more.
    int code = 0;
    for (int step = 128; step >= 1; step >>= 1)
        if (code + step <= 255 && lumo_gamma_threshold[code + step] < value) code += step;
    return code;
}

TEST_F(Pixa, GammaTablesAtScale16384) {
    EXPECT_EQ(lumo_gamma_to_linear[0], 0);
    EXPECT_EQ(lumo_gamma_to_linear[1], 0);
    EXPECT_EQ(lumo_gamma_to_linear[128], 3596);
    EXPECT_EQ(lumo_gamma_to_linear[254], 16242);
    EXPECT_EQ(lumo_gamma_to_linear[255], 16384);
    EXPECT_EQ(lumo_gamma_threshold[1], 0);
    EXPECT_EQ(lumo_gamma_threshold[128], 3565);
    EXPECT_EQ(lumo_gamma_threshold[255], 16313);
    // Together these bounds place each threshold between the linear values of its code and the
    // code before it. This also proves that the thresholds never decrease, which the search in
    // to_gamma_byte depends on.
    for (int i = 1; i < 256; i++) {
        EXPECT_LE(lumo_gamma_to_linear[i - 1], lumo_gamma_to_linear[i]) << i;
        EXPECT_LE(lumo_gamma_threshold[i], lumo_gamma_to_linear[i]) << i;
        EXPECT_GE(lumo_gamma_threshold[i], lumo_gamma_to_linear[i - 1]) << i;
    }
    // A black-to-white ramp in linear light: ratio 128 comes out as grey 186, ratio 252 as 254.
    int32_t white = lumo_gamma_to_linear[255];
    // The cast truncates: 16384 * 128 / 255 is about 8224.25 and becomes 8224, which the search
    // maps to 186.
    EXPECT_EQ(to_gamma_byte((int32_t)(white * (128.0f / 255.0f))), 186);
    EXPECT_EQ(to_gamma_byte((int32_t)(white * (252.0f / 255.0f))), 254);
    // Every code whose linear value is distinct maps back to itself (the darkest three share 0).
    for (int i = 3; i < 256; i++) EXPECT_EQ(to_gamma_byte(lumo_gamma_to_linear[i] + 1), i) << i;
}

TEST_F(Pixa, SquareRootTableAtTheSameScale) {
    EXPECT_EQ(lumo_sqrt_table[0], 0);
    // The entries follow 16384 * sqrt(i / 255). For 1 that is about 1026.01, and for 64 it is
    // eight times as much, about 8208.06, stored as 8208.
    EXPECT_EQ(lumo_sqrt_table[1], 1026);
    EXPECT_EQ(lumo_sqrt_table[64], 8208);
    EXPECT_EQ(lumo_sqrt_table[255], 16384);
    // Unlike the gamma table, whose first entries are equal, this one has to rise at every step.
    for (int i = 1; i < 256; i++) EXPECT_LT(lumo_sqrt_table[i - 1], lumo_sqrt_table[i]) << i;
}

// ---- pixel row converters ----

struct ConverterCase {
    // Layout 0 is R, G, B, A in memory, layout 1 is B, G, R, A and layout 2 is A, R, G, B. Mode 0
    // only reorders, mode 1 also sets alpha to 255, and mode 2 multiplies the colours by alpha.
    int32_t source, destination, mode;
    uint8_t out[4];  // for the source pixel bytes 11 22 33 44 (or 80 FF 01 40 premultiplied)
};

TEST(PixelConverters, EveryOfferedCombinationReordersAsItsLayoutsSay) {
    const uint8_t in[4] = {0x11, 0x22, 0x33, 0x44};
    // The four input bytes all differ, so a misplaced channel shows up. From layout 0 to layout 2
    // the last byte, 44, is alpha and moves to the front. In mode 1 the alpha of layout 2, the
    // leading 11, is replaced by FF wherever the destination keeps its alpha.
    const ConverterCase cases[] = {
        {0, 0, 0, {0x11, 0x22, 0x33, 0x44}}, {1, 1, 0, {0x11, 0x22, 0x33, 0x44}},
        {2, 2, 0, {0x11, 0x22, 0x33, 0x44}}, {0, 1, 0, {0x33, 0x22, 0x11, 0x44}},
        {0, 2, 0, {0x44, 0x11, 0x22, 0x33}}, {2, 0, 0, {0x22, 0x33, 0x44, 0x11}},
        {2, 1, 0, {0x44, 0x33, 0x22, 0x11}}, {2, 0, 1, {0x22, 0x33, 0x44, 0xFF}},
        {2, 1, 1, {0x44, 0x33, 0x22, 0xFF}}, {2, 2, 1, {0xFF, 0x22, 0x33, 0x44}},
    };
    for (const ConverterCase &c : cases) {
        LumoRowConverter convert = lumo_pick_pixel_converter(c.source, c.destination, c.mode);
        // ASSERT rather than EXPECT, because the pointer is called just below and a missing
        // converter would crash the whole run.
        ASSERT_NE(convert, nullptr) << c.source << "->" << c.destination << " mode " << c.mode;
        uint8_t out[4] = {0, 0, 0, 0};
        convert(out, in, 1);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.out, c.out + 4))
            << c.source << "->" << c.destination << " mode " << c.mode;
    }
}

TEST(PixelConverters, PremultiplyRoundsAndKeepsAlpha) {
    // A, R, G, B: (128: 255, 1, 0), (0: 200, 100, 50), (255: 9, 8, 7), (128: 128, 127, 64).
    const uint8_t in[16] = {128, 255, 1, 0, 0, 200, 100, 50, 255, 9, 8, 7, 128, 128, 127, 64};
    uint8_t argb[16], rgba[16], bgra[16];
    lumo_pick_pixel_converter(2, 2, 2)(argb, in, 4);
    lumo_pick_pixel_converter(2, 0, 2)(rgba, in, 4);
    lumo_pick_pixel_converter(2, 1, 2)(bgra, in, 4);
    // With alpha 128, colour 1 gives 128 / 255 = 0.502 and rounds up to 1, while 127 gives 63.7
    // and becomes 64. Alpha 0 clears the colours and alpha 255 leaves them as they were.
    const uint8_t expect_argb[16] = {128, 128, 1, 0, 0, 0, 0, 0, 255, 9, 8, 7, 128, 64, 64, 32};
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 16), std::vector<uint8_t>(expect_argb, expect_argb + 16));
    // The other two layouts must hold the same premultiplied values in another order, so their
    // expectations are built from the layout 2 result: e[0] is alpha and e[1] to e[3] are red,
    // green and blue.
    for (int p = 0; p < 4; p++) {
        const uint8_t *e = expect_argb + 4 * p;
        EXPECT_EQ(std::vector<uint8_t>(rgba + 4 * p, rgba + 4 * p + 4), (std::vector<uint8_t>{e[1], e[2], e[3], e[0]}));
        EXPECT_EQ(std::vector<uint8_t>(bgra + 4 * p, bgra + 4 * p + 4), (std::vector<uint8_t>{e[3], e[2], e[1], e[0]}));
    }
    // round(c * a / 255) for all 65,536 pairs of colour and alpha, in every lane of the word.
    std::vector<uint8_t> row(4 * 256), out(4 * 256);
    // Mismatches are counted and checked once at the end, so a broken converter gives one failure
    // instead of many thousands.
    int wrong = 0;
    for (int a = 0; a < 256; a++) {
        for (int c = 0; c < 256; c++) {
            // The three colour lanes carry different values at the same time, and each runs
            // through all 256 values as c does. A carry spilling from one lane into its neighbour
            // would therefore change a result.
            uint8_t *px = &row[4 * c];
            px[0] = (uint8_t)a;
            px[1] = (uint8_t)c;
            px[2] = (uint8_t)(255 - c);
            px[3] = (uint8_t)(c ^ 0x5A);
        }
        lumo_pick_pixel_converter(2, 2, 2)(out.data(), row.data(), 256);
        for (int c = 0; c < 256; c++) {
            const uint8_t *px = &out[4 * c];
            // Adding 127 rounds to the nearest integer. No exact halves can occur because 255 is
            // odd, so there is no tie to settle. For c = 1 and a = 128 this is (128 + 127) / 255 =
            // 1.
            int rounded = (c * a + 127) / 255;
            wrong += px[0] != a;
            wrong += px[1] != rounded;
            wrong += px[2] != ((255 - c) * a + 127) / 255;
            wrong += px[3] != (((c ^ 0x5A) * a + 127) / 255);
            wrong += lumo_premultiply_channel((uint32_t)c, (uint32_t)a) != rounded;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PixelConverters, CombinationsNotOfferedGiveNone) {
    // Each triple is source, destination and mode. The list mixes valid codes in combinations that
    // are not offered with codes outside the range on either side, such as -1 and 3, which must
    // give null rather than index past a table.
    const int32_t none[][3] = {{1, 0, 0}, {1, 2, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 2}, {1, 0, 2},
                               {3, 0, 0}, {0, 3, 0}, {2, 0, 3}, {-1, 0, 0}, {2, -1, 1}, {2, 2, -1}};
    for (const auto &c : none) EXPECT_EQ(lumo_pick_pixel_converter(c[0], c[1], c[2]), nullptr) << c[0] << c[1] << c[2];
    // The alpha-forcing converter from layout 2 to itself is not the plain copy.
    EXPECT_NE(lumo_pick_pixel_converter(2, 2, 1), lumo_pick_pixel_converter(2, 2, 0));
}

TEST(PixelConverters, WholeRowsAndEmptyRows) {
    // The odd count of 37 leaves a remainder for a converter that handles several pixels at a
    // time. The output starts as 0xEE, so a pixel left unwritten is likely to show.
    std::vector<uint8_t> in(4 * 37), out(4 * 37, 0xEE);
    for (size_t i = 0; i < in.size(); i++) in[i] = (uint8_t)(i * 7 + 3);
    // Going from layout 2 to layout 1 reverses the four bytes of each pixel, hence the index 3 - b
    // in the check.
    lumo_pick_pixel_converter(2, 1, 0)(out.data(), in.data(), 37);
    for (int p = 0; p < 37; p++)
        for (int b = 0; b < 4; b++) EXPECT_EQ(out[4 * p + b], in[4 * p + 3 - b]) << p;
    std::vector<uint8_t> untouched(8, 0xEE);
    for (int mode = 0; mode < 3; mode++)
        for (int d = 0; d < 3; d++) {
            // Source layout 2 is offered for all three destinations in all three modes, as the
            // tests above show, so the result can be called without a null check.
            LumoRowConverter convert = lumo_pick_pixel_converter(2, d, mode);
            // A count of zero must write nothing, not even a first pixel.
            convert(untouched.data(), in.data(), 0);
        }
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 0xEE));
}

// ---- geometry helpers ----

TEST(Geometry, MatrixProductAppliesTheInnerMatrixFirstAndMayOverwriteAnOperand) {
    // The six floats are the 2x2 part row by row, followed by the shift: x' = m[0] * x + m[1] * y
    // + m[4] and y' = m[2] * x + m[3] * y + m[5].
    const float outer[6] = {0.0f, -1.0f, 1.0f, 0.0f, 10.0f, 20.0f};  // a quarter turn, then a shift
    const float inner[6] = {2.0f, 0.0f, 0.0f, 3.0f, 1.0f, 1.0f};
    float out[6];
    lumo_matrix_concat(out, outer, inner);
    // Point (1, 1): inner gives (3, 4); outer gives (0*3 - 1*4 + 10, 1*3 + 0*4 + 20) = (6, 23).
    EXPECT_FLOAT_EQ(out[0] * 1 + out[1] * 1 + out[4], 6.0f);
    EXPECT_FLOAT_EQ(out[2] * 1 + out[3] * 1 + out[5], 23.0f);
    float accumulated[6];
    memcpy(accumulated, inner, sizeof(inner));
    // Here the output is also the inner operand, and further down it is the outer one. The product
    // must not overwrite an element it still needs, and the result has to match the
    // separate-output case bit for bit.
    lumo_matrix_concat(accumulated, outer, accumulated);
    EXPECT_EQ(memcmp(accumulated, out, sizeof(out)), 0);
    float outer_copy[6];
    memcpy(outer_copy, outer, sizeof(outer));
    lumo_matrix_concat(outer_copy, outer_copy, inner);
    EXPECT_EQ(memcmp(outer_copy, out, sizeof(out)), 0);
}

TEST(Geometry, BoxUnionCopiesOrGrows) {
    float box[4] = {5, 5, 6, 6};
    const float a[4] = {0, 1, 2, 3};
    // With a last argument of 0 the old contents of the box are ignored. Otherwise the 5s and 6s
    // would have entered the result.
    lumo_bbox_union(box, a, 0);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 1, 2, 3}));
    const float b[4] = {-1, 2, 1, 10};
    // A box is stored as minimum x, minimum y, maximum x, maximum y. The union takes min(0, -1) =
    // -1, min(1, 2) = 1, max(2, 1) = 2 and max(3, 10) = 10.
    lumo_bbox_union(box, b, 1);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{-1, 1, 2, 10}));
}

TEST(Geometry, FourByFourHelpers) {
    float m[16], t[16], id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, p[16];
    // Filling the matrix with 1 to 16 makes every element different, so swapped rows and columns
    // cannot go unnoticed. Small whole numbers are exact in float, which allows the exact
    // comparisons below.
    for (int i = 0; i < 16; i++) m[i] = (float)(i + 1);
    lumo_mat4_transpose(t, m);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(t[4 * r + c], m[4 * c + r]);
    lumo_mat4_multiply(p, m, id);
    EXPECT_EQ(memcmp(p, m, sizeof(m)), 0);
    lumo_mat4_multiply(p, m, m);
    EXPECT_EQ(p[0], 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
    // The product is row by column over row-major storage: element 4 * 2 + 1 is row 2 of the left
    // matrix times column 1 of the right one, 356 in total.
    EXPECT_EQ(p[4 * 2 + 1], 9 * 2 + 10 * 6 + 11 * 10 + 12 * 14);
    const float m2d[6] = {1, 2, 3, 4, 5, 6};
    lumo_mat2d_to_mat4(nullptr, p, m2d);
    // The 2x2 part goes to the upper left, the shift 5, 6 to the last column, and z and w keep
    // their identity rows.
    const float lifted[16] = {1, 2, 0, 5, 3, 4, 0, 6, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(p, lifted, sizeof(lifted)), 0);
}

// ---- texture under construction ----

TEST_F(Pixa, DecoderRowsGoIntoTheBlocksTheHostHandsOut) {
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    // Seven rows in blocks of three need three blocks: rows 0 to 2, 3 to 5, and 6. The padding
    // makes the stride differ from the pixel width, so code that assumes tightly packed rows
    // fails.
    rec.texture_rows_per_block = 3;
    rec.texture_row_padding = 4;
    rec.texture_layout = PIXA_LAYOUT_BGRA;
    // Forgets the ramp sent on installation, so only the texture calls remain in the log.
    rec.clear();

    PixaTextureHandle slot = nullptr;
    PixaTextureBuild build;
    memset(&build, 0, sizeof(build));
    PixaStats stats;
    memset(&stats, 0, sizeof(stats));
    ASSERT_NE(lumo_pixa->MakeTexture_Begin(&slot, 5, 7, 0, 0, &build, &stats), 0);
    EXPECT_EQ(build.layout, (uint32_t)PIXA_LAYOUT_BGRA);

    // Write row y, pixel x as the word (y << 8) | x, asking for a block whenever the current one is full.
    TextureWriter writer = {nullptr, &build};
    int32_t rows = 0, stride = 0;
    uint8_t *destination = lumo_get_image_pixels(&writer, &rows, &stride);
    ASSERT_NE(destination, nullptr);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(stride, 5 * 4 + 4);
    for (int y = 0; y < 7; y++) {
        // A block is requested only when another row is waiting, which happens at y = 3 and y = 6.
        // Asking right after a block fills up would go wrong when the texture's height is a
        // multiple of the block size, with a request past the last row.
        if (rows == 0) {
            lumo_make_texture_more(&writer);
            destination = lumo_get_image_pixels(&writer, &rows, &stride);
            ASSERT_NE(destination, nullptr);
            ASSERT_GT(rows, 0);
        }
        for (int x = 0; x < 5; x++) {
            uint32_t word = (uint32_t)(y << 8) | (uint32_t)x;
            memcpy(destination + 4 * x, &word, 4);
        }
        // Advancing by the stride of 24 bytes, not by the 20 bytes of pixels, steps over the
        // padding.
        destination += stride;
        rows--;
    }
    PixaTextureHandle handle = lumo_pixa->MakeTexture_End(&build, &stats);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(rec.count(PIXA_SLOT_MAKE_TEXTURE_MORE), 2u);
    const RecordedTexture *texture = rec.texture(handle);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->blocks, 3);
    // No block was requested after the texture had all its rows.
    EXPECT_EQ(texture->more_past_end, 0);
    EXPECT_EQ(texture->rows_written, 7);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(texture->pixel(x, y), (uint32_t)((y << 8) | x)) << x << "," << y;
}

TEST_F(Pixa, MakeTextureMoreRunsInsideItsProfilerZone) {
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    // Two rows at one row per block leave exactly one further block to request after Begin.
    rec.texture_rows_per_block = 1;
    PixaTextureHandle slot = nullptr;
    PixaTextureBuild build;
    memset(&build, 0, sizeof(build));
    PixaStats stats;
    memset(&stats, 0, sizeof(stats));
    ASSERT_NE(lumo_pixa->MakeTexture_Begin(&slot, 2, 2, 0, 0, &build, &stats), 0);

    // The profiler is installed only after Begin, so the log covers the request for more rows and
    // nothing of the set-up.
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    profiler.calls.clear();
    TextureWriter writer = {nullptr, &build};
    lumo_make_texture_more(&writer);
    LumoUseProflux(nullptr, 0);
    lumo_pixa->MakeTexture_End(&build, &stats);

    // Enter and leave calls are reduced to one list of strings, so a single comparison checks the
    // zone's name, the order and that no other zone was opened.
    std::vector<std::string> zone_calls;
    for (const FakeProfilerCall &call : profiler.calls)
        if (call.slot == 20 || call.slot == 21) zone_calls.push_back(call.slot == 20 ? call.name : "leave");
    EXPECT_EQ(zone_calls, (std::vector<std::string>{"(lumo/pixa)pixa::MakeTexture_More", "leave"}));
    EXPECT_EQ(rec.count(PIXA_SLOT_MAKE_TEXTURE_MORE), 1u);
}

// ---- deferred frees ----

TEST_F(Pixa, DeferredFreesReachTheHostNewestFirstWithSlotsHoldingTheirHandles) {
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    rec.clear();
    // The heap's block count is taken before anything is queued and compared after the flush,
    // which shows that the queue gives back all memory it used for its entries.
    uint32_t blocks = lumo_heap_blocks_in_use(lumo_global_heap);
    PixaTextureHandle slot_a = nullptr, slot_c = nullptr;
    PixaVertexBufferHandle slot_b = nullptr;
    lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)0xA0, &slot_a);
    lumo_defer_free_vertex_buffer(nullptr, (PixaVertexBufferHandle)(uintptr_t)0xB0, &slot_b);
    lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)0xC0, &slot_c);
    // Queueing alone must not call the host; the calls are made by the flush.
    EXPECT_EQ(rec.size(), 0u);
    // The owners' slots are empty (or hold other handles) by the time the frees are carried out: the host
    // gets a slot that holds the handle being freed, whatever became of the owner's.
    slot_a = (PixaTextureHandle)(uintptr_t)0xA8;

    lumo_flush_deferred_frees();
    std::vector<RecordedCall> calls = rec.calls();
    ASSERT_EQ(calls.size(), 3u) << rec.log();
    EXPECT_EQ(calls[0].slot, PIXA_SLOT_FREE_TEXTURE);
    EXPECT_EQ(calls[0].p(0), (void *)(uintptr_t)0xC0);
    // Argument 0 is the handle to free, and argument 2 is the content of the slot passed along
    // with it. For the last entry the slot still reads 0xA0, although slot_a was changed to 0xA8.
    EXPECT_EQ(calls[0].p(2), (void *)(uintptr_t)0xC0);
    EXPECT_EQ(calls[1].slot, PIXA_SLOT_FREE_VERTEX_BUFFER);
    EXPECT_EQ(calls[1].p(0), (void *)(uintptr_t)0xB0);
    EXPECT_EQ(calls[1].p(2), (void *)(uintptr_t)0xB0);
    EXPECT_EQ(calls[2].slot, PIXA_SLOT_FREE_TEXTURE);
    EXPECT_EQ(calls[2].p(0), (void *)(uintptr_t)0xA0);
    EXPECT_EQ(calls[2].p(2), (void *)(uintptr_t)0xA0);
    PixaStats zero;
    memset(&zero, 0, sizeof(zero));
    for (const RecordedCall &call : calls) {
        EXPECT_TRUE(call.has_stats);
        // Every free receives statistics that are zero on entry, so nothing carries over from one
        // call to the next.
        EXPECT_EQ(memcmp(&call.stats_in, &zero, sizeof(zero)), 0);
    }
    EXPECT_EQ(lumo_heap_blocks_in_use(lumo_global_heap), blocks);

    rec.clear();
    // A second flush finds the queue empty, so no handle is freed twice.
    lumo_flush_deferred_frees();
    EXPECT_EQ(rec.size(), 0u);
}

TEST_F(Pixa, FreesQueuedFromOtherThreadsAllArrive) {
    RecordingBackend rec;
    LumoSetPixa(rec.table());
    rec.clear();
    // The vector gets its full size up front. The threads use separate ranges of it and it never
    // reallocates, so the slot addresses stay valid until the flush.
    std::vector<PixaTextureHandle> slots(400);
    auto queue = [&](int first) {
        for (int i = first; i < first + 100; i++)
            lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)(0x1000 + 16 * i), &slots[i]);
    };
    std::thread a(queue, 0), b(queue, 100), c(queue, 200);
    // The test's own thread queues the last hundred at the same time as the other three.
    queue(300);
    a.join();
    b.join();
    c.join();
    lumo_flush_deferred_frees();
    std::vector<RecordedCall> calls = rec.calls_of(PIXA_SLOT_FREE_TEXTURE);
    ASSERT_EQ(calls.size(), 400u);
    // The order between threads is not fixed, so arrival is checked by index. 400 calls, all in
    // range and none repeated, mean that each handle arrived once.
    std::vector<bool> seen(400, false);
    for (const RecordedCall &call : calls) {
        // Undoes the numbering used when queueing: 0x1000 + 16 * i, so 0x1010 is entry 1.
        int i = (int)(((uintptr_t)call.p(0) - 0x1000) / 16);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, 400);
        EXPECT_FALSE(seen[i]);
        seen[i] = true;
        EXPECT_EQ(call.p(2), call.p(0));
    }
}

TEST_F(Pixa, FreesWaitForATableInsteadOfCallingNone) {
    RecordingBackend rec;
    PixaTextureHandle slot = nullptr;
    lumo_defer_free_texture(nullptr, (PixaTextureHandle)(uintptr_t)0x50, &slot);
    lumo_flush_deferred_frees();  // no table installed yet
    // Cleanup without a table must neither call the back end nor lose the queued free, which is
    // still delivered once a table is installed.
    LumoPixaCleanup();
    EXPECT_EQ(rec.size(), 0u);
    LumoSetPixa(rec.table());
    // Clears the calls made by the installation, so the free checked below can only come from the
    // explicit flush.
    rec.clear();
    lumo_flush_deferred_frees();
    ASSERT_EQ(rec.count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec.last(PIXA_SLOT_FREE_TEXTURE).p(0), (void *)(uintptr_t)0x50);
}

// ---- LumoPixaSendWarning ----

TEST_F(Pixa, BackEndWarningsGoToTheGivenOrTheLastDrawnPlayer) {
    WarningLog log;
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    // The last drawn player is global state, so it is cleared explicitly to make sure the first
    // warning has nobody to go to.
    lumo_last_drawn_player = nullptr;
    // Without a player and nothing drawn there is no player to tell.
    LumoPixaSendWarning(nullptr, "lost device %d", 3);
    EXPECT_EQ(log.size(), 0u);

    LumoPixaSendWarning(player, "texture %d of %s", 7, "atlas");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.last().code, 101);
    EXPECT_EQ(log.last().player, player);
    // Only a part of the text is searched for, so the message may carry more around the formatted
    // words.
    EXPECT_NE(log.last().text.find("texture 7 of atlas"), std::string::npos) << log.last().text;

    lumo_last_drawn_player = player;
    LumoPixaSendWarning(nullptr, "late %d", 9);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.last().player, player);
    EXPECT_NE(log.last().text.find("late 9"), std::string::npos);
    // The global is cleared before the player is destroyed, so it never points to a player that no
    // longer exists.
    lumo_last_drawn_player = nullptr;
    destroy_test_player(player);
}

TEST_F(Pixa, BackEndWarningFormatsNeverExpandScriptValueDirectives) {
    // The library's own %v and %n would read an arbitrary word as a script value; a back end's format
    // only gets plain printf conversions, and %n writes nothing.
    WarningLog log;
    Lumo *player = make_test_player();
    ASSERT_NE(player, nullptr);
    lumo_last_drawn_player = player;
    // An arbitrary marker value: if %n stored its count of characters, the number would change.
    int written = 12345;
    const char *counting = "count %d%n then";
    LumoPixaSendWarning(nullptr, counting, 4, &written);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(written, 12345);
    EXPECT_NE(log.last().text.find("count 4"), std::string::npos) << log.last().text;
    // %v is no printf conversion: the format is built at run time so that the compiler's check of
    // literal formats lets this deliberate misuse through.
    const char *format = log.size() > 0 ? "value %v here" : "";
    LumoPixaSendWarning(nullptr, format, (void *)(uintptr_t)0xdeadbeef);
    ASSERT_EQ(log.size(), 2u);
    // The text after the unknown conversion does not come through, so the made-up pointer is never
    // printed or followed as a value.
    EXPECT_EQ(log.last().text.find("here"), std::string::npos) << log.last().text;
    lumo_last_drawn_player = nullptr;
    destroy_test_player(player);
}

// ---- the recording back end itself ----

TEST(RecordingBackendTool, DrawnMeshesAreDeepCopies) {
    RecordingBackend rec;
    float vertices[4 * 4] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // Without a vertex buffer the first two fields are the addresses of the arrays, followed by 4
    // vertices, 6 indices and the format. Format 2 takes 16 bytes a vertex, hence the 64 bytes
    // expected below.
    PixaMeshData mesh = {(uint64_t)(uintptr_t)vertices, (uint64_t)(uintptr_t)indices, 4, 6, 2};
    PixaStats stats;
    memset(&stats, 0, sizeof(stats));
    rec.table()->DrawIndexedTriangles(nullptr, &mesh, nullptr, &stats);
    // The source arrays are wiped after the draw. A recorder that had kept only the pointers would
    // now read zeros, whereas floats 4 and 10 must still be 1.
    memset(vertices, 0, sizeof(vertices));
    memset(indices, 0, sizeof(indices));
    RecordedCall call = rec.last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_TRUE(call.has_mesh);
    EXPECT_FALSE(call.mesh_in_buffer);
    ASSERT_EQ(call.vertices.size(), 64u);
    float copied[16];
    memcpy(copied, call.vertices.data(), 64);
    EXPECT_EQ(copied[4], 1.0f);
    EXPECT_EQ(copied[10], 1.0f);
    EXPECT_EQ(call.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Format 0 vertices are 8 bytes.
    float points[6] = {1, 2, 3, 4, 5, 6};
    PixaMeshData fill = {(uint64_t)(uintptr_t)points, 0, 3, 0, 0};
    rec.table()->DrawIndexedTriangles(nullptr, &fill, nullptr, &stats);
    EXPECT_EQ(rec.last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).vertices.size(), 24u);
    EXPECT_TRUE(rec.last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).indices.empty());
}

TEST(RecordingBackendTool, VertexBuffersAreBuiltAndDrawnFromTheirOffsets) {
    RecordingBackend rec;
    // Scripts the id handed to the next vertex buffer, which must appear both in the build record
    // and in the recorded buffer.
    rec.vertex_buffer_ids.push_back(77);
    PixaVertexBufferHandle slot = nullptr;
    PixaVertexBufferBuild build;
    memset(&build, 0, sizeof(build));
    PixaStats stats;
    memset(&stats, 0, sizeof(stats));
    // The sizes are in bytes: 64 for four vertices of 16 bytes in format 5, and 12 for six 16-bit
    // indices.
    ASSERT_EQ(rec.table()->MakeVertexBuffer_Begin(&slot, 5, 64, 12, &build, &stats), 1);
    for (int i = 0; i < 64; i++) ((uint8_t *)build.vertices)[i] = (uint8_t)i;
    const uint16_t ix[6] = {3, 2, 1, 1, 2, 0};
    memcpy(build.indices, ix, 12);
    PixaVertexBufferHandle handle = rec.table()->MakeVertexBuffer_End(&build, &stats);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(build.buffer_id, 77u);
    const RecordedVertexBuffer *vb = rec.vertex_buffer(handle);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->id, 77u);
    EXPECT_EQ(vb->vertices[63], 63);

    // When a buffer is given, the first two fields are byte offsets into it: 16 skips one vertex
    // and 6 skips three indices.
    PixaMeshData part = {16, 6, 2, 3, 5};  // vertices 1 and 2, indices 3 to 5
    rec.table()->DrawIndexedTriangles(nullptr, &part, handle, &stats);
    RecordedCall call = rec.last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    EXPECT_TRUE(call.mesh_in_buffer);
    ASSERT_EQ(call.vertices.size(), 32u);
    EXPECT_EQ(call.vertices[0], 16);
    // The indices are recorded as stored, without being shifted to the first copied vertex.
    EXPECT_EQ(call.indices, (std::vector<uint16_t>{1, 2, 0}));

    EXPECT_EQ(rec.table()->TryToLockVertexBuffer(handle, &slot, &stats), 1);
    // Dropping the buffer makes later locks fail, as if the host had lost it. Its description
    // still answers afterwards, with 64 + 12 = 76 bytes in the first word.
    rec.drop_vertex_buffer(handle);
    EXPECT_EQ(rec.table()->TryToLockVertexBuffer(handle, &slot, &stats), 0);
    uint32_t description[4] = {0, 0, 0, 0};
    rec.table()->DescribeVertexBuffer(handle, description);
    EXPECT_EQ(description[0], 76u);
}

TEST(RecordingBackendTool, ScriptedAnswersAndStatistics) {
    RecordingBackend rec;
    // Scripted answers are used up in order, then the default takes over: the first Begin below
    // returns 0 and the second returns 1.
    rec.make_texture_begin_results = {0};
    // The first argument is the index of a word in the info record: word 0 is read back as
    // mask_bits and word 6 as pow2_textures.
    rec.set_renderer_info(0, 8);
    rec.set_renderer_info(6, 1);
    // The hook runs with the slot of the call, so only EndTile changes the statistics here.
    rec.fill_stats = [](int slot, PixaStats *stats) {
        if (slot == PIXA_SLOT_END_TILE) {
            stats->flags = 1;
            stats->batches = 3;
        }
    };
    PixaInfo info;
    memset(&info, 0, sizeof(info));
    info.offscreen_allowed = 1;
    rec.table()->GetRendererInfo(&info);
    EXPECT_EQ(info.mask_bits, 8u);
    EXPECT_EQ(info.pow2_textures, 1u);
    EXPECT_EQ(info.offscreen_allowed, 1u);  // a word the host does not write keeps the preset
    EXPECT_EQ(rec.last(PIXA_SLOT_GET_RENDERER_INFO).info_in.offscreen_allowed, 1u);

    PixaTextureHandle slot = nullptr;
    PixaTextureBuild build;
    memset(&build, 0, sizeof(build));
    PixaStats stats;
    memset(&stats, 0, sizeof(stats));
    EXPECT_EQ(rec.table()->MakeTexture_Begin(&slot, 4, 4, 0, 1, &build, &stats), 0);
    EXPECT_EQ(rec.table()->MakeTexture_Begin(&slot, 4, 4, 0, 1, &build, &stats), 1);
    EXPECT_NE(rec.table()->MakeTexture_End(&build, &stats), nullptr);

    rec.table()->EndTile(&stats);
    EXPECT_EQ(stats.flags, 1);
    EXPECT_EQ(stats.batches, 3);

    rec.table()->BeginRendering();
    rec.table()->BeginRendering();
    rec.table()->EndRendering();
    // Two begins and one end leave a depth of 1; the end that follows balances the pair.
    EXPECT_EQ(rec.rendering_depth(), 1);
    rec.table()->EndRendering();

    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    rec.table()->Set3DTransform(m);
    // A null matrix is recorded as an empty vector, which keeps it apart from an identity matrix
    // with its 16 values.
    rec.table()->Set3DTransform(nullptr);
    EXPECT_TRUE(rec.last(PIXA_SLOT_SET_3D_TRANSFORM).matrix.empty());
    EXPECT_EQ(rec.calls_of(PIXA_SLOT_SET_3D_TRANSFORM)[0].matrix.size(), 16u);
    // The minimal table leaves these three entries null, so a caller has to test them before use.
    EXPECT_EQ(RecordingBackend::minimal_table()->StartMasking, nullptr);
    EXPECT_EQ(RecordingBackend::minimal_table()->EndMasking, nullptr);
    EXPECT_EQ(RecordingBackend::minimal_table()->Set3DTransform, nullptr);
    EXPECT_EQ(rec.count(PIXA_SLOT_UNUSED_13), 0u);
    EXPECT_EQ(rec.names().front(), "GetRendererInfo");
}

TEST(RecordingBackendTool, OnlyTheCurrentRecorderRecords) {
    RecordingBackend outer;
    {
        // A new recorder becomes the current one, and its destruction at the end of the block
        // gives that place back to the outer one. Recorders must therefore be destroyed in reverse
        // order, as scopes do.
        RecordingBackend inner;
        EXPECT_EQ(RecordingBackend::current(), &inner);
        RecordingBackend::table()->ClearAntialiasIds();
        EXPECT_EQ(inner.size(), 1u);
        EXPECT_EQ(outer.size(), 0u);
    }
    EXPECT_EQ(RecordingBackend::current(), &outer);
    RecordingBackend::table()->ClearAntialiasIds();
    EXPECT_EQ(outer.size(), 1u);
}

}  // namespace
