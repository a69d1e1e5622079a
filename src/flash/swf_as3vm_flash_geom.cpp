// flash.geom natives of the flat classes: Point, Rectangle, Matrix, ColorTransform and Transform, the view
// of a display node's matrix, colour transform and bounds.
//
// Every value lives in a native payload of 32-bit words after the object head; numbers are stored as
// floats and widened to doubles when read. A native copies what it needs out of its operands before it
// allocates its result, since allocation may move every object it was handed.
#include "swf_as3vm_geom.h"

#include <math.h>

#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_player.h"
#include "swf_as3vm_flash_display.h"
#include "swf_as3vm_registry.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"

namespace {

// Stores the value in the call's result slot and also returns it, so a native can end with one
// return of answer(). Natives with nothing to report return *call->result as they found it.
As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

// Natives that detect a bad operand themselves return this directly. Helpers that must return a
// pointer or a flag drop the value, and their callers then answer AS3_NONE, which in those paths
// means an error has already been raised.
As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3Value number(As3NativeCall *call, double value) { return answer(call, lumo_make_number(call->vm, value)); }

// The comparison with 0 reduces the argument to index 0 or 1 of the table, so a non-zero value
// other than 1 still answers true.
As3Value boolean(As3NativeCall *call, int32_t value) { return answer(call, as3_boolean_values[value != 0]); }

// A float truncated toward zero, kept in 16 bits as ToInt32 keeps its 32: NaN and infinities give 0 and
// large values wrap instead of being undefined.
int16_t float_to_i16(float value) { return (int16_t)(uint16_t)as3vm_double_to_uint32((double)value); }

// The receiver's floats when it holds count of them, else null after raising TypeError.
float *self_floats(As3NativeCall *call, uint32_t count) {
    // The test is on payload size and not on class: a receiver passes when its class reserves at
    // least 4 * count bytes. That is what lets Point.clone also serve a Rectangle. The pointer
    // returned goes stale once an allocation moves the receiver, so natives fetch it again after
    // parsing arguments.
    if (!lumo_as3_payload(call->argv[0], 4 * count)) {
        type_error(call);
        return nullptr;
    }
    return lumo_as3_floats(call->argv[0]);
}

// The text of a toString: the pieces around count numbers (widened floats), joined as Strings.
As3Value numbers_text(As3NativeCall *call, const double *values, int32_t count, const char *const *pieces) {
    As3Vm *vm = call->vm;
    // The numbers reach the string builder through the root stack and not as arguments, pushed in
    // the order they appear in the text. Rooting each one at once also protects it while the next
    // is allocated.
    for (int32_t i = 0; i < count; i++) as3vm_root_push(vm, lumo_make_number(vm, values[i]));
    As3Value text;
    // There is one more piece than there are numbers: two numbers take "(x=", ", y=" and ")". Each
    // count needs its own call because the pieces are separate arguments. The default is the form
    // for eight numbers and reads nine pieces, so a new count needs a case of its own.
    switch (count) {
    case 2: text = as3vm_build_string_from_parts(vm, 3, pieces[0], pieces[1], pieces[2]); break;
    case 3: text = as3vm_build_string_from_parts(vm, 4, pieces[0], pieces[1], pieces[2], pieces[3]); break;
    case 4:
        text = as3vm_build_string_from_parts(vm, 5, pieces[0], pieces[1], pieces[2], pieces[3], pieces[4]);
        break;
    case 6:
        text = as3vm_build_string_from_parts(vm, 7, pieces[0], pieces[1], pieces[2], pieces[3], pieces[4],
                                             pieces[5], pieces[6]);
        break;
    default:
        text = as3vm_build_string_from_parts(vm, 9, pieces[0], pieces[1], pieces[2], pieces[3], pieces[4],
                                             pieces[5], pieces[6], pieces[7], pieces[8]);
        break;
    }
    return answer(call, text);
}

// The values may lie inside another object's payload, as when a matrix is cloned, so they are
// copied to the stack before the construction that could move that object. The buffer limits count
// to 8.
As3Value new_with_floats(As3Vm *vm, As3Class *cls, const float *values, uint32_t count) {
    float copy[8];
    memcpy(copy, values, 4 * count);
    As3Value object = lumo_construct_instance(vm, cls);
    memcpy(lumo_as3_floats(object), copy, 4 * count);
    return object;
}

// The two floats of a Point argument, an object of the class checked by the unpacker.
void point_of(As3Value point, float *x, float *y) {
    // Reads the payload without any allocation, so a caller may pass output pointers that lie in
    // another object's payload, as the size and topLeft setters do.
    const float *p = lumo_as3_floats(point);
    *x = p[0];
    *y = p[1];
}

}  // namespace

// Answers null for a value that is not a trait object, for a prototype object, and for an instance
// whose class is too small. For bytes = 8 the class must reserve at least AS3_PAYLOAD_OFFSET + 8.
// A larger class passes too, so callers that need an exact class have to test for it separately.
uint8_t *lumo_as3_payload(As3Value object, uint32_t bytes) {
    if (!as3_is_trait_object(object) || as3vm_is_prototype_object(object)) return nullptr;
    As3Traits *traits = as3_trait_object(object)->traits;
    if (!traits || !traits->owner || traits->owner->instance_size < AS3_PAYLOAD_OFFSET + bytes) return nullptr;
    return (uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET;
}

// The first payload word of a display object is the pointer to its node, and it may be null. The
// class test comes before the read because in other classes that word holds something else, such
// as the x of a Point.
DisplayNode *lumo_as3_display_node(As3Vm *vm, As3Value object) {
    if (!as3_is_trait_object(object) || !vm->well_known.display_object ||
        !as3vm_class_inherits(object, vm->well_known.display_object) || as3vm_is_prototype_object(object))
        return nullptr;
    return *(DisplayNode **)((uint8_t *)as3_to_object(object) + AS3_PAYLOAD_OFFSET);
}

// The six floats must already be in payload order a, c, b, d, tx, ty. They may point into a live
// object, since new_with_floats copies them before it allocates.
As3Value lumo_as3_new_matrix(As3Vm *vm, const float *m) { return new_with_floats(vm, vm->well_known.matrix, m, 6); }

// Takes the record by copy first, for the same reason as new_with_floats: the pointer could lead
// into an object that the construction moves. The flag bytes are carried along with the
// multipliers and offsets.
As3Value lumo_as3_new_color_transform(As3Vm *vm, const Cxform *cxform) {
    Cxform copy = *cxform;
    As3Value object = lumo_construct_instance(vm, vm->well_known.color_transform);
    *lumo_as3_cxform(object) = copy;
    return object;
}

// ---------------------------------------------------------------------------------------------------------
// Point

AS3_NATIVE(as3_Point_construct) {
    // The receiver is tested before the arguments are converted, and its floats are looked up
    // again afterwards, because conversion may allocate and move it. The other natives that change
    // their receiver follow the same order.
    if (!self_floats(call, 2)) return AS3_NONE;
    // Arguments after the "?" are optional, and a missing one leaves its variable alone, so these
    // zeros are the defaults. A lower-case f fills a double and an upper-case F a float, so the
    // variable types must match the format.
    double x = 0, y = 0;
    if (as3vm_parse_args(call, "?ff", &x, &y)) return type_error(call);
    float *p = lumo_as3_floats(call->argv[0]);
    p[0] = (float)x;
    p[1] = (float)y;
    return *call->result;
}

AS3_NATIVE(as3_Point_get_length) {
    const float *p = self_floats(call, 2);
    if (!p) return AS3_NONE;
    // Widening before squaring keeps large values finite: 1e30 squares to 1e60, which fits a
    // double but not a float.
    double x = p[0], y = p[1];
    return number(call, sqrt(x * x + y * y));
}

// Checked by hand: the first argument must be a Point, and further arguments are ignored.
AS3_NATIVE(as3_Point_add) {
    const float *p = self_floats(call, 2);
    if (!p) return AS3_NONE;
    // The count is tested first because argv[1] may only be read when an argument was given;
    // argv[0] is the receiver and is not counted.
    if (call->argc < 1 || !as3vm_class_inherits(call->argv[1], call->vm->well_known.point)) return type_error(call);
    float x, y;
    point_of(call->argv[1], &x, &y);
    return answer(call, lumo_as3_new_point(call->vm, p[0] + x, p[1] + y));
}

// Also Rectangle.topLeft: fields 0 and 1 of either class.
AS3_NATIVE(as3_Point_clone) {
    const float *p = self_floats(call, 2);
    if (!p) return AS3_NONE;
    return answer(call, lumo_as3_new_point(call->vm, p[0], p[1]));
}

// No receiver is examined, since both points come in as arguments.
AS3_NATIVE(as3_Point_distance) {
    As3Value a = 0, b = 0;
    As3Class *point = call->vm->well_known.point;
    if (as3vm_parse_args(call, "OO", point, &a, point, &b)) return type_error(call);
    float ax, ay, bx, by;
    point_of(a, &ax, &ay);
    point_of(b, &bx, &by);
    // Differences, squares and sum are all taken in float, and only the root is taken in double.
    // (0, 0) and (3, 4) give 25 and then 5, but a difference of 2e19 already makes the square
    // infinite, unlike in the length getter.
    float dx = ax - bx, dy = ay - by;
    float sum = dx * dx + dy * dy;
    return number(call, sqrt((double)sum));
}

AS3_NATIVE(as3_Point_equals) {
    const float *p = self_floats(call, 2);
    As3Value other = 0;
    if (!p) return AS3_NONE;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &other)) return type_error(call);
    // The pointer from the first check is replaced because parsing lies in between and may have
    // moved the receiver.
    p = lumo_as3_floats(call->argv[0]);
    float x, y;
    point_of(other, &x, &y);
    // This is plain float comparison: 0 equals -0, and a point with a NaN coordinate is not equal
    // even to itself.
    return boolean(call, p[0] == x && p[1] == y);
}

AS3_NATIVE(as3_Point_interpolate) {
    As3Value a = 0, b = 0;
    float f = 0;
    As3Class *point = call->vm->well_known.point;
    if (as3vm_parse_args(call, "OOF", point, &a, point, &b, &f)) return type_error(call);
    float ax, ay, bx, by;
    point_of(a, &ax, &ay);
    point_of(b, &bx, &by);
    // f weighs the first point: f = 1 gives a, up to rounding, and f = 0 gives b. With a.x = 10,
    // b.x = 0 and f = 0.25 the result is 2.5. f is not clamped, so values outside 0 to 1 extend
    // the line past its ends.
    return answer(call, lumo_as3_new_point(call->vm, (ax - bx) * f + bx, (ay - by) * f + by));
}

AS3_NATIVE(as3_Point_normalize) {
    if (!self_floats(call, 2)) return AS3_NONE;
    float thickness = 0;
    if (as3vm_parse_args(call, "F", &thickness)) return type_error(call);
    float *p = lumo_as3_floats(call->argv[0]);
    // A zero vector has no direction to keep. Without this exit the length would be 0 and the
    // scaling would turn both coordinates into NaN.
    if (p[0] == 0.0f && p[1] == 0.0f) return *call->result;
    float length = sqrtf(p[0] * p[0] + p[1] * p[1]);
    // (3, 4) with thickness 10 has length 5, so k is 2 and the point becomes (6, 8). A negative
    // thickness also reverses the direction.
    float k = thickness / length;
    p[0] *= k;
    p[1] *= k;
    return *call->result;
}

AS3_NATIVE(as3_Point_offset) {
    if (!self_floats(call, 2)) return AS3_NONE;
    float dx = 0, dy = 0;
    if (as3vm_parse_args(call, "FF", &dx, &dy)) return type_error(call);
    float *p = lumo_as3_floats(call->argv[0]);
    p[0] += dx;
    p[1] += dy;
    return *call->result;
}

AS3_NATIVE(as3_Point_polar) {
    float length = 0, angle = 0;
    if (as3vm_parse_args(call, "FF", &length, &angle)) return type_error(call);
    // The angle is in radians. The products are computed before the call allocates, so no operand
    // has to outlive the allocation.
    return answer(call, lumo_as3_new_point(call->vm, cosf(angle) * length, sinf(angle) * length));
}

AS3_NATIVE(as3_Point_subtract) {
    if (!self_floats(call, 2)) return AS3_NONE;
    As3Value other = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &other)) return type_error(call);
    const float *p = lumo_as3_floats(call->argv[0]);
    float x, y;
    point_of(other, &x, &y);
    return answer(call, lumo_as3_new_point(call->vm, p[0] - x, p[1] - y));
}

AS3_NATIVE(as3_Point_toString) {
    const float *p = self_floats(call, 2);
    if (!p) return AS3_NONE;
    static const char *const pieces[] = {"(x=", ", y=", ")"};
    // The coordinates are copied out here because numbers_text allocates a number for each of
    // them, after which p may no longer point at the receiver.
    double values[2] = {p[0], p[1]};
    return numbers_text(call, values, 2, pieces);
}

// ---------------------------------------------------------------------------------------------------------
// Rectangle: x, y, width, height; right and bottom are worked out in float whenever asked for.

namespace {

struct Rect {
    float x, y, w, h;
};

// Returns the four floats by value, so the result stays usable after later allocations, unlike a
// pointer into the payload.
Rect rect_of(As3Value object) {
    const float *f = lumo_as3_floats(object);
    return Rect{f[0], f[1], f[2], f[3]};
}

// Written as a negated test so that a NaN width or height counts as empty, as zero and negative
// sizes do. The form w <= 0 || h <= 0 would let NaN through.
int32_t rect_empty(const Rect &r) { return !(r.w > 0.0f && r.h > 0.0f); }

// The Rectangle argument of a one-argument member, or 0 after raising TypeError.
As3Value rect_argument(As3NativeCall *call) {
    // The receiver is checked here too, for four floats, so a caller needs only to test for 0 and
    // return AS3_NONE. The object returned must be read before anything allocates.
    As3Value other = 0;
    if (!self_floats(call, 4)) return 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.rectangle, &other)) {
        type_error(call);
        return 0;
    }
    return other;
}

// The Point argument of a one-argument member, or 0 after raising TypeError.
As3Value point_argument(As3NativeCall *call) {
    As3Value point = 0;
    // The receiver test asks for a Rectangle's four floats, so the Matrix natives that take a
    // Point make their own check for six.
    if (!self_floats(call, 4)) return 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &point)) {
        type_error(call);
        return 0;
    }
    return point;
}

As3Value new_rect(As3NativeCall *call, const Rect &r) {
    return answer(call, lumo_as3_new_rectangle(call->vm, r.x, r.y, r.w, r.h));
}

// Grows the rectangle on both sides around a fixed centre: x = 10 and w = 20 with dx = 3 become x
// = 7 and w = 26, still centred on 20. Negative amounts shrink it without a lower limit, so w = 4
// with dx = -3 ends at -2, which rect_empty treats as empty.
void inflate(float *f, float dx, float dy) {
    f[0] -= dx;
    f[1] -= dy;
    f[2] = dx * 2.0f + f[2];
    f[3] = dy * 2.0f + f[3];
}

// The float argument of a setter, or 0 after raising TypeError.
int32_t float_setter(As3NativeCall *call, float *value) {
    // as3vm_parse_float_arg answers non-zero on success, the reverse of as3vm_parse_args. On a 0
    // result *value may be unset, so callers must return at once.
    return self_floats(call, 4) && as3vm_parse_float_arg(call, value);
}

}  // namespace

AS3_NATIVE(as3_Rectangle_construct) {
    if (!self_floats(call, 4)) return AS3_NONE;
    // The arguments are gathered in a local array and stored only after all have been converted,
    // so a failed call leaves the rectangle as it was.
    float v[4] = {0, 0, 0, 0};
    if (as3vm_parse_args(call, "?FFFF", &v[0], &v[1], &v[2], &v[3])) return type_error(call);
    memcpy(lumo_as3_floats(call->argv[0]), v, sizeof v);
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_get_bottom) {
    const float *f = self_floats(call, 4);
    return f ? number(call, f[1] + f[3]) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_Rectangle_set_bottom) {
    float value;
    if (!float_setter(call, &value)) return AS3_NONE;
    float *f = lumo_as3_floats(call->argv[0]);
    // Only the height changes and the top edge stays: y = 10 with bottom set to 30 gives height
    // 20. A bottom above the top is accepted, so setting it to 4 gives height -6.
    f[3] = value - f[1];
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_get_right) {
    const float *f = self_floats(call, 4);
    return f ? number(call, f[0] + f[2]) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_Rectangle_set_right) {
    float value;
    if (!float_setter(call, &value)) return AS3_NONE;
    float *f = lumo_as3_floats(call->argv[0]);
    // The left edge stays and the width absorbs the change, going negative when the new right lies
    // left of x.
    f[2] = value - f[0];
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_get_bottomRight) {
    const float *f = self_floats(call, 4);
    return f ? answer(call, lumo_as3_new_point(call->vm, f[0] + f[2], f[1] + f[3])) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_Rectangle_set_bottomRight) {
    As3Value point = point_argument(call);
    if (!point) return AS3_NONE;
    float x, y;
    point_of(point, &x, &y);
    float *f = lumo_as3_floats(call->argv[0]);
    // Moves the far corner while x and y stay put, the same effect as setting right and bottom in
    // turn.
    f[2] = x - f[0];
    f[3] = y - f[1];
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_get_size) {
    const float *f = self_floats(call, 4);
    // The size travels as a Point, with the width in x and the height in y; the setter unpacks it
    // the same way.
    return f ? answer(call, lumo_as3_new_point(call->vm, f[2], f[3])) : (As3Value)AS3_NONE;
}

AS3_NATIVE(as3_Rectangle_set_size) {
    As3Value point = point_argument(call);
    if (!point) return AS3_NONE;
    float *f = lumo_as3_floats(call->argv[0]);
    point_of(point, &f[2], &f[3]);
    return *call->result;
}

// The whole rectangle moves: width and height stay.
AS3_NATIVE(as3_Rectangle_set_topLeft) {
    As3Value point = point_argument(call);
    if (!point) return AS3_NONE;
    float *f = lumo_as3_floats(call->argv[0]);
    point_of(point, &f[0], &f[1]);
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_clone) {
    if (!self_floats(call, 4)) return AS3_NONE;
    return new_rect(call, rect_of(call->argv[0]));
}

AS3_NATIVE(as3_Rectangle_contains) {
    if (!self_floats(call, 4)) return AS3_NONE;
    float px = 0, py = 0;
    if (as3vm_parse_args(call, "FF", &px, &py)) return type_error(call);
    Rect r = rect_of(call->argv[0]);
    // Near edges are inside and far edges outside: with x = 0 and width 10, a point at 0 is
    // contained and one at 10 is not. A rectangle with zero or negative width or height therefore
    // contains no point.
    return boolean(call, px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h);
}

AS3_NATIVE(as3_Rectangle_containsPoint) {
    As3Value point = point_argument(call);
    if (!point) return AS3_NONE;
    float px, py;
    point_of(point, &px, &py);
    Rect r = rect_of(call->argv[0]);
    // This is the same half-open rule as in contains; the two tests must be kept in step.
    return boolean(call, px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h);
}

// Far edges count as inside here, so an empty rectangle on the boundary is contained.
AS3_NATIVE(as3_Rectangle_containsRect) {
    As3Value other = rect_argument(call);
    if (!other) return AS3_NONE;
    // Both corners of the argument are tested against the closed range of the receiver. With a
    // receiver spanning 0 to 10, an argument at x = 10 with width 0 passes, although contains
    // would reject a point at 10. Testing both corners also covers an argument with a negative
    // size.
    Rect t = rect_of(call->argv[0]), r = rect_of(other);
    float right = t.x + t.w, bottom = t.y + t.h;
    float rr = r.x + r.w, rb = r.y + r.h;
    return boolean(call, r.x >= t.x && r.x <= right && r.y >= t.y && r.y <= bottom && rr >= t.x && rr <= right &&
                             rb >= t.y && rb <= bottom);
}

AS3_NATIVE(as3_Rectangle_equals) {
    As3Value other = rect_argument(call);
    if (!other) return AS3_NONE;
    Rect t = rect_of(call->argv[0]), r = rect_of(other);
    // The stored fields are compared, not the areas covered, so two empty rectangles of different
    // position or size are unequal.
    return boolean(call, t.x == r.x && t.y == r.y && t.w == r.w && t.h == r.h);
}

AS3_NATIVE(as3_Rectangle_inflate) {
    if (!self_floats(call, 4)) return AS3_NONE;
    float dx = 0, dy = 0;
    if (as3vm_parse_args(call, "FF", &dx, &dy)) return type_error(call);
    inflate(lumo_as3_floats(call->argv[0]), dx, dy);
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_inflatePoint) {
    As3Value point = point_argument(call);
    if (!point) return AS3_NONE;
    float dx, dy;
    point_of(point, &dx, &dy);
    inflate(lumo_as3_floats(call->argv[0]), dx, dy);
    return *call->result;
}

// Edges that only touch do not overlap.
AS3_NATIVE(as3_Rectangle_intersection) {
    As3Value other = rect_argument(call);
    if (!other) return AS3_NONE;
    Rect t = rect_of(call->argv[0]), r = rect_of(other);
    // Spans 0 to 10 and 6 to 14 give left 6, right 10 and width 4, while spans that meet at 10
    // fail the strict test. A zero-width rectangle strictly inside the other passes, and the
    // result then keeps its position with width 0.
    if (t.x < r.x + r.w && r.x < t.x + t.w && t.y < r.y + r.h && r.y < t.y + t.h) {
        float left = LUMO_MAX(t.x, r.x), top = LUMO_MAX(t.y, r.y);
        float right = LUMO_MIN(t.x + t.w, r.x + r.w), bottom = LUMO_MIN(t.y + t.h, r.y + r.h);
        return new_rect(call, Rect{left, top, right - left, bottom - top});
    }
    // Without overlap the position is cleared as well, so the result does not show where either
    // rectangle was.
    return new_rect(call, Rect{0, 0, 0, 0});
}

AS3_NATIVE(as3_Rectangle_intersects) {
    As3Value other = rect_argument(call);
    if (!other) return AS3_NONE;
    Rect t = rect_of(call->argv[0]), r = rect_of(other);
    // These are the same four strict comparisons as in intersection. A zero-width rectangle
    // strictly inside the other therefore counts as intersecting, although the intersection itself
    // is empty.
    return boolean(call, r.x + r.w > t.x && r.x < t.x + t.w && r.y + r.h > t.y && r.y < t.y + t.h);
}

AS3_NATIVE(as3_Rectangle_isEmpty) {
    if (!self_floats(call, 4)) return AS3_NONE;
    return boolean(call, rect_empty(rect_of(call->argv[0])));
}

AS3_NATIVE(as3_Rectangle_offset) {
    if (!self_floats(call, 4)) return AS3_NONE;
    float dx = 0, dy = 0;
    if (as3vm_parse_args(call, "FF", &dx, &dy)) return type_error(call);
    float *f = lumo_as3_floats(call->argv[0]);
    f[0] += dx;
    f[1] += dy;
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_offsetPoint) {
    As3Value point = point_argument(call);
    if (!point) return AS3_NONE;
    float dx, dy;
    point_of(point, &dx, &dy);
    float *f = lumo_as3_floats(call->argv[0]);
    f[0] += dx;
    f[1] += dy;
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_setEmpty) {
    float *f = self_floats(call, 4);
    if (!f) return AS3_NONE;
    // The position is reset together with the size, which is more than isEmpty needs to answer
    // true.
    f[0] = f[1] = f[2] = f[3] = 0.0f;
    return *call->result;
}

AS3_NATIVE(as3_Rectangle_toString) {
    const float *f = self_floats(call, 4);
    if (!f) return AS3_NONE;
    static const char *const pieces[] = {"(x=", ", y=", ", w=", ", h=", ")"};
    double values[4] = {f[0], f[1], f[2], f[3]};
    return numbers_text(call, values, 4, pieces);
}

// An empty side gives a copy of the other side, whatever that is.
AS3_NATIVE(as3_Rectangle_union) {
    As3Value other = rect_argument(call);
    if (!other) return AS3_NONE;
    Rect t = rect_of(call->argv[0]), r = rect_of(other);
    // Skipping an empty side keeps its position out of the result; otherwise a cleared rectangle
    // would pull every union towards (0, 0). When both are empty the argument is the one copied.
    if (rect_empty(t)) return new_rect(call, r);
    if (rect_empty(r)) return new_rect(call, t);
    // The result is the smallest rectangle around both, gaps included: spans 0 to 10 and 20 to 25
    // give 0 to 25.
    float left = LUMO_MIN(t.x, r.x), top = LUMO_MIN(t.y, r.y);
    float right = LUMO_MAX(t.x + t.w, r.x + r.w), bottom = LUMO_MAX(t.y + t.h, r.y + r.h);
    return new_rect(call, Rect{left, top, right - left, bottom - top});
}

// ---------------------------------------------------------------------------------------------------------
// Matrix: a, c, b, d, tx, ty in the payload, the order of a display node's matrix.

namespace {

// The payload keeps c at index 1 and b at index 2, while scripts name the values in the order a,
// b, c, d. Going through these names keeps the two orders from being mixed up.
enum { MA, MC, MB, MD, MTX, MTY };

// Box matrix: without a rotation no sine or cosine is taken, so b and c stay exactly 0.
void create_box(float *m, float sx, float sy, float rotation, float tx, float ty) {
    // The self-comparison is false for NaN, so a NaN rotation takes the unrotated branch and does
    // not spread into the matrix.
    if (rotation != 0.0f && rotation == rotation) {
        float sn = sinf(rotation), cs = cosf(rotation);
        // The rotation applies first and the scale after it, which is why b is scaled by sy and c
        // by sx. With a quarter turn, sx = 2 and sy = 3, the point (1, 0) lands at about (0, 3).
        m[MA] = cs * sx;
        m[MB] = sn * sy;
        m[MC] = -(sn * sx);
        m[MD] = cs * sy;
    } else {
        m[MA] = sx;
        m[MB] = 0.0f;
        m[MC] = 0.0f;
        m[MD] = sy;
    }
    m[MTX] = tx;
    m[MTY] = ty;
}

// Fills v with scale x, scale y, rotation, tx and ty, so v must have room for five floats. The
// first two are required and the other three default to 0. On a 0 result the error has been raised
// and v must not be used.
int32_t box_arguments(As3NativeCall *call, float *v) {
    v[2] = v[3] = v[4] = 0.0f;
    if (!self_floats(call, 6)) return 0;
    if (as3vm_parse_args(call, "FF?FFF", &v[0], &v[1], &v[2], &v[3], &v[4])) {
        type_error(call);
        return 0;
    }
    return 1;
}

// A singular or overflowing matrix: the determinant decides between a collapse to NaN, reciprocals of a
// diagonal, and the identity.
void invert_singular(float *m) {
    float a = m[MA], b = m[MB], c = m[MC], d = m[MD];
    // The products are taken in float, so a = d = 1e20 already gives infinity, and infinity minus
    // infinity gives NaN. Both cases go to the first branch.
    double det = fabs((double)(a * d - c * b));
    if (det == HUGE_VAL || det != det) {
        m[MA] = m[MB] = m[MC] = m[MD] = 0.0f;
        m[MTX] = m[MTY] = NAN;
    } else if (b == 0.0f && c == 0.0f && a == 0.0f && d == 0.0f) {
        // With all four entries 0, an offset of 5 becomes minus infinity and an offset of 0
        // becomes NaN, since 0 times infinity has no value. b and c are already 0 and stay so.
        m[MA] = m[MD] = INFINITY;
        m[MTX] = -(INFINITY * m[MTX]);
        m[MTY] = -(INFINITY * m[MTY]);
    } else if (b == 0.0f && c == 0.0f && (a == 0.0f) != (d == 0.0f)) {
        // Exactly one diagonal entry is 0 here, and its reciprocal is infinite. With a = 2, d = 0
        // and tx = 4, a becomes 0.5, d infinite and tx -2. The diagonal must be replaced first
        // because the offsets are multiplied by the new entries.
        m[MA] = 1.0f / a;
        m[MD] = 1.0f / d;
        m[MTX] = -(m[MA] * m[MTX]);
        m[MTY] = -(m[MD] * m[MTY]);
    } else {
        // This is the fallback for the remaining matrices, such as a = 1, b = 2, c = 2, d = 4 with
        // determinant 0. The offsets are dropped too.
        m[MA] = m[MD] = 1.0f;
        m[MB] = m[MC] = m[MTX] = m[MTY] = 0.0f;
    }
}

}  // namespace

AS3_NATIVE(as3_Matrix_construct) {
    if (!self_floats(call, 6)) return AS3_NONE;
    // The defaults form the identity, so a Matrix constructed without arguments leaves points
    // where they are.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    if (as3vm_parse_args(call, "?FFFFFF", &a, &b, &c, &d, &tx, &ty)) return type_error(call);
    float *m = lumo_as3_floats(call->argv[0]);
    // Stored entry by entry because the argument order a, b, c, d differs from the payload order;
    // a block copy would swap b and c.
    m[MA] = a;
    m[MC] = c;
    m[MB] = b;
    m[MD] = d;
    m[MTX] = tx;
    m[MTY] = ty;
    return *call->result;
}

AS3_NATIVE(as3_Matrix_clone) {
    const float *m = self_floats(call, 6);
    return m ? answer(call, lumo_as3_new_matrix(call->vm, m)) : (As3Value)AS3_NONE;
}

// this becomes m x this: a point is mapped by this first, then by m.
AS3_NATIVE(as3_Matrix_concat) {
    if (!self_floats(call, 6)) return AS3_NONE;
    As3Value other = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.matrix, &other)) return type_error(call);
    float *m = lumo_as3_floats(call->argv[0]);
    // The receiver is both the destination and the right-hand operand, so lumo_matrix_concat has
    // to accept an output that overlaps its inputs. When a matrix is concatenated with itself, all
    // three pointers are equal.
    lumo_matrix_concat(m, lumo_as3_floats(other), m);
    return *call->result;
}

AS3_NATIVE(as3_Matrix_createBox) {
    float v[5];
    if (!box_arguments(call, v)) return AS3_NONE;
    // All six entries are overwritten, so nothing of the earlier matrix remains.
    create_box(lumo_as3_floats(call->argv[0]), v[0], v[1], v[2], v[3], v[4]);
    return *call->result;
}

// The box of a gradient: the gradient square is 1638.4 pixels wide, centred on the box.
AS3_NATIVE(as3_Matrix_createGradientBox) {
    float v[5];
    if (!box_arguments(call, v)) return AS3_NONE;
    // The factor is 1 / 1638.4. A width of 200 with tx = 10 gives scale 0.1220703125, which maps
    // the gradient square to 200 pixels, and an offset of 100 + 10 = 110, the middle of the box.
    create_box(lumo_as3_floats(call->argv[0]), v[0] * 0.0006103515625f, v[1] * 0.0006103515625f, v[2],
               v[0] * 0.5f + v[3], v[1] * 0.5f + v[4]);
    return *call->result;
}

AS3_NATIVE(as3_Matrix_deltaTransformPoint) {
    if (!self_floats(call, 6)) return AS3_NONE;
    As3Value point = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &point)) return type_error(call);
    const float *m = lumo_as3_floats(call->argv[0]);
    float x, y;
    point_of(point, &x, &y);
    // tx and ty are left out, so this maps a difference between points and not a position: with a
    // = 2, d = 3 and b = c = 0, (1, 1) gives (2, 3) whatever the translation.
    return answer(call, lumo_as3_new_point(call->vm, m[MA] * x + m[MC] * y, m[MB] * x + m[MD] * y));
}

AS3_NATIVE(as3_Matrix_identity) {
    float *m = self_floats(call, 6);
    if (!m) return AS3_NONE;
    m[MA] = m[MD] = 1.0f;
    m[MB] = m[MC] = m[MTX] = m[MTY] = 0.0f;
    return *call->result;
}

AS3_NATIVE(as3_Matrix_invert) {
    float *m = self_floats(call, 6);
    if (!m) return AS3_NONE;
    float inverse[6];
    // The inverse is built in a separate array and copied only on success, so invert_singular
    // still finds the original entries when it has to choose a substitute.
    if (lumo_invert_matrix(inverse, m)) memcpy(m, inverse, sizeof inverse);
    else invert_singular(m);
    return *call->result;
}

AS3_NATIVE(as3_Matrix_rotate) {
    if (!self_floats(call, 6)) return AS3_NONE;
    float angle = 0;
    if (as3vm_parse_args(call, "F", &angle)) return type_error(call);
    float *m = lumo_as3_floats(call->argv[0]);
    float sn = sinf(angle), cs = cosf(angle);
    // All six old values are saved because each new entry combines two of them. The rotation
    // applies after the existing mapping and therefore turns the translation as well: (10, 0) with
    // a quarter turn becomes about (0, 10).
    float a = m[MA], b = m[MB], c = m[MC], d = m[MD], tx = m[MTX], ty = m[MTY];
    m[MA] = a * cs - b * sn;
    m[MB] = b * cs + a * sn;
    m[MC] = c * cs - d * sn;
    m[MD] = d * cs + c * sn;
    m[MTX] = tx * cs - ty * sn;
    m[MTY] = ty * cs + tx * sn;
    return *call->result;
}

AS3_NATIVE(as3_Matrix_scale) {
    if (!self_floats(call, 6)) return AS3_NONE;
    float sx = 0, sy = 0;
    if (as3vm_parse_args(call, "FF", &sx, &sy)) return type_error(call);
    float *m = lumo_as3_floats(call->argv[0]);
    // a, c and tx feed the x result, and b, d and ty the y result. The scale thus applies after
    // the existing mapping and includes the translation: tx = 10 with sx = 2 becomes 20.
    m[MA] *= sx;
    m[MC] *= sx;
    m[MTX] *= sx;
    m[MB] *= sy;
    m[MD] *= sy;
    m[MTY] *= sy;
    return *call->result;
}

AS3_NATIVE(as3_Matrix_toString) {
    const float *m = self_floats(call, 6);
    if (!m) return AS3_NONE;
    static const char *const pieces[] = {"(a=", ", b=", ", c=", ", d=", ", tx=", ", ty=", ")"};
    // Listed in script order to match the pieces, not in payload order.
    double values[6] = {m[MA], m[MB], m[MC], m[MD], m[MTX], m[MTY]};
    return numbers_text(call, values, 6, pieces);
}

AS3_NATIVE(as3_Matrix_transformPoint) {
    if (!self_floats(call, 6)) return AS3_NONE;
    As3Value point = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.point, &point)) return type_error(call);
    float x, y;
    point_of(point, &x, &y);
    // x and y carry the input in and receive the result. Unlike deltaTransformPoint, this includes
    // the translation.
    lumo_transform_point(&x, &y, lumo_as3_floats(call->argv[0]), x, y);
    return answer(call, lumo_as3_new_point(call->vm, x, y));
}

AS3_NATIVE(as3_Matrix_translate) {
    if (!self_floats(call, 6)) return AS3_NONE;
    float dx = 0, dy = 0;
    if (as3vm_parse_args(call, "FF", &dx, &dy)) return type_error(call);
    float *m = lumo_as3_floats(call->argv[0]);
    // The shift is applied after the existing mapping, so a matrix that scales by 2 still moves by
    // dx and not by 2 * dx.
    m[MTX] += dx;
    m[MTY] += dy;
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// ColorTransform: a Cxform record. Its three flag bytes matter only on a display node; they are left as
// they are here and worked out when the transform is assigned to one.

namespace {

enum { CXFORM_BYTES = sizeof(Cxform) };

// The counterpart of self_floats for the whole record, flag bytes included. The pointer has the
// same short life, so setters only test it here and fetch it again after parsing.
Cxform *self_cxform(As3NativeCall *call) {
    if (!lumo_as3_payload(call->argv[0], CXFORM_BYTES)) {
        type_error(call);
        return nullptr;
    }
    return lumo_as3_cxform(call->argv[0]);
}

As3Value get_offset(As3NativeCall *call, int32_t channel) {
    const Cxform *cx = self_cxform(call);
    return cx ? answer(call, as3_from_small_int(cx->add[channel])) : (As3Value)AS3_NONE;
}

As3Value set_offset(As3NativeCall *call, int32_t channel) {
    uint16_t value;
    if (!self_cxform(call) || !as3vm_parse_u16_arg(call, &value)) return AS3_NONE;
    // The 16 bits are kept and read back as signed: the pattern 65526 is stored as -10, and 40000
    // as -25536.
    lumo_as3_cxform(call->argv[0])->add[channel] = (int16_t)value;
    return *call->result;
}

// The record as a node's colour transform reads: parts whose flag is clear are the identity's.
void normalise(Cxform *cx) {
    if (!cx->has_alpha) {
        cx->mult[3] = 1.0f;
        cx->add[3] = 0;
    }
    if (!cx->has_mult) cx->mult[0] = cx->mult[1] = cx->mult[2] = 1.0f;
    if (!cx->has_add) cx->add[0] = cx->add[1] = cx->add[2] = 0;
}

}  // namespace

AS3_NATIVE(as3_ColorTransform_construct) {
    if (!self_cxform(call)) return AS3_NONE;
    // The first four entries are the multipliers and the last four the offsets, each group in the
    // order red, green, blue, alpha. The defaults leave a colour unchanged.
    float v[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    if (as3vm_parse_args(call, "?FFFFFFFF", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]))
        return type_error(call);
    Cxform *cx = lumo_as3_cxform(call->argv[0]);
    for (int32_t i = 0; i < 4; i++) {
        cx->mult[i] = v[i];
        // Offsets lose their fraction and wrap at 16 bits: 300.7 becomes 300, -1.5 becomes -1 and
        // 70000 becomes 4464.
        cx->add[i] = float_to_i16(v[4 + i]);
    }
    return *call->result;
}

// These accessors differ only in the channel index: 0 red, 1 green, 2 blue, 3 alpha, the same
// index that mult uses.
AS3_NATIVE(as3_ColorTransform_get_redOffset) { return get_offset(call, 0); }
AS3_NATIVE(as3_ColorTransform_set_redOffset) { return set_offset(call, 0); }
AS3_NATIVE(as3_ColorTransform_get_greenOffset) { return get_offset(call, 1); }
AS3_NATIVE(as3_ColorTransform_set_greenOffset) { return set_offset(call, 1); }
AS3_NATIVE(as3_ColorTransform_get_blueOffset) { return get_offset(call, 2); }
AS3_NATIVE(as3_ColorTransform_set_blueOffset) { return set_offset(call, 2); }
AS3_NATIVE(as3_ColorTransform_get_alphaOffset) { return get_offset(call, 3); }
AS3_NATIVE(as3_ColorTransform_set_alphaOffset) { return set_offset(call, 3); }

AS3_NATIVE(as3_ColorTransform_get_color) {
    const Cxform *cx = self_cxform(call);
    if (!cx) return AS3_NONE;
    // The offsets are summed by place value and not masked to a byte. (255, 128, 0) gives
    // 0xFF8000, while (1, -1, 0) gives 65280, the negative green borrowing from red.
    return answer(call, lumo_make_int(call->vm, cx->add[0] * 65536 + cx->add[1] * 256 + cx->add[2]));
}

AS3_NATIVE(as3_ColorTransform_set_color) {
    if (!self_cxform(call)) return AS3_NONE;
    uint32_t color = 0;
    if (as3vm_parse_args(call, "u", &color)) return type_error(call);
    Cxform *cx = lumo_as3_cxform(call->argv[0]);
    // With the multipliers at 0 the source colour no longer counts and the offsets alone set the
    // result: 0xFF8000 stores 255, 128 and 0. The alpha channel is not touched, and bits above the
    // low 24 are ignored.
    cx->mult[0] = cx->mult[1] = cx->mult[2] = 0.0f;
    cx->add[0] = (int16_t)((color >> 16) & 0xFF);
    cx->add[1] = (int16_t)((color >> 8) & 0xFF);
    cx->add[2] = (int16_t)(color & 0xFF);
    return *call->result;
}

// The result maps a colour through second first, then through the old transform.
AS3_NATIVE(as3_ColorTransform_concat) {
    if (!self_cxform(call)) return AS3_NONE;
    As3Value other = 0;
    if (as3vm_parse_args(call, "O", call->vm->well_known.color_transform, &other)) return type_error(call);
    Cxform *cx = lumo_as3_cxform(call->argv[0]);
    const Cxform *second = lumo_as3_cxform(other);
    for (int32_t i = 0; i < 4; i++) {
        // The offset must be computed before the multiplier, because it needs the old one. With
        // mult 0.5 and add 10, a second transform of mult 0.5 and add 20 gives add 20 * 0.5 + 10 =
        // 20 and mult 0.25. Each line reads both records before it writes, so concatenating a
        // transform with itself also follows this formula.
        cx->add[i] = float_to_i16((float)second->add[i] * cx->mult[i] + (float)cx->add[i]);
        cx->mult[i] = second->mult[i] * cx->mult[i];
    }
    return *call->result;
}

AS3_NATIVE(as3_ColorTransform_toString) {
    const Cxform *cx = self_cxform(call);
    if (!cx) return AS3_NONE;
    static const char *const pieces[] = {"(redMultiplier=", ", greenMultiplier=", ", blueMultiplier=",
                                         ", alphaMultiplier=", ", redOffset=", ", greenOffset=",
                                         ", blueOffset=", ", alphaOffset=", ")"};
    double values[8];
    for (int32_t i = 0; i < 4; i++) {
        values[i] = cx->mult[i];
        values[4 + i] = cx->add[i];
    }
    return numbers_text(call, values, 8, pieces);
}

// ---------------------------------------------------------------------------------------------------------
// Transform: a view on its display object's node, reached through its one hidden slot. A display object
// made without a node (new DisplayObject and its kin) has none to view: getters answer null and setters
// do nothing.

namespace {

// The owning display object of a Transform receiver, or 0 after raising TypeError for another receiver.
As3Value transform_owner(As3NativeCall *call) {
    As3Value self = call->argv[0];
    // The receiver is tested by class and not by payload size, since what is needed from it is its
    // slot and not its floats.
    if (!as3_is_trait_object(self) || !as3vm_class_inherits(self, call->vm->well_known.transform) ||
        as3vm_is_prototype_object(self)) {
        type_error(call);
        return 0;
    }
    return as3vm_load_slot(call->vm, self, 0);
}

// The node behind a Transform receiver; null (with *failed set after a TypeError) when there is none.
DisplayNode *transform_node(As3NativeCall *call, int32_t *failed) {
    As3Value owner = transform_owner(call);
    *failed = owner == 0;
    // A null result has two meanings: with *failed set an error is pending, and with it clear the
    // display object simply has no node. Getters need the difference to choose their answer.
    return owner ? lumo_as3_display_node(call->vm, owner) : nullptr;
}

// After an error nothing is stored in the result; otherwise null becomes the answer.
As3Value null_answer(As3NativeCall *call, int32_t failed) { return failed ? (As3Value)AS3_NONE : answer(call, AS3_NULL); }

// The object argument of a Transform setter and the node it changes; null node when nothing is to be done.
DisplayNode *transform_setter(As3NativeCall *call, As3Class *cls, As3Value *argument) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (failed) return nullptr;
    // The argument is checked even when the node is null, so a value of the wrong class raises
    // TypeError on a display object without a node too.
    if (as3vm_parse_args(call, "O", cls, argument)) {
        type_error(call);
        return nullptr;
    }
    return node;
}

}  // namespace

AS3_NATIVE(as3_Transform_get_matrix) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (!node) return null_answer(call, failed);
    // The script receives a separate copy. Changing it does not affect the node until it is
    // assigned back through the setter.
    return answer(call, lumo_as3_new_matrix(call->vm, node->matrix));
}

// A script matrix replaces what the timeline placed, and the mirroring is worked out again.
AS3_NATIVE(as3_Transform_set_matrix) {
    As3Value matrix = 0;
    DisplayNode *node = transform_setter(call, call->vm->well_known.matrix, &matrix);
    // Null covers both a raised error and a missing node, and either way there is nothing left to
    // do.
    if (!node) return *call->result;
    memcpy(node->matrix, lumo_as3_floats(matrix), sizeof node->matrix);
    node->flags_b |= LUMO_NODE_B_SCRIPT_CHANGED;
    node->mirror_state = 0;
    return *call->result;
}

AS3_NATIVE(as3_Transform_get_colorTransform) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (!node) return null_answer(call, failed);
    // The normalising works on a local copy, so reading the property does not alter the node's
    // record.
    Cxform cx = node->cxform;
    normalise(&cx);
    return answer(call, lumo_as3_new_color_transform(call->vm, &cx));
}

// The argument's flag bytes are worked out (and kept in the argument), then the whole record is copied.
AS3_NATIVE(as3_Transform_set_colorTransform) {
    As3Value argument = 0;
    DisplayNode *node = transform_setter(call, call->vm->well_known.color_transform, &argument);
    if (!node) return *call->result;
    Cxform *cx = lumo_as3_cxform(argument);
    // Alpha counts here as well as in has_alpha. An alpha multiplier of 0.5 alone sets has_mult
    // and has_alpha but not has_add; without the alpha term has_mult would stay clear, and the
    // ancestor loop of the concatenated getter would skip that fade.
    cx->has_mult = cx->mult[0] != 1.0f || cx->mult[1] != 1.0f || cx->mult[2] != 1.0f || cx->mult[3] != 1.0f;
    cx->has_add = cx->add[0] != 0 || cx->add[1] != 0 || cx->add[2] != 0 || cx->add[3] != 0;
    cx->has_alpha = cx->mult[3] != 1.0f || cx->add[3] != 0;
    node->cxform = *cx;
    node->flags_b |= LUMO_NODE_B_SCRIPT_CHANGED;
    return *call->result;
}

AS3_NATIVE(as3_Transform_get_matrix3D) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (!node) return null_answer(call, failed);
    return answer(call, lumo_display_matrix3d(node));
}

// A matrix belongs to one display object at most; giving it again to its own does nothing.
AS3_NATIVE(as3_Transform_set_matrix3D) {
    As3Value matrix = 0;
    DisplayNode *node = transform_setter(call, call->vm->well_known.matrix3d, &matrix);
    if (!node) return *call->result;
    As3Value owner = as3vm_load_slot(call->vm, call->argv[0], 0);
    // Slot 0 of the matrix names the display object that holds it; undefined or 0 means it is
    // free.
    As3Value current = as3vm_load_slot(call->vm, matrix, 0);
    // This must come before the ownership test, which would otherwise reject a matrix that is
    // merely assigned again to its own display object.
    if (current == owner) return *call->result;
    if (current != AS3_UNDEFINED && current != 0) return as3vm_throw_error(call->vm, AS3_ARGUMENT_ERROR);
    lumo_display_attach_matrix3d(call->vm, node, owner, matrix);
    return *call->result;
}

AS3_NATIVE(as3_Transform_get_perspectiveProjection) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    // A node without its own projection also answers null; failed is 0 in that case, so no error
    // is implied.
    if (!node || !(node->flags_f & LUMO_NODE_F_PERSPECTIVE)) return null_answer(call, failed);
    As3Vm *vm = call->vm;
    As3Value projection = lumo_construct_instance(vm, vm->well_known.perspective_projection);
    // The new object is rooted while the slot is read, and the popped value is its current address
    // should it have moved. The owner is fetched only after the construction, so that allocation
    // cannot leave it stale.
    as3vm_root_push(vm, projection);
    As3Value owner = as3vm_load_slot(vm, call->argv[0], 0);
    projection = as3vm_root_pop(vm);
    // The projection receives its owner and not a copy of the values. The filled slot is what
    // makes the setter below read from that display object's node.
    as3vm_store_slot(vm, projection, 0, owner);
    return answer(call, projection);
}

// An owned projection hands over its display object's values, a free one its own.
AS3_NATIVE(as3_Transform_set_perspectiveProjection) {
    As3Value projection = 0;
    DisplayNode *node = transform_setter(call, call->vm->well_known.perspective_projection, &projection);
    if (!node) return *call->result;
    As3Value from = as3vm_load_slot(call->vm, projection, 0);
    // A free projection, or one whose owner has no node, leaves source null, and the values then
    // come from the projection's own payload.
    DisplayNode *source = from != AS3_UNDEFINED && from != 0 ? lumo_as3_display_node(call->vm, from) : nullptr;
    Lumo *player = call->vm->player;
    const float *values = source ? lumo_node_projection(player, source) : lumo_as3_floats(projection);
    // The values pass through a local copy because source may be the node being changed, in which
    // case memcpy would otherwise be given overlapping memory.
    float copy[3] = {values[0], values[1], values[2]};
    memcpy(lumo_node_projection(player, node), copy, sizeof copy);
    // Until this flag is set, the getter answers null for the node.
    node->flags_f |= LUMO_NODE_F_PERSPECTIVE;
    return *call->result;
}

AS3_NATIVE(as3_Transform_get_concatenatedMatrix) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (!node) return null_answer(call, failed);
    float world[6];
    lumo_get_world_matrix(call->vm->player, node, world);
    return answer(call, lumo_as3_new_matrix(call->vm, world));
}

// The node's own normalised record, then every ancestor's active parts applied on top; offsets stay 16-bit.
AS3_NATIVE(as3_Transform_get_concatenatedColorTransform) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (!node) return null_answer(call, failed);
    Cxform cx = node->cxform;
    normalise(&cx);
    // The walk starts at the parent because the node's own record is already in cx, and it goes
    // outwards since each ancestor acts on the result of the levels below it.
    for (const DisplayNode *up = node->parent; up != nullptr; up = up->parent) {
        const Cxform *a = &up->cxform;
        // An ancestor without has_alpha leaves the alpha channel alone, whatever its alpha entries
        // hold.
        int32_t channels = a->has_alpha ? 4 : 3;
        if (a->has_mult) {
            for (int32_t i = 0; i < channels; i++) {
                cx.mult[i] *= a->mult[i];
                // The offset gathered so far is scaled before the ancestor's own offset is added:
                // 100 under a parent with mult 0.5 and add 10 becomes 60. Fractions are dropped at
                // each level, so 5 * 0.5 counts as 2.
                cx.add[i] = float_to_i16((float)cx.add[i] * a->mult[i]);
            }
        }
        if (a->has_add)
            for (int32_t i = 0; i < channels; i++) cx.add[i] = (int16_t)(uint16_t)(cx.add[i] + a->add[i]);
    }
    return answer(call, lumo_as3_new_color_transform(call->vm, &cx));
}

// The node's local bounds mapped to the stage and rounded outwards to whole pixels.
AS3_NATIVE(as3_Transform_get_pixelBounds) {
    int32_t failed;
    DisplayNode *node = transform_node(call, &failed);
    if (!node) return null_answer(call, failed);
    Lumo *player = call->vm->player;
    float world[6], box[4];
    lumo_get_world_matrix(player, node, world);
    lumo_get_bounds(player, box, node);
    // All four corners are needed because under rotation any of them can be the outermost. A 10 by
    // 10 box turned by 45 degrees is about 14.14 wide, yet its corners (0, 0) and (10, 10) alone
    // would span a width of about 0.
    float corners[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int32_t i = 0; i < 4; i++) {
        float x, y;
        lumo_transform_point(&x, &y, world, corners[i][0], corners[i][1]);
        // The first corner sets all four limits. Otherwise the initial zeros would count as a
        // point, and a shape from 5 to 9 would be reported as starting at 0.
        if (i == 0 || x < lo[0]) lo[0] = x;
        if (i == 0 || y < lo[1]) lo[1] = y;
        if (i == 0 || x > hi[0]) hi[0] = x;
        if (i == 0 || y > hi[1]) hi[1] = y;
    }
    // Rounding only within the 32-bit integer range; other values stay as they are.
    float edges[4] = {lo[0], lo[1], hi[0], hi[1]};
    for (int32_t i = 0; i < 4; i++) {
        float v = edges[i];
        // The first two edges round down and the last two up, so 1.2 to 3.7 becomes 1 to 4. NaN
        // fails both comparisons and passes through unchanged.
        if (v > -2147483648.0f && v < 2147483648.0f) edges[i] = i < 2 ? floorf(v) : ceilf(v);
    }
    // The size is taken from the rounded edges: 1.2 to 3.1 covers pixels 1 to 4 and gives width 3,
    // where rounding up the width of 1.9 would give only 2.
    return answer(call, lumo_as3_new_rectangle(call->vm, edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]));
}
