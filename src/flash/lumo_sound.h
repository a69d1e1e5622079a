// Sound: the process-wide mixer's start and stop, the output-driver choice and the voice operations that
// the movie player, the player life cycle and the sound classes call. Voices are named by their index
// 0..15; -1 is no voice.
#ifndef LUMO_SOUND_H
#define LUMO_SOUND_H

#include "lumo_base.h"
#include "lumo_platform.h"

struct LumoSoundInfo;
struct LumoSoundVoice;

enum {
    LUMO_VOICE_COUNT = 16,
    LUMO_AUDIO_DRIVER_STATE_SIZE = 512,
    LUMO_MIXER_STACK_SIZE = 0x18000
};

// The output driver record, filled by a driver's open function (which zeroes it first). Every operation
// takes the record first.
typedef struct LumoAudioDriver LumoAudioDriver;
struct LumoAudioDriver {
    const char *error_text;                                              // set when an operation fails
    void (*set_buffer)(LumoAudioDriver *driver, void *memory);           // 1: keeps buffer_bytes_wanted bytes
    int32_t (*ready_bytes)(LumoAudioDriver *driver);                     // 2: bytes that may be written now
    int32_t (*set_paused)(LumoAudioDriver *driver, int32_t paused);      // 3
    int32_t (*reopen)(LumoAudioDriver *driver, int32_t open);            // 4: never called by the mixer
    int32_t (*close)(LumoAudioDriver *driver);                           // 5
    int32_t (*lock)(LumoAudioDriver *driver, void **out, uint32_t bytes);  // 6
    int32_t (*submit)(LumoAudioDriver *driver);                          // 7
    uint64_t (*query)(LumoAudioDriver *driver, int32_t code, void *argument);  // 8
    void *buffer;
    uint32_t buffer_bytes_wanted;
    alignas(16) uint8_t state[LUMO_AUDIO_DRIVER_STATE_SIZE];           // the driver's own
};

// A driver's open function: (driver, buffer time in ms, sample rate, channels, block bytes, device or
// null); non-zero on success.
typedef int32_t (*LumoAudioDriverOpen)(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t sample_rate,
                                       int32_t channels, int32_t block_bytes, const void *device);

// The process-wide sound system. Plain words: the host changes the choice only while no player uses
// sound, and the mixer reads the flags at each pass.
typedef struct LumoSoundSystem {
    LumoAudioDriverOpen chosen_open;  // null: no driver chosen, sound unavailable
    int32_t device_argument;
    uint32_t driver_open;
    void *buffer_block;               // the global-heap block handed to the driver, kept for freeing
    uint32_t lock_created;
    volatile uint32_t mixer_running;
    volatile uint32_t mixer_stop;     // set by shutdown, read by the mixer thread: atomic loads and stores only
    volatile uint32_t open_count;     // players that use sound
    volatile uint32_t output_active;
    LumoMutexBlock lock;              // guards every driver call
    LumoThreadBlock mixer_thread;
    LumoAudioDriver driver;
} LumoSoundSystem;

extern LumoSoundSystem lumo_sound;

// ---- start and stop ----

// Counted start of sound use by a player; non-zero when sound is available.
uint32_t lumo_sound_open(void);
// Counted end of sound use; at zero output stops and the driver pauses.
void lumo_sound_close(void);
// Library shutdown: stops the mixer thread, closes the driver, frees its buffer, destroys the sound lock
// and forgets the driver. Safe when sound never opened.
void lumo_sound_shutdown(void);
// Starts the mixer thread "lumo_mixer"; non-zero on success.
int32_t lumo_mixer_start(void);

// ---- driver choice ----

// Stores the chosen driver while no player uses sound; otherwise reports 409 and changes nothing.
void lumo_set_audio_driver(LumoAudioDriverOpen open, int32_t device_argument);
LumoAudioDriverOpen lumo_audio_waveout_driver(void);
// Stores the device GUID and window used by later opens (null: the defaults).
LumoAudioDriverOpen lumo_audio_directsound_driver(const void *device, void *window);

// ---- voices ----

// Each returns the voice index 0..15, or -1 when no voice is free (or, for MP3, no decoder is installed).
// pan is the 2x2 matrix left-from-left, left-from-right, right-from-left, right-from-right.
int32_t lumo_play_wav(Lumo *player, const void *samples, int32_t sample_rate, uint32_t sample_count,
                      int32_t channels, int32_t bits, float volume, const float *pan,
                      const struct LumoSoundInfo *info, uint32_t length_frames);
int32_t lumo_play_adpcm(Lumo *player, const void *data, uint32_t data_length, int32_t sample_rate,
                        int32_t channels, float volume, const float *pan, const struct LumoSoundInfo *info,
                        uint32_t length_frames);
int32_t lumo_play_mp3(Lumo *player, const void *data, uint32_t data_length, float volume, const float *pan,
                      const struct LumoSoundInfo *info, uint32_t length_frames);

void lumo_request_stop_voice(int32_t voice);
void lumo_stop_voice(int32_t voice);
// 1 when the voice had finished and was freed, else 0.
int32_t lumo_reap_voice(int32_t voice);
void lumo_set_voice_playing(int32_t voice, int32_t playing);
void lumo_change_sample(int32_t voice, float volume, const float *pan);
// First and second output bus of a starting voice from the player's output-bus mask.
void lumo_set_voice_buses(struct LumoSoundVoice *voice, uint16_t device_mask);

// Replacement voice operations for tests: while a table is installed, the voice operations above (all but
// the bus choice) go to it instead of the mixer. The context is the table's own.
typedef struct LumoSoundHooks {
    void *context;
    int32_t (*play_wav)(void *context, Lumo *player, const void *samples, int32_t sample_rate,
                        uint32_t sample_count, int32_t channels, int32_t bits, float volume, const float *pan,
                        const struct LumoSoundInfo *info, uint32_t length_frames);
    int32_t (*play_adpcm)(void *context, Lumo *player, const void *data, uint32_t data_length, int32_t sample_rate,
                          int32_t channels, float volume, const float *pan, const struct LumoSoundInfo *info,
                          uint32_t length_frames);
    int32_t (*play_mp3)(void *context, Lumo *player, const void *data, uint32_t data_length, float volume,
                        const float *pan, const struct LumoSoundInfo *info, uint32_t length_frames);
    void (*request_stop_voice)(void *context, int32_t voice);
    void (*stop_voice)(void *context, int32_t voice);
    int32_t (*reap_voice)(void *context, int32_t voice);
    void (*set_voice_playing)(void *context, int32_t voice, int32_t playing);
    void (*change_sample)(void *context, int32_t voice, float volume, const float *pan);
} LumoSoundHooks;
extern const LumoSoundHooks *lumo_sound_hooks;

#endif
