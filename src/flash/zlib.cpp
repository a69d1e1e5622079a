// Streaming inflate decoder. Output goes straight into the window, one block of at most 4096 bytes per
// run; a block never wraps, so the consumer can read it in place. Damage ends the stream: the bytes made
// so far are delivered, then zeros with status -1.
#include "zlib.h"

// Code lengths of the fixed Huffman codes, filled at start-up.
static uint8_t lumo_zlib_fixed_literal_lengths[LUMO_INFLATE_MAX_SYMBOLS];
static uint8_t lumo_zlib_fixed_distance_lengths[32];

// x86-64 processors with BMI2 get a second build of the fast loop (GCC and Clang).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define LUMO_ZLIB_BMI2 1
#else
#define LUMO_ZLIB_BMI2 0
#endif

// The copies of the fast loop are worth inlining into it whatever the compiler's estimate of their size.
#if defined(__GNUC__)
#define LUMO_ZLIB_INLINE inline __attribute__((always_inline))
#else
#define LUMO_ZLIB_INLINE inline
#endif

// What every source and every run hands out after the end of the data.
static const uint8_t lumo_zlib_zero_block[16] = {0};

static const uint16_t lumo_zlib_length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t lumo_zlib_length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint16_t lumo_zlib_distance_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                     33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                     1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
static const uint8_t lumo_zlib_distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
static const uint8_t lumo_zlib_code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

static void lumo_zlib_init_fixed_wide(void);

void lumo_zlib_init_defaults(void) {
    for (int32_t i = 0; i < 144; i++) lumo_zlib_fixed_literal_lengths[i] = 8;
    for (int32_t i = 144; i < 256; i++) lumo_zlib_fixed_literal_lengths[i] = 9;
    for (int32_t i = 256; i < 280; i++) lumo_zlib_fixed_literal_lengths[i] = 7;
    for (int32_t i = 280; i < 288; i++) lumo_zlib_fixed_literal_lengths[i] = 8;
    for (int32_t i = 0; i < 32; i++) lumo_zlib_fixed_distance_lengths[i] = 5;
    lumo_zlib_init_fixed_wide();
#if LUMO_ZLIB_BMI2
    __builtin_cpu_init();
    lumo_inflate_bmi2 = __builtin_cpu_supports("bmi2") ? 1 : 0;
#endif
}

static inline uint32_t lumo_zlib_reverse(uint32_t code, int32_t length) {
    code = ((code & 0x5555) << 1) | ((code >> 1) & 0x5555);
    code = ((code & 0x3333) << 2) | ((code >> 2) & 0x3333);
    code = ((code & 0x0F0F) << 4) | ((code >> 4) & 0x0F0F);
    code = ((code & 0x00FF) << 8) | ((code >> 8) & 0x00FF);
    return code >> (16 - length);
}

// Builds a canonical decoding table from code lengths (0 to 15); refuses an over-subscribed set.
static int32_t lumo_zlib_build_huffman(LumoHuffmanTable *table, const uint8_t *lengths, int32_t count) {
    int32_t per_length[16] = {0};
    for (int32_t i = 0; i < count; i++) per_length[lengths[i]]++;
    per_length[0] = 0;
    int32_t left = 1;
    for (int32_t length = 1; length < 16; length++) {
        left = (left << 1) - per_length[length];
        if (left < 0) return 0;
    }
    int32_t first_code[16];
    int32_t next_index[16];
    int32_t code = 0, index = 0;
    table->limit[0] = 0;
    table->offset[0] = 0;
    for (int32_t length = 1; length < 16; length++) {
        code = (code + per_length[length - 1]) << 1;
        first_code[length] = code;
        next_index[length] = index;
        table->offset[length] = (uint16_t)(index - code);
        table->limit[length] = (code + per_length[length]) << (16 - length);
        index += per_length[length];
    }
    table->limit[16] = 0x10000;
    for (int32_t symbol = 0; symbol < count; symbol++) {
        if (lengths[symbol]) table->symbols[next_index[lengths[symbol]]++] = (uint16_t)symbol;
    }
    memset(table->fast, 0, sizeof(table->fast));
    index = 0;
    for (int32_t length = 1; length <= LUMO_INFLATE_FAST_BITS; length++) {
        for (int32_t k = 0; k < per_length[length]; k++, index++) {
            uint32_t reversed = lumo_zlib_reverse((uint32_t)(first_code[length] + k), length);
            uint16_t entry = (uint16_t)((length << 12) | table->symbols[index]);
            for (uint32_t slot = reversed; slot < (1u << LUMO_INFLATE_FAST_BITS); slot += 1u << length)
                table->fast[slot] = entry;
        }
    }
    return 1;
}

// Canonical search for a code longer than the fast table's bits: returns the symbol and its length, or
// -1 when no code matches.
static int32_t lumo_zlib_decode_slow(const LumoHuffmanTable *table, uint32_t bits, uint32_t *out_length) {
    int32_t reversed = (int32_t)lumo_zlib_reverse(bits & 0xFFFF, 16);
    for (int32_t length = LUMO_INFLATE_FAST_BITS + 1; length < 16; length++) {
        if (reversed < table->limit[length]) {
            uint32_t index = (uint16_t)((reversed >> (16 - length)) + table->offset[length]);
            if (index >= LUMO_INFLATE_MAX_SYMBOLS) return -1;
            *out_length = (uint32_t)length;
            return table->symbols[index];
        }
    }
    return -1;
}

// ---- The wide tables of the fast loop ----

// An entry: in the low byte the bits to consume, which for a length or distance include its extra bits,
// so that one shift takes the whole field; in bits 8 to 11 the code's own bits (or a subtable's index
// bits); in bits 14 and 15 the kind; the value (literal, base or subtable start) from bit 16, and for a
// literal bit 31 as well, so that a sign test finds literals. A match (length or distance) has neither
// kind bit, which leaves (entry >> 8) & 63 the code's bits.
enum : uint32_t {
    WIDE_LITERAL = 1u << 31,
    WIDE_SUBTABLE = 1u << 14,
    WIDE_STOP = 3u << 14,  // the end of the block (bits to consume not 0) or no code (0)
};

static inline uint32_t wide_entry(uint32_t value, uint32_t kind, uint32_t code_bits, uint32_t consumed) {
    return (value << 16) | kind | (code_bits << 8) | consumed;
}

static uint32_t wide_litlen_entry(uint32_t symbol, uint32_t bits) {
    if (symbol < 256) return wide_entry(symbol, WIDE_LITERAL, bits, bits);
    if (symbol == 256) return wide_entry(0, WIDE_STOP, bits, bits);
    if (symbol <= 285)
        return wide_entry(lumo_zlib_length_base[symbol - 257], 0, bits, bits + lumo_zlib_length_extra[symbol - 257]);
    return WIDE_STOP;  // 286 and 287 are no length: damage, as the canonical path finds
}

static uint32_t wide_dist_entry(uint32_t symbol, uint32_t bits) {
    if (symbol < 30)
        return wide_entry(lumo_zlib_distance_base[symbol], 0, bits, bits + lumo_zlib_distance_extra[symbol]);
    return WIDE_STOP;
}

// Builds a wide table from code lengths (already accepted by lumo_zlib_build_huffman). The codes go in
// canonical order (by length, then by symbol). The main table grows by doubling: the codes of each length
// fill their one entry of a table of 2^length entries, which is then copied up, so every shorter code ends
// up in all the entries that end in its reversed bits. Longer codes go to subtables, one per main entry
// that they share, each as large as the longest code under that entry needs. Returns 0 when the subtables
// would not fit (the fast loop is then left out for the block).
static int32_t lumo_zlib_build_wide(uint32_t *table, uint32_t capacity, const uint8_t *lengths, int32_t count,
                                    uint32_t main_bits, uint32_t (*entry_of)(uint32_t, uint32_t)) {
    uint32_t remaining[16] = {0};
    for (int32_t i = 0; i < count; i++) remaining[lengths[i]]++;
    remaining[0] = 0;
    uint32_t max_length = 0;
    uint32_t first[17];  // canonical index of each length's first code
    first[0] = 0;
    first[1] = 0;
    for (uint32_t length = 1; length < 16; length++) {
        first[length + 1] = first[length] + remaining[length];
        if (remaining[length]) max_length = length;
    }
    uint16_t sorted[LUMO_INFLATE_MAX_SYMBOLS];
    uint32_t place[16];
    for (uint32_t length = 1; length < 16; length++) place[length] = first[length];
    for (int32_t symbol = 0; symbol < count; symbol++)
        if (lengths[symbol]) sorted[place[lengths[symbol]]++] = (uint16_t)symbol;

    uint32_t main_size = 1u << main_bits;
    uint32_t code = 0;
    uint32_t size = 2;
    table[0] = WIDE_STOP;
    table[1] = WIDE_STOP;
    for (uint32_t length = 1; length <= main_bits; length++) {
        for (uint32_t k = first[length]; k < first[length + 1]; k++, code++)
            table[lumo_zlib_reverse(code, (int32_t)length)] = entry_of(sorted[k], length);
        code <<= 1;
        if (length < main_bits) {
            memcpy(table + size, table, size * sizeof(uint32_t));
            size *= 2;
        }
    }
    remaining[0] = 0;
    for (uint32_t length = 1; length <= main_bits; length++) remaining[length] = 0;

    uint32_t next_free = main_size;
    uint32_t prefix_mask = main_size - 1;
    uint32_t current_prefix = 0xFFFFFFFFu, sub_base = 0, sub_bits = 0;
    for (uint32_t length = main_bits + 1; length <= max_length; length++) {
        for (uint32_t k = first[length]; k < first[length + 1]; k++, code++) {
            uint32_t reversed = lumo_zlib_reverse(code, (int32_t)length);
            uint32_t prefix = reversed & prefix_mask;
            if (prefix != current_prefix) {
                // The smallest subtable that holds every code still to come under this prefix.
                sub_bits = length - main_bits;
                int32_t left = 1 << sub_bits;
                while (sub_bits + main_bits < max_length) {
                    left -= (int32_t)remaining[sub_bits + main_bits];
                    if (left <= 0) break;
                    sub_bits++;
                    left <<= 1;
                }
                if (next_free + (1u << sub_bits) > capacity) return 0;
                sub_base = next_free;
                next_free += 1u << sub_bits;
                for (uint32_t i = 0; i < (1u << sub_bits); i++) table[sub_base + i] = WIDE_STOP;
                table[prefix] = wide_entry(sub_base, WIDE_SUBTABLE, sub_bits, main_bits);
                current_prefix = prefix;
            }
            uint32_t sub_length = length - main_bits;
            uint32_t e = entry_of(sorted[k], sub_length);
            for (uint32_t i = reversed >> main_bits; i < (1u << sub_bits); i += 1u << sub_length)
                table[sub_base + i] = e;
            remaining[length]--;
        }
        code <<= 1;
    }
    return 1;
}

// Both wide tables of a block into `tables`; 0 when either does not fit.
static int32_t lumo_zlib_build_wide_tables(LumoInflateWideTables *tables, const uint8_t *literal_lengths,
                                           int32_t literal_count, const uint8_t *distance_lengths,
                                           int32_t distance_count) {
    return lumo_zlib_build_wide(tables->litlen, LUMO_INFLATE_WIDE_LITLEN_ENTRIES, literal_lengths, literal_count,
                                LUMO_INFLATE_WIDE_LITLEN_BITS, wide_litlen_entry) &&
           lumo_zlib_build_wide(tables->dist, LUMO_INFLATE_WIDE_DIST_ENTRIES, distance_lengths, distance_count,
                                LUMO_INFLATE_WIDE_DIST_BITS, wide_dist_entry);
}

// The fixed code's wide tables, built once at start-up with the fixed lengths.
static LumoInflateWideTables lumo_zlib_fixed_wide;
static int32_t lumo_zlib_fixed_wide_ready;

static void lumo_zlib_init_fixed_wide(void) {
    lumo_zlib_fixed_wide_ready = lumo_zlib_build_wide_tables(&lumo_zlib_fixed_wide, lumo_zlib_fixed_literal_lengths,
                                                             LUMO_INFLATE_MAX_SYMBOLS, lumo_zlib_fixed_distance_lengths, 32);
}

// ---- Input through the byte source ----

static inline void lumo_zlib_damage(LumoInflater *z) { z->end_state = -1; }

static inline void lumo_zlib_fetch_input(LumoInflater *z) {
    // Past the end of the data (the zero block of lumo_zlib_memory_source) only the lookahead of the last
    // symbols may come from the zero fill: a stream that needs more of it is cut short, and zero bits
    // could otherwise decode forever.
    if (z->in_end == lumo_zlib_zero_block + sizeof(lumo_zlib_zero_block)) lumo_zlib_damage(z);
    const uint8_t *end = z->in_end;
    const uint8_t *cursor = z->source(z->in_cursor, &end, z->source_user);
    if (cursor == nullptr || cursor >= end) {  // a source that broke its promise reads as zeros
        cursor = lumo_zlib_zero_block;
        end = lumo_zlib_zero_block + sizeof(lumo_zlib_zero_block);
    }
    z->in_cursor = cursor;
    z->in_end = end;
}

static inline uint32_t lumo_zlib_input_byte(LumoInflater *z) {
    if (z->in_cursor >= z->in_end) lumo_zlib_fetch_input(z);
    return *z->in_cursor++;
}

// Tops the bit buffer up 16 bits at a time until it holds at least `need` (at most 16) bits.
static inline void lumo_zlib_need(LumoInflater *z, int32_t need) {
    while (z->bit_count < need) {
        uint32_t value;
        if (z->in_end - z->in_cursor >= 2) {
            value = (uint32_t)z->in_cursor[0] | ((uint32_t)z->in_cursor[1] << 8);
            z->in_cursor += 2;
        } else {
            value = lumo_zlib_input_byte(z);
            value |= lumo_zlib_input_byte(z) << 8;
        }
        z->bit_buffer |= value << z->bit_count;
        z->bit_count += 16;
    }
}

static inline uint32_t lumo_zlib_bits(LumoInflater *z, int32_t count) {
    lumo_zlib_need(z, count);
    uint32_t value = z->bit_buffer & ((1u << count) - 1);
    z->bit_buffer >>= count;
    z->bit_count -= count;
    return value;
}

static int32_t lumo_zlib_decode_symbol(LumoInflater *z, const LumoHuffmanTable *table) {
    lumo_zlib_need(z, 16);
    uint32_t entry = table->fast[z->bit_buffer & ((1u << LUMO_INFLATE_FAST_BITS) - 1)];
    uint32_t length;
    int32_t symbol;
    if (entry) {
        length = entry >> 12;
        symbol = (int32_t)(entry & 0xFFF);
    } else {
        symbol = lumo_zlib_decode_slow(table, z->bit_buffer, &length);
        if (symbol < 0) return -1;
    }
    z->bit_buffer >>= length;
    z->bit_count -= (int32_t)length;
    return symbol;
}

// ---- Block headers ----

static void lumo_zlib_read_stored_header(LumoInflater *z) {
    int32_t drop = z->bit_count & 7;
    z->bit_buffer >>= drop;
    z->bit_count -= drop;
    uint32_t bytes[4];
    for (int32_t i = 0; i < 4; i++) {
        if (z->bit_count >= 8) {
            bytes[i] = z->bit_buffer & 0xFF;
            z->bit_buffer >>= 8;
            z->bit_count -= 8;
        } else {
            bytes[i] = lumo_zlib_input_byte(z);
        }
    }
    uint32_t length = bytes[0] | (bytes[1] << 8);
    uint32_t complement = bytes[2] | (bytes[3] << 8);
    if ((length ^ 0xFFFF) != complement) {
        lumo_zlib_damage(z);
        return;
    }
    z->remaining = (int32_t)length;
    z->block_state = 1;
}

static int32_t lumo_zlib_read_dynamic_tables(LumoInflater *z) {
    int32_t literal_count = (int32_t)lumo_zlib_bits(z, 5) + 257;
    int32_t distance_count = (int32_t)lumo_zlib_bits(z, 5) + 1;
    int32_t code_length_count = (int32_t)lumo_zlib_bits(z, 4) + 4;
    uint8_t code_lengths[19] = {0};
    for (int32_t i = 0; i < code_length_count; i++)
        code_lengths[lumo_zlib_code_length_order[i]] = (uint8_t)lumo_zlib_bits(z, 3);
    LumoHuffmanTable code_table;
    if (!lumo_zlib_build_huffman(&code_table, code_lengths, 19)) return 0;

    uint8_t lengths[LUMO_INFLATE_MAX_SYMBOLS + 32];
    int32_t total = literal_count + distance_count;
    int32_t filled = 0;
    while (filled < total && z->end_state == 0) {
        int32_t symbol = lumo_zlib_decode_symbol(z, &code_table);
        if (symbol < 0) return 0;
        if (symbol < 16) {
            lengths[filled++] = (uint8_t)symbol;
            continue;
        }
        uint8_t value = 0;
        int32_t repeat;
        if (symbol == 16) {
            if (filled == 0) return 0;
            value = lengths[filled - 1];
            repeat = 3 + (int32_t)lumo_zlib_bits(z, 2);
        } else if (symbol == 17) {
            repeat = 3 + (int32_t)lumo_zlib_bits(z, 3);
        } else {
            repeat = 11 + (int32_t)lumo_zlib_bits(z, 7);
        }
        if (filled + repeat > total) return 0;
        memset(lengths + filled, value, (size_t)repeat);
        filled += repeat;
    }
    if (z->end_state != 0) return 0;
    if (!lumo_zlib_build_huffman(&z->literals, lengths, literal_count) ||
        !lumo_zlib_build_huffman(&z->distances, lengths + literal_count, distance_count))
        return 0;
    z->wide = lumo_zlib_build_wide_tables(&z->own, lengths, literal_count, lengths + literal_count, distance_count)
                  ? &z->own
                  : nullptr;
    return 1;
}

static void lumo_zlib_block_header(LumoInflater *z) {
    z->final_block = (int32_t)lumo_zlib_bits(z, 1);
    uint32_t type = lumo_zlib_bits(z, 2);
    if (type == 0) {
        lumo_zlib_read_stored_header(z);
    } else if (type == 1) {
        lumo_zlib_build_huffman(&z->literals, lumo_zlib_fixed_literal_lengths, LUMO_INFLATE_MAX_SYMBOLS);
        lumo_zlib_build_huffman(&z->distances, lumo_zlib_fixed_distance_lengths, 32);
        z->wide = lumo_zlib_fixed_wide_ready ? &lumo_zlib_fixed_wide : nullptr;
        z->block_state = 2;
    } else if (type == 2) {
        if (lumo_zlib_read_dynamic_tables(z))
            z->block_state = 2;
        else
            lumo_zlib_damage(z);
    } else {
        lumo_zlib_damage(z);
    }
}

static void lumo_zlib_end_block(LumoInflater *z) {
    if (z->final_block)
        z->end_state = 1;
    else
        z->block_state = 0;
}

// ---- Output ----

// A period of fewer than 8 bytes ending at `out`, repeated into one 8-byte word (in memory order).
static inline uint64_t lumo_zlib_period_word(const uint8_t *out, uint32_t distance) {
    uint64_t pattern = 0;
    for (uint32_t i = 0; i < distance; i++) pattern |= (uint64_t)out[(int32_t)i - (int32_t)distance] << (8 * i);
    for (uint32_t shift = 8 * distance; shift < 64; shift *= 2) pattern |= pattern << shift;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    pattern = __builtin_bswap64(pattern);
#endif
    return pattern;
}

// Copies a back-reference inside the window. The distance has been checked against the bytes the window
// holds; the destination lies inside the current block.
static inline void lumo_zlib_copy(LumoInflater *z, uint8_t *out, uint32_t distance, uint32_t length) {
    uint8_t *window = z->window;
    uint32_t position = (uint32_t)(out - window);
    uint32_t source = (position - distance) & (uint32_t)z->window_mask;
    const uint8_t *from = window + source;
    if (source + length <= (uint32_t)z->window_size && (source > position || distance >= 8)) {
        // Whole 8-byte chunks never read bytes that this copy still has to write.
        while (length >= 8) {
            uint64_t chunk;
            memcpy(&chunk, from, 8);
            memcpy(out, &chunk, 8);
            from += 8;
            out += 8;
            length -= 8;
        }
        while (length--) *out++ = *from++;
    } else if (source + distance == position) {
        // A short period just before the copy: its word written at every multiple of the period that is
        // at most 8 bytes on, the last bytes one at a time.
        uint64_t pattern = lumo_zlib_period_word(out, distance);
        uint32_t step = 8 - 8 % distance;
        uint8_t *end = out + length;
        for (; end - out >= 8; out += step) memcpy(out, &pattern, 8);
        while (out < end) {
            *out = out[-(int32_t)distance];
            out++;
        }
    } else if (source + length <= (uint32_t)z->window_size) {
        while (length--) *out++ = *from++;
    } else {
        uint32_t mask = (uint32_t)z->window_mask;
        for (uint32_t i = 0; i < length; i++) out[i] = window[(source + i) & mask];
    }
}

// 16-byte chunks from `from` to `out` until `end` or up to 15 bytes past it, those bytes put back unless
// the run keeps them (`ahead`): the source lies at least 16 bytes back, or ahead of the destination, so no
// chunk reads what this copy writes.
static LUMO_ZLIB_INLINE void lumo_zlib_chunks16(uint8_t *out, uint8_t *end, const uint8_t *from, int32_t ahead) {
    uint8_t saved[16];
    if (!ahead) memcpy(saved, end, 16);
    do {
        uint8_t chunk[16];
        memcpy(chunk, from, 16);
        memcpy(out, chunk, 16);
        from += 16;
        out += 16;
    } while (out < end);
    if (!ahead) memcpy(end, saved, 16);
}

// The same as lumo_zlib_copy with at least 16 bytes of room after the copy: whole chunks may run up to 15
// bytes past its end. Those bytes (history that later references may still need) are put back afterwards,
// unless the run keeps a copy of its block (`ahead`, see lumo_inflate_run): reloading them just after the
// stores of the copy before stalls the processor, which costs most where copies are short and close
// together. Only a reference from the far end of a filled window can reach them before later output
// covers them, and the fast loop puts them back for it first. The window's address and size come from the
// caller's locals: the output stores may alias the record, which would otherwise be read again for every
// copy.
static LUMO_ZLIB_INLINE void lumo_zlib_copy_fast(LumoInflater *z, uint8_t *window, uint32_t window_size, uint8_t *out,
                                       uint32_t distance, uint32_t length, int32_t ahead) {
    uint32_t position = (uint32_t)(out - window);
    uint8_t *end = out + length;
    if (LUMO_LIKELY(distance <= position)) {
        // The source lies before the destination in the window, so its chunks stay inside the room.
        const uint8_t *from = out - distance;
        if (LUMO_LIKELY(distance >= 16)) {
            lumo_zlib_chunks16(out, end, from, ahead);
            return;
        }
        uint8_t saved[16];
        if (distance >= 8) {
            if (!ahead) memcpy(saved, end, 8);
            do {
                uint64_t chunk;
                memcpy(&chunk, from, 8);
                memcpy(out, &chunk, 8);
                from += 8;
                out += 8;
            } while (out < end);
            if (!ahead) memcpy(end, saved, 8);
            return;
        }
        // A short period: its word written at every multiple of the period that is at most 8 bytes on
        // (16 when the period divides 8), so that nothing is read back from bytes just written.
        uint64_t pattern = lumo_zlib_period_word(out, distance);
        uint32_t step = 8 - 8 % distance;
        if (step == 8) {
            uint8_t pair[16];
            memcpy(pair, &pattern, 8);
            memcpy(pair + 8, &pattern, 8);
            if (!ahead) memcpy(saved, end, 16);
            for (; out < end; out += 16) memcpy(out, pair, 16);
            if (!ahead) memcpy(end, saved, 16);
            return;
        }
        if (!ahead) memcpy(saved, end, 8);
        for (; out < end; out += step) memcpy(out, &pattern, 8);
        if (!ahead) memcpy(end, saved, 8);
        return;
    }
    // The source lies in the previous round of the window, ahead of the destination.
    uint32_t source = position + window_size - distance;
    if (source + length + 16 <= window_size) {
        lumo_zlib_chunks16(out, end, window + source, ahead);
        return;
    }
    lumo_zlib_copy(z, out, distance, length);
}

static inline uint32_t lumo_zlib_available(const LumoInflater *z, const uint8_t *out) {
    return z->history ? (uint32_t)z->window_size : (uint32_t)(out - z->window);
}

static uint8_t *lumo_zlib_stored(LumoInflater *z, uint8_t *out, uint8_t *limit) {
    int32_t count = LUMO_MIN(z->remaining, (int32_t)(limit - out));
    z->remaining -= count;
    while (count > 0 && z->bit_count >= 8) {
        *out++ = (uint8_t)z->bit_buffer;
        z->bit_buffer >>= 8;
        z->bit_count -= 8;
        count--;
    }
    while (count > 0) {
        if (z->in_cursor >= z->in_end) {
            lumo_zlib_fetch_input(z);
            // Stored bytes are data as they stand: the zero fill past the input's end is none of them.
            if (z->in_end == lumo_zlib_zero_block + sizeof(lumo_zlib_zero_block)) lumo_zlib_damage(z);
            if (z->end_state != 0) break;
        }
        int32_t take = LUMO_MIN(count, (int32_t)(z->in_end - z->in_cursor));
        memcpy(out, z->in_cursor, (size_t)take);
        out += take;
        z->in_cursor += take;
        count -= take;
    }
    if (z->end_state != 0) return out;
    if (z->remaining == 0) lumo_zlib_end_block(z);
    return out;
}

static uint8_t *lumo_zlib_pending(LumoInflater *z, uint8_t *out, uint8_t *limit) {
    int32_t count = LUMO_MIN(z->remaining, (int32_t)(limit - out));
    lumo_zlib_copy(z, out, (uint32_t)z->copy_distance, (uint32_t)count);
    z->remaining -= count;
    if (z->remaining == 0) z->block_state = 2;
    return out + count;
}

// Puts back the bytes of the previous round from `out` to 16 bytes on (at most up to `limit`), which the
// fast loop's copies may have overwritten: the window then holds nothing but output and history again.
static void lumo_zlib_put_back(LumoInflater *z, uint8_t *out, const uint8_t *limit) {
    size_t count = (size_t)LUMO_MIN(16, limit - out);
    memcpy(out, z->ahead + ((out - z->window) - z->ahead_start), count);
}

static inline uint64_t lumo_zlib_load64(const uint8_t *p) {
    uint64_t value;
    memcpy(&value, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// Huffman symbols through the wide tables while at least 8 input bytes remain and at least 3 bytes of
// room, with a 64-bit bit buffer that a refill brings to at least 56 bits: enough for a length and a
// distance with their extra bits, or for up to three literals. The next entry is looked up before the
// refill and the copy, whose work then overlaps the table read. A copy with 16 bytes of room after it
// writes whole chunks; one closer to the block's end is copied exactly, and one longer than the room left
// becomes the pending copy. On the way out the whole bytes not yet used go back to the input, so the
// record's 32-bit bit buffer again holds fewer than 8 bits beyond what it held on entry.
// Only the low 6 bits of `count` are kept exact (the bits to consume are subtracted as whole entries);
// every use masks it.
static LUMO_ZLIB_INLINE uint8_t *lumo_zlib_huffman_wide_body(LumoInflater *z, uint8_t *out, uint8_t *limit,
                                                             const int32_t ahead) {
    const uint32_t *litlen = z->wide->litlen;
    const uint32_t *dist = z->wide->dist;
    const uint8_t *in = z->in_cursor;
    const uint8_t *const in_entry = in;
    const uint8_t *const in_safe = z->in_end - 8;
    uint8_t *const out_stop = limit - 3;
    uint64_t bits = z->bit_buffer;
    uint32_t count = (uint32_t)z->bit_count;
    const uint64_t litlen_mask = (1u << LUMO_INFLATE_WIDE_LITLEN_BITS) - 1;
    const uint64_t dist_mask = (1u << LUMO_INFLATE_WIDE_DIST_BITS) - 1;
    uint8_t *const window = z->window;
    const uint32_t window_size = (uint32_t)z->window_size;
    // Bytes a distance may reach back: all of the window once it has been filled, else what was written.
    const uint32_t full_reach = z->history != 0 ? window_size : 0;
    int32_t copies = 0;

#define LUMO_ZLIB_REFILL()                                   \
    do {                                                     \
        bits |= lumo_zlib_load64(in) << (count & 63);        \
        in += 7 - ((count >> 3) & 7);                        \
        count |= 56;                                         \
    } while (0)

    if (out > out_stop || in > in_safe) return out;
    LUMO_ZLIB_REFILL();
    uint32_t e = litlen[bits & litlen_mask];
    for (;;) {
        // Here the buffer holds at least 56 bits and `e` is the entry of its next bits.
        if (LUMO_UNLIKELY(e & WIDE_SUBTABLE)) {
            if ((e & WIDE_STOP) != WIDE_STOP) {
                bits >>= LUMO_INFLATE_WIDE_LITLEN_BITS;
                count -= LUMO_INFLATE_WIDE_LITLEN_BITS;
                e = litlen[(e >> 16) + (bits & ((1u << ((e >> 8) & 15)) - 1))];
            }
            if ((e & WIDE_STOP) == WIDE_STOP) {
                if (e & 0xFF) {
                    bits >>= e & 63;
                    count -= e;
                    lumo_zlib_end_block(z);
                } else {
                    lumo_zlib_damage(z);
                }
                break;
            }
        }
        if ((int32_t)e < 0) {
            bits >>= e & 63;
            count -= e;
            *out++ = (uint8_t)(e >> 16);
            // At least 41 bits are left: two more literals of main-table codes need no refill, and 19
            // bits remain after them for the entry that follows.
            e = litlen[bits & litlen_mask];
            if ((int32_t)e < 0) {
                bits >>= e & 63;
                count -= e;
                *out++ = (uint8_t)(e >> 16);
                e = litlen[bits & litlen_mask];
                if ((int32_t)e < 0) {
                    bits >>= e & 63;
                    count -= e;
                    *out++ = (uint8_t)(e >> 16);
                    e = litlen[bits & litlen_mask];
                }
            }
            if (out > out_stop || in > in_safe) break;
            // The buffer holds the 15 bits of the entry just read, so the refill leaves them as they are.
            LUMO_ZLIB_REFILL();
            continue;
        }
        // A length, its extra bits, a distance and its extra bits take at most 48 of the 56 bits; each
        // field goes in one shift, its extra bits taken from the bits as they were before it.
        uint64_t before = bits;
        bits >>= e & 63;
        count -= e;
        uint32_t length = (e >> 16) + (uint32_t)((before & ((1ull << (e & 63)) - 1)) >> ((e >> 8) & 63));
        uint32_t d = dist[bits & dist_mask];
        if (LUMO_UNLIKELY(d & WIDE_SUBTABLE)) {
            if ((d & WIDE_STOP) != WIDE_STOP) {
                bits >>= LUMO_INFLATE_WIDE_DIST_BITS;
                count -= LUMO_INFLATE_WIDE_DIST_BITS;
                d = dist[(d >> 16) + (bits & ((1u << ((d >> 8) & 15)) - 1))];
            }
            if (d & WIDE_SUBTABLE) {
                lumo_zlib_damage(z);
                break;
            }
        }
        before = bits;
        bits >>= d & 63;
        count -= d;
        uint32_t distance = (d >> 16) + (uint32_t)((before & ((1ull << (d & 63)) - 1)) >> ((d >> 8) & 63));
        // Every bit up to the 64th was input after the last refill and at most 48 have gone since, so
        // the next entry can be read before this refill.
        e = litlen[bits & litlen_mask];
        uint32_t position = (uint32_t)(out - window);
        if (LUMO_UNLIKELY(distance > position && distance > full_reach)) {
            lumo_zlib_damage(z);
            break;
        }
        // The bytes just ahead of the output may still hold a copy's overrun: a reference that reaches
        // them (only from the far end of a filled window) gets them back first.
        if (ahead && LUMO_UNLIKELY(distance > window_size - 16)) lumo_zlib_put_back(z, out, limit);
        uint32_t room = (uint32_t)(limit - out);
        if (LUMO_LIKELY(length + 16 <= room && in <= in_safe)) {
            LUMO_ZLIB_REFILL();
            lumo_zlib_copy_fast(z, window, window_size, out, distance, length, ahead);
            copies++;
            out += length;
            if (out > out_stop) break;
            continue;
        }
        if (length > room) {
            lumo_zlib_copy(z, out, distance, room);
            z->remaining = (int32_t)(length - room);
            z->copy_distance = (int32_t)distance;
            z->block_state = 3;
            out = limit;
            break;
        }
        if (length + 16 <= room)
            lumo_zlib_copy_fast(z, window, window_size, out, distance, length, ahead);
        else
            lumo_zlib_copy(z, out, distance, length);
        out += length;
        if (out > out_stop || in > in_safe) break;
        LUMO_ZLIB_REFILL();
    }
#undef LUMO_ZLIB_REFILL
    if (ahead) lumo_zlib_put_back(z, out, limit);
    z->run_copies += copies;

    count &= 63;
    uint32_t give_back = LUMO_MIN(count >> 3, (uint32_t)(in - in_entry));
    in -= give_back;
    count -= give_back << 3;
    z->in_cursor = in;
    z->bit_count = (int32_t)count;
    z->bit_buffer = (uint32_t)(bits & ((1ull << count) - 1));
    return out;
}

// The fast loop built twice: for any processor, and where the processor has them with the BMI2 shifts
// and bit masks, which take a register count and need no fixed shift register. lumo_inflate_bmi2 says which
// one runs: set at start-up from the processor, cleared by tests to run the other.
static uint8_t *lumo_zlib_huffman_wide_portable(LumoInflater *z, uint8_t *out, uint8_t *limit) {
    return z->ahead_kept ? lumo_zlib_huffman_wide_body(z, out, limit, 1)
                         : lumo_zlib_huffman_wide_body(z, out, limit, 0);
}

#if LUMO_ZLIB_BMI2
__attribute__((target("bmi2"))) static uint8_t *lumo_zlib_huffman_wide_bmi2(LumoInflater *z, uint8_t *out,
                                                                           uint8_t *limit) {
    return z->ahead_kept ? lumo_zlib_huffman_wide_body(z, out, limit, 1)
                         : lumo_zlib_huffman_wide_body(z, out, limit, 0);
}
#endif

int32_t lumo_inflate_bmi2;

static inline uint8_t *lumo_zlib_huffman_wide(LumoInflater *z, uint8_t *out, uint8_t *limit) {
#if LUMO_ZLIB_BMI2
    if (lumo_inflate_bmi2) return lumo_zlib_huffman_wide_bmi2(z, out, limit);
#endif
    return lumo_zlib_huffman_wide_portable(z, out, limit);
}

// Huffman symbols one at a time through the byte source; hands over to the fast loop whenever there is
// room and input enough for it.
static uint8_t *lumo_zlib_huffman(LumoInflater *z, uint8_t *out, uint8_t *limit) {
    while (out < limit && z->end_state == 0) {
        if (z->wide != nullptr && z->in_end - z->in_cursor >= 16 && limit - out >= 3) {
            out = lumo_zlib_huffman_wide(z, out, limit);
            if (z->block_state != 2 || z->end_state != 0) return out;
            if ((z->in_end - z->in_cursor >= 16 && limit - out >= 3) || out >= limit) continue;
        }
        if (out >= limit) return out;
        int32_t symbol = lumo_zlib_decode_symbol(z, &z->literals);
        if (symbol < 0) {
            lumo_zlib_damage(z);
            return out;
        }
        if (symbol < 256) {
            *out++ = (uint8_t)symbol;
            continue;
        }
        if (symbol == 256) {
            lumo_zlib_end_block(z);
            return out;
        }
        if (symbol > 285) {
            lumo_zlib_damage(z);
            return out;
        }
        uint32_t copy_length = lumo_zlib_length_base[symbol - 257] +
                               lumo_zlib_bits(z, lumo_zlib_length_extra[symbol - 257]);
        int32_t distance_symbol = lumo_zlib_decode_symbol(z, &z->distances);
        if (distance_symbol < 0 || distance_symbol > 29) {
            lumo_zlib_damage(z);
            return out;
        }
        uint32_t distance = lumo_zlib_distance_base[distance_symbol] +
                            lumo_zlib_bits(z, lumo_zlib_distance_extra[distance_symbol]);
        if (distance > lumo_zlib_available(z, out)) {
            lumo_zlib_damage(z);
            return out;
        }
        uint32_t room = (uint32_t)(limit - out);
        if (copy_length > room) {
            lumo_zlib_copy(z, out, distance, room);
            z->remaining = (int32_t)(copy_length - room);
            z->copy_distance = (int32_t)distance;
            z->block_state = 3;
            return limit;
        }
        lumo_zlib_copy(z, out, distance, copy_length);
        out += copy_length;
    }
    return out;
}

static uint8_t *lumo_zlib_decode(LumoInflater *z, uint8_t *out, uint8_t *limit) {
    while (out < limit && z->end_state == 0) {
        switch (z->block_state) {
            case 0: lumo_zlib_block_header(z); break;
            case 1: out = lumo_zlib_stored(z, out, limit); break;
            case 2: out = lumo_zlib_huffman(z, out, limit); break;
            default: out = lumo_zlib_pending(z, out, limit); break;
        }
    }
    return out;
}

void lumo_inflate_run(LumoInflater *z) {
    z->output_position += z->out_end - z->out_base;
    if (z->end_state == 0) {
        int32_t start = z->write_position;
        int32_t stop = LUMO_MIN(start + LUMO_INFLATE_BLOCK_SIZE, z->window_size);
        uint8_t *begin = z->window + start;
        // The block is kept when the window is full and the last run's copies were short, on average
        // under 16 bytes of output each (see lumo_zlib_copy_fast); else its copies put their overruns back.
        z->ahead_kept = z->history != 0 && z->run_copies * 16 > (int32_t)(z->out_end - z->out_base);
        z->run_copies = 0;
        if (z->ahead_kept) {
            memcpy(z->ahead, begin, (size_t)(stop - start));
            z->ahead_start = start;
        }
        uint8_t *out = lumo_zlib_decode(z, begin, z->window + stop);
        if (out > begin) {
            z->out_base = begin;
            z->out_cursor = begin;
            z->out_end = out;
            int32_t position = (int32_t)(out - z->window);
            if (position == z->window_size) z->history = z->window_size;
            z->write_position = position & z->window_mask;
            return;
        }
    }
    // Nothing more was made: the end or the damage shows from now on.
    z->status = z->end_state;
    z->out_base = lumo_zlib_zero_block;
    z->out_cursor = lumo_zlib_zero_block;
    z->out_end = lumo_zlib_zero_block + sizeof(lumo_zlib_zero_block);
}

void lumo_zlib_skip(LumoInflater *z, uint64_t count) {
    while (count > 0) {
        if (z->out_cursor >= z->out_end) lumo_inflate_run(z);
        uint64_t take = LUMO_MIN(count, (uint64_t)(z->out_end - z->out_cursor));
        z->out_cursor += take;
        count -= take;
        if (z->status != 0 && count > 0) {  // only zeros follow: account for them at once
            z->output_position += (int64_t)count;
            z->out_cursor = z->out_end;
            return;
        }
    }
}

int32_t lumo_zlib_status(const LumoInflater *z) { return z->status; }

int64_t lumo_zlib_output_position(const LumoInflater *z) {
    return z->output_position + (z->out_cursor - z->out_base);
}

// ---- Opening and closing ----

const uint8_t *lumo_zlib_memory_source(const uint8_t *cursor, const uint8_t **end, void *user) {
    (void)cursor;
    (void)user;
    *end = lumo_zlib_zero_block + sizeof(lumo_zlib_zero_block);
    return lumo_zlib_zero_block;
}

static LumoInflater *lumo_zlib_open(LumoHeap *heap, LumoInflateSource source, void *user, const uint8_t *in,
                                    const uint8_t *in_end, const char *file, int32_t line) {
    uint32_t header[2];
    for (int32_t i = 0; i < 2; i++) {
        if (in == nullptr || in >= in_end) {
            in = source(in, &in_end, user);
            if (in == nullptr || in >= in_end) {
                in = lumo_zlib_zero_block;
                in_end = lumo_zlib_zero_block + sizeof(lumo_zlib_zero_block);
            }
        }
        header[i] = *in++;
    }
    // lumo_zlib_read_header: method 8, no preset dictionary, check bits, and a window of at most 32 KB.
    uint32_t cmf = header[0], flg = header[1];
    if ((cmf * 256 + flg) % 31 != 0 || (flg & 0x20) != 0 || (cmf & 15) != 8) return nullptr;
    uint32_t cinfo = cmf >> 4;
    if (cinfo > LUMO_INFLATE_MAX_CINFO) return nullptr;
    int32_t window_size = 1 << (cinfo + 8);

    LumoInflater *z = (LumoInflater *)lumo_heap_alloc(heap, sizeof(LumoInflater) + (size_t)window_size, 0, file, line);
    if (z == nullptr) return nullptr;
    memset(z, 0, offsetof(LumoInflater, own));  // the wide tables are built before they are read
    z->window = (uint8_t *)(z + 1);
    z->out_cursor = z->window;
    z->out_end = z->window;
    z->out_base = z->window;
    z->source = source;
    z->source_user = user;
    z->in_cursor = in;
    z->in_end = in_end;
    z->heap = heap;
    z->window_size = window_size;
    z->window_mask = window_size - 1;
    return z;
}

LumoInflater *lumo_zlib_open_stream(LumoHeap *heap, LumoInflateSource source, void *user) {
    return lumo_zlib_open(heap, source, user, nullptr, nullptr, __FILE__, __LINE__);
}

LumoInflater *lumo_zlib_open_memory(LumoHeap *heap, const void *data, size_t length, const char *file,
                                    int32_t line) {
    const uint8_t *start = (const uint8_t *)data;
    if (start == nullptr) length = 0;
    return lumo_zlib_open(heap, lumo_zlib_memory_source, nullptr, start, start + length, file, line);
}

void lumo_zlib_close(LumoInflater *z) {
    if (z == nullptr) return;
    const uint8_t *end = z->in_end;
    z->source(z->in_cursor, &end, z->source_user);
    lumo_heap_free(z->heap, z->heap, z);
}
