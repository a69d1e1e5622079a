#include "fake_sound.h"

namespace {

FakeSound *self(void *context) { return static_cast<FakeSound *>(context); }

int32_t play_wav(void *context, Lumo *player, const void *samples, int32_t sample_rate, uint32_t sample_count,
                 int32_t channels, int32_t bits, float volume, const float *pan, const LumoSoundInfo *info,
                 uint32_t length_frames) {
    FakeSoundCall call;
    call.op = "wav";
    call.player = player;
    call.data = samples;
    call.sample_rate = sample_rate;
    call.sample_count = sample_count;
    call.channels = channels;
    call.bits = bits;
    call.volume = volume;
    call.length_frames = length_frames;
    return self(context)->start(call, pan, info);
}

int32_t play_adpcm(void *context, Lumo *player, const void *data, uint32_t data_length, int32_t sample_rate,
                   int32_t channels, float volume, const float *pan, const LumoSoundInfo *info,
                   uint32_t length_frames) {
    FakeSoundCall call;
    call.op = "adpcm";
    call.player = player;
    call.data = data;
    call.data_length = data_length;
    call.sample_rate = sample_rate;
    call.channels = channels;
    call.volume = volume;
    call.length_frames = length_frames;
    return self(context)->start(call, pan, info);
}

int32_t play_mp3(void *context, Lumo *player, const void *data, uint32_t data_length, float volume, const float *pan,
                 const LumoSoundInfo *info, uint32_t length_frames) {
    FakeSoundCall call;
    call.op = "mp3";
    call.player = player;
    call.data = data;
    call.data_length = data_length;
    call.volume = volume;
    call.length_frames = length_frames;
    return self(context)->start(call, pan, info);
}

void record(void *context, const char *op, int32_t voice) {
    FakeSoundCall call;
    call.op = op;
    call.voice = voice;
    self(context)->calls.push_back(call);
}

void request_stop_voice(void *context, int32_t voice) { record(context, "request_stop", voice); }

void stop_voice(void *context, int32_t voice) {
    record(context, "stop", voice);
    self(context)->busy.erase(voice);
    self(context)->finished.erase(voice);
}

int32_t reap_voice(void *context, int32_t voice) {
    record(context, "reap", voice);
    FakeSound *fake = self(context);
    if (!fake->finished.count(voice)) return 0;
    fake->finished.erase(voice);
    fake->busy.erase(voice);
    return 1;
}

void set_voice_playing(void *context, int32_t voice, int32_t playing) {
    FakeSoundCall call;
    call.op = "playing";
    call.voice = voice;
    call.playing = playing;
    self(context)->calls.push_back(call);
}

void change_sample(void *context, int32_t voice, float volume, const float *pan) {
    FakeSoundCall call;
    call.op = "change";
    call.voice = voice;
    call.volume = volume;
    if (pan != nullptr)
        for (int i = 0; i < 4; i++) call.pan[i] = pan[i];
    self(context)->calls.push_back(call);
}

}  // namespace

FakeSound::FakeSound() {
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
    if (pan != nullptr)
        for (int i = 0; i < 4; i++) call.pan[i] = pan[i];
    if (info != nullptr) {
        call.has_info = true;
        call.info = *info;
        call.info.envelope = nullptr;
        if (info->envelope != nullptr) call.envelope.assign(info->envelope, info->envelope + info->envelope_count);
    }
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
