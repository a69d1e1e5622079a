// Unicode case mapping over the generated tables, and case-insensitive comparison.
#include "lumo_unicode.h"

#include "lumo_case_tables.inc"

// Both directions use one lookup scheme: units below 512 index the mapping array directly, the
// rest go through a page byte and its descriptor. Mapping writes each unit to the output, while
// comparison folds both texts as it reads and needs no buffer.
const LumoCaseTable lumo_case_upper = {k_upper_units, LUMO_ARRAY_COUNT(k_upper_units), k_upper_pages,
                                       k_upper_descriptors, LUMO_ARRAY_COUNT(k_upper_descriptors)};
const LumoCaseTable lumo_case_lower = {k_lower_units, LUMO_ARRAY_COUNT(k_lower_units), k_lower_pages,
                                       k_lower_descriptors, LUMO_ARRAY_COUNT(k_lower_descriptors)};

// The page lookup has no bounds check: 65535 / 64 is 1023, so 1024 entries cover every 16-bit
// unit.
static_assert(LUMO_ARRAY_COUNT(k_upper_pages) == LUMO_CASE_PAGES, "one page entry per 64 units of the plane");
static_assert(LUMO_ARRAY_COUNT(k_lower_pages) == LUMO_CASE_PAGES, "one page entry per 64 units of the plane");

void lumo_case_map_units(const LumoCaseTable *table, lumo_char16 *out, const lumo_char16 *in, int32_t count) {
    int32_t i = 0;
    for (; i < count && in[i] < LUMO_CASE_DIRECT; i++) out[i] = table->units[in[i]];
    // Low units after the first high one also take this path, which accepts any unit.
    for (; i < count; i++) out[i] = lumo_case_map_paged(table, in[i]);
}

int32_t lumo_utf16_compare_nocase(const lumo_char16 *a, int32_t length_a, const lumo_char16 *b, int32_t length_b) {
    const lumo_char16 *lower = lumo_case_lower.units;
    int32_t common = length_a < length_b ? length_a : length_b;
    int32_t i = 0;
    for (; i < common && a[i] < LUMO_CASE_DIRECT && b[i] < LUMO_CASE_DIRECT; i++) {
        lumo_char16 x = lower[a[i]], y = lower[b[i]];
        // Order follows the folded units: 'Z' against 'a' gives 1, though 0x5A is below 0x61.
        if (x != y) return x < y ? -1 : 1;
    }
    for (; i < common; i++) {
        // Equal units fold equally, so both lookups can be skipped.
        if (a[i] == b[i]) continue;
        lumo_char16 x = lumo_case_map_paged(&lumo_case_lower, a[i]);
        lumo_char16 y = lumo_case_map_paged(&lumo_case_lower, b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (length_a == length_b) return 0;
    return length_a < length_b ? -1 : 1;
}
