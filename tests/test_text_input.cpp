// Editing a text field through the host's input exports: presses place the caret, drags select, a quick
// second press selects a word, keys move and extend the selection, and the clipboard exports copy, cut and
// paste with undo and redo keys putting back text and selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_support.h"
#include "text_support.h"

using namespace input;

namespace {

enum : int32_t { VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
                 VK_RIGHT = 0x27, VK_Y = 0x59, VK_Z = 0x5A };

// A stage with one input field at (0, 50), 300 x 100, in the 20-pixel test font: glyphs 10 pixels wide
// from x 3, so character i spans 3 + 10 i to 13 + 10 i.
struct TextInput : InputFixture {
    DisplayNode *node = nullptr;
    TextFieldState *f = nullptr;

    void open(const std::string &text) {
        swfw::Movie movie;
        movie.add(textfix::TestFont().tag()).add(swfw::show_frame());
        ASSERT_NE(start(movie), nullptr);
        node = lumo_create_dynamic_textfield(p);
        lumo_add_child_at(p, &p->root_node, -1, node);
        node->matrix[5] = 50.0f;
        f = node->text_field;
        std::vector<lumo_char16> name = textfix::u16("Body");
        name.push_back(0);
        f->format.font_name = lumo_as3_intern_utf16(p->vm, name.data());
        f->format.size = 20.0f;
        f->bounds[4] = f->layout_width = 300.0f;
        f->bounds[5] = 100.0f;
        f->editable = f->selectable = 1;
        set(text);
    }
    void set(const std::string &text) {
        std::vector<lumo_char16> units = textfix::u16(text);
        lumo_textfield_set_text(p, f, units.data(), (int32_t)units.size(), 0);
    }
    std::string text() { return textfix::narrow_text(f); }
    // The selection as the host copies it ("" with none).
    std::string copied() {
        char buffer[64];
        uint32_t n = LumoPlayerCopyUTF8(p, buffer, sizeof buffer);
        return n == 0xFFFFFFFFu ? "" : std::string(buffer, n);
    }
    // A press and release at a point of the field's row, at a time.
    void click(int32_t x, double t) {
        at(t);
        move(x, 60);
        down();
        up();
    }
    // A key with modifiers held down around it.
    void chord(int32_t code, bool shift, bool control = false) {
        if (shift) key(VK_SHIFT);
        if (control) key(VK_CONTROL);
        key(code);
        key(code, false);
        if (control) key(VK_CONTROL, false);
        if (shift) key(VK_SHIFT, false);
    }
};

TEST_F(TextInput, APressPlacesTheCaretAndADragSelectsInEitherDirection) {
    open("one two three");
    move(36, 60);  // nearer the start of the fourth character than its end
    down();
    EXPECT_EQ(p->focus, node) << "a press gives a text field the focus";
    EXPECT_EQ(f->caret, 3);
    EXPECT_EQ(f->selection_shown, 0);
    move(70, 60);
    EXPECT_EQ(copied(), " two");
    move(5, 60);
    EXPECT_EQ(copied(), "one") << "a drag back before the press selects backwards";
    up();
    EXPECT_EQ(f->caret, 0);
}

TEST_F(TextInput, AQuickSecondPressSelectsTheWordUnderIt) {
    struct Case {
        const char *name;
        int32_t x;
        double second;  // seconds after the first press
        const char *selected;
    } cases[] = {
        {"inside a word", 58, 0.2, "two"},
        {"on the right half of a word's last character", 71, 0.2, "two"},
        {"on the first word", 4, 0.2, "one"},
        {"on a run of spaces", 84, 0.2, "  "},
        {"too late: a plain click", 58, 0.7, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open("one two  three");
        double t0 = now;
        click(c.x, t0);
        EXPECT_EQ(copied(), "");
        click(c.x, t0 + c.second);
        EXPECT_EQ(copied(), c.selected);
        finish();
    }
    // A second press that the host keeps for itself selects nothing.
    open("one two");
    double t = now;
    click(58, t);
    at(t + 0.2);
    down(LUMO_RESULT_TAKEN);
    up();
    EXPECT_EQ(copied(), "");
    finish();

    open("first\nsecond line");
    f->multiline = 1;
    f->single_line = 0;
    lumo_textfield_relayout(p, f);
    double t0 = now;
    at(t0);
    move(30, 80);  // second row
    down();
    up();
    at(t0 + 0.1);
    down();
    EXPECT_EQ(copied(), "second") << "words stop at line breaks";
    move(118, 80);
    EXPECT_EQ(copied(), "second line") << "a drag after the second press extends from the word's start";
    up();
}

TEST_F(TextInput, KeysMoveAndExtendTheSelection) {
    open("one two");
    click(200, now);
    EXPECT_EQ(f->caret, 7);
    chord(VK_LEFT, true);
    chord(VK_LEFT, true);
    EXPECT_EQ(copied(), "wo");
    chord(VK_HOME, true);
    EXPECT_EQ(copied(), "one two");
    chord(VK_RIGHT, false);
    EXPECT_EQ(copied(), "");
    chord(VK_LEFT, true, true);
    EXPECT_EQ(copied(), "two") << "control+shift+left selects a word";
    chord(VK_END, false);
    EXPECT_EQ(f->caret, 7);
}

TEST_F(TextInput, CutAndPasteAreUndoneWithTheirSelectionAndRedone) {
    open("hello world");
    f->selection_begin = 0;
    f->selection_end = 5;
    f->selection_shown = 1;
    p->focus = node;
    EXPECT_EQ(LumoPlayerPasteUTF8(p, "bye", -1), 1);
    EXPECT_EQ(text(), "bye world");
    EXPECT_EQ(f->caret, 3);
    chord(VK_Z, false, true);
    EXPECT_EQ(text(), "hello world") << "one undo puts back the replaced selection";
    EXPECT_EQ(copied(), "hello");
    chord(VK_Y, false, true);
    EXPECT_EQ(text(), "bye world");
    EXPECT_EQ(copied(), "");
    EXPECT_EQ(f->caret, 3);

    f->selection_begin = 9;  // backwards, as a drag leaves it
    f->selection_end = 3;
    f->selection_shown = 1;
    EXPECT_EQ(copied(), " world");
    EXPECT_EQ(LumoPlayerCut(p), 1);
    EXPECT_EQ(text(), "bye");
    chord(VK_Z, false, true);
    EXPECT_EQ(text(), "bye world");
    EXPECT_EQ(copied(), " world") << "the cut text comes back selected";
    chord(VK_Z, false, true);
    EXPECT_EQ(text(), "hello world");
    chord(VK_Y, false, true);
    chord(VK_Y, false, true);
    EXPECT_EQ(text(), "bye");
    EXPECT_EQ(f->caret, 3);
}

}  // namespace
