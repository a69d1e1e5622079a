// Fuzz harness of the sound decoders and the mixer over a movie's sound data. The first bytes choose the
// format (raw PCM or SWF ADPCM), the rate, the layout, the play range, the loops, the volume and the pan;
// the rest is the sound's data, in a block of exactly its size. The voice is mixed block after block until
// it finishes or 64 blocks went by: it must never read outside its data, and it must leave every pass
// playing or finished.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lumo_player.h"
#include "lumo_sound.h"
#include "report_capture.h"

namespace {

#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

Lumo *fuzz_player() {
    static Lumo *player = [] {
        LumoInit(nullptr);
        Lumo *p = make_test_player();
        p->output_buses = 1;
        return p;
    }();
    return player;
}

uint32_t read_u16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    enum { HEADER = 12 };
    if (size < HEADER) return 0;
    static const int32_t rates[4] = {5500, 11025, 22050, 44100};
    Lumo *player = fuzz_player();
    uint8_t shape = data[0];
    int32_t adpcm = shape & 1;
    int32_t channels = (shape & 2) ? 2 : 1;
    int32_t bits = (shape & 4) ? 16 : 8;
    int32_t rate = rates[(shape >> 3) & 3];
    LumoSoundInfo info;
    memset(&info, 0, sizeof info);
    info.in_point = read_u16(data + 1) * 4;
    info.out_point = data[3] & 1 ? read_u16(data + 4) * 4 : (uint32_t)LUMO_SOUND_NO_OUT_POINT;
    info.loop_count = data[6] & 3;
    info.start_time = data[6] & 4 ? (float)data[7] : 0.0f;
    float volume = (float)data[8] / 64.0f;
    float pan[4] = {(float)(int8_t)data[9] / 64.0f, (float)(int8_t)data[10] / 64.0f, (float)(int8_t)data[11] / 64.0f,
                    1.0f};
    size_t length = size - HEADER;
    std::unique_ptr<uint8_t[]> sound(new uint8_t[length > 0 ? length : 1]);
    if (length > 0) memcpy(sound.get(), data + HEADER, length);
    int32_t voice;
    if (adpcm) {
        uint32_t frames = read_u16(data + 4) * 16;
        voice = lumo_play_adpcm(player, sound.get(), (uint32_t)length, rate, channels, volume, pan, &info, frames);
    } else {
        uint32_t frames = (uint32_t)(length / (size_t)(channels * bits / 8));
        voice = lumo_play_wav(player, sound.get(), rate, frames, channels, bits, volume, pan, &info, frames);
    }
    if (voice < 0) return 0;
    int16_t out[LUMO_MIX_FRAMES * 2];
    for (int block = 0; block < 64; block++) {
        lumo_mix_sound(LUMO_MIX_FRAMES);
        lumo_mix_clamp_to_s16(out, lumo_mix_bus, sizeof lumo_mix_bus);
        uint32_t state = lumo_atomic_load32(&lumo_voice_states[voice]);
        FUZZ_CHECK(state == LUMO_VOICE_PLAYING || state == LUMO_VOICE_FINISHED);
        if (state == LUMO_VOICE_FINISHED) break;
        if (block == 20) lumo_change_sample(voice, 1.0f, nullptr);
    }
    lumo_stop_voice(voice);
    FUZZ_CHECK(lumo_atomic_load32(&lumo_voice_states[voice]) == LUMO_VOICE_FREE);
    return 0;
}
