// Unicode case mapping and case-insensitive comparison of UTF-16 text: the simple (one-to-one) mappings
// of the Basic Multilingual Plane as of Unicode 5.1. Units without such a mapping, units whose full
// mapping is a sequence, and surrogates map to themselves, so a mapped text keeps its length.
//
// A set is read-only data shared by every player: a mapping array whose first 512 entries map
// U+0000..U+01FF directly, a page map of one byte per 64-unit page (0: nothing on the page changes) and
// page descriptors {first entry, count}; a unit at or past its page's count maps to itself.
#ifndef LUMO_UNICODE_H
#define LUMO_UNICODE_H

#include "lumo_base.h"

typedef struct LumoCasePage {
    uint16_t first;  // the page's first entry in the mapping array
    uint16_t count;  // entries of the page; units from this offset on map to themselves
} LumoCasePage;

typedef struct LumoCaseTable {
    const lumo_char16 *units;
    uint32_t unit_count;
    const uint8_t *pages;  // 1024 entries
    const LumoCasePage *descriptors;
    uint32_t descriptor_count;
} LumoCaseTable;

enum { LUMO_CASE_DIRECT = 512, LUMO_CASE_PAGE = 64, LUMO_CASE_PAGES = 1024 };

extern const LumoCaseTable lumo_case_upper;
extern const LumoCaseTable lumo_case_lower;

// The mapping of one unit through the page map (any unit).
static inline lumo_char16 lumo_case_map_paged(const LumoCaseTable *table, lumo_char16 unit) {
    uint32_t n = table->pages[unit / LUMO_CASE_PAGE];
    if (n == 0) return unit;
    const LumoCasePage *page = &table->descriptors[n];
    uint32_t offset = unit % LUMO_CASE_PAGE;
    return offset < page->count ? table->units[page->first + offset] : unit;
}

static inline lumo_char16 lumo_case_map(const LumoCaseTable *table, lumo_char16 unit) {
    return unit < LUMO_CASE_DIRECT ? table->units[unit] : lumo_case_map_paged(table, unit);
}

// Maps count units of in into out (which may be in): the direct lookup up to the first unit of U+0200
// or above, the page lookup from there on.
void lumo_case_map_units(const LumoCaseTable *table, lumo_char16 *out, const lumo_char16 *in, int32_t count);

// -1, 0 or 1: the order of the two texts with every unit lower-cased; with no difference over the common
// length the shorter text is less.
int32_t lumo_utf16_compare_nocase(const lumo_char16 *a, int32_t length_a, const lumo_char16 *b, int32_t length_b);

#endif
