// The layer between the renderer and the host's rendering table: one wrapper per slot that the drawing
// code calls (profiler zone and statistics when the frame collects them), the drawing matrix, quads,
// rectangles and the rectangle batch, the text caret and frame, the debug highlight, stroke batches, the
// masking wrappers, and the queue that defers texture and vertex-buffer frees to the thread that draws.
#include <math.h>

#include "lumo_arena.h"
#include "lumo_config.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_draw.h"
#include "swf_mesh.h"
#include "swf_shape.h"

LumoMutexBlock lumo_deferred_free_lock;

enum { LUMO_DEFERRED_VERTEX_BUFFER = 0, LUMO_DEFERRED_TEXTURE = 1 };

// One queued free (global heap). The owner's slot may be gone or hold another handle by the time the free
// is carried out: the host is handed the node's own word, which holds the handle being freed.
typedef struct DeferredFree {
    uint32_t kind;
    void *handle;
    struct DeferredFree *next;
} DeferredFree;

static DeferredFree *lumo_deferred_head;

// Queuing a free never asks for memory: every handle that may be queued has its node here, taken from the
// global heap when the handle was asked of the host (lumo_make_texture_begin, lumo_make_vertex_buffer_begin).
// A queued free takes a node from the reserve; a handle given back at once, never made, or dropped by the
// host gives one back to the heap. Under the deferred-free lock.
static DeferredFree *lumo_deferred_reserve;
static uint32_t lumo_deferred_reserved;

static int32_t reserve_node(void) {
    DeferredFree *node = (DeferredFree *)lumo_global_alloc(sizeof(DeferredFree));
    if (node == nullptr) return 0;
    lumo_mutex_lock(&lumo_deferred_free_lock);
    node->next = lumo_deferred_reserve;
    lumo_deferred_reserve = node;
    lumo_deferred_reserved++;
    lumo_mutex_unlock(&lumo_deferred_free_lock);
    return 1;
}

// With the lock held: a node of the reserve, or null when it is empty.
static DeferredFree *take_reserved(void) {
    DeferredFree *node = lumo_deferred_reserve;
    if (node != nullptr) {
        lumo_deferred_reserve = node->next;
        lumo_deferred_reserved--;
    }
    return node;
}

void lumo_release_deferred_free_node(void) {
    lumo_mutex_lock(&lumo_deferred_free_lock);
    DeferredFree *node = take_reserved();
    lumo_mutex_unlock(&lumo_deferred_free_lock);
    if (node != nullptr) lumo_global_free(node);
}

uint32_t lumo_deferred_free_nodes_reserved(void) {
    lumo_mutex_lock(&lumo_deferred_free_lock);
    uint32_t count = lumo_deferred_reserved;
    lumo_mutex_unlock(&lumo_deferred_free_lock);
    return count;
}

static void lumo_defer_free(uint32_t kind, void *handle) {
    lumo_mutex_lock(&lumo_deferred_free_lock);
    DeferredFree *node = take_reserved();
    if (node == nullptr) {
        // Every handle is made with its node; one that was not could only have it from the heap.
        lumo_mutex_unlock(&lumo_deferred_free_lock);
        node = (DeferredFree *)lumo_global_alloc(sizeof(DeferredFree));
        if (node == nullptr) {
            lumo_report(nullptr, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory queuing a %s free",
                        kind == LUMO_DEFERRED_TEXTURE ? "texture" : "vertex buffer");
            return;
        }
        lumo_mutex_lock(&lumo_deferred_free_lock);
    }
    node->kind = kind;
    node->handle = handle;
    node->next = lumo_deferred_head;
    // Stored atomically: the flush peeks at the head without the lock.
    __atomic_store_n(&lumo_deferred_head, node, __ATOMIC_RELEASE);
    lumo_mutex_unlock(&lumo_deferred_free_lock);
}

void lumo_defer_free_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot) {
    (void)player;
    (void)slot;
    lumo_defer_free(LUMO_DEFERRED_TEXTURE, handle);
}

void lumo_defer_free_vertex_buffer(Lumo *player, PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot) {
    (void)player;
    (void)slot;
    lumo_defer_free(LUMO_DEFERRED_VERTEX_BUFFER, handle);
}

// Empties the queue under the lock; with a table each node's free goes to the host first.
static void lumo_drain_deferred_frees(const PixaFunctions *table) {
    lumo_mutex_lock(&lumo_deferred_free_lock);
    while (lumo_deferred_head != nullptr) {
        DeferredFree *node = lumo_deferred_head;
        __atomic_store_n(&lumo_deferred_head, node->next, __ATOMIC_RELEASE);
        if (table != nullptr) {
            PixaStats stats;
            memset(&stats, 0, sizeof(stats));
            if (node->kind == LUMO_DEFERRED_TEXTURE)
                table->FreeTexture(node->handle, &node->handle, &stats);
            else
                table->FreeVertexBuffer(node->handle, &node->handle, &stats);
        }
        lumo_global_free(node);
    }
    lumo_mutex_unlock(&lumo_deferred_free_lock);
}

void lumo_flush_deferred_frees(void) {
    // A peek without the lock: frees queued meanwhile wait for the next flush.
    if (__atomic_load_n(&lumo_deferred_head, __ATOMIC_ACQUIRE) == nullptr) return;
    // Frees need a table to go to; without one they wait for the next flush.
    if (lumo_pixa == nullptr) return;
    lumo_drain_deferred_frees(lumo_pixa);
}

void lumo_deferred_frees_shutdown(void) {
    if (__atomic_load_n(&lumo_deferred_head, __ATOMIC_ACQUIRE) != nullptr) lumo_drain_deferred_frees(lumo_pixa);
    // The nodes of handles that players still alive hold go with the heap.
    while (lumo_deferred_reserve != nullptr) lumo_release_deferred_free_node();
}

// ---- the host's texture and vertex-buffer builds ----

// Draws do not nest on a thread while a build is under way there, so one flag a thread serves.
static thread_local uint8_t t_texture_build;

int32_t lumo_texture_build_here(void) { return t_texture_build; }

void lumo_set_texture_build_here(int32_t building) { t_texture_build = building != 0; }

int32_t lumo_make_texture_begin(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                uint32_t flags, PixaTextureBuild *build, PixaStats *stats) {
    if (!reserve_node()) {
        // Refused as a host refusal is: what needed the texture is drawn without it. (A vertex buffer
        // refused so is drawn from memory as it would have been from the buffer.)
        lumo_draw_memory_refused();
        return 0;
    }
    lumo_set_texture_build_here(1);
    int32_t begun = lumo_pixa->MakeTexture_Begin(slot, width, height, format, flags, build, stats);
    if (!begun) {
        lumo_set_texture_build_here(0);
        lumo_release_deferred_free_node();
    }
    return begun;
}

PixaTextureHandle lumo_make_texture_end(PixaTextureBuild *build, PixaStats *stats) {
    PixaTextureHandle handle = lumo_pixa->MakeTexture_End(build, stats);
    lumo_set_texture_build_here(0);
    if (handle == nullptr) lumo_release_deferred_free_node();
    return handle;
}

void lumo_free_made_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot) {
    lumo_free_texture(player, handle, slot);
    lumo_release_deferred_free_node();
}

int32_t lumo_make_vertex_buffer_begin(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                      int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *stats) {
    if (!reserve_node()) return 0;
    int32_t begun = lumo_pixa->MakeVertexBuffer_Begin(slot, format, vertex_bytes, index_bytes, build, stats);
    if (!begun) lumo_release_deferred_free_node();
    return begun;
}

PixaVertexBufferHandle lumo_make_vertex_buffer_end(PixaVertexBufferBuild *build, PixaStats *stats) {
    PixaVertexBufferHandle handle = lumo_pixa->MakeVertexBuffer_End(build, stats);
    if (handle == nullptr) lumo_release_deferred_free_node();
    return handle;
}

// ---- statistics ----

static void clear_stats(PixaStats *stats) { memset(stats, 0, sizeof *stats); }

static const char *plural(uint32_t count) { return count == 1 ? "" : "s"; }

void lumo_report_draw_stats(Lumo *player, const PixaStats *stats) {
    if (!LUMO_IS_REAL_PLAYER(player) || !player->draw.stats_on || stats->flags == 0) return;
    uint32_t flags = stats->flags;
    if (lumo_proflux_detail != nullptr) {
        if (flags & 1) {
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d batch%s (%d tris, %d verts)", (int32_t)stats->batches,
                                  plural(stats->batches), (int32_t)(stats->indices / 3), (int32_t)stats->vertices);
            LUMO_PROFILER_PLOT("lumo/triangles", (double)(stats->indices / 3));
            LUMO_PROFILER_PLOT("lumo/vertices", (double)stats->vertices);
        }
        if (flags & 32) {
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d rendertarget change%s", (int32_t)stats->render_target_changes,
                                  plural(stats->render_target_changes));
            LUMO_PROFILER_PLOT("lumo/rendertarget changes", (double)stats->render_target_changes);
        }
        if (flags & 2)
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d blit%s (%d pixels)", (int32_t)stats->blits, plural(stats->blits),
                                  (int32_t)stats->blit_pixels);
        if (flags & 64)
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d clear%s (%d pixels)", (int32_t)stats->clears,
                                  plural(stats->clears), (int32_t)stats->clear_pixels);
        if (flags & 8)
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d freed object%s (%d bytes)", (int32_t)stats->freed_objects,
                                  plural(stats->freed_objects), (int32_t)stats->freed_bytes);
        if (flags & 16) {
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d defragmented object%s (%d bytes)",
                                  (int32_t)stats->defragmented_objects, plural(stats->defragmented_objects),
                                  (int32_t)stats->defragmented_bytes);
            LUMO_PROFILER_PLOT("lumo/objects defragmented", (double)stats->defragmented_objects);
        }
        if (flags & 4) {
            LUMO_PROFILER_MESSAGE(0, "(lumo/pixa) %d texture allocation%s (%d bytes)",
                                  (int32_t)stats->texture_allocations, plural(stats->texture_allocations),
                                  (int32_t)stats->texture_bytes);
            LUMO_PROFILER_PLOT("lumo/texture bytes allocated", (double)stats->texture_bytes);
        }
    }
    if (!player->draw.viewscope_frame) return;
    DrawFrameStats *sum = &player->draw.frame_stats;
    if (flags & 1) {
        sum->batches = (uint16_t)(sum->batches + stats->batches);
        sum->indices += stats->indices;
        sum->vertices += stats->vertices;
    }
    if (flags & 32) sum->render_target_changes = (uint16_t)(sum->render_target_changes + stats->render_target_changes);
    if (flags & 2) {
        sum->blits = (uint16_t)(sum->blits + stats->blits);
        sum->blit_pixels += stats->blit_pixels;
    }
    if (flags & 64) {
        sum->clears = (uint16_t)(sum->clears + stats->clears);
        sum->clear_pixels += stats->clear_pixels;
    }
    if (flags & 8) sum->freed_objects = (uint16_t)(sum->freed_objects + stats->freed_objects);
}

// ---- one wrapper per slot ----

void lumo_draw_indexed_triangles(Lumo *player, PixaRenderState *state, const PixaMeshData *mesh,
                                 PixaVertexBufferHandle buffer) {
    state->world_matrix = player->draw.matrix;
    PixaStats stats;
    clear_stats(&stats);
    if (!player->draw.stats_on) {
        lumo_pixa->DrawIndexedTriangles(state, mesh, buffer, &stats);
        return;
    }
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::DrawIndexedTriangles");
    lumo_pixa->DrawIndexedTriangles(state, mesh, buffer, &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
}

void lumo_pixel_rect_outward(const float *rect, int32_t *out) {
    out[0] = lumo_pixel_floor(rect[0]);
    out[1] = lumo_pixel_floor(rect[1]);
    out[2] = lumo_pixel_ceil(rect[2]);
    out[3] = lumo_pixel_ceil(rect[3]);
}

void lumo_filter_quad(Lumo *player, PixaRenderState *state, const float *rect) {
    int32_t pixels[4];
    lumo_pixel_rect_outward(rect, pixels);
    state->world_matrix = player->draw.matrix;
    PixaStats stats;
    clear_stats(&stats);
    LUMO_ZONE_BEGIN_INTS("(lumo/pixa)pixa::FilterQuad (%d x %d)", pixels[2] - pixels[0], pixels[3] - pixels[1]);
    lumo_pixa->FilterQuad(state, pixels[0], pixels[1], pixels[2], pixels[3], &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
}

void lumo_unlock_handles(Lumo *player) {
    PixaStats stats;
    clear_stats(&stats);
    if (!player->draw.stats_on) {
        lumo_pixa->UnlockHandles(&stats);
        return;
    }
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::UnlockHandles");
    lumo_pixa->UnlockHandles(&stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
}

int32_t lumo_try_lock_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot) {
    PixaStats stats;
    clear_stats(&stats);
    if (!player->draw.stats_on) return lumo_pixa->TryToLockTexture(handle, slot, &stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::TryToLockTexture");
    int32_t locked = lumo_pixa->TryToLockTexture(handle, slot, &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
    return locked;
}

int32_t lumo_try_lock_vertex_buffer(Lumo *player, PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot) {
    PixaStats stats;
    clear_stats(&stats);
    if (!player->draw.stats_on) return lumo_pixa->TryToLockVertexBuffer(handle, slot, &stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::TryToLockVertexBuffer");
    int32_t locked = lumo_pixa->TryToLockVertexBuffer(handle, slot, &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
    return locked;
}

void lumo_start_masking(Lumo *player, const float *rect, int32_t slot) {
    if (lumo_pixa->StartMasking == nullptr) return;
    memcpy(player->draw.mask_rect[slot], rect, sizeof player->draw.mask_rect[slot]);
    int32_t pixels[4];
    lumo_pixel_rect_outward(rect, pixels);
    PixaStats stats;
    clear_stats(&stats);
    if (!player->draw.stats_on) {
        lumo_pixa->StartMasking(pixels, slot, &stats);
        return;
    }
    LUMO_ZONE_BEGIN("(lumo/pixa)lumo_start_masking");
    lumo_pixa->StartMasking(pixels, slot, &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
}

void lumo_end_masking(Lumo *player, int32_t slot) {
    if (lumo_pixa->EndMasking == nullptr) return;
    int32_t pixels[4];
    lumo_pixel_rect_outward(player->draw.mask_rect[slot], pixels);
    PixaStats stats;
    clear_stats(&stats);
    if (!player->draw.stats_on) {
        lumo_pixa->EndMasking(pixels, slot, &stats);
        return;
    }
    LUMO_ZONE_BEGIN("(lumo/pixa)lumo_end_masking");
    lumo_pixa->EndMasking(pixels, slot, &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
}

void lumo_free_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot) {
    (void)player;
    (void)slot;
    // As for the queued frees, the host gets a word of the library's that holds the handle.
    PixaTextureHandle held = handle;
    PixaStats stats;
    clear_stats(&stats);
    lumo_pixa->FreeTexture(handle, &held, &stats);
}

// ---- the drawing matrix ----

void lumo_set_draw_matrix(Lumo *player, const float *matrix) {
    LumoDrawState *draw = &player->draw;
    memcpy(draw->matrix, matrix, sizeof draw->matrix);
    draw->scale_x = sqrtf(matrix[0] * matrix[0] + matrix[2] * matrix[2]);
    draw->scale_y = sqrtf(matrix[1] * matrix[1] + matrix[3] * matrix[3]);
}

void lumo_set_draw_translation(Lumo *player, const float *matrix) {
    player->draw.matrix[4] = matrix[4];
    player->draw.matrix[5] = matrix[5];
}

// ---- quads and rectangles ----

// Four corners in quad order (x0, y0), (x1, y0), (x1, y1), (x0, y1).
static void quad_vertices(float *out, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                          float t1) {
    const float v[16] = {x0, y0, s0, t0, x1, y0, s1, t0, x1, y1, s1, t1, x0, y1, s0, t1};
    memcpy(out, v, sizeof v);
}

static void draw_vertices(Lumo *player, PixaRenderState *state, const void *vertices, uint32_t count,
                          uint32_t format) {
    PixaMeshData mesh;
    mesh.vertices = (uint64_t)(uintptr_t)vertices;
    mesh.indices = 0;
    mesh.vertex_count = count;
    mesh.index_count = 0;
    mesh.vertex_format = format;
    lumo_draw_indexed_triangles(player, state, &mesh, nullptr);
}

void lumo_draw_quad(Lumo *player, PixaRenderState *state, float x0, float y0, float x1, float y1, float s0,
                    float t0, float s1, float t1) {
    float v[16];
    quad_vertices(v, x0, y0, x1, y1, s0, t0, s1, t1);
    draw_vertices(player, state, v, 4, LUMO_VERTEX_XYST);
}

void lumo_draw_rect(Lumo *player, PixaRenderState *state, float x0, float y0, float x1, float y1) {
    const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    draw_vertices(player, state, v, 4, LUMO_VERTEX_XY);
}

void lumo_draw_mesh_part(Lumo *player, PixaRenderState *state, uint64_t vertices, uint64_t indices,
                         uint32_t vertex_count, uint32_t index_count, uint32_t format, PixaVertexBufferHandle buffer) {
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_batch");
    PixaMeshData mesh;
    mesh.vertices = vertices;
    mesh.indices = indices;
    mesh.vertex_count = vertex_count;
    mesh.index_count = index_count;
    mesh.vertex_format = format;
    lumo_draw_indexed_triangles(player, state, &mesh, buffer);
    LUMO_ZONE_END();
}

// ---- the rectangle batch ----

void lumo_begin_buffered_rects(Lumo *player, const PixaRenderState *state) {
    LumoDrawState *draw = &player->draw;
    draw->rect_vertices = (float *)lumo_temp_alloc(player, LUMO_RECT_BATCH_BYTES);
    draw->rect_count = 0;
    draw->rect_key = -1;
    if (state != &draw->rect_state) memcpy(&draw->rect_state, state, sizeof draw->rect_state);
}

void lumo_flush_buffered_rects(Lumo *player) {
    LumoDrawState *draw = &player->draw;
    if (draw->rect_count == 0) return;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_flush_buffered_rects");
    if (draw->rect_key >= 0) draw->rect_state.point_sampling = (uint8_t)draw->rect_key;
    draw_vertices(player, &draw->rect_state, draw->rect_vertices, (uint32_t)draw->rect_count / 4, LUMO_VERTEX_XYST);
    draw->rect_count = 0;
    draw->rect_key = -1;
    LUMO_ZONE_END();
}

void lumo_add_buffered_rect(Lumo *player, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                            float t1, int32_t key) {
    LumoDrawState *draw = &player->draw;
    if (draw->rect_vertices == nullptr) return;
    if (draw->rect_count + 16 > LUMO_RECT_BATCH_FLOATS) lumo_flush_buffered_rects(player);
    if (key != draw->rect_key) {
        if (draw->rect_key >= 0) lumo_flush_buffered_rects(player);
        draw->rect_key = (int8_t)key;
    }
    quad_vertices(draw->rect_vertices + draw->rect_count, x0, y0, x1, y1, s0, t0, s1, t1);
    draw->rect_count += 16;
}

void lumo_flush_draw_state(Lumo *player) {
    LumoDrawState *draw = &player->draw;
    lumo_flush_buffered_rects(player);
    lumo_unlock_handles(player);
    if (draw->rect_vertices != nullptr) {
        lumo_temp_free(player, LUMO_RECT_BATCH_BYTES);
        draw->rect_vertices = nullptr;
    }
}

// ---- the text caret and frame, the debug highlight ----

// A reset state for flat colour: no stroke mesh, no texture, replace.
static void flat_state(Lumo *player, PixaRenderState *state) {
    lumo_renderstate_reset(player, state);
    state->flags &= ~(uint32_t)PIXA_STATE_STROKE;
    state->texture_kind = PIXA_TEXTURE_NONE;
    state->blend_kind = PIXA_BLEND_REPLACE;
}

void lumo_draw_text_cursor(Lumo *player, float x, float y0, float y1, uint32_t color) {
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_text_cursor");
    PixaRenderState state;
    flat_state(player, &state);
    lumo_renderstate_set_color_bytes(&state, (uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color, 255);
    // The caret keeps its pixel width whatever the scale.
    float w = 0.5f * lumo_text_cursor_width / player->draw.scale_x;
    lumo_draw_quad(player, &state, x - w, y0, x + w, y1, 0.0f, 0.0f, 0.0f, 0.0f);
    LUMO_ZONE_END();
}

static void color_through(PixaRenderState *state, int32_t color, const Cxform *cxform) {
    uint32_t rgb = (uint32_t)color;
    lumo_renderstate_set_color_cxform(state, (uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb, 255, cxform);
}

// The frame's state: alpha blending for a transform that fades, its offsets when it has them.
static void frame_state(Lumo *player, PixaRenderState *state, const Cxform *cxform) {
    flat_state(player, state);
    if (cxform != nullptr && cxform->has_mult && cxform->mult[3] < 1.0f) state->blend_kind = PIXA_BLEND_ALPHA;
    if (cxform != nullptr && cxform->has_add) state->color_offsets = cxform->add;
}

void lumo_draw_text_border(Lumo *player, float x0, float y0, float x1, float y1, int32_t border, int32_t background,
                           const Cxform *cxform) {
    if (border == 0 && background == 0) return;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_text_border");
    PixaRenderState state;
    frame_state(player, &state, cxform);
    float px = 1.0f / player->draw.scale_x, py = 1.0f / player->draw.scale_y;
    if (background >= 0) {
        color_through(&state, background, cxform);
        lumo_draw_quad(player, &state, x0 + px, y0 + py, x1 - px, y1 - py, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    if (border >= 0) {
        color_through(&state, border, cxform);
        lumo_begin_buffered_rects(player, &state);
        lumo_add_buffered_rect(player, x0, y0, x1, y0 + py, 0.0f, 0.0f, 0.0f, 0.0f, 0);
        lumo_add_buffered_rect(player, x0, y0, x0 + px, y1, 0.0f, 0.0f, 0.0f, 0.0f, 0);
        lumo_add_buffered_rect(player, x0, y1 - py, x1, y1, 0.0f, 0.0f, 0.0f, 0.0f, 0);
        lumo_add_buffered_rect(player, x1 - px, y0, x1, y1, 0.0f, 0.0f, 0.0f, 0.0f, 0);
        lumo_flush_draw_state(player);
    }
    LUMO_ZONE_END();
}

void lumo_draw_text_highlight(Lumo *player, float x0, float y0, float x1, float y1, uint32_t color,
                              const Cxform *cxform) {
    PixaRenderState state;
    frame_state(player, &state, cxform);
    color_through(&state, (int32_t)(color & 0xFFFFFFu), cxform);
    lumo_draw_quad(player, &state, x0, y0, x1, y1, 0.0f, 0.0f, 0.0f, 0.0f);
}

void lumo_draw_highlight_rect(Lumo *player, float x0, float y0, float x1, float y1, uint32_t color) {
    PixaRenderState state;
    flat_state(player, &state);
    lumo_renderstate_set_color_bytes(&state, (uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color, 255);
    const float edges[4][4] = {
        {x0, y0, x1, y0 + 1.0f}, {x0, y0, x0 + 1.0f, y1}, {x0, y1 - 1.0f, x1, y1}, {x1 - 1.0f, y0, x1, y1}};
    for (int32_t i = 0; i < 4; i++) lumo_filter_quad(player, &state, edges[i]);
    state.blend_kind = PIXA_BLEND_ALPHA;
    state.color[3] = 0.0625f;
    const float whole[4] = {x0, y0, x1, y1};
    lumo_filter_quad(player, &state, whole);
}

// ---- stroke batches ----

void lumo_draw_stroke_batch(Lumo *player, const LineStyle *line_style, const Cxform *cxform, const void *vertices,
                            uint32_t vertex_count, const uint16_t *indices, uint32_t index_count) {
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_stroke_mesh");
    PixaRenderState state;
    // The stroke builder holds the scratch stack: the fill's texture was made before the strokes
    // (lumo_prepare_line_style_fill), and one that could not be made then is drawn without.
    player->draw.stroke_batch = 1;
    lumo_setup_fill_style(player, &state, &line_style->fill, -1.0f, cxform, nullptr, nullptr, player->draw.matrix);
    player->draw.stroke_batch = 0;
    // Stroke vertices are in pixels: the texture matrix is moved from object space into pixel space.
    float inverse[6];
    if (state.texgen && lumo_invert_matrix(inverse, player->draw.matrix)) {
        for (int32_t row = 0; row < 2; row++) {
            float *m = state.texture_matrix + 4 * row;
            float m0 = m[0], m1 = m[1];
            m[0] = m0 * inverse[0] + m1 * inverse[1];
            m[1] = m0 * inverse[2] + m1 * inverse[3];
            m[3] = m[3] + m0 * inverse[4] + m1 * inverse[5];
        }
    }
    state.flags |= PIXA_STATE_STROKE;
    state.blend_kind = PIXA_BLEND_ALPHA;
    if (index_count != 0) {
        PixaMeshData mesh;
        mesh.vertices = (uint64_t)(uintptr_t)vertices;
        mesh.indices = (uint64_t)(uintptr_t)indices;
        mesh.vertex_count = vertex_count;
        mesh.index_count = index_count;
        mesh.vertex_format = LUMO_VERTEX_STROKE;
        lumo_draw_indexed_triangles(player, &state, &mesh, nullptr);
        lumo_unlock_handles(player);
    }
    LUMO_ZONE_END();
}

void lumo_draw_stroke_mesh(Lumo *player, const MeshChunk *chunk, const Cxform *cxform) {
    lumo_draw_stroke_batch(player, chunk->line_style, cxform, chunk->vertices, chunk->vertex_count, chunk->indices,
                           chunk->index_count);
}

void lumo_draw_batch(Lumo *player, PixaRenderState *state, const MeshPart *part, PixaVertexBufferHandle buffer) {
    lumo_draw_mesh_part(player, state, part->vertices, part->indices, part->vertex_count, part->index_count,
                        part->vertex_format, buffer);
}

void lumo_prepare_line_style_fill(Lumo *player, const LineStyle *line_style) {
    PixaRenderState state;
    lumo_setup_fill_style(player, &state, &line_style->fill, -1.0f, nullptr, nullptr, nullptr, nullptr);
}
