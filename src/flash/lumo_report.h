// Reporting: one function formats a message with the library's own %-directives into a bounded text,
// prefixes it by severity and hands player, code and text to the host's warning callback.
#ifndef LUMO_REPORT_H
#define LUMO_REPORT_H

#include <stdarg.h>

#include "lumo_base.h"

enum { LUMO_REPORT_TEXT_LIMIT = 498 };

// Directives: %s byte string, %S UTF-16 string, %d int32, %A script string object, %v script value,
// %I method name record, %n and %q names; modifiers * (width argument) and 0 (print nothing for zero).
void lumo_report(Lumo *player, LumoResult code, const char *format, ...);
void lumo_report_v(Lumo *player, LumoResult code, const char *format, va_list args);
void lumo_report_uncaught_exception(Lumo *player);
// Reports of an error code (400 and above) made on this thread so far, delivered or not: work that failed
// tells from it whether its failure was reported on the way.
uint32_t lumo_report_errors_made(void);

// Formats into out (capacity bytes, always terminated) without the prefix; returns the length.
int32_t lumo_format_v(char *out, int32_t capacity, const char *format, va_list args);

// Reports a text whose format comes from outside the library (the rendering back end's warnings): only
// the plain printf conversions are expanded, %n writes nothing, and an unknown conversion ends the text.
void lumo_report_printf_v(Lumo *player, LumoResult code, const char *format, va_list args);

// Hook through which the directives that need the virtual machine (A, v, I, n, q) find a value's text:
// writes a pointer to the UTF-16 units and the length; returns 0 when the value has no text.
typedef int32_t (*LumoReportTextHook)(int32_t directive, uintptr_t argument, const lumo_char16 **units,
                                      int32_t *length);
extern LumoReportTextHook lumo_report_text_hook;

// What the virtual machine tells about its pending exception for lumo_report_uncaught_exception.
enum { LUMO_UNCAUGHT_NONE = 0, LUMO_UNCAUGHT_ERROR = 1, LUMO_UNCAUGHT_OTHER = 2 };
typedef struct LumoUncaughtException {
    uintptr_t message;               // the error's message value (a script value, for %v)
    const char *context_text;        // the error context's text (may be null)
    uintptr_t context_method;        // the context's method name record, or 0 (for %0I)
    const lumo_char16 *method_name;  // the method name in the context, or null
    int32_t method_name_length;
} LumoUncaughtException;
// Filled in the image by the virtual machine (null when a test clears it): takes the player's pending exception, fills the
// record when it is an Error instance, clears the exception and answers one of LUMO_UNCAUGHT_*.
typedef int32_t (*LumoUncaughtExceptionHook)(Lumo *player, LumoUncaughtException *out);
extern LumoUncaughtExceptionHook lumo_uncaught_exception_hook;

#endif
