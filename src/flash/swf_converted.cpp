// Players and libraries from converted files: the sections are read and fixed up (lumo_file_reader), the
// imports resolved, and then the movie's records are walked from the header record before the player may
// use them. The walk is what the SWF decoder guarantees by construction: every record lies inside the
// movie section, no two records share bytes (so no list can loop and no record is read as two kinds),
// counts match their arrays, every definition pointer names a definition of this dictionary or one that
// was imported, and kinds, indices and enumerations hold the values the player handles. It also resets
// the fields that belong to the run time: caches, texture handles, owners, slots and script links.
#include "swf_converted.h"

#include <stdlib.h>

#include "lumo_alloc.h"
#include "lumo_file_reader.h"
#include "lumo_font.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "lumo_strings.h"
#include "swf_as3_entry.h"
#include "swf_bitmap.h"
#include "swf_font.h"
#include "swf_jpeg.h"
#include "swf_player.h"
#include "swf_shape.h"

// Shared by reader_message and load_movie, so a damaged container and a record that fails the walk
// give the host the same text.
static const char k_corrupt[] = "creating from .lumo: corrupt file";
static const lumo_char16 k_empty_text[1] = {0};

// GRANULE is both the usual alignment of a record and the unit of the claimed bitmap. DEPTH_LIMIT
// caps the depth count of a timeline, so valid depths run from 0 to 65535.
enum { FILE_NAME_CAPACITY = 256, NAME_CAPACITY = 64, DEPTH_LIMIT = 65536, GRANULE = 8 };

static const char *reader_message(int32_t error) {
    switch (error) {
    case LUMO_FILE_BAD_HEADER: return "creating from .lumo: incorrect header (corrupt or wrong type of file)";
    case LUMO_FILE_BAD_VERSION:
    case LUMO_FILE_OLD_VERSION: return "creating from .lumo: unsupported version";
    case LUMO_FILE_BAD_POINTER_SIZE: return "creating from .lumo: pointer size in file does not match platform";
    case LUMO_FILE_NO_FIXUPS:
        return "creating from .lumo: wrong endianness or bitfield packing and no fixup data in file";
    case LUMO_FILE_IN_USE:
        return "creating from .lumo: data was already fixed up in place by an earlier creation (use a fresh copy)";
    // Codes without a text of their own end here, among them LUMO_FILE_BAD_FIXUPS, which
    // lumo_create_from_lumo_file sets itself when the reader delivers no section.
    default: return k_corrupt;
    }
}

// ---- the walk's primitives ----

typedef struct ImageWalk {
    Lumo *record;
    uintptr_t start;               // the movie section
    uintptr_t end;
    uint64_t *claimed;             // one bit per 8-byte granule of the section
    // This array lies inside the section. resolve_imports overwrites its import slots with
    // definitions that live in other libraries.
    CharacterDef **dictionary;
    uint32_t dictionary_size;
    // Null with a count of 0 until resolve_imports finds names to import; load_movie frees it.
    CharacterDef **imported;       // the imported definitions, sorted by address
    uint32_t imported_count;
} ImageWalk;

// Returns 0 from the enclosing function, so it only fits functions where 0 means failure and
// nothing has to be released first. load_movie holds temporary memory and therefore carries an ok
// value instead.
#define REQUIRE(condition)        \
    do {                          \
        if (!(condition)) return 0; \
    } while (0)

// [p, p + bytes) lies inside the section and p is aligned.
static int32_t inside(const ImageWalk *w, const void *p, uint64_t bytes, uintptr_t align) {
    uintptr_t a = (uintptr_t)p;
    // Comparing bytes with the room left cannot overflow, where p + bytes could. The a < end test
    // must come before the subtraction in effect, and it also refuses a pointer exactly at the
    // end, even for 0 bytes.
    return a >= w->start && a < w->end && a % align == 0 && bytes <= (uint64_t)(w->end - a);
}

// Takes [p, p + bytes) for one record: inside, aligned, and meeting no record taken before.
static int32_t claim(ImageWalk *w, const void *p, uint64_t bytes, uintptr_t align) {
    // An empty range still takes one byte; otherwise the last granule below would be computed from
    // bytes - 1 and wrap.
    if (bytes == 0) bytes = 1;
    REQUIRE(inside(w, p, bytes, align));
    // A record at offset 16 with 20 bytes covers bytes 16 to 35, so granules 2 to 4. Whole
    // granules are taken, so two records that meet inside one granule clash even when they share
    // no byte.
    uint64_t first = ((uintptr_t)p - w->start) / GRANULE;
    uint64_t last = ((uintptr_t)p - w->start + bytes - 1) / GRANULE;
    // Whole words at a time: the granules of the range in each word.
    for (int32_t pass = 0; pass < 2; pass++) {
        // The first pass only tests and the second only sets, so a refused claim leaves the bitmap
        // as it was.
        for (uint64_t word = first >> 6; word <= last >> 6; word++) {
            uint64_t low = word == first >> 6 ? first & 63 : 0;
            uint64_t high = word == last >> 6 ? last & 63 : 63;
            // For granules 2 to 4 of one word, the first factor keeps bits 0 to 4 (0x1F) and the
            // second drops bits 0 and 1, which leaves 0x1C.
            uint64_t mask = (~0ull >> (63 - high)) & (~0ull << low);
            if (pass == 0 && (w->claimed[word] & mask)) return 0;
            if (pass == 1) w->claimed[word] |= mask;
        }
    }
    return 1;
}

// An array of count records: null or anything for none, else claimed.
static int32_t claim_array(ImageWalk *w, const void *p, uint64_t count, uint64_t size, uintptr_t align) {
    if (count == 0) return 1;
    // Dividing the section size keeps count * size below from overflowing: a count that passes
    // describes an array no larger than the section.
    REQUIRE(p != nullptr && count <= (w->end - w->start) / size);
    return claim(w, p, count * size, align);
}

// Units of a terminated UTF-16 string inside the section (terminator excluded), or -1.
static int64_t string16_length(const ImageWalk *w, const lumo_char16 *s) {
    // Only the first unit is tested here. The loop then checks each further unit against the
    // section's end before reading it, so a string without a terminator gives -1 and no read past
    // the end.
    if (!inside(w, s, 2, 2)) return -1;
    int64_t units = 0;
    while ((uintptr_t)(s + units) + 2 <= w->end) {
        if (s[units] == 0) return units;
        units++;
    }
    return -1;
}

static int32_t claim_string16(ImageWalk *w, const lumo_char16 *s) {
    // Null counts as a valid absent string. A caller that needs a text tests for null itself, as
    // the label command does.
    if (s == nullptr) return 1;
    int64_t units = string16_length(w, s);
    // The terminator is claimed too: 3 units take 8 bytes, one granule. As with any claim, two
    // fields cannot point at the same string, and the string must start on an 8-byte boundary.
    return units >= 0 && claim(w, s, (uint64_t)(units + 1) * 2, GRANULE);
}

static int32_t claim_string8(ImageWalk *w, const char *s) {
    if (s == nullptr) return 1;
    REQUIRE(inside(w, s, 1, 1));
    // The search is limited to what is left of the section, so a string that never ends is refused
    // instead of being read beyond it.
    uint64_t room = w->end - (uintptr_t)s;
    const void *terminator = memchr(s, 0, room);
    return terminator != nullptr && claim(w, s, (uint64_t)((const char *)terminator - s) + 1, GRANULE);
}

static int32_t finite_floats(const float *values, size_t count) {
    for (size_t i = 0; i < count; i++) {
        uint32_t bits;
        memcpy(&bits, &values[i], sizeof bits);
        // An exponent of all ones marks infinity and NaN in IEEE floats: 0x7F800000 is refused,
        // while 1.0, which is 0x3F800000, passes. Testing the bits also works where the compiler
        // is allowed to assume that NaN does not occur.
        if ((bits & 0x7F800000u) == 0x7F800000u) return 0;
    }
    return 1;
}

static int compare_addresses(const void *a, const void *b) {
    uintptr_t x = (uintptr_t) * (CharacterDef *const *)a, y = (uintptr_t) * (CharacterDef *const *)b;
    // The addresses are compared, not subtracted, because their difference may not fit in an int.
    return x < y ? -1 : x > y ? 1 : 0;
}

static int32_t is_imported(const ImageWalk *w, const CharacterDef *p) {
    // Finds the first entry not below p, then tests whether it is p. This depends on the sort at
    // the end of the import step; the same definition appearing twice does no harm.
    uint32_t low = 0, high = w->imported_count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if ((uintptr_t)w->imported[middle] < (uintptr_t)p) low = middle + 1;
        else high = middle;
    }
    return low < w->imported_count && w->imported[low] == p;
}

// A pointer that must name a definition of this dictionary (or an imported one), of the kind when given.
static int32_t known_definition(const ImageWalk *w, const CharacterDef *p, uint32_t kind) {
    // Null passes, so references are optional here, and an import that was not found simply reads
    // as no definition.
    if (p == nullptr) return 1;
    if (!is_imported(w, p)) {
        // The range test must precede the read of p->id. Requiring the dictionary slot to point
        // back at p then rules out pointers into the middle of some other record.
        REQUIRE(inside(w, p, sizeof(CharacterDef), GRANULE));
        REQUIRE(p->id < w->dictionary_size && w->dictionary[p->id] == p);
    }
    // The kind is tested for imported definitions as well, since callers go on to use the pointer
    // as that kind's record.
    return kind == LUMO_KIND_NONE || p->kind == kind;
}

// Record size and alignment of a definition kind; 0 for kinds no definition has.
static size_t definition_size(uint32_t kind, uintptr_t *align) {
    *align = GRANULE;
    switch (kind) {
    case LUMO_KIND_SHAPE:
    case LUMO_KIND_MORPH_SHAPE: return sizeof(ShapeDef);
    case LUMO_KIND_MOVIE_CLIP: return sizeof(MovieClipDef);
    case LUMO_KIND_BITMAP: return sizeof(BitmapDef);
    case LUMO_KIND_SIMPLE_TEXT: return sizeof(SimpleTextDef);
    case LUMO_KIND_EDIT_TEXT: return sizeof(EditTextDef);
    case LUMO_KIND_SIMPLE_BUTTON: return sizeof(SimpleButtonDef);
    case LUMO_KIND_BINARY_DATA: return sizeof(BinaryDataDef);
    case LUMO_KIND_SOUND: return sizeof(SoundDef);
    case LUMO_KIND_FONT: *align = alignof(FontDef); return sizeof(FontDef);
    // A size of 0 makes check_dictionary refuse the slot, so an unknown kind never reaches
    // check_definition.
    default: return 0;
    }
}

// ---- shapes ----

static int32_t check_fill(ImageWalk *w, FillStyle *fill) {
    // Texture handles belong to a running player, so whatever the file holds in this field is
    // dropped.
    fill->texture = nullptr;
    if (fill->type == LUMO_FILL_SOLID) {
        fill->gradient = nullptr;
        return 1;
    }
    REQUIRE(finite_floats(&fill->matrices[0][0], 12));
    switch (fill->type) {
    case LUMO_FILL_LINEAR_GRADIENT:
    case LUMO_FILL_RADIAL_GRADIENT:
    case LUMO_FILL_FOCAL_GRADIENT: {
        GradientRecord *g = fill->gradient;
        // The gradient is claimed as part of this one fill, so two fills cannot share a gradient
        // record.
        REQUIRE(g != nullptr && claim(w, g, sizeof *g, GRANULE));
        REQUIRE(g->count <= LUMO_GRADIENT_MAX_STOPS && g->spread <= 2);
        return finite_floats(&g->focal, 2);
    }
    case LUMO_FILL_REPEATING_BITMAP:
    case LUMO_FILL_CLIPPED_BITMAP:
    case LUMO_FILL_REPEATING_BITMAP_HARD:
    // A bitmap is only looked up, not claimed, because several fills may use the same definition.
    // Its own record is claimed through the dictionary.
    case LUMO_FILL_CLIPPED_BITMAP_HARD: return known_definition(w, (const CharacterDef *)fill->bitmap, LUMO_KIND_BITMAP);
    default: return 0;
    }
}

// One run of an outline. Styled runs (shapes) may carry style arrays, and their vertices index them; end
// outlines of morph shapes and glyphs carry none.
static int32_t check_outline(ImageWalk *w, ShapeOutline *outline, int32_t styled) {
    REQUIRE(finite_floats(outline->bounds, 4));
    REQUIRE(outline->vertex_count >= 1);
    REQUIRE(claim_array(w, outline->vertices, (uint64_t)outline->vertex_count, sizeof(PathVertex), GRANULE));
    int32_t fills = 0, lines = 0;
    if (!styled) {
        REQUIRE(outline->fill_styles == nullptr && outline->line_styles == nullptr && outline->fill_bounds == nullptr);
    }
    if (outline->fill_styles != nullptr) {
        FillStyleArray *array = outline->fill_styles;
        // The count sits inside the array's header, so the header has to be known to lie in the
        // section before it is read. The claim that follows then takes header and styles as one
        // range.
        REQUIRE(inside(w, array, sizeof *array, GRANULE));
        fills = array->count;
        REQUIRE(fills >= 0 && fills <= 0xFFFF);
        REQUIRE(claim(w, array, sizeof *array + (uint64_t)fills * sizeof(FillStyle), GRANULE));
        // The style records are already claimed with the array, so check_fill claims only what
        // they point to.
        for (int32_t i = 0; i < fills; i++) REQUIRE(check_fill(w, &lumo_fill_styles(array)[i]));
    }
    if (outline->line_styles != nullptr) {
        LineStyleArray *array = outline->line_styles;
        REQUIRE(inside(w, array, sizeof *array, GRANULE));
        lines = array->count;
        REQUIRE(lines >= 0 && lines <= 0xFFFF);
        REQUIRE(claim(w, array, sizeof *array + (uint64_t)lines * sizeof(LineStyle), GRANULE));
        for (int32_t i = 0; i < lines; i++) {
            LineStyle *line = &lumo_line_styles(array)[i];
            REQUIRE(check_fill(w, &line->fill));
            REQUIRE(finite_floats(&line->miter_limit, 3));
            REQUIRE(line->start_cap <= LUMO_CAP_SQUARE && line->end_cap <= LUMO_CAP_SQUARE &&
                    line->join <= LUMO_JOIN_MITER);
        }
    }
    // A box per fill style exactly when there are fill styles.
    if (styled && fills > 0) {
        REQUIRE(claim_array(w, outline->fill_bounds, (uint64_t)fills, sizeof(float[4]), GRANULE));
        REQUIRE(finite_floats(&outline->fill_bounds[0][0], (size_t)fills * 4));
    } else {
        REQUIRE(outline->fill_bounds == nullptr);
    }
    uint8_t no_line = 1;
    for (int32_t i = 0; i < outline->vertex_count; i++) {
        const PathVertex *v = &outline->vertices[i];
        REQUIRE(v->type >= LUMO_PATH_MOVE && v->type <= LUMO_PATH_CURVE);
        // A run must open with a move, which gives its first line or curve a starting point.
        REQUIRE(i > 0 || v->type == LUMO_PATH_MOVE);
        REQUIRE(finite_floats(&v->x, 4));
        // Style numbers start at 1 and 0 means none, so a number equal to the count is valid: with
        // 3 fills, 0 to 3 are accepted.
        if (styled) REQUIRE(v->fill0 <= fills && v->fill1 <= fills && v->line <= lines);
        if (v->line != 0) no_line = 0;
    }
    // Worked out from the vertices rather than taken from the file, so the flag cannot disagree
    // with them.
    outline->no_line = no_line;
    return 1;
}

static int32_t has_curves(const ShapeOutline *outlines, uint32_t count) {
    for (uint32_t i = 0; i < count; i++)
        for (int32_t k = 0; k < outlines[i].vertex_count; k++)
            if (outlines[i].vertices[k].type == LUMO_PATH_CURVE) return 1;
    return 0;
}

static int32_t check_outlines(ImageWalk *w, ShapeOutline *outlines, uint32_t count, int32_t styled) {
    REQUIRE(claim_array(w, outlines, count, sizeof(ShapeOutline), GRANULE));
    for (uint32_t i = 0; i < count; i++) REQUIRE(check_outline(w, &outlines[i], styled));
    return 1;
}

static int32_t check_shape_info(ImageWalk *w, ShapeInfo *info, int32_t styled) {
    // The cache and owner fields describe a running player. They are set anew here for outlines of
    // shapes and glyphs alike, as check_font calls this for each glyph.
    info->mesh_cache = nullptr;
    info->owner = w->record;
    info->owner_indirect = 0;
    REQUIRE(check_outlines(w, info->outlines, info->outline_count, styled));
    // claim_array accepts any pointer when the count is 0, so a leftover address is cleared here
    // instead of being kept for later code to follow.
    if (info->outline_count == 0) info->outlines = nullptr;
    info->has_curves = (uint8_t)has_curves(info->outlines, info->outline_count);
    return 1;
}

// The drawing vertices (moves passed over) of a run list, one by one.
typedef struct EdgeCursor {
    const ShapeOutline *outlines;
    uint32_t count;
    uint32_t outline;
    int32_t vertex;
} EdgeCursor;

static const PathVertex *peek_vertex(EdgeCursor *c) {
    // Steps over finished runs. The vertex index returns to 0 with each new run, and null comes
    // back only when no runs are left.
    while (c->outline < c->count && c->vertex >= c->outlines[c->outline].vertex_count) {
        c->outline++;
        c->vertex = 0;
    }
    return c->outline < c->count ? &c->outlines[c->outline].vertices[c->vertex] : nullptr;
}

static const PathVertex *next_edge(EdgeCursor *c) {
    for (;;) {
        const PathVertex *v = peek_vertex(c);
        // The comma steps past the vertex before its type is tested, so moves are consumed on the
        // way and the cursor ends up just after the edge that is returned.
        if (v == nullptr || (c->vertex++, v->type != LUMO_PATH_MOVE)) return v;
    }
}

// Morph shapes interpolate edge by edge: every start edge has an end edge of its type, and what is left
// of the end edges starts a new run.
static int32_t check_morph_pairs(const ShapeDef *shape) {
    EdgeCursor start = {shape->info.outlines, shape->info.outline_count, 0, 0};
    EdgeCursor end = {shape->end_outlines, shape->end_outline_count, 0, 0};
    for (;;) {
        const PathVertex *a = next_edge(&start);
        if (a == nullptr) break;
        const PathVertex *e = next_edge(&end);
        // Only edges are paired, so the two sides may place their moves differently: move, line,
        // curve matches move, line, move, curve. A line against a curve, or an end side that runs
        // out first, fails.
        REQUIRE(e != nullptr && e->type == a->type);
    }
    // Peeking keeps a move visible where next_edge would skip it. Edges left over directly after
    // the last paired one therefore fail, while leftovers that begin with a move pass.
    const PathVertex *rest = peek_vertex(&end);
    return rest == nullptr || rest->type == LUMO_PATH_MOVE;
}

static int32_t check_shape(ImageWalk *w, ShapeDef *shape) {
    REQUIRE(finite_floats(shape->bounds, 4));
    REQUIRE(check_shape_info(w, &shape->info, 1));
    // Plain and morph shapes share one record type, so the morph-only end fields are emptied for a
    // plain shape and cannot carry stray pointers.
    if (shape->head.kind == LUMO_KIND_SHAPE) {
        shape->end_outline_count = 0;
        shape->end_has_curves = 0;
        shape->end_outlines = nullptr;
        lumo_shape_note_overhang(shape);
        return 1;
    }
    REQUIRE(finite_floats(shape->union_bounds, 4) && finite_floats(shape->end_bounds, 4));
    // End outlines go through without styles: a style array or fill boxes on them makes the file
    // corrupt.
    REQUIRE(check_outlines(w, shape->end_outlines, shape->end_outline_count, 0));
    if (shape->end_outline_count == 0) shape->end_outlines = nullptr;
    shape->end_has_curves = (uint8_t)has_curves(shape->end_outlines, shape->end_outline_count);
    lumo_shape_note_overhang(shape);
    // This comes last because it reads the vertices of both lists, which must already be known to
    // lie in the section.
    return check_morph_pairs(shape);
}

// ---- timelines ----

static int32_t check_filters(ImageWalk *w, FilterRecord *filters, uint32_t count) {
    REQUIRE(claim_array(w, filters, count, sizeof(FilterRecord), GRANULE));
    for (uint32_t i = 0; i < count; i++) {
        FilterRecord *r = &filters[i];
        switch (r->head.id) {
        case LUMO_FILTER_DROP_SHADOW:
        case LUMO_FILTER_BLUR: break;
        case LUMO_FILTER_GLOW:
            REQUIRE(r->glow.color_count == 0);
            r->glow.colors = nullptr;
            r->glow.ratios = nullptr;
            break;
        case LUMO_FILTER_BEVEL:
            r->bevel.color_count = 0;
            r->bevel.colors = nullptr;
            r->bevel.ratios = nullptr;
            break;
        case LUMO_FILTER_GRADIENT_GLOW:
        case LUMO_FILTER_GRADIENT_BEVEL: {
            uint32_t colors = r->head.id == LUMO_FILTER_GRADIENT_GLOW ? r->gradient_glow.color_count
                                                                      : r->gradient_bevel.color_count;
            uint8_t **table = r->head.id == LUMO_FILTER_GRADIENT_GLOW ? &r->gradient_glow.colors : &r->gradient_bevel.colors;
            uint8_t **ratios = r->head.id == LUMO_FILTER_GRADIENT_GLOW ? &r->gradient_glow.ratios : &r->gradient_bevel.ratios;
            // A colour takes 4 bytes and a ratio 1, so 3 stops need 12 and 3 bytes. Both arrays
            // follow the same count and must either both be present or both be unused.
            REQUIRE(claim_array(w, *table, colors, 4, GRANULE) && claim_array(w, *ratios, colors, 1, GRANULE));
            if (colors == 0) *table = *ratios = nullptr;
            break;
        }
        case LUMO_FILTER_CONVOLUTION: {
            // The matrix size is the product of its sides: 3 by 3 means 9 floats, 36 bytes. If
            // either side is 0 there are no values and the pointer is cleared.
            uint32_t values = (uint32_t)r->convolution.matrix_x * r->convolution.matrix_y;
            REQUIRE(claim_array(w, r->convolution.matrix, values, sizeof(float), GRANULE));
            if (values == 0) r->convolution.matrix = nullptr;
            break;
        }
        // The count is fixed at 20, so unlike the other arrays here this one can never be null.
        case LUMO_FILTER_COLOR_MATRIX: REQUIRE(claim_array(w, r->color_matrix.matrix, 20, sizeof(float), GRANULE)); break;
        default: return 0;
        }
    }
    return 1;
}

static int32_t check_cxform(ImageWalk *w, Cxform *cx) {
    REQUIRE(cx != nullptr && claim(w, cx, sizeof *cx, GRANULE));
    return finite_floats(cx->mult, 4);
}

static int32_t check_place(ImageWalk *w, PlaceCommand *c, uint32_t depth_limit) {
    // A place command comes in several lengths. The head is tested first because
    // lumo_place_command_size reads the command to learn its length, and only then can the whole
    // of it be claimed.
    REQUIRE(inside(w, c, LUMO_PLACE_SIZE_HEAD, GRANULE));
    REQUIRE(claim(w, c, lumo_place_command_size(c), GRANULE));
    REQUIRE(c->depth < depth_limit);
    REQUIRE(known_definition(w, c->definition, LUMO_KIND_NONE));
    REQUIRE(finite_floats(c->matrix, 6));
    REQUIRE(c->blend_mode <= LUMO_BLEND_UNSET);  // 0 from PlaceObject, which states none
    // Reset rather than checked; a value from the file is not kept. Tab index commands get the
    // same mark in check_commands.
    c->end_frame = LUMO_END_FRAME_UNSET;
    if (c->flags & LUMO_PLACE_HAS_NAME) REQUIRE(claim_string16(w, c->name));
    if (c->flags & LUMO_PLACE_HAS_CXFORM) REQUIRE(check_cxform(w, c->cxform));
    // The shorter forms end before the class name and the filters, so reading those fields would
    // run into whatever follows the command.
    if (lumo_place_command_size(c) < LUMO_PLACE_SIZE_WHOLE) return 1;
    if (c->flags & LUMO_PLACE_HAS_CLASS_NAME) REQUIRE(claim_string16(w, c->class_name));
    // An unset filter list differs from a list of 0 filters. Only a list that was really given is
    // checked, and an empty one gets a null pointer.
    if (c->filter_count != LUMO_PLACE_FILTERS_UNSET) {
        REQUIRE(c->filter_count <= 255);
        REQUIRE(check_filters(w, c->filters, c->filter_count));
        if (c->filter_count == 0) c->filters = nullptr;
    }
    return 1;
}

static int32_t check_sound_command(ImageWalk *w, SoundCommand *c) {
    REQUIRE(claim(w, c, sizeof *c, GRANULE));
    REQUIRE(claim_string16(w, c->class_name));
    REQUIRE(c->info.envelope_count <= 255);
    REQUIRE(claim_array(w, c->info.envelope, c->info.envelope_count, sizeof(LumoSoundEnvelopePoint), GRANULE));
    if (c->info.envelope_count == 0) c->info.envelope = nullptr;
    REQUIRE(finite_floats(&c->info.start_time, 1));
    // The mixer turns the start time into a frame number: it stays within what that can be.
    float start = c->info.start_time;
    // Negative times become 0 and late ones are cut to the limit. The finite test above has
    // already refused NaN, which these comparisons would have turned into 0.
    c->info.start_time = start > 0.0f ? LUMO_MIN(start, (float)LUMO_SOUND_START_TIME_LIMIT_MS) : 0.0f;
    return 1;
}

// A command list in file order; depths stay below the timeline's depth count.
static int32_t check_commands(ImageWalk *w, FrameCommandList *list, uint32_t depth_limit) {
    FrameCommand *last = nullptr;
    for (FrameCommand *c = list->head; c != nullptr; c = c->next) {
        // Commands of all types share this beginning, so it is tested before the type is read.
        // Each case then claims the full size of its own type. Coming back to an earlier command
        // fails on that claim, which ends a looping list.
        REQUIRE(inside(w, c, sizeof(FrameCommand), GRANULE));
        switch (c->type) {
        case LUMO_COMMAND_END_FRAME: REQUIRE(claim(w, c, sizeof(FrameCommand), GRANULE)); break;
        case LUMO_COMMAND_PLACE: REQUIRE(check_place(w, (PlaceCommand *)c, depth_limit)); break;
        case LUMO_COMMAND_REMOVE: {
            RemoveCommand *remove = (RemoveCommand *)c;
            REQUIRE(claim(w, remove, sizeof *remove, GRANULE));
            REQUIRE(remove->depth < depth_limit && known_definition(w, remove->definition, LUMO_KIND_NONE));
            break;
        }
        case LUMO_COMMAND_SET_TAB_INDEX: {
            TabIndexCommand *tab = (TabIndexCommand *)c;
            REQUIRE(claim(w, tab, sizeof *tab, GRANULE) && tab->depth < depth_limit);
            tab->frame = LUMO_END_FRAME_UNSET;
            break;
        }
        case LUMO_COMMAND_LABEL: {
            LabelCommand *label = (LabelCommand *)c;
            REQUIRE(claim(w, label, sizeof *label, GRANULE));
            REQUIRE(label->label != nullptr && claim_string16(w, label->label));
            break;
        }
        case LUMO_COMMAND_START_SOUND: REQUIRE(check_sound_command(w, (SoundCommand *)c)); break;
        default: return 0;
        }
        last = c;
    }
    // The tail must be the last command reached, or null for an empty list; otherwise commands
    // added at the tail would be lost or land in the wrong place.
    return list->tail == last;
}

// ---- the other definitions ----

static int32_t check_clip(ImageWalk *w, MovieClipDef *clip) {
    if (clip->scaling_grid != nullptr) {
        REQUIRE(claim(w, clip->scaling_grid, sizeof(ScalingGrid), GRANULE));
        REQUIRE(finite_floats(&clip->scaling_grid->x0, 4));
    }
    // At least one depth is required, and the commands below must use depths smaller than this
    // count.
    REQUIRE(clip->depth_count >= 1 && clip->depth_count <= DEPTH_LIMIT);
    clip->timeline_reserved = nullptr;  // the player prepares the commands
    return check_commands(w, &clip->commands, clip->depth_count);
}

static int32_t check_bitmap(ImageWalk *w, BitmapDef *bitmap) {
    switch (bitmap->tag_code) {
    case LUMO_TAG_DEFINE_BITS:
    case LUMO_TAG_DEFINE_BITS_JPEG2:
    case LUMO_TAG_DEFINE_BITS_JPEG3:
    case LUMO_TAG_DEFINE_BITS_LOSSLESS:
    case LUMO_TAG_DEFINE_BITS_LOSSLESS2: break;
    default: return 0;
    }
    REQUIRE(bitmap->channels == 3 || bitmap->channels == 4);
    REQUIRE(claim_array(w, bitmap->data, bitmap->data_length, 1, GRANULE));
    // With no stored bytes the pointer becomes null, which both bitmap decoders test first and
    // answer by writing nothing.
    if (bitmap->data_length == 0) bitmap->data = nullptr;
    bitmap->flags &= (uint8_t)(0xF0u);  // the threshold index; the texture marks are the run time's
    bitmap->texture = nullptr;
    bitmap->pixels = nullptr;
    bitmap->texture_scale_x = 1.0f;
    bitmap->texture_scale_y = 1.0f;
    bitmap->texture_offset_x = 0.0f;
    bitmap->texture_offset_y = 0.0f;
    return 1;
}

static int32_t check_text(ImageWalk *w, SimpleTextDef *text) {
    REQUIRE(finite_floats(text->bounds, 4) && finite_floats(text->matrix, 6));
    for (TextRecord *record = text->records; record != nullptr; record = record->next) {
        REQUIRE(inside(w, record, sizeof *record, GRANULE));
        // The glyphs follow directly behind the record and are claimed together with it. As with
        // the commands, a record met twice fails here, so the list must end.
        REQUIRE(claim(w, record, sizeof *record + (uint64_t)record->glyph_count * sizeof(TextGlyph), GRANULE));
        REQUIRE(known_definition(w, (const CharacterDef *)(void *)record->font, LUMO_KIND_FONT));
        // Without a font there is no glyph count to test the indices against, so they stay
        // unchecked. This also covers a font import that was not found.
        if (record->font == nullptr) continue;
        const TextGlyph *glyphs = lumo_text_record_glyphs(record);
        for (uint32_t i = 0; i < record->glyph_count; i++) REQUIRE(glyphs[i].index < record->font->glyph_count);
    }
    return 1;
}

static int32_t check_edit_text(ImageWalk *w, EditTextDef *edit) {
    REQUIRE(finite_floats(edit->bounds, 4));
    REQUIRE(edit->alignment >= 0 && edit->alignment <= 3);
    // A font id of 0, one beyond the dictionary or one whose slot is empty is allowed and just
    // names no font here. What is refused is an id that leads to a definition of another kind.
    if (edit->font_id != 0 && edit->font_id < w->dictionary_size) {
        const CharacterDef *font = w->dictionary[edit->font_id];
        REQUIRE(font == nullptr || font->kind == LUMO_KIND_FONT);
    }
    REQUIRE(claim_string16(w, edit->font_class) && claim_string16(w, edit->initial_text));
    // A missing text is replaced by a static empty string, so later code can read initial_text
    // without testing for null.
    if (edit->initial_text == nullptr) edit->initial_text = k_empty_text;
    return 1;
}

static int32_t check_button(ImageWalk *w, SimpleButtonDef *button) {
    REQUIRE(finite_floats(button->cxform.mult, 4));
    REQUIRE(claim_array(w, button->records, button->record_count, sizeof(ButtonRecord), GRANULE));
    if (button->record_count == 0) button->records = nullptr;
    uint32_t deepest = 0;
    for (uint32_t i = 0; i < button->record_count; i++) {
        ButtonRecord *record = &button->records[i];
        // Records must come in rising depth order; equal depths are allowed.
        REQUIRE(i == 0 || record->depth >= button->records[i - 1].depth);
        REQUIRE((record->blend_mode >= LUMO_BLEND_NORMAL && record->blend_mode <= LUMO_BLEND_UNSET) ||
                record->blend_mode == LUMO_BLEND_UNKNOWN);
        REQUIRE(finite_floats(record->matrix, 6) && finite_floats(record->cxform.mult, 4));
        REQUIRE(check_filters(w, record->filters, record->filter_count));
        if (record->filter_count == 0) record->filters = nullptr;
        // Only records shown in the up, over or down state count. With depths 1, 3 and 7, where 7
        // is used for none of these states, the deepest is 3 and depth_count becomes 4.
        if ((record->states & (LUMO_BUTTON_UP | LUMO_BUTTON_OVER | LUMO_BUTTON_DOWN)) && record->depth > deepest)
            deepest = record->depth;
    }
    button->depth_count = deepest + 1;
    return 1;
}

static int32_t check_sound(ImageWalk *w, SoundDef *sound) {
    REQUIRE(sound->sample_rate == 5500 || sound->sample_rate == 11025 || sound->sample_rate == 22050 ||
            sound->sample_rate == 44100);
    REQUIRE((sound->bits == 8 || sound->bits == 16) && (sound->channels == 1 || sound->channels == 2));
    // Uncompressed sounds hold every frame their count names (the decoder pads with silence).
    uint64_t bytes = sound->data_length;
    if (sound->format == LUMO_SOUND_PCM || sound->format == LUMO_SOUND_PCM_LE) {
        // Sixteen-bit stereo with 1000 frames needs 2 * 2 * 1000 = 4000 bytes. A shorter
        // data_length is accepted as long as the gap stays within the pad limit.
        uint64_t needed = (uint64_t)(sound->bits / 8) * sound->channels * sound->sample_count;
        REQUIRE(needed <= bytes || needed - bytes <= LUMO_SOUND_PAD_LIMIT);
        // The larger size is what gets claimed, so the padding behind the data must lie in the
        // section too and belong to no other record.
        bytes = LUMO_MAX(bytes, needed);
    }
    REQUIRE(claim_array(w, sound->data, bytes, 1, GRANULE));
    if (bytes == 0) sound->data = nullptr;
    return 1;
}

static int32_t check_binary(ImageWalk *w, BinaryDataDef *binary) {
    REQUIRE(claim_array(w, binary->data, binary->length, 1, GRANULE));
    if (binary->length == 0) binary->data = nullptr;
    return 1;
}

// A font keeps its name and style; the rest of its record belongs to the text engine of this player.
static int32_t check_font(ImageWalk *w, FontDef *font) {
    REQUIRE(font->version >= 1 && font->version <= 3);
    uint32_t count = font->glyph_count;
    REQUIRE(claim_array(w, font->glyphs, count, sizeof(ShapeInfo), GRANULE));
    for (uint32_t i = 0; i < count; i++) REQUIRE(check_shape_info(w, &font->glyphs[i], 0));
    if (font->codes != nullptr) REQUIRE(claim_array(w, font->codes, count, sizeof(uint16_t), GRANULE));
    // A font with layout must bring an advance for each glyph: when the pointer is null and there
    // are glyphs, claim_array fails. Without layout the array is optional.
    if (font->advances != nullptr || (font->has_layout && count > 0))
        REQUIRE(claim_array(w, font->advances, count, sizeof(float), GRANULE));
    if (font->advances != nullptr && count > 0) REQUIRE(finite_floats(font->advances, count));
    REQUIRE(claim_array(w, font->kerning, font->kerning_count, sizeof(FontKerning), GRANULE));
    REQUIRE(finite_floats(font->bounds, 4));
    if (count == 0) font->glyphs = nullptr, font->codes = nullptr, font->advances = nullptr;
    if (font->kerning_count == 0) font->kerning = nullptr;
    // The three values are saved before the record is cleared. The name string itself stays in the
    // section; only the pointer to it is put back.
    lumo_char16 *name = font->record.name;
    uint8_t bold = font->record.bold, italic = font->record.italic;
    REQUIRE(claim_string16(w, name));
    memset(&font->record, 0, sizeof font->record);
    font->record.name = name;
    font->record.bold = bold;
    font->record.italic = italic;
    // A player's own fonts carry their glyph cache heads; a library's get them in each player's instance.
    if (w->record->library_slot < 0 && count > 0) {
        // One cache head per glyph, all starting out null. The table comes from the record's
        // arena, not from the file's section.
        font->record.glyph_cache_heads = (struct GlyphCacheEntry **)lumo_arena_alloc_tagged(
            w->record, w->record, count * sizeof(void *), LUMO_MEM_DICT_FONT_CACHE_TABLE);
        memset(font->record.glyph_cache_heads, 0, count * sizeof(void *));
    }
    return 1;
}

static int32_t check_definition(ImageWalk *w, CharacterDef *definition) {
    // Set to this record's own slot, whatever the file holds. adopt_header and the font setup at
    // the end of creation compare it to tell own definitions from imported ones.
    definition->library_slot = w->record->library_slot;
    definition->link_reserved = nullptr;
    definition->class_name = nullptr;
    definition->script_class = nullptr;
    switch (definition->kind) {
    case LUMO_KIND_SHAPE:
    case LUMO_KIND_MORPH_SHAPE: return check_shape(w, (ShapeDef *)definition);
    case LUMO_KIND_MOVIE_CLIP: return check_clip(w, (MovieClipDef *)definition);
    case LUMO_KIND_BITMAP: return check_bitmap(w, (BitmapDef *)definition);
    case LUMO_KIND_SIMPLE_TEXT: return check_text(w, (SimpleTextDef *)definition);
    case LUMO_KIND_EDIT_TEXT: return check_edit_text(w, (EditTextDef *)definition);
    case LUMO_KIND_SIMPLE_BUTTON: return check_button(w, (SimpleButtonDef *)definition);
    case LUMO_KIND_BINARY_DATA: return check_binary(w, (BinaryDataDef *)definition);
    case LUMO_KIND_SOUND: return check_sound(w, (SoundDef *)definition);
    case LUMO_KIND_FONT: return check_font(w, (FontDef *)definition);
    default: return 0;
    }
}

// Every slot holds null, an imported definition, or a definition of this section under its own id.
static int32_t check_dictionary(ImageWalk *w) {
    // This first pass claims each definition's full record before any contents are checked. The
    // second pass follows references to higher ids, such as a text reading its font's glyph count,
    // and that needs those records to be known already.
    for (uint32_t id = 0; id < w->dictionary_size; id++) {
        CharacterDef *definition = w->dictionary[id];
        // Imported definitions live outside this section and belong to their library, so they are
        // neither claimed nor changed here.
        if (definition == nullptr || is_imported(w, definition)) continue;
        REQUIRE(inside(w, definition, sizeof(CharacterDef), GRANULE));
        uintptr_t align;
        size_t size = definition_size(definition->kind, &align);
        // As the id must equal the slot, one definition cannot fill two slots.
        REQUIRE(size != 0 && definition->id == id && claim(w, definition, size, align));
    }
    for (uint32_t id = 0; id < w->dictionary_size; id++) {
        CharacterDef *definition = w->dictionary[id];
        if (definition != nullptr && !is_imported(w, definition)) REQUIRE(check_definition(w, definition));
    }
    return 1;
}

// ---- the movie's tables ----

static int32_t check_tables(ImageWalk *w, LumoMovieHeaderRecord *h) {
    REQUIRE(claim_array(w, h->exports, h->export_count, sizeof(ExportEntry), GRANULE));
    for (uint32_t i = 0; i < h->export_count; i++) {
        ExportEntry *entry = &h->exports[i];
        // Entries without a definition or a name pass, for instance an export whose imported
        // definition was not found.
        REQUIRE(known_definition(w, entry->definition, LUMO_KIND_NONE) && claim_string16(w, entry->name));
        entry->reserved = 0;
    }
    REQUIRE(claim_array(w, h->linkage, h->linkage_count, sizeof(LinkageEntry), GRANULE));
    for (uint32_t i = 0; i < h->linkage_count; i++) {
        LinkageEntry *entry = &h->linkage[i];
        REQUIRE(known_definition(w, entry->definition, LUMO_KIND_NONE) && claim_string16(w, entry->class_name));
    }
    REQUIRE(claim_array(w, h->scenes, h->scene_count, sizeof(SceneEntry), GRANULE));
    for (uint32_t i = 0; i < h->scene_count; i++) REQUIRE(claim_string16(w, h->scenes[i].name));
    REQUIRE(claim_array(w, h->frame_labels, h->frame_label_count, sizeof(FrameLabelEntry), GRANULE));
    for (uint32_t i = 0; i < h->frame_label_count; i++) REQUIRE(claim_string16(w, h->frame_labels[i].label));
    for (AbcBlock *block = h->abc_blocks; block != nullptr; block = block->next) {
        REQUIRE(inside(w, block, sizeof *block, GRANULE));
        // The block's bytes follow its header and are claimed with it, which also stops a list
        // that leads back to an earlier block.
        REQUIRE(claim(w, block, sizeof *block + (uint64_t)block->length, GRANULE));
        // Only the run-entry mark is kept from the file; the other flag bits start out clear.
        block->flags &= ABC_BLOCK_RUN_ENTRY;
    }
    REQUIRE(claim_array(w, h->jpeg_tables, h->jpeg_tables_length, 1, GRANULE));
    REQUIRE(claim_string8(w, h->file_name) && claim_string16(w, h->library_url));
    REQUIRE(h->root_deepest_depth < DEPTH_LIMIT);
    // The deepest depth is below DEPTH_LIMIT, so adding 1 gives a count of at most 65536, the same
    // bound check_clip sets for clips.
    return check_commands(w, &h->root_timeline, h->root_deepest_depth + 1);
}

// ---- imports ----

// Resolves the import groups into the dictionary and collects the imported definitions for the walk.
// Unknown libraries and names are reported (407) and leave their slots empty.
static int32_t resolve_imports(ImageWalk *w, const LumoMovieHeaderRecord *h, int32_t *imports, int32_t *import_count) {
    *import_count = 0;
    uint64_t names = 0;
    REQUIRE(h->import_group_count == 0 ||
            (h->import_groups != nullptr && inside(w, h->import_groups, (uint64_t)h->import_group_count * sizeof(LumoImportGroup), GRANULE)));
    for (uint32_t g = 0; g < h->import_group_count; g++) {
        const LumoImportGroup *group = &h->import_groups[g];
        REQUIRE(group->name_count == 0 ||
                (group->names != nullptr && inside(w, group->names, (uint64_t)group->name_count * sizeof(LumoImportName), GRANULE)));
        names += group->name_count;
    }
    if (names > 0) {
        // Refusing more names than the dictionary has slots also bounds the size of the temporary
        // array allocated next.
        REQUIRE(names <= w->dictionary_size);
        w->imported = (CharacterDef **)lumo_alloc(w->record, w->record, (size_t)names * sizeof(CharacterDef *),
                                                  LUMO_MEM_LOAD_GROWABLETEMP, LUMO_HERE);
    }
    for (uint32_t g = 0; g < h->import_group_count; g++) {
        const LumoImportGroup *group = &h->import_groups[g];
        REQUIRE(string16_length(w, group->url) >= 0);
        int32_t slot = lumo_library_find_by_name(group->url);
        Lumo *library = lumo_library_from_slot(slot);
        if (library == nullptr) {
            lumo_report(w->record, LUMO_ERROR_LIBRARY, "Lumo tried to import from undeclared library '%S'", group->url);
        } else {
            int32_t known = 0;
            // A library named by several groups is listed only once.
            for (int32_t i = 0; i < *import_count; i++) known |= imports[i] == slot;
            if (!known && *import_count < LUMO_IMPORT_LIST_MAX) imports[(*import_count)++] = slot;
        }
        for (uint32_t n = 0; n < group->name_count; n++) {
            const LumoImportName *name = &group->names[n];
            REQUIRE(name->character_id < w->dictionary_size && string16_length(w, name->name) >= 0);
            CharacterDef *definition = nullptr;
            if (library != nullptr) {
                definition = lumo_library_find_export(library, name->name);
                if (definition == nullptr)
                    lumo_report(w->record, LUMO_ERROR_LIBRARY,
                                "Lumo tried to report '%S' from library '%S', but there was no definition for it",
                                name->name, group->url);
            }
            // The slot is written even when nothing was found, so it becomes null instead of
            // keeping what the file had there.
            w->dictionary[name->character_id] = definition;
            if (definition != nullptr) w->imported[w->imported_count++] = definition;
        }
    }
    // is_imported searches this array by halves, so it has to be sorted before the walk asks its
    // first question.
    if (w->imported_count > 1) qsort(w->imported, w->imported_count, sizeof *w->imported, compare_addresses);
    // The fields that take imported definitions.
    REQUIRE(h->import_ref_count == 0 ||
            (h->import_refs != nullptr && inside(w, h->import_refs, (uint64_t)h->import_ref_count * sizeof(LumoImportRef), GRANULE)));
    // Each entry names a place in the section, as an offset from its start, that is to hold a
    // pointer to an imported definition. An import that was not found writes null there, which
    // known_definition accepts.
    for (uint32_t i = 0; i < h->import_ref_count; i++) {
        LumoImportRef ref = h->import_refs[i];
        // Never into the header record, whose values are read outside the walk.
        REQUIRE(ref.character_id < w->dictionary_size && ref.offset % GRANULE == 0 &&
                ref.offset >= sizeof(LumoMovieHeaderRecord) && (uint64_t)ref.offset + sizeof(void *) <= w->end - w->start);
        CharacterDef *definition = w->dictionary[ref.character_id];
        memcpy((uint8_t *)w->start + ref.offset, &definition, sizeof definition);
    }
    return 1;
}

// ---- creation ----

// Byte source of the JPEG tables over the header's bytes.
typedef struct ByteReader {
    const uint8_t *cursor;
    const uint8_t *end;
} ByteReader;

static int32_t read_table_byte(void *user) {
    ByteReader *reader = (ByteReader *)user;
    // Past the last byte this returns -1, which no byte value can be, so the end of the tables
    // stays distinct from data.
    return reader->cursor < reader->end ? *reader->cursor++ : -1;
}

// The header record's values into the record (the walk has checked them).
static void adopt_header(Lumo *record, const LumoMovieHeaderRecord *h, const LumoPlayerConfig *config) {
    record->dictionary = h->dictionary;
    record->dictionary_size = h->dictionary_size;
    record->dictionary_in_image = 1;
    // The name stored in the file wins; the one from the configuration is used only when the file
    // has none.
    lumo_copy_name(record->file_name, FILE_NAME_CAPACITY,
              h->file_name != nullptr ? h->file_name : (config != nullptr ? config->file_name : nullptr));
    record->root_timeline = h->root_timeline;
    record->root_deepest_depth = h->root_deepest_depth;
    record->frame_labels = h->frame_label_count > 0 ? h->frame_labels : nullptr;
    record->frame_label_count = h->frame_label_count;
    record->scenes = h->scene_count > 0 ? h->scenes : nullptr;
    record->scene_count = h->scene_count;
    memcpy(record->frame_rect, h->frame_rect, sizeof record->frame_rect);
    // The subtraction cannot overflow, because check_header_values has already made sure both
    // differences fit in 32 bits.
    record->properties.stage_width = h->frame_rect[2] - h->frame_rect[0];
    record->properties.stage_height = h->frame_rect[3] - h->frame_rect[1];
    record->frame_count = h->frame_count;
    record->root_frame_count = h->root_frame_count;
    memcpy(record->background, h->background, sizeof record->background);
    record->has_metadata = (h->flags & LUMO_MOVIE_HAS_METADATA) != 0;
    record->properties.frame_rate = h->frame_rate;
    record->properties.file_frame_rate = h->frame_rate;
    record->properties.zero = 0;
    // The period is the inverse of the rate: 25 frames a second give 0.04. check_header_values has
    // refused rates that are zero, negative or not finite.
    record->frame_period = (double)(1.0f / h->frame_rate);
    record->exports = h->export_count > 0 ? h->exports : nullptr;
    record->export_count = h->export_count;
    record->linkage = h->linkage_count > 0 ? h->linkage : nullptr;
    record->linkage_count = h->linkage_count;
    record->has_abc = h->has_abc != 0;
    record->abc_blocks = h->abc_blocks;
    record->abc_blocks_tail = nullptr;
    // The tail is found by following the list to its end; with no blocks it stays null.
    for (AbcBlock *block = h->abc_blocks; block != nullptr; block = block->next) record->abc_blocks_tail = block;
    for (uint32_t id = 0; id < h->dictionary_size; id++) {
        const CharacterDef *definition = h->dictionary[id];
        // Imported bitmaps sit in the dictionary too but carry their library's slot, so they are
        // left out of this count.
        if (definition != nullptr && definition->kind == LUMO_KIND_BITMAP && definition->library_slot == record->library_slot)
            record->bitmap_count++;
    }
    if (h->jpeg_tables_length > 0) {
        ByteReader reader = {h->jpeg_tables, h->jpeg_tables + h->jpeg_tables_length};
        // These are the tables that lumo_decode_jpeg_bitmap uses for DefineBits images. The reader
        // lives on the stack, so it serves only during this call.
        record->jpeg_tables = lumo_jpeg_create_tables(record->heap, read_table_byte, &reader);
    }
}

// The header's values that no record check covers.
static int32_t check_header_values(const LumoMovieHeaderRecord *h) {
    // The differences are taken in 64 bits because the edges are 32-bit: from -2147483648 to
    // 2147483647 is 4294967295, which would overflow an int.
    int64_t width = (int64_t)h->frame_rect[2] - h->frame_rect[0];
    int64_t height = (int64_t)h->frame_rect[3] - h->frame_rect[1];
    REQUIRE(width >= INT32_MIN && width <= INT32_MAX && height >= INT32_MIN && height <= INT32_MAX);
    REQUIRE(finite_floats(&h->frame_rate, 1) && h->frame_rate > 0.0f);
    REQUIRE(h->frame_count <= 0xFFFF && h->root_frame_count <= 0x10000);
    // Caps the dictionary at 65536 slots, ids 0 to 65535.
    REQUIRE(h->dictionary_size <= 0x10000);
    return 1;
}

// Reads and checks the movie section; 1 when the record holds the movie, 0 after reporting.
static int32_t load_movie(Lumo *record, const LumoLoadedSection *section, const LumoPlayerConfig *config,
                          int32_t *imports, int32_t *import_count) {
    ImageWalk walk;
    // Clearing the walk leaves both temporary arrays null, so the frees at the end also fit the
    // case where the header is refused before anything is allocated.
    memset(&walk, 0, sizeof walk);
    walk.record = record;
    walk.start = (uintptr_t)section->address;
    walk.end = walk.start + section->size;
    LumoMovieHeaderRecord *h = (LumoMovieHeaderRecord *)(void *)section->address;
    int32_t ok = section->kind == LUMO_SECTION_MOVIE && section->size >= LUMO_MOVIE_HEADER_MIN_SIZE &&
                 check_header_values(h);
    if (ok) {
        // One bit per granule, rounded up with some room to spare: a section of 516 bytes touches
        // granules 0 to 64, and (64 + 64) / 64 gives the 2 words this takes.
        size_t words = ((size_t)section->size / GRANULE + 64) / 64;
        walk.claimed = (uint64_t *)lumo_alloc(record, record, words * sizeof(uint64_t), LUMO_MEM_LOAD_GROWABLETEMP,
                                              LUMO_HERE);
        memset(walk.claimed, 0, words * sizeof(uint64_t));
        walk.dictionary = h->dictionary;
        walk.dictionary_size = h->dictionary_size;
        // The header and the dictionary array are claimed before anything else, so no record found
        // later can overlap them.
        ok = claim(&walk, h, LUMO_MOVIE_HEADER_MIN_SIZE, GRANULE) &&
             claim_array(&walk, h->dictionary, h->dictionary_size, sizeof(CharacterDef *), GRANULE);
    }
    // Imports first: the walk then sees every field that holds an imported definition.
    if (ok) ok = resolve_imports(&walk, h, imports, import_count);
    if (ok) ok = check_dictionary(&walk) && check_tables(&walk, h);
    // The record takes over the movie's values only after all checks have passed, so a corrupt
    // file does not leave it with a half-checked dictionary.
    if (ok) adopt_header(record, h, config);
    lumo_free(record, walk.claimed);
    lumo_free(record, walk.imported);
    if (!ok) lumo_report(record, LUMO_ERROR_LOAD, k_corrupt);
    return ok;
}

// The platform texture metadata: a 16-bit count, the pointer word, then the 12-byte entries.
static int32_t adopt_metadata(Lumo *record, const LumoLoadedSection *section) {
    if (section->size < sizeof(LumoTextureMetadata)) return 0;
    LumoTextureMetadata *metadata = (LumoTextureMetadata *)(void *)section->address;
    // The subtraction is valid because the size was tested just above, and the product is made in
    // 64 bits so that it cannot wrap.
    if ((uint64_t)metadata->count * LUMO_TEXTURE_METADATA_ENTRY_SIZE > section->size - sizeof *metadata) return 0;
    // The entries pointer is computed here from the section's address; the value stored in the
    // file is not used.
    metadata->entries = section->address + sizeof *metadata;
    record->texture_metadata = metadata;
    return 1;
}

int32_t lumo_create_from_lumo_file(Lumo *record, const lumo_char16 *url, const void *data, size_t size,
                                   LumoPlayerConfig *config, int32_t in_place) {
    lumo_copy_name(record->name, NAME_CAPACITY, config != nullptr ? config->name : nullptr);
    // A url marks a library and null a player. The slot is claimed this early because its number
    // goes into the fixup tables below and later into each definition.
    if (url != nullptr && !lumo_claim_library_slot(record)) return 0;
    record->movie_size = size;
    lumo_fontcache_reset(record, 0);

    LumoLoadedSection sections[LUMO_FILE_RECORDED_MAX];
    LumoFixupTables tables;
    memset(&tables, 0, sizeof tables);
    tables.values[LUMO_SUBSTITUTE_OWNER] = (uint64_t)(uintptr_t)record;
    tables.bytes[LUMO_SUBSTITUTE_SLOT] = (uint8_t)record->library_slot;
    LumoFileRead read;
    memset(&read, 0, sizeof read);
    // Only the movie and texture metadata sections are asked for.
    read.load_mask = (1u << LUMO_SECTION_MOVIE) | (1u << LUMO_SECTION_TEXTURE_METADATA);
    read.sections = sections;
    read.capacity = LUMO_FILE_RECORDED_MAX;
    read.tables = &tables;
    read.owner = record;
    read.may_use_in_place = in_place;
    read.scratch = (uint8_t *)lumo_temp_alloc(record, LUMO_FILE_PROGRAM_MAX);
    if (read.scratch == nullptr) return 0;
    int32_t error = lumo_file_read(data, size, &read);
    // The scratch memory is needed only while the file is read, so it is given back before the
    // error is looked at, on success and failure alike.
    lumo_temp_free(record, LUMO_FILE_PROGRAM_MAX);
    if (config != nullptr) config->converted_value = read.swf_version;
    // Without this test a read that succeeds but delivers no section would let load_movie use
    // sections[0], which was never filled in.
    if (error == LUMO_FILE_OK && read.count == 0) error = LUMO_FILE_BAD_FIXUPS;
    if (error != LUMO_FILE_OK) {
        lumo_report(record, LUMO_ERROR_LOAD, reader_message(error));
        return 0;
    }
    record->properties.version = (int32_t)read.swf_version;

    int32_t imports[LUMO_IMPORT_LIST_MAX];
    int32_t import_count = 0;
    // The movie has to be the first section; load_movie refuses any other kind in this place.
    if (!load_movie(record, &sections[0], config, imports, &import_count)) return 0;
    record->decoded = 1;
    if (url != nullptr) {
        const LumoMovieHeaderRecord *h = (const LumoMovieHeaderRecord *)(const void *)sections[0].address;
        // A url that is not empty is used as given. An empty one gives way to the url stored in
        // the file, if there is one.
        const lumo_char16 *name = url[0] != 0 || h->library_url == nullptr ? url : h->library_url;
        lumo_set_library_url(record, name);
    }
    for (uint32_t i = 1; i < read.count; i++)
        if (sections[i].kind == LUMO_SECTION_TEXTURE_METADATA && !adopt_metadata(record, &sections[i])) {
            lumo_report(record, LUMO_ERROR_LOAD, k_corrupt);
            return 0;
        }

    // Runs after the walk, because check_font clears each font's engine record and anything set up
    // earlier would be lost. Imported fonts are passed over, as they belong to their library.
    for (uint32_t id = 0; id < record->dictionary_size; id++) {
        CharacterDef *definition = record->dictionary[id];
        if (definition != nullptr && definition->kind == LUMO_KIND_FONT && definition->library_slot == record->library_slot)
            lumo_font_init_swf_provider((FontDef *)definition, record);
    }
    // Only a player with script blocks gets a virtual machine here; a library does not.
    if (url == nullptr && record->has_abc) lumo_as3_create_vm(record, config);
    // An error pending on the record by now ends the creation before any library is linked.
    if (record->pending_error != 0) return 0;
    // The slots gathered by resolve_imports are handed over here, so linking covers the libraries
    // whose definitions the dictionary already points to.
    if (!lumo_link_libraries(record, config, imports, import_count)) return 0;
    return lumo_finish_creation(record, 0);
}
