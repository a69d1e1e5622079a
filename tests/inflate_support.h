// Test support for the inflate decoder: the zlib oracle (compress and inflate) and a writer that
// hand-assembles zlib streams block by block, valid or damaged on purpose.
#ifndef LUMO_TEST_INFLATE_SUPPORT_H
#define LUMO_TEST_INFLATE_SUPPORT_H

#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include LUMO_SYSTEM_ZLIB_H

namespace inflate_support {

using Bytes = std::vector<uint8_t>;

// Compresses in one deflate call, so the output buffer has to hold the whole result:
// deflateBound() is asked after deflateInit2() because the bound depends on the window and memory
// settings. Window bits of 8 to 15 give a zlib stream, negative ones raw DEFLATE.
inline Bytes zlib_compress(const Bytes &data, int level, int window_bits = 15, int strategy = Z_DEFAULT_STRATEGY,
                           int mem_level = 8) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, window_bits, mem_level, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    Bytes out(deflateBound(&s, data.size()) + 64);
    s.next_in = const_cast<Bytef *>(data.data());
    s.avail_in = (uInt)data.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// zlib's own decode of a stream: the bytes and whether it ended cleanly.
inline std::pair<Bytes, bool> zlib_inflate(const Bytes &stream, size_t max_out = 1 << 26) {
    z_stream s{};
    inflateInit(&s);
    Bytes out;
    uint8_t chunk[16384];
    s.next_in = const_cast<Bytef *>(stream.data());
    s.avail_in = (uInt)stream.size();
    int r = Z_OK;
    // A truncated stream ends the loop with Z_BUF_ERROR once inflate can make no more progress.
    // The limit is tested only between chunks, so the result can pass max_out by less than one
    // chunk.
    while (r == Z_OK && out.size() < max_out) {
        s.next_out = chunk;
        s.avail_out = sizeof(chunk);
        r = inflate(&s, Z_NO_FLUSH);
        // Appended before r is looked at, so the bytes decoded ahead of an error are still
        // returned.
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - s.avail_out));
        if (r == Z_BUF_ERROR && s.avail_in == 0) break;
    }
    inflateEnd(&s);
    // Stopping at max_out leaves r at Z_OK, which also reports false.
    return {out, r == Z_STREAM_END};
}

// Data generators for round trips.
inline Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    for (auto &b : out) b = (uint8_t)rng();
    return out;
}

// Text-like data: words from a small vocabulary, so that matches of all lengths and distances occur.
inline Bytes wordy_bytes(size_t n, uint32_t seed) {
    static const char *words[] = {"the ", "movie ", "clip ", "frame ", "shape ", "tag ", "stream ", "of ",
                                  "and ", "a ", "bitmap ", "font ", "glyph ", "\n", "sprite ", "button "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        const char *w = words[rng() % 16];
        // Needs no size check of its own: the loop condition has just left room for one byte. The
        // word after it may be cut short, so exactly n bytes come out.
        if (rng() % 7 == 0) out.push_back((uint8_t)('A' + rng() % 26));
        while (*w && out.size() < n) out.push_back((uint8_t)*w++);
    }
    return out;
}

// Long runs and short periods (distances 1 to 7 copied over themselves).
inline Bytes repetitive_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        uint32_t period = 1 + rng() % 7;
        uint32_t run = 1 + rng() % 400;
        Bytes unit(period);
        for (auto &b : unit) b = (uint8_t)(rng() % 4);
        // With period 3 and run 7 this writes u0 u1 u2 u0 u1 u2 u0. A run may also be shorter than
        // its period.
        for (uint32_t i = 0; i < run && out.size() < n; i++) out.push_back(unit[i % period]);
    }
    return out;
}

// Least-significant-bit-first bit writer (DEFLATE order).
struct BitWriter {
    Bytes bytes;
    // The low count bits of acc wait for a full byte; between calls count stays within 0 to 7.
    uint32_t acc = 0;
    int count = 0;
    void bits(uint32_t value, int n) {
        for (int i = 0; i < n; i++) {
            acc |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                bytes.push_back((uint8_t)acc);
                acc = 0;
                count = 0;
            }
        }
    }
    void code(uint32_t code, int length) {  // Huffman codes go most significant bit first
        // Code 110 of length 3 enters the stream as 1, 1, 0, whereas bits(6, 3) would send 0, 1,
        // 1. A length of 0 writes nothing.
        for (int i = length - 1; i >= 0; i--) bits((code >> i) & 1u, 1);
    }
    void align() {
        // Pads the open byte with zero bits; on a byte boundary nothing is added.
        if (count) {
            bytes.push_back((uint8_t)acc);
            acc = 0;
            count = 0;
        }
    }
    void byte(uint8_t b) { bits(b, 8); }
};

// Numbers the codes of each length consecutively in symbol order. Lengths {2, 1, 3, 3} give first
// codes 0, 2 and 6 for lengths 1, 2 and 3, hence codes 10, 0, 110 and 111. Lengths must be at most
// 15. Incomplete or over-subscribed sets are not rejected, so damaged tables can be written too.
inline std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths) {
    int per_length[16] = {0};
    for (uint8_t l : lengths) per_length[l]++;
    // Unused symbols must not count, or they would shift the first code of length 1.
    per_length[0] = 0;
    uint32_t next[16] = {0};
    uint32_t code = 0;
    for (int l = 1; l < 16; l++) {
        code = (code + per_length[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

inline std::vector<uint8_t> fixed_literal_lengths() {
    std::vector<uint8_t> l(288);
    // Symbols 286 and 287 never come out of length_symbol(), but they have to be counted for the
    // 9-bit codes to start at the right value, 400.
    for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}
// With 32 equal lengths, each canonical code equals its symbol number.
inline std::vector<uint8_t> fixed_distance_lengths() { return std::vector<uint8_t>(32, 5); }

// One literal (length 0) or one back-reference.
struct Token {
    int literal;
    // 0 marks a literal, so a match needs a nonzero length.
    int length;
    int distance;
};
inline Token lit(int value) { return {value, 0, 0}; }
inline Token match(int length, int distance) { return {0, length, distance}; }

// Length and distance symbols with their extra bits.
inline void length_symbol(int length, int *symbol, int *extra_bits, int *extra) {
    static const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    if (length < 3 || length > 258) throw std::runtime_error("length");
    // Length 258 has symbol 285 to itself, without extra bits, so the search below starts at 27.
    // Length 20 stops at base 19: symbol 269, two extra bits holding 1.
    int i = 28;
    if (length < 258)
        for (i = 27; base[i] > length; i--) {
        }
    *symbol = 257 + i;
    *extra_bits = bits[i];
    *extra = length - base[i];
}
inline void distance_symbol(int distance, int *symbol, int *extra_bits, int *extra) {
    static const int base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // The first base not above the distance wins. Distance 100 finds base 97: symbol 13, (13 - 2)
    // / 2 = 5 extra bits holding 3. Callers keep distances within 32768.
    for (int i = 29; i >= 0; i--) {
        if (distance >= base[i]) {
            *symbol = i;
            *extra_bits = i < 4 ? 0 : (i - 2) / 2;
            *extra = distance - base[i];
            return;
        }
    }
    throw std::runtime_error("distance");
}

// Hand assembly of a zlib stream. Blocks are appended in order; finish() adds the Adler-32 of the data
// the caller says the stream stands for (so that the zlib oracle accepts it).
struct StreamWriter {
    BitWriter w;
    explicit StreamWriter(int cinfo = 7, bool preset_dictionary = false, int method = 8) {
        uint32_t cmf = (uint32_t)(cinfo << 4 | method);
        uint32_t flg = preset_dictionary ? 0x20u : 0u;
        // Makes the two header bytes a multiple of 31 when read as one big-endian number: 0x78 and
        // 0 leave remainder 30, so 1 is added. The outer modulo turns 31 into 0, which keeps the
        // sum out of the dictionary bit. That flag writes no dictionary identifier.
        flg += (31 - (cmf * 256 + flg) % 31) % 31;
        w.byte((uint8_t)cmf);
        w.byte((uint8_t)flg);
    }
    void stored(const Bytes &data, bool final, bool break_complement = false) {
        w.bits(final, 1);
        w.bits(0, 2);
        // The length fields start on a byte boundary, after the three header bits.
        w.align();
        uint32_t len = (uint32_t)data.size();
        // Three bytes of data give 0x0003 and 0xFFFC, or 0xFFFD when broken. The length field has
        // 16 bits, so data is at most 65535 bytes.
        uint32_t nlen = (~len & 0xFFFF) ^ (break_complement ? 1u : 0u);
        w.byte(len & 0xFF);
        w.byte(len >> 8);
        w.byte(nlen & 0xFF);
        w.byte(nlen >> 8);
        for (uint8_t b : data) w.byte(b);
    }
    void tokens(const std::vector<Token> &tokens, const std::vector<uint8_t> &lit_lengths,
                const std::vector<uint8_t> &dist_lengths, bool end_of_block = true) {
        auto lit_codes = canonical_codes(lit_lengths);
        auto dist_codes = canonical_codes(dist_lengths);
        for (const Token &t : tokens) {
            if (t.length == 0) {
                w.code(lit_codes[t.literal], lit_lengths[t.literal]);
                continue;
            }
            int sym, nbits, extra;
            length_symbol(t.length, &sym, &nbits, &extra);
            w.code(lit_codes[sym], lit_lengths[sym]);
            // Extra bits go least significant bit first, unlike the code before them.
            w.bits((uint32_t)extra, nbits);
            distance_symbol(t.distance, &sym, &nbits, &extra);
            w.code(dist_codes[sym], dist_lengths[sym]);
            w.bits((uint32_t)extra, nbits);
        }
        // Needs at least 257 literal lengths. Nothing is aligned afterwards: the next block begins
        // at the following bit.
        if (end_of_block) w.code(lit_codes[256], lit_lengths[256]);
    }
    void fixed(const std::vector<Token> &t, bool final, bool end_of_block = true) {
        w.bits(final, 1);
        w.bits(1, 2);
        tokens(t, fixed_literal_lengths(), fixed_distance_lengths(), end_of_block);
    }
    // The code-length alphabet: symbols 0-12 get 4 bits, 13-18 get 5 (a complete code).
    static std::vector<uint8_t> code_length_lengths() {
        std::vector<uint8_t> l(19);
        // 13/16 + 6/32 = 1, so no code is left unused.
        for (int i = 0; i < 19; i++) l[i] = i < 13 ? 4 : 5;
        return l;
    }
    // Dynamic header from explicit code-length symbols (symbol, extra value), for damaged headers too.
    void dynamic_header(int hlit, int hdist, const std::vector<std::pair<int, int>> &symbols,
                        const std::vector<uint8_t> &cl_lengths = code_length_lengths()) {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        // The block's final bit and type are not written here; dynamic() writes them first, and a
        // direct caller must do the same.
        w.bits((uint32_t)(hlit - 257), 5);
        w.bits((uint32_t)(hdist - 1), 5);
        // All 19 lengths are sent, with no trimming of trailing zeros.
        w.bits(19 - 4, 4);
        for (int i = 0; i < 19; i++) w.bits(cl_lengths[order[i]], 3);
        auto codes = canonical_codes(cl_lengths);
        for (auto [sym, extra] : symbols) {
            w.code(codes[sym], cl_lengths[sym]);
            // Symbols 16, 17 and 18 are the repeat codes, with 2, 3 and 7 extra bits; for other
            // symbols the extra value is ignored.
            if (sym == 16) w.bits((uint32_t)extra, 2);
            if (sym == 17) w.bits((uint32_t)extra, 3);
            if (sym == 18) w.bits((uint32_t)extra, 7);
        }
    }
    void dynamic(const std::vector<Token> &t, const std::vector<uint8_t> &lit_lengths,
                 const std::vector<uint8_t> &dist_lengths, bool final) {
        w.bits(final, 1);
        w.bits(2, 2);
        std::vector<std::pair<int, int>> symbols;
        // Every length is sent as its own symbol, without repeat codes, literals and distances
        // forming one sequence.
        for (uint8_t l : lit_lengths) symbols.push_back({l, 0});
        for (uint8_t l : dist_lengths) symbols.push_back({l, 0});
        dynamic_header((int)lit_lengths.size(), (int)dist_lengths.size(), symbols);
        tokens(t, lit_lengths, dist_lengths);
    }
    Bytes finish(const Bytes &data) {
        w.align();
        uint32_t a = (uint32_t)adler32(adler32(0, nullptr, 0), data.data(), (uInt)data.size());
        // The checksum goes, high byte first, onto a copy, so w itself never holds it.
        Bytes out = w.bytes;
        for (int i = 3; i >= 0; i--) out.push_back((uint8_t)(a >> (8 * i)));
        return out;
    }
    Bytes finish_raw() {
        // No checksum follows, which suits raw or cut-off streams.
        w.align();
        return w.bytes;
    }
};

// The bytes that a token list stands for.
inline Bytes expand(const std::vector<Token> &tokens, Bytes out = {}) {
    for (const Token &t : tokens) {
        if (t.length == 0) {
            out.push_back((uint8_t)t.literal);
        } else {
            // Copying byte by byte lets a match overlap its own output: "ab" with length 5 and
            // distance 2 grows by "ababa". The distance must be from 1 to the current size,
            // counting bytes passed in from earlier blocks.
            for (int i = 0; i < t.length; i++) out.push_back(out[out.size() - t.distance]);
        }
    }
    return out;
}

}  // namespace inflate_support

#endif
