// Scale-9 mappings, filter drawing and the faux-3D projection: the grid arithmetic with its degenerate
// axes, the point mapping, nested grids; blur padding, shadow and bevel rectangles, the filter chain's
// ramps and textures; the projection of the flat stage, stage rotation, the faux-3D plane and child
// scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "draw_support.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_timeline.h"

namespace {

// ---- scale-9 ----

struct Scale9 : DrawFixture {
    // A sprite with a 100 x 100 shape child, and the mapping set up for it under a scale.
    DisplayNode *object(float x1 = 100, float y1 = 100) {
        // The shape reaches from the origin to (x1, y1), so with the defaults the sprite's bounds
        // are 0..100 on both axes, and the numbers in the tests below rest on that.
        Lumo *p = tile_player();
        DisplayNode *sprite = add_sprite(&p->stage_node, 1);
        add_shape(sprite, 1, 0, 0, x1, y1);
        return sprite;
    }
    // Probes the x axis alone: y is held at 50, inside the middle of the grid, and its result and
    // region are dropped. A caller that passes no region pointer gets just the mapped x.
    float map_x(Lumo *p, float x, int32_t *region = nullptr) {
        float ox, oy;
        int32_t rx, ry;
        lumo_scale9_map_point(p, &ox, &oy, &rx, &ry, x, 50);
        if (region != nullptr) *region = rx;
        return ox;
    }
};

// Six-float matrices hold the 2 x 2 part first and the translation in the last two places.
const float k_identity[6] = {1, 0, 0, 1, 0, 0};
// Left, top, right, bottom in the object's own coordinates. On a 100 x 100 object this leaves
// corners of 10 on every side and a middle of 80.
const float k_grid[4] = {10, 10, 90, 90};

// Setup measures the object and works out the stretch of each axis, then begin takes the world
// matrix the drawing uses. Points are mapped only after both have returned 1.
TEST_F(Scale9, CornersKeepTheirSizeWhileTheMiddleStretches) {
    DisplayNode *sprite = object();
    Lumo *p = player();
    const float local[6] = {2, 0, 0, 1, 0, 0};
    float box[4];
    ASSERT_EQ(lumo_scale9_setup(p, k_identity, local, k_grid, sprite, box), 1);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 200, 100}));
    // The object is 200 wide once scaled. Two corners of 10 keep their size, which leaves 180 for
    // the 80 units between the grid lines: 180 / 80 = 2.25.
    EXPECT_FLOAT_EQ(p->draw.s9.scale_x, 2.25f);
    EXPECT_FLOAT_EQ(p->draw.s9.outer_x, 1.0f);
    ASSERT_EQ(lumo_scale9_begin(p, k_identity), 1);
    int32_t region;
    // Up to the left grid line x stays as it is, then it runs at 2.25, and past the right line at
    // 1 again: 50 gives 10 + 40 * 2.25 = 100, and 95 gives 190 + 5 = 195. Points lying exactly on
    // a grid line, 10 and 90, belong to the middle region 0.
    struct Point {
        float x, want;
        int32_t region;
    } points[] = {{0, 0, -2}, {5, 5, -2}, {10, 10, 0}, {50, 100, 0}, {90, 190, 0}, {95, 195, 2}, {100, 200, 2}};
    for (const Point &pt : points) {
        EXPECT_FLOAT_EQ(map_x(p, pt.x, &region), pt.want) << pt.x;
        EXPECT_EQ(region, pt.region) << pt.x;
    }
    // NaN compares unequal to everything, so this holds for a NaN result as for any number but
    // zero. What is pinned down is the region: a coordinate that fails every comparison still gets
    // a valid one, that of the left corner.
    EXPECT_EQ(map_x(p, NAN, &region) != 0.0f, true);
    EXPECT_EQ(region, -2);
    // The y axis keeps its scale of 1: everything maps to itself.
    float ox, oy;
    int32_t rx, ry;
    lumo_scale9_map_point(p, &ox, &oy, &rx, &ry, 50, 95);
    EXPECT_FLOAT_EQ(oy, 95.0f);
    EXPECT_EQ(ry, 2);
}

TEST_F(Scale9, ObjectsNarrowerThanTheirCornersShrinkTheCornersTogether) {
    DisplayNode *sprite = object();
    Lumo *p = player();
    // At a tenth of its width the object is 10 across, less than the 20 its two corners need.
    const float local[6] = {0.1f, 0, 0, 1, 0, 0};
    float box[4];
    ASSERT_EQ(lumo_scale9_setup(p, k_identity, local, k_grid, sprite, box), 1);
    // Nothing is left for the middle, so its scale is 0 rather than negative, and the corners
    // share the width there is: 10 / 20 = 0.5.
    EXPECT_FLOAT_EQ(p->draw.s9.scale_x, 0.0f);
    EXPECT_FLOAT_EQ(p->draw.s9.outer_x, 0.5f);
    ASSERT_EQ(lumo_scale9_begin(p, k_identity), 1);
    EXPECT_FLOAT_EQ(map_x(p, 0), 0.0f);
    EXPECT_FLOAT_EQ(map_x(p, 10), 5.0f);
    // The whole middle collapses onto one line: 10, 50 and 90 all land at 5, where the shrunken
    // left corner ends. The right corner then runs from 5 to 10.
    EXPECT_FLOAT_EQ(map_x(p, 50), 5.0f);
    EXPECT_FLOAT_EQ(map_x(p, 90), 5.0f);
    EXPECT_FLOAT_EQ(map_x(p, 100), 10.0f);
}

// The usual arithmetic divides by the grid's width, or by the width of the two corners when they
// must shrink. Where one of these is zero the axis has to fall back to the plain scale and
// translation of the object's matrix.
TEST_F(Scale9, DegenerateGridsLeaveTheirAxisUnsliced) {
    DisplayNode *sprite = object();
    Lumo *p = player();
    struct Case {
        float a;
        float grid[4];
    } cases[] = {{3, {50, 10, 50, 90}},     // a grid without width
                 {-1, {0, 10, 100, 90}},    // a mirrored object whose grid is its bounds
                 {0.5f, {0, 10, 100, 90}}}; // narrower, with no corners to share
    for (const Case &c : cases) {
        // The offset of 7 shows that the fallback carries the translation along with the scale.
        const float local[6] = {c.a, 0, 0, 1, 7, 0};
        float box[4];
        ASSERT_EQ(lumo_scale9_setup(p, k_identity, local, c.grid, sprite, box), 1);
        ASSERT_EQ(lumo_scale9_begin(p, k_identity), 1);
        for (float x : {0.0f, 25.0f, 50.0f, 100.0f}) {
            float mapped = map_x(p, x);
            EXPECT_TRUE(std::isfinite(mapped));
            EXPECT_FLOAT_EQ(mapped, c.a * x + 7) << c.a << " at " << x;
        }
    }
}

TEST_F(Scale9, RefusalsAndThePointMappingsThroughMatrices) {
    Lumo *p = tile_player();
    DisplayNode *empty = add_sprite(&p->stage_node, 1);
    float box[4];
    const float local[6] = {2, 0, 0, 2, 0, 0};
    // A sprite without children has no bounds to slice, so setup refuses it.
    EXPECT_EQ(lumo_scale9_setup(p, k_identity, local, k_grid, empty, box), 0);
    DisplayNode *sprite = object();
    // The second row is zero, so the determinant is zero and the matrix has no inverse.
    const float flat[6] = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(lumo_scale9_setup(p, flat, local, k_grid, sprite, box), 0);  // P does not invert
    // Parent moved by (100, 50). The children of a scale-9 object are drawn with world matrices that leave
    // its own matrix out: a child without a matrix of its own has W = P.
    const float parent[6] = {1, 0, 0, 1, 100, 50};
    ASSERT_EQ(lumo_scale9_setup(p, parent, local, k_grid, sprite, box), 1);
    // A world matrix without an inverse is refused and leaves the mapping marked as not ready. The
    // result of setup survives this: the next begin succeeds without another setup.
    EXPECT_EQ(lumo_scale9_begin(p, flat), 0);
    EXPECT_EQ(p->draw.s9.ready, 0u);
    float world[6];
    memcpy(world, parent, sizeof world);
    ASSERT_EQ(lumo_scale9_begin(p, world), 1);
    float x, y;
    int32_t rx, ry;
    lumo_scale9_map_point_world(p, &x, &y, &rx, &ry, 100, 100);
    // Both axes are scaled by 2, so the far corner (100, 100) maps to 200 on each: 10 + 80 * 2.25
    // + 10. The parent's translation then adds 100 and 50.
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_FLOAT_EQ(y, 250.0f);
    // Back in the object's coordinates: drawn with W it lands at the same place.
    lumo_scale9_map_point_local(p, &x, &y, &rx, &ry, 100, 100);
    // The world matrix has no rotation or skew, so the two diagonal entries and the translation
    // are enough to carry the local point forward.
    EXPECT_FLOAT_EQ(world[0] * x + world[4], 300.0f);
    EXPECT_FLOAT_EQ(world[3] * y + world[5], 250.0f);
    const float parts[4] = {world[0], world[1], world[2], world[3]};
    // The same matrix handed over in two pieces, the 2 x 2 part and the translation, must set up
    // the same mapping as the six floats in a row.
    ASSERT_EQ(lumo_scale9_begin_parts(p, parts, world + 4), 1);
    lumo_scale9_map_point_world(p, &x, &y, &rx, &ry, 95, 5);
    EXPECT_FLOAT_EQ(x, 100 + 195);  // 95 is in the right corner: 190 + 5
    EXPECT_FLOAT_EQ(y, 50 + 5);
    EXPECT_EQ(rx, 2);
    EXPECT_EQ(ry, -2);
}

// The player holds a single scale-9 state. Drawing a nested object with a grid of its own
// overwrites it, so the draw has to save the outer mapping and put it back, or the rest of the
// outer object's children would be bent by the inner grid.
TEST_F(Scale9, ANestedGridGivesTheOuterMappingBack) {
    Lumo *p = tile_player();
    DisplayNode *outer = add_sprite(&p->stage_node, 1);
    add_shape(outer, 1, 0, 0, 100, 100);
    DisplayNode *inner = add_sprite(outer, 2);
    add_shape(inner, 1, 0, 0, 10, 10);
    inner->flags_a |= LUMO_NODE_A_SCALE9;
    memcpy(inner->scale9_grid, k_grid, sizeof k_grid);
    const float local[6] = {2, 0, 0, 2, 0, 0};
    float box[4];
    ASSERT_EQ(lumo_scale9_setup(p, k_identity, local, k_grid, outer, box), 1);
    // A copy by value, since the nested draw works on the very state it is compared with
    // afterwards.
    Scale9State before = p->draw.s9;
    float bounds[4] = {0, 0, 0, 0};
    const float inner_local[6] = {3, 0, 0, 3, 0, 0};
    lumo_draw_scale9(p, k_identity, inner_local, k_grid, inner, nullptr, bounds, 0.0f);
    // The key is the run of floats that starts at left_x. Comparing bytes demands exact
    // restoration, not values worked out again and merely close.
    EXPECT_EQ(memcmp(lumo_scale9_key(p), &before.left_x, LUMO_SCALE9_KEY_FLOATS * sizeof(float)), 0);
    EXPECT_EQ(memcmp(p->draw.s9.parent_inverse, before.parent_inverse, sizeof before.parent_inverse), 0);
    EXPECT_EQ(p->draw.scale9, 0);
}

// ---- filters ----

struct Filters : DrawFixture {
    Lumo *p = nullptr;
    // Runs before each test, so each one starts on a 200 x 200 player and a stage scale changed by
    // one test does not reach the next through p.
    void SetUp() override {
        DrawFixture::SetUp();
        p = tile_player(200, 200);
    }
    // One white pixel, made through the player's own texture path. The recording therefore counts
    // it as a texture creation, so tests that count creations either clear the recording after
    // this call or include it.
    PixaTextureHandle texture() {
        const uint8_t px[4] = {255, 255, 255, 255};
        PixaTextureHandle slot = nullptr;
        return lumo_make_texture(p, &slot, 0, px, 1, 1);
    }
};

TEST_F(Filters, BlursPadByTheirReachTimesTheirPasses) {
    // The drawn size is (blur - 1) * scale + 1, and each pass pads by half of what exceeds 1,
    // rounded up. Blur 5 at scale 2 gives 4 * 2 + 1 = 9 and a pad of 8 / 2 = 4. Blur 2 at scale
    // 1.5 gives 2.5, so ceil(1.5 / 2) = 1 a pass and 2 for two passes.
    struct Case {
        float blur, scale;
        uint32_t quality;
        float pad, size;
    } cases[] = {{5, 1, 2, 4, 5}, {1, 1, 3, 0, 1}, {0, 1, 1, 0, 0}, {4, 1, 1, 2, 4}, {5, 2, 1, 4, 9}, {2, 1.5f, 2, 2, 2.5f},
                 // quality 0 blurs by one pass and pads as one
                 {5, 1, 0, 2, 5}, {24, 1, 0, 12, 24},
                 // stored as scripts gave them, drawn within 0..255 and 15 passes
                 {-5, 1, 1, 0, 0}, {NAN, 1, 1, 0, 0}, {1e9f, 1, 15, 127 * 15, 255},
                 // a width of 1 or less grows nothing, also where the blur's size above 1 is lost to the
                 // width's rounding (a drawing at a half or a quarter of the stage's size)
                 {0, 2, 2, 0, -1}, {0.5f, 3, 1, 0, -0.5f}, {nextafterf(1, 2), 0.5f, 1, 0, 1},
                 {nextafterf(1, 2), 0.25f, 3, 0, 1}, {1 + 1 / 65536.0f, 0.001f, 2, 0, 1}};
    for (const Case &c : cases) {
        p->stage_scale_x = p->stage_scale_y = c.scale;
        float in[4] = {10, 20, 30, 40}, out[4];
        lumo_blur_padded_rect(p, out, in, c.blur, c.blur, c.quality);
        EXPECT_EQ(std::vector<float>(out, out + 4),
                  (std::vector<float>{10 - c.pad, 20 - c.pad, 30 + c.pad, 40 + c.pad}))
            << c.blur << " x" << c.scale << " q" << c.quality;
        rec->clear();
        float content[4] = {10, 20, 30, 40};
        // The row with 15 passes is drawn with 255, so the pass count expected in the render state
        // below shows the limit being applied on the way to the host. A count of 0 is passed on as
        // 0, although its padding is that of one pass.
        lumo_draw_blur(p, content, out, texture(), c.blur, c.blur, c.quality == 15 ? 255 : c.quality, 0);
        RecordedCall quad = rec->last(PIXA_SLOT_FILTER_QUAD);
        EXPECT_EQ(quad.state.state.blend_kind, PIXA_BLEND_FILTER);
        EXPECT_EQ(quad.state.state.filter_kind, PIXA_FILTER_BLUR);
        EXPECT_EQ(quad.state.state.blur_quality, c.quality);
        EXPECT_FLOAT_EQ(quad.state.state.blur_size[0], c.size);
        EXPECT_EQ(quad.ints, (std::vector<int64_t>{10, 20, 30, 40}));  // the content rectangle
    }
}

// The distance of 4 at a stage scale of 2 and an angle of 0 moves the shadow 8 to the right, to
// 8..18. An outer shadow covers the object and its shadow together (0..18), a knockout one just
// the shadow, and an inner one stays within the object's own rectangle.
TEST_F(Filters, ShadowRectanglesMoveJoinOrReplace) {
    p->stage_scale_x = p->stage_scale_y = 2;
    const uint8_t color[4] = {255, 0, 0, 128};
    struct Case {
        uint32_t inner, knockout;
        std::vector<float> want;
    } cases[] = {{0, 0, {0, 0, 18, 10}}, {0, 1, {8, 0, 18, 10}}, {1, 0, {0, 0, 10, 10}}, {1, 1, {0, 0, 10, 10}}};
    for (const Case &c : cases) {
        rec->clear();
        float content[4] = {0, 0, 10, 10}, out[4];
        PixaTextureHandle given = texture();
        // The next filter quad returns this handle, so finding it in the result shows that the
        // draw hands on the texture made by the host.
        rec->filter_quad_results.push_back((PixaTextureHandle)(uintptr_t)0x9990);
        PixaTextureHandle result =
            lumo_draw_dropshadow(p, content, out, given, 0, 0, 1, color, 4, 0, 1.5f, c.inner, c.knockout, nullptr, 0);
        EXPECT_EQ(result, (PixaTextureHandle)(uintptr_t)0x9990);
        EXPECT_EQ(std::vector<float>(content, content + 4), c.want) << c.inner << c.knockout;
        EXPECT_EQ(std::vector<float>(out, out + 4), c.want);
        // Blur 0 by 0: no blur pass, the shadow is of the given texture.
        ASSERT_EQ(rec->count(PIXA_SLOT_FILTER_QUAD), 1u);
        RecordedCall quad = rec->last(PIXA_SLOT_FILTER_QUAD);
        const PixaRenderState &s = quad.state.state;
        EXPECT_EQ(s.filter_kind, PIXA_FILTER_SHADOW);
        EXPECT_EQ(s.texture2, given);
        EXPECT_FLOAT_EQ(s.filter.shadow.offset[0], 8.0f);
        EXPECT_NEAR(s.filter.shadow.offset[1], 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(s.filter.shadow.strength, 1.5f);
        EXPECT_NEAR(s.filter.shadow.color[3], 128 / 255.0f, 1e-6f);
        EXPECT_NEAR(s.filter.shadow.color[0], 128 / 255.0f, 1e-6f);  // premultiplied
        EXPECT_EQ(s.filter_flags, (uint8_t)((c.knockout ? PIXA_FILTER_KNOCKOUT : 0) | (c.inner ? PIXA_FILTER_INNER : 0)));
        // The given texture was replaced: it goes back.
        EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), given);
    }
    // With a gradient on top, the inner flag is dropped.
    rec->clear();
    float content[4] = {0, 0, 10, 10}, out[4];
    lumo_draw_dropshadow(p, content, out, texture(), 0, 0, 1, color, 4, 0, 1, 1, 0,
                         (PixaTextureHandle)(uintptr_t)0x5550, 1);
    EXPECT_EQ(rec->last(PIXA_SLOT_FILTER_QUAD).state.state.filter_flags,
              (uint8_t)(PIXA_FILTER_GRADIENT | PIXA_FILTER_ON_TOP));
}

TEST_F(Filters, BevelsGrowOnBothSidesOfTheirOffset) {
    const uint8_t highlight[4] = {255, 255, 255, 255}, shadow[4] = {0, 0, 0, 255};
    float content[4] = {0, 0, 10, 10}, out[4];
    // The angle of a quarter turn puts the whole distance of 4 on the y axis, and a blur of 1 adds
    // no padding. The rectangle grows by 4 at the top as well as at the bottom, because highlight
    // and shadow lie on opposite sides of the object.
    lumo_draw_bevel(p, content, out, texture(), 1, 1, 1, highlight, shadow, 4, (float)M_PI / 2, 1, 0, 0, nullptr, 0);
    // The cosine of a quarter turn is not exactly zero in floats, so x is compared with a
    // tolerance.
    EXPECT_NEAR(content[0], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(content[1], -4.0f);
    EXPECT_NEAR(content[2], 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(content[3], 14.0f);
    // A blur pass always, then the bevel with both colours.
    ASSERT_EQ(rec->count(PIXA_SLOT_FILTER_QUAD), 2u);
    const PixaRenderState &s = rec->last(PIXA_SLOT_FILTER_QUAD).state.state;
    EXPECT_EQ(s.filter_kind, PIXA_FILTER_BEVEL);
    EXPECT_FLOAT_EQ(s.filter.shadow.color[0], 1.0f);
    EXPECT_FLOAT_EQ(s.filter.shadow.second_color[0], 0.0f);
    EXPECT_FLOAT_EQ(s.filter.shadow.second_color[3], 1.0f);
}

// A gradient glow or bevel of two stops, blur 3, strength 1, on top.
FilterRecord gradient_filter(uint8_t id, uint8_t *colors, uint8_t *ratios) {
    FilterRecord f;
    // Fields not set below, the distance and angle among them, count as zero, so the filter grows
    // its rectangle by the blur alone. The record keeps pointers to the colours and ratios, so the
    // caller's arrays must outlive it.
    memset(&f, 0, sizeof f);
    if (id == LUMO_FILTER_GRADIENT_GLOW) {
        FilterGradientGlow &g = f.gradient_glow;
        g.id = id;
        g.passes = 1;
        g.color_count = 2;
        g.colors = colors;
        g.ratios = ratios;
        g.blur_x = g.blur_y = 3;
        g.strength = 1;
        g.flags = LUMO_FILTER_ON_TOP;
    } else {
        FilterBevel &g = f.gradient_bevel;
        g.id = id;
        g.passes = 1;
        g.color_count = 2;
        g.colors = colors;
        g.ratios = ratios;
        g.blur_x = g.blur_y = 3;
        g.strength = 1;
        // The glow holds this setting as a bit in its flags, the bevel in a field of its own.
        g.on_top = 1;
    }
    return f;
}

TEST_F(Filters, AGradientFilterWhoseRampIsRefusedRunsPlainInTransparentColours) {
    uint8_t colors[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    uint8_t ratios[2] = {0, 255};
    for (uint8_t id : {(uint8_t)LUMO_FILTER_GRADIENT_GLOW, (uint8_t)LUMO_FILTER_GRADIENT_BEVEL}) {
        SCOPED_TRACE((int)id);
        FilterRecord f = gradient_filter(id, colors, ratios);
        PixaTextureHandle given = texture();
        // Set after the source texture is made, because that goes through the same host call and
        // would be refused too. It is put back to 1 after the filter runs, so that the next round
        // can make its source.
        rec->make_texture_begin_default = 0;  // the ramp is refused
        rec->clear();
        float rect[4] = {10, 10, 20, 20};
        lumo_apply_filter(p, &f, rect, given);
        rec->make_texture_begin_default = 1;
        // The recording was cleared after the source was made, so the one attempt counted is the
        // ramp. A refusal is not tried again.
        EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 1u);
        const PixaRenderState &s = rec->last(PIXA_SLOT_FILTER_QUAD).state.state;
        EXPECT_EQ(s.gradient_texture, nullptr);
        EXPECT_EQ(s.filter_flags & PIXA_FILTER_GRADIENT, 0);
        // A glow on top without its ramp is an outer glow; a bevel keeps its kind.
        EXPECT_EQ(s.filter_flags & PIXA_FILTER_ON_TOP, id == LUMO_FILTER_GRADIENT_GLOW ? 0 : PIXA_FILTER_ON_TOP);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(s.filter.shadow.color[k], 0.0f);
            EXPECT_EQ(s.filter.shadow.second_color[k], 0.0f);
        }
    }
}

TEST_F(Filters, TheChainMakesAndGivesBackRampsAndTextures) {
    uint8_t colors[8] = {255, 0, 0, 255, 0, 0, 255, 0};
    uint8_t ratios[2] = {0, 255};
    FilterRecord glow = gradient_filter(LUMO_FILTER_GRADIENT_GLOW, colors, ratios);
    float rect[4] = {10, 10, 20, 20};
    PixaTextureHandle result = lumo_apply_filter(p, &glow, rect, texture());
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_TEXTURE_BEGIN), 2u);  // the test's texture and the ramp
    // The ramp is made after the source texture, so the last completed creation is the ramp's and
    // its result is the ramp's handle.
    const RecordedCall ramp_end = rec->calls_of(PIXA_SLOT_MAKE_TEXTURE_END).back();
    PixaTextureHandle ramp = (PixaTextureHandle)(uintptr_t)ramp_end.result;
    EXPECT_EQ(rec->last(PIXA_SLOT_FILTER_QUAD).state.state.gradient_texture, ramp);
    EXPECT_EQ(rec->last(PIXA_SLOT_FILTER_QUAD).state.state.filter_flags,
              (uint8_t)(PIXA_FILTER_GRADIENT | PIXA_FILTER_ON_TOP));
    // The glow's ramp is queued, a gradient bevel's freed at once.
    size_t frees = rec->count(PIXA_SLOT_FREE_TEXTURE);
    // The ramp is still in use by the quad just recorded, so it waits in a queue until this flush.
    // Exactly one more free shows that nothing else was waiting.
    lumo_flush_deferred_frees();
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), frees + 1);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), ramp);
    // A blur of 3 at scale 1 in one pass pads by (3 - 1) / 2 = 1, and without a distance all four
    // sides grow alike.
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{9, 9, 21, 21}));

    FilterRecord matrix;
    memset(&matrix, 0, sizeof matrix);
    float values[20];
    // Twenty different values, so that a swapped or transposed entry would show in the comparison.
    for (int i = 0; i < 20; i++) values[i] = (float)i;
    matrix.color_matrix.id = LUMO_FILTER_COLOR_MATRIX;
    matrix.color_matrix.matrix = values;
    rec->clear();
    PixaTextureHandle before = texture();
    rec->filter_quad_results.push_back((PixaTextureHandle)(uintptr_t)0x4440);
    EXPECT_EQ(lumo_apply_filter(p, &matrix, rect, before), (PixaTextureHandle)(uintptr_t)0x4440);
    const PixaRenderState &s = rec->last(PIXA_SLOT_FILTER_QUAD).state.state;
    EXPECT_EQ(s.filter_kind, PIXA_FILTER_COLOR_MATRIX);
    EXPECT_EQ(std::vector<float>(s.filter.color_matrix, s.filter.color_matrix + 20), std::vector<float>(values, values + 20));
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), before);

    // A convolution is copied as it stands: the host keeps the texture, nothing is freed.
    FilterRecord convolution;
    memset(&convolution, 0, sizeof convolution);
    convolution.head.id = LUMO_FILTER_CONVOLUTION;
    rec->clear();
    PixaTextureHandle kept = texture();
    EXPECT_EQ(lumo_apply_filter(p, &convolution, rect, kept), kept);
    EXPECT_EQ(rec->last(PIXA_SLOT_FILTER_QUAD).state.state.blend_kind, PIXA_BLEND_REPLACE);
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 0u);

    // A blur the host cannot make ends the chain with nothing, its source given back.
    FilterRecord blur;
    memset(&blur, 0, sizeof blur);
    blur.blur.id = LUMO_FILTER_BLUR;
    blur.blur.passes = 1;
    blur.blur.blur_x = blur.blur.blur_y = 4;
    rec->clear();
    PixaTextureHandle source = texture();
    // A null result stands for a host that fails to make the filtered texture.
    rec->filter_quad_results.push_back(nullptr);
    EXPECT_EQ(lumo_apply_filter(p, &blur, rect, source), nullptr);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), source);
}

// Bounds are predicted without drawing, and the prediction has to agree with what the filter later
// covers. If it came out smaller, the edge of the shadow would be cut off.
TEST_F(Filters, TheBoundsPassPredictsTheSameGrowth) {
    p->stage_scale_x = p->stage_scale_y = 2;
    FilterRecord shadow;
    memset(&shadow, 0, sizeof shadow);
    shadow.drop_shadow.id = LUMO_FILTER_DROP_SHADOW;
    shadow.drop_shadow.passes = 1;
    shadow.drop_shadow.distance = 4;
    shadow.drop_shadow.blur_x = shadow.drop_shadow.blur_y = 3;
    float box[4] = {0, 0, 10, 10};
    lumo_filter_pad_bounds(p, box, &shadow);
    // Padded by ceil(2 * 2 * 0.5) = 2, moved right by 8 on its own side.
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{-2, -2, 20, 12}));
}

// ---- faux 3D and stage rotation ----

struct Faux3D : DrawFixture {};

// Initialising the player sets the default field of view, the setup derives the projection from it
// and the stage size, and sending combines that projection with the given transform for the host.
// The order matters: a changed field of view has no effect on the projection until the setup runs
// again.
TEST_F(Faux3D, TheFlatStageProjectsOntoTheUnitSquare) {
    Lumo *p = tile_player(550, 400);
    p->properties.stage_width = 550;
    p->properties.stage_height = 400;
    lumo_draw_init_player(p);
    EXPECT_FLOAT_EQ(p->draw.faux3d.field_of_view, 55.0f);
    lumo_setup_faux3d_projection(p);
    const float identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    lumo_send_3d_transform(p, identity4);
    std::vector<float> r = rec->last(PIXA_SLOT_SET_3D_TRANSFORM).matrix;
    ASSERT_EQ(r.size(), 16u);
    // The distance at which half the stage's width, 275, fills half the field of view, 27.5
    // degrees: about 528. The long factor turns degrees into radians.
    float f = (float)(275 / std::tan((double)27.5f * 0.01745328888888889));
    struct Corner {
        // Stage y grows downwards and projected y upwards, so the top left corner (0, 0) becomes
        // (-1, 1).
        float x, y, nx, ny;
    } corners[] = {{0, 0, -1, 1}, {550, 400, 1, -1}, {275, 200, 0, 0}, {550, 0, 1, 1}};
    for (const Corner &c : corners) {
        // The first and second rows of the matrix multiply x and y, and the third serves as the
        // constant term. Z is the divisor, and it is the same for every corner because the stage
        // lies flat.
        float X = c.x * r[0] + c.y * r[4] + r[8], Y = c.x * r[1] + c.y * r[5] + r[9], Z = c.x * r[2] + c.y * r[6] + r[10];
        EXPECT_NEAR(Z, f, 1e-2f);
        EXPECT_NEAR(X / Z, c.nx, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(Y / Z, c.ny, 1e-5f);
    }
    // A field of view of 0 is kept inside (0, 180): the projection stays finite.
    p->draw.faux3d.field_of_view = 0;
    // Taken literally, an angle of 0 would divide by tan(0) = 0, and 180 would need the tangent of
    // a right angle.
    lumo_setup_faux3d_projection(p);
    for (float v : p->draw.projection) EXPECT_TRUE(std::isfinite(v));
    p->draw.faux3d.field_of_view = 180;
    lumo_setup_faux3d_projection(p);
    for (float v : p->draw.projection) EXPECT_TRUE(std::isfinite(v));
    // Without the host's slot nothing is sent.
    LumoSetPixa(RecordingBackend::minimal_table());
    rec->clear();
    lumo_send_3d_transform(p, identity4);
    EXPECT_EQ(rec->count(PIXA_SLOT_SET_3D_TRANSFORM), 0u);
    // The table is set without naming a player, so the full one goes back in before the test ends.
    LumoSetPixa(RecordingBackend::table());
}

TEST_F(Faux3D, DisplayMatricesLiftBackToStagePixels) {
    Lumo *p = tile_player(1100, 200);
    p->properties.stage_width = 550;
    p->properties.stage_height = 400;
    // The display is 1100 x 200 for a stage of 550 x 400, so the x row is multiplied by 550 / 1100
    // = 0.5 and the y row by 400 / 200 = 2. The translation moves to the fourth column: 5 becomes
    // 2.5 and 6 becomes 12. The rows for z and w stay those of the identity.
    const float m[6] = {1, 2, 3, 4, 5, 6};
    float out[16];
    lumo_mat2d_to_mat4_viewport(p, out, m);
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{0.5f, 1, 0, 2.5f, 6, 8, 0, 12}));
    EXPECT_EQ(std::vector<float>(out + 8, out + 16), (std::vector<float>{0, 0, 1, 0, 0, 0, 0, 1}));
}

// Quarter turns also stretch, so that the turned content fills the same 550 x 400 frame: at
// rotation 1 the right end of the top edge goes to the top left corner and the origin to the
// bottom left. Values outside 0..3 are not reduced modulo 4: 4 sends the origin where 2 does,
// while 7 and -1 send it where 3 does.
TEST_F(Faux3D, StageRotationsTurnTheRootWithinTheFrame) {
    Lumo *p = tile_player();
    p->frame_rect[0] = p->frame_rect[1] = 0;
    p->frame_rect[2] = 550;
    p->frame_rect[3] = 400;
    struct Case {
        int32_t rotation;
        float x, y, want_x, want_y;
    } cases[] = {{0, 550, 0, 550, 0},  {1, 550, 0, 0, 0},     {1, 0, 0, 0, 400},   {2, 0, 0, 550, 400},
                 {3, 0, 0, 550, 0},    {3, 0, 400, 0, 0},     {4, 0, 0, 550, 400}, {7, 0, 0, 550, 0},
                 {-1, 0, 0, 550, 0},   {1, 550, 400, 550, 0}};
    for (const Case &c : cases) {
        LumoPlayerSetStageRotation(p, c.rotation);
        const float *m = p->root_node.matrix;
        EXPECT_NEAR(m[0] * c.x + m[1] * c.y + m[4], c.want_x, 1e-3f) << c.rotation;
        EXPECT_NEAR(m[2] * c.x + m[3] * c.y + m[5], c.want_y, 1e-3f) << c.rotation;
    }
}

TEST_F(Faux3D, ChildrenWithADrawDepthScaleAboutTheVanishingPoint) {
    Lumo *p = tile_player(200, 100);
    // Three corners are enough for the plane: top left, top right and bottom left. It spans
    // -100..100 by -50..50, so the origin projects onto its middle, which gives the vanishing
    // point of 0.5 on both axes.
    const float c0[3] = {-100, -50, 1000}, c1[3] = {100, -50, 1000}, c2[3] = {-100, 50, 1000};
    LumoPlayerSetFaux3DStage(p, c0, c1, c2, nullptr, 10.0f);
    EXPECT_FLOAT_EQ(p->draw.faux3d.vanish[0], 0.5f);
    EXPECT_FLOAT_EQ(p->draw.faux3d.vanish[1], 0.5f);
    EXPECT_FLOAT_EQ(p->draw.faux3d.plane_distance, -1000.0f);
    float m[6] = {1, 0, 0, 1, 20, 30};
    lumo_faux3d_child_matrix(p, m, 0, 0);  // depth 0: unchanged
    EXPECT_EQ(std::vector<float>(m, m + 6), (std::vector<float>{1, 0, 0, 1, 20, 30}));
    // The depth of 50 is multiplied by the 10 given with the stage, hence the 500, and k comes to
    // 2/3. The vanishing point is pixel (100, 50) of the 200 x 100 display, so x goes from 20 to
    // about 46.7 and y from 30 to about 36.7, both drawn towards it.
    lumo_faux3d_child_matrix(p, m, 0, 50);  // k = -1000 / (-1000 - 500)
    float k = 1000.0f / 1500.0f;
    EXPECT_FLOAT_EQ(m[0], k);
    EXPECT_FLOAT_EQ(m[4], k * 20 + (1 - k) * 100);
    EXPECT_FLOAT_EQ(m[5], k * 30 + (1 - k) * 50);
    // Corners on one line have no plane: the last one stays.
    LumoPlayerSetFaux3DStage(p, c0, c1, c0, nullptr, 10.0f);
    EXPECT_FLOAT_EQ(p->draw.faux3d.vanish[0], 0.5f);
    EXPECT_TRUE(std::isfinite(p->draw.faux3d.plane_distance));
}

}  // namespace
