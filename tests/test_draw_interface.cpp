// The layer between the renderer and the host's table: the wrappers (profiler zones and statistics only
// when the frame collects them), the statistics messages and frame sums, FilterQuad's rounded rectangle,
// quads, the rectangle batch and its splits, the caret and the text-field frame, stroke batches, and the
// masking wrappers without the host's optional slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_support.h"
#include "fake_profiler.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "swf_shape.h"
#include "swf_stream.h"

namespace {

using Floats = std::vector<float>;

struct Interface : DrawFixture {};

// The x, y of each vertex of a recorded format-2 or format-0 mesh.
Floats positions(const RecordedCall &call) {
    Floats out;
    // The stride counts floats, not bytes. LUMO_VERTEX_XY is taken as two floats a vertex and
    // every other format as four, with x and y in front, so only formats laid out that way give
    // meaningful positions here.
    size_t stride = call.mesh.vertex_format == LUMO_VERTEX_XY ? 2 : 4;
    const float *v = reinterpret_cast<const float *>(call.vertices.data());
    for (size_t i = 0; i < call.mesh.vertex_count; i++) {
        out.push_back(v[i * stride]);
        out.push_back(v[i * stride + 1]);
    }
    return out;
}

TEST_F(Interface, FilterQuadRoundsOutwardAndNamesItsZoneBySize) {
    Lumo *p = tile_player();
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 0);
    PixaRenderState state;
    lumo_renderstate_reset(p, &state);
    // The low edges round down and the high edges up, so no partly covered pixel is lost: 0.5
    // becomes 0, 10.2 becomes 11, and 20.0 is whole already and stays. The zone text gives the
    // size after rounding, 11 x 20.
    const float rect[4] = {0.5f, 0.5f, 10.2f, 20.0f};
    lumo_filter_quad(p, &state, rect);
    // The profiler is a local of this test, so its table is taken out of the library while the
    // object still lives; the calls it recorded stay in it for the checks below.
    LumoUseProflux(nullptr, 0);
    RecordedCall call = rec->last(PIXA_SLOT_FILTER_QUAD);
    EXPECT_EQ(call.ints, (std::vector<int64_t>{0, 0, 11, 20}));
    ASSERT_EQ(call.state.world_matrix.size(), 6u) << "the drawing matrix goes with the state";
    EXPECT_TRUE(call.has_stats);
    bool named = false;
    for (const FakeProfilerCall &zone : profiler.calls_of(20))
        named |= zone.formatted == "(lumo/pixa)pixa::FilterQuad (11 x 20)";
    EXPECT_TRUE(named);
}

TEST_F(Interface, WrappersEnterZonesAndReportOnlyWhenTheFrameCollectsStatistics) {
    Lumo *p = tile_player();
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 1);
    // Plays the host's part of filling in the statistics, with the same numbers for whatever slot
    // is called. Flag 1 marks the batch group as filled; the other groups stay unreported.
    rec->fill_stats = [](int, PixaStats *stats) {
        stats->flags = 1;
        stats->batches = 3;
        stats->indices = 300;
        stats->vertices = 200;
    };
    PixaRenderState state;
    lumo_renderstate_reset(p, &state);
    // A profiler is attached and the host would fill in statistics, so only this switch can keep
    // the two wrappers quiet. The calls are cleared next so that whatever attaching the profiler
    // recorded is not counted.
    p->draw.stats_on = 0;
    profiler.calls.clear();
    lumo_draw_rect(p, &state, 0, 0, 1, 1);
    lumo_unlock_handles(p);
    EXPECT_EQ(profiler.calls.size(), 0u);

    p->draw.stats_on = 1;
    lumo_draw_rect(p, &state, 0, 0, 1, 1);
    LumoUseProflux(nullptr, 0);
    std::vector<std::string> zones, messages;
    for (const FakeProfilerCall &call : profiler.calls) {
        if (call.slot == 20) zones.push_back(call.name);
        if (call.slot == 41) messages.push_back(call.name);
    }
    EXPECT_EQ(zones, (std::vector<std::string>{"(lumo/pixa)pixa::DrawIndexedTriangles"}));
    // The host counts indices and the message counts triangles, three indices each: 300 / 3 = 100.
    // Vertices pass through unchanged. The plural is a bare s added to the noun, and the text is
    // compared exactly.
    EXPECT_EQ(messages, (std::vector<std::string>{"(lumo/pixa) 3 batchs (100 tris, 200 verts)"}));
    std::vector<std::pair<std::string, double>> plots;
    for (const FakeProfilerCall &call : profiler.calls_of(34)) plots.emplace_back(call.name, call.value);
    // The same two figures also go out as plots, with the triangles already divided by three, in
    // this order.
    EXPECT_EQ(plots, (std::vector<std::pair<std::string, double>>{{"lumo/triangles", 100}, {"lumo/vertices", 200}}));
    EXPECT_EQ(profiler.calls_of(34)[0].words, (std::vector<int32_t>{3, 1}));
}

TEST_F(Interface, StatisticsMessagesAndFrameSumsFollowTheGroupFlags) {
    Lumo *p = tile_player();
    FakeProfiler profiler;
    LumoUseProflux(profiler.table(), 1);
    p->draw.stats_on = 1;
    // This field lets a report be added to the player's frame sums. The sums are zeroed next
    // because reports accumulate in them, and the checks below expect the figures of exactly one
    // report.
    p->draw.viewscope_frame = 1;
    memset(&p->draw.frame_stats, 0, sizeof p->draw.frame_stats);
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    // Seven flag bits, one for each of the seven messages expected below. The counts mix ones with
    // larger numbers so that both the singular and the plural wording are exercised.
    stats.flags = 1 | 2 | 4 | 8 | 16 | 32 | 64;
    stats.batches = 1;
    stats.blits = 2;
    stats.freed_objects = 1;
    stats.defragmented_objects = 4;
    stats.texture_allocations = 1;
    stats.render_target_changes = 2;
    stats.clears = 1;
    stats.indices = 6;
    stats.vertices = 4;
    stats.blit_pixels = 100;
    stats.texture_bytes = 4096;
    stats.freed_bytes = 64;
    stats.defragmented_bytes = 512;
    stats.clear_pixels = 9;
    profiler.calls.clear();
    lumo_report_draw_stats(p, &stats);
    LumoUseProflux(nullptr, 0);
    std::vector<std::string> messages;
    for (const FakeProfilerCall &call : profiler.calls_of(41)) messages.push_back(call.name);
    // The messages come in a fixed order of their own, which is not the order in which the fields
    // were set above. The second figure of each group is in brackets, and 6 indices read as 2
    // tris.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "(lumo/pixa) 1 batch (2 tris, 4 verts)", "(lumo/pixa) 2 rendertarget changes",
                            "(lumo/pixa) 2 blits (100 pixels)", "(lumo/pixa) 1 clear (9 pixels)",
                            "(lumo/pixa) 1 freed object (64 bytes)", "(lumo/pixa) 4 defragmented objects (512 bytes)",
                            "(lumo/pixa) 1 texture allocation (4096 bytes)"}));
    // The sums keep the raw counts: indices stay 6 here, although the message above turned them
    // into 2 triangles.
    const DrawFrameStats &sum = p->draw.frame_stats;
    EXPECT_EQ(sum.batches, 1);
    EXPECT_EQ(sum.indices, 6u);
    EXPECT_EQ(sum.vertices, 4u);
    EXPECT_EQ(sum.blits, 2);
    EXPECT_EQ(sum.blit_pixels, 100u);
    EXPECT_EQ(sum.render_target_changes, 2);
    EXPECT_EQ(sum.clears, 1);
    EXPECT_EQ(sum.clear_pixels, 9u);
    EXPECT_EQ(sum.freed_objects, 1);

    // Without a display dump out, nothing is summed; a global-heap marker or empty flags do nothing.
    p->draw.viewscope_frame = 0;
    lumo_report_draw_stats(p, &stats);
    // A second report that was summed would have made this 2.
    EXPECT_EQ(p->draw.frame_stats.batches, 1);
    lumo_report_draw_stats(LUMO_GLOBAL, &stats);
}

TEST_F(Interface, QuadsAndRectanglesAreFourVerticesInQuadOrder) {
    Lumo *p = tile_player();
    PixaRenderState state;
    lumo_renderstate_reset(p, &state);
    lumo_draw_quad(p, &state, 1, 2, 3, 4, 0.25f, 0.5f, 0.75f, 1.0f);
    RecordedCall quad = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    EXPECT_EQ(quad.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XYST);
    EXPECT_EQ(quad.mesh.vertex_count, 4u);
    // No index list goes with a quad. The host gets four vertices in quad order, so the corner
    // order checked below is what defines the shape.
    EXPECT_EQ(quad.mesh.index_count, 0u);
    EXPECT_EQ(quad.mesh.indices, 0u);
    const float *v = reinterpret_cast<const float *>(quad.vertices.data());
    // The corners run top left, top right, bottom right, bottom left, each as x, y, s, t. The
    // arguments are two opposite corners followed by their texture coordinates, so the second
    // vertex pairs x 3 with s 0.75 but keeps y 2 and t 0.5.
    EXPECT_EQ(Floats(v, v + 16), (Floats{1, 2, 0.25f, 0.5f, 3, 2, 0.75f, 0.5f, 3, 4, 0.75f, 1, 1, 4, 0.25f, 1}));
    lumo_draw_rect(p, &state, 5, 6, 7, 8);
    RecordedCall r = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    EXPECT_EQ(r.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XY);
    EXPECT_EQ(positions(r), (Floats{5, 6, 7, 6, 7, 8, 5, 8}));
}

TEST_F(Interface, DrawingMatrixScalesAreTheColumnLengths) {
    Lumo *p = tile_player();
    // Elements 0 and 2 form the first column and 1 and 3 the second: sqrt(3*3 + 4*4) = 5 and
    // sqrt(0*0 + 2*2) = 2. The translation in elements 4 and 5 takes no part.
    const float m[6] = {3, 0, 4, 2, 7, 8};
    lumo_set_draw_matrix(p, m);
    EXPECT_FLOAT_EQ(p->draw.scale_x, 5.0f);
    EXPECT_FLOAT_EQ(p->draw.scale_y, 2.0f);
    // The nines must be ignored: only the last two elements are taken over. The scales depend on
    // the first four alone, so they remain right without being worked out again.
    const float other[6] = {9, 9, 9, 9, 1, 2};
    lumo_set_draw_translation(p, other);
    EXPECT_EQ(Floats(p->draw.matrix, p->draw.matrix + 6), (Floats{3, 0, 4, 2, 1, 2}));
    EXPECT_FLOAT_EQ(p->draw.scale_x, 5.0f);
}

TEST_F(Interface, TheBatchHoldsOneHundredAndTwentyEightRectanglesAndSplitsOnKeys) {
    Lumo *p = tile_player();
    uint32_t scratch = p->scratch_top;
    PixaRenderState state;
    lumo_renderstate_reset(p, &state);
    lumo_begin_buffered_rects(p, &state);
    // One rectangle more than a batch holds. The first 128 go out by themselves as 128 * 4 = 512
    // vertices before any flush is asked for, and the last waits in the batch.
    for (int i = 0; i < 129; i++) lumo_add_buffered_rect(p, (float)i, 0, (float)i + 1, 1, 0, 0, 1, 1, 3);
    std::vector<RecordedCall> draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].mesh.vertex_count, 512u);
    EXPECT_EQ(draws[0].state.state.point_sampling, 3);
    lumo_flush_draw_state(p);
    draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].mesh.vertex_count, 4u);
    // The leftover rectangle is the one added with i = 128, so the split neither lost a rectangle
    // nor drew one twice.
    EXPECT_EQ(positions(draws[1])[0], 128.0f);
    EXPECT_EQ(rec->last(-1).slot, PIXA_SLOT_UNLOCK_HANDLES);
    EXPECT_EQ(p->scratch_top, scratch) << "the batch's scratch is given back";

    rec->clear();
    // The flush above closed the batch, so a new one has to be begun before adding. The last
    // argument of each rectangle is the sampling key: 0, 0, 1 gives one draw of two rectangles and
    // one of a single rectangle, each drawn with its own key in the state.
    lumo_begin_buffered_rects(p, &state);
    lumo_add_buffered_rect(p, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    lumo_add_buffered_rect(p, 1, 0, 2, 1, 0, 0, 1, 1, 0);
    lumo_add_buffered_rect(p, 2, 0, 3, 1, 0, 0, 1, 1, 1);
    lumo_flush_draw_state(p);
    draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].mesh.vertex_count, 8u);
    EXPECT_EQ(draws[0].state.state.point_sampling, 0);
    EXPECT_EQ(draws[1].mesh.vertex_count, 4u);
    EXPECT_EQ(draws[1].state.state.point_sampling, 1);

    // Without an open batch a rectangle is dropped.
    rec->clear();
    lumo_add_buffered_rect(p, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    lumo_flush_buffered_rects(p);
    EXPECT_EQ(rec->size(), 0u);
}

TEST_F(Interface, CaretKeepsItsPixelWidthUnderTheDrawingScale) {
    Lumo *p = tile_player();
    // The width is in screen pixels, so it is divided by the drawing scale: 3 / 2 = 1.5 units,
    // half of it on each side of x 10, giving 9.25 to 10.75. The height from 1 to 5 is left in
    // drawing units.
    LumoSetTextCursorPixelWidth(3);
    const float scale2[6] = {2, 0, 0, 2, 0, 0};
    lumo_set_draw_matrix(p, scale2);
    lumo_draw_text_cursor(p, 10, 1, 5, 0x336699);
    // The width is set through a call that takes no player, so it is changed back for the tests
    // that run after this one.
    LumoSetTextCursorPixelWidth(2);
    RecordedCall call = rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    EXPECT_EQ(positions(call), (Floats{9.25f, 1, 10.75f, 1, 10.75f, 5, 9.25f, 5}));
    const PixaRenderState &s = call.state.state;
    EXPECT_EQ(s.blend_kind, PIXA_BLEND_REPLACE);
    EXPECT_EQ(s.texture_kind, PIXA_TEXTURE_NONE);
    EXPECT_FLOAT_EQ(s.color[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(s.color[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(s.color[3], 1.0f);
}

TEST_F(Interface, TextFieldFrameDrawsWhatItsColoursAsk) {
    Lumo *p = tile_player();
    lumo_draw_text_border(p, 0, 0, 20, 10, 0, 0, nullptr);
    EXPECT_EQ(rec->size(), 0u) << "black on black draws nothing";

    // The first colour is the border's and the second the background's; -1 leaves that part out.
    // Black alone is therefore drawn, unlike the pair of zeros above. The background is inset by
    // one pixel on each side even when there is no border.
    lumo_draw_text_border(p, 0, 0, 20, 10, -1, 0x000000, nullptr);
    std::vector<RecordedCall> draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(positions(draws[0]), (Floats{1, 1, 19, 1, 19, 9, 1, 9}));
    EXPECT_EQ(Floats(draws[0].state.state.color, draws[0].state.state.color + 4), (Floats{0, 0, 0, 1}));

    rec->clear();
    Cxform cx;
    memset(&cx, 0, sizeof cx);
    cx.has_mult = 1;
    cx.has_add = 1;
    const float mult[4] = {1, 1, 1, 0.5f};
    memcpy(cx.mult, mult, sizeof mult);
    // The multiplier is folded into the state's colour, so alpha becomes 1 * 0.5 and the blend
    // turns to alpha. The added term is not folded in: it reaches the host separately as integer
    // offsets, 12 on green.
    cx.add[1] = 12;
    lumo_draw_text_border(p, 0, 0, 20, 10, 0xFF0000, -1, &cx);
    draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 1u) << "the four edges are one batch";
    EXPECT_EQ(draws[0].mesh.vertex_count, 16u);
    EXPECT_EQ(draws[0].state.state.blend_kind, PIXA_BLEND_ALPHA);
    EXPECT_EQ(draws[0].state.color_offsets, (std::vector<int16_t>{0, 12, 0, 0}));
    EXPECT_FLOAT_EQ(draws[0].state.state.color[3], 0.5f);
    // Top, left, bottom, right: one pixel wide inside the rectangle.
    Floats v = positions(draws[0]);
    EXPECT_EQ(Floats(v.begin(), v.begin() + 8), (Floats{0, 0, 20, 0, 20, 1, 0, 1}));
    // Each edge takes 4 vertices of 2 floats, so float 24 is where the fourth edge, the right one,
    // begins.
    EXPECT_EQ(Floats(v.begin() + 24, v.end()), (Floats{19, 0, 20, 0, 20, 10, 19, 10}));
}

TEST_F(Interface, StrokeBatchesDrawStrokeVerticesWithTheirLineColour) {
    Lumo *p = tile_player();
    LineStyle line;
    memset(&line, 0, sizeof line);
    line.fill.type = LUMO_FILL_SOLID;
    const uint8_t red[4] = {255, 0, 0, 128};
    memcpy(line.fill.colors[0], red, 4);
    uint8_t vertices[3 * 16] = {0};
    const uint16_t indices[3] = {0, 1, 2};
    lumo_draw_stroke_batch(p, &line, nullptr, vertices, 3, indices, 3);
    std::vector<int> slots = rec->slots();
    // The draw comes first and the handles are unlocked after it, with no other host call in
    // between.
    EXPECT_EQ(slots, (std::vector<int>{PIXA_SLOT_DRAW_INDEXED_TRIANGLES, PIXA_SLOT_UNLOCK_HANDLES}));
    RecordedCall call = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES)[0];
    EXPECT_EQ(call.mesh.vertex_format, (uint32_t)LUMO_VERTEX_STROKE);
    EXPECT_EQ(call.indices, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(call.state.state.flags & PIXA_STATE_STROKE, (uint32_t)PIXA_STATE_STROKE);
    EXPECT_EQ(call.state.state.blend_kind, PIXA_BLEND_ALPHA);
    EXPECT_FLOAT_EQ(call.state.state.color[0], 1.0f);
    EXPECT_NEAR(call.state.state.color[3], 128 / 255.0f, 1e-6);
    // A batch without indices draws nothing.
    rec->clear();
    // With an index count of 0 the function returns before both host calls, so not even the unlock
    // is recorded.
    lumo_draw_stroke_batch(p, &line, nullptr, vertices, 3, indices, 0);
    EXPECT_EQ(rec->size(), 0u);
}

TEST_F(Interface, WithoutTheOptionalMaskingSlotsNothingIsCalledOrRecorded) {
    Lumo *p = tile_player();
    LumoSetPixa(RecordingBackend::minimal_table());
    rec->clear();
    const float rect[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    // Zeroed first so that a rectangle stored by lumo_start_masking would show up in the check
    // below.
    memset(p->draw.mask_rect[2], 0, sizeof p->draw.mask_rect[2]);
    lumo_start_masking(p, rect, 2);
    lumo_end_masking(p, 2);
    EXPECT_EQ(rec->size(), 0u);
    EXPECT_EQ(floats4(p->draw.mask_rect[2]), (Floats{0, 0, 0, 0}));

    LumoSetPixa(RecordingBackend::table());
    rec->clear();
    lumo_start_masking(p, rect, 2);
    lumo_end_masking(p, 2);
    // The host gets the rectangle rounded outward, 1.5 and 2.5 down to 1 and 2, 3.5 and 4.5 up to
    // 4 and 5, followed by the index 2.
    EXPECT_EQ(rec->last(PIXA_SLOT_START_MASKING).ints, (std::vector<int64_t>{1, 2, 4, 5, 2}));
    // lumo_end_masking is given only the index, yet it sends the same rectangle: it relies on the
    // one that lumo_start_masking kept in mask_rect under that index, so the two calls must be
    // paired with the same number.
    EXPECT_EQ(rec->last(PIXA_SLOT_END_MASKING).ints, (std::vector<int64_t>{1, 2, 4, 5, 2}));
    // The kept copy is the rectangle as passed in; the rounding applies only to what goes to the
    // host.
    EXPECT_EQ(floats4(p->draw.mask_rect[2]), floats4(rect));
}

}  // namespace
