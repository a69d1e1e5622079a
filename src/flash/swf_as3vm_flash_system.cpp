// flash.system and flash.utils natives with fixed answers or a little state: System, Security,
// Capabilities, ApplicationDomain, ByteArray's text of an embedded binary, and LumoFunctions.translate,
// which hands a text to the host's run-time translation.
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_alloc.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_as3vm_geom.h"
#include "swf_as3vm_registry.h"
#include "swf_defs.h"

namespace {

// The version this player reports after "WIN 9,": the library's major, minor and build numbers.
const char k_version_text[] = "WIN 9,1,0,0";
const int32_t k_total_memory = 1048576;  // reported whatever is in use

// ByteArray payload: a binary definition of the movie or bytes of its own.
typedef struct As3ByteArray {
    BinaryDataDef *definition;
    uint8_t *data;
    int32_t length;  // -1 while the definition supplies the bytes
    uint32_t reserved;
} As3ByteArray;

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

As3Value ascii(As3NativeCall *call, const char *text) {
    return answer(call, lumo_new_string_utf8(call->vm, text, (int32_t)strlen(text)));
}

As3ByteArray *byte_array(As3Value object) { return (As3ByteArray *)lumo_as3_payload(object, sizeof(As3ByteArray)); }

// A String of count units, each from the next byte pair taken big- or little-endian.
As3Value utf16_text(As3Vm *vm, const uint8_t *bytes, int32_t count, int32_t big_endian) {
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, lumo_new_string_utf16(vm, nullptr, count));
    int32_t length = 0;
    lumo_char16 *units = (lumo_char16 *)as3vm_string_units(slot[0], &length);
    for (int32_t i = 0; i < count && i < length; i++) {
        const uint8_t *pair = bytes + 2 * i;
        units[i] = big_endian ? (lumo_char16)((pair[0] << 8) | pair[1]) : (lumo_char16)(pair[0] | (pair[1] << 8));
    }
    return as3vm_root_pop(vm);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// System, Security, Capabilities, ApplicationDomain

AS3_NATIVE(as3_System_get_totalMemory) { return answer(call, lumo_make_int(call->vm, k_total_memory)); }

AS3_NATIVE(as3_System_gc) {
    lumo_gc_collect_twice(call->vm);
    return *call->result;
}

AS3_NATIVE(as3_Security_get_sandboxType) { return ascii(call, "localWithFile"); }

AS3_NATIVE(as3_Capabilities_get_language) { return ascii(call, "en"); }
AS3_NATIVE(as3_Capabilities_get_manufacturer) { return ascii(call, "ORVO Windows"); }
AS3_NATIVE(as3_Capabilities_get_os) { return ascii(call, "Windows"); }
AS3_NATIVE(as3_Capabilities_get_playerType) { return ascii(call, "PlugIn"); }
AS3_NATIVE(as3_Capabilities_get_version) { return ascii(call, k_version_text); }

// A new object at every call.
AS3_NATIVE(as3_ApplicationDomain_get_currentDomain) {
    return answer(call, lumo_construct_instance(call->vm, call->vm->well_known.application_domain));
}

// ---------------------------------------------------------------------------------------------------------
// ByteArray

// A class linked to binary data of the movie reads that data; any other ByteArray starts empty.
AS3_NATIVE(as3_ByteArray_construct) {
    As3Vm *vm = call->vm;
    As3ByteArray *b = byte_array(call->argv[0]);
    if (!b) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    memset(b, 0, sizeof *b);
    CharacterDef *pending = vm->pending_definition;
    if (pending != nullptr && pending->kind == LUMO_KIND_BINARY_DATA) {
        b->definition = (BinaryDataDef *)pending;
        b->length = -1;
        vm->pending_definition = nullptr;
    }
    return *call->result;
}

AS3_FINALIZER(as3_ByteArray_finalize) {
    As3ByteArray *b = byte_array(object);
    if (!b || !b->data) return;
    lumo_free(vm->player, b->data);
    b->data = nullptr;
}

// UTF-16 after a byte-order mark (FE FF big-endian, FF FE little-endian), else UTF-8; an odd last byte of
// UTF-16 text is left out.
AS3_NATIVE(as3_ByteArray_toString) {
    As3Vm *vm = call->vm;
    As3ByteArray *b = byte_array(call->argv[0]);
    if (!b) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    const uint8_t *bytes = b->data;
    int64_t n = b->length < 0 ? 0 : b->length;
    if (b->definition) {
        bytes = b->definition->data;
        n = (int64_t)b->definition->length;
    }
    if (bytes == nullptr) n = 0;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n == 0) return answer(call, vm->empty_string);
    if (n >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)))
        return answer(call, utf16_text(vm, bytes + 2, (int32_t)((n - 2) / 2), bytes[0] == 0xFE));
    return answer(call, lumo_new_string_utf8(vm, (const char *)bytes, (int32_t)n));
}

// ---------------------------------------------------------------------------------------------------------
// LumoFunctions.translate

// Without a translation the argument itself is answered.
AS3_NATIVE(as3_LumoFunctions_translate) {
    As3Vm *vm = call->vm;
    As3Value text = 0;
    if (as3vm_parse_args(call, "s", &text)) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    int32_t length = 0;
    const lumo_char16 *units = as3vm_string_units(text, &length);
    const lumo_char16 *translated = nullptr;
    int32_t translated_length = 0;
    if (!lumo_translate_runtime(vm->player, units, length, &translated, &translated_length)) return answer(call, text);
    As3Value result = lumo_new_string_utf16(vm, translated, translated_length);
    lumo_free_runtime_translation(vm->player, translated, translated_length);
    return answer(call, result);
}
