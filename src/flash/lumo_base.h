// Common ground of the library's sources: fixed-width types, the public header and small helpers.
#ifndef LUMO_BASE_H
#define LUMO_BASE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lumo.h"

typedef uint16_t lumo_char16;

// The player argument that selects the global heap (no per-player counters).
#define LUMO_GLOBAL ((Lumo *)2)
#define LUMO_IS_REAL_PLAYER(p) ((uintptr_t)(p) > 2)

// Source position of an allocation site.
#define LUMO_HERE __FILE__, __LINE__

#define LUMO_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))
#define LUMO_MIN(a, b) ((a) < (b) ? (a) : (b))
#define LUMO_MAX(a, b) ((a) > (b) ? (a) : (b))

#if defined(__GNUC__)
#define LUMO_LIKELY(x) __builtin_expect(!!(x), 1)
#define LUMO_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define LUMO_NORETURN __attribute__((noreturn))
#define LUMO_PRINTF_LIKE(f, a)
#else
#define LUMO_LIKELY(x) (x)
#define LUMO_UNLIKELY(x) (x)
#define LUMO_NORETURN
#define LUMO_PRINTF_LIKE(f, a)
#endif

// Exports are defined with this marker so that they alone leave the shared library.
#define LUMO_EXPORT extern "C" LUMO_API

#endif
