// Text fields through the software rasteriser, compared with reference PNGs in tests/references (each
// looked at by a person; LUMO_WRITE_REFERENCES=1 writes them anew): device-font text in an installed
// TrueType font (DejaVu Sans) with a border and background, wrapped and centred lines, and movie-font text
// whose glyphs are outlines of the movie, with a focused selection drawn white on black and the caret.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as3vm.h"
#include "lumo_font.h"
#include "lumo_player.h"
#include "software_support.h"
#include "swf_as3vm_flash_events.h"
#include "swf_blocks.h"
#include "swf_draw.h"
#include "swf_text.h"
#include "swf_writer.h"

namespace {

using namespace swfw;

const int W = 160, H = 120;
constexpr int32_t E = 20480;  // DefineFont3 units to the em

// A glyph of straight edges given in thousandths of an em (y up from the baseline is negative).
Shape glyph_polygon(const std::vector<std::pair<int32_t, int32_t>> &points) {
    Shape s;
    auto unit = [](int32_t v) { return v * E / 1000; };
    s.change(StyleChange().move_to(unit(points[0].first), unit(points[0].second)).set_fill0(1));
    for (size_t i = 1; i <= points.size(); i++) {
        const auto &a = points[i - 1], &b = points[i % points.size()];
        s.line_general(unit(b.first) - unit(a.first), unit(b.second) - unit(a.second));
    }
    return s;
}

// A ring around (cx, cy) in thousandths of an em: a rounded outer loop and an inner one the other way.
Shape glyph_ring(int32_t cx, int32_t cy, int32_t outer, int32_t inner) {
    Shape s;
    auto unit = [](int32_t v) { return v * E / 1000; };
    int32_t u = unit(outer);
    s.change(StyleChange().move_to(unit(cx - outer), unit(cy)).set_fill0(1));
    s.curve(0, -u, u, 0).curve(u, 0, 0, u).curve(0, u, -u, 0).curve(-u, 0, 0, -u);
    u = unit(inner);
    s.change(StyleChange().move_to(unit(cx - inner), unit(cy)));
    s.curve(0, u, u, 0).curve(u, 0, 0, -u).curve(0, -u, -u, 0).curve(-u, 0, 0, u);
    return s;
}

// The movie font "Marks": space, I, L, O and T drawn from bars and a ring.
Tag marks_font() {
    DefineFont2 font;
    font.version = 3;
    font.id = 1;
    font.name = "Marks";
    font.codes = {' ', 'I', 'L', 'O', 'T'};
    font.glyphs = {Shape(),
                   glyph_polygon({{80, -700}, {280, -700}, {280, 0}, {80, 0}}),
                   glyph_polygon({{80, -700}, {280, -700}, {280, -200}, {600, -200}, {600, 0}, {80, 0}}),
                   glyph_ring(360, -350, 330, 190),
                   glyph_polygon({{20, -700}, {620, -700}, {620, -520}, {420, -520}, {420, 0}, {220, 0},
                                  {220, -520}, {20, -520}})};
    const int32_t advances[] = {300, 360, 660, 720, 660};
    FontLayout layout;
    layout.ascent = (uint16_t)(E * 8 / 10);
    layout.descent = (uint16_t)(E * 2 / 10);
    for (int i = 0; i < 5; i++) {
        layout.advances.push_back((int16_t)(advances[i] * E / 1000));
        layout.bounds.push_back(Rect::twips(0, -E * 7 / 10, advances[i] * E / 1000, 0));
    }
    font.layout = layout;
    return font.tag();
}

struct TextPixels : SoftwareFixture {
    std::vector<uint8_t> sans = swf_blocks::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    Lumo *p = nullptr;

    void SetUp() override {
        SoftwareFixture::SetUp();
        ASSERT_FALSE(sans.empty());
        LumoFontInstallTruetypeUTF8(sans.data(), 0, "Sans", -1, 0);
        Movie m;
        m.frame = Rect::twips(0, 0, W * 20, H * 20);
        m.add(file_attributes()).add(do_abc(placeholder_abc()));
        m.add(set_background_color(Color(255, 255, 255)));
        m.add(marks_font()).add(show_frame());
        p = create(m);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->vm, nullptr);
        start(p, 0, W, H);
        lumo_text_cursor_phase = 0;
    }
    // The installed font goes once no player is left.
    void TearDown() override {
        SoftwareFixture::TearDown();
        LumoFontRemoveUTF8("Sans", -1, 0);
    }

    // A field on the main timeline at (x, y) in a font, size and colour, holding a text.
    TextFieldState *add(float x, float y, float width, float height, const std::string &font, float size,
                        uint32_t color, const std::string &text, bool multiline = false) {
        DisplayNode *node = lumo_create_dynamic_textfield(p);
        lumo_add_child_at(p, &p->root_node, -1, node);
        node->matrix[4] = x;
        node->matrix[5] = y;
        TextFieldState *f = node->text_field;
        std::vector<lumo_char16> name(font.begin(), font.end());
        name.push_back(0);
        f->format.font_name = lumo_as3_intern_utf16(p->vm, name.data());
        f->format.size = size;
        f->format.color = color;
        f->bounds[4] = f->layout_width = width;
        f->bounds[5] = height;
        f->multiline = f->word_wrap = multiline ? 1 : 0;
        f->single_line = multiline ? 0 : 1;
        std::vector<lumo_char16> units(text.begin(), text.end());
        lumo_textfield_set_text(p, f, units.data(), (int32_t)units.size(), 0);
        return f;
    }
    void draw() {
        sw->set_player(p);
        LumoPlayerDraw(p);
    }
};

TEST_F(TextPixels, DeviceFontText) {
    TextFieldState *boxed = add(6, 6, 148, 26, "Sans", 16, 0x202020, "Device Sans 16");
    boxed->border = boxed->background = 1;
    boxed->background_color = 0xFFF0C0;
    boxed->border_color = 0x806020;
    TextFieldState *centred = add(6, 40, 148, 74, "Sans", 12, 0x1030A0,
                                  "Centred lines of DejaVu Sans wrap at the field's width.\nA new paragraph.", true);
    centred->format.align = 2;
    for (::TextRun *run = centred->runs; run != nullptr; run = run->next) run->format.align = 2;
    lumo_textfield_relayout(p, centred);
    draw();
    expect_reference("text_device_font");
}

TEST_F(TextPixels, MovieFontTextWithASelection) {
    add(6, 6, 148, 40, "Marks", 30, 0x20A040, "TILT OIL");
    TextFieldState *input = add(6, 54, 148, 60, "Marks", 24, 0xC01010, "LOT IT OIL", true);
    input->editable = input->selectable = 1;
    input->border = 1;
    input->selection_begin = 7;
    input->selection_end = 3;  // backwards, as a drag leaves it
    input->selection_shown = 1;
    input->caret = 3;
    p->focus = input->node;
    draw();
    expect_reference("text_movie_font");
    p->focus = nullptr;
}

}  // namespace
