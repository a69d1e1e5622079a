// Built-in classes of the top level: one row per class and one per member, in registration order.
#include "swf_as3vm_registry.h"

// The natives these classes bind.
AS3_NATIVE(as3_Number_toExponential);
// Number brings natives for its text conversions only. Its valueOf row uses as3_Object_valueOf,
// which is not declared here and reaches this table through the registry header, like the other
// as3_Object_ handlers and the shared as3_native_ ones.
AS3_NATIVE(as3_Number_toFixed);
AS3_NATIVE(as3_Number_toPrecision);
AS3_NATIVE(as3_Number_toString);
// Bound three times: as toString of Boolean and as toLocaleString of both Array and Vector. A
// change made with only booleans in mind also reaches those two classes.
AS3_NATIVE(as3_Boolean_toString);
AS3_NATIVE(as3_Function_apply);
AS3_NATIVE(as3_Function_call);
AS3_NATIVE(as3_String_get_length);
AS3_NATIVE(as3_String_charAt);
AS3_NATIVE(as3_String_charCodeAt);
AS3_NATIVE(as3_String_concat);
// Bound with AS3_STATIC_METHOD, the only String native that is, so it is called on the class and
// has no string instance to work on.
AS3_NATIVE(as3_String_fromCharCode);
AS3_NATIVE(as3_String_indexOf);
AS3_NATIVE(as3_String_lastIndexOf);
AS3_NATIVE(as3_String_localeCompare);
AS3_NATIVE(as3_String_replace);
AS3_NATIVE(as3_String_search);
AS3_NATIVE(as3_String_slice);
AS3_NATIVE(as3_String_split);
AS3_NATIVE(as3_String_substr);
AS3_NATIVE(as3_String_substring);
// The locale variants of the case conversions have natives separate from toLowerCase and
// toUpperCase, so a fix to one pair does not carry over to the other.
AS3_NATIVE(as3_String_toLocaleLowerCase);
AS3_NATIVE(as3_String_toLocaleUpperCase);
AS3_NATIVE(as3_String_toLowerCase);
AS3_NATIVE(as3_String_toUpperCase);
// Also the length getter of Vector, so it has to work for a receiver of either class. The setters
// are separate: as3_Array_set_length and as3_Vector_set_length.
AS3_NATIVE(as3_Array_get_length);
AS3_NATIVE(as3_Array_set_length);
AS3_NATIVE(as3_Array_concat);
AS3_NATIVE(as3_Array_every);
AS3_NATIVE(as3_Array_filter);
AS3_NATIVE(as3_Array_forEach);
AS3_NATIVE(as3_Array_indexOf);
AS3_NATIVE(as3_Array_join);
AS3_NATIVE(as3_Array_lastIndexOf);
AS3_NATIVE(as3_Array_map);
// Shared with Vector, whose pop row binds this same native. What it does to the length and the
// last element must therefore hold for both kinds of storage.
AS3_NATIVE(as3_Array_pop);
AS3_NATIVE(as3_Array_push);
// Shared with Vector in the same way as as3_Array_pop.
AS3_NATIVE(as3_Array_reverse);
AS3_NATIVE(as3_Array_shift);
AS3_NATIVE(as3_Array_slice);
AS3_NATIVE(as3_Array_some);
AS3_NATIVE(as3_Array_sort);
AS3_NATIVE(as3_Array_sortOn);
AS3_NATIVE(as3_Array_splice);
AS3_NATIVE(as3_Array_toString);
AS3_NATIVE(as3_Array_unshift);
// Vector declares natives only where it does not borrow from Array. Its length getter, pop and
// reverse rows use the Array natives, and its toLocaleString row uses as3_Boolean_toString.
AS3_NATIVE(as3_Vector_set_length);
AS3_NATIVE(as3_Vector_get_fixed);
AS3_NATIVE(as3_Vector_concat);
// From every to unshift, Vector mirrors most of the Array natives under separate functions. A
// change in the behaviour of one, such as how indexOf compares elements, has to be repeated in the
// other if the two classes are to stay alike.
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
AS3_NATIVE(as3_Vector_toString);
AS3_NATIVE(as3_Vector_unshift);
AS3_NATIVE(as3_Date_construct);
// Each of the field getters and setters from here to as3_Date_setTime is bound twice in k_Date,
// once as a property and once as a method. This one answers both date and getDate(), so it must
// work when called either way.
AS3_NATIVE(as3_Date_getDate);
AS3_NATIVE(as3_Date_setDate);
AS3_NATIVE(as3_Date_getUTCDate);
AS3_NATIVE(as3_Date_setUTCDate);
AS3_NATIVE(as3_Date_getDay);
AS3_NATIVE(as3_Date_getUTCDay);
AS3_NATIVE(as3_Date_getFullYear);
AS3_NATIVE(as3_Date_setFullYear);
AS3_NATIVE(as3_Date_getUTCFullYear);
AS3_NATIVE(as3_Date_setUTCFullYear);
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
// Bound under three names: the time property, getTime() and valueOf(). Changing its result also
// changes what a Date yields when script converts it to a number, for example when one date is
// subtracted from another.
AS3_NATIVE(as3_Date_getTime);
AS3_NATIVE(as3_Date_setTime);
AS3_NATIVE(as3_Date_getTimezoneOffset);
// The one native bound with AS3_METHOD_AND_STATIC, so it can be called on the class or on an
// instance and must not depend on a Date receiver.
AS3_NATIVE(as3_Date_parse);
// Serves both toDateString and toLocaleDateString, so the two give the same text. toLocaleString
// and toLocaleTimeString have natives of their own.
AS3_NATIVE(as3_Date_toDateString);
AS3_NATIVE(as3_Date_toLocaleString);
AS3_NATIVE(as3_Date_toLocaleTimeString);
AS3_NATIVE(as3_Date_toString);
AS3_NATIVE(as3_Date_toTimeString);
AS3_NATIVE(as3_Date_toUTCString);
// Static only, unlike as3_Date_parse: there is no instance row for it.
AS3_NATIVE(as3_Date_UTC);
// The only native written for Namespace. Its prefix and uri accessors are bound to
// as3_native_unsupported.
AS3_NATIVE(as3_Namespace_toString);
AS3_NATIVE(as3_Math_abs);
AS3_NATIVE(as3_Math_acos);
AS3_NATIVE(as3_Math_asin);
AS3_NATIVE(as3_Math_atan);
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
// The Math constants are getters backed by natives, not AS3_CONSTANT_NUMBER rows like the limits
// in k_Number, so their values are found in these functions and not in the table.
AS3_NATIVE(as3_Math_get_E);
AS3_NATIVE(as3_Math_get_LN10);
AS3_NATIVE(as3_Math_get_LN2);
AS3_NATIVE(as3_Math_get_LOG10E);
AS3_NATIVE(as3_Math_get_LOG2E);
AS3_NATIVE(as3_Math_get_PI);
AS3_NATIVE(as3_Math_get_SQRT1_2);
AS3_NATIVE(as3_Math_get_SQRT2);
// Used by the Error row alone. The rows that name Error as their base have a different handler in
// the constructor column, so a change here is not picked up by them through the table.
AS3_NATIVE(as3_Error_construct);
// Bound to three rows of k_Error: the message getter, the name getter and toString. Whatever it
// returns is seen through all three.
AS3_NATIVE(as3_Error_get_message);
AS3_NATIVE(as3_Error_set_message);
// Every native from here on is bound as a static method of LumoFunctions, so none of them receives
// an instance; the object to act on has to come in as an argument.
AS3_NATIVE(as3_LumoFunctions_translate);
AS3_NATIVE(as3_LumoFunctions_setTextureForBitmap);
AS3_NATIVE(as3_LumoFunctions_lumoGetObjectsUnderPoint);
AS3_NATIVE(as3_LumoFunctions_setHittestProperties);
AS3_NATIVE(as3_LumoFunctions_getHittestProperties);
AS3_NATIVE(as3_LumoFunctions_setObjectAntialiasingEnable);
AS3_NATIVE(as3_LumoFunctions_setDepth);
AS3_NATIVE(as3_LumoFunctions_getDepth);

// These handlers come from the registry header. There is no valueOf or toString row here, so the
// classes that offer them list them themselves: Number, Boolean, String and Namespace bind
// as3_Object_valueOf directly, and Date binds as3_Date_getTime instead.
static const As3BuiltinMember k_Object[] = {
    AS3_METHOD("hasOwnProperty", as3_Object_hasOwnProperty),
    AS3_METHOD("isPrototypeOf", as3_Object_isPrototypeOf),
    AS3_METHOD("propertyIsEnumerable", as3_Object_propertyIsEnumerable),
};

// The identifier is the usual k_ prefix followed by the class name ___ScriptObject, which gives
// four underscores in a row. Its single row is a hidden one that carries a number in place of a
// name and a handler. k_Array and k_Vector open with rows of the same kind.
static const As3BuiltinMember k____ScriptObject[] = {
    AS3_HIDDEN(1),
};

// MAX_VALUE is the largest finite double. MIN_VALUE is a small positive number, the smallest
// normalised double, and not the most negative one, which is -MAX_VALUE. Both literals have 17
// significant digits, enough to read back as exactly the intended double. Negative infinity is
// made by negating the positive one, so both come from a single macro.
static const As3BuiltinMember k_Number[] = {
    AS3_METHOD("toExponential", as3_Number_toExponential),
    AS3_METHOD("toFixed", as3_Number_toFixed),
    AS3_METHOD("toPrecision", as3_Number_toPrecision),
    AS3_METHOD("toString", as3_Number_toString),
    AS3_METHOD("valueOf", as3_Object_valueOf),
    AS3_CONSTANT_NUMBER("MAX_VALUE", 1.7976931348623157e+308),
    AS3_CONSTANT_NUMBER("MIN_VALUE", 2.2250738585072014e-308),
    AS3_CONSTANT_NUMBER("NaN", AS3_NUMBER_NAN),
    AS3_CONSTANT_NUMBER("NEGATIVE_INFINITY", -AS3_NUMBER_INFINITY),
    AS3_CONSTANT_NUMBER("POSITIVE_INFINITY", AS3_NUMBER_INFINITY),
};

// The limits of a signed 32-bit integer, 2^31 - 1 and -2^31. They are stored as Number constants,
// which loses nothing because a double holds every integer up to 2^53 exactly. The .0 also avoids
// an integer literal 2147483648, which does not fit a 32-bit int before the minus sign is applied.
static const As3BuiltinMember k_int[] = {
    AS3_CONSTANT_NUMBER("MAX_VALUE", 2147483647.0),
    AS3_CONSTANT_NUMBER("MIN_VALUE", -2147483648.0),
};

// MAX_VALUE is 2^32 - 1, which is above the range of a signed 32-bit integer but exact as a
// double. MIN_VALUE is 0 because the type has no negative values.
static const As3BuiltinMember k_uint[] = {
    AS3_CONSTANT_NUMBER("MAX_VALUE", 4294967295.0),
    AS3_CONSTANT_NUMBER("MIN_VALUE", 0.0),
};

// The class row that uses this table has neither a name nor a base, so AS3_CORE_EXCEPTION_HOLDER
// is what identifies it, not a lookup by name. The variable is given no type name either: its
// second argument is nullptr.
static const As3BuiltinMember k_ExceptionHolder[] = {
    AS3_VARIABLE("_lumo_internal_exception", nullptr, 1),
};

// toString needs its own native to turn the value into text, while valueOf can use the handler
// shared with Number, String and Namespace.
static const As3BuiltinMember k_Boolean[] = {
    AS3_METHOD("toString", as3_Boolean_toString),
    AS3_METHOD("valueOf", as3_Object_valueOf),
};

// The two differ in how the arguments arrive: f.call(obj, 1, 2) and f.apply(obj, [1, 2]) pass the
// same two values. MethodClosure has no member rows and names Function as its base, so these rows
// are where its call and apply come from.
static const As3BuiltinMember k_Function[] = {
    AS3_METHOD("apply", as3_Function_apply),
    AS3_METHOD("call", as3_Function_call),
};

// toString and valueOf bind the same handler, since for a string both results are the string
// itself. length has no setter row, in keeping with strings being immutable. match is bound to
// as3_native_type_error, a different handler from the as3_native_unsupported used for
// unimplemented members in the other tables, so script meets a different outcome there.
static const As3BuiltinMember k_String[] = {
    AS3_GETTER("length", as3_String_get_length),
    AS3_METHOD("charAt", as3_String_charAt),
    AS3_METHOD("charCodeAt", as3_String_charCodeAt),
    AS3_METHOD("concat", as3_String_concat),
    AS3_STATIC_METHOD("fromCharCode", as3_String_fromCharCode),
    AS3_METHOD("indexOf", as3_String_indexOf),
    AS3_METHOD("lastIndexOf", as3_String_lastIndexOf),
    AS3_METHOD("localeCompare", as3_String_localeCompare),
    AS3_METHOD("match", as3_native_type_error),
    AS3_METHOD("replace", as3_String_replace),
    AS3_METHOD("search", as3_String_search),
    AS3_METHOD("slice", as3_String_slice),
    AS3_METHOD("split", as3_String_split),
    AS3_METHOD("substr", as3_String_substr),
    AS3_METHOD("substring", as3_String_substring),
    AS3_METHOD("toString", as3_Object_valueOf),
    AS3_METHOD("toLocaleLowerCase", as3_String_toLocaleLowerCase),
    AS3_METHOD("toLocaleUpperCase", as3_String_toLocaleUpperCase),
    AS3_METHOD("toLowerCase", as3_String_toLowerCase),
    AS3_METHOD("toUpperCase", as3_String_toUpperCase),
    AS3_METHOD("valueOf", as3_Object_valueOf),
};

// The sort options are single bits, listed by name and not by value, so they can be combined with
// OR: DESCENDING | NUMERIC is 2 | 16 = 18, and all five together give 31. A new option needs a
// free bit, 32 or above. Scripts may carry these values as plain numbers, so renumbering one would
// change what existing calls to sort and sortOn ask for. length needs both accessor rows because
// script can read it and assign it.
static const As3BuiltinMember k_Array[] = {
    AS3_HIDDEN(1),
    AS3_HIDDEN(2),
    AS3_GETTER("length", as3_Array_get_length),
    AS3_SETTER("length", as3_Array_set_length),
    AS3_METHOD("concat", as3_Array_concat),
    AS3_METHOD("every", as3_Array_every),
    AS3_METHOD("filter", as3_Array_filter),
    AS3_METHOD("forEach", as3_Array_forEach),
    AS3_METHOD("indexOf", as3_Array_indexOf),
    AS3_METHOD("join", as3_Array_join),
    AS3_METHOD("lastIndexOf", as3_Array_lastIndexOf),
    AS3_METHOD("map", as3_Array_map),
    AS3_METHOD("pop", as3_Array_pop),
    AS3_METHOD("push", as3_Array_push),
    AS3_METHOD("reverse", as3_Array_reverse),
    AS3_METHOD("shift", as3_Array_shift),
    AS3_METHOD("slice", as3_Array_slice),
    AS3_METHOD("some", as3_Array_some),
    AS3_METHOD("sort", as3_Array_sort),
    AS3_METHOD("sortOn", as3_Array_sortOn),
    AS3_METHOD("splice", as3_Array_splice),
    AS3_METHOD("toLocaleString", as3_Boolean_toString),
    AS3_METHOD("toString", as3_Array_toString),
    AS3_METHOD("unshift", as3_Array_unshift),
    AS3_CONSTANT_UINT("CASEINSENSITIVE", 1),
    AS3_CONSTANT_UINT("DESCENDING", 2),
    AS3_CONSTANT_UINT("NUMERIC", 16),
    AS3_CONSTANT_UINT("RETURNINDEXEDARRAY", 8),
    AS3_CONSTANT_UINT("UNIQUESORT", 4),
};

// The rows that borrow Array natives are the length getter, pop and reverse; the length setter,
// push, shift, splice and unshift have Vector versions. Keep that split in mind before changing an
// as3_Array_ function. Unlike k_Array there is no sortOn row and there are no sort constants, and
// fixed can be read but has no setter row.
static const As3BuiltinMember k_Vector[] = {
    AS3_HIDDEN(1),
    AS3_HIDDEN(2),
    AS3_GETTER("length", as3_Array_get_length),
    AS3_SETTER("length", as3_Vector_set_length),
    AS3_GETTER("fixed", as3_Vector_get_fixed),
    AS3_METHOD("concat", as3_Vector_concat),
    AS3_METHOD("every", as3_Vector_every),
    AS3_METHOD("filter", as3_Vector_filter),
    AS3_METHOD("forEach", as3_Vector_forEach),
    AS3_METHOD("indexOf", as3_Vector_indexOf),
    AS3_METHOD("join", as3_Vector_join),
    AS3_METHOD("lastIndexOf", as3_Vector_lastIndexOf),
    AS3_METHOD("map", as3_Vector_map),
    AS3_METHOD("pop", as3_Array_pop),
    AS3_METHOD("push", as3_Vector_push),
    AS3_METHOD("reverse", as3_Array_reverse),
    AS3_METHOD("shift", as3_Vector_shift),
    AS3_METHOD("slice", as3_Vector_slice),
    AS3_METHOD("some", as3_Vector_some),
    AS3_METHOD("sort", as3_Vector_sort),
    AS3_METHOD("splice", as3_Vector_splice),
    AS3_METHOD("toLocaleString", as3_Boolean_toString),
    AS3_METHOD("toString", as3_Vector_toString),
    AS3_METHOD("unshift", as3_Vector_unshift),
};

// Properties come first, then methods, and both groups lead to the same natives. The names differ
// in where UTC stands: the property hoursUTC and the method getUTCHours share
// as3_Date_getUTCHours. day, dayUTC and timezoneOffset have no setter, as the weekday follows from
// the date and the offset from the time zone. A new field therefore needs up to four rows: getter,
// setter, get method and set method. The text conversions and the static UTC are methods only.
static const As3BuiltinMember k_Date[] = {
    AS3_GETTER("date", as3_Date_getDate),
    AS3_SETTER("date", as3_Date_setDate),
    AS3_GETTER("dateUTC", as3_Date_getUTCDate),
    AS3_SETTER("dateUTC", as3_Date_setUTCDate),
    AS3_GETTER("day", as3_Date_getDay),
    AS3_GETTER("dayUTC", as3_Date_getUTCDay),
    AS3_GETTER("fullYear", as3_Date_getFullYear),
    AS3_SETTER("fullYear", as3_Date_setFullYear),
    AS3_GETTER("fullYearUTC", as3_Date_getUTCFullYear),
    AS3_SETTER("fullYearUTC", as3_Date_setUTCFullYear),
    AS3_GETTER("hours", as3_Date_getHours),
    AS3_SETTER("hours", as3_Date_setHours),
    AS3_GETTER("hoursUTC", as3_Date_getUTCHours),
    AS3_SETTER("hoursUTC", as3_Date_setUTCHours),
    AS3_GETTER("milliseconds", as3_Date_getMilliseconds),
    AS3_SETTER("milliseconds", as3_Date_setMilliseconds),
    AS3_GETTER("millisecondsUTC", as3_Date_getUTCMilliseconds),
    AS3_SETTER("millisecondsUTC", as3_Date_setUTCMilliseconds),
    AS3_GETTER("minutes", as3_Date_getMinutes),
    AS3_SETTER("minutes", as3_Date_setMinutes),
    AS3_GETTER("minutesUTC", as3_Date_getUTCMinutes),
    AS3_SETTER("minutesUTC", as3_Date_setUTCMinutes),
    AS3_GETTER("month", as3_Date_getMonth),
    AS3_SETTER("month", as3_Date_setMonth),
    AS3_GETTER("monthUTC", as3_Date_getUTCMonth),
    AS3_SETTER("monthUTC", as3_Date_setUTCMonth),
    AS3_GETTER("seconds", as3_Date_getSeconds),
    AS3_SETTER("seconds", as3_Date_setSeconds),
    AS3_GETTER("secondsUTC", as3_Date_getUTCSeconds),
    AS3_SETTER("secondsUTC", as3_Date_setUTCSeconds),
    AS3_GETTER("time", as3_Date_getTime),
    AS3_SETTER("time", as3_Date_setTime),
    AS3_GETTER("timezoneOffset", as3_Date_getTimezoneOffset),
    AS3_METHOD("getDate", as3_Date_getDate),
    AS3_METHOD("getDay", as3_Date_getDay),
    AS3_METHOD("getFullYear", as3_Date_getFullYear),
    AS3_METHOD("getHours", as3_Date_getHours),
    AS3_METHOD("getMilliseconds", as3_Date_getMilliseconds),
    AS3_METHOD("getMinutes", as3_Date_getMinutes),
    AS3_METHOD("getMonth", as3_Date_getMonth),
    AS3_METHOD("getSeconds", as3_Date_getSeconds),
    AS3_METHOD("getTime", as3_Date_getTime),
    AS3_METHOD("getTimezoneOffset", as3_Date_getTimezoneOffset),
    AS3_METHOD("getUTCDate", as3_Date_getUTCDate),
    AS3_METHOD("getUTCDay", as3_Date_getUTCDay),
    AS3_METHOD("getUTCFullYear", as3_Date_getUTCFullYear),
    AS3_METHOD("getUTCHours", as3_Date_getUTCHours),
    AS3_METHOD("getUTCMilliseconds", as3_Date_getUTCMilliseconds),
    AS3_METHOD("getUTCMinutes", as3_Date_getUTCMinutes),
    AS3_METHOD("getUTCMonth", as3_Date_getUTCMonth),
    AS3_METHOD("getUTCSeconds", as3_Date_getUTCSeconds),
    AS3_METHOD_AND_STATIC("parse", as3_Date_parse),
    AS3_METHOD("setDate", as3_Date_setDate),
    AS3_METHOD("setFullYear", as3_Date_setFullYear),
    AS3_METHOD("setHours", as3_Date_setHours),
    AS3_METHOD("setMilliseconds", as3_Date_setMilliseconds),
    AS3_METHOD("setMinutes", as3_Date_setMinutes),
    AS3_METHOD("setMonth", as3_Date_setMonth),
    AS3_METHOD("setSeconds", as3_Date_setSeconds),
    AS3_METHOD("setTime", as3_Date_setTime),
    AS3_METHOD("setUTCDate", as3_Date_setUTCDate),
    AS3_METHOD("setUTCFullYear", as3_Date_setUTCFullYear),
    AS3_METHOD("setUTCHours", as3_Date_setUTCHours),
    AS3_METHOD("setUTCMilliseconds", as3_Date_setUTCMilliseconds),
    AS3_METHOD("setUTCMinutes", as3_Date_setUTCMinutes),
    AS3_METHOD("setUTCMonth", as3_Date_setUTCMonth),
    AS3_METHOD("setUTCSeconds", as3_Date_setUTCSeconds),
    AS3_METHOD("toDateString", as3_Date_toDateString),
    AS3_METHOD("toLocaleDateString", as3_Date_toDateString),
    AS3_METHOD("toLocaleString", as3_Date_toLocaleString),
    AS3_METHOD("toLocaleTimeString", as3_Date_toLocaleTimeString),
    AS3_METHOD("toString", as3_Date_toString),
    AS3_METHOD("toTimeString", as3_Date_toTimeString),
    AS3_METHOD("toUTCString", as3_Date_toUTCString),
    AS3_STATIC_METHOD("UTC", as3_Date_UTC),
    AS3_METHOD("valueOf", as3_Date_getTime),
};

// prefix and uri are registered for reading and writing, but all four rows bind
// as3_native_unsupported. Only toString and valueOf lead to other handlers.
static const As3BuiltinMember k_Namespace[] = {
    AS3_GETTER("prefix", as3_native_unsupported),
    AS3_SETTER("prefix", as3_native_unsupported),
    AS3_GETTER("uri", as3_native_unsupported),
    AS3_SETTER("uri", as3_native_unsupported),
    AS3_METHOD("toString", as3_Namespace_toString),
    AS3_METHOD("valueOf", as3_Object_valueOf),
};

// Names only: each row binds as3_native_unsupported, and so does the constructor in the class row.
// Unlike the accessors of Namespace, localName and uri have no setter rows.
static const As3BuiltinMember k_QName[] = {
    AS3_GETTER("localName", as3_native_unsupported),
    AS3_GETTER("uri", as3_native_unsupported),
    AS3_METHOD("toString", as3_native_unsupported),
    AS3_METHOD("valueOf", as3_native_unsupported),
};

// Each row, static or not, binds as3_native_unsupported. The parser settings are static, with all
// getters listed before the setters instead of in pairs. hasOwnProperty and propertyIsEnumerable
// also exist in k_Object with real handlers; listing them here gives XML its own entries for those
// names, while isPrototypeOf is left to the base class.
static const As3BuiltinMember k_XML[] = {
    AS3_STATIC_GETTER("ignoreComments", as3_native_unsupported),
    AS3_STATIC_GETTER("ignoreProcessingInstructions", as3_native_unsupported),
    AS3_STATIC_GETTER("ignoreWhitespace", as3_native_unsupported),
    AS3_STATIC_GETTER("prettyIndent", as3_native_unsupported),
    AS3_STATIC_GETTER("prettyPrinting", as3_native_unsupported),
    AS3_STATIC_SETTER("ignoreComments", as3_native_unsupported),
    AS3_STATIC_SETTER("ignoreProcessingInstructions", as3_native_unsupported),
    AS3_STATIC_SETTER("ignoreWhitespace", as3_native_unsupported),
    AS3_STATIC_SETTER("prettyIndent", as3_native_unsupported),
    AS3_STATIC_SETTER("prettyPrinting", as3_native_unsupported),
    AS3_METHOD("addNamespace", as3_native_unsupported),
    AS3_METHOD("appendChild", as3_native_unsupported),
    AS3_METHOD("attribute", as3_native_unsupported),
    AS3_METHOD("attributes", as3_native_unsupported),
    AS3_METHOD("child", as3_native_unsupported),
    AS3_METHOD("childIndex", as3_native_unsupported),
    AS3_METHOD("children", as3_native_unsupported),
    AS3_METHOD("comments", as3_native_unsupported),
    AS3_METHOD("contains", as3_native_unsupported),
    AS3_METHOD("copy", as3_native_unsupported),
    AS3_STATIC_METHOD("defaultSettings", as3_native_unsupported),
    AS3_METHOD("descendents", as3_native_unsupported),
    AS3_METHOD("elements", as3_native_unsupported),
    AS3_METHOD("hasComplexContent", as3_native_unsupported),
    AS3_METHOD("hasOwnProperty", as3_native_unsupported),
    AS3_METHOD("hashSimpleContent", as3_native_unsupported),
    AS3_METHOD("inScopeNamespaces", as3_native_unsupported),
    AS3_METHOD("insertChildAfter", as3_native_unsupported),
    AS3_METHOD("insertChildBefore", as3_native_unsupported),
    AS3_METHOD("length", as3_native_unsupported),
    AS3_METHOD("localName", as3_native_unsupported),
    AS3_METHOD("name", as3_native_unsupported),
    AS3_METHOD("namespace", as3_native_unsupported),
    AS3_METHOD("namespaceDeclarations", as3_native_unsupported),
    AS3_METHOD("nodeKind", as3_native_unsupported),
    AS3_METHOD("normalize", as3_native_unsupported),
    AS3_METHOD("parent", as3_native_unsupported),
    AS3_METHOD("prependChild", as3_native_unsupported),
    AS3_METHOD("processingInstructions", as3_native_unsupported),
    AS3_METHOD("propertyIsEnumerable", as3_native_unsupported),
    AS3_METHOD("removeNamespace", as3_native_unsupported),
    AS3_METHOD("replace", as3_native_unsupported),
    AS3_METHOD("setChildren", as3_native_unsupported),
    AS3_METHOD("setLocalName", as3_native_unsupported),
    AS3_METHOD("setName", as3_native_unsupported),
    AS3_METHOD("setNamespace", as3_native_unsupported),
    AS3_METHOD("setSettings", as3_native_unsupported),
    AS3_METHOD("settings", as3_native_unsupported),
    AS3_METHOD("text", as3_native_unsupported),
    AS3_METHOD("toString", as3_native_unsupported),
    AS3_METHOD("toXMLString", as3_native_unsupported),
    AS3_METHOD("valueOf", as3_native_unsupported),
};

// Each name here also appears in k_XML, and the handlers are the same, but the settings and the
// methods that edit a node, such as appendChild and setName, are left out. length is a method in
// both XML tables, so script writes list.length(), unlike the length property of Array and Vector.
static const As3BuiltinMember k_XMLList[] = {
    AS3_METHOD("attribute", as3_native_unsupported),
    AS3_METHOD("attributes", as3_native_unsupported),
    AS3_METHOD("child", as3_native_unsupported),
    AS3_METHOD("children", as3_native_unsupported),
    AS3_METHOD("comments", as3_native_unsupported),
    AS3_METHOD("contains", as3_native_unsupported),
    AS3_METHOD("copy", as3_native_unsupported),
    AS3_METHOD("descendents", as3_native_unsupported),
    AS3_METHOD("elements", as3_native_unsupported),
    AS3_METHOD("hasComplexContent", as3_native_unsupported),
    AS3_METHOD("hasOwnProperty", as3_native_unsupported),
    AS3_METHOD("hashSimpleContent", as3_native_unsupported),
    AS3_METHOD("length", as3_native_unsupported),
    AS3_METHOD("normalize", as3_native_unsupported),
    AS3_METHOD("parent", as3_native_unsupported),
    AS3_METHOD("processingInstructions", as3_native_unsupported),
    AS3_METHOD("propertyIsEnumerable", as3_native_unsupported),
    AS3_METHOD("text", as3_native_unsupported),
    AS3_METHOD("toString", as3_native_unsupported),
    AS3_METHOD("toXMLString", as3_native_unsupported),
    AS3_METHOD("valueOf", as3_native_unsupported),
};

// Each row is static, so the functions and constants are reached through the class itself, and the
// class row gives as3_native_unsupported as the constructor. The constants have getters without
// setters, which leaves script no row through which to assign them.
static const As3BuiltinMember k_Math[] = {
    AS3_STATIC_METHOD("abs", as3_Math_abs),
    AS3_STATIC_METHOD("acos", as3_Math_acos),
    AS3_STATIC_METHOD("asin", as3_Math_asin),
    AS3_STATIC_METHOD("atan", as3_Math_atan),
    AS3_STATIC_METHOD("atan2", as3_Math_atan2),
    AS3_STATIC_METHOD("ceil", as3_Math_ceil),
    AS3_STATIC_METHOD("cos", as3_Math_cos),
    AS3_STATIC_METHOD("exp", as3_Math_exp),
    AS3_STATIC_METHOD("floor", as3_Math_floor),
    AS3_STATIC_METHOD("log", as3_Math_log),
    AS3_STATIC_METHOD("max", as3_Math_max),
    AS3_STATIC_METHOD("min", as3_Math_min),
    AS3_STATIC_METHOD("pow", as3_Math_pow),
    AS3_STATIC_METHOD("random", as3_Math_random),
    AS3_STATIC_METHOD("round", as3_Math_round),
    AS3_STATIC_METHOD("sin", as3_Math_sin),
    AS3_STATIC_METHOD("sqrt", as3_Math_sqrt),
    AS3_STATIC_METHOD("tan", as3_Math_tan),
    AS3_STATIC_GETTER("E", as3_Math_get_E),
    AS3_STATIC_GETTER("LN10", as3_Math_get_LN10),
    AS3_STATIC_GETTER("LN2", as3_Math_get_LN2),
    AS3_STATIC_GETTER("LOG10E", as3_Math_get_LOG10E),
    AS3_STATIC_GETTER("LOG2E", as3_Math_get_LOG2E),
    AS3_STATIC_GETTER("PI", as3_Math_get_PI),
    AS3_STATIC_GETTER("SQRT1_2", as3_Math_get_SQRT1_2),
    AS3_STATIC_GETTER("SQRT2", as3_Math_get_SQRT2),
};

// errorID has a getter only and binds the shared as3_get_int_one, so it is not taken from a
// handler specific to Error. getStackTrace likewise binds a shared handler,
// as3_native_return_null, so callers have to cope with having no trace. The classes derived from
// Error have no member tables and rely on these rows through their base name.
static const As3BuiltinMember k_Error[] = {
    AS3_GETTER("errorID", as3_get_int_one),
    AS3_GETTER("message", as3_Error_get_message),
    AS3_SETTER("message", as3_Error_set_message),
    AS3_GETTER("name", as3_Error_get_message),
    AS3_SETTER("name", as3_Error_set_message),
    AS3_METHOD("getStackTrace", as3_native_return_null),
    AS3_METHOD("toString", as3_Error_get_message),
};

// The HITTEST values are separate bits, so several can be set at once: HITTEST_NO_MOUSE |
// HITTEST_NO_LUMO_GET_OBJECTS_UNDER_POINT is 1 | 4 = 5, and all three give 7. The next free bit is
// 8. They are signed constants, where the Array sort options are unsigned. inLumo is a constant
// holding true, which script can read without calling anything. Constants stand between the
// methods here, so keep rows in place when adding one, as their order is the registration order.
static const As3BuiltinMember k_LumoFunctions[] = {
    AS3_STATIC_METHOD("translate", as3_LumoFunctions_translate),
    AS3_STATIC_METHOD("setTextureForBitmap", as3_LumoFunctions_setTextureForBitmap),
    AS3_CONSTANT_BOOLEAN("inLumo", 1),
    AS3_CONSTANT_INT("HITTEST_NO_MOUSE", 1),
    AS3_CONSTANT_INT("HITTEST_NO_GET_OBJECTS_UNDER_POINT", 2),
    AS3_CONSTANT_INT("HITTEST_NO_LUMO_GET_OBJECTS_UNDER_POINT", 4),
    AS3_STATIC_METHOD("lumoGetObjectsUnderPoint", as3_LumoFunctions_lumoGetObjectsUnderPoint),
    AS3_STATIC_METHOD("setHittestProperties", as3_LumoFunctions_setHittestProperties),
    AS3_STATIC_METHOD("getHittestProperties", as3_LumoFunctions_getHittestProperties),
    AS3_STATIC_METHOD("setObjectAntialiasingEnable", as3_LumoFunctions_setObjectAntialiasingEnable),
    AS3_STATIC_METHOD("setDepth", as3_LumoFunctions_setDepth),
    AS3_STATIC_METHOD("getDepth", as3_LumoFunctions_getDepth),
};

// The classes, in registration order.
static const As3BuiltinClass k_classes[] = {
    {"Object", nullptr, nullptr, nullptr, 0, 0, AS3_CORE_OBJECT, AS3_MEMBERS(k_Object)},
    {"Class", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_CLASS, AS3_NO_MEMBERS},
    {"___ScriptObject", nullptr, nullptr, nullptr, 0, 0, AS3_CORE_SCRIPT_OBJECT, AS3_MEMBERS(k____ScriptObject)},
    {"Number", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NUMBER, AS3_MEMBERS(k_Number)},
    {"int", "Object", nullptr, nullptr, 0, 0, AS3_CORE_INT, AS3_MEMBERS(k_int)},
    {"uint", "Object", nullptr, nullptr, 0, 0, AS3_CORE_UINT, AS3_MEMBERS(k_uint)},
    {nullptr, nullptr, nullptr, nullptr, 0, 0, AS3_CORE_EXCEPTION_HOLDER, AS3_MEMBERS(k_ExceptionHolder)},
    {"Boolean", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_BOOLEAN, AS3_MEMBERS(k_Boolean)},
    {"Function", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_FUNCTION, AS3_MEMBERS(k_Function)},
    {"MethodClosure", "Function", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_METHOD_CLOSURE, AS3_NO_MEMBERS},
    {"String", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_STRING, AS3_MEMBERS(k_String)},
    {"Array", "Object", as3_native_no_op, nullptr, 0, 0, AS3_CORE_ARRAY, AS3_MEMBERS(k_Array)},
    {"Vector", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_VECTOR, AS3_MEMBERS(k_Vector)},
    {"Date", "Object", as3_Date_construct, nullptr, 56, 0, AS3_CORE_DATE, AS3_MEMBERS(k_Date)},
    {"Namespace", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NAMESPACE, AS3_MEMBERS(k_Namespace)},
    {"QName", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_QNAME, AS3_MEMBERS(k_QName)},
    {"XML", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_XML, AS3_MEMBERS(k_XML)},
    {"XMLList", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_XMLLIST, AS3_MEMBERS(k_XMLList)},
    {"Math", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_MATH, AS3_MEMBERS(k_Math)},
    {"Error", "Object", as3_Error_construct, nullptr, 48, 0, AS3_CORE_NONE, AS3_MEMBERS(k_Error)},
    {"ArgumentError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"DefinitionError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"IllegalOperationError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"RangeError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"ReferenceError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"StackOverflowError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"TypeError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"VerifyError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"EOFError", "Error", as3_native_unsupported, nullptr, 48, 0, AS3_CORE_NONE, AS3_NO_MEMBERS},
    {"LumoFunctions", "Object", as3_native_unsupported, nullptr, 0, 0, AS3_CORE_NONE, AS3_MEMBERS(k_LumoFunctions)},
};

// The null package name marks the top level, where as3_builtin_flash_utils gives a string. The
// count comes from the array, 30 rows including the unnamed exception holder. In k_classes a base
// comes before the classes that name it: Object is first, Function precedes MethodClosure and
// Error precedes its nine derived classes, so put a new class after its base. The rows from Object
// to Math each have their own AS3_CORE_ value, while Error and those after it use AS3_CORE_NONE.
// k_classes is static, so the array of the same name for flash.utils does not clash.
const As3BuiltinPackage as3_builtin_toplevel = {nullptr, k_classes, (uint32_t)LUMO_ARRAY_COUNT(k_classes)};
