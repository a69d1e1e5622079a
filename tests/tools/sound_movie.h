// The sound movie: one tone after another from frame 1 on, each a different way a movie holds sound:
// 16-bit PCM of format 0 and of format 3, SWF ADPCM, MP3 (with its seek samples), and loops at each of
// the four rates. Written by lumo-make-sound-movie for the lumo-play check and built in memory by the sound
// suites, which both read the tone list beside it.
#ifndef LUMO_TEST_SOUND_MOVIE_H
#define LUMO_TEST_SOUND_MOVIE_H

#include <cstdint>
#include <string>
#include <vector>

#include "swf_writer.h"

namespace soundmovie {

enum { kFrameRate = 10, kFramePeriod = 44100 / kFrameRate };

enum ToneKind { kPcmFormat0, kPcmFormat3, kAdpcm, kMp3 };

struct Tone {
    std::string name;
    ToneKind kind;
    int frame;          // the frame of its start-sound command, from 1
    uint32_t rate;      // the sound's rate
    int channels;
    double frequency;   // Hz
    double amplitude;   // of the left channel; the right one, when there is one, is -1/2 of it
    uint32_t frames;    // source frames a play, the sound's sample count
    int loops;          // plays
    // The source frames as the mixer reads them, left then right: the samples of PCM, what ADPCM decodes
    // to; empty for MP3, whose decoding the reader makes itself.
    std::vector<int16_t> source;
};

struct SoundMovie {
    swfw::Bytes swf;
    std::vector<Tone> tones;
    int frame_count = 0;
};

// The movie; the MP3 tone's frames and seek samples as the movie stores them, its sample count and pitch.
SoundMovie make(const swfw::Bytes &mp3_frames, uint16_t mp3_seek, uint32_t mp3_samples, double mp3_frequency);
// The long loops movie, over the same kind of MP3: a 1 s ADPCM tone at 44.1 kHz in 100 loops, then the MP3
// in 100 loops, each loop a whole number of cycles.
SoundMovie make_long(const swfw::Bytes &mp3_frames, uint16_t mp3_seek, uint32_t mp3_samples, double mp3_frequency);

// The tone list as JSON: {"frame_rate": 10, "frames": N, "tones": [{"name", "kind", "frame", "rate",
// "channels", "frequency", "amplitude", "frames", "loops"}, ...]}.
std::string describe(const SoundMovie &movie);

// SWF ADPCM of mono samples with 4-bit codes, each code the one that brings the decoder nearest the next
// sample; *decoded receives what a decoder makes of the stream.
swfw::Bytes adpcm_encode(const std::vector<int16_t> &samples, std::vector<int16_t> *decoded);

}  // namespace soundmovie

#endif
