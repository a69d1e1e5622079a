/*
 * Opening a driver through the function from open_function clears the caller's record and fills
 * its slots with the functions below. The slots reach the test's object through the static current
 * pointer, so a RecordingDriver must be alive for as long as they can be called. Apart from query,
 * each slot first logs itself through note, then acts on the object's script, flags and block.
 */
#include "recording_driver.h"

#include <cstring>

#include "fake_kernel.h"

namespace sound {

RecordingDriver *RecordingDriver::current = nullptr;

namespace {

RecordingDriver &rec() { return *RecordingDriver::current; }

void set_buffer(LumoAudioDriver *driver, void *memory) {
    rec().note("set_buffer");
    // Taken only after note returns: note locks the same non-recursive mutex.
    std::lock_guard<std::mutex> guard(rec().mutex);
    rec().memory = memory;
    driver->buffer = memory;
}

int32_t ready_bytes(LumoAudioDriver *) {
    rec().note("ready");
    std::lock_guard<std::mutex> guard(rec().mutex);
    RecordingDriver &r = rec();
    // The index stops at the script's size, so {0, 1408} answers 0, 1408, 1408 and so on. The
    // script must hold at least one value.
    int32_t value = r.ready_script[r.ready_index < r.ready_script.size() ? r.ready_index : r.ready_script.size() - 1];
    if (r.ready_index < r.ready_script.size()) r.ready_index++;
    return value;
}

int32_t set_paused(LumoAudioDriver *, int32_t paused) {
    rec().note(paused ? "paused 1" : "paused 0");
    return 1;
}

int32_t reopen(LumoAudioDriver *, int32_t) {
    rec().note("reopen");
    return 1;
}

int32_t close_driver(LumoAudioDriver *) {
    rec().note("close");
    return 1;
}

int32_t lock(LumoAudioDriver *driver, void **out, uint32_t bytes) {
    rec().note("lock " + std::to_string(bytes));
    // Read after note, so an on_call probe can still make this very call fail.
    if (rec().lock_fails || bytes > RecordingDriver::BLOCK_BYTES) {
        driver->error_text = "lock failed";
        return 0;
    }
    *out = rec().block;
    return 1;
}

int32_t submit(LumoAudioDriver *driver) {
    rec().note("submit");
    if (rec().submit_fails) {
        driver->error_text = "submit failed";
        return 0;
    }
    std::lock_guard<std::mutex> guard(rec().mutex);
    // The whole block is appended, even when lock asked for fewer bytes.
    rec().output.insert(rec().output.end(), rec().block, rec().block + RecordingDriver::BLOCK_BYTES);
    return 1;
}

uint64_t query(LumoAudioDriver *, int32_t code, void *) { return code == 5000 ? 99 : 0; }

int32_t open(LumoAudioDriver *driver, uint32_t buffer_ms, int32_t rate, int32_t channels, int32_t block_bytes,
             const void *device) {
    // Cleared before the failure exit, so a failed open leaves every slot null.
    std::memset(driver, 0, sizeof *driver);
    rec().note("open " + std::to_string(buffer_ms) + " " + std::to_string(rate) + " " + std::to_string(channels) +
               " " + std::to_string(block_bytes) + (device == nullptr ? "" : " device"));
    if (rec().open_fails) return 0;
    driver->set_buffer = set_buffer;
    driver->ready_bytes = ready_bytes;
    driver->set_paused = set_paused;
    driver->reopen = reopen;
    driver->close = close_driver;
    driver->lock = lock;
    driver->submit = submit;
    driver->query = query;
    driver->buffer_bytes_wanted = rec().wanted;
    return 1;
}

}  // namespace

LumoAudioDriverOpen RecordingDriver::open_function() { return open; }

void RecordingDriver::note(const std::string &call) {
    if (FakeKernel::locks_held() == 0) unlocked_calls++;
    std::lock_guard<std::mutex> guard(mutex);
    // The probe runs before the call is in the log, and would deadlock if it used log, count or
    // set_ready.
    if (on_call) on_call(call);
    calls.push_back(call);
}

}  // namespace sound
