// Streaming inflate decoder for zlib data (RFC 1950 header over RFC 1951 DEFLATE blocks). The decoder never
// holds more than one window of output: each run produces one block of at most 4096 bytes inside the
// window, which the consumer reads in place before asking for the next.
#ifndef LUMO_ZLIB_H
#define LUMO_ZLIB_H

#include "lumo_heap.h"

enum {
    LUMO_INFLATE_BLOCK_SIZE = 4096,
    LUMO_INFLATE_FAST_BITS = 9,
    LUMO_INFLATE_MAX_SYMBOLS = 288,
    LUMO_INFLATE_MAX_CINFO = 7  // windows above 32 KB are refused (RFC 1950)
};

// Byte source: called with the input cursor (null on the first call) and the address of the input end;
// returns the new input cursor and sets the end. It always delivers at least one byte. A source whose
// data has ended hands out the zero block of lumo_zlib_memory_source: a stream that needs more than one
// such block is damaged.
typedef const uint8_t *(*LumoInflateSource)(const uint8_t *cursor, const uint8_t **end, void *user);

// Canonical Huffman decoding table: a 9-bit fast table of (length << 12) | symbol (0 for longer codes),
// and per length the offset to the canonical index and the left-aligned 16-bit limit of its codes.
typedef struct LumoHuffmanTable {
    uint16_t fast[1 << LUMO_INFLATE_FAST_BITS];
    uint16_t offset[16];
    int32_t limit[17];
    uint16_t symbols[LUMO_INFLATE_MAX_SYMBOLS];
} LumoHuffmanTable;

// The wide decoding tables of the fast loop, built beside the canonical ones for each Huffman block: an
// entry per 11 (literal/length) or 8 (distance) next bits, with subtables for longer codes. Each entry
// is (value << 16) | (kind << 12) | (extra or subtable bits << 8) | bits to consume; 0 is no code.
enum {
    LUMO_INFLATE_WIDE_LITLEN_BITS = 11,
    LUMO_INFLATE_WIDE_DIST_BITS = 8,
    LUMO_INFLATE_WIDE_LITLEN_ENTRIES = 2342,  // the main table and the most any code set's subtables need
    LUMO_INFLATE_WIDE_DIST_ENTRIES = 402
};
typedef struct LumoInflateWideTables {
    uint32_t litlen[LUMO_INFLATE_WIDE_LITLEN_ENTRIES];
    uint32_t dist[LUMO_INFLATE_WIDE_DIST_ENTRIES];
} LumoInflateWideTables;

// One inflate stream: this record followed directly by its window, in a single heap block.
typedef struct LumoInflater {
    const uint8_t *out_cursor;  // next output byte for the consumer
    const uint8_t *out_end;     // just past the current output block
    const uint8_t *out_base;    // start of the current output block
    LumoInflateSource source;
    void *source_user;
    const uint8_t *in_cursor;
    const uint8_t *in_end;
    LumoHeap *heap;
    int32_t bit_count;
    uint32_t bit_buffer;  // compressed bits not yet used, least significant first
    int32_t window_size;
    int32_t window_mask;
    uint8_t *window;
    int32_t write_position;  // where the next output byte goes, always below the window size
    int32_t history;         // 0 until the window has been filled once, then the window size
    int32_t status;          // 0 output follows, 1 ended, -1 damaged (set on the run after)
    int64_t output_position; // bytes delivered before the current output block
    LumoHuffmanTable literals;
    LumoHuffmanTable distances;
    int32_t block_state;    // 0 header due, 1 stored, 2 Huffman, 3 pending copy
    int32_t final_block;
    int32_t remaining;      // bytes left in the stored block or of the pending copy
    int32_t copy_distance;
    int32_t end_state;      // 0 running, 1 last block ended, -1 damaged
    // The wide tables of the current Huffman block: the fixed code's shared ones, or `own`.
    const LumoInflateWideTables *wide;
    int32_t run_copies;         // copies the fast loop made in the current run
    int32_t ahead_kept;         // this run keeps its block's history in `ahead`
    int32_t ahead_start;        // window position of ahead[0]
    // From here on nothing needs clearing at open.
    LumoInflateWideTables own;
    // Once the window has been filled, the bytes of the current run's block as the previous round left
    // them: the fast loop's copies may write up to 15 bytes past their end without putting them back, and
    // a reference from the window's far end takes them from here.
    uint8_t ahead[LUMO_INFLATE_BLOCK_SIZE];
} LumoInflater;

LumoInflater *lumo_zlib_open_stream(LumoHeap *heap, LumoInflateSource source, void *user);
LumoInflater *lumo_zlib_open_memory(LumoHeap *heap, const void *data, size_t length, const char *file,
                                    int32_t line);
const uint8_t *lumo_zlib_memory_source(const uint8_t *cursor, const uint8_t **end, void *user);
void lumo_inflate_run(LumoInflater *inflater);
void lumo_zlib_skip(LumoInflater *inflater, uint64_t count);
int32_t lumo_zlib_status(const LumoInflater *inflater);
int64_t lumo_zlib_output_position(const LumoInflater *inflater);
void lumo_zlib_close(LumoInflater *inflater);

// 1 when the fast loop runs its build for processors with BMI2 (set by lumo_zlib_init_defaults from the
// processor; tests clear it to run the build for any processor).
extern int32_t lumo_inflate_bmi2;
// Fills the fixed-code length tables; run once at library start-up.
void lumo_zlib_init_defaults(void);
static inline void lumo_inflate_init_tables(void) { lumo_zlib_init_defaults(); }

// Next decoded byte (runs the inflater when the current block is used up).
static inline uint32_t lumo_zlib_read_u8(LumoInflater *inflater) {
    if (inflater->out_cursor >= inflater->out_end) lumo_inflate_run(inflater);
    return *inflater->out_cursor++;
}

#endif
