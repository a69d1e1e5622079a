// The sound classes through the native-call interface, against the real voices and mixer: Sound needs a
// linked sound, plays once below two loops and n times from n, clamps its start time, and answers null on
// a ninth play; SoundChannel acts only while its channel still holds it (after a reap the channel may play
// another sound); SoundTransform's pan law; SoundMixer's global transform and stopAll; a volume far above 1
// saturates instead of wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "as3_native_test.h"
#include "lumo_player.h"
#include "lumo_sound.h"
#include "swf_as3vm_media.h"
#include "swf_font.h"
#include "swf_play.h"

AS3_NATIVE(as3_Sound_construct);
AS3_NATIVE(as3_Sound_get_bytesTotal);
AS3_NATIVE(as3_Sound_get_length);
AS3_NATIVE(as3_Sound_play);
AS3_NATIVE(as3_SoundChannel_get_position);
AS3_NATIVE(as3_SoundChannel_get_soundTransform);
AS3_NATIVE(as3_SoundChannel_set_soundTransform);
AS3_NATIVE(as3_SoundChannel_stop);
AS3_NATIVE(as3_SoundTransform_get_leftToLeft);
AS3_NATIVE(as3_SoundTransform_set_leftToRight);
AS3_NATIVE(as3_SoundTransform_get_rightToRight);
AS3_NATIVE(as3_SoundTransform_get_pan);
AS3_NATIVE(as3_SoundTransform_set_pan);
AS3_NATIVE(as3_SoundMixer_get_soundTransform);
AS3_NATIVE(as3_SoundMixer_set_soundTransform);
AS3_NATIVE(as3_SoundMixer_stopAll);

namespace {

class As3MediaTest : public As3NativeTest {
protected:
    std::vector<int16_t> samples;
    SoundDef def{};

    void SetUp() override {
        As3NativeTest::SetUp();
        if (!vm) return;
        player->output_buses = 1;
        player->volume = 1.0f;
        for (int i = 0; i < LUMO_SOUND_CHANNELS; i++) player->channel_voice[i] = -1;
        for (int i = 0; i < 441; i++) samples.push_back((int16_t)(1000 + i));  // 10 ms at 44.1 kHz
        def.head.kind = LUMO_KIND_SOUND;
        def.head.id = 3;
        def.tag_length = 889;
        def.sample_count = (uint32_t)samples.size();
        def.data = (uint8_t *)samples.data();
        def.data_length = (uint32_t)samples.size() * 2;
        def.sample_rate = 44100;
        def.format = LUMO_SOUND_PCM_LE;
        def.bits = 16;
        def.channels = 1;
    }
    void TearDown() override {
        for (int32_t voice = 0; voice < LUMO_VOICE_COUNT; voice++)
            if (lumo_atomic_load32(&lumo_voice_states[voice]) != LUMO_VOICE_FREE) lumo_stop_voice(voice);
        lumo_sound.next_voice = 0;
        As3NativeTest::TearDown();
    }
    // A Sound of the fixture's definition, made as a linked class instance is.
    As3Value *sound() {
        vm->pending_definition = &def.head;
        return construct("Sound");
    }
    // A SoundTransform as its constructor makes it (the pan law written out).
    static Arg transform(double volume, double pan) {
        return Arg(std::function<As3Value(As3Vm *)>([volume, pan](As3Vm *vm) {
            float p[4] = {std::sqrt(1.0f - (float)pan), 0, 0, std::sqrt(1.0f + (float)pan)};
            return lumo_as3_new_sound_transform(vm, (float)volume, p);
        }));
    }
    // The left output of the next frames mixed from every voice.
    static std::vector<int16_t> mix(int frames) {
        std::vector<int16_t> out;
        while (frames > 0) {
            int n = frames < LUMO_MIX_FRAMES ? frames : LUMO_MIX_FRAMES;
            lumo_mix_sound(n);
            std::vector<int16_t> block((size_t)n * 2);
            lumo_mix_clamp_to_s16(block.data(), lumo_mix_bus, (uint32_t)n * 2 * sizeof(int32_t));
            for (int i = 0; i < n; i++) out.push_back(block[2 * (size_t)i]);
            frames -= n;
        }
        return out;
    }
    static int sounding(const std::vector<int16_t> &out) {
        int n = 0;
        for (int16_t s : out) n += s != 0;
        return n;
    }
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    int32_t index_of(const As3Value *channel) { return *(int32_t *)((uint8_t *)as3_to_object(*channel) + 56); }
};

TEST_F(As3MediaTest, OnlyALinkedSoundCanBeMade) {
    std::string error;
    construct("Sound", {}, &error);
    EXPECT_EQ(error, "IllegalOperationError");
    As3Value *s = sound();
    EXPECT_EQ(vm->pending_definition, nullptr) << "taken";
    EXPECT_EQ(text(as3_Sound_get_bytesTotal, Arg::at(s)), "889");
    EXPECT_EQ(text(as3_Sound_get_length, Arg::at(s)), "10");
    // A Sound object left without its definition refuses to play.
    As3Value *bare = keep(Arg::instance("Sound"));
    EXPECT_EQ(text(as3_Sound_play, Arg::at(bare)), "!ArgumentError");
}

TEST_F(As3MediaTest, LoopCountsAndTheNinthPlay) {
    As3Value *s = sound();
    struct Case {
        int loops;
        int heard;
    } cases[] = {{0, 441}, {1, 441}, {3, 3 * 441}};
    for (const Case &c : cases) {
        As3Value *channel = keep_result(as3_Sound_play, Arg::at(s), {0, c.loops});
        ASSERT_EQ(as3vm_class_of_object(*channel), vm->well_known.sound_channel) << c.loops;
        EXPECT_EQ(sounding(mix(5 * 441)), c.heard) << c.loops;
        lumo_reap_finished_sounds(player);
        EXPECT_EQ(index_of(channel), -1) << "reaping detaches the object";
    }
    for (int i = 0; i < LUMO_SOUND_CHANNELS; i++) EXPECT_NE(text(as3_Sound_play, Arg::at(s)), "null") << i;
    EXPECT_EQ(text(as3_Sound_play, Arg::at(s)), "null") << "all eight channels busy";
    EXPECT_EQ(text(as3_Sound_play, Arg::at(s), {0, 0, Arg::instance("Point")}), "!TypeError");
}

// A negative start would become a huge in point and one past the end an empty range that loops forever;
// both are held within the sound.
TEST_F(As3MediaTest, StartTimesAreHeldWithinTheSound) {
    As3Value *s = sound();
    keep_result(as3_Sound_play, Arg::at(s), {-1000});
    std::vector<int16_t> out = mix(4);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 1001, 1002, 1003})) << "from the start";
    call(as3_SoundMixer_stopAll, AS3_UNDEFINED);
    keep_result(as3_Sound_play, Arg::at(s), {5});
    EXPECT_EQ(mix(1)[0], 1000 + 220) << "5 ms in";
    call(as3_SoundMixer_stopAll, AS3_UNDEFINED);
    As3Value *late = keep_result(as3_Sound_play, Arg::at(s), {1e9, 1000000});
    EXPECT_EQ(sounding(mix(441)), 0);
    lumo_reap_finished_sounds(player);
    EXPECT_EQ(index_of(late), -1) << "the empty range finished instead of looping on";
}

// A finished sound's channel keeps the last position read, or the sound's length when it was never read;
// once reaped it must not reach the sound that plays on its old channel next.
TEST_F(As3MediaTest, AReapedChannelLeavesTheNextSoundAlone) {
    As3Value *s = sound();
    As3Value *unread = keep_result(as3_Sound_play, Arg::at(s));
    mix(441);
    lumo_reap_finished_sounds(player);
    EXPECT_EQ(text(as3_SoundChannel_get_position, Arg::at(unread)), "10");
    As3Value *first = keep_result(as3_Sound_play, Arg::at(s));
    mix(100);
    double read = call(as3_SoundChannel_get_position, Arg::at(first)).number;
    EXPECT_NEAR(read, 100 / 44.1, 0.05);
    mix(441);
    lumo_reap_finished_sounds(player);
    EXPECT_EQ(call(as3_SoundChannel_get_position, Arg::at(first)).number, read);
    As3Value *second = keep_result(as3_Sound_play, Arg::at(s));
    ASSERT_EQ(index_of(second), 0) << "the same channel again";
    call(as3_SoundChannel_stop, Arg::at(first));
    EXPECT_GE(player->channel_voice[0], 0) << "the second sound plays on";
    EXPECT_EQ(call(as3_SoundChannel_get_position, Arg::at(first)).number, read);
    // A detached channel answers the identity: assigning it to the playing one leaves its sound as it is.
    As3Value *detached = keep_result(as3_SoundChannel_get_soundTransform, Arg::at(first));
    EXPECT_EQ(text(as3_SoundTransform_get_leftToLeft, Arg::at(detached)), "1");
    EXPECT_EQ(text(as3_SoundTransform_get_rightToRight, Arg::at(detached)), "1");
    call(as3_SoundChannel_set_soundTransform, Arg::at(second), {Arg::at(detached)});
    EXPECT_EQ(mix(1)[0], 1000);
    // Stopping twice: the second call finds the channel detached.
    call(as3_SoundChannel_stop, Arg::at(second));
    EXPECT_EQ(player->channel_voice[0], -1);
    EXPECT_EQ(index_of(second), -1);
    EXPECT_EQ(call(as3_SoundChannel_stop, Arg::at(second)).error, "");
}

TEST_F(As3MediaTest, ChannelTransformsReachTheVoice) {
    As3Value *s = sound();
    As3Value *channel = keep_result(as3_Sound_play, Arg::at(s), {0, 0, transform(0.5, 0)});
    EXPECT_NEAR(mix(1)[0], 500, 1);
    call(as3_SoundChannel_set_soundTransform, Arg::at(channel), {transform(1, 1)});
    EXPECT_EQ(mix(1)[0], 0) << "panned fully right";
    As3Value *now = keep_result(as3_SoundChannel_get_soundTransform, Arg::at(channel));
    EXPECT_EQ(text(as3_SoundTransform_get_pan, Arg::at(now)), "1");
}

// A volume far above 1 is limited on its way to the accumulator: the rising samples come out rising and
// positive, never wrapped round to the other sign.
TEST_F(As3MediaTest, HugeVolumesNeverWrap) {
    As3Value *s = sound();
    keep_result(as3_Sound_play, Arg::at(s), {0, 0, transform(1e6, 0)});
    std::vector<int16_t> out = mix(441);
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_GT(out[i], 1000) << i;
        if (i) EXPECT_GE(out[i], out[i - 1]) << i;
    }
}

TEST_F(As3MediaTest, PanLaw) {
    As3Value *right = construct("SoundTransform", {1, 1});
    EXPECT_EQ(text(as3_SoundTransform_get_leftToLeft, Arg::at(right)), "0");
    EXPECT_NEAR(call(as3_SoundTransform_get_rightToRight, Arg::at(right)).number, std::sqrt(2.0), 1e-6);
    EXPECT_EQ(text(as3_SoundTransform_get_pan, Arg::at(right)), "1");
    struct Case {
        double pan;
        double left, right;
    } cases[] = {{0, 1, 1}, {-1, std::sqrt(2.0), 0}, {5, 0, std::sqrt(2.0)}, {NAN, std::sqrt(2.0), 0}, {0.5, std::sqrt(0.5), std::sqrt(1.5)}};
    for (const Case &c : cases) {
        As3Value *t = construct("SoundTransform");
        call(as3_SoundTransform_set_pan, Arg::at(t), {c.pan});
        EXPECT_NEAR(call(as3_SoundTransform_get_leftToLeft, Arg::at(t)).number, c.left, 1e-6) << c.pan;
        EXPECT_NEAR(call(as3_SoundTransform_get_rightToRight, Arg::at(t)).number, c.right, 1e-6) << c.pan;
    }
    call(as3_SoundTransform_set_leftToRight, Arg::at(right), {0.25});
    Outcome mixed = call(as3_SoundTransform_get_pan, Arg::at(right));
    EXPECT_EQ(mixed.kind + ":" + mixed.text, "int:0") << "a cross-channel mix reads 0";
}

TEST_F(As3MediaTest, TheMixersTransformAndStopAll) {
    As3Value *initial = keep_result(as3_SoundMixer_get_soundTransform, AS3_UNDEFINED);
    EXPECT_EQ(text(as3_SoundTransform_get_leftToLeft, Arg::at(initial)), "1");
    As3Value *s = sound();
    As3Value *a = keep_result(as3_Sound_play, Arg::at(s));
    As3Value *b = keep_result(as3_Sound_play, Arg::at(s));
    player->volume_changed = 0;
    call(as3_SoundMixer_set_soundTransform, AS3_UNDEFINED, {transform(0.25, 0)});
    EXPECT_EQ(player->volume_changed, 1u);
    lumo_reap_finished_sounds(player);
    EXPECT_NEAR(mix(1)[0], 500, 1) << "two voices at a quarter each";
    mix(43);
    call(as3_SoundMixer_stopAll, AS3_UNDEFINED);
    for (int i = 0; i < LUMO_SOUND_CHANNELS; i++) EXPECT_EQ(player->channel_voice[i], -1);
    EXPECT_EQ(index_of(a), -1);
    EXPECT_EQ(index_of(b), -1);
    EXPECT_NEAR(call(as3_SoundChannel_get_position, Arg::at(a)).number, 1.0, 0.05) << "the position reached";
    EXPECT_EQ(sounding(mix(10)), 0);
}

}  // namespace
