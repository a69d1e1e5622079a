// The sound system: the voice table and its state machine, the voice operations of the host's thread,
// the block pass and the mixer thread, the opening and closing of sound, the driver choice and the audio
// settings, and the capture exports of the virtual output device.
#include "lumo_audio_device.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_sound.h"

#include <math.h>

LumoSoundSystem lumo_sound;
const LumoSoundHooks *lumo_sound_hooks;
LumoSoundVoice lumo_voices[LUMO_VOICE_COUNT];
volatile uint32_t lumo_voice_states[LUMO_VOICE_COUNT];
int32_t lumo_mix_bus[LUMO_MIX_FRAMES * 2];

enum {
    FRAMES_PER_MS = 44,  // 44 frames a millisecond, not 44.1: the buffer and latency arithmetic uses this
    MIN_BUFFER_MS = 16,
    MAX_BUFFER_MS = 1000,
    MIXER_SLEEP_MS = 5,
    CHANGE_SPIN = 100,
    CAPTURE_WAIT_LIMIT = 2000  // 1 ms waits for the mixer in a capture step
};

// The settings the mixer thread reads at each test.
static volatile uint32_t g_buffer_ms = LUMO_SOUND_BUFFER_MS_DEFAULT;
static volatile uint32_t g_latency_ms = LUMO_SOUND_LATENCY_MS_DEFAULT;
static volatile uint32_t g_threshold = 8888;

static uint32_t load(volatile uint32_t *word) { return lumo_atomic_load32(word); }
static void store(volatile uint32_t *word, uint32_t value) { lumo_atomic_store32(word, value); }

static int32_t valid_voice(int32_t voice) { return voice >= 0 && voice < LUMO_VOICE_COUNT; }

// ---- settings ----

uint32_t lumo_sound_buffer_ms(void) { return load(&g_buffer_ms); }
uint32_t lumo_sound_buffer_frames(void) { return load(&g_buffer_ms) * FRAMES_PER_MS; }
uint32_t lumo_sound_latency_ms(void) { return load(&g_latency_ms); }
int32_t lumo_sound_threshold(void) { return (int32_t)load(&g_threshold); }

// max(buffer frames - max(latency x 44, 352) - 352, 352), in 64 bits so that no latency wraps.
static void update_threshold(void) {
    int64_t latency = (int64_t)load(&g_latency_ms) * FRAMES_PER_MS;
    if (latency < LUMO_MIX_FRAMES) latency = LUMO_MIX_FRAMES;
    int64_t threshold = (int64_t)lumo_sound_buffer_frames() - latency - LUMO_MIX_FRAMES;
    if (threshold < LUMO_MIX_FRAMES) threshold = LUMO_MIX_FRAMES;
    store(&g_threshold, (uint32_t)threshold);
}

LUMO_EXPORT void LumoSetAudioLatency(uint32_t ms) {
    store(&g_latency_ms, ms);
    update_threshold();
}

LUMO_EXPORT uint32_t LumoSetAudioMaxBufferTime(int32_t ms) {
    if (lumo_sound.driver_open) return 0;
    if (ms < MIN_BUFFER_MS) ms = MIN_BUFFER_MS;
    if (ms > MAX_BUFFER_MS) ms = MAX_BUFFER_MS;
    store(&g_buffer_ms, (uint32_t)ms);
    update_threshold();
    return 1;
}

// ---- driver choice ----

// Closes the open driver and frees its buffer (under the sound lock); the mixer thread, which calls the
// driver only while output is active, keeps running.
static void lumo_close_driver(void) {
    if (lumo_sound.driver.close != nullptr) lumo_sound.driver.close(&lumo_sound.driver);
    if (lumo_sound.buffer_block != nullptr) lumo_global_free(lumo_sound.buffer_block);
    lumo_sound.buffer_block = nullptr;
    lumo_sound.driver_open = 0;
}

void lumo_set_audio_driver(LumoAudioDriverOpen open, int32_t device_argument) {
    int32_t locked = load(&lumo_sound.lock_created) != 0;
    if (locked) lumo_mutex_lock(&lumo_sound.lock);
    int32_t refused = load(&lumo_sound.open_count) != 0;
    if (!refused) {
        lumo_sound.chosen_open = open;
        lumo_sound.device_argument = device_argument;
        // No player holds sound: a driver opened for an earlier choice closes, and the next player that
        // opens sound opens the one chosen now.
        if (lumo_sound.driver_open && (open != lumo_sound.opened_open || device_argument != lumo_sound.opened_argument))
            lumo_close_driver();
    }
    if (locked) lumo_mutex_unlock(&lumo_sound.lock);
    if (refused) lumo_report(nullptr, LUMO_ERROR_SOUND, "Cannot change audio driver while Lumo files are open");
}

LumoAudioDriverOpen lumo_audio_waveout_driver(void) { return lumo_waveout_open; }

LumoAudioDriverOpen lumo_audio_directsound_driver(const void *device, void *window) {
    lumo_directsound_set_defaults((const LumoAudioGuid *)device, window);
    return lumo_directsound_open;
}

// ---- the voice table ----

int32_t lumo_alloc_voice(void) {
    uint32_t i = lumo_atomic_add32(&lumo_sound.next_voice, 1);
    if (i >= LUMO_VOICE_COUNT) {
        i = 0;
        store(&lumo_sound.next_voice, 0);
    }
    if (lumo_atomic_cas32(&lumo_voice_states[i], LUMO_VOICE_SETUP, LUMO_VOICE_FREE) == LUMO_VOICE_FREE)
        return (int32_t)i;
    for (uint32_t k = 1; k < LUMO_VOICE_COUNT; k++) {
        uint32_t j = (i + k) % LUMO_VOICE_COUNT;
        if (lumo_atomic_cas32(&lumo_voice_states[j], LUMO_VOICE_SETUP, LUMO_VOICE_FREE) == LUMO_VOICE_FREE) {
            store(&lumo_sound.next_voice, j + 1);
            return (int32_t)j;
        }
    }
    return -1;
}

void lumo_set_voice_buses(LumoSoundVoice *voice, uint16_t device_mask) {
    voice->bus[0] = voice->bus[1] = -1;
    int32_t found = 0;
    for (int32_t bit = 0; bit < 8 && found < 2; bit++)
        if (device_mask & (1u << bit)) voice->bus[found++] = bit;
}

void lumo_voice_set_rate(LumoSoundVoice *voice, float reciprocal_rate) {
    uint32_t bits;
    memcpy(&bits, &reciprocal_rate, sizeof bits);
    store(&voice->reciprocal_rate, bits);
}

void lumo_set_voice_sound_info(int32_t voice, const LumoVoicePlay *play, uint32_t length_frames) {
    LumoSoundVoice *v = &lumo_voices[voice];
    store(&v->consumed, 0);
    v->play = *play;
    if (v->play.out_point == 0) v->play.out_point = LUMO_SOUND_NO_OUT_POINT;
    if (v->play.out_point > length_frames) v->play.out_point = length_frames;
    store(&v->stop_requested, 0);
    store(&v->paused, 0);
    lumo_atomic_fence();
    store(&lumo_voice_states[voice], LUMO_VOICE_PLAYING);
}

void lumo_free_voice(int32_t voice) {
    LumoSoundVoice *v = &lumo_voices[voice];
    if (v->kind == LUMO_VOICE_MP3 && v->source.handle != nullptr) lumo_mp3_close_handle(v->source.handle);
    if (v->kind != LUMO_VOICE_PCM && v->source.buffer != nullptr) lumo_free(v->player, v->source.buffer);
    v->source.handle = nullptr;
    v->source.buffer = nullptr;
    lumo_atomic_fence();
    store(&lumo_voice_states[voice], LUMO_VOICE_FREE);
}

int32_t lumo_reap_voice(int32_t voice) {
    if (lumo_sound_hooks != nullptr) return lumo_sound_hooks->reap_voice(lumo_sound_hooks->context, voice);
    if (!valid_voice(voice)) return 0;
    if (lumo_atomic_cas32(&lumo_voice_states[voice], LUMO_VOICE_FREEING, LUMO_VOICE_FINISHED) != LUMO_VOICE_FINISHED)
        return 0;
    lumo_free_voice(voice);
    return 1;
}

void lumo_stop_voice(int32_t voice) {
    if (lumo_sound_hooks != nullptr) {
        lumo_sound_hooks->stop_voice(lumo_sound_hooks->context, voice);
        return;
    }
    if (!valid_voice(voice)) return;
    for (;;) {
        uint32_t found = lumo_atomic_cas32(&lumo_voice_states[voice], LUMO_VOICE_FREEING, LUMO_VOICE_FINISHED);
        if (found == LUMO_VOICE_PLAYING)
            found = lumo_atomic_cas32(&lumo_voice_states[voice], LUMO_VOICE_FREEING, LUMO_VOICE_PLAYING) ==
                            LUMO_VOICE_PLAYING
                        ? LUMO_VOICE_FINISHED
                        : LUMO_VOICE_MIXING;
        if (found == LUMO_VOICE_FINISHED) {
            lumo_free_voice(voice);
            return;
        }
        // A free voice, or one already being freed, has nothing left to stop.
        if (found == LUMO_VOICE_FREE || found == LUMO_VOICE_FREEING) return;
        lumo_sleep_ms(1);  // the mixer or a start holds it
    }
}

void lumo_request_stop_voice(int32_t voice) {
    if (lumo_sound_hooks != nullptr) {
        lumo_sound_hooks->request_stop_voice(lumo_sound_hooks->context, voice);
        return;
    }
    if (valid_voice(voice)) store(&lumo_voices[voice].stop_requested, 1);
}

void lumo_set_voice_playing(int32_t voice, int32_t playing) {
    if (lumo_sound_hooks != nullptr) {
        lumo_sound_hooks->set_voice_playing(lumo_sound_hooks->context, voice, playing);
        return;
    }
    if (valid_voice(voice)) store(&lumo_voices[voice].paused, playing ? 0 : 1);
}

float lumo_voice_position(int32_t voice) {
    if (!valid_voice(voice)) return 0.0f;
    uint32_t bits = load(&lumo_voices[voice].reciprocal_rate);
    float reciprocal;
    memcpy(&reciprocal, &bits, sizeof reciprocal);
    return (float)load(&lumo_voices[voice].consumed) * reciprocal;
}

void lumo_change_sample(int32_t voice, float volume, const float *pan) {
    if (lumo_sound_hooks != nullptr) {
        lumo_sound_hooks->change_sample(lumo_sound_hooks->context, voice, volume, pan);
        return;
    }
    if (!valid_voice(voice)) return;
    static const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    if (pan == nullptr) pan = identity;
    LumoSoundVoice *v = &lumo_voices[voice];
    int32_t waited = 0;
    for (;;) {
        if (lumo_atomic_cas32(&v->change, LUMO_CHANGE_WRITING, LUMO_CHANGE_IDLE) == LUMO_CHANGE_IDLE) break;
        // Takes over an update that the mixer has not applied yet.
        if (lumo_atomic_cas32(&v->change, LUMO_CHANGE_WRITING, LUMO_CHANGE_PENDING) == LUMO_CHANGE_PENDING) break;
        if (!waited) {
            LUMO_ZONE_BEGIN("(lumo/sound)lumo_change_sample");
            waited = 1;
            for (volatile int32_t spin = 0; spin < CHANGE_SPIN; spin = spin + 1) {
            }
        } else {
            lumo_sleep_ms(1);
        }
    }
    v->volume = volume;
    memcpy(v->pan, pan, sizeof v->pan);
    lumo_atomic_fence();
    store(&v->change, LUMO_CHANGE_PENDING);
    if (waited) LUMO_ZONE_END();
}

// ---- the block pass ----

int32_t lumo_mix_sound(int32_t frames) {
    if (frames < 0) frames = 0;
    if (frames > LUMO_MIX_FRAMES) frames = LUMO_MIX_FRAMES;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_mix_sound");
    memset(lumo_mix_bus, 0, (size_t)frames * 2 * sizeof lumo_mix_bus[0]);
    for (int32_t i = 0; i < LUMO_VOICE_COUNT; i++) {
        LumoSoundVoice *v = &lumo_voices[i];
        if (load(&lumo_voice_states[i]) != LUMO_VOICE_PLAYING || load(&v->paused)) continue;
        if (lumo_atomic_cas32(&lumo_voice_states[i], LUMO_VOICE_MIXING, LUMO_VOICE_PLAYING) != LUMO_VOICE_PLAYING)
            continue;
        lumo_atomic_fence();
        if (load(&v->stop_requested)) {
            store(&lumo_voice_states[i], LUMO_VOICE_FINISHED);
            continue;
        }
        if (lumo_atomic_cas32(&v->change, LUMO_CHANGE_APPLYING, LUMO_CHANGE_PENDING) == LUMO_CHANGE_PENDING) {
            lumo_atomic_fence();
            v->mix_volume = v->volume;
            memcpy(v->mix_pan, v->pan, sizeof v->mix_pan);
            lumo_atomic_fence();
            store(&v->change, LUMO_CHANGE_IDLE);
            // An MP3 voice gets its gains with its format, at its first decode.
            if (v->kind != LUMO_VOICE_MP3 || v->source.format_known)
                lumo_mix_setup_gain(&v->resampler, v->mix_volume, v->mix_pan);
        }
        lumo_mix_voice(i, frames);
        if (load(&lumo_sound.mixer_stop)) {
            LUMO_ZONE_END();
            return 0;
        }
    }
    int32_t handed = 0;
    if (load(&lumo_sound.output_active)) {
        lumo_mutex_lock(&lumo_sound.lock);
        LumoAudioDriver *d = &lumo_sound.driver;
        void *out = nullptr;
        d->error_text = nullptr;
        // Output may have gone inactive while the voices were mixed: a closed sound gets no block.
        if (load(&lumo_sound.output_active) && d->lock(d, &out, (uint32_t)frames * 4)) {
            lumo_mix_clamp_to_s16((int16_t *)out, lumo_mix_bus, (uint32_t)frames * 2 * sizeof lumo_mix_bus[0]);
            // A submit that answers 0 without a text kept the block (a WaveOut chunk not yet full).
            handed = d->submit(d) || d->error_text == nullptr;
        }
        lumo_mutex_unlock(&lumo_sound.lock);
    }
    LUMO_ZONE_END();
    return handed;
}

// ---- the mixer thread ----

// Tops the device up past the refill threshold. The round ends when a block was not handed over, output
// went inactive or the stop request came, so that neither a failing driver nor a close keeps it going.
static void lumo_mixer_refill(void) {
    LumoAudioDriver *d = &lumo_sound.driver;
    lumo_mutex_lock(&lumo_sound.lock);
    int32_t going = load(&lumo_sound.output_active) && !load(&lumo_sound.mixer_stop);
    int32_t ready = going ? d->ready_bytes(d) : 0;
    lumo_mutex_unlock(&lumo_sound.lock);
    while (going && ready >= lumo_sound_threshold() * 4) {
        if (!lumo_mix_sound(LUMO_MIX_FRAMES)) break;
        lumo_mutex_lock(&lumo_sound.lock);
        going = load(&lumo_sound.output_active) && !load(&lumo_sound.mixer_stop);
        ready = going ? d->ready_bytes(d) : 0;
        lumo_mutex_unlock(&lumo_sound.lock);
    }
}

static uint32_t lumo_mixer_thread(void *argument) {
    (void)argument;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_mixer_thread");
    while (!load(&lumo_sound.mixer_stop)) {
        lumo_mixer_refill();
        lumo_atomic_add32(&lumo_sound.refills, 1);
        LUMO_ZONE_END();
        lumo_sleep_ms(MIXER_SLEEP_MS);
        LUMO_ZONE_BEGIN("(lumo/sound)lumo_mixer_thread");
    }
    store(&lumo_sound.mixer_running, 0);
    LUMO_ZONE_END();
    return 0;
}

int32_t lumo_mixer_start(void) {
    return lumo_thread_create(&lumo_sound.mixer_thread, lumo_mixer_thread, nullptr, LUMO_MIXER_STACK_SIZE,
                              LUMO_PRIORITY_ABOVE_NORMAL, LUMO_PROCESSOR_NONE, "lumo_mixer");
}

static void lumo_mixer_shutdown(void) {
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_mixer_shutdown");
    store(&lumo_sound.mixer_stop, 1);  // read by the mixer thread
    lumo_thread_join(&lumo_sound.mixer_thread);
    store(&lumo_sound.mixer_running, 0);
    LUMO_ZONE_END();
}

// ---- open and close ----

// The sound lock, made once even when players on several threads open sound at the same time.
static void create_sound_lock(void) {
    if (load(&lumo_sound.lock_created)) return;
    if (lumo_atomic_cas32(&lumo_sound.lock_creating, 1, 0) == 0) {
        lumo_mutex_init(&lumo_sound.lock, LUMO_MUTEX_PLAIN);
        store(&lumo_sound.lock_created, 1);
        return;
    }
    while (!load(&lumo_sound.lock_created)) lumo_sleep_ms(1);
}

static void lumo_initialize_sound(void) {
    LumoAudioDriver *d = &lumo_sound.driver;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_initialize_sound_1");
    lumo_sound.driver_open = lumo_sound.chosen_open(d, lumo_sound_buffer_ms(), LUMO_MIX_RATE, 2,
                                                    LUMO_MIX_BLOCK_BYTES, nullptr) != 0;
    LUMO_ZONE_END();
    if (!lumo_sound.driver_open) {
        lumo_report(nullptr, LUMO_ERROR_SOUND, "Error intializing platform-specific sound library subsystem; no sound");
        return;
    }
    lumo_sound.opened_open = lumo_sound.chosen_open;
    lumo_sound.opened_argument = lumo_sound.device_argument;
    void *block = lumo_global_alloc((size_t)d->buffer_bytes_wanted + 15);
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_initialize_sound_2");
    if (block == nullptr) {
        lumo_close_driver();
        lumo_report(nullptr, LUMO_ERROR_SOUND, "Error allocating memory for sound buffers; no sound");
    } else {
        lumo_sound.buffer_block = block;
        d->set_buffer(d, (void *)(((uintptr_t)block + 15) & ~(uintptr_t)15));
    }
    LUMO_ZONE_END();
}

uint32_t lumo_sound_open(void) {
    // The choice is read under the lock: a failed open of another thread forgets it there, and players
    // that start at once then find it gone instead of calling it.
    create_sound_lock();
    lumo_mutex_lock(&lumo_sound.lock);
    if (lumo_sound.chosen_open == nullptr) {
        lumo_mutex_unlock(&lumo_sound.lock);
        return 0;
    }
    if (!lumo_sound.driver_open) lumo_initialize_sound();
    if (!lumo_sound.driver_open) {
        // Later opens answer 0 at once, so that the failure is reported once.
        lumo_sound.chosen_open = nullptr;
        lumo_mutex_unlock(&lumo_sound.lock);
        return 0;
    }
    if (!load(&lumo_sound.mixer_running)) {
        store(&lumo_sound.mixer_stop, 0);
        store(&lumo_sound.mixer_running, 1);
        if (!lumo_mixer_start()) {
            store(&lumo_sound.mixer_running, 0);
            lumo_close_driver();
            lumo_mutex_unlock(&lumo_sound.lock);
            return 0;
        }
    }
    lumo_atomic_add32(&lumo_sound.open_count, 1);
    lumo_sound.driver.set_paused(&lumo_sound.driver, 0);
    store(&lumo_sound.output_active, 1);
    lumo_mutex_unlock(&lumo_sound.lock);
    return lumo_sound.driver_open;
}

void lumo_sound_close(void) {
    if (!load(&lumo_sound.lock_created)) return;
    lumo_mutex_lock(&lumo_sound.lock);
    if (load(&lumo_sound.open_count) > 0 && lumo_atomic_add32(&lumo_sound.open_count, -1) == 1) {
        store(&lumo_sound.output_active, 0);
        if (lumo_sound.driver_open) lumo_sound.driver.set_paused(&lumo_sound.driver, 1);
    }
    lumo_mutex_unlock(&lumo_sound.lock);
}

void lumo_sound_shutdown(void) {
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_sound_shutdown");
    if (load(&lumo_sound.mixer_running)) lumo_mixer_shutdown();
    if (lumo_sound.driver_open) {
        lumo_mutex_lock(&lumo_sound.lock);
        lumo_close_driver();
        lumo_mutex_unlock(&lumo_sound.lock);
    }
    if (load(&lumo_sound.lock_created)) {
        lumo_mutex_destroy(&lumo_sound.lock);
        store(&lumo_sound.lock_created, 0);
        store(&lumo_sound.lock_creating, 0);
    }
    // No player outlives the library: nothing uses sound any more.
    store(&lumo_sound.output_active, 0);
    store(&lumo_sound.open_count, 0);
    lumo_sound.chosen_open = nullptr;
    lumo_sound.device_argument = 0;
    LUMO_ZONE_END();
}

// ---- capture ----

static int32_t mixer_feeding(void) { return load(&lumo_sound.mixer_running) && load(&lumo_sound.output_active); }

uint32_t lumo_sound_capture_advance(uint32_t frames) {
    if (!lumo_audio_device_manual_clock()) return 0;
    uint32_t done = 0;
    while (done < frames) {
        uint32_t left = frames - done;
        uint32_t n = left;
        int32_t feeding = mixer_feeding();
        if (feeding) {
            // Play what is queued, less a block, so that the device never runs dry between refills.
            uint32_t queued = lumo_audio_device_queued_frames();
            n = queued > 2u * LUMO_MIX_FRAMES ? queued - (uint32_t)LUMO_MIX_FRAMES : (uint32_t)LUMO_MIX_FRAMES;
            if (n > left) n = left;
        }
        lumo_audio_device_advance(n);
        done += n;
        // A whole refill round that began after the clock moved: the round under way when the count is
        // read may have read the driver before, so it takes the one after that. (Counted from before the
        // move, a round could end and the next one begin between the count and the move.)
        uint32_t before = load(&lumo_sound.refills);
        for (int32_t wait = 0; feeding && wait < CAPTURE_WAIT_LIMIT; wait++) {
            if (load(&lumo_sound.refills) - before >= 2 || !mixer_feeding()) break;
            lumo_sleep_ms(1);
        }
    }
    return done;
}

static LumoAudioCaptureCallback g_capture_callback;
static void *g_capture_user;
static thread_local uint32_t t_in_capture;  // the host's capture callback runs on this thread

int32_t lumo_sound_refused_in_capture(Lumo *player, const char *export_name) {
    if (t_in_capture == 0) return 0;
    lumo_report(player, LUMO_ERROR_REENTRY, "Attempted to re-enter Lumo from callback or second thread in %s",
                export_name);
    return 1;
}

static void capture_sink(void *user, const int16_t *samples, uint32_t frames, uint32_t channels) {
    (void)user;
    if (g_capture_callback == nullptr) return;
    t_in_capture++;
    g_capture_callback(g_capture_user, samples, (int32_t)frames, (int32_t)channels);
    t_in_capture--;
}

LUMO_EXPORT void LumoAudioCaptureStart(LumoAudioCaptureCallback callback, void *user) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoAudioCaptureStart")) return;
    g_capture_callback = callback;
    g_capture_user = user;
    lumo_audio_device_set_sink(capture_sink, nullptr);
    lumo_audio_device_set_manual_clock(1);
}

LUMO_EXPORT uint32_t LumoAudioCaptureAdvance(uint32_t frames) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoAudioCaptureAdvance")) return 0;
    return lumo_sound_capture_advance(frames);
}

LUMO_EXPORT uint32_t LumoAudioCaptureDrain(void) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoAudioCaptureDrain")) return 0;
    if (!lumo_audio_device_manual_clock()) return 0;
    return lumo_sound_capture_advance(lumo_audio_device_queued_frames());
}

LUMO_EXPORT void LumoAudioCaptureStop(void) {
    if (lumo_sound_refused_in_capture(nullptr, "LumoAudioCaptureStop")) return;
    // The sink goes first: with the real-time clock back, the device's own thread would play into it.
    lumo_audio_device_set_sink(nullptr, nullptr);
    lumo_audio_device_set_manual_clock(0);
    g_capture_callback = nullptr;
    g_capture_user = nullptr;
}
