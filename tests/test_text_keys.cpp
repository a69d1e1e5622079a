// Editing the focused input field through keys, typed characters, clicks and drags: typing and deleting,
// selections by shift and by drag, maxChars, Enter by field kind, undo with its twenty records, undo past
// a lowered maxChars, pastes and cuts in the history, a history emptied by replaceText, characters above
// U+FFFF, and the keys a non-selectable field swallows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo_player.h"
#include "swf_input.h"
#include "text_support.h"

namespace {

using namespace textfix;

enum : int32_t { VK_BACK = 0x08, VK_RETURN = 0x0D, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
                 VK_Y = 0x59, VK_Z = 0x5A };

struct TextKeys : TextFixture {
    Lumo *p = nullptr;
    TextFieldState *f = nullptr;

    void SetUp() override {
        TextFixture::SetUp();
        p = text_player();
        f = field(200.0f, 100.0f);
        f->editable = f->selectable = 1;
        f->multiline = 1;
        f->single_line = 0;
        p->focus = f->node;
    }
    void TearDown() override {
        if (p != nullptr) {
            p->focus = nullptr;
            memset(p->modifier_keys, 0, sizeof p->modifier_keys);
        }
        TextFixture::TearDown();
    }
    void type(const std::string &text) {
        for (char ch : text) lumo_textfield_char_input(p, (uint8_t)ch);
    }
    int32_t key(int32_t code, bool shift = false, bool control = false) {
        p->modifier_keys[LUMO_MODIFIER_SHIFT] = shift;
        p->modifier_keys[LUMO_MODIFIER_CONTROL] = control;
        int32_t r = lumo_textfield_key_down(p, code);
        p->modifier_keys[LUMO_MODIFIER_SHIFT] = p->modifier_keys[LUMO_MODIFIER_CONTROL] = 0;
        return r;
    }
};

TEST_F(TextKeys, TypingMovingSelectingAndDeleting) {
    type("hello");
    EXPECT_EQ(narrow_text(f), "hello");
    EXPECT_EQ(f->caret, 5);
    EXPECT_EQ(key(VK_BACK), 1);
    EXPECT_EQ(narrow_text(f), "hell");
    key(VK_LEFT);
    key(VK_LEFT);
    EXPECT_EQ(f->caret, 2);
    key(VK_LEFT, true);
    EXPECT_EQ(f->selection_shown, 1);
    EXPECT_EQ(std::min(f->selection_begin, f->selection_end), 1);
    EXPECT_EQ(std::max(f->selection_begin, f->selection_end), 2);
    type("E");
    EXPECT_EQ(narrow_text(f), "hEll") << "the selection is replaced";
    EXPECT_EQ(f->selection_shown, 0);
}

TEST_F(TextKeys, MaxCharsAndEnter) {
    f->max_chars = 3;
    type("abcd");
    EXPECT_EQ(narrow_text(f), "abc") << "the fourth is refused";
    f->selection_begin = 0;
    f->selection_end = 2;
    f->selection_shown = 1;
    type("Z");
    EXPECT_EQ(narrow_text(f), "Zc") << "with a selection the selected characters are replaced";
    f->max_chars = 0;
    EXPECT_EQ(key(VK_RETURN), 1);
    EXPECT_EQ(narrow_text(f).find('\n'), 1u) << "a line feed in a multiline field";
    f->multiline = 0;
    f->single_line = 1;
    std::string before = narrow_text(f);
    EXPECT_EQ(key(VK_RETURN), 0);
    EXPECT_EQ(narrow_text(f), before);
}

TEST_F(TextKeys, UndoKeepsTwentyRecordsAndIgnoresALoweredMaxChars) {
    std::string typed(21, 'x');
    for (int i = 0; i < 21; i++) lumo_textfield_char_input(p, 'a' + i);
    EXPECT_EQ(lumo_textfield_length(f), 21);
    for (int i = 0; i < 25; i++) key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "a") << "the 21st edit dropped the oldest record";

    set_text(f, "");
    type("abcd");
    key(VK_BACK);
    f->max_chars = 2;
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "abcd") << "undo puts back what it took";
    // A new text empties the history.
    set_text(f, "new");
    f->max_chars = 0;
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "new");
}

TEST_F(TextKeys, PastesAndCutsAreEditsOfTheHistory) {
    std::vector<lumo_char16> x = u16("x");
    for (int i = 0; i < 21; i++) lumo_textfield_paste(p, x.data(), 1);
    EXPECT_EQ(narrow_text(f), std::string(21, 'x'));
    for (int i = 0; i < 25; i++) key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "x") << "the 21st paste dropped the oldest record";
    for (int i = 0; i < 25; i++) key(VK_Y, false, true);
    EXPECT_EQ(narrow_text(f), std::string(21, 'x')) << "redo replays the twenty kept";

    // Typing, a cut and a paste undone in turn; redo under a lowered maxChars still puts back its text.
    set_text(f, "");
    type("abc");
    f->selection_begin = 1;
    f->selection_end = 3;
    f->selection_shown = 1;
    lumo_textfield_delete_selection(p);
    EXPECT_EQ(narrow_text(f), "a");
    std::vector<lumo_char16> more = u16("XYZ");
    lumo_textfield_paste(p, more.data(), 3);
    EXPECT_EQ(narrow_text(f), "aXYZ");
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "a");
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "abc");
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "ab");
    f->max_chars = 2;
    key(VK_Y, false, true);
    key(VK_Y, false, true);
    key(VK_Y, false, true);
    EXPECT_EQ(narrow_text(f), "aXYZ") << "redo is not refused by maxChars";
    f->max_chars = 0;
}

TEST_F(TextKeys, ReplaceTextLeavesNothingToUndoOrRedo) {
    type("abc");
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "ab") << "a redo record exists";
    std::vector<lumo_char16> units = u16("wxyz");
    lumo_textfield_replace_text(p, f, 0, 2, units.data(), 4);
    EXPECT_EQ(f->caret, 4);
    key(VK_Y, false, true);
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "wxyz");
    EXPECT_EQ(f->caret, 4) << "an empty history moves nothing";
    type("!");
    key(VK_Z, false, true);
    EXPECT_EQ(narrow_text(f), "wxyz") << "the history works on after it";
}

TEST_F(TextKeys, CharactersAboveTheBasicPlaneGoInAsPairs) {
    EXPECT_EQ(lumo_textfield_char_input(p, 0x1F600), 1);
    ASSERT_EQ(lumo_textfield_length(f), 2);
    EXPECT_EQ(f->runs->chars[0], 0xD83D);
    EXPECT_EQ(f->runs->chars[1], 0xDE00);
    EXPECT_EQ(lumo_textfield_char_input(p, 0x20025), 1) << "a code above 0x20000 is a character, not a key";
    EXPECT_EQ(lumo_textfield_char_input(p, 0x110000), 0);
}

TEST_F(TextKeys, ANonSelectableFieldSwallowsItsNavigationKeys) {
    type("ab");
    f->selectable = 0;
    int32_t caret = f->caret;
    EXPECT_EQ(key(VK_LEFT), 1);
    EXPECT_EQ(f->caret, caret);
}

TEST_F(TextKeys, ClicksAndDragsPlaceTheCaretAndTheSelection) {
    type("abcdef");
    // Glyphs 10 pixels wide from x 3: a click at 24 is nearest the start of the third character.
    lumo_textfield_mouse_down(p, f->node, 24.0f, 10.0f);
    EXPECT_EQ(f->caret, 2);
    EXPECT_EQ(f->selection_shown, 0);
    lumo_textfield_mouse_drag(p, f->node, 44.0f, 10.0f);
    EXPECT_EQ(f->selection_shown, 1);
    EXPECT_EQ(f->selection_begin, 2);
    EXPECT_EQ(f->selection_end, 4);
    // Dragging back before the anchor leaves begin after end; users of the pair order it.
    lumo_textfield_mouse_drag(p, f->node, 4.0f, 10.0f);
    EXPECT_EQ(f->selection_begin, 2);
    EXPECT_EQ(f->selection_end, 0);
}

TEST_F(TextKeys, ClicksFindTheCharacterWhereItIsDrawn) {
    struct Case {
        const char *name;
        const char *text;
        float letter_spacing;
        int32_t scroll_v, scroll_h;
        float x, y;
        int32_t caret;
    } cases[] = {
        // Glyphs 15 pixels apart: 50 is nearest the start of the fourth (48), not of the sixth.
        {"letter spacing", "abcdefgh", 5.0f, 0, 0, 50.0f, 10.0f, 3},
        // Two lines scrolled away: the top row shows the third line.
        {"the vertical scroll", "aa\nbb\ncc\ndd", 0.0f, 2, 0, 14.0f, 10.0f, 7},
        {"below the scrolled rows", "aa\nbb\ncc\ndd", 0.0f, 2, 0, 14.0f, 30.0f, 10},
        // Scrolled 40 pixels left, the eighth character starts at 3 - 40 + 70 = 33; the row still ends at
        // its last character's right edge.
        {"the horizontal scroll", "abcdefghij", 0.0f, 0, 40, 40.0f, 10.0f, 8},
        {"far along a long scrolled line", nullptr, 0.0f, 0, 79809, 150.0f, 10.0f, 7996},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(f, c.text != nullptr ? std::string(c.text) : std::string(8000, 'a'));
        for (TextRun *run = f->runs; run != nullptr; run = run->next) run->format.letter_spacing = c.letter_spacing;
        lumo_textfield_relayout(p, f);
        f->scroll_v = c.scroll_v;
        f->scroll_h = c.scroll_h;
        lumo_textfield_mouse_down(p, f->node, c.x, c.y);
        EXPECT_EQ(f->caret, c.caret);
        f->scroll_v = f->scroll_h = 0;
    }
}

TEST_F(TextKeys, UpAndDownKeepTheColumnAcrossRows) {
    set_text(f, "abc\ndefg\nhijkl");
    f->caret = 2;
    key(VK_DOWN);
    EXPECT_EQ(f->caret, 6) << "under the 'c'";
    key(VK_DOWN);
    EXPECT_EQ(f->caret, 11);
    key(VK_UP);
    key(VK_UP);
    EXPECT_EQ(f->caret, 2) << "back up the same column";
    key(VK_DOWN, true);
    EXPECT_EQ(f->caret, 6);
    EXPECT_EQ(std::min(f->selection_begin, f->selection_end), 2);
    EXPECT_EQ(std::max(f->selection_begin, f->selection_end), 6);

    // From the very end, Up goes to the row above at the end's column, and a single row keeps the caret.
    struct Case {
        const char *text;
        bool shift;
        int32_t caret, low, high;
    } cases[] = {
        {"abcdefg\nhij", false, 3, 3, 3},
        {"abcdefg\nhijkl", true, 5, 5, 13},
        {"ab\nhijkl", false, 2, 2, 2},  // the row above is shorter: its end, before the line feed
        {"hijkl", false, 5, 5, 5},
        {"hijkl", true, 5, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        set_text(f, c.text);
        f->caret = lumo_textfield_length(f);
        f->selection_shown = 0;
        key(VK_UP, c.shift);
        EXPECT_EQ(f->caret, c.caret);
        int32_t low = f->selection_shown ? std::min(f->selection_begin, f->selection_end) : f->caret;
        int32_t high = f->selection_shown ? std::max(f->selection_begin, f->selection_end) : f->caret;
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST_F(TextKeys, PositionsPastThirtyTwoThousandUnitsDoNotWrap) {
    std::string text(40000, 'a');
    set_text(f, text);
    f->multiline = 0;
    f->single_line = 1;
    f->caret = 40000;
    f->selection_shown = 0;
    key(VK_LEFT, true);
    EXPECT_EQ(f->caret, 39999);
    EXPECT_EQ(std::max(f->selection_begin, f->selection_end), 40000);
    type("Z");
    EXPECT_EQ(f->caret, 40000);
    EXPECT_EQ(lumo_textfield_length(f), 40000);
    key(VK_Z, false, true);
    key(VK_Z, false, true);
    EXPECT_EQ(lumo_textfield_length(f), 40000) << "undo put the selected 'a' back at its place";
    EXPECT_EQ(f->caret, 40000);
}

}  // namespace
