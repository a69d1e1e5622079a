// The trace global: each argument's text, a space between two, a line feed at the end, each piece handed
// to the host's trace callback on its own.
#include "as3vm_convert.h"
#include "as3vm_globals.h"
#include "as3vm_native.h"
#include "lumo_host.h"

// Turns trace arguments into host output. as3_global_trace converts each argument in turn and
// passes it, with the separators, to as3vm_trace_output, which encodes a piece through trace_utf8
// when the host has a UTF-8 callback and otherwise copies the UTF-16 units. Pieces go out as they
// are made, so text ahead of a failing argument has already been delivered. TRACE_PIECE_LIMIT
// bounds a piece, in bytes for one callback and in units for the other; the rest of a longer piece
// is dropped.
enum { TRACE_PIECE_LIMIT = 16384 };

// UTF-16 into at most limit bytes of UTF-8, cut at a character boundary; an unpaired surrogate becomes
// U+FFFD. Returns the bytes written.
static int32_t trace_utf8(char *out, int32_t limit, const lumo_char16 *units, int32_t length) {
    int32_t written = 0;
    for (int32_t i = 0; i < length; i++) {
        uint32_t cp = units[i];
        // A high surrogate counts as half of a pair only when a low one follows within length:
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i++ skips the
        // second unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char bytes[4];
        int32_t n;
        if (cp < 0x80) {
            bytes[0] = (char)cp;
            n = 1;
        } else if (cp < 0x800) {
            bytes[0] = (char)(0xC0 | (cp >> 6));
            bytes[1] = (char)(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            bytes[0] = (char)(0xE0 | (cp >> 12));
            bytes[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            bytes[0] = (char)(0xF0 | (cp >> 18));
            bytes[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
            bytes[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
            bytes[3] = (char)(0x80 | (cp & 0x3F));
            n = 4;
        }
        // Stops before a character that would not fit whole: at 16382 bytes a three-byte character
        // would need 16385, so the piece ends at 16382.
        if (written + n > limit) break;
        memcpy(out + written, bytes, (size_t)n);
        written += n;
    }
    return written;
}

void as3vm_trace_output(As3Vm *vm, const lumo_char16 *units, int32_t length) {
    if (length < 0) length = 0;
    if (lumo_host_callbacks.trace_utf8) {
        char buffer[TRACE_PIECE_LIMIT + 1];
        int32_t n = trace_utf8(buffer, TRACE_PIECE_LIMIT, units, length);
        buffer[n] = 0;
        lumo_host_callbacks.trace_utf8(lumo_host_callbacks.trace_utf8_user, vm->player, buffer, n);
    } else if (lumo_host_callbacks.trace_utf16) {
        lumo_char16 buffer[TRACE_PIECE_LIMIT + 1];
        int32_t n = length < TRACE_PIECE_LIMIT ? length : TRACE_PIECE_LIMIT;
        if (n) memcpy(buffer, units, (size_t)n * sizeof(lumo_char16));
        buffer[n] = 0;
        lumo_host_callbacks.trace_utf16(lumo_host_callbacks.trace_utf16_user, vm->player, buffer, n);
    }
}

As3Value as3_global_trace(As3NativeCall *call) {
    static const lumo_char16 k_space[] = {' '};
    static const lumo_char16 k_line_feed[] = {'\n'};
    static const lumo_char16 k_internal_error[] = {'<', '<', 'i', 'n', 't', 'e', 'r', 'n', 'a', 'l',
                                                   'e', 'r', 'r', 'o', 'r', '>', '>'};
    As3Vm *vm = call->vm;
    for (uint32_t i = 1; i <= call->argc; i++) {
        if (i > 1) as3vm_trace_output(vm, k_space, 1);
        lumo_char16 buffer[AS3_VALUE_TEXT_BUFFER];
        int32_t length = 0;
        As3Value holder = 0;
        As3Value *slot = vm->root_top;
        as3vm_root_push(vm, 0);
        const lumo_char16 *text = as3vm_value_to_text(vm, call->argv[i], buffer, &length, &holder);
        // holder goes into the root slot reserved before the conversion, so that what it refers to
        // stays alive while text is handed to the host.
        slot[0] = holder;
        if (!text) {
            // A value that cannot become text prints a marker; trace itself never fails.
            vm->pending_exception = 0;
            text = k_internal_error;
            length = (int32_t)LUMO_ARRAY_COUNT(k_internal_error);
        }
        as3vm_trace_output(vm, text, length);
        // Drops the slot and anything left above it, so the root stack is level again for the next
        // argument.
        vm->root_top = slot;
    }
    as3vm_trace_output(vm, k_line_feed, 1);
    return *call->result = AS3_UNDEFINED;
}
