// Script errors and their context. Raising a built-in error makes a new error object of its kind the VM's
// pending exception; callers then return the none value 7 (or their own failure value) and every caller
// up the chain tests the pending exception. The context that travels with an error (what the failing
// operation was doing, the name involved, the method it arose in) is kept in the VM, not in the error,
// for the uncaught-exception report.
//
// Context texts are constant byte strings; a "$" at the end marks that the name involved follows (the
// report prints the name in its place).
#ifndef AS3VM_ERROR_H
#define AS3VM_ERROR_H

#include "as3vm.h"

// ---- error kinds (also the well-known string code of the class's name) ----
enum As3ErrorKind {
    AS3_ERROR = 113,
    AS3_ARGUMENT_ERROR = 114,
    AS3_DEFINITION_ERROR = 115,
    AS3_ILLEGAL_OPERATION_ERROR = 116,
    AS3_RANGE_ERROR = 117,
    AS3_REFERENCE_ERROR = 118,
    AS3_STACK_OVERFLOW_ERROR = 119,
    AS3_TYPE_ERROR = 120,
    AS3_VERIFY_ERROR = 121
};

// The class name of an error kind ("Error" for a code outside 113-121).
const char *as3vm_error_class_name(int32_t kind);

// ---- entry points that later layers fill in ----

// Makes the error object of a kind (113-121): an instance of its class whose message is the class's name.
typedef As3Value (*As3NewErrorFunction)(As3Vm *vm, int32_t kind);
// Filled in the image by the class registry. Null (which only tests set): an error is a new String holding
// the class's name.
extern As3NewErrorFunction as3vm_new_error_entry;

// What the context needs to know of a method record.
typedef struct As3MethodDescription {
    int32_t native;                      // 1: a native's record (its call entry is not the compiled entry)
    const lumo_char16 *name;             // the method's own name, null when it has none
    uint32_t name_length;
    const lumo_char16 *initializer_of;   // the class name when this is a class's instance or class
    uint32_t initializer_of_length;      // initializer, else null
} As3MethodDescription;
// Describes a method record into a cleared description; filled in the image by the class layer. Null
// (which only tests set): methods are described as compiled methods without name.
typedef void (*As3DescribeMethodFunction)(As3Vm *vm, const struct As3Method *method, As3MethodDescription *out);
extern As3DescribeMethodFunction as3vm_describe_method_entry;

// ---- raising ----

// The pending exception becomes a new error object of the kind; the method-name context is cleared and
// the pending text and name become the reported ones. Returns the none value 7.
As3Value as3vm_throw_error(As3Vm *vm, int32_t kind);
// Sets the pending context and raises: the name is given as to as3vm_set_error_context.
As3Value as3vm_throw_error_context(As3Vm *vm, int32_t kind, As3Value name, const char *text);
// A value thrown by script code becomes the pending exception; the method-name context is cleared and the
// reported text and name stay those of the last raised built-in error. Returns the none value 7.
As3Value as3vm_throw_value(As3Vm *vm, As3Value value);
// Moves the pending context into the reported one and clears the method-name text: what raising does
// besides making the error, for a raise whose error object is made elsewhere.
void as3vm_error_context_raised(As3Vm *vm);

// ---- the context ----

// Stores the pending text and, when a name word is given (non-zero), the pending name: the local name of
// an untagged QName, of a QName key (+ 3), an interned name (+ 3) or an interned String value; the
// candidate name of a multiname or name list (+ 1); none for the none name 1 or a multiname without one.
// A zero name word leaves the pending name as it was.
void as3vm_set_error_context(As3Vm *vm, As3Value name, const char *text);
// Stores the pending text and clears the pending name.
void as3vm_set_error_text(As3Vm *vm, const char *text);

// Sets the method-name text from a method record (null: "???"): its name, else the name of the class
// whose initializer it is, else "???".
void as3vm_context_from_method(As3Vm *vm, const struct As3Method *method);
// Sets the method-name text from a called value: a native method record its own name (nothing when it
// has none); a compiled method record or a method closure as as3vm_context_from_method (a closure of a
// native as the native); a function object "(anonymous)"; nothing for other values.
void as3vm_context_from_callee(As3Vm *vm, As3Value callee);

// The printable form of a context text of this file: without its "$" marker, for the report's "%s"
// (which prints the reported name right after it); any other text is given back as it is.
const char *as3vm_error_text_for_report(const char *text);
// The length of a context text without its trailing "$" marker.
int32_t as3vm_error_text_length(const char *text);
// The reported context as one line: the text with the reported name in place of its "$" marker (the name
// as UTF-16 narrowed to bytes, others as "?"), then, when the method is known, " in method " and its
// name. Writes at most capacity - 1 bytes and a terminator (capacity > 0); returns the length.
int32_t as3vm_describe_error_context(const As3Vm *vm, char *out, int32_t capacity);

// The text of a reporter directive that needs the machine (A String object, v String value, I interned
// string record, n and q names): 1 with the units, or 0 when the argument has no text.
int32_t as3vm_report_text(int32_t directive, uintptr_t argument, const lumo_char16 **units, int32_t *length);

// ---- the context texts of the interpreter ----
extern const char as3_ctx_getting_field[];            // "getting field $"
extern const char as3_ctx_set_field_null[];           // "can't set field on 'null', setting $"
extern const char as3_ctx_set_field_undefined[];      // "can't set field on 'undefined', setting $"
extern const char as3_ctx_set_property_type[];        // "setting property with object of wrong type"
extern const char as3_ctx_delete_non_object[];        // "non-object had attempted deletion of $"
extern const char as3_ctx_super_no_receiver[];        // "had no super when trying to get super variable $"
extern const char as3_ctx_super_not_found[];          // "get from super found no definition for $"
extern const char as3_ctx_looking_for[];              // "looking for $"
extern const char as3_ctx_in_with[];                  // "in 'with'"
extern const char as3_ctx_in_equality[];              // "in '==' (equality)"
extern const char as3_ctx_in_inequality[];            // "in '!=' (inequality)"
extern const char as3_ctx_in_equals[];                // "in '=='"
extern const char as3_ctx_in_operator_in[];           // "non-String used with 'in'"
extern const char as3_ctx_in_new[];                   // "in 'new'"
extern const char as3_ctx_method_call_non_object[];   // "method call on non-Object"
extern const char as3_ctx_bad_super_call[];           // "bad super call of $"
extern const char as3_ctx_call_non_callable[];        // "non-callable object was called with $"
extern const char as3_ctx_call_null_method[];         // "got null or undef when looking for method named $"
extern const char as3_ctx_constructing[];             // "constructing $"
extern const char as3_ctx_super_constructor[];        // "invoking super-constructor"
extern const char as3_ctx_object_name_not_string[];   // "name in bare-Object-constructor is non-String"
extern const char as3_ctx_converting_string[];        // "converting to String"
extern const char as3_ctx_converting_int[];           // "converting to Int"
extern const char as3_ctx_converting_uint[];          // "converting to UInt"
extern const char as3_ctx_converting_number[];        // "converting to Number"
extern const char as3_ctx_converting_object[];        // "converting to Object"
extern const char as3_ctx_coercing_to[];              // "coercing to $"
extern const char as3_ctx_coercing_return[];          // "coercing return value"
extern const char as3_ctx_as_not_class[];             // "'as' value was not a class"
extern const char as3_ctx_is_not_class[];             // "non-class in 'is' of dynamic type"
extern const char as3_ctx_instanceof_not_class[];     // "not class in 'instanceof'"
extern const char as3_ctx_class_not_found[];          // "couldn't find classname $"
extern const char as3_ctx_istype_class_not_found[];   // "istype couldn't find classname $"
extern const char as3_ctx_non_class_for[];            // "got a non-class for $"
extern const char as3_ctx_istype_non_class_for[];     // "istype got non-class for $"
extern const char as3_ctx_add_concatenation[];        // "in '+' as string concatenation"
extern const char as3_ctx_add_numbers[];              // "in '+' as addition on numbers"
extern const char as3_ctx_subtract[];                 // "in '-' (subtraction)"
extern const char as3_ctx_multiply[];                 // "in '*' (multiplication)"
extern const char as3_ctx_divide[];                   // "in '/' (divide)"
extern const char as3_ctx_modulo[];                   // "in '%' (modulus)"
extern const char as3_ctx_negate[];                   // "in '-' (negation)"
extern const char as3_ctx_increment[];                // "increment"
extern const char as3_ctx_decrement[];                // "decrement"
extern const char as3_ctx_bitnot[];                   // "in '~' (bitwise not)"
extern const char as3_ctx_bitand[];                   // "in '&' (bitwise and)"
extern const char as3_ctx_bitor[];                    // "in '|' (bitwise or)"
extern const char as3_ctx_bitxor[];                   // "in '^' (bitwise xor)"
extern const char as3_ctx_lshift[];                   // "in '<<' (left-shift)"
extern const char as3_ctx_rshift[];                   // "in '>>' (right shift)"

// Every text above, for checks and listings; null-terminated.
extern const char *const as3_error_context_texts[];

#endif
