// Starting voices and feeding compressed ones: the play functions of the three sound formats (raw PCM, SWF
// ADPCM, MP3), the ADPCM decoder with its bit reader, and the interface to the separately shipped MP3
// decoder module with its loading and installation exports.
#include "lumo_alloc.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_sound.h"
#include "lumo_strings.h"

#if defined(_WIN32)
static const char k_mp3_module[] = "lumo_mp3_win64.dll";
#else
static const char k_mp3_module[] = "liblumo_mp3.so";
#endif

enum { DLL_DIRECTORY_UNITS = 512, REPLACEMENT_CHARACTER = 0xFFFD };

static_assert(offsetof(LumoMP3Decoder, alloc) == 8 && offsetof(LumoMP3Decoder, free) == 16 &&
                  offsetof(LumoMP3Decoder, open) == 24 && offsetof(LumoMP3Decoder, close) == 32 &&
                  offsetof(LumoMP3Decoder, decode) == 40,
              "MP3 decoder record offsets");

static LumoMP3Decoder g_mp3;
static uint32_t g_mp3_installed;
static uint32_t g_mp3_attempted;
static void *g_mp3_library;
static lumo_char16 g_dll_directory[DLL_DIRECTORY_UNITS];

static const float k_identity_pan[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// ---- shared by the starts ----

// A reserved voice's common fields. The record is cleared: nothing else holds a voice in state 3, but the
// mixer's block pass still reads the words in front of the resampler of every voice, so those are stored.
static LumoSoundVoice *prepare_voice(int32_t index, Lumo *player, uint32_t kind, float volume, const float *pan) {
    LumoSoundVoice *v = &lumo_voices[index];
    lumo_atomic_store32(&v->change, LUMO_CHANGE_IDLE);
    lumo_atomic_store32(&v->stop_requested, 0);
    lumo_atomic_store32(&v->paused, 0);
    memset(&v->resampler, 0, sizeof *v - offsetof(LumoSoundVoice, resampler));
    if (pan == nullptr) pan = k_identity_pan;
    v->player = player;
    v->kind = kind;
    v->volume = v->mix_volume = volume;
    memcpy(v->pan, pan, sizeof v->pan);
    memcpy(v->mix_pan, pan, sizeof v->mix_pan);
    lumo_set_voice_buses(v, player != nullptr ? player->output_buses : 1);
    return v;
}

// 44.1 kHz samples (as movies store in and out points) to frames of the source's rate.
static uint32_t samples_to_frames(uint32_t samples, uint32_t rate) {
    return (uint32_t)((uint64_t)samples * rate / LUMO_MIX_RATE);
}

// The play range in source frames: the in point from the start time when one is given; an out point of
// none stays none.
static LumoVoicePlay voice_play(const LumoSoundInfo *info, uint32_t rate) {
    LumoVoicePlay play;
    memset(&play, 0, sizeof play);
    play.out_point = LUMO_SOUND_NO_OUT_POINT;
    play.loops_left = 1;
    if (info == nullptr) return play;
    play.in_point = samples_to_frames(info->in_point, rate);
    if (info->out_point != 0 && info->out_point != (uint32_t)LUMO_SOUND_NO_OUT_POINT)
        play.out_point = samples_to_frames(info->out_point, rate);
    play.start_time = info->start_time;
    play.loops_left = info->loop_count;
    play.envelope_count = info->envelope_count;
    play.envelope = info->envelope;
    if (info->start_time != 0.0f) play.in_point = (uint32_t)(info->start_time * (float)rate * 0.001f);
    return play;
}

static void release_reserved(int32_t voice) {
    lumo_atomic_store32(&lumo_voice_states[voice], LUMO_VOICE_FREE);
}

// ---- PCM ----

int32_t lumo_play_wav(Lumo *player, const void *samples, int32_t sample_rate, uint32_t sample_count,
                      int32_t channels, int32_t bits, float volume, const float *pan,
                      const struct LumoSoundInfo *info, uint32_t length_frames) {
    if (lumo_sound_hooks != nullptr)
        return lumo_sound_hooks->play_wav(lumo_sound_hooks->context, player, samples, sample_rate, sample_count,
                                          channels, bits, volume, pan, info, length_frames);
    if (samples == nullptr || sample_rate <= 0 || channels < 1 || channels > 2 || (bits != 8 && bits != 16))
        return -1;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_play_wav");
    int32_t index = lumo_alloc_voice();
    if (index < 0) {
        LUMO_ZONE_END();
        return -1;
    }
    LumoSoundVoice *v = prepare_voice(index, player, LUMO_VOICE_PCM, volume, pan);
    lumo_voice_set_rate(v, 1.0f / (float)sample_rate);
    lumo_mix_setup_resampler(&v->resampler, LUMO_MIX_RATE, (uint32_t)sample_rate, 2, (uint32_t)channels, (uint32_t)bits);
    lumo_mix_setup_gain(&v->resampler, volume, v->pan);
    LumoVoicePlay play = voice_play(info, (uint32_t)sample_rate);
    uint32_t range_end = play.out_point < sample_count ? play.out_point : sample_count;
    uint32_t shift = v->resampler.frame_shift;
    uint64_t end = (uint64_t)range_end << shift;
    uint64_t position = (uint64_t)play.in_point << shift;
    v->source.data = (const uint8_t *)samples;
    v->source.end = end < UINT32_MAX ? (uint32_t)end : UINT32_MAX - 3;
    v->source.position = position < v->source.end ? (uint32_t)position : v->source.end;
    lumo_set_voice_sound_info(index, &play, length_frames);
    LUMO_ZONE_END();
    return index;
}

// ---- ADPCM ----

static const int16_t k_adpcm_steps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

static const int8_t k_index_2[2] = {-1, 2};
static const int8_t k_index_3[4] = {-1, -1, 2, 4};
static const int8_t k_index_4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
static const int8_t k_index_5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
static const int8_t *const k_index_tables[6] = {nullptr, nullptr, k_index_2, k_index_3, k_index_4, k_index_5};

// Bits past the last byte of the stream read as zeros; the stream position never passes its length.
uint32_t lumo_adpcm_read_bits(LumoVoiceSource *source, uint32_t n) {
    if (n == 0 || n > 16) return 0;
    while (source->bit_count < n) {
        uint32_t byte = 0;
        if (source->stream_position < source->stream_length) byte = source->stream[source->stream_position++];
        source->bit_buffer = (source->bit_buffer << 8) | byte;
        source->bit_count = (uint8_t)(source->bit_count + 8);
    }
    uint32_t value = (source->bit_buffer >> (source->bit_count - n)) & ((1u << n) - 1);
    source->bit_count = (uint8_t)(source->bit_count - n);
    return value;
}

// Bits still to be read: buffered and unread bytes.
static uint64_t adpcm_bits_left(const LumoVoiceSource *source) {
    return (uint64_t)(source->stream_length - source->stream_position) * 8 + source->bit_count;
}

static int16_t clamp16(int32_t value) {
    return (int16_t)(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
}

uint32_t lumo_adpcm_decode(LumoVoiceSource *source, int16_t *out, uint32_t frames) {
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_adpcm_decode");
    uint32_t channels = source->channels == 2 ? 2 : 1;
    uint32_t code_bits = source->code_bits;
    if (code_bits < 2 || code_bits > 5) code_bits = 2;
    const int8_t *index_table = k_index_tables[code_bits];
    uint32_t magnitude_bits = code_bits - 1;
    uint32_t decoded = 0;
    while (decoded < frames) {
        if (source->packet_counter == 0) {
            // A packet header: each channel's first sample and step index, which are the first frame.
            if (adpcm_bits_left(source) < 22u * channels) break;
            for (uint32_t c = 0; c < channels; c++) {
                source->predictor[c] = (int16_t)(uint16_t)lumo_adpcm_read_bits(source, 16);
                uint32_t index = lumo_adpcm_read_bits(source, 6);
                source->step_index[c] = (uint8_t)(index > 88 ? 88 : index);
                *out++ = source->predictor[c];
            }
        } else {
            // A frame whose codes the stream does not hold in full is not decoded.
            if (adpcm_bits_left(source) < (uint64_t)code_bits * channels) break;
            for (uint32_t c = 0; c < channels; c++) {
                uint32_t sign = lumo_adpcm_read_bits(source, 1);
                uint32_t m = lumo_adpcm_read_bits(source, magnitude_bits);
                int32_t step = k_adpcm_steps[source->step_index[c]];
                int32_t delta = (step * (int32_t)(2 * m + 1)) >> magnitude_bits;
                int32_t predictor = source->predictor[c] + (sign ? -delta : delta);
                source->predictor[c] = clamp16(predictor);
                *out++ = source->predictor[c];
                int32_t index = (int32_t)source->step_index[c] + index_table[m];
                source->step_index[c] = (uint8_t)(index < 0 ? 0 : index > 88 ? 88 : index);
            }
        }
        source->packet_counter = (uint16_t)(source->packet_counter + 1);
        if (source->packet_counter == LUMO_ADPCM_PACKET_FRAMES) source->packet_counter = 0;
        decoded++;
    }
    LUMO_ZONE_END();
    return decoded;
}

void lumo_adpcm_restart(LumoVoiceSource *source) {
    source->stream_position = 0;
    source->bit_buffer = 0;
    source->bit_count = 0;
    source->code_bits = (uint8_t)(lumo_adpcm_read_bits(source, 2) + 2);
    source->packet_counter = 0;
}

int32_t lumo_play_adpcm(Lumo *player, const void *data, uint32_t data_length, int32_t sample_rate,
                        int32_t channels, float volume, const float *pan, const struct LumoSoundInfo *info,
                        uint32_t length_frames) {
    if (lumo_sound_hooks != nullptr)
        return lumo_sound_hooks->play_adpcm(lumo_sound_hooks->context, player, data, data_length, sample_rate,
                                            channels, volume, pan, info, length_frames);
    if (data == nullptr || !LUMO_IS_REAL_PLAYER(player) || sample_rate <= 0 || channels < 1 || channels > 2)
        return -1;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_play_adpcm");
    // The buffer comes first, so that running out of memory leaves no voice reserved.
    uint8_t *buffer = (uint8_t *)lumo_calloc_nothrow(player, LUMO_ADPCM_BUFFER_BYTES, LUMO_MEM_SOUND_ADPCM_BUFFER,
                                                     LUMO_HERE);
    int32_t index = buffer != nullptr ? lumo_alloc_voice() : -1;
    if (index < 0) {
        lumo_free(player, buffer);
        LUMO_ZONE_END();
        return -1;
    }
    LumoSoundVoice *v = prepare_voice(index, player, LUMO_VOICE_ADPCM, volume, pan);
    lumo_mix_setup_resampler(&v->resampler, LUMO_MIX_RATE, (uint32_t)sample_rate, 2, (uint32_t)channels, 16);
    lumo_mix_setup_gain(&v->resampler, volume, v->pan);
    lumo_voice_set_rate(v, 1.0f / (float)sample_rate);
    LumoVoiceSource *s = &v->source;
    s->buffer = buffer;
    s->stream = (const uint8_t *)data;
    s->stream_length = data_length;
    s->channels = (uint8_t)channels;
    s->code_bits = (uint8_t)(lumo_adpcm_read_bits(s, 2) + 2);
    LumoVoicePlay play = voice_play(info, (uint32_t)sample_rate);
    lumo_set_voice_sound_info(index, &play, length_frames);
    LUMO_ZONE_END();
    return index;
}

// ---- MP3 ----

int32_t lumo_mp3_installed(void) { return g_mp3_installed != 0; }

void lumo_mp3_close_handle(void *handle) {
    if (handle != nullptr && g_mp3.close != nullptr) g_mp3.close(handle);
}

static uint32_t lumo_mp3_read_callback(void *context, void *destination, uint32_t bytes, int32_t position) {
    LumoSoundVoice *v = (LumoSoundVoice *)context;
    LumoVoiceSource *s = &v->source;
    if (position >= 0 && (uint32_t)position < s->stream_length) s->stream_position = (uint32_t)position;
    if (s->stream_position > s->stream_length) s->stream_position = s->stream_length;
    uint32_t left = s->stream_length - s->stream_position;
    uint32_t count = bytes < left ? bytes : left;
    if (count > 0 && destination != nullptr) memcpy(destination, s->stream + s->stream_position, count);
    s->stream_position += count;
    return count;
}

// Decoder memory comes from the locked global heap whatever the context: the decoder runs on the mixer
// thread, and a player's heap belongs to the host's. Exhaustion gives null.
static void *lumo_mp3_alloc(void *context, int32_t size) {
    (void)context;
    if (size <= 0) return nullptr;
    return lumo_alloc_nothrow(LUMO_GLOBAL, (size_t)size, LUMO_MEM_SOUND_MP3_MISC, __FILE__);
}

static void lumo_mp3_free(void *context, void *memory) {
    (void)context;
    if (memory != nullptr) lumo_free(LUMO_GLOBAL, memory);
}

uint32_t lumo_mp3_decode(LumoSoundVoice *voice, uint8_t *out, uint32_t capacity, uint32_t *rate, uint32_t *channels) {
    if (g_mp3.decode == nullptr || voice->source.handle == nullptr) return 0;
    LumoMP3StreamInfo info = {0, 0};
    uint32_t bytes = g_mp3.decode(voice->source.handle, out, capacity, &info);
    *rate = info.sample_rate;
    *channels = info.channels;
    return bytes;
}

int32_t lumo_mp3_restart(LumoSoundVoice *voice) {
    LumoVoiceSource *s = &voice->source;
    s->stream_position = 0;
    if (g_mp3.open == nullptr) return 0;
    lumo_mp3_close_handle(s->handle);
    s->handle = g_mp3.open(voice, lumo_mp3_read_callback, s->stream_length);
    return s->handle != nullptr;
}

int32_t lumo_play_mp3(Lumo *player, const void *data, uint32_t data_length, float volume, const float *pan,
                      const struct LumoSoundInfo *info, uint32_t length_frames) {
    if (lumo_sound_hooks != nullptr)
        return lumo_sound_hooks->play_mp3(lumo_sound_hooks->context, player, data, data_length, volume, pan, info,
                                          length_frames);
    if (!g_mp3_installed || data == nullptr || !LUMO_IS_REAL_PLAYER(player)) return -1;
    LUMO_ZONE_BEGIN("(lumo/sound)lumo_play_mp3");
    uint8_t *buffer =
        (uint8_t *)lumo_calloc_nothrow(player, LUMO_MP3_BUFFER_BYTES, LUMO_MEM_SOUND_MP3_BUFFER, LUMO_HERE);
    int32_t index = buffer != nullptr ? lumo_alloc_voice() : -1;
    if (index < 0) {
        lumo_free(player, buffer);
        LUMO_ZONE_END();
        return -1;
    }
    LumoSoundVoice *v = prepare_voice(index, player, LUMO_VOICE_MP3, volume, pan);
    LumoVoiceSource *s = &v->source;
    s->buffer = buffer;
    // A movie's MP3 data opens with its seek samples (16 bits, little-endian, signed): how many decoded
    // frames come before the sound's first, from the coder's start-up. The decoder gets the frames after.
    const uint8_t *bytes = (const uint8_t *)data;
    if (data_length >= 2) {
        int16_t seek = (int16_t)(uint16_t)(bytes[0] | bytes[1] << 8);
        s->seek_samples = s->seek_left = seek > 0 ? (uint32_t)seek : 0;
        bytes += 2;
        data_length -= 2;
    }
    s->stream = bytes;
    s->stream_length = data_length;
    s->handle = g_mp3.open(v, lumo_mp3_read_callback, data_length);
    if (s->handle == nullptr) {
        lumo_free(player, buffer);
        s->buffer = nullptr;
        release_reserved(index);
        LUMO_ZONE_END();
        return -1;
    }
    // The rate comes with the first decode: until then the play range stays in 44.1 kHz samples.
    LumoVoicePlay play;
    memset(&play, 0, sizeof play);
    play.out_point = LUMO_SOUND_NO_OUT_POINT;
    play.loops_left = 1;
    if (info != nullptr) {
        s->in_samples = info->in_point;
        s->out_samples = info->out_point;
        play.start_time = info->start_time;
        play.loops_left = info->loop_count;
        play.envelope_count = info->envelope_count;
        play.envelope = info->envelope;
    }
    lumo_set_voice_sound_info(index, &play, length_frames);
    LUMO_ZONE_END();
    return index;
}

// ---- installing a decoder ----

static void mp3_install_failed(void) {
    lumo_report(nullptr, LUMO_ERROR_SOUND, "Failed to initialize mp3 decoder");
    g_mp3_installed = 0;
    g_mp3_attempted = 1;
}

LUMO_EXPORT void LumoAudioInstallMP3DecoderExplicit(LumoMP3DecoderInit init) {
    g_mp3.size = sizeof g_mp3;
    g_mp3.free = lumo_mp3_free;
    g_mp3.alloc = lumo_mp3_alloc;
    if (init == nullptr || init(&g_mp3) == 0 || g_mp3.open == nullptr || g_mp3.close == nullptr ||
        g_mp3.decode == nullptr) {
        mp3_install_failed();
        return;
    }
    g_mp3_installed = 1;
    g_mp3_attempted = 0;
}

// Loads the module from the full path directory + separator + file name; null when it does not load.
static void *load_module_from(const char *directory) {
    if (directory == nullptr || directory[0] == 0) return nullptr;
    char path[4 * DLL_DIRECTORY_UNITS + sizeof k_mp3_module + 2];
    size_t length = strlen(directory);
    if (length + 1 + sizeof k_mp3_module > sizeof path) return nullptr;
    memcpy(path, directory, length);
    path[length] = LUMO_PATH_SEPARATOR;
    memcpy(path + length + 1, k_mp3_module, sizeof k_mp3_module);
    return lumo_library_load(path);
}

// The module is found by full path only, so that no file planted on a search path is loaded: the host's
// directory, then the library's own, then the system's.
static void *load_mp3_module(void) {
    void *library = nullptr;
    if (g_dll_directory[0] != 0) {
        char directory[4 * DLL_DIRECTORY_UNITS];
        if (lumo_utf16_to_utf8(directory, (int32_t)sizeof directory, g_dll_directory, -1, 0) > 0)
            library = load_module_from(directory);
    }
    char directory[1024];
    if (library == nullptr && lumo_module_directory(directory, sizeof directory) > 0)
        library = load_module_from(directory);
    if (library == nullptr && lumo_system_directory(directory, sizeof directory) > 0)
        library = load_module_from(directory);
    return library;
}

LUMO_EXPORT void LumoAudioInstallMP3Decoder(void) {
    if (g_mp3_installed || g_mp3_attempted) return;
    g_mp3_attempted = 1;
    void *library = load_mp3_module();
    if (library == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_SOUND, "Unable to load mp3 DLL");
        return;
    }
    LumoMP3DecoderEntry entry = (LumoMP3DecoderEntry)lumo_library_symbol(library, "LumoAudioGetMP3Decoder");
    if (entry == nullptr) {
        lumo_report(nullptr, LUMO_ERROR_SOUND, "Unable to find mp3 entry point after successfully loading DLL");
        lumo_library_free(library);
        return;
    }
    LumoAudioInstallMP3DecoderExplicit(entry());
    if (g_mp3_installed) g_mp3_library = library;
    else lumo_library_free(library);
}

static int32_t holds_replacement(const lumo_char16 *text) {
    for (; *text != 0; text++)
        if (*text == REPLACEMENT_CHARACTER) return 1;
    return 0;
}

// A directory that does not convert whole (a bad sequence, or too long) or that holds a replacement
// character is refused: loading from a cut or altered path could reach another directory.
LUMO_EXPORT void LumoSetDLLDirectory(const char *directory) {
    g_dll_directory[0] = 0;
    if (directory == nullptr) return;
    int32_t units = lumo_utf8_to_utf16(g_dll_directory, DLL_DIRECTORY_UNITS, directory, -1, -1, 0);
    if (units < 0 || units >= DLL_DIRECTORY_UNITS || holds_replacement(g_dll_directory)) g_dll_directory[0] = 0;
}

LUMO_EXPORT void LumoSetDLLDirectoryW(const uint16_t *directory) {
    g_dll_directory[0] = 0;
    if (directory == nullptr) return;
    size_t length = lumo_wcslen(directory);
    if (length >= DLL_DIRECTORY_UNITS - 1 || holds_replacement(directory)) return;
    memcpy(g_dll_directory, directory, (length + 1) * sizeof *directory);
}

void lumo_mp3_reset_internal(int32_t keep_directory) {
    memset(&g_mp3, 0, sizeof g_mp3);
    g_mp3_installed = 0;
    g_mp3_attempted = 0;
    if (!keep_directory) g_dll_directory[0] = 0;
}
