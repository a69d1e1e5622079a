// What both output drivers play through the sound system at every buffer time the library accepts, from
// 16 ms up: a sound started before sound opens is heard from the earliest moment the device allows (at
// once through WaveOut, from the write cursor through DirectSound) and then without a gap or a repeat, when
// the mixer wakes every 5 ms; DirectSound's write position stays ahead of its write cursor all the while.
// A mixer that stalls for longer than the output holds is heard as silence, never as old audio.
#include <cmath>

#include "sound_support.h"

using namespace sound;

namespace {

enum : uint32_t { kWake = 220, kWriteGap = 441 };  // 5 ms of frames; the device's 10 ms DirectSound write gap

struct OutputTest : SoundFixture {
    void SetUp() override {
        SoundFixture::SetUp();
        lumo_audio_device_set_manual_clock(1);
        lumo_directsound_set_defaults(nullptr, nullptr);
    }
    // The library started again over the device's manual clock, with the buffer time.
    static void restart(int32_t buffer_ms = LUMO_SOUND_BUFFER_MS_DEFAULT) {
        LumoShutdown();
        LumoInit(nullptr);
        lumo_audio_device_reset();
        lumo_audio_device_set_manual_clock(1);
        ASSERT_EQ(LumoSetAudioMaxBufferTime(buffer_ms), 1u);
    }
    // Sound opened through the driver, the mixer parked at its first sleep: each kernel step is one wake.
    void open_parked(void (*choose)(void)) {
        kernel.park_others = true;
        choose();
        ASSERT_NE(lumo_sound_open(), 0u);
        ASSERT_TRUE(kernel.wait_parked());
    }
};

// A tone whose every frame differs from its neighbours: a lost, repeated or late frame shows.
std::vector<int16_t> long_tone(int frames) {
    std::vector<int16_t> out;
    for (int i = 0; i < frames; i++) {
        int16_t value = (int16_t)std::lround(12000.0 * std::sin(i * 0.0371) + (i % 7) * 5);
        out.insert(out.end(), {value, (int16_t)(-value / 2)});
    }
    return out;
}

TEST_F(OutputTest, BothDriversPlayWithoutAGapAtEveryBufferTimeWhenTheMixerWakesEveryFiveMilliseconds) {
    struct Driver {
        const char *name;
        void (*choose)(void);
        uint32_t onset;  // output frames before the sound
        uint32_t least_queued;  // what must be queued whenever the mixer wakes after its first block
    };
    // WaveOut plays at once. DirectSound's first block waits for the device to begin taking data (the
    // first wake after the clock moved) and goes to the write cursor, the write gap ahead.
    const Driver drivers[] = {{"WaveOut", LumoAudioUseWaveOut, 0, 1},
                              {"DirectSound", LumoAudioUseDirectSound, kWake + kWriteGap, kWriteGap + 1}};
    const std::vector<int16_t> tone = long_tone(40000);
    for (const Driver &driver : drivers) {
        for (int32_t ms : {16, 20, 35, 100, 250, 1000}) {
            SCOPED_TRACE(testing::Message() << driver.name << " at " << ms << " ms");
            ASSERT_NO_FATAL_FAILURE(restart(ms));
            Capture capture;
            int32_t voice = play_pcm16(tone, 44100, 2);
            ASSERT_NO_FATAL_FAILURE(open_parked(driver.choose));
            uint32_t least = UINT32_MAX;
            for (int wake = 0; wake < 120; wake++) {
                lumo_audio_device_advance(kWake);
                uint32_t queued = lumo_audio_device_queued_frames();
                if (wake > 0 && queued < least) least = queued;
                ASSERT_TRUE(kernel.step());
            }
            EXPECT_GE(least, driver.least_queued);
            ASSERT_EQ(capture.frames(), 120u * kWake);
            std::vector<int16_t> expected(2 * driver.onset, 0);
            expected.insert(expected.end(), tone.begin(), tone.begin() + (long)(capture.samples.size() - expected.size()));
            size_t first = 0;
            while (first < expected.size() && capture.samples[first] == expected[first]) first++;
            EXPECT_EQ(first, expected.size()) << "first difference at output frame " << first / 2;
            kernel.release();
            lumo_stop_voice(voice);
        }
    }
}

TEST_F(OutputTest, AMixerStallGivesSilenceAtWorstNeverOldAudio) {
    // The mixer wakes every 5 ms for 300 ms (more than a lap of DirectSound's buffer), then stalls for
    // 150 ms (a slow decode) and goes on. The device runs dry: what it plays is the sound's frames once
    // each, in order, none missing, with silence where nothing came in time.
    struct Driver {
        const char *name;
        void (*choose)(void);
    };
    const Driver drivers[] = {{"WaveOut", LumoAudioUseWaveOut}, {"DirectSound", LumoAudioUseDirectSound}};
    std::vector<int16_t> ramp;  // never silent, every frame its own
    for (int i = 0; i < 60000; i++) ramp.insert(ramp.end(), {(int16_t)(1 + i % 30000), (int16_t)(-1 - i / 30000)});
    for (const Driver &driver : drivers) {
        SCOPED_TRACE(driver.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        Capture capture;
        int32_t voice = play_pcm16(ramp, 44100, 2);
        ASSERT_NO_FATAL_FAILURE(open_parked(driver.choose));
        for (int round = 0; round < 2; round++) {
            for (int wake = 0; wake < 60; wake++) {
                lumo_audio_device_advance(kWake);
                ASSERT_TRUE(kernel.step());
            }
            if (round == 0) lumo_audio_device_advance(6615);
        }
        std::vector<int16_t> heard;
        size_t silent = 0;
        for (size_t i = 0; i < capture.samples.size(); i += 2) {
            if (capture.samples[i] == 0 && capture.samples[i + 1] == 0) {
                silent++;
                continue;
            }
            heard.insert(heard.end(), {capture.samples[i], capture.samples[i + 1]});
        }
        EXPECT_GT(silent, 2205u);  // the stall is heard as silence
        ASSERT_GT(heard.size(), 2u * 10000);
        size_t first = 0;
        while (first < heard.size() && heard[first] == ramp[first]) first++;
        EXPECT_EQ(first, heard.size()) << "first difference at frame " << first / 2 << " of what was heard";
        kernel.release();
        lumo_stop_voice(voice);
    }
}

}  // namespace
