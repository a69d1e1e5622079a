// Range replacement over a field's runs and the clipboard of the focused field: formats taken by inserted
// text, image runs never appended to, deletions across runs and the smaller buffers of shrunk runs, copies
// that refuse password fields and give images as U+FFFC, UTF-8 copies of whole sequences, and the refusals
// and cuts of paste.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumo_heap.h"
#include "lumo_player.h"
#include "text_support.h"

namespace {

using namespace textfix;

struct TextEdit : TextFixture {
    Lumo *p = nullptr;
    TextFieldState *f = nullptr;

    void SetUp() override {
        TextFixture::SetUp();
        p = text_player();
        f = field();
        f->editable = f->selectable = 1;
        p->focus = f->node;
    }
    void TearDown() override {
        if (p != nullptr) p->focus = nullptr;
        TextFixture::TearDown();
    }
    void replace(int32_t start, int32_t end, const std::string &text) {
        std::vector<lumo_char16> units = u16(text);
        lumo_textfield_replace_range(p, f, start, end, units.data(), (int32_t)units.size());
    }
    std::vector<int32_t> counts() {
        std::vector<int32_t> out;
        for (const TextRun *run = f->runs; run != nullptr; run = run->next) out.push_back(run->count);
        return out;
    }
    void select(int32_t begin, int32_t end) {
        f->selection_begin = begin;
        f->selection_end = end;
        f->selection_shown = 1;
    }
    std::u16string copy16() {
        lumo_char16 buffer[64];
        int32_t n = lumo_textfield_copy_selection_utf16(p, buffer, 64);
        return std::u16string(buffer, buffer + n);
    }
    void paste(const std::string &text) {
        std::vector<lumo_char16> units = u16(text);
        lumo_textfield_paste(p, units.data(), (int32_t)units.size());
    }
    // An image run placed after the first run.
    TextRun *add_image() {
        TextRun *image = (TextRun *)lumo_alloc(p, p, sizeof(TextRun), LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_IMAGE, LUMO_HERE);
        memset(image, 0, sizeof *image);
        image->format = f->runs->format;
        image->format.font = nullptr;
        image->count = 1;
        image->next = f->runs->next;
        f->runs->next = image;
        return image;
    }
};

TEST_F(TextEdit, ReplacementsAcrossRuns) {
    set_html(f, "<b>ab</b>cd<i>ef</i>");
    ASSERT_EQ(counts(), (std::vector<int32_t>{2, 2, 2}));
    // At 0 the new characters take the first run's format.
    replace(0, 0, "X");
    EXPECT_EQ(narrow_text(f), "Xabcdef");
    EXPECT_EQ(f->runs->format.bold, 1);
    EXPECT_EQ(f->caret, 1);
    // Elsewhere they join the run before the position, splitting a run they fall inside.
    replace(4, 4, "Y");
    EXPECT_EQ(narrow_text(f), "XabcYdef");
    // A range over the end of one run, a whole run and the start of another.
    replace(2, 7, "");
    EXPECT_EQ(narrow_text(f), "Xaf");
    EXPECT_EQ(f->caret, 2);
    // Ranges are clamped into the text.
    replace(-5, 100, "z");
    EXPECT_EQ(narrow_text(f), "z");
    EXPECT_EQ(f->caret, 1);
    EXPECT_EQ(f->selection_shown, 0);
}

TEST_F(TextEdit, ARunThatLosesMoreThanHalfItsCharactersGetsASmallerBuffer) {
    struct Case {
        const char *name;
        int32_t start, end;  // of 400 characters
        bool smaller;
    } cases[] = {
        {"a cut at the beginning", 0, 300, true},
        {"a cut strictly inside", 50, 390, true},
        {"a cut of the end", 20, 400, true},
        {"a cut that keeps more than half", 0, 100, false},
    };
    std::string initial;
    for (int i = 0; i < 400; i++) initial.push_back((char)('a' + i % 26));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_text(f, initial);
        ASSERT_EQ(counts(), std::vector<int32_t>{400});
        size_t before = lumo_heap_usable_size(f->runs->chars);
        replace(c.start, c.end, "");
        std::string expected = initial;
        expected.erase((size_t)c.start, (size_t)(c.end - c.start));
        EXPECT_EQ(narrow_text(f), expected);
        size_t after = lumo_heap_usable_size(f->runs->chars);
        if (c.smaller) EXPECT_LT(after, before / 2);
        else EXPECT_EQ(after, before);
        // The run goes on being edited in its new buffer.
        replace(1, 1, "XY");
        expected.insert(1, "XY");
        EXPECT_EQ(narrow_text(f), expected);
    }
}

TEST_F(TextEdit, TextAfterAnImageGoesIntoANewTextRun) {
    set_text(f, "ab");
    TextRun *image = add_image();
    replace(3, 3, "cd");
    EXPECT_EQ(image->chars, nullptr) << "the image run is not appended to";
    EXPECT_EQ(image->count, 1);
    ASSERT_NE(image->next, nullptr);
    EXPECT_EQ(image->next->count, 2);
    EXPECT_EQ(narrow_text(f), "ab[img]cd");
    // Copies give the image as the object replacement character.
    select(1, 4);
    EXPECT_EQ(copy16(), u"b\uFFFCc");
    // Deleting over the image removes it whole.
    replace(1, 4, "");
    EXPECT_EQ(narrow_text(f), "ad");
}

TEST_F(TextEdit, CopiesOfTheSelection) {
    set_text(f, "hello");
    EXPECT_EQ(lumo_textfield_copy_selection_utf16(p, nullptr, 0), 0) << "nothing selected";
    EXPECT_EQ(lumo_textfield_copy_selection_utf8(p, nullptr, 0), -1);
    select(4, 1);  // a backward drag leaves begin after end
    EXPECT_EQ(copy16(), u"ell");
    EXPECT_EQ(lumo_textfield_copy_selection_utf16(p, nullptr, 0), 3) << "the count without a buffer";
    f->display_as_password = 1;
    EXPECT_EQ(lumo_textfield_copy_selection_utf16(p, nullptr, 0), 0) << "a password is not handed out";
    EXPECT_EQ(lumo_textfield_copy_selection_utf8(p, nullptr, 0), -1);
    f->display_as_password = 0;
    // UTF-8: a surrogate pair is one four-byte sequence, and a buffer too small for a sequence ends before it.
    const lumo_char16 units[] = {'a', 0xE9, 0xD83D, 0xDE00};
    lumo_textfield_set_text(p, f, units, 4, 0);
    select(0, 4);
    EXPECT_EQ(lumo_textfield_copy_selection_utf8(p, nullptr, 0), 7);
    char bytes[8] = {};
    EXPECT_EQ(lumo_textfield_copy_selection_utf8(p, bytes, 5), 3) << "the four-byte sequence does not fit";
    EXPECT_EQ(std::string(bytes, 3), "a\xC3\xA9");
    EXPECT_EQ(lumo_textfield_copy_selection_utf8(p, bytes, 8), 7);
    EXPECT_EQ(std::string(bytes, 7), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST_F(TextEdit, PasteRefusesAndCuts) {
    struct Case {
        const char *initial;
        int32_t select_begin, select_end;  // -1: none, the caret at the end
        bool single_line;
        int32_t max_chars;
        const char *restrict;
        const char *pasted;
        const char *result;
    } cases[] = {
        {"ab", -1, -1, false, 0, nullptr, "xy", "abxy"},
        {"ab", -1, -1, true, 0, nullptr, "one\ntwo", "abone"},
        {"ab", -1, -1, false, 0, nullptr, "x\fy", "ab"},
        {"ab", -1, -1, false, 0, nullptr, "x\ry", "ab"},
        {"ab", -1, -1, false, 0, nullptr, "x\r\ny", "ab"},
        {"ab", -1, -1, false, 0, nullptr, "x\ty\nz", "abx\ty\nz"},
        {"abcde", 1, 3, false, 8, nullptr, "0123456789", "a01234de"},
        {"abc", -1, -1, false, 3, nullptr, "x", "abc"},
        {"ab", -1, -1, false, 0, "a-z", "xY", "ab"},
        {"ab", -1, -1, false, 0, "a-z", "xy", "abxy"},
    };
    for (const Case &k : cases) {
        set_text(f, k.initial);
        f->single_line = k.single_line;
        f->max_chars = k.max_chars;
        f->caret = lumo_textfield_length(f);
        f->selection_shown = 0;
        if (k.select_begin >= 0) select(k.select_begin, k.select_end);
        if (f->restrict_pattern != nullptr) lumo_free(p, f->restrict_pattern);
        f->restrict_pattern = nullptr;
        if (k.restrict != nullptr) {
            std::string r = k.restrict;
            f->restrict_pattern = (uint16_t *)lumo_alloc(p, p, (r.size() + 1) * 2, LUMO_MEM_DISPOBJ_TEXTFIELD, LUMO_HERE);
            f->restrict_pattern[0] = (uint16_t)r.size();
            for (size_t i = 0; i < r.size(); i++) f->restrict_pattern[i + 1] = (uint16_t)r[i];
        }
        paste(k.pasted);
        EXPECT_EQ(narrow_text(f), k.result) << k.initial << " + " << k.pasted;
    }
}

TEST_F(TextEdit, CutDeletesTheSelectionOnly) {
    set_text(f, "abcdef");
    lumo_textfield_delete_selection(p);
    EXPECT_EQ(narrow_text(f), "abcdef");
    select(4, 2);
    lumo_textfield_delete_selection(p);
    EXPECT_EQ(narrow_text(f), "abef");
    EXPECT_EQ(f->caret, 2);
}

TEST_F(TextEdit, AnEditRemovesTheCompositionFirst) {
    set_text(f, "abXY");
    f->caret = 4;
    lumo_ime.owner = f;
    lumo_ime.length = 2;
    std::vector<lumo_char16> units = u16("Q");
    lumo_textfield_replace_text(p, f, 0, 0, units.data(), 1);
    EXPECT_EQ(narrow_text(f), "Qab");
    EXPECT_EQ(lumo_ime.owner, nullptr);
    EXPECT_EQ(lumo_ime.length, 0);
}

}  // namespace
