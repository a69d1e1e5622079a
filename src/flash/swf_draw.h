// Rendering: what the rest of the library calls of the renderer. Draw bodies behind the guarded exports,
// render-cache flushes, the deferred-free queue and the vertex-buffer map, texture construction for the
// image decoders, faux-3D and stage rotation, world matrices and bounds, matrix and box helpers and the
// pixel row converters.
#ifndef SWF_DRAW_H
#define SWF_DRAW_H

#include "lumo_base.h"
#include "lumo_platform.h"
#include "swf_geometry.h"

struct DisplayNode;
struct MeshCacheEntry;
struct ShapeInfo;
struct TextureSubstitutionRecord;
struct As3NativeCall;
struct FilterRecord;

// ---- process-wide state ----

// The three global locks made by LumoInit and destroyed by LumoShutdown (kind 0 each).
extern LumoMutexBlock lumo_texsub_lock;         // texture-substitution table
extern LumoMutexBlock lumo_deferred_free_lock;  // queue of deferred texture and vertex-buffer frees
extern LumoMutexBlock lumo_vbuf_map_lock;       // vertex-buffer handle map and every handle slot

extern Lumo *lumo_drawing_player;     // the player whose tile is being drawn, else null
extern Lumo *lumo_last_drawn_player;  // the player whose frame was started last (never cleared)

// Gamma 2.2 tables of the texture code (scale 16384): to-linear L and the half-way thresholds H.
enum { LUMO_GAMMA_SCALE = 16384 };
extern int16_t lumo_gamma_to_linear[256];
extern int16_t lumo_gamma_threshold[256];
// Square-root table at the same scale: lumo_sqrt_table[i] = trunc(sqrt(i / 255) * 16384).
extern int16_t lumo_sqrt_table[256];

// ---- draw bodies (run inside the entry guard of their exports) ----

void lumo_player_draw(Lumo *player);
void lumo_player_draw_tile(Lumo *player, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding,
                           const char *export_name);
// Returns non-zero when the frame was started and tiles may be drawn.
int32_t lumo_player_draw_tiles_start(Lumo *player, int32_t end_stretch);
void lumo_player_draw_tiles_end(Lumo *player);
// LumoPlayerFlushAll (release 0) and player destruction (release 1).
void lumo_flush_render_caches(Lumo *player, int32_t release);

// ---- faux 3-D and stage rotation ----

// corner, edge0 and edge1 are three floats each: the first corner and the edges to the other two.
void lumo_compute_faux3d_plane(Lumo *player, const float *corner, const float *edge0, const float *edge1);
void lumo_set_stage_rotation(Lumo *player, int32_t rotation);
void lumo_setup_faux3d_projection(Lumo *player);

// ---- deferred frees and the vertex-buffer caches ----

// Queue a host free for the drawing thread; any thread, any time (the player is not used).
void lumo_defer_free_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot);
void lumo_defer_free_vertex_buffer(Lumo *player, PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot);
// Hands every queued free to the host (FreeTexture / FreeVertexBuffer), newest first.
void lumo_flush_deferred_frees(void);
// Library shutdown: hands the queued frees to the installed table, or drops them without one, so that no
// node outlives the global heap.
void lumo_deferred_frees_shutdown(void);

void lumo_vbuf_lock(void);
void lumo_vbuf_unlock(void);
// With the map lock held: removes the (id, slot, handle) triple when present.
void lumo_vbuf_map_delete(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle);
// Frees the process-wide vertex-buffer map (library shutdown).
void lumo_vbuf_map_free(void);
// Flushes the cached meshes and vertex buffers of every definition and display tree of a player.
void lumo_vbuf_flush_all(Lumo *player);
// Releases the vertex buffers the host discarded since the last tick (first step of a tick).
void lumo_vbuf_process_queue(Lumo *player);
void lumo_free_mesh_cache_entry(Lumo *player, struct MeshCacheEntry *entry);
// Releases every cached mesh of one shape (its buffers go to the deferred-free queue).
void lumo_vbuf_flush_shape(Lumo *owner, struct ShapeInfo *shape, int32_t single_fill);

// ---- textures ----

// Hands the two-texel anti-alias ramp to the installed table (slot 4); nothing without a table.
void lumo_set_antialias_texture(void);
// Fills the gamma and square-root tables; once, at library start-up.
void lumo_init_gamma_tables(void);

// A texture under construction, handed to the image decoders so that they write rows straight into it.
typedef struct TextureWriter {
    Lumo *player;
    PixaTextureBuild *build;
} TextureWriter;

// The current block of rows: returns its first row and writes its row count and stride in bytes.
uint8_t *lumo_get_image_pixels(TextureWriter *writer, int32_t *out_rows, int32_t *out_stride);
// Asks the host for the next block of rows (MakeTexture_More); lumo_get_image_pixels then describes it.
void lumo_make_texture_more(TextureWriter *writer);

// The row converters (LumoRowConverter, lumo_pick_pixel_converter) are in swf_geometry.h.

// ---- texture substitution ----

void lumo_texsub_release(Lumo *player, struct TextureSubstitutionRecord *record);

// ---- world matrices, bounds and the bounds pass ----

// (swf_draw_bounds.cpp; the matrix and box helpers are in swf_geometry.h.)
// 2x3 matrices are six floats a, c, b, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty.
// The node's matrix combined with all its parents' (parent applied last); the stage gives the identity, a
// node without parent other than the stage its own matrix.
void lumo_get_world_matrix(Lumo *player, struct DisplayNode *node, float *out_matrix);
// The same, with a translation by minus the scroll rectangle's x and y after every parent that has one;
// a node without parent (the stage included) gives its own matrix.
void lumo_get_world_matrix_3d(Lumo *player, struct DisplayNode *node, float *out_matrix);
// As lumo_get_world_matrix_3d, but the stage gives the identity.
void lumo_get_world_matrix_3d_from_stage(Lumo *player, struct DisplayNode *node, float *out_matrix);
// 1 with the local bounds of the node and its children; 0 with (0, 0, 0, 0) when there is nothing.
int32_t lumo_get_bounds(Lumo *player, float *out_rect, struct DisplayNode *node);
// Grows box by the node's bounds under the matrix (null: the node's own matrix is not applied).
void lumo_collect_bounds(Lumo *player, const float *matrix, float *box, struct DisplayNode *node);
// The bounds pass: records every node's world bounds (display pixels) from the parent matrix down; 1 when
// the node has bounds. The glyph notes are taken when a scan list is given.
struct GlyphNote;
int32_t lumo_compute_bounds(Lumo *player, const float *parent_matrix, struct DisplayNode *node,
                            struct GlyphNote *scan_list, int32_t *scan_count, int32_t in_3d);
// Grows a box by what a filter draws outside it.
void lumo_filter_pad_bounds(Lumo *player, float *box, const struct FilterRecord *filter);
// The bounds pass over the whole tree from the stage, without glyph notes (the mouse search runs it).
void lumo_fontcache_scan_stage(Lumo *player, const float *matrix);

// 4x4 matrices: sixteen floats, row-major.
void lumo_mat4_transpose(float *out, const float *in);
void lumo_mat4_multiply(float *out, const float *a, const float *b);
void lumo_mat2d_to_mat4(Lumo *player, float *out, const float *matrix);
void lumo_mat2d_to_mat4_viewport(Lumo *player, float *out, const float *matrix);

// ---- debugging connection ----

void lumo_viewscope_send_display_list(Lumo *player);

#endif
