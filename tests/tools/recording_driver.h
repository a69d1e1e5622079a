// A stand-in output driver for the sound system's tests: its open function fills the driver record with
// slots that record every call, answer ready bytes from a script and fail what the test asks.
#ifndef LUMO_TEST_RECORDING_DRIVER_H
#define LUMO_TEST_RECORDING_DRIVER_H

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_audio.h"

namespace sound {

// A driver that records its calls ("open 250 44100 2 1408", "ready", "lock 1408", "submit", "paused 0",
// "set_buffer", "close"), answers ready bytes from a script (the last value repeats) and fails what the test
// asks. Calls from any thread are logged under a mutex; each notes whether the caller held a lock.
struct RecordingDriver {
    enum { BLOCK_BYTES = 1408 };
    std::mutex mutex;                     // guards the calls, the script and the output
    std::vector<std::string> calls;
    std::vector<int32_t> ready_script{0};
    size_t ready_index = 0;
    std::atomic<bool> open_fails{false};
    std::atomic<bool> lock_fails{false};
    std::atomic<bool> submit_fails{false};
    uint32_t wanted = 4096;               // buffer bytes wanted
    std::atomic<int> unlocked_calls{0};   // calls made without the caller holding a critical section
    void *memory = nullptr;               // what set_buffer received
    std::vector<uint8_t> output;          // the blocks submitted
    uint8_t block[BLOCK_BYTES];
    // Called (under the mutex) at the start of every call: a test's probe of the moment.
    std::function<void(const std::string &call)> on_call;

    static RecordingDriver *current;
    RecordingDriver() { current = this; }
    ~RecordingDriver() { current = nullptr; }
    static LumoAudioDriverOpen open_function();

    std::vector<std::string> log() {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    size_t count(const std::string &call) {
        std::lock_guard<std::mutex> guard(mutex);
        size_t n = 0;
        for (const std::string &c : calls) n += c == call;
        return n;
    }
    void note(const std::string &call);
    void set_ready(std::vector<int32_t> script) {
        std::lock_guard<std::mutex> guard(mutex);
        ready_script = std::move(script);
        ready_index = 0;
    }
};

}  // namespace sound

#endif
