// The renderer's frame protocol: the bodies behind the draw exports (frame start, tiles, frame end), the
// fixed order of host calls in one frame, what is reset per frame and per tile, the error frames around
// the glyph-cache pass and the scene walk, the text-caret blink, the render-cache flush and the warning
// export of the rendering back end.
#include <stdarg.h>

#include "lumo_arena.h"
#include "lumo_font.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_truetype.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_player.h"
#include "swf_shape.h"

// Both are read from other threads (the vertex-buffer discard notice, the back end's warnings): every
// access is atomic.
Lumo *lumo_drawing_player;
Lumo *lumo_last_drawn_player;

// The caret blink is shared by all players, which may draw on several threads at once: every access is
// atomic.
int32_t lumo_text_cursor_period = 800;
int32_t lumo_text_cursor_visible_time = 400;
int32_t lumo_text_cursor_phase;
static uint64_t lumo_text_cursor_last_blink;

static const float k_identity[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
static const float k_identity_4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Lumo *lumo_get_drawing_player(void) { return __atomic_load_n(&lumo_drawing_player, __ATOMIC_ACQUIRE); }

Lumo *lumo_get_last_drawn_player(void) { return __atomic_load_n(&lumo_last_drawn_player, __ATOMIC_ACQUIRE); }

void lumo_draw_forget_player(Lumo *player) {
    Lumo *expected = player;
    __atomic_compare_exchange_n(&lumo_last_drawn_player, &expected, (Lumo *)nullptr, 0, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
    expected = player;
    __atomic_compare_exchange_n(&lumo_drawing_player, &expected, (Lumo *)nullptr, 0, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
    lumo_draw_release_scan_list(player);
    lumo_vbuf_free_queue(player);
}

LUMO_EXPORT void LumoSetTextCursorFlash(int32_t period_ms, int32_t visible_ms) {
    // A period must be positive and the visible time within it; both at most an hour, so that the blink
    // phase's sums stay far inside their range.
    if (period_ms <= 0 || visible_ms < 0) {
        lumo_report(nullptr, LUMO_ERROR_ARGUMENT, "LumoSetTextCursorFlash: invalid times (%d ms, %d ms visible)",
                    period_ms, visible_ms);
        return;
    }
    period_ms = LUMO_MIN(period_ms, (int32_t)LUMO_TEXT_CURSOR_TIME_MAX);
    visible_ms = LUMO_MIN(visible_ms, period_ms);
    __atomic_store_n(&lumo_text_cursor_period, period_ms, __ATOMIC_RELAXED);
    __atomic_store_n(&lumo_text_cursor_visible_time, visible_ms, __ATOMIC_RELAXED);
}

void lumo_reset_text_cursor_flash(void) {
    __atomic_store_n(&lumo_text_cursor_last_blink, (uint64_t)0, __ATOMIC_RELAXED);
    __atomic_store_n(&lumo_text_cursor_phase, 0, __ATOMIC_RELAXED);
}

// Advances the shared blink phase by the time since the last frame start of any player (at most the
// visible time). The exchange hands each frame start its own interval, and the phase takes it in one
// compare-exchange, so that frame starts on other threads are neither lost nor counted twice.
static void advance_text_cursor(Lumo *player) {
    uint64_t now = lumo_time_ms(player);
    uint64_t last = __atomic_exchange_n(&lumo_text_cursor_last_blink, now, __ATOMIC_RELAXED);
    int32_t dt = (int32_t)(uint32_t)(now - last);
    int32_t visible = __atomic_load_n(&lumo_text_cursor_visible_time, __ATOMIC_RELAXED);
    int32_t period = __atomic_load_n(&lumo_text_cursor_period, __ATOMIC_RELAXED);
    int32_t phase = __atomic_load_n(&lumo_text_cursor_phase, __ATOMIC_RELAXED);
    int32_t next;
    do {
        next = phase + (dt > visible ? visible : dt);
        if (next > visible) {
            next -= period;
            if (next > 0) next = visible - period;
        }
    } while (!__atomic_compare_exchange_n(&lumo_text_cursor_phase, &phase, next, true, __ATOMIC_RELAXED,
                                          __ATOMIC_RELAXED));
}

// ---- unwinding a fatal error out of the drawing ----

// What the drawing holds when it opens an error frame; a fatal error inside gives it all back, so that
// later frames keep their scratch and render-target levels and the host's pairs stay balanced.
typedef struct DrawMark {
    uint32_t scratch_top;
    int32_t level_index;
    uint8_t callback_depth;
} DrawMark;

static void draw_mark(Lumo *player, DrawMark *mark) {
    mark->scratch_top = player->scratch_top;
    mark->level_index = player->draw.level_index;
    mark->callback_depth = player->callback_depth;
}

// A frame that memory ran out in is drawn in part or not at all, whether the shortage unwound the drawing
// or only left a piece out: the host hears of it once a frame (other fatal errors were reported where
// they were raised). The pieces left out are counted on the drawing thread, by the drawing's own refused
// blocks and the rasteriser's; a stretch of drawing compares the counts before and after it.
static thread_local uint32_t t_memory_refusals;

void lumo_draw_memory_refused(void) { t_memory_refusals++; }

static uint32_t memory_refusals(void) { return t_memory_refusals + lumo_truetype_refusals(); }

static void report_memory_short(Lumo *player, uint32_t refusals_before, const char *export_name) {
    LumoDrawState *draw = &player->draw;
    if (memory_refusals() != refusals_before) draw->memory_short = 1;
    if (!draw->memory_short || draw->memory_reported) return;
    draw->memory_reported = 1;
    lumo_report(player, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory in %s", export_name);
}

static void note_unwound(Lumo *player) {
    if (player->pending_error == LUMO_ERROR_OUT_OF_MEMORY) player->draw.memory_short = 1;
}

static void draw_unwind(Lumo *player, const DrawMark *mark) {
    LumoDrawState *draw = &player->draw;
    PixaStats stats;
    DrawOpenPairs *pairs = &draw->open_pairs;
    if (pairs->update_open) {
        memset(&stats, 0, sizeof stats);
        lumo_pixa->UpdateTexture_End(pairs->update_texture, pairs->update_slot, &stats);
        pairs->update_open = 0;
    }
    if (pairs->make_texture != nullptr) {
        // The texture's owner never received it: it goes straight back.
        memset(&stats, 0, sizeof stats);
        PixaTextureHandle made = lumo_make_texture_end(pairs->make_texture, &stats);
        pairs->make_texture = nullptr;
        if (made != nullptr) lumo_free_made_texture(player, made, nullptr);
    }
    // No build of the thread outlives the draw (nor one of a library's bitmap, whose pair is the library's).
    lumo_set_texture_build_here(0);
    // Masks begun and not yet released get their end before the targets they were drawn into.
    for (int32_t slot = 0; slot < LUMO_MASK_SLOTS; slot++)
        if (draw->mask_end[slot] >= 0) lumo_release_mask_slot(player, slot);
    while (draw->level_index > mark->level_index) {
        PixaTextureHandle target = lumo_end_texture_draw_buffer(player);
        if (target != nullptr) lumo_free_texture(player, target, nullptr);
    }
    if (player->scratch_top < mark->scratch_top) lumo_temp_free(player, mark->scratch_top - player->scratch_top);
    lumo_mesh_cache_unwind();
    draw->rect_vertices = nullptr;
    draw->rect_count = 0;
    draw->rect_key = -1;
    if (draw->in_3d && lumo_pixa->Set3DTransform != nullptr) lumo_pixa->Set3DTransform(nullptr);
    draw->in_3d = 0;
    draw->mask_drawing = 0;
    draw->stroke_batch = 0;
    draw->scale9 = 0;
    draw->nesting = 0;
    player->callback_depth = mark->callback_depth;
    player->draw_label = "";
    player->draw_id = 0;
}

// ---- frame start ----

int32_t lumo_player_draw_tiles_start(Lumo *player, int32_t end_stretch) {
    if (!player->valid || lumo_pixa == nullptr) return 0;
    LumoDrawState *draw = &player->draw;
    lumo_flush_deferred_frees();
    // Buffers the host discarded since the last tick, on the drawing thread before they are drawn.
    lumo_vbuf_process_queue(player);
    lumo_vbuf_process_shared_queue(player);
    player->last_draw_cycles = lumo_time_cycles();
    advance_text_cursor(player);
    draw->draw_counter++;
    player->draws_since_viewscope_message++;
    draw->stats_on = draw->viewscope_frame;
    if (lumo_proflux != nullptr) draw->stats_on = 1;
    __atomic_store_n(&lumo_last_drawn_player, player, __ATOMIC_RELEASE);
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerDrawTilesStart");
    player->ticks_since_draw = 0;

    memset(&player->pixa_info, 0, sizeof player->pixa_info);
    player->pixa_info.offscreen_allowed = 1;
    lumo_pixa->GetRendererInfo(&player->pixa_info);
    lumo_pixa->SetViewSize(player->display_width, player->display_height, 1.0f / player->pixel_scale_x,
                           1.0f / player->pixel_scale_y);
    lumo_pixa->BeginRendering();

    draw->scale9 = 0;
    draw->depth_reported = 0;
    draw->filter_work = 0.0;
    draw->filter_budget_reported = 0;
    draw->memory_short = 0;
    draw->memory_reported = 0;
    draw->buffer_retries = 0;
    lumo_reset_render_targets(player);
    lumo_reset_mask_slots(player);
    draw->frame_number++;
    for (int32_t slot = 0; slot < LUMO_LIBRARY_SLOTS; slot++) {
        Lumo *library = lumo_library_from_slot(slot);
        if (library != nullptr) library->draw.frame_number++;
    }

    DrawMark mark;
    draw_mark(player, &mark);
    uint32_t refusals = memory_refusals();
    LUMO_FRAME_TRY(player) {
        lumo_update_fontcache(player, k_identity);
    } else {
        lumo_draw_release_scan_buffer(player);
        draw->counting_filters = 0;
        draw_unwind(player, &mark);
        note_unwound(player);
    }
    lumo_frame_close(player);
    report_memory_short(player, refusals, end_stretch ? "LumoPlayerDrawTilesStart" : "LumoPlayerDraw");

    if (end_stretch == 1) lumo_pixa->EndRendering();
    uint64_t now = lumo_time_ticks();
    draw->frame_interval = lumo_ticks_to_seconds(now - draw->last_frame_start);
    draw->last_frame_start = now;
    LUMO_ZONE_END();
    return 1;
}

// ---- tiles ----

// The Viewscope highlight node when it is still in the tree below the stage (a button's children are
// those of its displayed state); a plain depth-first search without recursion.
static DisplayNode *find_highlight(Lumo *player, const DisplayNode *wanted) {
    DisplayNode *stage = &player->stage_node;
    DisplayNode *node = stage->first_child;
    while (node != nullptr) {
        if (node == wanted) return node;
        DisplayNode *down = node->kind == LUMO_KIND_SIMPLE_BUTTON ? nullptr : node->first_child;
        if (node->kind == LUMO_KIND_SIMPLE_BUTTON) {
            int32_t state = lumo_button_current_state(node);
            if (state >= 0 && state < node->depth_table_size && node->depth_table != nullptr)
                down = node->depth_table[state];
        }
        if (down != nullptr) {
            node = down;
            continue;
        }
        // Next sibling, climbing through the parents; a button's state node has no siblings.
        while (node != nullptr && node != stage) {
            DisplayNode *parent = node->parent;
            if (node->next_sibling != nullptr && !(parent != nullptr && parent->kind == LUMO_KIND_SIMPLE_BUTTON)) {
                node = node->next_sibling;
                break;
            }
            node = parent;
        }
        if (node == stage || node == nullptr) return nullptr;
    }
    return nullptr;
}

static void draw_highlight(Lumo *player) {
    const DisplayNode *wanted = (const DisplayNode *)(uintptr_t)player->viewscope_option;
    if (wanted == nullptr || player->draws_since_viewscope_message >= 3) return;
    DisplayNode *node = find_highlight(player, wanted);
    if (node == nullptr) return;
    const float *b = node->world_bounds;
    float x0 = LUMO_MAX(b[0], 0.0f), y0 = LUMO_MAX(b[1], 0.0f);
    float x1 = LUMO_MIN(b[2], (float)player->display_width) - 1.0f;
    float y1 = LUMO_MIN(b[3], (float)player->display_height) - 1.0f;
    // The outline alternates white and black every two frames.
    uint32_t color = (player->draw.draw_counter & 2) ? 0xffffffffu : 0xff000000u;
    lumo_set_draw_matrix(player, k_identity);
    lumo_draw_highlight_rect(player, x0, y0, x1, y1, color);
}

void lumo_player_draw_tile(Lumo *player, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding,
                           const char *export_name) {
    if (!player->valid) return;
    lumo_poll_viewscope(player);
    if (lumo_pixa == nullptr) return;
    LumoDrawState *draw = &player->draw;
    if (draw->drawing) {
        lumo_report(player, LUMO_ERROR_REENTRY, "Attempted to re-enter Lumo from callback or second thread in %s",
                    export_name);
        return;
    }
    __atomic_store_n(&lumo_drawing_player, player, __ATOMIC_RELEASE);
    lumo_pixa->BeginRendering();
    draw->drawing = 1;
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerDrawTile");
    LUMO_ZONE_BEGIN("(lumo/pixa)StartTile");
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    lumo_pixa->StartTile(x0, y0, x1, y1, padding, &stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();

    // Computed wide: a hostile padding cannot wrap around.
    int64_t tx0 = LUMO_MAX((int64_t)x0 - padding, (int64_t)0), ty0 = LUMO_MAX((int64_t)y0 - padding, (int64_t)0);
    int64_t tx1 = LUMO_MIN((int64_t)x1 + padding, (int64_t)player->display_width);
    int64_t ty1 = LUMO_MIN((int64_t)y1 + padding, (int64_t)player->display_height);
    draw->tile_rect[0] = (float)tx0;
    draw->tile_rect[1] = (float)ty0;
    draw->tile_rect[2] = (float)tx1;
    draw->tile_rect[3] = (float)ty1;
    memcpy(draw->clip_rect, draw->tile_rect, sizeof draw->clip_rect);
    draw->levels[0].mask_active = 0;
    draw->levels[0].mask_writing = 0;
    draw->levels[0].mask_write_current = 0;

    memcpy(draw->matrix_3d, k_identity_4x4, sizeof draw->matrix_3d);
    draw->in_3d = 0;
    draw->nesting = 0;
    lumo_setup_faux3d_projection(player);

    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_scene");
    DrawMark mark;
    draw_mark(player, &mark);
    uint32_t refusals = memory_refusals();
    LUMO_FRAME_TRY(player) {
        float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float root[6];
        memcpy(root, player->stage_node.matrix, sizeof root);
        lumo_draw_children(player, root, &player->stage_node, nullptr, bounds, 0.0f);
    } else {
        draw_unwind(player, &mark);
        note_unwound(player);
    }
    lumo_frame_close(player);
    report_memory_short(player, refusals, export_name);
    LUMO_ZONE_END();

    draw_highlight(player);
    ViewscopeHooks *hooks = player->viewscope;
    if (hooks != nullptr && hooks->overlay != nullptr) hooks->overlay(player, hooks, lumo_pixa);

    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::EndTile");
    memset(&stats, 0, sizeof stats);
    lumo_pixa->EndTile(&stats);
    lumo_report_draw_stats(player, &stats);
    LUMO_ZONE_END();
    LUMO_ZONE_END();

    lumo_pixa->EndRendering();
    __atomic_store_n(&lumo_drawing_player, (Lumo *)nullptr, __ATOMIC_RELEASE);
    draw->drawing = 0;
}

// ---- frame end ----

// Ends the frame that followed a display dump: record 134.
static void close_viewscope_frame(Lumo *player) {
    if (!player->draw.viewscope_frame) return;
    player->draw.viewscope_frame = 0;
    ViewscopeHooks *hooks = player->viewscope;
    if (hooks != nullptr && hooks->send != nullptr) hooks->send(player, hooks, 134, nullptr, 0);
}

void lumo_player_draw(Lumo *player) {
    LUMO_ZONE_BEGIN("(lumo)LumoPlayerDraw");
    player->last_draw_cycles = lumo_time_cycles();
    int32_t started = lumo_player_draw_tiles_start(player, 0);
    if (started) lumo_player_draw_tile(player, 0, 0, player->display_width, player->display_height, 0, "LumoPlayerDraw");
    close_viewscope_frame(player);
    player->last_draw_cycles = lumo_time_cycles() - player->last_draw_cycles;
    // Closes the stretch that the frame start opened.
    if (started) lumo_pixa->EndRendering();
    LUMO_ZONE_END();
}

void lumo_player_draw_tiles_end(Lumo *player) {
    close_viewscope_frame(player);
    player->last_draw_cycles = lumo_time_cycles() - player->last_draw_cycles;
}

// ---- flushes ----

void lumo_flush_definition_textures(Lumo *player, int32_t release) {
    lumo_fontcache_flush(player);
    for (uint32_t id = 0; id < player->dictionary_size && player->dictionary != nullptr; id++) {
        CharacterDef *definition = player->dictionary[id];
        if (definition == nullptr) continue;
        if (definition->kind == LUMO_KIND_SHAPE || definition->kind == LUMO_KIND_MORPH_SHAPE) {
            lumo_release_shape_textures(player, &((ShapeDef *)definition)->info);
        } else if (definition->kind == LUMO_KIND_BITMAP) {
            BitmapDef *bitmap = (BitmapDef *)definition;
            if (bitmap->texture == nullptr) continue;
            // Resource textures go back the way they came, and only when the player goes; host textures
            // are the host's.
            if (bitmap->flags & LUMO_BITMAP_RESOURCE_TEXTURE) {
                if (release) {
                    if (lumo_pixa != nullptr) lumo_pixa->FreeTextureFromResource(bitmap->texture);
                    bitmap->texture = nullptr;
                }
            } else if (!(bitmap->flags & LUMO_BITMAP_HOST_TEXTURE)) {
                lumo_defer_free_texture(player, bitmap->texture, &bitmap->texture);
                bitmap->texture = nullptr;
            }
        }
    }
}

void lumo_flush_render_caches(Lumo *player, int32_t release) {
    lumo_vbuf_flush_all(player);
    lumo_font_forget_glyph_buffer_refusals();
    lumo_flush_deferred_frees();
    lumo_texsub_flush_player(player, release);
    lumo_flush_definition_textures(player, release);
}

// ---- the back end's warnings ----

LUMO_EXPORT void LumoPixaSendWarning(Lumo *player, const char *format, ...) {
    if (format == nullptr) return;
    if (player == nullptr) player = lumo_get_last_drawn_player();
    if (player == nullptr) return;
    // The back end's format holds plain printf conversions only; the library's own directives (which
    // would read script values) are not expanded here.
    va_list args;
    va_start(args, format);
    lumo_report_printf_v(player, LUMO_WARNING_PIXA, format, args);
    va_end(args);
}
