// flash.external.ExternalInterface: a script's calls to the host's external-function callback, and the
// functions a script registers for the host's call-in (LumoPlayerCallFunctionRS).
#include "as3vm_access.h"
#include "as3vm_error.h"
#include "as3vm_host.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_as3vm_registry.h"

// addCallback(name, function): the function goes under the name's public property of the VM's callback
// object, replacing an earlier registration of the name.
AS3_NATIVE(as3_ExternalInterface_addCallback) {
    As3Vm *vm = call->vm;
    As3Value name = 0, function = 0;
    if (as3vm_parse_args(call, "sc", &name, &function) != AS3_PARSE_OK) return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    As3Value *slot = vm->root_top;
    as3vm_root_push(vm, function);
    As3Value interned = as3vm_intern_value_string(vm, name);
    if (interned != AS3_NONE) {
        As3InternedString *s = (As3InternedString *)as3_to_object(interned);
        as3vm_set_property(vm, vm->callback_object, (As3Value)(uintptr_t)s + 3, slot[0], 0);
    }
    vm->root_top = slot;
    if (vm->pending_exception) return AS3_NONE;
    *call->result = AS3_UNDEFINED;
    return AS3_UNDEFINED;
}

// Bytes of UTF-8 that units of UTF-16 need at most, with the terminator.
static inline size_t utf8_room(int32_t units) { return (size_t)units * 3 + 1; }

// UTF-16 as terminated UTF-8; an unpaired surrogate becomes U+FFFD. Returns the bytes (terminator not
// counted); out has utf8_room(length) bytes.
static int32_t to_utf8(char *out, const lumo_char16 *units, int32_t length) {
    int32_t written = 0, start = 0;
    for (int32_t i = 0; i <= length; i++) {
        int32_t bad = 0;
        if (i < length) {
            lumo_char16 u = units[i];
            int32_t high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
            if (high && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
                i++;
                continue;
            }
            bad = high || low;
            if (!bad) continue;
        }
        // The valid run before i, then the replacement for an unpaired surrogate.
        int32_t n = lumo_utf16_to_utf8(out + written, (int32_t)utf8_room(i - start), units + start, i - start, 0);
        if (n > 0) written += n;
        if (bad) {
            memcpy(out + written, "\xEF\xBF\xBD", 3);
            written += 3;
        }
        start = i + 1;
    }
    out[written] = 0;
    return written;
}

// call(name, ...arguments): the host's answer, stored through the callback-result path; null when it
// stored none.
AS3_NATIVE(as3_ExternalInterface_call) {
    As3Vm *vm = call->vm;
    Lumo *player = vm->player;
    const LumoHostCallbacks *hosts = &lumo_host_callbacks;
    if (!hosts->external_utf8 && !hosts->external_utf16) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    if (call->argc < 1 || !as3_is_object(call->argv[1]) || as3_kind_of(call->argv[1]) != AS3_KIND_STRING)
        return as3vm_throw_error(vm, AS3_TYPE_ERROR);
    int32_t utf8 = hosts->external_utf8 != nullptr;
    uint32_t count = call->argc - 1;
    const As3Value *argv = call->argv + 2;

    // One block holds the argument records and every converted text.
    size_t bytes = sizeof(LumoDataValue) * count;
    for (uint32_t i = 0; i <= count; i++) {
        As3Value v = i == 0 ? call->argv[1] : argv[i - 1];
        int32_t length = 0;
        as3vm_string_units(v, &length);
        if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_STRING) continue;
        bytes += utf8 ? utf8_room(length) : ((size_t)length + 1) * 2;
        bytes = (bytes + 7) & ~(size_t)7;
    }
    uint8_t *block = (uint8_t *)lumo_alloc(player, nullptr, bytes ? bytes : 8, LUMO_MEM_AS3_TEMPNAME, LUMO_HERE);
    LumoDataValue *records = (LumoDataValue *)block;
    uint8_t *texts = block + sizeof(LumoDataValue) * count;
    const void *name_text = nullptr;
    uint32_t name_length = 0;
    for (uint32_t i = 0; i <= count; i++) {
        As3Value v = i == 0 ? call->argv[1] : argv[i - 1];
        LumoDataValue *r = i ? &records[i - 1] : nullptr;
        if (r) {
            memset(r, 0, sizeof *r);
            r->raw = v;
        }
        int32_t length = 0;
        const lumo_char16 *units = as3vm_string_units(v, &length);
        if (!as3_is_object(v) || as3_kind_of(v) != AS3_KIND_STRING) {
            if (!as3vm_value_to_host_data_value(r, v)) {
                lumo_free(player, block);
                return as3vm_throw_error(vm, AS3_TYPE_ERROR);
            }
            continue;
        }
        uint32_t text_length;
        if (utf8) {
            text_length = (uint32_t)to_utf8((char *)texts, units, length);
        } else {
            if (length) memcpy(texts, units, (size_t)length * 2);
            ((lumo_char16 *)texts)[length] = 0;
            text_length = (uint32_t)length;
        }
        if (r) {
            r->type = utf8 ? LUMO_TYPE_STRING_UTF8 : LUMO_TYPE_STRING;
            r->payload.pointer = texts;
            r->length = text_length;
        } else {
            name_text = texts;
            name_length = text_length;
        }
        texts += utf8 ? utf8_room(length) : ((size_t)length + 1) * 2;
        texts = (uint8_t *)(((uintptr_t)texts + 7) & ~(uintptr_t)7);
    }

    vm->external_result = AS3_NULL;
    lumo_enter_callback(player);
    int32_t handled;
    if (utf8) {
        LumoExternalCallUTF8 record = {{(const char *)name_text, name_length}, count, records};
        handled = hosts->external_utf8(hosts->external_utf8_user, player, &record);
    } else {
        LumoExternalCallUTF16 record = {{(const uint16_t *)name_text, name_length}, count, records};
        handled = hosts->external_utf16(hosts->external_utf16_user, player, &record);
    }
    lumo_leave_callback(player);
    lumo_free(player, block);
    *call->result = vm->external_result;
    if (!handled) return as3vm_throw_error(vm, AS3_ILLEGAL_OPERATION_ERROR);
    return *call->result;
}
