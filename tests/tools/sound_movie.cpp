// The sound movie of sound_movie.h.
#include "sound_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace swfw;

namespace soundmovie {

namespace {

const double kPi = 3.14159265358979323846;

// The format's step and index tables, kept here so that the encoder's own decoding does not lean on the
// decoder it checks.
const int16_t k_steps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a code. Small magnitudes (0 to 3) shrink the step by one entry,
// large ones grow it by 2 to 8.
const int k_index_4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// A rate that is none of the first three gets code 3, the one for 44100.
uint8_t rate_code(uint32_t rate) { return rate == 5500 ? 0 : rate == 11025 ? 1 : rate == 22050 ? 2 : 3; }

// A sine tone of whole cycles, left at the amplitude and right (when stereo) at -1/2 of it.
std::vector<int16_t> sine(uint32_t rate, int channels, double frequency, double amplitude, uint32_t frames) {
    std::vector<int16_t> out;
    for (uint32_t i = 0; i < frames; i++) {
        int16_t left = (int16_t)std::lround(amplitude * std::sin(2 * kPi * frequency * i / rate));
        out.push_back(left);
        // The division truncates towards zero, so a left sample of 5 gives -2 on the right.
        if (channels == 2) out.push_back((int16_t)(-left / 2));
    }
    return out;
}

Bytes little_endian(const std::vector<int16_t> &samples) {
    Bytes out;
    for (int16_t s : samples) {
        out.push_back((uint8_t)(s & 0xFF));
        // The cast to unsigned keeps the shift on the plain bit pattern: -2 is 0xFFFE and is
        // written as FE FF.
        out.push_back((uint8_t)((uint16_t)s >> 8));
    }
    return out;
}

std::string number(double value) {
    char text[32];
    // Ten significant digits without trailing zeros, so 440.0 prints as 440.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

Bytes adpcm_encode(const std::vector<int16_t> &samples, std::vector<int16_t> *decoded) {
    BitWriter w;
    w.ub(2, 2);  // 4-bit codes
    int32_t predictor = 0;
    int index = 40;
    decoded->clear();
    for (size_t i = 0; i < samples.size(); i++) {
        // Samples 0, 4096, 8192 and so on open a block and are stored whole, which sets the
        // predictor exactly and stops earlier coding errors from carrying on.
        if (i % 4096 == 0) {
            predictor = samples[i];
            w.ub((uint16_t)samples[i], 16).ub((uint32_t)index, 6);
            decoded->push_back(samples[i]);
            continue;
        }
        int best_code = 0;
        int32_t best = 0, best_error = INT32_MAX;
        for (int code = 0; code < 16; code++) {
            int m = code & 7;
            // The step scaled by the odd number 2m + 1 over 8. At index 40 the step is 337, so m =
            // 3 gives 337 * 7 >> 3 = 294. Bit 3 of the code is the sign.
            int32_t delta = (k_steps[index] * (2 * m + 1)) >> 3;
            int32_t value = predictor + ((code & 8) ? -delta : delta);
            value = value > 32767 ? 32767 : value < -32768 ? -32768 : value;
            int32_t error = std::abs(value - samples[i]);
            // Strictly less, so the lowest code wins a tie.
            if (error < best_error) {
                best_error = error;
                best = value;
                best_code = code;
            }
        }
        w.ub((uint32_t)best_code, 4);
        // The next sample is predicted from the decoded value, not from the source sample. Encoder
        // and decoder therefore stay in step and the error does not build up.
        predictor = best;
        decoded->push_back((int16_t)best);
        index += k_index_4[best_code & 7];
        // Keeps the index within the 89 entries of the step table.
        index = index < 0 ? 0 : index > 88 ? 88 : index;
    }
    return w.take();
}

namespace {

// The movie of the tones, each started at its frame; the MP3 tones play the MP3 frames given.
SoundMovie build(std::vector<Tone> tones, const Bytes &mp3_frames, uint16_t mp3_seek);

}  // namespace

// The 0.2 s tones hold whole cycles: 440 Hz over 8820 frames at 44100 is 88 cycles. One play lasts
// 2 movie frames and three last 6, so starts 3 and 7 frames apart leave a silent frame between PCM
// or ADPCM tones. The length of the MP3 tones depends on mp3_samples.
SoundMovie make(const Bytes &mp3_frames, uint16_t mp3_seek, uint32_t mp3_samples, double mp3_frequency) {
    // Frequencies of whole cycles a play, so that loops join smoothly.
    return build({
        {"16-bit PCM of format 0", kPcmFormat0, 1, 44100, 1, 440, 8192, 8820, 1, {}},
        {"16-bit stereo PCM of format 3 at 22 kHz", kPcmFormat3, 4, 22050, 2, 550, 8192, 4410, 1, {}},
        {"ADPCM at 11 kHz", kAdpcm, 7, 11025, 1, 660, 8192, 2205, 1, {}},
        {"MP3", kMp3, 10, 44100, 2, mp3_frequency, 12000, mp3_samples, 1, {}},
        {"loops at 5.5 kHz", kPcmFormat3, 14, 5500, 1, 250, 8192, 1100, 3, {}},
        {"loops at 11 kHz", kPcmFormat3, 21, 11025, 1, 250, 8192, 2205, 3, {}},
        {"loops at 22 kHz", kPcmFormat0, 28, 22050, 1, 250, 8192, 4410, 3, {}},
        {"loops at 44 kHz", kPcmFormat3, 35, 44100, 1, 250, 8192, 8820, 3, {}},
        {"ADPCM loops at 5.5 kHz", kAdpcm, 42, 5500, 1, 250, 8192, 1100, 3, {}},
        {"MP3 loops", kMp3, 49, 44100, 2, mp3_frequency, 12000, mp3_samples, 3, {}},
    }, mp3_frames, mp3_seek);
}

// The first tone's 100 plays of 1 s fill movie frames 1 to 1000, which is why the second starts at
// 1003.
SoundMovie make_long(const Bytes &mp3_frames, uint16_t mp3_seek, uint32_t mp3_samples, double mp3_frequency) {
    // A loop of 44,100 frames ends where a block pass of 352 frames ends at the 88th loop.
    return build({
        {"ADPCM 1 s loops at 44 kHz", kAdpcm, 1, 44100, 1, 440, 8192, 44100, 100, {}},
        {"MP3 loops", kMp3, 1003, 44100, 2, mp3_frequency, 12000, mp3_samples, 100, {}},
    }, mp3_frames, mp3_seek);
}

namespace {

SoundMovie build(std::vector<Tone> tones, const Bytes &mp3_frames, uint16_t mp3_seek) {
    SoundMovie movie;
    // The tones are moved in before the loop, so the source samples it fills in land in the
    // returned list.
    movie.tones = std::move(tones);
    Movie m;
    m.stage(100, 100).rate(kFrameRate);
    uint16_t id = 1;
    std::vector<std::pair<int, Tag>> starts;
    for (Tone &t : movie.tones) {
        DefineSound sound;
        sound.id = id;
        // The format's own sound codes, which do not follow the order of ToneKind: ADPCM is 1 and
        // MP3 is 2.
        sound.format = t.kind == kPcmFormat0 ? 0 : t.kind == kPcmFormat3 ? 3 : t.kind == kAdpcm ? 1 : 2;
        sound.rate = rate_code(t.rate);
        sound.is_16bit = true;
        sound.stereo = t.channels == 2;
        sound.sample_count = t.frames;
        if (t.kind == kMp3) {
            // MP3 data starts with the seek count, low byte first, followed by the frames.
            sound.data.assign(mp3_frames.size() + 2, 0);
            sound.data[0] = (uint8_t)mp3_seek;
            sound.data[1] = (uint8_t)(mp3_seek >> 8);
            std::copy(mp3_frames.begin(), mp3_frames.end(), sound.data.begin() + 2);
        } else {
            std::vector<int16_t> samples = sine(t.rate, t.channels, t.frequency, t.amplitude, t.frames);
            if (t.kind == kAdpcm) {
                // For ADPCM the source is what a decoder gets back, not the sine that went in,
                // because the coding loses precision.
                sound.data = adpcm_encode(samples, &t.source);
            } else {
                sound.data = little_endian(samples);
                t.source = samples;
            }
        }
        m.add(sound.tag());
        SoundInfo info;
        // A single play leaves the loop field out.
        if (t.loops != 1) info.loops = (uint16_t)t.loops;
        starts.emplace_back(t.frame, start_sound(id, info));
        // Two frames of silence after the last tone.
        int end = t.frame + (int)((uint64_t)t.frames * (uint32_t)t.loops * kFrameRate / t.rate) + 2;
        if (end > movie.frame_count) movie.frame_count = end;
        id++;
    }
    // The sounds were defined ahead of the first frame. A start command has to precede the
    // ShowFrame of its own frame to belong to it.
    for (int frame = 1; frame <= movie.frame_count; frame++) {
        for (const auto &start : starts)
            if (start.first == frame) m.add(start.second);
        m.add(show_frame());
    }
    movie.swf = m.bytes();
    return movie;
}

}  // namespace

std::string describe(const SoundMovie &movie) {
    // Indexed by ToneKind, so the order must match the enum.
    static const char *const kinds[] = {"pcm-format-0", "pcm-format-3", "adpcm", "mp3"};
    std::string out = "{\"frame_rate\": " + std::to_string(kFrameRate) +
                      ", \"frames\": " + std::to_string(movie.frame_count) + ", \"tones\": [\n";
    for (size_t i = 0; i < movie.tones.size(); i++) {
        const Tone &t = movie.tones[i];
        // Names are inserted as they stand, so they must not contain quotes or backslashes.
        out += "  {\"name\": \"" + t.name + "\", \"kind\": \"" + kinds[t.kind] + "\", \"frame\": " +
               std::to_string(t.frame) + ", \"rate\": " + std::to_string(t.rate) +
               ", \"channels\": " + std::to_string(t.channels) + ", \"frequency\": " + number(t.frequency) +
               ", \"amplitude\": " + number(t.amplitude) + ", \"frames\": " + std::to_string(t.frames) +
               ", \"loops\": " + std::to_string(t.loops) + "}" + (i + 1 < movie.tones.size() ? ",\n" : "\n");
    }
    return out + "]}\n";
}

}  // namespace soundmovie
