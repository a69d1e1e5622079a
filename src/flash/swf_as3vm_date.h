// The Date class's text forms and parser, for its natives and their tests.
#ifndef SWF_AS3VM_DATE_H
#define SWF_AS3VM_DATE_H

#include "as3vm.h"

// Text form flags of as3_date_format.
enum As3DateFormat {
    AS3_DATE_TWELVE_HOUR = 1,
    AS3_DATE_DATE = 2,
    AS3_DATE_TIME = 4,
    AS3_DATE_UTC = 8,
    AS3_DATE_ZONE = 16,
    AS3_DATE_YEAR_LAST = 32
};

// The text of a time in the form the flags choose; "Invalid Date" for a negative time.
As3Value as3_date_format(As3Vm *vm, int64_t time, uint32_t flags);
// The milliseconds a text denotes (local time unless it names a zone), or -1 when it is not a date the
// parser reads.
int64_t as3_date_parse_string(const lumo_char16 *text, int32_t length);

#endif
