// The byte and bit reader over the body of an SWF file, plain or behind a zlib stream that is inflated
// block by block while the tags are read, and the readers of the format's primitive records.
#ifndef LUMO_SWF_STREAM_H
#define LUMO_SWF_STREAM_H

#include "lumo_base.h"
#include "zlib.h"

typedef struct SwfStream SwfStream;

// Called when the cursor has reached the end; afterwards the cursor is below the end.
typedef void (*SwfRefillFunction)(SwfStream *stream);

enum {
    LUMO_SWF_NO_LIMIT = 0x7fffffff,
    LUMO_SWF_STRING_STACK = 512,           // string bytes gathered without a heap block
    LUMO_SWF_STRING_LIMIT = 1048576        // bytes gathered (the 0 included) before a string is refused
};

struct SwfStream {
    LumoInflater *inflater;  // feeds the stream of a compressed body; null for a plain body
    const uint8_t *cursor;
    const uint8_t *base;     // first byte of the current buffer
    const uint8_t *end;      // just past the current buffer
    uint32_t bit_buffer;     // not yet consumed low bits of the byte last loaded for bit reading
    uint32_t bit_count;      // 0 to 8
    uint32_t version;
    uint32_t out_of_memory;  // a growable temporary failed to grow
    int32_t status;          // 0 data follows, 1 the data has ended, -1 the compressed data is damaged
    int64_t logical_base;    // offset in the decompressed body of the current buffer's first byte
    int64_t limit;           // logical position at which single-byte reads stop
    SwfRefillFunction refill;
    Lumo *player;
};

// Colour transform: multipliers in units of 1, offsets in colour units as the file gives them.
typedef struct Cxform {
    uint8_t has_alpha;
    uint8_t has_add;
    uint8_t has_mult;
    float mult[4];   // red, green, blue, alpha
    int16_t add[4];  // red, green, blue, alpha
} Cxform;
static_assert(sizeof(Cxform) == 28, "Cxform layout");
static_assert(offsetof(Cxform, mult) == 4 && offsetof(Cxform, add) == 20, "Cxform layout");

void lumo_swf_refill_end(SwfStream *stream);
void lumo_swf_refill_inflate(SwfStream *stream);

// A stream over a plain body in memory, or over an open inflater (empty buffers; the first read runs it).
void lumo_swf_stream_init_memory(SwfStream *stream, Lumo *player, const void *body, size_t length,
                                 uint32_t version);
void lumo_swf_stream_init_inflate(SwfStream *stream, Lumo *player, LumoInflater *inflater, uint32_t version);

static inline int64_t lumo_swf_position(const SwfStream *stream) {
    return (int64_t)(stream->cursor - stream->base) + stream->logical_base;
}

// The reads have gone past the end of the data (what they returned from there on were zeros); a
// compressed body whose data is damaged counts from where its inflated bytes stop.
int32_t lumo_swf_ran_past_end(const SwfStream *stream);

// Nothing more can be read for the current tag: the limit is reached or the data has ended.
static inline int32_t lumo_swf_at_limit(SwfStream *stream) {
    if (stream->cursor >= stream->end) stream->refill(stream);
    return stream->status != 0 || lumo_swf_position(stream) >= stream->limit;
}

static inline uint32_t lumo_swf_read_u8(SwfStream *stream) {
    if (LUMO_UNLIKELY(stream->cursor >= stream->end)) stream->refill(stream);
    if (LUMO_UNLIKELY(lumo_swf_position(stream) >= stream->limit)) return 0;
    return *stream->cursor++;
}

// A byte source that reports an end: the next byte, or -1 at the limit (set it to the tag's end) or once
// the data has ended. For decoders that scan for markers and would otherwise read zeros forever.
int32_t lumo_swf_read_byte_or_end(void *stream);

// Byte alignment drops the rest of a partly read byte.
static inline void lumo_swf_align(SwfStream *stream) {
    stream->bit_buffer = 0;
    stream->bit_count = 0;
}

uint32_t lumo_swf_read_u16(SwfStream *stream);
uint32_t lumo_swf_read_u32(SwfStream *stream);
float lumo_swf_read_f32(SwfStream *stream);
uint32_t lumo_swf_read_encoded_u32(SwfStream *stream);
// n bits, most significant first. Fields wider than 32 bits are consumed whole; their low 32 bits count.
uint32_t lumo_swf_read_bits(SwfStream *stream, uint32_t count);
int32_t lumo_swf_read_sbits(SwfStream *stream, uint32_t count);  // SB and FB fields
void lumo_swf_read_bytes(SwfStream *stream, void *destination, size_t count);
void lumo_swf_skip(SwfStream *stream, uint64_t count);

// Strings in the player's arena as NUL-terminated UTF-16 (null when refused). out_length receives the
// bytes read including the terminating 0.
lumo_char16 *lumo_swf_read_string(SwfStream *stream, uint32_t *out_length, uint32_t category);
lumo_char16 *lumo_swf_read_pstring(SwfStream *stream, uint32_t category);
lumo_char16 *lumo_swf_read_string_translated(SwfStream *stream, uint32_t category);

void lumo_swf_read_rect(SwfStream *stream, int32_t out[4]);           // x0, y0, x1, y1 in twips
void lumo_swf_read_rect_pixels(SwfStream *stream, float out[4]);      // x0, y0, x1, y1 in pixels
void lumo_swf_read_rgb(SwfStream *stream, uint8_t out[3]);
void lumo_swf_read_rgba(SwfStream *stream, uint8_t out[4]);
void lumo_swf_read_matrix(SwfStream *stream, float out[6], uint32_t *out_size);  // a, c, b, d, tx, ty
void lumo_swf_read_matrix_scaled(SwfStream *stream, float out[6], uint32_t *out_size);
void lumo_swf_read_cxform(SwfStream *stream, Cxform *out, int32_t with_alpha);

// Byte source of an inflater that reads compressed data embedded in the stream, in place.
const uint8_t *lumo_swf_buffer_access(const uint8_t *cursor, const uint8_t **end, void *stream);

// Growable temporaries: a negative capacity marks storage the caller owns (never freed here).
int32_t lumo_swf_grow_array(SwfStream *stream, void **array, size_t element_size, int32_t wanted,
                            int32_t *capacity);
void *lumo_swf_finish_array(SwfStream *stream, void *temporary, size_t element_size, int32_t count,
                            int32_t capacity, uint32_t category);

#endif
