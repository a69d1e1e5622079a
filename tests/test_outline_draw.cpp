// Outline drawing through the recording back end: fills from temporary meshes and from buffered draw
// lists, anti-alias ids and their reset, the render target that composes several anti-aliased fills (its
// decision, flags, blends, the single FilterQuad, a refused target), the anti-aliasing levels, solid
// colours for glyphs, and strokes built on the fly.
#include <gtest/gtest.h>

#include <vector>

#include "draw_support.h"
#include "lumo_player.h"
#include "swf_mesh.h"
#include "swf_stream.h"

namespace {

// An outline of n solid fills with real meshes: each fill a triangle body and one fringe part.
struct OutlineFixture : DrawFixture {
    // Raw storage for a style array: the header comes first and its styles follow in the same
    // block. The outline keeps bare pointers into these blocks and into path, so they have to stay
    // unresized for as long as the outline is drawn.
    std::vector<uint8_t> fill_block, line_block;
    std::vector<PathVertex> path;
    ShapeOutline outline{};
    std::vector<FillMesh> meshes;
    // One triangle body and one fringe serve every mesh; make() points all n meshes at these same
    // arrays. The fills therefore differ only in their style colour, and a test tells them apart
    // by draw order or anti-alias id, not by geometry.
    std::vector<FillPoint> body = {{0, 0}, {10, 0}, {0, 10}};
    std::vector<uint16_t> body_indices = {0, 1, 2};
    std::vector<StrokeVertex> fringe = std::vector<StrokeVertex>(3);
    std::vector<uint16_t> fringe_indices = {0, 1, 2};
    FillAAPart aa_part{};
    // Two slots for each mesh, which info points into. Both are filled by buffered() and stay
    // valid until it is called again.
    std::vector<MeshPart> part_storage;
    std::vector<FillDrawInfo> info;
    ShapeInfo shape{};

    // Rebuilds the path, the styles and the meshes from nothing, so a test may call it again with
    // another count. A list from buffered() describes the meshes of the moment, so the order is
    // make(), then buffered() if wanted, then draw().
    void make(int n, bool with_line = false) {
        // The block is zeroed, so whatever is not set below stays 0 in each style. Assigning may
        // move the block, which is why the array pointer is taken again from data() afterwards.
        fill_block.assign(sizeof(FillStyleArray) + n * sizeof(FillStyle), 0);
        ((FillStyleArray *)fill_block.data())->count = n;
        FillStyle *fills = lumo_fill_styles((FillStyleArray *)fill_block.data());
        for (int i = 0; i < n; i++) {
            fills[i].type = LUMO_FILL_SOLID;
            // The red channel numbers the fills: 0, 10, 20 and so on. It is cut to a byte, so the
            // values stay distinct up to 26 fills.
            fills[i].colors[0][0] = (uint8_t)(10 * i);
            fills[i].colors[0][3] = 255;
        }
        PathVertex v;
        memset(&v, 0, sizeof v);
        v.type = LUMO_PATH_MOVE;
        // The opening move sits at (0, 0) with no fill and no line, because v is still zeroed
        // there. The three line vertices then close a triangle back to that point, four vertices
        // in all.
        path.assign(1, v);
        v.type = LUMO_PATH_LINE;
        // Style numbers in the path count from 1. Every edge names fill 1 whatever n is, so the
        // further fills exist only as styles and meshes; the path itself matters for the strokes.
        v.fill0 = 1;
        v.line = with_line ? 1 : 0;
        for (FillPoint p : {FillPoint{10, 0}, FillPoint{10, 10}, FillPoint{0, 0}}) {
            v.x = p.x;
            v.y = p.y;
            path.push_back(v);
        }
        memset(&outline, 0, sizeof outline);
        const float bounds[4] = {0, 0, 10, 10};
        memcpy(outline.bounds, bounds, sizeof bounds);
        // Taken only once the path is complete, since a further push_back could move its vertices
        // and leave this pointer stale.
        outline.vertices = path.data();
        outline.vertex_count = (int32_t)path.size();
        outline.fill_styles = (FillStyleArray *)fill_block.data();
        if (with_line) {
            line_block.assign(sizeof(LineStyleArray) + sizeof(LineStyle), 0);
            ((LineStyleArray *)line_block.data())->count = 1;
            LineStyle *line = lumo_line_styles((LineStyleArray *)line_block.data());
            line->fill.type = LUMO_FILL_SOLID;
            line->fill.colors[0][3] = 255;
            line->width = 2;
            outline.line_styles = (LineStyleArray *)line_block.data();
        } else {
            outline.no_line = 1;
        }
        aa_part = {fringe.data(), fringe_indices.data(), 3, 3};
        meshes.assign((size_t)n, FillMesh());
        for (FillMesh &m : meshes) {
            memset(&m, 0, sizeof m);
            m.vertices = body.data();
            m.indices = body_indices.data();
            m.index_count = 3;
            m.vertex_count = 3;
            m.aa_parts = &aa_part;
            m.aa_part_count = 1;
            // An identity matrix: ones on the diagonal, with the memset leaving the other terms 0.
            m.inverse[0] = m.inverse[3] = 1.0f;
        }
    }
    // A buffered draw list over the same parts: merged fills (or not).
    const FillDrawInfo *buffered(bool merged) {
        // Both arrays get their full size before any address is taken, because info[i].parts
        // points into part_storage and growing it later would break those pointers. Mesh i owns
        // slots 2i and 2i + 1, so mesh 1 has slots 2 and 3: one for its body and one for its
        // fringe.
        part_storage.assign(meshes.size() * 2, MeshPart());
        info.assign(meshes.size(), FillDrawInfo());
        for (size_t i = 0; i < meshes.size(); i++) {
            lumo_fill_mesh_parts(&part_storage[2 * i], &meshes[i]);
            info[i].parts = &part_storage[2 * i];
            info[i].part_count = 2;
            info[i].flags = merged ? LUMO_FILL_MERGED : 0;
            info[i].inverse[0] = info[i].inverse[3] = 1.0f;
        }
        return info.data();
    }
    // Draws the outline; the player is a tile player at the anti-alias level.
    void draw(Lumo *p, const OutlineDrawMeshes *m, const uint8_t *solid = nullptr, int32_t antialias_off = 0,
              int32_t no_render_target = 0) {
        // The pixel bounds are worked out by hand from this matrix and the outline's bounds: 0 to
        // 10 becomes 0 * 2 + 5 = 5 to 10 * 2 + 5 = 25 across, and 7 to 27 down. Change one and the
        // other must follow, as must the rectangles the render target test expects.
        const float world[6] = {2, 0, 0, 2, 5, 7};
        const float pixel_bounds[4] = {5, 7, 25, 27};
        lumo_AA_using_rendertarget(p, &shape, &outline, 0.0f, nullptr, 0, solid, 0, nullptr, pixel_bounds, world,
                                   no_render_target, m, antialias_off);
    }
    std::vector<RecordedCall> draws() const { return rec->calls_of(PIXA_SLOT_DRAW_INDEXED_TRIANGLES); }
};

TEST_F(OutlineFixture, FillPartsGetAntiAliasIdsAndFlags) {
    make(2);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    // The counter holds the last id given out, so the first fill takes 11 and the second 12. The
    // fringe and the body of one fill share its id.
    lumo_current_level(p)->antialias_counter = 10;
    OutlineDrawMeshes m = {meshes.data(), nullptr, nullptr};
    rec->clear();
    draw(p, &m);
    std::vector<RecordedCall> d = draws();
    ASSERT_EQ(d.size(), 4u) << "two fills, each its fringe then its body";
    const uint32_t ids[4] = {11, 11, 12, 12};
    const uint32_t formats[4] = {LUMO_VERTEX_STROKE, LUMO_VERTEX_XY, LUMO_VERTEX_STROKE, LUMO_VERTEX_XY};
    for (size_t i = 0; i < d.size(); i++) {
        const PixaRenderState &s = d[i].state.state;
        EXPECT_EQ(s.antialias_id, ids[i]);
        EXPECT_EQ(s.flags & PIXA_STATE_ANTIALIAS_ID, (uint32_t)PIXA_STATE_ANTIALIAS_ID);
        // Draws 0 and 2 are fringes and 1 and 3 are bodies, so the flag has to be off again when
        // the second fill begins.
        EXPECT_EQ((s.flags & PIXA_STATE_MORE_PARTS) != 0, i % 2 == 1) << "set after each part drawn";
        EXPECT_EQ(s.flags & PIXA_STATE_STROKE, 0u);
        EXPECT_EQ(s.blend_kind, PIXA_BLEND_ALPHA);
        EXPECT_EQ(d[i].mesh.vertex_format, formats[i]);
        EXPECT_EQ(d[i].p(2), nullptr) << "temporary meshes have no buffer";
        ASSERT_EQ(d[i].state.mesh_transform.size(), 4u);
    }
    EXPECT_EQ(rec->count(PIXA_SLOT_CLEAR_ANTIALIAS_IDS), 0u);
    EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 0u) << "temporary meshes are never merged";
    EXPECT_GE(rec->count(PIXA_SLOT_UNLOCK_HANDLES), 1u);
}

TEST_F(OutlineFixture, AnOutlineOfMoreFillsThanIdsClearsThemBeforeEveryFill) {
    make(5);
    Lumo *p = tile_player();
    // The last count equals the number of fills and still counts as too few; 0 stands for a host
    // with no ids at all, where the fills are drawn all the same.
    for (uint32_t count : {0u, 1u, 3u, 5u}) {
        SCOPED_TRACE(count);
        p->pixa_info.antialias_ids = count;
        lumo_current_level(p)->antialias_counter = 0;
        OutlineDrawMeshes m = {meshes.data(), nullptr, nullptr};
        rec->clear();
        draw(p, &m);
        // As many fills as ids or more: a clear before each, every fill drawn with id 2.
        EXPECT_EQ(rec->count(PIXA_SLOT_CLEAR_ANTIALIAS_IDS), 5u);
        for (const RecordedCall &c : draws()) EXPECT_EQ(c.state.state.antialias_id, 2u);
    }
}

TEST_F(OutlineFixture, IdsAreClearedOnceWhenTheOutlineWouldRunOut) {
    make(5);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    // 250 and five more fills reach 255, the host's count, so the ids cannot last for this
    // outline. The clear has to come before its first fill: in the middle, it would let later
    // fills reuse ids that earlier fills of the same outline had taken.
    lumo_current_level(p)->antialias_counter = 250;
    OutlineDrawMeshes m = {meshes.data(), nullptr, nullptr};
    rec->clear();
    draw(p, &m);
    EXPECT_EQ(rec->count(PIXA_SLOT_CLEAR_ANTIALIAS_IDS), 1u);
    std::vector<RecordedCall> calls = rec->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].slot, PIXA_SLOT_CLEAR_ANTIALIAS_IDS) << "before the first fill";
    std::vector<uint32_t> ids;
    for (const RecordedCall &c : draws())
        if (c.mesh.vertex_format == LUMO_VERTEX_XY) ids.push_back(c.state.state.antialias_id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 4, 5, 6}));
}

TEST_F(OutlineFixture, WithoutAntiAliasingOnlyThePlainPartsAreDrawn) {
    make(2);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    OutlineDrawMeshes m = {meshes.data(), nullptr, nullptr};
    rec->clear();
    draw(p, &m, nullptr, 1);
    std::vector<RecordedCall> d = draws();
    ASSERT_EQ(d.size(), 2u) << "no fringes";
    for (const RecordedCall &c : d) {
        EXPECT_EQ(c.mesh.vertex_format, (uint32_t)LUMO_VERTEX_XY);
        EXPECT_EQ(c.state.state.flags & PIXA_STATE_ANTIALIAS_ID, 0u);
    }
    // A level that writes mask bits gives no ids either.
    lumo_current_level(p)->mask_writing = 1;
    rec->clear();
    draw(p, &m);
    EXPECT_EQ(draws().size(), 2u);
}

TEST_F(OutlineFixture, SeveralMergedFillsAreComposedThroughOneRenderTarget) {
    make(3);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    const FillDrawInfo *list = buffered(true);
    // The buffer handle is an arbitrary number that is only compared, to show that the draws pass
    // on the outline's own buffer. The mesh pointer is null, so the parts can come only from the
    // buffered list.
    OutlineDrawMeshes m = {nullptr, (PixaVertexBufferHandle)0x1234, const_cast<FillDrawInfo *>(list)};
    rec->clear();
    draw(p, &m);
    ASSERT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 1u);
    RecordedCall start = rec->last(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER);
    // The outline's bounds (0, 0, 10, 10) through the world matrix (scale 2, shift 5, 7), flags 2 + A + C.
    EXPECT_EQ(std::vector<int64_t>(start.ints.begin(), start.ints.begin() + 4), (std::vector<int64_t>{5, 7, 25, 27}));
    EXPECT_EQ(start.i(5), 2 + 1 + 8);
    std::vector<RecordedCall> d = draws();
    ASSERT_EQ(d.size(), 6u);
    for (const RecordedCall &c : d) {
        EXPECT_EQ(c.state.state.blend_kind, PIXA_BLEND_ADD) << "fills add up inside the target";
        EXPECT_EQ(c.p(2), (const void *)0x1234) << "drawn from the outline's vertex buffer";
    }
    EXPECT_EQ(rec->count(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER), 1u);
    ASSERT_EQ(rec->count(PIXA_SLOT_FILTER_QUAD), 1u);
    RecordedCall quad = rec->last(PIXA_SLOT_FILTER_QUAD);
    EXPECT_EQ(quad.state.state.texture_kind, PIXA_TEXTURE_BITMAP);
    EXPECT_EQ(quad.state.state.blend_kind, PIXA_BLEND_ALPHA);
    // The handle that ending the target returned is the one the quad samples and, below, the one
    // freed, so the outline gives its texture back after composing. The quad covers the same pixel
    // rectangle as the target.
    EXPECT_EQ(quad.state.state.texture, (PixaTextureHandle)rec->last(PIXA_SLOT_END_TEXTURE_DRAW_BUFFER).result);
    EXPECT_EQ(std::vector<int64_t>(quad.ints.begin(), quad.ints.begin() + 4), (std::vector<int64_t>{5, 7, 25, 27}));
    ASSERT_EQ(rec->count(PIXA_SLOT_FREE_TEXTURE), 1u);
    EXPECT_EQ(rec->last(PIXA_SLOT_FREE_TEXTURE).p(0), quad.state.state.texture);
    EXPECT_EQ(p->draw.level_index, 0) << "the level is popped";
}

TEST_F(OutlineFixture, TheRenderTargetIsTakenOnlyWhenEverythingAllowsIt) {
    // The first row meets every condition. Each later row breaks one of them, so a failure names
    // the condition at fault; the single fill is also given level 12 to show that a higher level
    // does not make up for it. Level 10 is enough and 9 is not.
    struct Case {
        const char *what;
        int fills;
        bool merged;
        int32_t level;
        uint32_t offscreen;
        int32_t antialias_off, no_render_target;
        uint8_t in_3d;
        bool target;
    } cases[] = {
        {"allowed", 2, true, 10, 1, 0, 0, 0, true},
        {"one fill, whatever the level", 1, true, 12, 1, 0, 0, 0, false},
        {"not merged", 2, false, 10, 1, 0, 0, 0, false},
        {"level 9", 2, true, 9, 1, 0, 0, 0, false},
        {"host forbids off-screen", 2, true, 10, 0, 0, 0, 0, false},
        {"object anti-aliasing off", 2, true, 10, 1, 1, 0, 0, false},
        {"script graphics", 2, true, 10, 1, 0, 1, 0, false},
        {"in 3D", 2, true, 10, 1, 0, 0, 1, false},
    };
    for (const Case &c : cases) {
        make(c.fills);
        Lumo *p = tile_player();
        p->pixa_info.antialias_ids = 255;
        p->pixa_info.offscreen_allowed = c.offscreen;
        p->antialias_level = c.level;
        p->draw.in_3d = c.in_3d;
        const FillDrawInfo *list = buffered(c.merged);
        OutlineDrawMeshes m = {nullptr, (PixaVertexBufferHandle)0x99, const_cast<FillDrawInfo *>(list)};
        rec->clear();
        draw(p, &m, nullptr, c.antialias_off, c.no_render_target);
        EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), c.target ? 1u : 0u) << c.what;
        // Without a target the fills are still drawn, straight to the current level. Two fills
        // give four draws, a fringe and a body each, or two draws when the object's anti-aliasing
        // is off.
        EXPECT_EQ(draws().size(), (size_t)(c.antialias_off ? c.fills : 2 * c.fills)) << c.what;
        // Only the last row sets this, so the reset keeps the player from being left in 3D after
        // the loop.
        p->draw.in_3d = 0;
    }
}

TEST_F(OutlineFixture, ARefusedTargetDropsTheWholeOutline) {
    make(2, true);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    // Queued results answer the coming calls in place of the recorder's own, and 0 is a refusal.
    // It is queued before rec->clear(), so the test relies on clear() dropping the recorded calls
    // but not this queue.
    rec->start_texture_draw_buffer_results.push_back(0);
    const FillDrawInfo *list = buffered(true);
    OutlineDrawMeshes m = {nullptr, (PixaVertexBufferHandle)0x99, const_cast<FillDrawInfo *>(list)};
    rec->clear();
    draw(p, &m);
    // One request and no second try. The outline has a line style, so the absence of draws below
    // covers its stroke as well as its fills.
    EXPECT_EQ(rec->count(PIXA_SLOT_START_TEXTURE_DRAW_BUFFER), 1u);
    EXPECT_EQ(draws().size(), 0u) << "no fills and no strokes";
    EXPECT_EQ(p->draw.level_index, 0);
}

TEST_F(OutlineFixture, StrokesFollowTheFillsAndTheAntiAliasLevel) {
    make(1, true);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    for (int32_t level : {3, 4}) {
        p->antialias_level = level;
        OutlineDrawMeshes m = {meshes.data(), nullptr, nullptr};
        rec->clear();
        draw(p, &m);
        std::vector<RecordedCall> d = draws();
        ASSERT_EQ(d.size(), 3u) << level << ": fringe, body, one stroke batch";
        EXPECT_NE(d[2].state.state.flags & PIXA_STATE_STROKE, 0u);
        EXPECT_EQ(d[2].mesh.vertex_format, (uint32_t)LUMO_VERTEX_STROKE);
        // Anti-aliased edges from level 4: ramp coordinates below opaque at the edges.
        const StrokeVertex *v = (const StrokeVertex *)d[2].vertices.data();
        // At level 3 no vertex may lie below opaque; at level 4 at least one must. The vertices
        // can be read as StrokeVertex because the format was checked just above.
        bool soft = false;
        for (uint32_t i = 0; i < d[2].mesh.vertex_count; i++) soft |= v[i].aa < LUMO_AA_OPAQUE;
        EXPECT_EQ(soft, level >= 4) << level;
        EXPECT_EQ(d[0].state.state.flags & PIXA_STATE_ANTIALIAS_ID, (uint32_t)PIXA_STATE_ANTIALIAS_ID)
            << "fills keep their ids at any level";
    }
    // Without meshes the strokes are still drawn; without a path nothing is.
    rec->clear();
    draw(p, nullptr);
    EXPECT_EQ(draws().size(), 1u);
    // The vertex count stays at 4, so the null pointer alone has to stop the strokes.
    outline.vertices = nullptr;
    rec->clear();
    draw(p, nullptr);
    EXPECT_EQ(draws().size(), 0u);
}

TEST_F(OutlineFixture, ASolidColourDrawsOneFillAndNoStrokes) {
    make(3, true);
    Lumo *p = tile_player();
    p->pixa_info.antialias_ids = 255;
    OutlineDrawMeshes m = {meshes.data(), nullptr, nullptr};
    // 51 / 255 is 0.2 and 255 / 255 is 1. The first fill's own style has red 0, so a red of 1 can
    // only come from this colour.
    const uint8_t colour[4] = {255, 0, 51, 255};
    rec->clear();
    draw(p, &m, colour);
    std::vector<RecordedCall> d = draws();
    ASSERT_EQ(d.size(), 2u) << "fill 1 alone: fringe and body";
    for (const RecordedCall &c : d) {
        EXPECT_FLOAT_EQ(c.state.state.color[0], 1.0f);
        EXPECT_FLOAT_EQ(c.state.state.color[2], 0.2f);
        EXPECT_EQ(c.state.state.flags & PIXA_STATE_STROKE, 0u);
    }
}

}  // namespace
