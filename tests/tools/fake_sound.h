// A stand-in for the sound mixer's voice operations: installs itself as the sound hook table for its
// lifetime, records every call with copies of what it receives (play parameters, envelope, volume and pan
// matrix), hands out voices 0..15, and finishes voices or refuses starts when the test asks.
#ifndef LUMO_TEST_FAKE_SOUND_H
#define LUMO_TEST_FAKE_SOUND_H

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "lumo_sound.h"
#include "swf_timeline.h"

struct FakeSoundCall {
    std::string op;  // "wav", "adpcm", "mp3", "request_stop", "stop", "reap", "playing", "change"
    int32_t voice = -1;  // the voice started (-1 when refused) or the voice operated on
    Lumo *player = nullptr;
    const void *data = nullptr;
    uint32_t data_length = 0;  // adpcm and mp3
    int32_t sample_rate = 0;
    uint32_t sample_count = 0;  // wav
    int32_t channels = 0;
    int32_t bits = 0;
    float volume = 0.0f;
    std::array<float, 4> pan{};
    bool has_info = false;
    LumoSoundInfo info{};                         // envelope pointer cleared; the points are below
    std::vector<LumoSoundEnvelopePoint> envelope;
    uint32_t length_frames = 0;
    int32_t playing = 0;  // "playing"
};

struct FakeSound {
    std::vector<FakeSoundCall> calls;
    std::set<int32_t> busy;      // voices started and not yet stopped or reaped
    std::set<int32_t> finished;  // busy voices that the next reap frees
    bool refuse_starts = false;  // every start answers -1

    FakeSound();
    ~FakeSound();
    FakeSound(const FakeSound &) = delete;
    FakeSound &operator=(const FakeSound &) = delete;

    void finish(int32_t voice) { finished.insert(voice); }
    // The calls of one operation, in order.
    std::vector<FakeSoundCall> of(const std::string &op) const;
    size_t count(const std::string &op) const { return of(op).size(); }
    // The operations in order, as "op:voice" words joined by spaces ("wav:0 stop:0").
    std::string trace() const;
    void clear() { calls.clear(); }

    int32_t start(FakeSoundCall call, const float *pan, const LumoSoundInfo *info);

private:
    LumoSoundHooks hooks_;
    const LumoSoundHooks *saved_;
};

#endif
