// UTF-8 and UTF-16 conversion and comparison, numbers in UTF-16 text, zero-terminated UTF-16 strings.
#include "lumo_strings.h"

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include <charconv>

// ---------------------------------------------------------------------------------------------------------
// Input cursors: `end` is null for a zero-terminated input, whose terminator then ends it.

static inline bool at_end8(const uint8_t *p, const uint8_t *end) { return end ? p >= end : *p == 0; }
static inline bool at_end16(const lumo_char16 *p, const lumo_char16 *end) { return end ? p >= end : *p == 0; }

static inline bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
static inline bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
static inline uint32_t surrogate_pair_code(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

static const uint8_t k_empty8[1] = {0};
static const lumo_char16 k_empty16[1] = {0};

// Decodes the sequence at *pp and moves past it. An invalid sequence gives -1 and moves past its lead byte
// and the continuation bytes after it. Continuation bytes are tested one at a time, so a zero-terminated
// input is never read beyond its terminator.
static int32_t utf8_decode(const uint8_t **pp, const uint8_t *end) {
    const uint8_t *p = *pp;
    uint32_t lead = *p++;
    if (lead < 0x80) {
        *pp = p;
        return (int32_t)lead;
    }
    int32_t need = 0;
    uint32_t value = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        need = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3, value = lead & 0x07, minimum = 0x10000;
    }
    int32_t got = 0;
    while (got < need && !at_end8(p, end) && (*p & 0xC0) == 0x80) {
        value = (value << 6) | (*p & 0x3Fu);
        p++, got++;
    }
    if (need > 0 && got == need && value >= minimum && value <= 0x10FFFF) {
        *pp = p;
        return (int32_t)value;
    }
    while (!at_end8(p, end) && (*p & 0xC0) == 0x80) p++;
    *pp = p;
    return -1;
}

// Encodes a code point (a lone surrogate as its three-byte form); returns the byte count.
static int32_t utf8_encode(uint32_t cp, uint8_t *b) {
    if (cp < 0x80) {
        b[0] = (uint8_t)cp;
        return 1;
    }
    if (cp < 0x800) {
        b[0] = (uint8_t)(0xC0 | (cp >> 6));
        b[1] = (uint8_t)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        b[0] = (uint8_t)(0xE0 | (cp >> 12));
        b[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
        b[2] = (uint8_t)(0x80 | (cp & 0x3F));
        return 3;
    }
    b[0] = (uint8_t)(0xF0 | (cp >> 18));
    b[1] = (uint8_t)(0x80 | ((cp >> 12) & 0x3F));
    b[2] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
    b[3] = (uint8_t)(0x80 | (cp & 0x3F));
    return 4;
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

int32_t lumo_utf8_to_utf16(lumo_char16 *out, int32_t capacity, const char *text, int32_t length,
                           int32_t replacement, int32_t allow_truncation) {
    const bool terminated = length < 0;
    const uint8_t *p = text ? (const uint8_t *)text : k_empty8;
    const uint8_t *end = terminated ? nullptr : (text ? p + length : p);
    if (capacity < 0) capacity = 0;
    // A zero-terminated input keeps room for its terminator, so that a truncated result is still terminated.
    const int32_t reserve = terminated ? 1 : 0;
    const bool can_replace = replacement >= 0 && replacement <= 0x10FFFF;
    int32_t written = 0;
    while (!at_end8(p, end)) {
        int32_t cp = utf8_decode(&p, end);
        if (cp < 0) {
            if (!can_replace) return LUMO_UTF_INVALID;
            cp = replacement;
        }
        int32_t units = cp >= 0x10000 ? 2 : 1;
        if (out) {
            if (units + reserve > capacity - written) {
                if (!allow_truncation) return LUMO_UTF_TOO_SMALL;
                if (written < capacity) out[written] = 0;
                return written;
            }
            if (units == 2) {
                uint32_t v = (uint32_t)cp - 0x10000;
                out[written] = (lumo_char16)(0xD800 + (v >> 10));
                out[written + 1] = (lumo_char16)(0xDC00 + (v & 0x3FF));
            } else {
                out[written] = (lumo_char16)cp;
            }
        }
        written += units;
    }
    if (out) {
        if (written < capacity)
            out[written] = 0;
        else if (terminated)  // only reached with no capacity at all
            return allow_truncation ? 0 : LUMO_UTF_TOO_SMALL;
    }
    return written;
}

int32_t lumo_utf16_to_utf8(char *out, int32_t capacity, const lumo_char16 *text, int32_t length,
                           int32_t allow_truncation) {
    const bool terminated = length < 0;
    const lumo_char16 *p = text ? text : k_empty16;
    const lumo_char16 *end = terminated ? nullptr : (text ? p + length : p);
    if (capacity < 0) capacity = 0;
    const int32_t reserve = terminated ? 1 : 0;
    int32_t written = 0;
    while (!at_end16(p, end)) {
        uint32_t cp = *p++;
        if (is_high_surrogate(cp)) {
            if (at_end16(p, end) || !is_low_surrogate(*p)) return LUMO_UTF_INVALID;
            cp = surrogate_pair_code(cp, *p++);
        } else if (is_low_surrogate(cp)) {
            return LUMO_UTF_INVALID;
        }
        uint8_t bytes[4];
        int32_t n = utf8_encode(cp, bytes);
        if (out) {
            if (n + reserve > capacity - written) {
                if (!allow_truncation) return LUMO_UTF_TOO_SMALL;
                if (written < capacity) {
                    out[written] = 0;
                    return written + reserve;
                }
                return written;
            }
            memcpy(out + written, bytes, (size_t)n);
        }
        written += n;
    }
    if (out) {
        if (written < capacity)
            out[written] = 0;
        else if (terminated)  // only reached with no capacity at all
            return allow_truncation ? 0 : LUMO_UTF_TOO_SMALL;
    }
    return written + reserve;
}

int32_t lumo_utf8_equals_utf16(const char *utf8, int32_t length8, const lumo_char16 *utf16, int32_t length16) {
    const uint8_t *p8 = utf8 ? (const uint8_t *)utf8 : k_empty8;
    const uint8_t *end8 = length8 < 0 ? nullptr : (utf8 ? p8 + length8 : p8);
    const lumo_char16 *p16 = utf16 ? utf16 : k_empty16;
    const lumo_char16 *end16 = length16 < 0 ? nullptr : (utf16 ? p16 + length16 : p16);
    while (!at_end16(p16, end16)) {
        uint32_t cp = *p16++;
        if (is_high_surrogate(cp) && !at_end16(p16, end16) && is_low_surrogate(*p16))
            cp = surrogate_pair_code(cp, *p16++);
        uint8_t bytes[4];
        int32_t n = utf8_encode(cp, bytes);
        for (int32_t i = 0; i < n; i++) {
            if (at_end8(p8, end8) || *p8 != bytes[i]) return -1;
            p8++;
        }
    }
    return at_end8(p8, end8) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// Numbers

int32_t lumo_is_es_whitespace(lumo_char16 unit) {
    switch (unit) {
    case 9: case 10: case 11: case 12: case 13: case 32: case 160:
    case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return 1;
    default:
        return unit >= 0x2000 && unit <= 0x200A;
    }
}

const lumo_char16 *lumo_skip_es_whitespace(const lumo_char16 *start, const lumo_char16 *end) {
    while (start < end && lumo_is_es_whitespace(*start)) start++;
    return start;
}

int32_t lumo_is_digit16(lumo_char16 unit) { return unit >= '0' && unit <= '9'; }

// The value of a digit in bases up to 36 (either case), 99 for any other unit.
static int32_t digit36(lumo_char16 u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
    if (u >= 'a' && u <= 'z') return u - 'a' + 10;
    return 99;
}

static int32_t hex_digit(lumo_char16 u) {
    int32_t d = digit36(u);
    return d < 16 ? d : -1;
}

// Without trailing text allowed only white space may follow; returns the end position, or null on failure.
static const lumo_char16 *finish_number(const lumo_char16 *p, const lumo_char16 *end, int32_t allow_trailing) {
    if (allow_trailing) return p;
    p = lumo_skip_es_whitespace(p, end);
    return p == end ? p : nullptr;
}

int32_t lumo_parse_hex_number(const lumo_char16 *text, int32_t length, const lumo_char16 **out_end,
                              double *out_value, int32_t allow_trailing) {
    if (out_end) *out_end = text;
    if (!text || length <= 0) return 0;
    const lumo_char16 *end = text + length;
    const lumo_char16 *p = lumo_skip_es_whitespace(text, end);
    if (end - p < 2 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return 0;
    p += 2;
    const lumo_char16 *digits = p;
    double value = 0;
    for (int32_t d; p < end && (d = hex_digit(*p)) >= 0; p++) value = value * 16 + d;
    if (p == digits) return 0;
    p = finish_number(p, end, allow_trailing);
    if (!p) return 0;
    if (out_end) *out_end = p;
    if (out_value) *out_value = value;
    return 1;
}

// The significant digits of a decimal number and its scale: value = digits x 10^exponent. Past the kept
// digits only whether any further digit is non-zero matters for rounding (a halfway point between two
// doubles has at most 767 significant digits), so such digits leave one sticky digit instead.
enum { DECIMAL_KEPT_DIGITS = 800, DECIMAL_EXPONENT_CAP = 1000000000 };
typedef struct DecimalDigits {
    char digits[DECIMAL_KEPT_DIGITS + 1];
    int32_t count;
    int32_t sticky;
    int64_t exponent;
    uint64_t mantissa;  // the digits as an integer while there are at most 19 of them
} DecimalDigits;

static void decimal_add_digit(DecimalDigits *d, lumo_char16 unit, int32_t fraction) {
    if (d->count == 0 && unit == '0') {
        if (fraction) d->exponent--;  // a leading zero only scales
    } else if (d->count < DECIMAL_KEPT_DIGITS) {
        if (d->count < 19) d->mantissa = d->mantissa * 10 + (uint64_t)(unit - '0');
        d->digits[d->count++] = (char)unit;
        if (fraction) d->exponent--;
    } else {
        if (unit != '0') d->sticky = 1;
        if (!fraction) d->exponent++;
    }
}

// The double nearest to digits x 10^exponent (ties to even), through the standard library's correctly
// rounded conversion.
static double decimal_value(DecimalDigits *d, int64_t exponent) {
    if (d->count == 0) return 0;
    // At most 15 digits are exact in a double, and so are the powers of ten up to 10^22: one product or
    // quotient of the two is then rounded once, correctly.
    static const double k_exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d->count <= 15 && exponent >= -22 && exponent <= 22)
        return exponent >= 0 ? (double)d->mantissa * k_exact_powers[exponent]
                             : (double)d->mantissa / k_exact_powers[-exponent];
    if (d->sticky) {
        d->digits[d->count++] = '1';
        exponent--;
    }
    // The value lies in [10^(magnitude - 1), 10^magnitude): far outside the double range no digits matter.
    int64_t magnitude = exponent + d->count;
    if (magnitude > 310) return HUGE_VAL;
    if (magnitude < -330) return 0;
    char text[DECIMAL_KEPT_DIGITS + 16];
    memcpy(text, d->digits, (size_t)d->count);
    int32_t n = d->count;
    text[n++] = 'e';
    char *text_end = std::to_chars(text + n, text + sizeof text, exponent).ptr;
    double value = 0;
    std::from_chars_result result = std::from_chars(text, text_end, value);
    // Out of range leaves the value alone: past the largest double it is infinity, below the least zero.
    if (result.ec == std::errc::result_out_of_range) value = magnitude > 0 ? HUGE_VAL : 0;
    return value;
}

int32_t lumo_parse_decimal_number(const lumo_char16 *text, int32_t length, const lumo_char16 **out_end,
                                  double *out_value, int32_t allow_trailing) {
    if (out_end) *out_end = text;
    if (!text || length <= 0) return 0;
    const lumo_char16 *end = text + length;
    const lumo_char16 *p = lumo_skip_es_whitespace(text, end);
    if (p == end) return 0;
    double sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = -1;
        if (++p == end) return 0;
    }
    if (!lumo_is_digit16(*p) && *p != '.') return 0;
    DecimalDigits digits;
    digits.count = 0;
    digits.sticky = 0;
    digits.exponent = 0;
    digits.mantissa = 0;
    for (; p < end && lumo_is_digit16(*p); p++) decimal_add_digit(&digits, *p, 0);
    if (p < end && *p == '.')
        for (p++; p < end && lumo_is_digit16(*p); p++) decimal_add_digit(&digits, *p, 1);
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        p++;
        int32_t exponent_sign = 1;
        if (p < end && (*p == '+' || *p == '-')) {
            if (*p == '-') exponent_sign = -1;
            p++;
        }
        if (p == end || !lumo_is_digit16(*p)) return 0;
        // Beyond the cap every exponent gives infinity or zero, whatever the digits' own scale (which a text
        // of at most 2^31 units keeps far below it).
        for (; p < end && lumo_is_digit16(*p); p++)
            if (exponent < DECIMAL_EXPONENT_CAP) exponent = exponent * 10 + (*p - '0');
        exponent *= exponent_sign;
    }
    p = finish_number(p, end, allow_trailing);
    if (!p) return 0;
    if (out_end) *out_end = p;
    if (out_value) *out_value = sign * decimal_value(&digits, digits.exponent + exponent);
    return 1;
}

int32_t lumo_wcstol(const lumo_char16 *text, const lumo_char16 **out_end, int32_t base) {
    if (out_end) *out_end = text;
    if (!text) return 0;
    if (base < 2) base = 2;
    if (base > 36) base = 36;
    const lumo_char16 *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const uint32_t limit = negative ? 2147483648u : 2147483647u;
    const lumo_char16 *digits = p;
    uint32_t value = 0;
    bool saturated = false;
    for (int32_t d; (d = digit36(*p)) < base; p++) {
        if (saturated) continue;
        if (value > (limit - (uint32_t)d) / (uint32_t)base) {
            value = limit;
            saturated = true;
        } else {
            value = value * (uint32_t)base + (uint32_t)d;
        }
    }
    if (p == digits) return 0;
    if (out_end) *out_end = p;
    if (!negative) return (int32_t)value;
    return value == 2147483648u ? INT32_MIN : -(int32_t)value;
}

// ---------------------------------------------------------------------------------------------------------
// Zero-terminated UTF-16 strings

size_t lumo_wcslen(const lumo_char16 *text) {
    const lumo_char16 *p = text;
    while (*p) p++;
    return (size_t)(p - text);
}

lumo_char16 *lumo_wcscpy(lumo_char16 *destination, const lumo_char16 *source) {
    while ((*destination = *source++) != 0) destination++;
    return destination;
}

int32_t lumo_wcscmp(const lumo_char16 *a, const lumo_char16 *b) {
    while (*a && *a == *b) a++, b++;
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

const lumo_char16 *lumo_wcschr(const lumo_char16 *text, lumo_char16 unit) {
    if (unit == 0) return nullptr;
    for (; *text; text++)
        if (*text == unit) return text;
    return nullptr;
}

const lumo_char16 *lumo_wcsrchr(const lumo_char16 *text, lumo_char16 unit) {
    const lumo_char16 *found = nullptr;
    if (unit == 0) return nullptr;
    for (; *text; text++)
        if (*text == unit) found = text;
    return found;
}

static const lumo_char16 k_null_text[] = {'(', 'n', 'u', 'l', 'l', ')', 0};

// Appends a string (counted, or zero-terminated for a negative length) up to the limit.
static int32_t put_string(lumo_char16 *out, int32_t limit, int32_t n, const lumo_char16 *s, int32_t length) {
    if (!s) s = k_null_text, length = -1;
    if (length < 0) {
        while (n < limit && *s) out[n++] = *s++;
    } else {
        for (int32_t i = 0; i < length && n < limit; i++) out[n++] = s[i];
    }
    return n;
}

int32_t lumo_swprintf(lumo_char16 *out, int32_t capacity, const lumo_char16 *format, ...) {
    if (!out || capacity <= 0) return 0;
    const int32_t limit = capacity - 1;
    const lumo_char16 *f = format ? format : k_empty16;
    int32_t n = 0;
    va_list args;
    va_start(args, format);
    while (*f && n < limit) {
        lumo_char16 c = *f++;
        if (c != '%') {
            out[n++] = c;
            continue;
        }
        c = *f;
        if (c == 0) break;
        f++;
        if (c == 's') {
            n = put_string(out, limit, n, va_arg(args, const lumo_char16 *), -1);
        } else if (c == 'S') {
            int32_t length = va_arg(args, int32_t);
            n = put_string(out, limit, n, va_arg(args, const lumo_char16 *), length);
        } else if (c == 'd') {
            int32_t v = va_arg(args, int32_t);
            uint32_t magnitude = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
            lumo_char16 digits[11];
            int32_t count = 0;
            do {
                digits[count++] = (lumo_char16)('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude);
            if (v < 0 && n < limit) out[n++] = '-';
            while (count > 0 && n < limit) out[n++] = digits[--count];
        } else {
            out[n++] = c;  // "%%" and a percent sign before any other unit
        }
    }
    va_end(args);
    out[n] = 0;
    return n;
}
