// Helpers of the font and text tests: a test font whose glyph boxes and advances are round numbers, a
// player with a virtual machine (font names are interned script strings) that holds such fonts, text
// fields made on it, and the TrueType fonts of fonts-dejavu-core.
#ifndef LUMO_TEST_TEXT_SUPPORT_H
#define LUMO_TEST_TEXT_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_support.h"
#include "lumo_font.h"
#include "swf_as3vm_flash_events.h"
#include "swf_blocks.h"
#include "swf_display.h"
#include "swf_font.h"
#include "swf_text.h"
#include "swf_writer.h"

namespace textfix {

namespace w = swfw;

// DefineFont3 units: 20480 to the em.
constexpr int32_t kEm = 20480;

// The characters of the test font, ascending: space, punctuation, digits, letters, a few wide characters.
inline std::vector<uint16_t> default_codes() {
    std::vector<uint16_t> codes = {' ', '*', '-', '.'};
    for (uint16_t c = '0'; c <= '9'; c++) codes.push_back(c);
    for (uint16_t c = 'A'; c <= 'Z'; c++) codes.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; c++) codes.push_back(c);
    for (uint16_t c : {0x3002, 0x4E00, 0x4E01, 0x4E02, 0x4E03, 0xFF08}) codes.push_back(c);
    return codes;
}

// A font whose every glyph but the space is a box from x 0 to half an em and from 0.8 em above the
// baseline down to it; every advance is half an em; ascent 0.8 em, descent 0.2 em. At size 20 a glyph
// is 10 pixels wide and 16 high.
struct TestFont {
    uint16_t id = 1;
    std::string name = "Body";
    bool bold = false, italic = false;
    std::vector<uint16_t> codes = default_codes();
    int32_t glyph_width = kEm / 2;
    bool layout = true;

    w::Tag tag() const {
        w::DefineFont2 font;
        font.version = 3;
        font.id = id;
        font.name = name;
        font.bold = bold;
        font.italic = italic;
        font.codes = codes;
        w::FontLayout metrics;
        metrics.ascent = (uint16_t)(kEm * 8 / 10);
        metrics.descent = (uint16_t)(kEm * 2 / 10);
        for (uint16_t code : codes) {
            w::Shape glyph;
            if (code != ' ') glyph.rectangle(0, -kEm * 8 / 10, glyph_width, 0, 1);
            font.glyphs.push_back(glyph);
            // Advances are read as 1024-unit ems in twips.
            metrics.advances.push_back((int16_t)(glyph_width * 1024 * 20 / kEm));
            metrics.bounds.push_back(w::Rect::twips(0, -kEm * 8 / 10, glyph_width, 0));
        }
        if (layout) font.layout = metrics;
        return font.tag();
    }
};

inline std::vector<lumo_char16> u16(const std::string &text) { return std::vector<lumo_char16>(text.begin(), text.end()); }

inline std::string narrow_text(const TextFieldState *field) {
    std::string out;
    for (const TextRun *run = field->runs; run != nullptr; run = run->next) {
        if (run->chars == nullptr) {
            out += "[img]";
            continue;
        }
        for (int32_t i = 0; i < run->count; i++) out.push_back(run->chars[i] < 128 ? (char)run->chars[i] : '?');
    }
    return out;
}

inline std::string dejavu(const std::string &file) { return "/usr/share/fonts/truetype/dejavu/" + file; }

}  // namespace textfix

// A player of a movie with script code (so that it has a virtual machine) and the test fonts; text
// fields are made on it, with the default format's font name set.
struct TextFixture : DrawFixture {
    Lumo *text_player_ = nullptr;

    // The process-wide font settings go back to their defaults (the library keeps them across start-ups).
    void TearDown() override {
        DrawFixture::TearDown();
        LumoSetLanguage(0);
        LumoSetInstalledFontMaxCount(LUMO_INSTALLED_FONTS_DEFAULT);
        LumoSetIndirectFontMaxCount(LUMO_INDIRECT_FONTS_DEFAULT);
    }

    Lumo *text_player(const std::vector<textfix::TestFont> &fonts = {textfix::TestFont()},
                      const std::vector<swfw::Tag> &more = {}) {
        swfw::Movie movie;
        movie.add(swfw::file_attributes()).add(swfw::do_abc(swfw::placeholder_abc()));
        for (const textfix::TestFont &font : fonts) movie.add(font.tag());
        for (const swfw::Tag &tag : more) movie.add(tag);
        movie.add(swfw::show_frame());
        text_player_ = create(movie);
        EXPECT_NE(text_player_, nullptr);
        if (text_player_ != nullptr) {
            EXPECT_NE(text_player_->vm, nullptr);
        }
        return text_player_;
    }

    As3Value intern(const std::string &text) {
        std::vector<lumo_char16> units = textfix::u16(text);
        units.push_back(0);
        return lumo_as3_intern_utf16(text_player_->vm, units.data());
    }

    // A text field of the given width and height whose default format names a font and a size.
    TextFieldState *field(float width = 200.0f, float height = 100.0f, const std::string &font = "Body",
                          float size = 20.0f) {
        DisplayNode *node = lumo_create_dynamic_textfield(text_player_);
        TextFieldState *f = node->text_field;
        f->format.font_name = font.empty() ? 0 : intern(font);
        f->format.size = size;
        f->bounds[4] = f->layout_width = width;
        f->bounds[5] = height;
        return f;
    }

    void set_text(TextFieldState *f, const std::string &text) {
        std::vector<lumo_char16> units = textfix::u16(text);
        lumo_textfield_set_text(text_player_, f, units.data(), (int32_t)units.size(), 0);
    }
    void set_html(TextFieldState *f, const std::string &text) {
        std::vector<lumo_char16> units = textfix::u16(text);
        lumo_textfield_set_html_text(text_player_, f, units.data(), (int32_t)units.size());
    }
    // The number of characters in each line, from the line table's walk.
    std::vector<int> line_lengths(TextFieldState *f) {
        std::vector<int> out;
        TextLayoutCursor c;
        // Lines as the relayout measures them: the same cursor with its wrap width.
        float wrap = !f->word_wrap ? 4000.0f : (f->layout_width > 6.0f ? f->layout_width - 6.0f : 94.0f);
        lumo_layout_init(&c, f, 0.0f, 0.0f, wrap, 1e20f);
        c.ignore_align = 1;
        if (lumo_layout_begin_line(&c)) {
            out.push_back(c.line_length);
            for (;;) {
                int32_t r = lumo_layout_advance(&c, lumo_layout_next_glyph(&c));
                if (r == 0) break;
                if (r == 2) out.push_back(c.line_length);
            }
        }
        return out;
    }
};

#endif
