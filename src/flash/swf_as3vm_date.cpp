// The Date class: a signed 64-bit count of milliseconds since 1970-01-01 00:00:00 UTC in the first payload
// word of the instance. Local time is UTC shifted by the platform's standard time-zone bias (minutes to add
// to local time to get UTC, read afresh on every use; daylight saving never applies). The calendar is the
// platform's: fields the calendar rejects compose to 0, and nothing carries from one field into the next.
#include "as3vm_class.h"
#include "as3vm_convert.h"
#include "as3vm_error.h"
#include "as3vm_props.h"
#include "lumo_platform.h"
#include "lumo_unicode.h"
#include "swf_as3vm_date.h"
#include "swf_as3vm_registry.h"

namespace {

enum {
    TIME_OFFSET = 40,  // the time value: the first payload word
    MS_PER_MINUTE = 60000,
    MINUTES_PER_DAY = 1440,
    FIELD_LIMIT = 65535  // fields are 16-bit
};

// Field positions, in the order of LumoTimeFields.
enum DateField { F_MS, F_SECOND, F_MINUTE, F_HOUR, F_DAY, F_MONTH, F_WEEKDAY, F_YEAR, FIELD_COUNT };

enum {
    FORMAT_TWELVE_HOUR = AS3_DATE_TWELVE_HOUR,
    FORMAT_DATE = AS3_DATE_DATE,
    FORMAT_TIME = AS3_DATE_TIME,
    FORMAT_UTC = AS3_DATE_UTC,
    FORMAT_ZONE = AS3_DATE_ZONE,
    FORMAT_YEAR_LAST = AS3_DATE_YEAR_LAST
};

const char k_day_names[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char k_month_names[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

As3Value answer(As3NativeCall *call, As3Value value) {
    *call->result = value;
    return value;
}

// The time word of a Date receiver, or null (TypeError raised) for a receiver that is no Date instance.
int64_t *time_of(As3NativeCall *call) {
    As3Value self = call->argv[0];
    As3Class *date = call->vm->core_classes[AS3_CORE_DATE];
    if (!date || !as3_is_trait_object(self) || as3_kind_of(self) == AS3_KIND_CLASS_OBJECT ||
        !as3vm_class_inherits(self, date) || date->instance_size < TIME_OFFSET + 8) {
        as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
        return nullptr;
    }
    return (int64_t *)((uint8_t *)as3_to_object(self) + TIME_OFFSET);
}

// time + minutes x 60,000, held to the 64-bit range (a time that far out is no calendar date anyway).
int64_t shift_time(int64_t time, int64_t minutes) {
    int64_t delta = minutes * MS_PER_MINUTE, out;
    if (__builtin_add_overflow(time, delta, &out)) return delta < 0 ? INT64_MIN : INT64_MAX;
    return out;
}

// A double truncated toward zero into the 64-bit range; NaN and values outside it give the most negative
// time, which every text form shows as invalid.
int64_t time_from_double(double value) {
    if (lumo_is_nan(value) || value >= 9223372036854775807.0 || value < -9223372036854775808.0) return INT64_MIN;
    return (int64_t)value;
}

void fields_of(int64_t time, uint16_t out[FIELD_COUNT]) {
    LumoTimeFields f;
    lumo_time_to_fields(&f, time);
    out[F_MS] = f.millisecond;
    out[F_SECOND] = f.second;
    out[F_MINUTE] = f.minute;
    out[F_HOUR] = f.hour;
    out[F_DAY] = f.day;
    out[F_MONTH] = f.month;
    out[F_WEEKDAY] = f.weekday;
    out[F_YEAR] = f.year;
}

// The milliseconds of the fields taken as UTC; 0 when the calendar rejects them.
int64_t compose(const uint16_t fields[FIELD_COUNT]) {
    LumoTimeFields f;
    f.millisecond = fields[F_MS];
    f.second = fields[F_SECOND];
    f.minute = fields[F_MINUTE];
    f.hour = fields[F_HOUR];
    f.day = fields[F_DAY];
    f.month = fields[F_MONTH];
    f.weekday = 0;
    f.year = fields[F_YEAR];
    return lumo_fields_to_time(&f);
}

int64_t local_fields(int64_t time, uint16_t out[FIELD_COUNT]) {
    int32_t bias = lumo_timezone_bias();
    fields_of(shift_time(time, -(int64_t)bias), out);
    return bias;
}

// ---- text forms ----

// Writes a non-negative number as exactly digits digits (the low ones), with leading zeros.
lumo_char16 *write_padded_decimal(lumo_char16 *out, uint32_t value, int32_t digits) {
    for (int32_t i = digits - 1; i >= 0; i--) {
        out[i] = (lumo_char16)('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

lumo_char16 *write_ascii(lumo_char16 *out, const char *text) {
    while (*text) *out++ = (lumo_char16)*text++;
    return out;
}

As3Value format_date(As3Vm *vm, int64_t time, uint32_t flags) {
    if (time < 0) return lumo_new_string_utf8z(vm, "Invalid Date");
    uint16_t f[FIELD_COUNT];
    int32_t bias = 0;
    if (flags & FORMAT_UTC)
        fields_of(time, f);
    else
        bias = (int32_t)local_fields(time, f);
    int32_t length = 0;
    if (flags & FORMAT_DATE) length += 15 - (f[F_DAY] < 10 ? 1 : 0);
    if (flags & FORMAT_TIME) length += 8 + ((flags & FORMAT_DATE) ? 1 : 0);
    if (flags & FORMAT_ZONE) length += 9;
    if (flags & FORMAT_UTC) length += 4;
    if (flags & FORMAT_TWELVE_HOUR) length += 3;
    lumo_char16 text[64];
    for (int32_t i = 0; i < length; i++) text[i] = ' ';
    lumo_char16 *p = text;
    if (flags & FORMAT_DATE) {
        p = write_ascii(p, k_day_names[f[F_WEEKDAY] % 7]);
        *p++ = ' ';
        p = write_ascii(p, k_month_names[f[F_MONTH] % 12]);
        *p++ = ' ';
        p = write_padded_decimal(p, f[F_DAY], f[F_DAY] < 10 ? 1 : 2);
        if (!(flags & FORMAT_YEAR_LAST)) {
            *p++ = ' ';
            p = write_padded_decimal(p, f[F_YEAR], 4);
        }
    }
    if (flags & FORMAT_TIME) {
        if (flags & FORMAT_DATE) *p++ = ' ';
        uint32_t hours = f[F_HOUR];
        if (flags & FORMAT_TWELVE_HOUR) hours = hours % 12 == 0 ? 12 : hours % 12;
        p = write_padded_decimal(p, hours, 2);
        *p++ = ':';
        p = write_padded_decimal(p, f[F_MINUTE], 2);
        *p++ = ':';
        p = write_padded_decimal(p, f[F_SECOND], 2);
        if (flags & FORMAT_TWELVE_HOUR) p = write_ascii(p, f[F_HOUR] < 12 ? " AM" : " PM");
    }
    if (flags & FORMAT_ZONE) {
        p = write_ascii(p, bias >= 0 ? " GMT-" : " GMT+");
        uint32_t minutes = (uint32_t)(bias < 0 ? -(int64_t)bias : bias);
        p = write_padded_decimal(p, minutes / 60, 2);
        p = write_padded_decimal(p, minutes % 60, 2);
    }
    if (flags & FORMAT_YEAR_LAST) {
        *p++ = ' ';
        p = write_padded_decimal(p, f[F_YEAR], 4);
    }
    if ((flags & (FORMAT_UTC | FORMAT_TIME)) == (FORMAT_UTC | FORMAT_TIME)) p = write_ascii(p, " UTC");
    return lumo_new_string_utf16(vm, text, length);
}

// ---- the parser ----

enum ParseMode { MODE_PLAIN, MODE_DATE, MODE_TIME };
enum { UNSET = -1 };

int32_t is_digit(lumo_char16 u) { return u >= '0' && u <= '9'; }

// 1 when the three (or two) units at s spell the ASCII name without regard to case.
int32_t name_at(const lumo_char16 *s, const char *name, int32_t length) {
    lumo_char16 wide[3];
    for (int32_t i = 0; i < length; i++) wide[i] = (lumo_char16)name[i];
    return lumo_utf16_compare_nocase(s, length, wide, length) == 0;
}

int32_t find_name(const lumo_char16 *s, const char (*names)[4], int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (name_at(s, names[i], 3)) return i;
    return -1;
}

}  // namespace

// The milliseconds a text denotes, or -1 when it is not one of the accepted shapes.
int64_t as3_date_parse_string(const lumo_char16 *s, int32_t n) {
    int32_t mode = MODE_PLAIN;
    int32_t year = UNSET, month = UNSET, day = UNSET, hour = UNSET, minute = UNSET, second = UNSET;
    int32_t marker = 0;  // 1 AM, 2 PM
    int32_t zone_set = 0, zone = 0;
    int32_t i = 0;
    while (i < n) {
        lumo_char16 u = s[i];
        if (u == ' ') {
            i++;
            mode = MODE_PLAIN;
            continue;
        }
        if (is_digit(u)) {
            // Runs longer than any field saturate instead of overflowing.
            int32_t v = 0;
            while (i < n && is_digit(s[i])) {
                v = v * 10 + (s[i] - '0');
                if (v > FIELD_LIMIT) v = FIELD_LIMIT;
                i++;
            }
            if (mode == MODE_TIME) {
                if (minute == UNSET) {
                    // hh:mm ends the time at the end of the text or at a space; hh:mm: goes on to seconds.
                    if (i < n && s[i] != ':' && s[i] != ' ') return -1;
                    minute = v;
                    if (i < n && s[i] == ':')
                        i++;
                    else
                        mode = MODE_PLAIN;
                } else {
                    second = v;
                    if (i < n) {
                        if (s[i] != ' ') return -1;
                        i++;
                    }
                    mode = MODE_PLAIN;
                }
            } else if (mode == MODE_DATE) {
                if (month != UNSET && day != UNSET) {
                    year = v;
                    mode = MODE_PLAIN;
                } else if (year != UNSET && month == UNSET) {
                    if (day != UNSET || v == 0) return -1;
                    month = v - 1;
                    if (i >= n || (s[i] != '/' && s[i] != ' ')) return -1;
                    i++;
                } else {
                    if (day != UNSET) return -1;
                    day = v;
                    if (month != UNSET && year != UNSET) {
                        mode = MODE_PLAIN;
                    } else {
                        if (i >= n) return -1;
                        if (s[i] == '/') {
                            i++;
                        } else if (s[i] == ' ') {
                            if (month == UNSET)
                                i++;
                            else
                                mode = MODE_PLAIN;
                        }
                    }
                }
            } else {
                // A number that ends the text is read as one before a space: the year that toString and
                // toDateString write last, or the day.
                lumo_char16 next = i < n ? s[i] : ' ';
                if (next == '/') {
                    i++;
                    mode = MODE_DATE;
                    if (v > 1500) {
                        if (year != UNSET) return -1;
                        year = v;
                    } else {
                        if (month != UNSET || v == 0) return -1;
                        month = v - 1;
                    }
                } else if (next == ':') {
                    i++;
                    mode = MODE_TIME;
                    if (hour != UNSET) return -1;
                    hour = v;
                } else if (next == ' ') {
                    if (v > 1500) {
                        if (year != UNSET) return -1;
                        year = v;
                    } else {
                        if (day != UNSET) return -1;
                        day = v;
                    }
                    if (month == UNSET) mode = MODE_DATE;
                } else {
                    return -1;
                }
            }
            continue;
        }
        // A word.
        mode = MODE_PLAIN;
        if (n - i >= 2 && !marker && (name_at(s + i, "AM", 2) || name_at(s + i, "PM", 2))) {
            marker = name_at(s + i, "AM", 2) ? 1 : 2;
            i += 2;
            continue;
        }
        if (n - i < 3) return -1;
        if (find_name(s + i, k_day_names, 7) >= 0) {
            i += 3;
            continue;
        }
        int32_t m = find_name(s + i, k_month_names, 12);
        if (m >= 0) {
            if (month != UNSET) return -1;
            month = m;
            i += 3;
            if (i < n && s[i] == '/') {
                i++;
                mode = MODE_DATE;
            } else if (day == UNSET) {
                mode = MODE_DATE;
            }
            continue;
        }
        if (name_at(s + i, "GMT", 3) || name_at(s + i, "UTC", 3)) {
            if (zone_set) return -1;
            zone_set = 1;
            zone = 0;
            i += 3;
            if (i < n && (s[i] == '+' || s[i] == '-')) {
                int32_t sign = s[i] == '-' ? -1 : 1;
                i++;
                int32_t start = i, v = 0;
                while (i < n && is_digit(s[i]) && i - start < 5) v = v * 10 + (s[i++] - '0');
                int32_t digits = i - start;
                if (digits == 2)
                    zone = sign * v * 60;
                else if (digits == 4)
                    zone = sign * (v / 100 * 60 + v % 100);
                else
                    return -1;
            }
            continue;
        }
        return -1;
    }
    // 1969 stands only where the zone makes the time 1970 or later in UTC: the text of the first hours of
    // 1970 west of Greenwich.
    if (year == UNSET || month == UNSET || day == UNSET || year < 1969) return -1;
    if (hour == UNSET) hour = 0;
    if (minute == UNSET) minute = 0;
    if (second == UNSET) second = 0;
    if (marker) {
        if (hour == 12) hour = 0;
        if (marker == 2) hour += 12;
    }
    int32_t values[FIELD_COUNT] = {0, second, minute, hour, day, month, 0, year};
    uint16_t fields[FIELD_COUNT];
    int32_t fits = 1;
    for (int32_t k = 0; k < FIELD_COUNT; k++) {
        if (values[k] < 0 || values[k] > FIELD_LIMIT) fits = 0;
        fields[k] = (uint16_t)values[k];
    }
    int64_t composed = fits ? compose(fields) : 0;
    int64_t time = zone_set ? shift_time(composed, -(int64_t)zone) : shift_time(composed, lumo_timezone_bias());
    // Of 1969, only a date the calendar takes (it never composes to 0) and the zone puts in 1970 UTC.
    if (year < 1970 && (composed == 0 || time < 0)) return -1;
    return time;
}

static int64_t parse_value(As3Value string) {
    int32_t length;
    const lumo_char16 *units = as3vm_string_units(string, &length);
    return as3_date_parse_string(units, length);
}

As3Value as3_date_format(As3Vm *vm, int64_t time, uint32_t flags) { return format_date(vm, time, flags); }

// ---------------------------------------------------------------------------------------------------------
// Natives

namespace {

// The fields of the constructor and of UTC: year, then month, day, hours, minutes, seconds, milliseconds,
// each ToInt32. 0 after TypeError.
int32_t unpack_fields(As3NativeCall *call, int32_t out[7]) {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = out[4] = out[5] = out[6] = 0;
    if (as3vm_parse_args(call, "d?dddddd", &out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6]) !=
        AS3_PARSE_OK) {
        as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
        return 0;
    }
    return 1;
}

void fields_from_arguments(const int32_t in[7], uint16_t out[FIELD_COUNT]) {
    out[F_YEAR] = (uint16_t)in[0];
    out[F_MONTH] = (uint16_t)in[1];
    out[F_DAY] = (uint16_t)in[2];
    out[F_HOUR] = (uint16_t)in[3];
    out[F_MINUTE] = (uint16_t)in[4];
    out[F_SECOND] = (uint16_t)in[5];
    out[F_MS] = (uint16_t)in[6];
    out[F_WEEKDAY] = 0;
}

As3Value get_field(As3NativeCall *call, int32_t field, int32_t utc) {
    int64_t *time = time_of(call);
    if (!time) return AS3_NONE;
    uint16_t f[FIELD_COUNT];
    if (utc)
        fields_of(*time, f);
    else
        local_fields(*time, f);
    return answer(call, as3_from_small_int(f[field]));
}

// Replaces one field by the low 16 bits of the one argument and composes again; rejected fields give the
// bias (local) or 0 (UTC).
As3Value set_field(As3NativeCall *call, int32_t field, int32_t utc) {
    int64_t *time = time_of(call);
    if (!time) return AS3_NONE;
    int32_t value;
    if (as3vm_parse_args(call, "d", &value) != AS3_PARSE_OK) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    time = time_of(call);  // the conversion may have run script and moved the receiver
    if (!time) return AS3_NONE;
    uint16_t f[FIELD_COUNT];
    int64_t bias = 0;
    if (utc)
        fields_of(*time, f);
    else
        bias = local_fields(*time, f);
    f[field] = (uint16_t)value;
    *time = shift_time(compose(f), bias);
    return answer(call, AS3_UNDEFINED);
}

As3Value format_receiver(As3NativeCall *call, uint32_t flags) {
    int64_t *time = time_of(call);
    if (!time) return AS3_NONE;
    return answer(call, format_date(call->vm, *time, flags));
}

}  // namespace

AS3_NATIVE(as3_Date_construct) {
    As3Vm *vm = call->vm;
    int64_t *time = time_of(call);
    if (!time) return AS3_NONE;
    if (call->argc == 0) {
        *time = lumo_current_time_ms();
        return *call->result;
    }
    if (call->argc == 1) {
        As3Value v = call->argv[1];
        if (as3_is_small_int(v)) {
            *time = as3_small_int(v);
        } else if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_NUMBER) {
            *time = time_from_double(((As3Number *)as3_to_object(v))->value);
        } else if (as3_is_object(v) && as3_kind_of(v) == AS3_KIND_STRING) {
            *time = parse_value(v);
        } else {
            return as3vm_throw_error(vm, AS3_TYPE_ERROR);
        }
        return *call->result;
    }
    int32_t in[7];
    if (!unpack_fields(call, in)) return AS3_NONE;
    if ((uint32_t)in[0] < 100) in[0] += 1900;
    uint16_t f[FIELD_COUNT];
    fields_from_arguments(in, f);
    int64_t bias = lumo_timezone_bias();
    if (f[F_DAY] == 0) {
        f[F_DAY] = 1;
        bias -= MINUTES_PER_DAY;
    }
    time = time_of(call);
    if (!time) return AS3_NONE;
    *time = shift_time(compose(f), bias);
    return *call->result;
}

AS3_NATIVE(as3_Date_UTC) {
    int32_t in[7];
    if (!unpack_fields(call, in)) return AS3_NONE;
    uint16_t f[FIELD_COUNT];
    fields_from_arguments(in, f);
    return answer(call, lumo_make_number(call->vm, (double)compose(f)));
}

AS3_NATIVE(as3_Date_parse) {
    As3Value text;
    if (as3vm_parse_args(call, "s", &text) != AS3_PARSE_OK) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    return answer(call, lumo_make_number(call->vm, (double)parse_value(text)));
}

AS3_NATIVE(as3_Date_getTime) {
    int64_t *time = time_of(call);
    if (!time) return AS3_NONE;
    return answer(call, lumo_make_number(call->vm, (double)*time));
}

AS3_NATIVE(as3_Date_setTime) {
    if (!time_of(call)) return AS3_NONE;
    double value;
    if (as3vm_parse_args(call, "f", &value) != AS3_PARSE_OK) return as3vm_throw_error(call->vm, AS3_TYPE_ERROR);
    int64_t *time = time_of(call);
    if (!time) return AS3_NONE;
    *time = time_from_double(value);
    return answer(call, lumo_make_number(call->vm, (double)*time));
}

AS3_NATIVE(as3_Date_getTimezoneOffset) {
    if (!time_of(call)) return AS3_NONE;
    return answer(call, lumo_make_int(call->vm, lumo_timezone_bias()));
}

#define AS3_DATE_FIELD(Name, field)                                                      \
    AS3_NATIVE(as3_Date_get##Name) { return get_field(call, field, 0); }                 \
    AS3_NATIVE(as3_Date_getUTC##Name) { return get_field(call, field, 1); }
#define AS3_DATE_SETTABLE_FIELD(Name, field)                                             \
    AS3_DATE_FIELD(Name, field)                                                          \
    AS3_NATIVE(as3_Date_set##Name) { return set_field(call, field, 0); }                 \
    AS3_NATIVE(as3_Date_setUTC##Name) { return set_field(call, field, 1); }

AS3_DATE_SETTABLE_FIELD(Date, F_DAY)
AS3_DATE_FIELD(Day, F_WEEKDAY)
AS3_DATE_SETTABLE_FIELD(FullYear, F_YEAR)
AS3_DATE_SETTABLE_FIELD(Hours, F_HOUR)
AS3_DATE_SETTABLE_FIELD(Milliseconds, F_MS)
AS3_DATE_SETTABLE_FIELD(Minutes, F_MINUTE)
AS3_DATE_SETTABLE_FIELD(Month, F_MONTH)
AS3_DATE_SETTABLE_FIELD(Seconds, F_SECOND)

AS3_NATIVE(as3_Date_toString) {
    return format_receiver(call, FORMAT_DATE | FORMAT_TIME | FORMAT_ZONE | FORMAT_YEAR_LAST);
}
AS3_NATIVE(as3_Date_toDateString) { return format_receiver(call, FORMAT_DATE); }
AS3_NATIVE(as3_Date_toTimeString) { return format_receiver(call, FORMAT_TIME | FORMAT_ZONE); }
AS3_NATIVE(as3_Date_toLocaleString) { return format_receiver(call, FORMAT_DATE | FORMAT_TIME | FORMAT_TWELVE_HOUR); }
AS3_NATIVE(as3_Date_toLocaleTimeString) { return format_receiver(call, FORMAT_TIME | FORMAT_TWELVE_HOUR); }
AS3_NATIVE(as3_Date_toUTCString) {
    return format_receiver(call, FORMAT_DATE | FORMAT_TIME | FORMAT_UTC | FORMAT_YEAR_LAST);
}
