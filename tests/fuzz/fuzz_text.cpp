// libFuzzer harness of the text engine's outside input: HTML text and TrueType files. The first byte
// chooses: even, the rest is UTF-16 (little-endian pairs) set as HTML text, as plain text and as a
// restrict pattern on a field of a player with an embedded font, laid out wrapped and not at several
// widths, queried, and edited by a script read from the same units; odd, the next byte is a font index
// and the rest a TrueType file, installed from an exactly sized copy (so that any read past its bytes is
// caught), then asked for its metrics, character map, glyph boxes and outlines, and its outlines
// rasterised. Any report is fine; a crash, a hang or an
// access outside the input is not. The replay program runs the seeds of tests/fuzz/corpus/text as a test.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo_player.h"
#include "lumo_truetype.h"
#include "swf_as3vm_flash_events.h"
#include "swf_display.h"
#include "swf_input.h"
#include "swf_shape.h"
#include "swf_text.h"
#include "swf_writer.h"

namespace {

void quiet(void *, Lumo *, LumoResult, const char *) {}

Lumo *g_player = nullptr;

// A movie with script code (font names are script strings) and a font of boxes for a few characters.
Lumo *text_player() {
    if (g_player != nullptr) return g_player;
    swfw::DefineFont2 font;
    font.version = 3;
    font.id = 1;
    font.name = "Body";
    swfw::FontLayout layout;
    layout.ascent = 16384;
    layout.descent = 4096;
    static const uint16_t codes[] = {' ', '-', 'a', 'b', 'c', 'x', 0x3002, 0x4E00, 0xFF08};
    for (uint16_t code : codes) {
        swfw::Shape glyph;
        if (code != ' ') glyph.rectangle(0, -16384, 10240, 0, 1);
        font.codes.push_back(code);
        font.glyphs.push_back(glyph);
        layout.advances.push_back(10240);
        layout.bounds.push_back(swfw::Rect::twips(0, -16384, 10240, 0));
    }
    font.layout = layout;
    swfw::Movie movie;
    movie.add(swfw::file_attributes()).add(swfw::do_abc(swfw::placeholder_abc())).add(font.tag()).add(swfw::show_frame());
    swfw::Bytes bytes = movie.bytes();
    g_player = LumoPlayerCreateFromMemory(bytes.data(), bytes.size(), nullptr);
    return g_player;
}

void drop_player() {
    if (g_player != nullptr) LumoPlayerDestroy(g_player);
    g_player = nullptr;
}

// Edits the field as a focused input field by a script read from the text: each unit picks an operation
// (typed character, key with modifiers, click, drag, double click, paste, cut, copy, replaceText, a
// composition) and its argument. Runs inside the player's error frame.
void edit(Lumo *p, DisplayNode *node, const lumo_char16 *text, int32_t length) {
    TextFieldState *f = node->text_field;
    f->editable = f->selectable = 1;
    f->display_as_password = 0;
    f->multiline = (uint8_t)(length & 1);
    f->single_line = (uint8_t)!f->multiline;
    f->max_chars = length % 7 == 0 ? 5 : 0;
    lumo_textfield_set_text(p, f, text, length, 0);
    p->focus = node;
    static const int32_t keys[] = {0x08, 0x0D, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
                                   0x27, 0x28, 0x2D, 0x2E, 0x41, 0x59, 0x5A};
    char bytes[32];
    lumo_char16 units[16];
    for (int32_t i = 0; i < length && i < 32; i++) {
        uint32_t u = text[i], arg = u >> 4;
        float x = (float)(arg % 300) - 20.0f, y = (float)((arg / 300) % 80) - 10.0f;
        switch (u & 15) {
        case 0: lumo_textfield_char_input(p, (int32_t)(arg | ((u & 0x8000u) ? 0x10000u : 0u))); break;
        case 1:
        case 2:
            p->modifier_keys[LUMO_MODIFIER_SHIFT] = (uint8_t)(arg & 1);
            p->modifier_keys[LUMO_MODIFIER_CONTROL] = (uint8_t)((arg >> 1) & 1);
            lumo_textfield_key_down(p, keys[(arg >> 2) % (sizeof keys / sizeof keys[0])]);
            break;
        case 3: lumo_textfield_mouse_down(p, node, x, y); break;
        case 4: lumo_textfield_mouse_drag(p, node, x, y); break;
        case 5: lumo_textfield_select_word(p, node, x, y); break;
        case 6: lumo_textfield_paste(p, text + i, LUMO_MIN(length - i, (int32_t)(arg % 9))); break;
        case 7: lumo_textfield_delete_selection(p); break;
        case 8: lumo_textfield_copy_selection_utf8(p, bytes, (int32_t)(arg % 33)); break;
        case 9: lumo_textfield_copy_selection_utf16(p, units, (int32_t)(arg % 17)); break;
        case 10:
            lumo_textfield_replace_text(p, f, (int32_t)(arg % 40) - 5, (int32_t)(arg % 13) - 3, text,
                                        LUMO_MIN(length, 4));
            break;
        case 11: {
            LumoIMECompositionState state;
            memset(&state, 0, sizeof state);
            for (int32_t k = 0; k < 4 && i + k < length; k++) state.text[k] = text[i + k];
            state.cursor = (int32_t)(arg % 7) - 1;
            state.attributes[0] = (int32_t)arg;
            LumoIMEWin32SetCompositionState(p, &state);
            break;
        }
        case 12: f->scroll_h = (int32_t)(arg % 64); break;
        case 13: f->scroll_v = (int32_t)(arg % 4); break;
        default: lumo_textfield_key_down(p, (int32_t)arg); break;
        }
    }
    memset(p->modifier_keys, 0, sizeof p->modifier_keys);
    lumo_ime_reset_composition(p);
    p->focus = nullptr;
}

// Lays out and queries one field; runs inside the player's error frame (nothing here has a destructor).
void lay_out(Lumo *p, const lumo_char16 *text, int32_t length, const uint16_t *pattern) {
    DisplayNode *node = lumo_create_dynamic_textfield(p);
    TextFieldState *f = node->text_field;
    static const lumo_char16 body[] = {'B', 'o', 'd', 'y', 0};
    f->format.font_name = lumo_as3_intern_utf16(p->vm, body);
    f->format.size = 12.0f;
    lumo_textfield_set_html_text(p, f, text, length);
    for (int wrap = 0; wrap < 2; wrap++) {
        f->word_wrap = (uint8_t)wrap;
        static const float widths[] = {3.0f, 8.0f, 50.0f, 500.0f};
        for (float width : widths) lumo_textfield_set_width(p, f, width);
    }
    TextFieldMetricsQuery q;
    for (int32_t i = -1; i < 40; i += 3) {
        memset(&q, 0, sizeof q);
        q.character = i;
        q.line = i / 4;
        q.point_query = 1;
        q.point_x = (float)i * 3.0f;
        q.point_y = (float)i;
        q.metrics_wanted = i & 1;
        lumo_textfield_query_metrics(f, &q);
    }
    f->display_as_password = 1;
    lumo_textfield_set_text(p, f, text, length, 0);
    lumo_textfield_set_text(p, f, text, length, 1);
    static const uint32_t probes[] = {0u, 'a', '-', '^', '\\', 0xFFFFu};
    for (uint32_t c : probes) lumo_textfield_restrict_allows(c, pattern);
    edit(p, node, text, length);
}

void fuzz_html(const uint8_t *data, size_t size) {
    Lumo *p = text_player();
    if (p == nullptr || p->vm == nullptr) return;
    std::vector<lumo_char16> text(size / 2 + 1);
    for (size_t i = 0; i < size / 2; i++) text[i] = (lumo_char16)(data[2 * i] | (data[2 * i + 1] << 8));
    std::vector<uint16_t> pattern(size / 2 + 1);
    pattern[0] = (uint16_t)(size / 2);
    memcpy(pattern.data() + 1, text.data(), (size / 2) * sizeof(uint16_t));
    LUMO_FRAME_TRY(p) {
        lay_out(p, text.data(), (int32_t)(size / 2), pattern.data());
    } else {
        p->focus = nullptr;
        memset(p->modifier_keys, 0, sizeof p->modifier_keys);
    }
    lumo_frame_close(p);
    // The fields stay on the detached list: a new player now and then keeps memory bounded.
    static int uses = 0;
    if (++uses % 64 == 0) drop_player();
}

void fuzz_truetype(const uint8_t *data, size_t size) {
    if (size < 1) return;
    int32_t index = (int8_t)data[0];
    // An exactly sized copy, so that a read past the file is a read past the block.
    std::vector<uint8_t> file(data + 1, data + size);
    uint8_t *bytes = file.empty() ? nullptr : (uint8_t *)std::malloc(file.size());
    if (bytes != nullptr) memcpy(bytes, file.data(), file.size());
    drop_player();
    LumoFontName name = {nullptr, "Fuzz", -1};
    lumo_font_install_truetype(bytes, file.size(), index, &name, 0);
    int32_t found = lumo_font_find_installed(&name, 0);
    if (found >= 0) {
        FontRecord *font = &lumo_installed_fonts[found];
        LumoFontMetrics metrics;
        lumo_font_get_metrics(font, &metrics);
        std::vector<int32_t> glyphs;
        static const uint32_t codes[] = {0u, 32u, 'A', 'g', 0xA0u, 0x3002u, 0xFFFFu, 0x1F600u, 0x10FFFFu};
        for (uint32_t code : codes)
            glyphs.push_back(lumo_font_codepoint_to_glyph(font, code));
        for (size_t i = 0; i + 1 < file.size() && i < 64; i += 2) {
            glyphs.push_back(lumo_font_codepoint_to_glyph(font, (uint32_t)(file[i] | (file[i + 1] << 8))));
            glyphs.push_back(file[i] | (file[i + 1] << 8));
        }
        for (int32_t g = -1; g < 24; g++) glyphs.push_back(g);
        glyphs.push_back(font->glyph_count - 1);
        glyphs.push_back(font->glyph_count);
        std::vector<uint8_t> raster(64 * 64);
        for (int32_t glyph : glyphs) {
            LumoGlyphMetrics m;
            lumo_font_glyph_metrics(font, glyph, &m);
            lumo_font_glyph_is_empty(font, glyph);
            LumoGlyphShape shape;
            lumo_font_get_glyph_shape(font, glyph, &shape);
            if (shape.vertex_count > 0) {
                memset(raster.data(), 0, raster.size());
                lumo_truetype_rasterize(LUMO_GLOBAL, raster.data(), 64, 64, 64, (const PathVertex *)(void *)shape.vertices,
                                        shape.vertex_count, 0.25f, 40.0f, 40.0f, -8, -40);
            }
            lumo_font_free_glyph_shape(font, glyph, &shape);
        }
        LumoFontRemoveUTF8("Fuzz", -1, 0);
    }
    std::free(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        LumoInit(nullptr);
        LumoSetWarningCallback(quiet, nullptr);
        started = true;
    }
    if (size < 1) return 0;
    if (data[0] & 1) fuzz_truetype(data + 1, size - 1);
    else fuzz_html(data + 1, size - 1);
    return 0;
}
