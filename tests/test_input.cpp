// Input events, focus, tab order and the clipboard (host side): the dispatcher and its result words, mouse
// moves with the mouse-over chain and the rolled-over and rolled-out lists across nested clips and
// buttons, clicks and double clicks, right and middle buttons, the wheel, keys with their characters and
// modifiers, focus by mouse, by the host and by Tab (automatic order and tab indexes over trees of a few
// hundred objects), the focusable objects, dragging, the clipboard exports, and what happens without a
// virtual machine, on a dead player and after a fatal error.
#include <algorithm>
#include <functional>

#include "display_dump.h"
#include "input_support.h"
#include "lumo_font.h"

using namespace input;

namespace {

// Drives a player with host events and checks what comes back: the events the recorder was sent,
// the result words and the player's own fields. The tests share one routine: start() makes the
// player p from a movie, helpers such as move, down and key send it events, and events() hands
// over the record and empties it, so a bare events() call just drops what came before. The
// recorder's listened and prevented sets play the part of script listeners, by event type. Trees
// and orders that a test compares with are worked out by the test itself from the node flags.
struct InputTest : InputFixture {};

// Declared ahead because the listened bit test needs a field before the definition, which stands
// with the key tests.
DisplayNode *add_field(Lumo *player, bool editable);

// ---- the dispatcher and its result words ---------------------------------------------------------------------

TEST_F(InputTest, ResultWordsTellTakenTabPreventedListenedAndTheFocusChange) {
    // The tests rely on this layout: inner lies in outer at 100, 0, outer's own square is hit at
    // 125, 5, a square of the main timeline at 205, 5 and the button at 305, 5. Nothing lies at 5,
    // 100.
    ASSERT_NE(start(nested_movie()), nullptr);
    ASSERT_EQ(move(105, 5), 1);
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAKEN) << "over inner: an object took the move";
    EXPECT_EQ(result[1], 0u);
    EXPECT_EQ(result[2], 0u);
    move(5, 100);
    EXPECT_EQ(result[0], 0u) << "over nothing: the stage";

    move(105, 5);
    // From here a press counts as heard, so the same press on inner that would give TAKEN alone
    // gives TAKEN and LISTENED.
    recorder.listened.insert(LUMO_AS3_EVENT_MOUSE_DOWN);
    down();
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_TAKEN | LUMO_RESULT_LISTENED));
    // The type is put in the prevented set only, yet LISTENED is expected too, since only a
    // listener can prevent an event.
    recorder.prevented.insert(LUMO_AS3_EVENT_MOUSE_UP);
    up();
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_TAKEN | LUMO_RESULT_PREVENTED | LUMO_RESULT_LISTENED));
    // A listener of the move itself, and of keys (the stage's when nothing has the focus), is heard too.
    recorder.listened.insert(LUMO_AS3_EVENT_MOUSE_MOVE);
    // One pixel further than the last move, because a second move to the same pixel would be
    // dropped and write no result.
    move(106, 5);
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_TAKEN | LUMO_RESULT_LISTENED));
    recorder.listened.insert(LUMO_AS3_EVENT_KEY_DOWN);
    // With no focus the key goes to the stage, so TAKEN stays clear and LISTENED stands alone.
    key(65);
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_LISTENED);
    key(65, false);
    EXPECT_EQ(result[0], 0u) << "no keyUp listener";
    recorder.listened.clear();
    recorder.prevented.clear();

    // Gives Tab an object to land on; the movie is otherwise used here without one.
    DisplayNode *outer = named("outer");
    outer->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    key(9);
    EXPECT_EQ(p->focus, outer);
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAB_MOVED) << "no focus before the key: the stage took it";
    EXPECT_EQ(result[1], (uint32_t)LUMO_FOCUS_GAINED);
    // Drops the events of the Tab press, so that the list checked below holds only those of the
    // lost focus.
    events();
    LumoEvent lost;
    // Losing the focus to the host is announced as a mouseFocusChange with no related object, then
    // as focusOut, both sent to the object that had it.
    LumoMakeEventFocusLost(&lost);
    send(lost);
    EXPECT_EQ(p->focus, nullptr);
    EXPECT_EQ(result[1], (uint32_t)LUMO_FOCUS_LOST);
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseFocusChange@outer>-", "focusOut@outer>-"}));
}

// The listened bit covers every event a host event makes, not only the one it is named after: a release
// that clicks, a move that rolls over or out, a press on nothing (the stage), the focus events of Tab and
// of a lost focus, the change of a typed character, the stage's resize and the broadcasts. Each case sends
// its last event once with a listener of the type and once without any.
TEST_F(InputTest, TheListenedBitCoversEveryEventAHostEventDispatches) {
    // One row of the table: the event type to listen for, steps to bring the player into place,
    // and the steps whose last host event must carry the bit.
    struct Case {
        int32_t listened;
        std::function<void(InputTest *)> prepare;  // may be empty
        std::function<void(InputTest *)> send;
        bool typed = false;  // the focused input field takes the event
    };
    // Serves both as a preparation, to clear the focus before Tab gives it, and as the event under
    // test, after Tab has given it.
    auto focus_lost = [](InputTest *t) {
        LumoEvent e;
        LumoMakeEventFocusLost(&e);
        t->send(e);
    };
    auto tab = [](InputTest *t) { t->key(9); };
    auto type_into_field = [](InputTest *t) { t->character('k'); };
    // Turns a function that fills in an event into a sender. It takes a plain function pointer,
    // which the lambdas without captures below convert to.
    auto host_event = [](void (*make)(LumoEvent *)) {
        return [make](InputTest *t) {
            LumoEvent e;
            make(&e);
            t->send(e);
        };
    };
    // The activation maker wants a type besides the event, so these two wrappers fix the type and
    // fit the one-argument form host_event takes.
    auto activate = [](LumoEvent *e) { LumoMakeEventActivate(e, LUMO_EVENT_ACTIVATE); };
    auto deactivate = [](LumoEvent *e) { LumoMakeEventActivate(e, LUMO_EVENT_DEACTIVATE); };
    // A row may send several host events, but the result words are written anew for each, so only
    // the last one is judged. In the first row that is the release, whose mouseUp nobody hears
    // while its click is heard.
    const Case cases[] = {
        {LUMO_AS3_EVENT_CLICK, nullptr, [](InputTest *t) { t->move(105, 5); t->down(); t->up(); }},
        {LUMO_AS3_EVENT_ROLL_OVER, nullptr, [](InputTest *t) { t->move(5, 100); t->move(105, 5); }},
        {LUMO_AS3_EVENT_MOUSE_OVER, nullptr, [](InputTest *t) { t->move(5, 100); t->move(105, 5); }},
        {LUMO_AS3_EVENT_MOUSE_OUT, nullptr, [](InputTest *t) { t->move(105, 5); t->move(5, 100); }},
        {LUMO_AS3_EVENT_ROLL_OUT, nullptr, [](InputTest *t) { t->move(105, 5); t->move(5, 100); }},
        {LUMO_AS3_EVENT_CLICK, nullptr, [](InputTest *t) { t->move(5, 100); t->down(); t->up(); }},
        {LUMO_AS3_EVENT_KEY_FOCUS_CHANGE, focus_lost, tab},
        {LUMO_AS3_EVENT_FOCUS_IN, focus_lost, tab},
        {LUMO_AS3_EVENT_FOCUS_OUT, tab, focus_lost},
        {LUMO_AS3_EVENT_MOUSE_FOCUS_CHANGE, tab, focus_lost},
        {LUMO_AS3_EVENT_RESIZE, nullptr, host_event(LumoMakeEventResize)},
        {LUMO_AS3_EVENT_ACTIVATE, nullptr, host_event(activate)},
        {LUMO_AS3_EVENT_DEACTIVATE, nullptr, host_event(deactivate)},
        {LUMO_AS3_EVENT_MOUSE_LEAVE, nullptr, host_event(LumoMakeEventMouseLeave)},
        {LUMO_AS3_EVENT_TEXT_INPUT, nullptr, type_into_field, true},
        {LUMO_AS3_EVENT_CHANGE, nullptr, type_into_field, true},
    };
    ASSERT_NE(start(nested_movie()), nullptr);
    named("outer")->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    DisplayNode *field = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(event_name(c.listened));
        if (c.typed && field == nullptr) {
            // The typing cases come last: the field lies over the clips the mouse cases use.
            field = add_field(p, true);
            // The focus is set straight in the player, which sends no focus events.
            p->focus = field;
        }
        // The round with a listener comes first, then the same steps without one, so each row
        // proves both that the bit is set and that it is not set by chance.
        for (int listened = 1; listened >= 0; listened--) {
            // Parks the mouse at a pixel that no row uses, so the row's first move is not dropped
            // as a repeat and rollovers start from outside the clips.
            move(300, 300);
            recorder.listened.clear();
            if (c.prepare) c.prepare(this);
            // The listener goes in after the preparation, so the steps that only set the scene run
            // unheard.
            if (listened) recorder.listened.insert(c.listened);
            c.send(this);
            EXPECT_EQ((result[0] & LUMO_RESULT_LISTENED) != 0, listened != 0)
                << (listened ? "listened" : "nothing listened");
            recorder.listened.clear();
            // Two seconds on, so that the press of the next round cannot pair up with this one as
            // a double click.
            at(now + 2);
        }
    }
}

TEST_F(InputTest, TheHostsFlagsSendEventsToTheStageAndKeepTabFromMovingTheFocus) {
    ASSERT_NE(start(nested_movie()), nullptr);
    // The last argument holds flags the host passes in with the event. TAKEN going in means the
    // host has used the event itself, so the objects under the mouse are not to get it.
    move(105, 5, LUMO_RESULT_TAKEN);
    EXPECT_EQ(events(), (std::vector<std::string>{"mouseMove@stage", "rollOver@inner", "rollOver@outer", "rollOver@root",
                                                  "mouseOver@inner"}))
        << "the move itself goes to the stage; the rollovers still follow the mouse";
    down(LUMO_RESULT_TAKEN);
    EXPECT_EQ(events(), std::vector<std::string>{"mouseDown@stage"});
    EXPECT_EQ(p->pressed_button, LUMO_PRESSED_NONE) << "a press the host kept from the objects clicks nothing";
    LumoEvent wheel;
    LumoMakeEventMouseWheel(&wheel, 3);
    send(wheel, LUMO_RESULT_TAKEN);
    EXPECT_TRUE(events().empty()) << "a wheel for the stage is not sent at all";

    DisplayNode *outer = named("outer");
    outer->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    // TAB_MOVED going in says that the host deals with Tab itself. Although outer could take the
    // focus, it stays empty.
    key(9, true, 0, LUMO_RESULT_TAB_MOVED);
    EXPECT_EQ(p->focus, nullptr);
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAB_MOVED) << "the flags come back as they went in";
}

TEST_F(InputTest, TwoMovesToOnePixelSendOneAndOtherEventsCarryTheLastPosition) {
    ASSERT_NE(start(nested_movie()), nullptr);
    move(5, 100);
    // Clears the record of the first move, so that an empty record after the second proves the
    // drop.
    events();
    EXPECT_EQ(move(5, 100), 1) << "a dropped move is handled";
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(result[0], 0xEEEEEEEEu) << "a dropped move writes no result";
    LumoEvent click;
    LumoMakeEventMouseButton(&click, LUMO_EVENT_LEFT_DOWN);
    // Coordinates the player must not use for a button event: the last position stays 5, 100,
    // where the last move left it.
    click.x = 123, click.y = 456;
    // A copy taken before the dispatch, compared byte by byte afterwards, shows that the player
    // puts the last position into a record of its own.
    const LumoEvent before = click;
    // The result pointer may be null for a host that does not want the words.
    EXPECT_EQ(LumoPlayerDispatchEventRS(p, &click, nullptr), 1);
    EXPECT_EQ(memcmp(&click, &before, sizeof click), 0) << "the host's record is left as it was";
    EXPECT_EQ(p->last_event_position[0], 5);
    EXPECT_EQ(p->last_event_position[1], 100);
}

// Handled events answer 1, failures 0; a null event and a paused player do nothing and answer 1.
TEST_F(InputTest, NullEventsDeadPlayersAndBusyPlayersAreAnsweredWithoutWork) {
    ASSERT_NE(start(nested_movie()), nullptr);
    EXPECT_EQ(LumoPlayerDispatchEventRS(p, nullptr, result), 1);
    p->script_running = 1;  // a host call is running on the player
    // Each move in this test goes to a new pixel, from 105 to 108. A repeated pixel would be
    // dropped and answered 1, which would hide why the event did nothing.
    EXPECT_EQ(move(105, 5), 0);
    p->script_running = 0;
    EXPECT_TRUE(events().empty());
    p->valid = 0;
    // A player marked as not valid refuses events with 0, whereas the paused one below answers 1
    // and skips the work.
    EXPECT_EQ(move(106, 5), 0);
    p->valid = 1;
    p->viewscope_paused = 1;
    EXPECT_EQ(move(107, 5), 1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(result[0], 0xEEEEEEEEu) << "a paused player writes no result";
    p->viewscope_paused = 0;
    // Once the pause is lifted the next move is processed, so none of the refusals before has left
    // the player stuck.
    EXPECT_EQ(move(108, 5), 1);
    EXPECT_FALSE(events().empty());
}

TEST_F(InputTest, AFatalErrorDuringAnEventFailsItAndThePlayerLivesOn) {
    ASSERT_NE(start(nested_movie()), nullptr);
    Lumo *player = p;
    // Raises the error from inside the dispatch, at the moment mouseDown is sent. The move before
    // it passes untouched, so the failure falls in the middle of the press.
    recorder.on_send = [player](const Sent &s) {
        if (s.type == LUMO_AS3_EVENT_MOUSE_DOWN) lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
    };
    move(105, 5);
    // The press is answered with 0, but the error ends that event only: the player stays valid and
    // takes the release that follows.
    EXPECT_EQ(down(), 0);
    EXPECT_EQ(LumoPlayerGetValid(p), 1);
    recorder.on_send = nullptr;
    EXPECT_EQ(up(), 1);
    // An event cut short must still give back its hold on the busy count; anything left above 0
    // here would come from the failed press.
    EXPECT_EQ(p->busy, 0u);
}

TEST_F(InputTest, WithoutAVirtualMachineEventsOnlyMoveTheMouseAndTheTickDrivesTheButtons) {
    // The second argument starts the player without a virtual machine.
    ASSERT_NE(start(nested_movie(), false), nullptr);
    DisplayNode *button = named("button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(move(305, 5), 1);
    EXPECT_EQ(result[0], 0xEEEEEEEEu) << "nothing is processed";
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(p->last_event_position[0], 305);
    // The move has only stored its position. The button hears of it with the next tick.
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_IDLE);
    // The clock has to move on before the tick, here by a twenty-fourth of a second.
    at(now + 1.0 / 24);
    LumoPlayerTickRS(p);
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_OVER_UP) << "the tick replays the mouse at its last position";
    EXPECT_EQ(button->button_state, LUMO_BUTTON_SLOT_OVER);
    LumoPlayerEnableMouseProcessing(p, 0);
    // The mouse leaves the button, yet the state below stays OVER_UP, since with processing off
    // the tick does not look at the new position.
    move(5, 100);
    at(now + 1.0 / 24);
    LumoPlayerTickRS(p);
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_OVER_UP) << "mouse processing off: no replay";
}

TEST_F(InputTest, ActivationResizeMouseLeaveAndFocusLostGoWhereTheyBelong) {
    ASSERT_NE(start(nested_movie()), nullptr);
    LumoEvent e;
    // Both types go through the same maker, so the loop covers activation and deactivation with
    // one record.
    for (int32_t type : {LUMO_EVENT_ACTIVATE, LUMO_EVENT_DEACTIVATE}) {
        LumoMakeEventActivate(&e, type);
        send(e);
    }
    LumoMakeEventMouseLeave(&e);
    send(e);
    LumoMakeEventResize(&e);
    send(e);
    LumoMakeEventFocusLost(&e);
    send(e);  // no focus: nothing to lose
    // Only resize has a target, the stage; the other three are broadcasts and print without one.
    // The lost focus adds nothing to the list because no object had it.
    EXPECT_EQ(events(), (std::vector<std::string>{"activate", "deactivate", "mouseLeave", "resize@stage"}));
    EXPECT_EQ(recorder.sent.size(), 0u);
}

// ---- the mouse-over chain -----------------------------------------------------------------------------------

TEST_F(InputTest, MovingAcrossNestedClipsSendsOutOverAndTheRolledLists) {
    ASSERT_NE(start(nested_movie()), nullptr);
    // The rollOver events go from the hit object outward through its ancestors, and mouseOver for
    // the hit object alone comes last. The part after ">" is the related object, "-" when there is
    // none.
    move(105, 5);  // onto inner
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@inner>-", "rollOver@inner>-", "rollOver@outer>-",
                                                      "rollOver@root>-", "mouseOver@inner>-"}));
    // Outer was already in the chain through its child, so it gets mouseOver but no rollOver, and
    // only inner rolls out.
    move(125, 5);  // onto outer's own square: from the child to its parent
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@outer>-", "mouseOut@inner>outer", "rollOut@inner>outer",
                                                      "mouseOver@outer>inner"}));
    // The way back mirrors the step before: outer gets mouseOut but no rollOut, because it is
    // still an ancestor of what is under the mouse.
    move(105, 6);  // back to the child
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@inner>-", "mouseOut@outer>inner", "rollOver@inner>outer",
                                                      "mouseOver@inner>outer"}));
    // Rolling out runs from the outermost object inward, root, outer, inner, which is the reverse
    // of rolling over.
    move(205, 5);  // onto the main timeline's square: nothing is under the mouse
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@stage>-", "mouseOut@inner>-", "rollOut@root>-",
                                                      "rollOut@outer>-", "rollOut@inner>-"}));
    EXPECT_EQ(p->mouse_over_count, 0u);
    EXPECT_EQ(named("inner")->pin_count, 0) << "every list is unpinned after its events";
}

TEST_F(InputTest, TheMouseOverChainMarksTheObjectAndItsAncestors) {
    ASSERT_NE(start(nested_movie()), nullptr);
    move(105, 5);
    DisplayNode *inner = named("inner");
    // The chain starts with the hit object at index 0 and ends with the stage, so inner is entry 0
    // and the stage entry 3. The stage is in the chain though no rollOver is sent to it.
    ASSERT_EQ(p->mouse_over_count, 4u) << "inner, outer, root and the stage";
    EXPECT_EQ(p->mouse_over_chain[0], inner);
    EXPECT_EQ(p->mouse_over_chain[3], &p->stage_node);
    for (uint32_t i = 0; i < p->mouse_over_count; i++) EXPECT_NE(p->mouse_over_chain[i]->flags_c & LUMO_NODE_C_MOUSE_OVER, 0);
    // Moving to the button rebuilds the chain. Nodes that drop out must lose their mark, or a
    // later move would take them for still rolled over.
    move(305, 5);
    EXPECT_EQ(inner->flags_c & LUMO_NODE_C_MOUSE_OVER, 0);
    EXPECT_EQ(p->mouse_over_chain[0], named("button"));
}

TEST_F(InputTest, MouseDisabledNodesAreLeftOutOfTheRolledLists) {
    ASSERT_NE(start(nested_movie()), nullptr);
    named("outer")->flags_d &= (uint8_t)~LUMO_NODE_D_MOUSE_ENABLED;
    // With the mouse off for outer itself but on for its children, inner can still be hit. That
    // leaves outer as an ancestor to be skipped rather than a wall before inner.
    named("outer")->flags_d |= LUMO_NODE_D_MOUSE_CHILDREN;
    move(105, 5);
    std::vector<std::string> sent = events();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "rollOver@outer"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "rollOver@inner"), 1);
}

// Buttons inside clips: "top" (at 100, 0) holds "mid" and the button "second" at 40, 0; "mid" holds the
// button "first" and a square of its own at 20, 0.
swfw::Movie nested_buttons_movie() {
    using namespace swfw;
    Movie m;
    m.add(timeline::square(1));
    // One record with all four state bits: the same square is shown for up, over and down and also
    // serves as the hit area.
    ButtonEntry states;
    states.id = 1;
    states.states = button_state::Up | button_state::Over | button_state::Down | button_state::HitTest;
    m.add(DefineButton2{4, false, {states}, {}, {}}.tag());
    // Mid has the button at its origin and a square at 20, so both can be hit separately.
    DefineSprite mid(5);
    mid.add(timeline::place(1, 4, 0, "first")).add(timeline::place(2, 1, 20)).add(show_frame());
    m.add(mid.tag());
    DefineSprite top(6);
    // Button character 4 is used a second time here, as "second". With top placed at 100, the
    // stage sees first at 100, mid's square at 120 and second at 140, which gives the positions
    // 105, 125 and 145 used by the test.
    top.add(timeline::place(1, 5, 0, "mid")).add(timeline::place(2, 4, 40, "second")).add(show_frame());
    m.add(top.tag());
    m.add(timeline::place(1, 6, 100, "top")).add(show_frame());
    return m;
}

TEST_F(InputTest, MovingAcrossNestedButtonsRollsOverAndOutOnlyWhatChanged) {
    ASSERT_NE(start(nested_buttons_movie()), nullptr);
    DisplayNode *first = named("first");
    move(105, 5);
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@first>-", "rollOver@first>-", "rollOver@mid>-",
                                                      "rollOver@top>-", "rollOver@root>-", "mouseOver@first>-"}));
    EXPECT_EQ(first->tracking_state, LUMO_TRACK_OVER_UP);
    // Going from the button to its parent's square leaves mid, top and root under the mouse, so
    // just first rolls out and nothing rolls over.
    move(125, 5);  // mid's own square
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@mid>-", "mouseOut@first>mid", "rollOut@first>mid",
                                                      "mouseOver@mid>first"}));
    EXPECT_EQ(first->tracking_state, LUMO_TRACK_IDLE);
    // Second and mid share the parent top. The change stops there: mid rolls out, second rolls
    // over, and top and root hear nothing.
    move(145, 5);  // the second button, a sibling of mid
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@second>-", "mouseOut@mid>second", "rollOut@mid>second",
                                                      "rollOver@second>mid", "mouseOver@second>mid"}));
    EXPECT_EQ(named("second")->tracking_state, LUMO_TRACK_OVER_UP);
    // One move enters two levels at once: first and mid both roll over, the inner one before the
    // outer, and both name second as the object the mouse came from.
    move(106, 5);  // straight back to the first button
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseMove@first>-", "mouseOut@second>first",
                                                      "rollOut@second>first", "rollOver@first>second",
                                                      "rollOver@mid>second", "mouseOver@first>second"}));
}

// A chain of clips nested 150 deep, each holding the next at 0, 0, the innermost a square.
swfw::Movie deep_movie(int depth) {
    using namespace swfw;
    Movie m;
    m.add(timeline::square(1));
    // Each round defines clip 2 + level holding character 1 + level, that is, the one defined just
    // before. Level 0 gives clip 2 holding the square 1; with a depth of 150 the last is clip 151
    // holding 150.
    for (int level = 0; level < depth; level++) {
        DefineSprite clip((uint16_t)(2 + level));
        clip.add(timeline::place(1, (uint16_t)(1 + level))).add(show_frame());
        m.add(clip.tag());
    }
    // Character 1 + depth is the outermost clip. Placed at 50, it puts the innermost square there
    // as well, since every clip inside lies at the origin of its parent.
    m.add(timeline::place(1, (uint16_t)(1 + depth), 50)).add(show_frame());
    return m;
}

TEST_F(InputTest, BothRolledListsHoldAtMostAHundredNodes) {
    ASSERT_NE(start(deep_movie(150)), nullptr);
    // The 150 clips and the root make 151 objects that roll over at once, more than the list
    // holds, so 51 of them get no event.
    move(55, 5);
    std::vector<std::string> sent = events();
    // The rfind with position 0 is a test for a prefix, so the count takes in every rollOver
    // whatever its target.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string &s) { return s.rfind("rollOver", 0) == 0; }), 100);
    // The way out meets the same limit, and the chain is still emptied as a whole although not
    // every object was told.
    move(5, 100);
    sent = events();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string &s) { return s.rfind("rollOut", 0) == 0; }), 100);
    EXPECT_EQ(p->mouse_over_count, 0u);
}

TEST_F(InputTest, AButtonUnderTheMouseGoesOverDownAndHoldsTheCapture) {
    ASSERT_NE(start(nested_movie()), nullptr);
    DisplayNode *button = named("button");
    move(305, 5);
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_OVER_UP);
    // The press makes this button the captured one, which keeps it tracking while the mouse is
    // held, whatever lies beneath.
    down();
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_OVER_DOWN);
    EXPECT_EQ(button->button_state, LUMO_BUTTON_SLOT_DOWN);
    EXPECT_EQ(p->captured_button, button);
    // The mouse is now over inner, but the capture still sends the change to the button: OUT_DOWN
    // instead of IDLE.
    move(105, 5);
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_OUT_DOWN) << "pressed and dragged out";
    EXPECT_EQ(p->captured_button, button);
    // Released away from the button, it falls back to IDLE at once. The capture itself lasts until
    // the next move.
    up();
    EXPECT_EQ(button->tracking_state, LUMO_TRACK_IDLE);
    move(106, 5);
    EXPECT_EQ(p->captured_button, nullptr) << "no button down: the capture ends with the next move";
}

// ---- clicks -------------------------------------------------------------------------------------------------

TEST_F(InputTest, APressAndReleaseOnOneObjectClickItAndOnTwoObjectsNothing) {
    ASSERT_NE(start(nested_movie()), nullptr);
    move(105, 5);
    events();
    down();
    up();
    EXPECT_EQ(events(), (std::vector<std::string>{"mouseDown@inner", "mouseUp@inner", "click@inner"}));
    // Lets the double click time run out, so that the next press starts a fresh click.
    at(now + 2);
    down();
    // Press and release now have different targets, inner and outer, so the release gives its
    // mouseUp and no click follows.
    move(125, 5);
    events();
    up();
    EXPECT_EQ(events(), std::vector<std::string>{"mouseUp@outer"});
    at(now + 2);
    move(5, 100);
    events();
    down();
    up();
    EXPECT_EQ(events(), (std::vector<std::string>{"mouseDown@stage", "mouseUp@stage", "click@stage"}))
        << "the stage is the press target for nothing";
}

TEST_F(InputTest, DoubleClicksNeedTheEnabledFlagAndTheTimeFromTheFirstPress) {
    // The times are offsets in seconds from the first press. The expected list holds the events of
    // the second press and release only.
    struct Case {
        const char *name;
        bool enabled;
        double press2, release2;  // after the first press at 0 (released at 0.1)
        std::vector<std::string> second;
    } cases[] = {
        {"quick on an enabled object", true, 0.2, 0.3, {"mouseDown@inner", "mouseUp@inner", "doubleClick@inner"}},
        {"quick, not enabled: a click like any other", false, 0.2, 0.3, {"mouseDown@inner", "mouseUp@inner", "click@inner"}},
        {"the second release too late", true, 0.2, 0.6, {"mouseDown@inner", "mouseUp@inner", "click@inner"}},
        {"counted from the first press", true, 0.45, 0.55, {"mouseDown@inner", "mouseUp@inner", "click@inner"}},
    };
    for (const Case &c : cases) {
        // Every row runs on a player of its own, started here and ended by finish() below, so no
        // double click state passes from one row to the next.
        ASSERT_NE(start(nested_movie()), nullptr) << c.name;
        DisplayNode *inner = named("inner");
        if (c.enabled) inner->flags_d |= LUMO_NODE_D_DOUBLE_CLICK;
        move(105, 5);
        double t0 = now;
        down();
        at(t0 + 0.1);
        up();
        events();
        // In the last row the second press at 0.45 and release at 0.55 are only 0.1 apart, but the
        // release is 0.55 from the first press and that is what counts, so it is a plain click.
        at(t0 + c.press2);
        down();
        at(t0 + c.release2);
        up();
        EXPECT_EQ(events(), c.second) << c.name;
        finish();
    }
}

TEST_F(InputTest, TheDoubleClickTimeIsTheLibrarysInMilliseconds) {
    ASSERT_NE(start(nested_movie()), nullptr);
    named("inner")->flags_d |= LUMO_NODE_D_DOUBLE_CLICK;
    // Given in milliseconds and kept in seconds: 100 becomes 0.1.
    LumoSetDoubleClickTime(100);
    EXPECT_FLOAT_EQ(lumo_double_click_time, 0.1f);
    move(105, 5);
    double t0 = now;
    down();
    at(t0 + 0.05);
    up();
    // The second press at 0.08 is inside the 0.1 seconds, the release at 0.15 is not, so no
    // doubleClick may come even on an enabled object.
    at(t0 + 0.08);
    down();
    at(t0 + 0.15);
    up();
    std::vector<std::string> sent = events();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "doubleClick@inner"), 0);
    // This call names no player either and writes the same library-wide value: 800 becomes 0.8.
    LumoPlayerDoubleClickTime(800);
    EXPECT_FLOAT_EQ(lumo_double_click_time, 0.8f);
}

TEST_F(InputTest, RightAndMiddleButtonsClickOnTheirOwnAndNeverTakeTheLeftsPress) {
    ASSERT_NE(start(nested_movie()), nullptr);
    move(105, 5);
    events();
    // Right and middle each make their own full set of down, up and click, in the same order as
    // the left button.
    button(LUMO_EVENT_RIGHT_DOWN);
    button(LUMO_EVENT_RIGHT_UP);
    button(LUMO_EVENT_MIDDLE_DOWN);
    button(LUMO_EVENT_MIDDLE_UP);
    EXPECT_EQ(events(), (std::vector<std::string>{"rightMouseDown@inner", "rightMouseUp@inner", "rightClick@inner",
                                                  "middleMouseDown@inner", "middleMouseUp@inner", "middleClick@inner"}));
    down();
    // The left button is still held when the right one goes down.
    button(LUMO_EVENT_RIGHT_DOWN);
    EXPECT_EQ(p->pressed_button, LUMO_PRESSED_LEFT) << "the right button does not become the pressed one";
    EXPECT_EQ(p->double_click_state, (uint32_t)LUMO_DOUBLE_CLICK_IDLE) << "and ends a double click in the making";
}

TEST_F(InputTest, TheWheelGoesToTheObjectUnderTheMouseWithItsDelta) {
    ASSERT_NE(start(nested_movie()), nullptr);
    move(105, 5);
    events();
    LumoEvent wheel;
    LumoMakeEventMouseWheel(&wheel, -120);
    send(wheel);
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_EQ(recorder.sent[0].mouse.delta, -120);
    // A wheel is marked TAKEN only once it has a listener. That differs from a move or a press,
    // which an object takes just by lying under the mouse.
    EXPECT_EQ(result[0], 0u) << "nobody listened";
    recorder.listened.insert(LUMO_AS3_EVENT_MOUSE_WHEEL);
    // The same record is sent again; no move is needed in between, since the wheel goes by the
    // last position.
    send(wheel);
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_TAKEN | LUMO_RESULT_LISTENED));
    recorder.prevented.insert(LUMO_AS3_EVENT_MOUSE_WHEEL);
    send(wheel);
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_TAKEN | LUMO_RESULT_LISTENED | LUMO_RESULT_PREVENTED));
    // The record has kept all three wheels, as nothing emptied it since the move; the first was
    // sent even though nobody listened.
    EXPECT_EQ(events()[0], "mouseWheel@inner");
}

TEST_F(InputTest, MouseEventsCarryTheStagePosition) {
    ASSERT_NE(start(nested_movie()), nullptr);
    // Twice the stage size in both directions, so display position 210, 10 is stage position 105,
    // 5.
    LumoPlayerSetDisplaySize(p, 640, 480);  // two display pixels a stage pixel
    move(210, 10);
    ASSERT_FALSE(recorder.sent.empty());
    EXPECT_EQ(recorder.sent[0].mouse.stage_x, 105.0f);
    EXPECT_EQ(recorder.sent[0].mouse.stage_y, 5.0f);
    EXPECT_EQ(p->under_mouse, named("inner")) << "the hit tests run in display pixels";
}

// ---- dragging -----------------------------------------------------------------------------------------------

TEST_F(InputTest, ADraggedObjectFollowsTheMouseWithinItsBoundsAndMeetsItsDropTarget) {
    ASSERT_NE(start(nested_movie()), nullptr);
    DisplayNode *inner = named("inner");
    // The drag is set up straight in the player's fields: the node that follows, and an offset
    // that is added to the mouse in the parent's coordinates.
    p->drag_node = inner;
    p->drag_offset[0] = 1;
    p->drag_offset[1] = 2;
    // The mouse at 150, 30 is 50, 30 within outer, and the offset 1, 2 makes it 51, 32.
    move(150, 30);
    EXPECT_EQ(inner->matrix[4], 51.0f) << "in outer's coordinates (outer lies at 100, 0)";
    EXPECT_EQ(inner->matrix[5], 32.0f);
    // The bounds are least x, least y, greatest x and greatest y, in the parent's coordinates like
    // the position.
    p->drag_bounds[2] = 40;  // x at most 40
    p->drag_bounds[1] = 35;  // y at least 35
    // Without bounds this would be 61, 33; x is cut to 40 and y raised to 35.
    move(160, 31);
    EXPECT_EQ(inner->matrix[4], 40.0f);
    EXPECT_EQ(inner->matrix[5], 35.0f);
    // Kept at 0, 0 of outer, the object lets the mouse reach outer's own square.
    p->drag_bounds[0] = p->drag_bounds[1] = -555000.0f;
    // Only the upper limits bind now: at 125, 5 the object would go to 26, 7 and is held at 0, 0.
    p->drag_bounds[2] = p->drag_bounds[3] = 0.0f;
    move(125, 5);
    EXPECT_EQ(inner->matrix[4], 0.0f);
    // Outer's own square sits at depth 2. The drop target is this leaf under the mouse, not the
    // clip that holds it.
    DisplayNode *square = lumo_dispobj_at_depth(named("outer"), 2);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(p->leaf_under_mouse, square);
    // The link runs both ways, from the dragged object to its target and from the target back to
    // the object. Both ends have to be cleared together, as the move to 205, 5 checks.
    EXPECT_EQ(inner->drop_target, square);
    EXPECT_EQ(square->drop_chain, inner);
    move(205, 5);  // over the main timeline, which counts as nothing
    EXPECT_EQ(inner->drop_target, nullptr);
    EXPECT_EQ(square->drop_chain, nullptr);
    // Ends the drag, so that the player no longer points at the node.
    p->drag_node = nullptr;
}

// ---- keys ---------------------------------------------------------------------------------------------------

TEST_F(InputTest, KeysCarryTheirCharactersWithAndWithoutShift) {
    ASSERT_NE(start(nested_movie()), nullptr);
    // Each row has the key code, then the character it gives alone and with shift. Keys without a
    // printed character, such as 37 and 112, hand on their own code; Tab with shift gives 0.
    struct Case {
        int32_t key, plain, shifted;
    } cases[] = {{'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {32, 32, 32},   {50, '2', 64},   {48, '0', ')'},   {192, '`', '~'},
                 {220, '\\', '|'}, {188, ',', '<'}, {187, '=', '+'}, {222, '\'', '"'}, {191, '/', '?'}, {9, 9, 0},
                 {13, 13, 13},   {37, 37, 37},   {112, 112, 112}};
    for (const Case &c : cases) {
        for (bool shift : {false, true}) {
            // Shift is really pressed and later released, because the player works out the
            // character from the modifier state it tracks itself.
            if (shift) key(16);
            // Drops the event of the shift key, so that the front of the record is the key under
            // test.
            recorder.sent.clear();
            key(c.key);
            ASSERT_FALSE(recorder.sent.empty());
            const Sent &sent = recorder.sent.front();  // the key event (Tab may move the focus after it)
            EXPECT_EQ(sent.type, LUMO_AS3_EVENT_KEY_DOWN);
            EXPECT_EQ(sent.character, shift ? c.shifted : c.plain) << c.key << (shift ? " shifted" : "");
            EXPECT_EQ(sent.key, c.key);
            if (shift) key(16, false);
            recorder.sent.clear();
        }
    }
}

TEST_F(InputTest, ModifierKeysAreTheOrOfTheirTwoSides) {
    ASSERT_NE(start(nested_movie()), nullptr);
    // The third argument is the side of the keyboard, 0 for one shift key and 2 for the other.
    // Releasing one must not clear a modifier the other still holds.
    key(16, true, 0);
    key(16, true, 2);
    key(16, false, 0);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_SHIFT], 1) << "the right shift is still held";
    key(16, false, 2);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_SHIFT], 0);
    key(17, true, 2);
    key(18, true, 0);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_CONTROL], 1);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_ALT], 1);
    // Each modifier has two neighbouring entries, one for each side, so the one at 2 times the
    // modifier plus 1 is the side that key(17, true, 2) pressed.
    EXPECT_EQ(p->modifier_sides[2 * LUMO_MODIFIER_CONTROL + 1], 1);
    // The host can state the modifiers outright. This replaces what the keys had built up: control
    // was held and is now off.
    LumoPlayerSetShiftState(p, 1, 0, 0, 1);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_SHIFT], 1);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_CONTROL], 0);
    EXPECT_EQ(p->modifier_keys[LUMO_MODIFIER_COMMAND], 1);
    // Characters follow the state the host set, so the key gives a capital although no shift key
    // is down.
    key('Q');
    EXPECT_EQ(recorder.sent.back().character, 'Q');
}

TEST_F(InputTest, KeysGoToTheFocusAndAListenersPreventIsTheirAnswer) {
    ASSERT_NE(start(nested_movie()), nullptr);
    // With nothing focused the stage gets the key, and the result is 0 as the stage does not count
    // as an object that took it.
    key('K');
    EXPECT_EQ(events(), std::vector<std::string>{"keyDown@stage"});
    EXPECT_EQ(result[0], 0u);
    DisplayNode *outer = named("outer");
    p->focus = outer;
    key('K', false);
    EXPECT_EQ(events(), std::vector<std::string>{"keyUp@outer"});
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAKEN);
    // Preventing the event changes only the answer to the host here; outer still counts as having
    // taken the key.
    recorder.prevented.insert(LUMO_AS3_EVENT_KEY_DOWN);
    key('K');
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_TAKEN | LUMO_RESULT_PREVENTED | LUMO_RESULT_LISTENED));
    // The focus is still on outer, but the flag passed in overrides it. The record holds two
    // events by now, the one before for outer and this one at index 1.
    key('K', true, 0, LUMO_RESULT_TAKEN);
    EXPECT_EQ(events()[1], "keyDown@stage") << "the host sent it to the stage";
}

// A text field node placed on the main timeline, editable when asked, named "field".
DisplayNode *add_field(Lumo *player, bool editable) {
    // The field is made by hand and appended after the last child of the root, so it lies above
    // what the movie has placed.
    DisplayNode *field = lumo_create_dynamic_textfield(player);
    lumo_add_child_at(player, &player->root_node, -1, field);
    field->text_field->editable = editable ? 1 : 0;
    // Static, so that the characters remain valid after this function returns.
    static const lumo_char16 name[] = {'f', 'i', 'e', 'l', 'd', 0};
    field->name = name;
    return field;
}

TEST_F(InputTest, AFocusedInputFieldTakesKeysAndCharactersUnlessTheHostKeepsThem) {
    ASSERT_NE(start(nested_movie()), nullptr);
    DisplayNode *field = add_field(p, true);
    p->focus = field;
    EXPECT_EQ(LumoPlayerHasFocusedEditableTextfield(p), 1);
    // An input field takes keys by having the focus, with no listener needed: TAKEN comes without
    // LISTENED.
    key('K');
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAKEN);
    key('K', false);
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAKEN);
    character('k');
    EXPECT_EQ(result[0], (uint32_t)LUMO_RESULT_TAKEN);
    // The typed character changes the text, which the field announces.
    EXPECT_EQ(events(), (std::vector<std::string>{"keyDown@field", "keyUp@field", "textInput@field", "change@field"}));
    EXPECT_EQ(recorder.sent.size(), 0u);
    // A prevented character gives no TAKEN, unlike a prevented key, because for a character TAKEN
    // tells that the field used it.
    recorder.prevented.insert(LUMO_AS3_EVENT_TEXT_INPUT);
    character('k');
    EXPECT_EQ(result[0], (uint32_t)(LUMO_RESULT_PREVENTED | LUMO_RESULT_LISTENED))
        << "a prevented character never reaches the field";
    // Nothing has emptied the record since the prevented character, so the single event expected
    // below is for both characters together.
    character('k', LUMO_RESULT_TAKEN);
    EXPECT_TRUE(events().size() == 1) << "the host keeps characters from the field";
    // Without the editable flag the focused field no longer counts as an input field, and the
    // character is taken by nobody.
    field->text_field->editable = 0;
    EXPECT_EQ(LumoPlayerHasFocusedEditableTextfield(p), 0);
    character('k');
    EXPECT_EQ(result[0], 0u);
}

// ---- focus --------------------------------------------------------------------------------------------------

TEST_F(InputTest, APressMovesTheFocusToTabEnabledObjectsAndTheRootTakesItAway) {
    ASSERT_NE(start(nested_movie()), nullptr);
    DisplayNode *inner = named("inner");
    move(105, 5);
    // A press looks for a tabEnabled object. As neither inner nor anything above it is one, the
    // focus stays empty.
    down();
    up();
    EXPECT_EQ(p->focus, nullptr) << "inner is not tabEnabled";
    events();
    inner->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    at(now + 1);
    // The focus moves before the press is delivered: mouseFocusChange goes to the stage, since
    // nothing had the focus, then focusIn to inner, and mouseDown comes last.
    down();
    EXPECT_EQ(p->focus, inner);
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseFocusChange@stage>inner", "focusIn@inner>-", "mouseDown@inner>-"}));
    up();
    move(205, 5);
    events();
    at(now + 1);
    // The main timeline's square leads to no object that can hold the focus, so inner is told of
    // the change and loses it, and the press goes to the stage.
    down();
    EXPECT_EQ(p->focus, nullptr) << "a press on the main timeline clears the focus";
    EXPECT_EQ(events(true), (std::vector<std::string>{"mouseFocusChange@inner>-", "focusOut@inner>-", "mouseDown@stage>-"}));
}

TEST_F(InputTest, AFocusChangeListenerThatPreventsKeepsTheFocus) {
    ASSERT_NE(start(nested_movie()), nullptr);
    DisplayNode *outer = named("outer");
    DisplayNode *inner = named("inner");
    outer->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    inner->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    p->focus = inner;
    recorder.prevented.insert(LUMO_AS3_EVENT_KEY_FOCUS_CHANGE);
    // Tab goes from inner to outer, since children come before their container. The change is
    // announced to the present holder first; prevented there, it sends neither focusOut nor
    // focusIn.
    key(9);
    EXPECT_EQ(p->focus, inner);
    EXPECT_EQ(events(true), (std::vector<std::string>{"keyDown@inner>-", "keyFocusChange@inner>outer"}));
    EXPECT_EQ(recorder.sent.size(), 0u);
}

TEST_F(InputTest, TheHostSetsTheFocusOnlyToNodesOfTheTree) {
    ASSERT_NE(start(nested_movie()), nullptr);
    DisplayNode *inner = named("inner");
    // A focus set by the host is announced as a key focus change, to the stage when nothing had
    // the focus.
    LumoPlayerSetFocusRS(p, inner, 13);
    EXPECT_EQ(p->focus, inner);
    EXPECT_EQ(events(true), (std::vector<std::string>{"keyFocusChange@stage>inner", "focusIn@inner>-"}));
    EXPECT_EQ(recorder.sent.size(), 0u);
    // A real node, but never added to the tree, so the search from the stage does not find it and
    // the focus stays.
    DisplayNode *detached = lumo_create_dynamic_sprite(p);
    LumoPlayerSetFocusRS(p, detached, 13);
    EXPECT_EQ(p->focus, inner);
    // An address that belongs to no node. It may be passed because the player only compares it
    // with the nodes it walks over.
    int not_a_node = 0;
    LumoPlayerSetFocusRS(p, &not_a_node, 13);  // compared, never read
    EXPECT_EQ(p->focus, inner);
    // A button's state object is found through the state its tracking shows.
    DisplayNode *button = named("button");
    // A button keeps its state objects in its depth table by slot, and only the one that its
    // tracking state selects counts as part of the tree.
    DisplayNode *up_state = button->depth_table[LUMO_BUTTON_SLOT_UP];
    DisplayNode *over_state = button->depth_table[LUMO_BUTTON_SLOT_OVER];
    ASSERT_NE(up_state, over_state);
    LumoPlayerSetFocusRS(p, over_state, 9);
    EXPECT_EQ(p->focus, inner) << "an idle button shows its up state";
    LumoPlayerSetFocusRS(p, up_state, 9);
    EXPECT_EQ(p->focus, up_state);
    // Set by hand, without moving the mouse, to make the over state the one that can be found.
    button->tracking_state = LUMO_TRACK_OVER_UP;
    LumoPlayerSetFocusRS(p, over_state, 9);
    EXPECT_EQ(p->focus, over_state);
    button->tracking_state = LUMO_TRACK_IDLE;
}

// ---- tab order ----------------------------------------------------------------------------------------------

// A tree of a few hundred nodes under the main timeline, built by hand: containers with children, some
// invisible, some without tabChildren, some tabEnabled leaves and containers.
struct TabTree : InputTest {
    // Holds the nodes in the order they were made, each before its children, so indexes such as
    // nodes[3] name the same node in every run.
    std::vector<DisplayNode *> nodes;
    // A fixed seed, so the tree, the flags and the tab indexes are the same in every run and a
    // failure can be repeated.
    uint32_t seed = 12345;
    // A linear congruential generator. The comma first updates the seed, then the value returned
    // is its bits 16 to 30, from 0 to 32767.
    uint32_t next() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; }

    // Eight children at the top, four to six under each for two more levels, then none. That makes
    // between 168 and 344 nodes, and make() checks that there are more than 200.
    void build(DisplayNode *parent, int level) {
        int children = level == 0 ? 8 : level < 3 ? 4 + (int)(next() % 3) : 0;
        for (int i = 0; i < children; i++) {
            DisplayNode *node = lumo_create_dynamic_sprite(p);
            lumo_add_child_at(p, parent, -1, node);
            nodes.push_back(node);
            labels[node] = "n" + std::to_string(nodes.size());
            // One draw settles three properties through different remainders. A draw of 12 makes
            // the node tabEnabled and invisible (12 % 3 is 0, 12 % 11 is 1); a draw of 15 makes it
            // tabEnabled without tabChildren (15 % 13 is 2).
            uint32_t r = next();
            if (r % 3 == 0) node->flags_d |= LUMO_NODE_D_TAB_ENABLED;
            if (r % 11 == 1) node->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
            if (r % 13 == 2) node->flags_d &= (uint8_t)~LUMO_NODE_D_TAB_CHILDREN;
            build(node, level + 1);
        }
    }
    void make() {
        // A movie with one empty frame, so the tree under the root is just what build() adds.
        ASSERT_NE(start(swfw::Movie().add(swfw::show_frame())), nullptr);
        build(&p->root_node, 0);
        ASSERT_GT(nodes.size(), 200u);
    }

    // The automatic order, worked out independently: a post-order of what the walk enters.
    void post_order(DisplayNode *node, std::vector<DisplayNode *> &out) {
        // An invisible node is neither entered nor listed. One without tabChildren is not entered
        // but can still be listed itself.
        bool enter = (node->flags_d & LUMO_NODE_D_TAB_CHILDREN) && (node->flags_c & LUMO_NODE_C_VISIBLE);
        if (enter)
            for (DisplayNode *c = node->first_child; c != nullptr; c = c->next_sibling) post_order(c, out);
        if ((node->flags_d & LUMO_NODE_D_TAB_ENABLED) && (node->flags_c & LUMO_NODE_C_VISIBLE)) out.push_back(node);
    }
};

TEST_F(TabTree, TabWalksChildrenBeforeTheirContainersAndWrapsShiftTabTheReverse) {
    make();
    std::vector<DisplayNode *> order;
    post_order(&p->stage_node, order);
    ASSERT_GT(order.size(), 30u);
    std::vector<DisplayNode *> forward, backward;
    // Two presses more than there are candidates, to show the wrap: the last two must give
    // order[0] and order[1] again.
    for (size_t i = 0; i < order.size() + 2; i++) {
        key(9);
        forward.push_back(p->focus);
        EXPECT_EQ(result[0] & LUMO_RESULT_TAB_MOVED, (uint32_t)LUMO_RESULT_TAB_MOVED);
    }
    for (size_t i = 0; i < order.size() + 2; i++) EXPECT_EQ(forward[i], order[i % order.size()]) << i;
    // Shift stays down through the whole loop below, which turns every Tab into a step back.
    key(16);
    for (size_t i = 0; i < order.size(); i++) {
        key(9);
        backward.push_back(p->focus);
    }
    key(16, false);
    // From order[1] (where forward ended) backward: order[0], then around from the last.
    // Forward ended on order[1]: backward gives order[0], then around from the last.
    for (size_t i = 0; i < backward.size(); i++) EXPECT_EQ(backward[i], order[(2 * order.size() - i) % order.size()]) << i;
    EXPECT_EQ(events().front(), "keyDown@stage") << "the first Tab went to the stage: nothing had the focus";
}

TEST_F(TabTree, AStartInsideAnInvisibleContainerWalksOnFromThatContainer) {
    make();
    // A container the walk reaches (every ancestor visible with tabChildren), made invisible, its first
    // child holding the focus.
    auto reached = [&](DisplayNode *n) {
        // Looks at the ancestors only, up to and including the stage; the flags of the node itself
        // are checked in the search below.
        for (DisplayNode *a = n->parent; a != nullptr; a = a->parent)
            if (!(a->flags_c & LUMO_NODE_C_VISIBLE) || !(a->flags_d & LUMO_NODE_D_TAB_CHILDREN)) return false;
        return true;
    };
    DisplayNode *hidden = nullptr;
    for (DisplayNode *n : nodes)
        if (hidden == nullptr && n->first_child != nullptr && n->next_sibling != nullptr && reached(n) &&
            (n->flags_c & LUMO_NODE_C_VISIBLE) && (n->flags_d & LUMO_NODE_D_TAB_CHILDREN))
            hidden = n;
    ASSERT_NE(hidden, nullptr);
    hidden->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    hidden->first_child->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    // The focus sits on a child that the walk would not enter by itself, so Tab has to work out
    // where to go on from.
    p->focus = hidden->first_child;
    // Everything the walk meets in its order: the first candidate after the hidden container gets it.
    std::vector<DisplayNode *> all;
    // Unlike post_order, this lists every node met, candidate or not. The hidden container is
    // therefore in the list and marks the place, while its children are not.
    std::function<void(DisplayNode *)> walk = [&](DisplayNode *node) {
        bool enter = (node->flags_d & LUMO_NODE_D_TAB_CHILDREN) && (node->flags_c & LUMO_NODE_C_VISIBLE);
        if (enter)
            for (DisplayNode *c = node->first_child; c != nullptr; c = c->next_sibling) walk(c);
        all.push_back(node);
    };
    walk(&p->stage_node);
    size_t at = std::find(all.begin(), all.end(), hidden) - all.begin();
    ASSERT_LT(at, all.size());
    auto candidate = [](DisplayNode *n) {
        return (n->flags_d & LUMO_NODE_D_TAB_ENABLED) && (n->flags_c & LUMO_NODE_C_VISIBLE);
    };
    DisplayNode *forward = nullptr, *backward = nullptr;
    // Starts one past the hidden container and goes round the list at most once, so the container
    // itself is not considered.
    for (size_t i = 1; i < all.size() && forward == nullptr; i++)
        if (candidate(all[(at + i) % all.size()])) forward = all[(at + i) % all.size()];
    // The size is added before subtracting because the values are unsigned. At position 2 of 300,
    // five steps back is (2 + 300 - 5) % 300 = 297.
    for (size_t i = 1; i < all.size() && backward == nullptr; i++)
        if (candidate(all[(at + all.size() - i) % all.size()])) backward = all[(at + all.size() - i) % all.size()];
    key(9);
    EXPECT_EQ(p->focus, forward);
    // The first Tab has moved the focus, so it is put back for the walk in the other direction.
    p->focus = hidden->first_child;
    key(16);
    key(9);
    key(16, false);
    EXPECT_EQ(p->focus, backward);
}

TEST_F(TabTree, TabIndexesOrderTheFocusAndWrapAroundBothWays) {
    make();
    // Tab indexes on a third of the tabEnabled visible nodes, with repeats.
    std::vector<DisplayNode *> indexed;
    // Visits nodes before their children, the order that decides between equal indexes. It skips
    // invisible children but pays no heed to tabChildren, so a node below a container without it
    // can be among the indexed ones.
    std::function<void(DisplayNode *)> pre = [&](DisplayNode *node) {
        if ((node->flags_d & LUMO_NODE_D_TAB_ENABLED) && next() % 3 == 0) {
            node->tab_index = (int32_t)(next() % 40);
            indexed.push_back(node);
        }
        for (DisplayNode *c = node->first_child; c != nullptr; c = c->next_sibling)
            if (c->flags_c & LUMO_NODE_C_VISIBLE) pre(c);
    };
    pre(&p->root_node);
    ASSERT_GT(indexed.size(), 5u);
    // Expected: by index, the first in pre-order on equal ones; a repeated index is only ever reached first.
    std::vector<DisplayNode *> order;
    // Takes at most one node for each index. Nodes met with indexes 7, 3, 7 give the second and
    // then the first; the third is passed over. TabEnabled nodes without an index do not appear at
    // all once others have one.
    for (int32_t index = 0; index < 40; index++)
        for (DisplayNode *n : indexed)
            if (n->tab_index == index) {
                order.push_back(n);
                break;
            }
    // Starting on the lowest index makes the Tab of round i land on order[i], and the last round
    // wraps to order[0].
    p->focus = order[0];
    for (size_t i = 1; i <= order.size(); i++) {
        key(9);
        EXPECT_EQ(p->focus, order[i % order.size()]) << i;
    }
    key(16);
    // The forward rounds ended where they began, on order[0], so the first step back lands on the
    // last entry and the final one on order[0] again.
    for (size_t i = 1; i <= order.size(); i++) {
        key(9);
        EXPECT_EQ(p->focus, order[(order.size() * 2 - i) % order.size()]) << i;
    }
    key(16, false);
}

TEST_F(InputTest, TabIndexesThreeAndFiveAlternateAndTheHighestIndexKeepsItsPlace) {
    ASSERT_NE(start(swfw::Movie().add(swfw::show_frame())), nullptr);
    DisplayNode *a = lumo_create_dynamic_sprite(p), *b = lumo_create_dynamic_sprite(p);
    lumo_add_child_at(p, &p->root_node, -1, a);
    lumo_add_child_at(p, &p->root_node, -1, b);
    a->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    b->flags_d |= LUMO_NODE_D_TAB_ENABLED;
    a->tab_index = 3;
    b->tab_index = 5;
    p->focus = a;
    key(9);
    EXPECT_EQ(p->focus, b);
    key(9);
    EXPECT_EQ(p->focus, a);
    // The greatest 32-bit value: no index can lie above it and adding one would overflow, so the
    // search has to wrap without counting past it.
    b->tab_index = 0x7fffffff;
    p->focus = b;
    key(9);
    EXPECT_EQ(p->focus, a) << "from the highest index forward wraps to the lowest";
    // Takes a out of the running, which leaves b as the only candidate.
    a->flags_d &= (uint8_t)~LUMO_NODE_D_TAB_ENABLED;
    p->focus = b;
    key(9);
    EXPECT_EQ(p->focus, b) << "the only one keeps the focus";
    b->flags_d &= (uint8_t)~LUMO_NODE_D_TAB_ENABLED;
    key(9);
    EXPECT_EQ(p->focus, b) << "nothing found: the focus stays";
}

TEST_F(InputTest, AWalkOfMoreThan5000StepsGivesTheFocusToItsStart) {
    ASSERT_NE(start(swfw::Movie().add(swfw::show_frame())), nullptr);
    // The sprites are not made tabEnabled, so the walk has no place to stop. With 200 of them it
    // comes round to its start well within its limit.
    for (int i = 0; i < 200; i++) lumo_add_child_at(p, &p->root_node, -1, lumo_create_dynamic_sprite(p));
    key(9);
    EXPECT_EQ(p->focus, nullptr) << "around a small tree without candidates: back at the start, no change";
    // Brings the children to 5200, so the walk is cut off before it can get round.
    for (int i = 0; i < 5000; i++) lumo_add_child_at(p, &p->root_node, -1, lumo_create_dynamic_sprite(p));
    key(9);
    EXPECT_EQ(p->focus, &p->stage_node) << "cut off after 5000 steps: the start (the stage) gets the focus";
    // Takes the focus off the stage node again before the test ends.
    p->focus = nullptr;
}

TEST_F(TabTree, TheFocusableObjectsAreTheTabOrderWithTheirBounds) {
    make();
    std::vector<DisplayNode *> order;
    // Unlike the Tab order of post_order, this one does not ask whether a node is visible: the
    // list for the host has invisible nodes in it too.
    std::function<void(DisplayNode *)> walk = [&](DisplayNode *node) {
        if (node->flags_d & LUMO_NODE_D_TAB_CHILDREN)
            for (DisplayNode *c = node->first_child; c != nullptr; c = c->next_sibling) walk(c);
        if (node->flags_d & LUMO_NODE_D_TAB_ENABLED) order.push_back(node);
    };
    walk(&p->stage_node);
    // A value no other node is given, to tell whether the bounds are copied from the right node.
    nodes[3]->world_bounds[2] = 77.0f;
    p->focus = nodes[5];
    std::vector<LumoFocusableObject> out(10);
    void *focus = nullptr;
    int32_t count = -1;
    ASSERT_EQ(LumoPlayerGetFocusableObjects(p, &focus, out.data(), 10, &count), 1);
    EXPECT_EQ(focus, nodes[5]);
    EXPECT_EQ(count, (int32_t)order.size()) << "all are counted, ten are written";
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i].object, order[i]) << i;
    // The bounds can be checked only if nodes[3] is among the ten that were written.
    for (int i = 0; i < 10; i++) {
        if (out[i].object == nodes[3]) {
            EXPECT_EQ(out[i].bounds[2], 77.0f);
        }
    }
    // With no room and null pointers the call just counts, so a host can ask for the size first.
    EXPECT_EQ(LumoPlayerGetFocusableObjects(p, nullptr, nullptr, 0, &count), 1);
    EXPECT_EQ(count, (int32_t)order.size());
    // On a dead player the call fails and also sets the count to 0, so the earlier count does not
    // linger in the host's variable.
    p->valid = 0;
    EXPECT_EQ(LumoPlayerGetFocusableObjects(p, &focus, out.data(), 10, &count), 0);
    EXPECT_EQ(count, 0);
    // Makes the player valid again before the fixture ends it.
    p->valid = 1;
}

// ---- the clipboard ------------------------------------------------------------------------------------------

TEST_F(InputTest, TheClipboardNeedsAFocusedInputField) {
    ASSERT_NE(start(nested_movie()), nullptr);
    static const uint16_t text[] = {'h', 'i', 0};
    char buffer8[16];
    uint16_t buffer16[16];
    // All ones means that there is no input field to copy from, which keeps it apart from 0 for an
    // empty copy. The pastes and the cut answer a plain 0.
    EXPECT_EQ(LumoPlayerCopyUTF8(p, buffer8, 16), 0xFFFFFFFFu);
    EXPECT_EQ(LumoPlayerCopyUTF16(p, buffer16, 16), 0xFFFFFFFFu);
    EXPECT_EQ(LumoPlayerPasteUTF16(p, text, 2), 0);
    EXPECT_EQ(LumoPlayerPasteUTF8(p, "hi", 2), 0);
    EXPECT_EQ(LumoPlayerCut(p), 0);
    DisplayNode *field = add_field(p, false);
    p->focus = field;
    EXPECT_EQ(LumoPlayerCopyUTF8(p, buffer8, 16), 0xFFFFFFFFu) << "a field that is not editable";
    field->text_field->editable = 1;
    // With nothing selected both copies answer 0 (all ones is for no field); with a selection they copy.
    EXPECT_EQ(LumoPlayerCopyUTF8(p, buffer8, 16), 0u);
    EXPECT_EQ(LumoPlayerCopyUTF16(p, buffer16, 16), 0u);
    lumo_textfield_set_text(p, field->text_field, text, 2, 0);
    // The selection runs from 0 up to but not including 2, the whole of "hi", and must also be
    // marked as shown.
    field->text_field->selection_begin = 0;
    field->text_field->selection_end = 2;
    field->text_field->selection_shown = 1;
    EXPECT_EQ(LumoPlayerCopyUTF8(p, buffer8, 16), 2u);
    EXPECT_EQ(LumoPlayerCopyUTF16(p, buffer16, 16), 2u);
    field->text_field->display_as_password = 1;
    EXPECT_EQ(LumoPlayerCopyUTF8(p, buffer8, 16), 0u) << "a password is not handed out";
    EXPECT_EQ(LumoPlayerCopyUTF16(p, buffer16, 16), 0u);
    field->text_field->display_as_password = 0;
    EXPECT_EQ(LumoPlayerPasteUTF16(p, text, 2), 1);
    // A length of -1 means that the text ends at its null byte.
    EXPECT_EQ(LumoPlayerPasteUTF8(p, "hi", -1), 1);
    EXPECT_EQ(LumoPlayerCut(p), 1);
    // A null player gets the same answer as one without a field.
    EXPECT_EQ(LumoPlayerCopyUTF8(nullptr, buffer8, 16), 0xFFFFFFFFu);
}

TEST_F(InputTest, APasteInUtf8BecomesAtMost4096UnitsWithQuestionMarksForBadSequences) {
    // One unit more than the limit, for the terminating 0 that is checked at out[n].
    lumo_char16 out[LUMO_PASTE_UNITS + 1];
    // The literal with \xFF is split in two because the hex escape would otherwise take in the b
    // that follows. A sequence cut short gives one question mark however many of its bytes are
    // there, and the four-byte one, U+1F600, becomes a surrogate pair.
    struct Case {
        std::string in;
        std::vector<lumo_char16> expected;
    } cases[] = {
        {"ok", {'o', 'k'}},
        {"a\xFF" "b", {'a', '?', 'b'}},
        {"\xC3\xA9", {0xE9}},
        {"\xC3", {'?'}},
        {"\xE2\x82", {'?'}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    };
    for (const Case &c : cases) {
        // The number returned leaves out the terminating 0.
        int32_t n = lumo_paste_units_from_utf8(out, c.in.data(), (int32_t)c.in.size());
        EXPECT_EQ(std::vector<lumo_char16>(out, out + n), c.expected) << c.in;
        EXPECT_EQ(out[n], 0);
    }
    // Longer than the limit, so the text is cut at LUMO_PASTE_UNITS, both with its length given
    // and with -1 for a text that ends at its null byte.
    std::string many(5000, 'x');
    EXPECT_EQ(lumo_paste_units_from_utf8(out, many.data(), (int32_t)many.size()), LUMO_PASTE_UNITS);
    EXPECT_EQ(lumo_paste_units_from_utf8(out, many.c_str(), -1), LUMO_PASTE_UNITS);
}

}  // namespace
