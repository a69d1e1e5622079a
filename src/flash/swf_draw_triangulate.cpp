// Mesh and vertex-buffer caches. Shapes are tessellated once per scale class and kept in host vertex
// buffers: per shape a list of MeshCacheEntry records, per entry and outline one buffer holding every fill
// of the outline (fringe strips and bodies). A process-wide map from (id, slot, handle) to the cached
// buffers lets the host announce that it dropped one (LumoDiscardVertexBufferCallback); such notices are
// queued and applied on the drawing thread, never on the host's thread. Also the uncached meshes of one
// draw (morph shapes at a ratio, zero scales), and the flushes.
//
// A buffer the host refuses is no loss: that draw takes the meshes from the library's memory, and the
// buffer is asked for again at later draws, a few a frame (the rest draw from memory meanwhile). A buffer
// whose lock the host refuses goes back to it through FreeVertexBuffer and is made again.
//
// The glyph shapes of installed fonts are drawn by every player, and players may draw on threads of their
// own: those mesh caches are read and changed only with the map lock held (lumo_find_cached_mesh,
// lumo_offer_cached_mesh), and the lock is never held across anything that can raise.
#include <math.h>

#include "lumo_config.h"
#include "lumo_font.h"
#include "lumo_heap.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "swf_bitmap.h"
#include "swf_display.h"
#include "swf_draw.h"
#include "swf_font.h"
#include "swf_mesh.h"
#include "swf_shape.h"

LumoMutexBlock lumo_vbuf_map_lock;

enum {
    LUMO_SLOT_NONE = 0,          // handle slots: no buffer yet
    LUMO_SLOT_NOTHING = 1,       // nothing to draw (never retried until the entry is flushed)
    LUMO_SLOT_MARKER = 3,        // the word before an entry's slots; handles are never 3
    LUMO_VBUF_FORMAT = 5,
    LUMO_MERGE_LIMIT = 65536,    // a merged range must stay below this many vertices (16-bit indices)
    LUMO_BUFFER_RETRIES = 16     // refused buffers asked for again per frame of a player
};

static const float k_scale_tolerance = 1.75f;  // one cached mesh serves scales within this factor
static const float k_unscaled_key = 1e10f;

// One tessellation of a shape at a scale class.
typedef struct MeshCacheEntry {
    struct MeshCacheEntry *prev;
    struct MeshCacheEntry *next;
    ShapeInfo *shape;
    FillDrawInfo **fill_info;         // per outline: the fills of its buffer, or null
    PixaVertexBufferHandle *slots;    // per outline, inside the slot block
    uint32_t *ids;                    // per outline: the id the host gave its buffer
    uint8_t *refused;                 // per outline: the host refused its buffer (after ids, same block)
    float scale_x, scale_y;
    float key[LUMO_SCALE9_KEY_FLOATS];  // the scale-9 block it was made under; key[3] -1 when not
    uint32_t single_fill;
    uint64_t *slot_block;             // {entry, marker 3, slots...}
    // The drawing matrix and scales its first outline was built under (outside scale-9 grids): every later
    // build of its outlines uses them, so that a buffer made again after the host lost it holds the mesh
    // it held before.
    uint32_t built;
    float build_matrix[6];
    float build_scale, build_scale_x, build_scale_y;
} MeshCacheEntry;

// A notice of a discarded buffer (global heap).
typedef struct VertexBufferDiscard {
    PixaVertexBufferHandle *slot;
    PixaVertexBufferHandle handle;
    uint32_t id;
    struct VertexBufferDiscard *next;
} VertexBufferDiscard;

typedef struct VertexBufferMapEntry {
    uint64_t slot;
    uint64_t handle;
    uint32_t id;
    uint32_t state;  // 0 empty, 1 live, 0xFFFFFFFF deleted
} VertexBufferMapEntry;

enum { MAP_EMPTY = 0, MAP_LIVE = 1, MAP_DELETED = 0xFFFFFFFFu, MAP_FIRST_CAPACITY = 512 };

// The map is made on the first upload and freed at library shutdown.
static struct {
    VertexBufferMapEntry *table;
    uint32_t capacity;  // a power of two
    uint32_t live;
    uint32_t deleted;
    uint32_t grow_threshold;
    uint32_t purge_threshold;
} lumo_vbuf_map;

// Notices for buffers of libraries and of the global heap (installed fonts), under the map lock; applied at
// the next frame start of any player.
static VertexBufferDiscard *lumo_vbuf_shared_queue;

// The entry lumo_make_shape_vertex_buffers is working on: a release never frees it. One per thread, as
// players draw on their own threads at once.
static thread_local MeshCacheEntry *lumo_vbuf_filling;

void lumo_vbuf_lock(void) { lumo_mutex_lock(&lumo_vbuf_map_lock); }

void lumo_vbuf_unlock(void) { lumo_mutex_unlock(&lumo_vbuf_map_lock); }

// ---- the map (all with the lock held) ----

static uint32_t probe_step(uint32_t id) { return ((id >> 5) + (id >> 17) + id + (id >> 23)) | 1u; }

// The entry of a live triple, or null.
static VertexBufferMapEntry *map_find(uint32_t id, uint64_t slot, uint64_t handle) {
    if (lumo_vbuf_map.table == nullptr) return nullptr;
    uint32_t mask = lumo_vbuf_map.capacity - 1, i = id & mask, step = probe_step(id);
    for (uint32_t n = 0; n < lumo_vbuf_map.capacity; n++, i = (i + step) & mask) {
        VertexBufferMapEntry *e = &lumo_vbuf_map.table[i];
        if (e->state == MAP_EMPTY) return nullptr;
        if (e->state == MAP_LIVE && e->id == id && e->slot == slot && e->handle == handle) return e;
    }
    return nullptr;
}

static void map_put(VertexBufferMapEntry *table, uint32_t capacity, uint32_t id, uint64_t slot, uint64_t handle) {
    uint32_t mask = capacity - 1, i = id & mask, step = probe_step(id);
    while (table[i].state == MAP_LIVE) i = (i + step) & mask;
    table[i].slot = slot;
    table[i].handle = handle;
    table[i].id = id;
    table[i].state = MAP_LIVE;
}

// Rebuilds the table at its next capacity; 0 when the global heap has no room (the old table stays).
int32_t lumo_vbuf_map_rebuild(void) {
    uint32_t capacity = lumo_vbuf_map.capacity;
    if (lumo_vbuf_map.table == nullptr) {
        capacity = MAP_FIRST_CAPACITY;
    } else if (lumo_vbuf_map.live >= lumo_vbuf_map.grow_threshold / 2 || capacity <= MAP_FIRST_CAPACITY) {
        if (lumo_vbuf_map.live > lumo_vbuf_map.grow_threshold * 3 / 4) capacity *= 2;
    } else {
        capacity /= 2;
    }
    VertexBufferMapEntry *table = (VertexBufferMapEntry *)lumo_global_alloc(capacity * sizeof(VertexBufferMapEntry));
    if (table == nullptr) return 0;
    memset(table, 0, capacity * sizeof(VertexBufferMapEntry));
    uint32_t live = 0;
    if (lumo_vbuf_map.table != nullptr) {
        for (uint32_t i = 0; i < lumo_vbuf_map.capacity; i++) {
            const VertexBufferMapEntry *e = &lumo_vbuf_map.table[i];
            if (e->state != MAP_LIVE) continue;
            map_put(table, capacity, e->id, e->slot, e->handle);
            live++;
        }
        lumo_global_free(lumo_vbuf_map.table);
    }
    lumo_vbuf_map.table = table;
    lumo_vbuf_map.capacity = capacity;
    lumo_vbuf_map.live = live;
    lumo_vbuf_map.deleted = 0;
    lumo_vbuf_map.grow_threshold = capacity * 3 / 4;
    lumo_vbuf_map.purge_threshold = capacity / 2;
    return 1;
}

int32_t lumo_vbuf_map_insert(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle) {
    if (lumo_vbuf_map.table == nullptr || lumo_vbuf_map.live + lumo_vbuf_map.deleted >= lumo_vbuf_map.grow_threshold)
        if (!lumo_vbuf_map_rebuild()) return 0;
    uint32_t mask = lumo_vbuf_map.capacity - 1, i = id & mask, step = probe_step(id);
    while (lumo_vbuf_map.table[i].state == MAP_LIVE) i = (i + step) & mask;
    VertexBufferMapEntry *e = &lumo_vbuf_map.table[i];
    if (e->state == MAP_DELETED) lumo_vbuf_map.deleted--;
    e->slot = (uint64_t)(uintptr_t)slot;
    e->handle = (uint64_t)(uintptr_t)handle;
    e->id = id;
    e->state = MAP_LIVE;
    lumo_vbuf_map.live++;
    return 1;
}

int32_t lumo_vbuf_map_find(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle) {
    return map_find(id, (uint64_t)(uintptr_t)slot, (uint64_t)(uintptr_t)handle) != nullptr;
}

void lumo_vbuf_map_delete(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle) {
    VertexBufferMapEntry *e = map_find(id, (uint64_t)(uintptr_t)slot, (uint64_t)(uintptr_t)handle);
    if (e == nullptr) return;
    e->state = MAP_DELETED;
    lumo_vbuf_map.live--;
    lumo_vbuf_map.deleted++;
    if (lumo_vbuf_map.deleted > lumo_vbuf_map.purge_threshold) lumo_vbuf_map_rebuild();
}

void lumo_vbuf_map_add(uint32_t id, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle) {
    lumo_vbuf_lock();
    lumo_vbuf_map_insert(id, slot, handle);
    lumo_vbuf_unlock();
}

void lumo_vbuf_map_stats(uint32_t *capacity, uint32_t *live, uint32_t *deleted) {
    *capacity = lumo_vbuf_map.capacity;
    *live = lumo_vbuf_map.live;
    *deleted = lumo_vbuf_map.deleted;
}

void lumo_vbuf_map_free(void) {
    if (lumo_vbuf_map.table != nullptr) lumo_global_free(lumo_vbuf_map.table);
    memset(&lumo_vbuf_map, 0, sizeof(lumo_vbuf_map));
    while (lumo_vbuf_shared_queue != nullptr) {
        VertexBufferDiscard *notice = lumo_vbuf_shared_queue;
        lumo_vbuf_shared_queue = notice->next;
        lumo_global_free(notice);
    }
    lumo_vbuf_filling = nullptr;
}

// ---- entries ----

// The player (or the global heap) whose heap holds a shape's caches.
static Lumo *shape_owner(const ShapeInfo *shape) {
    // An indirect owner is a record whose fifth word is the owning player (a font's source record).
    if (shape->owner_indirect) return ((Lumo *const *)(const void *)shape->owner)[4];
    return shape->owner;
}

static void free_fill_info(Lumo *owner, FillDrawInfo *info, int32_t fills) {
    if (info == nullptr) return;
    for (int32_t i = 0; i < fills; i++) lumo_free(owner, info[i].parts);
    lumo_free(owner, info);
}

static int32_t outline_fill_count(const ShapeOutline *outline, uint32_t single_fill) {
    return single_fill ? 1 : lumo_fill_style_count(outline->fill_styles);
}

// The entry that owns a handle slot: the word before the marker that precedes the slots.
static MeshCacheEntry *slot_entry(PixaVertexBufferHandle *slot) {
    const uint64_t *word = (const uint64_t *)(const void *)slot;
    while (*word != LUMO_SLOT_MARKER) word--;
    return (MeshCacheEntry *)(uintptr_t)word[-1];
}

static int32_t slot_is_live(PixaVertexBufferHandle handle) {
    return handle != (PixaVertexBufferHandle)LUMO_SLOT_NONE && handle != (PixaVertexBufferHandle)LUMO_SLOT_NOTHING;
}

// A new entry at the head of the shape's list; out of memory raises, or gives null when may_raise is 0.
static MeshCacheEntry *new_entry(Lumo *player, ShapeInfo *shape, uint32_t category, float scale_x, float scale_y,
                                 uint32_t single_fill, int32_t may_raise) {
    Lumo *owner = shape_owner(shape);
    int32_t n = shape->outline_count;
    // The four blocks are taken without the jump and handed back together when one is refused: a failure
    // leaves no part of an entry behind.
    MeshCacheEntry *entry =
        (MeshCacheEntry *)lumo_calloc_nothrow(owner, sizeof(MeshCacheEntry), category, LUMO_HERE);
    FillDrawInfo **fill_info = (FillDrawInfo **)lumo_calloc_nothrow(owner, (size_t)n * sizeof(FillDrawInfo *),
                                                                   LUMO_MEM_GR_MESH_CACHE_INFO, LUMO_HERE);
    uint64_t *slot_block = (uint64_t *)lumo_calloc_nothrow(owner, ((size_t)n + 2) * sizeof(uint64_t),
                                                           LUMO_MEM_GR_MESH_CACHE_REF, LUMO_HERE);
    uint32_t *ids = (uint32_t *)lumo_calloc_nothrow(owner, (size_t)n * (sizeof(uint32_t) + 1),
                                                    LUMO_MEM_GR_MESH_CACHE_REF, LUMO_HERE);
    if (entry == nullptr || fill_info == nullptr || slot_block == nullptr || ids == nullptr) {
        lumo_free(owner, entry);
        lumo_free(owner, fill_info);
        lumo_free(owner, slot_block);
        lumo_free(owner, ids);
        if (!may_raise) return nullptr;
        lumo_raise(player, LUMO_ERROR_OUT_OF_MEMORY);
    }
    entry->shape = shape;
    entry->fill_info = fill_info;
    entry->slot_block = slot_block;
    entry->slot_block[0] = (uint64_t)(uintptr_t)entry;
    entry->slot_block[1] = LUMO_SLOT_MARKER;
    entry->slots = (PixaVertexBufferHandle *)(void *)(entry->slot_block + 2);
    entry->ids = ids;
    entry->refused = (uint8_t *)(ids + n);
    entry->scale_x = scale_x;
    entry->scale_y = scale_y;
    entry->single_fill = single_fill;
    if (player->draw.scale9) memcpy(entry->key, lumo_scale9_key(player), sizeof entry->key);
    else entry->key[3] = -1.0f;
    entry->next = shape->mesh_cache;
    if (entry->next != nullptr) entry->next->prev = entry;
    shape->mesh_cache = entry;
    return entry;
}

static void unlink_entry(MeshCacheEntry *entry) {
    ShapeInfo *shape = entry->shape;
    if (entry->prev != nullptr) entry->prev->next = entry->next;
    else shape->mesh_cache = entry->next;
    if (entry->next != nullptr) entry->next->prev = entry->prev;
    entry->prev = entry->next = nullptr;
}

// Frees an entry's arrays and the entry (its buffers are already gone or handed on).
static void free_entry(MeshCacheEntry *entry) {
    ShapeInfo *shape = entry->shape;
    Lumo *owner = shape_owner(shape);
    for (int32_t i = 0; i < shape->outline_count; i++)
        free_fill_info(owner, entry->fill_info[i], outline_fill_count(&shape->outlines[i], entry->single_fill));
    lumo_free(owner, entry->fill_info);
    lumo_free(owner, entry->slot_block);
    lumo_free(owner, entry->ids);
    lumo_free(owner, entry);
}

int32_t lumo_mesh_cache_entries(const ShapeInfo *shape) {
    int32_t n = 0;
    for (const MeshCacheEntry *e = shape->mesh_cache; e != nullptr; e = e->next) n++;
    return n;
}

PixaVertexBufferHandle *lumo_mesh_cache_slot(const ShapeInfo *shape, int32_t outline) {
    MeshCacheEntry *entry = shape->mesh_cache;
    return entry != nullptr && outline < shape->outline_count ? &entry->slots[outline] : nullptr;
}

void lumo_mesh_cache_unwind(void) { lumo_vbuf_filling = nullptr; }

void lumo_free_mesh_cache_entry(Lumo *player, MeshCacheEntry *entry) {
    (void)player;
    unlink_entry(entry);
    free_entry(entry);
}

// ---- building the meshes of one outline ----

static void free_fringe_parts(Lumo *player, FillMesh *m) {
    for (uint16_t k = 0; k < m->aa_part_count; k++) {
        lumo_transient_free(player, m->aa_parts[k].vertices);
        lumo_transient_free(player, m->aa_parts[k].indices);
    }
    lumo_transient_free(player, m->aa_parts);
    m->aa_parts = nullptr;
    m->aa_part_count = 0;
}

void lumo_free_fill_meshes(Lumo *player, const ShapeOutline *outline, FillMesh *meshes, int32_t single_fill) {
    if (meshes == nullptr) return;
    int32_t n = outline_fill_count(outline, (uint32_t)single_fill);
    for (int32_t i = 0; i < n; i++) {
        FillMesh *m = &meshes[i];
        lumo_free_fill_outlines(player, m);
        free_fringe_parts(player, m);
        lumo_transient_free(player, m->vertices);
        lumo_transient_free(player, m->indices);
        lumo_transient_free(player, m->body_ranges);
        m->vertices = nullptr;
        m->indices = nullptr;
        m->body_ranges = nullptr;
        m->body_range_count = 0;
    }
}

// An axis-aligned rectangle of four points (or five with the first repeated).
static int32_t is_axis_rectangle(const FillOutline *o) {
    int32_t n = o->count;
    if (n == 5 && o->points[4].x == o->points[0].x && o->points[4].y == o->points[0].y) n = 4;
    if (n != 4) return 0;
    const FillPoint *p = o->points;
    int32_t horizontal_first = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    int32_t vertical_first = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    return horizontal_first || vertical_first;
}

static int32_t skips_fringe(Lumo *player, const FillStyle *fill, const FillMesh *mesh) {
    if (fill == nullptr || fill->type < LUMO_FILL_REPEATING_BITMAP || fill->type > LUMO_FILL_CLIPPED_BITMAP_HARD)
        return 0;
    if (mesh->outline_count != 1) return 0;
    if (lumo_config_bool[3] || (lumo_config_bool[4] && player->draw.scale9)) return 1;
    if (lumo_config_bool[3] || lumo_config_bool[4]) return 0;
    return is_axis_rectangle(&mesh->outlines[0]) && fill->bitmap != nullptr && fill->bitmap->channels == 4;
}

// The fringe chunks of a fill become its anti-alias parts, their points back in shape space.
static void take_fringe(Lumo *player, FillMesh *mesh, MeshChunk *chunks, const float *inverse, const float *translation) {
    uint16_t count = 0;
    for (MeshChunk *c = chunks; c != nullptr; c = c->next) count++;
    if (count == 0) return;
    mesh->aa_parts = (FillAAPart *)lumo_transient_alloc(player, count * sizeof(FillAAPart), LUMO_MEM_GR_MESH_CACHE_AAINFO,
                                                        LUMO_HERE);
    mesh->aa_part_count = count;
    uint16_t k = 0;
    while (chunks != nullptr) {
        MeshChunk *c = chunks;
        chunks = c->next;
        for (uint32_t v = 0; v < c->vertex_count; v++) {
            StrokeVertex *sv = &c->vertices[v];
            float x = sv->x - translation[0], y = sv->y - translation[1];
            sv->x = inverse[0] * x + inverse[1] * y;
            sv->y = inverse[2] * x + inverse[3] * y;
        }
        FillAAPart *part = &mesh->aa_parts[k++];
        part->vertices = c->vertices;
        part->indices = c->indices;
        part->index_count = c->index_count;
        part->vertex_count = c->vertex_count;
        lumo_transient_free(player, c);
    }
}

// The 2x2 inverse of a matrix in the order a, c, b, d: the identity for a singular one.
static void inverse_2x2(float *out, float a, float c, float b, float d) {
    float det = a * d - c * b;
    if (det == 0.0f || !isfinite(det)) {
        out[0] = 1.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    out[0] = d / det;
    out[1] = -c / det;
    out[2] = -b / det;
    out[3] = a / det;
}

int32_t lumo_build_outline_meshes(Lumo *player, ShapeInfo *shape, const ShapeOutline *outline, const float *matrix,
                                  float scale, float scale_x, float scale_y, float ratio,
                                  const ShapeOutline *end_outlines, int32_t end_count, int32_t single_fill,
                                  OutlineDrawMeshes *out) {
    (void)shape;
    int32_t n = outline_fill_count(outline, (uint32_t)single_fill);
    out->buffer = nullptr;
    out->fill_info = nullptr;
    out->temporary = nullptr;
    if (n <= 0) return 1;
    FillMesh *meshes = (FillMesh *)lumo_transient_alloc(player, (size_t)n * sizeof(FillMesh), LUMO_MEM_GR_MESH_CACHE_TEMP,
                                                        LUMO_HERE);
    memset(meshes, 0, (size_t)n * sizeof(FillMesh));
    out->temporary = meshes;
    for (int32_t i = 0; i < n; i++) {
        meshes[i].bounds[0] = meshes[i].bounds[1] = 1e10f;
        meshes[i].bounds[2] = meshes[i].bounds[3] = -1e10f;
    }
    if (outline->vertices == nullptr) return 1;
    float extent = LUMO_MAX(scale_x, scale_y) * scale;
    float tolerance = player->curve_tolerance / (extent > 0.0f ? extent : 1.0f);
    // Flattened in groups of fill styles below the flattening's limit.
    for (int32_t first = 0; first < n; first += LUMO_POLYGONALIZE_MAX_FILLS - 1) {
        int32_t group = LUMO_MIN(n - first, (int32_t)LUMO_POLYGONALIZE_MAX_FILLS - 1);
        if (!lumo_polygonalize_fills(player, outline, tolerance, meshes + first, ratio, end_outlines, end_count, first,
                                     group)) {
            lumo_free_fill_meshes(player, outline, meshes, single_fill);
            lumo_transient_free(player, meshes);
            out->temporary = nullptr;
            return 0;
        }
    }
    float saved[6];
    memcpy(saved, player->draw.matrix, sizeof saved);
    int32_t fringes = player->antialias_level >= 8;
    // The inverse that maps fringe points back into shape space, and the mesh transform the host sizes the
    // fringe offsets with: the inverse of the matrix at the mesh's pixel scale (scale is 1 for shapes;
    // glyphs are built per unit size at their size).
    float back[4], mesh_inverse[4] = {0, 0, 0, 0};
    inverse_2x2(back, matrix[0], matrix[1], matrix[2], matrix[3]);
    if (fringes) inverse_2x2(mesh_inverse, matrix[0] * scale, matrix[1] * scale, matrix[2] * scale, matrix[3] * scale);
    const FillStyle *fills = !single_fill && outline->fill_styles != nullptr ? lumo_fill_styles(outline->fill_styles) : nullptr;
    int32_t ok = 1;
    for (int32_t i = 0; i < n && ok; i++) {
        FillMesh *m = &meshes[i];
        memcpy(m->inverse, mesh_inverse, sizeof m->inverse);
        if (m->outline_count == 0 || m->outlines == nullptr) continue;
        int32_t orientation = lumo_outlines_orientation(m->outlines, m->outline_count);
        if (fringes && !(fills != nullptr && skips_fringe(player, &fills[i], m))) {
            const float linear[4] = {matrix[0], matrix[1], matrix[2], matrix[3]};
            int32_t refused = 0;
            MeshChunk *chunks = lumo_compute_aa_mesh(player, linear, matrix + 4, scale, m->outlines, m->outline_count, 1,
                                                     orientation < 0, &refused);
            // Meshes without the fringe they should have must not reach the cache: this draw goes without
            // the outline, and a later one builds it whole.
            if (refused) {
                ok = 0;
                break;
            }
            take_fringe(player, m, chunks, back, matrix + 4);
        }
        if (lumo_triangulate(player, m->outlines, m->outline_count, &m->vertices, &m->indices, &m->index_count,
                             &m->vertex_count, tolerance, &m->body_ranges, &m->body_range_count) == 0) {
            // A polygon beyond what 16-bit indices reach (reported): nothing of this fill is drawn, not
            // even its fringe.
            free_fringe_parts(player, m);
            continue;
        }
        if (player->draw.scale9) {
            for (uint32_t v = 0; v < m->vertex_count; v++) {
                m->bounds[0] = LUMO_MIN(m->bounds[0], m->vertices[v].x);
                m->bounds[1] = LUMO_MIN(m->bounds[1], m->vertices[v].y);
                m->bounds[2] = LUMO_MAX(m->bounds[2], m->vertices[v].x);
                m->bounds[3] = LUMO_MAX(m->bounds[3], m->vertices[v].y);
            }
        }
    }
    memcpy(player->draw.matrix, saved, sizeof saved);
    if (!ok) {
        lumo_free_fill_meshes(player, outline, meshes, single_fill);
        lumo_transient_free(player, meshes);
        out->temporary = nullptr;
        return 0;
    }
    return 1;
}

// ---- uploading an outline ----

int32_t lumo_fill_merges_body(uint32_t fringe_parts, uint32_t last_fringe_vertices, uint32_t body_vertices) {
    return body_vertices != 0 && fringe_parts != 0 && last_fringe_vertices + body_vertices < LUMO_MERGE_LIMIT;
}

// A body of one range shares its last fringe part's vertex range when 16-bit indices still reach all of it.
static int32_t merges(const FillMesh *m) {
    uint32_t last = m->aa_part_count != 0 ? m->aa_parts[m->aa_part_count - 1].vertex_count : 0;
    return m->body_ranges == nullptr && lumo_fill_merges_body(m->aa_part_count, last, m->vertex_count);
}

// The draw records of an outline's fills with their part lists, taken without the jump; null (nothing
// taken) when memory runs short.
static FillDrawInfo *new_fill_info(Lumo *owner, const FillMesh *meshes, int32_t n) {
    FillDrawInfo *info = (FillDrawInfo *)lumo_calloc_nothrow(owner, (size_t)n * sizeof(FillDrawInfo),
                                                             LUMO_MEM_GR_MESH_CACHE_VBUFINFO, LUMO_HERE);
    int32_t ok = info != nullptr;
    for (int32_t i = 0; ok && i < n; i++) {
        uint32_t parts = meshes[i].aa_part_count + lumo_fill_body_parts(&meshes[i]);
        if (parts == 0) continue;
        info[i].parts = (MeshPart *)lumo_calloc_nothrow(owner, parts * sizeof(MeshPart), LUMO_MEM_GR_MESH_CACHE_VBUFAA,
                                                        LUMO_HERE);
        ok = info[i].parts != nullptr;
    }
    if (!ok) {
        free_fill_info(owner, info, n);
        return nullptr;
    }
    return info;
}

// The draw record of meshes kept in the library's memory for this draw (the caller frees them).
static void draw_from_memory(OutlineDrawMeshes *out, FillMesh *meshes, int32_t n) {
    out->temporary = meshes;
    out->buffer = nullptr;
    out->fill_info = nullptr;
    for (int32_t i = 0; i < n; i++) meshes[i].merged_stand_in = (uint8_t)merges(&meshes[i]);
}

// Uploads the meshes of one outline into a new buffer in the entry's slot and fills the draw record; the
// meshes are then freed. When the host refuses the buffer (or memory for its records runs short) the draw
// record takes the meshes instead, for this draw to draw from memory, and the slot stays empty: a refusal
// is marked, so that later draws ask again within their frame's retries.
static void upload_outline(Lumo *player, MeshCacheEntry *entry, int32_t index, const ShapeOutline *outline,
                           FillMesh *meshes, int32_t n, OutlineDrawMeshes *out) {
    ShapeInfo *shape = entry->shape;
    Lumo *owner = shape_owner(shape);
    PixaVertexBufferHandle *slot = &entry->slots[index];
    uint64_t vertex_bytes = 0, index_bytes = 0;
    for (int32_t i = 0; i < n; i++) {
        const FillMesh *m = &meshes[i];
        for (uint16_t k = 0; k < m->aa_part_count; k++) {
            vertex_bytes += (uint64_t)m->aa_parts[k].vertex_count * 16;
            index_bytes += (uint64_t)m->aa_parts[k].index_count * 2;
        }
        if (m->vertex_count != 0) {
            vertex_bytes += (uint64_t)m->vertex_count * (merges(m) ? 16 : 8);
            index_bytes += (uint64_t)m->index_count * 2;
        }
    }
    out->temporary = nullptr;
    out->fill_info = nullptr;
    out->buffer = (PixaVertexBufferHandle)LUMO_SLOT_NOTHING;
    if (vertex_bytes == 0 || vertex_bytes > 0x7FFFFFFF || index_bytes > 0x7FFFFFFF) {
        // Nothing to draw (or more than one buffer can say): never asked for again while the entry lives.
        *slot = (PixaVertexBufferHandle)LUMO_SLOT_NOTHING;
        lumo_free_fill_meshes(player, outline, meshes, (int32_t)entry->single_fill);
        lumo_transient_free(player, meshes);
        return;
    }
    // The draw records are taken before the host's build opens: a refusal then leaves no pair open.
    FillDrawInfo *made = new_fill_info(owner, meshes, n);
    if (made == nullptr) {
        draw_from_memory(out, meshes, n);
        return;
    }
    PixaVertexBufferBuild build;
    memset(&build, 0, sizeof build);
    PixaStats stats;
    memset(&stats, 0, sizeof stats);
    LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeVertexBuffer_Begin");
    int32_t begun = lumo_make_vertex_buffer_begin(slot, LUMO_VBUF_FORMAT, (int32_t)vertex_bytes, (int32_t)index_bytes,
                                                  &build, &stats);
    LUMO_ZONE_END();
    lumo_report_draw_stats(player, &stats);
    FillDrawInfo *info = nullptr;
    if (begun && build.vertices != nullptr && (build.indices != nullptr || index_bytes == 0)) {
        info = made;
        made = nullptr;
        uint8_t *vdst = (uint8_t *)build.vertices, *idst = (uint8_t *)build.indices;
        uint64_t voff = 0, ioff = 0;
        for (int32_t i = 0; i < n; i++) {
            const FillMesh *m = &meshes[i];
            int32_t merged = merges(m);
            uint32_t body_parts = lumo_fill_body_parts(m);
            uint16_t parts = (uint16_t)(m->aa_part_count + body_parts);
            FillDrawInfo *fi = &info[i];
            memcpy(fi->bounds, m->bounds, sizeof fi->bounds);
            memcpy(fi->inverse, m->inverse, sizeof fi->inverse);
            fi->flags = merged ? LUMO_FILL_MERGED : 0;
            fi->part_count = parts;
            if (parts == 0) continue;
            for (uint16_t k = 0; k < m->aa_part_count; k++) {
                const FillAAPart *aa = &m->aa_parts[k];
                MeshPart *part = &fi->parts[k];
                part->vertices = voff;
                part->indices = ioff;
                part->vertex_count = aa->vertex_count;
                part->index_count = aa->index_count;
                part->vertex_format = LUMO_VERTEX_STROKE;
                part->pass_bits = LUMO_PASS_AA_FRINGE;
                memcpy(vdst + voff, aa->vertices, (size_t)aa->vertex_count * 16);
                memcpy(idst + ioff, aa->indices, (size_t)aa->index_count * 2);
                voff += (uint64_t)aa->vertex_count * 16;
                ioff += (uint64_t)aa->index_count * 2;
            }
            if (m->vertex_count == 0) continue;
            MeshPart *body = &fi->parts[parts - 1];
            if (merged) {
                // The body after the last fringe part's vertices, its indices rebased onto that range.
                MeshPart *last = &fi->parts[m->aa_part_count - 1];
                uint32_t base = last->vertex_count;
                for (uint32_t v = 0; v < m->vertex_count; v++) {
                    StrokeVertex sv;
                    memset(&sv, 0, sizeof sv);
                    sv.x = m->vertices[v].x;
                    sv.y = m->vertices[v].y;
                    sv.aa = 32;  // fully inside
                    memcpy(vdst + voff + (uint64_t)v * 16, &sv, 16);
                }
                for (uint32_t k = 0; k < m->index_count; k++) {
                    uint16_t rebased = (uint16_t)(m->indices[k] + base);
                    memcpy(idst + ioff + (uint64_t)k * 2, &rebased, 2);
                }
                body->vertices = last->vertices;
                body->indices = ioff;
                body->vertex_count = last->vertex_count + m->vertex_count;
                body->index_count = m->index_count;
                body->vertex_format = LUMO_VERTEX_STROKE;
                body->pass_bits = LUMO_PASS_PLAIN;
                last->vertex_count += m->vertex_count;
                last->index_count += m->index_count;
                last->pass_bits = LUMO_PASS_AA_BODY | LUMO_PASS_AA_FRINGE;
                voff += (uint64_t)m->vertex_count * 16;
            } else {
                memcpy(vdst + voff, m->vertices, (size_t)m->vertex_count * 8);
                memcpy(idst + ioff, m->indices, (size_t)m->index_count * 2);
                // One part per range of the body, each over its own vertices.
                for (uint32_t k = 0; k < body_parts; k++) {
                    FillBodyRange range = lumo_fill_body_range(m, k);
                    MeshPart *part = &fi->parts[m->aa_part_count + k];
                    part->vertices = voff + (uint64_t)range.first_vertex * 8;
                    part->indices = ioff + (uint64_t)range.first_index * 2;
                    part->vertex_count = range.vertex_count;
                    part->index_count = range.index_count;
                    part->vertex_format = LUMO_VERTEX_XY;
                    part->pass_bits = LUMO_PASS_AA_BODY | LUMO_PASS_PLAIN;
                }
                voff += (uint64_t)m->vertex_count * 8;
            }
            ioff += (uint64_t)m->index_count * 2;
        }
        memset(&stats, 0, sizeof stats);
        LUMO_ZONE_BEGIN("(lumo/pixa)pixa::MakeVertexBuffer_End");
        PixaVertexBufferHandle handle = lumo_make_vertex_buffer_end(&build, &stats);
        LUMO_ZONE_END();
        lumo_report_draw_stats(player, &stats);
        // The values 1 and 3 mean "nothing" and the slot marker here: a host that answers them (or null)
        // made no buffer this cache can hold.
        if (handle == nullptr || handle == (PixaVertexBufferHandle)LUMO_SLOT_NOTHING ||
            handle == (PixaVertexBufferHandle)LUMO_SLOT_MARKER) {
            if (handle != nullptr) lumo_defer_free_vertex_buffer(player, handle, nullptr);
            free_fill_info(owner, info, n);
            info = nullptr;
        } else if (*slot = handle, !lumo_try_lock_vertex_buffer(player, handle, slot)) {
            // Lost as soon as it was made: handed back, and drawn from memory this time as a refused buffer
            // is; never drawn nor asked about again.
            lumo_defer_free_vertex_buffer(player, handle, slot);
            free_fill_info(owner, info, n);
            info = nullptr;
        } else {
            entry->ids[index] = build.buffer_id;
            entry->refused[index] = 0;
            entry->fill_info[index] = info;
            lumo_vbuf_map_add(build.buffer_id, slot, handle);
            out->buffer = handle;
            out->fill_info = info;
        }
    } else if (begun) {
        // The host gave no destination to write to: the pair is closed and its buffer handed back.
        memset(&stats, 0, sizeof stats);
        PixaVertexBufferHandle handle = lumo_make_vertex_buffer_end(&build, &stats);
        if (handle != nullptr) lumo_defer_free_vertex_buffer(player, handle, nullptr);
    }
    free_fill_info(owner, made, n);
    if (info == nullptr) {
        *slot = (PixaVertexBufferHandle)LUMO_SLOT_NONE;
        entry->refused[index] = 1;
        draw_from_memory(out, meshes, n);
        return;
    }
    lumo_free_fill_meshes(player, outline, meshes, (int32_t)entry->single_fill);
    lumo_transient_free(player, meshes);
}

// ---- the cache policy ----

static int32_t bypasses_cache(float scale_x, float scale_y, float ratio) {
    return scale_x == 0.0f || scale_y == 0.0f || !(ratio < 0.0f);
}

static int32_t scaled_mode(Lumo *player, const ShapeInfo *shape) {
    return shape->has_curves || player->antialias_level >= 8 || player->draw.scale9;
}

// The entry that serves the scale; made when missing and make is set (out of memory then raises, or gives
// null when may_raise is 0).
static MeshCacheEntry *find_entry(Lumo *player, ShapeInfo *shape, float scale, float scale_x, float scale_y,
                                  uint32_t single_fill, int32_t make, int32_t may_raise) {
    if (!scaled_mode(player, shape)) {
        MeshCacheEntry *entry = shape->mesh_cache;
        if (entry == nullptr) {
            if (!make) return nullptr;
            entry = new_entry(player, shape, LUMO_MEM_GR_MESH_UNCACHABLE_INFO, k_unscaled_key, k_unscaled_key, single_fill,
                              may_raise);
            if (entry == nullptr) return nullptr;
        }
        entry->scale_x = k_unscaled_key;
        return entry;
    }
    float xs = scale * scale_x, ys = scale * scale_y;
    for (MeshCacheEntry *e = shape->mesh_cache; e != nullptr; e = e->next) {
        if (e->single_fill != single_fill) continue;
        if (player->draw.scale9) {
            if (e->scale_x == xs && e->scale_y == ys &&
                memcmp(e->key, lumo_scale9_key(player), sizeof e->key) == 0)
                return e;
        } else if (e->key[3] == -1.0f && xs < e->scale_x * k_scale_tolerance && e->scale_x < xs * k_scale_tolerance &&
                   ys < e->scale_y * k_scale_tolerance && e->scale_y < ys * k_scale_tolerance) {
            return e;
        }
    }
    return make ? new_entry(player, shape, LUMO_MEM_GR_MESH_CACHE_ENTRY, xs, ys, single_fill, may_raise) : nullptr;
}

// Drops the outline's buffer from the entry when the host no longer holds it; the handle goes back to the
// host all the same (the host may free what it kept of it), and the outline is made again.
static void confirm_slot(Lumo *player, MeshCacheEntry *entry, int32_t i) {
    PixaVertexBufferHandle *slot = &entry->slots[i];
    if (!slot_is_live(*slot)) return;
    if (lumo_try_lock_vertex_buffer(player, *slot, slot)) return;
    const ShapeInfo *shape = entry->shape;
    lumo_vbuf_lock();
    lumo_vbuf_map_delete(entry->ids[i], slot, *slot);
    lumo_defer_free_vertex_buffer(shape_owner(shape), *slot, slot);
    *slot = (PixaVertexBufferHandle)LUMO_SLOT_NONE;
    lumo_vbuf_unlock();
    free_fill_info(shape_owner(shape), entry->fill_info[i], outline_fill_count(&shape->outlines[i], entry->single_fill));
    entry->fill_info[i] = nullptr;
}

// Whether an empty slot's buffer is asked of the host now: always the first time; after a refusal while
// the drawing player's retries of this frame last.
static int32_t asks_host(Lumo *player, const MeshCacheEntry *entry, int32_t i) {
    if (!entry->refused[i]) return 1;
    if (player->draw.buffer_retries >= LUMO_BUFFER_RETRIES) return 0;
    player->draw.buffer_retries++;
    return 1;
}

static void free_outline_meshes(Lumo *player, const ShapeOutline *outlines, OutlineDrawMeshes *meshes, int32_t count,
                                int32_t single_fill) {
    for (int32_t k = 0; k < count; k++) {
        if (meshes[k].temporary == nullptr) continue;
        lumo_free_fill_meshes(player, &outlines[k], meshes[k].temporary, single_fill);
        lumo_transient_free(player, meshes[k].temporary);
    }
    lumo_transient_free(player, meshes);
}

// The matrix and scales an entry's outlines are built under: those of its first build, kept (outside
// scale-9 grids, whose meshes follow the grid's mapping of the draw).
static void use_build_keys(MeshCacheEntry *entry, const float **matrix, float *scale, float *scale_x, float *scale_y) {
    if (!entry->built && entry->key[3] == -1.0f) {
        entry->built = 1;
        memcpy(entry->build_matrix, *matrix, sizeof entry->build_matrix);
        entry->build_scale = *scale;
        entry->build_scale_x = *scale_x;
        entry->build_scale_y = *scale_y;
    }
    if (!entry->built) return;
    *matrix = entry->build_matrix;
    *scale = entry->build_scale;
    *scale_x = entry->build_scale_x;
    *scale_y = entry->build_scale_y;
}

int32_t lumo_make_shape_vertex_buffers(Lumo *player, ShapeInfo *shape, const ShapeOutline *outlines, const float *matrix,
                                       float scale, float scale_x, float scale_y, float ratio,
                                       const ShapeOutline *end_outlines, int32_t end_count, int32_t single_fill,
                                       int32_t *failed, OutlineDrawMeshes **out) {
    *failed = 0;
    *out = nullptr;
    int32_t n = shape->outline_count;
    if (n <= 0 || outlines == nullptr) return 0;
    OutlineDrawMeshes *meshes = (OutlineDrawMeshes *)lumo_transient_alloc(player, (size_t)n * sizeof(OutlineDrawMeshes),
                                                                          LUMO_MEM_GR_MESH_CACHE_DYN, LUMO_HERE);
    memset(meshes, 0, (size_t)n * sizeof(OutlineDrawMeshes));
    if (bypasses_cache(scale_x, scale_y, ratio)) {
        for (int32_t i = 0; i < n; i++) {
            if (lumo_build_outline_meshes(player, shape, &outlines[i], matrix, scale, scale_x, scale_y, ratio, end_outlines,
                                          end_count, single_fill, &meshes[i]))
                continue;
            free_outline_meshes(player, outlines, meshes, i, single_fill);
            *failed = 1;
            return 0;
        }
        *out = meshes;
        return 1;
    }
    MeshCacheEntry *entry = find_entry(player, shape, scale, scale_x, scale_y, (uint32_t)single_fill, 1, 1);
    int32_t keyed = 0;
    lumo_vbuf_filling = entry;
    for (int32_t i = 0; i < n; i++) confirm_slot(player, entry, i);
    for (int32_t i = 0; i < n; i++) {
        PixaVertexBufferHandle slot = entry->slots[i];
        OutlineDrawMeshes *m = &meshes[i];
        if (slot == (PixaVertexBufferHandle)LUMO_SLOT_NOTHING) {
            m->buffer = slot;
            continue;
        }
        if (slot_is_live(slot)) {
            m->buffer = slot;
            m->fill_info = entry->fill_info[i];
            continue;
        }
        int32_t fills = outline_fill_count(&outlines[i], (uint32_t)single_fill);
        if (fills <= 0) {
            entry->slots[i] = (PixaVertexBufferHandle)LUMO_SLOT_NOTHING;
            m->buffer = entry->slots[i];
            continue;
        }
        if (!keyed) {
            use_build_keys(entry, &matrix, &scale, &scale_x, &scale_y);
            keyed = 1;
        }
        OutlineDrawMeshes built;
        if (!lumo_build_outline_meshes(player, shape, &outlines[i], matrix, scale, scale_x, scale_y, ratio, end_outlines,
                                       end_count, single_fill, &built)) {
            lumo_vbuf_filling = nullptr;
            free_outline_meshes(player, outlines, meshes, i, single_fill);
            *failed = 1;
            return 0;
        }
        if (asks_host(player, entry, i)) upload_outline(player, entry, i, &outlines[i], built.temporary, fills, m);
        else draw_from_memory(m, built.temporary, fills);
    }
    lumo_vbuf_filling = nullptr;
    *out = meshes;
    return 1;
}

int32_t lumo_find_cached_mesh(Lumo *player, ShapeInfo *shape, const float *matrix, float scale, float scale_x,
                              float scale_y, int32_t single_fill, OutlineDrawMeshes *out) {
    (void)matrix;
    if (shape->outline_count <= 0 || bypasses_cache(scale_x, scale_y, -1.0f)) return 0;
    MeshCacheEntry *entry = find_entry(player, shape, scale, scale_x, scale_y, (uint32_t)single_fill, 0, 0);
    if (entry == nullptr) return 0;
    confirm_slot(player, entry, 0);
    PixaVertexBufferHandle slot = entry->slots[0];
    if (slot == (PixaVertexBufferHandle)LUMO_SLOT_NONE) return 0;
    out->temporary = nullptr;
    out->buffer = slot;
    out->fill_info = slot_is_live(slot) ? entry->fill_info[0] : nullptr;
    return 1;
}

void lumo_offer_cached_mesh(Lumo *player, ShapeInfo *shape, const ShapeOutline *outline, float scale, float scale_x,
                            float scale_y, FillMesh *built, OutlineDrawMeshes *out) {
    // Another player may have made the buffer since the caller looked; without memory for an entry the
    // meshes are drawn from memory this time.
    MeshCacheEntry *entry = bypasses_cache(scale_x, scale_y, -1.0f)
                                ? nullptr
                                : find_entry(player, shape, scale, scale_x, scale_y, 1, 1, 0);
    if (entry != nullptr) confirm_slot(player, entry, 0);
    PixaVertexBufferHandle slot = entry != nullptr ? entry->slots[0] : nullptr;
    if (entry == nullptr || (slot == (PixaVertexBufferHandle)LUMO_SLOT_NONE && !asks_host(player, entry, 0))) {
        draw_from_memory(out, built, 1);
        return;
    }
    if (slot == (PixaVertexBufferHandle)LUMO_SLOT_NONE) {
        lumo_vbuf_filling = entry;
        upload_outline(player, entry, 0, outline, built, 1, out);
        lumo_vbuf_filling = nullptr;
        return;
    }
    out->temporary = nullptr;
    out->buffer = slot;
    out->fill_info = slot_is_live(slot) ? entry->fill_info[0] : nullptr;
    lumo_free_fill_meshes(player, outline, built, 1);
    lumo_transient_free(player, built);
}

void lumo_forget_buffer_refusals(ShapeInfo *shape) {
    for (MeshCacheEntry *e = shape->mesh_cache; e != nullptr; e = e->next)
        memset(e->refused, 0, (size_t)shape->outline_count);
}

// ---- releases and flushes ----

void lumo_mesh_cache_release_handle(Lumo *player, PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle,
                                    uint32_t id) {
    (void)player;
    (void)id;
    MeshCacheEntry *entry = slot_entry(slot);
    ShapeInfo *shape = entry->shape;
    Lumo *owner = shape_owner(shape);
    int32_t live = 0;
    for (int32_t i = 0; i < shape->outline_count; i++) {
        if (entry->slots[i] == handle) {
            // The host let the buffer go itself: it comes back through no free.
            lumo_release_deferred_free_node();
            entry->slots[i] = (PixaVertexBufferHandle)LUMO_SLOT_NONE;
            free_fill_info(owner, entry->fill_info[i], outline_fill_count(&shape->outlines[i], entry->single_fill));
            entry->fill_info[i] = nullptr;
        } else if (slot_is_live(entry->slots[i])) {
            live = 1;
        }
    }
    if (live || entry == lumo_vbuf_filling) return;
    unlink_entry(entry);
    free_entry(entry);
    if (shape->owner_indirect && shape->mesh_cache == nullptr) {
        // A glyph shape of an installed font: its table slot goes with it.
        FontRecord *font = (FontRecord *)(void *)shape->owner;
        uint32_t glyph = (uint32_t)(uintptr_t)shape->outlines;
        if (font->glyph_mesh_cache != nullptr && glyph < (uint32_t)font->glyph_count &&
            font->glyph_mesh_cache[glyph] == shape)
            font->glyph_mesh_cache[glyph] = nullptr;
        lumo_free(owner, shape);
    }
}

LUMO_EXPORT void LumoDiscardVertexBufferCallback(PixaVertexBufferHandle *slot, PixaVertexBufferHandle handle,
                                                 uint32_t id) {
    if (slot == nullptr) return;
    lumo_vbuf_lock();
    if (!lumo_vbuf_map_find(id, slot, handle)) {
        lumo_vbuf_unlock();
        return;
    }
    MeshCacheEntry *entry = slot_entry(slot);
    Lumo *owner = shape_owner(entry->shape);
    // The notice may come from any thread, also while the owner draws with the buffer's arrays: it is
    // applied on the drawing thread, a player's at its next tick or frame, the rest at any frame start.
    VertexBufferDiscard *notice = (VertexBufferDiscard *)lumo_global_alloc(sizeof(VertexBufferDiscard));
    if (notice == nullptr) {
        lumo_vbuf_unlock();
        return;
    }
    notice->slot = slot;
    notice->handle = handle;
    notice->id = id;
    if (LUMO_IS_REAL_PLAYER(owner) && owner->library_slot < 0) {
        lumo_vbuf_unlock();
        lumo_mutex_lock(&owner->lock);
        notice->next = owner->draw.discard_queue;
        owner->draw.discard_queue = notice;
        lumo_mutex_unlock(&owner->lock);
        return;
    }
    notice->next = lumo_vbuf_shared_queue;
    lumo_vbuf_shared_queue = notice;
    lumo_vbuf_unlock();
}

// Applies one notice with the map lock held: the triple may have gone meanwhile.
static void apply_notice(Lumo *player, const VertexBufferDiscard *notice) {
    if (!lumo_vbuf_map_find(notice->id, notice->slot, notice->handle)) return;
    lumo_vbuf_map_delete(notice->id, notice->slot, notice->handle);
    lumo_mesh_cache_release_handle(player, notice->slot, notice->handle, notice->id);
}

void lumo_vbuf_process_queue(Lumo *player) {
    if (__atomic_load_n(&player->draw.discard_queue, __ATOMIC_ACQUIRE) == nullptr) return;
    lumo_mutex_lock(&player->lock);
    while (player->draw.discard_queue != nullptr) {
        VertexBufferDiscard *notice = player->draw.discard_queue;
        player->draw.discard_queue = notice->next;
        lumo_vbuf_lock();
        apply_notice(player, notice);
        lumo_vbuf_unlock();
        lumo_mutex_unlock(&player->lock);
        lumo_global_free(notice);
        lumo_mutex_lock(&player->lock);
    }
    lumo_mutex_unlock(&player->lock);
}

void lumo_vbuf_process_shared_queue(Lumo *player) {
    if (__atomic_load_n(&lumo_vbuf_shared_queue, __ATOMIC_ACQUIRE) == nullptr) return;
    lumo_vbuf_lock();
    while (lumo_vbuf_shared_queue != nullptr) {
        VertexBufferDiscard *notice = lumo_vbuf_shared_queue;
        lumo_vbuf_shared_queue = notice->next;
        apply_notice(player, notice);
        lumo_global_free(notice);
    }
    lumo_vbuf_unlock();
}

void lumo_vbuf_free_queue(Lumo *player) {
    if (__atomic_load_n(&player->draw.discard_queue, __ATOMIC_ACQUIRE) == nullptr) return;
    lumo_mutex_lock(&player->lock);
    while (player->draw.discard_queue != nullptr) {
        VertexBufferDiscard *notice = player->draw.discard_queue;
        player->draw.discard_queue = notice->next;
        lumo_global_free(notice);
    }
    lumo_mutex_unlock(&player->lock);
}

static void release_gradient_texture(Lumo *owner, FillStyle *fill) {
    if ((fill->type & 0xF0) != 0x10 || fill->texture == nullptr) return;
    lumo_defer_free_texture(owner, fill->texture, &fill->texture);
    fill->texture = nullptr;
}

void lumo_release_shape_textures(Lumo *owner, ShapeInfo *shape) {
    for (int32_t i = 0; i < shape->outline_count && shape->outlines != nullptr; i++) {
        ShapeOutline *outline = &shape->outlines[i];
        for (int32_t f = 0; f < lumo_fill_style_count(outline->fill_styles); f++)
            release_gradient_texture(owner, &lumo_fill_styles(outline->fill_styles)[f]);
        // A line style's fill holds a ramp of its own when the stroke is a gradient.
        for (int32_t l = 0; l < lumo_line_style_count(outline->line_styles); l++)
            release_gradient_texture(owner, &lumo_line_styles(outline->line_styles)[l].fill);
    }
}

void lumo_vbuf_flush_shape(Lumo *owner_in, ShapeInfo *shape, int32_t single_fill) {
    (void)owner_in;
    if (shape == nullptr) return;
    Lumo *owner = shape_owner(shape);
    if (!single_fill) lumo_release_shape_textures(owner, shape);
    if (shape->mesh_cache == nullptr) return;
    lumo_vbuf_lock();
    MeshCacheEntry *entry = shape->mesh_cache;
    shape->mesh_cache = nullptr;
    while (entry != nullptr) {
        MeshCacheEntry *next = entry->next;
        for (int32_t i = 0; i < shape->outline_count; i++) {
            PixaVertexBufferHandle *slot = &entry->slots[i];
            if (!slot_is_live(*slot)) continue;
            lumo_vbuf_map_delete(entry->ids[i], slot, *slot);
            lumo_defer_free_vertex_buffer(owner, *slot, slot);
            *slot = (PixaVertexBufferHandle)LUMO_SLOT_NONE;
        }
        if (entry == lumo_vbuf_filling) lumo_vbuf_filling = nullptr;
        free_entry(entry);
        entry = next;
    }
    lumo_vbuf_unlock();
}

// The run-time shape of a node and of every node below it.
void lumo_vbuf_flush_tree(Lumo *player, DisplayNode *node) {
    if (node == nullptr || !lumo_draw_enter_nesting(player)) return;
    if (node->runtime_shape != nullptr) lumo_vbuf_flush_shape(player, &node->runtime_shape->info, 0);
    if (node->kind == LUMO_KIND_SIMPLE_BUTTON && node->depth_table != nullptr) {
        for (int32_t s = 0; s < node->depth_table_size && s < 4; s++) lumo_vbuf_flush_tree(player, node->depth_table[s]);
    } else {
        for (DisplayNode *child = node->first_child; child != nullptr; child = child->next_sibling)
            lumo_vbuf_flush_tree(player, child);
    }
    lumo_draw_leave_nesting(player);
}

void lumo_vbuf_flush_all(Lumo *player) {
    for (uint32_t id = 0; id < player->dictionary_size && player->dictionary != nullptr; id++) {
        CharacterDef *definition = player->dictionary[id];
        if (definition == nullptr) continue;
        if (definition->kind == LUMO_KIND_SHAPE || definition->kind == LUMO_KIND_MORPH_SHAPE) {
            lumo_vbuf_flush_shape(player, &((ShapeDef *)definition)->info, 0);
        } else if (definition->kind == LUMO_KIND_FONT) {
            FontDef *font = (FontDef *)definition;
            for (uint32_t g = 0; g < font->glyph_count && font->glyphs != nullptr; g++)
                lumo_vbuf_flush_shape(player, &font->glyphs[g], 1);
        }
    }
    uint32_t nesting = player->draw.nesting;
    player->draw.nesting = 0;
    lumo_vbuf_flush_tree(player, &player->stage_node);
    for (DisplayNode *d = player->detached_list; d != nullptr; d = d->next_sibling) lumo_vbuf_flush_tree(player, d);
    player->draw.nesting = nesting;
}

int32_t lumo_mesh_cache_stats(Lumo *player, ShapeInfo *shape, const float *matrix, float scale, float scale_x,
                              float scale_y, float ratio, int32_t single_fill, ViewscopeDrawBatch *batch) {
    (void)matrix;
    if (shape->outline_count <= 0 || bypasses_cache(scale_x, scale_y, ratio)) return 0;
    MeshCacheEntry *entry = find_entry(player, shape, scale, scale_x, scale_y, (uint32_t)single_fill,
                                       !scaled_mode(player, shape), 1);
    if (entry == nullptr) return 0;
    batch->mesh_identifier = (uint64_t)(uintptr_t)entry;
    for (int32_t i = 0; i < shape->outline_count; i++) {
        const FillDrawInfo *info = entry->fill_info[i];
        if (info == nullptr) continue;
        batch->outlines++;
        if (slot_is_live(entry->slots[i])) {
            uint32_t description[4] = {0, 0, 0, 0};
            lumo_pixa->DescribeVertexBuffer(entry->slots[i], description);
            batch->buffer_bytes += description[0];
        }
        for (int32_t f = 0; f < outline_fill_count(&shape->outlines[i], entry->single_fill); f++) {
            batch->parts += info[f].part_count;
            for (uint16_t k = 0; k < info[f].part_count; k++) {
                batch->vertices += info[f].parts[k].vertex_count;
                batch->indices += info[f].parts[k].index_count;
            }
        }
    }
    return 1;
}
