// Built-in classes of flash.geom: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_Vector3D_construct);
// In the Flash API, length and lengthSquared leave w out: a vector of 3, 4, 0 gives 5 and 25
// whatever w holds. Neither has a setter row, so a script changes them only through the components
// or the methods.
AS3_NATIVE(as3_Vector3D_get_length);
AS3_NATIVE(as3_Vector3D_get_lengthSquared);
// The numbered float accessors carry no class name because several tables below share them. Field
// 3, for instance, is w on a Vector3D, height on a Rectangle, d on a Matrix and blueMultiplier on
// a ColorTransform. A change to one of these natives reaches each class that binds it, so it has
// to suit all their layouts.
AS3_NATIVE(as3_get_f32_field3);
AS3_NATIVE(as3_set_f32_field3);
AS3_NATIVE(as3_get_f32_field0);
AS3_NATIVE(as3_set_f32_field0);
AS3_NATIVE(as3_get_f32_field1);
AS3_NATIVE(as3_set_f32_field1);
AS3_NATIVE(as3_get_f32_field2);
AS3_NATIVE(as3_set_f32_field2);
AS3_NATIVE(as3_Vector3D_add);
AS3_NATIVE(as3_Vector3D_angleBetween);
AS3_NATIVE(as3_Vector3D_clone);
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
// The axis natives are bound as static getters without setters, so a script reads them from the
// class itself and has no row through which to replace them.
AS3_NATIVE(as3_Vector3D_get_X_AXIS);
AS3_NATIVE(as3_Vector3D_get_Y_AXIS);
AS3_NATIVE(as3_Vector3D_get_Z_AXIS);
AS3_NATIVE(as3_Matrix3D_construct);
// In the Flash API position is not separate state but the translation part of the matrix, so these
// two natives and the rawData pair have to agree on where the translation sits.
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
// Prepending applies the new step before the existing transform, appending applies it after, so
// the two translation natives are not interchangeable. With a matrix that scales by 2, appending a
// translation of 5 sends x 1 to 7, while prepending it sends x 1 to 12.
AS3_NATIVE(as3_Matrix3D_prependTranslation);
AS3_NATIVE(as3_Matrix3D_recompose);
AS3_NATIVE(as3_Matrix3D_transpose);
AS3_NATIVE(as3_Point_construct);
AS3_NATIVE(as3_Point_get_length);
AS3_NATIVE(as3_Point_add);
// This native is bound twice: as clone on Point and as the topLeft getter on Rectangle. It can
// therefore depend on nothing beyond what the two layouts share, which is x in float field 0 and y
// in float field 1, and it must produce a Point even when its receiver is a Rectangle.
AS3_NATIVE(as3_Point_clone);
AS3_NATIVE(as3_Point_distance);
AS3_NATIVE(as3_Point_equals);
AS3_NATIVE(as3_Point_interpolate);
AS3_NATIVE(as3_Point_normalize);
AS3_NATIVE(as3_Point_offset);
AS3_NATIVE(as3_Point_polar);
AS3_NATIVE(as3_Point_subtract);
AS3_NATIVE(as3_Point_toString);
AS3_NATIVE(as3_Rectangle_construct);
// The right and bottom edges need natives of their own because no numbered field is bound to them:
// they are an origin plus an extent. A rectangle with x 10, y 20, width 30 and height 40 has its
// right edge at 40 and its bottom edge at 60.
AS3_NATIVE(as3_Rectangle_get_bottom);
AS3_NATIVE(as3_Rectangle_set_bottom);
AS3_NATIVE(as3_Rectangle_get_bottomRight);
AS3_NATIVE(as3_Rectangle_set_bottomRight);
AS3_NATIVE(as3_Rectangle_get_right);
AS3_NATIVE(as3_Rectangle_set_right);
AS3_NATIVE(as3_Rectangle_get_size);
AS3_NATIVE(as3_Rectangle_set_size);
// No getter is declared beside this setter, because reading topLeft goes through as3_Point_clone.
AS3_NATIVE(as3_Rectangle_set_topLeft);
AS3_NATIVE(as3_Rectangle_clone);
AS3_NATIVE(as3_Rectangle_contains);
AS3_NATIVE(as3_Rectangle_containsPoint);
AS3_NATIVE(as3_Rectangle_containsRect);
AS3_NATIVE(as3_Rectangle_equals);
AS3_NATIVE(as3_Rectangle_inflate);
AS3_NATIVE(as3_Rectangle_inflatePoint);
AS3_NATIVE(as3_Rectangle_intersection);
AS3_NATIVE(as3_Rectangle_intersects);
AS3_NATIVE(as3_Rectangle_isEmpty);
AS3_NATIVE(as3_Rectangle_offset);
AS3_NATIVE(as3_Rectangle_offsetPoint);
AS3_NATIVE(as3_Rectangle_setEmpty);
AS3_NATIVE(as3_Rectangle_toString);
AS3_NATIVE(as3_Rectangle_union);
AS3_NATIVE(as3_Matrix_construct);
// Fields 4 and 5 lie beyond the four floats that Vector3D and Rectangle bind. Matrix uses both,
// for tx and ty; ColorTransform uses field 4, for alphaMultiplier, and leaves field 5 unbound.
AS3_NATIVE(as3_get_f32_field4);
AS3_NATIVE(as3_set_f32_field4);
AS3_NATIVE(as3_get_f32_field5);
AS3_NATIVE(as3_set_f32_field5);
AS3_NATIVE(as3_Matrix_clone);
AS3_NATIVE(as3_Matrix_concat);
AS3_NATIVE(as3_Matrix_createBox);
AS3_NATIVE(as3_Matrix_createGradientBox);
// In the Flash API this differs from transformPoint in ignoring tx and ty. With a and d at 1, b
// and c at 0 and tx at 5, a point with x 2 stays at 2 here but becomes 7 through transformPoint.
AS3_NATIVE(as3_Matrix_deltaTransformPoint);
AS3_NATIVE(as3_Matrix_identity);
AS3_NATIVE(as3_Matrix_invert);
AS3_NATIVE(as3_Matrix_rotate);
AS3_NATIVE(as3_Matrix_scale);
AS3_NATIVE(as3_Matrix_toString);
AS3_NATIVE(as3_Matrix_transformPoint);
AS3_NATIVE(as3_Matrix_translate);
AS3_NATIVE(as3_ColorTransform_construct);
// The offsets have named natives, while the multipliers go through the numbered float accessors.
// The table gives no field number for an offset, so look in these natives before assuming where
// one is stored.
AS3_NATIVE(as3_ColorTransform_get_alphaOffset);
AS3_NATIVE(as3_ColorTransform_set_alphaOffset);
AS3_NATIVE(as3_ColorTransform_get_blueOffset);
AS3_NATIVE(as3_ColorTransform_set_blueOffset);
// The color property packs the red, green and blue offsets into one number in the form 0xRRGGBB,
// so 0xFF8040 stands for offsets of 255, 128 and 64. That makes it a second view of the offset
// properties rather than a value of its own.
AS3_NATIVE(as3_ColorTransform_get_color);
AS3_NATIVE(as3_ColorTransform_set_color);
AS3_NATIVE(as3_ColorTransform_get_greenOffset);
AS3_NATIVE(as3_ColorTransform_set_greenOffset);
AS3_NATIVE(as3_ColorTransform_get_redOffset);
AS3_NATIVE(as3_ColorTransform_set_redOffset);
AS3_NATIVE(as3_ColorTransform_concat);
AS3_NATIVE(as3_ColorTransform_toString);
AS3_NATIVE(as3_PerspectiveProjection_construct);
AS3_NATIVE(as3_PerspectiveProjection_get_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_set_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_get_focalLength);
AS3_NATIVE(as3_PerspectiveProjection_set_focalLength);
AS3_NATIVE(as3_PerspectiveProjection_get_projectionCenter);
AS3_NATIVE(as3_PerspectiveProjection_set_projectionCenter);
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

// The components x, y, z and w are float fields 0 to 3 in that order. A property that can be read
// and written takes two rows with the same name, one getter and one setter; leaving out the setter
// row is what makes length read-only. The static rows, angleBetween, distance and the three axes,
// belong to the class and not to an instance.
static const As3BuiltinMember k_Vector3D[] = {
    AS3_GETTER("length", as3_Vector3D_get_length),
    AS3_GETTER("lengthSquared", as3_Vector3D_get_lengthSquared),
    AS3_GETTER("w", as3_get_f32_field3),
    AS3_SETTER("w", as3_set_f32_field3),
    AS3_GETTER("x", as3_get_f32_field0),
    AS3_SETTER("x", as3_set_f32_field0),
    AS3_GETTER("y", as3_get_f32_field1),
    AS3_SETTER("y", as3_set_f32_field1),
    AS3_GETTER("z", as3_get_f32_field2),
    AS3_SETTER("z", as3_set_f32_field2),
    AS3_METHOD("add", as3_Vector3D_add),
    AS3_STATIC_METHOD("angleBetween", as3_Vector3D_angleBetween),
    AS3_METHOD("clone", as3_Vector3D_clone),
    AS3_METHOD("crossProduct", as3_Vector3D_crossProduct),
    AS3_METHOD("decrementBy", as3_Vector3D_incrementBy),
    AS3_STATIC_METHOD("distance", as3_Vector3D_distance),
    AS3_METHOD("dotProduct", as3_Vector3D_dotProduct),
    AS3_METHOD("equals", as3_Vector3D_equals),
    AS3_METHOD("incrementBy", as3_Vector3D_incrementBy),
    AS3_METHOD("nearEquals", as3_Vector3D_nearEquals),
    AS3_METHOD("negate", as3_Vector3D_negate),
    AS3_METHOD("normalize", as3_Vector3D_normalize),
    AS3_METHOD("project", as3_Vector3D_project),
    AS3_METHOD("scaleBy", as3_Vector3D_scaleBy),
    AS3_METHOD("subtract", as3_Vector3D_subtract),
    AS3_METHOD("toString", as3_Vector3D_toString),
    AS3_STATIC_GETTER("X_AXIS", as3_Vector3D_get_X_AXIS),
    AS3_STATIC_GETTER("Y_AXIS", as3_Vector3D_get_Y_AXIS),
    AS3_STATIC_GETTER("Z_AXIS", as3_Vector3D_get_Z_AXIS),
};

// Members bound to as3_native_unsupported keep their names in the class but have no working native
// behind them. Here these include determinant, pointAt, prependRotation, prependScale and the
// vector transforms, so a script that uses them gets the shared unsupported handling instead of a
// result. To implement one, declare its native above and replace the shared name in its row.
static const As3BuiltinMember k_Matrix3D[] = {
    AS3_HIDDEN(1),
    AS3_GETTER("determinant", as3_native_unsupported),
    AS3_GETTER("position", as3_Matrix3D_get_position),
    AS3_SETTER("position", as3_Matrix3D_set_position),
    AS3_GETTER("rawData", as3_Matrix3D_get_rawData),
    AS3_SETTER("rawData", as3_Matrix3D_set_rawData),
    AS3_METHOD("append", as3_Matrix3D_append),
    AS3_METHOD("appendRotation", as3_Matrix3D_appendRotation),
    AS3_METHOD("appendScale", as3_Matrix3D_appendScale),
    AS3_METHOD("appendTranslation", as3_Matrix3D_appendTranslation),
    AS3_METHOD("clone", as3_Matrix3D_clone),
    AS3_METHOD("decompose", as3_Matrix3D_decompose),
    AS3_METHOD("deltaTransformVector", as3_native_unsupported),
    AS3_METHOD("identity", as3_Matrix3D_identity),
    AS3_METHOD("interpolate", as3_native_unsupported),
    AS3_METHOD("interpolateTo", as3_native_unsupported),
    AS3_METHOD("invert", as3_Matrix3D_invert),
    AS3_METHOD("pointAt", as3_native_unsupported),
    AS3_METHOD("prepend", as3_Matrix3D_prepend),
    AS3_METHOD("prependRotation", as3_native_unsupported),
    AS3_METHOD("prependScale", as3_native_unsupported),
    AS3_METHOD("prependTranslation", as3_Matrix3D_prependTranslation),
    AS3_METHOD("recompose", as3_Matrix3D_recompose),
    AS3_METHOD("transformVector", as3_native_unsupported),
    AS3_METHOD("transformVectors", as3_native_unsupported),
    AS3_METHOD("transpose", as3_Matrix3D_transpose),
};

// Here x and y are bound by a float index given straight to the macro, so no accessor native is
// named in these rows. The getter and setter of a property must carry the same index. Index 0 for
// x and 1 for y also have to stay in step with Rectangle, which borrows the clone native of this
// class. The methods distance, interpolate and polar are static and so have no receiver point.
static const As3BuiltinMember k_Point[] = {
    AS3_GETTER("length", as3_Point_get_length),
    AS3_FLOAT_GETTER("x", 0),
    AS3_FLOAT_SETTER("x", 0),
    AS3_FLOAT_GETTER("y", 1),
    AS3_FLOAT_SETTER("y", 1),
    AS3_METHOD("add", as3_Point_add),
    AS3_METHOD("clone", as3_Point_clone),
    AS3_STATIC_METHOD("distance", as3_Point_distance),
    AS3_METHOD("equals", as3_Point_equals),
    AS3_STATIC_METHOD("interpolate", as3_Point_interpolate),
    AS3_METHOD("normalize", as3_Point_normalize),
    AS3_METHOD("offset", as3_Point_offset),
    AS3_STATIC_METHOD("polar", as3_Point_polar),
    AS3_METHOD("subtract", as3_Point_subtract),
    AS3_METHOD("toString", as3_Point_toString),
};

// Float fields 0 to 3 hold x, y, width and height. The names left and top read the same fields as
// x and y, so a rectangle stores no separate copy of those edges. Reading topLeft on a rectangle
// with x 10 and y 20 runs the clone native of Point, which finds 10 and 20 where a Point keeps its
// own coordinates. Moving x or y to other fields would break that borrowing without any compile
// error.
static const As3BuiltinMember k_Rectangle[] = {
    AS3_GETTER("bottom", as3_Rectangle_get_bottom),
    AS3_SETTER("bottom", as3_Rectangle_set_bottom),
    AS3_GETTER("bottomRight", as3_Rectangle_get_bottomRight),
    AS3_SETTER("bottomRight", as3_Rectangle_set_bottomRight),
    AS3_GETTER("height", as3_get_f32_field3),
    AS3_SETTER("height", as3_set_f32_field3),
    AS3_GETTER("left", as3_get_f32_field0),
    AS3_SETTER("left", as3_set_f32_field0),
    AS3_GETTER("right", as3_Rectangle_get_right),
    AS3_SETTER("right", as3_Rectangle_set_right),
    AS3_GETTER("size", as3_Rectangle_get_size),
    AS3_SETTER("size", as3_Rectangle_set_size),
    AS3_GETTER("top", as3_get_f32_field1),
    AS3_SETTER("top", as3_set_f32_field1),
    AS3_GETTER("topLeft", as3_Point_clone),
    AS3_SETTER("topLeft", as3_Rectangle_set_topLeft),
    AS3_GETTER("width", as3_get_f32_field2),
    AS3_SETTER("width", as3_set_f32_field2),
    AS3_GETTER("x", as3_get_f32_field0),
    AS3_SETTER("x", as3_set_f32_field0),
    AS3_GETTER("y", as3_get_f32_field1),
    AS3_SETTER("y", as3_set_f32_field1),
    AS3_METHOD("clone", as3_Rectangle_clone),
    AS3_METHOD("contains", as3_Rectangle_contains),
    AS3_METHOD("containsPoint", as3_Rectangle_containsPoint),
    AS3_METHOD("containsRect", as3_Rectangle_containsRect),
    AS3_METHOD("equals", as3_Rectangle_equals),
    AS3_METHOD("inflate", as3_Rectangle_inflate),
    AS3_METHOD("inflatePoint", as3_Rectangle_inflatePoint),
    AS3_METHOD("intersection", as3_Rectangle_intersection),
    AS3_METHOD("intersects", as3_Rectangle_intersects),
    AS3_METHOD("isEmpty", as3_Rectangle_isEmpty),
    AS3_METHOD("offset", as3_Rectangle_offset),
    AS3_METHOD("offsetPoint", as3_Rectangle_offsetPoint),
    AS3_METHOD("setEmpty", as3_Rectangle_setEmpty),
    AS3_METHOD("toString", as3_Rectangle_toString),
    AS3_METHOD("union", as3_Rectangle_union),
};

// The field order is not the alphabetical order of the names: b is field 2 and c is field 1, so
// the six floats run a, c, b, d, tx, ty. Each row of the 2 by 3 transform then lies together. With
// a 2, b 0, c 1, d 3, tx 5 and ty 7 the fields hold 2, 1, 0, 3, 5, 7, and the point 1, 1 maps to x
// 2 + 1 + 5 = 8 and y 0 + 3 + 7 = 10. Swapping the numbers of b and c would transpose the matrix
// for scripts.
static const As3BuiltinMember k_Matrix[] = {
    AS3_GETTER("a", as3_get_f32_field0),
    AS3_SETTER("a", as3_set_f32_field0),
    AS3_GETTER("b", as3_get_f32_field2),
    AS3_SETTER("b", as3_set_f32_field2),
    AS3_GETTER("c", as3_get_f32_field1),
    AS3_SETTER("c", as3_set_f32_field1),
    AS3_GETTER("d", as3_get_f32_field3),
    AS3_SETTER("d", as3_set_f32_field3),
    AS3_GETTER("tx", as3_get_f32_field4),
    AS3_SETTER("tx", as3_set_f32_field4),
    AS3_GETTER("ty", as3_get_f32_field5),
    AS3_SETTER("ty", as3_set_f32_field5),
    AS3_METHOD("clone", as3_Matrix_clone),
    AS3_METHOD("concat", as3_Matrix_concat),
    AS3_METHOD("createBox", as3_Matrix_createBox),
    AS3_METHOD("createGradientBox", as3_Matrix_createGradientBox),
    AS3_METHOD("deltaTransformPoint", as3_Matrix_deltaTransformPoint),
    AS3_METHOD("identity", as3_Matrix_identity),
    AS3_METHOD("invert", as3_Matrix_invert),
    AS3_METHOD("rotate", as3_Matrix_rotate),
    AS3_METHOD("scale", as3_Matrix_scale),
    AS3_METHOD("toString", as3_Matrix_toString),
    AS3_METHOD("transformPoint", as3_Matrix_transformPoint),
    AS3_METHOD("translate", as3_Matrix_translate),
};

// The multipliers occupy float fields 1 to 4 in the order red, green, blue, alpha, although the
// rows are listed alphabetically. They start at 1, not 0, and this table binds no row to field 0,
// so an index copied from another class would be off by one.
static const As3BuiltinMember k_ColorTransform[] = {
    AS3_GETTER("alphaMultiplier", as3_get_f32_field4),
    AS3_SETTER("alphaMultiplier", as3_set_f32_field4),
    AS3_GETTER("alphaOffset", as3_ColorTransform_get_alphaOffset),
    AS3_SETTER("alphaOffset", as3_ColorTransform_set_alphaOffset),
    AS3_GETTER("blueMultiplier", as3_get_f32_field3),
    AS3_SETTER("blueMultiplier", as3_set_f32_field3),
    AS3_GETTER("blueOffset", as3_ColorTransform_get_blueOffset),
    AS3_SETTER("blueOffset", as3_ColorTransform_set_blueOffset),
    AS3_GETTER("color", as3_ColorTransform_get_color),
    AS3_SETTER("color", as3_ColorTransform_set_color),
    AS3_GETTER("greenMultiplier", as3_get_f32_field2),
    AS3_SETTER("greenMultiplier", as3_set_f32_field2),
    AS3_GETTER("greenOffset", as3_ColorTransform_get_greenOffset),
    AS3_SETTER("greenOffset", as3_ColorTransform_set_greenOffset),
    AS3_GETTER("redMultiplier", as3_get_f32_field1),
    AS3_SETTER("redMultiplier", as3_set_f32_field1),
    AS3_GETTER("redOffset", as3_ColorTransform_get_redOffset),
    AS3_SETTER("redOffset", as3_ColorTransform_set_redOffset),
    AS3_METHOD("concat", as3_ColorTransform_concat),
    AS3_METHOD("toString", as3_ColorTransform_toString),
};

// In the Flash API fieldOfView and focalLength describe the same projection, and setting one
// changes the other. Their setter natives therefore have to be kept consistent with each other.
// The conversion toMatrix3D is listed but unsupported.
static const As3BuiltinMember k_PerspectiveProjection[] = {
    AS3_HIDDEN(1),
    AS3_GETTER("fieldOfView", as3_PerspectiveProjection_get_fieldOfView),
    AS3_SETTER("fieldOfView", as3_PerspectiveProjection_set_fieldOfView),
    AS3_GETTER("focalLength", as3_PerspectiveProjection_get_focalLength),
    AS3_SETTER("focalLength", as3_PerspectiveProjection_set_focalLength),
    AS3_GETTER("projectionCenter", as3_PerspectiveProjection_get_projectionCenter),
    AS3_SETTER("projectionCenter", as3_PerspectiveProjection_set_projectionCenter),
    AS3_METHOD("toMatrix3D", as3_native_unsupported),
};

// The rows for matrix3D and perspectiveProjection use the SWF10 forms of the macros, unlike the
// rest of the table; 3D display properties came to Flash with that SWF version. The concatenated
// values and pixelBounds have getters alone, since they are results of the display tree and not
// settings. The class row names as3_native_type_error as its constructor, so scripts are not meant
// to build a Transform with new.
static const As3BuiltinMember k_Transform[] = {
    AS3_HIDDEN(1),
    AS3_GETTER("matrix", as3_Transform_get_matrix),
    AS3_SETTER("matrix", as3_Transform_set_matrix),
    AS3_GETTER("colorTransform", as3_Transform_get_colorTransform),
    AS3_SETTER("colorTransform", as3_Transform_set_colorTransform),
    AS3_GETTER_SWF10("matrix3D", as3_Transform_get_matrix3D),
    AS3_SETTER_SWF10("matrix3D", as3_Transform_set_matrix3D),
    AS3_GETTER_SWF10("perspectiveProjection", as3_Transform_get_perspectiveProjection),
    AS3_SETTER_SWF10("perspectiveProjection", as3_Transform_set_perspectiveProjection),
    AS3_GETTER("concatenatedMatrix", as3_Transform_get_concatenatedMatrix),
    AS3_GETTER("concatenatedColorTransform", as3_Transform_get_concatenatedColorTransform),
    AS3_GETTER("pixelBounds", as3_Transform_get_pixelBounds),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"Vector3D", "Object", as3_Vector3D_construct, nullptr, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Vector3D)},
    {"Matrix3D", "Object", as3_Matrix3D_construct, nullptr, 120, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Matrix3D)},
    {"Point", "Object", as3_Point_construct, nullptr, 48, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Point)},
    {"Rectangle", "Object", as3_Rectangle_construct, nullptr, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Rectangle)},
    {"Matrix", "Object", as3_Matrix_construct, nullptr, 64, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Matrix)},
    {"ColorTransform", "Object", as3_ColorTransform_construct, nullptr, 72, 0, AS3_CORE_NONE, AS3_MEMBERS(k_ColorTransform)},
    {"PerspectiveProjection", "Object", as3_PerspectiveProjection_construct, nullptr, 56, 0, AS3_CORE_NONE, AS3_MEMBERS(k_PerspectiveProjection)},
    {"Transform", "Object", as3_native_type_error, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Transform)},
};

// The class count is computed from the array, so a new row in k_classes is picked up without a
// second edit; it comes to 8 here. In C++ a const object at file level has internal linkage unless
// it was first declared extern, so this name needs such a declaration in the registry header to be
// reachable from elsewhere.
const As3BuiltinPackage as3_builtin_flash_geom = {"flash.geom", k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
