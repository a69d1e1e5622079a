// The frame protocol: the exact order of host calls in one frame and in tiled frames, what reaches the
// host in GetRendererInfo, SetViewSize and StartTile, the tile rectangle, refusals (no table, a dead
// player, a tile inside a tile), the caret blink, the debug highlight, the render-cache flush, the back
// end's warnings, and what a fatal error in the middle of drawing gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_support.h"
#include "fake_viewscope.h"
#include "lumo_arena.h"
#include "lumo_frame.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_shape.h"

namespace {

using Slots = std::vector<int>;

// Short names for the host table's slots. The enum is unscoped so that its values convert to int
// and fit both the Slots lists and the recorder's count and last calls.
enum {
    kInfo = PIXA_SLOT_GET_RENDERER_INFO,
    kView = PIXA_SLOT_SET_VIEW_SIZE,
    kStart = PIXA_SLOT_START_TILE,
    kEnd = PIXA_SLOT_END_TILE,
    kBegin = PIXA_SLOT_BEGIN_RENDERING,
    kFinish = PIXA_SLOT_END_RENDERING,
    kFreeTexture = PIXA_SLOT_FREE_TEXTURE,
    kFreeBuffer = PIXA_SLOT_FREE_VERTEX_BUFFER,
};

// The custom-draw callback of these tests runs a test-chosen action.
struct CustomDraw {
    std::function<void(Lumo *, const LumoCustomDrawRegion *)> action;
    int calls = 0;
};
// The registered callback is a plain function and is given no user data here, so it finds the
// running test's action through this pointer. It is null outside a test's SetUp and TearDown.
CustomDraw *g_custom = nullptr;

// Counts the call before running the action, so a call is recorded even when the action ends by
// raising an error. An empty action is allowed and draws nothing.
void custom_draw(void *, Lumo *player, const LumoCustomDrawRegion *region) {
    if (g_custom == nullptr) return;
    g_custom->calls++;
    if (g_custom->action) g_custom->action(player, region);
}

// Fixture that lends its own CustomDraw to the callback. A test sets custom.action and then
// registers custom_draw itself; tests that never register it draw without a callback.
struct DrawFrame : DrawFixture {
    CustomDraw custom;
    void SetUp() override {
        DrawFixture::SetUp();
        g_custom = &custom;
    }
    void TearDown() override {
        // Unregister first, then clear the pointer: custom is a member of this fixture, so neither
        // the callback nor g_custom may outlive it.
        LumoSetCustomDrawCallback(nullptr, nullptr);
        g_custom = nullptr;
        DrawFixture::TearDown();
    }
    // Stage and display get the same size, so a rectangle given in stage pixels can be compared
    // directly with the one the host receives.
    Lumo *sized(int32_t width, int32_t height) {
        Lumo *p = player();
        LumoPlayerSetStageSize(p, width, height);
        LumoPlayerSetDisplaySize(p, width, height);
        return p;
    }
    // A 10 x 10 object at (20, 30) named lumo_<what>, which the host draws.
    DisplayNode *custom_object(DisplayNode *parent, int32_t depth, const char *what) {
        DisplayNode *node = add_shape(parent, depth, 20, 30, 30, 40);
        // The node keeps a raw pointer to its name, so the characters must outlive this call. When
        // the outer vector grows it moves the inner ones, whose buffers stay where they are, so
        // names handed out earlier remain valid. The list is never emptied.
        static std::vector<std::vector<lumo_char16>> names;
        names.push_back(wide(std::string("lumo_") + what));
        node->name = names.back().data();
        return node;
    }
};

// The texture is queued first and the buffer second, yet the buffer must be freed first. The two
// Begin calls in a row are nested pairs: the frame's own pair encloses the pair that belongs to
// its single tile.
TEST_F(DrawFrame, AnEmptyStageMakesExactlyTheFrameCallsAfterTheQueuedFreesNewestFirst) {
    Lumo *p = sized(100, 200);
    lumo_defer_free_texture(p, (PixaTextureHandle)(uintptr_t)0x10, nullptr);
    lumo_defer_free_vertex_buffer(p, (PixaVertexBufferHandle)(uintptr_t)0x20, nullptr);
    // Emptied just before the frame so that the check for no reports covers the drawing alone.
    log->reports.clear();
    LumoPlayerDraw(p);
    EXPECT_EQ(rec->slots(), (Slots{kFreeBuffer, kFreeTexture, kInfo, kView, kBegin, kBegin, kStart, kEnd, kFinish,
                                   kFinish}))
        << rec->log();
    EXPECT_EQ(rec->rendering_depth(), 0);
    EXPECT_TRUE(log->reports.empty());
}

TEST_F(DrawFrame, RendererInfoArrivesClearedWithOffscreenAllowedAndTheViewAndTileAreTheDisplay) {
    Lumo *p = sized(100, 200);
    // The view call carries the reciprocals of these values: 2 becomes 0.5 and 4 becomes 0.25.
    LumoPlayerSetPixelShape(p, 2.0f, 4.0f);
    rec->set_renderer_info(0, 4);
    LumoPlayerDraw(p);
    RecordedCall info = rec->last(kInfo);
    ASSERT_TRUE(info.has_info);
    // The structure is compared as nine 32-bit words, so a field that is not cleared shows up by
    // its position. Only word 7 may be set when the host receives it.
    const uint32_t *words = reinterpret_cast<const uint32_t *>(&info.info_in);
    for (int w = 0; w < 9; w++) EXPECT_EQ(words[w], w == 7 ? 1u : 0u) << "word " << w;
    EXPECT_EQ(p->pixa_info.mask_bits, 4u) << "the host's answer is kept";
    RecordedCall view = rec->last(kView);
    EXPECT_EQ(view.ints, (std::vector<int64_t>{100, 200}));
    EXPECT_EQ(view.floats, (std::vector<float>{0.5f, 0.25f}));
    // A whole frame is one tile that covers the display from corner to corner with a padding of 0.
    EXPECT_EQ(rec->last(kStart).ints, (std::vector<int64_t>{0, 0, 100, 200, 0}));
    EXPECT_TRUE(rec->last(kStart).has_stats);
}

TEST_F(DrawFrame, TiledFramesSplitTheCallsBetweenStartTilesAndEnd) {
    Lumo *p = sized(100, 200);
    // The start closes its rendering pair before it returns, so each later tile has to open and
    // close one of its own. Nothing stays open between the calls.
    ASSERT_EQ(LumoPlayerDrawTilesStart(p), 1);
    EXPECT_EQ(rec->slots(), (Slots{kInfo, kView, kBegin, kFinish}));
    for (int tile = 0; tile < 2; tile++) {
        rec->clear();
        // Two tiles of 100 x 100 cover the 100 x 200 display: rows 0 to 100, then rows 100 to 200.
        // Clearing the recorder before each one isolates its four calls.
        LumoPlayerDrawTile(p, 0, tile * 100, 100, tile * 100 + 100, 0);
        EXPECT_EQ(rec->slots(), (Slots{kBegin, kStart, kEnd, kFinish})) << "tile " << tile;
    }
    rec->clear();
    LumoPlayerDrawTilesEnd(p);
    EXPECT_EQ(rec->size(), 0u);
    EXPECT_EQ(rec->rendering_depth(), 0);
}

TEST_F(DrawFrame, NoTableOrADeadPlayerMakesNoCall) {
    Lumo *p = sized(100, 200);
    LumoSetPixa(nullptr);
    // Cleared after the table is removed, so anything recorded from here on comes from the drawing
    // calls.
    rec->clear();
    LumoPlayerDraw(p);
    EXPECT_EQ(LumoPlayerDrawTilesStart(p), 0);
    LumoPlayerDrawTile(p, 0, 0, 10, 10, 0);
    EXPECT_EQ(rec->size(), 0u);

    // The table is put back so that the second half tests the dead player alone, with a host that
    // could be called.
    LumoSetPixa(RecordingBackend::table());
    rec->clear();
    p->valid = 0;
    LumoPlayerDraw(p);
    // The inner functions are called directly as well, to show that they check the player
    // themselves and do not depend on the public entry points.
    EXPECT_EQ(lumo_player_draw_tiles_start(p, 1), 0);
    lumo_player_draw_tile(p, 0, 0, 10, 10, 0, "LumoPlayerDrawTile");
    EXPECT_EQ(rec->size(), 0u);
    // The player is made valid again before the fixture tears down.
    p->valid = 1;
}

TEST_F(DrawFrame, PaddedTilesAreClampedToTheDisplayButStartTileGetsTheArguments) {
    Lumo *p = sized(100, 200);
    custom_object(&p->root_node, 1, "probe");
    ASSERT_EQ(LumoPlayerDrawTilesStart(p), 1);
    float tile[4] = {0, 0, 0, 0};
    custom.action = [&](Lumo *drawn, const LumoCustomDrawRegion *) {
        // The tile rectangle is copied while the tile is being drawn, because the checks run after
        // the draw has returned. The object at (20, 30) to (30, 40) lies inside both tiles, so the
        // callback runs for each.
        memcpy(tile, drawn->draw.tile_rect, sizeof tile);
    };
    LumoSetCustomDrawCallback(custom_draw, nullptr);
    LumoPlayerDrawTile(p, 10, 20, 110, 220, 4);
    EXPECT_EQ(rec->last(kStart).ints, (std::vector<int64_t>{10, 20, 110, 220, 4}));
    // Padding of 4 widens the tile on all sides: 10 - 4 = 6 and 20 - 4 = 16 stay, while 110 + 4 =
    // 114 and 220 + 4 = 224 are cut to the display's 100 and 200.
    EXPECT_EQ(floats4(tile), (std::vector<float>{6, 16, 100, 200}));
    // A padding that would wrap around is clamped, not wrapped.
    LumoPlayerDrawTile(p, 0, 0, 100, 200, INT32_MAX);
    // 100 + INT32_MAX does not fit in 32 bits; a wrapped sum would be negative and leave an empty
    // tile instead of the full display.
    EXPECT_EQ(floats4(tile), (std::vector<float>{0, 0, 100, 200}));
    LumoPlayerDrawTilesEnd(p);
}

TEST_F(DrawFrame, ATileInsideATileIsRefusedAndTheOuterTileGoesOn) {
    Lumo *p = sized(100, 100);
    custom_object(&p->root_node, 1, "inner");
    Lumo *drawing_during = nullptr;
    custom.action = [&](Lumo *drawn, const LumoCustomDrawRegion *) {
        drawing_during = lumo_get_drawing_player();
        LumoPlayerDrawTile(drawn, 0, 0, 10, 10, 0);
        // The body refuses too, when reached without the entry guard.
        lumo_player_draw_tile(drawn, 0, 0, 10, 10, 0, "LumoPlayerDrawTile");
    };
    LumoSetCustomDrawCallback(custom_draw, nullptr);
    LumoPlayerDraw(p);
    // One call shows that neither refused tile walked the display list again, which would have
    // reached this same object a second time.
    EXPECT_EQ(custom.calls, 1);
    EXPECT_EQ(drawing_during, p);
    EXPECT_EQ(lumo_get_drawing_player(), nullptr);
    std::vector<std::string> refusals = texts(LUMO_ERROR_REENTRY);
    // One report comes from the public entry point and one from the inner function; the second
    // one's full wording is checked below.
    ASSERT_EQ(refusals.size(), 2u);
    for (const std::string &text : refusals) EXPECT_NE(text.find("LumoPlayerDrawTile"), std::string::npos) << text;
    EXPECT_NE(refusals[1].find("Attempted to re-enter Lumo from callback or second thread in LumoPlayerDrawTile"),
              std::string::npos)
        << refusals[1];
    EXPECT_EQ(rec->count(kStart), 1u);
    EXPECT_EQ(rec->count(kEnd), 1u);
    EXPECT_EQ(rec->rendering_depth(), 0);
}

TEST_F(DrawFrame, CaretBlinksForTheVisibleTimeOfEveryPeriod) {
    Lumo *p = sized(10, 10);
    LumoSetTextCursorFlash(1000, 250);
    lumo_reset_text_cursor_flash();
    // A phase of 0 or more means the caret shows, a negative one that it is hidden. Past the
    // visible time the period is subtracted: 260 becomes -740, which then climbs back to 0 in
    // steps of 10.
    int visible = 0;
    // 10 ms frames from a start far from 0: the first frame advances by the visible time only.
    for (int frame = 0; frame < 1000; frame++) {
        LumoPlayerDebugSetTime(p, 100.0 + frame * 0.010);
        LumoPlayerDraw(p);
        if (frame == 0) {
            EXPECT_EQ(lumo_text_cursor_phase, 250);
        }
        // The first 100 frames are left out as a run-in. The 900 that remain are exactly nine
        // periods of 1000 ms, so the count does not depend on where in a period they begin.
        if (frame >= 100 && lumo_text_cursor_phase >= 0) visible++;
    }
    // 26 of every 100 frames (phases 0 to 250 in steps of 10).
    EXPECT_EQ(visible, 9 * 26);
    LumoSetTextCursorFlash(800, 400);

    // A gap longer than the visible time advances the phase by the visible time only.
    lumo_reset_text_cursor_flash();
    LumoPlayerDebugSetTime(p, 0.5);
    LumoPlayerDraw(p);
    EXPECT_EQ(lumo_text_cursor_phase, 400);
    LumoPlayerDebugSetTime(p, 10.5);
    LumoPlayerDraw(p);
    // The 10 second gap counts as 400 only. 400 + 400 = 800 is past the visible time of 400, so
    // the period of 800 is taken off and the phase lands on 0.
    EXPECT_EQ(lumo_text_cursor_phase, 400 + 400 - 800);
}

TEST_F(DrawFrame, HighlightAlternatesEveryTwoFramesAndEndsThreeFramesAfterTheLastCommand) {
    Lumo *p = sized(100, 100);
    FakeViewscope viewscope;
    LumoUseViewscope(p, viewscope.table());
    DisplayNode *shape = add_shape(&p->root_node, 1, 10, 20, 50, 60);
    // The command is one kind byte followed by the node's address in 8 bytes. The address starts
    // at offset 1, which is unaligned, so it is copied in with memcpy.
    std::vector<uint8_t> option(9, 0);
    option[0] = LUMO_VIEWSCOPE_OPTION;
    uintptr_t address = (uintptr_t)shape;
    memcpy(option.data() + 1, &address, 8);
    viewscope.queue(option);
    std::vector<size_t> quads;
    std::vector<float> reds;
    for (int frame = 0; frame < 4; frame++) {
        rec->clear();
        LumoPlayerDraw(p);
        std::vector<RecordedCall> q = rec->calls_of(PIXA_SLOT_FILTER_QUAD);
        quads.push_back(q.size());
        // -1 marks a frame without quads, so the list of reds also records when the highlight
        // ended.
        reds.push_back(q.empty() ? -1.0f : q[0].state.state.color[0]);
        if (frame == 0) {
            ASSERT_EQ(q.size(), 5u);
            // Four one-pixel edges inside the recorded bounds (less one at the far sides), then a tint.
            EXPECT_EQ(q[0].ints, (std::vector<int64_t>{10, 20, 49, 21}));
            EXPECT_EQ(q[3].ints, (std::vector<int64_t>{48, 20, 49, 59}));
            EXPECT_EQ(q[4].ints, (std::vector<int64_t>{10, 20, 49, 59}));
            EXPECT_EQ(q[4].state.state.blend_kind, PIXA_BLEND_ALPHA);
            EXPECT_FLOAT_EQ(q[4].state.state.color[3], 0.0625f);
            EXPECT_EQ(q[0].state.state.blend_kind, PIXA_BLEND_REPLACE);
        }
    }
    // The command came with the first frame's poll: that frame and the next two show the outline.
    EXPECT_EQ(quads, (std::vector<size_t>{5, 5, 5, 0}));
    // Draw counters 1, 2 and 3: black (bit of value 2 clear), then white.
    EXPECT_EQ(reds, (std::vector<float>{0.0f, 1.0f, 1.0f, -1.0f}));
    // The fake is a local of this test and the player is not, so it must be detached before it
    // goes out of scope.
    LumoUseViewscope(p, nullptr);
}

// Four textures with different owners are set up: a gradient ramp, a bitmap's own texture, one
// from the host and one from a resource file. Distinct handle values tell them apart in the
// recorded frees.
TEST_F(DrawFrame, FlushQueuesGradientAndOwnBitmapTexturesAndLeavesHostAndResourceTextures) {
    swfw::Gradient ramp;
    ramp.stops = {{0, swfw::Color(255, 0, 0), 0, swfw::Color()}, {255, swfw::Color(0, 0, 255), 0, swfw::Color()}};
    swfw::Shape shape;
    shape.fills = {swfw::Fill::linear(swfw::Matrix(), ramp)};
    shape.rectangle(0, 0, 200, 200, 1);
    swfw::Movie movie;
    movie.add(swfw::DefineShape(2, 1, swfw::Rect::twips(0, 0, 200, 200), shape).tag());
    for (uint16_t id = 2; id <= 4; id++)
        movie.add(swfw::DefineBitsLossless::argb(1, id, 1, 1, {0xFF102030}).tag());
    movie.add(swfw::show_frame());
    Lumo *p = create(movie);
    ASSERT_NE(p, nullptr);
    ShapeDef *def = (ShapeDef *)lumo_dictionary_lookup(p, 1, LUMO_KIND_SHAPE);
    ASSERT_NE(def, nullptr);
    FillStyle *fill = lumo_fill_styles(def->info.outlines[0].fill_styles);
    // The handles are written straight into the definitions, so no drawing is needed to create
    // them and the recorder sees only the frees.
    fill->texture = (PixaTextureHandle)(uintptr_t)0x100;
    BitmapDef *own = (BitmapDef *)lumo_dictionary_lookup(p, 2, LUMO_KIND_BITMAP);
    own->texture = (PixaTextureHandle)(uintptr_t)0x200;
    lumo_set_bitmap_texture(p, 3, (PixaTextureHandle)(uintptr_t)0x300, 1);   // the host's
    lumo_set_bitmap_texture(p, 4, (PixaTextureHandle)(uintptr_t)0x400, 0);   // from a resource file
    rec->clear();
    LumoPlayerFlushAll(p);
    std::vector<const void *> freed;
    for (const RecordedCall &call : rec->calls_of(kFreeTexture)) freed.push_back(call.p(0));
    // The mesh flush queues the gradient's ramp and the flush's own deferred frees hand it over; the
    // bitmap's texture, queued after them, goes at the next frame start.
    EXPECT_EQ(freed, (std::vector<const void *>{(void *)(uintptr_t)0x100}));
    EXPECT_EQ(fill->texture, nullptr);
    EXPECT_EQ(own->texture, nullptr);
    rec->clear();
    LumoPlayerDraw(p);
    freed.clear();
    for (const RecordedCall &call : rec->calls_of(kFreeTexture)) freed.push_back(call.p(0));
    // Only 0x200 may appear: 0x100 must not be freed twice, and 0x300 and 0x400 must survive both
    // the flush and the next frame.
    EXPECT_EQ(freed, (std::vector<const void *>{(void *)(uintptr_t)0x200}));
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE), 0u);
    rec->clear();
    destroy(p);
    // Destroying the player is what releases the resource texture, through its own slot and not
    // the ordinary free.
    ASSERT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE_FROM_RESOURCE).p(0), (void *)(uintptr_t)0x400);
    EXPECT_EQ(rec->count(kFreeTexture), 0u) << "the host's texture stays the host's";
}

TEST_F(DrawFrame, BackEndWarningsFallBackToTheLastDrawnPlayerUntilItIsDestroyed) {
    Lumo *a = sized(10, 10);
    // The draw is needed: it makes this player the one that a warning sent without a player is
    // attributed to.
    LumoPlayerDraw(a);
    log->reports.clear();
    LumoPixaSendWarning(nullptr, "device %d lost", 2);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->last().player, a);
    EXPECT_EQ(log->last().code, LUMO_WARNING_PIXA);
    destroy(a);
    // Drops the fixture's pointer so that nothing can reach the destroyed player through it.
    player_ = nullptr;
    log->reports.clear();
    // No freed player reaches the warning callback.
    LumoPixaSendWarning(nullptr, "late");
    EXPECT_EQ(log->size(), 0u);
}

// ---- a fatal error in the middle of drawing ----

TEST_F(DrawFrame, AFatalErrorInTheWalkGivesBackScratchAndTargetsAndKeepsTheHostsPairs) {
    Lumo *p = sized(100, 100);
    DisplayNode *blended = add_sprite(&p->root_node, 1);
    // The blend mode makes the sprite draw into a target of its own, so the error strikes while
    // that target is still open.
    blended->blend_mode = LUMO_BLEND_ADD;
    custom_object(blended, 1, "boom");
    lumo_compute_bounds(p, nullptr, &p->stage_node, nullptr, nullptr, 0);
    // The baseline for the clean-up: after the error scratch_top must be back at exactly this
    // value, although the action takes 4096 bytes and never returns them.
    uint32_t scratch_before = p->scratch_top;
    int32_t level_seen = -1;
    custom.action = [&](Lumo *drawn, const LumoCustomDrawRegion *) {
        level_seen = drawn->draw.level_index;
        lumo_temp_alloc(drawn, 4096);       // a builder's scratch, never given back
        // A run of buffered rectangles is also left unfinished, so the error interrupts several
        // kinds of open work at once.
        lumo_begin_buffered_rects(drawn, &drawn->draw.rect_state);
        lumo_raise(drawn, LUMO_ERROR_OUT_OF_MEMORY);
    };
    LumoSetCustomDrawCallback(custom_draw, nullptr);
    LumoPlayerDraw(p);
    // Level 1 is the sprite's target and level 0 the display. This proves the error was raised
    // inside the target, so the return to 0 below is real unwinding.
    EXPECT_EQ(level_seen, 1);
    EXPECT_EQ(p->pending_error, LUMO_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(p->valid, 1u) << "drawing errors do not end the player";
    EXPECT_EQ(p->scratch_top, scratch_before);
    EXPECT_EQ(p->draw.level_index, 0);
    EXPECT_EQ(p->callback_depth, 0);
    EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 1u);
    EXPECT_EQ(rec->count(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER), 1u);
    EXPECT_EQ(rec->count(kFreeTexture), 1u) << "the unfinished target's texture goes back";
    EXPECT_EQ(rec->count(kEnd), 1u);
    EXPECT_EQ(rec->rendering_depth(), 0);

    // The next frames draw as usual.
    custom.action = nullptr;
    // With no action the callback does nothing. Two frames must then give two matched target
    // pairs, one each, which would fail if the error had left a level or a pair open.
    rec->clear();
    LumoPlayerDraw(p);
    LumoPlayerDraw(p);
    EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 2u);
    EXPECT_EQ(rec->count(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER), 2u);
    EXPECT_EQ(p->scratch_top, scratch_before);
}

TEST_F(DrawFrame, AFatalErrorWithTheGlyphTextureOpenClosesIt) {
    Lumo *p = sized(100, 100);
    custom_object(&p->root_node, 1, "update");
    custom.action = [&](Lumo *drawn, const LumoCustomDrawRegion *) {
        // Opens the texture update and leaves it open; the action never ends it, so the one
        // recorded end must come from the handling of the error.
        lumo_fontcache_texture_begin(drawn);
        lumo_raise(drawn, LUMO_ERROR_OUT_OF_MEMORY);
    };
    LumoSetCustomDrawCallback(custom_draw, nullptr);
    LumoPlayerDraw(p);
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_BEGIN), 1u);
    EXPECT_EQ(rec->count(PIXA_SLOT_UPDATE_TEXTURE_END), 1u);
    EXPECT_EQ(p->draw.open_pairs.update_open, 0);
}

}  // namespace
