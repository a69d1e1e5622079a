// Expected built-in classes and members, one row each, in registration order (generated from the
// class lists; the registry suite checks the registered classes against them).
#pragma once

#include "swf_as3vm_registry.h"
#include "swf_display.h"

// Pairs two flat tables so that expected and registered classes can be compared: a class row owns
// the run of member rows that begins at first_member and is member_count long, and the runs follow
// each other without gaps. The declarations ahead of the tables give the rows addresses to name,
// so a row expects a particular function and not just a particular name. Each native is declared
// once, at its first use in table order, with a class's own constructor and finaliser ahead of its
// members. Shared natives such as as3_native_unsupported and as3_Object_valueOf arrive through the
// includes. Adding, removing or moving a member row shifts the first_member of every later class,
// so both tables have to change together.
AS3_NATIVE(as3_Number_toExponential);
AS3_NATIVE(as3_Number_toFixed);
AS3_NATIVE(as3_Number_toPrecision);
// Number's run is rows 4 to 13: four methods with natives of their own, valueOf on the shared
// as3_Object_valueOf, and five constants. The int and uint rows expect nothing but MAX_VALUE and
// MIN_VALUE, so number formatting is expected on Number alone.
AS3_NATIVE(as3_Number_toString);
// Three rows name this native: Boolean.toString, and toLocaleString on both Array and Vector. A
// different function for the two toLocaleString rows would need its own declaration and a change
// in both runs, while changing this one reaches all three classes.
AS3_NATIVE(as3_Boolean_toString);
// apply and call are the whole of Function's run, rows 21 and 22. MethodClosure names Function as
// its superclass and has a count of 0, so no rows of its own repeat them.
AS3_NATIVE(as3_Function_apply);
AS3_NATIVE(as3_Function_call);
// String expects a getter for length and no setter row, whereas Array and Vector expect both. A
// registered setter here would be one member more than the 21 in String's run, rows 23 to 43.
AS3_NATIVE(as3_String_get_length);
AS3_NATIVE(as3_String_charAt);
AS3_NATIVE(as3_String_charCodeAt);
AS3_NATIVE(as3_String_concat);
// This is the one static row in String's run; the other twenty are marked as instance members. The
// side has to agree as well as the name, since a static member belongs to the class object and not
// to a string value.
AS3_NATIVE(as3_String_fromCharCode);
AS3_NATIVE(as3_String_indexOf);
AS3_NATIVE(as3_String_lastIndexOf);
AS3_NATIVE(as3_String_localeCompare);
// The row just before replace is match, which expects as3_native_type_error. That is why this list
// goes from localeCompare to replace with no native for match, although the table does have a row
// for it.
AS3_NATIVE(as3_String_replace);
AS3_NATIVE(as3_String_search);
AS3_NATIVE(as3_String_slice);
AS3_NATIVE(as3_String_split);
AS3_NATIVE(as3_String_substr);
AS3_NATIVE(as3_String_substring);
// The locale forms have natives separate from toLowerCase and toUpperCase, so the four case
// methods take four declarations. Pointing a locale row at the plain function would count as a
// different expectation even if both gave the same text.
AS3_NATIVE(as3_String_toLocaleLowerCase);
AS3_NATIVE(as3_String_toLocaleUpperCase);
AS3_NATIVE(as3_String_toLowerCase);
// This is the last native that belongs to String. The class's toString and valueOf rows both name
// as3_Object_valueOf, the function also expected for valueOf on Number, Boolean and Namespace, so
// neither has a declaration in this list.
AS3_NATIVE(as3_String_toUpperCase);
// Array and Vector share this getter but not the setter: Vector's length setter row names
// as3_Vector_set_length. A change to how length is read reaches both classes, and a change to how
// it is written reaches one.
AS3_NATIVE(as3_Array_get_length);
// Used by Array alone. Getter and setter are separate rows with the same name, so looking up
// length in a class's run takes the kind as well as the name; the first match is the getter.
AS3_NATIVE(as3_Array_set_length);
AS3_NATIVE(as3_Array_concat);
AS3_NATIVE(as3_Array_every);
AS3_NATIVE(as3_Array_filter);
AS3_NATIVE(as3_Array_forEach);
AS3_NATIVE(as3_Array_indexOf);
AS3_NATIVE(as3_Array_join);
AS3_NATIVE(as3_Array_lastIndexOf);
AS3_NATIVE(as3_Array_map);
// Shared with Vector, whose pop row names this function too. Vector takes three natives from Array
// in all: the length getter, pop and reverse. Its push, shift and unshift rows have functions of
// their own.
AS3_NATIVE(as3_Array_pop);
AS3_NATIVE(as3_Array_push);
// Also expected for Vector.reverse, so this function has to cope with both classes. Giving Vector
// a separate one would mean a new declaration and a change to the Vector row as well.
AS3_NATIVE(as3_Array_reverse);
AS3_NATIVE(as3_Array_shift);
AS3_NATIVE(as3_Array_slice);
AS3_NATIVE(as3_Array_some);
// The sort option constants in Array's run are separate bits: CASEINSENSITIVE 1, DESCENDING 2,
// UNIQUESORT 4, RETURNINDEXEDARRAY 8 and NUMERIC 16. Options can therefore be joined with a
// bitwise or; DESCENDING with NUMERIC gives 18. The rows are in name order, so the values do not
// rise from row to row.
AS3_NATIVE(as3_Array_sort);
// Only Array has a sortOn row. Vector expects sort, with its own native, and none of Array's
// option constants.
AS3_NATIVE(as3_Array_sortOn);
AS3_NATIVE(as3_Array_splice);
AS3_NATIVE(as3_Array_toString);
// Closes Array's natives. The class's 29 rows add up as two hidden slots, the length getter and
// setter, twenty methods and five constants, which takes the run from row 44 to row 72 and lets
// Vector begin at 73.
AS3_NATIVE(as3_Array_unshift);
// Vector has its own length setter although it reads length through as3_Array_get_length. Both
// classes carry type code 32 and both reserve hidden slots 1 and 2, but their constructors differ:
// Array expects as3_native_no_op and Vector as3_native_unsupported.
AS3_NATIVE(as3_Vector_set_length);
// One getter row and no setter row stand for fixed, and Array has no such member. Registering a
// setter would make Vector's run longer than its 24 rows.
AS3_NATIVE(as3_Vector_get_fixed);
// From here on Vector repeats many of Array's method names with natives of its own. The name alone
// does not tell which function is expected: concat is as3_Array_concat inside rows 44 to 72 and
// as3_Vector_concat inside rows 73 to 96.
AS3_NATIVE(as3_Vector_concat);
AS3_NATIVE(as3_Vector_every);
AS3_NATIVE(as3_Vector_filter);
AS3_NATIVE(as3_Vector_forEach);
AS3_NATIVE(as3_Vector_indexOf);
AS3_NATIVE(as3_Vector_join);
AS3_NATIVE(as3_Vector_lastIndexOf);
AS3_NATIVE(as3_Vector_map);
AS3_NATIVE(as3_Vector_push);
AS3_NATIVE(as3_Vector_shift);
AS3_NATIVE(as3_Vector_slice);
AS3_NATIVE(as3_Vector_some);
AS3_NATIVE(as3_Vector_sort);
AS3_NATIVE(as3_Vector_splice);
// Vector's toString is its own, while its toLocaleString row names as3_Boolean_toString, as
// Array's does. The two text conversions of a Vector are thus expected to run through different
// functions.
AS3_NATIVE(as3_Vector_toString);
AS3_NATIVE(as3_Vector_unshift);
// Date is the first class in the table with a non-zero instance size, 56, with the well-known mark
// set, and with a constructor written for it. The classes ahead of it have size 0 and expect no
// constructor, the no-op one or the unsupported one.
AS3_NATIVE(as3_Date_construct);
// Two rows lead here: the property getter date and the method getDate. Date offers its calendar
// parts in both forms, so one native usually stands behind a pair of rows, and both must be kept
// in step when a function is replaced.
AS3_NATIVE(as3_Date_getDate);
// Expected both for the date setter and for the setDate method. A property setter is given one
// value, while the script method may be called with its own argument list, so the function has to
// serve both ways of being called.
AS3_NATIVE(as3_Date_setDate);
// The property spelling puts UTC last and the method spelling puts it in the middle: this native
// answers to dateUTC and getUTCDate. Searching the table for one spelling finds only half of its
// rows.
AS3_NATIVE(as3_Date_getUTCDate);
AS3_NATIVE(as3_Date_setUTCDate);
// The weekday can be read as day or getDay, but no setter or setDay row exists, and the same holds
// for the UTC form. Of the calendar parts this is the one that is read-only, because it follows
// from the date.
AS3_NATIVE(as3_Date_getDay);
AS3_NATIVE(as3_Date_getUTCDay);
// Bound to the fullYear getter and to getFullYear. No two-digit year member is expected beside it,
// so the year rows come in the local and UTC forms of the full year only.
AS3_NATIVE(as3_Date_getFullYear);
AS3_NATIVE(as3_Date_setFullYear);
AS3_NATIVE(as3_Date_getUTCFullYear);
AS3_NATIVE(as3_Date_setUTCFullYear);
// The hour, minute, second and millisecond natives follow one pattern: a local and a UTC function,
// each with a getter and a setter, and each named by one property row and one method row. Hours
// alone therefore accounts for eight rows with four natives.
AS3_NATIVE(as3_Date_getHours);
AS3_NATIVE(as3_Date_setHours);
AS3_NATIVE(as3_Date_getUTCHours);
AS3_NATIVE(as3_Date_setUTCHours);
AS3_NATIVE(as3_Date_getMilliseconds);
AS3_NATIVE(as3_Date_setMilliseconds);
AS3_NATIVE(as3_Date_getUTCMilliseconds);
AS3_NATIVE(as3_Date_setUTCMilliseconds);
AS3_NATIVE(as3_Date_getMinutes);
AS3_NATIVE(as3_Date_setMinutes);
AS3_NATIVE(as3_Date_getUTCMinutes);
AS3_NATIVE(as3_Date_setUTCMinutes);
AS3_NATIVE(as3_Date_getMonth);
AS3_NATIVE(as3_Date_setMonth);
AS3_NATIVE(as3_Date_getUTCMonth);
AS3_NATIVE(as3_Date_setUTCMonth);
AS3_NATIVE(as3_Date_getSeconds);
AS3_NATIVE(as3_Date_setSeconds);
AS3_NATIVE(as3_Date_getUTCSeconds);
AS3_NATIVE(as3_Date_setUTCSeconds);
// Three rows name this function: the time getter, getTime and valueOf. Because valueOf is among
// them, turning a Date into a primitive number is expected to give the same result as asking for
// its time.
AS3_NATIVE(as3_Date_getTime);
// Serves the time setter and the setTime method. There is no UTC twin, as a time value counted
// from the epoch is the same in every zone.
AS3_NATIVE(as3_Date_setTime);
// Readable both as timezoneOffset and as getTimezoneOffset, with no setter row for either form:
// the offset belongs to the environment and the date, and is not stored by the script.
AS3_NATIVE(as3_Date_getTimezoneOffset);
AS3_NATIVE(as3_Date_parse);
// Also expected for toLocaleDateString, so the local and the plain date text come from one
// function. The full text and the time text are different: toLocaleString and toLocaleTimeString
// have natives of their own.
AS3_NATIVE(as3_Date_toDateString);
AS3_NATIVE(as3_Date_toLocaleString);
AS3_NATIVE(as3_Date_toLocaleTimeString);
AS3_NATIVE(as3_Date_toString);
AS3_NATIVE(as3_Date_toTimeString);
AS3_NATIVE(as3_Date_toUTCString);
// The one static row among Date's 76. Those rows divide into 33 accessors and 43 methods, which
// carries the run from row 97 to row 172.
AS3_NATIVE(as3_Date_UTC);
// Namespace has just this native of its own: its prefix and uri accessors expect
// as3_native_unsupported and valueOf expects as3_Object_valueOf. The QName, XML and XMLList runs
// that follow, 77 rows together, name nothing but as3_native_unsupported, so the list goes
// straight on to Math.
AS3_NATIVE(as3_Namespace_toString);
// Every one of Math's 26 rows is static: 18 methods followed by 8 getters. The class has an
// instance size of 0 and expects the unsupported constructor, since a script never needs a Math
// object.
AS3_NATIVE(as3_Math_abs);
AS3_NATIVE(as3_Math_acos);
AS3_NATIVE(as3_Math_asin);
AS3_NATIVE(as3_Math_atan);
// atan2 is a row of its own beside atan. In the usual definition it takes y before x and uses both
// signs to choose the quadrant, which a single quotient passed to atan cannot do.
AS3_NATIVE(as3_Math_atan2);
AS3_NATIVE(as3_Math_ceil);
AS3_NATIVE(as3_Math_cos);
AS3_NATIVE(as3_Math_exp);
AS3_NATIVE(as3_Math_floor);
AS3_NATIVE(as3_Math_log);
AS3_NATIVE(as3_Math_max);
AS3_NATIVE(as3_Math_min);
AS3_NATIVE(as3_Math_pow);
AS3_NATIVE(as3_Math_random);
AS3_NATIVE(as3_Math_round);
AS3_NATIVE(as3_Math_sin);
AS3_NATIVE(as3_Math_sqrt);
AS3_NATIVE(as3_Math_tan);
// Math's numeric constants are expected as static getters, not as constant rows. Their type and
// value columns are therefore null and the table says nothing about the numbers themselves, unlike
// Number.MAX_VALUE, whose value is written out as text.
AS3_NATIVE(as3_Math_get_E);
AS3_NATIVE(as3_Math_get_LN10);
AS3_NATIVE(as3_Math_get_LN2);
AS3_NATIVE(as3_Math_get_LOG10E);
AS3_NATIVE(as3_Math_get_LOG2E);
AS3_NATIVE(as3_Math_get_PI);
// The underscore in the member name SQRT1_2 is part of what scripts write, so it stays in the
// native's name and in the row. It is the square root of one half, while SQRT2 is the square root
// of two.
AS3_NATIVE(as3_Math_get_SQRT1_2);
AS3_NATIVE(as3_Math_get_SQRT2);
// Used by the Error row alone. The nine classes derived from Error expect as3_native_unsupported
// as constructor, add no member rows and repeat the size of 48, so their first_member is 294
// throughout, the same index at which Vector3D's rows begin.
AS3_NATIVE(as3_Error_construct);
// Four rows share this getter: message, name and toString on Error, and name on
// flash.display.FrameLabel. A change to where or how it reads its text shows up in all of them,
// including the one class that is not an error.
AS3_NATIVE(as3_Error_get_message);
// Named by both the message and the name setter of Error. FrameLabel, which borrows the matching
// getter, expects no setter at all.
AS3_NATIVE(as3_Error_set_message);
// Vector3D's 29 rows run from 294 to 322: ten accessor rows, sixteen methods and three axis
// getters. The run begins where the member-less error classes point, which is harmless because
// their count is 0.
AS3_NATIVE(as3_Vector3D_construct);
// length and lengthSquared are read-only and have separate natives, so a caller who only compares
// magnitudes can use the squared form and avoid a square root.
AS3_NATIVE(as3_Vector3D_get_length);
AS3_NATIVE(as3_Vector3D_get_lengthSquared);
// A shared accessor for float field 3, declared first because Vector3D's rows are in name order
// and w comes before x. The same function is expected for Rectangle.height, Matrix.d,
// ColorTransform.blueMultiplier, blurY on the drop shadow, glow and gradient glow filters, and
// TextLineMetrics.x. Its meaning thus depends wholly on the class, and moving a field in one of
// them breaks just that class's rows.
AS3_NATIVE(as3_get_f32_field3);
// Writes the field that as3_get_f32_field3 reads, for the same rows apart from TextLineMetrics.x,
// whose setter is expected to be as3_native_unsupported.
AS3_NATIVE(as3_set_f32_field3);
// Field 0 is x on Vector3D, both left and x on Rectangle, a on Matrix, volume on SoundTransform
// and width on TextLineMetrics. Rectangle's two names reaching one field is what makes left and x
// two views of the same value.
AS3_NATIVE(as3_get_f32_field0);
// Covers Vector3D.x, Rectangle.left, Rectangle.x and Matrix.a. SoundTransform.volume is read
// through field 0 as well but is written by as3_SoundTransform_set_volume, so a getter on this
// field does not imply the plain setter.
AS3_NATIVE(as3_set_f32_field0);
// Field 1 is y on Vector3D, top and y on Rectangle, c on Matrix, redMultiplier on ColorTransform,
// blurX on BlurFilter and height on TextLineMetrics. Note that Matrix keeps c here and b in field
// 2.
AS3_NATIVE(as3_get_f32_field1);
// Writes field 1 for the rows that read it, except TextLineMetrics.height. On Rectangle a write
// through top is seen by y straight away, as both names reach this one field.
AS3_NATIVE(as3_set_f32_field1);
// The most widely shared of the float getters, with nine rows: Vector3D.z, Rectangle.width,
// Matrix.b, ColorTransform.greenMultiplier, BlurFilter.blurY, blurX on the drop shadow, glow and
// gradient glow filters, and TextLineMetrics.leading.
AS3_NATIVE(as3_get_f32_field2);
// Eight rows use this setter, one fewer than the getter, because TextLineMetrics.leading cannot be
// set. A plain field setter suits members whose write has no side effect; where more has to
// happen, the table names a function of the class instead.
AS3_NATIVE(as3_set_f32_field2);
AS3_NATIVE(as3_Vector3D_add);
// Static, like distance and the three axis getters: Vector3D has five static rows in a run that is
// otherwise made of instance members. dotProduct and crossProduct, by contrast, are expected on
// the instance.
AS3_NATIVE(as3_Vector3D_angleBetween);
AS3_NATIVE(as3_Vector3D_clone);
AS3_NATIVE(as3_Vector3D_crossProduct);
AS3_NATIVE(as3_Vector3D_incrementBy);
AS3_NATIVE(as3_Vector3D_distance);
AS3_NATIVE(as3_Vector3D_dotProduct);
AS3_NATIVE(as3_Vector3D_equals);
// Kept apart from equals, which has its own native and row. In ActionScript the near form takes a
// tolerance as an argument, so the two cannot be bound to one function without a default.
AS3_NATIVE(as3_Vector3D_nearEquals);
AS3_NATIVE(as3_Vector3D_negate);
AS3_NATIVE(as3_Vector3D_normalize);
AS3_NATIVE(as3_Vector3D_project);
AS3_NATIVE(as3_Vector3D_scaleBy);
AS3_NATIVE(as3_Vector3D_subtract);
AS3_NATIVE(as3_Vector3D_toString);
// The axes are static getters without setters, not constants. A constant row carries its value as
// text and the table uses that for numbers, strings and a Boolean, so a vector object needs a
// getter.
AS3_NATIVE(as3_Vector3D_get_X_AXIS);
AS3_NATIVE(as3_Vector3D_get_Y_AXIS);
AS3_NATIVE(as3_Vector3D_get_Z_AXIS);
// Matrix3D has an instance size of 120, the second largest in the table after TextFormat's 128.
// Its 26 rows begin with hidden slot 1, and nine of them, determinant and interpolate among them,
// expect as3_native_unsupported and so have no line in this list.
AS3_NATIVE(as3_Matrix3D_construct);
// position and rawData are expected as getter and setter pairs, while determinant, the row before
// them, is a getter bound to as3_native_unsupported.
AS3_NATIVE(as3_Matrix3D_get_position);
AS3_NATIVE(as3_Matrix3D_set_position);
AS3_NATIVE(as3_Matrix3D_get_rawData);
AS3_NATIVE(as3_Matrix3D_set_rawData);
AS3_NATIVE(as3_Matrix3D_append);
// The append family is covered in full: append, appendRotation, appendScale and appendTranslation
// each have a native. The order of multiplication is what separates append from prepend, so the
// two families cannot share functions.
AS3_NATIVE(as3_Matrix3D_appendRotation);
AS3_NATIVE(as3_Matrix3D_appendScale);
AS3_NATIVE(as3_Matrix3D_appendTranslation);
AS3_NATIVE(as3_Matrix3D_clone);
// decompose and recompose are a pair in ActionScript: the first gives the parts of the matrix and
// the second builds a matrix from such parts. Both have natives, so a change to the layout of the
// parts has to be made on both sides.
AS3_NATIVE(as3_Matrix3D_decompose);
AS3_NATIVE(as3_Matrix3D_identity);
AS3_NATIVE(as3_Matrix3D_invert);
// Of the prepend family only prepend and prependTranslation have natives; the rows for
// prependRotation and prependScale expect as3_native_unsupported. Supporting one of those means a
// new declaration here and a change to the row, with no shift of indices since the row is already
// counted.
AS3_NATIVE(as3_Matrix3D_prepend);
AS3_NATIVE(as3_Matrix3D_prependTranslation);
AS3_NATIVE(as3_Matrix3D_recompose);
AS3_NATIVE(as3_Matrix3D_transpose);
// Point's x and y have no functions in this list. Their four rows leave the native null and give a
// byte offset instead, 40 for x and 44 for y; two 4-byte floats from 40 end at 48, which is
// exactly the instance size of the class.
AS3_NATIVE(as3_Point_construct);
AS3_NATIVE(as3_Point_get_length);
AS3_NATIVE(as3_Point_add);
// Also expected for the topLeft getter of Rectangle. The function therefore has to work on a
// Rectangle as its source too, and a change that relies on anything Point has beyond its first two
// coordinates would break Rectangle.topLeft.
AS3_NATIVE(as3_Point_clone);
// One of three static rows on Point, with interpolate and polar. They work on points passed as
// arguments or make a new one, whereas add, subtract and offset are expected on the instance.
AS3_NATIVE(as3_Point_distance);
AS3_NATIVE(as3_Point_equals);
AS3_NATIVE(as3_Point_interpolate);
AS3_NATIVE(as3_Point_normalize);
// offset and add both take a displacement but are separate rows and natives: in ActionScript
// offset moves the point itself, while add leaves it alone and returns a new one.
AS3_NATIVE(as3_Point_offset);
AS3_NATIVE(as3_Point_polar);
AS3_NATIVE(as3_Point_subtract);
AS3_NATIVE(as3_Point_toString);
// Rectangle has 37 rows, 22 of them accessors, yet few of those need natives of their own. x, y,
// width and height, with the aliases left and top, go to the shared float accessors; only the
// members derived from several fields are declared below.
AS3_NATIVE(as3_Rectangle_construct);
// bottom is not a stored field: the float fields expected for Rectangle are x in 0, y in 1, width
// in 2 and height in 3. Reading or writing bottom has to combine two of them, hence the class's
// own getter and setter.
AS3_NATIVE(as3_Rectangle_get_bottom);
AS3_NATIVE(as3_Rectangle_set_bottom);
// The corner and size members exchange a pair of values at once, so they have natives of their own
// instead of a float accessor. bottomRight, size and topLeft each expect both a getter row and a
// setter row.
AS3_NATIVE(as3_Rectangle_get_bottomRight);
AS3_NATIVE(as3_Rectangle_set_bottomRight);
// Like bottom, right depends on two stored values, x and width. Keeping its own setter lets a
// write to right act differently from one to left, whose row names the plain setter for field 0.
AS3_NATIVE(as3_Rectangle_get_right);
AS3_NATIVE(as3_Rectangle_set_right);
AS3_NATIVE(as3_Rectangle_get_size);
AS3_NATIVE(as3_Rectangle_set_size);
// Only the setter of topLeft is declared for Rectangle; the getter row names as3_Point_clone.
// Anyone replacing the getter has to add a declaration and change the row, and should leave
// Point.clone alone.
AS3_NATIVE(as3_Rectangle_set_topLeft);
AS3_NATIVE(as3_Rectangle_clone);
// contains, containsPoint and containsRect are three natives for three kinds of argument: two
// numbers, a point and a rectangle. ActionScript has no overloading, so each form needs its own
// name and its own row.
AS3_NATIVE(as3_Rectangle_contains);
AS3_NATIVE(as3_Rectangle_containsPoint);
AS3_NATIVE(as3_Rectangle_containsRect);
AS3_NATIVE(as3_Rectangle_equals);
// inflate and inflatePoint have separate natives, as do offset and offsetPoint. The pairs differ
// in taking two numbers or one point, so a change in behaviour to one usually belongs in the other
// as well.
AS3_NATIVE(as3_Rectangle_inflate);
AS3_NATIVE(as3_Rectangle_inflatePoint);
// intersection and intersects are easily confused: the first is expected to yield a rectangle and
// the second a yes or no answer. They sit in neighbouring rows, so a swapped pair of natives would
// still compile.
AS3_NATIVE(as3_Rectangle_intersection);
AS3_NATIVE(as3_Rectangle_intersects);
AS3_NATIVE(as3_Rectangle_isEmpty);
AS3_NATIVE(as3_Rectangle_offset);
AS3_NATIVE(as3_Rectangle_offsetPoint);
AS3_NATIVE(as3_Rectangle_setEmpty);
AS3_NATIVE(as3_Rectangle_toString);
AS3_NATIVE(as3_Rectangle_union);
// Matrix stores a, b, c, d, tx and ty in six float fields, but not in that order: b is field 2 and
// c is field 1. Its twelve accessor rows all go to shared float natives, so swapping the two
// fields would break scripts without any change to a Matrix function.
AS3_NATIVE(as3_Matrix_construct);
// Field 4 is tx on Matrix, alphaMultiplier on ColorTransform, blurX on the two bevel filters,
// strength on the glow and gradient glow filters, and ascent on TextLineMetrics. The function is
// declared here because tx is its first use.
AS3_NATIVE(as3_get_f32_field4);
// Writes field 4 for the rows that read it, other than TextLineMetrics.ascent. On a filter the
// same call may set a blur or a strength: it is blurX for BevelFilter and strength for GlowFilter.
AS3_NATIVE(as3_set_f32_field4);
// Field 5 is ty on Matrix, localX on MouseEvent, blurY on the two bevel filters, distance on
// DropShadowFilter and descent on TextLineMetrics.
AS3_NATIVE(as3_get_f32_field5);
// Four rows name this setter: Matrix.ty, blurY on BevelFilter and GradientBevelFilter, and
// DropShadowFilter.distance. MouseEvent.localX is read from field 5 but written through a native
// of its own.
AS3_NATIVE(as3_set_f32_field5);
AS3_NATIVE(as3_Matrix_clone);
AS3_NATIVE(as3_Matrix_concat);
// createBox and createGradientBox are separate natives. In ActionScript the gradient form works
// out the matrix for a gradient fill from a width and height, so their scale arguments do not mean
// the same thing and cannot be passed on unchanged.
AS3_NATIVE(as3_Matrix_createBox);
AS3_NATIVE(as3_Matrix_createGradientBox);
// The delta form leaves tx and ty out of the result, while transformPoint adds them. For a matrix
// that only translates, deltaTransformPoint gives back the point it was given and transformPoint
// moves it.
AS3_NATIVE(as3_Matrix_deltaTransformPoint);
AS3_NATIVE(as3_Matrix_identity);
AS3_NATIVE(as3_Matrix_invert);
AS3_NATIVE(as3_Matrix_rotate);
AS3_NATIVE(as3_Matrix_scale);
AS3_NATIVE(as3_Matrix_toString);
AS3_NATIVE(as3_Matrix_transformPoint);
AS3_NATIVE(as3_Matrix_translate);
// The four multipliers are expected in float fields 1 to 4 in the order red, green, blue, alpha,
// and go through the shared accessors. The offsets and color have natives of their own, which is
// why only those are declared here. The rows are in name order, so alpha comes first in the table.
AS3_NATIVE(as3_ColorTransform_construct);
// Each offset has its own getter and setter pair and does not use the shared float accessors the
// multipliers use. Moving an offset to those accessors would change the expected function in two
// rows for each channel.
AS3_NATIVE(as3_ColorTransform_get_alphaOffset);
AS3_NATIVE(as3_ColorTransform_set_alphaOffset);
AS3_NATIVE(as3_ColorTransform_get_blueOffset);
AS3_NATIVE(as3_ColorTransform_set_blueOffset);
// color is a single value standing for several stored ones: in ActionScript it packs the red,
// green and blue offsets into one RGB number. Setting it therefore touches more than one channel,
// so it cannot be a field accessor.
AS3_NATIVE(as3_ColorTransform_get_color);
AS3_NATIVE(as3_ColorTransform_set_color);
AS3_NATIVE(as3_ColorTransform_get_greenOffset);
AS3_NATIVE(as3_ColorTransform_set_greenOffset);
AS3_NATIVE(as3_ColorTransform_get_redOffset);
AS3_NATIVE(as3_ColorTransform_set_redOffset);
AS3_NATIVE(as3_ColorTransform_concat);
AS3_NATIVE(as3_ColorTransform_toString);
// PerspectiveProjection reserves hidden slot 1, has three getter and setter pairs with natives,
// and ends with toMatrix3D, which expects as3_native_unsupported. That makes its eight rows, 445
// to 452.
AS3_NATIVE(as3_PerspectiveProjection_construct);
// In ActionScript the field of view and the focal length describe the same lens, so changing one
// changes the other. Each has its own getter and setter here, and all four have to agree on which
// value is the stored one.
AS3_NATIVE(as3_PerspectiveProjection_get_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_set_fieldOfView);
AS3_NATIVE(as3_PerspectiveProjection_get_focalLength);
AS3_NATIVE(as3_PerspectiveProjection_set_focalLength);
AS3_NATIVE(as3_PerspectiveProjection_get_projectionCenter);
AS3_NATIVE(as3_PerspectiveProjection_set_projectionCenter);
// No constructor for Transform is declared: its class row expects as3_native_type_error, so a
// script that writes new Transform is meant to fail with a type error. The class is well known to
// the engine although its instance size is 0.
AS3_NATIVE(as3_Transform_get_matrix);
AS3_NATIVE(as3_Transform_set_matrix);
// colorTransform and matrix can be read and written here, while their concatenated forms, further
// down, have getters only.
AS3_NATIVE(as3_Transform_get_colorTransform);
AS3_NATIVE(as3_Transform_set_colorTransform);
// The four rows for matrix3D and perspectiveProjection have the SWF 10 mark, so a check made for
// an earlier SWF level has to pass over them. Transform's count of 12 includes them, which means
// that the number registered at such a level is smaller than member_count.
AS3_NATIVE(as3_Transform_get_matrix3D);
AS3_NATIVE(as3_Transform_set_matrix3D);
AS3_NATIVE(as3_Transform_get_perspectiveProjection);
AS3_NATIVE(as3_Transform_set_perspectiveProjection);
// concatenatedMatrix, concatenatedColorTransform and pixelBounds are results that depend on the
// parents of the display object, so each has a getter row and no setter.
AS3_NATIVE(as3_Transform_get_concatenatedMatrix);
AS3_NATIVE(as3_Transform_get_concatenatedColorTransform);
AS3_NATIVE(as3_Transform_get_pixelBounds);
// Declared through AS3_FINALIZER because its address goes into the finaliser column, which has a
// type of its own. Every class row with type code 36 names it, from EventDispatcher to
// ContextMenu, and no other row does; a dispatcher class added to the table has to follow the same
// pairing.
AS3_FINALIZER(as3_EventDispatcher_finalize);
// These five natives answer to the same names, in the same order, as the five rows of the
// IEventDispatcher interface. The interface rows, 282 to 286, leave the native null because an
// interface holds no code; EventDispatcher's rows, 472 to 476, supply it.
AS3_NATIVE(as3_EventDispatcher_addEventListener);
AS3_NATIVE(as3_EventDispatcher_dispatchEvent);
// hasEventListener and willTrigger are distinct natives: in ActionScript the first asks about this
// object alone and the second also asks about its ancestors in the event flow. Binding both names
// to one function would lose that difference.
AS3_NATIVE(as3_EventDispatcher_hasEventListener);
AS3_NATIVE(as3_EventDispatcher_removeEventListener);
AS3_NATIVE(as3_EventDispatcher_willTrigger);
// Event's size of 96 is repeated by every class derived from it in the table, so the subclasses
// keep their extra data within the same size. Three hidden slots are reserved at the head of its
// 43 rows.
AS3_NATIVE(as3_Event_construct);
// The six accessors of Event are getters without setters. bubbles, cancelable and type are settled
// when the event is made, and target, currentTarget and eventPhase are the dispatcher's business,
// so scripts get no way to write them.
AS3_NATIVE(as3_Event_get_bubbles);
AS3_NATIVE(as3_Event_get_cancelable);
AS3_NATIVE(as3_Event_get_currentTarget);
// The value matches the constants in the EventPhase run: CAPTURING_PHASE 1, AT_TARGET 2 and
// BUBBLING_PHASE 3. Those three are expected as static variables with a value, not as constant
// rows, so the kind has to be checked as well as the number.
AS3_NATIVE(as3_Event_get_eventPhase);
// A shared slot getter, expected for Event.target and again for TextFormat.tabStops. Both classes
// reserve hidden slots at the start of their runs, so reordering or removing those slots could
// change what this function returns.
AS3_NATIVE(as3_get_slot0);
AS3_NATIVE(as3_Event_get_type);
// The base clone serves Event. TextEvent, FocusEvent and KeyboardEvent expect
// as3_event_subclass_clone, and TimerEvent has its own. MouseEvent has no clone row, so nothing in
// its run replaces the inherited one.
AS3_NATIVE(as3_Event_clone);
// A helper that scripts call from their own toString to build the text of an event, so it is a
// public row and not merely an internal detail of as3_Event_toString.
AS3_NATIVE(as3_Event_formatToString);
// Reads what preventDefault sets. Whether a request to prevent the default counts at all depends
// on cancelable, so the two natives and that getter have to agree.
AS3_NATIVE(as3_Event_isDefaultPrevented);
AS3_NATIVE(as3_Event_preventDefault);
// Two strengths of stopping are expected as separate natives. In ActionScript the immediate form
// also skips the remaining listeners on the current object, while stopPropagation lets those
// finish and stops the event from going further.
AS3_NATIVE(as3_Event_stopImmediatePropagation);
AS3_NATIVE(as3_Event_stopPropagation);
// TextEvent, TimerEvent and KeyboardEvent replace this with their own toString. MouseEvent and
// FocusEvent have no toString row, so for them the inherited function is the one in force.
AS3_NATIVE(as3_Event_toString);
// TextEvent's six rows are the text accessor pair, clone, toString and two constants. ErrorEvent
// is derived from it, and IOErrorEvent from ErrorEvent, but both expect the unsupported
// constructor.
AS3_NATIVE(as3_TextEvent_construct);
// Reads the same slot under two meanings: it is text on TextEvent and relatedObject on MouseEvent
// and FocusEvent. The caller's class decides which, and the writes go through different setters
// for the same reason.
AS3_NATIVE(as3_get_slot2);
// The getter for text is shared but the setter is not: a string is stored here, while the
// relatedObject rows that read the same slot name as3_event_set_relatedObject.
AS3_NATIVE(as3_TextEvent_set_text);
// One clone for TextEvent, FocusEvent and KeyboardEvent. It has to copy the data of whichever
// subclass it is called on, so a field added to one of the three must be considered here and not
// just in that class's constructor.
AS3_NATIVE(as3_event_subclass_clone);
AS3_NATIVE(as3_TextEvent_toString);
// MouseEvent's 40 rows are 23 accessors, one method and 16 constants. The single method,
// updateAfterEvent, expects as3_native_no_op, so scripts may call it without effect.
AS3_NATIVE(as3_MouseEvent_construct);
// altKey, commandKey and controlKey have getters and setters shared by MouseEvent and
// KeyboardEvent. The two classes therefore have to keep those modifier states in the same place,
// and a change of storage for one affects the other.
AS3_NATIVE(as3_event_get_altKey);
AS3_NATIVE(as3_event_set_altKey);
AS3_NATIVE(as3_MouseEvent_get_buttonDown);
AS3_NATIVE(as3_MouseEvent_set_buttonDown);
// clickCount is read-only, unlike buttonDown and delta beside it. A setter would be one row more
// than the expected 40.
AS3_NATIVE(as3_MouseEvent_get_clickCount);
AS3_NATIVE(as3_event_get_commandKey);
AS3_NATIVE(as3_event_set_commandKey);
AS3_NATIVE(as3_event_get_controlKey);
AS3_NATIVE(as3_event_set_controlKey);
// The getter for ctrlKey is shared by the mouse and keyboard events but each class has its own
// setter. ctrlKey and controlKey are also separate rows with separate natives, so the two names
// may be treated differently.
AS3_NATIVE(as3_event_get_ctrlKey);
AS3_NATIVE(as3_MouseEvent_set_ctrlKey);
// The wheel movement is writable, so a script can build a wheel event by hand and dispatch it. The
// matching event name is the constant MOUSE_WHEEL with the text mouseWheel.
AS3_NATIVE(as3_MouseEvent_get_delta);
AS3_NATIVE(as3_MouseEvent_set_delta);
// localX is read through the plain getter for float field 5 but written here. That split leaves
// room for the write to do more than store a number, so the setter should not be replaced by
// as3_set_f32_field5 just because the field is the same.
AS3_NATIVE(as3_MouseEvent_set_localX);
// First needed for MouseEvent.localY, and used again for DropShadowFilter.strength and
// GradientGlowFilter.distance. The plain setter for this field is declared much later, with the
// filters, because localY has its own setter and does not need it.
AS3_NATIVE(as3_get_f32_field6);
AS3_NATIVE(as3_MouseEvent_set_localY);
// Shared by MouseEvent and FocusEvent, which both read the value back through as3_get_slot2.
AS3_NATIVE(as3_event_set_relatedObject);
// The most widely shared of the modifier accessors: MouseEvent, FocusEvent and KeyboardEvent all
// name this getter and the setter below it, whereas altKey and the others are not expected on
// FocusEvent.
AS3_NATIVE(as3_event_get_shiftKey);
AS3_NATIVE(as3_event_set_shiftKey);
// stageX and stageY are getters without setters and have natives of their own, while localX and
// localY can be set. The stage position is thus meant to be obtained from the event and not
// assigned.
AS3_NATIVE(as3_MouseEvent_get_stageX);
AS3_NATIVE(as3_MouseEvent_get_stageY);
// TimerEvent has five rows: clone, toString, an updateAfterEvent bound to as3_native_no_op, and
// the constants TIMER and TIMER_COMPLETE. It has no accessor rows, as it adds no data a script can
// read.
AS3_NATIVE(as3_TimerEvent_construct);
// Unlike the text, focus and keyboard events, which share one clone, this class has its own.
// Anything changed in as3_event_subclass_clone does not carry over to timer events.
AS3_NATIVE(as3_TimerEvent_clone);
AS3_NATIVE(as3_TimerEvent_toString);
// FocusEvent has two natives declared at its place in the list, this constructor and the keyCode
// accessor pair being counted as shared. Everything else in its 11 rows was declared earlier for
// MouseEvent and TextEvent, apart from four constants.
AS3_NATIVE(as3_FocusEvent_construct);
// keyCode is expected on both FocusEvent and KeyboardEvent through the same pair of natives. The
// values scripts compare it with are the uint constants in Keyboard's run, such as ENTER 13 and
// LEFT 37.
AS3_NATIVE(as3_event_get_keyCode);
AS3_NATIVE(as3_event_set_keyCode);
AS3_NATIVE(as3_KeyboardEvent_construct);
// charCode has its own pair of natives because only KeyboardEvent carries it. It names a character
// where keyCode names a key, so the two must not be swapped: the A key is 65 in either case of the
// letter.
AS3_NATIVE(as3_KeyboardEvent_get_charCode);
AS3_NATIVE(as3_KeyboardEvent_set_charCode);
// KeyboardEvent's own setter for ctrlKey; the getter is the one shared with MouseEvent. The two
// setters have to leave the state where that single getter can find it.
AS3_NATIVE(as3_KeyboardEvent_set_ctrlKey);
// The numbers scripts expect are in KeyLocation's run: STANDARD 0, LEFT 1, RIGHT 2 and NUM_PAD 3.
// As the constants are rows in name order, STANDARD comes last although its value is the lowest.
AS3_NATIVE(as3_KeyboardEvent_get_keyLocation);
AS3_NATIVE(as3_KeyboardEvent_set_keyLocation);
// After this the table passes through Mouse, Keyboard, the unsupported events and several classes
// made of constants, rows 603 to 816, without needing a new native. Those 214 rows use constants,
// or shared stubs that do nothing, return a fixed answer or report no support.
AS3_NATIVE(as3_KeyboardEvent_toString);
// Six class rows use this constructor: DisplayObject, InteractiveObject, DisplayObjectContainer,
// Sprite, Shape and StaticText. It has to work for whichever of them is being made, so anything
// that belongs to one class needs a constructor of its own, as MovieClip and Bitmap have.
AS3_NATIVE(as3_display_object_construct);
// Stage repeats the alpha setter with as3_native_unsupported and leaves the getter alone. It does
// so for 24 setters in all, so on a Stage such a property can be read through the inherited getter
// while writing it meets the unsupported native.
AS3_NATIVE(as3_DisplayObject_get_alpha);
AS3_NATIVE(as3_DisplayObject_set_alpha);
// The strings a script passes come from BlendMode's run of 14 constants, for example normal and
// multiply. Those constants are plain text, so this getter has to give back the very same spelling
// for a comparison to hold.
AS3_NATIVE(as3_DisplayObject_get_blendMode);
AS3_NATIVE(as3_DisplayObject_set_blendMode);
// cacheAsBitmap is a real pair of natives, in contrast to opaqueBackground further on, whose
// getter returns null and whose setter does nothing.
AS3_NATIVE(as3_DisplayObject_get_cacheAsBitmap);
AS3_NATIVE(as3_DisplayObject_set_cacheAsBitmap);
// filters exchanges a whole array. In ActionScript the getter hands back a copy, so a script
// changes a filter and then assigns the array again; the setter is the point at which a change
// takes effect.
AS3_NATIVE(as3_DisplayObject_get_filters);
AS3_NATIVE(as3_DisplayObject_set_filters);
// height and width are replaced on TextField by natives of that class, so a change made here does
// not reach text fields. For other display classes in the table no such row exists and these are
// inherited.
AS3_NATIVE(as3_DisplayObject_get_height);
AS3_NATIVE(as3_DisplayObject_set_height);
// Read-only on display objects. Stage adds a loaderInfo setter row bound to
// as3_native_unsupported, which is the only setter by that name in the table.
AS3_NATIVE(as3_DisplayObject_get_loaderInfo);
AS3_NATIVE(as3_DisplayObject_get_mask);
AS3_NATIVE(as3_DisplayObject_set_mask);
// The pointer position is derived afresh for the object asked, so mouseX and mouseY are getters
// without setters. Two objects with different transforms give different numbers for one pointer
// position.
AS3_NATIVE(as3_DisplayObject_get_mouseX);
AS3_NATIVE(as3_DisplayObject_get_mouseY);
// name is also what getChildByName on a container looks for, so a change to how names are stored
// or compared has to suit both.
AS3_NATIVE(as3_DisplayObject_get_name);
AS3_NATIVE(as3_DisplayObject_set_name);
// parent, root and stage are read-only: they follow from where the object sits in the display
// list, and scripts change them by adding or removing children.
AS3_NATIVE(as3_DisplayObject_get_parent);
AS3_NATIVE(as3_DisplayObject_get_root);
// The plain rotation is expected at every SWF level. The rows for rotationX, rotationY and
// rotationZ carry the SWF 10 mark instead, even though a turn about z looks like a plain rotation.
AS3_NATIVE(as3_DisplayObject_get_rotation);
AS3_NATIVE(as3_DisplayObject_set_rotation);
// The first of ten rows on DisplayObject with the SWF 10 mark: getters and setters for the three
// axis rotations, scaleZ and z. They are part of the run's 61 rows, so below SWF 10 just 51 of
// them are registered.
AS3_NATIVE(as3_DisplayObject_get_rotationX);
AS3_NATIVE(as3_DisplayObject_set_rotationX);
AS3_NATIVE(as3_DisplayObject_get_rotationY);
AS3_NATIVE(as3_DisplayObject_set_rotationY);
AS3_NATIVE(as3_DisplayObject_get_rotationZ);
AS3_NATIVE(as3_DisplayObject_set_rotationZ);
// Both accessors are native here, while Stage repeats the setter with as3_native_unsupported. The
// same goes for scaleX, scaleY and scrollRect.
AS3_NATIVE(as3_DisplayObject_get_scale9Grid);
AS3_NATIVE(as3_DisplayObject_set_scale9Grid);
AS3_NATIVE(as3_DisplayObject_get_scaleX);
AS3_NATIVE(as3_DisplayObject_set_scaleX);
AS3_NATIVE(as3_DisplayObject_get_scaleY);
AS3_NATIVE(as3_DisplayObject_set_scaleY);
// scaleX and scaleY are plain rows, but scaleZ is expected for SWF 10 and up only. Treating the
// three scales in one loop would register scaleZ too widely.
AS3_NATIVE(as3_DisplayObject_get_scaleZ);
AS3_NATIVE(as3_DisplayObject_set_scaleZ);
// A scroll rectangle both clips the object and shifts its content, which is why it is kept apart
// from mask. It is exchanged as a Rectangle value, so the getter and setter have to agree on its
// fields.
AS3_NATIVE(as3_DisplayObject_get_scrollRect);
AS3_NATIVE(as3_DisplayObject_set_scrollRect);
AS3_NATIVE(as3_DisplayObject_get_stage);
// The Transform object that scripts use comes from this getter, since the class row of Transform
// expects a type error from its constructor. matrix and colorTransform are then read and written
// through that object.
AS3_NATIVE(as3_DisplayObject_get_transform);
AS3_NATIVE(as3_DisplayObject_set_transform);
AS3_NATIVE(as3_DisplayObject_get_visible);
AS3_NATIVE(as3_DisplayObject_set_visible);
AS3_NATIVE(as3_DisplayObject_get_width);
AS3_NATIVE(as3_DisplayObject_set_width);
// x and y are ordinary rows and z is a SWF 10 row. On a Point or Rectangle the same names go to
// plain float fields, but on a display object they have natives of their own.
AS3_NATIVE(as3_DisplayObject_get_x);
AS3_NATIVE(as3_DisplayObject_set_x);
AS3_NATIVE(as3_DisplayObject_get_y);
AS3_NATIVE(as3_DisplayObject_set_y);
AS3_NATIVE(as3_DisplayObject_get_z);
AS3_NATIVE(as3_DisplayObject_set_z);
// getBounds and getRect are two natives because ActionScript counts the width of strokes in the
// first and leaves it out of the second. For a shape without strokes both give the same rectangle.
AS3_NATIVE(as3_DisplayObject_getBounds);
AS3_NATIVE(as3_DisplayObject_getRect);
// globalToLocal and localToGlobal are inverses and have a native each. A change to the chain of
// transforms used by one has to be matched in the other, or a point taken there and back no longer
// returns to its start.
AS3_NATIVE(as3_DisplayObject_globalToLocal);
// hitTestObject compares two objects, while hitTestPoint takes a position and, in ActionScript, an
// optional flag that asks for the actual shape instead of the bounding box. They need different
// arguments and so cannot share a function.
AS3_NATIVE(as3_DisplayObject_hitTestObject);
AS3_NATIVE(as3_DisplayObject_hitTestPoint);
AS3_NATIVE(as3_DisplayObject_localToGlobal);
// InteractiveObject's twelve rows are six accessor pairs. Four have natives; contextMenu and
// focusRect expect a getter that returns null and a setter that does nothing, so a script that
// assigns them reads back null.
AS3_NATIVE(as3_InteractiveObject_get_doubleClickEnabled);
AS3_NATIVE(as3_InteractiveObject_set_doubleClickEnabled);
// mouseEnabled decides about the object itself, while mouseChildren on a container decides about
// its descendants. Stage repeats the setter of this one as unsupported but has no row for
// mouseChildren.
AS3_NATIVE(as3_InteractiveObject_get_mouseEnabled);
AS3_NATIVE(as3_InteractiveObject_set_mouseEnabled);
AS3_NATIVE(as3_InteractiveObject_get_tabEnabled);
AS3_NATIVE(as3_InteractiveObject_set_tabEnabled);
// Tab order is an explicit number and tabEnabled a separate switch, so an object may have an index
// and still be left out of the tab order. Both setters are repeated on Stage with
// as3_native_unsupported.
AS3_NATIVE(as3_InteractiveObject_get_tabIndex);
AS3_NATIVE(as3_InteractiveObject_set_tabIndex);
// DisplayObjectContainer has the flags value 17, which it shares with DisplayObject alone. Its 19
// rows, 890 to 908, hold six accessors and thirteen methods.
AS3_NATIVE(as3_DisplayObjectContainer_get_mouseChildren);
AS3_NATIVE(as3_DisplayObjectContainer_set_mouseChildren);
// A count that follows from adding and removing children, so there is no setter row. Valid
// positions for getChildAt run from 0 to one below this number.
AS3_NATIVE(as3_DisplayObjectContainer_get_numChildren);
AS3_NATIVE(as3_DisplayObjectContainer_get_tabChildren);
AS3_NATIVE(as3_DisplayObjectContainer_set_tabChildren);
// addChild and addChildAt have separate natives. The indexed form also needs a check on the
// position, and in ActionScript an index equal to the number of children is allowed and appends.
AS3_NATIVE(as3_DisplayObjectContainer_addChild);
AS3_NATIVE(as3_DisplayObjectContainer_addChildAt);
// In ActionScript contains is true for the container itself and for descendants at any depth,
// which makes it a wider test than looking for an index among the direct children.
AS3_NATIVE(as3_DisplayObjectContainer_contains);
AS3_NATIVE(as3_DisplayObjectContainer_getChildAt);
AS3_NATIVE(as3_DisplayObjectContainer_getChildByName);
AS3_NATIVE(as3_DisplayObjectContainer_getChildIndex);
// LumoFunctions has a static method of nearly the same name with a native of its own,
// as3_LumoFunctions_lumoGetObjectsUnderPoint. The constants in that class have separate bits for
// the two queries, so they are not interchangeable.
AS3_NATIVE(as3_DisplayObjectContainer_getObjectsUnderPoint);
// removeChild is given the object and removeChildAt its position. Removing by position while
// counting upwards skips entries, since each removal moves the later children down by one.
AS3_NATIVE(as3_DisplayObjectContainer_removeChild);
AS3_NATIVE(as3_DisplayObjectContainer_removeChildAt);
// Moving a child to a new index shifts the children between the old and the new place, whereas the
// two swap natives exchange two children and leave the others where they are.
AS3_NATIVE(as3_DisplayObjectContainer_setChildIndex);
AS3_NATIVE(as3_DisplayObjectContainer_swapChildren);
AS3_NATIVE(as3_DisplayObjectContainer_swapChildrenAt);
// Sprite's run starts with hidden slot 2, one above the slot 1 that DisplayObject reserves,
// because slot numbers carry on through the chain of superclasses. MovieClip, derived from Sprite,
// goes on with slot 3.
AS3_NATIVE(as3_Sprite_get_buttonMode);
AS3_NATIVE(as3_Sprite_set_buttonMode);
// dropTarget has a getter and no setter: it reports a result of dragging, and startDrag and
// stopDrag are what influence it.
AS3_NATIVE(as3_Sprite_get_dropTarget);
// Expected for Sprite.graphics and Shape.graphics. Both classes reserve hidden slot 2, and the
// shared function means that this part of their layout has to stay the same. MorphShape has no
// graphics row.
AS3_NATIVE(as3_get_graphics);
// The getter and setter have natives, whereas the neighbouring soundTransform pair is expected to
// be unsupported and useHandCursor to answer false and ignore writes.
AS3_NATIVE(as3_Sprite_get_hitArea);
AS3_NATIVE(as3_Sprite_set_hitArea);
AS3_NATIVE(as3_Sprite_startDrag);
AS3_NATIVE(as3_Sprite_stopDrag);
// FrameLabel, the class before Scene, needs no declaration: its frame getter is the shared
// as3_get_i32_field2 and its name getter is as3_Error_get_message. Both classes expect the
// unsupported constructor, so scripts receive such objects from a movie clip and do not create
// them.
AS3_NATIVE(as3_Scene_get_labels);
// Scene has its own getter for name, although FrameLabel, in the run just before, borrows the one
// from Error. The two name members must not be taken for one.
AS3_NATIVE(as3_Scene_get_name);
AS3_NATIVE(as3_Scene_get_numFrames);
// MovieClip does not use the constructor that Sprite uses. Its 21 rows, 927 to 947, start with
// hidden slot 3 and go on with eleven accessor rows and nine methods.
AS3_NATIVE(as3_MovieClip_construct);
// Frame numbers are one-based in ActionScript, so the first frame gives 1 and the last gives
// totalFrames. The getter has no setter beside it; moving the playhead is left to the methods.
AS3_NATIVE(as3_MovieClip_get_currentFrame);
// currentLabel gives one name and currentLabels the list for the current scene. They are
// neighbouring rows whose names differ by a single letter, so the natives are easy to mix up.
AS3_NATIVE(as3_MovieClip_get_currentLabel);
AS3_NATIVE(as3_MovieClip_get_currentLabels);
AS3_NATIVE(as3_MovieClip_get_currentScene);
// MovieClip and SimpleButton both expect an enabled pair, each with natives of its own, so a
// change to one does not reach the other.
AS3_NATIVE(as3_MovieClip_get_enabled);
AS3_NATIVE(as3_MovieClip_set_enabled);
// Also expected for framesLoaded. A clip therefore reports as many loaded frames as it has in
// total, and a preloader that compares the two finds them equal at once.
AS3_NATIVE(as3_MovieClip_get_totalFrames);
AS3_NATIVE(as3_MovieClip_get_scenes);
// Native on MovieClip, while the trackAsMenu pair on SimpleButton expects as3_native_unsupported.
AS3_NATIVE(as3_MovieClip_get_trackAsMenu);
AS3_NATIVE(as3_MovieClip_set_trackAsMenu);
// gotoAndPlay and gotoAndStop differ in the state they leave the clip in. In ActionScript both
// accept a frame number or a label, with an optional scene, so the parsing of those arguments
// should stay the same in the two.
AS3_NATIVE(as3_MovieClip_gotoAndPlay);
AS3_NATIVE(as3_MovieClip_gotoAndStop);
AS3_NATIVE(as3_MovieClip_nextFrame);
AS3_NATIVE(as3_MovieClip_nextScene);
AS3_NATIVE(as3_MovieClip_play);
AS3_NATIVE(as3_MovieClip_prevFrame);
AS3_NATIVE(as3_MovieClip_prevScene);
AS3_NATIVE(as3_MovieClip_stop);
// Not part of the public ActionScript documentation for movie clips, yet compiled movies call it
// to attach code to frames. In such calls the frame index counts from zero, so 0 stands for the
// frame that currentFrame reports as 1.
AS3_NATIVE(as3_MovieClip_addFrameScript);
// MorphShape has a constructor but no member rows: its first_member is 950 and its count 0, the
// same index at which GradientType starts. What scripts can do with it comes from DisplayObject.
AS3_NATIVE(as3_MorphShape_construct);
// Graphics expects a native for every one of its fourteen methods, with hidden slot 1 as the
// fifteenth row. Its constructor is as3_native_unsupported, so scripts reach an instance through
// the graphics getter of a Sprite or Shape.
AS3_NATIVE(as3_Graphics_beginBitmapFill);
AS3_NATIVE(as3_Graphics_beginFill);
// The text arguments come from classes of constants listed just before Graphics: linear and radial
// from GradientType, pad, reflect and repeat from SpreadMethod, rgb and linearRGB from
// InterpolationMethod. The colours, alphas and ratios are parallel arrays, so their lengths have
// to agree.
AS3_NATIVE(as3_Graphics_beginGradientFill);
AS3_NATIVE(as3_Graphics_clear);
// A quadratic curve in ActionScript, with one control point followed by the anchor. Like lineTo it
// starts at the current position, so the order of the drawing calls matters.
AS3_NATIVE(as3_Graphics_curveTo);
// drawCircle, drawEllipse, drawRect and drawRoundRect have a native each. In ActionScript a circle
// is given by its centre and an ellipse by the corner of its box, so the same two numbers place
// them differently.
AS3_NATIVE(as3_Graphics_drawCircle);
AS3_NATIVE(as3_Graphics_drawEllipse);
AS3_NATIVE(as3_Graphics_drawRect);
AS3_NATIVE(as3_Graphics_drawRoundRect);
// Closes the fill started by one of the begin calls. Kept as its own native since clear also
// throws away what has been drawn, while ending a fill keeps it.
AS3_NATIVE(as3_Graphics_endFill);
AS3_NATIVE(as3_Graphics_lineGradientStyle);
// The names for scaling, caps and joints are the string constants of LineScaleMode, CapsStyle and
// JointStyle, for instance none, round and square for caps. NONE appears in two of those classes
// with the same text, and the position of the argument tells them apart.
AS3_NATIVE(as3_Graphics_lineStyle);
AS3_NATIVE(as3_Graphics_lineTo);
AS3_NATIVE(as3_Graphics_moveTo);
// BitmapData is made by scripts, so it has a real constructor, an instance size of 72 and a
// finaliser. It is derived from Object and keeps type code 35, unlike Bitmap, which is a display
// object with code 36.
AS3_NATIVE(as3_BitmapData_construct);
// The only class row that names this finaliser is BitmapData. The row for dispose expects
// as3_native_unsupported, so a script cannot let go of the pixels early and the finaliser is the
// expected place for cleaning up.
AS3_FINALIZER(as3_BitmapData_finalize);
// The height has its own native but the width row names the shared as3_get_i32_field2, which
// FrameLabel.frame uses too. Reordering the integer fields of BitmapData would therefore affect
// width without touching a BitmapData function.
AS3_NATIVE(as3_BitmapData_get_height);
AS3_NATIVE(as3_BitmapData_get_transparent);
// Together with height, width and transparent this is all that has a working expectation: the
// other 28 of the 32 rows, from applyFilter to unlock, expect as3_native_unsupported.
AS3_NATIVE(as3_BitmapData_clone);
// Bitmap is the display object that shows a BitmapData. Its six rows are three accessor pairs, all
// with natives, and it takes the dispatcher finaliser, not the one for pixel data.
AS3_NATIVE(as3_Bitmap_construct);
AS3_NATIVE(as3_Bitmap_get_bitmapData);
AS3_NATIVE(as3_Bitmap_set_bitmapData);
// The allowed strings are the constants of PixelSnapping: always, auto and never. The setter
// receives text, so an unknown word has to be dealt with here.
AS3_NATIVE(as3_Bitmap_get_pixelSnapping);
AS3_NATIVE(as3_Bitmap_set_pixelSnapping);
AS3_NATIVE(as3_Bitmap_get_smoothing);
AS3_NATIVE(as3_Bitmap_set_smoothing);
// SimpleButton has 16 rows in eight accessor pairs and no methods. The four state pairs and
// enabled have natives, soundTransform and trackAsMenu are expected to be unsupported, and
// useHandCursor answers false.
AS3_NATIVE(as3_SimpleButton_construct);
AS3_NATIVE(as3_SimpleButton_get_downState);
AS3_NATIVE(as3_SimpleButton_set_downState);
AS3_NATIVE(as3_SimpleButton_get_enabled);
AS3_NATIVE(as3_SimpleButton_set_enabled);
// The hit test state is a display object that marks the active area. In ActionScript it is not
// drawn, so it needs its own pair of natives beside the up, over and down states.
AS3_NATIVE(as3_SimpleButton_get_hitTestState);
AS3_NATIVE(as3_SimpleButton_set_hitTestState);
AS3_NATIVE(as3_SimpleButton_get_overState);
AS3_NATIVE(as3_SimpleButton_set_overState);
AS3_NATIVE(as3_SimpleButton_get_upState);
AS3_NATIVE(as3_SimpleButton_set_upState);
// Named by bytesTotal and by bytesLoaded. The two always agree, so loading looks complete to a
// script from the first look. Sound follows the same pattern with a native of its own.
AS3_NATIVE(as3_LoaderInfo_get_bytesTotal);
// The second and last native of LoaderInfo. Its 19 rows are all getters; fourteen expect
// as3_native_unsupported, bytes gives null and url an empty string. The Loader class after it has
// six rows, each of them unsupported.
AS3_NATIVE(as3_LoaderInfo_get_parameters);
// Stage has a constructor of its own but no well-known mark, unlike the other display classes that
// can be constructed. Its 50 rows include 24 setters bound to as3_native_unsupported that take the
// place of inherited ones.
AS3_NATIVE(as3_Stage_construct);
// The strings are those of StageQuality: best, high, low and medium. LoaderInfo, System and the
// other stage neighbours have no such member, so this pair is the one place where the setting is
// read or written.
AS3_NATIVE(as3_Stage_get_quality);
AS3_NATIVE(as3_Stage_set_quality);
// StageAlign's constants are short codes, such as T for TOP and TL for TOP_LEFT. A script compares
// against those codes, so the getter must not return the long names.
AS3_NATIVE(as3_Stage_get_align);
AS3_NATIVE(as3_Stage_set_align);
// focus exchanges an InteractiveObject or null, since nothing need have the focus.
// isFocusInaccessible, near the end of the run, expects a native that answers false.
AS3_NATIVE(as3_Stage_get_focus);
AS3_NATIVE(as3_Stage_set_focus);
// Writable here, whereas the frameRate getter of LoaderInfo expects as3_native_unsupported. A
// script that wants the current rate has to ask the stage.
AS3_NATIVE(as3_Stage_get_frameRate);
AS3_NATIVE(as3_Stage_set_frameRate);
// The four strings come from StageScaleMode: exactFit, noBorder, noScale and showAll. They are
// written in camel case, while the constant names use underscores, so EXACT_FIT has the text
// exactFit.
AS3_NATIVE(as3_Stage_get_scaleMode);
AS3_NATIVE(as3_Stage_set_scaleMode);
AS3_NATIVE(as3_Stage_get_stageFocusRect);
AS3_NATIVE(as3_Stage_set_stageFocusRect);
// The stage size can be read through a native, but the setter rows for stageHeight and stageWidth
// expect as3_native_type_error. That differs from the inherited setters on Stage, which are bound
// to as3_native_unsupported. The full-screen size comes from the shared display getters.
AS3_NATIVE(as3_Stage_get_stageHeight);
AS3_NATIVE(as3_Stage_get_stageWidth);
// In ActionScript this asks for a render event before the next drawing, which listeners know by
// the constant RENDER with the text render. Without the request no such event is sent.
AS3_NATIVE(as3_Stage_invalidate);
// System is one of the few rows with no superclass at all. Its nine rows are static, and just
// totalMemory and gc have natives; the clipboard, pausing and exit members expect
// as3_native_unsupported.
AS3_NATIVE(as3_System_get_totalMemory);
AS3_NATIVE(as3_System_gc);
// The one static member of ApplicationDomain. The three instance rows, parentDomain, getDefinition
// and hasDefinition, expect as3_native_unsupported, so a script may hold the current domain but
// gets little from it.
AS3_NATIVE(as3_ApplicationDomain_get_currentDomain);
// Only the getter of conversionMode is native; the setter expects as3_native_unsupported. The
// string should be one of the constants in IMEConversionMode, where the name and the text are the
// same, such as UNKNOWN.
AS3_NATIVE(as3_IME_get_conversionMode);
// Named by BitmapFilter and by the nine filters derived from it, including ConvolutionFilter and
// DisplacementMapFilter, whose constructors are unsupported. All ten rows have size 96, so one
// finaliser can treat every filter alike.
AS3_FINALIZER(as3_filter_finalize);
// The only clone row among the filters. None of the nine subclasses lists its own, so this one
// function has to copy every kind of filter, and a filter with new data needs it to be taken into
// account here.
AS3_NATIVE(as3_BitmapFilter_clone);
// BevelFilter has twelve accessor pairs, 24 rows, and no methods. Several of its natives are
// shared with GradientBevelFilter, and so the fields behind them have to keep the same places in
// both.
AS3_NATIVE(as3_BevelFilter_construct);
// Used by the two bevel filters. DropShadowFilter and GradientGlowFilter each have their own angle
// natives, so there are three implementations of what scripts see as one property.
AS3_NATIVE(as3_filter_get_angle);
AS3_NATIVE(as3_filter_set_angle);
// Field 7 is distance on both bevel filters and is used nowhere else. The same property is in
// field 5 on the drop shadow and in field 6 on the gradient glow, so the layout differs from
// filter to filter.
AS3_NATIVE(as3_get_f32_field7);
AS3_NATIVE(as3_set_f32_field7);
// The highlight and the shadow each have a separate alpha and colour, in natives only BevelFilter
// uses. GradientBevelFilter has arrays of colours, alphas and ratios in their place.
AS3_NATIVE(as3_BevelFilter_get_highlightAlpha);
AS3_NATIVE(as3_BevelFilter_set_highlightAlpha);
AS3_NATIVE(as3_BevelFilter_get_highlightColor);
AS3_NATIVE(as3_BevelFilter_set_highlightColor);
// Two natives exist for knockout. This one serves BevelFilter and GradientBevelFilter, and
// as3_filter_get_knockout serves the drop shadow, glow and gradient glow filters. Picking the
// wrong one for a class still compiles, as the signatures are the same.
AS3_NATIVE(as3_filter_get_knockout_bevel);
AS3_NATIVE(as3_filter_set_knockout_bevel);
// Shared by six filters, in fact by every filter row set that has a quality member: both bevels,
// blur, drop shadow, glow and gradient glow. The named levels are LOW 1, MEDIUM 2 and HIGH 3, as
// int constants.
AS3_NATIVE(as3_filter_get_quality);
AS3_NATIVE(as3_filter_set_quality);
AS3_NATIVE(as3_BevelFilter_get_shadowAlpha);
AS3_NATIVE(as3_BevelFilter_set_shadowAlpha);
AS3_NATIVE(as3_BevelFilter_get_shadowColor);
AS3_NATIVE(as3_BevelFilter_set_shadowColor);
// Field 8 is strength on both bevel filters and has no other use in the table. For comparison,
// strength is in field 6 on the drop shadow and in field 4 on the two glow filters.
AS3_NATIVE(as3_get_f32_field8);
AS3_NATIVE(as3_set_f32_field8);
// Type is one of the strings full, inner and outer from BitmapFilterType. The two bevel filters
// share this pair and GradientGlowFilter has its own.
AS3_NATIVE(as3_filter_get_bevel_type);
AS3_NATIVE(as3_filter_set_bevel_type);
// A blur filter has no native accessors of its own: blurX and blurY are float fields 1 and 2, and
// quality uses the shared pair. Its blur is therefore in other fields than on every other filter,
// which begin at 2 or 4.
AS3_NATIVE(as3_BlurFilter_construct);
// ColorMatrixFilter has a single property. After it the table lists ConvolutionFilter and
// DisplacementMapFilter with 18 rows each, all bound to as3_native_unsupported, so the
// declarations go on with the drop shadow.
AS3_NATIVE(as3_ColorMatrixFilter_construct);
// In ActionScript the matrix is an array of 20 numbers, four rows of five, where the fifth number
// in a row is an offset. It crosses as an array and not as single fields, so it needs its own
// natives.
AS3_NATIVE(as3_ColorMatrixFilter_get_matrix);
AS3_NATIVE(as3_ColorMatrixFilter_set_matrix);
// DropShadowFilter has eleven accessor pairs, 22 rows. Blur is in fields 2 and 3, distance in
// field 5 and strength in field 6, all through the shared float accessors.
AS3_NATIVE(as3_DropShadowFilter_construct);
// alpha, color and inner have natives shared by DropShadowFilter and GlowFilter. The two filters
// have to keep those values in the same place, while other members differ: the glow has no angle,
// distance or hideObject.
AS3_NATIVE(as3_filter_get_alpha);
AS3_NATIVE(as3_filter_set_alpha);
// Separate from as3_filter_get_angle, which the bevel filters use. In ActionScript the angle is
// given in degrees, so if it is stored otherwise the getter and the setter both have to convert.
AS3_NATIVE(as3_DropShadowFilter_get_angle);
AS3_NATIVE(as3_DropShadowFilter_set_angle);
AS3_NATIVE(as3_filter_get_color);
AS3_NATIVE(as3_filter_set_color);
// hideObject is expected on this filter alone. In ActionScript it shows the shadow without the
// object, which differs from knockout, where the object also cuts its shape out of the shadow.
AS3_NATIVE(as3_DropShadowFilter_get_hideObject);
AS3_NATIVE(as3_DropShadowFilter_set_hideObject);
AS3_NATIVE(as3_filter_get_inner);
AS3_NATIVE(as3_filter_set_inner);
// The knockout pair for the drop shadow, glow and gradient glow filters. The bevel filters use the
// pair ending in bevel.
AS3_NATIVE(as3_filter_get_knockout);
AS3_NATIVE(as3_filter_set_knockout);
// Declared at its first use, DropShadowFilter.strength; GradientGlowFilter.distance is its other
// row. The matching getter appears far earlier because MouseEvent.localY needs it.
AS3_NATIVE(as3_set_f32_field6);
// Every accessor of GlowFilter is shared, so only the constructor is declared. Its eight pairs
// make 16 rows, and its strength is in field 4, where BevelFilter keeps blurX.
AS3_NATIVE(as3_GlowFilter_construct);
// Apart from colours, alphas and ratios, this filter reuses what BevelFilter uses: angle, blur in
// fields 4 and 5, distance in 7, strength in 8, knockout, quality and type.
AS3_NATIVE(as3_GradientBevelFilter_construct);
// alphas, colors and ratios belong together: entry by entry they describe one gradient stop. In
// ActionScript the ratios run from 0 to 255, so a stop in the middle is at about 128.
AS3_NATIVE(as3_GradientBevelFilter_get_alphas);
AS3_NATIVE(as3_GradientBevelFilter_set_alphas);
AS3_NATIVE(as3_GradientBevelFilter_get_colors);
AS3_NATIVE(as3_GradientBevelFilter_set_colors);
AS3_NATIVE(as3_GradientBevelFilter_get_ratios);
AS3_NATIVE(as3_GradientBevelFilter_set_ratios);
// GradientGlowFilter has the same eleven property names as GradientBevelFilter but a different
// layout: blur in fields 2 and 3, strength in 4 and distance in 6. A function that works on one
// must not be lent to the other on the strength of the names.
AS3_NATIVE(as3_GradientGlowFilter_construct);
AS3_NATIVE(as3_GradientGlowFilter_get_alphas);
AS3_NATIVE(as3_GradientGlowFilter_set_alphas);
AS3_NATIVE(as3_GradientGlowFilter_get_angle);
AS3_NATIVE(as3_GradientGlowFilter_set_angle);
AS3_NATIVE(as3_GradientGlowFilter_get_colors);
AS3_NATIVE(as3_GradientGlowFilter_set_colors);
AS3_NATIVE(as3_GradientGlowFilter_get_ratios);
AS3_NATIVE(as3_GradientGlowFilter_set_ratios);
// Its own pair for type, where the two bevel filters share one. The strings are the same three,
// full, inner and outer.
AS3_NATIVE(as3_GradientGlowFilter_get_type);
AS3_NATIVE(as3_GradientGlowFilter_set_type);
// ByteArray has a constructor, a finaliser and an instance size of 72, so it can be created and
// released. URLRequest and URLLoader, listed ahead of it, expect as3_native_unsupported throughout
// apart from the loader's four variables.
AS3_NATIVE(as3_ByteArray_construct);
// The finaliser is used by ByteArray alone. No member row offers a working way to shrink or clear
// the array, so memory owned by an instance is let go here.
AS3_FINALIZER(as3_ByteArray_finalize);
// The one row of 40 with a native of its own. The other 39, which cover position, length, endian
// and the whole read and write family, expect as3_native_unsupported.
AS3_NATIVE(as3_ByteArray_toString);
// Timer has the largest instance size of the dispatcher classes, 96 against 56 for EventDispatcher
// itself. It takes the dispatcher finaliser, so there is no separate one for the timer data.
AS3_NATIVE(as3_Timer_construct);
// Read-only, as it counts the ticks so far. In ActionScript reset sets it back to 0 and stop
// leaves it, so stop followed by start goes on counting.
AS3_NATIVE(as3_Timer_get_currentCount);
AS3_NATIVE(as3_Timer_get_delay);
AS3_NATIVE(as3_Timer_set_delay);
// In ActionScript a repeat count of 0 means that the timer runs until it is stopped, so 0 must not
// be treated as finished at once. With 3 it sends three timer events and then timerComplete.
AS3_NATIVE(as3_Timer_get_repeatCount);
AS3_NATIVE(as3_Timer_set_repeatCount);
// A state that start, stop and reset change; there is no setter row. The three methods and this
// getter have to work on the same state.
AS3_NATIVE(as3_Timer_get_running);
AS3_NATIVE(as3_Timer_reset);
AS3_NATIVE(as3_Timer_start);
AS3_NATIVE(as3_Timer_stop);
// Sound has size 64, eight more than the plain dispatcher. Before it the table lists Dictionary
// and Proxy, neither of which has members or a native in this list.
AS3_NATIVE(as3_Sound_construct);
// Expected for both bytesLoaded and bytesTotal, so a sound always appears to be fully loaded. This
// goes with isBuffering, which expects a native that answers false.
AS3_NATIVE(as3_Sound_get_bytesTotal);
AS3_NATIVE(as3_Sound_get_length);
// play is the only method of Sound with a native; load and close expect as3_native_unsupported. In
// ActionScript it returns a SoundChannel, which scripts cannot create themselves, as that class
// has the unsupported constructor.
AS3_NATIVE(as3_Sound_play);
// SoundTransform has six accessor pairs. Eleven of those twelve rows have natives of the class,
// and the getter for volume is the shared float getter for field 0.
AS3_NATIVE(as3_SoundTransform_construct);
// The four matrix members say how much of each input channel goes to each output channel. The
// first word of the name is the source and the last the destination, so leftToRight is what the
// left input adds to the right output.
AS3_NATIVE(as3_SoundTransform_get_leftToLeft);
AS3_NATIVE(as3_SoundTransform_set_leftToLeft);
AS3_NATIVE(as3_SoundTransform_get_leftToRight);
AS3_NATIVE(as3_SoundTransform_set_leftToRight);
// pan is not independent of the four matrix members in ActionScript: setting it changes how they
// are worked out. Its getter and setter therefore have to stay consistent with theirs.
AS3_NATIVE(as3_SoundTransform_get_pan);
AS3_NATIVE(as3_SoundTransform_set_pan);
AS3_NATIVE(as3_SoundTransform_get_rightToLeft);
AS3_NATIVE(as3_SoundTransform_set_rightToLeft);
AS3_NATIVE(as3_SoundTransform_get_rightToRight);
AS3_NATIVE(as3_SoundTransform_set_rightToRight);
// Only the write needs a native of the class; the read goes straight to float field 0. Replacing
// this by the plain field setter would lose whatever else has to follow from a new volume.
AS3_NATIVE(as3_SoundTransform_set_volume);
// Every row of SoundMixer is static, and this pair acts on the sound as a whole. bufferTime and
// computeSpectrum expect as3_native_unsupported, and areSoundsInaccessible answers false.
AS3_NATIVE(as3_SoundMixer_get_soundTransform);
AS3_NATIVE(as3_SoundMixer_set_soundTransform);
AS3_NATIVE(as3_SoundMixer_stopAll);
// The current playback position, with no setter: a script that wants another position starts the
// sound again from there. leftPeak and rightPeak, just ahead in the run, expect a native that
// returns zero.
AS3_NATIVE(as3_SoundChannel_get_position);
// SoundChannel and SoundMixer have working soundTransform pairs, while those on Sprite and
// SimpleButton are expected to be unsupported.
AS3_NATIVE(as3_SoundChannel_get_soundTransform);
AS3_NATIVE(as3_SoundChannel_set_soundTransform);
// Stops this channel alone, whereas as3_SoundMixer_stopAll stops every sound.
AS3_NATIVE(as3_SoundChannel_stop);
// The single row of StaticText, which otherwise relies on DisplayObject and shares its
// constructor. TextSnapshot, listed before it, has a hidden slot and eight methods bound to
// as3_native_unsupported.
AS3_NATIVE(as3_StaticText_get_text);
// TextField has 89 rows, more than any display class in the table. Twenty of them are generic flag
// accessors without a native, which is why members such as selectable and border have no line
// below.
AS3_NATIVE(as3_TextField_construct);
// wordWrap is split: the getter row is a generic flag read, but the setter is this native.
// Changing it can alter the line breaks, so the write has to do more than set the flag.
AS3_NATIVE(as3_TextField_set_wordWrap);
// Split in the same way as wordWrap, with a generic read and a native write. The two setter rows
// come before their getter rows in the table, which is the reverse of the usual order and has to
// be kept.
AS3_NATIVE(as3_TextField_set_multiline);
// Replaces the width that DisplayObject defines, and height is replaced likewise. For a text field
// the size is that of the box the text is set in, so writing it is not the same as scaling the
// object.
AS3_NATIVE(as3_TextField_get_width);
AS3_NATIVE(as3_TextField_set_width);
AS3_NATIVE(as3_TextField_get_height);
AS3_NATIVE(as3_TextField_set_height);
// Follows from the text and the two selection indices and has no setter; replaceSelectedText is
// the way to change it.
AS3_NATIVE(as3_TextField_get_selectedText);
// The strings come from AntiAliasType: advanced and normal. sharpness and thickness, which have
// natives further on, only have an effect in ActionScript with the advanced setting.
AS3_NATIVE(as3_TextField_get_antiAliasType);
AS3_NATIVE(as3_TextField_set_antiAliasType);
// TextFieldAutoSize has the values none, left, right and center. The word names the edge or middle
// that stays in place when the field grows, so a change here can alter the position as well as the
// size.
AS3_NATIVE(as3_TextField_get_autoSize);
AS3_NATIVE(as3_TextField_set_autoSize);
// Only the colours have natives; whether a background or a border is drawn at all is a generic
// flag on the text field. A colour can therefore be set while its flag is off and show up once the
// flag is set.
AS3_NATIVE(as3_TextField_get_backgroundColor);
AS3_NATIVE(as3_TextField_set_backgroundColor);
AS3_NATIVE(as3_TextField_get_borderColor);
AS3_NATIVE(as3_TextField_set_borderColor);
// Read-only and derived from scrollV and the height of the field. Lines count from 1 in
// ActionScript, so a field that shows four lines from the top gives 4.
AS3_NATIVE(as3_TextField_get_bottomScrollV);
// The caret can be read but not assigned; setSelection with the same index twice places it.
// contextMenu, the next row, is a getter that expects as3_native_type_error and replaces the
// inherited one.
AS3_NATIVE(as3_TextField_get_caretIndex);
// Applies to text inserted later, while setTextFormat changes text that is already there. In both
// cases a TextFormat member that is null means no change to that attribute.
AS3_NATIVE(as3_TextField_get_defaultTextFormat);
AS3_NATIVE(as3_TextField_set_defaultTextFormat);
// GridFitType allows none, pixel and subpixel. The word none also occurs in several other classes
// of constants, so this string has to be judged by the property it is given to.
AS3_NATIVE(as3_TextField_get_gridFitType);
AS3_NATIVE(as3_TextField_set_gridFitType);
// htmlText and text are two views of one content with a pair of natives each. Writing either one
// changes what the other returns, so the two setters must leave the same state behind.
AS3_NATIVE(as3_TextField_get_htmlText);
AS3_NATIVE(as3_TextField_set_htmlText);
AS3_NATIVE(as3_TextField_get_length);
// In ActionScript 0 means no limit, and the limit applies to what the user types, not to text set
// by a script. length can therefore be above maxChars.
AS3_NATIVE(as3_TextField_get_maxChars);
AS3_NATIVE(as3_TextField_set_maxChars);
// maxScrollH and maxScrollV are limits for scrollH and scrollV and have no setters. They depend on
// the layout of the text, so they may change whenever the text, the format or the size does.
AS3_NATIVE(as3_TextField_get_maxScrollH);
AS3_NATIVE(as3_TextField_get_maxScrollV);
AS3_NATIVE(as3_TextField_get_numLines);
// null and an empty string are different here in ActionScript: null lets every character in and an
// empty string none. The getter and setter have to keep the two apart.
AS3_NATIVE(as3_TextField_get_restrict);
AS3_NATIVE(as3_TextField_set_restrict);
// scrollH is measured in pixels and starts at 0, while scrollV counts lines and starts at 1. The
// two pairs of natives should not be merged for looking alike.
AS3_NATIVE(as3_TextField_get_scrollH);
AS3_NATIVE(as3_TextField_set_scrollH);
AS3_NATIVE(as3_TextField_get_scrollV);
AS3_NATIVE(as3_TextField_set_scrollV);
// Without a selection both indices are equal to the caret position. The end index is one past the
// last selected character, so the number of characters selected is the end minus the beginning.
AS3_NATIVE(as3_TextField_get_selectionBeginIndex);
AS3_NATIVE(as3_TextField_get_selectionEndIndex);
// One pair of natives for two properties: the getter and setter rows of sharpness and of thickness
// all come here. A script cannot count on the two being kept apart, and giving one its own storage
// means new natives and two changed rows.
AS3_NATIVE(as3_TextField_get_sharpness_thickness);
AS3_NATIVE(as3_TextField_set_sharpness_thickness);
// text has its own pair, and appendText is a further native for adding at the end. In ActionScript
// the latter is the cheaper way, as it need not go through the whole text again.
AS3_NATIVE(as3_TextField_get_text);
AS3_NATIVE(as3_TextField_set_text);
// The colour here applies to the whole field, while single ranges get theirs through
// setTextFormat. Later calls win, so the order of the two matters.
AS3_NATIVE(as3_TextField_get_textColor);
AS3_NATIVE(as3_TextField_set_textColor);
// textHeight and textWidth are the size of the text itself, in contrast to height and width, which
// are the size of the field. They are getters only, because they follow from the content.
AS3_NATIVE(as3_TextField_get_textHeight);
AS3_NATIVE(as3_TextField_get_textWidth);
// TextFieldType has two values, dynamic and input. Only an input field lets the user type, so this
// is the setting to which maxChars and restrict relate.
AS3_NATIVE(as3_TextField_get_type);
AS3_NATIVE(as3_TextField_set_type);
AS3_NATIVE(as3_TextField_appendText);
// The methods from here on ask about the layout. Their character and line indices start at 0,
// unlike scrollV, which starts at 1, so a value from one side needs a shift of one before it is
// used on the other.
AS3_NATIVE(as3_TextField_getCharBoundaries);
// In ActionScript this gives -1 when no character is under the point, as does getLineIndexAtPoint.
// Callers have to test for that before using the result as an index.
AS3_NATIVE(as3_TextField_getCharIndexAtPoint);
// Goes by paragraphs, which end at a line break in the text, and not by the lines seen on the
// screen. With word wrap one paragraph can cover several lines. getImageReference, the row after
// it, expects as3_native_unsupported.
AS3_NATIVE(as3_TextField_getFirstCharInParagraph);
AS3_NATIVE(as3_TextField_getLineIndexAtPoint);
AS3_NATIVE(as3_TextField_getLineIndexOfChar);
AS3_NATIVE(as3_TextField_getLineLength);
// Its result belongs to the class TextLineMetrics, where the fields are read through the shared
// float getters: width 0, height 1, leading 2, x 3, ascent 4 and descent 5. That class has an
// unsupported constructor and unsupported setters, so the values are filled in on the native side.
AS3_NATIVE(as3_TextField_getLineMetrics);
// The index of the first character in a line. Together with getLineLength it gives the range of
// the line: offset 10 and length 5 cover the characters 10 to 14.
AS3_NATIVE(as3_TextField_getLineOffset);
AS3_NATIVE(as3_TextField_getLineText);
AS3_NATIVE(as3_TextField_getParagraphLength);
// In ActionScript an attribute that differs within the range comes back as null. That is why the
// accessors of TextFormat have to be able to hold null and cannot be plain fields.
AS3_NATIVE(as3_TextField_getTextFormat);
// Works on the current selection, whereas replaceText is given its range by index. Both change the
// text, so the selection, the scroll limits and the size of the text may change afterwards.
AS3_NATIVE(as3_TextField_replaceSelectedText);
AS3_NATIVE(as3_TextField_replaceText);
// Takes a begin and an end index, the same pair the two selection getters give back. Equal indices
// place the caret without selecting anything.
AS3_NATIVE(as3_TextField_setSelection);
// Changes only the attributes that are not null in the format passed in. Text typed later follows
// defaultTextFormat instead, so setting one does not set the other.
AS3_NATIVE(as3_TextField_setTextFormat);
// TextFormat has the largest instance size in the table, 128. Its 37 rows are hidden slot 1 and 18
// accessor pairs, of which target and url are expected to be unsupported.
AS3_NATIVE(as3_TextFormat_construct);
// The strings are those of TextFormatAlign: center, justify, left and right. TextFieldAutoSize
// also has left, right and center but means something else, and it has none where this class has
// justify.
AS3_NATIVE(as3_TextFormat_get_align);
AS3_NATIVE(as3_TextFormat_set_align);
// Each attribute has its own pair of natives in spite of being a simple value, because in
// ActionScript every one of them may also be null, for not specified. A shared float getter could
// not tell null from 0.
AS3_NATIVE(as3_TextFormat_get_blockIndent);
AS3_NATIVE(as3_TextFormat_set_blockIndent);
// Three states are needed: true, false and null for not set. When a format is applied, false takes
// bold away and null leaves it as it was, so the two must not be folded together.
AS3_NATIVE(as3_TextFormat_get_bold);
AS3_NATIVE(as3_TextFormat_set_bold);
AS3_NATIVE(as3_TextFormat_get_bullet);
AS3_NATIVE(as3_TextFormat_set_bullet);
// The colour 0 is black and not the same as null. A test for a value being set has to be a test
// for null, or black text would count as having no colour.
AS3_NATIVE(as3_TextFormat_get_color);
AS3_NATIVE(as3_TextFormat_set_color);
AS3_NATIVE(as3_TextFormat_get_font);
AS3_NATIVE(as3_TextFormat_set_font);
// indent moves the first line of a paragraph and blockIndent, some rows before, the whole block.
// The natives are separate, so a change in units has to be made in both.
AS3_NATIVE(as3_TextFormat_get_indent);
AS3_NATIVE(as3_TextFormat_set_indent);
AS3_NATIVE(as3_TextFormat_get_italic);
AS3_NATIVE(as3_TextFormat_set_italic);
AS3_NATIVE(as3_TextFormat_get_kerning);
AS3_NATIVE(as3_TextFormat_set_kerning);
// leading can be negative in ActionScript, which brings lines closer together, so the stored value
// must keep its sign. letterSpacing may be negative for the same reason.
AS3_NATIVE(as3_TextFormat_get_leading);
AS3_NATIVE(as3_TextFormat_set_leading);
AS3_NATIVE(as3_TextFormat_get_leftMargin);
AS3_NATIVE(as3_TextFormat_set_leftMargin);
AS3_NATIVE(as3_TextFormat_get_letterSpacing);
AS3_NATIVE(as3_TextFormat_set_letterSpacing);
AS3_NATIVE(as3_TextFormat_get_rightMargin);
AS3_NATIVE(as3_TextFormat_set_rightMargin);
AS3_NATIVE(as3_TextFormat_get_size);
AS3_NATIVE(as3_TextFormat_set_size);
// Setter only: tabStops is read through as3_get_slot0, the getter that also serves Event.target.
// The value is an array and goes into a slot, not into a number field like the other attributes.
AS3_NATIVE(as3_TextFormat_set_tabStops);
// The last attribute with natives. Its neighbours in the run, target before it and url after it,
// are accessor pairs bound to as3_native_unsupported.
AS3_NATIVE(as3_TextFormat_get_underline);
AS3_NATIVE(as3_TextFormat_set_underline);
// Font has three getters, two static methods and one instance method. The static registerFont
// expects as3_native_unsupported, so scripts can look at fonts but not add any.
AS3_NATIVE(as3_Font_construct);
AS3_NATIVE(as3_Font_get_fontName);
// Gives one of the strings bold, boldItalic, italic and regular from the class FontStyle. A font
// with both traits has the one combined value, so a test for bold has to look at two of them.
AS3_NATIVE(as3_Font_get_fontStyle);
// FontType has the values device and embedded. The embedFonts flag of a text field is the matching
// choice on the side of the text.
AS3_NATIVE(as3_Font_get_fontType);
// Static, because it is asked of the class and returns a list of Font objects. hasGlyphs, the next
// row, is asked of one such object.
AS3_NATIVE(as3_Font_enumerateFonts);
AS3_NATIVE(as3_Font_hasGlyphs);
// The possible strings are the constants at the end of Security's run: localTrusted,
// localWithFile, localWithNetwork and remote. This is the only native of the class; four of its
// methods, allowDomain among them, expect as3_native_no_op, so scripts may call them without
// effect.
AS3_NATIVE(as3_Security_get_sandboxType);
// Makes a script function known under a name so that the host can call it, the opposite direction
// to call. The available getter in the same run answers true, so scripts that test it first will
// go on to use both.
AS3_NATIVE(as3_ExternalInterface_addCallback);
// The name call also belongs to Function, where it has as3_Function_call and is an instance
// member. This one is static and sends a request out to the host.
AS3_NATIVE(as3_ExternalInterface_call);
// Capabilities has 13 static getters, and five of them have natives of their own. The others use
// shared ones with a fixed answer or the display size, apart from serverString, which expects
// as3_native_unsupported.
AS3_NATIVE(as3_Capabilities_get_language);
AS3_NATIVE(as3_Capabilities_get_manufacturer);
// Scripts tend to search the result of os and version for known words, so the form of the text
// matters as much as the content. Both are read-only, like everything in this class.
AS3_NATIVE(as3_Capabilities_get_os);
AS3_NATIVE(as3_Capabilities_get_playerType);
AS3_NATIVE(as3_Capabilities_get_version);
// LumoFunctions is static throughout: eight methods and four constants in rows 1636 to 1647, the
// last in the table. The class stands at top level, with no package, and is marked as well known
// although it has no instances.
AS3_NATIVE(as3_LumoFunctions_translate);
AS3_NATIVE(as3_LumoFunctions_setTextureForBitmap);
// The run has a separate constant for this query: HITTEST_NO_LUMO_GET_OBJECTS_UNDER_POINT is 4,
// and the one for the standard getObjectsUnderPoint is 2. An object can thus be hidden from one
// query and still be found by the other.
AS3_NATIVE(as3_LumoFunctions_lumoGetObjectsUnderPoint);
// Takes a set of the HITTEST constants, whose values 1, 2 and 4 are separate bits. Leaving an
// object out of mouse tests and out of the Lumo query gives 1 + 4 = 5, and 7 sets all three.
AS3_NATIVE(as3_LumoFunctions_setHittestProperties);
// Reads back what the setter stored. To change one bit a script has to read the value, alter that
// bit and write it again, since the setter is given the whole set.
AS3_NATIVE(as3_LumoFunctions_getHittestProperties);
AS3_NATIVE(as3_LumoFunctions_setObjectAntialiasingEnable);
// setDepth and getDepth are static methods and not a property, so they get the object as an
// argument. This keeps them apart from the z of DisplayObject, which is a property marked for SWF
// 10.
AS3_NATIVE(as3_LumoFunctions_setDepth);
AS3_NATIVE(as3_LumoFunctions_getDepth);

namespace expected {

// One expected member. Rows are filled by position, without field names, so a new field has to go
// at the end or be added to every row in the same place; a field put in the middle could shift
// values into columns that still accept them. A row does not say which class it belongs to: that
// follows from its index and the class ranges.
struct Member {
    // Decides where the member lives, on each object or on the class itself. The same name can
    // need a different side in different classes: distance is static on Vector3D and Point, but an
    // instance accessor on the filters.
    char side;            // i instance, s static
    // Tells which of the later columns count. Methods, getters and setters look to native or
    // field, constants and variables to type and value, and hidden rows to slot alone. A property
    // that can be read and written takes two rows, one getter and one setter. The kinds are text,
    // so they have to be compared by content and not by pointer.
    const char *kind;     // method getter setter variable constant hidden
    // Not unique in the table: clone and toString occur in many classes, and a getter and setter
    // share a name within one class. A search has to stay inside a class's range and take the kind
    // into account. Names are matched as registered, so a spelling here must follow the registered
    // one exactly.
    const char *name;     // null for hidden slots
    // Null does not always mean that something is absent. It is null for constants, variables and
    // hidden slots, for the five interface methods of IEventDispatcher, and for accessors that are
    // described by field instead. A getter with a null native and field at -1 would have nothing
    // behind it, and no row has that.
    As3NativeFunction native;
    // The test for use is against -1 and not against 0, since 0 is a valid offset. Without the
    // flag the offset counts from the start of the script object, as for Point.x at 40 and Point.y
    // at 44; with the flag it is an offsetof into TextFieldState. The two must never be compared
    // with each other.
    int field;            // byte offset of a generic float or flag accessor, else -1
    // Tells how to read field: true means a flag within TextFieldState, false a float or no field
    // at all. It is set in twenty rows, all of them in TextField's run. The wordWrap and multiline
    // setters are not among them, as they have natives.
    bool flag;            // a text-field flag accessor
    // Filled in for constants and for some variables. Methods and accessors leave it null, and so
    // do hidden slots and untyped variables such as data in URLLoader. The names used are Number,
    // int, uint, String and Boolean.
    const char *type;     // declared slot type, null untyped
    // Text whatever the type is, so it has to be read together with type: 3 is a uint for
    // ACTIONSCRIPT3 and an int for HIGH in BitmapFilterQuality. NaN needs care, as a parsed NaN is
    // not equal to itself. A typed row may still have no value, such as checkPolicyFile in
    // LoaderContext.
    const char *value;    // constant or variable value as text, null none
    // 0 means that no particular slot is asked for; given ids start at 1. They are set for hidden
    // slots and for instance variables, and they go on through a chain of superclasses: 1 on
    // DisplayObject, 2 on Sprite, 3 on MovieClip. Reusing a number that a superclass has would put
    // two values in one place.
    int slot;             // given slot id
    // True in 14 rows: the matrix3D and perspectiveProjection accessors of Transform, and those
    // for the three axis rotations, scaleZ and z on DisplayObject. Such rows still count in
    // member_count, so at a lower SWF level the expected number is smaller: 12 - 4 = 8 for
    // Transform.
    bool swf10;           // registered for SWF 10 and up only
};

// One expected class with its range of members. The order of the rows matters, because they stand
// in registration order and a superclass comes before the classes derived from it, as in
// TextEvent, ErrorEvent, IOErrorEvent. Like Member it is filled by position, so fields cannot be
// moved without changing every row.
struct Class {
    // Null has to be handled before any string comparison. It covers the core types and the error
    // classes, and also LumoFunctions near the end, so top-level rows are not all together at the
    // start.
    const char *package;  // null: top level
    // Null in one row only, the one whose single member is the variable _lumo_internal_exception.
    // A search by name has to skip that row or check for null, as comparing a null string is
    // undefined behaviour.
    const char *name;     // null: the exception holder
    // Gives the simple name without a package, which is enough because no two class rows have the
    // same name. It is null for Object, the two interfaces, System, ___ScriptObject and the
    // exception holder, so null does not mark the root class alone.
    const char *super_name;
    // The value is a plain number that must equal the one registered. In this table 35 is the
    // usual one, 36 goes with the classes that have the dispatcher finaliser, and 42 with the two
    // interfaces. Array and Vector share 32, so the code does not identify a class.
    int type_code;
    // In bytes. A derived class is never smaller than its superclass where both have a size:
    // EventDispatcher has 56 and Timer 96. 0 is used for classes without a size of their own,
    // which includes some that do have instances, such as Array and Graphics, so it must not be
    // read as having none.
    int instance_size;
    // A set of bits held in one number. Bit 16 is set in every row; 20 adds 4, 22 adds 4 and 2 and
    // is found on the two interfaces, and 17 adds 1 and is found on DisplayObject and
    // DisplayObjectContainer. Compare the whole number, since a missing bit and an extra one are
    // both a difference.
    int flags;
    // Cannot be worked out from the other columns. Transform and Graphics have size 0 and are
    // marked, while Stage, Timer and Sound have a size and are not. EOFError is likewise unmarked,
    // although the other error classes are marked.
    bool well_known;
    // Null and as3_native_unsupported are different expectations. Null is used for Object, int,
    // uint, ___ScriptObject, the exception holder and the interfaces; the stub is used where a
    // constructor is registered that reports no support. as3_native_no_op is a third case, as for
    // Array and Dictionary, where construction is allowed and needs no more work.
    As3NativeFunction constructor;
    // Null where nothing needs releasing. Derived classes repeat the finaliser of their superclass
    // in their own row, so the column is complete as it stands and no walk up the chain is needed.
    // Four different functions occur: for dispatchers, filters, BitmapData and ByteArray.
    As3FinalizerFunction finaliser;
    // A 0-based index into members. It equals the first_member plus the member_count of the row
    // before: Number has 4 and 10, so int begins at 14, and with 2 rows there uint begins at 16. A
    // class without members still has an index, the one where the next class begins.
    int first_member;
    // May be 0, so a loop has to test before reading the first row. That matters most for the last
    // class, IBitmapDrawable, whose first_member is 1648, one past the end of the member table.
    // The count takes in hidden slots and the rows for SWF 10.
    int member_count;
};

// There are 1648 rows, numbered 0 to 1647, in the same order as the classes that own them. No row
// marks where a class ends, so a row added in the wrong place becomes a member of the neighbouring
// class. Being static in a header, the table is copied into each source file that includes it, so
// addresses of rows should not be compared between files.
static const Member members[] = {
    {'i', "method", "hasOwnProperty", as3_Object_hasOwnProperty, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "isPrototypeOf", as3_Object_isPrototypeOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "propertyIsEnumerable", as3_Object_propertyIsEnumerable, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "method", "toExponential", as3_Number_toExponential, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toFixed", as3_Number_toFixed, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toPrecision", as3_Number_toPrecision, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Number_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_Object_valueOf, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "MAX_VALUE", nullptr, -1, false, "Number", "1.7976931348623157e+308", 0, false},
    {'s', "constant", "MIN_VALUE", nullptr, -1, false, "Number", "2.2250738585072014e-308", 0, false},
    {'s', "constant", "NaN", nullptr, -1, false, "Number", "NaN", 0, false},
    {'s', "constant", "NEGATIVE_INFINITY", nullptr, -1, false, "Number", "-Infinity", 0, false},
    {'s', "constant", "POSITIVE_INFINITY", nullptr, -1, false, "Number", "Infinity", 0, false},
    {'s', "constant", "MAX_VALUE", nullptr, -1, false, "Number", "2147483647", 0, false},
    {'s', "constant", "MIN_VALUE", nullptr, -1, false, "Number", "-2147483648", 0, false},
    {'s', "constant", "MAX_VALUE", nullptr, -1, false, "Number", "4294967295", 0, false},
    {'s', "constant", "MIN_VALUE", nullptr, -1, false, "Number", "0", 0, false},
    {'i', "variable", "_lumo_internal_exception", nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "method", "toString", as3_Boolean_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_Object_valueOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "apply", as3_Function_apply, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "call", as3_Function_call, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "length", as3_String_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "charAt", as3_String_charAt, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "charCodeAt", as3_String_charCodeAt, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "concat", as3_String_concat, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "fromCharCode", as3_String_fromCharCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "indexOf", as3_String_indexOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lastIndexOf", as3_String_lastIndexOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "localeCompare", as3_String_localeCompare, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "match", as3_native_type_error, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "replace", as3_String_replace, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "search", as3_String_search, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "slice", as3_String_slice, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "split", as3_String_split, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "substr", as3_String_substr, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "substring", as3_String_substring, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Object_valueOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleLowerCase", as3_String_toLocaleLowerCase, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleUpperCase", as3_String_toLocaleUpperCase, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLowerCase", as3_String_toLowerCase, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toUpperCase", as3_String_toUpperCase, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_Object_valueOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "getter", "length", as3_Array_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "length", as3_Array_set_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "concat", as3_Array_concat, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "every", as3_Array_every, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "filter", as3_Array_filter, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "forEach", as3_Array_forEach, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "indexOf", as3_Array_indexOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "join", as3_Array_join, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lastIndexOf", as3_Array_lastIndexOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "map", as3_Array_map, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "pop", as3_Array_pop, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "push", as3_Array_push, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "reverse", as3_Array_reverse, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "shift", as3_Array_shift, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "slice", as3_Array_slice, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "some", as3_Array_some, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "sort", as3_Array_sort, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "sortOn", as3_Array_sortOn, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "splice", as3_Array_splice, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleString", as3_Boolean_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Array_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "unshift", as3_Array_unshift, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "CASEINSENSITIVE", nullptr, -1, false, "uint", "1", 0, false},
    {'s', "constant", "DESCENDING", nullptr, -1, false, "uint", "2", 0, false},
    {'s', "constant", "NUMERIC", nullptr, -1, false, "uint", "16", 0, false},
    {'s', "constant", "RETURNINDEXEDARRAY", nullptr, -1, false, "uint", "8", 0, false},
    {'s', "constant", "UNIQUESORT", nullptr, -1, false, "uint", "4", 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "getter", "length", as3_Array_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "length", as3_Vector_set_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fixed", as3_Vector_get_fixed, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "concat", as3_Vector_concat, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "every", as3_Vector_every, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "filter", as3_Vector_filter, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "forEach", as3_Vector_forEach, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "indexOf", as3_Vector_indexOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "join", as3_Vector_join, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lastIndexOf", as3_Vector_lastIndexOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "map", as3_Vector_map, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "pop", as3_Array_pop, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "push", as3_Vector_push, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "reverse", as3_Array_reverse, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "shift", as3_Vector_shift, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "slice", as3_Vector_slice, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "some", as3_Vector_some, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "sort", as3_Vector_sort, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "splice", as3_Vector_splice, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleString", as3_Boolean_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Vector_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "unshift", as3_Vector_unshift, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "date", as3_Date_getDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "date", as3_Date_setDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "dateUTC", as3_Date_getUTCDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "dateUTC", as3_Date_setUTCDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "day", as3_Date_getDay, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "dayUTC", as3_Date_getUTCDay, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fullYear", as3_Date_getFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "fullYear", as3_Date_setFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fullYearUTC", as3_Date_getUTCFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "fullYearUTC", as3_Date_setUTCFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "hours", as3_Date_getHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "hours", as3_Date_setHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "hoursUTC", as3_Date_getUTCHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "hoursUTC", as3_Date_setUTCHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "milliseconds", as3_Date_getMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "milliseconds", as3_Date_setMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "millisecondsUTC", as3_Date_getUTCMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "millisecondsUTC", as3_Date_setUTCMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "minutes", as3_Date_getMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "minutes", as3_Date_setMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "minutesUTC", as3_Date_getUTCMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "minutesUTC", as3_Date_setUTCMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "month", as3_Date_getMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "month", as3_Date_setMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "monthUTC", as3_Date_getUTCMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "monthUTC", as3_Date_setUTCMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "seconds", as3_Date_getSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "seconds", as3_Date_setSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "secondsUTC", as3_Date_getUTCSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "secondsUTC", as3_Date_setUTCSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "time", as3_Date_getTime, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "time", as3_Date_setTime, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "timezoneOffset", as3_Date_getTimezoneOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getDate", as3_Date_getDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getDay", as3_Date_getDay, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getFullYear", as3_Date_getFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getHours", as3_Date_getHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getMilliseconds", as3_Date_getMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getMinutes", as3_Date_getMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getMonth", as3_Date_getMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getSeconds", as3_Date_getSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getTime", as3_Date_getTime, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getTimezoneOffset", as3_Date_getTimezoneOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCDate", as3_Date_getUTCDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCDay", as3_Date_getUTCDay, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCFullYear", as3_Date_getUTCFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCHours", as3_Date_getUTCHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCMilliseconds", as3_Date_getUTCMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCMinutes", as3_Date_getUTCMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCMonth", as3_Date_getUTCMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getUTCSeconds", as3_Date_getUTCSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "parse", as3_Date_parse, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setDate", as3_Date_setDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setFullYear", as3_Date_setFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setHours", as3_Date_setHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setMilliseconds", as3_Date_setMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setMinutes", as3_Date_setMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setMonth", as3_Date_setMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setSeconds", as3_Date_setSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setTime", as3_Date_setTime, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCDate", as3_Date_setUTCDate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCFullYear", as3_Date_setUTCFullYear, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCHours", as3_Date_setUTCHours, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCMilliseconds", as3_Date_setUTCMilliseconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCMinutes", as3_Date_setUTCMinutes, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCMonth", as3_Date_setUTCMonth, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setUTCSeconds", as3_Date_setUTCSeconds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toDateString", as3_Date_toDateString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleDateString", as3_Date_toDateString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleString", as3_Date_toLocaleString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toLocaleTimeString", as3_Date_toLocaleTimeString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Date_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toTimeString", as3_Date_toTimeString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toUTCString", as3_Date_toUTCString, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "UTC", as3_Date_UTC, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_Date_getTime, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "prefix", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "prefix", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "uri", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "uri", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Namespace_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_Object_valueOf, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "localName", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "uri", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "ignoreComments", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "ignoreProcessingInstructions", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "ignoreWhitespace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "prettyIndent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "prettyPrinting", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "ignoreComments", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "ignoreProcessingInstructions", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "ignoreWhitespace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "prettyIndent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "prettyPrinting", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "addNamespace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "appendChild", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "attribute", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "attributes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "child", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "childIndex", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "children", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "comments", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "contains", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "copy", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "defaultSettings", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "descendents", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "elements", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasComplexContent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasOwnProperty", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hashSimpleContent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "inScopeNamespaces", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "insertChildAfter", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "insertChildBefore", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "length", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "localName", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "name", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "namespace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "namespaceDeclarations", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "nodeKind", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "normalize", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "parent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prependChild", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "processingInstructions", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "propertyIsEnumerable", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "removeNamespace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "replace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setChildren", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setLocalName", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setName", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setNamespace", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setSettings", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "settings", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "text", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toXMLString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "attribute", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "attributes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "child", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "children", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "comments", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "contains", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "copy", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "descendents", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "elements", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasComplexContent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasOwnProperty", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hashSimpleContent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "length", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "normalize", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "parent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "processingInstructions", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "propertyIsEnumerable", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "text", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toXMLString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "valueOf", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "abs", as3_Math_abs, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "acos", as3_Math_acos, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "asin", as3_Math_asin, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "atan", as3_Math_atan, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "atan2", as3_Math_atan2, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "ceil", as3_Math_ceil, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "cos", as3_Math_cos, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "exp", as3_Math_exp, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "floor", as3_Math_floor, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "log", as3_Math_log, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "max", as3_Math_max, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "min", as3_Math_min, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "pow", as3_Math_pow, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "random", as3_Math_random, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "round", as3_Math_round, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "sin", as3_Math_sin, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "sqrt", as3_Math_sqrt, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "tan", as3_Math_tan, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "E", as3_Math_get_E, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "LN10", as3_Math_get_LN10, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "LN2", as3_Math_get_LN2, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "LOG10E", as3_Math_get_LOG10E, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "LOG2E", as3_Math_get_LOG2E, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "PI", as3_Math_get_PI, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "SQRT1_2", as3_Math_get_SQRT1_2, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "SQRT2", as3_Math_get_SQRT2, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "addEventListener", nullptr, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "dispatchEvent", nullptr, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasEventListener", nullptr, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "removeEventListener", nullptr, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "willTrigger", nullptr, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "errorID", as3_get_int_one, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "message", as3_Error_get_message, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "message", as3_Error_set_message, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "name", as3_Error_get_message, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "name", as3_Error_set_message, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getStackTrace", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Error_get_message, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "length", as3_Vector3D_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "lengthSquared", as3_Vector3D_get_lengthSquared, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "w", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "w", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "x", as3_get_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "x", as3_set_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "y", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "y", as3_set_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "z", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "z", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "add", as3_Vector3D_add, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "angleBetween", as3_Vector3D_angleBetween, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_Vector3D_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "crossProduct", as3_Vector3D_crossProduct, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "decrementBy", as3_Vector3D_incrementBy, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "distance", as3_Vector3D_distance, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "dotProduct", as3_Vector3D_dotProduct, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "equals", as3_Vector3D_equals, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "incrementBy", as3_Vector3D_incrementBy, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "nearEquals", as3_Vector3D_nearEquals, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "negate", as3_Vector3D_negate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "normalize", as3_Vector3D_normalize, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "project", as3_Vector3D_project, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "scaleBy", as3_Vector3D_scaleBy, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "subtract", as3_Vector3D_subtract, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Vector3D_toString, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "X_AXIS", as3_Vector3D_get_X_AXIS, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "Y_AXIS", as3_Vector3D_get_Y_AXIS, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "Z_AXIS", as3_Vector3D_get_Z_AXIS, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "getter", "determinant", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "position", as3_Matrix3D_get_position, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "position", as3_Matrix3D_set_position, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rawData", as3_Matrix3D_get_rawData, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "rawData", as3_Matrix3D_set_rawData, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "append", as3_Matrix3D_append, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "appendRotation", as3_Matrix3D_appendRotation, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "appendScale", as3_Matrix3D_appendScale, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "appendTranslation", as3_Matrix3D_appendTranslation, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_Matrix3D_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "decompose", as3_Matrix3D_decompose, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "deltaTransformVector", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "identity", as3_Matrix3D_identity, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "interpolate", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "interpolateTo", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "invert", as3_Matrix3D_invert, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "pointAt", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prepend", as3_Matrix3D_prepend, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prependRotation", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prependScale", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prependTranslation", as3_Matrix3D_prependTranslation, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "recompose", as3_Matrix3D_recompose, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "transformVector", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "transformVectors", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "transpose", as3_Matrix3D_transpose, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "length", as3_Point_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "x", nullptr, 40, false, nullptr, nullptr, 0, false},
    {'i', "setter", "x", nullptr, 40, false, nullptr, nullptr, 0, false},
    {'i', "getter", "y", nullptr, 44, false, nullptr, nullptr, 0, false},
    {'i', "setter", "y", nullptr, 44, false, nullptr, nullptr, 0, false},
    {'i', "method", "add", as3_Point_add, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_Point_clone, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "distance", as3_Point_distance, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "equals", as3_Point_equals, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "interpolate", as3_Point_interpolate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "normalize", as3_Point_normalize, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "offset", as3_Point_offset, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "polar", as3_Point_polar, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "subtract", as3_Point_subtract, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Point_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bottom", as3_Rectangle_get_bottom, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bottom", as3_Rectangle_set_bottom, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bottomRight", as3_Rectangle_get_bottomRight, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bottomRight", as3_Rectangle_set_bottomRight, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "height", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "height", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "left", as3_get_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "left", as3_set_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "right", as3_Rectangle_get_right, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "right", as3_Rectangle_set_right, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "size", as3_Rectangle_get_size, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "size", as3_Rectangle_set_size, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "top", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "top", as3_set_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "topLeft", as3_Point_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "topLeft", as3_Rectangle_set_topLeft, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "width", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "width", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "x", as3_get_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "x", as3_set_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "y", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "y", as3_set_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_Rectangle_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "contains", as3_Rectangle_contains, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "containsPoint", as3_Rectangle_containsPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "containsRect", as3_Rectangle_containsRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "equals", as3_Rectangle_equals, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "inflate", as3_Rectangle_inflate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "inflatePoint", as3_Rectangle_inflatePoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "intersection", as3_Rectangle_intersection, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "intersects", as3_Rectangle_intersects, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "isEmpty", as3_Rectangle_isEmpty, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "offset", as3_Rectangle_offset, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "offsetPoint", as3_Rectangle_offsetPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setEmpty", as3_Rectangle_setEmpty, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Rectangle_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "union", as3_Rectangle_union, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "a", as3_get_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "a", as3_set_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "b", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "b", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "c", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "c", as3_set_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "d", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "d", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "tx", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tx", as3_set_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "ty", as3_get_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "ty", as3_set_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_Matrix_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "concat", as3_Matrix_concat, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "createBox", as3_Matrix_createBox, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "createGradientBox", as3_Matrix_createGradientBox, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "deltaTransformPoint", as3_Matrix_deltaTransformPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "identity", as3_Matrix_identity, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "invert", as3_Matrix_invert, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "rotate", as3_Matrix_rotate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "scale", as3_Matrix_scale, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Matrix_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "transformPoint", as3_Matrix_transformPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "translate", as3_Matrix_translate, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alphaMultiplier", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alphaMultiplier", as3_set_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alphaOffset", as3_ColorTransform_get_alphaOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alphaOffset", as3_ColorTransform_set_alphaOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blueMultiplier", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blueMultiplier", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blueOffset", as3_ColorTransform_get_blueOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blueOffset", as3_ColorTransform_set_blueOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "color", as3_ColorTransform_get_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "color", as3_ColorTransform_set_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "greenMultiplier", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "greenMultiplier", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "greenOffset", as3_ColorTransform_get_greenOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "greenOffset", as3_ColorTransform_set_greenOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "redMultiplier", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "redMultiplier", as3_set_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "redOffset", as3_ColorTransform_get_redOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "redOffset", as3_ColorTransform_set_redOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "concat", as3_ColorTransform_concat, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_ColorTransform_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "getter", "fieldOfView", as3_PerspectiveProjection_get_fieldOfView, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "fieldOfView", as3_PerspectiveProjection_set_fieldOfView, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "focalLength", as3_PerspectiveProjection_get_focalLength, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "focalLength", as3_PerspectiveProjection_set_focalLength, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "projectionCenter", as3_PerspectiveProjection_get_projectionCenter, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "projectionCenter", as3_PerspectiveProjection_set_projectionCenter, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toMatrix3D", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "getter", "matrix", as3_Transform_get_matrix, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "matrix", as3_Transform_set_matrix, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "colorTransform", as3_Transform_get_colorTransform, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "colorTransform", as3_Transform_set_colorTransform, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "matrix3D", as3_Transform_get_matrix3D, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "matrix3D", as3_Transform_set_matrix3D, -1, false, nullptr, nullptr, 0, true},
    {'i', "getter", "perspectiveProjection", as3_Transform_get_perspectiveProjection, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "perspectiveProjection", as3_Transform_set_perspectiveProjection, -1, false, nullptr, nullptr, 0, true},
    {'i', "getter", "concatenatedMatrix", as3_Transform_get_concatenatedMatrix, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "concatenatedColorTransform", as3_Transform_get_concatenatedColorTransform, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "pixelBounds", as3_Transform_get_pixelBounds, -1, false, nullptr, nullptr, 0, false},
    {'s', "variable", "AT_TARGET", nullptr, -1, false, "uint", "2", 0, false},
    {'s', "variable", "BUBBLING_PHASE", nullptr, -1, false, "uint", "3", 0, false},
    {'s', "variable", "CAPTURING_PHASE", nullptr, -1, false, "uint", "1", 0, false},
    {'s', "constant", "LEFT", nullptr, -1, false, "uint", "1", 0, false},
    {'s', "constant", "NUM_PAD", nullptr, -1, false, "uint", "3", 0, false},
    {'s', "constant", "RIGHT", nullptr, -1, false, "uint", "2", 0, false},
    {'s', "constant", "STANDARD", nullptr, -1, false, "uint", "0", 0, false},
    {'i', "method", "addEventListener", as3_EventDispatcher_addEventListener, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "dispatchEvent", as3_EventDispatcher_dispatchEvent, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasEventListener", as3_EventDispatcher_hasEventListener, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "removeEventListener", as3_EventDispatcher_removeEventListener, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "willTrigger", as3_EventDispatcher_willTrigger, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 3, false},
    {'i', "getter", "bubbles", as3_Event_get_bubbles, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "cancelable", as3_Event_get_cancelable, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "currentTarget", as3_Event_get_currentTarget, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "eventPhase", as3_Event_get_eventPhase, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "target", as3_get_slot0, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "type", as3_Event_get_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_Event_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "formatToString", as3_Event_formatToString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "isDefaultPrevented", as3_Event_isDefaultPrevented, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "preventDefault", as3_Event_preventDefault, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "stopImmediatePropagation", as3_Event_stopImmediatePropagation, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "stopPropagation", as3_Event_stopPropagation, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_Event_toString, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "ACTIVATE", nullptr, -1, false, "String", "activate", 0, false},
    {'s', "constant", "ADDED", nullptr, -1, false, "String", "added", 0, false},
    {'s', "constant", "ADDED_TO_STAGE", nullptr, -1, false, "String", "addedToStage", 0, false},
    {'s', "constant", "CANCEL", nullptr, -1, false, "String", "cancel", 0, false},
    {'s', "constant", "CHANGE", nullptr, -1, false, "String", "change", 0, false},
    {'s', "constant", "CLOSE", nullptr, -1, false, "String", "close", 0, false},
    {'s', "constant", "COMPLETE", nullptr, -1, false, "String", "complete", 0, false},
    {'s', "constant", "CONNECT", nullptr, -1, false, "String", "connect", 0, false},
    {'s', "constant", "DEACTIVATE", nullptr, -1, false, "String", "deactivate", 0, false},
    {'s', "constant", "DISPLAYING", nullptr, -1, false, "String", "displaying", 0, false},
    {'s', "constant", "ENTER_FRAME", nullptr, -1, false, "String", "enterFrame", 0, false},
    {'s', "constant", "FULLSCREEN", nullptr, -1, false, "String", "fullScreen", 0, false},
    {'s', "constant", "ID3", nullptr, -1, false, "String", "id3", 0, false},
    {'s', "constant", "INIT", nullptr, -1, false, "String", "init", 0, false},
    {'s', "constant", "MOUSE_LEAVE", nullptr, -1, false, "String", "mouseLeave", 0, false},
    {'s', "constant", "OPEN", nullptr, -1, false, "String", "open", 0, false},
    {'s', "constant", "REMOVED", nullptr, -1, false, "String", "removed", 0, false},
    {'s', "constant", "REMOVED_FROM_STAGE", nullptr, -1, false, "String", "removedFromStage", 0, false},
    {'s', "constant", "RENDER", nullptr, -1, false, "String", "render", 0, false},
    {'s', "constant", "RESIZE", nullptr, -1, false, "String", "resize", 0, false},
    {'s', "constant", "SCROLL", nullptr, -1, false, "String", "scroll", 0, false},
    {'s', "constant", "SELECT", nullptr, -1, false, "String", "select", 0, false},
    {'s', "constant", "SOUND_COMPLETE", nullptr, -1, false, "String", "soundComplete", 0, false},
    {'s', "constant", "TAB_CHILDREN_CHANGE", nullptr, -1, false, "String", "tabChildrenChange", 0, false},
    {'s', "constant", "TAB_ENABLED_CHANGE", nullptr, -1, false, "String", "tabEnabledChange", 0, false},
    {'s', "constant", "TAB_INDEX_CHANGE", nullptr, -1, false, "String", "tabIndexChange", 0, false},
    {'s', "constant", "UNLOAD", nullptr, -1, false, "String", "unload", 0, false},
    {'i', "getter", "text", as3_get_slot2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "text", as3_TextEvent_set_text, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_event_subclass_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_TextEvent_toString, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "LINK", nullptr, -1, false, "String", "link", 0, false},
    {'s', "constant", "TEXT_INPUT", nullptr, -1, false, "String", "textInput", 0, false},
    {'i', "getter", "altKey", as3_event_get_altKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "altKey", as3_event_set_altKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "buttonDown", as3_MouseEvent_get_buttonDown, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "buttonDown", as3_MouseEvent_set_buttonDown, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "clickCount", as3_MouseEvent_get_clickCount, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "commandKey", as3_event_get_commandKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "commandKey", as3_event_set_commandKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "controlKey", as3_event_get_controlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "controlKey", as3_event_set_controlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "ctrlKey", as3_event_get_ctrlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "ctrlKey", as3_MouseEvent_set_ctrlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "delta", as3_MouseEvent_get_delta, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "delta", as3_MouseEvent_set_delta, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "localX", as3_get_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "localX", as3_MouseEvent_set_localX, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "localY", as3_get_f32_field6, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "localY", as3_MouseEvent_set_localY, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "relatedObject", as3_get_slot2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "relatedObject", as3_event_set_relatedObject, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "shiftKey", as3_event_get_shiftKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "shiftKey", as3_event_set_shiftKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "stageX", as3_MouseEvent_get_stageX, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "stageY", as3_MouseEvent_get_stageY, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "updateAfterEvent", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "CLICK", nullptr, -1, false, "String", "click", 0, false},
    {'s', "constant", "DOUBLE_CLICK", nullptr, -1, false, "String", "doubleClick", 0, false},
    {'s', "constant", "MIDDLE_CLICK", nullptr, -1, false, "String", "middleClick", 0, false},
    {'s', "constant", "MIDDLE_MOUSE_DOWN", nullptr, -1, false, "String", "middleMouseDown", 0, false},
    {'s', "constant", "MIDDLE_MOUSE_UP", nullptr, -1, false, "String", "middleMouseUp", 0, false},
    {'s', "constant", "MOUSE_DOWN", nullptr, -1, false, "String", "mouseDown", 0, false},
    {'s', "constant", "MOUSE_MOVE", nullptr, -1, false, "String", "mouseMove", 0, false},
    {'s', "constant", "MOUSE_OUT", nullptr, -1, false, "String", "mouseOut", 0, false},
    {'s', "constant", "MOUSE_OVER", nullptr, -1, false, "String", "mouseOver", 0, false},
    {'s', "constant", "MOUSE_UP", nullptr, -1, false, "String", "mouseUp", 0, false},
    {'s', "constant", "MOUSE_WHEEL", nullptr, -1, false, "String", "mouseWheel", 0, false},
    {'s', "constant", "RIGHT_CLICK", nullptr, -1, false, "String", "rightClick", 0, false},
    {'s', "constant", "RIGHT_MOUSE_DOWN", nullptr, -1, false, "String", "rightMouseDown", 0, false},
    {'s', "constant", "RIGHT_MOUSE_UP", nullptr, -1, false, "String", "rightMouseUp", 0, false},
    {'s', "constant", "ROLL_OUT", nullptr, -1, false, "String", "rollOut", 0, false},
    {'s', "constant", "ROLL_OVER", nullptr, -1, false, "String", "rollOver", 0, false},
    {'i', "method", "clone", as3_TimerEvent_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_TimerEvent_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "updateAfterEvent", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "TIMER", nullptr, -1, false, "String", "timer", 0, false},
    {'s', "constant", "TIMER_COMPLETE", nullptr, -1, false, "String", "timerComplete", 0, false},
    {'i', "getter", "keyCode", as3_event_get_keyCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "keyCode", as3_event_set_keyCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "relatedObject", as3_get_slot2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "relatedObject", as3_event_set_relatedObject, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "shiftKey", as3_event_get_shiftKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "shiftKey", as3_event_set_shiftKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_event_subclass_clone, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "FOCUS_IN", nullptr, -1, false, "String", "focusIn", 0, false},
    {'s', "constant", "FOCUS_OUT", nullptr, -1, false, "String", "focusOut", 0, false},
    {'s', "constant", "KEY_FOCUS_CHANGE", nullptr, -1, false, "String", "keyFocusChange", 0, false},
    {'s', "constant", "MOUSE_FOCUS_CHANGE", nullptr, -1, false, "String", "mouseFocusChange", 0, false},
    {'i', "getter", "altKey", as3_event_get_altKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "altKey", as3_event_set_altKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "charCode", as3_KeyboardEvent_get_charCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "charCode", as3_KeyboardEvent_set_charCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "commandKey", as3_event_get_commandKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "commandKey", as3_event_set_commandKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "controlKey", as3_event_get_controlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "controlKey", as3_event_set_controlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "ctrlKey", as3_event_get_ctrlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "ctrlKey", as3_KeyboardEvent_set_ctrlKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "keyCode", as3_event_get_keyCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "keyCode", as3_event_set_keyCode, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "keyLocation", as3_KeyboardEvent_get_keyLocation, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "keyLocation", as3_KeyboardEvent_set_keyLocation, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "shiftKey", as3_event_get_shiftKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "shiftKey", as3_event_set_shiftKey, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_event_subclass_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_KeyboardEvent_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "updateAfterEvent", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "KEY_DOWN", nullptr, -1, false, "String", "keyDown", 0, false},
    {'s', "constant", "KEY_UP", nullptr, -1, false, "String", "keyUp", 0, false},
    {'s', "method", "hide", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "show", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "capsLock", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "numLock", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "isAccessible", as3_native_return_true, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "A", nullptr, -1, false, "uint", "65", 0, false},
    {'s', "constant", "B", nullptr, -1, false, "uint", "66", 0, false},
    {'s', "constant", "C", nullptr, -1, false, "uint", "67", 0, false},
    {'s', "constant", "D", nullptr, -1, false, "uint", "68", 0, false},
    {'s', "constant", "E", nullptr, -1, false, "uint", "69", 0, false},
    {'s', "constant", "F", nullptr, -1, false, "uint", "70", 0, false},
    {'s', "constant", "G", nullptr, -1, false, "uint", "71", 0, false},
    {'s', "constant", "H", nullptr, -1, false, "uint", "72", 0, false},
    {'s', "constant", "I", nullptr, -1, false, "uint", "73", 0, false},
    {'s', "constant", "J", nullptr, -1, false, "uint", "74", 0, false},
    {'s', "constant", "K", nullptr, -1, false, "uint", "75", 0, false},
    {'s', "constant", "L", nullptr, -1, false, "uint", "76", 0, false},
    {'s', "constant", "M", nullptr, -1, false, "uint", "77", 0, false},
    {'s', "constant", "N", nullptr, -1, false, "uint", "78", 0, false},
    {'s', "constant", "O", nullptr, -1, false, "uint", "79", 0, false},
    {'s', "constant", "P", nullptr, -1, false, "uint", "80", 0, false},
    {'s', "constant", "Q", nullptr, -1, false, "uint", "81", 0, false},
    {'s', "constant", "R", nullptr, -1, false, "uint", "82", 0, false},
    {'s', "constant", "S", nullptr, -1, false, "uint", "83", 0, false},
    {'s', "constant", "T", nullptr, -1, false, "uint", "84", 0, false},
    {'s', "constant", "U", nullptr, -1, false, "uint", "85", 0, false},
    {'s', "constant", "V", nullptr, -1, false, "uint", "86", 0, false},
    {'s', "constant", "W", nullptr, -1, false, "uint", "87", 0, false},
    {'s', "constant", "X", nullptr, -1, false, "uint", "88", 0, false},
    {'s', "constant", "Y", nullptr, -1, false, "uint", "89", 0, false},
    {'s', "constant", "Z", nullptr, -1, false, "uint", "90", 0, false},
    {'s', "constant", "ALTERNATE", nullptr, -1, false, "uint", "18", 0, false},
    {'s', "constant", "BACKQUOTE", nullptr, -1, false, "uint", "192", 0, false},
    {'s', "constant", "BACKSLASH", nullptr, -1, false, "uint", "220", 0, false},
    {'s', "constant", "BACKSPACE", nullptr, -1, false, "uint", "8", 0, false},
    {'s', "constant", "CAPS_LOCK", nullptr, -1, false, "uint", "20", 0, false},
    {'s', "constant", "COMMA", nullptr, -1, false, "uint", "188", 0, false},
    {'s', "constant", "COMMAND", nullptr, -1, false, "uint", "15", 0, false},
    {'s', "constant", "CONTROL", nullptr, -1, false, "uint", "17", 0, false},
    {'s', "constant", "DELETE", nullptr, -1, false, "uint", "46", 0, false},
    {'s', "constant", "DOWN", nullptr, -1, false, "uint", "40", 0, false},
    {'s', "constant", "END", nullptr, -1, false, "uint", "35", 0, false},
    {'s', "constant", "ENTER", nullptr, -1, false, "uint", "13", 0, false},
    {'s', "constant", "EQUAL", nullptr, -1, false, "uint", "187", 0, false},
    {'s', "constant", "ESCAPE", nullptr, -1, false, "uint", "27", 0, false},
    {'s', "constant", "F1", nullptr, -1, false, "uint", "112", 0, false},
    {'s', "constant", "F2", nullptr, -1, false, "uint", "113", 0, false},
    {'s', "constant", "F3", nullptr, -1, false, "uint", "114", 0, false},
    {'s', "constant", "F4", nullptr, -1, false, "uint", "115", 0, false},
    {'s', "constant", "F5", nullptr, -1, false, "uint", "116", 0, false},
    {'s', "constant", "F6", nullptr, -1, false, "uint", "117", 0, false},
    {'s', "constant", "F7", nullptr, -1, false, "uint", "118", 0, false},
    {'s', "constant", "F8", nullptr, -1, false, "uint", "119", 0, false},
    {'s', "constant", "F9", nullptr, -1, false, "uint", "120", 0, false},
    {'s', "constant", "F10", nullptr, -1, false, "uint", "121", 0, false},
    {'s', "constant", "F11", nullptr, -1, false, "uint", "122", 0, false},
    {'s', "constant", "F12", nullptr, -1, false, "uint", "123", 0, false},
    {'s', "constant", "F13", nullptr, -1, false, "uint", "124", 0, false},
    {'s', "constant", "F14", nullptr, -1, false, "uint", "125", 0, false},
    {'s', "constant", "F15", nullptr, -1, false, "uint", "126", 0, false},
    {'s', "constant", "HOME", nullptr, -1, false, "uint", "36", 0, false},
    {'s', "constant", "INSERT", nullptr, -1, false, "uint", "45", 0, false},
    {'s', "constant", "LEFT", nullptr, -1, false, "uint", "37", 0, false},
    {'s', "constant", "LEFTBRACKET", nullptr, -1, false, "uint", "219", 0, false},
    {'s', "constant", "MINUS", nullptr, -1, false, "uint", "189", 0, false},
    {'s', "constant", "NUMBER_0", nullptr, -1, false, "uint", "48", 0, false},
    {'s', "constant", "NUMBER_1", nullptr, -1, false, "uint", "49", 0, false},
    {'s', "constant", "NUMBER_2", nullptr, -1, false, "uint", "50", 0, false},
    {'s', "constant", "NUMBER_3", nullptr, -1, false, "uint", "51", 0, false},
    {'s', "constant", "NUMBER_4", nullptr, -1, false, "uint", "52", 0, false},
    {'s', "constant", "NUMBER_5", nullptr, -1, false, "uint", "53", 0, false},
    {'s', "constant", "NUMBER_6", nullptr, -1, false, "uint", "54", 0, false},
    {'s', "constant", "NUMBER_7", nullptr, -1, false, "uint", "55", 0, false},
    {'s', "constant", "NUMBER_8", nullptr, -1, false, "uint", "56", 0, false},
    {'s', "constant", "NUMBER_9", nullptr, -1, false, "uint", "57", 0, false},
    {'s', "constant", "NUMPAD", nullptr, -1, false, "uint", "21", 0, false},
    {'s', "constant", "NUMPAD_0", nullptr, -1, false, "uint", "96", 0, false},
    {'s', "constant", "NUMPAD_1", nullptr, -1, false, "uint", "97", 0, false},
    {'s', "constant", "NUMPAD_2", nullptr, -1, false, "uint", "98", 0, false},
    {'s', "constant", "NUMPAD_3", nullptr, -1, false, "uint", "99", 0, false},
    {'s', "constant", "NUMPAD_4", nullptr, -1, false, "uint", "100", 0, false},
    {'s', "constant", "NUMPAD_5", nullptr, -1, false, "uint", "101", 0, false},
    {'s', "constant", "NUMPAD_6", nullptr, -1, false, "uint", "102", 0, false},
    {'s', "constant", "NUMPAD_7", nullptr, -1, false, "uint", "103", 0, false},
    {'s', "constant", "NUMPAD_8", nullptr, -1, false, "uint", "104", 0, false},
    {'s', "constant", "NUMPAD_9", nullptr, -1, false, "uint", "105", 0, false},
    {'s', "constant", "NUMPAD_ADD", nullptr, -1, false, "uint", "107", 0, false},
    {'s', "constant", "NUMPAD_DECIMAL", nullptr, -1, false, "uint", "110", 0, false},
    {'s', "constant", "NUMPAD_DIVIDE", nullptr, -1, false, "uint", "111", 0, false},
    {'s', "constant", "NUMPAD_ENTER", nullptr, -1, false, "uint", "108", 0, false},
    {'s', "constant", "NUMPAD_MULTIPLY", nullptr, -1, false, "uint", "106", 0, false},
    {'s', "constant", "NUMPAD_SUBTRACT", nullptr, -1, false, "uint", "109", 0, false},
    {'s', "constant", "PAGE_DOWN", nullptr, -1, false, "uint", "34", 0, false},
    {'s', "constant", "PAGE_UP", nullptr, -1, false, "uint", "33", 0, false},
    {'s', "constant", "PERIOD", nullptr, -1, false, "uint", "190", 0, false},
    {'s', "constant", "QUOTE", nullptr, -1, false, "uint", "222", 0, false},
    {'s', "constant", "RIGHT", nullptr, -1, false, "uint", "39", 0, false},
    {'s', "constant", "RIGHTBRACKET", nullptr, -1, false, "uint", "221", 0, false},
    {'s', "constant", "SEMICOLON", nullptr, -1, false, "uint", "186", 0, false},
    {'s', "constant", "SHIFT", nullptr, -1, false, "uint", "16", 0, false},
    {'s', "constant", "SLASH", nullptr, -1, false, "uint", "191", 0, false},
    {'s', "constant", "SPACE", nullptr, -1, false, "uint", "32", 0, false},
    {'s', "constant", "TAB", nullptr, -1, false, "uint", "9", 0, false},
    {'s', "constant", "UP", nullptr, -1, false, "uint", "38", 0, false},
    {'s', "constant", "KEYNAME_BEGIN", nullptr, -1, false, "String", "Begin", 0, false},
    {'s', "constant", "KEYNAME_BREAK", nullptr, -1, false, "String", "Break", 0, false},
    {'s', "constant", "KEYNAME_CLEARDISPLAY", nullptr, -1, false, "String", "ClrDsp", 0, false},
    {'s', "constant", "KEYNAME_CLEARLINE", nullptr, -1, false, "String", "ClrLn", 0, false},
    {'s', "constant", "KEYNAME_DELETE", nullptr, -1, false, "String", "Delete", 0, false},
    {'s', "constant", "KEYNAME_DELETECHAR", nullptr, -1, false, "String", "DelChr", 0, false},
    {'s', "constant", "KEYNAME_DELETELINE", nullptr, -1, false, "String", "DelLn", 0, false},
    {'s', "constant", "KEYNAME_DOWNARROW", nullptr, -1, false, "String", "Down", 0, false},
    {'s', "constant", "KEYNAME_END", nullptr, -1, false, "String", "End", 0, false},
    {'s', "constant", "KEYNAME_EXECUTE", nullptr, -1, false, "String", "Exec", 0, false},
    {'s', "constant", "KEYNAME_F1", nullptr, -1, false, "String", "F1", 0, false},
    {'s', "constant", "KEYNAME_F2", nullptr, -1, false, "String", "F2", 0, false},
    {'s', "constant", "KEYNAME_F3", nullptr, -1, false, "String", "F3", 0, false},
    {'s', "constant", "KEYNAME_F4", nullptr, -1, false, "String", "F4", 0, false},
    {'s', "constant", "KEYNAME_F5", nullptr, -1, false, "String", "F5", 0, false},
    {'s', "constant", "KEYNAME_F6", nullptr, -1, false, "String", "F6", 0, false},
    {'s', "constant", "KEYNAME_F7", nullptr, -1, false, "String", "F7", 0, false},
    {'s', "constant", "KEYNAME_F8", nullptr, -1, false, "String", "F8", 0, false},
    {'s', "constant", "KEYNAME_F9", nullptr, -1, false, "String", "F9", 0, false},
    {'s', "constant", "KEYNAME_F10", nullptr, -1, false, "String", "F10", 0, false},
    {'s', "constant", "KEYNAME_F11", nullptr, -1, false, "String", "F11", 0, false},
    {'s', "constant", "KEYNAME_F12", nullptr, -1, false, "String", "F12", 0, false},
    {'s', "constant", "KEYNAME_F13", nullptr, -1, false, "String", "F13", 0, false},
    {'s', "constant", "KEYNAME_F14", nullptr, -1, false, "String", "F14", 0, false},
    {'s', "constant", "KEYNAME_F15", nullptr, -1, false, "String", "F15", 0, false},
    {'s', "constant", "KEYNAME_F16", nullptr, -1, false, "String", "F16", 0, false},
    {'s', "constant", "KEYNAME_F17", nullptr, -1, false, "String", "F17", 0, false},
    {'s', "constant", "KEYNAME_F18", nullptr, -1, false, "String", "F18", 0, false},
    {'s', "constant", "KEYNAME_F19", nullptr, -1, false, "String", "F19", 0, false},
    {'s', "constant", "KEYNAME_F20", nullptr, -1, false, "String", "F20", 0, false},
    {'s', "constant", "KEYNAME_F21", nullptr, -1, false, "String", "F21", 0, false},
    {'s', "constant", "KEYNAME_F22", nullptr, -1, false, "String", "F22", 0, false},
    {'s', "constant", "KEYNAME_F23", nullptr, -1, false, "String", "F23", 0, false},
    {'s', "constant", "KEYNAME_F24", nullptr, -1, false, "String", "F24", 0, false},
    {'s', "constant", "KEYNAME_F25", nullptr, -1, false, "String", "F25", 0, false},
    {'s', "constant", "KEYNAME_F26", nullptr, -1, false, "String", "F26", 0, false},
    {'s', "constant", "KEYNAME_F27", nullptr, -1, false, "String", "F27", 0, false},
    {'s', "constant", "KEYNAME_F28", nullptr, -1, false, "String", "F28", 0, false},
    {'s', "constant", "KEYNAME_F29", nullptr, -1, false, "String", "F29", 0, false},
    {'s', "constant", "KEYNAME_F30", nullptr, -1, false, "String", "F30", 0, false},
    {'s', "constant", "KEYNAME_F31", nullptr, -1, false, "String", "F31", 0, false},
    {'s', "constant", "KEYNAME_F32", nullptr, -1, false, "String", "F32", 0, false},
    {'s', "constant", "KEYNAME_F33", nullptr, -1, false, "String", "F33", 0, false},
    {'s', "constant", "KEYNAME_F34", nullptr, -1, false, "String", "F34", 0, false},
    {'s', "constant", "KEYNAME_F35", nullptr, -1, false, "String", "F35", 0, false},
    {'s', "constant", "KEYNAME_FIND", nullptr, -1, false, "String", "Find", 0, false},
    {'s', "constant", "KEYNAME_HELP", nullptr, -1, false, "String", "Help", 0, false},
    {'s', "constant", "KEYNAME_HOME", nullptr, -1, false, "String", "Home", 0, false},
    {'s', "constant", "KEYNAME_INSERT", nullptr, -1, false, "String", "Insert", 0, false},
    {'s', "constant", "KEYNAME_INSERTCHAR", nullptr, -1, false, "String", "InsChr", 0, false},
    {'s', "constant", "KEYNAME_INSERTLINE", nullptr, -1, false, "String", "InsLn", 0, false},
    {'s', "constant", "KEYNAME_LEFT", nullptr, -1, false, "String", "Left", 0, false},
    {'s', "constant", "KEYNAME_MENU", nullptr, -1, false, "String", "Menu", 0, false},
    {'s', "constant", "KEYNAME_MODESWITCH", nullptr, -1, false, "String", "ModeSw", 0, false},
    {'s', "constant", "KEYNAME_NEXT", nullptr, -1, false, "String", "Next", 0, false},
    {'s', "constant", "KEYNAME_PAGEDOWN", nullptr, -1, false, "String", "PgDn", 0, false},
    {'s', "constant", "KEYNAME_PAGEUP", nullptr, -1, false, "String", "PgUp", 0, false},
    {'s', "constant", "KEYNAME_PAUSE", nullptr, -1, false, "String", "Pause", 0, false},
    {'s', "constant", "KEYNAME_PREV", nullptr, -1, false, "String", "Prev", 0, false},
    {'s', "constant", "KEYNAME_PRINT", nullptr, -1, false, "String", "Print", 0, false},
    {'s', "constant", "KEYNAME_PRINTSCREEN", nullptr, -1, false, "String", "PrntScrn", 0, false},
    {'s', "constant", "KEYNAME_REDO", nullptr, -1, false, "String", "Redo", 0, false},
    {'s', "constant", "KEYNAME_RESET", nullptr, -1, false, "String", "Reset", 0, false},
    {'s', "constant", "KEYNAME_RIGHTARROW", nullptr, -1, false, "String", "Right", 0, false},
    {'s', "constant", "KEYNAME_SCROLLLOCK", nullptr, -1, false, "String", "ScrLck", 0, false},
    {'s', "constant", "KEYNAME_SELECT", nullptr, -1, false, "String", "Select", 0, false},
    {'s', "constant", "KEYNAME_STOP", nullptr, -1, false, "String", "Stop", 0, false},
    {'s', "constant", "KEYNAME_SYSREQ", nullptr, -1, false, "String", "SysReq", 0, false},
    {'s', "constant", "KEYNAME_SYSTEM", nullptr, -1, false, "String", "Sys", 0, false},
    {'s', "constant", "KEYNAME_UNDO", nullptr, -1, false, "String", "Undo", 0, false},
    {'s', "constant", "KEYNAME_UPARROW", nullptr, -1, false, "String", "Up", 0, false},
    {'s', "constant", "KEYNAME_USER", nullptr, -1, false, "String", "User", 0, false},
    {'i', "getter", "bytesLoaded", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bytesLoaded", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytesTotal", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bytesTotal", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "PROGRESS", nullptr, -1, false, "String", "progress", 0, false},
    {'s', "constant", "SOCKET_DATA", nullptr, -1, false, "String", "socketData", 0, false},
    {'i', "method", "clone", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "ERROR", nullptr, -1, false, "String", "error", 0, false},
    {'s', "constant", "ACTIONSCRIPT2", nullptr, -1, false, "uint", "2", 0, false},
    {'s', "constant", "ACTIONSCRIPT3", nullptr, -1, false, "uint", "3", 0, false},
    {'s', "constant", "FLASH1", nullptr, -1, false, "uint", "1", 0, false},
    {'s', "constant", "FLASH2", nullptr, -1, false, "uint", "2", 0, false},
    {'s', "constant", "FLASH3", nullptr, -1, false, "uint", "3", 0, false},
    {'s', "constant", "FLASH4", nullptr, -1, false, "uint", "4", 0, false},
    {'s', "constant", "FLASH5", nullptr, -1, false, "uint", "5", 0, false},
    {'s', "constant", "FLASH6", nullptr, -1, false, "uint", "6", 0, false},
    {'s', "constant", "FLASH7", nullptr, -1, false, "uint", "7", 0, false},
    {'s', "constant", "FLASH8", nullptr, -1, false, "uint", "8", 0, false},
    {'s', "constant", "FLASH9", nullptr, -1, false, "uint", "9", 0, false},
    {'s', "constant", "FLASH10", nullptr, -1, false, "uint", "10", 0, false},
    {'s', "constant", "ADD", nullptr, -1, false, "String", "add", 0, false},
    {'s', "constant", "ALPHA", nullptr, -1, false, "String", "alpha", 0, false},
    {'s', "constant", "DARKEN", nullptr, -1, false, "String", "darken", 0, false},
    {'s', "constant", "DIFFERENCE", nullptr, -1, false, "String", "difference", 0, false},
    {'s', "constant", "ERASE", nullptr, -1, false, "String", "erase", 0, false},
    {'s', "constant", "HARDLIGHT", nullptr, -1, false, "String", "hardlight", 0, false},
    {'s', "constant", "INVERT", nullptr, -1, false, "String", "invert", 0, false},
    {'s', "constant", "LAYER", nullptr, -1, false, "String", "layer", 0, false},
    {'s', "constant", "LIGHTEN", nullptr, -1, false, "String", "lighten", 0, false},
    {'s', "constant", "MULTIPLY", nullptr, -1, false, "String", "multiply", 0, false},
    {'s', "constant", "NORMAL", nullptr, -1, false, "String", "normal", 0, false},
    {'s', "constant", "OVERLAY", nullptr, -1, false, "String", "overlay", 0, false},
    {'s', "constant", "SCREEN", nullptr, -1, false, "String", "screen", 0, false},
    {'s', "constant", "SUBTRACT", nullptr, -1, false, "String", "subtract", 0, false},
    {'s', "constant", "ALWAYS", nullptr, -1, false, "String", "always", 0, false},
    {'s', "constant", "AUTO", nullptr, -1, false, "String", "auto", 0, false},
    {'s', "constant", "NEVER", nullptr, -1, false, "String", "never", 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "getter", "accessibilityProperties", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "accessibilityProperties", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alpha", as3_DisplayObject_get_alpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alpha", as3_DisplayObject_set_alpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blendMode", as3_DisplayObject_get_blendMode, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blendMode", as3_DisplayObject_set_blendMode, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "cacheAsBitmap", as3_DisplayObject_get_cacheAsBitmap, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "cacheAsBitmap", as3_DisplayObject_set_cacheAsBitmap, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "filters", as3_DisplayObject_get_filters, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "filters", as3_DisplayObject_set_filters, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "height", as3_DisplayObject_get_height, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "height", as3_DisplayObject_set_height, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "loaderInfo", as3_DisplayObject_get_loaderInfo, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mask", as3_DisplayObject_get_mask, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mask", as3_DisplayObject_set_mask, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mouseX", as3_DisplayObject_get_mouseX, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mouseY", as3_DisplayObject_get_mouseY, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "name", as3_DisplayObject_get_name, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "name", as3_DisplayObject_set_name, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "opaqueBackground", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "opaqueBackground", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "parent", as3_DisplayObject_get_parent, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "root", as3_DisplayObject_get_root, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rotation", as3_DisplayObject_get_rotation, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "rotation", as3_DisplayObject_set_rotation, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rotationX", as3_DisplayObject_get_rotationX, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "rotationX", as3_DisplayObject_set_rotationX, -1, false, nullptr, nullptr, 0, true},
    {'i', "getter", "rotationY", as3_DisplayObject_get_rotationY, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "rotationY", as3_DisplayObject_set_rotationY, -1, false, nullptr, nullptr, 0, true},
    {'i', "getter", "rotationZ", as3_DisplayObject_get_rotationZ, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "rotationZ", as3_DisplayObject_set_rotationZ, -1, false, nullptr, nullptr, 0, true},
    {'i', "getter", "scale9Grid", as3_DisplayObject_get_scale9Grid, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scale9Grid", as3_DisplayObject_set_scale9Grid, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scaleX", as3_DisplayObject_get_scaleX, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleX", as3_DisplayObject_set_scaleX, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scaleY", as3_DisplayObject_get_scaleY, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleY", as3_DisplayObject_set_scaleY, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scaleZ", as3_DisplayObject_get_scaleZ, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "scaleZ", as3_DisplayObject_set_scaleZ, -1, false, nullptr, nullptr, 0, true},
    {'i', "getter", "scrollRect", as3_DisplayObject_get_scrollRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scrollRect", as3_DisplayObject_set_scrollRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "stage", as3_DisplayObject_get_stage, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "transform", as3_DisplayObject_get_transform, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "transform", as3_DisplayObject_set_transform, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "visible", as3_DisplayObject_get_visible, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "visible", as3_DisplayObject_set_visible, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "width", as3_DisplayObject_get_width, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "width", as3_DisplayObject_set_width, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "x", as3_DisplayObject_get_x, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "x", as3_DisplayObject_set_x, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "y", as3_DisplayObject_get_y, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "y", as3_DisplayObject_set_y, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "z", as3_DisplayObject_get_z, -1, false, nullptr, nullptr, 0, true},
    {'i', "setter", "z", as3_DisplayObject_set_z, -1, false, nullptr, nullptr, 0, true},
    {'i', "method", "getBounds", as3_DisplayObject_getBounds, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getRect", as3_DisplayObject_getRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "globalToLocal", as3_DisplayObject_globalToLocal, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hitTestObject", as3_DisplayObject_hitTestObject, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hitTestPoint", as3_DisplayObject_hitTestPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "localToGlobal", as3_DisplayObject_localToGlobal, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "contextMenu", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "contextMenu", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "doubleClickEnabled", as3_InteractiveObject_get_doubleClickEnabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "doubleClickEnabled", as3_InteractiveObject_set_doubleClickEnabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "focusRect", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "focusRect", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mouseEnabled", as3_InteractiveObject_get_mouseEnabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mouseEnabled", as3_InteractiveObject_set_mouseEnabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "tabEnabled", as3_InteractiveObject_get_tabEnabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tabEnabled", as3_InteractiveObject_set_tabEnabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "tabIndex", as3_InteractiveObject_get_tabIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tabIndex", as3_InteractiveObject_set_tabIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mouseChildren", as3_DisplayObjectContainer_get_mouseChildren, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mouseChildren", as3_DisplayObjectContainer_set_mouseChildren, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "numChildren", as3_DisplayObjectContainer_get_numChildren, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "tabChildren", as3_DisplayObjectContainer_get_tabChildren, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tabChildren", as3_DisplayObjectContainer_set_tabChildren, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "textSnapshot", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "addChild", as3_DisplayObjectContainer_addChild, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "addChildAt", as3_DisplayObjectContainer_addChildAt, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "areInaccessibleObjectsUnderPoint", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "contains", as3_DisplayObjectContainer_contains, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getChildAt", as3_DisplayObjectContainer_getChildAt, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getChildByName", as3_DisplayObjectContainer_getChildByName, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getChildIndex", as3_DisplayObjectContainer_getChildIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getObjectsUnderPoint", as3_DisplayObjectContainer_getObjectsUnderPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "removeChild", as3_DisplayObjectContainer_removeChild, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "removeChildAt", as3_DisplayObjectContainer_removeChildAt, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setChildIndex", as3_DisplayObjectContainer_setChildIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "swapChildren", as3_DisplayObjectContainer_swapChildren, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "swapChildrenAt", as3_DisplayObjectContainer_swapChildrenAt, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "getter", "buttonMode", as3_Sprite_get_buttonMode, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "buttonMode", as3_Sprite_set_buttonMode, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "dropTarget", as3_Sprite_get_dropTarget, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "graphics", as3_get_graphics, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "hitArea", as3_Sprite_get_hitArea, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "hitArea", as3_Sprite_set_hitArea, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "soundTransform", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "soundTransform", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "useHandCursor", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "useHandCursor", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "startDrag", as3_Sprite_startDrag, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "stopDrag", as3_Sprite_stopDrag, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "frame", as3_get_i32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "name", as3_Error_get_message, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "labels", as3_Scene_get_labels, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "name", as3_Scene_get_name, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "numFrames", as3_Scene_get_numFrames, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 3, false},
    {'i', "getter", "currentFrame", as3_MovieClip_get_currentFrame, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "currentLabel", as3_MovieClip_get_currentLabel, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "currentLabels", as3_MovieClip_get_currentLabels, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "currentScene", as3_MovieClip_get_currentScene, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "enabled", as3_MovieClip_get_enabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "enabled", as3_MovieClip_set_enabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "framesLoaded", as3_MovieClip_get_totalFrames, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scenes", as3_MovieClip_get_scenes, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "totalFrames", as3_MovieClip_get_totalFrames, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "trackAsMenu", as3_MovieClip_get_trackAsMenu, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "trackAsMenu", as3_MovieClip_set_trackAsMenu, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "gotoAndPlay", as3_MovieClip_gotoAndPlay, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "gotoAndStop", as3_MovieClip_gotoAndStop, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "nextFrame", as3_MovieClip_nextFrame, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "nextScene", as3_MovieClip_nextScene, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "play", as3_MovieClip_play, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prevFrame", as3_MovieClip_prevFrame, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "prevScene", as3_MovieClip_prevScene, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "stop", as3_MovieClip_stop, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "addFrameScript", as3_MovieClip_addFrameScript, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "getter", "graphics", as3_get_graphics, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "LINEAR", nullptr, -1, false, "String", "linear", 0, false},
    {'s', "constant", "RADIAL", nullptr, -1, false, "String", "radial", 0, false},
    {'s', "constant", "LINEAR_RGB", nullptr, -1, false, "String", "linearRGB", 0, false},
    {'s', "constant", "RGB", nullptr, -1, false, "String", "rgb", 0, false},
    {'s', "constant", "PAD", nullptr, -1, false, "String", "pad", 0, false},
    {'s', "constant", "REFLECT", nullptr, -1, false, "String", "reflect", 0, false},
    {'s', "constant", "REPEAT", nullptr, -1, false, "String", "repeat", 0, false},
    {'s', "constant", "NORMAL", nullptr, -1, false, "String", "normal", 0, false},
    {'s', "constant", "NONE", nullptr, -1, false, "String", "none", 0, false},
    {'s', "constant", "VERTICAL", nullptr, -1, false, "String", "vertical", 0, false},
    {'s', "constant", "HORIZONTAL", nullptr, -1, false, "String", "horizontal", 0, false},
    {'s', "constant", "NONE", nullptr, -1, false, "String", "none", 0, false},
    {'s', "constant", "ROUND", nullptr, -1, false, "String", "round", 0, false},
    {'s', "constant", "SQUARE", nullptr, -1, false, "String", "square", 0, false},
    {'s', "constant", "BEVEL", nullptr, -1, false, "String", "bevel", 0, false},
    {'s', "constant", "MITER", nullptr, -1, false, "String", "miter", 0, false},
    {'s', "constant", "ROUND", nullptr, -1, false, "String", "round", 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "method", "beginBitmapFill", as3_Graphics_beginBitmapFill, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "beginFill", as3_Graphics_beginFill, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "beginGradientFill", as3_Graphics_beginGradientFill, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clear", as3_Graphics_clear, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "curveTo", as3_Graphics_curveTo, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "drawCircle", as3_Graphics_drawCircle, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "drawEllipse", as3_Graphics_drawEllipse, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "drawRect", as3_Graphics_drawRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "drawRoundRect", as3_Graphics_drawRoundRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "endFill", as3_Graphics_endFill, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lineGradientStyle", as3_Graphics_lineGradientStyle, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lineStyle", as3_Graphics_lineStyle, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lineTo", as3_Graphics_lineTo, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "moveTo", as3_Graphics_moveTo, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "height", as3_BitmapData_get_height, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "transparent", as3_BitmapData_get_transparent, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "width", as3_get_i32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "applyFilter", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "clone", as3_BitmapData_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "colorTransform", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "compare", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "copyChannel", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "copyPixels", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "dispose", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "draw", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "fillRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "floodFill", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "generateFilterRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getColorBoundsRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getPixel", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getPixel32", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getPixels", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hitTest", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "lock", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "merge", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "noise", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "paletteMap", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "perlinNoise", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "pixelDissolve", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "scroll", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setPixel", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setPixel32", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setPixels", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "threshold", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "unlock", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bitmapData", as3_Bitmap_get_bitmapData, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bitmapData", as3_Bitmap_set_bitmapData, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "pixelSnapping", as3_Bitmap_get_pixelSnapping, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "pixelSnapping", as3_Bitmap_set_pixelSnapping, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "smoothing", as3_Bitmap_get_smoothing, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "smoothing", as3_Bitmap_set_smoothing, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "downState", as3_SimpleButton_get_downState, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "downState", as3_SimpleButton_set_downState, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "enabled", as3_SimpleButton_get_enabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "enabled", as3_SimpleButton_set_enabled, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "hitTestState", as3_SimpleButton_get_hitTestState, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "hitTestState", as3_SimpleButton_set_hitTestState, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "overState", as3_SimpleButton_get_overState, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "overState", as3_SimpleButton_set_overState, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "soundTransform", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "soundTransform", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "trackAsMenu", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "trackAsMenu", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "upState", as3_SimpleButton_get_upState, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "upState", as3_SimpleButton_set_upState, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "useHandCursor", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "useHandCursor", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "actionScriptVersion", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "applicationDomain", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytes", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytesLoaded", as3_LoaderInfo_get_bytesTotal, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytesTotal", as3_LoaderInfo_get_bytesTotal, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "childAllowsParent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "content", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "contentType", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "frameRate", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "height", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "loader", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "loaderURL", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "parameters", as3_LoaderInfo_get_parameters, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "parentAllowsChild", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "sameDomain", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "sharedEvents", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "swfVersion", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "url", as3_native_return_empty_string, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "width", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "content", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "contentLoaderInfo", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "close", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "load", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "loadBytes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "unload", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "EXACT_FIT", nullptr, -1, false, "String", "exactFit", 0, false},
    {'s', "constant", "NO_BORDER", nullptr, -1, false, "String", "noBorder", 0, false},
    {'s', "constant", "NO_SCALE", nullptr, -1, false, "String", "noScale", 0, false},
    {'s', "constant", "SHOW_ALL", nullptr, -1, false, "String", "showAll", 0, false},
    {'s', "constant", "TOP", nullptr, -1, false, "String", "T", 0, false},
    {'s', "constant", "BOTTOM", nullptr, -1, false, "String", "B", 0, false},
    {'s', "constant", "BOTTOM_LEFT", nullptr, -1, false, "String", "BL", 0, false},
    {'s', "constant", "BOTTOM_RIGHT", nullptr, -1, false, "String", "BR", 0, false},
    {'s', "constant", "LEFT", nullptr, -1, false, "String", "L", 0, false},
    {'s', "constant", "RIGHT", nullptr, -1, false, "String", "R", 0, false},
    {'s', "constant", "TOP_LEFT", nullptr, -1, false, "String", "TL", 0, false},
    {'s', "constant", "TOP_RIGHT", nullptr, -1, false, "String", "TR", 0, false},
    {'s', "constant", "FULL_SCREEN", nullptr, -1, false, "String", "fullScreen", 0, false},
    {'s', "constant", "NORMAL", nullptr, -1, false, "String", "normal", 0, false},
    {'s', "constant", "BEST", nullptr, -1, false, "String", "best", 0, false},
    {'s', "constant", "HIGH", nullptr, -1, false, "String", "high", 0, false},
    {'s', "constant", "LOW", nullptr, -1, false, "String", "low", 0, false},
    {'s', "constant", "MEDIUM", nullptr, -1, false, "String", "medium", 0, false},
    {'i', "getter", "quality", as3_Stage_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_Stage_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "showDefaultContextMenu", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "showDefaultContextMenu", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "accessibilityProperties", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blendMode", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "cacheAsBitmap", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "contextMenu", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "filters", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "focusRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "loaderInfo", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mask", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mouseEnabled", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "name", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "opaqueBackground", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "rotation", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scale9Grid", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scrollRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tabEnabled", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tabIndex", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "textSnapshot", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "transform", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "visible", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "x", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "y", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "align", as3_Stage_get_align, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "align", as3_Stage_set_align, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "displayState", as3_native_return_empty_string, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "displayState", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "focus", as3_Stage_get_focus, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "focus", as3_Stage_set_focus, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "frameRate", as3_Stage_get_frameRate, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "frameRate", as3_Stage_set_frameRate, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fullScreenHeight", as3_get_display_height, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fullScreenWidth", as3_get_display_width, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fullScreenRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "fullScreenRect", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scaleMode", as3_Stage_get_scaleMode, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleMode", as3_Stage_set_scaleMode, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "stageFocusRect", as3_Stage_get_stageFocusRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "stageFocusRect", as3_Stage_set_stageFocusRect, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "stageHeight", as3_Stage_get_stageHeight, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "stageHeight", as3_native_type_error, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "stageWidth", as3_Stage_get_stageWidth, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "stageWidth", as3_native_type_error, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "invalidate", as3_Stage_invalidate, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "isFocusInaccessible", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "ime", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "totalMemory", as3_System_get_totalMemory, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "useCodePage", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "useCodePage", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "exit", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "gc", as3_System_gc, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "pause", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "resume", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "setClipboard", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "currentDomain", as3_ApplicationDomain_get_currentDomain, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "parentDomain", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getDefinition", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasDefinition", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "variable", "allowLoadBytesCodeExecution", nullptr, -1, false, "Boolean", nullptr, 1, false},
    {'i', "variable", "applicationDomain", nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "variable", "checkPolicyFile", nullptr, -1, false, "Boolean", nullptr, 3, false},
    {'i', "variable", "securityDomain", nullptr, -1, false, nullptr, nullptr, 4, false},
    {'s', "constant", "ALPHANUMERIC_FULL", nullptr, -1, false, "String", "ALPHANUMERIC_FULL", 0, false},
    {'s', "constant", "ALPHANUMERIC_HALF", nullptr, -1, false, "String", "ALPHANUMERIC_HALF", 0, false},
    {'s', "constant", "CHINESE", nullptr, -1, false, "String", "CHINESE", 0, false},
    {'s', "constant", "JAPANESE_HIRAGANA", nullptr, -1, false, "String", "JAPANESE_HIRAGANA", 0, false},
    {'s', "constant", "JAPANESE_KATAKANA_FULL", nullptr, -1, false, "String", "JAPANESE_KATAKANA_FULL", 0, false},
    {'s', "constant", "JAPANESE_KATAKANA_HALF", nullptr, -1, false, "String", "JAPANESE_KATAKANA_HALF", 0, false},
    {'s', "constant", "KOREAN", nullptr, -1, false, "String", "KOREAN", 0, false},
    {'s', "constant", "UNKNOWN", nullptr, -1, false, "String", "UNKNOWN", 0, false},
    {'s', "getter", "conversionMode", as3_IME_get_conversionMode, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "conversionMode", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "enabled", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "enabled", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "doConversion", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "setCompositionString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "FULL", nullptr, -1, false, "String", "full", 0, false},
    {'s', "constant", "INNER", nullptr, -1, false, "String", "inner", 0, false},
    {'s', "constant", "OUTER", nullptr, -1, false, "String", "outer", 0, false},
    {'s', "constant", "HIGH", nullptr, -1, false, "int", "3", 0, false},
    {'s', "constant", "LOW", nullptr, -1, false, "int", "1", 0, false},
    {'s', "constant", "MEDIUM", nullptr, -1, false, "int", "2", 0, false},
    {'i', "method", "clone", as3_BitmapFilter_clone, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "angle", as3_filter_get_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "angle", as3_filter_set_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurX", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurX", as3_set_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurY", as3_get_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurY", as3_set_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "distance", as3_get_f32_field7, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "distance", as3_set_f32_field7, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "highlightAlpha", as3_BevelFilter_get_highlightAlpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "highlightAlpha", as3_BevelFilter_set_highlightAlpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "highlightColor", as3_BevelFilter_get_highlightColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "highlightColor", as3_BevelFilter_set_highlightColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "knockout", as3_filter_get_knockout_bevel, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "knockout", as3_filter_set_knockout_bevel, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "quality", as3_filter_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_filter_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "shadowAlpha", as3_BevelFilter_get_shadowAlpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "shadowAlpha", as3_BevelFilter_set_shadowAlpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "shadowColor", as3_BevelFilter_get_shadowColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "shadowColor", as3_BevelFilter_set_shadowColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "strength", as3_get_f32_field8, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "strength", as3_set_f32_field8, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "type", as3_filter_get_bevel_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "type", as3_filter_set_bevel_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurX", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurX", as3_set_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurY", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurY", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "quality", as3_filter_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_filter_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "matrix", as3_ColorMatrixFilter_get_matrix, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "matrix", as3_ColorMatrixFilter_set_matrix, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bias", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bias", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "clamp", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "clamp", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "color", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "color", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "divisor", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "divisor", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "matrix", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "matrix", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "matrixX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "matrixX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "matrixY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "matrixY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "preserveAlpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "preserveAlpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alpha", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "color", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "color", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "componentX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "componentX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "componentY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "componentY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mapBitmap", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mapBitmap", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mapPoint", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mapPoint", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "mode", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "mode", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scaleX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleX", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scaleY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scaleY", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alpha", as3_filter_get_alpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alpha", as3_filter_set_alpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "angle", as3_DropShadowFilter_get_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "angle", as3_DropShadowFilter_set_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurX", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurX", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurY", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurY", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "color", as3_filter_get_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "color", as3_filter_set_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "distance", as3_get_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "distance", as3_set_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "hideObject", as3_DropShadowFilter_get_hideObject, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "hideObject", as3_DropShadowFilter_set_hideObject, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "inner", as3_filter_get_inner, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "inner", as3_filter_set_inner, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "knockout", as3_filter_get_knockout, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "knockout", as3_filter_set_knockout, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "quality", as3_filter_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_filter_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "strength", as3_get_f32_field6, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "strength", as3_set_f32_field6, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alpha", as3_filter_get_alpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alpha", as3_filter_set_alpha, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurX", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurX", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurY", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurY", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "color", as3_filter_get_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "color", as3_filter_set_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "inner", as3_filter_get_inner, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "inner", as3_filter_set_inner, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "knockout", as3_filter_get_knockout, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "knockout", as3_filter_set_knockout, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "quality", as3_filter_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_filter_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "strength", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "strength", as3_set_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alphas", as3_GradientBevelFilter_get_alphas, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alphas", as3_GradientBevelFilter_set_alphas, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "angle", as3_filter_get_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "angle", as3_filter_set_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurX", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurX", as3_set_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurY", as3_get_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurY", as3_set_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "colors", as3_GradientBevelFilter_get_colors, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "colors", as3_GradientBevelFilter_set_colors, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "distance", as3_get_f32_field7, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "distance", as3_set_f32_field7, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "knockout", as3_filter_get_knockout_bevel, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "knockout", as3_filter_set_knockout_bevel, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "quality", as3_filter_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_filter_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "ratios", as3_GradientBevelFilter_get_ratios, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "ratios", as3_GradientBevelFilter_set_ratios, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "strength", as3_get_f32_field8, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "strength", as3_set_f32_field8, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "type", as3_filter_get_bevel_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "type", as3_filter_set_bevel_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alphas", as3_GradientGlowFilter_get_alphas, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "alphas", as3_GradientGlowFilter_set_alphas, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "angle", as3_GradientGlowFilter_get_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "angle", as3_GradientGlowFilter_set_angle, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurX", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurX", as3_set_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blurY", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blurY", as3_set_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "colors", as3_GradientGlowFilter_get_colors, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "colors", as3_GradientGlowFilter_set_colors, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "distance", as3_get_f32_field6, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "distance", as3_set_f32_field6, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "knockout", as3_filter_get_knockout, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "knockout", as3_filter_set_knockout, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "quality", as3_filter_get_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "quality", as3_filter_set_quality, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "ratios", as3_GradientGlowFilter_get_ratios, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "ratios", as3_GradientGlowFilter_set_ratios, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "strength", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "strength", as3_set_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "type", as3_GradientGlowFilter_get_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "type", as3_GradientGlowFilter_set_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "contentType", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "contentType", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "data", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "data", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "digest", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "digest", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "method", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "method", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "requestHeaders", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "requestHeaders", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "url", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "url", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "variable", "bytesLoaded", nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "variable", "bytesTotal", nullptr, -1, false, nullptr, nullptr, 2, false},
    {'i', "variable", "data", nullptr, -1, false, nullptr, nullptr, 3, false},
    {'i', "variable", "dataFormat", nullptr, -1, false, nullptr, nullptr, 4, false},
    {'i', "method", "close", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "load", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytesAvailable", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "defaultObjectEncoding", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "defaultObjectEncoding", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "endian", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "endian", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "length", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "length", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "objectEncoding", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "objectEncoding", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "position", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "position", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_ByteArray_toString, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "compress", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readBoolean", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readByte", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readBytes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readDouble", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readFloat", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readInt", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readMultiByte", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readObject", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readShort", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readUnsignedByte", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readUnsignedInt", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readUnsignedShort", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readUTF", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "readUTFBytes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "uncompress", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeBoolean", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeByte", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeBytes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeDouble", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeFloat", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeInt", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeMultiByte", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeObject", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeShort", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeUnsignedInt", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeUTF", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "writeUTFBytes", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "currentCount", as3_Timer_get_currentCount, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "delay", as3_Timer_get_delay, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "delay", as3_Timer_set_delay, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "repeatCount", as3_Timer_get_repeatCount, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "repeatCount", as3_Timer_set_repeatCount, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "running", as3_Timer_get_running, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "reset", as3_Timer_reset, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "start", as3_Timer_start, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "stop", as3_Timer_stop, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytesLoaded", as3_Sound_get_bytesTotal, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bytesTotal", as3_Sound_get_bytesTotal, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "id3", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "isBuffering", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "length", as3_Sound_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "url", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "close", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "load", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "play", as3_Sound_play, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "leftToLeft", as3_SoundTransform_get_leftToLeft, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "leftToLeft", as3_SoundTransform_set_leftToLeft, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "leftToRight", as3_SoundTransform_get_leftToRight, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "leftToRight", as3_SoundTransform_set_leftToRight, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "pan", as3_SoundTransform_get_pan, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "pan", as3_SoundTransform_set_pan, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rightToLeft", as3_SoundTransform_get_rightToLeft, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "rightToLeft", as3_SoundTransform_set_rightToLeft, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rightToRight", as3_SoundTransform_get_rightToRight, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "rightToRight", as3_SoundTransform_set_rightToRight, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "volume", as3_get_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "volume", as3_SoundTransform_set_volume, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "bufferTime", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "bufferTime", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "soundTransform", as3_SoundMixer_get_soundTransform, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "soundTransform", as3_SoundMixer_set_soundTransform, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "areSoundsInaccessible", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "computeSpectrum", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "stopAll", as3_SoundMixer_stopAll, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "leftPeak", as3_native_return_zero, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rightPeak", as3_native_return_zero, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "position", as3_SoundChannel_get_position, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "soundTransform", as3_SoundChannel_get_soundTransform, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "soundTransform", as3_SoundChannel_set_soundTransform, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "stop", as3_SoundChannel_stop, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "method", "findText", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getSelected", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getSelectedText", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getText", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getTextRunInfo", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hitTestTextNearPos", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setSelectColor", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setSelected", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "text", as3_StaticText_get_text, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "ADVANCED", nullptr, -1, false, "String", "advanced", 0, false},
    {'s', "constant", "NORMAL", nullptr, -1, false, "String", "normal", 0, false},
    {'s', "constant", "DEVICE", nullptr, -1, false, "String", "device", 0, false},
    {'s', "constant", "EMBEDDED", nullptr, -1, false, "String", "embedded", 0, false},
    {'s', "constant", "CRT", nullptr, -1, false, "String", "crt", 0, false},
    {'s', "constant", "DEFAULT", nullptr, -1, false, "String", "default", 0, false},
    {'s', "constant", "LCD", nullptr, -1, false, "String", "lcd", 0, false},
    {'s', "constant", "DARK_COLOR", nullptr, -1, false, "String", "dark", 0, false},
    {'s', "constant", "LIGHT_COLOR", nullptr, -1, false, "String", "light", 0, false},
    {'s', "constant", "NONE", nullptr, -1, false, "String", "none", 0, false},
    {'s', "constant", "PIXEL", nullptr, -1, false, "String", "pixel", 0, false},
    {'s', "constant", "SUBPIXEL", nullptr, -1, false, "String", "subpixel", 0, false},
    {'s', "constant", "DYNAMIC", nullptr, -1, false, "String", "dynamic", 0, false},
    {'s', "constant", "INPUT", nullptr, -1, false, "String", "input", 0, false},
    {'s', "constant", "NONE", nullptr, -1, false, "String", "none", 0, false},
    {'s', "constant", "LEFT", nullptr, -1, false, "String", "left", 0, false},
    {'s', "constant", "RIGHT", nullptr, -1, false, "String", "right", 0, false},
    {'s', "constant", "CENTER", nullptr, -1, false, "String", "center", 0, false},
    {'i', "getter", "ascent", as3_get_f32_field4, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "ascent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "descent", as3_get_f32_field5, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "descent", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "height", as3_get_f32_field1, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "height", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "width", as3_get_f32_field0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "width", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "leading", as3_get_f32_field2, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "leading", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "x", as3_get_f32_field3, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "x", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "alwaysShowSelection", nullptr, offsetof(TextFieldState, always_show_selection), true, nullptr, nullptr, 0, false},
    {'i', "setter", "alwaysShowSelection", nullptr, offsetof(TextFieldState, always_show_selection), true, nullptr, nullptr, 0, false},
    {'i', "getter", "background", nullptr, offsetof(TextFieldState, background), true, nullptr, nullptr, 0, false},
    {'i', "setter", "background", nullptr, offsetof(TextFieldState, background), true, nullptr, nullptr, 0, false},
    {'i', "getter", "condenseWhite", nullptr, offsetof(TextFieldState, condense_white), true, nullptr, nullptr, 0, false},
    {'i', "setter", "condenseWhite", nullptr, offsetof(TextFieldState, condense_white), true, nullptr, nullptr, 0, false},
    {'i', "getter", "displayAsPassword", nullptr, offsetof(TextFieldState, display_as_password), true, nullptr, nullptr, 0, false},
    {'i', "setter", "displayAsPassword", nullptr, offsetof(TextFieldState, display_as_password), true, nullptr, nullptr, 0, false},
    {'i', "getter", "embedFonts", nullptr, offsetof(TextFieldState, embed_fonts), true, nullptr, nullptr, 0, false},
    {'i', "setter", "embedFonts", nullptr, offsetof(TextFieldState, embed_fonts), true, nullptr, nullptr, 0, false},
    {'i', "getter", "mouseWheelEnabled", nullptr, offsetof(TextFieldState, mouse_wheel_enabled), true, nullptr, nullptr, 0, false},
    {'i', "setter", "mouseWheelEnabled", nullptr, offsetof(TextFieldState, mouse_wheel_enabled), true, nullptr, nullptr, 0, false},
    {'i', "getter", "useRichTextClipboard", nullptr, offsetof(TextFieldState, use_rich_text_clipboard), true, nullptr, nullptr, 0, false},
    {'i', "setter", "useRichTextClipboard", nullptr, offsetof(TextFieldState, use_rich_text_clipboard), true, nullptr, nullptr, 0, false},
    {'i', "setter", "wordWrap", as3_TextField_set_wordWrap, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "multiline", as3_TextField_set_multiline, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "wordWrap", nullptr, offsetof(TextFieldState, word_wrap), true, nullptr, nullptr, 0, false},
    {'i', "getter", "multiline", nullptr, offsetof(TextFieldState, multiline), true, nullptr, nullptr, 0, false},
    {'i', "getter", "selectable", nullptr, offsetof(TextFieldState, selectable), true, nullptr, nullptr, 0, false},
    {'i', "setter", "selectable", nullptr, offsetof(TextFieldState, selectable), true, nullptr, nullptr, 0, false},
    {'i', "getter", "width", as3_TextField_get_width, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "width", as3_TextField_set_width, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "height", as3_TextField_get_height, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "height", as3_TextField_set_height, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "selectedText", as3_TextField_get_selectedText, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "antiAliasType", as3_TextField_get_antiAliasType, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "antiAliasType", as3_TextField_set_antiAliasType, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "autoSize", as3_TextField_get_autoSize, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "autoSize", as3_TextField_set_autoSize, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "backgroundColor", as3_TextField_get_backgroundColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "backgroundColor", as3_TextField_set_backgroundColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "border", nullptr, offsetof(TextFieldState, border), true, nullptr, nullptr, 0, false},
    {'i', "setter", "border", nullptr, offsetof(TextFieldState, border), true, nullptr, nullptr, 0, false},
    {'i', "getter", "borderColor", as3_TextField_get_borderColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "borderColor", as3_TextField_set_borderColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bottomScrollV", as3_TextField_get_bottomScrollV, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "caretIndex", as3_TextField_get_caretIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "contextMenu", as3_native_type_error, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "defaultTextFormat", as3_TextField_get_defaultTextFormat, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "defaultTextFormat", as3_TextField_set_defaultTextFormat, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "gridFitType", as3_TextField_get_gridFitType, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "gridFitType", as3_TextField_set_gridFitType, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "htmlText", as3_TextField_get_htmlText, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "htmlText", as3_TextField_set_htmlText, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "length", as3_TextField_get_length, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "maxChars", as3_TextField_get_maxChars, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "maxChars", as3_TextField_set_maxChars, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "maxScrollH", as3_TextField_get_maxScrollH, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "maxScrollV", as3_TextField_get_maxScrollV, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "numLines", as3_TextField_get_numLines, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "restrict", as3_TextField_get_restrict, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "restrict", as3_TextField_set_restrict, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scrollH", as3_TextField_get_scrollH, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scrollH", as3_TextField_set_scrollH, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "scrollV", as3_TextField_get_scrollV, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "scrollV", as3_TextField_set_scrollV, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "selectionBeginIndex", as3_TextField_get_selectionBeginIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "selectionEndIndex", as3_TextField_get_selectionEndIndex, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "sharpness", as3_TextField_get_sharpness_thickness, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "sharpness", as3_TextField_set_sharpness_thickness, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "styleSheet", as3_native_return_null, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "styleSheet", as3_native_type_error, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "text", as3_TextField_get_text, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "text", as3_TextField_set_text, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "textColor", as3_TextField_get_textColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "textColor", as3_TextField_set_textColor, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "textHeight", as3_TextField_get_textHeight, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "textWidth", as3_TextField_get_textWidth, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "thickness", as3_TextField_get_sharpness_thickness, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "thickness", as3_TextField_set_sharpness_thickness, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "type", as3_TextField_get_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "type", as3_TextField_set_type, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "appendText", as3_TextField_appendText, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getCharBoundaries", as3_TextField_getCharBoundaries, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getCharIndexAtPoint", as3_TextField_getCharIndexAtPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getFirstCharInParagraph", as3_TextField_getFirstCharInParagraph, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getImageReference", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getLineIndexAtPoint", as3_TextField_getLineIndexAtPoint, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getLineIndexOfChar", as3_TextField_getLineIndexOfChar, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getLineLength", as3_TextField_getLineLength, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getLineMetrics", as3_TextField_getLineMetrics, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getLineOffset", as3_TextField_getLineOffset, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getLineText", as3_TextField_getLineText, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getParagraphLength", as3_TextField_getParagraphLength, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "getTextFormat", as3_TextField_getTextFormat, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "replaceSelectedText", as3_TextField_replaceSelectedText, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "replaceText", as3_TextField_replaceText, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setSelection", as3_TextField_setSelection, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "setTextFormat", as3_TextField_setTextFormat, -1, false, nullptr, nullptr, 0, false},
    {'i', "hidden", nullptr, nullptr, -1, false, nullptr, nullptr, 1, false},
    {'i', "getter", "align", as3_TextFormat_get_align, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "align", as3_TextFormat_set_align, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "blockIndent", as3_TextFormat_get_blockIndent, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "blockIndent", as3_TextFormat_set_blockIndent, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bold", as3_TextFormat_get_bold, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bold", as3_TextFormat_set_bold, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "bullet", as3_TextFormat_get_bullet, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "bullet", as3_TextFormat_set_bullet, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "color", as3_TextFormat_get_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "color", as3_TextFormat_set_color, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "font", as3_TextFormat_get_font, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "font", as3_TextFormat_set_font, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "indent", as3_TextFormat_get_indent, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "indent", as3_TextFormat_set_indent, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "italic", as3_TextFormat_get_italic, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "italic", as3_TextFormat_set_italic, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "kerning", as3_TextFormat_get_kerning, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "kerning", as3_TextFormat_set_kerning, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "leading", as3_TextFormat_get_leading, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "leading", as3_TextFormat_set_leading, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "leftMargin", as3_TextFormat_get_leftMargin, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "leftMargin", as3_TextFormat_set_leftMargin, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "letterSpacing", as3_TextFormat_get_letterSpacing, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "letterSpacing", as3_TextFormat_set_letterSpacing, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "rightMargin", as3_TextFormat_get_rightMargin, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "rightMargin", as3_TextFormat_set_rightMargin, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "size", as3_TextFormat_get_size, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "size", as3_TextFormat_set_size, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "tabStops", as3_get_slot0, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "tabStops", as3_TextFormat_set_tabStops, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "target", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "target", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "underline", as3_TextFormat_get_underline, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "underline", as3_TextFormat_set_underline, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "url", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "url", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "CENTER", nullptr, -1, false, "String", "center", 0, false},
    {'s', "constant", "JUSTIFY", nullptr, -1, false, "String", "justify", 0, false},
    {'s', "constant", "LEFT", nullptr, -1, false, "String", "left", 0, false},
    {'s', "constant", "RIGHT", nullptr, -1, false, "String", "right", 0, false},
    {'i', "getter", "fontName", as3_Font_get_fontName, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fontStyle", as3_Font_get_fontStyle, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "fontType", as3_Font_get_fontType, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "enumerateFonts", as3_Font_enumerateFonts, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hasGlyphs", as3_Font_hasGlyphs, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "registerFont", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "BOLD", nullptr, -1, false, "String", "bold", 0, false},
    {'s', "constant", "BOLD_ITALIC", nullptr, -1, false, "String", "boldItalic", 0, false},
    {'s', "constant", "ITALIC", nullptr, -1, false, "String", "italic", 0, false},
    {'s', "constant", "REGULAR", nullptr, -1, false, "String", "regular", 0, false},
    {'i', "getter", "builtInItems", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "builtInItems", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "getter", "customItems", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "setter", "customItems", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "display", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "hideBuiltInItems", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "decode", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'i', "method", "toString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "exactSettings", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "exactSettings", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "sandboxType", as3_Security_get_sandboxType, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "allowDomain", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "allowInsecureDomain", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "loadPolicyFile", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "showSettings", as3_native_no_op, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "LOCAL_TRUSTED", nullptr, -1, false, "String", "localTrusted", 0, false},
    {'s', "constant", "LOCAL_WITH_FILE", nullptr, -1, false, "String", "localWithFile", 0, false},
    {'s', "constant", "LOCAL_WITH_NETWORK", nullptr, -1, false, "String", "localWithNetwork", 0, false},
    {'s', "constant", "REMOTE", nullptr, -1, false, "String", "remote", 0, false},
    {'s', "getter", "available", as3_native_return_true, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "marshallExceptions", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "setter", "marshallExceptions", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "objectID", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "addCallback", as3_ExternalInterface_addCallback, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "call", as3_ExternalInterface_call, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "hasAudio", as3_native_return_true, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "hasIME", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "hasMP3", as3_native_return_true, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "isDebugger", as3_native_return_false, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "language", as3_Capabilities_get_language, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "manufacturer", as3_Capabilities_get_manufacturer, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "os", as3_Capabilities_get_os, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "pixelAspectRatio", as3_get_int_one, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "playerType", as3_Capabilities_get_playerType, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "screenResolutionX", as3_get_display_width, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "screenResolutionY", as3_get_display_height, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "serverString", as3_native_unsupported, -1, false, nullptr, nullptr, 0, false},
    {'s', "getter", "version", as3_Capabilities_get_version, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "translate", as3_LumoFunctions_translate, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "setTextureForBitmap", as3_LumoFunctions_setTextureForBitmap, -1, false, nullptr, nullptr, 0, false},
    {'s', "constant", "inLumo", nullptr, -1, false, "Boolean", "true", 0, false},
    {'s', "constant", "HITTEST_NO_MOUSE", nullptr, -1, false, "int", "1", 0, false},
    {'s', "constant", "HITTEST_NO_GET_OBJECTS_UNDER_POINT", nullptr, -1, false, "int", "2", 0, false},
    {'s', "constant", "HITTEST_NO_LUMO_GET_OBJECTS_UNDER_POINT", nullptr, -1, false, "int", "4", 0, false},
    {'s', "method", "lumoGetObjectsUnderPoint", as3_LumoFunctions_lumoGetObjectsUnderPoint, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "setHittestProperties", as3_LumoFunctions_setHittestProperties, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "getHittestProperties", as3_LumoFunctions_getHittestProperties, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "setObjectAntialiasingEnable", as3_LumoFunctions_setObjectAntialiasingEnable, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "setDepth", as3_LumoFunctions_setDepth, -1, false, nullptr, nullptr, 0, false},
    {'s', "method", "getDepth", as3_LumoFunctions_getDepth, -1, false, nullptr, nullptr, 0, false},
};

// The ranges cover the member table exactly: the first starts at 0, and LumoFunctions with 1636
// and 12 ends at 1648. When a member is added, raise the count of its class by one and the
// first_member of every class after it by one, including those with a count of 0. For a new class,
// put the row after its superclass and at the place where it is registered.
static const Class classes[] = {
    {nullptr, "Object", nullptr, 35, 0, 16, false, nullptr, nullptr, 0, 3},
    {nullptr, "Class", "Object", 38, 0, 16, false, as3_native_unsupported, nullptr, 3, 0},
    {nullptr, "___ScriptObject", nullptr, 35, 0, 16, false, nullptr, nullptr, 3, 1},
    {nullptr, "Number", "Object", 7, 0, 16, false, as3_native_unsupported, nullptr, 4, 10},
    {nullptr, "int", "Object", 9, 0, 16, false, nullptr, nullptr, 14, 2},
    {nullptr, "uint", "Object", 10, 0, 16, false, nullptr, nullptr, 16, 2},
    {nullptr, nullptr, nullptr, 35, 0, 16, false, nullptr, nullptr, 18, 1},
    {nullptr, "Boolean", "Object", 6, 0, 16, false, as3_native_unsupported, nullptr, 19, 2},
    {nullptr, "Function", "Object", 20, 0, 16, false, as3_native_unsupported, nullptr, 21, 2},
    {nullptr, "MethodClosure", "Function", 18, 0, 16, false, as3_native_unsupported, nullptr, 23, 0},
    {nullptr, "String", "Object", 8, 0, 16, false, as3_native_unsupported, nullptr, 23, 21},
    {nullptr, "Array", "Object", 32, 0, 16, false, as3_native_no_op, nullptr, 44, 29},
    {nullptr, "Vector", "Object", 32, 0, 16, false, as3_native_unsupported, nullptr, 73, 24},
    {nullptr, "Date", "Object", 35, 56, 16, true, as3_Date_construct, nullptr, 97, 76},
    {nullptr, "Namespace", "Object", 12, 0, 16, false, as3_native_unsupported, nullptr, 173, 6},
    {nullptr, "QName", "Object", 35, 0, 16, false, as3_native_unsupported, nullptr, 179, 4},
    {nullptr, "XML", "Object", 35, 0, 16, false, as3_native_unsupported, nullptr, 183, 52},
    {nullptr, "XMLList", "Object", 35, 0, 16, false, as3_native_unsupported, nullptr, 235, 21},
    {nullptr, "Math", "Object", 35, 0, 16, false, as3_native_unsupported, nullptr, 256, 26},
    {"flash.events", "IEventDispatcher", nullptr, 42, 0, 22, false, nullptr, nullptr, 282, 5},
    {nullptr, "Error", "Object", 35, 48, 20, true, as3_Error_construct, nullptr, 287, 7},
    {nullptr, "ArgumentError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "DefinitionError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "IllegalOperationError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "RangeError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "ReferenceError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "StackOverflowError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "TypeError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "VerifyError", "Error", 35, 48, 20, true, as3_native_unsupported, nullptr, 294, 0},
    {nullptr, "EOFError", "Error", 35, 48, 20, false, as3_native_unsupported, nullptr, 294, 0},
    {"flash.geom", "Vector3D", "Object", 35, 56, 20, true, as3_Vector3D_construct, nullptr, 294, 29},
    {"flash.geom", "Matrix3D", "Object", 35, 120, 20, true, as3_Matrix3D_construct, nullptr, 323, 26},
    {"flash.geom", "Point", "Object", 35, 48, 20, true, as3_Point_construct, nullptr, 349, 15},
    {"flash.geom", "Rectangle", "Object", 35, 56, 20, true, as3_Rectangle_construct, nullptr, 364, 37},
    {"flash.geom", "Matrix", "Object", 35, 64, 20, true, as3_Matrix_construct, nullptr, 401, 24},
    {"flash.geom", "ColorTransform", "Object", 35, 72, 20, true, as3_ColorTransform_construct, nullptr, 425, 20},
    {"flash.geom", "PerspectiveProjection", "Object", 35, 56, 20, true, as3_PerspectiveProjection_construct, nullptr, 445, 8},
    {"flash.geom", "Transform", "Object", 35, 0, 20, true, as3_native_type_error, nullptr, 453, 12},
    {"flash.events", "EventPhase", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 465, 3},
    {"flash.events", "KeyLocation", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 468, 4},
    {"flash.events", "EventDispatcher", "Object", 36, 56, 20, true, as3_native_no_op, as3_EventDispatcher_finalize, 472, 5},
    {"flash.events", "Event", "Object", 35, 96, 20, true, as3_Event_construct, nullptr, 477, 43},
    {"flash.events", "TextEvent", "Event", 35, 96, 20, true, as3_TextEvent_construct, nullptr, 520, 6},
    {"flash.events", "MouseEvent", "Event", 35, 96, 20, true, as3_MouseEvent_construct, nullptr, 526, 40},
    {"flash.events", "TimerEvent", "Event", 35, 96, 20, true, as3_TimerEvent_construct, nullptr, 566, 5},
    {"flash.events", "FocusEvent", "Event", 35, 96, 20, true, as3_FocusEvent_construct, nullptr, 571, 11},
    {"flash.events", "KeyboardEvent", "Event", 35, 96, 20, true, as3_KeyboardEvent_construct, nullptr, 582, 21},
    {"flash.ui", "Mouse", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 603, 2},
    {"flash.ui", "Keyboard", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 605, 174},
    {"flash.events", "ProgressEvent", "Event", 35, 96, 20, false, as3_native_unsupported, nullptr, 779, 7},
    {"flash.events", "ErrorEvent", "TextEvent", 35, 96, 20, false, as3_native_unsupported, nullptr, 786, 2},
    {"flash.events", "IOErrorEvent", "ErrorEvent", 35, 96, 20, false, as3_native_unsupported, nullptr, 788, 0},
    {"flash.display", "ActionScriptVersion", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 788, 2},
    {"flash.display", "SWFVersion", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 790, 10},
    {"flash.display", "BlendMode", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 800, 14},
    {"flash.display", "PixelSnapping", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 814, 3},
    {"flash.display", "DisplayObject", "EventDispatcher", 36, 56, 17, true, as3_display_object_construct, as3_EventDispatcher_finalize, 817, 61},
    {"flash.display", "InteractiveObject", "DisplayObject", 36, 56, 20, true, as3_display_object_construct, as3_EventDispatcher_finalize, 878, 12},
    {"flash.display", "DisplayObjectContainer", "InteractiveObject", 36, 56, 17, true, as3_display_object_construct, as3_EventDispatcher_finalize, 890, 19},
    {"flash.display", "Sprite", "DisplayObjectContainer", 36, 56, 20, true, as3_display_object_construct, as3_EventDispatcher_finalize, 909, 13},
    {"flash.display", "FrameLabel", "Object", 35, 56, 20, true, as3_native_unsupported, nullptr, 922, 2},
    {"flash.display", "Scene", "Object", 35, 64, 20, true, as3_native_unsupported, nullptr, 924, 3},
    {"flash.display", "MovieClip", "Sprite", 36, 56, 20, true, as3_MovieClip_construct, as3_EventDispatcher_finalize, 927, 21},
    {"flash.display", "Shape", "DisplayObject", 36, 56, 20, true, as3_display_object_construct, as3_EventDispatcher_finalize, 948, 2},
    {"flash.display", "MorphShape", "DisplayObject", 36, 56, 20, true, as3_MorphShape_construct, as3_EventDispatcher_finalize, 950, 0},
    {"flash.display", "GradientType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 950, 2},
    {"flash.display", "InterpolationMethod", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 952, 2},
    {"flash.display", "SpreadMethod", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 954, 3},
    {"flash.display", "LineScaleMode", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 957, 4},
    {"flash.display", "CapsStyle", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 961, 3},
    {"flash.display", "JointStyle", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 964, 3},
    {"flash.display", "Graphics", "Object", 35, 0, 20, true, as3_native_unsupported, nullptr, 967, 15},
    {"flash.display", "BitmapData", "Object", 35, 72, 20, true, as3_BitmapData_construct, as3_BitmapData_finalize, 982, 32},
    {"flash.display", "Bitmap", "DisplayObject", 36, 56, 20, true, as3_Bitmap_construct, as3_EventDispatcher_finalize, 1014, 6},
    {"flash.display", "SimpleButton", "InteractiveObject", 36, 56, 20, true, as3_SimpleButton_construct, as3_EventDispatcher_finalize, 1020, 16},
    {"flash.display", "LoaderInfo", "EventDispatcher", 36, 56, 20, true, as3_native_no_op, as3_EventDispatcher_finalize, 1036, 19},
    {"flash.display", "Loader", "DisplayObjectContainer", 36, 56, 20, false, as3_native_unsupported, as3_EventDispatcher_finalize, 1055, 6},
    {"flash.display", "StageScaleMode", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1061, 4},
    {"flash.display", "StageAlign", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1065, 8},
    {"flash.display", "StageDisplayState", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1073, 2},
    {"flash.display", "StageQuality", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1075, 4},
    {"flash.display", "Stage", "DisplayObjectContainer", 36, 56, 20, false, as3_Stage_construct, as3_EventDispatcher_finalize, 1079, 50},
    {"flash.system", "System", nullptr, 35, 0, 20, false, as3_native_unsupported, nullptr, 1129, 9},
    {"flash.system", "ApplicationDomain", "Object", 35, 0, 20, true, as3_native_unsupported, nullptr, 1138, 4},
    {"flash.system", "LoaderContext", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1142, 4},
    {"flash.system", "IMEConversionMode", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1146, 8},
    {"flash.system", "IME", "EventDispatcher", 36, 56, 20, false, as3_native_unsupported, as3_EventDispatcher_finalize, 1154, 6},
    {"flash.filters", "BitmapFilterType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1160, 3},
    {"flash.filters", "BitmapFilterQuality", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1163, 3},
    {"flash.filters", "BitmapFilter", "Object", 35, 96, 20, true, as3_native_unsupported, as3_filter_finalize, 1166, 1},
    {"flash.filters", "BevelFilter", "BitmapFilter", 35, 96, 20, true, as3_BevelFilter_construct, as3_filter_finalize, 1167, 24},
    {"flash.filters", "BlurFilter", "BitmapFilter", 35, 96, 20, true, as3_BlurFilter_construct, as3_filter_finalize, 1191, 6},
    {"flash.filters", "ColorMatrixFilter", "BitmapFilter", 35, 96, 20, true, as3_ColorMatrixFilter_construct, as3_filter_finalize, 1197, 2},
    {"flash.filters", "ConvolutionFilter", "BitmapFilter", 35, 96, 20, true, as3_native_unsupported, as3_filter_finalize, 1199, 18},
    {"flash.filters", "DisplacementMapFilter", "BitmapFilter", 35, 96, 20, true, as3_native_unsupported, as3_filter_finalize, 1217, 18},
    {"flash.filters", "DropShadowFilter", "BitmapFilter", 35, 96, 20, true, as3_DropShadowFilter_construct, as3_filter_finalize, 1235, 22},
    {"flash.filters", "GlowFilter", "BitmapFilter", 35, 96, 20, true, as3_GlowFilter_construct, as3_filter_finalize, 1257, 16},
    {"flash.filters", "GradientBevelFilter", "BitmapFilter", 35, 96, 20, true, as3_GradientBevelFilter_construct, as3_filter_finalize, 1273, 22},
    {"flash.filters", "GradientGlowFilter", "BitmapFilter", 35, 96, 20, true, as3_GradientGlowFilter_construct, as3_filter_finalize, 1295, 22},
    {"flash.net", "URLRequest", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1317, 12},
    {"flash.net", "URLLoader", "EventDispatcher", 36, 56, 20, false, as3_native_unsupported, as3_EventDispatcher_finalize, 1329, 6},
    {"flash.utils", "ByteArray", "Object", 35, 72, 20, false, as3_ByteArray_construct, as3_ByteArray_finalize, 1335, 40},
    {"flash.utils", "Timer", "EventDispatcher", 36, 96, 20, false, as3_Timer_construct, as3_EventDispatcher_finalize, 1375, 9},
    {"flash.utils", "Dictionary", "Object", 33, 0, 20, false, as3_native_no_op, nullptr, 1384, 0},
    {"flash.utils", "Proxy", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1384, 0},
    {"flash.media", "Sound", "EventDispatcher", 36, 64, 20, false, as3_Sound_construct, as3_EventDispatcher_finalize, 1384, 9},
    {"flash.media", "SoundTransform", "Object", 35, 64, 20, true, as3_SoundTransform_construct, nullptr, 1393, 12},
    {"flash.media", "SoundMixer", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1405, 7},
    {"flash.media", "SoundChannel", "EventDispatcher", 36, 64, 20, true, as3_native_unsupported, as3_EventDispatcher_finalize, 1412, 6},
    {"flash.text", "TextSnapshot", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1418, 9},
    {"flash.text", "StaticText", "DisplayObject", 36, 56, 20, true, as3_display_object_construct, as3_EventDispatcher_finalize, 1427, 1},
    {"flash.text", "AntiAliasType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1428, 2},
    {"flash.text", "FontType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1430, 2},
    {"flash.text", "TextDisplayMode", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1432, 3},
    {"flash.text", "TextColorType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1435, 2},
    {"flash.text", "GridFitType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1437, 3},
    {"flash.text", "TextFieldType", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1440, 2},
    {"flash.text", "TextFieldAutoSize", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1442, 4},
    {"flash.text", "TextLineMetrics", "Object", 35, 64, 20, true, as3_native_unsupported, nullptr, 1446, 12},
    {"flash.text", "TextField", "InteractiveObject", 36, 56, 20, true, as3_TextField_construct, as3_EventDispatcher_finalize, 1458, 89},
    {"flash.text", "TextFormat", "Object", 35, 128, 20, true, as3_TextFormat_construct, nullptr, 1547, 37},
    {"flash.text", "TextFormatAlign", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1584, 4},
    {"flash.text", "Font", "Object", 35, 48, 20, true, as3_Font_construct, nullptr, 1588, 6},
    {"flash.text", "FontStyle", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1594, 4},
    {"flash.ui", "ContextMenu", "EventDispatcher", 36, 56, 20, false, as3_native_unsupported, as3_EventDispatcher_finalize, 1598, 6},
    {"flash.net", "URLVariables", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1604, 2},
    {"flash.system", "Security", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1606, 11},
    {"flash.external", "ExternalInterface", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1617, 6},
    {"flash.system", "Capabilities", "Object", 35, 0, 20, false, as3_native_unsupported, nullptr, 1623, 13},
    {nullptr, "LumoFunctions", "Object", 35, 0, 20, true, as3_native_unsupported, nullptr, 1636, 12},
    {"flash.display", "IBitmapDrawable", nullptr, 42, 0, 22, false, nullptr, nullptr, 1648, 0},
};

}  // namespace expected
