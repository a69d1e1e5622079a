// The filter classes through the native-call interface: constructor defaults written into the native record
// (a glow's strength in word 4, as the renderer reads a glow), the alpha and angle conversions, the type
// keywords, gradient arrays that grow, shrink and cap at 255, the colour matrix, and DisplayObject.filters
// copying records both ways with every array owned exactly once ("lumo/as3/filters" returns to nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "as3_display_test.h"
#include "lumo_alloc.h"
#include "lumo_fault.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_as3vm_filters.h"
#include "swf_timeline.h"

// Builds filter objects in a test VM, drives their natives and compares two views of the same
// data: what the getters return to script and the native record inside the object. record gives
// that inner view, text turns a getter's result or its error into a string, and filter_blocks
// counts the live allocations of the filter category. Colours, ratios and matrices live in
// separate heap blocks, so cloning a filter, or passing filters to and from a display node, must
// copy them, and the finaliser or lumo_dispobj_free_filters must release them. The later tests
// check this through the block count.
AS3_NATIVE(as3_get_f32_field4);
AS3_FINALIZER(as3_filter_finalize);
AS3_NATIVE(as3_BitmapFilter_clone);
AS3_NATIVE(as3_filter_get_quality);
AS3_NATIVE(as3_filter_get_alpha);
AS3_NATIVE(as3_filter_set_alpha);
AS3_NATIVE(as3_filter_get_color);
AS3_NATIVE(as3_filter_set_color);
AS3_NATIVE(as3_filter_get_inner);
AS3_NATIVE(as3_filter_get_knockout);
AS3_NATIVE(as3_filter_set_knockout);
AS3_NATIVE(as3_filter_get_bevel_type);
AS3_NATIVE(as3_filter_set_bevel_type);
AS3_NATIVE(as3_filter_get_angle);
AS3_NATIVE(as3_DropShadowFilter_get_angle);
AS3_NATIVE(as3_DropShadowFilter_set_angle);
AS3_NATIVE(as3_DropShadowFilter_get_hideObject);
AS3_NATIVE(as3_BevelFilter_get_highlightAlpha);
AS3_NATIVE(as3_BevelFilter_get_shadowColor);
AS3_NATIVE(as3_GradientGlowFilter_get_type);
AS3_NATIVE(as3_GradientGlowFilter_set_type);
AS3_NATIVE(as3_GradientGlowFilter_get_colors);
AS3_NATIVE(as3_GradientGlowFilter_set_colors);
AS3_NATIVE(as3_GradientGlowFilter_get_alphas);
AS3_NATIVE(as3_GradientGlowFilter_set_alphas);
AS3_NATIVE(as3_GradientGlowFilter_get_ratios);
AS3_NATIVE(as3_GradientBevelFilter_get_colors);
AS3_NATIVE(as3_GradientBevelFilter_set_colors);
AS3_NATIVE(as3_ColorMatrixFilter_get_matrix);
AS3_NATIVE(as3_ColorMatrixFilter_set_matrix);
AS3_NATIVE(as3_DisplayObject_get_filters);
AS3_NATIVE(as3_DisplayObject_set_filters);

namespace {

class As3FiltersTest : public As3DisplayTest {
protected:
    // The native record lies 40 bytes into the object. The pointer goes straight into the object's
    // memory, so it is valid as long as the object is, and changes made by setters show through
    // it.
    static FilterRecord *record(const As3Value *object) {
        return (FilterRecord *)((uint8_t *)as3_to_object(*object) + 40);
    }
    // An error comes out as an exclamation mark and its class, so a refused call reads !TypeError
    // and one helper serves both outcomes.
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    uint32_t filter_blocks() { return player->category_blocks[LUMO_MEM_AS3_FILTERS]; }
    // Collects everything unreachable and runs the finalisers it queued.
    void collect() {
        lumo_gc_collect_twice(vm);
        lumo_gc_run_finalizers(vm);
    }
    Arg numbers(std::vector<double> values) { return Arg::array(std::vector<Arg>(values.begin(), values.end())); }
};

// The colour is stored as bytes with red in byte 0 and alpha in byte 3, so the default 0xFF0000 at
// alpha 1 reads 255 in both.
TEST_F(As3FiltersTest, GlowDefaultsAreItsOwnLayout) {
    As3Value *glow = construct("GlowFilter");
    const FilterGlow &g = record(glow)->glow;
    EXPECT_EQ(g.id, LUMO_FILTER_GLOW);
    EXPECT_EQ(g.passes, 1);
    EXPECT_EQ(g.flags, 0);
    EXPECT_EQ(g.color_count, 0);
    EXPECT_EQ(g.color[0], 255);
    EXPECT_EQ(g.color[1], 0);
    EXPECT_EQ(g.color[3], 255);
    EXPECT_EQ(g.blur_x, 4);
    EXPECT_EQ(g.blur_y, 4);
    // 0x3F800000 is the bit pattern of the float 1.0; reading the record as raw words pins the
    // position as well as the value.
    EXPECT_EQ(record(glow)->words[4], 0x3F800000u) << "strength 1 in word 4";
    EXPECT_EQ(g.colors, nullptr);
    EXPECT_EQ(g.ratios, nullptr);
    EXPECT_EQ(call(as3_get_f32_field4, Arg::at(glow)).number, 1) << "strength reads word 4";
    EXPECT_EQ(text(as3_filter_get_color, Arg::at(glow)), std::to_string(0xFF0000));
    EXPECT_EQ(text(as3_filter_get_alpha, Arg::at(glow)), "1");
    EXPECT_EQ(text(as3_filter_get_quality, Arg::at(glow)), "1");
    EXPECT_EQ(text(as3_filter_get_inner, Arg::at(glow)), "false");
    EXPECT_EQ(text(as3_filter_get_knockout, Arg::at(glow)), "false");
    call(as3_filter_set_knockout, Arg::at(glow), {AS3_TRUE});
    EXPECT_EQ(g.flags, LUMO_FILTER_KNOCKOUT);
    call(as3_filter_set_color, Arg::at(glow), {0x123456});
    // The top byte of 0x123456 is red; the color setter takes no alpha from its argument.
    EXPECT_EQ(g.color[0], 0x12);
    EXPECT_EQ(g.color[3], 255) << "alpha unchanged";
    std::string error;
    construct("GlowFilter", {0, 1, 4, 4, 1, 1, AS3_FALSE, AS3_FALSE, "extra"}, &error);
    EXPECT_EQ(error, "") << "arguments past the format are allowed after '?'";
    // The argument raises a TypeError while it is being converted, and the constructor must pass
    // that error on.
    construct("GlowFilter", {Arg::convertible(as3_native_type_error)}, &error);
    EXPECT_EQ(error, "TypeError");
}

TEST_F(As3FiltersTest, AlphaAndAngleConversions) {
    // The constructor and the setter round differently. 0.999 * 255 is 254.745: the constructor
    // cuts it to 254, the setter gives 255. 0.5 * 255 is 127.5 and becomes 127 in both. Values
    // outside 0 to 1 are clamped, so 2 gives 255 and -1 gives 0, and NaN gives 0.
    struct Alpha {
        double value;
        int constructor_byte;
        int setter_byte;
    } alphas[] = {{0.5, 127, 127}, {2, 255, 255}, {-1, 0, 0}, {NAN, 0, 0}, {1, 255, 255}, {0.999, 254, 255}};
    for (const Alpha &a : alphas) {
        As3Value *shadow = construct("DropShadowFilter", {4, 45, 0, a.value});
        EXPECT_EQ(record(shadow)->drop_shadow.color[3], a.constructor_byte) << a.value;
        call(as3_filter_set_alpha, Arg::at(shadow), {a.value});
        EXPECT_EQ(record(shadow)->drop_shadow.color[3], a.setter_byte) << a.value;
    }
    As3Value *shadow = construct("DropShadowFilter");
    call(as3_filter_set_alpha, Arg::at(shadow), {0.5});
    // The byte 127 reads back as 127 / 255, about 0.498, so 0.5 does not survive the trip exactly.
    EXPECT_NEAR(call(as3_filter_get_alpha, Arg::at(shadow)).number, 0.498, 1e-3);
    EXPECT_NEAR(record(shadow)->drop_shadow.angle, 0.7853982f, 1e-6) << "45 degrees kept in radians";
    call(as3_DropShadowFilter_set_angle, Arg::at(shadow), {90});
    EXPECT_NEAR(call(as3_DropShadowFilter_get_angle, Arg::at(shadow)).number, 90, 1e-4);
    EXPECT_EQ(text(as3_DropShadowFilter_get_hideObject, Arg::at(shadow)), "false");
    // Values are kept unclamped where they are stored as numbers.
    As3Value *blur = construct("BlurFilter", {-5, 1e9, 300});
    EXPECT_EQ(record(blur)->blur.blur_x, -5);
    EXPECT_EQ(record(blur)->blur.blur_y, 1e9f);
    // The pass count is kept in a byte: 300 & 0xFF is 44.
    EXPECT_EQ(record(blur)->blur.passes, 300 & 0xFF);
}

TEST_F(As3FiltersTest, BevelTypeKeywords) {
    As3Value *bevel = construct("BevelFilter");
    EXPECT_EQ(text(as3_filter_get_bevel_type, Arg::at(bevel)), "inner");
    EXPECT_NEAR(record(bevel)->bevel.angle * 57.295776f, 45, 1e-4);
    EXPECT_EQ(text(as3_filter_get_angle, Arg::at(bevel)), "45");
    EXPECT_EQ(text(as3_BevelFilter_get_highlightAlpha, Arg::at(bevel)), "1");
    EXPECT_EQ(text(as3_BevelFilter_get_shadowColor, Arg::at(bevel)), "0");
    // The table writes a word and names what the getter must then give. The last two are none of
    // the three keywords and read back as outer. Since sideways comes right after inner, that also
    // shows that an unknown word changes the type instead of leaving the old one.
    struct Word {
        const char *set;
        const char *read;
    } words[] = {{"outer", "outer"}, {"full", "full"}, {"inner", "inner"}, {"sideways", "outer"}, {"normal", "outer"}};
    for (const Word &w : words) {
        call(as3_filter_set_bevel_type, Arg::at(bevel), {w.set});
        EXPECT_EQ(text(as3_filter_get_bevel_type, Arg::at(bevel)), w.read) << w.set;
    }
    As3Value *glow = construct("GradientGlowFilter");
    EXPECT_EQ(text(as3_GradientGlowFilter_get_type, Arg::at(glow)), "inner");
    call(as3_GradientGlowFilter_set_type, Arg::at(glow), {"full"});
    EXPECT_EQ(text(as3_GradientGlowFilter_get_type, Arg::at(glow)), "full");
    EXPECT_EQ(record(glow)->gradient_glow.flags, LUMO_FILTER_ON_TOP);
}

TEST_F(As3FiltersTest, GradientArraysGrowShrinkAndCap) {
    As3Value *glow = construct("GradientGlowFilter",
                               {4, 45, numbers({0xFF0000, 0x00FF00, 0x0000FF}), numbers({1, 0.5}), numbers({0, 128, 255})});
    const FilterGradientGlow &g = record(glow)->gradient_glow;
    // The colours array alone sets the count. Two alphas for three colours leave the third at 0,
    // and 0.5 is stored as 127 and reads back as 127 / 255, about 0.498.
    EXPECT_EQ(g.color_count, 3);
    EXPECT_EQ(text(as3_GradientGlowFilter_get_colors, Arg::at(glow)), "[16711680,65280,255]");
    EXPECT_EQ(text(as3_GradientGlowFilter_get_alphas, Arg::at(glow)), "[1,0.49803921568627452,0]") << "the third alpha 0";
    EXPECT_EQ(text(as3_GradientGlowFilter_get_ratios, Arg::at(glow)), "[0,128,255]");
    // Growing from 3 to 5 keeps the alphas and ratios already there and fills the new entries with
    // 0.
    call(as3_GradientGlowFilter_set_colors, Arg::at(glow), {numbers({1, 2, 3, 4, 5})});
    EXPECT_EQ(g.color_count, 5);
    EXPECT_EQ(text(as3_GradientGlowFilter_get_alphas, Arg::at(glow)), "[1,0.49803921568627452,0,0,0]");
    EXPECT_EQ(text(as3_GradientGlowFilter_get_ratios, Arg::at(glow)), "[0,128,255,0,0]");
    call(as3_GradientGlowFilter_set_colors, Arg::at(glow), {numbers({7})});
    EXPECT_EQ(g.color_count, 1);
    // 2 * 255 is 510, or 0x1FE, whose low byte is 254, and 254 / 255 is about 0.996. The
    // single-alpha setter tested above clamps 2 to 255 instead. With one colour left, the second
    // and third values are dropped.
    call(as3_GradientGlowFilter_set_alphas, Arg::at(glow), {numbers({2, 2, 2})});
    EXPECT_EQ(text(as3_GradientGlowFilter_get_alphas, Arg::at(glow)), "[0.99607843137254903]")
        << "alphas keep their low 8 bits and never change the count";
    // Elements convert without script: ints, Numbers, true; everything else and NaN is 0.
    call(as3_GradientGlowFilter_set_colors, Arg::at(glow), {Arg::array({AS3_TRUE, "0xFF", 255.9, NAN, AS3_NULL})});
    EXPECT_EQ(text(as3_GradientGlowFilter_get_colors, Arg::at(glow)), "[1,0,255,0,0]");
    std::vector<Arg> many;
    // 300 entries must end as 255, not wrap to 44 as a plain byte would.
    for (int i = 0; i < 300; i++) many.push_back(i);
    As3Value *capped = construct("GradientBevelFilter", {4, 45, Arg::array(many)});
    EXPECT_EQ(record(capped)->gradient_bevel.color_count, 255);
    call(as3_GradientBevelFilter_set_colors, Arg::at(capped), {Arg::array(many)});
    EXPECT_EQ(record(capped)->gradient_bevel.color_count, 255);
    EXPECT_EQ(text(as3_GradientBevelFilter_set_colors, Arg::at(capped), {AS3_NULL}), "!TypeError");
    As3Value *empty = construct("GradientBevelFilter");
    EXPECT_EQ(text(as3_GradientBevelFilter_get_colors, Arg::at(empty)), "[]");
}

// Gradient arrays are had in pairs: when the second is refused the first goes back, here as a filter is
// copied (nothing with a destructor may live inside the error frame, so the native setters that grow the
// arrays through the same pairing are left to the whole-movie sweep).
TEST_F(As3FiltersTest, ARefusedGradientArrayGivesItsPartnerBack) {
    As3Value *glow = construct("GradientGlowFilter",
                               {4, 45, numbers({0xFF0000, 0x00FF00, 0x0000FF}), numbers({1, 0.5}), numbers({0, 128, 255})});
    uint32_t blocks = filter_blocks();
    // The 2 lets the first filter allocation through and refuses the second, which is the partner
    // array.
    lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_MEM_AS3_FILTERS, 2, 0);
    // Volatile keeps it in memory across the frame's non-local jump, where a plain local may lose
    // its value.
    volatile LumoResult code = 0;
    LUMO_FRAME_TRY(player) {
        lumo_as3_filter_from_native(vm, record(glow));
    } else {
        code = player->pending_error;
    }
    lumo_frame_close(player);
    EXPECT_EQ(lumo_fault_record()->failures, 1u);
    lumo_fault_stop();
    EXPECT_EQ(code, LUMO_ERROR_OUT_OF_MEMORY);
    // Cleared by hand, since the error was caught here and would otherwise still be pending for
    // the natives called below.
    player->pending_error = 0;
    collect();
    EXPECT_EQ(filter_blocks(), blocks);
    EXPECT_EQ(record(glow)->gradient_glow.color_count, 3);
    EXPECT_EQ(text(as3_GradientGlowFilter_get_ratios, Arg::at(glow)), "[0,128,255]");
}

TEST_F(As3FiltersTest, ColorMatrixInScriptOrder) {
    As3Value *identity = construct("ColorMatrixFilter");
    EXPECT_EQ(text(as3_ColorMatrixFilter_get_matrix, Arg::at(identity)), "[1,0,0,0,0,0,1,0,0,0,0,0,1,0,0,0,0,0,1,0]");
    std::vector<double> m(20, 0);
    // Script order is four rows of five, the fifth value being the offset. Offsets get 255 and the
    // multipliers their own index, so a misplaced value would show in the comparison.
    for (int i = 0; i < 20; i++) m[i] = (i % 5 == 4) ? 255 : i;
    call(as3_ColorMatrixFilter_set_matrix, Arg::at(identity), {numbers(m)});
    EXPECT_EQ(text(as3_ColorMatrixFilter_get_matrix, Arg::at(identity)),
              "[0,1,2,3,255,5,6,7,8,255,10,11,12,13,255,15,16,17,18,255]");
    // The record holds the 16 multipliers first and the 4 offsets after them. So stored[4] is
    // script value 5, the start of the second row, and script value 4, the first offset, moves to
    // stored[16] as 255 / 256.
    const float *stored = record(identity)->color_matrix.matrix;
    EXPECT_EQ(stored[4], 5) << "the green row follows the red multipliers";
    EXPECT_EQ(stored[16], 255 / 256.0f) << "offsets in units of full intensity";
    As3Value *short_one = construct("ColorMatrixFilter", {numbers({2, 3})});
    EXPECT_EQ(text(as3_ColorMatrixFilter_get_matrix, Arg::at(short_one)), "[2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
}

TEST_F(As3FiltersTest, CloneOwnsItsOwnArrays) {
    As3Value *bevel = construct("GradientBevelFilter", {4, 45, numbers({1, 2}), numbers({1, 1}), numbers({0, 255})});
    As3Value *copy = keep_result(as3_BitmapFilter_clone, Arg::at(bevel));
    EXPECT_EQ(as3vm_class_of_object(*copy), vm->well_known.gradient_bevel_filter);
    EXPECT_NE(record(copy)->gradient_bevel.colors, record(bevel)->gradient_bevel.colors);
    // Setting three colours resizes the copy's arrays; if they were shared, the original would
    // change from its two entries as well.
    call(as3_GradientBevelFilter_set_colors, Arg::at(copy), {numbers({9, 9, 9})});
    EXPECT_EQ(text(as3_GradientBevelFilter_get_colors, Arg::at(bevel)), "[1,2]");
    EXPECT_EQ(text(as3_GradientBevelFilter_get_colors, Arg::at(copy)), "[9,9,9]");
}

TEST_F(As3FiltersTest, DisplayObjectFiltersCopyBothWays) {
    DisplayNode *n = node();
    n->flags_e = 2;  // pixel snapping "always": no filter flag may land in this byte
    As3Value *object = object_for(n);
    As3Value *glow = construct("GlowFilter", {0x00FF00});
    As3Value *matrix = construct("ColorMatrixFilter");
    EXPECT_EQ(call(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({Arg::at(glow), Arg::at(matrix)})}).error, "");
    ASSERT_EQ(n->filter_count, 2);
    EXPECT_TRUE(n->ownership & LUMO_NODE_OWNS_FILTERS);
    EXPECT_TRUE(n->flags_b & LUMO_NODE_B_SCRIPT_CHANGED);
    EXPECT_EQ(n->flags_e, 2);
    EXPECT_EQ(n->filters[0].glow.color[1], 255);
    EXPECT_NE(n->filters[1].color_matrix.matrix, record(matrix)->color_matrix.matrix) << "the node owns a copy";

    // Reads make new objects every time.
    As3Value *first = keep_result(as3_DisplayObject_get_filters, Arg::at(object));
    As3Value *second = keep_result(as3_DisplayObject_get_filters, Arg::at(object));
    EXPECT_EQ(as3_test_show(*first), "[object,object]");
    As3ValueArray *a = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(*first))->storage);
    As3ValueArray *b = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(*second))->storage);
    EXPECT_NE(as3_array_values(a)[0], as3_array_values(b)[0]);
    As3Value *read = keep(as3_array_values(a)[0]);
    // 0xFF is pure blue, so it would turn the node's green byte to 0 if the record were shared.
    call(as3_filter_set_color, Arg::at(read), {0xFF});
    EXPECT_EQ(n->filters[0].glow.color[1], 255) << "changing a read filter leaves the node";

    // A non-filter element refuses the whole list and keeps the old one.
    EXPECT_EQ(text(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({Arg::at(glow), 5})}), "!TypeError");
    EXPECT_EQ(text(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({Arg::instance("Point")})}), "!TypeError");
    EXPECT_EQ(text(as3_DisplayObject_set_filters, Arg::at(object), {AS3_NULL}), "!TypeError");
    EXPECT_EQ(n->filter_count, 2);

    // 300 filters keep the first 255; an empty list leaves none, still owned.
    std::vector<Arg> many(300, Arg::at(glow));
    call(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array(many)});
    EXPECT_EQ(n->filter_count, 255);
    call(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({})});
    EXPECT_EQ(n->filter_count, 0);
    EXPECT_EQ(n->filters, nullptr);
    EXPECT_TRUE(n->ownership & LUMO_NODE_OWNS_FILTERS);
    EXPECT_EQ(text(as3_DisplayObject_get_filters, Arg::at(object)), "[]");
}

// Each object and the node free exactly what they own: finalising every filter object and releasing the
// node's list brings the category back to nothing (and ASan sees no double free).
TEST_F(As3FiltersTest, EveryArrayIsOwnedOnce) {
    DisplayNode *n = node();
    As3Value *object = object_for(n);
    As3Value *glow = construct("GradientGlowFilter", {4, 45, numbers({1, 2, 3})});
    As3Value *matrix = construct("ColorMatrixFilter");
    call(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({Arg::at(glow), Arg::at(matrix)})});
    As3Value *read = keep_result(as3_DisplayObject_get_filters, Arg::at(object));
    As3Value *copy = keep_result(as3_BitmapFilter_clone, Arg::at(glow));
    // A gradient glow owns two blocks, colours and ratios, and a matrix filter one. The node holds
    // 2 + 1 plus the list itself, 4; then 3, 3 and 2 make 12.
    EXPECT_EQ(filter_blocks(), 12u) << "4 for the node, 3 for the two made here, 3 for the read ones, 2 for the clone";
    std::vector<As3Value *> objects = {glow, matrix, copy};
    As3ValueArray *s = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(*read))->storage);
    // The objects read back are reachable just through their array so far; keep roots them for the
    // two rounds of finalising.
    for (int32_t i = 0; i < s->count; i++) objects.push_back(keep(as3_array_values(s)[i]));
    for (As3Value *o : objects) as3_filter_finalize(vm, *o);
    EXPECT_EQ(filter_blocks(), 4u) << "the node's list and its copies of two colour arrays and a matrix";
    lumo_dispobj_free_filters(player, n);
    EXPECT_EQ(filter_blocks(), 0u);
    for (As3Value *o : objects) as3_filter_finalize(vm, *o);  // a second finalisation finds nothing to free
}

// A dead filter object's arrays go with it when the collector finalises it.
TEST_F(As3FiltersTest, TheCollectorFinalisesDeadFilters) {
    uint32_t before = filter_blocks();
    As3Value *matrix = construct("ColorMatrixFilter");
    // The one new block is the matrix. Once the kept slot is overwritten below, nothing roots the
    // object and collect can finalise it.
    EXPECT_EQ(filter_blocks(), before + 1);
    *matrix = AS3_UNDEFINED;
    collect();
    EXPECT_EQ(filter_blocks(), before);
}

// A display object made without a node answers null and ignores what it is given (the list is still
// checked).
TEST_F(As3FiltersTest, ANodelessDisplayObjectHasNoFilters) {
    As3Value *object = object_for(nullptr);
    EXPECT_EQ(text(as3_DisplayObject_get_filters, Arg::at(object)), "null");
    As3Value *blur = construct("BlurFilter");
    // The blur is a valid filter, so the list passes the check and there is no node to store it
    // on; untouched says the native left its result slot alone.
    Outcome o = call(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({Arg::at(blur)})});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.untouched);
    EXPECT_EQ(text(as3_DisplayObject_set_filters, Arg::at(object), {Arg::array({1})}), "!TypeError");
    EXPECT_EQ(text(as3_DisplayObject_get_filters, Arg::instance("Point")), "null") << "not a display object";
}

}  // namespace
