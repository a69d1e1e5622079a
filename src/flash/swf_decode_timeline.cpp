// Timeline tags and sprites: place, remove, label, tab-index and sound commands appended to the list of
// the timeline being read, filter lists and blend modes, the action bytecode that is read and dropped,
// and DefineSprite with its own tags.
#include "lumo_alloc.h"
#include "lumo_player.h"
#include "lumo_report.h"
#include "swf_decode.h"
#include "swf_timeline.h"

// The returned command is zeroed apart from its type, so a field that its reader skips stays 0 or
// null. The size may be shorter than the command's full struct (see alloc_place_command), hence
// clearing by size rather than by sizeof. It belongs to no list until it is appended, so a reader
// that gives up midway can simply leave it.
static void *new_command(SwfDecodeContext *ctx, size_t size, uint32_t category, uint32_t type) {
    Lumo *player = ctx->player;
    FrameCommand *command = (FrameCommand *)lumo_arena_alloc_tagged(player, player, size, category);
    memset(command, 0, size);
    command->type = (uint8_t)type;
    return command;
}

// Adds at the tail, so the list keeps the order in which the tags were read. A type outside the
// known range is reported and returns 0 with the list untouched; type 0, what a merely cleared
// command holds, is refused as well.
int32_t lumo_append_frame_command(SwfDecodeContext *ctx, FrameCommandList *list, FrameCommand *command) {
    if (command->type < 1 || command->type > LUMO_COMMAND_TYPE_MAX) {
        lumo_decode_error(ctx, "Parsing SWF file; corrupt? (invalid display list type %d)", (int32_t)command->type);
        return 0;
    }
    command->next = nullptr;
    // An empty list has both pointers null: the first command becomes head and tail, and later
    // ones hang on the old tail.
    if (list->tail != nullptr) list->tail->next = command;
    else list->head = command;
    list->tail = command;
    return 1;
}

// Every depth a command names counts, so that tables sized by the deepest depth hold each of them.
static void note_depth(SwfDecodeContext *ctx, uint32_t depth) {
    // A null pointer means no maximum is kept for this timeline. Depths 3, 9 and 5 in turn leave 9
    // here, which lumo_parse_define_sprite turns into a depth_count of 10.
    if (ctx->deepest_depth != nullptr && depth > *ctx->deepest_depth) *ctx->deepest_depth = depth;
}

// For commands that name a depth. The depth counts only once the list has taken the command, so a
// refused one cannot enlarge the tables. Labels, sounds and frame ends have no depth and go to
// lumo_append_frame_command directly.
static void append(SwfDecodeContext *ctx, FrameCommand *command, uint32_t depth) {
    if (lumo_append_frame_command(ctx, ctx->timeline, command)) note_depth(ctx, depth);
}

// ---- blend modes and filters ----

uint32_t lumo_map_blend_mode(uint32_t swf_value) {
    // Only 7, 8 and 9 have native values that need naming, and 0 and 1 both mean normal. The
    // others up to 14 pass through unchanged, so the native constants for 2 to 6 and 10 to 14 must
    // keep the numbers used in the file. From 15 up the result is the unknown mark, on which
    // read_place_object3 drops its command.
    switch (swf_value) {
    case 0: case 1: return LUMO_BLEND_NORMAL;
    case 7: return LUMO_BLEND_DIFFERENCE;
    case 8: return LUMO_BLEND_ADD;
    case 9: return LUMO_BLEND_SUBTRACT;
    default: return swf_value <= 14 ? swf_value : (uint32_t)LUMO_BLEND_UNKNOWN;
    }
}

// Signed 16.16 fixed point. The cast to int32_t has to come before the division, or negative
// values would turn into large positive ones: 0x00018000 gives 1.5 and 0xFFFF8000 gives -0.5.
static inline float read_fixed16(SwfStream *s) { return (float)(int32_t)lumo_swf_read_u32(s) / 65536.0f; }
// Signed 8.8 fixed point; the int16_t cast restores the sign of the 16 bits read, so 0x0180 gives
// 1.5 and 0xFF80 gives -0.5.
static inline float read_fixed8(SwfStream *s) { return (float)(int16_t)lumo_swf_read_u16(s) / 256.0f; }

// Where SWF colour-matrix value i goes in the native array (offsets gathered at 16 to 19).
static const uint8_t k_color_matrix_order[20] = {0, 1, 2, 3, 16, 4, 5, 6, 7, 17, 8, 9, 10, 11, 18, 12, 13, 14, 15, 19};

// Returns the colours, four bytes each, and hands the matching ratios back through out_ratios,
// entry i of one belonging to entry i of the other. A count of 0 reads nothing and leaves both
// null.
static uint8_t *read_gradient_colors(SwfDecodeContext *ctx, uint32_t count, uint32_t category, uint8_t **out_ratios) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    *out_ratios = nullptr;
    if (count == 0) return nullptr;
    uint8_t *colors = (uint8_t *)lumo_arena_alloc_tagged(player, player, (size_t)count * 4, category);
    uint8_t *ratios = (uint8_t *)lumo_arena_alloc_tagged(player, player, count, category);
    // The stream holds all colours before the first ratio, so these two loops cannot be merged.
    // Three entries take 12 bytes of colour and then 3 bytes of ratios.
    for (uint32_t i = 0; i < count; i++) lumo_swf_read_rgba(s, colors + 4 * i);
    for (uint32_t i = 0; i < count; i++) ratios[i] = (uint8_t)lumo_swf_read_u8(s);
    *out_ratios = ratios;
    return colors;
}

// Fills one record per filter and returns 1 when all were read. A return of 0 leaves the stream in
// the middle of the list and the later records as the caller passed them. Some cases set only part
// of their record, the bevel's colour table for one, so records should arrive cleared, as
// read_place_object3 does.
int32_t lumo_swf_read_filters(SwfDecodeContext *ctx, FilterRecord *records, uint32_t count) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    for (uint32_t n = 0; n < count; n++) {
        FilterRecord *r = &records[n];
        uint32_t id = lumo_swf_read_u8(s);
        // A filter carries no length of its own, so the start of the one after an unknown filter
        // cannot be found and the list has to end here. The switch below has no default and relies
        // on this bound.
        if (id > LUMO_FILTER_GRADIENT_BEVEL) {
            lumo_decode_error(ctx, "Parsing SWF file; corrupt? (unknown filter ID %d)", (int32_t)id);
            return 0;
        }
        r->head.id = (uint8_t)id;
        switch (id) {
        case LUMO_FILTER_DROP_SHADOW: {
            FilterDropShadow *f = &r->drop_shadow;
            lumo_swf_read_rgba(s, f->color);
            f->blur_x = read_fixed16(s);
            f->blur_y = read_fixed16(s);
            f->angle = read_fixed16(s);
            f->distance = read_fixed16(s);
            f->strength = read_fixed8(s);
            // These reads take one byte from its top bit down: inner, knockout, one dropped bit,
            // then five bits of passes. 0xA4 (binary 10100100) gives inner set, knockout clear and
            // 4 passes. Dropped bits must still be read, or the pass count would shift.
            uint32_t flags = lumo_swf_read_bits(s, 1) ? LUMO_FILTER_INNER : 0;
            if (lumo_swf_read_bits(s, 1)) flags |= LUMO_FILTER_KNOCKOUT;
            lumo_swf_read_bits(s, 1);  // CompositeSource
            f->passes = (uint8_t)lumo_swf_read_bits(s, 5);
            f->flags = (uint8_t)flags;
            break;
        }
        case LUMO_FILTER_BLUR: {
            FilterBlur *f = &r->blur;
            f->blur_x = read_fixed16(s);
            f->blur_y = read_fixed16(s);
            f->passes = (uint8_t)lumo_swf_read_bits(s, 5);
            // These three bits hold nothing that is kept; reading them completes the byte that the
            // pass count began.
            lumo_swf_read_bits(s, 3);
            break;
        }
        case LUMO_FILTER_GLOW: {
            FilterGlow *f = &r->glow;
            lumo_swf_read_rgba(s, f->color);
            f->blur_x = read_fixed16(s);
            f->blur_y = read_fixed16(s);
            f->strength = read_fixed8(s);
            uint32_t flags = lumo_swf_read_bits(s, 1) ? LUMO_FILTER_INNER : 0;
            if (lumo_swf_read_bits(s, 1)) flags |= LUMO_FILTER_KNOCKOUT;
            lumo_swf_read_bits(s, 1);
            f->passes = (uint8_t)lumo_swf_read_bits(s, 5);
            f->flags = (uint8_t)flags;
            // A plain glow has a single colour and no gradient table. The count and both pointers
            // are set explicitly, so this holds whatever the record contained before.
            f->color_count = 0;
            f->colors = nullptr;
            f->ratios = nullptr;
            break;
        }
        case LUMO_FILTER_BEVEL: {
            FilterBevel *f = &r->bevel;
            // Movies hold the highlight colour first (the authoring tool writes it so, and stored files
            // are drawn that way), the shadow colour second.
            lumo_swf_read_rgba(s, f->highlight_color);
            lumo_swf_read_rgba(s, f->shadow_color);
            f->blur_x = read_fixed16(s);
            f->blur_y = read_fixed16(s);
            f->angle = read_fixed16(s);
            f->distance = read_fixed16(s);
            f->strength = read_fixed8(s);
            f->inner = (uint8_t)lumo_swf_read_bits(s, 1);
            f->knockout = (uint8_t)lumo_swf_read_bits(s, 1);
            lumo_swf_read_bits(s, 1);
            // The bevel's byte has one flag more than the glow's, which leaves four bits for the
            // passes: 15 at most, against 31 for shadow, blur and glow.
            f->on_top = (uint8_t)lumo_swf_read_bits(s, 1);
            f->passes = (uint8_t)lumo_swf_read_bits(s, 4);
            break;
        }
        case LUMO_FILTER_GRADIENT_GLOW:
        case LUMO_FILTER_GRADIENT_BEVEL: {
            // Both gradient filters have the same layout in the file but different native records.
            // The values are therefore read once into locals, in file order, and then stored in
            // whichever record the id calls for. The count is a single byte, so at most 255
            // entries are allocated.
            uint32_t colors = lumo_swf_read_u8(s);
            uint8_t *ratios;
            uint8_t *table = read_gradient_colors(ctx, colors,
                                                  id == LUMO_FILTER_GRADIENT_GLOW ? LUMO_MEM_TIMELINE_PLACE_FILT_GRAD_GLOW
                                                                                  : LUMO_MEM_TIMELINE_PLACE_FILT_GRAD_BEVEL,
                                                  &ratios);
            float blur_x = read_fixed16(s);
            float blur_y = read_fixed16(s);
            float angle = read_fixed16(s);
            float distance = read_fixed16(s);
            float strength = read_fixed8(s);
            uint32_t inner = lumo_swf_read_bits(s, 1);
            uint32_t knockout = lumo_swf_read_bits(s, 1);
            lumo_swf_read_bits(s, 1);
            uint32_t on_top = lumo_swf_read_bits(s, 1);
            uint32_t passes = lumo_swf_read_bits(s, 4);
            if (id == LUMO_FILTER_GRADIENT_GLOW) {
                FilterGradientGlow *f = &r->gradient_glow;
                // The glow record packs its three switches into one flags byte, while the bevel
                // record below keeps a byte for each.
                f->flags = (uint8_t)((inner ? LUMO_FILTER_INNER : 0) | (knockout ? LUMO_FILTER_KNOCKOUT : 0) |
                                     (on_top ? LUMO_FILTER_ON_TOP : 0));
                f->color_count = (uint8_t)colors;
                f->blur_x = blur_x;
                f->blur_y = blur_y;
                f->strength = strength;
                f->angle = angle;
                f->distance = distance;
                f->colors = table;
                f->ratios = ratios;
                f->passes = (uint8_t)passes;
            } else {
                FilterBevel *f = &r->gradient_bevel;
                f->inner = (uint8_t)inner;
                f->knockout = (uint8_t)knockout;
                f->on_top = (uint8_t)on_top;
                f->color_count = (uint8_t)colors;
                f->blur_x = blur_x;
                f->blur_y = blur_y;
                f->angle = angle;
                f->distance = distance;
                f->strength = strength;
                f->colors = table;
                f->ratios = ratios;
                f->passes = (uint8_t)passes;
            }
            break;
        }
        case LUMO_FILTER_CONVOLUTION: {
            FilterConvolution *f = &r->convolution;
            f->matrix_x = (uint8_t)lumo_swf_read_u8(s);
            f->matrix_y = (uint8_t)lumo_swf_read_u8(s);
            f->divisor = lumo_swf_read_f32(s);
            f->bias = lumo_swf_read_f32(s);
            // The product of two bytes is at most 65025, so it cannot overflow. If either side is
            // 0 there are no values, nothing is allocated and the matrix pointer stays as it was
            // in the record, null when that was cleared.
            uint32_t values = (uint32_t)f->matrix_x * f->matrix_y;
            // The values are in the tag: a matrix larger than what is left of it cannot be backed by data.
            if (!lumo_decode_count_fits(ctx, values, 4)) return 0;
            if (values > 0) {
                f->matrix = (float *)lumo_arena_alloc_tagged(player, player, (size_t)values * sizeof(float),
                                                             LUMO_MEM_TIMELINE_PLACE_FILT_CONVOLVE);
                for (uint32_t i = 0; i < values; i++) f->matrix[i] = lumo_swf_read_f32(s);
            }
            lumo_swf_read_rgba(s, f->default_color);
            // Six unused bits come before the two flags, which are the lowest bits of the byte.
            lumo_swf_read_bits(s, 6);
            uint32_t flags = lumo_swf_read_bits(s, 1) ? LUMO_CONVOLUTION_CLAMP : 0;
            if (lumo_swf_read_bits(s, 1)) flags |= LUMO_CONVOLUTION_PRESERVE_ALPHA;
            f->flags = (uint8_t)flags;
            break;
        }
        case LUMO_FILTER_COLOR_MATRIX: {
            FilterColorMatrix *f = &r->color_matrix;
            f->matrix = (float *)lumo_arena_alloc_tagged(player, player, 20 * sizeof(float),
                                                         LUMO_MEM_TIMELINE_PLACE_FILT_COLORMAT);
            // The file stores four rows of five, each row's offset last; the native array holds
            // the sixteen factors first and gathers the offsets behind them. Value 4, the first
            // row's offset, goes to slot 16, and value 5, which starts the second row, goes to
            // slot 4.
            for (uint32_t i = 0; i < 20; i++) f->matrix[k_color_matrix_order[i]] = lumo_swf_read_f32(s);
            // Offsets are scaled for colours from 0 to 255 in the file and for 0 to 1 here, so 51
            // becomes 0.2. The factors are plain ratios and need no scaling.
            for (uint32_t i = 16; i < 20; i++) f->matrix[i] /= 255.0f;
            break;
        }
        }
        // The next filter's id starts on a whole byte, whatever bit fields ended this one.
        lumo_swf_align(s);
    }
    return 1;
}

// ---- actions (read and dropped) ----

// The skip stays inside the current tag: an action list cut short (an empty DoAction, one without its
// end action, a button without action bytes) ends at the tag's end instead of reading the next tag.
void lumo_swf_skip_actions(SwfDecodeContext *ctx, uint32_t *out_length) {
    // Walks the records without interpreting them: codes below 0x80 are a single byte, the others
    // carry a 16-bit size and that many bytes, and code 0 ends the list. A record 0x96 of size 3
    // followed by the end action counts 1 + 2 + 3 + 1 = 7, so the end byte is part of the length.
    SwfStream *s = ctx->stream;
    uint64_t length = 0;
    while (!lumo_swf_at_limit(s) && lumo_decode_tag_left(ctx) > 0) {
        uint32_t code = lumo_swf_read_u8(s);
        length++;
        if (code == 0) break;
        if (code >= 0x80) {
            // With fewer than two bytes left, the size field would reach into the next tag. What
            // remains is consumed, so that the stream stands exactly at the tag's end.
            if (lumo_decode_tag_left(ctx) < 2) {
                lumo_swf_skip(s, (uint64_t)lumo_decode_tag_left(ctx));
                break;
            }
            uint32_t size = lumo_swf_read_u16(s);
            int64_t left = lumo_decode_tag_left(ctx);
            // A size of 500 with 20 bytes left skips 20, after which the loop finds nothing left
            // and ends.
            if ((int64_t)size > left) size = (uint32_t)left;
            lumo_swf_skip(s, size);
            length += 2 + (uint64_t)size;
        }
    }
    // The count is kept in 64 bits and capped here, so a huge list reports the largest 32-bit
    // value instead of wrapping to a small one. Callers that do not need the length pass null.
    if (out_length != nullptr) *out_length = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)length;
}

// Skips records made of an event mask, a 32-bit size and the actions, up to a mask of 0. The mask
// has 32 bits from version 6 on and 16 before; read at the wrong width, every later field would be
// misplaced.
void lumo_swf_skip_clip_actions(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    int32_t wide = s->version >= 6;
    // Like the action lists, the records stay inside the current tag.
    while (lumo_decode_tag_left(ctx) > 0) {
        uint32_t events = wide ? lumo_swf_read_u32(s) : lumo_swf_read_u16(s);
        if (events == 0) break;
        uint32_t size = lumo_swf_read_u32(s);
        // A 16-bit mask cannot contain this bit, so the key code is read only from version 6 on. A
        // record of size 10 has 9 bytes left to skip after it.
        if (events & 0x20000) {
            // The key code byte counts in the record's size; a size of 0 cannot hold it.
            lumo_swf_read_u8(s);
            if (size > 0) size--;
        }
        if ((int64_t)size > lumo_decode_tag_left(ctx)) size = (uint32_t)lumo_decode_tag_left(ctx);
        lumo_swf_skip(s, size);
        if (s->status != 0) break;  // only zeros follow
    }
}

// ---- place commands ----

// A cleared place command as long as its last field in use requires. Commands that create an object are
// whole: the timeline preparation copies inherited fields (filters among them) into them.
static PlaceCommand *alloc_place_command(SwfDecodeContext *ctx, int32_t has_character, int32_t has_cxform,
                                         int32_t has_name, int32_t has_class_name, int32_t has_filter_list,
                                         int32_t has_image_with_character) {
    size_t size;
    // The sizes are prefixes of one struct, tested from the longest down, so a command with both a
    // colour transform and a name gets the longer one. A field beyond the chosen size has no
    // storage: callers may write the transform, name, class name or filters only if they passed
    // the matching argument here.
    if (has_character || has_class_name || has_filter_list || has_image_with_character) size = LUMO_PLACE_SIZE_WHOLE;
    else if (has_cxform) size = LUMO_PLACE_SIZE_CXFORM;
    else if (has_name) size = LUMO_PLACE_SIZE_NAME;
    else size = LUMO_PLACE_SIZE_HEAD;
    PlaceCommand *c = (PlaceCommand *)new_command(ctx, size, LUMO_MEM_TIMELINE_PLACE, LUMO_COMMAND_PLACE);
    c->end_frame = LUMO_END_FRAME_UNSET;
    return c;
}

// The definition a placement names; an id not defined yet is resolved at the end of the body.
static void read_place_character(SwfDecodeContext *ctx, PlaceCommand *c) {
    // Id 0 is never deferred and leaves the definition null. For another unknown id the command's
    // address is handed on for lumo_resolve_forward_placement, so the command must not be moved or
    // copied elsewhere afterwards.
    uint32_t id = lumo_swf_read_u16(ctx->stream);
    c->definition = lumo_dictionary_lookup(ctx->player, id, LUMO_KIND_NONE);
    if (c->definition == nullptr && id != 0) lumo_decode_defer_reference(ctx, LUMO_FORWARD_PLACEMENT, c, id);
}

void lumo_resolve_forward_placement(SwfDecodeContext *ctx, PlaceCommand *command, uint32_t id) {
    // The second and last lookup for this placement; if the id is still unknown, the definition
    // stays null.
    command->definition = lumo_dictionary_lookup(ctx->player, id, LUMO_KIND_NONE);
}

// Version 1 placements store the transform without alpha and pass 0; versions 2 and 3 pass 1. The
// flag decides how many bits are read, so a wrong one would misplace everything after it.
static Cxform *read_place_cxform(SwfDecodeContext *ctx, int32_t with_alpha) {
    Lumo *player = ctx->player;
    Cxform *cx = (Cxform *)lumo_arena_alloc_tagged(player, player, sizeof(Cxform), LUMO_MEM_TIMELINE_PLACE_CXFORM);
    memset(cx, 0, sizeof *cx);
    lumo_swf_read_cxform(ctx->stream, cx, with_alpha);
    return cx;
}

static void read_clip_actions(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    // The list opens with a 16-bit field and a mask as wide as those in the records. Both are
    // dropped, but have to be read so that lumo_swf_skip_clip_actions starts at the first record.
    lumo_swf_read_u16(s);
    if (s->version >= 6) lumo_swf_read_u32(s);
    else lumo_swf_read_u16(s);
    lumo_swf_skip_clip_actions(ctx);
}

static PlaceCommand *read_place_object(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    // This version has no flags byte: a character and a matrix are always present. Passing
    // has_character gives a whole command, so there is room for the optional transform.
    PlaceCommand *c = alloc_place_command(ctx, 1, 1, 0, 0, 0, 0);
    read_place_character(ctx, c);
    c->depth = (uint16_t)lumo_swf_read_u16(s);
    uint32_t matrix_size = 0;
    lumo_swf_read_matrix(s, c->matrix, &matrix_size);
    c->flags = LUMO_PLACE_HAS_MATRIX;
    lumo_swf_align(s);
    // Nothing in the tag says whether a transform follows, so it is inferred from the length: 2
    // bytes of id, 2 of depth and the matrix. With a 7-byte matrix, a tag of 11 bytes has no
    // transform and one of 12 or more does.
    if ((uint64_t)matrix_size + 4 < ctx->tag_length) {
        c->cxform = read_place_cxform(ctx, 0);
        c->flags |= LUMO_PLACE_HAS_CXFORM;
        lumo_swf_align(s);
    }
    return c;
}

static PlaceCommand *read_place_object2(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t f = lumo_swf_read_u8(s);
    // The byte says which fields follow. 0x26 has name, matrix and character, which places a new
    // object; 0x0D has transform, matrix and move, which changes the object already at that depth.
    int32_t has_clip_actions = (f >> 7) & 1, has_clip_depth = (f >> 6) & 1, has_name = (f >> 5) & 1;
    int32_t has_ratio = (f >> 4) & 1, has_cxform = (f >> 3) & 1, has_matrix = (f >> 2) & 1;
    int32_t has_character = (f >> 1) & 1, move = f & 1;
    PlaceCommand *c = alloc_place_command(ctx, has_character, has_cxform, has_name, 0, 0, 0);
    // Ratio and clip actions get no native flag: a missing ratio reads as 0, and the actions are
    // not kept.
    c->flags = (uint8_t)((has_matrix ? LUMO_PLACE_HAS_MATRIX : 0) | (has_cxform ? LUMO_PLACE_HAS_CXFORM : 0) |
                         (move ? LUMO_PLACE_MOVE : 0) | (has_name ? LUMO_PLACE_HAS_NAME : 0) |
                         (has_clip_depth ? LUMO_PLACE_HAS_CLIP_DEPTH : 0));
    // This version cannot express a blend mode or filters. The marks say "not given", which
    // differs from a version 3 tag that asks for normal blending or an empty filter list.
    c->blend_mode = LUMO_BLEND_UNSET;
    c->filter_count = LUMO_PLACE_FILTERS_UNSET;
    c->depth = (uint16_t)lumo_swf_read_u16(s);
    if (has_character) read_place_character(ctx, c);
    if (has_matrix) lumo_swf_read_matrix(s, c->matrix, nullptr);
    // Matrix and transform are bit-packed and may end inside a byte, while the fields after them
    // start on a whole one.
    lumo_swf_align(s);
    if (has_cxform) c->cxform = read_place_cxform(ctx, 1);
    lumo_swf_align(s);
    if (has_ratio) c->ratio = (uint16_t)lumo_swf_read_u16(s);
    if (has_name) c->name = lumo_swf_read_string(s, nullptr, LUMO_MEM_TIMELINE_PLACE_NAME);
    if (has_clip_depth) c->clip_depth = (uint16_t)lumo_swf_read_u16(s);
    if (has_clip_actions) read_clip_actions(ctx);
    return c;
}

// Null when the command is dropped (unknown blend mode, reported).
static PlaceCommand *read_place_object3(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    uint32_t f = lumo_swf_read_u8(s);
    uint32_t g = lumo_swf_read_u8(s);
    int32_t has_clip_actions = (f >> 7) & 1, has_clip_depth = (f >> 6) & 1, has_name = (f >> 5) & 1;
    int32_t has_ratio = (f >> 4) & 1, has_cxform = (f >> 3) & 1, has_matrix = (f >> 2) & 1;
    int32_t has_character = (f >> 1) & 1, move = f & 1;
    // The second flags byte; its top bit is not used. The fields below must be read in the order
    // of the format, which is not the order of these bits.
    int32_t has_background = (g >> 6) & 1, has_visible = (g >> 5) & 1, has_image = (g >> 4) & 1;
    int32_t has_class_name = (g >> 3) & 1, has_cache = (g >> 2) & 1, has_blend = (g >> 1) & 1;
    int32_t has_filters = g & 1;
    PlaceCommand *c = alloc_place_command(ctx, has_character, has_cxform, has_name, has_class_name, has_filters,
                                          has_image && has_character);
    // The eight native flags fill the uint8_t, so a ninth would need a wider field.
    c->flags = (uint8_t)((has_matrix ? LUMO_PLACE_HAS_MATRIX : 0) | (has_cxform ? LUMO_PLACE_HAS_CXFORM : 0) |
                         (move ? LUMO_PLACE_MOVE : 0) | (has_image ? LUMO_PLACE_HAS_IMAGE : 0) |
                         (has_cache ? LUMO_PLACE_CACHE_AS_BITMAP : 0) |
                         (has_class_name ? LUMO_PLACE_HAS_CLASS_NAME : 0) | (has_name ? LUMO_PLACE_HAS_NAME : 0) |
                         (has_clip_depth ? LUMO_PLACE_HAS_CLIP_DEPTH : 0));
    c->depth = (uint16_t)lumo_swf_read_u16(s);
    if (has_class_name) c->class_name = lumo_swf_read_string(s, nullptr, LUMO_MEM_TIMELINE_PLACE_CLASS);
    if (has_character) read_place_character(ctx, c);
    if (has_matrix) lumo_swf_read_matrix(s, c->matrix, nullptr);
    lumo_swf_align(s);
    if (has_cxform) {
        c->cxform = read_place_cxform(ctx, 1);
        lumo_swf_align(s);
    }
    if (has_ratio) c->ratio = (uint16_t)lumo_swf_read_u16(s);
    if (has_name) c->name = lumo_swf_read_string(s, nullptr, LUMO_MEM_TIMELINE_PLACE_NAME);
    if (has_clip_depth) c->clip_depth = (uint16_t)lumo_swf_read_u16(s);
    if (has_filters) {
        uint32_t count = lumo_swf_read_u8(s);
        // A count of 0 is kept as a given, empty list, unlike the unset mark in the other branch,
        // which says the tag has no filter field.
        c->filter_count = (uint16_t)count;
        if (count > 0) {
            c->filters = (FilterRecord *)lumo_arena_alloc_tagged(player, player, count * sizeof(FilterRecord),
                                                                 LUMO_MEM_TIMELINE_PLACE_FILT);
            // lumo_swf_read_filters does not set every field and may stop early; clearing first
            // leaves null pointers and zero counts instead of leftover arena bytes.
            memset(c->filters, 0, count * sizeof(FilterRecord));
            lumo_swf_read_filters(ctx, c->filters, count);
        }
    } else {
        c->filter_count = LUMO_PLACE_FILTERS_UNSET;
    }
    c->blend_mode = LUMO_BLEND_UNSET;
    if (has_blend) {
        uint32_t value = lumo_swf_read_u8(s);
        uint32_t mode = lumo_map_blend_mode(value);
        if (mode == LUMO_BLEND_UNKNOWN) {
            lumo_decode_error(ctx, "Parsing SWF file; corrupt? (unknown blend mode %d)", (int32_t)value);
            return nullptr;
        }
        c->blend_mode = (uint8_t)mode;
    }
    if (has_cache) lumo_swf_read_u8(s);  // the flag alone marks the object
    // The byte is consumed whenever the flag is set, even if its value is not 0; only a request to
    // hide the object is worth the warning.
    if (has_visible && lumo_swf_read_u8(s) == 0)
        lumo_report(player, LUMO_WARNING_VISIBLE,
                    "Object uses Flash 11 'visible' timeline property not supported in Lumo; can only set from AS3.");
    // The background colour is not kept, but its four bytes stand before the clip actions and have
    // to be read.
    if (has_background) {
        uint8_t background[4];
        lumo_swf_read_rgba(s, background);
    }
    if (has_clip_actions) read_clip_actions(ctx);
    return c;
}

void lumo_parse_place_object(SwfDecodeContext *ctx, int32_t version) {
    PlaceCommand *c = version == 1 ? read_place_object(ctx) : version == 2 ? read_place_object2(ctx)
                                                                            : read_place_object3(ctx);
    // The command is linked only after its whole tag was read, so a dropped one never appears in
    // the timeline.
    if (c != nullptr) append(ctx, (FrameCommand *)c, c->depth);
}

// ---- the other commands ----

void lumo_parse_remove_object(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    RemoveCommand *c = (RemoveCommand *)new_command(ctx, sizeof(RemoveCommand), LUMO_MEM_TIMELINE_REMOVE,
                                                    LUMO_COMMAND_REMOVE);
    if (version == 1) {
        // Version 1 also names the character. An id not defined yet simply leaves the definition
        // null, with no deferred lookup as for placements; version 2 gives the depth alone.
        uint32_t id = lumo_swf_read_u16(s);
        c->definition = lumo_dictionary_lookup(ctx->player, id, LUMO_KIND_NONE);
    }
    c->depth = (uint16_t)lumo_swf_read_u16(s);
    append(ctx, (FrameCommand *)c, c->depth);
}

void lumo_parse_frame_label(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t length = 0;
    const lumo_char16 *label = lumo_swf_read_string(s, &length, LUMO_MEM_TIMELINE_LABEL);
    if (label == nullptr) return;  // refused (reported) or out of memory
    LabelCommand *c = (LabelCommand *)new_command(ctx, sizeof(LabelCommand), LUMO_MEM_TIMELINE_LABEL,
                                                  LUMO_COMMAND_LABEL);
    c->label = label;
    // The anchor byte is optional: it is read only if the string did not fill the tag, and
    // otherwise counts as 0.
    c->named_anchor = length < ctx->tag_length ? (uint8_t)lumo_swf_read_u8(s) : 0;
    lumo_append_frame_command(ctx, ctx->timeline, (FrameCommand *)c);
}

void lumo_parse_start_sound(SwfDecodeContext *ctx, int32_t version) {
    SwfStream *s = ctx->stream;
    Lumo *player = ctx->player;
    SoundCommand *c = (SoundCommand *)new_command(ctx, sizeof(SoundCommand), LUMO_MEM_TIMELINE_PLACE_SOUND,
                                                  LUMO_COMMAND_START_SOUND);
    // Only the id or class name is stored, not a definition, so a sound defined later in the movie
    // needs no forward reference.
    if (version == 1) c->sound_id = (uint16_t)lumo_swf_read_u16(s);
    else c->class_name = lumo_swf_read_string(s, nullptr, LUMO_MEM_TIMELINE_PLACE_SOUND_NAME);
    lumo_swf_read_bits(s, 2);
    c->sync_stop = (uint8_t)lumo_swf_read_bits(s, 1);
    c->sync_no_multiple = (uint8_t)lumo_swf_read_bits(s, 1);
    uint32_t has_envelope = lumo_swf_read_bits(s, 1);
    uint32_t has_loops = lumo_swf_read_bits(s, 1);
    uint32_t has_out = lumo_swf_read_bits(s, 1);
    uint32_t has_in = lumo_swf_read_bits(s, 1);
    lumo_swf_align(s);
    LumoSoundInfo *info = &c->info;
    // The flags were read from the top bit down, but their fields follow in the opposite order: in
    // point, out point, loops, envelope. Flags of 0x05 mean loops and in point, so 4 bytes and
    // then 2 are read here. Without a loop field the count is 1.
    info->in_point = has_in ? lumo_swf_read_u32(s) : 0;
    info->out_point = has_out ? lumo_swf_read_u32(s) : (uint32_t)LUMO_SOUND_NO_OUT_POINT;
    info->start_time = 0.0f;
    info->loop_count = has_loops ? lumo_swf_read_u16(s) : 1;
    if (has_envelope) {
        uint32_t count = lumo_swf_read_u8(s);
        info->envelope_count = count;
        // Each point takes 8 bytes in the tag, so 3 points take 24. A count of 0 leaves the
        // envelope pointer null.
        if (count > 0) {
            info->envelope = (LumoSoundEnvelopePoint *)lumo_arena_alloc_tagged(
                player, player, count * sizeof(LumoSoundEnvelopePoint), LUMO_MEM_TIMELINE_PLACE_SOUND_ENV);
            for (uint32_t i = 0; i < count; i++) {
                info->envelope[i].position = lumo_swf_read_u32(s);
                info->envelope[i].left = (uint16_t)lumo_swf_read_u16(s);
                info->envelope[i].right = (uint16_t)lumo_swf_read_u16(s);
            }
        }
    }
    lumo_append_frame_command(ctx, ctx->timeline, (FrameCommand *)c);
}

void lumo_parse_set_tab_index(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    TabIndexCommand *c = (TabIndexCommand *)new_command(ctx, sizeof(TabIndexCommand),
                                                        LUMO_MEM_TIMELINE_PLACE_SET_TAB, LUMO_COMMAND_SET_TAB_INDEX);
    c->depth = (uint16_t)lumo_swf_read_u16(s);
    c->tab_index = (uint16_t)lumo_swf_read_u16(s);
    c->frame = LUMO_END_FRAME_UNSET;
    append(ctx, (FrameCommand *)c, c->depth);
}

// Returns 1 when the tag belongs to a timeline and 0 when it does not, with nothing read. A 1 does
// not mean the tag was well formed: callers have to check lumo_decode_failed themselves. out_end
// is written only for the End tag, so it must be cleared beforehand.
int32_t lumo_parse_timeline_tag(SwfDecodeContext *ctx, int32_t *out_end) {
    SwfStream *s = ctx->stream;
    switch (ctx->tag_code) {
    case 0:
        if (out_end != nullptr) *out_end = 1;
        return 1;
    case 1:
        // The commands between two of these markers make up one frame; the list has no other frame
        // boundaries.
        lumo_append_frame_command(ctx, ctx->timeline,
                                  (FrameCommand *)new_command(ctx, sizeof(FrameCommand), LUMO_MEM_TIMELINE_FRAME,
                                                              LUMO_COMMAND_END_FRAME));
        return 1;
    case 4: lumo_parse_place_object(ctx, 1); return 1;
    case 26: lumo_parse_place_object(ctx, 2); return 1;
    case 70: lumo_parse_place_object(ctx, 3); return 1;
    case 5: lumo_parse_remove_object(ctx, 1); return 1;
    case 28: lumo_parse_remove_object(ctx, 2); return 1;
    case 43: lumo_parse_frame_label(ctx); return 1;
    case 15: lumo_parse_start_sound(ctx, 1); return 1;
    case 89: lumo_parse_start_sound(ctx, 2); return 1;
    case 12: lumo_swf_skip_actions(ctx, nullptr); return 1;
    case 59:
        // This tag has a 16-bit id in front of its actions; without this read it would be taken
        // for the first action code.
        lumo_swf_read_u16(s);
        lumo_swf_skip_actions(ctx, nullptr);
        return 1;
    // Passed over whole but reported as handled, since a 0 would make lumo_parse_define_sprite
    // reject the entire sprite.
    case 18: case 19: case 45: case 60: case 61:
        lumo_swf_skip(s, (uint64_t)lumo_decode_tag_left(ctx));
        return 1;
    default:
        return 0;
    }
}

// ---- sprites ----

void lumo_parse_define_sprite(SwfDecodeContext *ctx) {
    SwfStream *s = ctx->stream;
    uint32_t id = lumo_swf_read_u16(s);
    MovieClipDef *clip = (MovieClipDef *)lumo_decode_new_definition(ctx, sizeof(MovieClipDef), LUMO_MEM_DICT_MCLIP,
                                                                    LUMO_KIND_MOVIE_CLIP, id);
    clip->frame_count = (uint16_t)lumo_swf_read_u16(s);

    // The sprite's tags are read as a timeline of their own, bounded by the DefineSprite tag.
    SwfDecodeContext outer = *ctx;
    // Starting from 0, a sprite that places nothing still ends up with a depth_count of 1.
    uint32_t deepest = 0;
    // Kept in a local because reading each inner tag header replaces ctx->tag_end with that tag's
    // own end.
    int64_t sprite_end = ctx->tag_end;
    int64_t saved_limit = s->limit;
    // The limit is only ever narrowed, so a sprite cannot read beyond a bound already in force.
    if (sprite_end < s->limit) s->limit = sprite_end;
    ctx->timeline = &clip->commands;
    // This points at a local variable, so the context must be restored before returning. For that
    // reason the loop is left only by break, never by return.
    ctx->deepest_depth = &deepest;
    ctx->in_sprite = 1;
    int32_t keep = 1;
    for (;;) {
        if (s->cursor >= s->end) s->refill(s);
        if (s->status != 0 || s->out_of_memory) break;
        if (lumo_swf_position(s) >= sprite_end) break;  // the sprite's data ends without its End tag
        lumo_decode_read_tag_header(ctx);
        // An inner tag that claims more than the sprite holds rejects the sprite; running out of
        // data between tags, just above, keeps it.
        if (ctx->tag_end > sprite_end) {
            lumo_decode_tag_overrun(ctx);
            keep = 0;
            break;
        }
        int32_t end = 0;
        if (!lumo_parse_timeline_tag(ctx, &end)) {
            lumo_decode_error(ctx, "Parsing SWF file; corrupt? (invalid sprite data)");
            keep = 0;
            break;
        }
        if (end) break;
        if (lumo_decode_failed(ctx)) {
            keep = 0;
            break;
        }
        // Each inner tag has to be consumed exactly. Stopping short is refused as well as reading
        // too far, since the next header would be read from the wrong place.
        if (lumo_swf_position(s) != ctx->tag_end) {
            lumo_decode_tag_overrun(ctx);
            keep = 0;
            break;
        }
    }
    s->limit = saved_limit;
    // Placements inside the sprite may have added forward references. The list is carried over the
    // restore, or those added during the loop would be lost and their definitions would stay null.
    struct ForwardReference *forward = ctx->forward_references;
    *ctx = outer;
    ctx->forward_references = forward;
    // A rejected sprite is never entered in the dictionary, so placements that name its id do not
    // find it.
    if (!keep || lumo_decode_failed(ctx)) return;
    // Depths are used as indexes, so a deepest depth of 4 needs 5 slots, 0 to 4.
    clip->depth_count = deepest + 1;
    lumo_decode_enter_definition(ctx, &clip->head);
}
