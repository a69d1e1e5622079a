// Library start-up and shutdown, the process-wide configuration switches, the rendering-table and audio
// driver set-up exports, the exports that do nothing, and the two random generators.
#include "as3vm_opcodes.h"
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_sound.h"
#include "swf_draw.h"
#include "zlib.h"

// ---- switches ----

uint32_t lumo_config_bool[LUMO_CONFIG_BOOL_COUNT];

uint32_t lumo_behavior_timeline = 0x7FFFFFFF;
uint32_t lumo_behavior_text_layout = 0x7FFFFFFF;
uint32_t lumo_behavior_draw = 1;
uint32_t lumo_behavior_caret_scroll = 0;
uint32_t lumo_behavior_text_effects = 1;
uint32_t lumo_behavior_paragraphs = 1;
uint32_t lumo_behavior_autosize = 1;
uint32_t lumo_behavior_event_dispatch = 1;

uint32_t lumo_force_bitmap_smoothing;
uint32_t lumo_script_time_limit = LUMO_SCRIPT_TIME_LIMIT_DEFAULT;
uint32_t lumo_script_time_limit_max = LUMO_SCRIPT_TIME_LIMIT_MAX;
uint32_t lumo_fast_text_filter_effects;
void *lumo_font_calc_buffer;
int32_t lumo_font_calc_chars = LUMO_FONT_CALC_DEFAULT_CHARS;
float lumo_text_cursor_width = 2.0f;

// Set between LumoInit and LumoShutdown, so that a shutdown without start-up destroys nothing.
static int32_t lumo_started;

// ---- start-up and shutdown ----

LUMO_EXPORT void LumoInit(const LumoAllocator *allocator) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoInit")) return;
    // A second start-up would leave the first global heap, and everything on it, behind: refused, and
    // the host's callbacks stay as they are, so that the refusal reaches it.
    if (lumo_started) {
        lumo_report(nullptr, LUMO_ERROR_REENTRY, "Called %s multiple times without LumoShutdown", "LumoInit");
        return;
    }
    memset(&lumo_host_callbacks, 0, sizeof(lumo_host_callbacks));

    // Without host callbacks the global heap takes its pools from the page provider.
    lumo_global_heap_init(allocator);
    if (lumo_global_heap == nullptr) return;  // reported by the heap; nothing can run without it

    lumo_mutex_init(&lumo_texsub_lock, 0);
    lumo_mutex_init(&lumo_deferred_free_lock, 0);
    lumo_mutex_init(&lumo_vbuf_map_lock, 0);
    lumo_started = 1;

    lumo_font_alloc_installed_table();
    as3vm_init_opcode_table();
    lumo_init_gamma_tables();
    lumo_inflate_init_tables();
}

LUMO_EXPORT void LumoShutdown(void) {
    if (!lumo_started || lumo_sound_refused_in_capture(nullptr, "LumoShutdown")) return;
    lumo_font_free_installed_table();
    lumo_font_free_indirect_table();
    lumo_vbuf_map_free();
    // Queued frees live on the global heap: hand them over (or drop them) before it goes.
    lumo_deferred_frees_shutdown();

    lumo_mutex_destroy(&lumo_texsub_lock);
    lumo_mutex_destroy(&lumo_deferred_free_lock);
    lumo_mutex_destroy(&lumo_vbuf_map_lock);
    lumo_started = 0;

    lumo_sound_shutdown();
    lumo_global_heap_shutdown();
    lumo_pixa = nullptr;
}

LUMO_EXPORT const char *LumoGetInfo(int32_t index) {
    static const char banner[] =
        "Lumo player library " LUMO_VERSION_STRING "\n"
        "Copyright (c) the Lumo project. All rights reserved.";
    static const char notice[] =
        "Font parsing and rasterising by stb_truetype, text editing by stb_textedit,\n"
        "both by Sean Barrett and placed in the public domain.";
    if (index == 0) return banner;
    if (index == 1) return notice;
    return nullptr;
}

// ---- configuration ----

LUMO_EXPORT void LumoConfigureBool(int32_t id, int32_t value) {
    if (id >= 0 && id < LUMO_CONFIG_BOOL_COUNT) lumo_config_bool[id] = (uint32_t)value;
}

LUMO_EXPORT void LumoConfigureVersionedBehavior(int32_t id, int32_t version) {
    switch (id) {
    case 128: lumo_behavior_timeline = (uint32_t)version; return;
    case 129: lumo_behavior_text_layout = (uint32_t)version; return;
    case 130: lumo_behavior_draw = version > 5; return;
    case 131: lumo_behavior_caret_scroll = version > 7; return;
    case 132: lumo_behavior_text_effects = version > 9; return;
    case 133: lumo_behavior_paragraphs = version > 11; return;
    case 134: lumo_behavior_autosize = version > 13; return;
    case 135: lumo_behavior_event_dispatch = version > 15; return;
    default: break;
    }
    lumo_report(nullptr, LUMO_ERROR_ARGUMENT, "Unrecognized behavior in LumoConfigureVersionedBehavior");
}

LUMO_EXPORT void LumoForceBitmapSmoothing(int32_t on) { lumo_force_bitmap_smoothing = (uint32_t)on; }

LUMO_EXPORT void LumoFastTextFilterEffects(int32_t on) { lumo_fast_text_filter_effects = (uint32_t)on; }

LUMO_EXPORT void LumoSetFontCachingCalculationBuffer(int32_t characters, void *buffer, int32_t bytes) {
    // Negative sizes would turn into an enormous capacity for the glyph scan: refuse them.
    if (characters < 0 || (buffer != nullptr && bytes < 0)) {
        lumo_report(nullptr, LUMO_ERROR_ARGUMENT,
                    "LumoSetFontCachingCalculationBuffer: invalid size (%d chars, %d bytes)", characters, bytes);
        return;
    }
    if (buffer != nullptr) {
        int32_t capacity = bytes / LUMO_FONT_CALC_BYTES_PER_CHAR;
        if (capacity < characters) {
            lumo_report(nullptr, LUMO_WARNING_BUFFER,
                        "LumoSetFontCachingCalculationBuffer of %d bytes can only store %d chars, not %d.", bytes,
                        capacity, characters);
            characters = capacity;
        }
    }
    // Without a host buffer the list comes from each drawing player's heap: its size is bounded.
    if (buffer == nullptr && characters > LUMO_FONT_CALC_MAX_CHARS) {
        lumo_report(nullptr, LUMO_WARNING_BUFFER,
                    "LumoSetFontCachingCalculationBuffer: %d chars is more than %d, using %d", characters,
                    (int32_t)LUMO_FONT_CALC_MAX_CHARS, (int32_t)LUMO_FONT_CALC_MAX_CHARS);
        characters = LUMO_FONT_CALC_MAX_CHARS;
    }
    lumo_font_calc_chars = characters;
    lumo_font_calc_buffer = buffer;
}

LUMO_EXPORT void LumoSetTextCursorPixelWidth(int32_t width) { lumo_text_cursor_width = (float)width; }

// ---- rendering table ----

LUMO_EXPORT void LumoSetPixa(const PixaFunctions *table) {
    lumo_pixa = table;
    lumo_set_antialias_texture();
}

LUMO_EXPORT void LumoPixaCleanup(void) { LumoFlushInstalledFonts(); }

// ---- audio ----

LUMO_EXPORT void LumoAudioUseWaveOut(void) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoAudioUseWaveOut")) return;
    lumo_set_audio_driver(lumo_audio_waveout_driver(), 0);
}

LUMO_EXPORT void LumoAudioUseDirectSound(void) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoAudioUseDirectSound")) return;
    lumo_set_audio_driver(lumo_audio_directsound_driver(nullptr, nullptr), 0);
}

LUMO_EXPORT void LumoAudioUseDefault(void) { LumoAudioUseDirectSound(); }

LUMO_EXPORT void LumoPlayerSetAudioDevice(Lumo *player, int32_t device) {
    if (player != nullptr && (device == 0 || device == 1)) player->output_buses = 1;
}

// ---- exports that do nothing ----

LUMO_EXPORT void LumoWaitOnFence(void *fence) { (void)fence; }
LUMO_EXPORT void LumoDebugBreakOnAS3Exception(int32_t on) { (void)on; }
LUMO_EXPORT void LumoPlayerDebugBatchInit(Lumo *player) { (void)player; }
LUMO_EXPORT void LumoPlayerDebugBatchStartFrame(Lumo *player) { (void)player; }
LUMO_EXPORT void LumoPlayerDebugBatchMove(Lumo *player, int32_t delta) {
    (void)player;
    (void)delta;
}
LUMO_EXPORT void LumoPlayerDebugBatchSplit(Lumo *player) { (void)player; }
LUMO_EXPORT void LumoPlayerDebugBatchChooseEnd(Lumo *player, int32_t end) {
    (void)player;
    (void)end;
}

void lumo_sync_check_end(void) {}
void lumo_sync_check_todisk(void *context, uint64_t value) {
    (void)context;
    (void)value;
}
void lumo_sync_check_fromdisk(void *context, uint64_t value) {
    (void)context;
    (void)value;
}

// ---- random generators ----

static uint32_t lumo_xorshift[4] = {123456789u, 362436069u, 521288629u, 88675123u};
// Players on other threads draw from the same sequence: the spin word keeps each step of the four words
// whole (it is held for a few instructions).
static uint32_t lumo_xorshift_busy;

uint32_t lumo_random(void) {
    while (__atomic_exchange_n(&lumo_xorshift_busy, 1u, __ATOMIC_ACQUIRE) != 0)
        while (__atomic_load_n(&lumo_xorshift_busy, __ATOMIC_RELAXED) != 0) {
        }
    uint32_t t = lumo_xorshift[0] ^ (lumo_xorshift[0] << 11);
    lumo_xorshift[0] = lumo_xorshift[1];
    lumo_xorshift[1] = lumo_xorshift[2];
    lumo_xorshift[2] = lumo_xorshift[3];
    uint32_t w = lumo_xorshift[3];
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    lumo_xorshift[3] = w;
    __atomic_store_n(&lumo_xorshift_busy, 0u, __ATOMIC_RELEASE);
    return w;
}

uint32_t lumo_player_random(Lumo *player) {
    uint32_t state = player->random_state * 2147001325u + 715136305u;
    player->random_state = state;
    return ((state << 16) | (state >> 16)) ^ 0x31415926u;
}
