// Shape and bitmap drawing and glyph drawing: the road from a shape's outlines, a bitmap or a glyph to the
// host's draw calls. Until the mesh caches and the outline drawing land, shapes draw nothing (their bounds
// still count), and every resolvable glyph of the frame is noted for the glyph cache.
#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_geometry.h"
#include "swf_mesh.h"
#include "swf_shape.h"

int32_t lumo_draw_shape(Lumo *player, ShapeInfo *shape, float ratio, const ShapeOutline *end_outlines,
                        const Cxform *cxform, const float *pixel_bounds, const float *matrix, uint32_t no_render_target,
                        uint32_t antialias_off) {
    (void)player;
    (void)shape;
    (void)ratio;
    (void)end_outlines;
    (void)cxform;
    (void)pixel_bounds;
    (void)matrix;
    (void)no_render_target;
    (void)antialias_off;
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
        CharacterDef *definition = node->definition;
        // A script bitmap's BitmapData is drawn once those classes exist.
        if (definition == nullptr || definition->kind != LUMO_KIND_BITMAP || definition->id == 0) return 1;
        BitmapDef *bitmap = (BitmapDef *)definition;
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

void lumo_viewscope_send_textures(Lumo *player, uint64_t identifier, const PixaTextureHandle *textures,
                                  int32_t count) {
    (void)player;
    (void)identifier;
    (void)textures;
    (void)count;
}

void lumo_fontcache_note_glyph(Lumo *player, FontRecord *font, float size, int32_t glyph, GlyphNote *list,
                               int32_t *count, int32_t capacity, float scale_x, float scale_y) {
    (void)player;
    // Glyphs past the font's own go to the fallback font's instance once the font records land.
    if (font == nullptr || glyph < 0 || glyph >= font->glyph_count) return;
    if (*count >= capacity) return;
    GlyphNote *note = &list[*count];
    note->font = font;
    note->glyph = glyph;
    note->width = size * scale_x;
    note->height = size * scale_y;
    (*count)++;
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
    MeshPart *body = &out[mesh->aa_part_count];
    body->vertices = (uint64_t)(uintptr_t)mesh->vertices;
    body->indices = (uint64_t)(uintptr_t)mesh->indices;
    body->vertex_count = mesh->vertex_count;
    body->index_count = mesh->index_count;
    body->vertex_format = LUMO_VERTEX_XY;
    body->pass_bits = LUMO_PASS_AA_BODY | LUMO_PASS_PLAIN;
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
// one block of the heap (freed by the caller).
static FillDrawInfo *temporary_draw_list(Lumo *player, const FillMesh *meshes, int32_t n) {
    size_t parts = 0;
    for (int32_t i = 0; i < n; i++) parts += (size_t)meshes[i].aa_part_count + 1;
    size_t size = (size_t)n * sizeof(FillDrawInfo) + parts * sizeof(MeshPart);
    FillDrawInfo *list = (FillDrawInfo *)lumo_alloc(player, player, size, LUMO_MEM_GR_MESH_CACHE_TEMP, LUMO_HERE);
    MeshPart *part = (MeshPart *)(void *)(list + n);
    for (int32_t i = 0; i < n; i++) {
        const FillMesh *m = &meshes[i];
        FillDrawInfo *info = &list[i];
        lumo_fill_mesh_parts(part, m);
        info->parts = part;
        info->part_count = (uint16_t)(m->aa_part_count + 1);
        info->flags = 0;
        memcpy(info->bounds, m->bounds, sizeof info->bounds);
        memcpy(info->inverse, m->inverse, sizeof info->inverse);
        part += m->aa_part_count + 1;
    }
    return list;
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
                lumo_free(player, temporary);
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
                lumo_setup_fill_style(player, &state, &fills[i], ratio, cxform,
                                      boxes ? outline->fill_bounds[i] : nullptr, boxes ? info->bounds : nullptr,
                                      world_matrix);
            }
            state.flags &= ~(uint32_t)PIXA_STATE_STROKE;
            state.blend_kind = use_target ? PIXA_BLEND_ADD : PIXA_BLEND_ALPHA;
            state.mesh_transform = info->inverse;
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
        lumo_free(player, temporary);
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
