// Arenas and the scratch stack. An arena hands out blocks carved downward from the top of its chunks and
// frees them only all together; chunks whose free space has become too small for the sizes being asked
// for are retired so that the search stays short. Sanitizer builds poison a chunk's free space and the
// free part of the scratch stack, so that only blocks handed out can be touched.
#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_asan.h"
#include "lumo_fault.h"
#include "lumo_player.h"
#include "lumo_report.h"

enum { CHUNK_HEAD = 24, CHUNK_EXTRA = 32, MIN_CHUNK = 64, DEFAULT_ALIGNMENT = 8, RECENT_CHUNKS = 4 };

LumoArena *lumo_arena_create(size_t chunk_size, size_t first_chunk_size, LumoHeap *heap) {
    LumoArena *arena = (LumoArena *)lumo_heap_alloc(heap, sizeof(LumoArena), LUMO_MEM_STATICBLOCK, LUMO_HERE);
    if (!arena) return nullptr;
    memset(arena, 0, sizeof *arena);
    arena->largest_chunk = LUMO_MAX(chunk_size, (size_t)MIN_CHUNK);
    arena->next_chunk = LUMO_MAX(first_chunk_size ? first_chunk_size : chunk_size, (size_t)MIN_CHUNK);
    arena->alignment = DEFAULT_ALIGNMENT;
    arena->retire_threshold = arena->largest_chunk / 512;
    arena->bytes_taken = sizeof(LumoArena);
    arena->heap = heap;
    arena->owns_header = 1;
    return arena;
}

static void free_chunks(LumoHeap *heap, LumoArenaChunk *chunk) {
    while (chunk) {
        LumoArenaChunk *next = chunk->next;
        lumo_heap_free_raw(heap, chunk);
        chunk = next;
    }
}

void lumo_arena_destroy(LumoArena *arena) {
    if (!arena) return;
    free_chunks(arena->heap, arena->chunks);
    free_chunks(arena->heap, arena->retired);
    arena->chunks = arena->retired = nullptr;
    if (arena->owns_header) lumo_heap_free_raw(arena->heap, arena);
}

// Places the block in the chunk when it fits: the highest address at offset modulo alignment whose block
// ends at or below the top.
static void *place(LumoArenaChunk *chunk, size_t size, size_t alignment, size_t offset) {
    uintptr_t head = ((uintptr_t)chunk + alignment + CHUNK_HEAD - 1) & ~(uintptr_t)(alignment - 1);
    uintptr_t top = (uintptr_t)chunk->top;
    if (head > top || top - head < offset || top - head - offset < size) return nullptr;
    uintptr_t p = ((top - size) & ~(uintptr_t)(alignment - 1)) + offset;
    if (p + size > top) p -= alignment;
    chunk->top = (uint8_t *)p;
    LUMO_UNPOISON((void *)p, size);
    return (void *)p;
}

static inline size_t free_space(const LumoArenaChunk *chunk) {
    return (size_t)(chunk->top - (const uint8_t *)chunk - CHUNK_HEAD);
}

static void retire(LumoArena *arena, LumoArenaChunk **link) {
    LumoArenaChunk *chunk = *link;
    *link = chunk->next;
    chunk->next = arena->retired;
    arena->retired = chunk;
    arena->chunks_with_room--;
}

// Tries the chunks with room; null when a new chunk is needed.
static void *from_chunks(LumoArena *arena, size_t size, size_t alignment, size_t offset) {
    if (size < arena->retire_threshold && size > arena->largest_chunk / 1024) arena->retire_threshold = size;
    for (;;) {
        LumoArenaChunk *first = arena->chunks;
        if (!first) return nullptr;
        void *p = place(first, size, alignment, offset);
        if (p) return p;
        if (free_space(first) >= arena->retire_threshold) break;
        retire(arena, &arena->chunks);
    }
    LumoArenaChunk **least = nullptr;
    for (LumoArenaChunk **link = &arena->chunks->next; *link; link = &(*link)->next) {
        void *p = place(*link, size, alignment, offset);
        if (p) return p;
        if (!least || free_space(*link) < free_space(*least)) least = link;
    }
    if (least && arena->chunks_with_room >= RECENT_CHUNKS) retire(arena, least);
    return nullptr;
}

void *lumo_arena_alloc_at(LumoArena *arena, size_t size, size_t alignment, size_t offset) {
    if (!arena) return nullptr;
    if (alignment == 0) alignment = arena->alignment;
    if (alignment & (alignment - 1)) return nullptr;
    if (LUMO_FAULT_POINT(LUMO_FAULT_ARENA, 0, size, LUMO_HERE)) return nullptr;
    offset &= alignment - 1;
    arena->bytes_requested += size;
    if (size <= arena->next_chunk) {
        void *p = from_chunks(arena, size, alignment, offset);
        if (p) return p;
    }
    // A new chunk: the request's own size when that is larger than the next chunk size.
    if (size > SIZE_MAX / 2 - alignment - offset - CHUNK_EXTRA) {
        arena->bytes_requested -= size;
        return nullptr;
    }
    size_t wanted = size + alignment + offset + CHUNK_EXTRA;
    size_t n = LUMO_MAX(wanted, arena->next_chunk);
    LumoArenaChunk *chunk = (LumoArenaChunk *)lumo_heap_alloc(arena->heap, n, LUMO_MEM_STATICBLOCK, LUMO_HERE);
    if (!chunk) {
        arena->bytes_requested -= size;
        return nullptr;
    }
    arena->chunk_count++;
    arena->chunks_with_room++;
    arena->bytes_taken += n;
    if (wanted >= arena->next_chunk) {
        arena->next_chunk = LUMO_MIN(arena->next_chunk * 2, arena->largest_chunk);
        arena->retire_threshold = arena->next_chunk / 512;
    }
    chunk->top = (uint8_t *)chunk + n;
    chunk->capacity = n - CHUNK_EXTRA;
    LUMO_POISON((uint8_t *)chunk + CHUNK_HEAD, n - CHUNK_HEAD);
    chunk->next = arena->chunks;
    arena->chunks = chunk;
    return place(chunk, size, alignment, offset);
}

void *lumo_arena_alloc(LumoArena *arena, size_t size) {
    return lumo_arena_alloc_at(arena, size, DEFAULT_ALIGNMENT, 0);
}

void *lumo_arena_alloc_aligned(LumoArena *arena, size_t size, size_t alignment) {
    return lumo_arena_alloc_at(arena, size, alignment, 0);
}

size_t lumo_arena_header_size(void) { return LUMO_ARENA_HEADER_SIZE; }
uint64_t lumo_arena_bytes_taken(const LumoArena *arena) { return arena ? arena->bytes_taken : 0; }
uint64_t lumo_arena_bytes_requested(const LumoArena *arena) { return arena ? arena->bytes_requested : 0; }

// ---- scratch stack ----

void *lumo_temp_alloc(Lumo *player, size_t size) {
    if (!LUMO_IS_REAL_PLAYER(player)) return nullptr;
    uint32_t top = player->scratch_top;
    // The size is compared before rounding so that a huge request cannot wrap into a small one.
    if (size > top || ((size + 7) & ~(size_t)7) > top || LUMO_FAULT_POINT(LUMO_FAULT_SCRATCH, 0, size, LUMO_HERE)) {
        lumo_report(player, LUMO_ERROR_INTERNAL, "Internal temporary allocation failed - bug in Lumo");
        return nullptr;
    }
    // The area comes from the heap open; its free part is poisoned at the first use (and whenever it is
    // found open again), then kept so by the frees.
    if (top && !LUMO_IS_POISONED(player->scratch_base)) LUMO_POISON(player->scratch_base, top);
    top -= (uint32_t)((size + 7) & ~(size_t)7);
    player->scratch_top = top;
    LUMO_UNPOISON(player->scratch_base + top, size);
    return player->scratch_base + top;
}

void lumo_temp_free(Lumo *player, size_t size) {
    if (!LUMO_IS_REAL_PLAYER(player)) return;
    uint64_t rounded = size >= player->scratch_size ? player->scratch_size : ((size + 7) & ~(size_t)7);
    uint64_t top = (uint64_t)player->scratch_top + rounded;
    uint32_t new_top = (uint32_t)LUMO_MIN(top, (uint64_t)player->scratch_size);
    LUMO_POISON(player->scratch_base + player->scratch_top, new_top - player->scratch_top);
    player->scratch_top = new_top;
}
