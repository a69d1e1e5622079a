// The frame clock and the tick: LumoPlayerReadyToTick at the movie's rate on the debug clock, at most one
// frame period per tick, warning 201 after three ticks without a draw and its cure, pause and play, the
// debugging connection's pause, the order of the work inside one tick, and fatal errors inside a tick.
#include "counting_allocator.h"
#include "fake_sound.h"
#include "fake_viewscope.h"
#include "lumo_fault.h"
#include "swf_font.h"
#include "timeline_support.h"

using namespace swfw;
using namespace timeline;

namespace {

// Eight frames a second: the period and every time used below are exact binary fractions.
Movie eight_fps_movie() {
    Movie m;
    m.rate(8);
    m.add(square(1)).add(place(1, 1)).add(show_frame());
    for (int f = 1; f < 6; f++) m.add(move(1, 10 * f)).add(show_frame());
    return m;
}

struct TickTest : TimelineFixture {
    double pending() { return player->properties.time_accumulators[LUMO_CLOCK_PENDING]; }
    double total() { return player->properties.time_accumulators[LUMO_CLOCK_TOTAL]; }
    double last_frame_time() { return player->properties.time_accumulators[LUMO_CLOCK_LAST_FRAME_TIME]; }
    void at_time(double t) {
        now = t;
        LumoPlayerDebugSetTime(player, t);
    }
    // Asks whether a tick is due, as a host that draws every frame does.
    int32_t ready() {
        LumoPlayerDebugUpdateReadyToTickWithFakeRender(player);
        return LumoPlayerReadyToTick(player);
    }
};

TEST_F(TickTest, ReadyToTickAnswersAtTheMovieRateAndATickConsumesOnePeriod) {
    ASSERT_TRUE(start(eight_fps_movie()));
    ASSERT_EQ(period(), 0.125);
    struct Step {
        double time;
        bool tick;        // tick after asking
        int32_t ready;
        double pending;   // after the question (and the tick)
        uint32_t frame;   // after the tick
    };
    const Step steps[] = {
        {1.0625, false, 0, 0.0625, 1},  // half a period
        {1.125, true, 1, 0.0, 2},       // a whole period: ready, and the tick takes it all
        {1.1875, false, 0, 0.0625, 2},
        {1.5, true, 1, 0.25, 3},        // three periods piled up: one per tick
        {1.5, true, 1, 0.125, 4},
        {1.5, true, 1, 0.0, 5},
        {1.5, false, 0, 0.0, 5},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.time);
        at_time(s.time);
        EXPECT_EQ(ready(), s.ready);
        if (s.tick) LumoPlayerTickRS(player);
        EXPECT_DOUBLE_EQ(pending(), s.pending);
        EXPECT_EQ(frame(), s.frame);
    }
    EXPECT_DOUBLE_EQ(total(), 0.5);
    EXPECT_DOUBLE_EQ(last_frame_time(), 0.125);
    EXPECT_EQ(log->count(LUMO_WARNING_FRAMERATE), 0u);
}

TEST_F(TickTest, ATickWithoutAReadyAnswerReadsTheClockItselfAndTakesWhatIsPending) {
    ASSERT_TRUE(start(eight_fps_movie()));
    LumoPlayerTickRS(player);  // the start-up read the clock: nothing is pending yet
    EXPECT_DOUBLE_EQ(last_frame_time(), 0.0);
    at_time(1.0625);
    LumoPlayerTickRS(player);  // a host faster than the frame rate
    EXPECT_DOUBLE_EQ(last_frame_time(), 0.0625);
    EXPECT_DOUBLE_EQ(pending(), 0.0);
    EXPECT_EQ(frame(), 3u);  // the timeline advances with every tick
    // A clock read by the ready question is not read again by the tick.
    at_time(1.25);
    EXPECT_EQ(ready(), 1);
    at_time(2.0);
    LumoPlayerTickRS(player);
    EXPECT_DOUBLE_EQ(pending(), 0.0625);
    EXPECT_DOUBLE_EQ(total(), 0.25);
    LumoPlayerTickRS(player);  // now it reads the clock again
    EXPECT_DOUBLE_EQ(total(), 1.0);
    EXPECT_DOUBLE_EQ(pending(), 0.0625 + 0.75 - 0.125);
}

TEST_F(TickTest, ThreeTicksWithoutADrawGiveUpTheFrameRateUntilADrawComes) {
    ASSERT_TRUE(start(eight_fps_movie()));
    // Two periods come between ticks that take one each: time piles up.
    for (int i = 0; i < 3; i++) {
        at_time(now + 0.25);
        EXPECT_EQ(LumoPlayerReadyToTick(player), 1) << i;
        LumoPlayerTickRS(player);
    }
    EXPECT_DOUBLE_EQ(pending(), 0.375);
    EXPECT_EQ(LumoPlayerReadyToTick(player), 0);
    ASSERT_EQ(log->count(LUMO_WARNING_FRAMERATE), 1u);
    EXPECT_NE(log->last().text.find("Cannot maintain framerate specified in SWF file"), std::string::npos);
    EXPECT_EQ(log->last().player, player);
    EXPECT_EQ(pending(), 0.0);
    EXPECT_EQ(player->ticks_since_draw, 0u);
    // The piled-up time is gone; the clock goes on from there.
    at_time(now + 0.125);
    EXPECT_EQ(LumoPlayerReadyToTick(player), 1);
    EXPECT_DOUBLE_EQ(pending(), 0.125);

    // A host that draws (here the fake draw) never sees the warning.
    log->clear();
    for (int i = 0; i < 10; i++) {
        at_time(now + 0.125);
        EXPECT_EQ(ready(), 1) << i;
        LumoPlayerTickRS(player);
    }
    EXPECT_EQ(log->count(LUMO_WARNING_FRAMERATE), 0u);
}

TEST_F(TickTest, APauseKeepsTheClockButNeverBecomesTicks) {
    ASSERT_TRUE(start(eight_fps_movie()));
    LumoPlayerPause(player, 0);
    EXPECT_EQ(player->paused, 1);
    at_time(3.0);
    EXPECT_EQ(ready(), 0);
    EXPECT_DOUBLE_EQ(total(), 0.0);  // a paused player does not read its clock here
    LumoPlayerPlay(player);
    EXPECT_EQ(player->paused, 0);
    EXPECT_DOUBLE_EQ(total(), 2.0);
    EXPECT_EQ(pending(), 0.0);
    EXPECT_EQ(ready(), 0);
    at_time(3.125);
    EXPECT_EQ(ready(), 1);
    LumoPlayerTickRS(player);
    EXPECT_EQ(frame(), 2u);
    // Null and dead players are left alone.
    LumoPlayerPause(nullptr, 1);
    LumoPlayerPlay(nullptr);
    EXPECT_EQ(LumoPlayerReadyToTick(nullptr), 0);
    player->valid = 0;
    LumoPlayerPause(player, 0);
    EXPECT_EQ(player->paused, 0);
    EXPECT_EQ(LumoPlayerReadyToTick(player), 0);
    player->valid = 1;
}

TEST_F(TickTest, TheDebuggingConnectionsPauseDropsTheTimeOfTicks) {
    ASSERT_TRUE(start(eight_fps_movie()));
    FakeViewscope connection;
    LumoUseViewscope(player, connection.table());
    ASSERT_EQ(player->viewscope, connection.table());
    connection.queue({2});
    tick();
    EXPECT_EQ(player->viewscope_paused, 1);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(pending(), 0.0);
    EXPECT_EQ(player->ticks_since_draw, 0u);
    tick(2);
    EXPECT_EQ(frame(), 1u);
    EXPECT_DOUBLE_EQ(total(), 3 * 0.125);
    connection.queue({3});
    tick();
    EXPECT_EQ(player->viewscope_paused, 0);
    EXPECT_EQ(frame(), 2u);
    // Sending a frame clears the connection's option.
    player->viewscope_option = 77;
    LumoPlayerSendFrameToViewscope(player);
    EXPECT_EQ(player->viewscope_option, 0u);
    LumoPlayerSendFrameToViewscope(nullptr);
    LumoUseViewscope(player, nullptr);
}

TEST_F(TickTest, OneTickReapsSoundsBeforeTheFrameAndReclaimsDetachedNodesAtTheEnd) {
    FakeSound sound;
    DefineSound beep;
    beep.id = 5;
    beep.sample_count = 4;
    beep.data = Bytes(8, 0);
    Movie m;
    m.add(beep).add(square(1)).add(place(1, 1)).add(show_frame());
    m.add(start_sound(5)).add(show_frame());
    ASSERT_TRUE(start(m));
    // All eight channels are busy until the tick reaps one.
    const SoundDef *def = (const SoundDef *)lumo_dictionary_lookup(player, 5, LUMO_KIND_SOUND);
    for (int i = 0; i < 8; i++) ASSERT_EQ(lumo_play_sound(player, nullptr, nullptr, def, 1.0f, nullptr, nullptr), i);
    sound.finish(3);
    DisplayNode *loose = lumo_create_dynamic_sprite(player);
    DisplayNode *pinned = lumo_create_dynamic_sprite(player);
    pinned->pin_count++;
    uint32_t live = player->live_nodes;
    sound.clear();
    tick();
    EXPECT_EQ(sound.trace(), "reap:0 reap:1 reap:2 reap:3 reap:4 reap:5 reap:6 reap:7 wav:3");
    EXPECT_EQ(player->channel_voice[3], 3);
    EXPECT_EQ(player->sound_channels[3].clip, root());
    // Reclaiming came last: the loose node went, the pinned one stayed.
    EXPECT_EQ(player->live_nodes, live - 1);
    EXPECT_EQ(player->detached_list, pinned);
    (void)loose;
    pinned->pin_count--;
    EXPECT_EQ(player->ticks_since_draw, 1u);
}

TEST_F(TickTest, AFatalErrorInsideATickEndsThePlayersLife) {
    CountingAllocator host;
    LumoPlayerConfig config;
    memset(&config, 0, sizeof config);
    config.allocator = *host.table();
    Movie m;
    m.add(square(1)).add(place(65535, 1)).add(show_frame()).add(show_frame());
    player = create(m, &config);
    ASSERT_NE(player, nullptr);
    LumoPlayerDebugSetTime(player, now);
    // Without start-up the first tick builds the first frame; its tables for 65536 depths need more memory
    // than there is. The heap may still hold a freed large block that would serve them, so its own
    // allocations fail as well as the host's.
    host.fail_from(1);
    lumo_fault_start_matching(LUMO_FAULT_HEAP, LUMO_FAULT_ANY, 1, 1);
    tick();
    lumo_fault_stop();
    host.fail_from(0);
    EXPECT_EQ(LumoPlayerGetValid(player), 0);
    EXPECT_EQ(player->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(player->frame_depth, 0);
    EXPECT_EQ(player->busy, 0u);
    // Later ticks and questions do nothing.
    uint32_t live = player->live_nodes;
    tick(2);
    EXPECT_EQ(player->live_nodes, live);
    EXPECT_EQ(LumoPlayerReadyToTick(player), 0);
    destroy(player);
    player = nullptr;
}

}  // namespace
