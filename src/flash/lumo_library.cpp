// The process-wide table of library slots: 32 record pointers and a mask of claimed slots, changed by
// compare-exchange so that creation and destruction on different threads never hand out a slot twice.
#include "lumo_player.h"
#include "lumo_strings.h"

Lumo *lumo_library_table[LUMO_LIBRARY_SLOTS];
volatile uint32_t lumo_library_mask;

static int32_t slot_in_range(int32_t slot) { return slot >= 0 && slot < LUMO_LIBRARY_SLOTS; }

Lumo *lumo_library_from_slot(int32_t slot) {
    if (!slot_in_range(slot)) return nullptr;
    return __atomic_load_n(&lumo_library_table[slot], __ATOMIC_ACQUIRE);
}

int32_t lumo_library_claim_slot(void) {
    for (;;) {
        uint32_t mask = lumo_atomic_load32(&lumo_library_mask);
        if (mask == 0xFFFFFFFFu) return -1;
        int32_t slot = __builtin_ctz(~mask);
        if (lumo_atomic_cas32(&lumo_library_mask, mask | (1u << slot), mask) == mask) return slot;
    }
}

void lumo_library_release_slot(int32_t slot) {
    if (!slot_in_range(slot)) return;
    // The record goes first, so that a lookup never finds a record in a slot that is free again.
    __atomic_store_n(&lumo_library_table[slot], (Lumo *)nullptr, __ATOMIC_RELEASE);
    for (;;) {
        uint32_t mask = lumo_atomic_load32(&lumo_library_mask);
        if (lumo_atomic_cas32(&lumo_library_mask, mask & ~(1u << slot), mask) == mask) return;
    }
}

void lumo_library_register(int32_t slot, Lumo *record) {
    if (!slot_in_range(slot)) return;
    __atomic_store_n(&lumo_library_table[slot], record, __ATOMIC_RELEASE);
}

int32_t lumo_library_find_by_name(const lumo_char16 *url) {
    if (url == nullptr) return -1;
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = lumo_library_from_slot(slot);
        if (library != nullptr && library->library_url != nullptr && lumo_wcscmp(library->library_url, url) == 0)
            return slot;
    }
    return -1;
}

CharacterDef *lumo_library_find_export(Lumo *library, const lumo_char16 *name) {
    if (library == nullptr || name == nullptr) return nullptr;
    for (uint32_t i = 0; i < library->export_count; i++) {
        const ExportEntry *entry = &library->exports[i];
        if (entry->name != nullptr && lumo_wcscmp(entry->name, name) == 0) return entry->definition;
    }
    return nullptr;
}
