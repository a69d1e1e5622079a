// Runs every shape, morph shape and glyph outline of a player's dictionary through flattening,
// triangulation, fringes and the stroke builder, checking that every index names a vertex of its mesh.
// Shared by the corpus sweep test and the tessellation benchmark (header only, over the library's own
// functions).
#ifndef LUMO_TEST_SHAPE_SWEEP_H
#define LUMO_TEST_SHAPE_SWEEP_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumo_player.h"
#include "swf_defs.h"
#include "swf_font.h"
#include "swf_mesh.h"
#include "swf_shape.h"

// The sweeps only add to these counters, so one object can total several players.
struct ShapeSweepStats {
    size_t shapes = 0;
    size_t outlines = 0;
    size_t segments = 0;     // path vertices walked by the stroke builder
    size_t fills = 0;
    size_t triangles = 0;    // fill bodies
    size_t fringe_chunks = 0;
    size_t stroke_chunks = 0;
    size_t stroke_triangles = 0;
    size_t bad_indices = 0;  // indices past their mesh's vertices
    size_t refused = 0;      // flattening refused (5000 fill styles or more)
};

// Takes over the list: counts its chunks and triangles, checks its indices, then frees it, so the
// caller must not use it afterwards.
inline void sweep_chunks(Lumo *player, MeshChunk *list, ShapeSweepStats *s, size_t *chunks, size_t *triangles) {
    for (MeshChunk *c = list; c != nullptr; c = c->next) {
        (*chunks)++;
        *triangles += c->index_count / 3;
        // The comparison adds 0 or 1. An index equal to vertex_count is already bad, as vertices
        // count from 0.
        for (uint32_t i = 0; i < c->index_count; i++) s->bad_indices += c->indices[i] >= c->vertex_count;
    }
    lumo_free_mesh_chunks(player, list);
}

// One outline: each fill flattened, triangulated and fringed, then the strokes (with and without
// anti-aliasing). The matrix maps the outline's units to pixels.
inline void sweep_outline(Lumo *player, const ShapeOutline *outline, int32_t fill_count, float scale, float ratio,
                          const ShapeOutline *end, int32_t end_count, ShapeSweepStats *s, bool strokes = true) {
    s->outlines++;
    const float matrix[4] = {scale, 0.0f, 0.0f, scale}, translation[2] = {3.0f, 5.0f};
    const float widths[4] = {scale, scale, scale, 1.0f};
    // At least one mesh is made, so that data() points at a real element when the outline has no
    // fills.
    std::vector<FillMesh> meshes((size_t)(fill_count > 0 ? fill_count : 1));
    memset(meshes.data(), 0, meshes.size() * sizeof(FillMesh));
    // 0.25f / scale is a quarter pixel in the outline's units: 0.25 at scale 1, about 0.0039 at
    // the glyphs' scale of 64. A refusal is only counted, and the strokes below still run.
    if (!lumo_polygonalize(player, outline, 0.25f / scale, meshes.data(), ratio, end, end_count, fill_count)) {
        s->refused++;
    } else {
        for (int32_t f = 0; f < fill_count; f++) {
            FillMesh *m = &meshes[(size_t)f];
            // A fill that got no outlines is passed over before anything is built for it.
            if (m->outline_count == 0) continue;
            s->fills++;
            int32_t orientation = lumo_outlines_orientation(m->outlines, m->outline_count);
            // The fringe is built from the outlines, so it must come before they are freed below.
            // Its triangles go into the same total as those of the body.
            sweep_chunks(player,
                         lumo_compute_aa_mesh(player, matrix, translation, 1.0f, m->outlines, m->outline_count, 1,
                                              orientation < 0, nullptr),
                         s, &s->fringe_chunks, &s->triangles);
            uint32_t index_count = 0, vertex_count = 0;
            lumo_triangulate(player, m->outlines, m->outline_count, &m->vertices, &m->indices, &index_count,
                             &vertex_count, 1.0f / scale, &m->body_ranges, &m->body_range_count);
            m->index_count = index_count;
            m->vertex_count = vertex_count;
            s->triangles += index_count / 3;
            // A body may be split into ranges over one index array. The indices are checked
            // against the vertex count of their own range, not that of the whole mesh.
            for (uint32_t r = 0; r < lumo_fill_body_parts(m); r++) {
                FillBodyRange range = lumo_fill_body_range(m, r);
                for (uint32_t i = range.first_index; i < range.first_index + range.index_count; i++)
                    s->bad_indices += m->indices[i] >= range.vertex_count;
            }
            // The three arrays filled by the triangulation are freed one by one, after the range
            // loop has read them. The outlines have their own release call.
            lumo_transient_free(player, m->vertices);
            lumo_transient_free(player, m->indices);
            lumo_transient_free(player, m->body_ranges);
            lumo_free_fill_outlines(player, m);
        }
    }
    if (!strokes || outline->line_styles == nullptr) return;
    // Counted once per outline, although the loop below builds the strokes twice.
    s->segments += (size_t)outline->vertex_count;
    for (int32_t aa = 0; aa < 2; aa++)
        sweep_chunks(player,
                     lumo_compute_stroke_mesh(player, matrix, translation, widths, outline, ratio, end, end_count, aa,
                                              0, nullptr, nullptr),
                     s, &s->stroke_chunks, &s->stroke_triangles);
}

// Every shape (morph shapes at ratios 0, 0.5 and 1) and glyph of the dictionary.
inline void sweep_player(Lumo *player, ShapeSweepStats *s, bool glyphs = true) {
    for (uint32_t id = 0; id < player->dictionary_size; id++) {
        CharacterDef *def = player->dictionary[id];
        // Ids without a definition leave null entries.
        if (def == nullptr) continue;
        if (def->kind == LUMO_KIND_SHAPE || def->kind == LUMO_KIND_MORPH_SHAPE) {
            const ShapeDef *shape = (const ShapeDef *)def;
            s->shapes++;
            for (int32_t i = 0; i < shape->info.outline_count; i++) {
                const ShapeOutline *o = &shape->info.outlines[i];
                int32_t fills = lumo_fill_style_count(o->fill_styles);
                if (def->kind == LUMO_KIND_SHAPE) {
                    sweep_outline(player, o, fills, 1.0f, 0.0f, nullptr, 0, s);
                    continue;
                }
                // End outlines pair with start outlines by index, and the count passed is what
                // remains from i on. With 3 end outlines, i = 1 passes 2; with i = 3 nothing
                // remains and the end becomes null with count 0.
                int32_t end_count = shape->end_outline_count - i;
                const ShapeOutline *end = end_count > 0 ? &shape->end_outlines[i] : nullptr;
                for (float ratio : {0.0f, 0.5f, 1.0f})
                    sweep_outline(player, o, fills, 1.0f, ratio, end, end != nullptr ? end_count : 0, s);
            }
        } else if (def->kind == LUMO_KIND_FONT && glyphs) {
            const FontDef *font = (const FontDef *)def;
            for (uint32_t g = 0; font->glyphs != nullptr && g < font->glyph_count; g++) {
                const ShapeInfo *info = &font->glyphs[g];
                // Glyphs run as a single fill at scale 64, without strokes.
                for (int32_t i = 0; i < info->outline_count; i++)
                    sweep_outline(player, &info->outlines[i], 1, 64.0f, 0.0f, nullptr, 0, s, false);
            }
        }
    }
}

#endif
