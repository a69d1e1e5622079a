// The SWF tag decoder: the context handed to every tag handler, the helpers handlers share, and one entry
// per tag handler. The tag loop (swf_decode.cpp) reads each tag header, calls the handler with the stream at
// the first byte of the tag's body and checks afterwards that the tag was consumed exactly (handlers of
// tags whose rest may be skipped are followed by a skip to the tag's end, so for them only reading too far
// fails). Handlers report corrupt data with lumo_decode_error and leave the rest to the loop; definitions
// are allocated in the record's arena and entered with lumo_dictionary_insert.
#ifndef SWF_DECODE_H
#define SWF_DECODE_H

#include "lumo_player.h"
#include "swf_defs.h"
#include "swf_stream.h"

typedef struct SwfDecodeContext {
    Lumo *player;                 // the record being decoded (a player or a library): owns everything made
    SwfStream *stream;
    const LumoPlayerConfig *config;  // creation settings, may be null
    uint32_t tag_code;
    uint32_t tag_length;
    int64_t tag_start;            // logical stream position of the tag's first body byte
    int64_t tag_end;              // tag_start + tag_length
    // Where timeline tags go: the root timeline's list, or the list of the sprite being decoded.
    FrameCommandList *timeline;
    uint32_t *deepest_depth;      // largest depth a placement of that timeline used
    uint8_t in_sprite;            // 1 while the tags of a DefineSprite are read
    uint8_t compressed;           // the body is inflated while it is read
    uint8_t reserved[2];
    // What the body can still hold: the plain body's end, or for a compressed body the compressed
    // bytes that are left (see lumo_decode_bytes_left_bound).
    const uint8_t *body;
    const uint8_t *body_end;
    // Bytes allocated for the movie beyond the bytes of the file that hold them (silence padding short
    // sounds, glyph entries of a few bits each): a small file must not claim a large memory.
    uint64_t unbacked_bytes;
    // References to character ids that are not defined yet (authoring tools write some sprites and texts
    // before the characters they use): resolved from the dictionary once the whole body has been read.
    struct ForwardReference *forward_references;
} SwfDecodeContext;

// What a forward reference fills in.
enum { LUMO_FORWARD_PLACEMENT = 1, LUMO_FORWARD_TEXT_FONT = 2 };

// Remembers that `target` (a PlaceCommand or a TextRecord) names `id`, not defined yet.
void lumo_decode_defer_reference(SwfDecodeContext *ctx, uint32_t kind, void *target, uint32_t id);
// Resolves the remembered references at the end of the body; a resolution may report and fail the decode.
void lumo_decode_resolve_forward_references(SwfDecodeContext *ctx);

// What a movie may allocate beyond its bytes: far above what real movies use, far below what hurts.
enum { LUMO_DECODE_UNBACKED_LIMIT = 64 << 20 };

// Counts `bytes` allocated beyond the file's bytes; over the movie's total it reports 406 with the
// message and answers 0 (the caller then drops what it was building), else 1.
int32_t lumo_decode_take_unbacked(SwfDecodeContext *ctx, uint64_t bytes, const char *message);

// ---- helpers for handlers ----

// The record has failed: a load error is pending (every 406 report marks it); no further reports.
static inline int32_t lumo_decode_failed(const SwfDecodeContext *ctx) { return ctx->player->pending_error != 0; }

// The decode cannot go on: it has failed, or the stream ran out of memory (which fails it after the tag
// without a message of its own). Steps that build on earlier ones check this, not only the failure.
static inline int32_t lumo_decode_stopped(const SwfDecodeContext *ctx) {
    return lumo_decode_failed(ctx) || ctx->stream->out_of_memory;
}

// Bytes of the current tag not yet read (0 once the handler has read to or past its end).
static inline int64_t lumo_decode_tag_left(const SwfDecodeContext *ctx) {
    int64_t left = ctx->tag_end - lumo_swf_position(ctx->stream);
    return left > 0 ? left : 0;
}

// Reports 406 with the library's %-directives, only while the record has not failed yet (so a failed
// decode reports once). The report marks the record failed.
void lumo_decode_error(SwfDecodeContext *ctx, const char *format, ...);

// Reports that the current tag states fewer bytes than its fields need, with the length message of the
// loop reading it (the main loop's or the sprite loop's).
void lumo_decode_tag_overrun(SwfDecodeContext *ctx);

// Whether `count` entries of at least `entry_bytes` bytes each fit in what is left of the current tag;
// reports the overrun when they do not.
int32_t lumo_decode_count_fits(SwfDecodeContext *ctx, uint32_t count, int32_t entry_bytes);

// Reads a tag header at the stream position into the tag fields of the context; returns the tag code.
uint32_t lumo_decode_read_tag_header(SwfDecodeContext *ctx);

// An upper bound of the body bytes from the current position on: exact for a plain body; for a compressed
// body what the inflater holds plus the most the compressed bytes left can expand to. Sizes taken from
// the file that exceed it cannot be backed by data.
int64_t lumo_decode_bytes_left_bound(const SwfDecodeContext *ctx);

// A cleared, 16-byte aligned definition from the record's arena with its head filled (kind, the record's library slot,
// id). Out of memory unwinds to the creation's error frame.
void *lumo_decode_new_definition(SwfDecodeContext *ctx, size_t size, uint32_t category, uint32_t kind,
                                 uint32_t id);

// Enters a definition made by a handler: on refusal (already reported) the stream's out-of-memory flag is
// set, so that the decode ends after the tag. Returns the insert's result.
int32_t lumo_decode_enter_definition(SwfDecodeContext *ctx, CharacterDef *definition);

// ---- the decoder ----

// Decodes the body of an SWF file (the bytes after the 8-byte header) into the record: header values,
// dictionary, root timeline and linkage tables. Fills the import list (library slots in ImportAssets2
// order, at most LUMO_IMPORT_LIST_MAX). 1 on success, 0 on failure (reported, or a fatal error such as
// out of memory left pending in the record).
int32_t lumo_decode_swf_body(Lumo *player, uint32_t signature, const uint8_t *body, size_t length,
                             const LumoPlayerConfig *config, int32_t *out_imports, int32_t *out_import_count);

// The header and the tag loop over a prepared stream (the body of lumo_decode_swf_body).
int32_t lumo_parse_swf_stream(SwfDecodeContext *ctx, int32_t *out_imports, int32_t *out_import_count);

// ---- tag handlers of the shape decoder (swf_decode_shape.cpp) ----

void lumo_parse_define_shape(SwfDecodeContext *ctx, int32_t version);        // DefineShape 1-4
void lumo_parse_define_morph_shape(SwfDecodeContext *ctx, int32_t version);  // DefineMorphShape 1-2

// ---- timeline tags (swf_decode_timeline.cpp) ----

// Decodes one timeline tag (ctx->tag_code) into ctx->timeline: ShowFrame, PlaceObject 1-3, RemoveObject
// 1-2, FrameLabel, StartSound 1-2, DoAction, DoInitAction and the stream and video tags it skips. End
// (code 0) sets *out_end when given. Returns 1 for every timeline code (also when a command was dropped
// after an error), 0 for any other code.
int32_t lumo_parse_timeline_tag(SwfDecodeContext *ctx, int32_t *out_end);
void lumo_parse_place_object(SwfDecodeContext *ctx, int32_t version);   // 1 to 3
void lumo_parse_remove_object(SwfDecodeContext *ctx, int32_t version);  // 1 or 2
void lumo_parse_frame_label(SwfDecodeContext *ctx);
void lumo_parse_start_sound(SwfDecodeContext *ctx, int32_t version);    // 1 or 2
// SetTabIndex: a tab-index command appended to the root timeline.
void lumo_parse_set_tab_index(SwfDecodeContext *ctx);
// DefineSprite: reads the sprite's own tags through lumo_parse_timeline_tag with the sprite's list.
void lumo_parse_define_sprite(SwfDecodeContext *ctx);

// ---- bitmaps (swf_decode_bitmap.cpp) ----

// kind 1 DefineBits, 2 DefineBitsJPEG2, 3 DefineBitsJPEG3.
void lumo_parse_define_bits_jpeg(SwfDecodeContext *ctx, int32_t kind);
// JPEGTables: replaces the record's JPEG tables context (an empty tag changes nothing).
void lumo_parse_jpeg_tables(SwfDecodeContext *ctx);
// kind 1 DefineBitsLossless, 2 DefineBitsLossless2.
void lumo_parse_define_bits_lossless(SwfDecodeContext *ctx, int32_t kind);

// ---- fonts, texts, buttons, sounds, binary data (swf_decode_font.cpp) ----

void lumo_parse_define_font(SwfDecodeContext *ctx, int32_t version);       // DefineFont 1-3
void lumo_parse_define_font_info(SwfDecodeContext *ctx, int32_t version);  // DefineFontInfo 1-2
void lumo_parse_define_text(SwfDecodeContext *ctx, int32_t version);       // DefineText 1-2
void lumo_parse_define_edit_text(SwfDecodeContext *ctx);
void lumo_parse_define_button(SwfDecodeContext *ctx, int32_t version);     // DefineButton 1-2
void lumo_parse_define_button_cxform(SwfDecodeContext *ctx);
void lumo_parse_define_sound(SwfDecodeContext *ctx);
void lumo_parse_define_binary_data(SwfDecodeContext *ctx);

#endif
