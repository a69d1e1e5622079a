// The player record's memory: its own heap, the record allocated from it, its arena and its scratch area,
// and their teardown (the heap goes last and takes everything left in it, the record included).
#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_player.h"
#include "lumo_report.h"

enum { RECORD_ARENA_CHUNK = 8192 };

static const char creation_oom[] = "Out of memory during Player/Library creation";

Lumo *lumo_create_record(const LumoAllocator *allocator, int32_t with_lock) {
    LumoHeap *heap = lumo_heap_create(allocator, with_lock);
    if (!heap) {
        lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, creation_oom);
        return nullptr;
    }
    Lumo *record = (Lumo *)lumo_heap_alloc(heap, sizeof(Lumo), LUMO_MEM_GENERAL_MAINSTRUCT, LUMO_HERE);
    if (record) {
        memset(record, 0, sizeof *record);
        for (int32_t i = 0; i < LUMO_SOUND_CHANNELS; i++) record->channel_voice[i] = -1;
        record->value_ref_limit = 100;
        record->allocator = *allocator;
        record->heap = heap;
        record->category_blocks[LUMO_MEM_GENERAL_ALLOCATOR] = 1;
        record->category_bytes[LUMO_MEM_GENERAL_ALLOCATOR] = LUMO_HEAP_HEADER_SIZE;
        record->category_blocks[LUMO_MEM_GENERAL_MAINSTRUCT] = 1;
        record->category_bytes[LUMO_MEM_GENERAL_MAINSTRUCT] = (uint32_t)sizeof(Lumo);
        record->arena = lumo_arena_create(RECORD_ARENA_CHUNK, RECORD_ARENA_CHUNK, heap);
    }
    if (record && record->arena) {
        record->category_blocks[LUMO_MEM_GENERAL_ALLOCATOR]++;
        record->category_bytes[LUMO_MEM_GENERAL_ALLOCATOR] += LUMO_ARENA_HEADER_SIZE;
        record->scratch_base =
            (uint8_t *)lumo_alloc_nothrow(record, LUMO_SCRATCH_SIZE, LUMO_MEM_SHAREDTEMP, __FILE__);
    }
    if (!record || !record->arena || !record->scratch_base) {
        lumo_heap_destroy(allocator, heap);
        lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, creation_oom);
        return nullptr;
    }
    record->scratch_size = LUMO_SCRATCH_SIZE;
    record->scratch_top = LUMO_SCRATCH_SIZE;
    return record;
}

void lumo_destroy_record(Lumo *player) {
    if (!LUMO_IS_REAL_PLAYER(player)) return;
    lumo_free(player, player->scratch_base);
    player->scratch_base = nullptr;
    player->scratch_size = player->scratch_top = 0;
    lumo_arena_destroy(player->arena);
    player->arena = nullptr;
    if (lumo_leak_callback) lumo_report_leaks(player, lumo_leak_callback);
    // The record lives in its heap: keep what the destruction needs outside it.
    LumoAllocator allocator = player->allocator;
    LumoHeap *heap = player->heap;
    lumo_heap_destroy(&allocator, heap);
}
