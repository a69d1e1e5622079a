// Render states and the render-target level stack: what a reset state holds, colours through colour
// transforms, the push and pop of off-screen targets (the host's rectangle and flags, refusals, what a new
// level takes over and what a pop hands back), the clip rectangle from masks and level clips, and the
// recording back end's copies of the states it receives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw_support.h"
#include "lumo_player.h"
#include "swf_stream.h"

namespace {

using Floats = std::vector<float>;

struct RenderState : DrawFixture {};

// The back end reads this record by these offsets, so adding, moving or resizing a field breaks
// the agreement with the host. The last check adds an offset inside the filter part to the offset
// of that part.
TEST(RenderStateRecord, LayoutIsTheHostInterfaces) {
    EXPECT_EQ(sizeof(PixaRenderState), 240u);
    EXPECT_EQ(offsetof(PixaRenderState, mask_test), 16u);
    EXPECT_EQ(offsetof(PixaRenderState, color_offsets), 24u);
    EXPECT_EQ(offsetof(PixaRenderState, gradient_texture), 48u);
    EXPECT_EQ(offsetof(PixaRenderState, world_matrix), 64u);
    EXPECT_EQ(offsetof(PixaRenderState, clip), 88u);
    EXPECT_EQ(offsetof(PixaRenderState, filter) + offsetof(PixaFilterShadow, second_color), 192u);
}

TEST_F(RenderState, ResetTakesTheLevelsClipAndMasksAndSetsEveryOtherFieldToZero) {
    Lumo *p = tile_player();
    RenderTargetLevel *level = lumo_current_level(p);
    level->has_clip = 1;
    const int32_t clip[4] = {3, 4, 50, 60};
    memcpy(level->clip, clip, sizeof clip);
    level->mask_active = 0x05;
    level->mask_writing = 0x0A;  // a mask drawn inside another's content: the state writes the inner one
    // One bit out of the two in mask_writing. This is the value expected in the state's
    // mask_write; taking 0x0A instead would write the outer mask's bit along with the inner one.
    level->mask_write_current = 0x02;

    PixaRenderState state;
    // Fills the record with a pattern that is not zero, so a field the reset forgets shows up as
    // 0xAB.
    memset(&state, 0xAB, sizeof state);
    lumo_renderstate_reset(p, &state);
    EXPECT_EQ(state.texture_kind, PIXA_TEXTURE_NONE);
    EXPECT_EQ(state.texture, nullptr);
    EXPECT_EQ(state.color_offsets, nullptr);
    EXPECT_EQ(state.blend_kind, PIXA_BLEND_REPLACE);
    EXPECT_EQ(state.flags, (uint32_t)PIXA_STATE_CLIP);
    EXPECT_EQ(Floats(state.color, state.color + 4), (Floats{1, 1, 1, 1}));
    EXPECT_EQ(ints4(state.clip), ints4(clip));
    EXPECT_EQ(state.mask_test, 0x05);
    EXPECT_EQ(state.mask_write, 0x02);
    // A set pointer even though no mesh has been chosen: it leads to the identity, so a draw
    // without a transform of its own needs no special case.
    ASSERT_NE(state.mesh_transform, nullptr);
    EXPECT_EQ(floats4(state.mesh_transform), (Floats{1, 0, 0, 1}));
    // What the draw does not use reaches the host as zeros: nothing of what the record held before.
    const uint8_t *raw = (const uint8_t *)&state;
    // Goes byte by byte to the end of the record, so padding between fields is checked as well as
    // the fields.
    for (size_t i = offsetof(PixaRenderState, texture_matrix); i < sizeof state; i++) ASSERT_EQ(raw[i], 0) << i;
    EXPECT_EQ(state.blur_quality, 0u);
    EXPECT_EQ(state.texture2, nullptr);
    EXPECT_EQ(state.gradient_texture, nullptr);
    EXPECT_EQ(state.world_matrix, nullptr);

    // The four clip numbers stay in the level; the flag alone decides whether they apply.
    level->has_clip = 0;
    lumo_renderstate_reset(p, &state);
    EXPECT_EQ(state.flags, 0u);
}

TEST(RenderStateColor, BytesAndColourTransformsClampAsTheyShould) {
    PixaRenderState state;
    memset(&state, 0, sizeof state);
    // Bytes are divided by 255: 51 / 255 = 0.2 and 102 / 255 = 0.4.
    lumo_renderstate_set_color_bytes(&state, 255, 0, 51, 102);
    EXPECT_FLOAT_EQ(state.color[0], 1.0f);
    EXPECT_FLOAT_EQ(state.color[2], 0.2f);
    EXPECT_FLOAT_EQ(state.color[3], 0.4f);

    Cxform cx;
    memset(&cx, 0, sizeof cx);
    cx.has_mult = 1;
    cx.has_add = 1;
    // One multiplier for each rule: -2 goes below zero and is raised to 0, 0.5 passes, 3 stays
    // above 1, and alpha becomes 4 * 128 / 255, about 2.01, which is cut to 1.
    const float mult[4] = {-2.0f, 0.5f, 3.0f, 4.0f};
    memcpy(cx.mult, mult, sizeof mult);
    cx.add[0] = 100;
    lumo_renderstate_set_color_cxform(&state, 255, 255, 255, 128, &cx);
    // Colours are clamped below only, alpha into 0..1; offsets are not applied here.
    EXPECT_FLOAT_EQ(state.color[0], 0.0f);
    EXPECT_FLOAT_EQ(state.color[1], 0.5f);
    EXPECT_FLOAT_EQ(state.color[2], 3.0f);
    EXPECT_FLOAT_EQ(state.color[3], 1.0f);
    // The multipliers keep their values in the record; with the flag off they must not be used,
    // and the plain bytes come through.
    cx.has_mult = 0;
    lumo_renderstate_set_color_cxform(&state, 0, 255, 0, 255, &cx);
    EXPECT_EQ(Floats(state.color, state.color + 4), (Floats{0, 1, 0, 1}));
}

TEST_F(RenderState, TargetRectangleIsRoundedOutwardAndClampedToTheDisplay) {
    Lumo *p = tile_player(8, 6);
    // Rounding outward gives -4, 2, 11 and 7, and the 8 x 6 display then cuts that to 0, 2, 8 and
    // 6. Rounding inward would lose the partly covered pixels at the edges.
    const float rect[4] = {-3.5f, 2.2f, 10.1f, 7.0f};
    ASSERT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 1);
    RecordedCall call = rec->last(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER);
    EXPECT_EQ(call.ints, (std::vector<int64_t>{0, 2, 8, 6, 0, 2, 0}));
    EXPECT_EQ(p->draw.level_index, 1);
    lumo_end_texture_draw_buffer(p);
    EXPECT_EQ(p->draw.level_index, 0);
}

TEST_F(RenderState, HostFlagsAreTwoPlusOneFourAndEightForTheThreeCallerFlags) {
    Lumo *p = tile_player();
    const float rect[4] = {0, 0, 10, 10};
    // The value 2 is present in each case. A caller's flag counts as set when it is not zero,
    // whatever its value, so 5, 7 and 9 give 2 + 1 + 4 + 8 = 15.
    const struct {
        uint32_t a, b, c, flags;
    } cases[] = {{0, 0, 0, 2}, {1, 0, 0, 3}, {0, 1, 0, 6}, {0, 0, 1, 10}, {5, 7, 9, 15}};
    for (const auto &c : cases) {
        ASSERT_EQ(lumo_start_texture_draw_buffer(p, rect, c.a, c.b, c.c), 1);
        EXPECT_EQ(rec->last(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER).i(5), (int64_t)c.flags) << c.a << c.b << c.c;
        // Each push is popped again, so each case starts from the base level.
        lumo_end_texture_draw_buffer(p);
    }
}

TEST_F(RenderState, RefusedEmptyAndTooDeepTargetsLeaveTheStackAlone) {
    Lumo *p = tile_player(8, 6);
    const float rect[4] = {1, 1, 5, 5};
    // Deliberately smaller than the tile, so that a clip merely reset to the tile would be noticed
    // after the refusal.
    const float saved_clip[4] = {1, 1, 4, 4};
    memcpy(p->draw.clip_rect, saved_clip, sizeof saved_clip);

    rec->start_texture_draw_buffer_results = {0};
    EXPECT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 0);
    EXPECT_EQ(p->draw.level_index, 0);
    EXPECT_EQ(floats4(p->draw.clip_rect), floats4(saved_clip)) << "the clip is the one before the push";

    // Outside the display there is nothing to draw into: no host call.
    const float outside[4] = {9, 0, 20, 6};
    rec->clear();
    EXPECT_EQ(lumo_start_texture_draw_buffer(p, outside, 0, 0, 0), 0);
    EXPECT_EQ(rec->size(), 0u);

    // Fifteen nested targets fill the level array; the sixteenth is refused by the push itself.
    for (int i = 1; i < LUMO_RENDER_TARGET_LEVELS; i++) ASSERT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 1);
    // The base level takes one entry of the array, which leaves one fewer for targets than the
    // array holds.
    EXPECT_EQ(p->draw.level_index, LUMO_RENDER_TARGET_LEVELS - 1);
    rec->clear();
    EXPECT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 0);
    // The refusal comes before the host is asked. Otherwise the host would have started a target
    // that no pop would end.
    EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 0u);
    EXPECT_EQ(p->draw.level_index, LUMO_RENDER_TARGET_LEVELS - 1);
    while (p->draw.level_index > 0) lumo_end_texture_draw_buffer(p);
}

TEST_F(RenderState, NewLevelsInheritCountersAndBitsInUseButNoMasksOrClip) {
    Lumo *p = tile_player();
    RenderTargetLevel *base = lumo_current_level(p);
    // Each field gets a value other than its cleared one, so a field taken over can be told from
    // one that was reset.
    base->antialias_counter = 17;
    base->mask_in_use = 0x03;
    base->mask_active = 0x01;
    base->mask_writing = 0x02;
    base->mask_write_current = 0x02;
    base->mask_to_clear = 0x04;
    base->has_clip = 1;
    const float rect[4] = {0, 0, 10, 10};
    ASSERT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 1);
    const RenderTargetLevel *level = lumo_current_level(p);
    EXPECT_EQ(level->antialias_counter, 17u);
    // The bits in use carry over, so a mask inside the target cannot take a slot that a level
    // below still holds. The active and written bits do not: the content is drawn unmasked into
    // its own target.
    EXPECT_EQ(level->mask_in_use, 0x03);
    EXPECT_EQ(level->mask_to_clear, 0x04);
    EXPECT_EQ(level->mask_active, 0);
    EXPECT_EQ(level->mask_writing, 0);
    EXPECT_EQ(level->mask_write_current, 0);
    EXPECT_EQ(level->has_clip, 0);
    // With no masks and no level clip, the clip is the whole tile again.
    EXPECT_EQ(floats4(p->draw.clip_rect), floats4(p->draw.tile_rect));
    lumo_end_texture_draw_buffer(p);
}

TEST_F(RenderState, PopHandsBookkeepingBackExceptToTheBaseLevelWithoutWord4) {
    const float rect[4] = {0, 0, 10, 10};
    for (uint32_t word4 : {0u, 1u}) {
        Lumo *p = tile_player();
        // The "word 4" of the messages. It decides whether the base level takes over the
        // bookkeeping of the target that was popped.
        p->pixa_info.render_target_flag = word4;
        lumo_current_level(p)->antialias_counter = 5;
        // Two targets, so that one pop lands on level 1 and the next on the base, where the rules
        // differ.
        ASSERT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 1);
        ASSERT_EQ(lumo_start_texture_draw_buffer(p, rect, 0, 0, 0), 1);
        lumo_current_level(p)->antialias_counter = 40;
        lumo_current_level(p)->mask_to_clear = 0x80;
        lumo_end_texture_draw_buffer(p);
        // Back at level 1: always handed on.
        EXPECT_EQ(lumo_current_level(p)->antialias_counter, 40u);
        EXPECT_EQ(lumo_current_level(p)->mask_to_clear, 0x80);
        lumo_end_texture_draw_buffer(p);
        EXPECT_EQ(p->draw.level_index, 0);
        // With the word at 0 the base keeps its own counter of 5 and has nothing to clear; with 1
        // it takes over the 40 and the bit 0x80 that travelled down through level 1.
        EXPECT_EQ(lumo_current_level(p)->antialias_counter, word4 ? 40u : 5u) << "word 4 = " << word4;
        EXPECT_EQ(lumo_current_level(p)->mask_to_clear, word4 ? 0x80 : 0) << "word 4 = " << word4;
    }
}

TEST_F(RenderState, ClipIsTheTileCutByActiveMaskBoxesAndTheLevelClip) {
    Lumo *p = tile_player(100, 100);
    RenderTargetLevel *level = lumo_current_level(p);
    const float box0[4] = {10, 5, 90, 95}, box3[4] = {0, 20, 70, 200};
    memcpy(p->draw.mask_box[0], box0, sizeof box0);
    memcpy(p->draw.mask_box[3], box3, sizeof box3);
    level->mask_active = 0x01;
    lumo_update_clip_rect(p);
    EXPECT_EQ(floats4(p->draw.clip_rect), (Floats{10, 5, 90, 95}));
    // Bits 1 and 8, which are slots 0 and 3. Left is the largest of 0, 10, 0 and -5, top the
    // largest of 0, 5, 20 and 0. Right is the smallest of 100, 90, 70 and 60, bottom the smallest
    // of 100, 95, 200 and 80, which gives 10, 20, 60, 80.
    level->mask_active = 0x09;
    level->has_clip = 1;
    const int32_t clip[4] = {-5, 0, 60, 80};
    memcpy(level->clip, clip, sizeof clip);
    lumo_update_clip_rect(p);
    EXPECT_EQ(floats4(p->draw.clip_rect), (Floats{10, 20, 60, 80}));
    // A box of a slot that is not active does not count.
    level->mask_active = 0;
    level->has_clip = 0;
    lumo_update_clip_rect(p);
    EXPECT_EQ(floats4(p->draw.clip_rect), (Floats{0, 0, 100, 100}));
}

TEST_F(RenderState, ClearingMaskBitsFreesTheReleasedSlots) {
    Lumo *p = tile_player();
    p->draw.mask_end[1] = LUMO_MASK_END_RELEASED;
    p->draw.mask_end[4] = LUMO_MASK_END_RELEASED;
    p->draw.mask_end[2] = 7;
    // 0x12 is bits 1 and 4, the two slots marked as released above. Slot 2 is still in use, with
    // an end value of 7, and has to keep it.
    lumo_current_level(p)->mask_to_clear = 0x12;
    lumo_clear_mask_bits(p);
    ASSERT_EQ(rec->count(PIXA_SLOT_CLEAR_MASK_BITS), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_CLEAR_MASK_BITS).i(0), 0x12);
    EXPECT_EQ(p->draw.mask_end[1], LUMO_MASK_END_FREE);
    EXPECT_EQ(p->draw.mask_end[4], LUMO_MASK_END_FREE);
    EXPECT_EQ(p->draw.mask_end[2], 7);
    // Emptied after the call, so the same bits are not cleared a second time.
    EXPECT_EQ(lumo_current_level(p)->mask_to_clear, 0);
}

// ---- the recording back end's copies ----

TEST(RecordingBackendStates, StatesArriveAsDeepCopiesAndFilterQuadWritesItsResult) {
    RecordingBackend rec;
    // The table is static and its functions take no recorder argument, so the calls below find the
    // recorder by themselves; rec has to be alive while they are made.
    const PixaFunctions *table = RecordingBackend::table();
    int16_t offsets[4] = {10, -20, 30, -40};
    float transform[4] = {2, 0, 0, 3};
    float world[6] = {1, 0, 0, 1, 5, 6};
    PixaRenderState state;
    memset(&state, 0, sizeof state);
    state.color_offsets = offsets;
    state.mesh_transform = transform;
    state.world_matrix = world;
    state.blend_code = 7;
    PixaTextureHandle result = (PixaTextureHandle)(uintptr_t)0x7770;
    // Queued results are what the next FilterQuad hands back, through the texture field of the
    // state it was given.
    rec.filter_quad_results.push_back(result);
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    table->FilterQuad(&state, 1, 2, 3, 4, &stats);
    // Changing the library's records afterwards does not change what was recorded.
    offsets[0] = 99;
    transform[0] = 99;
    world[4] = 99;
    RecordedCall call = rec.last(PIXA_SLOT_FILTER_QUAD);
    ASSERT_TRUE(call.has_state);
    EXPECT_EQ(call.state.color_offsets, (std::vector<int16_t>{10, -20, 30, -40}));
    EXPECT_EQ(call.state.mesh_transform, (Floats{2, 0, 0, 3}));
    EXPECT_EQ(call.state.world_matrix, (Floats{1, 0, 0, 1, 5, 6}));
    EXPECT_EQ(call.state.state.blend_code, 7);
    EXPECT_EQ(state.texture, result);

    PixaMeshData mesh;
    memset(&mesh, 0, sizeof mesh);
    // A null pointer is recorded as an empty vector, which tells it apart from four zeros.
    state.color_offsets = nullptr;
    table->DrawIndexedTriangles(&state, &mesh, nullptr, &stats);
    call = rec.last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_TRUE(call.has_state);
    EXPECT_TRUE(call.state.color_offsets.empty());
    // The second call copies the array as it is now, with the 99 written above, while the first
    // record kept its 5.
    EXPECT_EQ(call.state.world_matrix[4], 99.0f);
}

}  // namespace

namespace {

TEST(RecordingBackendStates, HostStatisticsCountBatchesBlitsAndTargetChanges) {
    RecordingBackend rec;
    // Asks the recorder to fill the statistics as a host would.
    rec.host_statistics = true;
    const PixaFunctions *table = RecordingBackend::table();
    PixaRenderState state;
    memset(&state, 0, sizeof state);
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    float quad[16] = {0};
    // Four vertices, no index data and two triangles: the host is expected to count 2 * 3 = 6
    // indices all the same.
    PixaMeshData mesh = {(uint64_t)(uintptr_t)quad, 0, 4, 0, 2};
    table->DrawIndexedTriangles(&state, &mesh, nullptr, &stats);
    EXPECT_EQ(stats.flags, 1);
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.vertices, 4u);
    EXPECT_EQ(stats.indices, 6u) << "a quad of four vertices is two triangles";
    // Cleared between calls, so each set of figures belongs to one call.
    memset(&stats, 0, sizeof stats);
    table->FilterQuad(&state, 2, 3, 12, 8, &stats);
    EXPECT_EQ(stats.flags, 2);
    // The corners are (2, 3) and (12, 8), so the area is 10 * 5 = 50 pixels.
    EXPECT_EQ(stats.blit_pixels, 50u);
    memset(&stats, 0, sizeof stats);
    const int32_t rect[4] = {0, 0, 4, 4};
    table->StartTextureDrawBuffer(rect, 0, 2, 0, &stats);
    // Each kind of call reports under a flag of its own: 1 for triangles, 2 for a blit and 32 for
    // a change of target.
    EXPECT_EQ(stats.flags, 32);
    EXPECT_EQ(stats.render_target_changes, 1);
}

}  // namespace
