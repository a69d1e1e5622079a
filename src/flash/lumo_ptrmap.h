// A small pointer-keyed open-addressing hash map of 64-bit values (the VM's definition-to-Scene map).
// Key 0 marks an empty entry; a value of 0 reads as absent. The entry storage comes from the player's heap
// (memory category "lumo/as3/scenes") and goes with lumo_ptrmap_free.
#ifndef LUMO_PTRMAP_H
#define LUMO_PTRMAP_H

#include "lumo_base.h"

typedef struct LumoPtrMapEntry {
    uint64_t key;
    uint64_t value;
} LumoPtrMapEntry;

typedef struct LumoPtrMap {
    LumoPtrMapEntry *entries;
    int32_t count;
    int32_t capacity;  // 0 or a power of two, 64 first
} LumoPtrMap;

// Adds the pair (an existing key is not looked for), growing at seven eighths; raises 1001 through the
// player's error frame when out of memory.
void lumo_ptrmap_insert(Lumo *player, LumoPtrMap *map, const void *key, uint64_t value);
// The value of the key, 0 when absent.
uint64_t lumo_ptrmap_find(const LumoPtrMap *map, const void *key);
void lumo_ptrmap_free(Lumo *player, LumoPtrMap *map);

#endif
