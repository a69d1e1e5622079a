// The glyph cache: size tolerance of entries, host bitmaps and their size range, shelf packing with its
// border, a full cache and the reuse of stale entries, glyphs too large for the texture, the box filter
// of rasterised glyphs, and refusals of unusable sizes and host bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lumo_config.h"
#include "lumo_fault.h"
#include "lumo_truetype.h"
#include "swf_shape.h"
#include "text_support.h"

namespace {

// The tests drive one cache through `lookup`, whose answer is 0 when the glyph is in the cache
// afterwards, 1 when nothing can be cached for the request, and 2 when the cache is full. They
// then read the result from two sides: the entry lists hanging from the font's
// `glyph_cache_heads`, and the texture calls that `rec` has recorded.
struct FontCacheTest : TextFixture {
    Lumo *p = nullptr;
    FontRecord *font = nullptr;

    // Has to run before `lookup` or `glyph`, because `p` and `font` are null until then. The font
    // record is taken from the player's dictionary, so the lists the tests inspect are the ones
    // the cache itself fills.
    void start(const textfix::TestFont &f = textfix::TestFont()) {
        p = text_player({f});
        font = &((FontDef *)lumo_dictionary_lookup(p, f.id, LUMO_KIND_FONT))->record;
    }
    int32_t lookup(FontRecord *f, int32_t glyph, float width, float height) {
        GlyphNote note = {f, glyph, width, height};
        return lumo_fontcache_lookup(p, &note);
    }
    // Indexes the heads directly, so the glyph must be a valid index of that font. A glyph has one
    // entry for each size range cached for it.
    int entries(FontRecord *f, int32_t glyph) {
        int n = 0;
        for (GlyphCacheEntry *e = f->glyph_cache_heads[glyph]; e != nullptr; e = e->next) n++;
        return n;
    }
    int32_t glyph(uint32_t code) { return lumo_font_codepoint_to_glyph(font, code); }
};

TEST_F(FontCacheTest, AnEntryServesRequestsWithinATenthOfItsSize) {
    start();
    int32_t a = glyph('a');
    EXPECT_EQ(lookup(font, a, 20.0f, 20.0f), 0);
    ASSERT_EQ(entries(font, a), 1);
    GlyphCacheEntry *entry = font->glyph_cache_heads[a];
    EXPECT_FLOAT_EQ(entry->x_size, 20.0f);
    EXPECT_FLOAT_EQ(entry->design_size, 0.0f);
    EXPECT_EQ(entry->frame, p->draw.frame_number);
    // An entry of 20 serves from 20 x 0.9090909 = 18.18 up to 20 x 1.1 = 22. The sizes here lie
    // just inside those ends, and those of the next loop, 18.1 and 22.05, just outside.
    for (float size : {18.19f, 20.0f, 22.0f})
        EXPECT_EQ(lumo_fontcache_match(p, font, a, size, size), entry) << size;
    for (float size : {18.1f, 22.05f}) EXPECT_EQ(lumo_fontcache_match(p, font, a, size, size), nullptr) << size;
    EXPECT_EQ(lumo_fontcache_match(p, font, a, 20.0f, 23.0f), nullptr) << "both sizes must match";
    EXPECT_EQ(lookup(font, a, 21.0f, 21.0f), 0);
    EXPECT_EQ(entries(font, a), 1) << "served by the entry of 20";
    EXPECT_EQ(lookup(font, a, 23.0f, 23.0f), 0);
    EXPECT_EQ(entries(font, a), 2) << "23 needs an entry of its own";
    // The quad is per unit of size: the glyph box (0..0.5, -0.8..0) with half a pixel around.
    EXPECT_LT(entry->x0, 0.0f);
    EXPECT_GT(entry->x1, 0.5f);
    // At size 20 this is 0.5 for the box, 0.05 for half a pixel on both sides, and 0.025 for one
    // pixel of the doubled raster: 0.575 in all. The tolerance leaves room for rounding to whole
    // pixels.
    EXPECT_NEAR(entry->x1 - entry->x0, 0.5f + 1.0f / 20.0f + 1.0f / 40.0f, 0.03f);
    EXPECT_LT(entry->y0, -0.8f);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 1u);
    const RecordedCall make = rec->last(PIXA_SLOT_MAKE_TEXTURE_BEGIN);
    EXPECT_EQ(make.ints, (std::vector<int64_t>{512, 512, 1, 6}));
    // Three lookups but two uploads: the request for 21 found the entry of 20 and drew nothing.
    // Both glyph images share the one texture made above.
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_REGION), 2u);
}

TEST_F(FontCacheTest, TheFirstShelfStartsAtTwoAndEverySlotKeepsItsBorder) {
    start();
    int32_t a = glyph('a'), b = glyph('b');
    // At size 10 a unit is 20 raster pixels, which gives the 10 x 16 box that the positions below
    // are worked out from. The two glyphs must be looked up in this order, as slots are handed out
    // from left to right.
    ASSERT_EQ(lookup(font, a, 10.0f, 10.0f), 0);
    ASSERT_EQ(lookup(font, b, 10.0f, 10.0f), 0);
    const LumoGlyphCacheState &cache = p->glyph_cache;
    ASSERT_EQ(cache.shelf_count, 1);
    // At twice the size the box is 10 x 16 pixels; the bitmap starts a pixel left of it.
    GlyphCacheEntry *first = font->glyph_cache_heads[a], *second = font->glyph_cache_heads[b];
    EXPECT_EQ(first->slot_width, 11);
    EXPECT_EQ(first->slot_height, 16);
    EXPECT_EQ(cache.shelves[0].y, 2);
    // The division is an integer one: 18 / 5 = 3, plus 19, gives a shelf of 22. The extra fifth
    // lets somewhat taller glyphs share the shelf.
    EXPECT_EQ(cache.shelves[0].height, (16 + 2) / 5 + 16 + 1 + 2);
    EXPECT_EQ(first->slot_x, 2);
    EXPECT_EQ(first->slot_y, 2);
    EXPECT_EQ(second->slot_x, 2 + 11 + 2);
    // Two pixels at the left edge, then 13 for each slot with its gap: 28, which is where a third
    // glyph would start.
    EXPECT_EQ(cache.shelves[0].used_width, 2 + 2 * (11 + 2));
    // The texture coordinates reach one pixel beyond the slot on each side, into the border, so s0
    // is 1/512 and t1 is 19/512. The border has to be blank there or sampling would pick up a
    // neighbour.
    EXPECT_FLOAT_EQ(first->s0, (2.0f - 1.0f) / 512.0f);
    EXPECT_FLOAT_EQ(first->t1, (2.0f + 16.0f + 1.0f) / 512.0f);
    std::vector<RecordedCall> regions = rec->calls_of(PIXA_SLOT_UPDATE_TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 2u);
    // x, y, stride, width, height, format: the padded block at the slot less the border.
    EXPECT_EQ(regions[0].ints, (std::vector<int64_t>{0, 0, 15, 15, 20, 1}));
    // The second block starts at 15 - 2 = 13, while the first covers columns 0 to 14. The uploads
    // therefore overlap in columns 13 and 14, and the later one overwrites the right border of the
    // earlier one. This loses nothing only as long as those two columns of a block are empty.
    EXPECT_EQ(regions[1].ints, (std::vector<int64_t>{13, 0, 15, 15, 20, 1}));
    const std::vector<uint8_t> &block = regions[0].bytes;
    ASSERT_EQ(block.size(), 15u * 20u);
    auto at = [&](int x, int y) { return block[(size_t)y * 15 + (size_t)x]; };
    // Rows 18 and 19 are the two border rows below the 16 rows of the slot. Row 1 is left out
    // because the filter reads the row below each pixel and may carry ink from row 2 up into it.
    // Column 1 is left out of the next loop for the same reason.
    for (int x = 0; x < 15; x++) {
        EXPECT_EQ(at(x, 0), 0) << x;
        EXPECT_EQ(at(x, 19), 0) << x;
        EXPECT_EQ(at(x, 18), 0) << x;
    }
    for (int y = 0; y < 20; y++) {
        EXPECT_EQ(at(0, y), 0) << y;
        EXPECT_EQ(at(14, y), 0) << y;
        EXPECT_EQ(at(13, y), 0) << y;
    }
    EXPECT_EQ(at(8, 10), 255) << "inside the glyph";
}

TEST_F(FontCacheTest, TheBoxFilterAveragesEachPixelWithItsRightAndLowerNeighbours) {
    start();
    int32_t a = glyph('a');
    // Rows shorter than a block of eight, and longer ones with a few pixels after the last block.
    for (float size : {7.3f, 12.9f, 23.7f}) {
        SCOPED_TRACE(size);
        // Without the flush an earlier size could leave entries behind, and the list head read
        // below might not be the one for this size.
        lumo_fontcache_flush(p);
        ASSERT_EQ(lookup(font, a, size, size), 0);
        GlyphCacheEntry *entry = font->glyph_cache_heads[a];
        int32_t w = entry->slot_width, h = entry->slot_height, stride = w + 4;
        // The same raster, filtered here.
        const FontDef *def = (const FontDef *)font->provider_user;
        const ShapeOutline *outline = &def->glyphs[a].outlines[0];
        // The cache rasterises at twice the requested size, so the comparison raster must use the
        // same scale.
        float sx = 2 * size;
        std::vector<uint8_t> expected((size_t)stride * (size_t)(h + 4), 0);
        // Has to match the cache's own origin to the pixel. At 7.3 the scale is 14.6 and the top
        // is floor(-11.68) = -12; the left is one pixel before the box, at -1.
        int32_t origin_x = (int32_t)std::floor(0.0f * sx) - 1, origin_y = (int32_t)std::floor(-0.8f * sx);
        // The raster goes two rows down and two columns in, which leaves the same border as in the
        // uploaded block, so the buffers can be compared whole.
        lumo_truetype_rasterize(p, expected.data() + 2 * stride + 2, w, h, stride, outline->vertices,
                                outline->vertex_count, 0.25f, sx, sx, origin_x, origin_y);
        bool any_partial = false;
        // The filter works in place. Going down and to the right is essential: each pixel reads
        // only itself and neighbours that have not been rewritten yet. It starts at 1, in the
        // border, because that row and column take ink from the first ones of the bitmap.
        for (int y = 1; y <= 1 + h; y++)
            for (int x = 1; x <= 1 + w; x++) {
                uint8_t *v = &expected[(size_t)y * stride + x];
                // The 2 rounds to nearest: one full pixel among four gives 257 / 4 = 64, and four
                // give 1022 / 4 = 255, so the result cannot overflow a byte.
                int sum = v[0] + v[1] + v[stride] + v[stride + 1] + 2;
                *v = (uint8_t)(sum / 4);
                any_partial |= *v > 0 && *v < 255;
            }
        EXPECT_TRUE(any_partial) << "a size that leaves partial pixels";
        EXPECT_EQ(rec->last(PIXA_SLOT_UPDATE_TEXTURE_REGION).bytes, expected);
    }
}

// The rasteriser flattens an outline in one pass into blocks of its own; the parser's own entry point
// flattens in two. Both must give the same pixels: every glyph of two fonts at several scales (unequal
// ones too, where the smaller sets the flatness), a fine flatness whose points outgrow the stack block,
// more contours than the stack holds, and points before the first move.
TEST_F(FontCacheTest, BothFlatteningFormsGiveTheSamePixels) {
    start();
    // Draws the path once with each form into blank buffers of the same size. The first result
    // says whether the pixels agree, the second whether there was any ink, since two empty buffers
    // would agree without proving anything.
    auto same = [&](const std::vector<PathVertex> &path, float flatness, float sx, float sy, int32_t x0, int32_t y0,
                    int32_t w, int32_t h) {
        std::vector<uint8_t> one((size_t)(w * h), 0), two((size_t)(w * h), 0);
        lumo_truetype_rasterize_form(0, p, one.data(), w, h, w, path.data(), (int32_t)path.size(), flatness, sx, sy,
                                     x0, y0);
        lumo_truetype_rasterize_form(1, p, two.data(), w, h, w, path.data(), (int32_t)path.size(), flatness, sx, sy,
                                     x0, y0);
        bool inked = false;
        for (uint8_t v : one) inked |= v != 0;
        return std::make_pair(one == two, inked);
    };
    int32_t glyphs = 0, inked = 0;
    for (const char *file : {"DejaVuSans.ttf", "DejaVuSerif.ttf"}) {
        std::vector<uint8_t> data = swf_blocks::read_file(textfix::dejavu(file));
        ASSERT_FALSE(data.empty()) << file;
        LumoTrueTypeState tt;
        ASSERT_TRUE(lumo_truetype_init(&tt, data.data(), data.size(), 0));
        const float scales[][2] = {{9.0f, 9.0f}, {26.5f, 26.5f}, {40.0f, 17.0f}};
        int32_t count = lumo_truetype_glyph_count(&tt);
        // Steps through the glyph indices by seven, a sample spread over the whole font.
        for (int32_t g = 0; g < count; g += 7) {
            PathVertex *outline = nullptr;
            int32_t n = lumo_truetype_outline(&tt, g, &outline);
            // Glyphs without an outline, such as a space, have nothing to compare and are not
            // counted.
            if (n <= 0) continue;
            // A copy, so that the parser's outline can be released before the checks, which may
            // leave the test early.
            std::vector<PathVertex> path(outline, outline + n);
            lumo_truetype_free_outline(outline);
            glyphs++;
            for (const auto &s : scales) {
                SCOPED_TRACE(std::string(file) + " glyph " + std::to_string(g) + " at " + std::to_string(s[0]));
                // The window starts a fifth of a unit left of the origin and one unit above the
                // baseline, and is 1.4 units wide and high plus two pixels. At scale 9 that is an
                // origin of (-1, -9) and 14 x 14 pixels. Parts of a glyph outside it are clipped,
                // by both forms alike.
                int32_t x0 = (int32_t)(-0.2f * s[0]), y0 = (int32_t)(-1.0f * s[1]);
                std::pair<bool, bool> r =
                    same(path, 0.25f, s[0], s[1], x0, y0, (int32_t)(1.4f * s[0]) + 2, (int32_t)(1.4f * s[1]) + 2);
                ASSERT_TRUE(r.first);
                inked += r.second;
            }
        }
        // A glyph with curves at a flatness fine enough for thousands of points.
        PathVertex *outline = nullptr;
        int32_t n = lumo_truetype_outline(&tt, lumo_truetype_find_glyph(&tt, 'S'), &outline);
        ASSERT_GT(n, 0);
        std::vector<PathVertex> path(outline, outline + n);
        lumo_truetype_free_outline(outline);
        EXPECT_TRUE(same(path, 0.0005f, 60.0f, 60.0f, -5, -50, 70, 70).first);
    }
    EXPECT_GT(glyphs, 500);
    // `inked` counts drawings, up to three for each glyph, so this demands ink at more than one
    // scale on average.
    EXPECT_GT(inked, glyphs);
    // A hundred small squares, each its own contour, after two lines that come before any move.
    std::vector<PathVertex> squares;
    auto vertex = [](uint8_t type, float x, float y) {
        PathVertex v;
        // Clears the fields that lines and moves do not set, so that both forms read the same
        // defined values.
        memset(&v, 0, sizeof v);
        v.type = type;
        v.x = x;
        v.y = y;
        return v;
    };
    squares.push_back(vertex(LUMO_PATH_LINE, 0.9f, 0.9f));
    squares.push_back(vertex(LUMO_PATH_LINE, 0.1f, 0.9f));
    // A grid of ten by ten with a step of 0.1. Each contour goes right by 0.06, down by 0.07 and
    // back to its start, so it is closed and does not touch the next one. At scale 50 the last
    // ends at 0.97 x 50 = 48.5, inside the 52 pixels of the window.
    for (int i = 0; i < 100; i++) {
        float x = (float)(i % 10) * 0.1f, y = (float)(i / 10) * 0.1f;
        squares.push_back(vertex(LUMO_PATH_MOVE, x, y));
        squares.push_back(vertex(LUMO_PATH_LINE, x + 0.06f, y));
        squares.push_back(vertex(LUMO_PATH_LINE, x + 0.06f, y + 0.07f));
        squares.push_back(vertex(LUMO_PATH_LINE, x, y));
    }
    std::pair<bool, bool> r = same(squares, 0.25f, 50.0f, 50.0f, 0, 0, 52, 52);
    EXPECT_TRUE(r.first);
    EXPECT_TRUE(r.second);
}

TEST_F(FontCacheTest, SixtyFourShelvesWithoutAStaleEntryAnswerFullAndStaleEntriesAreReused) {
    start();
    LumoPlayerSetBitmapFontCaching(p, 64, 4096, 16, 16);
    int32_t answer = 0, added = 0, full_glyph = -1;
    float full_size = 0.0f;
    // Each pass is 1.25 times the size before, beyond the tolerance of 1.1, so no request is
    // served by an entry of an earlier pass. An answer of 0 therefore means a new entry, and
    // `added` is an exact count. Glyphs answered with 1 are passed over, and the limit of 1000
    // ends the loop if the cache never fills.
    for (float size = 10.0f; answer != 2 && size < 1000.0f; size *= 1.25f) {
        for (int32_t g = 1; g < font->glyph_count && answer != 2; g++) {
            answer = lookup(font, g, size, size);
            if (answer == 0) added++;
            full_glyph = g;
            full_size = size;
        }
    }
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(p->glyph_cache.shelf_count, 64);
    EXPECT_GT(added, 64);
    // A full cache is not dirty while its entries belong to the current frame, as there is nothing
    // to reclaim yet.
    EXPECT_EQ(lumo_fontcache_is_dirty(p), 0);
    EXPECT_EQ(lookup(font, full_glyph, full_size, full_size), 2) << "still full in the same frame";
    // A frame later every entry is stale: the glyph takes the place of one of the same width.
    p->draw.frame_number++;
    EXPECT_EQ(lumo_fontcache_is_dirty(p), 1);
    size_t regions = rec->count(PIXA_SLOT_UPDATE_TEXTURE_REGION);
    EXPECT_EQ(lookup(font, full_glyph, full_size, full_size), 0);
    EXPECT_EQ(p->glyph_cache.shelf_count, 64);
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_REGION), regions + 1);
    GlyphCacheEntry *reused = font->glyph_cache_heads[full_glyph];
    ASSERT_NE(reused, nullptr);
    EXPECT_FLOAT_EQ(reused->x_size, full_size);
    EXPECT_EQ(reused->frame, p->draw.frame_number);
    // The reused entry has to leave the list of its old glyph when it joins the new one. Counting
    // over all glyphs would show one left in both lists or lost from both.
    int total = 0;
    for (int32_t g = 0; g < font->glyph_count; g++) total += entries(font, g);
    EXPECT_EQ(total, added) << "an entry moved, none was added";
}

TEST_F(FontCacheTest, AGlyphLargerThanHalfTheTextureIsNotCached) {
    start();
    int32_t a = glyph('a');
    // At 300 the raster scale is 600 and the glyph is 0.8 x 600 = 480 pixels high, over the 256 of
    // half the texture.
    EXPECT_EQ(lookup(font, a, 300.0f, 300.0f), 1);
    EXPECT_EQ(entries(font, a), 0);
    // Checked before the smaller lookup, which does upload.
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_REGION), 0u);
    EXPECT_EQ(lookup(font, a, 100.0f, 100.0f), 0) << "160 pixels high at twice the size fit";
}

TEST_F(FontCacheTest, UnusableSizesAndGlyphsHaveNothingToCache) {
    start();
    int32_t a = glyph('a');
    const float nan = std::nanf("");
    // Each bad value is tried on one axis with a usable 12 on the other, so the refusal must come
    // from checking both axes separately.
    for (float size : {0.0f, -12.0f, nan, INFINITY, -INFINITY}) {
        EXPECT_EQ(lookup(font, a, size, 12.0f), 1) << size;
        EXPECT_EQ(lookup(font, a, 12.0f, size), 1) << size;
    }
    EXPECT_EQ(lookup(font, glyph(' '), 12.0f, 12.0f), 1) << "the space has no outline";
    // The first index past the end and the one before the start, the two nearest misses on either
    // side.
    EXPECT_EQ(lookup(font, font->glyph_count, 12.0f, 12.0f), 1);
    EXPECT_EQ(lookup(font, -1, 12.0f, 12.0f), 1);
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_REGION), 0u);
}

// Every allocation of a glyph's rasterisation and caching refused in turn: the rasteriser says that it was
// refused memory (its parser drops an edge whose block it cannot have and goes on), and a glyph so drawn
// is not cached: the cache either holds the glyph as a clean run makes it or nothing, and the drawing is
// told that memory ran out.
TEST_F(FontCacheTest, AGlyphWhoseRasterisationWasRefusedMemoryIsNotCached) {
    start();
    int32_t a = glyph('a');
    ASSERT_EQ(lookup(font, a, 40.0f, 40.0f), 0);
    // The reference image, copied because `rec` is cleared in the loop below.
    const std::vector<uint8_t> clean = rec->last(PIXA_SLOT_UPDATE_TEXTURE_REGION).bytes;
    lumo_fontcache_flush(p);
    // This run refuses nothing and only counts, which gives the number of heap allocations one
    // lookup makes.
    lumo_fault_start(0, 0);
    ASSERT_EQ(lookup(font, a, 40.0f, 40.0f), 0);
    uint64_t total = lumo_fault_record()->by_site[LUMO_FAULT_HEAP];
    lumo_fault_stop();
    ASSERT_GT(total, 2u) << "the rasteriser's edges come from the heap";
    int refused = 0;
    // Run k refuses the k-th allocation, so each allocation counted above is refused once.
    for (uint64_t k = 1; k <= total; k++) {
        SCOPED_TRACE(k);
        // An entry left from the run before would answer the lookup without allocating, and the
        // refusal would never be reached.
        lumo_fontcache_flush(p);
        rec->clear();
        // The refusal counter keeps running, so only a change from this value tells that the
        // rasteriser was refused during this run.
        uint32_t noted = lumo_truetype_refusals();
        lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_FAULT_ANY, k, 0);
        int32_t found = lookup(font, a, 40.0f, 40.0f);
        lumo_fault_stop();
        // A lookup may succeed in spite of a refusal if the memory was not essential, but then the
        // image has to be complete.
        if (found == 0) {
            ASSERT_EQ(entries(font, a), 1);
            EXPECT_EQ(rec->last(PIXA_SLOT_UPDATE_TEXTURE_REGION).bytes, clean) << "a cached glyph is the clean one";
        } else {
            refused++;
            EXPECT_EQ(entries(font, a), 0);
        }
        if (lumo_truetype_refusals() != noted) {
            EXPECT_NE(found, 0) << "a refused rasterisation is not cached";
        }
    }
    EXPECT_GT(refused, 0);
    // Without memory for its edges the rasteriser answers 0.
    const FontDef *def = (const FontDef *)font->provider_user;
    const ShapeOutline *outline = &def->glyphs[a].outlines[0];
    std::vector<uint8_t> pixels(80 * 80, 0);
    // The same call succeeds first, so the 0 below can only come from the refused memory.
    EXPECT_EQ(lumo_truetype_rasterize(p, pixels.data(), 80, 80, 80, outline->vertices, outline->vertex_count, 0.25f,
                                      80.0f, 80.0f, -1, -64),
              1);
    lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_FAULT_ANY, 1, 1);
    EXPECT_EQ(lumo_truetype_rasterize(p, pixels.data(), 80, 80, 80, outline->vertices, outline->vertex_count, 0.25f,
                                      80.0f, 80.0f, -1, -64),
              0);
    lumo_fault_stop();
}

TEST_F(FontCacheTest, FlushFreesEveryEntryAndTheTextureAndResetSetsTheTolerance) {
    start();
    int32_t a = glyph('a');
    ASSERT_EQ(lookup(font, a, 12.0f, 12.0f), 0);
    // Kept before the flush, which clears the field, to compare with the handle that is released.
    PixaTextureHandle texture = p->glyph_cache.texture;
    ASSERT_NE(texture, nullptr);
    lumo_fontcache_flush(p);
    EXPECT_EQ(font->glyph_cache_heads[a], nullptr);
    EXPECT_EQ(p->glyph_cache.texture, nullptr);
    EXPECT_EQ(p->glyph_cache.shelf_count, 0);
    // The texture is not released by the flush itself but queued, and the release is carried out
    // here.
    lumo_flush_deferred_frees();
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), texture);
    float lower, upper;
    lumo_fontcache_tolerance(p, &lower, &upper);
    // The reciprocal of the upper bound, 1 / 1.1, so the tolerance is the same whichever of two
    // sizes was cached first.
    EXPECT_FLOAT_EQ(lower, 0.9090909f);
    EXPECT_FLOAT_EQ(upper, 1.1f);
    EXPECT_EQ(p->glyph_cache.supersampling, 1);
    EXPECT_FLOAT_EQ(p->glyph_cache.flatness, 0.25f);
}

TEST_F(FontCacheTest, TheCalculationBufferHoldsTwentyFourBytesAChar) {
    // 2400 bytes at 24 a character hold 100, so the request for 200 is cut down with a warning
    // instead of being refused.
    LumoSetFontCachingCalculationBuffer(200, rec.get(), 2400);
    EXPECT_EQ(texts(LUMO_WARNING_BUFFER),
              std::vector<std::string>{
                  "Lumo Warning: LumoSetFontCachingCalculationBuffer of 2400 bytes can only store 100 chars, not 200."});
    EXPECT_EQ(lumo_font_calc_chars, 100);
    // The buffer setting is global, not part of a player, so the default is put back for the tests
    // that follow.
    LumoSetFontCachingCalculationBuffer(LUMO_FONT_CALC_DEFAULT_CHARS, nullptr, 0);
}

// ---- host bitmaps ----

// A bitmap font of four glyphs with 12-pixel bitmaps of 6 x 9 pixels, to be drawn from 10 to 14 pixels.
struct BitmapHost {
    // Nine rows of eight bytes, of which the first six are the bitmap and two are padding.
    static uint8_t pixels[9 * 8];
    static int frees;
    static int asked;
    static LumoGlyphBitmap answer;
    static LumoFontMetrics *metrics(void *, LumoFontMetrics *out) {
        *out = LumoFontMetrics{0.8f, 0.2f, 0.0f, 0.5f, 0.2f};
        return out;
    }
    // Gives 0 to 3 for 'a' to 'd', matching the `glyph_count` of 4 in the table, and -1 for other
    // characters.
    static int32_t glyph(void *, uint32_t code) { return code >= 'a' && code <= 'd' ? (int32_t)(code - 'a') : -1; }
    // The box of 0.5 x 0.75 units is 6 x 9 pixels at size 12, in agreement with the bitmap.
    static LumoGlyphMetrics *glyph_metrics(void *, int32_t, LumoGlyphMetrics *out) {
        *out = LumoGlyphMetrics{0.0f, -0.75f, 0.5f, 0.0f, 0.5f};
        return out;
    }
    static int32_t empty(void *, int32_t) { return 0; }
    // Outside 10 to 14 it returns 0 and leaves `out` untouched. Inside, it hands over `answer`,
    // which a test may have spoiled beforehand.
    static int32_t get(void *, int32_t, float size, LumoGlyphBitmap *out) {
        asked++;
        if (size < 10.0f || size > 14.0f) return 0;
        *out = answer;
        return 1;
    }
    static void release(void *, int32_t, float, LumoGlyphBitmap *) { frees++; }
    // A usable bitmap, with its top row nine pixels above the baseline. Tests start from this and
    // change one thing.
    static LumoGlyphBitmap good() {
        LumoGlyphBitmap b;
        memset(&b, 0, sizeof b);
        b.pixels = pixels;
        b.width = 6;
        b.height = 9;
        b.stride = 8;
        b.origin_x = 0;
        b.origin_y = -9;
        b.point_sampling = 1;
        b.design_size = 12.0f;
        b.smallest_size = 10.0f;
        b.largest_size = 14.0f;
        return b;
    }
};
uint8_t BitmapHost::pixels[9 * 8];
int BitmapHost::frees;
int BitmapHost::asked;
LumoGlyphBitmap BitmapHost::answer;

struct HostBitmapTest : FontCacheTest {
    FontRecord *bitmaps = nullptr;
    // The bitmap font is installed before the player is started, and its record is asked for
    // afterwards because it belongs to that player.
    void SetUp() override {
        FontCacheTest::SetUp();
        // The values run from 1 to 214, so they do not wrap and none is zero. The padding is
        // filled too, so a copy that ignored the stride would show up.
        for (int i = 0; i < 9 * 8; i++) BitmapHost::pixels[i] = (uint8_t)(i * 3 + 1);
        BitmapHost::frees = BitmapHost::asked = 0;
        BitmapHost::answer = BitmapHost::good();
        LumoBitmapFontCallbacks table;
        memset(&table, 0, sizeof table);
        table.get_font_metrics = BitmapHost::metrics;
        table.codepoint_to_glyph = BitmapHost::glyph;
        table.get_glyph_metrics = BitmapHost::glyph_metrics;
        table.glyph_is_empty = BitmapHost::empty;
        table.get_glyph_bitmap = BitmapHost::get;
        table.free_glyph_bitmap = BitmapHost::release;
        table.glyph_count = 4;
        LumoFontInstallBitmapUTF8(&table, "Pixels", -1, 0);
        start();
        LumoFontName name = {nullptr, "Pixels", -1};
        bitmaps = lumo_font_instance_for_player(p, &lumo_installed_fonts[lumo_font_find_installed(&name, 0)]);
    }
};

TEST_F(HostBitmapTest, ABitmapMadeForTwelvePixelsServesTenToFourteen) {
    EXPECT_EQ(lookup(bitmaps, 1, 12.0f, 12.0f), 0);
    GlyphCacheEntry *entry = bitmaps->glyph_cache_heads[1];
    ASSERT_NE(entry, nullptr);
    EXPECT_FLOAT_EQ(entry->design_size, 12.0f);
    EXPECT_FLOAT_EQ(entry->x_size, 12.0f);
    EXPECT_EQ(entry->point_sampling, 1);
    EXPECT_EQ(BitmapHost::frees, 1);
    // The range comes from the bitmap, not from the usual tolerance: 10 / 12 = 0.83 and 14 / 12 =
    // 1.17 both lie outside 0.909 to 1.1.
    for (float size : {10.0f, 14.0f}) EXPECT_EQ(lumo_fontcache_match(p, bitmaps, 1, size, size), entry) << size;
    EXPECT_EQ(lumo_fontcache_match(p, bitmaps, 1, 15.0f, 15.0f), nullptr);
    EXPECT_EQ(lumo_fontcache_match(p, bitmaps, 1, 20.0f, 12.0f), entry) << "matched on the height";
    EXPECT_EQ(lookup(bitmaps, 1, 15.0f, 15.0f), 1) << "no bitmap at 15 and no outline";
    // The host's rows are copied at the border, unfiltered; the quad has no oversampling.
    std::vector<uint8_t> block = rec->last(PIXA_SLOT_UPDATE_TEXTURE_REGION).bytes;
    ASSERT_EQ(block.size(), 10u * 13u);
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 6; x++) EXPECT_EQ(block[(size_t)(y + 2) * 10 + (size_t)x + 2], BitmapHost::pixels[y * 8 + x]);
    // The quad is stored per unit of size, so multiplying by 12 gives pixels: the bitmap's own
    // edges with half a pixel around.
    EXPECT_FLOAT_EQ(entry->x0 * 12.0f, 0.0f - 0.5f);
    EXPECT_FLOAT_EQ(entry->y0 * 12.0f, -9.0f - 0.5f);
    EXPECT_FLOAT_EQ(entry->x1 * 12.0f, 6.0f + 0.5f);
}

TEST_F(HostBitmapTest, UnusableHostBitmapsAreRefusedAndHandedBack) {
    struct Case {
        const char *what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*spoil)(LumoGlyphBitmap *);
    };
    const Case cases[] = {
        {"no pixels", [](LumoGlyphBitmap *b) { b->pixels = nullptr; }},
        {"no width", [](LumoGlyphBitmap *b) { b->width = 0; }},
        {"negative height", [](LumoGlyphBitmap *b) { b->height = -9; }},
        {"rows shorter than the width", [](LumoGlyphBitmap *b) { b->stride = 5; }},
        {"wider than the texture", [](LumoGlyphBitmap *b) { b->width = 70000; }},
        {"taller than the texture", [](LumoGlyphBitmap *b) { b->height = 600; }},
        {"no design size", [](LumoGlyphBitmap *b) { b->design_size = 0.0f; }},
        {"a design size that is not a number", [](LumoGlyphBitmap *b) { b->design_size = std::nanf(""); }},
        {"an origin far away", [](LumoGlyphBitmap *b) { b->origin_x = 1 << 30; }},
    };
    int32_t glyph = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from a usable bitmap, so that the refusal is due to this case alone.
        BitmapHost::answer = BitmapHost::good();
        c.spoil(&BitmapHost::answer);
        int frees = BitmapHost::frees;
        EXPECT_EQ(lookup(bitmaps, glyph, 12.0f, 12.0f), 1);
        // The host gave out a bitmap even though it was unusable, so it must get it back exactly
        // once or its memory would leak.
        EXPECT_EQ(BitmapHost::frees, frees + 1);
        // Nothing is left behind for the glyph, which is why the same one can serve for all the
        // cases.
        EXPECT_EQ(bitmaps->glyph_cache_heads[glyph], nullptr);
    }
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_REGION), 0u);
    // A bad bitmap counts as having nothing to cache and is not reported as an error.
    EXPECT_TRUE(errors().empty());
}

}  // namespace
