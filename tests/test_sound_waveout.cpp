// The WaveOut driver over the virtual device's wave-out face: the ring's sizes for each buffer time (two
// chunks at least, each of whole blocks), the wave formats, the four error texts, ready bytes with chunks
// at the device or not yet marked done, failed device calls, and through the sound system the first refill
// from idle, 16 ms and long buffers at low latency (whose first chunk must still be sent), and what the
// device finally plays.
#include <memory>

#include "sound_support.h"

using namespace sound;

namespace {

// A WaveOut driver opened directly, with its buffer memory; closed when it goes.
struct OpenWaveOut {
    LumoAudioDriver driver;
    std::unique_ptr<uint8_t[]> memory;
    int32_t opened = 0;
    OpenWaveOut(uint32_t buffer_ms, int32_t channels = 2) {
        opened = lumo_waveout_open(&driver, buffer_ms, 44100, channels, 1408, nullptr);
        if (opened) {
            memory.reset(new uint8_t[driver.buffer_bytes_wanted + 16]);
            driver.set_buffer(&driver, (void *)(((uintptr_t)memory.get() + 15) & ~(uintptr_t)15));
            driver.set_paused(&driver, 0);
        }
    }
    ~OpenWaveOut() {
        if (opened) driver.close(&driver);
    }
    LumoWaveOutRing ring() {
        LumoWaveOutRing r;
        lumo_waveout_ring(&driver, &r);
        return r;
    }
    LumoWaveHeader *header(uint32_t chunk) { return (LumoWaveHeader *)((uint8_t *)driver.buffer + chunk * 48); }
    // Locks and submits one block of a value; the submit's result.
    int32_t block(int16_t value = 0, uint32_t bytes = 1408) {
        void *out = nullptr;
        if (!driver.lock(&driver, &out, bytes)) return -1;
        std::vector<int16_t> samples(bytes / 2, value);
        memcpy(out, samples.data(), bytes);
        return driver.submit(&driver);
    }
};

struct WaveOutTest : SoundFixture {
    void SetUp() override {
        SoundFixture::SetUp();
        lumo_audio_device_set_manual_clock(1);
    }
    std::vector<std::string> device_lines(const std::string &prefix) {
        std::vector<std::string> out;
        std::string text = lumo_audio_device_log();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end - start);
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
            start = end + 1;
        }
        return out;
    }
    // Opens sound through the sound system with WaveOut, the mixer parked after its first refill.
    void open_sound() {
        kernel.park_others = true;
        LumoAudioUseWaveOut();
        ASSERT_NE(lumo_sound_open(), 0u);
        ASSERT_TRUE(kernel.wait_parked());
    }
    LumoWaveOutRing ring() {
        LumoWaveOutRing r;
        lumo_waveout_ring(&lumo_sound.driver, &r);
        return r;
    }
};

// ---- sizes and formats ----

TEST_F(WaveOutTest, TheRingFollowsTheBufferTime) {
    struct Case {
        uint32_t buffer_ms, chunks, chunk_bytes, wanted;
    };
    // Whole blocks of 1,408 bytes a chunk, two chunks at least, the ring at least the buffer time less a
    // block.
    const Case cases[] = {
        {250, 16, 2816, (2816 + 48) * 16 + 1408},  // 47,232
        {1000, 24, 8448, (8448 + 48) * 24 + 1408},  // 24 chunks of 5 blocks would fall 1,860 frames short
        {16, 2, 1408, (1408 + 48) * 2 + 1408},
        {20, 2, 1408, (1408 + 48) * 2 + 1408},
        {35, 3, 2816, (2816 + 48) * 3 + 1408},
        {100, 7, 2816, (2816 + 48) * 7 + 1408},
        {500, 24, 4224, (4224 + 48) * 24 + 1408},  // 21 ms chunks
        {40, 3, 2816, (2816 + 48) * 3 + 1408},
    };
    for (const Case &c : cases) {
        OpenWaveOut w(c.buffer_ms);
        ASSERT_TRUE(w.opened) << c.buffer_ms;
        EXPECT_EQ(w.ring().chunk_count, c.chunks) << c.buffer_ms;
        EXPECT_EQ(w.ring().chunk_bytes, c.chunk_bytes) << c.buffer_ms;
        EXPECT_EQ(w.driver.buffer_bytes_wanted, c.wanted) << c.buffer_ms;
        EXPECT_EQ(w.driver.query(&w.driver, LUMO_AUDIO_QUERY_KIND, nullptr), (uint64_t)LUMO_AUDIO_KIND_WAVEOUT);
        EXPECT_STREQ((const char *)(uintptr_t)w.driver.query(&w.driver, LUMO_AUDIO_QUERY_NAME, nullptr),
                     "WaveOut - Virtual Audio Output");
        EXPECT_EQ(w.driver.query(&w.driver, 4242, nullptr), 0u);
    }
}

TEST_F(WaveOutTest, FormatsByChannelCount) {
    struct Case {
        int32_t channels;
        const char *opened;  // the device's open line, or null when refused
    };
    const Case cases[] = {
        {1, "wave open -1 tag=1 channels=1 rate=44100 align=2 mask=0 -> 0"},
        {2, "wave open -1 tag=1 channels=2 rate=44100 align=4 mask=0 -> 0"},
        {4, "wave open -1 tag=fffe channels=4 rate=44100 align=8 mask=33 -> 0"},
        {6, "wave open -1 tag=fffe channels=6 rate=44100 align=12 mask=3f -> 0"},
        {9, "wave open -1 tag=fffe channels=9 rate=44100 align=18 mask=73f -> 0"},
        {3, nullptr},
        {5, nullptr},
    };
    for (const Case &c : cases) {
        lumo_audio_device_log_clear();
        OpenWaveOut w(250, c.channels);
        std::vector<std::string> opens = device_lines("wave open");
        if (c.opened == nullptr) {
            EXPECT_FALSE(w.opened) << c.channels;
            EXPECT_STREQ(w.driver.error_text, "Invalid channel count.") << c.channels;
            EXPECT_TRUE(opens.empty()) << c.channels;
        } else {
            EXPECT_TRUE(w.opened) << c.channels;
            EXPECT_EQ(opens, std::vector<std::string>{c.opened}) << c.channels;
        }
    }
}

// ---- slots ----

TEST_F(WaveOutTest, ErrorTexts) {
    {
        OpenWaveOut w(250);
        void *out;
        EXPECT_EQ(w.driver.lock(&w.driver, &out, 1409), 0);
        EXPECT_STREQ(w.driver.error_text, "Invalid lock size.");
        // A fill that is not a whole number of frames when the chunk is sent.
        EXPECT_EQ(w.block(0, 1406), 0);
        EXPECT_EQ(w.block(0, 1406), 0);
        w.driver.error_text = nullptr;
        EXPECT_EQ(w.block(0, 10), 0);
        EXPECT_STREQ(w.driver.error_text, "Invalid byte count submitted to hw layer.");
    }
    {
        // With every chunk at the device a submit is misuse.
        OpenWaveOut w(40);
        while (w.ring().in_flight < 3) ASSERT_GE(w.block(), 0);
        EXPECT_EQ(w.driver.ready_bytes(&w.driver), 0);
        EXPECT_EQ(w.driver.submit(&w.driver), 0);
        EXPECT_STREQ(w.driver.error_text, "Invalid lock - check GetReadyBytes().");
    }
    // A device that does not open fails the open without a text.
    lumo_audio_fault_set(LUMO_AUDIO_FAULT_WAVE_OPEN, 0, 1);
    OpenWaveOut w(250);
    EXPECT_FALSE(w.opened);
    EXPECT_EQ(w.driver.error_text, nullptr);
}

TEST_F(WaveOutTest, ReadyBytesWaitForChunksToComeBackMarkedDone) {
    OpenWaveOut w(40);  // 3 chunks of 2,816 bytes
    EXPECT_EQ(w.driver.ready_bytes(&w.driver), 3 * 2816);
    while (w.ring().in_flight < 3) ASSERT_GE(w.block(), 0);
    EXPECT_EQ(w.driver.ready_bytes(&w.driver), 0);
    // The device plays the first chunk (704 frames): its callback returns it.
    lumo_audio_device_advance(704);
    EXPECT_EQ(w.ring().in_flight, 2);
    EXPECT_TRUE(w.header(0)->flags & LUMO_WHDR_DONE);
    int32_t ready = w.driver.ready_bytes(&w.driver);
    EXPECT_EQ(ready, 2816);
    // A returned chunk whose header the device has not marked done holds ready bytes at 0.
    lumo_atomic_store32(&w.header(0)->flags, LUMO_WHDR_PREPARED);
    EXPECT_EQ(w.driver.ready_bytes(&w.driver), 0);
    lumo_atomic_store32(&w.header(0)->flags, LUMO_WHDR_PREPARED | LUMO_WHDR_DONE);
    EXPECT_EQ(w.driver.ready_bytes(&w.driver), ready);
}

TEST_F(WaveOutTest, AChunkTheDeviceRefusesIsNotCountedAndIsSentAgain) {
    for (int32_t fault : {LUMO_AUDIO_FAULT_WAVE_PREPARE, LUMO_AUDIO_FAULT_WAVE_WRITE}) {
        OpenWaveOut w(250);
        EXPECT_EQ(w.block(), 0);
        lumo_audio_fault_set(fault, 0, 1);
        EXPECT_EQ(w.block(), 0);  // 2,816 bytes: the chunk is full, but the device refuses it
        EXPECT_NE(w.driver.error_text, nullptr);
        EXPECT_EQ(w.ring().in_flight, 0);
        EXPECT_EQ(w.ring().current, 0u);
        w.driver.error_text = nullptr;
        EXPECT_EQ(w.block(), 1);  // the full chunk goes out with the next submit
        EXPECT_EQ(w.ring().in_flight, 1);
        EXPECT_EQ(w.ring().current, 1u);
        EXPECT_EQ(w.ring().fill, 3u * 1408u);
    }
}

TEST_F(WaveOutTest, PauseRestartCloseAndReopen) {
    OpenWaveOut w(250);
    lumo_audio_device_log_clear();
    w.driver.set_paused(&w.driver, 1);
    w.driver.set_paused(&w.driver, 0);
    EXPECT_EQ(device_lines("wave p"), std::vector<std::string>{"wave pause"});
    EXPECT_EQ(device_lines("wave r"), std::vector<std::string>{"wave restart"});
    EXPECT_EQ(w.driver.reopen(&w.driver, 1), 0);  // already open
    EXPECT_EQ(w.driver.reopen(&w.driver, 0), 1);
    EXPECT_EQ(w.driver.reopen(&w.driver, 0), 0);
    void *buffer = w.driver.buffer;
    EXPECT_EQ(w.driver.reopen(&w.driver, 1), 1);
    EXPECT_EQ(w.driver.buffer, buffer);
    EXPECT_EQ(w.ring().chunk_count, 16u);
}

// ---- through the sound system ----

TEST_F(WaveOutTest, TheFirstRefillFromIdleSendsChunksUntilTheThresholdIsPassed) {
    open_sound();
    // Blocks go in until no more than 12 chunks' room is left: 4 chunks out, each of two whole blocks.
    EXPECT_EQ(device_lines("wave write"), std::vector<std::string>(4, "wave write 2816 -> 0"));
    EXPECT_EQ(ring().in_flight, 4);
    EXPECT_EQ(ring().fill, 8u * 1408u);
    // One chunk played: the next refill round sends one more.
    lumo_audio_device_log_clear();
    lumo_audio_device_advance(704);
    ASSERT_TRUE(kernel.step());
    EXPECT_EQ(device_lines("wave write"), std::vector<std::string>(1, "wave write 2816 -> 0"));
    EXPECT_EQ(ring().in_flight, 4);
}

TEST_F(WaveOutTest, ShortAndLongBuffersAtLowLatencyStillSendTheirChunks) {
    struct Case {
        int32_t buffer_ms;
        uint32_t latency_ms;
    };
    const Case cases[] = {{16, 40}, {570, 0}, {1000, 0}, {1000, 5}};
    for (const Case &c : cases) {
        kernel.release();
        LumoShutdown();
        LumoInit(nullptr);
        lumo_audio_device_log_clear();
        ASSERT_EQ(LumoSetAudioMaxBufferTime(c.buffer_ms), 1u);
        LumoSetAudioLatency(c.latency_ms);
        open_sound();
        EXPECT_FALSE(device_lines("wave write").empty()) << c.buffer_ms << " ms";
        // And it keeps playing: each chunk that comes back is followed by another.
        for (int round = 0; round < 5; round++) {
            lumo_audio_device_log_clear();
            lumo_audio_device_advance(lumo_audio_device_queued_frames());
            ASSERT_TRUE(kernel.step());
            EXPECT_FALSE(device_lines("wave write").empty()) << c.buffer_ms << " ms, round " << round;
        }
    }
}

TEST_F(WaveOutTest, WhatTheMixerMixesIsWhatTheDevicePlays) {
    std::vector<int16_t> tone;
    for (int i = 0; i < 6000; i++) tone.insert(tone.end(), {(int16_t)(i * 5), (int16_t)-i});
    Capture capture;
    play_pcm16(tone, 44100, 2);
    open_sound();
    for (int round = 0; round < 4; round++) {
        lumo_audio_device_advance(1410);
        ASSERT_TRUE(kernel.step());
    }
    ASSERT_EQ(capture.frames(), 4u * 1410u);
    EXPECT_EQ(capture.samples, std::vector<int16_t>(tone.begin(), tone.begin() + 2 * 4 * 1410));
}

}  // namespace
