// The sound system: one process-wide mixer shared by every player, its output-driver choice, its start
// and stop, and the voice operations of the host's thread.
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_report.h"
#include "lumo_sound.h"

LumoSoundSystem lumo_sound;
const LumoSoundHooks *lumo_sound_hooks;

// The DirectSound device GUID and window used by later opens (null: the defaults).
static const void *lumo_directsound_device;
static void *lumo_directsound_window;

// ---- driver choice ----

void lumo_set_audio_driver(LumoAudioDriverOpen open, int32_t device_argument) {
    if (lumo_sound.open_count != 0) {
        lumo_report(nullptr, LUMO_ERROR_SOUND, "Cannot change audio driver while Lumo files are open");
        return;
    }
    lumo_sound.chosen_open = open;
    lumo_sound.device_argument = device_argument;
}

// The output drivers live with the platform layer; until they are there no driver can be chosen.
LumoAudioDriverOpen lumo_audio_waveout_driver(void) { return nullptr; }

LumoAudioDriverOpen lumo_audio_directsound_driver(const void *device, void *window) {
    lumo_directsound_device = device;
    lumo_directsound_window = window;
    return nullptr;
}

// ---- start and stop ----

uint32_t lumo_sound_open(void) {
    if (lumo_sound.chosen_open == nullptr) return 0;
    // Opening the driver and starting the mixer come with the mixer itself.
    return 0;
}

void lumo_sound_close(void) {}

int32_t lumo_mixer_start(void) { return 0; }

static void lumo_mixer_shutdown(void) {
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_mixer_shutdown");
    lumo_atomic_store32(&lumo_sound.mixer_stop, 1);  // read by the mixer thread
    lumo_thread_join(&lumo_sound.mixer_thread);
    lumo_sound.mixer_running = 0;
    LUMO_ZONE_END();
}

void lumo_sound_shutdown(void) {
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_sound_shutdown");
    if (lumo_sound.mixer_running) lumo_mixer_shutdown();
    if (lumo_sound.driver_open) {
        lumo_mutex_lock(&lumo_sound.lock);
        if (lumo_sound.driver.close != nullptr) lumo_sound.driver.close(&lumo_sound.driver);
        if (lumo_sound.buffer_block != nullptr) lumo_global_free(lumo_sound.buffer_block);
        lumo_sound.buffer_block = nullptr;
        lumo_mutex_unlock(&lumo_sound.lock);
        lumo_sound.driver_open = 0;
    }
    if (lumo_sound.lock_created) {
        lumo_mutex_destroy(&lumo_sound.lock);
        lumo_sound.lock_created = 0;
    }
    lumo_sound.output_active = 0;
    lumo_sound.chosen_open = nullptr;
    lumo_sound.device_argument = 0;
    LUMO_ZONE_END();
}

// ---- voices (the mixer fills these in) ----

int32_t lumo_play_wav(Lumo *player, const void *samples, int32_t sample_rate, uint32_t sample_count,
                      int32_t channels, int32_t bits, float volume, const float *pan,
                      const struct LumoSoundInfo *info, uint32_t length_frames) {
    if (lumo_sound_hooks != nullptr)
        return lumo_sound_hooks->play_wav(lumo_sound_hooks->context, player, samples, sample_rate, sample_count,
                                          channels, bits, volume, pan, info, length_frames);
    return -1;
}

int32_t lumo_play_adpcm(Lumo *player, const void *data, uint32_t data_length, int32_t sample_rate,
                        int32_t channels, float volume, const float *pan, const struct LumoSoundInfo *info,
                        uint32_t length_frames) {
    if (lumo_sound_hooks != nullptr)
        return lumo_sound_hooks->play_adpcm(lumo_sound_hooks->context, player, data, data_length, sample_rate,
                                            channels, volume, pan, info, length_frames);
    return -1;
}

int32_t lumo_play_mp3(Lumo *player, const void *data, uint32_t data_length, float volume, const float *pan,
                      const struct LumoSoundInfo *info, uint32_t length_frames) {
    if (lumo_sound_hooks != nullptr)
        return lumo_sound_hooks->play_mp3(lumo_sound_hooks->context, player, data, data_length, volume, pan, info,
                                          length_frames);
    return -1;
}

void lumo_request_stop_voice(int32_t voice) {
    if (lumo_sound_hooks != nullptr) lumo_sound_hooks->request_stop_voice(lumo_sound_hooks->context, voice);
}

void lumo_stop_voice(int32_t voice) {
    if (lumo_sound_hooks != nullptr) lumo_sound_hooks->stop_voice(lumo_sound_hooks->context, voice);
}

int32_t lumo_reap_voice(int32_t voice) {
    if (lumo_sound_hooks != nullptr) return lumo_sound_hooks->reap_voice(lumo_sound_hooks->context, voice);
    return 0;
}

void lumo_set_voice_playing(int32_t voice, int32_t playing) {
    if (lumo_sound_hooks != nullptr) lumo_sound_hooks->set_voice_playing(lumo_sound_hooks->context, voice, playing);
}

void lumo_change_sample(int32_t voice, float volume, const float *pan) {
    if (lumo_sound_hooks != nullptr) lumo_sound_hooks->change_sample(lumo_sound_hooks->context, voice, volume, pan);
}

void lumo_set_voice_buses(struct LumoSoundVoice *voice, uint16_t device_mask) {
    (void)voice;
    (void)device_mask;
}
