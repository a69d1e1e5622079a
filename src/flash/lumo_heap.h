// The heap core: two-level segregated-fit heaps over pools taken from the host's allocator, with 8-byte
// cells from slabs for tiny requests and direct host blocks for large ones. Every block carries a header
// word with its kind and memory category, so any block can be freed and measured on its own.
// A freed direct block of up to 8 MB stays with its heap (eight at most, 8 MB in all, the oldest going back
// first) for the next large request it fits with at most twice that usable, so that growing arrays and
// figures built again every frame reuse mapped memory; cached blocks count as free, and all of them go
// back to the host when the heap's last block in use is freed or the heap is destroyed.
#ifndef LUMO_HEAP_H
#define LUMO_HEAP_H

#include "lumo_base.h"

typedef struct LumoHeap LumoHeap;

enum {
    LUMO_HEAP_ALIGNMENT = 16,
    LUMO_HEAP_SLAB_SIZE = 2048,
    LUMO_HEAP_FIRST_POOL = 32768,
    LUMO_HEAP_LARGEST_POOL = 131072,
    LUMO_HEAP_DIRECT_THRESHOLD = 0xFF00,
    LUMO_HEAP_HEADER_SIZE = 4020,
    LUMO_HEAP_CREATE_SIZE = 4148  // header plus the 128-byte lock block
};

// One block in use, handed to heap-walk callbacks. For a tracked block (leak tracking) the block is its
// user area, the size the requested size, and file, line and the extra area are those recorded; interior
// is then 1 (the block lies inside a heap block). A slab is reported as one block of category 0.
typedef struct LumoBlockInfo {
    void *block;
    uint16_t category;
    size_t size;
    int32_t interior;
    const char *file;
    int32_t line;
    const void *extra;
    uint32_t extra_length;
} LumoBlockInfo;

typedef void (*LumoHeapWalkFunction)(void *user, const LumoBlockInfo *info);

// Takes 4,148 bytes from the allocator (header and lock block); null when that or the lock fails.
LumoHeap *lumo_heap_create(const LumoAllocator *allocator, int32_t with_lock);
// Returns every pool and direct block (cached ones included) to the host, then the header.
void lumo_heap_destroy(const LumoAllocator *allocator, LumoHeap *heap);
// Null when the host refuses or the size cannot be met. 8 bytes or less with category 0: a cell; from
// 65,280 bytes: a direct host block; otherwise a segregated-fit block. All are 16-byte aligned.
void *lumo_heap_alloc(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line);
void *lumo_heap_alloc_raw(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line);
// A tracked block (leak tracking) carrying the file, line and an extra area of extra_length bytes.
void *lumo_heap_alloc_tracked(LumoHeap *heap, size_t size, uint32_t category, const char *file, int32_t line,
                              const void *extra, uint32_t extra_length);
// Frees by kind. A block whose owner is not the caller's heap is freed only when its owner has a lock
// (the global heap, libraries); otherwise nothing happens. Null is ignored.
void lumo_heap_free(LumoHeap *caller, LumoHeap *owner, void *block);
void lumo_heap_free_raw(LumoHeap *heap, void *block);
// Null block: allocates. Size 0: frees, null. The same block when size <= usable <= 2 x size (it takes the
// new category); otherwise a new block with the contents copied. Null on failure, the old block kept.
void *lumo_heap_realloc(LumoHeap *heap, void *block, size_t size, uint32_t category);
size_t lumo_heap_usable_size(const void *block);
LumoHeap *lumo_heap_owner(const void *block);
uint32_t lumo_heap_category(const void *block);  // 0 for a cell
// Calls back for every block in use (under the heap's lock): pools and direct blocks in the order they
// were taken, a pool's blocks in address order. The callback must not use the heap.
void lumo_heap_walk(LumoHeap *heap, LumoHeapWalkFunction callback, void *user);
uint32_t lumo_heap_blocks_in_use(const LumoHeap *heap);
uint64_t lumo_heap_bytes_in_use(const LumoHeap *heap);

// The global heap (locked), created by LumoInit over the host's allocator or the page provider. Failing to
// create it stops the process: nothing of the library can run without it.
extern LumoHeap *lumo_global_heap;
extern LumoAllocator lumo_global_allocator;
void lumo_global_heap_init(const LumoAllocator *allocator);
void lumo_global_heap_shutdown(void);
// Category 0 blocks of the global heap, null on failure. Alignments above 16 must be powers of two.
void *lumo_global_alloc(size_t size);
void lumo_global_free(void *block);
void *lumo_global_alloc_aligned(size_t size, size_t alignment);
void *lumo_global_alloc_annotated(size_t size, size_t alignment, const char *file, int32_t line);

#endif
