// BitmapData and Bitmap through the native-call interface: the size limit of 3,840 (0 allowed), opaque fill
// colours, clones with their own pixels, bitmaps linked to a movie definition, and a Bitmap node's
// BitmapData handle, pixel-snapping words and smoothing bit (kept apart from a timeline removal).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as3_display_test.h"
#include "lumo_alloc.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "swf_as3_bitmap_data.h"
#include "swf_bitmap.h"
#include "swf_draw.h"

// The tests call the native functions directly. Width is read through this general field reader,
// while height has a getter of its own.
AS3_NATIVE(as3_get_i32_field2);
AS3_NATIVE(as3_BitmapData_get_height);
AS3_NATIVE(as3_BitmapData_get_transparent);
AS3_NATIVE(as3_BitmapData_clone);
AS3_FINALIZER(as3_BitmapData_finalize);
AS3_NATIVE(as3_Bitmap_construct);
AS3_NATIVE(as3_Bitmap_get_bitmapData);
AS3_NATIVE(as3_Bitmap_set_bitmapData);
AS3_NATIVE(as3_Bitmap_get_pixelSnapping);
AS3_NATIVE(as3_Bitmap_set_pixelSnapping);
AS3_NATIVE(as3_Bitmap_get_smoothing);
AS3_NATIVE(as3_Bitmap_set_smoothing);
AS3_NATIVE(as3_LumoFunctions_setTextureForBitmap);

namespace {

class As3BitmapTest : public As3DisplayTest {
protected:
    void TearDown() override {
        // The smoothing setting is a global that outlives the fixture, so it goes back to 0 here.
        // Without this, a test that calls LumoForceBitmapSmoothing would change the default
        // smoothing seen by tests run after it.
        lumo_force_bitmap_smoothing = 0;
        As3DisplayTest::TearDown();
    }
    // Renders the outcome of a native call as text, so one comparison covers both results and
    // failures. A thrown error shows as an exclamation mark and its class, such as "!TypeError".
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    As3BitmapData *data(const As3Value *object) { return lumo_as3_bitmap_data(vm, *object); }
    // Number of blocks currently counted under the BitmapData category. Tests compare it with a
    // value taken earlier, because other objects may already be counted.
    uint32_t bitmap_blocks() { return player->category_blocks[LUMO_MEM_AS3_MISC_BITMAPDATA]; }
    // A Bitmap whose native constructor binds it to a fresh node, as construction does.
    As3Value *new_bitmap(DisplayNode *n, std::vector<Arg> args = {}, std::string *error = nullptr) {
        As3Value *object = keep(Arg::instance("Bitmap"));
        // The constructor takes no node argument and finds it through this VM field, so the field
        // must be set before the call.
        vm->node_being_wrapped = n;
        Outcome o = call(as3_Bitmap_construct, Arg::at(object), std::move(args));
        // The error is copied on success too, as an empty string, so a caller can reuse one
        // variable without seeing an earlier result.
        if (error) *error = o.error;
        // The object keeps its node as the wrappers' binding leaves it.
        *(DisplayNode **)((uint8_t *)as3_to_object(*object) + 40) = n;
        // The node pointer at byte offset 40 has been written even if the constructor reported an
        // error. That offset must follow any change in the object's layout.
        return object;
    }
};

TEST_F(As3BitmapTest, BitmapDataSizesUpTo3840) {
    // Each side is tested alone at the edge: 3840 passes and 3841 fails, for width and for height.
    // A negative side fails even when the other is valid, and 0 by 0 is accepted.
    struct Case {
        int width, height;
        std::string error;
    } cases[] = {{3840, 1, ""}, {0, 0, ""}, {3841, 1, "TypeError"}, {1, 3841, "TypeError"}, {-1, 5, "TypeError"},
                 {5, -1, "TypeError"}};
    for (const Case &c : cases) {
        std::string error;
        As3Value *b = construct("BitmapData", {c.width, c.height}, &error);
        EXPECT_EQ(error, c.error) << c.width << "x" << c.height;
        // The sizes are read back only where construction was expected to succeed; after an error
        // there is no usable object to ask.
        if (c.error.empty()) {
            EXPECT_EQ(call(as3_get_i32_field2, Arg::at(b)).number, c.width);
            EXPECT_EQ(call(as3_BitmapData_get_height, Arg::at(b)).number, c.height);
        }
    }
    std::string error;
    construct("BitmapData", {1}, &error);
    EXPECT_EQ(error, "TypeError") << "a height is required";
}

TEST_F(As3BitmapTest, OpaqueBitmapsFillWithAFullAlpha) {
    // With transparency off, the alpha byte of the fill colour is replaced by FF: 0x00123456 is
    // stored as 0xFF123456 in all four pixels of the 2 by 2 bitmap.
    As3Value *opaque = construct("BitmapData", {2, 2, AS3_FALSE, 0x00123456});
    EXPECT_EQ(text(as3_BitmapData_get_transparent, Arg::at(opaque)), "false");
    ASSERT_NE(data(opaque)->pixels, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(data(opaque)->pixels[i], 0xFF123456u);
    // With transparency on, the same colour keeps its alpha of 0 and is stored unchanged.
    As3Value *clear = construct("BitmapData", {1, 1, AS3_TRUE, 0x00123456});
    EXPECT_EQ(data(clear)->pixels[0], 0x00123456u);
    // Leaving out the last two arguments gives a transparent bitmap filled with opaque white.
    As3Value *plain = construct("BitmapData", {1, 1});
    EXPECT_EQ(data(plain)->pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(text(as3_BitmapData_get_transparent, Arg::at(plain)), "true");
}

TEST_F(As3BitmapTest, ClonesOwnTheirPixels) {
    uint32_t before = bitmap_blocks();
    // Three by two makes six pixels, all filled with 7, so index 5 checked below is the last one
    // and shows that the copy reached the end.
    As3Value *b = construct("BitmapData", {3, 2, AS3_TRUE, 7});
    As3Value *copy = keep_result(as3_BitmapData_clone, Arg::at(b));
    EXPECT_EQ(as3vm_class_of_object(*copy), vm->well_known.bitmap_data);
    ASSERT_NE(data(copy)->pixels, nullptr);
    EXPECT_NE(data(copy)->pixels, data(b)->pixels);
    EXPECT_EQ(data(copy)->pixels[5], 7u);
    EXPECT_EQ(data(copy)->width, 3);
    // One block for the original and one for the clone.
    EXPECT_EQ(bitmap_blocks(), before + 2);
    // The finalizer is called directly, so the block count does not depend on when a collection
    // runs.
    as3_BitmapData_finalize(vm, *b);
    as3_BitmapData_finalize(vm, *copy);
    as3_BitmapData_finalize(vm, *copy);  // nothing left to free
    EXPECT_EQ(bitmap_blocks(), before);
}

// A class linked to a bitmap of the movie takes its size and opacity and allocates nothing.
TEST_F(As3BitmapTest, ALinkedBitmapViewsItsDefinition) {
    BitmapDef def{};
    def.head.kind = LUMO_KIND_BITMAP;
    def.head.id = 5;
    def.width = 30;
    def.height = 20;
    // Three channels carry no alpha, which is why the object is expected to be opaque; the
    // four-channel definition in a later test gives 0.
    def.channels = 3;
    As3TestClassOptions options;
    // The subclass needs at least the instance size of BitmapData, since the native code keeps its
    // record inside the object.
    options.instance_size = vm->well_known.bitmap_data->instance_size;
    As3Class *linked = as3_test_define_class(vm, "Picture", vm->well_known.bitmap_data, {}, {}, options);
    ASSERT_NE(linked, nullptr);
    linked->bound_definition = &def.head;
    uint32_t before = bitmap_blocks();
    As3Value *b = keep(Arg(std::function<As3Value(As3Vm *)>([linked](As3Vm *vm) { return lumo_construct_instance(vm, linked); })));
    // The 1 by 1 passed here is overridden by the definition's 30 by 20.
    EXPECT_EQ(call(vm->well_known.bitmap_data->native_constructor, Arg::at(b), {1, 1}).error, "");
    EXPECT_EQ(data(b)->definition, &def);
    EXPECT_EQ(data(b)->width, 30);
    EXPECT_EQ(data(b)->height, 20);
    EXPECT_EQ(data(b)->opaque, 1);
    EXPECT_EQ(data(b)->pixels, nullptr);
    EXPECT_EQ(bitmap_blocks(), before);
    As3Value *copy = keep_result(as3_BitmapData_clone, Arg::at(b));
    EXPECT_EQ(data(copy)->definition, &def) << "a clone views the same image";
    EXPECT_EQ(data(copy)->pixels, nullptr);
}

TEST_F(As3BitmapTest, BitmapDefaultsFollowTheHostsSmoothing) {
    DisplayNode *plain = node();
    As3Value *a = new_bitmap(plain);
    EXPECT_EQ(text(as3_Bitmap_get_bitmapData, Arg::at(a)), "null");
    EXPECT_EQ(text(as3_Bitmap_get_pixelSnapping, Arg::at(a)), "auto");
    EXPECT_EQ(text(as3_Bitmap_get_smoothing, Arg::at(a)), "false");
    EXPECT_EQ(plain->kind, LUMO_KIND_BITMAP);
    EXPECT_FALSE(plain->flags_d & (LUMO_NODE_D_MOUSE_ENABLED | LUMO_NODE_D_TAB_ENABLED));
    // Only the lowest bit of the host's value counts: 3 is binary 11 and turns smoothing on, 2 is
    // binary 10 and leaves it off. The value is set before each Bitmap is built because it
    // supplies the constructor's default.
    LumoForceBitmapSmoothing(3);
    As3Value *forced = new_bitmap(node());
    EXPECT_EQ(text(as3_Bitmap_get_smoothing, Arg::at(forced)), "true") << "the lowest bit of 3";
    LumoForceBitmapSmoothing(2);
    EXPECT_EQ(text(as3_Bitmap_get_smoothing, Arg::at(new_bitmap(node()))), "false");
}

TEST_F(As3BitmapTest, ConstructorArgumentsAndPixelSnappingWords) {
    As3Value *b = construct("BitmapData", {4, 4});
    DisplayNode *n = node();
    As3Value *bitmap = new_bitmap(n, {Arg::at(b), "always", AS3_TRUE});
    ASSERT_NE(n->bitmap_data, nullptr);
    // The node holds the very object passed in, not a copy, and the getter returns that same
    // object.
    EXPECT_EQ(*n->bitmap_data, *b);
    EXPECT_EQ(*keep_result(as3_Bitmap_get_bitmapData, Arg::at(bitmap)), *b);
    EXPECT_EQ(text(as3_Bitmap_get_pixelSnapping, Arg::at(bitmap)), "always");
    EXPECT_EQ(text(as3_Bitmap_get_smoothing, Arg::at(bitmap)), "true");
    // A null BitmapData is accepted, and "high" reads back as "auto", whereas the phrase tried
    // next raises a TypeError.
    EXPECT_EQ(text(as3_Bitmap_get_pixelSnapping, Arg::at(new_bitmap(node(), {AS3_NULL, "high"}))), "auto");
    std::string error;
    new_bitmap(node(), {AS3_NULL, "no such word here"}, &error);
    EXPECT_EQ(error, "TypeError");
    new_bitmap(node(), {Arg::instance("Point")}, &error);
    EXPECT_EQ(error, "TypeError");
    // Pairs the word given to the setter with the word read back and the code stored in the node's
    // flags. "normal" shares code 1 with "auto", so it does not read back as itself.
    struct Word {
        const char *set;
        const char *read;
        int code;
    } words[] = {{"never", "never", 0}, {"always", "always", 2}, {"auto", "auto", 1}, {"normal", "auto", 1}};
    for (const Word &w : words) {
        call(as3_Bitmap_set_pixelSnapping, Arg::at(bitmap), {w.set});
        EXPECT_EQ(text(as3_Bitmap_get_pixelSnapping, Arg::at(bitmap)), w.read) << w.set;
        EXPECT_EQ(n->flags_e & LUMO_NODE_E_PIXEL_SNAP_MASK, w.code) << w.set;
    }
    // No word in the table produces code 3, so it is written straight into the flags, leaving the
    // other bits alone.
    n->flags_e = (uint8_t)((n->flags_e & ~LUMO_NODE_E_PIXEL_SNAP_MASK) | 3);
    EXPECT_EQ(text(as3_Bitmap_get_pixelSnapping, Arg::at(bitmap)), "auto") << "code 3 reads auto";
}

TEST_F(As3BitmapTest, ATimelineRemovalStopsSmoothingButNotSnapping) {
    DisplayNode *n = node();
    As3Value *bitmap = new_bitmap(n);
    n->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    call(as3_Bitmap_set_pixelSnapping, Arg::at(bitmap), {"never"});
    EXPECT_EQ(text(as3_Bitmap_get_pixelSnapping, Arg::at(bitmap)), "never");
    // On a node marked as removed by the timeline the smoothing setter leaves the value at false
    // and raises no error.
    call(as3_Bitmap_set_smoothing, Arg::at(bitmap), {AS3_TRUE});
    EXPECT_EQ(text(as3_Bitmap_get_smoothing, Arg::at(bitmap)), "false");
    // Clearing just this flag makes the same call work, which ties the refusal to the flag.
    n->flags_b &= (uint8_t)~LUMO_NODE_B_TIMELINE_REMOVED;
    call(as3_Bitmap_set_smoothing, Arg::at(bitmap), {AS3_TRUE});
    EXPECT_EQ(text(as3_Bitmap_get_smoothing, Arg::at(bitmap)), "true");
}

TEST_F(As3BitmapTest, APlacedBitmapAnswersNewObjectsOverItsDefinition) {
    static const uint8_t image[4] = {1, 2, 3, 4};
    BitmapDef def{};
    def.head.kind = LUMO_KIND_BITMAP;
    def.head.id = 9;
    def.width = 12;
    def.height = 7;
    def.channels = 4;
    def.data = image;
    def.data_length = sizeof image;
    DisplayNode *n = node();
    // The node gets its definition before the Bitmap is built, as a placed bitmap would have it.
    n->definition = &def.head;
    As3Value *bitmap = new_bitmap(n);
    As3Value *first = keep_result(as3_Bitmap_get_bitmapData, Arg::at(bitmap));
    As3Value *second = keep_result(as3_Bitmap_get_bitmapData, Arg::at(bitmap));
    ASSERT_NE(data(first), nullptr);
    EXPECT_NE(*first, *second) << "never stored";
    EXPECT_EQ(data(first)->definition, &def);
    EXPECT_EQ(data(second)->width, 12);
    EXPECT_EQ(data(second)->height, 7);
    EXPECT_EQ(data(second)->opaque, 0);
    As3Value *own = construct("BitmapData", {1, 1});
    // A BitmapData set by script takes precedence over the placed definition and, unlike the
    // definition's objects, comes back as the same object each time.
    call(as3_Bitmap_set_bitmapData, Arg::at(bitmap), {Arg::at(own)});
    EXPECT_EQ(*keep_result(as3_Bitmap_get_bitmapData, Arg::at(bitmap)), *own);
    // Setting null drops the script's object and uncovers the definition again.
    call(as3_Bitmap_set_bitmapData, Arg::at(bitmap), {AS3_NULL});
    EXPECT_EQ(data(keep_result(as3_Bitmap_get_bitmapData, Arg::at(bitmap)))->definition, &def);
    EXPECT_EQ(text(as3_Bitmap_set_bitmapData, Arg::at(bitmap), {5}), "!TypeError");
    // Bounds follow the BitmapData a script gave, before the placed definition.
    float box[4];
    call(as3_Bitmap_set_bitmapData, Arg::at(bitmap), {Arg::at(own)});
    // Entries 2 and 3 of the box carry the extent: 1 and 1 from the script's bitmap, then 12 from
    // the definition once null is set.
    ASSERT_TRUE(lumo_bitmap_node_rect(player, n, box));
    EXPECT_EQ(box[2], 1);
    EXPECT_EQ(box[3], 1);
    call(as3_Bitmap_set_bitmapData, Arg::at(bitmap), {AS3_NULL});
    ASSERT_TRUE(lumo_bitmap_node_rect(player, n, box));
    EXPECT_EQ(box[2], 12);
    // A definition without an image answers null.
    def.data = nullptr;
    EXPECT_EQ(text(as3_Bitmap_get_bitmapData, Arg::at(bitmap)), "null");
}

// Without the host's substitution callbacks no name can be had; a null name clears whatever was bound.
TEST_F(As3BitmapTest, SetTextureForBitmapNeedsTheHostsTexture) {
    DisplayNode *n = node();
    As3Value *bitmap = new_bitmap(n);
    // A real name that cannot be resolved raises an ArgumentError and leaves the node without a
    // substitution.
    EXPECT_EQ(text(as3_LumoFunctions_setTextureForBitmap, AS3_UNDEFINED, {Arg::at(bitmap), "panel"}), "!ArgumentError");
    EXPECT_EQ(n->texture_substitution, nullptr);
    EXPECT_EQ(text(as3_LumoFunctions_setTextureForBitmap, AS3_UNDEFINED, {Arg::at(bitmap), AS3_NULL}), "undefined");
    EXPECT_EQ(text(as3_LumoFunctions_setTextureForBitmap, AS3_UNDEFINED, {Arg::at(bitmap), "", 4, 4}), "undefined");
    EXPECT_EQ(text(as3_LumoFunctions_setTextureForBitmap, AS3_UNDEFINED, {Arg::instance("Point"), "panel"}), "!TypeError");
    EXPECT_EQ(text(as3_LumoFunctions_setTextureForBitmap, AS3_UNDEFINED, {Arg::at(bitmap)}), "!TypeError");
    // The missing node is noticed before the name is resolved; otherwise "panel" would raise the
    // ArgumentError seen above.
    As3Value *lonely = object_for(nullptr, "Bitmap");
    EXPECT_EQ(text(as3_LumoFunctions_setTextureForBitmap, AS3_UNDEFINED, {Arg::at(lonely), "panel"}), "undefined")
        << "a Bitmap without a node: nothing to bind";
}

}  // namespace
