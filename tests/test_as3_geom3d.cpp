// The 3D geometry classes through the native-call interface: Vector3D arithmetic (decrementBy adding as
// incrementBy does), Matrix3D raw data by columns, rotations about a pivot, inversion and its refusals,
// decomposition and recomposition with the guards against degenerate matrices and short component lists,
// and PerspectiveProjection's focal length against the stage width.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "lumo_player.h"
#include "swf_as3vm_geom.h"

// Drives the native functions behind Vector3D, Matrix3D and PerspectiveProjection directly and
// checks what they return and how they change their receiver. A test builds a receiver with
// construct, passes it and the arguments as Arg values, then reads the outcome as a number, as
// shown text or as floats taken from the object. Many natives work in place, so successive calls
// in a test build on the state the earlier ones left. Matrix input is given by columns, while the
// elements read back for checking are in row order. A few tests also reach into the matrix struct
// to follow the stored angles and their valid flag.
AS3_NATIVE(as3_Vector3D_get_length);
AS3_NATIVE(as3_Vector3D_get_lengthSquared);
AS3_NATIVE(as3_Vector3D_add);
AS3_NATIVE(as3_Vector3D_angleBetween);
AS3_NATIVE(as3_Vector3D_crossProduct);
AS3_NATIVE(as3_Vector3D_incrementBy);
AS3_NATIVE(as3_Vector3D_distance);
AS3_NATIVE(as3_Vector3D_dotProduct);
AS3_NATIVE(as3_Vector3D_equals);
AS3_NATIVE(as3_Vector3D_nearEquals);
AS3_NATIVE(as3_Vector3D_negate);
AS3_NATIVE(as3_Vector3D_normalize);
AS3_NATIVE(as3_Vector3D_project);
AS3_NATIVE(as3_Vector3D_scaleBy);
AS3_NATIVE(as3_Vector3D_subtract);
AS3_NATIVE(as3_Vector3D_toString);
AS3_NATIVE(as3_Vector3D_get_X_AXIS);
AS3_NATIVE(as3_Vector3D_get_Y_AXIS);
AS3_NATIVE(as3_Vector3D_get_Z_AXIS);
AS3_NATIVE(as3_Matrix3D_get_position);
AS3_NATIVE(as3_Matrix3D_set_position);
AS3_NATIVE(as3_Matrix3D_get_rawData);
AS3_NATIVE(as3_Matrix3D_set_rawData);
AS3_NATIVE(as3_Matrix3D_append);
AS3_NATIVE(as3_Matrix3D_appendRotation);
AS3_NATIVE(as3_Matrix3D_appendScale);
AS3_NATIVE(as3_Matrix3D_appendTranslation);
AS3_NATIVE(as3_Matrix3D_clone);
AS3_NATIVE(as3_Matrix3D_decompose);
AS3_NATIVE(as3_Matrix3D_identity);
AS3_NATIVE(as3_Matrix3D_invert);
AS3_NATIVE(as3_Matrix3D_prepend);
AS3_NATIVE(as3_Matrix3D_prependTranslation);
AS3_NATIVE(as3_Matrix3D_recompose);
AS3_NATIVE(as3_Matrix3D_transpose);
AS3_NATIVE(as3_PerspectiveProjection_get_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_set_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_get_focalLength);
AS3_NATIVE(as3_PerspectiveProjection_set_focalLength);
AS3_NATIVE(as3_PerspectiveProjection_get_projectionCenter);

namespace {

::testing::AssertionResult near_floats(const std::vector<float> &got, const std::vector<float> &want,
                                       float tolerance = 1e-5f) {
    // The size check comes first and ends the loop before any element is read, so a shorter list
    // is never indexed past its end. NaN matches only NaN: with NaN on one side the difference is
    // NaN, which fails the comparison with the tolerance.
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); i++)
        ok = (std::isnan(want[i]) && std::isnan(got[i])) || std::fabs(got[i] - want[i]) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    std::string text = "got";
    for (float f : got) text += " " + std::to_string(f);
    text += ", want";
    for (float f : want) text += " " + std::to_string(f);
    return ::testing::AssertionFailure() << text;
}

// Short forms over the base fixture. Arguments are described by Arg values, and results come back
// as text or as plain floats, so that the tests can compare them without handling VM objects.
class As3Geom3DTest : public As3NativeTest {
protected:
    // The Arg holds a function that needs the VM, not a finished object; the four numbers are
    // captured by value, so they outlive this call. w is 0 unless given, which matters to tests
    // that compare four floats.
    Arg vec(float x, float y, float z, float w = 0) {
        return Arg(std::function<As3Value(As3Vm *)>(
            [x, y, z, w](As3Vm *vm) { return lumo_as3_new_vector3d(vm, x, y, z, w); }));
    }
    // The Vector class is looked up through the VM when the argument is built. The element class
    // is what separates this list from the one vectors makes, and recompose refuses this one for
    // that reason.
    Arg numbers(std::vector<double> values) {
        std::vector<Arg> elements(values.begin(), values.end());
        return Arg::vector([](As3Vm *vm) { return vm->well_known.vector_number; }, elements);
    }
    Arg vectors(std::vector<Arg> elements) {
        return Arg::vector([](As3Vm *vm) { return vm->well_known.vector_vector3d; }, std::move(elements));
    }
    // Elements are in row order: index 4 * row + column, so the translation sits at 3, 7 and 11,
    // not at 12 to 14 as in rawData.
    std::vector<float> m(const As3Value *matrix) { return floats(matrix, 16); }
    // The point (x, y, z) mapped by a matrix (rows, translation in the fourth column).
    std::vector<float> map(const As3Value *matrix, float x, float y, float z) {
        // The point is taken with a fourth coordinate of 1, which is why the fourth column is
        // added unscaled. The last row is not used and nothing is divided by w, so this suits
        // affine matrices only.
        std::vector<float> e = m(matrix);
        return {e[0] * x + e[1] * y + e[2] * z + e[3], e[4] * x + e[5] * y + e[6] * z + e[7],
                e[8] * x + e[9] * y + e[10] * z + e[11]};
    }
    // An error thrown by the native is shown as "!" and its class, such as "!TypeError", so one
    // string comparison covers both normal results and refusals.
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    // An error is recorded as a test failure and gives an empty list, so the result is not read as
    // floats after a throw and the caller's size comparison fails as well.
    std::vector<float> result_floats(As3NativeFunction native, Arg self, std::vector<Arg> args, int n) {
        std::string error;
        As3Value *r = keep_result(native, self, std::move(args), &error);
        EXPECT_EQ(error, "");
        return error.empty() ? floats(r, n) : std::vector<float>();
    }
};

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---------------------------------------------------------------------------------------------------------
// Vector3D

TEST_F(As3Geom3DTest, VectorArithmetic) {
    As3Value *v = construct("Vector3D", {1, 2, 3, 4});
    EXPECT_EQ(text(as3_Vector3D_toString, Arg::at(v)), "Vector3D(1, 2, 3)") << "w is not shown";
    // 1 + 4 + 9 = 14; counting w would add 16 and give 30.
    EXPECT_EQ(call(as3_Vector3D_get_lengthSquared, Arg::at(v)).number, 14);
    // The comparison is exact against a double square root, so a length rounded to float would
    // fail.
    EXPECT_EQ(call(as3_Vector3D_get_length, Arg::at(v)).number, std::sqrt(14.0));
    EXPECT_EQ(call(as3_Vector3D_dotProduct, Arg::at(v), {vec(1, 1, 1)}).number, 6);
    // add and subtract carry w along: here 4 + 1 = 5, and below 4 - 1 = 3.
    EXPECT_TRUE(near_floats(result_floats(as3_Vector3D_add, Arg::at(v), {vec(1, 1, 1, 1)}, 4), {2, 3, 4, 5}));
    EXPECT_TRUE(near_floats(result_floats(as3_Vector3D_subtract, Arg::at(v), {vec(1, 1, 1, 1)}, 4), {0, 1, 2, 3}));
    // (2*1 - 3*0, 3*0 - 1*1, 1*0 - 2*0) gives (2, -1, 0), and w of the result is 1, whatever the
    // operands hold.
    EXPECT_TRUE(near_floats(result_floats(as3_Vector3D_crossProduct, Arg::at(v), {vec(0, 0, 1)}, 4), {2, -1, 0, 1}));
    // From here v itself changes. scaleBy and negate leave w at 4, and the projection below
    // depends on that.
    call(as3_Vector3D_scaleBy, Arg::at(v), {2});
    EXPECT_TRUE(near_floats(floats(v, 4), {2, 4, 6, 4}));
    call(as3_Vector3D_negate, Arg::at(v));
    EXPECT_TRUE(near_floats(floats(v, 4), {-2, -4, -6, 4}));
    // Divides x, y and z by w and then sets w to 1: -2 / 4 = -0.5, -4 / 4 = -1, -6 / 4 = -1.5.
    call(as3_Vector3D_project, Arg::at(v));
    EXPECT_TRUE(near_floats(floats(v, 4), {-0.5f, -1, -1.5f, 1}));
    EXPECT_EQ(text(as3_Vector3D_add, Arg::at(v), {AS3_NULL}), "!TypeError");

    // decrementBy is bound to this same native: it adds.
    As3Value *d = construct("Vector3D", {1, 1, 1, 1});
    call(as3_Vector3D_incrementBy, Arg::at(d), {vec(1, 2, 3, 4)});
    EXPECT_TRUE(near_floats(floats(d, 4), {2, 3, 4, 5}));

    // A zero vector normalises to NaN: nothing guards the division.
    As3Value *zero = construct("Vector3D");
    call(as3_Vector3D_normalize, Arg::at(zero));
    // near_floats accepts NaN where NaN is wanted, which plain equality could not. w stays 0
    // because normalising touches only x, y and z.
    EXPECT_TRUE(near_floats(floats(zero, 4), {NAN, NAN, NAN, 0}));
}

TEST_F(As3Geom3DTest, StaticMembersAndComparisons) {
    // These natives are static members, so the receiver is undefined and both vectors come as
    // arguments.
    EXPECT_NEAR(call(as3_Vector3D_angleBetween, AS3_UNDEFINED, {vec(1, 0, 0), vec(0, 1, 0)}).number, M_PI / 2, 1e-12);
    // The difference is (0, 3, 4), whose length is exactly 5.
    EXPECT_EQ(call(as3_Vector3D_distance, AS3_UNDEFINED, {vec(1, 2, 3), vec(1, 5, 7)}).number, 5);
    EXPECT_TRUE(near_floats(result_floats(as3_Vector3D_get_X_AXIS, AS3_UNDEFINED, {}, 4), {1, 0, 0, 0}));
    EXPECT_TRUE(near_floats(result_floats(as3_Vector3D_get_Y_AXIS, AS3_UNDEFINED, {}, 4), {0, 1, 0, 0}));
    EXPECT_TRUE(near_floats(result_floats(as3_Vector3D_get_Z_AXIS, AS3_UNDEFINED, {}, 4), {0, 0, 1, 0}));
    As3Value *a = keep_result(as3_Vector3D_get_X_AXIS, AS3_UNDEFINED);
    As3Value *b = keep_result(as3_Vector3D_get_X_AXIS, AS3_UNDEFINED);
    EXPECT_NE(*a, *b) << "a new object at every read";
    // Each case is run on the zero vector, so the argument's own components are the differences.
    // For nearEquals the number is the tolerance; the optional last argument brings w into the
    // comparison.
    struct Case {
        const char *what;
        As3NativeFunction native;
        std::vector<Arg> args;
        std::string want;
    } cases[] = {
        {"near within 0.1", as3_Vector3D_nearEquals, {vec(0.05f, 0, 0), 0.1}, "true"},
        {"not near within 0.01", as3_Vector3D_nearEquals, {vec(0.05f, 0, 0), 0.01}, "false"},
        {"w ignored", as3_Vector3D_nearEquals, {vec(0, 0, 0, 9), 0.1}, "true"},
        {"w compared", as3_Vector3D_nearEquals, {vec(0, 0, 0, 9), 0.1, AS3_TRUE}, "false"},
        {"equals without w", as3_Vector3D_equals, {vec(0, 0, 0, 1)}, "true"},
        {"equals with w", as3_Vector3D_equals, {vec(0, 0, 0, 1), AS3_TRUE}, "false"},
        {"equals of another", as3_Vector3D_equals, {vec(0, 0, 1)}, "false"},
    };
    As3Value *origin = construct("Vector3D");
    for (Case &c : cases) EXPECT_EQ(text(c.native, Arg::at(origin), c.args), c.want) << c.what;
}

// ---------------------------------------------------------------------------------------------------------
// Matrix3D

TEST_F(As3Geom3DTest, RawDataIsByColumns) {
    std::vector<double> raw;
    // The halves are exact in float and every element differs, so a misplaced element shows up and
    // exact comparison works.
    for (int i = 0; i < 16; i++) raw.push_back(i + 0.5);
    As3Value *matrix = construct("Matrix3D", {numbers(raw)});
    // rawData index is 4 * column + row: 4 * 1 + 0 = 4, which holds 4.5.
    EXPECT_EQ(m(matrix)[1], 4.5f) << "row 0, column 1 is rawData[4]";
    EXPECT_EQ(m(matrix)[3], 12.5f) << "the translation is rawData[12..14]";
    // Reading turns the rows back into columns, so the list comes out in the order it went in.
    EXPECT_EQ(text(as3_Matrix3D_get_rawData, Arg::at(matrix)),
              "[0.5,1.5,2.5,3.5,4.5,5.5,6.5,7.5,8.5,9.5,10.5,11.5,12.5,13.5,14.5,15.5]");
    // The position's w is 0, not the matrix's last element 15.5.
    EXPECT_TRUE(near_floats(result_floats(as3_Matrix3D_get_position, Arg::at(matrix), {}, 4), {12.5f, 13.5f, 14.5f, 0}));
    // Fifteen numbers give the identity; a seventeenth is ignored.
    call(as3_Matrix3D_set_rawData, Arg::at(matrix), {numbers(std::vector<double>(15, 2))});
    // The short list is no error, but the former elements are lost: the matrix is reset, not left
    // alone.
    EXPECT_EQ(m(matrix), kIdentity);
    raw.push_back(99);
    call(as3_Matrix3D_set_rawData, Arg::at(matrix), {numbers(raw)});
    // Index 15 still supplies the last element; the 99 at index 16 does not reach the matrix.
    EXPECT_EQ(m(matrix)[15], 15.5f);
    EXPECT_EQ(text(as3_Matrix3D_set_rawData, Arg::at(matrix), {AS3_NULL}), "!TypeError");
    EXPECT_EQ(text(as3_Matrix3D_set_rawData, Arg::at(matrix), {Arg::array({1, 2})}), "!TypeError") << "not a Vector";
    // Null is accepted here by the constructor although the rawData setter above throws a
    // TypeError for it.
    As3Value *null_made = construct("Matrix3D", {AS3_NULL});
    EXPECT_EQ(m(null_made), kIdentity) << "an explicit null is the identity";
}

TEST_F(As3Geom3DTest, TranslationsAndScales) {
    As3Value *matrix = construct("Matrix3D");
    call(as3_Matrix3D_appendTranslation, Arg::at(matrix), {1, 2, 3});
    EXPECT_TRUE(near_floats(result_floats(as3_Matrix3D_get_position, Arg::at(matrix), {}, 4), {1, 2, 3, 0}));
    call(as3_Matrix3D_appendScale, Arg::at(matrix), {2, 1, 1});
    // Appending applies the scale after the translation: x becomes (1 + 1) * 2 = 4, while y and z
    // keep 2 and 3.
    EXPECT_TRUE(near_floats(map(matrix, 1, 0, 0), {4, 2, 3})) << "the translation row is scaled too";
    As3Value *scaled = construct("Matrix3D");
    call(as3_Matrix3D_appendScale, Arg::at(scaled), {2, 1, 1});
    call(as3_Matrix3D_prependTranslation, Arg::at(scaled), {1, 0, 0});
    // Prepending applies the translation first, so the scale acts on it: 1 * 2 = 2. Appended, it
    // would have stayed 1.
    EXPECT_TRUE(near_floats(result_floats(as3_Matrix3D_get_position, Arg::at(scaled), {}, 4), {2, 0, 0, 0}));
    call(as3_Matrix3D_set_position, Arg::at(scaled), {vec(7, 8, 9)});
    EXPECT_TRUE(near_floats(map(scaled, 0, 0, 0), {7, 8, 9}));
    // append and prepend with the matrix itself use a copy.
    As3Value *twice = construct("Matrix3D");
    call(as3_Matrix3D_appendTranslation, Arg::at(twice), {1, 0, 0});
    call(as3_Matrix3D_append, Arg::at(twice), {Arg::at(twice)});
    // Translations add up: 1 + 1 = 2 after the append, then 2 + 2 = 4 after the prepend. Writing
    // over the operand during the product would spoil these sums.
    EXPECT_TRUE(near_floats(map(twice, 0, 0, 0), {2, 0, 0}));
    call(as3_Matrix3D_prepend, Arg::at(twice), {Arg::at(twice)});
    EXPECT_TRUE(near_floats(map(twice, 0, 0, 0), {4, 0, 0}));
    EXPECT_EQ(text(as3_Matrix3D_append, Arg::at(twice), {AS3_NULL}), "!TypeError");
    call(as3_Matrix3D_transpose, Arg::at(twice));
    // Transposing moves the x translation from row 0, column 3 (index 3) to row 3, column 0 (index
    // 12).
    EXPECT_EQ(m(twice)[12], 4.0f);
    call(as3_Matrix3D_identity, Arg::at(twice));
    EXPECT_EQ(m(twice), kIdentity);
    // Resetting to the identity leaves the stored angles marked valid, unlike a rotation, which
    // clears the flag.
    EXPECT_EQ(lumo_as3_matrix3d(*twice)->angles_valid, 1u);
}

TEST_F(As3Geom3DTest, AppendRotationTurnsAboutThePivot) {
    As3Value *matrix = construct("Matrix3D");
    call(as3_Matrix3D_appendRotation, Arg::at(matrix), {90, vec(0, 0, 1)});
    // The angle is in degrees, and a positive turn about z carries the x axis onto the y axis.
    EXPECT_TRUE(near_floats(map(matrix, 1, 0, 0), {0, 1, 0}));
    // The stored angles no longer describe the matrix, so the flag must drop; code that needs them
    // calls lumo_matrix3d_update_angles first.
    EXPECT_EQ(lumo_as3_matrix3d(*matrix)->angles_valid, 0u);
    As3Value *pivoted = construct("Matrix3D");
    call(as3_Matrix3D_appendRotation, Arg::at(pivoted), {90, vec(0, 0, 1), vec(1, 0, 0)});
    EXPECT_TRUE(near_floats(map(pivoted, 1, 0, 0), {1, 0, 0})) << "the pivot stays in place";
    // Relative to the pivot the point is (1, 0, 0); it turns to (0, 1, 0), and adding the pivot
    // back gives (1, 1, 0).
    EXPECT_TRUE(near_floats(map(pivoted, 2, 0, 0), {1, 1, 0}));
    As3Value *null_pivot = construct("Matrix3D");
    // A null pivot counts as none and the turn is about the origin, whereas a missing axis is a
    // TypeError, as the end of this test shows.
    EXPECT_EQ(call(as3_Matrix3D_appendRotation, Arg::at(null_pivot), {90, vec(0, 0, 1), AS3_NULL}).error, "");
    EXPECT_TRUE(near_floats(map(null_pivot, 1, 0, 0), {0, 1, 0}));
    // The axis is not normalised: a long axis scales along itself.
    As3Value *long_axis = construct("Matrix3D");
    call(as3_Matrix3D_appendRotation, Arg::at(long_axis), {90, vec(0, 0, 2)});
    // With z = 2 and a cosine of 0, the element on the axis is z * z = 4, where a unit axis would
    // give 1.
    EXPECT_TRUE(near_floats(map(long_axis, 0, 0, 1), {0, 0, 4}));
    EXPECT_EQ(text(as3_Matrix3D_appendRotation, Arg::at(long_axis), {90}), "!TypeError");
}

TEST_F(As3Geom3DTest, InvertAnswersWhetherItCould) {
    // The matrices are diagonal, so the column order of raw and the row order of after coincide.
    // 3e38 still fits in a float, but the product of the diagonal, about 8e153, does not.
    struct Case {
        const char *what;
        std::vector<double> raw;  // by columns
        std::string want;
        std::vector<float> after;  // rows; empty: unchanged
    } cases[] = {
        {"a scale by 2", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, "true",
         {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}},
        {"a zero row", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "false", {}},
        {"an overflowing determinant", {3e38, 0, 0, 0, 0, 3e38, 0, 0, 0, 0, 3e38, 0, 0, 0, 0, 3e38}, "false", {}},
        {"a NaN element", {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "false", {}},
    };
    for (const Case &c : cases) {
        As3Value *matrix = construct("Matrix3D", {numbers(c.raw)});
        std::vector<float> before = m(matrix);
        EXPECT_EQ(text(as3_Matrix3D_invert, Arg::at(matrix)), c.want) << c.what;
        // A refused inversion must leave the elements untouched. The NaN case can be checked this
        // way because near_floats lets NaN match NaN.
        EXPECT_TRUE(near_floats(m(matrix), c.after.empty() ? before : c.after)) << c.what;
    }
}

TEST_F(As3Geom3DTest, DecomposeUndoesRecompose) {
    As3Value *matrix = construct("Matrix3D");
    // The order is translation, rotation in radians, scale, and decompose returns its parts in the
    // same order.
    Arg parts = vectors({vec(1, 2, 3), vec(0.1f, 0.2f, 0.3f), vec(2, 2, 2)});
    EXPECT_EQ(call(as3_Matrix3D_recompose, Arg::at(matrix), {parts}).error, "");
    // The string argument has no effect on the result, so an arbitrary one is passed.
    As3Value *out = keep_result(as3_Matrix3D_decompose, Arg::at(matrix), {"ignored"});
    ASSERT_EQ(as3_kind_of(*out), (uint32_t)AS3_KIND_ARRAY);
    As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(*out))->storage);
    ASSERT_EQ(storage->count, 3);
    // The kind alone does not tell which sort of array this is; the class shows that it is a
    // Vector of Vector3D.
    EXPECT_EQ(as3vm_class_of_object(*out), vm->well_known.vector_vector3d);
    std::vector<std::vector<float>> want = {{1, 2, 3, 0}, {0.1f, 0.2f, 0.3f, 0}, {2, 2, 2, 0}};
    for (int i = 0; i < 3; i++) {
        As3Value *part = keep(as3_array_values(storage)[i]);
        EXPECT_TRUE(near_floats(floats(part, 4), want[i])) << i;
        // storage is a raw pointer reached through out. It is fetched again after the calls to
        // keep and floats, so the next pass does not rely on the earlier pointer.
        storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(*out))->storage);
    }
    lumo_matrix3d_update_angles(lumo_as3_matrix3d(*matrix));
    // The stored angles are in degrees, unlike the radians of the components: 0.1 * 180 / pi is
    // about 5.73.
    EXPECT_TRUE(near_floats({lumo_as3_matrix3d(*matrix)->angles[0]}, {(float)(0.1 * 180 / M_PI)}, 1e-3f));
}

// A short list or elements that are not Vector3D objects leave the matrix as it was.
TEST_F(As3Geom3DTest, RecomposeChecksItsThreeComponents) {
    As3Value *matrix = construct("Matrix3D");
    // The translation of 5 differs both from the identity and from the 1, 2, 3 in the cases, so a
    // reset or a partly applied list would be noticed.
    call(as3_Matrix3D_appendTranslation, Arg::at(matrix), {5, 0, 0});
    std::vector<float> before = m(matrix);
    // The null comes after a valid first element, so the components must be checked before any is
    // applied. The Vector of Number has the right count and fails on its element class alone.
    struct Case {
        const char *what;
        Arg components;
    } cases[] = {
        {"two elements", vectors({vec(1, 2, 3), vec(0, 0, 0)})},
        {"a null element", vectors({vec(1, 2, 3), AS3_NULL, vec(1, 1, 1)})},
        {"a Vector of Number", numbers({1, 2, 3})},
        {"null", AS3_NULL},
    };
    for (Case &c : cases) {
        EXPECT_EQ(text(as3_Matrix3D_recompose, Arg::at(matrix), {c.components}), "!TypeError") << c.what;
        EXPECT_EQ(m(matrix), before) << c.what;
    }
}

// A column of zero length would make the normalised rotation NaN; the angles come out finite instead, so
// that rebuilding the rotation from them keeps the matrix finite.
TEST_F(As3Geom3DTest, DegenerateColumnsGiveFiniteAngles) {
    // 1e-30 is representable as a float, but its square, 1e-60, is not and becomes 0, so a column
    // that is not zero can still measure as having no length.
    struct Case {
        const char *what;
        std::vector<double> raw;
    } cases[] = {
        {"a zero column", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"all zero", std::vector<double>(16, 0)},
        {"a column whose length underflows", {0, 0, 1e-30, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        As3Value *matrix = construct("Matrix3D", {numbers(c.raw)});
        As3Matrix3DObject *data = lumo_as3_matrix3d(*matrix);
        lumo_matrix3d_update_angles(data);
        for (float a : data->angles) EXPECT_TRUE(std::isfinite(a)) << c.what;
        float t[3], r[3], s[3];
        // decompose must read the elements before from_euler writes into the same matrix. Only the
        // angles in r are used for the rebuild; t and s are just required outputs.
        lumo_matrix3d_decompose(data->m, t, r, s);
        lumo_matrix3d_from_euler(data->m, r);
        for (float e : m(matrix)) EXPECT_TRUE(std::isfinite(e)) << c.what;
    }
}

TEST_F(As3Geom3DTest, CloneCopiesWithoutTheOwner) {
    As3Value *matrix = construct("Matrix3D");
    call(as3_Matrix3D_appendTranslation, Arg::at(matrix), {1, 2, 3});
    // Slot 0 gets a value other than undefined, so that a clone which copied the slot would be
    // caught below.
    as3vm_store_slot(vm, *matrix, 0, as3_from_small_int(1));
    As3Value *copy = keep_result(as3_Matrix3D_clone, Arg::at(matrix));
    EXPECT_EQ(m(copy), m(matrix));
    EXPECT_EQ(as3vm_load_slot(vm, *copy, 0), (As3Value)AS3_UNDEFINED);
    // The copy takes the elements but starts with its angles marked not valid, so they have to be
    // worked out from those elements.
    EXPECT_EQ(lumo_as3_matrix3d(*copy)->angles_valid, 0u);
}

// ---------------------------------------------------------------------------------------------------------
// PerspectiveProjection

TEST_F(As3Geom3DTest, FocalLengthFollowsTheStageWidth) {
    // The stage width is the difference of these two entries, 550, and must be set before the
    // focal length is read.
    player->frame_rect[0] = 0;
    player->frame_rect[2] = 550;
    As3Value *p = construct("PerspectiveProjection");
    EXPECT_EQ(call(as3_PerspectiveProjection_get_fieldOfView, Arg::at(p)).number, 55);
    // The default centre is (250, 250), not half of the 550 stage width.
    EXPECT_TRUE(near_floats(result_floats(as3_PerspectiveProjection_get_projectionCenter, Arg::at(p), {}, 2), {250, 250}));
    double focal = call(as3_PerspectiveProjection_get_focalLength, Arg::at(p)).number;
    // Half the width over the tangent of half the angle: 275 / tan(27.5 degrees) is about 528.27.
    // At 90 degrees the tangent is 1, which leaves 275.
    EXPECT_NEAR(focal, 528.2702, 1e-3);
    call(as3_PerspectiveProjection_set_fieldOfView, Arg::at(p), {90});
    EXPECT_NEAR(call(as3_PerspectiveProjection_get_focalLength, Arg::at(p)).number, 275, 1e-3);
    // Setting the focal length runs the same relation backwards, so the first value read restores
    // the angle of 55 after it was changed to 90.
    call(as3_PerspectiveProjection_set_focalLength, Arg::at(p), {focal});
    EXPECT_NEAR(call(as3_PerspectiveProjection_get_fieldOfView, Arg::at(p)).number, 55, 1e-4);
    EXPECT_EQ(text(as3_PerspectiveProjection_set_focalLength, Arg::at(p), {}), "!TypeError");
}

}  // namespace
