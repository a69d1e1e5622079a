// Value-level operators: abstract and strict equality, less-than, concatenation, coercion to a declared
// type, the conversion of a class called as a function, and the type tests behind is, as and instanceof.
// Comparisons give the true, false or undefined object; a conversion that raised gives the none value 7
// with the exception pending.
#ifndef AS3VM_OPS_H
#define AS3VM_OPS_H

#include "as3vm_class.h"

As3Value as3vm_equals(As3Vm *vm, As3Value a, As3Value b);
As3Value as3vm_strict_equals(As3Value a, As3Value b);
// true, false, undefined (either side NaN) or none.
As3Value as3vm_less_than(As3Vm *vm, As3Value a, As3Value b);
int32_t as3vm_text_equals(const As3Chars *a, const As3Chars *b);
As3Value as3vm_string_equals(As3Value a, As3Value b);
As3Value as3vm_concat(As3Vm *vm, As3Value a, As3Value b);

// The value coerced to the class (null class: any value), or none; mismatches raise nothing.
As3Value as3vm_coerce(As3Vm *vm, As3Value value, As3Class *cls);
// As coercion, except that String leaves undefined and null unchanged.
As3Value as3vm_convert(As3Vm *vm, As3Value value, As3Class *cls);
int32_t as3vm_istype(As3Vm *vm, As3Value value, As3Class *cls);
int32_t as3vm_is_instance(As3Vm *vm, As3Value value, As3Class *cls);

#endif
