// Fuzz harness of curve flattening, triangulation, fringes and the stroke builder. The input describes one
// outline: a header (fill-style count, line styles, modes, ratio, tolerance, scale) and then at most 128
// path vertices of 12 bytes each (type and flags, four i16 coordinates, fill styles and line style), some
// with coordinates that are not finite or huge. Every mesh index must name a vertex of its mesh, the scratch
// area must come back whole, and every block must be freed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lumo_player.h"
#include "report_capture.h"
#include "swf_mesh.h"

namespace {

// The condition runs exactly once in every build, unlike with assert, and the harness relies on
// that: the streamed stroke call at the end is made inside a check. The do-while form makes it one
// statement, so it can be the body of an unbraced for or if.
#define FUZZ_CHECK(condition)                                                                \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

// Reading past the end gives zeros instead of failing, so a header or vertex cut short is filled
// up with zero bytes. Only more() tells real data from that fill.
struct Reader {
    const uint8_t *data;
    size_t size, at;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return (uint16_t)(u8() | u8() << 8); }
    bool more() const { return at < size; }
};

// The caller passes the vertex's kind byte shifted right by 4, so bits 4 to 6 choose the case.
// Codes 6 and 7 give ordinary finite values in steps of 1/64.
float special(uint8_t code, int16_t value) {
    switch (code & 7) {
    case 0: return NAN;
    case 1: return INFINITY;
    case 2: return -INFINITY;
    case 3: return (float)value * 1e30f;
    case 4: return (float)value * 1e-30f;
    case 5: return (float)value * 65536.0f;
    default: return (float)value / 64.0f;
    }
}

// Takes over the list: every chunk is checked first, then the whole list is freed, so callers must
// not use it afterwards. The bound of 65536 vertices is the most that 16-bit indices can name.
void check_chunks(Lumo *player, MeshChunk *list) {
    for (MeshChunk *c = list; c != nullptr; c = c->next) {
        FUZZ_CHECK(c->index_count % 3 == 0 && c->index_count >= 3);
        FUZZ_CHECK(c->vertex_count >= 1 && c->vertex_count <= 65536);
        for (uint32_t i = 0; i < c->index_count; i++) FUZZ_CHECK(c->indices[i] < c->vertex_count);
    }
    lumo_free_mesh_chunks(player, list);
}

// Checks a chunk while the stroke builder is still running and does not free it.
int32_t check_streamed(MeshChunk *c, void *) {
    FUZZ_CHECK(c->index_count % 3 == 0 && c->index_count >= 3);
    for (uint32_t i = 0; i < c->index_count; i++) FUZZ_CHECK(c->indices[i] < c->vertex_count);
    return 1;
}

// One player serves all inputs, so anything an input left allocated would carry over to the next.
// The checks at the end of the entry point rely on this player starting each input with nothing
// outstanding.
Lumo *fuzz_player() {
    static Lumo *player = nullptr;
    if (player == nullptr) {
        LumoInit(nullptr);
        player = make_test_player();
        player->curve_tolerance = 0.25f;
    }
    return player;
}

}  // namespace

// Fields are taken from the input strictly in order, so adding, removing or moving a read changes
// what every later byte of a saved input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Lumo *player = fuzz_player();
    WarningLog log;  // warning 104 is expected
    // The ear tests' forms in turn: the portable one and, where built, SSE2.
    static const int32_t best_form = lumo_triangulate_simd;
    // The size picks the form, so an input always replays with the same one. With best_form 1,
    // sizes 4 to 7 give form 1 and sizes 8 to 11 give form 0. best_form is captured once, before
    // the first override, and put back at the end.
    lumo_triangulate_simd = (int32_t)((size / 4) % (size_t)(best_form + 1));
    // A tighter work bound for the clipper than the library's, as a host short of time would want: an
    // instrumented run of a polygon that reaches the bound stays within the harness's time limit, and the
    // bound's refusal is reached more often.
    lumo_triangulate_work_per_point = 256;
    Reader in = {data, size, 0};
    // The range 0 to 5009 reaches just past 4999, the last count that lumo_polygonalize is
    // expected to accept, so its refusal is exercised too.
    int32_t fill_count = in.u16() % 5010;
    int32_t line_count = in.u8() % 8;
    std::vector<uint8_t> line_block(sizeof(LineStyleArray) + (size_t)line_count * sizeof(LineStyle), 0);
    ((LineStyleArray *)line_block.data())->count = line_count;
    LineStyle *lines = lumo_line_styles((LineStyleArray *)line_block.data());
    for (int32_t i = 0; i < line_count; i++) {
        LineStyle *s = &lines[i];
        s->width = (float)in.u8() / 4.0f;
        s->end_width = (float)in.u8();
        // One byte holds four choices: 0x56 gives start cap 2, end cap 1, join 1 and a gradient
        // fill.
        uint8_t shape = in.u8();
        s->start_cap = shape & 3;
        s->end_cap = (shape >> 2) & 3;
        s->join = (shape >> 4) & 3;
        s->flags = in.u8() & 15;
        s->miter_limit = (float)in.u8() / 16.0f;
        s->fill.type = (shape & 0x40) ? LUMO_FILL_LINEAR_GRADIENT : LUMO_FILL_SOLID;
        s->fill.colors[0][3] = in.u8();
        s->fill.colors[1][3] = 255;
    }
    // Bits 0 and 1 are flags for the mesh builders, bit 2 adds end records and bit 3 shortens
    // them, bit 4 sets a matrix term to 0.5, bit 5 drops the matrix from the first stroke build,
    // and bit 7 mirrors.
    uint8_t modes = in.u8();
    // Runs from 0 to 2.55, so ratios above 1 are covered as well.
    float ratio = (float)in.u8() / 100.0f;
    float tolerance = std::ldexp(1.0f, (int)(in.u8() % 16) - 8);
    float scale = std::ldexp(1.0f, (int)(in.u8() % 15) - 8);
    if (modes & 0x80) scale = -scale;  // mirrored

    std::vector<PathVertex> path, end;
    std::vector<ShapeOutline> end_records;
    while (in.more() && path.size() < 128) {
        uint8_t kind = in.u8();
        int16_t v[4];
        for (int16_t &c : v) c = (int16_t)in.u16();
        PathVertex p;
        memset(&p, 0, sizeof p);
        p.type = (kind & 3) == 0 ? 7 : (kind & 3);
        float f[4];
        for (int k = 0; k < 4; k++) {
            // Bit 7 enables odd values, bit 2 applies them to the end point and bit 3 to the
            // control point. Kind 0x95 is type 1 with x and y both infinite and an ordinary
            // control point.
            bool odd = (kind & 0x80) && (kind & (k < 2 ? 4 : 8));  // end point or control point
            f[k] = odd ? special(kind >> 4, v[k]) : (float)v[k] / 4.0f;
        }
        p.x = f[0];
        p.y = f[1];
        p.cx = f[2];
        p.cy = f[3];
        p.fill0 = in.u8();
        p.fill1 = in.u8();
        // Values reach 8 while line_count is at most 7, so some vertices name a style beyond the
        // array.
        p.line = in.u8() % 9;
        path.push_back(p);
        // The end shape keeps the type and styles of each vertex and changes only coordinates, so
        // both shapes match vertex for vertex.
        PathVertex e = p;
        e.x = p.x * 1.5f + 7.0f;
        e.y = p.y - 3.0f;
        e.cx = p.cx * 1.5f + 7.0f;
        end.push_back(e);
    }
    ShapeOutline outline;
    memset(&outline, 0, sizeof outline);
    outline.vertices = path.empty() ? nullptr : path.data();
    outline.vertex_count = (int32_t)path.size();
    outline.line_styles = (LineStyleArray *)line_block.data();
    // End records split at every move, some of them short (the cursor must stop at the last record).
    const ShapeOutline *end_outlines = nullptr;
    int32_t end_count = 0;
    if ((modes & 4) && !end.empty()) {
        // For 10 vertices the short form keeps 6; for a single vertex it still keeps 1, so keep
        // never exceeds the size.
        size_t keep = (modes & 8) ? end.size() / 2 + 1 : end.size();
        size_t first = 0;
        for (size_t i = 1; i <= keep; i++) {
            // Testing i == keep first closes the last record and avoids reading end[keep], which
            // may lie past the vector. Starting at 1 means no record is empty.
            if (i == keep || end[i].type == LUMO_PATH_MOVE) {
                ShapeOutline r;
                memset(&r, 0, sizeof r);
                r.vertices = &end[first];
                r.vertex_count = (int32_t)(i - first);
                end_records.push_back(r);
                first = i;
            }
        }
        // Taken only after the loop, because push_back may move the records.
        end_outlines = end_records.data();
        end_count = (int32_t)end_records.size();
    }

    // Fills.
    std::vector<FillMesh> meshes((size_t)(fill_count > 0 ? fill_count : 1));
    memset(meshes.data(), 0, meshes.size() * sizeof(FillMesh));
    int32_t done = lumo_polygonalize(player, &outline, tolerance, meshes.data(), ratio, end_outlines, end_count,
                                     fill_count);
    FUZZ_CHECK(done == (fill_count < 5000));
    // Only the first term carries the sign of scale, so a negative scale mirrors one axis.
    const float matrix[4] = {scale, (modes & 0x10) ? 0.5f : 0.0f, 0.0f, std::fabs(scale)}, translation[2] = {1, 2};
    for (int32_t f = 0; done && f < fill_count; f++) {
        FillMesh *m = &meshes[(size_t)f];
        if (m->outline_count == 0) continue;
        for (int32_t k = 0; k < m->outline_count; k++) FUZZ_CHECK(m->outlines[k].count >= 1);
        int32_t orientation = lumo_outlines_orientation(m->outlines, m->outline_count);
        check_chunks(player, lumo_compute_aa_mesh(player, matrix, translation, std::fabs(scale), m->outlines,
                                                  m->outline_count, modes & 1, orientation < 0, nullptr));
        FillPoint *vertices = nullptr;
        uint16_t *indices = nullptr;
        uint32_t index_count = 0, vertex_count = 0, range_count = 0;
        FillBodyRange *ranges = nullptr;
        int32_t result = lumo_triangulate(player, m->outlines, m->outline_count, &vertices, &indices,
                                          &index_count, &vertex_count, tolerance, &ranges, &range_count);
        FUZZ_CHECK(result == 1 || result == -1 || result == 0);
        FUZZ_CHECK(index_count % 3 == 0);
        FUZZ_CHECK((index_count == 0) == (indices == nullptr));
        FUZZ_CHECK((ranges == nullptr) == (range_count == 0));
        // Carries just the counts and ranges that the range helpers are given below; everything
        // else stays zero.
        FillMesh body;
        memset(&body, 0, sizeof body);
        body.index_count = index_count;
        body.vertex_count = vertex_count;
        body.body_ranges = ranges;
        body.body_range_count = range_count;
        for (uint32_t r = 0; r < lumo_fill_body_parts(&body); r++) {
            FillBodyRange range = lumo_fill_body_range(&body, r);
            FUZZ_CHECK(range.first_vertex + range.vertex_count <= vertex_count);
            FUZZ_CHECK(range.first_index + range.index_count <= index_count);
            // Indices count from the range's own first vertex. In a range of 10000 vertices
            // starting at 60000, the largest valid index is 9999, naming vertex 69999, which a
            // 16-bit index could not name directly.
            for (uint32_t i = range.first_index; i < range.first_index + range.index_count; i++)
                FUZZ_CHECK(indices[i] < range.vertex_count);
        }
        lumo_transient_free(player, vertices);
        lumo_transient_free(player, indices);
        lumo_transient_free(player, ranges);
        // The outlines go last, since both the fringe and the triangulation read them.
        lumo_free_fill_outlines(player, m);
    }

    // Strokes, as a list and streamed.
    const float widths[4] = {std::fabs(scale), 1.0f, 2.0f, 1.0f};
    MeshChunk *list = lumo_compute_stroke_mesh(player, (modes & 0x20) ? nullptr : matrix, translation, widths,
                                               &outline, ratio, end_outlines, end_count, modes & 1, (modes >> 1) & 1,
                                               nullptr, nullptr);
    check_chunks(player, list);
    // Inverts the flag from bit 0, so each input covers both settings. Chunks go to the callback,
    // so no list may come back.
    FUZZ_CHECK(lumo_compute_stroke_mesh(player, matrix, translation, widths, &outline, ratio, end_outlines, end_count,
                                        !(modes & 1), modes & 2, check_streamed, nullptr) == nullptr);

    FUZZ_CHECK(player->scratch_top == player->scratch_size);
    for (uint32_t category : {LUMO_MEM_GR_MESH_STROKE, LUMO_MEM_GR_TRIANGULATE_OUTLINE, LUMO_MEM_GR_TRIANGULATE_POINTS,
                              LUMO_MEM_GR_TRIANGULATE_VERTS, LUMO_MEM_GR_TRIANGULATE_WINDING})
        FUZZ_CHECK(player->category_blocks[category] == 0);
    lumo_triangulate_simd = best_form;
    return 0;
}
