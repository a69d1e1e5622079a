// The flat geometry classes through the native-call interface: the float storage of every field, Matrix
// arithmetic with its table of singular inverses, ColorTransform offsets kept in 16 bits, Point and
// Rectangle members as tables of cases, and Transform as a view on a display node (its matrix, colour
// transform, concatenations, pixel bounds, 3D matrix ownership and the nodeless display object).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "as3_display_test.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_display.h"
#include "swf_as3vm_geom.h"

// Calls native geometry functions directly, with a receiver and a list of arguments, and checks
// what they answer and what they leave behind. Results are read in two ways: as shown text, where
// a raised error reads like "!TypeError", or as the raw floats of an object's payload. Natives
// that change their receiver are checked by reading that same object after the call. The Transform
// tests add a display node: a Transform leads to a display object and that to the node, so setters
// are checked on the node's own fields. Tables of cases state the expected floats in payload
// order, which for a Matrix differs from constructor order.
AS3_NATIVE(as3_get_f32_field0);
AS3_NATIVE(as3_set_f32_field0);
AS3_NATIVE(as3_get_f32_field2);
AS3_NATIVE(as3_set_f32_field8);
AS3_NATIVE(as3_Point_get_length);
AS3_NATIVE(as3_Point_add);
AS3_NATIVE(as3_Point_clone);
AS3_NATIVE(as3_Point_distance);
AS3_NATIVE(as3_Point_equals);
AS3_NATIVE(as3_Point_interpolate);
AS3_NATIVE(as3_Point_normalize);
AS3_NATIVE(as3_Point_polar);
AS3_NATIVE(as3_Point_subtract);
AS3_NATIVE(as3_Point_toString);
AS3_NATIVE(as3_Rectangle_get_bottom);
AS3_NATIVE(as3_Rectangle_set_bottomRight);
AS3_NATIVE(as3_Rectangle_get_right);
AS3_NATIVE(as3_Rectangle_set_topLeft);
AS3_NATIVE(as3_Rectangle_set_size);
AS3_NATIVE(as3_Rectangle_contains);
AS3_NATIVE(as3_Rectangle_containsRect);
AS3_NATIVE(as3_Rectangle_equals);
AS3_NATIVE(as3_Rectangle_inflate);
AS3_NATIVE(as3_Rectangle_intersection);
AS3_NATIVE(as3_Rectangle_intersects);
AS3_NATIVE(as3_Rectangle_isEmpty);
AS3_NATIVE(as3_Rectangle_toString);
AS3_NATIVE(as3_Rectangle_union);
AS3_NATIVE(as3_Matrix_clone);
AS3_NATIVE(as3_Matrix_concat);
AS3_NATIVE(as3_Matrix_createBox);
AS3_NATIVE(as3_Matrix_createGradientBox);
AS3_NATIVE(as3_Matrix_deltaTransformPoint);
AS3_NATIVE(as3_Matrix_invert);
AS3_NATIVE(as3_Matrix_rotate);
AS3_NATIVE(as3_Matrix_scale);
AS3_NATIVE(as3_Matrix_toString);
AS3_NATIVE(as3_Matrix_transformPoint);
AS3_NATIVE(as3_ColorTransform_get_redOffset);
AS3_NATIVE(as3_ColorTransform_set_alphaOffset);
AS3_NATIVE(as3_ColorTransform_get_alphaOffset);
AS3_NATIVE(as3_ColorTransform_get_color);
AS3_NATIVE(as3_ColorTransform_set_color);
AS3_NATIVE(as3_ColorTransform_concat);
AS3_NATIVE(as3_ColorTransform_toString);
AS3_NATIVE(as3_Transform_get_matrix);
AS3_NATIVE(as3_Transform_set_matrix);
AS3_NATIVE(as3_Transform_get_colorTransform);
AS3_NATIVE(as3_Transform_set_colorTransform);
AS3_NATIVE(as3_Transform_get_matrix3D);
AS3_NATIVE(as3_Transform_set_matrix3D);
AS3_NATIVE(as3_Transform_get_perspectiveProjection);
AS3_NATIVE(as3_Transform_set_perspectiveProjection);
AS3_NATIVE(as3_Transform_get_concatenatedMatrix);
AS3_NATIVE(as3_Transform_get_concatenatedColorTransform);
AS3_NATIVE(as3_Transform_get_pixelBounds);
AS3_NATIVE(as3_PerspectiveProjection_get_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_set_fieldOfView);

namespace {

// Stands for an infinite entry in the tables of expected floats. Infinity equals itself under ==,
// so same_floats can match it, while near_floats cannot because the difference of two infinities
// is NaN.
const float kInf = INFINITY;

// Floats compared bit for bit except that every NaN matches every NaN.
::testing::AssertionResult same_floats(const std::vector<float> &got, const std::vector<float> &want) {
    // A difference in length fails at once and also keeps the loop from reading past the end of
    // the shorter list. The elements are compared with ==, so -0 matches 0 and an infinity matches
    // only one of the same sign.
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); i++)
        ok = (std::isnan(got[i]) && std::isnan(want[i])) || got[i] == want[i];
    if (ok) return ::testing::AssertionSuccess();
    // Both lists are printed whole. std::to_string gives six decimals, so two floats that differ
    // by less can look alike in the message.
    std::string text = "got";
    for (float f : got) text += " " + std::to_string(f);
    text += ", want";
    for (float f : want) text += " " + std::to_string(f);
    return ::testing::AssertionFailure() << text;
}

::testing::AssertionResult near_floats(const std::vector<float> &got, const std::vector<float> &want,
                                       float tolerance = 1e-5f) {
    // The tolerance is absolute, not relative to the size of the values. A NaN on either side
    // makes the comparison false and so fails, which limits this helper to finite results; NaN and
    // infinity belong in same_floats.
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); i++) ok = std::fabs(got[i] - want[i]) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    std::string text = "got";
    for (float f : got) text += " " + std::to_string(f);
    text += ", want";
    for (float f : want) text += " " + std::to_string(f);
    return ::testing::AssertionFailure() << text;
}

// Adds geometry arguments that are built late and readers for payloads and text, shared by the
// value tests here and by the Transform tests that derive from this class.
class As3GeomTest : public As3DisplayTest {
protected:
    // Wraps a function instead of a finished object, so a table can list points before the machine
    // has made them. The coordinates are captured by value because the function runs after this
    // call has returned, and they are narrowed to float as the fields store them.
    Arg point(double x, double y) {
        return Arg(std::function<As3Value(As3Vm *)>([x, y](As3Vm *vm) { return lumo_as3_new_point(vm, (float)x, (float)y); }));
    }
    // Built late like point(), with x, y, width and height in that order. It also serves as the
    // argument of the wrong class where a Point is required.
    Arg rect(double x, double y, double w, double h) {
        return Arg(std::function<As3Value(As3Vm *)>(
            [x, y, w, h](As3Vm *vm) { return lumo_as3_new_rectangle(vm, (float)x, (float)y, (float)w, (float)h); }));
    }
    // The payload floats of what the native answers.
    std::vector<float> result_floats(As3NativeFunction native, Arg self, std::vector<Arg> args, int n) {
        // An error is reported without ending the test, and the payload is then not read. The
        // empty list returned in that case also fails the caller's comparison by its length.
        std::string error;
        As3Value *r = keep_result(native, self, std::move(args), &error);
        EXPECT_EQ(error, "");
        return error.empty() ? floats(r, n) : std::vector<float>();
    }
    // Folds an answer or an error into one string, so a table can expect "true", "10" or
    // "!TypeError" in the same column.
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
};

// ---------------------------------------------------------------------------------------------------------
// Point and Rectangle

TEST_F(As3GeomTest, PointsStoreFloatsAndAnswerNewPoints) {
    // 0.1 has no exact float; the nearest one, widened back to double, prints as
    // 0.10000000149011612. A field kept as a double would print 0.1.
    As3Value *p = construct("Point", {0.1, 3});
    EXPECT_EQ(text(as3_Point_toString, Arg::at(p)), "(x=0.10000000149011612, y=3)") << "stored as a float";
    As3Value *q = construct("Point", {3, 4});
    // The square root of 9 + 16, exact in floating point, so no tolerance is needed.
    EXPECT_EQ(call(as3_Point_get_length, Arg::at(q)).number, 5);
    EXPECT_TRUE(same_floats(result_floats(as3_Point_add, Arg::at(q), {point(1, 2), point(100, 100)}, 2), {4, 6}))
        << "further arguments are ignored";
    EXPECT_EQ(text(as3_Point_add, Arg::at(q), {}), "!TypeError");
    // A Rectangle also begins with an x and a y, yet it is refused: the argument has to be a
    // Point, not just something with two floats in front.
    EXPECT_EQ(text(as3_Point_add, Arg::at(q), {rect(0, 0, 1, 1)}), "!TypeError");
    EXPECT_TRUE(same_floats(result_floats(as3_Point_subtract, Arg::at(q), {point(1, 2)}, 2), {2, 2}));
    EXPECT_TRUE(same_floats(result_floats(as3_Point_clone, Arg::at(q), {}, 2), {3, 4}));
    EXPECT_EQ(text(as3_Point_equals, Arg::at(q), {point(3, 4)}), "true");
    EXPECT_EQ(text(as3_Point_equals, Arg::at(q), {point(3, 5)}), "false");
    // Comparing with null raises an error instead of answering false.
    EXPECT_EQ(text(as3_Point_equals, Arg::at(q), {AS3_NULL}), "!TypeError");
    // distance, polar and interpolate are called with an undefined receiver, as they work from
    // their arguments alone.
    EXPECT_EQ(call(as3_Point_distance, AS3_UNDEFINED, {point(0, 0), point(3, 4)}).number, 5);
    // The length comes first and the angle second: 2 * cos 0 = 2 and 2 * sin 0 = 0.
    EXPECT_TRUE(same_floats(result_floats(as3_Point_polar, AS3_UNDEFINED, {2, 0}, 2), {2, 0}));
    struct Interpolation {
        // The weight of the first point: the answer is second + f * (first - second). With (10,
        // 10) and (0, 0), 0.25 gives 2.5, 1 gives the first point and 0 the second. The weight is
        // not clamped, so 2 runs past the first point to 20.
        double f;
        std::vector<float> want;
    } steps[] = {{0.25, {2.5f, 2.5f}}, {1, {10, 10}}, {0, {0, 0}}, {2, {20, 20}}};
    for (const Interpolation &s : steps)
        EXPECT_TRUE(same_floats(result_floats(as3_Point_interpolate, AS3_UNDEFINED, {point(10, 10), point(0, 0), s.f}, 2),
                                s.want))
            << s.f;
}

// Both coordinates are multiplied by thickness / length. For (3, 4) and thickness 10 that is 10 /
// 5 = 2, giving (6, 8). At the origin the length is 0 and there is no direction to scale, so the
// point stays as it is instead of becoming NaN.
TEST_F(As3GeomTest, NormalizeScalesToTheThicknessAndLeavesTheOrigin) {
    struct Case {
        double x, y, thickness;
        std::vector<float> want;
    } cases[] = {{3, 4, 1, {0.6f, 0.8f}}, {3, 4, 10, {6, 8}}, {0, 0, 1, {0, 0}}, {-3, 0, 2, {-2, 0}}};
    for (const Case &c : cases) {
        As3Value *p = construct("Point", {c.x, c.y});
        EXPECT_EQ(call(as3_Point_normalize, Arg::at(p), {c.thickness}).error, "");
        // The payload is read from the receiver because normalize changes the point in place. The
        // tolerance covers values such as 0.6, which have no exact float.
        EXPECT_TRUE(near_floats(floats(p, 2), c.want)) << c.x << "," << c.y;
    }
}

TEST_F(As3GeomTest, RectangleMembersAsTables) {
    // Queries of (0, 0, 10, 10): the near edges are inside for contains, the far ones too for containsRect.
    struct Query {
        // Names the row in a failure message, since the rows share one check. Touching rectangles
        // do not intersect, yet containsRect accepts an empty rectangle on the far corner (10,
        // 10). A NaN coordinate makes the comparisons false, so contains answers false without an
        // error.
        const char *what;
        As3NativeFunction native;
        std::vector<Arg> args;
        std::string want;
    } queries[] = {
        {"contains the origin", as3_Rectangle_contains, {0, 0}, "true"},
        {"contains the right edge", as3_Rectangle_contains, {10, 5}, "false"},
        {"contains the bottom edge", as3_Rectangle_contains, {5, 10}, "false"},
        {"contains NaN", as3_Rectangle_contains, {NAN, 5.0}, "false"},
        {"containsRect of an empty corner", as3_Rectangle_containsRect, {rect(10, 10, 0, 0)}, "true"},
        {"containsRect of itself", as3_Rectangle_containsRect, {rect(0, 0, 10, 10)}, "true"},
        {"containsRect sticking out", as3_Rectangle_containsRect, {rect(5, 5, 6, 1)}, "false"},
        {"intersects when touching", as3_Rectangle_intersects, {rect(10, 0, 5, 5)}, "false"},
        {"intersects overlapping", as3_Rectangle_intersects, {rect(9, 9, 5, 5)}, "true"},
        {"equals", as3_Rectangle_equals, {rect(0, 0, 10, 10)}, "true"},
        {"equals another", as3_Rectangle_equals, {rect(0, 0, 10, 11)}, "false"},
        {"isEmpty", as3_Rectangle_isEmpty, {}, "false"},
        {"right", as3_Rectangle_get_right, {}, "10"},
        {"bottom", as3_Rectangle_get_bottom, {}, "10"},
        {"toString", as3_Rectangle_toString, {}, "(x=0, y=0, w=10, h=10)"},
        {"intersection with null", as3_Rectangle_intersection, {AS3_NULL}, "!TypeError"},
        {"contains with one argument", as3_Rectangle_contains, {1}, "!TypeError"},
    };
    As3Value *r = construct("Rectangle", {0, 0, 10, 10});
    // One rectangle serves the whole table because the queries do not change it, so the order of
    // the rows does not matter.
    for (Query &q : queries) EXPECT_EQ(text(q.native, Arg::at(r), q.args), q.want) << q.what;
    // Rectangles answered.
    struct Made {
        // The overlapping pair meets from max(0, 5) = 5 to min(10, 15) = 10, hence a size of 5.
        // Touching rectangles answer (0, 0, 0, 0), not a strip of no width at x = 10. In a union a
        // rectangle with a size of 0 or less is empty and the other one is answered as it stands;
        // if both are empty the argument wins, even with its width of -2.
        const char *what;
        As3NativeFunction native;
        std::vector<double> self;
        std::vector<double> other;
        std::vector<float> want;
    } made[] = {
        {"intersection of touching rectangles", as3_Rectangle_intersection, {0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},
        {"intersection of overlapping ones", as3_Rectangle_intersection, {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {"union with an empty one", as3_Rectangle_union, {0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"union of an empty one", as3_Rectangle_union, {1, 2, 3, 4}, {0, 0, -1, 5}, {1, 2, 3, 4}},
        {"union of apart ones", as3_Rectangle_union, {0, 0, 1, 1}, {5, 5, 1, 1}, {0, 0, 6, 6}},
        {"union of negative sizes", as3_Rectangle_union, {0, 0, -1, -1}, {0, 0, -2, 3}, {0, 0, -2, 3}},
    };
    for (Made &m : made) {
        // The receiver is built anew for each row from x, y, width and height, and the argument
        // from the same order, so a row can be read as receiver, argument, answer.
        As3Value *self = construct("Rectangle", {m.self[0], m.self[1], m.self[2], m.self[3]});
        EXPECT_TRUE(same_floats(result_floats(m.native, Arg::at(self), {rect(m.other[0], m.other[1], m.other[2], m.other[3])}, 4),
                                m.want))
            << m.what;
    }
}

TEST_F(As3GeomTest, RectangleSettersMoveOrResize) {
    struct Case {
        // The rows start from (10, 10, 5, 5). Setting bottomRight to (20, 20) keeps the corner and
        // makes the width 20 - 10 = 10. inflate(1, 2) moves the corner to (9, 8) and adds twice
        // the amounts, giving 5 + 2 = 7 and 5 + 4 = 9. With -5 the width becomes 5 - 10 = -5,
        // which is kept and not clamped to 0.
        const char *what;
        As3NativeFunction native;
        std::vector<Arg> args;
        std::vector<float> want;
    } cases[] = {
        {"topLeft moves the whole rectangle", as3_Rectangle_set_topLeft, {point(0, 0)}, {0, 0, 5, 5}},
        {"bottomRight resizes", as3_Rectangle_set_bottomRight, {point(20, 20)}, {10, 10, 10, 10}},
        {"size", as3_Rectangle_set_size, {point(1, 2)}, {10, 10, 1, 2}},
        {"inflate", as3_Rectangle_inflate, {1, 2}, {9, 8, 7, 9}},
        {"inflate negatively", as3_Rectangle_inflate, {-5, 0}, {15, 10, -5, 5}},
        {"a refused argument changes nothing", as3_Rectangle_set_topLeft, {rect(0, 0, 1, 1)}, {10, 10, 5, 5}},
    };
    for (Case &c : cases) {
        As3Value *r = construct("Rectangle", {10, 10, 5, 5});
        // The outcome of the call is not looked at, so the row with the refused argument can share
        // the loop: what counts is the state of the rectangle afterwards.
        call(c.native, Arg::at(r), c.args);
        EXPECT_TRUE(same_floats(floats(r, 4), c.want)) << c.what;
    }
}

TEST_F(As3GeomTest, SharedFloatFieldsServeEveryClassThatHasTheField) {
    As3Value *r = construct("Rectangle", {1, 2, 3, 4});
    // left aliases x: the same field through the same accessors.
    EXPECT_EQ(call(as3_set_f32_field0, Arg::at(r), {0.1}).error, "");
    // The getter answers the stored float widened to double, so the expected value must be cast
    // from 0.1f; comparing with the double 0.1 would fail.
    EXPECT_EQ(call(as3_get_f32_field0, Arg::at(r)).number, (double)0.1f);
    // Field 2 is the third payload float, the width, and has not been touched by the write to
    // field 0.
    EXPECT_EQ(call(as3_get_f32_field2, Arg::at(r)).number, 3);
    EXPECT_EQ(text(as3_set_f32_field0, Arg::at(r), {}), "!TypeError");
    EXPECT_EQ(floats(r, 1)[0], 0.1f) << "a refused setter leaves the field";
    // A receiver without that much native data is refused rather than written past its end.
    As3Value *p = construct("Point", {1, 2});
    EXPECT_EQ(text(as3_set_f32_field8, Arg::at(p), {5}), "!TypeError");
    EXPECT_EQ(text(as3_get_f32_field0, Arg::instance("Object")), "!TypeError");
}

// ---------------------------------------------------------------------------------------------------------
// Matrix

TEST_F(As3GeomTest, MatrixTextAndFieldOrder) {
    As3Value *m = construct("Matrix", {2, 0, 0, 2, 5, 5});
    // Here b and c are both 0, so this text would look the same if the two were swapped; the next
    // matrix uses 3 and 7 to tell them apart.
    EXPECT_EQ(text(as3_Matrix_toString, Arg::at(m)), "(a=2, b=0, c=0, d=2, tx=5, ty=5)");
    As3Value *n = construct("Matrix", {1, 3, 7, 1, 0.1, 0});
    // The constructor takes a, b, c, d but the payload keeps c before b, so the arguments 3 and 7
    // come back as 7, 3. The expected lists in the later matrix tests use this payload order.
    EXPECT_TRUE(same_floats(floats(n, 6), {1, 7, 3, 1, 0.1f, 0})) << "payload a, c, b, d, tx, ty";
    EXPECT_EQ(text(as3_Matrix_toString, Arg::at(n)), "(a=1, b=3, c=7, d=1, tx=0.10000000149011612, ty=0)");
    As3Value *identity = construct("Matrix");
    EXPECT_TRUE(same_floats(floats(identity, 6), {1, 0, 0, 1, 0, 0}));
    std::string error;
    // The argument raises a TypeError while it is being converted to a number, and the constructor
    // passes that error on.
    construct("Matrix", {Arg::convertible(as3_native_type_error)}, &error);
    EXPECT_EQ(error, "TypeError");
}

TEST_F(As3GeomTest, InvertFollowsTheTableOfSingularMatrices) {
    struct Case {
        // With b and c at 0 the diagonal is inverted by plain reciprocals, even of 0: a = 0 gives
        // infinity and tx = -(infinity * 4). In the all-zero row ty is infinity * 0, hence NaN.
        // {1, 2, 2, 4} has the determinant 1 * 4 - 2 * 2 = 0 and becomes the identity, losing its
        // offsets. 3e38 squared is beyond the float range; that row and the NaN row end with four
        // zeros and NaN offsets.
        const char *what;
        std::vector<double> args;  // constructor order a, b, c, d, tx, ty
        std::vector<float> want;   // payload order a, c, b, d, tx, ty
    } cases[] = {
        {"regular", {2, 0, 0, 4, 6, 8}, {0.5f, 0, 0, 0.25f, -3, -2}},
        {"a zero a", {0, 0, 0, 2, 4, 6}, {kInf, 0, 0, 0.5f, -kInf, -3}},
        {"a zero d", {4, 0, 0, 0, 8, 6}, {0.25f, 0, 0, kInf, -2, -kInf}},
        {"all zero", {0, 0, 0, 0, 1, 0}, {kInf, 0, 0, kInf, -kInf, NAN}},
        {"singular off the diagonal", {1, 2, 2, 4, 1, 1}, {1, 0, 0, 1, 0, 0}},
        {"overflowing determinant", {3e38, 0, 0, 3e38, 1, 1}, {0, 0, 0, 0, NAN, NAN}},
        {"a NaN element", {NAN, 0, 0, 1, 1, 1}, {0, 0, 0, 0, NAN, NAN}},
    };
    for (const Case &c : cases) {
        As3Value *m = construct("Matrix", {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]});
        // invert works in place and raises no error for a singular matrix, so the result has to be
        // read from the receiver's payload.
        EXPECT_EQ(call(as3_Matrix_invert, Arg::at(m)).error, "");
        EXPECT_TRUE(same_floats(floats(m, 6), c.want)) << c.what;
    }
}

TEST_F(As3GeomTest, MatrixArithmetic) {
    // createBox without a rotation takes no sine: b and c stay exactly 0.
    As3Value *m = construct("Matrix");
    // The rotation and the offsets are left out and count as 0. The box replaces what the matrix
    // held, which lets one matrix serve the calls that follow.
    call(as3_Matrix_createBox, Arg::at(m), {2, 3});
    EXPECT_TRUE(same_floats(floats(m, 6), {2, 0, 0, 3, 0, 0}));
    // A quarter turn: cosine 0 and sine 1 give a = 0, b = 1, c = -1, d = 0, listed as a, c, b, d.
    // M_PI / 2 is not exact, so its cosine is a tiny number and a tolerance is needed.
    call(as3_Matrix_createBox, Arg::at(m), {1, 1, M_PI / 2, 5, 6});
    EXPECT_TRUE(near_floats(floats(m, 6), {0, -1, 1, 0, 5, 6}, 1e-6f));
    // The size is divided by 1638.4 to get the scale, here exactly 1, and the offset is half the
    // size, 819.2, which puts the gradient's centre in the middle of the box.
    call(as3_Matrix_createGradientBox, Arg::at(m), {1638.4, 1638.4});
    EXPECT_TRUE(same_floats(floats(m, 6), {1, 0, 0, 1, 819.2f, 819.2f}));
    EXPECT_EQ(text(as3_Matrix_createBox, Arg::at(m), {1}), "!TypeError");

    // concat maps by this first, then by the argument: not commutative.
    As3Value *scale = construct("Matrix", {2, 0, 0, 2, 0, 0});
    As3Value *move = construct("Matrix", {1, 0, 0, 1, 10, 0});
    // concat changes its receiver, so a copy is used and the original stays available as the
    // argument of the opposite product.
    As3Value *a = keep_result(as3_Matrix_clone, Arg::at(scale));
    call(as3_Matrix_concat, Arg::at(a), {Arg::at(move)});
    // Scaling first and moving after leaves the offset of 10 unscaled: x becomes 2x + 10.
    EXPECT_TRUE(same_floats(floats(a, 6), {2, 0, 0, 2, 10, 0}));
    As3Value *b = keep_result(as3_Matrix_clone, Arg::at(move));
    call(as3_Matrix_concat, Arg::at(b), {Arg::at(scale)});
    // Moving first lets the scale act on the offset too: 2 * (x + 10) puts tx at 20.
    EXPECT_TRUE(same_floats(floats(b, 6), {2, 0, 0, 2, 20, 0}));

    // x is 2 * 1 + 20 = 22 and y is 2 * 1 = 2. The delta form below leaves out the offsets and so
    // answers 2 for both.
    EXPECT_TRUE(same_floats(result_floats(as3_Matrix_transformPoint, Arg::at(b), {point(1, 1)}, 2), {22, 2}));
    EXPECT_TRUE(same_floats(result_floats(as3_Matrix_deltaTransformPoint, Arg::at(b), {point(1, 1)}, 2), {2, 2}));
    // The scale is applied after the existing mapping, so it also reaches the offset: a = 2 * 0.5
    // = 1, d = 2 * 2 = 4 and tx = 20 * 0.5 = 10.
    call(as3_Matrix_scale, Arg::at(b), {0.5, 2});
    EXPECT_TRUE(same_floats(floats(b, 6), {1, 0, 0, 4, 10, 0}));
    // A half turn negates a, d and tx. The sine of M_PI is not exactly 0 in floating point, so b
    // and c are compared with a tolerance.
    call(as3_Matrix_rotate, Arg::at(b), {M_PI});
    EXPECT_TRUE(near_floats(floats(b, 6), {-1, 0, 0, -4, -10, 0}, 1e-5f));
}

// ---------------------------------------------------------------------------------------------------------
// ColorTransform

TEST_F(As3GeomTest, ColorTransformOffsetsKeepTheirLow16Bits) {
    // The fraction is cut towards zero, so -1.9 gives -1, and then the low 16 bits are read as a
    // signed number: 70000 - 65536 = 4464, while 32768 wraps to -32768. NaN and infinity give 0.
    // So does -1e20, whose magnitude is 2^20 * 5^20 and therefore a multiple of 65536.
    struct Case {
        double offset;
        int want;
    } cases[] = {{70000, 4464}, {-1.9, -1}, {255.9, 255}, {32768, -32768}, {NAN, 0}, {INFINITY, 0}, {-1e20, 0}};
    for (const Case &c : cases) {
        As3Value *cx = construct("ColorTransform", {1, 1, 1, 1, c.offset, 0, 0, 0});
        EXPECT_EQ(text(as3_ColorTransform_get_redOffset, Arg::at(cx)), std::to_string(c.want)) << c.offset;
    }
    As3Value *cx = construct("ColorTransform", {0.5, 1, 1, 0.25});
    // 65536 + 7 shows that the setter cuts the value to 16 bits just as the constructor does.
    call(as3_ColorTransform_set_alphaOffset, Arg::at(cx), {65536 + 7});
    EXPECT_EQ(text(as3_ColorTransform_get_alphaOffset, Arg::at(cx)), "7");
    EXPECT_EQ(text(as3_ColorTransform_set_alphaOffset, Arg::at(cx), {Arg::convertible(as3_native_type_error)}),
              "!TypeError");
    // The conversion raises its error before anything is stored, so the earlier 7 is still there.
    EXPECT_EQ(text(as3_ColorTransform_get_alphaOffset, Arg::at(cx)), "7");
    // color: offsets from the bytes, colour multipliers 0, alpha untouched.
    call(as3_ColorTransform_set_color, Arg::at(cx), {0x123456});
    // The getter puts the colour together again from the three offsets 0x12 = 18, 0x34 = 52 and
    // 0x56 = 86, which the text below lists one by one.
    EXPECT_EQ(text(as3_ColorTransform_get_color, Arg::at(cx)), std::to_string(0x123456));
    EXPECT_EQ(text(as3_ColorTransform_toString, Arg::at(cx)),
              "(redMultiplier=0, greenMultiplier=0, blueMultiplier=0, alphaMultiplier=0.25, redOffset=18, "
              "greenOffset=52, blueOffset=86, alphaOffset=7)");
    // The multipliers are now 0, yet the flag still says there are none. The flags are worked out
    // when the transform is given to a display object, as the Transform test checks on its
    // argument.
    EXPECT_EQ(lumo_as3_cxform(*cx)->has_mult, 0) << "the flag bytes are left alone";
}

TEST_F(As3GeomTest, ColorTransformConcatMapsThroughTheSecondFirst) {
    As3Value *first = construct("ColorTransform", {0.5, 0.5, 0.5, 0.5, 10, 10, 10, 10});
    As3Value *second = construct("ColorTransform", {1, 2, 1, 1, 100, 100, -100, 0});
    // The receiver becomes "second, then first": its multipliers are applied to the argument's
    // offsets before its own are added. Red is 0.5 * 100 + 10 = 60, blue is 0.5 * -100 + 10 = -40,
    // and the green multiplier is 0.5 * 2 = 1.
    call(as3_ColorTransform_concat, Arg::at(first), {Arg::at(second)});
    const Cxform *cx = lumo_as3_cxform(*first);
    EXPECT_EQ(cx->add[0], 60);
    EXPECT_EQ(cx->add[2], -40);
    EXPECT_EQ(cx->mult[0], 0.5f);
    EXPECT_EQ(cx->mult[1], 1.0f);
    // A surplus argument is an error here, unlike in Point's add, which ignores it.
    EXPECT_EQ(text(as3_ColorTransform_concat, Arg::at(first), {Arg::at(first), 1}), "!TypeError");
}

// ---------------------------------------------------------------------------------------------------------
// Transform: display objects over nodes made here.

class As3TransformTest : public As3GeomTest {
protected:
    // A Shape object over the node (none: a display object without a node) and its Transform.
    As3Value *transform_of(DisplayNode *n, As3Value **object_out = nullptr) {
        // A null node is allowed and gives the display object without a node that the last test
        // needs.
        As3Value *object = object_for(n);
        As3Value *t = keep(Arg::instance("Transform"));
        // Slot 0 of a Transform holds its display object. The natives find the node through it, so
        // it must be filled before the Transform is used.
        as3vm_store_slot(vm, *t, 0, *object);
        if (object_out) *object_out = object;
        return t;
    }
    // Sets the flags together with the values, because a value whose flag is clear is ignored when
    // it is read. has_mult follows alpha alone since this helper leaves the colour multipliers as
    // they are; red and alpha offsets are likewise not covered.
    static void set_cxform(DisplayNode *n, float alpha_mult, int16_t green_add, int16_t blue_add) {
        n->cxform.mult[3] = alpha_mult;
        n->cxform.add[1] = green_add;
        n->cxform.add[2] = blue_add;
        n->cxform.has_alpha = alpha_mult != 1.0f;
        n->cxform.has_add = green_add != 0 || blue_add != 0;
        n->cxform.has_mult = alpha_mult != 1.0f;
    }
};

TEST_F(As3TransformTest, MatrixAndColourTransformWriteTheNode) {
    DisplayNode *n = node();
    As3Value *t = transform_of(n);
    As3Value *m = construct("Matrix", {1, 3, 7, 1, 5, 6});
    // Starts from a value other than 0, so that the reset by the matrix setter can be seen.
    n->mirror_state = 3;
    EXPECT_EQ(call(as3_Transform_set_matrix, Arg::at(t), {Arg::at(m)}).error, "");
    const float want[6] = {1, 7, 3, 1, 5, 6};
    // The node stores its matrix in the same order as the payload, a, c, b, d, tx, ty, so the six
    // floats can be compared as one block.
    EXPECT_EQ(memcmp(n->matrix, want, sizeof want), 0);
    EXPECT_TRUE(n->flags_b & LUMO_NODE_B_SCRIPT_CHANGED);
    EXPECT_EQ(n->mirror_state, 0) << "the mirroring is worked out again";
    As3Value *back = keep_result(as3_Transform_get_matrix, Arg::at(t));
    EXPECT_EQ(text(as3_Matrix_toString, Arg::at(back)), "(a=1, b=3, c=7, d=1, tx=5, ty=6)") << "b still reads 3";

    // Flags cleared: the record's values behind them are not seen.
    n->cxform.mult[0] = 0.25f;
    n->cxform.add[3] = 40;
    As3Value *read = keep_result(as3_Transform_get_colorTransform, Arg::at(t));
    // With the flags clear the getter answers the neutral values, 1 for a multiplier and 0 for an
    // offset, not the 0.25 and 40 just written.
    EXPECT_EQ(lumo_as3_cxform(*read)->mult[0], 1.0f);
    EXPECT_EQ(lumo_as3_cxform(*read)->add[3], 0);
    As3Value *cx = construct("ColorTransform", {1, 1, 1, 0.5, 0, 0, 0, 0});
    call(as3_Transform_set_colorTransform, Arg::at(t), {Arg::at(cx)});
    // An alpha multiplier of 0.5 sets both has_alpha and has_mult, while offsets that are all 0
    // leave has_add clear.
    EXPECT_EQ(n->cxform.has_alpha, 1);
    EXPECT_EQ(n->cxform.has_mult, 1);
    EXPECT_EQ(n->cxform.has_add, 0);
    EXPECT_EQ(n->cxform.mult[3], 0.5f);
    EXPECT_EQ(lumo_as3_cxform(*cx)->has_alpha, 1) << "the argument keeps the flags worked out";
    EXPECT_EQ(text(as3_Transform_set_colorTransform, Arg::at(t), {Arg::at(m)}), "!TypeError");
    EXPECT_EQ(text(as3_Transform_set_matrix, Arg::at(t), {}), "!TypeError");
}

TEST_F(As3TransformTest, ConcatenationsWalkTheParents) {
    DisplayNode *parent = node();
    DisplayNode *child = node(parent);
    set_cxform(parent, 0.5f, 10, 20);
    set_cxform(child, 0.5f, 1, 2);
    // Element 0 is a and element 4 is tx, so the parent doubles x and then moves it by 10, while
    // the child moves by 1.
    parent->matrix[0] = 2;
    parent->matrix[4] = 10;
    child->matrix[4] = 1;
    As3Value *t = transform_of(child);
    As3Value *cx = keep_result(as3_Transform_get_concatenatedColorTransform, Arg::at(t));
    // The child's transform is applied first and the parent's after it: alpha is 0.5 * 0.5, and
    // green is 1 times the parent's neutral multiplier plus 10, which is 11.
    EXPECT_EQ(lumo_as3_cxform(*cx)->mult[3], 0.25f);
    EXPECT_EQ(lumo_as3_cxform(*cx)->add[1], 11);
    EXPECT_EQ(lumo_as3_cxform(*cx)->add[2], 22);
    As3Value *m = keep_result(as3_Transform_get_concatenatedMatrix, Arg::at(t));
    // The child's offset passes through the parent's scale before the parent's own offset is
    // added: 2 * 1 + 10 = 12.
    EXPECT_TRUE(same_floats(floats(m, 6), {2, 0, 0, 1, 12, 0}));
}

TEST_F(As3TransformTest, PixelBoundsRoundOutwards) {
    DisplayNode *n = node(nullptr, 10, 10);
    n->matrix[4] = 0.5f;
    As3Value *t = transform_of(n);
    // The content spans 0.5 to 10.5 across. The left edge is rounded down to 0 and the right one
    // up to 11, so the width is 11 and not 10; the height is already whole.
    EXPECT_TRUE(same_floats(result_floats(as3_Transform_get_pixelBounds, Arg::at(t), {}, 4), {0, 0, 11, 10}));
    n->matrix[0] = 1e30f;  // beyond the integer range the edges stay as they are
    std::vector<float> huge = result_floats(as3_Transform_get_pixelBounds, Arg::at(t), {}, 4);
    EXPECT_EQ(huge[0], 0.0f);
    // The right edge is 10 * 1e30. The offset of 0.5 vanishes in a float of that size, and the
    // comparison allows for the rounding of the product.
    EXPECT_FLOAT_EQ(huge[2], 1e31f);
}

TEST_F(As3TransformTest, AMatrix3DBelongsToOneDisplayObject) {
    DisplayNode *a = node(), *b = node();
    As3Value *ta = transform_of(a), *tb = transform_of(b);
    As3Value *m = construct("Matrix3D");
    // Elements 3 and 7 hold the x and y translation. Giving the matrix to the object must carry
    // them into tx and ty of the node's flat matrix, which is checked below.
    lumo_as3_matrix3d(*m)->m[3] = 7;
    lumo_as3_matrix3d(*m)->m[7] = 8;
    EXPECT_EQ(text(as3_Transform_get_matrix3D, Arg::at(ta)), "null");
    EXPECT_EQ(call(as3_Transform_set_matrix3D, Arg::at(ta), {Arg::at(m)}).error, "");
    EXPECT_EQ(a->matrix[4], 7);
    EXPECT_EQ(a->matrix[5], 8);
    // The node refers to the very object that was passed, not to a copy.
    EXPECT_EQ(lumo_display_matrix3d(a), *m);
    EXPECT_TRUE(a->flags_a & LUMO_NODE_A_COLLECTOR_QUEUED);
    EXPECT_EQ(call(as3_Transform_set_matrix3D, Arg::at(ta), {Arg::at(m)}).error, "") << "its own again";
    // The matrix still belongs to the first object, so the second is refused with an ArgumentError
    // and its node is left without a 3D transform.
    EXPECT_EQ(text(as3_Transform_set_matrix3D, Arg::at(tb), {Arg::at(m)}), "!ArgumentError");
    EXPECT_EQ(b->transform_3d, nullptr);
    EXPECT_EQ(text(as3_Transform_set_matrix3D, Arg::at(tb), {AS3_NULL}), "!TypeError") << "never set to null";
    // A second matrix frees the first, which can then go to the other object.
    As3Value *m2 = construct("Matrix3D");
    call(as3_Transform_set_matrix3D, Arg::at(ta), {Arg::at(m2)});
    // Slot 0 of a Matrix3D records its owner. Replacing the matrix must clear it, otherwise the
    // next call would refuse the matrix as still in use.
    EXPECT_EQ(as3vm_load_slot(vm, *m, 0), (As3Value)AS3_UNDEFINED);
    EXPECT_EQ(call(as3_Transform_set_matrix3D, Arg::at(tb), {Arg::at(m)}).error, "");
    EXPECT_EQ(lumo_display_matrix3d(b), *m);
    // The node holds its matrix: it survives full collections with no other reference.
    *m = *m2 = AS3_UNDEFINED;
    lumo_gc_collect_twice(vm);
    // Ends the test here on failure, because the next line reads through the matrix.
    ASSERT_NE(b->transform_3d, nullptr);
    EXPECT_EQ(lumo_as3_matrix3d(lumo_display_matrix3d(b))->m[3], 7);
    // The first object's second matrix must have survived as well; its class is checked since its
    // contents were not given distinct values.
    EXPECT_EQ(as3vm_class_of_object(lumo_display_matrix3d(a)), vm->well_known.matrix3d);
}

TEST_F(As3TransformTest, PerspectiveProjectionIsNullUntilSet) {
    DisplayNode *n = node();
    As3Value *t = transform_of(n);
    EXPECT_EQ(text(as3_Transform_get_perspectiveProjection, Arg::at(t)), "null");
    As3Value *free_projection = construct("PerspectiveProjection");
    call(as3_Transform_set_perspectiveProjection, Arg::at(t), {Arg::at(free_projection)});
    EXPECT_TRUE(n->flags_f & LUMO_NODE_F_PERSPECTIVE);
    // The setter copies the projection's values into the node: the field of view at index 0 and
    // the centre from index 1.
    EXPECT_EQ(n->perspective[0], 55);
    EXPECT_EQ(n->perspective[1], 250);
    // The owned view works on the node; a free projection changed later leaves the node alone.
    lumo_as3_floats(*free_projection)[0] = 10;
    EXPECT_EQ(n->perspective[0], 55);
    // The getter answers a projection tied to the node. Its payload stays 0, so code that needs
    // the values must go to the node and not to these floats.
    As3Value *owned = keep_result(as3_Transform_get_perspectiveProjection, Arg::at(t));
    EXPECT_TRUE(same_floats(floats(owned, 3), {0, 0, 0})) << "its own values are not used";
    // Handing the owned view to another object copies the node's values.
    DisplayNode *other = node();
    As3Value *t2 = transform_of(other);
    // 70 differs both from the 55 copied earlier and from the view's own 0, so the check below
    // shows that the value came from the node.
    n->perspective[0] = 70;
    call(as3_Transform_set_perspectiveProjection, Arg::at(t2), {Arg::at(owned)});
    EXPECT_EQ(other->perspective[0], 70);
}

// The stage's and the root's projection is the player's, which drawing uses; other nodes keep their own.
TEST_F(As3TransformTest, TheRootsProjectionIsThePlayers) {
    As3Value *t = transform_of(&player->root_node);
    As3Value *free_projection = construct("PerspectiveProjection");
    // This projection belongs to no display object yet, so the change stays in its own payload
    // until the next call hands it over.
    call(as3_PerspectiveProjection_set_fieldOfView, Arg::at(free_projection), {70});
    call(as3_Transform_set_perspectiveProjection, Arg::at(t), {Arg::at(free_projection)});
    EXPECT_EQ(player->draw.faux3d.field_of_view, 70);
    EXPECT_EQ(player->draw.faux3d.center[0], 250);
    As3Value *owned = keep_result(as3_Transform_get_perspectiveProjection, Arg::at(t));
    // Writing through the owned view must reach the player directly, with no second call to the
    // Transform's setter; the getter then reads the same 30 back.
    call(as3_PerspectiveProjection_set_fieldOfView, Arg::at(owned), {30});
    EXPECT_EQ(player->draw.faux3d.field_of_view, 30);
    EXPECT_EQ(call(as3_PerspectiveProjection_get_fieldOfView, Arg::at(owned)).number, 30);
    // A child's projection copied from the root's view takes the player's values.
    DisplayNode *child = node();
    // The owned view's source is the player here and not a node, so copying from it has to look
    // there to find 30.
    call(as3_Transform_set_perspectiveProjection, Arg::at(transform_of(child)), {Arg::at(owned)});
    EXPECT_EQ(child->perspective[0], 30);
}

// Objects made by new DisplayObject and its kin have no node: getters answer null, setters do nothing.
TEST_F(As3TransformTest, ANodelessDisplayObjectHasNothingToView) {
    As3Value *t = transform_of(nullptr);
    As3NativeFunction getters[] = {as3_Transform_get_matrix, as3_Transform_get_colorTransform,
                                   as3_Transform_get_matrix3D, as3_Transform_get_perspectiveProjection,
                                   as3_Transform_get_concatenatedMatrix, as3_Transform_get_concatenatedColorTransform,
                                   as3_Transform_get_pixelBounds};
    // One loop covers the getters because they share the rule: without a node they answer null and
    // raise no error.
    for (As3NativeFunction g : getters) EXPECT_EQ(text(g, Arg::at(t)), "null");
    As3Value *m = construct("Matrix");
    Outcome o = call(as3_Transform_set_matrix, Arg::at(t), {Arg::at(m)});
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.untouched);
    // The class of the receiver is still checked. A wrong receiver raises an error, which keeps it
    // distinct from a Transform that merely has no node and answers null.
    EXPECT_EQ(text(as3_Transform_get_matrix, Arg::instance("Matrix")), "!TypeError") << "not a Transform";
}

}  // namespace
