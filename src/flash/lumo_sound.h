// Sound: one process-wide software mixer shared by every player. It owns 16 voices, the mixer thread
// "lumo_mixer" and one output driver. Voices are started, changed and stopped on the host's thread and
// mixed block by block on the mixer thread; they change hands only by compare-and-exchange on their state
// words, and the driver is reached only under the sound lock. Voices are named by their index 0..15; -1 is
// no voice.
// lumo_sound.cpp holds the voice table, the mixer thread and the life cycle; lumo_sound_mix.cpp the
// resampling mixer; lumo_sound_decode.cpp the play functions, the decoders and the MP3 decoder interface.
#ifndef LUMO_SOUND_H
#define LUMO_SOUND_H

#include "lumo_audio.h"
#include "lumo_base.h"
#include "lumo_platform.h"
#include "swf_timeline.h"

enum {
    LUMO_VOICE_COUNT = 16,
    LUMO_MIXER_STACK_SIZE = 0x18000,
    LUMO_MIX_FRAMES = 352,                  // one block
    LUMO_MIX_BLOCK_BYTES = 352 * 4,         // 16-bit stereo
    LUMO_MIX_RATE = 44100,
    LUMO_ADPCM_BUFFER_BYTES = 2052,         // a 4-byte frame slot and 1,024 samples
    LUMO_ADPCM_DECODE_SAMPLES = 1024,
    LUMO_ADPCM_PACKET_FRAMES = 4096,
    LUMO_MP3_BUFFER_BYTES = 4612,           // a 4-byte frame slot and one frame of 1,152 stereo samples
    LUMO_MP3_DECODE_BYTES = 4608,
    LUMO_SOUND_BUFFER_MS_DEFAULT = 250,
    LUMO_SOUND_LATENCY_MS_DEFAULT = 40
};

// Voice states (the state word).
enum LumoVoiceState {
    LUMO_VOICE_FREE = 0,
    LUMO_VOICE_FREEING = 1,   // the host's thread releases its decoder and buffers
    LUMO_VOICE_FINISHED = 2,  // played out or stopped by request; waits to be reaped or stopped
    LUMO_VOICE_SETUP = 3,     // a start has reserved it
    LUMO_VOICE_PLAYING = 4,
    LUMO_VOICE_MIXING = 5     // the mixer thread holds it for one block
};

// Change word of a voice: the hand-over of a new volume and pan.
enum { LUMO_CHANGE_IDLE = 0, LUMO_CHANGE_WRITING = 1, LUMO_CHANGE_PENDING = 2, LUMO_CHANGE_APPLYING = 3 };

enum { LUMO_VOICE_PCM = 0, LUMO_VOICE_ADPCM = 1, LUMO_VOICE_MP3 = 2 };

// Variant flags of the resampler, which pick the mixing loop.
enum {
    LUMO_MIX_16BIT = 1,
    LUMO_MIX_STEREO_OUT = 2,
    LUMO_MIX_STEREO_SOURCE = 4,
    LUMO_MIX_GAIN = 8,
    LUMO_MIX_INTERPOLATE = 16,
    LUMO_MIX_MATRIX = 32
};

// Read-position stepping and fixed-point gains of one voice.
typedef struct LumoResampler {
    uint32_t step_carry;     // bytes to advance when the fraction carried
    uint32_t step;           // bytes to advance otherwise
    uint32_t fraction;       // 31-bit position fraction; bit 0 marks an integer step owed between calls
    uint32_t fraction_step;  // added per output frame, in 2^-31 source frames
    int32_t gains[4];        // left (from left), right (from right), right from left, left from right
    uint32_t flags;
    uint8_t frame_shift;     // log2 of the source bytes per frame
} LumoResampler;

// The MP3 voice state also holds the play range as given, in 44.1 kHz samples, until the stream tells its
// rate.
typedef struct LumoVoiceSource {
    // PCM
    const uint8_t *data;
    uint32_t position;  // byte offsets (PCM: into the data; ADPCM, MP3: into the decode buffer)
    uint32_t end;
    // ADPCM and MP3
    uint8_t *buffer;
    uint32_t valid;
    const uint8_t *stream;
    uint32_t stream_position;  // ADPCM: bytes consumed; MP3: the read position
    uint32_t stream_length;
    uint16_t packet_counter;
    int16_t predictor[2];
    uint8_t step_index[2];
    uint32_t bit_buffer;
    uint8_t bit_count;
    uint8_t code_bits;
    uint8_t channels;
    uint8_t format_known;
    uint8_t draining;   // the buffer holds only the sound's last frame, kept back from the last decode
    uint8_t seam_state; // LumoSeamState: a loop's last frame held for the next loop's first
    uint8_t seam[8];    // that frame, then its partner
    uint32_t seam_offset;
    uint32_t seek_samples, seek_left;  // MP3: decoded frames before the sound's first, and those still to skip
    uint32_t loop_mixed;  // accumulator words mixed since the current loop began, across block passes
    void *handle;       // MP3 decoder handle
    uint32_t in_samples, out_samples;
} LumoVoiceSource;

// The seam of an interpolating compressed voice that loops: none, the loop's last frame held until the
// next loop's first is decoded, the two being mixed.
enum LumoSeamState { LUMO_SEAM_NONE = 0, LUMO_SEAM_HELD = 1, LUMO_SEAM_MIXING = 2 };

// A voice's copy of the play parameters. In and out points count source frames.
typedef struct LumoVoicePlay {
    uint32_t in_point;
    uint32_t out_point;
    float start_time;
    uint32_t loops_left;
    uint32_t envelope_count;
    const LumoSoundEnvelopePoint *envelope;
} LumoVoicePlay;

typedef struct LumoSoundVoice {
    volatile uint32_t change;
    volatile uint32_t stop_requested;
    volatile uint32_t paused;
    LumoResampler resampler;
    Lumo *player;
    uint32_t kind;
    int32_t bus[2];
    LumoVoiceSource source;
    // Written by the host's thread (under the change word once the voice plays).
    float volume;
    float pan[4];  // left from left, left from right, right from left, right from right
    // The mixer's own copies, from which the gains are made.
    float mix_volume;
    float mix_pan[4];
    LumoVoicePlay play;
    volatile uint32_t consumed;          // source frames read (see lumo_voice_position)
    volatile uint32_t reciprocal_rate;   // the f32 bits of 1 / source rate; 0 until an MP3 voice knows it
} LumoSoundVoice;

extern LumoSoundVoice lumo_voices[LUMO_VOICE_COUNT];
extern volatile uint32_t lumo_voice_states[LUMO_VOICE_COUNT];
// The 32-bit accumulator of one block: bus 0, left then right.
extern int32_t lumo_mix_bus[LUMO_MIX_FRAMES * 2];

// The process-wide sound system. Words that the mixer thread shares are read and written atomically.
typedef struct LumoSoundSystem {
    LumoAudioDriverOpen chosen_open;  // null: no driver chosen, sound unavailable
    int32_t device_argument;
    uint32_t driver_open;
    LumoAudioDriverOpen opened_open;  // the choice the open driver was opened for
    int32_t opened_argument;
    void *buffer_block;               // the global-heap block handed to the driver, kept for freeing
    volatile uint32_t lock_created;
    volatile uint32_t lock_creating;
    volatile uint32_t mixer_running;
    volatile uint32_t mixer_stop;     // set by shutdown, read by the mixer thread: atomic loads and stores only
    volatile uint32_t open_count;     // players that use sound
    volatile uint32_t output_active;
    volatile uint32_t next_voice;
    volatile uint32_t refills;        // refill rounds the mixer thread finished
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
// The settings as the mixer reads them: buffer time (ms), buffer frames (44 a millisecond), latency (ms)
// and the refill threshold in frames.
uint32_t lumo_sound_buffer_ms(void);
uint32_t lumo_sound_buffer_frames(void);
uint32_t lumo_sound_latency_ms(void);
int32_t lumo_sound_threshold(void);

// ---- driver choice ----

// Stores the chosen driver while no player uses sound; otherwise reports 409 and changes nothing. A driver
// open for another choice is closed then, so that the next player that opens sound opens the new one.
void lumo_set_audio_driver(LumoAudioDriverOpen open, int32_t device_argument);
LumoAudioDriverOpen lumo_audio_waveout_driver(void);
// Stores the device GUID and window used by later opens (null: the defaults).
LumoAudioDriverOpen lumo_audio_directsound_driver(const void *device, void *window);

// ---- voices (host's thread) ----

// Each returns the voice index 0..15, or -1 when no voice is free (or, for MP3, no decoder is installed).
// pan is the 2x2 matrix left-from-left, left-from-right, right-from-left, right-from-right (null: identity).
// In and out points of the play parameters are 44.1 kHz samples; the length is in source frames. MP3 data
// is a movie's: its seek samples, then the frames; the play range and the length count from the first frame
// after the seek samples.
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
// Seconds played.
float lumo_voice_position(int32_t voice);
// The f32 reciprocal rate of a voice, as stored for lumo_voice_position.
void lumo_voice_set_rate(LumoSoundVoice *voice, float reciprocal_rate);
// First and second output bus of a starting voice from the player's output-bus mask.
void lumo_set_voice_buses(LumoSoundVoice *voice, uint16_t device_mask);

// The steps that every start shares: reserve a voice (state 3) or -1; the last step, which hands the play
// parameters over and makes the voice playing; and the release of a voice's decoder and buffers (state 0).
int32_t lumo_alloc_voice(void);
void lumo_set_voice_sound_info(int32_t voice, const LumoVoicePlay *play, uint32_t length_frames);
void lumo_free_voice(int32_t voice);

// ---- mixing (mixer thread) ----

// One block pass: mixes the playing voices into the accumulator and, while output is active, hands the
// block to the driver. 1 when the driver took the block, 0 when nothing was handed over.
int32_t lumo_mix_sound(int32_t frames);
// Mixes a voice (state 5) for the frames and leaves its state at 4 (more to play) or 2 (finished).
void lumo_mix_voice(int32_t voice, int32_t frames);
void lumo_mix_setup_resampler(LumoResampler *r, uint32_t output_rate, uint32_t source_rate, uint32_t output_channels,
                              uint32_t source_channels, uint32_t bits);
void lumo_mix_setup_gain(LumoResampler *r, float volume, const float *pan);
// Adds frames from base + *position (up to base + source_end) into bus words first..end-1; returns the
// words written. With advance 0 neither the position, the fraction nor the frames read are written back.
uint32_t lumo_mix_resample_add(LumoResampler *r, int32_t *bus, uint32_t first, uint32_t end, const uint8_t *base,
                               uint32_t *position, uint32_t source_end, uint32_t *frames_read, int32_t advance);
int16_t *lumo_mix_clamp_to_s16(int16_t *out, const int32_t *accumulator, uint32_t accumulator_bytes);

// ---- decoders (mixer thread) ----

uint32_t lumo_adpcm_read_bits(LumoVoiceSource *source, uint32_t n);
// Decodes up to frames frames; returns the frames decoded (fewer when the stream ends).
uint32_t lumo_adpcm_decode(LumoVoiceSource *source, int16_t *out, uint32_t frames);
// Restarts a looping ADPCM stream at its beginning.
void lumo_adpcm_restart(LumoVoiceSource *source);
// One MP3 decode into the voice's buffer; the bytes written (0 at the end) and the stream's format.
uint32_t lumo_mp3_decode(LumoSoundVoice *voice, uint8_t *out, uint32_t capacity, uint32_t *rate, uint32_t *channels);
// Starts an MP3 voice's stream again from its first byte with a new decoder handle: a loop that ended at
// an out point leaves the old handle in the middle of the stream. 0 when no handle could be had.
int32_t lumo_mp3_restart(LumoSoundVoice *voice);
// Whether an MP3 decoder is installed; the decoder's close of a voice's handle.
int32_t lumo_mp3_installed(void);
void lumo_mp3_close_handle(void *handle);
// Forgets the installed decoder, the failed attempt and (unless kept) the DLL directory. Only for tests.
void lumo_mp3_reset_internal(int32_t keep_directory);

// ---- capture (the virtual device's manual clock) ----

// Plays frames at the device and lets the mixer refill as a device would, slice by slice; returns the
// frames played.
uint32_t lumo_sound_capture_advance(uint32_t frames);
// 1 after reporting the refusal (402, naming the export) when the calling thread is inside the host's
// capture callback: the device is held there, and the mixer may wait for it with the sound lock held, so
// that an export which opens, closes or plays sound would wait on its own thread. 0 elsewhere.
int32_t lumo_sound_refused_in_capture(Lumo *player, const char *export_name);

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
