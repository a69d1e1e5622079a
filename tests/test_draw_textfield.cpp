// Text-field and static-text drawing through the recording back end: the selection highlight over whole
// line boxes and its white glyphs, the caret in empty fields and after a final line feed, the composition
// underline, the background and border, the offset copies of drop shadows and bevels by behaviour 132,
// and the glyphs told to the Viewscope tool.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lumo_config.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_draw.h"
#include "swf_timeline.h"
#include "text_support.h"

namespace {

using namespace textfix;

// One drawn primitive: a glyph (a mesh under a matrix scaled by its size) or a flat quad.
struct Drawn {
    bool glyph = false;
    float x = 0, y = 0;            // glyph: its pen; quad: the top-left corner
    float x1 = 0, y1 = 0;          // quad: the bottom-right corner
    float color[4] = {0, 0, 0, 0};
};

struct TextDraw : TextFixture {
    Lumo *p = nullptr;

    // A player with the 20-pixel test font (advance 10, ascent 16, descent 4) drawing as a whole tile.
    void SetUp() override {
        TextFixture::SetUp();
        p = text_player();
        player_ = p;
        tile_player(400, 300);
        lumo_text_cursor_phase = 0;
    }
    void TearDown() override {
        lumo_ime_reset_composition(p);
        lumo_behavior_text_effects = 1;
        TextFixture::TearDown();
    }

    TextFieldState *input(const std::string &text, float width = 200.0f) {
        TextFieldState *f = field(width, 100.0f);
        f->editable = 1;
        f->selectable = 1;
        f->format.color = 0x102030;
        set_text(f, text);
        return f;
    }

    std::vector<Drawn> drawn() {
        std::vector<Drawn> out;
        for (const RecordedCall &call : rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES)) {
            Drawn d;
            const std::vector<float> &m = call.state.world_matrix;
            memcpy(d.color, call.state.state.color, sizeof d.color);
            if (m.size() == 6 && m[0] > 1.5f) {
                d.glyph = true;
                d.x = m[4];
                d.y = m[5];
            } else if (call.vertices.size() >= 64) {
                float v[16];
                memcpy(v, call.vertices.data(), sizeof v);
                d.x = std::min(v[0], v[8]);
                d.x1 = std::max(v[0], v[8]);
                d.y = std::min(v[1], v[9]);
                d.y1 = std::max(v[1], v[9]);
                if (m.size() == 6) {
                    d.x += m[4], d.x1 += m[4];
                    d.y += m[5], d.y1 += m[5];
                }
            }
            out.push_back(d);
        }
        return out;
    }
    static std::vector<Drawn> glyphs(const std::vector<Drawn> &all) {
        std::vector<Drawn> out;
        for (const Drawn &d : all)
            if (d.glyph) out.push_back(d);
        return out;
    }
    static std::vector<Drawn> quads(const std::vector<Drawn> &all) {
        std::vector<Drawn> out;
        for (const Drawn &d : all)
            if (!d.glyph) out.push_back(d);
        return out;
    }
    void draw(TextFieldState *f) {
        rec->clear();
        lumo_draw_textfield(p, f->node, nullptr);
    }
};

TEST_F(TextDraw, GlyphsStandAtTheirPensInTheRunColour) {
    TextFieldState *f = input("ab");
    draw(f);
    std::vector<Drawn> g = glyphs(drawn());
    ASSERT_EQ(g.size(), 2u);
    // The text area starts 3 pixels right and 2 below the field's corner; the baseline is the ascent down.
    EXPECT_FLOAT_EQ(g[0].x, 3.0f);
    EXPECT_FLOAT_EQ(g[1].x, 13.0f);
    EXPECT_FLOAT_EQ(g[0].y, 18.0f);
    EXPECT_NEAR(g[0].color[0], 0x10 / 255.0f, 1e-6f);
    EXPECT_NEAR(g[0].color[2], 0x30 / 255.0f, 1e-6f);
    EXPECT_EQ(p->scratch_top, p->scratch_size) << "the glyph batch was closed";
}

// Text fields of a movie without script code: no virtual machine interns their face names, and the
// player keeps them itself, so the labels draw.
struct TimelineText : TextFixture {
    std::vector<uint8_t> sans;  // installed fonts read it until the library shuts down

    // A movie of fonts and one field per definition, placed at depths 1, 2, ...; no script code.
    Lumo *timeline_player(const std::vector<TestFont> &fonts, const std::vector<swfw::DefineEditText> &fields) {
        swfw::Movie movie;
        for (const TestFont &font : fonts) movie.add(font.tag());
        uint16_t depth = 1;
        for (const swfw::DefineEditText &f : fields) {
            movie.add(f.tag());
            swfw::PlaceObject2 place;
            place.depth = depth++;
            place.id = f.id;
            movie.add(place.tag());
        }
        movie.add(swfw::show_frame());
        Lumo *p = create(movie);
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return nullptr;
        EXPECT_EQ(p->vm, nullptr);
        LumoPlayerInitializeAndTickRS(p);
        player_ = p;
        tile_player(400, 300);
        return p;
    }
    // The glyph meshes a field draws.
    size_t glyphs_drawn(Lumo *p, DisplayNode *node) {
        rec->clear();
        lumo_draw_textfield(p, node, nullptr);
        size_t n = 0;
        for (const RecordedCall &call : rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES))
            if (call.state.world_matrix.size() == 6 && call.state.world_matrix[0] > 1.5f) n++;
        return n;
    }
};

TEST_F(TimelineText, FieldsOfAMovieWithoutScriptCodeKeepTheirFaceNamesAndDraw) {
    TestFont times;
    times.id = 2;
    times.name = "Times New Roman";
    // Without a font id the field names a font class that no library exports: its face is the default.
    auto edit = [](uint16_t id, std::optional<uint16_t> font, bool html, const std::string &text) {
        swfw::DefineEditText f;
        f.id = id;
        f.bounds = swfw::Rect::twips(0, 0, 4000, 1000);
        f.font_id = font;
        if (!font) f.font_class = "NoSuchFont";
        f.height = 400;  // 20 pixels
        f.html = html;
        f.initial_text = text;
        return f;
    };
    Lumo *p = timeline_player({TestFont(), times},
                              {edit(10, 1, false, "ab"), edit(11, 1, false, "xyz"),
                               edit(12, 1, true, "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\">cd</FONT></P>"),
                               edit(13, std::nullopt, false, "efgh")});
    ASSERT_NE(p, nullptr);
    std::vector<DisplayNode *> nodes;
    for (DisplayNode *n = p->root_node.first_child; n != nullptr; n = n->next_sibling) nodes.push_back(n);
    ASSERT_EQ(nodes.size(), 4u);
    struct Want {
        size_t glyphs;
        const char *face;
    };
    const Want want[] = {{2, "Body"}, {3, "Body"}, {2, "Times New Roman"}, {4, "Times New Roman"}};
    for (size_t i = 0; i < nodes.size(); i++) {
        SCOPED_TRACE(i);
        TextFieldState *f = nodes[i]->text_field;
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->runs, nullptr);
        FontRecord *font = f->runs->format.font;
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(std::string(font->name, font->name + lumo_wcslen(font->name)), want[i].face);
        EXPECT_EQ(glyphs_drawn(p, nodes[i]), want[i].glyphs);
    }
    EXPECT_EQ(nodes[0]->text_field->format.font_name, nodes[1]->text_field->format.font_name)
        << "one copy of a name";
}

// A device font embedded as an empty placeholder draws every character from the fallback font, whose
// ascent and descent then size the lines, empty ones too: the lines stack instead of overprinting.
TEST_F(TimelineText, LinesOfAPlaceholderFontTakeTheFallbackFontsHeight) {
    sans = swf_blocks::read_file(dejavu("DejaVuSans.ttf"));
    ASSERT_FALSE(sans.empty());
    LumoFontInstallTruetypeUTF8(sans.data(), 0, "Fallback", -1, 0);
    LumoFontSetFallbackFontUTF8("Fallback", -1, 0);
    ASSERT_NE(lumo_fallback_font, nullptr);
    TestFont device;
    device.name = "Device";
    device.codes = {};
    device.layout = false;
    swfw::DefineEditText label;
    label.id = 10;
    label.bounds = swfw::Rect::twips(0, 0, 4000, 2000);
    label.font_id = 1;
    label.height = 400;  // 20 pixels
    label.multiline = true;
    label.initial_text = std::string("ab\ncd\n\nef");
    Lumo *p = timeline_player({device}, {label});
    ASSERT_NE(p, nullptr);
    DisplayNode *node = p->root_node.first_child;
    ASSERT_NE(node, nullptr);
    TextFieldState *f = node->text_field;
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->runs, nullptr);
    ASSERT_NE(f->runs->format.font, nullptr);
    ASSERT_EQ(f->runs->format.font->glyph_count, 0);

    const FontRecord *fallback = lumo_fallback_font;
    float ascent = 20.0f * fallback->ascent, height = 20.0f * (fallback->ascent + fallback->descent);
    ASSERT_GT(height, 20.0f);
    ASSERT_EQ(f->line_count, 4);
    for (int32_t i = 0; i < f->line_count; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(f->lines[i].top, (float)i * height, 1e-3f);
        EXPECT_NEAR(f->lines[i].bottom - f->lines[i].top, height, 1e-3f);
    }
    LumoFontMetrics metrics;
    lumo_font_get_metrics(lumo_fallback_font, &metrics);
    EXPECT_NEAR(f->text_height, 3.0f * height + ascent + 20.0f * metrics.lowest_descent, 1e-3f)
        << "down to the fallback font's lowest descent below the last baseline";

    rec->clear();
    lumo_draw_textfield(p, node, nullptr);
    std::vector<float> baselines;
    for (const RecordedCall &call : rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES))
        if (call.state.world_matrix.size() == 6 && call.state.world_matrix[0] > 1.5f)
            baselines.push_back(call.state.world_matrix[5]);
    ASSERT_EQ(baselines.size(), 6u);
    const int line_of[] = {0, 0, 1, 1, 3, 3};
    for (size_t i = 0; i < baselines.size(); i++)
        EXPECT_NEAR(baselines[i], 2.0f + ascent + (float)line_of[i] * height, 1e-3f) << i;
}

TEST_F(TextDraw, AFocusedSelectionIsWhiteOnBlackAndHiddenWithoutFocus) {
    TextFieldState *f = input("abcd");
    f->selectable = 1;
    f->editable = 0;
    // Begin after end, as a backward drag leaves it.
    f->selection_begin = 3;
    f->selection_end = 1;
    f->selection_shown = 1;
    draw(f);
    EXPECT_EQ(quads(drawn()).size(), 0u) << "no highlight without the focus";
    for (const Drawn &d : glyphs(drawn())) EXPECT_LT(d.color[0], 0.5f);

    p->focus = f->node;
    draw(f);
    std::vector<Drawn> all = drawn();
    std::vector<Drawn> q = quads(all), g = glyphs(all);
    // Characters 1 to 3 of the line's box, the whole box: from the baseline's ascent to its descent.
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].x, 13.0f);
    EXPECT_FLOAT_EQ(q[0].x1, 33.0f);
    EXPECT_FLOAT_EQ(q[0].y, 2.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 22.0f);
    EXPECT_FLOAT_EQ(q[0].color[0], 0.0f);
    ASSERT_EQ(g.size(), 4u);
    const float expected_red[] = {0x10 / 255.0f, 1.0f, 1.0f, 0x10 / 255.0f};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(g[i].color[0], expected_red[i], 1e-6f) << i;
    p->focus = nullptr;
}

TEST_F(TextDraw, ASelectionOverLinesHighlightsEachLineBoxWithoutGapsInTheFieldsColourTransform) {
    TextFieldState *f = input("ab\ncde\nf");
    f->editable = 0;  // no caret
    f->multiline = 1;
    f->single_line = 0;
    lumo_textfield_relayout(p, f);
    f->selection_begin = 1;
    f->selection_end = 8;
    f->selection_shown = 1;
    p->focus = f->node;
    Cxform faded{};
    faded.has_mult = 1;
    faded.mult[0] = faded.mult[1] = faded.mult[2] = 1.0f;
    faded.mult[3] = 0.5f;
    faded.has_add = 1;
    faded.add[0] = 64;
    rec->clear();
    lumo_draw_textfield(p, f->node, &faded);
    std::vector<RecordedCall> calls = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    std::vector<Drawn> q = quads(drawn());
    // Line 1 from 'b', line 2 whole, each with its line feed's advance; line 3 its 'f'.
    ASSERT_EQ(q.size(), 3u);
    struct Box { float x, x1, y, y1; } expected[] = {{13, 33, 2, 22}, {3, 43, 22, 42}, {3, 13, 42, 62}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(q[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(q[i].x1, expected[i].x1);
        EXPECT_FLOAT_EQ(q[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(q[i].y1, expected[i].y1);
    }
    EXPECT_FLOAT_EQ(q[0].y1, q[1].y) << "selected lines meet";
    // The highlight goes through the field's colour transform as its background would.
    bool found = false;
    for (const RecordedCall &call : calls)
        if (call.state.world_matrix.size() != 6 || call.state.world_matrix[0] < 1.5f) {
            EXPECT_EQ(call.state.state.blend_kind, PIXA_BLEND_ALPHA);
            found = true;
            break;
        }
    EXPECT_TRUE(found);
    p->focus = nullptr;
}

TEST_F(TextDraw, CaretPlacesByText) {
    struct Case {
        const char *text;
        int32_t caret;
        uint8_t align;
        bool font;
        float x, y0, y1;
    } cases[] = {
        // An empty field: the top-left of the text area, one font line high (12 pixels without a font).
        {"", 0, 0, true, 3.0f, 2.0f, 22.0f},
        {"", 0, 0, false, 3.0f, 2.0f, 14.0f},
        // Inside and after a line.
        {"ab", 1, 0, true, 13.0f, 2.0f, 22.0f},
        {"ab", 2, 0, true, 23.0f, 2.0f, 22.0f},
        // After a final line feed: on the empty line below, by the last run's alignment.
        {"ab\n", 3, 0, true, 3.0f, 22.0f, 42.0f},
        {"ab\n", 3, 1, true, 197.0f, 22.0f, 42.0f},
    };
    for (const Case &k : cases) {
        TextFieldState *f = field(200.0f, 100.0f, k.font ? "Body" : "NoSuchFont");
        f->editable = f->selectable = 1;
        f->format.align = k.align;
        set_text(f, k.text);
        f->caret = k.caret;
        p->focus = f->node;
        draw(f);
        std::vector<Drawn> q = quads(drawn());
        ASSERT_EQ(q.size(), 1u) << k.text << " " << k.caret;
        EXPECT_NEAR((q[0].x + q[0].x1) * 0.5f, k.x, 1e-4f) << k.text << " " << k.caret;
        EXPECT_FLOAT_EQ(q[0].y, k.y0) << k.text << " " << k.caret;
        EXPECT_FLOAT_EQ(q[0].y1, k.y1) << k.text << " " << k.caret;
        // Not focused, not editable or in the blink's dark phase: no caret.
        p->focus = nullptr;
        draw(f);
        EXPECT_EQ(quads(drawn()).size(), 0u);
        p->focus = f->node;
        lumo_text_cursor_phase = -1;
        draw(f);
        EXPECT_EQ(quads(drawn()).size(), 0u);
        lumo_text_cursor_phase = 0;
        f->editable = 0;
        draw(f);
        EXPECT_EQ(quads(drawn()).size(), 0u);
        p->focus = nullptr;
    }
}

TEST_F(TextDraw, TheCompositionIsUnderlinedByClauseAndRecordsTheCandidate) {
    TextFieldState *f = input("abcd");
    f->caret = 4;
    p->focus = f->node;
    lumo_ime.owner = f;
    lumo_ime.length = 3;  // "bcd"
    LumoImeComposition &c = lumo_ime.composition;
    c.attributes[0] = 0;
    c.attributes[1] = 1;
    c.attributes[2] = 4;
    c.clause_starts[2] = 1;
    c.cursor = 3;
    c.target_first = 2;
    c.target_last = 2;
    f->editable = 0;  // no caret: only underlines
    draw(f);
    std::vector<Drawn> q = quads(drawn());
    ASSERT_EQ(q.size(), 2u);
    // Descent 4: attribute 1 is 0.5 thick at alpha 0.2, attribute 4 is 1 thick and solid, and starts a clause.
    EXPECT_FLOAT_EQ(q[0].x, 23.0f);
    EXPECT_FLOAT_EQ(q[0].x1, 33.0f);
    EXPECT_FLOAT_EQ(q[0].y, 21.5f);
    EXPECT_FLOAT_EQ(q[0].y1, 22.0f);
    EXPECT_NEAR(q[0].color[3], 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(q[1].x, 33.0f + 0.0625f * 20.0f);
    EXPECT_FLOAT_EQ(q[1].y, 21.0f);
    EXPECT_FLOAT_EQ(q[1].color[3], 1.0f);
    EXPECT_FLOAT_EQ(lumo_ime.candidate_x, 33.0f);
    EXPECT_FLOAT_EQ(lumo_ime.candidate_top, 2.0f);
    EXPECT_FLOAT_EQ(lumo_ime.candidate_height, 20.0f);

    // A composition longer than the text before the caret is cut to it; another field's draws ignore it.
    lumo_ime.length = 400;
    EXPECT_EQ(lumo_ime_span_length(f), 4);
    TextFieldState *other = input("xy");
    other->editable = 0;
    EXPECT_EQ(lumo_ime_span_length(other), 0);
    p->focus = other->node;
    draw(other);
    EXPECT_EQ(quads(drawn()).size(), 0u);
    p->focus = nullptr;
}

TEST_F(TextDraw, BackgroundAndBorderFollowTheirFlags) {
    TextFieldState *f = input("a");
    rec->clear();
    lumo_draw_textfield_border(p, f->node, nullptr);
    EXPECT_EQ(drawn().size(), 0u);
    f->background = 1;
    f->background_color = 0xFF0000;
    rec->clear();
    lumo_draw_textfield_border(p, f->node, nullptr);
    // The field's rectangle inset by the border's pixel.
    std::vector<Drawn> q = quads(drawn());
    ASSERT_GE(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].x, 1.0f);
    EXPECT_FLOAT_EQ(q[0].x1, 199.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 99.0f);
    EXPECT_FLOAT_EQ(q[0].color[0], 1.0f);
    f->border = 1;
    rec->clear();
    lumo_draw_textfield_border(p, f->node, nullptr);
    EXPECT_GT(drawn().size(), q.size()) << "the border adds its edges";
}

// A debugging connection that keeps the draw batches (record 136): object identifier and mesh. Glyphs
// too large for the glyph cache (16 pixels by default) are told by their vector meshes, one record each.
struct Batches {
    ViewscopeHooks hooks;
    struct Batch {
        uint64_t id = 0, mesh = 0;
    };
    std::vector<Batch> sent;
    static void send(Lumo *, ViewscopeHooks *h, uint8_t code, const void *data, uint32_t length) {
        if (code != 136 || length != 816) return;
        Batch b;
        memcpy(&b.id, data, 8);
        memcpy(&b.mesh, (const uint8_t *)data + 8, 8);
        reinterpret_cast<Batches *>(h)->sent.push_back(b);
    }
    Batches() {
        memset(&hooks, 0, sizeof hooks);
        hooks.send = send;
    }
    std::vector<uint64_t> meshes(uint64_t id) const {
        std::vector<uint64_t> out;
        for (const Batch &b : sent) {
            EXPECT_EQ(b.id, id);
            out.push_back(b.mesh);
        }
        return out;
    }
};

TEST_F(TextDraw, ViewscopeHearsTheGlyphsAFieldDraws) {
    TextFieldState *f = input("ab\tb\na");
    f->multiline = 1;
    f->single_line = 0;
    lumo_textfield_relayout(p, f);
    draw(f);  // makes the glyphs' meshes
    Batches batches;
    p->viewscope = &batches.hooks;
    lumo_viewscope_send_textfield(p, 77, f);
    // The tab and the line feed draw nothing and are not told; equal glyphs share a mesh.
    std::vector<uint64_t> m = batches.meshes(77);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NE(m[0], 0u);
    EXPECT_NE(m[0], m[1]);
    EXPECT_EQ(m[2], m[1]);
    EXPECT_EQ(m[3], m[0]);

    // A password field tells '*' for every character, its line feed included.
    f->display_as_password = 1;
    draw(f);
    batches.sent.clear();
    lumo_viewscope_send_textfield(p, 78, f);
    m = batches.meshes(78);
    ASSERT_EQ(m.size(), 6u);
    for (uint64_t mesh : m) EXPECT_EQ(mesh, m[0]);
    EXPECT_NE(m[0], 0u);
    p->viewscope = nullptr;
}

// The glyph pens of a text field drawn through its effects and then itself.
struct Effects : TextDraw {
    FilterRecord drop_shadow(float angle, float distance) {
        FilterRecord r;
        memset(&r, 0, sizeof r);
        r.drop_shadow.id = LUMO_FILTER_DROP_SHADOW;
        r.drop_shadow.angle = angle;
        r.drop_shadow.distance = distance;
        r.drop_shadow.color[0] = 0x40;
        r.drop_shadow.color[3] = 0xFF;
        return r;
    }
};

TEST_F(Effects, ADropShadowMovesByBehaviour132) {
    TextFieldState *f = input("a");
    FilterRecord shadow = drop_shadow(0.0f, 4.0f);
    struct Case {
        uint32_t behaviour;
        float dx, dy;
    } cases[] = {{1, 4.0f, 0.0f}, {0, 0.0f, 4.0f}};
    for (const Case &k : cases) {
        lumo_behavior_text_effects = k.behaviour;
        rec->clear();
        lumo_draw_textfield_with_effects(p, f->node, nullptr, &shadow, 1);
        std::vector<Drawn> g = glyphs(drawn());
        ASSERT_EQ(g.size(), 1u);
        EXPECT_NEAR(g[0].x, 3.0f + k.dx, 1e-5f);
        EXPECT_NEAR(g[0].y, 18.0f + k.dy, 1e-5f);
        EXPECT_NEAR(g[0].color[0], 0x40 / 255.0f, 1e-6f);
        EXPECT_FLOAT_EQ(p->draw.matrix[4], 0.0f) << "the translation is restored";
    }
}

TEST_F(Effects, ABevelDrawsTwoCopiesAndOtherFiltersNone) {
    TextFieldState *f = input("a");
    FilterRecord filters[2];
    memset(filters, 0, sizeof filters);
    filters[0].blur.id = LUMO_FILTER_BLUR;
    filters[1].bevel.id = LUMO_FILTER_BEVEL;
    filters[1].bevel.distance = 2.0f;
    filters[1].bevel.highlight_color[1] = 0xFF;
    filters[1].bevel.highlight_color[3] = 0xFF;
    filters[1].bevel.shadow_color[2] = 0xFF;
    filters[1].bevel.shadow_color[3] = 0xFF;
    rec->clear();
    lumo_draw_textfield_with_effects(p, f->node, nullptr, filters, 2);
    std::vector<Drawn> g = glyphs(drawn());
    ASSERT_EQ(g.size(), 2u);
    EXPECT_FLOAT_EQ(g[0].x, 5.0f);
    EXPECT_FLOAT_EQ(g[0].color[1], 1.0f);
    EXPECT_FLOAT_EQ(g[1].x, 1.0f);
    EXPECT_FLOAT_EQ(g[1].color[2], 1.0f);
}

// A static text of two records in one colour and one in another, with the font of the text fixture.
struct StaticEffects : Effects {
    SimpleTextDef *text = nullptr;
    void SetUp() override {
        TextFixture::SetUp();
        w::DefineText t;
        t.version = 2;
        t.id = 9;
        t.bounds = w::Rect::pixels(0, 0, 100, 50);
        for (int i = 0; i < 3; i++) {
            swfw::TextRun run;
            run.font_id = 1;
            run.height = 20 * 20;
            run.color = i < 2 ? w::Color(200, 0, 0, 255) : w::Color(0, 0, 200, 255);
            run.x = 0;
            run.y = 400 * (i + 1);
            run.glyphs = {{1, 200}};  // '*' (glyph 0 is the empty space)
            t.records.push_back(run);
        }
        p = text_player({TestFont()}, {t.tag()});
        player_ = p;
        tile_player(400, 300);
        text = (SimpleTextDef *)lumo_dictionary_lookup(p, 9, LUMO_KIND_SIMPLE_TEXT);
        ASSERT_NE(text, nullptr);
    }
};

TEST_F(StaticEffects, RecordsSwitchStateByColourAndCopiesIgnoreTheColourTransform) {
    DisplayNode *node = place(&p->stage_node, 1, &text->head);
    Cxform faded;
    memset(&faded, 0, sizeof faded);
    faded.has_mult = 1;
    faded.mult[0] = faded.mult[1] = faded.mult[2] = 1.0f;
    faded.mult[3] = 0.25f;
    FilterRecord shadow = drop_shadow(0.0f, 4.0f);
    rec->clear();
    lumo_draw_static_text(p, node, text, &faded, &shadow, 1);
    std::vector<Drawn> g = glyphs(drawn());
    ASSERT_EQ(g.size(), 6u);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(g[i].x, 4.0f) << "the copy moves right";
        EXPECT_FLOAT_EQ(g[i].color[3], 1.0f) << "the copy keeps the filter's full strength";
        EXPECT_FLOAT_EQ(g[3 + i].x, 0.0f);
        EXPECT_NEAR(g[3 + i].color[3], 0.25f, 0.01f) << "the text itself fades";
    }
    EXPECT_NEAR(g[3].color[0], 200 / 255.0f, 0.01f);
    EXPECT_NEAR(g[5].color[2], 200 / 255.0f, 0.01f);
    EXPECT_EQ(p->scratch_top, p->scratch_size);
}

TEST_F(StaticEffects, ViewscopeHearsEveryGlyphOfEveryRecord) {
    DisplayNode *node = place(&p->stage_node, 1, &text->head);
    lumo_draw_static_text(p, node, text, nullptr, nullptr, 0);
    Batches batches;
    p->viewscope = &batches.hooks;
    lumo_viewscope_send_static_text(p, 5, text);
    p->viewscope = nullptr;
    std::vector<uint64_t> m = batches.meshes(5);
    ASSERT_EQ(m.size(), 3u) << "one '*' in each of the three records";
    EXPECT_NE(m[0], 0u);
    EXPECT_EQ(m[1], m[0]);
    EXPECT_EQ(m[2], m[0]);
}

}  // namespace
