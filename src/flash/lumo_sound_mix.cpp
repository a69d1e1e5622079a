// The resampling mixer: turns one voice's source samples into 44,100 Hz stereo added into the 32-bit
// accumulator, one tight loop per source width, layout, gain treatment and stepping, and clamps the
// accumulator into 16-bit output at the end of a block. Runs on the mixer thread only, on voices it holds.
#include "lumo_host.h"
#include "lumo_sound.h"

#include <math.h>

#if defined(__GNUC__)
#define MIX_INLINE inline __attribute__((always_inline))
#else
#define MIX_INLINE inline
#endif

enum {
    CARRY = 0x80000000u,
    // Buses other than bus 0 have no accumulator: a voice sent only there is read without being heard.
    DISCARD_WORDS = LUMO_MIX_FRAMES * 2,
    OUT_POINT_LIMIT = 1 << 30
};

// The largest gain a voice may have: keeps one voice's contribution, matrix terms added, within 2^30.
static const float k_gain_limit = 8.0f;
static const float k_unity_tolerance = 1.0f / 32768.0f;

static int32_t g_discard[DISCARD_WORDS];

// ---- set-up ----

void lumo_mix_setup_resampler(LumoResampler *r, uint32_t output_rate, uint32_t source_rate, uint32_t output_channels,
                              uint32_t source_channels, uint32_t bits) {
    uint32_t frame_bytes = (source_channels >= 2 ? 2u : 1u) * (bits >= 9 ? 2u : 1u);
    r->frame_shift = (uint8_t)((source_channels == 2 ? 1 : 0) + (bits == 16 ? 1 : 0));
    if (output_rate == 0) output_rate = LUMO_MIX_RATE;
    if (output_rate >= source_rate) {
        r->step = 0;
        r->step_carry = frame_bytes;
        r->fraction_step = (uint32_t)(((uint64_t)source_rate << 31) / output_rate);
    } else {
        uint32_t q = source_rate / output_rate;
        r->step = q * frame_bytes;
        r->step_carry = q * frame_bytes + frame_bytes;
        r->fraction_step = (uint32_t)(((uint64_t)(source_rate - q * output_rate) << 31) / output_rate);
    }
    r->flags = (source_channels > 1 ? LUMO_MIX_STEREO_SOURCE : 0) | (output_channels >= 2 ? LUMO_MIX_STEREO_OUT : 0) |
               (bits >= 9 ? LUMO_MIX_16BIT : 0);
    r->fraction = r->fraction_step & ~1u;
    if ((uint64_t)output_rate > 3ull * source_rate) {
        r->flags |= LUMO_MIX_INTERPOLATE;
        r->fraction = 0;
    }
}

// The exponent k of the voice's variant: a gain G is stored as G x 2^k.
static int32_t gain_scale(uint32_t flags) {
    if (flags & LUMO_MIX_INTERPOLATE) return (flags & LUMO_MIX_16BIT) ? 3 : 11;
    return (flags & LUMO_MIX_16BIT) ? 11 : 19;
}

// A finite, bounded level: NaN counts as silence.
static float level(float value) {
    if (!(value == value)) return 0.0f;
    if (value > k_gain_limit) return k_gain_limit;
    if (value < -k_gain_limit) return -k_gain_limit;
    return value;
}

static int32_t fixed_gain(float value, int32_t k) { return (int32_t)(level(value) * (float)(1 << k)); }

void lumo_mix_setup_gain(LumoResampler *r, float volume, const float *pan) {
    static const float identity[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    if (pan == nullptr) pan = identity;
    float g = level(volume);
    float p[4];
    for (int32_t i = 0; i < 4; i++) p[i] = level(pan[i]);
    int32_t k = gain_scale(r->flags);
    // Negative cross terms count as none.
    if (p[1] <= k_unity_tolerance && p[2] <= k_unity_tolerance) {
        float a = level(g * p[0]), b = level(g * p[3]);
        r->flags &= ~(uint32_t)LUMO_MIX_MATRIX;
        if (fabsf(a - 1.0f) <= k_unity_tolerance && fabsf(b - 1.0f) <= k_unity_tolerance) {
            r->flags &= ~(uint32_t)LUMO_MIX_GAIN;
            return;
        }
        r->gains[0] = fixed_gain(a, k);
        r->gains[1] = fixed_gain(b, k);
        r->flags |= LUMO_MIX_GAIN;
        return;
    }
    int32_t ll = fixed_gain(g * p[0], k), rr = fixed_gain(g * p[3], k);
    int32_t rl = fixed_gain(g * p[2], k), lr = fixed_gain(g * p[1], k);
    r->gains[0] = ll;
    r->gains[1] = rr;
    r->gains[2] = rl;
    r->gains[3] = lr;
    if ((r->flags & LUMO_MIX_STEREO_SOURCE) && (r->flags & LUMO_MIX_STEREO_OUT)) {
        r->flags = (r->flags | LUMO_MIX_MATRIX) & ~(uint32_t)LUMO_MIX_GAIN;
    } else {
        // A mono source feeds both inputs: each output takes the sum of its row.
        r->gains[0] = ll + lr;
        r->gains[1] = rl + rr;
        r->flags = (r->flags | LUMO_MIX_GAIN) & ~(uint32_t)LUMO_MIX_MATRIX;
    }
}

// ---- the mixing loops ----

static MIX_INLINE int32_t read_sample(const uint8_t *p, uint32_t channel, const uint32_t flags) {
    if (flags & LUMO_MIX_16BIT) return (int16_t)(uint16_t)(p[2 * channel] | (p[2 * channel + 1] << 8));
    return (int32_t)p[channel] - 128;
}

// Adds a voice's contribution to an accumulator word, holding the sum at the word's range: voices that
// together pass full scale many times over clip at the final clamp instead of wrapping to the other sign.
static MIX_INLINE void add_saturated(int32_t *word, int32_t value) {
    int64_t sum = (int64_t)*word + value;
    *word = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
}

// One variant of the loop: the flags are constants at every call, so each case below compiles to its own
// loop with no tests but the two bounds.
static MIX_INLINE uint32_t mix_loop(const LumoResampler *r, int32_t *bus, uint32_t index, uint32_t end,
                                    const uint8_t **pointer, const uint8_t *limit, uint32_t *fraction,
                                    const uint32_t flags) {
    const int32_t stereo = (flags & LUMO_MIX_STEREO_SOURCE) != 0;
    const int32_t interpolate = (flags & LUMO_MIX_INTERPOLATE) != 0;
    const int32_t unity = (int32_t)1 << gain_scale(flags);
    const uint32_t frame_bytes = (stereo ? 2u : 1u) * ((flags & LUMO_MIX_16BIT) ? 2u : 1u);
    const uint32_t step_carry = r->step_carry, step = r->step, fraction_step = r->fraction_step;
    const int32_t g0 = r->gains[0], g1 = r->gains[1], g2 = r->gains[2], g3 = r->gains[3];
    const uint8_t *p = *pointer;
    uint32_t f = *fraction;
    uint32_t start = index;
    while (index < end && p < limit) {
        int32_t left, right;
        if (interpolate) {
            int32_t w = (int32_t)(f >> 23);
            int32_t l0 = read_sample(p, 0, flags), l1 = read_sample(p + frame_bytes, 0, flags);
            left = l0 * 256 + (l1 - l0) * w;
            if (stereo) {
                int32_t r0 = read_sample(p, 1, flags), r1 = read_sample(p + frame_bytes, 1, flags);
                right = r0 * 256 + (r1 - r0) * w;
            } else {
                right = left;
            }
        } else {
            left = read_sample(p, 0, flags);
            right = stereo ? read_sample(p, 1, flags) : left;
        }
        // One voice's contribution stays within 2^30 (the gains are held at 8), so only the sum can
        // overflow.
        if (flags & LUMO_MIX_MATRIX) {
            add_saturated(&bus[index], left * g0 + right * g3);
            add_saturated(&bus[index + 1], left * g2 + right * g1);
        } else if (flags & LUMO_MIX_GAIN) {
            add_saturated(&bus[index], left * g0);
            add_saturated(&bus[index + 1], right * g1);
        } else {
            add_saturated(&bus[index], left * unity);
            add_saturated(&bus[index + 1], right * unity);
        }
        index += 2;
        if (interpolate) {
            uint32_t sum = f + fraction_step;
            p += (sum & CARRY) ? step_carry : step;
            f = sum & ~CARRY;
        } else {
            p += (f & CARRY) ? step_carry : step;
            f = (f & ~CARRY) + fraction_step;
        }
    }
    *pointer = p;
    *fraction = f;
    return index - start;
}

#define MIX_CASE(F)                                                               \
    case (F): written = mix_loop(r, bus, first, end, &p, limit, &f, (F)); break;
// Both widths, stepping and interpolating, for one gain treatment and layout.
#define MIX_CASES(T) MIX_CASE(2 | (T)) MIX_CASE(3 | (T)) MIX_CASE(18 | (T)) MIX_CASE(19 | (T))

uint32_t lumo_mix_resample_add(LumoResampler *r, int32_t *bus, uint32_t first, uint32_t end, const uint8_t *base,
                               uint32_t *position, uint32_t source_end, uint32_t *frames_read, int32_t advance) {
    const uint8_t *start = base + *position;
    const uint8_t *limit = base + source_end;
    const uint8_t *p = start;
    uint32_t f = r->fraction;
    if (f & 1) {  // an integer step owed from the last call
        p += r->step;
        f &= ~1u;
    }
    uint32_t written = 0;
    switch (r->flags) {
        MIX_CASES(0)
        MIX_CASES(LUMO_MIX_STEREO_SOURCE)
        MIX_CASES(LUMO_MIX_GAIN)
        MIX_CASES(LUMO_MIX_GAIN | LUMO_MIX_STEREO_SOURCE)
        MIX_CASES(LUMO_MIX_MATRIX | LUMO_MIX_STEREO_SOURCE)
    default: break;  // no loop mixes other variants
    }
    f &= ~1u;
    if (p > limit) {
        p = limit;
        f |= 1;
    }
    if (advance) {
        *frames_read = p > start ? (uint32_t)(p - start) >> r->frame_shift : 0;
        *position = (uint32_t)(p - base);
        r->fraction = f;
    } else {
        *frames_read = 0;
    }
    return written;
}

int16_t *lumo_mix_clamp_to_s16(int16_t *out, const int32_t *accumulator, uint32_t accumulator_bytes) {
    uint32_t count = accumulator_bytes / sizeof *accumulator;
    for (uint32_t i = 0; i < count; i++) {
        int32_t a = accumulator[i];
        if (a >= 67106816) out[i] = 32767;
        else if (a < -67106815) out[i] = -32767;
        else out[i] = (int16_t)(a >> 11);
    }
    return out + count;
}

// ---- one voice ----

static void add_consumed(LumoSoundVoice *v, uint32_t frames) {
    lumo_atomic_store32(&v->consumed, lumo_atomic_load32(&v->consumed) + frames);
}

static void set_state(int32_t voice, uint32_t state) { lumo_atomic_store32(&lumo_voice_states[voice], state); }

// The loop end of a voice: 1 when it finished (state 2 set), 0 when it plays on.
static int32_t end_of_loop(LumoSoundVoice *v, int32_t voice) {
    if (v->play.loops_left != 0 && --v->play.loops_left == 0) {
        set_state(voice, LUMO_VOICE_FINISHED);
        return 1;
    }
    return 0;
}

// At a loop end that restarts: a loop that mixed nothing (an empty play range, a sound that decodes to
// nothing) would restart without end, so the voice finishes (1). Counted over the whole loop, not one
// block pass, since a loop may end right at the start of a pass. Otherwise the next loop's count begins.
static int32_t yields_nothing(LumoSoundVoice *v, int32_t voice) {
    if (v->source.loop_mixed == 0) {
        set_state(voice, LUMO_VOICE_FINISHED);
        return 1;
    }
    v->source.loop_mixed = 0;
    return 0;
}

// Whether the voice interpolates and another loop follows the current one: the last frame of the range
// then leads towards the first frame of the next loop.
static int32_t interpolates_into_loop(const LumoSoundVoice *v) {
    return (v->resampler.flags & LUMO_MIX_INTERPOLATE) && v->play.loops_left != 1;
}

// Mixes one frame, its interpolation partner beside it, from a copy of the two: a loop's last frame, whose
// partner does not follow it in the source. *offset is 0 until the read position has passed the frame.
static uint32_t mix_frame_pair(LumoResampler *r, int32_t *bus, uint32_t first, uint32_t end_word, const uint8_t *frame,
                               const uint8_t *partner, uint32_t *offset, uint32_t *read) {
    uint32_t bytes = 1u << r->frame_shift;
    uint8_t pair[8];
    memcpy(pair, frame, bytes);
    memcpy(pair + bytes, partner, bytes);
    return lumo_mix_resample_add(r, bus, first, end_word, pair, offset, bytes, read, 1);
}

// A PCM play range from position to end. The interpolating loops read the frame after the read position;
// the last frame of the range has none there: it is mixed beside the in point's frame when the range
// plays again, else beside itself.
static uint32_t mix_pcm_range(LumoSoundVoice *v, int32_t *bus, uint32_t first, uint32_t end_word, uint32_t *read) {
    LumoResampler *r = &v->resampler;
    LumoVoiceSource *s = &v->source;
    *read = 0;
    if (!(r->flags & LUMO_MIX_INTERPOLATE))
        return lumo_mix_resample_add(r, bus, first, end_word, s->data, &s->position, s->end, read, 1);
    uint32_t frame = 1u << r->frame_shift;
    uint32_t main_end = s->end >= frame ? s->end - frame : 0;
    uint32_t written = 0, n = 0;
    if (s->position < main_end)
        written = lumo_mix_resample_add(r, bus, first, end_word, s->data, &s->position, main_end, &n, 1);
    *read += n;
    if (s->position >= main_end && s->position < s->end && first + written < end_word) {
        const uint8_t *partner = s->data + main_end;
        uint64_t in_bytes = (uint64_t)v->play.in_point << r->frame_shift;
        if (interpolates_into_loop(v) && in_bytes < main_end) partner = s->data + in_bytes;
        uint32_t offset = s->position - main_end;
        written += mix_frame_pair(r, bus, first + written, end_word, s->data + main_end, partner, &offset, &n);
        *read += n;
        s->position = main_end + offset;
    }
    return written;
}

static void mix_pcm(LumoSoundVoice *v, int32_t voice, int32_t *bus, uint32_t target) {
    LumoVoiceSource *s = &v->source;
    uint32_t done = 0;
    for (;;) {
        uint32_t read = 0;
        uint32_t written = mix_pcm_range(v, bus, done, target, &read);
        done += written;
        s->loop_mixed += written;
        add_consumed(v, read);
        if (s->position < s->end) {
            set_state(voice, LUMO_VOICE_PLAYING);
            return;
        }
        if (end_of_loop(v, voice)) return;
        if (yields_nothing(v, voice)) return;
        uint64_t in_bytes = (uint64_t)v->play.in_point << v->resampler.frame_shift;
        s->position = in_bytes < s->end ? (uint32_t)in_bytes : s->end;
        if (done >= target) {
            set_state(voice, LUMO_VOICE_PLAYING);
            return;
        }
    }
}

// The end of the mixed part of a decode buffer: valid, or sooner where the out point falls. A loop's last
// frame that leads into the next loop is left out: it is mixed at the seam (mix_compressed).
static uint32_t buffer_end(LumoSoundVoice *v, uint32_t frame_bytes) {
    const LumoVoiceSource *s = &v->source;
    if (v->play.out_point >= OUT_POINT_LIMIT) return s->valid;
    int64_t frames = (int64_t)v->play.out_point - (int64_t)lumo_atomic_load32(&v->consumed) -
                     (interpolates_into_loop(v) ? 1 : 0);
    int64_t end = (int64_t)s->position + frames * frame_bytes;
    if (end < (int64_t)s->position) end = s->position;
    return end < (int64_t)s->valid ? (uint32_t)end : s->valid;
}

// Skips frames of the decode buffer that come before the play range: what is left of an MP3 stream's seek
// samples (the coder's start-up, which the play range does not count), then the frames before the in point.
static void skip_to_in_point(LumoSoundVoice *v) {
    LumoVoiceSource *s = &v->source;
    uint32_t shift = v->resampler.frame_shift;
    uint32_t available = (s->valid - s->position) >> shift;
    uint32_t seek = s->seek_left < available ? s->seek_left : available;
    s->position += seek << shift;
    s->seek_left -= seek;
    available -= seek;
    uint32_t consumed = lumo_atomic_load32(&v->consumed);
    if (consumed >= v->play.in_point) return;
    uint32_t k = v->play.in_point - consumed;
    if (k > available) k = available;
    s->position += k << shift;
    add_consumed(v, k);
}

// Mixes from the decode buffer; returns the words written.
static uint32_t mix_buffer(LumoSoundVoice *v, int32_t *bus, uint32_t first, uint32_t target) {
    LumoVoiceSource *s = &v->source;
    uint32_t read = 0;
    uint32_t end = buffer_end(v, 1u << v->resampler.frame_shift);
    uint32_t written = lumo_mix_resample_add(&v->resampler, bus, first, target, s->buffer, &s->position, end, &read, 1);
    add_consumed(v, read);
    return written;
}

// Starts a compressed voice's play again from the beginning of its sound; 0 when it cannot. A frame held
// for the seam stays held.
static int32_t restart_compressed(LumoSoundVoice *v) {
    LumoVoiceSource *s = &v->source;
    s->valid = 0;
    s->position = 0;
    s->draining = 0;
    s->seek_left = s->seek_samples;
    lumo_atomic_store32(&v->consumed, 0);
    if (v->kind == LUMO_VOICE_ADPCM) {
        lumo_adpcm_restart(s);
        return 1;
    }
    return lumo_mp3_restart(v);
}

// The first decode of an MP3 voice tells its format: the resampler, the gains, the rate and the play range
// in the stream's frames. 0 when the stream's format cannot be played.
static int32_t learn_mp3_format(LumoSoundVoice *v, uint32_t rate, uint32_t channels) {
    LumoVoiceSource *s = &v->source;
    if (rate == 0 || rate > 4 * LUMO_MIX_RATE || channels < 1 || channels > 2) return 0;
    s->format_known = 1;
    s->channels = (uint8_t)channels;
    lumo_mix_setup_resampler(&v->resampler, LUMO_MIX_RATE, rate, 2, channels, 16);
    lumo_mix_setup_gain(&v->resampler, v->mix_volume, v->mix_pan);
    lumo_voice_set_rate(v, 1.0f / (float)rate);
    uint32_t in = (uint32_t)((uint64_t)s->in_samples * rate / LUMO_MIX_RATE);
    if (v->play.start_time != 0.0f) in = (uint32_t)(v->play.start_time * (float)rate * 0.001f);
    v->play.in_point = in;
    if (s->out_samples != 0 && s->out_samples != (uint32_t)LUMO_SOUND_NO_OUT_POINT) {
        uint32_t out = (uint32_t)((uint64_t)s->out_samples * rate / LUMO_MIX_RATE);
        if (out < v->play.out_point) v->play.out_point = out;
    }
    return 1;
}

// Bytes of one decoded frame: for an MP3 voice 0 until its first decode tells the channels.
static uint32_t decoded_frame_bytes(const LumoSoundVoice *v) {
    if (v->kind == LUMO_VOICE_MP3 && !v->source.format_known) return 0;
    return 1u << v->resampler.frame_shift;
}

// Decodes the next chunk after the frame slot; the bytes written, 0 at the end of the sound. An MP3 voice
// learns its format here; *unplayable is set when the stream's format cannot be played.
static uint32_t decode_chunk(LumoSoundVoice *v, uint8_t *out, int32_t *unplayable) {
    LumoVoiceSource *s = &v->source;
    if (v->kind == LUMO_VOICE_ADPCM) {
        uint32_t frames = lumo_adpcm_decode(s, (int16_t *)out, LUMO_ADPCM_DECODE_SAMPLES / s->channels);
        return frames << v->resampler.frame_shift;
    }
    uint32_t rate = 0, channels = 0;
    uint32_t bytes = lumo_mp3_decode(v, out, LUMO_MP3_DECODE_BYTES, &rate, &channels);
    if (bytes == 0 || bytes > LUMO_MP3_DECODE_BYTES) return 0;
    if (!s->format_known) {
        if (!learn_mp3_format(v, rate, channels)) {
            *unplayable = 1;
            return 0;
        }
    } else if (channels != s->channels) {
        return 0;  // a stream that changes its layout midway ends there
    }
    return bytes - bytes % (channels * 2);
}

// Makes frames ready in the decode buffer when the mixed part is used up: 1 when there are, 0 at the end
// of the sound. The last decoded frame is kept back at offset valid and opens the next buffer, so that every
// mixed frame has the next one beside it for interpolation; a fresh play has no such frame, and an MP3
// voice has no slot for it before its first decode. At the end of the sound the kept frame plays alone, as
// its own partner.
static int32_t fill_buffer(LumoSoundVoice *v, int32_t *unplayable) {
    LumoVoiceSource *s = &v->source;
    while (s->position == s->valid) {
        if (s->draining) return 0;
        uint32_t slot = decoded_frame_bytes(v);
        uint32_t base = s->valid == 0 ? slot : 0;
        if (s->valid != 0) memcpy(s->buffer, s->buffer + s->valid, slot);
        uint32_t bytes = decode_chunk(v, s->buffer + slot, unplayable);
        if (*unplayable) return 0;
        if (bytes == 0) {
            if (s->valid == 0 || slot == 0) return 0;
            memcpy(s->buffer + slot, s->buffer, slot);
            s->valid = slot;
            s->position = 0;
            s->draining = 1;
        } else if (slot == 0) {
            uint32_t frame = decoded_frame_bytes(v);
            s->valid = bytes >= frame ? bytes - frame : 0;
            s->position = 0;
        } else {
            s->valid = bytes;
            s->position = base;
        }
        skip_to_in_point(v);
    }
    return 1;
}

// A compressed voice. When it interpolates and loops, the last frame of each loop is held back (seam
// state 1) until the next loop's first frame is decoded, and is then mixed beside it (state 2), so that the
// seam is interpolated as any other pair of frames.
static void mix_compressed(LumoSoundVoice *v, int32_t voice, int32_t *bus, uint32_t target) {
    LumoVoiceSource *s = &v->source;
    LumoResampler *r = &v->resampler;
    uint32_t done = 0;
    for (;;) {
        int32_t unplayable = 0;
        int32_t more;
        if (v->kind == LUMO_VOICE_MP3) {
            LUMO_ZONE_BEGIN("(lumo/sound)lumo_mp3_decode");
            more = fill_buffer(v, &unplayable);
            LUMO_ZONE_END();
        } else {
            more = fill_buffer(v, &unplayable);
        }
        if (unplayable) {
            set_state(voice, LUMO_VOICE_FINISHED);
            return;
        }
        uint32_t frame = 1u << r->frame_shift;
        if (s->seam_state == LUMO_SEAM_HELD) {
            // The next loop's first frame, or none when the sound yields nothing more: the held frame is
            // then its own partner.
            memcpy(s->seam + frame, more ? s->buffer + s->position : s->seam, frame);
            s->seam_state = LUMO_SEAM_MIXING;
            s->seam_offset = 0;
        }
        if (s->seam_state == LUMO_SEAM_MIXING) {
            uint32_t read = 0;
            uint32_t written = lumo_mix_resample_add(r, bus, done, target, s->seam, &s->seam_offset, frame, &read, 1);
            done += written;
            s->loop_mixed += written;
            if (s->seam_offset < frame) {
                set_state(voice, LUMO_VOICE_PLAYING);
                return;
            }
            s->seam_state = LUMO_SEAM_NONE;
        }
        if (more) {
            uint32_t consumed = lumo_atomic_load32(&v->consumed);
            if (interpolates_into_loop(v) && consumed < v->play.out_point &&
                (s->draining || consumed + 1 == v->play.out_point)) {
                memcpy(s->seam, s->buffer + s->position, frame);
                s->seam_state = LUMO_SEAM_HELD;
            } else {
                uint32_t written = mix_buffer(v, bus, done, target);
                done += written;
                s->loop_mixed += written;
                if (done >= target) {
                    set_state(voice, LUMO_VOICE_PLAYING);
                    return;
                }
                if (lumo_atomic_load32(&v->consumed) < v->play.out_point) continue;
            }
        }
        if (end_of_loop(v, voice)) return;
        // A loop whose last frame is held for the seam has yielded that frame.
        if (s->seam_state == LUMO_SEAM_HELD) s->loop_mixed = 0;
        else if (yields_nothing(v, voice)) return;
        if (!restart_compressed(v)) {
            set_state(voice, LUMO_VOICE_FINISHED);
            return;
        }
        if (done >= target) {
            set_state(voice, LUMO_VOICE_PLAYING);
            return;
        }
    }
}

void lumo_mix_voice(int32_t voice, int32_t frames) {
    LumoSoundVoice *v = &lumo_voices[voice];
    if (frames < 1) {
        set_state(voice, LUMO_VOICE_PLAYING);
        return;
    }
    if (frames > LUMO_MIX_FRAMES) frames = LUMO_MIX_FRAMES;
    int32_t *bus = v->bus[0] == 0 ? lumo_mix_bus : g_discard;
    uint32_t target = (uint32_t)frames * 2;
    switch (v->kind) {
    case LUMO_VOICE_PCM: mix_pcm(v, voice, bus, target); break;
    case LUMO_VOICE_ADPCM:
    case LUMO_VOICE_MP3: mix_compressed(v, voice, bus, target); break;
    default: set_state(voice, LUMO_VOICE_FINISHED); break;
    }
}
