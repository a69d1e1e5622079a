// Timeline sounds on a player's eight channels against the recording stand-in of the mixer: the play
// parameters by sound format, stop and no-multiple sync, commands that play nothing, the envelope's fixed
// pan and the volume and pan arithmetic with the player's factors, reaping, pausing, and the sounds a seek
// plays.
#include "fake_sound.h"
#include "swf_font.h"
#include "timeline_support.h"

using namespace swfw;
using namespace timeline;

namespace {

// Builds a DefineSound whose data is filled with ones, since the tests look at how a sound is
// routed and not at what it holds. The defaults agree with each other: 100 mono samples of 16 bits
// take 200 bytes, and format 3 shows up in the mixer's trace as "wav".
Tag sound(uint16_t id, uint8_t format = 3, uint32_t samples = 100, size_t bytes = 200) {
    DefineSound s;
    s.id = id;
    s.format = format;
    s.sample_count = samples;
    s.data = Bytes(bytes, 1);
    return s.tag();
}

// Only the two sync flags are set; the other fields keep the defaults of SoundInfo, so a command
// made here differs from a plain start in its sync mode alone.
SoundInfo sync(bool stop, bool no_multiple) {
    SoundInfo info;
    info.sync_stop = stop;
    info.sync_no_multiple = no_multiple;
    return info;
}

struct TimelineSoundTest : TimelineFixture {
    FakeSound mixer;
    // Looks the sound up in the current player's dictionary, so it needs a started player, and its
    // result belongs to that player: after a destroy and a new start it has to be asked for again.
    const SoundDef *def(uint16_t id) { return (const SoundDef *)lumo_dictionary_lookup(player, id, LUMO_KIND_SOUND); }
    // A channel is busy while its voice number is zero or more; a free one holds -1. Voice 0 is a
    // valid voice, so the test must be >= 0 and not > 0.
    int busy_channels() {
        int n = 0;
        for (int16_t voice : player->channel_voice) n += voice >= 0;
        return n;
    }
};

void expect_pan(const FakeSoundCall &call, std::array<float, 4> pan) {
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(call.pan[i], pan[i]) << "pan " << i;
}

// The commands sit in the first frame, so start() already runs them. Formats 0 and 3 arrive as
// wav, 1 as adpcm and 2 as mp3, while the start of format 6 reaches no mixer call.
TEST_F(TimelineSoundTest, StartSoundHandsEachFormatItsPlayParameters) {
    SoundInfo info;
    info.in_point = 10;
    info.out_point = 2000;
    info.loops = 3;
    info.envelope = std::vector<EnvelopePoint>{{0, 1000, 2000}, {44100, 3000, 4000}};
    Movie m;
    m.add(sound(5, 3, 100, 200)).add(sound(6, 0, 50, 100)).add(sound(7, 1, 300, 40)).add(sound(8, 2, 1152, 90));
    m.add(sound(9, 6, 10, 10));  // a format the mixer does not play
    m.add(start_sound(5, info)).add(start_sound(6)).add(start_sound(7)).add(start_sound(8)).add(start_sound(9));
    m.add(show_frame());
    ASSERT_TRUE(start(m));
    ASSERT_EQ(mixer.trace(), "wav:0 wav:1 adpcm:2 mp3:3");

    FakeSoundCall pcm = mixer.calls[0];
    EXPECT_EQ(pcm.player, player);
    EXPECT_EQ(pcm.data, def(5)->data);
    EXPECT_EQ(pcm.sample_rate, 44100);
    EXPECT_EQ(pcm.sample_count, 100u);
    // Length is counted in sample frames, not bytes: the 200 bytes of this sound give 100, and the
    // ADPCM sound further down has 40 bytes but a length of 300.
    EXPECT_EQ(pcm.length_frames, 100u);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.bits, 16);
    EXPECT_FLOAT_EQ(pcm.volume, 1.0f);
    expect_pan(pcm, {1, 0, 0, 1});  // two envelope points: no fixed pan
    ASSERT_TRUE(pcm.has_info);
    EXPECT_EQ(pcm.info.in_point, 10u);
    EXPECT_EQ(pcm.info.out_point, 2000u);
    EXPECT_EQ(pcm.info.loop_count, 3u);
    EXPECT_EQ(pcm.info.start_time, 0.0f);
    ASSERT_EQ(pcm.envelope.size(), 2u);
    EXPECT_EQ(pcm.envelope[1].position, 44100u);
    EXPECT_EQ(pcm.envelope[1].right, 4000);

    FakeSoundCall plain = mixer.calls[1];  // defaults: whole sound, once
    EXPECT_EQ(plain.info.in_point, 0u);
    EXPECT_EQ(plain.info.out_point, (uint32_t)LUMO_SOUND_NO_OUT_POINT);
    EXPECT_EQ(plain.info.loop_count, 1u);
    EXPECT_TRUE(plain.envelope.empty());

    FakeSoundCall adpcm = mixer.calls[2];
    EXPECT_EQ(adpcm.data, def(7)->data);
    EXPECT_EQ(adpcm.data_length, def(7)->data_length);
    EXPECT_EQ(adpcm.sample_rate, 44100);
    EXPECT_EQ(adpcm.channels, 1);
    EXPECT_EQ(adpcm.length_frames, 300u);
    FakeSoundCall mp3 = mixer.calls[3];
    EXPECT_EQ(mp3.data_length, def(8)->data_length);
    EXPECT_EQ(mp3.length_frames, 1152u);

    // Five starts leave four busy channels, because the sound of format 6 takes none. Channels are
    // given out in command order, so channel n holds sound 5 + n, which the loop relies on.
    EXPECT_EQ(busy_channels(), 4);
    for (int channel = 0; channel < 4; channel++) {
        const SoundChannelSlot &slot = player->sound_channels[channel];
        EXPECT_EQ(slot.sound, def((uint16_t)(5 + channel))) << channel;
        EXPECT_EQ(slot.clip, root());
        EXPECT_NE(slot.command, nullptr);
        EXPECT_EQ(slot.sound_channel_object, nullptr);
        EXPECT_FLOAT_EQ(slot.volume, 1.0f);
    }
}

// The ninth start command in the frame is dropped, and a start from code gets -1 while the
// channels are full. The unchanged wav count shows that the mixer is not even asked.
TEST_F(TimelineSoundTest, EightChannelsAtMost) {
    Movie m;
    m.add(sound(5));
    for (int i = 0; i < 9; i++) m.add(start_sound(5));
    m.add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    EXPECT_EQ(mixer.count("wav"), 8u);
    EXPECT_EQ(busy_channels(), 8);
    EXPECT_EQ(lumo_play_sound(player, nullptr, nullptr, def(5), 1.0f, nullptr, nullptr), -1);
    EXPECT_EQ(mixer.count("wav"), 8u);
    // A refused start leaves the channel free.
    LumoPlayerPause(player, 2);
    // The pause in mode 2 has just emptied the eight channels, so the refusal below is the mixer's
    // and not due to a lack of channels. Playing again must not bring the old sounds back.
    LumoPlayerPlay(player);
    EXPECT_EQ(busy_channels(), 0);
    mixer.refuse_starts = true;
    EXPECT_EQ(lumo_play_sound(player, nullptr, nullptr, def(5), 1.0f, nullptr, nullptr), -1);
    EXPECT_EQ(busy_channels(), 0);
    mixer.refuse_starts = false;
    // Getting channel 0 here proves that the refused start did not keep its slot.
    EXPECT_EQ(lumo_play_sound(player, nullptr, nullptr, def(5), 1.0f, nullptr, nullptr), 0);
}

TEST_F(TimelineSoundTest, SyncStopAndNoMultiple) {
    Movie m;
    m.add(sound(5)).add(sound(6)).add(sound(7));
    m.add(start_sound(5)).add(start_sound(5)).add(show_frame());                           // frame 0
    m.add(start_sound(5, sync(false, true))).add(start_sound(6, sync(false, true))).add(show_frame());  // 1
    m.add(start_sound(5, sync(true, false))).add(start_sound(7, sync(true, false))).add(show_frame());  // 2
    m.add(show_frame());
    ASSERT_TRUE(start(m));
    EXPECT_EQ(mixer.trace(), "wav:0 wav:1");
    // Cleared before each tick so that the trace holds that tick's calls alone. The reap entries
    // come first, one for each busy channel, because finished voices are collected before the
    // frame's sound commands run.
    mixer.clear();
    tick();  // no-multiple: sound 5 plays already, sound 6 does not
    EXPECT_EQ(mixer.trace(), "reap:0 reap:1 wav:2");
    mixer.clear();
    tick();  // stop: the first channel of sound 5 only; sound 7 plays nowhere
    EXPECT_EQ(mixer.trace(), "reap:0 reap:1 reap:2 stop:0");
    EXPECT_EQ(player->channel_voice[0], -1);
    EXPECT_EQ(player->channel_voice[1], 1);
    EXPECT_EQ(player->channel_voice[2], 2);
    // Stopping also empties the slot's sound, so a later search for sound 5 cannot match this free
    // channel.
    EXPECT_EQ(player->sound_channels[0].sound, nullptr);
}

TEST_F(TimelineSoundTest, CommandsThatNameNoSoundPlayNothing) {
    Movie m;
    m.add(sound(5)).add(square(1));
    // Four ways to miss: a class name that this movie ties to no sound, an id that is not defined,
    // the id of a shape, and id 0. They are passed over without an error report.
    m.add(start_sound2("SomeSoundClass")).add(start_sound(77)).add(start_sound(1)).add(start_sound(0));
    m.add(show_frame());
    ASSERT_TRUE(start(m));
    EXPECT_EQ(mixer.trace(), "");
    EXPECT_EQ(busy_channels(), 0);
    EXPECT_TRUE(errors().empty());
}

// Envelope levels are divided by 32768, so 16384 gives 0.5 and 8192 gives 0.25. Left lands in
// pan[0] and right in pan[3], with the cross terms zero; an envelope that does not qualify leaves
// the identity pan.
TEST_F(TimelineSoundTest, AnEnvelopeOfOnePointAtTheStartIsAFixedPan) {
    const struct {
        std::vector<EnvelopePoint> envelope;
        std::array<float, 4> pan;
    } cases[] = {
        {{{0, 16384, 32768}}, {0.5f, 0, 0, 1}},
        {{{0, 0, 8192}}, {0, 0, 0, 0.25f}},
        {{{100, 16384, 32768}}, {1, 0, 0, 1}},                 // not at the start
        {{{0, 16384, 32768}, {500, 0, 0}}, {1, 0, 0, 1}},       // more than one point
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.envelope.size());
        SoundInfo info;
        info.envelope = c.envelope;
        Movie m;
        m.add(sound(5)).add(start_sound(5, info)).add(show_frame());
        // The mixer outlives the player of each case, so its recorded calls are dropped before the
        // next start; otherwise the count of one and the first wav call would mix two cases.
        mixer.clear();
        ASSERT_TRUE(start(m));
        ASSERT_EQ(mixer.count("wav"), 1u);
        expect_pan(mixer.of("wav")[0], c.pan);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(player->sound_channels[0].pan[i], c.pan[i]);
        destroy(player);
    }
}

TEST_F(TimelineSoundTest, TheVoiceGetsTheSoundsLevelsTimesThePlayersFactors) {
    SoundInfo half_left;
    half_left.envelope = std::vector<EnvelopePoint>{{0, 16384, 32768}};
    Movie m;
    // The first frame starts no sound, which leaves room to set the player's factors before the
    // tick that plays sound 5.
    m.add(sound(5)).add(show_frame()).add(start_sound(5, half_left)).add(show_frame());
    ASSERT_TRUE(start(m));
    const float p[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    lumo_set_sound_transform(player, 0.5f, p);
    LumoPlayerSetAudioVolume(player, 0.8f);
    tick();
    ASSERT_EQ(mixer.count("wav"), 1u);
    FakeSoundCall timeline_call = mixer.of("wav")[0];
    EXPECT_FLOAT_EQ(timeline_call.volume, 1.0f * 0.5f * 0.8f);
    // t = (0.5, 0, 0, 1): m0 = t0 p0 + t1 p2, m1 = t2 p0 + t3 p2, m2 = t0 p1 + t1 p3, m3 = t2 p1 + t3 p3.
    expect_pan(timeline_call, {0.125f, 0.75f, 0.25f, 1.0f});

    const float t[4] = {1, 2, 3, 4};
    int32_t channel = lumo_play_sound(player, nullptr, nullptr, def(5), 0.5f, t, nullptr);
    ASSERT_EQ(channel, 1);
    FakeSoundCall script_call = mixer.of("wav")[1];
    EXPECT_FLOAT_EQ(script_call.volume, 0.5f * 0.5f * 0.8f);
    // With p = (0.25, 0.5, 0.75, 1) the same formula gives 1*0.25 + 2*0.75 = 1.75, 3*0.25 + 4*0.75
    // = 3.75, 1*0.5 + 2*1 = 2.5 and 3*0.5 + 4*1 = 5.5.
    expect_pan(script_call, {1.75f, 3.75f, 2.5f, 5.5f});
    EXPECT_FLOAT_EQ(player->sound_channels[1].volume, 0.5f);  // the sound's own levels are kept
    EXPECT_FLOAT_EQ(player->sound_channels[1].pan[3], 4.0f);

    // A new global transform reaches the busy channels at the next tick.
    mixer.clear();
    // A null pan stands for the identity. The new levels are worked out from those kept in the
    // slots, 1.0 * 1.0 * 0.8 and 0.5 * 1.0 * 0.8, and not from the products sent earlier, so
    // factors do not pile up.
    lumo_set_sound_transform(player, 1.0f, nullptr);
    tick();
    std::vector<FakeSoundCall> changes = mixer.of("change");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FLOAT_EQ(changes[0].volume, 0.8f);
    expect_pan(changes[0], {0.5f, 0, 0, 1});
    EXPECT_FLOAT_EQ(changes[1].volume, 0.4f);
    // The voice's matrix is in the mixer's order (left from left, left from right, ...), the sound's in
    // SoundTransform order (leftToLeft, leftToRight, ...): with the identity the cross terms trade places.
    expect_pan(changes[1], {1, 3, 2, 4});
    // The tick clears this flag once the changes are sent; left set, the next tick would send them
    // again.
    EXPECT_EQ(player->volume_changed, 0);
    mixer.clear();
    tick();
    EXPECT_EQ(mixer.count("change"), 0u);
    // The host volume applies at once.
    LumoPlayerSetAudioVolume(player, 0.5f);
    ASSERT_EQ(mixer.count("change"), 2u);
    EXPECT_FLOAT_EQ(mixer.of("change")[0].volume, 0.5f);
}

TEST_F(TimelineSoundTest, FinishedVoicesFreeTheirChannelsAndALoopDoesNotRestartAPlayingSound) {
    Movie m;
    m.add(sound(5)).add(start_sound(5)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    EXPECT_EQ(mixer.count("wav"), 1u);
    tick(2);  // frame 2, then the loop back to frame 1 with the sound still playing
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(mixer.count("wav"), 1u);
    // This ends the voice in the mixer only. The player learns of it when the next tick reaps, and
    // that tick enters frame 2, which has no start command, so the channel stays free until the
    // loop.
    mixer.finish(0);
    tick();
    EXPECT_EQ(busy_channels(), 0);
    tick();  // the next loop starts it again
    EXPECT_EQ(mixer.count("wav"), 2u);
    EXPECT_EQ(busy_channels(), 1);
}

TEST_F(TimelineSoundTest, ASeekPlaysOnlyTheSoundsOfItsTargetFrame) {
    Movie m;
    m.add(sound(5)).add(sound(6)).add(sound(7)).add(show_frame());
    m.add(start_sound(5)).add(show_frame()).add(start_sound(6)).add(show_frame()).add(start_sound(7)).add(show_frame());
    LumoConfigureBool(2, 1);
    ASSERT_TRUE(start(m));
    // Frame numbers count from 0 here, so 3 is the fourth frame, with sound 7. Sounds 5 and 6 on
    // the frames passed over stay silent.
    LumoPlayerGotoFrameRS(player, 3, 1);
    ASSERT_EQ(mixer.count("wav"), 1u);
    EXPECT_EQ(player->sound_channels[0].sound, def(7));
    LumoPlayerGotoFrameRS(player, 1, 1);  // backward
    ASSERT_EQ(mixer.count("wav"), 2u);
    // Sound 5 lands on channel 1 because the seek did not stop sound 7, which still holds channel
    // 0.
    EXPECT_EQ(player->sound_channels[1].sound, def(5));
}

TEST_F(TimelineSoundTest, PauseModesPauseOrStopTheChannels) {
    Movie m;
    m.add(sound(5)).add(sound(6)).add(start_sound(5)).add(start_sound(6)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    mixer.clear();
    // Mode 0 leaves the mixer alone, mode 1 sets the voices to not playing, and mode 2 stops them
    // and frees the channels. Play sends its playing calls after mode 0 too, though nothing was
    // paused in the mixer.
    LumoPlayerPause(player, 0);
    EXPECT_EQ(mixer.trace(), "");
    LumoPlayerPlay(player);
    EXPECT_EQ(mixer.trace(), "playing:0 playing:1");
    mixer.clear();
    LumoPlayerPause(player, 1);
    EXPECT_EQ(mixer.trace(), "playing:0 playing:1");
    EXPECT_EQ(mixer.calls[0].playing, 0);
    LumoPlayerPlay(player);
    // The calls of the pause are still recorded at 0 and 1, so index 2 is the first one made by
    // Play.
    EXPECT_EQ(mixer.calls[2].playing, 1);
    mixer.clear();
    LumoPlayerPause(player, 2);
    // A stop is requested of both voices before either is stopped, so the order is part of what is
    // checked.
    EXPECT_EQ(mixer.trace(), "request_stop:0 request_stop:1 stop:0 stop:1");
    EXPECT_EQ(busy_channels(), 0);
    EXPECT_TRUE(mixer.busy.empty());
    mixer.clear();
    LumoPlayerPlay(player);
    EXPECT_EQ(mixer.trace(), "");
}

// Both movies define a sound 5 in different formats, so the trace tells which one was found:
// looking the sprite's command up in the player's own dictionary would give wav:0. The sprite
// itself is 7 in the library and 20 in the importing movie.
TEST_F(TimelineSoundTest, ALibrarySpritePlaysTheLibrarysOwnSound) {
    Movie lib;
    lib.add(sound(5, 2, 1152, 30));  // MP3 in the library
    DefineSprite sprite(7);
    sprite.add(start_sound(5)).add(show_frame());
    lib.add(sprite).add(export_assets({{7, "clip"}}));
    ASSERT_GE(library("lib.swf", lib), 0);
    Movie m;
    m.add(sound(5, 3)).add(import_assets2("lib.swf", {{20, "clip"}}));  // the player's own sound 5 is PCM
    m.add(place(1, 20)).add(show_frame());
    ASSERT_TRUE(start(m));
    ASSERT_NE(at(1), nullptr);
    EXPECT_EQ(mixer.trace(), "mp3:0");
}

}  // namespace
