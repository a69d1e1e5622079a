// JPEG decoder: sequential Huffman JPEG with 8-bit samples, 1 or 3 components, JFIF colour.
//
// The whole image is entropy-decoded into one plane per component (inverse DCT straight into the plane),
// then resampled and colour-converted row by row into the destination. Arithmetic on coefficients and in
// the inverse DCT is unsigned where malformed data could overflow, so damaged streams give damaged pixels
// but never undefined behaviour.
#include "swf_jpeg.h"

#include "swf_draw.h"
#include "zlib.h"

// The vector helpers are inlined wherever they are used, whatever the compiler's estimate of their size:
// their constant shift counts and zero parts must be seen at the call.
#if defined(__GNUC__)
#define JPEG_INLINE inline __attribute__((always_inline))
#else
#define JPEG_INLINE inline
#endif

#if defined(__SSE2__) || defined(_M_X64)
#define LUMO_JPEG_SSE2 1
#include <emmintrin.h>
#else
#define LUMO_JPEG_SSE2 0
#endif

// The AVX2 forms are built with GCC and Clang on x86-64 and run where the processor has AVX2.
#if LUMO_JPEG_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define LUMO_JPEG_AVX2 1
#include <immintrin.h>
#else
#define LUMO_JPEG_AVX2 0
#endif

static int32_t jpeg_simd_level(void) {
#if LUMO_JPEG_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return 2;
#endif
    return LUMO_JPEG_SSE2;
}

int32_t lumo_jpeg_simd = jpeg_simd_level();

enum {
    JPEG_SOF0 = 0xC0,
    JPEG_SOF1 = 0xC1,
    JPEG_SOF2 = 0xC2,
    JPEG_DHT = 0xC4,
    JPEG_RST0 = 0xD0,
    JPEG_RST7 = 0xD7,
    JPEG_SOI = 0xD8,
    JPEG_EOI = 0xD9,
    JPEG_SOS = 0xDA,
    JPEG_DQT = 0xDB,
    JPEG_DRI = 0xDD,
    JPEG_APP0 = 0xE0,
    JPEG_APP15 = 0xEF,
    JPEG_COM = 0xFE,
    JPEG_NO_MARKER = 0xFF
};

enum { JPEG_FAST_BITS = 10, JPEG_FAST_SIZE = 1 << JPEG_FAST_BITS };

// What the header search reads: up to a frame with planes, up to a frame without, or tables up to EOI.
enum JpegHeaderMode { JPEG_MODE_DECODE = 0, JPEG_MODE_SIZE = 2, JPEG_MODE_TABLES = 3 };

// A fast entry resolves a code and its magnitude bits within the next 10 bits in one lookup: the
// coefficient (or DC difference) in the high 16 bits, the zero run before it in bits 8 to 15 and the bits
// to consume in the low byte (0: not resolved here). An AC table's end-of-block code has the run
// JPEG_FAST_END, which carries the position past the block's last coefficient.
enum { JPEG_FAST_END = 0x80 };

typedef struct JpegHuffman {
    uint16_t lookup[JPEG_FAST_SIZE];  // (code length << 8) | symbol for codes of up to 10 bits, else 0
    uint32_t fast[JPEG_FAST_SIZE];    // fast entries
    uint32_t maxcode[18];             // per length, the first code beyond it, left-aligned to 16 bits
    int32_t delta[17];                // per length, symbol index = code + delta
    uint16_t codes[256];
    uint8_t sizes[256];
    uint8_t values[256];
} JpegHuffman;

typedef struct JpegComponent {
    int32_t id;
    int32_t h, v;      // sampling factors
    int32_t tq;        // quantisation table
    int32_t td, ta;    // DC and AC tables of the current scan
    int32_t dc_pred;   // kept within 16 bits
    int32_t width;     // samples that hold image data
    int32_t height;
    int32_t stride;    // plane width: factor x MCUs per row x 8
    int32_t plane_rows;
    int32_t rows_done; // rows of the plane that a scan has filled
    uint8_t *plane;    // 16-byte aligned
    void *plane_block;
    uint8_t *line;     // one resampled row
    int16_t *blend;    // the vertical blend of one row
    void *line_block;
} JpegComponent;

struct JpegDecoder {
    LumoJpegReadFunction read;
    void *user;
    const uint8_t *cursor;
    const uint8_t *end;
    int32_t ended;  // the source has no more bytes
    LumoHeap *heap;

    uint32_t width, height;
    int32_t components;
    int32_t hmax, vmax;
    int32_t mcu_width, mcu_height;
    int32_t mcus_x, mcus_y;
    JpegComponent comp[4];

    JpegHuffman dc[4];
    JpegHuffman ac[4];
    alignas(16) int16_t quant[4][64];  // natural order, 8-bit values
    const JpegDecoder *tables;

    // Bit reader: bits left-aligned in a 64-bit word.
    uint64_t bits;
    int32_t bit_count;
    int32_t marker;       // pending marker, JPEG_NO_MARKER for none
    int32_t marker_seen;  // the entropy data hit a marker: zero bits follow

    int32_t restart_interval;
    int32_t scan_count;
    int32_t scan_order[4];
};

// Natural (row-major) index of each zig-zag position.
static const uint8_t jpeg_zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ---- memory ----

static void *jpeg_alloc(LumoHeap *heap, size_t size) {
    return lumo_heap_alloc(heap, size, 0, LUMO_HERE);  // not counted in a memory category
}

static void jpeg_free(LumoHeap *heap, void *block) {
    if (block) lumo_heap_free(heap, heap, block);
}

static void lumo_jpeg_free_components(JpegDecoder *d) {
    for (int32_t i = 0; i < 4; ++i) {
        JpegComponent *c = &d->comp[i];
        jpeg_free(d->heap, c->plane_block);
        jpeg_free(d->heap, c->line_block);
        c->plane_block = c->line_block = nullptr;
        c->plane = c->line = nullptr;
        c->blend = nullptr;
    }
}

// ---- byte source ----

static inline uint32_t jpeg_get8(JpegDecoder *d) {
    if (d->read) {
        if (d->ended) return 0;
        int32_t b = d->read(d->user);
        if (b < 0) {
            d->ended = 1;
            return 0;
        }
        return (uint32_t)b & 255;
    }
    if (d->cursor < d->end) return *d->cursor++;
    d->ended = 1;
    return 0;
}

static uint32_t jpeg_get16(JpegDecoder *d) {
    uint32_t hi = jpeg_get8(d);
    return (hi << 8) | jpeg_get8(d);
}

static void jpeg_skip(JpegDecoder *d, uint32_t count) {
    if (!d->read) {
        size_t left = (size_t)(d->end - d->cursor);
        if (count > left) {
            d->cursor = d->end;
            d->ended = 1;
        } else {
            d->cursor += count;
        }
        return;
    }
    while (count-- > 0 && !d->ended) jpeg_get8(d);
}

static void jpeg_init_memory(JpegDecoder *d, LumoHeap *heap, const uint8_t *data, size_t length) {
    memset(d, 0, sizeof(*d));
    d->heap = heap;
    d->cursor = data;
    d->end = data ? data + length : data;
    d->marker = JPEG_NO_MARKER;
}

static void jpeg_init_callback(JpegDecoder *d, LumoHeap *heap, LumoJpegReadFunction read, void *user) {
    memset(d, 0, sizeof(*d));
    d->heap = heap;
    d->read = read;
    d->user = user;
    d->marker = JPEG_NO_MARKER;
}

// The next marker: a pending one first; JPEG_NO_MARKER when the next byte is not 0xFF; 0 at the end.
static int32_t lumo_jpeg_next_marker(JpegDecoder *d) {
    if (d->marker != JPEG_NO_MARKER) {
        int32_t m = d->marker;
        d->marker = JPEG_NO_MARKER;
        return m;
    }
    uint32_t b = jpeg_get8(d);
    if (d->ended) return 0;
    if (b != 0xFF) return JPEG_NO_MARKER;
    do {
        b = jpeg_get8(d);
        if (d->ended) return 0;
    } while (b == 0xFF);
    return (int32_t)b;
}

// Skips the rest of entropy-coded data up to the next marker and leaves it pending (none at the end).
static void jpeg_find_marker(JpegDecoder *d) {
    if (d->marker != JPEG_NO_MARKER) return;
    for (;;) {
        uint32_t b = jpeg_get8(d);
        if (d->ended) return;
        if (b != 0xFF) continue;
        do {
            b = jpeg_get8(d);
            if (d->ended) return;
        } while (b == 0xFF);
        if (b != 0) {
            d->marker = (int32_t)b;
            return;
        }
    }
}

// ---- bit reader ----

static void jpeg_bits_reset(JpegDecoder *d) {
    d->bits = 0;
    d->bit_count = 0;
    d->marker_seen = 0;
}

// Tops the buffer up to at least 57 bits. After a marker, or at the end of the data, zero bits follow.
static void jpeg_refill(JpegDecoder *d) {
    uint64_t bits = d->bits;
    int32_t count = d->bit_count;
    if (!d->read && !d->marker_seen) {
        const uint8_t *p = d->cursor;
        const uint8_t *e = d->end;
        while (count <= 56 && p < e && *p != 0xFF) {
            bits |= (uint64_t)*p++ << (56 - count);
            count += 8;
        }
        d->cursor = p;
    }
    while (count <= 56) {
        uint32_t b = 0;
        if (!d->marker_seen) {
            b = jpeg_get8(d);
            if (b == 0xFF) {
                uint32_t next = jpeg_get8(d);
                while (next == 0xFF) next = jpeg_get8(d);
                if (next != 0) {
                    d->marker = (int32_t)next;
                    d->marker_seen = 1;
                    b = 0;
                }
            }
        }
        bits |= (uint64_t)b << (56 - count);
        count += 8;
    }
    d->bits = bits;
    d->bit_count = count;
}

// Sign extension of an n-bit magnitude category value (T.81 F.2.2.1).
static inline int32_t jpeg_extend(uint32_t v, int32_t n) {
    return v < (1u << (n - 1)) ? (int32_t)v - (int32_t)((1u << n) - 1) : (int32_t)v;
}

// One Huffman symbol, or -1 for a code that the table does not hold. At least 16 bits must be buffered.
static inline int32_t jpeg_decode_symbol(uint64_t *bits, int32_t *count, const JpegHuffman *t) {
    uint32_t e = t->lookup[*bits >> (64 - JPEG_FAST_BITS)];
    if (LUMO_LIKELY(e)) {
        int32_t n = (int32_t)(e >> 8);
        *bits <<= n;
        *count -= n;
        return (int32_t)(e & 255);
    }
    uint32_t code = (uint32_t)(*bits >> 48);
    int32_t n = JPEG_FAST_BITS + 1;
    while (n <= 16 && code >= t->maxcode[n]) ++n;
    if (n > 16) return -1;
    int32_t index = (int32_t)(code >> (16 - n)) + t->delta[n];
    if ((uint32_t)index > 255) return -1;
    *bits <<= n;
    *count -= n;
    return t->values[index];
}

// ---- tables ----

// Canonical codes from the 16 counts (T.81 Annex C), the 10-bit lookup and, for AC tables, the fast table.
static int32_t jpeg_build_huffman(JpegHuffman *t, const uint8_t *counts, int32_t is_ac) {
    int32_t k = 0;
    uint32_t code = 0;
    memset(t->lookup, 0, sizeof(t->lookup));
    memset(t->fast, 0, sizeof(t->fast));
    for (int32_t n = 1; n <= 16; ++n) {
        t->delta[n] = k - (int32_t)code;
        for (int32_t i = 0; i < counts[n - 1]; ++i) {
            t->sizes[k] = (uint8_t)n;
            t->codes[k] = (uint16_t)code;
            ++code;
            ++k;
        }
        if (code > (1u << n)) return 0;  // more codes than the length holds
        t->maxcode[n] = code << (16 - n);
        code <<= 1;
    }
    t->maxcode[17] = 0xFFFFFFFFu;
    for (int32_t i = 0; i < k; ++i) {
        int32_t n = t->sizes[i];
        if (n > JPEG_FAST_BITS) continue;
        uint32_t first = (uint32_t)t->codes[i] << (JPEG_FAST_BITS - n);
        uint32_t span = 1u << (JPEG_FAST_BITS - n);
        for (uint32_t j = 0; j < span; ++j) t->lookup[first + j] = (uint16_t)((n << 8) | t->values[i]);
    }
    for (uint32_t i = 0; i < JPEG_FAST_SIZE; ++i) {
        uint32_t e = t->lookup[i];
        if (!e) continue;
        int32_t n = (int32_t)(e >> 8);
        int32_t rs = (int32_t)(e & 255);
        // DC symbols are magnitude sizes; AC symbols a run and a size, 0 the end of the block and 0xF0
        // (16 zeros, left to the full decoding) and other sizes 0 no coefficient.
        int32_t s = is_ac ? rs & 15 : rs;
        int32_t run = is_ac ? rs >> 4 : 0;
        if (is_ac && s == 0) {
            if (rs == 0) t->fast[i] = (uint32_t)(JPEG_FAST_END << 8) | (uint32_t)n;
            continue;
        }
        if (s > 15 || n + s > JPEG_FAST_BITS) continue;
        uint32_t magnitude = s ? (i >> (JPEG_FAST_BITS - n - s)) & ((1u << s) - 1) : 0;
        int32_t value = s ? jpeg_extend(magnitude, s) : 0;
        t->fast[i] = ((uint32_t)(uint16_t)(int16_t)value << 16) | ((uint32_t)run << 8) | (uint32_t)(n + s);
    }
    return 1;
}

static int32_t jpeg_read_dht(JpegDecoder *d) {
    int32_t left = (int32_t)jpeg_get16(d) - 2;
    while (left > 0) {
        uint32_t which = jpeg_get8(d);
        uint32_t kind = which >> 4, index = which & 15;
        if (kind > 1 || index > 3 || left < 17) return 0;
        uint8_t counts[16];
        int32_t total = 0;
        for (int32_t i = 0; i < 16; ++i) {
            counts[i] = (uint8_t)jpeg_get8(d);
            total += counts[i];
        }
        left -= 17;
        if (total > 256 || total > left || d->ended) return 0;
        JpegHuffman *t = kind ? &d->ac[index] : &d->dc[index];
        for (int32_t i = 0; i < total; ++i) t->values[i] = (uint8_t)jpeg_get8(d);
        left -= total;
        if (!jpeg_build_huffman(t, counts, (int32_t)kind)) return 0;
    }
    return left == 0 && !d->ended;
}

static int32_t jpeg_read_dqt(JpegDecoder *d) {
    int32_t left = (int32_t)jpeg_get16(d) - 2;
    while (left > 0) {
        uint32_t which = jpeg_get8(d);
        if ((which >> 4) != 0 || (which & 15) > 3 || left < 65) return 0;
        int16_t *q = d->quant[which & 15];
        for (int32_t i = 0; i < 64; ++i) q[jpeg_zigzag[i]] = (int16_t)jpeg_get8(d);
        left -= 65;
    }
    return left == 0 && !d->ended;
}

static int32_t lumo_jpeg_process_marker(JpegDecoder *d, int32_t marker) {
    switch (marker) {
    case JPEG_DHT:
        return jpeg_read_dht(d);
    case JPEG_DQT:
        return jpeg_read_dqt(d);
    case JPEG_DRI:
        if (jpeg_get16(d) != 4) return 0;
        d->restart_interval = (int32_t)jpeg_get16(d);
        return !d->ended;
    default:
        break;
    }
    if ((marker >= JPEG_APP0 && marker <= JPEG_APP15) || marker == JPEG_COM) {
        uint32_t length = jpeg_get16(d);
        if (length < 2) return 0;
        jpeg_skip(d, length - 2);
        return !d->ended;
    }
    return 0;  // SOF2 and every other frame type, 0xFF, the end of the data
}

// ---- headers ----

static int32_t lumo_jpeg_read_frame_header(JpegDecoder *d, int32_t mode) {
    uint32_t length = jpeg_get16(d);
    uint32_t precision = jpeg_get8(d);
    uint32_t height = jpeg_get16(d);
    uint32_t width = jpeg_get16(d);
    uint32_t n = jpeg_get8(d);
    if (length < 11 || length != 8 + 3 * n || precision != 8 || width == 0 || height == 0) return 0;
    if (n != 1 && n != 3) return 0;
    d->width = width;
    d->height = height;
    d->components = (int32_t)n;
    d->hmax = d->vmax = 1;
    for (uint32_t i = 0; i < n; ++i) {
        JpegComponent *c = &d->comp[i];
        c->id = (int32_t)jpeg_get8(d);
        uint32_t hv = jpeg_get8(d);
        c->h = (int32_t)(hv >> 4);
        c->v = (int32_t)(hv & 15);
        c->tq = (int32_t)jpeg_get8(d);
        if ((uint32_t)c->id != i && (uint32_t)c->id != i + 1) return 0;
        if (c->h < 1 || c->h > 4 || c->v < 1 || c->v > 4 || c->tq > 3) return 0;
        d->hmax = LUMO_MAX(d->hmax, c->h);
        d->vmax = LUMO_MAX(d->vmax, c->v);
    }
    if (d->ended) return 0;
    if (mode == JPEG_MODE_SIZE) return 1;
    if ((uint64_t)width * height * n > LUMO_JPEG_MAX_SAMPLES) return 0;
    d->mcu_width = 8 * d->hmax;
    d->mcu_height = 8 * d->vmax;
    d->mcus_x = (int32_t)((width + (uint32_t)d->mcu_width - 1) / (uint32_t)d->mcu_width);
    d->mcus_y = (int32_t)((height + (uint32_t)d->mcu_height - 1) / (uint32_t)d->mcu_height);
    for (uint32_t i = 0; i < n; ++i) {
        JpegComponent *c = &d->comp[i];
        c->width = (int32_t)((width * (uint32_t)c->h + (uint32_t)d->hmax - 1) / (uint32_t)d->hmax);
        c->height = (int32_t)((height * (uint32_t)c->v + (uint32_t)d->vmax - 1) / (uint32_t)d->vmax);
        c->stride = c->h * d->mcus_x * 8;
        c->plane_rows = c->v * d->mcus_y * 8;
        c->rows_done = 0;
        c->plane_block = jpeg_alloc(d->heap, (size_t)c->stride * (size_t)c->plane_rows + 15);
        if (!c->plane_block) {
            lumo_jpeg_free_components(d);
            return 0;
        }
        c->plane = (uint8_t *)(((uintptr_t)c->plane_block + 15) & ~(uintptr_t)15);
    }
    return 1;
}

static int32_t lumo_jpeg_read_header(JpegDecoder *d, int32_t mode) {
    int32_t m = lumo_jpeg_next_marker(d);
    if (m == JPEG_EOI) {
        if (lumo_jpeg_next_marker(d) != JPEG_SOI) return 0;
    } else {
        while (m != JPEG_SOI) {
            if (d->ended) return 0;
            m = lumo_jpeg_next_marker(d);
        }
    }
    for (;;) {
        m = lumo_jpeg_next_marker(d);
        if (m == JPEG_SOF0 || m == JPEG_SOF1) break;
        if (m == JPEG_EOI) {
            if (mode == JPEG_MODE_TABLES) return 1;
            if (lumo_jpeg_next_marker(d) != JPEG_SOI) return 0;
            continue;
        }
        if (!lumo_jpeg_process_marker(d, m)) return 0;
    }
    if (mode == JPEG_MODE_TABLES) return 1;
    return lumo_jpeg_read_frame_header(d, mode);
}

static int32_t lumo_jpeg_read_scan_header(JpegDecoder *d) {
    uint32_t length = jpeg_get16(d);
    uint32_t n = jpeg_get8(d);
    if (n < 1 || n > 4 || n > (uint32_t)d->components || length != 6 + 2 * n) return 0;
    d->scan_count = (int32_t)n;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = jpeg_get8(d);
        uint32_t tables = jpeg_get8(d);
        int32_t which = -1;
        for (int32_t j = 0; j < d->components; ++j) {
            if ((uint32_t)d->comp[j].id == id) {
                which = j;
                break;
            }
        }
        if (which < 0 || (tables >> 4) > 3 || (tables & 15) > 3) return 0;
        d->comp[which].td = (int32_t)(tables >> 4);
        d->comp[which].ta = (int32_t)(tables & 15);
        d->scan_order[i] = which;
    }
    uint32_t spectral_start = jpeg_get8(d);
    jpeg_get8(d);  // spectral end: sequential scans always cover the whole block
    uint32_t approximation = jpeg_get8(d);
    return spectral_start == 0 && approximation == 0 && !d->ended;
}

// ---- entropy decoding ----

typedef struct JpegScanComponent {
    JpegComponent *c;
    const JpegHuffman *dc;
    const JpegHuffman *ac;
    const int16_t *quant;
} JpegScanComponent;

static inline uint64_t jpeg_load_be64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
#if defined(_MSC_VER)
    return _byteswap_uint64(v);
#else
    return __builtin_bswap64(v);
#endif
}

// The bit reader of a scan in locals: the buffer, its count, the memory cursor, and the point at which
// the careful refill takes over (null for callback sources, after a marker and near the end of memory).
typedef struct JpegBitState {
    uint64_t bits;
    int32_t count;
    const uint8_t *cursor;
    const uint8_t *fast_end;
} JpegBitState;

static inline const uint8_t *jpeg_fast_end(const JpegDecoder *d, const uint8_t *cursor) {
    return (d->read || d->marker_seen || d->end - cursor < 8) ? nullptr : d->end - 7;
}

static inline void jpeg_state_load(const JpegDecoder *d, JpegBitState *b) {
    b->bits = d->bits;
    b->count = d->bit_count;
    b->cursor = d->cursor;
    b->fast_end = jpeg_fast_end(d, d->cursor);
}

static inline void jpeg_state_store(JpegDecoder *d, const JpegBitState *b) {
    d->bits = b->bits;
    d->bit_count = b->count;
    d->cursor = b->cursor;
}

// Decodes one block into coef (natural order, not yet dequantised: the inverse DCT multiplies by the
// quantisation table, which keeps the multiply out of this serial loop; all zero on entry). Returns the index after
// the last coefficient, or -1 for damaged data. Valid data stays within 16 bits; damaged data wraps.
// Inlined into the scan loop, whose locals hold the bit reader; the careful refill goes through the decoder.
// From memory, while the next 8 bytes hold no 0xFF, a refill takes whole bytes of one 8-byte load: the
// bits below the buffer's count then hold the following input bits, which later refills put back as
// they are.
static JPEG_INLINE int32_t lumo_jpeg_decode_block(JpegDecoder *d, JpegBitState *b, int16_t *coef,
                                                  const JpegScanComponent *s) {
    uint64_t bits = b->bits;
    int32_t count = b->count;
    const uint8_t *cursor = b->cursor;
    const uint8_t *fast_end = b->fast_end;
    int32_t result = -1;
#define JPEG_FILL()                                                                                   \
    do {                                                                                              \
        if (count < 32) {                                                                             \
            uint64_t w;                                                                               \
            if (LUMO_LIKELY(cursor < fast_end && ((w = jpeg_load_be64(cursor)), 1) &&                 \
                            !((~w - 0x0101010101010101ull) & w & 0x8080808080808080ull))) {           \
                bits |= w >> count;                                                                   \
                cursor += (63 - count) >> 3;                                                          \
                count |= 56;                                                                          \
            } else {                                                                                  \
                d->bits = bits;                                                                       \
                d->bit_count = count;                                                                 \
                d->cursor = cursor;                                                                   \
                jpeg_refill(d);                                                                       \
                bits = d->bits;                                                                       \
                count = d->bit_count;                                                                 \
                cursor = d->cursor;                                                                   \
                fast_end = jpeg_fast_end(d, cursor);                                                  \
            }                                                                                         \
        }                                                                                             \
    } while (0)
#define JPEG_TAKE(n, out)                                           \
    do {                                                            \
        (out) = (uint32_t)(bits >> (64 - (n)));                     \
        bits <<= (n);                                               \
        count -= (n);                                               \
    } while (0)
    const JpegHuffman *dc = s->dc, *ac = s->ac;
    JpegComponent *c = s->c;
    int32_t k = 1, last = 1;
    JPEG_FILL();
    {
        int32_t diff = 0;
        uint32_t f = dc->fast[bits >> (64 - JPEG_FAST_BITS)];
        if (LUMO_LIKELY(f)) {
            bits <<= f & 0xFF;
            count -= (int32_t)(f & 0xFF);
            diff = (int16_t)(f >> 16);
        } else {
            int32_t t = jpeg_decode_symbol(&bits, &count, dc);
            if (t < 0 || t > 15) goto done;
            if (t) {
                uint32_t v;
                JPEG_TAKE(t, v);
                diff = jpeg_extend(v, t);
            }
        }
        c->dc_pred = (int32_t)(int16_t)(uint16_t)(uint32_t)(c->dc_pred + diff);
        coef[0] = (int16_t)c->dc_pred;
    }
    for (;;) {
        JPEG_FILL();
        uint32_t f = ac->fast[bits >> (64 - JPEG_FAST_BITS)];
        if (LUMO_LIKELY(f)) {
            k += (int32_t)((f >> 8) & 0xFF);
            bits <<= f & 0xFF;
            count -= (int32_t)(f & 0xFF);
            if (LUMO_UNLIKELY(k > 63)) {
                if (((f >> 8) & 0xFF) == JPEG_FAST_END) break;
                goto done;
            }
            coef[jpeg_zigzag[k++]] = (int16_t)(f >> 16);
            last = k;
            if (k == 64) break;
            continue;
        }
        int32_t rs = jpeg_decode_symbol(&bits, &count, ac);
        if (rs < 0) goto done;
        int32_t size = rs & 15;
        if (size == 0) {
            if (rs != 0xF0) break;
            k += 16;
            if (k >= 64) break;
            continue;
        }
        k += rs >> 4;
        if (k > 63) goto done;
        int32_t z = jpeg_zigzag[k++];
        uint32_t v;
        JPEG_TAKE(size, v);
        coef[z] = (int16_t)jpeg_extend(v, size);
        last = k;
        if (k == 64) break;
    }
    result = last;
done:
#undef JPEG_FILL
#undef JPEG_TAKE
    b->bits = bits;
    b->count = count;
    b->cursor = cursor;
    b->fast_end = fast_end;
    return result;
}

// ---- inverse DCT ----

// Fixed-point constants with 12 fractional bits.
enum {
    JPEG_C1 = 2217,    // 0.541196100
    JPEG_C2 = -7568,   // -1.847759065
    JPEG_C3 = 3135,    // 0.765366865
    JPEG_C5 = 4816,    // 1.175875602
    JPEG_CA = 1223,    // 0.298631336
    JPEG_CB = 8410,    // 2.053119869
    JPEG_CC = 12586,   // 3.072711026
    JPEG_CD = 6149,    // 1.501321110
    JPEG_CZ1 = -3686,  // -0.899976223
    JPEG_CZ2 = -10498, // -2.562915447
    JPEG_CZ3 = -8035,  // -1.961570560
    JPEG_CZ4 = -1598   // -0.390180644
};
#define JPEG_FIX(k) ((uint32_t)(int32_t)(k))

static inline uint8_t jpeg_clamp(int32_t v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One 8-point inverse DCT in wrapping 32-bit arithmetic; the outputs carry 12 more fractional bits.
#define JPEG_IDCT_1D(i0, i1, i2, i3, i4, i5, i6, i7)                                                      \
    uint32_t p2 = (i2), p3 = (i6);                                                                       \
    uint32_t p1 = (p2 + p3) * JPEG_FIX(JPEG_C1);                                                       \
    uint32_t t2 = p1 + p3 * JPEG_FIX(JPEG_C2);                                                      \
    uint32_t t3 = p1 + p2 * JPEG_FIX(JPEG_C3);                                                       \
    uint32_t t0 = ((i0) + (i4)) * 4096u;                                                                 \
    uint32_t t1 = ((i0) - (i4)) * 4096u;                                                                 \
    uint32_t x0 = t0 + t3, x3 = t0 - t3, x1 = t1 + t2, x2 = t1 - t2;                                     \
    uint32_t o0 = (i7), o1 = (i5), o2 = (i3), o3 = (i1);                                                 \
    uint32_t z1 = o0 + o3, z2 = o1 + o2, z3 = o0 + o2, z4 = o1 + o3;                                     \
    uint32_t z5 = (z3 + z4) * JPEG_FIX(JPEG_C5);                                                     \
    o0 *= JPEG_FIX(JPEG_CA);                                                                         \
    o1 *= JPEG_FIX(JPEG_CB);                                                                         \
    o2 *= JPEG_FIX(JPEG_CC);                                                                         \
    o3 *= JPEG_FIX(JPEG_CD);                                                                         \
    z1 *= JPEG_FIX(JPEG_CZ1);                                                                        \
    z2 *= JPEG_FIX(JPEG_CZ2);                                                                        \
    z3 = z3 * JPEG_FIX(JPEG_CZ3) + z5;                                                               \
    z4 = z4 * JPEG_FIX(JPEG_CZ4) + z5;                                                               \
    o0 += z1 + z3;                                                                                       \
    o1 += z2 + z4;                                                                                       \
    o2 += z2 + z3;                                                                                       \
    o3 += z1 + z4;

// Columns first (keeping 2 extra bits), then rows with the level shift and clamping. Only the first
// `columns` columns may hold coefficients (4 for the 4 x 4 shortcut); a column with nothing below its
// first coefficient is filled directly. Both shortcuts give the full transform's results.
static void jpeg_idct_portable(const int16_t *coef, uint8_t *out, int32_t stride, int32_t columns) {
    int32_t ws[64];
    for (int32_t i = 0; i < 8; ++i) {
        const int16_t *in = coef + i;
        int32_t *w = ws + i;
        if (i >= columns) {
            for (int32_t r = 0; r < 8; ++r) w[r * 8] = 0;
            continue;
        }
        if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
            int32_t dc = in[0] * 4;
            for (int32_t r = 0; r < 8; ++r) w[r * 8] = dc;
            continue;
        }
        JPEG_IDCT_1D((uint32_t)in[0], (uint32_t)in[8], (uint32_t)in[16], (uint32_t)in[24], (uint32_t)in[32],
                     (uint32_t)in[40], (uint32_t)in[48], (uint32_t)in[56])
        w[0] = (int32_t)(x0 + o3 + 512u) >> 10;
        w[56] = (int32_t)(x0 - o3 + 512u) >> 10;
        w[8] = (int32_t)(x1 + o2 + 512u) >> 10;
        w[48] = (int32_t)(x1 - o2 + 512u) >> 10;
        w[16] = (int32_t)(x2 + o1 + 512u) >> 10;
        w[40] = (int32_t)(x2 - o1 + 512u) >> 10;
        w[24] = (int32_t)(x3 + o0 + 512u) >> 10;
        w[32] = (int32_t)(x3 - o0 + 512u) >> 10;
    }
    const uint32_t bias = 65536u + (128u << 17);
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t *w = ws + r * 8;
        uint8_t *o = out + r * stride;
        JPEG_IDCT_1D((uint32_t)w[0], (uint32_t)w[1], (uint32_t)w[2], (uint32_t)w[3], (uint32_t)w[4],
                     (uint32_t)w[5], (uint32_t)w[6], (uint32_t)w[7])
        o[0] = jpeg_clamp((int32_t)(x0 + o3 + bias) >> 17);
        o[7] = jpeg_clamp((int32_t)(x0 - o3 + bias) >> 17);
        o[1] = jpeg_clamp((int32_t)(x1 + o2 + bias) >> 17);
        o[6] = jpeg_clamp((int32_t)(x1 - o2 + bias) >> 17);
        o[2] = jpeg_clamp((int32_t)(x2 + o1 + bias) >> 17);
        o[5] = jpeg_clamp((int32_t)(x2 - o1 + bias) >> 17);
        o[3] = jpeg_clamp((int32_t)(x3 + o0 + bias) >> 17);
        o[4] = jpeg_clamp((int32_t)(x3 - o0 + bias) >> 17);
    }
}

#if LUMO_JPEG_SSE2
// The vector kernels for SSE2, and for AVX2 where the processor has it (GCC and Clang on x86-64).
#define JV __m128i
#define JV_NAME(name) name##_v128
#define JV_TARGET
#define JV_ZERO() _mm_setzero_si128()
#define JV_SET1_16(x) _mm_set1_epi16(x)
#define JV_SET1_32(x) _mm_set1_epi32(x)
#define JV_ADD16(a, b) _mm_add_epi16(a, b)
#define JV_SUB16(a, b) _mm_sub_epi16(a, b)
#define JV_ADD32(a, b) _mm_add_epi32(a, b)
#define JV_SUB32(a, b) _mm_sub_epi32(a, b)
#define JV_MADD16(a, b) _mm_madd_epi16(a, b)
#define JV_MULHI16(a, b) _mm_mulhi_epi16(a, b)
#define JV_MULLO16(a, b) _mm_mullo_epi16(a, b)
#define JV_SRAI16(a, n) _mm_srai_epi16(a, n)
#define JV_SRAI32(a, n) _mm_srai_epi32(a, n)
#define JV_SRLI16(a, n) _mm_srli_epi16(a, n)
#define JV_SRLI_BYTES8(a) _mm_srli_si128(a, 8)
#define JV_PACKS32(a, b) _mm_packs_epi32(a, b)
#define JV_PACKUS16(a, b) _mm_packus_epi16(a, b)
#define JV_UNPACKLO8(a, b) _mm_unpacklo_epi8(a, b)
#define JV_UNPACKHI8(a, b) _mm_unpackhi_epi8(a, b)
#define JV_UNPACKLO16(a, b) _mm_unpacklo_epi16(a, b)
#define JV_UNPACKHI16(a, b) _mm_unpackhi_epi16(a, b)
#define JV_UNPACKLO32(a, b) _mm_unpacklo_epi32(a, b)
#define JV_UNPACKHI32(a, b) _mm_unpackhi_epi32(a, b)
#define JV_UNPACKLO64(a, b) _mm_unpacklo_epi64(a, b)
#define JV_UNPACKHI64(a, b) _mm_unpackhi_epi64(a, b)
#define JV_MIN_U8(a, b) _mm_min_epu8(a, b)
#include "swf_jpeg_kernels.h"

#if LUMO_JPEG_AVX2
#define JV __m256i
#define JV_NAME(name) name##_v256
#define JV_TARGET __attribute__((target("avx2")))
#define JV_ZERO() _mm256_setzero_si256()
#define JV_SET1_16(x) _mm256_set1_epi16(x)
#define JV_SET1_32(x) _mm256_set1_epi32(x)
#define JV_ADD16(a, b) _mm256_add_epi16(a, b)
#define JV_SUB16(a, b) _mm256_sub_epi16(a, b)
#define JV_ADD32(a, b) _mm256_add_epi32(a, b)
#define JV_SUB32(a, b) _mm256_sub_epi32(a, b)
#define JV_MADD16(a, b) _mm256_madd_epi16(a, b)
#define JV_MULHI16(a, b) _mm256_mulhi_epi16(a, b)
#define JV_MULLO16(a, b) _mm256_mullo_epi16(a, b)
#define JV_SRAI16(a, n) _mm256_srai_epi16(a, n)
#define JV_SRAI32(a, n) _mm256_srai_epi32(a, n)
#define JV_SRLI16(a, n) _mm256_srli_epi16(a, n)
#define JV_SRLI_BYTES8(a) _mm256_srli_si256(a, 8)
#define JV_PACKS32(a, b) _mm256_packs_epi32(a, b)
#define JV_PACKUS16(a, b) _mm256_packus_epi16(a, b)
#define JV_UNPACKLO8(a, b) _mm256_unpacklo_epi8(a, b)
#define JV_UNPACKHI8(a, b) _mm256_unpackhi_epi8(a, b)
#define JV_UNPACKLO16(a, b) _mm256_unpacklo_epi16(a, b)
#define JV_UNPACKHI16(a, b) _mm256_unpackhi_epi16(a, b)
#define JV_UNPACKLO32(a, b) _mm256_unpacklo_epi32(a, b)
#define JV_UNPACKHI32(a, b) _mm256_unpackhi_epi32(a, b)
#define JV_UNPACKLO64(a, b) _mm256_unpacklo_epi64(a, b)
#define JV_UNPACKHI64(a, b) _mm256_unpackhi_epi64(a, b)
#define JV_MIN_U8(a, b) _mm256_min_epu8(a, b)
#include "swf_jpeg_kernels.h"
#endif

// Rows 4 to 7 all zero, and columns 4 to 7 all zero, from the masks of 16-bit lanes that are zero (each
// lane two bits): `all` for the whole block, `low` for its rows 4 to 7.
#define JPEG_ZERO_ROWS4(low, full) ((low) == (full))
#define JPEG_ZERO_COLS4(all, upper) (((all) & (upper)) == (upper))

// Dequantised as the products wrap to 16 bits, as the portable code's are.
static JPEG_INLINE void jpeg_dequantise_v128(const int16_t *coef, const int16_t *quant, __m128i *v) {
    for (int32_t i = 0; i < 8; ++i)
        v[i] = _mm_mullo_epi16(_mm_load_si128((const __m128i *)(coef + i * 8)),
                               _mm_load_si128((const __m128i *)(quant + i * 8)));
}

static void jpeg_idct_sse2(const int16_t *coef, const int16_t *quant, uint8_t *out, int32_t stride) {
    __m128i v[8], r[4];
    jpeg_dequantise_v128(coef, quant, v);
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_or_si128(_mm_or_si128(v[4], v[5]), _mm_or_si128(v[6], v[7]));
    __m128i all = _mm_or_si128(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3])), low);
    uint32_t low_zero = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi16(low, zero));
    uint32_t all_zero = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi16(all, zero));
    jpeg_idct_v128(v, JPEG_ZERO_ROWS4(low_zero, 0xFFFFu), JPEG_ZERO_COLS4(all_zero, 0xFF00u), r);
    for (int32_t k = 0; k < 4; ++k) {
        _mm_storel_epi64((__m128i *)(out + (2 * k) * stride), r[k]);
        _mm_storel_epi64((__m128i *)(out + (2 * k + 1) * stride), _mm_srli_si128(r[k], 8));
    }
}

#if LUMO_JPEG_AVX2
// Two blocks at once, one in each half of the vectors; the zero rows and columns that both blocks share
// are left out.
__attribute__((target("avx2"))) static void jpeg_idct_pair_avx2(const int16_t *coef_a, const int16_t *quant_a,
                                                                 uint8_t *out_a, int32_t stride_a,
                                                                 const int16_t *coef_b, const int16_t *quant_b,
                                                                 uint8_t *out_b, int32_t stride_b) {
    __m256i v[8], r[4];
    for (int32_t i = 0; i < 8; ++i) {
        __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128((const __m128i *)(coef_a + i * 8))),
                                            _mm_load_si128((const __m128i *)(coef_b + i * 8)), 1);
        __m256i q = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128((const __m128i *)(quant_a + i * 8))),
                                            _mm_load_si128((const __m128i *)(quant_b + i * 8)), 1);
        v[i] = _mm256_mullo_epi16(c, q);
    }
    const __m256i zero = _mm256_setzero_si256();
    __m256i low = _mm256_or_si256(_mm256_or_si256(v[4], v[5]), _mm256_or_si256(v[6], v[7]));
    __m256i all = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(v[0], v[1]), _mm256_or_si256(v[2], v[3])), low);
    uint32_t low_zero = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi16(low, zero));
    uint32_t all_zero = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi16(all, zero));
    jpeg_idct_v256(v, JPEG_ZERO_ROWS4(low_zero, 0xFFFFFFFFu), JPEG_ZERO_COLS4(all_zero, 0xFF00FF00u), r);
    for (int32_t k = 0; k < 4; ++k) {
        __m128i a = _mm256_castsi256_si128(r[k]), b = _mm256_extracti128_si256(r[k], 1);
        _mm_storel_epi64((__m128i *)(out_a + (2 * k) * stride_a), a);
        _mm_storel_epi64((__m128i *)(out_a + (2 * k + 1) * stride_a), _mm_srli_si128(a, 8));
        _mm_storel_epi64((__m128i *)(out_b + (2 * k) * stride_b), b);
        _mm_storel_epi64((__m128i *)(out_b + (2 * k + 1) * stride_b), _mm_srli_si128(b, 8));
    }
}
#endif
#endif

// last: the index after the last coefficient in zig-zag order; quant: the block's quantisation table.
static void lumo_jpeg_idct_block(const int16_t *coef, const int16_t *quant, int32_t last, uint8_t *out,
                                 int32_t stride) {
    if (last <= 1) {
        uint8_t v = jpeg_clamp(((int16_t)(uint16_t)((uint32_t)coef[0] * (uint32_t)quant[0]) + 1028) >> 3);
        for (int32_t r = 0; r < 8; ++r) memset(out + r * stride, v, 8);
        return;
    }
#if LUMO_JPEG_SSE2
    if (lumo_jpeg_simd) {
        jpeg_idct_sse2(coef, quant, out, stride);
        return;
    }
#endif
    alignas(16) int16_t dequantised[64];
    for (int32_t i = 0; i < 64; ++i) dequantised[i] = (int16_t)(uint16_t)((uint32_t)coef[i] * (uint32_t)quant[i]);
    jpeg_idct_portable(dequantised, out, stride, last <= 10 ? 4 : 8);
}

// ---- scans ----

static inline void jpeg_clear_block(int16_t *coef) {
#if LUMO_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128();
    _mm_store_si128((__m128i *)coef, zero);
    _mm_store_si128((__m128i *)(coef + 8), zero);
    _mm_store_si128((__m128i *)(coef + 16), zero);
    _mm_store_si128((__m128i *)(coef + 24), zero);
    _mm_store_si128((__m128i *)(coef + 32), zero);
    _mm_store_si128((__m128i *)(coef + 40), zero);
    _mm_store_si128((__m128i *)(coef + 48), zero);
    _mm_store_si128((__m128i *)(coef + 56), zero);
#else
    memset(coef, 0, 64 * sizeof(int16_t));
#endif
}

// The blocks of a scan on their way to the inverse DCT. With AVX2 two blocks go through the transform at
// once, so a decoded block waits in the other coefficient buffer until the next one is decoded.
typedef struct JpegIdctQueue {
    alignas(32) int16_t coef[2][64];  // zero but for the block being decoded and the one waiting
    int32_t current;                  // the buffer that the next block is decoded into
    int32_t waiting;                  // the other buffer holds a block
    const int16_t *quant;             // the waiting block's quantisation table and place in its plane
    uint8_t *out;
    int32_t stride;
} JpegIdctQueue;

// The block just decoded into the current buffer (last: the index after its last coefficient).
static JPEG_INLINE void jpeg_idct_queue(JpegIdctQueue *q, const int16_t *quant, int32_t last, uint8_t *out,
                                        int32_t stride) {
    int16_t *coef = q->coef[q->current];
#if LUMO_JPEG_AVX2
    if (lumo_jpeg_simd >= 2 && last > 1) {
        if (!q->waiting) {
            q->waiting = 1;
            q->quant = quant;
            q->out = out;
            q->stride = stride;
            q->current ^= 1;
            return;
        }
        int16_t *other = q->coef[q->current ^ 1];
        jpeg_idct_pair_avx2(other, q->quant, q->out, q->stride, coef, quant, out, stride);
        jpeg_clear_block(other);
        jpeg_clear_block(coef);
        q->waiting = 0;
        return;
    }
#endif
    lumo_jpeg_idct_block(coef, quant, last, out, stride);
    jpeg_clear_block(coef);
}

// The waiting block alone (it has coefficients beyond the first: any last above 1 serves).
static void jpeg_idct_flush(JpegIdctQueue *q) {
    if (!q->waiting) return;
    int16_t *other = q->coef[q->current ^ 1];
    lumo_jpeg_idct_block(other, q->quant, 64, q->out, q->stride);
    jpeg_clear_block(other);
    q->waiting = 0;
}

// At the end of a restart interval: the next marker must be RSTn; then the reader starts afresh.
static int32_t jpeg_restart(JpegDecoder *d, JpegScanComponent *sc, int32_t n) {
    jpeg_bits_reset(d);
    jpeg_find_marker(d);
    if (d->marker < JPEG_RST0 || d->marker > JPEG_RST7) return 0;
    d->marker = JPEG_NO_MARKER;
    for (int32_t i = 0; i < n; ++i) sc[i].c->dc_pred = 0;
    return 1;
}

static int32_t jpeg_decode_scan(JpegDecoder *d) {
    const JpegDecoder *t = d->tables ? d->tables : d;
    JpegScanComponent sc[4];
    int32_t n = d->scan_count;
    for (int32_t i = 0; i < n; ++i) {
        JpegComponent *c = &d->comp[d->scan_order[i]];
        sc[i].c = c;
        sc[i].dc = &t->dc[c->td];
        sc[i].ac = &t->ac[c->ta];
        sc[i].quant = t->quant[c->tq];
        c->dc_pred = 0;
    }
    jpeg_bits_reset(d);
    JpegBitState b;
    jpeg_state_load(d, &b);
    int32_t interval = d->restart_interval;
    int32_t todo = interval;
    JpegIdctQueue q;
    memset(&q, 0, sizeof(q));
    if (n == 1) {
        JpegComponent *c = sc[0].c;
        int32_t bw = (c->width + 7) >> 3, bh = (c->height + 7) >> 3;
        for (int32_t by = 0; by < bh; ++by) {
            for (int32_t bx = 0; bx < bw; ++bx) {
                if (interval && todo-- == 0) {
                    jpeg_state_store(d, &b);
                    if (!jpeg_restart(d, sc, n)) goto early_end;
                    jpeg_state_load(d, &b);
                    todo = interval - 1;
                }
                int32_t last = lumo_jpeg_decode_block(d, &b, q.coef[q.current], &sc[0]);
                if (last < 0) return 0;
                jpeg_idct_queue(&q, sc[0].quant, last, c->plane + (size_t)by * 8 * c->stride + bx * 8, c->stride);
            }
            c->rows_done = LUMO_MAX(c->rows_done, (by + 1) * 8);
        }
    } else {
        for (int32_t my = 0; my < d->mcus_y; ++my) {
            for (int32_t mx = 0; mx < d->mcus_x; ++mx) {
                if (interval && todo-- == 0) {
                    jpeg_state_store(d, &b);
                    if (!jpeg_restart(d, sc, n)) goto early_end;
                    jpeg_state_load(d, &b);
                    todo = interval - 1;
                }
                for (int32_t i = 0; i < n; ++i) {
                    JpegComponent *c = sc[i].c;
                    for (int32_t y = 0; y < c->v; ++y) {
                        uint8_t *row = c->plane + (size_t)((my * c->v + y) * 8) * c->stride;
                        for (int32_t x = 0; x < c->h; ++x) {
                            int32_t last = lumo_jpeg_decode_block(d, &b, q.coef[q.current], &sc[i]);
                            if (last < 0) return 0;
                            jpeg_idct_queue(&q, sc[i].quant, last, row + (mx * c->h + x) * 8, c->stride);
                        }
                    }
                }
            }
            for (int32_t i = 0; i < n; ++i)
                sc[i].c->rows_done = LUMO_MAX(sc[i].c->rows_done, (my + 1) * sc[i].c->v * 8);
        }
    }
    jpeg_state_store(d, &b);
early_end:
    jpeg_idct_flush(&q);
    jpeg_bits_reset(d);
    jpeg_find_marker(d);
    return 1;
}

// The scans and markers after the frame header, up to EOI.
static int32_t jpeg_decode_scans(JpegDecoder *d) {
    for (;;) {
        int32_t m = lumo_jpeg_next_marker(d);
        if (m == JPEG_EOI) break;
        if (m == JPEG_SOS) {
            if (!lumo_jpeg_read_scan_header(d) || !jpeg_decode_scan(d)) return 0;
            continue;
        }
        if (!lumo_jpeg_process_marker(d, m)) return 0;
    }
    // Rows that no scan reached hold the value of all-zero coefficients.
    for (int32_t i = 0; i < d->components; ++i) {
        JpegComponent *c = &d->comp[i];
        if (c->rows_done < c->height)
            memset(c->plane + (size_t)c->rows_done * c->stride, 128,
                   (size_t)(c->height - c->rows_done) * c->stride);
    }
    return 1;
}

static int32_t lumo_jpeg_decode_image(JpegDecoder *d) {
    d->restart_interval = 0;
    return lumo_jpeg_read_header(d, JPEG_MODE_DECODE) && jpeg_decode_scans(d);
}

// ---- resampling and colour ----

// Row buffers of a component: the resampled row and the 16-bit vertical blend of the triangle filter.
static int32_t jpeg_alloc_lines(JpegDecoder *d, JpegComponent *c) {
    size_t n = (size_t)d->width + 32;
    c->line_block = jpeg_alloc(d->heap, n + 16 + n * sizeof(int16_t));
    if (!c->line_block) return 0;
    c->line = (uint8_t *)c->line_block;
    c->blend = (int16_t *)(((uintptr_t)(c->line + n) + 15) & ~(uintptr_t)15);
    return 1;
}

// Vertical 2: each output sample = (3 x nearer + farther + 2) >> 2.
static void jpeg_upsample_v2(uint8_t *out, const uint8_t *near, const uint8_t *far, int32_t n) {
    int32_t i = 0;
#if LUMO_JPEG_SSE2
    if (lumo_jpeg_simd) {
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        for (; i + 16 <= n; i += 16) {
            __m128i a = _mm_loadu_si128((const __m128i *)(near + i));
            __m128i b = _mm_loadu_si128((const __m128i *)(far + i));
            __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
            __m128i lo = _mm_add_epi16(_mm_add_epi16(alo, _mm_add_epi16(alo, alo)), _mm_unpacklo_epi8(b, zero));
            __m128i hi = _mm_add_epi16(_mm_add_epi16(ahi, _mm_add_epi16(ahi, ahi)), _mm_unpackhi_epi8(b, zero));
            lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
            hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
            _mm_storeu_si128((__m128i *)(out + i), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (; i < n; ++i) out[i] = (uint8_t)((3 * near[i] + far[i] + 2) >> 2);
}

// Horizontal 2: the triangle filter, each input sample giving the pair weighted towards itself.
static void jpeg_upsample_h2(uint8_t *out, const uint8_t *in, int32_t n) {
    if (n == 1) {
        out[0] = out[1] = in[0];
        return;
    }
    out[0] = in[0];
    out[1] = (uint8_t)((3 * in[0] + in[1] + 2) >> 2);
    int32_t i = 1;
#if LUMO_JPEG_SSE2
    if (lumo_jpeg_simd) {
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        for (; i + 9 <= n; i += 8) {
            __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(in + i - 1)), zero);
            __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(in + i)), zero);
            __m128i r = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(in + i + 1)), zero);
            __m128i m = _mm_add_epi16(_mm_add_epi16(c, _mm_add_epi16(c, c)), two);
            __m128i even = _mm_srli_epi16(_mm_add_epi16(m, l), 2);
            __m128i odd = _mm_srli_epi16(_mm_add_epi16(m, r), 2);
            __m128i both = _mm_packus_epi16(even, odd);
            _mm_storeu_si128((__m128i *)(out + 2 * i), _mm_unpacklo_epi8(both, _mm_srli_si128(both, 8)));
        }
    }
#endif
    for (; i < n - 1; ++i) {
        int32_t m = 3 * in[i] + 2;
        out[2 * i] = (uint8_t)((m + in[i - 1]) >> 2);
        out[2 * i + 1] = (uint8_t)((m + in[i + 1]) >> 2);
    }
    out[2 * n - 2] = (uint8_t)((3 * in[n - 1] + in[n - 2] + 2) >> 2);
    out[2 * n - 1] = in[n - 1];
}

// Both directions: the vertical blend t = 3 x nearer + farther, then the horizontal filter on t.
static void jpeg_upsample_h2v2(uint8_t *out, int16_t *t, const uint8_t *near, const uint8_t *far, int32_t n) {
    int32_t i = 0;
#if LUMO_JPEG_SSE2
    const __m128i zero = _mm_setzero_si128();
    if (lumo_jpeg_simd) {
        for (; i + 8 <= n; i += 8) {
            __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(near + i)), zero);
            __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(far + i)), zero);
            _mm_storeu_si128((__m128i *)(t + i), _mm_add_epi16(_mm_add_epi16(a, _mm_add_epi16(a, a)), b));
        }
    }
#endif
    for (; i < n; ++i) t[i] = (int16_t)(3 * near[i] + far[i]);
    out[0] = (uint8_t)((t[0] + 2) >> 2);
    i = 1;
#if LUMO_JPEG_SSE2
    if (lumo_jpeg_simd) {
        const __m128i eight = _mm_set1_epi16(8);
        for (; i + 8 <= n; i += 8) {
            __m128i p = _mm_loadu_si128((const __m128i *)(t + i - 1));
            __m128i c = _mm_loadu_si128((const __m128i *)(t + i));
            __m128i a = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_add_epi16(p, p)), _mm_add_epi16(c, eight)), 4);
            __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c, _mm_add_epi16(c, c)), _mm_add_epi16(p, eight)), 4);
            __m128i pixels = _mm_packus_epi16(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
            _mm_storeu_si128((__m128i *)(out + 2 * i - 1), pixels);
        }
    }
#endif
    for (; i < n; ++i) {
        out[2 * i - 1] = (uint8_t)((3 * t[i - 1] + t[i] + 8) >> 4);
        out[2 * i] = (uint8_t)((t[i - 1] + 3 * t[i] + 8) >> 4);
    }
    out[2 * n - 1] = (uint8_t)((t[n - 1] + 2) >> 2);
}

// Row y of component c brought to full resolution: the plane's own row when no resampling is needed.
static const uint8_t *jpeg_resample_row(const JpegDecoder *d, JpegComponent *c, uint32_t y) {
    int32_t rh = d->hmax % c->h == 0 ? d->hmax / c->h : 0;
    int32_t rv = d->vmax % c->v == 0 ? d->vmax / c->v : 0;
    int32_t n = c->width;
    uint8_t *out = c->line;
    if (rh == 1 && rv == 1) return c->plane + (size_t)y * c->stride;
    if ((rh == 1 || rh == 2) && (rv == 1 || rv == 2)) {
        const uint8_t *near, *far;
        if (rv == 2) {
            // The two source rows around the output row.
            int32_t sy = (int32_t)(y >> 1);
            int32_t fy = (y & 1) ? sy + 1 : sy - 1;
            fy = fy < 0 ? 0 : (fy >= c->height ? c->height - 1 : fy);
            near = c->plane + (size_t)sy * c->stride;
            far = c->plane + (size_t)fy * c->stride;
        } else {
            near = far = c->plane + (size_t)y * c->stride;
        }
        if (rh == 1)
            jpeg_upsample_v2(out, near, far, n);
        else if (rv == 1)
            jpeg_upsample_h2(out, near, n);
        else
            jpeg_upsample_h2v2(out, c->blend, near, far, n);
        return out;
    }
    // Other ratios repeat samples.
    uint32_t sy = y * (uint32_t)c->v / (uint32_t)d->vmax;
    const uint8_t *in = c->plane + (size_t)sy * c->stride;
    for (uint32_t x = 0; x < d->width; ++x) out[x] = in[x * (uint32_t)c->h / (uint32_t)d->hmax];
    return out;
}

// JFIF: R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr, B = Y + 1.772 Cb, in 16-bit fixed point.
static inline void jpeg_ycc(int32_t y, int32_t cb, int32_t cr, int32_t *r, int32_t *g, int32_t *b) {
    cb -= 128;
    cr -= 128;
    *r = y + ((91881 * cr + 0x8000) >> 16);
    *g = y + ((-22554 * cb - 46802 * cr + 0x8000) >> 16);
    *b = y + ((116130 * cb + 0x8000) >> 16);
}

// Byte offsets of R, G, B and A within a pixel for the orders RGBA, BGRA and ARGB.
static const uint8_t jpeg_order_offsets[3][4] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}};

#if LUMO_JPEG_SSE2
// Sixteen pixels at a time; returns how many pixels it wrote (a multiple of 16).
static uint32_t jpeg_colour_row_sse2(uint8_t *dst, const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
                                     const uint8_t *alpha, uint32_t n, int32_t order) {
    const __m128i opaque = _mm_set1_epi8(-1);
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i out[4];
        __m128i y8 = _mm_loadu_si128((const __m128i *)(y + i));
        __m128i a8 = alpha ? _mm_loadu_si128((const __m128i *)(alpha + i)) : opaque;
        __m128i cb8 = cb ? _mm_loadu_si128((const __m128i *)(cb + i)) : y8;
        __m128i cr8 = cb ? _mm_loadu_si128((const __m128i *)(cr + i)) : y8;
        jpeg_pixels_v128(y8, cb8, cr8, a8, cb != nullptr, alpha != nullptr, order, out);
        for (int32_t k = 0; k < 4; ++k) _mm_storeu_si128((__m128i *)(dst + i * 4 + 16 * k), out[k]);
    }
    return i;
}

#if LUMO_JPEG_AVX2
// Thirty-two pixels at a time, sixteen in each half of the vectors; returns how many it wrote.
__attribute__((target("avx2"))) static uint32_t jpeg_colour_row_avx2(uint8_t *dst, const uint8_t *y,
                                                                      const uint8_t *cb, const uint8_t *cr,
                                                                      const uint8_t *alpha, uint32_t n,
                                                                      int32_t order) {
    const __m256i opaque = _mm256_set1_epi8(-1);
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i out[4];
        __m256i y8 = _mm256_loadu_si256((const __m256i *)(y + i));
        __m256i a8 = alpha ? _mm256_loadu_si256((const __m256i *)(alpha + i)) : opaque;
        __m256i cb8 = cb ? _mm256_loadu_si256((const __m256i *)(cb + i)) : y8;
        __m256i cr8 = cb ? _mm256_loadu_si256((const __m256i *)(cr + i)) : y8;
        jpeg_pixels_v256(y8, cb8, cr8, a8, cb != nullptr, alpha != nullptr, order, out);
        // out[k] holds pixels 4k to 4k + 3 in its low half and 16 + 4k to 16 + 4k + 3 in its high half.
        uint8_t *p = dst + i * 4;
        _mm256_storeu_si256((__m256i *)p, _mm256_permute2x128_si256(out[0], out[1], 0x20));
        _mm256_storeu_si256((__m256i *)(p + 32), _mm256_permute2x128_si256(out[2], out[3], 0x20));
        _mm256_storeu_si256((__m256i *)(p + 64), _mm256_permute2x128_si256(out[0], out[1], 0x31));
        _mm256_storeu_si256((__m256i *)(p + 96), _mm256_permute2x128_si256(out[2], out[3], 0x31));
    }
    return i;
}
#endif
#endif

// Writes n pixels of 4 bytes in the given order: colour from Y, Cb, Cr, or grey from Y alone (cb null).
// With alpha the colour is premultiplied: colour channels are held to at most alpha, grey is scaled.
static void jpeg_colour_row(uint8_t *dst, const uint8_t *y, const uint8_t *cb, const uint8_t *cr,
                            const uint8_t *alpha, uint32_t n, int32_t order) {
    uint32_t i = 0;
#if LUMO_JPEG_AVX2
    if (lumo_jpeg_simd >= 2) i = jpeg_colour_row_avx2(dst, y, cb, cr, alpha, n, order);
#endif
#if LUMO_JPEG_SSE2
    if (lumo_jpeg_simd) i += jpeg_colour_row_sse2(dst + i * 4, y + i, cb ? cb + i : nullptr, cb ? cr + i : nullptr,
                                                  alpha ? alpha + i : nullptr, n - i, order);
#endif
    const uint8_t *at = jpeg_order_offsets[order];
    int32_t ri = at[0], gi = at[1], bi = at[2], ai = at[3];
    for (; i < n; ++i) {
        uint8_t *p = dst + i * 4;
        int32_t a = alpha ? alpha[i] : 255;
        int32_t r, g, b;
        if (cb) {
            jpeg_ycc(y[i], cb[i], cr[i], &r, &g, &b);
            r = jpeg_clamp(r);
            g = jpeg_clamp(g);
            b = jpeg_clamp(b);
            if (alpha) {
                r = LUMO_MIN(r, a);
                g = LUMO_MIN(g, a);
                b = LUMO_MIN(b, a);
            }
        } else {
            r = y[i];
            if (alpha) {
                int32_t x = r * a + 128;
                r = (x + (x >> 8)) >> 8;
            }
            g = b = r;
        }
        p[ri] = (uint8_t)r;
        p[gi] = (uint8_t)g;
        p[bi] = (uint8_t)b;
        p[ai] = (uint8_t)a;
    }
}

typedef struct JpegOutput {
    // Memory: bytes per pixel 1 to 4.
    uint8_t *memory;
    int32_t pixel_bytes;
    // Texture: the writer, the pixel order and the alpha source.
    TextureWriter *texture;
    int32_t order;
    LumoInflater *alpha;
    uint8_t *alpha_line;
    void *alpha_block;
} JpegOutput;

// One byte per pixel from the inflater, taken in runs straight from its output blocks.
static void jpeg_read_alpha(LumoInflater *inflater, uint8_t *out, uint32_t n) {
    while (n > 0) {
        if (inflater->out_cursor >= inflater->out_end) lumo_inflate_run(inflater);
        size_t run = (size_t)(inflater->out_end - inflater->out_cursor);
        if (run > n) run = n;
        memcpy(out, inflater->out_cursor, run);
        inflater->out_cursor += run;
        out += run;
        n -= (uint32_t)run;
    }
}

static void jpeg_write_memory_row(const JpegOutput *o, uint8_t *dst, const uint8_t *y, const uint8_t *cb,
                                  const uint8_t *cr, uint32_t n) {
    switch (o->pixel_bytes) {
    case 1:
        memcpy(dst, y, n);
        return;
    case 2:
        for (uint32_t i = 0; i < n; ++i) {
            dst[2 * i] = y[i];
            dst[2 * i + 1] = 255;
        }
        return;
    case 3:
        for (uint32_t i = 0; i < n; ++i, dst += 3) {
            if (cb) {
                int32_t r, g, b;
                jpeg_ycc(y[i], cb[i], cr[i], &r, &g, &b);
                dst[0] = jpeg_clamp(r);
                dst[1] = jpeg_clamp(g);
                dst[2] = jpeg_clamp(b);
            } else {
                dst[0] = dst[1] = dst[2] = y[i];
            }
        }
        return;
    default:
        jpeg_colour_row(dst, y, cb, cr, nullptr, n, 0);
        return;
    }
}

// Resamples, converts and writes every row; frees nothing. Returns 0 when the destination gives out.
static int32_t jpeg_output(JpegDecoder *d, JpegOutput *o, int32_t wanted) {
    int32_t used = (d->components == 3 && wanted >= 3) ? 3 : 1;
    for (int32_t i = 0; i < used; ++i)
        if (!jpeg_alloc_lines(d, &d->comp[i])) return 0;
    uint32_t w = d->width;
    uint8_t *dst = nullptr;
    int32_t rows = 0, stride = 0;
    if (o->texture) {
        if (o->alpha) {
            o->alpha_block = jpeg_alloc(d->heap, (size_t)w + 16);
            if (!o->alpha_block) return 0;
            o->alpha_line = (uint8_t *)o->alpha_block;
        }
        dst = lumo_get_image_pixels(o->texture, &rows, &stride);
    }
    for (uint32_t y = 0; y < d->height; ++y) {
        const uint8_t *py = jpeg_resample_row(d, &d->comp[0], y);
        const uint8_t *pcb = used == 3 ? jpeg_resample_row(d, &d->comp[1], y) : nullptr;
        const uint8_t *pcr = used == 3 ? jpeg_resample_row(d, &d->comp[2], y) : nullptr;
        if (o->memory) {
            jpeg_write_memory_row(o, o->memory + (size_t)y * w * (uint32_t)o->pixel_bytes, py, pcb, pcr, w);
            continue;
        }
        if (rows <= 0) {
            lumo_make_texture_more(o->texture);
            dst = lumo_get_image_pixels(o->texture, &rows, &stride);
        }
        if (!dst || rows <= 0 || stride < 0 || (uint32_t)stride < w * 4) return 0;
        if (o->alpha) jpeg_read_alpha(o->alpha, o->alpha_line, w);
        jpeg_colour_row(dst, py, pcb, pcr, o->alpha ? o->alpha_line : nullptr, w, o->order);
        dst += stride;
        --rows;
    }
    return 1;
}

// ---- interfaces ----

JpegDecoder *lumo_jpeg_create_tables(LumoHeap *heap, LumoJpegReadFunction read, void *user) {
    JpegDecoder *d = (JpegDecoder *)jpeg_alloc(heap, sizeof(JpegDecoder));
    if (!d) return nullptr;
    jpeg_init_callback(d, heap, read, user);
    if (!read || !lumo_jpeg_read_header(d, JPEG_MODE_TABLES)) {
        jpeg_free(heap, d);
        return nullptr;
    }
    d->read = nullptr;
    d->user = nullptr;
    return d;
}

void lumo_jpeg_destroy_tables(JpegDecoder *tables) {
    if (tables) jpeg_free(tables->heap, tables);
}

static uint8_t *jpeg_decode_to_memory(JpegDecoder *d, const JpegDecoder *tables, uint32_t *out_width,
                                      uint32_t *out_height, int32_t *out_components, int32_t wanted) {
    uint8_t *pixels = nullptr;
    d->tables = tables;
    d->restart_interval = 0;
    if (wanted >= 1 && wanted <= 4 && lumo_jpeg_read_header(d, JPEG_MODE_DECODE)) {
        // The size in 64 bits: width x height x 4 + 1 passes 2^32 at the largest admitted images.
        pixels = (uint8_t *)jpeg_alloc(d->heap, (size_t)d->width * d->height * (uint32_t)wanted + 1);
        JpegOutput o;
        memset(&o, 0, sizeof(o));
        o.memory = pixels;
        o.pixel_bytes = wanted;
        if (pixels && (!jpeg_decode_scans(d) || !jpeg_output(d, &o, wanted))) {
            jpeg_free(d->heap, pixels);
            pixels = nullptr;
        }
    }
    lumo_jpeg_free_components(d);
    if (pixels) {
        if (out_width) *out_width = d->width;
        if (out_height) *out_height = d->height;
        if (out_components) *out_components = d->components;
    }
    return pixels;
}

uint8_t *lumo_jpeg_decode(LumoHeap *heap, LumoJpegReadFunction read, void *user, const JpegDecoder *tables,
                          uint32_t *out_width, uint32_t *out_height, int32_t *out_components, int32_t wanted) {
    if (!read) return nullptr;
    JpegDecoder d;
    jpeg_init_callback(&d, heap, read, user);
    return jpeg_decode_to_memory(&d, tables, out_width, out_height, out_components, wanted);
}

uint8_t *lumo_jpeg_decode_no_tables(LumoHeap *heap, LumoJpegReadFunction read, void *user,
                                    uint32_t *out_width, uint32_t *out_height, int32_t *out_components,
                                    int32_t wanted) {
    return lumo_jpeg_decode(heap, read, user, nullptr, out_width, out_height, out_components, wanted);
}

uint8_t *lumo_jpeg_decode_memory(LumoHeap *heap, const uint8_t *data, size_t length, const JpegDecoder *tables,
                                 uint32_t *out_width, uint32_t *out_height, int32_t *out_components,
                                 int32_t wanted) {
    JpegDecoder d;
    jpeg_init_memory(&d, heap, data, length);
    return jpeg_decode_to_memory(&d, tables, out_width, out_height, out_components, wanted);
}

int32_t lumo_jpeg_decode_to_texture_with_tables(LumoHeap *heap, const JpegDecoder *tables, const uint8_t *data,
                                                size_t length, uint32_t *out_width, uint32_t *out_height,
                                                int32_t *out_components, int32_t wanted,
                                                struct LumoInflater *alpha, struct TextureWriter *texture,
                                                int32_t order) {
    if (!texture || order < 0 || order > 2) return 0;
    JpegDecoder d;
    jpeg_init_memory(&d, heap, data, length);
    d.tables = tables;
    int32_t ok = 0;
    JpegOutput o;
    memset(&o, 0, sizeof(o));
    o.texture = texture;
    o.order = order;
    o.alpha = alpha;
    if (lumo_jpeg_decode_image(&d)) ok = jpeg_output(&d, &o, wanted);
    jpeg_free(heap, o.alpha_block);
    lumo_jpeg_free_components(&d);
    if (ok) {
        if (out_width) *out_width = d.width;
        if (out_height) *out_height = d.height;
        if (out_components) *out_components = d.components;
    }
    return ok;
}

int32_t lumo_jpeg_decode_to_texture(LumoHeap *heap, const uint8_t *data, size_t length, uint32_t *out_width,
                                    uint32_t *out_height, int32_t *out_components, int32_t wanted,
                                    struct LumoInflater *alpha, struct TextureWriter *texture, int32_t order) {
    return lumo_jpeg_decode_to_texture_with_tables(heap, nullptr, data, length, out_width, out_height,
                                                   out_components, wanted, alpha, texture, order);
}

int32_t lumo_jpeg_get_size(const uint8_t *data, size_t length, uint32_t *out_width, uint32_t *out_height) {
    JpegDecoder d;
    jpeg_init_memory(&d, nullptr, data, length);
    int32_t ok = data && lumo_jpeg_read_header(&d, JPEG_MODE_SIZE);
    if (out_width) *out_width = ok ? d.width : 0;
    if (out_height) *out_height = ok ? d.height : 0;
    return ok;
}
