// Geometry helpers (inverse, point mapping with the fallback for collapsed matrices, boxes under a
// matrix, box merge) and what stands on them: world matrices with and without scroll rectangles, local
// bounds, and the bounds pass that records world bounds in every node (filters, 3D, buttons).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "display_dump.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"

namespace {

using Box = std::vector<float>;

Box box_of(const float *b) { return Box(b, b + 4); }

// ---- inverse and point mapping ----

TEST(Geometry, InverseUndoesTheMatrixAndRefusesSingularOnes) {
    const float m[6] = {2.0f, 1.0f, -1.0f, 3.0f, 7.0f, -4.0f};
    float inverse[6];
    ASSERT_EQ(lumo_invert_matrix(inverse, m), 1);
    float x, y, bx, by;
    lumo_transform_point(&x, &y, m, 5.0f, -2.0f);
    lumo_transform_point(&bx, &by, inverse, x, y);
    EXPECT_NEAR(bx, 5.0f, 1e-5);
    EXPECT_NEAR(by, -2.0f, 1e-5);

    const float shift[6] = {1, 0, 0, 1, 12, -3};
    ASSERT_EQ(lumo_invert_matrix(inverse, shift), 1);
    EXPECT_EQ(Box(inverse, inverse + 6), (Box{1, 0, 0, 1, -12, 3}));

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float singular[][6] = {
        {1, 2, 2, 4, 0, 0},        // det 0
        {0, 0, 0, 0, 5, 5},        // all zero
        {1e30f, 0, 0, 1e30f, 0, 0},  // det overflows to infinity
        {nan, 0, 0, 1, 0, 0},      // not a number
        {inf, 0, 0, 1, 0, 0},
    };
    for (const auto &s : singular) {
        float out[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(lumo_invert_matrix(out, s), 0);
        EXPECT_EQ(Box(out, out + 6), (Box{9, 9, 9, 9, 9, 9})) << "the result is left as it was";
    }
}

TEST(Geometry, UntransformFallsBackForCollapsedMatrices) {
    struct Case {
        const char *what;
        float m[6];
        float x, y;
        float ex, ey;
    };
    const Case cases[] = {
        {"invertible: plain inverse", {2, 0, 0, 4, 10, 20}, 14, 28, 2, 2},
        {"all zero: the origin", {0, 0, 0, 0, 0, 0}, 5, 30, 0, 0},
        {"zero first row: x is 0", {0, 0, 0, 2, 0, 10}, 5, 30, 0, 10},
        {"zero second row: y is 0", {4, 0, 0, 0, 1, 0}, 9, 30, 2, 0},
        // a = 1, c = 0, b = 1, d = 0: the second column is zero; d becomes 1, (1, 0, 1, 1) inverts.
        {"zero second column", {1, 0, 1, 0, 0, 0}, 3, 5, 3, 2},
        {"zero first column", {0, 1, 0, 1, 0, 0}, 3, 5, -2, 5},
        // Rows proportional and no zero row or column: only the translation is removed.
        {"proportional rows", {1, 1, 2, 2, 10, 20}, 13, 25, 3, 5},
    };
    for (const Case &c : cases) {
        float x = -1, y = -1;
        EXPECT_EQ(lumo_untransform_point(&x, &y, c.m, c.x, c.y), 1) << c.what;
        EXPECT_NEAR(x, c.ex, 1e-5) << c.what;
        EXPECT_NEAR(y, c.ey, 1e-5) << c.what;
    }
}

// ---- boxes ----

TEST(Geometry, BoxThroughAMatrixTakesTheExtremeCorners) {
    const float box[4] = {0, 0, 10, 20};
    float out[4];
    const float mirror[6] = {-1, 0, 0, 1, 0, 0};
    lumo_bbox_transform(out, box, mirror);
    EXPECT_EQ(box_of(out), (Box{-10, 0, 0, 20}));

    const float turn[6] = {0, -1, 1, 0, 100, 0};  // x' = -y + 100, y' = x
    lumo_bbox_transform(out, box, turn);
    EXPECT_EQ(box_of(out), (Box{80, 0, 100, 10}));

    float in_place[4] = {1, 2, 3, 4};
    const float scale[6] = {2, 0, 0, 3, 1, 1};
    lumo_bbox_transform(in_place, in_place, scale);
    EXPECT_EQ(box_of(in_place), (Box{3, 7, 7, 13})) << "the result may be written over the source";

    // A coefficient that is not a number counts as negative: the max corner feeds x0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[6] = {1, 0, 0, 1, 0, 0};
    float nan_matrix[6];
    memcpy(nan_matrix, odd, sizeof odd);
    nan_matrix[1] = nan;
    lumo_bbox_transform(out, box, nan_matrix);
    EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[2]));
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[3], 20.0f);
}

TEST(Geometry, MergeIntoAnEmptyBoxCopiesOtherwiseUnites) {
    float box[4] = {1, 0, 0, 0};  // x0 above x1: empty
    const float a[4] = {5, 6, 7, 8};
    lumo_bbox_merge(box, a);
    EXPECT_EQ(box_of(box), (Box{5, 6, 7, 8}));
    const float b[4] = {-1, 7, 6, 20};
    lumo_bbox_merge(box, b);
    EXPECT_EQ(box_of(box), (Box{-1, 6, 7, 20}));
    float point[4] = {2, 2, 2, 2};  // a box of one point is not empty
    lumo_bbox_merge(point, a);
    EXPECT_EQ(box_of(point), (Box{2, 2, 7, 8}));
}

// Device coordinates become whole pixels only after a clamp: floats past the 32-bit range (and infinities)
// stop at the pixel limit, not a number gives 0, and a rectangle between the limits keeps a width that fits.
TEST(Geometry, WholePixelsClampBeforeConverting) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t L = LUMO_PIXEL_LIMIT;
    struct Case {
        float value;
        int32_t floor, ceil, trunc;
    } cases[] = {{2.5f, 2, 3, 2},      {-2.5f, -3, -2, -2},  {3e9f, L, L, L},   {-3e9f, -L, -L, -L},
                 {inf, L, L, L},       {-inf, -L, -L, -L},   {nan, 0, 0, 0},    {(float)L, L, L, L},
                 {-1e30f, -L, -L, -L}, {1e-30f, 0, 1, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(lumo_pixel_floor(c.value), c.floor) << c.value;
        EXPECT_EQ(lumo_pixel_ceil(c.value), c.ceil) << c.value;
        EXPECT_EQ(lumo_pixel_trunc(c.value), c.trunc) << c.value;
    }
    const float huge[4] = {-3e9f, -inf, 3e9f, inf};
    int32_t pixels[4];
    lumo_pixel_rect_outward(huge, pixels);
    EXPECT_EQ(std::vector<int32_t>(pixels, pixels + 4), (std::vector<int32_t>{-L, -L, L, L}));
    EXPECT_GT((int64_t)pixels[2] - pixels[0], 0);
    EXPECT_LE((int64_t)pixels[2] - pixels[0], (int64_t)INT32_MAX);
}

TEST(Geometry, ConverterGivenNoPixelsWritesNothing) {
    uint8_t out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int mode = 0; mode < 3; mode++)
        for (int destination = 0; destination < 3; destination++) {
            LumoRowConverter convert = lumo_pick_pixel_converter(2, destination, mode);
            ASSERT_NE(convert, nullptr);
            convert(out, in, 0);
        }
    for (uint8_t byte : out) EXPECT_EQ(byte, 0xAA);
}

// ---- world matrices and bounds over a display tree ----

struct Bounds : DisplayFixture {};

TEST_F(Bounds, WorldMatricesCombineParentsAndScrollRectangles) {
    Lumo *p = player();
    DisplayNode *outer = add_sprite(&p->root_node, 1);
    DisplayNode *inner = add_sprite(outer, 1);
    DisplayNode *leaf = add_shape(inner, 1, 0, 0, 10, 10);
    set_matrix(&p->root_node, 1, 0, 0, 1, 100, 0);
    set_matrix(outer, 2, 0, 0, 2, 10, 10);
    set_matrix(inner, 1, 0, 0, 1, 5, 0);
    set_matrix(leaf, 1, 0, 0, 1, 1, 1);
    p->stage_node.matrix[0] = 3.0f;  // the stage scale is not part of a world matrix

    float m[6];
    lumo_get_world_matrix(p, leaf, m);
    // leaf (1, 1) -> inner (6, 1) -> outer (22, 12) -> root (122, 12)
    EXPECT_EQ(Box(m, m + 6), (Box{2, 0, 0, 2, 122, 12}));
    lumo_get_world_matrix(p, &p->stage_node, m);
    EXPECT_EQ(Box(m, m + 6), (Box{1, 0, 0, 1, 0, 0}));
    DisplayNode *orphan = lumo_create_dynamic_sprite(p);
    set_matrix(orphan, 1, 0, 0, 1, 7, 8);
    lumo_get_world_matrix(p, orphan, m);
    EXPECT_EQ(Box(m, m + 6), (Box{1, 0, 0, 1, 7, 8}));

    // A scroll rectangle on outer shifts its children by minus its origin, inside outer's matrix.
    outer->flags_a |= LUMO_NODE_A_SCROLL_RECT;
    outer->scroll_rect[0] = 3;
    outer->scroll_rect[1] = 4;
    lumo_get_world_matrix(p, leaf, m);
    EXPECT_EQ(Box(m, m + 6), (Box{2, 0, 0, 2, 122, 12})) << "the plain variant ignores scroll rectangles";
    lumo_get_world_matrix_3d_from_stage(p, leaf, m);
    // inner's (6, 1) - (3, 4) = (3, -3) -> outer (16, 4) -> root (116, 4)
    EXPECT_EQ(Box(m, m + 6), (Box{2, 0, 0, 2, 116, 4}));
    lumo_get_world_matrix_3d(p, leaf, m);
    EXPECT_EQ(Box(m, m + 6), (Box{6, 0, 0, 2, 348, 4})) << "the 3D variant ends with the stage's own matrix";
    lumo_get_world_matrix_3d(p, &p->stage_node, m);
    EXPECT_EQ(Box(m, m + 6), (Box{3, 0, 0, 1, 0, 0}));
    lumo_get_world_matrix_3d_from_stage(p, &p->stage_node, m);
    EXPECT_EQ(Box(m, m + 6), (Box{1, 0, 0, 1, 0, 0}));
}

TEST_F(Bounds, LocalBoundsUniteContentAndChildrenWithoutTheNodesOwnMatrix) {
    Lumo *p = player();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    set_matrix(clip, 5, 0, 0, 5, 1000, 1000);  // not applied to its own local bounds
    DisplayNode *a = add_shape(clip, 1, 0, 0, 10, 10);
    DisplayNode *b = add_shape(clip, 2, -5, 0, 5, 5);
    set_matrix(a, 2, 0, 0, 1, 20, 0);
    (void)b;
    float out[4];
    ASSERT_EQ(lumo_get_bounds(p, out, clip), 1);
    EXPECT_EQ(box_of(out), (Box{-5, 0, 40, 10}));

    DisplayNode *empty = add_sprite(&p->root_node, 2);
    out[0] = 9;
    EXPECT_EQ(lumo_get_bounds(p, out, empty), 0);
    EXPECT_EQ(box_of(out), (Box{0, 0, 0, 0}));
}

TEST_F(Bounds, BoundsPassRecordsDisplayPixelBoundsInEveryNode) {
    Lumo *p = player();
    p->stage_node.matrix[0] = 2.0f;
    p->stage_node.matrix[3] = 2.0f;
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    set_matrix(clip, 1, 0, 0, 1, 10, 0);
    DisplayNode *shape = add_shape(clip, 1, 0, 0, 10, 10);
    DisplayNode *empty = add_sprite(clip, 2);
    set_matrix(empty, 1, 0, 0, 1, 500, 500);
    empty->world_bounds[0] = 77;  // rewritten

    const float identity[6] = {1, 0, 0, 1, 0, 0};
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_EQ(box_of(shape->world_bounds), (Box{20, 0, 40, 20}));
    EXPECT_EQ(box_of(clip->world_bounds), (Box{20, 0, 40, 20})) << "the empty sprite adds nothing";
    EXPECT_EQ(box_of(empty->world_bounds), (Box{0, 0, 0, 0}));
    EXPECT_EQ(box_of(p->stage_node.world_bounds), (Box{20, 0, 40, 20}));

    // Under a node with a 3D transform everything records the far box.
    clip->transform_3d = reinterpret_cast<As3ObjectHeader *>(&clip);  // any non-null reference
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_EQ(box_of(shape->world_bounds), (Box{-5e6f, -5e6f, 5e6f, 5e6f}));
    EXPECT_EQ(box_of(empty->world_bounds), (Box{0, 0, 0, 0})) << "nothing valid, nothing far";
    clip->transform_3d = nullptr;

    // A scroll rectangle moves the content by minus its origin in the node's own space.
    clip->flags_a |= LUMO_NODE_A_SCROLL_RECT;
    clip->scroll_rect[0] = 5;
    clip->scroll_rect[1] = 2;
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_EQ(box_of(shape->world_bounds), (Box{10, -4, 30, 16}));
}

TEST_F(Bounds, FiltersGrowTheRecordedBounds) {
    Lumo *p = player();
    DisplayNode *shape = add_shape(&p->root_node, 1, 0, 0, 10, 10);
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    struct Case {
        const char *what;
        FilterRecord filter;
        Box expected;
    };
    auto blur = [](float bx, float by, uint8_t passes) {
        FilterRecord f{};
        f.blur.id = LUMO_FILTER_BLUR;
        f.blur.passes = passes;
        f.blur.blur_x = bx;
        f.blur.blur_y = by;
        return f;
    };
    auto shadow = [](float blur_xy, float distance, float angle, uint8_t flags) {
        FilterRecord f{};
        f.drop_shadow.id = LUMO_FILTER_DROP_SHADOW;
        f.drop_shadow.passes = 1;
        f.drop_shadow.flags = flags;
        f.drop_shadow.blur_x = f.drop_shadow.blur_y = blur_xy;
        f.drop_shadow.distance = distance;
        f.drop_shadow.angle = angle;
        return f;
    };
    FilterRecord glow_inner{};
    glow_inner.glow.id = LUMO_FILTER_GLOW;
    glow_inner.glow.passes = 1;
    glow_inner.glow.blur_x = glow_inner.glow.blur_y = 9;
    glow_inner.glow.flags = LUMO_FILTER_INNER;
    FilterRecord bevel{};
    bevel.bevel.id = LUMO_FILTER_BEVEL;
    bevel.bevel.passes = 1;
    bevel.bevel.blur_x = bevel.bevel.blur_y = 1;
    bevel.bevel.distance = 4;
    bevel.bevel.angle = (float)M_PI;  // to the left: only x0 moves
    FilterRecord matrix{};
    matrix.color_matrix.id = LUMO_FILTER_COLOR_MATRIX;
    const Case cases[] = {
        {"blur 9x9 quality 1 pads 4", blur(9, 9, 1), {-4, -4, 14, 14}},
        {"blur 5x5 quality 2 pads 4", blur(5, 5, 2), {-4, -4, 14, 14}},
        {"blur 1x1 pads nothing", blur(1, 1, 3), {0, 0, 10, 10}},
        {"drop shadow right by 4 joins the box", shadow(1, 4, 0, 0), {0, 0, 14, 10}},
        // The prediction grows one side only, so the shadow's box always holds the object's.
        {"knockout drop shadow: the shadow's box", shadow(1, 4, 0, LUMO_FILTER_KNOCKOUT), {0, 0, 14, 10}},
        {"drop shadow up-left by 3,4", shadow(1, 5, (float)(M_PI + std::atan2(4.0, 3.0)), 0), {-3, -4, 10, 10}},
        {"inner glow leaves the box", glow_inner, {0, 0, 10, 10}},
        {"bevel moves one side only", bevel, {-4, 0, 10, 10}},
        {"colour matrix changes nothing", matrix, {0, 0, 10, 10}},
    };
    for (const Case &c : cases) {
        FilterRecord filter = c.filter;
        shape->filters = &filter;
        shape->filter_count = 1;
        lumo_fontcache_scan_stage(p, identity);
        Box got = box_of(shape->world_bounds);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], c.expected[i], 1e-4) << c.what << " [" << i << "]";
    }
    // The stage scale scales the padding and the offset.
    p->stage_scale_x = 2.0f;
    FilterRecord wide = shadow(1, 4, 0, LUMO_FILTER_KNOCKOUT);
    shape->filters = &wide;
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_NEAR(shape->world_bounds[0], 0.0f, 1e-4);
    EXPECT_NEAR(shape->world_bounds[2], 18.0f, 1e-4);
    shape->filters = nullptr;
    shape->filter_count = 0;
}

TEST_F(Bounds, ButtonBoundsAreItsHitAreaAndShownState) {
    Lumo *p = player();
    DisplayNode *button = add_button(&p->root_node, 1);
    // up: a 10x10 square; hit: a 30x5 strip; over: far away (not shown).
    put_state(button, LUMO_BUTTON_SLOT_UP, make_shape(0, 0, 10, 10));
    put_state(button, LUMO_BUTTON_SLOT_HIT, make_shape(0, 0, 30, 5));
    put_state(button, LUMO_BUTTON_SLOT_OVER, make_shape(100, 100, 110, 110));
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_EQ(box_of(button->world_bounds), (Box{0, 0, 30, 10}));
    float local[4];
    ASSERT_EQ(lumo_get_bounds(p, local, button), 1);
    EXPECT_EQ(box_of(local), (Box{0, 0, 30, 10}));
    button->button_state = 2;
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_EQ(box_of(button->world_bounds), (Box{0, 0, 110, 110}));
    button->flags_a &= (uint8_t)~LUMO_NODE_A_ENABLED;  // a disabled button shows up
    lumo_fontcache_scan_stage(p, identity);
    EXPECT_EQ(box_of(button->world_bounds), (Box{0, 0, 30, 10}));
}

}  // namespace
