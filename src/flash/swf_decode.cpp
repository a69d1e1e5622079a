// The SWF tag loop: the movie header, the dispatch of every tag to its handler with the check that each
// tag was read to its stated length, the dictionary, and the tags that link a movie to libraries and to
// script classes (exports, imports, symbol classes, scenes and labels, ABC blocks).
#include <math.h>

#include "lumo_alloc.h"
#include "lumo_frame.h"
#include "lumo_host.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_decode.h"
#include "swf_font.h"
#include "swf_timeline.h"

static const char k_tag_length_wrong[] =
    "Couldn't parse SWF file (probably an internal error); tag length was incorrect for SWF tag %d";
static const char k_sprite_tag_length_wrong[] = "Parsing SWF file; corrupt? (wrong length for tag %d)";

// ---- helpers for handlers ----

void lumo_decode_error(SwfDecodeContext *ctx, const char *format, ...) {
    if (lumo_decode_failed(ctx)) return;
    va_list args;
    va_start(args, format);
    lumo_report_v(ctx->player, LUMO_ERROR_LOAD, format, args);
    va_end(args);
}

void lumo_decode_tag_overrun(SwfDecodeContext *ctx) {
    lumo_decode_error(ctx, ctx->in_sprite ? k_sprite_tag_length_wrong : k_tag_length_wrong, (int32_t)ctx->tag_code);
}

int32_t lumo_decode_count_fits(SwfDecodeContext *ctx, uint32_t count, int32_t entry_bytes) {
    if ((int64_t)count * entry_bytes <= lumo_decode_tag_left(ctx)) return 1;
    lumo_decode_tag_overrun(ctx);
    return 0;
}

uint32_t lumo_decode_read_tag_header(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    lumo_swf_align(s);
    uint32_t header = lumo_swf_read_u16(s);
    uint32_t length = header & 63;
    if (length == 63) length = lumo_swf_read_u32(s);
    ctx->tag_code = header >> 6;
    ctx->tag_length = length;
    ctx->tag_start = lumo_swf_position(s);
    ctx->tag_end = ctx->tag_start + (int64_t)length;
    return ctx->tag_code;
}

// Most output one compressed byte can give: a 258-byte match coded in two bits.
enum { DEFLATE_MAX_EXPANSION = 1032, INFLATE_SLACK = 65536 };

// The file header before the body: signature, version and the file length.
enum { SWF_FILE_HEADER_BYTES = 8 };

int64_t lumo_decode_bytes_left_bound(const SwfDecodeContext *ctx) {
    const SwfStream *s = ctx->stream;
    if (s->status != 0) return 0;
    if (!ctx->compressed) {
        int64_t left = (int64_t)(ctx->body_end - ctx->body) - lumo_swf_position(s);
        return left > 0 ? left : 0;
    }
    // Output already inflated and waiting, plus what the compressed input left can still expand to.
    int64_t buffered = (int64_t)(s->end - s->cursor);
    int64_t input_left = 0;
    const LumoInflater *z = s->inflater;
    if (z != nullptr && z->in_cursor >= ctx->body && z->in_cursor <= ctx->body_end)
        input_left = (int64_t)(ctx->body_end - z->in_cursor);
    return buffered + (input_left + 8) * DEFLATE_MAX_EXPANSION + INFLATE_SLACK;
}

void *lumo_decode_new_definition(SwfDecodeContext *ctx, size_t size, uint32_t category, uint32_t kind,
                                 uint32_t id) {
    Lumo *player = ctx->player;
    // 16-byte aligned: some definitions embed records that need it (a font's TrueType state).
    CharacterDef *definition = (CharacterDef *)lumo_arena_alloc_aligned_tagged(player, player, size, 16, category);
    memset(definition, 0, size);
    definition->kind = (uint8_t)kind;
    definition->library_slot = player->library_slot;
    definition->id = (uint16_t)id;
    return definition;
}

int32_t lumo_decode_enter_definition(SwfDecodeContext *ctx, CharacterDef *definition) {
    int32_t entered = lumo_dictionary_insert(ctx->stream, ctx->player, definition->id, definition);
    if (!entered) ctx->stream->out_of_memory = 1;
    return entered;
}

// ---- references to characters defined later ----

typedef struct ForwardReference {
    struct ForwardReference *next;
    void *target;
    uint32_t kind;  // LUMO_FORWARD_*
    uint32_t id;
} ForwardReference;

void lumo_decode_defer_reference(SwfDecodeContext *ctx, uint32_t kind, void *target, uint32_t id) {
    Lumo *player = ctx->player;
    uint32_t category = kind == LUMO_FORWARD_PLACEMENT ? LUMO_MEM_TIMELINE_PLACE : LUMO_MEM_DICT_TEXT_STATIC_GLYPHS;
    ForwardReference *f =
        (ForwardReference *)lumo_arena_alloc_tagged(player, player, sizeof(ForwardReference), category);
    f->next = ctx->forward_references;
    f->target = target;
    f->kind = kind;
    f->id = id;
    ctx->forward_references = f;
}

void lumo_decode_resolve_forward_references(SwfDecodeContext *ctx) {
    for (ForwardReference *f = ctx->forward_references; f != nullptr && !lumo_decode_failed(ctx); f = f->next) {
        if (f->kind == LUMO_FORWARD_PLACEMENT) lumo_resolve_forward_placement(ctx, (PlaceCommand *)f->target, f->id);
        else lumo_resolve_forward_text_font(ctx, (TextRecord *)f->target, f->id);
    }
    ctx->forward_references = nullptr;
}

// ---- dictionary ----

CharacterDef *lumo_dictionary_lookup(const Lumo *owner, uint32_t id, uint32_t kind) {
    if (owner == nullptr || id >= owner->dictionary_size) return nullptr;
    CharacterDef *definition = owner->dictionary[id];
    if (definition == nullptr) return nullptr;
    if (kind != LUMO_KIND_NONE && definition->kind != kind) return nullptr;
    return definition;
}

int32_t lumo_dictionary_grow(Lumo *owner, uint32_t slots) {
    if (slots <= owner->dictionary_size) return 1;
    uint32_t size = owner->dictionary_size;
    if (size == 0) {
        size = LUMO_MAX(slots, (uint32_t)LUMO_DICTIONARY_FIRST_SIZE);
    } else {
        while (size < slots) size *= 2;
    }
    CharacterDef **grown =
        (CharacterDef **)lumo_realloc(owner, owner, owner->dictionary, (size_t)size * sizeof(CharacterDef *), LUMO_MEM_DICT);
    memset(grown + owner->dictionary_size, 0, (size_t)(size - owner->dictionary_size) * sizeof(CharacterDef *));
    owner->dictionary = grown;
    owner->dictionary_size = size;
    return 1;
}

int32_t lumo_dictionary_insert(SwfStream *stream, Lumo *owner, uint32_t id, CharacterDef *definition) {
    (void)stream;
    if (id == 0) {
        if (owner->pending_error == 0)
            lumo_report(owner, LUMO_ERROR_LOAD, "Parsing SWF file; corrupt? (invalid dictionary id)");
        return 0;
    }
    if (id >= owner->dictionary_size) lumo_dictionary_grow(owner, id + 1);
    if (owner->dictionary[id] != nullptr) {
        if (owner->pending_error == 0)
            lumo_report(owner, LUMO_ERROR_LOAD, "Parsing SWF file; corrupt? (redefined SWF dictionary id %d)",
                        (int32_t)id);
        return 0;
    }
    owner->dictionary[id] = definition;
    return 1;
}

// ---- linkage tags ----

// ExportAssets: a new table replaces any earlier one.
static void parse_export_assets(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t count = lumo_swf_read_u16(s);
    // Each entry takes at least three bytes (id and an empty name): more cannot be in the tag.
    if (!lumo_decode_count_fits(ctx, count, 3)) return;
    ExportEntry *table = nullptr;
    if (count > 0)
        table = (ExportEntry *)lumo_arena_alloc_tagged(player, player, count * sizeof(ExportEntry),
                                                      LUMO_MEM_LIBRARY_EXPORT_TABLE);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t id = lumo_swf_read_u16(s);
        table[i].name = lumo_swf_read_string(s, nullptr, LUMO_MEM_LIBRARY_EXPORT_NAME);
        table[i].definition = lumo_dictionary_lookup(player, id, LUMO_KIND_NONE);
        table[i].reserved = 0;
        if (s->out_of_memory) break;
    }
    player->exports = table;
    player->export_count = count;
}

// Reads a zero-terminated byte string widened unit by unit into a buffer of LUMO_IMPORT_NAME_UNITS units.
// Returns 0 when the string did not fit (the rest is read and dropped).
static int32_t read_import_name(SwfStream *s, lumo_char16 *out) {
    uint32_t count = 0;
    int32_t fits = 1;
    for (;;) {
        uint32_t byte = lumo_swf_read_u8(s);
        if (byte == 0) break;
        if (count + 1 < LUMO_IMPORT_NAME_UNITS) {
            out[count++] = (lumo_char16)byte;
        } else {
            fits = 0;
        }
        if (s->status != 0) break;  // only zeros follow
    }
    out[count] = 0;
    return fits;
}

// The import list names each library once, in the order of its first ImportAssets2 tag.
static void add_import(int32_t *imports, int32_t *count, int32_t slot) {
    for (int32_t i = 0; i < *count; i++)
        if (imports[i] == slot) return;
    if (*count < LUMO_IMPORT_LIST_MAX) imports[(*count)++] = slot;
}

static void parse_import_assets2(SwfDecodeContext *ctx, int32_t *imports, int32_t *import_count) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    lumo_char16 url[LUMO_IMPORT_NAME_UNITS];
    lumo_char16 name[LUMO_IMPORT_NAME_UNITS];
    int32_t url_fits = read_import_name(s, url);
    lumo_swf_read_u8(s);
    lumo_swf_read_u8(s);
    uint32_t count = lumo_swf_read_u16(s);
    // A URL longer than any library URL can be names no open library.
    int32_t slot = url_fits ? lumo_library_find_by_name(url) : -1;
    Lumo *library = lumo_library_from_slot(slot);
    if (library == nullptr) {
        lumo_decode_error(ctx, "Attempted to import undefined library %S", url);
        return;
    }
    add_import(imports, import_count, slot);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t id = lumo_swf_read_u16(s);
        int32_t name_fits = read_import_name(s, name);
        CharacterDef *definition = name_fits ? lumo_library_find_export(library, name) : nullptr;
        if (definition == nullptr) {
            lumo_decode_error(ctx, "Couldn't find import of %S from %S", name, url);
            return;
        }
        if (!lumo_dictionary_insert(s, player, id, definition)) return;
    }
}

// SymbolClass: entries accumulate over several tags.
static void parse_symbol_class(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t count = lumo_swf_read_u16(s);
    if (!lumo_decode_count_fits(ctx, count, 3) || count == 0) return;
    uint32_t old_count = player->linkage_count;
    LinkageEntry *table = (LinkageEntry *)lumo_arena_alloc_tagged(
        player, player, (size_t)(old_count + count) * sizeof(LinkageEntry), LUMO_MEM_LINKAGE_TABLE);
    if (old_count > 0) memcpy(table, player->linkage, old_count * sizeof(LinkageEntry));
    for (uint32_t i = 0; i < count; i++) {
        LinkageEntry *entry = &table[old_count + i];
        entry->character_id = lumo_swf_read_u16(s);
        entry->class_name = lumo_swf_read_string(s, nullptr, LUMO_MEM_LINKAGE_NAME);
        entry->definition = nullptr;
    }
    player->linkage = table;
    player->linkage_count = old_count + count;
}

static void parse_scenes_and_labels(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    // Each entry takes at least two bytes (a one-byte number and an empty name).
    uint32_t scene_count = lumo_swf_read_encoded_u32(s);
    if (!lumo_decode_count_fits(ctx, scene_count, 2)) return;
    SceneEntry *scenes = nullptr;
    if (scene_count > 0)
        scenes = (SceneEntry *)lumo_arena_alloc_tagged(player, player, (size_t)scene_count * sizeof(SceneEntry),
                                                      LUMO_MEM_DICT_SCENE_TABLE);
    for (uint32_t i = 0; i < scene_count; i++) {
        scenes[i].frame_offset = lumo_swf_read_encoded_u32(s);
        scenes[i].name = lumo_swf_read_string(s, nullptr, LUMO_MEM_DICT_SCENE_NAME);
    }
    player->scenes = scenes;
    player->scene_count = scene_count;

    uint32_t label_count = lumo_swf_read_encoded_u32(s);
    if (!lumo_decode_count_fits(ctx, label_count, 2)) return;
    FrameLabelEntry *labels = nullptr;
    if (label_count > 0)
        labels = (FrameLabelEntry *)lumo_arena_alloc_tagged(
            player, player, (size_t)label_count * sizeof(FrameLabelEntry), LUMO_MEM_DICT_LABEL_TABLE);
    for (uint32_t i = 0; i < label_count; i++) {
        labels[i].frame = lumo_swf_read_encoded_u32(s);
        labels[i].label = lumo_swf_read_string(s, nullptr, LUMO_MEM_DICT_LABEL_NAME);
    }
    player->frame_labels = labels;
    player->frame_label_count = label_count;
}

// DoABC and the body of DoABC2: the bytes as a block at the tail of the record's list.
static void parse_do_abc(SwfDecodeContext *ctx, int64_t length, uint32_t category, uint32_t flags) {
    Lumo *player = ctx->player;
    if (length < 0) return;  // the tag's fields ran past its end: the length check reports it
    AbcBlock *block = (AbcBlock *)lumo_arena_alloc_tagged(player, player, sizeof(AbcBlock) + (size_t)length, category);
    block->next = nullptr;
    block->length = (uint32_t)length;
    block->flags = flags;
    lumo_swf_read_bytes(ctx->stream, (uint8_t *)(block + 1), (size_t)length);
    if (lumo_swf_ran_past_end(ctx->stream)) block->flags |= ABC_BLOCK_CUT;
    if (player->abc_blocks_tail != nullptr) player->abc_blocks_tail->next = block;
    else player->abc_blocks = block;
    player->abc_blocks_tail = block;
}

static void parse_do_abc2(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t lazy = lumo_swf_read_u32(s) & 1u;
    uint32_t name_bytes = 0;
    lumo_swf_read_string(s, &name_bytes, LUMO_MEM_AS3_FILENAME);
    if (name_bytes == 0) return;  // refused string (reported) or a failed temporary
    parse_do_abc(ctx, (int64_t)ctx->tag_length - 4 - (int64_t)name_bytes, LUMO_MEM_LIBRARY_AS3_RAWDATA,
                 lazy ? 0u : ABC_BLOCK_RUN_ENTRY);
}

static void parse_file_attributes(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    lumo_swf_read_bits(s, 3);
    player->has_metadata = (uint8_t)lumo_swf_read_bits(s, 1);
    player->has_abc = (uint8_t)lumo_swf_read_bits(s, 1);
    lumo_swf_read_bits(s, 3);
    lumo_swf_align(s);
    for (int32_t i = 0; i < 3; i++) lumo_swf_read_u8(s);
}

// ScriptLimits: the recursion depth (the machine's own stack bounds serve instead) and the seconds that one
// script run may take. A tag too short for both is dropped as before.
static void parse_script_limits(SwfDecodeContext *ctx) {
    if (ctx->tag_length < 4) return;
    SwfStream *s = ctx->stream;
    lumo_swf_read_u16(s);
    ctx->player->script_time_limit = (uint16_t)lumo_swf_read_u16(s);
}

static void parse_define_scaling_grid(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t id = lumo_swf_read_u16(s);
    float rect[4];
    lumo_swf_read_rect_pixels(s, rect);
    lumo_swf_align(s);
    CharacterDef *clip = lumo_dictionary_lookup(player, id, LUMO_KIND_MOVIE_CLIP);
    if (clip == nullptr) return;
    ScalingGrid *grid =
        (ScalingGrid *)lumo_arena_alloc_tagged(player, player, sizeof(ScalingGrid), LUMO_MEM_DICT_SHAPE_SCALE9GRID);
    grid->x0 = rect[0];
    grid->y0 = rect[1];
    grid->x1 = rect[2];
    grid->y1 = rect[3];
    ((MovieClipDef *)clip)->scaling_grid = grid;
}

// ---- header and tag loop ----

// Reads the movie header; returns 0 when the body ends inside it (its values would then be made up).
// Plain or compressed the test is the same: every byte of the header came from the body. Reads past the
// end of a plain body return zeros, those of a compressed body whose data is cut or damaged stop where
// its inflated bytes stop.
static int32_t parse_header(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    int64_t start = lumo_swf_position(s);
    uint32_t bits = lumo_swf_read_bits(s, 5);
    int32_t twips[4];
    twips[0] = lumo_swf_read_sbits(s, bits);
    twips[2] = lumo_swf_read_sbits(s, bits);
    twips[1] = lumo_swf_read_sbits(s, bits);
    twips[3] = lumo_swf_read_sbits(s, bits);
    for (int32_t i = 0; i < 4; i++) player->frame_rect[i] = twips[i] / 20;
    player->properties.stage_width = player->frame_rect[2] - player->frame_rect[0];
    player->properties.stage_height = player->frame_rect[3] - player->frame_rect[1];
    lumo_swf_align(s);
    uint32_t rate_fixed = lumo_swf_read_u16(s);
    float rate = (float)rate_fixed / 256.0f;
    player->properties.frame_rate = rate;
    player->properties.file_frame_rate = rate;
    player->properties.zero = 0;
    player->frame_period = rate_fixed != 0 ? 1.0 / (double)rate : (double)INFINITY;
    player->frame_count = lumo_swf_read_u16(s);
    int64_t size = (5 + 4 * (int64_t)bits + 7) / 8 + 4;
    return lumo_swf_position(s) - start == size && !lumo_swf_ran_past_end(s);
}

// Counts bytes allocated beyond the file's bytes; 0, counting nothing, when the movie's total would pass
// the limit.
static int32_t charge_unbacked(SwfDecodeContext *ctx, uint64_t bytes) {
    if (bytes > (uint64_t)LUMO_DECODE_UNBACKED_LIMIT - ctx->unbacked_bytes) return 0;
    ctx->unbacked_bytes += bytes;
    return 1;
}

int32_t lumo_decode_take_unbacked(SwfDecodeContext *ctx, uint64_t bytes, const char *message) {
    if (charge_unbacked(ctx, bytes)) return 1;
    lumo_decode_error(ctx, "%s", message);
    return 0;
}

// How a handler leaves its tag: consumed exactly, or the rest skipped.
enum { TAG_EXACT = 0, TAG_REST_SKIPPED = 1 };

// One tag of the main loop; returns TAG_EXACT or TAG_REST_SKIPPED, or -1 to end the decode after the tag.
static int32_t dispatch_tag(SwfDecodeContext *ctx, int32_t *imports, int32_t *import_count) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    switch (ctx->tag_code) {
    case 2: lumo_parse_define_shape(ctx, 1); return TAG_EXACT;
    case 22: lumo_parse_define_shape(ctx, 2); return TAG_EXACT;
    case 32: lumo_parse_define_shape(ctx, 3); return TAG_EXACT;
    case 83: lumo_parse_define_shape(ctx, 4); return TAG_EXACT;
    case 46:
        s->limit = ctx->tag_end;
        lumo_parse_define_morph_shape(ctx, 1);
        s->limit = LUMO_SWF_NO_LIMIT;
        return TAG_REST_SKIPPED;
    case 84: lumo_parse_define_morph_shape(ctx, 2); return TAG_EXACT;
    case 6: lumo_parse_define_bits_jpeg(ctx, 1); return TAG_REST_SKIPPED;
    case 21: lumo_parse_define_bits_jpeg(ctx, 2); return TAG_REST_SKIPPED;
    case 35: lumo_parse_define_bits_jpeg(ctx, 3); return TAG_REST_SKIPPED;
    case 20: lumo_parse_define_bits_lossless(ctx, 1); return TAG_REST_SKIPPED;
    case 36: lumo_parse_define_bits_lossless(ctx, 2); return TAG_REST_SKIPPED;
    case 8: lumo_parse_jpeg_tables(ctx); return TAG_REST_SKIPPED;
    case 7: lumo_parse_define_button(ctx, 1); return TAG_EXACT;
    case 34: lumo_parse_define_button(ctx, 2); return TAG_EXACT;
    case 23: lumo_parse_define_button_cxform(ctx); return TAG_EXACT;
    case 10: lumo_parse_define_font(ctx, 1); return TAG_EXACT;
    case 48: lumo_parse_define_font(ctx, 2); return TAG_EXACT;
    case 75: lumo_parse_define_font(ctx, 3); return TAG_REST_SKIPPED;
    case 13: lumo_parse_define_font_info(ctx, 1); return TAG_EXACT;
    case 62: lumo_parse_define_font_info(ctx, 2); return TAG_EXACT;
    case 11: lumo_parse_define_text(ctx, 1); return TAG_REST_SKIPPED;
    case 33: lumo_parse_define_text(ctx, 2); return TAG_EXACT;
    case 37: lumo_parse_define_edit_text(ctx); return TAG_EXACT;
    case 14: lumo_parse_define_sound(ctx); return TAG_EXACT;
    case 39: lumo_parse_define_sprite(ctx); return TAG_REST_SKIPPED;
    case 9: lumo_swf_read_rgb(s, player->background); return TAG_EXACT;
    case 56: parse_export_assets(ctx); return TAG_EXACT;
    case 57:
        lumo_decode_error(ctx, "Parsing SWF file; corrupt? (found ImportAssets tag instead of ImportAssets2 tag)");
        lumo_swf_skip(s, ctx->tag_length);
        return -1;
    case 71: parse_import_assets2(ctx, imports, import_count); return TAG_EXACT;
    case 66: lumo_parse_set_tab_index(ctx); return TAG_EXACT;
    case 69: parse_file_attributes(ctx); return TAG_EXACT;
    case 72: parse_do_abc(ctx, ctx->tag_length, LUMO_MEM_LIBRARY_AS3_RAWDATA, ABC_BLOCK_RUN_ENTRY); return TAG_EXACT;
    case 82: parse_do_abc2(ctx); return TAG_EXACT;
    case 76: parse_symbol_class(ctx); return TAG_EXACT;
    case 78: parse_define_scaling_grid(ctx); return TAG_EXACT;
    case 86: parse_scenes_and_labels(ctx); return TAG_EXACT;
    case 87: lumo_parse_define_binary_data(ctx); return TAG_EXACT;
    case 65: parse_script_limits(ctx); return TAG_REST_SKIPPED;
    // DefineButtonSound, DefineFontAlignZones and DefineFontName are read and dropped whole.
    case 17: case 73: case 88:
    case 24: case 41: case 58: case 63: case 64: case 74: case 77:
    case 93:  // EnableTelemetry: compiler metadata of later versions, nothing to show
        return TAG_REST_SKIPPED;
    default:
        // Timeline tags of the main timeline, and everything the table does not name.
        if (!lumo_parse_timeline_tag(ctx, nullptr)) {
            lumo_decode_error(ctx, "Couldn't parse SWF file; used unrecognized SWF tag");
            return -1;
        }
        return TAG_EXACT;
    }
}

static int32_t parse_tags(SwfDecodeContext *ctx, int32_t *imports, int32_t *import_count) {
    SwfStream *s = ctx->stream;
    for (;;) {
        if (s->cursor >= s->end) s->refill(s);
        if (s->status != 0 || s->out_of_memory) break;  // the body has ended (or is damaged): as End
        uint32_t code = lumo_decode_read_tag_header(ctx);
        if (code == 0) break;
        // A body cut inside its last tag reads zeros for the rest of it, plain or compressed. The handlers
        // size their blocks by the stated length, so the bytes the data cannot hold count against what
        // the movie may allocate beyond its bytes: a few bytes never ask for a large block.
        int64_t missing = (int64_t)ctx->tag_length - lumo_decode_bytes_left_bound(ctx);
        if (missing > 0 && !charge_unbacked(ctx, (uint64_t)missing)) {
            lumo_decode_error(ctx, "Couldn't parse SWF file; tag length exceeds the data left for SWF tag %d",
                              (int32_t)code);
            return 0;
        }
        int32_t mode = dispatch_tag(ctx, imports, import_count);
        if (mode == -1) return 0;
        if (lumo_decode_failed(ctx) || s->out_of_memory) return 0;
        if (mode == TAG_REST_SKIPPED) {
            int64_t left = ctx->tag_end - lumo_swf_position(s);
            if (left > 0) lumo_swf_skip(s, (uint64_t)left);
        }
        if (lumo_swf_position(s) != ctx->tag_end) {
            lumo_decode_tag_overrun(ctx);
            return 0;
        }
    }
    lumo_decode_resolve_forward_references(ctx);
    return lumo_decode_failed(ctx) ? 0 : 1;
}

int32_t lumo_parse_swf_stream(SwfDecodeContext *ctx, int32_t *imports, int32_t *import_count) {
    if (!parse_header(ctx)) {
        lumo_report(ctx->player, LUMO_ERROR_LOAD, "creating from .swf: incorrect header (corrupt or wrong type of file)");
        return 0;
    }
    return parse_tags(ctx, imports, import_count);
}

// The two header bytes of a zlib stream as the inflater accepts them.
static int32_t zlib_header_valid(const uint8_t *body, size_t length) {
    if (length < 2) return 0;
    uint32_t cmf = body[0], flg = body[1];
    return (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0 && (cmf & 15) == 8 && (cmf >> 4) <= LUMO_INFLATE_MAX_CINFO;
}

int32_t lumo_decode_swf_body(Lumo *player, uint32_t signature, const uint8_t *body, size_t length,
                             const LumoPlayerConfig *config, int32_t *out_imports, int32_t *out_import_count) {
    SwfStream stream;
    SwfDecodeContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.player = player;
    ctx.stream = &stream;
    ctx.config = config;
    ctx.timeline = &player->root_timeline;
    ctx.deepest_depth = &player->root_deepest_depth;
    ctx.body = body;
    ctx.body_end = body + length;
    *out_import_count = 0;
    uint32_t version = (uint32_t)player->properties.version;
    // A movie without SetBackgroundColor is shown on white, as the movies authored for it expect.
    memset(player->background, 255, sizeof player->background);

    LumoInflater *volatile inflater = nullptr;  // read after a jump to the frame below
    if (signature != 'C') {
        lumo_swf_stream_init_memory(&stream, player, body, length, version);
    } else {
        // A damaged zlib header is a corrupt file, not a lack of memory.
        if (!zlib_header_valid(body, length)) {
            lumo_report(player, LUMO_ERROR_LOAD, "Couldn't parse SWF file; compressed data is corrupt (bad zlib header)");
            return 0;
        }
        inflater = lumo_zlib_open_memory(player->heap, body, length, LUMO_HERE);
        if (inflater == nullptr) {
            lumo_report(player, LUMO_ERROR_OUT_OF_MEMORY, "Out of memory during Player/Library creation");
            return 0;
        }
        ctx.compressed = 1;
        lumo_swf_stream_init_inflate(&stream, player, inflater, version);
    }
    // A fatal error inside the loop (out of memory) lands here, so that the profiler zone is left and
    // the inflater, which lives in the record's heap, is closed; the error stays pending and the decode
    // fails.
    volatile int32_t result = 0;
    LUMO_ZONE_BEGIN("parse-stream");
    LUMO_FRAME_TRY(player) {
        result = lumo_parse_swf_stream(&ctx, out_imports, out_import_count);
    } else {
        result = 0;
    }
    lumo_frame_close(player);
    LUMO_ZONE_END();
    // A body that ran out before the length its header declares (a download cut short, plain or
    // compressed) plays what it holds; the host hears of it once, so that it can tell a broken file.
    if (result && stream.status != 0 && player->declared_size > SWF_FILE_HEADER_BYTES) {
        uint64_t delivered = inflater != nullptr ? (uint64_t)lumo_zlib_output_position(inflater) : (uint64_t)length;
        if (delivered + SWF_FILE_HEADER_BYTES < player->declared_size)
            lumo_report(player, LUMO_WARNING_TRUNCATED, "Movie data ends after %d of the %d bytes its header declares",
                        (int32_t)LUMO_MIN(delivered + SWF_FILE_HEADER_BYTES, (uint64_t)INT32_MAX),
                        (int32_t)LUMO_MIN((uint64_t)player->declared_size, (uint64_t)INT32_MAX));
    }
    lumo_zlib_close(inflater);
    return result;
}
