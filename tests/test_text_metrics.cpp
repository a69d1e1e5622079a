// The metric queries of text fields: character boundaries (and the -3 of characters without a glyph),
// the character and line at a point, line offsets, lengths and metrics, paragraphs, and the effect of
// the scroll and of lines the field's bottom cuts off. The text area starts 3 pixels right of the field
// and 2 below it; at 20 pixels the test font's glyphs are 10 wide and 16 high on the baseline.
#include <gtest/gtest.h>

#include "lumo_config.h"
#include "text_support.h"

namespace {

// Both helpers fill one query structure and pass it to the same function, which writes its answers
// back into it. The fields character and line are therefore input and output at once: a test that
// reads -1 or -3 from them sees the answer, not what it asked for.
struct MetricsTest : TextFixture {
    void SetUp() override {
        TextFixture::SetUp();
        text_player();
    }
    // The memset leaves point_query and metrics_wanted at 0, so this asks by index only. The
    // line's offset and length describe the line passed in, not the character's line, so callers
    // pass both when they check both.
    TextFieldMetricsQuery query(TextFieldState *f, int32_t character, int32_t line = 0) {
        TextFieldMetricsQuery q;
        memset(&q, 0, sizeof q);
        q.character = character;
        q.line = line;
        lumo_textfield_query_metrics(f, &q);
        return q;
    }
    TextFieldMetricsQuery at(TextFieldState *f, float x, float y) {
        TextFieldMetricsQuery q;
        memset(&q, 0, sizeof q);
        q.point_query = 1;
        q.point_x = x;
        q.point_y = y;
        // Zero would name the first character and line, so -1 is set after the memset to select
        // neither.
        q.character = -1;
        q.line = -1;
        lumo_textfield_query_metrics(f, &q);
        return q;
    }
};

TEST_F(MetricsTest, CharacterBoundariesLinesAndParagraphs) {
    TextFieldState *f = field();
    set_text(f, "ab\ncd");
    TextFieldMetricsQuery a = query(f, 0);
    EXPECT_FLOAT_EQ(a.char_left, 3.0f);
    EXPECT_FLOAT_EQ(a.char_right, 13.0f);
    // The baseline of the first line is at 18; the box runs from 4 to 24, one 20-pixel line.
    EXPECT_FLOAT_EQ(a.char_top, 18.0f - 16.0f + 2.0f);
    EXPECT_FLOAT_EQ(a.char_bottom, 18.0f + 4.0f + 2.0f);
    EXPECT_EQ(a.line_of_char, 0);
    EXPECT_EQ(a.paragraph_start, 0);
    // The end is an inclusive index: here the line feed at 2, and for the last paragraph below the
    // final character at 4.
    EXPECT_EQ(a.paragraph_end, 2);
    TextFieldMetricsQuery line_feed = query(f, 2);
    EXPECT_EQ(line_feed.character, -3) << "a line feed has no glyph";
    EXPECT_EQ(line_feed.line_of_char, 0);
    TextFieldMetricsQuery d = query(f, 4, 1);
    EXPECT_EQ(d.line_of_char, 1);
    EXPECT_FLOAT_EQ(d.char_left, 13.0f);
    EXPECT_FLOAT_EQ(d.char_top, 38.0f - 16.0f + 2.0f);
    EXPECT_EQ(d.paragraph_start, 3);
    EXPECT_EQ(d.paragraph_end, 4);
    EXPECT_EQ(d.line_offset, 3);
    EXPECT_EQ(d.line_length, 2);
    EXPECT_EQ(query(f, 0, 0).line_length, 3) << "the line's line feed counts";
    EXPECT_EQ(query(f, 5, 2).character, -1) << "past the end of the text";
    EXPECT_EQ(query(f, 0, 2).line, -1) << "the text has two lines";
}

TEST_F(MetricsTest, LineMetricsDescribeTheLineAndTheTextArea) {
    TextFieldState *f = field(200, 100);
    // Set before the text, because nothing lays the field out again afterwards.
    f->format.leading = 3.0f;
    set_text(f, "ab\ncd");
    TextFieldMetricsQuery q;
    memset(&q, 0, sizeof q);
    q.line = 1;
    q.metrics_wanted = 1;
    lumo_textfield_query_metrics(f, &q);
    EXPECT_FLOAT_EQ(q.ascent, 16.0f);
    EXPECT_FLOAT_EQ(q.descent, 4.0f);
    EXPECT_FLOAT_EQ(q.leading, 3.0f);
    // 16 + 4 + 3. The width below is that of the text area, 194, not the 20 pixels the two glyphs
    // take.
    EXPECT_FLOAT_EQ(q.height, 23.0f);
    EXPECT_FLOAT_EQ(q.width, 200.0f - 6.0f);
    EXPECT_FLOAT_EQ(q.x, 3.0f);
}

TEST_F(MetricsTest, APointHitsTheGlyphWhoseBoxHoldsIt) {
    TextFieldState *f = field();
    // With 4 pixels of spacing a covers 3 to 13 and b starts at 17, so x 15 meets neither; d
    // covers 17 to 27 on the second line.
    f->format.letter_spacing = 4.0f;
    set_text(f, "ab\ncd");
    TextFieldMetricsQuery in_a = at(f, 8.0f, 10.0f);
    EXPECT_EQ(in_a.char_at_point, 0);
    EXPECT_EQ(in_a.line_at_point, 0);
    TextFieldMetricsQuery between = at(f, 15.0f, 10.0f);
    EXPECT_EQ(between.char_at_point, -1) << "the letter spacing lies between a and b";
    EXPECT_EQ(between.line_at_point, -1);
    TextFieldMetricsQuery in_d = at(f, 20.0f, 30.0f);
    EXPECT_EQ(in_d.char_at_point, 4);
    EXPECT_EQ(in_d.line_at_point, 1);
    EXPECT_EQ(at(f, 8.0f, 1.0f).char_at_point, -1) << "above the glyphs";
}

TEST_F(MetricsTest, AScrolledFieldCountsTopsFromTheTopOfTheText) {
    TextFieldState *f = field(200, 100);
    set_text(f, "a\nb\nc\nd");
    // The scroll is set directly, without a relayout. Index 4 is c, whose line number still counts
    // from the start of the text.
    f->scroll_v = 2;
    TextFieldMetricsQuery c = query(f, 4);
    EXPECT_EQ(c.line_of_char, 2);
    // Drawn on the first visible line, its top counts the two skipped lines back in.
    EXPECT_FLOAT_EQ(c.char_top, 18.0f - 16.0f + 40.0f + 2.0f);
    EXPECT_EQ(at(f, 8.0f, 10.0f).char_at_point, 4) << "the point meets what is drawn there";
}

TEST_F(MetricsTest, ALineTheBottomCutsOffFindsNoPointButCountsItsCharacters) {
    // Two 20-pixel lines need more than 30, so the second is cut off, yet a query by index still
    // reaches e at 5.
    TextFieldState *f = field(200, 30);
    set_text(f, "ab\ncde");
    TextFieldMetricsQuery below = at(f, 8.0f, 30.0f);
    EXPECT_EQ(below.char_at_point, -1);
    TextFieldMetricsQuery second = query(f, 5, 1);
    EXPECT_EQ(second.line_length, 3);
    EXPECT_EQ(second.line_of_char, 1);
    EXPECT_EQ(second.line_offset, 3);
}

TEST_F(MetricsTest, AnEmptyFieldHasLineZeroAtOffsetZero) {
    TextFieldState *f = field();
    set_text(f, "");
    TextFieldMetricsQuery q = query(f, 0, 0);
    // The offset is 0 even though the line itself is answered with -1.
    EXPECT_EQ(q.line_offset, 0);
    EXPECT_EQ(q.character, -1);
    EXPECT_EQ(q.line, -1);
    EXPECT_EQ(q.line_of_char, -1);
}

TEST_F(MetricsTest, TheOlderFieldRectangleMovesQueriesWithDrawing) {
    TextFieldState *f = field();
    set_text(f, "ab");
    f->from_definition = 1;
    // The behaviour is a global shared with other tests, so it must be put back; the check after
    // the restore shows that from_definition alone shifts nothing.
    uint32_t saved = lumo_behavior_text_layout;
    lumo_behavior_text_layout = 3;
    EXPECT_FLOAT_EQ(query(f, 0).char_left, 1.0f);
    float rect[4];
    lumo_textfield_text_rect(f, rect);
    EXPECT_FLOAT_EQ(rect[0], -2.0f);
    EXPECT_FLOAT_EQ(rect[1], -2.0f);
    float box[4];
    lumo_textfield_bounds(f, box);
    // Only the position moves by -2; the size stays 200 by 100.
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{-2.0f, -2.0f, 198.0f, 98.0f}))
        << "culling and hit tests use the same rectangle";
    lumo_behavior_text_layout = saved;
    EXPECT_FLOAT_EQ(query(f, 0).char_left, 3.0f);
    // A negative width spans backwards; the text offset moves the rectangle.
    f->bounds[4] = -50.0f;
    f->text_x = 5.0f;
    lumo_textfield_bounds(f, box);
    // The edges come out in order: 5 - 50 = -45 is the left one and 5 the right.
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{-45.0f, 0.0f, 5.0f, 100.0f}));
}

}  // namespace
