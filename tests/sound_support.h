// Shared by the sound suites: a fixture that starts the library over a fake kernel (whose multimedia time
// follows the virtual audio device) with a player record for voices, and leaves the voice table, the sound
// system, the device and the MP3 decoder as it found them; helpers that start PCM voices from sample
// vectors and mix blocks without a driver, and a sink that collects what the virtual device plays.
#ifndef LUMO_TEST_SOUND_SUPPORT_H
#define LUMO_TEST_SOUND_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_kernel.h"
#include "lumo_audio_device.h"
#include "lumo_player.h"
#include "lumo_sound.h"
#include "recording_driver.h"
#include "report_capture.h"

namespace sound {

inline const std::array<float, 4> k_identity{1.0f, 0.0f, 0.0f, 1.0f};

// Play parameters: in and out points in 44.1 kHz samples (0 out: none), loop count (0 endless).
inline LumoSoundInfo play_info(uint32_t in_point = 0, uint32_t out_point = 0, uint32_t loops = 1,
                               float start_time = 0.0f) {
    LumoSoundInfo info{};
    info.in_point = in_point;
    info.out_point = out_point == 0 ? (uint32_t)LUMO_SOUND_NO_OUT_POINT : out_point;
    info.start_time = start_time;
    info.loop_count = loops;
    return info;
}

inline uint32_t voice_state(int32_t voice) { return lumo_atomic_load32(&lumo_voice_states[voice]); }

// Little-endian bytes of 16-bit samples.
inline std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); i++) {
        out[2 * i] = (uint8_t)(samples[i] & 0xFF);
        out[2 * i + 1] = (uint8_t)((uint16_t)samples[i] >> 8);
    }
    return out;
}

// A movie's MP3 sound data: the seek samples (16 bits, little-endian), then the frames.
inline std::vector<uint8_t> seek_samples(int16_t seek, const std::vector<uint8_t> &frames) {
    std::vector<uint8_t> out = {(uint8_t)seek, (uint8_t)((uint16_t)seek >> 8)};
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

// What the mixer makes of mono 16-bit frames at a rate it interpolates (11,025 Hz and below): output frame
// s0 + (s1 - s0) x w / 256 rounded down, s0 the frame at the read position, s1 the next one (the last
// frame its own partner) and w the top 8 bits of the 31-bit position fraction, which steps by
// rate x 2^31 / 44,100 from 0; `count` output frames, silence after the last frame. -32,768 comes out as
// -32,767.
inline std::vector<int16_t> interpolated(const std::vector<int16_t> &frames, uint32_t rate, size_t count) {
    const uint32_t step = (uint32_t)(((uint64_t)rate << 31) / 44100);
    uint32_t fraction = 0;
    size_t i = 0;
    std::vector<int16_t> out;
    while (out.size() < count) {
        if (i >= frames.size()) {
            out.push_back(0);
            continue;
        }
        int32_t s0 = frames[i], s1 = i + 1 < frames.size() ? frames[i + 1] : s0;
        int32_t value = (s0 * 256 + (s1 - s0) * (int32_t)(fraction >> 23)) >> 8;
        out.push_back((int16_t)(value < -32767 ? -32767 : value));
        uint32_t sum = fraction + step;
        if (sum & 0x80000000u) i++;
        fraction = sum & 0x7fffffffu;
    }
    return out;
}

struct SoundFixture : ::testing::Test {
    FakeKernel kernel;
    std::unique_ptr<FakeKernelScope> scope;
    std::unique_ptr<WarningLog> log;
    Lumo *player = nullptr;
    std::vector<std::vector<uint8_t>> keep;  // sample data of the voices started

    void SetUp() override {
        kernel.multimedia_follows = lumo_audio_device_time_ms;  // the audio device's clock in ms
        scope.reset(new FakeKernelScope(kernel));
        LumoInit(nullptr);
        log.reset(new WarningLog());
        lumo_audio_device_reset();
        player = make_test_player();
        ASSERT_NE(player, nullptr);
        player->output_buses = 1;
    }
    void TearDown() override {
        kernel.release();
        for (int32_t voice = 0; voice < LUMO_VOICE_COUNT; voice++)
            if (voice_state(voice) != LUMO_VOICE_FREE) lumo_stop_voice(voice);
        destroy_test_player(player);
        player = nullptr;
        LumoShutdown();
        LumoSetAudioMaxBufferTime(LUMO_SOUND_BUFFER_MS_DEFAULT);
        LumoSetAudioLatency(LUMO_SOUND_LATENCY_MS_DEFAULT);
        lumo_sound.next_voice = 0;
        lumo_mp3_reset_internal(0);
        lumo_audio_device_reset();
        log.reset();
        scope.reset();
    }

    // Starts a PCM voice over the bytes (kept alive by the fixture).
    int32_t play_pcm(std::vector<uint8_t> bytes, int32_t rate, int32_t channels, int32_t bits, float volume = 1.0f,
                     std::array<float, 4> pan = k_identity, LumoSoundInfo info = play_info()) {
        keep.push_back(std::move(bytes));
        const std::vector<uint8_t> &data = keep.back();
        uint32_t frames = (uint32_t)(data.size() / (size_t)(channels * bits / 8));
        return lumo_play_wav(player, data.data(), rate, frames, channels, bits, volume, pan.data(), &info, frames);
    }
    int32_t play_pcm16(const std::vector<int16_t> &samples, int32_t rate, int32_t channels, float volume = 1.0f,
                       std::array<float, 4> pan = k_identity, LumoSoundInfo info = play_info()) {
        return play_pcm(pcm16_bytes(samples), rate, channels, 16, volume, pan, info);
    }

    // One block pass without output (no driver is open): the accumulator words of the frames.
    static std::vector<int32_t> mix_words(int32_t frames = LUMO_MIX_FRAMES) {
        lumo_mix_sound(frames);
        return std::vector<int32_t>(lumo_mix_bus, lumo_mix_bus + frames * 2);
    }
    // The 16-bit output of block passes, frames in all, left then right.
    static std::vector<int16_t> mix_output(int32_t frames) {
        std::vector<int16_t> out;
        while (frames > 0) {
            int32_t n = frames < LUMO_MIX_FRAMES ? frames : LUMO_MIX_FRAMES;
            std::vector<int32_t> words = mix_words(n);
            std::vector<int16_t> block(words.size());
            lumo_mix_clamp_to_s16(block.data(), words.data(), (uint32_t)(words.size() * sizeof(int32_t)));
            out.insert(out.end(), block.begin(), block.end());
            frames -= n;
        }
        return out;
    }
    // The left (0) or right (1) channel of interleaved stereo output.
    static std::vector<int16_t> channel(const std::vector<int16_t> &stereo, int side) {
        std::vector<int16_t> out;
        for (size_t i = (size_t)side; i < stereo.size(); i += 2) out.push_back(stereo[i]);
        return out;
    }
};

// Collects what passes the virtual device's play point.
struct Capture {
    std::vector<int16_t> samples;
    uint32_t channels = 0;
    Capture() { lumo_audio_device_set_sink(sink, this); }
    ~Capture() { lumo_audio_device_set_sink(nullptr, nullptr); }
    static void sink(void *user, const int16_t *s, uint32_t frames, uint32_t channels) {
        Capture *c = static_cast<Capture *>(user);
        c->channels = channels;
        c->samples.insert(c->samples.end(), s, s + frames * channels);
    }
    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

}  // namespace sound

#endif
