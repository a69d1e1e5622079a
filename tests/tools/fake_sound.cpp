/*
 * Fills a sound hook table with functions that log what they receive, and points lumo_sound_hooks
 * at it while a FakeSound lives. A play function takes the fields the three formats share, adds
 * its own and passes the record to start, which picks the voice and appends the record to calls.
 * The voice functions reach the object through the context pointer and, besides logging, keep the
 * sets that decide which voices are free. The destructor restores the table found at construction,
 * so nested objects must end in reverse order.
 */
#include "fake_sound.h"

namespace {

FakeSound *self(void *context) { return static_cast<FakeSound *>(context); }

// The fields every start records.
FakeSoundCall start_call(const char *op, Lumo *player, const void *data, float volume, uint32_t length_frames) {
    FakeSoundCall call;
    call.op = op;
    call.player = player;
    call.data = data;
    call.volume = volume;
    call.length_frames = length_frames;
    return call;
}

// The pan matrix into the call (left as zeros when null).
void copy_pan(FakeSoundCall &call, const float *pan) {
    if (pan != nullptr)
        for (int i = 0; i < 4; i++) call.pan[i] = pan[i];
}

FakeSoundCall voice_call(const char *op, int32_t voice) {
    FakeSoundCall call;
    call.op = op;
    call.voice = voice;
    return call;
}

int32_t play_wav(void *context, Lumo *player, const void *samples, int32_t sample_rate, uint32_t sample_count,
                 int32_t channels, int32_t bits, float volume, const float *pan, const LumoSoundInfo *info,
                 uint32_t length_frames) {
    FakeSoundCall call = start_call("wav", player, samples, volume, length_frames);
    call.sample_rate = sample_rate;
    call.sample_count = sample_count;
    call.channels = channels;
    call.bits = bits;
    return self(context)->start(call, pan, info);
}

int32_t play_adpcm(void *context, Lumo *player, const void *data, uint32_t data_length, int32_t sample_rate,
                   int32_t channels, float volume, const float *pan, const LumoSoundInfo *info,
                   uint32_t length_frames) {
    FakeSoundCall call = start_call("adpcm", player, data, volume, length_frames);
    call.data_length = data_length;
    call.sample_rate = sample_rate;
    call.channels = channels;
    return self(context)->start(call, pan, info);
}

int32_t play_mp3(void *context, Lumo *player, const void *data, uint32_t data_length, float volume, const float *pan,
                 const LumoSoundInfo *info, uint32_t length_frames) {
    FakeSoundCall call = start_call("mp3", player, data, volume, length_frames);
    call.data_length = data_length;
    return self(context)->start(call, pan, info);
}

void record(void *context, const char *op, int32_t voice) { self(context)->calls.push_back(voice_call(op, voice)); }

void request_stop_voice(void *context, int32_t voice) { record(context, "request_stop", voice); }

// Frees the voice at once, finished or not. The finished mark goes too, or a later start that gets
// the same number would be reaped straight away.
void stop_voice(void *context, int32_t voice) {
    record(context, "stop", voice);
    self(context)->busy.erase(voice);
    self(context)->finished.erase(voice);
}

// The call is logged even when nothing is reaped. Only a voice marked through finish is released:
// after finish(2) the first reap of 2 answers 1 and frees it, the next answers 0.
int32_t reap_voice(void *context, int32_t voice) {
    record(context, "reap", voice);
    FakeSound *fake = self(context);
    if (!fake->finished.count(voice)) return 0;
    fake->finished.erase(voice);
    fake->busy.erase(voice);
    return 1;
}

void set_voice_playing(void *context, int32_t voice, int32_t playing) {
    FakeSoundCall call = voice_call("playing", voice);
    call.playing = playing;
    self(context)->calls.push_back(call);
}

void change_sample(void *context, int32_t voice, float volume, const float *pan) {
    FakeSoundCall call = voice_call("change", voice);
    call.volume = volume;
    copy_pan(call, pan);
    self(context)->calls.push_back(call);
}

}  // namespace

FakeSound::FakeSound() {
    // The table keeps this object's address, so the object must not move while it is installed.
    hooks_.context = this;
    hooks_.play_wav = play_wav;
    hooks_.play_adpcm = play_adpcm;
    hooks_.play_mp3 = play_mp3;
    hooks_.request_stop_voice = request_stop_voice;
    hooks_.stop_voice = stop_voice;
    hooks_.reap_voice = reap_voice;
    hooks_.set_voice_playing = set_voice_playing;
    hooks_.change_sample = change_sample;
    saved_ = lumo_sound_hooks;
    lumo_sound_hooks = &hooks_;
}

FakeSound::~FakeSound() { lumo_sound_hooks = saved_; }

int32_t FakeSound::start(FakeSoundCall call, const float *pan, const LumoSoundInfo *info) {
    copy_pan(call, pan);
    if (info != nullptr) {
        call.has_info = true;
        call.info = *info;
        // The copied pointer would still lead to the caller's points, which need not outlive the
        // call; the points themselves are copied below.
        call.info.envelope = nullptr;
        if (info->envelope != nullptr) call.envelope.assign(info->envelope, info->envelope + info->envelope_count);
    }
    // Stays -1 when starts are refused or the 16 voices are busy. Otherwise the lowest free number
    // is taken: with 0 and 2 busy, the next start gets 1.
    call.voice = -1;
    if (!refuse_starts) {
        for (int32_t voice = 0; voice < 16; voice++) {
            if (!busy.count(voice)) {
                call.voice = voice;
                busy.insert(voice);
                break;
            }
        }
    }
    // Refused starts are logged as well, with voice -1.
    calls.push_back(call);
    return call.voice;
}

std::vector<FakeSoundCall> FakeSound::of(const std::string &op) const {
    std::vector<FakeSoundCall> out;
    for (const FakeSoundCall &call : calls)
        if (call.op == op) out.push_back(call);
    return out;
}

std::string FakeSound::trace() const {
    std::string out;
    for (const FakeSoundCall &call : calls) {
        if (!out.empty()) out += ' ';
        out += call.op + ":" + std::to_string(call.voice);
    }
    return out;
}
