// Textures: gradient and filter ramps texel by texel, the one-row texture build in the host's layout and
// blocks, bitmap textures (raw pixels, mipmap choice, host-dropped and host-supplied textures), and the
// failures that end a texture build. Then fill styles: solid, gradient and bitmap states, morphs, colour
// transforms and fills whose matrix does not invert; and Bitmap objects drawn with and without smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "backend_recording.h"
#include "draw_support.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_draw.h"
#include "swf_shape.h"

namespace {

// The record starts zeroed, so spread, focal and the count are 0 until a test sets them. Each stop
// gets the same ratio and colour for its start and its end, so a morph ratio changes nothing until
// a test edits the end_ fields itself.
GradientRecord gradient_of(std::initializer_list<std::pair<uint8_t, std::array<uint8_t, 4>>> stops) {
    GradientRecord g;
    memset(&g, 0, sizeof g);
    for (const auto &stop : stops) {
        // The count is both the next free index and, after the loop, the number of stops; the list
        // must not hold more stops than the record's array.
        GradientStop &s = g.stops[g.count++];
        s.ratio = s.end_ratio = stop.first;
        memcpy(s.color, stop.second.data(), 4);
        memcpy(s.end_color, stop.second.data(), 4);
    }
    return g;
}

// A ramp is 64 texels of four bytes, red first and alpha last, in 256 bytes, so e must stay within
// 0 to 63. Texel e stands for gradient ratio 4 * e.
std::array<uint8_t, 4> texel(const uint8_t *ramp, int e) { return {ramp[4 * e], ramp[4 * e + 1], ramp[4 * e + 2], ramp[4 * e + 3]}; }

// A movie bitmap of the player's own, its pixels the caller's.
BitmapDef bitmap_def(uint16_t id, int32_t width, int32_t height, uint8_t channels, uint8_t *pixels) {
    // The pixel pointer is stored, not copied, so the caller's buffer has to outlive the bitmap.
    // The zeroed record has no texture and no flags, so its first use in a draw has to build one.
    BitmapDef b;
    memset(&b, 0, sizeof b);
    b.head.kind = LUMO_KIND_BITMAP;
    b.head.library_slot = -1;
    b.head.id = id;
    b.width = width;
    b.height = height;
    b.channels = channels;
    b.pixels = pixels;
    return b;
}

// The bytes are in RGBA order. k_clear is also the premultiplied form of any fully transparent
// colour, which is why the ramp tests compare against it.
const std::array<uint8_t, 4> k_black = {0, 0, 0, 255}, k_white = {255, 255, 255, 255}, k_red = {255, 0, 0, 255},
                             k_blue = {0, 0, 255, 255}, k_clear = {0, 0, 0, 0};

struct Ramps : DrawFixture {};

// Texel 32 is ratio 128 and texel 63 is ratio 252, so plain interpolation gives those same greys.
// With the linear flag the middle is lifted: 255 * (128 / 255)^(1 / 2.2) rounds to 186, and ratio
// 252 gives 254 in the same way. Black stays 0 either way.
TEST_F(Ramps, BlackToWhiteGivesTheTexelsOfTheFormula) {
    GradientRecord g = gradient_of({{0, k_black}, {255, k_white}});
    uint8_t ramp[256];
    struct Case {
        int linear, texel;
        uint8_t grey;
    } cases[] = {{0, 32, 128}, {1, 32, 186}, {0, 63, 252}, {1, 63, 254}, {0, 0, 0}, {1, 0, 0}};
    for (const Case &c : cases) {
        // A morph ratio of -1 means no morph: only the start ratios and start colours count.
        lumo_gradient_ramp_texels(ramp, &g, -1.0f, c.linear);
        EXPECT_EQ(texel(ramp, c.texel), (std::array<uint8_t, 4>{c.grey, c.grey, c.grey, 255}))
            << "linear " << c.linear << " texel " << c.texel;
    }
}

// These are the stop lists that have no ordinary pair of neighbours to interpolate between: a
// single stop, two at one ratio, none, a last one at 255 and one that goes backwards.
TEST_F(Ramps, StopsOneAndNoneAndSharedRatios) {
    uint8_t ramp[256];
    GradientRecord one = gradient_of({{100, {{10, 20, 30, 255}}}});
    lumo_gradient_ramp_texels(ramp, &one, -1.0f, 0);
    // The stop lies at ratio 100, yet the texels before it take its colour as well as those after
    // it.
    for (int e = 0; e < 64; e++) ASSERT_EQ(texel(ramp, e), (std::array<uint8_t, 4>{10, 20, 30, 255})) << e;
    // Two stops at one ratio give the later one there, and nothing is divided by zero.
    GradientRecord shared = gradient_of({{128, k_red}, {128, k_blue}});
    // Ratio 128 is texel 32, so texel 31 (ratio 124) is the last to show the first stop and the
    // second holds from texel 32 on.
    lumo_gradient_ramp_texels(ramp, &shared, -1.0f, 0);
    EXPECT_EQ(texel(ramp, 31), k_red);
    EXPECT_EQ(texel(ramp, 32), k_blue);
    EXPECT_EQ(texel(ramp, 33), k_blue);
    // A gradient without stops is transparent (no stop is read).
    GradientRecord none = gradient_of({});
    // The filler makes sure that the zeros checked below were written by the call and were not
    // just left in the buffer.
    memset(ramp, 0xAB, sizeof ramp);
    lumo_gradient_ramp_texels(ramp, &none, -1.0f, 1);
    for (int e = 0; e < 64; e++) ASSERT_EQ(texel(ramp, e), k_clear) << e;
    // A last stop at 255 has no texel of its own: texel 63 is ratio 252 between the stops.
    GradientRecord end = gradient_of({{0, k_black}, {128, k_black}, {255, k_white}});
    lumo_gradient_ramp_texels(ramp, &end, -1.0f, 0);
    // Channels are interpolated with two extra bits and a rounding half: 0 becomes 2, 255 becomes
    // 1022, and the shift by 2 brings them back. Ratio 252 lies 124 of 127 steps past the middle
    // stop, so this is (2 + 995) >> 2 = 249.
    EXPECT_EQ(texel(ramp, 63)[0], (uint8_t)((2 + (1022 - 2) * 124 / 127) >> 2));
    // A stop below the one before it writes nothing but is where the next run starts, and the last
    // stop fills from its own ratio on: red to white up to ratio 200, then blue from ratio 100 on
    // (over what the first run wrote), and white again from 252.
    GradientRecord back = gradient_of({{0, k_red}, {200, k_white}, {100, k_blue}, {252, k_white}});
    lumo_gradient_ramp_texels(ramp, &back, -1.0f, 0);
    EXPECT_EQ(texel(ramp, 0), k_red);
    // 80 of 200 steps give 2 + 1020 * 80 / 200 = 410, and 410 >> 2 = 102.
    EXPECT_EQ(texel(ramp, 20), (std::array<uint8_t, 4>{255, 102, 102, 255}));  // ratio 80 of red to white
    // The first run alone would have left a light red here, halfway to white; blue shows that the
    // later run writes over it.
    EXPECT_EQ(texel(ramp, 25), k_blue);
    // Counted from the blue stop, ratio 200 is 100 of 152 steps, which gives (2 + 671) >> 2 = 168.
    // The white stop at ratio 200 has no say here any more.
    EXPECT_EQ(texel(ramp, 50)[0], (uint8_t)((2 + (1022 - 2) * 100 / 152) >> 2));  // ratio 200 of blue to white
    EXPECT_EQ(texel(ramp, 63), k_white);
}

// The two stops share one colour and differ in alpha, so the texels show the multiplication by
// alpha. Only the first stop gets an end state of its own, which the second call at ratio 1 then
// brings out.
TEST_F(Ramps, MorphRatiosAndPremultiplying) {
    uint8_t ramp[256];
    GradientRecord g = gradient_of({{0, {{200, 100, 50, 128}}}, {255, {{200, 100, 50, 0}}}});
    g.stops[0].end_color[0] = 0;
    g.stops[0].end_ratio = 128;
    // Ratio 0 is the start, 1 the end.
    lumo_gradient_ramp_texels(ramp, &g, 0.0f, 0);
    // Premultiplied: 200 * 128 / 255 rounds to 100; the transparent end is black.
    EXPECT_EQ(texel(ramp, 0), (std::array<uint8_t, 4>{100, 50, 25, 128}));
    // Texel 63 is ratio 252, three steps short of the transparent end: 128 * 3 / 255 is about 1.5
    // and comes out as 2.
    EXPECT_EQ(texel(ramp, 63)[3], 2);
    lumo_gradient_ramp_texels(ramp, &g, 1.0f, 0);
    // The end colour of the first stop has no red, while its start colour had 200.
    EXPECT_EQ(texel(ramp, 0)[0], 0);
    EXPECT_EQ(texel(ramp, 31)[3], 128);  // stop 0 now reaches ratio 128
    GradientRecord opaque = gradient_of({{0, {{7, 8, 9, 255}}}});
    lumo_gradient_ramp_texels(ramp, &opaque, -1.0f, 0);
    // With alpha 255 the multiplication has to return the bytes unchanged, so even small values
    // such as 7 lose nothing.
    EXPECT_EQ(texel(ramp, 5), (std::array<uint8_t, 4>{7, 8, 9, 255}));
}

// Filter ramps take packed RGBA colours and a separate ratio list. The last argument empties
// texels 31 and 32, the pair around the middle of the 64, and has to leave the other 62 as they
// are without it.
TEST_F(Ramps, FilterRampsClearTheirMiddleAndSurviveNoColours) {
    const uint8_t colors[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    const uint8_t ratios[2] = {0, 255};
    uint8_t plain[256], cleared[256];
    lumo_filter_ramp_texels(plain, 2, colors, ratios, 0);
    lumo_filter_ramp_texels(cleared, 2, colors, ratios, 1);
    for (int e = 0; e < 64; e++) {
        if (e == 31 || e == 32) {
            EXPECT_EQ(texel(cleared, e), k_clear);
            // Both colours are opaque, so no texel between them can be transparent unless the
            // clearing put it there.
            EXPECT_NE(texel(plain, e), k_clear);
        } else {
            EXPECT_EQ(texel(cleared, e), texel(plain, e)) << e;
        }
    }
    // The buffer still holds the opaque ramp from above, so the zeros prove a write. With a count
    // of 0 the null colour and ratio pointers must not be read.
    lumo_filter_ramp_texels(plain, 0, nullptr, nullptr, 1);
    for (int e = 0; e < 64; e++) ASSERT_EQ(texel(plain, e), k_clear);
}

// ---- the texture build ----

struct TextureBuilds : DrawFixture {
    // A deque keeps its elements in place when it grows at the end, so the pointers bitmap() has
    // handed out stay good when a test asks for more.
    std::deque<BitmapDef> bitmaps;
    // When the outer vector grows, the inner ones are moved and keep their heap buffers, so the
    // pixels pointers stored in earlier bitmaps still hold.
    std::vector<std::vector<uint8_t>> pixel_store;
    // Makes a bitmap owned by the fixture, with an id of its own from 201 up. The store is four
    // bytes per pixel even when channels says 3. The threshold is the dither index that decides
    // about mipmaps just below full scale.
    BitmapDef *bitmap(uint16_t w, uint16_t h, uint8_t channels = 4, uint8_t threshold = 0) {
        bitmaps.emplace_back();
        BitmapDef *b = &bitmaps.back();
        memset(b, 0, sizeof *b);
        b->head.kind = LUMO_KIND_BITMAP;
        b->head.library_slot = -1;
        b->head.id = (uint16_t)(200 + bitmaps.size());
        b->width = w;
        b->height = h;
        b->channels = channels;
        b->flags = (uint8_t)(threshold << LUMO_BITMAP_THRESHOLD_SHIFT);
        pixel_store.emplace_back((size_t)w * h * 4);
        // Since 7 is odd, the first 256 bytes are all different, so a swapped channel or a shifted
        // row in a small bitmap cannot pass unseen.
        for (size_t i = 0; i < pixel_store.back().size(); i++) pixel_store.back()[i] = (uint8_t)(i * 7);
        b->pixels = pixel_store.back().data();
        return b;
    }
};

// The source is RGBA and the host asks for BGRA, so the one-row build has to convert while it
// copies. The same call shows what the host is offered at Begin: sizes, flags and a scratch
// buffer.
TEST_F(TextureBuilds, OneRowTexturesReachTheHostInItsLayout) {
    Lumo *p = tile_player();
    rec->texture_layout = PIXA_LAYOUT_BGRA;
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PixaTextureHandle slot = nullptr;
    PixaTextureHandle handle = lumo_make_texture(p, &slot, 1, rgba, 2, 1);
    ASSERT_NE(handle, nullptr);
    RecordedCall begin = rec->last(PIXA_SLOT_MAKE_TEXTURE_BEGIN);
    // The recorded integers follow the parameters of MakeTexture_Begin: width, height, format,
    // flags.
    EXPECT_EQ(begin.ints, (std::vector<int64_t>{2, 1, 0, 1}));
    EXPECT_EQ(begin.build_in.scratch_size, 65536u);
    EXPECT_NE(begin.build_in.scratch, nullptr);
    const RecordedTexture *tex = rec->texture(handle);
    ASSERT_NE(tex, nullptr);
    // Red and blue change places and green and alpha stay: 1, 2, 3, 4 becomes 3, 2, 1, 4.
    EXPECT_EQ(tex->pixels, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_EQ(p->scratch_top, p->scratch_size);  // the scratch offered to the host is back
}

// Two ways for a build to fail after Begin has succeeded. Either way End must still be called, the
// half-made texture freed, no handle returned and the scratch given back.
TEST_F(TextureBuilds, LayoutsWithoutConverterAndEmptyBlocksFailTheTexture) {
    Lumo *p = tile_player();
    const uint8_t rgba[8] = {};
    PixaTextureHandle slot = nullptr;
    // Layout 3 stands for one the library has no pixel converter for.
    rec->texture_layout = 3;
    EXPECT_EQ(lumo_make_texture(p, &slot, 0, rgba, 2, 1), nullptr);
    // The pair is closed and what the host made goes straight back.
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_END), 1u);
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 1u);
    // A host that hands out blocks without rows or destination: no endless asking, no writes.
    rec->texture_layout = PIXA_LAYOUT_RGBA;
    // Static, because the library is given a pointer to this table and not a copy. The
    // replacements capture nothing, as they must to become plain function pointers, and so reach
    // the recorder through RecordingBackend::table().
    static PixaFunctions empty_blocks;
    empty_blocks = *RecordingBackend::table();
    empty_blocks.MakeTexture_Begin = [](PixaTextureHandle *slot, int32_t w, int32_t h, int32_t format, uint32_t flags,
                                        PixaTextureBuild *build, PixaStats *stats) {
        // The recorder still runs first, so the call is counted and a texture exists; only the
        // block it hands out is emptied afterwards.
        int32_t begun = RecordingBackend::table()->MakeTexture_Begin(slot, w, h, format, flags, build, stats);
        build->rows = 0;
        build->destination = nullptr;
        return begun;
    };
    empty_blocks.MakeTexture_More = [](PixaTextureBuild *build) {
        build->rows = 0;
        build->destination = nullptr;
    };
    LumoSetPixa(&empty_blocks);
    rec->clear();
    BitmapDef *b = bitmap(4, 4);
    int32_t alpha, w, h;
    // The multi-row build would ask More for ever if it only waited for its four rows to be
    // filled, so it has to give up on a block of zero rows. The one-row build below must notice
    // the null destination instead of copying to it.
    EXPECT_EQ(lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1, 1), nullptr);
    EXPECT_EQ(lumo_make_texture(p, &slot, 0, rgba, 2, 1), nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_END), 2u);
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 2u);
    // The failed build leaves nothing cached in the bitmap, so a later draw starts afresh.
    EXPECT_EQ(b->texture, nullptr);
    EXPECT_EQ(p->scratch_top, p->scratch_size);
    // The table is set for the whole library, not for one player, so it has to be put back. The
    // checks since it was changed are EXPECTs, which do not return early and skip this line.
    LumoSetPixa(RecordingBackend::table());
}

// Follows one bitmap through its texture's life: built block by block, locked and reused, rebuilt
// after the host dropped it, and refused. The steps build on each other, because the handle cached
// in b->texture is carried from one to the next.
TEST_F(TextureBuilds, BitmapPixelsGoIntoTheHostsBlocksRowByRow) {
    Lumo *p = tile_player();
    // One row per block means that four rows take the block from Begin and three more from More,
    // the count checked below.
    rec->texture_rows_per_block = 1;
    rec->texture_layout = PIXA_LAYOUT_ARGB;
    BitmapDef *b = bitmap(3, 4);
    int32_t alpha = -1, w = 0, h = 0;
    PixaTextureHandle handle = lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(b->texture, handle);
    EXPECT_EQ(alpha, 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_MORE), 3u);
    const RecordedTexture *tex = rec->texture(handle);
    ASSERT_NE(tex, nullptr);
    for (int i = 0; i < 12; i++) {
        // ARGB puts the source's alpha first and its red second. The rows arrive in separate
        // blocks, yet the result has to read as one run of 12 pixels.
        const uint8_t *src = b->pixels + 4 * i;
        const uint8_t *dst = &tex->pixels[4 * i];
        ASSERT_EQ(dst[0], src[3]) << i;
        ASSERT_EQ(dst[1], src[0]) << i;
    }
    // Drawn again at the same scale: locked and reused.
    rec->clear();
    EXPECT_EQ(lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f), handle);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 0u);
    EXPECT_EQ(rec->count(PIXA_SLOT_TRY_TO_LOCK_TEXTURE), 1u);
    // Dropped by the host: made again, and the dropped handle handed back.
    rec->drop_texture(handle);
    PixaTextureHandle again = lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f);
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, handle);
    // Cleared after the rebuild and before the flush, so the one FreeTexture counted below is
    // known to come from the deferred list.
    rec->clear();
    lumo_flush_deferred_frees();
    ASSERT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), handle);
    // A refused build keeps no handle and is tried again at the next use.
    rec->drop_texture(again);
    // Queues a single refusal. The next Begin uses it up, and the one after that succeeds again,
    // as the last line of the test needs.
    rec->make_texture_begin_results.push_back(0);
    EXPECT_EQ(lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(b->texture, nullptr);
    EXPECT_NE(lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f), nullptr);
}

// The bitmap's flags say who owns its texture. When the lock fails, the draw replaces the texture
// in all three cases, and the flag decides by which call, if by any, the old handle is given back.
TEST_F(TextureBuilds, ATextureWhoseLockIsRefusedGoesBackTheWayItCame) {
    Lumo *p = tile_player();
    BitmapDef *b = bitmap(2, 2);
    const uint8_t rgba[4] = {};
    struct Case {
        uint8_t flag;
        size_t frees, resource_frees;
    };
    // The library's own texture is freed through FreeTexture, a resource file's through slot 33, and one the
    // host supplied stays the host's.
    const Case cases[] = {{0, 1, 0}, {LUMO_BITMAP_RESOURCE_TEXTURE, 0, 1}, {LUMO_BITMAP_HOST_TEXTURE, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.flag);
        PixaTextureHandle slot = nullptr;
        // Made through the recorder so that the handle is one it knows and can drop; the flag set
        // below then makes it pass for a texture of each origin.
        PixaTextureHandle old = lumo_make_texture(p, &slot, 0, rgba, 1, 1);
        b->texture = old;
        b->flags = c.flag;
        rec->drop_texture(old);
        rec->clear();
        int32_t alpha, w, h;
        PixaTextureHandle made = lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f);
        EXPECT_NE(made, nullptr);
        EXPECT_NE(made, old);
        // The replacement was built by the library, so the marks of foreign ownership must go, or
        // it would later be freed the wrong way or not at all.
        EXPECT_EQ(b->flags & (LUMO_BITMAP_HOST_TEXTURE | LUMO_BITMAP_RESOURCE_TEXTURE), 0);
        lumo_flush_deferred_frees();
        EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), c.frees);
        EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE), c.resource_frees);
        for (int slot_index : {PIXA_SLOT_FREE_TEXTURE, PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE})
            if (rec->count(slot_index) != 0) EXPECT_EQ(rec->last(slot_index).p(0), old);
        // The next case overwrites b->texture, so the one made here is released first, and flushed
        // so that its free does not land in the next case's counts.
        lumo_release_bitmap_texture(p, b);
        lumo_flush_deferred_frees();
    }
}

// First the decision alone, case by case, then its effect on a cached texture. Just below full
// scale each bitmap's threshold decides; at half scale one reduced axis is enough. Where the host
// wants powers of two, a width of 60 rules mipmaps out and 64 does not. Forcing them works even at
// full scale.
TEST_F(TextureBuilds, MipmapsAtReducedScales) {
    Lumo *p = tile_player();
    struct Case {
        float sx, sy;
        uint8_t threshold;
        uint16_t w, h;
        uint32_t pow2, force;
        int want;
    } cases[] = {
        {0.95f, 0.95f, 0, 64, 64, 0, 0, 0}, {0.95f, 0.95f, 7, 64, 64, 0, 0, 0},
        // At 0.91 only the thresholds of t = 0, 0.125 and 0.0625 (indices 0, 4 and 8) stay without.
        {0.91f, 0.91f, 0, 64, 64, 0, 0, 0}, {0.91f, 0.91f, 4, 64, 64, 0, 0, 0}, {0.91f, 0.91f, 8, 64, 64, 0, 0, 0},
        {0.91f, 0.91f, 1, 64, 64, 0, 0, 1}, {0.91f, 0.91f, 2, 64, 64, 0, 0, 1}, {0.91f, 0.91f, 15, 64, 64, 0, 0, 1},
        {0.5f, 1.0f, 0, 60, 64, 0, 0, 1},   {0.5f, 1.0f, 0, 60, 64, 1, 0, 0},   {0.5f, 1.0f, 0, 64, 64, 1, 0, 1},
        {1.0f, 1.0f, 0, 64, 64, 0, 1, 1},
    };
    for (const Case &c : cases) {
        BitmapDef *b = bitmap(c.w, c.h, 4, c.threshold);
        p->pixa_info.pow2_textures = c.pow2;
        p->draw.force_mipmaps = (uint8_t)c.force;
        EXPECT_EQ(lumo_bitmap_wants_mipmaps(p, b, c.sx, c.sy), c.want)
            << c.sx << "x" << c.sy << " threshold " << (int)c.threshold << " pow2 " << c.pow2;
    }
    p->pixa_info.pow2_textures = 0;
    // The last case leaves mipmaps forced. Without this reset the first texture below would be
    // made with them, and there would be nothing to rebuild.
    p->draw.force_mipmaps = 0;
    // A texture made for full scale is made again with mipmaps when drawn reduced.
    BitmapDef *b = bitmap(8, 8);
    int32_t alpha, w, h;
    PixaTextureHandle first = lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 1.0f, 1.0f);
    EXPECT_EQ(rec->last(PIXA_SLOT_MAKE_TEXTURE_BEGIN).i(3), 0);
    rec->clear();
    PixaTextureHandle second = lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 0.5f, 0.5f);
    EXPECT_NE(second, first);
    EXPECT_EQ(rec->last(PIXA_SLOT_MAKE_TEXTURE_BEGIN).i(3), 1);
    // The bitmap remembers that its texture has mipmaps, next to the threshold bits in the same
    // flags byte.
    EXPECT_TRUE(b->flags & LUMO_BITMAP_MIPMAPS);
    lumo_flush_deferred_frees();
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), first);
}

// Forced mipmaps and a quarter scale would each make the library rebuild a texture of its own.
// With either flag set it has to use the handle as it is, without a build, a free or a change to
// the flags.
TEST_F(TextureBuilds, HostTexturesAreNeverRebuiltEvenWhenMipmapsAreForced) {
    Lumo *p = tile_player();
    BitmapDef *b = bitmap(8, 8);
    const uint8_t rgba[4] = {};
    PixaTextureHandle slot = nullptr;
    PixaTextureHandle host = lumo_make_texture(p, &slot, 0, rgba, 1, 1);
    // Both passes can share one handle because neither may free it.
    for (uint8_t flag : {(uint8_t)LUMO_BITMAP_HOST_TEXTURE, (uint8_t)LUMO_BITMAP_RESOURCE_TEXTURE}) {
        b->texture = host;
        b->flags = flag;
        LumoPlayerForceMipmaps(p, 1);
        rec->clear();
        int32_t alpha, w, h;
        EXPECT_EQ(lumo_make_image_texture(p, b, 65, &alpha, &w, &h, 0.25f, 0.25f), host);
        lumo_flush_deferred_frees();
        EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 0u);
        EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 0u);
        EXPECT_EQ(b->flags, flag);
    }
    // Setting and clearing go through the public call here, and the field shows that the clearing
    // arrived.
    LumoPlayerForceMipmaps(p, 0);
    EXPECT_EQ(p->draw.force_mipmaps, 0);
}

// ---- fill styles ----

struct Fills : DrawFixture {
    // The start colour goes to index 0 and the end colour to index 1; the ratio given to the setup
    // picks between them, and -1 reads only the start.
    FillStyle solid(std::array<uint8_t, 4> start, std::array<uint8_t, 4> end) {
        FillStyle f;
        memset(&f, 0, sizeof f);
        f.type = LUMO_FILL_SOLID;
        memcpy(f.colors[0], start.data(), 4);
        memcpy(f.colors[1], end.data(), 4);
        return f;
    }
    // Both matrices are the same, so a morph ratio changes the gradient's colours but not its
    // placing. The last two of the six numbers are the translation. The fill only points at the
    // record, so a test can alter it between setups.
    FillStyle gradient(uint8_t type, GradientRecord *g, std::array<float, 6> m = {1, 0, 0, 1, 0, 0}) {
        FillStyle f;
        memset(&f, 0, sizeof f);
        f.type = type;
        memcpy(f.matrices[0], m.data(), sizeof f.matrices[0]);
        memcpy(f.matrices[1], m.data(), sizeof f.matrices[1]);
        f.gradient = g;
        return f;
    }
};

// s and t of the state's texture matrix at a point.
void st_at(const PixaRenderState &s, float x, float y, float *out_s, float *out_t) {
    const float *m = s.texture_matrix;
    *out_s = m[0] * x + m[1] * y + m[3];
    *out_t = m[4] * x + m[5] * y + m[7];
}

// Only a colour whose alpha is exactly 1 after the morph may replace what lies below; 254 already
// needs blending. At ratio 0.5 the alpha is 227.5, not rounded to a byte. In the last case the
// end's alpha of 200 does not matter, because ratio 0 is wholly the start.
TEST_F(Fills, SolidColoursMorphsAndBlendKinds) {
    Lumo *p = tile_player();
    PixaRenderState s;
    struct Case {
        std::array<uint8_t, 4> start, end;
        float ratio;
        uint8_t blend;
        float r, g, b, a;
    } cases[] = {{{{255, 0, 0, 255}}, {{0, 0, 255, 255}}, -1.0f, PIXA_BLEND_REPLACE, 1, 0, 0, 1},
                 {{{255, 0, 0, 254}}, {{0, 0, 255, 255}}, -1.0f, PIXA_BLEND_ALPHA, 1, 0, 0, 254 / 255.0f},
                 {{{255, 0, 0, 255}}, {{0, 0, 255, 255}}, 0.25f, PIXA_BLEND_REPLACE, 0.75f, 0, 0.25f, 1},
                 {{{255, 0, 0, 255}}, {{0, 0, 255, 200}}, 0.5f, PIXA_BLEND_ALPHA, 0.5f, 0, 0.5f, 227.5f / 255.0f},
                 {{{255, 0, 0, 255}}, {{0, 0, 255, 200}}, 0.0f, PIXA_BLEND_REPLACE, 1, 0, 0, 1}};
    for (const Case &c : cases) {
        FillStyle f = solid(c.start, c.end);
        EXPECT_EQ(lumo_setup_fill_style(p, &s, &f, c.ratio, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(s.blend_kind, c.blend) << c.ratio;
        EXPECT_NEAR(s.color[0], c.r, 1e-5f);
        EXPECT_NEAR(s.color[1], c.g, 1e-5f);
        EXPECT_NEAR(s.color[2], c.b, 1e-5f);
        EXPECT_NEAR(s.color[3], c.a, 1e-5f);
        EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_NONE);
    }
    // The colour transform multiplies (alpha clamped to 1) and points at its offsets.
    Cxform cx;
    memset(&cx, 0, sizeof cx);
    cx.has_mult = cx.has_add = 1;
    // Worked out per channel: red 200 * 0.5 = 100, green 100 * -1 ends at 0, blue 100 * 2 = 200,
    // and alpha 128 * 3 passes 255 and stops at 1.
    const float mult[4] = {0.5f, -1.0f, 2.0f, 3.0f};
    memcpy(cx.mult, mult, sizeof mult);
    cx.add[0] = 20;
    FillStyle f = solid({{200, 100, 100, 128}}, {{0, 0, 0, 0}});
    lumo_setup_fill_style(p, &s, &f, -1.0f, &cx, nullptr, nullptr, nullptr);
    // The offset of 20 is not in this value. It travels separately, through the pointer checked
    // below.
    EXPECT_NEAR(s.color[0], 100 / 255.0f, 1e-5f);
    EXPECT_EQ(s.color[1], 0.0f);
    EXPECT_NEAR(s.color[2], 200 / 255.0f, 1e-5f);
    EXPECT_EQ(s.color[3], 1.0f);
    // The state points into the transform itself, so the transform has to live as long as the
    // state is in use.
    EXPECT_EQ(s.color_offsets, cx.add);
}

// A gradient lives in a square from -16384 to 16384. The linear kind maps it to s from 0 to 1 with
// t fixed at 0; the radial kind maps it to -1 to 1 on both axes, so that the centre is 0 and the
// edge 1.
TEST_F(Fills, GradientTextureMatricesSpanTheGradientSquare) {
    Lumo *p = tile_player();
    GradientRecord g = gradient_of({{0, k_black}, {255, k_white}});
    PixaRenderState s;
    FillStyle linear = gradient(LUMO_FILL_LINEAR_GRADIENT, &g);
    ASSERT_EQ(lumo_setup_fill_style(p, &s, &linear, -1.0f, nullptr, nullptr, nullptr, nullptr), 1);
    float ss, tt;
    st_at(s, -16384, 0, &ss, &tt);
    EXPECT_FLOAT_EQ(ss, 0.0f);
    st_at(s, 16384, 500, &ss, &tt);
    EXPECT_FLOAT_EQ(ss, 1.0f);
    EXPECT_EQ(tt, 0.0f);
    EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_BITMAP);
    EXPECT_EQ(s.flags & PIXA_STATE_GRADIENT_RAMP, (uint32_t)PIXA_STATE_GRADIENT_RAMP) << "a ramp, not a bitmap";
    EXPECT_EQ(s.blend_kind, PIXA_BLEND_ALPHA);
    EXPECT_EQ(s.texgen, 1);
    EXPECT_NE(s.texture, nullptr);
    EXPECT_EQ(linear.texture, s.texture);  // cached in the fill
    FillStyle radial = gradient(LUMO_FILL_RADIAL_GRADIENT, &g, {2, 0, 0, 2, 100, 50});
    lumo_setup_fill_style(p, &s, &radial, -1.0f, nullptr, nullptr, nullptr, nullptr);
    // The fill's matrix doubles the square and moves it to (100, 50), so its right edge lies 2 *
    // 16384 from that centre.
    st_at(s, 100 + 2 * 16384, 50, &ss, &tt);
    EXPECT_FLOAT_EQ(ss, 1.0f);
    EXPECT_FLOAT_EQ(tt, 0.0f);
    EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_RADIAL);
    EXPECT_EQ(s.flags & PIXA_STATE_GRADIENT_RAMP, (uint32_t)PIXA_STATE_GRADIENT_RAMP);
    g.focal = 0.5f;
    FillStyle focal = gradient(LUMO_FILL_FOCAL_GRADIENT, &g);
    lumo_setup_fill_style(p, &s, &focal, -1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_FOCAL);
    // The focal point is pulled in slightly and its sign turned: 0.5 * 0.999 = 0.4995. The other
    // two values derive from it, with 1 - 0.4995 * 0.4995 as the divisor, about 0.7505.
    EXPECT_FLOAT_EQ(s.focal[0], -0.4995f);
    EXPECT_FLOAT_EQ(s.focal[1], -0.4995f / (1 - 0.4995f * 0.4995f));
    EXPECT_FLOAT_EQ(s.focal[2], 1 / (1 - 0.4995f * 0.4995f));
    // Spread modes to wrap modes: pad 0, reflect mirrors, repeat repeats.
    for (auto spread : {std::make_pair(0, 0), std::make_pair(1, 2), std::make_pair(2, 1), std::make_pair(3, 0)}) {
        // The spread is read from the record at every setup, so the linear fill takes the new mode
        // although its ramp is already cached. An unknown mode, 3, falls back to pad.
        g.spread = (uint8_t)spread.first;
        lumo_setup_fill_style(p, &s, &linear, -1.0f, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(s.wrap_mode, spread.second);
    }
}

// A ramp cached in the fill is used again as long as the host still lets it be locked. A plain
// gradient thus builds once, while a morphing one cannot keep its ramp because the colours depend
// on the ratio.
TEST_F(Fills, CachedRampsAreKeptLockedOrMadeAgain) {
    Lumo *p = tile_player();
    GradientRecord g = gradient_of({{0, k_red}, {255, k_blue}});
    FillStyle f = gradient(LUMO_FILL_LINEAR_GRADIENT, &g);
    PixaRenderState s;
    lumo_setup_fill_style(p, &s, &f, -1.0f, nullptr, nullptr, nullptr, nullptr);
    PixaTextureHandle first = f.texture;
    lumo_setup_fill_style(p, &s, &f, -1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(f.texture, first);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 1u);
    rec->drop_texture(first);
    lumo_setup_fill_style(p, &s, &f, -1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(f.texture, first);
    // The dropped ramp goes back to the host.
    rec->clear();
    lumo_flush_deferred_frees();
    ASSERT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), first);
    // A morphing gradient's ramp is dropped and made for every draw.
    rec->clear();
    PixaTextureHandle before = f.texture;
    lumo_setup_fill_style(p, &s, &f, 0.5f, nullptr, nullptr, nullptr, nullptr);
    // Unlike the dropped ramp above, this one reaches FreeTexture without the test flushing the
    // deferred list.
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), before);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 1u);
}

// The texture matrix is the inverse of the fill's, so these have none: all zeros, two parallel
// rows (1 * 4 - 2 * 2 = 0), a NaN, and a scale so small that its determinant of 1e-60 is zero as a
// float. The return value 0 tells the caller to skip the fill.
TEST_F(Fills, FillsWhoseMatrixDoesNotInvertAreSkipped) {
    Lumo *p = tile_player();
    GradientRecord g = gradient_of({{0, k_red}, {255, k_blue}});
    for (std::array<float, 6> m : {std::array<float, 6>{0, 0, 0, 0, 5, 5}, std::array<float, 6>{1, 2, 2, 4, 0, 0},
                                   std::array<float, 6>{NAN, 0, 0, 1, 0, 0}, std::array<float, 6>{1e-30f, 0, 0, 1e-30f, 0, 0}}) {
        FillStyle f = gradient(LUMO_FILL_RADIAL_GRADIENT, &g, m);
        PixaRenderState s;
        memset(&s, 0xFF, sizeof s);  // NaN in every float: whatever is left unwritten shows
        EXPECT_EQ(lumo_setup_fill_style(p, &s, &f, -1.0f, nullptr, nullptr, nullptr, nullptr), 0) << m[0];
        EXPECT_EQ(s.color[3], 0.0f);
        EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_NONE);
        // An infinity or NaN from dividing by the determinant must not reach the state, even
        // though the fill is skipped.
        for (float v : s.texture_matrix) EXPECT_TRUE(std::isfinite(v));
    }
}

// The fill type decides two things: repeating or clamped, and, for the hard types, point sampling.
// The global smoothing switch overrides only the second. With three channels the bitmap counts as
// opaque.
TEST_F(Fills, BitmapFillsSampleByTypeAndScale) {
    Lumo *p = tile_player();
    std::vector<uint8_t> px(4 * 2 * 4, 255);
    BitmapDef b = bitmap_def(9, 4, 2, 3, px.data());
    struct Case {
        uint8_t type, wrap, point;
    } cases[] = {{LUMO_FILL_REPEATING_BITMAP, 1, 0},
                 {LUMO_FILL_CLIPPED_BITMAP, 0, 0},
                 {LUMO_FILL_REPEATING_BITMAP_HARD, 1, 1},
                 {LUMO_FILL_CLIPPED_BITMAP_HARD, 0, 1}};
    for (uint32_t smoothing : {0u, 1u}) {
        lumo_force_bitmap_smoothing = smoothing;
        for (const Case &c : cases) {
            FillStyle f;
            memset(&f, 0, sizeof f);
            f.type = c.type;
            const float m[6] = {2, 0, 0, 2, 10, 20};  // two pixels per texel
            memcpy(f.matrices[0], m, sizeof m);
            memcpy(f.matrices[1], m, sizeof m);
            f.bitmap = &b;
            PixaRenderState s;
            ASSERT_EQ(lumo_setup_fill_style(p, &s, &f, -1.0f, nullptr, nullptr, nullptr, nullptr), 1);
            EXPECT_EQ(s.wrap_mode, c.wrap);
            EXPECT_EQ(s.point_sampling, smoothing ? 0 : c.point) << (int)c.type;
            EXPECT_EQ(s.blend_kind, PIXA_BLEND_REPLACE);  // opaque bitmap, no transform
            EXPECT_EQ(s.flags & PIXA_STATE_GRADIENT_RAMP, 0u) << "a bitmap, not a ramp";
            float ss, tt;
            // Four by two texels at two pixels each cover 8 by 4 pixels from (10, 20), so this
            // point must map to (1, 1).
            st_at(s, 10 + 8, 20 + 4, &ss, &tt);  // the far corner of the bitmap
            EXPECT_FLOAT_EQ(ss, 1.0f);
            EXPECT_FLOAT_EQ(tt, 1.0f);
        }
    }
    // The switch is a global and would otherwise stay on for later tests.
    lumo_force_bitmap_smoothing = 0;
    // A fill without a bitmap stays as reset.
    FillStyle none;
    memset(&none, 0, sizeof none);
    none.type = LUMO_FILL_CLIPPED_BITMAP;
    PixaRenderState s;
    lumo_setup_fill_style(p, &s, &none, -1.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_NONE);
    EXPECT_EQ(s.color[3], 1.0f);
    // The screen scale of a fill: its own largest coefficients times the world matrix's.
    const float fm[6] = {0.5f, -0.25f, 0.1f, 2.0f, 0, 0};
    const float world[6] = {3, 1, -4, 2, 0, 0};
    float sx, sy;
    // Magnitudes count, not signs, and each axis takes its own pair: x the first two numbers, y
    // the next two. So x is 0.5 * 3 = 1.5 and y is 2 * |-4| = 8.
    lumo_bitmap_fill_scale(p, &sx, &sy, fm, -1.0f, fm, world);
    EXPECT_FLOAT_EQ(sx, 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(sy, 2.0f * 4.0f);
}

// Textures the host refuses (0 from Begin, or a null handle from End) leave the fills drawn without them:
// gradients keep their texture kind with a null texture, bitmap fills draw untextured in white.
TEST_F(Fills, RefusedTexturesLeaveGradientKindsWithoutTextureAndBitmapsWhite) {
    Lumo *p = tile_player();
    GradientRecord g = gradient_of({{0, k_red}, {255, k_blue}});
    std::vector<uint8_t> px(2 * 2 * 4, 255);
    BitmapDef b = bitmap_def(9, 2, 2, 3, px.data());
    for (bool at_end : {false, true}) {
        struct Case {
            uint8_t type, kind;
            uint32_t ramp_flag;
        } cases[] = {{LUMO_FILL_LINEAR_GRADIENT, PIXA_TEXTURE_BITMAP, PIXA_STATE_GRADIENT_RAMP},
                     {LUMO_FILL_RADIAL_GRADIENT, PIXA_TEXTURE_RADIAL, PIXA_STATE_GRADIENT_RAMP},
                     {LUMO_FILL_FOCAL_GRADIENT, PIXA_TEXTURE_FOCAL, PIXA_STATE_GRADIENT_RAMP},
                     {LUMO_FILL_CLIPPED_BITMAP, PIXA_TEXTURE_NONE, 0},
                     {LUMO_FILL_REPEATING_BITMAP_HARD, PIXA_TEXTURE_NONE, 0}};
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + (at_end ? " refused at End" : " refused at Begin"));
            // Exactly one of the two refusals is active in each pass: Begin answering 0, or Begin
            // succeeding and End giving a null handle.
            rec->make_texture_begin_default = at_end ? 1 : 0;
            rec->null_texture_handles = at_end;
            rec->clear();
            // A new fill for every case, so no ramp from an earlier one can be cached in it. The
            // bitmap is shared, but a refused build leaves no texture in it either.
            FillStyle f = gradient(c.type, &g);
            // The helper builds only gradient fills, so for the bitmap types the gradient is
            // swapped for the bitmap here.
            if (c.kind == PIXA_TEXTURE_NONE) {
                f.gradient = nullptr;
                f.bitmap = &b;
            }
            PixaRenderState s;
            ASSERT_EQ(lumo_setup_fill_style(p, &s, &f, -1.0f, nullptr, nullptr, nullptr, nullptr), 1);
            EXPECT_GE(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 1u);
            EXPECT_EQ(s.texture, nullptr);
            EXPECT_EQ(s.texture_kind, c.kind);
            EXPECT_EQ(s.flags & PIXA_STATE_GRADIENT_RAMP, c.ramp_flag);
            EXPECT_EQ(s.blend_kind, c.kind == PIXA_TEXTURE_NONE ? PIXA_BLEND_REPLACE : PIXA_BLEND_ALPHA);
            EXPECT_EQ(std::vector<float>(s.color, s.color + 4), (std::vector<float>{1, 1, 1, 1}));
        }
    }
    rec->make_texture_begin_default = 1;
    rec->null_texture_handles = false;
}

// ---- Bitmap objects ----

struct BitmapObjects : DrawFixture {};

// Behaviour 130 turns the meaning of the node's smoothing flag round: at version 10 an unset flag
// means point sampling, at version 5 a set one does. The four cases are the whole truth table.
TEST_F(BitmapObjects, SmoothingIsExclusiveOredWithTheDrawingBehaviour) {
    Lumo *p = tile_player();
    std::vector<uint8_t> px(4 * 4 * 4, 255);
    BitmapDef b = bitmap_def(7, 4, 4, 4, px.data());
    DisplayNode *node = place(&p->stage_node, 1, &b.head);
    ASSERT_NE(node, nullptr);
    struct Case {
        int32_t version;  // of behaviour 130
        bool smoothing;
        int point;
    } cases[] = {{10, false, 1}, {10, true, 0}, {5, false, 0}, {5, true, 1}};
    for (const Case &c : cases) {
        // This takes no player, so it holds beyond this one and is set back after the loop.
        LumoConfigureVersionedBehavior(130, c.version);
        if (c.smoothing) node->flags_e |= LUMO_NODE_E_SMOOTHING;
        else node->flags_e &= (uint8_t)~LUMO_NODE_E_SMOOTHING;
        rec->clear();
        EXPECT_EQ(lumo_draw_bitmap(p, node, nullptr), 1);
        ASSERT_EQ(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
        RecordedCall draw = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
        EXPECT_EQ(draw.state.state.point_sampling, c.point) << c.version << " " << c.smoothing;
        EXPECT_EQ(draw.state.state.texture_kind, PIXA_TEXTURE_BITMAP);
        EXPECT_EQ(draw.state.state.wrap_mode, 0);
        EXPECT_EQ(draw.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XY);
        // Four corners of two floats each make the 32 bytes. They run round the rectangle from (0,
        // 0) in the bitmap's own pixels, here 4 by 4.
        std::vector<float> xy(8);
        memcpy(xy.data(), draw.vertices.data(), 32);
        EXPECT_EQ(xy, (std::vector<float>{0, 0, 4, 0, 4, 4, 0, 4}));
        // Slot -1 asks for the last call of any kind: the texture locked for the draw must be let
        // go after the triangles are issued, not before.
        EXPECT_EQ(rec->last(-1).slot, PIXA_SLOT_UNLOCK_HANDLES);
    }
    LumoConfigureVersionedBehavior(130, 0x7fffffff);
    // A script Bitmap without BitmapData draws nothing and still answers 1.
    BitmapDef script = b;
    // In this test an id of 0 is what sets the script's bitmap apart from the library one it is
    // copied from; size and pixels stay the same.
    script.head.id = 0;
    node->definition = &script.head;
    rec->clear();
    EXPECT_EQ(lumo_draw_bitmap(p, node, nullptr), 1);
    EXPECT_EQ(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 0u);
    node->definition = &b.head;
}

// Without a texture the rectangle keeps the bitmap's size of 3 by 2. It is drawn in opaque white
// with no blending, even though a four-channel bitmap would otherwise count as having alpha.
TEST_F(BitmapObjects, ARefusedTextureDrawsAnUntexturedWhiteReplaceRectangle) {
    Lumo *p = tile_player();
    std::vector<uint8_t> px(3 * 2 * 4, 255);
    BitmapDef b = bitmap_def(7, 3, 2, 4, px.data());
    DisplayNode *node = place(&p->stage_node, 1, &b.head);
    ASSERT_NE(node, nullptr);
    rec->make_texture_begin_default = 0;
    rec->clear();
    EXPECT_EQ(lumo_draw_bitmap(p, node, nullptr), 1);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 1u);
    ASSERT_EQ(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
    RecordedCall draw = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    const PixaRenderState &s = draw.state.state;
    EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_NONE);
    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(s.blend_kind, PIXA_BLEND_REPLACE);
    EXPECT_EQ(std::vector<float>(s.color, s.color + 4), (std::vector<float>{1, 1, 1, 1}));
    std::vector<float> xy(8);
    memcpy(xy.data(), draw.vertices.data(), 32);
    EXPECT_EQ(xy, (std::vector<float>{0, 0, 3, 0, 3, 2, 0, 2}));
    rec->make_texture_begin_default = 1;
}

// Here the texture coordinates come with the vertices, so the state's own generation is off and
// the format is XYST. Origin (5, 6) and size 10 by 20 put the far corner at (15, 26), and s and t
// run from 0 to 1 across the rectangle whatever its size.
TEST_F(BitmapObjects, TexturedRectsUseTheQuadsOwnCoordinates) {
    Lumo *p = tile_player();
    std::vector<uint8_t> px(2 * 2 * 4, 255);
    BitmapDef b = bitmap_def(8, 2, 2, 3, px.data());
    lumo_draw_textured_rect(p, &b, nullptr, 5, 6, 10, 20, 1);
    RecordedCall draw = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    EXPECT_EQ(draw.state.state.texgen, 0);
    EXPECT_EQ(draw.state.state.point_sampling, 1);
    EXPECT_EQ(draw.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XYST);
    std::vector<float> v(16);
    // Four vertices of x, y, s and t are 16 floats, 64 bytes.
    memcpy(v.data(), draw.vertices.data(), 64);
    EXPECT_EQ(v, (std::vector<float>{5, 6, 0, 0, 15, 6, 1, 0, 15, 26, 1, 1, 5, 26, 0, 1}));
}

}  // namespace
