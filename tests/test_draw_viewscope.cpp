// The records of the debugging connection: the display dump (131, one 132 per object, graphics record
// and filter, 133) field by field, the per-object statistics of the next frame (135, children before
// their container, differences of the frame's sums) and its end (134), names cut to their field, kind
// names from script classes, and nothing at all without a connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw_support.h"
#include "fake_viewscope.h"
#include "lumo_player.h"
#include "lumo_strings.h"
#include "swf_timeline.h"

namespace {

// A display record (132) read back.
struct DisplayRecord {
    // Identifiers are node addresses widened to 64 bits, which is why the tests can compare them
    // with the nodes they built; a parent of 0 marks the top of the tree.
    uint64_t id = 0, parent = 0;
    std::string name, kind;
    float bounds[4] = {0, 0, 0, 0};
    // Bits the tests see: 1 for visible, 2 for a node with filters, 8 for the focused one. A
    // hidden node without the others gives 0.
    uint8_t flags = 0;
};

// Byte layout: identifier at 0, name at 8 and kind at 40 (32 bytes each), four floats at 72,
// parent at 88, flags at 96, then seven bytes that must be zero, 104 in all.
DisplayRecord parse_display(const std::vector<uint8_t> &data) {
    DisplayRecord r;
    EXPECT_EQ(data.size(), 104u);
    // EXPECT_EQ records a failure but does not stop, so this return keeps the copies below inside
    // the data; the caller then gets a record of defaults.
    if (data.size() != 104) return r;
    memcpy(&r.id, data.data(), 8);
    r.name.assign((const char *)data.data() + 8, strnlen((const char *)data.data() + 8, 32));
    r.kind.assign((const char *)data.data() + 40, strnlen((const char *)data.data() + 40, 32));
    memcpy(r.bounds, data.data() + 72, 16);
    memcpy(&r.parent, data.data() + 88, 8);
    r.flags = data[96];
    for (size_t i = 97; i < 104; i++) EXPECT_EQ(data[i], 0) << "reserved byte " << i;
    return r;
}

// An object statistics record (135) read back: identifier, then the nine counters and two glyph counts.
struct StatsRecord {
    uint64_t id = 0, cycles = 0;
    std::vector<uint32_t> counters;
};

// Bytes 16 to 23 are passed over. The counters run from 24 up to 68 in steps of four, so (68 - 24)
// / 4 = 11 values; the last four bytes of the 72 are not read.
StatsRecord parse_stats(const std::vector<uint8_t> &data) {
    StatsRecord r;
    EXPECT_EQ(data.size(), 72u);
    if (data.size() != 72) return r;
    memcpy(&r.id, data.data(), 8);
    memcpy(&r.cycles, data.data() + 8, 8);
    for (size_t offset = 24; offset < 68; offset += 4) {
        uint32_t value;
        memcpy(&value, data.data() + offset, 4);
        r.counters.push_back(value);
    }
    return r;
}

// Borrowed from the running test, which must keep the units alive while the hook can be called.
// While it is null the hook answers 0, giving no class name.
const lumo_char16 *g_class_name = nullptr;
int32_t class_name_hook(Lumo *, DisplayNode *, const lumo_char16 **units, int32_t *length) {
    if (g_class_name == nullptr) return 0;
    *units = g_class_name;
    *length = -1;
    return 1;
}

struct Viewscope : DrawFixture {
    FakeViewscope viewscope;
    // Owns the text that node->name points at, so it has to last as long as the nodes are used.
    std::vector<std::vector<lumo_char16>> names;

    // Stage and display get the same size, so bounds come out in the numbers the shapes were
    // given. Tests that need no connection call player() instead.
    Lumo *attached(int32_t width = 100, int32_t height = 100) {
        Lumo *p = player();
        LumoPlayerSetStageSize(p, width, height);
        LumoPlayerSetDisplaySize(p, width, height);
        LumoUseViewscope(p, viewscope.table());
        return p;
    }
    // The hook is a global and the class name belongs to a test that has already returned, so both
    // are cleared for the next test. The connection is taken off before the base fixture tears
    // down, and only if the test made a player.
    void TearDown() override {
        lumo_class_name_hook = nullptr;
        g_class_name = nullptr;
        if (player_ != nullptr) LumoUseViewscope(player_, nullptr);
        DrawFixture::TearDown();
    }
    void name(DisplayNode *node, const std::string &utf8) {
        // UTF-8 never needs more UTF-16 units than it has bytes, so this leaves ample room for the
        // ending zero: 40 bytes get 81 units.
        std::vector<lumo_char16> units(utf8.size() * 2 + 1, 0);
        lumo_utf8_to_utf16(units.data(), (int32_t)units.size(), utf8.c_str(), -1, 0xFFFD, 0);
        names.push_back(units);
        // The pointer comes from the stored copy, since the local vector dies on return. Later
        // names may make the outer vector grow, but that moves the inner vectors and leaves their
        // units where they are.
        node->name = names.back().data();
    }
    std::vector<uint8_t> codes() const {
        std::vector<uint8_t> out;
        for (const FakeViewscopeRecord &r : viewscope.sent) out.push_back(r.code);
        return out;
    }
    std::vector<DisplayRecord> dump() const {
        std::vector<DisplayRecord> out;
        for (const FakeViewscopeRecord &r : viewscope.sent)
            if (r.code == 132) out.push_back(parse_display(r.data));
        return out;
    }
    std::vector<StatsRecord> stats() const {
        std::vector<StatsRecord> out;
        for (const FakeViewscopeRecord &r : viewscope.sent)
            if (r.code == 135) out.push_back(parse_stats(r.data));
        return out;
    }
};

TEST_F(Viewscope, ASmallTreeIsDumpedFrontToBackWithEveryField) {
    Lumo *p = attached(100, 80);
    DisplayNode *back = add_shape(&p->root_node, 1, 0, 0, 10, 10);
    DisplayNode *front = add_sprite(&p->root_node, 2);
    name(front, "hero");
    add_shape(front, 1, 5, 5, 15, 25);
    // Hiding the sprite does not drop it or its shape from the dump; only its visible bit goes.
    front->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    p->focus = back;
    LumoPlayerDraw(p);  // records the bounds
    viewscope.sent.clear();
    LumoPlayerSendFrameToViewscope(p);
    // The dump marks the next frame as the one to send object statistics.
    EXPECT_EQ(p->draw.viewscope_frame, 1u);
    std::vector<uint8_t> c = codes();
    // Five objects (stage, root, sprite, its shape, the other shape) between the opening 131 and
    // the closing 133.
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c.front(), 131);
    EXPECT_EQ(c.back(), 133);
    std::vector<DisplayRecord> records = dump();
    ASSERT_EQ(records.size(), 5u);
    const DisplayRecord &stage = records[0];
    EXPECT_EQ(stage.id, (uint64_t)(uintptr_t)&p->stage_node);
    EXPECT_EQ(stage.name, "Stage");
    EXPECT_EQ(stage.kind, "Stage");
    EXPECT_EQ(floats4(stage.bounds), (std::vector<float>{0, 0, 100, 80}));
    EXPECT_EQ(stage.parent, 0u);
    EXPECT_EQ(stage.flags, 1);
    const DisplayRecord &root = records[1];
    EXPECT_EQ(root.id, (uint64_t)(uintptr_t)&p->root_node);
    EXPECT_EQ(root.parent, stage.id);
    EXPECT_EQ(root.name, root.kind) << "no instance name: the kind name";
    // Front to back: the sprite at depth 2, its shape, then the shape at depth 1.
    EXPECT_EQ(records[2].id, (uint64_t)(uintptr_t)front);
    EXPECT_EQ(records[2].name, "hero");
    EXPECT_EQ(records[2].kind, "MovieClip") << "a clip of a sprite without a script class";
    EXPECT_EQ(records[2].flags, 0) << "hidden";
    EXPECT_EQ(records[3].parent, (uint64_t)(uintptr_t)front);
    EXPECT_EQ(records[3].kind, "Shape");
    // Bounds are two corners, not a corner and a size: a size would read 10, 20 here.
    EXPECT_EQ(floats4(records[3].bounds), (std::vector<float>{5, 5, 15, 25}));
    EXPECT_EQ(records[4].id, (uint64_t)(uintptr_t)back);
    EXPECT_EQ(records[4].flags, 1 | 8) << "visible and focused";
}

TEST_F(Viewscope, TheFrameAfterADumpSendsObjectStatisticsChildrenFirstThenItsEnd) {
    Lumo *p = attached();
    DisplayNode *sprite = add_sprite(&p->root_node, 1);
    // The blend mode makes the sprite draw through a target of its own, which brings the two calls
    // that fill_stats answers below.
    sprite->blend_mode = LUMO_BLEND_ADD;
    DisplayNode *shape = add_shape(sprite, 1, 0, 0, 10, 20);
    // Only these two slots report work, so each nonzero counter expected below can be traced to
    // one of them: one target change from the first, one blit of 200 pixels from the second.
    rec->fill_stats = [](int slot, PixaStats *s) {
        if (slot == PIXA_SLOT_START_TEXTURE_DRAW_BUFFER) {
            s->flags = 32;
            s->render_target_changes = 1;
        } else if (slot == PIXA_SLOT_FILTER_QUAD) {
            s->flags = 2;
            s->blits = 1;
            s->blit_pixels = 200;
        }
    };
    LumoPlayerSendFrameToViewscope(p);
    // Drops the dump's own records, leaving only what the draw sends.
    viewscope.sent.clear();
    LumoPlayerDraw(p);
    std::vector<uint8_t> c = codes();
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), 134);
    EXPECT_EQ(p->draw.viewscope_frame, 0u);
    std::vector<StatsRecord> s = stats();
    ASSERT_EQ(s.size(), 3u) << "the walk starts at the stage's children";
    EXPECT_EQ(s[0].id, (uint64_t)(uintptr_t)shape);
    EXPECT_EQ(s[0].counters, std::vector<uint32_t>(11, 0)) << "an object that draws nothing sends zeros";
    EXPECT_EQ(s[1].id, (uint64_t)(uintptr_t)sprite);
    // batches, blits, frees, render-target changes, clears, indices, vertices, blit pixels, clear pixels.
    EXPECT_EQ(s[1].counters, (std::vector<uint32_t>{0, 1, 0, 1, 0, 0, 0, 200, 0, 0, 0}));
    EXPECT_EQ(s[2].id, (uint64_t)(uintptr_t)&p->root_node);
    // Nothing else under the root draws, so its difference of the sums equals the sprite's.
    EXPECT_EQ(s[2].counters, s[1].counters) << "a container's record spans its children";

    // Only that one frame.
    viewscope.sent.clear();
    LumoPlayerDraw(p);
    EXPECT_TRUE(stats().empty());
    EXPECT_TRUE(codes().empty());
}

TEST_F(Viewscope, LongNamesAreCutAtAWholeCharacter) {
    Lumo *p = attached();
    DisplayNode *node = add_shape(&p->root_node, 1, 0, 0, 10, 10);
    std::string long_name;
    for (int i = 0; i < 20; i++) long_name += "\xC3\xA9";  // 40 bytes of two-byte characters
    name(node, long_name);
    LumoPlayerSendFrameToViewscope(p);
    std::vector<DisplayRecord> records = dump();
    ASSERT_EQ(records.size(), 3u);
    // The field holds 32 bytes with its ending zero, leaving 31 for text. The sixteenth two-byte
    // character would need bytes 31 and 32, so fifteen whole ones, 30 bytes, remain.
    EXPECT_EQ(records[2].name, long_name.substr(0, 30));
}

TEST_F(Viewscope, FiltersAndGraphicsFollowTheirNodeAsRecordsOfTheirOwn) {
    Lumo *p = attached();
    DisplayNode *node = add_sprite(&p->root_node, 1);
    name(node, "glowing");
    add_shape(node, 1, 0, 0, 4, 4);
    FilterRecord filters[3];
    memset(filters, 0, sizeof filters);
    filters[0].head.id = LUMO_FILTER_BLUR;
    filters[1].head.id = LUMO_FILTER_GLOW;
    filters[2].head.id = 200;  // unknown: keeps the name before it
    node->filters = filters;
    node->filter_count = 3;
    LumoPlayerSendFrameToViewscope(p);
    // The filters are a local array and the node outlives this test body, so they are detached
    // here, before an ASSERT below can return early.
    node->filters = nullptr;
    node->filter_count = 0;
    std::vector<DisplayRecord> records = dump();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[2].id, (uint64_t)(uintptr_t)node);
    EXPECT_EQ(records[2].flags, 1 | 2);
    EXPECT_EQ(records[3].kind, "Shape") << "children come before the filters";
    const char *names_expected[3] = {"blur", "glow", "glow"};
    for (int i = 0; i < 3; i++) {
        const DisplayRecord &f = records[4 + i];
        // A filter has no node of its own; its identifier is its owner's address plus its place
        // counted from 1.
        EXPECT_EQ(f.id, (uint64_t)(uintptr_t)node + 1 + i);
        EXPECT_EQ(f.kind, "Filter");
        EXPECT_EQ(f.name, names_expected[i]);
        EXPECT_EQ(f.parent, (uint64_t)(uintptr_t)node);
        EXPECT_EQ(f.flags, 1);
    }
}

TEST_F(Viewscope, KindNamesComeFromScriptClassesWhenTheNodeHasAnObject) {
    Lumo *p = attached();
    DisplayNode *node = add_sprite(&p->root_node, 1);
    char kind[32];
    lumo_viewscope_kind_name(p, kind, sizeof kind, node, node->kind);
    EXPECT_STREQ(kind, (node->flags_e & LUMO_NODE_E_MOVIE_CLIP) ? "MovieClip" : "Sprite");
    std::vector<lumo_char16> cls = wide("game.ui.HealthBar");
    g_class_name = cls.data();
    lumo_class_name_hook = class_name_hook;
    As3Value handle = 0;
    node->script_handle = &handle;
    lumo_viewscope_kind_name(p, kind, sizeof kind, node, node->kind);
    EXPECT_STREQ(kind, "game.ui.HealthBar");
    // A size of 5 leaves four characters and the ending zero.
    lumo_viewscope_kind_name(p, kind, 5, node, node->kind);
    EXPECT_STREQ(kind, "game");
    // With the handle set the class name would be given in place of the kind's, and the handle is
    // a local that the node must not keep.
    node->script_handle = nullptr;
    const struct {
        int kind;
        const char *name;
    } table[] = {{1, "Shape"}, {2, "MorphShape"}, {4, "Bitmap"}, {5, "SimpleText"}, {6, "EditText"},
                 {7, "SimpleButton"}, {20, "BAD BinaryData"}, {21, "BAD Sound"}, {22, "BAD Font"}, {9, "???"}};
    for (const auto &t : table) {
        // The kind is passed apart from the node, so one sprite serves for every row; 9 stands for
        // a kind without a name.
        lumo_viewscope_kind_name(p, kind, sizeof kind, node, t.kind);
        EXPECT_STREQ(kind, t.name) << t.kind;
    }
}

TEST_F(Viewscope, WithoutAConnectionNothingIsSentAndNoFrameIsMarked) {
    Lumo *p = player();
    lumo_viewscope_send_display_list(p);
    // The send returns without marking a frame, so the draw that follows has no statistics to
    // send.
    EXPECT_EQ(p->draw.viewscope_frame, 0u);
    LumoPlayerDraw(p);
    EXPECT_TRUE(viewscope.sent.empty());
}

}  // namespace
