// Rendering: what the rest of the library calls of the renderer. Draw bodies behind the guarded exports,
// render-cache flushes, the deferred-free queue and the vertex-buffer map, texture construction for the
// image decoders, faux-3D and stage rotation, world matrices and bounds, matrix and box helpers and the
// pixel row converters.
#ifndef SWF_DRAW_H
#define SWF_DRAW_H

#include "lumo_base.h"
#include "lumo_platform.h"
#include "swf_geometry.h"

#include "swf_draw_types.h"

struct DisplayNode;
struct MeshCacheEntry;
struct ShapeInfo;
struct ShapeOutline;
struct FillStyle;
struct LineStyle;
struct BitmapDef;
struct TextureSubstitutionRecord;
struct As3NativeCall;
struct FilterRecord;
struct Cxform;
struct GradientRecord;

// ---- process-wide state ----

// The three global locks made by LumoInit and destroyed by LumoShutdown (kind 0 each).
extern LumoMutexBlock lumo_texsub_lock;         // texture-substitution table
extern LumoMutexBlock lumo_deferred_free_lock;  // queue of deferred texture and vertex-buffer frees
extern LumoMutexBlock lumo_vbuf_map_lock;       // vertex-buffer handle map and every handle slot

// The player whose tile is being drawn (null between tiles), and the player whose frame was started last
// (the default of LumoPixaSendWarning; forgotten when that player is destroyed). Both are read from other
// threads: use the accessors.
Lumo *lumo_get_drawing_player(void);
Lumo *lumo_get_last_drawn_player(void);
extern Lumo *lumo_drawing_player;     // the words behind the accessors (atomic access only)
extern Lumo *lumo_last_drawn_player;
// Player destruction: the player stops being the default of the back end's warnings, and the renderer's
// own blocks of it are freed.
void lumo_draw_forget_player(Lumo *player);
void lumo_draw_release_scan_list(Lumo *player);
// The glyph scan of a frame gives back the host's calculation buffer (which one drawing player holds at a
// time).
void lumo_draw_release_scan_buffer(Lumo *player);

// Blink of the text caret, shared by all players (LumoSetTextCursorFlash): the caret is drawn while the
// phase is not negative. Players on other threads change them: read them atomically.
enum { LUMO_TEXT_CURSOR_TIME_MAX = 3600000 };  // the longest caret period a host may set, in ms
extern int32_t lumo_text_cursor_period;        // ms, default 800
extern int32_t lumo_text_cursor_visible_time;  // ms, default 400
extern int32_t lumo_text_cursor_phase;         // ms
// Sets the last blink time and the phase to 0 (player creation).
void lumo_reset_text_cursor_flash(void);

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
// The last step of the flush: the glyph cache, then the gradient and bitmap textures of the dictionary.
void lumo_flush_definition_textures(Lumo *player, int32_t release);

// ---- the interface layer: one wrapper per slot of the host's table (swf_draw_interface.cpp) ----
// With the frame's statistics on, each enters its profiler zone and sums the host's statistics.

// Sums one statistics record into the frame's (while a display dump is out) and tells the profiler.
void lumo_report_draw_stats(Lumo *player, const PixaStats *stats);
// Stores the drawing matrix in the state first.
void lumo_draw_indexed_triangles(Lumo *player, PixaRenderState *state, const PixaMeshData *mesh,
                                 PixaVertexBufferHandle buffer);
// The rectangle (x0, y0, x1, y1 in pixels) is rounded outward.
void lumo_filter_quad(Lumo *player, PixaRenderState *state, const float *rect);
void lumo_unlock_handles(Lumo *player);
int32_t lumo_try_lock_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot);
int32_t lumo_try_lock_vertex_buffer(Lumo *player, PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot);
// Nothing when the host has no masking slots; the rectangle is recorded for the slot.
void lumo_start_masking(Lumo *player, const float *rect, int32_t slot);
void lumo_end_masking(Lumo *player, int32_t slot);
void lumo_free_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot);
// Floor of x0 and y0, ceiling of x1 and y1.
void lumo_pixel_rect_outward(const float *rect, int32_t *out);

// The drawing matrix and its two scales; the second form replaces only the translation.
void lumo_set_draw_matrix(Lumo *player, const float *matrix);
void lumo_set_draw_translation(Lumo *player, const float *matrix);

// One quad of x, y, s, t vertices; one rectangle of x, y vertices (coordinates from the texture matrix).
void lumo_draw_quad(Lumo *player, PixaRenderState *state, float x0, float y0, float x1, float y1, float s0,
                    float t0, float s1, float t1);
void lumo_draw_rect(Lumo *player, PixaRenderState *state, float x0, float y0, float x1, float y1);
// One part of a cached or temporary mesh (the fields of a mesh part record), in its zone.
void lumo_draw_mesh_part(Lumo *player, PixaRenderState *state, uint64_t vertices, uint64_t indices,
                         uint32_t vertex_count, uint32_t index_count, uint32_t format, PixaVertexBufferHandle buffer);

// The rectangle batch: up to 128 quads of one state per draw call, split when full or when the key (the
// point-sampling byte) changes. Its 8 KB come from the scratch stack: close it before releasing anything
// taken after it.
void lumo_begin_buffered_rects(Lumo *player, const PixaRenderState *state);
void lumo_add_buffered_rect(Lumo *player, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                            float t1, int32_t key);
void lumo_flush_buffered_rects(Lumo *player);
// Flushes, unlocks the handles and releases the batch's scratch.
void lumo_flush_draw_state(Lumo *player);

// The text caret (0xRRGGBB), the text-field frame (negative colours are not drawn) and the debug highlight.
void lumo_draw_text_cursor(Lumo *player, float x, float y0, float y1, uint32_t color);
void lumo_draw_text_border(Lumo *player, float x0, float y0, float x1, float y1, int32_t border, int32_t background,
                           const struct Cxform *cxform);
// A selection highlight: the whole rectangle in one colour (0xRRGGBB), as the frame colours it.
void lumo_draw_text_highlight(Lumo *player, float x0, float y0, float x1, float y1, uint32_t color,
                              const struct Cxform *cxform);
void lumo_draw_highlight_rect(Lumo *player, float x0, float y0, float x1, float y1, uint32_t color);
// One batch of a stroke mesh (pixel-space stroke vertices) with its line style's fill.
void lumo_draw_stroke_batch(Lumo *player, const struct LineStyle *line_style, const struct Cxform *cxform,
                            const void *vertices, uint32_t vertex_count, const uint16_t *indices,
                            uint32_t index_count);
// A stroke batch of the stroke builder, and one part of a mesh part record.
void lumo_draw_stroke_mesh(Lumo *player, const struct MeshChunk *chunk, const struct Cxform *cxform);
void lumo_draw_batch(Lumo *player, PixaRenderState *state, const struct MeshPart *part, PixaVertexBufferHandle buffer);
// Makes sure the line style's gradient texture exists and is locked before its strokes are drawn.
void lumo_prepare_line_style_fill(Lumo *player, const struct LineStyle *line_style);

// ---- render states and render-target levels (swf_draw_renderstate.cpp) ----

RenderTargetLevel *lumo_current_level(Lumo *player);
// What drawing at the current level is culled to before masks and clips: the tile at level 0.
const float *lumo_level_reach(const Lumo *player);
// A state for the current level, every field set: no texture, white, identity mesh transform, the level's
// clip and masks, zeros elsewhere.
void lumo_renderstate_reset(Lumo *player, PixaRenderState *state);
void lumo_renderstate_set_color(PixaRenderState *state, float r, float g, float b, float a);
void lumo_renderstate_set_color_bytes(PixaRenderState *state, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The colour through the transform's multipliers (offsets are the caller's: point color_offsets at them).
void lumo_renderstate_set_color_cxform(PixaRenderState *state, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                                       const struct Cxform *cxform);
// ClearMaskBits for the level's released slots, which become free.
void lumo_clear_mask_bits(Lumo *player);
// Frame start: level 0 alone, its bookkeeping cleared.
void lumo_reset_render_targets(Lumo *player);
// A rectangle's pixels (outward) within the display: what a render target made for it covers.
void lumo_target_pixels(const Lumo *player, const float *rect, int32_t *pixels);
// Pushes a level and starts an off-screen target over the rectangle (rounded outward, clamped to the
// display). Flags for the host: 2, plus 1, 4 and 8 for A, B and C; with A (a filter's target) the new
// level's reach is the target's pixels. 0 (nothing changed) for an empty rectangle, at the level limit, or
// when the host refuses.
int32_t lumo_start_texture_draw_buffer(Lumo *player, const float *rect, uint32_t flag_a, uint32_t flag_b,
                                       uint32_t flag_c);
// Ends the target and pops its level; the host's texture of it.
PixaTextureHandle lumo_end_texture_draw_buffer(Lumo *player);
// The clip rectangle from the level's reach, the active masks' boxes and the level's own clip.
void lumo_update_clip_rect(Lumo *player);

// ---- mask slots and clip rectangles (swf_draw_mask.cpp) ----

// Frame start: every slot free.
void lumo_reset_mask_slots(Lumo *player);
// A slot for a mask ending at the depth (owner: the container whose walk releases it), or -1 after report
// 106 when none is left.
int32_t lumo_alloc_mask_slot(Lumo *player, struct DisplayNode *owner, uint16_t end_depth);
// The mask's content is drawn: its bit becomes active and the clip narrows to its box.
void lumo_finish_mask(Lumo *player, int32_t slot, const float *box);
void lumo_release_mask_slot(Lumo *player, int32_t slot);
// Clips to a local rectangle under a matrix: axis-aligned boxes narrow the level's clip, others are drawn
// into a mask slot. Undone by lumo_pop_clip_rect with the same save.
void lumo_push_clip_rect(Lumo *player, ClipSave *save, const float *rect, const float *matrix);
void lumo_pop_clip_rect(Lumo *player, const ClipSave *save);
// The axis-aligned part of a push.
void lumo_intersect_level_clip(Lumo *player, ClipSave *save, RenderTargetLevel *level, const float *box);
// The level's clip = the saved text clip moved by (dx, dy) (the text-effect copies).
void lumo_offset_tile_rect(Lumo *player, RenderTargetLevel *level, int32_t dx, int32_t dy);

// ---- the scene walk (swf_draw_scene.cpp) ----

// Draws the children of a container in drawing order with their masks; 1 with the union of their pixel
// bounds in bounds, 0 when nothing was drawn.
int32_t lumo_draw_children(Lumo *player, const float *parent_matrix, struct DisplayNode *container,
                           const struct Cxform *cxform, float *bounds, float base_depth);
// Draws one object under its world matrix; returns the new accumulator-valid flag.
int32_t lumo_draw_object(Lumo *player, const float *world, struct DisplayNode *node, const struct Cxform *cxform,
                         float *bounds, const float *parent_matrix, int32_t valid, float draw_depth);
// The colour transform of a node under its parent's (parent null: the node's).
void lumo_cxform_combine(struct Cxform *out, const struct Cxform *parent, const struct Cxform *node);
// Render-state blend kind and code of a node's blend mode, at a level index (kinds 2 and 3 become 5
// inside a render target).
void lumo_blend_for_mode(uint32_t blend_mode, int32_t level_index, uint8_t *kind, uint8_t *code);

// 1 when an instance name begins with "lumo_" in any letter case (objects the host draws itself).
int32_t lumo_is_custom_draw_name(const lumo_char16 *name);
// The draw, bounds and dump walks descend at most LUMO_TREE_DEPTH_LIMIT levels: 0 (after one report per
// frame) when the walk is that deep already, else 1 and the depth goes up until the leave.
int32_t lumo_draw_enter_nesting(Lumo *player);
void lumo_draw_leave_nesting(Lumo *player);
// The (0, 0, width, height) box of a bitmap node; 0 when it shows no bitmap.
int32_t lumo_bitmap_node_rect(Lumo *player, const struct DisplayNode *node, float *box);

// ---- entry points of the drawing by kind (their own files) ----

// Shapes, morph shapes and script graphics (swf_draw_shape.cpp): each outline from the mesh cache (or
// from meshes built for this draw) through the outline drawing. 1 when drawn or empty, 0 when the meshes
// could not be built. A morph shape passes its end outlines and their count, others null and 0.
int32_t lumo_draw_shape(Lumo *player, struct ShapeInfo *shape, float ratio, const struct ShapeOutline *end_outlines,
                        int32_t end_count, const struct Cxform *cxform, const float *pixel_bounds, const float *matrix,
                        uint32_t no_render_target, uint32_t antialias_off);
int32_t lumo_draw_bitmap(Lumo *player, struct DisplayNode *node, const struct Cxform *cxform);
struct OutlineDrawMeshes;
struct FillMesh;
struct MeshPart;
struct MeshChunk;
// One outline of a shape (swf_draw_shape.cpp): its fills from the meshes given (a render target composes
// several anti-aliased fills when the host allows it), then its strokes built on the fly. A solid colour
// (R, G, B, A) draws fill 1 alone in that colour and no strokes (vector glyphs).
void lumo_AA_using_rendertarget(Lumo *player, struct ShapeInfo *shape, const struct ShapeOutline *outline, float ratio,
                                const struct ShapeOutline *end_outlines, int32_t end_count, const uint8_t *solid_color,
                                int32_t no_strokes, const struct Cxform *cxform, const float *pixel_bounds,
                                const float *world_matrix, int32_t no_render_target,
                                const struct OutlineDrawMeshes *meshes, int32_t antialias_off);
// The part list of a mesh built for one draw: its fringe strips, then its body (a part per range, at least
// one); lumo_fill_mesh_part_count entries.
void lumo_fill_mesh_parts(struct MeshPart *out, const struct FillMesh *mesh);
uint32_t lumo_fill_mesh_part_count(const struct FillMesh *mesh);
// The stroke builder's streaming callback: context is {player, colour transform}.
int32_t lumo_draw_stroke_chunk(struct MeshChunk *chunk, void *context);
// A bitmap definition as a quad of its own size, one texel per unit (text-field images).
void lumo_draw_textured_rect(Lumo *player, struct BitmapDef *bitmap, const struct Cxform *cxform, float x, float y,
                             float width, float height, uint32_t point_sampling);

// ---- fill styles (swf_draw_filltype.cpp) ----

// Fill set-up of one fill style into a state: colour, texture, texture matrix and blend, at the morph ratio
// (above 0: morphing), through the colour transform; under a ready scale-9 mapping the fill box is mapped
// onto the mesh box. 0 when the fill cannot be drawn (its matrix does not invert): the state then draws
// nothing.
int32_t lumo_setup_fill_style(Lumo *player, PixaRenderState *state, const struct FillStyle *fill, float ratio,
                              const struct Cxform *cxform, const float *fill_box, const float *mesh_box,
                              const float *matrix);
// A bitmap, or a substituted host texture, at one texel per unit; 0 when it has no texture (the state is
// then as reset).
int32_t lumo_setup_bitmap_fill(Lumo *player, PixaRenderState *state, struct BitmapDef *bitmap,
                               const struct Cxform *cxform, int32_t clamp, int32_t point);
int32_t lumo_setup_substituted_fill(Lumo *player, PixaRenderState *state, struct TextureSubstitutionRecord *record,
                                    const struct Cxform *cxform, int32_t clamp, int32_t point);
// The texture a fill uses (gradient ramp or bitmap texture), or null.
PixaTextureHandle lumo_fill_style_texture(Lumo *player, const struct FillStyle *fill);
// Texture matrices of gradient and bitmap fills (0 when the fill matrix does not invert), and the scale at
// which a bitmap fill's texels reach the screen.
int32_t lumo_gradient_texture_matrix(Lumo *player, PixaRenderState *state, const float *start, int32_t linear,
                                     float ratio, const float *end, const float *fill_box, const float *mesh_box);
int32_t lumo_bitmap_texture_matrix(Lumo *player, PixaRenderState *state, const float *start, uint32_t width,
                                   uint32_t height, float ratio, const float *end, const float *fill_box,
                                   const float *mesh_box, const float *correction);
void lumo_bitmap_fill_scale(Lumo *player, float *out_x, float *out_y, const float *start, float ratio,
                            const float *end, const float *world);
// ---- scale-9 grids (swf_draw_scale9.cpp) ----

// Sets up the per-axis mapping of a scale-9 object (parent matrix, its own matrix without rotation, its
// grid); 0 when the node has nothing to draw or the parent matrix does not invert. out_box: the object's
// bounds under its own matrix.
int32_t lumo_scale9_setup(Lumo *player, const float *parent, const float *local, const float *grid,
                          struct DisplayNode *node, float *out_box);
// Draws the children of a scale-9 object sliced (or plainly when the mapping cannot be set up).
int32_t lumo_draw_scale9(Lumo *player, const float *parent, const float *local, const float *grid,
                         struct DisplayNode *node, const struct Cxform *cxform, float *bounds, float draw_depth);
// The mapping for one object inside (its world matrix, or a 2x2 part and translation): non-zero when the
// matrix inverts. The first form is also what begin_object repeats for the matrix last handed over.
int32_t lumo_scale9_begin(Lumo *player, const float *world);
int32_t lumo_scale9_begin_object(Lumo *player);
int32_t lumo_scale9_begin_parts(Lumo *player, const float *matrix, const float *translation);
int32_t lumo_scale9_mapping_ready(const Lumo *player);
// A point of the drawn object mapped into the scale-9 object's parent, then into pixels (world) or back
// into the drawn object's coordinates (local); regions per axis -2 before the grid, 0 inside, 2 after.
void lumo_scale9_map_point(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y, float x,
                           float y);
void lumo_scale9_map_point_world(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y,
                                 float x, float y);
void lumo_scale9_map_point_local(Lumo *player, float *out_x, float *out_y, int32_t *region_x, int32_t *region_y,
                                 float x, float y);
// The fourteen floats meshes made under the mapping are keyed by.
const float *lumo_scale9_key(const Lumo *player);

// ---- filters (swf_draw_filter.cpp) ----

// One filter of a render target's compositing: the filtered texture (null when the host made none; the
// given one is then released), the content rectangle grown by what the filter draws.
PixaTextureHandle lumo_apply_filter(Lumo *player, const struct FilterRecord *filter, float *rect,
                                    PixaTextureHandle texture);
// A rectangle padded by a blur's reach at the stage scale, and a filter's offset in render-target pixels.
// Blurs are drawn with sizes within 0..LUMO_FILTER_MAX_BLUR and at most LUMO_FILTER_MAX_PASSES passes.
enum { LUMO_FILTER_MAX_BLUR = 255, LUMO_FILTER_MAX_PASSES = 15 };
void lumo_blur_padded_rect(Lumo *player, float *out, const float *in, float blur_x, float blur_y, uint32_t quality);
void lumo_filter_offset(Lumo *player, float *dx, float *dy, float distance, float angle);
// The parameters that shape a filter's rectangles, by family; the family is the result.
enum { LUMO_FILTER_FAMILY_PLAIN = 0, LUMO_FILTER_FAMILY_BLUR, LUMO_FILTER_FAMILY_SHADOW, LUMO_FILTER_FAMILY_BEVEL };
typedef struct LumoFilterGeometry {
    int32_t family;
    float blur_x, blur_y, distance, angle;
    uint32_t passes;
    uint8_t inner, knockout;
} LumoFilterGeometry;
int32_t lumo_filter_geometry(const struct FilterRecord *filter, LumoFilterGeometry *out);
// The bound of a filter chain (the rule is stated in swf_draw_filter.cpp). begin cuts the content rectangle
// to the target's pixels; each step cuts it to what the filter can still show and answers 0 when the
// filter and the rest of the chain are to be skipped (nothing visible left, or the frame's budget spent).
enum { LUMO_FILTER_FRAME_MIN_PIXELS = 1 << 28, LUMO_FILTER_FRAME_SCREENS = 64 };
typedef struct FilterChainBound {
    float visible[4];  // the clip the composite lands in
    float target[4];   // the pixels the object's target holds
    float before[2];   // the reach of the filters stepped over
    float after[2];    // the reach of the filters not yet stepped over
    int32_t clips;     // 0 under a 3D transform
    uint32_t index;    // the filter stepped to next
    uint32_t allowed;  // the filters the frame's budget leaves the object, or LUMO_FILTERS_UNCOUNTED
} FilterChainBound;
enum { LUMO_FILTERS_UNCOUNTED = 0xFFFFFFFFu };
void lumo_filter_chain_begin(Lumo *player, FilterChainBound *bound, const struct DisplayNode *node, float *rect);
int32_t lumo_filter_chain_step(Lumo *player, FilterChainBound *bound, const struct FilterRecord *filter,
                               float *rect);
// The frame's budget is spent at the frame start, by the bounds pass: each shown object with filters is
// counted once, in drawing order, over the whole display, and keeps how many of its filters fit. Every
// tile of the frame then draws those, so that tiles give the frame that one whole draw gives.
void lumo_filter_frame_count(Lumo *player, struct DisplayNode *node, int32_t in_3d);
// Memory ran out in the drawing on this thread and something was left out: the frame being drawn reports
// 1001 once (swf_draw.cpp).
void lumo_draw_memory_refused(void);
// 1 when the drawing of the node runs its filters over an off-screen target (swf_draw_scene.cpp).
int32_t lumo_filters_run_in_target(Lumo *player, const struct DisplayNode *node);
// The three filter routines; content is the rectangle the texture covers (grown by what is drawn), out the
// rectangle of the result.
PixaTextureHandle lumo_draw_blur(Lumo *player, float *content, float *out, PixaTextureHandle texture, float blur_x,
                                 float blur_y, uint32_t quality, uint32_t free_source);
PixaTextureHandle lumo_draw_dropshadow(Lumo *player, float *content, float *out, PixaTextureHandle texture,
                                       float blur_x, float blur_y, uint32_t quality, const uint8_t *color,
                                       float distance, float angle, float strength, uint32_t inner, uint32_t knockout,
                                       PixaTextureHandle gradient, uint32_t on_top);
PixaTextureHandle lumo_draw_bevel(Lumo *player, float *content, float *out, PixaTextureHandle texture, float blur_x,
                                  float blur_y, uint32_t quality, const uint8_t *highlight, const uint8_t *shadow,
                                  float distance, float angle, float strength, uint32_t inner, uint32_t knockout,
                                  PixaTextureHandle gradient, uint32_t on_top);
// Faux 3D (swf_draw_faux3d.cpp): the 4x4 transform to the host combined with the projection; the
// perspective scale of a child with a draw depth under the faux-3D stage.
void lumo_send_3d_transform(Lumo *player, const float *matrix4x4);
void lumo_faux3d_child_matrix(Lumo *player, float *matrix, float base_depth, float draw_depth);
// The sixteen values of a node's script Matrix3D, or null.
const float *lumo_node_matrix3d(const struct DisplayNode *node);

// ---- faux 3-D and stage rotation ----

// Player creation: the field of view and projection centre of 3D drawing.
void lumo_draw_init_player(Lumo *player);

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
// The host's texture and vertex-buffer builds, through which every handle that may be queued is made.
// Begin first takes from the global heap the node that the handle's free will need, so that the free
// needs none: without it the build is refused as the host would refuse it (0, the host not asked). A
// build the host refuses, or whose End answers null, gives the node back.
int32_t lumo_make_texture_begin(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                uint32_t flags, PixaTextureBuild *build, PixaStats *stats);
PixaTextureHandle lumo_make_texture_end(PixaTextureBuild *build, PixaStats *stats);
// Whether a texture build is under way on the calling thread, from its Begin to its End (the draw's
// unwind clears it too). The host may call the library from inside the build's calls, and no other
// texture may begin on the thread meanwhile, so the drawing exports refuse while one is under way there.
int32_t lumo_texture_build_here(void);
void lumo_set_texture_build_here(int32_t building);
int32_t lumo_make_vertex_buffer_begin(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                      int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *stats);
PixaVertexBufferHandle lumo_make_vertex_buffer_end(PixaVertexBufferBuild *build, PixaStats *stats);
// A made texture given back at once (FreeTexture now, on the drawing thread) rather than queued; its node
// goes back to the heap.
void lumo_free_made_texture(Lumo *player, PixaTextureHandle handle, PixaTextureHandle *slot);
// Gives back the node of a made handle that leaves without a free (the host dropped the buffer itself).
void lumo_release_deferred_free_node(void);
// The nodes held for made handles (tests).
uint32_t lumo_deferred_free_nodes_reserved(void);

void lumo_vbuf_lock(void);
void lumo_vbuf_unlock(void);
// With the map lock held: removes the (id, slot, handle) triple when present.
void lumo_vbuf_map_delete(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle);
// Frees the process-wide vertex-buffer map (library shutdown).
void lumo_vbuf_map_free(void);
// The map's other operations, with the lock held: insert (0 when the global heap has no room), find (1
// for a live triple), rebuild at the next capacity; add takes the lock itself. Stats for tests.
int32_t lumo_vbuf_map_insert(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle);
int32_t lumo_vbuf_map_find(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle);
int32_t lumo_vbuf_map_rebuild(void);
void lumo_vbuf_map_add(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle);
void lumo_vbuf_map_stats(uint32_t *capacity, uint32_t *live, uint32_t *deleted);
// Flushes the cached meshes and vertex buffers of every definition and display tree of a player.
void lumo_vbuf_flush_all(Lumo *player);
// The run-time (Graphics) shapes of a node's subtree.
void lumo_vbuf_flush_tree(Lumo *player, struct DisplayNode *node);
// Releases the vertex buffers the host discarded: the player's own (tick and frame start), those of
// libraries and installed fonts (frame start); both on the drawing thread. free_queue drops the player's
// notices unapplied (player destruction).
void lumo_vbuf_process_queue(Lumo *player);
void lumo_vbuf_process_shared_queue(Lumo *player);
void lumo_vbuf_free_queue(Lumo *player);
void lumo_free_mesh_cache_entry(Lumo *player, struct MeshCacheEntry *entry);
// The number of cached tessellations of a shape, and the handle slot of an outline in the newest one.
int32_t lumo_mesh_cache_entries(const struct ShapeInfo *shape);
PixaVertexBufferHandle *lumo_mesh_cache_slot(const struct ShapeInfo *shape, int32_t outline);
// Releases every cached mesh of one shape (its buffers go to the deferred-free queue) and, outside
// single-fill mode, its gradient textures as below.
void lumo_vbuf_flush_shape(Lumo *owner, struct ShapeInfo *shape, int32_t single_fill);
// Gives the gradient textures cached in the fill styles and in the line styles' fills of every outline to
// the deferred-free queue and forgets them.
void lumo_release_shape_textures(Lumo *owner, struct ShapeInfo *shape);
// A released buffer's slot is cleared; the entry goes with its last live buffer.
void lumo_mesh_cache_release_handle(Lumo *player, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle,
                                    uint32_t id);

struct OutlineDrawMeshes;
struct ViewscopeDrawBatch;
// The meshes of every outline of a shape for one draw, from the cache (uploading what is missing) or
// built for this draw only (morph ratios, zero scales). 1 with the array (the caller frees it and any
// temporary meshes); 0 without outlines, or with failed set when a build was refused.
int32_t lumo_make_shape_vertex_buffers(Lumo *player, struct ShapeInfo *shape, const struct ShapeOutline *outlines,
                                       const float *matrix, float scale, float scale_x, float scale_y, float ratio,
                                       const struct ShapeOutline *end_outlines, int32_t end_count, int32_t single_fill,
                                       int32_t *failed, struct OutlineDrawMeshes **out);
// The fill meshes of one outline built for this draw; 0 (nothing kept) when flattening or triangulation
// refuses.
int32_t lumo_build_outline_meshes(Lumo *player, struct ShapeInfo *shape, const struct ShapeOutline *outline,
                                  const float *matrix, float scale, float scale_x, float scale_y, float ratio,
                                  const struct ShapeOutline *end_outlines, int32_t end_count, int32_t single_fill,
                                  struct OutlineDrawMeshes *out);
// Outline 0's cached buffer (or nothing-to-draw mark) for the scale, without building; 0 when none. For a
// shape shared across threads (an installed font's glyph), with the map lock held, and drawn before the
// lock is given back.
int32_t lumo_find_cached_mesh(Lumo *player, struct ShapeInfo *shape, const float *matrix, float scale, float scale_x,
                              float scale_y, int32_t single_fill, struct OutlineDrawMeshes *out);
// With the map lock held: the single-fill meshes built for outline 0 of a shared shape (without the lock)
// go into its buffer for the scale, unless another player made it meanwhile, the host refuses, or its
// refusal's retries are spent this frame. Out then draws from the buffer (before the lock is given back)
// or from the meshes, which it then holds (the caller frees them); otherwise they are freed here. Nothing
// in it raises.
void lumo_offer_cached_mesh(Lumo *player, struct ShapeInfo *shape, const struct ShapeOutline *outline, float scale,
                            float scale_x, float scale_y, struct FillMesh *built, struct OutlineDrawMeshes *out);
// Refused buffers of the shape are asked for again at its next draw, whatever the frame's retries.
void lumo_forget_buffer_refusals(struct ShapeInfo *shape);
// The cached meshes' statistics for the debugging connection; 0 when no entry serves the scale.
int32_t lumo_mesh_cache_stats(Lumo *player, struct ShapeInfo *shape, const float *matrix, float scale, float scale_x,
                              float scale_y, float ratio, int32_t single_fill, struct ViewscopeDrawBatch *batch);
// Forgets the entry whose outlines were being built when a fatal error unwound the drawing.
void lumo_mesh_cache_unwind(void);
void lumo_free_fill_meshes(Lumo *player, const struct ShapeOutline *outline, struct FillMesh *meshes,
                           int32_t single_fill);
// Whether a body shares the last fringe part's vertex range (16-bit indices must reach it all).
int32_t lumo_fill_merges_body(uint32_t fringe_parts, uint32_t last_fringe_vertices, uint32_t body_vertices);

// ---- textures ----

// Hands the two-texel anti-alias ramp to the installed table (slot 4); nothing without a table.
void lumo_set_antialias_texture(void);
// Fills the gamma and square-root tables; once, at library start-up.
void lumo_init_gamma_tables(void);

// A texture of R, G, B, A premultiplied rows through MakeTexture_Begin and _End (null when the host or
// the scratch area refuses).
PixaTextureHandle lumo_make_texture(Lumo *player, PixaTextureHandle *slot, int32_t mipmaps, const uint8_t *rgba,
                                    int32_t width, int32_t height);
// The 64 texels of a gradient's ramp (texel e for ratio 4e, premultiplied) at a morph ratio, in linear
// light or not, and of a filter's colours and ratios (with texels 31 and 32 cleared when asked).
void lumo_gradient_ramp_texels(uint8_t *out, const struct GradientRecord *gradient, float ratio, int32_t linear);
void lumo_filter_ramp_texels(uint8_t *out, int32_t count, const uint8_t *colors, const uint8_t *ratios,
                             int32_t clear_middle);
PixaTextureHandle lumo_make_gradient_ramp(Lumo *player, PixaTextureHandle *slot, const struct GradientRecord *gradient,
                                          float ratio, int32_t fill_type, int32_t linear);
PixaTextureHandle lumo_make_fill_gradient_texture(Lumo *player, PixaTextureHandle *slot, const struct FillStyle *fill,
                                                  float ratio, int32_t linear);
PixaTextureHandle lumo_make_filter_gradient_ramp(Lumo *player, PixaTextureHandle *slot, int32_t count,
                                                 const uint8_t *colors, const uint8_t *ratios, int32_t clear_middle);
// The texture of a bitmap definition for drawing at a scale (below 1: reduced, which asks for mipmaps),
// with whether it has alpha and the size it was made at; null when none can be had.
PixaTextureHandle lumo_make_image_texture(Lumo *player, struct BitmapDef *bitmap, int32_t fill_type,
                                          int32_t *out_alpha, int32_t *out_width, int32_t *out_height, float scale_x,
                                          float scale_y);
// The bitmap forgets its texture, which goes back the way it came: FreeTexture (queued) for the library's
// own, FreeTextureFromResource for a resource file's; a texture the host supplied stays the host's.
void lumo_release_bitmap_texture(Lumo *player, struct BitmapDef *bitmap);
// Whether a bitmap drawn at a scale gets mipmaps (owner: the record whose settings count).
int32_t lumo_bitmap_wants_mipmaps(Lumo *owner, const struct BitmapDef *bitmap, float scale_x, float scale_y);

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

enum { LUMO_TEXSUB_SLOTS = 2048 };

// A texture the host provides by name, shared by all players (global heap).
typedef struct TextureSubstitutionRecord {
    lumo_char16 *name;                    // NUL-terminated copy
    int32_t name_length;
    uint64_t host_value;                  // the create callback's last output, handed back to destroy
    struct TextureSubstitutionUse *uses;
    PixaTextureHandle texture;            // null while flushed
    int32_t width, height;
    int32_t index;                        // slot of the table
} TextureSubstitutionRecord;

// One player's uses of a record (that player's heap).
typedef struct TextureSubstitutionUse {
    TextureSubstitutionRecord *record;
    struct TextureSubstitutionUse *next_of_record;
    struct TextureSubstitutionUse *next_of_player;
    struct TextureSubstitutionUse *prev_of_player;
    Lumo *player;
    int32_t count;
} TextureSubstitutionUse;

// The record of a name, one more use of it by the player; made through the host's create callback when
// new. Null when there is no callback, the host gives no texture, the table is full or memory is short.
TextureSubstitutionRecord *lumo_texsub_acquire(Lumo *player, const lumo_char16 *name, int32_t length, int32_t width,
                                               int32_t height);
// Asks the host again for a flushed record's texture; null when it gives none.
PixaTextureHandle lumo_texsub_reacquire(Lumo *player, TextureSubstitutionRecord *record);
void lumo_texsub_release(Lumo *player, struct TextureSubstitutionRecord *record);
// The player's substituted textures: flushed (release 0) or released (release 1, player destruction).
void lumo_texsub_flush_player(Lumo *player, int32_t release);
// Binds a Bitmap's node to the record of a name (null or empty: none); 0 when the name could not be had
// (the node keeps its binding).
int32_t lumo_texsub_bind_node(Lumo *player, struct DisplayNode *node, const lumo_char16 *name, int32_t length,
                              int32_t width, int32_t height);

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
// the node has bounds. The glyph notes are taken when a scan list is given. The frame start's pass also
// counts the drawn objects' filters against the frame's budget (lumo_filter_frame_count).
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

// ---- the glyph-cache update pass (swf_draw_bounds.cpp) ----

// The bounds pass with glyph notes, then the glyph-cache update (frame start, identity matrix).
void lumo_update_fontcache(Lumo *player, const float *matrix);
// UpdateTexture_Begin and UpdateTexture_End on the glyph-cache texture.
void lumo_fontcache_texture_begin(Lumo *player);
void lumo_fontcache_texture_end(Lumo *player);
// Sort order of the refill: smallest glyphs first.
int32_t lumo_glyph_note_compare(const GlyphNote *a, const GlyphNote *b);
// The most glyph notes a frame takes without a host buffer (LumoSetFontCachingCalculationBuffer).
enum { LUMO_FONT_CALC_MAX_CHARS = 65536 };

// ---- debugging connection (swf_draw_viewscope.cpp) ----

// The display dump (records 131, 132 per object, 133); the next frame then sends its statistics.
void lumo_viewscope_send_display_list(Lumo *player);
void lumo_viewscope_send_node(Lumo *player, struct DisplayNode *node, struct DisplayNode *parent);
// The kind name of a node (its script class's name when it has a script object), cut to the buffer.
void lumo_viewscope_kind_name(Lumo *player, char *out, int32_t capacity, struct DisplayNode *node, int32_t kind);
// Record 135: the work between two frame-statistics snapshots.
void lumo_viewscope_send_object_stats(Lumo *player, uint64_t identifier, const DrawFrameStats *before,
                                      const DrawFrameStats *after, uint64_t cycles, uint64_t reserved);
// Record 136 naming a bitmap object's texture.
void lumo_viewscope_send_bitmap(Lumo *player, struct DisplayNode *node, struct BitmapDef *bitmap);
// What record 136 tells of one object: its meshes, then the textures and glyphs it uses, sent in
// records of at most 16 textures and 32 glyphs.
enum { LUMO_BATCH_TEXTURES = 32, LUMO_BATCH_GLYPHS = 64 };
typedef struct ViewscopeDrawBatch {
    uint64_t object_identifier;
    uint64_t mesh_identifier;
    int32_t offset;                // always 0
    uint32_t outlines;             // outlines with meshes
    uint32_t parts;
    uint32_t vertices;
    uint32_t indices;
    uint32_t buffer_bytes;
    PixaTextureHandle textures[LUMO_BATCH_TEXTURES];
    struct GlyphCacheEntry *glyphs[LUMO_BATCH_GLYPHS];
    int32_t texture_count;
    int32_t glyph_count;
} ViewscopeDrawBatch;
// The mesh form of record 136, then the batch's lists; the list form until the batch is empty.
void lumo_viewscope_send_mesh_info(Lumo *player, uint64_t identifier, ViewscopeDrawBatch *batch);
void lumo_viewscope_flush_draw_batch(Lumo *player, ViewscopeDrawBatch *batch);
// Record 136 of a shape: its cached meshes and the textures of its fills.
void lumo_viewscope_send_shape(Lumo *player, uint64_t identifier, struct ShapeInfo *shape, float ratio,
                               const struct ShapeOutline *end_outlines, const float *matrix);
// The texture-list form of record 136 for textures of one object.
void lumo_viewscope_send_textures(Lumo *player, uint64_t identifier, const PixaTextureHandle *textures,
                                  int32_t count);
// The class name of a node's script object (UTF-16 and length), installed by the virtual machine; null
// until then.
typedef int32_t (*LumoClassNameHook)(Lumo *player, struct DisplayNode *node, const lumo_char16 **units,
                                     int32_t *length);
extern LumoClassNameHook lumo_class_name_hook;

#endif
