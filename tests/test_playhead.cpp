// Timeline playback and seeking: the preparation of command lists (end frames and inherited properties),
// playing and looping timelines, nested clips, LumoPlayerGotoFrameRS forward, backward, to labels and past
// the end, queued and immediate jumps, and the versioned behaviour 128.
#include "timeline_support.h"

using namespace swfw;
using namespace timeline;

namespace {

// Adds nothing of its own; the player, clock and log used below come from the shared fixture. Most
// tests build a movie, start it and compare the display list as text: "1:#10@50*2" reads as depth
// 1, character 10, x 50, clip on its frame 2, with "@" left out when x is 0. Frame numbers in
// commands and jump arguments count from 0, while frame() and current_frame count from 1.
struct PlayheadTest : TimelineFixture {};

// Walks the whole command list, across all frames, and keeps list order. First placements,
// modifications and replacements share one command type, so an index into the result counts all
// three. The entries point into the list itself, so what a test reads is what the preparation
// wrote there.
std::vector<PlaceCommand *> places_at(FrameCommand *first, uint16_t depth) {
    std::vector<PlaceCommand *> out;
    for (FrameCommand *c = first; c != nullptr; c = c->next)
        if (c->type == LUMO_COMMAND_PLACE && ((PlaceCommand *)c)->depth == depth) out.push_back((PlaceCommand *)c);
    return out;
}

// Returns null when the list holds no such command, so a test that reads through the result relies
// on its movie having one.
TabIndexCommand *first_tab_index(FrameCommand *first) {
    for (FrameCommand *c = first; c != nullptr; c = c->next)
        if (c->type == LUMO_COMMAND_SET_TAB_INDEX) return (TabIndexCommand *)c;
    return nullptr;
}

// ---- preparation ----

TEST_F(PlayheadTest, EndFramesTellWhenEachPlacedObjectLeavesItsDepth) {
    Movie m;
    m.add(square(1)).add(square(2)).add(square(3));
    m.add(place(1, 1)).add(place(2, 2)).add(show_frame());         // frame 0
    m.add(move(1, 5)).add(show_frame());                          // frame 1
    m.add(remove_object2(2)).add(set_tab_index(1, 7)).add(show_frame());  // frame 2
    m.add(place(2, 3)).add(replace(1, 2)).add(show_frame());      // frame 3
    m.add(move(1, 9)).add(show_frame());                          // frame 4
    ASSERT_TRUE(start(m));
    std::vector<PlaceCommand *> depth1 = places_at(commands(), 1), depth2 = places_at(commands(), 2);
    ASSERT_EQ(depth1.size(), 4u);
    ASSERT_EQ(depth2.size(), 2u);
    // End frames count from 0: the object placed in frame 0 is replaced in frame 3, so its own
    // command and the move of frame 1 both end at 3. The replacement and the move after it meet no
    // later removal, so they never end.
    EXPECT_EQ(depth1[0]->end_frame, 3);  // replaced in frame 3
    EXPECT_EQ(depth1[1]->end_frame, 3);  // a modification lives as long as the object it modifies
    EXPECT_EQ(depth1[2]->end_frame, LUMO_END_FRAME_NEVER);
    EXPECT_EQ(depth1[3]->end_frame, LUMO_END_FRAME_NEVER);
    EXPECT_EQ(depth2[0]->end_frame, 2);  // removed in frame 2
    EXPECT_EQ(depth2[1]->end_frame, LUMO_END_FRAME_NEVER);
    ASSERT_NE(first_tab_index(commands()), nullptr);
    // For a tab index command this field is not the frame it stands in, which is 2, but the frame
    // in which the object at its depth leaves: depth 1 is replaced in frame 3.
    EXPECT_EQ(first_tab_index(commands())->frame, 3u);
    // The tab index reached the object of depth 1 when its frame ran.
    tick(2);
    EXPECT_EQ(at(1)->tab_index, 7);
    EXPECT_TRUE(at(1)->flags_d & LUMO_NODE_D_TAB_ENABLED);
}

// A removal or tab index may name a depth far above any placement, here 40000 and 65535 while only
// depth 1 is placed. The preparation must pass over such commands without indexing its per-depth
// tables with them, and playback must ignore them.
TEST_F(PlayheadTest, RemovalsAndTabIndicesAtDepthsNoPlacementUsesAreHarmless) {
    Movie m;
    m.add(square(1)).add(place(1, 1)).add(show_frame());
    m.add(remove_object2(40000)).add(set_tab_index(65535, 3)).add(show_frame());
    m.add(remove_object2(1)).add(show_frame());
    ASSERT_TRUE(start(m));
    // Tables sized by the placements alone (two depths) stay within bounds.
    lumo_fixup_place_end_frames(player, commands(), 2);
    lumo_fixup_place_inheritance(player, commands(), 2);
    // No placement at depth 65535 gives an end frame to take over, so the field stays unset. The
    // placement at depth 1 still ends at 2, which also shows that a second preparation of the same
    // list gives the same answer.
    EXPECT_EQ(first_tab_index(commands())->frame, (uint32_t)LUMO_END_FRAME_UNSET);
    EXPECT_EQ(places_at(commands(), 1)[0]->end_frame, 2);
    tick(2);
    EXPECT_EQ(shown(), "");
    // Frame 2 emptied the stage, so this tick loops to the first frame, where the object has to be
    // placed again.
    tick();
    EXPECT_EQ(shown(), "1:#1");
}

// Three cases of inheritance at a depth: a replacement takes over the matrix, a replacement takes
// over blend mode and filters from different earlier commands, and a placement after a removal
// takes over nothing.
TEST_F(PlayheadTest, ReplacementsInheritWhatTheDepthLastStated) {
    Filter blur = Filter::blur(3, 3);
    PlaceObject3 styled;  // depth 2: blend mode and a filter list
    styled.depth = 2;
    styled.id = 1;
    styled.blend_mode = blend::Multiply;
    styled.filters = std::vector<Filter>{blur};
    PlaceObject3 restyle;  // depth 2, frame 1: a modification that states another blend mode
    restyle.depth = 2;
    restyle.move = true;
    restyle.blend_mode = blend::Screen;
    PlaceObject3 replace_styled;  // depth 2, frame 2: a replacement that states nothing
    replace_styled.depth = 2;
    replace_styled.move = true;
    replace_styled.id = 2;
    PlaceObject2 fresh;  // depth 3, frame 2: a placement after a removal, without a matrix
    fresh.depth = 3;
    fresh.id = 2;

    Movie m;
    m.add(square(1)).add(square(2));
    m.add(place(1, 1, 30)).add(styled).add(place(3, 1, 40)).add(show_frame());
    m.add(restyle).add(remove_object2(3)).add(show_frame());
    m.add(replace(1, 2)).add(replace_styled).add(fresh).add(show_frame());
    ASSERT_TRUE(start(m));

    // Index 1 is the replacement of frame 2. It states no position itself, so the x of 30 can only
    // come from the placement in frame 0.
    PlaceCommand *replaced = places_at(commands(), 1)[1];
    EXPECT_TRUE(replaced->flags & LUMO_PLACE_HAS_MATRIX);
    EXPECT_FLOAT_EQ(replaced->matrix[4], 30.0f);
    // Depth 2 has three commands: the styled placement, the restyle and the replacement, hence
    // index 2. Each property is inherited by itself: the blend mode comes from frame 1, the
    // filters from frame 0, because the restyle states no filters.
    PlaceCommand *styled_replacement = places_at(commands(), 2)[2];
    EXPECT_EQ(styled_replacement->blend_mode, LUMO_BLEND_SCREEN);  // the latest stated value
    EXPECT_EQ(styled_replacement->filter_count, 1);
    // Compares pointers, not contents: the replacement refers to the same filter array as the
    // placement. Code that frees or changes filters must allow for two commands sharing them.
    EXPECT_EQ(styled_replacement->filters, places_at(commands(), 2)[0]->filters);
    // The removal in frame 1 ends the inheritance, so the x of 40 and the blend mode of the
    // earlier object must not reach this placement.
    PlaceCommand *after_removal = places_at(commands(), 3)[1];
    EXPECT_FALSE(after_removal->flags & LUMO_PLACE_HAS_MATRIX);
    EXPECT_EQ(after_removal->blend_mode, LUMO_BLEND_UNSET);

    tick(2);
    EXPECT_EQ(shown(), "1:#2@30 2:#2 3:#2");
    EXPECT_EQ(at(2)->blend_mode, LUMO_BLEND_SCREEN);
    EXPECT_EQ(at(2)->filter_count, 1);
}

TEST_F(PlayheadTest, SpriteListsArePreparedBeforeTheirCommandsRun) {
    DefineSprite sprite(10);
    sprite.add(place(1, 1, 5)).add(show_frame()).add(replace(1, 2)).add(show_frame());
    Movie m;
    m.add(square(1)).add(square(2)).add(sprite).add(place(1, 10)).add(show_frame());
    ASSERT_TRUE(start(m));
    MovieClipDef *def = (MovieClipDef *)lumo_dictionary_lookup(player, 10, LUMO_KIND_MOVIE_CLIP);
    ASSERT_NE(def, nullptr);
    EXPECT_NE(def->timeline_reserved, nullptr);
    // The end frame counts in the sprite's own timeline, where the replacement comes in frame 1,
    // and not in that of the root, which has a single frame.
    EXPECT_EQ(places_at(def->commands.head, 1)[0]->end_frame, 1);
    tick();
    EXPECT_EQ(timeline::shown(at(1)), "1:#2@5");  // the replacement took the inherited matrix
}

// ---- playing ----

TEST_F(PlayheadTest, TheMainTimelinePlaysEveryFrameAndLoopsBackToTheFirst) {
    Movie m;
    m.add(square(1)).add(square(2)).add(square(3));
    m.add(place(1, 1)).add(place(2, 2)).add(show_frame());
    m.add(move(1, 10)).add(show_frame());
    m.add(remove_object2(2)).add(place(3, 3, 5)).add(show_frame());
    m.add(show_frame());
    ASSERT_TRUE(start(m));
    DisplayNode *kept = at(1);
    // Counted after the first frame is built, so the difference taken at the end covers only nodes
    // made while playing and looping.
    uint32_t created = player->created_nodes;
    struct Step {
        uint32_t frame;
        const char *shown;
    };
    const Step steps[] = {{1, "1:#1 2:#2"},       {2, "1:#1@10 2:#2"}, {3, "1:#1@10 3:#3@5"},
                          {4, "1:#1@10 3:#3@5"}, {1, "1:#1 2:#2"},    {2, "1:#1@10 2:#2"}};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        SCOPED_TRACE(i);
        // The first step checks what start() left behind; every later one ticks once first. Step 5
        // is the loop from frame 4 to frame 1, where depth 1 must lose its x of 10, depth 2 must
        // come back and depth 3 must go.
        if (i > 0) tick();
        EXPECT_EQ(frame(), steps[i].frame);
        EXPECT_EQ(shown(), steps[i].shown);
    }
    // The loop kept the object that lives through the whole timeline and made the other one anew.
    EXPECT_EQ(at(1), kept);
    EXPECT_EQ(player->created_nodes - created, 2u);  // #3, then #2 again
    EXPECT_EQ(player->live_nodes, 2u);
    // Objects removed on the way, #2 in frame 3 and #3 at the loop, must not be left on the
    // detached list.
    EXPECT_EQ(player->detached_list, nullptr);
}

TEST_F(PlayheadTest, NestedClipsAdvanceFromTheFirstTickAndLoopWhileAOneFrameRootStays) {
    DefineSprite sprite(10);
    sprite.add(place(1, 1)).add(show_frame()).add(move(1, 10)).add(show_frame()).add(move(1, 20)).add(show_frame());
    Movie m;
    m.add(square(1)).add(sprite).add(place(1, 10, 50, "spinner")).add(show_frame());
    ASSERT_TRUE(start(m));
    const char *expected[] = {"1:#1", "1:#1@10", "1:#1@20", "1:#1", "1:#1@10"};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        if (i > 0) tick();
        EXPECT_EQ(timeline::shown(at(1)), expected[i]);
        // The clip has three frames, so i = 3 gives 3 % 3 + 1 = 1, the loop, and i = 4 gives frame
        // 2 again. The root has one frame and stays on it without restarting the clip.
        EXPECT_EQ(at(1)->current_frame, (uint32_t)(i % 3 + 1));
        EXPECT_EQ(frame(), 1u);
    }
    EXPECT_EQ(shown(), "1:#10@50*2");
}

// Creates and initialises the player by hand to pin down the call itself: it builds the first
// frame and goes no further, although its name speaks of a tick. The move to x 10 takes a tick of
// its own.
TEST_F(PlayheadTest, StartUpBuildsTheFirstFrameAndEachTickAdvancesOne) {
    Movie m;
    m.add(square(1)).add(place(1, 1)).add(show_frame()).add(move(1, 10)).add(show_frame());
    player = create(m);
    ASSERT_NE(player, nullptr);
    LumoPlayerDebugSetTime(player, now);
    LumoPlayerInitializeAndTickRS(player);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(shown(), "1:#1");
    tick();
    EXPECT_EQ(frame(), 2u);
    EXPECT_EQ(shown(), "1:#1@10");
}

TEST_F(PlayheadTest, ATickWithoutABuiltFirstFrameShowsTheFirstFrame) {
    // A host that ticks without initialising first still sees frame 1 first.
    Movie m;
    m.add(square(1)).add(place(1, 1)).add(show_frame()).add(move(1, 10)).add(show_frame());
    player = create(m);
    ASSERT_NE(player, nullptr);
    LumoPlayerDebugSetTime(player, now);
    tick();
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(shown(), "1:#1");
    tick();
    EXPECT_EQ(shown(), "1:#1@10");
}

// ---- frame jumps ----

// Five frames: depth 1 lives throughout and moves; depth 2 comes and goes; labels on frames 0 and 3.
Movie jump_movie() {
    // The only command in this movie with a colour transform. It halves the multipliers of depth 1
    // in frame 3, which lets the tests see whether a backward jump undoes a property that no
    // earlier frame states.
    PlaceObject2 tint;
    tint.depth = 1;
    tint.move = true;
    tint.matrix = Matrix::translate(twips(30), 0);
    tint.cxform = ColorTransform::multiply(0.5, 0.5, 0.5);
    Movie m;
    m.add(square(1)).add(square(2)).add(square(3));
    m.add(frame_label("start")).add(place(1, 1)).add(show_frame());  // frame 0
    m.add(move(1, 10)).add(place(2, 2, 1)).add(show_frame());        // frame 1
    m.add(move(1, 20)).add(show_frame());                            // frame 2
    m.add(frame_label("Later")).add(tint).add(remove_object2(2)).add(place(3, 3, 3)).add(show_frame());  // 3
    m.add(frame_label("\xD0\xA7\xC3\xA9")).add(show_frame());          // frame 4, "Че" with an accent
    return m;
}

TEST_F(PlayheadTest, HostJumpsAreQueuedUntilTheNextTick) {
    ASSERT_TRUE(start(jump_movie()));
    // The target counts from 0, so 2 is reported as frame 3. The last argument stops the clip
    // there; with 0 it would play on after the jump.
    LumoPlayerGotoFrameRS(player, 2, 1);
    // The frame number changes at once and surviving objects take their target properties.
    EXPECT_EQ(frame(), 3u);
    EXPECT_EQ(root()->seek_state, 2);
    // Only the object that is already on stage has moved. #2, which frame 1 places, is still
    // missing and appears when the tick performs the queued jump.
    EXPECT_EQ(shown(), "1:#1@20");
    EXPECT_NE(player->seek_head, nullptr);
    tick();
    EXPECT_EQ(player->seek_head, nullptr);
    EXPECT_EQ(frame(), 3u);
    EXPECT_EQ(shown(), "1:#1@20 2:#2@1");
    EXPECT_FALSE(root()->flags_c & LUMO_NODE_C_PLAYING);
    tick();  // stopped
    EXPECT_EQ(frame(), 3u);
    EXPECT_EQ(shown(), "1:#1@20 2:#2@1");
}

TEST_F(PlayheadTest, ImmediateJumpsForwardBackwardAndPastTheEnd) {
    // With this setting on, the jump is carried out inside LumoPlayerGotoFrameRS, so the checks
    // below run without any tick and find the queue empty.
    LumoConfigureBool(2, 1);
    ASSERT_TRUE(start(jump_movie()));
    DisplayNode *lives = at(1);
    uint32_t created = player->created_nodes;
    struct Case {
        int32_t frame;
        uint32_t shows;
        const char *shown;
    };
    // The order matters: each jump starts where the one before it ended, and the count of created
    // nodes after the loop depends on the whole sequence. Targets outside the timeline are
    // clamped: 99 becomes frame 4, reported as 5, and -7 becomes frame 0, reported as 1.
    const Case cases[] = {
        {3, 4, "1:#1@30 3:#3@3"},  // forward over frame 1's object, which left before the target
        {1, 2, "1:#1@10 2:#2@1"},  // backward: the kept object is reset, then modified up to the target
        {4, 5, "1:#1@30 3:#3@3"},
        {99, 5, "1:#1@30 3:#3@3"},  // past the end: the last frame, and that frame reported
        {-7, 1, "1:#1"},
        {0, 1, "1:#1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        LumoPlayerGotoFrameRS(player, c.frame, 1);
        EXPECT_EQ(frame(), c.shows);
        EXPECT_EQ(root()->last_frame_run, (int32_t)c.shows - 1);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(player->seek_head, nullptr);
        EXPECT_EQ(at(1), lives);
    }
    // The colour transform that frame 3 set is gone again after the jumps back.
    EXPECT_FLOAT_EQ(at(1)->cxform.mult[0], 1.0f);
    // Made anew: #3 (frame 1's object, which leaves at frame 3, was skipped), #2 going back, #3 again.
    EXPECT_EQ(player->created_nodes - created, 3u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PlayheadTest, AJumpPastTheEndReportsTheFrameItReached) {
    ASSERT_TRUE(start(jump_movie()));
    // The largest int32_t: adding 1 to get the reported number before clamping would overflow. The
    // clamped number, 5, must show at once, before the tick that performs the jump.
    LumoPlayerGotoFrameRS(player, 0x7fffffff, 0);
    EXPECT_EQ(frame(), 5u);
    tick();
    EXPECT_EQ(root()->last_frame_run, 4);
    EXPECT_EQ(shown(), "1:#1@30 3:#3@3");
    // Playing on from the last frame loops back to the first.
    tick();
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(shown(), "1:#1");
}

TEST_F(PlayheadTest, ABackwardJumpKeepsObjectsPlacedBeforeTheTargetAndDropsTheOthers) {
    ASSERT_TRUE(start(jump_movie()));
    tick(3);  // frame 4
    EXPECT_EQ(shown(), "1:#1@30 3:#3@3");
    DisplayNode *lives = at(1);
    EXPECT_FLOAT_EQ(lives->cxform.mult[0], 0.5f);
    LumoConfigureBool(2, 1);
    LumoPlayerGotoFrameRS(player, 2, 1);
    // Frame 2 lies before the removal of #2 and the placement of #3, so #2 is made again and #3
    // goes, while the object at depth 1 is the same node moved back to x 20.
    EXPECT_EQ(shown(), "1:#1@20 2:#2@1");
    EXPECT_EQ(at(1), lives);
    // The 0.5 was set in frame 3, after the target, so the kept node must be reset to its placed
    // state before the modifications up to frame 2 are applied again.
    EXPECT_FLOAT_EQ(lives->cxform.mult[0], 1.0f);
    EXPECT_EQ(player->live_nodes, 2u);
}

TEST_F(PlayheadTest, LabelsAreFoundRegardlessOfCase) {
    ASSERT_TRUE(start(jump_movie()));
    // The failing names cover both ways of a partial match, "Late" being shorter and "Laterr"
    // longer than the label, and the empty name.
    const struct {
        const char *name;
        int32_t frame;
    } cases[] = {{"start", 0}, {"START", 0}, {"later", 3}, {"LaTeR", 3}, {"Late", -1}, {"Laterr", -1}, {"", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<lumo_char16> name = wide(c.name);
        // The converted name ends in a zero that the length must not count, hence the - 1.
        EXPECT_EQ(lumo_find_frame_label(root(), name.data(), (int32_t)name.size() - 1), c.frame);
    }
    // Letters beyond Latin-1 match regardless of case too.
    const lumo_char16 other_case[] = {0x0447, 0x00C9, 0};
    EXPECT_EQ(lumo_find_frame_label(root(), other_case, 2), 4);
    const lumo_char16 other_letter[] = {0x0447, 0x00CA, 0};
    EXPECT_EQ(lumo_find_frame_label(root(), other_letter, 2), -1);
    std::vector<lumo_char16> later = wide("LATER"), nope = wide("nope");
    // Starts at -1, a value neither outcome gives, so the 1 for an unknown label and the 0 for a
    // known one both prove that the call wrote it.
    int32_t missing = -1;
    // An unknown label must change nothing: no request is queued, the frame number stays and the
    // clip goes on playing even though a stop was asked for.
    lumo_goto_frame_label(player, root(), nope.data(), 4, 1, &missing);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(player->seek_head, nullptr);
    EXPECT_EQ(frame(), 1u);
    EXPECT_TRUE(root()->flags_c & LUMO_NODE_C_PLAYING);
    lumo_goto_frame_label(player, root(), later.data(), 5, 1, &missing);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(frame(), 4u);
    EXPECT_FALSE(root()->flags_c & LUMO_NODE_C_PLAYING);
    EXPECT_EQ(lumo_process_queued_gotos(player), 1);
    EXPECT_EQ(shown(), "1:#1@30 3:#3@3");
}

TEST_F(PlayheadTest, OnlyTheLastOfTwoQueuedJumpsOfAClipIsPerformed) {
    ASSERT_TRUE(start(jump_movie()));
    lumo_goto_frame(player, root(), 1, 3, LUMO_GOTO_STOP, 0);
    SeekRequest *first = player->seek_head;
    lumo_goto_frame(player, root(), 1, 1, LUMO_GOTO_STOP, 0);
    ASSERT_NE(first, nullptr);
    // Cancelling clears the target but leaves the request allocated, since this line still reads
    // it. Code that walks the queue must therefore expect requests without a target.
    EXPECT_EQ(first->target, nullptr);  // cancelled
    EXPECT_EQ(root()->seek_request, player->seek_tail);
    EXPECT_EQ(frame(), 2u);
    // Two jumps were asked for but only one is performed, and the result is 1; with the queue
    // empty the next call gives 0.
    EXPECT_EQ(lumo_process_queued_gotos(player), 1);
    EXPECT_EQ(shown(), "1:#1@10 2:#2@1");
    EXPECT_EQ(root()->last_frame_run, 1);
    EXPECT_EQ(lumo_process_queued_gotos(player), 0);
}

TEST_F(PlayheadTest, TheHostJumpDiscardsJumpsQueuedBefore) {
    DefineSprite sprite(10);
    sprite.add(place(1, 1)).add(show_frame()).add(move(1, 10)).add(show_frame());
    Movie m;
    m.add(square(1)).add(sprite).add(place(1, 10)).add(show_frame()).add(show_frame());
    ASSERT_TRUE(start(m));
    DisplayNode *clip = at(1);
    lumo_goto_frame(player, clip, 1, 1, LUMO_GOTO_STOP, 0);
    ASSERT_NE(clip->seek_request, nullptr);
    // Immediate jumps are not switched on here, so the host's request stays in the queue and can
    // be examined. It must be the only one, and the clip must no longer point to its dropped
    // request.
    LumoPlayerGotoFrameRS(player, 1, 1);
    EXPECT_EQ(clip->seek_request, nullptr);
    ASSERT_NE(player->seek_head, nullptr);
    EXPECT_EQ(player->seek_head->target, root());
    EXPECT_EQ(player->seek_head, player->seek_tail);
}

TEST_F(PlayheadTest, NestedClipsFollowAFullJumpModuloTheirLength) {
    DefineSprite sprite(10);
    for (int f = 0; f < 4; f++) {
        if (f == 0) sprite.add(place(1, 1));
        else sprite.add(move(1, 10 * f));
        sprite.add(show_frame());
    }
    Movie m;
    m.add(square(1)).add(sprite).add(show_frame()).add(place(1, 10)).add(show_frame());  // placed in frame 1
    for (int f = 2; f < 8; f++) m.add(show_frame());
    LumoConfigureBool(2, 1);
    ASSERT_TRUE(start(m));
    // The clip is placed in root frame 1 and has four frames, so it shows frame (root - 1) % 4 +
    // 1: root frame 4 gives 4, 5 wraps to 1, and 7 gives 6 % 4 + 1 = 3. The order mixes forward
    // and backward jumps, so the result must not depend on where the clip was before.
    const struct {
        int32_t root_frame;
        uint32_t clip_frame;
        const char *clip_shows;
    } cases[] = {{4, 4, "1:#1@30"}, {5, 1, "1:#1"}, {2, 2, "1:#1@10"}, {7, 3, "1:#1@20"}, {1, 1, "1:#1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.root_frame);
        LumoPlayerGotoFrameRS(player, c.root_frame, 1);
        ASSERT_NE(at(1), nullptr);
        EXPECT_EQ(at(1)->current_frame, c.clip_frame);
        EXPECT_EQ(timeline::shown(at(1)), c.clip_shows);
    }
}

TEST_F(PlayheadTest, AJumpTickHoldsTheSubtreeInBothTimelineBehaviours) {
    DefineSprite sprite(10);
    sprite.add(place(1, 1)).add(show_frame()).add(move(1, 10)).add(show_frame()).add(move(1, 20)).add(show_frame());
    Movie m;
    m.add(square(1)).add(square(2)).add(sprite).add(place(1, 10)).add(show_frame());
    m.add(show_frame()).add(place(2, 2)).add(show_frame()).add(show_frame()).add(show_frame());
    for (uint32_t behaviour : {0x7FFFFFFFu, 1u}) {
        SCOPED_TRACE(behaviour);
        // Set before start(), so that the whole life of this pass's player runs under one
        // behaviour.
        LumoConfigureVersionedBehavior(128, (int32_t)behaviour);
        ASSERT_TRUE(start(m));
        DisplayNode *clip = at(1);
        LumoPlayerGotoFrameRS(player, 2, 0);
        tick();
        EXPECT_EQ(frame(), 3u);
        EXPECT_EQ(shown(), "1:#10*1 2:#2");
        EXPECT_EQ(timeline::shown(clip), "1:#1");  // held during the jump's tick
        // The one difference between the two behaviours checked here: with 1 the seek state is
        // already cleared after the jump's tick, otherwise it is still 1. In both, the clip stays
        // put for this tick and advances with the root on the next.
        EXPECT_EQ(root()->seek_state, behaviour == 1 ? 0 : 1);
        tick();
        EXPECT_EQ(frame(), 4u);
        EXPECT_EQ(timeline::shown(clip), "1:#1@10");
        destroy(player);
    }
}

TEST_F(PlayheadTest, GotoFrameRefusesNullAndDeadPlayers) {
    LumoPlayerGotoFrameRS(nullptr, 1, 0);
    // Exactly one report is expected, and its text must name the function that was called, so that
    // a host can tell which call had no player.
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->last().code, LUMO_ERROR_INVALID_PLAYER);
    EXPECT_NE(log->last().text.find("LumoPlayerGotoFrameRS"), std::string::npos);
    ASSERT_TRUE(start(jump_movie()));
    // Marks a running player as dead without destroying it, so its fields can still be read. The
    // jump must then leave both the frame and the queue as they were.
    player->valid = 0;
    LumoPlayerGotoFrameRS(player, 3, 1);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(player->seek_head, nullptr);
    player->valid = 1;
}

}  // namespace
