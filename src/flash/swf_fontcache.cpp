// The glyph cache: small glyphs rasterised at twice their drawn size (or taken from the host's bitmaps)
// and packed on horizontal shelves of one 8-bit texture per player. Entries hang off the font instance
// per glyph; an entry made at a size serves requests within the tolerance of it, and entries not used
// in the current frame are recycled in place when the texture is full.
#include <math.h>

#include "lumo_alloc.h"
#include "lumo_arena.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_truetype.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_shape.h"

enum {
    PAD = LUMO_FONTCACHE_PAD,
    RASTER_FACTOR = 2,          // outlines are rasterised at twice the drawn size
    SCRATCH_BYTES = 65536,      // offered to the host while it makes the texture
    TEXTURE_FORMAT_A8 = 1,
    TEXTURE_FLAGS = 6,
};

// The bitmap of one glyph on its way into the texture: the rectangle at (PAD, PAD) of a zeroed block
// with a PAD border all round.
typedef struct GlyphBitmap {
    int32_t origin_x, origin_y;   // of the rectangle, in bitmap pixels relative to the pen
    int32_t width, height;
    uint8_t *block;               // (width + 2 PAD) x (height + 2 PAD)
} GlyphBitmap;

static inline uint32_t frame_now(const Lumo *player) { return player->draw.frame_number; }

void lumo_fontcache_tolerance(const Lumo *player, float *lower, float *upper) {
    *lower = player->glyph_cache.lower_tolerance;
    *upper = player->glyph_cache.upper_tolerance;
}

static inline int32_t size_usable(float size) { return isfinite(size) && size > 0.0f; }

GlyphCacheEntry *lumo_fontcache_match(Lumo *player, FontRecord *font, int32_t glyph, float width, float height) {
    if (font == nullptr || font->glyph_cache_heads == nullptr || glyph < 0 || glyph >= font->glyph_count) return nullptr;
    float lower = player->glyph_cache.lower_tolerance, upper = player->glyph_cache.upper_tolerance;
    for (GlyphCacheEntry *e = font->glyph_cache_heads[glyph]; e != nullptr; e = e->next) {
        if (e->design_size == 0.0f) {
            if (width * lower <= e->x_size && e->x_size <= width * upper && height * lower <= e->y_size &&
                e->y_size <= height * upper)
                return e;
        } else if (e->smallest_size <= height && height <= e->largest_size) {  // host bitmaps: by height
            return e;
        }
    }
    return nullptr;
}

// ---- the texture ----

PixaTextureHandle *lumo_fontcache_texture_slot(Lumo *player) { return &player->glyph_cache.texture; }

PixaTextureHandle lumo_fontcache_create_texture(Lumo *player) {
    LumoGlyphCacheState *cache = &player->glyph_cache;
    if (cache->texture != nullptr) return cache->texture;
    int32_t width = player->glyph_cache_settings[0], height = player->glyph_cache_settings[1];
    if (lumo_pixa == nullptr || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    void *scratch = lumo_temp_alloc(player, SCRATCH_BYTES);
    PixaTextureBuild build;
    memset(&build, 0, sizeof build);
    build.scratch = scratch;
    build.scratch_size = scratch != nullptr ? SCRATCH_BYTES : 0;
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeTexture_Begin");
    int32_t begun = lumo_make_texture_begin(&cache->texture, width, height, TEXTURE_FORMAT_A8, TEXTURE_FLAGS, &build,
                                            &stats);
    LUMO_ZONE_END();
    if (begun) {
        player->draw.open_pairs.make_texture = &build;
        LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeTexture_End");
        cache->texture = lumo_make_texture_end(&build, &stats);
        LUMO_ZONE_END();
        player->draw.open_pairs.make_texture = nullptr;
    } else {
        cache->texture = nullptr;
    }
    lumo_report_draw_stats(player, &stats);
    if (scratch != nullptr) lumo_temp_free(player, SCRATCH_BYTES);
    cache->width = width;
    cache->height = height;
    cache->shelf_count = 0;
    return cache->texture;
}

// ---- entries ----

static void unlink_from_glyph(GlyphCacheEntry *entry) {
    if (entry->back_link != nullptr) *entry->back_link = entry->next;
    if (entry->next != nullptr) entry->next->back_link = entry->back_link;
    entry->back_link = nullptr;
    entry->next = nullptr;
}

static void link_to_glyph(GlyphCacheEntry *entry, GlyphCacheEntry **head) {
    entry->next = *head;
    if (entry->next != nullptr) entry->next->back_link = &entry->next;
    entry->back_link = head;
    *head = entry;
}

void lumo_fontcache_flush(Lumo *player) {
    LumoGlyphCacheState *cache = &player->glyph_cache;
    for (int32_t i = 0; i < cache->shelf_count; i++) {
        GlyphCacheEntry *ring = &cache->shelves[i].ring;
        GlyphCacheEntry *entry = ring->shelf_next;
        while (entry != nullptr && entry != ring) {
            GlyphCacheEntry *next = entry->shelf_next;
            unlink_from_glyph(entry);
            lumo_free(player, entry);
            entry = next;
        }
        ring->shelf_next = ring->shelf_previous = ring;
    }
    if (cache->texture != nullptr) lumo_defer_free_texture(player, cache->texture, &cache->texture);
    cache->texture = nullptr;
    cache->shelf_count = 0;
}

void lumo_fontcache_reset(Lumo *player, int32_t bitmap_font_caching) {
    // The tolerance is the same with and without bitmap font caching.
    (void)bitmap_font_caching;
    lumo_fontcache_flush(player);
    LumoGlyphCacheState *cache = &player->glyph_cache;
    cache->lower_tolerance = 0.9090909f;
    cache->upper_tolerance = 1.1f;
    cache->supersampling = 1;
    cache->flatness = 0.25f;
}

int32_t lumo_fontcache_is_dirty(Lumo *player) {
    LumoGlyphCacheState *cache = &player->glyph_cache;
    uint32_t now = frame_now(player);
    for (int32_t i = 0; i < cache->shelf_count; i++) {
        const GlyphCacheEntry *ring = &cache->shelves[i].ring;
        for (const GlyphCacheEntry *e = ring->shelf_next; e != nullptr && e != ring; e = e->shelf_next)
            if (e->frame < now) return 1;
    }
    return 0;
}

// Hands the padded block to the texture at slot (x, y) and sets the entry's coordinates in the texture
// and its quad in pixels of the drawn size (o + 1 bitmap pixels per drawn pixel).
static void lumo_fontcache_upload_glyph(Lumo *player, GlyphCacheEntry *entry, int32_t x, int32_t y, const GlyphBitmap *bitmap,
                         int32_t o) {
    LumoGlyphCacheState *cache = &player->glyph_cache;
    int32_t stride = bitmap->width + 2 * PAD;
    if (lumo_pixa != nullptr) {
        LUMO_ZONE_BEGIN("(lumo/pixa)pixa::UpdateTexture_Region");
        lumo_pixa->UpdateTexture_Region(cache->texture, &cache->texture, x - PAD, y - PAD, stride, stride,
                                        bitmap->height + 2 * PAD, bitmap->block, TEXTURE_FORMAT_A8);
        LUMO_ZONE_END();
    }
    float s = (float)(o + 1), half = s * 0.5f, bias = (float)o * 0.5f;
    float tw = (float)cache->width, th = (float)cache->height;
    entry->s0 = ((float)x - half) / tw;
    entry->t0 = ((float)y - half) / th;
    entry->s1 = ((float)(x + bitmap->width) + half) / tw;
    entry->t1 = ((float)(y + bitmap->height) + half) / th;
    entry->x0 = ((float)bitmap->origin_x + bias) / s - 0.5f;
    entry->y0 = ((float)bitmap->origin_y + bias) / s - 0.5f;
    entry->x1 = ((float)(bitmap->origin_x + bitmap->width) + bias) / s + 0.5f;
    entry->y1 = ((float)(bitmap->origin_y + bitmap->height) + bias) / s + 0.5f;
    entry->frame = frame_now(player);
}

// A stale entry of a fitting width on a shelf of a fitting height, from the most recently placed back.
static GlyphCacheEntry *find_reusable(Lumo *player, int32_t width, int32_t height) {
    LumoGlyphCacheState *cache = &player->glyph_cache;
    int32_t padded = height + PAD;
    uint32_t now = frame_now(player);
    for (int32_t i = 0; i < cache->shelf_count; i++) {
        FontCacheShelf *shelf = &cache->shelves[i];
        if (shelf->height < padded || shelf->height >= PAD + 2 * height) continue;
        for (GlyphCacheEntry *e = shelf->ring.shelf_previous; e != nullptr && e != &shelf->ring; e = e->shelf_previous)
            if (e->frame < now && e->slot_width >= width && e->slot_width <= width + 5) return e;
    }
    return nullptr;
}

// Places a bitmap: on the best shelf, a new shelf, or over a stale entry; null when the glyph cannot
// be cached, LUMO_FONTCACHE_FULL when the texture has no room.
static GlyphCacheEntry *lumo_fontcache_pack(Lumo *player, const GlyphBitmap *bitmap, int32_t o) {
    LumoGlyphCacheState *cache = &player->glyph_cache;
    if (lumo_fontcache_create_texture(player) == nullptr || cache->width == 0 || cache->height == 0) return nullptr;
    int32_t w = bitmap->width + PAD, h = bitmap->height + PAD;
    FontCacheShelf *best = nullptr;
    for (int32_t i = 0; i < cache->shelf_count; i++) {
        FontCacheShelf *shelf = &cache->shelves[i];
        if (shelf->height < h || shelf->used_width + w > cache->width) continue;
        if (best == nullptr || shelf->height < best->height) best = shelf;
    }
    FontCacheShelf *shelf = nullptr;
    if (best != nullptr && best->height <= LUMO_MAX(2 * h, 5)) {
        shelf = best;
    } else {
        if (2 * w > cache->width || 2 * h > cache->height) return nullptr;
        int32_t next_y = PAD;
        if (cache->shelf_count > 0) {
            const FontCacheShelf *last = &cache->shelves[cache->shelf_count - 1];
            next_y = last->y + last->height + PAD;
        }
        if (cache->shelf_count == LUMO_FONTCACHE_SHELVES || next_y + h > cache->height) {
            if (best != nullptr) {
                shelf = best;
            } else {
                GlyphCacheEntry *reused = find_reusable(player, bitmap->width, bitmap->height);
                if (reused == nullptr) return LUMO_FONTCACHE_FULL;
                // The entry keeps its slot and its shelf.
                unlink_from_glyph(reused);
                lumo_fontcache_upload_glyph(player, reused, reused->slot_x, reused->slot_y, bitmap, o);
                return reused;
            }
        } else {
            shelf = &cache->shelves[cache->shelf_count++];
            memset(shelf, 0, sizeof *shelf);
            shelf->ring.shelf_next = shelf->ring.shelf_previous = &shelf->ring;
            int32_t height = (bitmap->height + 2) / 5 + bitmap->height + 1 + PAD;
            shelf->height = (int16_t)LUMO_MIN(height, cache->height - next_y);
            shelf->used_width = PAD;
            shelf->y = (int16_t)next_y;
        }
    }
    GlyphCacheEntry *entry = (GlyphCacheEntry *)lumo_alloc_nothrow(player, sizeof(GlyphCacheEntry),
                                                                   LUMO_MEM_GR_TEXT_FONTCACHE_BITMAP, __FILE__);
    if (entry == nullptr) {
        lumo_draw_memory_refused();
        return nullptr;
    }
    memset(entry, 0, sizeof *entry);
    lumo_fontcache_upload_glyph(player, entry, shelf->used_width, shelf->y, bitmap, o);
    entry->slot_x = shelf->used_width;
    entry->slot_y = shelf->y;
    entry->slot_width = (int16_t)bitmap->width;
    entry->slot_height = (int16_t)bitmap->height;
    shelf->used_width = (int16_t)(shelf->used_width + w);
    entry->shelf_previous = shelf->ring.shelf_previous;
    entry->shelf_next = &shelf->ring;
    shelf->ring.shelf_previous->shelf_next = entry;
    shelf->ring.shelf_previous = entry;
    return entry;
}

// ---- adding a glyph ----

// The outline of a glyph, per unit size: a movie font's from its definition (several runs joined into
// one path), any other font's through its provider. shape is set when the provider handed one out.
typedef struct GlyphOutline {
    const PathVertex *vertices;
    int32_t count;
    PathVertex *joined;        // the runs of a movie glyph copied into one block (player heap)
    LumoGlyphShape shape;      // handed out by the provider
    int32_t from_provider;
} GlyphOutline;

static int32_t movie_outline(Lumo *player, const FontDef *def, int32_t glyph, GlyphOutline *out) {
    if (def->glyphs == nullptr || glyph >= def->glyph_count) return 0;
    const ShapeInfo *info = &def->glyphs[glyph];
    int64_t total = 0;
    const ShapeOutline *only = nullptr;
    for (int32_t i = 0; i < info->outline_count && info->outlines != nullptr; i++) {
        const ShapeOutline *o = &info->outlines[i];
        if (o->vertices == nullptr || o->vertex_count <= 0) continue;
        total += o->vertex_count;
        only = o;
    }
    if (total == 0) return 0;
    if (total == only->vertex_count) {
        out->vertices = only->vertices;
        out->count = only->vertex_count;
        return 1;
    }
    out->joined = (PathVertex *)lumo_alloc_nothrow(player, (size_t)total * sizeof(PathVertex),
                                                   LUMO_MEM_GR_TEXT_FONTCACHE_GLYPH, __FILE__);
    if (out->joined == nullptr) {
        lumo_draw_memory_refused();
        return 0;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < info->outline_count; i++) {
        const ShapeOutline *o = &info->outlines[i];
        if (o->vertices == nullptr || o->vertex_count <= 0) continue;
        memcpy(out->joined + n, o->vertices, (size_t)o->vertex_count * sizeof(PathVertex));
        n += o->vertex_count;
    }
    out->vertices = out->joined;
    out->count = n;
    return 1;
}

static void release_outline(Lumo *player, FontRecord *font, int32_t glyph, GlyphOutline *outline) {
    if (outline->from_provider) lumo_font_free_glyph_shape(font, glyph, &outline->shape);
    lumo_free(player, outline->joined);
    memset(outline, 0, sizeof *outline);
}

// The pixel box of an outline at a scale: end points and curve control points. 0 when it is not finite
// or too large to ever be cached.
static int32_t lumo_fontcache_glyph_bounds(const GlyphOutline *outline, float sx, float sy, int32_t *box) {
    // Comparisons in place of fminf and fmaxf (library calls here): a NaN coordinate is passed over alike.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int32_t i = 0; i < outline->count; i++) {
        const PathVertex *v = &outline->vertices[i];
        if (v->type < 1 || v->type > 3) continue;
        x0 = v->x < x0 ? v->x : x0;
        y0 = v->y < y0 ? v->y : y0;
        x1 = v->x > x1 ? v->x : x1;
        y1 = v->y > y1 ? v->y : y1;
        if (v->type == 3) {
            x0 = v->cx < x0 ? v->cx : x0;
            y0 = v->cy < y0 ? v->cy : y0;
            x1 = v->cx > x1 ? v->cx : x1;
            y1 = v->cy > y1 ? v->cy : y1;
        }
    }
    const float limit = 32767.0f;
    float b[4] = {floorf(x0 * sx), floorf(y0 * sy), ceilf(x1 * sx), ceilf(y1 * sy)};
    for (int32_t i = 0; i < 4; i++) {
        if (!(fabsf(b[i]) <= limit)) return 0;
        box[i] = (int32_t)b[i];
    }
    return 1;
}

// Eight pixels at once: the rounded mean of each byte of a, b, c and d, in 16-bit lanes of a word.
static inline uint64_t load8(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline uint64_t mean8(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    const uint64_t low = 0x00FF00FF00FF00FFull, two = 0x0002000200020002ull;
    uint64_t even = (a & low) + (b & low) + (c & low) + (d & low) + two;
    uint64_t odd = ((a >> 8) & low) + ((b >> 8) & low) + ((c >> 8) & low) + ((d >> 8) & low) + two;
    return ((even >> 2) & low) | (((odd >> 2) & low) << 8);
}

// A 2x2 box filter over the rectangle grown by one pixel up and left, in reading order and in place:
// each pixel becomes the rounded mean of itself and its right, lower and lower-right neighbours, which
// are read before anything writes them.
static void box_filter(uint8_t *block, int32_t stride, int32_t width, int32_t height) {
    for (int32_t row = PAD - 1; row <= PAD - 1 + height; row++) {
        uint8_t *line = block + row * stride;
        int32_t column = PAD - 1, last = PAD - 1 + width;
        for (; column + 7 <= last; column += 8) {
            uint8_t *at = line + column;
            uint64_t mean = mean8(load8(at), load8(at + 1), load8(at + stride), load8(at + stride + 1));
            memcpy(at, &mean, sizeof mean);
        }
        for (; column <= last; column++) {
            uint32_t sum =
                (uint32_t)line[column] + line[column + 1] + line[column + stride] + line[column + stride + 1] + 2;
            line[column] = (uint8_t)(sum / 4);
        }
    }
}

// A host bitmap the cache can take: pixels, a positive size that fits the texture, rows at least as
// long as the bitmap, and usable sizes.
static int32_t host_bitmap_ok(const LumoGlyphBitmap *b, int32_t texture_width, int32_t texture_height) {
    if (b->pixels == nullptr || b->width <= 0 || b->height <= 0 || b->stride < b->width) return 0;
    if (b->width > texture_width - 2 * PAD || b->height > texture_height - 2 * PAD) return 0;
    if (!size_usable(b->design_size) || !isfinite(b->smallest_size) || !isfinite(b->largest_size)) return 0;
    return b->origin_x > -32768 && b->origin_x < 32768 && b->origin_y > -32768 && b->origin_y < 32768;
}

GlyphCacheEntry *lumo_fontcache_add_glyph(Lumo *player, FontRecord *font, int32_t glyph, float x_size, float y_size) {
    if (font == nullptr || font->glyph_cache_heads == nullptr || glyph < 0 || glyph >= font->glyph_count) return nullptr;
    if (!size_usable(x_size) || !size_usable(y_size) || lumo_font_glyph_is_empty(font, glyph)) return nullptr;
    LumoGlyphCacheState *cache = &player->glyph_cache;
    int32_t texture_width = cache->texture != nullptr ? cache->width : player->glyph_cache_settings[0];
    int32_t texture_height = cache->texture != nullptr ? cache->height : player->glyph_cache_settings[1];

    // The source: the host's bitmap when it has one at this size, else the outline.
    LumoGlyphBitmap host;
    memset(&host, 0, sizeof host);
    int32_t from_host = 0;
    GlyphOutline outline;
    memset(&outline, 0, sizeof outline);
    if (font->kind == LUMO_FONT_KIND_MOVIE) {
        if (!movie_outline(player, (const FontDef *)font->provider_user, glyph, &outline)) return nullptr;
    } else {
        if (font->provider.get_glyph_bitmap != nullptr &&
            font->provider.get_glyph_bitmap(font->bitmap_user, glyph, y_size, &host)) {
            if (!host_bitmap_ok(&host, texture_width, texture_height)) {
                if (font->provider.free_glyph_bitmap != nullptr)
                    font->provider.free_glyph_bitmap(font->bitmap_user, glyph, y_size, &host);
                return nullptr;
            }
            from_host = 1;
        } else {
            if (font->provider.get_glyph_shape == nullptr) return nullptr;
            lumo_font_get_glyph_shape(font, glyph, &outline.shape);
            outline.from_provider = 1;
            outline.vertices = (const PathVertex *)(const void *)outline.shape.vertices;
            outline.count = outline.shape.vertex_count;
        }
    }

    GlyphBitmap bitmap;
    memset(&bitmap, 0, sizeof bitmap);
    int32_t o;
    float sx = RASTER_FACTOR * x_size, sy = RASTER_FACTOR * y_size;
    if (from_host) {
        bitmap.origin_x = host.origin_x;
        bitmap.origin_y = host.origin_y;
        bitmap.width = host.width;
        bitmap.height = host.height;
        o = LUMO_MAX(host.oversampling - 1, 0);
    } else {
        int32_t box[4];
        if (outline.count <= 0 || !lumo_fontcache_glyph_bounds(&outline, sx, sy, box)) {
            release_outline(player, font, glyph, &outline);
            return nullptr;
        }
        bitmap.origin_x = box[0] - 1;
        bitmap.width = box[2] - bitmap.origin_x;
        bitmap.origin_y = box[1];
        bitmap.height = box[3] - box[1];
        o = 1;
    }

    GlyphCacheEntry *entry = nullptr;
    // Nothing wider than the texture is ever placed: such a glyph needs no block.
    if (bitmap.width > 0 && bitmap.height >= 0 && bitmap.width + PAD <= texture_width &&
        bitmap.height + PAD <= texture_height) {
        int32_t stride = bitmap.width + 2 * PAD;
        size_t bytes = (size_t)stride * (size_t)(bitmap.height + 2 * PAD);
        bitmap.block = (uint8_t *)lumo_alloc_nothrow(player, bytes, LUMO_MEM_GR_TEXT_FONTCACHE_BITMAP, __FILE__);
        if (bitmap.block == nullptr) lumo_draw_memory_refused();
        if (bitmap.block != nullptr) {
            memset(bitmap.block, 0, bytes);
            uint8_t *at = bitmap.block + PAD * stride + PAD;
            int32_t whole = 1;
            if (from_host) {
                for (int32_t row = 0; row < bitmap.height; row++)
                    memcpy(at + row * stride, host.pixels + (size_t)row * (size_t)host.stride, (size_t)bitmap.width);
            } else {
                // A rasterisation that was refused memory lost edges: the glyph is not cached (it is drawn
                // as a vector meanwhile, as a glyph the cache does not hold is) and the frame says so.
                whole = lumo_truetype_rasterize(player, at, bitmap.width, bitmap.height, stride, outline.vertices,
                                                outline.count, cache->flatness, sx, sy, bitmap.origin_x,
                                                bitmap.origin_y);
                if (whole) box_filter(bitmap.block, stride, bitmap.width, bitmap.height);
            }
            if (whole) entry = lumo_fontcache_pack(player, &bitmap, o);
            lumo_free(player, bitmap.block);
        }
    }
    release_outline(player, font, glyph, &outline);
    if (entry == nullptr || entry == LUMO_FONTCACHE_FULL) {
        if (from_host && font->provider.free_glyph_bitmap != nullptr)
            font->provider.free_glyph_bitmap(font->bitmap_user, glyph, y_size, &host);
        return entry;
    }

    link_to_glyph(entry, &font->glyph_cache_heads[glyph]);
    entry->frame = frame_now(player);
    if (from_host) {
        entry->x_size = entry->y_size = entry->design_size = host.design_size;
        entry->smallest_size = host.smallest_size;
        entry->largest_size = host.largest_size;
        entry->point_sampling = (uint16_t)(host.point_sampling != 0);
        if (font->provider.free_glyph_bitmap != nullptr)
            font->provider.free_glyph_bitmap(font->bitmap_user, glyph, y_size, &host);
    } else {
        entry->x_size = x_size;
        entry->y_size = y_size;
        entry->design_size = 0.0f;
        entry->smallest_size = entry->largest_size = 0.0f;
        entry->point_sampling = 0;
    }
    entry->x0 /= entry->x_size;
    entry->x1 /= entry->x_size;
    entry->y0 /= entry->y_size;
    entry->y1 /= entry->y_size;
    return entry;
}

int32_t lumo_fontcache_lookup(Lumo *player, const GlyphNote *note) {
    GlyphCacheEntry *entry = lumo_fontcache_match(player, note->font, note->glyph, note->width, note->height);
    if (entry != nullptr) {
        entry->frame = frame_now(player);
        return 0;
    }
    entry = lumo_fontcache_add_glyph(player, note->font, note->glyph, note->width, note->height);
    if (entry == LUMO_FONTCACHE_FULL) return 2;
    return entry != nullptr ? 0 : 1;
}
