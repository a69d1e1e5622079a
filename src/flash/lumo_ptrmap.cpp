// The pointer-keyed hash map: a hash of the key's bits, a home index and an odd step from the key's bytes
// in reverse order, so that every entry is visited.
#include "lumo_ptrmap.h"

#include "lumo_alloc.h"

static uint32_t hash_key(uint64_t k) { return (uint32_t)(k + (k >> 7) + (k >> 13) + (k >> 22)); }

// Swaps the four bytes of h, so the hash's high byte decides the step in a small table: h =
// 0x12345678 gives 0x78563413. Being odd, the step shares no factor with a power-of-two capacity.
static uint32_t probe_step(uint32_t h) {
    return (((h & 0xFFu) << 24) | ((h & 0xFF00u) << 8) | ((h >> 8) & 0xFF00u) | (h >> 24)) | 1u;
}

// Needs at least one empty entry, or the probe loop never ends; the growth check in the insert
// keeps one free.
static void place(LumoPtrMap *map, uint64_t key, uint64_t value) {
    uint32_t mask = (uint32_t)map->capacity - 1;
    uint32_t h = hash_key(key);
    uint32_t step = probe_step(h);
    uint32_t i = h & mask;
    while (map->entries[i].key != 0) i = (i + step) & mask;
    map->entries[i].key = key;
    map->entries[i].value = value;
    map->count++;
}

void lumo_ptrmap_insert(Lumo *player, LumoPtrMap *map, const void *key, uint64_t value) {
    // An empty map passes too (0 >= 0), so the first insert allocates; at 64 entries the table
    // doubles before the 57th is added.
    if ((int64_t)map->count >= ((int64_t)map->capacity * 7) / 8) {
        LumoPtrMapEntry *old = map->entries;
        int32_t old_capacity = map->capacity;
        int32_t capacity = old_capacity ? old_capacity * 2 : 64;
        size_t bytes = (size_t)capacity * sizeof(LumoPtrMapEntry);
        map->entries = (LumoPtrMapEntry *)lumo_alloc(player, player, bytes, LUMO_MEM_AS3_SCENES, LUMO_HERE);
        memset(map->entries, 0, bytes);
        map->capacity = capacity;
        // place counts each entry again as it moves to its index under the new mask.
        map->count = 0;
        for (int32_t i = 0; i < old_capacity; i++)
            if (old[i].key != 0) place(map, old[i].key, old[i].value);
        if (old) lumo_free(player, old);
    }
    place(map, (uint64_t)(uintptr_t)key, value);
}

uint64_t lumo_ptrmap_find(const LumoPtrMap *map, const void *key) {
    if (map->capacity == 0) return 0;
    uint64_t k = (uint64_t)(uintptr_t)key;
    uint32_t mask = (uint32_t)map->capacity - 1;
    uint32_t h = hash_key(k);
    uint32_t step = probe_step(h);
    // Follows the same sequence as place, so the first empty entry proves the key absent.
    for (uint32_t i = h & mask, n = 0; n < (uint32_t)map->capacity; i = (i + step) & mask, n++) {
        if (map->entries[i].key == k) return map->entries[i].value;
        if (map->entries[i].key == 0) return 0;
    }
    return 0;
}

// Leaves the map in its empty state, ready for inserts again.
void lumo_ptrmap_free(Lumo *player, LumoPtrMap *map) {
    if (map->entries) lumo_free(player, map->entries);
    map->entries = nullptr;
    map->count = map->capacity = 0;
}
