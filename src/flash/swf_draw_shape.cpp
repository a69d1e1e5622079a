// Shape and bitmap drawing and glyph drawing: the road from a shape's outlines, a bitmap or a glyph to the
// host's draw calls. Until the mesh caches and the outline drawing land, shapes draw nothing (their bounds
// still count), and every resolvable glyph of the frame is noted for the glyph cache.
#include <math.h>

#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "lumo_report.h"
#include "swf_display.h"
#include "swf_font.h"
#include "swf_as3_bitmap_data.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_mesh.h"
#include "swf_shape.h"

// ---- shapes ----

static void free_draw_meshes(Lumo *player, ShapeInfo *shape, OutlineDrawMeshes *meshes, int32_t single_fill) {
    if (meshes == nullptr) return;
    for (int32_t i = 0; i < shape->outline_count; i++) {
        if (meshes[i].buffer != nullptr || meshes[i].temporary == nullptr) continue;
        lumo_free_fill_meshes(player, &shape->outlines[i], meshes[i].temporary, single_fill);
        lumo_transient_free(player, meshes[i].temporary);
    }
    lumo_transient_free(player, meshes);
}

int32_t lumo_draw_shape(Lumo *player, ShapeInfo *shape, float ratio, const ShapeOutline *end_outlines,
                        int32_t end_count, const Cxform *cxform, const float *pixel_bounds, const float *matrix,
                        uint32_t no_render_target, uint32_t antialias_off) {
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_shape");
    LumoDrawState *draw = &player->draw;
    if (draw->scale9) lumo_scale9_begin(player, matrix);
    OutlineDrawMeshes *meshes = nullptr;
    int32_t failed = 0;
    int32_t made = lumo_make_shape_vertex_buffers(player, shape, shape->outlines, draw->matrix, 1.0f, draw->scale_x,
                                                  draw->scale_y, ratio, end_outlines, end_count, 0, &failed, &meshes);
    if (failed) {
        LUMO_ZONE_END();
        return 0;
    }
    float drawn_ratio = ratio > 0.0f ? ratio : 0.0f;
    for (int32_t i = 0; made && i < shape->outline_count; i++)
        lumo_AA_using_rendertarget(player, shape, &shape->outlines[i], drawn_ratio, end_outlines, end_count, nullptr, 0,
                                   cxform, pixel_bounds, matrix, (int32_t)no_render_target, &meshes[i],
                                   (int32_t)antialias_off);
    free_draw_meshes(player, shape, meshes, 0);
    LUMO_ZONE_END();
    return 1;
}

// ---- bitmaps ----

int32_t lumo_draw_bitmap(Lumo *player, DisplayNode *node, const Cxform *cxform) {
    // Smoothing is exclusive-ored with the drawing behaviour of the content's version: by default a
    // bitmap without smoothing is point-sampled.
    uint32_t smoothing = (node->flags_e & LUMO_NODE_E_SMOOTHING) != 0;
    uint32_t point = smoothing ^ (lumo_behavior_draw != 0);
    PixaRenderState state;
    float width, height;
    if (node->texture_substitution != nullptr) {
        TextureSubstitutionRecord *record = node->texture_substitution;
        if (!lumo_setup_substituted_fill(player, &state, record, cxform, 1, (int32_t)point)) return 1;
        width = (float)record->width;
        height = (float)record->height;
    } else {
        // A bitmap of the movie, else the movie bitmap behind the node's BitmapData (a script bitmap's own
        // pixels are never drawn).
        CharacterDef *definition = node->definition;
        BitmapDef *bitmap = nullptr;
        if (definition != nullptr && definition->kind == LUMO_KIND_BITMAP && definition->id != 0) {
            bitmap = (BitmapDef *)definition;
        } else if (As3BitmapData *data = lumo_node_bitmap_data(player->vm, node)) {
            bitmap = data->definition;
        }
        if (bitmap == nullptr) return 1;
        // A bitmap without a texture draws as reset: white.
        lumo_setup_bitmap_fill(player, &state, bitmap, cxform, 1, (int32_t)point);
        width = (float)bitmap->width;
        height = (float)bitmap->height;
    }
    state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
    lumo_draw_rect(player, &state, 0.0f, 0.0f, width, height);
    lumo_unlock_handles(player);
    return 1;
}

void lumo_draw_textured_rect(Lumo *player, BitmapDef *bitmap, const Cxform *cxform, float x, float y, float width,
                             float height, uint32_t point_sampling) {
    PixaRenderState state;
    lumo_setup_bitmap_fill(player, &state, bitmap, cxform, 1, (int32_t)point_sampling);
    state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
    state.texgen = 0;
    lumo_draw_quad(player, &state, x, y, x + width, y + height, 0.0f, 0.0f, 1.0f, 1.0f);
    lumo_unlock_handles(player);
}

// ---- glyphs ----

// A movie font's definition. A library font's instance is a copy of the record: its provider user is
// the definition it serves.
static FontDef *movie_font(FontRecord *font) {
    return font->kind == LUMO_FONT_KIND_MOVIE ? (FontDef *)font->provider_user : nullptr;
}

// The font and glyph that draw a glyph index: the player's instance of the font (its glyph-cache heads are
// the player's), and for indices past the font's own the player's instance of the fallback font; 0 when
// nothing is to be drawn (no font, no fallback, an empty glyph).
static int32_t resolve_glyph(Lumo *player, FontRecord **font, int32_t *glyph) {
    if (*font == nullptr || *glyph < 0) return 0;
    FontRecord *f = lumo_font_instance_for_player(player, *font);
    if (*glyph >= f->glyph_count) {
        *glyph -= f->glyph_count;
        f = lumo_fallback_font_instance(player);
        if (f == nullptr || *glyph >= f->glyph_count) return 0;
    }
    *font = f;
    return !lumo_font_glyph_is_empty(f, *glyph);
}

// Sizes that draw nothing: zero, negative or not a number.
static inline int32_t drawable_size(float size) { return size > 0.0f && isfinite(size); }

int32_t lumo_glyph_cacheable(Lumo *player, FontRecord *font, int32_t glyph, float size, float scale_x, float scale_y) {
    const FontProviderCallbacks *p = &font->provider;
    if (p->get_glyph_bitmap != nullptr) {
        if (p->has_glyph_bitmap == nullptr || p->has_glyph_bitmap(font->bitmap_user, glyph, size * scale_y)) return 1;
        if (p->get_glyph_shape == nullptr) return 0;
    }
    if (lumo_font_glyph_is_empty(font, glyph)) return 1;
    LumoGlyphMetrics box;
    lumo_font_glyph_metrics(font, glyph, &box);
    float height_limit = player->glyph_cache_sizes[0], width_limit = player->glyph_cache_sizes[1];
    if ((box.right - box.left) * size * scale_x >= width_limit) return 0;
    if ((box.bottom - box.top) * size * scale_y >= height_limit) return 0;
    return 1;
}

GlyphCacheEntry *lumo_fontcache_find_entry(Lumo *player, FontRecord *font, int32_t glyph, float width, float height) {
    return lumo_fontcache_match(player, font, glyph, width, height);
}

void lumo_set_text_render_state(Lumo *player, PixaRenderState *state, const uint8_t *color, const Cxform *cxform) {
    lumo_renderstate_reset(player, state);
    state->flags &= ~(uint32_t)PIXA_STATE_STROKE;
    state->blend_kind = PIXA_BLEND_ALPHA;
    lumo_renderstate_set_color_cxform(state, color[0], color[1], color[2], color[3], cxform);
    if (cxform != nullptr && cxform->has_add) state->color_offsets = cxform->add;
    PixaTextureHandle *slot = lumo_fontcache_texture_slot(player);
    state->texture = slot != nullptr ? *slot : nullptr;
    state->texture_kind = player->draw.mask_drawing ? PIXA_TEXTURE_GLYPHS_MASK : PIXA_TEXTURE_GLYPHS;
}

// The box of a path over its end points and curve control points.
static void path_bounds(const PathVertex *v, int32_t count, float *box) {
    box[0] = box[1] = 1e30f;
    box[2] = box[3] = -1e30f;
    for (int32_t i = 0; i < count; i++) {
        const float xs[2] = {v[i].x, v[i].cx}, ys[2] = {v[i].y, v[i].cy};
        for (int32_t k = 0; k < (v[i].type == 3 ? 2 : 1); k++) {
            box[0] = fminf(box[0], xs[k]);
            box[1] = fminf(box[1], ys[k]);
            box[2] = fmaxf(box[2], xs[k]);
            box[3] = fmaxf(box[3], ys[k]);
        }
    }
}

// Draws one outline of meshes under the glyph's matrix (size, 0, 0, size, x, y) in a solid colour.
static void draw_glyph_meshes(Lumo *player, ShapeInfo *shape, const ShapeOutline *outline, float size, float x,
                              float y, const uint8_t *color, const Cxform *cxform, const OutlineDrawMeshes *meshes) {
    LumoDrawState *draw = &player->draw;
    float saved[6], placed[6];
    memcpy(saved, draw->matrix, sizeof saved);
    const float glyph_matrix[6] = {size, 0.0f, 0.0f, size, x, y};
    lumo_matrix_concat(placed, saved, glyph_matrix);
    lumo_set_draw_matrix(player, placed);
    lumo_AA_using_rendertarget(player, shape, outline, 0.0f, nullptr, 0, color, 1, cxform, nullptr, placed, 0, meshes, 0);
    lumo_set_draw_matrix(player, saved);
}

// Frees the meshes of one glyph outline built for a draw.
static void free_glyph_meshes(Lumo *player, const ShapeOutline *outline, FillMesh *meshes) {
    if (meshes == nullptr) return;
    lumo_free_fill_meshes(player, outline, meshes, 1);
    lumo_transient_free(player, meshes);
}

// A glyph of an installed font: its shape record in the font's mesh cache, which every player shares and
// reads only under the map lock (the cached buffer is drawn before the lock is given back); a missing mesh
// is built from the provider's outline, held in a one-outline record whose strokes are off, without the
// lock (building can raise), then offered to the cache.
static int32_t draw_installed_char(Lumo *player, FontRecord *font, int32_t glyph, float size, float x, float y,
                                   const uint8_t *color, const Cxform *cxform) {
    LumoDrawState *draw = &player->draw;
    ShapeOutline outline;
    memset(&outline, 0, sizeof outline);
    outline.no_line = 1;
    OutlineDrawMeshes meshes;
    lumo_vbuf_lock();
    ShapeInfo *shape = lumo_font_glyph_shape_info(font, glyph);
    int32_t cached = shape != nullptr &&
                     lumo_find_cached_mesh(player, shape, draw->matrix, size, draw->scale_x, draw->scale_y, 1, &meshes);
    if (cached) draw_glyph_meshes(player, shape, &outline, size, x, y, color, cxform, &meshes);
    lumo_vbuf_unlock();
    if (shape == nullptr) return 0;
    if (cached) return 1;

    LumoGlyphShape path;
    lumo_font_get_glyph_shape(font, glyph, &path);
    if (path.vertex_count <= 0) {
        lumo_font_free_glyph_shape(font, glyph, &path);
        return 0;
    }
    outline.vertices = (PathVertex *)(void *)path.vertices;
    outline.vertex_count = path.vertex_count;
    path_bounds(outline.vertices, outline.vertex_count, outline.bounds);
    player->draw_label = "substituted font";
    player->draw_id = glyph;
    OutlineDrawMeshes built;
    int32_t made = lumo_build_outline_meshes(player, nullptr, &outline, draw->matrix, size, draw->scale_x, draw->scale_y,
                                             -1.0f, nullptr, 0, 1, &built);
    player->draw_label = "";
    player->draw_id = 0;
    lumo_font_free_glyph_shape(font, glyph, &path);
    outline.vertices = nullptr;
    outline.vertex_count = 0;
    if (!made) return 0;

    // The record may have gone meanwhile (another player's thread released its last buffer): it is looked
    // up again.
    lumo_vbuf_lock();
    shape = lumo_font_glyph_shape_info(font, glyph);
    if (shape != nullptr) {
        lumo_offer_cached_mesh(player, shape, &outline, size, draw->scale_x, draw->scale_y, built.temporary, &meshes);
        if (meshes.temporary == nullptr) draw_glyph_meshes(player, shape, &outline, size, x, y, color, cxform, &meshes);
    } else {
        meshes = built;
    }
    lumo_vbuf_unlock();
    if (meshes.temporary != nullptr) {
        draw_glyph_meshes(player, shape, &outline, size, x, y, color, cxform, &meshes);
        free_glyph_meshes(player, &outline, meshes.temporary);
    }
    return 1;
}

int32_t lumo_draw_char(Lumo *player, FontRecord *font, int32_t glyph, float size, float x, float y, const uint8_t *color,
                       const Cxform *cxform) {
    FontDef *definition = movie_font(font);
    if (definition == nullptr) {
        // Host bitmap fonts draw from the glyph cache only.
        static uint32_t reported_frame = 0xFFFFFFFFu;
        if (font->provider.get_glyph_shape == nullptr) {
            if (reported_frame != player->draw.frame_number) {
                reported_frame = player->draw.frame_number;
                lumo_report(player, LUMO_ERROR_TEXTURE,
                            "Bitmap character was not in fontcache so could not be displayed. Try "
                            "LumoSetFontCachingCalculationBuffer.");
            }
            return 0;
        }
        LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_char");
        int32_t drawn = draw_installed_char(player, font, glyph, size, x, y, color, cxform);
        LUMO_ZONE_END();
        return drawn;
    }
    if (definition->glyphs == nullptr || glyph >= definition->glyph_count) return 0;
    LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_char");
    LumoDrawState *draw = &player->draw;
    ShapeInfo *shape = &definition->glyphs[glyph];
    player->draw_label = "embedded font";
    player->draw_id = glyph;
    OutlineDrawMeshes *meshes = nullptr;
    int32_t failed = 0;
    int32_t made = lumo_make_shape_vertex_buffers(player, shape, shape->outlines, draw->matrix, size, draw->scale_x,
                                                  draw->scale_y, -1.0f, nullptr, 0, 1, &failed, &meshes);
    player->draw_label = "";
    player->draw_id = 0;
    if (failed || !made) {
        LUMO_ZONE_END();
        return 0;
    }
    for (int32_t i = 0; i < shape->outline_count; i++)
        draw_glyph_meshes(player, shape, &shape->outlines[i], size, x, y, color, cxform, &meshes[i]);
    free_draw_meshes(player, shape, meshes, 1);
    LUMO_ZONE_END();
    return 1;
}

void lumo_draw_glyph(Lumo *player, FontRecord *font, float size, int32_t glyph, float x, float y, const uint8_t *color,
                     const Cxform *cxform) {
    if (!drawable_size(size) || !resolve_glyph(player, &font, &glyph)) return;
    LumoDrawState *draw = &player->draw;
    if (lumo_glyph_cacheable(player, font, glyph, size, draw->scale_x, draw->scale_y)) {
        GlyphCacheEntry *entry =
            lumo_fontcache_find_entry(player, font, glyph, size * draw->scale_x, size * draw->scale_y);
        if (entry != nullptr) {
            entry->frame = draw->frame_number;
            lumo_add_buffered_rect(player, x + size * entry->x0, y + size * entry->y0, x + size * entry->x1,
                                   y + size * entry->y1, entry->s0, entry->t0, entry->s1, entry->t1,
                                   entry->point_sampling);
            draw->frame_stats.cached_glyphs++;
            return;
        }
    }
    if (lumo_draw_char(player, font, glyph, size, x, y, color, cxform)) draw->frame_stats.outline_glyphs++;
}

void lumo_fontcache_note_glyph(Lumo *player, FontRecord *font, float size, int32_t glyph, GlyphNote *list,
                               int32_t *count, int32_t capacity, float scale_x, float scale_y) {
    if (!drawable_size(size) || !resolve_glyph(player, &font, &glyph)) return;
    if (!lumo_glyph_cacheable(player, font, glyph, size, scale_x, scale_y)) return;
    if (*count < capacity) {
        GlyphNote *note = &list[*count];
        note->font = font;
        note->glyph = glyph;
        note->width = size * scale_x;
        note->height = size * scale_y;
        (*count)++;
    }
    GlyphCacheEntry *entry = lumo_fontcache_find_entry(player, font, glyph, size * scale_x, size * scale_y);
    if (entry != nullptr) entry->frame = player->draw.frame_number;
}

void lumo_viewscope_collect_glyph(Lumo *player, FontRecord *font, float size, int32_t glyph, ViewscopeDrawBatch *batch) {
    if (!drawable_size(size) || !resolve_glyph(player, &font, &glyph)) return;
    LumoDrawState *draw = &player->draw;
    if (lumo_glyph_cacheable(player, font, glyph, size, draw->scale_x, draw->scale_y)) {
        GlyphCacheEntry *entry =
            lumo_fontcache_find_entry(player, font, glyph, size * player->stage_scale_x, size * player->stage_scale_y);
        if (entry != nullptr) {
            entry->frame = draw->frame_number;
            batch->glyphs[batch->glyph_count++] = entry;
            if (batch->glyph_count >= LUMO_BATCH_GLYPHS) lumo_viewscope_flush_draw_batch(player, batch);
            return;
        }
    }
    FontDef *definition = movie_font(font);
    ShapeInfo *shape = nullptr;
    // An installed font's glyph records are shared with players on other threads: read under the map lock
    // (the statistics lookup neither builds nor raises).
    int32_t shared = definition == nullptr;
    if (shared) lumo_vbuf_lock();
    if (definition != nullptr && definition->glyphs != nullptr && glyph < definition->glyph_count)
        shape = &definition->glyphs[glyph];
    else if (definition == nullptr && font->glyph_mesh_cache != nullptr)
        shape = font->glyph_mesh_cache[glyph];
    uint64_t identifier = batch->object_identifier;
    int32_t found = shape != nullptr && lumo_mesh_cache_stats(player, shape, draw->matrix, size, draw->scale_x,
                                                              draw->scale_y, -1.0f, 1, batch);
    if (shared) lumo_vbuf_unlock();
    if (shape == nullptr) return;
    if (found) lumo_viewscope_send_mesh_info(player, identifier, batch);
    memset(batch, 0, sizeof *batch);
    batch->object_identifier = identifier;
}

// ---- outline drawing ----

void lumo_fill_mesh_parts(MeshPart *out, const FillMesh *mesh) {
    for (uint16_t i = 0; i < mesh->aa_part_count; i++) {
        const FillAAPart *aa = &mesh->aa_parts[i];
        MeshPart *part = &out[i];
        part->vertices = (uint64_t)(uintptr_t)aa->vertices;
        part->indices = (uint64_t)(uintptr_t)aa->indices;
        part->vertex_count = aa->vertex_count;
        part->index_count = aa->index_count;
        part->vertex_format = LUMO_VERTEX_STROKE;
        part->pass_bits = LUMO_PASS_AA_FRINGE;
    }
    // The body last, one part per range (a body without triangles still has its one, empty).
    uint32_t ranges = LUMO_MAX(lumo_fill_body_parts(mesh), 1u);
    for (uint32_t k = 0; k < ranges; k++) {
        FillBodyRange range = lumo_fill_body_range(mesh, k);
        MeshPart *body = &out[mesh->aa_part_count + k];
        body->vertices = (uint64_t)(uintptr_t)(mesh->vertices != nullptr ? mesh->vertices + range.first_vertex : nullptr);
        body->indices = (uint64_t)(uintptr_t)(mesh->indices != nullptr ? mesh->indices + range.first_index : nullptr);
        body->vertex_count = range.vertex_count;
        body->index_count = range.index_count;
        body->vertex_format = LUMO_VERTEX_XY;
        body->pass_bits = LUMO_PASS_AA_BODY | LUMO_PASS_PLAIN;
    }
}

uint32_t lumo_fill_mesh_part_count(const FillMesh *mesh) {
    return mesh->aa_part_count + LUMO_MAX(lumo_fill_body_parts(mesh), 1u);
}

typedef struct StrokeDrawContext {
    Lumo *player;
    const Cxform *cxform;
} StrokeDrawContext;

int32_t lumo_draw_stroke_chunk(MeshChunk *chunk, void *context) {
    StrokeDrawContext *c = (StrokeDrawContext *)context;
    lumo_draw_stroke_mesh(c->player, chunk, c->cxform);
    return 1;
}

// The draw list of meshes built for this draw: FillDrawInfo records over part lists of each FillMesh, in
// one block of the heap (freed by the caller). Meshes standing in for a buffer are marked merged where the
// buffer merges them, so that they take the same path.
static FillDrawInfo *temporary_draw_list(Lumo *player, const FillMesh *meshes, int32_t n) {
    size_t parts = 0;
    for (int32_t i = 0; i < n; i++) parts += lumo_fill_mesh_part_count(&meshes[i]);
    size_t size = (size_t)n * sizeof(FillDrawInfo) + parts * sizeof(MeshPart);
    FillDrawInfo *list = (FillDrawInfo *)lumo_transient_alloc(player, size, LUMO_MEM_GR_MESH_CACHE_TEMP, LUMO_HERE);
    MeshPart *part = (MeshPart *)(void *)(list + n);
    for (int32_t i = 0; i < n; i++) {
        const FillMesh *m = &meshes[i];
        FillDrawInfo *info = &list[i];
        lumo_fill_mesh_parts(part, m);
        info->parts = part;
        info->part_count = (uint16_t)lumo_fill_mesh_part_count(m);
        info->flags = m->merged_stand_in ? LUMO_FILL_MERGED : 0;
        memcpy(info->bounds, m->bounds, sizeof info->bounds);
        memcpy(info->inverse, m->inverse, sizeof info->inverse);
        part += info->part_count;
    }
    return list;
}

// The mesh transform that sizes a fill's fringe at this draw. A cached mesh keeps the inverse of the matrix
// it was built under and serves draws up to 1.75 times larger or smaller; scaled by the square root of the
// two matrices' area ratio, the fringe keeps its width in pixels whichever draw happened to build the mesh.
static void fringe_transform(float *out, const float *inverse, const float *matrix) {
    memcpy(out, inverse, 4 * sizeof(float));
    double built = (double)inverse[0] * inverse[3] - (double)inverse[1] * inverse[2];
    double now = (double)matrix[0] * matrix[3] - (double)matrix[1] * matrix[2];
    double area = fabs(built * now);
    if (!(area > 0.0) || !isfinite(area)) return;
    double k = 1.0 / sqrt(area);
    if (fabs(k - 1.0) < 1e-4) return;  // drawn under the matrix it was built under
    for (int32_t i = 0; i < 4; i++) out[i] = (float)(inverse[i] * k);
}

void lumo_AA_using_rendertarget(Lumo *player, ShapeInfo *shape, const ShapeOutline *outline, float ratio,
                                const ShapeOutline *end_outlines, int32_t end_count, const uint8_t *solid_color,
                                int32_t no_strokes, const Cxform *cxform, const float *pixel_bounds,
                                const float *world_matrix, int32_t no_render_target, const OutlineDrawMeshes *meshes,
                                int32_t antialias_off) {
    (void)shape;
    int32_t n;
    if (solid_color != nullptr) n = 1;
    else if (outline->vertices == nullptr) return;  // no path: neither fills nor strokes
    else n = lumo_fill_style_count(outline->fill_styles);

    const FillDrawInfo *list = nullptr;
    FillDrawInfo *temporary = nullptr;
    if (meshes != nullptr && meshes->fill_info != nullptr) {
        list = meshes->fill_info;
    } else if (meshes != nullptr && meshes->temporary != nullptr && n > 0) {
        list = temporary = temporary_draw_list(player, meshes->temporary, n);
    }
    PixaVertexBufferHandle buffer = list == temporary ? nullptr : meshes->buffer;

    if (list != nullptr) {
        RenderTargetLevel *level = lumo_current_level(player);
        int32_t merged = 0;
        for (int32_t i = 0; i < n; i++) merged += list[i].part_count != 0 && (list[i].flags & LUMO_FILL_MERGED) != 0;
        int32_t scale9 = player->draw.scale9 && lumo_scale9_mapping_ready(player);
        int32_t use_target = player->pixa_info.offscreen_allowed && !antialias_off && !player->draw.in_3d && n > 1 &&
                             world_matrix != nullptr && pixel_bounds != nullptr && !no_render_target &&
                             player->antialias_level >= 10 && level->mask_writing == 0 && merged > 1;
        float target[4];
        int32_t zone = 0;
        if (use_target) {
            if (scale9) {
                float box[4] = {1.0f, 1.0f, 0.0f, 0.0f};
                for (int32_t i = 0; i < n; i++) lumo_bbox_merge(box, list[i].bounds);
                memcpy(target, box, sizeof target);
            } else {
                lumo_bbox_transform(target, outline->bounds, world_matrix);
            }
            LUMO_ZONE_BEGIN("(lumo/render)lumo_AA_using_rendertarget");
            zone = 1;
            if (!lumo_start_texture_draw_buffer(player, target, 1, 0, 1)) {
                // A refused target drops the whole outline for this frame, strokes included.
                LUMO_ZONE_END();
                lumo_transient_free(player, temporary);
                return;
            }
            level = lumo_current_level(player);
        }
        const FillStyle *fills = outline->fill_styles != nullptr ? lumo_fill_styles(outline->fill_styles) : nullptr;
        for (int32_t i = 0; i < n; i++) {
            const FillDrawInfo *info = &list[i];
            if (info->part_count == 0) continue;
            PixaRenderState state;
            if (solid_color != nullptr) {
                lumo_renderstate_reset(player, &state);
                lumo_renderstate_set_color_cxform(&state, solid_color[0], solid_color[1], solid_color[2],
                                                  solid_color[3], cxform);
                state.color_offsets = cxform != nullptr && cxform->has_add ? cxform->add : nullptr;
            } else {
                int32_t boxes = player->draw.scale9 && outline->fill_bounds != nullptr;
                // A fill whose matrix does not invert has no texture coordinates: it is left out.
                if (!lumo_setup_fill_style(player, &state, &fills[i], ratio, cxform,
                                           boxes ? outline->fill_bounds[i] : nullptr, boxes ? info->bounds : nullptr,
                                           world_matrix))
                    continue;
            }
            state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
            state.blend_kind = use_target ? PIXA_BLEND_ADD : PIXA_BLEND_ALPHA;
            float fringe[4];
            fringe_transform(fringe, info->inverse, player->draw.matrix);
            state.mesh_transform = fringe;
            uint32_t filter = LUMO_PASS_PLAIN;
            if (level->mask_writing == 0 && !antialias_off) {
                // Ids are handed out per fill; the host forgets them all in one call only when this outline
                // would run out of them.
                if (level->antialias_counter + (uint32_t)n >= player->pixa_info.antialias_ids) {
                    if (lumo_pixa != nullptr) lumo_pixa->ClearAntialiasIds();
                    level->antialias_counter = 1;
                }
                state.antialias_id = ++level->antialias_counter;
                state.flags |= PIXA_STATE_ANTIALIAS_ID;
                filter = LUMO_PASS_AA_BODY | LUMO_PASS_AA_FRINGE;
            }
            for (uint16_t k = 0; k < info->part_count; k++) {
                if ((info->parts[k].pass_bits & filter) == 0) continue;
                lumo_draw_batch(player, &state, &info->parts[k], buffer);
                state.flags |= PIXA_STATE_MORE_PARTS;
            }
        }
        if (use_target) {
            PixaTextureHandle texture = lumo_end_texture_draw_buffer(player);
            LUMO_ZONE_END();
            LUMO_ZONE_BEGIN("(lumo/render)lumo_draw_aa_rendertarget");
            PixaRenderState state;
            lumo_renderstate_reset(player, &state);
            state.texture_kind = PIXA_TEXTURE_BITMAP;
            state.blend_kind = PIXA_BLEND_ALPHA;
            state.texture = texture;
            lumo_filter_quad(player, &state, target);
            lumo_unlock_handles(player);
            PixaTextureHandle slot = texture;
            lumo_free_texture(player, texture, &slot);
        }
        if (zone) LUMO_ZONE_END();
        lumo_transient_free(player, temporary);
    }
    lumo_unlock_handles(player);

    if (solid_color != nullptr || no_strokes || outline->no_line) return;
    int32_t line_count = lumo_line_style_count(outline->line_styles);
    const LineStyle *lines = line_count > 0 ? lumo_line_styles(outline->line_styles) : nullptr;
    for (int32_t i = 0; i < line_count; i++) lumo_prepare_line_style_fill(player, &lines[i]);
    const float *m = player->draw.matrix;
    float px = player->pixel_scale_x, py = player->pixel_scale_y;
    float matrix[4] = {px * m[0], px * m[1], py * m[2], py * m[3]};
    float translation[2] = {px * m[4], py * m[5]};
    float widths[4] = {(player->draw.scale_x + player->draw.scale_y) * 0.5f, LUMO_MAX(m[2] + m[3], 0.0f),
                       LUMO_MAX(m[0] + m[1], 0.0f), 1.0f};
    StrokeDrawContext context = {player, cxform};
    lumo_compute_stroke_mesh(player, matrix, translation, widths, outline, ratio, end_outlines, end_count,
                             player->antialias_level >= 4 && !antialias_off, 0, lumo_draw_stroke_chunk, &context);
}
