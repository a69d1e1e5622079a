// flash.display natives of DisplayObject: the shared native constructor of the display classes, the
// transform properties and their matrix arithmetic, bounds, coordinate conversions and hit tests,
// visibility, alpha, blend mode, the Transform object, scale-9 grid, scroll rectangle, mask, the mouse
// position, the name, the 3D matrix of a node, and LumoFunctions.setDepth and getDepth.
#include "swf_as3vm_flash_display.h"

#include <math.h>
#include <stdio.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_interp.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_flash_events.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_hittest.h"
#include "swf_playhead.h"
#include "swf_text.h"

// The C library's M_PI is not standard C.
static const double k_pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------------------
// Shared helpers

DisplayNode *lumo_as3_node_of(As3Value object) {
    // AS3_NONE gets its own test beside as3_is_object, so that it is turned away before the cast.
    // Callers get null for a non-object and must check for it before they touch a node.
    if (!as3_is_object(object) || object == AS3_NONE) return nullptr;
    return as3vm_dispatcher_node(as3_to_object(object));
}

As3Value lumo_as3_object_of_node(As3Vm *vm, DisplayNode *node) {
    if (!node) return AS3_NULL;
    // Anything that is not a real trait object, AS3_NONE included, is folded into AS3_NULL, so
    // getters can hand the result straight to script.
    As3Value v = lumo_dispobj_get_as3_object(vm->player, node);
    return as3_is_trait_object(v) && v != AS3_NONE ? v : AS3_NULL;
}

// argv[0] is the receiver of the call. The result can be null, which is why the natives below test
// it and fall back to a neutral answer such as 0, 1, false or null.
static inline DisplayNode *self_node(As3NativeCall *call) { return lumo_as3_node_of(call->argv[0]); }
// Stores the value in the call's result and also returns it, so a native can finish with a single
// return statement.
static inline As3Value answer(As3NativeCall *call, As3Value v) { return *call->result = v; }
static inline As3Value answer_undefined(As3NativeCall *call) { return *call->result = AS3_UNDEFINED; }
static inline As3Value answer_bool(As3NativeCall *call, int32_t flag) {
    return *call->result = flag ? AS3_TRUE : AS3_FALSE;
}
static inline As3Value answer_number(As3NativeCall *call, double v) {
    return *call->result = lumo_make_number(call->vm, v);
}
// Used when argument parsing fails. The value of as3vm_throw_error is passed on as the native's
// own return value, and call->result is not written here.
static inline As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

// The coordinates are written straight into the native fields of the new instance, so no script
// setter runs. Nothing here roots the returned object; a caller that goes on to allocate has to do
// so itself.
As3Value lumo_as3_new_point(As3Vm *vm, float x, float y) {
    As3Value p = lumo_construct_instance(vm, vm->well_known.point);
    As3PointObject *o = (As3PointObject *)as3_to_object(p);
    o->x = x;
    o->y = y;
    return p;
}

As3Value lumo_as3_new_rectangle(As3Vm *vm, float x, float y, float width, float height) {
    As3Value r = lumo_construct_instance(vm, vm->well_known.rectangle);
    As3RectangleObject *o = (As3RectangleObject *)as3_to_object(r);
    o->x = x;
    o->y = y;
    o->width = width;
    o->height = height;
    return r;
}

// These casts check nothing. The value must already have been matched against the Point or
// Rectangle class, as the natives below do through the "O" format of as3vm_parse_args, and must
// not be null.
static inline const As3PointObject *point_of(As3Value v) { return (const As3PointObject *)as3_to_object(v); }
static inline const As3RectangleObject *rect_of(As3Value v) { return (const As3RectangleObject *)as3_to_object(v); }

static void world_matrix(As3Vm *vm, DisplayNode *node, float *out) { lumo_get_world_matrix(vm->player, node, out); }

// ---------------------------------------------------------------------------------------------------------
// Construction

// Takes the node being wrapped (made by the construction path for objects made by script, by the movie
// player for timeline objects), binds this object to it and, for the root node, builds the main
// timeline's first frame. Returns the node, or null when there is none.
static DisplayNode *bind_constructed(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    // The pending node is taken and cleared before anything else runs. Building the root movie
    // below can construct further display objects, and they must not pick up this node as their
    // own.
    DisplayNode *node = vm->node_being_wrapped;
    vm->node_being_wrapped = nullptr;
    if (node == nullptr) return nullptr;
    lumo_as3_bind_display_wrapper(vm, call->argv[0], node);
    // Binding comes first, so the root node already holds its script object while the first frame
    // is built. The root_built test keeps a second construction from building the main timeline
    // again.
    if (node == &vm->player->root_node && !vm->player->root_built) lumo_build_root_movie(vm->player);
    return node;
}

As3Value as3_display_object_construct(As3NativeCall *call) {
    bind_constructed(call);
    return *call->result = AS3_UNDEFINED;
}

As3Value as3_MovieClip_construct(As3NativeCall *call) {
    DisplayNode *node = bind_constructed(call);
    // The flag is the one thing this constructor adds to the shared one, and it needs a node to
    // live on, so an object constructed without one is left unmarked.
    if (node != nullptr) node->flags_e |= LUMO_NODE_E_MOVIE_CLIP;
    return *call->result = AS3_UNDEFINED;
}

// The stage object wraps the player's stage node (also when script constructs a Stage itself).
As3Value as3_Stage_construct(As3NativeCall *call) {
    As3Vm *vm = call->vm;
    // Supplying the stage node here lets bind_constructed treat both cases alike. A node that is
    // already pending is kept.
    if (vm->node_being_wrapped == nullptr) vm->node_being_wrapped = &vm->player->stage_node;
    bind_constructed(call);
    return *call->result = AS3_UNDEFINED;
}

// Only timeline morph shapes get a script object: script cannot make one.
AS3_NATIVE(as3_MorphShape_construct) {
    // The test has to come before bind_constructed, which clears the pending node and would make
    // the two cases look the same.
    if (call->vm->node_being_wrapped == nullptr) return type_error(call);
    bind_constructed(call);
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// The 3D matrix of a node

static inline As3Matrix3DObject *matrix3d_of(DisplayNode *node) { return (As3Matrix3DObject *)node->transform_3d; }

// Returns the node's 3D matrix, creating it from the 2D matrix on first use. Setters of z, scaleZ
// and the axis rotations go through here, while the getters only look, so reading a 3D property
// does not turn a flat node into a 3D one.
As3Matrix3DObject *lumo_display_ensure_matrix3d(As3Vm *vm, DisplayNode *node) {
    if (node->transform_3d) return matrix3d_of(node);
    As3Value *slot = vm->root_top;
    // The new matrix stays on the root stack until it is attached, so that a collection during the
    // calls in between cannot free it. The stack top is put back once the node holds it.
    as3vm_root_push(vm, lumo_construct_instance(vm, vm->well_known.matrix3d));
    As3Matrix3DObject *m = (As3Matrix3DObject *)as3_to_object(slot[0]);
    const float *a = node->matrix;  // a, c, b, d, tx, ty
    // Row-major 4 by 4 layout, with the translation in the last column at indices 3, 7 and 11. The
    // 2D matrix fills the x and y rows and z starts as identity, so a node at tx 10, ty 20 gets
    // m[3] = 10, m[7] = 20 and m[11] = 0.
    float rows[16] = {a[0], a[1], 0, a[4], a[2], a[3], 0, a[5], 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(m->m, rows, sizeof rows);
    // The Euler angles are a cache derived from the matrix. Clearing the flag makes the next
    // reader work them out from the values just copied.
    m->angles_valid = 0;
    As3Value owner = lumo_as3_object_of_node(vm, node);
    lumo_display_attach_matrix3d(vm, node, owner, slot[0]);
    vm->root_top = slot;
    // Read back from the node rather than from the local pointer, so the caller gets the matrix
    // that is actually attached.
    return matrix3d_of(node);
}

// The scale of an axis is the length of its column in the upper 3 by 3 part, found at indices
// axis, 4 + axis and 8 + axis. A length carries no sign, so this result is never negative.
static float column_length(const float *m, int32_t axis) {
    return sqrtf(m[axis] * m[axis] + m[4 + axis] * m[4 + axis] + m[8 + axis] * m[8 + axis]);
}

// Multiplies one column by the ratio of the wanted length to the present one, which keeps its
// direction. A column (3, 4, 0) has length 5, so a scale of 10 gives a factor of 2 and the column
// (6, 8, 0). Does nothing on a node without a 3D matrix.
void lumo_matrix3d_set_axis_scale(DisplayNode *node, int32_t axis, float scale) {
    As3Matrix3DObject *matrix = matrix3d_of(node);
    if (!matrix) return;
    float *m = matrix->m;
    float factor = scale / column_length(m, axis);
    if (factor != factor) {
        m[axis] = m[4 + axis] = m[8 + axis] = 0;
        m[5 * axis] = scale;
    } else {
        m[axis] *= factor;
        m[4 + axis] *= factor;
        m[8 + axis] *= factor;
    }
    // The matrix was changed directly, so the cached angles may no longer match it and are worked
    // out again on the next read.
    matrix->angles_valid = 0;
}

// Replaces one Euler angle (degrees), keeping translation and column scales.
static void set_axis_rotation(As3Matrix3DObject *matrix, int32_t axis, float degrees) {
    // The two angles that are not being set are reused below, so the cache has to be current
    // before one entry is replaced.
    if (!matrix->angles_valid) lumo_matrix3d_update_angles(matrix);
    float *m = matrix->m;
    float translation[3], rotation[3], scale[3];
    // The parts have to be taken out before lumo_matrix3d_from_euler overwrites the same array;
    // translation and scale are put back from these copies.
    lumo_matrix3d_decompose(m, translation, rotation, scale);
    matrix->angles[axis] = degrees;
    float radians[3];
    // The cache holds degrees while lumo_matrix3d_from_euler takes radians, so 90 becomes about
    // 1.5708.
    for (int32_t i = 0; i < 3; i++) radians[i] = matrix->angles[i] * (float)(k_pi / 180.0);
    lumo_matrix3d_from_euler(m, radians);
    // Each column is multiplied by its own scale, the same layout column_length measures, so that
    // scaleX, scaleY and scaleZ survive the new rotation.
    for (int32_t r = 0; r < 3; r++)
        for (int32_t c = 0; c < 3; c++) m[4 * r + c] *= scale[c];
    m[3] = translation[0];
    m[7] = translation[1];
    m[11] = translation[2];
    // Puts the bottom row back to 0, 0, 0, 1, which keeps the matrix affine. The angles are not
    // marked stale, because the array already holds the value just set and a getter should read
    // that rather than one derived again from the matrix.
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

As3Value lumo_display_set_rotation_axis(As3NativeCall *call, int32_t axis) {
    float degrees;
    // as3vm_parse_float_arg returns zero on failure, the opposite of as3vm_parse_args, which
    // returns nonzero. On failure AS3_NONE is returned and no result is stored.
    if (!as3vm_parse_float_arg(call, &degrees)) return AS3_NONE;
    DisplayNode *node = self_node(call);
    if (node) set_axis_rotation(lumo_display_ensure_matrix3d(call->vm, node), axis, degrees);
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// Scale, size and rotation of the 2D matrix (a, c, b, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty)

enum { A = 0, C = 1, B = 2, D = 3, TX = 4, TY = 5 };

// A matrix alone cannot tell a flip in x from a flip in y plus a half turn, so the choice is
// remembered in mirror_state. Until a setter decides otherwise, a negative determinant a d - b c
// is put down to the y axis: a = 1, d = -1 gives -1 and so a mirrored y.
static void work_out_mirror(DisplayNode *node) {
    if (node->mirror_state & LUMO_MIRROR_KNOWN) return;
    const float *m = node->matrix;
    node->mirror_state = m[A] * m[D] >= m[B] * m[C] ? LUMO_MIRROR_KNOWN : (LUMO_MIRROR_KNOWN | LUMO_MIRROR_Y);
}

// Zero counts as not mirrored, since only a value below zero sets the bit.
static void set_mirror_bit(DisplayNode *node, uint8_t bit, float scale) {
    if (scale < 0)
        node->mirror_state |= bit;
    else
        node->mirror_state &= (uint8_t)~bit;
}

// Rescales the x column (a, b) to length |s| and keeps the rotation and the y column. With the
// mirror bit set the column already points backwards, so the factor is negated: a = -2 with the
// bit set and s = 3 gives f = -1.5 and a = 3, after which the bit is cleared.
void lumo_matrix_set_scale_x(DisplayNode *node, float s) {
    if (lumo_node_removed(node)) return;
    lumo_node_mark_changed(node);
    // Must run before the matrix changes, because it judges the mirroring from the old
    // determinant.
    work_out_mirror(node);
    float *m = node->matrix;
    float length = sqrtf(m[A] * m[A] + m[B] * m[B]);
    // A zero or NaN length has no direction to keep, so the other branch lays the axis along x
    // again, which loses its former rotation.
    if (length != 0 && length == length) {
        float f = s / length;
        if (node->mirror_state & LUMO_MIRROR_X) f = -f;
        m[A] *= f;
        m[B] *= f;
    } else {
        m[A] = s;
        m[B] = 0;
    }
    // A collapsed axis keeps the sign it is given too, so that scaleX = -1 after 0 reads -1.
    set_mirror_bit(node, LUMO_MIRROR_X, s);
}

// The counterpart of lumo_matrix_set_scale_x for the y column (c, d): c = 0, d = 2 with s = -3 and
// no mirror bit gives f = -1.5 and d = -3, and the bit is set. The mirror state is again settled
// before the column is touched.
void lumo_matrix_set_scale_y(DisplayNode *node, float s) {
    if (lumo_node_removed(node)) return;
    lumo_node_mark_changed(node);
    float *m = node->matrix;
    float length = sqrtf(m[C] * m[C] + m[D] * m[D]);
    work_out_mirror(node);
    // A collapsed y axis is laid straight along y, since no former direction is left to scale.
    if (length == 0 || length != length) {
        m[C] = 0;
        m[D] = s;
    } else {
        float f = s / length;
        if (node->mirror_state & LUMO_MIRROR_Y) f = -f;
        m[C] *= f;
        m[D] *= f;
    }
    set_mirror_bit(node, LUMO_MIRROR_Y, s);
}

// Returns radians, unlike the script property, which is in degrees. A 3D matrix takes precedence
// and answers with its z angle.
float lumo_display_get_rotation(DisplayNode *node) {
    As3Matrix3DObject *matrix = matrix3d_of(node);
    if (matrix) {
        if (!matrix->angles_valid) lumo_matrix3d_update_angles(matrix);
        return matrix->angles[2] * (float)(k_pi / 180.0);
    }
    const float *m = node->matrix;
    // A mirrored x column points away from the rotated axis, so it is turned round before the
    // angle is taken. With a = -1 and b = 0 the plain formula would report a half turn, while
    // scaleX = -1 should leave rotation at 0.
    if (node->mirror_state & LUMO_MIRROR_X) return atan2f(-m[B], -m[A]);
    return atan2f(m[B], m[A]);
}

// NaN is the one value that differs from itself. Setters use this pair so that a NaN from script
// becomes 0 instead of spreading through the matrix.
static inline float nan_to_zero(float v) { return v != v ? 0.0f : v; }
static inline double nan_to_zero_d(double v) { return v != v ? 0.0 : v; }

// The size of the node's local bounds.
static void local_size(As3Vm *vm, DisplayNode *node, float *w, float *h) {
    float box[4];
    lumo_get_bounds(vm->player, box, node);
    *w = box[2] - box[0];
    *h = box[3] - box[1];
}

AS3_NATIVE(as3_DisplayObject_get_x) {
    DisplayNode *node = self_node(call);
    return answer_number(call, node ? (double)node->matrix[TX] : 0.0);
}

// A text field whose text is placed with a vertical offset reports y at the text.
static float y_offset(const DisplayNode *node) {
    const TextFieldState *t = node->kind == LUMO_KIND_EDIT_TEXT ? node->text_field : nullptr;
    // The offset is in the field's local units, so it is scaled by d. With an offset of 4 and d =
    // 2, a matrix ty of 10 is reported as y = 18, and setting y to 18 stores 10 again.
    return t && t->vertical_offset_on ? t->vertical_offset * node->matrix[D] : 0.0f;
}

AS3_NATIVE(as3_DisplayObject_get_y) {
    DisplayNode *node = self_node(call);
    return answer_number(call, node ? (double)(node->matrix[TY] + y_offset(node)) : 0.0);
}

AS3_NATIVE(as3_DisplayObject_set_x) {
    double v;
    if (as3vm_parse_args(call, "f", &v)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    float x = (float)nan_to_zero_d(v);
    lumo_node_mark_changed(node);
    node->matrix[TX] = x;
    // A node with a 3D matrix keeps its position in both matrices. The x getter reads the 2D one,
    // so both are written to stay in step.
    if (As3Matrix3DObject *m = matrix3d_of(node)) m->m[3] = x;
    // A right or centre auto-sized field keeps the edge or middle placed here across text changes.
    if (node->kind == LUMO_KIND_EDIT_TEXT && node->text_field) lumo_textfield_autosize_adjust_x(node->text_field);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_set_y) {
    double v;
    if (as3vm_parse_args(call, "f", &v)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    float y = (float)nan_to_zero_d(v);
    // Takes off the offset that the getter adds, so that y reads back as it was set.
    node->matrix[TY] = y - y_offset(node);
    lumo_node_mark_changed(node);
    if (As3Matrix3DObject *m = matrix3d_of(node)) m->m[7] = y;
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_get_z) {
    DisplayNode *node = self_node(call);
    As3Matrix3DObject *m = node ? matrix3d_of(node) : nullptr;
    // A flat node has no depth and reads 0; asking does not create a 3D matrix.
    return answer_number(call, m ? (double)m->m[11] : 0.0);
}

AS3_NATIVE(as3_DisplayObject_set_z) {
    double v;
    if (as3vm_parse_args(call, "f", &v)) return type_error(call);
    DisplayNode *node = self_node(call);
    // Even z = 0 gives the node a 3D matrix, which then stays with it and takes over the scale and
    // rotation getters.
    if (node) lumo_display_ensure_matrix3d(call->vm, node)->m[11] = (float)nan_to_zero_d(v);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_get_scaleX) {
    DisplayNode *node = self_node(call);
    if (!node) return answer_number(call, 1.0);
    if (As3Matrix3DObject *m = matrix3d_of(node)) return answer_number(call, (double)column_length(m->m, 0));
    const float *m = node->matrix;
    float s = sqrtf(m[A] * m[A] + m[B] * m[B]);
    // The length has no sign, so the sign comes from the mirror bit. No test for LUMO_MIRROR_KNOWN
    // is needed, because an undecided flip is put down to the y axis.
    if (node->mirror_state & LUMO_MIRROR_X) s = -s;
    return answer_number(call, (double)s);
}

AS3_NATIVE(as3_DisplayObject_get_scaleY) {
    DisplayNode *node = self_node(call);
    if (!node) return answer_number(call, 1.0);
    if (As3Matrix3DObject *m = matrix3d_of(node)) return answer_number(call, (double)column_length(m->m, 1));
    const float *m = node->matrix;
    float s = sqrtf(m[C] * m[C] + m[D] * m[D]);
    // While the mirror state is undecided the determinant is tested on the spot, by the same rule
    // as work_out_mirror, without storing the outcome. For a = 1, d = -1 this reads -1, and scaleX
    // reads 1.
    int32_t mirrored = (node->mirror_state & LUMO_MIRROR_KNOWN) ? (node->mirror_state & LUMO_MIRROR_Y) != 0
                                                                 : m[A] * m[D] < m[B] * m[C];
    return answer_number(call, (double)(mirrored ? -s : s));
}

AS3_NATIVE(as3_DisplayObject_get_scaleZ) {
    DisplayNode *node = self_node(call);
    As3Matrix3DObject *m = node ? matrix3d_of(node) : nullptr;
    // A node without a 3D matrix counts as unscaled in z.
    return answer_number(call, m ? (double)column_length(m->m, 2) : 1.0);
}

static As3Value set_scale(As3NativeCall *call, int32_t axis) {
    float s;
    if (!as3vm_parse_float_arg(call, &s)) return AS3_NONE;
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    // NaN becomes 0, so the axis collapses instead of filling the matrix with NaN.
    s = nan_to_zero(s);
    if (axis == 0)
        lumo_matrix_set_scale_x(node, s);
    else
        lumo_matrix_set_scale_y(node, s);
    // The getters read a 3D matrix when there is one, so it has to follow the 2D change. The
    // removed test matches the one inside the 2D setters and keeps the two matrices from drifting
    // apart.
    if (matrix3d_of(node) && !lumo_node_removed(node)) lumo_matrix3d_set_axis_scale(node, axis, s);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_set_scaleX) { return set_scale(call, 0); }
AS3_NATIVE(as3_DisplayObject_set_scaleY) { return set_scale(call, 1); }

AS3_NATIVE(as3_DisplayObject_set_scaleZ) {
    float s;
    if (!as3vm_parse_float_arg(call, &s)) return AS3_NONE;
    DisplayNode *node = self_node(call);
    if (!node) return answer_undefined(call);
    // Scaling in z has no 2D counterpart, so the 3D matrix must exist first;
    // lumo_matrix3d_set_axis_scale would otherwise return without doing anything.
    lumo_display_ensure_matrix3d(call->vm, node);
    lumo_matrix3d_set_axis_scale(node, 2, s);
    return answer_undefined(call);
}

// width and height are the size of the local bounds under the matrix: width |a| w + |c| h, height
// |b| w + |d| h. A setter scales the row of its output coordinate, so that the getter reads the value set.
AS3_NATIVE(as3_DisplayObject_get_width) {
    DisplayNode *node = self_node(call);
    if (!node) return answer_number(call, 0.0);
    float w, h;
    local_size(call->vm, node, &w, &h);
    const float *m = node->matrix;
    // Absolute values give the extent of the turned box. A box of 100 by 50 under a quarter turn
    // has a = 0 and c = -1, so the width is 0 * 100 + 1 * 50 = 50.
    return answer_number(call, (double)(fabsf(m[A]) * w + fabsf(m[C]) * h));
}

AS3_NATIVE(as3_DisplayObject_get_height) {
    DisplayNode *node = self_node(call);
    if (!node) return answer_number(call, 0.0);
    float w, h;
    local_size(call->vm, node, &w, &h);
    const float *m = node->matrix;
    return answer_number(call, (double)(fabsf(m[B]) * w + fabsf(m[D]) * h));
}

// Sets the size along one output axis: row (first, second) of the matrix, whose perpendicular is taken
// from the other row when the row is zero.
static void set_extent(float *m, int32_t first, int32_t second, float restore_first, float restore_second, float w,
                       float h, float value, float size_if_zero) {
    // A size of 0 or NaN collapses the whole row. The division below is not reached, and a later
    // nonzero size finds the row empty and rebuilds it.
    if (value != value || value == 0) {
        m[first] = m[second] = 0;
        return;
    }
    if (m[first] == 0 && m[second] == 0) {
        // The callers pass a vector at right angles to the other row: (d, -b) for the width, whose
        // product with (b, d) is zero. An object collapsed to width 0 while rotated therefore
        // comes back with its axes square to each other.
        m[first] = restore_first;
        m[second] = restore_second;
    }
    // The present extent, by the same formula as the getter. With w = 100, h = 50, a = 1 and c = 0
    // it is 100, so a value of 200 gives f = 2 and a = 2.
    float current = fabsf(m[first]) * w + fabsf(m[second]) * h;
    if (current != 0) {
        float f = value / current;
        m[first] *= f;
        m[second] *= f;
    } else {
        // Reached when the row yields no extent, for instance when both rows are zero or the
        // bounds are empty. The diagonal entry is then set from the size alone: value 200 over a
        // size of 100 gives 2. With a size of 0 it becomes 0, which avoids dividing by zero.
        m[first == A ? A : D] = size_if_zero != 0 ? value / size_if_zero : 0;
    }
}

AS3_NATIVE(as3_DisplayObject_set_width) {
    float value;
    if (!as3vm_parse_float_arg(call, &value)) return AS3_NONE;
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    lumo_node_mark_changed(node);
    float w, h;
    local_size(call->vm, node, &w, &h);
    float *m = node->matrix;
    // Row (a, c) produces the output x, so it is the one scaled for width. Height passes row (b,
    // d) with (-c, a) as its replacement.
    set_extent(m, A, C, m[D], -m[B], w, h, value, w);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_set_height) {
    float value;
    if (!as3vm_parse_float_arg(call, &value)) return AS3_NONE;
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    lumo_node_mark_changed(node);
    float w, h;
    local_size(call->vm, node, &w, &h);
    float *m = node->matrix;
    set_extent(m, B, D, -m[C], m[A], w, h, value, h);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_get_rotation) {
    DisplayNode *node = self_node(call);
    if (!node) return answer_number(call, 0.0);
    float degrees = lumo_display_get_rotation(node) * 57.2957763671875f;
    // Float rounding makes whole angles come out slightly off, so a result within 0.0001 of a
    // whole degree is snapped to it: 89.99998 reads as 90.
    float n = floorf(degrees + 0.5f);
    float r = fabsf(degrees - n) < 0.0001f ? n : degrees;
    // Brings the angle into the range above -180 up to and including 180, so -180 is reported as
    // 180.
    if (r <= -180.0f) r += 360.0f;
    else if (r > 180.0f) r -= 360.0f;
    return answer_number(call, (double)r);
}

AS3_NATIVE(as3_DisplayObject_set_rotation) {
    double v;
    if (as3vm_parse_args(call, "f", &v)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    v = nan_to_zero_d(v);
    lumo_node_mark_changed(node);
    // With a 3D matrix the rotation is its z angle, the same one lumo_display_get_rotation reads,
    // so the 2D turn below is skipped.
    if (As3Matrix3DObject *matrix = matrix3d_of(node)) {
        set_axis_rotation(matrix, 2, (float)v);
        return answer_undefined(call);
    }
    // Turns the matrix by the difference between the wanted and the present angle rather than
    // building a new one, so scale, skew and mirroring are kept. From the identity to 90 degrees
    // the difference is a quarter turn, giving a = 0, b = 1, c = -1, d = 0.
    float delta = (float)(v * k_pi / 180.0) - lumo_display_get_rotation(node);
    float cs = cosf(delta), sn = sinf(delta);
    float *m = node->matrix;
    // All four entries are copied first, because each new value needs the old a and b, or the old
    // c and d.
    float a = m[A], b = m[B], c = m[C], d = m[D];
    m[A] = a * cs - b * sn;
    m[B] = a * sn + b * cs;
    m[C] = c * cs - d * sn;
    m[D] = c * sn + d * cs;
    return answer_undefined(call);
}

static As3Value get_rotation_axis(As3NativeCall *call, int32_t axis) {
    DisplayNode *node = self_node(call);
    As3Matrix3DObject *matrix = node ? matrix3d_of(node) : nullptr;
    // Flat nodes answer 0 for each axis, rotationZ included, even when their 2D matrix is rotated.
    if (!matrix) return answer_number(call, 0.0);
    if (!matrix->angles_valid) lumo_matrix3d_update_angles(matrix);
    return answer_number(call, (double)matrix->angles[axis]);
}

AS3_NATIVE(as3_DisplayObject_get_rotationX) { return get_rotation_axis(call, 0); }
AS3_NATIVE(as3_DisplayObject_get_rotationY) { return get_rotation_axis(call, 1); }
AS3_NATIVE(as3_DisplayObject_get_rotationZ) { return get_rotation_axis(call, 2); }
AS3_NATIVE(as3_DisplayObject_set_rotationX) { return lumo_display_set_rotation_axis(call, 0); }
AS3_NATIVE(as3_DisplayObject_set_rotationY) { return lumo_display_set_rotation_axis(call, 1); }
AS3_NATIVE(as3_DisplayObject_set_rotationZ) { return lumo_display_set_rotation_axis(call, 2); }

// ---------------------------------------------------------------------------------------------------------
// Look: alpha, blend mode, visibility, cacheAsBitmap

AS3_NATIVE(as3_DisplayObject_get_alpha) {
    DisplayNode *node = self_node(call);
    const Cxform *x = node ? &node->cxform : nullptr;
    // The multiplier counts only when both flags are set; otherwise mult[3] may hold nothing
    // meaningful and the node is fully opaque.
    return answer_number(call, x && x->has_mult && x->has_alpha ? (double)x->mult[3] : 1.0);
}

AS3_NATIVE(as3_DisplayObject_set_alpha) {
    float value;
    if (!as3vm_parse_float_arg(call, &value)) return AS3_NONE;
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    lumo_node_mark_changed(node);
    Cxform *x = &node->cxform;
    // The parts of the colour transform that were switched off hold no usable values, so they are
    // filled in before their flags go on: colour multipliers become 1, and the alpha offset
    // becomes 0 if alpha was not in use. Otherwise setting alpha would also shift the colours or
    // add a stray offset.
    if (!x->has_mult) {
        if (x->has_add && !x->has_alpha) x->add[3] = 0;
        x->mult[0] = x->mult[1] = x->mult[2] = 1.0f;
        x->has_mult = 1;
        x->has_alpha = 1;
    } else if (!x->has_alpha) {
        if (x->has_add) x->add[3] = 0;
        x->has_alpha = 1;
    }
    // Stored without clamping, so script reads back values below 0 or above 1 as it set them,
    // within float precision.
    x->mult[3] = value;
    return answer_undefined(call);
}

// Blend codes by name: the well-known word code of each name, in code order 1 to 14.
static const uint8_t k_blend_words[15] = {0, 61, 74, 76, 78, 75, 69, 67, 79, 70, 73, 68, 71, 77, 72};

AS3_NATIVE(as3_DisplayObject_get_blendMode) {
    DisplayNode *node = self_node(call);
    uint32_t code = node ? node->blend_mode : 1;
    // The check guards the table lookup below, which has entries for codes 0 to 14. Code 0 is
    // reported under the same name as code 1.
    if (code > 14) return type_error(call);
    return answer(call, call->vm->well_known_strings[k_blend_words[code == 0 ? 1 : code]]);
}

AS3_NATIVE(as3_DisplayObject_set_blendMode) {
    uint32_t word = 0;
    if (as3vm_parse_args(call, "K", &word)) return type_error(call);
    int32_t code = -1;
    // The search begins at 1, so the filler entry at index 0 can never match. A word that is in
    // none of the other entries leaves code at -1 and raises a type error, even for an object
    // without a node.
    for (int32_t i = 1; i <= 14; i++)
        if (k_blend_words[i] == word) code = i;
    if (code < 0) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    lumo_node_mark_changed(node);
    node->blend_mode = (uint8_t)code;
    return answer_undefined(call);
}

// The flag byte is given by its offset in DisplayNode, so one helper serves several flag fields.
// The field must be a single byte wide. An object without a node reads false.
static As3Value get_node_flag(As3NativeCall *call, size_t offset, uint8_t bit) {
    DisplayNode *node = self_node(call);
    return answer_bool(call, node && (((const uint8_t *)node)[offset] & bit));
}

// A Boolean setter of one node flag; removed nodes are left alone.
static As3Value set_node_flag(As3NativeCall *call, size_t offset, uint8_t bit) {
    uint32_t on = 0;
    if (as3vm_parse_args(call, "b", &on)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    // Only the given bit changes; the other flags that share the byte are carried over.
    uint8_t *flags = (uint8_t *)node + offset;
    *flags = on ? (uint8_t)(*flags | bit) : (uint8_t)(*flags & ~bit);
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_get_visible) {
    return get_node_flag(call, offsetof(DisplayNode, flags_c), LUMO_NODE_C_VISIBLE);
}
AS3_NATIVE(as3_DisplayObject_set_visible) {
    return set_node_flag(call, offsetof(DisplayNode, flags_c), LUMO_NODE_C_VISIBLE);
}
AS3_NATIVE(as3_DisplayObject_get_cacheAsBitmap) {
    return get_node_flag(call, offsetof(DisplayNode, flags_d), LUMO_NODE_D_CACHE_AS_BITMAP);
}
AS3_NATIVE(as3_DisplayObject_set_cacheAsBitmap) {
    return set_node_flag(call, offsetof(DisplayNode, flags_d), LUMO_NODE_D_CACHE_AS_BITMAP);
}

// ---------------------------------------------------------------------------------------------------------
// Name, parent, root, stage, loaderInfo

// Generated names count over every player of the process and are never reused; players may run on
// several threads, so the counter is taken atomically.
static uint32_t instance_name_counter = 0;

AS3_NATIVE(as3_DisplayObject_get_name) {
    As3Vm *vm = call->vm;
    DisplayNode *node = self_node(call);
    Lumo *player = vm->player;
    // The stage has no name, and the root movie answers "root1" whatever its name field holds.
    // Both cases are settled before a name could be generated for them.
    if (!node || node == &player->stage_node) return answer(call, AS3_NULL);
    if (node == &player->root_node) return answer(call, lumo_new_string_utf8z(vm, "root1"));
    // A name is made on the first read, so the numbers follow the order in which names are asked
    // for, not the order of creation. It is then stored, and later reads give the same one.
    if (!node->name) {
        char text[24];
        // The buffer has room for the longest result: 8 letters, 10 digits and the terminator make
        // 19 bytes. Relaxed ordering is enough, since the number has to be distinct but orders no
        // other memory.
        int32_t n = snprintf(text, sizeof text, "instance%u",
                             __atomic_fetch_add(&instance_name_counter, 1u, __ATOMIC_RELAXED));
        lumo_char16 *name = (lumo_char16 *)lumo_alloc(player, player, (size_t)(n + 1) * 2, LUMO_MEM_DISPOBJ_NAME, LUMO_HERE);
        // Runs up to and including n, so the terminator is copied too; the string is later read
        // with length -1, that is, up to its zero unit.
        for (int32_t i = 0; i <= n; i++) name[i] = (lumo_char16)(uint8_t)text[i];
        node->name = name;
        // Marks the memory as the node's own, which lets the name setter free it when it is
        // replaced.
        node->ownership |= LUMO_NODE_OWNS_NAME;
    }
    return answer(call, lumo_new_string_utf16(vm, node->name, -1));
}

AS3_NATIVE(as3_DisplayObject_set_name) {
    As3Value text = 0;
    if (as3vm_parse_args(call, "s", &text)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    Lumo *player = call->vm->player;
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(text, &length);
    lumo_char16 *name = (lumo_char16 *)lumo_alloc(player, player, (size_t)(length + 1) * 2, LUMO_MEM_DISPOBJ_NAME, LUMO_HERE);
    if (length) memcpy(name, units, (size_t)length * 2);
    name[length] = 0;
    // A name without this flag is not the node's to free. The flag is set again below because the
    // new copy belongs to the node.
    if (node->ownership & LUMO_NODE_OWNS_NAME) lumo_free(player, (void *)node->name);
    node->name = name;
    node->ownership |= LUMO_NODE_OWNS_NAME;
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_get_parent) {
    DisplayNode *node = self_node(call);
    return answer(call, node && node->parent ? lumo_as3_object_of_node(call->vm, node->parent) : AS3_NULL);
}

// A node is on stage when the top of its parent chain is the stage node. A detached subtree ends
// at some other node, so stage and root answer null for it.
static int32_t on_stage(As3Vm *vm, DisplayNode *node) {
    return node && lumo_dispobj_top(node) == &vm->player->stage_node;
}

AS3_NATIVE(as3_DisplayObject_get_stage) {
    As3Vm *vm = call->vm;
    if (!on_stage(vm, self_node(call))) return answer(call, AS3_NULL);
    As3Value stage = as3vm_get_stage_object(vm);
    return answer(call, stage == AS3_NONE ? AS3_NULL : stage);
}

// The root movie object; while its constructor runs the machine has not recorded it yet, but the root
// node already holds it.
static As3Value root_movie_object(As3Vm *vm) {
    if (as3_is_trait_object(vm->root_movie)) return vm->root_movie;
    // The handle is checked as well as the value in it, because the root node may not be bound to
    // an object yet.
    const As3Value *handle = vm->player->root_node.script_handle;
    return handle && as3_is_trait_object(*handle) ? *handle : (As3Value)AS3_NULL;
}

AS3_NATIVE(as3_DisplayObject_get_root) {
    As3Vm *vm = call->vm;
    if (!on_stage(vm, self_node(call))) return answer(call, AS3_NULL);
    return answer(call, root_movie_object(vm));
}

AS3_NATIVE(as3_DisplayObject_get_loaderInfo) {
    As3Vm *vm = call->vm;
    As3Value root = root_movie_object(vm);
    // Only the root movie object has a loaderInfo. The null test comes first, so a missing root is
    // not compared with the receiver.
    if (root == AS3_NULL || call->argv[0] != root) return answer(call, AS3_NULL);
    // Created on first request and kept in the machine, so later reads give the same object.
    if (!as3_is_trait_object(vm->loader_info)) {
        As3Class *cls = vm->well_known.loader_info;
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, AS3_UNDEFINED);
        As3Value made = AS3_NONE;
        as3vm_construct(vm, &made, cls->class_object, slot, 0);
        // The root stack is restored before the exception test, so both ways out leave it
        // balanced. A failed construction is not cached, and the next read tries again.
        vm->root_top = slot;
        if (vm->pending_exception) return AS3_NONE;
        vm->loader_info = made;
    }
    return answer(call, vm->loader_info);
}

// ---------------------------------------------------------------------------------------------------------
// Coordinates, bounds and hit tests

static As3Value convert_point(As3NativeCall *call, int32_t to_global) {
    As3Vm *vm = call->vm;
    As3Value p = 0;
    if (as3vm_parse_args(call, "O", vm->well_known.point, &p)) return type_error(call);
    DisplayNode *node = self_node(call);
    // The input is copied into locals, and ox and oy start out as the same point. An object
    // without a node thus returns the coordinates unchanged, and the script's own Point is not
    // modified.
    float x = point_of(p)->x, y = point_of(p)->y, ox = x, oy = y;
    if (node) {
        float world[6];
        world_matrix(vm, node, world);
        if (to_global)
            lumo_transform_point(&ox, &oy, world, x, y);
        else
            lumo_untransform_point(&ox, &oy, world, x, y);
    }
    return answer(call, lumo_as3_new_point(vm, ox, oy));
}

AS3_NATIVE(as3_DisplayObject_localToGlobal) { return convert_point(call, 1); }
AS3_NATIVE(as3_DisplayObject_globalToLocal) { return convert_point(call, 0); }

AS3_NATIVE(as3_DisplayObject_getBounds) {
    As3Vm *vm = call->vm;
    As3Value target = 0;
    if (as3vm_parse_args(call, "O", vm->well_known.display_object, &target)) return type_error(call);
    DisplayNode *node = self_node(call);
    DisplayNode *space = lumo_as3_node_of(target);
    float box[4] = {0, 0, 0, 0};
    if (node) lumo_get_bounds(vm->player, box, node);
    // Both matrices start as identity, so without a target node the result stays in global
    // coordinates.
    float world[6] = {1, 0, 0, 1, 0, 0}, target_world[6] = {1, 0, 0, 1, 0, 0};
    if (node) world_matrix(vm, node, world);
    if (space) world_matrix(vm, space, target_world);
    // All four corners are needed, because under a rotation any of them can be the extreme one. A
    // box of 100 by 50 at the origin, turned by 90 degrees, spans x from -50 to 0 and y from 0 to
    // 100, which gives the rectangle (-50, 0, 50, 100).
    float corners[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int32_t i = 0; i < 4; i++) {
        float gx, gy, lx, ly;
        lumo_transform_point(&gx, &gy, world, corners[i][0], corners[i][1]);
        lumo_untransform_point(&lx, &ly, target_world, gx, gy);
        // The first corner seeds all four limits. Comparing with the initial zeros instead would
        // draw the origin into the box of an object that lies away from it.
        if (i == 0 || lx < x0) x0 = lx;
        if (i == 0 || lx > x1) x1 = lx;
        if (i == 0 || ly < y0) y0 = ly;
        if (i == 0 || ly > y1) y1 = ly;
    }
    return answer(call, lumo_as3_new_rectangle(vm, x0, y0, x1 - x0, y1 - y0));
}

AS3_NATIVE(as3_DisplayObject_getRect) { return as3_DisplayObject_getBounds(call); }

AS3_NATIVE(as3_DisplayObject_hitTestPoint) {
    As3Vm *vm = call->vm;
    float x = 0, y = 0;
    uint32_t shape = 0;
    if (as3vm_parse_args(call, "FF?b", &x, &y, &shape)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node) return answer_bool(call, 0);
    float world[6], lx, ly;
    world_matrix(vm, node, world);
    // The point is brought into the node's own space, so the box test below follows a rotated
    // object instead of the larger upright box around it.
    lumo_untransform_point(&lx, &ly, world, x, y);
    if (shape) {
        if (node == &vm->player->stage_node) return answer_bool(call, 0);
        // The shape test takes the local point, not the global one passed in by script.
        return answer_bool(call, lumo_hit_test_point(vm->player, nullptr, node, lx, ly));
    }
    float box[4];
    lumo_get_bounds(vm->player, box, node);
    // The edges count as inside here, unlike in hitTestObject.
    return answer_bool(call, lx >= box[0] && lx <= box[2] && ly >= box[1] && ly <= box[3]);
}

AS3_NATIVE(as3_DisplayObject_hitTestObject) {
    As3Vm *vm = call->vm;
    As3Value other = 0;
    if (as3vm_parse_args(call, "O", vm->well_known.display_object, &other)) return type_error(call);
    DisplayNode *a = self_node(call), *b = lumo_as3_node_of(other);
    if (!a || !b) return answer_bool(call, 0);
    float boxes[2][4], world[6];
    DisplayNode *nodes[2] = {a, b};
    for (int32_t i = 0; i < 2; i++) {
        lumo_get_bounds(vm->player, boxes[i], nodes[i]);
        world_matrix(vm, nodes[i], world);
        // Each box is transformed in place to global space, giving two boxes on the same axes. For
        // rotated objects these can overlap even where the drawn shapes do not.
        lumo_bbox_transform(boxes[i], boxes[i], world);
    }
    // Strict comparisons mean that boxes which merely touch do not hit: spans 0 to 10 and 10 to 20
    // fail on 10 < 10.
    return answer_bool(call, boxes[0][0] < boxes[1][2] && boxes[1][0] < boxes[0][2] && boxes[0][1] < boxes[1][3] &&
                                 boxes[1][1] < boxes[0][3]);
}

static As3Value mouse_coordinate(As3NativeCall *call, int32_t y) {
    As3Vm *vm = call->vm;
    DisplayNode *node = self_node(call);
    const float *mouse = vm->player->mouse_stage;
    // Without a node the stage position itself is the answer.
    float lx = mouse[0], ly = mouse[1];
    if (node) {
        float world[6];
        // The mouse is converted with a different matrix call from the one localToGlobal and the
        // hit tests use, so a change to world_matrix does not reach these two properties.
        lumo_get_world_matrix_3d_from_stage(vm->player, node, world);
        lumo_untransform_point(&lx, &ly, world, mouse[0], mouse[1]);
    }
    return answer_number(call, (double)(y ? ly : lx));
}

AS3_NATIVE(as3_DisplayObject_get_mouseX) { return mouse_coordinate(call, 0); }
AS3_NATIVE(as3_DisplayObject_get_mouseY) { return mouse_coordinate(call, 1); }

// ---------------------------------------------------------------------------------------------------------
// Transform, scale-9 grid, scroll rectangle, mask

As3Value lumo_as3_get_transform_object(As3Vm *vm, As3Value display_object) {
    // Slot 0 of the display object caches its Transform, and slot 0 of the Transform points back
    // at the display object. The back link is how the transform setter finds the node behind a
    // Transform.
    As3Value cached = as3vm_load_slot(vm, display_object, 0);
    if (as3_is_trait_object(cached)) return cached;
    As3Value *slot = vm->root_top;
    // The display object is rooted before the Transform is constructed, and both stay rooted while
    // the slots are stored, so an allocation in between cannot free either one.
    as3vm_root_push(vm, display_object);
    as3vm_root_push(vm, lumo_construct_instance(vm, vm->well_known.transform));
    as3vm_store_slot(vm, slot[1], 0, slot[0]);
    as3vm_store_slot(vm, slot[0], 0, slot[1]);
    As3Value t = slot[1];
    vm->root_top = slot;
    return t;
}

AS3_NATIVE(as3_DisplayObject_get_transform) {
    return answer(call, lumo_as3_get_transform_object(call->vm, call->argv[0]));
}

AS3_NATIVE(as3_DisplayObject_set_transform) {
    As3Vm *vm = call->vm;
    As3Value t = 0;
    if (as3vm_parse_args(call, "O", vm->well_known.transform, &t)) return type_error(call);
    DisplayNode *node = self_node(call);
    // A Transform with no node behind it yields null here, and the assignment then leaves the
    // matrix and colours as they are.
    DisplayNode *from = lumo_as3_node_of(as3vm_load_slot(vm, t, 0));
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    lumo_node_mark_changed(node);
    if (from) {
        // The values are copied, so later changes to the source object do not show on this one.
        memcpy(node->matrix, from->matrix, sizeof node->matrix);
        node->cxform = from->cxform;
    }
    return answer_undefined(call);
}

static As3Value set_box(As3NativeCall *call, int32_t grid) {
    As3Vm *vm = call->vm;
    As3Value r = AS3_NULL;
    if (as3vm_parse_args(call, "!O", vm->well_known.rectangle, &r)) return type_error(call);
    DisplayNode *node = self_node(call);
    if (!node || lumo_node_removed(node)) return answer_undefined(call);
    lumo_node_mark_changed(node);
    uint8_t bit = grid ? LUMO_NODE_A_SCALE9 : LUMO_NODE_A_SCROLL_RECT;
    if (r == AS3_NULL) {
        // Only the flag is cleared. The old numbers stay in the node, but the getters test the
        // flag first and answer null.
        node->flags_a &= (uint8_t)~bit;
        return answer_undefined(call);
    }
    node->flags_a |= bit;
    const As3RectangleObject *o = rect_of(r);
    if (grid) {
        // The grid is kept as edges, left, top, right and bottom, while the scroll rectangle below
        // keeps origin and size. An x of 10 with a width of 30 is stored as 10 and 40 here, and
        // the getter turns it back with 40 - 10.
        node->scale9_grid[0] = o->x;
        node->scale9_grid[1] = o->y;
        node->scale9_grid[2] = o->x + o->width;
        node->scale9_grid[3] = o->y + o->height;
    } else {
        node->scroll_rect[0] = o->x;
        node->scroll_rect[1] = o->y;
        node->scroll_rect[2] = o->width;
        node->scroll_rect[3] = o->height;
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_DisplayObject_get_scale9Grid) {
    DisplayNode *node = self_node(call);
    if (!node || !(node->flags_a & LUMO_NODE_A_SCALE9)) return answer(call, AS3_NULL);
    const float *g = node->scale9_grid;
    return answer(call, lumo_as3_new_rectangle(call->vm, g[0], g[1], g[2] - g[0], g[3] - g[1]));
}

AS3_NATIVE(as3_DisplayObject_set_scale9Grid) { return set_box(call, 1); }

AS3_NATIVE(as3_DisplayObject_get_scrollRect) {
    DisplayNode *node = self_node(call);
    if (!node || !(node->flags_a & LUMO_NODE_A_SCROLL_RECT)) return answer(call, AS3_NULL);
    const float *r = node->scroll_rect;
    return answer(call, lumo_as3_new_rectangle(call->vm, r[0], r[1], r[2], r[3]));
}

AS3_NATIVE(as3_DisplayObject_set_scrollRect) { return set_box(call, 0); }

AS3_NATIVE(as3_DisplayObject_get_mask) {
    DisplayNode *node = self_node(call);
    return answer(call, node && node->mask ? lumo_as3_object_of_node(call->vm, node->mask) : AS3_NULL);
}

AS3_NATIVE(as3_DisplayObject_set_mask) {
    As3Vm *vm = call->vm;
    As3Value value = AS3_NULL;
    if (as3vm_parse_args(call, "!O", vm->well_known.display_object, &value)) return type_error(call);
    DisplayNode *node = self_node(call);
    // Without a node there is nowhere to keep the link, so this is an error rather than a silent
    // return. The same holds for a mask object that has no node.
    if (!node) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    if (lumo_node_removed(node)) return answer_undefined(call);
    DisplayNode *mask = nullptr;
    if (value != AS3_NULL) {
        mask = lumo_as3_node_of(value);
        if (!mask) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    }
    // The links in both directions are already in place, so nothing needs redoing. This also
    // covers clearing a mask that is not set.
    if (mask == node->mask) return answer_undefined(call);
    Lumo *player = vm->player;
    if (mask) {
        // A node masks at most one node and is masked by at most one.
        if (mask->masked) mask->masked->mask = nullptr;
        // Taking over a mask clears its former owner first. If A is masked by M and B by N,
        // setting B's mask to M clears A's mask, makes B the owner of M, releases N and finally
        // points B at M. Leaving out a step would leave a node pointing at one that no longer
        // points back.
        mask->masked = node;
        lumo_display_root_link(player, mask);
    }
    if (node->mask) node->mask->masked = nullptr;
    node->mask = mask;
    lumo_display_root_link(player, node);
    return answer_undefined(call);
}

// ---------------------------------------------------------------------------------------------------------
// LumoFunctions: draw order

AS3_NATIVE(as3_LumoFunctions_setDepth) {
    As3Vm *vm = call->vm;
    As3Value object = 0;
    float depth = 0;
    if (as3vm_parse_args(call, "OF", vm->well_known.display_object, &object, &depth)) return type_error(call);
    DisplayNode *node = lumo_as3_node_of(object);
    if (!node) return answer_undefined(call);
    // A depth of 0 means no explicit draw order, and NaN is treated the same way because it could
    // not be sorted. Any other value sets the flag and asks the player for a new sort.
    if (depth != 0 && depth == depth) {
        node->flags_e |= LUMO_NODE_E_DRAW_DEPTH;
        node->draw_depth = depth;
        vm->player->depth_sort_needed = 1;
    } else {
        node->flags_e &= (uint8_t)~LUMO_NODE_E_DRAW_DEPTH;
        node->draw_depth = 0;
    }
    return answer_undefined(call);
}

AS3_NATIVE(as3_LumoFunctions_getDepth) {
    As3Vm *vm = call->vm;
    As3Value object = 0;
    if (as3vm_parse_args(call, "O", vm->well_known.display_object, &object)) return type_error(call);
    DisplayNode *node = lumo_as3_node_of(object);
    // Reads 0 both for a node whose depth was cleared and for an object without a node, so script
    // cannot tell the two apart.
    return answer_number(call, node ? (double)node->draw_depth : 0.0);
}
