// The guarded and thin exports of a player: each checks its arguments, claims the player where it works
// on shared state, and forwards to the body in its own area. A guarded body that may fail fatally runs
// under an error frame opened inside the claim; its failure path marks the player invalid.
#include <math.h>

#include "as3vm_host.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_sound.h"
#include "swf_draw.h"
#include "swf_input.h"
#include "swf_play.h"
#include "swf_player.h"
#include "swf_playhead.h"

// Gives the host its C entry points for playing, drawing, feeding input to and configuring a
// player. Most calls that run scripts, draw or touch caches take one path: null test, claim, a
// look at `valid` under the claim, the body, then the release. Plain settings skip the claim and
// write the player's fields directly. Display and stage sizes meet in update_stage_scale, which
// keeps the stage node's matrix in step with both, while the root transform goes to the root
// node's matrix. A refused claim returns at once and must not be followed by a release.
static const char k_invalid_player[] = "Invalid Lumo passed to %s";

// Reports with no player, because the callers get here when the one they were handed is null or
// not valid.
static void report_invalid(const char *export_name) {
    lumo_report(nullptr, LUMO_ERROR_INVALID_PLAYER, k_invalid_player, export_name);
}

// Stage scale = display size / stage size; a stage size below 1 counts as 1.
static void update_stage_scale(Lumo *player) {
    // The first edge is widened before the subtraction, so edges far apart do not overflow:
    // 2147483647 - (-1) gives 2147483648.
    int64_t width = (int64_t)player->frame_rect[2] - player->frame_rect[0];
    int64_t height = (int64_t)player->frame_rect[3] - player->frame_rect[1];
    // A display 1280 wide over a stage 640 wide gives 2.0; a rectangle without width divides by 1
    // and gives 1280.0.
    player->stage_scale_x = (float)player->display_width / (float)LUMO_MAX(width, (int64_t)1);
    player->stage_scale_y = (float)player->display_height / (float)LUMO_MAX(height, (int64_t)1);
    // The stage node's matrix maps stage pixels to display pixels.
    player->stage_node.matrix[0] = player->stage_scale_x;
    // Only the two scale entries, 0 and 3, are written; the rest of the matrix keeps what it
    // holds.
    player->stage_node.matrix[3] = player->stage_scale_y;
}

// ---- rendering settings ----

LUMO_EXPORT void LumoPlayerSetAntialiasing(Lumo *player, int32_t level) {
    static const char name[] = "LumoPlayerSetAntialiasing";
    // The null test has to stand first, as `||` then keeps the guard from being asked about a null
    // player.
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    // An unchanged level skips the flush, so a host may set the same level every frame without
    // losing its vertex buffers.
    if (player->valid && player->antialias_level != level) {
        // Stored before the flush, so the new level stays in place even when the flush fails.
        player->antialias_level = level;
        // LUMO_FRAME_TRY reads as an `if`: the `else` below belongs to it and runs when the flush
        // ends in a fatal error.
        LUMO_FRAME_TRY(player) lumo_vbuf_flush_all(player);
        else player->valid = 0;
        // Reached on both outcomes, and before the release, so that the error frame never outlives
        // the claim it was opened in.
        lumo_frame_close(player);
    }
    lumo_guard_release(player, name);
}

LUMO_EXPORT void LumoPlayerSetBitmapFontCaching(Lumo *player, int32_t a, int32_t b, double c, double d) {
    static const char name[] = "LumoPlayerSetBitmapFontCaching";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    if (player->valid) {
        LUMO_FRAME_TRY(player) {
            // The flush comes before the settings change: when it fails, the four old settings are
            // still the ones in force.
            lumo_fontcache_flush(player);
            player->glyph_cache_settings[0] = a;
            player->glyph_cache_settings[1] = b;
            player->glyph_cache_sizes[0] = (float)c;
            player->glyph_cache_sizes[1] = (float)d;
        } else {
            player->valid = 0;
        }
        lumo_frame_close(player);
    }
    lumo_guard_release(player, name);
}

// ---- script call-in and the collector ----

LUMO_EXPORT LumoResult LumoPlayerCallFunctionRS(Lumo *player, LumoDataValue *result, LumoName function,
                                                int32_t argument_count, const LumoDataValue *arguments) {
    static const char name[] = "LumoPlayerCallFunctionRS";
    // Tested before the claim, so an invalid player or one without a VM gets the invalid-player
    // code even while it is claimed; `vm` is read only once the player has passed the first test.
    if (!lumo_player_is_valid(player) || player->vm == nullptr) return LUMO_ERROR_INVALID_PLAYER;
    // A call from inside one of the player's own callbacks ends here, with `result` untouched.
    if (!lumo_guard_claim(player, name)) return LUMO_ERROR_REENTRY;
    LumoResult code = lumo_player_call_function(player, result, function, argument_count, arguments);
    lumo_guard_release(player, name);
    return code;
}

// Takes the same steps in the same order as LumoPlayerCallFunctionRS; the path in `object` is
// handed on without a check here.
LUMO_EXPORT LumoResult LumoPlayerCallMethodRS(Lumo *player, LumoDataValue *result, const LumoValuePath *object,
                                              LumoName method, int32_t argument_count,
                                              const LumoDataValue *arguments) {
    static const char name[] = "LumoPlayerCallMethodRS";
    if (!lumo_player_is_valid(player) || player->vm == nullptr) return LUMO_ERROR_INVALID_PLAYER;
    if (!lumo_guard_claim(player, name)) return LUMO_ERROR_REENTRY;
    LumoResult code = lumo_player_call_method(player, result, object, method, argument_count, arguments);
    lumo_guard_release(player, name);
    return code;
}

LUMO_EXPORT void LumoPlayerConfigureGCBehavior(Lumo *player, LumoGCCallback callback, const LumoGCTuning *settings) {
    static const char name[] = "LumoPlayerConfigureGCBehavior";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    // Without a VM there is no collector to configure, and the settings are dropped without a
    // report.
    if (player->valid && player->vm != nullptr) as3vm_configure_gc(player, callback, settings);
    lumo_guard_release(player, name);
}

LUMO_EXPORT void LumoPlayerGarbageCollect(Lumo *player, int32_t level) {
    static const char name[] = "LumoPlayerGarbageCollect";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    if (player->valid && player->vm != nullptr) {
        // The level is reduced to a yes or no for the collector: 49 passes 0, 50 passes 1.
        LUMO_FRAME_TRY(player) as3vm_collect_garbage(player, level >= 50);
        else player->valid = 0;
        lumo_frame_close(player);
    }
    lumo_guard_release(player, name);
}

// ---- life cycle and properties ----

LUMO_EXPORT LumoResult LumoPlayerInitializeAndTickRS(Lumo *player) {
    static const char name[] = "LumoPlayerInitializeAndTickRS";
    if (player == nullptr) {
        report_invalid(name);
        return LUMO_ERROR_INVALID_PLAYER;
    }
    // It opens sound, which the capture callback's thread may not wait for.
    if (lumo_sound_refused_in_capture(player, name) || !lumo_guard_claim(player, name)) return LUMO_ERROR_REENTRY;
    // An invalid player yields its code through the same variable, so that this path also goes
    // through the release.
    LumoResult code = player->valid ? lumo_player_initialize_and_tick(player) : LUMO_ERROR_INVALID_PLAYER;
    lumo_guard_release(player, name);
    return code;
}

// The result points into the player itself and is good only while the player lives.
// LumoPlayerSetFrameRate writes the rate and its period together; a direct write to `frame_rate`
// through this pointer sets the rate alone.
LUMO_EXPORT LumoProperties *LumoPlayerProperties(Lumo *player) {
    return player != nullptr ? &player->properties : nullptr;
}

LUMO_EXPORT void LumoPlayerSetFrameRate(Lumo *player, float rate) {
    if (player == nullptr) return;
    // A rate that is no positive finite number (0, negative, NaN, infinite), or one too small to give a
    // finite period, keeps the old rate.
    float period = 1.0f / rate;
    // The negated comparison also catches NaN, which is not greater than anything. An infinite
    // rate has the finite period 0 and needs its own test; a rate of 1e-39 has a period of 1e39,
    // beyond the float range, and falls to the last one.
    if (!(rate > 0.0f) || !isfinite(rate) || !isfinite(period)) return;
    player->properties.frame_rate = rate;
    // The period is the reciprocal worked out in float and then widened: a rate of 25 gives about
    // 0.04.
    player->frame_period = (double)period;
}

LUMO_EXPORT int32_t LumoPlayerGetValid(Lumo *player) {
    // Null answers like an invalid player, so a host can ask without a test of its own.
    return player != nullptr ? (int32_t)player->valid : 0;
}

// Null does nothing. No release follows the claim, since the body takes the claimed player and
// ends it.
LUMO_EXPORT void LumoPlayerDestroy(Lumo *player) {
    // From inside any of the player's own callbacks (its reports, its scripts' calls, the rendering
    // table's and the allocator's calls while the player works, is made or is destroyed) the player is
    // still in use further up the stack: refused, the player stays alive and may be destroyed later. So is
    // a destruction from inside the capture callback, which may not wait for the sound the player closes.
    if (player != nullptr && !lumo_sound_refused_in_capture(player, "LumoPlayerDestroy") &&
        lumo_guard_claim_for_destruction(player, "LumoPlayerDestroy"))
        lumo_player_destroy(player);
}

LUMO_EXPORT void LumoLibraryDestroy(LumoLibrary library) {
    // The handle is resolved to the record behind it, as the guard works on records while the body
    // below takes the handle.
    Lumo *record = lumo_library_from_slot(library);
    if (record == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_INVALID_PLAYER, "Invalid library in LumoLibraryDestroy");
        return;
    }
    // As with a player, a successful claim for destruction is not given back.
    if (lumo_guard_claim_for_destruction(record, "LumoLibraryDestroy")) lumo_library_destroy(library);
}

// The creating calls take no claim, because no player exists yet for the guard to hold.
LUMO_EXPORT Lumo *LumoPlayerCreateFromFileAndPlay(const char *path, LumoPlayerConfig *config) {
    return lumo_player_create_from_file_and_play(path, config);
}

LUMO_EXPORT Lumo *LumoPlayerCreateFromMemory(const void *data, size_t size, LumoPlayerConfig *config) {
    return lumo_player_create_from_memory(data, size, config);
}

LUMO_EXPORT LumoLibrary LumoLibraryCreateFromMemory(const char *url, const void *data, size_t size,
                                                    LumoPlayerConfig *config) {
    return lumo_library_create_from_memory(url, data, size, config);
}

// Differs from the call above in the encoding of the URL alone; the data and its size mean the
// same.
LUMO_EXPORT LumoLibrary LumoLibraryCreateFromMemoryUTF16(const uint16_t *url, const void *data, size_t size,
                                                         LumoPlayerConfig *config) {
    return lumo_library_create_from_memory_utf16(url, data, size, config);
}

// ---- sound ----

LUMO_EXPORT void LumoPlayerSetAudioVolume(Lumo *player, float volume) {
    static const char name[] = "LumoPlayerSetAudioVolume";
    // An equal volume returns before the claim, so repeating the current volume from inside a
    // callback is no reentry.
    if (player == nullptr || player->volume == volume) return;
    if (!lumo_guard_claim(player, name)) return;
    if (player->valid) {
        // The new volume is stored before the loop, so that it is already in the player when each
        // channel is updated.
        player->volume = volume;
        player->volume_changed = 1;
        for (int32_t channel = 0; channel < LUMO_SOUND_CHANNELS; channel++)
            if (player->channel_voice[channel] >= 0) lumo_update_sound_channel_volume(player, channel);
    }
    lumo_guard_release(player, name);
}

// ---- render caches ----

LUMO_EXPORT void LumoPlayerFlushAll(Lumo *player) {
    static const char name[] = "LumoPlayerFlushAll";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    if (player->valid) lumo_flush_render_caches(player, 0);
    lumo_guard_release(player, name);
}

LUMO_EXPORT void LumoLibraryFlushAll(LumoLibrary library) {
    static const char name[] = "LumoLibraryFlushAll";
    Lumo *record = lumo_library_from_slot(library);
    // A handle without a record is passed over silently here, whereas LumoLibraryDestroy reports
    // it.
    if (record == nullptr || !lumo_guard_claim(record, name)) return;
    if (record->valid) lumo_flush_render_caches(record, 0);
    lumo_guard_release(record, name);
}

// ---- display and stage ----

LUMO_EXPORT void LumoPlayerSetDisplaySize(Lumo *player, int32_t width, int32_t height) {
    if (player == nullptr) return;
    // Sizes below 1 are raised to 1: a request of -5 x 0 is kept as 1 x 1, so the scale never
    // becomes zero or negative through the display.
    player->display_width = LUMO_MAX(width, 1);
    player->display_height = LUMO_MAX(height, 1);
    // Has to follow both stores, since it reads the display size back from the player.
    update_stage_scale(player);
}

LUMO_EXPORT void LumoPlayerSetPixelShape(Lumo *player, float x, float y) {
    if (player == nullptr) return;
    player->pixel_scale_x = x;
    player->pixel_scale_y = y;
}

LUMO_EXPORT void LumoPlayerSetStageSize(Lumo *player, int32_t width, int32_t height) {
    if (player == nullptr) return;
    // A stage without area would scale the display by infinity; it keeps the size it has.
    if (width <= 0 || height <= 0) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "LumoPlayerSetStageSize takes a positive size, not %d x %d", width,
                    height);
        return;
    }
    // The rectangle is moved to the origin, which makes its right and bottom edges equal to the
    // width and height.
    player->frame_rect[0] = 0;
    player->frame_rect[1] = 0;
    player->frame_rect[2] = width;
    player->frame_rect[3] = height;
    // The host reads the size from the properties, so they are kept equal to the rectangle.
    player->properties.stage_width = width;
    player->properties.stage_height = height;
    update_stage_scale(player);
}

LUMO_EXPORT void LumoPlayerSetFaux3DStage(Lumo *player, const float *corner0, const float *corner1,
                                          const float *corner2, const float *unused, float value) {
    (void)unused;
    if (player == nullptr) return;
    if (corner0 == nullptr || corner1 == nullptr || corner2 == nullptr) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "Missing corner in %s", "LumoPlayerSetFaux3DStage");
        return;
    }
    float edge0[3], edge1[3];
    for (int32_t i = 0; i < 3; i++) {
        // Both edges start at corner0, so corner0 and the two edges span the plane. With corner0
        // (1, 0, 0) and corner1 (5, 0, 0), edge0 is (4, 0, 0).
        edge0[i] = corner1[i] - corner0[i];
        edge1[i] = corner2[i] - corner0[i];
    }
    lumo_compute_faux3d_plane(player, corner0, edge0, edge1);
    // The switch goes on after the plane has been computed, and stays off when a corner is missing
    // and it was off before.
    player->faux3d_on = 1;
    player->faux3d_value = value;
}

LUMO_EXPORT void LumoPlayerDisableFaux3DStage(Lumo *player) {
    // Clears the switch alone; the value set with the plane is left as it was.
    if (player != nullptr) player->faux3d_on = 0;
}

LUMO_EXPORT void LumoPlayerGetBackgroundColor(Lumo *player, float *out_rgb) {
    if (player == nullptr || out_rgb == nullptr) return;
    // Maps a component from 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2.
    for (int32_t i = 0; i < 3; i++) out_rgb[i] = (float)player->background[i] / 255.0f;
}

LUMO_EXPORT void LumoPlayerSetRootTransform(Lumo *player, float a, float b, float c, float d, float tx, float ty) {
    if (player == nullptr) return;
    player->root_transform_on = 1;
    // The order is the 2x2 part first, then the translation in entries 4 and 5; 1, 0, 0, 1, 0, 0
    // changes nothing.
    player->root_transform[0] = a;
    player->root_transform[1] = b;
    player->root_transform[2] = c;
    player->root_transform[3] = d;
    player->root_transform[4] = tx;
    player->root_transform[5] = ty;
    // The root node (the main timeline below the stage) is drawn with it.
    memcpy(player->root_node.matrix, player->root_transform, sizeof player->root_node.matrix);
}

LUMO_EXPORT void LumoPlayerSetStageRotation(Lumo *player, int32_t rotation) {
    if (player != nullptr) lumo_set_stage_rotation(player, rotation);
}

// ---- debugging switches ----

LUMO_EXPORT void LumoPlayerDebugUpdateReadyToTickWithFakeRender(Lumo *player) {
    if (player != nullptr) player->ticks_since_draw = 0;
}

LUMO_EXPORT void LumoPlayerDebugEnableFilters(Lumo *player, int32_t on) {
    // The field holds the opposite of the argument: any non-zero `on` stores 0, and 0 stores 1.
    if (player != nullptr) player->filters_disabled = on ? 0u : 1u;
}

LUMO_EXPORT void LumoPlayerDebugSetTime(Lumo *player, double seconds) {
    if (player == nullptr) return;
    // A time that is no number would make every later reading of the clock none either.
    if (!isfinite(seconds)) {
        lumo_report(player, LUMO_ERROR_ARGUMENT, "LumoPlayerDebugSetTime takes a finite time in seconds");
        return;
    }
    player->debug_time = seconds;
}

LUMO_EXPORT void LumoPlayerEnableMouseProcessing(Lumo *player, int32_t on) {
    if (player != nullptr) player->mouse_processing = (uint32_t)on;
}

// ---- tick and draw ----

LUMO_EXPORT void LumoPlayerTickRS(Lumo *player) {
    static const char name[] = "LumoPlayerTickRS";
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    if (player->valid) lumo_player_tick(player);
    lumo_guard_release(player, name);
}

// A draw that could begin textures is refused inside a texture build of the thread (the host drawing from
// inside MakeTexture_Begin, More or End), so that no other texture begins between a Begin and its End.
static int32_t draw_claim(Lumo *player, const char *name) {
    // Null counts as a refused claim, so the callers need no null test before they return.
    if (player == nullptr) return 0;
    if (lumo_texture_build_here()) {
        lumo_report(player, LUMO_ERROR_REENTRY, "Attempted to draw from inside a texture build in %s", name);
        return 0;
    }
    // A non-zero answer obliges the caller to release the player under the same name; the refusals
    // above have claimed nothing.
    return lumo_guard_claim(player, name);
}

LUMO_EXPORT void LumoPlayerDrawTile(Lumo *player, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding) {
    static const char name[] = "LumoPlayerDrawTile";
    if (!draw_claim(player, name)) return;
    if (player->valid) lumo_player_draw_tile(player, x0, y0, x1, y1, padding, name);
    lumo_guard_release(player, name);
}

LUMO_EXPORT void LumoPlayerDraw(Lumo *player) {
    static const char name[] = "LumoPlayerDraw";
    if (!draw_claim(player, name)) return;
    if (player->valid) lumo_player_draw(player);
    lumo_guard_release(player, name);
}

LUMO_EXPORT int32_t LumoPlayerDrawTilesStart(Lumo *player) {
    static const char name[] = "LumoPlayerDrawTilesStart";
    if (!draw_claim(player, name)) return 0;
    // An invalid player answers 0, the same as a refused claim, and the host then has no tiles to
    // draw.
    int32_t started = player->valid ? lumo_player_draw_tiles_start(player, 1) : 0;
    // The claim covers this call and not the span up to LumoPlayerDrawTilesEnd, which claims again
    // for itself.
    lumo_guard_release(player, name);
    return started;
}

LUMO_EXPORT void LumoPlayerDrawTilesEnd(Lumo *player) {
    static const char name[] = "LumoPlayerDrawTilesEnd";
    // Uses the plain claim, so ending the tiles is not refused inside a texture build as starting
    // them is.
    if (player == nullptr || !lumo_guard_claim(player, name)) return;
    if (player->valid) lumo_player_draw_tiles_end(player);
    lumo_guard_release(player, name);
}

// ---- input, focus and clipboard ----

// The clipboard's edits claim the player: the text engine takes its memory through the player's allocator.
LUMO_EXPORT int32_t LumoPlayerPasteUTF16(Lumo *player, const uint16_t *text, int32_t length) {
    static const char name[] = "LumoPlayerPasteUTF16";
    // The answer 0 stands for a null or claimed player here.
    if (player == nullptr || !lumo_guard_claim(player, name)) return 0;
    int32_t pasted = lumo_player_paste_utf16(player, text, length);
    lumo_guard_release(player, name);
    return pasted;
}

LUMO_EXPORT int32_t LumoPlayerPasteUTF8(Lumo *player, const char *text, int32_t length) {
    static const char name[] = "LumoPlayerPasteUTF8";
    if (player == nullptr || !lumo_guard_claim(player, name)) return 0;
    int32_t pasted = lumo_player_paste_utf8(player, text, length);
    lumo_guard_release(player, name);
    return pasted;
}

LUMO_EXPORT int32_t LumoPlayerCut(Lumo *player) {
    static const char name[] = "LumoPlayerCut";
    if (player == nullptr || !lumo_guard_claim(player, name)) return 0;
    int32_t cut = lumo_player_cut(player);
    lumo_guard_release(player, name);
    return cut;
}

LUMO_EXPORT uint32_t LumoPlayerCopyUTF8(Lumo *player, char *buffer, int32_t capacity) {
    // Null answers with all bits set, which can't be mistaken for an empty copy of 0.
    return player != nullptr ? lumo_player_copy_utf8(player, buffer, capacity) : 0xFFFFFFFFu;
}

LUMO_EXPORT uint32_t LumoPlayerCopyUTF16(Lumo *player, uint16_t *buffer, int32_t capacity) {
    return player != nullptr ? lumo_player_copy_utf16(player, buffer, capacity) : 0xFFFFFFFFu;
}

LUMO_EXPORT int32_t LumoPlayerHasFocusedEditableTextfield(Lumo *player) {
    return player != nullptr ? lumo_player_has_focused_editable_textfield(player) : 0;
}

LUMO_EXPORT int32_t LumoPlayerGetFocusableObjects(Lumo *player, void **out_focus, LumoFocusableObject *out_array,
                                                  int32_t capacity, int32_t *out_count) {
    return lumo_player_get_focusable_objects(player, out_focus, out_array, capacity, out_count);
}

// Takes milliseconds and keeps seconds, so 500 becomes 0.5. The value belongs to no player and
// holds for all of them.
LUMO_EXPORT void LumoSetDoubleClickTime(int32_t milliseconds) { lumo_double_click_time = (float)milliseconds * 0.001f; }

// A second name for the same setting, which despite its name takes no player.
LUMO_EXPORT void LumoPlayerDoubleClickTime(int32_t milliseconds) { LumoSetDoubleClickTime(milliseconds); }

LUMO_EXPORT int32_t LumoPlayerDispatchEventRS(Lumo *player, const LumoEvent *event, uint32_t *out_result) {
    static const char name[] = "LumoPlayerDispatchEventRS";
    if (player == nullptr) {
        report_invalid(name);
        return LUMO_ERROR_INVALID_PLAYER;
    }
    // The error codes and the body's own answer share one return value; on this path `out_result`
    // is not written.
    if (!lumo_guard_claim(player, name)) return LUMO_ERROR_REENTRY;
    int32_t done = lumo_player_dispatch_event(player, event, out_result);
    lumo_guard_release(player, name);
    return done;
}

LUMO_EXPORT void LumoPlayerSetShiftState(Lumo *player, int32_t shift, int32_t control, int32_t alt, int32_t command) {
    // Forwards without a claim, so the key state can also be set while the player is claimed.
    if (!lumo_player_is_valid(player) || player->vm == nullptr) {
        report_invalid("LumoPlayerSetShiftState");
        return;
    }
    lumo_player_set_shift_state(player, shift, control, alt, command);
}

LUMO_EXPORT void LumoPlayerSetFocusRS(Lumo *player, void *node, int32_t key_code) {
    static const char name[] = "LumoPlayerSetFocusRS";
    if (!lumo_player_is_valid(player)) {
        report_invalid(name);
        return;
    }
    if (!lumo_guard_claim(player, name)) return;
    // Tested again under the claim, because the first test ran before the player was held.
    if (player->valid) lumo_player_set_focus(player, node, key_code);
    lumo_guard_release(player, name);
}

LUMO_EXPORT void LumoPlayerGotoFrameRS(Lumo *player, int32_t frame, int32_t stop) {
    // The guard's messages carry the name the export has always reported.
    static const char guard_name[] = "LumoPlayerGotoFramesRS";
    if (player == nullptr) {
        // This report spells the name differently from the guard's on purpose of the line above:
        // only messages sent after the claim use guard_name.
        report_invalid("LumoPlayerGotoFrameRS");
        return;
    }
    if (!lumo_guard_claim(player, guard_name)) return;
    // The guard's spelling goes to the body too, so one call uses one name from the claim to the
    // release.
    if (player->valid) lumo_player_goto_frame(player, frame, stop, guard_name);
    lumo_guard_release(player, guard_name);
}
