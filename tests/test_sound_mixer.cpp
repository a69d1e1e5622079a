// The resampling mixer: what each source width, layout and rate turns into at 44,100 Hz stereo, the
// stepping and interpolation weights, the fixed-point gains with volume and pan (folding, the matrix, the
// way back to unity, bad levels), the final clamp, loops and play ranges, and the interpolation partner
// of a sound's last frame.
#include <cmath>

#include "sound_support.h"

using namespace sound;

namespace {

// Adds nothing to SoundFixture; the derived type gives these tests their own suite name, and gtest
// builds a fresh fixture for each test.
struct MixerTest : SoundFixture {};

// Interleaved frames with the right side the negative of the left, so swapped or merged channels
// show up. With start 0 and step 1 the left value is the source frame number, which lets a test
// read the play position straight from the output.
std::vector<int16_t> stereo_ramp(int frames, int start = 0, int step = 1) {
    std::vector<int16_t> out;
    for (int i = 0; i < frames; i++) out.insert(out.end(), {(int16_t)(start + i * step), (int16_t)(-start - i * step)});
    return out;
}

// ---- sources at unity ----

TEST_F(MixerTest, SixteenBitStereoAtTheOutputRateIsReproducedExactlyButForTheLowestValue) {
    std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 12345, -12345, 100, 32767, -32767};
    int32_t voice = play_pcm16(samples, 44100, 2);
    // The handle indexes lumo_voices below, so a negative result has to end the test here.
    ASSERT_GE(voice, 0);
    // Compared as a whole, not bit by bit: this also proves that interpolation, gain and matrix
    // are off at the output rate with unity volume.
    EXPECT_EQ(lumo_voices[voice].resampler.flags, (uint32_t)(LUMO_MIX_16BIT | LUMO_MIX_STEREO_OUT | LUMO_MIX_STEREO_SOURCE));
    std::vector<int16_t> out = mix_output(5);
    std::vector<int16_t> expected = samples;
    // The clamp is symmetric and its lower limit is -32767, so -32768, the left sample of the
    // third frame, comes out one higher.
    expected[4] = -32767;
    EXPECT_EQ(out, expected);
}

TEST_F(MixerTest, SourceFormatsAtUnity) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int32_t channels, bits;
        std::vector<int16_t> expected;  // the first output frames, left then right
    };
    // 8-bit samples are unsigned around 128 and widen as (value - 128) x 256: 255 gives 127 x 256
    // = 32512, while 0 gives -32768, which the clamp raises to -32767.
    const Case cases[] = {
        {"8-bit 200 is 72 x 256", {200, 128, 0}, 1, 8, {18432, 18432, 0, 0, -32767, -32767}},
        {"8-bit stereo", {255, 1}, 2, 8, {32512, -32512}},
        {"16-bit mono feeds both sides", pcm16_bytes({-300, 7}), 1, 16, {-300, -300, 7, 7}},
    };
    for (const Case &c : cases) {
        int32_t voice = play_pcm(c.bytes, 44100, c.channels, c.bits);
        ASSERT_GE(voice, 0) << c.what;
        // The expected list is interleaved stereo even for mono sources, so half its size is the
        // number of output frames.
        std::vector<int16_t> out = mix_output((int32_t)c.expected.size() / 2);
        EXPECT_EQ(out, c.expected) << c.what;
        // Without this the voice would still be playing and could add to the next case's output.
        lumo_stop_voice(voice);
    }
}

TEST_F(MixerTest, LowerRatesStepOrInterpolate) {
    std::vector<int16_t> source = stereo_ramp(8, 0, 256);
    // 22,050 Hz: every source frame twice.
    int32_t voice = play_pcm16(source, 22050, 2);
    EXPECT_FALSE(lumo_voices[voice].resampler.flags & LUMO_MIX_INTERPOLATE);
    std::vector<int16_t> left = channel(mix_output(8), 0);
    EXPECT_EQ(left, (std::vector<int16_t>{0, 0, 256, 256, 512, 512, 768, 768}));
    lumo_stop_voice(voice);
    // 11,025 Hz interpolates with the weights 0, 64, 128, 192, starting at 0.
    voice = play_pcm16(source, 11025, 2);
    EXPECT_TRUE(lumo_voices[voice].resampler.flags & LUMO_MIX_INTERPOLATE);
    std::vector<int16_t> out = mix_output(8);
    // Neighbouring source frames are 256 apart, so a weight of w/256 adds exactly w and the
    // weights can be read directly from the output.
    EXPECT_EQ(channel(out, 0), (std::vector<int16_t>{0, 64, 128, 192, 256, 320, 384, 448}));
    EXPECT_EQ(channel(out, 1), (std::vector<int16_t>{0, -64, -128, -192, -256, -320, -384, -448}));
    lumo_stop_voice(voice);
    // 5,500 Hz and 8-bit interpolate too.
    voice = play_pcm({128, 160, 192}, 5500, 1, 8);
    EXPECT_TRUE(lumo_voices[voice].resampler.flags & LUMO_MIX_INTERPOLATE);
    out = channel(mix_output(9), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_GT(out[4], 0);
    EXPECT_LT(out[4], 32 * 256);
    // The second source frame is 32 x 256 = 8192. Output frame 8 lies at 8 / 8.018 = 0.998 of the
    // way there, about 8173. One weight step of 1/256 is worth 32 here, so the tolerance covers
    // two steps of rounding.
    EXPECT_NEAR(out[8], 32 * 256, 64);  // 8.018 output frames per source frame: the second frame near frame 8
}

TEST_F(MixerTest, ResamplerStepsForEachRate) {
    struct Case {
        uint32_t rate, channels, bits;
        // step and step_carry are byte distances in the source, the second one frame longer for
        // when the fraction overflows. fraction_step counts 2^31 as one whole source frame.
        uint32_t step, step_carry, fraction_step;
        uint8_t shift;
    };
    // At 44,100 Hz the ratio of 1 is held as step 0 plus a full fraction of 2^31, so the advance
    // comes from the carry. Above that rate the whole frames move into step: 96,000 Hz is two
    // frames plus 7,800 / 44,100, and with 2-byte mono frames that is step 4 and carry 6. The
    // shift is log2 of the frame size in bytes.
    const Case cases[] = {
        {44100, 2, 16, 0, 4, 0x80000000u, 2},
        {22050, 1, 16, 0, 2, 0x40000000u, 1},
        {11025, 2, 8, 0, 2, 0x20000000u, 1},
        {48000, 2, 16, 4, 8, (uint32_t)((3900ull << 31) / 44100), 2},  // one frame plus 3,900 / 44,100
        {96000, 1, 16, 4, 6, (uint32_t)((7800ull << 31) / 44100), 1},
    };
    for (const Case &c : cases) {
        LumoResampler r;
        memset(&r, 0, sizeof r);
        lumo_mix_setup_resampler(&r, 44100, c.rate, 2, c.channels, c.bits);
        EXPECT_EQ(r.step, c.step) << c.rate;
        EXPECT_EQ(r.step_carry, c.step_carry) << c.rate;
        EXPECT_EQ(r.fraction_step, c.fraction_step) << c.rate;
        EXPECT_EQ(r.frame_shift, c.shift) << c.rate;
        // An interpolating voice starts at weight 0, exactly on its first frame. A stepping voice
        // starts with one step already in the fraction, its lowest bit cleared.
        EXPECT_EQ(r.fraction, (r.flags & LUMO_MIX_INTERPOLATE) ? 0u : c.fraction_step & ~1u) << c.rate;
    }
    // 48 kHz through the loop: about 1.088 source frames per output frame.
    int32_t voice = play_pcm16(stereo_ramp(600), 48000, 2);
    std::vector<int16_t> left = channel(mix_output(352), 0);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 1);
    // The ramp value is the source frame number: 351 x 48000 / 44100 = 382.04, so frame 382 after
    // a whole block of steps. A rounding error that built up over the block would show here.
    EXPECT_EQ(left[351], (int16_t)(351 * 48000 / 44100));
    (void)voice;
}

// ---- gains ----

TEST_F(MixerTest, GainsFromVolumeAndPan) {
    struct Case {
        const char *what;
        uint32_t rate, channels;
        float volume;
        std::array<float, 4> pan;
        // Flags that must be on and flags that must be off; a flag in neither mask is not checked
        // for that case.
        uint32_t bits_set, bits_clear;
        std::array<int32_t, 2> gains;  // left and right (left from left, right from right)
    };
    // Stepping gains count 2048 as 1.0, while interpolating gains count 8 as 1.0, since the
    // weights already bring a factor of 256 (8 x 256 = 2048). Pan is ordered left from left, left
    // from right, right from left, right from right, so the mono fold adds pairs: 0.5 + 0.5 and
    // 0.0 + 1.0.
    const Case cases[] = {
        {"half volume, 16-bit stepping", 44100, 2, 0.5f, k_identity, LUMO_MIX_GAIN, LUMO_MIX_MATRIX, {1024, 1024}},
        {"half volume, 16-bit interpolating", 11025, 2, 0.5f, k_identity, LUMO_MIX_GAIN, LUMO_MIX_MATRIX, {4, 4}},
        {"unity within 2^-15", 44100, 2, 1.00002f, k_identity, 0, LUMO_MIX_GAIN | LUMO_MIX_MATRIX, {0, 0}},
        {"a negative cross term is none", 44100, 2, 1.0f, {1.0f, -0.5f, 0.0f, 0.5f}, LUMO_MIX_GAIN, LUMO_MIX_MATRIX,
         {2048, 1024}},
        {"mono with a cross term folds to 1.0 and 1.0", 44100, 1, 1.0f, {0.5f, 0.5f, 0.0f, 1.0f}, LUMO_MIX_GAIN,
         LUMO_MIX_MATRIX, {2048, 2048}},
        {"stereo with a cross term uses the matrix", 44100, 2, 1.0f, {0.5f, 0.5f, 0.25f, 1.0f}, LUMO_MIX_MATRIX,
         LUMO_MIX_GAIN, {1024, 2048}},
        {"NaN volume is silence", 44100, 2, NAN, k_identity, LUMO_MIX_GAIN, 0, {0, 0}},
        {"a huge volume is held at 8", 44100, 2, 1e30f, k_identity, LUMO_MIX_GAIN, 0, {8 * 2048, 8 * 2048}},
    };
    for (const Case &c : cases) {
        int32_t voice = play_pcm16(std::vector<int16_t>(64, 100), (int32_t)c.rate, (int32_t)c.channels, c.volume, c.pan);
        ASSERT_GE(voice, 0) << c.what;
        // Nothing is mixed in this test; flags and gains are read as starting the voice left them.
        const LumoResampler &r = lumo_voices[voice].resampler;
        EXPECT_EQ(r.flags & c.bits_set, c.bits_set) << c.what;
        EXPECT_EQ(r.flags & c.bits_clear, 0u) << c.what;
        // The unity case expects neither gain nor matrix, so its gain values are not checked.
        if (c.bits_set != 0) {
            EXPECT_EQ(r.gains[0], c.gains[0]) << c.what;
            EXPECT_EQ(r.gains[1], c.gains[1]) << c.what;
        }
        lumo_stop_voice(voice);
    }
}

TEST_F(MixerTest, PanMatrixMixesBothInputsIntoEachSide) {
    std::vector<int16_t> samples;
    // Unequal inputs and an asymmetric matrix tell the cross terms apart: with the two swapped,
    // the left side would be 4000 + 1500 instead of 4500.
    for (int i = 0; i < 16; i++) samples.insert(samples.end(), {8000, 2000});
    const std::array<float, 4> pan = {0.5f, 0.25f, 0.75f, 1.0f};  // L = .5 L + .25 R, R = .75 L + 1 R
    play_pcm16(samples, 44100, 2, 1.0f, pan);
    std::vector<int16_t> out = mix_output(2);
    EXPECT_EQ(out[0], 4000 + 500);
    EXPECT_EQ(out[1], 6000 + 2000);
}

TEST_F(MixerTest, GoingBackFromACrossMixToIdentityLeavesTheMatrix) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 64; i++) samples.insert(samples.end(), {8000, 2000});
    int32_t voice = play_pcm16(samples, 44100, 2, 1.0f, {0.5f, 0.5f, 0.5f, 0.5f});
    std::vector<int16_t> out = mix_output(1);
    EXPECT_EQ(out[0], 5000);
    // A null pan stands for identity. With volume 1.0 the voice must drop both the matrix and the
    // gain flag, so the next frame is the plain source again.
    lumo_change_sample(voice, 1.0f, nullptr);
    out = mix_output(1);
    EXPECT_EQ(out[0], 8000);
    EXPECT_EQ(out[1], 2000);
    EXPECT_EQ(lumo_voices[voice].resampler.flags & (LUMO_MIX_GAIN | LUMO_MIX_MATRIX), 0u);
}

// ---- the clamp ----

TEST_F(MixerTest, ClampEdges) {
    // Mix words carry 11 fraction bits: 67106816 is 32767 x 2048. Dropping those bits rounds down,
    // not towards zero, so 67106815 gives 32766 and -1 gives -1. The length argument is in bytes,
    // and the return value is the end of the written output.
    const int32_t words[] = {67106816, 67106815, -67106815, -67106816, INT32_MAX, INT32_MIN, 2047, -1, -2048, 0};
    int16_t out[10];
    EXPECT_EQ(lumo_mix_clamp_to_s16(out, words, sizeof words), out + 10);
    EXPECT_EQ(std::vector<int16_t>(out, out + 10),
              (std::vector<int16_t>{32767, 32766, -32767, -32767, 32767, -32767, 0, -1, -1, 0}));
    // Two loud voices together.
    play_pcm16({30000, -30000, 30000, -30000}, 44100, 2);
    // The sum is 60000 either way, within range for the mix words, so the limit is applied to the
    // finished sum.
    play_pcm16({30000, -30000, 30000, -30000}, 44100, 2);
    EXPECT_EQ(mix_output(2), (std::vector<int16_t>{32767, -32767, 32767, -32767}));
}

TEST_F(MixerTest, EightLoudVoicesClipAtFullScaleInsteadOfWrapping) {
    // Eight voices at the largest volume: together 64 times the tone, far past what 32 bits hold.
    std::vector<int16_t> tone;
    for (int i = 0; i < 300; i++) tone.push_back((int16_t)std::lround(20000.0 * std::sin(i * 0.05)));
    // The two rates cover the stepping and the interpolating loop, which apply gain at different
    // scales.
    for (uint32_t rate : {44100u, 11025u}) {
        std::vector<int32_t> voices;
        for (int v = 0; v < 8; v++) voices.push_back(play_pcm16(tone, (int32_t)rate, 1, 8.0f));
        std::vector<int16_t> left = channel(mix_output(300), 0);
        for (size_t i = 0; i < left.size(); i++) {
            if (rate == 44100) {
                // At the tone's peak the mix word would be 20000 x 64 x 2048, about 2.6 billion,
                // beyond the 2.1 billion of int32_t; a wrapped sum would come out with the wrong
                // sign. Samples up to 511 stay exact (511 x 64 = 32704), and from 512 on the
                // output clips.
                int32_t sum = tone[i] * 64;
                ASSERT_EQ(left[i], sum > 32767 ? 32767 : sum < -32767 ? -32767 : sum) << "frame " << i;
            } else if (std::abs(tone[i / 4]) >= 2048) {
                // Interpolated between two samples of the same sign, both far past full scale.
                ASSERT_EQ(left[i], tone[i / 4] > 0 ? 32767 : -32767) << "11,025 Hz, frame " << i;
            }
        }
        for (int32_t v : voices) lumo_stop_voice(v);
    }
}

// ---- play ranges and loops ----

TEST_F(MixerTest, LoopsReplayTheRangeAndZeroLoopsPlaysUntilStopped) {
    std::vector<int16_t> samples = stereo_ramp(10, 1);
    // Two loops of frames 4..9 (in and out points in 44.1 kHz samples), then silence.
    int32_t voice = play_pcm16(samples, 44100, 2, 1.0f, k_identity, play_info(4, 0, 2));
    std::vector<int16_t> left = channel(mix_output(14), 0);
    EXPECT_EQ(left, (std::vector<int16_t>{5, 6, 7, 8, 9, 10, 5, 6, 7, 8, 9, 10, 0, 0}));
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    EXPECT_FLOAT_EQ(lumo_voice_position(voice), 12.0f / 44100.0f);  // across loops, without the in point
    lumo_reap_voice(voice);
    // An out point ends the range; loops 0 repeats it across blocks without end.
    voice = play_pcm16(samples, 44100, 2, 1.0f, k_identity, play_info(0, 3, 0));
    for (int block = 0; block < 4; block++) {
        left = channel(mix_output(352), 0);
        // 352 is not a multiple of 3, so later blocks begin elsewhere in the range; the first
        // value is known just for block 0.
        EXPECT_EQ(left[0], block == 0 ? 1 : left[0]);
        for (size_t i = 0; i + 3 < left.size(); i++) ASSERT_EQ(left[i + 3], left[i]);
        EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_PLAYING);
    }
    lumo_stop_voice(voice);
}

TEST_F(MixerTest, AnEmptyRangeFinishesInsteadOfRestartingWithoutEnd) {
    std::vector<int16_t> samples = stereo_ramp(10, 1);
    // In point equal to out point, in point past the 10 frames, and out point before in point. The
    // first two also ask for endless looping, where a restart on an empty range would never get
    // anywhere.
    const LumoSoundInfo infos[] = {play_info(8, 8, 0), play_info(20, 0, 0), play_info(5, 2, 3)};
    for (const LumoSoundInfo &info : infos) {
        int32_t voice = play_pcm16(samples, 44100, 2, 1.0f, k_identity, info);
        EXPECT_EQ(mix_output(4), std::vector<int16_t>(8, 0));
        EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
        lumo_reap_voice(voice);
    }
}

TEST_F(MixerTest, InAndOutPointsCountFortyFourKilohertzSamples) {
    // 22,050 Hz: a point of 2,000 samples is source frame 1,000.
    std::vector<int16_t> samples = stereo_ramp(3000);
    int32_t voice = play_pcm16(samples, 22050, 2, 1.0f, k_identity, play_info(2000, 2010));
    std::vector<int16_t> left = channel(mix_output(12), 0);
    // The out point is exclusive: 2,010 becomes source frame 1,005, so frames 1,000 to 1,004 play,
    // doubled by the rate.
    EXPECT_EQ(left, (std::vector<int16_t>{1000, 1000, 1001, 1001, 1002, 1002, 1003, 1003, 1004, 1004, 0, 0}));
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    lumo_reap_voice(voice);
    // A start time of 500 ms at 22,050 Hz starts at frame 11,025.
    samples = stereo_ramp(12000);
    voice = play_pcm16(samples, 22050, 2, 1.0f, k_identity, play_info(0, 0, 1, 500.0f));
    EXPECT_EQ(channel(mix_output(2), 0)[0], 11025);
}

TEST_F(MixerTest, TheLastFrameOfASoundIsItsOwnInterpolationPartner) {
    // Exactly sized data: reading past it would be caught by the address sanitizer.
    std::vector<uint8_t> bytes = pcm16_bytes({1000, 2000, 3000});
    auto exact = std::make_unique<uint8_t[]>(bytes.size());
    memcpy(exact.get(), bytes.data(), bytes.size());
    LumoSoundInfo info = play_info();
    int32_t voice = lumo_play_wav(player, exact.get(), 11025, 3, 1, 16, 1.0f, nullptr, &info, 3);
    std::vector<int16_t> left = channel(mix_output(16), 0);
    // Between frames the steps are quarters of 1000. The last frame has no successor and blends
    // with itself, so it holds 3000 for its four output frames before silence.
    EXPECT_EQ(left, (std::vector<int16_t>{1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000, 3000, 3000, 3000, 0,
                                          0, 0, 0}));
    EXPECT_EQ(voice_state(voice), (uint32_t)LUMO_VOICE_FINISHED);
    lumo_reap_voice(voice);
}

TEST_F(MixerTest, AVoiceOnNoBusIsReadButNotHeard) {
    player->output_buses = 0;
    int32_t voice = play_pcm16(stereo_ramp(8, 100), 44100, 2);
    EXPECT_EQ(mix_output(4), std::vector<int16_t>(8, 0));
    // The position still moves on by the four mixed frames, so a silent voice keeps time and can
    // reach its end.
    EXPECT_FLOAT_EQ(lumo_voice_position(voice), 4.0f / 44100.0f);
}

}  // namespace
