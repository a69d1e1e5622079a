// The sound movie of tools/sound_movie.h played from frame 1 through each output driver at buffer times
// from 16 ms up, captured from the virtual device as lumo-play captures it (the mixer thread running, the
// clock moved a frame's samples after each tick). Every tone starts within one block of the earliest
// moment its frame allows (after what the output already held when the frame ticked; at the very start,
// after DirectSound's write gap) and plays bit for bit what its source gives at 44.1 kHz: PCM of format 0
// and 3 exactly or each frame twice, 11 kHz and below interpolated across every loop seam, ADPCM as its
// stream decodes, MP3 as libmpg123 decodes it after the seek samples, for the sample count; nothing sounds
// between the tones.
#include <fstream>
#include <iterator>

#include "lumo.h"
#include "mp3_oracle.h"
#include "sound_movie.h"
#include "sound_support.h"

using namespace sound;

namespace {

const int16_t k_seek_samples = k_mp3_oracle_seek_samples;
const uint32_t k_mp3_samples = 13230;
const double k_mp3_frequency = 990;

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> both_sides(const std::vector<int16_t> &mono) {
    std::vector<int16_t> out;
    for (int16_t s : mono) out.insert(out.end(), {s, s});
    return out;
}

// What the mixer makes of a tone's plays at 44.1 kHz, left then right; for an interpolated rate up to the
// last source frame, whose partner lies past the sound.
std::vector<int16_t> expected_output(const soundmovie::Tone &tone, const std::vector<int16_t> &mp3_content) {
    const std::vector<int16_t> &once = tone.kind == soundmovie::kMp3 ? mp3_content : tone.source;
    std::vector<int16_t> plays;
    for (int loop = 0; loop < tone.loops; loop++)
        plays.insert(plays.end(), once.begin(), once.begin() + (long)tone.frames * tone.channels);
    for (int16_t &s : plays)
        if (s == -32768) s = -32767;
    if (tone.rate == 44100) return tone.channels == 2 ? plays : both_sides(plays);
    if (tone.rate == 22050) {
        std::vector<int16_t> out;
        for (size_t i = 0; i < plays.size(); i += (size_t)tone.channels)
            for (int twice = 0; twice < 2; twice++)
                out.insert(out.end(), {plays[i], plays[i + (size_t)tone.channels - 1]});
        return out;
    }
    return both_sides(interpolated(plays, tone.rate, (plays.size() - 1) * 44100 / tone.rate));
}

struct Recording {
    std::vector<int16_t> samples;
    static void on_audio(void *user, const int16_t *s, int32_t frames, int32_t channels) {
        std::vector<int16_t> &out = static_cast<Recording *>(user)->samples;
        for (int32_t i = 0; i < frames; i++) {
            out.push_back(s[i * channels]);
            out.push_back(s[i * channels + (channels > 1 ? 1 : 0)]);
        }
    }
};

struct Case {
    const char *driver;
    int32_t buffer_ms;
};

// The library on the system's own kernel, as a host runs it: the mixer thread sleeps between its refills
// and the capture waits for them.
struct SoundMovieTest : ::testing::TestWithParam<Case> {
    void SetUp() override {
        LumoInit(nullptr);
        lumo_audio_device_reset();
    }
    void TearDown() override {
        LumoShutdown();
        LumoSetAudioMaxBufferTime(LUMO_SOUND_BUFFER_MS_DEFAULT);
        lumo_mp3_reset_internal(0);
        lumo_audio_device_reset();
    }
    bool waveout() const { return GetParam().driver[0] == 'W'; }
    // Output frames ahead of the next block to be mixed: what the device holds beyond its play point, and
    // what WaveOut keeps in the chunk it fills or where DirectSound writes its first block.
    uint32_t held() {
        if (!lumo_sound.driver_open) return waveout() ? 0 : 441;  // the write cursor's lead
        lumo_mutex_lock(&lumo_sound.lock);
        uint32_t frames = lumo_audio_device_queued_frames();
        if (waveout()) {
            LumoWaveOutRing ring;
            lumo_waveout_ring(&lumo_sound.driver, &ring);
            frames += (ring.fill - ring.current * ring.chunk_bytes) / 4;
        } else {
            uint32_t started = 0;
            lumo_directsound_write_position(&lumo_sound.driver, &started);
            if (!started) frames = 441;  // the write cursor's lead of a buffer not yet written
        }
        lumo_mutex_unlock(&lumo_sound.lock);
        return frames;
    }
};

TEST_P(SoundMovieTest, EveryToneStartsOnTimeAndPlaysBitForBit) {
    LumoSetDLLDirectory(LUMO_MP3_MODULE_DIR);
    LumoAudioInstallMP3Decoder();
    ASSERT_TRUE(lumo_mp3_installed());
    std::vector<uint8_t> mp3 = read_file(std::string(LUMO_SOUND_FIXTURES) + "/tone_990_44100_2.mp3");
    ASSERT_FALSE(mp3.empty());
    std::vector<int16_t> decoded = mp3_oracle_decode(mp3);
    ASSERT_GE(decoded.size(), 2u * (k_seek_samples + k_mp3_samples));
    std::vector<int16_t> mp3_content(decoded.begin() + 2 * k_seek_samples, decoded.end());
    soundmovie::SoundMovie movie = soundmovie::make(mp3, (uint16_t)k_seek_samples, k_mp3_samples, k_mp3_frequency);

    Recording recording;
    LumoAudioCaptureStart(Recording::on_audio, &recording);
    if (waveout()) LumoAudioUseWaveOut();
    else LumoAudioUseDirectSound();
    ASSERT_EQ(LumoSetAudioMaxBufferTime(GetParam().buffer_ms), 1u);
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    Lumo *movie_player = LumoPlayerCreateFromMemory(movie.swf.data(), movie.swf.size(), &config);
    ASSERT_NE(movie_player, nullptr);
    // Each frame's clock and what the output held just before and just after its tick.
    std::vector<uint64_t> clock;
    std::vector<uint32_t> before, after;
    for (int frame = 1; frame <= movie.frame_count; frame++) {
        clock.push_back(lumo_audio_device_frames());
        before.push_back(held());
        LumoPlayerDebugSetTime(movie_player, 1.0 + (frame - 1) * 0.1);
        if (frame == 1) LumoPlayerInitializeAndTickRS(movie_player);
        else LumoPlayerTickRS(movie_player);
        after.push_back(held());
        LumoAudioCaptureAdvance(soundmovie::kFramePeriod);
    }
    LumoAudioCaptureDrain();
    LumoAudioCaptureStop();
    LumoPlayerDestroy(movie_player);

    const std::vector<int16_t> &out = recording.samples;
    std::vector<bool> heard(out.size() / 2, false);
    for (const soundmovie::Tone &tone : movie.tones) {
        SCOPED_TRACE(tone.name);
        std::vector<int16_t> expected = expected_output(tone, mp3_content);
        size_t f = (size_t)tone.frame - 1;
        uint64_t earliest = clock[f] + before[f], latest = clock[f] + after[f] + LUMO_MIX_FRAMES;
        // The onset: where the whole tone matches, within one block of the earliest moment.
        size_t onset = SIZE_MAX, best_at = 0, best_length = 0;
        for (uint64_t at = earliest; at <= latest && onset == SIZE_MAX; at++) {
            size_t i = 0;
            while (i < expected.size() && 2 * at + i < out.size() && out[2 * at + i] == expected[i]) i++;
            if (i == expected.size()) onset = (size_t)at;
            if (i > best_length) best_length = i, best_at = (size_t)at;
        }
        if (onset == SIZE_MAX) {
            ADD_FAILURE() << "no onset in output frames " << earliest << ".." << latest
                          << " plays the tone; the best one, at " << best_at << ", differs at output frame "
                          << best_at + best_length / 2;
            continue;
        }
        // The tone's own frames, and those of its last source frame left out of the comparison.
        size_t end = onset + expected.size() / 2 + (tone.rate < 22050 ? 16 : 0);
        for (size_t i = onset; i < end && i < heard.size(); i++) heard[i] = true;
    }
    if (HasFailure()) return;  // the tones not found leave their sound unaccounted for
    size_t stray = 0;
    while (stray < heard.size() && (heard[stray] || (out[2 * stray] == 0 && out[2 * stray + 1] == 0))) stray++;
    EXPECT_EQ(stray, heard.size()) << "sound between the tones at output frame " << stray;
}

INSTANTIATE_TEST_SUITE_P(DriversAndBufferTimes, SoundMovieTest,
                         ::testing::Values(Case{"WaveOut", 16}, Case{"WaveOut", 20}, Case{"WaveOut", 35},
                                           Case{"WaveOut", 100}, Case{"WaveOut", 250}, Case{"DirectSound", 16},
                                           Case{"DirectSound", 20}, Case{"DirectSound", 35}, Case{"DirectSound", 100},
                                           Case{"DirectSound", 250}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.driver) + std::to_string(info.param.buffer_ms) + "ms";
                         });

}  // namespace
