// UTF-8 and UTF-16 conversion and comparison, numbers in UTF-16 text, and zero-terminated UTF-16 strings.
// None of these allocate. A negative length means a zero-terminated input; no routine reads past the
// input (its length or its terminator) nor writes past the capacity it is given.
#ifndef LUMO_STRINGS_H
#define LUMO_STRINGS_H

#include "lumo_base.h"

// Results of the conversions besides a count.
#define LUMO_UTF_TOO_SMALL (-1)
#define LUMO_UTF_INVALID (-2)

// UTF-8 into UTF-16. `out` null only counts. Returns the units written (terminator not counted),
// -1 when the output is too small and truncation is not allowed, -2 when an invalid sequence meets a
// replacement of -1 (any replacement outside 0-0x10FFFF counts as -1; above 0xFFFF it is written as a pair).
// A zero-terminated input always gets a terminator, also when truncated; a counted one only when room is left.
int32_t lumo_utf8_to_utf16(lumo_char16 *out, int32_t capacity, const char *text, int32_t length,
                           int32_t replacement, int32_t allow_truncation);
// UTF-16 into UTF-8. Returns the bytes written, the terminator counted for a zero-terminated input
// (which is always terminated, also when truncated); -1 too small without truncation; -2 unpaired surrogate.
int32_t lumo_utf16_to_utf8(char *out, int32_t capacity, const lumo_char16 *text, int32_t length,
                           int32_t allow_truncation);
// 0 when both spell the same characters, 1 when the UTF-16 text is a proper prefix of the UTF-8 text,
// -1 otherwise.
int32_t lumo_utf8_equals_utf16(const char *utf8, int32_t length8, const lumo_char16 *utf16, int32_t length16);

// ECMAScript white space and line terminators.
const lumo_char16 *lumo_skip_es_whitespace(const lumo_char16 *start, const lumo_char16 *end);
int32_t lumo_is_es_whitespace(lumo_char16 unit);
// "0x" hexadecimal and sign/digits/fraction/exponent decimal forms over `length` units. Return 1 with the
// value (and the end position) or 0, setting the end position to `text` on failure.
int32_t lumo_parse_hex_number(const lumo_char16 *text, int32_t length, const lumo_char16 **out_end,
                              double *out_value, int32_t allow_trailing);
int32_t lumo_parse_decimal_number(const lumo_char16 *text, int32_t length, const lumo_char16 **out_end,
                                  double *out_value, int32_t allow_trailing);
// Signed 32-bit integer of a zero-terminated text in base 2-36 (clamped), saturating; no white space or
// prefix. The end position follows the last digit, or is `text` when there is no digit.
int32_t lumo_wcstol(const lumo_char16 *text, const lumo_char16 **out_end, int32_t base);
int32_t lumo_is_digit16(lumo_char16 unit);

size_t lumo_wcslen(const lumo_char16 *text);
// Copies with the terminator; returns the position of the destination's terminator.
lumo_char16 *lumo_wcscpy(lumo_char16 *destination, const lumo_char16 *source);
// -1, 0 or 1 by the first differing unit (unsigned); a shorter string is less.
int32_t lumo_wcscmp(const lumo_char16 *a, const lumo_char16 *b);
// First or last position of the unit, null when absent or when the unit is 0.
const lumo_char16 *lumo_wcschr(const lumo_char16 *text, lumo_char16 unit);
const lumo_char16 *lumo_wcsrchr(const lumo_char16 *text, lumo_char16 unit);
// UTF-16 format with %s (zero-terminated UTF-16), %S (int32_t length, negative for zero-terminated, then a
// UTF-16 pointer), %d (int32_t) and %%; null strings print "(null)"; '%' before any other unit is dropped.
// Writes at most capacity - 1 units and a terminator (capacity > 0); returns the units written.
int32_t lumo_swprintf(lumo_char16 *out, int32_t capacity, const lumo_char16 *format, ...);

#endif
