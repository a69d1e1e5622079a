// ExternalInterface: call hands a function name and arguments to the host's external-function callback
// and returns what the host stores through the player's callback-result path; addCallback registers a
// script function under a name for the host's call-in. Also IME's conversionMode and the shared native
// that answers true.
#include "as3vm_access.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_host.h"
#include "lumo_alloc.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "swf_as3vm_builtins.h"
#include "swf_as3vm_registry.h"

namespace {

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

int32_t is_string(As3Value v) { return as3_is_object(v) && as3_kind_of(v) == AS3_KIND_STRING; }

// Room a String's text takes in the call record: UTF-8 at most three bytes per unit, or the units; both
// with the terminator.
uint64_t text_room(As3Value string, int32_t utf8) {
    int32_t length;
    as3vm_string_units(string, &length);
    return utf8 ? (uint64_t)length * 3 + 1 : ((uint64_t)length + 1) * sizeof(lumo_char16);
}

// Writes a String's text at out (terminated) and gives the record's length of it (bytes or units) and
// the room taken, rounded to 8.
uint64_t write_text(As3Value string, int32_t utf8, uint8_t *out, uint32_t *out_length) {
    int32_t length;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    if (utf8) {
        int32_t bytes = as3vm_utf8_capped(units, length, (char *)out, length * 3);
        out[bytes] = 0;
        *out_length = (uint32_t)bytes;
    } else {
        if (length) memcpy(out, units, (size_t)length * sizeof(lumo_char16));
        ((lumo_char16 *)out)[length] = 0;
        *out_length = (uint32_t)length;
    }
    return (text_room(string, utf8) + 7) & ~(uint64_t)7;
}

}  // namespace

AS3_NATIVE(as3_ExternalInterface_call) {
    As3Vm *vm = call->vm;
    Lumo *player = vm->player;
    const LumoHostCallbacks *host = &lumo_host_callbacks;
    if (!host->external_utf8 && !host->external_utf16) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    if (call->argc < 1 || !is_string(call->argv[1])) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    int32_t utf8 = host->external_utf8 != nullptr;
    uint32_t count = call->argc - 1;
    const As3Value *args = call->argv + 2;

    // The record and every text go in one block of the player's heap, sized first: script texts can be
    // far larger than the machine stack. The block is transient: a fatal error while the host runs script
    // from inside its callback frees it on its way out.
    uint64_t size = offsetof(LumoExternalCallUTF8, arguments) + (uint64_t)LUMO_MAX(count, 1u) * sizeof(LumoDataValue);
    size = (size + 7) & ~(uint64_t)7;
    size += (text_room(call->argv[1], utf8) + 7) & ~(uint64_t)7;
    for (uint32_t i = 0; i < count; i++) {
        if (is_string(args[i])) {
            size += (text_room(args[i], utf8) + 7) & ~(uint64_t)7;
        } else {
            LumoDataValue probe;
            if (!as3vm_value_to_host_data_value(&probe, args[i])) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
    }
    uint8_t *block = size <= 0x7FFFFFFFu ? (uint8_t *)lumo_transient_realloc_nothrow(player, nullptr, (size_t)size,
                                                                                     LUMO_MEM_AS3_MISC_BINARY)
                                         : nullptr;
    if (!block) return as3vm_throw_error(vm, AS3_RANGE_ERROR);
    memset(block, 0, offsetof(LumoExternalCallUTF8, arguments));

    // The two records differ only in the type of the name's text.
    static_assert(offsetof(LumoExternalCallUTF8, argument_count) == offsetof(LumoExternalCallUTF16, argument_count) &&
                      offsetof(LumoExternalCallUTF8, arguments) == offsetof(LumoExternalCallUTF16, arguments),
                  "the two call records share their layout");
    LumoExternalCallUTF8 *record = (LumoExternalCallUTF8 *)block;
    uint8_t *text = block + ((offsetof(LumoExternalCallUTF8, arguments) + LUMO_MAX(count, 1u) * sizeof(LumoDataValue) + 7) & ~(size_t)7);
    record->name.text = (const char *)text;
    text += write_text(call->argv[1], utf8, text, &record->name.length);
    record->argument_count = count;
    for (uint32_t i = 0; i < count; i++) {
        LumoDataValue *d = &record->arguments[i];
        memset(d, 0, sizeof *d);
        d->raw = args[i];
        if (is_string(args[i])) {
            d->type = utf8 ? LUMO_TYPE_STRING_UTF8 : LUMO_TYPE_STRING;
            d->payload.pointer = text;
            text += write_text(args[i], utf8, text, &d->length);
        } else {
            as3vm_value_to_host_data_value(d, args[i]);
        }
    }

    vm->external_result = AS3_NULL;
    lumo_enter_callback(player);
    vm->external_calls++;
    int32_t handled = utf8 ? host->external_utf8(host->external_utf8_user, player, record)
                           : host->external_utf16(host->external_utf16_user, player, (const LumoExternalCallUTF16 *)record);
    vm->external_calls--;  // before the callback is left: leaving may end the run
    lumo_leave_callback(player);
    lumo_transient_free(player, block);
    answer(call, vm->external_result);
    if (!handled) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    return *call->result;
}

AS3_NATIVE(as3_ExternalInterface_addCallback) {
    As3Vm *vm = call->vm;
    As3Value name, function;
    if (as3vm_parse_args(call, "sc", &name, &function) != AS3_PARSE_OK) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    (void)function;  // read again from the argument array below: naming may allocate
    int32_t length;
    const lumo_char16 *units = as3vm_string_units(name, &length);
    As3InternedString *interned = as3vm_intern_string(vm, length, units, 1);
    As3QName *qname = as3vm_find_qname(vm, interned, vm->public_namespace, 1);
    as3vm_set_property(vm, vm->callback_object, (As3Value)(uintptr_t)qname, call->argv[2], 0);
    return answer(call, AS3_UNDEFINED);
}

AS3_NATIVE(as3_native_return_true) { return answer(call, AS3_TRUE); }

AS3_NATIVE(as3_IME_get_conversionMode) { return answer(call, lumo_new_string_utf8z(call->vm, "UNKNOWN")); }
