// Mesh and vertex-buffer caches and shape drawing: entries per scale class, the upload of an outline's
// fills into one buffer (layout, merged bodies and their 16-bit limit), uncached morphs, the host's
// refusals and odd handles, discarded buffers (queued and applied on the drawing thread), flushes, the
// handle map's growth and purge, and what record 136 reports of a shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "draw_support.h"
#include "lumo_config.h"
#include "lumo_player.h"
#include "swf_draw.h"
#include "swf_mesh.h"
#include "swf_shape.h"
#include "swf_writer.h"

namespace {

using swfw::Color;
using swfw::Fill;
using swfw::Rect;

swfw::Shape square_shape(bool curves, Color color = Color(200, 40, 40)) {
    swfw::Shape s;
    s.fills = {Fill::solid(color)};
    s.move_to(0, 0);
    s.change(swfw::StyleChange().set_fill1(1));
    if (curves) {
        s.curve(1000, -400, 1000, 400).line(0, 1000).line(-2000, 0).line(0, -2000 + 1000);
        s.line(0, -1000);
    } else {
        s.line(2000, 0).line(0, 2000).line(-2000, 0).line(0, -2000);
    }
    return s;
}

struct Meshes : DrawFixture {
    // A player of a movie with the shapes (ids from 1), its tile state set up as a tile leaves it.
    Lumo *movie_player(const std::vector<swfw::Shape> &shapes, int version = 3) {
        swfw::Movie movie;
        uint16_t id = 1;
        for (const swfw::Shape &s : shapes)
            movie.add(swfw::DefineShape(version, id++, Rect::twips(0, 0, 4000, 4000), s).tag());
        movie.add(swfw::show_frame());
        player_ = create(movie);
        EXPECT_NE(player_, nullptr);
        return tile_player(200, 200);
    }
    ShapeDef *shape(Lumo *p, uint16_t id) { return (ShapeDef *)lumo_dictionary_lookup(p, id, LUMO_KIND_SHAPE); }
    void draw_at(Lumo *p, ShapeDef *s, float scale, float ratio = -1.0f) {
        const float m[6] = {scale, 0, 0, scale, 10, 10};
        lumo_set_draw_matrix(p, m);
        float bounds[4];
        lumo_bbox_transform(bounds, s->bounds, m);
        EXPECT_EQ(lumo_draw_shape(p, &s->info, ratio, nullptr, 0, nullptr, bounds, m, 0, 0), 1);
    }
};

TEST_F(Meshes, ScaleClassesMakeEntriesOnlyWhenTheyMatter) {
    Lumo *p = movie_player({square_shape(false), square_shape(true)});
    ShapeDef *lines = shape(p, 1), *curves = shape(p, 2);
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(curves, nullptr);
    EXPECT_FALSE(lines->info.has_curves);
    EXPECT_TRUE(curves->info.has_curves);
    struct Case {
        int32_t antialias;
        ShapeDef *shape;
        float second;
        int32_t entries;
    } cases[] = {{4, lines, 10, 1}, {4, curves, 10, 2}, {4, curves, 1.7f, 1}, {10, lines, 10, 2}, {10, lines, 1.74f, 1}};
    for (const Case &c : cases) {
        p->antialias_level = c.antialias;
        lumo_vbuf_flush_all(p);
        draw_at(p, c.shape, 1);
        draw_at(p, c.shape, c.second);
        EXPECT_EQ(lumo_mesh_cache_entries(&c.shape->info), c.entries)
            << "level " << c.antialias << " curves " << (int)c.shape->info.has_curves << " scale " << c.second;
    }
    // Drawing again at a cached scale uploads nothing.
    rec->clear();
    draw_at(p, lines, 1);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 0u);
    EXPECT_EQ(rec->count(PIXA_SLOT_TRY_TO_LOCK_VERTEX_BUFFER), 1u);
    EXPECT_GE(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
}

TEST_F(Meshes, AnOutlinesFillsShareOneBufferOfTheAnnouncedSize) {
    swfw::Shape two;
    two.fills = {Fill::solid(Color(255, 0, 0)), Fill::solid(Color(0, 0, 255, 128))};
    two.rectangle(0, 0, 1000, 1000, 0, 1);
    two.rectangle(1000, 0, 2000, 1000, 0, 2);
    Lumo *p = movie_player({two});
    ShapeDef *s = shape(p, 1);
    p->antialias_level = 8;  // fringes, no render target
    p->pixa_info.antialias_ids = 255;
    draw_at(p, s, 1);
    ASSERT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 1u);
    RecordedCall begin = rec->last(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN);
    PixaVertexBufferHandle *slot = lumo_mesh_cache_slot(&s->info, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(begin.p(0), (const void *)slot);
    EXPECT_EQ(begin.i(0), 5);
    const RecordedVertexBuffer *vb = rec->vertex_buffer(*slot);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ((int64_t)vb->vertices.size(), begin.i(1));
    EXPECT_EQ((int64_t)vb->indices.size(), begin.i(2));
    // Each fill: its fringe, then the body merged into the fringe's range (drawn as one part with ids).
    std::vector<RecordedCall> draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 2u);
    for (const RecordedCall &d : draws) {
        EXPECT_TRUE(d.mesh_in_buffer);
        EXPECT_EQ(d.mesh.vertex_format, (uint32_t)LUMO_VERTEX_STROKE);
        EXPECT_NE(d.state.state.flags & PIXA_STATE_ANTIALIAS_ID, 0u);
        // The body's vertices at the end of the range are fully inside the ramp.
        uint16_t aa;
        memcpy(&aa, d.vertices.data() + (d.mesh.vertex_count - 1) * 16 + 8, 2);
        EXPECT_EQ(aa, 32);
    }
    EXPECT_NE(draws[0].state.state.antialias_id, draws[1].state.state.antialias_id);
    // The vertex and index words are byte offsets into the vertex area and the index area, each from its
    // own start: the second fill follows the first in both.
    EXPECT_EQ(draws[0].mesh.vertices, 0u);
    EXPECT_EQ(draws[0].mesh.indices, 0u);
    EXPECT_EQ(draws[1].mesh.vertices, (uint64_t)draws[0].mesh.vertex_count * 16);
    EXPECT_EQ(draws[1].mesh.indices, (uint64_t)draws[0].mesh.index_count * 2);
    EXPECT_EQ(draws[1].mesh.indices + draws[1].mesh.index_count * 2, vb->indices.size());
    // Below level 8 the bodies stand alone, two-float vertices.
    p->antialias_level = 4;
    lumo_vbuf_flush_all(p);
    rec->clear();
    draw_at(p, s, 1);
    draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
    ASSERT_EQ(draws.size(), 2u);
    for (const RecordedCall &d : draws) EXPECT_EQ(d.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XY);
    EXPECT_EQ(rec->last(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN).i(1), 2 * 4 * 8);  // two rectangles, no fringes
    EXPECT_EQ(rec->last(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN).i(2), 2 * 6 * 2);
}

TEST_F(Meshes, BodiesMergeWhileSixteenBitIndicesReachTheWholeRange) {
    EXPECT_EQ(lumo_fill_merges_body(1, 60000, 5535), 1);
    EXPECT_EQ(lumo_fill_merges_body(1, 60000, 5536), 0);
    EXPECT_EQ(lumo_fill_merges_body(0, 0, 10), 0);
    EXPECT_EQ(lumo_fill_merges_body(3, 10, 0), 0);
}

TEST_F(Meshes, MorphsAndZeroScalesAreBuiltForEachDrawAndFreed) {
    Lumo *p = movie_player({square_shape(true)});
    ShapeDef *s = shape(p, 1);
    uint32_t temp = p->category_blocks[LUMO_MEM_GR_MESH_CACHE_TEMP];
    uint32_t dyn = p->category_blocks[LUMO_MEM_GR_MESH_CACHE_DYN];
    for (float ratio : {0.0f, 0.5f}) {
        rec->clear();
        draw_at(p, s, 1, ratio);
        EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 0u) << ratio;
        EXPECT_GE(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
        EXPECT_FALSE(rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).mesh_in_buffer);
    }
    const float flat[6] = {0, 0, 0, 1, 0, 0};
    lumo_set_draw_matrix(p, flat);
    EXPECT_EQ(lumo_draw_shape(p, &s->info, -1.0f, nullptr, 0, nullptr, s->bounds, flat, 0, 0), 1);
    EXPECT_EQ(lumo_mesh_cache_entries(&s->info), 0);
    EXPECT_EQ(p->category_blocks[LUMO_MEM_GR_MESH_CACHE_TEMP], temp);
    EXPECT_EQ(p->category_blocks[LUMO_MEM_GR_MESH_CACHE_DYN], dyn);
    EXPECT_EQ(p->scratch_top, p->scratch_size);
}

TEST_F(Meshes, ShapesWithoutOutlinesAnswerOneWithoutACall) {
    Lumo *p = tile_player();
    ShapeInfo empty;
    memset(&empty, 0, sizeof empty);
    empty.owner = p;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    rec->clear();
    EXPECT_EQ(lumo_draw_shape(p, &empty, -1.0f, nullptr, 0, nullptr, nullptr, identity, 0, 0), 1);
    for (int slot : rec->slots()) EXPECT_EQ(slot, -1) << RecordingBackend::slot_name(slot);
    EXPECT_EQ(rec->size(), 0u);
}

TEST_F(Meshes, RefusedBuffersAreDrawnFromMemoryAndAskedForAgainAFewTimesAFrame) {
    Lumo *p = movie_player({square_shape(false)});
    ShapeDef *s = shape(p, 1);
    PixaVertexBufferHandle *slot = nullptr;
    auto drawn_from_memory = [&]() {
        std::vector<RecordedCall> draws = rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES);
        if (draws.empty()) return false;
        for (const RecordedCall &d : draws)
            if (d.p(2) != nullptr || d.mesh_in_buffer) return false;
        return true;
    };
    // Refused: this draw draws the square from the library's memory, and the slot stays empty.
    rec->make_vertex_buffer_begin_default = 0;
    draw_at(p, s, 1);
    slot = lumo_mesh_cache_slot(&s->info, 0);
    EXPECT_EQ(*slot, nullptr);
    EXPECT_TRUE(drawn_from_memory()) << rec->log();
    // Later draws of the frame ask again, up to the frame's retries; past them they draw from memory
    // without asking.
    int asked = 0;
    for (int i = 0; i < 40; i++) {
        rec->clear();
        draw_at(p, s, 1);
        asked += (int)rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN);
        EXPECT_TRUE(drawn_from_memory());
    }
    EXPECT_EQ(asked, 16);
    // The next frame asks again; accepted, the buffer is drawn from.
    rec->make_vertex_buffer_begin_default = 1;
    p->draw.buffer_retries = 0;
    rec->clear();
    draw_at(p, s, 1);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 1u);
    EXPECT_NE(*slot, nullptr);
    ASSERT_EQ(rec->count(PIXA_SLOT_DRAW_INDEXED_TRIANGLES), 1u);
    EXPECT_TRUE(rec->last(PIXA_SLOT_DRAW_INDEXED_TRIANGLES).mesh_in_buffer);
    // The host answers 1 or 3, which mean "nothing" and the slot marker here: a refusal, its buffer back.
    for (uintptr_t odd : {(uintptr_t)1, (uintptr_t)3}) {
        lumo_vbuf_flush_all(p);
        rec->clear();
        rec->vertex_buffer_handles.push_back((PixaVertexBufferHandle)odd);
        draw_at(p, s, 1);
        EXPECT_EQ(*lumo_mesh_cache_slot(&s->info, 0), nullptr);
        EXPECT_TRUE(drawn_from_memory());
        uint32_t capacity, live, deleted;
        lumo_vbuf_map_stats(&capacity, &live, &deleted);
        EXPECT_EQ(live, 0u);
        lumo_flush_deferred_frees();
        std::vector<const void *> freed;
        for (const RecordedCall &c : rec->calls_of(PIXA_SLOT_FREE_VERTEX_BUFFER)) freed.push_back(c.p(0));
        EXPECT_NE(std::find(freed.begin(), freed.end(), (const void *)odd), freed.end());
    }
}

TEST_F(Meshes, BuffersTheHostDroppedAreHandedBackAndMadeAgain) {
    Lumo *p = movie_player({square_shape(false)});
    ShapeDef *s = shape(p, 1);
    draw_at(p, s, 1);
    PixaVertexBufferHandle first = *lumo_mesh_cache_slot(&s->info, 0);
    rec->drop_vertex_buffer(first);
    rec->clear();
    draw_at(p, s, 1);
    PixaVertexBufferHandle second = *lumo_mesh_cache_slot(&s->info, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(rec->count(PIXA_SLOT_MAKE_VERTEX_BUFFER_BEGIN), 1u);
    uint32_t capacity, live, deleted;
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(live, 1u);
    // The handle whose lock the host refused goes back to it, as every handle the library was given does.
    EXPECT_EQ(rec->count(PIXA_SLOT_FREE_VERTEX_BUFFER), 0u);
    lumo_flush_deferred_frees();
    ASSERT_EQ(rec->count(PIXA_SLOT_FREE_VERTEX_BUFFER), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_VERTEX_BUFFER).p(0), first);
    // The anti-aliasing level flushes everything: the buffer goes to the deferred frees.
    LumoPlayerSetAntialiasing(p, 4);
    EXPECT_EQ(lumo_mesh_cache_entries(&s->info), 0);
    lumo_flush_deferred_frees();
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_VERTEX_BUFFER).p(0), second);
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(live, 0u);
}

TEST_F(Meshes, DiscardNoticesAreAppliedOnTheDrawingThread) {
    Lumo *p = movie_player({square_shape(false)});
    ShapeDef *s = shape(p, 1);
    draw_at(p, s, 1);
    PixaVertexBufferHandle *slot = lumo_mesh_cache_slot(&s->info, 0);
    PixaVertexBufferHandle handle = *slot;
    uint32_t id = rec->vertex_buffer(handle)->id;
    // From another thread: queued for the owner.
    std::thread host([&] { LumoDiscardVertexBufferCallback(slot, handle, id); });
    host.join();
    EXPECT_EQ(*slot, handle);
    EXPECT_NE(p->draw.discard_queue, nullptr);
    // Also while the owner is being drawn: its arrays are in use, nothing is freed at once.
    __atomic_store_n(&lumo_drawing_player, p, __ATOMIC_RELEASE);
    LumoDiscardVertexBufferCallback(slot, handle, id);
    __atomic_store_n(&lumo_drawing_player, (Lumo *)nullptr, __ATOMIC_RELEASE);
    EXPECT_EQ(*slot, handle);
    // The next tick applies them: the entry goes with its only buffer; the second notice finds nothing.
    lumo_vbuf_process_queue(p);
    EXPECT_EQ(p->draw.discard_queue, nullptr);
    EXPECT_EQ(lumo_mesh_cache_entries(&s->info), 0);
    uint32_t capacity, live, deleted;
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(live, 0u);
    // A notice for a buffer no longer in the map does nothing.
    draw_at(p, s, 1);
    slot = lumo_mesh_cache_slot(&s->info, 0);
    PixaVertexBufferHandle live_handle = *slot;
    LumoDiscardVertexBufferCallback(slot, handle, id);
    EXPECT_EQ(p->draw.discard_queue, nullptr);
    EXPECT_EQ(*slot, live_handle);
    // Frame starts apply a player's notices before it draws.
    LumoDiscardVertexBufferCallback(slot, live_handle, rec->vertex_buffer(live_handle)->id);
    LumoPlayerDraw(p);
    EXPECT_EQ(p->draw.discard_queue, nullptr);
}

TEST_F(Meshes, TheHandleMapGrowsKeepsAndPurges) {
    std::vector<PixaVertexBufferHandle> slots(2000);
    auto handle = [](uint32_t i) { return (PixaVertexBufferHandle)(uintptr_t)(0x1000 + 16 * i); };
    uint32_t capacity, live, deleted;
    lumo_vbuf_lock();
    for (uint32_t i = 0; i < 384; i++) ASSERT_TRUE(lumo_vbuf_map_insert(i * 7, &slots[i], handle(i)));
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(capacity, 512u);
    EXPECT_EQ(live, 384u);
    lumo_vbuf_map_insert(5000, &slots[1999], handle(1999));
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(capacity, 1024u);
    EXPECT_EQ(live, 385u);
    for (uint32_t i = 0; i < 384; i++) EXPECT_TRUE(lumo_vbuf_map_find(i * 7, &slots[i], handle(i))) << i;
    EXPECT_FALSE(lumo_vbuf_map_find(7, &slots[1], handle(2)));
    lumo_vbuf_unlock();
    lumo_vbuf_map_free();

    // 150 live and 234 deleted in 512: rebuilt at 512 without the deleted ones.
    lumo_vbuf_lock();
    for (uint32_t i = 0; i < 384; i++) lumo_vbuf_map_insert(i, &slots[i], handle(i));
    for (uint32_t i = 150; i < 384; i++) lumo_vbuf_map_delete(i, &slots[i], handle(i));
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    ASSERT_EQ(capacity, 512u);
    ASSERT_EQ(live, 150u);
    ASSERT_EQ(deleted, 234u);
    lumo_vbuf_map_insert(900, &slots[900], handle(900));
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(capacity, 512u);
    EXPECT_EQ(live, 151u);
    EXPECT_EQ(deleted, 0u);
    lumo_vbuf_unlock();
    lumo_vbuf_map_free();

    // The deletion that brings the deleted count to 257 rebuilds at once.
    lumo_vbuf_lock();
    for (uint32_t i = 0; i < 300; i++) lumo_vbuf_map_insert(i, &slots[i], handle(i));
    for (uint32_t i = 0; i < 256; i++) lumo_vbuf_map_delete(i, &slots[i], handle(i));
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(deleted, 256u);
    lumo_vbuf_map_delete(256, &slots[256], handle(256));
    lumo_vbuf_map_stats(&capacity, &live, &deleted);
    EXPECT_EQ(deleted, 0u);
    EXPECT_EQ(live, 43u);
    EXPECT_EQ(capacity, 512u);
    for (uint32_t i = 257; i < 300; i++) EXPECT_TRUE(lumo_vbuf_map_find(i, &slots[i], handle(i)));
    lumo_vbuf_unlock();
    lumo_vbuf_map_free();
}

// A debugging connection that keeps record 136.
struct Records {
    ViewscopeHooks hooks;
    std::vector<std::vector<uint8_t>> batches;
    static void send(Lumo *, ViewscopeHooks *h, uint8_t code, const void *data, uint32_t length) {
        Records *self = reinterpret_cast<Records *>(h);
        if (code == 136) self->batches.emplace_back((const uint8_t *)data, (const uint8_t *)data + length);
    }
    Records() {
        memset(&hooks, 0, sizeof hooks);
        hooks.send = send;
    }
    static uint32_t u32(const std::vector<uint8_t> &r, size_t at) {
        uint32_t v;
        memcpy(&v, r.data() + at, 4);
        return v;
    }
};

TEST_F(Meshes, RecordsOfAShapeTellItsMeshesAndTextures) {
    swfw::Shape s;
    swfw::Gradient g;
    g.stops = {{0, Color(0, 0, 0), 0, Color()}, {255, Color(255, 255, 255), 0, Color()}};
    for (int i = 0; i < 40; i++) s.fills.push_back(Fill::linear(swfw::Matrix(), g));
    for (int i = 0; i < 40; i++) s.rectangle(i * 100, 0, i * 100 + 100, 100, 0, (uint32_t)i + 1);
    Lumo *p = movie_player({s});
    ShapeDef *def = shape(p, 1);
    p->antialias_level = 4;
    draw_at(p, def, 1);
    Records records;
    p->viewscope = &records.hooks;
    const float m[6] = {1, 0, 0, 1, 10, 10};
    lumo_viewscope_send_shape(p, 77, &def->info, -1.0f, nullptr, m);
    p->viewscope = nullptr;
    // The mesh form, then 40 textures: 16 and 16 when the 33rd is added, then 8.
    ASSERT_EQ(records.batches.size(), 4u);
    const std::vector<uint8_t> &mesh = records.batches[0];
    ASSERT_EQ(mesh.size(), 816u);
    EXPECT_EQ(Records::u32(mesh, 16), 1u);   // one outline with meshes
    EXPECT_EQ(Records::u32(mesh, 20), 40u);  // one body part per fill
    EXPECT_EQ(Records::u32(mesh, 24), 40u * 4);
    EXPECT_EQ(Records::u32(mesh, 28), 40u * 6);
    EXPECT_EQ(Records::u32(mesh, 808), 0u);
    EXPECT_EQ(Records::u32(records.batches[1], 808), 16u);
    EXPECT_EQ(Records::u32(records.batches[2], 808), 16u);
    EXPECT_EQ(Records::u32(records.batches[3], 808), 8u);
    uint64_t id;
    memcpy(&id, records.batches[3].data(), 8);
    EXPECT_EQ(id, 77u);
}

}  // namespace
