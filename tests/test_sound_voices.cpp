// The voice table, the mixer thread and the sound life cycle: the audio settings and the refill threshold,
// the first open's order of driver calls, allocation and thread, closing and reopening, open failures and
// their reports, the driver choice while sound is open, the voice search, stopping, reaping, pausing and
// stop requests, the hand-over of volume changes, and the refill rounds of the mixer thread (stepped one
// at a time through the fake kernel) with failing drivers and a close in the middle of a round.
#include <atomic>
#include <thread>

#include "counting_allocator.h"
#include "sound_support.h"

using namespace sound;

namespace {

struct VoiceTest : SoundFixture {
    RecordingDriver driver;

    // Opens sound on the recording driver with the mixer parked at its first sleep.
    void open_recording(std::vector<int32_t> ready = {0}) {
        driver.set_ready(std::move(ready));
        kernel.park_others = true;
        lumo_set_audio_driver(RecordingDriver::open_function(), 0);
        ASSERT_NE(lumo_sound_open(), 0u);
        ASSERT_TRUE(kernel.wait_parked());
    }
    std::vector<std::string> since(size_t start) {
        std::vector<std::string> all = driver.log();
        return std::vector<std::string>(all.begin() + (long)std::min(start, all.size()), all.end());
    }
    std::vector<int16_t> tone(size_t frames, int16_t value) { return std::vector<int16_t>(frames * 2, value); }
};

// ---- settings ----

TEST_F(VoiceTest, RefillThresholdFollowsBufferTimeAndLatency) {
    struct Case {
        int32_t buffer_ms;
        uint32_t latency_ms;
        uint32_t stored_ms;
        int32_t threshold;
    };
    const Case cases[] = {
        {250, 40, 250, 8888},     // the defaults: 11,000 - 1,760 - 352
        {250, 0, 250, 10296},     // the latency floor of one block
        {16, 40, 16, 352},        // 704 frames: the threshold floor
        {5, 40, 16, 352},         // clamped up to 16 ms
        {5000, 40, 1000, 41888},  // clamped down to 1,000 ms
        {1000, 0, 1000, 43296},
        {250, 0xFFFFFFFFu, 250, 352},  // a latency too large to multiply still gives the floor
    };
    for (const Case &c : cases) {
        LumoSetAudioLatency(c.latency_ms);
        EXPECT_EQ(LumoSetAudioMaxBufferTime(c.buffer_ms), 1u);
        EXPECT_EQ(lumo_sound_buffer_ms(), c.stored_ms) << c.buffer_ms;
        EXPECT_EQ(lumo_sound_buffer_frames(), c.stored_ms * 44) << c.buffer_ms;
        EXPECT_EQ(lumo_sound_threshold(), c.threshold) << c.buffer_ms << " ms, latency " << c.latency_ms;
    }
}

TEST_F(VoiceTest, BufferTimeIsRefusedOnceTheDriverIsOpen) {
    open_recording();
    EXPECT_EQ(LumoSetAudioMaxBufferTime(500), 0u);
    EXPECT_EQ(lumo_sound_buffer_ms(), 250u);
    // The latency is accepted at any time.
    LumoSetAudioLatency(0);
    EXPECT_EQ(lumo_sound_threshold(), 10296);
}

// ---- open, close, shutdown ----

TEST_F(VoiceTest, FirstOpenOpensTheDriverHandsItAlignedMemoryStartsTheMixerAndResumes) {
    CountingAllocator host;
    LumoShutdown();
    LumoInit(host.table());
    driver.wanted = 100000;  // a direct host block, so that the allocation shows
    driver.on_call = [&](const std::string &call) {
        if (call == "set_buffer") {
            std::vector<size_t> sizes = host.sizes();
            ASSERT_FALSE(sizes.empty());
            EXPECT_GE(sizes.back(), 100000u + 15u);
            EXPECT_TRUE(kernel.locked([&] { return kernel.stack_sizes.empty(); })) << "thread before the buffer";
        }
        if (call == "paused 0") {
            EXPECT_EQ(kernel.locked([&] { return kernel.stack_sizes.size(); }), 1u) << "resume before the thread";
        }
    };
    open_recording({0});
    EXPECT_EQ(since(0), (std::vector<std::string>{"open 250 44100 2 1408", "set_buffer", "paused 0", "ready"}));
    EXPECT_EQ((uintptr_t)driver.memory % 16, 0u);
    EXPECT_EQ(lumo_sound.driver_open, 1u);
    EXPECT_EQ(lumo_sound.output_active, 1u);
    EXPECT_EQ(lumo_sound.open_count, 1u);
    kernel.locked([&] {
        ASSERT_EQ(kernel.stack_sizes.size(), 1u);
        EXPECT_EQ(kernel.stack_sizes[0], 0x18000u);
        ASSERT_EQ(kernel.names.size(), 1u);
        EXPECT_EQ(kernel.names[0].second, "lumo_mixer");
        bool above_normal = false;
        for (auto &p : kernel.priorities_set) above_normal |= p.second == lumo_thread_priority(LUMO_PRIORITY_ABOVE_NORMAL);
        EXPECT_TRUE(above_normal);
    });
    EXPECT_EQ(driver.unlocked_calls.load(), 0);
    kernel.release();
    LumoShutdown();
    EXPECT_EQ(driver.count("close"), 1u);
    EXPECT_EQ(host.live_blocks(), 0u);
    LumoInit(nullptr);
}

TEST_F(VoiceTest, LastClosePausesAndTheNextOpenOnlyResumes) {
    open_recording();
    ASSERT_NE(lumo_sound_open(), 0u);  // a second player
    size_t mark = driver.log().size();
    lumo_sound_close();
    EXPECT_TRUE(since(mark).empty());
    EXPECT_EQ(lumo_sound.output_active, 1u);
    lumo_sound_close();
    EXPECT_EQ(since(mark), (std::vector<std::string>{"paused 1"}));
    EXPECT_EQ(lumo_sound.output_active, 0u);
    EXPECT_EQ(lumo_sound.mixer_running, 1u);
    ASSERT_NE(lumo_sound_open(), 0u);
    EXPECT_EQ(since(mark), (std::vector<std::string>{"paused 1", "paused 0"}));
    EXPECT_EQ(kernel.locked([&] { return kernel.stack_sizes.size(); }), 1u);
    EXPECT_EQ(driver.unlocked_calls.load(), 0);
}

TEST_F(VoiceTest, PlayersOnTwoThreadsOpeningSoundAtOnceMakeOneLockAndOneDriver) {
    lumo_set_audio_driver(RecordingDriver::open_function(), 0);
    int locks_before = kernel.critical_sections;
    std::atomic<int> go{0};
    uint32_t answers[2] = {0, 0};
    std::thread other([&] {
        go++;
        while (go.load() < 2) {
        }
        answers[1] = lumo_sound_open();
    });
    go++;
    while (go.load() < 2) {
    }
    answers[0] = lumo_sound_open();
    other.join();
    EXPECT_NE(answers[0], 0u);
    EXPECT_NE(answers[1], 0u);
    EXPECT_EQ(lumo_sound.open_count, 2u);
    EXPECT_EQ(driver.count("open 250 44100 2 1408"), 1u);
    EXPECT_EQ(kernel.critical_sections - locks_before, 1);
    EXPECT_EQ(driver.unlocked_calls.load(), 0);
}

TEST_F(VoiceTest, WithoutADriverSoundIsUnavailableAndStartsKeepTheirVoices) {
    EXPECT_EQ(lumo_sound_open(), 0u);
    EXPECT_EQ(log->size(), 0u);
    int32_t voice = play_pcm16(tone(100, 1000), 44100, 2);
    ASSERT_EQ(voice, 0);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_PLAYING);
    EXPECT_EQ(lumo_reap_voice(voice), 0);
    lumo_stop_voice(voice);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FREE);
}

TEST_F(VoiceTest, EachOpenFailureReportsOnceAndLaterOpensAnswerAtOnce) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"driver", "Error intializing platform-specific sound library subsystem; no sound"},
        {"memory", "Error allocating memory for sound buffers; no sound"},
    };
    for (const Case &c : cases) {
        RecordingDriver d;
        CountingAllocator host;
        LumoShutdown();
        LumoInit(host.table());
        log.reset();
        log.reset(new WarningLog());
        if (std::string(c.what) == "driver") d.open_fails = true;
        d.wanted = 200000;
        if (std::string(c.what) == "memory") host.fail_from(1);
        lumo_set_audio_driver(RecordingDriver::open_function(), 0);
        EXPECT_EQ(lumo_sound_open(), 0u) << c.what;
        host.fail_from(0);
        EXPECT_EQ(lumo_sound_open(), 0u) << c.what;
        EXPECT_EQ(log->size(), 1u) << c.what;
        if (log->size() == 1) {
            EXPECT_EQ(log->last().code, 409);
            EXPECT_EQ(log->last().player, nullptr);
            EXPECT_NE(log->last().text.find(c.text), std::string::npos) << log->last().text;
        }
        EXPECT_EQ(lumo_sound.driver_open, 0u);
        EXPECT_EQ(lumo_sound.mixer_running, 0u);
        EXPECT_EQ(d.count("close"), std::string(c.what) == "memory" ? 1u : 0u) << c.what;
        EXPECT_EQ(d.count(d.log().front()), 1u) << "the driver opened again";
        LumoShutdown();
        LumoInit(nullptr);
    }
    log.reset();
    log.reset(new WarningLog());
}

TEST_F(VoiceTest, AMixerThreadThatCannotStartClosesTheDriverAgain) {
    kernel.thread_create_fails = true;
    lumo_set_audio_driver(RecordingDriver::open_function(), 0);
    EXPECT_EQ(lumo_sound_open(), 0u);
    EXPECT_EQ(driver.log(), (std::vector<std::string>{"open 250 44100 2 1408", "set_buffer", "close"}));
    EXPECT_EQ(lumo_sound.driver_open, 0u);
    EXPECT_EQ(lumo_sound.buffer_block, nullptr);
    EXPECT_EQ(lumo_sound.open_count, 0u);
    kernel.thread_create_fails = false;
}

TEST_F(VoiceTest, ChangingTheDriverWhileSoundIsOpenIsRefusedAndPlaybackGoesOn) {
    open_recording({0});
    LumoAudioUseWaveOut();
    ASSERT_EQ(log->count(LUMO_ERROR_SOUND), 1u);
    EXPECT_NE(log->last().text.find("Cannot change audio driver while Lumo files are open"), std::string::npos);
    EXPECT_EQ(lumo_sound.chosen_open, RecordingDriver::open_function());
    size_t mark = driver.log().size();
    ASSERT_TRUE(kernel.step());
    EXPECT_EQ(since(mark), (std::vector<std::string>{"ready"}));  // still the recording driver
}

TEST_F(VoiceTest, ADriverChosenWhileNoPlayerHoldsSoundOpensForTheNextPlayer) {
    // Sound played through one driver and every player gone: choosing another closes the open driver at
    // once, unreported, and the next player's sound opens the new one while the mixer thread runs on.
    open_recording({0});
    lumo_sound_close();
    size_t mark = driver.log().size();
    LumoAudioUseWaveOut();
    EXPECT_EQ(log->count(LUMO_ERROR_SOUND), 0u);
    EXPECT_EQ(since(mark), (std::vector<std::string>{"close"}));
    EXPECT_EQ(lumo_sound.driver_open, 0u);
    EXPECT_EQ(lumo_sound.buffer_block, nullptr);
    LumoAudioDriver *d = &lumo_sound.driver;
    struct Step {
        void (*choose)(void);
        uint64_t kind;
    };
    const Step steps[] = {{LumoAudioUseWaveOut, LUMO_AUDIO_KIND_WAVEOUT},
                          {LumoAudioUseDirectSound, LUMO_AUDIO_KIND_DIRECTSOUND},
                          {LumoAudioUseWaveOut, LUMO_AUDIO_KIND_WAVEOUT}};
    for (const Step &step : steps) {
        step.choose();
        ASSERT_NE(lumo_sound_open(), 0u);
        EXPECT_EQ(d->query(d, LUMO_AUDIO_QUERY_KIND, nullptr), step.kind);
        EXPECT_EQ(lumo_sound.output_active, 1u);
        lumo_sound_close();
    }
    EXPECT_EQ(kernel.locked([&] { return kernel.stack_sizes.size(); }), 1u);  // one mixer thread all along
    // Choosing the driver that is open keeps it open.
    void *buffer = lumo_sound.buffer_block;
    LumoAudioUseWaveOut();
    EXPECT_EQ(lumo_sound.driver_open, 1u);
    EXPECT_EQ(lumo_sound.buffer_block, buffer);
    EXPECT_EQ(log->count(LUMO_ERROR_SOUND), 0u);
}

// ---- the voice search ----

TEST_F(VoiceTest, SeventeenthStartFindsNoVoiceAndTheSearchWraps) {
    std::vector<int32_t> voices;
    for (int i = 0; i < 16; i++) voices.push_back(play_pcm16(tone(10, 1), 44100, 2));
    for (int i = 0; i < 16; i++) EXPECT_EQ(voices[(size_t)i], i);
    EXPECT_EQ(play_pcm16(tone(10, 1), 44100, 2), -1);
    EXPECT_EQ(log->size(), 0u);
    // After voice 15 the search starts again at 0; with 0 busy it takes the first free one after it.
    lumo_stop_voice(0);
    lumo_stop_voice(5);
    EXPECT_EQ(play_pcm16(tone(10, 1), 44100, 2), 0);
    EXPECT_EQ(play_pcm16(tone(10, 1), 44100, 2), 5);
    EXPECT_EQ(play_pcm16(tone(10, 1), 44100, 2), -1);
}

// ---- stopping, reaping, pausing ----

TEST_F(VoiceTest, StopWaitsForTheMixerToLetGoAndIgnoresFreeVoices) {
    int32_t voice = play_pcm16(tone(10, 1), 44100, 2);
    // The mixer holds the voice; it lets go at the end of its block (here: at the stop's first sleep).
    lumo_atomic_store32(&lumo_voice_states[voice], LUMO_VOICE_MIXING);
    int sleeps = 0;
    kernel.on_sleep = [&](uint32_t ms) {
        EXPECT_EQ(ms, 1u);
        if (++sleeps == 1) lumo_atomic_store32(&lumo_voice_states[voice], LUMO_VOICE_PLAYING);
    };
    lumo_stop_voice(voice);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FREE);
    // Free and being-freed voices have nothing to stop: no wait.
    lumo_stop_voice(voice);
    lumo_atomic_store32(&lumo_voice_states[3], LUMO_VOICE_FREEING);
    lumo_stop_voice(3);
    lumo_atomic_store32(&lumo_voice_states[3], LUMO_VOICE_FREE);
    lumo_stop_voice(-1);
    lumo_stop_voice(16);
    EXPECT_EQ(sleeps, 1);
    kernel.on_sleep = nullptr;
}

TEST_F(VoiceTest, ReapFreesOnlyFinishedVoices) {
    int32_t voice = play_pcm16(tone(100, 7), 44100, 2);
    EXPECT_EQ(lumo_reap_voice(voice), 0);
    mix_words();  // 100 frames: played out within the block
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    // A change for a finished voice is harmless.
    lumo_change_sample(voice, 0.25f, nullptr);
    EXPECT_EQ(lumo_reap_voice(voice), 1);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FREE);
    EXPECT_EQ(lumo_reap_voice(voice), 0);
    // The next start in that slot plays at its own volume.
    int32_t next = play_pcm16(tone(400, 1000), 44100, 2, 1.0f);
    ASSERT_EQ(next, 1);
    lumo_sound.next_voice = 0;
    lumo_stop_voice(next);
    next = play_pcm16(tone(400, 1000), 44100, 2, 1.0f);
    ASSERT_EQ(next, 0);
    EXPECT_EQ(mix_output(4)[0], 1000);
}

TEST_F(VoiceTest, APausedVoiceKeepsItsPlaceAndDoesNotPassThePauseOn) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 800; i++) ramp.insert(ramp.end(), {(int16_t)i, (int16_t)i});
    int32_t voice = play_pcm16(ramp, 44100, 2);
    EXPECT_EQ(mix_output(2)[0], 0);
    lumo_set_voice_playing(voice, 0);
    EXPECT_EQ(mix_output(2)[0], 0);  // silence: the voice is skipped
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_PLAYING);
    lumo_set_voice_playing(voice, 1);
    EXPECT_EQ(mix_output(2)[0], 2);  // on from where it stopped
    EXPECT_NEAR(lumo_voice_position(voice), 4.0f / 44100.0f, 1e-9);
    lumo_set_voice_playing(voice, 0);
    lumo_stop_voice(voice);
    lumo_sound.next_voice = 0;
    ASSERT_EQ(play_pcm16(ramp, 44100, 2), voice);
    EXPECT_EQ(mix_output(2)[2], 1);
}

TEST_F(VoiceTest, AStopRequestFinishesTheVoiceAtTheNextPassUnmixed) {
    int32_t voice = play_pcm16(tone(1000, 5000), 44100, 2);
    lumo_request_stop_voice(voice);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_PLAYING);
    std::vector<int16_t> out = mix_output(8);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    EXPECT_EQ(lumo_reap_voice(voice), 1);
}

// ---- volume hand-over ----

TEST_F(VoiceTest, OfTwoQueuedChangesOnlyTheLastApplies) {
    int32_t voice = play_pcm16(tone(2000, 10000), 44100, 2);
    const float half_left[4] = {0.5f, 0.0f, 0.0f, 1.0f};
    lumo_change_sample(voice, 0.25f, nullptr);
    EXPECT_EQ(lumo_voices[voice].change, (uint32_t)LUMO_CHANGE_PENDING);
    lumo_change_sample(voice, 1.0f, half_left);
    std::vector<int16_t> out = mix_output(2);
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(out[1], 10000);
    EXPECT_EQ(lumo_voices[voice].change, (uint32_t)LUMO_CHANGE_IDLE);
}

TEST_F(VoiceTest, AChangeWaitsWhileTheMixerAppliesOne) {
    int32_t voice = play_pcm16(tone(2000, 10000), 44100, 2);
    lumo_atomic_store32(&lumo_voices[voice].change, LUMO_CHANGE_APPLYING);
    int sleeps = 0;
    kernel.on_sleep = [&](uint32_t) {
        if (++sleeps == 2) lumo_atomic_store32(&lumo_voices[voice].change, LUMO_CHANGE_IDLE);
    };
    lumo_change_sample(voice, 0.5f, nullptr);
    EXPECT_EQ(sleeps, 2);  // a spin first, then 1 ms sleeps
    EXPECT_EQ(mix_output(1)[0], 5000);
    kernel.on_sleep = nullptr;
}

// ---- the mixer thread ----

TEST_F(VoiceTest, ARefillRoundMixesBlocksWhileReadyBytesReachTheThreshold) {
    const int32_t threshold_bytes = 8888 * 4;
    open_recording({0});
    int32_t voice = play_pcm16(tone(4000, 1234), 44100, 2);
    size_t mark = driver.log().size();
    driver.set_ready({threshold_bytes + 1408, threshold_bytes, threshold_bytes - 1});
    ASSERT_TRUE(kernel.step());
    EXPECT_EQ(since(mark), (std::vector<std::string>{"ready", "lock 1408", "submit", "ready", "lock 1408", "submit",
                                                      "ready"}));
    std::lock_guard<std::mutex> guard(driver.mutex);
    ASSERT_EQ(driver.output.size(), 2u * 1408u);
    EXPECT_EQ((int16_t)(driver.output[0] | driver.output[1] << 8), 1234);
    EXPECT_EQ(driver.unlocked_calls.load(), 0);
    (void)voice;
}

TEST_F(VoiceTest, AFailingLockOrSubmitEndsTheRoundInsteadOfSpinning) {
    for (int failing = 0; failing < 2; failing++) {
        RecordingDriver d;
        kernel.release();
        LumoShutdown();
        LumoInit(nullptr);
        kernel.park_others = true;
        d.set_ready({0});
        lumo_set_audio_driver(RecordingDriver::open_function(), 0);
        ASSERT_NE(lumo_sound_open(), 0u);
        ASSERT_TRUE(kernel.wait_parked());
        if (failing == 0) d.lock_fails = true;
        else d.submit_fails = true;
        d.set_ready({1 << 20});
        size_t mark = d.log().size();
        ASSERT_TRUE(kernel.step()) << "the round never ended";
        std::vector<std::string> calls = d.log();
        std::vector<std::string> round(calls.begin() + (long)mark, calls.end());
        std::vector<std::string> expected = {"ready", "lock 1408"};
        if (failing == 1) expected.push_back("submit");
        EXPECT_EQ(round, expected);
        // The mixer carries on at its next round.
        ASSERT_TRUE(kernel.step());
        kernel.release();
        LumoShutdown();  // joins the mixer
        LumoInit(nullptr);
    }
}

TEST_F(VoiceTest, ClosingSoundInTheMiddleOfARoundEndsIt) {
    open_recording({0});
    driver.set_ready({1 << 20});
    // The mixer parks before it locks for its first block: the voices are mixed, nothing is submitted yet.
    kernel.hold_at_lock(1);
    kernel.step();
    size_t mark = driver.log().size();
    lumo_sound_close();
    EXPECT_EQ(since(mark), (std::vector<std::string>{"paused 1"}));
    // Output is inactive: the block is not handed over and the round ends.
    ASSERT_TRUE(kernel.step());
    EXPECT_EQ(since(mark), (std::vector<std::string>{"paused 1"}));
    ASSERT_TRUE(kernel.step());
    EXPECT_EQ(since(mark), (std::vector<std::string>{"paused 1"}));
}

TEST_F(VoiceTest, ShutdownStopsARunningMixerAndClosesTheDriverUnderTheLock) {
    open_recording({0});
    kernel.release();
    LumoShutdown();
    EXPECT_EQ(lumo_sound.mixer_running, 0u);
    EXPECT_EQ(lumo_sound.driver_open, 0u);
    EXPECT_EQ(lumo_sound.chosen_open, nullptr);
    EXPECT_EQ(driver.count("close"), 1u);
    EXPECT_EQ(driver.unlocked_calls.load(), 0);
    LumoInit(nullptr);
    // After a shutdown no driver is chosen.
    EXPECT_EQ(lumo_sound_open(), 0u);
}

TEST_F(VoiceTest, HostAndMixerThreadsShareVoicesWithoutRaces) {
    // The real mixer over WaveOut on the device's manual clock, unparked; the host starts, changes, pauses
    // and stops voices meanwhile. Run under ThreadSanitizer this checks every hand-over.
    lumo_audio_device_set_manual_clock(1);
    LumoAudioUseWaveOut();
    ASSERT_NE(lumo_sound_open(), 0u);
    std::vector<int16_t> samples = tone(3000, 2000);
    for (int round = 0; round < 60; round++) {
        int32_t voice = play_pcm16(samples, 22050, 2, 0.5f);
        ASSERT_GE(voice, 0);
        const float pan[4] = {0.5f, 0.5f, 0.25f, 1.0f};
        lumo_change_sample(voice, (float)(round % 5) * 0.25f, pan);
        lumo_set_voice_playing(voice, round % 3 != 0);
        (void)lumo_voice_position(voice);
        lumo_audio_device_advance(2000);
        if (round % 2) lumo_request_stop_voice(voice);
        lumo_reap_voice(voice);
        lumo_stop_voice(voice);
        EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FREE);
        keep.clear();
    }
    lumo_sound_close();
}

}  // namespace
