// Natives that the class tables bind to many members of many classes: the refusals (unsupported members
// raise IllegalOperationError, a few TypeError), the empty native, and small constant and field getters.
// None of them reads an argument.
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "swf_as3vm_registry.h"

AS3_NATIVE(as3_native_unsupported) {
    return as3vm_throw_error(call->vm, AS3_ILLEGAL_OPERATION_ERROR);
}

AS3_NATIVE(as3_native_type_error) {
    return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
}

AS3_NATIVE(as3_native_no_op) {
    return *call->result;
}

static As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

AS3_NATIVE(as3_native_return_zero) {
    return answer(call, as3_from_small_int(0));
}

AS3_NATIVE(as3_get_int_one) {
    return answer(call, as3_from_small_int(1));
}

// The field sits in the second payload word; a receiver without that much native data is refused rather
// than read past its end.
AS3_NATIVE(as3_get_i32_field2) {
    enum { FIELD_OFFSET = 48 };
    As3Value self = call->argv[0];
    As3Traits *traits = as3_is_trait_object(self) ? as3_trait_object(self)->traits : nullptr;
    if (!traits || !traits->owner || traits->owner->instance_size < FIELD_OFFSET + 4)
        return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    int32_t value;
    memcpy(&value, (const uint8_t *)as3_to_object(self) + FIELD_OFFSET, sizeof value);
    return answer(call, lumo_make_int(call->vm, value));
}

AS3_NATIVE(as3_get_display_width) {
    return answer(call, lumo_make_int(call->vm, call->vm->player->display_width));
}

AS3_NATIVE(as3_get_display_height) {
    return answer(call, lumo_make_int(call->vm, call->vm->player->display_height));
}

AS3_NATIVE(as3_native_return_null) {
    return answer(call, AS3_NULL);
}

AS3_NATIVE(as3_native_return_false) {
    return answer(call, AS3_FALSE);
}

AS3_NATIVE(as3_native_return_empty_string) {
    return answer(call, call->vm->empty_string);
}

// The generic float fields: field k is the f32 at payload byte 4k (the payload starts after the 40-byte
// head). A receiver whose native data is too short is refused rather than read past its end.
static int32_t float_field_fits(As3Value self, uint32_t offset) {
    As3Traits *traits = as3_is_trait_object(self) ? as3_trait_object(self)->traits : nullptr;
    return traits && traits->owner && traits->owner->instance_size >= offset + 4;
}

#define AS3_FLOAT_FIELD(k)                                                                             \
    AS3_NATIVE(as3_get_f32_field##k) {                                                                 \
        if (!float_field_fits(call->argv[0], 40 + 4 * (k))) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); \
        return as3vm_native_get_float_at(call, 40 + 4 * (k));                                          \
    }                                                                                                  \
    AS3_NATIVE(as3_set_f32_field##k) {                                                                 \
        if (!float_field_fits(call->argv[0], 40 + 4 * (k))) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR); \
        float value;                                                                                   \
        if (!as3vm_parse_float_arg(call, &value)) return AS3_NONE;                                     \
        memcpy((uint8_t *)as3_to_object(call->argv[0]) + 40 + 4 * (k), &value, sizeof value);          \
        return *call->result = AS3_UNDEFINED;                                                          \
    }
AS3_FLOAT_FIELD(0)
AS3_FLOAT_FIELD(1)
AS3_FLOAT_FIELD(2)
AS3_FLOAT_FIELD(3)
AS3_FLOAT_FIELD(4)
AS3_FLOAT_FIELD(5)
AS3_FLOAT_FIELD(6)
AS3_FLOAT_FIELD(7)
AS3_FLOAT_FIELD(8)
