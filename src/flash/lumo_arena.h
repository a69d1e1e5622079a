// Arenas (blocks freed all at once when the arena goes) and the per-player scratch stack (strict last-in,
// first-out temporaries).
#ifndef LUMO_ARENA_H
#define LUMO_ARENA_H

#include "lumo_heap.h"

enum { LUMO_ARENA_HEADER_SIZE = 96, LUMO_SCRATCH_SIZE = 0x12000 };

// One chunk: a heap block of category 1 whose blocks are carved downward from the top; the free space
// lies between the 24-byte head and the top.
typedef struct LumoArenaChunk {
    struct LumoArenaChunk *next;
    uint8_t *top;
    size_t capacity;  // chunk size - 32
} LumoArenaChunk;

typedef struct LumoArena {
    LumoArenaChunk *chunks;   // chunks with room, newest first
    LumoArenaChunk *retired;  // kept only to be freed
    uint64_t chunks_with_room;
    size_t largest_chunk;
    size_t next_chunk;
    size_t alignment;         // the default, 8
    size_t retire_threshold;  // a chunk whose free space falls below it is retired
    uint64_t bytes_taken;     // from the heap, header included
    uint64_t bytes_requested;
    uint64_t chunk_count;
    LumoHeap *heap;
    uint32_t owns_header;     // the header is freed with the arena
    uint32_t reserved;
} LumoArena;
static_assert(sizeof(LumoArena) == LUMO_ARENA_HEADER_SIZE, "arena header is 96 bytes");
static_assert(sizeof(LumoArenaChunk) == 24, "arena chunk head is 24 bytes");

// Null when the header cannot be had; no chunk is taken before the first allocation.
LumoArena *lumo_arena_create(size_t chunk_size, size_t first_chunk_size, LumoHeap *heap);
void lumo_arena_destroy(LumoArena *arena);
// Null on failure. The alignment is a power of two (0 means the default); the result lies at offset
// modulo alignment.
void *lumo_arena_alloc(LumoArena *arena, size_t size);
void *lumo_arena_alloc_aligned(LumoArena *arena, size_t size, size_t alignment);
void *lumo_arena_alloc_at(LumoArena *arena, size_t size, size_t alignment, size_t offset);
size_t lumo_arena_header_size(void);
uint64_t lumo_arena_bytes_taken(const LumoArena *arena);
uint64_t lumo_arena_bytes_requested(const LumoArena *arena);

// Scratch stack of a player: the size is rounded up to 8 and taken from the top of the free part; more
// than is free reports 499 and gives null. Callers free in reverse order with the same sizes.
void *lumo_temp_alloc(Lumo *player, size_t size);
void lumo_temp_free(Lumo *player, size_t size);

#endif
