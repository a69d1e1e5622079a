// Players that start at once, each on a thread of its own, with a sound driver that cannot open: the
// failure is reported once (409), and every player starts and plays on without sound. Here the virtual
// device's fault hooks make the open fail, slowly enough that the other players reach the sound system
// while the first one is still opening. The Windows build runs the same starts against the system's
// output, which its suites under wine64 make fail (tests/windows.cmake points ALSA's default output at a
// card that does not exist); on a machine whose output opens, no failure is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumo.h"
#include "swf_writer.h"
#if !defined(_WIN32)
#include "lumo_audio_device.h"
#endif

namespace {

std::mutex g_mutex;
std::vector<std::string> g_sound_reports;  // 409s
std::vector<std::string> g_errors;         // any other error

void on_warning(void *, Lumo *, LumoResult code, const char *text) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == LUMO_ERROR_SOUND) g_sound_reports.push_back(text);
    else if (code >= 400) g_errors.push_back(text);
}

enum Driver { WAVE_OUT, DIRECT_SOUND };

// Starts `count` players of a one-frame movie at once with the driver chosen; the 409s reported.
std::vector<std::string> start_at_once(Driver driver, int count) {
    LumoInit(nullptr);
    LumoSetWarningCallback(on_warning, nullptr);
    g_sound_reports.clear();
    g_errors.clear();
#if !defined(_WIN32)
    lumo_audio_device_reset();
    lumo_audio_fault_set(driver == WAVE_OUT ? LUMO_AUDIO_FAULT_WAVE_OPEN : LUMO_AUDIO_FAULT_DS_CREATE, 0, -1);
    lumo_audio_fault_delay(50);
#endif
    if (driver == WAVE_OUT) LumoAudioUseWaveOut();
    else LumoAudioUseDirectSound();
    swfw::Movie movie;
    movie.add(swfw::show_frame());
    swfw::Bytes bytes = movie.bytes();
    std::vector<Lumo *> players;
    for (int i = 0; i < count; i++) players.push_back(LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr));
    std::atomic<int> ready{0};
    std::vector<LumoResult> results((size_t)count, LUMO_ERROR_INTERNAL);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; i++)
        threads.emplace_back([&, i] {
            ready++;
            while (ready.load() < count) std::this_thread::yield();
            results[(size_t)i] = LumoPlayerInitializeAndTickRS(players[(size_t)i]);
            LumoPlayerTickRS(players[(size_t)i]);
        });
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(results[(size_t)i], LUMO_OK) << "player " << i;
        EXPECT_EQ(LumoPlayerGetValid(players[(size_t)i]), 1) << "player " << i;
        LumoPlayerDestroy(players[(size_t)i]);
    }
#if !defined(_WIN32)
    lumo_audio_faults_clear();
#endif
    LumoShutdown();
    EXPECT_EQ(g_errors, std::vector<std::string>{});
    return g_sound_reports;
}

}  // namespace

TEST(SoundStart, PlayersStartingAtOnceWithADriverThatCannotOpenReportItOnceAndPlayOn) {
    const std::string failed = "Lumo Error: Error intializing platform-specific sound library subsystem; no sound";
    for (Driver driver : {WAVE_OUT, DIRECT_SOUND})
        for (int count : {2, 4, 8})
            for (int round = 0; round < 3; round++) {
                SCOPED_TRACE(std::string(driver == WAVE_OUT ? "WaveOut" : "DirectSound") + ", " +
                             std::to_string(count) + " players");
                std::vector<std::string> reports = start_at_once(driver, count);
#if defined(_WIN32)
                if (reports.empty()) continue;  // the system's output opened
#endif
                EXPECT_EQ(reports, std::vector<std::string>{failed});
            }
}
