// Reporting: formats a message with the library's own directives into a bounded text on the stack,
// prefixes it by severity and hands it to the host's warning callback. Nothing here allocates or fails.
#include "lumo_report.h"

#include <stdio.h>

#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"

enum { REPORT_BUFFER = LUMO_REPORT_TEXT_LIMIT + 1, DEFAULT_STRING_WIDTH = 200 };

// A bounded output text: at most limit characters, terminated by the owner.
typedef struct TextOut {
    char *text;
    int32_t limit;
    int32_t length;
} TextOut;

static inline int32_t out_full(const TextOut *out) { return out->length >= out->limit; }

static inline void out_char(TextOut *out, char c) {
    if (out->length < out->limit) out->text[out->length++] = c;
}

// The length of text[0..n) without an unfinished UTF-8 sequence at its end.
static int32_t without_unfinished_sequence(const char *text, int32_t n) {
    int32_t lead = n;
    while (lead > 0 && n - lead < 3 && ((unsigned char)text[lead - 1] & 0xC0) == 0x80) lead--;
    if (lead == 0) return n;
    unsigned char first = (unsigned char)text[lead - 1];
    if ((first & 0xC0) != 0xC0) return n;  // ASCII, or a stray continuation: nothing unfinished
    int32_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return n - (lead - 1) < need ? lead - 1 : n;
}

// A byte text cut at the width or at the text's limit loses the UTF-8 sequence that would not fit
// whole, so that the report stays valid UTF-8.
static void out_bytes(TextOut *out, const char *text, int32_t count) {
    int32_t bound = LUMO_MIN(count, out->limit - out->length);
    int32_t n = 0;
    while (n < bound && text[n] != 0) n++;
    if (n == bound) n = without_unfinished_sequence(text, n);
    memcpy(out->text + out->length, text, (size_t)n);
    out->length += n;
}

// UTF-16 units as printable ASCII: 32..127 as themselves, anything else as "?"; stops at a zero unit.
static void out_units(TextOut *out, const lumo_char16 *units, int32_t count) {
    for (int32_t i = 0; i < count && !out_full(out); i++) {
        lumo_char16 unit = units[i];
        if (unit == 0) break;
        out_char(out, unit >= 32 && unit <= 127 ? (char)unit : '?');
    }
}

static void out_int(TextOut *out, int32_t value) {
    char digits[12];
    int32_t count = 0;
    int64_t v = value;
    if (v < 0) {
        out_char(out, '-');
        v = -v;
    }
    do {
        digits[count++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (count > 0 && !out_full(out)) out_char(out, digits[--count]);
}

// A directive that needs the virtual machine: its text through the hook, else the fallback.
static void out_vm_text(TextOut *out, char directive, uintptr_t argument, int32_t width, const char *fallback) {
    const lumo_char16 *units = nullptr;
    int32_t length = 0;
    int32_t needs_value = directive == 'A' || directive == 'I';
    if ((needs_value && argument == 0) || lumo_report_text_hook == nullptr ||
        !lumo_report_text_hook(directive, argument, &units, &length) || units == nullptr) {
        out_bytes(out, fallback, (int32_t)strlen(fallback));
        return;
    }
    // Script strings print their whole length; names print as a UTF-16 string of the given width.
    if (directive != 'A' && directive != 'v') length = LUMO_MIN(length, width);
    out_units(out, units, length);
}

static int32_t is_directive_letter(char c) {
    return c == 's' || c == 'S' || c == 'd' || c == 'A' || c == 'v' || c == 'I' || c == 'n' || c == 'q';
}

static void format_into(TextOut *out, const char *format, va_list *args) {
    const char *f = format;
    while (*f != 0 && !out_full(out)) {
        char c = *f++;
        if (c != '%') {
            out_char(out, c);
            continue;
        }
        int32_t width = -1;
        int32_t skip_zero = 0;
        for (int32_t modifiers = 0; modifiers < 2 && (*f == '*' || *f == '0'); modifiers++, f++) {
            if (*f == '*') width = va_arg(*args, int32_t);
            else skip_zero = 1;
        }
        while (*f != 0 && !is_directive_letter(*f)) f++;
        if (*f == 0) return;  // a format that ends inside a directive ends the text
        char directive = *f++;
        if (width < -1) width = 0;
        int32_t string_width = width >= 0 ? width : DEFAULT_STRING_WIDTH;

        if (directive == 'd') {
            int32_t value = va_arg(*args, int32_t);
            if (!(skip_zero && value == 0)) out_int(out, value);
            continue;
        }
        uintptr_t word = (uintptr_t)va_arg(*args, void *);
        if (skip_zero && word == 0) continue;
        switch (directive) {
        case 's':
            if (word != 0) out_bytes(out, (const char *)word, string_width);
            break;
        case 'S':
            if (word != 0) out_units(out, (const lumo_char16 *)word, string_width);
            break;
        case 'A':
        case 'v':
            out_vm_text(out, directive, word, string_width, "[???]");
            break;
        case 'I':
            out_vm_text(out, directive, word, string_width, "[Unkown]");
            break;
        default:  // 'n' and 'q'
            out_vm_text(out, directive, word, string_width, "[unknown]");
            break;
        }
    }
}

int32_t lumo_format_v(char *out, int32_t capacity, const char *format, va_list args) {
    if (capacity <= 0) return 0;
    TextOut text = {out, capacity - 1, 0};
    va_list copy;
    va_copy(copy, args);
    format_into(&text, format, &copy);
    va_end(copy);
    out[text.length] = 0;
    return text.length;
}

// ---- printf-style formats of the rendering back end ----

static int32_t is_printf_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// Expands the plain printf conversions (d i u o x X c s p f F e E g G a A and %%) one at a time into the
// bounded text. %n writes nothing; any other conversion ends the text, since its argument is unknown.
static void format_printf_into(TextOut *out, const char *format, va_list *args) {
    const char *f = format;
    while (*f != 0 && !out_full(out)) {
        char c = *f++;
        if (c != '%') {
            out_char(out, c);
            continue;
        }
        if (*f == '%') {
            out_char(out, '%');
            f++;
            continue;
        }
        // Rebuild the conversion without the '*' fields, which are read here as arguments.
        char printf_conv[40];
        int32_t n = 0;
        printf_conv[n++] = '%';
        while (is_printf_flag(*f) && n < 8) printf_conv[n++] = *f++;
        while (is_printf_flag(*f)) f++;
        int32_t width = -1, precision = -1;
        if (*f == '*') {
            width = va_arg(*args, int);
            f++;
        } else {
            while (*f >= '0' && *f <= '9') {
                width = width < 0 ? 0 : width;
                if (width < 100000) width = width * 10 + (*f - '0');
                f++;
            }
        }
        if (*f == '.') {
            f++;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(*args, int);
                f++;
            } else {
                while (*f >= '0' && *f <= '9') {
                    if (precision < 100000) precision = precision * 10 + (*f - '0');
                    f++;
                }
            }
        }
        // Width and precision beyond the text limit change nothing but the padding work.
        if (width > LUMO_REPORT_TEXT_LIMIT) width = LUMO_REPORT_TEXT_LIMIT;
        if (width < -LUMO_REPORT_TEXT_LIMIT) width = -LUMO_REPORT_TEXT_LIMIT;
        if (precision > LUMO_REPORT_TEXT_LIMIT) precision = LUMO_REPORT_TEXT_LIMIT;
        if (width != -1) n += snprintf(printf_conv + n, sizeof printf_conv - (size_t)n, "%d", width);
        if (precision >= 0) n += snprintf(printf_conv + n, sizeof printf_conv - (size_t)n, ".%d", precision);
        int32_t longs = 0, shorts = 0, size_t_like = 0, long_double = 0;
        for (;; f++) {
            if (*f == 'l') longs++;
            else if (*f == 'h') shorts++;
            else if (*f == 'z' || *f == 't' || *f == 'j') size_t_like = 1;
            else if (*f == 'L') long_double = 1;
            else break;
        }
        char conversion = *f;
        if (conversion == 0) return;
        // Wide characters and strings have no place in a byte text.
        if (longs > 0 && (conversion == 'c' || conversion == 's')) return;
        f++;
        // Integers go to snprintf widened to long long; the conversion letter closes the rebuilt form.
        if (strchr("diouxX", conversion) != nullptr) {
            printf_conv[n++] = 'l';
            printf_conv[n++] = 'l';
        }
        printf_conv[n++] = conversion;
        printf_conv[n] = 0;
        char *dest = out->text + out->length;
        size_t room = (size_t)(out->limit - out->length) + 1;
        int written = 0;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            uint64_t bits;
            if (longs >= 2 || size_t_like) bits = va_arg(*args, unsigned long long);
            else if (longs == 1) bits = va_arg(*args, unsigned long);
            else bits = va_arg(*args, unsigned int);
            int is_signed = conversion == 'd' || conversion == 'i';
            if (shorts == 1) bits = is_signed ? (uint64_t)(int64_t)(int16_t)bits : (uint16_t)bits;
            else if (shorts >= 2) bits = is_signed ? (uint64_t)(int64_t)(int8_t)bits : (uint8_t)bits;
            else if (longs == 0 && !size_t_like) bits = is_signed ? (uint64_t)(int64_t)(int32_t)bits : (uint32_t)bits;
            if (is_signed) written = snprintf(dest, room, printf_conv, (long long)bits);
            else written = snprintf(dest, room, printf_conv, (unsigned long long)bits);
            break;
        }
        case 'c':
            written = snprintf(dest, room, printf_conv, va_arg(*args, int));
            break;
        case 's': {
            const char *text = va_arg(*args, const char *);
            written = snprintf(dest, room, printf_conv, text ? text : "(null)");
            break;
        }
        case 'p':
            written = snprintf(dest, room, printf_conv, va_arg(*args, void *));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double value = long_double ? (double)va_arg(*args, long double) : va_arg(*args, double);
            written = snprintf(dest, room, printf_conv, value);
            break;
        }
        case 'n':
            (void)va_arg(*args, void *);
            break;
        default:
            return;
        }
        if (written > 0) out->length += LUMO_MIN(written, out->limit - out->length);
    }
}

// ---- the reporter ----

// Reports made while the warning callback runs on this thread (the host's callback calls the library,
// which reports) are not delivered inside it: the first few wait and are delivered, each once, after it
// returns; the rest are counted and told about in one report at the end. So a callback that answers
// every report with another call that reports cannot recurse without end.
enum { REPORT_QUEUE = 4 };

typedef struct QueuedReport {
    Lumo *player;
    LumoResult code;
    char text[REPORT_BUFFER];
} QueuedReport;

typedef struct ReportDelivery {
    int32_t delivering;
    int32_t queued;   // waiting in queue
    int32_t dropped;  // further ones, only counted
    QueuedReport queue[REPORT_QUEUE];
} ReportDelivery;

static thread_local ReportDelivery t_delivery;

// One call of the host's callback; the player is in a host call meanwhile, so that it is not destroyed
// under the report. Only the report's own player (alive, the export is still at work) is touched.
static void call_warning(Lumo *player, LumoResult code, const char *text, Lumo *counted) {
    LumoWarningCallback callback = lumo_host_callbacks.warning;
    if (callback == nullptr) return;
    if (counted != nullptr) lumo_host_call_enter(counted);
    callback(lumo_host_callbacks.warning_user, player, code, text);
    if (counted != nullptr) lumo_host_call_leave(counted);
}

static thread_local uint32_t t_errors_made;

uint32_t lumo_report_errors_made(void) { return t_errors_made; }

static void deliver(Lumo *player, LumoResult code, const char *format, va_list args, int32_t printf_style) {
    if (code >= 400) t_errors_made++;
    // The global-heap marker is no player the host knows.
    if (!LUMO_IS_REAL_PLAYER(player)) player = nullptr;
    Lumo *counted = player;
    if (code == LUMO_ERROR_LOAD && player != nullptr) {
        // A load failure marks the player; the callback sees no player, which is not usable yet.
        player->pending_error = LUMO_ERROR_LOAD;
        player = nullptr;
    }
    if (lumo_host_callbacks.warning == nullptr) return;
    char buffer[REPORT_BUFFER];
    TextOut text = {buffer, LUMO_REPORT_TEXT_LIMIT, 0};
    const char *prefix = code < 400 ? "Lumo Warning: " : "Lumo Error: ";
    out_bytes(&text, prefix, (int32_t)strlen(prefix));
    va_list copy;
    va_copy(copy, args);
    if (printf_style) format_printf_into(&text, format, &copy);
    else format_into(&text, format, &copy);
    va_end(copy);
    // A conversion of the back end's format may have been cut inside a sequence at the limit.
    text.length = without_unfinished_sequence(buffer, text.length);
    buffer[text.length] = 0;

    ReportDelivery *d = &t_delivery;
    if (d->delivering) {
        if (d->queued < REPORT_QUEUE) {
            QueuedReport *q = &d->queue[d->queued++];
            q->player = player;
            q->code = code;
            memcpy(q->text, buffer, (size_t)text.length + 1);
        } else {
            d->dropped++;
        }
        return;
    }
    d->delivering = 1;
    call_warning(player, code, buffer, counted);
    // Those raised meanwhile, in order; what they raise in turn joins the queue while there is room.
    for (int32_t i = 0; i < d->queued; i++) {
        QueuedReport *q = &d->queue[i];
        call_warning(q->player, q->code, q->text, q->player == player ? counted : nullptr);
    }
    if (d->dropped > 0) {
        int32_t dropped = d->dropped;
        d->queued = REPORT_QUEUE;  // reports raised by this last one are only counted
        TextOut summary = {buffer, LUMO_REPORT_TEXT_LIMIT, 0};
        out_bytes(&summary, "Lumo Error: ", 12);
        out_int(&summary, dropped);
        const char *rest = " further reports made inside the warning callback were not delivered";
        out_bytes(&summary, rest, (int32_t)strlen(rest));
        buffer[summary.length] = 0;
        call_warning(player, LUMO_ERROR_REENTRY, buffer, counted);
    }
    d->queued = 0;
    d->dropped = 0;
    d->delivering = 0;
}

void lumo_report_v(Lumo *player, LumoResult code, const char *format, va_list args) {
    deliver(player, code, format, args, 0);
}

void lumo_report(Lumo *player, LumoResult code, const char *format, ...) {
    va_list args;
    va_start(args, format);
    deliver(player, code, format, args, 0);
    va_end(args);
}

void lumo_report_printf_v(Lumo *player, LumoResult code, const char *format, va_list args) {
    deliver(player, code, format, args, 1);
}

void lumo_report_uncaught_exception(Lumo *player) {
    LumoUncaughtException info;
    memset(&info, 0, sizeof info);
    if (lumo_uncaught_exception_hook == nullptr) return;
    int32_t kind = lumo_uncaught_exception_hook(player, &info);
    if (kind == LUMO_UNCAUGHT_NONE) return;
    if (kind != LUMO_UNCAUGHT_ERROR) {
        lumo_report(player, LUMO_WARNING_UNCAUGHT, "Uncaught exception of unknown type");
    } else if (info.method_name == nullptr) {
        lumo_report(player, LUMO_WARNING_UNCAUGHT, "Uncaught exception %v %s%0I", info.message,
                    info.context_text, info.context_method);
    } else {
        lumo_report(player, LUMO_WARNING_UNCAUGHT, "Uncaught exception %v %s%0I in method %*S", info.message,
                    info.context_text, info.context_method, info.method_name_length, info.method_name);
    }
}
