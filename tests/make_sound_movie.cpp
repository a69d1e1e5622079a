// Writes a movie for the lumo-play sound check: 10 frames at 10 frames a second, silent until frame 5,
// where a start-sound command plays a sound definition: a 0.3 s 440 Hz tone of 16-bit PCM at 44.1 kHz, or
// with --mp3 the frames of an MP3 file (the sound's data as movies store it: two bytes of seek samples,
// then the frames), the sample count given.
// Usage: lumo-make-sound-movie OUTPUT.swf [--mp3 FILE.mp3 SAMPLES]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "swf_writer.h"

using namespace swfw;

int main(int argc, char **argv) {
    if (argc != 2 && !(argc == 5 && std::strcmp(argv[2], "--mp3") == 0)) {
        std::fprintf(stderr, "usage: lumo-make-sound-movie OUTPUT.swf [--mp3 FILE.mp3 SAMPLES]\n");
        return 1;
    }
    DefineSound sound;
    sound.id = 1;
    sound.rate = 3;  // 44,100 Hz
    sound.is_16bit = true;
    if (argc == 5) {
        std::ifstream in(argv[3], std::ios::binary);
        Bytes frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (frames.empty()) {
            std::fprintf(stderr, "lumo-make-sound-movie: cannot read %s\n", argv[3]);
            return 1;
        }
        sound.format = 2;
        sound.stereo = true;
        sound.sample_count = (uint32_t)std::strtoul(argv[4], nullptr, 10);
        sound.data = {0, 0};
        sound.data.insert(sound.data.end(), frames.begin(), frames.end());
    } else {
        sound.format = 3;
        sound.sample_count = 13230;
        for (uint32_t i = 0; i < sound.sample_count; i++) {
            int16_t value = (int16_t)std::lround(16000.0 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / 44100.0));
            sound.data.push_back((uint8_t)(value & 0xFF));
            sound.data.push_back((uint8_t)((uint16_t)value >> 8));
        }
    }
    Movie movie;
    movie.stage(100, 100).rate(10);
    movie.add(sound);
    for (int frame = 1; frame <= 10; frame++) {
        if (frame == 5) movie.add(start_sound(1));
        movie.add(show_frame());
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
