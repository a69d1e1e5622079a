// Double to decimal digits: David M. Gay's correctly rounded binary-to-decimal conversion, reentrant.
// All working state, the big integers included, lives in a block on the converting thread's stack; no
// heap memory and no global state is used, so any player may convert at any time.
#ifndef AS3VM_DTOA_H
#define AS3VM_DTOA_H

#include "lumo_base.h"

enum {
    LUMO_DTOA_POOL_WORDS = 313,   // 64-bit words from which the big integers of one conversion are carved
    LUMO_DTOA_SIZE_CLASSES = 8,   // big integers of 2^0 .. 2^7 32-bit words
    LUMO_DTOA_SPECIAL_POINT = 9999, // the point position reported for NaN and the infinities
    // The buffer size (and limit) that the number formatters pass. The longest text they ask for is
    // fixed notation of the largest double with 20 fraction digits: 309 + 20 digits, whose size class
    // (512 characters after the 24-byte head) takes 536 bytes.
    LUMO_DTOA_BUFFER = 1024
};

// Modes: 0 and 1 the shortest digits that read back as the same double (ndigits ignored; 1 settles ties
// without assuming round-half-even input); 2 max(1, ndigits) significant digits; 3 the digits through
// position ndigits after the point (ndigits may be negative); 4 and 5 the shortest digits within the
// limits of 2 and 3; 6 to 9 as 2 to 5 without the floating-point shortcut; any other mode as 0.
// Rounding is correct, ties to even; leading and trailing zeros are never produced.
//
// The value is 0.digits x 10^point. sign is 1 for a negative value (-0 included). 0 gives "0" with point 1;
// NaN gives "NaN" and the infinities "Infinity", with point 9999. When rounding leaves no digit at all
// (mode 3 and a value below half a unit of the last place asked for) the text is empty.
//
// The digits are written NUL-terminated into buffer after a leading 32-bit word (their size class); the
// result points at the first digit. Null when the text's size class does not fit within limit bytes, or
// when a big integer does not fit in the working pool (neither happens in modes 0 to 2, nor in mode 3
// for the digit counts of fixed notation, with a buffer of LUMO_DTOA_BUFFER bytes).
char *lumo_dtoa(double value, int32_t mode, int32_t ndigits, int32_t *point, int32_t *sign, char *buffer,
                int32_t limit);

// The same with a smaller pool (at most LUMO_DTOA_POOL_WORDS): lets tests exhaust it.
char *lumo_dtoa_pooled(double value, int32_t mode, int32_t ndigits, int32_t *point, int32_t *sign,
                       char *buffer, int32_t limit, int32_t pool_words);

#endif
