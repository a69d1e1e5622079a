// flash.geom natives of the 3D classes: Vector3D, Matrix3D and PerspectiveProjection, and the 4x4 routines
// that the display objects' rotation and scale members share with them.
//
// A Matrix3D keeps its sixteen floats by rows (the translation in m[3], m[7], m[11]); scripts see them by
// columns through rawData. Its cached Euler angles are only a cache: members that change the matrix mark
// them stale and readers recompute them.
#include "swf_as3vm_geom.h"

#include <math.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_display.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"

namespace {

// Stores the value in the call's result slot and also returns it, so a native can finish with one
// return statement. Natives that end with return *call->result leave the slot as they found it.
As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3Value number(As3NativeCall *call, double value) { return answer(call, lumo_make_number(call->vm, value)); }

// The comparison folds every nonzero value to index 1, so the table of two is never read out of
// range.
As3Value boolean(As3NativeCall *call, int32_t value) { return answer(call, as3_boolean_values[value != 0]); }

const float k_identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b for row-major 4x4 matrices; out may be the storage of either operand.
void multiply4(float *out, const float *a, const float *b) {
    // The product is built in a local array because out may be a or b. Writing straight into out
    // would overwrite cells that later sums still read.
    float r[16];
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++)
            r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    memcpy(out, r, sizeof r);
}

// Its argument clamped into the arc sine's domain, NaN as 0: a degenerate column never spreads NaN into
// the angles (and from there into the whole matrix at the next rotation set).
float safe_asin(float v) {
    // Only NaN differs from itself. It needs its own test because both range comparisons are false
    // for NaN. The clamps catch rounding, such as 1.0000001 from a normalised column, for which
    // asinf would give NaN.
    if (v != v) return 0.0f;
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return asinf(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The 4x4 routines

void lumo_matrix3d_from_euler(float *m, const float *angles) {
    // Angles are in radians. The nine cells are the product Rz * Ry * Rx, so a column vector is
    // turned about x first and z last. With angles (0, 0, pi/2), m[1] is -1 and m[4] is 1, which
    // takes the x axis to the y axis. The fourth row and column are not written, so the caller
    // must fill them.
    float sx = sinf(angles[0]), cx = cosf(angles[0]);
    float sy = sinf(angles[1]), cy = cosf(angles[1]);
    float sz = sinf(angles[2]), cz = cosf(angles[2]);
    m[0] = cz * cy;
    m[1] = cz * sy * sx - sz * cx;
    m[2] = cz * sy * cx + sz * sx;
    m[4] = sz * cy;
    m[5] = sz * sy * sx + cz * cx;
    m[6] = sz * sy * cx - cz * sx;
    m[8] = -sy;
    m[9] = cy * sx;
    m[10] = cy * cx;
}

// Undoes lumo_matrix3d_recompose: the scale is the length of each of the first three columns, and
// the angles are read from the columns divided by that length. A first column of (0, 2, 0) gives
// scale 2 and z = atan2(1, 0) = pi/2. The scale is a square root, so it never comes out negative.
// The bottom row is not read.
void lumo_matrix3d_decompose(const float *m, float *translation, float *rotation, float *scale) {
    translation[0] = m[3];
    translation[1] = m[7];
    translation[2] = m[11];
    float l[3][3];
    for (int32_t c = 0; c < 3; c++) {
        scale[c] = sqrtf(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
        // A zero column makes k infinite and its normalised cells NaN. That is tolerated here
        // because the angle code below turns each NaN into 0.
        float k = 1.0f / scale[c];
        for (int32_t r = 0; r < 3; r++) l[r][c] = m[4 * r + c] * k;
    }
    // In the layout of lumo_matrix3d_from_euler these two cells are cy*sx and cy*cx, so their
    // ratio gives x whatever cy is. When both are zero the angle is fixed at 0, since atan2f of
    // two zeros can return pi or -pi depending on the sign of the zeros.
    float x = (l[2][1] != 0.0f || l[2][2] != 0.0f) ? atan2f(l[2][1], l[2][2]) : 0.0f;
    float z = (l[1][0] != 0.0f || l[0][0] != 0.0f) ? atan2f(l[1][0], l[0][0]) : 0.0f;
    // The self-comparison is false only for NaN, which becomes 0, as safe_asin does for the y
    // angle.
    rotation[0] = x == x ? x : 0.0f;
    rotation[1] = safe_asin(-l[2][0]);
    rotation[2] = z == z ? z : 0.0f;
}

// Builds translation * rotation * scale, so a point is scaled first, then turned, then moved. All
// sixteen cells are overwritten, and the bottom row becomes 0 0 0 1, which drops any perspective
// terms the matrix held. The cached angles are out of reach here, so the caller must deal with
// them.
void lumo_matrix3d_recompose(float *m, const float *translation, const float *rotation, const float *scale) {
    lumo_matrix3d_from_euler(m, rotation);
    // Scale c multiplies column c, the object's own axis, before the rotation acts. Multiplying
    // rows instead would scale along the outer axes, which is what appendScale does.
    for (int32_t r = 0; r < 3; r++)
        for (int32_t c = 0; c < 3; c++) m[4 * r + c] *= scale[c];
    m[3] = translation[0];
    m[7] = translation[1];
    m[11] = translation[2];
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// Refills the cache in degrees from the matrix and marks it valid. The translation and scale from
// the decomposition are discarded.
void lumo_matrix3d_update_angles(As3Matrix3DObject *matrix) {
    float t[3], r[3], s[3];
    lumo_matrix3d_decompose(matrix->m, t, r, s);
    // The last factor is 1 / pi, so pi/2 radians becomes 90 degrees.
    for (int32_t i = 0; i < 3; i++) matrix->angles[i] = (float)((double)(r[i] * 180.0f) * 0.3183098861837907);
    matrix->angles_valid = 1;
}

// Leaves angles_valid alone, so the caller has to clear it, as the constructor and the rawData
// setter do. The value must already be known to be a Vector, because its storage is reached by
// plain casts.
void lumo_matrix3d_set_raw(As3Vm *vm, As3Matrix3DObject *matrix, As3Value vector) {
    As3ArrayObject *array = (As3ArrayObject *)as3_to_object(vector);
    As3ValueArray *storage = (As3ValueArray *)as3_to_object(array->storage);
    // A vector that is too short resets the matrix to the identity and raises no error. Elements
    // after the sixteenth are ignored.
    if (storage->count < 16) {
        memcpy(matrix->m, k_identity4, sizeof matrix->m);
        return;
    }
    // The elements of a Vector of Number are numbers: converting them runs no script.
    const As3Value *values = as3_array_values(storage);
    for (int32_t i = 0; i < 16; i++) {
        double d = 0;
        // An element that fails to convert counts as 0, so the remaining cells are still filled.
        if (!as3vm_to_double(vm, values[i], &d)) d = 0;
        // Turns the scripts' column order into row order. Elements 12, 13 and 14 land in m[3],
        // m[7] and m[11], the translation, and element 1 lands in m[4].
        matrix->m[4 * (i % 4) + i / 4] = (float)d;
    }
}

// Multiplies on the left, so lhs acts after what the matrix already does. Appending a scale of 2
// to a translation of 5 gives a translation of 10.
void lumo_matrix3d_append(As3Matrix3DObject *matrix, const float *lhs) {
    matrix->angles_valid = 0;
    multiply4(matrix->m, lhs, matrix->m);
}

// Multiplies on the right, so rhs acts before what the matrix already does. Prepending a scale of
// 2 to a translation of 5 leaves the translation at 5.
void lumo_matrix3d_prepend(As3Matrix3DObject *matrix, const float *rhs) {
    matrix->angles_valid = 0;
    multiply4(matrix->m, matrix->m, rhs);
}

// The components arrive by value, so callers can read them from another object before this one is
// allocated. The new object is not rooted here: a caller that allocates again must first store or
// root it.
As3Value lumo_as3_new_vector3d(As3Vm *vm, float x, float y, float z, float w) {
    As3Value object = lumo_construct_instance(vm, vm->well_known.vector3d);
    float *v = lumo_as3_floats(object);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
    return object;
}

// The identity is written whatever the construction left in the storage, and the angles start
// stale so that the first reader computes them.
As3Value lumo_as3_new_matrix3d(As3Vm *vm) {
    As3Value object = lumo_construct_instance(vm, vm->well_known.matrix3d);
    As3Matrix3DObject *data = lumo_as3_matrix3d(object);
    memcpy(data->m, k_identity4, sizeof data->m);
    data->angles_valid = 0;
    return object;
}

// lumo_node_projection hands out the address of field_of_view, and the PerspectiveProjection
// natives then index it as f[0], f[1] and f[2]. Padding or a reordered field would make them read
// and write the wrong members.
static_assert(offsetof(Faux3DState, center) == offsetof(Faux3DState, field_of_view) + 4,
              "field of view and centre are three floats in a row");

// The stage and the root share the one projection kept in the player's draw state, so setting it
// through either changes both. The pointer leads to live storage, not to a copy.
float *lumo_node_projection(Lumo *player, DisplayNode *node) {
    if (node == &player->stage_node || node == &player->root_node) return &player->draw.faux3d.field_of_view;
    return node->perspective;
}

As3Value lumo_display_matrix3d(const DisplayNode *node) {
    return node->transform_3d != nullptr ? as3_from_object(node->transform_3d) : AS3_NULL;
}

// Links both ways: the node refers to the matrix, and slot 0 of the matrix refers back to the
// display object. Both values are rooted first and then read back from the root stack, and the
// stack top is restored at the end.
void lumo_display_attach_matrix3d(As3Vm *vm, DisplayNode *node, As3Value display_object, As3Value matrix) {
    As3Value *roots = vm->root_top;
    as3vm_root_push(vm, display_object);
    as3vm_root_push(vm, matrix);
    // The previous matrix loses its back reference before the new one gets its own. This order
    // matters when the same matrix is attached again, since clearing afterwards would erase the
    // fresh link.
    if (node->transform_3d != nullptr) as3vm_store_slot(vm, as3_from_object(node->transform_3d), 0, AS3_UNDEFINED);
    // A native record: the collector finds the reference through the node's visit, and the node goes on the
    // collector list so that a minor collection sees the new one.
    node->transform_3d = as3_to_object(roots[1]);
    As3Matrix3DObject *data = lumo_as3_matrix3d(roots[1]);
    // The node's own 2D matrix takes over the x and y translation, so both agree on the position
    // from the moment of attachment.
    node->matrix[4] = data->m[3];
    node->matrix[5] = data->m[7];
    data->angles_valid = 0;
    as3vm_store_slot(vm, roots[1], 0, roots[0]);
    lumo_display_root_link(vm->player, node);
    vm->root_top = roots;
}

// ---------------------------------------------------------------------------------------------------------
// Vector3D: x, y, z, w.

namespace {

// Checks that the receiver has room for four floats before any pointer into it is handed out. On
// null the error is already raised, so callers just return AS3_NONE.
float *self_vector(As3NativeCall *call) {
    if (!lumo_as3_payload(call->argv[0], 16)) {
        type_error(call);
        return nullptr;
    }
    return lumo_as3_floats(call->argv[0]);
}

// The one Vector3D argument's four floats, with the receiver checked; 0 after raising TypeError.
int32_t vector_argument(As3NativeCall *call, float *out) {
    As3Value other = 0;
    if (!self_vector(call)) return 0;
    // as3vm_parse_args returns nonzero on failure, so the true branch is the error path here and
    // in the other natives.
    if (as3vm_parse_args(call, "O", call->vm->well_known.vector3d, &other)) {
        type_error(call);
        return 0;
    }
    // Working on a copy keeps the operand fixed while the receiver changes, so v.incrementBy(v)
    // doubles each component.
    memcpy(out, lumo_as3_floats(other), 16);
    return 1;
}

// The two Vector3D arguments of a static member.
int32_t two_vectors(As3NativeCall *call, float *a, float *b) {
    // There is no receiver check, because both operands of a static member come from the argument
    // list.
    As3Value va = 0, vb = 0;
    As3Class *cls = call->vm->well_known.vector3d;
    if (as3vm_parse_args(call, "OO", cls, &va, cls, &vb)) {
        type_error(call);
        return 0;
    }
    memcpy(a, lumo_as3_floats(va), 16);
    memcpy(b, lumo_as3_floats(vb), 16);
    return 1;
}

// Uses x, y and z only, so it also accepts an array of three floats, as the distance native
// passes. The vector (3, 4, 0) gives 5.
double length_of(const float *v) { return sqrt((double)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])); }

}  // namespace

// The arguments are parsed into a local array that starts at zero, so omitted components are 0 and
// a failed parse leaves the object untouched.
AS3_NATIVE(as3_Vector3D_construct) {
    if (!self_vector(call)) return AS3_NONE;
    float v[4] = {0, 0, 0, 0};
    if (as3vm_parse_args(call, "?FFFF", &v[0], &v[1], &v[2], &v[3])) return type_error(call);
    memcpy(lumo_as3_floats(call->argv[0]), v, sizeof v);
    return *call->result;
}

AS3_NATIVE(as3_Vector3D_get_length) {
    const float *v = self_vector(call);
    return v ? number(call, length_of(v)) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_Vector3D_get_lengthSquared) {
    const float *v = self_vector(call);
    return v ? number(call, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) : (As3Value)AS3_NONE;
}

// All four components are added, w included, and neither operand changes.
AS3_NATIVE(as3_Vector3D_add) {
    float a[4];
    if (!vector_argument(call, a)) return AS3_NONE;
    const float *v = lumo_as3_floats(call->argv[0]);
    return answer(call, lumo_as3_new_vector3d(call->vm, v[0] + a[0], v[1] + a[1], v[2] + a[2], v[3] + a[3]));
}

AS3_NATIVE(as3_Vector3D_subtract) {
    float a[4];
    if (!vector_argument(call, a)) return AS3_NONE;
    const float *v = lumo_as3_floats(call->argv[0]);
    return answer(call, lumo_as3_new_vector3d(call->vm, v[0] - a[0], v[1] - a[1], v[2] - a[2], v[3] - a[3]));
}

AS3_NATIVE(as3_Vector3D_angleBetween) {
    float a[4], b[4];
    if (!two_vectors(call, a, b)) return AS3_NONE;
    float dot = a[2] * b[2] + a[1] * b[1] + a[0] * b[0];
    // The angle is in radians: (1, 0, 0) and (0, 2, 0) give acos(0 / 2), which is pi/2. A zero
    // vector makes the quotient 0 / 0 and the answer NaN.
    return number(call, acos((double)dot / (length_of(a) * length_of(b))));
}

AS3_NATIVE(as3_Vector3D_distance) {
    float a[4], b[4];
    if (!two_vectors(call, a, b)) return AS3_NONE;
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return number(call, length_of(d));
}

AS3_NATIVE(as3_Vector3D_clone) {
    const float *v = self_vector(call);
    return v ? answer(call, lumo_as3_new_vector3d(call->vm, v[0], v[1], v[2], v[3])) : (As3Value)AS3_NONE;
}

// The receiver is the left operand, so swapping the two flips the sign of x, y and z. The x axis
// crossed with the y axis gives (0, 0, 1), and w is always set to 1.
AS3_NATIVE(as3_Vector3D_crossProduct) {
    float a[4];
    if (!vector_argument(call, a)) return AS3_NONE;
    const float *v = lumo_as3_floats(call->argv[0]);
    return answer(call, lumo_as3_new_vector3d(call->vm, v[1] * a[2] - v[2] * a[1], v[2] * a[0] - v[0] * a[2],
                                              v[0] * a[1] - v[1] * a[0], 1.0f));
}

// Bound to decrementBy as well, which therefore adds too: scripts written for this player rely on it.
AS3_NATIVE(as3_Vector3D_incrementBy) {
    float a[4];
    if (!vector_argument(call, a)) return AS3_NONE;
    float *v = lumo_as3_floats(call->argv[0]);
    for (int32_t i = 0; i < 4; i++) v[i] += a[i];
    return *call->result;
}

// w takes no part in the product.
AS3_NATIVE(as3_Vector3D_dotProduct) {
    float a[4];
    if (!vector_argument(call, a)) return AS3_NONE;
    const float *v = lumo_as3_floats(call->argv[0]);
    return number(call, v[2] * a[2] + v[1] * a[1] + v[0] * a[0]);
}

AS3_NATIVE(as3_Vector3D_equals) {
    if (!self_vector(call)) return AS3_NONE;
    As3Value other = 0;
    uint32_t all_four = 0;
    // The flag stays 0 when omitted, so w is compared only on request. The comparison is exact,
    // and a NaN component makes even a vector compared with itself unequal.
    if (as3vm_parse_args(call, "O?b", call->vm->well_known.vector3d, &other, &all_four)) return type_error(call);
    const float *v = lumo_as3_floats(call->argv[0]), *a = lumo_as3_floats(other);
    return boolean(call, v[0] == a[0] && v[1] == a[1] && v[2] == a[2] && (!all_four || v[3] == a[3]));
}

AS3_NATIVE(as3_Vector3D_nearEquals) {
    if (!self_vector(call)) return AS3_NONE;
    As3Value other = 0;
    double tolerance = 0;
    uint32_t all_four = 0;
    if (as3vm_parse_args(call, "Of?b", call->vm->well_known.vector3d, &other, &tolerance, &all_four))
        return type_error(call);
    const float *v = lumo_as3_floats(call->argv[0]), *a = lumo_as3_floats(other);
    int32_t near = 1;
    // The comparison is strict, so a tolerance of 0 answers false even for identical vectors. A
    // NaN difference also fails.
    for (int32_t i = 0; i < (all_four ? 4 : 3); i++) near &= fabs((double)(v[i] - a[i])) < tolerance;
    return boolean(call, near);
}

// Flips x, y and z in place and leaves w alone.
AS3_NATIVE(as3_Vector3D_negate) {
    float *v = self_vector(call);
    if (!v) return AS3_NONE;
    for (int32_t i = 0; i < 3; i++) v[i] = -v[i];
    return *call->result;
}

// A zero vector comes out NaN: nothing guards the division.
AS3_NATIVE(as3_Vector3D_normalize) {
    float *v = self_vector(call);
    if (!v) return AS3_NONE;
    float k = 1.0f / sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int32_t i = 0; i < 3; i++) v[i] *= k;
    return *call->result;
}

// Divides by w in place and then sets w to 1, so (4, 6, 2, 2) becomes (2, 3, 1, 1) and a second
// call changes nothing. A w of 0 gives infinities or NaN.
AS3_NATIVE(as3_Vector3D_project) {
    float *v = self_vector(call);
    if (!v) return AS3_NONE;
    float k = 1.0f / v[3];
    for (int32_t i = 0; i < 3; i++) v[i] *= k;
    v[3] = 1.0f;
    return *call->result;
}

// Scales x, y and z in place but not w. The factor is parsed before the storage is touched.
AS3_NATIVE(as3_Vector3D_scaleBy) {
    if (!self_vector(call)) return AS3_NONE;
    double s = 0;
    if (as3vm_parse_args(call, "f", &s)) return type_error(call);
    float *v = lumo_as3_floats(call->argv[0]);
    for (int32_t i = 0; i < 3; i++) v[i] *= (float)s;
    return *call->result;
}

AS3_NATIVE(as3_Vector3D_toString) {
    const float *v = self_vector(call);
    if (!v) return AS3_NONE;
    double values[3] = {v[0], v[1], v[2]};
    As3Vm *vm = call->vm;
    // The three numbers go on the root stack in order, and the builder sets them between its four
    // fixed pieces, as in Vector3D(1, 2, 3). w is not shown.
    for (int32_t i = 0; i < 3; i++) as3vm_root_push(vm, lumo_make_number(vm, values[i]));
    return answer(call, as3vm_build_string_from_parts(vm, 4, "Vector3D(", ", ", ", ", ")"));
}

// Each read of an axis builds a new object, so a script that modifies the result does not disturb
// later reads.
AS3_NATIVE(as3_Vector3D_get_X_AXIS) { return answer(call, lumo_as3_new_vector3d(call->vm, 1, 0, 0, 0)); }
AS3_NATIVE(as3_Vector3D_get_Y_AXIS) { return answer(call, lumo_as3_new_vector3d(call->vm, 0, 1, 0, 0)); }
AS3_NATIVE(as3_Vector3D_get_Z_AXIS) { return answer(call, lumo_as3_new_vector3d(call->vm, 0, 0, 1, 0)); }

// ---------------------------------------------------------------------------------------------------------
// Matrix3D

namespace {

// The payload must cover everything in As3Matrix3DObject after the common object header: the
// sixteen floats and the cached angles with their flag.
As3Matrix3DObject *self_matrix(As3NativeCall *call) {
    if (!lumo_as3_payload(call->argv[0], sizeof(As3Matrix3DObject) - sizeof(As3TraitObject))) {
        type_error(call);
        return nullptr;
    }
    return lumo_as3_matrix3d(call->argv[0]);
}

// The receiver after unpacking three floats; null after raising TypeError.
As3Matrix3DObject *three_floats(As3NativeCall *call, float *v) {
    if (!self_matrix(call)) return nullptr;
    if (as3vm_parse_args(call, "FFF", &v[0], &v[1], &v[2])) {
        type_error(call);
        return nullptr;
    }
    // The receiver's storage is looked up again after parsing, because converting arguments can
    // run script code.
    return lumo_as3_matrix3d(call->argv[0]);
}

// The sixteen floats of the Matrix3D argument, copied so that the receiver may be the argument itself.
As3Matrix3DObject *matrix_argument(As3NativeCall *call, float *out) {
    As3Value other = 0;
    if (!self_matrix(call)) return nullptr;
    if (as3vm_parse_args(call, "O", call->vm->well_known.matrix3d, &other)) {
        type_error(call);
        return nullptr;
    }
    // The 64 bytes are the sixteen floats. The cached angles of the argument are not taken along.
    memcpy(out, lumo_as3_matrix3d(other)->m, 64);
    return lumo_as3_matrix3d(call->argv[0]);
}

As3Class *number_class(As3Vm *vm) { return vm->core_classes[AS3_CORE_NUMBER]; }

// A new Vector of the class and length, pushed on the temporary-root stack, its elements undefined.
As3Value *push_new_vector(As3Vm *vm, As3Class *vector_class, uint32_t count) {
    // The root stack's top before the push is the address the vector will occupy. Callers use it
    // to reach the vector while they allocate elements, and must pop it once when done.
    As3Value *slot = vm->root_top;
    As3Value vector = lumo_new_array_with_capacity(vm, count, count);
    as3vm_object_bind_class(vector, vector_class);
    as3vm_root_push(vm, vector);
    return slot;
}

// Stores element i of the rooted vector (through the write barrier).
void store_element(As3Vm *vm, const As3Value *slot, uint32_t i, As3Value value) {
    // The vector and its storage are read again through the root slot on each store, after the
    // value has been created, so no pointer is held across that allocation.
    As3ArrayObject *array = (As3ArrayObject *)as3_to_object(*slot);
    As3ValueArray *storage = (As3ValueArray *)as3_to_object(array->storage);
    lumo_gc_store(vm, &storage->header, &as3_array_values(storage)[i], value);
}

}  // namespace

// An explicit null vector gives the identity, as no argument does.
AS3_NATIVE(as3_Matrix3D_construct) {
    if (!self_matrix(call)) return AS3_NONE;
    As3Value raw = 0;
    // The exclamation mark lets null through, which leaves raw at 0 and leads to the identity
    // branch.
    if (as3vm_parse_args(call, "?!a", number_class(call->vm), &raw)) return type_error(call);
    As3Matrix3DObject *data = lumo_as3_matrix3d(call->argv[0]);
    data->angles_valid = 0;
    if (raw) lumo_matrix3d_set_raw(call->vm, data, raw);
    else memcpy(data->m, k_identity4, sizeof data->m);
    return *call->result;
}

AS3_NATIVE(as3_Matrix3D_get_rawData) {
    const As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    // The floats are copied out before the vector and its numbers are allocated, so the loop does
    // not depend on a pointer into the receiver.
    float m[16];
    memcpy(m, data->m, sizeof m);
    As3Vm *vm = call->vm;
    As3Value *slot = push_new_vector(vm, vm->well_known.vector_number, 16);
    // Uses the same index mapping as lumo_matrix3d_set_raw in the other direction: element 12 is
    // read from m[3]. Changing one without the other would transpose the matrix on a round trip.
    for (uint32_t i = 0; i < 16; i++) store_element(vm, slot, i, lumo_make_number(vm, m[4 * (i % 4) + i / 4]));
    return answer(call, as3vm_root_pop(vm));
}

AS3_NATIVE(as3_Matrix3D_set_rawData) {
    if (!self_matrix(call)) return AS3_NONE;
    As3Value raw = 0;
    if (as3vm_parse_args(call, "a", number_class(call->vm), &raw)) return type_error(call);
    As3Matrix3DObject *data = lumo_as3_matrix3d(call->argv[0]);
    lumo_matrix3d_set_raw(call->vm, data, raw);
    data->angles_valid = 0;
    return *call->result;
}

AS3_NATIVE(as3_Matrix3D_get_position) {
    const As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    return answer(call, lumo_as3_new_vector3d(call->vm, data->m[3], data->m[7], data->m[11], 0.0f));
}

// Only the translation cells change. The angles depend on the upper 3x3 part alone, so a valid
// cache stays valid and the flag is left as it is.
AS3_NATIVE(as3_Matrix3D_set_position) {
    if (!self_matrix(call)) return AS3_NONE;
    As3Value v = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.vector3d, &v)) return type_error(call);
    As3Matrix3DObject *data = lumo_as3_matrix3d(call->argv[0]);
    const float *p = lumo_as3_floats(v);
    data->m[3] = p[0];
    data->m[7] = p[1];
    data->m[11] = p[2];
    return *call->result;
}

AS3_NATIVE(as3_Matrix3D_append) {
    float lhs[16];
    As3Matrix3DObject *data = matrix_argument(call, lhs);
    if (!data) return AS3_NONE;
    lumo_matrix3d_append(data, lhs);
    return answer(call, AS3_UNDEFINED);
}

AS3_NATIVE(as3_Matrix3D_prepend) {
    float rhs[16];
    As3Matrix3DObject *data = matrix_argument(call, rhs);
    if (!data) return AS3_NONE;
    lumo_matrix3d_prepend(data, rhs);
    return *call->result;
}

// The rotation about an axis that is taken as given (not normalised), about an optional pivot. An explicit
// null pivot is the default one.
AS3_NATIVE(as3_Matrix3D_appendRotation) {
    if (!self_matrix(call)) return AS3_NONE;
    float degrees = 0;
    As3Value axis = 0, pivot = 0;
    As3Class *vector3d = call->vm->well_known.vector3d;
    if (as3vm_parse_args(call, "FO?!O", &degrees, vector3d, &axis, vector3d, &pivot)) return type_error(call);
    float p[3] = {0, 0, 0};
    if (pivot) memcpy(p, lumo_as3_floats(pivot), sizeof p);
    const float *v = lumo_as3_floats(axis);
    float x = v[0], y = v[1], z = v[2];
    // 0.017453289 (bits 0x3C8EFA33), two steps below the float nearest pi / 180: rotations have always been
    // converted with this factor here.
    float a = degrees * 0.017453289f;
    float s = sinf(a), c = cosf(a), t = 1.0f - c;
    // The rotation matrix for axis (x, y, z) and angle a. For the z axis and 90 degrees its first
    // two rows are 0 -1 0 and 1 0 0, so the x axis turns to the y axis.
    float r[16] = {(1.0f - x * x) * c + x * x, t * y * x - z * s, y * s + t * z * x, 0,
                   t * y * x + z * s, (1.0f - y * y) * c + y * y, t * z * y - x * s, 0,
                   t * z * x - y * s, x * s + t * z * y, (1.0f - z * z) * c + z * z, 0,
                   0, 0, 0, 1};
    As3Matrix3DObject *data = lumo_as3_matrix3d(call->argv[0]);
    // Moves the pivot to the origin, rotates, and moves it back. With a bottom row of 0 0 0 1,
    // changing the translation cells equals multiplying by a translation on the left. A
    // translation equal to the pivot becomes zero, stays zero under the rotation and returns
    // unchanged.
    data->m[3] -= p[0];
    data->m[7] -= p[1];
    data->m[11] -= p[2];
    lumo_matrix3d_append(data, r);
    data->m[3] += p[0];
    data->m[7] += p[1];
    data->m[11] += p[2];
    return *call->result;
}

AS3_NATIVE(as3_Matrix3D_appendScale) {
    float v[3];
    As3Matrix3DObject *data = three_floats(call, v);
    if (!data) return AS3_NONE;
    // Row r is scaled across all four columns, translation included, because the scale acts after
    // the existing transform. A translation of 5 with a scale of 2 becomes 10.
    for (int32_t r = 0; r < 3; r++)
        for (int32_t c = 0; c < 4; c++) data->m[4 * r + c] *= v[r];
    data->angles_valid = 0;
    return *call->result;
}

// The shift acts after the existing transform, so it simply adds to the translation cells and is
// not turned or scaled.
AS3_NATIVE(as3_Matrix3D_appendTranslation) {
    float v[3];
    As3Matrix3DObject *data = three_floats(call, v);
    if (!data) return AS3_NONE;
    data->m[3] += v[0];
    data->m[7] += v[1];
    data->m[11] += v[2];
    data->angles_valid = 0;
    return *call->result;
}

AS3_NATIVE(as3_Matrix3D_prependTranslation) {
    float v[3];
    As3Matrix3DObject *data = three_floats(call, v);
    if (!data) return AS3_NONE;
    // The shift acts before the existing transform, so it must pass through the rotation and scale
    // and needs a full multiplication. With an x scale of 2, a shift of 3 adds 6 to m[3].
    float t[16];
    memcpy(t, k_identity4, sizeof t);
    t[3] = v[0];
    t[7] = v[1];
    t[11] = v[2];
    lumo_matrix3d_prepend(data, t);
    return *call->result;
}

// Only the sixteen floats are carried over, by way of a local copy made before the allocation. The
// clone keeps the stale angle flag it was created with.
AS3_NATIVE(as3_Matrix3D_clone) {
    const As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    float m[16];
    memcpy(m, data->m, sizeof m);
    As3Value copy = lumo_as3_new_matrix3d(call->vm);
    memcpy(lumo_as3_matrix3d(copy)->m, m, sizeof m);
    return answer(call, copy);
}

// Any argument is ignored. Translation, rotation (radians) and scale, each with w 0.
AS3_NATIVE(as3_Matrix3D_decompose) {
    const As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    float parts[3][3];
    // All nine numbers are taken from the matrix before anything is allocated. Their order is the
    // one recompose expects, so its input can be this method's result.
    lumo_matrix3d_decompose(data->m, parts[0], parts[1], parts[2]);
    As3Vm *vm = call->vm;
    As3Value *slot = push_new_vector(vm, vm->well_known.vector_vector3d, 3);
    for (uint32_t i = 0; i < 3; i++)
        store_element(vm, slot, i, lumo_as3_new_vector3d(vm, parts[i][0], parts[i][1], parts[i][2], 0.0f));
    return answer(call, as3vm_root_pop(vm));
}

AS3_NATIVE(as3_Matrix3D_identity) {
    As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    memcpy(data->m, k_identity4, sizeof data->m);
    // The angles of the identity are known to be zero, so the cache is filled directly and marked
    // valid, which saves a decomposition.
    data->angles[0] = data->angles[1] = data->angles[2] = 0.0f;
    data->angles_valid = 1;
    return *call->result;
}

// A singular matrix, or one whose determinant overflows, is left as it is and answers false.
AS3_NATIVE(as3_Matrix3D_invert) {
    As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    const float *m = data->m;
    // The s values are 2x2 determinants from the first two rows and the c values from the last
    // two. The determinant and all sixteen cofactors are combined from these twelve. With a
    // diagonal of 2, 4, 1, 1, s0 is 8, c5 is 1 and det is 8, so the first cell becomes 4 / 8 =
    // 0.5.
    double s0 = m[0] * m[5] - m[1] * m[4], s1 = m[6] * m[0] - m[2] * m[4], s2 = m[7] * m[0] - m[3] * m[4];
    double s3 = m[6] * m[1] - m[2] * m[5], s4 = m[7] * m[1] - m[3] * m[5], s5 = m[7] * m[2] - m[3] * m[6];
    double c5 = m[10] * m[15] - m[11] * m[14], c4 = m[9] * m[15] - m[13] * m[11];
    double c3 = m[9] * m[14] - m[13] * m[10], c2 = m[8] * m[15] - m[12] * m[11];
    double c1 = m[8] * m[14] - m[12] * m[10], c0 = m[8] * m[13] - m[12] * m[9];
    double det = c5 * s0 - c4 * s1 + c2 * s3 + c3 * s2 - c1 * s4 + c0 * s5;
    // The test comes before any write, which is what keeps the matrix intact on failure. isfinite
    // also rejects a NaN determinant.
    if (det == 0.0 || !isfinite(det)) return boolean(call, 0);
    double k = 1.0 / det;
    // The inverse is completed in a separate array because m points into the receiver, and each
    // cell still needs the original values.
    double inv[16] = {
        (m[5] * c5 - m[6] * c4 + m[7] * c3) * k,    (m[2] * c4 - m[1] * c5 - m[3] * c3) * k,
        (m[13] * s5 - m[14] * s4 + m[15] * s3) * k, (m[10] * s4 - m[9] * s5 - m[11] * s3) * k,
        (m[6] * c2 - m[4] * c5 - m[7] * c1) * k,    (m[0] * c5 - m[2] * c2 + m[3] * c1) * k,
        (m[14] * s2 - m[12] * s5 - m[15] * s1) * k, (m[8] * s5 - m[10] * s2 + m[11] * s1) * k,
        (m[4] * c4 - m[5] * c2 + m[7] * c0) * k,    (m[1] * c2 - m[0] * c4 - m[3] * c0) * k,
        (m[12] * s4 - m[13] * s2 + m[15] * s0) * k, (m[9] * s2 - m[8] * s4 - m[11] * s0) * k,
        (m[5] * c1 - m[4] * c3 - m[6] * c0) * k,    (m[0] * c3 - m[1] * c1 + m[2] * c0) * k,
        (m[13] * s1 - m[12] * s3 - m[14] * s0) * k, (m[8] * s3 - m[9] * s1 + m[10] * s0) * k,
    };
    for (int32_t i = 0; i < 16; i++) data->m[i] = (float)inv[i];
    data->angles_valid = 0;
    return boolean(call, 1);
}

// The first three elements must be Vector3D objects; otherwise TypeError and the matrix stays.
AS3_NATIVE(as3_Matrix3D_recompose) {
    if (!self_matrix(call)) return AS3_NONE;
    As3Value components = 0, style = 0;
    As3Vm *vm = call->vm;
    if (as3vm_parse_args(call, "a?s", vm->well_known.vector3d, &components, &style)) return type_error(call);
    As3ArrayObject *array = (As3ArrayObject *)as3_to_object(components);
    As3ValueArray *storage = (As3ValueArray *)as3_to_object(array->storage);
    if (storage->count < 3) return type_error(call);
    float parts[3][3];
    // All three vectors are checked and copied before the matrix is written, so a bad third
    // element cannot leave it half changed. The object test comes before the class test because an
    // element may be undefined or null. The order is translation, rotation in radians, scale.
    for (int32_t i = 0; i < 3; i++) {
        As3Value v = as3_array_values(storage)[i];
        if (!as3_is_object(v) || !as3vm_class_inherits(v, vm->well_known.vector3d)) return type_error(call);
        memcpy(parts[i], lumo_as3_floats(v), sizeof parts[i]);
    }
    As3Matrix3DObject *data = lumo_as3_matrix3d(call->argv[0]);
    lumo_matrix3d_recompose(data->m, parts[0], parts[1], parts[2]);
    data->angles_valid = 0;
    return *call->result;
}

// The translation column moves to the bottom row, so transposing an ordinary placement matrix
// gives one with its offsets in m[12] to m[14].
AS3_NATIVE(as3_Matrix3D_transpose) {
    As3Matrix3DObject *data = self_matrix(call);
    if (!data) return AS3_NONE;
    float t[16];
    for (int32_t r = 0; r < 4; r++)
        for (int32_t c = 0; c < 4; c++) t[4 * r + c] = data->m[4 * c + r];
    memcpy(data->m, t, sizeof t);
    data->angles_valid = 0;
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// PerspectiveProjection: its own field of view and centre, or, once owned by a display object, that
// object's node values.

namespace {

enum { PROJECTION_BYTES = 12 };

// The three floats the receiver works on (field of view, centre x, centre y); null after a TypeError.
float *projection_values(As3NativeCall *call) {
    As3Value self = call->argv[0];
    if (!lumo_as3_payload(self, PROJECTION_BYTES)) {
        type_error(call);
        return nullptr;
    }
    // Slot 0 holds the owning display object. While it leads to a node, the returned pointer is
    // that node's live storage and a write takes effect there. Otherwise it is the object's own
    // three floats.
    As3Value owner = as3vm_load_slot(call->vm, self, 0);
    if (owner != AS3_UNDEFINED && owner != 0) {
        DisplayNode *node = lumo_as3_display_node(call->vm, owner);
        if (node) return lumo_node_projection(call->vm->player, node);
    }
    return lumo_as3_floats(self);
}

float stage_width(As3Vm *vm) {
    const Lumo *player = vm->player;
    return (float)(player->frame_rect[2] - player->frame_rect[0]);
}

}  // namespace

AS3_NATIVE(as3_PerspectiveProjection_construct) {
    float *f = projection_values(call);
    if (!f) return AS3_NONE;
    // The first call serves only as the receiver check. The defaults, a field of view of 55
    // degrees and a centre at (250, 250), go into the object's own storage even if an owner is
    // set.
    f = lumo_as3_floats(call->argv[0]);
    f[0] = 55.0f;
    f[1] = f[2] = 250.0f;
    return *call->result;
}

AS3_NATIVE(as3_PerspectiveProjection_get_fieldOfView) {
    const float *f = projection_values(call);
    return f ? number(call, f[0]) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_PerspectiveProjection_set_fieldOfView) {
    float value;
    if (!projection_values(call) || !as3vm_parse_float_arg(call, &value)) return AS3_NONE;
    // The storage is looked up again after the argument is converted, since conversion can run
    // script code and the earlier pointer might no longer be the right one. The value is stored
    // without a range check.
    projection_values(call)[0] = value;
    return *call->result;
}

AS3_NATIVE(as3_PerspectiveProjection_get_projectionCenter) {
    const float *f = projection_values(call);
    return f ? answer(call, lumo_as3_new_point(call->vm, f[1], f[2])) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_PerspectiveProjection_set_projectionCenter) {
    if (!projection_values(call)) return AS3_NONE;
    As3Value point = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &point)) return type_error(call);
    const float *p = lumo_as3_floats(point);
    // Looked up only after parsing, for the same reason as in the field of view setter. Both
    // coordinates are then written to the owner's node or to the object itself.
    float *f = projection_values(call);
    f[1] = p[0];
    f[2] = p[1];
    return *call->result;
}

// The constants are 3.141592 / 180 and 360 / 3.141592 written out, not the exact pi.
AS3_NATIVE(as3_PerspectiveProjection_get_focalLength) {
    const float *f = projection_values(call);
    if (!f) return AS3_NONE;
    float half_width = stage_width(call->vm) * 0.5f;
    float half_angle = f[0] * 0.5f;
    // The focal length is the distance at which half the field of view spans half the stage width.
    // A width of 500 and a field of view of 90 degrees give 250 / tan(45 degrees), about 250.
    return number(call, (double)half_width / tan((double)half_angle * 0.01745328888888889));
}

// Stores no focal length: it is converted into the field of view, so a later read depends on the
// stage width at that time. A width of 500 and a focal length of 250 give a quotient of 1 and
// about 90 degrees.
AS3_NATIVE(as3_PerspectiveProjection_set_focalLength) {
    float focal;
    if (!projection_values(call) || !as3vm_parse_float_arg(call, &focal)) return AS3_NONE;
    float quotient = stage_width(call->vm) * 0.5f / focal;
    // The factor doubles the half angle and converts it to degrees in one step. With a positive
    // width, a focal length of 0 makes the quotient infinite and the field of view about 180.
    projection_values(call)[0] = (float)(atan((double)quotient) * 114.59158286626652);
    return *call->result;
}
