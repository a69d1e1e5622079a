// Natives of the root classes: Object's property queries and text form (also the five Object prototype
// properties, so primitives find them too), Function's call and apply, the text of Booleans and
// Namespaces, and Error with its one message word.
#include "swf_as3vm_builtins.h"

#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_imp_array.h"
#include "as3vm_props.h"
#include "lumo_strings.h"
#include "swf_as3vm_registry.h"

namespace {

enum {
    ERROR_MESSAGE_OFFSET = 40,  // the message word follows the 40-byte object head
    FORMAT_BUFFER = 256
};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value type_error(As3NativeCall *call) { return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); }

As3Value ascii_string(As3Vm *vm, const char *text) { return lumo_new_string_utf8(vm, text, (int32_t)strlen(text)); }

// The name argument of a property query: *element tells whether it names an element the receiver holds;
// otherwise *out is its public QName, looked up without adding anything to the name tables (null when the
// text was never interned or no such QName exists). 0 after raising TypeError for a bad argument.
int32_t public_name_argument(As3NativeCall *call, As3QName **out, int32_t *element) {
    As3Value name = 0;
    if (as3vm_parse_args(call, "s", &name)) {
        type_error(call);
        return 0;
    }
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(name, &length);
    *out = nullptr;
    *element = as3vm_sequence_holds_element(call->argv[0], units, length);
    if (*element) return 1;
    // The String's own name when it leads to one; its text is looked up only the first time.
    As3InternedString *interned = as3vm_intern_string_object(call->vm, name, AS3_INTERN_FIND);
    if (interned) *out = as3vm_find_qname(call->vm, interned, call->vm->public_namespace, 0);
    return 1;
}

// The table whose dynamic properties count as a value's own: an object's own table, or for a primitive
// the shared initial table of its class's instance traits; 0 for values that have neither.
As3Value own_table(As3Vm *vm, As3Value value) {
    if (as3_is_trait_object(value)) return as3_trait_object(value)->table;
    if (!as3_is_small_int(value)) {
        if (!as3_is_object(value)) return 0;
        uint32_t kind = as3_kind_of(value);
        if (kind != AS3_KIND_BOOLEAN && kind != AS3_KIND_NUMBER && kind != AS3_KIND_STRING &&
            kind != AS3_KIND_NAMESPACE && kind != AS3_KIND_METHOD_CLOSURE)
            return 0;
    }
    As3Class *cls = as3vm_class_of_value(vm, value);
    return cls && cls->instance_traits ? cls->instance_traits->property_hash : 0;
}

As3Value prototype_of_core(As3Vm *vm, uint32_t which) {
    As3Class *cls = vm->core_classes[which];
    return cls ? cls->prototype : 0;
}

// A String of "[prefix" + name + "]" made in a buffer of 256 units, cut at its end.
As3Value bracketed_name(As3Vm *vm, const char *prefix, const As3QName *qname) {
    lumo_char16 buffer[FORMAT_BUFFER];
    int32_t n = 0;
    for (const char *p = prefix; *p && n < FORMAT_BUFFER - 1; p++) buffer[n++] = (lumo_char16)*p;
    if (qname && qname->name) {
        uint32_t length = as3_interned_length(qname->name);
        const lumo_char16 *units = as3_interned_units(qname->name);
        for (uint32_t i = 0; i < length && n < FORMAT_BUFFER - 1; i++) buffer[n++] = units[i];
    }
    if (n < FORMAT_BUFFER - 1) buffer[n++] = ']';
    return lumo_new_string_utf16(vm, buffer, n);
}

// Object's text for the objects of kinds 33, 35, 36 and 37.
As3Value plain_object_text(As3Vm *vm, As3Value self) {
    if (self == prototype_of_core(vm, AS3_CORE_NUMBER) || self == prototype_of_core(vm, AS3_CORE_INT) ||
        self == prototype_of_core(vm, AS3_CORE_UINT))
        return as3vm_to_string(vm, as3_from_small_int(0));
    if (self == prototype_of_core(vm, AS3_CORE_STRING) || self == prototype_of_core(vm, AS3_CORE_NAMESPACE))
        return vm->empty_string;
    if (self == prototype_of_core(vm, AS3_CORE_FUNCTION) || self == prototype_of_core(vm, AS3_CORE_METHOD_CLOSURE))
        return ascii_string(vm, "function Function() {}");
    As3Traits *traits = as3_trait_object(self)->traits;
    As3Class *cls = traits ? traits->owner : nullptr;
    if (!cls) return ascii_string(vm, "[object internalStackFrame]");
    if (cls->prototype == self) return ascii_string(vm, "[object Object]");
    if (self == vm->global_object || traits->script_mark) return ascii_string(vm, "[object global]");
    return bracketed_name(vm, "[object ", cls->qname);
}

// Receivers whose native data holds the error message word: instances of a class with that much data.
int32_t has_message_word(As3Value self) {
    if (!as3_is_trait_object(self)) return 0;
    As3Traits *traits = as3_trait_object(self)->traits;
    return traits && traits->owner && traits->owner->instance_size >= ERROR_MESSAGE_OFFSET + 8;
}

As3Value *message_word(As3Value self) { return (As3Value *)((uint8_t *)as3_to_object(self) + ERROR_MESSAGE_OFFSET); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Object

// Only dynamic properties and the elements of Arrays and Vectors count: fixed (trait) properties of the
// receiver are never seen.
AS3_NATIVE(as3_Object_hasOwnProperty) {
    As3QName *qname = nullptr;
    int32_t found = 0;
    if (!public_name_argument(call, &qname, &found)) return AS3_NONE;
    if (qname) {
        As3Value table = own_table(call->vm, call->argv[0]);
        As3Value *word = table ? as3vm_table_find(table, as3_qname_key(qname)) : nullptr;
        found = word && !as3_is_trait_ref(*word);
    }
    return answer(call, as3_boolean_values[found]);
}

AS3_NATIVE(as3_Object_isPrototypeOf) {
    if (call->argc != 1) return type_error(call);
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    for (As3Value p = as3vm_prototype_of_value(vm, call->argv[1]); p; p = as3vm_prototype_of_value(vm, p))
        if (p == self) return answer(call, AS3_TRUE);
    return answer(call, AS3_FALSE);
}

// An element an Array or Vector holds is enumerable, as enumeration lists it.
AS3_NATIVE(as3_Object_propertyIsEnumerable) {
    As3QName *qname = nullptr;
    int32_t element = 0;
    if (!public_name_argument(call, &qname, &element)) return AS3_NONE;
    int32_t yes = element || (qname && as3vm_property_is_enumerable(call->argv[0], qname));
    return answer(call, as3_boolean_values[yes]);
}

AS3_NATIVE(as3_Object_toString) {
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    if (call->argc != 0 || !as3_is_object(self)) return type_error(call);
    As3Value text = 0;
    switch (as3_kind_of(self)) {
    case AS3_KIND_STRING: text = self; break;
    case AS3_KIND_METHOD_CLOSURE:
    case AS3_KIND_FUNCTION: text = ascii_string(vm, "function Function() {}"); break;
    case AS3_KIND_CLASS_OBJECT: {
        As3Class *cls = as3vm_class_of_class_object(self);
        text = bracketed_name(vm, "[class ", cls ? cls->qname : nullptr);
        break;
    }
    case AS3_KIND_INTERNAL_FIRST: text = ascii_string(vm, "[error]"); break;
    case AS3_KIND_DICTIONARY:
    case AS3_KIND_OBJECT:
    case AS3_KIND_DISPATCHER:
    case AS3_KIND_FUNCTION_INSTANCE: text = plain_object_text(vm, self); break;
    default:
        // Numbers, Booleans, undefined, null and Arrays among them.
        return type_error(call);
    }
    return answer(call, text);
}

AS3_NATIVE(as3_Object_valueOf) { return answer(call, call->argv[0]); }

// ---------------------------------------------------------------------------------------------------------
// Function

AS3_NATIVE(as3_Function_apply) {
    As3Value receiver = AS3_NULL, list = 0;
    if (as3vm_parse_args(call, "?v!!A", &receiver, &list)) return type_error(call);
    uint32_t count = 0;
    const As3Value *elements = nullptr;
    if (list) {
        As3ValueArray *storage = (As3ValueArray *)as3_to_object(((As3ArrayObject *)as3_to_object(list))->storage);
        count = (uint32_t)LUMO_MAX(storage->count, 0);
        elements = as3_array_values(storage);
    }
    as3vm_call_from_native(call, receiver, count, elements);
    return *call->result;
}

AS3_NATIVE(as3_Function_call) {
    As3Value receiver = call->argc ? call->argv[1] : AS3_NULL;
    uint32_t count = call->argc ? call->argc - 1 : 0;
    as3vm_call_from_native(call, receiver, count, call->argv + 2);
    return *call->result;
}

// ---------------------------------------------------------------------------------------------------------
// Boolean and Namespace

// The ToString of this: "true" or "false" for Booleans; Array and Vector bind it as toLocaleString, which
// so reaches their own toString. Boolean's prototype reads as false (its own ToString would ask this
// native again), as Number's reads as 0.
AS3_NATIVE(as3_Boolean_toString) {
    As3Value self = call->argv[0];
    if (self == prototype_of_core(call->vm, AS3_CORE_BOOLEAN)) self = AS3_FALSE;
    As3Value text = as3vm_to_string(call->vm, self);
    if (text == AS3_NONE) return call->vm->pending_exception ? (As3Value)AS3_NONE : type_error(call);
    return answer(call, text);
}

AS3_NATIVE(as3_Namespace_toString) {
    As3Vm *vm = call->vm;
    As3Value self = call->argv[0];
    if (self == prototype_of_core(vm, AS3_CORE_NAMESPACE)) return answer(call, vm->empty_string);
    if (!as3_is_object(self) || as3_kind_of(self) != AS3_KIND_NAMESPACE) return type_error(call);
    As3InternedString *uri = ((As3Namespace *)as3_to_object(self))->uri;
    return answer(call, uri ? as3_interned_value(uri) : vm->empty_string);
}

// ---------------------------------------------------------------------------------------------------------
// Error: message, name and toString share one word, an interned String.

AS3_NATIVE(as3_Error_construct) {
    As3Value message = call->vm->well_known_strings[AS3_ERROR];
    int32_t id = 0;
    if (as3vm_parse_args(call, "?Id", &message, &id)) return type_error(call);
    if (!has_message_word(call->argv[0])) return type_error(call);
    *message_word(call->argv[0]) = message;
    return *call->result;
}

// Also the name getter of FrameLabel, whose first payload word is its name.
AS3_NATIVE(as3_Error_get_message) {
    if (!has_message_word(call->argv[0])) return type_error(call);
    return answer(call, *message_word(call->argv[0]));
}

AS3_NATIVE(as3_Error_set_message) {
    As3Value message = 0;
    if (as3vm_parse_args(call, "I", &message)) return type_error(call);
    if (!has_message_word(call->argv[0])) return type_error(call);
    *message_word(call->argv[0]) = message;
    return answer(call, AS3_UNDEFINED);
}
