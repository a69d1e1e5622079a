// The mixer's cost: 16 endless voices of mixed formats and rates (PCM 8- and 16-bit, mono and stereo, at
// unity, with gains and with a pan matrix; ADPCM of three code sizes; MP3 at 44.1 and 48 kHz through the
// decoder module) mixed one block pass after another, beside libmpg123 alone decoding the same two MP3
// streams for the same output time. The last line gives microseconds of CPU per 10 ms of output, the share
// of one core, and the ratio of the whole mixer to the MP3 decoding alone.
#include <benchmark/benchmark.h>

#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lumo_player.h"
#include "lumo_sound.h"

namespace {

// At 44,100 Hz, 10 ms is 441 frames. With blocks of 352 frames that makes about 1.25 blocks, the
// factor that turns time per block into time per 10 ms.
const double kBlocksPer10ms = 441.0 / LUMO_MIX_FRAMES;

// A file that cannot be opened yields an empty vector rather than an error.
std::vector<uint8_t> read_file(const std::string &name) {
    std::ifstream in(std::string(LUMO_BENCH_SOUNDS) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void *host_alloc(void *, size_t size, size_t *actual) {
    // The size pointer may be null; when given, it receives the size asked for.
    if (actual) *actual = size;
    return std::malloc(size);
}
void host_free(void *, void *block) { std::free(block); }
const LumoAllocator host = {nullptr, host_alloc, host_free};

// The voices' data, kept for the whole run.
struct Voices {
    Lumo *player = nullptr;
    std::vector<std::vector<uint8_t>> data;
    // Counts the voices the player accepted; BM_Mixer16Voices refuses to run unless it reaches 16.
    // It also sets the pitch of the next PCM tone.
    int started = 0;
    bool ready = false;

    // The play calls get raw pointers into these bytes. When data grows, the inner vectors are
    // moved and their buffers stay where they are, so those pointers remain good. The returned
    // reference does not survive the next keep(), so use it at once.
    const std::vector<uint8_t> &keep(std::vector<uint8_t> bytes) {
        data.push_back(std::move(bytes));
        return data.back();
    }
    // Makes an interleaved sine with the same sample in every channel. 8-bit samples are unsigned
    // around 128, from 38 to 218; 16-bit ones are signed, up to 9,000 either way, and stored low
    // byte first.
    std::vector<uint8_t> tone(uint32_t frames, int channels, int bits, double frequency, uint32_t rate) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < frames; i++) {
            double v = std::sin(2 * 3.14159265358979 * frequency * i / rate);
            for (int c = 0; c < channels; c++) {
                if (bits == 8) {
                    out.push_back((uint8_t)(128 + std::lround(90 * v)));
                } else {
                    int16_t s = (int16_t)std::lround(9000 * v);
                    // Low byte, then high byte: a sample of -2 is stored as FE FF. The cast to
                    // unsigned keeps the shift from extending the sign.
                    out.push_back((uint8_t)(s & 0xFF));
                    out.push_back((uint8_t)((uint16_t)s >> 8));
                }
            }
        }
        return out;
    }
    void pcm(int rate, int channels, int bits, float volume, const float *pan) {
        // Asking for rate frames gives one second of sound. Each voice is 30 Hz above the one
        // before while all of them start: 220, 250, 280 and so on.
        const std::vector<uint8_t> &d = keep(tone((uint32_t)rate, channels, bits, 220.0 + 30 * started, (uint32_t)rate));
        LumoSoundInfo info = {0, LUMO_SOUND_NO_OUT_POINT, 0.0f, 0, 0, nullptr};
        // Bytes divided by the size of a frame: 176,400 bytes of 16-bit stereo at 4 bytes each are
        // 44,100 frames.
        uint32_t frames = (uint32_t)(d.size() / (size_t)(channels * bits / 8));
        // A result of zero or more counts as a started voice and adds 1; a negative one adds 0.
        started += lumo_play_wav(player, d.data(), rate, frames, channels, bits, volume, pan, &info, frames) >= 0;
    }
    void adpcm(const std::string &file, int rate, int channels) {
        const std::vector<uint8_t> &d = keep(read_file(file));
        LumoSoundInfo info = {0, LUMO_SOUND_NO_OUT_POINT, 0.0f, 0, 0, nullptr};
        started += lumo_play_adpcm(player, d.data(), (uint32_t)d.size(), rate, channels, 0.7f, nullptr, &info,
                                   0x7fffffff) >= 0;
    }
    void mp3(const std::string &file) {
        std::vector<uint8_t> bytes = {0, 0};  // a movie's seek samples
        std::vector<uint8_t> frames = read_file(file);
        // The two seek bytes must come first, so the file's frames are appended after them and one
        // block goes to the player.
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        const std::vector<uint8_t> &d = keep(bytes);
        LumoSoundInfo info = {0, LUMO_SOUND_NO_OUT_POINT, 0.0f, 0, 0, nullptr};
        started += lumo_play_mp3(player, d.data(), (uint32_t)d.size(), 0.8f, nullptr, &info, 0x7fffffff) >= 0;
    }
    void start() {
        // The framework may call the benchmark several times while it settles on an iteration
        // count. The voices are started on the first call and go on playing through the later
        // ones.
        if (ready) return;
        ready = true;
        LumoInit(nullptr);
        // The folder has to be set before the decoder is installed, so that the module is looked
        // for there.
        LumoSetDLLDirectory(LUMO_MP3_MODULE_DIR);
        LumoAudioInstallMP3Decoder();
        // A bare player record with no movie loaded, so the fields below are filled in by hand
        // before any voice is played.
        player = lumo_create_record(&host, 0);
        player->valid = 1;
        player->output_buses = 1;
        const float matrix[4] = {0.7f, 0.3f, 0.2f, 0.9f};
        const float left[4] = {1.0f, 0.0f, 0.0f, 0.4f};
        // Ten PCM voices, four ADPCM and two MP3 follow. Adding or removing one means changing the
        // 16 that BM_Mixer16Voices tests for.
        pcm(44100, 2, 16, 1.0f, nullptr);
        pcm(44100, 2, 16, 1.0f, nullptr);
        pcm(44100, 2, 16, 0.6f, left);
        pcm(44100, 2, 16, 1.0f, matrix);
        pcm(22050, 1, 16, 1.0f, nullptr);
        pcm(22050, 1, 16, 0.5f, nullptr);
        pcm(11025, 1, 8, 1.0f, nullptr);
        pcm(11025, 1, 8, 0.8f, matrix);
        pcm(5500, 2, 8, 1.0f, nullptr);
        pcm(22050, 2, 8, 0.9f, nullptr);
        adpcm("adpcm_4_2.bin", 44100, 2);
        adpcm("adpcm_4_2.bin", 22050, 2);
        adpcm("adpcm_2_1.bin", 22050, 1);
        adpcm("adpcm_5_1.bin", 11025, 1);
        mp3("tone_44100_2.mp3");
        mp3("tone_48000_2.mp3");
    }
};

Voices g_voices;

void BM_Mixer16Voices(benchmark::State &state) {
    g_voices.start();
    if (g_voices.started != 16) {
        state.SkipWithError("not every voice started (is the MP3 module built?)");
        return;
    }
    // Two samples per frame, for stereo.
    int16_t out[LUMO_MIX_FRAMES * 2];
    for (auto _ : state) {
        lumo_mix_sound(LUMO_MIX_FRAMES);
        // The conversion to 16 bits is timed with the mix, so the figure covers a block ready for
        // output.
        lumo_mix_clamp_to_s16(out, lumo_mix_bus, sizeof lumo_mix_bus);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel("one block of 352 frames");
}
BENCHMARK(BM_Mixer16Voices)->Unit(benchmark::kMicrosecond);

// One MP3 stream decoded by libmpg123, looping, with its frames owed by the output time.
struct Stream {
    // Null until open() has run, which is how the benchmark tells whether the streams still need
    // opening.
    mpg123_handle *decoder = nullptr;
    std::vector<uint8_t> bytes;
    // Zero until the decoder first reports its format; decode_for() assumes 44,100 until then.
    double rate = 0;
    // Output frames still to be decoded. It goes below zero when an MP3 frame gives more than was
    // asked for, and the surplus counts towards later calls.
    double owed = 0;
    void open(const std::string &file) {
        bytes = read_file(file);
        int error = 0;
        decoder = mpg123_new(nullptr, &error);
        mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        restart();
    }
    // Reopens the decoder and feeds it the whole file again, which takes the stream back to its
    // start. open() uses it for the first feed too.
    void restart() {
        mpg123_close(decoder);
        mpg123_open_feed(decoder);
        mpg123_feed(decoder, bytes.data(), bytes.size());
    }
    void decode_for(double seconds) {
        // Adds this block's share at the stream's own rate: 352 frames at 44,100 Hz are about 383
        // at 48,000 Hz. An MP3 frame of 1,152 samples then covers about three calls, so many calls
        // decode nothing and the average is what counts.
        owed += seconds * (rate > 0 ? rate : 44100);
        while (owed > 0) {
            off_t frame;
            unsigned char *audio;
            size_t n = 0;
            int result = mpg123_decode_frame(decoder, &frame, &audio, &n);
            // This result announces the format and brings no audio, so the rate is noted and the
            // loop asks again.
            if (result == MPG123_NEW_FORMAT) {
                long r;
                int channels, encoding;
                mpg123_getformat(decoder, &r, &channels, &encoding);
                rate = (double)r;
                continue;
            }
            // Reaching the end of the fed bytes lands here as well, which is what makes the stream
            // loop. Nothing is taken off owed, since no audio came out.
            if (result != MPG123_OK) {
                restart();
                continue;
            }
            benchmark::DoNotOptimize(audio);
            // n is in bytes: 4,608 bytes are 1,152 frames.
            owed -= (double)n / 4;  // 16-bit stereo
        }
    }
};

void BM_Mpg123AloneForTheMp3Voices(benchmark::State &state) {
    // Static, so position and owed frames carry over when the framework calls the benchmark again.
    static Stream streams[2];
    if (streams[0].decoder == nullptr) {
        streams[0].open("tone_44100_2.mp3");
        streams[1].open("tone_48000_2.mp3");
    }
    for (auto _ : state)
        for (Stream &s : streams) s.decode_for(LUMO_MIX_FRAMES / 44100.0);
    state.SetLabel("the same output time");
}
BENCHMARK(BM_Mpg123AloneForTheMp3Voices)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpu;  // microseconds per iteration
    void ReportRuns(const std::vector<Run> &runs) override {
        // Aggregates are left out, so with repetitions the last one is what stays in the map.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.cpu;
    // Either benchmark may be filtered out or have failed; the summary needs both.
    if (t.count("BM_Mixer16Voices") && t.count("BM_Mpg123AloneForTheMp3Voices")) {
        double mixer = t["BM_Mixer16Voices"] * kBlocksPer10ms;
        double mp3 = t["BM_Mpg123AloneForTheMp3Voices"] * kBlocksPer10ms;
        // 10 ms is 10,000 us, so dividing by 100 gives percent of a core: 150 us is 1.50%.
        std::printf("mixer, 16 voices: %.1f us of CPU per 10 ms of output (%.2f%% of one core, aim under 2%%); "
                    "libmpg123 alone for the 2 MP3 voices: %.1f us; mixer/libmpg123 ratio %.2f\n",
                    mixer, mixer / 100.0, mp3, mp3 > 0 ? mixer / mp3 : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
