// Button states: the state machine as a table of transitions (push buttons and track-as-menu buttons,
// the mouse capture), the button under the mouse (topmost, nested, visibility, scroll rectangles, no hit
// state), and whole press-and-drag sequences driven through the button search and the state update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hittest_support.h"

using namespace swfw;
using namespace hittest;

namespace {

enum : uint16_t {
    HIT_SQUARE = 1,  // 50 x 50
    SHOWN = 2,       // 20 x 20
    PUSH = 3,        // hit state HIT_SQUARE, shown states SHOWN
    MENU = 4,        // the same, tracking as a menu
    NO_HIT = 5,      // shown states only
    NESTING = 6,     // its up state is a PUSH button
};

DefineButton2 button_def(uint16_t id, bool menu, bool with_hit, uint16_t shown_id = SHOWN) {
    DefineButton2 button;
    button.id = id;
    button.track_as_menu = menu;
    ButtonEntry hit, shown;
    hit.states = button_state::HitTest, hit.id = HIT_SQUARE, hit.depth = 1;
    shown.states = button_state::Up | button_state::Over | button_state::Down, shown.id = shown_id;
    shown.depth = 2;
    if (with_hit) button.records.push_back(hit);
    button.records.push_back(shown);
    return button;
}

Movie button_movie() {
    Movie movie;
    movie.stage(640, 480);
    movie.add(square_tag(HIT_SQUARE, 50)).add(square_tag(SHOWN, 20));
    movie.add(button_def(PUSH, false, true).tag());
    movie.add(button_def(MENU, true, true).tag());
    movie.add(button_def(NO_HIT, false, false).tag());
    movie.add(button_def(NESTING, false, true, PUSH).tag());
    return movie.add(show_frame());
}

struct ButtonTest : HitTree {
    void SetUp() override {
        HitTree::SetUp();
        load(button_movie());
    }
    // The button under a display point after a bounds pass, from the stage.
    DisplayNode *under(float x, float y) {
        refresh();
        return lumo_find_button_under(player, stage()->matrix, stage(), x, y);
    }
    // One mouse step as the input processing makes it: the capture ends once no button is down, then
    // every button is driven from the button under the mouse.
    void step(float x, float y, bool down) {
        if (!down) player->captured_button = nullptr;
        mouse(x, y);
        lumo_update_button_states(player, stage(), under(x, y), down);
    }
    static std::string state(const DisplayNode *button) {
        return std::to_string(button->tracking_state) + "/" + std::to_string(button->button_state);
    }
};

// ---- the state machine ----

TEST_F(ButtonTest, TransitionTable) {
    DisplayNode *push = place(root(), 1, PUSH);
    DisplayNode *menu = place(root(), 2, MENU);
    DisplayNode *other = place(root(), 3, PUSH, 100, 0);
    ASSERT_NE(0, menu->flags_e & LUMO_NODE_E_TRACK_AS_MENU);
    enum Capture { NONE, SELF, OTHER };
    struct Row {
        int tracking;
        bool over, down;
        int push_tracking, push_shown;  // result for a push button
        int menu_tracking, menu_shown;  // result when it tracks as a menu
        bool captures;
    } rows[] = {
        // idle (shown up)
        {0, false, false, 0, 1, 0, 1, false},
        {0, false, true, 0, 1, 0, 1, false},
        {0, true, false, 1, 2, 1, 2, false},
        {0, true, true, 3, 3, 3, 3, true},
        // over and up (shown over)
        {1, false, false, 0, 1, 0, 1, false},
        {1, false, true, 0, 1, 0, 1, false},
        {1, true, false, 1, 2, 1, 2, false},
        {1, true, true, 3, 3, 3, 3, true},
        // out and down (shown over)
        {2, false, false, 0, 1, 0, 1, false},
        {2, false, true, 2, 2, 2, 2, false},
        {2, true, false, 1, 2, 1, 2, false},
        {2, true, true, 3, 3, 3, 3, false},
        // over and down (shown down)
        {3, false, false, 0, 1, 0, 1, false},
        {3, false, true, 2, 2, 0, 1, false},
        {3, true, false, 1, 2, 1, 2, false},
        {3, true, true, 3, 3, 3, 3, false},
    };
    const int natural_shown[4] = {1, 2, 2, 3};
    for (const Row &row : rows)
        for (DisplayNode *button : {push, menu})
            for (Capture capture : {NONE, SELF, OTHER}) {
                bool is_menu = button == menu;
                SCOPED_TRACE(std::string(is_menu ? "menu" : "push") + " from " + std::to_string(row.tracking) +
                             (row.over ? " over" : " out") + (row.down ? " down" : " up") + " capture " +
                             std::to_string(capture));
                button->tracking_state = (int8_t)row.tracking;
                button->button_state = (int8_t)natural_shown[row.tracking];
                player->captured_button = capture == NONE ? nullptr : capture == SELF ? button : other;
                lumo_button_update(player, button, row.over, row.down);
                if (capture == OTHER) {
                    // Another button holds the capture: this one shows up and idles.
                    EXPECT_EQ("0/1", state(button));
                    EXPECT_EQ(other, player->captured_button);
                    continue;
                }
                int tracking = is_menu ? row.menu_tracking : row.push_tracking;
                int shown = is_menu ? row.menu_shown : row.push_shown;
                EXPECT_EQ(std::to_string(tracking) + "/" + std::to_string(shown), state(button));
                EXPECT_EQ(row.captures || capture == SELF ? button : nullptr, player->captured_button);
                EXPECT_EQ(shown, lumo_button_current_state(button));
            }
    // A disabled button keeps its state machine but shows up.
    push->flags_a &= (uint8_t)~LUMO_NODE_A_ENABLED;
    player->captured_button = nullptr;
    push->tracking_state = 0, push->button_state = 1;
    lumo_button_update(player, push, 1, 0);
    EXPECT_EQ("1/2", state(push));
    EXPECT_EQ(1, lumo_button_current_state(push));
}

// ---- the button under the mouse ----

TEST_F(ButtonTest, ButtonUnderTheMouse) {
    DisplayNode *low = place(root(), 1, PUSH);            // hit 0..50
    DisplayNode *high = place(root(), 2, PUSH, 25, 25);   // hit 25..75
    DisplayNode *no_hit = place(root(), 3, NO_HIT, 200, 0);
    EXPECT_EQ(low, under(10, 10));
    EXPECT_EQ(high, under(40, 40));  // topmost first
    EXPECT_EQ(high, under(70, 70));
    EXPECT_EQ(nullptr, under(90, 90));
    EXPECT_EQ(nullptr, under(205, 5));  // shows a square there, but has no hit-test state
    // An invisible button is passed over.
    high->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(low, under(40, 40));
    high->flags_c |= LUMO_NODE_C_VISIBLE;

    // Containers are searched whatever their visibility, and a miss in one goes on below it.
    DisplayNode *box = sprite(root(), 4, 300, 0);
    DisplayNode *inside = place(box, 1, PUSH);
    EXPECT_EQ(inside, under(310, 10));
    box->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    EXPECT_EQ(inside, under(310, 10));
    DisplayNode *cover = sprite(root(), 5);  // an empty container above the first two buttons
    place(cover, 1, SHOWN, 400, 400);
    EXPECT_EQ(high, under(40, 40));

    // A button's scroll rectangle cuts its hit area.
    low->flags_a |= LUMO_NODE_A_SCROLL_RECT;
    const float rect[4] = {0, 0, 10, 10};
    memcpy(low->scroll_rect, rect, sizeof rect);
    EXPECT_EQ(low, under(5, 5));
    EXPECT_EQ(nullptr, under(15, 15));
    (void)no_hit;
    (void)cover;
}

// ---- sequences ----

TEST_F(ButtonTest, PressAndDragOut) {
    DisplayNode *push = place(root(), 1, PUSH);
    DisplayNode *menu = place(root(), 2, MENU, 200, 0);
    struct Step {
        float x, y;
        bool down;
        const char *push, *menu;
    } steps[] = {
        {100, 100, false, "0/1", "0/1"},  // away
        {10, 10, false, "1/2", "0/1"},    // over the push button
        {10, 10, true, "3/3", "0/1"},     // pressed: down, captured
        {100, 100, true, "2/2", "0/1"},   // dragged out: the over state
        {12, 12, true, "3/3", "0/1"},     // back over it: down again
        {100, 100, true, "2/2", "0/1"},
        {100, 100, false, "0/1", "0/1"},  // released outside: up
        {210, 10, false, "0/1", "1/2"},   // over the menu button
        {210, 10, true, "0/1", "3/3"},    // pressed
        {100, 100, true, "0/1", "0/1"},   // dragged out: a menu button is up at once
        {210, 10, true, "0/1", "3/3"},    // back over it while still down: down again
        {210, 10, false, "0/1", "1/2"},   // released over it
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + (s.down ? " down" : " up"));
        step(s.x, s.y, s.down);
        EXPECT_EQ(s.push, state(push));
        EXPECT_EQ(s.menu, state(menu));
    }
    // Released over the push button after pressing it: over, and a click for the input processing.
    step(10, 10, false);
    step(10, 10, true);
    step(10, 10, false);
    EXPECT_EQ("1/2", state(push));
}

TEST_F(ButtonTest, CaptureKeepsOtherButtonsUp) {
    DisplayNode *a = place(root(), 1, PUSH);
    DisplayNode *b = place(root(), 2, PUSH, 100, 0);
    step(10, 10, false);
    step(10, 10, true);
    EXPECT_EQ(a, player->captured_button);
    step(110, 10, true);  // dragged onto b with a captured
    EXPECT_EQ("2/2", state(a));
    EXPECT_EQ("0/1", state(b));
    step(110, 10, false);  // released over b: b reacts again
    EXPECT_EQ("0/1", state(a));
    EXPECT_EQ("1/2", state(b));
}

TEST_F(ButtonTest, WhichButtonsAreDriven) {
    // Buttons in nested containers are driven, also in a container that scripts filled (which has no
    // depth table); a button's state objects are not searched.
    DisplayNode *box = sprite(root(), -1, 100, 0);
    DisplayNode *nested = append(box, PUSH);
    ASSERT_EQ(nullptr, box->depth_table);
    DisplayNode *nesting = place(root(), 2, NESTING, 300, 0);
    DisplayNode *inner = nesting->depth_table[LUMO_BUTTON_SLOT_UP];
    ASSERT_NE(nullptr, inner);
    ASSERT_EQ(LUMO_KIND_SIMPLE_BUTTON, inner->kind);
    step(110, 10, false);
    EXPECT_EQ("1/2", state(nested));
    lumo_update_button_states(player, stage(), inner, 0);
    EXPECT_EQ("0/1", state(inner));
    EXPECT_EQ("0/1", state(nested));
    step(310, 10, false);
    EXPECT_EQ("1/2", state(nesting));
    EXPECT_EQ("0/1", state(inner));
}

}  // namespace
