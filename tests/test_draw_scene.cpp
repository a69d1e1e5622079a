// The scene walk and the mask stack: what is culled or skipped, colour transforms under their parents,
// clip-depth and script masks and when they end, the custom-draw objects and the region they receive,
// off-screen targets for blend modes and their compositing, buttons, scroll rectangles, the slots and
// their reuse, and the level clip of axis-aligned rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "draw_support.h"
#include "lumo_player.h"
#include "swf_stream.h"
#include "swf_timeline.h"

namespace {

using Floats = std::vector<float>;

// What the custom-draw callback saw of each "lumo_" object, by the name after the prefix.
struct Seen {
    int calls = 0;
    // Copied by value while the callback runs. The six matrix floats are also kept in a vector of
    // their own below, so that a test can compare them in one go.
    LumoCustomDrawRegion region{};
    std::vector<float> matrix;
    int level_index = 0;
    uint8_t mask_drawing = 0;
    // A snapshot of the mask slots as they stood when this object was drawn. The player's own
    // array moves on with the walk: a slot that is in use here can read as released once the draw
    // has returned.
    int16_t mask_end[LUMO_MASK_SLOTS] = {};
};
// The callback is registered with a null user pointer, so it finds the running fixture's records
// through these two. It does not check them for null, which means they have to be set for as long
// as it is registered.
std::map<std::string, Seen> *g_seen = nullptr;
std::vector<std::string> *g_order = nullptr;

// Keeps the low byte of each 16-bit unit, which is enough for the ASCII names used here. A null
// name gives an empty string.
std::string narrow_name(const uint16_t *name) {
    std::string out;
    for (; name != nullptr && *name; ++name) out.push_back((char)*name);
    return out;
}

// Runs inside LumoPlayerDraw, so the level index and mask state it reads are those in force for
// this very object. The map entry is created on the first draw of a name, which lets a test use
// count(name) to ask whether an object was drawn. Reading seen[name] for an object that was not
// drawn inserts an all-zero entry, so check the count first where zeros would also pass.
void record_custom_draw(void *, Lumo *player, const LumoCustomDrawRegion *region) {
    std::string name = narrow_name(region->name);
    Seen &seen = (*g_seen)[name];
    seen.calls++;
    seen.region = *region;
    seen.matrix.assign(region->matrix, region->matrix + 6);
    seen.level_index = player->draw.level_index;
    seen.mask_drawing = player->draw.mask_drawing;
    memcpy(seen.mask_end, player->draw.mask_end, sizeof seen.mask_end);
    g_order->push_back(name);
}

// Gives each test the callback's records, a stage of known size and short helpers for building a
// tree. A test builds its nodes, calls draw() for one frame and then reads what was seen, the
// order of the calls and the recorded host calls.
struct Scene : DrawFixture {
    std::map<std::string, Seen> seen;
    std::vector<std::string> order;
    // Owns the characters that the nodes' name pointers refer to, so it has to outlive the
    // drawing. Growing the outer vector moves the inner ones, which leaves their character buffers
    // where they are and the nodes' pointers valid.
    std::vector<std::vector<lumo_char16>> names;

    void SetUp() override {
        DrawFixture::SetUp();
        g_seen = &seen;
        g_order = &order;
        // Registered after the pointers are set; TearDown goes the other way round and unregisters
        // before it clears them, so the callback cannot run with a null map.
        LumoSetCustomDrawCallback(record_custom_draw, nullptr);
    }
    void TearDown() override {
        LumoSetCustomDrawCallback(nullptr, nullptr);
        g_seen = nullptr;
        g_order = nullptr;
        DrawFixture::TearDown();
    }
    // Stage and display get the same size, so coordinates pass through unscaled: a probe placed at
    // 20 shows up at pixel 20 in the host's rectangles. The second renderer value is the number of
    // mask bits, here eight, and tests that need fewer set it again after this call.
    Lumo *stage(int32_t width = 100, int32_t height = 100) {
        Lumo *p = player();
        LumoPlayerSetStageSize(p, width, height);
        LumoPlayerSetDisplaySize(p, width, height);
        rec->set_renderer_info(0, 8);
        return p;
    }
    // Points the node at the stored characters; the node does not own them.
    void name(DisplayNode *node, const std::string &text) {
        names.push_back(wide(text));
        node->name = names.back().data();
    }
    // A 10 x 10 host-drawn object at (x, y) named lumo_<what>.
    DisplayNode *probe(DisplayNode *parent, int32_t depth, const std::string &what, float x = 20, float y = 20) {
        // The last two arguments are the far corner, not a size. A probe at the default place has
        // the bounds 20, 20, 30, 30, the numbers that many of the expectations below are built on.
        DisplayNode *node = add_shape(parent, depth, x, y, x + 10, y + 10);
        // The prefix is what sends the object to the custom-draw callback. The callback receives
        // the name without it, so the tests look up "inside" and not "lumo_inside".
        name(node, "lumo_" + what);
        return node;
    }
    // Draws one frame with all records emptied first, so counts and reports belong to this frame
    // alone. A test that wants reports from several frames has to collect them between calls.
    void draw() {
        seen.clear();
        order.clear();
        rec->clear();
        log->reports.clear();
        LumoPlayerDraw(player());
    }
    // Sets the three colour multipliers to 1 so that alpha is the sole change. Offsets are left as
    // they are.
    static void set_alpha(DisplayNode *node, float alpha) {
        node->cxform.has_mult = 1;
        node->cxform.has_alpha = 1;
        for (float &m : node->cxform.mult) m = 1.0f;
        node->cxform.mult[3] = alpha;
    }
};

// ---- colour transforms and the blend table ----

Cxform cx(int mult, int add, float m0, int16_t a0) {
    // Red carries the values under test; the other multipliers are 1 and the other offsets 0. The
    // numbers are stored even when their flag is 0, so a case can check that unflagged values are
    // ignored, as with the 9s in the first parent below.
    Cxform c;
    memset(&c, 0, sizeof c);
    c.has_mult = (uint8_t)mult;
    c.has_add = (uint8_t)add;
    for (float &m : c.mult) m = 1.0f;
    c.mult[0] = m0;
    c.add[0] = a0;
    return c;
}

TEST(ColorTransforms, ChildTransformsCombineUnderTheirParents) {
    struct Case {
        const char *what;
        Cxform parent, node;
        int has_mult, has_add;
        float red_mult;
        int16_t red_add;
    };
    // The flags of the result are those of either side, and its multiplier is the product. Its
    // offset is the parent's own plus the child's scaled by the parent's multiplier and truncated:
    // 20 + 0.5 * 100 = 70, and 0.3 * -7 = -2.1 gives -2. The wrapping case is 300 * 300 = 90000,
    // less 65536 is 24464, plus the parent's 1 is 24465.
    const Case cases[] = {
        {"parent without either", cx(0, 0, 9, 9), cx(1, 1, 0.5f, 7), 1, 1, 0.5f, 7},
        {"multipliers only", cx(1, 0, 0.5f, 0), cx(1, 0, 0.25f, 0), 1, 0, 0.125f, 0},
        {"offsets only", cx(0, 1, 1, 30), cx(0, 1, 1, 100), 0, 1, 1.0f, 130},
        {"a parent below 1 scales the child's offsets", cx(1, 1, 0.5f, 20), cx(0, 1, 1, 100), 1, 1, 0.5f, 70},
        {"a parent of x0.5 over a child of +200", cx(1, 0, 0.5f, 0), cx(0, 1, 1, 200), 1, 1, 0.5f, 100},
        {"truncated toward zero", cx(1, 1, 0.3f, 0), cx(0, 1, 1, -7), 1, 1, 0.3f, -2},
        {"a parent of 2 doubles them", cx(1, 1, 2.0f, 20), cx(1, 1, 1.5f, 100), 1, 1, 3.0f, 220},
        {"products wrap in 16 bits", cx(1, 1, 300.0f, 1), cx(0, 1, 1, 300), 1, 1, 300.0f, 24465},
        {"huge multipliers stay in 16 bits", cx(1, 1, 1e30f, 0), cx(0, 1, 1, 2), 1, 1, 1e30f, 0},
    };
    for (const Case &c : cases) {
        Cxform out;
        lumo_cxform_combine(&out, &c.parent, &c.node);
        EXPECT_EQ(out.has_mult, c.has_mult) << c.what;
        EXPECT_EQ(out.has_add, c.has_add) << c.what;
        EXPECT_FLOAT_EQ(out.mult[0], c.red_mult) << c.what;
        EXPECT_EQ(out.add[0], c.red_add) << c.what;
    }
    // With no parent the node's own transform comes through unchanged.
    Cxform node = cx(1, 0, 0.5f, 0), out;
    lumo_cxform_combine(&out, nullptr, &node);
    EXPECT_FLOAT_EQ(out.mult[0], 0.5f);
    // A multiplier that is not a number scales the child's offset to nothing.
    Cxform undefined = cx(1, 1, std::nanf(""), 5), offset = cx(0, 1, 1, 9);
    lumo_cxform_combine(&out, &undefined, &offset);
    EXPECT_EQ(out.add[0], 5);
}

TEST(BlendModes, EveryModeHasItsKindAndCodeAndTargetsTurnMultiplyAndAddIntoModes) {
    // Each pair is the kind and the code of one mode, in mode order. The codes do not rise with
    // the modes at the end of the table (12, 11, 9, 10), so they cannot be computed from the mode.
    const uint8_t expect[15][2] = {{1, 0}, {1, 0}, {1, 0}, {2, 1}, {5, 2}, {5, 3}, {5, 4}, {3, 5},
                                   {5, 6}, {5, 7}, {5, 8}, {5, 12}, {5, 11}, {5, 9}, {5, 10}};
    for (uint32_t mode = 0; mode < 15; mode++) {
        uint8_t kind, code;
        lumo_blend_for_mode(mode, 0, &kind, &code);
        EXPECT_EQ(kind, expect[mode][0]) << mode;
        EXPECT_EQ(code, expect[mode][1]) << mode;
        // Inside a target, kinds 2 and 3 turn into 5, which touches modes 3 and 7. The code stays
        // the same at either level, so the host can still tell which blend is meant.
        lumo_blend_for_mode(mode, 2, &kind, &code);
        EXPECT_EQ(kind, expect[mode][0] == 2 || expect[mode][0] == 3 ? 5 : expect[mode][0]) << mode;
        EXPECT_EQ(code, expect[mode][1]) << mode;
    }
    uint8_t kind, code;
    // An unknown mode falls back to the kind and code of mode 0.
    lumo_blend_for_mode(LUMO_BLEND_UNKNOWN, 0, &kind, &code);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(code, 0);
}

// ---- skipping and culling ----

TEST_F(Scene, AFullyTransparentClipDrawsNothingAndAddsNoBounds) {
    Lumo *p = stage();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    probe(clip, 1, "inside");
    set_alpha(clip, 0.0f);
    draw();
    EXPECT_EQ(seen.count("inside"), 0u);
    // The sevens are a marker: a skipped object has to return 0 and leave the caller's box exactly
    // as it was, or an invisible clip would widen its parent's bounds.
    float bounds[4] = {7, 7, 7, 7};
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(lumo_draw_object(p, identity, clip, nullptr, bounds, identity, 0, 0.0f), 0);
    EXPECT_EQ(floats4(bounds), (Floats{7, 7, 7, 7}));
    // An alpha offset keeps it.
    clip->cxform.has_add = 1;
    // The multiplier is still 0 here, so the offset of 10 is all the alpha there is. Skipping on
    // the multiplier alone would lose the clip.
    clip->cxform.add[3] = 10;
    draw();
    EXPECT_EQ(seen.count("inside"), 1u);
}

TEST_F(Scene, ObjectsOutsideTheTileAreCulledButTheirBoundsCount) {
    Lumo *p = stage(100, 100);
    DisplayNode *far = probe(&p->root_node, 1, "far", 300, 300);
    probe(&p->root_node, 2, "near", 20, 20);
    draw();
    EXPECT_EQ(seen.count("far"), 0u);
    EXPECT_EQ(seen.count("near"), 1u);
    // The box starts as four zeros, which counts as empty: the result is the object's own 300 to
    // 310 and not a union that reaches back to 0. Culling must not change the bounds, because the
    // sizes of parents depend on them.
    float bounds[4] = {0, 0, 0, 0};
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(lumo_draw_object(p, identity, far, nullptr, bounds, identity, 0, 0.0f), 1);
    EXPECT_EQ(floats4(bounds), (Floats{300, 300, 310, 310}));
}

TEST_F(Scene, InvisibleObjectsDrawNothingUnlessTheyAreMasks) {
    Lumo *p = stage();
    DisplayNode *hidden = probe(&p->root_node, 1, "hidden");
    hidden->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    DisplayNode *mask = probe(&p->root_node, 2, "mask");
    // Hidden just like the first object; the clip depth set next is what keeps it in the walk. It
    // then writes mask bits instead of pixels, and the sibling at depth 3 tests them.
    mask->flags_c &= (uint8_t)~LUMO_NODE_C_VISIBLE;
    mask->clip_depth = 3;
    probe(&p->root_node, 3, "masked");
    draw();
    EXPECT_EQ(seen.count("hidden"), 0u);
    ASSERT_EQ(seen.count("mask"), 1u);
    EXPECT_EQ(seen["mask"].region.writing_mask_bits, 1);
    EXPECT_EQ(seen["masked"].region.active_mask_bits, 1);
}

// ---- masks ----

TEST_F(Scene, AClipDepthMaskClipsTheSiblingsUpToItsDepthAndEndsAfterThem) {
    Lumo *p = stage();
    probe(&p->root_node, 1, "d1");
    DisplayNode *mask = probe(&p->root_node, 2, "mask");
    // The mask sits at depth 2 and covers up to and including depth 5. Depths 3, 4 and 5 are
    // therefore masked and 6 is the first object past its end. The mask takes slot 0, whose bit is
    // 1.
    mask->clip_depth = 5;
    for (int d : {3, 4, 5, 6}) probe(&p->root_node, d, "d" + std::to_string(d));
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"d1", "mask", "d3", "d4", "d5", "d6"}));
    EXPECT_EQ(seen["d1"].region.active_mask_bits, 0);
    EXPECT_EQ(seen["mask"].region.writing_mask_bits, 1);
    EXPECT_EQ(seen["mask"].mask_drawing, 1);
    for (const char *d : {"d3", "d4", "d5"}) {
        EXPECT_EQ(seen[d].region.active_mask_bits, 1) << d;
        EXPECT_EQ(seen[d].region.writing_mask_bits, 0) << d;
        EXPECT_EQ(seen[d].mask_drawing, 0) << d;
    }
    // Reaching depth 6 ends the mask before that object is drawn, so it tests no bits.
    EXPECT_EQ(seen["d6"].region.active_mask_bits, 0);
    ASSERT_EQ(rec->count(PIXA_SLOT_START_MASKING), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_START_MASKING).ints, (std::vector<int64_t>{20, 20, 30, 30, 0}));
    EXPECT_EQ(rec->count(PIXA_SLOT_END_MASKING), 1u);

    // Without a sibling past its depth the mask ends with the container's walk.
    lumo_remove_dispobj(p, lumo_dispobj_at_depth(&p->root_node, 6), 0, 1, 0);
    draw();
    EXPECT_EQ(rec->count(PIXA_SLOT_END_MASKING), 1u);
    // Released, not free: the slot's bits are still set in the target and have to be cleared
    // before another mask may use them.
    EXPECT_EQ(p->draw.mask_end[0], LUMO_MASK_END_RELEASED);
}

TEST_F(Scene, TheNinthNestedMaskIsReportedAndDrawnVisibly) {
    Lumo *p = stage();
    DisplayNode *container = &p->root_node;
    // Each mask at depth 1 is followed by a sprite at depth 2 that holds the next mask. The mask's
    // clip depth of 3 covers that sprite, so all the outer masks are still active when the next
    // one asks for a slot.
    for (int level = 1; level <= 9; level++) {
        DisplayNode *mask = probe(container, 1, "m" + std::to_string(level));
        mask->clip_depth = 3;
        container = add_sprite(container, 2);
    }
    probe(container, 1, "deepest");
    draw();
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED), (std::vector<std::string>{"Lumo Warning: Too many masks are nested inside each other"}));
    // Slots are handed out from 0 upward, so mask 1 writes bit 1, mask 2 writes bit 2 and mask 8
    // writes bit 128. The ninth finds none of the eight bits free.
    for (int level = 1; level <= 8; level++)
        EXPECT_EQ(seen["m" + std::to_string(level)].region.writing_mask_bits, 1 << (level - 1)) << level;
    ASSERT_EQ(seen.count("m9"), 1u);
    EXPECT_EQ(seen["m9"].region.writing_mask_bits, 0);
    EXPECT_EQ(seen["m9"].mask_drawing, 0) << "drawn as an ordinary object";
    // The ninth mask adds no bit, but the eight outer ones still clip what lies beneath it.
    EXPECT_EQ(seen["deepest"].region.active_mask_bits, 0xFF);
    EXPECT_EQ(rec->count(PIXA_SLOT_START_MASKING), 8u);
}

TEST_F(Scene, AClipLayerInsideAMasksContentWritesItsOwnBitOnly) {
    // A sprite used as a mask holds a clip layer of its own: the clip layer writes its bit alone, what
    // it clips writes the outer mask's bit where the clip layer's is set, and what follows it writes
    // the outer mask's bit again.
    Lumo *p = stage();
    DisplayNode *outer = add_sprite(&p->root_node, 1);
    // The two clip depths count in different containers: this one covers depth 2 of the root, the
    // inner one covers depth 2 of this sprite. The outer mask gets bit 1 and the inner one bit 2.
    outer->clip_depth = 2;
    DisplayNode *inner = probe(outer, 1, "inner");
    inner->clip_depth = 2;
    probe(outer, 2, "clipped");
    probe(outer, 3, "after");
    probe(&p->root_node, 2, "masked");
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "clipped", "after", "masked"}));
    EXPECT_EQ(seen["inner"].region.writing_mask_bits, 2);
    // The inner clip layer does not test bit 1, since the outer mask is still being written at
    // this point.
    EXPECT_EQ(seen["inner"].region.active_mask_bits, 0);
    EXPECT_EQ(seen["clipped"].region.writing_mask_bits, 1);
    EXPECT_EQ(seen["clipped"].region.active_mask_bits, 2);
    EXPECT_EQ(seen["after"].region.writing_mask_bits, 1);
    EXPECT_EQ(seen["after"].region.active_mask_bits, 0);
    EXPECT_EQ(seen["masked"].region.writing_mask_bits, 0);
    EXPECT_EQ(seen["masked"].region.active_mask_bits, 1);
}

TEST_F(Scene, AScriptMaskTakesAWholeDepthSlotForTheMaskedObjectOnly) {
    Lumo *p = stage();
    DisplayNode *masked = probe(&p->root_node, 1, "masked", 20, 20);
    DisplayNode *mask = probe(&p->root_node, 2, "mask", 22, 22);
    // A script mask is a pair of links, one in each direction, and the test has to set both. The
    // mask lies at the higher depth, yet the order below shows it drawn just before the object it
    // masks and not a second time at its own place.
    masked->mask = mask;
    mask->masked = masked;
    probe(&p->root_node, 3, "after");
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"mask", "masked", "after"}));
    EXPECT_EQ(seen["mask"].region.writing_mask_bits, 1);
    // No sibling depth ends this mask; it lasts for the masked object and is ended straight after
    // it, which is why "after" tests no bits.
    EXPECT_EQ(seen["mask"].mask_end[0], LUMO_MASK_END_WHOLE);
    EXPECT_EQ(seen["masked"].region.active_mask_bits, 1);
    EXPECT_EQ(seen["after"].region.active_mask_bits, 0);
    // The masking rectangle is the masked object's bounds.
    EXPECT_EQ(rec->last(PIXA_SLOT_START_MASKING).ints, (std::vector<int64_t>{20, 20, 30, 30, 0}));
    EXPECT_EQ(rec->count(PIXA_SLOT_END_MASKING), 1u);
}

TEST_F(Scene, ReleasedSlotsAreClearedTogetherAndTheHigherIsReused) {
    Lumo *p = tile_player();
    // Two slots are enough to run out, so the third request has to reclaim the released ones.
    p->pixa_info.mask_bits = 2;
    EXPECT_EQ(lumo_alloc_mask_slot(p, nullptr, 10), 0);
    EXPECT_EQ(lumo_alloc_mask_slot(p, nullptr, 10), 1);
    const float box[4] = {0, 0, 5, 5};
    lumo_finish_mask(p, 0, box);
    lumo_finish_mask(p, 1, box);
    lumo_release_mask_slot(p, 0);
    lumo_release_mask_slot(p, 1);
    // Releasing just notes the bits, 1 + 2 = 3, and makes no host call. The clearing waits until a
    // slot is really needed, so several masks share one call.
    EXPECT_EQ(lumo_current_level(p)->mask_to_clear, 3);
    EXPECT_EQ(rec->count(PIXA_SLOT_CLEAR_MASK_BITS), 0u);
    // No slot is free, so both noted bits are cleared at once and the higher slot is handed out.
    // Slot 0 is left free for the next request.
    EXPECT_EQ(lumo_alloc_mask_slot(p, nullptr, 10), 1);
    ASSERT_EQ(rec->count(PIXA_SLOT_CLEAR_MASK_BITS), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_CLEAR_MASK_BITS).i(0), 3);
    EXPECT_EQ(p->draw.mask_end[0], LUMO_MASK_END_FREE);
}

TEST_F(Scene, ABackEndWithoutMaskBitsIsReportedOnceAndEverythingIsDrawnUnmasked) {
    Lumo *p = stage();
    // Has to come after stage(), which offers eight bits.
    rec->set_renderer_info(0, 0);
    DisplayNode *mask = probe(&p->root_node, 1, "mask");
    mask->clip_depth = 10;
    probe(&p->root_node, 2, "masked");
    DisplayNode *scripted = probe(&p->root_node, 4, "scripted", 22, 22);
    DisplayNode *script_mask = probe(&p->root_node, 5, "script_mask", 24, 24);
    scripted->mask = script_mask;
    script_mask->masked = scripted;
    std::vector<std::string> reports;
    // draw() empties the log before each frame, so the reports are gathered outside the loop. One
    // entry after three frames shows that the report is not repeated.
    for (int frame = 0; frame < 3; frame++) {
        draw();
        for (const std::string &t : texts(LUMO_WARNING_UNSUPPORTED)) reports.push_back(t);
        // The order is that of working masks: the script mask is still drawn before its object
        // although it masks nothing.
        EXPECT_EQ(order, (std::vector<std::string>{"mask", "masked", "script_mask", "scripted"})) << frame;
        for (const char *name : {"mask", "masked", "script_mask", "scripted"}) {
            EXPECT_EQ(seen[name].region.writing_mask_bits, 0) << name;
            EXPECT_EQ(seen[name].region.active_mask_bits, 0) << name;
            EXPECT_EQ(seen[name].mask_drawing, 0) << name << ": drawn as an ordinary object";
        }
        EXPECT_EQ(rec->count(PIXA_SLOT_START_MASKING), 0u);
        EXPECT_EQ(rec->count(PIXA_SLOT_END_MASKING), 0u);
    }
    EXPECT_EQ(reports, (std::vector<std::string>{"Lumo Warning: The rendering back end offers no mask bits: masks mask "
                                                 "nothing and are drawn as they are"}));
    // With one bit, the script mask inside the clip-depth one finds no slot: that is too many masks.
    (void)p;
    // The clip-depth mask covers every depth up to 10 and holds the single bit while the scripted
    // pair is drawn. The bit that "scripted" tests is therefore the outer mask's.
    rec->set_renderer_info(0, 1);
    draw();
    EXPECT_EQ(seen["masked"].region.active_mask_bits, 1);
    EXPECT_EQ(seen["scripted"].region.active_mask_bits, 1) << "under the clip-depth mask only";
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED), (std::vector<std::string>{"Lumo Warning: Too many masks are nested inside each other"}));
}

// ---- clips ----

TEST_F(Scene, ScrollRectanglesClipByTheLevelWhenAlignedAndByAMaskWhenRotated) {
    Lumo *p = stage();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    clip->flags_a |= LUMO_NODE_A_SCROLL_RECT;
    // Read as origin and size: x 5, y 5, width 40, height 30. With the clip at (10, 10) the
    // visible area is 10 to 50 across and 10 to 40 down.
    const float scroll[4] = {5, 5, 40, 30};
    memcpy(clip->scroll_rect, scroll, sizeof scroll);
    set_matrix(clip, 1, 0, 0, 1, 10, 10);
    probe(clip, 1, "inside", 10, 10);
    draw();
    ASSERT_EQ(seen.count("inside"), 1u);
    EXPECT_EQ(rec->count(PIXA_SLOT_START_MASKING), 0u);
    EXPECT_EQ(seen["inside"].region.clip_flag, 1);
    EXPECT_EQ(ints4(seen["inside"].region.clip), (std::vector<int32_t>{10, 10, 50, 40}));
    // The rectangle's origin lands on the clip's: the clip's content moves left by 5.
    EXPECT_FLOAT_EQ(seen["inside"].matrix[4], 10.0f - 5.0f);

    // The sine and cosine of 45 degrees. A turned rectangle cannot be given as an upright pixel
    // clip, so it is drawn into a mask slot instead.
    const float c = 0.70710678f;
    set_matrix(clip, c, -c, c, c, 50, 10);
    draw();
    ASSERT_EQ(seen.count("inside"), 1u);
    EXPECT_EQ(seen["inside"].mask_end[0], LUMO_MASK_END_WHOLE);
    EXPECT_EQ(seen["inside"].region.active_mask_bits, 1);
    ASSERT_EQ(rec->count(PIXA_SLOT_START_MASKING), 1u);
    std::vector<RecordedCall> calls = rec->calls();
    size_t start = 0;
    while (calls[start].slot != PIXA_SLOT_START_MASKING) start++;
    // The clip's shape is a plain quad and has to be the first thing drawn after masking starts,
    // with slot 0's bit as its write mask.
    ASSERT_EQ(calls[start + 1].slot, PIXA_SLOT_DRAW_INDEXED_TRIANGLES) << rec->log();
    EXPECT_EQ(calls[start + 1].mesh.vertex_count, 4u);
    EXPECT_EQ(calls[start + 1].state.state.mask_write, 1);
    EXPECT_EQ(rec->count(PIXA_SLOT_END_MASKING), 1u) << "released when the clip is popped";
    // The pop also forgets the slot's owner.
    EXPECT_EQ(p->draw.mask_owner[0], nullptr);
}

TEST_F(Scene, AClipLeftOfTheTileLeavesAnEmptyClipAtTheTilesLeftEdge) {
    Lumo *p = tile_player(100, 100);
    // Filled by the push and read by the pop, so the same record has to go to both. A mask slot of
    // -1 means that the clip went to the level and no slot has to be released.
    ClipSave save;
    const float rect[4] = {-50, -50, -10, 10};
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    lumo_push_clip_rect(p, &save, rect, identity);
    EXPECT_EQ(save.mask_slot, -1);
    RenderTargetLevel *level = lumo_current_level(p);
    EXPECT_EQ(level->has_clip, 1);
    // The rectangle ends at x = -10, so both its left and right edges are brought to 0, while its
    // height is cut to 0 to 10. The flag stays set: an empty clip hides everything, whereas no
    // clip would show the whole tile.
    EXPECT_EQ(ints4(level->clip), (std::vector<int32_t>{0, 0, 0, 10}));
    lumo_pop_clip_rect(p, &save);
    EXPECT_EQ(level->has_clip, 0);
    EXPECT_EQ(floats4(p->draw.clip_rect), (Floats{0, 0, 100, 100}));
}

// ---- custom drawing, targets, buttons ----

TEST_F(Scene, CustomDrawObjectsGetTheirRegionAndTheirChildrenAreNotDrawn) {
    Lumo *p = stage();
    DisplayNode *overlay = add_sprite(&p->root_node, 1);
    // The prefix is matched without regard to case, and the name still arrives as "overlay".
    name(overlay, "LUMO_overlay");
    set_matrix(overlay, 2, 0, 0, 2, 5, 6);
    probe(overlay, 1, "child", 1, 1);
    overlay->cxform.has_mult = 1;
    overlay->cxform.has_add = 1;
    const float mult[4] = {0.5f, 1, 1, 1};
    memcpy(overlay->cxform.mult, mult, sizeof mult);
    // Offsets reach the host as fractions of 256: 64 / 256 = 0.25.
    overlay->cxform.add[2] = 64;
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"overlay"}));
    const LumoCustomDrawRegion &region = seen["overlay"].region;
    // The matrix is not applied to these bounds: the child's corners 1 and 11 come through as they
    // are, and the scale of 2 and the shift are handed over apart in the region's matrix.
    EXPECT_EQ(floats4(region.bounds), (Floats{1, 1, 11, 11})) << "the bounds in its own coordinates";
    EXPECT_EQ(floats4(region.color_multipliers), (Floats{0.5f, 1, 1, 1}));
    EXPECT_EQ(floats4(region.color_offsets), (Floats{0, 0, 0.25f, 0}));
    EXPECT_EQ(region.constant_ff, 0xFF);
    // Without a level clip the four values are zero.
    EXPECT_EQ(ints4(region.clip), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(seen["overlay"].matrix, (Floats{2, 0, 0, 2, 5, 6}));
    EXPECT_EQ(p->callback_depth, 0);
}

TEST_F(Scene, AddBlendsThroughATargetWithTheKindOfItsLevel) {
    Lumo *p = stage();
    DisplayNode *outer = add_sprite(&p->root_node, 1);
    DisplayNode *added = add_sprite(outer, 1);
    added->blend_mode = LUMO_BLEND_ADD;
    probe(added, 1, "content");
    draw();
    ASSERT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 1u);
    EXPECT_EQ(seen["content"].level_index, 1);
    RecordedCall quad = rec->last(PIXA_SLOT_FILTER_QUAD);
    EXPECT_EQ(quad.state.state.blend_kind, PIXA_BLEND_ADD);
    EXPECT_EQ(quad.state.state.blend_code, PIXA_BLEND_CODE_ADD);
    EXPECT_EQ(quad.state.state.texture_kind, PIXA_TEXTURE_BITMAP);
    // The composite samples the texture that ending the target returned, and the same handle is
    // freed afterwards. The quad covers just the content's bounds.
    EXPECT_EQ(quad.state.state.texture, (void *)(uintptr_t)rec->last(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER).result);
    EXPECT_EQ(quad.ints, (std::vector<int64_t>{20, 20, 30, 30}));
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), quad.state.state.texture);

    // Inside another target (a layer), add becomes a blend-mode draw with the same code.
    outer->blend_mode = LUMO_BLEND_LAYER;
    draw();
    std::vector<RecordedCall> quads = rec->calls_of(PIXA_SLOT_FILTER_QUAD);
    // The inner object is composited first, into the layer's target, and so gets the blend-mode
    // kind. The layer itself then goes to the base level as a plain alpha draw.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].state.state.blend_kind, PIXA_BLEND_MODE);
    EXPECT_EQ(quads[0].state.state.blend_code, PIXA_BLEND_CODE_ADD);
    EXPECT_EQ(quads[1].state.state.blend_kind, PIXA_BLEND_ALPHA);
    EXPECT_EQ(quads[1].state.state.blend_code, 0);
    EXPECT_EQ(p->draw.level_index, 0);

    // With filters off for debugging, the same objects are drawn directly.
    LumoPlayerDebugEnableFilters(p, 0);
    draw();
    EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 0u);
    EXPECT_EQ(seen.count("content"), 1u);
    LumoPlayerDebugEnableFilters(p, 1);

    // A refused target drops the object for this frame.
    rec->start_texture_draw_buffer_results = {0};
    // With the layer gone a single target is requested, so the one queued refusal hits the added
    // object.
    outer->blend_mode = 0;
    draw();
    EXPECT_EQ(seen.count("content"), 0u);
}

TEST_F(Scene, ColourTransformsGoToTheCompositeNotTheContentOfATarget) {
    Lumo *p = stage();
    DisplayNode *clip = add_sprite(&p->root_node, 1);
    clip->blend_mode = LUMO_BLEND_SCREEN;
    set_alpha(clip, 0.5f);
    clip->cxform.has_add = 1;
    clip->cxform.add[0] = 40;
    probe(clip, 1, "content");
    draw();
    // The content is drawn with neutral colours and the composite carries the transform. Applying
    // it in both places would halve the alpha twice, 0.5 * 0.5 = 0.25.
    EXPECT_EQ(floats4(seen["content"].region.color_multipliers), (Floats{1, 1, 1, 1}));
    RecordedCall quad = rec->last(PIXA_SLOT_FILTER_QUAD);
    EXPECT_FLOAT_EQ(quad.state.state.color[3], 0.5f);
    EXPECT_EQ(quad.state.color_offsets, (std::vector<int16_t>{40, 0, 0, 0}));
    EXPECT_EQ(quad.state.state.blend_kind, PIXA_BLEND_MODE);
    EXPECT_EQ(quad.state.state.blend_code, PIXA_BLEND_CODE_SCREEN);
}

TEST_F(Scene, AButtonDrawsTheObjectOfItsDisplayedStateOnly) {
    Lumo *p = stage();
    DisplayNode *button = add_button(&p->root_node, 1);
    // In the order of the button's depth table, where each slot holds the object of one state.
    const char *states[4] = {"hit", "up", "over", "down"};
    for (int slot = 0; slot < 4; slot++) {
        DisplayNode *state = button->depth_table[slot];
        ASSERT_NE(state, nullptr);
        probe(state, 1, states[slot]);
    }
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"up"}));
}

TEST_F(Scene, UnderTheFaux3DStageChildrenWithDrawDepthsAreDrawnByDepth) {
    Lumo *p = stage();
    const float depths[4] = {3.0f, -2.0f, 1.0f, 1.0f};
    const char *names_by_list[4] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; i++) {
        DisplayNode *node = probe(&p->root_node, i + 1, names_by_list[i]);
        // The draw depth counts for nothing by itself: it needs the node's flag set below, and the
        // first draw shows that the player's own switches are needed too.
        node->draw_depth = depths[i];
        node->flags_e |= LUMO_NODE_E_DRAW_DEPTH;
    }
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"})) << "list order without the faux-3D stage";
    // Both switches are set for the sorted walk, and both are put back at the end. The depths -2,
    // 1, 1, 3 then give b, c, d, a.
    p->faux3d_on = 1;
    p->draw.draw_order = 1;
    draw();
    // Smallest depth first; equal depths in list order.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d", "a"}));
    p->faux3d_on = 0;
    p->draw.draw_order = 0;
}

TEST_F(Scene, DeepChainsStopAtTheTreeLimitAndDrawWithoutReport) {
    Lumo *p = stage();
    // The display tree refuses nesting past its limit when a node is placed, so the draw walk's own cap is
    // never reached by a tree the player built.
    DisplayNode *container = &p->root_node, *parent = nullptr;
    // The 3000 is just a bound that ends the loop should no limit stop it; the assertion after it
    // checks that the limit did. After the loop, parent is the last node that could be attached.
    for (int level = 0; level < 3000 && container != nullptr; level++) {
        parent = container;
        container = add_sprite(container, 1);
    }
    ASSERT_EQ(container, nullptr) << "the chain stops at the tree's limit";
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED).size(), 1u);
    // The deepest node can take no children, so the probe goes one level higher.
    DisplayNode *above = parent->parent;
    probe(above, 2, "bottom");
    probe(&p->root_node, 2, "top");
    draw();
    EXPECT_EQ(seen.count("bottom"), 1u) << "the deepest objects are drawn";
    EXPECT_EQ(seen.count("top"), 1u);
    // draw() emptied the log, so the report made while the tree was built is not counted here.
    EXPECT_EQ(texts(LUMO_WARNING_UNSUPPORTED).size(), 0u) << "the draw adds no report";
    float box[4];
    EXPECT_EQ(lumo_get_bounds(p, box, &p->root_node), 1);
    // Both walks, drawing and bounds, have to count their way back to 0 on this deepest tree.
    EXPECT_EQ(p->draw.nesting, 0u);
}

}  // namespace
