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
