// Timeline sounds reaching the real mixer: a start-sound command is heard with its in point, out point and
// loops counted in 44.1 kHz samples at the sound's own rate, pausing and resuming the player pauses and
// resumes its voices, a finished sound frees its channel at the next tick, two players share the voice
// table, and destroying a player stops its voices. The profiler zones of starts, block passes and decodes
// open and close in pairs.
#include <cmath>

#include "fake_profiler.h"
#include "sound_support.h"
#include "timeline_support.h"

using namespace swfw;
using namespace timeline;

namespace {

// A 16-bit mono PCM sound (format 3, or 0, both little-endian) of the given samples.
Tag pcm_sound(uint16_t id, const std::vector<int16_t> &samples, uint8_t rate_code = 3, uint8_t format = 3) {
    DefineSound s;
    s.id = id;
    s.format = format;
    s.rate = rate_code;
    s.is_16bit = true;
    s.sample_count = (uint32_t)samples.size();
    s.data = sound::pcm16_bytes(samples);
    return s.tag();
}

std::vector<int16_t> ramp(int count, int start = 100) {
    std::vector<int16_t> out;
    for (int i = 0; i < count; i++) out.push_back((int16_t)(start + i));
    return out;
}

struct TimelineSoundMixTest : TimelineFixture {
    void TearDown() override {
        TimelineFixture::TearDown();
        lumo_sound.next_voice = 0;
    }
    static std::vector<int16_t> left(int frames) {
        return sound::SoundFixture::channel(sound::SoundFixture::mix_output(frames), 0);
    }
    int32_t voice(int channel = 0) { return player->channel_voice[channel]; }
};

TEST_F(TimelineSoundMixTest, AStartSoundCommandIsHeardWithItsPlayRange) {
    SoundInfo info;
    info.in_point = 4;
    info.out_point = 8;
    info.loops = 2;
    Movie m;
    m.add(pcm_sound(1, ramp(20))).add(start_sound(1, info)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    ASSERT_GE(voice(), 0);
    EXPECT_EQ(left(10), (std::vector<int16_t>{104, 105, 106, 107, 104, 105, 106, 107, 0, 0}));
    // The finished voice frees the channel at the next tick.
    EXPECT_GE(voice(), 0);
    tick();
    EXPECT_EQ(voice(), -1);
    EXPECT_EQ(sound::voice_state(0), (uint32_t)LUMO_VOICE_FREE);
}

TEST_F(TimelineSoundMixTest, SixteenBitSamplesOfFormatZeroAreLittleEndianAsThoseOfFormatThree) {
    // A quiet tone: read in the other byte order it would be noise near full scale.
    std::vector<int16_t> tone;
    for (int i = 0; i < 100; i++) tone.push_back((int16_t)std::lround(3277.0 * std::sin(i * 0.0627)));
    for (uint8_t format : {0, 3}) {
        Movie m;
        m.add(pcm_sound(1, tone, 3, format)).add(start_sound(1)).add(show_frame()).add(show_frame());
        ASSERT_TRUE(start(m));
        EXPECT_EQ(left(100), tone) << "format " << (int)format;
        destroy(player);
    }
}

TEST_F(TimelineSoundMixTest, PlayRangesCountSamplesAtFortyFourKilohertz) {
    SoundInfo info;
    info.in_point = 2000;  // 11,025 Hz: source frame 500
    Movie m;
    m.add(pcm_sound(1, ramp(1000, 0), 1)).add(start_sound(1, info)).add(show_frame());
    ASSERT_TRUE(start(m));
    std::vector<int16_t> out = left(8);
    EXPECT_EQ(out[0], 500);
    EXPECT_EQ(out[4], 501);
}

TEST_F(TimelineSoundMixTest, PausingThePlayerPausesItsVoicesAndPlayResumesThem) {
    Movie m;
    m.add(pcm_sound(1, ramp(2000))).add(start_sound(1)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    EXPECT_EQ(left(2), (std::vector<int16_t>{100, 101}));
    LumoPlayerPause(player, 1);
    EXPECT_EQ(left(2), (std::vector<int16_t>{0, 0}));
    LumoPlayerPlay(player);
    EXPECT_EQ(left(2), (std::vector<int16_t>{102, 103}));
    // Mode 2 stops them.
    LumoPlayerPause(player, 2);
    EXPECT_EQ(voice(), -1);
    EXPECT_EQ(left(2), (std::vector<int16_t>{0, 0}));
}

TEST_F(TimelineSoundMixTest, PlayersShareTheVoicesAndDestroyingOneStopsItsOwn) {
    Movie m;
    m.add(pcm_sound(1, ramp(2000, 1000))).add(start_sound(1)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    Lumo *first = player;
    Movie other;
    other.add(pcm_sound(1, ramp(2000, 10))).add(start_sound(1)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(other));
    int32_t first_voice = first->channel_voice[0], second_voice = player->channel_voice[0];
    EXPECT_NE(first_voice, second_voice);
    EXPECT_EQ(left(1), (std::vector<int16_t>{1000 + 10}));
    destroy(first);
    EXPECT_EQ(sound::voice_state(first_voice), (uint32_t)LUMO_VOICE_FREE);
    EXPECT_EQ(left(1), (std::vector<int16_t>{11}));
}

TEST_F(TimelineSoundMixTest, ProfilerZonesOfStartsPassesAndDecodesArePaired) {
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    std::vector<uint8_t> adpcm = {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 3-bit codes
    Movie m;
    m.add(pcm_sound(1, ramp(500))).add(start_sound(1)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    LumoSoundInfo info = sound::play_info(0, 0, 0);
    int32_t v = lumo_play_adpcm(player, adpcm.data(), (uint32_t)adpcm.size(), 22050, 1, 1.0f, nullptr, &info, 100);
    ASSERT_GE(v, 0);
    left(1000);
    lumo_stop_voice(v);
    LumoUseProflux(nullptr, 0);
    std::vector<std::string> opened;
    for (const FakeProfilerCall &call : profiler.calls_of(20)) opened.push_back(call.name);
    EXPECT_EQ(profiler.count(20), profiler.count(21));
    for (const char *zone : {"(lumo/sound)lumo_play_sound", "(lumo/sound)lumo_play_wav", "(lumo/sound)lumo_play_adpcm",
                             "(lumo/sound)lumo_mix_sound", "(lumo/sound)lumo_adpcm_decode"})
        EXPECT_NE(std::find(opened.begin(), opened.end(), zone), opened.end()) << zone;
}

}  // namespace
