// Writes a movie for the lumo-play sound check: 10 frames at 10 frames a second, silent until frame 5,
// where a start-sound command plays a sound definition: a 0.3 s 440 Hz tone of 16-bit PCM at 44.1 kHz, or
// with --mp3 the frames of an MP3 file (the sound's data as movies store it: two bytes of seek samples,
// then the frames), the sample count and the seek samples given. With --sequence the movie has 30 frames
// and plays three sounds one after another, each with silence around it: the PCM tone at frame 2, a
// stereo SWF ADPCM stream at 22,050 Hz (its file and frame count given) at frame 9 and the MP3 (no seek
// samples) at frame 16. With --suite it is the sound movie of tools/sound_movie.h over the MP3 file given
// (its sample count, seek samples and pitch), and its tone list goes beside it, to OUTPUT.json; with --long
// the same for the long loops movie of tools/sound_movie.h.
// Usage: lumo-make-sound-movie OUTPUT.swf [--mp3 FILE.mp3 SAMPLES SEEK]
//        lumo-make-sound-movie OUTPUT.swf --sequence ADPCM.bin FRAMES FILE.mp3 SAMPLES
//        lumo-make-sound-movie OUTPUT.swf --suite|--long FILE.mp3 SAMPLES SEEK HZ
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "sound_movie.h"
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

bool write_file(const std::string &path, const void *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(data, 1, size, file) == size;
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    if (!ok) std::fprintf(stderr, "lumo-make-sound-movie: cannot write %s\n", path.c_str());
    return ok;
}

// The sound movie (or the long loops movie) and its tone list, OUTPUT.json for OUTPUT.swf.
int write_suite(const std::string &output, bool long_loops, const char *mp3, const char *samples, const char *seek,
                const char *hz) {
    Bytes frames;
    if (!read_bytes(mp3, &frames)) return 1;
    soundmovie::SoundMovie movie = (long_loops ? soundmovie::make_long : soundmovie::make)(
        frames, (uint16_t)std::strtoul(seek, nullptr, 10), (uint32_t)std::strtoul(samples, nullptr, 10),
        std::strtod(hz, nullptr));
    std::string json = soundmovie::describe(movie);
    std::string base = output;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".swf") == 0) base.resize(base.size() - 4);
    return write_file(output, movie.swf.data(), movie.swf.size()) && write_file(base + ".json", json.data(), json.size())
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char **argv) {
    bool sequence = argc == 7 && std::strcmp(argv[2], "--sequence") == 0;
    bool slow = argc == 3 && std::strcmp(argv[2], "--slow") == 0;
    if (argc == 7 && (std::strcmp(argv[2], "--suite") == 0 || std::strcmp(argv[2], "--long") == 0))
        return write_suite(argv[1], argv[2][2] == 'l', argv[3], argv[4], argv[5], argv[6]);
    if (argc != 2 && !(argc == 6 && std::strcmp(argv[2], "--mp3") == 0) && !sequence && !slow) {
        std::fprintf(stderr, "usage: lumo-make-sound-movie OUTPUT.swf [--mp3 FILE.mp3 SAMPLES SEEK | --slow]\n"
                             "       lumo-make-sound-movie OUTPUT.swf --sequence ADPCM.bin FRAMES FILE.mp3 SAMPLES\n"
                             "       lumo-make-sound-movie OUTPUT.swf --suite|--long FILE.mp3 SAMPLES SEEK HZ\n");
        return 1;
    }
    Movie movie;
    movie.stage(100, 100).rate(10);
    if (slow) {
        // The slowest rate the header holds, 1/256 frame a second; the tone starts on frame 2.
        movie.rate(1.0 / 256);
        movie.add(pcm_tone(1));
        movie.add(show_frame()).add(start_sound(1)).add(show_frame()).add(show_frame());
    } else if (sequence) {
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
    return write_file(argv[1], bytes.data(), bytes.size()) ? 0 : 1;
}
