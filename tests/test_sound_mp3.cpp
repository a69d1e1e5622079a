// The MP3 decoder module over libmpg123 and its loading: a movie's MP3 data (seek samples first) mixes at
// 44.1 kHz into exactly what libmpg123 decodes from the file after the seek samples, for the sound's sample
// count, with the tone where the source has it; loops decode again from a clean state and join without a
// gap; other rates and layouts report their format; the module is looked for by full path only (the DLL
// directory, then the library's own directory, then the system's), the DLL directory is refused when cut
// or altered, and each way a module can fail is reported once.
#include <fstream>
#include <functional>
#include <iterator>

#include "mp3_oracle.h"
#include "sound_support.h"

using namespace sound;

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixture(const std::string &name) { return std::string(LUMO_SOUND_FIXTURES) + "/" + name; }

// Decoded frames ahead of the tone in the fixtures. A movie's seek samples say this.
const int16_t k_seek_samples = k_mp3_oracle_seek_samples;

// The left channel of a 16-bit stereo WAV file of the fixtures.
std::vector<int16_t> wav_left(const std::string &path) {
    std::vector<uint8_t> bytes = read_file(path);
    std::vector<int16_t> out;
    for (size_t i = 44; i + 3 < bytes.size(); i += 4) out.push_back((int16_t)(bytes[i] | bytes[i + 1] << 8));
    return out;
}

struct Mp3ModuleTest : SoundFixture {
    std::vector<uint8_t> data;
    // The movie form of a file: two bytes of seek samples, then the frames.
    int32_t play_movie_mp3(const std::string &file, uint32_t frames, LumoSoundInfo info = play_info(),
                           int16_t seek = k_seek_samples) {
        data = seek_samples(seek, read_file(fixture(file)));
        return lumo_play_mp3(player, data.data(), (uint32_t)data.size(), 1.0f, nullptr, &info, frames);
    }
    void install_module() {
        LumoSetDLLDirectory(LUMO_MP3_MODULE_DIR);
        LumoAudioInstallMP3Decoder();
        ASSERT_TRUE(lumo_mp3_installed());
    }
    std::vector<std::string> loads() {
        return kernel.locked([&] { return kernel.library_loads; });
    }
    std::vector<std::string> sound_reports() {
        std::vector<std::string> out;
        for (const CapturedReport &r : log->reports) {
            EXPECT_EQ(r.code, 409);
            out.push_back(r.text.substr(r.text.find(": ") + 2));
        }
        return out;
    }
};

std::vector<int16_t> as_mixed(std::vector<int16_t> samples) {
    for (int16_t &s : samples)
        if (s == -32768) s = -32767;
    return samples;
}

// ---- decoding ----

TEST_F(Mp3ModuleTest, AMovieStreamMixesToWhatLibmpg123DecodesAfterItsSeekSamples) {
    install_module();
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> decoded = mp3_oracle_decode(read_file(fixture("tone_44100_2.mp3")), &rate, &channels);
    ASSERT_EQ(rate, 44100);
    ASSERT_EQ(channels, 2);
    const size_t frames = 44100;  // the tone's, the sound's sample count
    ASSERT_GT(decoded.size(), 2 * (k_seek_samples + frames));
    std::vector<int16_t> expected(decoded.begin() + 2 * k_seek_samples,
                                  decoded.begin() + 2 * (k_seek_samples + (long)frames));
    int32_t voice = play_movie_mp3("tone_44100_2.mp3", (uint32_t)frames);
    ASSERT_GE(voice, 0);
    std::vector<int16_t> out = mix_output((int32_t)frames + 100);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + (long)expected.size()), as_mixed(expected));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + (long)expected.size(), out.end()), std::vector<int16_t>(200, 0));
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    EXPECT_FLOAT_EQ(lumo_voice_position(voice), 1.0f);
    // The tone lies where the source has it: the mixed left channel matches the source best at no shift.
    std::vector<int16_t> source = wav_left(fixture("tone_44100_2.wav"));
    std::vector<int16_t> left = channel(out, 0);
    auto match = [&](int shift) {
        double sum = 0;
        for (size_t i = 100; i + 100 < frames; i++) sum += (double)left[i] * source[(size_t)((long)i + shift)];
        return sum;
    };
    for (int shift = -10; shift <= 10; shift++) {
        if (shift == 0) continue;
        EXPECT_LT(match(shift), match(0)) << "shift " << shift;
    }
}

TEST_F(Mp3ModuleTest, ALoopDecodesTheStreamAgainAndJoinsItWithoutAGap) {
    install_module();
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> decoded = as_mixed(mp3_oracle_decode(read_file(fixture("tone_44100_2.mp3")), &rate, &channels));
    std::vector<int16_t> once(decoded.begin() + 2 * k_seek_samples, decoded.begin() + 2 * (k_seek_samples + 44100));
    play_movie_mp3("tone_44100_2.mp3", 44100, play_info(0, 0, 3));
    std::vector<int16_t> out = mix_output(3 * 44100 + 10);
    for (int loop = 0; loop < 3; loop++)
        EXPECT_EQ(std::vector<int16_t>(out.begin() + loop * (long)once.size(), out.begin() + (loop + 1) * (long)once.size()),
                  once)
            << "loop " << loop;
    EXPECT_EQ(std::vector<int16_t>(out.end() - 20, out.end()), std::vector<int16_t>(20, 0));
}

TEST_F(Mp3ModuleTest, OtherRatesAndLayoutsReportTheirFormat) {
    install_module();
    struct Case {
        const char *file;
        uint32_t step_carry, step, frame_shift;
        bool interpolates;
    };
    const Case cases[] = {
        {"tone_48000_2.mp3", 8, 4, 2, false},
        {"tone_22050_1.mp3", 2, 0, 1, false},
    };
    for (const Case &c : cases) {
        long rate = 0;
        int channels = 0;
        std::vector<int16_t> expected = mp3_oracle_decode(read_file(fixture(c.file)), &rate, &channels);
        int32_t voice = play_movie_mp3(c.file, 0x7fffffff, play_info(), 0);
        std::vector<int16_t> out = mix_output(2000);
        const LumoResampler &r = lumo_voices[voice].resampler;
        EXPECT_EQ(r.step_carry, c.step_carry) << c.file;
        EXPECT_EQ(r.step, c.step) << c.file;
        EXPECT_EQ(r.frame_shift, c.frame_shift) << c.file;
        EXPECT_EQ((r.flags & LUMO_MIX_INTERPOLATE) != 0, c.interpolates) << c.file;
        EXPECT_EQ(lumo_voices[voice].source.channels, (uint8_t)channels) << c.file;
        EXPECT_FLOAT_EQ(lumo_voice_position(voice) * (float)rate, (float)lumo_voices[voice].consumed) << c.file;
        // The first output frame is the stream's first.
        EXPECT_EQ(out[0], expected[0] == -32768 ? -32767 : expected[0]) << c.file;
        lumo_stop_voice(voice);
    }
}

TEST_F(Mp3ModuleTest, VoicesDecodeOnTheMixerThreadWhileTheHostStartsAndStopsThem) {
    // The real mixer thread over WaveOut on the manual clock, unparked: under ThreadSanitizer this checks
    // the decoder's memory and handles across the two threads.
    install_module();
    lumo_audio_device_set_manual_clock(1);
    LumoAudioUseWaveOut();
    ASSERT_NE(lumo_sound_open(), 0u);
    data = seek_samples(k_seek_samples, read_file(fixture("tone_48000_2.mp3")));
    for (int round = 0; round < 30; round++) {
        LumoSoundInfo info = play_info(0, 0, round % 2 ? 0 : 1);
        int32_t voice = lumo_play_mp3(player, data.data(), (uint32_t)data.size(), 0.8f, nullptr, &info, 24000);
        ASSERT_GE(voice, 0);
        lumo_audio_device_advance(3000);
        lumo_change_sample(voice, 0.5f, nullptr);
        lumo_audio_device_advance(3000);
        lumo_stop_voice(voice);
    }
    lumo_sound_close();
}

// ---- loading ----

TEST_F(Mp3ModuleTest, TheModuleIsLoadedByFullPathFromTheDllDirectoryOrTheLibrarysOwn) {
    install_module();
    EXPECT_EQ(loads(), (std::vector<std::string>{std::string(LUMO_MP3_MODULE_DIR) + "/liblumo_mp3.so"}));
    EXPECT_EQ(log->size(), 0u);
    lumo_mp3_reset_internal(0);
    kernel.locked([&] { kernel.library_loads.clear(); });
    kernel.module_directory = LUMO_MP3_MODULE_DIR;
    LumoAudioInstallMP3Decoder();
    EXPECT_TRUE(lumo_mp3_installed());
    EXPECT_EQ(loads(), (std::vector<std::string>{std::string(LUMO_MP3_MODULE_DIR) + "/liblumo_mp3.so"}));
}

TEST_F(Mp3ModuleTest, AMissingModuleIsLookedForInTheThreeDirectoriesOnlyAndReportedOnce) {
    kernel.module_directory = "/nonexistent/own";
    kernel.system_directory = "/nonexistent/system";
    LumoSetDLLDirectory("/nonexistent/dir");
    LumoAudioInstallMP3Decoder();
    EXPECT_EQ(loads(), (std::vector<std::string>{"/nonexistent/dir/liblumo_mp3.so", "/nonexistent/own/liblumo_mp3.so",
                                                 "/nonexistent/system/liblumo_mp3.so"}));
    EXPECT_EQ(sound_reports(), (std::vector<std::string>{"Unable to load mp3 DLL"}));
    // A second install after a failed one does nothing.
    LumoSetDLLDirectory(LUMO_MP3_MODULE_DIR);
    LumoAudioInstallMP3Decoder();
    EXPECT_EQ(loads().size(), 3u);
    EXPECT_EQ(log->size(), 1u);
    EXPECT_FALSE(lumo_mp3_installed());
}

TEST_F(Mp3ModuleTest, EachWayAModuleFailsIsReported) {
    struct Case {
        int stub;
        const char *text;
    };
    const Case cases[] = {
        {1, "Unable to find mp3 entry point after successfully loading DLL"},
        {2, "Failed to initialize mp3 decoder"},
        {3, "Failed to initialize mp3 decoder"},
        {4, "Failed to initialize mp3 decoder"},
    };
    kernel.module_directory = "/nonexistent/own";
    kernel.system_directory = "/nonexistent/system";
    for (const Case &c : cases) {
        lumo_mp3_reset_internal(0);
        log->clear();
        LumoSetDLLDirectory((std::string(LUMO_MP3_STUBS) + "/" + std::to_string(c.stub)).c_str());
        LumoAudioInstallMP3Decoder();
        EXPECT_EQ(sound_reports(), (std::vector<std::string>{c.text})) << c.stub;
        EXPECT_FALSE(lumo_mp3_installed()) << c.stub;
        std::vector<uint8_t> bytes(100, 0);
        LumoSoundInfo info = play_info();
        EXPECT_EQ(lumo_play_mp3(player, bytes.data(), 100, 1.0f, nullptr, &info, 100), -1) << c.stub;
    }
    // An explicit init is checked the same way.
    log->clear();
    LumoAudioInstallMP3DecoderExplicit(nullptr);
    LumoAudioInstallMP3DecoderExplicit([](LumoMP3Decoder *) -> int32_t { return 0; });
    EXPECT_EQ(sound_reports(), (std::vector<std::string>(2, "Failed to initialize mp3 decoder")));
}

TEST_F(Mp3ModuleTest, TheDllDirectoryIsRefusedWhenCutOrAltered) {
    kernel.module_directory = "/nonexistent/own";
    kernel.system_directory = "/nonexistent/system";
    auto first_load = [&]() {
        lumo_mp3_reset_internal(1);
        kernel.locked([&] { kernel.library_loads.clear(); });
        LumoAudioInstallMP3Decoder();
        std::vector<std::string> l = loads();
        return l.empty() ? std::string() : l.front();
    };
    std::string own = "/nonexistent/own/liblumo_mp3.so";
    std::u16string long_name = u"/" + std::u16string(509, u'a');
    std::u16string too_long = u"/" + std::u16string(510, u'a');
    std::u16string replaced = u"/games/\xFFFD/bin";
    struct Case {
        const char *what;
        std::function<void()> set;
        std::string expected;
    };
    const Case cases[] = {
        {"UTF-8", [] { LumoSetDLLDirectory("/games/b\xC3\xAFn"); }, "/games/b\xC3\xAFn/liblumo_mp3.so"},
        {"a bad UTF-8 sequence", [] { LumoSetDLLDirectory("/games/\xFF/bin"); }, own},
        {"UTF-8 too long", [] { LumoSetDLLDirectory(("/" + std::string(600, 'a')).c_str()); }, own},
        {"null", [] { LumoSetDLLDirectory(nullptr); }, own},
        {"510 units", [&] { LumoSetDLLDirectoryW((const uint16_t *)long_name.c_str()); },
         "/" + std::string(509, 'a') + "/liblumo_mp3.so"},
        {"511 units", [&] { LumoSetDLLDirectoryW((const uint16_t *)too_long.c_str()); }, own},
        {"a replacement character", [&] { LumoSetDLLDirectoryW((const uint16_t *)replaced.c_str()); }, own},
    };
    for (const Case &c : cases) {
        LumoSetDLLDirectory("/somewhere/else");
        c.set();
        EXPECT_EQ(first_load(), c.expected) << c.what;
    }
}

}  // namespace
