// Writes a movie for the lumo-play sound check: 10 frames at 10 frames a second, silent until frame 5,
// where a start-sound command plays a sound definition: a 0.3 s 440 Hz tone of 16-bit PCM at 44.1 kHz, or
// with --mp3 the frames of an MP3 file (the sound's data as movies store it: two bytes of seek samples,
// then the frames), the sample count and the seek samples given. With --sequence the movie has 30 frames
// and plays three sounds one after another, each with silence around it: the PCM tone at frame 2, a
// stereo SWF ADPCM stream at 22,050 Hz (its file and frame count given) at frame 9 and the MP3 (no seek
// samples) at frame 16.
// Usage: lumo-make-sound-movie OUTPUT.swf [--mp3 FILE.mp3 SAMPLES SEEK]
//        lumo-make-sound-movie OUTPUT.swf --sequence ADPCM.bin FRAMES FILE.mp3 SAMPLES
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "swf_writer.h"

using namespace swfw;

namespace {

bool read_bytes(const char *path, Bytes *bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!bytes->empty()) return true;
    std::fprintf(stderr, "lumo-make-sound-movie: cannot read %s\n", path);
    return false;
}

DefineSound pcm_tone(uint16_t id) {
    DefineSound sound;
    sound.id = id;
    sound.rate = 3;  // 44,100 Hz
    sound.format = 3;
    sound.sample_count = 13230;
    for (uint32_t i = 0; i < sound.sample_count; i++) {
        int16_t value = (int16_t)std::lround(16000.0 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / 44100.0));
        sound.data.push_back((uint8_t)(value & 0xFF));
        sound.data.push_back((uint8_t)((uint16_t)value >> 8));
    }
    return sound;
}

// The frames of an MP3 file as a movie stores them: two bytes of seek samples first.
bool mp3_sound(uint16_t id, const char *path, const char *samples, uint16_t seek, DefineSound *sound) {
    Bytes frames;
    if (!read_bytes(path, &frames)) return false;
    sound->id = id;
    sound->rate = 3;
    sound->format = 2;
    sound->stereo = true;
    sound->sample_count = (uint32_t)std::strtoul(samples, nullptr, 10);
    sound->data.assign(frames.size() + 2, 0);
    sound->data[0] = (uint8_t)seek;
    sound->data[1] = (uint8_t)(seek >> 8);
    std::copy(frames.begin(), frames.end(), sound->data.begin() + 2);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    bool sequence = argc == 7 && std::strcmp(argv[2], "--sequence") == 0;
    if (argc != 2 && !(argc == 6 && std::strcmp(argv[2], "--mp3") == 0) && !sequence) {
        std::fprintf(stderr, "usage: lumo-make-sound-movie OUTPUT.swf [--mp3 FILE.mp3 SAMPLES SEEK]\n"
                             "       lumo-make-sound-movie OUTPUT.swf --sequence ADPCM.bin FRAMES FILE.mp3 SAMPLES\n");
        return 1;
    }
    Movie movie;
    movie.stage(100, 100).rate(10);
    if (sequence) {
        DefineSound adpcm;
        adpcm.id = 2;
        adpcm.format = 1;
        adpcm.rate = 2;  // 22,050 Hz
        adpcm.stereo = true;
        adpcm.sample_count = (uint32_t)std::strtoul(argv[4], nullptr, 10);
        DefineSound mp3;
        if (!read_bytes(argv[3], &adpcm.data) || !mp3_sound(3, argv[5], argv[6], 0, &mp3)) return 1;
        movie.add(pcm_tone(1));
        movie.add(adpcm);
        movie.add(mp3);
        for (int frame = 1; frame <= 30; frame++) {
            if (frame == 2) movie.add(start_sound(1));
            if (frame == 9) movie.add(start_sound(2));
            if (frame == 16) movie.add(start_sound(3));
            movie.add(show_frame());
        }
    } else {
        DefineSound sound = pcm_tone(1);
        if (argc == 6 && !mp3_sound(1, argv[3], argv[4], (uint16_t)std::strtoul(argv[5], nullptr, 10), &sound))
            return 1;
        movie.add(sound);
        for (int frame = 1; frame <= 10; frame++) {
            if (frame == 5) movie.add(start_sound(1));
            movie.add(show_frame());
        }
    }
    Bytes bytes = movie.bytes();
    FILE *file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "lumo-make-sound-movie: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fclose(file);
    return 0;
}
