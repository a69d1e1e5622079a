// The inflate decoder: hand-assembled stored, fixed and dynamic blocks, the window wrap, every kind of
// damage, round trips against zlib, and the skip, status and position operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "inflate_support.h"
#include "lumo_heap.h"
#include "report_capture.h"
#include "zlib.h"

using namespace inflate_support;

namespace {

Bytes text(const char *s) { return Bytes(s, s + strlen(s)); }

// A byte source that hands out the stream in pieces of a given size, then the zero block that marks the
// end of the data; it records its calls.
struct PieceSource {
    Bytes data;
    size_t piece = 1;
    size_t position = 0;
    int calls = 0;
    const uint8_t *last_cursor = nullptr;
    const uint8_t *first_cursor = (const uint8_t *)1;

    static const uint8_t *source(const uint8_t *cursor, const uint8_t **end, void *user) {
        PieceSource *self = (PieceSource *)user;
        if (self->calls++ == 0) self->first_cursor = cursor;
        self->last_cursor = cursor;
        if (self->position >= self->data.size()) return lumo_zlib_memory_source(cursor, end, nullptr);
        size_t take = std::min(self->piece, self->data.size() - self->position);
        const uint8_t *start = self->data.data() + self->position;
        self->position += take;
        *end = start + take;
        return start;
    }
};

struct Decoded {
    Bytes bytes;
    int32_t status = 0;
    std::vector<size_t> blocks;       // size of each delivered block
    std::vector<int32_t> block_starts;  // write position at which each block began
};

// Every case runs with each build of the fast loop that this processor can run (the parameter is the
// value of lumo_inflate_bmi2).
class InflateTest : public ::testing::TestWithParam<int32_t> {
protected:
    LumoHeap *heap = nullptr;

    void SetUp() override {
        lumo_zlib_init_defaults();
        lumo_inflate_bmi2 = GetParam();
        heap = lumo_heap_create(test_malloc_allocator(), 0);
        ASSERT_NE(heap, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(lumo_heap_blocks_in_use(heap), 0u) << "an inflater was not freed";
        lumo_heap_destroy(test_malloc_allocator(), heap);
        lumo_zlib_init_defaults();
    }

    LumoInflater *open(const Bytes &stream) {
        return lumo_zlib_open_memory(heap, stream.data(), stream.size(), __FILE__, __LINE__);
    }

    // Runs until the status turns non-zero (or cap bytes came out); checks the zero block at the end.
    Decoded drain(LumoInflater *z, size_t cap = 1 << 24) {
        Decoded d;
        while (d.bytes.size() < cap) {
            lumo_inflate_run(z);
            if (lumo_zlib_status(z) != 0) {
                d.status = lumo_zlib_status(z);
                EXPECT_EQ(z->out_end - z->out_cursor, 16);
                for (const uint8_t *p = z->out_cursor; p < z->out_end; p++) EXPECT_EQ(*p, 0);
                break;
            }
            EXPECT_LT(z->out_cursor, z->out_end) << "empty block delivered";
            EXPECT_LE(z->out_end - z->out_cursor, LUMO_INFLATE_BLOCK_SIZE);
            d.block_starts.push_back((int32_t)(z->out_cursor - z->window));
            d.blocks.push_back((size_t)(z->out_end - z->out_cursor));
            d.bytes.insert(d.bytes.end(), z->out_cursor, z->out_end);
            z->out_cursor = z->out_end;
        }
        return d;
    }

    Decoded decode(const Bytes &stream, size_t cap = 1 << 24) {
        LumoInflater *z = open(stream);
        EXPECT_NE(z, nullptr);
        if (z == nullptr) return {};
        Decoded d = drain(z, cap);
        lumo_zlib_close(z);
        return d;
    }
};

// ---- Header ----

struct HeaderCase {
    const char *name;
    uint8_t cmf, flg;
    int32_t window;  // 0: refused
};

TEST_P(InflateTest, HeaderIsCheckedAndGivesTheWindowSize) {
    const HeaderCase cases[] = {
        {"default 32 KB window", 0x78, 0x9C, 32768},
        {"best compression", 0x78, 0xDA, 32768},
        {"CINFO 0 gives 256 bytes", 0x08, 0x1D, 256},
        {"CINFO 4", 0x48, 0x0D, 4096},
        {"check bits wrong", 0x78, 0x9D, 0},
        {"preset dictionary", 0x78, 0xBB, 0},
        {"method 7", 0x77, 0x09, 0},
        {"CINFO 8 (window above 32 KB)", 0x88, 0x98, 0},
        {"CINFO 15", 0xF8, 0x00, 0},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The test table itself must respect the check bits where it means to.
        if (std::string(c.name) != "check bits wrong") {
            ASSERT_EQ((c.cmf * 256 + c.flg) % 31, 0);
        }
        Bytes stream = {c.cmf, c.flg, 0x03, 0x00};  // an empty fixed final block
        LumoInflater *z = open(stream);
        if (c.window == 0) {
            EXPECT_EQ(z, nullptr);
            continue;
        }
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->window_size, c.window);
        EXPECT_EQ(z->window_mask, c.window - 1);
        EXPECT_EQ((uint8_t *)z->window, (uint8_t *)(z + 1)) << "the window follows the record";
        Decoded d = drain(z);
        EXPECT_TRUE(d.bytes.empty());
        EXPECT_EQ(d.status, 1);
        lumo_zlib_close(z);
    }
}

TEST_P(InflateTest, EmptyOrShortInputIsRefusedAtOpen) {
    EXPECT_EQ(lumo_zlib_open_memory(heap, nullptr, 0, __FILE__, __LINE__), nullptr);
    Bytes one = {0x78};
    EXPECT_EQ(open(one), nullptr);
}

TEST_P(InflateTest, OpenStreamReadsTheHeaderThroughTheSource) {
    Bytes data = wordy_bytes(5000, 3);
    PieceSource src;
    src.data = zlib_compress(data, 6);
    src.piece = 1;
    LumoInflater *z = lumo_zlib_open_stream(heap, PieceSource::source, &src);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(src.first_cursor, nullptr) << "the first call has no cursor";
    EXPECT_EQ(src.calls, 2);
    Decoded d = drain(z);
    EXPECT_EQ(d.bytes, data);
    EXPECT_EQ(d.status, 1);
    lumo_zlib_close(z);

    PieceSource refused;
    refused.data = {0x78, 0xBB, 0, 0};
    EXPECT_EQ(lumo_zlib_open_stream(heap, PieceSource::source, &refused), nullptr);
}

// ---- Hand-assembled blocks ----

TEST_P(InflateTest, StoredBlocksIncludingAnEmptyOne) {
    StreamWriter s;
    s.stored(text("hello, "), false);
    s.stored({}, false);
    s.stored(text("stored world"), true);
    Bytes expected = text("hello, stored world");
    Bytes stream = s.finish(expected);
    ASSERT_EQ(zlib_inflate(stream), std::make_pair(expected, true));
    Decoded d = decode(stream);
    EXPECT_EQ(d.bytes, expected);
    EXPECT_EQ(d.status, 1);
}

TEST_P(InflateTest, StoredBlockAfterBitsOfAFixedBlockAligns) {
    // The stored header's LEN and NLEN come partly out of the bit buffer after a short fixed block.
    StreamWriter s;
    s.fixed({lit('x')}, false);
    Bytes big = random_bytes(70000 % 65536, 5);
    s.stored(big, false);
    s.fixed({lit('y'), match(5, 1)}, true);
    Bytes expected = expand({lit('x')});
    expected.insert(expected.end(), big.begin(), big.end());
    expected = expand({lit('y'), match(5, 1)}, expected);
    Bytes stream = s.finish(expected);
    ASSERT_TRUE(zlib_inflate(stream).second);
    EXPECT_EQ(decode(stream).bytes, expected);
}

TEST_P(InflateTest, FixedBlockLiteralsAndOverlappingCopies) {
    std::vector<Token> tokens = {lit('a'), lit('b'), lit('c'), match(3, 3),  match(10, 1), lit('z'),
                                 match(258, 2), match(17, 7), match(9, 14), lit(0xFF), lit(0x90), match(4, 300)};
    StreamWriter s;
    s.fixed(tokens, true);
    Bytes expected = expand(tokens);
    Bytes stream = s.finish(expected);
    ASSERT_EQ(zlib_inflate(stream), std::make_pair(expected, true));
    Decoded d = decode(stream);
    EXPECT_EQ(d.bytes, expected);
    EXPECT_EQ(d.status, 1);
}

// Literal codes of every length 1 to 15, so that both the 9-bit lookup and the canonical search run, in
// the fast loop and near the end of the input.
static std::vector<uint8_t> long_code_lengths() {
    std::vector<uint8_t> lengths(258, 0);
    for (int i = 0; i < 14; i++) lengths['a' + i] = (uint8_t)(i + 1);
    lengths[256] = 15;
    lengths[257] = 15;  // length 3
    return lengths;
}

TEST_P(InflateTest, DynamicBlockWithCodesUpToFifteenBits) {
    std::mt19937 rng(11);
    std::vector<Token> tokens;
    for (int i = 0; i < 6000; i++) {
        if (i > 10 && rng() % 5 == 0)
            tokens.push_back(match(3, 1 + (int)(rng() % 4)));
        else
            tokens.push_back(lit('a' + (int)(rng() % 14)));
    }
    StreamWriter s;
    s.dynamic(tokens, long_code_lengths(), {2, 2, 2, 2}, true);
    Bytes expected = expand(tokens);
    Bytes stream = s.finish(expected);
    ASSERT_EQ(zlib_inflate(stream), std::make_pair(expected, true));
    Decoded d = decode(stream);
    EXPECT_EQ(d.bytes, expected);
    EXPECT_EQ(d.status, 1);

    // The same through a source of 3-byte pieces (the slow path all along).
    PieceSource src;
    src.data = stream;
    src.piece = 3;
    LumoInflater *z = lumo_zlib_open_stream(heap, PieceSource::source, &src);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(drain(z).bytes, expected);
    lumo_zlib_close(z);
}

// Distance codes up to 15 bits, and codes that leave part of their space unused (an incomplete set, as
// the format allows): the long ones sit in subtables of the fast loop's tables, the unused patterns are
// damage there as in the canonical search.
TEST_P(InflateTest, LongAndIncompleteDistanceCodes) {
    std::vector<uint8_t> complete;
    for (int i = 1; i <= 15; i++) complete.push_back((uint8_t)i);
    complete.push_back(15);  // symbols 0-15: a complete code of lengths 1 to 15
    std::vector<uint8_t> incomplete = {1, 3, 9, 12, 12, 14};
    for (const std::vector<uint8_t> &distance_lengths : {complete, incomplete}) {
        SCOPED_TRACE(distance_lengths.size());
        std::mt19937 rng(23);
        std::vector<Token> tokens;
        const int max_symbol = (int)distance_lengths.size();
        for (int i = 0; i < 20000; i++) {
            if (i > 300 && rng() % 3 == 0) {
                // A distance from each used distance symbol's range: 1, 2, 3, 4, 5-6, 7-8, 9-12, ...
                int symbol = (int)(rng() % (uint32_t)max_symbol);
                static const int base[16] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
                static const int extra[16] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
                tokens.push_back(match(3, base[symbol] + (int)(rng() % (1u << extra[symbol]))));
            } else {
                tokens.push_back(lit('a' + (int)(rng() % 14)));
            }
        }
        StreamWriter s;
        s.dynamic(tokens, long_code_lengths(), distance_lengths, true);
        Bytes expected = expand(tokens);
        Bytes stream = s.finish(expected);
        // zlib refuses incomplete distance codes of more than one code; the format does not.
        if (distance_lengths == complete) ASSERT_EQ(zlib_inflate(stream).first, expected);
        Decoded d = decode(stream);
        EXPECT_EQ(d.bytes, expected);
        EXPECT_EQ(d.status, 1);
    }
}

TEST_P(InflateTest, DynamicBlockWithRepeatCodes) {
    // Literals 0-127 with 8 bits, 128-255 absent, 256 and 257 with 5 bits, 258-285 with 6 bits (a complete
    // code), written with 16 (repeat the previous length), 17 and 18 (runs of zeros).
    std::vector<uint8_t> lit_lengths(286, 0), dist_lengths(4, 2);
    for (int i = 0; i < 128; i++) lit_lengths[i] = 8;
    lit_lengths[256] = lit_lengths[257] = 5;
    for (int i = 258; i < 286; i++) lit_lengths[i] = 6;
    std::vector<std::pair<int, int>> symbols = {{8, 0}};
    for (int i = 0; i < 21; i++) symbols.push_back({16, 3});  // 6 more each
    symbols.push_back({8, 0});
    symbols.push_back({18, 117 - 11});  // 128 zeros: 117, 10 and a single one
    symbols.push_back({17, 10 - 3});
    symbols.push_back({0, 0});
    symbols.push_back({5, 0});
    symbols.push_back({5, 0});
    symbols.push_back({6, 0});
    for (int i = 0; i < 4; i++) symbols.push_back({16, 3});
    symbols.push_back({16, 0});  // 3 more: 28 lengths of 6
    symbols.push_back({2, 0});
    symbols.push_back({16, 0});  // the three other distance lengths
    StreamWriter s;
    s.w.bits(1, 1);
    s.w.bits(2, 2);
    s.dynamic_header(286, 4, symbols);
    std::vector<Token> tokens = {lit(1), lit(2), lit(100), match(3, 1), match(3, 2), match(10, 4), lit(0)};
    s.tokens(tokens, lit_lengths, dist_lengths);
    Bytes expected = expand(tokens);
    Bytes stream = s.finish(expected);
    auto oracle = zlib_inflate(stream);
    ASSERT_TRUE(oracle.second);
    ASSERT_EQ(oracle.first, expected);
    Decoded d = decode(stream);
    EXPECT_EQ(d.bytes, expected);
    EXPECT_EQ(d.status, 1);
}

// ---- The window ----

TEST_P(InflateTest, CopiesAcrossTheWindowWrapAndAcrossBlocks) {
    // A 256-byte window: blocks are at most 256 bytes and each wrap starts again at position 0.
    std::vector<Token> tokens;
    for (int i = 0; i < 300; i++) tokens.push_back(lit((i * 7) & 0xFF));
    tokens.push_back(match(100, 200));  // source and destination both cross the wrap
    tokens.push_back(match(258, 256));  // the whole window back, longer than the room in the block
    tokens.push_back(match(258, 3));
    tokens.push_back(lit(1));
    tokens.push_back(match(200, 255));
    StreamWriter s(0);
    s.fixed(tokens, true);
    Bytes expected = expand(tokens);
    Bytes stream = s.finish(expected);
    ASSERT_EQ(zlib_inflate(stream), std::make_pair(expected, true));
    LumoInflater *z = open(stream);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->window_size, 256);
    Decoded d = drain(z);
    lumo_zlib_close(z);
    EXPECT_EQ(d.bytes, expected);
    EXPECT_EQ(d.status, 1);
    ASSERT_GE(d.blocks.size(), 5u);
    for (size_t i = 0; i + 1 < d.blocks.size(); i++) {
        EXPECT_EQ(d.blocks[i], 256u) << "block " << i << " fills the window";
        EXPECT_EQ(d.block_starts[i], 0) << "block " << i << " starts at write position 0";
    }
}

TEST_P(InflateTest, BackReferenceLongerThanTheRoomContinuesInTheNextBlock) {
    // 4090 literals, then a copy of 258: 6 bytes end the first 4096-byte block, 252 begin the next.
    std::vector<Token> tokens;
    std::mt19937 rng(2);
    for (int i = 0; i < 4090; i++) tokens.push_back(lit((int)(rng() % 256)));
    tokens.push_back(match(258, 1000));
    tokens.push_back(lit('!'));
    StreamWriter s;
    s.fixed(tokens, true);
    Bytes expected = expand(tokens);
    Bytes stream = s.finish(expected);
    Decoded d = decode(stream);
    EXPECT_EQ(d.bytes, expected);
    ASSERT_EQ(d.blocks.size(), 2u);
    EXPECT_EQ(d.blocks[0], 4096u);
    EXPECT_EQ(d.blocks[1], 4090u + 258 + 1 - 4096);
}

TEST_P(InflateTest, LargeOutputWrapsTheFullWindow) {
    Bytes data = wordy_bytes(200000, 8);
    Decoded d = decode(zlib_compress(data, 9, 15));
    EXPECT_EQ(d.bytes, data);
    for (size_t i = 0; i < d.blocks.size(); i++)
        EXPECT_EQ(d.block_starts[i], (int32_t)((i * 4096) % 32768)) << "block " << i;
}

// Over 40,000 bytes of random literals, alone or (with `short_copies`) with a short copy after every four,
// so that the decoder's runs keep their block's history (copies of under 16 bytes each on average) or not.
static void history_filler(std::vector<Token> &tokens, std::mt19937 &rng, bool short_copies) {
    for (int i = 0; i < 40000; i++) {
        tokens.push_back(lit((int)(rng() % 256)));
        if (short_copies && i % 4 == 3)
            tokens.push_back(match(3 + (int)(rng() % 6), 1 + (int)(rng() % (uint32_t)std::min(40, i + 1))));
    }
}

TEST_P(InflateTest, CopiesLeaveTheOldestHistoryIntact) {
    // Once the window is full, the bytes just after a copy are the oldest history; a reference right
    // behind the copy reaches them at distances just under the window size.
    for (bool short_copies : {false, true}) {
    std::vector<Token> tokens;
    std::mt19937 rng(4);
    history_filler(tokens, rng, short_copies);
    for (int distance : {100, 3, 1, 9, 6}) {
        for (int back : {1, 2, 5, 8, 9}) {
            tokens.push_back(match(10 + back, distance));
            tokens.push_back(match(3, 32768 - back));
            tokens.push_back(lit('.'));
        }
    }
    for (int i = 0; i < 300; i++) tokens.push_back(lit((int)(rng() % 256)));
    StreamWriter s;
    s.fixed(tokens, true);
    Bytes expected = expand(tokens);
    Bytes stream = s.finish(expected);
    ASSERT_EQ(zlib_inflate(stream), std::make_pair(expected, true));
    Decoded d = decode(stream);
    EXPECT_TRUE(d.bytes == expected) << "short copies " << short_copies;
    EXPECT_EQ(d.status, 1);
    }
}

TEST_P(InflateTest, TheOldestHistoryIsIntactWhereTheFastLoopHandsOver) {
    // A copy made in the fast loop, then near the end of the input (decoded one symbol at a time) a
    // reference to the bytes just after that copy, from the far end of the full window.
    for (int back : {1, 4, 9, 15}) {
        for (int pad = 0; pad < 16; pad++) {
            std::vector<Token> tokens;
            std::mt19937 rng((uint32_t)(back * 16 + pad));
            history_filler(tokens, rng, pad >= 8);
            tokens.push_back(match(20, 100));
            for (int i = 0; i < pad % 8; i++) tokens.push_back(lit('a' + i));
            tokens.push_back(match(3, 32768 - back - pad % 8));
            StreamWriter s;
            s.fixed(tokens, true);
            Bytes expected = expand(tokens);
            Bytes stream = s.finish(expected);
            Decoded d = decode(stream);
            EXPECT_TRUE(d.bytes == expected) << "back " << back << " pad " << pad;
            EXPECT_EQ(d.status, 1);
        }
    }
}

// ---- Damage ----

struct DamageCase {
    const char *name;
    std::function<void(StreamWriter &)> write;  // after a good stored block "good!"
};

static std::vector<uint32_t> fixed_literal_codes() { return canonical_codes(fixed_literal_lengths()); }

TEST_P(InflateTest, EachKindOfDamageDeliversTheGoodBytesThenZeros) {
    const DamageCase cases[] = {
        {"block type 3", [](StreamWriter &s) { s.w.bits(1, 1); s.w.bits(3, 2); }},
        {"stored block with a wrong NLEN", [](StreamWriter &s) { s.stored(text("bad"), true, true); }},
        {"length symbol 286",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(1, 2);
             s.tokens({lit('x')}, fixed_literal_lengths(), fixed_distance_lengths(), false);
             s.w.code(fixed_literal_codes()[286], 8);
         }},
        {"length symbol 287",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(1, 2);
             s.w.code(fixed_literal_codes()[287], 8);
         }},
        {"distance symbol 30",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(1, 2);
             s.tokens({lit('x'), lit('y')}, fixed_literal_lengths(), fixed_distance_lengths(), false);
             s.w.code(fixed_literal_codes()[257], 7);
             s.w.code(30, 5);
         }},
        {"distance beyond the bytes written",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(1, 2);
             s.tokens({lit('x'), match(3, 7)}, fixed_literal_lengths(), fixed_distance_lengths(), false);
         }},
        {"undecodable symbol of an incomplete code",
         [](StreamWriter &s) {
             std::vector<uint8_t> lengths(257, 0);
             lengths['a'] = 1;
             lengths[256] = 2;  // the code 11 stays unassigned
             s.w.bits(1, 1);
             s.w.bits(2, 2);
             std::vector<std::pair<int, int>> symbols;
             for (uint8_t l : lengths) symbols.push_back({l, 0});
             symbols.push_back({1, 0});
             s.dynamic_header(257, 1, symbols);
             s.w.code(0, 1);  // 'a'
             s.w.code(3, 2);  // unassigned
         }},
        {"over-subscribed literal code",
         [](StreamWriter &s) {
             std::vector<uint8_t> lengths(257, 0);
             lengths['a'] = lengths['b'] = lengths['c'] = 1;
             lengths[256] = 1;
             s.w.bits(1, 1);
             s.w.bits(2, 2);
             std::vector<std::pair<int, int>> symbols;
             for (uint8_t l : lengths) symbols.push_back({l, 0});
             symbols.push_back({1, 0});
             s.dynamic_header(257, 1, symbols);
         }},
        {"over-subscribed code-length code",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(2, 2);
             s.dynamic_header(257, 1, {}, std::vector<uint8_t>(19, 1));
         }},
        {"repeat code 16 with no previous length",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(2, 2);
             s.dynamic_header(257, 1, {{16, 0}});
         }},
        {"code lengths beyond HLIT + HDIST",
         [](StreamWriter &s) {
             s.w.bits(1, 1);
             s.w.bits(2, 2);
             s.dynamic_header(257, 1, {{18, 127}, {18, 127}});
         }},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        StreamWriter s;
        s.stored(text("good!"), false);
        c.write(s);
        Bytes stream = s.finish_raw();
        for (int i = 0; i < 8; i++) stream.push_back(0xA5);  // junk after the damage
        EXPECT_FALSE(zlib_inflate(stream).second) << "zlib accepts the damaged stream";

        LumoInflater *z = open(stream);
        ASSERT_NE(z, nullptr);
        lumo_inflate_run(z);
        ASSERT_EQ(lumo_zlib_status(z), 0) << "the good bytes come first, with status 0";
        Bytes got(z->out_cursor, z->out_end);
        z->out_cursor = z->out_end;
        Decoded rest = drain(z);
        got.insert(got.end(), rest.bytes.begin(), rest.bytes.end());
        Bytes good = text("good!");
        ASSERT_GE(got.size(), good.size());
        EXPECT_TRUE(std::equal(good.begin(), good.end(), got.begin()));
        EXPECT_LE(got.size(), good.size() + 2) << "only the symbols before the damage";
        EXPECT_EQ(rest.status, -1);
        // It stays damaged and keeps handing out zeros.
        lumo_inflate_run(z);
        EXPECT_EQ(lumo_zlib_status(z), -1);
        EXPECT_EQ(z->out_end - z->out_cursor, 16);
        lumo_zlib_close(z);
    }
}

TEST_P(InflateTest, DistancesAreCheckedAgainstTheWindowAfterItWraps) {
    // 300 bytes into a 256-byte window: distance 256 is the oldest byte held; 257 is no longer there
    // (write position + history would allow up to 300).
    for (int distance : {256, 257, 290}) {
        SCOPED_TRACE(distance);
        std::vector<Token> tokens;
        for (int i = 0; i < 300; i++) tokens.push_back(lit(i & 0xFF));
        tokens.push_back(match(10, distance));
        StreamWriter s(0);
        s.fixed(tokens, true);
        Bytes expected = distance <= 256 ? expand(tokens) : expand(std::vector<Token>(tokens.begin(), tokens.end() - 1));
        Bytes stream = s.finish(expected);
        // (zlib itself checks only against the output it still holds, so it is no oracle here.)
        Decoded d = decode(stream);
        EXPECT_EQ(d.bytes, expected);
        EXPECT_EQ(d.status, distance <= 256 ? 1 : -1);
    }
}

TEST_P(InflateTest, CutStreamsDeliverTheirPrefixAndEnd) {
    Bytes data = wordy_bytes(20000, 4);
    for (int level : {0, 1, 9}) {
        Bytes full = zlib_compress(data, level);
        for (size_t cut : {(size_t)2, (size_t)3, (size_t)7, full.size() / 3, full.size() / 2, full.size() - 5}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " cut " << cut);
            Bytes stream(full.begin(), full.begin() + (long)cut);
            auto oracle = zlib_inflate(stream);
            Decoded d = decode(stream, data.size() + 70000);
            ASSERT_GE(d.bytes.size(), oracle.first.size());
            EXPECT_TRUE(std::equal(oracle.first.begin(), oracle.first.end(), d.bytes.begin()));
        }
    }
}

TEST_P(InflateTest, ZeroFillAfterTheDataCannotDecodeForever) {
    // In this code the all-zero bits are the literal 'a': a stream cut inside the block would go on
    // producing 'a' from the zero fill. Only the lookahead may come from it; then the stream is damaged.
    std::vector<Token> tokens;
    for (int i = 0; i < 50; i++) tokens.push_back(lit('b' + i % 5));
    for (bool stored_cut : {false, true}) {
        SCOPED_TRACE(stored_cut ? "cut inside a stored block" : "cut inside a Huffman block");
        StreamWriter s;
        if (stored_cut) {
            s.stored(Bytes(1000, 'q'), true);
        } else {
            s.w.bits(1, 1);
            s.w.bits(2, 2);
            std::vector<std::pair<int, int>> symbols;
            for (uint8_t l : long_code_lengths()) symbols.push_back({l, 0});
            for (int i = 0; i < 4; i++) symbols.push_back({2, 0});
            s.dynamic_header(258, 4, symbols);
            s.tokens(tokens, long_code_lengths(), {2, 2, 2, 2}, false);
        }
        Bytes stream = s.finish_raw();
        stream.resize(stream.size() - (stored_cut ? 500 : 0));
        Decoded d = decode(stream, 1 << 20);
        EXPECT_EQ(d.status, -1);
        EXPECT_LT(d.bytes.size(), (stored_cut ? 500u : 50u) + 16 * 8 + 16);
    }
}

// ---- Round trips against zlib ----

TEST_P(InflateTest, RoundTripsAgainstZlib) {
    struct Kind {
        const char *name;
        Bytes (*make)(size_t, uint32_t);
    };
    const Kind kinds[] = {{"random", random_bytes}, {"wordy", wordy_bytes}, {"repetitive", repetitive_bytes}};
    const size_t sizes[] = {0, 1, 257, 4095, 4096, 4097, 40000, 150000};
    uint32_t seed = 1;
    for (const Kind &kind : kinds) {
        for (size_t size : sizes) {
            Bytes data = kind.make(size, seed++);
            for (int level : {0, 1, 6, 9}) {
                for (int window_bits : {9, 12, 15}) {
                    SCOPED_TRACE(testing::Message() << kind.name << " size " << size << " level " << level
                                                    << " window " << window_bits);
                    Bytes stream = zlib_compress(data, level, window_bits);
                    LumoInflater *z = open(stream);
                    ASSERT_NE(z, nullptr);
                    EXPECT_EQ(z->window_size, 1 << window_bits);
                    Decoded d = drain(z);
                    lumo_zlib_close(z);
                    ASSERT_EQ(d.status, 1);
                    ASSERT_TRUE(d.bytes == data);
                }
            }
        }
    }
}

TEST_P(InflateTest, RoundTripsWithOtherStrategiesAndSources) {
    Bytes data = wordy_bytes(60000, 21);
    Bytes rep = repetitive_bytes(60000, 22);
    const int strategies[] = {Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (int strategy : strategies) {
        for (const Bytes *input : {&data, &rep}) {
            Bytes stream = zlib_compress(*input, 6, 15, strategy, 9);
            EXPECT_EQ(decode(stream).bytes, *input) << "strategy " << strategy;
            for (size_t piece : {(size_t)1, (size_t)2, (size_t)17, (size_t)4096}) {
                SCOPED_TRACE(testing::Message() << "strategy " << strategy << " piece " << piece);
                PieceSource src;
                src.data = stream;
                src.piece = piece;
                LumoInflater *z = lumo_zlib_open_stream(heap, PieceSource::source, &src);
                ASSERT_NE(z, nullptr);
                Decoded d = drain(z);
                lumo_zlib_close(z);
                EXPECT_EQ(d.status, 1);
                EXPECT_TRUE(d.bytes == *input);
            }
        }
    }
}

// ---- Status, position, skip and close ----

TEST_P(InflateTest, StatusTurnsOnlyOnTheRunAfterTheLastBytes) {
    Bytes data = wordy_bytes(8192, 5);  // exactly two blocks
    Bytes stream = zlib_compress(data, 6);
    LumoInflater *z = open(stream);
    ASSERT_NE(z, nullptr);
    lumo_inflate_run(z);
    EXPECT_EQ(z->out_end - z->out_cursor, 4096);
    EXPECT_EQ(lumo_zlib_status(z), 0);
    EXPECT_EQ(lumo_zlib_output_position(z), 0);
    z->out_cursor = z->out_end;
    lumo_inflate_run(z);
    EXPECT_EQ(z->out_end - z->out_cursor, 4096);
    EXPECT_EQ(lumo_zlib_status(z), 0) << "the last bytes are still being read";
    EXPECT_EQ(lumo_zlib_output_position(z), 4096);
    z->out_cursor += 100;
    EXPECT_EQ(lumo_zlib_output_position(z), 4196);
    z->out_cursor = z->out_end;
    lumo_inflate_run(z);
    EXPECT_EQ(lumo_zlib_status(z), 1);
    EXPECT_EQ(lumo_zlib_output_position(z), 8192);
    EXPECT_EQ(z->out_end - z->out_cursor, 16);
    z->out_cursor = z->out_end;
    lumo_inflate_run(z);
    EXPECT_EQ(lumo_zlib_status(z), 1);
    EXPECT_EQ(lumo_zlib_output_position(z), 8192 + 16);
    lumo_zlib_close(z);
}

TEST_P(InflateTest, ReadU8AndSkipFollowTheDecompressedPosition) {
    Bytes data = wordy_bytes(30000, 6);
    Bytes stream = zlib_compress(data, 9);
    LumoInflater *z = open(stream);
    ASSERT_NE(z, nullptr);
    size_t position = 0;
    std::mt19937 rng(9);
    while (position < data.size()) {
        if (rng() % 2) {
            uint64_t n = std::min<uint64_t>(rng() % 9000, data.size() - position);
            lumo_zlib_skip(z, n);
            position += n;
        } else {
            uint32_t n = rng() % 300;
            for (uint32_t i = 0; i < n && position < data.size(); i++, position++)
                ASSERT_EQ(lumo_zlib_read_u8(z), data[position]) << "at " << position;
        }
        ASSERT_EQ(lumo_zlib_output_position(z), (int64_t)position);
        ASSERT_EQ(lumo_zlib_status(z), 0);
    }
    // Past the end: zeros, status 1, and the position keeps counting, even for a huge skip.
    EXPECT_EQ(lumo_zlib_read_u8(z), 0u);
    EXPECT_EQ(lumo_zlib_status(z), 1);
    lumo_zlib_skip(z, 1ull << 40);
    EXPECT_EQ(lumo_zlib_output_position(z), (int64_t)data.size() + 1 + (1ll << 40));
    EXPECT_EQ(lumo_zlib_read_u8(z), 0u);
    EXPECT_EQ(lumo_zlib_output_position(z), (int64_t)data.size() + 2 + (1ll << 40));
    lumo_zlib_close(z);
}

TEST_P(InflateTest, CloseCallsTheSourceOnceMoreWithTheCursor) {
    Bytes data = wordy_bytes(3000, 7);
    PieceSource src;
    src.data = zlib_compress(data, 6);
    src.piece = 64;
    LumoInflater *z = lumo_zlib_open_stream(heap, PieceSource::source, &src);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(drain(z).bytes, data);
    int calls = src.calls;
    const uint8_t *cursor = z->in_cursor;
    lumo_zlib_close(z);
    EXPECT_EQ(src.calls, calls + 1);
    EXPECT_EQ(src.last_cursor, cursor);
}

TEST_P(InflateTest, MemorySourceHandsOutZerosAgainAndAgain) {
    const uint8_t *end = nullptr;
    const uint8_t *first = lumo_zlib_memory_source(nullptr, &end, nullptr);
    ASSERT_EQ(end - first, 16);
    for (const uint8_t *p = first; p < end; p++) EXPECT_EQ(*p, 0);
    const uint8_t *again = lumo_zlib_memory_source(end, &end, nullptr);
    EXPECT_EQ(again, first);
    lumo_zlib_close(nullptr);
}

std::vector<int32_t> fast_loop_builds() {
    lumo_zlib_init_defaults();
    std::vector<int32_t> builds = {0};
    if (lumo_inflate_bmi2) builds.push_back(1);
    return builds;
}

INSTANTIATE_TEST_SUITE_P(FastLoop, InflateTest, ::testing::ValuesIn(fast_loop_builds()),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                             return std::string(info.param ? "bmi2" : "portable");
                         });

}  // namespace
