/*
 * A host written against include/lumo.h alone that hands one player the handles of another, on two players
 * of the host movie (tests/movies/host), and draws one player from inside another's texture build.
 *
 * - Names, value paths and value references of player P given to player Q (function names, LumoName
 *   arguments, sub-names and path names, reference paths, reference arguments, stored references, frees)
 *   are each refused with one report (408) before anything is stored; P's values stay as they were, and
 *   the reference counts of both players stay exact.
 * - Values of P that the host holds as temporary references (a call-in's result, an ExternalInterface
 *   argument) are refused as references of Q (408), inside P's callback and after it; they are taken as
 *   references of P.
 * - A reference freed twice, also after its slot went to a newer reference, is refused the second time
 *   and the newer reference lives on; the freed one is refused wherever it is checked or compared (408)
 *   and the newer one answers as itself.
 * - The callback-result path takes a value only while a script's ExternalInterface call waits for it.
 * - Once P is destroyed, Q ticks, collects and calls on (the sanitizers of its build find no read of P's
 *   memory), refusing P's names and references (408), and the other way round.
 * - A rendering table that draws player B from inside player A's texture builds: the draw is refused
 *   (402) and no texture ever begins while another is open on the thread; every texture made comes back
 *   exactly once.
 *
 * Usage: host_players <host.swf>. Prints each failed check and exits non-zero when any failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo.h"

#define HOST_PROGRAM "host_players"
#include "host_checks.h"

/* ---- reports ---- */

static int reports_408 = 0;      /* value misuse */
static int reports_402 = 0;      /* refused entries */
static int draw_refusals = 0;    /* 402 naming a texture build */
static int other_errors = 0;     /* any other error */
static char last_text[512];

static void on_warning(void *user, Lumo *player, LumoResult code, const char *text) {
    (void)user;
    (void)player;
    snprintf(last_text, sizeof last_text, "%s", text);
    if (code == LUMO_ERROR_VALUE) reports_408++;
    else if (code == LUMO_ERROR_REENTRY) {
        reports_402++;
        if (strstr(text, "texture build") != NULL) draw_refusals++;
    } else if (code >= 400) {
        other_errors++;
        fprintf(stderr, HOST_PROGRAM ": report %d: %s\n", (int)code, text);
    }
}

static void clear_reports(void) { reports_408 = reports_402 = draw_refusals = other_errors = 0; }

/* One refusal: the answer expected and exactly one 408 report. */
#define REFUSED(expr, expected)                                 \
    do {                                                        \
        clear_reports();                                        \
        CHECK((expr) == (expected));                            \
        CHECK(reports_408 == 1);                                \
        CHECK(other_errors == 0);                               \
    } while (0)

/* ---- names, paths and references of another player ---- */

static LumoDataValue name_argument(LumoName name) {
    LumoDataValue v;
    memset(&v, 0, sizeof v);
    v.type = LUMO_TYPE_NAME;
    v.payload.bits = name;
    return v;
}

static LumoDataValue ref_argument(LumoValueRef ref) {
    LumoDataValue v;
    memset(&v, 0, sizeof v);
    v.type = LUMO_TYPE_VALUE_REF;
    v.payload.pointer = ref;
    return v;
}

/* The movie's ExternalInterface.call("hostKeep", value) of player `keeper`: the value's temporary reference
   is refused by the other player and taken by its own, and the call is answered 1 through the
   callback-result path. */
static Lumo *keeper = NULL, *other = NULL;
static LumoValueRef kept = NULL;
static int keep_calls = 0;

static int32_t on_external(void *user, Lumo *player, const LumoExternalCallUTF8 *call) {
    (void)user;
    if (strcmp(call->name.text, "hostKeep") != 0 || call->argument_count != 1 || player != keeper) return 0;
    keep_calls++;
    int before = reports_408;
    CHECK(LumoValueRefFromTempRef(other, call->arguments[0].raw, 0) == NULL);
    CHECK(reports_408 == before + 1);
    kept = LumoValueRefFromTempRef(player, call->arguments[0].raw, 0);
    CHECK(kept != NULL);
    CHECK(LumoIsValueRefSameObjectAsTempRef(kept, call->arguments[0].raw) == 1);
    return LumoValueSetS32RS(LumoPlayerCallbackResultPath(player), 0, NULL, 1);
}

/* Main.score of a player, through a reference to the class. */
static int32_t score_of(Lumo *player) {
    int32_t score = -1;
    LumoValueRef main_class = LumoValueRefGetGlobal(player, "Main");
    LumoValuePath path;
    LumoValuePathFromRef(&path, player, main_class);
    CHECK(LumoValueGetS32RS(&path, 0, "score", &score) == 0);
    LumoValueRefFree(player, main_class);
    return score;
}

static void handles_of_another_player(Lumo *p, Lumo *q) {
    LumoName greet_p = LumoPlayerCreateFastNameUTF8(p, "greet", -1);
    LumoName greet_q = LumoPlayerCreateFastNameUTF8(q, "greet", -1);
    LumoName fresh_p = LumoPlayerCreateFastNameUTF8(p, "fresh", -1);
    LumoName score_p = LumoPlayerCreateFastNameUTF8(p, "score", -1);
    CHECK(greet_p != 0 && greet_q != 0 && fresh_p != 0 && score_p != 0);
    LumoDataValue result;

    /* Names: the function's own, an argument, sub-names of getters and setters, a path's name. */
    REFUSED(LumoPlayerCallFunctionRS(q, &result, greet_p, 0, NULL), LUMO_ERROR_VALUE);
    LumoDataValue argument = name_argument(fresh_p);
    REFUSED(LumoPlayerCallFunctionRS(q, &result, greet_q, 1, &argument), LUMO_ERROR_VALUE);
    argument = name_argument(LumoPlayerCreateFastNameUTF8(q, "fresh", -1));
    CHECK(LumoPlayerCallFunctionRS(q, &result, greet_q, 1, &argument) == 0);

    LumoValueRef main_q = LumoValueRefGetGlobal(q, "Main");
    LumoValuePath main_path_q, config_q, named;
    LumoValuePathFromRef(&main_path_q, q, main_q);
    CHECK(LumoValuePathMakeNameRef(&config_q, &main_path_q, "config") == 1);
    REFUSED(LumoValueSetS32RS(&config_q, fresh_p, NULL, 5), 0);
    int32_t value = 0;
    REFUSED(LumoValueGetS32RS(&main_path_q, score_p, NULL, &value), LUMO_ERROR_VALUE);
    /* A path keeps its own player's name when given another's, by either maker. */
    CHECK(LumoValuePathMakeNameRef(&named, &main_path_q, "score") == 1);
    REFUSED((LumoValuePathMakeNameRefFast(&named, &main_path_q, score_p), 0), 0);
    REFUSED((LumoValuePathSetName(&named, score_p), 0), 0);
    CHECK(LumoValueGetS32RS(&named, 0, NULL, &value) == 0 && value == 10);
    REFUSED(LumoPlayerCallMethodRS(q, &result, &config_q, fresh_p, 0, NULL), LUMO_ERROR_VALUE);

    /* Temporary references of P: a call-in's result, and an ExternalInterface argument (in the callback). */
    LumoDataValue text;
    memset(&text, 0, sizeof text);
    text.type = LUMO_TYPE_STRING_UTF8;
    text.payload.pointer = "kept";
    text.length = (uint32_t)-1;
    CHECK(LumoPlayerCallFunctionRS(p, &result, greet_p, 1, &text) == 0 && result.type == LUMO_TYPE_STRING);
    REFUSED(LumoValueRefFromTempRef(q, result.raw, 0) == NULL, 1);
    REFUSED(LumoValueRefFromTempRef(q, result.raw, 1) == NULL, 1);
    LumoValueRef greeting = LumoValueRefFromTempRef(p, result.raw, 0);
    CHECK(greeting != NULL);
    CHECK(LumoIsValueRefSameObjectAsTempRef(greeting, result.raw) == 1);
    keeper = p;
    other = q;
    keep_calls = 0;
    clear_reports();
    CHECK(LumoPlayerCallFunctionRS(p, &result, LumoPlayerCreateFastNameUTF8(p, "askHostWith", -1), 1, &text) == 0);
    CHECK(keep_calls == 1 && reports_408 == 1 && other_errors == 0);
    CHECK(result.type == LUMO_TYPE_NUMBER && result.payload.number == 1);
    LumoValuePath kept_path;
    LumoValuePathFromRef(&kept_path, p, kept);
    char kept_text[16] = "";
    CHECK(LumoValueGetStringUTF8RS(&kept_path, 0, NULL, sizeof kept_text, kept_text, NULL) == 0);
    CHECK(strcmp(kept_text, "kept") == 0);
    LumoValueRefFree(p, kept);
    LumoValueRefFree(p, greeting);
    CHECK(LumoDebugGetNumValueRef(p) == 0 && LumoDebugGetNumValueRef(q) == 1);

    /* The callback-result path outside any ExternalInterface call: nothing waits for a value there. */
    REFUSED(LumoValueSetS32RS(LumoPlayerCallbackResultPath(q), 0, NULL, 1), 0);

    /* References: a path of Q on a reference of P, a reference argument, a stored reference, a free. */
    LumoValueRef main_p = LumoValueRefGetGlobal(p, "Main");
    CHECK(LumoDebugGetNumValueRef(p) == 1 && LumoDebugGetNumValueRef(q) == 1);
    LumoValuePath crossed;
    LumoValuePathFromRef(&crossed, q, main_p);
    REFUSED(LumoValueSetS32RS(&crossed, 0, "score", 99), 0);
    REFUSED(LumoValueGetS32RS(&crossed, 0, "score", &value), LUMO_ERROR_VALUE);
    argument = ref_argument(main_p);
    REFUSED(LumoPlayerCallFunctionRS(q, &result, greet_q, 1, &argument), LUMO_ERROR_VALUE);
    REFUSED(LumoValueSetValueRefRS(&main_path_q, 0, "answer", main_p), 0);
    REFUSED(LumoIsValueRefSameObjectAsValuePath(main_p, &main_path_q, 0), 0);
    clear_reports();
    LumoValueRefFree(q, main_p);
    CHECK(reports_408 == 1);
    CHECK(LumoValueRefCheck(main_p) == 1);
    CHECK(LumoDebugGetNumValueRef(p) == 1 && LumoDebugGetNumValueRef(q) == 1);
    CHECK(score_of(p) == 10);

    /* A second free is refused, also after the slot went to a newer reference, which lives on. */
    LumoValueRef first = LumoValueRefCreateEmptyObject(p);
    LumoValueRefFree(p, first);
    LumoValueRef second = LumoValueRefCreateEmptyObject(p);
    clear_reports();
    LumoValueRefFree(p, first);
    CHECK(reports_408 == 1);
    CHECK(LumoValueRefCheck(second) == 1);
    CHECK(LumoDebugGetNumValueRef(p) == 2);
    LumoValuePath second_path;
    LumoValuePathFromRef(&second_path, p, second);
    /* The freed reference is no longer its slot's: checked or compared, it is refused. */
    REFUSED(LumoValueRefCheck(first), 0);
    REFUSED(LumoIsValueRefSameObjectAsValuePath(first, &second_path, 0), 0);
    CHECK(LumoIsValueRefSameObjectAsValuePath(second, &second_path, 0) == 1);
    CHECK(LumoPlayerCallFunctionRS(p, &result, greet_p, 1, &text) == 0);
    LumoValueRef one = LumoValueRefFromTempRef(p, result.raw, 0);
    LumoValueRefFree(p, one);
    LumoValueRef two = LumoValueRefFromTempRef(p, result.raw, 0);
    REFUSED(LumoIsValueRefSameObjectAsTempRef(one, result.raw), 0);
    CHECK(LumoIsValueRefSameObjectAsTempRef(two, result.raw) == 1);
    LumoValueRefFree(p, two);
    CHECK(LumoValueSetS32RS(&second_path, 0, "n", 3) == 1);
    LumoValueRefFree(p, second);
    clear_reports();
    LumoValueRefFree(p, second);
    CHECK(reports_408 == 1);
    CHECK(LumoDebugGetNumValueRef(p) == 1);
    LumoValuePathFromRef(&second_path, p, second);
    REFUSED(LumoValueGetS32RS(&second_path, 0, "n", &value), LUMO_ERROR_VALUE);

    LumoValueRefFree(p, main_p);
    LumoValueRefFree(q, main_q);
    CHECK(LumoDebugGetNumValueRef(p) == 0 && LumoDebugGetNumValueRef(q) == 0);
    clear_reports();
    LumoValueRefFree(p, main_p);
    CHECK(reports_408 == 1);
    CHECK(LumoDebugGetNumValueRef(p) == 0);
}

/* The player left refuses the names and references of the one destroyed, without reading them. */
static void refuses_the_destroyed(Lumo *player, LumoName dead_name, LumoValueRef dead_ref) {
    LumoDataValue result;
    REFUSED(LumoPlayerCallFunctionRS(player, &result, dead_name, 0, NULL), LUMO_ERROR_VALUE);
    LumoDataValue argument = name_argument(dead_name);
    REFUSED(LumoPlayerCallFunctionRS(player, &result, LumoPlayerCreateFastNameUTF8(player, "greet", -1), 1, &argument),
            LUMO_ERROR_VALUE);
    LumoDatatype type = LUMO_TYPE_INVALID;
    REFUSED(LumoValueGetTypeRS(LumoPlayerRootPath(player), dead_name, NULL, &type), LUMO_ERROR_VALUE);
    LumoValuePath named;
    CHECK(LumoValuePathMakeNameRef(&named, LumoPlayerRootPath(player), "x") == 1);
    REFUSED((LumoValuePathMakeNameRefFast(&named, LumoPlayerRootPath(player), dead_name), 0), 0);
    REFUSED((LumoValuePathSetName(&named, dead_name), 0), 0);
    LumoValuePath crossed;
    LumoValuePathFromRef(&crossed, player, dead_ref);
    REFUSED(LumoValueGetTypeRS(&crossed, 0, NULL, &type), LUMO_ERROR_VALUE);
    clear_reports();
    LumoValueRefFree(player, dead_ref);
    CHECK(reports_408 == 1);
}

/* The player left works on as before once the other is gone. */
static void plays_on(Lumo *player) {
    for (int i = 0; i < 3; i++) LumoPlayerTickRS(player);
    LumoPlayerGarbageCollect(player, 100);
    LumoName greet = LumoPlayerCreateFastNameUTF8(player, "greet", -1);
    LumoDataValue argument;
    memset(&argument, 0, sizeof argument);
    argument.type = LUMO_TYPE_STRING_UTF8;
    argument.payload.pointer = "you";
    argument.length = (uint32_t)-1;
    LumoDataValue result;
    CHECK(LumoPlayerCallFunctionRS(player, &result, greet, 1, &argument) == 0);
    CHECK(LumoPlayerGetValid(player) == 1);
}

/* ---- a movie that makes a texture when drawn ---- */

/* A bit writer for the movie's records, most significant bit first. */
typedef struct Bits {
    unsigned char bytes[256];
    size_t size;
    int free_bits; /* bits left in the last byte */
} Bits;

static void put_bits(Bits *b, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
        if (b->free_bits == 0) {
            b->bytes[b->size++] = 0;
            b->free_bits = 8;
        }
        b->free_bits--;
        if ((value >> i) & 1u) b->bytes[b->size - 1] |= (unsigned char)(1u << b->free_bits);
    }
}

static void put_byte(Bits *b, unsigned value) {
    b->free_bits = 0;
    b->bytes[b->size++] = (unsigned char)value;
}

static void put_u16(Bits *b, unsigned value) {
    put_byte(b, value & 255u);
    put_byte(b, value >> 8);
}

static void put_tag(Bits *out, unsigned code, const Bits *body) {
    put_u16(out, code << 6 | 63u);
    put_u16(out, (unsigned)body->size);
    put_u16(out, 0);
    for (size_t i = 0; i < body->size; i++) put_byte(out, body->bytes[i]);
}

/* A 100 x 100 square with a red-to-blue linear gradient fill, placed on the only frame. */
static size_t gradient_movie(unsigned char *out) {
    enum { BITS = 13, SIDE = 2000 };
    Bits shape = {{0}, 0, 0};
    put_u16(&shape, 1); /* character id */
    put_bits(&shape, BITS, 5);
    put_bits(&shape, 0, BITS), put_bits(&shape, SIDE, BITS), put_bits(&shape, 0, BITS), put_bits(&shape, SIDE, BITS);
    put_byte(&shape, 1);    /* one fill style: a linear gradient of the identity matrix, red to blue */
    put_byte(&shape, 0x10);
    put_byte(&shape, 0);    /* a matrix of neither scale nor rotation, no translation */
    put_byte(&shape, 2);
    put_byte(&shape, 0), put_byte(&shape, 255), put_byte(&shape, 0), put_byte(&shape, 0);
    put_byte(&shape, 255), put_byte(&shape, 0), put_byte(&shape, 0), put_byte(&shape, 255);
    put_byte(&shape, 0);    /* no line styles */
    put_byte(&shape, 0x10); /* one fill bit, no line bits */
    put_bits(&shape, 0x03, 6); /* a move to the origin with fill style 0 */
    put_bits(&shape, BITS, 5);
    put_bits(&shape, 0, BITS), put_bits(&shape, 0, BITS);
    put_bits(&shape, 1, 1);
    static const int32_t edges[4][2] = {{SIDE, 0}, {0, SIDE}, {-SIDE, 0}, {0, -SIDE}};
    for (int i = 0; i < 4; i++) {
        put_bits(&shape, 3, 2);        /* a straight edge */
        put_bits(&shape, BITS - 2, 4); /* of BITS-bit deltas */
        put_bits(&shape, 1, 1);        /* both deltas */
        put_bits(&shape, (uint32_t)edges[i][0] & ((1u << BITS) - 1), BITS);
        put_bits(&shape, (uint32_t)edges[i][1] & ((1u << BITS) - 1), BITS);
    }
    put_bits(&shape, 0, 6); /* the end of the shape */
    Bits place = {{0}, 0, 0};
    put_byte(&place, 0x02); /* a character at a depth */
    put_u16(&place, 1);
    put_u16(&place, 1);
    Bits file = {{0}, 0, 0};
    put_byte(&file, 'F'), put_byte(&file, 'W'), put_byte(&file, 'S'), put_byte(&file, 10);
    put_u16(&file, 0), put_u16(&file, 0); /* the length, filled in below */
    put_bits(&file, BITS, 5);
    put_bits(&file, 0, BITS), put_bits(&file, SIDE, BITS), put_bits(&file, 0, BITS), put_bits(&file, SIDE, BITS);
    put_u16(&file, 24 << 8);
    put_u16(&file, 1);
    put_tag(&file, 2, &shape);  /* DefineShape */
    put_tag(&file, 26, &place); /* PlaceObject2 */
    put_u16(&file, 1 << 6);     /* ShowFrame */
    put_u16(&file, 0);          /* End */
    file.bytes[4] = (unsigned char)file.size;
    memcpy(out, file.bytes, file.size);
    return file.size;
}

/* ---- a rendering table that draws another player from inside texture builds ---- */

static Lumo *draw_inside = NULL; /* drawn from inside every texture build when set */
static int builds_open = 0, most_open = 0;
static int textures_made = 0, textures_freed = 0;
static unsigned char rows[64 * 1024];

static void inside_build(void) {
    if (draw_inside == NULL) return;
    LumoPlayerDraw(draw_inside);
    if (LumoPlayerDrawTilesStart(draw_inside)) LumoPlayerDrawTilesEnd(draw_inside);
}

static void get_renderer_info(PixaInfo *info) {
    info->mask_bits = 0;
    info->antialias_ids = 255;
    info->offscreen_allowed = 0;
}
static void set_view_size(int32_t w, int32_t h, float x, float y) { (void)w, (void)h, (void)x, (void)y; }
static void start_tile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t padding, PixaStats *stats) {
    (void)x0, (void)y0, (void)x1, (void)y1, (void)padding, (void)stats;
}
static void end_tile(PixaStats *stats) { (void)stats; }
static void set_antialias_texture(int32_t texels, const uint8_t *rgba) { (void)texels, (void)rgba; }
static void clear_mask_bits(uint32_t bits) { (void)bits; }
static void clear_antialias_ids(void) {}
static void filter_quad(PixaRenderState *state, int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixaStats *stats) {
    (void)state, (void)x0, (void)y0, (void)x1, (void)y1, (void)stats;
}
static void draw_triangles(const PixaRenderState *state, const PixaMeshData *mesh, PixaVertexBufferHandle buffer,
                           PixaStats *stats) {
    (void)state, (void)mesh, (void)buffer, (void)stats;
}
static int32_t make_texture_begin(PixaTextureHandle *slot, int32_t width, int32_t height, int32_t format,
                                  uint32_t flags, PixaTextureBuild *build, PixaStats *stats) {
    (void)slot, (void)flags, (void)stats;
    builds_open++;
    if (builds_open > most_open) most_open = builds_open;
    inside_build();
    if (format == 0) {
        if ((size_t)width * 4 * (size_t)height > sizeof rows) {
            builds_open--;
            return 0;
        }
        build->destination = rows;
        build->rows = height;
        build->stride = width * 4;
        build->layout = PIXA_LAYOUT_RGBA;
    }
    return 1;
}
static void make_texture_more(PixaTextureBuild *build) {
    inside_build();
    build->rows = 0;
}
static PixaTextureHandle make_texture_end(PixaTextureBuild *build, PixaStats *stats) {
    (void)build, (void)stats;
    inside_build();
    builds_open--;
    textures_made++;
    return malloc(16);
}
static int32_t make_buffer_begin(PixaVertexBufferHandle *slot, int32_t format, int32_t vertex_bytes,
                                 int32_t index_bytes, PixaVertexBufferBuild *build, PixaStats *stats) {
    (void)slot, (void)format, (void)vertex_bytes, (void)index_bytes, (void)build, (void)stats;
    return 0;
}
static PixaVertexBufferHandle make_buffer_end(PixaVertexBufferBuild *build, PixaStats *stats) {
    (void)build, (void)stats;
    return NULL;
}
static int32_t lock_texture(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)handle, (void)slot, (void)stats;
    return 1;
}
static int32_t lock_buffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *stats) {
    (void)handle, (void)slot, (void)stats;
    return 1;
}
static void unlock_handles(PixaStats *stats) { (void)stats; }
static void free_texture(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)slot, (void)stats;
    textures_freed++;
    free(handle);
}
static void free_buffer(PixaVertexBufferHandle handle, PixaVertexBufferHandle *slot, PixaStats *stats) {
    (void)handle, (void)slot, (void)stats;
}
static void update_begin(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)handle, (void)slot, (void)stats;
}
static void update_region(PixaTextureHandle handle, PixaTextureHandle *slot, int32_t x, int32_t y, int32_t stride,
                          int32_t width, int32_t height, const void *pixels, int32_t format) {
    (void)handle, (void)slot, (void)x, (void)y, (void)stride, (void)width, (void)height, (void)pixels, (void)format;
}
static void update_end(PixaTextureHandle handle, PixaTextureHandle *slot, PixaStats *stats) {
    (void)handle, (void)slot, (void)stats;
}
static int32_t start_target(const int32_t *rect, int32_t zero, uint32_t flags, int32_t zero2, PixaStats *stats) {
    (void)rect, (void)zero, (void)flags, (void)zero2, (void)stats;
    return 0;
}
static PixaTextureHandle end_target(PixaStats *stats) {
    (void)stats;
    return NULL;
}
static void describe_texture(PixaTextureHandle handle, uint32_t *description) { (void)handle, (void)description; }
static void describe_buffer(PixaVertexBufferHandle handle, uint32_t *description) { (void)handle, (void)description; }
static void wrap_host_texture(void *texture, void *zero, PixaTextureHandle *slot) { (void)texture, (void)zero, (void)slot; }
static void begin_rendering(void) {}
static void end_rendering(void) {}
static void free_resource_texture(PixaTextureHandle handle) { (void)handle; }

static PixaFunctions table(void) {
    PixaFunctions t;
    memset(&t, 0, sizeof t);
    t.GetRendererInfo = get_renderer_info;
    t.SetViewSize = set_view_size;
    t.StartTile = start_tile;
    t.EndTile = end_tile;
    t.SetAntialiasTexture = set_antialias_texture;
    t.ClearMaskBits = clear_mask_bits;
    t.ClearAntialiasIds = clear_antialias_ids;
    t.FilterQuad = filter_quad;
    t.DrawIndexedTriangles = draw_triangles;
    t.MakeTexture_Begin = make_texture_begin;
    t.MakeTexture_More = make_texture_more;
    t.MakeTexture_End = make_texture_end;
    t.MakeVertexBuffer_Begin = make_buffer_begin;
    t.MakeVertexBuffer_End = make_buffer_end;
    t.TryToLockTexture = lock_texture;
    t.TryToLockVertexBuffer = lock_buffer;
    t.UnlockHandles = unlock_handles;
    t.FreeTexture = free_texture;
    t.FreeVertexBuffer = free_buffer;
    t.UpdateTexture_Begin = update_begin;
    t.UpdateTexture_Region = update_region;
    t.UpdateTexture_End = update_end;
    t.StartTextureDrawBuffer = start_target;
    t.EndTextureDrawBuffer = end_target;
    t.DescribeTexture = describe_texture;
    t.DescribeVertexBuffer = describe_buffer;
    t.WrapHostTexture = wrap_host_texture;
    t.BeginRendering = begin_rendering;
    t.EndRendering = end_rendering;
    t.FreeTextureFromResource = free_resource_texture;
    return t;
}

static void draws_inside_texture_builds(void) {
    static PixaFunctions pixa;
    pixa = table();
    LumoSetPixa(&pixa);
    unsigned char movie[256];
    size_t size = gradient_movie(movie);
    Lumo *a = LumoPlayerCreateFromMemory(movie, size, NULL);
    Lumo *b = LumoPlayerCreateFromMemory(movie, size, NULL);
    CHECK(a != NULL && b != NULL);
    if (a == NULL || b == NULL) return;
    CHECK(LumoPlayerInitializeAndTickRS(a) == 0 && LumoPlayerInitializeAndTickRS(b) == 0);
    clear_reports();
    draw_inside = b;
    LumoPlayerDraw(a);
    draw_inside = NULL;
    CHECK(textures_made >= 1);   /* the gradient's ramp */
    CHECK(draw_refusals >= 2);   /* B's draws from inside A's build */
    CHECK(most_open == 1);       /* never a texture inside another */
    CHECK(other_errors == 0);
    /* Outside any build, B draws and makes its own. */
    int made = textures_made;
    clear_reports();
    LumoPlayerDraw(b);
    CHECK(textures_made == made + 1);
    CHECK(reports_402 == 0);
    LumoPlayerDestroy(a);
    LumoPlayerDestroy(b);
    CHECK(builds_open == 0);
    CHECK(textures_freed == textures_made);
}

int main(int argc, char **argv) {
    size_t size = 0;
    unsigned char *bytes = read_movie(argc, argv, &size);
    if (!bytes) return 2;
    LumoInit(NULL);
    LumoSetWarningCallback(on_warning, NULL);
    LumoSetAS3ExternalFunctionCallbackUTF8(on_external, NULL);

    /* Either player may go first. */
    for (int order = 0; order < 2; order++) {
        Lumo *p = LumoPlayerCreateFromMemory(bytes, size, NULL);
        Lumo *q = LumoPlayerCreateFromMemory(bytes, size, NULL);
        CHECK(p != NULL && q != NULL);
        if (p == NULL || q == NULL) break;
        CHECK(LumoPlayerInitializeAndTickRS(p) == 0 && LumoPlayerInitializeAndTickRS(q) == 0);
        handles_of_another_player(p, q);
        handles_of_another_player(q, p);
        Lumo *dying = order == 0 ? p : q, *left = order == 0 ? q : p;
        LumoName dead_name = LumoPlayerCreateFastNameUTF8(dying, "only_in_the_destroyed", -1);
        LumoValueRef dead_ref = LumoValueRefCreateEmptyObject(dying);
        CHECK(dead_name != 0 && dead_ref != NULL);
        LumoPlayerDestroy(dying);
        refuses_the_destroyed(left, dead_name, dead_ref);
        plays_on(left);
        LumoPlayerDestroy(order == 0 ? q : p);
    }
    draws_inside_texture_builds();
    LumoShutdown();
    free(bytes);
    return checks_result();
}
