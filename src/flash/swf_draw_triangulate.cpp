// Mesh and vertex-buffer caches: per-shape cached meshes in host vertex buffers, the process-wide map of
// live buffers (so that the host can announce a discarded one), each player's discard queue and the flush
// paths.
#include "lumo_heap.h"
#include "swf_draw.h"

LumoMutexBlock lumo_vbuf_map_lock;

// One live vertex buffer of the map (global heap).
typedef struct VertexBufferMapEntry {
    uint64_t slot;
    uint64_t handle;
    uint32_t id;
    uint32_t state;  // 0 empty, 1 live, 0xFFFFFFFF deleted
} VertexBufferMapEntry;

// The map is made on the first upload and freed at library shutdown.
static struct {
    VertexBufferMapEntry *table;
    uint32_t capacity;  // a power of two
    uint32_t live;
    uint32_t deleted;
    uint32_t grow_threshold;
    uint32_t purge_threshold;
} lumo_vbuf_map;

void lumo_vbuf_lock(void) { lumo_mutex_lock(&lumo_vbuf_map_lock); }

void lumo_vbuf_unlock(void) { lumo_mutex_unlock(&lumo_vbuf_map_lock); }

void lumo_vbuf_map_free(void) {
    if (lumo_vbuf_map.table != nullptr) lumo_global_free(lumo_vbuf_map.table);
    memset(&lumo_vbuf_map, 0, sizeof(lumo_vbuf_map));
}

// Nothing is uploaded before the mesh cache lands, so the map holds no triple to remove.
void lumo_vbuf_map_delete(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle) {
    (void)id;
    (void)slot;
    (void)handle;
}

void lumo_vbuf_flush_all(Lumo *player) { (void)player; }

void lumo_vbuf_process_queue(Lumo *player) { (void)player; }

void lumo_free_mesh_cache_entry(Lumo *player, struct MeshCacheEntry *entry) {
    (void)player;
    (void)entry;
}

void lumo_vbuf_flush_shape(Lumo *owner, struct ShapeInfo *shape, int32_t single_fill) {
    (void)owner;
    (void)shape;
    (void)single_fill;
}
