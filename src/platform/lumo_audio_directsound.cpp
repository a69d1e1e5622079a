// The DirectSound output driver: a looping secondary buffer that holds the whole buffer time, into which
// each mixed block is copied at the driver's own write position, clear of the play cursor. Lost buffers
// are restored, and a buffer whose cursors stop moving is rebuilt from a copy of itself.
// Implements: lumo_directsound_open and its eight driver slots, the library loading (lumo_dsound_load,
// lumo_dsound_unload), the defaults of opens without a device choice, and lumo_find_process_window.
#include "lumo_audio.h"
#include "lumo_audio_device.h"
#include "lumo_kernel.h"
#include "lumo_platform.h"

#include <stdio.h>
#include <string.h>

enum {
    STABLE_CURSOR_SPREAD = 1024,
    STABLE_CURSOR_ROUNDS = 8,     // readings that keep moving are taken as they are after this many
    STALL_MS = 128,
    LOST_RETRIES = 4,
    FORMAT_AREA = 128,
    MIN_SECONDARY_MS = 40,
    SECONDARY_FLAGS = LUMO_DSBCAPS_GETCURRENTPOSITION2 | LUMO_DSBCAPS_GLOBALFOCUS,
    PRIMARY_FLAGS = LUMO_DSBCAPS_PRIMARYBUFFER | LUMO_DSBCAPS_CTRL3D
};

typedef struct DirectSoundState {
    uint8_t channels;
    uint8_t paused;
    uint8_t open;
    uint16_t sample_rate;
    uint32_t block_bytes;
    uint32_t buffer_ms;
    uint32_t started;          // set by the first submit
    uint32_t secondary_bytes;
    uint32_t pending;          // the size of the last lock
    uint32_t write_position;
    uint32_t last_play, last_write;
    uint32_t last_change_ms;
    uint32_t have_cursors;     // a reading was stored as the last cursors
    // The play cursor followed from reading to reading after the first block: where it was last seen and
    // when (the multimedia timer).
    uint32_t seen_play;
    uint32_t seen_ms;
    uint32_t clear_from, clear_bytes;  // played since the last block, to be silenced before the next
    void *window;
    LumoDsDevice *device;
    LumoDsBuffer *primary;
    LumoDsBuffer *secondary;
    const LumoAudioGuid *guid;
} DirectSoundState;
static_assert(sizeof(DirectSoundState) <= LUMO_AUDIO_DRIVER_STATE_SIZE, "DirectSound state fits the driver record");

// Process-wide: the library while a driver record is open, its entries, the defaults of the driver choice.
static struct {
    void *library;
    uint32_t references;
    LumoDsCreateFunction create;
    LumoDsEnumerateFunction enumerate;
    const LumoAudioGuid *default_guid;
    void *default_window;
} g_ds;

static DirectSoundState *state_of(LumoAudioDriver *driver) { return (DirectSoundState *)driver->state; }

// The time the cursors are judged by: the device's own clock while it is advanced by hand (a capture
// plays no faster than it is advanced, however long the mixer waits between readings), else the system's.
static uint32_t multimedia_ms(void) {
    uint32_t ms;
    if (lumo_audio_device_manual_time_ms(&ms)) return ms;
    const LumoKernel *k = lumo_kernel();
    return k->multimedia_time(k->context);
}

void lumo_directsound_set_defaults(const LumoAudioGuid *guid, void *window) {
    g_ds.default_guid = guid;
    g_ds.default_window = window;
}

// ---- library ----

// Loads the library by the full path of the system directory's file, never through a search that a file
// planted elsewhere could answer.
static int32_t lumo_dsound_load(void) {
    if (g_ds.references > 0) {
        g_ds.references++;
        return 1;
    }
    char directory[512], path[600];
    if (lumo_system_directory(directory, sizeof directory) <= 0) return 0;
    snprintf(path, sizeof path, "%s%cDSOUND.DLL", directory, LUMO_PATH_SEPARATOR);
    uint32_t mode = lumo_set_error_mode(0x8000);
    void *library = lumo_ds_library_load(path);
    lumo_set_error_mode(mode);
    if (library == nullptr) return 0;
    lumo_sleep_ms(1);
    g_ds.create = (LumoDsCreateFunction)lumo_ds_library_symbol(library, "DirectSoundCreate");
    g_ds.enumerate = (LumoDsEnumerateFunction)lumo_ds_library_symbol(library, "DirectSoundEnumerateA");
    if (g_ds.create == nullptr || g_ds.enumerate == nullptr) {
        lumo_ds_library_free(library);
        g_ds.create = nullptr;
        g_ds.enumerate = nullptr;
        return 0;
    }
    g_ds.library = library;
    g_ds.references = 1;
    return 1;
}

static void lumo_dsound_unload(void) {
    if (g_ds.references == 0) return;
    if (--g_ds.references == 0) {
        lumo_ds_library_free(g_ds.library);
        g_ds.library = nullptr;
        g_ds.create = nullptr;
        g_ds.enumerate = nullptr;
    }
    lumo_sleep_ms(1);
}

// ---- window ----

typedef struct WindowSearch {
    void *choice;
    uint32_t process;
    void *instance;
} WindowSearch;

static int32_t consider_window(void *window, void *context) {
    WindowSearch *search = (WindowSearch *)context;
    if (lumo_window_process(window) != search->process) return 1;
    if (lumo_window_instance(window) == search->instance && !lumo_window_is_child(window)) search->choice = window;
    else if (search->choice == nullptr) search->choice = window;
    return 1;
}

void *lumo_find_process_window(void) {
    WindowSearch search = {nullptr, lumo_current_process(), lumo_main_module_instance()};
    lumo_enum_windows(consider_window, &search);
    if (search.choice != nullptr) return search.choice;
    void *active = lumo_active_window();
    return active != nullptr ? active : lumo_foreground_window();
}

// ---- cursors ----

// Play and write cursors that hold still within 1 KB over three readings, read again while they do not (a
// few rounds at most, then the last reading is taken). A failing read ends with the readings held so far;
// 0 when not even the first one succeeded.
static int32_t stable_cursors(DirectSoundState *s, uint32_t *play, uint32_t *write) {
    uint32_t p0, w0, p1, w1, p2, w2;
    if (lumo_ds_buffer_get_position(s->secondary, &p0, &w0) != LUMO_DS_OK) return 0;
    *play = p0;
    *write = w0;
    for (int32_t round = 0; round < STABLE_CURSOR_ROUNDS; round++) {
        if (lumo_ds_buffer_get_position(s->secondary, &p1, &w1) != LUMO_DS_OK) return 1;
        *play = p1;
        *write = w1;
        if (lumo_ds_buffer_get_position(s->secondary, &p2, &w2) != LUMO_DS_OK) return 1;
        *play = p2;
        *write = w2;
        if ((uint32_t)(p2 - p0) < STABLE_CURSOR_SPREAD && (uint32_t)(w2 - w0) < STABLE_CURSOR_SPREAD) return 1;
        if (lumo_ds_buffer_get_position(s->secondary, &p0, &w0) != LUMO_DS_OK) return 1;
        *play = p0;
        *write = w0;
    }
    return 1;
}

// ---- following the play cursor ----

// Where following starts: the first block, a resume, a rebuilt buffer.
static void seen_at(DirectSoundState *s, uint32_t p) {
    s->seen_play = p;
    s->seen_ms = multimedia_ms();
}

// Notes `bytes` from `from` as played: they are silenced with the next block.
static void note_played(DirectSoundState *s, uint32_t from, uint32_t bytes) {
    if (bytes == 0) return;
    if (s->clear_bytes == 0) s->clear_from = from;
    s->clear_bytes = bytes >= s->secondary_bytes - s->clear_bytes ? s->secondary_bytes : s->clear_bytes + bytes;
}

// Writes silence over what the cursor played since the last block, just before the next block is written
// (which so stays the last bytes unlocked). Those bytes lie behind the play cursor; they come round again
// only a lap later.
static void clear_played(DirectSoundState *s) {
    if (s->clear_bytes == 0) return;
    void *first = nullptr, *second = nullptr;
    uint32_t first_bytes = 0, second_bytes = 0;
    if (lumo_ds_buffer_lock(s->secondary, s->clear_from, s->clear_bytes, &first, &first_bytes, &second, &second_bytes,
                            0) != LUMO_DS_OK)
        return;  // a lost buffer: the block's own lock restores it, and its content is gone anyway
    memset(first, 0, first_bytes);
    if (second != nullptr && second_bytes > 0) memset(second, 0, second_bytes);
    lumo_ds_buffer_unlock(s->secondary, first, first_bytes, second, second_bytes);
    s->clear_bytes = 0;
}

// Follows the play cursor p (and the write cursor w) from the last reading to this one, once blocks have
// been written. The free room alone cannot tell a cursor that has run past the write position (an
// underrun: the mixer was late, or the device took data in a burst) from a nearly full buffer, so the
// cursor's progress is compared with what lay queued in front of it:
// - what the cursor has played is silenced (with the next block), so that a cursor running past the audio
//   written plays silence, never a lap-old block;
// - when it has run past the write position, writing resumes at the write cursor: the next blocks are
//   fresh audio just ahead of what the device plays. (A write position only inside the write gap is late
//   but not passed: the blocks go on from there.)
// A cursor that moved half a lap or more less than the time since the last reading says went round at
// least once: everything in the buffer has played.
static void follow_play_cursor(DirectSoundState *s, uint32_t p, uint32_t w) {
    uint32_t size = s->secondary_bytes;
    uint32_t align = (uint32_t)s->channels * 2;
    uint32_t now = multimedia_ms();
    uint32_t moved = (p + size - s->seen_play) % size;
    uint32_t queued = (s->write_position + size - s->seen_play) % size;
    uint64_t elapsed_bytes = (uint64_t)(now - s->seen_ms) * s->sample_rate / 1000 * align;
    int32_t lapped = moved > 0 && elapsed_bytes >= (uint64_t)moved + size / 2;
    int32_t passed = lapped || moved > queued;
    note_played(s, s->seen_play, lapped ? size : moved);
    s->seen_play = p;
    s->seen_ms = now;
    if (!passed) return;
    s->write_position = w - w % align;
}

// ---- slots ----

static int32_t lumo_directsound_ready_bytes(LumoAudioDriver *driver) {
    DirectSoundState *s = state_of(driver);
    if (s->channels == 0 || !s->open || s->secondary == nullptr) return 0;
    uint32_t p, w;
    if (!stable_cursors(s, &p, &w)) return 0;
    // A buffer that stopped by itself plays again; one that set-paused stopped stays stopped.
    if (s->started && p == w && !s->paused) lumo_ds_buffer_play(s->secondary, LUMO_DSBPLAY_LOOPING);
    if (s->started) follow_play_cursor(s, p, w);
    // Before the first block, a play cursor still at the buffer's start is a device that has not begun
    // taking data: one may begin with a burst of more than the mixer keeps queued, so the first block waits
    // for the cursor to move and then goes to the write cursor.
    if (!s->started && p == 0) return 0;
    uint32_t base = s->started ? s->write_position : w;
    if (p < base) p += s->secondary_bytes;
    uint32_t free_bytes = p - base;
    return free_bytes >= s->block_bytes ? (int32_t)free_bytes : 0;
}

static int32_t lumo_directsound_set_paused(LumoAudioDriver *driver, int32_t paused) {
    DirectSoundState *s = state_of(driver);
    uint8_t flag = paused != 0;
    if (flag == s->paused) return 1;
    s->paused = flag;
    if (s->channels != 0 && s->secondary != nullptr) {
        if (flag) {
            lumo_ds_buffer_stop(s->secondary);
        } else {
            lumo_ds_buffer_play(s->secondary, LUMO_DSBPLAY_LOOPING);
            // The time paused is no progress of the cursor: following starts again from here.
            uint32_t p, w;
            if (s->started && lumo_ds_buffer_get_position(s->secondary, &p, &w) == LUMO_DS_OK) seen_at(s, p);
        }
    }
    return 1;
}

static void release_objects(DirectSoundState *s) {
    if (s->secondary != nullptr) lumo_ds_buffer_release(s->secondary);
    if (s->primary != nullptr) lumo_ds_buffer_release(s->primary);
    if (s->device != nullptr) lumo_ds_release(s->device);
    s->secondary = nullptr;
    s->primary = nullptr;
    s->device = nullptr;
}

static int32_t lumo_directsound_close(LumoAudioDriver *driver) {
    DirectSoundState *s = state_of(driver);
    release_objects(s);
    if (s->open) lumo_dsound_unload();
    s->open = 0;
    lumo_sleep_ms(1);
    return 1;
}

static int32_t lumo_directsound_reopen(LumoAudioDriver *driver, int32_t open) {
    DirectSoundState *s = state_of(driver);
    if (!open) {
        if (!s->open) return 0;
        return lumo_directsound_close(driver);
    }
    if (s->open) return 0;
    void *buffer = driver->buffer;
    const LumoAudioGuid *saved = g_ds.default_guid;
    g_ds.default_guid = s->guid;
    int32_t result = lumo_directsound_open(driver, s->buffer_ms, s->sample_rate, s->channels, (int32_t)s->block_bytes,
                                           nullptr);
    g_ds.default_guid = saved;
    driver->buffer = buffer;
    return result;
}

static int32_t lumo_directsound_lock(LumoAudioDriver *driver, void **out, uint32_t bytes) {
    DirectSoundState *s = state_of(driver);
    // The block is copied out of the driver's buffer memory, which holds one block.
    if (bytes > s->block_bytes) {
        driver->error_text = "Invalid lock size.";
        return 0;
    }
    *out = driver->buffer;
    s->pending = bytes;
    return 1;
}

// Locks a whole buffer, restoring it while it is lost.
static int32_t lock_whole(LumoDsBuffer *buffer, void **memory, uint32_t *bytes) {
    for (int32_t attempt = 0; attempt <= LOST_RETRIES; attempt++) {
        int32_t result =
            lumo_ds_buffer_lock(buffer, 0, 0, memory, bytes, nullptr, nullptr, LUMO_DSBLOCK_ENTIREBUFFER);
        if (result == LUMO_DS_OK) return 1;
        if (result != LUMO_DSERR_BUFFERLOST || lumo_ds_buffer_restore(buffer) != LUMO_DS_OK) return 0;
    }
    return 0;
}

// Replaces a secondary buffer whose cursors stopped moving with a new one holding the same content, set
// to the old play cursor and not playing (the next ready bytes starts it). 1 to go on with the submit, 0
// when the submit fails.
static int32_t rebuild_secondary(DirectSoundState *s) {
    lumo_ds_buffer_stop(s->secondary);
    uint32_t size = 0;
    lumo_ds_buffer_get_format(s->secondary, nullptr, 0, &size);
    if (size > FORMAT_AREA) {
        lumo_debug_output("Secondary format is way too big.\n");
        return 0;
    }
    alignas(8) uint8_t area[FORMAT_AREA];
    memset(area, 0, sizeof area);
    if (lumo_ds_buffer_get_format(s->secondary, (LumoWaveFormat *)area, sizeof area, &size) != LUMO_DS_OK) return 1;
    LumoDsBufferDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    desc.flags = SECONDARY_FLAGS;
    desc.buffer_bytes = s->secondary_bytes;
    desc.format = (const LumoWaveFormat *)area;
    LumoDsBuffer *fresh = nullptr;
    if (lumo_ds_create_buffer(s->device, &desc, &fresh) != LUMO_DS_OK) return 1;
    void *to = nullptr, *from = nullptr;
    uint32_t to_bytes = 0, from_bytes = 0;
    if (!lock_whole(fresh, &to, &to_bytes)) {
        lumo_ds_buffer_release(fresh);
        return 0;
    }
    if (!lock_whole(s->secondary, &from, &from_bytes)) {
        lumo_ds_buffer_unlock(fresh, to, to_bytes, nullptr, 0);
        lumo_ds_buffer_release(fresh);
        return 0;
    }
    memcpy(to, from, to_bytes < from_bytes ? to_bytes : from_bytes);
    lumo_ds_buffer_unlock(fresh, to, to_bytes, nullptr, 0);
    lumo_ds_buffer_unlock(s->secondary, from, from_bytes, nullptr, 0);
    lumo_ds_buffer_release(s->secondary);
    s->secondary = fresh;
    lumo_ds_buffer_set_position(fresh, s->last_play);
    // The new buffer's cursors start a new watch, so that it is not taken for stalled at once.
    s->last_write = s->last_play;
    s->last_change_ms = multimedia_ms();
    seen_at(s, s->last_play);
    return 1;
}

static int32_t lumo_directsound_submit(LumoAudioDriver *driver) {
    DirectSoundState *s = state_of(driver);
    if (s->secondary == nullptr) return 0;
    for (int32_t attempt = 0; attempt <= LOST_RETRIES; attempt++) {
        uint32_t p, w;
        if (stable_cursors(s, &p, &w)) {
            uint32_t now = multimedia_ms();
            if (!s->have_cursors || p != s->last_play || w != s->last_write) {
                s->last_play = p;
                s->last_write = w;
                s->last_change_ms = now;
                s->have_cursors = 1;
            } else if (now - s->last_change_ms > STALL_MS) {
                if (!rebuild_secondary(s)) return 0;
            }
            if (s->started) {
                follow_play_cursor(s, p, w);
            } else {
                // The first block goes where the device takes data now, at the write cursor: the bytes
                // before it are committed, and the play cursor may have passed the buffer's start long since.
                s->write_position = w - w % ((uint32_t)s->channels * 2);
                seen_at(s, p);
            }
        }
        clear_played(s);
        void *first = nullptr, *second = nullptr;
        uint32_t first_bytes = 0, second_bytes = 0;
        int32_t result = lumo_ds_buffer_lock(s->secondary, s->write_position, s->pending, &first, &first_bytes,
                                             &second, &second_bytes, 0);
        if (result == LUMO_DSERR_BUFFERLOST) {
            if (lumo_ds_buffer_restore(s->secondary) != LUMO_DS_OK) return 0;
            continue;
        }
        if (result != LUMO_DS_OK) return 0;
        memcpy(first, driver->buffer, first_bytes);
        if (second != nullptr && second_bytes > 0) memcpy(second, (uint8_t *)driver->buffer + first_bytes, second_bytes);
        lumo_ds_buffer_unlock(s->secondary, first, first_bytes, second, second_bytes);
        s->write_position += s->pending;
        if (s->write_position >= s->secondary_bytes) s->write_position -= s->secondary_bytes;
        s->started = 1;
        s->pending = 0;
        return 1;
    }
    return 0;
}

static int32_t emulated_driver(DirectSoundState *s) {
    LumoDsCaps caps;
    memset(&caps, 0, sizeof caps);
    caps.size = sizeof caps;
    return s->device != nullptr && lumo_ds_get_caps(s->device, &caps) == LUMO_DS_OK &&
           (caps.flags & LUMO_DSCAPS_EMULDRIVER) != 0;
}

static uint64_t lumo_directsound_query(LumoAudioDriver *driver, int32_t code, void *argument) {
    DirectSoundState *s = state_of(driver);
    switch (code) {
    case LUMO_AUDIO_QUERY_KIND: return LUMO_AUDIO_KIND_DIRECTSOUND;
    case LUMO_AUDIO_QUERY_NAME:
        return (uint64_t)(uintptr_t)(emulated_driver(s) ? "Emulated DirectSound" : "DirectSound");
    case LUMO_AUDIO_QUERY_DEVICE: return (uint64_t)(uintptr_t)s->device;
    case LUMO_AUDIO_QUERY_PRIMARY: return (uint64_t)(uintptr_t)s->primary;
    case LUMO_AUDIO_QUERY_WINDOW:
        if (argument != nullptr) {
            void *window = *(void **)argument;
            if (lumo_ds_set_cooperative_level(s->device, window, LUMO_DSSCL_PRIORITY) != LUMO_DS_OK) {
                driver->error_text = "SetCoopLevel failed when setting new hwnd.";
                return 0;
            }
            s->window = window;
        }
        return (uint64_t)(uintptr_t)s->window;
    case LUMO_AUDIO_QUERY_EMULATED: return emulated_driver(s) ? 1 : 0;
    default: return 0;
    }
}

uint32_t lumo_directsound_write_position(LumoAudioDriver *driver, uint32_t *started) {
    DirectSoundState *s = state_of(driver);
    if (started != nullptr) *started = s->started;
    return s->write_position;
}

// ---- open ----

// Ends a failed open: releases what was made, unloads the library and sets the text.
static int32_t fail_open(LumoAudioDriver *driver, const char *text) {
    DirectSoundState *s = state_of(driver);
    release_objects(s);
    lumo_dsound_unload();
    s->open = 0;
    driver->error_text = text;
    return 0;
}

int32_t lumo_directsound_open(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t sample_rate, int32_t channels,
                              int32_t block_bytes, const void *device) {
    memset(driver, 0, sizeof *driver);
    DirectSoundState *s = state_of(driver);
    driver->set_buffer = lumo_audio_set_buffer;
    driver->ready_bytes = lumo_directsound_ready_bytes;
    driver->set_paused = lumo_directsound_set_paused;
    driver->reopen = lumo_directsound_reopen;
    driver->close = lumo_directsound_close;
    driver->lock = lumo_directsound_lock;
    driver->submit = lumo_directsound_submit;
    driver->query = lumo_directsound_query;
    s->channels = (uint8_t)channels;
    s->open = 1;
    s->paused = 1;
    s->sample_rate = (uint16_t)sample_rate;
    s->block_bytes = (uint32_t)block_bytes;
    s->started = 0;
    s->buffer_ms = buffer_ms;

    if (!lumo_dsound_load()) {
        s->open = 0;
        driver->error_text = "Couldn't load dsound dll.";
        return 0;
    }
    const LumoAudioDeviceChoice *choice = (const LumoAudioDeviceChoice *)device;
    const LumoAudioGuid *guid = choice != nullptr ? choice->guid : g_ds.default_guid;
    void *window = choice != nullptr ? choice->window : g_ds.default_window;
    if (window == nullptr) window = lumo_find_process_window();
    s->window = window;

    if (g_ds.create(guid, &s->device, nullptr) != LUMO_DS_OK || s->device == nullptr) {
        s->device = nullptr;
        return fail_open(driver, "Couldn't create dsound object.");
    }
    s->guid = guid;
    if (lumo_ds_set_cooperative_level(s->device, window, LUMO_DSSCL_PRIORITY) != LUMO_DS_OK)
        return fail_open(driver, "SetCoopLevel Failed().");

    LumoDsBufferDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    desc.flags = PRIMARY_FLAGS;
    if (lumo_ds_create_buffer(s->device, &desc, &s->primary) != LUMO_DS_OK) {
        s->primary = nullptr;
        return fail_open(driver, "Failed to create primary sound buffer.");
    }
    lumo_ds_buffer_play(s->primary, LUMO_DSBPLAY_LOOPING);

    // The buffer holds at least 40 ms, whatever the buffer time: the write cursor runs ahead of the play
    // cursor by the device's write gap (10 ms and more), and each time the mixer wakes (every 5 ms) it
    // must still find a block of room beyond it.
    uint32_t ms = buffer_ms > MIN_SECONDARY_MS ? buffer_ms : (uint32_t)MIN_SECONDARY_MS;
    uint32_t frames = (uint32_t)((uint64_t)(uint32_t)sample_rate * ms / 1000);
    frames = (frames + 15) & ~15u;
    s->secondary_bytes = frames * (uint32_t)channels * 2;
    if (emulated_driver(s)) s->secondary_bytes *= 2;
    LumoWaveFormat format;
    if (!lumo_audio_wave_format(&format, sample_rate, channels)) return fail_open(driver, "Invalid channel count.");

    desc.flags = SECONDARY_FLAGS;
    desc.buffer_bytes = s->secondary_bytes;
    desc.format = &format;
    if (lumo_ds_create_buffer(s->device, &desc, &s->secondary) != LUMO_DS_OK) {
        s->secondary = nullptr;
        return fail_open(driver, "Failed to create secondary sound buffer.");
    }
    driver->buffer_bytes_wanted = (uint32_t)block_bytes;
    return 1;
}
