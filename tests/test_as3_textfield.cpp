// TextField natives on a field node made by hand: setTextFormat splitting runs around its range, formats
// that leave image runs alone, getTextFormat over an image, the restrict pattern's 16-bit count, the ranges
// of replaceText and replaceSelectedText, the margins of the text metrics, and the type errors of
// receivers without a text field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "as3_display_test.h"
#include "lumo_player.h"
#include "swf_display.h"
#include "swf_text.h"

AS3_NATIVE(as3_TextField_set_text);
AS3_NATIVE(as3_TextField_get_text);
AS3_NATIVE(as3_TextField_get_htmlText);
AS3_NATIVE(as3_TextField_appendText);
AS3_NATIVE(as3_TextField_set_htmlText);
AS3_NATIVE(as3_TextField_setTextFormat);
AS3_NATIVE(as3_TextField_getTextFormat);
AS3_NATIVE(as3_TextField_set_restrict);
AS3_NATIVE(as3_TextField_get_restrict);
AS3_NATIVE(as3_TextField_get_length);
AS3_NATIVE(as3_TextFormat_get_size);
AS3_NATIVE(as3_TextFormat_get_bold);
AS3_NATIVE(as3_TextField_replaceText);
AS3_NATIVE(as3_TextField_replaceSelectedText);
AS3_NATIVE(as3_TextField_setSelection);
AS3_NATIVE(as3_TextField_get_textWidth);
AS3_NATIVE(as3_TextField_get_textHeight);
AS3_NATIVE(as3_TextField_get_maxScrollV);

namespace {

class As3TextFieldTest : public As3DisplayTest {
protected:
    TextFieldState *field = nullptr;
    As3Value *object = nullptr;

    void SetUp() override {
        As3DisplayTest::SetUp();
        DisplayNode *n = lumo_create_dynamic_textfield(player);
        field = n->text_field;
        object = object_for(n, "TextField");
    }
    std::string text(As3NativeFunction native, Arg self, std::vector<Arg> args = {}) {
        return shown(call(native, self, std::move(args)));
    }
    std::vector<int32_t> run_counts() {
        std::vector<int32_t> out;
        for (const TextRun *run = field->runs; run != nullptr; run = run->next) out.push_back(run->count);
        return out;
    }
    // A format of the size only (every other field unset).
    As3Value *sized(double size) { return construct("TextFormat", {AS3_NULL, size}); }
};

TEST_F(As3TextFieldTest, SetTextFormatSplitsRunsAroundItsRange) {
    EXPECT_EQ(text(as3_TextField_set_text, Arg::at(object), {"abcdefghij"}), "undefined");
    ASSERT_EQ(run_counts(), (std::vector<int32_t>{10}));
    As3Value *big = sized(30);
    EXPECT_EQ(text(as3_TextField_setTextFormat, Arg::at(object), {Arg::at(big), 2, 4}), "undefined");
    EXPECT_EQ(run_counts(), (std::vector<int32_t>{2, 2, 6}));
    const TextRun *middle = field->runs->next;
    EXPECT_EQ(middle->format.size, 30.0f);
    EXPECT_EQ(field->runs->format.size, middle->next->format.size);
    EXPECT_NE(field->runs->format.size, 30.0f);
    EXPECT_EQ(text(as3_TextField_get_text, Arg::at(object)), "abcdefghij") << "the characters stay in order";
    // A range that covers whole runs splits nothing more; one that starts inside a run splits it.
    As3Value *small = sized(8);
    EXPECT_EQ(text(as3_TextField_setTextFormat, Arg::at(object), {Arg::at(small), 2, 5}), "undefined");
    EXPECT_EQ(run_counts(), (std::vector<int32_t>{2, 2, 1, 5}));
    As3Value *got = keep_result(as3_TextField_getTextFormat, Arg::at(object), {2, 5});
    EXPECT_EQ(text(as3_TextFormat_get_size, Arg::at(got)), "8");
    As3Value *mixed = keep_result(as3_TextField_getTextFormat, Arg::at(object), {0, 5});
    EXPECT_EQ(text(as3_TextFormat_get_size, Arg::at(mixed)), "null") << "sizes differ";
    // The format must be a TextFormat.
    EXPECT_EQ(text(as3_TextField_setTextFormat, Arg::at(object), {Arg::instance("Object")}), "!TypeError");
}

TEST_F(As3TextFieldTest, FormatsLeaveImageRunsAlone) {
    EXPECT_EQ(text(as3_TextField_set_text, Arg::at(object), {"ab"}), "undefined");
    ASSERT_NE(field->runs, nullptr);
    // An image run after the text, its fields as HTML text leaves them (a null font, size 0).
    TextRun *image = (TextRun *)lumo_alloc(player, player, sizeof(TextRun), LUMO_MEM_DISPOBJ_TEXTFIELD_CHUNK_IMAGE,
                                           LUMO_HERE);
    std::memset(image, 0, sizeof *image);
    image->format = field->runs->format;
    image->format.size = 0.0f;
    image->count = 1;
    field->runs->next = image;
    As3Value *big = sized(30);
    EXPECT_EQ(text(as3_TextField_setTextFormat, Arg::at(object), {Arg::at(big)}), "undefined");
    EXPECT_EQ(image->format.size, 0.0f) << "the image run keeps its fields";
    EXPECT_EQ(image->chars, nullptr);
    EXPECT_EQ(text(as3_TextField_get_length, Arg::at(object)), "3") << "the image counts";
    EXPECT_EQ(text(as3_TextField_get_text, Arg::at(object)), "ab") << "but gives no character";
    As3Value *got = keep_result(as3_TextField_getTextFormat, Arg::at(object), {0, 3});
    EXPECT_EQ(text(as3_TextFormat_get_size, Arg::at(got)), "30") << "only text runs answer";
    As3Value *only_image = keep_result(as3_TextField_getTextFormat, Arg::at(object), {2, 3});
    EXPECT_EQ(text(as3_TextFormat_get_size, Arg::at(only_image)), "null");
    EXPECT_EQ(text(as3_TextFormat_get_bold, Arg::at(only_image)), "null");
}

TEST_F(As3TextFieldTest, ARestrictPatternKeepsAtMost65535Units) {
    std::u16string units(70000, u'a');
    EXPECT_EQ(text(as3_TextField_set_restrict, Arg::at(object), {Arg::units(units)}), "undefined");
    ASSERT_NE(field->restrict_pattern, nullptr);
    EXPECT_EQ(field->restrict_pattern[0], 65535) << "never 0, which would allow nothing";
    EXPECT_TRUE(lumo_textfield_restrict_allows('a', field->restrict_pattern));
    EXPECT_EQ(call(as3_TextField_get_restrict, Arg::at(object)).text.size(), 65535u);
    EXPECT_EQ(text(as3_TextField_set_restrict, Arg::at(object), {Arg(AS3_NULL)}), "undefined");
    EXPECT_EQ(field->restrict_pattern, nullptr);
    EXPECT_EQ(text(as3_TextField_get_restrict, Arg::at(object)), "");
}

TEST_F(As3TextFieldTest, ReplaceTextClampsItsRangeIntoTheText) {
    struct Case {
        int begin, end;
        const char *text, *result;
    } cases[] = {
        {2, 4, "XY", "abXYef"},
        {4, 2, "Z", "abZcdef"},     // begin past end: an insert at end
        {-3, 2, "Q", "Qcdef"},
        {1, -5, "Q", "Qabcdef"},    // a negative end clamps to 0, and begin with it
        {3, 100, "", "abc"},
        {6, 6, "!", "abcdef!"},
    };
    for (const Case &c : cases) {
        text(as3_TextField_set_text, Arg::at(object), {"abcdef"});
        EXPECT_EQ(text(as3_TextField_replaceText, Arg::at(object), {c.begin, c.end, c.text}), "undefined");
        EXPECT_EQ(text(as3_TextField_get_text, Arg::at(object)), c.result) << c.begin << " " << c.end;
    }
    // replaceSelectedText goes in at 0 unless alwaysShowSelection keeps the selection.
    text(as3_TextField_set_text, Arg::at(object), {"abcdef"});
    text(as3_TextField_setSelection, Arg::at(object), {2, 4});
    text(as3_TextField_replaceSelectedText, Arg::at(object), {"Z"});
    EXPECT_EQ(text(as3_TextField_get_text, Arg::at(object)), "Zabcdef");
    field->always_show_selection = 1;
    text(as3_TextField_setSelection, Arg::at(object), {3, 5});
    text(as3_TextField_replaceSelectedText, Arg::at(object), {"Z"});
    EXPECT_EQ(text(as3_TextField_get_text, Arg::at(object)), "ZabZef");
}

// No text setter makes a field as long as the bound on Strings (2^24 units), which script's own builders
// keep to: a text that would reach it is refused with TypeError and the field keeps what it had; HTML,
// whose tags may give more text than they take, is refused once parsed and leaves the field empty. A field
// that holds that much some other way gives no String of it.
TEST_F(As3TextFieldTest, EveryTextSetterRefusesToReachTheBoundOnStrings) {
    const int32_t limit = AS3_STRING_LIMIT;
    auto units = [](int32_t n, char16_t c) { return Arg::units(std::u16string((size_t)n, c)); };
    auto length = [&]() { return lumo_textfield_length(field); };
    ASSERT_EQ(text(as3_TextField_set_text, Arg::at(object), {units(limit - 10, u'a')}), "undefined");
    EXPECT_EQ(text(as3_TextField_appendText, Arg::at(object), {units(10, u'b')}), "!TypeError");
    EXPECT_EQ(length(), limit - 10);
    EXPECT_EQ(text(as3_TextField_appendText, Arg::at(object), {units(9, u'b')}), "undefined");
    EXPECT_EQ(length(), limit - 1);
    EXPECT_EQ(text(as3_TextField_replaceText, Arg::at(object), {0, 0, "c"}), "!TypeError");
    EXPECT_EQ(text(as3_TextField_replaceText, Arg::at(object), {0, 2, "cd"}), "undefined") << "as many out as in";
    EXPECT_EQ(text(as3_TextField_replaceSelectedText, Arg::at(object), {"e"}), "!TypeError");
    EXPECT_EQ(length(), limit - 1);
    std::u16string start;
    for (const TextRun *run = field->runs; run != nullptr && start.size() < 4; run = run->next)
        start.append((const char16_t *)run->chars, (size_t)std::min(run->count, 4 - (int32_t)start.size()));
    EXPECT_EQ(start, u"cdaa") << "the refused texts changed nothing";
    EXPECT_EQ(text(as3_TextField_set_text, Arg::at(object), {units(limit, u'a')}), "!TypeError");
    EXPECT_EQ(length(), limit - 1);
    // Each "<a></>" is six units of markup that give the ten of " BAD HTML ".
    std::u16string html;
    for (int32_t i = 0; i < limit / 10 + 1; i++) html += u"<a></>";
    EXPECT_EQ(text(as3_TextField_set_htmlText, Arg::at(object), {Arg::units(html)}), "!TypeError");
    EXPECT_EQ(length(), 0);
    EXPECT_EQ(text(as3_TextField_set_htmlText, Arg::at(object), {Arg::units(html.substr(0, 60))}), "undefined");
    EXPECT_EQ(length(), 100);
    // A field filled by the text engine itself past the bound: reading its text is refused too.
    std::u16string full((size_t)limit, u'f');
    lumo_textfield_set_text(player, field, (const lumo_char16 *)full.data(), limit, 0);
    EXPECT_EQ(text(as3_TextField_get_text, Arg::at(object)), "!TypeError");
    EXPECT_EQ(text(as3_TextField_get_htmlText, Arg::at(object)), "!TypeError");
}

TEST_F(As3TextFieldTest, TextMetricsAddTheirMarginsToTheLayoutsFigures) {
    field->text_width = 30.25f;
    field->text_height = 19.2f;
    field->max_scroll_v = 3;
    EXPECT_EQ(text(as3_TextField_get_textWidth, Arg::at(object)), "31.25");
    EXPECT_EQ(text(as3_TextField_get_textHeight, Arg::at(object)), "22") << "the height rounded up, plus 2";
    EXPECT_EQ(text(as3_TextField_get_maxScrollV, Arg::at(object)), "4") << "the 0-based maximum, counted from 1";
}

TEST_F(As3TextFieldTest, ReceiversWithoutAFieldAreRefused) {
    As3Value *shape = object_for(node(), "Shape");
    for (As3NativeFunction native : {as3_TextField_get_text, as3_TextField_get_length, as3_TextField_get_restrict})
        EXPECT_EQ(text(native, Arg::at(shape)), "!TypeError");
}

}  // namespace
