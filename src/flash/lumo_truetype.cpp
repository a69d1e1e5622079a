// TrueType fonts and the glyph rasteriser over the library's one private copy of stb_truetype: its
// functions are static to this file, its memory comes from the library's heaps (the state's user pointer
// is the global heap, the rasteriser's the player), and its vertex type holds floats, so that outlines
// per unit size survive the trip into the rasteriser.
//
// The parser trusts the data it reads. Before a font is handed to it, the checks below make sure that
// every read it can make stays inside the font: the table directory and the tables it reads, the
// character map it searches (including the search fields of a segment map) and, before an outline is
// read, the glyph's whole record (points, flags, coordinates, composite parts with a bounded depth).
#include <math.h>

#include "lumo_alloc.h"
#include "lumo_truetype.h"
#include "swf_shape.h"

// Allocations the parser and the rasteriser were refused on this thread. The parser's rasteriser drops an
// edge whose block it cannot have and goes on, so a rasterisation that was refused anything is wrong.
static thread_local uint32_t t_refused;

static void *tt_alloc(Lumo *heap, size_t size) {
    void *block = lumo_truetype_alloc(heap, size);
    if (block == nullptr) t_refused++;
    return block;
}

uint32_t lumo_truetype_refusals(void) { return t_refused; }

// The private vertex record: floats in place of the parser's 16-bit coordinates.
typedef struct LumoTtVertex {
    float x, y, cx, cy, cx1, cy1;
    unsigned char type, padding;
} LumoTtVertex;
#define stbtt_vertex LumoTtVertex
#define stbtt_vertex_type float

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_malloc(size, user) tt_alloc((Lumo *)(user), (size))
#define STBTT_free(block, user) lumo_free((Lumo *)(user), (block))
// The parser asserts on data it does not handle (a high-byte character map); such input is refused or
// answers "no glyph" instead.
#define STBTT_assert(x) ((void)0)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wclass-memaccess"
#endif
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// What the checks learnt about a font, kept beside the parser's record.
typedef struct TtState {
    stbtt_fontinfo info;
    const uint8_t *data;
    uint64_t size;         // bytes every read must stay below
    uint32_t glyf;         // offset and length of the glyph table
    uint32_t glyf_length;
    uint32_t num_glyphs;
} TtState;
static_assert(sizeof(TtState) <= sizeof(LumoTrueTypeState), "the parser's state fits the font record");
static_assert(alignof(TtState) <= 16, "the font record's state is 16-byte aligned");

static inline TtState *tt(LumoTrueTypeState *state) { return (TtState *)(void *)state->bytes; }
static inline const TtState *tt(const LumoTrueTypeState *state) { return (const TtState *)(const void *)state->bytes; }

// ---- bounded reads ----

typedef struct TtData {
    const uint8_t *data;
    uint64_t size;
} TtData;

static inline int32_t tt_has(const TtData *d, uint64_t offset, uint64_t bytes) {
    return offset <= d->size && bytes <= d->size - offset;
}
static inline uint32_t tt_u8(const TtData *d, uint64_t o) { return d->data[o]; }
static inline uint32_t tt_u16(const TtData *d, uint64_t o) { return ((uint32_t)d->data[o] << 8) | d->data[o + 1]; }
static inline uint32_t tt_u32(const TtData *d, uint64_t o) {
    return ((uint32_t)d->data[o] << 24) | ((uint32_t)d->data[o + 1] << 16) | ((uint32_t)d->data[o + 2] << 8) |
           d->data[o + 3];
}

// ---- font files and collections ----

static uint32_t tag(const char *t) {
    return ((uint32_t)(uint8_t)t[0] << 24) | ((uint32_t)(uint8_t)t[1] << 16) | ((uint32_t)(uint8_t)t[2] << 8) |
           (uint8_t)t[3];
}

int32_t lumo_truetype_font_offset(const uint8_t *data, size_t size, int32_t index) {
    if (data == nullptr || index < 0) return -1;
    TtData d = {data, size};
    if (!tt_has(&d, 0, 12)) return -1;
    uint32_t version = tt_u32(&d, 0);
    if (version == 0x00010000u || version == tag("true") || version == tag("OTTO") || version == tag("typ1") ||
        version == tag("1\0\0\0"))
        return index == 0 ? 0 : -1;
    if (version != tag("ttcf")) return -1;
    uint32_t collection = tt_u32(&d, 4);
    if (collection != 0x00010000u && collection != 0x00020000u) return -1;
    uint32_t count = tt_u32(&d, 8);
    if ((uint32_t)index >= count || !tt_has(&d, 12 + 4 * (uint64_t)index, 4)) return -1;
    uint32_t offset = tt_u32(&d, 12 + 4 * (uint64_t)index);
    if (offset > 0x7FFFFFF0u || !tt_has(&d, offset, 12)) return -1;
    // The parser reads the same entry.
    return stbtt_GetFontOffsetForIndex(data, index) == (int)offset ? (int32_t)offset : -1;
}

// The table of a tag as the parser finds it (the first with that tag); 0 when absent.
static uint32_t find_table(const TtData *d, uint32_t font, uint32_t wanted, uint32_t *length) {
    uint32_t count = tt_u16(d, font + 4);
    for (uint32_t i = 0; i < count; i++) {
        uint64_t record = font + 12 + 16 * (uint64_t)i;
        if (tt_u32(d, record) == wanted) {
            *length = tt_u32(d, record + 12);
            return tt_u32(d, record + 8);
        }
    }
    *length = 0;
    return 0;
}

// A segment map (format 4) whose every read stays inside [map, end): the four arrays, the search the
// parser makes with the map's own search fields, and each segment's run of glyph indices.
static int32_t segment_map_ok(const TtData *d, uint64_t map, uint64_t end) {
    if (map + 16 > end) return 0;
    uint32_t segments = tt_u16(d, map + 6) >> 1;
    if (segments == 0 || map + 16 + 8 * (uint64_t)segments > end) return 0;
    uint32_t range = tt_u16(d, map + 8) >> 1, shift = tt_u16(d, map + 12) >> 1, selector = tt_u16(d, map + 10);
    // The search reads entry `shift`, then at most range - 1 entries further on, and lands on the entry
    // after the last it read; it halves the range `selector` times, which past 16 only costs time.
    if ((uint64_t)shift + LUMO_MAX(range, 1u) > segments || selector > 16) return 0;
    uint64_t ends = map + 14, starts = map + 16 + 2 * (uint64_t)segments;
    uint64_t offsets = map + 16 + 6 * (uint64_t)segments;
    for (uint32_t i = 0; i < segments; i++) {
        uint32_t last = tt_u16(d, ends + 2 * i), first = tt_u16(d, starts + 2 * i);
        uint32_t offset = tt_u16(d, offsets + 2 * i);
        if (offset == 0 || first > last) continue;
        uint64_t run = offsets + 2 * i + offset;
        if (run + 2 * (uint64_t)(last - first) + 2 > end) return 0;
    }
    return 1;
}

// The character map the parser chose, checked for the reads its lookup makes.
static int32_t character_map_ok(const TtData *d, uint64_t map, uint64_t end) {
    if (map < 4 || map + 4 > end) return 0;
    switch (tt_u16(d, map)) {
    case 0: {
        uint32_t bytes = tt_u16(d, map + 2);
        return bytes >= 6 && map + bytes <= end;
    }
    case 6: return map + 10 <= end && map + 10 + 2 * (uint64_t)tt_u16(d, map + 8) <= end;
    case 4: return segment_map_ok(d, map, end);
    case 12:
    case 13: return map + 16 <= end && map + 16 + 12 * (uint64_t)tt_u32(d, map + 12) <= end;
    default: return 1;  // formats the parser does not read answer "no glyph"
    }
}

int32_t lumo_truetype_init(LumoTrueTypeState *state, const uint8_t *data, size_t size, int32_t offset) {
    memset(state, 0, sizeof *state);
    if (data == nullptr || offset < 0) return 0;
    TtData d = {data, size};
    uint64_t font = (uint64_t)offset;
    if (!tt_has(&d, font, 12)) return 0;
    uint32_t version = tt_u32(&d, font);
    if (version != 0x00010000u && version != tag("true")) return 0;  // CFF and Type 1 outlines are refused
    uint32_t tables = tt_u16(&d, font + 4);
    uint64_t directory_end = font + 12 + 16 * (uint64_t)tables;
    if (!tt_has(&d, 0, directory_end)) return 0;
    // Every table lies inside the data; without a known size, the tables' own extent is the size.
    uint64_t extent = directory_end;
    for (uint32_t i = 0; i < tables; i++) {
        uint64_t record = font + 12 + 16 * (uint64_t)i;
        uint64_t end = (uint64_t)tt_u32(&d, record + 8) + tt_u32(&d, record + 12);
        extent = LUMO_MAX(extent, end);
    }
    if (size == SIZE_MAX) d.size = extent;
    else if (extent > size) return 0;

    uint32_t cmap_length, head_length, hhea_length, hmtx_length, maxp_length, loca_length, glyf_length;
    uint32_t cmap = find_table(&d, (uint32_t)font, tag("cmap"), &cmap_length);
    uint32_t head = find_table(&d, (uint32_t)font, tag("head"), &head_length);
    uint32_t hhea = find_table(&d, (uint32_t)font, tag("hhea"), &hhea_length);
    uint32_t hmtx = find_table(&d, (uint32_t)font, tag("hmtx"), &hmtx_length);
    uint32_t maxp = find_table(&d, (uint32_t)font, tag("maxp"), &maxp_length);
    uint32_t loca = find_table(&d, (uint32_t)font, tag("loca"), &loca_length);
    uint32_t glyf = find_table(&d, (uint32_t)font, tag("glyf"), &glyf_length);
    if (!cmap || !head || !hhea || !hmtx || !maxp || !loca || !glyf) return 0;
    if (cmap_length < 4 || head_length < 54 || hhea_length < 36 || maxp_length < 6) return 0;
    uint32_t glyphs = tt_u16(&d, maxp + 4);
    uint32_t loc_format = tt_u16(&d, head + 50);
    if (loc_format > 1 || tt_u16(&d, head + 18) == 0) return 0;
    if ((uint64_t)loca_length < ((uint64_t)glyphs + 1) * (loc_format ? 4 : 2)) return 0;
    uint32_t long_metrics = tt_u16(&d, hhea + 34);
    if (glyphs > 0) {
        if (long_metrics == 0) return 0;
        uint64_t needed = 4 * (uint64_t)LUMO_MIN(long_metrics, glyphs);
        if (glyphs > long_metrics) needed = 4 * (uint64_t)long_metrics + 2 * (uint64_t)(glyphs - long_metrics);
        if (hmtx_length < needed) return 0;
    }
    uint32_t maps = tt_u16(&d, cmap + 2);
    if ((uint64_t)cmap_length < 4 + 8 * (uint64_t)maps) return 0;

    TtState *s = tt(state);
    if (!stbtt_InitFont(&s->info, data, offset)) return 0;
    s->info.userdata = LUMO_GLOBAL;
    if (!character_map_ok(&d, (uint64_t)(uint32_t)s->info.index_map, (uint64_t)cmap + cmap_length)) {
        memset(state, 0, sizeof *state);
        return 0;
    }
    s->data = data;
    s->size = d.size;
    s->glyf = glyf;
    s->glyf_length = glyf_length;
    s->num_glyphs = glyphs;
    return 1;
}

// ---- glyph records ----

// The byte range of a glyph in the glyph table; 0 when the index map points outside it.
static int32_t glyph_range(const TtState *s, uint32_t glyph, uint64_t *start, uint64_t *end) {
    if (glyph >= s->num_glyphs) return 0;
    TtData d = {s->data, s->size};
    uint64_t loca = (uint32_t)s->info.loca, g1, g2;
    if (s->info.indexToLocFormat == 0) {
        g1 = 2 * (uint64_t)tt_u16(&d, loca + 2 * (uint64_t)glyph);
        g2 = 2 * (uint64_t)tt_u16(&d, loca + 2 * (uint64_t)glyph + 2);
    } else {
        g1 = tt_u32(&d, loca + 4 * (uint64_t)glyph);
        g2 = tt_u32(&d, loca + 4 * (uint64_t)glyph + 4);
    }
    if (g1 > g2 || g2 > s->glyf_length) return 0;
    *start = s->glyf + g1;
    *end = s->glyf + g2;
    return 1;
}

// A glyph whose header the parser may read: empty, or at least the ten bytes of its header.
static int32_t glyph_header_ok(const TtState *s, uint32_t glyph) {
    uint64_t start, end;
    if (!glyph_range(s, glyph, &start, &end)) return 0;
    return start == end || end - start >= 10;
}

typedef struct GlyphWalk {
    int32_t parts;   // composite parts still allowed
    int32_t points;  // simple-glyph points still allowed
} GlyphWalk;

enum { TT_COMPOSITE_DEPTH = 8, TT_COMPOSITE_PARTS = 256, TT_GLYPH_POINTS = 65536 };

// The whole record of a glyph, as the outline reader walks it, inside the glyph's range; composite parts
// checked in turn down to a bounded depth (a glyph that contains itself never ends).
static int32_t glyph_record_ok(const TtState *s, uint32_t glyph, int32_t depth, GlyphWalk *walk) {
    uint64_t start, end;
    if (!glyph_range(s, glyph, &start, &end)) return 0;
    if (start == end) return 1;
    if (end - start < 10) return 0;
    TtData d = {s->data, end};
    int32_t contours = (int16_t)tt_u16(&d, start);
    if (contours > 0) {
        uint64_t p = start + 10;
        if (!tt_has(&d, p, 2 * (uint64_t)contours + 2)) return 0;
        int32_t previous = -1;
        for (int32_t i = 0; i < contours; i++) {
            int32_t last = (int32_t)tt_u16(&d, p + 2 * (uint64_t)i);
            if (last <= previous) return 0;
            previous = last;
        }
        int32_t points = previous + 1;
        walk->points -= points;
        if (walk->points < 0) return 0;
        p += 2 * (uint64_t)contours;
        p += 2 + tt_u16(&d, p);
        // Flags with their repeats, then the coordinate bytes they call for.
        uint64_t x_bytes = 0, y_bytes = 0;
        uint32_t flags = 0, repeat = 0;
        for (int32_t i = 0; i < points; i++) {
            if (repeat == 0) {
                if (!tt_has(&d, p, 1)) return 0;
                flags = tt_u8(&d, p++);
                if (flags & 8) {
                    if (!tt_has(&d, p, 1)) return 0;
                    repeat = tt_u8(&d, p++);
                }
            } else {
                repeat--;
            }
            x_bytes += (flags & 2) ? 1 : ((flags & 16) ? 0 : 2);
            y_bytes += (flags & 4) ? 1 : ((flags & 32) ? 0 : 2);
        }
        return tt_has(&d, p, x_bytes + y_bytes);
    }
    if (contours == 0) return 1;
    if (depth >= TT_COMPOSITE_DEPTH) return 0;
    uint64_t p = start + 10;
    for (;;) {
        if (--walk->parts < 0 || !tt_has(&d, p, 4)) return 0;
        uint32_t flags = tt_u16(&d, p), part = tt_u16(&d, p + 2);
        p += 4;
        // The reader takes the arguments only when they are offsets (bit 1), then one scale form.
        if (flags & 2) p += (flags & 1) ? 4 : 2;
        if (flags & 8) p += 2;
        else if (flags & 0x40) p += 4;
        else if (flags & 0x80) p += 8;
        if (p > end) return 0;
        if (part < s->num_glyphs && !glyph_record_ok(s, part, depth + 1, walk)) return 0;
        if (!(flags & 0x20)) return 1;
    }
}

// ---- queries ----

int32_t lumo_truetype_glyph_count(const LumoTrueTypeState *state) { return (int32_t)tt(state)->num_glyphs; }

float lumo_truetype_em_scale(const LumoTrueTypeState *state) {
    return stbtt_ScaleForMappingEmToPixels(&tt(state)->info, 1.0f);
}

int32_t lumo_truetype_find_glyph(const LumoTrueTypeState *state, uint32_t code) {
    const TtState *s = tt(state);
    if (s->data == nullptr || code > 0x10FFFF) return 0;
    int glyph = stbtt_FindGlyphIndex(&s->info, (int)code);
    return glyph > 0 && (uint32_t)glyph < s->num_glyphs ? glyph : 0;
}

void lumo_truetype_h_metrics(const LumoTrueTypeState *state, int32_t glyph, int32_t *advance, int32_t *lsb) {
    const TtState *s = tt(state);
    int a = 0, l = 0;
    if (s->data != nullptr && glyph >= 0 && (uint32_t)glyph < s->num_glyphs)
        stbtt_GetGlyphHMetrics(&s->info, glyph, &a, &l);
    *advance = a;
    *lsb = l;
}

int32_t lumo_truetype_glyph_box(const LumoTrueTypeState *state, int32_t glyph, int32_t *box) {
    const TtState *s = tt(state);
    box[0] = box[1] = box[2] = box[3] = 0;
    if (s->data == nullptr || glyph < 0 || !glyph_header_ok(s, (uint32_t)glyph)) return 0;
    int x0, y0, x1, y1;
    if (!stbtt_GetGlyphBox(&s->info, glyph, &x0, &y0, &x1, &y1)) return 0;
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
    return 1;
}

int32_t lumo_truetype_glyph_is_empty(const LumoTrueTypeState *state, int32_t glyph) {
    const TtState *s = tt(state);
    if (s->data == nullptr || glyph < 0 || !glyph_header_ok(s, (uint32_t)glyph)) return 1;
    return stbtt_IsGlyphEmpty(&s->info, glyph) != 0;
}

void lumo_truetype_v_metrics(const LumoTrueTypeState *state, int32_t *ascent, int32_t *descent, int32_t *line_gap) {
    const TtState *s = tt(state);
    int a = 0, d = 0, g = 0;
    if (s->data != nullptr) stbtt_GetFontVMetrics(&s->info, &a, &d, &g);
    *ascent = a;
    *descent = d;
    *line_gap = g;
}

void lumo_truetype_font_box(const LumoTrueTypeState *state, int32_t *box) {
    const TtState *s = tt(state);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (s->data != nullptr) stbtt_GetFontBoundingBox(&s->info, &x0, &y0, &x1, &y1);
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
}

// ---- outlines ----

int32_t lumo_truetype_outline(const LumoTrueTypeState *state, int32_t glyph, PathVertex **out) {
    *out = nullptr;
    const TtState *s = tt(state);
    if (s->data == nullptr || glyph < 0) return 0;
    GlyphWalk walk = {TT_COMPOSITE_PARTS, TT_GLYPH_POINTS};
    if (!glyph_record_ok(s, (uint32_t)glyph, 0, &walk)) return 0;
    stbtt_vertex *vertices = nullptr;
    int count = stbtt_GetGlyphShape(&s->info, glyph, &vertices);
    if (count <= 0 || vertices == nullptr) {
        stbtt_FreeShape(&s->info, vertices);
        return 0;
    }
    int32_t advance, lsb, box[4];
    lumo_truetype_h_metrics(state, glyph, &advance, &lsb);
    lumo_truetype_glyph_box(state, glyph, box);
    float scale = lumo_truetype_em_scale(state);
    float shift = (float)(lsb - box[0]);
    PathVertex *path = (PathVertex *)lumo_alloc_nothrow(LUMO_GLOBAL, (size_t)count * sizeof(PathVertex),
                                                        LUMO_MEM_GR_FONT_CACHE_ENTRY, __FILE__);
    int32_t written = 0;
    if (path == nullptr) t_refused++;
    if (path != nullptr) {
        for (int i = 0; i < count; i++) {
            const stbtt_vertex *v = &vertices[i];
            uint8_t type = v->type == STBTT_vmove ? 1 : v->type == STBTT_vline ? 2 : v->type == STBTT_vcurve ? 3 : 0;
            if (type == 0) continue;
            PathVertex *p = &path[written++];
            memset(p, 0, sizeof *p);
            p->x = (shift + v->x) * scale;
            p->y = -v->y * scale;
            p->cx = (shift + v->cx) * scale;
            p->cy = -v->cy * scale;
            p->type = type;
            p->fill0 = 1;
            p->fill1 = 0;
        }
    }
    stbtt_FreeShape(&s->info, vertices);
    if (written == 0) {
        lumo_free(LUMO_GLOBAL, path);
        return 0;
    }
    *out = path;
    return written;
}

void lumo_truetype_free_outline(PathVertex *vertices) { lumo_free(LUMO_GLOBAL, vertices); }

// ---- rasteriser ----

// The flattened outline: points in the parser's record, one run per contour. Short outlines stay on the
// stack; longer ones grow on the heap. Without memory the outline fails and nothing is drawn.
typedef struct FlatPath {
    Lumo *heap;
    stbtt__point *points;
    int32_t count, capacity;
    int32_t failed;
    stbtt__point local[512];
} FlatPath;

static void flat_add(FlatPath *f, float x, float y) {
    if (f->count == f->capacity) {
        if (f->failed || f->capacity > INT32_MAX / 2) {
            if (!f->failed) t_refused++;
            f->failed = 1;
            return;
        }
        int32_t capacity = f->capacity * 2;
        stbtt__point *grown = (stbtt__point *)tt_alloc(f->heap, (size_t)capacity * sizeof(stbtt__point));
        if (grown == nullptr) {
            f->failed = 1;
            return;
        }
        memcpy(grown, f->points, (size_t)f->count * sizeof(stbtt__point));
        if (f->points != f->local) lumo_free(f->heap, f->points);
        f->points = grown;
        f->capacity = capacity;
    }
    f->points[f->count].x = x;
    f->points[f->count].y = y;
    f->count++;
}

// The parser's curve subdivision, point for point, made in one pass where the parser makes two (a count,
// then the points): the same expressions in the same order, so the same points.
static void flat_curve(FlatPath *f, float x0, float y0, float x1, float y1, float x2, float y2,
                       float objspace_flatness_squared, int n) {
    float mx = (x0 + 2 * x1 + x2) / 4;
    float my = (y0 + 2 * y1 + y2) / 4;
    float dx = (x0 + x2) / 2 - mx;
    float dy = (y0 + y2) / 2 - my;
    if (n > 16) return;
    if (dx * dx + dy * dy > objspace_flatness_squared) {
        flat_curve(f, x0, y0, (x0 + x1) / 2.0f, (y0 + y1) / 2.0f, mx, my, objspace_flatness_squared, n + 1);
        flat_curve(f, mx, my, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, x2, y2, objspace_flatness_squared, n + 1);
    } else {
        flat_add(f, x2, y2);
    }
}

// The path from its first move on (points before it draw nothing), in the parser's vertex types.
static inline unsigned char parser_type(const PathVertex *v) {
    return v->type == 1 ? STBTT_vmove : v->type == 2 ? STBTT_vline : v->type == 3 ? STBTT_vcurve : 0;
}

static int32_t first_move(const PathVertex *vertices, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (parser_type(&vertices[i]) == STBTT_vmove) return i;
    return count;
}

static void rasterize_flat(Lumo *heap, stbtt__bitmap *bitmap, const PathVertex *vertices, int32_t count,
                           float flatness, float scale_x, float scale_y, int32_t offset_x, int32_t offset_y) {
    int32_t start = first_move(vertices, count), contours = 0;
    for (int32_t i = start; i < count; i++) contours += parser_type(&vertices[i]) == STBTT_vmove;
    if (contours == 0) return;
    enum { STACK_CONTOURS = 64 };
    int local_lengths[STACK_CONTOURS];
    int *lengths = contours <= STACK_CONTOURS ? local_lengths
                                              : (int *)tt_alloc(heap, (size_t)contours * sizeof(int));
    if (lengths == nullptr) return;
    FlatPath f;
    f.heap = heap;
    f.points = f.local;
    f.count = 0;
    f.capacity = (int32_t)LUMO_ARRAY_COUNT(f.local);
    f.failed = 0;
    // As the parser's rasteriser: the flatness in the outline's units at the smaller scale.
    float scale = scale_x > scale_y ? scale_y : scale_x;
    float objspace_flatness = flatness / scale;
    float objspace_flatness_squared = objspace_flatness * objspace_flatness;
    float x = 0, y = 0;
    int32_t n = -1, begun = 0;
    for (int32_t i = start; i < count; i++) {
        const PathVertex *v = &vertices[i];
        switch (parser_type(v)) {
        case STBTT_vmove:
            if (n >= 0) lengths[n] = f.count - begun;
            ++n;
            begun = f.count;
            x = v->x, y = v->y;
            flat_add(&f, x, y);
            break;
        case STBTT_vline:
            x = v->x, y = v->y;
            flat_add(&f, x, y);
            break;
        case STBTT_vcurve:
            flat_curve(&f, x, y, v->cx, v->cy, v->x, v->y, objspace_flatness_squared, 0);
            x = v->x, y = v->y;
            break;
        default:
            break;
        }
    }
    lengths[n] = f.count - begun;
    if (!f.failed)
        stbtt__rasterize(bitmap, f.points, lengths, contours, scale_x, scale_y, 0.0f, 0.0f, offset_x, offset_y, 0,
                         heap);
    if (f.points != f.local) lumo_free(heap, f.points);
    if (lengths != local_lengths) lumo_free(heap, lengths);
}

// Through the parser's own entry point, which flattens in two passes into blocks of its own.
static void rasterize_parser(Lumo *heap, stbtt__bitmap *bitmap, const PathVertex *vertices, int32_t count,
                             float flatness, float scale_x, float scale_y, int32_t offset_x, int32_t offset_y) {
    stbtt_vertex *path = (stbtt_vertex *)tt_alloc(heap, (size_t)count * sizeof(stbtt_vertex));
    if (path == nullptr) return;
    int32_t used = 0;
    for (int32_t i = first_move(vertices, count); i < count; i++) {
        const PathVertex *v = &vertices[i];
        unsigned char type = parser_type(v);
        if (type == 0) continue;
        stbtt_vertex *p = &path[used++];
        memset(p, 0, sizeof *p);
        p->type = type;
        p->x = v->x;
        p->y = v->y;
        p->cx = v->cx;
        p->cy = v->cy;
    }
    if (used > 0)
        stbtt_Rasterize(bitmap, flatness, path, used, scale_x, scale_y, 0.0f, 0.0f, offset_x, offset_y, 0, heap);
    lumo_free(heap, path);
}

int32_t lumo_truetype_rasterize_form(int32_t parser_form, Lumo *heap, uint8_t *pixels, int32_t width, int32_t height,
                                     int32_t stride, const PathVertex *vertices, int32_t count, float flatness,
                                     float scale_x, float scale_y, int32_t offset_x, int32_t offset_y) {
    if (pixels == nullptr || width <= 0 || height <= 0 || count <= 0 || !(scale_x > 0.0f) || !(scale_y > 0.0f))
        return 1;
    stbtt__bitmap bitmap;
    bitmap.w = width;
    bitmap.h = height;
    bitmap.stride = stride;
    bitmap.pixels = pixels;
    uint32_t refused = t_refused;
    if (parser_form) rasterize_parser(heap, &bitmap, vertices, count, flatness, scale_x, scale_y, offset_x, offset_y);
    else rasterize_flat(heap, &bitmap, vertices, count, flatness, scale_x, scale_y, offset_x, offset_y);
    return t_refused == refused;
}

int32_t lumo_truetype_rasterize(Lumo *heap, uint8_t *pixels, int32_t width, int32_t height, int32_t stride,
                                const PathVertex *vertices, int32_t count, float flatness, float scale_x,
                                float scale_y, int32_t offset_x, int32_t offset_y) {
    return lumo_truetype_rasterize_form(0, heap, pixels, width, height, stride, vertices, count, flatness, scale_x,
                                        scale_y, offset_x, offset_y);
}
