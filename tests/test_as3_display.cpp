// DisplayObject through the native-call interface: generated names, the scale, rotation and size
// arithmetic (mirroring and collapsed axes included), bounds, coordinate conversions and hit tests, the
// 3D matrix made on first use, masks, the setters that nodes removed by the timeline ignore, alpha, blend
// modes, loaderInfo, the Transform object and the draw depth of LumoFunctions.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "as3_event_test.h"
#include "hittest_support.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_display.h"

// The tests call display natives directly on objects made in the vm, then check both what script
// would read and what changed in the underlying display node. Objects are passed around as size_t
// handles, which held turns into a call argument, node into the native node and at into the script
// value. Many tests write the node's matrix or flags by hand first, so a getter can be checked
// without relying on its setter. Steps within a test often build on the state left by the step
// before.
#define NATIVES(X)                                                                                        \
    X(as3_DisplayObject_get_name) X(as3_DisplayObject_set_name) X(as3_DisplayObject_get_scaleX)           \
    X(as3_DisplayObject_set_scaleX) X(as3_DisplayObject_get_scaleY) X(as3_DisplayObject_set_scaleY)       \
    X(as3_DisplayObject_get_rotation) X(as3_DisplayObject_set_rotation) X(as3_DisplayObject_set_rotationZ) \
    X(as3_DisplayObject_get_width) X(as3_DisplayObject_set_width) X(as3_DisplayObject_get_height)         \
    X(as3_DisplayObject_set_height) X(as3_DisplayObject_hitTestObject) X(as3_DisplayObject_hitTestPoint)  \
    X(as3_DisplayObject_get_scaleZ) X(as3_DisplayObject_set_z) X(as3_DisplayObject_get_z)                 \
    X(as3_DisplayObject_get_x) X(as3_DisplayObject_set_x) X(as3_DisplayObject_get_y)                      \
    X(as3_DisplayObject_set_y) X(as3_DisplayObject_set_mask) X(as3_DisplayObject_get_mask)                \
    X(as3_DisplayObject_set_visible) X(as3_DisplayObject_set_alpha) X(as3_DisplayObject_get_alpha)        \
    X(as3_DisplayObject_get_blendMode) X(as3_DisplayObject_set_blendMode) X(as3_DisplayObject_get_loaderInfo) \
    X(as3_DisplayObject_localToGlobal) X(as3_DisplayObject_globalToLocal) X(as3_DisplayObject_getBounds)  \
    X(as3_DisplayObject_get_transform) X(as3_DisplayObject_set_transform) X(as3_DisplayObject_get_stage)  \
    X(as3_DisplayObject_get_root) X(as3_DisplayObject_get_parent) X(as3_DisplayObject_set_scrollRect)     \
    X(as3_DisplayObject_get_scrollRect) X(as3_LumoFunctions_setDepth) X(as3_LumoFunctions_getDepth)       \
    X(as3_DisplayObject_get_mouseX) X(as3_DisplayObject_get_rotationZ)
// Expands the list into one declaration for each native, so a native used with the tests below has
// to be named in the list or declared separately.
#define DECLARE(n) AS3_NATIVE(n);
NATIVES(DECLARE)

namespace {

// Adds shapes of known size, text forms of results and direct access to the matrix to the event
// fixture's handles.
class DisplayTest : public As3EventTest {
protected:
    // A Shape whose definition is a square from (0, 0) to (side, side).
    size_t square(float side) {
        shapes.emplace_back();
        shapes.back().rectangle(0, 0, side, side, 1, 0);
        size_t s = make("Shape");
        // The node keeps a bare pointer into the shape, which therefore has to stay in place as
        // long as the node uses it.
        node(s)->definition = &shapes.back().def()->head;
        return s;
    }
    // An error comes back as text too, such as "!TypeError", so one comparison covers both a value
    // and a failure.
    std::string get(As3NativeFunction native, size_t object) { return shown(call(native, held(object))); }
    std::string set(As3NativeFunction native, size_t object, Arg value) {
        return shown(call(native, held(object), {value}));
    }
    // Takes the number straight from the outcome without looking at the error, so it suits getters
    // that are expected to succeed.
    double number(As3NativeFunction native, size_t object) { return call(native, held(object)).number; }
    // The order a, c, b, d is the storage order: x becomes a*x + c*y and y becomes b*x + d*y, with
    // the translation in elements 4 and 5, which are left alone here.
    void matrix(size_t object, float a, float c, float b, float d) {
        float *m = node(object)->matrix;
        m[0] = a, m[1] = c, m[2] = b, m[3] = d;
        // Cleared with the matrix, so that no mirroring recorded by an earlier setter is carried
        // over to the values written here.
        node(object)->mirror_state = 0;
    }
    std::string abcd(size_t object) {
        const float *m = node(object)->matrix;
        char text[96];
        // Adding positive zero turns a negative zero into a positive one, which would otherwise
        // print as "-0" and fail the comparison.
        snprintf(text, sizeof text, "%g %g %g %g", m[0] + 0.0f, m[1] + 0.0f, m[2] + 0.0f, m[3] + 0.0f);  // -0 shows 0
        return text;
    }
    size_t point(double x, double y) {
        return hold(lumo_as3_new_point(vm, (float)x, (float)y));
    }
    std::string point_text(size_t p) {
        const As3PointObject *o = (const As3PointObject *)as3_to_object(at(p));
        char text[64];
        snprintf(text, sizeof text, "%g,%g", o->x, o->y);
        return text;
    }
    // A deque does not move its elements when one is added at the end, so definitions already
    // given to nodes keep their addresses. A vector could reallocate and leave those pointers
    // dangling.
    std::deque<hittest::HandShape> shapes;
};

// A name is generated at the first read, so the order of the two reads below decides which sprite
// gets the lower number.
TEST_F(DisplayTest, NamesAreMadeOnFirstReadFromOneCounterAndTheRootAndStageHaveTheirOwn) {
    size_t a = make("Sprite"), b = make("Sprite");
    std::string first = get(as3_DisplayObject_get_name, a);
    std::string second = get(as3_DisplayObject_get_name, b);
    ASSERT_EQ(first.rfind("instance", 0), 0u);
    // The first 8 characters are the word "instance". Just the difference between the numbers is
    // checked, so the test does not depend on where the counter stands.
    EXPECT_EQ(std::stoi(second.substr(8)), std::stoi(first.substr(8)) + 1);
    EXPECT_EQ(get(as3_DisplayObject_get_name, a), first) << "the name is kept";
    EXPECT_EQ(set(as3_DisplayObject_set_name, a, Arg("hero")), "undefined");
    EXPECT_EQ(get(as3_DisplayObject_get_name, a), "hero");
    size_t root = hold(lumo_dispobj_get_as3_object(player, &player->root_node));
    EXPECT_EQ(get(as3_DisplayObject_get_name, root), "root1");
    EXPECT_EQ(get(as3_DisplayObject_get_name, stage()), "null");
}

// The steps run in order on one sprite, each starting from the matrix the previous one left. A
// scale of 0 wipes out an axis, and the next nonzero scale has to bring it back: scaleY goes from
// 0 to 2 and the matrix reads "2 0 0 2". NaN acts as 0.
TEST_F(DisplayTest, ScaleSettersKeepTheSignAndCollapseAxes) {
    struct Step {
        As3NativeFunction setter;
        double value;
        const char *matrix;   // a c b d afterwards
        As3NativeFunction getter;
        double reads;
    } steps[] = {
        {as3_DisplayObject_set_scaleX, -1, "-1 0 0 1", as3_DisplayObject_get_scaleX, -1},
        {as3_DisplayObject_set_scaleX, 2, "2 0 0 1", as3_DisplayObject_get_scaleX, 2},
        {as3_DisplayObject_set_scaleY, 0, "2 0 0 0", as3_DisplayObject_get_scaleY, 0},
        {as3_DisplayObject_set_scaleY, 2, "2 0 0 2", as3_DisplayObject_get_scaleY, 2},
        {as3_DisplayObject_set_scaleY, -3, "2 0 0 -3", as3_DisplayObject_get_scaleY, -3},
        // A collapsed axis given a negative scale reads it back negative.
        {as3_DisplayObject_set_scaleX, 0, "0 0 0 -3", as3_DisplayObject_get_scaleX, 0},
        {as3_DisplayObject_set_scaleX, -1, "-1 0 0 -3", as3_DisplayObject_get_scaleX, -1},
        {as3_DisplayObject_set_scaleX, std::nan(""), "0 0 0 -3", as3_DisplayObject_get_scaleX, 0},
    };
    size_t s = make("Sprite");
    for (const Step &k : steps) {
        call(k.setter, held(s), {Arg(k.value)});
        EXPECT_EQ(abcd(s), k.matrix) << k.value;
        EXPECT_EQ(number(k.getter, s), k.reads) << k.value;
    }
}

// Angles read back in the range above -180 up to 180: 270 becomes 270 - 360 = -90, and -180 reads
// as 180.
TEST_F(DisplayTest, RotationReadsRoundedAndWrappedAndKeepsTheScale) {
    size_t s = make("Sprite");
    struct Case {
        double set, reads;
    } cases[] = {{89.99999, 90}, {-180, 180}, {30, 30}, {270, -90}, {0, 0}};
    for (const Case &k : cases) {
        call(as3_DisplayObject_set_rotation, held(s), {Arg(k.set)});
        EXPECT_NEAR(number(as3_DisplayObject_get_rotation, s), k.reads, 1e-4) << k.set;
    }
    matrix(s, 2, 0, 0, 2);
    // After this the matrix entries have size 2 * cos 45, about 1.414. The scale getters still
    // give 2 because they measure the length of each axis, the root of 1.414 squared plus 1.414
    // squared.
    call(as3_DisplayObject_set_rotation, held(s), {Arg(45.0)});
    EXPECT_NEAR(number(as3_DisplayObject_get_scaleX, s), 2, 1e-5);
    EXPECT_NEAR(number(as3_DisplayObject_get_scaleY, s), 2, 1e-5);
    EXPECT_NEAR(number(as3_DisplayObject_get_rotation, s), 45, 1e-4);
    // With a 3D matrix rotation is its z angle.
    size_t t = make("Sprite");
    // Setting the z rotation gives the sprite a 3D matrix, and the plain rotation getter then
    // answers from it, wrapped in the same way: 181 - 360 = -179.
    call(as3_DisplayObject_set_rotationZ, held(t), {Arg(181.0)});
    EXPECT_NEAR(number(as3_DisplayObject_get_rotation, t), -179, 1e-3);
}

// For the square of side 10 the width is 10 * (|a| + |c|) and the height 10 * (|b| + |d|). The
// skewed case gives 10 * (1 + 0.5) = 15 by 10.
TEST_F(DisplayTest, WidthAndHeightAreTheTransformedBoundsAndTheSettersAgreeWithThem) {
    size_t s = square(10);
    struct Case {
        float a, c, b, d;
        double width, height;            // read before
        double set_width, set_height;    // then set, and read back
    } cases[] = {
        {2, 0, 0, 3, 20, 30, 50, 60},
        {0, -1, 2, 0, 10, 20, 30, 40},   // rotated by 90 degrees and scaled
        {1, 0.5f, 0, 1, 15, 10, 45, 20}, // skewed
    };
    for (const Case &k : cases) {
        // Each case writes a full set of entries, so nothing the setters did in the previous case
        // is left over.
        matrix(s, k.a, k.c, k.b, k.d);
        EXPECT_NEAR(number(as3_DisplayObject_get_width, s), k.width, 1e-4);
        EXPECT_NEAR(number(as3_DisplayObject_get_height, s), k.height, 1e-4);
        call(as3_DisplayObject_set_height, held(s), {Arg(k.set_height)});
        EXPECT_NEAR(number(as3_DisplayObject_get_height, s), k.set_height, 1e-3) << abcd(s);
        EXPECT_NEAR(number(as3_DisplayObject_get_width, s), k.width, 1e-3) << "height leaves width alone";
        call(as3_DisplayObject_set_width, held(s), {Arg(k.set_width)});
        EXPECT_NEAR(number(as3_DisplayObject_get_width, s), k.set_width, 1e-3) << abcd(s);
        // The height set a moment ago must survive the width setter, as the width survived the
        // height setter above.
        EXPECT_NEAR(number(as3_DisplayObject_get_height, s), k.set_height, 1e-3);
    }
    // 0 collapses the axis; a later size restores it from the other one.
    matrix(s, 1, 0, 0, 1);
    call(as3_DisplayObject_set_width, held(s), {Arg(0.0)});
    EXPECT_EQ(abcd(s), "0 0 0 1");
    // A width of 30 over a shape 10 wide makes the scale 3, although the collapsed axis has no
    // direction left to scale.
    call(as3_DisplayObject_set_width, held(s), {Arg(30.0)});
    EXPECT_EQ(abcd(s), "3 0 0 1");
}

// Two objects that merely touch do not hit each other, whereas a point on the edge of the bounds
// does count as inside.
TEST_F(DisplayTest, HitTestsUseBoundsUnlessTheShapeIsAsked) {
    size_t a = square(10), b = square(10);
    // Both squares hang under the root, so their boxes are compared in one common space.
    add_child(&player->root_node, node(a));
    add_child(&player->root_node, node(b));
    node(b)->matrix[4] = 10;  // sharing an edge
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestObject, held(a), {held(b)})), "false");
    // The boxes now overlap by half a unit, from x 9.5 to 10.
    node(b)->matrix[4] = 9.5f;
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestObject, held(a), {held(b)})), "true");
    // A triangle: its bounds hold (9, 1) but its shape does not.
    shapes.emplace_back();
    // The triangle has corners (0, 0), (10, 10) and (0, 10), so it covers the points where y is at
    // least x. That leaves out (9, 1) and takes in (1, 9); the node's offset of 100 turns these
    // into (109, 1) and (101, 9).
    shapes.back().move(0, 0, 1, 0).line(10, 10).line(0, 10).line(0, 0);
    size_t t = make("Shape");
    node(t)->definition = &shapes.back().def()->head;
    add_child(&player->root_node, node(t));
    node(t)->matrix[4] = 100;
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestPoint, held(t), {Arg(109.0), Arg(1.0)})), "true");
    // The third argument asks for the shape itself instead of its bounds, which changes the answer
    // for the same point.
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestPoint, held(t), {Arg(109.0), Arg(1.0), Arg(AS3_TRUE)})), "false");
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestPoint, held(t), {Arg(101.0), Arg(9.0), Arg(AS3_TRUE)})), "true");
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestPoint, held(t), {Arg(110.0), Arg(10.0)})), "true") << "edges count";
    // The stage gives no hit when the shape is asked for.
    EXPECT_EQ(shown(call(as3_DisplayObject_hitTestPoint, held(stage()), {Arg(1.0), Arg(1.0), Arg(AS3_TRUE)})), "false");
}

TEST_F(DisplayTest, CoordinatesConvertThroughTheWorldMatrix) {
    size_t parent = sprite_under_root();
    size_t child = sprite_under(parent);
    matrix(parent, 2, 0, 0, 2);
    node(parent)->matrix[4] = 10;
    node(child)->matrix[5] = 5;
    size_t p = point(1, 1);
    // The point passes through the child first and then the parent: (1, 1) moves down 5 to (1, 6),
    // doubles to (2, 12) and moves right 10 to (12, 12). The other order would give a different
    // point.
    size_t g = keep(as3_DisplayObject_localToGlobal, held(child), {held(p)});
    EXPECT_EQ(point_text(g), "12,12");
    size_t l = keep(as3_DisplayObject_globalToLocal, held(child), {held(g)});
    EXPECT_EQ(point_text(l), "1,1");
    size_t s = square(10);
    add_child(node(child), node(s));
    // Bounds relative to the parent include the child's offset of 5 but not the parent's own scale
    // and offset, so the box is (0, 5) and still 10 by 10.
    size_t r = keep(as3_DisplayObject_getBounds, held(s), {held(parent)});
    const As3RectangleObject *box = (const As3RectangleObject *)as3_to_object(at(r));
    EXPECT_EQ(box->x, 0);
    EXPECT_EQ(box->y, 5);
    EXPECT_EQ(box->width, 10);
    EXPECT_EQ(box->height, 10);
    // The target space is required: null raises an error and does not stand for the stage.
    EXPECT_EQ(shown(call(as3_DisplayObject_getBounds, held(s), {Arg(AS3_NULL)})), "!TypeError");
}

TEST_F(DisplayTest, ThreeDMatrixIsMadeOnFirstUseFromThe2DMatrix) {
    size_t s = make("Sprite");
    node(s)->matrix[4] = 7;
    node(s)->matrix[5] = 8;
    // Reading scaleZ or z gives the defaults of a flat object and must not create the 3D matrix,
    // which the assertion below confirms.
    EXPECT_EQ(number(as3_DisplayObject_get_scaleZ, s), 1);
    EXPECT_EQ(number(as3_DisplayObject_get_z, s), 0);
    ASSERT_EQ(node(s)->transform_3d, nullptr);
    // The setter creates the matrix even though the value is NaN, which it then stores as 0.
    call(as3_DisplayObject_set_z, held(s), {Arg(std::nan(""))});
    ASSERT_NE(node(s)->transform_3d, nullptr);
    EXPECT_EQ(number(as3_DisplayObject_get_z, s), 0) << "NaN becomes 0";
    call(as3_DisplayObject_set_z, held(s), {Arg(5.0)});
    EXPECT_EQ(number(as3_DisplayObject_get_z, s), 5);
    EXPECT_EQ(number(as3_DisplayObject_get_x, s), 7);
    EXPECT_EQ(number(as3_DisplayObject_get_y, s), 8);
    const As3Matrix3DObject *m = (const As3Matrix3DObject *)node(s)->transform_3d;
    // In this matrix the translation ends each row of four, so x is element 3 and y element 7.
    // Both were taken from elements 4 and 5 of the 2D matrix.
    EXPECT_EQ(m->m[3], 7);
    EXPECT_EQ(m->m[7], 8);
    EXPECT_EQ(as3vm_load_slot(vm, as3_from_object(m), 0), at(s)) << "the matrix knows its display object";
    call(as3_DisplayObject_set_x, held(s), {Arg(1.0)});
    EXPECT_EQ(((const As3Matrix3DObject *)node(s)->transform_3d)->m[3], 1) << "x moves the 3D translation too";
}

// The link is stored at both ends: the maskee's mask points to the mask, and the mask's masked
// points back. A mask serves one maskee at a time, so giving it to c must also clear the pointer
// in b, and setting null must clear the end held by a.
TEST_F(DisplayTest, AMaskMovesToItsNewMaskee) {
    size_t a = make("Sprite"), b = make("Sprite"), c = make("Sprite");
    call(as3_DisplayObject_set_mask, held(b), {held(a)});
    EXPECT_EQ(node(b)->mask, node(a));
    EXPECT_EQ(node(a)->masked, node(b));
    call(as3_DisplayObject_set_mask, held(c), {held(a)});
    EXPECT_EQ(node(b)->mask, nullptr) << "b is no longer masked";
    EXPECT_EQ(node(c)->mask, node(a));
    EXPECT_EQ(get(as3_DisplayObject_get_mask, b), "null");
    call(as3_DisplayObject_set_mask, held(c), {Arg(AS3_NULL)});
    EXPECT_EQ(node(a)->masked, nullptr);
    // An EventDispatcher is a valid object but no display object, so the setter refuses it.
    size_t plain = make("EventDispatcher");
    EXPECT_EQ(shown(call(as3_DisplayObject_set_mask, held(c), {held(plain)})), "!TypeError");
}

TEST_F(DisplayTest, NodesRemovedByTheTimelineIgnoreSettersButXAndY) {
    size_t s = make("Sprite");
    node(s)->flags_b |= LUMO_NODE_B_TIMELINE_REMOVED;
    // A plain copy of the node's fields taken before the setters run; pointers in it are shared
    // with the live node.
    DisplayNode before = *node(s);
    struct Case {
        As3NativeFunction setter;
        Arg value;
    } cases[] = {
        {as3_DisplayObject_set_visible, Arg(AS3_FALSE)}, {as3_DisplayObject_set_alpha, Arg(0.5)},
        {as3_DisplayObject_set_name, Arg("x")},          {as3_DisplayObject_set_scaleX, Arg(3.0)},
        {as3_DisplayObject_set_scaleY, Arg(3.0)},        {as3_DisplayObject_set_rotation, Arg(30.0)},
        {as3_DisplayObject_set_width, Arg(3.0)},         {as3_DisplayObject_set_blendMode, Arg("add")},
    };
    // An ignored setter returns undefined and raises nothing, so script cannot tell from the call
    // that it had no effect.
    for (Case &k : cases) EXPECT_EQ(shown(call(k.setter, held(s), {k.value})), "undefined");
    EXPECT_EQ(memcmp(node(s)->matrix, before.matrix, sizeof before.matrix), 0);
    EXPECT_EQ(node(s)->flags_c, before.flags_c);
    // The name is still null because no test step reads it; reading would generate one.
    EXPECT_EQ(node(s)->name, nullptr);
    EXPECT_EQ(node(s)->blend_mode, before.blend_mode);
    EXPECT_EQ(node(s)->cxform.has_mult, before.cxform.has_mult);
    // The ignored setters must not mark the node as changed by script either.
    EXPECT_FALSE(node(s)->flags_b & LUMO_NODE_B_SCRIPT_CHANGED);
    call(as3_DisplayObject_set_x, held(s), {Arg(4.0)});
    call(as3_DisplayObject_set_y, held(s), {Arg(5.0)});
    EXPECT_EQ(node(s)->matrix[4], 4);
    EXPECT_EQ(node(s)->matrix[5], 5);
}

// Alpha lives in the fourth multiplier of the colour transform, and the offset in its fourth add
// term can alter it further. Setting alpha to 0.25 therefore switches the multipliers on, leaves
// red at 1 and clears the offset of 40.
TEST_F(DisplayTest, AlphaAndBlendMode) {
    size_t s = make("Sprite");
    EXPECT_EQ(number(as3_DisplayObject_get_alpha, s), 1);
    node(s)->cxform.has_add = 1;
    node(s)->cxform.add[3] = 40;
    call(as3_DisplayObject_set_alpha, held(s), {Arg(0.25)});
    // A reference to the live transform, so the checks see what the setter wrote.
    const Cxform &x = node(s)->cxform;
    EXPECT_TRUE(x.has_mult && x.has_alpha);
    EXPECT_EQ(x.mult[0], 1);
    EXPECT_EQ(x.add[3], 0) << "an alpha offset of an identity alpha is dropped";
    EXPECT_EQ(number(as3_DisplayObject_get_alpha, s), 0.25);
    EXPECT_TRUE(node(s)->flags_b & LUMO_NODE_B_SCRIPT_CHANGED);
    EXPECT_EQ(get(as3_DisplayObject_get_blendMode, s), "normal");
    for (const char *name : {"layer", "multiply", "screen", "lighten", "darken", "add", "subtract", "difference",
                             "invert", "alpha", "erase", "overlay", "hardlight", "normal"}) {
        EXPECT_EQ(set(as3_DisplayObject_set_blendMode, s, Arg(name)), "undefined");
        EXPECT_EQ(get(as3_DisplayObject_get_blendMode, s), name);
    }
    // The loop ends with "normal", so this is the number stored for that mode.
    EXPECT_EQ(node(s)->blend_mode, 1);
    EXPECT_EQ(set(as3_DisplayObject_set_blendMode, s, Arg("high")), "!TypeError") << "a word, but no blend mode";
    EXPECT_EQ(set(as3_DisplayObject_set_blendMode, s, Arg("sparkle")), "!TypeError");
    // A stored mode that has no name makes the getter raise an error instead of returning some
    // default text.
    node(s)->blend_mode = 15;
    EXPECT_EQ(get(as3_DisplayObject_get_blendMode, s), "!TypeError");
}

TEST_F(DisplayTest, OnlyTheRootHasALoaderInfoAndItIsAlwaysTheSame) {
    size_t root = hold(lumo_dispobj_get_as3_object(player, &player->root_node));
    // The vm has to be told which object is the root movie before loaderInfo and root can answer
    // for it.
    vm->root_movie = at(root);
    size_t s = sprite_under_root();
    EXPECT_EQ(get(as3_DisplayObject_get_loaderInfo, s), "null");
    size_t first = keep(as3_DisplayObject_get_loaderInfo, held(root));
    size_t second = keep(as3_DisplayObject_get_loaderInfo, held(root));
    EXPECT_EQ(as3vm_class_of_object(at(first)), cls("LoaderInfo"));
    // The two reads must give the same object, so script can attach listeners through one read and
    // find them through another.
    EXPECT_EQ(at(first), at(second));
    // stage and root are answered only on the stage.
    EXPECT_EQ(at(keep(as3_DisplayObject_get_root, held(s))), at(root));
    // This sprite is not attached to any parent, so it has neither stage nor root.
    size_t off = make("Sprite");
    EXPECT_EQ(get(as3_DisplayObject_get_stage, off), "null");
    EXPECT_EQ(get(as3_DisplayObject_get_root, off), "null");
    // Takes back the root value this test lent to the vm, so that it does not remain set during
    // teardown.
    vm->root_movie = 0;
}

// The Transform keeps its display object in slot 0 and reads from it when used. The matrix and
// colour of a are changed after t1 was made, and b still receives the new values, so t1 is a view
// of a and not a snapshot.
TEST_F(DisplayTest, TheTransformIsCachedAndCopiesBetweenObjects) {
    size_t a = make("Sprite"), b = make("Sprite");
    size_t t1 = keep(as3_DisplayObject_get_transform, held(a));
    size_t t2 = keep(as3_DisplayObject_get_transform, held(a));
    EXPECT_EQ(at(t1), at(t2));
    EXPECT_EQ(as3vm_load_slot(vm, at(t1), 0), at(a));
    matrix(a, 3, 0, 0, 4);
    node(a)->cxform.has_mult = 1;
    node(a)->cxform.mult[0] = 0.5f;
    call(as3_DisplayObject_set_transform, held(b), {held(t1)});
    EXPECT_EQ(abcd(b), "3 0 0 4");
    EXPECT_EQ(node(b)->cxform.mult[0], 0.5f);
}

TEST_F(DisplayTest, ScrollRectAndDrawDepth) {
    size_t s = make("Sprite");
    EXPECT_EQ(get(as3_DisplayObject_get_scrollRect, s), "null");
    size_t r = hold(lumo_as3_new_rectangle(vm, 1, 2, 30, 40));
    call(as3_DisplayObject_set_scrollRect, held(s), {held(r)});
    EXPECT_TRUE(node(s)->flags_a & LUMO_NODE_A_SCROLL_RECT);
    // The rectangle is stored as x, y, width and height, so element 2 is the width of 30; a right
    // edge would be 31.
    EXPECT_EQ(node(s)->scroll_rect[2], 30);
    call(as3_DisplayObject_set_scrollRect, held(s), {Arg(AS3_NULL)});
    EXPECT_FALSE(node(s)->flags_a & LUMO_NODE_A_SCROLL_RECT);
    call(as3_LumoFunctions_setDepth, Arg(AS3_UNDEFINED), {held(s), Arg(2.5)});
    EXPECT_TRUE(node(s)->flags_e & LUMO_NODE_E_DRAW_DEPTH);
    // Giving one node a draw depth also tells the player that drawing order must be sorted again.
    EXPECT_EQ(player->depth_sort_needed, 1);
    EXPECT_EQ(call(as3_LumoFunctions_getDepth, Arg(AS3_UNDEFINED), {held(s)}).number, 2.5);
    // NaN is the way to take the draw depth off again: the flag is cleared and no depth of NaN is
    // kept.
    call(as3_LumoFunctions_setDepth, Arg(AS3_UNDEFINED), {held(s), Arg(std::nan(""))});
    EXPECT_FALSE(node(s)->flags_e & LUMO_NODE_E_DRAW_DEPTH);
}

TEST_F(DisplayTest, MousePositionIsInTheObjectsSpace) {
    size_t s = sprite_under_root();
    node(s)->matrix[4] = 100;
    player->mouse_stage[0] = 130;
    player->mouse_stage[1] = 40;
    // The stage position 130 less the sprite's offset of 100 gives 30.
    EXPECT_EQ(number(as3_DisplayObject_get_mouseX, s), 30);
}

}  // namespace

// These two are not DisplayObject members and are used just by the tests that follow, so they
// stand outside the list at the top.
AS3_NATIVE(as3_StaticText_get_text);
AS3_NATIVE(as3_native_return_false);

namespace {

// A class constant of a registered class as script reads it.
std::string class_constant(As3Vm *vm, const char *class_name, const char *name) {
    As3Class *c = as3vm_find_builtin_class(vm, class_name);
    // Reads the constant as a property of the class object. A name the class does not have shows
    // as "undefined" rather than failing, and the KEYNAME_LEFTARROW check depends on that.
    As3Value v = as3vm_get_property_invoking_getter(vm, c->class_object, as3_test_qname(vm, name));
    return as3_test_show(v);
}

TEST_F(DisplayTest, KeyboardHasItsKeyCodesAndKeyNames) {
    std::vector<std::pair<std::string, std::string>> expected;
    // Letter keys have the ASCII code of the capital letter. to_string promotes the char to int,
    // so 'A' gives "65" and not "A".
    for (char c = 'A'; c <= 'Z'; c++) expected.push_back({std::string(1, c), std::to_string(c)});
    for (int i = 0; i <= 9; i++) {
        expected.push_back({"NUMBER_" + std::to_string(i), std::to_string(48 + i)});
        expected.push_back({"NUMPAD_" + std::to_string(i), std::to_string(96 + i)});
    }
    // F1 is 112 and F15 is 126.
    for (int i = 1; i <= 15; i++) expected.push_back({"F" + std::to_string(i), std::to_string(111 + i)});
    const std::pair<const char *, int> named[] = {
        {"ALTERNATE", 18}, {"BACKQUOTE", 192}, {"BACKSLASH", 220}, {"BACKSPACE", 8}, {"CAPS_LOCK", 20},
        {"COMMA", 188}, {"COMMAND", 15}, {"CONTROL", 17}, {"DELETE", 46}, {"DOWN", 40}, {"END", 35},
        {"ENTER", 13}, {"EQUAL", 187}, {"ESCAPE", 27}, {"HOME", 36}, {"INSERT", 45}, {"LEFT", 37},
        {"LEFTBRACKET", 219}, {"MINUS", 189}, {"NUMPAD", 21}, {"NUMPAD_ADD", 107}, {"NUMPAD_DECIMAL", 110},
        {"NUMPAD_DIVIDE", 111}, {"NUMPAD_ENTER", 108}, {"NUMPAD_MULTIPLY", 106}, {"NUMPAD_SUBTRACT", 109},
        {"PAGE_DOWN", 34}, {"PAGE_UP", 33}, {"PERIOD", 190}, {"QUOTE", 222}, {"RIGHT", 39},
        {"RIGHTBRACKET", 221}, {"SEMICOLON", 186}, {"SHIFT", 16}, {"SLASH", 191}, {"SPACE", 32}, {"TAB", 9},
        {"UP", 38}};
    for (auto &n : named) expected.push_back({n.first, std::to_string(n.second)});
    // Guards the test's own table: 26 letters, 20 digit keys, 15 function keys and 38 named keys
    // make 99.
    EXPECT_EQ(expected.size(), 99u);
    const std::pair<const char *, const char *> words[] = {
        {"BEGIN", "Begin"}, {"BREAK", "Break"}, {"CLEARDISPLAY", "ClrDsp"}, {"CLEARLINE", "ClrLn"},
        {"DELETE", "Delete"}, {"DELETECHAR", "DelChr"}, {"DELETELINE", "DelLn"}, {"DOWNARROW", "Down"},
        {"END", "End"}, {"EXECUTE", "Exec"}, {"FIND", "Find"}, {"HELP", "Help"}, {"HOME", "Home"},
        {"INSERT", "Insert"}, {"INSERTCHAR", "InsChr"}, {"INSERTLINE", "InsLn"}, {"LEFT", "Left"},
        {"MENU", "Menu"}, {"MODESWITCH", "ModeSw"}, {"NEXT", "Next"}, {"PAGEDOWN", "PgDn"}, {"PAGEUP", "PgUp"},
        {"PAUSE", "Pause"}, {"PREV", "Prev"}, {"PRINT", "Print"}, {"PRINTSCREEN", "PrntScrn"}, {"REDO", "Redo"},
        {"RESET", "Reset"}, {"RIGHTARROW", "Right"}, {"SCROLLLOCK", "ScrLck"}, {"SELECT", "Select"},
        {"STOP", "Stop"}, {"SYSREQ", "SysReq"}, {"SYSTEM", "Sys"}, {"UNDO", "Undo"}, {"UPARROW", "Up"},
        {"USER", "User"}};
    // Remembers where the key codes end, so the names added after this can be counted on their
    // own: 37 words and 35 function keys make 72.
    size_t codes = expected.size();
    for (auto &w : words) expected.push_back({std::string("KEYNAME_") + w.first, w.second});
    for (int i = 1; i <= 35; i++) expected.push_back({"KEYNAME_F" + std::to_string(i), "F" + std::to_string(i)});
    EXPECT_EQ(expected.size() - codes, 72u);
    for (auto &e : expected) EXPECT_EQ(class_constant(vm, "Keyboard", e.first.c_str()), e.second) << e.first;
    EXPECT_EQ(class_constant(vm, "Keyboard", "KEYNAME_LEFTARROW"), "undefined") << "left is KEYNAME_LEFT";
    EXPECT_EQ(shown(call(as3_native_return_false, Arg(AS3_UNDEFINED))), "false");
}

// Text is collected by following the chain of records and turning each glyph index into a
// character through the font of its record. Indexes 3 and 0 give "da", and 1, 9 and 2 give "bc"
// because 9 lies outside the font's 4 glyphs.
TEST_F(DisplayTest, StaticTextAnswersTheCharactersOfItsRecordsInOrder) {
    // Two records of one font whose codes map glyph i to 'a' + i.
    uint16_t codes[4] = {'a', 'b', 'c', 'd'};
    FontDef font = {};
    font.head.kind = LUMO_KIND_FONT;
    font.glyph_count = 4;
    font.codes = codes;
    // The glyph array directly follows the record head, which is the layout the native walks
    // through; moving the array or putting a field between them would break the reading.
    struct Record {
        TextRecord head;
        TextGlyph glyphs[3];
    } first = {}, second = {};
    first.head.glyph_count = 2;
    first.head.font = &font;
    first.glyphs[0].index = 3;
    first.glyphs[1].index = 0;
    first.head.next = &second.head;
    second.head.glyph_count = 3;
    second.head.font = &font;
    second.glyphs[0].index = 1;
    second.glyphs[1].index = 9;  // beyond the font: adds nothing
    second.glyphs[2].index = 2;
    SimpleTextDef text = {};
    text.head.kind = LUMO_KIND_SIMPLE_TEXT;
    text.records = &first.head;
    size_t t = make("Sprite");  // any display node serves: the native reads its definition
    // The text definition lives on this function's stack, so the sprite's own definition is kept
    // and put back at the end. Otherwise the node would point to dead memory at teardown.
    CharacterDef *saved = node(t)->definition;
    node(t)->definition = &text.head;
    EXPECT_EQ(shown(call(as3_StaticText_get_text, held(t))), "dabc");
    // A text without records answers an empty string and not null.
    text.records = nullptr;
    EXPECT_EQ(shown(call(as3_StaticText_get_text, held(t))), "");
    node(t)->definition = saved;
}

}  // namespace
