// The layer between the renderer and the host's rendering table: the queue that defers texture and
// vertex-buffer frees to the thread that draws.
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_report.h"
#include "swf_draw.h"

LumoMutexBlock lumo_deferred_free_lock;

enum { LUMO_DEFERRED_VERTEX_BUFFER = 0, LUMO_DEFERRED_TEXTURE = 1 };

// One queued free (global heap).
typedef struct DeferredFree {
    uint32_t kind;
    void *handle;
    void **slot;
    struct DeferredFree *next;
} DeferredFree;

static DeferredFree *volatile lumo_deferred_head;

static void lumo_defer_free(uint32_t kind, void *handle, void **slot) {
    DeferredFree *node = (DeferredFree *)lumo_global_alloc(sizeof(DeferredFree));
    if (node == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory queuing a %s free",
                    kind == LUMO_DEFERRED_TEXTURE ? "texture" : "vertex buffer");
        return;
    }
    node->kind = kind;
    node->handle = handle;
    node->slot = slot;
    lumo_mutex_lock(&lumo_deferred_free_lock);
    node->next = lumo_deferred_head;
    lumo_deferred_head = node;
    lumo_mutex_unlock(&lumo_deferred_free_lock);
}

void lumo_defer_free_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot) {
    (void)player;
    lumo_defer_free(LUMO_DEFERRED_TEXTURE, handle, slot);
}

void lumo_defer_free_vertex_buffer(Lumo *player, PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot) {
    (void)player;
    lumo_defer_free(LUMO_DEFERRED_VERTEX_BUFFER, handle, slot);
}

// Empties the queue under the lock; with a table each node's free goes to the host first.
static void lumo_drain_deferred_frees(const PixaFunctions *table) {
    lumo_mutex_lock(&lumo_deferred_free_lock);
    while (lumo_deferred_head != nullptr) {
        DeferredFree *node = lumo_deferred_head;
        lumo_deferred_head = node->next;
        if (table != nullptr) {
            PixaStats stats;
            memset(&stats, 0, sizeof(stats));
            if (node->kind == LUMO_DEFERRED_TEXTURE)
                table->FreeTexture(node->handle, node->slot, &stats);
            else
                table->FreeVertexBuffer(node->handle, node->slot, &stats);
        }
        lumo_global_free(node);
    }
    lumo_mutex_unlock(&lumo_deferred_free_lock);
}

void lumo_flush_deferred_frees(void) {
    if (lumo_deferred_head == nullptr) return;
    // Frees need a table to go to; without one they wait for the next flush.
    if (lumo_pixa == nullptr) return;
    lumo_drain_deferred_frees(lumo_pixa);
}

void lumo_deferred_frees_shutdown(void) {
    if (lumo_deferred_head == nullptr) return;
    lumo_drain_deferred_frees(lumo_pixa);
}
